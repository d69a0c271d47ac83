// The form's pictures on the real platform, under Xvfb: the panel's bevel and the
// image's pixels read back from the screen by the fit rule, a picture decoded at the
// drawn size and again when drawn larger or into a metafile, and the form drawn into a
// device context.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/exception.h"
#include "core/image/jpeg_decoder.h"
#include "platform/win32/bitmap_info.h"
#include "tests/support/image_jpeg_fixture.h"

#include "tests/wine/forms/forms_support.h"

using namespace shotfeed::test::forms_support;

namespace {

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
    ShowJpeg(form->Image, TwoColourJpeg(row.w, row.h, kRed, kBlue));
    const shotfeed::FitRect fit = form->Image.DestRect();
    CHECK(fit.left == 0 && fit.top == 0 && fit.width == row.drawn_w && fit.height == row.drawn_h);
    // Repaint draws at once: no message loop runs before the pixels are read.
    form->Components().host->Repaint();
    // The image sits at 1, 1 inside the bevel.
    const int x0 = 1, y0 = 1, x1 = x0 + row.drawn_w - 1, y1 = y0 + row.drawn_h - 1;
    CHECK(Near(PixelOf(panel, x0, y0), kRed));
    CHECK(Near(PixelOf(panel, x1, y0), kRed));
    CHECK(Near(PixelOf(panel, x0, y1), kBlue));
    CHECK(Near(PixelOf(panel, x1, y1), kBlue));
    if (row.drawn_w < row.cw) CHECK(PixelOf(panel, x1 + 1, y0) == face);
    if (row.drawn_h < row.ch) CHECK(PixelOf(panel, x0, y1 + 1) == face);
  }

  current = "a new picture of the same drawn size replaces the one on screen";
  ShowJpeg(form->Image, TwoColourJpeg(7, 5, kBlue, kRed));  // as the last row's
  form->Components().host->Repaint();
  CHECK(Near(PixelOf(panel, 1, 1), kBlue));
  CHECK(Near(PixelOf(panel, 300, 214), kRed));

  current = "an empty picture clears the image";
  form->Image.Picture().Clear();
  form->Image.PictureChanged();
  CHECK(!form->Image.HasPicture());
  Settle(panel);
  CHECK(PixelOf(panel, 1, 1) == face);
}

// What `draw` puts into a w x h bitmap, given a memory device context that holds it, as
// {B, G, R} triples, row by row.
std::vector<uint8_t> DrawnPixels(int w, int h, const std::function<void(HDC)>& draw) {
  const BITMAPINFO info = shotfeed::win32::BitmapInfo(w, -h, 32);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  draw(dc);
  GdiFlush();
  std::vector<uint8_t> out;
  const auto* p = static_cast<const uint8_t*>(bits);
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), p + 4 * i, p + 4 * i + 3);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return out;
}

// Pixels w x h at x, y of `window`'s client area.
std::vector<uint8_t> ReadPixels(HWND window, int x, int y, int w, int h) {
  HDC source = GetDC(window);
  std::vector<uint8_t> out = DrawnPixels(w, h, [&](HDC copy) { BitBlt(copy, 0, 0, w, h, source, x, y, SRCCOPY); });
  ReleaseDC(window, source);
  return out;
}

