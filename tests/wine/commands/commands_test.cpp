// The commands of the real control, through the function table and through IDispatch by
// name: their state values, their order of steps as far as a host can see it, the error
// convention, and what a missing State gets. No capture driver may be installed.
//
// Usage: commands_test <path of ShotfeedProj.dll> <scratch folder>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>
#include <vfw.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/harness.h"

namespace {

using ShotfeedProj_TLB::CLSID_FormShotfeed;
using ShotfeedProj_TLB::IID_IShotfeed;
using ShotfeedProj_TLB::IShotfeed;
using shotfeed::test::Control;
using shotfeed::test::Outcome;
using shotfeed::test::PumpFor;
using shotfeed::test::Variant;

constexpr int kSkip = 77;

// A VARIANT that a method must overwrite whole without freeing: it holds a string we
// still own afterwards.
struct PrefilledState {
  PrefilledState() {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = owned;
  }
  ~PrefilledState() { SysFreeString(owned); }
  bool Untouched() const { return v.vt == VT_BSTR && v.bstrVal == owned; }
  bool Is(int value) const { return v.vt == VT_I4 && v.lVal == value; }
  BSTR owned = SysAllocString(L"caller's text");
  VARIANT v;
};

// Late-bound calls by name, as a script host makes them, through the test container;
// the description of the last call's error is kept for the checks.
class ByName {
 public:
  explicit ByName(const Control& control) : control_(control) {}

  // `args` in declaration order; a State out-parameter follows when `state` is given.
  HRESULT Call(const wchar_t* name, const std::vector<Variant>& args, VARIANT* state = nullptr) {
    const Outcome outcome = state ? control_.CallWithState(name, args, state) : control_.Call(name, args);
    last_description_ = outcome.description;
    return outcome.hr;
  }
  // The answer of a State command, or -100 when the call failed or State is no VT_I4.
  int State(const wchar_t* name, const std::vector<Variant>& args = {}) {
    PrefilledState state;
    if (Call(name, args, &state.v) != S_OK || state.v.vt != VT_I4) return -100;
    return state.v.lVal;
  }
  const std::wstring& LastDescription() const { return last_description_; }

