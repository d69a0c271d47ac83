// The common-controls status bar with a row of panels.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace shotfeed::forms {

class StatusBar : public Control {
 public:
  // Raises Exception when the common controls cannot make the window.
  explicit StatusBar(Container* parent);
  ~StatusBar() override;

  // Null once the window is gone (destroyed with its parent window, for instance).
  HWND Handle() const noexcept override;

  // One panel per width, in pixels, left to right; texts of panels that remain are kept.
  void SetPanelWidths(const std::vector<int>& widths);
  int PanelCount() const noexcept { return static_cast<int>(widths_.size()); }
  int PanelWidth(int index) const;

  // Panel texts, as ANSI text or as UTF-16, which shows text outside the ANSI code page
  // whatever that code page is. Raise
  // Exception for an index that names no panel.
  void SetPanelText(int index, const std::string& ansi);
  void SetPanelTextW(int index, const std::wstring& text);
  const std::wstring& PanelText(int index) const;

 private:
  static LRESULT CALLBACK ForgetOnDestroy(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void CheckIndex(int index) const;
  void SendParts() noexcept;

  HWND window_ = nullptr;
  std::vector<int> widths_;
  std::vector<std::wstring> texts_;
};

}  // namespace shotfeed::forms
