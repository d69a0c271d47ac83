// The module and class-object rules of the real DLL, loaded as a host loads it: class
// object requests, the lock count, instance creation and aggregation, what a control
// object answers for, and Ping through the function table and by name.
//
// Usage: class_object_test <path of ShotfeedProj.dll>   (the DLL registers itself first)
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"

namespace {

using shotfeed::test::Query;

using namespace ShotfeedProj_TLB;
using shotfeed::test::Check;
using Server = shotfeed::test::ServerDll;

// The DLL with the three exports that these tests call.
bool HasEntries(const Server& server) {
  return server.Entry("DllGetClassObject") && server.Entry("DllCanUnloadNow") && server.Entry("DllRegisterServer");
}

IClassFactory* Factory(const Server& server) {
  IClassFactory* factory = nullptr;
  server.GetClassObject(CLSID_FormShotfeed, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  return factory;
}

// A new control through the class object; a failed creation is a failed check.
IShotfeed* NewControl(const Server& server) {
  IClassFactory* factory = Factory(server);
  if (!factory) return nullptr;
  IShotfeed* control = nullptr;
  CHECK(factory->CreateInstance(nullptr, IID_IShotfeed, reinterpret_cast<void**>(&control)) == S_OK);
  factory->Release();
  return control;
}

// The interface map, in its order; a row that shares another's pointer names that
// row's IID. The first row is the object's identity.
struct MapRow {
  const IID* iid;
  const IID* samePointerAs;
};
const MapRow kMapRows[] = {
    {&IID_IViewObjectEx, nullptr},
    {&IID_IViewObject2, &IID_IViewObjectEx},
    {&IID_IViewObject, &IID_IViewObjectEx},
    {&IID_IOleInPlaceObject, nullptr},
    {&IID_IOleWindow, &IID_IOleInPlaceObject},
    {&IID_IOleInPlaceActiveObject, nullptr},
    {&IID_IOleControl, nullptr},
    {&IID_IOleObject, nullptr},
    {&IID_IQuickActivate, nullptr},
    {&IID_IPersistStorage, nullptr},
    {&IID_IPersistStreamInit, nullptr},
    {&IID_ISpecifyPropertyPages, nullptr},
    {&IID_IDataObject, nullptr},
    {&IID_ISimpleFrameSite, nullptr},
    {&IID_IProvideClassInfo, nullptr},
    {&IID_IProvideClassInfo2, &IID_IProvideClassInfo},
    {&IID_IConnectionPointContainer, nullptr},
    {&IID_ISupportErrorInfo, nullptr},
    {&IID_IShotfeed, nullptr},
    {&IID_IDispatch, &IID_IShotfeed},
};

// An outer object for aggregation: answers IUnknown itself and hands every other
// request to the inner object, as an aggregating object does.
class Outer final : public IUnknown {
 public:
  IUnknown* inner = nullptr;
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    if (inner) return inner->QueryInterface(iid, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = Query<IUnknown>(object, IID_IUnknown);
  if (identity) identity->Release();
  return identity;
}

void ClassObjectRequests(const Server& server) {
  CHECK(server.GetClassObject(CLSID_FormShotfeed, IID_IClassFactory, nullptr) == E_POINTER);

  // Any other class, including ones that differ in one bit or are null.
  CLSID nearby = CLSID_FormShotfeed;
  nearby.Data4[7] ^= 1;
  const CLSID* others[] = {&nearby, &CLSID_NULL, &IID_IShotfeed};
  for (const CLSID* other : others) {
    void* out = reinterpret_cast<void*>(0x1);
    CHECK(server.GetClassObject(*other, IID_IClassFactory, &out) == CLASS_E_CLASSNOTAVAILABLE);
    CHECK(out == nullptr);
  }

  void* first = nullptr;
  void* second = nullptr;
  CHECK(server.GetClassObject(CLSID_FormShotfeed, IID_IClassFactory, &first) == S_OK);
  CHECK(server.GetClassObject(CLSID_FormShotfeed, IID_IUnknown, &second) == S_OK);
  CHECK(first != nullptr && first == second);
  void* dispatch = reinterpret_cast<void*>(0x1);
  CHECK(server.GetClassObject(CLSID_FormShotfeed, IID_IDispatch, &dispatch) == E_NOINTERFACE);
  CHECK(dispatch == nullptr);
  if (first) static_cast<IUnknown*>(first)->Release();
  if (second) static_cast<IUnknown*>(second)->Release();
}

void LockCount(const Server& server) {
  IClassFactory* factory = Factory(server);
  CHECK(factory != nullptr);
  if (!factory) return;
  // The class object itself does not hold the module.
  CHECK(server.CanUnloadNow() == S_OK);
  CHECK(factory->LockServer(TRUE) == S_OK);
  CHECK(factory->LockServer(TRUE) == S_OK);
  CHECK(server.CanUnloadNow() == S_FALSE);
  CHECK(factory->LockServer(FALSE) == S_OK);
  CHECK(server.CanUnloadNow() == S_FALSE);
  CHECK(factory->LockServer(FALSE) == S_OK);
  CHECK(server.CanUnloadNow() == S_OK);

  IShotfeed* control = nullptr;
  CHECK(factory->CreateInstance(nullptr, IID_IShotfeed, reinterpret_cast<void**>(&control)) == S_OK);
  CHECK(server.CanUnloadNow() == S_FALSE);
  if (control) CHECK(control->Release() == 0);
  CHECK(server.CanUnloadNow() == S_OK);
  factory->Release();
}

void CreationRules(const Server& server) {
  IClassFactory* factory = Factory(server);
  if (!factory) return;
  CHECK(factory->CreateInstance(nullptr, IID_IShotfeed, nullptr) == E_POINTER);

  // An interface the object does not answer: no object is left behind.
  void* out = reinterpret_cast<void*>(0x1);
  CHECK(factory->CreateInstance(nullptr, IID_IClassFactory, &out) == E_NOINTERFACE);
  CHECK(out == nullptr);
  CHECK(server.CanUnloadNow() == S_OK);

  // Aggregation only hands out the inner unknown.
  Outer outer;
  for (const IID* iid : {&IID_IDispatch, &IID_IShotfeed}) {
    out = reinterpret_cast<void*>(0x1);
    CHECK(factory->CreateInstance(&outer, *iid, &out) == CLASS_E_NOAGGREGATION);
    CHECK(out == nullptr);
    CHECK(server.CanUnloadNow() == S_OK);
  }
  CHECK(outer.refs == 1);

  IUnknown* inner = nullptr;
  CHECK(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)) == S_OK);
  CHECK(inner != nullptr);
  if (inner) {
    outer.inner = inner;
    CHECK(server.CanUnloadNow() == S_FALSE);
    CHECK(outer.refs == 1);  // the inner object keeps no reference on its outer object
    // The inner unknown answers for the object's interfaces; those count on the outer.
    IShotfeed* control = Query<IShotfeed>(inner, IID_IShotfeed);
    CHECK(control != nullptr);
    if (control) {
      CHECK(outer.refs == 2);
      CHECK(Identity(control) == &outer);
      // An interface of the object reaches others through the outer object.
      ISupportErrorInfo* errors = Query<ISupportErrorInfo>(control, IID_ISupportErrorInfo);
      CHECK(errors != nullptr);
      if (errors) errors->Release();
      control->Release();
      CHECK(outer.refs == 1);
    }
    // Every row of the map answers through the inner unknown and counts on the outer.
    for (const MapRow& row : kMapRows) {
      IUnknown* p = Query<IUnknown>(inner, *row.iid);
      CHECK(p != nullptr);
      if (!p) continue;
      CHECK(outer.refs == 2);
      CHECK(Identity(p) == &outer);
      p->Release();
      CHECK(outer.refs == 1);
    }
    CHECK(Identity(inner) == inner);
    CHECK(inner->Release() == 0);
    CHECK(server.CanUnloadNow() == S_OK);
  }
  factory->Release();
}

// What a plain control object answers for, and how it answers.
void Interfaces(const Server& server) {
  IClassFactory* factory = Factory(server);
  if (!factory) return;
  IUnknown* object = nullptr;
  CHECK(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)) == S_OK);
  factory->Release();
  if (!object) return;

  // Every row answers, with one identity, the first row's pointer as IUnknown, and the
  // pointer of the row it shares one with; each supports error information.
  ISupportErrorInfo* support = Query<ISupportErrorInfo>(object, IID_ISupportErrorInfo);
  CHECK(support != nullptr);
  std::vector<IUnknown*> pointers;
  for (const MapRow& row : kMapRows) {
    shotfeed::test::CurrentCase() = "map row " + std::to_string(pointers.size() + 1);
    IUnknown* p = Query<IUnknown>(object, *row.iid);
    CHECK(p != nullptr);
    pointers.push_back(p);
    if (!p) continue;
    CHECK(Identity(p) == object);
    if (row.samePointerAs) {
      IUnknown* other = Query<IUnknown>(object, *row.samePointerAs);
      CHECK(other != nullptr && p == other);
      if (other) other->Release();
    }
    if (support) CHECK(support->InterfaceSupportsErrorInfo(*row.iid) == S_OK);
  }
  shotfeed::test::CurrentCase().clear();
  CHECK(pointers.front() == object);
  for (IUnknown* p : pointers)
    if (p) p->Release();
  if (support) support->Release();
  void* windowless = reinterpret_cast<void*>(0x1);
  CHECK(object->QueryInterface(IID_IOleInPlaceObjectWindowless, &windowless) == E_NOINTERFACE);
  CHECK(windowless == nullptr);
  CHECK(object->QueryInterface(IID_IShotfeed, nullptr) == E_POINTER);

  ISupportErrorInfo* errors = Query<ISupportErrorInfo>(object, IID_ISupportErrorInfo);
  if (errors) {
    CHECK(errors->InterfaceSupportsErrorInfo(IID_IShotfeed) == S_OK);
    CHECK(errors->InterfaceSupportsErrorInfo(IID_IDispatch) == S_OK);
    CHECK(errors->InterfaceSupportsErrorInfo(IID_IClassFactory) == S_FALSE);
    errors->Release();
  }

  IProvideClassInfo2* classInfo = Query<IProvideClassInfo2>(object, IID_IProvideClassInfo2);
  CHECK(classInfo != nullptr);
  if (classInfo) {
    GUID guid = IID_IShotfeed;
    CHECK(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid) == S_OK);
    CHECK(IsEqualGUID(guid, DIID_IShotfeedEvents));
    CHECK(classInfo->GetGUID(2, &guid) == E_FAIL);
    CHECK(IsEqualGUID(guid, GUID_NULL));
    CHECK(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr) == E_POINTER);
    ITypeInfo* info = nullptr;
    CHECK(classInfo->GetClassInfo(&info) == S_OK);
    if (info) {
      TYPEATTR* attributes = nullptr;
      CHECK(info->GetTypeAttr(&attributes) == S_OK);
      if (attributes) {
        CHECK(attributes->typekind == TKIND_COCLASS);
        CHECK(IsEqualGUID(attributes->guid, CLSID_FormShotfeed));
        info->ReleaseTypeAttr(attributes);
      }
      info->Release();
    }
    CHECK(classInfo->GetClassInfo(nullptr) == E_POINTER);
    classInfo->Release();
  }
  CHECK(object->Release() == 0);
}

