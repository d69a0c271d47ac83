/*
 * Drives an in-process COM control the way a container does and reads back what it shows. A
 * control comes from a DLL loaded by path or from its registered ProgID, and is then called late
 * bound through IDispatch, with each call's results and error details gathered in an Outcome.
 * Placing it hands it an OLE site and activates it inside a host window, whose child windows,
 * status text and screen pixels can then be examined. OLE must be initialised on the thread first,
 * which Apartment does, and waiting goes through the message pump so that the control's windows
 * keep working. Release takes the placement down before it gives up the control's reference.
 */
#include "host/container.h"

#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/win32/bitmap_info.h"
#include "platform/text/code_page.h"

namespace shotfeed::host {

// ---- Messages ------------------------------------------------------------------------

void Note(const char* format, ...) {
  // Flushed after every line, so what was written so far is not lost if the process dies in a
  // later call.
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

// Text that cannot be converted comes out empty, the same as empty text.
std::string Narrow(const std::wstring& text) { return text::FromWide(text, CP_UTF8).value_or(std::string()); }

std::wstring Widen(const char* text) { return text ? text::ToWide(text).value_or(std::wstring()) : std::wstring(); }

std::string HexResult(HRESULT hr) {
  // "0x", eight digits and the NUL take 11 bytes; E_NOTIMPL, for example, gives "0x80004001".
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// ---- Apartment and message loop -------------------------------------------------------

Apartment::Apartment() : ok_(SUCCEEDED(OleInitialize(nullptr))) {
  // Registers the status bar class among others, whether or not OLE could be initialised.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
}

// Only a successful OleInitialize is balanced. S_FALSE, for a thread already initialised, counts
// as success and needs its own OleUninitialize.
Apartment::~Apartment() {
  if (ok_) OleUninitialize();
}

namespace {

void DrainMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void PumpFor(DWORD milliseconds) {
  PumpUntil(milliseconds, [] { return false; });
}

// Handles the waiting messages, then asks `done`, then looks at the clock. `done` is therefore
// asked at least once, even with 0 milliseconds, and a condition met by the last messages still
// counts. False means the time ran out.
bool PumpUntil(DWORD milliseconds, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  for (;;) {
    DrainMessages();
    if (done()) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms.
    const DWORD spent = GetTickCount() - start;
    if (spent >= milliseconds) return false;
    const DWORD left = milliseconds - spent;
    // Wakes early for a message, but sleeps 10 ms at most, so that a condition that changes
    // without any message is noticed too. Near the end it sleeps only for what is left.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
  }
}

// ---- Variants ------------------------------------------------------------------------

Variant::Variant(const Variant& other) {
  // VariantCopy clears its destination first, so that must already be a valid VARIANT.
  VariantInit(&v_);
  // VariantCopy takes a non-const source but does not change it.
  if (FAILED(VariantCopy(&v_, const_cast<VARIANT*>(&other.v_)))) std::abort();
}

// The bits move over and the source becomes VT_EMPTY, which leaves one owner for a BSTR or an
// interface pointer.
Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

// The parameter is already a copy or a moved value. The swap leaves the old value in it, to go
// when it is destroyed, and assigning a Variant to itself works.
Variant& Variant::operator=(Variant other) noexcept {
  std::swap(v_, other.v_);
  return *this;
}

Variant Variant::Int(int value) {
  Variant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}

// Null text makes a VT_BSTR with a null pointer, which Automation reads as an empty string; it
// does not make a VT_EMPTY.
Variant Variant::Text(const wchar_t* text) {
  Variant v;
  v.v_.vt = VT_BSTR;
  v.v_.bstrVal = text ? SysAllocString(text) : nullptr;
  return v;
}

// A null BSTR prints as an empty string. Types without a case of their own show only their tag, so
// VT_BYREF | VT_VARIANT reads "vt 0x400C".
std::string Variant::Describe() const {
  char text[64];
  switch (v_.vt) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_I4: std::snprintf(text, sizeof text, "VT_I4 %ld", static_cast<long>(v_.lVal)); return text;
    case VT_BOOL: return v_.boolVal ? "VT_BOOL true" : "VT_BOOL false";
    case VT_BSTR: return "VT_BSTR \"" + Narrow(v_.bstrVal ? v_.bstrVal : L"") + "\"";
    default: std::snprintf(text, sizeof text, "vt 0x%X", v_.vt); return text;
  }
}

// Empty State and result are left out. Source and description are printed only for
// DISP_E_EXCEPTION, the code with which a server says that it filled EXCEPINFO.
std::string Outcome::Describe() const {
  std::string text = "hr " + HexResult(hr);
  if (state.Type() != VT_EMPTY) text += ", State " + state.Describe();
  if (result.Type() != VT_EMPTY) text += ", result " + result.Describe();
  if (hr == DISP_E_EXCEPTION)
    text += ", source \"" + Narrow(source) + "\", description \"" + Narrow(description) + "\"";
  return text;
}

// ---- The control ---------------------------------------------------------------------

ServerDll::ServerDll(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
  // A failed load is only noted. Entry then answers null, and the calls built on it answer
  // E_NOTIMPL.
  if (module_ == nullptr)
    Note("cannot load %s (error %lu)", Narrow(path).c_str(), static_cast<unsigned long>(GetLastError()));
}

ServerDll::~ServerDll() {
  if (module_) FreeLibrary(module_);
}

// Forgets the module whatever FreeLibrary says, so the destructor does not free it again; a second
// call answers false. Objects made by the DLL must be released before this, since their code may
// leave memory with it.
bool ServerDll::Unload() noexcept {
  if (module_ == nullptr) return false;
  const bool freed = FreeLibrary(module_) != FALSE;
  module_ = nullptr;
  return freed;
}

void* ServerDll::Entry(const char* name) const noexcept {
  // Through void*: an export's real signature is not FARPROC's.
  return module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
}

namespace {

// Nothing checks `Function` against the real export: the signature and calling convention given by
// the caller must match it exactly.
template <class Function>
Function Export(const ServerDll& dll, const char* name) {
  return reinterpret_cast<Function>(dll.Entry(name));
}

}  // namespace

// E_NOTIMPL stands for a missing export here and in the two calls below.
HRESULT ServerDll::Register() const {
  auto entry = Export<HRESULT(STDAPICALLTYPE*)()>(*this, "DllRegisterServer");
  return entry ? entry() : E_NOTIMPL;
}

HRESULT ServerDll::CanUnloadNow() const {
  auto entry = Export<HRESULT(STDAPICALLTYPE*)()>(*this, "DllCanUnloadNow");
  return entry ? entry() : E_NOTIMPL;
}

HRESULT ServerDll::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
  auto entry = Export<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(*this, "DllGetClassObject");
  return entry ? entry(clsid, iid, out) : E_NOTIMPL;
}

// Asks the DLL's own class factory, so the object comes from the loaded file whatever the registry
// names for that class. On success the caller owns the reference in `control`; on failure of the
// factory lookup it is null.
HRESULT ServerDll::Create(REFCLSID clsid, IDispatch** control) const {
  if (control == nullptr) return E_POINTER;
  *control = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(control));
  factory->Release();
  return hr;
}

// The counterpart of ServerDll::Create that goes through the registry, for both the ProgID and the
// server's path.
HRESULT CreateRegistered(const wchar_t* progid, IDispatch** control) {
  if (control == nullptr) return E_POINTER;
  *control = nullptr;
  CLSID clsid{};
  const HRESULT hr = CLSIDFromProgID(progid, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(control));
}

// Takes over the caller's reference without an AddRef; Release gives it back.
Control::Control(IDispatch* dispatch) noexcept : dispatch_(dispatch) {}

Control::~Control() {
  if (dispatch_) Release();
}

Outcome Control::Call(const wchar_t* name, const std::vector<Variant>& args) const {
  return Invoke(name, DISPATCH_METHOD, args, nullptr, nullptr, nullptr);
}

// The control works on a copy of `initial` kept in the Outcome's state, so the caller's Variant
// does not change.
Outcome Control::CallWithState(const wchar_t* name, const std::vector<Variant>& args,
                               const Variant& initial) const {
  return Invoke(name, DISPATCH_METHOD, args, &initial, nullptr, nullptr);
}

// Here the control writes straight into the caller's VARIANT. The Outcome's state stays empty, and
// clearing `state` remains the caller's job.
Outcome Control::CallWithState(const wchar_t* name, const std::vector<Variant>& args, VARIANT* state) const {
  return Invoke(name, DISPATCH_METHOD, args, nullptr, state, nullptr);
}

Outcome Control::Get(const wchar_t* name) const {
  return Invoke(name, DISPATCH_PROPERTYGET, {}, nullptr, nullptr, nullptr);
}

Outcome Control::Put(const wchar_t* name, const Variant& value) const {
  return Invoke(name, DISPATCH_PROPERTYPUT, {}, nullptr, nullptr, &value);
}

// Looks the name up anew at each call, builds the argument list, invokes, and collects both kinds
// of error report. Without a control it returns an untouched Outcome; with an unknown name it
// returns the lookup's failure and nothing is invoked.
Outcome Control::Invoke(const wchar_t* name, WORD flags, const std::vector<Variant>& args,
                        const Variant* initial_state, VARIANT* own_state, const Variant* put_value) const {
  Outcome outcome;
  if (dispatch_ == nullptr) return outcome;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  outcome.hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(outcome.hr)) return outcome;