 private:
  const Control& control_;
  std::wstring last_description_;
};

Variant (&Int)(int) = Variant::Int;
Variant (&Str)(const wchar_t*) = Variant::Text;

long long FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring Wide(const char* text) {
  std::wstring wide;
  for (; *text; ++text) wide += *text == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return wide;
}

// A fresh folder per run, removed with its files at the end.
std::wstring MakeRunFolder(const std::wstring& scratch) {
  CreateDirectoryW(scratch.c_str(), nullptr);
  const std::wstring folder =
      scratch + L"\\run-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

void RemoveRunFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::wstring file = found.cFileName;
      CHECK(file.size() > 4 && file.compare(file.size() - 4, 4, L".bmp") == 0);  // no stray temporary
      DeleteFileW((folder + L"\\" + file).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  CHECK(RemoveDirectoryW(folder.c_str()));
}

// The source kind and the frame size are visible to a host only through Connect's
// answer and the size of a saved frame.
void SettersNarrowTheirArguments(ByName& control) {
  struct SourceRow {
    int type;
    int state;
  };
  const SourceRow sources[] = {{0, 0}, {1, 1}, {257, 1}, {-255, 1}, {256, 0}, {2, -1}, {-1, -1}};
  for (const SourceRow& row : sources) {
    CHECK(control.Call(L"SetSource", {Int(row.type)}) == S_OK);
    const int state = control.State(L"Connect", {Int(100)});
    if (state != row.state) std::printf("  SetSource(%d): Connect answered %d\n", row.type, state);
    CHECK(state == row.state);
  }
}

void FrameSizeIsTheLowSixteenBits(ByName& control, const std::wstring& folder) {
  const std::wstring path = folder + L"\\narrow.bmp";
  CHECK(control.Call(L"SetSource", {Int(2)}) == S_OK);
  CHECK(control.Call(L"SetWidth", {Int(65536 + 5)}) == S_OK);
  CHECK(control.Call(L"SetHeight", {Int(-65536 + 3)}) == S_OK);
  CHECK(control.State(L"Connect", {Int(100)}) == -1);
  CHECK(control.State(L"SaveToFile", {Str(path.c_str())}) == 1);
  CHECK(FileSize(path) == 54 + 16 * 3);  // 5 x 3 pixels, rows padded to 16 bytes
}

void ObtainDataFollowsTheTimer(ByName& control) {
  CHECK(control.Call(L"SetSource", {Int(2)}) == S_OK);  // Obtain answers -1 for kind 2
  CHECK(control.State(L"ObtainData") == 0);              // the setter stopped the timer
  CHECK(control.State(L"Connect", {Int(0)}) == -1);      // interval 0: enabled, never fires
  CHECK(control.State(L"ObtainData") == -1);
  CHECK(control.Call(L"Pause", {}) == S_OK);
  CHECK(control.State(L"ObtainData") == 0);
  CHECK(control.Call(L"Continue", {}) == S_OK);
  CHECK(control.State(L"ObtainData") == -1);
  CHECK(control.Call(L"SetLogin", {Str(L"user")}) == S_OK);  // every setter closes
  CHECK(control.State(L"ObtainData") == 0);
  CHECK(control.State(L"Connect", {Int(-1)}) == -1);
  CHECK(control.Call(L"DeConnect", {}) == S_OK);
  CHECK(control.State(L"ObtainData") == 0);
  CHECK(control.Call(L"Continue", {}) == S_OK);  // the timer runs on a closed source
  CHECK(control.State(L"ObtainData") == -1);

  // Under the HTTP source nothing is ever obtained.
  CHECK(control.Call(L"SetSource", {Int(1)}) == S_OK);
  CHECK(control.Call(L"SetHttpQuery", {Str(L"http://127.0.0.1:1/x.jpg")}) == S_OK);
  CHECK(control.Call(L"SetPassword", {Str(nullptr)}) == S_OK);
  CHECK(control.State(L"Connect", {Int(1000)}) == 1);
  CHECK(control.State(L"ObtainData") == 0);
  // No capture device: Connect answers 0, ObtainData 0 while the timer runs.
  CHECK(control.Call(L"SetSource", {Int(0)}) == S_OK);
  CHECK(control.State(L"Connect", {Int(1000)}) == 0);
  CHECK(control.State(L"ObtainData") == 0);
  CHECK(control.Call(L"DeConnect", {}) == S_OK);
}

void SaveToFileAnswers(ByName& control, const std::wstring& folder) {
  const std::wstring empty_frame = folder + L"\\cleared.bmp";
  // Outside every ANSI code page but the host's own UTF-16 is used as given.
  const std::wstring wide_name = folder + L"\\\x0421\x043A\x0440\x0438\x043D\x044B-\x6771\x4EAC.bmp";
  CHECK(control.Call(L"ClearData", {}) == S_OK);
  CHECK(control.State(L"SaveToFile", {Str(empty_frame.c_str())}) == 1);
  CHECK(FileSize(empty_frame) == 0);
  CHECK(control.State(L"SaveToFile", {Str(wide_name.c_str())}) == 1);
  CHECK(FileSize(wide_name) == 0);
  CHECK(control.State(L"SaveToFile", {Str(nullptr)}) == 0);
  CHECK(control.State(L"SaveToFile", {Str(L"")}) == 0);
  const std::wstring missing = folder + L"\\no such folder\\f.bmp";
  CHECK(control.State(L"SaveToFile", {Str(missing.c_str())}) == 0);
  CHECK(FileSize(missing) == -1);

  // After Connect the frame has the frame size again, 24 bits a pixel.
  CHECK(control.Call(L"SetSource", {Int(7)}) == S_OK);
  CHECK(control.Call(L"SetWidth", {Int(4)}) == S_OK);
  CHECK(control.Call(L"SetHeight", {Int(2)}) == S_OK);
  CHECK(control.State(L"Connect", {Int(100)}) == -1);
  CHECK(control.State(L"SaveToFile", {Str(empty_frame.c_str())}) == 1);  // replaces the file
  CHECK(FileSize(empty_frame) == 54 + 12 * 2);
  CHECK(control.Call(L"Refresh", {}) == S_OK);
  CHECK(control.Call(L"DeConnect", {}) == S_OK);
  CHECK(control.State(L"Ping") == 1);
}

// Through the function table: State written whole, a missing State, the error convention.
void FunctionTable(IShotfeed* control, const std::wstring& folder) {
  {
    PrefilledState state;  // a string on entry: replaced by VT_I4, never freed by the method
    CHECK(control->SetSource(3) == S_OK);
    CHECK(control->SetWidth(8) == S_OK);
    CHECK(control->SetHeight(8) == S_OK);
    CHECK(control->Connect(50, &state.v) == S_OK);
    CHECK(state.Is(-1));
  }
  {
    PrefilledState state;
    CHECK(control->ObtainData(&state.v) == S_OK);
    CHECK(state.Is(-1));
  }

  // A missing State: E_POINTER, and nothing is done.
  CHECK(control->DeConnect() == S_OK);
  CHECK(control->Connect(50, nullptr) == E_POINTER);
  {
    PrefilledState state;
    CHECK(control->ObtainData(&state.v) == S_OK);
    CHECK(state.Is(0));  // the timer was not started
  }
  CHECK(control->Continue() == S_OK);
  CHECK(control->ObtainData(nullptr) == E_POINTER);
  const std::wstring path = folder + L"\\not-written.bmp";
  BSTR patch = SysAllocString(path.c_str());
  CHECK(control->SaveToFile(patch, nullptr) == E_POINTER);
  CHECK(FileSize(path) == -1);
  {
    PrefilledState state;
    CHECK(control->SaveToFile(patch, &state.v) == S_OK);
    CHECK(state.Is(1));
    CHECK(FileSize(path) == 54 + 24 * 8);
  }
  SysFreeString(patch);

  // An error of the platform: 4464 x 65535 pixels are more than a frame may hold. The
  // error convention reports it and leaves State as it was.
  CHECK(control->SetWidth(70000) == S_OK);
  CHECK(control->SetHeight(-1) == S_OK);
  SetErrorInfo(0, nullptr);
  {
    PrefilledState state;
    CHECK(control->Connect(100, &state.v) == DISP_E_EXCEPTION);
    CHECK(state.Untouched());
  }
  const shotfeed::test::PublishedError error = shotfeed::test::TakeErrorInfo();
  CHECK(error.present && IsEqualGUID(error.guid, IID_IShotfeed));
  CHECK(error.source == L"ShotfeedProj.FormShotfeed");
  CHECK(error.description.find(L"4464 x 65535") != std::wstring::npos);
  CHECK(error.help_file.empty() && error.help_context == 0);
  {
    PrefilledState state;  // the failed Open left the timer stopped
    CHECK(control->ObtainData(&state.v) == S_OK);
    CHECK(state.Is(0));
  }
  CHECK(control->SetHeight(480) == S_OK);
  CHECK(control->SetWidth(640) == S_OK);
  CHECK(control->ClearData() == S_OK);
  CHECK(control->Pause() == S_OK);
  CHECK(control->Refresh() == S_OK);
  CHECK(control->SetHttpQuery(nullptr) == S_OK);
  CHECK(control->SetLogin(nullptr) == S_OK);
  CHECK(control->SetPassword(nullptr) == S_OK);
}

void ErrorReachesScriptHosts(ByName& control) {
  CHECK(control.Call(L"SetWidth", {Int(70000)}) == S_OK);
  CHECK(control.Call(L"SetHeight", {Int(65535)}) == S_OK);
  PrefilledState state;
  CHECK(control.Call(L"Connect", {Int(100)}, &state.v) == DISP_E_EXCEPTION);
  CHECK(state.Untouched());
  CHECK(control.LastDescription().find(L"exceeds") != std::wstring::npos);
  CHECK(control.Call(L"SetWidth", {Int(640)}) == S_OK);
  CHECK(control.Call(L"SetHeight", {Int(480)}) == S_OK);
}

// Refresh paints before it returns: this instance's form first, then the panel. Both
// windows are watched through a subclass that notes each WM_PAINT.
std::string paints;
WNDPROC form_proc = nullptr, panel_proc = nullptr;
LRESULT CALLBACK WatchForm(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) paints += 'F';
  return CallWindowProcW(form_proc, w, m, wp, lp);
}
LRESULT CALLBACK WatchPanel(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) paints += 'P';
  return CallWindowProcW(panel_proc, w, m, wp, lp);
}

