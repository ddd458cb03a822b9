#pragma once
// The chassis of a car a cinematic drives along its path. The path (through physics blending, a
// direct placement or FollowTarget) gives the car its horizontal motion and heading; only the
// vertical motion, pitch and roll come from a simplified four-wheel suspension, and the tyre
// forces the path imposes act only through the pitch and roll they cause. The cinematic steers
// it, spins and locks its wheels and asks for short body motions through INISCarControl.
#include "game/vehicle/Chassis.h"
#include "game/vehicle/ChassisSplineWheel.h"
#include "game/vehicle/public/INISCarControl.h"

class ICollisionBody;

// A wheel of the spline chassis.
struct SplineWheelState {
    SplineWheel::Probe probe;
    bool locked = false;
    float driveSpeed = 0.0f;          // m/s
    float radius = 0.1f;              // m
    float angularSpeed = 0.0f;        // rad/s
    float slipVelocity = 0.0f;        // m/s
    float longitudinalVelocity = 0.0f;
    float slipAngle = 0.0f;           // turns
    float lateralVelocity = 0.0f;
    float load = 0.0f;                // N
};

// A short procedural body motion; outputs in half turns.
struct BodyPulse {
    float duration = 0.0f, output = 0.0f, amplitude = 0.0f, elapsed = 0.0f;
};
struct BodyShake {
    float duration = 0.0f, period = 0.0f, fade = 0.0f, output = 0.0f, amplitude = 0.0f, elapsed = 0.0f;
};

// The amplitude of a motion of height h over a lever (half turns, with the sign of h).
float BodyMotionAmplitude(float lever, float height);
void UpdatePulse(BodyPulse* pulse, float dt);
void UpdateShake(BodyShake* shake, float dt);

class ChassisSpline : public Chassis, public INISCarControl {
public:
    static constexpr float kDefaultTiltLimit = 60.0f;

    explicit ChassisSpline(const BehaviorParams& params);
    ~ChassisSpline() override;

    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // Pins the car's horizontal position, velocity, heading and yaw rate to the target (one call
    // per simulation step), teleports it or re-seats it on the ground; false when a re-seat fails.
    bool FollowTarget(const bMatrix4& target, bool snap, float dt);
    void ResetFollow();
    void UpdateBodyMotions(float dt);

    // ---- INISCarControl ----
    float GetDriveSpeed() const override { return driveSpeed; }
    void SetDriveSpeed(float speed) override { driveSpeed = speed; }
    void SetWheelLocks(bool front, bool rear) override { lockFront = front, lockRear = rear; }
    void SetTiltLimit(float degrees) override;
    void SetSteering(float angle, float blend) override;
    void SetFollowMode(int32_t mode) override { followMode = mode; }
    bool IsTeleportMode() const override { return followMode == 1; }
    void StartPitchPulse(float height, float duration) override;
    void StartRollPulse(float height, float duration) override;
    void StartRollShake(float height, float period, float fade, float duration) override;
    float GetPitchPulse() const override { return pitchPulse.output; }
    float GetRollPulse() const override { return rollPulse.output; }
    float GetRollShake() const override { return rollShake.output; }

    // ---- IChassis ----
    const bVector3* GetWheelPosition(int wheel) const override;
    void MatchSpeed(float speed, bool flag) override { (void)flag, SetWheelSpeeds(speed); }
    bool IsWheelOnGround(int wheel) const override { return wheels[Valid(wheel)].probe.compression > 0.0f; }
    int GetNumWheelsOnGround() const override { return wheelsInContact; }
    float GetWheelLoad(int wheel) const override { return wheels[Valid(wheel)].load; }
    float GetWheelAngularVelocity(int wheel) const override { return wheels[Valid(wheel)].angularSpeed; }
    float GetWheelGrip(int wheel) const override { return wheels[Valid(wheel)].locked ? 0.0f : 1.0f; }
    float GetWheelSlip(int wheel) const override { return wheels[Valid(wheel)].slipVelocity; }
    // The wheel's radius and spring compression, for the drawing feed and the spike strip.
    float GetWheelRadius(int wheel) const override { return wheels[Valid(wheel)].radius; }
    float GetWheelCompression(int wheel) const override { return wheels[Valid(wheel)].probe.compression; }
    float GetWheelTractionTorque(int wheel) const override { (void)wheel; return 9999.0f; }
    // A scripted car is never on a drift surface and slips no more than half a metre a second.
    int GetNumWheelsOnSurfaceSet() const override { return 4; }
    float GetWheelSlipSpeedLimit(int wheel) const override { (void)wheel; return 0.5f; }
    // Placing the car on the ground fits it to these: the wheels' mounting points (body axes) and
    // the springs' sink under the car's weight.
    bool GetWheelMount(int wheel, bVector3* out) const override
    {
        if (wheel < 0 || wheel > 3)
            return false;
        *out = wheels[wheel].probe.local;
        return true;
    }
    float GetWheelStaticCompression(int wheel, float load) const override { return tuning.StaticCompression(wheel, load); }

    // Every wheel rolls at the speed: ω = speed / radius, no slip, unlocked.
    void SetWheelSpeeds(float speed);
    float GetWheelGroundSlip(int wheel) const;
    float GetSteerAngle(int wheel) const override { return wheel < 2 ? steeringAngle : 0.0f; }
    float GetSteeringLimit() const { return steeringLimit; }
    float GetTiltLimit() const { return tiltLimit; }
    float GetSteeringCommand() const { return steeringCommand; }
    float GetSteeringBlend() const { return steeringBlend; }
    float GetAirborneTime() const { return airborneTime; }
    float GetRideHeight(int wheel) const override { return tuning.RideHeight(wheel, state); }
    const SplineWheelState& GetWheel(int wheel) const { return wheels[Valid(wheel)]; }
    int GetFollowMode() const { return followMode; }

private:
    static int Valid(int wheel) { return wheel < 0 ? 0 : (wheel > 3 ? 3 : wheel); }
    void StepWheels(const ChassisState& s);
    void ApplyAerodynamics(const ChassisState& s);

    SplineWheel::Tuning tuning;
    TuningCurve downforce, downforceBalance;
    float dragCoefficient = 0.0f, liftHeight = 0.0f, liftCoefficient = 0.0f, slipGain = 0.0f;
    float liftTimer = 0.0f;
    ICollisionBody* collisionBody = nullptr;
    IEngine* engine = nullptr;
    int wheelsInContact = 0;
    float steeringLimit = 0.125f;
    float steeringAngle = 0.0f, steeringCommand = 0.0f, steeringBlend = 0.0f;
    float airborneTime = 0.0f;
    float driveSpeed = 0.0f;
    bool lockFront = false, lockRear = false;
    float tiltLimit = kDefaultTiltLimit;
    bMatrix4 previousTarget{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    BodyPulse pitchPulse, rollPulse;
    BodyShake rollShake;
    int32_t followMode = 0;
    SplineWheel::WheelRecords<SplineWheelState> wheels;
    mutable bVector3 wheelCentre[4];
    bVector3 centreOfMass{0, 0, 0};
};
