// End to end under Wine: the real control in a host window polls the snapshot server
// over HTTP, and the test reads what reached the screen.
//
// picture_test <ShotfeedProj.dll> <server port> fit <W>x<H> [<user> <password>]
//   the server sends W x H pictures, behind these credentials when given: a wrong
//   password shows nothing, the right one shows the picture in the rectangle of the fit
//   rule, in a wide and in a tall area.
// picture_test <ShotfeedProj.dll> <server port> failing <pictures>
//   a host that refuses connections shows nothing; the server fails every request after
//   <pictures> pictures: the last picture stays, and DeConnect stops the requests.
// picture_test <ShotfeedProj.dll> <server port> second
//   a second control created while the first acquires takes over the pictures.
// picture_test <ShotfeedProj.dll> <server port> hostile
//   broken and hostile JPEG bodies from a server inside this program: each refused one
//   leaves the last good picture on screen and the next good one is shown; two pictures
//   at the pixel limit of the host's bitness (8192 x 8192 in 64-bit, 4096 x 4096 in
//   32-bit hosts) are shown within the memory of two pictures and the decoder's, under
//   256 MiB in 32-bit hosts, and one past the limit is refused; a valid arithmetic-coded
//   body of 50 MB is refused in less than a second a tick, and the memory its reply took
//   comes back with the next picture; in 32-bit hosts, a picture whose memory cannot be had
//   fails its ticks until the memory is back.
//
// The server's pictures are RGB (32, 96, 192) with a white bar moving across the lower
// half; 320 x 240 unless the server was told otherwise. The control reaches the server
// through a relay of this test that counts the requests.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "core/image/jpeg_decoder.h"
#include "tests/wine/harness/harness.h"
#include "tests/support/image_hostile_jpegs.h"
#include "tests/wine/servers/body_server.h"
#include "tests/wine/servers/counting_relay.h"
#include "tests/wine/picture/picture_fit.h"

using namespace shotfeed::test;

namespace {

constexpr int kInterval = 100;      // ms between ticks
constexpr DWORD kPatience = 8000;   // ms to wait for anything that should happen

struct Setup {
  const ServerDll* dll;
  std::wstring url;
  CountingRelay* relay;
  SIZE picture;
};

// A control embedded in its own host window, with the screen rectangle of its image area.
struct Scene {
  HostWindow host;
  Control control;
  FormParts parts;
  RECT image{};  // screen coordinates of the image area

  // The host window's top-left corner is at `left`, 20 on the screen.
  Scene(const ServerDll& dll, int width, int height, int left = 20)
      : host(left, 20, width + 20, height + 20, RGB(255, 0, 255)), control(Create(dll)) {
    const HWND form = control.Embed(host.Handle(), RECT{10, 10, 10 + width, 10 + height});
    if (form) parts = FindFormParts(form);
    if (!parts.Complete()) return;
    PumpFor(200);
    image = ClientOnScreen(parts.image);
    if (parts.image == parts.panel) InflateRect(&image, -1, -1);  // the image sits inside the bevel
  }

  bool Ready() const { return parts.Complete() && image.right > image.left; }
  int Width() const { return image.right - image.left; }
  int Height() const { return image.bottom - image.top; }
  ScreenShot Shot() const { return ScreenShot::Take(image); }

  static IDispatch* Create(const ServerDll& dll) {
    IDispatch* dispatch = nullptr;
    const HRESULT hr = dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch);
    if (FAILED(hr)) Note("cannot create the control: %s", HexResult(hr).c_str());
    return dispatch;
  }
};

bool Ok(const Outcome& outcome, const char* what) {
  if (outcome.hr != S_OK) Note("%s: %s", what, outcome.Describe().c_str());
  return outcome.hr == S_OK;
}

