// Drives the control from JScript by late binding: the commands, a command that fails
// with error information, and properties by name. JScript passes no variable by
// reference, so State cannot be read back here; what shows is that every call is found
// and completes. cscript exits 0 whatever happens, so the verdict is the last line.
var failed = false;
var control = new ActiveXObject("ShotfeedProj.FormShotfeed");
var fso = new ActiveXObject("Scripting.FileSystemObject");

function fail(what) {
  WScript.Echo("FAIL " + what);
  failed = true;
}

function hex(number) {
  return (number >>> 0).toString(16);
}

var folder = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName());
fso.CreateFolder(folder);
var path = fso.BuildPath(folder, "frame.bmp");

var state = 0;
var commands = [
  ["Ping", function () { control.Ping(state); }],
  ["ObtainData", function () { control.ObtainData(state); }],
  ["SetSource 7", function () { control.SetSource(7); }],
  ["Connect", function () { control.Connect(100, state); }],
  ["SetSource 1", function () { control.SetSource(1); }],
  ["SetHttpQuery", function () { control.SetHttpQuery("http://127.0.0.1:1/snapshot.jpg"); }],
  ["Connect", function () { control.Connect(100, state); }],
  ["Pause", function () { control.Pause(); }],
  ["Continue", function () { control.Continue(); }],
  ["DeConnect", function () { control.DeConnect(); }],
  ["ClearData", function () { control.ClearData(); }],
  ["SaveToFile", function () { control.SaveToFile(path, state); }],
  ["SaveToFile empty path", function () { control.SaveToFile("", state); }],
  ["Refresh", function () { control.Refresh(); }]
];
for (var i = 0; i < commands.length; ++i) {
  try {
    commands[i][1]();
    WScript.Echo(commands[i][0] + ": done");
  } catch (e) {
    fail(commands[i][0] + ": " + hex(e.number) + " " + e.description);
  }
}
if (!fso.FileExists(path)) {
  fail("SaveToFile wrote no file");
} else if (fso.GetFile(path).Size != 0) {
  fail("the empty frame gave a file of " + fso.GetFile(path).Size + " bytes");
} else {
  WScript.Echo("the empty frame gave an empty file");
}
fso.DeleteFolder(folder, true);

// A frame of 65535 x 65535 pixels is refused at Connect with error information. Its code
// is DISP_E_EXCEPTION, which Wine's JScript reports as E_FAIL; a JScript error carries
// the description (also as message) but no source.
control.SetSource(0);
control.SetWidth(65535);
control.SetHeight(65535);
try {
  control.Connect(100, state);
  fail("oversized frame: Connect succeeded");
} catch (e) {
  if (hex(e.number) != "80020009" && hex(e.number) != "80004005") fail("oversized frame: number " + hex(e.number));
  else if (!e.description || e.description != e.message) fail("oversized frame: description \"" + e.description + "\", message \"" + e.message + "\"");
  else WScript.Echo("oversized frame fails: " + hex(e.number) + " " + e.description);
}
control.SetWidth(320);
control.SetHeight(240);

// Property, value put, value the get must then answer.
var original = control.Caption;
var properties = [
  ["Caption", "Script caption", "Script caption"],
  ["Color", 0xff, 0xff],
  ["Color", 0x8000000f, 0x8000000f],
  ["Enabled", false, false],
  ["Enabled", true, true],
  ["AxBorderStyle", 2, 2],
  ["AxBorderStyle", 1, 1],
  ["PrintScale", 258, 2],
  ["PrintScale", 1, 1]
];
for (var i = 0; i < properties.length; ++i) {
  var name = properties[i][0];
  try {
    control[name] = properties[i][1];
    var value = control[name];
    if (value !== properties[i][2]) fail(name + " put " + properties[i][1] + " reads " + value + " (" + typeof value + ")");
    else WScript.Echo(name + " put " + properties[i][1] + " reads " + value);
  } catch (e) {
    fail(name + ": " + hex(e.number) + " " + e.description);
  }
}
control.Caption = original;

try {
  control.Active = true;
  fail("a put of the read-only Active succeeded");
} catch (e) {
  WScript.Echo("a put of the read-only Active fails: " + hex(e.number));
}

var font = control.Font;
if (!font.Name || !(font.Size > 0)) fail("font \"" + font.Name + "\" size " + font.Size);
else WScript.Echo("font " + font.Name + " " + font.Size);
font = null;

control = null;
WScript.Echo(failed ? "FAIL" : "PASS");
