// IViewObjectEx, IViewObject2 and IViewObject of the control: drawing into a host's
// device context, the extent, the view advise sink, freezing, and hit tests.
#include <new>

#include "control/control_object.h"
#include "core/exception.h"
#include "platform/forms/form.h"
#include "platform/forms/module.h"

namespace shotfeed {

namespace {

// The control is opaque all over: its content and its opaque part are the same drawing,
// and it has no transparent part.
bool IsContent(DWORD aspect) noexcept { return aspect == DVASPECT_CONTENT || aspect == DVASPECT_OPAQUE; }

// The arguments every aspect-taking call checks first. Only the whole object (-1) can be
// drawn or measured.
HRESULT CheckAspect(DWORD aspect, LONG index) noexcept {
  if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_OPAQUE && aspect != DVASPECT_TRANSPARENT)
    return DV_E_DVASPECT;
  if (index != -1) return DV_E_LINDEX;
  return S_OK;
}

}  // namespace

// Drawing -----------------------------------------------------------------------------

HRESULT TFormShotfeedImpl::DrawContent(HDC dc, const RECT& bounds) noexcept {
  if (frozen_ != nullptr) return PlayEnhMetaFile(dc, frozen_, &bounds) ? S_OK : VIEW_E_DRAW;
  forms::Form* form = form_.get();
  if (form == nullptr) return OLE_E_BLANK;
  const com::KeepAlive hold(*this);
  try {
    form->DrawTo(dc, bounds);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Exception&) {
    return E_OUTOFMEMORY;  // the only failure of the drawing: no off-screen bitmap
  } catch (...) {
    return VIEW_E_DRAW;
  }
}

SIZE TFormShotfeedImpl::WindowSize() const noexcept {
  RECT window{};
  if (forms::Form* form = form_.get(); form != nullptr && form->Handle() != nullptr)
    GetWindowRect(form->Handle(), &window);
  return SIZE{window.right - window.left, window.bottom - window.top};
}

HENHMETAFILE TFormShotfeedImpl::RecordEnhanced() noexcept {
  const SIZE size = WindowSize();
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  // The frame is in 0.01 mm, HIMETRIC's unit, around the drawing in the screen's pixels.
  const SIZEL extent = forms::ScreenPixelsToHimetric(size.cx, size.cy);
  const RECT frame{0, 0, extent.cx, extent.cy};
  HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  if (recorder == nullptr) return nullptr;
  const HRESULT hr = DrawContent(recorder, RECT{0, 0, size.cx, size.cy});
  HENHMETAFILE recorded = CloseEnhMetaFile(recorder);
  if (FAILED(hr) && recorded != nullptr) {
    DeleteEnhMetaFile(recorded);
    recorded = nullptr;
  }
  return recorded;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Draw(DWORD aspect, LONG index, void*, DVTARGETDEVICE*, HDC, HDC dc,
                                            LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                            ULONG_PTR) {
  if (const HRESULT hr = CheckAspect(aspect, index); FAILED(hr)) return hr;
  if (dc == nullptr || bounds == nullptr) return E_INVALIDARG;
  if (bounds->right == bounds->left || bounds->bottom == bounds->top) return OLE_E_INVALIDRECT;
  if (aspect == DVASPECT_TRANSPARENT) return S_OK;  // nothing of it is transparent
  return DrawContent(dc, RECT{bounds->left, bounds->top, bounds->right, bounds->bottom});
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetColorSet(DWORD aspect, LONG index, void*, DVTARGETDEVICE*, HDC,
                                                   LOGPALETTE** colors) {
  if (colors == nullptr) return E_INVALIDARG;
  *colors = nullptr;
  if (const HRESULT hr = CheckAspect(aspect, index); FAILED(hr)) return hr;
  return S_FALSE;  // drawn in true colour: no palette of its own
}

// Freezing: the drawing at that moment is recorded and every Draw plays it back until
// Unfreeze, so that bands of one printed page all show the same picture.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Freeze(DWORD aspect, LONG index, void*, DWORD* cookie) {
  if (cookie == nullptr) return E_INVALIDARG;
  *cookie = 0;
  if (const HRESULT hr = CheckAspect(aspect, index); FAILED(hr)) return hr;
  if (!IsContent(aspect)) return DV_E_DVASPECT;
  if (frozen_ != nullptr) {
    *cookie = freeze_cookie_;
    return VIEW_S_ALREADY_FROZEN;
  }
  // Kept across the drawing's OnPaint, since the recording is stored afterwards.
  const com::KeepAlive hold(*this);
  HENHMETAFILE recorded = RecordEnhanced();
  if (recorded == nullptr) return OLE_E_BLANK;
  frozen_ = recorded;
  freeze_cookie_ = ++last_freeze_cookie_ == 0 ? ++last_freeze_cookie_ : last_freeze_cookie_;
  *cookie = freeze_cookie_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Unfreeze(DWORD cookie) {
  if (frozen_ == nullptr || cookie != freeze_cookie_) return OLE_E_NOCONNECTION;
  DeleteEnhMetaFile(frozen_);
  frozen_ = nullptr;
  freeze_cookie_ = 0;
  return S_OK;
}

// The view advise sink ------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  if (sink != nullptr) sink->AddRef();
  view_sink_.Reset();  // the old sink may call back from its Release; the new one is not in yet
  *view_sink_.Receive() = sink;
  view_aspects_ = sink != nullptr ? aspects : 0;
  view_flags_ = sink != nullptr ? flags : 0;
  if (sink != nullptr && (flags & ADVF_PRIMEFIRST) != 0) TellViewSink();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects != nullptr) *aspects = view_aspects_;
  if (flags != nullptr) *flags = view_flags_;
  if (sink != nullptr) {
    *sink = view_sink_.Get();
    if (*sink != nullptr) (*sink)->AddRef();
  }
  return S_OK;
}

