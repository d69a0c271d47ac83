#include "platform/forms/panel.h"

#include "platform/forms/gdi.h"
#include "platform/forms/module.h"

namespace shotfeed::forms {
Panel::Panel(Container* parent) : Control(parent) {
  CreateHandle(WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
               parent != nullptr ? parent->Handle() : nullptr, 0, 0, 0, 0);
}

void Panel::Repaint() {
  if (Handle() != nullptr)
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

RECT Panel::AlignRect() const noexcept {
  RECT rect = Container::AlignRect();
  // An area too small for both bevels is returned whole, never inverted: 3 by 3 shrinks to 1 by 1,
  // but 2 by 2 stays.
  if (rect.right - rect.left > 2 * kBevelWidth && rect.bottom - rect.top > 2 * kBevelWidth)
    InflateRect(&rect, -kBevelWidth, -kBevelWidth);
  return rect;
}

void Panel::Paint(HDC dc) {
  RECT client{};
  GetClientRect(Handle(), &client);
  const int w = client.right;
  const int h = client.bottom;
  RECT painted{};
  if (GetClipBox(dc, &painted) == ERROR) painted = client;
  // Only what is left bare by the controls is filled; a new picture that covers its
  // whole area asks for nothing more.
  const int saved = SaveDC(dc);
  ExcludeOpaqueAreas(dc);
  RECT bare{};
  if (GetClipBox(dc, &bare) != NULLREGION) FillColor(dc, RECT{0, 0, w, h}, ColorToRgb(Color()));
  RestoreDC(dc, saved);
  PaintGraphicControls(dc);
  const RECT inside{kBevelWidth, kBevelWidth, w - kBevelWidth, h - kBevelWidth};
  RECT within{};
  if (IntersectRect(&within, &painted, &inside) && EqualRect(&within, &painted)) return;  // the bevel is not painted
  // Raised bevel: light along the top and left edges, shadow along the right and bottom
  // edges, which own both corners they share with the light ones.
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  for (int i = 0; i < kBevelWidth; ++i) {
    FillColor(dc, RECT{i, i, w - 1 - i, i + 1}, light);          // top
    FillColor(dc, RECT{i, i, i + 1, h - 1 - i}, light);          // left
    FillColor(dc, RECT{w - 1 - i, i, w - i, h - i}, shadow);     // right
    FillColor(dc, RECT{i, h - 1 - i, w - i, h - i}, shadow);     // bottom
  }
}

LRESULT Panel::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers everything
    case WM_PAINT: {
      // Straight into the window: what the controls cover is not filled first, so there
      // is nothing to hide in a copy off screen.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle(), &paint);
      if (dc == nullptr) return 0;
      try {
        Paint(dc);
      } catch (...) {
        EndPaint(Handle(), &paint);
        throw;
      }
      EndPaint(Handle(), &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_SIZE:
      AlignControls();
      break;
    default:
      break;
  }
  return DefaultMessage(message, wparam, lparam);
}

}  // namespace shotfeed::forms
