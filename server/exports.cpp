// The DLL's entry point and its four COM exports.
#include <windows.h>
#include <objbase.h>

#include "platform/forms/module.h"
#include "server/module_object.h"
#include "server/registration.h"
#include "server/units.h"

extern "C" {

// Process attach only binds the module to its instance handle and object map; COM is
// started later, by the first export call, because CoInitialize must not run under the
// loader lock. Detach at FreeLibrary runs the finalization, which also gives back the
// window classes that would otherwise outlive the code they point at; at process exit
// (`reserved` set) other DLLs may already be gone, so nothing is touched.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    shotfeed::server::ServerModule().Attach(instance, shotfeed::server::ObjectMap());
    shotfeed::forms::SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    shotfeed::server::StopUnits();
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  shotfeed::server::StartUnits();
  return shotfeed::server::ServerModule().GetClassObject(clsid, iid, out);
}

// Reads the lock count only: it may be asked from any thread, and starts nothing.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return shotfeed::server::ServerModule().CanUnloadNow(); }

HRESULT STDAPICALLTYPE DllRegisterServer() {
  shotfeed::server::StartUnits();
  return shotfeed::server::RegisterServer(shotfeed::server::ServerModule());
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  shotfeed::server::StartUnits();
  return shotfeed::server::UnregisterServer(shotfeed::server::ServerModule());
}

}  // extern "C"
