// The module's finalization leaves the host's apartment as it found it, whichever thread
// lets the DLL go last: here a thread other than the one that loaded it and made its
// class object, as the thread of a name lookup that ends after the host let go does.
//
// Usage: finalization_test <path of ShotfeedProj.dll>
#include <windows.h>
#include <objbase.h>

#include <string>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/check.h"

namespace {

DWORD WINAPI LetGo(void* module) {
  FreeLibrary(static_cast<HMODULE>(module));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = argv[1];
  CHECK(CoInitialize(nullptr) == S_OK);  // the host's own apartment
  HMODULE dll = LoadLibraryA(path.c_str());
  CHECK(dll != nullptr);
  if (dll == nullptr) return shotfeed::test::Verdict();
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  IClassFactory* factory = nullptr;
  CHECK(get != nullptr &&
        get(ShotfeedProj_TLB::CLSID_FormShotfeed, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK);
  if (factory) factory->Release();

  HANDLE thread = CreateThread(nullptr, 0, LetGo, dll, 0, nullptr);
  CHECK(thread != nullptr && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0);
  if (thread) CloseHandle(thread);
  CHECK(GetModuleHandleA(path.c_str()) == nullptr);  // unloaded, its finalization run there

  CoUninitialize();  // the host leaves its apartment: nothing of the DLL's may hold it
  const HRESULT again = CoInitialize(nullptr);
  CHECK(again == S_OK);  // S_FALSE: the apartment was still entered
  if (SUCCEEDED(again)) CoUninitialize();
  return shotfeed::test::Verdict();
}
