#pragma once
// RBVehicle: the rigid-body system of a car. Besides the system's work it holds a held car in
// place (only vertical motion, pitch and roll survive), finds the ground under the car (a car
// gets gravity only in ticks with ground under it), answers the vehicle's collision permissions
// (activation, contacts with vehicles, the no-collide window after a hand-over) and keeps the
// velocity offsets other behaviours add, dropping them at the first accepted contact.
#include "game/core/attrib/Instance.h"
#include "game/engine/sim/SimServices.h"
#include "game/vehicle/RigidBodySystem.h"

class IVehicle;
class IChassis;
class WCollider;

// A collision-reaction record: four zones (rear-side, rear, front-side, front), each a push
// factor, a centre-of-mass height and length offset and a mass-and-inertia scale, and the flag
// that lets a player's rams through.
struct CollisionReaction {
    enum Zone : int { kRearSide = 0, kRear = 1, kFrontSide = 2, kFront = 3 };
    struct ZoneRecord {
        float push = 0.0f, dy = 0.0f, dz = 0.0f, scale = 0.0f;
    };
    bool set = false;
    ZoneRecord zones[4];
    uint8_t playerRamFlag = 0;

    static constexpr uint32_t kLayoutSize = 65;
    // The record of the instance's collection (fields beyond a shorter layout read 0); not set
    // without a collection.
    static CollisionReaction Read(const Attrib::Instance& instance);
};

class RBVehicle : public RigidBodySystem, public IRBVehicle, public Sim::Collision::IListener {
public:
    RBVehicle(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs = nullptr);
    ~RBVehicle() override;

    // ---- Behavior ----
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // ---- the system's operations ----
    void PreStep(float dt) override;
    uint32_t GetCollisionTypeFlags() const override;
    bool AcceptsContactA(const RigidBodySystem* other, uint32_t otherHandle, uint32_t ownHandle) override;
    bool AcceptsContactB(uint32_t handle) override;
    bool AcceptsContactC(uint32_t handle) override;
    bool IsAsleep() const override { return false; }
    void OnBarrierContact(const ContactResponse& contact) override;
    void OnObjectContact(const ContactResponse& contact) override;
    // The zone of a reaction that a contact at `position` with `normal` falls in: ahead of or
    // behind the centre, and within 30 degrees of the car's long axis or not.
    CollisionReaction::Zone SelectZone(const bVector3& position, const bVector3& normal) const;
    // The surface under the main part, from the vehicle's world position tracker through the
    // world collider (the world's ground query when the vehicle has no tracker).
    bool UpdateSurroundings(bool first) override;
    // The world collider gathers the geometry around the main part, at least 3 m about it.
    void RefreshCollider() override;
    void OnContactAccepted() override { RemoveVelocityOffsets(); }

    // ---- ICollisionBody ----
    bool IsOnGround() const override;
    void GetGroundNormal(bVector3* out) const override { *out = fSurfaceNormal; }
    float GetGroundDistance() const override { return fSurfaceDistance; }
    // Shared by the vehicles of one world key (collecting world geometry); none when 256
    // colliders are live.
    WCollider* GetWorldCollider() const override { return fCollider; }

    // ---- IRBVehicle ----
    void SetSpeedBreakerMass(float mass) override { fCollisionMass = mass; }
    float GetSpeedBreakerMass() const override { return fCollisionMass; }
    void EnableObjectCollisions(bool enable) override { fCollidesWithVehicles = enable ? 1 : 0; }
    bool ObjectCollisionsEnabled() const override { return fCollidesWithVehicles != 0; }
    // The no-collide window: active while `mode` is not 0, for `seconds`.
    void SetTimedMode(int mode, float seconds) override;
    bool IsTimedModeActive() const override { return fWindowActive != 0; }
    void SetSpeedBreakerImmunity(bool immune) override { fReactionLock = immune ? 1 : 0; }
    bool GetSpeedBreakerImmunity() const override { return fReactionLock != 0; }
    void SetBodyFlag(uint8_t flag) override { fBodyFlag = flag; }
    uint8_t GetBodyFlag() const override { return fBodyFlag; }
    void SetVelocityOffset(const bVector3& offset) override { fVelocityOffset = offset; }
    void GetVelocityOffset(bVector3* out) const override { *out = fVelocityOffset; }
    void SetYawRateOffset(float rate) override { fYawRateOffset = rate; }
    float GetYawRateOffset() const override { return fYawRateOffset; }
    void RemoveVelocityOffsets() override;

    // The collision-reaction records, one per driver class (0-8) of the other vehicle; empty until
    // set. Indices outside 0-8 are ignored (null).
    static constexpr int kReactionClasses = 9;
    static constexpr uint32_t kReactionClassKey = 0xB32682F1u;
    static constexpr uint32_t kBarrierReactionKey = 0x35E44EE0u;
    void SetCollisionReaction(int index, const Attrib::Instance& reaction);
    // A response set the AI hands the body for its goal is the reaction to that driver class.
    void SetCollisionSpecs(int set, const Attrib::Instance& specs) override { SetCollisionReaction(set, specs); }
    const Attrib::Instance* GetCollisionReaction(int index) const;
    const Attrib::Instance& GetBarrierReaction() const { return fBarrierReaction; }

    // The collision events of the owner: a vehicle hit (closing faster than 1 m/s) or a barrier
    // hit pushes the car back along the normal with the push of its reaction zone, fading out
    // between 20 and 45 m/s of closing speed.
    void OnCollision(const Sim::Collision::Info& collision) override;
    // The push of a collision record with factor x: (1/dt) * impulse * x (faded) along the normal
    // turned toward the car, at the contact position.
    void ApplyReactionPush(const Sim::Collision::Info& collision, float factor);

    int GetTickCount() const { return fTickCount; }
    float GetWindowTimeLeft() const { return fWindowTimeLeft; }
    IVehicle* GetVehicle() const { return fVehicle; }

private:
    int ActivationState() const;
    // The vehicle-vehicle part of an object contact: speed-breaker rams and the reaction zones.
    void VehicleContact(const ContactResponse& contact);
    // The permanent centre of mass moved by a zone's offsets.
    void QueueZone(RigidBodyPart* own, const CollisionReaction::ZoneRecord& zone, bool withMass);

    IVehicle* fVehicle = nullptr;
    IChassis* fChassis = nullptr;
    WCollider* fCollider = nullptr;
    int fTickCount = 0;
    bVector3 fSurfaceNormal{0.0f, 1.0f, 0.0f};
    float fSurfaceDistance = 0.0f;
    bVector3 fVelocityOffset{0, 0, 0};
    float fYawRateOffset = 0.0f;
    float fCollisionMass = 0.0f;
    uint8_t fCollidesWithVehicles = 1;
    int32_t fWindowActive = 0;
    uint8_t fBodyFlag = 0;
    float fWindowTimeLeft = 0.0f;
    float fLastIgnoredContact = 0.0f;
    Attrib::Instance fReactions[kReactionClasses];
    Attrib::Instance fBarrierReaction;
    uint8_t fReactionLock = 0;
};
