#include "game/ai/AIGoalsHeli.h"

#include "game/ai/AIAction.h"
#include "game/ai/AICopManager.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"

namespace {

template <class Goal>
AIGoal* MakeHeliGoal(AIGoalParams* params)
{
    return new Goal(params);
}

AIGoal::Factory::Prototype gAIGoalHeliPatrolPrototype{"AIGoalHeliPatrol", &MakeHeliGoal<AIGoalHeliPatrol>};
AIGoal::Factory::Prototype gAIGoalHeliPursuitPrototype{"AIGoalHeliPursuit", &MakeHeliGoal<AIGoalHeliPursuit>};
AIGoal::Factory::Prototype gAIGoalHeliExitPrototype{"AIGoalHeliExit", &MakeHeliGoal<AIGoalHeliExit>};

constexpr uint32_t kHeliExitAction = UCrc32::Constant("AIActionHeliExit");

} // namespace

AIGoalHeliPatrol::AIGoalHeliPatrol(AIGoalParams* params) : AIGoal(params, "AIGoalHeliPatrol")
{
    AddAction("AIActionHeliPatrol");
    AddAction("AIActionTooDamaged");
    ChooseAction(0.0f);
}

AIGoalHeliPatrol::~AIGoalHeliPatrol() = default;

AIGoalHeliPursuit::AIGoalHeliPursuit(AIGoalParams* params) : AIGoal(params, "AIGoalHeliPursuit")
{
    AddAction("AIActionHeliPursuit");
    AddAction("AIActionTooDamaged");
    ChooseAction(0.0f);
}

AIGoalHeliPursuit::~AIGoalHeliPursuit() = default;

AIGoalHeliExit::AIGoalHeliExit(AIGoalParams* params) : AIGoal(params, "AIGoalHeliExit")
{
    AddAction("AIActionHeliExit");
    AddAction("AIActionTooDamaged");
    ChooseAction(0.0f);
}

AIGoalHeliExit::~AIGoalHeliExit() = default;

void AIGoalHeliExit::Update(float dt)
{
    AIAction* current = GetCurrentAction();
    uint32_t key = 0;
    if (current != nullptr)
        current->GetName(&key);
    if (current == nullptr || key != kHeliExitAction || !current->IsFinished()) {
        AIGoal::Update(dt);
        return;
    }
    ISimable* owner = GetOwner();
    IVehicleAI* ai = current->GetVehicleAI();
    MUnspawnHeli message;
    message.fHeliHandle = owner != nullptr ? owner->GetHandle() : 0;
    // Deactivating deletes this goal and its actions: everything needed is on the stack now.
    if (ai != nullptr)
        ai->Deactivate();
    // Posted rather than delivered now: the manager hands the helicopter back to the dealer, which
    // destroys it, and that must not happen while the helicopter's own think is still running.
    Pellian::PortMessage::Post(&message.header, UCrc32::HashString(kCopManagerPort));
}
