#pragma once
// The police helicopter's goals: patrol above the player's road, pursue the suspect, and leave.
// Each builds its candidate actions by name (a flying action, then "AIActionTooDamaged") and
// chooses among them at once. The exit goal also ends the helicopter: once its exit flight is
// done the AI is deactivated and the cop manager is asked to remove the helicopter. Each goal is
// registered in the goal factory under its class name.
#include "game/ai/AIGoal.h"

class AIGoalHeliPatrol final : public AIGoal {
public:
    explicit AIGoalHeliPatrol(AIGoalParams* params);
    ~AIGoalHeliPatrol() override;
};

class AIGoalHeliPursuit final : public AIGoal {
public:
    explicit AIGoalHeliPursuit(AIGoalParams* params);
    ~AIGoalHeliPursuit() override;
};

class AIGoalHeliExit final : public AIGoal {
public:
    // The cop manager's port.
    static constexpr const char* kCopManagerPort = "AICopManager";

    explicit AIGoalHeliExit(AIGoalParams* params);
    ~AIGoalHeliExit() override;
    // A finished exit flight deactivates the owner's AI (which deletes this goal: nothing of the
    // goal is touched afterwards) and posts "MUnspawnHeli" with the vehicle's handle to the cop
    // manager; otherwise the usual choice and the current action's update.
    void Update(float dt) override;
};
