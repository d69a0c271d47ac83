#include "control/control_object.h"

#include "control/thread_claim.h"
#include "core/exception.h"
#include "platform/forms/module.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

namespace {

// The form's own window procedure while the control's stands in front of it. It is kept
// on the window, not in the control, so that a procedure a host put in front of the
// control's still reaches the form after the control has gone.
constexpr wchar_t kFormProcProperty[] = L"ShotfeedFormProc";

WNDPROC FormProcOf(HWND window) noexcept { return reinterpret_cast<WNDPROC>(GetPropW(window, kFormProcProperty)); }

// The control whose OLE face hears the window's activation messages; removed when the
// control goes, even where its procedure has to stay.
constexpr wchar_t kControlProperty[] = L"ShotfeedControl";

TFormShotfeedImpl* ControlOf(HWND window) noexcept {
  return static_cast<TFormShotfeedImpl*>(GetPropW(window, kControlProperty));
}

// The control's window procedure. Messages that the control itself answers (in-place
// activation) belong here, in front of the form's; all others go on to the form.
LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC form = FormProcOf(window);
  // A container called from here may release the control: its form then goes once
  // this message is handled, not while its procedure still runs.
  forms::Form::DispatchScope scope;
  if (TFormShotfeedImpl* control = ControlOf(window)) control->OnFormMessage(message);
  if (message == WM_NCDESTROY) {
    // The window goes before the control: its properties go with it.
    RemovePropW(window, kControlProperty);
    RemovePropW(window, kFormProcProperty);
    if (form && GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ControlWindowProc))
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(form));
  }
  if (!form) return DefWindowProcW(window, message, wparam, lparam);
  return CallWindowProcW(form, window, message, wparam, lparam);
}

using Self = TFormShotfeedImpl;

// QueryInterface answers these, in this order; the first row is the object's identity.
// One row per line; rows that share a pointer name the same base.
const com::InterfaceEntry kInterfaces[] = {
    {&IID_IViewObjectEx, com::InterfaceOf<Self, IViewObjectEx>},
    {&IID_IViewObject2, com::InterfaceOf<Self, IViewObjectEx>},
    {&IID_IViewObject, com::InterfaceOf<Self, IViewObjectEx>},
    {&IID_IOleInPlaceObject, com::InterfaceOf<Self, IOleInPlaceObject>},
    {&IID_IOleWindow, com::InterfaceOf<Self, IOleInPlaceObject>},
    {&IID_IOleInPlaceActiveObject, com::InterfaceOf<Self, IOleInPlaceActiveObject>},
    {&IID_IOleControl, com::InterfaceOf<Self, IOleControl>},
    {&IID_IOleObject, com::InterfaceOf<Self, IOleObject>},
    {&IID_IQuickActivate, com::InterfaceOf<Self, IQuickActivate>},
    {&IID_IPersistStorage, com::InterfaceOf<Self, IPersistStorage>},
    {&IID_IPersistStreamInit, com::InterfaceOf<Self, IPersistStreamInit>},
    {&IID_ISpecifyPropertyPages, com::InterfaceOf<Self, ISpecifyPropertyPages>},
    {&IID_IDataObject, com::InterfaceOf<Self, IDataObject>},
    {&IID_ISimpleFrameSite, com::InterfaceOf<Self, ISimpleFrameSite>},
    {&IID_IProvideClassInfo, com::InterfaceOf<Self, IProvideClassInfo2>},
    {&IID_IProvideClassInfo2, com::InterfaceOf<Self, IProvideClassInfo2>},
    {&IID_IConnectionPointContainer, com::InterfaceOf<Self, IConnectionPointContainer>},
    {&IID_ISupportErrorInfo, com::InterfaceOf<Self, ISupportErrorInfo>},
    {&IID_IShotfeed, com::InterfaceOf<Self, IShotfeed>},
    {&IID_IDispatch, com::InterfaceOf<Self, IShotfeed>},
    {nullptr, nullptr},
};

}  // namespace

