// The real control in a host window against camera-side servers that we did not write,
// started on loopback by tests/servers/run_with_server.sh:
//
// camera_test <ShotfeedProj.dll> digest <port> <user> <password> <access log>
//   Apache httpd or lighttpd asking for Digest: the first tick after Connect meets the
//   challenge, every tick after it shows the picture; over 100 ticks the server logs one
//   401 and then only 200s, and never a Basic header after the challenge. The control
//   tells the challenge on the debugger output, and that pictures arrive again.
// camera_test <ShotfeedProj.dll> stream <port>
//   ffmpeg's MJPEG stream at 10 pictures a second, polled every 50 ms: at least 9
//   different pictures a second reach the screen, all from the one connection that
//   ffmpeg serves (it serves one client and ends).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "host/debug_output.h"
#include "tests/wine/harness/harness.h"

using namespace shotfeed::test;

namespace {

constexpr DWORD kPatience = 8000;  // ms to wait for anything that should happen

bool Ok(const Outcome& outcome, const char* what) {
  if (outcome.hr != S_OK) Note("%s: %s", what, outcome.Describe().c_str());
  return outcome.hr == S_OK;
}

// A control embedded in a host window of its own, with its image area on the screen.
struct Scene {
  HostWindow host{20, 20, 660, 420, RGB(255, 0, 255)};
  Control control;
  FormParts parts;
  RECT image{};

  explicit Scene(const ServerDll& dll) : control(Create(dll)) {
    const HWND form = control.Embed(host.Handle(), RECT{10, 10, 650, 410});
    if (form) parts = FindFormParts(form);
    if (!parts.Complete()) return;
    PumpFor(200);
    image = ClientOnScreen(parts.image);
  }
  bool Ready() const { return parts.Complete() && image.right > image.left; }
  uint64_t Shown() const { return ScreenShot::Take(image).Hash(); }

  // Connects, then waits for the first picture to reach the screen.
  bool ShowFrom(const std::wstring& url, const std::wstring& user, const std::wstring& password, int interval) {
    const uint64_t empty = Shown();
    CHECK(Ok(control.Call(L"SetSource", {Variant::Int(1)}), "SetSource"));
    CHECK(Ok(control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}), "SetHttpQuery"));
    CHECK(Ok(control.Call(L"SetLogin", {Variant::Text(user.c_str())}), "SetLogin"));
    CHECK(Ok(control.Call(L"SetPassword", {Variant::Text(password.c_str())}), "SetPassword"));
    const Outcome connect = control.CallWithState(L"Connect", {Variant::Int(interval)});
    CHECK(Ok(connect, "Connect") && connect.state.IsInt(1));
    return PumpUntil(kPatience, [&] { return Shown() != empty; });
  }

  static IDispatch* Create(const ServerDll& dll) {
    IDispatch* dispatch = nullptr;
    const HRESULT hr = dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch);
    if (FAILED(hr)) Note("cannot create the control: %s", HexResult(hr).c_str());
    return dispatch;
  }
};

// The server's access log, one "<status> <scheme of the Authorization header>" a line
// ("-" without one); Wine reaches the Unix path through its Z: drive.
std::vector<std::string> LogLines(const std::string& path) {
  std::ifstream log("Z:" + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void CheckDigest(const ServerDll& dll, int port, const std::wstring& user, const std::wstring& password,
                 const std::string& log) {
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(reasons.Ok() && scene.Ready())) return;
  CHECK(scene.ShowFrom(L"http://127.0.0.1:" + std::to_wstring(port) + L"/snap.jpg", user, password, 20));
  // 100 ticks: each one logs its request.
  CHECK(PumpUntil(60000, [&] { return LogLines(log).size() >= 101; }));
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  PumpFor(200);

  const std::vector<std::string> lines = LogLines(log);
  if (!CHECK_SAID(lines.size() >= 101, std::to_string(lines.size()) + " requests")) return;
  // The first request went with Basic, as every request did before a challenge.
  CHECK_SAID(lines[0] == "401 Basic", lines[0]);
  int others = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] != "200 Digest") {
      ++others;
      if (others <= 5) FAIL_CHECK("request " + std::to_string(i + 1) + " logged \"" + lines[i] + "\"");
    }
  }
  CHECK(others == 0);
  Note("%zu requests: one 401, then %d others than 200 Digest", lines.size(), others);

  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  CHECK(told.size() == 2);
  CHECK(told.size() >= 1 && told[0].find("401 Unauthorized; the camera asks for Digest authentication") !=
                                std::string::npos);
  CHECK(told.size() >= 2 && told[1].find("pictures arrive again") != std::string::npos);
  for (const std::string& line : told) CHECK(line.find(Narrow(password)) == std::string::npos);
  CHECK(scene.control.Release() == 0);
}

void CheckStream(const ServerDll& dll, int port) {
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(reasons.Ok() && scene.Ready())) return;
  CHECK(scene.ShowFrom(L"http://127.0.0.1:" + std::to_wstring(port) + L"/stream", L"", L"", 50));

  // testsrc2 moves every picture on: each change of the image area is a new picture.
  int pictures = 0;
  uint64_t last = scene.Shown();
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 5000) {
    PumpFor(15);
    const uint64_t now = scene.Shown();
    if (now != last) ++pictures;
    last = now;
  }
  const double rate = pictures / ((GetTickCount() - start) / 1000.0);
  Note("%d different pictures in 5 s: %.1f a second", pictures, rate);
  CHECK(rate >= 9.0);
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  // One connection served it all: a second one would have found ffmpeg gone, and said so.
  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  CHECK(told.empty());
  CHECK(scene.control.Release() == 0);
}

int Usage() {
  std::printf("usage: camera_test <ShotfeedProj.dll> digest <port> <user> <password> <access log>\n"
              "       camera_test <ShotfeedProj.dll> stream <port>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string mode = argv[2];
  const int port = std::atoi(argv[3]);
  if (port <= 0 || port > 65535 || !((mode == "digest" && argc == 7) || (mode == "stream" && argc == 4))) {
    return Usage();
  }
  Apartment apartment;
  CHECK(apartment.Ok());
  {
    ServerDll dll(Widen(argv[1]));
    CHECK(dll.Loaded());
    if (dll.Loaded()) {
      if (mode == "digest") {
        CheckDigest(dll, port, Widen(argv[4]), Widen(argv[5]), argv[6]);
      } else {
        CheckStream(dll, port);
      }
    }
  }
  return Verdict();
}
