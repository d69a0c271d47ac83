// What the camera test programs share: the real control embedded in a host window, told
// to show a camera, and the camera server's access log.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/wine/harness/harness.h"

namespace shotfeed::test {

constexpr DWORD kPatience = 8000;  // ms to wait for anything that should happen

// Whether a call succeeded; a failure is noted with what came instead.
bool Ok(const Outcome& outcome, const char* what);

// A control embedded in a host window of its own, with its image area on the screen.
struct Scene {
  HostWindow host{20, 20, 660, 420, RGB(255, 0, 255)};
  Control control;
  FormParts parts;
  RECT image{};

  explicit Scene(const ServerDll& dll);
  bool Ready() const { return parts.Complete() && image.right > image.left; }
  uint64_t Shown() const { return ScreenShot::Take(image).Hash(); }

  // Sets the source, URL and credentials and connects at `interval` ms.
  void Connect(const std::wstring& url, const std::wstring& user, const std::wstring& password, int interval);
  // Connects, then waits for the first picture to reach the screen.
  bool ShowFrom(const std::wstring& url, const std::wstring& user, const std::wstring& password, int interval);
};

// The server's access log, one "<status> <scheme of the Authorization header>" a line
// ("-" without one); Wine reaches the Unix path through its Z: drive.
std::vector<std::string> LogLines(const std::string& path);

}  // namespace shotfeed::test
