#pragma once
// The traffic actions: driving along the lanes of the road network as civilian traffic (a small
// state machine of cruise, curve, follow, stop, change lane and go around, with its reaction to
// collisions), driving to a point with lights and siren and stopping there a while before driving
// on as traffic, handing the car to its highway pattern, and panicking after a hit. Each is
// registered in the action factory under its class name.
#include "game/ai/AIAction.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimServices.h"

#include <cstdint>
#include <memory>

class AITarget;
class ICollisionBody;
class IRigidBody;
class IVehicleInput;
class WRoadNav;
namespace Pellian {
struct Message;
}

// Drives along the road's lanes as traffic. Its state goes out on every think (and at each change)
// as MNotifyAIVehicleAction on the port "AIActionTraffic".
class AIActionTraffic : public AIAction, public Sim::Collision::IListener {
public:
    enum State : int { kStopped = 0, kCruise = 1, kCurve = 2, kChangeLane = 3, kFollow = 5, kGoAround = 8 };
    static constexpr float kScore = 0.25f;
    // The look-ahead of the drive target beyond the car's travel in one think (m).
    static constexpr float kLookAhead = 35.0f;
    // The gap a stopped car waits at, at most (m), and the margin it adds to the gap it stopped at.
    static constexpr float kStopDistance = 15.0f;
    static constexpr float kStopMargin = 3.0f;
    // Heavier than this (kg) is a truck: slower, never overtakes, swerves briefly when hit.
    static constexpr float kTruckMass = 3000.0f;
    // Waiting behind a stationary obstacle longer than this (s) makes the car go around it.
    static constexpr float kGoAroundWait = 5.0f;
    // The collision reaction: a car this fast (m/s) or faster, hit by a vehicle closer in speed than
    // the speed difference or slower than the other speed, does not panic.
    static constexpr float kHitSpeed = 4.0f;
    static constexpr float kHitSpeedDifference = 8.0f;
    static constexpr float kHitOtherSpeed = 7.0f;
    // Collisions this far (m) or farther from the simulation's focus are ignored.
    static constexpr float kHitFocusRange = 80.0f;
    // The lowest cruise and curve speeds, on a highway and elsewhere (m/s).
    static constexpr float kHighwayFloorSpeed = 20.0f;
    static constexpr float kCityFloorSpeed = 5.0f;
    // Each lane out from the first lane of the travel side costs this much cruise speed (m/s).
    static constexpr float kLaneSpeedStep = 2.5f;
    // The message type's port.
    static const uint32_t kSpeedPort;

    explicit AIActionTraffic(AIActionParams* params, const char* name = "AIActionTraffic", float score = kScore);
    ~AIActionTraffic() override;

    // ---- AIAction ----
    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    // ---- its own steps ----
    virtual float GetDesiredSpeed();
    // Turns a navigator that runs against its segment's lanes around (nothing here).
    virtual void CheckRoadDirection() {}
    virtual void UpdateDriveTarget(float lookAhead);
    // The AI's target (IVehicleAI::GetTarget), or null.
    virtual AITarget* GetTarget();

    // The collision reaction.
    void OnCollision(const Sim::Collision::Info& collision) override;

    void ResetTraffic();
    int DecideState(float dt);
    float StateSpeed(float dt);
    float CurveSpeed();
    float Braking(float v, float gap, float dt) const;
    // The drive-to navigator's lane mode becomes `mode`; when that changed it, the navigator
    // re-plans its lanes from the car's segment, position and heading and the drive target is
    // renewed.
    void ChangeLaneMode(int mode);
    // The re-planning itself.
    void ReplanLanes();

