// The form's components as the acquisition object's tick needs them, without a screen:
// the benchmarks run the portable tick on these.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "acquisition/components.h"
#include "acquisition/sets.h"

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
// Swaps its two pictures as the form's image does, and draws nothing.
struct StandInImage : ImageComponent {
  Bitmap& Spare() override { return spare; }
  void ShowSpare() override {
    std::swap(shown, spare);
    ++shows;
  }
  Bitmap shown, spare;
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