  // IDispatch takes the arguments last first: State (by reference) or the put value,
  // then the by-value arguments from the last to the first. The VARIANTs are shallow
  // copies; `args` keeps ownership.
  std::vector<VARIANT> list;
  if (initial_state) outcome.state = *initial_state;
  // The caller's own VARIANT wins over the copy. The list holds only a pointer to it, so it has to
  // stay in place until Invoke returns.
  if (VARIANT* state = own_state ? own_state : initial_state ? &outcome.state.Raw() : nullptr) {
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = state;
    list.push_back(ref);
  }
  if (put_value) list.push_back(put_value->Raw());
  // With arguments A and B and a State, the list becomes State, B, A: the control sees State as
  // its last parameter. No caller passes both a State and a put value.
  for (auto it = args.rbegin(); it != args.rend(); ++it) list.push_back(it->Raw());

  // A property put must name its new value with DISPID_PROPERTYPUT. Named arguments match the
  // front of the list, which is where the put value stands.
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{list.data(), put_value ? &put_id : nullptr, static_cast<UINT>(list.size()),
                    put_value ? 1u : 0u};
  EXCEPINFO error{};
  UINT bad_argument = 0;
  // Drops an error object left on this thread by an earlier call, so that one found afterwards
  // belongs to this call.
  SetErrorInfo(0, nullptr);
  // Only a property get is given room for a result; a method's return value is not collected.
  outcome.hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                 flags == DISPATCH_PROPERTYGET ? &outcome.result.Raw() : nullptr,
                                 &error, &bad_argument);
  // A server may put off filling in the strings until asked, so this has to run before they are
  // read.
  if (error.pfnDeferredFillIn) error.pfnDeferredFillIn(&error);
  if (error.bstrSource) outcome.source = error.bstrSource;
  if (error.bstrDescription) outcome.description = error.bstrDescription;
  // The caller of Invoke owns these strings, the help file's included, though that one is not
  // kept. SysFreeString accepts null.
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);

  IErrorInfo* info = nullptr;
  // GetErrorInfo passes its reference to us and answers S_FALSE when there is no error object. It
  // is asked whatever the call returned.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    outcome.has_error_info = true;
    info->GetGUID(&outcome.error_guid);
    info->Release();
  }
  return outcome;
}

