// POSIX: the path goes to the file system as UTF-8; rename(2) replaces the target in
// one step, so readers see the old file or the new one, never a mix.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/file/file_shim.h"

namespace shotfeed::file_shim {
namespace {

// UTF-16 to UTF-8; false for an unpaired surrogate, which names no file.
bool ToUtf8(const std::u16string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      // The high half gives the upper ten bits and the low half the lower ten: D83D DE00 becomes
      // 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the low half, which would
      // otherwise be rejected as unpaired on the next turn.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9, for example, gives C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

}  // namespace

Creation CreateNew(const std::u16string& path, Handle& file) {
  std::string name;
  if (!ToUtf8(path, name)) return Creation::kFailed;
  // O_EXCL makes the existence check and the creation one step, so two writers cannot both get the
  // same name. The umask still narrows 0666.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // Only a taken name answers kExists, on which the caller tries its next name; other errors end
  // the attempt.
  if (fd < 0) return errno == EEXIST ? Creation::kExists : Creation::kFailed;
  file = fd;
  return Creation::kCreated;
}

bool WriteAll(Handle file, const std::uint8_t* data, std::size_t size) {
  const int fd = static_cast<int>(file);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // The signal came before any byte was written, so the same range is sent again.
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked; the loop goes on with the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Close(Handle file, bool flush) {
  const int fd = static_cast<int>(file);
  const bool flushed = !flush || ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when fsync failed.
  return ::close(fd) == 0 && flushed;
}

bool Rename(const std::u16string& from, const std::u16string& to) {
  std::string source, target;
  return ToUtf8(from, source) && ToUtf8(to, target) && std::rename(source.c_str(), target.c_str()) == 0;
}

void Remove(const std::u16string& path) {
  std::string name;
  if (ToUtf8(path, name)) ::unlink(name.c_str());
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace shotfeed::file_shim
