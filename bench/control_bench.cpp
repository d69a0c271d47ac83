// The real control's tick under Wine (or Windows) against the floor in the same bitness.
//
//   bench_control <ShotfeedProj.dll> <port> <where> <tls port> <pin>
//
// Places the control in a window, points it at http://127.0.0.1:<port>/<size>.jpg and
// runs its ticks one at a time (the timer's message, sent to its window, with an
// interval so long that the timer never fires by itself). Prints figure lines, as
// bench_tick does, under the label <where>:
//   floor_decode, floor_get  the floor, measured here
//   tick                     fetch, decode and hand-over, the form hidden and its image as
//                            large as the picture
//   ratio                    tick / (floor_decode + floor_get), the median over rounds
//   form_tick, form_ratio    the same in a 640 x 400 form, against the same floor
//   core_get, core_decode    the core's fetch and decode apart, in this bitness
//   core_tick                the portable tick on stand-ins of the form's components
//   form_decode              the core's decode at the scale the form draws the picture at
//   display                  the paint that shows the new picture, the 640 x 400 form shown
//   paint_new, paint_again, paint_later  the paint after a new picture, the repaint that
//                            follows and a later one (the panel invalidated), the image as
//                            large as the picture
//   paint_stretch            a paint of the same panel that is one StretchDIBits of that
//                            picture
//   paint_ratio, repaint_ratio, later_ratio  the three over paint_stretch, the median over
//                            rounds; form_paint_* and form_*_ratio the same in the 640 x 400
//                            form, the picture at the scale the form decodes it
//   refused_tick             a tick whose connection is refused
//   refused_floor            a bare socket's refused connect and its close, in this bitness
//   scan_bomb_tick           a tick on the scan bomb that bench_tick serves
//   idle_cpu_ms_per_s        the process's CPU time per second between ticks at 1 s
//   rss_100_kib, rss_10000_kib  working set after 100 and 10,000 shown ticks
//   https_tick               a keep-alive tick over https (the same nginx on <tls port>,
//                            its certificate pinned by <pin>), the image as large as the picture
//   https_floor_get          the same keep-alive GET over the TLS port alone (SChannel
//                            under the TLS stream, no HTTP client)
//   https_ratio              https_tick / (floor_decode + https_floor_get), the median over rounds
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "bench/floor.h"
#include "bench/stand_ins.h"
#include "core/crypto/hash.h"
#include "core/http/auth_challenge.h"
#include "core/http/digest_auth.h"
#include "core/http/http_client.h"
#include "core/http/url.h"
#include "core/image/jpeg_decoder.h"
#include "core/net/socket_shim.h"
#include "core/net/tls_stream.h"
#include "core/text/ansi_text.h"
#include "host/container.h"

namespace shotfeed::bench {
namespace {

constexpr int kRounds = 21;
constexpr int kRunsPerRound = 10;
constexpr int kNeverByItself = 100000000;  // ms: the timer interval while ticks are sent

// The control's timer: a message-only window of this thread in the forms layer's class.
HWND FindTimerWindow() {
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w != nullptr;
       w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) {
    if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) continue;
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (std::wcscmp(name, L"ShotfeedFormsWindow") == 0) return w;
  }
  return nullptr;
}

double CpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000.0;
  };
  return value(kernel) + value(user);
}

double WorkingSetKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize / 1024.0
                                                                             : 0;
}

// The floor of a paint: the panel's paint as one StretchDIBits of `floor_picture` at
// `floor_drawn`, inside the panel's 1-pixel bevel, as the image places it.
const Bitmap* floor_picture = nullptr;
FitRect floor_drawn{};

LRESULT CALLBACK StretchOnlyPaint(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const Bitmap& p = *floor_picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, 1 + floor_drawn.left, 1 + floor_drawn.top, floor_drawn.width, floor_drawn.height, 0, 0, p.width,
                p.height, p.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window, &paint);
  return 0;
}

// Keep-alive GETs over the TLS port alone: SChannel under the TLS stream, no HTTP client.
class TlsGetter {
 public:
  TlsGetter(unsigned short port, const net::Fingerprint& pin) : port_(port), pin_(pin) {}

