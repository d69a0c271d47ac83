' Creates the control by its ProgID and asks it for a sign of life, by late binding.
' Exits with 1 when the answer is not State 1.
Dim control, state
Set control = CreateObject("ShotfeedProj.FormShotfeed")
control.Ping state
WScript.Echo "ShotfeedProj.FormShotfeed answers Ping with State " & state & " (" & TypeName(state) & ")"
Set control = Nothing
If state <> 1 Then WScript.Quit 1
