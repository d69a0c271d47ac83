// A small host application for the control: places it in a window through the system's
// ATL container (an AtlAxWin window made with the ProgID, as a plain Win32 host does),
// points it at a snapshot URL and shows the live picture for a while, then reports what
// reached the screen (how many different pictures it saw, how fast, what the status bar
// read) and can save the last view as a BMP file. When no picture came, it says why, as
// the control told it on the debugger output.
//
// demo_host --url URL [--user NAME] [--password TEXT] [--interval MS] [--seconds N]
//           [--screenshot FILE.bmp]
// The control is created from its registration (regsvr32 first). Without --password,
// SHOTFEED_DEMO_PASSWORD gives it.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "ShotfeedProj_TLB.h"
#include "host/atl.h"
#include "host/container.h"
#include "host/debug_output.h"

using namespace shotfeed::host;

namespace {

struct Options {
  std::wstring url, user, password, screenshot;
  int interval = 200;
  int seconds = 5;
};

int Usage() {
  std::printf("usage: demo_host --url URL [--user NAME] [--password TEXT] [--interval MS] [--seconds N]\n"
              "                 [--screenshot FILE.bmp]\n");
  return 2;
}

bool ParseNumber(const wchar_t* text, int low, int high, int* out) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0' || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

bool Parse(int argc, wchar_t** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring name = argv[i];
    if (i + 1 >= argc) return false;
    const wchar_t* value = argv[++i];
    if (name == L"--url") options->url = value;
    else if (name == L"--user") options->user = value;
    else if (name == L"--password") options->password = value;
    else if (name == L"--screenshot") options->screenshot = value;
    else if (name == L"--interval") { if (!ParseNumber(value, 1, 60000, &options->interval)) return false; }
    else if (name == L"--seconds") { if (!ParseNumber(value, 1, 3600, &options->seconds)) return false; }
    else return false;
  }
  // Out of other users' sight, the password may come through the environment instead.
  if (options->password.empty()) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(L"SHOTFEED_DEMO_PASSWORD", value, 1024);
    if (length > 0 && length < 1024) options->password.assign(value, length);
  }
  return !options->url.empty();
}

// The URL as the report shows it: without user name and password written into it.
std::wstring Shown(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return url;
  const size_t host = scheme + 3, at = url.find(L'@', host), path = url.find(L'/', host);
  return at != std::wstring::npos && at < path ? url.substr(0, host) + url.substr(at + 1) : url;
}

bool Step(const char* what, const Outcome& outcome) {
  if (outcome.hr == S_OK) return true;
  std::printf("%s failed: %s\n", what, outcome.Describe().c_str());
  return false;
}

int Run(const Options& options) {
  Apartment apartment;
  if (!apartment.Ok()) return 1;

  Atl atl;
  if (!atl.Ok() || !atl.WinInit()) {
    std::printf("atl.dll with its control container is needed\n");
    return 1;
  }

  int result = 1;
  // Read before the control starts, so that its first reason is not missed.
  DebugOutputReader debug_output;
  {
    HostWindow host(60, 60, 640, 400, RGB(32, 32, 32), L"Shotfeed demo");
    const RECT client = host.Client();
    // The container creates the control by its window text and keeps it until it goes.
    const HWND container = CreateWindowExW(0, L"AtlAxWin", L"ShotfeedProj.FormShotfeed", WS_CHILD | WS_VISIBLE, 0, 0,
                                           client.right, client.bottom, host.Handle(), nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
    IUnknown* placed = nullptr;
    IDispatch* dispatch = nullptr;
    if (container && SUCCEEDED(atl.GetControl(container, &placed)) && placed) {
      placed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      placed->Release();
    }
    if (!dispatch) {
      std::printf("the ATL container could not create ShotfeedProj.FormShotfeed (is it registered?)\n");
      if (container) DestroyWindow(container);
      return 1;
    }
    Control control(dispatch);
    const FormParts parts = FindFormParts(container);
    const HWND image = parts.image, status = parts.status;
    if (!parts.Complete()) {
      std::printf("the control did not show its form in the container window\n");
    } else {
      // The image area before any picture, once the form has painted itself.
      PumpFor(200);
      const uint64_t empty = ScreenShot::Take(ClientOnScreen(image)).Hash();
      Outcome connect;
      const bool ready = Step("SetSource", control.Call(L"SetSource", {Variant::Int(1)})) &&
                         Step("SetHttpQuery", control.Call(L"SetHttpQuery", {Variant::Text(options.url.c_str())})) &&
                         Step("SetLogin", control.Call(L"SetLogin", {Variant::Text(options.user.c_str())})) &&
                         Step("SetPassword", control.Call(L"SetPassword", {Variant::Text(options.password.c_str())})) &&
                         Step("Connect", connect = control.CallWithState(L"Connect", {Variant::Int(options.interval)}));
      if (ready) {
        // State 1: the source is open and the timer runs.
        if (connect.state.IsInt(1))
          std::printf("the control connected and polls every %d ms\n", options.interval);
        else
          std::printf("the control did not connect (its state is %s)\n", connect.state.Describe().c_str());
        // Count the pictures that reached the screen: each change of the image area.
        uint64_t last = empty;
        int pictures = 0;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < static_cast<DWORD>(options.seconds) * 1000) {
          PumpFor(50);
          const uint64_t now = ScreenShot::Take(ClientOnScreen(image)).Hash();
          if (now != last && now != empty) ++pictures;
          last = now;
        }
        const double elapsed = (GetTickCount() - start) / 1000.0;
        Step("DeConnect", control.Call(L"DeConnect"));
        std::printf("shown: %d different pictures from %s in %.1f s, %.1f per second\n", pictures,
                    Narrow(Shown(options.url)).c_str(), elapsed, elapsed > 0 ? pictures / elapsed : 0.0);
        // Panel 1 is the frame count, which counts captured frames only.
        std::printf("status bar: frame count %s (pictures from a URL are shown, not counted)\n",
                    Narrow(StatusPanelText(status, 1)).c_str());
        // The caller names the file and tells where it keeps it; only a failure is ours to say.
        if (!options.screenshot.empty() &&
            !ScreenShot::Take(ClientOnScreen(host.Handle())).SaveBmp(options.screenshot))
          std::printf("cannot write the screenshot %s\n", Narrow(options.screenshot).c_str());
        result = pictures > 0 ? 0 : 1;
        if (pictures == 0) {
          const auto reasons = debug_output.Lines("ShotfeedProj: ");
          if (!reasons.empty()) {
            std::printf("no picture; the control said why:\n");
            for (const std::string& reason : reasons) std::printf("  %s\n", reason.c_str());
          } else if (!debug_output.Ok()) {
            std::printf("no picture; another debug output reader (DebugView?) has the control's reasons\n");
          }
        }
      }
    }
    control.Release();
    DestroyWindow(container);  // the container closes and releases the control
  }
  return result;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  Options options;
  const bool parsed = argv && Parse(argc, argv, &options);
  if (argv) LocalFree(argv);
  if (!parsed) return Usage();
  return Run(options);
}
