// What every window of the form layer shares within the module: the instance handle that
// owns the window class, and the hidden parking window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace shotfeed::forms {

// The DLL's own instance handle. The server passes it at process attach; until then the
// handle of the module that holds this code is used, never the host executable's.
void SetModuleInstance(HINSTANCE instance) noexcept;
HINSTANCE ModuleInstance() noexcept;

// The class every window of this layer is made from (registered on first use). Raises
// Exception when it cannot be registered.
const wchar_t* WindowClassName();
// Registers another class with the layer's window procedure, once per name, so that a
// kind of window can be told apart by its class (forms, for instance). The name must
// outlive the module, as a literal does. Raises Exception when it cannot be registered.
const wchar_t* WindowClassName(const wchar_t* name);

// The hidden top-level window that parents forms until a host gives them a place. Made
// on first use; raises Exception when it cannot be made.
HWND ParkingWindow();
// Destroys the parking window when it belongs to the calling thread and parks no form
// any more; the next ParkingWindow makes a new one on its caller's thread.
void ReleaseParkingWindow() noexcept;

// Destroys the parking window and unregisters the window classes. A DLL's classes outlive
// its unloading unless it unregisters them, so the server calls this at process detach.
void ReleaseModuleWindows() noexcept;

// Platform colour (high bit set: system colour index in the low byte) to COLORREF.
COLORREF ColorToRgb(uint32_t color) noexcept;

// The screen's logical pixels per inch (vertical).
int ScreenPixelsPerInch() noexcept;
// A size in screen pixels in HIMETRIC (0.01 mm), at the screen's resolution on each axis.
SIZEL ScreenPixelsToHimetric(int width, int height) noexcept;

// One line on the debugger output; the layer's only report of errors that must not leave
// a window procedure.
void Trace(const char* what, const char* detail) noexcept;

}  // namespace shotfeed::forms
