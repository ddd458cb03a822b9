#pragma once
// SimpleChopper: the flight model of helicopters, loaded under a helicopter's engine mechanic. No
// rotor or air is simulated: every step a desired velocity and a desired facing, set through
// ISimpleChopper by the helicopter's AI, become a force that cancels gravity and drives the
// velocity error to zero, and an angular velocity that turns the nose to the facing and tilts the
// body the way it accelerates, about a pivot above the body's centre (the rotor hub).
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"

#include <cstdint>

// What the helicopter's AI sets and reads of its flight.
class ISimpleChopper : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ISimpleChopper)
    // m/s; kept at most at the maximum speed.
    virtual void SetDesiredVelocity(const bVector3& velocity) = 0;
    virtual bVector3 GetDesiredVelocity() const = 0;
    virtual void SetFullAuthority(bool on) = 0;
    // Only x and z are used.
    virtual void SetDesiredFacing(const bVector3& facing) = 0;
    virtual bVector3 GetDesiredFacing() const = 0;
    virtual float GetMaxAcceleration() const = 0;
    virtual float GetMinAcceleration() const = 0;
    virtual float GetBrakeAcceleration() const = 0;
    virtual float GetVelocityGain() const = 0;
    virtual bVector3 GetPosition() const = 0;
    virtual bVector3 GetRightAxis() const = 0;
    virtual bVector3 GetForwardAxis() const = 0;
    virtual bVector3 GetUpAxis() const = 0;
};

class SimpleChopper final : public VehicleBehavior, public ISimpleChopper {
public:
    static constexpr float kMphToMs = 0.44703f;
    // The flight attributes, by key.
    static constexpr uint32_t kMaxSpeedKey = 0x3F4ADEA9, kMaxAccelerationKey = 0x3BC8DD33,
                              kMinAccelerationKey = 0x2B9296C3, kBrakeAccelerationKey = 0xEF40C863,
                              kVelocityGainKey = 0xA9361B7B, kYawRateLimitKey = 0xE75488E6,
                              kClimbPitchGainKey = 0x38F7D9B0, kPitchRateUpLimitKey = 0x2CF8B20A,
                              kPitchRateLimitKey = 0x202A60EF, kRollRateLimitKey = 0x4583B851;

    struct Specs {
        float maxSpeed = 0, maxAcceleration = 0, minAcceleration = 0, brakeAcceleration = 0, velocityGain = 0,
              yawRateLimit = 0, climbPitchGain = 0, pitchRateUpLimit = 0, pitchRateLimit = 0, rollRateLimit = 0;
        // The first five floats of the layout.
        float rollGain = 0, rollRateGain = 0, pitchGainAccelerating = 0, pitchGainBraking = 0, pitchRateGain = 0;
        static Specs Read(const Attrib::Instance& instance);
    };

    explicit SimpleChopper(const BehaviorParams& params);

    // ---- Behavior ----
    void Reset() override {}
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // ---- ISimpleChopper ----
    void SetDesiredVelocity(const bVector3& velocity) override { fDesiredVelocity = velocity; }
    bVector3 GetDesiredVelocity() const override { return fDesiredVelocity; }
    void SetFullAuthority(bool on) override { fFullAuthority = on; }
    void SetDesiredFacing(const bVector3& facing) override { fDesiredFacing = facing; }
    bVector3 GetDesiredFacing() const override { return fDesiredFacing; }
    float GetMaxAcceleration() const override { return fSpecs.maxAcceleration; }
    float GetMinAcceleration() const override { return fSpecs.minAcceleration; }
    float GetBrakeAcceleration() const override { return fSpecs.brakeAcceleration; }
    float GetVelocityGain() const override { return fSpecs.velocityGain; }
    bVector3 GetPosition() const override;
    bVector3 GetRightAxis() const override;
    bVector3 GetForwardAxis() const override;
    bVector3 GetUpAxis() const override;

    const Specs& GetSpecs() const { return fSpecs; }
    void SetSpecs(const Specs& specs) { fSpecs = specs; }
    const bVector3& GetHubOffset() const { return fHubOffset; }
    const bVector3& GetAngularVelocity() const { return fAngularVelocity; }
    // The owner's damage state (null while it has no damage behaviour; found again when one is added).
    IDamageable* GetDamageable() const { return fDamageable; }

private:
    void ReadInterfaces();

    bVector3 fHubOffset{0, 0, 0};
    bVector3 fAngularVelocity{0, 0, 0};
    bVector3 fDesiredVelocity{0, 0, 0};
    bVector3 fPreviousVelocity{0, 0, 0};
    bVector3 fDesiredFacing{0, 0, 0};
    Specs fSpecs;
    bool fFullAuthority = false;
    IRigidBody* fRigidBody = nullptr;
    ICollisionBody* fCollisionBody = nullptr;
    IDamageable* fDamageable = nullptr;
};