// `picture` drawn at w x h by a plain stretch draw.
std::vector<uint8_t> Stretched(const Bitmap& picture, int w, int h) {
  const BITMAPINFO source = shotfeed::win32::BitmapInfo(picture.width, -picture.height, 24);
  return DrawnPixels(w, h, [&](HDC dc) {
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, w, h, 0, 0, picture.width, picture.height, picture.pixels.data(), &source,
                  DIB_RGB_COLORS, SRCCOPY);
  });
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

  // The whole picture, as every tick decoded it before.
  form->Image.Picture().Decode(jpeg, [](shotfeed::PictureSize own) { return own; });
  form->Image.PictureChanged();
  form->Components().host->Repaint();
  const double whole = Psnr(ReadPixels(panel, 1, 1, 640, 360), reference);

  auto drawn = [&](shotfeed::PictureSize own) { return form->Image.DrawnSize(own); };
  const shotfeed::Snapshot& snapshot = form->Image.Picture();
  form->Image.Picture().Decode(jpeg, drawn);
  form->Image.PictureChanged();
  CHECK(snapshot.Shown().width == 960 && snapshot.Shown().height == 540);
  const shotfeed::FitRect fit = form->Image.DestRect();
  CHECK(fit.width == 640 && fit.height == 360);  // placed by its own size, as before
  form->Components().host->Repaint();
  const std::vector<uint8_t> first = ReadPixels(panel, 1, 1, 640, 360);
  const double scaled = Psnr(first, reference);
  std::printf("   PSNR against an area average: full decode %.2f dB, 1/2 decode %.2f dB\n", whole, scaled);
  CHECK(scaled >= whole);

  current = "a repaint from the screen copy shows what the first paint drew";
  form->Components().host->Repaint();  // the copy is made at the second paint of a picture
  CHECK(ReadPixels(panel, 1, 1, 640, 360) == first);
  const RECT uncovered{1, 1, 101, 61};
  InvalidateRect(panel, &uncovered, FALSE);  // a part uncovered
  UpdateWindow(panel);
  CHECK(ReadPixels(panel, 1, 1, 640, 360) == first);

  current = "a metafile gets the picture at full resolution";
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  form->Image.DrawScaled(meta, RECT{0, 0, 640, 360});
  HENHMETAFILE recorded = CloseEnhMetaFile(meta);
  // The pixels the metafile carries, whatever size it is played at later.
  SIZE source{};
  EnumEnhMetaFile(nullptr, recorded, SourceOfStretch, &source, nullptr);
  DeleteEnhMetaFile(recorded);
  CHECK(source.cx == 1920 && source.cy == 1080);
  CHECK(snapshot.Shown().width == 960);  // the screen's picture stays as it was

  current = "the form drawn into a metafile at its own size carries the full picture";
  RECT window{};
  GetWindowRect(form->Handle(), &window);
  meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  form->DrawTo(meta, RECT{0, 0, window.right - window.left, window.bottom - window.top});
  recorded = CloseEnhMetaFile(meta);
  source = SIZE{};
  EnumEnhMetaFile(nullptr, recorded, SourceOfStretch, &source, nullptr);
  DeleteEnhMetaFile(recorded);
  CHECK(source.cx == 1920 && source.cy == 1080);

  current = "a grown image decodes the snapshot again at its next paint";
  form->SetClientSize(980 + 2, 551 + 2 + bar);  // past the 960 x 540 of the half scale
  PumpFor(20);
  form->Components().host->Repaint();
  CHECK(snapshot.Shown().width == 1920 && snapshot.Shown().height == 1080);
  CHECK(form->Image.DestRect().width == 980 && form->Image.DestRect().height == 551);
  // Pixel for pixel the full picture as a stretch draw of it shows it.
  CHECK(ReadPixels(panel, 1, 1, 980, 551) == Stretched(full, 980, 551));
}

void TestPaintTo() {
  Begin("the form draws itself and its children into a device context");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  ShowJpeg(form->Image, TwoColourJpeg(640, 480, kRed, kBlue));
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
  CHECK(Near(GetPixel(dc, 20 + 1, 20 + 1), kRed));                          // picture, top
  CHECK(Near(GetPixel(dc, 20 + 1, 20 + Scale(288) - 3), kBlue));             // picture, bottom
  // The status bar is drawn at the bottom: its area no longer holds the bitmap's black.
  CHECK(GetPixel(dc, 20 + client.right / 2, 20 + client.bottom - 3) != RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace

int main() {
  return RunCases({TestBevel,
                   TestFitDrawing,
                   TestScaledPictures,
                   TestPaintTo});
}