// SetSource(1), the URL, the credentials, Connect(kInterval): every step S_OK, State 1.
void ConnectHttp(const Scene& scene, const std::wstring& url, const wchar_t* user, const wchar_t* password) {
  const Control& c = scene.control;
  CHECK(Ok(c.Call(L"SetSource", {Variant::Int(1)}), "SetSource"));
  CHECK(Ok(c.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}), "SetHttpQuery"));
  CHECK(Ok(c.Call(L"SetLogin", {Variant::Text(user)}), "SetLogin"));
  CHECK(Ok(c.Call(L"SetPassword", {Variant::Text(password)}), "SetPassword"));
  const Outcome connect = c.CallWithState(L"Connect", {Variant::Int(kInterval)});
  CHECK(Ok(connect, "Connect"));
  CHECK(connect.state.IsInt(1));
}

bool ShowsPicture(const Scene& scene) {
  return Near(ScreenPixel(scene.image.left + 3, scene.image.top + 3), kBackground, kJpegTolerance);
}

bool RequestsReach(const CountingRelay& relay, long count) {
  return PumpUntil(kPatience, [&] { return relay.Requests() >= count; });
}

// A wrong password: requests go out at every tick and are refused, no picture appears,
// and status panel 1 reads "0". The right one: the picture, fitted, refreshed at ticks.
void CheckFitWithCredentials(const Setup& setup, int width, int height, const wchar_t* user,
                             const wchar_t* password, bool try_wrong_password) {
  Scene scene(*setup.dll, width, height);
  CHECK(scene.Ready());
  if (!scene.Ready()) return;
  const ScreenShot empty = scene.Shot();
  CHECK(!ShowsPicture(scene));

  if (try_wrong_password) {
    const long before = setup.relay->Requests();
    ConnectHttp(scene, setup.url, user, L"not the password");
    CHECK(RequestsReach(*setup.relay, before + 3));
    CHECK(scene.Shot().Hash() == empty.Hash());
    CHECK(StatusPanelText(scene.parts.status, 1) == L"0");
  }

  ConnectHttp(scene, setup.url, user, password);
  CHECK(PumpUntil(kPatience, [&] { return ShowsPicture(scene); }));
  PumpFor(3 * kInterval);  // let a full picture paint
  CheckFit(setup.picture, empty, scene.Shot());
  CHECK(StatusPanelText(scene.parts.status, 1) == L"0");  // HTTP pictures are not counted

  // The bar moves from picture to picture: the area changes at the coming ticks.
  int changes = 0;
  uint64_t last = scene.Shot().Hash();
  PumpUntil(kPatience, [&] {
    const uint64_t now = scene.Shot().Hash();
    if (now != last) ++changes;
    last = now;
    return changes >= 2;
  });
  CHECK(changes >= 2);

  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  bool site_released = false;
  CHECK(scene.control.Release(&site_released) == 0);
  CHECK(site_released);
}

// After `pictures` pictures the server fails every request: the control goes on asking,
// the last picture stays as it was, and DeConnect ends the requests.
void CheckFailingServer(const Setup& setup, long pictures) {
  Scene scene(*setup.dll, 480, 320);
  CHECK(scene.Ready());
  if (!scene.Ready()) return;
  const long before = setup.relay->Requests();
  ConnectHttp(scene, setup.url, L"", L"");
  CHECK(PumpUntil(kPatience, [&] { return ShowsPicture(scene); }));

  CHECK(RequestsReach(*setup.relay, before + pictures + 2));
  PumpFor(2 * kInterval);
  const uint64_t last_picture = scene.Shot().Hash();
  CHECK(RequestsReach(*setup.relay, before + pictures + 6));
  CHECK(scene.Shot().Hash() == last_picture);
  CHECK(ShowsPicture(scene));
  CHECK(StatusPanelText(scene.parts.status, 1) == L"0");

  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  const long stopped = setup.relay->Requests();
  PumpFor(10 * kInterval);
  Note("requests: %ld before DeConnect, %ld a second later", stopped, setup.relay->Requests());
  CHECK(setup.relay->Requests() == stopped);
  CHECK(ShowsPicture(scene));  // closing keeps the last picture

  bool site_released = false;
  CHECK(scene.control.Release(&site_released) == 0);
  CHECK(site_released);
}

