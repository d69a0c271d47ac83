// A panel: a child window with a raised bevel that holds controls. The form's client
// panel is also the parent window of the capture preview.
#pragma once

#include <windows.h>

#include "platform/forms/control.h"

namespace shotfeed::forms {

class Panel : public Window, public Control, public Container {
 public:
  // Raises Exception when the window cannot be made.
  explicit Panel(Container* parent);

  HWND Handle() const noexcept override { return Window::Handle(); }
  Container* ParentContainer() const noexcept override { return Control::Parent(); }
  uint32_t Color() const noexcept override { return Control::Color(); }

  // The raised bevel is this many pixels wide; its children align inside it.
  static constexpr int kBevelWidth = 1;

  // Invalidates the panel and its children and paints them at once.
  void Repaint();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  RECT AlignRect() const noexcept override;

 private:
  void Paint(HDC dc);
};

}  // namespace shotfeed::forms
