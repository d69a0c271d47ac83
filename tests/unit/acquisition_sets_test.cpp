// The acquisition object against fake form components and a fake capture device.
#include "acquisition/sets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/exception.h"
#include "tests/unit/acquisition_fakes.h"

namespace shotfeed {
namespace {

using testing::FakeCapture;
using testing::FakeForm;

using testing::Rig;

TEST(Sets, StartsWithItsDefaults) {
  T_SETS sets;
  EXPECT_EQ(sets.Source(), 0);
  EXPECT_EQ(sets.FrameHeight(), 480);
  EXPECT_EQ(sets.FrameWidth(), 640);
  EXPECT_EQ(sets.CaptureWnd(), 0u);
  EXPECT_EQ(sets.Http(), nullptr);
  EXPECT_TRUE(sets.Frame().Empty());
  EXPECT_EQ(sets.Frame().format, PixelFormat::Bgr24);
  EXPECT_EQ(sets.Ticker(), nullptr);
  EXPECT_EQ(sets.Host(), nullptr);
  EXPECT_EQ(sets.View(), nullptr);
  EXPECT_EQ(sets.Status(), nullptr);
  EXPECT_EQ(sets.Owner(), nullptr);
  EXPECT_EQ(sets.Shots(), 0);
  EXPECT_TRUE(sets.Query().empty() && sets.Login().empty() && sets.Password().empty());
  EXPECT_TRUE(sets.Buffer().empty());
  EXPECT_EQ(sets.Jpeg(), nullptr);
}

TEST(Sets, SettersKeepTheLowBits) {
  struct Case {
    const char* setter;
    std::int32_t argument;
    int stored;
  };
  const Case cases[] = {
      {"source", 1, 1},           {"source", 256, 0},        {"source", 257, 1},
      {"source", -255, 1},        {"source", -1, 255},       {"source", 2, 2},
      {"height", -1, 65535},      {"height", 70000, 4464},   {"height", 0, 0},
      {"width", 70000, 4464},     {"width", -65536, 0},      {"width", 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.setter << "(" << c.argument << ")");
    T_SETS sets;
    const std::string setter = c.setter;
    if (setter == "source") {
      sets.SetSource(c.argument);
      EXPECT_EQ(sets.Source(), c.stored);
    } else if (setter == "height") {
      sets.SetHeight(c.argument);
      EXPECT_EQ(sets.FrameHeight(), c.stored);
    } else {
      sets.SetWidth(c.argument);
      EXPECT_EQ(sets.FrameWidth(), c.stored);
    }
  }
}

TEST(Sets, EverySetterClosesAnOpenDeviceAtOnce) {
  using Setter = void (*)(T_SETS&);
  const Setter setters[] = {
      [](T_SETS& s) { s.SetSource(0); },        [](T_SETS& s) { s.SetHeight(240); },
      [](T_SETS& s) { s.SetWidth(320); },       [](T_SETS& s) { s.SetQuery("http://h/"); },
      [](T_SETS& s) { s.SetLogin("user"); },    [](T_SETS& s) { s.SetPassword("secret"); },
  };
  for (const Setter set : setters) {
    Rig rig;
    ASSERT_EQ(rig.sets.Open(100), 1);
    ASSERT_EQ(rig.sets.Obtain(), 1);
    const std::uintptr_t window = rig.sets.CaptureWnd();
    set(rig.sets);
    EXPECT_EQ(rig.capture.released, std::vector<std::uintptr_t>{window});
    EXPECT_EQ(rig.sets.CaptureWnd(), 0u);
    EXPECT_FALSE(rig.form.timer.enabled);
    EXPECT_EQ(rig.sets.Shots(), 0);
  }
}

TEST(Sets, SetterStoresNothingWhenItsCloseRaises) {
  Rig rig;
  rig.form.timer.fail_on_set = true;
  EXPECT_THROW(rig.sets.SetSource(1), Exception);
  EXPECT_THROW(rig.sets.SetQuery("http://h/"), Exception);
  EXPECT_EQ(rig.sets.Source(), 0);
  EXPECT_TRUE(rig.sets.Query().empty());
}

TEST(Sets, OpenAndObtainAnswerTheStateOfTheSource) {
  struct Case {
    std::int32_t source;
    bool device;
    std::int32_t open, obtain;
    bool capture_open, http_open;
  };
  const Case cases[] = {
      {0, true, 1, 1, true, false},    // capture device connected
      {0, false, 0, 0, false, false},  // no capture device
      {1, true, 1, 0, false, true},    // HTTP: opened, but never obtains
      {2, true, -1, -1, false, false},
      {255, true, -1, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "source " << c.source << " device " << c.device);
    Rig rig;
    rig.capture.device_present = c.device;
    rig.sets.SetSource(c.source);
    EXPECT_EQ(rig.sets.Open(250), c.open);
    EXPECT_EQ(rig.sets.CaptureWnd() != 0, c.capture_open);
    EXPECT_EQ(rig.sets.Http() != nullptr, c.http_open);
    // The timer runs for every state: ticks then only refresh the count.
    EXPECT_TRUE(rig.form.timer.enabled);
    EXPECT_EQ(rig.form.timer.interval, 250u);
    EXPECT_EQ(rig.sets.Obtain(), c.obtain);
    EXPECT_EQ(rig.sets.Shots(), c.obtain == 1 ? 1 : 0);
  }
}

TEST(Sets, OpenResizesTheFrameAndReachesTheCallerWithPlatformErrors) {
  Rig rig;
  rig.sets.SetHeight(240);
  rig.sets.SetWidth(320);
  rig.sets.SetSource(2);
  rig.sets.Open(100);
  EXPECT_EQ(rig.sets.Frame().width, 320);
  EXPECT_EQ(rig.sets.Frame().height, 240);
  EXPECT_EQ(rig.sets.Frame().pixels.size(), 320u * 240u * 3u);

  // The timer cannot be started: the error reaches the caller.
  rig.form.timer.fail_on_set = true;
  EXPECT_THROW(rig.sets.Open(100), Exception);

  // 65535 x 65535 would ask for 12 GiB: refused as an error, Frame as it was.
  Rig big;
  big.sets.SetHeight(65535);
  big.sets.SetWidth(65535);
  EXPECT_THROW(big.sets.Open(100), Exception);
  EXPECT_TRUE(big.sets.Frame().Empty());
  EXPECT_EQ(big.capture.opened, 0);
}

TEST(Sets, ObtainBeforeAnyOpenAnswersZero) {
  Rig rig;
  EXPECT_EQ(rig.sets.Obtain(), 0);
  EXPECT_EQ(rig.sets.Shots(), 0);
  EXPECT_EQ(rig.capture.frames, 0);
}

TEST(Sets, TimerIntervalIsTheArgumentsUnsignedPattern) {
  struct Case {
    std::int32_t interval;
    std::uint32_t stored;
    int ticks_in_a_second;
  };
  const Case cases[] = {
      {100, 100u, 10},
      {0, 0u, 0},  // enabled, but never fires
      {-1, 4294967295u, 0},
      {std::numeric_limits<std::int32_t>::min(), 2147483648u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    Rig rig;
    rig.sets.SetSource(2);
    rig.sets.Open(c.interval);
    EXPECT_EQ(rig.form.timer.interval, c.stored);
    EXPECT_TRUE(rig.form.timer.enabled);
    EXPECT_EQ(rig.form.timer.Run(rig.sets, 1000), c.ticks_in_a_second);
  }
}

TEST(Sets, TickRunsWithTheTimerOffAndShowsTheCountAfter) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(100), 1);
  bool enabled_during_step = true;
  std::string panel_during_step;
  rig.capture.on_display = [&](std::uintptr_t window) {
    EXPECT_EQ(window, rig.sets.CaptureWnd());
    enabled_during_step = rig.form.timer.enabled;
    panel_during_step = rig.Panel1();
  };
  ASSERT_EQ(rig.sets.Obtain(), 1);
  ASSERT_EQ(rig.sets.Obtain(), 1);
  EXPECT_EQ(rig.Panel1(), "<unset>");  // Obtain does not show the count
  rig.form.timer.history.clear();
  rig.sets.Tick();
  EXPECT_FALSE(enabled_during_step);
  EXPECT_EQ(panel_during_step, "<unset>");
  EXPECT_EQ(rig.form.timer.history, (std::vector<bool>{false, true}));
  EXPECT_EQ(rig.capture.display_grabs, 1);
  EXPECT_EQ(rig.Panel1(), "2");

