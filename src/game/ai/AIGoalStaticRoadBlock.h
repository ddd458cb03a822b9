#pragma once
// The goal of a police car standing in a road block, and its one action: the car stays parked
// (no gas, full brake and hand brake, wheels straight, no nitrous) until the block lets it go.
#include "game/ai/AIAction.h"
#include "game/ai/AIGoal.h"

#include <cstdint>

class IVehicleInput;

// Its only candidate is "AIActionStaticRoadBlock"; it chooses at once.
class AIGoalStaticRoadBlock : public AIGoal {
public:
    explicit AIGoalStaticRoadBlock(AIGoalParams* params);
};

// Holds the car where it stands. Never finishes.
class AIActionStaticRoadBlock : public AIAction {
public:
    static constexpr float kScore = 1.0f;

    explicit AIActionStaticRoadBlock(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
    // The vehicle and its input are present.
    bool CanRun(float dt) override;
    // A replaced input mechanic: the input is looked up again.
    void Notify(uint32_t mechanic) override;

private:
    IVehicleInput* fInput = nullptr;
};
