#!/bin/bash
# The bash completion of cantidex-tool and cantidex offers what each takes at
# each place; file names are whole words, blanks and all, and are completed
# as file names (so readline quotes them and ends a folder with a slash).
set -u
source "$1/completion/cantidex-tool.bash"
status=0
# compopt works only while bash completes; here it records what was asked.
compopt() { compopt_asked="$*"; }
# The words offered, one per line, and whether file-name completion was asked.
expect_for() {
  local function=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  compopt_asked=""
  $function
  local offered
  offered=$(printf '%s|' "${COMPREPLY[@]}")
  if [[ ${offered%|} != "$want" ]]; then
    echo "${COMP_WORDS[*]}: offered '${offered%|}', not '$want'"
    status=1
  fi
}
expect() {
  local want=${1// /|}
  shift
  expect_for _cantidex_tool "$want" "$@"
}
# File names come in the folder's order: compared sorted.
expect_files() {
  local function=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  compopt_asked=""
  $function
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [[ $offered != "$want" ]]; then
    echo "${COMP_WORDS[*]}: offered '$offered', not '$want'"
    status=1
  fi
  if [[ $compopt_asked != "-o filenames" ]]; then
    echo "${COMP_WORDS[*]}: not completed as file names"
    status=1
  fi
}
expect "import" cantidex-tool imp
expect "import" cantidex-tool --dir hymnals imp
expect "--dir" cantidex-tool --d
expect "1 2 3 4 5 6 7" cantidex-tool list ""
expect "--replace" cantidex-tool import 1 --r
expect "--no-duplicates" cantidex-tool --dir h import 1 data.csv --no
expect "--sort-memory" cantidex-tool rebuild 2 --
expect "VERSEA= VERSEB=" cantidex-tool update 1 5 VERSE
expect "find" cantidex-tool fi
expect "--subject --season --scripture --sung-since" cantidex-tool find grace --s
expect "text csv json" cantidex-tool find --format ""
expect "1 2 3 4 5 6 7" cantidex-tool find easter --hymnal ""
expect "" cantidex-tool find --meter ""
expect "1 2 3 4 5 6 7 all" cantidex-tool index ""
expect "firstline" cantidex-tool --dir h index all --by f
expect "text csv html" cantidex-tool index 1 --format ""
expect "--by --format --output" cantidex-tool index 1 ""
expect "calendar" cantidex-tool --dir h cal
expect "--date" cantidex-tool calendar --
expect "" cantidex-tool calendar ""
expect "" cantidex-tool calendar --date ""
expect "--bom" cantidex-tool export 1 out.csv --b
expect "compact" cantidex-tool comp
expect "service sung suggest" cantidex-tool s
expect "add" cantidex-tool service a
expect "--from --to --format" cantidex-tool service list --
expect "text csv json" cantidex-tool --dir h service list --format ""
expect "--occasion" cantidex-tool service add 2027-01-03 --o
expect "" cantidex-tool service add 2027-01-03 --occasion ""
expect "1 2 3 4 5 6 7 services" cantidex-tool repair ""
expect "services" cantidex-tool verify 1 se
expect "--sung-since" cantidex-tool find --sun
expect "--title --hymnal" cantidex-tool sung grace --
expect "board" cantidex-tool --dir h bo
expect "--format --output" cantidex-tool board 2027-01-03 --
expect "text html" cantidex-tool board 2027-01-03 --format ""
expect "" cantidex-tool board ""
expect "--dir -C --help -h --version --" cantidex-tool -
expect "--version" cantidex-tool --v
expect "import" cantidex-tool -C hymnals imp
expect "list" cantidex-tool -- li
expect "calendar compact" cantidex-tool help c
expect "" cantidex-tool help list ""
expect "--replace" cantidex-tool --dir h -- import 1 --r

# File names with a blank are one word; folders for --dir and -C.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir "mine" "my folder"
: >"my hymns.csv"
expect_files _cantidex_tool "my hymns.csv" cantidex-tool import 1 "my h"
expect_files _cantidex_tool "my folder|my hymns.csv" cantidex-tool --dir mine export 1 "my"
expect_files _cantidex_tool "mine|my folder" cantidex-tool --dir m
expect_files _cantidex_tool "my folder" cantidex-tool -C "my "
expect_files _cantidex_tool "my hymns.csv" cantidex-tool index 1 --output "my h"
expect_files _cantidex_tool "my folder|my hymns.csv" cantidex-tool service import "my "

# cantidex: its options, and the folder of --dir and -C.
expect_for _cantidex "--dir|-C|--help|-h|--version|--" cantidex -
expect_for _cantidex "--version" cantidex V=5 --v
expect_files _cantidex "mine|my folder" cantidex -C m
expect_files _cantidex "my folder" cantidex --dir "my "
expect_for _cantidex "" cantidex V=5 ""
expect "suggest" cantidex-tool --dir h sug
expect "--readings --lectionary --weeks --hymnal --format" cantidex-tool suggest 2027-03-07 --
expect "text csv json" cantidex-tool suggest 2027-03-07 --format ""
expect "" cantidex-tool suggest 2027-03-07 --weeks ""
exit $status
