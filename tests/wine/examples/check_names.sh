#!/usr/bin/env bash
# The examples that no test can run here use only what the type library has: the C#
# host's class and interface identifiers and each dispatch ID it declares, and the VB
# form module's library identifier, members and event handlers.
#
# check_names.sh <ShotfeedProj.idl> <examples folder>
set -euo pipefail
idl=$1 examples=$2
failed=0
fail() { echo "FAIL $*"; failed=1; }

# "NAME DISPID" for the members of IShotfeed and the events, from the IDL.
members() {
  awk -v want="$1" '
    /^  (interface|dispinterface) / { inside = ($2 == want) }
    /^  };/ { inside = 0 }
    inside && match($0, /id\((0x[0-9A-Fa-f]+|-?[0-9]+)\)/) {
      id = substr($0, RSTART + 3, RLENGTH - 4)
    }
    inside && match($0, /(_stdcall|void) [A-Za-z_]+\(/) {
      split(substr($0, RSTART, RLENGTH - 1), w, " "); print w[2], id }' "$idl" |
    while read -r name id; do echo "$name $((id))"; done | sort -u
}
uuid_of() {  # the uuid in the attribute block before the line that names $1
  awk -v want="$1" 'match($0, /uuid\([0-9A-Fa-f-]+\)/) { u = substr($0, RSTART + 5, RLENGTH - 6) }
                    $0 ~ want { print toupper(u); exit }' "$idl"
}
methods=$(members "IShotfeed")
events=$(members "IShotfeedEvents")
[ -n "$methods" ] && [ -n "$events" ] || { echo "FAIL no members found in $idl"; exit 1; }

# C#: identifiers and every [DispId(N)] member.
cs="$examples/csharp/ShotfeedViewer.cs"
grep -q "base(\"$(uuid_of '^  coclass FormShotfeed')\")" "$cs" || fail "C#: the AxHost's CLSID is not FormShotfeed's"
grep -q "Guid(\"$(uuid_of '^  interface IShotfeed :')\")" "$cs" || fail "C#: the interface's IID is not IShotfeed's"
declared=0
while read -r id name; do
  declared=$((declared + 1))
  [ "$((id))" = "$(awk -v n="$name" '$1 == n { print $2 }' <<<"$methods" | head -n 1)" ] ||
    fail "C#: $name with dispatch ID $id is not in IShotfeed"
done < <(sed -nE 's/.*\[DispId\((-?(0x)?[0-9A-Fa-f]+)\)\][^(]* ([A-Za-z_]+) *[({].*/\1 \3/p' "$cs")
[ "$declared" -gt 0 ] || fail "C#: no dispatch IDs declared"

# VB form module: the library it names, the members it calls, the events it handles.
frm="$examples/vba/FormCamera.frm"
grep -q "Object = \"{$(uuid_of '^library ShotfeedProj')}#1.0#0\"" "$frm" || fail "VB: the form names another library"
used=0
for name in $(grep -oE 'Shotfeed1\.[A-Za-z]+' "$frm" | cut -d. -f2 | sort -u); do
  used=$((used + 1))
  awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' <<<"$methods" || fail "VB: Shotfeed1.$name is not in IShotfeed"
done
for name in $(grep -oE 'Sub Shotfeed1_[A-Za-z]+' "$frm" | cut -d_ -f2 | sort -u); do
  used=$((used + 1))
  awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' <<<"$events" || fail "VB: event $name is not in IShotfeedEvents"
done
[ "$used" -gt 0 ] || fail "VB: the form uses no member of the control"

[ "$failed" = 0 ] && echo PASS
exit "$failed"
