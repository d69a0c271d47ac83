#include "platform/forms/control.h"

#include <algorithm>
#include <exception>

#include "core/exception.h"
#include "platform/forms/form.h"
#include "platform/forms/module.h"

namespace shotfeed::forms {

LRESULT CALLBACK RoutingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A form that an event handler disposes of lives on until this returns, with the
  // windows this message still uses.
  const Form::DispatchScope scope;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* object = static_cast<Window*>(create->lpCreateParams);
    if (object != nullptr) {
      object->handle_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    }
  }
  auto* object = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (object == nullptr) return DefWindowProcW(window, message, wparam, lparam);

  LRESULT result = 0;
  try {
    bool discarded = false;
    if (message == WM_SETFOCUS) {
      // Focus on any window of a form makes that form the focused one.
      if (auto* control = dynamic_cast<Control*>(object))
        if (Form* form = control->ParentForm()) form->FocusEntered();
    } else if (message == WM_CHAR) {
      // With KeyPreview the form sees a child's character first and may change or drop it.
      if (auto* control = dynamic_cast<Control*>(object)) {
        Form* form = control->ParentForm();
        if (form != nullptr && form->KeyPreview()) discarded = !form->PressKey(wparam);
      }
    }
    if (!discarded) result = object->HandleMessage(message, wparam, lparam);
  } catch (const std::exception& error) {
    // A window procedure is called from the system; nothing may unwind through it.
    Trace("error in a window procedure", error.what());
  } catch (...) {
    Trace("error in a window procedure", "unknown");
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    object->handle_ = nullptr;
  }
  return result;
}

Window* WindowFromHandle(HWND window) noexcept {
  if (window == nullptr || !IsWindow(window)) return nullptr;
  // Only our own classes keep an object in the user data; anyone else's is theirs.
  if (GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&RoutingWindowProc) ||
      reinterpret_cast<HINSTANCE>(GetClassLongPtrW(window, GCLP_HMODULE)) != ModuleInstance())
    return nullptr;
  return reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

Window::~Window() { DestroyHandle(); }

void Window::DestroyHandle() noexcept {
  if (handle_ != nullptr) {
    HWND window = handle_;
    // Messages sent while the window goes no longer reach this half-destroyed object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    handle_ = nullptr;
    DestroyWindow(window);
  }
}

void Window::CreateHandle(DWORD ex_style, DWORD style, HWND parent, int left, int top, int width,
                          int height, const wchar_t* class_name) {
  const wchar_t* name = class_name != nullptr ? WindowClassName(class_name) : WindowClassName();
  HWND window = CreateWindowExW(ex_style, name, L"", style, left, top, width, height, parent, nullptr,
                                ModuleInstance(), this);
  if (window == nullptr) throw Exception("Error creating window");
}

LRESULT Window::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefaultMessage(message, wparam, lparam);
}

LRESULT Window::DefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(handle_, message, wparam, lparam);
}

Control::Control(Container* parent) : parent_(parent) {
  if (parent_ != nullptr) parent_->controls_.push_back(this);
}

