#!/bin/sh
# The layers, checked from the include lines: every #include "..." in src/
# and tools/ names a header of a layer that the including file may use.
#
#   platform  <- files <- screen <- app, and files <- hymnal <- planning <- app
#   tools     use platform, files, hymnal and planning; never the screens or
#             the procedures.
#
# The two calls that go upwards (the fatal report and the break check made
# while waiting for a locked file) are hooks, function pointers installed at
# start, not includes, so no edge needs an exception here.
#
# Each forbidden edge is printed as "file:line: includes header (from -> to)".
set -u
source_dir=$1
status=0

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

cd "$source_dir" || exit 1
files=$(find src tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
checked=0
for file in $files; do
  from=$(layer_of_file "$file")
  # "line:header" for each quoted include of the file.
  for entry in $(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
                 sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/'); do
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
# A check that saw no include lines checked nothing.
if [ "$checked" -lt 100 ]; then
  echo "only $checked include lines found under $source_dir/src and $source_dir/tools"
  status=1
fi
exit $status
