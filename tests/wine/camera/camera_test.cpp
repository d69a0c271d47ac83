// The real control in a host window against camera-side servers that we did not write,
// started on loopback by tests/servers/run_with_server.sh:
//
// camera_test <ShotfeedProj.dll> digest <port> <user> <password> <access log>
//   Apache httpd or lighttpd asking for Digest: the first tick after Connect meets the
//   challenge, every tick after it shows the picture; over 100 ticks the server logs one
//   401 and then only 200s, and never a Basic header after the challenge. The control
//   tells the challenge on the debugger output, and that pictures arrive again.
//   Then SetPassword, SetHttpQuery and Connect again, as a host that changes its
//   settings does: the new client asks without credentials, and Basic never goes again.
// camera_test <ShotfeedProj.dll> stream <port> <interval>
//   ffmpeg's MJPEG stream at 10 pictures a second, polled every <interval> ms: at least 9
//   different pictures a second reach the screen, all from the one connection that
//   ffmpeg serves (it serves one client and ends).
// camera_test <ShotfeedProj.dll> slow-stream <port>
//   ffmpeg at one picture a second, polled every 100 ms: the control's ticks hold the
//   host's thread for at most 5 % of 8 s, since a tick never waits for a part.
// camera_test <ShotfeedProj.dll> silent
//   A camera inside this program that takes each request and never answers, polled
//   every 200 ms, for 92 s: the ticks hold the host at most 22 s of the first 62 s and
//   little more than one 5 s wait in any 30 s once the pause has grown to 30 s. Then it
//   answers, and its picture shows within 35 s. The URL carries a password in its user
//   information and the control another one: neither shows in any reason line.
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "host/debug_output.h"
#include "tests/support/image_hostile_jpegs.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/servers/body_server.h"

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

// What the host's thread spends inside its message dispatches while it pumps: with the
// control in the window, that is the control's ticks (and paints).
class HeldTime {
 public:
  HeldTime() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  // Pumps for `milliseconds`, timing each dispatch.
  void PumpFor(DWORD milliseconds) {
    const DWORD until = GetTickCount() + milliseconds;
    for (DWORD now = GetTickCount(); int(until - now) > 0; now = GetTickCount()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, until - now, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        const double from = Now();
        TranslateMessage(&message);
        DispatchMessageW(&message);
        dispatches_.push_back({from, Now() - from});
      }
    }
  }
  // Seconds since this was made.
  double Now() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - start_.QuadPart) / double(frequency_.QuadPart);
  }
  // Seconds held within [from, to), dispatches cut at the edges.
  double Held(double from, double to) const {
    double held = 0;
    for (const Dispatch& d : dispatches_) held += std::max(0.0, std::min(to, d.at + d.took) - std::max(from, d.at));
    return held;
  }
  // The most held in any window of `width` seconds that starts within [from, to - width].
  double MostHeldIn(double width, double from, double to) const {
    double most = 0;
    for (double at = from; at + width <= to; at += 0.1) most = std::max(most, Held(at, at + width));
    return most;
  }
  double Longest() const {
    double longest = 0;
    for (const Dispatch& d : dispatches_) longest = std::max(longest, d.took);
    return longest;
  }

 private:
  struct Dispatch {
    double at;
    double took;
  };
  LARGE_INTEGER frequency_{};
  LARGE_INTEGER start_{};
  std::vector<Dispatch> dispatches_;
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
  // The host changes its settings: each setter closes the source, Connect makes a new client.
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/snap.jpg";
  CHECK(Ok(scene.control.Call(L"SetPassword", {Variant::Text(password.c_str())}), "SetPassword"));
  CHECK(Ok(scene.control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}), "SetHttpQuery"));
  const size_t before = LogLines(log).size();
  const Outcome connect = scene.control.CallWithState(L"Connect", {Variant::Int(20)});
  CHECK(Ok(connect, "Connect") && connect.state.IsInt(1));
  CHECK(PumpUntil(30000, [&] { return LogLines(log).size() >= before + 21; }));
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  PumpFor(200);

  const std::vector<std::string> lines = LogLines(log);
  if (!CHECK_SAID(lines.size() >= before + 21, std::to_string(lines.size()) + " requests")) return;
  // The first request went with Basic, as every request did before a challenge; the new
  // client's first went without credentials, and met the challenge again.
  CHECK_SAID(lines[0] == "401 Basic", lines[0]);
  CHECK_SAID(lines[before] == "401 -", lines[before]);
  int others = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (i != before && lines[i] != "200 Digest") {
      ++others;
      if (others <= 5) FAIL_CHECK("request " + std::to_string(i + 1) + " logged \"" + lines[i] + "\"");
    }
  }
  CHECK(others == 0);
  Note("%zu requests: one 401 with Basic, one without credentials after the setters, %d others than 200 Digest",
       lines.size(), others);

  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  CHECK(told.size() == 4);
  for (size_t i : {size_t(0), size_t(2)}) {
    CHECK(told.size() > i &&
          told[i].find("401 Unauthorized; the camera asks for Digest authentication") != std::string::npos);
  }
  for (size_t i : {size_t(1), size_t(3)}) {
    CHECK(told.size() > i && told[i].find("pictures arrive again") != std::string::npos);
  }
  for (const std::string& line : told) CHECK(line.find(Narrow(password)) == std::string::npos);
  CHECK(scene.control.Release() == 0);
}

// Disconnects and releases the control, which told no reason on the debugger output.
void EndWithoutAReason(Scene& scene, const DebugOutputReader& reasons) {
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  CHECK(told.empty());
  CHECK(scene.control.Release() == 0);
}

