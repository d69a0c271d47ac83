// The form properties of the real control, through its function table and through
// IDispatch, with property-notification sinks of the test's own: values read back after
// a put, the conversions, the ask-write-notify walk, the font object, and what the form's
// window shows.
//
// Usage: properties_test <path of ShotfeedProj.dll>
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
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"

namespace {

using shotfeed::test::Ref;
using shotfeed::test::Text;

using namespace ShotfeedProj_TLB;
using shotfeed::test::HexResult;
using shotfeed::test::PumpFor;

// A check named in words, at `line` of this file; answers `ok`.
bool Check(bool ok, const char* what, int line) { return shotfeed::test::Check(ok, what, __FILE__, line); }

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

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += "[" + line + "] ";
  return all;
}

#define CHECK_LOG(log, ...)                                                                                     \
  do {                                                                                                          \
    const std::vector<std::string> want_{__VA_ARGS__};                                                          \
    if ((log) != want_)                                                                                         \
      Check(false, ("heard " + Joined(log) + ", wanted " + Joined(want_)).c_str(), __LINE__);                   \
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

BOOL CALLBACK FindTextChild(HWND window, LPARAM param) {
  auto* find = reinterpret_cast<FindText*>(param);
  wchar_t text[256] = L"";
  GetWindowTextW(window, text, 256);
  if (wcscmp(text, find->caption) != 0) return TRUE;
  find->found = window;
  return FALSE;
}

BOOL CALLBACK FindTextTop(HWND top, LPARAM param) {
  FindTextChild(top, param);
  auto* find = reinterpret_cast<FindText*>(param);
  if (!find->found) EnumChildWindows(top, FindTextChild, param);
  return find->found == nullptr;
}

HWND WindowWithText(const wchar_t* caption) {
  FindText find{caption, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindTextTop, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

IShotfeed* NewControl() {
  IShotfeed* control = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_FormShotfeed, nullptr, CLSCTX_INPROC_SERVER, IID_IShotfeed,
                                      reinterpret_cast<void**>(&control));
  if (FAILED(hr)) std::printf("CoCreateInstance failed: %s\n", HexResult(hr).c_str());
  return control;
}

// The form of a control, found by a caption put for the purpose.
HWND FormOf(IShotfeed* control, const wchar_t* marker) {
  Text caption(marker);
  if (control->put_Caption(caption.b) != S_OK) return nullptr;
  return WindowWithText(marker);
}

// Through IDispatch, as script hosts call: the property's dispatch ID by name.
DISPID IdOf(IDispatch* control, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

HRESULT PutById(IDispatch* control, DISPID id, VARIANT value, WORD flags = DISPATCH_PROPERTYPUT) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  EXCEPINFO error{};
  const HRESULT hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, &error, nullptr);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return hr;
}

HRESULT GetById(IDispatch* control, DISPID id, VARIANT* value) {
  VariantInit(value);
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  return control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, value, nullptr, nullptr);
}