// Ping answers State 1 as VT_I4, through the function table and by name in any case,
// whatever the caller's variant held.
void Ping(const Server& server) {
  IShotfeed* control = NewControl(server);
  if (!control) return;

  BSTR held = SysAllocString(L"held before");  // an out parameter: neither read nor freed
  VARIANT state;
  state.vt = VT_BSTR;
  state.bstrVal = held;
  CHECK(control->Ping(&state) == S_OK);
  CHECK(state.vt == VT_I4 && state.lVal == 1);
  SysFreeString(held);

  UINT count = 0;
  CHECK(control->GetTypeInfoCount(&count) == S_OK && count == 1);
  ITypeInfo* info = nullptr;
  CHECK(control->GetTypeInfo(1, 0, &info) == DISP_E_BADINDEX);
  CHECK(control->GetTypeInfo(0, 0, &info) == S_OK);
  if (info) info->Release();

  const wchar_t* spellings[] = {L"Ping", L"PING", L"ping"};
  for (const wchar_t* name : spellings) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    CHECK(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) == S_OK);
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_R8;
    result.dblVal = 0.5;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &result;
    DISPPARAMS params{&ref, nullptr, 1, 0};
    CHECK(control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                          nullptr) == S_OK);
    CHECK(result.vt == VT_I4 && result.lVal == 1);
    // The reserved interface identifier must be IID_NULL; with any other nothing runs.
    result.vt = VT_EMPTY;
    DISPID other_id = 0;
    CHECK(control->GetIDsOfNames(IID_IDispatch, names, 1, LOCALE_USER_DEFAULT, &other_id) ==
          DISP_E_UNKNOWNINTERFACE);
    CHECK(control->Invoke(id, IID_IShotfeed, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                          nullptr) == DISP_E_UNKNOWNINTERFACE);
    CHECK(result.vt == VT_EMPTY);
  }
  DISPID id = 0;
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
  CHECK(control->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id) == DISP_E_UNKNOWNNAME);
  CHECK(control->Release() == 0);
}

