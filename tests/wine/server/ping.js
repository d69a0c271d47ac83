// Creates the control by its ProgID and calls Ping by name, in two letter cases. JScript
// passes no variable by reference, so what shows here is that the call is found and
// completes without an error. Exit code 0 passes, 1 fails.
var failed = false;
var control = new ActiveXObject("ShotfeedProj.FormShotfeed");
var names = ["Ping", "pInG"];
for (var i = 0; i < names.length; ++i) {
  try {
    var state = 0;
    control[names[i]](state);
    WScript.Echo(names[i] + " answers");
  } catch (e) {
    WScript.Echo("FAIL " + names[i] + ": " + e.message + " (" + (e.number >>> 0).toString(16) + ")");
    failed = true;
  }
}
try {
  control.NoSuchCommand();
  WScript.Echo("FAIL an unknown name was called");
  failed = true;
} catch (e) {
  WScript.Echo("an unknown name fails: " + (e.number >>> 0).toString(16));
}
control = null;
if (failed) WScript.Quit(1);
WScript.Echo("PASS");
