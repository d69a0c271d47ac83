// Whole-file replacement: a reader sees the old file or the complete new one.
#include "core/file/replace_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/unit/scratch_folder.h"

namespace shotfeed {
namespace {

namespace fs = std::filesystem;

// Path, Read, Files and dir_ come from the scratch folder base. The tests write through Write and
// then check both the content and the number of files, so a leftover temporary shows up as well.
class ReplaceFile : public testing::ScratchFolderTest {
 protected:
  ReplaceFile() : ScratchFolderTest("shotfeed-file") {}
  // The size is passed along with the pointer, so zero bytes inside the content are written like
  // others.
  static bool Write(const std::u16string& path, const std::string& bytes) {
    return WriteFileByReplacing(path, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size());
  }
};

TEST_F(ReplaceFile, CreatesAndReplacesWithExactlyTheBytes) {
  const std::string first(100000, 'a');
  // The explicit length of 6 keeps the leading zero byte; built from the literal alone, the string
  // would be empty.
  const std::string binary("\0\x01\xff\r\n\x1a", 6);
  ASSERT_TRUE(Write(Path("f.bin"), first));
  EXPECT_EQ(Read("f.bin"), first);
  ASSERT_TRUE(Write(Path("f.bin"), binary));  // shorter: nothing of the old remains
  EXPECT_EQ(Read("f.bin"), binary);
  ASSERT_TRUE(Write(Path("f.bin"), ""));
  EXPECT_EQ(fs::file_size(dir_ / "f.bin"), 0u);
  ASSERT_TRUE(Write(Path("Скрины 東京 \U0001F4F7.bin"), "x"));  // outside the BMP too
  EXPECT_EQ(Read("Скрины 東京 \U0001F4F7.bin"), "x");
  EXPECT_EQ(Files(), 2);
}

TEST_F(ReplaceFile, RefusesPathsThatNameNoFile) {
  // A path with an embedded zero would end at "a" if it were used as a C string, and an unpaired
  // surrogate has no valid UTF-8 form.
  const std::u16string cases[] = {
      u"",
      Path("missing/f.bin"),
      Path("a") + u'\0' + u"b",
      Path("x") + u'\xDC00',
      Path("y") + u'\xD800' + u"z",
      dir_.u16string(),  // a folder
  };
  for (const std::u16string& path : cases) {
    EXPECT_FALSE(Write(path, "data"));
  }
  EXPECT_EQ(Files(), 0);
  // Here the path is good, but 5 bytes are announced with no data behind them.
  EXPECT_FALSE(WriteFileByReplacing(Path("n.bin"), nullptr, 5));
  EXPECT_EQ(Files(), 0);
}

TEST_F(ReplaceFile, FailedWriteKeepsTheOldContentAndNoTemporary) {
  ASSERT_TRUE(Write(Path("keep.bin"), "old"));
  // Both flags start as true, so the checks below pass only if the calls really returned false.
  bool written = true, created = true;
  {
    const testing::FileSizeLimit limit(1000);  // the write fails part way
    ASSERT_TRUE(limit.Active());
    written = Write(Path("keep.bin"), std::string(5000, 'n'));
    created = Write(Path("new.bin"), std::string(5000, 'n'));
  }

  EXPECT_FALSE(written);
  EXPECT_FALSE(created);
  EXPECT_EQ(Read("keep.bin"), "old");
  // Only keep.bin remains: neither new.bin nor a partly written temporary was left behind.
  EXPECT_EQ(Files(), 1);
}

}  // namespace
}  // namespace shotfeed
