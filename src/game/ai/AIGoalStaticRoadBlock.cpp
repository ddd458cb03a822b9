/*
 * Ties a goal to one action that writes five fixed control values through a cached input pointer
 * on each update. Both are registered by name, and the goal asks for its action by that same name.
 * Notify refreshes the pointer, and CanRun and Update each test it for null.
 */
#include "game/ai/AIGoalStaticRoadBlock.h"

#include "game/ai/AIActionVehicle.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"

namespace {

AIGoal* MakeStaticRoadBlockGoal(AIGoalParams* params) { return new AIGoalStaticRoadBlock(params); }
AIAction* MakeStaticRoadBlockAction(AIActionParams* params) { return new AIActionStaticRoadBlock(params); }

AIGoal::Factory::Prototype gAIGoalStaticRoadBlockPrototype{"AIGoalStaticRoadBlock", &MakeStaticRoadBlockGoal};
AIAction::Factory::Prototype gAIActionStaticRoadBlockPrototype{"AIActionStaticRoadBlock",
                                                               &MakeStaticRoadBlockAction};

} // namespace

AIGoalStaticRoadBlock::AIGoalStaticRoadBlock(AIGoalParams* params) : AIGoal(params, "AIGoalStaticRoadBlock")
{
    AddAction("AIActionStaticRoadBlock");
    ChooseAction(0.0f);
}

AIActionStaticRoadBlock::AIActionStaticRoadBlock(AIActionParams* params)
    : AIAction(params, "AIActionStaticRoadBlock", kScore)
{
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

bool AIActionStaticRoadBlock::CanRun(float)
{
    return GetVehicle() != nullptr && fInput != nullptr;
}

void AIActionStaticRoadBlock::Update(float)
{
    if (fInput == nullptr)
        return;
    // Written afresh on each update, so a value left by another writer lasts no longer than the
    // next one.
    fInput->SetControlGas(0.0f);
    fInput->SetControlBrake(1.0f);
    fInput->SetControlSteering(0.0f);
    fInput->SetControlHandBrake(1.0f);
    fInput->SetControlNOS(false);
}

void AIActionStaticRoadBlock::Notify(uint32_t mechanic)
{
    // A notice about another mechanic leaves the pointer as it was.
    if (mechanic == GetBehaviorMechanics().ai)
        fInput = FindOnActionVehicle<IVehicleInput>(*this);
}