namespace {

// The control's form while it is still parked: the parent of a status bar in a hidden
// top-level or message-only window of this thread. Forms already placed in a host window
// are visible and not taken. With several parked forms, the first found is taken.
BOOL CALLBACK SearchParking(HWND top, LPARAM data) {
  // `data` points to the caller's HWND. Returning FALSE once that is filled ends the enumeration.
  auto* form = reinterpret_cast<HWND*>(data);
  if (IsWindowVisible(top)) return TRUE;
  if (HWND status = FindDescendant(top, STATUSCLASSNAMEW)) *form = GetParent(status);
  return *form == nullptr;
}

}  // namespace

// EnumThreadWindows does not list message-only windows, so these are walked separately under
// HWND_MESSAGE. Windows of other threads and processes stand there too, hence the thread check.
HWND FindParkedForm() {
  HWND form = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), SearchParking, reinterpret_cast<LPARAM>(&form));
  for (HWND w = nullptr; form == nullptr && (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr));) {
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId())
      SearchParking(w, reinterpret_cast<LPARAM>(&form));
  }
  return form;
}

Placement::Placement(IUnknown* control, HWND parent, const RECT& bounds) {
  if (control == nullptr || FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole_)))) {
    ole_ = nullptr;
    Note("the control answers no IOleObject: it cannot be placed");
    return;
  }
  site_ = new OleSite(parent, bounds);
  // The site is set before the verb, because a control asks its site for the window and the
  // position while it activates.
  HRESULT hr = ole_->SetClientSite(static_cast<IOleClientSite*>(site_));
  if (SUCCEEDED(hr))
    hr = ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site_), 0, parent, &bounds);
  // `ole_` and `site_` stay set here, so Remove still closes the control and takes the site back.
  if (FAILED(hr)) {
    Note("in-place activation failed: %s", HexResult(hr).c_str());
    return;
  }
  IOleWindow* window = nullptr;
  if (SUCCEEDED(ole_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
    if (FAILED(window->GetWindow(&window_))) window_ = nullptr;
    window->Release();
  }
}