// Type information comes from the registered library, on first use; a failed load is
// tried again on the next call, so a control made before registration works after it.
// Without it GetTypeInfo, GetIDsOfNames and Invoke fail; the function table still works.
void TypeInformationRetried(const Server& server) {
  IShotfeed* control = NewControl(server);
  if (!control) return;
  const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  CHECK(server.Register() == S_OK);
  CHECK(UnRegisterTypeLib(LIBID_ShotfeedProj, 1, 0, 0, kind) == S_OK);
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Ping")};
  CHECK(FAILED(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)));
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
  CHECK(FAILED(control->GetTypeInfo(0, 0, &info)) && info == nullptr);
  VARIANT state;
  VariantInit(&state);
  VARIANT ref;
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &state;
  DISPPARAMS params{&ref, nullptr, 1, 0};
  const DISPID kPing = 24;
  CHECK(FAILED(control->Invoke(kPing, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                               nullptr)));
  CHECK(state.vt == VT_EMPTY);
  // Callers that bind through the function table need no type information.
  CHECK(control->Ping(&state) == S_OK && state.vt == VT_I4 && state.lVal == 1);
  VariantInit(&state);
  CHECK(server.Register() == S_OK);
  CHECK(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) == S_OK);
  CHECK(control->Invoke(kPing, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                        nullptr) == S_OK);
  CHECK(state.vt == VT_I4 && state.lVal == 1);
  CHECK(control->Release() == 0);
}

