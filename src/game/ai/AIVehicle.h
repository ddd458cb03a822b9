#pragma once
// AIVehicle: the behaviour that drives a vehicle (the mechanic BEHAVIOR_MECHANIC_AI); every
// vehicle AI class derives from it. It owns the vehicle's goal, mover, target, three road
// navigators and driving controls, and makes the vehicle avoidable. It runs on two schedules: the
// "AI Think" task (phase 7, at a per-family rate), in which the drive-request bits are cleared and
// the class thinks, and the behaviour's step on every tick, in which the mover drives while a bit
// is set and simple physics moves a vehicle taken out of the physics engine (simulation mode 3).
#include "game/ai/AIAvoidable.h"
#include "game/ai/AIComCache.h"
#include "game/ai/AIFramework.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/world/WRoadCookie.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class AIGoal;
class AIMover;
class AITarget;
class AITuning;
namespace Pellian {
struct Message;
}

class AIVehicle : public VehicleBehavior,
                  public IVehicleAI,
                  public IVehicleInput,
                  public IAvoidableAI,
                  public AIAvoidable {
public:
    // The families whose think tasks are spread over the ticks by a rotating start offset.
    enum class Family { kPerpetrator, kPursuit, kTraffic };
    // The rates of the families' think tasks (perpetrators every 2nd tick, pursuers every 8th,
    // traffic every 5th).
    static constexpr float kPerpetratorRate = 0.5f, kPursuitRate = 0.125f, kTrafficRate = 0.2f;
    static constexpr int32_t kThinkPhase = 7;
    // Drive-request bits.
    enum DriveBits : uint32_t { kDriveSteering = 1, kDriveThrottle = 2, kDriveReverse = 4, kDrivePattern = 8 };
    static constexpr int kPerformanceSamples = 10;
    // Cookies a navigator's trail hands over (the copy has room for one more).
    static constexpr int kTrailCopy = kCookieCapacity;
    // The message that asks a vehicle AI to re-decide its physics mode, and its port.
    static const uint32_t kCheckSimplePhysicsType;
    static const uint32_t kPort;
    // The per-vehicle rotating offset of a family: the family's counter, which then advances by
    // the family's rate and drops back to 0 past 1.0 (perpetrators: above 1.0; the others: at 1.0
    // or above).
    static float NextThinkOffset(Family family);
    // Back to offset 0 for every family (tests).
    static void ResetThinkOffsets();

    // `interfaceCount`: interfaces a subclass adds beyond the AI's own three. The think task runs
    // per tick at `rate` from `offset`; it is told the time since its last run.
    AIVehicle(const BehaviorParams& params, float rate, float offset, size_t interfaceCount = 0);
    ~AIVehicle() override;

    // ---- Behavior ----
    void Reset() override;
    void OnOwnerDetached(IAttachable* other) override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    void OnPause() override;
    void OnUnPause() override;
    // The think task.
    bool OnTask(int32_t task, float dt) override;

    // ---- the class's own steps ----
    // The class's think (the base: CheckSimplePhysics).
    virtual void Think(float dt);
    // True when more than 2 s of simulated time have passed since `time`.
    virtual bool IsTimeout(float time) const;
    virtual void Drive(float dt);
    virtual void UpdatePattern(float dt);
    virtual void ResetState();
    virtual bool CanUseSimplePhysics() const { return true; }
    virtual bool WantsSimplePhysics() const { return false; }
    // True when the vehicle lies in a highway zone.
    virtual bool CheckZone();
    // The switch between full and simple physics (the base think and the message's handler).
    void CheckSimplePhysics();
    // The motion in simulation mode 3.
    void MoveSimple(float dt);
    // True when the two points are more than 200 m apart, or a world segment between them (both
    // raised by `lift`) hits farther than sqrt(tolerance) from the raised end point.
    bool IsRayBlocked(const bVector3& from, const bVector3& to, float lift, float tolerance) const;
    void UpdateBlockedAhead();
    void UpdateTargetVisible();
    void UpdateRoadInfo();
    // How far the navigator lies ahead of the point along its path, node to node.
    static float PathDistanceToNav(const WRoadNav& nav, const bVector3& p);
    // The point's place across the navigator's segment as a lane offset of the navigator.
    static float VehicleLaneOffset(const WRoadNav& nav, const bVector3& p);
    // The body lies within reach of the nearest point of its road navigator's segment (its middle
    // line or its curve; 5 m on a segment with flag bit 0, else 20 m), both road navigators being
    // placed.
    bool IsNearRoadNav() const;
    // Whether the road navigators keep cookie trails and the road search keeps to the race
    // route: cookies are switched on while gameplay has marked a race route, and only for an
    // active perpetrator. Without a route no segment carries the route mark, so a search kept to
    // it would never find the road the car is on.
    bool UsesCookies() const;

    // ---- IVehicleAI ----
    ISimable* GetSimable() override { return Behavior::GetOwnerSimable(); }
    IVehicle* GetVehicle() override { return VehicleBehavior::GetVehicle(); }
    void SetReverseTime(float seconds) override;
    bool IsReversing() const override { return fReverseTimer > 0.0f; }
    bool IsInReverseGear() const override;
    uint32_t GetDriveFlags() const override { return fDriveFlags; }
    void ClearDriveFlags() override { fDriveFlags = 0; }
    void RequestReverse() override { fDriveFlags |= kDriveReverse; }
    void RequestSteering() override { fDriveFlags |= kDriveSteering; }
    void RequestThrottle() override { fDriveFlags |= kDriveThrottle; }
    void SetDriveFlags(uint32_t bits) override { fDriveFlags = bits; }
    void UpdateNitrous() override;
    void SetMover(const char* className) override;
    void SetMoverByLevel(int level) override;
    float GetDesiredSpeed() const override { return fDesiredSpeed; }
    void SetDesiredSpeed(float speed) override { fDesiredSpeed = fSpeedLimit > 0.0f ? std::min(speed, fSpeedLimit) : speed; }
    float GetSpeedLimit() const override { return fSpeedLimit; }
    void SetSpeedLimit(float limit) override
    {
        fSpeedLimit = limit > 0.0f ? limit : 0.0f;
        SetDesiredSpeed(fDesiredSpeed);
    }
    const bVector3* GetDriveToPoint() const override { return &fDriveToPoint; }
    void SetDriveToPoint(const bVector3& point) override;
    const bVector3* GetDriveVelocity() const override { return &fDriveVelocity; }
    void SetDriveVelocity(const bVector3& velocity) override { fDriveVelocity = velocity; }
    const bVector3* GetDriveOffset() const override { return &fDriveOffset; }
    void SetDriveOffset(const bVector3& offset) override { fDriveOffset = offset; }
    float GetLookAheadDistance() const override;
    WRoadNav* GetDriveToNav() override { return fDriveToNav; }
    bool IsPathClear() override;
    void AdvanceDriveToNav(float distance, const bVector3& heading, bool keepCookies, bool alongPath) override;
    void ReacquireRoad(float distance, bool keepBranchSettings, bool pathMode) override;
    void ResetDriveToNav(int mode, bool keepBranchSettings) override;
    bool WarpToRoad(int segment, int8_t lane, float fraction) override;
    bool WarpToNav(const WRoadNav* nav) override;
    bool WarpTo(const bVector3& position, const bVector3& heading) override;
    int SetCookieTrail(const WRoadCookie* cookies, int head, int current) override;
    float GetDistanceToDestination() override;
    AITarget* GetTarget() override { return fTarget; }
    bool IsTargetVisible() const override { return fTargetVisible; }
    int GetAvoidable(ISimable** out, int capacity) override;
    const AIAvoidable* GetAvoidableRecord() const override { return this; }
    void SetAvoidRadius(float radius) override { fAvoidRadius = radius; }
    float GetTopSpeed() const override { return fTopSpeed; }
    float GetAccelerationAt(float speed) const override;
    bool ProbeAhead(bVector3* leftHit, bVector3* rightHit) override;
    bool IsLineBlocked(const bVector3& point) override;
    float GetStuckTime() const override { return fStuckTime; }
    void Activate(bool simplePhysics) override;
    void Deactivate() override;
    bool IsStuck(bool strict) override;
    const Attrib::Instance* GetAttributes() override;
    bool IsSimplePhysics() override;
    IPursuit* GetPursuit() override { return fPursuit; }
    // The threat tracker is the car's pursuit; its recruitment is the pursuit's.
    IThreatTracker* GetThreatTracker() override { return fPursuit != nullptr ? fPursuit->GetThreatTracker() : nullptr; }
    void RecruitOnce() override
    {
        if (fPursuit != nullptr)
            fPursuit->AddRoadBlockCops();
    }
    void SetPursuit(IPursuit* pursuit) override;
    void SetRoadBlock(AIRoadBlock* roadBlock) override;
    bVector3* GetTargetOffset() override { return &fTargetOffset; }
    AIRoadBlock* GetRoadBlock() override { return fRoadBlock; }
    float GetStunTime() const override { return fStunTime; }
    void SetStunTime(float seconds) override { fStunTime = seconds; }
    const bVector3* GetPointAhead(float time, float extra) override;
    const bVector3* GetFarRoadPoint() override;
    const bVector3* GetFarRoadDirection() override;
    WRoadNav* GetRoadNav() override;
    WRoadNav* GetRoadNavAhead() override;
    bool IsOnItsRoad() override;
    bool IsGoal(uint32_t key) const override { return key == fGoalKey; }
    void GetGoalKey(uint32_t* key) const override { *key = fGoalKey; }
    const char* GetGoalName() const override;
    void SetGoal(uint32_t key) override;
    void OnTargetGiven() override;
    bool GoalFlag() const override;
    void ApplyGoalSettings() override;
    bool IsAction(uint32_t key) const override;
    void GetActionKey(uint32_t* key) const override;
    const char* GetActionName() const override;
    // The base AI's shared records of zeros (the racing classes answer their own).
    const AISkill& GetSkill() const override { return AIFramework::EmptySkill(); }
    const AICatchUp& GetCatchUp() const override { return AIFramework::EmptyCatchUp(); }
    bool HasLostPart() const override { return fLostPart; }
    void SetLostPart(bool lost) override { fLostPart = lost; }
    bool IsInZone() const override { return fInZone; }
    void JoinPattern(ITrafficPattern* pattern) override;
    bool LeavePattern(bool tellPattern) override;
    ITrafficPattern* GetPattern() override { return fPattern; }
    bool HasPattern() const override { return fPattern != nullptr; }
    bool SetPatternSlot(int a, int b) override;
    bool BlendToPatternSlot(int a, int b, float duration) override;
    void GetPatternSlot(int* a, int* b) const override { *a = fSlot[0], *b = fSlot[1]; }
    void GetPatternTargetSlot(int* a, int* b) const override { *a = fTargetSlot[0], *b = fTargetSlot[1]; }
    void SetPatternLane(int lane) override { fPatternLane = lane; }
    int GetPatternLane() const override { return fPatternLane; }
    void SetPatternSpeed(float speed) override { fPatternSpeed = speed; }
    float GetPatternSpeed() const override { return fPatternSpeed; }
    const bVector3* GetPatternPosition(bVector3* out) override;
    const bVector3* GetPatternDirection(bVector3* out) override;
    bool IsPatternBlending() const override { return fPatternBlend < 1.0f; }
    float GetPatternBlend() const override { return fPatternBlend; }
    AITargetState* GetTargetState() override { return &fTargetState; }
    bool IsCop() override;
    bool IsDriverSubclass3() const override { return DriverSubclass() == 3; }
    bool IsDriverSubclass1() const override { return DriverSubclass() == 1; }
    bool IsDriverSubclass2() const override { return DriverSubclass() == 2; }
    bool IsDriverSubclass4() const override { return DriverSubclass() == 4; }
    int GetLaneSignal() const override { return fLaneSignal; }
    void SetLaneSignal(int signal) override;
    int GetWaypointCount() const override { return int(fWaypoints.size()); }
    const bVector3* GetWaypoint(int index) const override;
    void AddWaypoint(const bVector3& point) override;
    void ClearWaypoints() override;
    bVector3 GetAngularVelocity() override;
    bVector3 GetVelocity() override;
    bVector3 GetPosition() override;
    bMatrix4 GetMatrix() override;
    bVector3 GetForwardVector() override;
    bVector3 GetUpVector() override;
    bVector3 GetRightVector() override;
    void GetLaneOffset(float* width, float* offset) override;
    void CancelPathSearch() override;

    // ---- IVehicleInput: the controls the vehicle's behaviours read ----
    void ClearInput() override { fControls = Controls{}; }
    void SetControlSteering(float value) override { fControls.steering = value; }
    void SetControlGas(float value) override { fControls.gas = value; }
    void SetControlBrake(float value) override { fControls.brake = value; }
    void SetControlHandBrake(float value) override { fControls.handBrake = value; }
    void SetControlNOS(bool on) override { fControls.nitrous = on; }
    float GetControlSteering() const override { return fControls.steering; }
    float GetControlGas() const override { return fControls.gas; }
    float GetControlBrake() const override { return fControls.brake; }
    float GetControlHandBrake() const override { return fControls.handBrake; }
    bool GetControlNOS() const override { return fControls.nitrous; }
    // The AI shifts automatically.
    bool IsAutomaticShift() const override { return true; }
    float GetAuxControl() const override { return fControls.aux; }
    float GetAuxControl2() const override { return fControls.aux2; }
    void SetAuxControl(float value) override { fControls.aux = value; }
    void SetAuxControl2(float value) override { fControls.aux2 = value; }
    float GetAuxValue(int index) const override
    {
        return index >= 0 && index < 4 ? fControls.auxValues[index] : 0.0f;
    }
    void SetAuxValue(int index, float value) override
    {
        if (index >= 0 && index < 4)
            fControls.auxValues[index] = value;
    }

    // ---- IAvoidableAI and the avoidance record ----
    void SetAvoidable(bool avoidable) override { fAvoidable = avoidable; }
    bool IsAvoidable() const override;
    // The rigid body's position and max(avoidance radius, 2 x its speed) while avoidable.
    bool GetShape(bVector3* centre, float* radius) const override;

    // ---- state the movers, controls and tests read ----
    AIComCache& GetComCache() { return fCache; }
    const AIComCache& GetComCache() const { return fCache; }
    AIGoal* GetGoal() const { return fGoal; }
    AIMover* GetMover() const { return fMover; }
    int32_t GetThinkTask() const { return fThinkTask; }
    float GetSimpleSpeed() const { return fSimpleSpeed; }
    void SetSimpleSpeed(float speed) { fSimpleSpeed = speed; }
    float GetReverseTimer() const { return fReverseTimer; }
    bool IsStuckArmed() const { return fStuckArmed; }
    void AddStuckTime(float dt) { fStuckTime += dt; }
    bool IsReverseWanted() const { return fReverseWanted; }
    void SetReverseWanted(bool on) { fReverseWanted = on; }
    bool IsTargetBehind() const { return fTargetBehind; }
    void SetTargetBehind(bool on) { fTargetBehind = on; }
    float GetSteeringExponent() const { return fSteeringExponent; }
    const float* GetPerformanceTable() const { return fPerformance; }
    // The top speed and performance table (tests and tuning).
    void SetPerformance(float topSpeed, const float* table);
    bool IsPathClearCached() const { return fPathClear; }
    float GetLaneSignalTimer() const { return fLaneSignalTimer; }
    const WRoadCookie* GetCookieTrailCopy() const { return fTrail; }
    int GetCurrentCookie() const { return fCurrentCookie; }
    // The reverse run-down of the racer and cop-car thinks: the reverse timer drops by dt; when it
    // runs out, target behind clears and a transmission in reverse shifts to first gear.
    void RunDownReverse(float dt);

protected:
    // The simulation mode of the vehicle (0 without one).
    int SimulationMode() const;
    bool IsVehicleActive() const { return SimulationMode() != 0; }
    // The rigid body's position (zero without one).
    bVector3 BodyPosition() const;
    int DriverClass() const;
    uint32_t DriverSubclass() const;
    // The first vehicle of the human list (the player), or null.
    static IVehicle* Player();

    // The control block the vehicle's behaviours read (IVehicleInput).
    struct Controls {
        float steering = 0.0f, gas = 0.0f, brake = 0.0f, handBrake = 0.0f, aux = 0.0f, aux2 = 0.0f;
        bool nitrous = false, spare = false;
        float auxValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    Controls& InputControls() { return fControls; }

private:

    void OnCheckSimplePhysics(const Pellian::Message& message);
    void ReadPerformance();
    void ConfigureDriveToNav();
    void PlaceVehicleAtNav(bool placed);

    WRoadNav* fDriveToNav = nullptr;
    bVector3 fDriveToDirection{0.0f, 0.0f, 0.0f};
    bool fPathClear = false;
    float fPathTestTime = 0.0f;
    float fDesiredSpeed = 0.0f;
    float fSpeedLimit = 0.0f; // m/s, 0: none
    bVector3 fDriveToPoint{0.0f, 0.0f, 0.0f};
    bVector3 fDriveOffset{0.0f, 0.0f, 0.0f};
    bVector3 fDriveVelocity{0.0f, 0.0f, 0.0f};
    int32_t fTrailHead = 0;
    int32_t fCurrentCookie = 0;
    WRoadCookie fTrail[kTrailCopy + 1] = {};
    float fReverseTimer = 0.0f;
    AITarget* fTarget = nullptr;
    bool fTargetVisible = false;
    bool fReverseWanted = false;
    bool fTargetBehind = false;
    bVector3 fTargetOffset{0.0f, 0.0f, 0.0f};
    int32_t fThinkTask = 0;
    float fStuckTime = 0.0f;
    bool fStuckArmed = false;
    AIGoal* fGoal = nullptr;
    IPursuit* fPursuit = nullptr;
    AIRoadBlock* fRoadBlock = nullptr;
    float fStunTime = 0.0f;
    uint32_t fGoalKey = 0;
    bool fAvoidable = true;
    float fAvoidRadius = 20.0f;
    uint32_t fDriveFlags = 0;
    Controls fControls;
    AITuning* fTuning = nullptr;
    float fRoadSearchTime = 0.0f, fRoadUpdateTime = 0.0f;
    bVector3 fPointAhead{0.0f, 0.0f, 0.0f};
    bVector3 fFarRoadDirection{0.0f, 0.0f, 0.0f};
    bVector3 fFarRoadPoint{0.0f, 0.0f, 0.0f};
    int16_t fRoadHintSegment = -1, fRoadHintForward = 0;
    WRoadNav* fRoadNav = nullptr;
    WRoadNav* fRoadNavAhead = nullptr;
    // Scratch navigator of GetPointAhead (made once, so the think steps do not allocate).
    WRoadNav* fProbeNav = nullptr;
    float fPerformance[kPerformanceSamples] = {};
    float fTopSpeed = 0.0f;
    float fSimpleSpeed = 0.0f;
    float fSteeringExponent = 0.9f;
    bool fLostPart = false;
    AITargetState fTargetState;
    ITrafficPattern* fPattern = nullptr;
    int32_t fSlot[2] = {-1, -1}, fTargetSlot[2] = {-1, -1};
    float fPatternBlend = 1.0f;
    float fPatternBlendDuration = 1.0f;
    float fLaneSignalTimer = 0.0f;
    int32_t fPatternLane = 0;
    float fPatternSpeed = 0.0f;
    int32_t fLaneSignal = 0;
    bool fInZone = false;
    // The drive-to navigator's main-roads-only setting (placing it skips junction links).
    bool fDriveToMainRoadsOnly = false;
    AIMover* fMover = nullptr;
    AIComCache fCache;
    uint32_t fMessageHandler = 0;
    // The waypoint queue (fixed room; a full queue refuses more).
    // The queue of points the waypoint racer drives to in turn: as many as are given.
    std::vector<bVector3> fWaypoints;
};
