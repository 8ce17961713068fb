#!/bin/sh
# The manuals render at 80 columns without a warning from man or groff, and
# name every option of the programs' usage.
set -u
source_dir=$1
status=0
for page in "$source_dir"/man/cantidex.1 "$source_dir"/man/cantidex-tool.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
done
text=$(MANWIDTH=80 man -l "$source_dir/man/cantidex.1" 2>/dev/null)
for named in --dir --help --version V= B=N E=Y L=N S=N C=Y F=Y NO_COLOR COLORTERM ESCDELAY VORVID VORANTE.DMP 255 128+n reset extkeys \
  F2 "In Other Hymnals" F5 Sung "Not sung yet" "X, M" "Too many arguments" "standard output" HYMNS1.JNL HYMNS1.JNL.BAD HYMNS1.K01.NEW \
  HYMNS1.K01.BAD HYMNS1.KTP HYMNS1.DAT.NEW SERVICES.DAT SERVICES.K01 SERVICES.JNL; do
  case $text in *"$named"*) ;; *) echo "cantidex(1) does not name $named"; status=1 ;; esac
done
text=$(MANWIDTH=80 man -l "$source_dir/man/cantidex-tool.1" 2>/dev/null)
for named in list get import export update delete verify find index rebuild repair --replace --no-duplicates --sort-memory "in use" \
  --title --author --composer --subject --season --scripture --meter --tune --hymnal --format --by --output json html \
  firstline scripture ZEP calendar --date compact --bom "no hymns found" HYMNS1.DAT.NEW service sung --occasion --from --to --sung-since --not-sung-since LAST_SUNG SERVICES.DAT \
  board "block letters" bulletin -C --dir=dir "for more information" HYMNS1.JNL.BAD HYMNS1.K01.NEW HYMNS1.K01.BAD HYMNS1.KTP VORANTE.DMP SERVICES.K01 \
  SERVICES.JNL suggest --readings --lectionary --weeks WHY "no hymns suggested"; do
  case $text in *"$named"*) ;; *) echo "cantidex-tool(1) does not name $named"; status=1 ;; esac
done
exit $status
