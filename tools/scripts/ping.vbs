' Creates the control by its ProgID and asks it for a sign of life, by late binding.
Dim control, state
Set control = CreateObject("ShotfeedProj.FormShotfeed")
control.Ping state
WScript.Echo "ShotfeedProj.FormShotfeed answers Ping with State " & state & " (" & TypeName(state) & ")"