  // Close keeps the old count on show; the next tick shows 0.
  rig.sets.Close();
  EXPECT_EQ(rig.Panel1(), "2");
  rig.sets.Tick();
  EXPECT_EQ(rig.Panel1(), "0");
  EXPECT_EQ(rig.capture.display_grabs, 1);  // nothing open: nothing grabbed
}

TEST(Sets, CountShowsNegativeValuesWithASign) {
  Rig rig;
  rig.sets.Open(100);
  SetsTestAccess::SetShots(rig.sets, std::numeric_limits<std::int32_t>::max());
  rig.sets.Obtain();  // wraps like the platform's 32-bit integer
  rig.sets.Tick();
  EXPECT_EQ(rig.Panel1(), "-2147483648");
}

TEST(Sets, FailingSourceStepIsSilentAndTheTickCompletes) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(100), 1);
  rig.capture.on_display = [](std::uintptr_t) { throw Exception("device gone"); };
  ASSERT_EQ(rig.sets.Obtain(), 1);
  EXPECT_NO_THROW(rig.sets.Tick());
  EXPECT_TRUE(rig.form.timer.enabled);
  EXPECT_EQ(rig.Panel1(), "1");
  rig.capture.on_display = [](std::uintptr_t) { throw std::runtime_error("anything"); };
  EXPECT_NO_THROW(rig.sets.Tick());
  EXPECT_TRUE(rig.form.timer.enabled);
  EXPECT_EQ(rig.form.timer.Run(rig.sets, 500), 5);  // and it goes on ticking
}