VARIANT Bool(bool on) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT Long(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// A BSTR variant; the caller clears it.
VARIANT TextValue(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

VARIANT Color(OLE_COLOR c) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;  // OLE_COLOR's own variant type
  v.ulVal = c;
  return v;
}

// Equal as values: the dispatch layer may hand back OLE_COLOR and enumerations as
// VT_I4 or VT_UI4, so both sides are compared after conversion to the expected type.
bool SameValue(const VARIANT& got, const VARIANT& want) {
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

// A put of each writable property by name, read back through IDispatch; the values are
// all other than the initial ones.
void GetAfterPutThroughDispatch() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  // A new control reads the form's initial values (Visible belongs to the machinery).
  HDC screen = GetDC(nullptr);
  const long screenPpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  VARIANT title = TextValue(L"Shotfeed Control (support@example.org)");
  VARIANT noText = TextValue(L"");
  const struct {
    const wchar_t* name;
    VARIANT want;
  } initial[] = {
      {L"AutoScroll", Bool(true)},
      {L"AutoSize", Bool(false)},
      {L"AxBorderStyle", Long(afbSingle)},
      {L"BorderWidth", Long(0)},
      {L"Caption", title},
      {L"Color", Color(0x8000000F)},
      {L"KeyPreview", Bool(false)},
      {L"PixelsPerInch", Long(screenPpi)},
      {L"PrintScale", Long(poProportional)},
      {L"Scaled", Bool(true)},
      {L"Active", Bool(false)},
      {L"DropTarget", Bool(false)},
      {L"HelpFile", noText},
      {L"DoubleBuffered", Bool(false)},
      {L"AlignDisabled", Bool(false)},
      {L"VisibleDockClientCount", Long(0)},
      {L"Enabled", Bool(true)},
  };
  for (const auto& row : initial) {
    VARIANT got;
    const HRESULT get = GetById(control, IdOf(control, row.name), &got);
    if (!Check(get == S_OK && SameValue(got, row.want), "initial value", __LINE__))
      std::printf("  %ls: get %s, vt %d\n", row.name, HexResult(get).c_str(), got.vt);
    VariantClear(&got);
  }
  VariantClear(&title);
  VariantClear(&noText);
  VARIANT caption = TextValue(L"Snapshots");
  VARIANT help = TextValue(L"C:\\help\\shotfeed.hlp");
  struct Row {
    const wchar_t* name;
    DISPID id;
    VARIANT put;
    VARIANT want;
  };
  const Row rows[] = {
      {L"Visible", 1, Bool(false), Bool(false)},
      {L"AutoScroll", 2, Bool(false), Bool(false)},
      {L"AutoSize", 3, Bool(true), Bool(true)},
      {L"AxBorderStyle", 4, Long(afbRaised), Long(afbRaised)},
      {L"BorderWidth", 5, Long(7), Long(7)},
      {L"Caption", -518, caption, caption},
      {L"Color", -501, Color(0x00336699), Color(0x00336699)},
      {L"KeyPreview", 6, Bool(true), Bool(true)},
      {L"PixelsPerInch", 7, Long(144), Long(144)},
      {L"PrintScale", 8, Long(poPrintToFit), Long(poPrintToFit)},
      {L"Scaled", 9, Bool(false), Bool(false)},
      {L"DropTarget", 11, Bool(true), Bool(true)},
      {L"HelpFile", 12, help, help},
      {L"DoubleBuffered", 13, Bool(true), Bool(true)},
      {L"Enabled", -514, Bool(false), Bool(false)},
  };
  for (const Row& row : rows) {
    const DISPID id = IdOf(control, row.name);
    if (!Check(id == row.id, "dispatch ID by name", __LINE__)) std::printf("  %ls: %ld\n", row.name, id);
    const HRESULT put = PutById(control, row.id, row.put);
    VARIANT got;
    const HRESULT get = GetById(control, row.id, &got);
    if (!Check(put == S_OK && get == S_OK && SameValue(got, row.want), "get after put", __LINE__))
      std::printf("  %ls: put %s, get %s, vt %d\n", row.name, HexResult(put).c_str(), HexResult(get).c_str(), got.vt);
    VariantClear(&got);
  }
  // The read-only ones, from a form that is not focused, not aligning and has no docking.
  const Row readOnly[] = {
      {L"Active", 10, {}, Bool(false)},
      {L"AlignDisabled", 14, {}, Bool(false)},
      {L"VisibleDockClientCount", 15, {}, Long(0)},
  };
  for (const Row& row : readOnly) {
    VARIANT got;
    const HRESULT get = GetById(control, IdOf(control, row.name), &got);
    const HRESULT put = PutById(control, row.id, Bool(true));
    if (!Check(get == S_OK && SameValue(got, row.want) && FAILED(put), "read-only property", __LINE__))
      std::printf("  %ls: get %s, vt %d, put %s\n", row.name, HexResult(get).c_str(), got.vt, HexResult(put).c_str());
    VariantClear(&got);
  }
  VariantClear(&caption);
  VariantClear(&help);
  CHECK(control->Release() == 0);
}

using BoolGet = HRESULT (STDMETHODCALLTYPE IShotfeed::*)(VARIANT_BOOL*);
using BoolPut = HRESULT (STDMETHODCALLTYPE IShotfeed::*)(VARIANT_BOOL);

struct BoolProperty {
  const char* name;
  DISPID id;
  BoolGet get;
  BoolPut put;
};

const BoolProperty kBooleans[] = {
    {"Visible", 1, &IShotfeed::get_Visible, &IShotfeed::put_Visible},
    {"AutoScroll", 2, &IShotfeed::get_AutoScroll, &IShotfeed::put_AutoScroll},
    {"AutoSize", 3, &IShotfeed::get_AutoSize, &IShotfeed::put_AutoSize},
    {"KeyPreview", 6, &IShotfeed::get_KeyPreview, &IShotfeed::put_KeyPreview},
    {"Scaled", 9, &IShotfeed::get_Scaled, &IShotfeed::put_Scaled},
    {"DropTarget", 11, &IShotfeed::get_DropTarget, &IShotfeed::put_DropTarget},
    {"DoubleBuffered", 13, &IShotfeed::get_DoubleBuffered, &IShotfeed::put_DoubleBuffered},
    {"Enabled", -514, &IShotfeed::get_Enabled, &IShotfeed::put_Enabled},
};

// Every Boolean through the function table: any non-zero value is true and reads -1,
// and each put is asked for and announced with the property's own dispatch ID.
void BooleansThroughFunctionTable() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  std::vector<std::string> log;
  NotifySink sink("s", log);
  Connection connection(control, &sink);
  const VARIANT_BOOL inputs[] = {0, 1, 0, -1, 0, 2, 0, 0x7FFF, 0, static_cast<VARIANT_BOOL>(0x8000), 0};
  for (const BoolProperty& p : kBooleans) {
    for (VARIANT_BOOL in : inputs) {
      log.clear();
      VARIANT_BOOL got = 5;
      const HRESULT put = (control->*p.put)(in);
      const HRESULT get = (control->*p.get)(&got);
      const VARIANT_BOOL want = in ? VARIANT_TRUE : VARIANT_FALSE;
      const std::vector<std::string> heard{"s edit " + std::to_string(p.id), "s changed " + std::to_string(p.id)};
      if (!Check(put == S_OK && get == S_OK && got == want && log == heard, "Boolean put and get", __LINE__))
        std::printf("  %s put %d: %s, get %s -> %d, heard %s\n", p.name, in, HexResult(put).c_str(), HexResult(get).c_str(), got,
                    Joined(log).c_str());
    }
    CHECK_HR((control->*p.get)(nullptr), E_POINTER);
  }
  connection.Close();
  CHECK(sink.Refs() == 0);
  CHECK(control->Release() == 0);
}