// Connect answers 1 for a host that refuses connections; the ticks run, status panel 1
// reads "0", and no picture appears.
void CheckUnreachableHost(const Setup& setup) {
  Scene scene(*setup.dll, 300, 200);
  CHECK(scene.Ready());
  if (!scene.Ready()) return;
  const ScreenShot empty = scene.Shot();
  ConnectHttp(scene, L"http://127.0.0.1:1/snapshot.jpg", L"", L"");  // nothing listens on port 1
  CHECK(PumpUntil(kPatience, [&] { return StatusPanelText(scene.parts.status, 1) == L"0"; }));
  PumpFor(5 * kInterval);
  CHECK(scene.Shot().Hash() == empty.Hash());
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  CHECK(scene.control.Release() == 0);
}

// All controls of a process share one acquisition object, which works with the newest
// form: a second control created while the first acquires shows the pictures from then
// on, and the first keeps its last picture.
void CheckSecondInstance(const Setup& setup) {
  Scene first(*setup.dll, 300, 200, 20);
  CHECK(first.Ready());
  if (!first.Ready()) return;
  ConnectHttp(first, setup.url, L"", L"");
  CHECK(PumpUntil(kPatience, [&] { return ShowsPicture(first); }));

  Scene second(*setup.dll, 300, 200, 400);
  CHECK(second.Ready());
  if (!second.Ready()) return;
  // No command went to the second control: the running acquisition moved to its form.
  CHECK(PumpUntil(kPatience, [&] { return ShowsPicture(second); }));
  PumpFor(2 * kInterval);
  const uint64_t kept = first.Shot().Hash();
  int changes = 0;
  uint64_t last = second.Shot().Hash();
  PumpUntil(kPatience, [&] {
    const uint64_t now = second.Shot().Hash();
    if (now != last) ++changes;
    last = now;
    return changes >= 2;
  });
  CHECK(changes >= 2);
  CHECK(first.Shot().Hash() == kept);
  CHECK(ShowsPicture(first));
  CHECK(StatusPanelText(second.parts.status, 1) == L"0");

  CHECK(Ok(first.control.Call(L"DeConnect"), "DeConnect"));
  CHECK(second.control.Release() == 0);
  CHECK(first.control.Release() == 0);
}

using shotfeed::testing::Bytes;

Bytes SolidBody(int width, int height, COLORREF c) {
  return shotfeed::testing::SolidJpeg(width, height, {GetRValue(c), GetGValue(c), GetBValue(c)});
}

// The image area shows colour `c` near its top-left corner and in its middle.
bool ShowsColour(const Scene& scene, COLORREF c) {
  return Near(ScreenPixel(scene.image.left + 3, scene.image.top + 3), c, kJpegTolerance) &&
         Near(ScreenPixel(scene.image.left + 50, scene.image.top + 50), c, kJpegTolerance);
}

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

size_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// Reserves every free stretch of address space of at least 8 MiB, so that no picture
// of tens of megabytes finds room; a 32-bit host's address space looks like this when
// it is fragmented. Releases them when it goes.
class AddressSpaceHog {
 public:
  AddressSpaceHog() {
    for (size_t size = size_t{1} << 30; size >= (size_t{8} << 20); size /= 2)
      while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) held_.push_back(p);
  }
  ~AddressSpaceHog() {
    for (void* p : held_) VirtualFree(p, 0, MEM_RELEASE);
  }
  AddressSpaceHog(const AddressSpaceHog&) = delete;
  AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;

 private:
  std::vector<void*> held_;
};

// Serves `body` until the control has fetched it a few times; then the screen must show
// the picture shown before, unchanged. Answers how long the three fetches took, and by how
// much the working set grew at most meanwhile.
struct Spent {
  ULONGLONG ms = 0;
  size_t grown = 0;
};
Spent CheckRefused(const Scene& scene, BodyServer& server, Bytes body) {
  const uint64_t before = scene.Shot().Hash();
  const size_t resident = WorkingSet();
  size_t most = resident;
  const ULONGLONG start = GetTickCount64();
  server.SetBody(std::move(body));
  CHECK(PumpUntil(kPatience, [&] {
    most = std::max(most, WorkingSet());
    return server.Served() >= 3;
  }));
  const Spent spent{GetTickCount64() - start, most - resident};
  PumpFor(2 * kInterval);
  CHECK(scene.Shot().Hash() == before);
  return spent;
}

