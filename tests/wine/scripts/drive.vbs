' Drives the control from VBScript by late binding: the commands with the State each
' answers, a command that fails with error information, and properties by name.
' cscript exits 0 whatever happens, so the verdict is the last line: PASS or FAIL.
Option Explicit
Dim control, state, failed, fso, folder, path
failed = False
Set control = CreateObject("ShotfeedProj.FormShotfeed")
Set fso = CreateObject("Scripting.FileSystemObject")

Sub Fail(what)
  WScript.Echo "FAIL " & what
  failed = True
End Sub

' Judges the statement before it on the same line, run under On Error Resume Next: it must
' not have raised and must leave State as expected (Empty: the command writes no State).
Sub Expect(what, expected)
  If Err.Number <> 0 Then
    Fail what & ": error " & Hex(Err.Number) & " " & Err.Description
    Err.Clear
  ElseIf IsEmpty(expected) Then
    If state <> "not written" Then Fail what & ": State became " & state
    WScript.Echo what & ": done"
  ElseIf VarType(state) <> vbLong Then
    Fail what & ": State is a " & TypeName(state)
  ElseIf state <> expected Then
    Fail what & ": State is " & state & ", expected " & expected
  Else
    WScript.Echo what & ": State " & state & " (Long)"
  End If
  state = "not written"
End Sub

' The same for a property put followed by its get. It raises nothing itself, so an error
' that it sees is the statement's.
Sub ExpectValue(what, value, expected)
  If Err.Number <> 0 Then
    Fail what & ": error " & Hex(Err.Number) & " " & Err.Description
    Err.Clear
  ElseIf VarType(value) <> VarType(expected) Then
    Fail what & " reads a " & TypeName(value) & ", expected a " & TypeName(expected)
  ElseIf value <> expected Then
    Fail what & " reads " & value & " (" & TypeName(value) & "), expected " & expected
  Else
    WScript.Echo what & " reads " & value & " (" & TypeName(value) & ")"
  End If
End Sub

folder = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())
fso.CreateFolder folder
path = fso.BuildPath(folder, "frame.bmp")

' Each command starts with a string in State, so each answer shows that State is
' written whole as a Long.
state = "not written"
On Error Resume Next
control.Ping state:                      Expect "Ping", 1
control.ObtainData state:                Expect "ObtainData before Connect", 0
control.SetSource 7:                     Expect "SetSource 7", Empty
control.Connect 100, state:              Expect "Connect with source 7", -1
control.SetSource 1:                     Expect "SetSource 1", Empty
control.SetHttpQuery "http://127.0.0.1:1/snapshot.jpg": Expect "SetHttpQuery", Empty
control.Connect 100, state:              Expect "Connect with HTTP", 1
control.Pause:                           Expect "Pause", Empty
control.ObtainData state:                Expect "ObtainData when paused", 0
control.Continue:                        Expect "Continue", Empty
control.DeConnect:                       Expect "DeConnect", Empty
control.ClearData:                       Expect "ClearData", Empty
control.SaveToFile path, state:          Expect "SaveToFile of the empty frame", 1
control.SaveToFile "", state:            Expect "SaveToFile with no path", 0
control.Refresh:                         Expect "Refresh", Empty
On Error GoTo 0

If Not fso.FileExists(path) Then
  Fail "SaveToFile wrote no file"
ElseIf fso.GetFile(path).Size <> 0 Then
  Fail "the empty frame gave a file of " & fso.GetFile(path).Size & " bytes"
Else
  WScript.Echo "the empty frame gave an empty file"
End If
fso.DeleteFolder folder, True

' A frame of 65535 x 65535 pixels is refused at Connect with error information;
' State stays as it was.
control.SetSource 0
control.SetWidth 65535
control.SetHeight 65535
On Error Resume Next
control.Connect 100, state
If Err.Number <> &H80020009 Then
  Fail "oversized frame: Err.Number " & Hex(Err.Number)
ElseIf Err.Source <> "ShotfeedProj.FormShotfeed" Then
  Fail "oversized frame: Err.Source """ & Err.Source & """"
ElseIf Err.Description = "" Then
  Fail "oversized frame: no description"
Else
  WScript.Echo "oversized frame fails: " & Hex(Err.Number) & " from " & Err.Source & ": " & Err.Description
End If
Err.Clear
On Error GoTo 0
If state <> "not written" Then Fail "oversized frame: State became " & state
control.SetWidth 320
control.SetHeight 240

Dim caption
caption = control.Caption
On Error Resume Next
control.Caption = "Script caption":  ExpectValue "Caption", control.Caption, "Script caption"
control.Caption = caption:           ExpectValue "Caption restored", control.Caption, caption
' OLE_COLOR comes back unsigned (VT_UI4), which the script compares by its digits.
control.Color = &HFF&:               ExpectValue "Color &HFF", Hex(control.Color), "FF"
control.Color = &H8000000F:          ExpectValue "Color &H8000000F", Hex(control.Color), "8000000F"
control.Enabled = False:             ExpectValue "Enabled False", control.Enabled, False
control.Enabled = True:              ExpectValue "Enabled True", control.Enabled, True
control.AxBorderStyle = 2:           ExpectValue "AxBorderStyle 2", control.AxBorderStyle, CLng(2)
control.AxBorderStyle = 1:           ExpectValue "AxBorderStyle 1", control.AxBorderStyle, CLng(1)
control.PrintScale = 258:            ExpectValue "PrintScale 258", control.PrintScale, CLng(2)
control.PrintScale = 1:              ExpectValue "PrintScale 1", control.PrintScale, CLng(1)
control.Active = True
If Err.Number = 0 Then
  Fail "a put of the read-only Active succeeded"
Else
  WScript.Echo "a put of the read-only Active fails: " & Hex(Err.Number) & " " & Err.Description
End If
Err.Clear
On Error GoTo 0

Dim font
Set font = control.Font
If font.Name = "" Or font.Size <= 0 Then
  Fail "font """ & font.Name & """ size " & font.Size
Else
  WScript.Echo "font " & font.Name & " " & font.Size
End If
Set font = Nothing

Set control = Nothing
If failed Then
  WScript.Echo "FAIL"
Else
  WScript.Echo "PASS"
End If
