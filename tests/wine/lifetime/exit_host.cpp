// A host that ends its process with a control still connected: to the capture device
// (the stand-in avicap32 beside this program) or to an HTTP server. The process must end
// with this program's verdict, touching nothing on the way out: no close of the source,
// no call into a capture layer or socket layer that is already gone. The stand-in reports
// any message its capture window gets once the host has said that it is ending.
//
// Usage: exit_host <ShotfeedProj.dll> capture
//        exit_host <ShotfeedProj.dll> http <snapshot URL>
#include <windows.h>

#include <string>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/harness.h"

using namespace shotfeed::test;
using namespace ShotfeedProj_TLB;

namespace {

// Connects the control to the chosen source and lets its timer tick for a while.
void ConnectAndTick(IShotfeed* control, const std::wstring& mode, const std::wstring& url) {
  VARIANT state;
  VariantInit(&state);
  if (mode == L"http") {
    BSTR query = SysAllocString(url.c_str());
    CHECK(control->SetSource(1) == S_OK && control->SetHttpQuery(query) == S_OK);
    SysFreeString(query);
  } else {
    CHECK(control->SetSource(0) == S_OK);
  }
  CHECK(control->Connect(50, &state) == S_OK);
  CHECK_SAID(state.vt == VT_I4 && state.lVal == 1, "the source did not open");
  PumpFor(500);
  if (mode == L"capture") {
    VariantClear(&state);
    CHECK(control->ObtainData(&state) == S_OK && state.vt == VT_I4 && state.lVal == 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::wstring mode = argc >= 3 ? Widen(argv[2]) : L"";
  if (!((argc == 3 && mode == L"capture") || (argc == 4 && mode == L"http"))) {
    Note("usage: exit_host <ShotfeedProj.dll> capture | http <snapshot URL>");
    return 2;
  }
  // Nothing here is released: the process ends with the apartment, the DLL and the
  // connected control all alive, as a host that simply exits leaves them.
  auto* apartment = new Apartment();
  CHECK(apartment->Ok());
  auto* dll = new ServerDll(Widen(argv[1]));
  IDispatch* dispatch = nullptr;
  IShotfeed* control = nullptr;
  if (CHECK(dll->Loaded()) && CHECK(dll->Create(CLSID_FormShotfeed, &dispatch) == S_OK) &&
      CHECK(dispatch->QueryInterface(IID_IShotfeed, reinterpret_cast<void**>(&control)) == S_OK))
    ConnectAndTick(control, mode, argc == 4 ? Widen(argv[3]) : L"");
  using Ending = void(WINAPI*)();
  const auto ending = reinterpret_cast<Ending>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"avicap32.dll"), "StandInProcessEnding")));
  CHECK_SAID(ending != nullptr || mode != L"capture", "the stand-in capture device is not loaded");
  const int verdict = Verdict();
  if (ending) ending();
  ExitProcess(static_cast<UINT>(verdict));
}
