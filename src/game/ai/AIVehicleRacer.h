#pragma once
// AIVehicleRacer: the AI behaviour of every car in a race (the AI opponents, and through the human
// driver's AI the player's car). A perpetrator with the race interface through which the race flow
// places, starts and withdraws the racer; a collision listener that totals the car after a violent
// crash when the event asks for it; and a think and tick tuned for racing (simple physics far from
// the camera, the reverse run-down, removal at a scheduled game-clock time). AIVehicleRacecar is
// the same behaviour under the class name the behaviour table gives racers (driver class 3).
#include "game/ai/AIVehiclePerp.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimServices.h"

#include <cstdint>

namespace Pellian {
struct Message;
}

class AIVehicleRacer : public AIVehiclePerp, public IRacer, public Sim::Collision::IListener {
public:
    // destroyAt: no removal scheduled, and never removed.
    static constexpr int64_t kDestroyNone = 0;
    static constexpr int64_t kDestroyNever = 0x7FFFFFFF;
    // Game-clock ticks (1/4000 s) between a local player's crash and the car's removal.
    static constexpr int64_t kCrashRemovalTicks = 12000;
    // The event parameters' crash thresholds (miles per hour) and the conversion to m/s.
    static constexpr uint32_t kCrashImpactSpeedKey = 0x6EFFE740u;
    static constexpr uint32_t kCrashRestSpeedKey = 0xC93F1BF3u;
    static constexpr float kMetresPerSecondPerMph = 0.44703f;
    // The struck vehicle's one-byte flag that lets it total this car.
    static constexpr uint32_t kTotalsCarKey = 0x5D009317u;
    // The simulation focus distance (m) beyond which the car may move without physics, and the
    // seconds between two distance tests and out of view before it does.
    static constexpr float kFarFromFocus = 250.0f;
    static constexpr float kFocusCheckInterval = 3.0f;
    static constexpr float kOutOfViewTime = 1.0f;

    explicit AIVehicleRacer(const BehaviorParams& params);
    ~AIVehicleRacer() override;

    // ---- Behavior and AIVehicle ----
    void OnTaskSimulate(float dt) override;
    void Think(float dt) override;
    bool WantsSimplePhysics() const override;

    // ---- IRacer ----
    void PlaceRacer(const RacerResetRecord& record) override;
    void StartRace(int mode) override;
    void QuitRace() override;
    bool IsLateStart() const override { return false; }

    // ---- the collision listener: a violent crash may total the car ----
    using AIVehiclePerp::OnCollision;
    void OnCollision(const Sim::Collision::Info& collision) override;

    // ---- state the tests read ----
    float GetCrashImpactSpeed() const { return fCrashImpactSpeed; }
    float GetCrashRestSpeed() const { return fCrashRestSpeed; }
    void SetCrashThresholds(float impact, float rest)
    {
        fCrashImpactSpeed = impact;
        fCrashRestSpeed = rest;
    }
    bool IsCrashed() const { return fCrashed; }
    // The game-clock tick of the car's removal (64 bits, as the game clock).
    int64_t GetDestroyAt() const { return fDestroyAt; }
    void SetDestroyAt(int64_t tick) { fDestroyAt = tick; }
    float GetNextFocusCheck() const { return fNextFocusCheck; }

private:
    void OnRestartRace(const Pellian::Message& message);
    void ClearCrash();
    // Sets the goal of that class name anew (the current goal object is dropped first).
    void SetFreshGoal(uint32_t key);

    mutable float fNextFocusCheck = 0.0f;
    float fCrashImpactSpeed = 0.0f;
    float fCrashRestSpeed = 0.0f;
    bool fCrashed = false;
    int64_t fDestroyAt = kDestroyNone;
    uint32_t fRestartHandler = 0;
    bool fListening = false;
};

class AIVehicleRacecar final : public AIVehicleRacer {
public:
    explicit AIVehicleRacecar(const BehaviorParams& params) : AIVehicleRacer(params) {}
    void Think(float dt) override { AIVehicleRacer::Think(dt); }
};
