// The program's five units, each with an initialization and a finalization entry
// guarded by a use counter, exported as @@<Unit>@Initialize and @@<Unit>@Finalize.
#pragma once

namespace shotfeed::server {

// Runs every unit's Initialize entry, once per load, on the calling thread. The
// exports call it before they do anything: COM start-up must not run under the
// loader lock, so it cannot happen in DllMain.
void StartUnits() noexcept;
// Runs every unit's Finalize entry in reverse order, if StartUnits ran.
void StopUnits() noexcept;

}  // namespace shotfeed::server

// The unit entries. Initialize runs the unit's initialization only when its counter
// was 0 before the decrement; Finalize runs the finalization only when the counter
// was -1 before the increment, i.e. when it comes back to 0.
extern "C" {
void ShotfeedprojInitialize();
void ShotfeedprojFinalize();
void ShotfeedprojTlbInitialize();
void ShotfeedprojTlbFinalize();
void ShotfeedprojAtlInitialize();
void ShotfeedprojAtlFinalize();
void ShotfeedimplInitialize();
void ShotfeedimplFinalize();
void UnitincludeInitialize();
void UnitincludeFinalize();
}
