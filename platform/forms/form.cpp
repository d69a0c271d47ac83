#include "platform/forms/form.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>

#include "core/exception.h"
#include "platform/forms/gdi.h"
#include "platform/forms/module.h"
#include "platform/text/code_page.h"

namespace shotfeed::forms {
namespace {

constexpr wchar_t kFormClass[] = L"ShotfeedForm";

// The module's focused form. Forms live on their apartment's thread, so each thread
// keeps its own.
thread_local Form* focused_form = nullptr;

// How deep this thread is in the layer's message handling and drawing, and the forms
// disposed meanwhile, last first.
thread_local int dispatch_depth = 0;
thread_local Form* disposed_forms = nullptr;

// An event handler runs inside a window procedure or a destructor: what it raises is
// traced and goes no further. A disposed form's handlers may belong to an owner that
// is gone already.
template <typename Handler, typename... Args>
void Raise(const Form& form, const char* event, const Handler& handler, Args&... args) noexcept {
  if (!handler || form.Disposed()) return;
  try {
    handler(args...);
  } catch (const std::exception& error) {
    Trace(event, error.what());
  } catch (...) {
    Trace(event, "unknown error");
  }
}

DWORD StyleOf(BorderStyle style) noexcept {
  switch (style) {
    case BorderStyle::Single: return WS_BORDER;
    case BorderStyle::Raised: return WS_DLGFRAME;
    default: return 0;
  }
}

DWORD ExStyleOf(BorderStyle style) noexcept { return style == BorderStyle::Sunken ? WS_EX_CLIENTEDGE : 0; }

// The window's client origin in the client coordinates of `ancestor`.
POINT ClientOrigin(HWND window, HWND ancestor) noexcept {
  POINT origin{0, 0};
  MapWindowPoints(window, ancestor, &origin, 1);
  return origin;
}

// Has each child window print its client area at its place, bottom of the z-order
// first so that overlapping windows end up as on screen. WM_PRINT with PRF_CHILDREN
// is not carried out everywhere, so the walk does it itself.
void PrintChildren(HWND window, HDC dc, HWND top) noexcept {
  HWND last = GetWindow(window, GW_CHILD);
  if (last == nullptr) return;
  last = GetWindow(last, GW_HWNDLAST);
  for (HWND child = last; child != nullptr; child = GetWindow(child, GW_HWNDPREV)) {
    if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
    const POINT origin = ClientOrigin(child, top);
    const int saved = SaveDC(dc);
    POINT before{};
    GetViewportOrgEx(dc, &before);
    SetViewportOrgEx(dc, before.x + origin.x, before.y + origin.y, nullptr);
    RECT client{};
    GetClientRect(child, &client);
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);
    SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    RestoreDC(dc, saved);
    PrintChildren(child, dc, top);
  }
}

}  // namespace

Form::Form(HWND parent, const wchar_t* class_name) {
  CreateHandle(WS_EX_CONTROLPARENT | ExStyleOf(border_style_),
               WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | StyleOf(border_style_),
               parent != nullptr ? parent : ParkingWindow(), 0, 0, 0, 0,
               class_name != nullptr ? class_name : kFormClass);
  SetFont(font_);
}

Form::~Form() {
  RaiseDestroy();
  if (focused_form == this) focused_form = nullptr;
  DestroyHandle();
  if (font_handle_ != nullptr) DeleteObject(font_handle_);
}

Form* Form::FromHandle(HWND window) noexcept { return dynamic_cast<Form*>(WindowFromHandle(window)); }

void Form::Dispose(Form* form) noexcept {
  if (form == nullptr) return;
  if (dispatch_depth == 0) {
    delete form;
    return;
  }
  form->disposed_ = true;
  form->next_disposed_ = disposed_forms;
  disposed_forms = form;
}

Form::DispatchScope::DispatchScope() noexcept { ++dispatch_depth; }

Form::DispatchScope::~DispatchScope() {
  if (dispatch_depth > 1) {
    --dispatch_depth;
    return;
  }
  // Still counted while the waiting forms go: the messages their destruction sends, and
  // forms disposed by it, wait for this loop instead of starting one of their own.
  while (Form* form = disposed_forms) {
    disposed_forms = form->next_disposed_;
    delete form;
  }
  dispatch_depth = 0;
}

void Form::DoCreate() {
  if (created_) return;
  created_ = true;
  // A failing creation handler fails the construction: a form that could not hand over
  // its components is no use.
  if (OnCreate) OnCreate();
}

void Form::DoDestroy() noexcept { RaiseDestroy(); }

void Form::RaiseDestroy() noexcept {
  if (destroyed_) return;
  destroyed_ = true;
  Raise(*this, "OnDestroy", OnDestroy);
}

void Form::SetParentWindow(HWND parent) {
  if (Handle() == nullptr) return;
  if (parent == nullptr) parent = ParkingWindow();
  if (SetParent(Handle(), parent) == nullptr) throw Exception("Cannot place the form in its parent window");
}

