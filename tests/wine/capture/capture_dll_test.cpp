// The real control with no capture device installed, driven by name through IDispatch as
// a script host would: Connect answers 0, ObtainData answers 0 on every call, and the
// timer still ticks (each tick writes the frame count into status panel 1).
//
// Usage: capture_dll_test <path of ShotfeedProj.dll>
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>
#include <vfw.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool ok, const char* what, int line) {
  if (ok) return;
  ++failures;
  std::printf("FAIL line %d: %s\n", line, what);
}
#define CHECK(cond) Check((cond), #cond, __LINE__)

constexpr int kSkip = 77;  // a capture driver is installed: this test's premise fails

// Calls a method by name; `in` holds the by-value arguments in order, and a State
// out-parameter follows them when `state` is given.
HRESULT Call(IDispatch* control, const wchar_t* name, std::vector<VARIANT> in,
             VARIANT* state = nullptr) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> args;  // IDispatch takes arguments last first
  if (state != nullptr) {
    VariantInit(state);
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = state;
    args.push_back(ref);
  }
  for (auto it = in.rbegin(); it != in.rend(); ++it) args.push_back(*it);
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  EXCEPINFO error{};
  hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                       &error, nullptr);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return hr;
}

VARIANT Int(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

bool IsState(const VARIANT& v, int value) { return v.vt == VT_I4 && v.lVal == value; }

// The control's windows belong to this thread: its hidden parking window and the form.
HWND found_status = nullptr;

BOOL CALLBACK FindStatusChild(HWND window, LPARAM) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpiA(name, STATUSCLASSNAMEA) != 0) return TRUE;
  found_status = window;
  return FALSE;
}

BOOL CALLBACK FindStatusIn(HWND top, LPARAM) {
  EnumChildWindows(top, FindStatusChild, 0);
  return found_status == nullptr;
}

HWND FindStatusBar() {
  found_status = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindStatusIn, 0);
  for (HWND w = nullptr; found_status == nullptr &&
                         (w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;) {
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) FindStatusIn(w, 0);
  }
  return found_status;
}

std::string PanelText(HWND status, int panel) {
  char text[256] = "";
  const LRESULT length = SendMessageA(status, SB_GETTEXTLENGTHA, panel, 0);
  if (LOWORD(length) >= sizeof text) return "<long>";
  SendMessageA(status, SB_GETTEXTA, panel, reinterpret_cast<LPARAM>(text));
  return text;
}

// Runs this thread's message loop (the control's timer lives on it) until `done` or
// the time limit.
template <typename Done>
bool PumpUntil(DWORD milliseconds, Done done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

int Run(const char* dll_path) {
  char name[256] = "", version[256] = "";
  if (capGetDriverDescriptionA(0, name, sizeof name, version, sizeof version)) {
    std::printf("capture driver 0 is installed (\"%s\"); this test needs none\n", name);
    return kSkip;
  }

  HMODULE dll = LoadLibraryA(dll_path);
  if (dll == nullptr) {
    std::printf("cannot load %s (error %lu)\n", dll_path, GetLastError());
    return 1;
  }
  using Register = HRESULT(STDAPICALLTYPE*)();
  auto register_server = reinterpret_cast<Register>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
  CHECK(register_server != nullptr);
  if (register_server == nullptr || FAILED(register_server())) {
    std::printf("DllRegisterServer failed\n");
    return 1;
  }

  CLSID clsid{};
  CHECK(SUCCEEDED(CLSIDFromProgID(L"ShotfeedProj.FormShotfeed", &clsid)));
  IDispatch* control = nullptr;
  const HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                           reinterpret_cast<void**>(&control));
  if (FAILED(created) || control == nullptr) {
    std::printf("CoCreateInstance failed: 0x%08lX\n", static_cast<unsigned long>(created));
    return 1;
  }

  VARIANT state;
  CHECK(Call(control, L"SetSource", {Int(0)}) == S_OK);
  CHECK(Call(control, L"Connect", {Int(100)}, &state) == S_OK);
  CHECK(IsState(state, 0));
  for (int i = 0; i < 3; ++i) {
    CHECK(Call(control, L"ObtainData", {}, &state) == S_OK);
    CHECK(IsState(state, 0));
  }

  // Ticks refresh status panel 1 with the frame count, 0 here; overwrite it and wait.
  HWND status = FindStatusBar();
  CHECK(status != nullptr);
  if (status != nullptr) {
    SendMessageA(status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("none"));
    CHECK(PumpUntil(3000, [&] { return PanelText(status, 1) == "0"; }));
  }
  CHECK(Call(control, L"ObtainData", {}, &state) == S_OK);
  CHECK(IsState(state, 0));

  CHECK(Call(control, L"DeConnect", {}) == S_OK);
  CHECK(control->Release() == 0);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: capture_dll_test <ShotfeedProj.dll>\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  const int result = Run(argv[1]);
  CoUninitialize();
  std::printf("%s\n", result == 0 ? "passed" : result == kSkip ? "skipped" : "FAILED");
  return result;
}
