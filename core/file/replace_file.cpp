// The replacement itself, the same on every platform: the data goes to a new sibling of
// the target, reaches the device, and only then takes the target's name.
#include "core/file/replace_file.h"

#include <atomic>

#include "core/file/file_shim.h"

namespace shotfeed {
namespace {

std::u16string Hex(unsigned long value) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

bool WriteFileByReplacing(const std::u16string& path, const std::uint8_t* data,
                          std::size_t size) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  if (data == nullptr && size != 0) return false;

  // A sibling of the target, so the rename never crosses file systems or volumes.
  static std::atomic<unsigned long> counter{0};
  std::u16string temp;
  file_shim::Handle file = 0;
  file_shim::Creation created = file_shim::Creation::kExists;
  for (int attempt = 0; attempt < 100 && created == file_shim::Creation::kExists; ++attempt) {
    temp = path + u".~" + Hex(file_shim::ProcessId()) + u"-" + Hex(counter++);
    created = file_shim::CreateNew(temp, file);
  }
  if (created != file_shim::Creation::kCreated) return false;

  // Flushed before the rename: otherwise a crash may leave the new name on an empty file.
  const bool written = file_shim::WriteAll(file, data, size);
  const bool ok = file_shim::Close(file, written) && written;
  if (ok && file_shim::Rename(temp, path)) return true;
  file_shim::Remove(temp);
  return false;
}

}  // namespace shotfeed
