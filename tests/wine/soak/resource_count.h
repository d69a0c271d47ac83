// What a control holds of the system, counted from outside: the GDI objects, device
// contexts and sockets the DLL itself made and has not given back (Wine's
// GetGuiResources answers 0, so the DLL's imports from gdi32, user32 and ws2_32 are
// wrapped to count them), the windows of this thread, the process's kernel handles,
// and its memory.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace shotfeed::test {

// Wraps the imports of `module` that make and free GDI objects, DCs and sockets, for
// the rest of the process's life. Answers false when it imports none of them.
bool CountResourcesOf(HMODULE module);

struct Resources {
  long gdi = 0;          // GDI objects and DCs the counted module holds
  long sockets = 0;      // sockets it holds
  long sockets_made = 0; // sockets it ever made
  long windows = 0;      // windows of this thread, message-only ones included
  long handles = 0;      // kernel handles of the process
  size_t committed = 0;  // private memory the process has committed
  size_t resident = 0;   // its working set

  static Resources Now();
  std::string Describe() const;
};

}  // namespace shotfeed::test
