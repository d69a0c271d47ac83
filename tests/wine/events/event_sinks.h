// What the event tests host around the connection points: event sinks and
// property-notification sinks that record every call, the trace lines captured as
// OutputDebugStringA raises them, and an answerer for the consistency-check box.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/harness.h"

namespace shotfeed::test {

// One call that reached an event sink, with what the caller passed.
struct EventCall {
  int sink;
  DISPID id;
  bool plain;      // IID_NULL, locale 0x0800, DISPATCH_METHOD, no named arguments, no result
  bool cleared;    // exception record all zero and faulting-argument index 0 on entry
  UINT args;
  VARTYPE vt;      // of the one argument, when there is one
  short key;       // the value the argument pointed to on entry
  LONG refs;       // the sink's references during the call
};

// One typed key on its way through two sinks. The first sink sees the ANSI code
// sign-extended and may set another value; the second sees what the first left; the form
// goes on with that value cut to 8 bits, or drops the key when it is 0.
struct KeyPressRow {
  unsigned char typed;
  bool change;         // the first sink sets `set`
  short set;
  short seen;          // what the first sink sees
  bool kept;           // the form goes on with the key
  unsigned char back;  // ... as this character
};
inline constexpr KeyPressRow kKeyPressRows[] = {
    {65, false, 0, 65, true, 65},   {65, true, 0, 65, false, 0},     {65, true, 97, 65, true, 97},
    {65, true, 321, 65, true, 65},  {223, false, 0, -33, true, 223}, {223, true, -1, -33, true, 255}};

// The UTF-16 character of a character message for an ANSI code, or 0 when the code page
// has none.
inline wchar_t CharacterOf(unsigned char ansi) {
  const char code = static_cast<char>(ansi);
  wchar_t character = 0;
  return MultiByteToWideChar(CP_ACP, 0, &code, 1, &character, 1) == 1 ? character : 0;
}

inline std::vector<EventCall>& EventCalls() {
  static std::vector<EventCall> calls;
  return calls;
}

// The sinks' names in the order they were called with `id`.
inline std::vector<int> CalledWith(DISPID id) {
  std::vector<int> names;
  for (const EventCall& call : EventCalls())
    if (call.id == id) names.push_back(call.sink);
  return names;
}

inline int deferred_fill_ins = 0;
inline HRESULT STDAPICALLTYPE CountFillIn(EXCEPINFO*) {
  ++deferred_fill_ins;
  return S_OK;
}

// An IShotfeedEvents sink. The test holds the first reference; Refs() tells how many
// the control took.
class EventSink : public IDispatch {
 public:
  explicit EventSink(int name) : name_(name) {}
  virtual ~EventSink() = default;

  int name_;
  LONG refs_ = 1;
  HRESULT query_answer = S_OK;  // for DIID_IShotfeedEvents: S_OK, or the failure to give
  HRESULT answer = S_OK;        // of every Invoke
  bool set_fill_in = false;     // with DISP_E_EXCEPTION: hand a deferred fill-in back
  UINT arg_error = 0;           // left in the faulting-argument index
  bool change_key = false;
  short new_key = 0;
  std::function<void()> during;  // runs inside Invoke, before it returns

  LONG Refs() const noexcept { return refs_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, ShotfeedProj_TLB::DIID_IShotfeedEvents)) {
      if (FAILED(query_answer)) return query_answer;
    } else if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // the test owns the object
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
    EventCall call{name_, id, false, false, 0, VT_EMPTY, 0, refs_};
    call.plain = IsEqualIID(iid, IID_NULL) && lcid == 0x0800 && flags == DISPATCH_METHOD && params &&
                 params->cNamedArgs == 0 && result == nullptr;
    static const EXCEPINFO zero{};
    call.cleared = exception && argError && *argError == 0 && std::memcmp(exception, &zero, sizeof zero) == 0;
    if (params) {
      call.args = params->cArgs;
      if (params->cArgs == 1) {
        call.vt = V_VT(&params->rgvarg[0]);
        if (call.vt == (VT_I2 | VT_BYREF)) call.key = *V_I2REF(&params->rgvarg[0]);
      }
    }
    EventCalls().push_back(call);
    if (during) during();
    if (change_key && params && params->cArgs == 1) *V_I2REF(&params->rgvarg[0]) = new_key;
    if (argError) *argError = arg_error;
    if (answer == DISP_E_EXCEPTION && exception) {
      exception->scode = E_FAIL;
      exception->bstrDescription = SysAllocString(L"the sink failed");
      if (set_fill_in) exception->pfnDeferredFillIn = CountFillIn;
    }
    return answer;
  }
};