// The conversions of the other property kinds, through the function table.
void ConversionsThroughFunctionTable() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;

  // Enumerations: one byte on the form; a put keeps the low 8 bits.
  TxPrintScale scale = poNone;
  CHECK_HR(control->get_PrintScale(&scale), S_OK);
  CHECK(scale == poProportional);
  CHECK_HR(control->put_PrintScale(static_cast<TxPrintScale>(258)), S_OK);
  CHECK_HR(control->get_PrintScale(&scale), S_OK);
  CHECK(scale == poPrintToFit);
  TxActiveFormBorderStyle border = afbNone;
  CHECK_HR(control->get_AxBorderStyle(&border), S_OK);
  CHECK(border == afbSingle);
  CHECK_HR(control->put_AxBorderStyle(afbSunken), S_OK);
  CHECK_HR(control->get_AxBorderStyle(&border), S_OK);
  CHECK(border == afbSunken);
  CHECK_HR(control->put_AxBorderStyle(static_cast<TxActiveFormBorderStyle>(0x7FFFFF00)), S_OK);
  CHECK_HR(control->get_AxBorderStyle(&border), S_OK);
  CHECK(border == afbNone);

  // Colours pass unchanged, system colours included.
  OLE_COLOR color = 0;
  CHECK_HR(control->get_Color(&color), S_OK);
  CHECK(color == 0x8000000F);
  for (OLE_COLOR c : {OLE_COLOR(0x00FF0000), OLE_COLOR(0x80000005), OLE_COLOR(0)}) {
    CHECK_HR(control->put_Color(c), S_OK);
    CHECK_HR(control->get_Color(&color), S_OK);
    CHECK(color == c);
  }

  long width = -1;
  CHECK_HR(control->get_BorderWidth(&width), S_OK);
  CHECK(width == 0);
  for (long w : {3L, -5L, LONG_MIN, LONG_MAX}) {  // passed unchanged both ways
    CHECK_HR(control->put_BorderWidth(w), S_OK);
    CHECK_HR(control->get_BorderWidth(&width), S_OK);
    CHECK(width == w);
  }

  // Text: a new string for every get, owned by the caller; a null string is empty text.
  Text caption(L"Gate 4");
  CHECK_HR(control->put_Caption(caption.b), S_OK);
  Text first, second;
  CHECK_HR(control->get_Caption(&first.b), S_OK);
  CHECK_HR(control->get_Caption(&second.b), S_OK);
  CHECK(first.str() == L"Gate 4" && second.str() == L"Gate 4");
  CHECK(first.b != second.b && first.b != caption.b);
  CHECK_HR(control->put_Caption(nullptr), S_OK);
  Text empty;
  CHECK_HR(control->get_Caption(&empty.b), S_OK);
  CHECK(empty.b != nullptr && empty.str().empty());
  Text help(L"shotfeed.chm");
  CHECK_HR(control->put_HelpFile(help.b), S_OK);
  Text helpBack;
  CHECK_HR(control->get_HelpFile(&helpBack.b), S_OK);
  CHECK(helpBack.str() == L"shotfeed.chm");
  if (GetACP() == 1252) {
    // Characters of the ANSI code page survive the round trip; others become '?'.
    Text accents(L"Gr\u00f6\u00dfe \u20ac \u0416");
    CHECK_HR(control->put_Caption(accents.b), S_OK);
    Text back;
    CHECK_HR(control->get_Caption(&back.b), S_OK);
    CHECK(back.str() == L"Gr\u00f6\u00dfe \u20ac ?");
  }

  // Pixels per inch and Scaled.
  HDC screen = GetDC(nullptr);
  const long screenPpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  long ppi = 0;
  VARIANT_BOOL scaled = 0;
  CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
  CHECK(ppi == screenPpi);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_TRUE);
  struct PpiRow {
    long put;
    long want;
    VARIANT_BOOL scaled;
  };
  const PpiRow ppiRows[] = {
      {30, screenPpi, VARIANT_TRUE},  // 35 and below are ignored
      {35, screenPpi, VARIANT_TRUE}, {-1, screenPpi, VARIANT_TRUE},
      {36, 36, VARIANT_TRUE},        {0, screenPpi, VARIANT_FALSE},  // 0: not scaled; reads the screen's
      {screenPpi, screenPpi, VARIANT_FALSE},  // what get reads already: not stored, still unscaled
      {200, 200, VARIANT_TRUE},
  };
  for (const PpiRow& row : ppiRows) {
    CHECK_HR(control->put_PixelsPerInch(row.put), S_OK);
    CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
    CHECK_HR(control->get_Scaled(&scaled), S_OK);
    if (!Check(ppi == row.want && scaled == row.scaled, "PixelsPerInch put", __LINE__))
      std::printf("  put %ld: reads %ld, scaled %d\n", row.put, ppi, scaled);
  }
  // Scaled true while true leaves 200; false then true gives the screen's.
  CHECK_HR(control->put_Scaled(VARIANT_TRUE), S_OK);
  CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
  CHECK(ppi == 200);
  CHECK_HR(control->put_Scaled(VARIANT_FALSE), S_OK);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_FALSE);
  CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
  CHECK(ppi == screenPpi);
  CHECK_HR(control->put_Scaled(VARIANT_TRUE), S_OK);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_TRUE);
  // With the form at the screen's value, a put of that value is no change; a put of 0
  // still unscales it.
  CHECK_HR(control->put_PixelsPerInch(screenPpi), S_OK);
  CHECK_HR(control->put_PixelsPerInch(0), S_OK);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_FALSE);

  // Out-pointers that are null.
  CHECK_HR(control->get_Caption(nullptr), E_POINTER);
  CHECK_HR(control->get_Color(nullptr), E_POINTER);
  CHECK_HR(control->get_PixelsPerInch(nullptr), E_POINTER);
  CHECK_HR(control->get_Font(nullptr), E_POINTER);
  CHECK(control->Release() == 0);
}

