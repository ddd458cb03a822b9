#pragma once
// The simplified chassis of cars driven by the police, AI racers, remote or replayed players,
// ghosts or nobody, and of any car switched to simple physics: the shared base (snapshot, centre
// of mass, at-rest hold, aerodynamics, landing aid) and springs of the full chassis, but a direct
// per-wheel force model without slip-ratio dynamics, an Ackermann rule for the front wheels and
// no driving aids beyond a parked stop. Cinematics hold its wheels and spin them through
// INISCarControl.
#include "game/core/math/bMath.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/PhysicsTick.h"
#include "game/vehicle/Chassis.h"
#include "game/vehicle/ChassisAero.h"
#include "game/vehicle/ChassisSplineWheel.h"
#include "game/vehicle/Drafting.h"
#include "game/vehicle/public/INISCarControl.h"

class ICollisionBody;

// One wheel of the simplified model: a ground probe and the force model's state.
struct SimpleWheel {
    SplineWheel::Probe probe;
    float radius = 0.1f;
    float brake = 0.0f, handbrake = 0.0f; // 0..1
    float omega = 0.0f;                   // rad/s
    float load = 0.0f;                    // N
    float lateralForce = 0.0f, longitudinalForce = 0.0f; // N, in the wheel's frame
    float gripFactor = 1.0f;
    float slipSpeed = 0.0f;               // radius × ω − v_long
    float lateralVelocity = 0.0f, longitudinalVelocity = 0.0f;
    int index = 0, axle = 0;
    float slipAngle = 0.0f;               // turns
    float tractionFraction = 1.0f;
    bool locked = false, forced = false;
    float slipSpeedLimit = 0.5f;
    float surfaceGrip = 1.0f;
    float brakeTorque = 0.0f;             // N·m
    float reserve = 0.0f;
    float forceRatio = 0.0f;              // total force / grip limit, −3..3
    float spinSpeed = 0.0f;               // added surface speed from a cinematic
    float torqueSum = 0.0f;               // N·m this tick
};

// What one wheel step reads.
struct SimpleWheelInput {
    float lateralVelocity = 0.0f;      // a
    float longitudinalVelocity = 0.0f; // x
    float vehicleSpeed = 0.0f;         // b, m/s
    float load = 0.0f;                 // c, N
    float dt = 0.0f;
    float slipFactor = 0.3f;           // e
    float speedMph = 0.0f;
    float grip = 1.0f;                 // tire_grip on its straight line at the speed
    float brakeCurve = 0.0f;           // brake_torque at the speed, ft·lb
    float handbrakeCurve = 0.0f;       // handbrake_torque at the speed, ft·lb
};

// The front steering angle in degrees: steering × (45 + 15 × max(handbrake, brake, 1 − gas)).
float SimpleSteeringDegrees(float steering, float gas, float brake, float handbrake);
// The two front wheels' angles (rad) by the Ackermann rule: the inside wheel turns by the full
// angle e, the outside one by e × wheelbase / (e × track + wheelbase), both with the steering's sign.
void SimpleWheelAngles(float steerDegrees, float wheelbase, float frontTrack, float* left, float* right);
// The brake torque of a wheel (N·m): below 1 m/s (brake + handbrake) × load × |x| × radius; else
// the curves with the front axle's share 0.25 × clamp(mph / 250, 0, 1) of the brake.
float SimpleBrakeTorque(const SimpleWheel& w, const SimpleWheelInput& in);
// One wheel step of the force model (forces, slip, ω).
void StepSimpleWheel(SimpleWheel* w, const SimpleWheelInput& in);

class ChassisSimple : public Chassis, public IDrafter, public INISCarControl, public Sim::Collision::IListener {
public:
    explicit ChassisSimple(const BehaviorParams& params);
    ~ChassisSimple() override;

    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // ---- IChassis ----
    const bVector3* GetWheelPosition(int wheel) const override;
    void MatchSpeed(float speed, bool flag) override;
    bool IsWheelOnGround(int wheel) const override;
    float GetWheelLoad(int wheel) const override;
    float GetWheelAngularVelocity(int wheel) const override;
    void SetWheelAngularVelocity(int wheel, float w) override;
    float GetWheelGrip(int wheel) const override;
    float GetWheelSlip(int wheel) const override;
    float GetWheelResistTorque(int wheel) const override;
    // The torque the wheel's tyre can still take before it slides: its reserve, which the
    // engine's traction control limits the drive by.
    float GetWheelTractionTorque(int wheel) const override;
    float GetWheelTractionForce(int wheel) const override;
    // What the drawing and sound feeds read of a wheel: the lateral contact velocity, the slip-speed
    // limit it keeps and the surface record its probe found.
    float GetWheelLateralSpeed(int wheel) const override { return wheels[Valid(wheel)].lateralVelocity; }
    float GetWheelSlipSpeedLimit(int wheel) const override { return wheels[Valid(wheel)].slipSpeedLimit; }
    // The wheel's radius (half its tyre diameter) and its spring compression, which the drawing
    // feed turns into wheel spin and height and the spike strip sizes its tyre box by.
    float GetWheelRadius(int wheel) const override { return wheels[Valid(wheel)].radius; }
    float GetWheelCompression(int wheel) const override { return wheels[Valid(wheel)].probe.compression; }
    const Attrib::Collection* GetWheelSurfaceCollection(int wheel) const override
    {
        return wheels[Valid(wheel)].probe.surface;
    }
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

