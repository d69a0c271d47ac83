// The form properties of IShotfeed. Each accessor works on this control's own form; a
// setter asks the property-notification sinks first, writes, then tells them; every
// accessor runs inside the error convention.
#include <new>
#include <string>

#include "control/control_object.h"
#include "core/exception.h"
#include "platform/com/connection_points.h"
#include "platform/forms/form.h"
#include "platform/forms/module.h"
#include "platform/text/code_page.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

namespace {

// Dispatch IDs of the properties; the negative ones are the standard ones of OLE controls.
enum PropertyId : DISPID {
  kVisible = 1,
  kAutoScroll = 2,
  kAutoSize = 3,
  kAxBorderStyle = 4,
  kBorderWidth = 5,
  kKeyPreview = 6,
  kPixelsPerInch = 7,
  kPrintScale = 8,
  kScaled = 9,
  kDropTarget = 11,
  kHelpFile = 12,
  kDoubleBuffered = 13,
  kCaption = DISPID_CAPTION,
  kColor = DISPID_BACKCOLOR,
  kFont = DISPID_FONT,
  kEnabled = DISPID_ENABLED,
};

// A getter's body: E_POINTER for a null out-parameter, which is written only once the
// value has been read.
template <class T, class Read>
auto Getter(T* out, Read read) {
  return [out, read]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = read();
    return S_OK;
  };
}

// A setter's body: ask every sink, write, tell every sink. A refusal leaves the form
// untouched. There is no comparison with the old value.
// The write makes the control's saved state dirty.
template <class Write>
auto Setter(TFormShotfeedImpl* self, IUnknown* control, DISPID id, Write write) {
  return [self, control, id, write]() -> HRESULT {
    if (!com::RequestEdit(control, id)) return S_FALSE;
    write();
    self->MarkDirty();
    com::NotifyChanged(control, id);
    return S_OK;
  };
}

// Automation Booleans: -1 out; any non-zero value in is true.
VARIANT_BOOL Out(bool on) noexcept { return on ? VARIANT_TRUE : VARIANT_FALSE; }
bool In(VARIANT_BOOL value) noexcept { return value != 0; }

// The enumerations are one byte on the form: widened out, the low 8 bits in.
uint8_t LowByte(int value) noexcept { return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu); }

