/*
 * Runs a simplified four-wheel car: each tick it turns pedal, steering and drive inputs into
 * suspension, tyre, aerodynamic and assist forces on one rigid body. OnTaskSimulate takes a
 * snapshot, sets the centre of mass, primes the wheels, then calls ApplyAerodynamics, Steer,
 * Drivetrain and StepWheels in that order. Each stage leaves its results in the shared wheels
 * array, and StepWheels passes each wheel through the free function StepSimpleWheel. Several
 * stages read compressions, loads and slip angles left by the previous tick, so reordering the
 * calls changes the handling. Wheels 0 and 1 are front left and right, 2 and 3 the rear pair.
 */
#include "game/vehicle/ChassisSimple.h"

#include "game/core/math/bMath.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/ChassisAids.h"
#include "game/vehicle/Suspension.h"

#include <algorithm>
#include <cmath>

using namespace SplineWheel;

namespace {

Behavior* MakeChassisSimple(const BehaviorParams& params) { return new ChassisSimple(params); }
Behavior::Factory::Prototype gChassisSimplePrototype{"ChassisSimple", &MakeChassisSimple};

constexpr float kGravity = 9.81f;

// Zero gives 0, not 1, so forces built on it vanish when there is no motion.
float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
float At(const TuningCurve& c, float x, float fallback = 0.0f) { return c.IsEmpty() ? fallback : c.GetValueClamped(x); }

} // namespace

// ---- the force model ----

float SimpleSteeringDegrees(float steering, float gas, float brake, float handbrake)
{
    // Full lock is 45 degrees under full gas and opens to 60 as the gas is lifted or either brake
    // is applied. With gas 1 and brake 0.5, full steering gives 45 + 15 * 0.5 = 52.5 degrees.
    return steering * (45.0f + (60.0f - 45.0f) * std::max(std::max(handbrake, brake), 1.0f - gas));
}

// Gives the inner wheel the full angle and the outer wheel a smaller one, since it follows a wider
// arc. At 0.5 rad with wheelbase 2.5 and track 1.5, the outer wheel gets 0.5 * 2.5 / 3.25, about
// 0.385 rad.
void SimpleWheelAngles(float steerDegrees, float wheelbase, float frontTrack, float* left, float* right)
{
    const float a = std::remainder(steerDegrees * bPi / 180.0f, bTwoPi);
    const float e = std::fabs(a);
    const float denominator = e * frontTrack + wheelbase;
    // The guard covers a zero wheelbase at zero angle, where the quotient would be 0 / 0.
    const float outer = denominator > 1e-6f ? e * wheelbase / denominator : e;
    const float sign = Sign(a);
    // A positive angle turns toward the body's right (+x): the right wheel is then on the inside.
    *left = sign * (sign > 0.0f ? outer : e);
    *right = sign * (sign > 0.0f ? e : outer);
}

float SimpleBrakeTorque(const SimpleWheel& w, const SimpleWheelInput& in)
{
    const float x = in.longitudinalVelocity;
    // Below 1 m/s the torque follows load and speed instead of the tuned curves, so it fades to
    // zero at standstill and cannot push a stopped wheel backwards.
    if (std::fabs(x) < 1.0f)
        return (w.brake + w.handbrake) * in.load * std::fabs(x) * w.radius;
    // The foot brake acts fully on the rear axle. The front share grows with speed to at most a
    // quarter: at 125 mph it is 0.25 * 0.5 = 0.125.
    const float share = w.axle == 1 ? 1.0f : 0.25f * std::clamp(in.speedMph / 250.0f, 0.0f, 1.0f);
    return w.brake * in.brakeCurve * kFootPoundToNewtonMetre * share +
           w.handbrake * in.handbrakeCurve * kFootPoundToNewtonMetre;
}

