#!/usr/bin/env bash
# The guard check itself: outside a git checkout it still looks, and a folder with no
# build files fails instead of passing unseen.
#
# cmake_guards_test.sh <source folder>
set -uo pipefail
top=$1
check=$(dirname "$0")/cmake_guards.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$top" && find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print |
  tar -c -T -) | tar -x -C "$copy"
status=0
expect() {  # expect <PASS|FAIL> <what> <folder>
  local said
  said=$(bash "$check" "$3" 2>&1)
  if grep -q "^$1" <<<"$said"; then echo "ok   $2"; else echo "FAIL $2"; status=1; fi
}
expect PASS "a clean copy outside git" "$copy"
echo 'if(TARGET shotfeed_core)' >>"$copy/CMakeLists.txt"
expect FAIL "a planted guard outside git" "$copy"
expect FAIL "a folder with no build files" "$(mktemp -d -p "$copy")"
[ $status = 0 ] && echo PASS
exit $status
