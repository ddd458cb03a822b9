#pragma once
// A stand-in car for the goal and action tests: one UCOM object carrying the simable, vehicle,
// vehicle AI, input, chassis, collision body, rigid body, body response and pursuit interfaces,
// each answering from plain fields the test sets and counting what it is told. Nothing in it
// allocates once built, so the allocation checks can drive goals on it.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "tests/game/ai/AITestParts.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace aigoaltest {

class Car;

struct Simable : ISimable {
    Simable(UCOM::Object* owner, IRigidBody* body) : ISimable(owner), body(body) {}
    HSIMABLE GetHandle() const override { return 77; }
    IRigidBody* GetRigidBody() override { return body; }
    UCOM::Object* GetEntity() override { return nullptr; }
    IPlayer* GetPlayer() override { return nullptr; }
    bool IsPlayer() const override { return false; }
    uint32_t GetWorldID() const override { return 0; }
    HCAUSE GetCause() const override { return 0; }
    int GetAttachments(ISimable**, int) override { return 0; }
    void ProcessStimulus(uint32_t) override {}
    int GetSimableType() const override { return 1; }
    const uint32_t* GetAttributeRef() const override { return nullptr; }
    void Kill() override {}
    IRigidBody* body;
};

// Facing unknown (a zero forward vector); answers its horizontal speed.
struct Body : aitest::Body {
    explicit Body(UCOM::Object* owner) : aitest::Body(owner)
    {
        forward = bVector3{0.0f, 0.0f, 0.0f};
        answersHorizontalSpeed = true;
    }
};

// Standing, driven by a racer, inactive (activation state 0) and never placed on the ground; says
// whether it is wrecked, how long it has been hidden, and counts its deactivations.
struct Vehicle : aitest::Vehicle {
    Vehicle(UCOM::Object* owner, ISimable* simable, IVehicleAI* ai) : aitest::Vehicle(owner, simable)
    {
        this->ai = ai;
        driverClass = IVehicle::kDriverRacer;
        keepsSpeed = false;
        state = 0;
        keepsActivationState = false;
        placesOnGround = false;
    }
    bool IsWrecked() const override { return destroyed; }
    float GetHiddenTime() const override { return hiddenTime; }
    void Deactivate() override { ++deactivations; }
    bool destroyed = false;
    float hiddenTime = 0.0f;
    int deactivations = 0;
};

struct VehicleAI : IVehicleAI {
    explicit VehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    void SetReverseTime(float seconds) override
    {
        reverseTime = seconds;
        ++reverseRequests;
    }
    bool IsReversing() const override { return reverseTime > 0.0f; }
    void RequestSteering() override { driveFlags |= 1; }
    void RequestThrottle() override { driveFlags |= 2; }
    uint32_t GetDriveFlags() const override { return driveFlags; }
    void ClearDriveFlags() override { driveFlags = 0; }
    float GetDesiredSpeed() const override { return desiredSpeed; }
    void SetDesiredSpeed(float speed) override { desiredSpeed = speed; }
    const bVector3* GetDriveToPoint() const override { return &driveToPoint; }
    void SetDriveToPoint(const bVector3& p) override { driveToPoint = p; }
    WRoadNav* GetDriveToNav() override { return nav; }
    void ResetDriveToNav(int mode, bool) override
    {
        lastResetMode = mode;
        ++resets;
    }
    AITarget* GetTarget() override { return target; }
    void SetAvoidRadius(float radius) override { avoidRadius = radius; }
    bool IsSimplePhysics() override { return simplePhysics; }
    IPursuit* GetPursuit() override { return pursuit; }
    float GetStunTime() const override { return stunTime; }
    void SetStunTime(float seconds) override { stunTime = seconds; }
    void GetGoalKey(uint32_t* key) const override { *key = goalKey; }
    void ApplyGoalSettings() override { ++goalSettings; }
    bVector3 GetPosition() override { return position; }

