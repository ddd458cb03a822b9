/*
 * Counts the living recorder entities, has the factory make one when none lives, and passes each
 * tick of the entity's own task to the shared replay object.
 */
#include "game/camera/recorder/CarRecorder.h"

#include "game/camera/recorder/AnimCarReplay.h"
#include "game/core/UCrc32.h"
#include "host/DebugOutput.h"

namespace {

int gLiveRecorders = 0;

const Sim::EntityFactory::Prototype gCarRecorderPrototype(CarRecorder::kClassName, [](Sim::Param) -> Sim::IEntity* {
    if (!Sim::Entity::CanCreate())
        return nullptr;
    return new CarRecorder;
});

} // namespace

CarRecorder::CarRecorder()
{
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    ++gLiveRecorders;
}

CarRecorder::~CarRecorder()
{
    RemoveTask(mTask);
    --gLiveRecorders;
}

int CarRecorder::LiveCount() { return gLiveRecorders; }

bool CarRecorder::Ensure()
{
    // The constructor raises this count, so a repeated call finds the first entity and makes no
    // second one.
    if (gLiveRecorders > 0)
        return true;
    return Sim::CreateEntity(UCrc32::HashString(kClassName), Sim::Param{}) != nullptr;
}

void CarRecorder::StartIfSwitchedOn()
{
    if (AnimCarReplay::Get().RecordingSwitchedOn() && !Ensure())
        host::DebugOutput("nightrun: car recorder: no entity could be made; nothing is recorded\n");
}

bool CarRecorder::OnTask(int32_t task, float dt)
{
    // Handle 0 is refused even while mTask is itself 0, so only a registered task can advance the
    // replay.
    if (task == 0 || task != mTask)
        return false;
    AnimCarReplay::Get().Update(dt);
    return true;
}
