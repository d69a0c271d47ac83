/*
 * Plays the container for an embedded control and writes down what the control asks of it. The
 * control reaches each role through QueryInterface, and every role is the same object, so they
 * share one log, one reference count and one set of bounds. During activation GetWindowContext
 * hands the object out again as the frame, and SetActiveObject then keeps the control's active
 * object until it is replaced or the site is destroyed. Ambient colours, font and user mode are
 * answered by Invoke. Features the site lacks are refused with an error code or accepted as
 * no-ops, often without a log entry.
 */
#include "host/ole_site.h"

#include <cstdio>
#include <utility>

namespace shotfeed::host {

namespace {

// RGB puts red in the lowest byte, so this is 0x00604020 as the number a control receives.
constexpr COLORREF kAmbientBackColor = RGB(0x20, 0x40, 0x60);
constexpr COLORREF kAmbientForeColor = RGB(0xF0, 0xE0, 0xD0);

// Builds log entries such as "OnFocus(1)". The buffer holds 63 characters and a terminator;
// snprintf cuts off anything longer.
std::string WithNumber(const char* name, long value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s(%ld)", name, value);
  return text;
}

}  // namespace

// The font size is a CY, an integer scaled by 10000, so 90000 means 9 points. If the font cannot
// be created the site still works, and Invoke then reports the font property as not found.
OleSite::OleSite(HWND parent, const RECT& bounds) noexcept : parent_(parent), bounds_(bounds) {
  FONTDESC font{sizeof font, const_cast<LPOLESTR>(L"Arial"), {90000, 0}, FW_NORMAL, ANSI_CHARSET, FALSE, FALSE, FALSE};
  if (FAILED(OleCreateFontIndirect(&font, IID_IFontDisp, reinterpret_cast<void**>(&font_)))) font_ = nullptr;
}

// Gives back the two references the site owns itself. The site's own count plays no part here.
OleSite::~OleSite() {
  if (active_) active_->Release();
  if (font_) font_->Release();
}

void OleSite::Record(std::string call) { calls_.push_back(std::move(call)); }

// The exchange leaves an empty log behind, so each call returns only what was recorded since the
// previous one.
std::vector<std::string> OleSite::TakeCalls() { return std::exchange(calls_, {}); }

HRESULT STDMETHODCALLTYPE OleSite::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Each base has its own vtable, so the cast decides which pointer the caller gets. IUnknown
  // always goes through IOleClientSite, because COM compares IUnknown pointers to tell whether two
  // interfaces belong to one object. IOleWindow is a base of both the in-place site and the frame,
  // so one of them has to be picked.
  if (iid == IID_IUnknown || iid == IID_IOleClientSite)
    *out = static_cast<IOleClientSite*>(this);
  else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
    *out = static_cast<IOleInPlaceSite*>(this);
  else if (iid == IID_IOleControlSite)
    *out = static_cast<IOleControlSite*>(this);
  else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
    *out = static_cast<IOleInPlaceFrame*>(this);
  else if (iid == IID_IDispatch)
    *out = static_cast<IDispatch*>(this);
  else
    return E_NOINTERFACE;
  // The reference belongs to the caller, who must release it. An unknown interface returns
  // earlier, with a null pointer and the count unchanged.
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE OleSite::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
// Reaching zero does not delete the object. Whoever created the site decides its lifetime and must
// keep it alive while the control holds pointers to it.
ULONG STDMETHODCALLTYPE OleSite::Release() { return static_cast<ULONG>(InterlockedDecrement(&references_)); }

// IOleClientSite --------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE OleSite::SaveObject() {
  Record("SaveObject");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE OleSite::GetContainer(IOleContainer** container) {
  // The out pointer is cleared even though the call fails, so the caller is not left with a stray
  // value.
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}
HRESULT STDMETHODCALLTYPE OleSite::ShowObject() {
  Record("ShowObject");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::OnShowWindow(BOOL show) {
  Record(WithNumber("OnShowWindow", show));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// IOleWindow ------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE OleSite::GetWindow(HWND* window) {
  // This one body serves both the in-place site and the frame, so the log entry does not tell
  // which of them was asked.
  Record("GetWindow");
  if (window == nullptr) return E_POINTER;
  *window = parent_;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// IOleInPlaceSite -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE OleSite::CanInPlaceActivate() {
  Record("CanInPlaceActivate");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::OnInPlaceActivate() {
  Record("OnInPlaceActivate");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::OnUIActivate() {
  Record("OnUIActivate");
  return S_OK;
}
// Tells the control where to sit and which frame to talk to. Position and clip are both the
// current bounds, so a later SetBounds shows only when the control asks again. The null document
// says that the frame window is also the document window.
HRESULT STDMETHODCALLTYPE OleSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                                    RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) {
  Record("GetWindowContext");
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr)
    return E_POINTER;
  *frame = static_cast<IOleInPlaceFrame*>(this);
  // The frame pointer is a new reference for the control to release; without this the control's
  // Release would unbalance the count.
  AddRef();
  *document = nullptr;
  *position = bounds_;
  *clip = bounds_;
  info->cb = sizeof *info;
  info->fMDIApp = FALSE;
  info->hwndFrame = parent_;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE OleSite::OnUIDeactivate(BOOL undoable) {
  Record(WithNumber("OnUIDeactivate", undoable));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::OnInPlaceDeactivate() {
  Record("OnInPlaceDeactivate");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::DiscardUndoState() { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::DeactivateAndUndo() { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::OnPosRectChange(const RECT*) {
  Record("OnPosRectChange");
  return S_OK;
}

// IOleControlSite -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE OleSite::OnControlInfoChanged() {
  Record("OnControlInfoChanged");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::LockInPlaceActive(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::GetExtendedControl(IDispatch** control) {
  if (control) *control = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE OleSite::TransformCoords(POINTL*, POINTF*, DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE OleSite::TranslateAccelerator(MSG*, DWORD modifiers) {
  Record(WithNumber("TranslateAccelerator", static_cast<long>(modifiers)));
  // S_FALSE says the site did not use the key, which leaves it to the control.
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE OleSite::OnFocus(BOOL got) {
  Record(WithNumber("OnFocus", got));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::ShowPropertyFrame() { return E_NOTIMPL; }

// IOleInPlaceUIWindow and IOleInPlaceFrame -----------------------------------------------

HRESULT STDMETHODCALLTYPE OleSite::GetBorder(RECT*) { return INPLACE_E_NOTOOLSPACE; }
HRESULT STDMETHODCALLTYPE OleSite::RequestBorderSpace(const BORDERWIDTHS*) { return INPLACE_E_NOTOOLSPACE; }
HRESULT STDMETHODCALLTYPE OleSite::SetBorderSpace(const BORDERWIDTHS* widths) {
  Record(widths ? "SetBorderSpace(widths)" : "SetBorderSpace(null)");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) {
  Record(object ? "SetActiveObject(object)" : "SetActiveObject(null)");
  // The new object is referenced before the old one is released. If both are the same object and
  // the site holds its last reference, the other order would destroy it while it is being stored.
  // Null just drops the current object.
  if (object) object->AddRef();
  if (active_) active_->Release();
  active_ = object;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::RemoveMenus(HMENU) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::EnableModeless(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleSite::TranslateAccelerator(MSG*, WORD) { return S_FALSE; }

// IDispatch: ambient properties --------------------------------------------------------

HRESULT STDMETHODCALLTYPE OleSite::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE OleSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}
HRESULT STDMETHODCALLTYPE OleSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE OleSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                          EXCEPINFO*, UINT*) {
  // Recorded before any check, so refused and unknown properties show up in the log too.
  Record(WithNumber("Ambient", id));
  // Tests the bit rather than equality, since callers may combine property-get with the method
  // flag.
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr || params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  if (result == nullptr) return E_POINTER;
  // Sets the type to VT_EMPTY without freeing earlier content, so an unknown id leaves an empty
  // result.
  VariantInit(result);
  switch (id) {
    case DISPID_AMBIENT_BACKCOLOR:
      V_VT(result) = VT_I4;
      V_I4(result) = static_cast<LONG>(kAmbientBackColor);
      return S_OK;
    case DISPID_AMBIENT_FORECOLOR:
      V_VT(result) = VT_I4;
      V_I4(result) = static_cast<LONG>(kAmbientForeColor);
      return S_OK;
    case DISPID_AMBIENT_FONT:
      if (font_ == nullptr) return DISP_E_MEMBERNOTFOUND;
      // The VARIANT owns a reference that VariantClear releases, so the site's own one must stay
      // untouched.
      font_->AddRef();
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = font_;
      return S_OK;
    case DISPID_AMBIENT_USERMODE:
      V_VT(result) = VT_BOOL;
      // VARIANT_TRUE is -1, not the 1 of a BOOL.
      V_BOOL(result) = VARIANT_TRUE;
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace shotfeed::host
