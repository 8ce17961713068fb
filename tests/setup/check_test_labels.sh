#!/bin/sh
# The tests that need more than the build carry a label, so that a packager
# can leave them out (ctest -LE browser): each label names the tests it is
# meant for, and the rest are left without it.
set -u
build_dir=$1
status=0
cd "$build_dir" || exit 1
expect_labelled() {  # label, a test that must carry it, a test that must not
  listed=$(ctest -N -L "^$1\$" 2>&1)
  case $listed in *" $2"*) ;; *) echo "label $1 is not on $2"; status=1 ;; esac
  case $listed in *" $3"*) echo "label $1 is on $3"; status=1 ;; esac
}
expect_labelled browser PrintedIndexInBrowserTest.ThePrintedHtmlIndexHolds FindIndexTest.
expect_labelled tmux ProgramInTmux.AFirstStartCreatesTheSevenHymnals OpenCloseTest.
expect_labelled vterm TerminalRendererTest. ProgramInTmux.
expect_labelled root FullDiskTest.ImportsAndRebuilds ProgramInTmux.
left=$(ctest -N -LE 'browser|tmux|vterm|root' 2>&1)
case $left in *"FullDiskTest."*|*"PrintedIndexInBrowserTest."*|*"ProgramInTmux."*) echo "ctest -LE still runs labelled tests"; status=1 ;; esac
exit $status
