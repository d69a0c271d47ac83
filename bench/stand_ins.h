// The form's components as the acquisition object's tick needs them, without a screen:
// the benchmarks run the portable tick on these.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/components.h"
#include "acquisition/sets.h"
#include "bench/floor.h"
#include "core/exception.h"
#include "core/net/socket.h"
#include "core/net/socket_shim.h"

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
// Holds the snapshot as the form's image does, and draws nothing. In the form, pictures
// are drawn fitted into the 640 x 400 form's image as the control fits them; otherwise at
// their own size.
struct StandInImage : ImageComponent {
  Snapshot& Picture() override { return picture; }
  PictureSize DrawnSize(PictureSize own) override { return in_form ? DrawnInForm(own) : own; }
  void PictureChanged() override { ++shows; }
  Snapshot picture;
  bool in_form = false;
  long shows = 0;
};

// The core's own connect to the port where nothing listens, as a refused tick makes it
// (non-blocking, its wait bounded, its failure asked for and raised): the connect alone,
// beside the whole tick and a bare socket's connect.
inline void CoreRefusedConnect() {
  static const std::vector<net::socket_shim::Address> refused = [] {
    std::vector<net::socket_shim::Address> addresses;
    net::socket_shim::ResolveNumeric("127.0.0.1", 1, addresses);
    return addresses;
  }();
  try {
    net::Socket::Connect(refused, "127.0.0.1:1", std::chrono::steady_clock::now() + std::chrono::seconds(5));
  } catch (const Exception&) {
  }
}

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
