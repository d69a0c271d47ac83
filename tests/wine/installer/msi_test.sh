#!/usr/bin/env bash
# One package as a Windows user meets it, under Wine's msiexec in fresh prefixes under the
# build folder: a silent install (the files where the package puts them, the control made
# by ProgID from a script host of each bitness that the package serves, the entry under
# installed programs, the demo host showing live pictures), the registry equal to what
# regsvr32 of the same DLLs at the same places writes in another prefix, an upgrade to the
# next version, a refused downgrade, and an uninstall that leaves HKLM\Software\Classes as it
# was before the install and no files.
#
# msi_test.sh x86|x64 <source tree> <next version> <scratch folder>   (SHOTFEED_BUILD: the build folder)
set -euo pipefail
arch=$1 top=$2 next=$3 scratch=$4
build=${SHOTFEED_BUILD:?}
failed=0
fail() { echo "FAIL $*"; failed=1; }
step() { echo "== $*"; }
windows() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
# Per DLL: release folder|build triple|installed folder|bitness|loader of that bitness.
# The x86 package is tried on 32-bit Windows, the x64 one on 64-bit Windows.
if [ "$arch" = x64 ]; then
  kind=win64 tools=$wine64 views="64 32"
  dlls="x64|x86_64|Program Files/Shotfeed|64|$wine64
x86|i686|Program Files (x86)/Shotfeed|32|wine"
else
  kind=win32 tools=wine views=native
  dlls="x86|i686|Program Files/Shotfeed|32|wine"
fi
clsid='{3A571AF4-E066-49AC-9CAA-1098B0CA1A20}' libid='{36BE7A86-7F68-4CF9-A7CD-82788965CA2E}'
control_keys=("HKCR\\CLSID\\$clsid" 'HKCR\ShotfeedProj.FormShotfeed' "HKCR\\Typelib\\$libid"
              'HKCR\Interface\{084D0983-D0B9-4197-A8EF-43159675EF7D}'
              'HKCR\Interface\{ED1BD947-9E4D-409F-BACE-45CC37419399}')

rm -rf "$scratch"
mkdir -p "$scratch"
work=$scratch/work
mkdir -p "$work"
installed=$scratch/installed referenced=$scratch/regsvr32
finish() {
  for prefix in "$installed" "$referenced"; do
    if [ -d "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
  done
  # Each prefix is a gigabyte or so.
  rm -rf "$scratch"
}
trap finish EXIT

# A Windows program in one of the prefixes, bounded in time.
in_prefix() {
  local prefix=$1
  shift
  WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= timeout 300 "$@"
}
msiexec() { local prefix=$1; shift; in_prefix "$prefix" "$tools" msiexec "$@" /qn; }

# export_keys PREFIX OUTPUT KEY...: each key as a program of each bitness that the package
# serves sees it (by the reg export of that bitness), in UTF-8; a key that is not there as
# a line saying so. Wine's msiexec writes a 32-bit component's ProgID key below Wow6432Node,
# where regsvr32 writes it into the key both views share: 32-bit programs see the same.
export_keys() {
  local prefix=$1 out=$2 key view reg
  shift 2
  : >"$out"
  for view in $views; do
    case $view in
      64) reg=("$wine64" reg) ;;
      32) reg=(wine 'C:\windows\syswow64\reg.exe') ;;
      *) reg=(wine reg) ;;
    esac
    for key in "$@"; do
      rm -f "$work/export.reg"
      echo "[view $view: $key]" >>"$out"
      if in_prefix "$prefix" "${reg[@]}" export "$key" "$(windows "$work/export.reg")" /y >/dev/null 2>&1; then
        iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' | tail -n +2 >>"$out"
      else
        echo "(not there)" >>"$out"
      fi
    done
  done
}

# Windows Installer's own empty keys for its products, features and upgrade codes, which
# it leaves when its last product goes.
without_installer_keys() {
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       !(/^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer(\\[A-Za-z]+)?\]$/)' "$1" >"$1.kept"
  mv "$1.kept" "$1"
}

same() {  # same WHAT EXPECTED ACTUAL
  if ! cmp -s "$2" "$3"; then
    fail "$1"
    diff "$2" "$3" | head -n 80 || true
  fi
}

