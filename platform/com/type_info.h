// Type information from the registered type library, and the IDispatch,
// IProvideClassInfo2 and ISupportErrorInfo answers built on it.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include "platform/com/handles.h"

namespace shotfeed::com {

// The type information of one type of a registered library: loaded with
// LoadRegTypeLib on first use (in the locale of that call) and then kept. A failed
// load keeps nothing, so the next call tries again (the library may be registered by then).
class TypeInfoCache {
 public:
  TypeInfoCache(const GUID& libid, WORD major, WORD minor, const GUID& type) noexcept
      : libid_(libid), major_(major), minor_(minor), type_(type) {}

  // The kept type information, without adding a reference; null with the load's failure.
  HRESULT Get(LCID lcid, ITypeInfo** out) noexcept;

 private:
  GUID libid_;
  WORD major_, minor_;
  GUID type_;
  ComPtr<ITypeInfo> info_;
};

// IDispatch of a dual interface, answered from the interface's type information.
// `instance` is the dual interface pointer that ITypeInfo::Invoke calls through its
// function table. `iid` is the caller's reserved interface identifier: anything but
// IID_NULL is answered DISP_E_UNKNOWNINTERFACE.
namespace dispatch {
HRESULT GetTypeInfoCount(UINT* count) noexcept;
HRESULT GetTypeInfo(TypeInfoCache& cache, UINT index, LCID lcid, ITypeInfo** out) noexcept;
HRESULT GetIDsOfNames(TypeInfoCache& cache, REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                      DISPID* ids) noexcept;
HRESULT Invoke(TypeInfoCache& cache, void* instance, DISPID id, REFIID iid, LCID lcid, WORD flags,
               DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept;
}  // namespace dispatch

// IProvideClassInfo::GetClassInfo: the coclass's type information, with a reference.
HRESULT GetClassInfoOf(TypeInfoCache& coclass, ITypeInfo** out) noexcept;
// IProvideClassInfo2::GetGUID: the default source dispinterface for
// GUIDKIND_DEFAULT_SOURCE_DISP_IID; GUID_NULL and E_FAIL for any other kind.
HRESULT GetGuidOf(const GUID& defaultSource, DWORD kind, GUID* out) noexcept;

}  // namespace shotfeed::com