// Types `row` at `window` as a character message, `first` being the first of two advised
// sinks, and checks what both sinks saw. Answers whether both were called.
inline bool TypeThroughTwoSinks(HWND window, EventSink& first, const KeyPressRow& row, wchar_t typed) {
  first.change_key = row.change;
  first.new_key = row.set;
  EventCalls().clear();
  SendMessageW(window, WM_CHAR, typed, 1);
  if (!CHECK(EventCalls().size() == 2)) return false;
  CHECK(EventCalls()[0].id == ShotfeedProj_TLB::DISPID_OnKeyPress && EventCalls()[0].vt == (VT_I2 | VT_BYREF));
  CHECK(EventCalls()[0].key == row.seen);
  CHECK(EventCalls()[1].key == (row.change ? row.set : row.seen));
  return true;
}

// An IPropertyNotifySink that records the IDs it was asked about and told of.
class NotifySink : public IPropertyNotifySink {
 public:
  explicit NotifySink(int name) : name_(name) {}
  virtual ~NotifySink() = default;

  int name_;
  LONG refs_ = 1;
  bool refuse_interface = false;
  HRESULT edit_answer = S_OK;
  std::vector<DISPID> asked, changed;
  std::vector<int>* order = nullptr;  // names, as the sinks were asked

  LONG Refs() const noexcept { return refs_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IPropertyNotifySink) ? refuse_interface : !IsEqualIID(iid, IID_IUnknown))
      return E_NOINTERFACE;
    *out = static_cast<IPropertyNotifySink*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) override {
    asked.push_back(id);
    if (order) order->push_back(name_);
    return edit_answer;
  }
};

// The lines that OutputDebugStringA wrote since the capture began, those of the dispatch
// calls ("Inv(") only. OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text and
// handles it itself; a vectored handler sees it first and lets it go on.
class TraceCapture {
 public:
  TraceCapture() { handler_ = AddVectoredExceptionHandler(1, Seen); }
  ~TraceCapture() { RemoveVectoredExceptionHandler(handler_); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static LONG CALLBACK Seen(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == 0x40010006L /* DBG_PRINTEXCEPTION_C */ && record->NumberParameters >= 2) {
      const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      if (text && std::strncmp(text, "Inv(", 4) == 0) Lines().emplace_back(text);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* handler_;
};

// Answers the next consistency-check box of this thread with `button` (IDYES, IDNO or
// IDCANCEL) from a thread timer, which the box's own message loop runs, and keeps what
// the box showed and whether `watched`, a window of this thread, was disabled meanwhile.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int button, HWND watched = nullptr) {
    button_ = button;
    watched_ = watched;
    seen_ = false;
    watched_disabled_ = false;
    question_icon_ = false;
    text_.clear();
    buttons_ = 0;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~BoxAnswerer() { KillTimer(nullptr, timer_); }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  bool Seen() const noexcept { return seen_; }
  const std::string& Text() const noexcept { return text_; }
  // Yes, No and Cancel all present.
  bool ThreeButtons() const noexcept { return buttons_ == 3; }
  // Task-modal: the thread's other windows wait for the answer.
  bool WatchedDisabled() const noexcept { return watched_disabled_; }
  bool QuestionIcon() const noexcept { return question_icon_; }

 private:
  static BOOL CALLBACK Child(HWND child, LPARAM) {
    char text[1024] = "";
    GetWindowTextA(child, text, sizeof text);
    const int id = GetDlgCtrlID(child);
    if (id == IDYES || id == IDNO || id == IDCANCEL) ++buttons_;
    else if (std::strstr(text, "Press")) text_ = text;
    const HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    if (icon && icon == LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_QUESTION))) question_icon_ = true;
    return TRUE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", "_ASSERTE: ");
    if (!box || seen_ || GetWindowThreadProcessId(box, nullptr) != GetCurrentThreadId()) return;
    seen_ = true;
    watched_disabled_ = watched_ && !IsWindowEnabled(watched_);
    EnumChildWindows(box, Child, 0);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button_)));
  }

  static inline int button_ = 0;
  static inline HWND watched_ = nullptr;
  static inline bool seen_ = false;
  static inline bool watched_disabled_ = false;
  static inline bool question_icon_ = false;
  static inline std::string text_;
  static inline int buttons_ = 0;
  UINT_PTR timer_ = 0;
};

}  // namespace shotfeed::test