void Form::SetBounds(int left, int top, int width, int height) {
  if (Handle() != nullptr) MoveWindow(Handle(), left, top, width, height, TRUE);
}

void Form::SetClientSize(int width, int height) {
  if (Handle() == nullptr) return;
  RECT rect{0, 0, width, height};
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(Handle(), GWL_EXSTYLE)));
  SetWindowPos(Handle(), nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetCaption(const std::string& ansi) {
  const std::wstring wide = text::AnsiToWide(ansi);
  caption_ = ansi;
  if (Handle() != nullptr) SetWindowTextW(Handle(), wide.c_str());
}

void Form::SetColor(uint32_t color) {
  color_ = color;
  // Children that take the form's colour repaint with it.
  if (Handle() != nullptr) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::SetFont(const FontSpec& font) {
  const std::wstring name = text::AnsiToWide(font.name);
  HFONT handle = CreateFontW(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                             font.strikeout, font.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, name.c_str());
  if (handle == nullptr) throw Exception("Cannot create the font " + font.name);
  font_ = font;
  if (Handle() != nullptr) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
  if (font_handle_ != nullptr) DeleteObject(font_handle_);
  font_handle_ = handle;
}

bool Form::Visible() const noexcept {
  return Handle() != nullptr && (GetWindowLongW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

void Form::SetVisible(bool visible) {
  if (Handle() != nullptr) ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

bool Form::Enabled() const noexcept { return Handle() != nullptr && IsWindowEnabled(Handle()); }

void Form::SetEnabled(bool enabled) {
  if (Handle() != nullptr) EnableWindow(Handle(), enabled ? TRUE : FALSE);
}

void Form::SetAxBorderStyle(BorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  ApplyBorderStyle();
}

void Form::ApplyBorderStyle() {
  HWND window = Handle();
  if (window == nullptr) return;
  // A new frame on the same window: the host, the control and the capture window keep
  // their handles, and the frame is drawn anew as a rebuilt window would be.
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_BORDER | WS_DLGFRAME);
  LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
  SetWindowLongPtrW(window, GWL_STYLE, style | static_cast<LONG_PTR>(StyleOf(border_style_)));
  SetWindowLongPtrW(window, GWL_EXSTYLE, ex_style | static_cast<LONG_PTR>(ExStyleOf(border_style_)));
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  AlignControls();
}

void Form::SetBorderWidth(int width) {
  border_width_ = width;
  AlignControls();
  if (Handle() != nullptr) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

bool Form::Active() const noexcept { return focused_form == this; }

void Form::FocusEntered() {
  if (focused_form == this) return;
  Form* previous = focused_form;
  focused_form = this;
  if (previous != nullptr) Raise(*previous, "OnDeactivate", previous->OnDeactivate);
  Raise(*this, "OnActivate", OnActivate);
}

bool Form::PressKey(WPARAM& character) {
  if (!OnKeyPress || character > 0xFFFF) return true;
  const wchar_t wide = static_cast<wchar_t>(character);
  // The handler sees the one ANSI byte of the character; with no such byte it sees nothing.
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL defaulted = FALSE;
  char ansi[4];
  const int n = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, &wide, 1, ansi, sizeof ansi,
                                    nullptr, utf8 ? nullptr : &defaulted);
  if (n != 1 || defaulted) return true;
  char key = ansi[0];
  Raise(*this, "OnKeyPress", OnKeyPress, key);
  if (key == 0) return false;
  if (key == ansi[0]) return true;
  wchar_t replaced = 0;
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &key, 1, &replaced, 1) == 1) character = replaced;
  return true;
}

RECT Form::AlignRect() const noexcept {
  RECT rect = Container::AlignRect();
  const int half = static_cast<int>(std::min(rect.right, rect.bottom) / 2);
  const int inset = std::max(0, std::min(border_width_, half));
  InflateRect(&rect, -inset, -inset);
  return rect;
}

void Form::PaintSurface(HDC dc, const RECT& client) {
  FillColor(dc, client, ColorToRgb(color_));
  Raise(*this, "OnPaint", OnPaint);
}

void Form::PaintTo(HDC dc, int x, int y) {
  if (Handle() == nullptr || dc == nullptr) return;
  // Drawing raises OnPaint outside any message of the form.
  const DispatchScope scope;
  const int saved = SaveDC(dc);
  POINT before{};
  GetViewportOrgEx(dc, &before);
  SetViewportOrgEx(dc, before.x + x, before.y + y, nullptr);
  RECT client{};
  GetClientRect(Handle(), &client);
  IntersectClipRect(dc, 0, 0, client.right, client.bottom);
  PaintSurface(dc, client);
  PrintChildren(Handle(), dc, Handle());
  RestoreDC(dc, saved);
}

// The frame of each border style as the window manager draws it: a thin line for
// WS_BORDER, a raised edge in a button-face band for WS_DLGFRAME, then a sunken edge for
// WS_EX_CLIENTEDGE. WM_PRINT with PRF_NONCLIENT leaves it out under Wine.
void Form::PaintFrame(HDC dc, RECT frame) {
  const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
  const LONG ex_style = GetWindowLongW(Handle(), GWL_EXSTYLE);
  if ((style & WS_DLGFRAME) == WS_DLGFRAME && (style & WS_BORDER) != WS_BORDER) {
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const int band_x = GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXEDGE);
    const int band_y = GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYEDGE);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int i = 0; i < band_x || i < band_y; ++i) {
      const int dx = i < band_x ? 1 : 0, dy = i < band_y ? 1 : 0;
      FillColor(dc, RECT{frame.left, frame.top, frame.right, frame.top + dy}, face);
      FillColor(dc, RECT{frame.left, frame.bottom - dy, frame.right, frame.bottom}, face);
      FillColor(dc, RECT{frame.left, frame.top, frame.left + dx, frame.bottom}, face);
      FillColor(dc, RECT{frame.right - dx, frame.top, frame.right, frame.bottom}, face);
      InflateRect(&frame, -dx, -dy);
    }
  } else if ((style & WS_BORDER) != 0) {
    if (HBRUSH line = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME))) {
      FrameRect(dc, &frame, line);
      DeleteObject(line);
    }
    InflateRect(&frame, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
  }
  if ((ex_style & WS_EX_CLIENTEDGE) != 0) DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}

