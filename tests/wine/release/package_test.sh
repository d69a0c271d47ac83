#!/usr/bin/env bash
# The release folder as a Windows user gets it: every file listed in the checksums and
# matching them, both DLLs stripped and loadable with their symbols beside them, the
# interface files, the examples, and a README that tells what every command, property
# and event of the type library does.
#
# package_test.sh <scripts/package> <ShotfeedProj.idl>
set -euo pipefail
package=$1 idl=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

# An unrelated folder is never replaced.
mkdir "$work/mine" && touch "$work/mine/letter.txt"
if "$package" --no-build "$work/mine" >/dev/null 2>&1 || [ ! -f "$work/mine/letter.txt" ]; then
  fail "the package command replaced a folder that was not a release folder"
fi

out="$work/dist"
version=$(sed -nE 's/^project\(Shotfeed VERSION ([0-9.]+).*/\1/p' "$(dirname "$package")/../CMakeLists.txt")
"$package" --no-build "$out" || { echo "FAIL the package command failed"; exit 1; }
# A second run replaces its own earlier folder.
"$package" --no-build "$out" >/dev/null || fail "the package command did not replace its own folder"

for file in x86/ShotfeedProj.dll x64/ShotfeedProj.dll symbols/x86/ShotfeedProj.dll.debug \
            symbols/x64/ShotfeedProj.dll.debug include/ShotfeedProj.idl include/ShotfeedProj_TLB.h \
            README.txt examples/vbscript/shotfeed.vbs examples/csharp/ShotfeedViewer.cs \
            "ShotfeedProj-$version-x86.msi" "ShotfeedProj-$version-x64.msi"; do
  [ -s "$out/$file" ] || fail "no $file"
done
(cd "$out" && sha256sum --quiet --strict -c SHA256SUMS.txt) || fail "the checksums do not match"
listed=$(cut -d' ' -f3- "$out/SHA256SUMS.txt" | sort)
present=$(cd "$out" && find . -type f ! -name SHA256SUMS.txt | sed 's|^\./||' | sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS.txt does not list exactly the files: $(diff <(echo "$listed") <(echo "$present") | tr '\n' ' ')"
[ "$(cmp -s "$out/x86/ShotfeedProj.dll" "$out/x64/ShotfeedProj.dll"; echo $?)" = 1 ] || fail "x86 and x64 hold the same DLL"

# Stripped DLLs that still load and register, their debug information beside them, and the
# build's own DLLs as they were.
build=${SHOTFEED_BUILD:?}
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
for pair in "x86 i686 32 wine" "x64 x86_64 64 $wine64"; do
  read -r folder arch bits loader <<<"$pair"
  dll="$out/$folder/ShotfeedProj.dll" debug="$out/symbols/$folder/ShotfeedProj.dll.debug"
  size=$(stat -c %s "$dll")
  [ "$size" -le $((1536 * 1024)) ] || fail "$folder/ShotfeedProj.dll is $size bytes, more than 1.5 MB"
  objdump -h "$dll" | grep -q '\.debug_' && fail "$folder/ShotfeedProj.dll still carries debug sections"
  objdump -h "$dll" | grep -q '\.gnu_debuglink' || fail "$folder/ShotfeedProj.dll has no debug link"
  objdump -h "$debug" | grep -q '\.debug_info' || fail "symbols/$folder holds no debug information"
  objdump -h "$build/$arch/server/ShotfeedProj.dll" | grep -q '\.debug_info' ||
    fail "the build's $arch DLL lost its debug information"
  # Registering loads the DLL and reads its type library; the build's own DLL is
  # registered again after it, as the later tests expect.
  for registered in "$dll" "$build/$arch/server/ShotfeedProj.dll"; do
    WINEPREFIX="$build/wine$bits" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$loader" regsvr32 /s \
      "$registered" >/dev/null 2>&1 || fail "regsvr32 of $registered failed"
  done
done

readme="$out/README.txt"
grep -q $'\r$' "$readme" || fail "README.txt does not have Windows line ends"
grep -q '@VERSION@' "$readme" && fail "README.txt still has the version placeholder"
grep -q 'regsvr32.exe /u' "$readme" || fail "README.txt does not say how to unregister"
grep -q 'ShotfeedProj.FormShotfeed' "$readme" || fail "README.txt does not give the ProgID"
grep -q "msiexec /i ShotfeedProj-$version-x64.msi /qn" "$readme" || fail "README.txt does not say how to install silently"
members=$(sed -nE 's/.*(_stdcall|void) ([A-Za-z_]+)\(.*/\2/p' "$idl" | sort -u)
[ -n "$members" ] || fail "no members found in $idl"
for name in $members; do
  grep -qw "$name" "$readme" || fail "README.txt does not mention $name"
done
[ "$failed" = 0 ] && echo PASS
exit "$failed"
