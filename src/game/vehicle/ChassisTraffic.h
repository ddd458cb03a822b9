#pragma once
// Two cheap chassis: the traffic car's (springs with a plain damper, a small friction tyre, drive
// torque from the gearbox and a sleep for cars that stand still) and the wheel step it shares with
// the trailer's chassis. A traffic chassis reports "ChassisHuman" as its name.
#include "game/vehicle/Chassis.h"
#include "game/vehicle/ChassisSplineWheel.h"

class ICollisionBody;

// A traffic or trailer wheel.
struct TrafficWheel {
    SplineWheel::Probe probe;
    float radius = 0.1f;
    float brake = 0.0f, handbrake = 0.0f;
    float angularSpeed = 0.0f;
    float load = 0.0f;
    float lateralForce = 0.0f, longitudinalForce = 0.0f;
    float torqueSum = 0.0f;          // brake and drive torque of this tick, N·m
    float slipVelocity = 0.0f;
    int index = 0;
    float longitudinalVelocity = 0.0f;
    float slipAngle = 0.0f;          // turns (traffic)
    int axle = 0;
    bool sliding = false;            // traffic
    float lateralVelocity = 0.0f;
};

// What a tyre model reads of the car's tuning at this tick.
struct TrafficTyreTuning {
    float friction = 0.0f;           // tire_friction of the axle
    float slideFriction = 0.0f;      // tire_slide_friction of the axle (trailer)
    const TuningCurve* brakeTorque = nullptr;
    const TuningCurve* handbrakeTorque = nullptr;
    const TuningCurve* gripLimit = nullptr; // tire_grip_limit over mph (trailer)
};

// The traffic tyre: brake torques on the straight line of their curves (halved), a sliding
// locked wheel, friction forces from the contact velocities; ω follows the road unless held.
void StepTrafficTyre(TrafficWheel* w, const TrafficTyreTuning& t, float lateral, float longitudinal, float load, float dt);
// The trailer tyre: full brake torques, a side force from the slip angle and a friction circle
// at load × grip limit that falls back to the sliding friction.
void StepTrailerTyre(TrafficWheel* w, const TrafficTyreTuning& t, float lateral, float longitudinal, float load, float dt);

// The wheel step both share: springs under each probe, the tyre model, per-wheel forces at the
// contact points. Returns the wheels in contact.
struct TrafficStepInput {
    const ChassisState* state = nullptr;
    const SplineWheel::Tuning* tuning = nullptr;
    bool trailer = false;
    float steeringDegrees = 0.0f;    // traffic front wheels
    bool skipDamping = false;
};
int StepTrafficWheels(const TrafficStepInput& in, SplineWheel::WheelRecords<TrafficWheel>& wheels, IRigidBody* body);

// What the traffic and trailer chassis share: four traffic wheels under the spline tuning, their
// IChassis answers, and the reset that sets each spring on the ground beneath it.
class TrafficWheelChassis : public Chassis {
public:
    using Chassis::Chassis;

    // ---- IChassis ----
    const bVector3* GetWheelPosition(int wheel) const override { return &wheels[Valid(wheel)].probe.world; }
    // Every wheel turns at the road speed.
    void MatchSpeed(float speed, bool flag) override;
    bool IsWheelOnGround(int wheel) const override { return wheels[Valid(wheel)].probe.compression > 0.0f; }
    int GetNumWheelsOnGround() const override { return wheelsInContact; }
    float GetWheelLoad(int wheel) const override { return wheels[Valid(wheel)].load; }
    float GetWheelAngularVelocity(int wheel) const override { return wheels[Valid(wheel)].angularSpeed; }
    float GetWheelSlip(int wheel) const override { return wheels[Valid(wheel)].slipVelocity; }
    // The wheel's radius and spring compression, for the drawing feed and the spike strip.
    float GetWheelRadius(int wheel) const override { return wheels[Valid(wheel)].radius; }
    float GetWheelCompression(int wheel) const override { return wheels[Valid(wheel)].probe.compression; }
    float GetWheelTractionTorque(int wheel) const override { (void)wheel; return 9999.0f; }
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

    const TrafficWheel& GetWheel(int wheel) const { return wheels[Valid(wheel)]; }
    float GetRideHeight(int wheel) const override { return tuning.RideHeight(wheel, state); }

protected:
    static int Valid(int wheel) { return wheel < 0 ? 0 : (wheel > 3 ? 3 : wheel); }
    // Takes a still snapshot, casts every probe from it and compresses each spring to the ground
    // under it; counts the wheels in contact. Nothing without a body.
    void SettleWheels();

    SplineWheel::Tuning tuning;
    int wheelsInContact = 0;
    SplineWheel::WheelRecords<TrafficWheel> wheels;
};

class ChassisTraffic : public TrafficWheelChassis {
public:
    explicit ChassisTraffic(const BehaviorParams& params);
    ~ChassisTraffic() override;

    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // ---- IChassis ----
    float GetWheelGrip(int wheel) const override { (void)wheel; return 1.0f; }

    // Steering angle of the front wheels in turns (steering limit × input / 360); 0 for the rear.
    float GetSteerAngle(int wheel) const override { return wheel < 2 ? steeringAngle / 360.0f : 0.0f; }
    float GetSteeringLimit() const { return steeringLimit / 360.0f; }
    float GetStandstillTime() const { return standstillTime; }
    const bVector3& GetPlacedCentreOfMass() const { return placedCentreOfMass; }

private:
    ICollisionBody* collisionBody = nullptr;
    float steeringAngle = 0.0f;   // degrees
    float steeringLimit = 45.0f;  // degrees
    float standstillTime = 0.0f;
    bVector3 placedCentreOfMass{0, 0, 0};
};
