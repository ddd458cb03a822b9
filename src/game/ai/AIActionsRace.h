#pragma once
// The actions that drive fast along the road: racing, leading a target, fleeing the player,
// outrunning him, racing on a highway, and chasing or fleeing a target (the chase family). All are
// built on the performance limits of AIActionPerformance: the road's curvature, the skill and the
// car's matched values give the desired speed; the matched acceleration, the car's nitrous figures
// and the trend of the wanted speed decide the nitrous. Each is registered in the action factory
// under its class name.
//
// AIActionRaceDriving is the shared base of the two families (AIActionRace and its kin, and
// AIActionRaceChase with AIActionChase): the looked-up interfaces, the speeds it measured and
// wanted, the nitrous timer, its 0.25-s road task and the steps both families take the same way.
#include "game/ai/AIPerformance.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>

class AITarget;
class IChassis;
class IEngine;
class IPerpetrator;
class IRigidBody;
class IVehicleInput;
class WRoadNav;
struct WRoadCookieTrail;

class AIActionRaceDriving : public AIActionPerformance {
public:
    // The steering term's gain on the turn measure: sharpened for steering kind 2.
    static constexpr float kSteerGain = 0.015f;
    static constexpr float kSteerGainSharp = 0.02f;
    // The road task's period (s) and simulation phase.
    static constexpr float kTaskPeriod = 0.25f;
    static constexpr int32_t kTaskPhase = 8;
    // Cornering: the angle to the steering point above which the car eases off (degrees), the
    // range over which it eases off completely, the speed it needs, and how far ahead along the
    // road the corner point lies.
    static constexpr float kCornerAngle = 35.0f;
    static constexpr float kCornerRange = 25.0f;
    static constexpr float kCornerSpeed = 15.0f;
    static constexpr float kCornerPoint = 5.0f;
    // A car off the road makes for its planned line's point this many times its distance from
    // the line further on, so it meets the line at no more than the cornering angle (some 34
    // degrees); never further on than kJoinReach (or the look-ahead distance), so a car far out
    // heads back to the road first.
    static constexpr float kJoinSlant = 1.5f;
    static constexpr float kJoinReach = 30.0f;
    // How far outside its line's corridor (the road the line runs on) a car must be for that: one
    // knocked just over the road's edge heads straight back onto it.
    static constexpr float kJoinOutside = 5.0f;

    AIActionRaceDriving(AIActionParams* params, const char* name, float score);
    ~AIActionRaceDriving() override;

    bool IsFinished() const override { return false; }
    void Notify(uint32_t mechanic) override;
    // The road task: the family's periodic work.
    bool OnTask(int32_t task, float dt) override;

    // ---- the rules, by themselves ----
    // How far ahead the car steers: 0.45 s of its forward speed, at least 20 m in simple physics
    // (else 2 m), at most 70 m.
    static float LookAheadDistance(float forwardSpeed, bool simplePhysics);
    // The steering point of a car at `p` farther than `L` from its planned line (the trail's
    // cookies from `first` on): the line's point further on, along the line, from its point
    // nearest the car, by kJoinSlant x the car's distance from the line (within L and
    // max(L, kJoinReach)); the line's end when it is shorter. False (nothing written) when the
    // car lies within L of the line, or inside the line's corridor or less than kJoinOutside
    // outside it.
    static bool JoinPoint(const WRoadCookieTrail& trail, int first, const bVector3& p, float L, bVector3* out);
    // Easing off for a sharp turn: `angle` (degrees) between the car's facing and its steering
    // point. speedFactor multiplies the desired speed; blend is how far the steering point moves
    // toward the corner point (u x (1 - 15 / speed)). Not applied at 35 degrees or less.
    struct Cornering {
        bool applied = false;
        float speedFactor = 1.0f;
        float blend = 0.0f;
    };
    static Cornering CorneringFor(float angle, float forwardSpeed);
    // The nitrous decision's inputs: the car's speeds and the limits, the engine, the timer.
    struct NitrousInputs {
        bool limitsReady = false;
        bool hasEngine = false;
        bool on = false;          // the nitrous input is set and the engine has charge
        bool fullRatio = false;   // the chase family while pursued or fleeing
        bool hasEntity = false;   // a driver object drives the car
        bool onPath = false;      // the navigator follows a path
        bool triggerAhead = false;
        float speed = 0.0f;       // forward speed
        float limitSpeed = 0.0f;
        float lastSpeed = 0.0f;
        float accel = 0.0f;       // measured
        float desiredSpeed = 0.0f;
        float desiredAccel = 0.0f;
        float charge = 0.0f;      // the engine's nitrous level, 0..1
        float skill = 0.0f;       // adjusted skill
        float curve = 0.0f;       // nitrousCurve at the skill
        float timer = 0.0f;       // nitrousTimer
        float matchedDuration = 0.0f, matchedBoost = 0.0f;
        float fullDuration = 0.0f, fullBoost = 0.0f;
    };
    // Seconds of nitrous the car may still burn before it keeps its reserve (0: none).
    static float NitrousReserve(const NitrousInputs& in);
    static bool NitrousWanted(const NitrousInputs& in);
    // The timer counts up while nitrous is wanted and down while not, from 0 at each change.
    static float NitrousTimerStep(float timer, bool want, float dt);

