// A small ActiveX container, shared by the Wine tests and the demo host: a host window on
// this thread, a bounded message loop, the control created from the built DLL or from its registration,
// calls by name through IDispatch, in-place activation through an OLE site, and reads of
// what actually reached the screen.
//
// Everything runs on the thread that created the container (a single-threaded apartment),
// as a host's user-interface thread would.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ole2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ole_site.h"

namespace shotfeed::host {

// ---- Messages ------------------------------------------------------------------------

void Note(const char* format, ...);  // one line on standard output, flushed
std::string Narrow(const std::wstring& text);  // UTF-8, for messages
std::wstring Widen(const char* text);          // from the ANSI code page: command lines
std::string HexResult(HRESULT hr);

// ---- Apartment and message loop -------------------------------------------------------

class Apartment {
 public:
  Apartment();
  ~Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  bool Ok() const noexcept { return ok_; }

 private:
  bool ok_;
};

// Runs this thread's message loop for `milliseconds`.
void PumpFor(DWORD milliseconds);
// Runs the loop until `done` answers true (checked between messages, at least every
// 10 ms) or the time runs out; answers whether `done` came true.
bool PumpUntil(DWORD milliseconds, const std::function<bool()>& done);

// ---- Variants ------------------------------------------------------------------------

// A VARIANT that frees what it holds.
class Variant {
 public:
  Variant() noexcept { VariantInit(&v_); }
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant other) noexcept;
  ~Variant() { VariantClear(&v_); }

  static Variant Int(int value);
  static Variant Text(const wchar_t* text);  // a BSTR; null gives a null BSTR

  VARIANT& Raw() noexcept { return v_; }
  const VARIANT& Raw() const noexcept { return v_; }
  VARTYPE Type() const noexcept { return v_.vt; }
  bool IsInt(int value) const noexcept { return v_.vt == VT_I4 && v_.lVal == value; }
  std::string Describe() const;

 private:
  VARIANT v_;
};

// What one call through IDispatch gave back.
struct Outcome {
  HRESULT hr = E_FAIL;
  Variant state;   // the State out-parameter, when the call had one
  Variant result;  // the return value of a property read
  std::wstring source, description;  // from EXCEPINFO when hr is DISP_E_EXCEPTION
  bool has_error_info = false;       // GetErrorInfo handed an object after the call
  GUID error_guid = GUID_NULL;       // ... and its GUID
  std::string Describe() const;
};

// ---- The control ---------------------------------------------------------------------

// The built DLL, loaded into this process. Unloaded by the destructor.
class ServerDll {
 public:
  explicit ServerDll(const std::wstring& path);
  ~ServerDll();
  ServerDll(const ServerDll&) = delete;
  ServerDll& operator=(const ServerDll&) = delete;

  bool Loaded() const noexcept { return module_ != nullptr; }
  // The address of an export, or null; for tests of the exports themselves.
  void* Entry(const char* name) const noexcept;
  // DllGetClassObject as the DLL answers it (E_NOTIMPL without the export).
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
  // FreeLibrary now, answering whether it succeeded; the destructor then does nothing.
  bool Unload() noexcept;
  // DllRegisterServer, so that ProgID lookups of the control work in this prefix.
  HRESULT Register() const;
  // DllGetClassObject and IClassFactory::CreateInstance, without the registry.
  HRESULT Create(REFCLSID clsid, IDispatch** control) const;
  HRESULT CanUnloadNow() const;

 private:
  HMODULE module_ = nullptr;
};

// CoCreateInstance of a registered class, by ProgID.
HRESULT CreateRegistered(const wchar_t* progid, IDispatch** control);


// A control placed in a window through its OLE face, the way a document container does
// it: a site of its own, SetClientSite, DoVerb(OLEIVERB_INPLACEACTIVATE) at `bounds`
// (client coordinates of `parent`). Remove, or the destructor, deactivates, closes and
// lets the site go; the control's own reference stays with the caller.
class Placement {
 public:
  Placement(IUnknown* control, HWND parent, const RECT& bounds);
  ~Placement();
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  // The control's window, or null when it could not be placed.
  HWND Window() const noexcept { return window_; }
  OleSite* Site() const noexcept { return site_; }
  IOleObject* Ole() const noexcept { return ole_; }
  // Answers whether the control gave every site reference back.
  bool Remove();

 private:
  OleSite* site_ = nullptr;
  IOleObject* ole_ = nullptr;
  HWND window_ = nullptr;
};

// A control being driven by a test: holds its IDispatch and, once embedded, the OLE site
// that in-place activated it in a host window.
class Control {
 public:
  explicit Control(IDispatch* dispatch) noexcept;  // takes over the reference
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  IDispatch* Dispatch() const noexcept { return dispatch_; }

