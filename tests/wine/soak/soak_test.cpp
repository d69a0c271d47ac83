// The real control under load, against the snapshot server on loopback.
//
// soak_test <ShotfeedProj.dll> <server port> ticks <count>
//   one control in a host window shows <count> snapshots: after warm-up its GDI objects,
//   the thread's windows and the process's handles stay where they were, and its memory
//   stays within 1 MiB.
// soak_test <ShotfeedProj.dll> <server port> churn <cycles>
//   <cycles> times: create a control, connect it, one tick, release it. Every last
//   Release answers 0, every tick reached the server, nothing is left behind, and the
//   DLL may unload.
//
// Ticks come as the timer's own messages, back to back: the system's timer does not go
// below 10 ms, and the runs must stay within a minute.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/servers/counting_relay.h"
#include "tests/wine/soak/resource_count.h"

using namespace shotfeed::test;

namespace {

constexpr COLORREF kBackground = RGB(32, 96, 192);  // the upper half of the server's pictures
constexpr int kJpegTolerance = 12;
constexpr int kFarInterval = 600000;  // the timer itself never fires during a run

// One tick of every control on this thread: WM_TIMER to each timer window, then the
// messages the tick left (painting). Timers are message-only windows of the forms layer.
void Tick() {
  for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, L"ShotfeedFormsWindow", nullptr));) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) SendMessageW(window, WM_TIMER, 1, 0);
  }
  PumpFor(0);
}

bool Ok(const Outcome& outcome, const char* what) {
  if (outcome.hr != S_OK) Note("%s: %s", what, outcome.Describe().c_str());
  return outcome.hr == S_OK;
}

bool ConnectHttp(const Control& control, const std::wstring& url) {
  const Outcome connect = [&] {
    if (!Ok(control.Call(L"SetSource", {Variant::Int(1)}), "SetSource") ||
        !Ok(control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}), "SetHttpQuery"))
      return Outcome();
    return control.CallWithState(L"Connect", {Variant::Int(kFarInterval)});
  }();
  return Ok(connect, "Connect") && connect.state.IsInt(1);
}

IDispatch* CreateControl(const ServerDll& dll) {
  IDispatch* dispatch = nullptr;
  const HRESULT hr = dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch);
  if (FAILED(hr)) Note("cannot create the control: %s", HexResult(hr).c_str());
  return dispatch;
}

void Soak(const ServerDll& dll, const std::wstring& url, CountingRelay& relay, long ticks) {
  CurrentCase() = "ticks";
  HostWindow host(20, 20, 340, 280, RGB(255, 0, 255));
  Control control(CreateControl(dll));
  if (!CHECK(control.Dispatch() != nullptr)) return;
  const HWND form = control.Embed(host.Handle(), RECT{10, 10, 330, 270});
  if (!CHECK(form != nullptr)) return;
  const FormParts parts = FindFormParts(form);
  if (!CHECK(parts.Complete()) || !CHECK(ConnectHttp(control, url))) return;

  const DWORD start = GetTickCount();
  Resources warm, middle;
  for (long tick = 1; tick <= ticks; ++tick) {
    Tick();
    if (tick == 100) warm = Resources::Now();
    if (tick == ticks / 10) middle = Resources::Now();
  }
  const DWORD took = GetTickCount() - start;
  const Resources end = Resources::Now();
  Note("after 100 ticks: %s", warm.Describe().c_str());
  Note("after %ld ticks: %s", ticks / 10, middle.Describe().c_str());
  Note("after %ld ticks: %s; %.2f ms a tick", ticks, end.Describe().c_str(), double(took) / ticks);
  CHECK(relay.Requests() == ticks);
  const RECT image = ClientOnScreen(parts.image);
  CHECK(Near(ScreenPixel(image.left + 4, image.top + 4), kBackground, kJpegTolerance));
  CHECK(end.sockets == 1);  // the kept-alive connection
  CHECK(end.gdi == warm.gdi);
  CHECK(end.windows == warm.windows);
  CHECK(end.handles == warm.handles);
  constexpr size_t kMiB = 1 << 20;
  CHECK(end.resident < warm.resident + kMiB);
  CHECK(end.committed < warm.committed + kMiB);
  CHECK(control.Release() == 0);
}

void Churn(const ServerDll& dll, const std::wstring& url, long cycles) {
  CurrentCase() = "churn";
  const auto cycle = [&] {
    Control control(CreateControl(dll));
    if (!control.Dispatch() || !ConnectHttp(control, url)) return false;
    Tick();
    return control.Release() == 0;
  };
  // The first control makes what the module keeps for all (its parking window, the
  // window classes): count from after it.
  if (!CHECK(cycle())) return;
  const Resources before = Resources::Now();
  long refused = 0;
  const DWORD start = GetTickCount();
  for (long i = 1; i < cycles; ++i)
    if (!cycle()) ++refused;
  const DWORD took = GetTickCount() - start;
  PumpFor(0);
  const Resources after = Resources::Now();
  Note("after 1 cycle: %s", before.Describe().c_str());
  Note("after %ld cycles: %s; %.2f ms a cycle", cycles, after.Describe().c_str(), double(took) / cycles);
  CHECK(refused == 0);
  CHECK(after.sockets_made - before.sockets_made == cycles - 1);  // each tick connected
  CHECK(after.sockets == 0);
  CHECK(after.gdi == before.gdi);
  CHECK(after.windows == before.windows);
  CHECK(after.handles == before.handles);
  CHECK(dll.CanUnloadNow() == S_OK);
}

int Usage() {
  Note("usage: soak_test <ShotfeedProj.dll> <port> ticks|churn <count>");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Usage();
  const std::string mode = argv[3];
  const int port = std::atoi(argv[2]);
  const long count = std::atol(argv[4]);
  if ((mode != "ticks" && mode != "churn") || port <= 0 || port > 65535 || count < 10) return Usage();

  Apartment apartment;
  CHECK(apartment.Ok());
  {
    ServerDll dll(Widen(argv[1]));
    CHECK(dll.Loaded());
    const HMODULE module = GetModuleHandleW(L"ShotfeedProj.dll");
    CHECK(module != nullptr && CountResourcesOf(module));
    if (dll.Loaded() && module) {
      const auto url = [](int to) { return L"http://127.0.0.1:" + std::to_wstring(to) + L"/snapshot.jpg"; };
      if (mode == "ticks") {
        // Through a relay that counts the requests; one kept-alive connection.
        CountingRelay relay(static_cast<unsigned short>(port));
        CHECK(relay.Listening());
        if (relay.Listening()) Soak(dll, url(relay.Port()), relay, count);
      } else {
        // Straight to the server: a relay would hold every connection's handles.
        Churn(dll, url(port), count);
      }
    }
  }
  return Verdict();
}
