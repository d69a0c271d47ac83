// The control's drawing and data face: IViewObjectEx (with IViewObject2 and IViewObject
// on the same pointer) draws the form into any device context, IDataObject hands the
// same drawing out as a metafile, and both tell their advise sinks when the picture
// changes. The drawing is the form layer's; this class adds the COM contracts.
//
// TFormShotfeedImpl derives from ControlView (after com::ObjectRoot), answers
// IViewObjectEx, IViewObject2, IViewObject and IDataObject with it, calls
// ContentChanged when the picture changes and DisconnectView in its destructor.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include "platform/com/handles.h"
#include "platform/com/object.h"

namespace shotfeed {

namespace forms {
class Form;
}

class ControlView : public IViewObjectEx, public IDataObject {
 public:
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

  // The picture changed: the view sink hears OnViewChange, the data sinks OnDataChange.
  void ContentChanged() noexcept;
  // Lets every view and data sink go and drops a frozen drawing; none is called afterwards.
  void DisconnectView() noexcept;

 protected:
  explicit ControlView(com::ObjectRoot& owner) noexcept : owner_(owner) {}
  virtual ~ControlView() { DisconnectView(); }

  // The form that is drawn; null until the control has made it.
  virtual forms::Form* ViewedForm() const noexcept = 0;
  // The control's extent in HIMETRIC.
  virtual SIZEL ViewExtent() const noexcept = 0;
  // The size of the form as laid out, in HIMETRIC.
  virtual SIZEL NaturalExtent() const noexcept = 0;

 private:
  // Draws the form into `bounds` of `dc` (logical units) while holding a reference on the
  // control, since an OnPaint sink may let the host's last one go. A frozen view plays
  // its recorded drawing instead.
  HRESULT DrawContent(HDC dc, const RECT& bounds) noexcept;
  // The drawing at the window's own size, recorded; null when it cannot be made.
  HENHMETAFILE RecordEnhanced() noexcept;
  HMETAFILEPICT RecordMetafilePicture() noexcept;
  SIZE DrawnSize() const noexcept;
  void TellViewSink() noexcept;

  com::ObjectRoot& owner_;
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
};

}  // namespace shotfeed