Placement::~Placement() { Remove(); }

// Undoes the constructor in reverse: deactivate, close without saving, take the site away,
// release. Only then does the site's count tell whether the control let go of it; false means that
// it did not. The site is forgotten either way, so a second call finds nothing to do and answers
// true.
bool Placement::Remove() {
  if (ole_) {
    IOleInPlaceObject* inplace = nullptr;
    if (SUCCEEDED(ole_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inplace)))) {
      inplace->InPlaceDeactivate();
      inplace->Release();
    }
    ole_->Close(OLECLOSE_NOSAVE);
    ole_->SetClientSite(nullptr);
    ole_->Release();
    ole_ = nullptr;
  }
  window_ = nullptr;
  const bool released = site_ == nullptr || site_->References() == 0;
  // A control that kept a site reference may still call it: keep the site alive then.
  if (released) delete site_;
  site_ = nullptr;
  return released;
}

// Places the control once. A later call only answers the window, even when the first attempt
// failed, since `placement_` is set by then.
HWND Control::Embed(HWND parent, const RECT& bounds) {
  if (dispatch_ == nullptr || placement_) return Window();
  placement_ = std::make_unique<Placement>(dispatch_, parent, bounds);
  return Window();
}

// The placement goes first because it holds a reference of its own, which would otherwise show in
// the count. The result is what the control's last Release answered: above zero, someone still
// holds it. A repeated call returns 0, which lets the destructor follow an explicit Release.
ULONG Control::Release(bool* site_released) {
  const bool released = placement_ ? placement_->Remove() : true;
  placement_.reset();
  ULONG count = 0;
  if (dispatch_) {
    count = dispatch_->Release();
    dispatch_ = nullptr;
  }
  if (site_released) *site_released = released;
  return count;
}

// ---- The host window -----------------------------------------------------------------

namespace {

const wchar_t kHostClass[] = L"ShotfeedTestHost";

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) {
    // Each host window has its own colour, so the brush is the window's, not the class's.
    RECT r;
    GetClientRect(window, &r);
    FillRect(reinterpret_cast<HDC>(wparam), &r, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    return 1;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HostWindow::HostWindow(int left, int top, int width, int height, COLORREF background, const wchar_t* title)
    : brush_(CreateSolidBrush(background)) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHostClass;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&wc);  // fails harmlessly for the second host window
  // A title gives an ordinary captioned window whose client area has the size asked for.
  const DWORD style = (title ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX : WS_POPUP) | WS_CLIPCHILDREN;
  RECT outer{left, top, left + width, top + height};
  // Grows the rectangle outwards, so `left` and `top` also mean the client area's corner, not the
  // frame's.
  if (title) AdjustWindowRectEx(&outer, style, FALSE, 0);
  // An untitled window is topmost, which keeps ordinary windows from covering the pixels that are
  // read from the screen.
  window_ = CreateWindowExW(title ? 0 : WS_EX_TOPMOST, kHostClass, title ? title : L"Shotfeed test host", style,
                            outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                            nullptr, wc.hInstance, nullptr);
  if (window_ == nullptr) {
    Note("cannot create the host window (error %lu)", static_cast<unsigned long>(GetLastError()));
    return;
  }
  // Stored before the window is shown, because HostProc paints the background with it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(brush_));
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

// The window goes before the brush that it paints with.
HostWindow::~HostWindow() {
  if (window_) DestroyWindow(window_);
  if (brush_) DeleteObject(brush_);
}

RECT HostWindow::Client() const noexcept {
  RECT r{};
  if (window_) GetClientRect(window_, &r);
  return r;
}

// ---- Windows and pixels --------------------------------------------------------------

HWND FindDescendant(HWND root, const wchar_t* class_name) {
  // Depth first: each child is compared, ignoring case, before its own descendants. `root` itself
  // is not compared.
  for (HWND child : Children(root)) {
    wchar_t name[128] = L"";
    GetClassNameW(child, name, 128);
    if (lstrcmpiW(name, class_name) == 0) return child;
    if (HWND found = FindDescendant(child, class_name)) return found;
  }
  return nullptr;
}

// Direct children only, from the top of the Z order to the bottom; FindFormParts relies on that
// order.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) out.push_back(w);
  return out;
}