void TFormShotfeedImpl::TellViewSink() noexcept {
  if (!view_sink_ || (view_aspects_ & (DVASPECT_CONTENT | DVASPECT_OPAQUE)) == 0) return;
  // Held for the call: the sink may replace or drop its connection from inside it.
  IAdviseSink* sink = view_sink_.Get();
  sink->AddRef();
  if ((view_flags_ & ADVF_ONLYONCE) != 0) {
    view_sink_.Reset();
    view_aspects_ = view_flags_ = 0;
  }
  sink->OnViewChange(DVASPECT_CONTENT, -1);
  sink->Release();
}

void TFormShotfeedImpl::ContentChanged() noexcept {
  const com::KeepAlive hold(*this);  // a sink may let the host's last reference go
  TellViewSink();
  if (data_sinks_) {
    com::ComPtr<IDataAdviseHolder> holder;
    *holder.Receive() = data_sinks_.Get();
    holder->AddRef();
    holder->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
  }
}

void TFormShotfeedImpl::DisconnectView() noexcept {
  view_sink_.Reset();
  view_aspects_ = view_flags_ = 0;
  data_sinks_.Reset();
  if (frozen_ != nullptr) {
    DeleteEnhMetaFile(frozen_);
    frozen_ = nullptr;
    freeze_cookie_ = 0;
  }
}

// Extent and hit tests ------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE*, LPSIZEL size) {
  if (size == nullptr) return E_INVALIDARG;
  if (const HRESULT hr = CheckAspect(aspect, index); FAILED(hr)) return hr;
  if (!IsContent(aspect)) return DV_E_DVASPECT;
  *size = extent_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetRect(DWORD aspect, LPRECTL rect) {
  if (rect == nullptr) return E_INVALIDARG;
  if (!IsContent(aspect)) return DV_E_DVASPECT;
  const SIZEL extent = extent_;
  *rect = RECTL{0, 0, extent.cx, extent.cy};
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetViewStatus(DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = VIEWSTATUS_OPAQUE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG,
                                                     DWORD* result) {
  if (result == nullptr) return E_POINTER;
  *result = HITRESULT_OUTSIDE;
  if (bounds == nullptr) return E_INVALIDARG;
  if (!IsContent(aspect)) return DV_E_DVASPECT;
  if (PtInRect(bounds, location)) *result = HITRESULT_HIT;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG,
                                                    DWORD* result) {
  if (result == nullptr) return E_POINTER;
  *result = HITRESULT_OUTSIDE;
  if (bounds == nullptr || rect == nullptr) return E_INVALIDARG;
  if (!IsContent(aspect)) return DV_E_DVASPECT;
  RECT common{};
  if (IntersectRect(&common, bounds, rect)) *result = HITRESULT_HIT;
  return S_OK;
}

// The natural size is the size the form has as laid out; only that mode is offered.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE*, HDC,
                                                        DVEXTENTINFO* info, LPSIZEL size) {
  if (info == nullptr || size == nullptr) return E_INVALIDARG;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (index != -1) return DV_E_LINDEX;
  if (info->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
  *size = NaturalExtent();
  return S_OK;
}

}  // namespace shotfeed
