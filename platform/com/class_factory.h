// The class object of one class: IClassFactory over the class's instance creator.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <atomic>

#include "platform/com/module.h"

namespace shotfeed::com {

// Its reference count is atomic (hosts may call from any thread) and does not count
// towards the module's lock count: a cached class object must not keep the DLL loaded.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(Module& module, InstanceCreator creator) noexcept : module_(module), creator_(creator) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory() = default;

  std::atomic<ULONG> refs_{0};
  Module& module_;
  InstanceCreator creator_;
};

}  // namespace shotfeed::com