// The ask-write-notify walk over two sinks.
void NotificationWalk() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  Text before(L"before");
  CHECK_HR(control->put_Caption(before.b), S_OK);  // no sink yet: allowed, written
  Text read;
  CHECK_HR(control->get_Caption(&read.b), S_OK);
  CHECK(read.str() == L"before");

  std::vector<std::string> log;
  NotifySink first("a", log), second("b", log);
  // What the form holds when each sink is called: the old caption while asked, the new
  // one when told.
  std::vector<std::wstring> seen;
  auto look = [&](const char*, DISPID) {
    Text now;
    control->get_Caption(&now.b);
    seen.push_back(now.str());
  };
  first.probe = look;
  Connection one(control, &first);
  Connection two(control, &second);

  Text after(L"after");
  CHECK_HR(control->put_Caption(after.b), S_OK);
  CHECK_LOG(log, "a edit -518", "b edit -518", "a changed -518", "b changed -518");
  CHECK(seen == (std::vector<std::wstring>{L"before", L"after"}));

  // The same value again is asked for and announced all the same.
  log.clear();
  CHECK_HR(control->put_Caption(after.b), S_OK);
  CHECK_LOG(log, "a edit -518", "b edit -518", "a changed -518", "b changed -518");

  // The second sink refuses the caption alone; other properties still change.
  log.clear();
  second.answer = S_FALSE;
  second.only = DISPID_CAPTION;
  CHECK_HR(control->put_AutoSize(VARIANT_TRUE), S_OK);
  CHECK_LOG(log, "a edit 3", "b edit 3", "a changed 3", "b changed 3");
  second.only = DISPID_UNKNOWN;

  // Refusal by the second sink: the first was asked, nobody is told, nothing written.
  log.clear();
  Text refused(L"refused");
  CHECK_HR(control->put_Caption(refused.b), S_FALSE);
  CHECK_LOG(log, "a edit -518", "b edit -518");
  Text still;
  CHECK_HR(control->get_Caption(&still.b), S_OK);
  CHECK(still.str() == L"after");

  // Refusal by the first sink ends the walk there.
  log.clear();
  second.answer = S_OK;
  first.answer = S_FALSE;
  CHECK_HR(control->put_Color(0x000000FF), S_FALSE);
  CHECK_LOG(log, "a edit -501");
  OLE_COLOR color = 0;
  CHECK_HR(control->get_Color(&color), S_OK);
  CHECK(color == 0x8000000F);

  // Failures and other answers count as consent; only S_FALSE refuses.
  for (HRESULT answer : {E_FAIL, E_NOTIMPL, static_cast<HRESULT>(2)}) {
    log.clear();
    first.answer = answer;
    CHECK_HR(control->put_BorderWidth(2), S_OK);
    CHECK_LOG(log, "a edit 5", "b edit 5", "a changed 5", "b changed 5");
  }
  first.answer = S_OK;

  // Getters send nothing.
  log.clear();
  long width = 0;
  CHECK_HR(control->get_BorderWidth(&width), S_OK);
  CHECK(width == 2);
  CHECK(log.empty());

  // A disconnected sink hears no more.
  one.Close();
  log.clear();
  CHECK_HR(control->put_KeyPreview(VARIANT_TRUE), S_OK);
  CHECK_LOG(log, "b edit 6", "b changed 6");
  two.Close();
  CHECK(first.Refs() == 0 && second.Refs() == 0);
  CHECK(control->Release() == 0);
}

