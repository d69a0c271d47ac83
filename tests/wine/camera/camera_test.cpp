// The real control in a host window against camera-side servers that we did not write,
// started on loopback by tests/servers/run_with_server.sh:
//
// camera_test <ShotfeedProj.dll> [trust options] <case> <arguments>
//   The camera is at http://127.0.0.1:<port>, or with --https HOST at https://HOST:<port>.
//   --root FILE             the CA certificate of the PEM file FILE is put into the current
//                           user's Root store before the control is made, and taken out at
//                           the end
//   --trusted-people FILE   likewise into Trusted People
//   --leaf-sha256 HEX       the server's own fingerprint (in pairs, colons between, as
//                           openssl prints it), which a refusal names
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
// camera_test <ShotfeedProj.dll> show <port> <path> <user> <password> <access log>
//   The camera's picture shows, and 20 ticks later the server has answered every request
//   with 200 (Basic when there is a user), and the control told no reason; with --note
//   WORDS it told one line, once, that holds WORDS (and the leaf's fingerprint with
//   --leaf-sha256).
// camera_test <ShotfeedProj.dll> refused <port> <path> <words>...
//   Through a relay in this program, polled every 100 ms for 4 s: nothing shows, the
//   control connects again at each tick, and tells one reason line, once, that holds each
//   of <words> (and the leaf's fingerprint with --leaf-sha256).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/debug_output.h"
#include "tests/support/image_hostile_jpegs.h"
#include "tests/wine/camera/camera_scene.h"
#include "tests/wine/certificates/certificate_store.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/servers/body_server.h"
#include "tests/wine/servers/counting_relay.h"

using namespace shotfeed::test;

namespace {

// Where the camera is: scheme and host of its URLs.
std::wstring origin = L"http://127.0.0.1";

std::wstring At(int port, const std::wstring& path = L"") { return origin + L":" + std::to_wstring(port) + path; }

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

void CheckDigest(const ServerDll& dll, int port, const std::wstring& user, const std::wstring& password,
                 const std::string& log) {
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(reasons.Ok() && scene.Ready())) return;
  CHECK(scene.ShowFrom(At(port, L"/snap.jpg"), user, password, 20));
  // 100 ticks: each one logs its request.
  CHECK(PumpUntil(60000, [&] { return LogLines(log).size() >= 101; }));
  // The host changes its settings: each setter closes the source, Connect makes a new client.
  const std::wstring url = At(port, L"/snap.jpg");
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
  CHECK(scene.ShowFrom(At(port, L"/stream"), L"", L"", interval));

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
  CHECK(scene.ShowFrom(At(port, L"/stream"), L"", L"", 100));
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

// "C4:0C:..." as openssl prints a fingerprint, in the control's words: lower case, no colons.
std::string PlainHex(const std::string& fingerprint) {
  std::string hex;
  for (const char c : fingerprint) {
    if (c != ':') hex += char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  return hex;
}

// A picture over the camera's own protocol (HTTPS with --https): it shows, and the ticks
// after it keep it coming, with no reason told (or the one note asked for).
void CheckShow(const ServerDll& dll, int port, const std::wstring& path, const std::wstring& user,
               const std::wstring& password, const std::string& log, const std::string& note,
               const std::string& leaf_sha256) {
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(reasons.Ok() && scene.Ready())) return;
  CHECK(scene.ShowFrom(At(port, path), user, password, 100));
  CHECK(PumpUntil(10000, [&] { return LogLines(log).size() >= 21; }));
  const std::string answered = user.empty() ? "200 -" : "200 Basic";
  const std::vector<std::string> lines = LogLines(log);
  for (size_t i = 0; i < lines.size(); ++i) CHECK_SAID(lines[i] == answered, "request " + std::to_string(i + 1) + ": " + lines[i]);
  Note("%zu requests, each answered \"%s\"", lines.size(), answered.c_str());
  if (note.empty()) return EndWithoutAReason(scene, reasons);
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  CHECK(told.size() == 1);
  if (!told.empty()) {
    CHECK(told[0].find(note) != std::string::npos);
    CHECK(leaf_sha256.empty() || told[0].find(PlainHex(leaf_sha256)) != std::string::npos);
  }
  CHECK(scene.control.Release() == 0);
}

// A camera the control must refuse: each tick connects (counted by a relay in front of the
// server) and fails, nothing shows, and the reason is told once.
void CheckRefused(const ServerDll& dll, int port, const std::wstring& path, const std::vector<std::string>& words,
                  const std::string& leaf_sha256) {
  CountingRelay relay(static_cast<unsigned short>(port));
  DebugOutputReader reasons;
  Scene scene(dll);
  if (!CHECK(relay.Listening() && reasons.Ok() && scene.Ready())) return;
  const uint64_t empty = scene.Shown();
  scene.Connect(At(relay.Port(), path), L"", L"", 100);
  PumpFor(4000);
  CHECK(scene.Shown() == empty);
  const long connections = relay.Connections();
  Note("%ld connections in 4 s at Interval 100", connections);
  CHECK(connections >= 10);
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));

  const auto told = reasons.Lines("ShotfeedProj: ");
  for (const std::string& line : told) Note("debug output: %s", line.c_str());
  if (!CHECK_SAID(told.size() == 1, std::to_string(told.size()) + " lines")) return;
  std::vector<std::string> wanted = words;
  if (!leaf_sha256.empty()) wanted.push_back(PlainHex(leaf_sha256));
  for (const std::string& word : wanted) CHECK_SAID(told[0].find(word) != std::string::npos, word);
  CHECK(scene.control.Release() == 0);
}

