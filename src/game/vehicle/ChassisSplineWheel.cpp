/*
 * Gives the lighter chassis their common wheel arithmetic: finding the ground, reading the tuning
 * record, and turning spring compression into force. Cast fills a Probe from the snapshot's pose,
 * and the chassis subtracts its contact distance from the ride height to get a compression. Tuning
 * keeps the record's own units; AxleAt, RideHeight and StaticCompression convert them on the way
 * out, and SuspensionForce expects those converted figures. Read has to run before the other
 * Tuning methods, which otherwise work on the defaults. Nothing here is remembered between ticks,
 * so the caller supplies the previous compression.
 */
#include "game/vehicle/ChassisSplineWheel.h"

#include "game/engine/Seam.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/vehicle/Suspension.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>

namespace SplineWheel {

// The fallback comes back unchanged, not normalised, so callers pass a unit vector. A NaN length
// fails the comparison and also takes the fallback.
bVector3 Normalised(const bVector3& a, const bVector3& fallback)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 1e-6f ? Scale(a, 1.0f / l) : fallback;
}

bVector3 DirectionToWorld(const bMatrix4& m, const bVector3& d)
{
    return Add(Add(Scale(Row(m.v0), d.x), Scale(Row(m.v1), d.y)), Scale(Row(m.v2), d.z));
}

bVector3 ToWorld(const bMatrix4& m, const bVector3& p) { return Add(DirectionToWorld(m, p), Row(m.v3)); }

// Dotting with the rows undoes DirectionToWorld only while the rows are perpendicular unit
// vectors; a scaled matrix would need a true inverse.
bVector3 DirectionToLocal(const bMatrix4& m, const bVector3& d)
{
    return {Dot(d, Row(m.v0)), Dot(d, Row(m.v1)), Dot(d, Row(m.v2))};
}

void Cast(const ChassisState& s, bool still, Probe* p)
{
    p->world = ToWorld(s.matrix, p->local);
    // Velocity of a point on a rigid body: the linear part plus ω × arm, with the arm taken from
    // the world centre of mass. The line above must have set p->world first.
    p->pointVelocity = still ? bVector3{0, 0, 0}
                             : Add(s.worldVelocity, Cross(s.worldAngularVelocity, Sub(p->world, s.worldCentreOfMass)));
    const bVector3 up = Row(s.matrix.v1);
    float height = 0.0f;
    bVector3 normal{0, 1, 0};
    uint32_t surfaceKey = 0;
    p->found = Seam<IWorld>::Get().FindGroundSurface(p->world, &height, &normal, &surfaceKey);
    p->surface = p->found && surfaceKey != 0 ? SurfaceData::Find(surfaceKey) : nullptr;
    // Runs before the no-ground return, so a probe that misses also ends up with the default
    // surface instead of the previous tick's.
    if (p->surface == nullptr)
        p->surface = SurfaceData::Default().GetCollection();
    if (!p->found) {
        p->normal = up;
        p->contactDistance = 1e3f;
        return;
    }
    p->normal = Normalised(normal, bVector3{0, 1, 0});
    // Distance t along the down axis solves n·(P − t·up − Q) = 0 with Q straight below P, so t =
    // n.y × (P.y − height) / (n·up). On flat ground with the body tilted 60 degrees, facing is 0.5
    // and a mount 0.4 m up gives 0.8 m. The division is also why a facing near zero is cut off.
    const float facing = Dot(p->normal, up);
    // Along the down axis to the ground plane through (x, height, z); ground the body does not
    // face is out of reach.
    p->contactDistance = facing > 1e-3f ? p->normal.y * (p->world.y - height) / facing : 1e3f;
}

// Not limited to the axle's travel. Ride height 0.35, slope 0.9 and contact distance 0.3 give
// 0.015 m.
float SeedCompression(const Probe& p, float rideHeight, float slope)
{
    if (!p.found)
        return 0.0f;
    return std::max(rideHeight * slope - p.contactDistance, 0.0f);
}

float LinearValue(const TuningCurve& c, float x)
{
    if (c.IsEmpty())
        return 0.0f;
    const float x0 = c.FirstX(), x1 = c.LastX();
    const float y0 = c.GetValue(x0), y1 = c.GetValue(x1);
    // Written as a negated comparison so that a one-point curve, whose range is zero, returns its
    // value instead of dividing by zero. Points between the ends have no effect: ends (0, 100) and
    // (50, 200) give 150 at x = 25.
    if (!(x1 - x0 > 1e-6f))
        return y0;
    const float t = std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f);
    return y0 + (y1 - y0) * t;
}

namespace {
float At(const TuningCurve& c, float x) { return c.IsEmpty() ? 0.0f : c.GetValueClamped(x); }
} // namespace

