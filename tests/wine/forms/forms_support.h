// What the form layer's test programs share: the host window the forms are shown in,
// pixels read back from the screen, pictures to show, and the run of a program's cases.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/sets.h"
#include "control/form_shotfeed.h"
#include "core/image/bitmap.h"
#include "platform/forms/module.h"
#include "tests/support/image_jpeg_fixture.h"
#include "tests/wine/harness/harness.h"

namespace shotfeed::test::forms_support {

namespace forms = shotfeed::forms;
using shotfeed::Bitmap;
using shotfeed::PixelFormat;
using shotfeed::Sets;
using shotfeed::TFormShotfeed;
using shotfeed::test::PumpFor;
using shotfeed::test::PumpUntil;
using shotfeed::test::StatusPanelText;

inline std::string& current = shotfeed::test::CurrentCase();

inline void Begin(const std::string& name) {
  current = name;
  std::printf("-- %s\n", name.c_str());
  std::fflush(stdout);
}

// ---- Screen --------------------------------------------------------------------------

inline HWND host = nullptr;

inline HWND MakeHost() {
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
inline void Show(forms::Form& form) {
  form.SetParentWindow(host);
  RECT r{};
  GetWindowRect(form.Handle(), &r);
  SetWindowPos(form.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  form.SetVisible(true);
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(60);
}

inline void Settle(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(40);
}

inline COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

inline RECT ChildRect(HWND child, HWND parent) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A w x h JPEG, top rows in `top` and bottom rows in `bottom`, so a picture drawn upside
// down shows; full chroma at the highest quality, so each colour comes back within a
// few levels of what was coded (see Near).
inline std::vector<std::uint8_t> TwoColourJpeg(int w, int h, COLORREF top, COLORREF bottom) {
  using shotfeed::testing::Rgb;
  return shotfeed::testing::MakeJpeg(
      w, h,
      [=](int, int y) {
        const COLORREF c = y < h / 2 ? top : bottom;
        return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
      },
      false, 100, false, [](jpeg_compress_struct& cinfo) {
        for (int i = 0; i < cinfo.num_components; ++i)
          cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
      });
}

// Whether a pixel shows `wanted` as a decoded JPEG gives it back: within a few levels in
// each colour, far from any other colour the tests use.
inline bool Near(COLORREF got, COLORREF wanted) {
  const auto close = [](int a, int b) { return a - b <= 24 && b - a <= 24; };
  return close(GetRValue(got), GetRValue(wanted)) && close(GetGValue(got), GetGValue(wanted)) &&
         close(GetBValue(got), GetBValue(wanted));
}

// Decodes `jpeg` into the image's snapshot at the size the image draws it and shows it,
// as a tick does.
inline void ShowJpeg(shotfeed::forms::Image& image, const std::vector<std::uint8_t>& jpeg) {
  image.Picture().Decode(jpeg, [&image](shotfeed::PictureSize own) { return image.DrawnSize(own); });
  image.PictureChanged();
}

inline int Scale(int value) { return shotfeed::ScaleFromDesign(value, forms::ScreenPixelsPerInch()); }

inline const COLORREF kRed = RGB(255, 0, 0);
inline const COLORREF kBlue = RGB(0, 0, 255);

// Runs `cases` in order with the acquisition object and the host window there, then
// lets the module's windows go as the server does at unload.
inline int RunCases(std::initializer_list<void (*)()> cases) {
  shotfeed::CreateSets();
  host = MakeHost();
  if (host == nullptr) {
    std::printf("cannot create the host window\n");
    return 1;
  }
  PumpFor(50);
  for (void (*run)() : cases) run();
  DestroyWindow(host);
  shotfeed::DestroySets();
  forms::ReleaseModuleWindows();
  return shotfeed::test::Verdict();
}

}  // namespace shotfeed::test::forms_support