// Each of the other setters with a sink: its own dispatch ID, asked then told; refused
// without a change.
void EverySetterNotifies() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  std::vector<std::string> log;
  NotifySink sink("s", log);
  Connection connection(control, &sink);
  Text text(L"x");
  struct Row {
    const char* name;
    DISPID id;
    std::function<HRESULT()> put;
  };
  const Row rows[] = {
      {"AxBorderStyle", 4, [&] { return control->put_AxBorderStyle(afbNone); }},
      {"BorderWidth", 5, [&] { return control->put_BorderWidth(1); }},
      {"Caption", -518, [&] { return control->put_Caption(text.b); }},
      {"Color", -501, [&] { return control->put_Color(0x00102030); }},
      {"PixelsPerInch", 7, [&] { return control->put_PixelsPerInch(30); }},  // ignored value, still notified
      {"PrintScale", 8, [&] { return control->put_PrintScale(poNone); }},
      {"HelpFile", 12, [&] { return control->put_HelpFile(text.b); }},
  };
  for (const Row& row : rows) {
    const std::string id = std::to_string(row.id);
    log.clear();
    sink.answer = S_OK;
    HRESULT hr = row.put();
    if (!Check(hr == S_OK && log == std::vector<std::string>{"s edit " + id, "s changed " + id}, "setter walk",
               __LINE__))
      std::printf("  %s: %s, heard %s\n", row.name, HexResult(hr).c_str(), Joined(log).c_str());
    log.clear();
    sink.answer = S_FALSE;
    hr = row.put();
    if (!Check(hr == S_FALSE && log == std::vector<std::string>{"s edit " + id}, "refused setter", __LINE__))
      std::printf("  %s refused: %s, heard %s\n", row.name, HexResult(hr).c_str(), Joined(log).c_str());
  }
  // A refused Boolean leaves the form's value.
  VARIANT_BOOL on = 0;
  CHECK_HR(control->put_AutoSize(VARIANT_TRUE), S_FALSE);
  CHECK_HR(control->get_AutoSize(&on), S_OK);
  CHECK(on == VARIANT_FALSE);
  connection.Close();
  CHECK(sink.Refs() == 0);
  CHECK(control->Release() == 0);
}

IFont* NewFont(const wchar_t* name, long points, bool bold, bool italic) {
  FONTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.lpstrName = const_cast<LPOLESTR>(name);
  desc.cySize.int64 = points * 10000LL;
  desc.sWeight = bold ? FW_BOLD : FW_NORMAL;
  desc.sCharset = ANSI_CHARSET;
  desc.fItalic = italic;
  IFont* font = nullptr;
  OleCreateFontIndirect(&desc, IID_IFont, reinterpret_cast<void**>(&font));
  return font;
}