  bool Get(const std::string& path, std::vector<std::uint8_t>& body) {
    try {
      if (!stream_) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        stream_ = net::TlsStream::Open(
            net::Socket::Connect(net::socket_shim::Resolve("127.0.0.1", port_), "nginx", deadline), "127.0.0.1",
            "nginx", pin_, deadline);
      }
      return ExchangeGet(
          path, body, held_,
          [this](const char* data, std::size_t size) {
            for (std::size_t sent = 0; sent < size;) sent += stream_->Send(data + sent, size - sent, kWait);
            return true;
          },
          [this](char* data, std::size_t capacity) { return stream_->Receive(data, capacity, kWait); });
    } catch (const Exception& failed) {
      std::fprintf(stderr, "bench_control: https GET: %s\n", failed.what());
      stream_.reset();
      held_.clear();
      return false;
    }
  }

 private:
  static constexpr std::chrono::milliseconds kWait{5000};
  unsigned short port_;
  net::Fingerprint pin_;
  std::unique_ptr<net::TlsStream> stream_;
  std::string held_;
};

struct Bench {
  const char* where;
  unsigned short port;
  unsigned short tls_port;
  net::Fingerprint pin;
  host::Control& control;
  HWND host_window;
  HWND form;
  HWND timer = nullptr;
  // What the form lays around the image: its border, the status bar and the panel's
  // bevel, measured once in the form.
  std::optional<PictureSize> frame{};