// Advances one wheel by a tick. The caller must have set gripFactor, tractionFraction, surfaceGrip
// and slipSpeedLimit, and put the drive torque in torqueSum; brake torque is taken from that sum
// here. On entry w.load still holds the previous tick's load. The radius must not be zero, because
// several steps divide by it.
void StepSimpleWheel(SimpleWheel* wheel, const SimpleWheelInput& in)
{
    SimpleWheel& w = *wheel;
    const float a = in.lateralVelocity, x = in.longitudinalVelocity, b = in.vehicleSpeed;
    const float r = w.radius;
    // A wheel that carried nothing rolls freely into this step.
    if (!(w.load > 0.0f) && !w.locked)
        w.omega = x / r;
    // Only a rear wheel under handbrake locks, and only while it moves faster than 1 m/s, so the
    // lock lets go as the car comes to rest.
    w.locked = std::fabs(x) > 1.0f && w.handbrake > 0.0f && w.axle == 1;
    w.lateralVelocity = a;
    w.longitudinalVelocity = x;
    // Written as a negated comparison so that a NaN load also takes the unloaded path. Without
    // load there is no tyre force, and torque only spins the wheel: a sum of 100 over 0.02 s adds
    // 0.2 rad/s.
    if (!(in.load > 0.0f)) {
        w.load = w.lateralForce = w.longitudinalForce = 0.0f;
        w.slipSpeed = w.slipAngle = w.forceRatio = 0.0f;
        w.omega = w.locked ? 0.0f : w.omega + w.torqueSum / 10.0f * in.dt;
        return;
    }
    w.load = in.load;

    w.brakeTorque = SimpleBrakeTorque(w, in);
    const bool hard = w.forced || w.brake + w.handbrake > 0.5f;
    if (w.locked) {
        // The handbrake removes its own fraction of the drive torque: at 1 nothing is left, at
        // 0.25 three quarters remain.
        w.torqueSum += -w.torqueSum * w.handbrake;
    } else {
        // Braking opposes the rotation, or the direction of travel when the wheel is not turning.
        // With both at zero the sign is 0 and no brake torque is applied.
        const float against = w.omega != 0.0f ? Sign(w.omega) : Sign(x);
        w.torqueSum -= against * w.brakeTorque;
    }

    // The slip angle is kept in turns, not radians: 0.1 means 36 degrees. Using the absolute
    // forward speed keeps it within a quarter turn either way, even in reverse.
    w.slipAngle = std::atan2(a, std::fabs(x)) / bTwoPi;
    // In ordinary driving the slip speed is forced to zero, so the slip limit below can only act
    // on a forced, heavily braked or locked wheel.
    w.slipSpeed = hard || w.locked ? r * w.omega - x : 0.0f;
    const bool limited = hard && std::fabs(w.slipSpeed) > w.slipSpeedLimit;
    if (limited)
        w.tractionFraction *= w.slipSpeedLimit / std::fabs(w.slipSpeed);

    const float mu = in.grip;
    const float s = w.slipAngle;
    // Side force opposes the slip and grows linearly to its peak at 0.0333336 turns, about 12
    // degrees, then stays flat; 6 degrees gives half the peak.
    float fy = -Sign(s) * w.surfaceGrip * std::clamp(std::fabs(s) / 0.0333336f, 0.0f, 1.0f) * mu * w.load * w.gripFactor;
    float fx;
    const float combined = std::sqrt(w.slipSpeed * w.slipSpeed + a * a);
    // A locked, sliding tyre pushes against its slide, with the lengthwise part divided by 1.5 and
    // the sideways part multiplied by 1.5. The test on combined also keeps the divisions away from
    // zero.
    if (w.locked && combined > 1.0f) {
        fx = w.slipSpeed * w.load * w.gripFactor * mu / (1.5f * combined);
        fy = -a * w.load * w.gripFactor * mu * 1.5f / combined;
    } else if (limited) {
        // Grip past the slip limit is 85 percent up to about 13.4 m/s and rises to full at about
        // 22.4 m/s.
        const float speedShare = 0.85f + 0.15f * std::clamp((b - 13.4109f) / 8.94059944f, 0.0f, 1.0f);
        fx = mu * w.gripFactor * speedShare * w.load / combined * w.slipSpeed;
        const float torque = w.torqueSum / r;
        // When friction and applied torque point the same way, the tyre may not deliver more force
        // than the torque supplies.
        if (Sign(fx) == Sign(torque) && std::fabs(fx) > std::fabs(torque))
            fx = torque;
    } else {
        fx = w.torqueSum / r;
    }

    // The friction circle.
    const float limit = std::max(w.surfaceGrip, 1.0f) * w.load * mu * w.gripFactor * (w.brake * 1.0f + 1.0f);
    // The limit above rises with the foot brake, doubling at full pedal, and a surfaceGrip below 1
    // does not shrink it.
    const float total = std::sqrt(fx * fx + fy * fy);
    w.forceRatio = limit > 1e-6f ? std::clamp(total / limit, -3.0f, 3.0f) : 0.0f;
    // Both components shrink by the same factor, so the force keeps its direction. With fx 3000,
    // fy 4000 and a limit of 2500, k is 0.5 and the result is 1500 and 2000.
    if (total > limit) {
        const float k = total > 1e-9f ? limit / total : 0.0f;
        fx *= k, fy *= k;
        w.tractionFraction *= k;
    }
    // The side force has the opposite sign to the slip angle, so this term adds forward force and
    // returns some of the speed lost in cornering. At 12 degrees of slip, fy -4000 and factor 0.3,
    // it adds about 250. It comes after the friction circle, so the total may exceed the limit. At
    // walking pace the side force instead fades with lateral speed, which lets the car settle.
    if (b > 1.0f)
        fx -= std::sin(bTwoPi * s) * fy * in.slipFactor;
    else
        fy *= std::min(std::fabs(a), 1.0f);
    // Torque the tyre could still carry beside its side force, held at zero when the side force
    // uses up the limit.
    w.reserve = std::max((limit - std::fabs(fy)) * r, 0.0f);
    w.longitudinalForce = fx;
    w.lateralForce = fy;

    // The wheel speed is set outright, not integrated: zero when locked, pinned at the slip limit
    // when limited, otherwise road speed plus spinSpeed. The next tick's slip is measured from it.
    if (w.locked)
        w.omega = 0.0f;
    else if (limited)
        w.omega = (x + Sign(w.slipSpeed) * w.slipSpeedLimit) / r; // held at the slip limit
    else
        w.omega = (w.spinSpeed + x) / r;
}

