// Self-registration: the class's registry entries, and the type library's own
// registration through RegisterTypeLib.
#pragma once

#include <windows.h>

#include "platform/com/module.h"

namespace shotfeed::server {

// The registration routine of FormShotfeed's class entry. Register: the class and
// ProgID entries, the MiscStatus, toolbox and verb entries, and the type library as
// loaded from the module name. Unregister: deletes the class and ProgID key trees.
HRESULT RegisterFormShotfeed(com::Module& module, bool register_class);

// DllRegisterServer: every class entry, then the type library again from the
// module's full path with its directory as help directory.
HRESULT RegisterServer(com::Module& module) noexcept;
// DllUnregisterServer: every class entry; the type library stays registered. S_OK.
HRESULT UnregisterServer(com::Module& module) noexcept;

}  // namespace shotfeed::server
