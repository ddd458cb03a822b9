#pragma once
// The chase actions of a police car: AIActionPursuit (the abstract chase), AIActionPursuitOffRoad
// (the chase of the pursuit, pit, ram and pull-over goals, held to a catch-up speed and reacting
// to the suspect's speed with a delay) and AIActionFollow (a chase that keeps 5 m behind). Each
// think the chase turns its steering terms - the chase point with its lead and road following,
// the road edges, the obstacle ahead and the nearby vehicles - into a drive-to point and a desired
// speed; the mover and controls do the driving. Both concrete forms are registered in the action
// factory under their class names.
#include "game/ai/AIPerformance.h"
#include "game/ai/AIPerformanceLimiter.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class AITarget;
class IRigidBody;
class ITransmission;
class IVehicleInput;
class WRoadNav;

class AIActionPursuit : public AIActionPerformance {
public:
    static constexpr float kScore = 0.25f;
    static constexpr float kStartSpeed = 26.8218f;     // a freshly placed car starts at 60 mph
    static constexpr float kLeadTime = 0.3f;
    static constexpr float kNitrousHold = 1.5f;
    static constexpr float kNoLimit = 3.4028235e38f;
    // Opposition (m/s) of a correction against the chase below which the chase stays whole, and
    // the range over which its component along the correction fades out (10 to 35 km/h).
    static constexpr float kOpposeFull = 9.722222f;
    static constexpr float kOpposeRange = 6.944444f;
    static constexpr float kEdgeCap = 27.777779f;
    static constexpr float kAvoidCap = 44.444447f;
    static constexpr float kAvoidGainA = 2.7f;
    static constexpr float kAvoidGainB = 5.3f;
    static constexpr float kRoadReach = 4.0f;          // a chase point this far off the road is driven to directly

    AIActionPursuit(AIActionParams* params, const char* name);

    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override {}
    bool CanRun(float dt) override;
    void Notify(uint32_t mechanic) override;

    virtual bool CanEngage() const = 0;
    virtual AITarget* GetTarget() const;
    virtual float GetMaxSpeed(float dt);
    virtual float GetSuspectSpeed() const;

    // ---- the terms, by themselves ----
    // How much of the chase's component along a correction survives an opposition f (m/s).
    static float OppositionKeep(float f);
    // The chase W after a correction K: its component along K scaled by OppositionKeep when K
    // works against it.
    static bVector3 ApplyCorrection(const bVector3& chase, const bVector3& correction);
    // The push off the corridor edges at position p with velocity v (ground components).
    static bVector3 RoadEdgeTerm(const bVector3& p, const bVector3& v, const bVector3& left, const bVector3& right,
                                 const bVector3& roadDirection);
    // The push from an obstacle hit at distance h with normal n ahead of a car moving at v.
    static bVector3 ObstacleTerm(const bVector3& v, float hitDistance, const bVector3& normal);
    // The look-ahead length (m) of the obstacle cast at speed s.
    static float ObstacleLookAhead(float speed) { return speed + 10.0f < 80.0f ? speed + 10.0f : 80.0f; }
    // A body as a capsule along its longer horizontal axis.
    struct Capsule {
        bVector3 a, b, centre;
        float radius = 0.0f;
    };
    static Capsule CapsuleOf(const bMatrix4& transform, const bVector3& halfExtents);
    // The avoidance term against one neighbour; `gain` receives the anticipation factor h.
    static bVector3 AvoidancePair(const Capsule& own, const Capsule& other, const bVector3& ownVelocity,
                                  const bVector3& otherVelocity, float a, float b, float* gain = nullptr);
    // The push away from the vehicles of the action's avoidance list (each a capsule along its
    // longer horizontal axis), with the anticipation gains a and b.
    static bVector3 AvoidanceSum(const AIAction& action, float a, float b);
    // The approach scale of the chase along the lead: m the share of the way to the slot that runs
    // along the road, d the distance to the slot.
    static float ApproachScale(float m, float suspectSpeed, float d);
    // The desired velocity capped by the cornering speed the limits allow for its turn.
    bVector3 LimitCornering(const bVector3& desired, const bVector3& velocity) const;

    // ---- state ----
    bool GetAllowNitrous() const { return fAllowNitrous; }
    void SetAllowNitrous(bool on) { fAllowNitrous = on; }
    int GetNavOption() const { return fNavOption; }
    float GetNitrousHold() const { return fNitrousHold; }
    bool GetSuspectNitrous() const { return fSuspectNitrous; }
    float GetLeadTime() const { return fLeadTime; }
    // The last think's terms (for the tools and tests).
    const bVector3& GetChasePoint() const { return fChasePoint; }
    bool GetUsedRoad() const { return fUsedRoad; }

protected:
    void LookUp();
    bVector3 Position() const;
    bVector3 Velocity() const;
    ISimable* Suspect() const;
    bVector3 ChaseTerm();
    bVector3 AvoidanceTerm() const;
    bVector3 EdgeTerm() const;
    bVector3 ObstacleAhead() const;
    void ResetNav(int resetMode);

    IVehicleInput* fInput = nullptr;
    IRigidBody* fRigidBody = nullptr;
    ITransmission* fTransmission = nullptr;
    bool fAllowNitrous = true;
    int fNavOption = 3;
    float fNitrousHold = -1.0f;
    bool fSuspectNitrous = false;
    float fLeadTime = kLeadTime;
    bVector3 fChasePoint{0.0f, 0.0f, 0.0f};
    bool fUsedRoad = false;
};

// The suspect's speed as the police car perceives it: samples every 0.125 s in a ring of 16.
class AIPursuitSpeedHistory {
public:
    static constexpr int kSamples = 16;
    static constexpr float kPeriod = 0.125f;

    void Reset(float speed);
    void Add(float speed, float dt);
    float At(float delay) const;

    float GetLatest() const { return fLatest; }
    float GetSinceSample() const { return fSinceSample; }
    int GetNewest() const { return fNewest; }
    float GetSample(int i) const { return fSamples[i & (kSamples - 1)]; }

private:
    float fSamples[kSamples] = {};
    float fLatest = 0.0f;
    float fSinceSample = 0.0f;
    int fNewest = 0;
};

class AIActionPursuitOffRoad : public AIActionPursuit {
public:
    static constexpr float kSuspectTopSpeedScale = 1.6f;
    // The catch-up climb while the suspect burns nitrous.
    static constexpr float kSuspectNitrousRiseScale = 0.2f;
    static constexpr float kEngageRange = 60.0f;
    static constexpr float kEngageClosing = 38.88889f;

    explicit AIActionPursuitOffRoad(AIActionParams* params) : AIActionPursuit(params, "AIActionPursuitOffRoad") {}

    void Update(float dt) override;
    void Begin(float dt) override;
    bool CanEngage() const override;
    float GetMaxSpeed(float dt) override;
    float GetSuspectSpeed() const override;

    // The reaction delay (s) of the suspect speed: the level record's, 0 without a pursuit.
    virtual float ReactionDelay() const;

    const AIPursuitSpeedHistory& GetHistory() const { return fHistory; }
    const AIPerformanceLimiter& GetLimiter() const { return fLimiter; }

private:
    float CurrentSuspectSpeed() const;
    AIPursuitSpeedHistory fHistory;
    AIPerformanceLimiter fLimiter;
};

class AIActionFollow : public AIActionPursuit {
public:
    static constexpr float kFollowDistance = 5.0f;

    explicit AIActionFollow(AIActionParams* params) : AIActionPursuit(params, "AIActionFollow") {}
    void Begin(float dt) override;
    bool CanEngage() const override;
};