TEST(Sets, PausedTimerLeavesTheSourceOpen) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(100), 1);
  EXPECT_TRUE(rig.sets.Running());
  rig.sets.Pause();
  EXPECT_FALSE(rig.sets.Running());
  EXPECT_EQ(rig.form.timer.Run(rig.sets, 1000), 0);
  EXPECT_NE(rig.sets.CaptureWnd(), 0u);
  rig.sets.Continue();
  EXPECT_TRUE(rig.sets.Running());
  EXPECT_EQ(rig.form.timer.interval, 100u);
  EXPECT_EQ(rig.form.timer.Run(rig.sets, 300), 3);
  EXPECT_EQ(rig.capture.display_grabs, 3);
}

TEST(Sets, ResetFrameGivesAnEmptyFrameAndKeepsTheCount) {
  Rig rig;
  rig.sets.Open(100);
  rig.sets.Obtain();
  rig.sets.Tick();
  EXPECT_EQ(rig.sets.ResetFrame(), 1);
  EXPECT_TRUE(rig.sets.Frame().Empty());
  EXPECT_TRUE(rig.sets.Frame().pixels.empty());
  EXPECT_EQ(rig.sets.Shots(), 1);
  EXPECT_EQ(rig.Panel1(), "1");
}

// The form's destruction must leave nothing that still points into it.
TEST(Sets, DestroyedFormDetachesFirstAndALaterFormAttaches) {
  FakeCapture capture;
  FakeForm second(0x222);  // outlives sets, as a live form would stay attached
  T_SETS sets;
  sets.SetCaptureLayer(&capture);
  {
    FakeForm first(0x111);
    sets.Attach(first.Components());
    ASSERT_EQ(sets.Open(100), 1);
    const std::uintptr_t window = sets.CaptureWnd();
    sets.Detach(&first);
    EXPECT_EQ(capture.released, std::vector<std::uintptr_t>{window});
    EXPECT_FALSE(first.timer.enabled);
    first.MarkDestroyed();
  }
  EXPECT_EQ(sets.Ticker(), nullptr);
  EXPECT_EQ(sets.Host(), nullptr);
  EXPECT_EQ(sets.Status(), nullptr);
  EXPECT_EQ(sets.View(), nullptr);
  EXPECT_EQ(sets.Owner(), nullptr);
  EXPECT_EQ(sets.CaptureWnd(), 0u);
  // Without a form every operation still works and touches nothing.
  sets.Tick();
  sets.Close();
  EXPECT_EQ(sets.Open(100), 0);  // no panel to hold a capture window
  EXPECT_EQ(sets.Obtain(), 0);
  sets.Pause();
  sets.Continue();
  EXPECT_FALSE(sets.Running());

  sets.Attach(second.Components());
  EXPECT_EQ(sets.Open(50), 1);
  EXPECT_EQ(capture.open_parent, 0x222u);
  EXPECT_TRUE(second.timer.enabled);
  sets.Tick();
  EXPECT_EQ(second.status.panels[1], "0");
}

