#include "platform/forms/timer.h"

#include <algorithm>

#include "core/exception.h"

namespace shotfeed::forms {
namespace {
constexpr UINT_PTR kTimerId = 1;
}  // namespace

Timer::Timer() { CreateHandle(0, 0, HWND_MESSAGE, 0, 0, 0, 0); }

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void Timer::SetInterval(uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void Timer::SetOnTimer(std::function<void()> handler) {
  on_timer_ = std::move(handler);
  Update();
}

void Timer::Update() {
  if (Handle() == nullptr) return;
  // A stop only marks the timer; the system's timer goes at its next WM_TIMER. A tick
  // that stops the timer and starts it again on its way out so costs one SetTimer, which
  // replaces the set timer and restarts its countdown, where KillTimer and SetTimer are
  // two calls to the window system.
  running_ = false;
  if (!enabled_ || interval_ == 0 || !on_timer_) return;
  const UINT elapse = static_cast<UINT>(std::min<uint32_t>(interval_, USER_TIMER_MAXIMUM));
  if (SetTimer(Handle(), kTimerId, elapse, nullptr) == 0) {
    StopSystemTimer();
    throw Exception("Not enough timers available");
  }
  system_timer_ = running_ = true;
}

void Timer::StopSystemTimer() noexcept {
  if (!system_timer_) return;
  KillTimer(Handle(), kTimerId);
  system_timer_ = false;
}

LRESULT Timer::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kTimerId) {
    // A tick already queued when the timer was stopped is dropped.
    if (!running_) {
      StopSystemTimer();
      return 0;
    }
    if (on_timer_) {
      // The handler may replace itself; run a copy.
      const std::function<void()> handler = on_timer_;
      handler();
    }
    return 0;
  }
  return DefaultMessage(message, wparam, lparam);
}

}  // namespace shotfeed::forms