    // ---- state ----
    float GetLimitSpeed() const { return fLimitSpeed; }
    float GetPrevLimitSpeed() const { return fPrevLimitSpeed; }
    float GetLastSpeed() const { return fLastSpeed; }
    float GetAccel() const { return fAccel; }
    float GetNitrousTimer() const { return fNitrousTimer; }
    float GetSteerGain() const { return fSteerGain; }
    float GetMaxSpeed() const { return fMaxSpeed; }
    float GetAccelScale() const { return fAccelScale; }
    int32_t GetTask() const { return fTask; }
    bool IsCornering() const { return fCornering; }
    float GetDesiredAccel() const { return fDesiredAccel; }
    const bVector3& GetLastRoutePoint() const { return fLastRoutePoint; }

protected:
    // The work of the road task.
    virtual void PeriodicWork() {}

    // The common enter and exit steps: the navigator in `navMode` with `laneOption`, its trail
    // restarted, the limits refreshed, the speeds taken from the car, the task added and the
    // racing drive settings applied.
    void BeginDriving(int navMode, int laneOption);
    void EndDriving(int laneOption);
    // Whether the car stands on a road, tested with a navigator placed in `navMode`.
    bool OnRoad(int navMode);
    // Whether a navigator placed at the car in `navMode` finds a road segment (the nearest one
    // within the network's search windows), however far the car stands from it.
    bool FindsRoad(int navMode);
    // The performance limits' desired speed (and fDesiredAccel), the measured acceleration and the
    // speed history: limitSpeed from the turn measure at the car (0 while the navigator stops).
    float UpdateSpeeds(float dt);
    // The steering point L ahead of the car on the navigator's trail (10 m along the facing
    // without one; `onTrail`, when given, says which). With `joinNavMode` (0 or more), a car off
    // the road (tested with a navigator in that mode) and farther than L from the trail steers
    // for the trail's join point (JoinPoint).
    bVector3 LookAheadPoint(bool* onTrail = nullptr, int joinNavMode = -1);
    // The way the drive-to navigator runs along the road where the car is (level, unit): its
    // trail's sample at the car, else its own direction; zero without a navigator.
    bVector3 RoadDirectionAtCar() const;
    // Eases off for a sharp turn: scales `speed` and moves `point` toward the road ahead.
    void ApplyCornering(bVector3* point, float* speed);
    // Decides the nitrous and sets the input.
    void UpdateNitrous(float dt, bool fullRatio);
    // The route search of a target point: stops the car (true) while the race status holds its
    // racers, else keeps or restarts the path to the target's point.
    bool UpdateRoute(AITarget* target);
    void Apply(const bVector3& point, float speed);

    bVector3 Position() const;
    bVector3 Velocity() const;
    bVector3 Forward() const;
    float ForwardSpeed() const;
    WRoadNav* Nav() const;
    bool Destroyed() const;
    bool RaceTriggerAhead(bool on) const;
    void LookUp();

    IRigidBody* fRigidBody = nullptr;
    IEngine* fEngine = nullptr;
    IVehicleInput* fInput = nullptr;
    IChassis* fChassis = nullptr;
    IPerpetrator* fPerpetrator = nullptr;
    float fAccel = 0.0f;
    float fLastSpeed = 0.0f;
    float fLimitSpeed = 0.0f;
    float fPrevLimitSpeed = 0.0f;
    bVector3 fLastRoutePoint{0.0f, 0.0f, 0.0f};
    float fNitrousTimer = 0.0f;
    float fSteerGain = kSteerGain;
    float fMaxSpeed = 0.0f;
    float fAccelScale = 0.0f;
    int32_t fTask = 0;
    bool fCornering = false;
    float fDesiredAccel = 0.0f;
    // The scratch navigator of the road test (made once).
    std::unique_ptr<WRoadNav> fProbe;
};

