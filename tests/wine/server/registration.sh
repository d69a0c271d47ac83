#!/usr/bin/env bash
# regsvr32 of the built DLL in the project's Wine prefix, checked row by row: register,
# register again (same rows), unregister (class and ProgID trees gone, also what others
# added below them; the type library stays), a module without a type library, one whose
# library lacks the control's class, writes that the registry refuses, a copy in a folder
# whose path is too long for a module name, and a copy in a folder whose path holds a
# space. Ends with the built DLL registered.
# Usage: registration.sh <registry_check.exe> <ShotfeedProj.dll> <DLL without type
#        library> <DLL whose library lacks the class> <scratch folder> <wine command...>
set -euo pipefail
check=$1 dll=$2 bare=$3 other=$4 scratch=$5
shift 5
wine=("$@")
windows() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
step() { echo "== $*"; }
run_check() { "${wine[@]}" "$check" "$@"; }

dll_w=$(windows "$dll")
class_key='HKCR\CLSID\{3A571AF4-E066-49AC-9CAA-1098B0CA1A20}'

step "regsvr32 /u (clean start)"
"${wine[@]}" regsvr32 /s /u "$dll_w"

step "regsvr32 $dll_w"
"${wine[@]}" regsvr32 /s "$dll_w"
run_check registered "$dll_w" | tee "$scratch/first.txt"

step "regsvr32 again: the same rows"
"${wine[@]}" regsvr32 /s "$dll_w"
run_check registered "$dll_w" >"$scratch/second.txt"
diff "$scratch/first.txt" "$scratch/second.txt"

step "regsvr32 /u, with a subkey that someone else added"
"${wine[@]}" reg add "$class_key\\Added\\Below" /ve /d "by others" /f >/dev/null
"${wine[@]}" regsvr32 /s /u "$dll_w"
run_check unregistered

step "a module without a type library"
mkdir -p "$scratch/bare"
cp "$bare" "$scratch/bare/ShotfeedProj.dll"
run_check no-typelib "$(windows "$scratch/bare/ShotfeedProj.dll")"

step "a module whose type library lacks the control's class"
mkdir -p "$scratch/other"
cp "$other" "$scratch/other/ShotfeedProj.dll"
run_check no-class "$(windows "$scratch/other/ShotfeedProj.dll")"

step "registry writes refused: single entries, then the type library's"
run_check refused-writes "$dll_w"

step "from a folder whose path is longer than a module name may be"
deep="$scratch/$(printf 'deep%.0s' {1..35})/$(printf 'folder%.0s' {1..25})"
mkdir -p "$deep"
cp "$dll" "$deep/ShotfeedProj.dll"
run_check path-too-long "$(windows "$deep/ShotfeedProj.dll")"

step "from a folder with a space in its path"
spaced="$scratch/with space"
mkdir -p "$spaced"
cp "$dll" "$spaced/ShotfeedProj.dll"
spaced_w=$(windows "$spaced/ShotfeedProj.dll")
"${wine[@]}" regsvr32 /s "$spaced_w"
run_check registered "$spaced_w"
"${wine[@]}" regsvr32 /s /u "$spaced_w"
run_check unregistered

step "the built DLL registered again for the other tests"
"${wine[@]}" regsvr32 /s "$dll_w"
run_check registered "$dll_w" >/dev/null
echo PASS
