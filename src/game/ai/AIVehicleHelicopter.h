#pragma once
// AIVehicleHelicopter: the AI of the police helicopter (behaviour factory name
// "AIVehicleHelicopter", vehicle class "CHOPPER"). It is a pursuit vehicle that flies: its goals
// (patrol, pursuit, exit, each with one flying action) set a drive-to point, a look-at point and a
// desired speed, and its drive step turns them into a desired velocity and facing for the flight
// model (ISimpleChopper), keeping clear of the terrain and of the camera.
//
// At most one helicopter exists at a time: the constructor publishes the new helicopter as the
// one Instance() answers and the destructor clears it; the cop manager spawns no second one while
// Instance() is set. The helicopter has a flight-time budget; when it runs out the helicopter takes
// the exit goal, climbs away and asks the cop manager to remove it.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIVehiclePursuit.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>

class ISimpleChopper;
class WRoadNav;

// A ground-height probe: the last height it found (1000 before any), whether its last query found
// ground, and the ground normal there.
class TerrainSampler {
public:
    // How far above the asking height the ground is searched for, so that terrain rising above a
    // predicted position is found too.
    static constexpr float kLookUp = 150.0f;
    static constexpr float kStartHeight = 1000.0f;

    // The ground height under (x, z), searched from `fromY` + kLookUp down, and its normal when
    // asked. No ground there: not valid, and the last height is returned.
    float HeightAt(float x, float z, float fromY, bVector3* normal = nullptr);
    bool IsValid() const { return fValid; }
    float GetLastHeight() const { return fLastHeight; }
    const bVector3& GetNormal() const { return fNormal; }

private:
    float fLastHeight = kStartHeight;
    bool fValid = false;
    bVector3 fNormal{0.0f, 1.0f, 0.0f};
};

class AIVehicleHelicopter : public AIVehiclePursuit, public IAIHelicopter {
public:
    // The flight time of a fresh helicopter, and of one whose pursuit has no level record (s).
    static constexpr float kInitialFlightTime = 30.0f;
    static constexpr float kDefaultFlightTime = 120.0f;
    // The sight range without a level value (m), the range within which any target is seen, the
    // range and distance within which a lost target is still followed.
    static constexpr float kDefaultSightRange = 250.0f;
    static constexpr float kNearSight = 75.0f;
    static constexpr float kRememberRange = 150.0f, kRememberRadius = 20.0f;
    // Horizontal distance to the player within which a helicopter out of pursuit patrols.
    static constexpr float kPatrolRange = 80.0f;
    // Heights kept above the ground (m), and the lift's height band.
    static constexpr float kGroundClearance = 5.0f;
    static constexpr float kLiftBand = 40.0f;
    // The helicopter's reach round its centre in the ground plane (m): its main rotor's blades
    // (5.2 m) and a margin. The terrain avoidance keeps the ground within it below the flight.
    static constexpr float kReach = 7.0f;
    // The world-zone kind that hides a target from a helicopter, and the sight ray's collision kind.
    static constexpr int32_t kHiddenZoneKind = 3;
    static constexpr int kSightRayKind = 3;

    explicit AIVehicleHelicopter(const BehaviorParams& params);
    ~AIVehicleHelicopter() override;

    // The one helicopter that exists now, or null.
    static AIVehicleHelicopter* Instance();
    static bool Exists() { return Instance() != nullptr; }

    // ---- AIVehicle ----
    void Think(float dt) override;
    void Drive(float dt) override;
    // The helicopter never uses simple physics.
    bool CanUseSimplePhysics() const override { return false; }
    bool WantsSimplePhysics() const override { return false; }
    // The first terrain sampler (the one of the drive-to point).
    TerrainSampler* GetTerrainSampler() { return &fSamplers[0]; }
    TerrainSampler& Sampler(int index) { return fSamplers[index]; }

    // ---- IPursuitAI ----
    void StartPatrol() override;
    void StartInvestigate(ISimable*) override {}
    void StartInvestigateAt(const bVector3&) override {}
    void StartRoadBlock() override;
    void StartFlee() override;
    void StartHeadOnRam() override {}
    void StartSpeedTrap() override {}
    void StartSearch() override {}
    void StartPursuit(const AITarget* target, ISimable* object) override;
    bool CanSeeTarget(const AITarget& target) override;