// Races along the road.
class AIActionRace : public AIActionRaceDriving {
public:
    // How far ahead the navigator runs and the avoidance reaches (m).
    static constexpr float kRoadRange = 175.0f;
    // How far short of a road's end the navigator stops when the route ends there (m).
    static constexpr float kRouteEndMargin = 1.0f;

    explicit AIActionRace(AIActionParams* params) : AIActionRace(params, "AIActionRace", 0.0f) {}
    AIActionRace(AIActionParams* params, const char* name, float score);

    void Update(float dt) override;
    void Begin(float dt) override;
    void End(float dt) override;
    bool CanRun(float dt) override;

    // The family's choices.
    virtual int GetNavMode() const { return 4; }
    virtual int GetLaneOption() const { return 0; }
    virtual bVector3 GetPreferredDirection() const { return bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void Reacquire();
    // Routed: the target is a waypoint point, or the race keeps its spawns on the route.
    virtual bool IsRouteMode();
    virtual AITarget* GetAITarget();

protected:
    void PeriodicWork() override { Reacquire(); }

private:
    // Off the road, with no steering point on the navigator's trail ahead of it (a car run wide
    // and facing away from the road) or no road found near it at all: steers for the road (the
    // navigator's point, else where it last was) no faster than it takes a corner.
    void ReturnToRoad(bool onTrail, bVector3* point, float* speed);
    // The look-ahead of a car on the race route where the road ends within its reach: the
    // navigator advances only to just short of the end (and is brought back to the car when it
    // has turned there). False when the road goes on, for the plain advance.
    bool AdvanceShortOfRouteEnd(const bVector3& heading);

    bVector3 fLastRoadPoint{0.0f, 0.0f, 0.0f};
    bool fHasLastRoadPoint = false;
};

// Races like AIActionRace while it and its target are on the same road segment (where the cars
// are, not where their navigators run ahead).
class AIActionLead : public AIActionRace {
public:
    explicit AIActionLead(AIActionParams* params) : AIActionRace(params, "AIActionLead", 0.25f) {}
    bool IsFinished() const override;
    bool CanRun(float dt) override;
};

// The weave of the flee and outrun actions, and the bump memory they share.
class AIActionWeaving : public AIActionRace {
public:
    static constexpr float kBumpTime = 2.0f;

    AIActionWeaving(AIActionParams* params, const char* name) : AIActionRace(params, name, 0.0f) {}
    bVector3 GetPreferredDirection() const override { return fWeaveDirection; }

    // One weave step toward ±`amplitude` at `rate` degrees per second per degree of amplitude:
    // the angle rests one step at each limit before it turns back (the rate flips).
    static float WeaveStep(float angle, float* direction, float amplitude, float rate, float dt);
    // The flee's amplitude (degrees) at a distance from the player: 0 within 50 m, 80 from 150 m.
    static float FleeAmplitude(float distance);
    // The outrun's amplitude: from 80 x skill at 15 m to 80 at 100 m.
    static float OutrunAmplitude(float distance, float skill);

    float GetWeaveAngle() const { return fWeaveAngle; }
    float GetWeaveRate() const { return fWeaveRate; }
    bool GetBump() const { return fBump; }
    float GetBumpTimer() const { return fBumpTimer; }

protected:
    void BumpStep(float dt);
    // The weave direction: the navigator's road direction turned by the weave angle (unturned while
    // the bump flag holds), level.
    void UpdateWeaveDirection();
    // The distance to the player (the first human vehicle), -1 without one.
    float PlayerDistance() const;

    float fWeaveAngle = 0.0f;
    float fWeaveRate = 1.0f;
    bVector3 fWeaveDirection{0.0f, 0.0f, 0.0f};
    bool fBump = true;
    float fBumpTimer = kBumpTime;
};

// Races away from the player, weaving while he is near and turning away from him.
class AIActionFlee : public AIActionWeaving {
public:
    static constexpr float kRange = 150.0f;
    static constexpr float kRerouteTime = 4.0f;

    explicit AIActionFlee(AIActionParams* params) : AIActionWeaving(params, "AIActionFlee") {}
    void Update(float dt) override;
    void Begin(float dt) override;
    void Reacquire() override {}