// The unit entries with their use counters, seen through the implementation unit: its
// finalization destroys the acquisition object, without which a control's form cannot
// be made. That failure reaches the host as DISP_E_EXCEPTION with error information.
void UnitEntriesAndCreationFailure(const Server& server) {
  using UnitEntry = void (*)();
  const char* units[] = {"Shotfeedproj", "Shotfeedproj_tlb", "Shotfeedproj_atl", "Shotfeedimpl", "Unitinclude"};
  for (const char* unit : units) {
    for (const char* entry : {"Initialize", "Finalize"}) {
      const std::string name = std::string("@@") + unit + "@" + entry;
      Check(server.Entry(name.c_str()) != nullptr, name.c_str(), __FILE__, __LINE__);
    }
  }
  auto initialize = reinterpret_cast<UnitEntry>(server.Entry("@@Shotfeedimpl@Initialize"));
  auto finalize = reinterpret_cast<UnitEntry>(server.Entry("@@Shotfeedimpl@Finalize"));
  IClassFactory* factory = Factory(server);
  if (!initialize || !finalize || !factory) return;
  auto creates = [&]() -> HRESULT {
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (SUCCEEDED(hr) && object) object->Release();
    if (FAILED(hr) && object != nullptr) Check(false, "failed creation left its out pointer set", __FILE__, __LINE__);
    return hr;
  };

  // The module started the unit (counter -1): one more Initialize and its Finalize
  // only move the counter.
  initialize();
  finalize();
  CHECK(creates() == S_OK);

  finalize();  // back to 0: the unit's finalization runs
  SetErrorInfo(0, nullptr);
  CHECK(creates() == DISP_E_EXCEPTION);
  CHECK(server.CanUnloadNow() == S_OK);
  const shotfeed::test::PublishedError error = shotfeed::test::TakeErrorInfo();
  CHECK(error.present && IsEqualGUID(error.guid, GUID_NULL));
  CHECK(error.source == L"ShotfeedProj.FormShotfeed");
  CHECK(!error.description.empty());

  initialize();  // from 0: the unit's initialization runs again
  CHECK(creates() == S_OK);
  factory->Release();
}