  bool Connect(const std::wstring& url, int interval) {
    const bool ok = control.Call(L"SetSource", {host::Variant::Int(1)}).hr == S_OK &&
                    control.Call(L"SetHttpQuery", {host::Variant::Text(url.c_str())}).hr == S_OK &&
                    control.CallWithState(L"Connect", {host::Variant::Int(interval)}).hr == S_OK;
    timer = FindTimerWindow();
    return ok && timer != nullptr;
  }
  void Tick() const { SendMessageW(timer, WM_TIMER, 1, 0); }
  // Gives the control width x height, as a container does when it moves or sizes it;
  // then two ticks, untimed, let the image's two pictures take their new size, as they
  // do once when a user sizes a form.
  void Resize(int width, int height) const {
    IOleInPlaceObject* in_place = nullptr;
    if (FAILED(control.Ole()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place)))) {
      std::fprintf(stderr, "bench_control: the control cannot be sized\n");
      std::exit(1);
    }
    const RECT rect{10, 10, 10 + width, 10 + height};
    in_place->SetObjectRects(&rect, &rect);
    in_place->Release();
    Tick();
    Tick();
  }
  void Paint() const { RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }
  // The image's area as the form lays it out now: the panel's client inside its bevel.
  // Read from the windows, not assumed: the form's border and the status bar's height
  // are the window system's.
  PictureSize ImageArea() const {
    RECT client{};
    GetClientRect(Panel(), &client);
    return PictureSize{client.right - 2, client.bottom - 2};
  }
  // The form's client panel: its child that is not the status bar.
  HWND Panel() const {
    for (HWND child = GetWindow(form, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[64] = {};
      GetClassNameW(child, name, 64);
      if (_wcsicmp(name, STATUSCLASSNAMEW) != 0) return child;
    }
    return nullptr;
  }
  // The paint after a new picture, the repaint of it that follows and a later one, each
  // of the whole panel, and one StretchDIBits of `picture` at `drawn` into the same panel
  // in a paint of its own (the panel's window procedure replaced for it, so that both
  // sides pay the same paint: the window system's begin, end and flush to the screen),
  // side by side in each round. The picture is drawn as the image places it, inside the
  // panel's 1-pixel bevel.
  void MeasurePaints(const std::string& size, const char* prefix, const Bitmap& picture, const FitRect& drawn) const {
    const HWND panel = Panel();
    floor_picture = &picture;
    floor_drawn = drawn;
    const auto timed_paint = [&] {
      InvalidateRect(panel, nullptr, FALSE);
      const Clock::time_point start = Clock::now();
      Paint();
      return MillisecondsSince(start);
    };
    std::vector<double> fresh, again, later, once;
    for (int round = 0; round < kRounds; ++round) {
      double times[4] = {};
      for (int i = 0; i < kRunsPerRound; ++i) {
        Tick();
        const Clock::time_point start = Clock::now();
        Paint();
        times[0] += MillisecondsSince(start);
        times[1] += timed_paint();
        times[2] += timed_paint();
        const auto own = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StretchOnlyPaint)));
        times[3] += timed_paint();
        SetWindowLongPtrW(panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
      }
      fresh.push_back(times[0] / kRunsPerRound);
      again.push_back(times[1] / kRunsPerRound);
      later.push_back(times[2] / kRunsPerRound);
      once.push_back(times[3] / kRunsPerRound);
    }
    const std::vector<double> none(kRounds, 0.0);
    const std::string name = prefix;
    Figure(where, size, (name + "paint_new").c_str(), Median(fresh));
    Figure(where, size, (name + "paint_again").c_str(), Median(again));
    Figure(where, size, (name + "paint_later").c_str(), Median(later));
    Figure(where, size, (name + "paint_stretch").c_str(), Median(once));
    Figure(where, size, (name + "paint_ratio").c_str(), RatioOfRounds(fresh, once, none));
    Figure(where, size, (name + "repaint_ratio").c_str(), RatioOfRounds(again, once, none));
    Figure(where, size, (name + "later_ratio").c_str(), RatioOfRounds(later, once, none));
  }
  void Show(bool shown) const {
    ShowWindow(host_window, shown ? SW_SHOWNA : SW_HIDE);
    Paint();
  }
  std::wstring Url(const std::string& path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port) + std::wstring(path.begin(), path.end());
  }
  std::wstring TlsUrl(const std::string& path) const {
    const std::string hex = crypto::Hex(pin.data(), pin.size());
    return L"https://127.0.0.1:" + std::to_wstring(tls_port) + std::wstring(path.begin(), path.end()) + L"#sha256=" +
           std::wstring(hex.begin(), hex.end());
  }
  // A picture size as the server names it: "WxH".
  static PictureSize SizeOf(const std::string& size) {
    PictureSize picture{};
    std::sscanf(size.c_str(), "%dx%d", &picture.width, &picture.height);
    return picture;
  }
  // The image as large as a picture of `size`, so that it is drawn 1:1. What the form lays
  // around the image is the window system's, so it is measured in the form, not assumed.
  void ResizeToPicture(const std::string& size) {
    if (!frame) {
      Resize(kFormWidth, kFormHeight);
      const PictureSize area = ImageArea();
      frame = PictureSize{kFormWidth - area.width, kFormHeight - area.height};
    }
    const PictureSize picture = SizeOf(size);
    Resize(picture.width + frame->width, picture.height + frame->height);
  }

  // The keep-alive https tick beside its floor: the TLS port's GET and the decode.
  bool RunHttps() {
    for (const std::string& size : Sizes()) {
      const std::string path = PathOf(size);
      if (!Connect(TlsUrl(path), kNeverByItself)) return false;
      FloorDecoder floor;
      TlsGetter raw(tls_port, pin);
      std::vector<std::uint8_t> body, scratch;
      if (!raw.Get(path, body) || !floor.Decode(body)) return false;
      for (int i = 0; i < 3; ++i) Tick();  // the handshake is paid here, once
      Show(false);
      const std::vector<std::vector<double>> times =
          Interleaved(kRounds, kRunsPerRound,
                      {[&] { floor.Decode(body); }, [&] { raw.Get(path, scratch); }, [&] { Tick(); }},
                      {nullptr, nullptr, [&] { ResizeToPicture(size); }});
      Figure(where, size, "https_floor_decode", Median(times[0]));
      Figure(where, size, "https_floor_get", Median(times[1]));
      Figure(where, size, "https_tick", Median(times[2]));
      Figure(where, size, "https_ratio", RatioOfRounds(times[2], times[0], times[1]));
    }
    return true;
  }

  bool Run() {
    for (const std::string& size : Sizes()) {
      if (!Connect(Url(PathOf(size)), kNeverByItself)) return false;
      FloorDecoder floor;
      RawGetter raw(port);
      std::vector<std::uint8_t> body, scratch;
      if (!raw.Get(PathOf(size), body) || !floor.Decode(body)) return false;
      for (int i = 0; i < 3; ++i) Tick();
      HttpClient client("", "");
      JpegDecoder decoder;
      Bitmap picture;
      const std::wstring wide = Url(PathOf(size));
      const std::string url(wide.begin(), wide.end());
      Rig rig;
      rig.Connect(url);
      // The form stays hidden through these rounds: showing a window sets the window
      // system to work for a while after, which would fall on whatever comes next.
      Show(false);
      // The image as large as the picture, or the 640 x 400 form: the one control serves both.
      const auto full_size = [&] { ResizeToPicture(size); };
      const auto in_form = [&] { Resize(kFormWidth, kFormHeight); };
      Bitmap scaled;
      enum { kDecode, kGet, kTick, kCoreGet, kCoreDecode, kCoreTick, kFormTick, kFormDecode };
      const std::vector<std::vector<double>> times = Interleaved(
          kRounds, kRunsPerRound,
          {[&] { floor.Decode(body); }, [&] { raw.Get(PathOf(size), scratch); }, [&] { Tick(); },
           [&] { client.Get(url, scratch); }, [&] { decoder.Decode(body.data(), body.size(), picture); },
           [&] { rig.sets.Tick(); }, [&] { Tick(); },
           [&] { decoder.Decode(body.data(), body.size(), scaled, DrawnInForm); }},
          {nullptr, nullptr, full_size, nullptr, nullptr, nullptr, in_form, nullptr});
      // Then the paint that shows each new picture, the form shown.
      in_form();
      Show(true);
      std::vector<double> display;
      for (int round = 0; round < kRounds; ++round) {
        double painting = 0;
        for (int i = 0; i < kRunsPerRound; ++i) {
          Tick();
          const Clock::time_point start = Clock::now();
          Paint();
          painting += MillisecondsSince(start);
        }
        display.push_back(painting / kRunsPerRound);
      }
      // The reference draws what the image draws: the picture decoded at the scale the
      // image asks for, placed by the image's fit rule (stretched, proportional) in the
      // image's area.
      const auto measure = [&](const char* prefix) {
        const PictureSize area = ImageArea();
        const PictureSize picture_size = SizeOf(size);
        const FitRect fit = FitPicture(picture_size.width, picture_size.height, area.width, area.height);
        Bitmap drawn;
        decoder.Decode(body.data(), body.size(), drawn,
                       [&](PictureSize) { return PictureSize{fit.width, fit.height}; });
        MeasurePaints(size, prefix, drawn, fit);
      };
      measure("form_");
      full_size();
      Paint();
      measure("");
      Show(false);
      Figure(where, size, "floor_decode", Median(times[kDecode]));
      Figure(where, size, "floor_get", Median(times[kGet]));
      Figure(where, size, "tick", Median(times[kTick]));
      Figure(where, size, "ratio", RatioOfRounds(times[kTick], times[kDecode], times[kGet]));
      Figure(where, size, "form_tick", Median(times[kFormTick]));
      Figure(where, size, "form_ratio", RatioOfRounds(times[kFormTick], times[kDecode], times[kGet]));
      Figure(where, size, "display", Median(display));
      Figure(where, size, "core_get", Median(times[kCoreGet]));
      Figure(where, size, "core_decode", Median(times[kCoreDecode]));
      Figure(where, size, "core_tick", Median(times[kCoreTick]));
      Figure(where, size, "form_decode", Median(times[kFormDecode]));
    }

    // What a Digest answer costs this bitness beyond a Basic one: its hashes and client
    // nonce on CNG (the native bench weighs the whole tick against a real server's).
    {
      const auto challenge = ChooseDigestChallenge(ParseChallenges(
          {"Digest realm=\"shotfeed camera\", nonce=\"4bwTnvZjBgA=247da512143a7db4\", algorithm=MD5, qop=\"auth\""}));
      DigestSession session(*challenge, "viewer", "pw", AnsiToUtf8);
      std::vector<double> answers;
      for (int round = 0; round < kRounds; ++round)
        answers.push_back(MeanOf(100, [&] { session.Authorize("GET", "/snap.jpg"); }));
      Figure(where, "-", "digest_answer", Median(answers));
    }

    // The scan bomb that bench_tick serves: refused by the work its scans ask for.
    if (!Connect(Url("/scan-bomb.jpg"), kNeverByItself)) return false;
    std::vector<double> bomb;
    for (int round = 0; round < 5; ++round) bomb.push_back(MeanOf(1, [&] { Tick(); }));
    Figure(where, "5600x5600", "scan_bomb_tick", Median(bomb));

    const std::wstring refused = L"http://127.0.0.1:1/snapshot.jpg";  // nothing listens on port 1
    if (!Connect(refused, kNeverByItself)) return false;
    const std::vector<std::vector<double>> refusals =
        Interleaved(kRounds, 20, {[&] { Tick(); }, [] { RefusedConnect(); }, [] { CoreRefusedConnect(); }});
    Figure(where, "-", "refused_tick", Median(refusals[0]));
    Figure(where, "-", "refused_floor", Median(refusals[1]));
    Figure(where, "-", "refused_connect", Median(refusals[2]));
    Figure(where, "-", "refused_ratio", RatioOfRounds(refusals[0], refusals[1], std::vector<double>(kRounds, 0.0)));

    // Between ticks the host only waits for messages, as a host's message loop does.
    if (!Connect(refused, 1000)) return false;
    host::PumpFor(500);
    const double cpu = CpuMilliseconds();
    const UINT_PTR stop = SetTimer(nullptr, 0, 5000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == stop) break;
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, stop);
    Figure(where, "-", "idle_cpu_ms_per_s", (CpuMilliseconds() - cpu) / 5);

    Show(true);
    if (!Connect(Url(PathOf(Sizes().front())), kNeverByItself)) return false;
    const auto shown_ticks = [&](int count) {
      for (int i = 0; i < count; ++i) {
        Tick();
        Paint();
        MSG message;  // what else the ticks queued
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      }
    };
    shown_ticks(100);
    Figure(where, Sizes().front(), "rss_100_kib", WorkingSetKib());
    shown_ticks(9900);
    Figure(where, Sizes().front(), "rss_10000_kib", WorkingSetKib());
    return RunHttps() && control.Call(L"DeConnect").hr == S_OK;
  }
};

}  // namespace
}  // namespace shotfeed::bench

