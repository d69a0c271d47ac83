// Whole-file replacement: a reader sees the old file or the complete new one.
#include "core/file/replace_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace shotfeed {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shotfeed-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string Path(const std::string& name) const {
    return (dir_ / fs::u8path(name)).u16string();
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / fs::u8path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int Files() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), {})); }
  static bool Write(const std::u16string& path, const std::string& bytes) {
    return WriteFileByReplacing(path, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size());
  }

  fs::path dir_;
};

TEST_F(ReplaceFile, CreatesAndReplacesWithExactlyTheBytes) {
  const std::string first(100000, 'a');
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
  EXPECT_FALSE(WriteFileByReplacing(Path("n.bin"), nullptr, 5));
  EXPECT_EQ(Files(), 0);
}

TEST_F(ReplaceFile, FailedWriteKeepsTheOldContentAndNoTemporary) {
  ASSERT_TRUE(Write(Path("keep.bin"), "old"));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;  // the write fails part way, even for root
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = Write(Path("keep.bin"), std::string(5000, 'n'));
  const bool created = Write(Path("new.bin"), std::string(5000, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_FALSE(created);
  EXPECT_EQ(Read("keep.bin"), "old");
  EXPECT_EQ(Files(), 1);
}

}  // namespace
}  // namespace shotfeed