// The project unit's finalization terminates the module: the cached class object is let
// go, and the module serves no further class-object request. A class object that a host
// still holds lives on by its own count.
void ProjectUnitTerminates(const Server& server) {
  using UnitEntry = void (*)();
  auto initialize = reinterpret_cast<UnitEntry>(server.Entry("@@Shotfeedproj@Initialize"));
  auto finalize = reinterpret_cast<UnitEntry>(server.Entry("@@Shotfeedproj@Finalize"));
  IClassFactory* held = Factory(server);
  if (!initialize || !finalize || !held) return;
  initialize();
  finalize();  // only the counter moves: the same class object is still cached
  IClassFactory* again = Factory(server);
  CHECK(again == held);
  if (again) again->Release();

  finalize();
  void* out = reinterpret_cast<void*>(0x1);
  CHECK(server.GetClassObject(CLSID_FormShotfeed, IID_IClassFactory, &out) == CLASS_E_CLASSNOTAVAILABLE);
  CHECK(out == nullptr);
  CHECK(held->Release() == 0);  // the cache's reference went with the module
  CHECK(server.CanUnloadNow() == S_OK);
}

struct Request {
  const Server* server;
  HANDLE start;
  void* got;
};

DWORD WINAPI RequestClassObject(void* argument) {
  Request* r = static_cast<Request*>(argument);
  WaitForSingleObject(r->start, INFINITE);
  r->server->GetClassObject(CLSID_FormShotfeed, IID_IClassFactory, &r->got);
  return 0;
}

// Many threads asking at once for the class object of a freshly loaded module all get
// the one class object.
void ConcurrentRequests(const Server& server) {
  constexpr int kThreads = 8;
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<Request> requests(kThreads, Request{&server, start, nullptr});
  std::vector<HANDLE> threads;
  for (Request& request : requests) {
    threads.push_back(CreateThread(nullptr, 0, RequestClassObject, &request, 0, nullptr));
  }
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads.data(), TRUE, 10000);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(start);
  for (const Request& request : requests) CHECK(request.got != nullptr && request.got == requests[0].got);
  for (const Request& request : requests)
    if (request.got) static_cast<IUnknown*>(request.got)->Release();
  CHECK(server.CanUnloadNow() == S_OK);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: class_object_test <ShotfeedProj.dll>\n");
    return 2;
  }
  CHECK(SUCCEEDED(CoInitialize(nullptr)));
  const std::wstring path = shotfeed::test::Widen(argv[1]);
  {
    Server server(path);
    CHECK(server.Loaded() && HasEntries(server));
    if (shotfeed::test::Failures()) return 1;
    CHECK(server.CanUnloadNow() == S_OK);
    TypeInformationRetried(server);  // leaves the library registered, as IDispatch needs
    ClassObjectRequests(server);
    LockCount(server);
    CreationRules(server);
    Interfaces(server);
    Ping(server);
    UnitEntriesAndCreationFailure(server);
    ProjectUnitTerminates(server);
    // Unloaded once nothing holds it, the module loads and serves again.
    CHECK(server.CanUnloadNow() == S_OK);
    CHECK(server.Unload());
  }
  {
    Server again(path);
    CHECK(again.Loaded() && HasEntries(again));
    if (again.Loaded()) {
      ConcurrentRequests(again);
      Ping(again);
    }
  }
  CoUninitialize();
  return shotfeed::test::Verdict();
}