    float reverseTime = 0.0f;
    int reverseRequests = 0;
    uint32_t driveFlags = 0;
    float desiredSpeed = -1.0f;
    bVector3 driveToPoint{0.0f, 0.0f, 0.0f};
    WRoadNav* nav = nullptr;
    int lastResetMode = -1, resets = 0;
    AITarget* target = nullptr;
    float avoidRadius = 0.0f;
    bool simplePhysics = false;
    IPursuit* pursuit = nullptr;
    float stunTime = 0.0f;
    uint32_t goalKey = 0;
    int goalSettings = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
};

struct Input : IVehicleInput {
    explicit Input(UCOM::Object* owner) : IVehicleInput(owner) {}
    void SetControlSteering(float v) override { steering = v; }
    void SetControlGas(float v) override { gas = v; }
    void SetControlBrake(float v) override { brake = v; }
    void SetControlHandBrake(float v) override { handBrake = v; }
    void SetControlNOS(bool) override {}
    float GetControlSteering() const override { return steering; }
    float GetControlGas() const override { return gas; }
    float GetControlBrake() const override { return brake; }
    float GetControlHandBrake() const override { return handBrake; }
    float steering = 0.0f, gas = 0.0f, brake = 0.0f, handBrake = 0.0f;
};

struct Chassis : IChassis {
    explicit Chassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    int GetNumWheelsOnGround() const override { return wheelsOnGround; }
    int wheelsOnGround = 4;
};

struct CollisionBody : ICollisionBody {
    explicit CollisionBody(UCOM::Object* owner) : ICollisionBody(owner) {}
    void SuspendModeling() override { inWorld = false; }
    void ResumeModeling() override { inWorld = true; }
    void SetGeometryFlag(uint32_t, bool) override {}
    bool IsInWorld() const override { return inWorld; }
    bool inWorld = true;
};

// Counts the collision-response sets it is given, in order (up to eight).
struct RBVehicle : IRBVehicle {
    explicit RBVehicle(UCOM::Object* owner) : IRBVehicle(owner) {}
    void SetCollisionSpecs(int set, const Attrib::Instance&) override
    {
        if (count < 8)
            sets[count++] = set;
    }
    void SetSpeedBreakerMass(float) override {}
    void EnableObjectCollisions(bool) override {}
    bool ObjectCollisionsEnabled() const override { return true; }
    void SetTimedMode(int, float) override {}
    void SetSpeedBreakerImmunity(bool) override {}
    int sets[8] = {};
    int count = 0;
};

struct PursuitAI : IPursuitAI {
    explicit PursuitAI(UCOM::Object* owner) : IPursuitAI(owner) {}
    void Disengage() override { ++disengages; }
    int disengages = 0;
};

struct Pursuit : IPursuit {
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
};

// The car: every interface on one object (the pursuit AI only when asked for).
class Car {
public:
    explicit Car(bool withPursuitAI = false)
        : table(16), body(&table), simable(&table, &body), ai(&table), vehicle(&table, &simable, &ai),
          inputPart(std::make_unique<Input>(&table)), chassisPart(std::make_unique<Chassis>(&table)), collision(&table),
          rb(&table), input(*inputPart), chassis(*chassisPart)
    {
        if (withPursuitAI)
            pursuitAI = new PursuitAI(&table);
    }
    ~Car() { delete pursuitAI; }
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    UCOM::Object table;
    Body body;
    Simable simable;
    VehicleAI ai;
    Vehicle vehicle;
    std::unique_ptr<Input> inputPart;
    std::unique_ptr<Chassis> chassisPart;
    CollisionBody collision;
    RBVehicle rb;
    Input& input;
    Chassis& chassis;
    PursuitAI* pursuitAI = nullptr;

    // A new input or chassis in place of the old one (as when a behaviour is replaced).
    Input& ReplaceInput()
    {
        inputPart = std::make_unique<Input>(&table);
        return *inputPart;
    }
    Chassis& ReplaceChassis()
    {
        chassisPart = std::make_unique<Chassis>(&table);
        return *chassisPart;
    }
};

// The race status's timer (the rest of the status answers nothing).
class RaceClock final : public IRaceStatus {
public:
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
    float GetRaceTime() const override { return raceTime; }
    float raceTime = 0.0f;
};

// Gameplay with a race status (or none).
class RaceGameplay final : public IGameplay {
public:
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};

} // namespace aigoaltest
