#include "platform/forms/panel.h"

#include "platform/forms/module.h"

namespace shotfeed::forms {
namespace {

void FillColor(HDC dc, int left, int top, int right, int bottom, COLORREF color) noexcept {
  const RECT rect{left, top, right, bottom};
  if (HBRUSH brush = CreateSolidBrush(color)) {
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
}

// Memory device context with a bitmap of the window's size: the picture is put
// together off screen and shown in one copy, so a repaint every tick does not flicker.
class BackBuffer {
 public:
  BackBuffer(HDC target, int width, int height) noexcept {
    dc_ = CreateCompatibleDC(target);
    bitmap_ = dc_ ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  ~BackBuffer() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  HDC Get() const noexcept { return bitmap_ ? dc_ : nullptr; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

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
  if (rect.right - rect.left > 2 * kBevelWidth && rect.bottom - rect.top > 2 * kBevelWidth)
    InflateRect(&rect, -kBevelWidth, -kBevelWidth);
  return rect;
}

void Panel::Paint(HDC dc) {
  RECT client{};
  GetClientRect(Handle(), &client);
  const int w = client.right;
  const int h = client.bottom;
  FillColor(dc, 0, 0, w, h, ColorToRgb(Color()));
  PaintGraphicControls(dc);
  // Raised bevel: light along the top and left edges, shadow along the right and bottom
  // edges, which own both corners they share with the light ones.
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  for (int i = 0; i < kBevelWidth; ++i) {
    FillColor(dc, i, i, w - 1 - i, i + 1, light);          // top
    FillColor(dc, i, i, i + 1, h - 1 - i, light);          // left
    FillColor(dc, w - 1 - i, i, w - i, h - i, shadow);     // right
    FillColor(dc, i, h - 1 - i, w - i, h - i, shadow);     // bottom
  }
}

LRESULT Panel::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers everything
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle(), &paint);
      if (dc == nullptr) return 0;
      RECT client{};
      GetClientRect(Handle(), &client);
      BackBuffer back(dc, client.right, client.bottom);
      try {
        if (HDC buffer = back.Get()) {
          Paint(buffer);
          BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
        } else {
          Paint(dc);
        }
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
