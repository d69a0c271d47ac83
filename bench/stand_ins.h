// The form's components as the acquisition object's tick needs them, without a screen:
// the benchmarks run the portable tick on these.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <vector>

#include "acquisition/components.h"
#include "acquisition/sets.h"
#include "core/image/fit.h"

namespace shotfeed::bench {

struct StandInTimer : TimerComponent {
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool on) override { enabled = on; }
  uint32_t Interval() const override { return interval; }
  void SetInterval(uint32_t ms) override { interval = ms; }
  bool enabled = false;
  uint32_t interval = 0;
};
struct StandInStatus : StatusBarComponent {
  void SetPanelText(int, const std::string&) override {}
};
struct StandInPanel : PanelComponent {
  uintptr_t WindowHandle() override { return 0; }
  void Repaint() override {}
};
// Swaps its two pictures and keeps the body as the form's image does, and draws nothing.
// With an `area`, pictures are drawn fitted into it as the control's image fits them;
// without, at their own size.
struct StandInImage : ImageComponent {
  Bitmap& Spare() override { return spare; }
  PictureSize DrawnSize(PictureSize own) override {
    if (area.width <= 0) return own;
    const FitRect fit = FitPicture(own.width, own.height, area.width, area.height);
    return PictureSize{fit.width, fit.height};
  }
  void ShowSpare(PictureSize, const std::vector<std::uint8_t>& body) override {
    std::swap(shown, spare);
    kept.assign(body.begin(), body.end());
    ++shows;
  }
  Bitmap shown, spare;
  std::vector<std::uint8_t> kept;
  PictureSize area;
  long shows = 0;
};

// An acquisition object attached to the stand-ins.
struct Rig {
  StandInTimer timer;
  StandInStatus status;
  StandInPanel panel;
  StandInImage image;
  T_SETS sets;
  Rig() { sets.Attach(FormComponents{&timer, &panel, &status, &image, this}); }
  void Connect(const std::string& url) {
    sets.SetSource(SourceHttp);
    sets.SetQuery(url);
    sets.Open(1000);
  }
};

}  // namespace shotfeed::bench
