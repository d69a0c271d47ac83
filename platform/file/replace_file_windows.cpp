// Windows: the path stays UTF-16 (CreateFileW, MoveFileExW), so names outside the ANSI
// code page work; MoveFileExW replaces the target only once the new file is complete.
#include <windows.h>

#include <string>

#include "core/file/file_shim.h"

namespace shotfeed::file_shim {
namespace {

// Wide copies unit by unit, so equal sizes keep every unit, surrogate pairs included, unchanged.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16");

std::wstring Wide(const std::u16string& path) { return std::wstring(path.begin(), path.end()); }

HANDLE ToHandle(Handle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

Creation CreateNew(const std::u16string& path, Handle& file) {
  // CREATE_NEW tests and creates in one step, so two writers cannot both get the same name. Share
  // mode 0 keeps others from opening the file until Close.
  const HANDLE created = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS ? Creation::kExists : Creation::kFailed;
  file = reinterpret_cast<Handle>(created);
  return Creation::kCreated;
}

bool WriteAll(Handle file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // WriteFile counts in a DWORD, so larger sizes go in pieces: 0x90000000 bytes become
    // 0x40000000, 0x40000000 and 0x10000000.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    // A short write continues after the bytes taken; one that takes none counts as failure, or the
    // loop would never end.
    if (!WriteFile(ToHandle(file), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool Close(Handle file, bool flush) {
  const bool flushed = !flush || FlushFileBuffers(ToHandle(file));
  // CloseHandle comes first in the condition so that a failed flush still closes the handle.
  return CloseHandle(ToHandle(file)) && flushed;
}

bool Rename(const std::u16string& from, const std::u16string& to) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void Remove(const std::u16string& path) { DeleteFileW(Wide(path).c_str()); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace shotfeed::file_shim
