' Creates the control by its ProgID and calls Ping by name, in three letter cases; each
' call must answer State 1 as a Long. Exit code 0 passes, 1 fails.
Option Explicit
Dim control, state, name, failed
failed = False
Set control = CreateObject("ShotfeedProj.FormShotfeed")

Sub Expect(name, state)
  If TypeName(state) <> "Long" Then
    WScript.Echo "FAIL " & name & ": State is a " & TypeName(state)
    failed = True
  ElseIf state <> 1 Then
    WScript.Echo "FAIL " & name & ": State is " & state
    failed = True
  Else
    WScript.Echo name & " answers State 1 (Long)"
  End If
End Sub

state = "not yet"
control.Ping state
Expect "Ping", state
state = Empty
control.PING state
Expect "PING", state
state = 0.5
control.ping state
Expect "ping", state

Set control = Nothing
If failed Then WScript.Quit 1
WScript.Echo "PASS"
