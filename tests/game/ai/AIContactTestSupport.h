/*
 * Lets a test script what a contact action sees and then read back what it asked for. The test
 * fills the fields, the getters return them unchanged, and the setters store the latest value
 * without acting on it, so requesting a speed moves nothing. Each constructor hands its owner to
 * the interface base.
 */
#pragma once
// Stand-ins for the contact-action tests: a vehicle AI answering its target, sight, path, stuck
// time, goal and offsets from fields and recording what the action asks of it; a pursuit record
// answering its attack offset and stop hold; and driving controls recording the last settings.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cstdint>

namespace contacttest {

struct VehicleAI : IVehicleAI {
    explicit VehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    AITarget* GetTarget() override { return target; }
    bool IsTargetVisible() const override { return visible; }
    bool IsPathClear() override { return pathClear; }
    float GetStuckTime() const override { return stuckTime; }
    void GetGoalKey(uint32_t* key) const override { *key = goal; }
    // Hands out the field itself, so a write through the pointer persists into later calls.
    bVector3* GetTargetOffset() override { return &targetOffset; }
    float GetTopSpeed() const override { return topSpeed; }
    // The argument is ignored: the same acceleration is answered at every speed.
    float GetAccelerationAt(float) const override { return accel; }
    WRoadNav* GetDriveToNav() override { return nav; }
    void SetDesiredSpeed(float s) override
    {
        desiredSpeed = s;
        ++speedRequests;
    }
    void SetDriveToPoint(const bVector3& p) override { driveTo = p; }
    // Replaces the whole word rather than merging bits: 1 followed by 4 leaves 4.
    void SetDriveFlags(uint32_t bits) override { flags = bits; }
    float GetSpeedLimit() const override { return speedLimit; }

    AITarget* target = nullptr;
    bool visible = true, pathClear = true;
    float stuckTime = 0.0f;
    uint32_t goal = 0;
    bVector3 targetOffset{0.0f, 0.0f, 0.0f};
    float topSpeed = 0.0f, accel = 0.0f;
    float speedLimit = 0.0f; // m/s, 0: none
    WRoadNav* nav = nullptr;
    // Starts negative so that a requested stop (0) differs from no request; the counter also shows
    // repeats of the same speed.
    float desiredSpeed = -1.0f;
    int speedRequests = 0;
    bVector3 driveTo{0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
};

struct PursuitAI : IPursuitAI {
    explicit PursuitAI(UCOM::Object* owner) : IPursuitAI(owner) {}
    const bVector3& GetAttackOffset() const override { return attackOffset; }
    void SetStopHold(bool on) override { stopHold = on; }
    // Reads back what SetStopHold stored, so a hold set in one update is still seen in the next.
    bool IsStopHold() const override { return stopHold; }
    bVector3 attackOffset{0.0f, 0.0f, 0.0f};
    bool stopHold = false;
};

struct Controls : IVehicleInput {
    explicit Controls(UCOM::Object* owner) : IVehicleInput(owner) {}
    void SetControlSteering(float v) override { steering = v; }
    void SetControlGas(float v) override { gas = v; }
    void SetControlBrake(float v) override { brake = v; }
    void SetControlHandBrake(float v) override { handBrake = v; }
    void SetControlNOS(bool on) override
    {
        nitrous = on;
        ++nitrousSets;
    }
    // -9 marks a control that was never set, as distinct from one set to 0.
    float steering = -9.0f, gas = -9.0f, brake = -9.0f, handBrake = -9.0f;
    // Starts on so that a call switching it off shows; on, on, off leaves false and a count of 3.
    bool nitrous = true;
    int nitrousSets = 0;
};

} // namespace contacttest
