// The automation font of a control: an OLE standard font object that mirrors the form's
// font. A host that changes the object it was handed changes the form's font; a font put
// into the control, or a change of the form's font, is copied into the object.
#pragma once

#include <ocidl.h>
#include <windows.h>

#include <functional>

#include "platform/com/handles.h"
#include "platform/forms/form.h"

namespace shotfeed {

// Converts between the form's font and an OLE font's attributes. The form keeps the
// character height in pixels of the screen; an OLE font keeps its size in points.
namespace font_attributes {
// Reads every attribute an OLE font carries; the colour, which it does not carry, comes
// from `base`. Raises Exception when the object does not answer as a font.
forms::FontSpec Read(IFont* font, const forms::FontSpec& base);
// Writes name, size, weight, style and character set.
void Write(const forms::FontSpec& spec, IFont* font);
// Whether two specs give the same OLE font (colour aside).
bool SameOleFont(const forms::FontSpec& a, const forms::FontSpec& b) noexcept;
}  // namespace font_attributes

class FormFont {
 public:
  FormFont() noexcept = default;
  FormFont(const FormFont&) = delete;
  FormFont& operator=(const FormFont&) = delete;
  ~FormFont();

  // The font object for `form`, in step with its current font, with one reference for
  // the caller. Made on first use.
  IFontDisp* Get(forms::Form& form);
  // Copies the attributes of `font` into the form's font, and so into the object.
  void Assign(forms::Form& form, IUnknown* font);
  // Brings a font object already handed out in step with `form`'s font, which changed
  // behind it (a loaded state).
  void Refresh(const forms::Form& form);
  // Disconnects from the font object before the form goes; a host may keep the object,
  // which then no longer reaches any form.
  void Detach() noexcept;

  // Runs after a host's change to the font object has reached the form.
  std::function<void()> OnHostChange;

 private:
  class Sink;
  void Create(forms::Form& form);
  void CopyFormIntoObject(const forms::Form& form);
  void CopyObjectIntoForm(DISPID id) noexcept;

  forms::Form* form_ = nullptr;
  com::ComPtr<IFont> font_;
  com::ComPtr<IConnectionPoint> point_;
  Sink* sink_ = nullptr;  // one reference, held while connected
  DWORD cookie_ = 0;
  forms::FontSpec written_;  // the form's font as last copied into or out of the object
  bool updating_ = false;    // the object's notifications of our own writes are ignored
};

}  // namespace shotfeed
