#pragma once
// The actions by which a police car (or a bully) acts on the suspect instead of merely following
// it: ramming it at an aim offset, pulling up beside it to slow it down, meeting it head-on on an
// intercept course, searching for a suspect that was lost, and stopping at once when a pursuit
// ends. Each is registered in the action factory under its class name.
#include "game/ai/AIAction.h"
#include "game/ai/AIPerformanceLimiter.h"
#include "game/core/math/bVector.h"

class AITarget;
class IDamageable;
class IPursuitAI;
class IRigidBody;
class ITransmission;
class IVehicleInput;

// Where the suspect is and how it moves, as the contact actions see it. A suspect slower than
// 5 km/h heads the way its car faces (the target's stored heading), the frame the attack offsets
// and the bully's target offset are given in; a suspect without a simable stands at the target's
// position, heads along the target's stored heading and has no speed.
struct AIContactSuspect {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 heading{0.0f, 0.0f, 0.0f}; // velocity direction at 1.388889 m/s or more, else facing
    bVector3 right{0.0f, 0.0f, 0.0f};   // level, to the heading's right
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    ISimable* simable = nullptr;
    IVehicleAI* ai = nullptr; // the suspect's own vehicle AI, when it has one

    static constexpr float kMovingSpeed = 1.388889f; // 5 km/h
    static AIContactSuspect Of(const AITarget& target);
    // The point at offset `o` in the suspect's frame (x to the right, z along the heading).
    bVector3 At(const bVector3& o) const;
};

// Drives into the suspect at the aim offset: the attack offset of the pursuit, or, without a
// pursuit, the vehicle AI's target offset while the bully goal runs.
class AIActionRam : public AIAction {
public:
    static constexpr float kLaunchSpeed = 26.8218f;     // 60 mph, for a car whose AI was just reset
    static constexpr float kCatchUpTopSpeedScale = 1.6f; // the cap over the suspect's top speed
    static constexpr float kLeadTime = 0.7f;
    static constexpr uint32_t kDriveFlags = 7; // steering, throttle, reverse

    explicit AIActionRam(AIActionParams* params) : AIActionRam(params, "AIActionRam", 0.5f) {}
    AIActionRam(AIActionParams* params, const char* name, float score);

    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    // A clear line to the target: it is visible and the path to it is clear.
    virtual bool CanEngage() const;
    virtual AITarget* GetTarget() const;
    virtual bVector3 GetAimOffset() const;
    virtual bool IsPursuitBoosted() const { return false; }

    // ---- the rules, by themselves ----
    // The desired velocity toward `aim` from `position` for a suspect moving at `velocity`: the
    // aim leads the suspect by 0.7 of the time to close the gap along its track, and the result
    // matches its velocity plus the gap.
    static bVector3 LeadSteering(const bVector3& aim, const bVector3& position, const bVector3& velocity);

    const AIPerformanceLimiter& GetLimiter() const { return fLimiter; }
    IPursuitAI* GetPursuitAI() const { return fPursuitAI; }

protected:
    // Starts at the launch speed when the AI has not thought since its reset, and the catch-up
    // limit at the own speed.
    void Launch();
    // The catch-up speed against a suspect with a vehicle AI: the limiter's limit after a step
    // with the cap and rise the tuning and the suspect's performance give.
    float CatchUp(const AIContactSuspect& suspect, float dt);
    bVector3 Position() const;
    void LookUp(uint32_t mechanic, bool all);

    IRigidBody* fRigidBody = nullptr;
    IPursuitAI* fPursuitAI = nullptr;
    ITransmission* fTransmission = nullptr;
    IVehicleInput* fInput = nullptr;
    AIPerformanceLimiter fLimiter;
};

// Gets into a slot beside the suspect (the attack offset of the pursuit, or the vehicle AI's
// target offset while the bully goal runs) and slows it down: the car eases off as it sits in the
// slot aligned with a moving suspect, and stops with the handbrake once it is in place and the
// suspect has stopped. It launches, catches up and leads the suspect as the ram does.
class AIActionPullOver : public AIActionRam {
public:
    static constexpr float kFastSuspect = 44.703f;     // 100 mph: the slot is pulled in fully
    static constexpr float kPullInDistance = 0.66f;    // share of the slot distance kept at speed
    static constexpr float kPullInAngle = 0.5f;        // share of the slot angle kept at speed
    static constexpr float kStoppedSuspect = 3.5f;     // below this the suspect counts as stopping
    static constexpr float kSlotReach = 6.0f;          // within this of the slot the car is in place
    static constexpr float kAlignedSpeed = 13.4109f;   // 30 mph: full slow-down when aligned

    explicit AIActionPullOver(AIActionParams* params);

    void Update(float dt) override;
    bool CanRun(float dt) override;
    bVector3 GetAimOffset() const override;

