#pragma once
// The actions by which a police car (or a bully) acts on the suspect instead of merely following
// it: ramming it at an aim offset, meeting it head-on on an intercept course, and stopping at once
// when a pursuit ends. Each derives from AIAction and is registered in the action factory under
// its class name.
#include "game/ai/AIAction.h"
#include "game/ai/AIPerformanceLimiter.h"
#include "game/core/math/bVector.h"

class AITarget;
class IPursuitAI;
class IRigidBody;
class ITransmission;
class IVehicleInput;

// Where the suspect is and how it moves, as the contact actions see it. A suspect without a
// simable stands at the target's position, heads along the target's stored direction and has no
// speed.
struct AIContactSuspect {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 heading{0.0f, 0.0f, 0.0f}; // velocity direction at 1.388889 m/s or more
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
