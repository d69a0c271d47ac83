// A form: the top of a control instance's window tree. It is a child window (an in-place
// control has no caption bar and no border icons), parked in the module's hidden window
// until a host gives it a place, and it raises its events as handler slots.
//
// Finding a form from outside: every form is a window of its own class (the class name
// given at construction), a child of the parking window until placed, so a test or a
// host can enumerate the parking window's children of that class.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/control.h"

namespace shotfeed::forms {

// The ActiveX border styles, with the values of the automation enumeration.
enum class BorderStyle : uint8_t { None = 0, Single = 1, Sunken = 2, Raised = 3 };

struct FontSpec {
  std::string name = "MS Sans Serif";  // ANSI
  int height = -13;                    // negative: character height in pixels
  uint8_t charset = DEFAULT_CHARSET;
  uint32_t color = 0x80000008;  // window text
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

class Form : public Window, public Container {
 public:
  // parent null: the module's parking window. class_name null: L"ShotfeedForm".
  explicit Form(HWND parent = nullptr, const wchar_t* class_name = nullptr);
  ~Form() override;

  // The form whose window this is, or null for any other window (of this module).
  static Form* FromHandle(HWND window) noexcept;

  // Deletes `form` at once, or, while this layer is handling a message or drawing on
  // this thread, when the outermost of those returns: an event handler may let the
  // form's owner go, and the code that raised the event still uses the form and its
  // windows. A form waiting to be deleted raises no more events.
  static void Dispose(Form* form) noexcept;
  bool Disposed() const noexcept { return disposed_; }

  // Held while this layer handles a message or draws on this thread; the forms disposed
  // meanwhile are deleted when the outermost scope ends.
  class DispatchScope {
   public:
    DispatchScope() noexcept;
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
  };

  HWND Handle() const noexcept override { return Window::Handle(); }
  Form* AsForm() noexcept override { return this; }
  Container* ParentContainer() const noexcept override { return nullptr; }

  // Event slots, raised on the window messages of this form's own surface (see
  // form.cpp). Handlers run inside the window procedure; an error they raise is traced
  // and goes no further, except from OnCreate, whose error fails the construction.
  std::function<void()> OnActivate;    // focus entered this form from another form of the module, or none
  std::function<void()> OnDeactivate;  // focus moved from this form to another form of the module
  std::function<void()> OnClick;       // primary button pressed and released on the client surface
  std::function<void()> OnDblClick;    // double click on the client surface
  std::function<void()> OnCreate;      // once, at the end of construction
  std::function<void()> OnDestroy;     // once, while the form is destroyed
  std::function<void()> OnPaint;       // every paint of the form's own surface
  std::function<void(char& key)> OnKeyPress;  // ANSI character; 0 discards, another value replaces

  // Host placement. A null parent parks the form again.
  void SetParentWindow(HWND parent);
  void SetBounds(int left, int top, int width, int height);
  void SetClientSize(int width, int height);

  const std::string& Caption() const noexcept { return caption_; }
  void SetCaption(const std::string& ansi);
  uint32_t Color() const noexcept override { return color_; }
  void SetColor(uint32_t color);
  const FontSpec& Font() const noexcept { return font_; }
  void SetFont(const FontSpec& font);
  HFONT FontHandle() const noexcept { return font_handle_; }
  bool KeyPreview() const noexcept { return key_preview_; }
  void SetKeyPreview(bool on) noexcept { key_preview_ = on; }
  bool Visible() const noexcept;
  void SetVisible(bool visible);
  bool Enabled() const noexcept;
  void SetEnabled(bool enabled);
  BorderStyle AxBorderStyle() const noexcept { return border_style_; }
  // Nothing for the style the form has; another one re-frames the same window, so the
  // host's handle and the panel that parents a capture window stay valid.
  void SetAxBorderStyle(BorderStyle style);
  int BorderWidth() const noexcept { return border_width_; }
  // Kept as given. The children are inset by it, by nothing while it is negative (a
  // negative inset would push them past the form's edges) and by at most half the
  // client area.
  void SetBorderWidth(int width);
  // Whether this form holds the module's focus among the forms of this thread.
  bool Active() const noexcept;
  // Nothing docks into a form of this layer.
  int VisibleDockClientCount() const noexcept { return 0; }

  // Draws the form into `dc` with its top-left corner at x, y: its own surface (which
  // raises OnPaint), then each child window at its place.
  void PaintTo(HDC dc, int x, int y);
  // Draws the whole window, frame included, into `bounds` of `dc`: logical units of any
  // device context (a printer, a metafile) and any mapping mode, stretched to the
  // rectangle. The window is drawn once off screen at its own size (raising OnPaint
  // once), copied, and its pictures are drawn again from their sources at the drawn
  // size. Raises Exception when no off-screen bitmap can be had.
  void DrawTo(HDC dc, const RECT& bounds);

  // Stored properties that the form keeps for its automation surface. AutoScroll and
  // AutoSize change nothing on screen: the control's form aligns every child it has,
  // so nothing lies outside the client area to scroll to or to size the form by.
  int PixelsPerInch = 0;  // 0: not scaled
  bool AutoScroll = true;
  bool AutoSize = false;
  uint8_t PrintScale = 1;  // proportional
  bool DropTarget = false;
  std::string HelpFile;
  bool DoubleBuffered = false;

  // Runs OnKeyPress on a UTF-16 character of a character message. Answers false when the
  // handler discarded it; otherwise `character` holds what is to be processed. A
  // character with no one-byte ANSI form passes unseen.
  bool PressKey(WPARAM& character);

  // Keyboard focus arrived at this form or at one of its windows: makes it the module's
  // focused form, raising OnDeactivate on the one before and OnActivate on this one.
  void FocusEntered();

 protected:
  // The most derived constructor calls this last: raises OnCreate once.
  void DoCreate();
  // Raises OnDestroy once; the destructor calls it if the derived class has not.
  void DoDestroy() noexcept;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  RECT AlignRect() const noexcept override;

 private:
  void ApplyBorderStyle();
  void PaintSurface(HDC dc, const RECT& client);
  // The window's frame (its non-client area) into `frame`, the window's rectangle.
  void PaintFrame(HDC dc, RECT frame);
  void RaiseDestroy() noexcept;

  std::string caption_;
  uint32_t color_ = 0x8000000F;  // button face
  FontSpec font_;
  HFONT font_handle_ = nullptr;
  bool key_preview_ = false;
  BorderStyle border_style_ = BorderStyle::Single;
  int border_width_ = 0;
  bool created_ = false;
  bool destroyed_ = false;
  bool pressed_ = false;  // primary button went down on the surface
  bool disposed_ = false;
  Form* next_disposed_ = nullptr;  // the thread's list of forms waiting for deletion
};

}  // namespace shotfeed::forms