void RefreshPaintsFormThenPanel(IShotfeed* control) {
  const HWND found_form = shotfeed::test::FindParkedForm();
  CHECK(found_form != nullptr);
  if (found_form == nullptr) return;
  HWND panel = nullptr;
  for (HWND child = GetWindow(found_form, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = L"";
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, STATUSCLASSNAMEW) != 0) panel = child;
  }
  CHECK(panel != nullptr);
  if (panel == nullptr) return;

  // A parked form is hidden and never paints: place it in a visible window of ours.
  HWND top = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 420,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  shotfeed::test::Placement placement(control, top, RECT{0, 0, 640, 380});
  CHECK(placement.Window() == found_form);
  PumpFor(200);
  form_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(found_form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchForm)));
  panel_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchPanel)));

  paints.clear();
  CHECK(control->Refresh() == S_OK);  // no message is pumped: the paints are synchronous
  if (paints.rfind("FP", 0) != 0) std::printf("  Refresh painted \"%s\"\n", paints.c_str());
  CHECK(paints.rfind("FP", 0) == 0);

  SetWindowLongPtrW(panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(panel_proc));
  SetWindowLongPtrW(found_form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(form_proc));
  CHECK(placement.Remove());
  DestroyWindow(top);
}

// The text setters hand the HTTP source ANSI text: a loopback listener on its own thread
// records the request head of the first tick, and the Basic credentials in it must be
// the code-page bytes of what the host gave, not UTF-8.
struct Listener {
  SOCKET socket = INVALID_SOCKET;
  std::string head;
  volatile LONG done = 0;
};

