' Drives the Shotfeed control from VBScript by late binding: points it at a camera's
' snapshot URL, connects, reads and sets a property, pauses, continues and disconnects.
'
'   cscript //nologo shotfeed.vbs URL [USER PASSWORD]
'
' Register the DLL first with the regsvr32 of the script host's bitness. A script has no
' window to show the picture in; place the control on a form (see the other examples) to
' see it.
Option Explicit
Dim args, control, state
Set args = WScript.Arguments
If args.Count <> 1 And args.Count <> 3 Then
  WScript.Echo "usage: cscript //nologo shotfeed.vbs URL [USER PASSWORD]"
  WScript.Quit 2
End If

Set control = CreateObject("ShotfeedProj.FormShotfeed")
control.Ping state
WScript.Echo "Ping answered State " & state

control.SetSource 1              ' 1: HTTP snapshots; 0: the first capture device
control.SetHttpQuery args(0)     ' the camera's snapshot URL (a JPEG picture)
If args.Count = 3 Then
  control.SetLogin args(1)       ' HTTP Basic authentication
  control.SetPassword args(2)
End If
control.Connect 500, state       ' poll every 500 ms; State 1: started
WScript.Echo "Connect answered State " & state

control.Caption = "Entrance camera"
WScript.Echo "Caption is now """ & control.Caption & """"

control.Pause                    ' stops polling, keeps the connection's settings
control.Continue                 ' polls again
control.DeConnect                ' stops and closes the source
WScript.Echo "disconnected"
