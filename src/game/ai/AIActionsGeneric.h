#pragma once
// The actions many goals share: doing nothing, staging at a start, reversing out when stuck,
// letting go of the controls in the air, coasting while stunned and stopping a wrecked car. Each
// is registered in the action factory under its class name.
#include "game/ai/AIAction.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class IChassis;
class ICollisionBody;
class IVehicleInput;

// Always runnable, never finished, does nothing.
class AIActionNone : public AIAction {
public:
    explicit AIActionNone(AIActionParams* params) : AIAction(params, "AIActionNone", 0.0f) {}
    void Update(float) override {}
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float) override { return true; }
    void Notify(uint32_t) override {}
};

// Waits at a start while the vehicle is held, revving the engine in a random pattern, and pulls
// away gently for a moment after the release.
class AIActionStage : public AIAction {
public:
    // The speeds after the release: the cruise (30 mph) and the creep from 7 to 15 mph while rolling.
    static constexpr float kCruiseSpeed = 13.4109f;
    static constexpr float kCreepLow = 3.12921f;
    static constexpr float kCreepHigh = 6.70545f;
    static constexpr float kRollingTime = 0.1f;
    static constexpr float kRollingLimit = 1.5f;

    explicit AIActionStage(AIActionParams* params) : AIAction(params, "AIActionStage", 0.25f) {}
    void Update(float dt) override;
    bool IsFinished() const override { return fRollingTime <= 0.0f || fRollingLimit <= 0.0f; }
    void Begin(float dt) override;
    void End(float dt) override;
    bool CanRun(float dt) override;
    void Notify(uint32_t) override {}

    float GetRollingTime() const { return fRollingTime; }
    float GetRollingLimit() const { return fRollingLimit; }
    float GetRevDelay() const { return fRevDelay; }
    float GetRevLevel() const { return fRevLevel; }
    float GetRevRiseRate() const { return fRevRiseRate; }
    float GetRevPhase() const { return fRevPhase; }
    float GetRevFrequency() const { return fRevFrequency; }
    float GetRevDepth() const { return fRevDepth; }

private:
    float fRollingTime = 0.0f;
    float fRollingLimit = 0.0f;
    float fRevDelay = 0.0f;
    float fRevLevel = 0.0f;
    float fRevRiseRate = 0.0f;
    float fRevPhase = 0.0f;
    float fRevFrequency = 0.0f;
    float fRevDepth = 0.0f;
};

// Reverses out when the car pushes on the gas without getting anywhere. The detector runs in
// CanRun, at every think while the action is not running.
class AIActionGetUnstuck : public AIAction {
public:
    // No detection in the first seconds of a race; the limits (s) and the distance (m) the car
    // must have moved within them; pushing on a pursuit's target closer than 15 m is not stuck.
    static constexpr float kRaceGrace = 2.5f;
    static constexpr float kLimit = 1.5f;
    static constexpr float kPursuitLimit = 3.0f;
    static constexpr float kMoveDistance = 3.0f;
    static constexpr float kTargetRadiusSquared = 225.0f;
    static constexpr float kReverseTime = 2.0f;
    static constexpr float kReverseSpeed = 15.0f;

    explicit AIActionGetUnstuck(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float) override {}
    void End(float dt) override;
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    float GetStuckTime() const { return fStuckTime; }
    const bVector3& GetLastPosition() const { return fLastPosition; }

private:
    bVector3 fLastPosition{0.0f, 0.0f, 0.0f};
    // Once the reverse has run out with the action still current (no other action of the goal
    // could take over, as off the road), the road point the car makes for, and whether it has one.
    bVector3 fRoadPoint{0.0f, 0.0f, 0.0f};
    bool fHeadingBack = false;
    float fStuckTime = 0.0f;
    IVehicleInput* fInput = nullptr;
};

// Lets go of every control while no wheel touches the ground. The air time it needs adds up over
// the vehicle's whole life and is never reset: once 1.5 s have gathered, any later jump makes the
// action runnable at its second airborne evaluation.
class AIActionAirborne : public AIAction {
public:
    static constexpr float kAirTime = 1.5f;

    explicit AIActionAirborne(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override { return !fAirborne; }
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    bool IsAirborne() const { return fAirborne; }
    float GetAirborneTime() const { return fAirborneTime; }

private:
    IChassis* fChassis = nullptr;
    IVehicleInput* fInput = nullptr;
    ICollisionBody* fBody = nullptr;
    bool fAirborne = false;
    float fAirborneTime = 0.0f;
};

// Coasts and brakes while the vehicle AI's stun time runs; a car stunned for very long that has
// been out of view for a while leaves the active simulation.
class AIActionStunned : public AIAction {
public:
    // The body's collision response while stunned: the attribute class and collection.
    static constexpr uint32_t kResponseClass = 0xB32682F1u;
    static constexpr uint32_t kResponseCollection = 0xCE2D1CC5u;
    static constexpr float kLongStun = 600.0f;
    static constexpr float kOutOfView = 5.0f;

    explicit AIActionStunned(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float dt) override;
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

private:
    bool Runnable() const;
    IVehicleInput* fInput = nullptr;
};

// Stops a wrecked car and keeps it where it stopped.
class AIActionTooDamaged : public AIAction {
public:
    static constexpr float kBrake = 0.25f;
    static constexpr float kRollingSpeed = 2.5f;

    explicit AIActionTooDamaged(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override { return false; }
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    const bVector3& GetHoldPoint() const { return fHoldPoint; }

private:
    IVehicleInput* fInput = nullptr;
    bVector3 fHoldPoint{0.0f, 0.0f, 0.0f};
};
