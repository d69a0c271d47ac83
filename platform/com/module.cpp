#include "platform/com/module.h"

#include <new>

#include "platform/com/class_factory.h"

namespace shotfeed::com {

void Module::StartCom() noexcept {
  const HRESULT entered = CoInitialize(nullptr);
  // A thread that was in its apartment already keeps it without our count: the count would
  // have to be given back on this thread, and the module's finalization may run on another
  // one (whichever lets the DLL go last, a name lookup's thread among them). Only an
  // apartment this call entered is held until Terminate.
  if (entered == S_FALSE) CoUninitialize();
  com_started_ = entered == S_OK;
  com_thread_ = GetCurrentThreadId();
}

void Module::Attach(HINSTANCE instance, ClassEntry* map) noexcept {
  instance_ = instance;
  map_ = map;
  lock_count_ = 0;
  if (!map_lock_ready_) {
    InitializeCriticalSection(&map_lock_);
    map_lock_ready_ = true;
  }
}

void Module::Terminate() noexcept {
  for (ClassEntry* entry = map_; entry && entry->clsid; ++entry) {
    if (IUnknown* cached = entry->classObject.exchange(nullptr)) cached->Release();
  }
  // A terminated module serves no more class-object requests: its lock is gone, and a
  // class object made now would outlive the module's release of its cache.
  map_ = nullptr;
  if (map_lock_ready_) {
    DeleteCriticalSection(&map_lock_);
    map_lock_ready_ = false;
  }
  // CoUninitialize balances one CoInitialize of the same thread only.
  if (com_started_ && com_thread_ == GetCurrentThreadId()) CoUninitialize();
  com_started_ = false;
}

HRESULT Module::GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (ClassEntry* entry = map_; entry && entry->clsid; ++entry) {
    if (!entry->creator || !IsEqualCLSID(*entry->clsid, clsid)) continue;
    HRESULT hr = S_OK;
    if (!entry->classObject.load()) {
      // Tested once more under the lock, so exactly one class object is ever made.
      EnterCriticalSection(&map_lock_);
      if (!entry->classObject.load()) {
        ClassFactory* factory = new (std::nothrow) ClassFactory(*this, entry->creator);
        if (!factory) {
          hr = E_OUTOFMEMORY;
        } else {
          factory->AddRef();  // the cache's reference
          entry->classObject.store(factory);
        }
      }
      LeaveCriticalSection(&map_lock_);
    }
    if (IUnknown* cached = entry->classObject.load()) hr = cached->QueryInterface(iid, out);
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace shotfeed::com
