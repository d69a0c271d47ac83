// The form layer and the control's form on the real platform, under Xvfb: layout after
// scaling, status bar texts, bevel and picture pixels read back from the screen, timer
// semantics in a bounded message loop, events of the form's own surface, and the
// hand-over to the acquisition object and back.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/sets.h"
#include "control/form_shotfeed.h"
#include "core/exception.h"
#include "core/image/jpeg_decoder.h"
#include "platform/forms/module.h"
#include "platform/win32/bitmap_info.h"
#include "tests/support/image_jpeg_fixture.h"
#include "tests/wine/harness/harness.h"

using shotfeed::Bitmap;
using shotfeed::PixelFormat;
using shotfeed::Sets;
using shotfeed::TFormShotfeed;
namespace forms = shotfeed::forms;

namespace {

using shotfeed::test::PumpFor;
using shotfeed::test::PumpUntil;
using shotfeed::test::StatusPanelText;
std::string& current = shotfeed::test::CurrentCase();

void Begin(const std::string& name) {
  current = name;
  std::printf("-- %s\n", name.c_str());
  std::fflush(stdout);
}

// ---- Screen --------------------------------------------------------------------------

HWND host = nullptr;

HWND MakeHost() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"FormsTestHost";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1000, 800,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

// Puts the form into the host at 10, 10 and lets every paint happen.
void Show(forms::Form& form) {
  form.SetParentWindow(host);
  RECT r{};
  GetWindowRect(form.Handle(), &r);
  SetWindowPos(form.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  form.SetVisible(true);
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(60);
}

void Settle(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(40);
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

RECT ChildRect(HWND child, HWND parent) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Top rows in `top`, bottom rows in `bottom` (B, G, R), so a picture drawn upside
// down shows.
Bitmap TwoColourPicture(int w, int h, COLORREF top, COLORREF bottom) {
  Bitmap b;
  b.width = w;
  b.height = h;
  b.format = PixelFormat::Bgr24;
  b.pixels.resize(b.Stride() * h);
  for (int y = 0; y < h; ++y) {
    const COLORREF c = y < h / 2 ? top : bottom;
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &b.pixels[static_cast<size_t>(y) * b.Stride() + static_cast<size_t>(x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  return b;
}

// Hands a picture to the image the way a tick does: fill its spare, then show it.
void ShowPicture(shotfeed::forms::Image& image, Bitmap picture) {
  const shotfeed::PictureSize own{picture.width, picture.height};
  image.Spare() = std::move(picture);
  image.ShowSpare(own, {});
}

int Scale(int value) { return shotfeed::ScaleFromDesign(value, forms::ScreenPixelsPerInch()); }

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// ---- Layout --------------------------------------------------------------------------

void TestScaling() {
  Begin("scaling rounds to the nearest pixel");
  struct Row {
    int value, ppi, expected;
  } rows[] = {{601, 120, 601}, {601, 96, 481}, {19, 96, 15}, {288, 96, 230}, {-13, 96, -10},
              {-13, 144, -16}, {1, 96, 1},     {60, 144, 72}, {307, 72, 184}};
  for (const Row& r : rows) CHECK(shotfeed::ScaleFromDesign(r.value, r.ppi) == r.expected);
}

void TestLayout() {
  Begin("stored layout after scaling");
  auto form = shotfeed::CreateFormShotfeed();
  const int ppi = forms::ScreenPixelsPerInch();
  std::printf("   screen at %d pixels per inch\n", ppi);

  wchar_t name[64] = {};
  GetClassNameW(form->Handle(), name, 64);
  CHECK(std::wstring(name) == L"TFormShotfeed");
  CHECK(GetParent(form->Handle()) == forms::ParkingWindow());
  const RECT placed = ChildRect(form->Handle(), forms::ParkingWindow());
  CHECK(placed.left == Scale(341) && placed.top == Scale(235));
  CHECK(forms::Form::FromHandle(form->Handle()) == form.get());
  CHECK(forms::Form::FromHandle(form->PanelActiveForm.Handle()) == nullptr);
  wchar_t caption[128] = {};
  GetWindowTextW(form->Handle(), caption, 128);
  CHECK(std::wstring(caption) == L"Shotfeed Control (support@example.org)");
  CHECK(form->Caption() == "Shotfeed Control (support@example.org)");
  CHECK(form->Color() == 0x8000000F);
  CHECK(form->Font().name == "MS Sans Serif");
  CHECK(form->Font().height == Scale(-13));
  CHECK(form->Font().charset == DEFAULT_CHARSET);
  CHECK(form->Font().color == 0x80000008);  // window text
  CHECK(!form->Font().bold && !form->Font().italic && !form->Font().underline && !form->Font().strikeout);
  CHECK(form->PixelsPerInch == ppi);
  CHECK(form->AutoScroll && !form->AutoSize && !form->KeyPreview() && form->BorderWidth() == 0);
  CHECK(form->Enabled() && !form->Visible() && !form->Active());
  CHECK(form->AxBorderStyle() == forms::BorderStyle::Single);
  CHECK((GetWindowLongW(form->Handle(), GWL_STYLE) & (WS_CHILD | WS_BORDER | WS_CAPTION)) == (WS_CHILD | WS_BORDER));

  RECT client{};
  GetClientRect(form->Handle(), &client);
  CHECK(client.right == Scale(601));
  CHECK(client.bottom == Scale(288) + Scale(19));

  const RECT bar = ChildRect(form->StatusBarActiveForm.Handle(), form->Handle());
  CHECK(bar.left == 0 && bar.top == Scale(288) && bar.right == Scale(601) && bar.bottom == client.bottom);
  const RECT panel = ChildRect(form->PanelActiveForm.Handle(), form->Handle());
  CHECK(panel.left == 0 && panel.top == 0 && panel.right == Scale(601) && panel.bottom == Scale(288));
  const RECT image = form->Image.Bounds();
  CHECK(image.left == 1 && image.top == 1 && image.right == Scale(601) - 1 && image.bottom == Scale(288) - 1);
  CHECK(form->Image.Stretch() && form->Image.Proportional() && !form->Image.Center() && !form->Image.HasPicture());

  CHECK(!form->Timer.Enabled());
  CHECK(form->Timer.Interval() == 100);

  // Status bar: the standard control, three panels, panel 0 labelled in UTF-16.
  HWND sb = form->StatusBarActiveForm.Handle();
  wchar_t sb_class[64] = {};
  GetClassNameW(sb, sb_class, 64);
  CHECK(std::wstring(sb_class) == STATUSCLASSNAMEW);
  int edges[8] = {};
  CHECK(SendMessageW(sb, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)) == 3);
  CHECK(edges[0] == Scale(60) && edges[1] == Scale(60) + Scale(100) &&
        edges[2] == Scale(60) + Scale(100) + Scale(50));
  CHECK(StatusPanelText(sb, 0) == L"\u0421\u043a\u0440\u0438\u043d\u044b");
  CHECK(StatusPanelText(sb, 1).empty());
  CHECK(StatusPanelText(sb, 2).empty());
  CHECK(SendMessageW(sb, SB_ISSIMPLE, 0, 0) == FALSE);

  // The creation handler handed over the five references.
  const shotfeed::FormComponents handed = form->Components();
  CHECK(Sets().Ticker() == handed.ticker);
  CHECK(Sets().Host() == handed.host);
  CHECK(Sets().Status() == handed.status);
  CHECK(Sets().View() == handed.view);
  CHECK(Sets().Owner() == form.get());
  CHECK(Sets().Host()->WindowHandle() == reinterpret_cast<uintptr_t>(form->PanelActiveForm.Handle()));

  // Alignment keeps the layout at any size: bar along the bottom, panel over the rest.
  Show(*form);
  form->SetClientSize(500, 400);
  PumpFor(20);
  const RECT bar2 = ChildRect(sb, form->Handle());
  const RECT panel2 = ChildRect(form->PanelActiveForm.Handle(), form->Handle());
  CHECK(bar2.left == 0 && bar2.right == 500 && bar2.bottom == 400 && bar2.top == 400 - Scale(19));
  CHECK(panel2.left == 0 && panel2.top == 0 && panel2.right == 500 && panel2.bottom == 400 - Scale(19));
  const RECT image2 = form->Image.Bounds();
  CHECK(image2.left == 1 && image2.top == 1 && image2.right == 499 && image2.bottom == 400 - Scale(19) - 1);

  form->SetParentWindow(nullptr);
  CHECK(GetParent(form->Handle()) == forms::ParkingWindow());
}

void TestStatusTexts() {
  Begin("status bar texts");
  auto form = shotfeed::CreateFormShotfeed();
  HWND sb = form->StatusBarActiveForm.Handle();
  shotfeed::StatusBarComponent& port = *form->Components().status;
  port.SetPanelText(1, "12345");
  CHECK(StatusPanelText(sb, 1) == L"12345");
  // The text it already has is not sent again (each tick sets it): a text put into the
  // window behind the bar's back stays, and a different text replaces it.
  SendMessageW(sb, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"behind"));
  port.SetPanelText(1, "12345");
  CHECK(StatusPanelText(sb, 1) == L"behind");
  port.SetPanelText(1, "123456");
  CHECK(StatusPanelText(sb, 1) == L"123456");
  port.SetPanelText(2, "");
  CHECK(StatusPanelText(sb, 2).empty());
  CHECK(StatusPanelText(sb, 0) == L"\u0421\u043a\u0440\u0438\u043d\u044b");
  bool raised = false;
  try {
    port.SetPanelText(3, "x");
  } catch (const shotfeed::Exception&) {
    raised = true;
  }
  CHECK(raised);
  raised = false;
  try {
    port.SetPanelText(-1, "x");
  } catch (const shotfeed::Exception&) {
    raised = true;
  }
  CHECK(raised);
}

// ---- Pixels --------------------------------------------------------------------------

void TestBevel() {
  Begin("panel bevel pixels");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  HWND panel = form->PanelActiveForm.Handle();
  RECT r{};
  GetClientRect(panel, &r);
  const int w = r.right, h = r.bottom;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  struct Row {
    int x, y;
    COLORREF expected;
  } rows[] = {
      {0, 0, light},         {w / 2, 0, light},  {w - 2, 0, light},      {0, h / 2, light},
      {0, h - 2, light},     {w - 1, 0, shadow}, {w - 1, h / 2, shadow}, {w - 1, h - 1, shadow},
      {0, h - 1, shadow},    {w / 2, h - 1, shadow}, {1, 1, face},       {w - 2, h - 2, face},
      {w / 2, h / 2, face},
  };
  for (const Row& row : rows) {
    const COLORREF got = PixelOf(panel, row.x, row.y);
    if (got != row.expected) std::printf("   pixel %d,%d: 0x%06lX, wanted 0x%06lX\n", row.x, row.y, got, row.expected);
    CHECK(got == row.expected);
  }
}

void TestFitDrawing() {
  Begin("image draws its picture fitted from the top-left corner");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  HWND panel = form->PanelActiveForm.Handle();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const int bar = Scale(19);
  struct Row {
    int cw, ch, w, h, drawn_w, drawn_h;
  } rows[] = {
      {599, 286, 640, 480, 381, 286},  // wide picture, height limits
      {599, 286, 320, 240, 381, 286},  // smaller picture enlarged by the same rule
      {599, 286, 100, 300, 95, 286},   // tall picture
      {599, 286, 50, 50, 286, 286},    // square: the height rule; rows need padding
      {200, 100, 300, 200, 150, 100},  // wide picture too high at full width
      {100, 300, 200, 300, 100, 150},  // tall picture too wide at full height
      {300, 300, 7, 5, 300, 214},      // wide picture, width limits, odd row length
  };
  for (const Row& row : rows) {
    char label[96];
    std::snprintf(label, sizeof label, "%dx%d in %dx%d", row.w, row.h, row.cw, row.ch);
    current = label;
    form->SetClientSize(row.cw + 2, row.ch + 2 + bar);
    PumpFor(20);
    const RECT area = form->Image.Bounds();
    CHECK(area.right - area.left == row.cw && area.bottom - area.top == row.ch);
    ShowPicture(form->Image, TwoColourPicture(row.w, row.h, kRed, kBlue));
    const shotfeed::FitRect fit = form->Image.DestRect();
    CHECK(fit.left == 0 && fit.top == 0 && fit.width == row.drawn_w && fit.height == row.drawn_h);
    // Repaint draws at once: no message loop runs before the pixels are read.
    form->Components().host->Repaint();
    // The image sits at 1, 1 inside the bevel.
    const int x0 = 1, y0 = 1, x1 = x0 + row.drawn_w - 1, y1 = y0 + row.drawn_h - 1;
    CHECK(PixelOf(panel, x0, y0) == kRed);
    CHECK(PixelOf(panel, x1, y0) == kRed);
    CHECK(PixelOf(panel, x0, y1) == kBlue);
    CHECK(PixelOf(panel, x1, y1) == kBlue);
    if (row.drawn_w < row.cw) CHECK(PixelOf(panel, x1 + 1, y0) == face);
    if (row.drawn_h < row.ch) CHECK(PixelOf(panel, x0, y1 + 1) == face);
  }

  current = "a new picture of the same drawn size replaces the one on screen";
  ShowPicture(form->Image, TwoColourPicture(7, 5, kBlue, kRed));  // as the last row's
  form->Components().host->Repaint();
  CHECK(PixelOf(panel, 1, 1) == kBlue);
  CHECK(PixelOf(panel, 300, 214) == kRed);

  current = "an empty picture clears the image";
  ShowPicture(form->Image, Bitmap{});
  CHECK(!form->Image.HasPicture());
  Settle(panel);
  CHECK(PixelOf(panel, 1, 1) == face);

  current = "pictures the image cannot show";
  Bitmap unset = TwoColourPicture(4, 4, kRed, kRed);
  unset.format = PixelFormat::Unset;
  Bitmap short_data = TwoColourPicture(4, 4, kRed, kRed);
  short_data.pixels.resize(10);
  for (const Bitmap* bad : {&unset, &short_data}) {
    bool raised = false;
    try {
      ShowPicture(form->Image, *bad);
    } catch (const shotfeed::Exception&) {
      raised = true;
    }
    CHECK(raised);
    CHECK(!form->Image.HasPicture());
  }
}

// Pixels w x h at x, y of `window`'s client area as {B, G, R} triples, row by row.
std::vector<uint8_t> ReadPixels(HWND window, int x, int y, int w, int h) {
  const BITMAPINFO info = shotfeed::win32::BitmapInfo(w, -h, 32);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC source = GetDC(window);
  HDC copy = CreateCompatibleDC(source);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, w, h, source, x, y, SRCCOPY);
  GdiFlush();
  std::vector<uint8_t> out;
  const auto* p = static_cast<const uint8_t*>(bits);
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), p + 4 * i, p + 4 * i + 3);
  SelectObject(copy, old);
  DeleteDC(copy);
  ReleaseDC(window, source);
  DeleteObject(bitmap);
  return out;
}

// `picture` shrunk by `factor` in each direction, each pixel the mean of its block.
std::vector<uint8_t> AreaAverage(const Bitmap& picture, int factor) {
  std::vector<uint8_t> out;
  for (int y = 0; y < picture.height / factor; ++y)
    for (int x = 0; x < picture.width / factor; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += picture.pixels[static_cast<size_t>(y * factor + dy) * picture.Stride() +
                                  static_cast<size_t>(x * factor + dx) * 3 + static_cast<size_t>(c)];
        out.push_back(static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor)));
      }
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// Keeps the source size of a metafile's picture record in the SIZE at `data`.
int CALLBACK SourceOfStretch(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
  if (record->iType == EMR_STRETCHDIBITS) {
    const auto* draw = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
    *reinterpret_cast<SIZE*>(data) = SIZE{draw->cxSrc, draw->cySrc};
  }
  return 1;
}

