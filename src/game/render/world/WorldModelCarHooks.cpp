// Registers the render world's answers with the car render data at program start: the world
// models the game asks the car render data for (markers, barrier posts), the quick game's start
// position and the world-model and space-node pools of the boot stage.
#include "game/render/cars/CarRenderData.h"
#include "game/render/world/QuickGameStart.h"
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

[[maybe_unused]] const bool gWorldModelCarHooks = [] {
    CarRenderWorldHooks hooks;
    hooks.createWorldModel = &WorldModelCarCreate;
    hooks.findStartPosition = &WorldModelCarStart;
    hooks.createWorldModelPool = &WorldModel::CreatePool;
    hooks.createSpaceNodePool = &SpaceNode::CreatePool;
    SetCarRenderWorldHooks(hooks);
    return true;
}();

} // namespace