void CheckStream(const ServerDll& dll, int port, int interval) {
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(reasons.Ok() && scene.Ready())) return;
  CHECK(scene.ShowFrom(L"http://127.0.0.1:" + std::to_wstring(port) + L"/stream", L"", L"", interval));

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
  Note("Interval %d: %d different pictures in 5 s, %.1f a second", interval, pictures, rate);
  CHECK(rate >= 9.0);
  // One connection served it all: a second one would have found ffmpeg gone, and said so.
  EndWithoutAReason(scene, reasons);
}

void CheckSlowStream(const ServerDll& dll, int port) {
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(reasons.Ok() && scene.Ready())) return;
  CHECK(scene.ShowFrom(L"http://127.0.0.1:" + std::to_wstring(port) + L"/stream", L"", L"", 100));
  HeldTime host;
  uint64_t last = scene.Shown();
  int pictures = 0;
  for (int i = 0; i < 80; ++i) {
    host.PumpFor(100);
    const uint64_t now = scene.Shown();
    if (now != last) ++pictures;
    last = now;
  }
  const double seconds = host.Now();
  const double held = host.Held(0, seconds);
  Note("one picture a second, Interval 100: the ticks held the host %.3f s of %.1f s (%.1f %%), the longest "
       "dispatch %.1f ms; %d pictures reached the screen",
       held, seconds, 100 * held / seconds, 1000 * host.Longest(), pictures);
  CHECK(held <= 0.05 * seconds);
  CHECK(pictures >= 6);
  EndWithoutAReason(scene, reasons);
}

void CheckSilent(const ServerDll& dll) {
  BodyServer camera;
  camera.SetBody(shotfeed::testing::SolidJpeg(160, 120, {20, 200, 40}));
  camera.SetSilent(true);
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(camera.Listening() && reasons.Ok() && scene.Ready())) return;
  const std::string in_url = "urlsecret", apart = "apartsecret";
  // No scheme, and a "://" in the query, as some hosts write it.
  const std::wstring url = L"camuser:" + Widen(in_url.c_str()) + L"@127.0.0.1:" + std::to_wstring(camera.Port()) +
                           L"/snap.cgi?next=http://x";
  const uint64_t empty = scene.Shown();
  CHECK(Ok(scene.control.Call(L"SetSource", {Variant::Int(1)}), "SetSource"));
  CHECK(Ok(scene.control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}), "SetHttpQuery"));
  CHECK(Ok(scene.control.Call(L"SetPassword", {Variant::Text(Widen(apart.c_str()).c_str())}), "SetPassword"));
  const Outcome connect = scene.control.CallWithState(L"Connect", {Variant::Int(200)});
  CHECK(Ok(connect, "Connect") && connect.state.IsInt(1));

  HeldTime host;
  host.PumpFor(92000);
  const double back_at = host.Now();
  const long tries = camera.Unanswered();
  camera.SetSilent(false);
  bool shown = false;
  while (!shown && host.Now() - back_at < 40) {
    host.PumpFor(250);
    shown = scene.Shown() != empty;
  }
  const double came = host.Now() - back_at;
  const double first = host.Held(0, 62);
  const double capped = host.MostHeldIn(30, 55, back_at);
  Note("a camera that never answers, Interval 200: %ld tries in %.0f s; the ticks held the host %.2f s of the "
       "first 62 s, at most %.2f s in any 30 s from 55 s on (the pause at its 30 s); its picture showed %.1f s "
       "after it answered again",
       tries, back_at, first, capped, came);
  CHECK(first <= 22);
  CHECK(capped <= 5.5);  // one 5 s wait, and the dispatches around it
  CHECK(shown && came <= 35);
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));

  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  const std::string shown_url = "ShotfeedProj: http://127.0.0.1:" + std::to_string(camera.Port()) + "/snap.cgi?...: ";
  const std::vector<std::string> expected = {
      shown_url + "no answer within 5 s; next try in 5 s", shown_url + "no answer within 5 s; next try in 10 s",
      shown_url + "no answer within 5 s; next try in 20 s", shown_url + "no answer within 5 s; next try in 30 s",
      shown_url + "pictures arrive again"};
  CHECK(told == expected);
  for (const std::string& line : told) {
    CHECK(line.find(in_url) == std::string::npos && line.find(apart) == std::string::npos);
  }
  CHECK(scene.control.Release() == 0);
}

int Usage() {
  std::printf("usage: camera_test <ShotfeedProj.dll> digest <port> <user> <password> <access log>\n"
              "       camera_test <ShotfeedProj.dll> stream <port> <interval>\n"
              "       camera_test <ShotfeedProj.dll> slow-stream <port>\n"
              "       camera_test <ShotfeedProj.dll> silent\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[2];
  const int port = argc > 3 ? std::atoi(argv[3]) : 0;
  const bool fits = (mode == "digest" && argc == 7) || (mode == "stream" && argc == 5) ||
                    (mode == "slow-stream" && argc == 4) || (mode == "silent" && argc == 3);
  if (!fits || (mode != "silent" && (port <= 0 || port > 65535))) return Usage();
  Apartment apartment;
  CHECK(apartment.Ok());
  {
    ServerDll dll(Widen(argv[1]));
    CHECK(dll.Loaded());
    if (dll.Loaded()) {
      if (mode == "digest") {
        CheckDigest(dll, port, Widen(argv[4]), Widen(argv[5]), argv[6]);
      } else if (mode == "stream") {
        CheckStream(dll, port, std::atoi(argv[4]));
      } else if (mode == "slow-stream") {
        CheckSlowStream(dll, port);
      } else {
        CheckSilent(dll);
      }
    }
  }
  return Verdict();
}
