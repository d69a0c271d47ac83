/*
 * Holds the one module object and its class table in static storage; the row of nulls ends the
 * registration loops over the table.
 */
#include "server/module_object.h"

#include "control/control_object.h"
#include "server/registration.h"

namespace shotfeed::server {
namespace {

com::Module module;

com::ClassEntry objectMap[] = {
    {&ShotfeedProj_TLB::CLSID_FormShotfeed, RegisterFormShotfeed, com::CreateInstance<TFormShotfeedImpl>},
    {nullptr, nullptr, nullptr},
};

}  // namespace

com::Module& ServerModule() noexcept { return module; }
com::ClassEntry* ObjectMap() noexcept { return objectMap; }

}  // namespace shotfeed::server
