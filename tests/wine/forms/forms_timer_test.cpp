// The form layer's timer on the real platform: its semantics in a bounded message loop,
// and the control's form running the acquisition object's tick on it.
#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/wine/forms/forms_support.h"

using namespace shotfeed::test::forms_support;

namespace {

// Milliseconds from now to the next tick, or -1 when none comes within `limit`.
long NextTick(int& ticks, DWORD limit) {
  const int before = ticks;
  const DWORD start = GetTickCount();
  if (!PumpUntil(limit, [&] { return ticks != before; })) return -1;
  return static_cast<long>(GetTickCount() - start);
}

void TestTimer() {
  Begin("timer");
  forms::Timer timer;
  int ticks = 0;
  timer.SetOnTimer([&] { ++ticks; });
  CHECK(!timer.Enabled());

  current = "disabled timer never fires";
  timer.SetInterval(30);
  PumpFor(250);
  CHECK(ticks == 0);

  current = "enabled timer fires repeatedly";
  timer.SetEnabled(true);
  CHECK(PumpUntil(2000, [&] { return ticks >= 3; }));

  current = "interval 0 never fires";
  timer.SetInterval(0);
  ticks = 0;
  PumpFor(250);
  CHECK(ticks == 0);
  CHECK(timer.Enabled());

  current = "the longest interval is accepted";
  timer.SetInterval(4294967295u);
  CHECK(timer.Interval() == 4294967295u);
  PumpFor(200);
  CHECK(ticks == 0);

  current = "a stopped timer's queued tick is dropped";
  timer.SetInterval(20);
  Sleep(60);  // a tick is due
  timer.SetEnabled(false);
  PumpFor(100);
  CHECK(ticks == 0);
  current = "a stopped timer wakes the thread no more";
  CHECK(!KillTimer(timer.Handle(), 1));  // already gone with its first dropped tick

  // Countdown restarts: with a 600 ms interval, a change after 300 ms puts the next
  // tick a whole interval later; setting the same value keeps the running countdown.
  current = "re-enabling restarts the countdown";
  timer.SetInterval(600);
  timer.SetEnabled(true);
  PumpFor(300);
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  long after = NextTick(ticks, 2000);
  CHECK(after >= 500);

  // As a tick longer than the interval does: off, work past the due time, on again.
  current = "re-enabling after the due time restarts the countdown";
  timer.SetEnabled(false);
  Sleep(700);
  timer.SetEnabled(true);
  after = NextTick(ticks, 2000);
  CHECK(after >= 500);

  current = "a new interval restarts the countdown";
  PumpFor(300);
  timer.SetInterval(601);
  after = NextTick(ticks, 2000);
  CHECK(after >= 500);

  current = "the same interval keeps the countdown";
  timer.SetInterval(600);
  NextTick(ticks, 2000);
  PumpFor(300);
  timer.SetInterval(600);
  timer.SetEnabled(true);
  after = NextTick(ticks, 2000);
  CHECK(after >= 0 && after < 560);  // a restart would put it 600 ms out

  current = "a new handler restarts the countdown";
  timer.SetOnTimer(nullptr);
  PumpFor(700);
  int late = 0;
  timer.SetOnTimer([&] { ++late; });  // counts afresh from here
  PumpFor(300);
  CHECK(late == 0);
}

void TestTimerRunsTick() {
  Begin("the form's timer runs the acquisition object's tick");
  auto form = shotfeed::CreateFormShotfeed();
  HWND sb = form->StatusBarActiveForm.Handle();
  PumpFor(250);
  CHECK(StatusPanelText(sb, 1).empty());  // no tick before the timer is started
  Sets().SetSource(7);               // a kind with no source: each tick obtains nothing
  CHECK(Sets().Open(30) == shotfeed::StateUnsupported);
  CHECK(form->Timer.Enabled() && form->Timer.Interval() == 30);
  CHECK(PumpUntil(2000, [&] { return StatusPanelText(sb, 1) == L"0"; }));
  CHECK(form->Timer.Enabled());  // enabled again after the tick
  Sets().Close();
  CHECK(!form->Timer.Enabled());
  Sets().SetSource(shotfeed::SourceCapture);
}

}  // namespace

int main() {
  return RunCases({TestTimer,
                   TestTimerRunsTick});
}