# installed_entries PREFIX: "name|version|publisher" of each entry under installed programs
# that is one of ours.
installed_entries() {
  in_prefix "$1" "$tools" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    awk '/^HKEY/ { if (name ~ /^Shotfeed/) print name "|" version "|" publisher; name = version = publisher = "" }
         $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
         $1 == "DisplayVersion" { version = $3 }
         $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); publisher = $0 }
         END { if (name ~ /^Shotfeed/) print name "|" version "|" publisher }'
}

# installed_files_are FOLDER: each DLL at its place is the one in FOLDER/<release folder>.
installed_files_are() {
  local folder=$1 release triple place bits loader
  while IFS='|' read -r release triple place bits loader; do
    cmp -s "$folder/$release/ShotfeedProj.dll" "$installed/drive_c/$place/ShotfeedProj.dll" ||
      fail "C:/$place/ShotfeedProj.dll is not the $release DLL of $folder"
  done <<<"$dlls"
}

version=$(sed -nE 's/^project\(Shotfeed VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
step "the packages: $version from the release folder, $next from DLLs built with that version"
"$top/scripts/package" --no-build "$work/dist" >/dev/null
package=$work/dist/ShotfeedProj-$version-$arch.msi
mkdir -p "$work/next/x86" "$work/next/x64"
cp "$build/i686/tests/wine/installer/next/ShotfeedProj.dll" "$work/next/x86/"
cp "$build/x86_64/tests/wine/installer/next/ShotfeedProj.dll" "$work/next/x64/"
next_package=$work/ShotfeedProj-$next-$arch.msi
"$top/installer/build-msi" "$arch" "$next" "$work/next" "$build" "$next_package"

step "fresh $kind prefixes"
"$top/scripts/wine-prefix" "$installed" "$kind" >/dev/null
"$top/scripts/wine-prefix" "$referenced" "$kind" >/dev/null
# Wine's script host registers its own type library when it first runs: before the snapshot.
printf 'WScript.Echo ""\n' >"$work/nothing.vbs"
while IFS='|' read -r release triple place bits loader; do
  host=cscript
  [ "$arch/$bits" = x64/32 ] && host='C:\windows\syswow64\cscript.exe'
  in_prefix "$installed" "$loader" "$host" //nologo "$(windows "$work/nothing.vbs")" >/dev/null 2>&1 || true
done <<<"$dlls"
export_keys "$installed" "$work/classes-before.txt" 'HKLM\Software\Classes'
without_installer_keys "$work/classes-before.txt"

step "msiexec /i $(basename "$package") /qn"
msiexec "$installed" /i "$(windows "$package")" || fail "the install failed (exit $?)"
installed_files_are "$work/dist"
entries=$(installed_entries "$installed")
echo "installed programs: $entries"
[ "$entries" = "Shotfeed Control ($arch)|$version|The Shotfeed developers" ] ||
  fail "installed programs list '$entries'"
# Per machine: the product is known to the machine's classes, with its icon.
product=$(in_prefix "$installed" "$tools" reg query 'HKLM\Software\Classes\Installer\Products' /s | tr -d '\r')
icon=$(awk -v name="Shotfeed Control ($arch)" '
  $1 == "ProductIcon" { sub(/^ *ProductIcon +REG_SZ +/, ""); path = $0 }
  $1 == "ProductName" { sub(/^ *ProductName +REG_SZ +/, ""); mine = $0 == name }
  /^HKEY/ { if (mine) print path; mine = 0; path = "" }
  END { if (mine) print path }' <<<"$product" | head -n 1)
icon_file=$installed/drive_c/$(sed -E 's/^C:\\//; s/\\/\//g' <<<"$icon")
if [ -z "$icon" ]; then
  fail "the product is not installed for the machine, or has no icon"
elif [ "$(head -c 4 "$icon_file" | od -An -tx1 | tr -d ' ')" != 00000100 ]; then
  fail "the product's icon $icon is not an icon"
fi

while IFS='|' read -r release triple place bits loader; do
  step "cscript ($bits-bit) creates the control by ProgID and calls Ping"
  host=cscript
  [ "$arch/$bits" = x64/32 ] && host='C:\windows\syswow64\cscript.exe'
  out=$(in_prefix "$installed" "$loader" "$host" //nologo "$(windows "$top/tests/wine/server/ping.vbs")" 2>&1 |
        tr -d '\r') || true
  grep -qx PASS <<<"$out" || fail "cscript ($bits-bit) could not use the installed control: $out"

  step "the demo host ($bits-bit) shows live pictures from the installed DLL"
  out=$("$top/tests/servers/run_with_server.sh" snapshot "$build/native/tools/snapshot_server/snapshot_server" \
          --user demo --password demo --scene card -- \
          env WINEPREFIX="$installed" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= timeout 120 "$loader" \
          "$build/$triple/tools/demo_host/demo_host.exe" --url 'http://127.0.0.1:@PORT@/snapshot.jpg' \
          --user demo --password demo --seconds 2 2>&1 | tr -d '\r') || true
  grep -E '^shown: ' <<<"$out" || true
  grep -qE '^shown: [1-9][0-9]* different pictures' <<<"$out" || fail "the $bits-bit demo host showed no picture: $out"
done <<<"$dlls"

step "the registry equals regsvr32's of the same DLLs at the same places"
while IFS='|' read -r release triple place bits loader; do
  mkdir -p "$referenced/drive_c/$place"
  cp "$work/dist/$release/ShotfeedProj.dll" "$referenced/drive_c/$place/"
done <<<"$dlls"
# The type library's key is one for both views: the DLL registered last names its folder
# as help folder, as the package's 64-bit component does.
while IFS='|' read -r release triple place bits loader; do
  in_prefix "$referenced" "$loader" regsvr32 /s "C:\\${place//\//\\}\\ShotfeedProj.dll" ||
    fail "regsvr32 of C:/$place/ShotfeedProj.dll failed"
done < <(tac <<<"$dlls")
export_keys "$installed" "$work/by-package.txt" "${control_keys[@]}"
export_keys "$referenced" "$work/by-regsvr32.txt" "${control_keys[@]}"
grep -q InprocServer32 "$work/by-package.txt" || fail "the package registered no InprocServer32"
same "the package's keys differ from regsvr32's (< regsvr32, > package)" "$work/by-regsvr32.txt" "$work/by-package.txt"

step "msiexec /i $(basename "$next_package") /qn: an upgrade"
msiexec "$installed" /i "$(windows "$next_package")" || fail "the upgrade failed (exit $?)"
entries=$(installed_entries "$installed")
[ "$entries" = "Shotfeed Control ($arch)|$next|The Shotfeed developers" ] ||
  fail "after the upgrade, installed programs list '$entries'"
installed_files_are "$work/next"
export_keys "$installed" "$work/upgraded.txt" "${control_keys[@]}"
same "the upgrade changed the registry" "$work/by-package.txt" "$work/upgraded.txt"

step "msiexec /i $(basename "$package") /qn over it: refused"
# The refusal is a fatal error of the install, 1603, which Wine cuts to 8 bits: 67.
status=0
msiexec "$installed" /i "$(windows "$package")" || status=$?
[ "$status" = $((1603 % 256)) ] || fail "the older package over the newer one exited with $status, not 1603"
entries=$(installed_entries "$installed")
[ "$entries" = "Shotfeed Control ($arch)|$next|The Shotfeed developers" ] ||
  fail "after the refused downgrade, installed programs list '$entries'"
installed_files_are "$work/next"

step "msiexec /x $(basename "$next_package") /qn"
msiexec "$installed" /x "$(windows "$next_package")" || fail "the uninstall failed (exit $?)"
export_keys "$installed" "$work/classes-after.txt" 'HKLM\Software\Classes'
without_installer_keys "$work/classes-after.txt"
same "HKLM\\Software\\Classes differs from before the install (< before, > after)" \
  "$work/classes-before.txt" "$work/classes-after.txt"
[ -z "$(installed_entries "$installed")" ] || fail "the entry under installed programs stayed"
while IFS='|' read -r release triple place bits loader; do
  [ ! -e "$installed/drive_c/$place" ] || fail "C:/$place is still there: $(ls -A "$installed/drive_c/$place")"
done <<<"$dlls"

[ "$failed" = 0 ] && echo PASS
exit "$failed"
