/*
 * Hands instance creation to the stored creator and server locks to the module; the object itself
 * keeps only the reference count that ends its life.
 */
#include "platform/com/class_factory.h"

namespace shotfeed::com {

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
  // The decrement's own result: reading refs_ again could see another thread's change.
  const ULONG left = --refs_;
  // The count starts at 0, so the maker must call AddRef first: a Release before that wraps to
  // 0xFFFFFFFF and deletes nothing.
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  return creator_(module_, outer, iid, out);
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
  if (lock) module_.Lock();
  else module_.Unlock();
  return S_OK;
}

}  // namespace shotfeed::com
