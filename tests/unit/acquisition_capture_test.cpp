// The capture source (kind 0) through a fake capture layer.
#include <gtest/gtest.h>

#include "acquisition/sets.h"
#include "core/exception.h"
#include "tests/unit/acquisition_fakes.h"

namespace shotfeed {
namespace {

using testing::FakeForm;

// The panel's handle shows where the device's window goes.
struct Rig : testing::Rig {
  // 0x4242 differs from the fake panel's default of 0x100, so a matching open_parent must have
  // come from this panel.
  Rig() : testing::Rig(0x4242) {}
};

TEST(CaptureSource, OpensDeviceZeroInThePanelAtTheFrameSize) {
  Rig rig;
  rig.sets.SetWidth(320);
  rig.sets.SetHeight(240);
  ASSERT_EQ(rig.sets.Open(100), 1);
  EXPECT_EQ(rig.capture.opened, 1);
  EXPECT_EQ(rig.capture.open_parent, 0x4242u);
  EXPECT_EQ(rig.capture.open_width, 320);
  EXPECT_EQ(rig.capture.open_height, 240);
  EXPECT_EQ(rig.sets.CaptureWnd(), rig.capture.window);

  // Open always passes through Close: the old window goes before the new one comes.
  const std::uintptr_t first = rig.sets.CaptureWnd();
  ASSERT_EQ(rig.sets.Open(100), 1);
  // The fake numbers its windows upward from 0x5000, so the second is 0x5001 and a window that was
  // kept would show as an equal handle.
  EXPECT_EQ(rig.capture.released, std::vector<std::uintptr_t>{first});
  EXPECT_NE(rig.sets.CaptureWnd(), first);
}

TEST(CaptureSource, FrameTakesTheDevicesSizeNotTheWindows) {
  Rig rig;
  rig.sets.SetWidth(320);
  rig.sets.SetHeight(240);
  ASSERT_EQ(rig.sets.Open(100), 1);
  ASSERT_EQ(rig.sets.Obtain(), 1);
  // The fake delivers 640 by 480 whatever size Open asked for, so these values can come only from
  // the copied frame.
  EXPECT_EQ(rig.sets.Frame().width, 640);
  EXPECT_EQ(rig.sets.Frame().height, 480);
  EXPECT_EQ(rig.sets.Frame().format, PixelFormat::Bgr24);
  // A row takes 640 * 3 = 1920 bytes, already a multiple of four, so alignment to four bytes adds
  // no padding.
  EXPECT_EQ(rig.sets.Frame().pixels.size(), 640u * 480u * 3u);
  EXPECT_EQ(rig.capture.open_width, 320);
}

TEST(CaptureSource, TwoObtainsGrabTwoFrames) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(100), 1);
  ASSERT_EQ(rig.sets.Obtain(), 1);
  // The fake fills each frame with its running number, so the first byte tells which grab is held.
  EXPECT_EQ(rig.sets.Frame().pixels[0], 1);
  ASSERT_EQ(rig.sets.Obtain(), 1);
  EXPECT_EQ(rig.sets.Frame().pixels[0], 2);  // a second, separate frame
  EXPECT_EQ(rig.sets.Shots(), 2);
  EXPECT_EQ(rig.capture.frames, 2);
}

TEST(CaptureSource, RefusedCopyLeavesFrameAndShots) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(100), 1);
  ASSERT_EQ(rig.sets.Obtain(), 1);
  // A copy, not a reference: a change to the stored frame would otherwise change both sides of the
  // comparison.
  const Bitmap before = rig.sets.Frame();
  rig.capture.copy_succeeds = false;
  EXPECT_EQ(rig.sets.Obtain(), 0);
  EXPECT_EQ(rig.sets.Shots(), 1);
  EXPECT_EQ(rig.sets.Frame().pixels, before.pixels);
  EXPECT_EQ(rig.sets.Frame().width, before.width);
}

TEST(CaptureSource, ErrorWhileLoadingTheFrameReachesTheCallerWithNothingChanged) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(100), 1);
  ASSERT_EQ(rig.sets.Obtain(), 1);
  const Bitmap before = rig.sets.Frame();
  // The fake sets the bitmap's width to 1 before it throws, so the width check below catches a
  // half-done copy that reached Frame.
  rig.capture.copy_raises = true;
  try {
    rig.sets.Obtain();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unsupported clipboard format");
  }
  EXPECT_EQ(rig.sets.Shots(), 1);
  EXPECT_EQ(rig.sets.Frame().width, before.width);
  EXPECT_EQ(rig.sets.Frame().pixels, before.pixels);
}

TEST(CaptureSource, NoDeviceAnswersZeroAndTheTimerStillRuns) {
  Rig rig;
  rig.capture.device_present = false;
  EXPECT_EQ(rig.sets.Open(100), 0);
  EXPECT_EQ(rig.sets.CaptureWnd(), 0u);
  EXPECT_EQ(rig.sets.Obtain(), 0);
  EXPECT_EQ(rig.sets.Obtain(), 0);
  // Open answered 0 but left the timer running at 100 ms: ticks at 100, 200 and 300 make three.
  EXPECT_EQ(rig.form.timer.Run(rig.sets, 300), 3);
  EXPECT_EQ(rig.capture.display_grabs, 0);  // ticks send nothing
  EXPECT_EQ(rig.form.status.panels[1], "0");
  // No window was ever opened, so there is none to give back.
  EXPECT_TRUE(rig.capture.released.empty());
}

TEST(CaptureSource, WithoutACaptureLayerNothingConnects) {
  FakeForm form;
  // Built without Rig, which would set the fake capture layer.
  T_SETS sets;
  sets.Attach(form.Components());
  EXPECT_EQ(sets.Open(100), 0);
  EXPECT_EQ(sets.Obtain(), 0);
  EXPECT_TRUE(form.timer.enabled);
}

TEST(CaptureSource, EachTickGrabsOneFrameForDisplay) {
  Rig rig;
  ASSERT_EQ(rig.sets.Open(40), 1);
  // Ticks fall at 40, 80, 120, 160 and 200; the last counts because the fake timer includes the
  // end of the span.
  EXPECT_EQ(rig.form.timer.Run(rig.sets, 200), 5);
  EXPECT_EQ(rig.capture.display_grabs, 5);
  EXPECT_EQ(rig.sets.Shots(), 0);  // display grabs are not counted
}

}  // namespace
}  // namespace shotfeed