// ---- the behaviour ----

ChassisSimple::ChassisSimple(const BehaviorParams& params)
    : Chassis(params), INISCarControl(params.owner)
{
    name = "ChassisSimple";
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &collisionBody);
    ReadTuning();
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    // Index, radius and mount point must be filled in before Reset, which keeps these fields while
    // clearing the rest.
    for (int i = 0; i < 4; ++i) {
        wheels[i].index = i;
        wheels[i].axle = i / 2;
        wheels[i].radius = tuning.wheelRadius[i / 2];
        wheels[i].probe.local = tuning.Mount(i, half.y);
    }
    // Only the racing classes stand in the drafting list.
    if (IVehicle* vehicle = GetVehicle()) {
        const int c = vehicle->GetDriverClass();
        drafting = c == 3 || c == 6 || c == 7;
    }
    // The list refuses drafters beyond its capacity.
    if (drafting)
        drafting = AddDrafter(this);
    // Reset comes last because it needs the tuning, the wheel mounts and the body.
    Listen();
    Reset();
}

// Joins the car's collision listeners once the listener table and the car's simulation object
// are there.
void ChassisSimple::Listen()
{
    // Makes repeated calls harmless: the constructor tries first, and each behaviour change tries
    // again until the listener is accepted.
    if (listening)
        return;
    if (IVehicle* vehicle = GetVehicle())
        if (ISimable* simable = vehicle->GetSimable())
            listening = Sim::Collision::AddSimableListener(this, simable, "ChassisSimple");
}

// Both registrations hold a raw pointer to this object, so they must be withdrawn before it goes
// away.
ChassisSimple::~ChassisSimple()
{
    if (drafting)
        RemoveDrafter(this);
    if (listening)
        Sim::Collision::RemoveListenerAll(this);
}

// Records a sideways nudge from slow frontal contact with a near-vertical surface. The negated
// comparisons also reject NaN values.
void ChassisSimple::OnCollision(const Sim::Collision::Info& collision)
{
    if (collision.Kind() != 2 || body == nullptr || !(std::fabs(collision.normal.y) < 0.1f))
        return;
    const bVector3 relative = Sub(collision.velocity1, collision.velocity2);
    if (!(std::sqrt(Dot(relative, relative)) < 7.5f))
        return;
    bMatrix4 m;
    body->GetMatrix(&m);
    const bVector3 forward = Row(m.v2), right = Row(m.v0);
    if (!(Dot(collision.normal, forward) < 0.0f))
        return;
    bVector3 half{0, 0, 0};
    body->GetDimensions(&half);
    // Accepts only contacts in the front part of the car: with a half length of 2, the point must
    // lie more than 1.5 ahead of the body's position.
    if (!(Dot(Sub(collision.contactPoint, Row(m.v3)), forward) > 0.75f * half.z))
        return;
    const float side = Dot(collision.normal, right);
    // The nudge is larger the more head-on the hit is: a side component of 0.3 gives 0.7, and -0.9
    // gives -0.1. Exactly head-on gives 0, as there is no side to choose.
    nudge = (side > 0.0f ? 1.0f : (side < 0.0f ? -1.0f : 0.0f)) - side;
}

void ChassisSimple::ReadTuning()
{
    const Attrib::Instance* record = TuningRecord();
    tuning.Read(record);
    // Without a record, the aerodynamic figures and yaw control keep the values they already had.
    if (record == nullptr)
        return;
    const Attrib::Instance& r = *record;
    downforce = ReadTuningCurve(r, "downforce");
    downforceBalance = ReadTuningCurve(r, "downforce_balance");
    dragCoefficient = ReadTuningFloat(r, "drag_coefficient");
    liftHeight = ReadTuningFloat(r, "downforce_lift_height");
    liftCoefficient = ReadTuningFloat(r, "downforce_lift_coefficient");
    slipGain = ReadTuningFloat(r, "downforce_slip_gain");
    // A car without a yaw control figure keeps its full yaw torque.
    const float yaw = ReadTuningFloat(r, "yaw_control", 0);
    yawControl = yaw > 0.0f ? yaw : 1.0f;
}