// A tick decodes at about the drawn size (see the acquisition tests); here the image
// shows such a picture, decodes its body again when it is drawn larger, and draws a
// metafile from a full decode.
void TestScaledPictures() {
  Begin("a picture decoded at the drawn size looks as good on screen as a full one");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  HWND panel = form->PanelActiveForm.Handle();
  const int bar = Scale(19);
  form->SetClientSize(640 + 2, 360 + 2 + bar);
  PumpFor(20);
  const std::vector<uint8_t> jpeg = shotfeed::testing::MakeCameraPicture(1920, 1080);
  shotfeed::JpegDecoder decoder;
  Bitmap full;
  decoder.Decode(jpeg.data(), jpeg.size(), full);
  const std::vector<uint8_t> reference = AreaAverage(full, 3);  // 640 x 360

  ShowPicture(form->Image, full);  // the whole picture, as every tick decoded it before
  form->Components().host->Repaint();
  const double whole = Psnr(ReadPixels(panel, 1, 1, 640, 360), reference);

  auto drawn = [&](shotfeed::PictureSize own) { return form->Image.DrawnSize(own); };
  const shotfeed::PictureSize own = decoder.Decode(jpeg.data(), jpeg.size(), form->Image.Spare(), drawn);
  form->Image.ShowSpare(own, jpeg);
  CHECK(form->Image.Shown().width == 960 && form->Image.Shown().height == 540);
  const shotfeed::FitRect fit = form->Image.DestRect();
  CHECK(fit.width == 640 && fit.height == 360);  // placed by its own size, as before
  form->Components().host->Repaint();
  const double scaled = Psnr(ReadPixels(panel, 1, 1, 640, 360), reference);
  std::printf("   PSNR against an area average: full decode %.2f dB, 1/2 decode %.2f dB\n", whole, scaled);
  CHECK(scaled >= whole);

  current = "a metafile gets the picture at full resolution";
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  form->Image.DrawScaled(meta, RECT{0, 0, 640, 360});
  HENHMETAFILE recorded = CloseEnhMetaFile(meta);
  // The pixels the metafile carries, whatever size it is played at later.
  SIZE source{};
  EnumEnhMetaFile(nullptr, recorded, SourceOfStretch, &source, nullptr);
  DeleteEnhMetaFile(recorded);
  CHECK(source.cx == 1920 && source.cy == 1080);
  CHECK(form->Image.Shown().width == 960);  // the screen's picture stays as it was

  current = "a grown image decodes the kept body again at its next paint";
  form->SetClientSize(980 + 2, 551 + 2 + bar);  // past the 960 x 540 of the half scale
  PumpFor(20);
  form->Components().host->Repaint();
  CHECK(form->Image.Shown().width == 1920 && form->Image.Shown().height == 1080);
  CHECK(form->Image.DestRect().width == 980 && form->Image.DestRect().height == 551);
  const std::vector<uint8_t> grown = ReadPixels(panel, 1, 1, 980, 551);
  // The bottom right pixel comes from the full picture's bottom right corner.
  const uint8_t* corner = &full.pixels[1079 * full.Stride() + 1919 * 3];
  const uint8_t* shown = &grown[grown.size() - 3];
  CHECK(shown[0] == corner[0] && shown[1] == corner[1] && shown[2] == corner[2]);
}

