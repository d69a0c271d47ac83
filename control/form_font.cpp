#include "control/form_font.h"

#include <olectl.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "core/exception.h"
#include "platform/forms/module.h"
#include "platform/text/code_page.h"

namespace shotfeed {

namespace font_attributes {
namespace {

// An OLE font's size is a currency value: points times 10000.
constexpr int64_t kSizeUnitsPerInch = 72 * 10000;
constexpr short kNormalWeight = FW_NORMAL;
constexpr short kBoldWeight = FW_BOLD;

void Check(HRESULT hr) {
  if (FAILED(hr)) throw Exception("The font object does not answer as a font");
}

// A positive height in the form's font is a cell height; its size in points is taken
// from its magnitude all the same, as the platform's fonts do.
int64_t SizeFromHeight(int height) {
  const int64_t pixels = height < 0 ? -static_cast<int64_t>(height) : height;
  return pixels * kSizeUnitsPerInch / forms::ScreenPixelsPerInch();
}

// A host's font may carry any currency value; font objects keep 32 bits of it, and the
// bound keeps the arithmetic below from overflowing.
int HeightFromSize(int64_t size) {
  constexpr int64_t kLargest = INT32_MAX;
  size = std::clamp(size, -kLargest, kLargest);
  const int64_t ppi = forms::ScreenPixelsPerInch();
  const int64_t pixels = (size * ppi + kSizeUnitsPerInch / 2) / kSizeUnitsPerInch;
  return -static_cast<int>(pixels);
}

}  // namespace

forms::FontSpec Read(IFont* font, const forms::FontSpec& base) {
  if (!font) throw Exception("No font object");
  forms::FontSpec spec = base;
  com::Bstr name;
  Check(font->get_Name(name.Receive()));
  spec.name = text::AnsiFromBstr(name.Get());
  CY size{};
  Check(font->get_Size(&size));
  spec.height = HeightFromSize(size.int64);
  BOOL flag = FALSE;
  Check(font->get_Bold(&flag));
  spec.bold = flag != FALSE;
  Check(font->get_Italic(&flag));
  spec.italic = flag != FALSE;
  Check(font->get_Underline(&flag));
  spec.underline = flag != FALSE;
  Check(font->get_Strikethrough(&flag));
  spec.strikeout = flag != FALSE;
  SHORT charset = DEFAULT_CHARSET;
  Check(font->get_Charset(&charset));
  spec.charset = static_cast<uint8_t>(charset);
  return spec;
}

void Write(const forms::FontSpec& spec, IFont* font) {
  com::Bstr name(text::BstrFromAnsi(spec.name));
  if (!name.Get()) throw std::bad_alloc();
  Check(font->put_Name(name.Get()));
  CY size{};
  size.int64 = SizeFromHeight(spec.height);
  Check(font->put_Size(size));
  Check(font->put_Weight(spec.bold ? kBoldWeight : kNormalWeight));
  Check(font->put_Italic(spec.italic));
  Check(font->put_Underline(spec.underline));
  Check(font->put_Strikethrough(spec.strikeout));
  Check(font->put_Charset(spec.charset));
}

bool SameOleFont(const forms::FontSpec& a, const forms::FontSpec& b) noexcept {
  return a.name == b.name && HeightFromSize(SizeFromHeight(a.height)) == HeightFromSize(SizeFromHeight(b.height)) &&
         a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout &&
         a.charset == b.charset;
}

}  // namespace font_attributes

// Hears the font object's change notifications for the form. Lives as long as the font
// object holds it; Detach cuts it loose from the form first.
class FormFont::Sink final : public IPropertyNotifySink {
 public:
  explicit Sink(FormFont& owner) noexcept : owner_(&owner) {}
  void Orphan() noexcept { owner_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink)) {
      *out = static_cast<IPropertyNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    if (owner_) owner_->CopyObjectIntoForm(id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }

 private:
  FormFont* owner_;
  ULONG refs_ = 1;
};

FormFont::~FormFont() { Detach(); }

void FormFont::Detach() noexcept {
  if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
  cookie_ = 0;
  point_.Reset();
  if (sink_) {
    sink_->Orphan();
    sink_->Release();
    sink_ = nullptr;
  }
  font_.Reset();
  form_ = nullptr;
}

void FormFont::Create(forms::Form& form) {
  const forms::FontSpec& spec = form.Font();
  const std::wstring wide = text::AnsiToWide(spec.name);
  FONTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.lpstrName = const_cast<LPOLESTR>(wide.c_str());
  desc.cySize.int64 = font_attributes::SizeFromHeight(spec.height);
  desc.sWeight = spec.bold ? FW_BOLD : FW_NORMAL;
  desc.sCharset = spec.charset;
  desc.fItalic = spec.italic;
  desc.fUnderline = spec.underline;
  desc.fStrikethrough = spec.strikeout;
  com::ComPtr<IFont> font;
  if (FAILED(OleCreateFontIndirect(&desc, IID_IFont, font.ReceiveVoid())) || !font)
    throw Exception("Cannot create the font object");

  // Without a connection the object still reflects the form on every Get; only the
  // host's own changes to it would not reach the form.
  com::ComPtr<IConnectionPointContainer> container;
  com::ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(font->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid())) &&
      SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Receive()))) {
    Sink* sink = new Sink(*this);
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(sink, &cookie))) {
      sink_ = sink;
      cookie_ = cookie;
      point_.Reset();
      *point_.Receive() = point.Detach();
    } else {
      sink->Release();
    }
  }
  *font_.Receive() = font.Detach();
  form_ = &form;
  written_ = spec;
}