TEST(Sets, DetachOfAnOlderFormKeepsTheNewerOnesComponents) {
  FakeCapture capture;
  FakeForm older(0x111);
  FakeForm newer(0x222);
  FakeForm newest(0x333);
  T_SETS sets;
  sets.SetCaptureLayer(&capture);
  sets.Attach(older.Components());
  sets.Attach(newer.Components());
  ASSERT_EQ(sets.Open(100), 1);  // the capture window lives in the newer form's panel
  sets.Detach(&older);
  EXPECT_EQ(sets.Owner(), &newer);
  EXPECT_NE(sets.CaptureWnd(), 0u);
  EXPECT_TRUE(newer.timer.enabled);

  // A source opened on a form closes when that form goes, even after a newer form
  // took over the references.
  sets.Attach(newest.Components());
  sets.Detach(&newer);
  EXPECT_EQ(sets.CaptureWnd(), 0u);
  EXPECT_EQ(capture.released.size(), 1u);
  EXPECT_EQ(sets.Owner(), &newest);
}

// Several forms share the object: exactly one timer paces it, the attached form's, so
// Pause and Close stop every tick; when the attached form goes, the newest remaining
// form takes over.
TEST(Sets, OneTimerPacesTheObjectWhicheverFormIsAttached) {
  FakeCapture capture;
  FakeForm older(0x111);
  FakeForm newer(0x222);
  T_SETS sets;
  sets.SetCaptureLayer(&capture);
  sets.Attach(older.Components());
  ASSERT_EQ(sets.Open(250), 1);  // the capture window lives in the older form's panel

  sets.Attach(newer.Components());
  EXPECT_FALSE(older.timer.enabled);
  EXPECT_TRUE(newer.timer.enabled);
  EXPECT_EQ(newer.timer.interval, 250u);
  EXPECT_EQ(newer.timer.Run(sets, 1000), 4);
  EXPECT_EQ(capture.display_grabs, 4);
  EXPECT_EQ(newer.status.panels[1], "0");

  sets.Pause();
  EXPECT_EQ(older.timer.Run(sets, 1000) + newer.timer.Run(sets, 1000), 0);
  sets.Continue();
  EXPECT_TRUE(newer.timer.enabled);
  EXPECT_FALSE(older.timer.enabled);

  // The attached form goes while the source it did not open runs on: the older form
  // is attached again, with the running timer.
  sets.Detach(&newer);
  newer.MarkDestroyed();
  EXPECT_EQ(sets.Owner(), &older);
  EXPECT_EQ(sets.Status(), &older.status);
  EXPECT_NE(sets.CaptureWnd(), 0u);
  EXPECT_TRUE(older.timer.enabled);
  EXPECT_EQ(older.timer.interval, 250u);
  ASSERT_EQ(sets.Obtain(), 1);
  EXPECT_EQ(older.timer.Run(sets, 250), 1);
  EXPECT_EQ(older.status.panels[1], "1");

  sets.Close();
  EXPECT_FALSE(older.timer.enabled);
}

