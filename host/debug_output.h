// Reads the debugger output on the desktop, as DebugView does, through
// the system's DBWIN_BUFFER protocol: the shared buffer, one event when it is free, one
// when a line is in it. The demo host reads the control's reasons this way.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace shotfeed::host {

class DebugOutputReader {
 public:
  // Starts reading; Ok() is false when another reader has the buffer already.
  DebugOutputReader();
  ~DebugOutputReader();
  DebugOutputReader(const DebugOutputReader&) = delete;
  DebugOutputReader& operator=(const DebugOutputReader&) = delete;

  bool Ok() const { return thread_ != nullptr; }
  // The lines this process wrote so far that start with `prefix`, line ends dropped.
  std::vector<std::string> Lines(const std::string& prefix) const;

 private:
  static DWORD WINAPI Run(void* self);

  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  HANDLE buffer_ready_ = nullptr;
  HANDLE data_ready_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::vector<std::string> lines_;
};

}  // namespace shotfeed::host
