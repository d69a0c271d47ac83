// SaveFrame: the frame as a BMP file, written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition/sets.h"
#include "tests/unit/acquisition_fakes.h"
#include "tests/unit/scratch_folder.h"

namespace shotfeed {
namespace {

namespace fs = std::filesystem;
using testing::FakeCapture;
using testing::FakeForm;

// Judges SaveFrame by its answer, 1 or 0, and by what is then on disk. The capture fake supplies
// pixels through Open and Obtain, SaveFrame writes them under a path in the scratch folder, and
// the base class helpers read files back and count them. The count matters as much as the
// contents, since it shows up stray and temporary files.
class SaveFrame : public testing::ScratchFolderTest {
 protected:
  SaveFrame() : ScratchFolderTest("shotfeed-save") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    sets.SetCaptureLayer(&capture);
    sets.Attach(form.Components());
  }

  // The fakes come before sets, so they outlive the object that holds pointers to them.
  FakeCapture capture;
  FakeForm form;
  T_SETS sets;
};

TEST_F(SaveFrame, WritesTheGrabbedFrameAsA24BitBmp) {
  capture.device_width = 5;  // rows of 15 bytes, padded to 16
  capture.device_height = 3;
  ASSERT_EQ(sets.Open(100), 1);
  ASSERT_EQ(sets.Obtain(), 1);
  EXPECT_EQ(sets.SaveFrame(Path("frame.bmp")), 1);
  const std::string file = Read("frame.bmp");
  // 14 bytes of file header and 40 of info header, then three rows of 16: 102 bytes.
  ASSERT_EQ(file.size(), 54u + 16u * 3u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  // The size fields are 32-bit, low byte first, so one byte is enough for values this small.
  EXPECT_EQ(static_cast<unsigned char>(file[18]), 5);  // biWidth
  EXPECT_EQ(static_cast<unsigned char>(file[22]), 3);  // biHeight
  EXPECT_EQ(static_cast<unsigned char>(file[28]), 24);  // biBitCount
  EXPECT_EQ(static_cast<unsigned char>(file[54]), 1);   // the grabbed pixels
}

TEST_F(SaveFrame, EmptyFrameGivesAZeroLengthFileAndAnswersOne) {
  ASSERT_EQ(sets.Open(100), 1);
  ASSERT_EQ(sets.Obtain(), 1);
  // Puts real pixels in the file first, so the zero length below shows replacement.
  ASSERT_EQ(sets.SaveFrame(Path("old.bmp")), 1);
  sets.ResetFrame();
  EXPECT_EQ(sets.SaveFrame(Path("old.bmp")), 1);  // replaces the earlier picture
  EXPECT_TRUE(fs::exists(dir_ / "old.bmp"));
  EXPECT_EQ(fs::file_size(dir_ / "old.bmp"), 0u);
  // Before any Open the frame is empty too.
  T_SETS fresh;
  EXPECT_EQ(fresh.SaveFrame(Path("fresh.bmp")), 1);
  EXPECT_EQ(fs::file_size(dir_ / "fresh.bmp"), 0u);
}

TEST_F(SaveFrame, BadPathsAnswerZeroAndCreateNothing) {
  const std::u16string in_missing_folder = Path("no-such-folder/frame.bmp");
  // Were the path cut at the NUL, a file named "a" would appear and the count at the end would not
  // be 0.
  const std::u16string with_nul = Path("a") + u'\0' + u"b.bmp";
  const std::u16string lone_surrogate = Path("x") + u'\xD800' + u".bmp";
  EXPECT_EQ(sets.SaveFrame(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(sets.SaveFrame(u""), 0);
  EXPECT_EQ(sets.SaveFrame(in_missing_folder), 0);
  EXPECT_EQ(sets.SaveFrame(with_nul), 0);
  EXPECT_EQ(sets.SaveFrame(lone_surrogate), 0);
  EXPECT_EQ(sets.SaveFrame(Path("")), 0);  // the folder itself
  EXPECT_EQ(Files(), 0);
}

TEST_F(SaveFrame, NameOutsideAsciiIsUsedAsGiven) {
  // Nothing was opened, so the frame is empty and only the name is under test.
  EXPECT_EQ(sets.SaveFrame(Path("Скрины-東京.bmp")), 1);
  EXPECT_TRUE(fs::exists(dir_ / fs::u8path("Скрины-東京.bmp")));
}

TEST_F(SaveFrame, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  std::ofstream(dir_ / "keep.bmp", std::ios::binary) << "old picture";
  ASSERT_EQ(sets.Open(100), 1);
  ASSERT_EQ(sets.Obtain(), 1);  // 640 x 480: 900 KiB of pixels

  // A file size limit makes the write fail part way.
  std::int32_t answer = -1;
  {
    // The whole file would take 54 + 921600 bytes. The block ends the limit before the checks run.
    const testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Active());
    answer = sets.SaveFrame(Path("keep.bmp"));
  }

  EXPECT_EQ(answer, 0);
  EXPECT_EQ(Read("keep.bmp"), "old picture");
  EXPECT_EQ(Files(), 1);
}

}  // namespace
}  // namespace shotfeed
