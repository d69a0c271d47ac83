/*
 * Answers the type-related questions automation clients ask an object, from the registered type
 * library. The dispatch functions and GetClassInfoOf get their type information from a
 * TypeInfoCache, which loads it on the first request; a failed load goes back to the caller as its
 * HRESULT. Name lookup and invocation are then left to ITypeInfo. GetGuidOf needs no library, as
 * its caller supplies the identifier.
 */
#include "platform/com/type_info.h"

namespace shotfeed::com {

HRESULT TypeInfoCache::Get(LCID lcid, ITypeInfo** out) noexcept {
  *out = nullptr;
  // Once loaded, the locale is ignored: a later call with another lcid gets the same type
  // information.
  if (!info_) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(libid_, major_, minor_, lcid, library.Receive());
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(type_, info_.Receive());
    if (FAILED(hr)) return hr;
  }
  *out = info_.Get();
  return S_OK;
}

namespace dispatch {

HRESULT GetTypeInfoCount(UINT* count) noexcept {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT GetTypeInfo(TypeInfoCache& cache, UINT index, LCID lcid, ITypeInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // GetTypeInfoCount reports 1, so 0 is the sole valid index.
  if (index != 0) return DISP_E_BADINDEX;
  ITypeInfo* info = nullptr;
  HRESULT hr = cache.Get(lcid, &info);
  if (FAILED(hr)) return hr;
  // The cache only lends its pointer. The caller will release what it gets, and without this the
  // cache's own reference would go.
  info->AddRef();
  *out = info;
  return S_OK;
}

HRESULT GetIDsOfNames(TypeInfoCache& cache, REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                      DISPID* ids) noexcept {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = nullptr;
  HRESULT hr = cache.Get(lcid, &info);
  if (FAILED(hr)) return hr;
  // The type information matches names without regard to case.
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT Invoke(TypeInfoCache& cache, void* instance, DISPID id, REFIID iid, LCID lcid, WORD flags,
               DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = nullptr;
  HRESULT hr = cache.Get(lcid, &info);
  if (FAILED(hr)) return hr;
  return info->Invoke(instance, id, flags, params, result, exception, argError);
}

}  // namespace dispatch

HRESULT GetClassInfoOf(TypeInfoCache& coclass, ITypeInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  ITypeInfo* info = nullptr;
  // The COM method behind this carries no locale, so a first load here uses the neutral one, 0.
  HRESULT hr = coclass.Get(0, &info);
  if (FAILED(hr)) return hr;
  info->AddRef();
  *out = info;
  return S_OK;
}

HRESULT GetGuidOf(const GUID& defaultSource, DWORD kind, GUID* out) noexcept {
  if (!out) return E_POINTER;
  if (kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *out = defaultSource;
    return S_OK;
  }
  *out = GUID_NULL;
  return E_FAIL;
}

}  // namespace shotfeed::com
