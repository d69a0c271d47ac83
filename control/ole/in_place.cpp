// In-place activation: IOleInPlaceObject (with IOleWindow), IOleInPlaceActiveObject and
// the site protocol a container expects. The form's window is the control's window: it
// becomes a child of the site's window at the given rectangle, and goes back to the
// parking window when the control is deactivated.
#include "control/control_object.h"

#include "platform/forms/form.h"

namespace shotfeed {

namespace {

// IOleControlSite::TranslateAccelerator's key modifiers (the KEYMODIFIERS flags, which
// the headers here lack).
DWORD KeyModifiers() noexcept {
  DWORD keys = 0;
  if (GetKeyState(VK_SHIFT) < 0) keys |= 1;
  if (GetKeyState(VK_CONTROL) < 0) keys |= 2;
  if (GetKeyState(VK_MENU) < 0) keys |= 4;
  return keys;
}

}  // namespace

HRESULT TFormShotfeedImpl::Activate(bool ui, LPCRECT bounds) noexcept {
  if (!client_site_ || !form_) return E_UNEXPECTED;
  const com::KeepAlive hold(*this);
  HRESULT hr = BecomeInPlaceActive(bounds);
  if (SUCCEEDED(hr) && ui) hr = BecomeUIActive();
  if (SUCCEEDED(hr) && client_site_) client_site_->ShowObject();
  return hr;
}

HRESULT TFormShotfeedImpl::BecomeInPlaceActive(LPCRECT bounds) noexcept {
  if (!in_place_active_) {
    if (!SiteAs(IID_IOleInPlaceSite, in_place_site_)) return E_NOINTERFACE;
    if (in_place_site_->CanInPlaceActivate() != S_OK) {
      in_place_site_.Reset();
      return E_FAIL;
    }
    const HRESULT hr = in_place_site_->OnInPlaceActivate();
    if (FAILED(hr)) {
      in_place_site_.Reset();
      return hr;
    }
    in_place_active_ = true;
  }
  IOleInPlaceSite* site = in_place_site_.Get();
  HWND parent = nullptr;
  if (FAILED(site->GetWindow(&parent)) || !parent) return E_FAIL;
  RECT position{}, clip{};
  OLEINPLACEFRAMEINFO info{};
  info.cb = sizeof info;
  frame_.Reset();
  ui_window_.Reset();
  const HRESULT hr = site->GetWindowContext(frame_.Receive(), ui_window_.Receive(), &position, &clip, &info);
  if (FAILED(hr)) return hr;
  // The rectangle of the verb is what the container asks for now; it wins over the
  // context's, which some containers do not keep up to date.
  if (bounds) position = *bounds;
  if (form_->Handle() && GetParent(form_->Handle()) != parent) {
    try {
      form_->SetParentWindow(parent);
    } catch (...) {
      return E_FAIL;
    }
  }
  Place(position, clip, true);
  return S_OK;
}

HRESULT TFormShotfeedImpl::BecomeUIActive() noexcept {
  if (ui_active_) return S_OK;
  const HRESULT hr = in_place_site_->OnUIActivate();
  if (FAILED(hr)) return hr;
  ui_active_ = true;
  if (form_ && form_->Handle()) {
    const HWND focus = GetFocus();
    if (focus != form_->Handle() && !IsChild(form_->Handle(), focus)) SetFocus(form_->Handle());
  }
  IOleInPlaceActiveObject* active = this;
  if (frame_) frame_->SetActiveObject(active, nullptr);
  if (ui_window_) ui_window_->SetActiveObject(active, nullptr);
  // The control needs no tool space.
  if (frame_) frame_->SetBorderSpace(nullptr);
  if (ui_window_) ui_window_->SetBorderSpace(nullptr);
  return S_OK;
}

void TFormShotfeedImpl::Place(const RECT& position, const RECT& clip, bool show) noexcept {
  const HWND window = form_ ? form_->Handle() : nullptr;
  if (!window) return;
  const int width = position.right - position.left, height = position.bottom - position.top;
  SetWindowPos(window, nullptr, position.left, position.top, width > 0 ? width : 0, height > 0 ? height : 0,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // What lies outside the clipping rectangle is not shown: a region in the window's own
  // coordinates, or none when the whole window is visible.
  RECT visible{};
  IntersectRect(&visible, &position, &clip);
  if (EqualRect(&visible, &position)) {
    SetWindowRgn(window, nullptr, TRUE);
  } else {
    OffsetRect(&visible, -position.left, -position.top);
    HRGN region = CreateRectRgnIndirect(&visible);
    if (region && !SetWindowRgn(window, region, TRUE)) DeleteObject(region);
  }
  if (show) ShowWindow(window, SW_SHOWNA);
}

void TFormShotfeedImpl::HideForm() noexcept {
  if (form_ && form_->Handle()) ShowWindow(form_->Handle(), SW_HIDE);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = form_ ? form_->Handle() : nullptr;
  return *window ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::InPlaceDeactivate() {
  if (!in_place_active_) return S_OK;
  const com::KeepAlive hold(*this);
  UIDeactivate();
  in_place_active_ = false;
  HideForm();
  if (form_ && form_->Handle()) {
    SetWindowRgn(form_->Handle(), nullptr, FALSE);
    try {
      form_->SetParentWindow(nullptr);
    } catch (...) {
      // Still hidden in the container's window; it goes with the control.
    }
  }
  frame_.Reset();
  ui_window_.Reset();
  if (IOleInPlaceSite* site = in_place_site_.Detach()) {
    site->OnInPlaceDeactivate();
    site->Release();
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::UIDeactivate() {
  if (!ui_active_) return S_OK;
  const com::KeepAlive hold(*this);
  ui_active_ = false;
  if (ui_window_) ui_window_->SetActiveObject(nullptr, nullptr);
  if (frame_) frame_->SetActiveObject(nullptr, nullptr);
  if (in_place_site_) in_place_site_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetObjectRects(LPCRECT position, LPCRECT clip) {
  if (!position || !clip) return E_INVALIDARG;
  // Before activation there is no place to move to; the activation brings its own. A
  // control hidden by its verb stays hidden where it is moved to.
  if (in_place_active_) Place(*position, *clip, false);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

// No accelerators of its own: the container's control site gets the chance.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::TranslateAccelerator(LPMSG msg) {
  if (!msg) return E_INVALIDARG;
  com::ComPtr<IOleControlSite> site;
  if (!SiteAs(IID_IOleControlSite, site)) return S_FALSE;
  return site->TranslateAccelerator(msg, KeyModifiers()) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::EnableModeless(BOOL) { return S_OK; }

void TFormShotfeedImpl::OnFormMessage(UINT message) noexcept {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // A click in an in-place active control makes it UI active.
      if (in_place_active_ && !ui_active_) {
        const com::KeepAlive hold(*this);
        BecomeUIActive();
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (in_place_active_) {
        com::ComPtr<IOleControlSite> site;
        if (SiteAs(IID_IOleControlSite, site)) {
          const com::KeepAlive hold(*this);
          site->OnFocus(message == WM_SETFOCUS);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace shotfeed
