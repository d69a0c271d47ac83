#include "server/units.h"

#include <windows.h>

#include <atomic>

#include "platform/forms/module.h"
#include "acquisition/sets.h"
#include "platform/capture/vfw_capture.h"
#include "server/capture_adapter.h"
#include "server/module_object.h"
#include "server/reason_log.h"

namespace shotfeed::server {
namespace {

// True when this call starts the unit (the counter was 0).
bool Enter(std::atomic<int>& counter) noexcept { return counter.fetch_sub(1) == 0; }
// True when this call brings the counter back to 0.
bool Leave(std::atomic<int>& counter) noexcept { return counter.fetch_add(1) == -1; }

std::atomic<int> shotfeedProj{0}, shotfeedProjTlb{0}, shotfeedProjAtl{0}, shotfeedImpl{0}, unitInclude{0};

INIT_ONCE startOnce = INIT_ONCE_STATIC_INIT;
std::atomic<bool> started{false};

BOOL CALLBACK RunInitializeEntries(PINIT_ONCE, PVOID, PVOID*) {
  ShotfeedprojInitialize();
  ShotfeedprojTlbInitialize();
  ShotfeedprojAtlInitialize();
  UnitincludeInitialize();
  ShotfeedimplInitialize();
  started = true;
  return TRUE;
}

}  // namespace

void StartUnits() noexcept { InitOnceExecuteOnce(&startOnce, RunInitializeEntries, nullptr, nullptr); }

void StopUnits() noexcept {
  if (!started.exchange(false)) return;
  ShotfeedimplFinalize();
  UnitincludeFinalize();
  ShotfeedprojAtlFinalize();
  ShotfeedprojTlbFinalize();
  ShotfeedprojFinalize();
}

}  // namespace shotfeed::server

using shotfeed::server::Enter;
using shotfeed::server::Leave;

// The project unit: the module object, with COM started on this thread.
void ShotfeedprojInitialize() {
  if (Enter(shotfeed::server::shotfeedProj)) shotfeed::server::ServerModule().StartCom();
}
void ShotfeedprojFinalize() {
  if (Leave(shotfeed::server::shotfeedProj)) shotfeed::server::ServerModule().Terminate();
}

void ShotfeedprojTlbInitialize() { Enter(shotfeed::server::shotfeedProjTlb); }
void ShotfeedprojTlbFinalize() { Leave(shotfeed::server::shotfeedProjTlb); }
void ShotfeedprojAtlInitialize() { Enter(shotfeed::server::shotfeedProjAtl); }
void ShotfeedprojAtlFinalize() { Leave(shotfeed::server::shotfeedProjAtl); }
void UnitincludeInitialize() { Enter(shotfeed::server::unitInclude); }
void UnitincludeFinalize() { Leave(shotfeed::server::unitInclude); }

namespace shotfeed::server {
namespace {
// The capture device of this platform with its adapter, made and destroyed with the
// acquisition object and after it, by the unit alone: process exit runs no destructor of
// either.
struct CaptureDevice {
  VfwCaptureLayer layer;
  CaptureAdapter adapter{layer};
};
CaptureDevice* capture = nullptr;
DebugOutputReasons reasons;  // holds no state: nothing to make or destroy
}  // namespace
}  // namespace shotfeed::server

// The implementation unit: the one acquisition object.
void ShotfeedimplInitialize() {
  if (!Enter(shotfeed::server::shotfeedImpl)) return;
  try {
    shotfeed::server::capture = new shotfeed::server::CaptureDevice();
    shotfeed::CreateSets();
    shotfeed::Sets().SetCaptureLayer(&shotfeed::server::capture->adapter);
    shotfeed::Sets().SetReasonLog(&shotfeed::server::reasons);
  } catch (...) {
    // No Sets: every later use raises Exception, which the callers' guards report.
  }
}
void ShotfeedimplFinalize() {
  if (!Leave(shotfeed::server::shotfeedImpl)) return;
  shotfeed::DestroySets();
  delete shotfeed::server::capture;
  shotfeed::server::capture = nullptr;
  // The forms' window classes and parking window would outlive the unloaded code and
  // keep a later load from registering its classes.
  shotfeed::forms::ReleaseModuleWindows();
}
