// IOleObject: the site, the verbs, the extent, the advise holder and Close. User type,
// miscellaneous status and verbs come from the class's registration.
#include "control/ole/ole_face.h"

#include "platform/forms/form.h"
#include "platform/forms/module.h"

namespace shotfeed {

OleFace::OleFace(com::ObjectRoot& owner, ControlEvents& events, REFCLSID clsid) noexcept
    : owner_(owner), events_(events), clsid_(clsid) {}

OleFace::~OleFace() { DetachForm(); }

void OleFace::AttachForm(forms::Form& form) noexcept {
  form_ = &form;
  TakeExtentFromForm();
}

void OleFace::TakeExtentFromForm() noexcept {
  if (!form_) return;
  RECT r{};
  GetWindowRect(form_->Handle(), &r);
  extent_ = forms::ScreenPixelsToHimetric(r.right - r.left, r.bottom - r.top);
}

void OleFace::DetachForm() noexcept {
  inPlaceActive_ = uiActive_ = false;
  frame_.Reset();
  uiWindow_.Reset();
  inPlaceSite_.Reset();
  clientSite_.Reset();
  adviseHolder_.Reset();
  form_ = nullptr;
}

HRESULT STDMETHODCALLTYPE OleFace::SetClientSite(IOleClientSite* site) {
  if (site) site->AddRef();
  clientSite_.Reset();
  *clientSite_.Receive() = site;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OleFace::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = clientSite_.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

// The names a container gives are for an open editing window, which this control has not.
HRESULT STDMETHODCALLTYPE OleFace::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT STDMETHODCALLTYPE OleFace::Close(DWORD saveOption) {
  const com::KeepAlive hold(owner_);
  // Deactivation parks the form again, so it outlives the container's window.
  const HRESULT hr = InPlaceDeactivate();
  if (FAILED(hr)) return hr;
  // A control asks no question: prompting saves as "if dirty" does.
  if ((saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE) && clientSite_ && NeedsSave()) {
    clientSite_->SaveObject();
    if (adviseHolder_) adviseHolder_->SendOnSave();
  }
  if (adviseHolder_) adviseHolder_->SendOnClose();
  // The view's sink belongs to the running control: a container whose site is that sink
  // and that only closes would otherwise keep the two alive through each other.
  View().SetAdvise(0, 0, nullptr);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OleFace::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE OleFace::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE OleFace::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE OleFace::GetClipboardData(DWORD, IDataObject** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE OleFace::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT bounds) {
  switch (verb) {
    case OLEIVERB_INPLACEACTIVATE:
      return Activate(false, bounds);
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    // An inside-out control has no window of its own to open: it opens where it stands.
    case OLEIVERB_OPEN:
      return Activate(true, bounds);
    case OLEIVERB_HIDE:
      if (!inPlaceActive_) return S_OK;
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

HRESULT STDMETHODCALLTYPE OleFace::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  return OleRegEnumVerbs(clsid_, verbs);
}

HRESULT STDMETHODCALLTYPE OleFace::Update() { return S_OK; }

HRESULT STDMETHODCALLTYPE OleFace::IsUpToDate() { return S_OK; }

HRESULT STDMETHODCALLTYPE OleFace::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OleFace::GetUserType(DWORD form, LPOLESTR* userType) {
  if (!userType) return E_POINTER;
  *userType = nullptr;
  return OleRegGetUserType(clsid_, form, userType);
}

// Only kept: the window's size comes from the container's rectangles, since some
// containers give extents that do not match them.
HRESULT STDMETHODCALLTYPE OleFace::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_INVALIDARG;
  extent_ = *size;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OleFace::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;  // the documented answer for an aspect it has not
  *size = extent_;
  return S_OK;
}

HRESULT OleFace::AdviseHolder(IOleAdviseHolder** holder) noexcept {
  if (!adviseHolder_) {
    const HRESULT hr = CreateOleAdviseHolder(adviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  *holder = adviseHolder_.Get();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OleFace::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  if (!sink) return E_INVALIDARG;
  IOleAdviseHolder* holder = nullptr;
  const HRESULT hr = AdviseHolder(&holder);
  return FAILED(hr) ? hr : holder->Advise(sink, connection);
}

HRESULT STDMETHODCALLTYPE OleFace::Unadvise(DWORD connection) {
  return adviseHolder_ ? adviseHolder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE OleFace::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise) return E_POINTER;
  *advise = nullptr;
  IOleAdviseHolder* holder = nullptr;
  const HRESULT hr = AdviseHolder(&holder);
  return FAILED(hr) ? hr : holder->EnumAdvise(advise);
}

HRESULT STDMETHODCALLTYPE OleFace::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = 0;
  return OleRegGetMiscStatus(clsid_, aspect, status);
}

HRESULT STDMETHODCALLTYPE OleFace::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

}  // namespace shotfeed
