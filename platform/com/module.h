// The in-process server's module: its instance handle, the lock count that decides
// when the DLL may be unloaded, the object map, and the class object cached per class.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>

namespace shotfeed::com {

class Module;

// Makes one object of a class: checks the arguments, creates, runs final construction
// and queries `iid`; on any failure the object is gone again.
using InstanceCreator = HRESULT (*)(Module& module, IUnknown* outer, REFIID iid, void** out);
// Writes (true) or removes (false) the class's registry entries.
using Registrar = HRESULT (*)(Module& module, bool register_class);

// One row of the object map. The map ends with a row whose `clsid` is null.
struct ClassEntry {
  const CLSID* clsid;
  Registrar registrar;
  InstanceCreator creator;
  // The class object's IUnknown once it was first asked for; one reference, held until
  // the module terminates. Atomic because requests may come from any thread.
  std::atomic<IUnknown*> classObject{nullptr};
};

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Enters the single-threaded apartment on the calling thread when the thread is not in
  // one yet, and remembers it, so Terminate leaves it exactly when we entered it; a thread
  // already in its apartment is left as it was.
  void StartCom() noexcept;

  // Binds the object map and the instance handle; creates the object-map lock.
  // Safe under the loader lock: touches no other DLL beyond kernel32.
  void Attach(HINSTANCE instance, ClassEntry* map) noexcept;

  // Releases every cached class object and unbinds the object map (no class is served
  // after this), then deletes the object-map lock, then leaves the apartment if StartCom
  // entered it. The class objects go first, so none outlives COM.
  void Terminate() noexcept;

  HINSTANCE Instance() const noexcept { return instance_; }
  ClassEntry* Map() const noexcept { return map_; }

  // Each live object and each unbalanced LockServer(TRUE) holds one.
  LONG Lock() noexcept { return ++lock_count_; }
  LONG Unlock() noexcept { return --lock_count_; }
  LONG LockCount() const noexcept { return lock_count_.load(); }

  // DllGetClassObject: the class object of `clsid`, created once under the object-map
  // lock however many threads ask, and cached.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;

  // DllCanUnloadNow: S_OK when nothing holds the module, S_FALSE otherwise.
  HRESULT CanUnloadNow() const noexcept { return LockCount() == 0 ? S_OK : S_FALSE; }

 private:
  HINSTANCE instance_ = nullptr;
  ClassEntry* map_ = nullptr;
  std::atomic<LONG> lock_count_{0};
  CRITICAL_SECTION map_lock_{};
  bool map_lock_ready_ = false;
  bool com_started_ = false;
  DWORD com_thread_ = 0;
};

}  // namespace shotfeed::com