int main(int argc, char** argv) {
  using namespace shotfeed;
  if (argc != 6) {
    std::fprintf(stderr, "usage: bench_control <ShotfeedProj.dll> <port> <where> <tls port> <pin>\n");
    return 2;
  }
  const std::optional<net::Fingerprint> pin = ParseHttpUrl(std::string("https://h/#sha256=") + argv[5]).pin;
  if (!pin) return 2;
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 1;
  host::Apartment apartment;
  host::ServerDll dll(host::Widen(argv[1]));
  if (!apartment.Ok() || !dll.Loaded()) return 1;
  bool ok = false;
  {
    IDispatch* dispatch = nullptr;
    if (FAILED(dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch))) return 1;
    host::Control control(dispatch);
    host::HostWindow window(20, 20, bench::kFormWidth + 20, bench::kFormHeight + 20, RGB(255, 0, 255));
    const HWND form = control.Embed(window.Handle(), RECT{10, 10, 10 + bench::kFormWidth, 10 + bench::kFormHeight});
    if (form != nullptr) {
      host::PumpFor(200);
      bench::Bench bench{argv[3], static_cast<unsigned short>(std::atoi(argv[2])),
                         static_cast<unsigned short>(std::atoi(argv[4])), *pin, control, window.Handle(), form};
      ok = bench.Run();
    }
    control.Release();
  }
  WSACleanup();
  if (!ok) std::fprintf(stderr, "bench_control: the control did not run its ticks\n");
  return ok ? 0 : 1;
}
