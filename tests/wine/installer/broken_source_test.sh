#!/usr/bin/env bash
# A package description with a missing or broken element fails the package build, also
# where wixl only prints "CRITICAL" and exits 0; the unbroken description builds.
#
# broken_source_test.sh <source tree>      (SHOTFEED_BUILD: the build folder)
set -euo pipefail
top=$1 build=${SHOTFEED_BUILD:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
version=$(sed -nE 's/^project\(Shotfeed VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
"$top/scripts/package" --no-build "$work/dist" >/dev/null || { echo "FAIL the package command failed"; exit 1; }
wxs=$top/installer/ShotfeedProj.wxs

# name | sed expression that breaks the description
cases='no UpgradeCode (wixl: CRITICAL, exit 0)|s/ UpgradeCode="\$(var.UpgradeCode)"//
an UpgradeVersion without Minimum (wixl: CRITICAL, exit 0)|s|<MajorUpgrade |<Upgrade Id="$(var.UpgradeCode)"><UpgradeVersion Maximum="9.0.0" Property="OLDER"/></Upgrade><MajorUpgrade |
a file that is not there|s|Source="x86/ShotfeedProj.dll"|Source="x86/Missing.dll"|
an element wixl does not know|s|<Media |<Shortcut/><Media |'
while IFS='|' read -r name expression; do
  sed "$expression" "$wxs" >"$work/broken.wxs"
  cmp -s "$wxs" "$work/broken.wxs" && { fail "$name: the description did not change"; continue; }
  for arch in x86 x64; do
    rm -f "$work/broken.msi"
    if "$top/installer/build-msi" --source "$work/broken.wxs" "$arch" "$version" "$work/dist" "$build" \
         "$work/broken.msi" >"$work/log" 2>&1; then
      fail "$name: the $arch package was built"
    elif [ -e "$work/broken.msi" ]; then
      fail "$name: a $arch package was left behind"
    else
      echo "$name: the $arch build fails: $(tail -n 1 "$work/log")"
    fi
  done
done <<<"$cases"

"$top/installer/build-msi" x64 "$version" "$work/dist" "$build" "$work/whole.msi" ||
  fail "the unbroken description does not build"
# A DLL of another version than the package's is refused too.
"$top/installer/build-msi" x64 9.9.9 "$work/dist" "$build" "$work/other.msi" 2>/dev/null &&
  fail "a package of version 9.9.9 was built from DLLs of version $version"
[ "$failed" = 0 ] && echo PASS
exit "$failed"
