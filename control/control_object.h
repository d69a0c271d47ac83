// The control's COM class: the automation interface IShotfeed (dual), its type
// information, class information and error-information support, its events, and its
// OLE face through which containers site, activate, draw and save it. One class holds the
// whole state of the control; its interfaces are implemented a group a file: the
// automation surface in control_*.cpp here, the OLE face in control/ole/ (ole_object.cpp:
// IOleObject; in_place.cpp: IOleInPlaceObject with IOleWindow and IOleInPlaceActiveObject,
// the activation protocol and its window messages; ole_control.cpp, quick_activate.cpp,
// property_pages.cpp, simple_frame_site.cpp; view_object.cpp: IViewObjectEx; and
// data_object.cpp: IDataObject). The form's window is the control's window: in-place
// activation makes it a child of the container's window, deactivation parks it again.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <memory>
#include <utility>

#include "ShotfeedProj_TLB.h"
#include "control/control_events.h"
#include "control/form_font.h"
#include "control/form_shotfeed.h"
#include "platform/com/error_info.h"
#include "platform/com/handles.h"
#include "platform/com/object.h"
#include "platform/com/type_info.h"

namespace shotfeed {

class TFormShotfeedImpl : public com::ObjectRoot,
                          public IViewObjectEx,
                          public IDataObject,
                          public ShotfeedProj_TLB::IShotfeed,
                          public IPersistStreamInit,
                          public IPersistStorage,
                          public IProvideClassInfo2,
                          public ISupportErrorInfo,
                          public ControlEvents,
                          public IOleObject,
                          public IOleInPlaceObject,
                          public IOleInPlaceActiveObject,
                          public IOleControl,
                          public IQuickActivate,
                          public ISpecifyPropertyPages,
                          public ISimpleFrameSite {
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

  // The OLE face (control/ole).
  // IOleObject.
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                                   LPCRECT bounds) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow, for IOleInPlaceObject and IOleInPlaceActiveObject alike: the form.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

  // IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;

  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IQuickActivate
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) override;

  // ISpecifyPropertyPages
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  // ISimpleFrameSite
  HRESULT STDMETHODCALLTYPE PreMessageFilter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                             LRESULT* result, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE PostMessageFilter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                              LRESULT* result, DWORD cookie) override;


  // The drawing and data face (control/ole): IViewObjectEx (with IViewObject2 and
  // IViewObject on the same pointer) draws the form into any device context, IDataObject
  // hands the same drawing out as a metafile, and both tell their advise sinks when the
  // picture changes. The drawing is the form layer's; these add the COM contracts.
  // IViewObject.
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device,
                                 HDC target_info, HDC dc, LPCRECTL bounds, LPCRECTL metafile_bounds,
                                 BOOL(STDMETHODCALLTYPE* keep_going)(ULONG_PTR), ULONG_PTR keep_going_arg) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device,
                                        HDC target_info, LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  // IViewObject2.
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  // IViewObjectEx.
  HRESULT STDMETHODCALLTYPE GetRect(DWORD aspect, LPRECTL rect) override;
  HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* status) override;
  HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG close_hint,
                                          DWORD* result) override;
  HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG close_hint,
                                         DWORD* result) override;
  HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC target_info,
                                             DVEXTENTINFO* info, LPSIZEL size) override;

  // IDataObject.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** connections) override;


  // The control's window procedure hands over the messages that concern activation,
  // before the form sees them.
  void OnFormMessage(UINT message) noexcept;

 protected:
  TFormShotfeedImpl(com::Module& module, IUnknown* outer) noexcept;
  ~TFormShotfeedImpl() override;

  const com::InterfaceEntry* Interfaces() const noexcept override;

  // The size of the form as laid out, in HIMETRIC.
  SIZEL NaturalExtent() const noexcept;

  // The error convention of every command and property accessor: the body's
  // Exception becomes error information for IShotfeed and DISP_E_EXCEPTION.
  template <class Body>
  static HRESULT ReportError(Body&& body) noexcept {
    return com::ReportError(ShotfeedProj_TLB::IID_IShotfeed, ShotfeedProj_TLB::CLSID_FormShotfeed,
                            std::forward<Body>(body));
  }

  // This instance's own form: made by FinalConstruct, disposed of with the object. There
  // is one once creation has succeeded; raises all the same on a control without one.
  TFormShotfeed& Form() const;

 private:
  // The control's window procedure goes in front of the form's own, to which it passes
  // every message; given back before the form is destroyed.
  void TakeOverWindowProc();
  void GiveBackWindowProc() noexcept;

  // Site and activation (control/ole/ole_object.cpp, in_place.cpp).
  // The extent becomes the form's size: the form was made, or a loaded state resized it.
  void TakeExtentFromForm() noexcept;
  // Lets every site interface go without calling the container back: the control is
  // being destroyed, and the form goes with it.
  void DetachSite() noexcept;

  // Makes the control in-place active in the site's window at `bounds` (the window
  // context's position when null), and UI active as well when `ui` is set.
  HRESULT Activate(bool ui, LPCRECT bounds) noexcept;
  HRESULT BecomeInPlaceActive(LPCRECT bounds) noexcept;
  HRESULT BecomeUIActive() noexcept;
  // Puts the form at `position` in the site's window, cut to `clip`; shows it when
  // `show` is set, and otherwise leaves it shown or hidden as it is.
  void Place(const RECT& position, const RECT& clip, bool show) noexcept;
  void HideForm() noexcept;
  // The site's interface `iid` into `out`; false when there is no site or it has none.
  template <class I>
  bool SiteAs(REFIID iid, com::ComPtr<I>& out) noexcept {
    return client_site_ && SUCCEEDED(client_site_->QueryInterface(iid, out.ReceiveVoid()));
  }
  HRESULT AdviseHolder(IOleAdviseHolder** holder) noexcept;
  void ReadAmbient(IDispatch* ambient, DISPID id) noexcept;

  // Drawing and its sinks (control/ole/view_object.cpp, data_object.cpp).
  // The picture changed: the view sink hears OnViewChange, the data sinks OnDataChange.
  void ContentChanged() noexcept;
  // Lets every view and data sink go and drops a frozen drawing; none is called afterwards.
  void DisconnectView() noexcept;

  // Draws the form into `bounds` of `dc` (logical units) while holding a reference on the
  // control, since an OnPaint sink may let the host's last one go. A frozen view plays
  // its recorded drawing instead.
  HRESULT DrawContent(HDC dc, const RECT& bounds) noexcept;
  // The drawing at the window's own size, recorded; null when it cannot be made.
  HENHMETAFILE RecordEnhanced() noexcept;
  HMETAFILEPICT RecordMetafilePicture() noexcept;
  // The size of the form's window, frame included: what the recordings are drawn at.
  SIZE WindowSize() const noexcept;
  void TellViewSink() noexcept;

  com::TypeInfoCache dispatch_info_;
  com::TypeInfoCache class_info_;
  std::unique_ptr<TFormShotfeed> form_;
  // The container's site and its in-place interfaces, and the OLE advise holder.
  com::ComPtr<IOleClientSite> client_site_;
  com::ComPtr<IOleInPlaceSite> in_place_site_;
  com::ComPtr<IOleInPlaceFrame> frame_;
  com::ComPtr<IOleInPlaceUIWindow> ui_window_;
  com::ComPtr<IOleAdviseHolder> advise_holder_;
  bool in_place_active_ = false;
  bool ui_active_ = false;
  SIZEL extent_{};  // HIMETRIC: the "_cx", "_cy" pair
  // IViewObject::SetAdvise: one sink, the aspects and flags it asked for.
  com::ComPtr<IAdviseSink> view_sink_;
  DWORD view_aspects_ = 0;
  DWORD view_flags_ = 0;
  // IDataObject::DAdvise: the system's data advise holder, made on the first advise.
  com::ComPtr<IDataAdviseHolder> data_sinks_;
  // IViewObject::Freeze: the drawing recorded when the view was frozen.
  HENHMETAFILE frozen_ = nullptr;
  DWORD freeze_cookie_ = 0;
  DWORD last_freeze_cookie_ = 0;
  // The automation font of the form; the destructor detaches it before the form goes.
  FormFont font_;

  // Persistence. The two interfaces keep their own state rules; both read and clear
  // the one dirty flag.
  enum class StorageMode { Uninitialized, Normal, NoScribble, HandsOff };
  HRESULT LoadFrom(IStream* stream, bool streamIsOurs);
  HRESULT SaveTo(IStream* stream);
  bool dirty_ = false;
  bool loaded_from_stream_ = false;
  StorageMode storage_mode_ = StorageMode::Uninitialized;
  com::ComPtr<IStorage> storage_;  // held while Normal or NoScribble, as containers expect
};

}  // namespace shotfeed
