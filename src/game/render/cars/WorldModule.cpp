#include "game/render/cars/WorldModule.h"

#include "game/core/util/WorldFrameClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/render/cars/CarEmitterPositions.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/VisibleSection.h"
#include "game/world/DynamicSurface.h"

namespace {

constexpr int kSkidSetSlots = 128;

WorldModuleCameraHooks gWorldModuleCameras;

Sim::SystemRegistration gWorldModule("World", &StartWorldModule, &StopWorldModule);

} // namespace

void SetWorldModuleCameraHooks(const WorldModuleCameraHooks& hooks) { gWorldModuleCameras = hooks; }

void StartWorldModule()
{
    ResetGameClocks();
    CreateCarEmitterPositionPool();
    InitClans();
    InitSkidSets(kSkidSetSlots);
    VisibleSectionManager::Get().CreateBoundaryMarker();
    if (gWorldModuleCameras.registerSceneGroups != nullptr)
        gWorldModuleCameras.registerSceneGroups();
    if (gWorldModuleCameras.resetAllCameras != nullptr)
        gWorldModuleCameras.resetAllCameras();
    // The view rain is left as it is: the track's loading sets the weather up before the
    // simulation starts, and a reset here would throw that away.
    DynamicSurface::RemoveAll();
}

void StopWorldModule(uint32_t key)
{
    (void)key;
    DynamicSurface::RemoveAll();
    VisibleSectionManager::Get().ReleaseBoundaryMarker();
    ReleaseSkidClans();
    ReleaseSkidSetPool();
    ReleaseCarEmitterPositionPool();
    ResetGameClocks();
}