void ChassisSimple::OnBehaviorChange(uint32_t mechanic)
{
    Chassis::OnBehaviorChange(mechanic);
    // The collision body is looked up again because the owner's set of behaviours may just have
    // changed.
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &collisionBody);
    Listen();
}

ISimable* ChassisSimple::GetSimable() { return GetOwnerSimable(); }

void ChassisSimple::UpdateZone()
{
    if (body == nullptr)
        return;
    bMatrix4 m;
    body->GetMatrix(&m);
    const bVector3* v = body->GetLinearVelocity();
    zones.Update(Row(m.v3), v != nullptr ? *v : bVector3{0, 0, 0}, Row(m.v2), Row(m.v1));
}

// Sets the surface speed added to road speed for a gripping wheel. It survives Reset.
void ChassisSimple::SetDriveSpeed(float speed)
{
    for (SimpleWheel& w : wheels)
        w.spinSpeed = speed;
}

// Only stores the flags; Steer applies them on the next full tick. The front flag forces full foot
// brake on the front wheels, the rear flag full handbrake on the rear ones.
void ChassisSimple::SetWheelLocks(bool front, bool rear)
{
    frontBrakeOverride = front;
    rearHandbrakeOverride = rear;
}

void ChassisSimple::ProbeAll(const ChassisState& s, bool still)
{
    for (SimpleWheel& w : wheels)
        Cast(s, still, &w.probe);
}

// Clearing the load matters beyond the display: StepSimpleWheel sees a wheel that carried nothing
// and restarts it at rolling speed.
void ChassisSimple::ClearWheelMotion()
{
    for (SimpleWheel& w : wheels)
        w.omega = w.slipSpeed = w.load = w.slipAngle = 0.0f;
}

// Returns the wheels and timers to a fresh state, then works out the reference heights used by the
// aerodynamics and seeds the compressions. Without a body it stops before probing.
void ChassisSimple::Reset()
{
    for (SimpleWheel& w : wheels) {
        const SplineWheel::Probe probe = w.probe;
        const float radius = w.radius, spin = w.spinSpeed;
        const int index = w.index;
        w = SimpleWheel{};
        w.probe.local = probe.local;
        w.radius = radius;
        w.spinSpeed = spin;
        w.index = index;
        w.axle = index / 2;
    }
    restTimer = holdTimer = liftTimer = airTime = groundTime = peakHeight = 0.0f;
    landingValid = false;
    steerAngle[0] = steerAngle[1] = 0.0f;
    const float weight = -(body != nullptr ? body->GetMass() : 0.0f) * kGravity;
    // The bias is a percentage, 50 when the curve is empty.
    const float share = At(tuning.frontWeightBias, 0.0f, 50.0f) * 0.01f;
    referenceClearance = 0.0f;
    TakeSnapshot(0.0f);
    for (int i = 0; i < 4; ++i) {
        const float k = tuning.springRate[i / 2] * kLbPerInToNPerM;
        // Static load on one wheel, with the sign of the downward weight. A mass of 1400 at 50
        // percent gives 13734 * 0.5 * 0.5, about 3434 per wheel.
        const float w = (i < 2 ? share : 1.0f - share) * weight * 0.5f;
        referenceClearance = std::max(referenceClearance,
                                      GetRideHeight(i) - Suspension::SolveStaticCompression(k, tuning.progression[i / 2], w));
    }
    referenceHeight = std::min(GetRideHeight(0), GetRideHeight(2));
    if (body == nullptr)
        return;
    ProbeAll(state, true);
    wheelsOnGround = 0;
    for (int i = 0; i < 4; ++i) {
        SimpleWheel& w = wheels[i];
        // Starting from the probed compression avoids a false jump from zero on the first tick, as
        // StepWheels hands the previous compression to SuspensionForce.
        w.probe.compression = SeedCompression(w.probe, GetRideHeight(i), 1.0f);
        wheelsOnGround += w.probe.compression > 0.0f ? 1 : 0;
    }
}

// Adds drive torque to each wheel and sets its grip. It runs before StepWheels, so contact and
// locking are those of the last tick.
void ChassisSimple::Drivetrain(const ChassisState& s)
{
    const bool forced = (s.flags & ChassisState::kHeld) != 0;
    const float torque = s.driveTorque;
    // The split is the front axle's share. While held, all torque goes to the rear unless the car
    // is purely front driven.
    float split = transmission != nullptr ? s.torqueSplit : tuning.torqueSplit;
    if (forced && split < 1.0f)
        split = 0.0f;
    for (SimpleWheel& w : wheels) {
        const bool loaded = w.probe.compression > 0.0f;
        if (!loaded)
            continue;
        if (std::fabs(torque) > 1e-6f && !w.locked) {
            // Each axle's part is halved between its wheels: torque 400 with a split of 0.25 gives
            // 50 to each front wheel and 150 to each rear wheel.
            const float axleShare = w.axle == 0 ? split : 1.0f - split;
            w.torqueSum += torque * axleShare * 0.5f;
        }
        w.forced = forced;
        // Holding the car cuts grip to a quarter.
        w.gripFactor *= s.engineValue * (forced ? 0.25f : 1.0f);
    }
}

