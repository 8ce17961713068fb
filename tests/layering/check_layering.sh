#!/bin/sh
# The layers, checked from the include lines: every #include "..." in src/
# and tools/, and every #include <...> of one of the project's folders
# (<platform/...>, <files/...>, <screen/...>, <hymnal/...>, <planning/...>,
# <app/...>), names a header of a layer that the including file may use.
#
#   platform  <- files <- screen <- app, and files <- hymnal <- planning <- app
#   tools     use platform, files, hymnal and planning; never the screens or
#             the procedures.
#
# The two calls that go upwards are hooks, function pointers installed at
# start, not includes, so no edge needs an exception here: the fatal report
# (files::setFatalHook, which the program points at the halt window and the
# dump file, and the tool at its own message) and the critical-error prompt
# (platform::setCriticalErrorHandler, which the screen layer points at its
# Abort / Retry window).
#
# Each forbidden edge is printed as "file:line: includes header (from -> to)".
#
# Inside src/files the includes point down too: no file reaches, through the
# files it includes, back to itself (a.h and a.cpp count as one). A loop is
# printed as the files on it.
#
#   check_layering.sh SOURCE_DIR            checks the tree
#   check_layering.sh --planted SOURCE_DIR  checks the check: on a copy of the
#       tree, it must pass as it is and fail on one upward include planted in
#       each form, quoted and angled.
set -u

# The layer a file belongs to, by where it lies.
layer_of_file() {
  case $1 in
    src/platform/*) echo platform ;;
    src/files/*) echo files ;;
    src/screen/*) echo screen ;;
    src/hymnal/*) echo hymnal ;;
    src/planning/*) echo planning ;;
    src/app/*) echo app ;;
    src/main.cpp) echo program ;;
    tools/*) echo tools ;;
    *) echo unknown ;;
  esac
}

# The layer an included header belongs to; "local" for a header beside the
# including file, "generated" for the version header the build writes.
layer_of_header() {
  case $1 in
    platform/*) echo platform ;;
    files/*) echo files ;;
    screen/*) echo screen ;;
    hymnal/*) echo hymnal ;;
    planning/*) echo planning ;;
    app/*) echo app ;;
    version.h) echo generated ;;
    */*) echo unknown ;;
    *) echo local ;;
  esac
}

# Whether a file of layer $1 may include header $3 of layer $2.
allowed() {
  from=$1 to=$2 header=$3
  [ "$to" = generated ] && return 0
  [ "$to" = local ] && return 0
  [ "$from" = "$to" ] && return 0
  case $from in
    platform) return 1 ;;
    files) [ "$to" = platform ] ;;
    screen) [ "$to" = platform ] || [ "$to" = files ] ;;
    hymnal) [ "$to" = platform ] || [ "$to" = files ] ;;
    planning) [ "$to" = platform ] || [ "$to" = files ] || [ "$to" = hymnal ] ;;
    app | program) [ "$to" != unknown ] ;;
    tools)
      [ "$to" = platform ] || [ "$to" = files ] || [ "$to" = hymnal ] || [ "$to" = planning ] ;;
    *) return 1 ;;
  esac
}

# "line:header" for each include of file $1 that the check reads: every
# quoted one, and the angled ones of the project's folders (or reaching out
# of the folder with ../). Other angled includes are the libraries'.
project_includes() {
  grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<((\.\./)+|(platform|files|screen|hymnal|planning|app)/))' "$1" |
    sed -E 's/^([0-9]+):[^"<]*["<]([^">]*)[">].*/\1:\2/'
}

