// What the property tests share: a property-notification sink of the test's own, its
// connection, the form's window found by its caption, and calls through IDispatch as
// script hosts make them.
#pragma once

#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"

namespace shotfeed::test::properties {

using namespace ShotfeedProj_TLB;
using shotfeed::test::Check;
using shotfeed::test::HexResult;
using shotfeed::test::PumpFor;
using shotfeed::test::Ref;
using shotfeed::test::Text;

// A property-notification sink that writes what it hears into a shared log, as
// "<name> edit <dispid>" and "<name> changed <dispid>", and answers OnRequestEdit with
// `answer`. `probe` runs inside each call, to look at the control at that moment.
class NotifySink : public IPropertyNotifySink {
 public:
  NotifySink(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}
  virtual ~NotifySink() = default;

  HRESULT answer = S_OK;
  DISPID only = DISPID_UNKNOWN;  // when set, `answer` is given for this property alone
  std::function<void(const char* call, DISPID id)> probe;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink)) {
      *out = static_cast<IPropertyNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // on the test's stack
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    Record("changed", id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) override {
    Record("edit", id);
    return only == DISPID_UNKNOWN || only == id ? answer : S_OK;
  }

  ULONG Refs() const { return refs_; }

 private:
  void Record(const char* call, DISPID id) {
    log_.push_back(name_ + " " + call + " " + std::to_string(id));
    if (probe) probe(call, id);
  }

  std::string name_;
  std::vector<std::string>& log_;
  ULONG refs_ = 0;
};

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += "[" + line + "] ";
  return all;
}

#define CHECK_LOG(log, ...)                                                                                     \
  do {                                                                                                          \
    const std::vector<std::string> want_{__VA_ARGS__};                                                          \
    if ((log) != want_)                                                                                         \
      FAIL_CHECK("heard " + Joined(log) + ", wanted " + Joined(want_));                                         \
  } while (0)

// One connection of a sink to the control's IPropertyNotifySink point.
class Connection {
 public:
  Connection(IUnknown* control, IPropertyNotifySink* sink) {
    Ref<IConnectionPointContainer> container;
    if (!CHECK(SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container.Out()))))) return;
    if (!CHECK(container->FindConnectionPoint(IID_IPropertyNotifySink, &point_) == S_OK)) return;
    CHECK(point_->Advise(sink, &cookie_) == S_OK);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Close(); }
  void Close() {
    if (point_ && cookie_) CHECK(point_->Unadvise(cookie_) == S_OK);
    cookie_ = 0;
    if (point_) point_->Release();
    point_ = nullptr;
  }

 private:
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

// The form's window: the one of this thread whose text is `caption`.
struct FindText {
  const wchar_t* caption;
  HWND found;
};

inline BOOL CALLBACK FindTextChild(HWND window, LPARAM param) {
  auto* find = reinterpret_cast<FindText*>(param);
  wchar_t text[256] = L"";
  GetWindowTextW(window, text, 256);
  if (wcscmp(text, find->caption) != 0) return TRUE;
  find->found = window;
  return FALSE;
}

inline BOOL CALLBACK FindTextTop(HWND top, LPARAM param) {
  FindTextChild(top, param);
  auto* find = reinterpret_cast<FindText*>(param);
  if (!find->found) EnumChildWindows(top, FindTextChild, param);
  return find->found == nullptr;
}

inline HWND WindowWithText(const wchar_t* caption) {
  FindText find{caption, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindTextTop, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

inline IShotfeed* NewControl() {
  IShotfeed* control = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_FormShotfeed, nullptr, CLSCTX_INPROC_SERVER, IID_IShotfeed,
                                      reinterpret_cast<void**>(&control));
  if (FAILED(hr)) std::printf("CoCreateInstance failed: %s\n", HexResult(hr).c_str());
  return control;
}

// The form of a control, found by a caption put for the purpose.
inline HWND FormOf(IShotfeed* control, const wchar_t* marker) {
  Text caption(marker);
  if (control->put_Caption(caption.b) != S_OK) return nullptr;
  return WindowWithText(marker);
}

// Through IDispatch, as script hosts call: the property's dispatch ID by name.
inline DISPID IdOf(IDispatch* control, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

inline HRESULT PutById(IDispatch* control, DISPID id, VARIANT value, WORD flags = DISPATCH_PROPERTYPUT) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  EXCEPINFO error{};
  const HRESULT hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, &error, nullptr);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return hr;
}

inline HRESULT GetById(IDispatch* control, DISPID id, VARIANT* value) {
  VariantInit(value);
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  return control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, value, nullptr, nullptr);
}

inline VARIANT Bool(bool on) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

inline VARIANT Long(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// A BSTR variant; the caller clears it.
inline VARIANT TextValue(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

inline VARIANT Color(OLE_COLOR c) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;  // OLE_COLOR's own variant type
  v.ulVal = c;
  return v;
}

// Equal as values: the dispatch layer may hand back OLE_COLOR and enumerations as
// VT_I4 or VT_UI4, so both sides are compared after conversion to the expected type.
inline bool SameValue(const VARIANT& got, const VARIANT& want) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&got), 0, want.vt))) return false;
  bool same = false;
  switch (want.vt) {
    case VT_BOOL:
      same = converted.boolVal == want.boolVal;
      break;
    case VT_I4:
      same = converted.lVal == want.lVal;
      break;
    case VT_UI4:
      same = converted.ulVal == want.ulVal;
      break;
    case VT_BSTR:
      same = VarBstrCmp(converted.bstrVal, want.bstrVal, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
      break;
    default:
      break;
  }
  VariantClear(&converted);
  return same;
}

}  // namespace shotfeed::test::properties