struct FontSeen {
  std::wstring name;
  long long size = 0;  // points * 10000
  BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
};

FontSeen Describe(IFontDisp* disp) {
  FontSeen seen;
  Ref<IFont> font;
  if (!CHECK(disp && SUCCEEDED(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(font.Out()))))) return seen;
  Text name;
  font->get_Name(&name.b);
  seen.name = name.str();
  CY size{};
  font->get_Size(&size);
  seen.size = size.int64;
  font->get_Bold(&seen.bold);
  font->get_Italic(&seen.italic);
  font->get_Underline(&seen.underline);
  font->get_Strikethrough(&seen.strike);
  return seen;
}

// The form's font as its window answers WM_GETFONT.
LOGFONTW FormFontOf(HWND form) {
  LOGFONTW logical{};
  HFONT handle = reinterpret_cast<HFONT>(SendMessageW(form, WM_GETFONT, 0, 0));
  if (!handle || !GetObjectW(handle, sizeof logical, &logical)) logical.lfFaceName[0] = 0;
  return logical;
}

// A dispatch object that is no font.
class NotAFont : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  ULONG refs = 0;
};

// The font object (the names are faces that Wine finds here; a font object reports the
// face it selected): reflects the form's font, takes a font's attributes by put and by
// putref, and changes the form's font when the host changes it.
void FontObject() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  HWND form = FormOf(control, L"font test form");
  if (!CHECK(form != nullptr)) {
    control->Release();
    return;
  }
  const LONG startHeight = FormFontOf(form).lfHeight;
  CHECK(startHeight < 0);

  Ref<IFontDisp> initial;
  CHECK_HR(control->get_Font(&initial.p), S_OK);
  const FontSeen start = Describe(initial.p);
  // The form's font in points; the face is whichever the system selected.
  HDC screen = GetDC(nullptr);
  const long long ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A font object reports the size of the font it selected, which may be a pixel off.
  const long long pixel = 720000LL / ppi, want = -startHeight * pixel;
  if (!CHECK(!start.name.empty() && start.size >= want - pixel && start.size <= want + pixel && !start.bold))
    std::printf("  form height %ld at %lld ppi; object %ls, size %lld\n", startHeight, ppi, start.name.c_str(),
                start.size);

  // Putting the control's own font back, as "Font = Font" does, changes nothing.
  for (int i = 0; i < 3; ++i) CHECK_HR(control->put_Font(initial.p), S_OK);
  CHECK(FormFontOf(form).lfHeight == startHeight);

  std::vector<std::string> log;
  NotifySink sink("s", log);
  Connection connection(control, &sink);

  // put: attributes copied; the control keeps no reference to the given object.
  Ref<IFont> arial;
  arial.p = NewFont(L"DejaVu Serif", 12, true, false);
  Ref<IFontDisp> arialDisp;
  CHECK(SUCCEEDED(arial->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(arialDisp.Out()))));
  CHECK_HR(control->put_Font(arialDisp.p), S_OK);
  CHECK_LOG(log, "s edit -512", "s changed -512");
  Ref<IFontDisp> afterPut;
  CHECK_HR(control->get_Font(&afterPut.p), S_OK);
  const FontSeen put = Describe(afterPut.p);
  CHECK(put.name == L"DejaVu Serif" && put.bold && !put.italic);
  CHECK(put.size > 115000 && put.size < 125000);  // 12 points, to the pixel
  const LOGFONTW shownPut = FormFontOf(form);
  CHECK(std::wstring(shownPut.lfFaceName) == L"DejaVu Serif" && shownPut.lfWeight >= FW_BOLD && !shownPut.lfItalic);
  CHECK(shownPut.lfHeight == -MulDiv(12, static_cast<int>(ppi), 72));
  // The object handed out earlier is the form's font, too: it is in step.
  const FontSeen early = Describe(initial.p);
  CHECK(early.name == L"DejaVu Serif" && early.bold);

  // putref with the same object gives the same form font.
  log.clear();
  CHECK_HR(control->put_Font(nullptr), E_POINTER);
  CHECK_HR(control->putref_Font(nullptr), E_POINTER);
  CHECK(log.empty());
  IFontDisp* same = arialDisp.p;
  CHECK_HR(control->putref_Font(&same), S_OK);
  CHECK_LOG(log, "s edit -512", "s changed -512");
  Ref<IFontDisp> afterRef;
  CHECK_HR(control->get_Font(&afterRef.p), S_OK);
  const FontSeen ref = Describe(afterRef.p);
  CHECK(ref.name == put.name && ref.size == put.size && ref.bold == put.bold && ref.italic == put.italic);

  // Through IDispatch, as a script would: property put and put by reference.
  Ref<IFont> courier;
  courier.p = NewFont(L"DejaVu Sans Mono", 10, false, true);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  CHECK(SUCCEEDED(courier->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object.pdispVal))));
  CHECK_HR(PutById(control, DISPID_FONT, object, DISPATCH_PROPERTYPUTREF), S_OK);
  Ref<IFontDisp> afterDispatch;
  CHECK_HR(control->get_Font(&afterDispatch.p), S_OK);
  const FontSeen courierSeen = Describe(afterDispatch.p);
  CHECK(courierSeen.name == L"DejaVu Sans Mono" && courierSeen.italic && !courierSeen.bold);
  VARIANT arialObject;  // borrowed, not cleared
  VariantInit(&arialObject);
  arialObject.vt = VT_DISPATCH;
  arialObject.pdispVal = arialDisp.p;
  CHECK_HR(PutById(control, DISPID_FONT, arialObject), S_OK);
  CHECK(Describe(afterDispatch.p).name == L"DejaVu Serif");
  VARIANT read;
  CHECK_HR(GetById(control, DISPID_FONT, &read), S_OK);
  CHECK(read.vt == VT_DISPATCH && read.pdispVal != nullptr);
  if (read.vt == VT_DISPATCH && read.pdispVal) CHECK(Describe(reinterpret_cast<IFontDisp*>(read.pdispVal)).bold);
  VariantClear(&read);
  VariantClear(&object);

  // The host changes the object it was handed: the form's font follows.
  Ref<IFont> handed;
  CHECK(SUCCEEDED(afterPut->QueryInterface(IID_IFont, reinterpret_cast<void**>(handed.Out()))));
  Text times(L"DejaVu Sans");
  CHECK_HR(handed->put_Name(times.b), S_OK);
  CY big{};
  big.int64 = 20 * 10000LL;
  CHECK_HR(handed->put_Size(big), S_OK);
  CHECK_HR(handed->put_Bold(FALSE), S_OK);
  CHECK_HR(handed->put_Underline(TRUE), S_OK);
  const LOGFONTW shownHost = FormFontOf(form);
  CHECK(std::wstring(shownHost.lfFaceName) == L"DejaVu Sans" && shownHost.lfWeight < FW_BOLD && shownHost.lfUnderline);
  CHECK(shownHost.lfHeight == -MulDiv(20, static_cast<int>(ppi), 72));
  Ref<IFontDisp> later;
  CHECK_HR(control->get_Font(&later.p), S_OK);
  const FontSeen changed = Describe(later.p);
  CHECK(changed.name == L"DejaVu Sans" && changed.underline && !changed.bold);
  CHECK(changed.size > 195000 && changed.size < 205000);

  // An object that is no font: the error convention, and nothing is announced.
  log.clear();
  NotAFont notAFont;
  SetErrorInfo(0, nullptr);
  CHECK_HR(control->put_Font(reinterpret_cast<IFontDisp*>(static_cast<IDispatch*>(&notAFont))), DISP_E_EXCEPTION);
  CHECK_LOG(log, "s edit -512");
  const shotfeed::test::PublishedError error = shotfeed::test::TakeErrorInfo();
  CHECK(error.present && IsEqualGUID(error.guid, IID_IShotfeed));
  CHECK(!error.description.empty());
  CHECK(error.source == L"ShotfeedProj.FormShotfeed");
  CHECK(notAFont.refs == 0);
  CHECK(Describe(later.p).name == L"DejaVu Sans");
  CHECK(std::wstring(FormFontOf(form).lfFaceName) == L"DejaVu Sans");

  connection.Close();
  CHECK(sink.Refs() == 0);
  CHECK(control->Release() == 0);
  // Font objects that the host still holds outlive the control.
  CHECK(Describe(later.p).name == L"DejaVu Sans");
  CHECK_HR(handed->put_Italic(TRUE), S_OK);
}