void CheckHostileBodies(const ServerDll& dll) {
  BodyServer server;
  CHECK(server.Listening());
  Scene scene(dll, 400, 300);
  CHECK(scene.Ready());
  if (!server.Listening() || !scene.Ready()) return;
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/snapshot.jpg";

  // The good pictures alternate between two colours; the bodies are made from a third.
  const COLORREF good[2] = {RGB(200, 40, 40), RGB(40, 40, 200)};
  const COLORREF source = RGB(40, 200, 40);
  int next = 0;
  const auto show_good = [&] {
    const COLORREF colour = good[next++ % 2];
    server.SetBody(SolidBody(320, 240, colour));
    CHECK(PumpUntil(kPatience, [&] { return ShowsColour(scene, colour); }));
    PumpFor(2 * kInterval);  // let a full picture paint
  };
  server.SetBody(SolidBody(320, 240, good[0]));
  ConnectHttp(scene, url, L"", L"");
  show_good();

  const size_t peak_before = PeakWorkingSet();
  for (shotfeed::testing::HostileCase& c : shotfeed::testing::HostileCases(SolidBody(320, 240, source))) {
    CurrentCase() = c.name;
    if (c.shown) {
      server.SetBody(std::move(c.body));
      CHECK(PumpUntil(kPatience, [&] { return ShowsColour(scene, source); }));
    } else {
      // Each body on its own: three ticks, each within a second beside its interval, and
      // no picture-sized memory (the library's bound, 64 MiB, is all a tick may take).
      const Spent spent = CheckRefused(scene, server, std::move(c.body));
      if (spent.ms >= 3 * (kInterval + 1000) || spent.grown >= (size_t{80} << 20))
        Note("three ticks took %llu ms and %zu KiB more", static_cast<unsigned long long>(spent.ms),
             spent.grown / 1024);
      CHECK(spent.ms < 3 * (kInterval + 1000));
      CHECK(spent.grown < (size_t{80} << 20));
    }
    show_good();
  }
  // Nor all of them together.
  const size_t grown = PeakWorkingSet() - peak_before;
  CurrentCase() = "memory of the refused bodies";
  Note("peak working set grew by %zu KiB over the hostile bodies", grown / 1024);
  CHECK(grown < (size_t{80} << 20));

  // The picture shown and the one decoding into the spare rows are all a tick holds,
  // beside the library's bounded memory. The peak is that of the whole run, so the working
  // set is also sampled between ticks, when the spare rows still hold the picture before.
  CurrentCase() = "two pictures at the pixel limit in a row";
  const int side = shotfeed::testing::SideAtPixelCap();
  const size_t peak_before_large = PeakWorkingSet();
  const size_t resident_before_large = WorkingSet();
  size_t resident_most = resident_before_large;
  for (const COLORREF large : {RGB(220, 200, 40), RGB(40, 220, 200)}) {
    server.SetBody(SolidBody(side, side, large));
    CHECK(PumpUntil(3 * kPatience, [&] {
      resident_most = std::max(resident_most, WorkingSet());
      return ShowsColour(scene, large);
    }));
  }
  const size_t pair = std::max(PeakWorkingSet() - peak_before_large, resident_most - resident_before_large);
  Note("working set grew by %zu MiB at most over two pictures of %d x %d", pair >> 20, side, side);
  const size_t rows = size_t{3} * size_t(side) * size_t(side);
  CHECK(pair < 2 * rows + size_t(shotfeed::JpegDecoder::kMaxWorkingMemory) + (size_t{32} << 20));
  if (sizeof(void*) == 4) CHECK(pair < (size_t{256} << 20));  // well under 512 MiB
  show_good();

  CurrentCase() = "a picture past the pixel limit";
  CheckRefused(scene, server,
               shotfeed::testing::WithClaimedSize(SolidBody(320, 240, source), side + 16, side));
  show_good();

  // 4096 x 4096 is within the limit of either bitness, and 50 MB within the body cap: only
  // its coding refuses it, before a tick spends seconds on it.
  CurrentCase() = "a large arithmetic-coded body";
  const size_t resident = WorkingSet();  // before this program holds the body too
  Bytes arithmetic = shotfeed::testing::LargeArithmeticNoise(4096);
  CHECK(arithmetic.size() > (size_t{40} << 20) && arithmetic.size() < (size_t{64} << 20));
  // Most of the ticks' time is the 50 MB transfer: a body of the same size that is no
  // JPEG at all measures it, and the refusal may add no more than a second to it.
  const auto ticks_on = [&](Bytes body) { return CheckRefused(scene, server, std::move(body)).ms; };
  const ULONGLONG plain = ticks_on(Bytes(arithmetic.size(), 0x20));
  show_good();
  const ULONGLONG spent = ticks_on(std::move(arithmetic));
  Note("three ticks on the arithmetic-coded body took %llu ms, on as many bytes of no JPEG %llu ms",
       static_cast<unsigned long long>(spent), static_cast<unsigned long long>(plain));
  CHECK(spent < plain + 1000);
  show_good();
  PumpFor(2 * kInterval);
  const size_t after = WorkingSet();
  Note("working set %zu MiB before the large body, %zu MiB after", resident >> 20, after >> 20);
  CHECK(after < resident + (size_t{16} << 20));

  if (sizeof(void*) == 4) {
    CurrentCase() = "a picture whose memory cannot be had";
    const COLORREF big = RGB(240, 240, 240);
    // Drawn small, it is decoded small; but a progressive picture's coefficients are held
    // whole whatever the scale: 48 MB of them.
    Bytes body = shotfeed::testing::SolidJpeg(4000, 4000, {240, 240, 240}, /*progressive=*/true);
    {
      AddressSpaceHog hog;
      CheckRefused(scene, server, std::move(body));
    }
    CHECK(PumpUntil(kPatience, [&] { return ShowsColour(scene, big); }));  // the next tick has it
  }
  CurrentCase() = "";
  CHECK(Ok(scene.control.Call(L"DeConnect"), "DeConnect"));
  CHECK(scene.control.Release() == 0);
}

