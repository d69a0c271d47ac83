// The capture layer on the real platform, against a stand-in capture window that
// answers the capture messages as a driver would and puts its frame on the clipboard.
#include <windows.h>
#include <vfw.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/exception.h"
#include "platform/capture/clipboard_frame.h"
#include "platform/capture/vfw_capture.h"
#include "tests/wine/harness/harness.h"

using shotfeed::Bitmap;
using shotfeed::PixelFormat;

namespace {

// A reference, so assigning to it sets the harness's own case label.
std::string& current = shotfeed::test::CurrentCase();

// ---- The stand-in driver -------------------------------------------------------------

enum class Clip { Bitmap, Nothing, HeldOpen };

// The defaults describe a driver that connects, grabs and copies without trouble. A case changes
// only the fields it is about.
struct Driver {
  LRESULT connect = 1;
  LRESULT grab = 1;
  LRESULT copy = 1;
  Clip clip = Clip::Bitmap;
  int depth = 32;           // bits per pixel of the DDB put on the clipboard
  int width = 640;          // the device's own frame size
  int height = 480;
  // Compared with `grabs` after it is incremented, so 0 never matches. With 2, the display grab
  // passes and the grab inside the first GrabAndCopy destroys the window.
  int destroy_at_grab = 0;  // the window destroys itself while answering this grab
  bool no_window = false;   // window creation fails
};

// What the layer last asked CreateStandIn for. x, y and id start at -1 because the expected value
// is 0: a creation that was never recorded cannot pass the checks.
struct Creation {
  bool called = false;
  std::string name;
  DWORD style = 0;
  int x = -1, y = -1, width = 0, height = 0, id = -1;
  HWND parent = nullptr;
  HWND window = nullptr;
};

// The window procedure and the creation callback get no context argument, so they share these
// globals. RunCase must reset all of them, or one case would leak into the next.
Driver driver;
Creation creation;
std::vector<UINT> protocol;  // capture messages the stand-in received, in order
int grabs = 0;
// Also the number of the frame put on the clipboard: the first copy shows frame 1, the second
// frame 2.
int frames_copied = 0;

// Frame n of the device. 16-bit frames use full-on/full-off channels only, so that the
// expansion of 5-bit channels to 8 bits is exact.
void Pixel(int depth, int n, int x, int y, uint8_t& b, uint8_t& g, uint8_t& r) {
  if (depth == 16) {
    // Blocks of 16 x 16 pixels in eight colours, shifted by the frame number so that a stale frame
    // is noticed. Frame 1 at x = 16, y = 0 gives (1 + 0 + 1) % 8 = 2, pure green.
    const int index = (x / 16 + 2 * (y / 16) + n) % 8;
    b = index & 1 ? 255 : 0;
    g = index & 2 ? 255 : 0;
    r = index & 4 ? 255 : 0;
    return;
  }
  // The casts wrap modulo 256, and only red depends on the frame: frame 1 at x = 100, y = 50 gives
  // 300 + 50 + 40 = 390, stored as 134.
  b = static_cast<uint8_t>(x);
  g = static_cast<uint8_t>(y);
  r = static_cast<uint8_t>(x * 3 + y + n * 40);
}

// The caller owns the returned bitmap until SetClipboardData accepts it; from then on it belongs
// to the system.
HBITMAP MakeDeviceFrame(int n) {
  const int w = driver.width, h = driver.height;
  if (driver.depth == 16) {
    std::vector<uint16_t> bits(static_cast<size_t>(w) * h);  // 5-5-5, rows word-aligned
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t b, g, r;
        Pixel(16, n, x, y, b, g, r);
        // Each channel keeps its top five bits: 255 >> 3 is 31, so pure red becomes 0x7C00.
        bits[static_cast<size_t>(y) * w + x] =
            static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      }
    return CreateBitmap(w, h, 1, 16, bits.data());
  }
  std::vector<uint32_t> bits(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t b, g, r;
      Pixel(32, n, x, y, b, g, r);
      bits[static_cast<size_t>(y) * w + x] = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    }
  return CreateBitmap(w, h, 1, 32, bits.data());
}

// Another window on another thread holds the clipboard open until released.
struct Holder {
  // Non-null while a holder is running; StopHolder relies on this to know whether there is
  // anything to stop.
  HANDLE thread = nullptr;
  HANDLE opened = nullptr;
  HANDLE release = nullptr;
} holder;