void TestPaintTo() {
  Begin("the form draws itself and its children into a device context");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  ShowPicture(form->Image, TwoColourPicture(640, 480, kRed, kBlue));
  int paints = 0;
  form->OnPaint = [&] { ++paints; };
  RECT client{};
  GetClientRect(form->Handle(), &client);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right + 20, client.bottom + 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  form->PaintTo(dc, 20, 20);
  CHECK(paints == 1);
  CHECK(GetPixel(dc, 20 + 0, 20 + 0) == GetSysColor(COLOR_BTNHIGHLIGHT));  // panel bevel
  CHECK(GetPixel(dc, 20 + 1, 20 + 1) == kRed);                           // picture, top
  CHECK(GetPixel(dc, 20 + 1, 20 + Scale(288) - 3) == kBlue);             // picture, bottom
  // The status bar is drawn at the bottom: its area no longer holds the bitmap's black.
  CHECK(GetPixel(dc, 20 + client.right / 2, 20 + client.bottom - 3) != RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

struct ParkedElsewhere {
  HANDLE parked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND parking = nullptr;
};

// Makes a form, leaves a child under the parking window, lets the form go, and answers
// messages until told to end, so that a window wrongly parented here cannot hang.
DWORD WINAPI ParkAndWait(void* data) {
  auto* shared = static_cast<ParkedElsewhere*>(data);
  HWND child = nullptr;
  {
    auto form = shotfeed::CreateFormShotfeed();
    shared->parking = forms::ParkingWindow();
    child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, shared->parking, nullptr, nullptr, nullptr);
  }  // the form and its claim go; the child keeps the parking window
  SetEvent(shared->parked);
  while (MsgWaitForMultipleObjects(1, &shared->done, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DestroyWindow(child);
  return 0;
}

// A thread whose last form went while a child window kept its parking window alive: the
// next thread's forms park under a window of that thread's own.
void TestParkingWindowPerThread() {
  Begin("a parking window kept by a child is not lent to the next thread");
  ParkedElsewhere shared;
  HANDLE thread = CreateThread(nullptr, 0, ParkAndWait, &shared, 0, nullptr);
  CHECK(thread != nullptr && WaitForSingleObject(shared.parked, 5000) == WAIT_OBJECT_0);
  CHECK(shared.parking != nullptr && IsWindow(shared.parking));
  {
    auto form = shotfeed::CreateFormShotfeed();
    const HWND parent = GetParent(form->Handle());
    CHECK(parent != shared.parking);
    CHECK(GetWindowThreadProcessId(parent, nullptr) == GetCurrentThreadId());
  }
  SetEvent(shared.done);
  if (thread != nullptr) {
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
  }
  CloseHandle(shared.parked);
  CloseHandle(shared.done);
}

// ---- Timer ---------------------------------------------------------------------------

// Milliseconds from now to the next tick, or -1 when none comes within `limit`.
long NextTick(int& ticks, DWORD limit) {
  const int before = ticks;
  const DWORD start = GetTickCount();
  if (!PumpUntil(limit, [&] { return ticks != before; })) return -1;
  return static_cast<long>(GetTickCount() - start);
}

void TestTimer() {
  Begin("timer");
  forms::Timer timer;
  int ticks = 0;
  timer.SetOnTimer([&] { ++ticks; });
  CHECK(!timer.Enabled());

  current = "disabled timer never fires";
  timer.SetInterval(30);
  PumpFor(250);
  CHECK(ticks == 0);

  current = "enabled timer fires repeatedly";
  timer.SetEnabled(true);
  CHECK(PumpUntil(2000, [&] { return ticks >= 3; }));

  current = "interval 0 never fires";
  timer.SetInterval(0);
  ticks = 0;
  PumpFor(250);
  CHECK(ticks == 0);
  CHECK(timer.Enabled());

  current = "the longest interval is accepted";
  timer.SetInterval(4294967295u);
  CHECK(timer.Interval() == 4294967295u);
  PumpFor(200);
  CHECK(ticks == 0);

  current = "a stopped timer's queued tick is dropped";
  timer.SetInterval(20);
  Sleep(60);  // a tick is due
  timer.SetEnabled(false);
  PumpFor(100);
  CHECK(ticks == 0);
  current = "a stopped timer wakes the thread no more";
  CHECK(!KillTimer(timer.Handle(), 1));  // already gone with its first dropped tick

  // Countdown restarts: with a 600 ms interval, a change after 300 ms puts the next
  // tick a whole interval later; setting the same value keeps the running countdown.
  current = "re-enabling restarts the countdown";
  timer.SetInterval(600);
  timer.SetEnabled(true);
  PumpFor(300);
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  long after = NextTick(ticks, 2000);
  CHECK(after >= 500);

  // As a tick longer than the interval does: off, work past the due time, on again.
  current = "re-enabling after the due time restarts the countdown";
  timer.SetEnabled(false);
  Sleep(700);
  timer.SetEnabled(true);
  after = NextTick(ticks, 2000);
  CHECK(after >= 500);

  current = "a new interval restarts the countdown";
  PumpFor(300);
  timer.SetInterval(601);
  after = NextTick(ticks, 2000);
  CHECK(after >= 500);

  current = "the same interval keeps the countdown";
  timer.SetInterval(600);
  NextTick(ticks, 2000);
  PumpFor(300);
  timer.SetInterval(600);
  timer.SetEnabled(true);
  after = NextTick(ticks, 2000);
  CHECK(after >= 0 && after < 560);  // a restart would put it 600 ms out

  current = "a new handler restarts the countdown";
  timer.SetOnTimer(nullptr);
  PumpFor(700);
  int late = 0;
  timer.SetOnTimer([&] { ++late; });  // counts afresh from here
  PumpFor(300);
  CHECK(late == 0);
}

void TestTimerRunsTick() {
  Begin("the form's timer runs the acquisition object's tick");
  auto form = shotfeed::CreateFormShotfeed();
  HWND sb = form->StatusBarActiveForm.Handle();
  PumpFor(250);
  CHECK(StatusPanelText(sb, 1).empty());  // no tick before the timer is started
  Sets().SetSource(7);               // a kind with no source: each tick obtains nothing
  CHECK(Sets().Open(30) == shotfeed::StateUnsupported);
  CHECK(form->Timer.Enabled() && form->Timer.Interval() == 30);
  CHECK(PumpUntil(2000, [&] { return StatusPanelText(sb, 1) == L"0"; }));
  CHECK(form->Timer.Enabled());  // enabled again after the tick
  Sets().Close();
  CHECK(!form->Timer.Enabled());
  Sets().SetSource(shotfeed::SourceCapture);
}

// ---- Hand-over and destruction -------------------------------------------------------

void TestDetachOnDestroy() {
  Begin("a destroyed form detaches from the acquisition object");
  auto first = shotfeed::CreateFormShotfeed();
  auto second = shotfeed::CreateFormShotfeed();
  CHECK(Sets().Owner() == second.get() && Sets().Ticker() == second->Components().ticker);

  first.reset();  // not the attached form: the newest keeps its place
  CHECK(Sets().Owner() == second.get() && Sets().View() == second->Components().view);

  // An open source of that form is closed before its components go.
  Sets().SetSource(shotfeed::SourceHttp);
  Sets().SetQuery("http://127.0.0.1:9/snapshot.jpg");
  CHECK(Sets().Open(5000) == shotfeed::StateOk);
  CHECK(Sets().Http() != nullptr && second->Timer.Enabled());
  int destroyed = 0;
  bool detached_first = false;
  second->OnDestroy = [&] {
    ++destroyed;
    detached_first = Sets().Owner() == nullptr && Sets().Ticker() == nullptr && !Sets().Http();
  };
  second.reset();
  CHECK(destroyed == 1);
  CHECK(detached_first);
  CHECK(Sets().Ticker() == nullptr && Sets().Host() == nullptr && Sets().Status() == nullptr && Sets().View() == nullptr &&
        Sets().Owner() == nullptr);
  CHECK(Sets().Http() == nullptr && Sets().Shots() == 0);
  Sets().Tick();  // with nothing attached, a tick touches nothing
  CHECK(Sets().Open(100) == shotfeed::StateOk);
  Sets().Close();

  // A later form attaches as usual.
  auto third = shotfeed::CreateFormShotfeed();
  CHECK(Sets().Owner() == third.get() && Sets().Status() == third->Components().status);
  third.reset();
  Sets().SetSource(shotfeed::SourceCapture);
}

// ---- Events of the form's own surface ------------------------------------------------

struct Counts {
  int activate = 0, deactivate = 0, click = 0, dblclick = 0, paint = 0;
};

void Hook(forms::Form& form, Counts& c) {
  form.OnActivate = [&c] { ++c.activate; };
  form.OnDeactivate = [&c] { ++c.deactivate; };
  form.OnClick = [&c] { ++c.click; };
  form.OnDblClick = [&c] { ++c.dblclick; };
  form.OnPaint = [&c] { ++c.paint; };
}

void TestMouseAndPaint() {
  Begin("clicks and paints of the form's own surface");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  Counts c;
  Hook(*form, c);
  HWND w = form->Handle();
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(c.click == 1);
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5000, 5));  // released outside
  CHECK(c.click == 1);
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // a release without a press
  CHECK(c.click == 1);
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(c.click == 2 && c.dblclick == 1);
  // A click on the panel is the panel's, not the form's.
  SendMessageW(form->PanelActiveForm.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(form->PanelActiveForm.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(c.click == 2);

  // Every paint message of the form's window; a new picture repaints only the panel.
  c.paint = 0;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  CHECK(c.paint == 1);
  SendMessageW(w, WM_PAINT, 0, 0);
  CHECK(c.paint == 2);
  ShowPicture(form->Image, TwoColourPicture(8, 8, kRed, kBlue));
  Settle(w);
  CHECK(c.paint == 2);
}

void TestKeyPress() {
  Begin("character messages");
  auto form = shotfeed::CreateFormShotfeed();
  std::vector<int> seen;
  char reply = -1;  // -1: leave the key as it is
  form->OnKeyPress = [&](char& key) {
    seen.push_back(static_cast<signed char>(key));
    if (reply != -1) key = reply;
  };

  WPARAM ch = L'A';
  CHECK(form->PressKey(ch) && ch == L'A');
  reply = 'a';
  CHECK(form->PressKey(ch) && ch == L'a');
  reply = 0;
  ch = L'A';
  CHECK(!form->PressKey(ch));
  CHECK(seen.size() == 3 && seen[0] == 65 && seen[2] == 65);

  // A byte above 127 of the ANSI code page reaches the handler as that one byte.
  if (GetACP() != CP_UTF8) {
    char byte = static_cast<char>(0xDF);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) == 1 && wide != L'?') {
      seen.clear();
      reply = -1;
      ch = wide;
      CHECK(form->PressKey(ch) && ch == wide);
      CHECK(seen.size() == 1 && seen[0] == -33);
    }
  }
  // A character with no one-byte ANSI form passes unseen.
  seen.clear();
  ch = 0x4E2D;
  char probe[4];
  BOOL defaulted = FALSE;
  const wchar_t han = 0x4E2D;
  if (WideCharToMultiByte(CP_ACP, 0, &han, 1, probe, 4, nullptr, GetACP() == CP_UTF8 ? nullptr : &defaulted) != 1 ||
      defaulted) {
    CHECK(form->PressKey(ch) && ch == 0x4E2D && seen.empty());
  }

  // Messages: the form's own character messages always; a child's only with KeyPreview.
  seen.clear();
  reply = -1;
  SendMessageW(form->Handle(), WM_CHAR, L'x', 1);
  CHECK(seen.size() == 1 && seen[0] == 'x');
  SendMessageW(form->PanelActiveForm.Handle(), WM_CHAR, L'y', 1);
  CHECK(seen.size() == 1);
  form->SetKeyPreview(true);
  SendMessageW(form->PanelActiveForm.Handle(), WM_CHAR, L'y', 1);
  CHECK(seen.size() == 2 && seen[1] == 'y');
}

void TestActivation() {
  Begin("activation follows the focus among the module's forms");
  auto a = shotfeed::CreateFormShotfeed();
  auto b = shotfeed::CreateFormShotfeed();
  Show(*a);
  Show(*b);
  SetWindowPos(b->Handle(), nullptr, 10, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetForegroundWindow(host);
  SetFocus(host);
  PumpFor(20);
  Counts ca, cb;
  Hook(*a, ca);
  Hook(*b, cb);

  SetFocus(a->Handle());
  CHECK(ca.activate == 1 && ca.deactivate == 0 && cb.activate == 0);
  CHECK(a->Active() && !b->Active());
  SetFocus(b->PanelActiveForm.Handle());  // focus onto a child of the other form
  CHECK(ca.deactivate == 1 && cb.activate == 1);
  CHECK(!a->Active() && b->Active());
  SetFocus(host);  // a window of the host: nothing
  CHECK(ca.activate == 1 && ca.deactivate == 1 && cb.activate == 1 && cb.deactivate == 0);
  CHECK(b->Active());
  SetFocus(b->Handle());  // already the focused form
  CHECK(cb.activate == 1);
  b.reset();  // the focused form goes: no form is focused
  SetFocus(a->Handle());
  CHECK(ca.activate == 2);

  // A click gives the form the focus.
  SetFocus(host);
  SendMessageW(a->PanelActiveForm.Handle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(host),
               MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  CHECK(GetFocus() == a->Handle());
}

// ---- Properties on the window --------------------------------------------------------

void TestProperties() {
  Begin("form properties show on the window");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  HWND w = form->Handle();
  HWND panel = form->PanelActiveForm.Handle();
  form->SetClientSize(400, 300);
  PumpFor(20);
  RECT window_before{};
  GetWindowRect(w, &window_before);
  // A window of someone else's in the panel, as a capture window is.
  HWND foreign = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 1, 1, 20, 20, panel, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  CHECK(foreign != nullptr);

  struct Row {
    forms::BorderStyle style;
    LONG style_bits, ex_bits;
  } rows[] = {{forms::BorderStyle::None, 0, 0},
              {forms::BorderStyle::Sunken, 0, WS_EX_CLIENTEDGE},
              {forms::BorderStyle::Raised, WS_DLGFRAME, 0},
              {forms::BorderStyle::Single, WS_BORDER, 0}};
  for (const Row& row : rows) {
    form->SetAxBorderStyle(row.style);
    PumpFor(10);
    CHECK(form->AxBorderStyle() == row.style);
    CHECK((GetWindowLongW(w, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME)) == row.style_bits);
    CHECK((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == row.ex_bits);
    RECT window{}, client{};
    GetWindowRect(w, &window);
    GetClientRect(w, &client);
    CHECK(window.right - window.left == window_before.right - window_before.left);
    // The children follow the new client area.
    const RECT bar = ChildRect(form->StatusBarActiveForm.Handle(), w);
    CHECK(bar.bottom == client.bottom && bar.right == client.right);
  }
  CHECK(IsWindow(w) && IsWindow(panel));  // the same windows throughout
  CHECK(IsWindow(foreign) && GetParent(foreign) == panel);
  CHECK(form->Components().host->WindowHandle() == reinterpret_cast<uintptr_t>(panel));
  DestroyWindow(foreign);

  // The width is kept as given; the children are inset by it, by nothing for a negative
  // width, and by at most half the client area.
  RECT client{};
  GetClientRect(w, &client);
  const int half = std::min(client.right, client.bottom) / 2;
  struct WidthRow {
    int width, inset;
  } widths[] = {{5, 5}, {-5, 0}, {INT_MIN, 0}, {INT_MAX, half}};
  for (const WidthRow& row : widths) {
    form->SetBorderWidth(row.width);
    PumpFor(10);
    const RECT inset = ChildRect(panel, w);
    CHECK(form->BorderWidth() == row.width);
    CHECK(inset.left == row.inset && inset.top == row.inset && inset.right == client.right - row.inset);
    if (row.inset < half)
      CHECK(ChildRect(form->StatusBarActiveForm.Handle(), w).bottom == client.bottom - row.inset);
  }
  form->SetBorderWidth(0);

  form->SetColor(0x000000FF);  // red, as the platform encodes colours
  Settle(w);
  CHECK(PixelOf(panel, 10, 10) == kRed);  // the panel takes the form's colour
  form->SetColor(0x8000000F);

  form->SetCaption("Another title");
  wchar_t caption[64] = {};
  GetWindowTextW(w, caption, 64);
  CHECK(std::wstring(caption) == L"Another title");

  form->SetEnabled(false);
  CHECK(!form->Enabled() && !IsWindowEnabled(w));
  form->SetEnabled(true);
  CHECK(form->Enabled());
  form->SetVisible(false);
  CHECK(!form->Visible() && !IsWindowVisible(w));
  form->SetVisible(true);
  CHECK(form->Visible());

  forms::FontSpec font = form->Font();
  font.name = "Arial";
  font.height = -20;
  font.bold = true;
  form->SetFont(font);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  CHECK(lf.lfHeight == -20 && lf.lfWeight == FW_BOLD && std::wstring(lf.lfFaceName) == L"Arial");
  CHECK(form->Font().name == "Arial");
}

}  // namespace

int main() {
  shotfeed::CreateSets();
  host = MakeHost();
  if (host == nullptr) {
    std::printf("cannot create the host window\n");
    return 1;
  }
  PumpFor(50);

  TestScaling();
  TestLayout();
  TestStatusTexts();
  TestBevel();
  TestFitDrawing();
  TestScaledPictures();
  TestPaintTo();
  TestParkingWindowPerThread();
  TestTimer();
  TestTimerRunsTick();
  TestDetachOnDestroy();
  TestMouseAndPaint();
  TestKeyPress();
  TestActivation();
  TestProperties();

  DestroyWindow(host);
  shotfeed::DestroySets();
  forms::ReleaseModuleWindows();
  return shotfeed::test::Verdict();
}
