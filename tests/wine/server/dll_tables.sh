#!/usr/bin/env bash
# The DLL's import and export tables: it imports only system DLLs (the C++ run time,
# libgcc and libjpeg are linked in), and exports the four COM entry points and the ten
# unit entries under their plain names.
# Usage: dll_tables.sh <objdump> <ShotfeedProj.dll>
set -euo pipefail
objdump=$1 dll=$2
table=$("$objdump" -p "$dll")
status=0

system='^(advapi32|avicap32|bcrypt|crypt32|secur32|comctl32|gdi32|kernel32|msvcrt|ole32|oleaut32|user32|ws2_32|shell32|comdlg32|msvfw32|winmm|version|shlwapi)\.dll$'
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$table" | tr 'A-Z' 'a-z' | sort -u)
[[ -n $imports ]] || { echo "no imports found"; status=1; }
while read -r name; do
  [[ -z $name || $name =~ $system ]] || { echo "imports a non-system DLL: $name"; status=1; }
done <<<"$imports"

expected=$(sort <<'NAMES'
DllCanUnloadNow
DllGetClassObject
DllRegisterServer
DllUnregisterServer
@@Shotfeedimpl@Finalize
@@Shotfeedimpl@Initialize
@@Shotfeedproj@Finalize
@@Shotfeedproj@Initialize
@@Shotfeedproj_atl@Finalize
@@Shotfeedproj_atl@Initialize
@@Shotfeedproj_tlb@Finalize
@@Shotfeedproj_tlb@Initialize
@@Unitinclude@Finalize
@@Unitinclude@Initialize
NAMES
)
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[\s*[0-9]*\] //p' <<<"$table" | sort)
if [[ $exports != "$expected" ]]; then
  echo "export names differ (expected < > found):"
  diff <(echo "$expected") <(echo "$exports") || true
  status=1
fi
[[ $status == 0 ]] && echo "imports: $(tr '\n' ' ' <<<"$imports")"
exit $status