DWORD WINAPI HoldClipboard(void*) {
  HWND window = CreateWindowExA(0, "STATIC", "holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  const BOOL open = OpenClipboard(window);
  // Signalled even if the clipboard could not be opened, otherwise StartHolder would wait forever.
  SetEvent(holder.opened);
  WaitForSingleObject(holder.release, INFINITE);
  // The clipboard has to be closed by the thread that opened it, so StopHolder can only ask for
  // this through the event.
  if (open) CloseClipboard();
  DestroyWindow(window);
  return 0;
}

void StartHolder() {
  holder.opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  holder.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  holder.thread = CreateThread(nullptr, 0, HoldClipboard, nullptr, 0, nullptr);
  // Returns only after the thread has tried to open the clipboard, so the layer finds it already
  // held when the copy message is answered.
  WaitForSingleObject(holder.opened, INFINITE);
}

void StopHolder() {
  if (holder.thread == nullptr) return;
  SetEvent(holder.release);
  // The thread still uses the events, so they are closed only after it has ended.
  WaitForSingleObject(holder.thread, INFINITE);
  CloseHandle(holder.thread);
  CloseHandle(holder.opened);
  CloseHandle(holder.release);
  holder = Holder{};
}

void PutFrameOnClipboard(HWND owner) {
  if (!OpenClipboard(owner)) return;
  // Makes `owner` the clipboard owner, which SetClipboardData needs, and drops the previous frame,
  // so Clip::Nothing really leaves no bitmap.
  EmptyClipboard();
  if (driver.clip != Clip::Nothing) SetClipboardData(CF_BITMAP, MakeDeviceFrame(frames_copied));
  CloseClipboard();
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The capture messages start at WM_USER. Ordinary window messages stay out of `protocol`, while
  // an unexpected message above that limit is recorded and makes the comparison fail.
  if (message < WM_USER) return DefWindowProcA(window, message, wparam, lparam);
  protocol.push_back(message);
  switch (message) {
    case WM_CAP_DRIVER_CONNECT:
      return driver.connect;
    case WM_CAP_DRIVER_DISCONNECT:
      return 1;
    case WM_CAP_GRAB_FRAME:
      // The answer is still driver.grab, normally 1, after the window has gone: the layer must
      // notice the loss despite a successful grab.
      if (++grabs == driver.destroy_at_grab) DestroyWindow(window);
      return driver.grab;
    case WM_CAP_EDIT_COPY:
      if (driver.copy == 0) return 0;
      ++frames_copied;
      PutFrameOnClipboard(window);
      // Must follow PutFrameOnClipboard, which could not open the clipboard if the holder already
      // had it.
      if (driver.clip == Clip::HeldOpen) StartHolder();
      return driver.copy;
    default:
      return 0;
  }
}

HWND WINAPI CreateStandIn(LPCSTR name, DWORD style, int x, int y, int width, int height,
                          HWND parent, int id) {
  // Recorded before the failure path, so the arguments are checked even when no window is made. A
  // null name is stored as visible text, which keeps it distinct from the empty name RunCase
  // expects.
  creation = Creation{true, name ? name : "<null>", style, x, y, width, height, id, parent};
  if (driver.no_window) return nullptr;
  creation.window = CreateWindowExA(0, "ShotfeedStandInCapture", name, style, x, y, width,
                                    height, parent, reinterpret_cast<HMENU>(INT_PTR{id}),
                                    GetModuleHandleA(nullptr), nullptr);
  return creation.window;
}

// ---- Checks ----------------------------------------------------------------------------

Bitmap Sentinel() {
  Bitmap b;
  b.width = 1;
  b.height = 1;
  b.format = PixelFormat::Bgr24;
  b.pixels = {1, 2, 3};
  return b;
}

bool Same(const Bitmap& a, const Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format &&
         a.pixels == b.pixels;
}

bool ShowsFrame(const Bitmap& f, int n) {
  // The size check comes first because the loop below indexes `pixels` without further bounds
  // checks.
  if (f.width != driver.width || f.height != driver.height || f.format != PixelFormat::Bgr24 ||
      f.pixels.size() != f.Stride() * f.height)
    return false;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint8_t b, g, r;
      Pixel(driver.depth, n, x, y, b, g, r);
      const uint8_t* p = &f.pixels[static_cast<size_t>(y) * f.Stride() + static_cast<size_t>(x) * 3];
      if (p[0] != b || p[1] != g || p[2] != r) {
        std::printf("  pixel %d,%d is %u,%u,%u, expected %u,%u,%u\n", x, y, p[0], p[1], p[2],
                    b, g, r);
        return false;
      }
    }
  return true;
}