// A form whose timer cannot start fails its creation; the object must then hold nothing
// of it, and the form attached before keeps running as it was.
TEST(Sets, AttachIsAllOrNothingWhenTheTimerCannotStart) {
  FakeCapture capture;
  FakeForm older(0x111);
  T_SETS sets;
  sets.SetCaptureLayer(&capture);
  sets.Attach(older.Components());
  ASSERT_EQ(sets.Open(250), 1);
  {
    FakeForm failing(0x222);
    failing.timer.fail_on_start = true;
    EXPECT_THROW(sets.Attach(failing.Components()), Exception);
    EXPECT_FALSE(failing.timer.enabled);
    EXPECT_EQ(failing.timer.interval, 100u);
    failing.MarkDestroyed();  // its constructor failed: no destructor, no Detach
  }
  EXPECT_EQ(sets.Owner(), &older);
  EXPECT_EQ(sets.Ticker(), &older.timer);
  EXPECT_EQ(sets.Host(), &older.panel);
  EXPECT_EQ(sets.Status(), &older.status);
  EXPECT_EQ(sets.View(), &older.image);
  EXPECT_TRUE(older.timer.enabled);
  EXPECT_EQ(older.timer.interval, 250u);
  EXPECT_EQ(older.timer.Run(sets, 500), 2);
  EXPECT_EQ(older.status.panels[1], "0");

  // The failed form is not among the forms that take over when the attached one goes.
  FakeForm newest(0x333);
  sets.Attach(newest.Components());
  sets.Detach(&newest);
  newest.MarkDestroyed();
  EXPECT_EQ(sets.Owner(), &older);
  EXPECT_TRUE(older.timer.enabled);
  sets.Close();
}

TEST(Sets, AFormThatOpenedTheSourceLeavesTheOthersIdle) {
  FakeForm older(0x111);
  FakeForm newer(0x222);
  T_SETS sets;
  sets.Attach(older.Components());
  sets.Attach(newer.Components());
  sets.SetSource(SourceHttp);
  ASSERT_EQ(sets.Open(300), 1);
  sets.Detach(&newer);  // closes the client it opened; the older form takes over, idle
  newer.MarkDestroyed();
  EXPECT_EQ(sets.Http(), nullptr);
  EXPECT_EQ(sets.Owner(), &older);
  EXPECT_FALSE(older.timer.enabled);
  EXPECT_EQ(older.timer.interval, 300u);  // what Continue would run with

  sets.Detach(&older);
  older.MarkDestroyed();
  EXPECT_EQ(sets.Owner(), nullptr);
  EXPECT_EQ(sets.Ticker(), nullptr);
  sets.Tick();
}

TEST(Sets, ModuleInstanceIsCreatedOnceAndClosedWhenDestroyed) {
  DestroySets();
  EXPECT_FALSE(SetsExist());
  EXPECT_THROW(Sets(), Exception);
  CreateSets();
  ASSERT_TRUE(SetsExist());
  T_SETS* first = &Sets();
  EXPECT_EQ(first->FrameWidth(), 640);
  first->SetWidth(320);
  CreateSets();  // keeps the existing one
  EXPECT_EQ(&Sets(), first);
  EXPECT_EQ(Sets().FrameWidth(), 320);

  FakeCapture capture;
  FakeForm form;
  Sets().SetCaptureLayer(&capture);
  Sets().Attach(form.Components());
  ASSERT_EQ(Sets().Open(100), 1);
  DestroySets();
  EXPECT_EQ(capture.released.size(), 1u);
  EXPECT_FALSE(form.timer.enabled);
  EXPECT_FALSE(SetsExist());
}

}  // namespace
}  // namespace shotfeed