// What the form's window shows of its properties.
void VisibleEffects() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  HWND form = FormOf(control, L"effects test form");
  if (!CHECK(form != nullptr)) {
    control->Release();
    return;
  }
  Text caption(L"Yard camera");
  CHECK_HR(control->put_Caption(caption.b), S_OK);
  wchar_t text[64] = L"";
  GetWindowTextW(form, text, 64);
  CHECK(std::wstring(text) == L"Yard camera");

  CHECK_HR(control->put_Enabled(VARIANT_FALSE), S_OK);
  CHECK(!IsWindowEnabled(form));
  CHECK_HR(control->put_Enabled(VARIANT_TRUE), S_OK);
  CHECK(IsWindowEnabled(form));

  // The colour on the screen: the form, placed in a window of ours, paints its client
  // panel with it.
  HWND host = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  CHECK(host != nullptr);
  shotfeed::test::Placement placement(control, host, RECT{0, 0, 400, 300});
  CHECK(placement.Window() == form);
  struct ColorRow {
    OLE_COLOR put;
    COLORREF shown;
  };
  const ColorRow colors[] = {
      {0x000000FF, RGB(255, 0, 0)},  // red, in the OLE_COLOR byte order
      {0x00C08000, RGB(0, 128, 192)},
      {0x80000005, GetSysColor(COLOR_WINDOW)},
  };
  for (const ColorRow& row : colors) {
    CHECK_HR(control->put_Color(row.put), S_OK);
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(100);
    POINT inside{40, 40};
    ClientToScreen(form, &inside);
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, inside.x, inside.y);
    ReleaseDC(nullptr, screen);
    if (!Check(pixel == row.shown, "colour on the screen", __LINE__))
      std::printf("  put 0x%08lX: pixel 0x%06lX, wanted 0x%06lX\n", static_cast<unsigned long>(row.put),
                  static_cast<unsigned long>(pixel), static_cast<unsigned long>(row.shown));
  }

  // Active: the form holds the focus among the module's forms.
  VARIANT_BOOL active = 5;
  CHECK_HR(control->get_Active(&active), S_OK);
  CHECK(active == VARIANT_FALSE);
  SetForegroundWindow(host);
  SetFocus(form);
  PumpFor(50);
  CHECK_HR(control->get_Active(&active), S_OK);
  CHECK(active == VARIANT_TRUE);

  CHECK_HR(control->put_Visible(VARIANT_FALSE), S_OK);
  CHECK((GetWindowLongW(form, GWL_STYLE) & WS_VISIBLE) == 0);
  CHECK_HR(control->put_Visible(VARIANT_TRUE), S_OK);
  CHECK((GetWindowLongW(form, GWL_STYLE) & WS_VISIBLE) != 0);

  // The border width insets the form's children.
  auto childrenInset = [form](int inset) {
    RECT client{};
    GetClientRect(form, &client);
    bool inside = true, touches = false;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
      inside = inside && r.left >= inset && r.top >= inset && r.right <= client.right - inset &&
               r.bottom <= client.bottom - inset;
      touches = touches || r.left == inset || r.bottom == client.bottom - inset;
    }
    return inside && touches;
  };
  CHECK(childrenInset(0));
  CHECK_HR(control->put_BorderWidth(6), S_OK);
  CHECK(childrenInset(6));
  CHECK_HR(control->put_BorderWidth(0), S_OK);
  CHECK(childrenInset(0));

  // The border style changes the form's window frame; the window may be rebuilt.
  CHECK_HR(control->put_AxBorderStyle(afbNone), S_OK);
  HWND plain = WindowWithText(L"Yard camera");
  CHECK(plain != nullptr);
  RECT outer{}, inner{};
  if (plain) {
    GetWindowRect(plain, &outer);
    GetClientRect(plain, &inner);
    CHECK(outer.right - outer.left == inner.right);
  }
  CHECK_HR(control->put_AxBorderStyle(afbSunken), S_OK);
  HWND sunken = WindowWithText(L"Yard camera");
  CHECK(sunken != nullptr);
  if (sunken) {
    GetWindowRect(sunken, &outer);
    GetClientRect(sunken, &inner);
    CHECK(outer.right - outer.left > inner.right);
  }
  CHECK(placement.Remove());
  CHECK(control->Release() == 0);
  DestroyWindow(host);
}

void Run(const shotfeed::test::ServerDll& dll) {
  if (!CHECK(SUCCEEDED(dll.Register()))) return;
  GetAfterPutThroughDispatch();
  BooleansThroughFunctionTable();
  ConversionsThroughFunctionTable();
  NotificationWalk();
  EverySetterNotifies();
  FontObject();
  VisibleEffects();
}

}  // namespace

int main(int argc, char** argv) { return shotfeed::test::RunWithDll(argc, argv, "properties_test", Run); }
