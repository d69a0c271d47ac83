// The form's components as the components the acquisition object drives
// (acquisition/components.h). The form layer knows nothing of acquisition; these
// adapters join the two on the control's side.
#pragma once

#include <cstdint>
#include <string>

#include "acquisition/components.h"
#include "platform/forms/image.h"
#include "platform/forms/panel.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/timer.h"

namespace shotfeed {

class TimerAdapter final : public TimerComponent {
 public:
  explicit TimerAdapter(forms::Timer& timer) : timer_(timer) {}
  bool Enabled() const override { return timer_.Enabled(); }
  void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }
  uint32_t Interval() const override { return timer_.Interval(); }
  void SetInterval(uint32_t milliseconds) override { timer_.SetInterval(milliseconds); }

 private:
  forms::Timer& timer_;
};

class StatusBarAdapter final : public StatusBarComponent {
 public:
  explicit StatusBarAdapter(forms::StatusBar& bar) : bar_(bar) {}
  void SetPanelText(int index, const std::string& text) override { bar_.SetPanelText(index, text); }

 private:
  forms::StatusBar& bar_;
};

class PanelAdapter final : public PanelComponent {
 public:
  explicit PanelAdapter(forms::Panel& panel) : panel_(panel) {}
  uintptr_t WindowHandle() override { return reinterpret_cast<uintptr_t>(panel_.Handle()); }
  void Repaint() override { panel_.Repaint(); }

 private:
  forms::Panel& panel_;
};

class ImageAdapter final : public ImageComponent {
 public:
  explicit ImageAdapter(forms::Image& image) : image_(image) {}
  Snapshot& Picture() override { return image_.Picture(); }
  PictureSize DrawnSize(PictureSize own) override { return image_.DrawnSize(own); }
  void PictureChanged() override { image_.PictureChanged(); }

 private:
  forms::Image& image_;
};

}  // namespace shotfeed
