#include "game/render/cars/WorldModule.h"

#include "game/camera/public/ICameras.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/render/cars/CarEmitterPositions.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/VisibleSection.h"
#include "game/world/DynamicSurface.h"

namespace {

constexpr int kSkidSetSlots = 128;

Sim::SystemRegistration gWorldModule("World", &StartWorldModule, &StopWorldModule);

} // namespace

void StartWorldModule()
{
    ResetGameClocks();
    CreateCarEmitterPositionPool();
    InitClans();
    InitSkidSets(kSkidSetSlots);
    VisibleSectionManager::Get().CreateBoundaryMarker();
    Seam<ICameras>::Get().RegisterSceneGroups();
    Seam<ICameras>::Get().ResetAllCameras();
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
