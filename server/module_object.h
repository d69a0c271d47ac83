// The module object and its object map (one class entry: FormShotfeed).
#pragma once

#include "platform/com/module.h"

namespace shotfeed::server {

com::Module& ServerModule() noexcept;
com::ClassEntry* ObjectMap() noexcept;

}  // namespace shotfeed::server
