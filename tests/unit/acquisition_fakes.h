// Fakes of the form's components and the capture layer. Each records what the
// acquisition object did to it, and fails the test if it is used after its form was
// detached (a destroyed component must never be touched).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/components.h"
#include "acquisition/sets.h"
#include "core/exception.h"

namespace shotfeed {

// Sets what no caller can: the count right before its wrap.
struct SetsTestAccess {
  static void SetShots(T_SETS& sets, std::int32_t shots) { sets.shots_ = shots; }
};

}  // namespace shotfeed

namespace shotfeed::testing {

struct Liveness {
  bool destroyed = false;
  void Check(const char* what) const {
    if (destroyed) ADD_FAILURE() << what << " used after its form was destroyed";
  }
};

class FakeTimer : public TimerComponent {
 public:
  bool Enabled() const override {
    life.Check("timer");
    return enabled;
  }
  void SetEnabled(bool value) override {
    life.Check("timer");
    if (fail_on_set || (value && fail_on_start)) throw Exception("cannot start the system timer");
    enabled = value;
    history.push_back(value);
  }
  std::uint32_t Interval() const override {
    life.Check("timer");
    return interval;
  }
  void SetInterval(std::uint32_t value) override {
    life.Check("timer");
    interval = value;
  }

  // Lets `elapsed` ms pass: while enabled with a non-zero interval, one tick per full
  // interval, each counted from the moment the previous tick ended.
  int Run(T_SETS& sets, std::uint64_t elapsed) {
    int ticks = 0;
    std::uint64_t now = 0;
    while (enabled && interval != 0 && now + interval <= elapsed) {
      now += interval;
      sets.Tick();
      ++ticks;
    }
    return ticks;
  }

  bool enabled = false;
  std::uint32_t interval = 100;
  bool fail_on_set = false;    // every SetEnabled raises
  bool fail_on_start = false;  // SetEnabled(true) raises, as with no system timer left
  std::vector<bool> history;
  Liveness life;
};

class FakeStatusBar : public StatusBarComponent {
 public:
  void SetPanelText(int index, const std::string& text) override {
    life.Check("status bar");
    panels[index] = text;
  }
  std::map<int, std::string> panels;
  Liveness life;
};

class FakePanel : public PanelComponent {
 public:
  explicit FakePanel(std::uintptr_t handle) : handle(handle) {}
  std::uintptr_t WindowHandle() override {
    life.Check("panel");
    return handle;
  }
  void Repaint() override { life.Check("panel"); }
  std::uintptr_t handle;
  Liveness life;
};

class FakeImage : public ImageComponent {
 public:
  Snapshot& Picture() override {
    life.Check("image");
    return picture;
  }
  // Drawn at `drawn`, or at its own size while `drawn` is empty.
  PictureSize DrawnSize(PictureSize own) override {
    life.Check("image");
    return drawn.width > 0 ? drawn : own;
  }
  void PictureChanged() override {
    life.Check("image");
    ++assigned;
  }
  const Bitmap& Shown() const { return picture.Shown(); }
  Snapshot picture;
  PictureSize drawn;
  int assigned = 0;
  Liveness life;
};

// A form: its four components, and the FormComponents that its creation hands over.
struct FakeForm {
  explicit FakeForm(std::uintptr_t panel_handle = 0x100) : panel(panel_handle) {}
  FormComponents Components() { return FormComponents{&timer, &panel, &status, &image, this}; }
  void MarkDestroyed() {
    timer.life.destroyed = status.life.destroyed = panel.life.destroyed =
        image.life.destroyed = true;
  }
  FakeTimer timer;
  FakePanel panel;
  FakeStatusBar status;
  FakeImage image;
};

// A capture device whose frames have the device's own size, whatever the window's.
class FakeCapture : public CaptureLayer {
 public:
  std::uintptr_t Open(std::uintptr_t parent, int width, int height) override {
    ++opened;
    open_parent = parent;
    open_width = width;
    open_height = height;
    if (!device_present) return 0;
    window = next_window++;
    return window;
  }
  void GrabForDisplay(std::uintptr_t w) override {
    ++display_grabs;
    if (on_display) on_display(w);
  }
  bool GrabAndCopy(std::uintptr_t w, Bitmap& frame) override {
    EXPECT_EQ(w, window);
    if (copy_raises) {
      frame.width = 1;  // a half-done copy must not reach Frame
      throw Exception("Unsupported clipboard format");
    }
    if (!copy_succeeds) return false;
    ++frames;
    frame.width = device_width;
    frame.height = device_height;
    frame.pixels.assign(Bitmap::StrideOf(device_width) * static_cast<std::size_t>(device_height),
                        static_cast<std::uint8_t>(frames));
    return true;
  }
  void Release(std::uintptr_t w) override {
    EXPECT_EQ(w, window);
    released.push_back(w);
    window = 0;
  }

  bool device_present = true;
  bool copy_succeeds = true;
  bool copy_raises = false;
  int device_width = 640;
  int device_height = 480;
  std::function<void(std::uintptr_t)> on_display;

  std::uintptr_t window = 0;
  std::uintptr_t next_window = 0x5000;
  int opened = 0;
  std::uintptr_t open_parent = 0;
  int open_width = 0;
  int open_height = 0;
  int display_grabs = 0;
  int frames = 0;
  std::vector<std::uintptr_t> released;
};

// A T_SETS attached to one fake form, with the fake capture layer (a device present).
struct Rig {
  explicit Rig(std::uintptr_t panel_handle = 0x100) : form(panel_handle) {
    sets.SetCaptureLayer(&capture);
    sets.Attach(form.Components());
  }
  std::string Panel1() { return form.status.panels.count(1) ? form.status.panels[1] : "<unset>"; }

  FakeCapture capture;
  FakeForm form;
  T_SETS sets;
};

}  // namespace shotfeed::testing