TFormShotfeedImpl::TFormShotfeedImpl(com::Module& module, IUnknown* outer) noexcept
    : com::ObjectRoot(module, outer),
      ControlEvents(*this, module),
      dispatch_info_(LIBID_ShotfeedProj, LibraryMajorVersion, LibraryMinorVersion, IID_IShotfeed),
      class_info_(LIBID_ShotfeedProj, LibraryMajorVersion, LibraryMinorVersion, CLSID_FormShotfeed) {
  font_.OnHostChange = [this] { MarkDirty(); };
}

// Every sink goes before the form does, so none hears the form's destruction. When a
// sink released the control from inside one of the form's events, the form is deleted
// once that event's message has returned.
TFormShotfeedImpl::~TFormShotfeedImpl() {
  if (form_) form_->Image.OnChange = nullptr;
  DisconnectView();
  DisconnectAll();
  DetachSite();
  font_.Detach();  // a host may keep the font object; it must not reach the form any more
  GiveBackWindowProc();
  forms::Form::Dispose(form_.release());
}

const com::InterfaceEntry* TFormShotfeedImpl::Interfaces() const noexcept { return kInterfaces; }

// The form is parked until a host places it; its creation hands its components to Sets.
HRESULT TFormShotfeedImpl::FinalConstruct() {
  try {
    form_ = CreateFormShotfeed();
  } catch (const WrongThread& refused) {
    com::PublishErrorInfo(GUID_NULL, CLSID_FormShotfeed, refused.Message());
    return RPC_E_WRONG_THREAD;
  }
  TakeOverWindowProc();
  HookFormEvents(*form_);
  TakeExtentFromForm();
  form_->Image.OnChange = [this] { ContentChanged(); };
  return S_OK;
}

TFormShotfeed& TFormShotfeedImpl::Form() const {
  if (!form_) throw Exception("The control has no form");
  return *form_;
}

// The layout's client area, panel above status bar, at the screen's resolution.
SIZEL TFormShotfeedImpl::NaturalExtent() const noexcept {
  using namespace form_layout;
  const int ppi = forms::ScreenPixelsPerInch();
  const auto scale = [ppi](int v) { return ScaleFromDesign(v, ppi); };
  return forms::ScreenPixelsToHimetric(scale(kPanelWidth), scale(kPanelHeight) + scale(kStatusHeight));
}

void TFormShotfeedImpl::TakeOverWindowProc() {
  const HWND window = form_->Handle();
  const LONG_PTR own = GetWindowLongPtrW(window, GWLP_WNDPROC);
  if (!window || !own || !SetPropW(window, kFormProcProperty, reinterpret_cast<HANDLE>(own)))
    throw Exception("Cannot take over the form's window procedure");
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc));
  SetPropW(window, kControlProperty, this);
}

void TFormShotfeedImpl::GiveBackWindowProc() noexcept {
  const HWND window = form_ ? form_->Handle() : nullptr;
  if (!window) return;
  RemovePropW(window, kControlProperty);
  const WNDPROC own = FormProcOf(window);
  // A procedure put in front of the control's since then still calls it: the control's
  // stays, and goes on reaching the form through the property.
  if (!own || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&ControlWindowProc)) return;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
  RemovePropW(window, kFormProcProperty);
}

// IDispatch ------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetTypeInfoCount(UINT* count) {
  return com::dispatch::GetTypeInfoCount(count);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  return com::dispatch::GetTypeInfo(dispatch_info_, index, lcid, info);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                                           DISPID* ids) {
  return com::dispatch::GetIDsOfNames(dispatch_info_, iid, names, count, lcid, ids);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                                    VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  return com::dispatch::Invoke(dispatch_info_, static_cast<IShotfeed*>(this), id, iid, lcid, flags, params,
                               result, exception, argError);
}

// IProvideClassInfo2 ---------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetClassInfo(ITypeInfo** info) {
  return com::GetClassInfoOf(class_info_, info);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetGUID(DWORD kind, GUID* guid) {
  return com::GetGuidOf(DIID_IShotfeedEvents, kind, guid);
}

// ISupportErrorInfo ----------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::InterfaceSupportsErrorInfo(REFIID iid) {
  return Answers(iid) ? S_OK : S_FALSE;
}

}  // namespace shotfeed
