// Writing a whole file so that a reader never finds a half-written one: the data goes
// to a temporary file in the same folder, which then takes the target's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shotfeed {

// Creates or replaces the file at `path` (the host's UTF-16 text, used as given) with
// exactly `size` bytes of `data`. Answers false when the file could not be written
// completely; an existing file then keeps its old content and no temporary file is
// left behind. An empty path, or one holding a NUL character, answers false.
bool WriteFileByReplacing(const std::u16string& path, const std::uint8_t* data,
                          std::size_t size);

}  // namespace shotfeed