// A newly allocated automation string, which the caller frees.
BSTR NewText(const std::string& ansi) {
  BSTR made = text::BstrFromAnsi(ansi);
  if (!made) throw std::bad_alloc();
  return made;
}


}  // namespace

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Visible(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().Visible()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Visible(VARIANT_BOOL Value) {
  return ReportError(Setter(this, InnerUnknown(), kVisible, [this, Value] { Form().SetVisible(In(Value)); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AutoScroll(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().AutoScroll); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_AutoScroll(VARIANT_BOOL Value) {
  return ReportError(Setter(this, InnerUnknown(), kAutoScroll, [this, Value] { Form().AutoScroll = In(Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AutoSize(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().AutoSize); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_AutoSize(VARIANT_BOOL Value) {
  return ReportError(Setter(this, InnerUnknown(), kAutoSize, [this, Value] { Form().AutoSize = In(Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AxBorderStyle(TxActiveFormBorderStyle* Value) {
  return ReportError(
      Getter(Value, [this] { return static_cast<TxActiveFormBorderStyle>(Form().AxBorderStyle()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_AxBorderStyle(TxActiveFormBorderStyle Value) {
  // The form's setter does nothing for an unchanged style and gives the same window its new
  // frame otherwise.
  return ReportError(Setter(this, InnerUnknown(), kAxBorderStyle, [this, Value] {
    Form().SetAxBorderStyle(static_cast<forms::BorderStyle>(LowByte(Value)));
  }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_BorderWidth(long* Value) {
  return ReportError(Getter(Value, [this] { return static_cast<long>(Form().BorderWidth()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_BorderWidth(long Value) {
  return ReportError(Setter(this, InnerUnknown(), kBorderWidth,
                            [this, Value] { Form().SetBorderWidth(static_cast<int>(Value)); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Caption(BSTR* Value) {
  return ReportError(Getter(Value, [this] { return NewText(Form().Caption()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Caption(BSTR Value) {
  return ReportError(
      Setter(this, InnerUnknown(), kCaption, [this, Value] { Form().SetCaption(text::AnsiFromBstr(Value)); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Color(OLE_COLOR* Value) {
  return ReportError(Getter(Value, [this] { return static_cast<OLE_COLOR>(Form().Color()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Color(OLE_COLOR Value) {
  return ReportError(Setter(this, InnerUnknown(), kColor, [this, Value] { Form().SetColor(Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Font(IFontDisp** Value) {
  return ReportError(Getter(Value, [this] { return font_.Get(Form()); }));
}

// A null font is refused before anyone is asked: there are no attributes to copy.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Font(IFontDisp* Value) {
  if (!Value) return E_POINTER;
  return ReportError(Setter(this, InnerUnknown(), kFont, [this, Value] { font_.Assign(Form(), Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::putref_Font(IFontDisp** Value) {
  if (!Value || !*Value) return E_POINTER;
  return ReportError(Setter(this, InnerUnknown(), kFont, [this, Value] { font_.Assign(Form(), *Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_KeyPreview(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().KeyPreview()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_KeyPreview(VARIANT_BOOL Value) {
  return ReportError(
      Setter(this, InnerUnknown(), kKeyPreview, [this, Value] { Form().SetKeyPreview(In(Value)); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_PixelsPerInch(long* Value) {
  return ReportError(Getter(Value, [this] { return static_cast<long>(PixelsPerInchOf(Form())); }));
}

// Stored only when it differs from what get reads and is 0 (not scaled) or above 35.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_PixelsPerInch(long Value) {
  return ReportError(Setter(this, InnerUnknown(), kPixelsPerInch, [this, Value] {
    forms::Form& form = Form();
    if (Value != PixelsPerInchOf(form) && (Value == 0 || Value > 35)) form.PixelsPerInch = static_cast<int>(Value);
  }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_PrintScale(TxPrintScale* Value) {
  return ReportError(Getter(Value, [this] { return static_cast<TxPrintScale>(Form().PrintScale); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_PrintScale(TxPrintScale Value) {
  return ReportError(
      Setter(this, InnerUnknown(), kPrintScale, [this, Value] { Form().PrintScale = LowByte(Value); }));
}

// Scaled is whether the form keeps a pixels-per-inch value.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Scaled(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().PixelsPerInch != 0); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Scaled(VARIANT_BOOL Value) {
  return ReportError(Setter(this, InnerUnknown(), kScaled, [this, Value] {
    forms::Form& form = Form();
    if (In(Value) == (form.PixelsPerInch != 0)) return;
    form.PixelsPerInch = 0;
    if (In(Value)) form.PixelsPerInch = forms::ScreenPixelsPerInch();
  }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Active(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().Active()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_DropTarget(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().DropTarget); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_DropTarget(VARIANT_BOOL Value) {
  return ReportError(Setter(this, InnerUnknown(), kDropTarget, [this, Value] { Form().DropTarget = In(Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_HelpFile(BSTR* Value) {
  return ReportError(Getter(Value, [this] { return NewText(Form().HelpFile); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_HelpFile(BSTR Value) {
  return ReportError(
      Setter(this, InnerUnknown(), kHelpFile, [this, Value] { Form().HelpFile = text::AnsiFromBstr(Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_DoubleBuffered(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().DoubleBuffered); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_DoubleBuffered(VARIANT_BOOL Value) {
  return ReportError(
      Setter(this, InnerUnknown(), kDoubleBuffered, [this, Value] { Form().DoubleBuffered = In(Value); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AlignDisabled(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().AlignDisabled()); }));
}

// Our forms offer no docking, so no control is ever docked in one.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_VisibleDockClientCount(long* Value) {
  return ReportError(Getter(Value, [] { return 0L; }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Enabled(VARIANT_BOOL* Value) {
  return ReportError(Getter(Value, [this] { return Out(Form().Enabled()); }));
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Enabled(VARIANT_BOOL Value) {
  return ReportError(Setter(this, InnerUnknown(), kEnabled, [this, Value] { Form().SetEnabled(In(Value)); }));
}

}  // namespace shotfeed
