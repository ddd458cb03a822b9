#pragma once
// The suspension of the full driving chassis: where each wheel sits on the body, how far its
// spring is compressed and the vertical force it carries, with anti-roll bars, digressive dampers
// and the contact-angle factor that gives the tyres their load. Wheels are 0 front left, 1 front
// right, 2 rear left, 3 rear right; the axle of wheel i is i / 2.
//
// The suspension applies no force itself: the chassis applies the spring forces at the wheels
// through its tyre force application.
#include "game/core/math/bVector.h"

namespace Suspension {

// Tuning of one axle, in the tuning record's units (inches, lb/in, lb·s/in, in/s).
struct AxleTuning {
    float travel = 0.0f;             // in
    float springRate = 0.0f;         // lb/in
    float springProgression = 0.0f;  // 1/m
    float antirollRate = 0.0f;       // lb/in, at the current speed
    float bumpDamping = 0.0f;        // lb·s/in, at the current speed
    float reboundDamping = 0.0f;     // lb·s/in, at the current speed
    float damperKneeSpeed = 0.0f;    // in/s
    float damperDigression = 0.0f;   // 0..1
    float trackWidth = 0.0f;         // m
    float tireWidth = 0.0f;          // mm
};

// One axle's constants in the model's units.
struct AxleConstants {
    float travel = 0.0f;           // m
    float springRate = 0.0f;       // N/m
    float progression = 0.0f;      // 1/m
    float antirollRate = 0.0f;     // N/m
    float bumpDamping = 0.0f;      // N·s/m
    float reboundDamping = 0.0f;   // N·s/m
    float kneeSpeed = 0.0f;        // m/s
    float digressionExponent = 1.0f;
};

constexpr float kLbPerInToNPerM = 12.0f * 14.5939f;
constexpr float kInchToMetre = 0.0254f;

AxleConstants ConvertAxle(const AxleTuning& tuning);

// The compression x >= 0 that carries the per-wheel load c (negative: a weight share) on a
// spring of rate k (N/m) and progression p: p·k·x² + k·x + c = 0. A linear spring (p = 0) gives
// -c/k; a spring without rate or a non-negative load gives 0.
float SolveStaticCompression(float k, float p, float c);

// Mounting point of a wheel on the body (x right, y up, z forward).
bVector3 WheelMountPosition(int wheel, const AxleTuning& front, const AxleTuning& rear, float frontAxleZ,
                            float wheelbase, float bodyHalfHeight);

// What the suspension step reads per tick.
struct StepInput {
    bVector3 up{0.0f, 1.0f, 0.0f};       // body up, world
    bVector3 normal[4];                  // ground normal under each wheel
    bVector3 heading[4];                 // direction each wheel rolls, world
    float rideHeight[4] = {0, 0, 0, 0};  // m
    float contactDistance[4] = {0, 0, 0, 0}; // from each wheel's ground probe
    float bump[4] = {0, 0, 0, 0};        // surface bump offset already evaluated, m
    float dt = 0.0f;
    float mass = 0.0f;
    float damperForceLimit = 0.0f;       // multiples of the weight
    bool atRest = false;
};

struct StepOutput {
    float springForce[4] = {0, 0, 0, 0};
    float compression[4] = {0, 0, 0, 0};
    float tireLoad[4] = {0, 0, 0, 0};
    float antiroll[4] = {0, 0, 0, 0};
    float limitedDamperSpeed[4] = {0, 0, 0, 0};
    bVector3 lateral[4];
    float clearance = 0.0f;
    float rakeRatio = 0.0f;
    int loadedWheels = 0;
    float bottomingDepth = 0.0f;
};

// The contact-angle factor: 1 with the heading in the ground plane, falling to 0.3.
float ContactAngleFactor(const bVector3& heading, const bVector3& normal);

// Direction a rear wheel rolls in the body frame for a toe angle in degrees: (sin θ, 0, cos θ) for
// wheel 2, (−sin θ, 0, cos θ) for wheel 3.
bVector3 RearWheelHeading(int wheel, float toeDegrees);

// The bump a surface adds to a wheel's compression input: amplitude × the gradient noise at
// frequency × the wheel's world x and y; nothing without a positive amplitude.
float SurfaceBump(float amplitude, float frequency, const bVector3& wheelPosition);

// The at-rest flag of the step: slower than 0.2 + 0.2 × the sine of the ground's slope (the
// horizontal length of the unit ground normal), all four wheels down, a brake applied, gas below
// 0.2 and an angular speed below 0.25 rad/s.
bool IsAtRest(float speed, const bVector3& groundNormal, int wheelsOnGround, float brake, float handbrake, float gas,
              float angularSpeed);

// A parked vehicle (simple physics, gas < 0.05, brake or handbrake > 0.8, world x and z velocity
// both below 0.4 m/s) casts its probes without velocity.
bool IsParked(bool simplePhysics, float gas, float brake, float handbrake, const bVector3& velocity);

// How far a wheel's ground probe reaches: the distance the point moves this tick sideways and down,
// plus the wheel radius, at most the body's half height.
float ProbeLength(const bVector3& pointVelocity, float dt, float wheelRadius, float bodyHalfHeight);

// The per-wheel state that carries across ticks: the compressions and the tyre loads.
class SuspensionState {
public:
    void SetAxles(const AxleConstants& front, const AxleConstants& rear)
    {
        mAxle[0] = front;
        mAxle[1] = rear;
    }
    const AxleConstants& Axle(int axle) const { return mAxle[axle]; }

    // Static compression of wheel i under a (negative) weight W with front share s (0..1).
    float GetStaticCompression(int wheel, float weight, float frontShare) const;

    // Reset: seeds wheel i from a fresh probe. With ground found the compression is the ride height
    // along the ground normal less the contact distance, 0 when that is not positive; without
    // ground it is 0. Returns whether the wheel is on the ground.
    bool SeedFromGround(int wheel, bool found, float rideHeight, const bVector3& up, const bVector3& normal,
                        float contactDistance);

    // Marks wheel i to start the next step from the given compression.
    void SetWheelCompressionInput(int wheel, float value);
    void SetCompression(int wheel, float value) { mCompression[wheel] = value; mInput[wheel] = value; }
    float GetCompression(int wheel) const { return mCompression[wheel]; }
    float GetTireLoad(int wheel) const { return mTireLoad[wheel]; }

    // One step; the result is also kept for the next.
    const StepOutput& Step(const StepInput& in);
    const StepOutput& Output() const { return mOut; }

private:
    AxleConstants mAxle[2];
    float mCompression[4] = {0, 0, 0, 0};
    float mInput[4] = {0, 0, 0, 0};
    float mTireLoad[4] = {0, 0, 0, 0};
    bool mMarked = false;
    StepOutput mOut;
};

} // namespace Suspension