// Without this, a bitmap left by the previous case could be read where the driver puts none.
void EmptyTheClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

enum class Outcome { NotOpened, Copied, Refused, Raises };

constexpr UINT C = WM_CAP_DRIVER_CONNECT, D = WM_CAP_DRIVER_DISCONNECT, G = WM_CAP_GRAB_FRAME,
               E = WM_CAP_EDIT_COPY;

struct Case {
  const char* name;
  Driver driver;
  Outcome outcome;
  std::vector<UINT> protocol;  // Open, one display grab, the copies, Release
  // Required when the outcome is Raises, since it is then compared with a std::string, which must
  // not be done with a null pointer.
  const char* error = nullptr;
  bool destroy_before_grab = false;
};

// Takes a plain function pointer, so the lambdas passed here cannot capture anything.
Driver With(void (*change)(Driver&)) {
  Driver d;
  change(d);
  return d;
}

void RunCase(const Case& c, HWND parent) {
  current = c.name;
  driver = c.driver;
  creation = Creation{};
  protocol.clear();
  grabs = frames_copied = 0;
  EmptyTheClipboard();

  shotfeed::VfwCaptureLayer layer(&CreateStandIn);
  const uintptr_t window = layer.Open(reinterpret_cast<uintptr_t>(parent), 320, 240);

  CHECK(creation.called);
  CHECK(creation.name.empty());
  CHECK(creation.style == 0x50000000);
  CHECK(creation.x == 0 && creation.y == 0);
  CHECK(creation.width == 320 && creation.height == 240);
  CHECK(creation.parent == parent);
  CHECK(creation.id == 0);

  if (c.outcome == Outcome::NotOpened) {
    CHECK(window == 0);
    // Either no window was ever made, or Open destroyed it after the refused connect.
    CHECK(creation.window == nullptr || !IsWindow(creation.window));
    CHECK(protocol == c.protocol);
    return;
  }
  CHECK(window == reinterpret_cast<uintptr_t>(creation.window));
  CHECK(GetParent(creation.window) == parent);
  CHECK(IsWindowVisible(creation.window));

  if (c.destroy_before_grab) DestroyWindow(creation.window);
  layer.GrabForDisplay(window);

  // The second round proves that a new frame is fetched each time; a failing case needs only one.
  const int copies = c.outcome == Outcome::Copied ? 2 : 1;
  for (int n = 1; n <= copies; ++n) {
    Bitmap frame = Sentinel();
    bool copied = false;
    std::string error;
    try {
      copied = layer.GrabAndCopy(window, frame);
    } catch (const shotfeed::Exception& e) {
      error = e.Message();
    }
    // Runs after the exception is caught and before the next case, whose EmptyTheClipboard needs
    // the clipboard free. It does nothing when no holder was started.
    StopHolder();
    switch (c.outcome) {
      case Outcome::Copied:
        CHECK(copied);
        CHECK(ShowsFrame(frame, n));
        CHECK(IsClipboardFormatAvailable(CF_BITMAP));
        // The frame must still be on the clipboard after the copy, and a second read must give the
        // same pixels.
        CHECK(Same(shotfeed::ReadClipboardFrame(), frame));
        break;
      case Outcome::Refused:
        CHECK(!copied && error.empty());
        CHECK(Same(frame, Sentinel()));
        break;
      default:
        CHECK(error == c.error);
        CHECK(Same(frame, Sentinel()));
        break;
    }
  }

  if (IsWindow(creation.window)) {
    RECT area{};
    GetClientRect(creation.window, &area);
    CHECK(area.right == 320 && area.bottom == 240);  // the frame size never resizes it
  }
  // Also called when the window is already gone; the expected protocol then has no disconnect. The
  // protocol is compared afterwards so that it includes whatever Release sends.
  layer.Release(window);
  CHECK(!IsWindow(creation.window));
  CHECK(protocol == c.protocol);
}