    // ---- the rules, by themselves ----
    // The slot offset in the suspect's frame (x to its right, z along its heading) for the aim
    // offset `o` and a suspect at `suspectSpeed`: at speed, and for offsets near the heading line,
    // up to 34 % closer and at half the angle.
    static bVector3 SlotOffset(const bVector3& o, float suspectSpeed);
    // The aim past the suspect's side for a car at `position` on the far side of the suspect at
    // `suspect` from the slot `aim`; the slot itself otherwise.
    static bVector3 PassSide(const bVector3& aim, const bVector3& suspect, const bVector3& position);
    // The weight on the desired speed: ((1 - ld) ls + ld)^4 with ls the suspect's speed over 3.5 m/s
    // and ld the distance to the slot over 6 m, both clamped to [0, 1].
    static float ArrivalWeight(float suspectSpeed, float slotDistance);
    // The share of the speed given up while in the slot: aligned in direction (`ownDirection`,
    // `suspectDirection`), on the suspect's heading line (`fromSuspect`: unit, suspect to car),
    // near the slot and with a moving suspect, scaled by `skill`.
    static float SlowDown(const bVector3& ownDirection, const bVector3& suspectDirection, float suspectSpeed,
                          const bVector3& fromSuspect, float slotDistance, float skill);
    // The speed below which (m/s) the desired velocity counts as arrived, for the pull-over share.
    static float StopThreshold(float pullOverShare) { return (1.0f - pullOverShare) * 0.0555556f + 0.1388889f; }

    const bVector3& GetAimPoint() const { return fAimPoint; }

private:
    bVector3 ComputeAimPoint(const AIContactSuspect& suspect, const bVector3& position) const;
    bVector3 fAimPoint{0.0f, 0.0f, 0.0f};
};

// Meets the suspect head-on: starts at a speed fitted to where the aim lies, then drives on the
// intercept course at full pursuit speed.
class AIActionHeadOnRam : public AIAction {
public:
    static constexpr float kMinLaunchBehind = 4.4703f; // 10 mph while the aim lies behind the car
    static constexpr float kMinLaunchAhead = 11.17575f; // 25 mph
    static constexpr float kMaxLaunch = 26.8218f;       // 60 mph
    static constexpr float kRamSpeed = 27.777779f;      // 100 km/h
    static constexpr float kEpsilon = 0.00001f;

    explicit AIActionHeadOnRam(AIActionParams* params);

    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    // ---- the rules, by themselves ----
    // The launch speed for an aim `along` metres ahead of the car (negative: behind it) and a
    // suspect moving at `suspectSpeed`.
    static float LaunchSpeed(float along, float suspectSpeed);
    // The velocity of length `speed` from `position` that meets a target at `target` moving with
    // `velocity` (the time to meet from the ground components). With no way to meet it (no real
    // root, or only past times) it heads at the target's present position; zero when already there.
    static bVector3 InterceptDirection(const bVector3& position, float speed, const bVector3& target,
                                       const bVector3& velocity);
    // The time to meet of InterceptDirection (0 without a future meeting).
    static float InterceptTime(const bVector3& position, float speed, const bVector3& target,
                               const bVector3& velocity);
    // The update's course for a car at signed forward speed `forwardSpeed`: the intercept
    // direction at the speed's magnitude, or, for a car standing still, the offset to the
    // suspect's present position (the intercept direction would have no length there).
    static bVector3 CourseFor(const bVector3& position, float forwardSpeed, const bVector3& target,
                              const bVector3& velocity);

private:
    bVector3 Position() const;
    void LookUp(uint32_t mechanic, bool all);

    IRigidBody* fRigidBody = nullptr;
    IPursuitAI* fPursuitAI = nullptr;
    ITransmission* fTransmission = nullptr;
};

// Looks for a suspect that was lost: drives the road at a steady speed in path following, with
// the searched-for position refreshed from the first player's car every 3 s, and keeps the car
// repaired meanwhile. It ends once the pursuit sees the suspect again, or when the car lost a part.
class AIActionSearch : public AIAction {
public:
    static constexpr float kSpeed = 22.3515f;     // 50 mph
    static constexpr float kRefresh = 3.0f;       // s between refreshes of the searched-for position
    static constexpr float kLookAhead = 100.0f;   // m of road the navigator runs ahead
    static constexpr int kNavMode = 5;            // path following
    static constexpr int kLaneClass = 1;
    static constexpr uint32_t kDriveFlags = 3;    // steering and throttle only

    explicit AIActionSearch(AIActionParams* params);

    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t) override {}

    // Runs the drive-to navigator `distance` metres ahead of the car along its heading (toward the
    // target while it is valid), re-plans its look-ahead and takes the drive point from it.
    virtual void AdvanceSearchNav(float distance);
    // The position of the first player's car, or the origin without one.
    virtual bVector3 GetSearchPoint() const;

    const bVector3& GetDrivePoint() const { return fDrivePoint; }
    float GetSearchTimer() const { return fSearchTimer; }

private:
    bVector3 Position() const;
    void RepairIfDamaged();

    IVehicleInput* fInput = nullptr;
    IDamageable* fDamageable = nullptr;
    bVector3 fDrivePoint{0.0f, 0.0f, 0.0f};
    float fSearchTimer = -1.0f;
};

// Stops at once when a pursuit ends. A police car brakes hard with the handbrake and counts as
// finished as soon as its stop hold is clear, so its goal's other actions take over at the next
// think; any other car slows along its road, keeping its speed for the first 20 m and then
// asking for none.
class AIActionStopShort : public AIAction {
public:
    static constexpr float kCoastDistance = 20.0f;
    static constexpr int kNavMode = 4; // lane following

    explicit AIActionStopShort(AIActionParams* params);

    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float) override { return true; }
    void Notify(uint32_t mechanic) override;

    const bVector3& GetStartPosition() const { return fStartPosition; }

private:
    void LookUp();

    bVector3 fStartPosition{0.0f, 0.0f, 0.0f};
    IVehicleInput* fInput = nullptr;
    IPursuitAI* fPursuitAI = nullptr;
};
