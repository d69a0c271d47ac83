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
  if (running_) {
    KillTimer(Handle(), kTimerId);
    running_ = false;
  }
  if (!enabled_ || interval_ == 0 || !on_timer_) return;
  const UINT elapse = static_cast<UINT>(std::min<uint32_t>(interval_, USER_TIMER_MAXIMUM));
  if (SetTimer(Handle(), kTimerId, elapse, nullptr) == 0) throw Exception("Not enough timers available");
  running_ = true;
}

LRESULT Timer::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kTimerId) {
    // A tick already queued when the timer was stopped is dropped.
    if (running_ && on_timer_) {
      // The handler may replace itself; run a copy.
      const std::function<void()> handler = on_timer_;
      handler();
    }
    return 0;
  }
  return DefaultMessage(message, wparam, lparam);
}

}  // namespace shotfeed::forms
