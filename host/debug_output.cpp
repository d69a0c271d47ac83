#include "host/debug_output.h"

#include <cstring>

namespace shotfeed::host {

namespace {
constexpr DWORD kBufferSize = 4096;  // a process id, then the text
}

DebugOutputReader::DebugOutputReader() {
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, L"DBWIN_BUFFER");
  if (mapping_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return;  // somebody else reads
  view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
  buffer_ready_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
  data_ready_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (view_ == nullptr || buffer_ready_ == nullptr || data_ready_ == nullptr || stop_ == nullptr) return;
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

DebugOutputReader::~DebugOutputReader() {
  if (thread_ != nullptr) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);  // it ends at once on the stop event
    CloseHandle(thread_);
  }
  if (view_ != nullptr) UnmapViewOfFile(view_);
  for (HANDLE handle : {stop_, data_ready_, buffer_ready_, mapping_}) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

DWORD WINAPI DebugOutputReader::Run(void* self) {
  auto* reader = static_cast<DebugOutputReader*>(self);
  const HANDLE waits[] = {reader->stop_, reader->data_ready_};
  for (;;) {
    SetEvent(reader->buffer_ready_);
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    // The writer's process id, then its text ended by a NUL; a text that fills the buffer
    // is cut there. Only this process's lines count: other programs write here too.
    DWORD writer = 0;
    std::memcpy(&writer, reader->view_, sizeof writer);
    if (writer != GetCurrentProcessId()) continue;
    const char* text = reader->view_ + sizeof(DWORD);
    std::string line(text, strnlen(text, kBufferSize - sizeof(DWORD)));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    AcquireSRWLockExclusive(&reader->lock_);
    reader->lines_.push_back(std::move(line));
    ReleaseSRWLockExclusive(&reader->lock_);
  }
}

std::vector<std::string> DebugOutputReader::Lines(const std::string& prefix) const {
  std::vector<std::string> found;
  AcquireSRWLockShared(&lock_);
  for (const std::string& line : lines_) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  ReleaseSRWLockShared(&lock_);
  return found;
}

}  // namespace shotfeed::host
