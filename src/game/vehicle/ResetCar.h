#pragma once
// ResetCar: the vehicle's reset behaviour (mechanic BEHAVIOR_MECHANIC_RESET). It keeps the last
// four safe places the car passed (at least 2 m apart, with every wheel down on known ground),
// notices a car stuck on its side or roof, a local player's car off known ground or a car inside
// one of the world's reset zones, and puts the car back on the ground at the zone's place or at
// the oldest safe place (snapped onto the nearest lane of the road for AI-driven cars), opening
// the body's no-collide window for 2 s.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"

#include <array>
#include <cstdint>
#include <optional>

class ResetCar final : public VehicleBehavior, public IResetable {
public:
    static constexpr int kCapacity = 4;
    static constexpr float kMinSpacing = 2.0f;     // metres between saved places
    static constexpr float kStuckTime = 4.0f;      // seconds on the side or roof
    static constexpr float kNoCollideTime = 2.0f;
    // World zone types that carry a reset place: driven into, and asked for by a manual reset.
    static constexpr int32_t kZoneResetToPoint = 1;
    static constexpr int32_t kZoneGuidedReset = 2;
    // Snapping a place onto the road: the lane point may lie at most this far above or below it,
    // and the ground found near the lane point at most kSnapGroundReach from the place's height.
    static constexpr float kSnapLaneReach = 6.0f;
    static constexpr float kSnapGroundReach = 3.5f;

    struct ResetPoint {
        bVector3 position{0.0f, 0.0f, 0.0f};
        int32_t road = 0; // 1: snap to the road when used
        bVector3 direction{0.0f, 0.0f, 0.0f};
        float time = 0.0f;
    };

    explicit ResetCar(const BehaviorParams& params);
    ~ResetCar() override;

    // ---- Behavior ----
    void Reset() override;
    void OnBehaviorChange(uint32_t mechanic) override;
    bool OnTask(int32_t task, float dt) override;
    // One step of the watch.
    void Update(float dt);

    // ---- IResetable ----
    bool HasResetPoint() const override { return fCount != 0; }
    bool ResetVehicle(bool manual) override;
    void SetResetPoint(const bVector3& position, const bVector3& direction) override;
    void ClearResetPoints() override
    {
        fCount = 0;
        fLast = -1;
    }
    using IResetable::Reset;

    int GetCount() const { return fCount; }
    // Oldest first.
    const ResetPoint& GetPoint(int age) const { return fHistory[size_t(Oldest() + age) % kCapacity]; }
    const ResetPoint& GetNewest() const { return fHistory[size_t(fLast)]; }
    float GetStuckTime() const { return fStuckTime; }
    int32_t GetTask() const { return fTask; }

    bool ShouldSavePoint() const;
    bool ShouldReset() const;
    // Whether the car is on ground the world knows: false when `n` or more wheels stand on the
    // default surface and the tracker finds nothing under the car either.
    bool OnKnownGround(int n) const;
    // Puts the car at the place of the world zone of `type` it stands in; false when it stands in
    // none or the placement fails.
    bool ResetInZone(int32_t type);
    // Moves the place onto the nearest lane of the road near it (AI-driven cars only); leaves it
    // as it is when no road is near, the lane lies more than 6 m above or below it, inside a
    // no-reset area, or without ground within 3.5 m of the place's height.
    void SnapToRoad(ResetPoint* point) const;

private:
    void AddPoint(const bVector3& position, const bVector3& direction, int32_t road);
    int Oldest() const { return fCount < kCapacity ? 0 : (fLast + 1) % kCapacity; }
    // Puts the car down at the place (false, the car and its places as they were, where no ground
    // is found there).
    bool ResetTo(const bVector3& position, const bVector3& direction, bool manual);
    void NotePlacementFailed(const bVector3& position, const bVector3& at);
    void ReadInterfaces();

    float fStuckTime = 0.0f;
    int32_t fCount = 0;
    int32_t fLast = -1;
    std::array<ResetPoint, kCapacity> fHistory{};
    ICollisionBody* fCollisionBody = nullptr;
    IRigidBody* fRigidBody = nullptr;
    IChassis* fChassis = nullptr;
    IRBVehicle* fRBVehicle = nullptr;
    int32_t fTask = 0;
    // The place the last reset failed at, while the next has not succeeded.
    std::optional<bVector3> fFailingAt;
};
