// TFormShotfeed: the visible form of one control instance, with its status bar, client
// panel, image and timer laid out from the stored layout below.
//
// Every TFormShotfeed window is of window class L"TFormShotfeed" and, until a host
// places it, a child of the module's parking window: that is how a test finds the form
// of a control it created.
#pragma once

#include <windows.h>

#include <memory>

#include "acquisition/components.h"
#include "control/form_adapters.h"
#include "control/thread_claim.h"
#include "platform/forms/form.h"
#include "platform/forms/image.h"
#include "platform/forms/panel.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/timer.h"

namespace shotfeed {

// The stored layout, in pixels at 120 pixels per inch; the form scales it to the
// screen's resolution when it is built.
namespace form_layout {
constexpr int kPixelsPerInch = 120;
// Recorded with the layout. Sizes scale by pixels per inch, not by the text height of
// whatever face the system substitutes for the stored font, so they are the same on
// every system at one resolution.
constexpr int kTextHeight = 16;
// The designer's window, caption and frame included.
constexpr int kLeft = 341, kTop = 235, kWidth = 619, kHeight = 354;
constexpr uint32_t kColor = 0x8000000F;  // button face
constexpr int kFontHeight = -13;
constexpr char kFontName[] = "MS Sans Serif";
constexpr char kCaption[] = "Shotfeed Control (support@example.org)";
constexpr int kStatusLeft = 0, kStatusTop = 288, kStatusWidth = 601, kStatusHeight = 19;
constexpr int kPanelWidths[3] = {60, 100, 50};
constexpr wchar_t kPanel0Text[] = L"Скрины";
constexpr int kPanelLeft = 0, kPanelTop = 0, kPanelWidth = 601, kPanelHeight = 288;
constexpr int kImageLeft = 1, kImageTop = 1, kImageWidth = 599, kImageHeight = 286;
constexpr bool kTimerEnabled = false;
constexpr uint32_t kTimerInterval = 100;
}  // namespace form_layout

// A stored size or position at the screen's resolution, rounded as the platform's
// scaling does.
int ScaleFromDesign(int value, int pixels_per_inch) noexcept;

// What the form's PixelsPerInch reads: its own value, or the screen's while it has 0
// (not scaled).
int PixelsPerInchOf(const forms::Form& form) noexcept;

// The claim comes first among the bases: it is taken before the form's first window and
// given back after its last.
class TFormShotfeed : private ThreadClaim, public forms::Form {
 public:
  // parent null: the module's parking window. Attaches the components to Sets(), which
  // must exist (raises Exception otherwise). Raises WrongThread on a thread other than
  // the one whose forms are alive.
  explicit TFormShotfeed(HWND parent = nullptr);
  // Detaches from Sets() first, so nothing there touches the components once gone.
  ~TFormShotfeed() override;

  forms::StatusBar StatusBarActiveForm;
  forms::Panel PanelActiveForm;
  forms::Timer Timer;
  forms::Image Image;

  // The references the creation handler hands over: the timer, panel, status bar and
  // image as the acquisition object's components, and this form as their owner.
  FormComponents Components() noexcept;

  // Creation handler: hands Ticker, Host, Status, View and Owner (this form) to Sets().
  void ActiveFormCreate(void* sender);
  // Timer handler: one Tick of Sets(), whichever form's timer fired.
  void TimerTimer(void* sender);

 private:
  void LoadLayout();

  TimerAdapter timer_port_{Timer};
  PanelAdapter panel_port_{PanelActiveForm};
  StatusBarAdapter status_port_{StatusBarActiveForm};
  ImageAdapter image_port_{Image};
};

// Builds a control instance's form, parked until a host gives it a place.
std::unique_ptr<TFormShotfeed> CreateFormShotfeed();

}  // namespace shotfeed
