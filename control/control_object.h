// The control's COM class: the automation interface IShotfeed (dual), its type
// information, class information and error-information support, its events, and its
// OLE face (control/ole) through which containers site and activate it.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <memory>
#include <utility>

#include "ShotfeedProj_TLB.h"
#include "control/control_events.h"
#include "control/form_font.h"
#include "control/form_shotfeed.h"
#include "control/ole/control_view.h"
#include "control/ole/ole_face.h"
#include "platform/com/error_info.h"
#include "platform/com/handles.h"
#include "platform/com/object.h"
#include "platform/com/type_info.h"

namespace shotfeed {

class TFormShotfeedImpl : public com::ObjectRoot,
                          public ControlView,
                          public ShotfeedProj_TLB::IShotfeed,
                          public IPersistStreamInit,
                          public IPersistStorage,
                          public IProvideClassInfo2,
                          public ISupportErrorInfo,
                          public ControlEvents,
                          public OleFace {
 public:
  static const CLSID& ClassId() noexcept { return ShotfeedProj_TLB::CLSID_FormShotfeed; }

  // Runs inside CreateInstance's guard: an Exception here reaches the host as
  // DISP_E_EXCEPTION with error information, and the object is destroyed again.
  HRESULT FinalConstruct() override;

  // A saved property changed since the last load or save that cleared the flag.
  void MarkDirty() noexcept { dirty_ = true; }

  // IDispatch, from the type information of IShotfeed.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;

  // IShotfeed, in function-table order: the form properties.
  HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_AutoScroll(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_AutoScroll(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_AutoSize(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_AutoSize(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_AxBorderStyle(ShotfeedProj_TLB::TxActiveFormBorderStyle* Value) override;
  HRESULT STDMETHODCALLTYPE put_AxBorderStyle(ShotfeedProj_TLB::TxActiveFormBorderStyle Value) override;
  HRESULT STDMETHODCALLTYPE get_BorderWidth(long* Value) override;
  HRESULT STDMETHODCALLTYPE put_BorderWidth(long Value) override;
  HRESULT STDMETHODCALLTYPE get_Caption(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_Caption(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_Color(OLE_COLOR* Value) override;
  HRESULT STDMETHODCALLTYPE put_Color(OLE_COLOR Value) override;
  HRESULT STDMETHODCALLTYPE get_Font(IFontDisp** Value) override;
  HRESULT STDMETHODCALLTYPE put_Font(IFontDisp* Value) override;
  HRESULT STDMETHODCALLTYPE putref_Font(IFontDisp** Value) override;
  HRESULT STDMETHODCALLTYPE get_KeyPreview(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_KeyPreview(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_PixelsPerInch(long* Value) override;
  HRESULT STDMETHODCALLTYPE put_PixelsPerInch(long Value) override;
  HRESULT STDMETHODCALLTYPE get_PrintScale(ShotfeedProj_TLB::TxPrintScale* Value) override;
  HRESULT STDMETHODCALLTYPE put_PrintScale(ShotfeedProj_TLB::TxPrintScale Value) override;
  HRESULT STDMETHODCALLTYPE get_Scaled(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_Scaled(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_Active(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_DropTarget(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_DropTarget(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_HelpFile(BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE put_HelpFile(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_DoubleBuffered(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_DoubleBuffered(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_AlignDisabled(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibleDockClientCount(long* Value) override;
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* Value) override;
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL Value) override;

  // IShotfeed: the commands.
  HRESULT STDMETHODCALLTYPE SetSource(int Type) override;
  HRESULT STDMETHODCALLTYPE SetHeight(int Height) override;
  HRESULT STDMETHODCALLTYPE SetWidth(int Width) override;
  HRESULT STDMETHODCALLTYPE Connect(int Interval, VARIANT* State) override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE ObtainData(VARIANT* State) override;
  HRESULT STDMETHODCALLTYPE SaveToFile(BSTR Patch, VARIANT* State) override;
  HRESULT STDMETHODCALLTYPE ClearData() override;
  HRESULT STDMETHODCALLTYPE Ping(VARIANT* State) override;
  HRESULT STDMETHODCALLTYPE Continue() override;
  HRESULT STDMETHODCALLTYPE DeConnect() override;
  HRESULT STDMETHODCALLTYPE Refresh() override;
  HRESULT STDMETHODCALLTYPE SetHttpQuery(BSTR Query) override;
  HRESULT STDMETHODCALLTYPE SetLogin(BSTR Login) override;
  HRESULT STDMETHODCALLTYPE SetPassword(BSTR Password) override;

  // IPersistStreamInit and IPersistStorage: the form's saved properties in the component
  // stream format, in the host's stream or in the "Contents" stream of its storage.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE InitNew() override;
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override;

  // IProvideClassInfo2.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

  // ISupportErrorInfo: S_OK for every interface this object answers.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

 protected:
  TFormShotfeedImpl(com::Module& module, IUnknown* outer) noexcept;
  ~TFormShotfeedImpl() override;

  const com::InterfaceEntry* Interfaces() const noexcept override;

  // What the view draws and measures.
  forms::Form* ViewedForm() const noexcept override { return form_.get(); }
  SIZEL ViewExtent() const noexcept override { return Extent(); }
  SIZEL NaturalExtent() const noexcept override;
  // What the OLE face closes and saves.
  IViewObjectEx& View() noexcept override { return *this; }
  bool NeedsSave() const noexcept override { return dirty_; }

  // The error convention of every command and property accessor: the body's
  // Exception becomes error information for IShotfeed and DISP_E_EXCEPTION.
  template <class Body>
  static HRESULT ReportError(Body&& body) noexcept {
    return com::ReportError(ShotfeedProj_TLB::IID_IShotfeed, ShotfeedProj_TLB::CLSID_FormShotfeed,
                            std::forward<Body>(body));
  }

  // This instance's own form: made by FinalConstruct, disposed of with the object. Never
  // null once creation has succeeded.
  TFormShotfeed* OwnForm() const noexcept { return form_.get(); }
  // The same for the properties and persistence, which raise on a control without one.
  TFormShotfeed& Form() const;

 private:
  // The control's window procedure goes in front of the form's own, to which it passes
  // every message; given back before the form is destroyed.
  void TakeOverWindowProc();
  void GiveBackWindowProc() noexcept;

  com::TypeInfoCache dispatchInfo_;
  com::TypeInfoCache classInfo_;
  std::unique_ptr<TFormShotfeed> form_;
  // The automation font of the form; the destructor detaches it before the form goes.
  FormFont font_;

  // Persistence. The two interfaces keep their own state rules; both read and clear
  // the one dirty flag.
  enum class StorageMode { Uninitialized, Normal, NoScribble, HandsOff };
  HRESULT LoadFrom(IStream* stream, bool streamIsOurs);
  HRESULT SaveTo(IStream* stream);
  bool dirty_ = false;
  bool loadedFromStream_ = false;
  StorageMode storageMode_ = StorageMode::Uninitialized;
  com::ComPtr<IStorage> storage_;  // held while Normal or NoScribble, as containers expect
};

}  // namespace shotfeed
