#!/bin/sh
# The layers' dependencies point one way only: each folder of src/ and the
# tools include, among the project's headers, only those of the layers they
# may use. Every include line that reaches further is named.
set -u
source_dir=$1
status=0

# folder, then the folders of src/ its files may include from.
check() {
  folder=$1
  shift
  allowed="$*"
  for file in "$source_dir/$folder"/*.cpp "$source_dir/$folder"/*.h; do
    [ -e "$file" ] || continue
    grep -n '^#include "[a-z_]*/' "$file" | while IFS= read -r line; do
      layer=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "\([a-z_]*\)\/.*/\1/')
      case " $allowed " in
        *" $layer "*) ;;
        *) echo "$folder/$(basename "$file"):${line%%:*} includes from $layer/" ;;
      esac
    done
  done
}

out=$(
  check src/platform platform
  check src/files platform files
  check src/hymnal platform files hymnal
  check src/screen platform files screen
  check src/app platform files hymnal screen app
  check tools platform files hymnal
)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  status=1
fi
exit $status
