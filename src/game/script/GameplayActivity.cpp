/*
 * Ties the gameplay manager to the life of a simulation activity: construction sets up the event
 * and game status and starts the manager, each tick notifies the scripts and then updates it, and
 * destruction stops it and deletes them.
 */
#include "game/script/GameplayActivity.h"

#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

namespace GameCore::Lua {

namespace {
const Sim::ActivityFactory::Prototype gPrototype(GameplayActivity::kClassName, &GameplayActivity::Create);
} // namespace

GameplayActivity::GameplayActivity() : Sim::Activity(0)
{
    // A plain per-tick task: the activity runs once in every tick and is told that tick's step.
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    RegisterScriptMessageTypes();
    IGameplay& gameplay = Seam<IGameplay>::Get();
    gameplay.CreateCurrentEvent();
    if (gameplay.GameStatus() == nullptr)
        gameplay.CreateGameStatus();
    // The policy is in place before the manager starts. It is a member of this object, so the
    // destructor withdraws the pointer before the member goes.
    gameplay.SetManagerPolicy(&mPolicy);
    gameplay.StartManager();
}

GameplayActivity::~GameplayActivity()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    gameplay.DeleteCurrentEvent();
    gameplay.DeleteManagerObject("GSMS");
    gameplay.StopManager();
    gameplay.SetManagerPolicy(nullptr);
    gameplay.DeleteGameStatus();
    RemoveTask(mTask);
}

bool GameplayActivity::OnTask(int32_t task, float dt)
{
    // Task 0 is refused even when mTask is itself 0.
    if (task == 0 || task != mTask)
        return false;
    Messages::MNotifySimTick tick;
    tick.fSimTime = Sim::GetTime();
    tick.fTimeStep = Sim::GetTickLength();
    // Sent ahead of the manager's update, stamped with the simulation's time and tick length.
    Pellian::PortMessage::Send(&tick.header, PostOffice::kGameplayPort, 0);
    Seam<IGameplay>::Get().UpdateManager(dt);
    return true;
}

Sim::IActivity* GameplayActivity::Create(Sim::Param param)
{
    (void)param;
    // Gives null when the simulation allows no new activity.
    return Sim::Activity::CanCreate() ? new GameplayActivity : nullptr;
}

} // namespace GameCore::Lua