    // ---- state the tests read ----
    int GetState() const { return fState; }
    int GetPreviousState() const { return fPreviousState; }
    float GetStateTime() const { return fStateTime; }
    float GetWaitTime() const { return fWaitTime; }
    float GetStopDistance() const { return fStopDistance; }
    float GetSpeedOffset() const { return fSpeedOffset; }
    bool IsSpeedLocked() const { return fSpeedLocked; }
    bool MayOvertake() const { return fMayOvertake; }
    bool IsCop() const { return fIsCop; }
    bool IsTractor() const { return fIsTractor; }
    float GetCurvature() const { return fCurvature; }
    float GetObstacleSpeed() const { return fObstacleSpeed; }
    float GetLastDesiredSpeed() const { return fLastDesiredSpeed; }
    float GetStateDesiredSpeed() const { return fDesiredSpeed; }
    const bMatrix4& GetDriveMatrix() const { return fDriveMatrix; }

protected:
    // Sets the state and announces it.
    void SetState(int state);
    void Announce() const;
    IRigidBody* Body() const { return fBody; }
    IVehicleInput* Input() const { return fInput; }
    float Mass() const;
    float BodySpeed() const;
    bVector3 BodyPosition() const;
    bVector3 BodyVelocity() const;
    bVector3 BodyForward() const;
    // The car is in a highway zone.
    bool OnHighway() const;
    // The gap to the obstacle ahead: the distance less its radius and the car's (its half width);
    // 1000 without an obstacle.
    float ObstacleGap() const;
    // Going round: remembers a standing obstacle reported (its middle, its reach along and its
    // radius across the corridor, and the way of the road at the cookie it lies by, unit or zero)
    // as the object gone round when it is the first or the same one (its middle within a metre of
    // the remembered one); true when the reported obstacle is that object.
    bool TrackGoneRound(const bVector3& position, float reach, float radius, const bVector3& way);
    // Going round: the car is beside the object it goes round, measured along the road: their
    // lengths overlap, or its rear is not yet a metre clear of the object's front.
    bool StillPassing() const;
    // The drive target from the navigator: its heading and its point (its path point while it
    // follows a path).
    void BuildDriveMatrix(const WRoadNav& nav, const bVector3& point);
    void OnSetTrafficSpeed(const Pellian::Message& message);
    // The time the car keeps stopping before it may decide anything else (s).
    static constexpr float kMinStopTime = 0.3f;
    bMatrix4 fDriveMatrix{};

private:
    IVehicleInput* fInput = nullptr;
    IRigidBody* fBody = nullptr;
    bool fListening = false;
    bool fTrailerListening = false;
    bool fIsCop = false;
    bool fIsTractor = false;
    bool fAccelStart = false;
    bool fSpeedLocked = false;
    bool fMayOvertake = false;
    uint32_t fSpeedHandler = 0;
    float fStateTime = 0.0f;
    int fState = kCruise;
    int fPreviousState = kStopped;
    float fCurvature = 0.0f;
    float fStopDistance = kStopDistance;
    float fDesiredSpeed = 0.0f;
    float fLastDesiredSpeed = 0.0f;
    float fObstacleSpeed = 0.0f;
    float fWaitTime = 0.0f;
    float fSpeedOffset = 0.0f;
    // What a car going round (state 8) goes round: the object's middle and its reach along the
    // road, and the way along the road the car faced standing behind it when it set out.
    bool fAroundValid = false;
    bVector3 fAroundPosition{0.0f, 0.0f, 0.0f};
    bVector3 fAroundForward{0.0f, 0.0f, 0.0f};
    bVector3 fAroundWay{0.0f, 0.0f, 0.0f};
    float fAroundReach = 0.0f;
    // The navigator CanRun places to test for a road (made once).
    std::unique_ptr<WRoadNav> fProbe;
};

// Drives to the AI's target point with lights and siren, stops there for a while and then drives on
// as traffic.
class AIActionInvestigate : public AIActionTraffic {
public:
    static constexpr float kScore = 0.0f;
    // The speed on the way (65 mph) and the radius that counts as at the target (m).
    static constexpr float kInvestigateSpeed = 29.05695f;
    static constexpr float kArriveRadius = 20.0f;
    // A target that moves this far (m) from where the path was planned to is planned anew.
    static constexpr float kReplanDistance = 20.0f;
    static constexpr float kStopTime = 2.0f;
    static constexpr uint32_t kLightsAndSiren = 0xF000u;

    explicit AIActionInvestigate(AIActionParams* params);
    ~AIActionInvestigate() override;

    void Update(float dt) override;
    void End(float dt) override;
    float GetDesiredSpeed() override;
    void CheckRoadDirection() override;
    void UpdateDriveTarget(float lookAhead) override;

    bool IsInvestigating() const { return fInvestigating; }
    bool IsStopping() const { return fStopping; }
    bool HasPathFound() const { return fPathFound; }
    float GetStopTime() const { return fStopTime; }

private:
    // Stopping at the target: the stop time is left and the car stops or is within reach of it.
    bool AtTarget();
    bool fPathFound = false;
    // A route search to the current target point was asked for (so the navigator's recorded goal
    // is that point's).
    bool fSearchAsked = false;
    bool fStopping = false;
    bool fInvestigating = true;
    float fStopTime = kStopTime;
    bVector3 fLastTargetPoint{0.0f, 0.0f, 0.0f};
};

// Hands the car to its highway pattern (the vehicle AI's pattern driving steers it).
class AIActionTrafficHighway : public AIAction {
public:
    static constexpr float kScore = 1.2f;
    explicit AIActionTrafficHighway(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

private:
    IVehicleInput* fInput = nullptr;
};

// A car that was hit swerves, sets its hazard lights now and then, and brakes to a standstill. It
// never finishes by itself.
class AIActionTrafficPanic : public AIAction, public Sim::Collision::IListener {
public:
    static constexpr float kScore = 1.2f;
    // Below 4 mph the swerving ends; below 20 mph and within 0.5 s of a player's hit a light car
    // eases off the brake.
    static constexpr float kSwerveStopSpeed = 1.78812f;
    static constexpr float kEaseSpeed = 8.9406f;
    static constexpr float kEaseTime = 0.5f;
    static constexpr float kTruckSwerveTime = 0.5f;

    explicit AIActionTrafficPanic(AIActionParams* params);
    ~AIActionTrafficPanic() override;
    void Update(float dt) override;
    bool IsFinished() const override { return false; }
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;
    void OnCollision(const Sim::Collision::Info& collision) override;

    float GetSwerveTime() const { return fSwerveTime; }
    float GetSteerTimer() const { return fSteerTimer; }
    float GetLastHitTime() const { return fLastHitTime; }
    bool SignalsHazards() const { return fSignal; }

private:
    float Mass() const;
    bool fListening = false;
    IVehicle* fPanicVehicle = nullptr;
    IVehicleInput* fInput = nullptr;
    ICollisionBody* fCollisionBody = nullptr;
    float fLastHitTime = 0.0f;
    float fSteerTimer = 0.0f;
    float fSwerveTime = 0.0f;
    bool fSignal = false;
};
