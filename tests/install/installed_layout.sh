#!/bin/sh
# The tree `make install` lays out, and the four programs' command lines
# answered with no terminal at all (a new session, stdin /dev/null).
# Usage: installed_layout.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
root=$(mktemp -d /tmp/tavinst-XXXXXX)
trap 'rm -rf "$root"' EXIT
fail=0
no() { echo "FAIL: $*"; fail=1; }

make -s -C "$src" install-files BUILD="$build" DESTDIR="$root" PREFIX=/usr/local >/dev/null || no "install-files"
p=$root/usr/local
for f in tavello5 tainst cnflift tadial TAVELLO5.HLP TAVELLO5.ABT .tavello-system; do
  [ -f "$p/lib/tavello/$f" ] || no "lib/tavello/$f missing"
done
for f in tavello5 cnflift tadial; do
  [ "$(readlink "$p/bin/$f")" = "../lib/tavello/$f" ] || no "bin/$f is not a link into lib/tavello"
done
[ -x "$p/bin/tainst" ] || no "bin/tainst missing"
for f in man/man1/tavello5.1 man/man1/tainst.1 man/man1/cnflift.1 man/man1/tadial.1 man/man5/tavello5.5 \
         doc/tavello/README.md doc/tavello/LICENSE; do
  [ -f "$p/share/$f" ] || no "share/$f missing"
done
[ -z "$(find "$p/share" -type f -perm -u+x)" ] || no "a program under share/"
for f in tavello5 tainst cnflift tadial; do
  readelf -S "$p/lib/tavello/$f" | grep -q '\.symtab' && no "$f not stripped"
done

# Each program: --help on stdout and 0, --version with 5.01 and 0, an
# unknown option the usage on stderr and 2.
for f in tavello5 tainst cnflift tadial; do
  out=$(setsid -w "$p/bin/$f" --help </dev/null 2>/dev/null); rc=$?
  [ $rc = 0 ] || no "$f --help exit $rc"
  echo "$out" | grep -q "^Usage: $f " || no "$f --help: no usage on stdout"
  out=$(setsid -w "$p/bin/$f" --version </dev/null 2>/dev/null); rc=$?
  [ $rc = 0 ] || no "$f --version exit $rc"
  echo "$out" | grep -q "^$f (TAVELLO) 5.01, built [0-9]\{4\}-[0-9][0-9]-[0-9][0-9]$" || no "$f --version: $out"
  err=$(setsid -w "$p/bin/$f" --no-such-option </dev/null 2>&1 >/dev/null); rc=$?
  [ $rc = 2 ] || no "$f --no-such-option exit $rc"
  echo "$err" | grep -q "^Usage: $f " || no "$f --no-such-option: no usage on stderr"
done
err=$(setsid -w "$p/bin/tadial" </dev/null 2>&1 >/dev/null); rc=$?
[ $rc = 1 ] || no "tadial without a number exit $rc"
echo "$err" | grep -q "^Usage: tadial \[OPTION\]\.\.\. NUMBER$" || no "tadial without a number: $err"
exit $fail
