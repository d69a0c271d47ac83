#include "platform/forms/status_bar.h"

#include <commctrl.h>

#include "core/exception.h"
#include "platform/forms/module.h"
#include "platform/text/code_page.h"

namespace shotfeed::forms {
namespace {

// The bar whose window this is, while it has one.
constexpr wchar_t kOwnerProperty[] = L"ShotfeedStatusBar";

}  // namespace

// The bar's window may go with its parent's. The bar forgets the handle then, so that its
// destructor never destroys a window that has since been given the same handle.
LRESULT CALLBACK StatusBar::ForgetOnDestroy(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCDESTROY)
    if (auto* bar = static_cast<StatusBar*>(RemovePropW(window, kOwnerProperty))) bar->window_ = nullptr;
  // The class's own procedure: the bar subclasses its window before anyone else can.
  const auto common = reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC));
  return CallWindowProcW(common, window, message, wparam, lparam);
}

StatusBar::StatusBar(Container* parent) : Control(parent) {
  INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES};
  InitCommonControlsEx(&init);
  // The layer places and sizes the bar itself (bottom alignment), so the control must
  // neither resize nor move itself on its parent's WM_SIZE.
  window_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | CCS_NORESIZE | CCS_NOPARENTALIGN |
                                CCS_NODIVIDER,
                            0, 0, 0, 0, parent != nullptr ? parent->Handle() : nullptr, nullptr, ModuleInstance(),
                            nullptr);
  if (window_ == nullptr) throw Exception("Error creating window class msctls_statusbar32");
  if (!SetPropW(window_, kOwnerProperty, this)) {
    DestroyWindow(window_);
    throw Exception("Error creating window class msctls_statusbar32");
  }
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForgetOnDestroy));
}

StatusBar::~StatusBar() {
  if (window_ == nullptr) return;
  HWND window = window_;
  RemovePropW(window, kOwnerProperty);
  window_ = nullptr;
  DestroyWindow(window);
}

HWND StatusBar::Handle() const noexcept { return window_; }

void StatusBar::SetPanelWidths(const std::vector<int>& widths) {
  std::vector<std::wstring> texts = texts_;
  texts.resize(widths.size());
  widths_ = widths;
  texts_.swap(texts);
  SendParts();
}

int StatusBar::PanelWidth(int index) const {
  CheckIndex(index);
  return widths_[static_cast<size_t>(index)];
}

void StatusBar::SendParts() noexcept {
  HWND window = Handle();
  if (window == nullptr) return;
  // The control takes each part's right edge.
  std::vector<int> edges;
  int right = 0;
  for (int width : widths_) edges.push_back(right += width);
  SendMessageW(window, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  for (size_t i = 0; i < texts_.size(); ++i)
    SendMessageW(window, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(texts_[i].c_str()));
}

void StatusBar::SetPanelText(int index, const std::string& ansi) { SetPanelTextW(index, text::AnsiToWide(ansi)); }

void StatusBar::SetPanelTextW(int index, const std::wstring& text) {
  CheckIndex(index);
  std::wstring& shown = texts_[static_cast<size_t>(index)];
  // The bar shows what it was last sent: the same text again would only cost a message
  // and a repaint of the panel on every tick.
  if (shown == text) return;
  shown = text;
  if (HWND window = Handle())
    SendMessageW(window, SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

const std::wstring& StatusBar::PanelText(int index) const {
  CheckIndex(index);
  return texts_[static_cast<size_t>(index)];
}

void StatusBar::CheckIndex(int index) const {
  if (index < 0 || index >= PanelCount())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace shotfeed::forms