int Usage() {
  Note("usage: picture_test <ShotfeedProj.dll> <port> fit <W>x<H> [<user> <password>]\n"
       "       picture_test <ShotfeedProj.dll> <port> failing <pictures>\n"
       "       picture_test <ShotfeedProj.dll> <port> second\n"
       "       picture_test <ShotfeedProj.dll> <port> hostile");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string mode = argv[3];
  if (!((mode == "fit" && (argc == 5 || argc == 7)) || (mode == "failing" && argc == 5) ||
        (mode == "second" && argc == 4) || (mode == "hostile" && argc == 4)))
    return Usage();
  SIZE picture{320, 240};
  if (mode == "fit" && (std::sscanf(argv[4], "%ldx%ld", &picture.cx, &picture.cy) != 2 || picture.cx <= 0 ||
                        picture.cy <= 0))
    return Usage();
  const int port = std::atoi(argv[2]);
  if (port <= 0 || port > 65535) return Usage();

  Apartment apartment;
  CHECK(apartment.Ok());
  {
    ServerDll dll(Widen(argv[1]));
    CountingRelay relay(static_cast<unsigned short>(port));
    CHECK(dll.Loaded());
    CHECK(relay.Listening());
    if (dll.Loaded() && relay.Listening()) {
      const Setup setup{&dll, L"http://127.0.0.1:" + std::to_wstring(relay.Port()) + L"/snapshot.jpg", &relay,
                        picture};
      if (mode == "fit") {
        const std::wstring user = argc == 7 ? Widen(argv[5]) : L"", password = argc == 7 ? Widen(argv[6]) : L"";
        // A wide and a tall area: between them the width limits one picture, the height the other.
        CheckFitWithCredentials(setup, 600, 300, user.c_str(), password.c_str(), !user.empty());
        CheckFitWithCredentials(setup, 300, 520, user.c_str(), password.c_str(), false);
      } else if (mode == "failing") {
        CheckUnreachableHost(setup);
        CheckFailingServer(setup, std::atol(argv[4]));
      } else if (mode == "hostile") {
        CheckHostileBodies(dll);
      } else {
        CheckSecondInstance(setup);
      }
    }
  }
  return Verdict();
}