void ChassisSimple::Steer(const ChassisState& s, bVector3 heading[4])
{
    const float degrees = SimpleSteeringDegrees(s.steering, s.gas, s.brake, s.handbrake);
    SimpleWheelAngles(degrees, tuning.wheelbase, tuning.trackWidth[0], &steerAngle[0], &steerAngle[1]);
    for (int i = 0; i < 4; ++i) {
        const float angle = i < 2 ? steerAngle[i] : 0.0f;
        heading[i] = DirectionToWorld(s.matrix, bVector3{std::sin(angle), 0.0f, std::cos(angle)});
    }
    // Brake inputs, with the cinematic's overrides.
    for (SimpleWheel& w : wheels) {
        if (w.axle == 0) {
            w.brake = frontBrakeOverride ? 1.0f : s.brake;
            // Front wheels never see the handbrake, which is why only the rear ones can lock.
            w.handbrake = 0.0f;
        } else {
            w.brake = s.brake;
            w.handbrake = rearHandbrakeOverride ? 1.0f : s.handbrake;
        }
    }
}

// Probes the ground, computes suspension and tyre forces for each wheel, and applies their sum to
// the body once. It then corrects bottoming, handles touchdown and stores the contact count for
// the next tick.
void ChassisSimple::StepWheels(const ChassisState& s, const bVector3 heading[4])
{
    const float mph = s.speed * kMsToMph;
    const bVector3 up = Row(s.matrix.v1);
    ProbeAll(s, false);
    SplineWheel::Axle axle[2] = {tuning.AxleAt(0, mph), tuning.AxleAt(1, mph)};
    float antiroll[4];
    // The two wheels of an axle get equal and opposite amounts: compressions of 0.06 and 0.04 with
    // a rate of 20000 give 400 and -400.
    antiroll[0] = (wheels[0].probe.compression - wheels[1].probe.compression) * axle[0].antiroll;
    antiroll[1] = -antiroll[0];
    antiroll[2] = (wheels[2].probe.compression - wheels[3].probe.compression) * axle[1].antiroll;
    antiroll[3] = -antiroll[2];
    // The damper cap is expressed in car weights, with 1000 weights when the tuning gives none.
    const float damperLimit = (tuning.damperForceLimit > 0.0f ? tuning.damperForceLimit : 1e3f) * kGravity * s.mass;

    // The slip factor: AI racers read theirs from the vehicle AI's record.
    const float slipFactor = s.driverClass == 3 ? 0.23f : 0.3f;
    const float grip[2] = {LinearValue(tuning.tireGrip[0], mph), LinearValue(tuning.tireGrip[1], mph)};
    const float brakeCurve[2] = {LinearValue(tuning.brakeTorque[0], mph), LinearValue(tuning.brakeTorque[1], mph)};
    const float handbrakeCurve = LinearValue(tuning.handbrakeTorque, mph);

    bVector3 totalForce{0, 0, 0}, totalTorque{0, 0, 0};
    float bottoming = 0.0f;
    int loaded = 0;
    for (int i = 0; i < 4; ++i) {
        SimpleWheel& w = wheels[i];
        const SplineWheel::Axle& a = axle[i / 2];
        const float rest = GetRideHeight(i);
        const float slope = std::clamp(Dot(up, w.probe.normal), 0.0f, 1.0f);
        // Compression is how far the ground intrudes into the rest length. With rest 0.5 and
        // contact at 0.35 on flat ground it is 0.15; if travel is 0.12, the spring uses 0.12 and
        // the other 0.03 counts as bottoming.
        float x = slope * rest - w.probe.contactDistance;
        bottoming = std::max(bottoming, x - a.travel);
        x = std::clamp(x, 0.0f, std::max(a.travel, 0.0f));
        const float previous = w.probe.compression;
        float spring = 0.0f;
        // Ground tilted more than about 78 degrees from the body's up axis gives no spring force,
        // though the compression is still stored.
        if (x > 0.0f && slope > 0.2f) {
            spring = SuspensionForce(a, x, previous, s.timeStep, skipDamping, antiroll[i], damperLimit);
            ++loaded;
        }
        w.probe.compression = x;
        // The body's right axis stands in when the normal and heading are parallel and their cross
        // product vanishes.
        const bVector3 lateral = Normalised(Cross(w.probe.normal, heading[i]), Row(s.matrix.v0));
        SimpleWheelInput in;
        in.lateralVelocity = Dot(w.probe.pointVelocity, lateral);
        in.longitudinalVelocity = Dot(w.probe.pointVelocity, heading[i]);
        in.vehicleSpeed = s.speed;
        in.load = spring > 0.0f ? Suspension::ContactAngleFactor(heading[i], w.probe.normal) * spring : 0.0f;
        in.dt = s.timeStep;
        in.slipFactor = slipFactor;
        in.speedMph = mph;
        in.grip = grip[i / 2];
        in.brakeCurve = brakeCurve[i / 2];
        in.handbrakeCurve = handbrakeCurve;
        StepSimpleWheel(&w, in);
        if (!(x > 0.0f)) {
            w.probe.force = {0, 0, 0};
            continue;
        }
        const bVector3 force = Add(Add(Scale(heading[i], w.longitudinalForce), Scale(lateral, w.lateralForce)),
                                   Scale(up, spring));
        const bVector3 point = Sub(w.probe.world, Scale(up, rest - x));
        // The stored position moves from the mount to the contact point, and GetWheelPosition
        // hands out this value.
        w.probe.world = point;
        w.probe.force = force;
        totalForce = Add(totalForce, force);
        totalTorque = Add(totalTorque, Cross(Sub(point, s.worldCentreOfMass), force));
    }
    if (loaded > 0) {
        // The yaw part of the torque is scaled by the car's yaw control.
        const float yaw = Dot(totalTorque, up);
        // Scales only the component about the up axis: a yaw control of 0.8 takes away a fifth of
        // it and leaves roll and pitch alone.
        totalTorque = Add(totalTorque, Scale(up, yaw * (yawControl - 1.0f)));
        body->AddForceAndTorque(totalForce, totalTorque);
    }
    // The body is lifted by the deepest excess, since the clamped springs cannot answer it. The
    // wheel points move along to stay consistent.
    if (bottoming > 0.0f) {
        body->TranslateY(bottoming);
        for (SimpleWheel& w : wheels)
            w.probe.world.y += bottoming;
    }
    // wheelsOnGround still holds the previous count here, which is how touchdown is detected, so
    // it must not be updated earlier.
    if (wheelsOnGround == 0 && loaded > 0) {
        // Landing: half the spin about the body's up axis goes.
        const float spin = Dot(s.worldAngularVelocity, up);
        body->SetAngularVelocity(Sub(s.worldAngularVelocity, Scale(up, 0.5f * spin)));
    }
    wheelsOnGround = loaded;
    state.groundFraction = float(loaded) * 0.25f;
    // After a tick with no contact, damping is skipped on the next one, where a jump up from zero
    // compression would look like a very fast stroke.
    skipDamping = loaded == 0;
}