void StandInCases(HWND parent) {
  // In the full sequence Open sends C, GrabForDisplay G, each of the two GrabAndCopy calls G then
  // E, and Release D. Failing cases cut this short at the step that fails.
  const Case cases[] = {
      {"32-bit frame larger than the window", Driver{}, Outcome::Copied, {C, G, G, E, G, E, D}},
      {"16-bit frame of odd width", With([](Driver& d) { d.depth = 16, d.width = 161, d.height = 120; }),
       Outcome::Copied, {C, G, G, E, G, E, D}},
      {"no window created", With([](Driver& d) { d.no_window = true; }), Outcome::NotOpened, {}},
      {"connect refused", With([](Driver& d) { d.connect = 0; }), Outcome::NotOpened, {C, D}},
      {"grab refused", With([](Driver& d) { d.grab = 0; }), Outcome::Refused, {C, G, G, D}},
      {"grab answers other than 1", With([](Driver& d) { d.grab = 2; }), Outcome::Refused, {C, G, G, D}},
      {"window gone during the grab", With([](Driver& d) { d.destroy_at_grab = 2; }),
       Outcome::Refused, {C, G, G}},
      {"window destroyed before", Driver{}, Outcome::Refused, {C}, nullptr, true},
      {"copy refused", With([](Driver& d) { d.copy = 0; }), Outcome::Refused, {C, G, G, E, D}},
      {"copy leaves no bitmap", With([](Driver& d) { d.clip = Clip::Nothing; }), Outcome::Raises,
       {C, G, G, E, D}, "Unsupported clipboard format"},
      {"clipboard held open by another window", With([](Driver& d) { d.clip = Clip::HeldOpen; }),
       Outcome::Raises, {C, G, G, E, D}, "Cannot open clipboard"},
  };
  for (const Case& c : cases) RunCase(c, parent);
}

// Buffer sizes near the limits: a wrapped multiplication would under-allocate.
void BufferSizes() {
  current = "DIB buffer sizes";
  struct Row {
    int width, height;
    bool fits;
    size_t stride, total;
  };
  const bool wide = sizeof(void*) == 8;
  // A row is three bytes a pixel rounded up to a multiple of four: 161 * 3 = 483 becomes 484, and
  // two rows take 968. The last row needs 4,800,000,000 bytes, which fits a 64-bit size_t but
  // would wrap to 505,032,704 in 32 bits.
  const Row rows[] = {
      {0, 0, true, 0, 0},
      {1, 1, true, 4, 4},
      {161, 2, true, 484, 968},
      {-1, 1, false, 0, 0},
      {1, -1, false, 0, 0},
      {INT_MAX, INT_MAX, false, 0, 0},
      {40000, 40000, wide, wide ? 120000u : 0u, wide ? static_cast<size_t>(4800000000ull) : 0u},
  };
  for (const Row& r : rows) {
    size_t stride = 0, total = 0;
    const bool fits = shotfeed::DibBufferSize(r.width, r.height, stride, total);
    CHECK(fits == r.fits);
    if (fits) CHECK(stride == r.stride && total == r.total);
  }
}

// The real avicap32 of this system, with whatever drivers it has.
void RealPlatform(HWND parent) {
  current = "real avicap32";
  char name[256] = "", version[256] = "";
  const BOOL present = capGetDriverDescriptionA(0, name, sizeof name, version, sizeof version);
  std::printf("capGetDriverDescriptionA(0): %s%s%s%s\n", present ? "TRUE" : "FALSE",
              present ? " \"" : "", present ? name : "", present ? "\"" : "");

  shotfeed::VfwCaptureLayer layer;
  Bitmap frame = Sentinel();
  CHECK(!layer.GrabAndCopy(0, frame));  // nothing opened yet
  CHECK(Same(frame, Sentinel()));
  const uintptr_t window = layer.Open(reinterpret_cast<uintptr_t>(parent), 320, 240);
  std::printf("real Open: %s\n", window ? "connected" : "0");
  // With a driver present, Open may connect or not depending on the machine, so its answer is only
  // printed. Without one it must fail.
  if (!present) {
    CHECK(window == 0);
    // Meaningful only because the earlier cases have already destroyed their own child windows of
    // this parent.
    CHECK(GetWindow(parent, GW_CHILD) == nullptr);  // a failed open leaves no window
  }
  if (window != 0) layer.Release(window);
}

}  // namespace

int main() {
  WNDCLASSA standin{};
  standin.lpfnWndProc = StandInProc;
  standin.hInstance = GetModuleHandleA(nullptr);
  standin.lpszClassName = "ShotfeedStandInCapture";
  if (!RegisterClassA(&standin)) {
    std::printf("cannot register the stand-in class\n");
    return 1;
  }
  // Visible because IsWindowVisible, which RunCase checks on the child, also requires every
  // ancestor to be visible.
  HWND parent = CreateWindowExA(0, "STATIC", "panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                800, 600, nullptr, nullptr, nullptr, nullptr);
  if (parent == nullptr) {
    std::printf("cannot create the parent window\n");
    return 1;
  }

  StandInCases(parent);
  BufferSizes();
  RealPlatform(parent);

  DestroyWindow(parent);
  return shotfeed::test::Verdict();
}