  // A method by name with by-value arguments, in their order. With `state`, a State
  // out-parameter (VT_BYREF | VT_VARIANT) follows them, holding `initial` on entry.
  Outcome Call(const wchar_t* name, const std::vector<Variant>& args = {}) const;
  Outcome CallWithState(const wchar_t* name, const std::vector<Variant>& args = {},
                        const Variant& initial = Variant()) const;
  // The same with the caller's own VARIANT as State, passed as it is (Outcome::state
  // stays empty): for checking what the method does to a variant it does not own.
  Outcome CallWithState(const wchar_t* name, const std::vector<Variant>& args, VARIANT* state) const;
  Outcome Get(const wchar_t* name) const;
  Outcome Put(const wchar_t* name, const Variant& value) const;

  // In-place activation in `parent` at `bounds` (client coordinates of `parent`), the
  // way a document container does it. Answers the control's window, or null.
  HWND Embed(HWND parent, const RECT& bounds);
  HWND Window() const noexcept { return placement_ ? placement_->Window() : nullptr; }
  // Once embedded: the site that placed the control, and the control's IOleObject (no
  // new reference).
  OleSite* Site() const noexcept { return placement_ ? placement_->Site() : nullptr; }
  IOleObject* Ole() const noexcept { return placement_ ? placement_->Ole() : nullptr; }

  // Deactivates, closes and releases the control; answers the count that the last
  // Release gave (0 when nothing leaked) and whether every site reference came back.
  ULONG Release(bool* site_released = nullptr);

 private:
  Outcome Invoke(const wchar_t* name, WORD flags, const std::vector<Variant>& args,
                 const Variant* initial_state, VARIANT* own_state, const Variant* put_value) const;

  IDispatch* dispatch_;
  std::unique_ptr<Placement> placement_;
};

// ---- The host window -----------------------------------------------------------------

// A visible top-level window at a fixed place on the screen, filled with one colour, so
// that what a control paints inside it can be read back. Without a title it has neither
// caption nor border and stays on top (what tests want: under Xvfb without a window
// manager a caption reads black); with one it is an ordinary captioned window whose
// client area is `width` x `height` at `left`, `top`.
class HostWindow {
 public:
  HostWindow(int left, int top, int width, int height, COLORREF background, const wchar_t* title = nullptr);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Handle() const noexcept { return window_; }
  RECT Client() const noexcept;  // in its own client coordinates

 private:
  HWND window_ = nullptr;
  HBRUSH brush_ = nullptr;
};

// ---- Windows and pixels --------------------------------------------------------------

// The form of a control that is not placed in a host window: the parent of a status bar
// in a hidden top-level or message-only window of this thread (the first found), or null.
HWND FindParkedForm();
// The first window of `class_name` in the tree under `root` (depth first), or null.
HWND FindDescendant(HWND root, const wchar_t* class_name);
// The direct children of `parent`, in Z order.
std::vector<HWND> Children(HWND parent);
// A window's client area in screen coordinates.
RECT ClientOnScreen(HWND window);

// The parts of the control's form that tests look at: the status bar, the client panel
// and the image area inside the panel's bevel (the panel's child window, or the panel
// itself when the image has no window of its own).
struct FormParts {
  HWND status = nullptr, panel = nullptr, image = nullptr;
  bool Complete() const noexcept { return status && panel && image; }
};
FormParts FindFormParts(HWND root);  // `root`: the form or a window holding it

// Text of one panel of a common-controls status bar, through the UTF-16 messages.
std::wstring StatusPanelText(HWND status, int panel);

// The pixel on the screen at a screen point (GetDC of the whole screen and GetPixel:
// under Wine with Xvfb this shows child windows as drawn, unlike PrintWindow).
COLORREF ScreenPixel(int x, int y);
bool Near(COLORREF a, COLORREF b, int tolerance);

// A copy of a rectangle of the screen, taken at once (BitBlt from the screen into a
// 24-bit bitmap), for scanning many pixels and for saving as a BMP file.
class ScreenShot {
 public:
  static ScreenShot Take(const RECT& screen);
  bool Valid() const noexcept { return width_ > 0 && height_ > 0; }
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  // (x, y) relative to the rectangle's top-left corner; CLR_INVALID outside it.
  COLORREF At(int x, int y) const noexcept;
  uint64_t Hash() const noexcept;  // FNV-1a over the pixels
  bool SaveBmp(const std::wstring& path) const;

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<unsigned char> rows_;  // bottom-up, BGR, rows padded to 4 bytes
};
std::string ColourText(COLORREF c);

}  // namespace shotfeed::host
