#pragma once
// The wheel of the lighter chassis (spline, traffic, trailer and simplified): a ground probe under
// its mounting point, a spring with a simple damper, and the per-axle figures of the car_tuning
// record these chassis read. Wheels are 0 front left, 1 front right, 2 rear left, 3 rear right;
// the axle of wheel i is i / 2.
#include "game/core/attrib/Instance.h"
#include "game/core/memory/FastMem.h"
#include "game/core/math/bVector.h"
#include "game/vehicle/ChassisState.h"
#include "game/vehicle/EngineTuning.h"

#include <new>

namespace SplineWheel {

constexpr float kMsToMph = 2.23699f;
constexpr float kLbPerInToNPerM = 12.0f * 14.5939f;
constexpr float kInchToMetre = 0.0254f;
constexpr float kFootPoundToNewtonMetre = 1.3558f;

// The ground probe every lighter wheel carries.
struct Probe {
    bVector3 local{0, 0, 0};          // mounting point, body frame
    bVector3 world{0, 0, 0};          // mounting point (after the step: contact point), world
    bVector3 pointVelocity{0, 0, 0};  // of the mounting point, world
    bVector3 normal{0, 1, 0};         // ground normal under the wheel
    float contactDistance = 0.0f;     // from the mounting point to the ground along the body's down axis
    float compression = 0.0f;
    float timer = 0.0f;               // countdown, never below 0
    bool found = false;
    bVector3 force{0, 0, 0};
    float airTime = 0.0f;
    // The ground's surface record: the face's own, else the default surface (null while no
    // surface class is bound).
    const Attrib::Collection* surface = nullptr;
};

// Casts the probe from the snapshot's pose: the mounting point in the world, its velocity and the
// ground under it (through the world simulation). Without ground the contact distance is far out
// of reach. `still` casts with zero point velocity.
void Cast(const ChassisState& s, bool still, Probe* probe);

// On reset: the compression from a fresh probe, max(rideHeight × slope − contact distance, 0);
// `slope` is the ground normal's alignment with the body's up axis (1 ignores it).
float SeedCompression(const Probe& probe, float rideHeight, float slope);

// One axle's suspension at the current speed, in N/m, N·s/m and m.
struct Axle {
    float springRate = 0.0f, progression = 0.0f, travel = 0.0f;
    float antiroll = 0.0f, bump = 0.0f, rebound = 0.0f;
    float knee = 0.0f, exponent = 1.0f; // damper knee speed (m/s) and digression exponent
};

// The record's per-axle figures: scalars per axle, front/rear curves over mph (index 0 the
// front axle) and curves over mph shared by both axles.
struct Tuning {
    float travel[2] = {0, 0}, springRate[2] = {0, 0}, progression[2] = {0, 0};
    float kneeSpeed[2] = {0, 0}, digression[2] = {0, 0};
    float trackWidth[2] = {0, 0}, tireWidth[2] = {0, 0}, rideHeight[2] = {0, 0};
    float tireFriction[2] = {0, 0}, tireSlideFriction[2] = {0, 0};
    TuningCurve antiroll[2], bumpDamping[2], reboundDamping[2], tireGrip[2], brakeTorque[2];
    TuningCurve handbrakeTorque;
    TuningCurve rideHeightCurve, frontWeightBias, tireGripLimit;
    float frontAxleZ = 0.0f, wheelbase = 0.0f, torqueSplit = 0.0f, damperForceLimit = 0.0f;
    float wheelRadius[2] = {0.1f, 0.1f};

    void Read(const Attrib::Instance* record);
    // Axle a at the speed (mph), curves evaluated clamped.
    Axle AxleAt(int a, float mph) const;
    // Mounting point of wheel i on a body of the given half height.
    bVector3 Mount(int wheel, float bodyHalfHeight) const;
    // The ride height of wheel i: the record's per-axle height plus the snapshot's wheel offset, m.
    float RideHeight(int wheel, const ChassisState& s) const;
    // How far wheel i's spring sinks under its share of the car's weight (load: the weight force,
    // negative): half of its axle's share by the front weight bias at rest.
    float StaticCompression(int wheel, float load) const;
};

// A curve evaluated on the straight line through its end points, x held to the curve's range.
float LinearValue(const TuningCurve& curve, float x);

// The suspension force along the body's up axis for a compression x (the previous one `previous`)
// and the anti-roll share: spring (p·x + 1)·k·x, a damper of bump or rebound rate (speed 0 with
// `skipDamping`; past the knee speed raised to the digression exponent), a damper force above
// `damperLimit` dropped (not clamped); never negative.
float SuspensionForce(const Axle& axle, float x, float previous, float dt, bool skipDamping, float antiroll,
                      float damperLimit);

// The radius of a wheel of the given outer diameter: half of it, at least 0.1 m.
float RadiusFromDiameter(float diameter);

// Slip ratio of a wheel: (r·ω − v) × sign(v) / max(|v|, 1e-6).
float SlipRatio(float radius, float angularSpeed, float longitudinalVelocity);

// The four wheel records of a lighter chassis, each a block of the small-block allocator taken at
// construction and given back with the chassis. Indexed and walked like an array of records.
template <class W>
class WheelRecords {
public:
    WheelRecords()
    {
        for (W*& w : records)
            w = new (gFastMem.Alloc(sizeof(W), kTag)) W{};
    }
    ~WheelRecords()
    {
        for (W* w : records) {
            w->~W();
            gFastMem.Free(w, sizeof(W), kTag);
        }
    }
    WheelRecords(const WheelRecords&) = delete;
    WheelRecords& operator=(const WheelRecords&) = delete;

    W& operator[](int i) { return *records[i]; }
    const W& operator[](int i) const { return *records[i]; }

    template <class R, class P>
    struct Iterator {
        P* at;
        R& operator*() const { return **at; }
        Iterator& operator++() { return ++at, *this; }
        bool operator!=(const Iterator& o) const { return at != o.at; }
    };
    Iterator<W, W* const> begin() { return {records}; }
    Iterator<W, W* const> end() { return {records + 4}; }
    Iterator<const W, W* const> begin() const { return {records}; }
    Iterator<const W, W* const> end() const { return {records + 4}; }

private:
    static constexpr const char* kTag = "Chassis wheel";
    W* records[4];
};

// ---- small vector helpers ----
inline bVector3 Row(const bVector4& r) { return {r.x, r.y, r.z}; }
inline bVector3 Add(const bVector3& a, const bVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline bVector3 Sub(const bVector3& a, const bVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline bVector3 Scale(const bVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bVector3 Normalised(const bVector3& a, const bVector3& fallback);
// A body-frame point or direction into the world by the snapshot's matrix.
bVector3 ToWorld(const bMatrix4& m, const bVector3& p);
bVector3 DirectionToWorld(const bMatrix4& m, const bVector3& d);
bVector3 DirectionToLocal(const bMatrix4& m, const bVector3& d);

} // namespace SplineWheel
