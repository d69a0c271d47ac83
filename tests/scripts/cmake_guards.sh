#!/usr/bin/env bash
# The build files test nothing that cannot be false: every tree has the control's
# targets, and every source folder of the repository is there. A guard of that kind
# hides a test that was meant to run.
#
# cmake_guards.sh <source folder>
set -euo pipefail
top=$1
found=$(cd "$top" && git ls-files '*CMakeLists.txt' '*.cmake' |
  xargs grep -nE 'if *\( *(NOT +)?TARGET +(ShotfeedProj|shotfeed_[A-Za-z0-9_]+)\b|EXISTS +"?\$\{CMAKE_SOURCE_DIR\}' || true)
if [ -n "$found" ]; then
  echo "FAIL guards that cannot be false:"
  echo "$found"
  exit 1
fi
echo PASS
