#!/usr/bin/env bash
# The build files test nothing that cannot be false: every tree has the control's
# targets, and every source folder of the repository is there. A guard of that kind
# hides a test that was meant to run.
#
# cmake_guards.sh <source folder>
set -euo pipefail
top=$1
# The build files: git's list in a checkout, else every one under the folder but the
# build trees. A check that found none has not looked, and says so.
if files=$(cd "$top" && git ls-files '*CMakeLists.txt' '*.cmake' 2>/dev/null); then :
else
  files=$(cd "$top" && find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print) ||
    { echo "FAIL cannot read $top"; exit 1; }
fi
if ! grep -qx '\(\./\)\?CMakeLists.txt' <<<"$files"; then
  echo "FAIL found no build files under $top"
  exit 1
fi
found=$(cd "$top" && xargs -d '\n' grep -nE 'if *\( *(NOT +)?TARGET +(ShotfeedProj|shotfeed_[A-Za-z0-9_]+)\b|EXISTS +"?\$\{CMAKE_SOURCE_DIR\}' <<<"$files" || true)
if [ -n "$found" ]; then
  echo "FAIL guards that cannot be false:"
  echo "$found"
  exit 1
fi
echo PASS
