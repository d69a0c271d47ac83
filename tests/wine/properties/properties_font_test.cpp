// The font object of the real control: it reflects the form's font, takes a font's
// attributes by put and by putref, and changes the form's font when the host changes it.
//
// Usage: properties_font_test <path of ShotfeedProj.dll>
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
#include "tests/wine/properties/properties_support.h"

namespace {

using namespace shotfeed::test::properties;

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

void Run(const shotfeed::test::ServerDll& dll) {
  if (!CHECK(SUCCEEDED(dll.Register()))) return;
  FontObject();
}

}  // namespace

int main(int argc, char** argv) { return shotfeed::test::RunWithDll(argc, argv, "properties_font_test", Run); }
