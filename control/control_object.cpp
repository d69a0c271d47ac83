#include "control/control_object.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

namespace {

using Self = TFormShotfeedImpl;

// QueryInterface answers these, in this order; the first row is the object's identity.
// The standard control interfaces (view, in-place, OLE object, persistence, data)
// take their places before these rows, the identity row first.
const com::InterfaceEntry kInterfaces[] = {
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
      dispatchInfo_(LIBID_ShotfeedProj, LibraryMajorVersion, LibraryMinorVersion, IID_IShotfeed),
      classInfo_(LIBID_ShotfeedProj, LibraryMajorVersion, LibraryMinorVersion, CLSID_FormShotfeed) {}

// Every sink goes before the form does, so none hears the form's destruction.
TFormShotfeedImpl::~TFormShotfeedImpl() {
  DisconnectAll();
  font_.Detach();  // a host may keep the font object; it must not reach the form any more
  form_.reset();
}

const com::InterfaceEntry* TFormShotfeedImpl::Interfaces() const noexcept { return kInterfaces; }

// The form is parked until a host places it; its creation hands its components to Sets.
HRESULT TFormShotfeedImpl::FinalConstruct() {
  form_ = CreateFormShotfeed();
  HookFormEvents(*form_);
  return S_OK;
}

// IDispatch ------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetTypeInfoCount(UINT* count) {
  return com::dispatch::GetTypeInfoCount(count);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  return com::dispatch::GetTypeInfo(dispatchInfo_, index, lcid, info);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid,
                                                           DISPID* ids) {
  return com::dispatch::GetIDsOfNames(dispatchInfo_, names, count, lcid, ids);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                                    VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  return com::dispatch::Invoke(dispatchInfo_, static_cast<IShotfeed*>(this), id, lcid, flags, params, result,
                               exception, argError);
}

// IShotfeed ------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Ping(VARIANT* State) {
  if (!State) return E_POINTER;
  return ReportError([&]() -> HRESULT {
    // An out parameter: the caller's old content is neither read nor freed.
    V_VT(State) = VT_I4;
    V_I4(State) = 1;
    return S_OK;
  });
}


// IProvideClassInfo2 ---------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetClassInfo(ITypeInfo** info) {
  return com::GetClassInfoOf(classInfo_, info);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetGUID(DWORD kind, GUID* guid) {
  return com::GetGuidOf(DIID_IShotfeedEvents, kind, guid);
}

// ISupportErrorInfo ----------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::InterfaceSupportsErrorInfo(REFIID iid) {
  return Answers(iid) ? S_OK : S_FALSE;
}

}  // namespace shotfeed