RECT ClientOnScreen(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  // A RECT is passed as its two corner points, and a null target window means the screen.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

FormParts FindFormParts(HWND root) {
  FormParts parts;
  // The form is the status bar's parent, whether `root` is the form or a window around it.
  HWND status = FindDescendant(root, STATUSCLASSNAMEW);
  if (status == nullptr) return parts;
  // Besides the status bar, the topmost other child is taken as the panel and any further ones are
  // ignored. A panel without children stands for the image too. Without a status bar the parts are
  // returned unfilled.
  for (HWND child : Children(GetParent(status))) {
    wchar_t name[128] = L"";
    GetClassNameW(child, name, 128);
    if (lstrcmpiW(name, STATUSCLASSNAMEW) == 0) {
      parts.status = child;
    } else if (parts.panel == nullptr) {
      parts.panel = child;
      const std::vector<HWND> inner = Children(child);
      parts.image = inner.empty() ? child : inner.back();  // bottom of the Z order: created first
    }
  }
  return parts;
}

std::wstring StatusPanelText(HWND status, int panel) {
  const LRESULT length = SendMessageW(status, SB_GETTEXTLENGTHW, panel, 0);
  // The low word is the length in characters and the high word the drawing style. "Ready" gets a
  // buffer of 6 with its NUL and is cut back to 5 below.
  std::wstring text(LOWORD(length) + 1, L'\0');
  SendMessageW(status, SB_GETTEXTW, panel, reinterpret_cast<LPARAM>(text.data()));
  text.resize(lstrlenW(text.c_str()));
  return text;
}

COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

// Compares channel by channel: with tolerance 8, (100,100,100) is near (108,92,100) but not
// (109,100,100). An invalid colour is near nothing, not even another invalid one.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return a != CLR_INVALID && b != CLR_INVALID && std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance && std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::string ColourText(COLORREF c) {
  if (c == CLR_INVALID) return "invalid";
  char text[24];
  std::snprintf(text, sizeof text, "(%u,%u,%u)", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

}  // namespace shotfeed::host

namespace shotfeed::host {

// Copies the screen into a 24-bit DIB and keeps its rows in memory. An empty rectangle or a
// failing GDI call gives a shot without pixels.
ScreenShot ScreenShot::Take(const RECT& screen) {
  ScreenShot shot;
  const int width = screen.right - screen.left, height = screen.bottom - screen.top;
  if (width <= 0 || height <= 0) return shot;
  const BITMAPINFO info = win32::BitmapInfo(width, height, 24);  // bottom-up, as a BMP file stores it
  void* bits = nullptr;
  HDC screen_dc = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen_dc);
  HBITMAP bitmap = CreateDIBSection(screen_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory && bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen_dc, screen.left, screen.top, SRCCOPY)) {
      // GDI may batch its drawing; the bits can be read directly only after a flush.
      GdiFlush();
      shot.width_ = width;
      shot.height_ = height;
      // DIB rows are padded to a multiple of four bytes: 5 pixels are 15 bytes, stored as 16.
      shot.stride_ = (width * 3 + 3) & ~3;
      const auto* first = static_cast<const unsigned char*>(bits);
      shot.rows_.assign(first, first + static_cast<size_t>(shot.stride_) * height);
    }
    // A bitmap still selected into a device context cannot be deleted.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen_dc);
  return shot;
}

COLORREF ScreenShot::At(int x, int y) const noexcept {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  // The bottom row is stored first, so in a shot 10 pixels high y = 0 is stored row 9. Each
  // pixel's bytes are blue, green, red.
  const unsigned char* p = &rows_[static_cast<size_t>(height_ - 1 - y) * stride_ + static_cast<size_t>(x) * 3];
  return RGB(p[2], p[1], p[0]);
}

// Covers the stored bytes in order, row padding included, but not the width or height. It serves
// to tell whether two shots of the same size differ.
uint64_t ScreenShot::Hash() const noexcept {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : rows_) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

// The rows already have a BMP file's order and padding, so they are written as they are after the
// two headers. The pixels start at 14 + 40 = 54 bytes.
bool ScreenShot::SaveBmp(const std::wstring& path) const {
  if (!Valid()) return false;
  BITMAPINFOHEADER header = win32::BitmapInfo(width_, height_, 24).bmiHeader;
  header.biSizeImage = static_cast<DWORD>(rows_.size());
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + header.biSizeImage;
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) && written == sizeof file &&
            WriteFile(out, &header, sizeof header, &written, nullptr) && written == sizeof header &&
            WriteFile(out, rows_.data(), header.biSizeImage, &written, nullptr) && written == header.biSizeImage;
  // CloseHandle comes first in the expression so that it runs even after a failed write; the file
  // has to be closed before it can be deleted.
  ok = CloseHandle(out) && ok;
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

}  // namespace shotfeed::host