    // ---- IDrafter: it stands in the list as a car others draft behind (its zone follows the car)
    // and drafts nothing itself ----
    void UpdateZone() override;
    ISimable* GetSimable() override;
    const DraftZone* GetZone() const override { return &zones.draft; }
    void UpdateRecord(HSIMABLE source, float dt) override { (void)source, (void)dt; }
    void ComputeDraftAmount(float dt) override { (void)dt; }
    bool IsDrafter() const { return drafting; }

    // ---- INISCarControl: the override bytes and the spin speed ----
    float GetDriveSpeed() const override { return wheels[0].spinSpeed; }
    void SetDriveSpeed(float speed) override;
    void SetWheelLocks(bool front, bool rear) override;

    // A slow head-on scrape along a barrier ahead leaves a steering nudge away from it:
    // sign(n·right) − n·right for the contact normal n; other contacts leave it as it was.
    void OnCollision(const Sim::Collision::Info& collision) override;
    float GetCollisionNudge() const { return nudge; }

    const SimpleWheel& GetWheel(int wheel) const { return wheels[Valid(wheel)]; }
    // Steering angle of wheel 0 and 1 after the last tick, in turns as the chassis interface gives it
    // (the wheels keep theirs in radians); 0 for the rear wheels.
    float GetSteerAngle(int wheel) const override { return wheel < 2 ? steerAngle[Valid(wheel)] / bTwoPi : 0.0f; }
    float GetRideHeight(int wheel) const override { return tuning.RideHeight(wheel, state); }
    float GetHoldTimer() const { return holdTimer; }
    int GetWheelsOnGround() const { return wheelsOnGround; }
    float GetAirTime() const override { return airTime; }
    // The predicted landing point and ground normal of the current flight; false when none.
    bool GetLandingPoint(bVector3* point, bVector3* normal) const
    {
        if (landingValid) {
            *point = landingPoint;
            *normal = landingNormal;
        }
        return landingValid;
    }

private:
    static int Valid(int wheel) { return wheel < 0 ? 0 : (wheel > 3 ? 3 : wheel); }
    void ReadTuning();
    void Listen();
    void ProbeAll(const ChassisState& s, bool still);
    void ClearWheelMotion();
    void Drivetrain(const ChassisState& s);
    void Steer(const ChassisState& s, bVector3 heading[4]);
    void StepWheels(const ChassisState& s, const bVector3 heading[4]);
    void ApplyAerodynamics(const ChassisState& s);
    void ApplyLandingAid(const ChassisState& s);
    void StepAirControl(const ChassisState& s);

    ICollisionBody* collisionBody = nullptr;
    SplineWheel::Tuning tuning;
    TuningCurve downforce, downforceBalance;
    float dragCoefficient = 0.0f, liftHeight = 0.0f, liftCoefficient = 0.0f, slipGain = 0.0f;
    float yawControl = 1.0f;
    float referenceHeight = 0.0f, referenceClearance = 0.0f;
    SplineWheel::WheelRecords<SimpleWheel> wheels;
    float steerAngle[2] = {0, 0};
    bool frontBrakeOverride = false, rearHandbrakeOverride = false;
    bool drafting = false;
    DraftZones zones;
    bool listening = false;
    float nudge = 0.0f;
    int wheelsOnGround = 0;
    float airTime = 0.0f, groundTime = 0.0f, holdTimer = 0.0f, liftTimer = 0.0f;
    float clearance = 0.0f, rakeRatio = 1.0f;
    float peakHeight = 0.0f;            // the flight's greatest height above the ground
    bool landingValid = false;
    bVector3 landingPoint{0, 0, 0}, landingNormal{0, 1, 0};
    bVector3 centreOfMass{0, 0, 0};
};