# "includer included" for each include of one file of src/files by another,
# by their names without .h or .cpp; run inside the tree.
files_floor_pairs() {
  for file in src/files/*.h src/files/*.cpp; do
    own=$(basename "$file")
    own=${own%.*}
    for entry in $(project_includes "$file"); do
      header=${entry#*:}
      case $header in
        files/*.h) included=${header#files/} included=${included%.h} ;;
        *) continue ;;
      esac
      [ "$included" = "$own" ] || echo "$own $included"
    done
  done
}

# Checks the tree in $1; prints each forbidden edge and returns 1 on any.
check_tree() {
  (
    cd "$1" || exit 1
    status=0
    checked=0
    for file in $(find src tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort); do
      from=$(layer_of_file "$file")
      for entry in $(project_includes "$file"); do
        line=${entry%%:*}
        header=${entry#*:}
        to=$(layer_of_header "$header")
        checked=$((checked + 1))
        if [ "$to" = local ] && [ ! -f "$(dirname "$file")/$header" ]; then
          echo "$file:$line: includes $header, which is not beside it"
          status=1
        elif ! allowed "$from" "$to" "$header"; then
          echo "$file:$line: includes $header ($from -> $to)"
          status=1
        fi
      done
    done
    # tsort names each loop it breaks; the first is enough.
    loop=$(files_floor_pairs | tsort 2>&1 >/dev/null |
           awk '/contains a loop/ { n++; next } n == 1 { sub(/^tsort: /, ""); printf "%s%s", sep, $0; sep = " -> " }')
    if [ -n "$loop" ]; then
      echo "src/files: includes that go round in a loop: $loop"
      status=1
    fi
    # A check that saw no include lines checked nothing.
    if [ "$checked" -lt 100 ]; then
      echo "only $checked include lines found under $1/src and $1/tools"
      status=1
    fi
    exit $status
  )
}

# The check of the check: a copy of src/ and tools/ passes as it is, and fails,
# naming the planted line, once an include of the program's procedures is
# added to a file of the files layer, in either form; and fails, naming the
# loop, once a file at the bottom of src/files includes one at the top.
check_planted() {
  source_dir=$1
  scratch=$(mktemp -d) || exit 1
  trap 'rm -rf "$scratch"' EXIT
  status=0
  planted_in=src/files/day_time.cpp
  if ! check_tree "$source_dir" >"$scratch/report"; then
    echo "the tree itself fails the check:"
    cat "$scratch/report"
    return 1
  fi
  for planted in '#include "app/procedures.h"' '#include <app/procedures.h>' '#  include <../app/procedures.h>'; do
    rm -rf "$scratch/tree"
    mkdir "$scratch/tree"
    cp -R "$source_dir/src" "$source_dir/tools" "$scratch/tree/"
    echo "$planted" >>"$scratch/tree/$planted_in"
    line=$(wc -l <"$scratch/tree/$planted_in" | tr -d ' ')
    if check_tree "$scratch/tree" >"$scratch/report"; then
      echo "planted '$planted' in $planted_in, and the check passed"
      status=1
    elif ! grep -q "^$planted_in:$line: includes " "$scratch/report"; then
      echo "planted '$planted' in $planted_in:$line, and the check failed without naming it:"
      cat "$scratch/report"
      status=1
    else
      echo "planted '$planted': $(cat "$scratch/report")"
    fi
  done
  rm -rf "$scratch/tree"
  mkdir "$scratch/tree"
  cp -R "$source_dir/src" "$source_dir/tools" "$scratch/tree/"
  echo '#include "files/sequence.h"' >>"$scratch/tree/$planted_in"
  if check_tree "$scratch/tree" >"$scratch/report"; then
    echo "planted an include of files/sequence.h in $planted_in, and the check passed"
    status=1
  elif ! grep -q "loop" "$scratch/report" || ! grep -q "day_time" "$scratch/report"; then
    echo "planted an include of files/sequence.h in $planted_in, and the check failed without naming the loop:"
    cat "$scratch/report"
    status=1
  else
    echo "planted an include of files/sequence.h in $planted_in: $(cat "$scratch/report")"
  fi
  return $status
}

if [ "${1:-}" = --planted ]; then
  check_planted "$2"
else
  check_tree "$1"
fi