Control::~Control() {
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

Form* Control::ParentForm() const noexcept {
  for (Container* c = parent_; c != nullptr; c = c->ParentContainer())
    if (Form* form = c->AsForm()) return form;
  return nullptr;
}

void Control::SetAlign(Align align) {
  if (align_ == align) return;
  align_ = align;
  if (parent_ != nullptr) parent_->AlignControls();
}

void Control::SetBounds(int left, int top, int width, int height) {
  bounds_ = RECT{left, top, left + width, top + height};
  PlaceWindow();
  if (align_ != Align::None && parent_ != nullptr) parent_->AlignControls();
}

void Control::PlaceWindow() noexcept {
  if (Handle() == nullptr) return;
  SetWindowPos(Handle(), nullptr, bounds_.left, bounds_.top, bounds_.right - bounds_.left,
               bounds_.bottom - bounds_.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

uint32_t Control::Color() const noexcept {
  if (parent_color_ && parent_ != nullptr) return parent_->Color();
  return color_;
}

void Control::SetColor(uint32_t color) {
  color_ = color;
  parent_color_ = false;
  Invalidate();
}

void Control::Invalidate() noexcept {
  if (Handle() != nullptr) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void GraphicControl::Invalidate() noexcept {
  if (Parent() == nullptr || Parent()->Handle() == nullptr) return;
  // A hidden window repaints as a whole when it is shown; until then the mark would only
  // cost a call to the window system (each new picture of a hidden form makes one).
  if (!IsWindowVisible(Parent()->Handle())) return;
  const RECT bounds = Bounds();
  InvalidateRect(Parent()->Handle(), &bounds, FALSE);
}

void GraphicControl::PlaceWindow() noexcept {
  // The old place is gone with the move; the parent repaints as a whole.
  if (Parent() != nullptr && Parent()->Handle() != nullptr) InvalidateRect(Parent()->Handle(), nullptr, FALSE);
}

void Container::PaintGraphicControls(HDC dc) {
  for (Control* c : controls_) {
    auto* graphic = dynamic_cast<GraphicControl*>(c);
    if (graphic == nullptr) continue;
    const RECT bounds = c->bounds_;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) continue;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    SetViewportOrgEx(dc, origin.x + bounds.left, origin.y + bounds.top, nullptr);
    try {
      graphic->Draw(dc);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
}

void Container::ExcludeOpaqueAreas(HDC dc) const noexcept {
  for (Control* c : controls_) {
    const auto* graphic = dynamic_cast<const GraphicControl*>(c);
    if (graphic == nullptr) continue;
    const RECT bounds = c->bounds_;
    RECT opaque = graphic->OpaqueArea();
    OffsetRect(&opaque, bounds.left, bounds.top);
    RECT covered{};
    if (IntersectRect(&covered, &opaque, &bounds))
      ExcludeClipRect(dc, covered.left, covered.top, covered.right, covered.bottom);
  }
}

namespace {

LONG Round(double v) noexcept { return static_cast<LONG>(v < 0 ? v - 0.5 : v + 0.5); }

// The same rectangle with left <= right and top <= bottom.
RECT Ordered(const RECT& r) noexcept {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

}  // namespace

void Container::DrawGraphicControlsScaled(HDC dc, double origin_x, double origin_y, double scale_x, double scale_y) {
  // Edges keep the target's orientation: a mapping mode may run its axes either way.
  const auto map = [&](const RECT& r) {
    return RECT{Round(origin_x + r.left * scale_x), Round(origin_y + r.top * scale_y),
                Round(origin_x + r.right * scale_x), Round(origin_y + r.bottom * scale_y)};
  };
  for (Control* c : controls_) {
    if (auto* inner = dynamic_cast<Container*>(c)) {
      HWND window = c->Handle();
      if (window == nullptr || (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) == 0) continue;
      POINT at{0, 0};
      MapWindowPoints(window, Handle(), &at, 1);
      inner->DrawGraphicControlsScaled(dc, origin_x + at.x * scale_x, origin_y + at.y * scale_y, scale_x, scale_y);
      continue;
    }
    auto* graphic = dynamic_cast<GraphicControl*>(c);
    if (graphic == nullptr) continue;
    const RECT bounds = c->bounds_;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) continue;
    const RECT area = map(bounds);
    const int saved = SaveDC(dc);
    const RECT clip = Ordered(area);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    // A window in this container (a capture preview) lies above its windowless controls.
    for (HWND child = GetWindow(Handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
      RECT place{};
      GetWindowRect(child, &place);
      MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
      const RECT covered = Ordered(map(place));
      ExcludeClipRect(dc, covered.left, covered.top, covered.right, covered.bottom);
    }
    try {
      graphic->DrawScaled(dc, area);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
}

void Container::EnableAlign() {
  if (align_level_ > 0 && --align_level_ == 0) AlignControls();
}

RECT Container::AlignRect() const noexcept {
  RECT rect{};
  if (Handle() != nullptr) GetClientRect(Handle(), &rect);
  return rect;
}

void Container::AlignControls() {
  if (align_level_ > 0) return;
  RECT rest = AlignRect();
  for (Control* c : controls_) {
    if (c->align_ != Align::Bottom) continue;
    const int height = c->bounds_.bottom - c->bounds_.top;
    const int top = std::max(rest.top, rest.bottom - height);
    c->bounds_ = RECT{rest.left, top, rest.right, top + height};
    c->PlaceWindow();
    rest.bottom = top;
  }
  for (Control* c : controls_) {
    if (c->align_ != Align::Client) continue;
    c->bounds_ = rest;
    c->PlaceWindow();
  }
}

}  // namespace shotfeed::forms