void ChassisSimple::ApplyAerodynamics(const ChassisState& s)
{
    const float mph = s.speed * kMsToMph;
    // The contact count passed here is the previous tick's, because StepWheels has not run yet.
    AeroInput in = AeroInputFromSnapshot(s, centreOfMass, wheelsOnGround);
    in.clearance = clearance;
    in.rakeRatio = rakeRatio;
    in.frontAxleZ = wheels[0].probe.local.z;
    in.rearAxleZ = wheels[2].probe.local.z;
    in.dragCoefficient = dragCoefficient;
    in.liftHeightPercent = liftHeight;
    in.liftCoefficient = liftCoefficient;
    in.slipGain = slipGain;
    in.referenceHeight = referenceHeight;
    in.referenceClearance = referenceClearance;
    in.balancePercent = At(downforceBalance, mph, 50.0f);
    in.coefficient = At(downforce, mph);
    const AeroForces aero = ComputeAerodynamics(in, &liftTimer);
    ApplyAeroForces(aero);
}

void ChassisSimple::ApplyLandingAid(const ChassisState& s)
{
    bVector3 normal{0, 0, 0};
    for (const SimpleWheel& w : wheels)
        normal = Add(normal, w.probe.normal);
    // If the four wheel normals cancel out, the body's own up axis is used.
    normal = Normalised(normal, Row(s.matrix.v1));
    bVector3 local{0, 0, 0};
    body->GetInertia(&local);
    const bVector3 inertia = DirectionToWorld(s.matrix, local);
    const bVector3 torque =
        LandingAidTorque(groundTime, Dot(Row(s.matrix.v1), normal), s.worldAngularVelocity, inertia, s.timeStep);
    if (torque.x != 0.0f || torque.y != 0.0f || torque.z != 0.0f)
        body->AddTorque(torque);
}

