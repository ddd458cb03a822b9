// Registers the render world's answers with the car render data at program start: the world
// models the game asks the car render data for (markers, barrier posts), the quick game's start
// position and the world-model and space-node pools of the boot stage; and the current track's
// hot-position file for the debug tools; and the skid strips the tyre effects extend.
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/DebugVehicleSelection.h"
#include "game/render/cars/SurfaceEffects.h"
#include "game/render/world/HotPosition.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/QuickGameStart.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"

namespace {

WorldModel* WorldModelCarCreate(uint32_t modelNameHash, const bVector3& position)
{
    bMatrix4 placement;
    bIdentityMatrix(&placement);
    placement.v3 = bVector4{position.x, position.y, position.z, 1.0f};
    return new WorldModel(modelNameHash, &placement, 1, 0);
}

void WorldModelCarStart(bVector3* position, bVector3* direction) { FindQuickGameStartPosition(position, direction); }

// The current track region's "TRACKS\\HotPosition<region>.HOT"; false without a region.
bool CurrentHotPositionPath(char* path, size_t capacity)
{
    const TrackRegion* region = CurrentTrackRegion();
    return region != nullptr && HotPositionPath(region->name, path, capacity);
}

int ReadCurrentHotPositions(HotPosition* records, int n)
{
    char path[256];
    return CurrentHotPositionPath(path, sizeof path) ? ReadHotPositions(path, records, n) : 0;
}

bool WriteCurrentHotPositions(const HotPosition* records, int n)
{
    char path[256];
    return CurrentHotPositionPath(path, sizeof path) && WriteHotPositions(path, records, n);
}

[[maybe_unused]] const bool gWorldModelCarHooks = [] {
    CarRenderWorldHooks hooks;
    hooks.createWorldModel = &WorldModelCarCreate;
    hooks.findStartPosition = &WorldModelCarStart;
    hooks.createWorldModelPool = &WorldModel::CreatePool;
    hooks.createSpaceNodePool = &SpaceNode::CreatePool;
    SetCarRenderWorldHooks(hooks);
    DebugWorld::SetFileHooks(&ReadCurrentHotPositions, &WriteCurrentHotPositions);
    // The tyre effects lay their marks in the render world's skid strips.
    SurfaceSkidHooks skids;
    skids.append = &AppendSkidPoint;
    skids.end = &EndSkidMark;
    skids.preparePools = [] {
        if (!SkidPoolsReady()) {
            InitClans();
            InitSkidSets(128);
        }
    };
    SetSurfaceSkidHooks(skids);
    return true;
}();

} // namespace
