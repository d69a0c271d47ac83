// A COM object whose interfaces are base classes of one C++ class, with one
// controlling IUnknown, an interface table for QueryInterface, and aggregation.
//
//   class TThing : public com::ObjectRoot, public IThing, public IOther {
//     static const com::InterfaceEntry kInterfaces[];   // first row gives the identity
//     ...
//   };
//   com::CreateInstance<TThing>(module, outer, iid, out);
//
// Every interface's QueryInterface, AddRef and Release forward to the controlling
// unknown: the object's own inner unknown, or the outer object when aggregated. The
// inner unknown never delegates; it is what an aggregating outer object holds.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <utility>

#include "platform/com/error_info.h"
#include "platform/com/module.h"

namespace shotfeed::com {

class ObjectRoot;

// One row of an interface table: the IID and how to reach that interface from the
// object. A table ends with a row whose `iid` is null.
struct InterfaceEntry {
  const IID* iid;
  void* (*cast)(ObjectRoot* object);
};

// The row cast for interface I of class T (a plain base-class conversion).
template <class T, class I>
void* InterfaceOf(ObjectRoot* object) {
  return static_cast<I*>(static_cast<T*>(object));
}

class ObjectRoot {
 public:
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  // What every interface's IUnknown methods forward to.
  IUnknown* ControllingUnknown() const noexcept { return controlling_; }
  // The non-delegating unknown: the object's identity when it stands alone, the
  // handle its outer object holds when aggregated.
  IUnknown* InnerUnknown() noexcept { return &inner_; }
  bool Aggregated() const noexcept { return controlling_ != &inner_; }

  // Whether QueryInterface answers `iid` from the interface table (IUnknown aside).
  bool Answers(REFIID iid) noexcept;

  // Runs once after construction, with one reference held, before the first query.
  // Anything but S_OK destroys the object again. Runs inside CreateInstance's guard.
  virtual HRESULT FinalConstruct() { return S_OK; }

 protected:
  // Every object holds one on the module's lock count for its whole life.
  ObjectRoot(Module& module, IUnknown* outer) noexcept;
  virtual ~ObjectRoot();

  // The interface table; its first row also answers IUnknown when not aggregated.
  virtual const InterfaceEntry* Interfaces() const noexcept = 0;

  Module& OwningModule() const noexcept { return module_; }

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(ObjectRoot& owner) noexcept : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    ObjectRoot& owner_;
  };

  Module& module_;
  Inner inner_;
  IUnknown* controlling_;
  // Apartment objects are called on one thread only: a plain count.
  ULONG refs_ = 0;
};

// Holds a reference on an object while it calls out (a container, a sink), which may let
// the last other one go meanwhile; the object may be gone once this ends.
class KeepAlive {
 public:
  explicit KeepAlive(const ObjectRoot& object) noexcept : self_(object.ControllingUnknown()) { self_->AddRef(); }
  ~KeepAlive() { self_->Release(); }
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

 private:
  IUnknown* self_;
};

// The concrete object: T with its IUnknown methods bound to the controlling unknown.
template <class T>
class Object final : public T {
 public:
  template <class... Args>
  Object(Module& module, IUnknown* outer, Args&&... args) : T(module, outer, std::forward<Args>(args)...) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return this->ControllingUnknown()->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->ControllingUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->ControllingUnknown()->Release(); }
};

// IClassFactory::CreateInstance for class T, which names its class by T::ClassId().
// The object is made by "reference 1, QueryInterface, Release": a failed final
// construction or query leaves no object behind and gives its lock back. A
// shotfeed::Exception during construction becomes error information with GUID_NULL.
template <class T>
HRESULT CreateInstance(Module& module, IUnknown* outer, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An aggregated object can hand its outer object only its inner unknown (COM rules).
  if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  Object<T>* object = nullptr;
  HRESULT hr = Guard(GUID_NULL, T::ClassId(), [&]() -> HRESULT {
    object = new Object<T>(module, outer);
    object->InnerUnknown()->AddRef();
    return object->FinalConstruct();
  });
  if (!object) return hr;
  IUnknown* inner = object->InnerUnknown();
  if (hr == S_OK) hr = inner->QueryInterface(iid, out);
  inner->Release();
  return hr;
}

}  // namespace shotfeed::com
