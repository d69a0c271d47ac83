// The test container against the real DLL: the control made through the DLL's class
// object and through its registration, called by name, and placed in a host window.
//
// Usage: container_test <path of ShotfeedProj.dll>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/harness.h"

using namespace shotfeed::test;

namespace {

constexpr wchar_t kProgId[] = L"ShotfeedProj.FormShotfeed";

// Ping answers State VT_I4 1 whatever the caller's variant held on entry, and a name the
// control does not have is refused by GetIDsOfNames.
void CheckPingByName(const Control& control) {
  const Variant entries[] = {Variant(), Variant::Int(7), Variant::Text(L"left over")};
  for (const Variant& entry : entries) {
    const Outcome ping = control.CallWithState(L"Ping", {}, entry);
    if (ping.hr != S_OK || !ping.state.IsInt(1))
      Note("Ping with %s on entry: %s", entry.Describe().c_str(), ping.Describe().c_str());
    CHECK(ping.hr == S_OK);
    CHECK(ping.state.IsInt(1));
  }
  CHECK(control.Call(L"NoSuchCommand").hr == DISP_E_UNKNOWNNAME);
}

void CheckFromClassObject(const ServerDll& dll) {
  IDispatch* dispatch = nullptr;
  const HRESULT created = dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch);
  CHECK(created == S_OK && dispatch != nullptr);
  if (dispatch == nullptr) return;
  Control control(dispatch);
  CheckPingByName(control);
  CHECK(control.Release() == 0);
}

void CheckFromRegistration(const ServerDll& dll) {
  CHECK(dll.Register() == S_OK);
  IDispatch* dispatch = nullptr;
  const HRESULT created = CreateRegistered(kProgId, &dispatch);
  if (FAILED(created)) Note("CoCreateInstance of %s: %s", Narrow(kProgId).c_str(), HexResult(created).c_str());
  CHECK(created == S_OK && dispatch != nullptr);
  if (dispatch == nullptr) return;
  Control control(dispatch);
  CheckPingByName(control);
  CHECK(control.Release() == 0);
}

// Placed in a host window, the control's window tree lies inside the host, is visible,
// and carries the status bar; releasing it gives every site reference back.
void CheckEmbedded(const ServerDll& dll) {
  HostWindow host(40, 40, 500, 300, RGB(0, 128, 255));
  CHECK(host.Handle() != nullptr);
  IDispatch* dispatch = nullptr;
  CHECK(dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch) == S_OK);
  if (host.Handle() == nullptr || dispatch == nullptr) return;
  Control control(dispatch);
  const RECT bounds{10, 10, 490, 290};
  const HWND window = control.Embed(host.Handle(), bounds);
  CHECK(window != nullptr);
  if (window != nullptr) {
    PumpFor(200);
    CHECK(IsChild(host.Handle(), window));
    CHECK(IsWindowVisible(window));
    const RECT placed = ClientOnScreen(window);
    const RECT inside = ClientOnScreen(host.Handle());
    CHECK(placed.left >= inside.left + bounds.left && placed.top >= inside.top + bounds.top);
    CHECK(FindDescendant(window, STATUSCLASSNAMEW) != nullptr);
    // The host's own colour shows outside the control, not under it.
    CHECK(Near(ScreenPixel(inside.left + 3, inside.top + 3), RGB(0, 128, 255), 0));
    CHECK(!Near(ScreenPixel((placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2),
                   RGB(0, 128, 255), 0));
  }
  bool site_released = false;
  CHECK(control.Release(&site_released) == 0);
  CHECK(site_released);
}

}  // namespace

int main(int argc, char** argv) {
  return RunWithDll(argc, argv, "container_test", [](const ServerDll& dll) {
    // Registration first: calls by name go through the registered type library.
    CheckFromRegistration(dll);
    CheckFromClassObject(dll);
    CheckEmbedded(dll);
  });
}
