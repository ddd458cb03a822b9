#pragma once
// IVehicleAI: the UCOM interface through which the rest of the game, and the AI's own goals,
// actions, movers and controls, read and command a vehicle's AI. AIVehicle implements it; the
// operations come in a fixed order, and every one has a do-nothing answer here (0, false, null or
// the zero vector) so that an object offering only a few of them stays small.
#include "game/ai/public/AISkill.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IPursuit;
class AIRoadBlock;
class AITarget;
class AIAvoidable;
class ISimable;
class IThreatTracker;
class ITrafficPattern;
class IVehicle;
class WRoadNav;
struct WRoadCookie;
namespace Attrib {
class Instance;
}

// The AI's target-state record: the cop car sets it, the pursuit vehicle switches it off, the
// traffic action and the road navigator read its flags. `enabled` asks the vehicle ahead to give
// way; `previousEnabled` is the value `enabled` had before the last state reset; `active` is the
// AI's own. The range and the lateral band [low, high] belong to the AI that set it.
struct AITargetState {
    bool enabled = false;
    bool previousEnabled = false;
    bool active = false;
    float range = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
};

class IVehicleAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IVehicleAI)

    // ---- the vehicle ----
    virtual ISimable* GetSimable() { return nullptr; }
    virtual IVehicle* GetVehicle() { return nullptr; }

    // ---- reverse and drive-request bits (1 steering, 2 throttle, 4 reverse, 8 pattern) ----
    // Starts reversing from a forward gear, or ends it from reverse, for `seconds`.
    virtual void SetReverseTime(float seconds) { (void)seconds; }
    virtual bool IsReversing() const { return false; }
    virtual bool IsInReverseGear() const { return false; }
    virtual uint32_t GetDriveFlags() const { return 0; }
    virtual void ClearDriveFlags() {}
    virtual void RequestReverse() {}
    virtual void RequestSteering() {}
    virtual void RequestThrottle() {}
    virtual void SetDriveFlags(uint32_t bits) { (void)bits; }
    // Decides the nitrous control from the speeds wanted and driven.
    virtual void UpdateNitrous() {}

    // ---- mover ----
    // The mover of that class name; with the current mover's name its controls are reset instead.
    virtual void SetMover(const char* className) { (void)className; }
    // "AIMoverPid" for levels 0-3, "AIMoverSimple" for 4, "AIMoverNone" otherwise.
    virtual void SetMoverByLevel(int level) { (void)level; }

    // ---- what the actions ask for ----
    virtual float GetDesiredSpeed() const { return 0.0f; }
    virtual void SetDesiredSpeed(float speed) { (void)speed; }
    // The speed limiter: a cap (m/s, 0 for none) on every desired speed the actions ask for, so
    // the car is never driven faster than it.
    virtual float GetSpeedLimit() const { return 0.0f; }
    virtual void SetSpeedLimit(float limit) { (void)limit; }
    // A speed an action starts the car at, held to the speed limit when one is set.
    float WithinSpeedLimit(float speed) const
    {
        const float limit = GetSpeedLimit();
        return limit > 0.0f && speed > limit ? limit : speed;
    }
    virtual const bVector3* GetDriveToPoint() const { return nullptr; }
    virtual void SetDriveToPoint(const bVector3& point) { (void)point; }
    virtual const bVector3* GetDriveVelocity() const { return nullptr; }
    virtual void SetDriveVelocity(const bVector3& velocity) { (void)velocity; }
    virtual const bVector3* GetDriveOffset() const { return nullptr; }
    virtual void SetDriveOffset(const bVector3& offset) { (void)offset; }
    virtual float GetLookAheadDistance() const { return 0.0f; }

    // ---- the drive-to navigator (the navigator that drives the AI's vehicle) ----
    virtual WRoadNav* GetDriveToNav() { return nullptr; }
    virtual bool IsPathClear() { return false; }
    virtual void AdvanceDriveToNav(float distance, const bVector3& heading, bool keepCookies, bool alongPath)
    {
        (void)distance, (void)heading, (void)keepCookies, (void)alongPath;
    }
    virtual void ReacquireRoad(float distance, bool keepBranchSettings, bool pathMode)
    {
        (void)distance, (void)keepBranchSettings, (void)pathMode;
    }
    virtual void ResetDriveToNav(int mode, bool keepBranchSettings) { (void)mode, (void)keepBranchSettings; }
    virtual bool WarpToRoad(int segment, int8_t lane, float fraction)
    {
        (void)segment, (void)lane, (void)fraction;
        return false;
    }
    virtual bool WarpToNav(const WRoadNav* nav)
    {
        (void)nav;
        return false;
    }
    virtual bool WarpTo(const bVector3& position, const bVector3& heading)
    {
        (void)position, (void)heading;
        return false;
    }
    // Receives the navigator's cookie trail: the working cookies (valid from `current` to `head` - 1;
    // the AI copies at most 68), the head and the current cookie's index; answers the AI's result
    // (the road navigator hands it on).
    virtual int SetCookieTrail(const WRoadCookie* cookies, int head, int current)
    {
        (void)cookies, (void)head, (void)current;
        return 0;
    }
    virtual float GetDistanceToDestination() { return 0.0f; }

    // ---- target and avoidance ----
    virtual AITarget* GetTarget() { return nullptr; }
    virtual bool IsTargetVisible() const { return false; }
    // Up to `capacity` of the objects the AI's avoidance record overlaps into `out`; the number
    // written.
    virtual int GetAvoidable(ISimable** out, int capacity)
    {
        (void)out, (void)capacity;
        return 0;
    }
    // The AI's avoidance record itself (its neighbour list), or null.
    virtual const AIAvoidable* GetAvoidableRecord() const { return nullptr; }
    virtual void SetAvoidRadius(float radius) { (void)radius; }

    // ---- performance ----
    // The car's top speed in metres per second; 0 while unknown.
    virtual float GetTopSpeed() const { return 0.0f; }
    virtual float GetAccelerationAt(float speed) const
    {
        (void)speed;
        return 0.0f;
    }
    // Two rays ahead of the front corners; true when either hit (the hit points written).
    virtual bool ProbeAhead(bVector3* leftHit, bVector3* rightHit)
    {
        (void)leftHit, (void)rightHit;
        return false;
    }
    virtual bool IsLineBlocked(const bVector3& point)
    {
        (void)point;
        return false;
    }
    virtual float GetStuckTime() const { return 0.0f; }
    // The stuck time counts the time thought since the vehicle's reset: a car that has not thought
    // since then starts its actions from their launch speeds.
    bool HasThoughtSinceReset() const { return GetStuckTime() > 0.0f; }

    // ---- activation ----
    virtual void Activate(bool simplePhysics) { (void)simplePhysics; }
    virtual void Deactivate() {}
    // Non-strict asks arm the 8 s threshold until the next state reset; strict asks use 10 s.
    virtual bool IsStuck(bool strict)
    {
        (void)strict;
        return false;
    }
    // The vehicle's AI tuning record, or null.
    virtual const Attrib::Instance* GetAttributes() { return nullptr; }
    // The vehicle's simulation mode is 3 (moved by its AI without physics).
    virtual bool IsSimplePhysics() { return false; }

    // ---- pursuit and road block ----
    virtual IPursuit* GetPursuit() { return nullptr; }
    virtual void SetPursuit(IPursuit* pursuit) { (void)pursuit; }
    virtual void SetRoadBlock(AIRoadBlock* roadBlock) { (void)roadBlock; }
    // Where to be relative to the target (writable), or null.
    virtual bVector3* GetTargetOffset() { return nullptr; }
    virtual AIRoadBlock* GetRoadBlock() { return nullptr; }
    virtual float GetStunTime() const { return 0.0f; }
    virtual void SetStunTime(float seconds) { (void)seconds; }

    // ---- the road ahead ----
    // The road point `time` seconds of driving plus `extra` metres ahead (never more than 500 m).
    virtual const bVector3* GetPointAhead(float time, float extra)
    {
        (void)time, (void)extra;
        return nullptr;
    }
    virtual const bVector3* GetFarRoadPoint() { return nullptr; }
    virtual const bVector3* GetFarRoadDirection() { return nullptr; }
    // The navigators at the vehicle's own road position and a little ahead of it.
    virtual WRoadNav* GetRoadNav() { return nullptr; }
    virtual WRoadNav* GetRoadNavAhead() { return nullptr; }
    // Whether the two road navigators describe the road the car is on now: a car that left the
    // roads (no road within the road search's reach) keeps the navigators of the road it left.
    virtual bool IsOnItsRoad() { return true; }

    // ---- goal and action (by name key, the UCrc32 of the class name; 0 is none) ----
    virtual bool IsGoal(uint32_t key) const
    {
        (void)key;
        return false;
    }
    virtual void GetGoalKey(uint32_t* key) const { *key = 0; }
    virtual const char* GetGoalName() const { return ""; }
    // The goal of that key; the current key changes nothing, the empty key leaves no goal.
    virtual void SetGoal(uint32_t key) { (void)key; }
    virtual bool GoalFlag() const { return false; }
    virtual void ApplyGoalSettings() {}
    // A target given after the goal: when the AI has not thought since its reset, the target's
    // sight line is tested now and the goal chooses its action again, so that an action that can
    // take the target on begins before the first think, as a freshly reset car's action does
    // when its target comes first (a ram or a chase then begins at its launch speed). After a
    // think it changes nothing: the next think chooses as usual.
    virtual void OnTargetGiven() {}
    // Whether the current action is the one with that name key.
    virtual bool IsAction(uint32_t key) const
    {
        (void)key;
        return false;
    }
    virtual void GetActionKey(uint32_t* key) const { *key = 0; }
    virtual const char* GetActionName() const { return ""; }

    // ---- skill and race ----
    // The skill triple; its third value is the torque bonus an AI perpetrator gets while it
    // catches up (0..1: it scales the drive torque and the nitrous use; always 0 for the player).
    virtual const AISkill& GetSkill() const { return NoSkill(); }
    virtual const AICatchUp& GetCatchUp() const { return NoCatchUp(); }
    // The factor on race-shortcut chances, in [0, 1].
    virtual float GetEffectiveSkill() const { return 0.0f; }
    virtual float GetRacePercentComplete() const { return 0.0f; }

    // ---- events ----
    // A part or load came off (the sound side hears it).
    virtual bool HasLostPart() const { return false; }
    virtual void SetLostPart(bool lost) { (void)lost; }
    // The vehicle lies in a zone of the kind the AI marks (highways: the road code drives such
    // stretches by lane count).
    virtual bool IsInZone() const { return false; }

    // ---- traffic pattern ----
    virtual void JoinPattern(ITrafficPattern* pattern) { (void)pattern; }
    // With a pattern: when told, the pattern removes the vehicle; the AI forgets it.
    virtual bool LeavePattern(bool tellPattern)
    {
        (void)tellPattern;
        return false;
    }
    virtual ITrafficPattern* GetPattern() { return nullptr; }
    // The vehicle belongs to a traffic pattern (the traffic engine pauses meanwhile).
    virtual bool HasPattern() const { return false; }
    virtual bool SetPatternSlot(int a, int b)
    {
        (void)a, (void)b;
        return false;
    }
    // Refused while a blend still runs.
    virtual bool BlendToPatternSlot(int a, int b, float duration)
    {
        (void)a, (void)b, (void)duration;
        return false;
    }
    virtual void GetPatternSlot(int* a, int* b) const { *a = *b = -1; }
    virtual void GetPatternTargetSlot(int* a, int* b) const { *a = *b = -1; }
    virtual void SetPatternLane(int lane) { (void)lane; }
    virtual int GetPatternLane() const { return 0; }
    virtual void SetPatternSpeed(float speed) { (void)speed; }
    virtual float GetPatternSpeed() const { return 0.0f; }
    virtual const bVector3* GetPatternPosition(bVector3* out)
    {
        *out = bVector3{0.0f, 0.0f, 0.0f};
        return out;
    }
    virtual const bVector3* GetPatternDirection(bVector3* out)
    {
        *out = bVector3{0.0f, 0.0f, 0.0f};
        return out;
    }
    virtual bool IsPatternBlending() const { return false; }
    virtual float GetPatternBlend() const { return 1.0f; }
    virtual AITargetState* GetTargetState() { return nullptr; }

    // ---- driver ----
    virtual bool IsCop() { return false; }
    virtual bool IsDriverSubclass3() const { return false; }
    virtual bool IsDriverSubclass1() const { return false; }
    virtual bool IsDriverSubclass2() const { return false; }
    virtual bool IsDriverSubclass4() const { return false; }
    // The player car's driving assist, asked by its chassis every step with the car record (its
    // `Attrib::Instance` tuning record, or null), the impulse flag, the reference speed (the
    // forward speed of the chassis's last step) and the step; true while it acts (the car drifts).
    virtual bool DriverAssist(const void* carRecord, bool impulse, float referenceSpeed, float dt)
    {
        (void)carRecord, (void)impulse, (void)referenceSpeed, (void)dt;
        return false;
    }
    // The turn signal: 0 none, 1 left, 2 right, 3 both (hazards); setting one lights it for 5 s.
    virtual int GetLaneSignal() const { return 0; }
    virtual void SetLaneSignal(int signal) { (void)signal; }

    // ---- waypoints ----
    virtual int GetWaypointCount() const { return 0; }
    // The index-th queued point; the zero vector beyond the list.
    virtual const bVector3* GetWaypoint(int index) const
    {
        (void)index;
        return &Zero();
    }
    virtual void AddWaypoint(const bVector3& point) { (void)point; }
    virtual void ClearWaypoints() {}

    // ---- the rigid body ----
    virtual bVector3 GetAngularVelocity() { return Zero(); }
    virtual bVector3 GetVelocity() { return Zero(); }
    virtual bVector3 GetPosition() { return Zero(); }
    virtual bMatrix4 GetMatrix()
    {
        bMatrix4 m{};
        return m;
    }
    virtual bVector3 GetForwardVector() { return Zero(); }
    virtual bVector3 GetUpVector() { return Zero(); }
    virtual bVector3 GetRightVector() { return Zero(); }
    // The drive-to navigator's lane width and the vehicle's signed offset from its middle.
    virtual void GetLaneOffset(float* width, float* offset)
    {
        *width = 0.0f;
        *offset = 0.0f;
    }

    // ---- further operations the pursuit and the scripts use ----
    // The threat the pursuit sees in the car, or null; and its one-time recruitment of a unit.
    virtual IThreatTracker* GetThreatTracker() { return nullptr; }
    virtual void RecruitOnce() {}
    // The drive-to navigator drops its pending path searches (for callers that cannot reach the
    // road code themselves).
    virtual void CancelPathSearch() {}

protected:
    static const bVector3& Zero()
    {
        static const bVector3 zero{0.0f, 0.0f, 0.0f};
        return zero;
    }
    static const AISkill& NoSkill()
    {
        static const AISkill none;
        return none;
    }
    static const AICatchUp& NoCatchUp()
    {
        static const AICatchUp none;
        return none;
    }
};
