// What the acquisition object needs of the form's components, and of the capture
// device. The control adapts its form's components to these (control/form_adapters.h) and
// the server adapts the platform's capture layer (server/capture_adapter.h); the unit tests
// fake them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/bitmap.h"
#include "core/image/snapshot.h"

namespace shotfeed {

// The form's timer. Changing the flag or the interval restarts the countdown; setting
// a value equal to the current one changes nothing. Interval 0 never fires.
class TimerComponent {
 public:
  virtual ~TimerComponent() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual uint32_t Interval() const = 0;
  virtual void SetInterval(uint32_t milliseconds) = 0;
};

// The form's status bar with its three panels.
class StatusBarComponent {
 public:
  virtual ~StatusBarComponent() = default;
  virtual void SetPanelText(int index, const std::string& text) = 0;
};

// The form's client panel: parent window of the capture window.
class PanelComponent {
 public:
  virtual ~PanelComponent() = default;
  // The panel's native window handle, created first if it does not exist yet.
  virtual uintptr_t WindowHandle() = 0;
  // Invalidate and paint at once.
  virtual void Repaint() = 0;
};

// The form's image: shows each decoded snapshot scaled to fit. Its snapshot holds two
// pictures, the one shown and a spare that the next snapshot is decoded into, so a
// snapshot is never copied after decoding and a picture that fails halfway never reaches
// the screen. A snapshot is decoded at about the size it is drawn, and decoded again from
// its body when it is drawn larger (a grown form, a printer).
class ImageComponent {
 public:
  virtual ~ImageComponent() = default;
  // The image's snapshot, which the next one is decoded into.
  virtual Snapshot& Picture() = 0;
  // The size a picture of its own size `own` is drawn at in the image area as it is now,
  // whether the form is shown or hidden.
  virtual PictureSize DrawnSize(PictureSize own) = 0;
  // The snapshot holds a new picture: the image shows it.
  virtual void PictureChanged() = 0;
};

// The capture device, in the four steps the acquisition object needs of it. A handle of
// 0 means no capture window.
class CaptureLayer {
 public:
  virtual ~CaptureLayer() = default;
  // Create the display area of width x height inside the parent window and connect
  // device 0. Returns the window's handle when the device connected, 0 otherwise (the
  // window is then gone again).
  virtual uintptr_t Open(uintptr_t parent, int width, int height) = 0;
  // Grab one frame and show it in the display area. The answer is not examined.
  virtual void GrabForDisplay(uintptr_t window) = 0;
  // Grab one frame and copy it into `frame` as 24-bit pixels at the device's own size.
  // Returns false when the grab or the copy is refused (frame unchanged); raises
  // Exception when the copied frame cannot be read (frame unchanged).
  virtual bool GrabAndCopy(uintptr_t window, Bitmap& frame) = 0;
  // Disconnect the device and destroy the display area.
  virtual void Release(uintptr_t window) = 0;
};

// Where the acquisition object tells why its ticks fail, once each time the reason
// changes, and that pictures arrive again: the debugger output on Windows. A failing
// tick stays silent to the host; this is for the user who wonders why. No line carries
// a password or the URL's user information.
class ReasonLog {
 public:
  virtual ~ReasonLog() = default;
  virtual void Write(const std::string& line) = 0;
};

// The five references the form's creation handler hands over, in that order.
struct FormComponents {
  TimerComponent* ticker = nullptr;
  PanelComponent* host = nullptr;
  StatusBarComponent* status = nullptr;
  ImageComponent* view = nullptr;
  const void* owner = nullptr;  // the form itself, as identity
};

}  // namespace shotfeed