// A null record leaves every figure as it was, which on a fresh Tuning means zeros, empty curves
// and 0.1 m wheels. Index 0 is the front axle throughout, hence a == 0 in the wheel diameter call.
void Tuning::Read(const Attrib::Instance* record)
{
    if (record == nullptr)
        return;
    const Attrib::Instance& r = *record;
    for (int a = 0; a < 2; ++a) {
        travel[a] = ReadTuningFloat(r, "travel", a);
        springRate[a] = ReadTuningFloat(r, "spring_rate", a);
        progression[a] = ReadTuningFloat(r, "spring_progression", a);
        kneeSpeed[a] = ReadTuningFloat(r, "damper_knee_speed", a);
        digression[a] = ReadTuningFloat(r, "damper_digression", a);
        trackWidth[a] = ReadTuningFloat(r, "track_width", a);
        tireWidth[a] = ReadTuningFloat(r, "tire_width", a);
        rideHeight[a] = ReadTuningFloat(r, "ride_height", a);
        tireFriction[a] = ReadTuningFloat(r, "tire_friction", a);
        tireSlideFriction[a] = ReadTuningFloat(r, "tire_slide_friction", a);
    }
    ReadTuningCurvePair(r, "antiroll_rate", antiroll);
    ReadTuningCurvePair(r, "bump_damping", bumpDamping);
    ReadTuningCurvePair(r, "rebound_damping", reboundDamping);
    ReadTuningCurvePair(r, "tire_grip", tireGrip);
    ReadTuningCurvePair(r, "brake_torque", brakeTorque);
    handbrakeTorque = ReadTuningCurve(r, "handbrake_torque");
    rideHeightCurve = ReadTuningCurve(r, "ride_height_curve");
    frontWeightBias = ReadTuningCurve(r, "front_weight_bias");
    tireGripLimit = ReadTuningCurve(r, "tire_grip_limit");
    frontAxleZ = ReadTuningFloat(r, "front_axle_z");
    wheelbase = ReadTuningFloat(r, "wheelbase");
    torqueSplit = ReadTuningFloat(r, "torque_split");
    damperForceLimit = ReadTuningFloat(r, "damper_force_limit");
    EngineTuning wheels;
    ReadEngineTuning(r, &wheels);
    for (int a = 0; a < 2; ++a)
        wheelRadius[a] = RadiusFromDiameter(Physics::Info::WheelDiameter(wheels, a == 0));
}

Axle Tuning::AxleAt(int a, float mph) const
{
    Axle x;
    x.springRate = springRate[a] * kLbPerInToNPerM;
    x.progression = progression[a];
    x.travel = travel[a] * kInchToMetre;
    x.antiroll = At(antiroll[a], mph) * kLbPerInToNPerM;
    x.bump = At(bumpDamping[a], mph) * kLbPerInToNPerM;
    x.rebound = At(reboundDamping[a], mph) * kLbPerInToNPerM;
    x.knee = kneeSpeed[a] * kInchToMetre;
    // A digression of 0.3 becomes the exponent 0.7; 0 becomes 1, which leaves the damper linear
    // past its knee.
    x.exponent = 1.0f - digression[a];
    return x;
}

bVector3 Tuning::Mount(int wheel, float bodyHalfHeight) const
{
    Suspension::AxleTuning front, rear;
    front.trackWidth = trackWidth[0], front.tireWidth = tireWidth[0];
    rear.trackWidth = trackWidth[1], rear.tireWidth = tireWidth[1];
    return Suspension::WheelMountPosition(wheel, front, rear, frontAxleZ, wheelbase, bodyHalfHeight);
}

float Tuning::RideHeight(int wheel, const ChassisState& s) const
{
    const int i = std::clamp(wheel, 0, 3);
    return rideHeight[i / 2] * kInchToMetre + s.wheelOffsets[i];
}

float Tuning::StaticCompression(int wheel, float load) const
{
    const int i = std::clamp(wheel, 0, 3);
    // The bias is a percentage read at 0 mph, and an empty curve means an even split. With a bias
    // of 60 and a load of -12000 N, each front wheel carries -3600 N and each rear wheel -2400 N.
    const float front = (frontWeightBias.IsEmpty() ? 50.0f : frontWeightBias.GetValueClamped(0.0f)) * 0.01f;
    const float share = i < 2 ? front : 1.0f - front;
    return Suspension::SolveStaticCompression(springRate[i / 2] * kLbPerInToNPerM, progression[i / 2],
                                              share * load * 0.5f);
}

float SuspensionForce(const Axle& a, float x, float previous, float dt, bool skipDamping, float antiroll,
                      float damperLimit)
{
    // Positive while the spring is being compressed, which selects the bump rate below; zero or
    // negative selects rebound.
    float u = skipDamping || !(dt > 0.0f) ? 0.0f : (x - previous) / dt;
    if (a.knee > 1e-6f && a.exponent < 1.0f && std::fabs(u) > a.knee) {
        // The curve meets the linear part at the knee, so the force does not jump there. With knee
        // 0.1, exponent 0.5 and a speed of 0.4, the result is 0.1 × √4 = 0.2 m/s.
        const float limited = a.knee * std::pow(std::fabs(u) / a.knee, a.exponent);
        u = u > 0.0f ? limited : -limited;
    }
    const float spring = (a.progression * x + 1.0f) * (a.springRate * x);
    float damper = u * (u > 0.0f ? a.bump : a.rebound);
    if (damper > damperLimit)
        damper = 0.0f;
    // The anti-roll share may be negative and unload the wheel, but the floor stops the suspension
    // from pulling the body towards the ground.
    return std::max(spring + damper + antiroll, 0.0f);
}

float RadiusFromDiameter(float diameter)
{
    const float r = 0.5f * diameter;
    // The floor also catches NaN and infinity, and keeps the radius usable as a divisor in the
    // tyre code.
    return std::isfinite(r) && r > 0.1f ? r : 0.1f;
}

float SlipRatio(float radius, float angularSpeed, float v)
{
    // The sign makes the ratio independent of travel direction: a locked wheel gives -1 at both 10
    // and -10 m/s. At v = 0 the sign is 0, so the ratio is 0 even for a spinning wheel.
    const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
    return (radius * angularSpeed - v) * sign / std::max(std::fabs(v), 1e-6f);
}

} // namespace SplineWheel
