VERSION 5.00
Object = "{36BE7A86-7F68-4CF9-A7CD-82788965CA2E}#1.0#0"; "ShotfeedProj.dll"
Begin VB.Form FormCamera
   Caption         =   "Camera"
   ClientHeight    =   5400
   ClientWidth     =   7200
   StartUpPosition =   3  'Windows Default
   Begin ShotfeedProj.FormShotfeed Shotfeed1
      Height          =   4800
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   6960
   End
End
Attribute VB_Name = "FormCamera"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
' A VB6 form with the Shotfeed control on it, named Shotfeed1, showing a camera's
' snapshots. In VBA (Office): add "Shotfeed Control" to the UserForm's toolbox
' (Tools > Additional Controls), draw it on the form as Shotfeed1, paste the code below
' and rename Form_Load to UserForm_Initialize and Form_Unload to UserForm_Terminate
' (without its parameter). 64-bit Office needs the 64-bit DLL registered.
Option Explicit

Private Const CameraUrl As String = "http://192.168.1.20/snapshot.jpg"

Private Sub Form_Load()
    Dim state As Variant
    Shotfeed1.Caption = "Entrance camera"
    Shotfeed1.SetSource 1                 ' 1: HTTP snapshots; 0: the first capture device
    Shotfeed1.SetHttpQuery CameraUrl
    Shotfeed1.SetLogin "viewer"           ' HTTP Basic authentication, if the camera asks
    Shotfeed1.SetPassword InputBox("Camera password")
    Shotfeed1.Connect 500, state          ' poll every 500 ms
    If state <> 1 Then MsgBox "The camera could not be connected (State " & state & ")"
End Sub

' With a capture device (SetSource 0) a click saves the frame it shows now; under the
' HTTP source ObtainData answers 0 and nothing is saved.
Private Sub Shotfeed1_OnClick()
    Dim state As Variant
    Shotfeed1.ObtainData state
    If state = 1 Then Shotfeed1.SaveToFile Environ("TEMP") & "\frame.bmp", state
End Sub

Private Sub Shotfeed1_OnKeyPress(Key As Integer)
    If Key = vbKeySpace Then Shotfeed1.Pause
    If Key = vbKeyReturn Then Shotfeed1.Continue
End Sub

Private Sub Form_Unload(Cancel As Integer)
    Shotfeed1.DeConnect
End Sub
