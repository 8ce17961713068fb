#!/bin/bash
# The bash completion of cantidex-tool offers what the tool takes at each place.
set -u
source "$1/completion/cantidex-tool.bash"
status=0
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _cantidex_tool
  if [[ "${COMPREPLY[*]}" != "$want" ]]; then
    echo "${COMP_WORDS[*]}: offered '${COMPREPLY[*]}', not '$want'"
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
expect "suggest" cantidex-tool --dir h sug
expect "--readings --lectionary --weeks --hymnal --format" cantidex-tool suggest 2027-03-07 --
expect "text csv json" cantidex-tool suggest 2027-03-07 --format ""
expect "" cantidex-tool suggest 2027-03-07 --weeks ""
exit $status
