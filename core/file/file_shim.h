// The few file-system steps that whole-file replacement needs, one implementation per
// platform. Paths are the host's UTF-16 text; each platform hands them to its own API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shotfeed::file_shim {

using Handle = std::intptr_t;  // a descriptor or a handle, as the platform has it

enum class Creation { kCreated, kExists, kFailed };

// Creates `path` for writing, only if nothing of that name exists yet.
Creation CreateNew(const std::u16string& path, Handle& file);
// Writes all `size` bytes, in as many calls as the platform needs.
bool WriteAll(Handle file, const std::uint8_t* data, std::size_t size);
// Closes the file, first flushing it to the device when `flush`; false if either fails.
bool Close(Handle file, bool flush);
// Gives `from` the name `to` in one step, replacing a file of that name.
bool Rename(const std::u16string& from, const std::u16string& to);
void Remove(const std::u16string& path);
// Tells the temporary names of different processes apart.
unsigned long ProcessId();

}  // namespace shotfeed::file_shim
