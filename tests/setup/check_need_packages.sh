#!/bin/sh
# scripts/need-packages: silent when every package is installed; for a user
# who is not root, one line naming the exact install command, and failure.
# (The root path installs packages, so it is not run here.)
# As root, the unprivileged user is given the script on its standard input
# and starts in /: the clone it comes from may be one that user cannot open
# (a home folder of mode 0700, a folder made by mktemp -d).
set -u
script=$1/scripts/need-packages
status=0

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && setpriv --reuid=65534 --regid=65534 --clear-groups sh -s -- "$@" <"$script")
  else
    sh "$script" "$@"
  fi
}

out=$(sh "$script" make dpkg 2>&1)
code=$?
if [ "$code" -ne 0 ] || [ -n "$out" ]; then
  echo "installed packages: exit $code, said '$out'"
  status=1
fi

out=$(as_user make cantidex-no-such-package-a dpkg cantidex-no-such-package-b 2>&1)
code=$?
want="cantidex: missing packages; run: sudo apt-get install cantidex-no-such-package-a cantidex-no-such-package-b"
if [ "$code" -ne 1 ] || [ "$out" != "$want" ]; then
  echo "missing packages as a user: exit $code, said '$out'"
  status=1
fi
exit $status