// Air control (a wrecked car tumbles freely): on the ground the flight's figures are dropped; in
// the air the landing is predicted once, the body is turned to meet the ground there with its
// wheels, and it spins no faster than the limit.
void ChassisSimple::StepAirControl(const ChassisState& s)
{
    if (wheelsOnGround > 0) {
        peakHeight = 0.0f;
        landingValid = false;
        return;
    }
    // The huge start value marks that no probe found ground, and the tests against 1e29 below
    // check for it.
    float height = 1e30f;
    for (int i = 0; i < 4; ++i)
        if (wheels[i].probe.found)
            height = std::min(height, wheels[i].probe.contactDistance - GetRideHeight(i));
    if (height < 1e29f)
        peakHeight = std::max(peakHeight, height);
    const bVector3 right = Row(s.matrix.v0), up = Row(s.matrix.v1), forward = Row(s.matrix.v2);
    // A landing is predicted only while the car is roughly upright and above found ground. Once
    // valid, it is kept until a wheel touches down.
    if (!landingValid && up.y > 0.1f && height < 1e29f && height > 1e-6f)
        landingValid = PredictLanding(Row(s.matrix.v3), s.worldVelocity, &landingPoint, &landingNormal);
    if (landingValid && !frozen) {
        bVector3 inertia{0, 0, 0};
        body->GetInertia(&inertia);
        const bVector3 torque = LandingAlignTorque(right, up, forward, landingNormal, s.speed, inertia);
        if (torque.x != 0.0f || torque.y != 0.0f || torque.z != 0.0f)
            body->AddTorque(torque);
    }
    // The spin is read from the body again because StepWheels may have changed it since the
    // snapshot.
    bVector3 w{0, 0, 0};
    body->GetAngularVelocity(&w);
    const bVector3 limited = LimitAngularSpeed(w, kAirMaxAngularSpeed);
    if (limited.x != w.x || limited.y != w.y || limited.z != w.z)
        body->SetAngularVelocity(limited);
}

void ChassisSimple::OnTaskSimulate(float dt)
{
    if (input == nullptr || body == nullptr || collisionBody == nullptr || !collisionBody->IsInWorld() || !(dt > 0.0f))
        return;
    const ChassisState& s = TakeSnapshot(dt);
    const float mph = s.speed * kMsToMph;

    // Centre of mass and ride height.
    CentreOfMassInput com;
    for (const SimpleWheel& w : wheels)
        com.anyWheelDown = com.anyWheelDown || w.probe.compression > 0.0f;
    // The bias defaults to an even 50 percent when its curve is empty.
    com.frontWeightBias = At(tuning.frontWeightBias, mph, 50.0f);
    com.frontAxleZ = tuning.frontAxleZ;
    com.wheelbase = tuning.wheelbase;
    com.verticalOffset = -0.0762f;
    com.rideHeightCurve = At(tuning.rideHeightCurve, mph);
    com.groundTime = groundTime;
    com.worldUpY = s.matrix.v1.y;
    com.halfHeight = s.halfExtents.y;
    com.rideHeightFront = GetRideHeight(0);
    com.rideHeightRear = GetRideHeight(2);
    centreOfMass = ComputeCentreOfMass(com);
    body->SetCenterOfMass(centreOfMass);

    // The at-rest hold; long held, only the probes run.
    bool allDown = true;
    for (const SimpleWheel& w : wheels)
        allDown = allDown && w.probe.compression > 0.0f;
    const RestHold hold = DecideHold(s, allDown);
    // After three seconds at rest the full simulation is skipped. StepWheels does not run on this
    // path, so contact is counted directly from the probes.
    if (holdTimer > 3.0f && hold.result == 1) {
        ApplyRestHold(s, hold, true);
        ProbeAll(s, true);
        wheelsOnGround = 0;
        for (int i = 0; i < 4; ++i)
            wheelsOnGround += wheels[i].probe.found && wheels[i].probe.contactDistance < GetRideHeight(i) ? 1 : 0;
        holdTimer += dt;
        return;
    }

    // Prime the wheels: the slip-speed limit, grip factor, surface grip and an empty torque sum.
    const float slipLimit = s.gear == 0 ? 71.0f : 0.5f + (1.5f - 0.5f) * bRamp(s.speed, 10.0f, 71.0f);
    // The largest front-wheel angle this tick (full lock at the current pedals), degrees.
    const float maxSteer = std::fabs(SimpleSteeringDegrees(1.0f, s.gas, s.brake, s.handbrake));
    for (int i = 0; i < 4; ++i) {
        SimpleWheel& w = wheels[i];
        w.slipSpeedLimit = slipLimit;
        w.gripFactor = 1.0f;
        w.tractionFraction = 1.0f;
        w.torqueSum = 0.0f;
        // The rear wheel on the same side steers the balance of both wheels on that side, using
        // its slip angle from the last tick.
        const SimpleWheel& rear = wheels[2 + (i & 1)];
        const float e = rear.slipAngle * 360.0f * s.steering;
        const float f = bRamp(e, 0.0f, maxSteer), g = bRamp(-e, 0.0f, maxSteer);
        // Shifts grip between the axles according to rear slip and steering. With f at 1 and g at
        // 0, the front gets 0.9 and the rear 1.4; the other way round, the front gets 1.4 and the
        // rear 0.9.
        w.surfaceGrip = i < 2 ? 1.0f - 0.1f * f + 0.4f * g : 1.0f + 0.4f * f - 0.1f * g;
    }

    // Clearance and rake from the last compressions.
    float gap[4];
    // The lower bound of 0.01 keeps the rake division finite when a wheel is fully compressed.
    // Average gaps of 0.12 front and 0.15 rear give a clearance of 0.12 and a rake of 0.8.
    for (int i = 0; i < 4; ++i)
        gap[i] = std::clamp(std::fabs(GetRideHeight(i) - wheels[i].probe.compression), 0.01f, 10.0f);
    const float front = 0.5f * (gap[0] + gap[1]), rear = 0.5f * (gap[2] + gap[3]);
    clearance = std::min(front, rear);
    rakeRatio = front / rear;
    ApplyAerodynamics(s);

    bVector3 heading[4];
    // Steer must come first to supply headings and brake values, and Drivetrain must fill the
    // torque sums before StepWheels uses them.
    Steer(s, heading);
    Drivetrain(s);
    StepWheels(s, heading);

    for (SimpleWheel& w : wheels)
        w.probe.timer = std::max(w.probe.timer - dt, 0.0f);
    // Each timer resets the other's phase, so at most one of them is above zero.
    airTime = wheelsOnGround == 0 ? airTime + dt : 0.0f;
    groundTime = wheelsOnGround > 0 ? groundTime + dt : 0.0f;
    if ((s.flags & ChassisState::kWrecked) == 0)
        StepAirControl(s);
    ApplyLandingAid(s);

    // Parked stop.
    bool stopped = s.brake > 0.8f && s.gas < 0.05f && s.speed < 0.35f;
    // Every wheel must be nearly still as well; one that is still spinning keeps the car from
    // being stopped dead.
    for (const SimpleWheel& w : wheels)
        stopped = stopped && std::fabs(w.omega) < 0.2f;
    if (stopped) {
        body->SetLinearVelocity(bVector3{0, 0, 0});
        ClearWheelMotion();
    }
    if (hold.result == 1) {
        // Held at rest: what is left of the body's motion after the parked stop is scaled down.
        const bVector3* v = body->GetLinearVelocity();
        bVector3 w{0, 0, 0};
        body->GetAngularVelocity(&w);
        body->SetLinearVelocity(Scale(v != nullptr ? *v : s.worldVelocity, hold.factor));
        body->SetAngularVelocity(Scale(w, hold.factor));
        ClearWheelMotion();
        holdTimer += dt;
    } else {
        // Any tick without a hold restarts the three-second wait for the shortcut above.
        holdTimer = 0.0f;
    }
}

