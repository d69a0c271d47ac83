// IOleObject: the site, the verbs, the extent, the advise holder and Close. User type,
// miscellaneous status and verbs come from the class's registration.
#include "control/control_object.h"

#include "platform/forms/form.h"
#include "platform/forms/module.h"

namespace shotfeed {

void TFormShotfeedImpl::TakeExtentFromForm() noexcept {
  if (!form_) return;
  RECT r{};
  GetWindowRect(form_->Handle(), &r);
  extent_ = forms::ScreenPixelsToHimetric(r.right - r.left, r.bottom - r.top);
}

void TFormShotfeedImpl::DetachSite() noexcept {
  in_place_active_ = ui_active_ = false;
  frame_.Reset();
  ui_window_.Reset();
  in_place_site_.Reset();
  client_site_.Reset();
  advise_holder_.Reset();
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetClientSite(IOleClientSite* site) {
  if (site) site->AddRef();
  client_site_.Reset();
  *client_site_.Receive() = site;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = client_site_.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

// The names a container gives are for an open editing window, which this control has not.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Close(DWORD saveOption) {
  const com::KeepAlive hold(*this);
  // Deactivation parks the form again, so it outlives the container's window.
  const HRESULT hr = InPlaceDeactivate();
  if (FAILED(hr)) return hr;
  // A control asks no question: prompting saves as "if dirty" does.
  if ((saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE) && client_site_ && dirty_) {
    client_site_->SaveObject();
    if (advise_holder_) advise_holder_->SendOnSave();
  }
  if (advise_holder_) advise_holder_->SendOnClose();
  // The view's sink belongs to the running control: a container whose site is that sink
  // and that only closes would otherwise keep the two alive through each other.
  SetAdvise(0, 0, nullptr);  // the control's own view, not an aggregator's
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetClipboardData(DWORD, IDataObject** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT bounds) {
  switch (verb) {
    case OLEIVERB_INPLACEACTIVATE:
      return Activate(false, bounds);
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    // An inside-out control has no window of its own to open: it opens where it stands.
    case OLEIVERB_OPEN:
      return Activate(true, bounds);
    case OLEIVERB_HIDE:
      if (!in_place_active_) return S_OK;
      UIDeactivate();
      HideForm();
      return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
    // The primary verb is the one registered verb, "Properties"; the control has no
    // property page to show.
    case OLEIVERB_PRIMARY:
    case OLEIVERB_PROPERTIES:
      return S_OK;
    default:
      // A positive verb the control does not know is taken as the primary one.
      return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
  }
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  return OleRegEnumVerbs(ClassId(), verbs);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Update() { return S_OK; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::IsUpToDate() { return S_OK; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = ClassId();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetUserType(DWORD form, LPOLESTR* userType) {
  if (!userType) return E_POINTER;
  *userType = nullptr;
  return OleRegGetUserType(ClassId(), form, userType);
}

// Only kept: the window's size comes from the container's rectangles, since some
// containers give extents that do not match them.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_INVALIDARG;
  extent_ = *size;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;  // the documented answer for an aspect it has not
  *size = extent_;
  return S_OK;
}

HRESULT TFormShotfeedImpl::AdviseHolder(IOleAdviseHolder** holder) noexcept {
  if (!advise_holder_) {
    const HRESULT hr = CreateOleAdviseHolder(advise_holder_.Receive());
    if (FAILED(hr)) return hr;
  }
  *holder = advise_holder_.Get();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  if (!sink) return E_INVALIDARG;
  IOleAdviseHolder* holder = nullptr;
  const HRESULT hr = AdviseHolder(&holder);
  return FAILED(hr) ? hr : holder->Advise(sink, connection);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Unadvise(DWORD connection) {
  return advise_holder_ ? advise_holder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise) return E_POINTER;
  *advise = nullptr;
  IOleAdviseHolder* holder = nullptr;
  const HRESULT hr = AdviseHolder(&holder);
  return FAILED(hr) ? hr : holder->EnumAdvise(advise);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = 0;
  return OleRegGetMiscStatus(ClassId(), aspect, status);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

}  // namespace shotfeed