DWORD WINAPI ServeOnce(void* argument) {
  Listener& listener = *static_cast<Listener*>(argument);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener.socket, &ready);
  timeval wait{5, 0};
  if (select(0, &ready, nullptr, nullptr, &wait) == 1) {
    SOCKET client = accept(listener.socket, nullptr, nullptr);
    if (client != INVALID_SOCKET) {
      DWORD timeout = 3000;
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
      char c;
      while (listener.head.find("\r\n\r\n") == std::string::npos && recv(client, &c, 1, 0) == 1) listener.head += c;
      const char reply[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      send(client, reply, sizeof reply - 1, 0);
      closesocket(client);
    }
  }
  InterlockedExchange(&listener.done, 1);
  return 0;
}

std::string Base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

std::string Ansi(const wchar_t* text) {
  char buffer[256] = "";
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return n > 0 ? std::string(buffer, n - 1) : std::string();
}

void TextGoesOutInTheAnsiCodePage(ByName& control) {
  WSADATA wsa;
  CHECK(WSAStartup(MAKEWORD(2, 2), &wsa) == 0);
  Listener listener;
  listener.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  CHECK(bind(listener.socket, reinterpret_cast<sockaddr*>(&address), length) == 0);
  CHECK(listen(listener.socket, 1) == 0);
  CHECK(getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &length) == 0);
  HANDLE thread = CreateThread(nullptr, 0, ServeOnce, &listener, 0, nullptr);

  const wchar_t* login = L"J\x00FCrgen";         // "Jürgen": one byte in Western code pages
  const wchar_t* password = L"p\x00E4ss w\x00F6rd";
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/snap.jpg";
  CHECK(control.Call(L"SetSource", {Int(1)}) == S_OK);
  CHECK(control.Call(L"SetHttpQuery", {Str(url.c_str())}) == S_OK);
  CHECK(control.Call(L"SetLogin", {Str(login)}) == S_OK);
  CHECK(control.Call(L"SetPassword", {Str(password)}) == S_OK);
  CHECK(control.State(L"Connect", {Int(20)}) == 1);
  const DWORD start = GetTickCount();
  while (!listener.done && GetTickCount() - start < 8000) PumpFor(20);
  CHECK(control.Call(L"DeConnect", {}) == S_OK);
  WaitForSingleObject(thread, 8000);
  CloseHandle(thread);
  closesocket(listener.socket);
  WSACleanup();

  const std::string expected = "Authorization: Basic " + Base64(Ansi(login) + ":" + Ansi(password)) + "\r\n";
  if (listener.head.find(expected) == std::string::npos) {
    std::printf("  request head:\n%s  expected: %s", listener.head.c_str(), expected.c_str());
  }
  CHECK(listener.head.rfind("GET /snap.jpg HTTP/1.1\r\n", 0) == 0);
  CHECK(listener.head.find(expected) != std::string::npos);
}

int Run(const char* dll_path, const char* scratch) {
  char name[256] = "", version[256] = "";
  if (capGetDriverDescriptionA(0, name, sizeof name, version, sizeof version)) {
    std::printf("capture driver 0 is installed (\"%s\"); this test needs none\n", name);
    return kSkip;
  }
  shotfeed::test::ServerDll dll(shotfeed::test::Widen(dll_path));
  if (!CHECK(dll.Loaded()) || !CHECK(SUCCEEDED(dll.Register()))) return 1;
  IShotfeed* control = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_FormShotfeed, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShotfeed, reinterpret_cast<void**>(&control));
  if (!CHECK_SAID(SUCCEEDED(created) && control != nullptr, shotfeed::test::HexResult(created))) return 1;
  const std::wstring folder = MakeRunFolder(Wide(scratch));

  Control owner(control);  // takes over the reference
  ByName by_name(owner);
  CHECK(by_name.State(L"Ping") == 1);
  CHECK(by_name.State(L"ObtainData") == 0);  // before any Connect the timer is off
  SettersNarrowTheirArguments(by_name);
  FrameSizeIsTheLowSixteenBits(by_name, folder);
  ObtainDataFollowsTheTimer(by_name);
  SaveToFileAnswers(by_name, folder);
  ErrorReachesScriptHosts(by_name);
  FunctionTable(control, folder);
  RefreshPaintsFormThenPanel(control);
  TextGoesOutInTheAnsiCodePage(by_name);

  CHECK(control->DeConnect() == S_OK);
  const ULONG left = owner.Release();
  if (left != 0) std::printf("  final Release left %lu references\n", left);
  CHECK(left == 0);
  RemoveRunFolder(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: commands_test <ShotfeedProj.dll> <scratch folder>\n");
    return 2;
  }
  shotfeed::test::Apartment apartment;
  if (CHECK(apartment.Ok()) && Run(argv[1], argv[2]) == kSkip) {
    std::printf("skipped\n");
    return kSkip;
  }
  return shotfeed::test::Verdict();
}