// ---- IChassis ----

const bVector3* ChassisSimple::GetWheelPosition(int wheel) const { return &wheels[Valid(wheel)].probe.world; }

// Sets all wheels rolling at the given road speed without slip; the radii must not be zero.
void ChassisSimple::MatchSpeed(float speed, bool flag)
{
    (void)flag;
    for (SimpleWheel& w : wheels) {
        w.omega = speed / w.radius;
        w.slipSpeed = w.slipAngle = 0.0f;
    }
}

bool ChassisSimple::IsWheelOnGround(int wheel) const { return wheels[Valid(wheel)].probe.compression > 0.0f; }
float ChassisSimple::GetWheelLoad(int wheel) const { return std::max(wheels[Valid(wheel)].load, 0.0f); }
float ChassisSimple::GetWheelAngularVelocity(int wheel) const { return wheels[Valid(wheel)].omega; }
void ChassisSimple::SetWheelAngularVelocity(int wheel, float w) { wheels[Valid(wheel)].omega = w; }
// Grip is 1 at pure rolling and falls with the slip ratio in either direction, reaching 0 at a
// ratio of 1 or more.
float ChassisSimple::GetWheelGrip(int wheel) const
{
    const SimpleWheel& w = wheels[Valid(wheel)];
    return std::max(1.0f - std::fabs(SlipRatio(w.radius, w.omega, w.longitudinalVelocity)), 0.0f);
}
float ChassisSimple::GetWheelSlip(int wheel) const { return wheels[Valid(wheel)].slipSpeed; }
// Negated, so a braking wheel reports a negative torque.
float ChassisSimple::GetWheelResistTorque(int wheel) const { return -wheels[Valid(wheel)].brakeTorque; }
float ChassisSimple::GetWheelTractionTorque(int wheel) const { return wheels[Valid(wheel)].reserve; }
// The result is the lengthwise force times the radius, a torque about the axle.
float ChassisSimple::GetWheelTractionForce(int wheel) const
{
    const SimpleWheel& w = wheels[Valid(wheel)];
    return w.longitudinalForce * w.radius;
}
