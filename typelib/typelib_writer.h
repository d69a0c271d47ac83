// Writes the compiled type library (MSFT format) of the automation surface through
// the platform's ICreateTypeLib2, then mends in the written file the few details that
// interface cannot express. Windows only; runs at build time under Wine.
#pragma once

#include <string>

namespace typelib {

// Writes the library to `path`, for the bitness of this program (SYS_WIN32 or
// SYS_WIN64). On failure returns false and says why in `error`.
bool WriteTypeLibrary(const std::wstring& path, std::string* error);

}  // namespace typelib