    // ---- IAIHelicopter ----
    float GetSpareValue() const override { return fSpareValue; }
    void SetSpareValue(float value) override { fSpareValue = value; }
    void SetLookAtPoint(const bVector3& point) override { fLookAtPoint = point; }
    const bVector3& GetLookAtPoint() const override { return fLookAtPoint; }
    void TrackVelocity(const bVector3& velocity) override;
    void FollowRoadAhead(WRoadNav* navigator, float height, float speedHint, bool noVelocity) override;
    bool PlanRouteTo(const bVector3& point) override;
    bool GetMarker() const override { return fMarker; }
    void SetMarker(bool on) override { fMarker = on; }
    bool ClampAboveTerrain(bVector3* point) override;
    void SnapToPlayerRoad(bVector3* point) override;
    void ResetFlightTime() override;
    float GetFlightTime() const override { return fFlightTime; }
    void SetLift(float lift) override { fLift = lift; }
    float GetLift() const override { return fLift; }
    void SetExtraValue(float value) override { fExtraValue = value; }
    float GetExtraValue() const override { return fExtraValue; }
    void SetFlight(const HeliFlight& flight) override
    {
        fFlight = flight;
        fHaveFlight = true;
    }
    bool GetFlight(HeliFlight* flight) const override
    {
        if (fHaveFlight && flight != nullptr)
            *flight = fFlight;
        return fHaveFlight;
    }

    // The speed added to the closing speed toward a point this far away horizontally: 40 beyond
    // 300 m, 20 beyond 30 m, -5 beyond 15 m, else -15 (m/s).
    static float ApproachSpeed(float horizontalDistance);
    // The velocity component of `velocity` from `from` toward `to` in the ground plane, halved
    // when it points away.
    static float ClosingSpeed(const bVector3& velocity, const bVector3& from, const bVector3& to);

    // ---- the drive step's parts (tests) ----
    // Terrain avoidance of the aim: false when the ground under the 0.45 s position is unknown.
    // The ground near the 0.45 s position is the highest within kReach of it.
    bool AvoidTerrain(const bVector3& p, const bVector3& p65, const bVector3& p45, bVector3* aim, bVector3* push);
    // The camera avoidance of the aim at position p with velocity v (may change the body's
    // velocity); true when the helicopter's path entered the camera's sphere.
    bool AvoidCamera(const bVector3& p, const bVector3& v, bVector3* aim);
    const bVector3& GetTargetVelocity() const { return fTargetVelocity; }
    void SetFlightTime(float seconds) { fFlightTime = seconds; }
    ISimpleChopper* GetChopper() const { return fChopper; }
    // Whether the last sight test found the target hidden, and where the target was last seen.
    bool IsHiddenLatched() const { return fHiddenLatch; }
    const bVector3& GetLastSeenPosition() const { return fLastSeen; }

private:
    void SetGoalByName(const char* goal);
    ISimpleChopper* Chopper();

    bVector3 fTargetVelocity{0.0f, 0.0f, 0.0f};
    bVector3 fLookAtPoint{0.0f, 0.0f, 0.0f};
    bVector3 fSpareVector{0.0f, 0.0f, 0.0f};
    float fSpareValue = 0.0f;
    bool fMarker = false;
    float fFlightTime = kInitialFlightTime;
    float fLift = 0.0f;
    float fExtraValue = 0.0f;
    TerrainSampler fSamplers[3];
    ISimpleChopper* fChopper = nullptr;
    // The sight test's memory: the target was hidden at the last test; where it was last seen.
    bool fHiddenLatch = false;
    bVector3 fLastSeen{0.0f, 0.0f, 0.0f};
    bool fHaveLastSeen = false;
    // What the flying action last asked of the flight.
    HeliFlight fFlight;
    bool fHaveFlight = false;
    // The navigator FollowRoadAhead advances past the end of a trail (made on first use).
    std::unique_ptr<WRoadNav> fLeadNav;
};
