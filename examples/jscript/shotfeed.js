// Drives the Shotfeed control from JScript by late binding: points it at a camera's
// snapshot URL, connects, reads and sets a property, pauses, continues and disconnects.
//
//   cscript //nologo shotfeed.js URL [USER PASSWORD]
//
// Register the DLL first with the regsvr32 of the script host's bitness. JScript passes
// no variable by reference, so the State that Connect and Ping answer cannot be read
// here (VBScript can). A script has no window to show the picture in.
var args = WScript.Arguments;
if (args.length != 1 && args.length != 3) {
  WScript.Echo("usage: cscript //nologo shotfeed.js URL [USER PASSWORD]");
  WScript.Quit(2);
}

var control = new ActiveXObject("ShotfeedProj.FormShotfeed");
var state = 0;
control.SetSource(1);            // 1: HTTP snapshots; 0: the first capture device
control.SetHttpQuery(args(0));   // the camera's snapshot URL (a JPEG picture)
if (args.length == 3) {
  control.SetLogin(args(1));     // HTTP Basic authentication
  control.SetPassword(args(2));
}
control.Connect(500, state);     // poll every 500 ms
WScript.Echo("connected to " + args(0));

control.Caption = "Entrance camera";
WScript.Echo("Caption is now \"" + control.Caption + "\"");

control.Pause();                 // stops polling, keeps the connection's settings
control.Continue();              // polls again
control.DeConnect();             // stops and closes the source
WScript.Echo("disconnected");