int Usage() {
  std::printf("usage: camera_test <ShotfeedProj.dll> [--https HOST] [--root FILE] [--trusted-people FILE]\n"
              "                   [--leaf-sha256 HEX] <case> <arguments>\n"
              "  digest <port> <user> <password> <access log>\n"
              "  stream <port> <interval>\n"
              "  slow-stream <port>\n"
              "  silent\n"
              "  show <port> <path> <user> <password> <access log>\n"
              "  refused <port> <path> <words>...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string root, trusted_people, leaf_sha256, note;
  int at = 2;
  for (; at + 1 < argc && std::string(argv[at]).compare(0, 2, "--") == 0; at += 2) {
    const std::string option = argv[at];
    if (option == "--https") {
      origin = L"https://" + Widen(argv[at + 1]);
    } else if (option == "--root") {
      root = argv[at + 1];
    } else if (option == "--trusted-people") {
      trusted_people = argv[at + 1];
    } else if (option == "--leaf-sha256") {
      leaf_sha256 = argv[at + 1];
    } else if (option == "--note") {
      note = argv[at + 1];
    } else {
      return Usage();
    }
  }
  if (at >= argc) return Usage();
  const std::string mode = argv[at];
  const std::vector<std::string> args(argv + at + 1, argv + argc);
  const int port = args.empty() ? 0 : std::atoi(args[0].c_str());
  const bool fits = (mode == "digest" && args.size() == 4) || (mode == "stream" && args.size() == 2) ||
                    (mode == "slow-stream" && args.size() == 1) || (mode == "silent" && args.empty()) ||
                    (mode == "show" && args.size() == 5) || (mode == "refused" && args.size() >= 3);
  if (!fits || (mode != "silent" && (port <= 0 || port > 65535))) return Usage();
  Apartment apartment;
  CHECK(apartment.Ok());
  {
    // Trusted before the control is made: a chain engine reads the stores once.
    std::vector<std::unique_ptr<StoredCertificate>> trusted;
    for (const auto& [store, file] : {std::pair(L"Root", root), std::pair(L"TrustedPeople", trusted_people)}) {
      if (file.empty()) continue;
      trusted.push_back(std::make_unique<StoredCertificate>(store, ReadPemCertificate(file)));
      CHECK_SAID(trusted.back()->Added(), file);
    }
    ServerDll dll(Widen(argv[1]));
    CHECK(dll.Loaded());
    if (dll.Loaded()) {
      if (mode == "digest") {
        CheckDigest(dll, port, Widen(args[1].c_str()), Widen(args[2].c_str()), args[3]);
      } else if (mode == "stream") {
        CheckStream(dll, port, std::atoi(args[1].c_str()));
      } else if (mode == "slow-stream") {
        CheckSlowStream(dll, port);
      } else if (mode == "silent") {
        CheckSilent(dll);
      } else if (mode == "show") {
        CheckShow(dll, port, Widen(args[1].c_str()), Widen(args[2].c_str()), Widen(args[3].c_str()), args[4], note,
                  leaf_sha256);
      } else {
        CheckRefused(dll, port, Widen(args[1].c_str()), {args.begin() + 2, args.end()}, leaf_sha256);
      }
    }
    for (const auto& certificate : trusted) CHECK(certificate->Remove());
  }
  return Verdict();
}