void Form::DrawTo(HDC dc, const RECT& bounds) {
  if (Handle() == nullptr || dc == nullptr) return;
  // Held across the whole drawing: an OnPaint handler may dispose of this form.
  const DispatchScope scope;
  RECT window{};
  GetWindowRect(Handle(), &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const int drawn_width = bounds.right - bounds.left;
  const int drawn_height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0 || drawn_width == 0 || drawn_height == 0) return;

  // Compatible with the screen, so that at the window's own size the copy is what the
  // window shows.
  const win32::ScreenDc screen;
  BackBuffer back(screen.Get(), width, height);
  HDC buffer = back.Get();
  if (buffer == nullptr) throw Exception("Not enough memory to draw the form");
  PaintFrame(buffer, RECT{0, 0, width, height});
  POINT client{0, 0};
  MapWindowPoints(Handle(), nullptr, &client, 1);
  client.x -= window.left;
  client.y -= window.top;
  PaintTo(buffer, client.x, client.y);

  // The copy is the window as shown only for the screen: a printer or a metafile gets
  // the windowless controls drawn again at its own resolution, at any size.
  if (drawn_width == width && drawn_height == height && DrawsForTheScreen(dc)) {
    BitBlt(dc, bounds.left, bounds.top, width, height, buffer, 0, 0, SRCCOPY);
    return;
  }
  const int saved = SaveDC(dc);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, bounds.left, bounds.top, drawn_width, drawn_height, buffer, 0, 0, width, height, SRCCOPY);
  const double scale_x = static_cast<double>(drawn_width) / width;
  const double scale_y = static_cast<double>(drawn_height) / height;
  try {
    DrawGraphicControlsScaled(dc, bounds.left + client.x * scale_x, bounds.top + client.y * scale_y, scale_x,
                              scale_y);
  } catch (...) {
    RestoreDC(dc, saved);
    throw;
  }
  RestoreDC(dc, saved);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETFONT:  // as every window that takes WM_SETFONT answers
      return reinterpret_cast<LRESULT>(font_handle_);
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole surface
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle(), &paint);
      if (dc != nullptr) {
        RECT client{};
        GetClientRect(Handle(), &client);
        PaintSurface(dc, client);
        EndPaint(Handle(), &paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(Handle(), &client);
      PaintSurface(reinterpret_cast<HDC>(wparam), client);
      return 0;
    }
    case WM_SIZE:
      AlignControls();
      break;
    case WM_SETFOCUS:
      FocusEntered();
      break;
    case WM_MOUSEACTIVATE:
      // A click anywhere in the form gives it the focus unless one of its windows has it.
      if (HWND focus = GetFocus(); focus != Handle() && !IsChild(Handle(), focus)) SetFocus(Handle());
      break;
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetCapture(Handle());
      return 0;
    case WM_LBUTTONUP:
      if (pressed_) {
        pressed_ = false;
        ReleaseCapture();
        RECT client{};
        GetClientRect(Handle(), &client);
        const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (PtInRect(&client, at)) Raise(*this, "OnClick", OnClick);
      }
      return 0;
    case WM_CAPTURECHANGED:
      pressed_ = false;
      break;
    case WM_LBUTTONDBLCLK:
      // The release after a double click is no click of its own.
      pressed_ = false;
      Raise(*this, "OnDblClick", OnDblClick);
      return 0;
    case WM_CHAR:
      if (!PressKey(wparam)) return 0;
      break;
    default:
      break;
  }
  return DefaultMessage(message, wparam, lparam);
}

}  // namespace shotfeed::forms
