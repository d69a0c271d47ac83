// Two user-interface threads of one host, each a single-threaded apartment. The control
// serves one thread at a time: while the first thread's controls live, creation on the
// second is refused cleanly; once they are gone, the second gets controls of its own,
// parked under a window of its own thread, and then the first again.
//
// Usage: two_apartments_test <path of ShotfeedProj.dll>
#include <windows.h>

#include <string>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/harness.h"

using namespace shotfeed::test;

namespace {

// What one creation on a thread found.
struct Attempt {
  const ServerDll* dll = nullptr;
  HRESULT created = E_FAIL;
  bool out_cleared = false;
  std::wstring description;  // of the error information after a refusal
  bool parked_here = false;  // the form's parking window belongs to the creating thread
  ULONG left = 1;            // what the last Release of a created control answered
};

// Creates a control through the class object on the calling thread, looks where its
// form is parked, and releases it again.
void CreateHere(Attempt& attempt) {
  IClassFactory* factory = nullptr;
  if (FAILED(attempt.dll->GetClassObject(ShotfeedProj_TLB::CLSID_FormShotfeed, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory))))
    return;
  void* out = reinterpret_cast<void*>(1);
  SetErrorInfo(0, nullptr);
  attempt.created = factory->CreateInstance(nullptr, IID_IDispatch, &out);
  factory->Release();
  attempt.out_cleared = attempt.created == S_OK || out == nullptr;
  if (attempt.created != S_OK) {
    attempt.description = shotfeed::test::TakeErrorInfo().description;
    return;
  }
  Control control(static_cast<IDispatch*>(out));
  const HWND form = FindParkedForm();
  attempt.parked_here = form != nullptr && GetParent(form) != nullptr &&
                        GetWindowThreadProcessId(GetParent(form), nullptr) == GetCurrentThreadId();
  attempt.left = control.Release();
}

DWORD WINAPI SecondThread(void* data) {
  Apartment apartment;
  if (apartment.Ok()) CreateHere(*static_cast<Attempt*>(data));
  return 0;
}

Attempt OnSecondThread(const ServerDll& dll) {
  Attempt attempt;
  attempt.dll = &dll;
  HANDLE thread = CreateThread(nullptr, 0, SecondThread, &attempt, 0, nullptr);
  if (!CHECK(thread != nullptr)) return attempt;
  CHECK(WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0);
  CloseHandle(thread);
  return attempt;
}

void OneThreadAtATime(const ServerDll& dll) {
  IDispatch* dispatch = nullptr;
  if (!CHECK(dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch) == S_OK)) return;
  Control first(dispatch);

  const Attempt refused = OnSecondThread(dll);
  CHECK_SAID(refused.created == RPC_E_WRONG_THREAD, HexResult(refused.created));
  CHECK(refused.out_cleared);
  CHECK_SAID(refused.description.find(L"another thread") != std::wstring::npos, Narrow(refused.description));
  // The first thread's control works on.
  ShotfeedProj_TLB::IShotfeed* control = nullptr;
  if (CHECK(dispatch->QueryInterface(ShotfeedProj_TLB::IID_IShotfeed, reinterpret_cast<void**>(&control)) == S_OK)) {
    VARIANT state;
    VariantInit(&state);
    CHECK(control->Ping(&state) == S_OK && state.vt == VT_I4 && state.lVal == 1);
    control->Release();
  }
  CHECK(first.Release() == 0);
  // The refusal kept nothing: no object, no lock on the module.
  CHECK(dll.CanUnloadNow() == S_OK);

  const Attempt second = OnSecondThread(dll);
  CHECK_SAID(second.created == S_OK, HexResult(second.created));
  CHECK(second.parked_here);
  CHECK(second.left == 0);

  Attempt again;
  again.dll = &dll;
  CreateHere(again);
  CHECK_SAID(again.created == S_OK, HexResult(again.created));
  CHECK(again.parked_here);
  CHECK(again.left == 0);
  CHECK(dll.CanUnloadNow() == S_OK);
}

}  // namespace

int main(int argc, char** argv) { return RunWithDll(argc, argv, "two_apartments_test", OneThreadAtATime); }
