// A timer on SetTimer, with its own message-only window, so it ticks through the
// thread's message loop like any window message.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "platform/forms/control.h"

namespace shotfeed::forms {

class Timer : public Window {
 public:
  // Disabled, interval 1000 ms, no handler. Raises Exception when the window cannot be made.
  Timer();

  // The timer counts down only while it is enabled, its interval is not 0 and it has a
  // handler. Each change of flag, interval or handler starts the countdown afresh;
  // setting the value it already has changes nothing. Intervals above the system's
  // longest (about 24.8 days) count that longest time. Raises Exception when the
  // system has no timer left.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t milliseconds);
  void SetOnTimer(std::function<void()> handler);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void Update();
  void StopSystemTimer() noexcept;

  bool enabled_ = false;
  uint32_t interval_ = 1000;
  bool running_ = false;         // counting down: a WM_TIMER runs the handler
  bool system_timer_ = false;    // the system's timer is set, even when no longer running
  std::function<void()> on_timer_;
};

}  // namespace shotfeed::forms
