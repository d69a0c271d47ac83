/*
 * Builds a control's form from the stored layout and ties it to the acquisition object behind
 * Sets(). The constructor lays out the children first and then runs the creation handler, which
 * attaches the form's ports; after that each timer event becomes one Tick. The destructor detaches
 * under the same owner pointer.
 */
#include "control/form_shotfeed.h"

#include "acquisition/sets.h"
#include "platform/forms/module.h"

namespace shotfeed {

// MulDiv rounds to the nearest integer instead of truncating: at 96 pixels per inch a width of 601
// gives 480.8, so 481, and a height of 19 gives 15.2, so 15.
int ScaleFromDesign(int value, int pixels_per_inch) noexcept {
  return MulDiv(value, pixels_per_inch, form_layout::kPixelsPerInch);
}

int PixelsPerInchOf(const forms::Form& form) noexcept {
  return form.PixelsPerInch != 0 ? form.PixelsPerInch : forms::ScreenPixelsPerInch();
}

TFormShotfeed::TFormShotfeed(HWND parent)
    : forms::Form(parent, L"TFormShotfeed"),
      StatusBarActiveForm(this),
      PanelActiveForm(this),
      Image(&PanelActiveForm) {
  LoadLayout();
  OnCreate = [this] { ActiveFormCreate(this); };
  DoCreate();
}

TFormShotfeed::~TFormShotfeed() {
  // Sets() raises when there is no acquisition object, so its existence is checked first. The
  // pointer must equal the owner that Components() gave.
  if (SetsExist()) Sets().Detach(static_cast<const void*>(this));
  DoDestroy();
}

void TFormShotfeed::LoadLayout() {
  using namespace form_layout;
  const int ppi = forms::ScreenPixelsPerInch();
  auto scale = [ppi](int value) { return ScaleFromDesign(value, ppi); };

  DisableAlign();
  SetCaption(kCaption);
  SetColor(kColor);
  forms::FontSpec font;
  font.name = kFontName;
  font.height = scale(kFontHeight);
  font.charset = DEFAULT_CHARSET;
  font.color = 0x80000008;  // window text
  SetFont(font);
  PixelsPerInch = ppi;

  StatusBarActiveForm.SetBounds(scale(kStatusLeft), scale(kStatusTop), scale(kStatusWidth), scale(kStatusHeight));
  StatusBarActiveForm.SetAlign(forms::Align::Bottom);
  StatusBarActiveForm.SetPanelWidths({scale(kPanelWidths[0]), scale(kPanelWidths[1]), scale(kPanelWidths[2])});
  StatusBarActiveForm.SetPanelTextW(0, kPanel0Text);

  PanelActiveForm.SetBounds(scale(kPanelLeft), scale(kPanelTop), scale(kPanelWidth), scale(kPanelHeight));
  PanelActiveForm.SetAlign(forms::Align::Client);

  Image.SetBounds(scale(kImageLeft), scale(kImageTop), scale(kImageWidth), scale(kImageHeight));
  Image.SetAlign(forms::Align::Client);
  Image.SetProportional(true);
  Image.SetStretch(true);

  Timer.SetEnabled(kTimerEnabled);
  Timer.SetInterval(kTimerInterval);
  Timer.SetOnTimer([this] { TimerTimer(this); });

  // At run time the form has no caption bar and no frame of the designer's, so its
  // client area keeps the extent of the children as stored: the panel above the bar.
  SetBounds(scale(kLeft), scale(kTop), scale(kWidth), scale(kHeight));
  // Adds the two rounded heights rather than scaling their sum, to match the children exactly: at
  // 96 pixels per inch 230 + 15 is 245, whereas 307 scaled would be 246.
  SetClientSize(scale(kPanelWidth), scale(kPanelHeight) + scale(kStatusHeight));
  EnableAlign();
}

// The pointers lead to members of this form, so they are valid only during its lifetime.
FormComponents TFormShotfeed::Components() noexcept {
  FormComponents components;
  components.ticker = &timer_port_;
  components.host = &panel_port_;
  components.status = &status_port_;
  components.view = &image_port_;
  components.owner = static_cast<const void*>(this);
  return components;
}

void TFormShotfeed::ActiveFormCreate(void* /*sender*/) { Sets().Attach(Components()); }

void TFormShotfeed::TimerTimer(void* /*sender*/) { Sets().Tick(); }

std::unique_ptr<TFormShotfeed> CreateFormShotfeed() { return std::make_unique<TFormShotfeed>(); }

}  // namespace shotfeed
