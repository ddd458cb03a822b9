#pragma once
// The police helicopter's flying actions. Each sets the helicopter AI's drive-to point, look-at
// point and desired speed (the helicopter's drive step flies them) and asks for the drive bits 7.
// All three score 0, can always run, answer true to GetFlag and follow the first local player's
// vehicle. Each is registered in the action factory under its class name.
#include "game/ai/AIAction.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimServices.h"

#include <cstdint>

class IAIHelicopter;
class IRigidBody;
class WRoadNav;

// What the flying actions share: the helicopter's interface and the followed vehicle.
class AIActionHeli : public AIAction {
public:
    static constexpr uint32_t kDriveBits = 7;

    AIActionHeli(AIActionParams* params, const char* name);

    bool CanRun(float) override { return true; }
    void Notify(uint32_t) override {}
    bool GetFlag() const override { return true; }

    // The rigid body of the first local player's vehicle (looked up at each ask), or null.
    static IRigidBody* PlayerBody();
    // The drive-to navigator of that vehicle's AI, or null.
    static WRoadNav* PlayerDriveToNav();

protected:
    IAIHelicopter* Heli() const;
};

// Fly 35 m above the road ahead of the player's car. Never finishes.
class AIActionHeliPatrol final : public AIActionHeli {
public:
    static constexpr float kHeight = 35.0f;
    explicit AIActionHeliPatrol(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
};

// Chase the suspect from the air: follow it (mode 0), fly along its road (mode 1), or swoop down
// beside a car that has stopped (modes 3 and 4, when the pursuit's support record allows it).
class AIActionHeliPursuit final : public AIActionHeli, public Sim::Collision::IListener {
public:
    enum Mode : int { kFollow = 0, kRoad = 1, kSwoopApproach = 3, kSwoopPass = 4 };
    static constexpr float kDuration = 100.0f;
    // The support record's helicopter table kind that allows swoops.
    static constexpr int32_t kSwoopKind = 2;

    explicit AIActionHeliPursuit(AIActionParams* params);
    ~AIActionHeliPursuit() override;
    void Update(float dt) override;
    bool IsFinished() const override { return fActionTime > kDuration; }
    void Begin(float dt) override;
    void End(float dt) override;
    void OnCollision(const Sim::Collision::Info& collision) override;

    // Whether the pursuit of the helicopter's AI lets it swoop.
    bool PursuitAllowsSwoop() const;

    int GetMode() const { return fMode; }
    float GetSwoopTimer() const { return fSwoopTimer; }
    void SetSwoopTimer(float seconds) { fSwoopTimer = seconds; }
    int GetCollisionCount() const { return fCollisions; }
    float GetActionTime() const { return fActionTime; }

private:
    void ChooseMode(const bVector3& heli, const bVector3& player, float speed);
    void FlyFollow(const bVector3& heli, const bVector3& player, const bVector3& forward, float speed);
    void FlySwoop(const bVector3& heli, const bVector3& player, const bVector3& velocity, const bVector3& right);

    int fMode = kRoad;
    float fActionTime = 0.0f;
    float fSwoopTimer = 0.0f;
    // The car's speed (m/s) when the swoop under way began.
    float fSwoopFromSpeed = 0.0f;
    int fCollisions = 0;
    bool fListening = false;
};

// Climb away from the player: above it, then ahead of it, then far behind it, 105 m up.
class AIActionHeliExit final : public AIActionHeli {
public:
    explicit AIActionHeliExit(AIActionParams* params);
    void Update(float dt) override;
    bool IsFinished() const override;
    void Begin(float dt) override;
    void End(float) override { fPhase = 0; }

    int GetPhase() const { return fPhase; }
    const bVector3& GetExitPoint() const { return fExitPoint; }

private:
    int fPhase = 0;
    bVector3 fExitPoint{0.0f, 0.0f, 0.0f};
};