// Compares with what was last written rather than reading the object back: a font
// object reports the face that the system actually selected, which need not be the
// name the form asked for.
void FormFont::CopyFormIntoObject(const forms::Form& form) {
  if (font_attributes::SameOleFont(written_, form.Font())) return;
  updating_ = true;
  try {
    font_attributes::Write(form.Font(), font_.Get());
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  written_ = form.Font();
}

// Only the attribute that changed is copied: a font object reports the size of the
// font it selected, which may be a pixel off the size asked for, and copying it back
// with every change would creep the form's font.
void FormFont::CopyObjectIntoForm(DISPID id) noexcept {
  if (updating_ || !form_ || !font_) return;
  // Called from the font object's notification: nothing may leave this call.
  try {
    forms::FontSpec spec = form_->Font();
    const forms::FontSpec now = font_attributes::Read(font_.Get(), spec);
    switch (id) {
      case DISPID_FONT_NAME:
        spec.name = now.name;
        break;
      case DISPID_FONT_SIZE:
        spec.height = now.height;
        break;
      case DISPID_FONT_BOLD:
      case DISPID_FONT_WEIGHT:
        spec.bold = now.bold;
        break;
      case DISPID_FONT_ITALIC:
        spec.italic = now.italic;
        break;
      case DISPID_FONT_UNDER:
        spec.underline = now.underline;
        break;
      case DISPID_FONT_STRIKE:
        spec.strikeout = now.strikeout;
        break;
      case DISPID_FONT_CHARSET:
        spec.charset = now.charset;
        break;
      default:
        spec = now;
        break;
    }
    form_->SetFont(spec);
    written_ = form_->Font();
    if (OnHostChange) OnHostChange();
  } catch (const std::exception& e) {
    forms::Trace("font change", e.what());
  } catch (...) {
    forms::Trace("font change", "unexpected error");
  }
}

void FormFont::Refresh(const forms::Form& form) {
  if (form_ == &form && font_) CopyFormIntoObject(form);
}

IFontDisp* FormFont::Get(forms::Form& form) {
  if (form_ != &form) {
    Detach();
    Create(form);
  } else {
    CopyFormIntoObject(form);
  }
  IFontDisp* disp = nullptr;
  if (FAILED(font_->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&disp))) || !disp)
    throw Exception("The font object has no automation interface");
  return disp;
}

void FormFont::Assign(forms::Form& form, IUnknown* font) {
  if (!font) throw Exception("No font object");
  com::ComPtr<IFont> given;
  if (FAILED(font->QueryInterface(IID_IFont, given.ReceiveVoid())) || !given)
    throw Exception("The object given is not a font");
  // Our own object is in step with the form already; reading its realized size back
  // could change the form's font by a pixel.
  const bool own = form_ == &form && font_ && given.Get() == font_.Get();
  form.SetFont(own ? form.Font() : font_attributes::Read(given.Get(), form.Font()));
  if (form_ == &form && font_) CopyFormIntoObject(form);
}

}  // namespace shotfeed
