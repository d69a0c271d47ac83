// IDataObject of the control: its content as a metafile picture or an enhanced
// metafile, drawn as IViewObject::Draw draws it, and data advise sinks through the
// system's data advise holder.
#include <shlobj.h>

#include "control/control_object.h"
#include "platform/forms/module.h"

namespace shotfeed {

namespace {

// What GetData renders: the content, whole, on the one medium that fits each format.
constexpr FORMATETC kFormats[] = {
    {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT},
    {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF},
};

// The row for `format`, or the reason there is none, in the order the checks are
// documented: format, then aspect, then index, then medium.
HRESULT Match(const FORMATETC* format, const FORMATETC** row) noexcept {
  *row = nullptr;
  if (format == nullptr) return E_INVALIDARG;
  for (const FORMATETC& offered : kFormats) {
    if (format->cfFormat != offered.cfFormat) continue;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    if ((format->tymed & offered.tymed) == 0) return DV_E_TYMED;
    *row = &offered;
    return S_OK;
  }
  return DV_E_FORMATETC;
}

}  // namespace

HMETAFILEPICT TFormShotfeedImpl::RecordMetafilePicture() noexcept {
  const SIZE size = WindowSize();
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  HDC recorder = CreateMetaFileW(nullptr);
  if (recorder == nullptr) return nullptr;
  // Scalable: the player sets the viewport, the metafile its own window.
  SetWindowOrgEx(recorder, 0, 0, nullptr);
  SetWindowExtEx(recorder, size.cx, size.cy, nullptr);
  const HRESULT hr = DrawContent(recorder, RECT{0, 0, size.cx, size.cy});
  HMETAFILE recorded = CloseMetaFile(recorder);
  if (recorded == nullptr) return nullptr;
  HGLOBAL memory = FAILED(hr) ? nullptr : GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  auto* picture = memory != nullptr ? static_cast<METAFILEPICT*>(GlobalLock(memory)) : nullptr;
  if (picture == nullptr) {
    if (memory != nullptr) GlobalFree(memory);
    DeleteMetaFile(recorded);
    return nullptr;
  }
  // The suggested size, in HIMETRIC: that of the drawing, which is the window's.
  const SIZEL extent = forms::ScreenPixelsToHimetric(size.cx, size.cy);
  picture->mm = MM_ANISOTROPIC;
  picture->xExt = extent.cx;
  picture->yExt = extent.cy;
  picture->hMF = recorded;
  GlobalUnlock(memory);
  return memory;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (medium == nullptr) return E_INVALIDARG;
  const FORMATETC* row = nullptr;
  if (const HRESULT hr = Match(format, &row); FAILED(hr)) return hr;
  if (!form_) return OLE_E_NOTRUNNING;
  medium->pUnkForRelease = nullptr;
  if (row->tymed == TYMED_MFPICT) {
    HMETAFILEPICT picture = RecordMetafilePicture();
    if (picture == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = picture;
    return S_OK;
  }
  HENHMETAFILE recorded = RecordEnhanced();
  if (recorded == nullptr) return E_OUTOFMEMORY;
  medium->tymed = TYMED_ENHMF;
  medium->hEnhMetaFile = recorded;
  return S_OK;
}

// Both formats are handles made by the renderer: there is no medium of the caller's
// that they could be written into.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  if (medium == nullptr) return E_INVALIDARG;
  const FORMATETC* row = nullptr;
  if (const HRESULT hr = Match(format, &row); FAILED(hr)) return hr;
  return DV_E_TYMED;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::QueryGetData(FORMATETC* format) {
  const FORMATETC* row = nullptr;
  return Match(format, &row);
}

// The drawing does not depend on the target device.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) {
  if (format == nullptr || canonical == nullptr) return E_INVALIDARG;
  *canonical = *format;
  canonical->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (formats == nullptr) return E_INVALIDARG;
  *formats = nullptr;
  if (direction == DATADIR_SET) return E_NOTIMPL;  // the control takes no data
  if (direction != DATADIR_GET) return E_INVALIDARG;
  return SHCreateStdEnumFmtEtc(static_cast<UINT>(sizeof kFormats / sizeof kFormats[0]), kFormats, formats);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                               DWORD* connection) {
  if (connection == nullptr) return E_INVALIDARG;
  *connection = 0;
  if (format == nullptr || sink == nullptr) return E_INVALIDARG;
  if (!data_sinks_) {
    if (const HRESULT hr = CreateDataAdviseHolder(data_sinks_.Receive()); FAILED(hr)) return hr;
  }
  return data_sinks_->Advise(static_cast<IDataObject*>(this), format, flags, sink, connection);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::DUnadvise(DWORD connection) {
  if (!data_sinks_) return OLE_E_NOCONNECTION;
  return data_sinks_->Unadvise(connection);
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::EnumDAdvise(IEnumSTATDATA** connections) {
  if (connections == nullptr) return E_INVALIDARG;
  *connections = nullptr;
  if (!data_sinks_) return S_OK;  // no connection: no enumerator
  return data_sinks_->EnumAdvise(connections);
}

}  // namespace shotfeed