    // The weave at a player distance (d < 0: no player).
    void Weave(float distance, float dt);
    float GetRerouteTimer() const { return fRerouteTimer; }

private:
    // Turns the navigator away from a player the car meets head on.
    void TurnAway();
    float fRerouteTimer = kRerouteTime;
};

// Races ahead of the player, weaving while he is within 900 m, turning round when it heads against
// the road.
class AIActionOutrun : public AIActionWeaving {
public:
    static constexpr float kRange = 900.0f;
    // How far on the navigator is placed when the car turns round.
    static constexpr float kTurnRoundAdvance = 15.0f;

    explicit AIActionOutrun(AIActionParams* params) : AIActionWeaving(params, "AIActionOutrun") {}
    void Update(float dt) override;
    void Begin(float dt) override;

    void Weave(float distance, float skill, float dt);

private:
    void TurnRound();
};

// Races on a highway, keeping its direction of travel once its navigator came to a stop.
class AIActionRaceHighway : public AIActionRace {
public:
    explicit AIActionRaceHighway(AIActionParams* params) : AIActionRace(params, "AIActionRaceHighway", 0.0f) {}
    void Update(float dt) override;
    void Begin(float dt) override;
    void End(float dt) override;
    int GetNavMode() const override { return fKeepDirection ? 4 : 2; }
    bVector3 GetPreferredDirection() const override { return fDirection; }
    void Reacquire() override {}
    bool IsRouteMode() override { return false; }

    bool GetKeepDirection() const { return fKeepDirection; }
    bool GetReseed() const { return fReseed; }
    const bVector3& GetRememberedDirection() const { return fDirection; }

private:
    bool fReseed = true;
    bool fKeepDirection = false;
    bVector3 fDirection{0.0f, 0.0f, 0.0f};
};

// Races toward a target (chase) or away from it (flee): the pursuit's target, the player.
class AIActionRaceChase : public AIActionRaceDriving {
public:
    // The flee point's distance behind the player, and the ranges that keep the previous one.
    static constexpr float kFleeDistance = 500.0f;
    static constexpr float kFleeKeep = 60.0f;
    static constexpr float kFleeKeepFar = 450.0f;
    static constexpr float kReplanAdvance = 30.0f;
    // The lead ahead of a target beside the car, gone at 40 m.
    static constexpr float kLead = 15.0f;
    static constexpr float kLeadRange = 40.0f;

    explicit AIActionRaceChase(AIActionParams* params) : AIActionRaceChase(params, "AIActionRaceChase", 0.0f) {}
    AIActionRaceChase(AIActionParams* params, const char* name, float score);

    void Update(float dt) override;
    void Begin(float dt) override;
    void End(float dt) override;
    bool CanRun(float dt) override;

    virtual AITarget* GetAITarget();
    virtual bool IsFleeing();
    virtual bool IsPursued();
    virtual bool AimsAhead();
    virtual bool ReplansOnSegment() const { return true; }
    virtual bool LeadsTarget() const { return false; }
    virtual int GetLaneOption() const { return 0; }

    // ---- the rules, by themselves ----
    // How far the navigator runs ahead (and the avoidance reaches) at a wanted speed: 30 m + 0.7 s,
    // 30 m at rest, at most 100 m.
    static float AdvanceDistance(float limitSpeed);
    // How far ahead of the target the chase aims at a distance from it.
    static float LeadDistance(float distance);
    // The speed of a pursuer following its target: `along` and `lateral` where the target lies
    // from the car, `headingDot` how well the headings agree; never above limitSpeed.
    static float FollowSpeed(float limitSpeed, float targetSpeed, float along, float lateral, float headingDot,
                             float maxSpeed);

    bool GetFleeingState() const { return fFleeing; }
    bool GetPursuedState() const { return fPursued; }
    const bVector3& GetChasePoint() const { return fChasePoint; }

protected:
    void PeriodicWork() override;

private:
    // Chooses the chase point and re-plans the navigator; the direction to advance it along.
    bVector3 Plan(AITarget* target, bool* stop);

    bool fFleeing = false;
    bool fPursued = false;
    bVector3 fChasePoint{0.0f, 0.0f, 0.0f};
};

// Chases its target, always: leads it, keeps its own speed, places the navigator toward it.
class AIActionChase : public AIActionRaceChase {
public:
    explicit AIActionChase(AIActionParams* params) : AIActionRaceChase(params, "AIActionChase", 0.0f) {}
    bool IsFleeing() override { return false; }
    bool IsPursued() override { return true; }
    bool AimsAhead() override { return false; }
    bool ReplansOnSegment() const override { return false; }
    bool LeadsTarget() const override { return true; }
    int GetLaneOption() const override { return 3; }
};
