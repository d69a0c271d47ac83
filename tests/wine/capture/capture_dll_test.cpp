// The real control with no capture device installed, driven by name through IDispatch as
// a script host would: Connect answers 0, ObtainData answers 0 on every call, and the
// timer still ticks (each tick writes the frame count into status panel 1).
//
// Usage: capture_dll_test <path of ShotfeedProj.dll>
#include <windows.h>
#include <commctrl.h>
#include <vfw.h>

#include <string>

#include "tests/wine/harness/harness.h"

using namespace shotfeed::test;

namespace {


constexpr int kSkip = 77;  // a capture driver is installed: this test's premise fails

int Run(const std::wstring& dll_path) {
  char name[256] = "", version[256] = "";
  if (capGetDriverDescriptionA(0, name, sizeof name, version, sizeof version)) {
    Note("capture driver 0 is installed (\"%s\"); this test needs none", name);
    return kSkip;
  }

  ServerDll dll(dll_path);
  if (!dll.Loaded()) return 1;
  const HRESULT registered = dll.Register();
  CHECK(registered == S_OK);
  if (FAILED(registered)) {
    Note("DllRegisterServer failed: %s", HexResult(registered).c_str());
    return 1;
  }

  IDispatch* dispatch = nullptr;
  const HRESULT created = CreateRegistered(L"ShotfeedProj.FormShotfeed", &dispatch);
  if (FAILED(created) || dispatch == nullptr) {
    Note("CoCreateInstance failed: %s", HexResult(created).c_str());
    return 1;
  }
  Control control(dispatch);

  CHECK(control.Call(L"SetSource", {Variant::Int(0)}).hr == S_OK);
  const Outcome connected = control.CallWithState(L"Connect", {Variant::Int(100)});
  CHECK(connected.hr == S_OK);
  CHECK(connected.state.IsInt(0));
  for (int i = 0; i < 3; ++i) {
    const Outcome obtained = control.CallWithState(L"ObtainData");
    CHECK(obtained.hr == S_OK);
    CHECK(obtained.state.IsInt(0));
  }

  // Ticks refresh status panel 1 with the frame count, 0 here; overwrite it and wait.
  const HWND form = FindParkedForm();
  const HWND status = form ? FindDescendant(form, STATUSCLASSNAMEW) : nullptr;
  CHECK(status != nullptr);
  if (status != nullptr) {
    SendMessageA(status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("none"));
    CHECK(PumpUntil(3000, [&] { return StatusPanelText(status, 1) == L"0"; }));
  }
  const Outcome obtained = control.CallWithState(L"ObtainData");
  CHECK(obtained.hr == S_OK);
  CHECK(obtained.state.IsInt(0));

  CHECK(control.Call(L"DeConnect").hr == S_OK);
  CHECK(control.Release() == 0);
  return Failures() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Note("usage: capture_dll_test <ShotfeedProj.dll>");
    return 2;
  }
  Apartment apartment;
  if (!apartment.Ok()) return 1;
  const int result = Run(Widen(argv[1]));
  if (result == kSkip) {
    Note("skipped");
    return result;
  }
  return Verdict();
}
