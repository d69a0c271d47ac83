// Windows: the path stays UTF-16 (CreateFileW, MoveFileExW), so names outside the ANSI
// code page work; MoveFileExW replaces the target only once the new file is complete.
#include "core/file/replace_file.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace shotfeed {
namespace {

std::wstring Hex(unsigned long value) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool WriteFileByReplacing(const std::u16string& path, const std::uint8_t* data,
                          std::size_t size) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  if (data == nullptr && size != 0) return false;
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16");
  const std::wstring target(path.begin(), path.end());

  // A sibling of the target, so the move is a rename within one volume.
  static std::atomic<unsigned long> counter{0};
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target + L".~" + Hex(GetCurrentProcessId()) + L"-" + Hex(counter++);
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;

  bool ok = WriteAll(file, data, size) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileW(temp.c_str());
  return false;
}

}  // namespace shotfeed
