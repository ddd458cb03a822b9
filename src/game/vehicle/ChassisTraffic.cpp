/*
 * Simulates a traffic car on four sprung wheels, and supplies the wheel step and tyre model that a
 * trailer uses as well. A tick takes the snapshot, decides whether the car is at rest, adds drive
 * torque to the wheels, then lets StepTrafficWheels cast the probes, work out spring and tyre
 * forces and push the body. Compression, wheel spin and load carry over from one tick to the next,
 * and several steps deliberately read the old value before replacing it. The torque sum does not
 * carry over: it must be cleared and refilled before the wheels are stepped.
 */
#include "game/vehicle/ChassisTraffic.h"

#include "game/core/math/bMath.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

using namespace SplineWheel;

namespace {

Behavior* MakeChassisTraffic(const BehaviorParams& params) { return new ChassisTraffic(params); }
Behavior::Factory::Prototype gChassisTrafficPrototype{"ChassisTraffic", &MakeChassisTraffic};

constexpr float kGravity = 9.81f;

float At(const TuningCurve& c, float x, float fallback = 0.0f) { return c.IsEmpty() ? fallback : c.GetValueClamped(x); }
// A missing curve and an empty one both count as 0, so such a brake simply produces no torque.
float Linear(const TuningCurve* c, float x) { return c != nullptr ? LinearValue(*c, x) : 0.0f; }

// Brake and handbrake torque of a wheel (N·m, positive), `half` for the traffic tyre's halving.
float BrakeTorques(const TrafficWheel& w, const TrafficTyreTuning& t, float v, float scale)
{
    // Below 1 m/s the pedals are scaled by the speed: at 0.25 m/s a quarter of the torque is left,
    // at rest none. Without this the brake would push a stopped car back and forth.
    float brake = w.brake, handbrake = w.handbrake;
    if (std::fabs(v) < 1.0f)
        brake *= std::fabs(v), handbrake *= std::fabs(v);
    const float mph = v * kMsToMph;
    return Linear(t.brakeTorque, mph) * kFootPoundToNewtonMetre * brake * scale +
           Linear(t.handbrakeTorque, mph) * kFootPoundToNewtonMetre * handbrake * scale;
}

} // namespace

// The wheel's spin is prescribed from the road speed instead of being integrated from torque, so
// dt is not needed. Apart from a handbrake slide, the torque sum passes straight to the road as
// force, without a grip limit.
void StepTrafficTyre(TrafficWheel* wheel, const TrafficTyreTuning& t, float y, float v, float load, float dt)
{
    (void)dt;
    TrafficWheel& w = *wheel;
    // The load here is still last tick's, and 0 means the wheel was off the ground. It touches
    // down already rolling at road speed, so landing causes no false slip. The new load must
    // therefore be stored after this test.
    if (!(w.load > 0.0f))
        w.angularSpeed = v / w.radius;
    w.longitudinalVelocity = v;
    w.lateralVelocity = y;
    w.load = std::max(load, 0.0f);
    w.sliding = false;
    if (w.brake + w.handbrake > 0.0f) {
        const float torque = BrakeTorques(w, t, v, 0.5f);
        w.torqueSum += w.angularSpeed > 0.0f ? -torque : torque;
    }
    // Using |v| keeps the angle within a quarter turn when the car rolls backwards.
    w.slipAngle = std::atan2(y, std::fabs(v)) / bTwoPi;
    const float s = w.radius * w.angularSpeed - v;
    w.slipVelocity = w.handbrake > 0.0f && std::fabs(v) > 1.0f ? s : 0.0f;
    const float combined = std::sqrt(s * s + y * y);
    const float mu = t.friction;
    if (w.handbrake > 0.5f && combined > 1.0f) {
        w.sliding = true;
        // A sliding tyre spreads a force of 2 × friction × load along the slip, and this is its
        // lengthwise share.
        w.longitudinalForce = mu * -v * 2.0f * w.load / combined;
    } else {
        w.longitudinalForce = w.torqueSum / w.radius;
    }
    w.lateralForce = mu * -y * 2.0f * w.load;
    // Dividing only above 1 m/s lets the side force fade to zero with the slip and avoids dividing
    // by zero. With friction 1 and load 3000, y = 0.5 alone gives -3000 N; y = 3 with s = 4 gives
    // -18000 / 5 = -3600 N.
    if (combined > 1.0f)
        w.lateralForce /= combined;
    if (std::fabs(v) > 1.0f)
        w.longitudinalForce -= std::sin(w.slipAngle * bTwoPi) * w.lateralForce * 0.5f;
    // Sets the spin that the next tick will read: rolling freely at handbrake 0, locked at 1, half
    // the road speed at 0.5.
    w.angularSpeed = (1.0f - w.handbrake) * v / w.radius;
}

// Works out the lengthwise and sideways forces separately, then cuts the pair down together if
// they exceed the grip. Slip velocity is measured against last tick's spin, so it has to be
// computed before the spin is replaced.
void StepTrailerTyre(TrafficWheel* wheel, const TrafficTyreTuning& t, float y, float v, float load, float dt)
{
    (void)dt;
    TrafficWheel& w = *wheel;
    const float mph = std::fabs(v) * kMsToMph;
    const float mu = t.friction, slide = t.slideFriction;
    const float grip = t.gripLimit != nullptr ? At(*t.gripLimit, mph) : 0.0f;
    w.lateralVelocity = y;
    w.longitudinalVelocity = v;
    w.load = std::max(load, 0.0f);
    // A locked wheel has no spin direction to oppose, so the brake torque then takes its direction
    // from the road speed.
    const bool rolling = !(w.handbrake > 0.0f || w.angularSpeed == 0.0f);
    if (w.brake + w.handbrake > 0.0f) {
        const float torque = BrakeTorques(w, t, v, 1.0f);
        const float direction = rolling ? w.angularSpeed : v;
        w.torqueSum += direction > 0.0f ? -torque : torque;
    }
    const float a = std::atan2(y, std::fabs(v) + 1e-6f) / bTwoPi;
    w.slipAngle = a;
    w.slipVelocity = w.radius * w.angularSpeed - v;
    w.longitudinalForce = w.torqueSum / w.radius;
    w.lateralForce = mu * w.load * -a * 1000.0f;
    w.angularSpeed = v / w.radius;
    // Past the grip limit the tyre slides at the sliding friction.
    const float f = std::sqrt(w.longitudinalForce * w.longitudinalForce + w.lateralForce * w.lateralForce);
    if (f > w.load * grip && f > 0.001f) {
        // Scaling both parts by one factor keeps the direction of the force. With load 2000, grip
        // 1.2 and slide friction 0.9, a force of 20000 N exceeds 2400, so k = 1800 / 20000 = 0.09
        // and 1800 N remain.
        const float k = w.load * slide / f;
        w.longitudinalForce *= k;
        w.lateralForce *= k;
    }
    if (std::fabs(v) > 1.0f)
        w.longitudinalForce -= std::sin(a * bTwoPi) * w.lateralForce * 0.5f;
    // Comes last because it overrides the rolling speed set above. The zero spin is also what
    // marks the wheel as locked on the next tick.
    if (w.handbrake > 0.0f) {
        w.slipVelocity = -v;
        w.angularSpeed = 0.0f;
    }
}

// Expects each wheel's torque sum to hold this tick's drive torque, since the tyre functions add
// the brakes to it and nothing here clears it. Returns the number of wheels that carried load.
int StepTrafficWheels(const TrafficStepInput& in, SplineWheel::WheelRecords<TrafficWheel>& wheels, IRigidBody* body)
{
    const ChassisState& s = *in.state;
    const Tuning& tuning = *in.tuning;
    const float dt = s.timeStep;
    const bVector3 up = Row(s.matrix.v1), forward = Row(s.matrix.v2);
    const float mph = s.speed * kMsToMph;
    const float angle = in.steeringDegrees * bPi / 180.0f;
    // The angle turns the heading about the body's up axis, positive towards its right: 30 degrees
    // gives (0.5, 0, 0.87) in the body frame.
    const bVector3 steered = DirectionToWorld(s.matrix, bVector3{std::sin(angle), 0.0f, std::cos(angle)});
    Axle axle[2];
    for (int a = 0; a < 2; ++a) {
        axle[a] = tuning.AxleAt(a, mph);
        axle[a].rebound = axle[a].bump; // one damping rate both ways, no knee
        axle[a].knee = 0.0f;
        axle[a].exponent = 1.0f;
    }
    float antiroll[4];
    // Must be computed before the loop, while both wheels of an axle still hold last tick's
    // compression. The two shares cancel, so the bar moves load across the axle without adding
    // any: 0.06 against 0.04 m at 20000 N/m gives +400 and -400 N.
    antiroll[0] = (wheels[0].probe.compression - wheels[1].probe.compression) * axle[0].antiroll;
    antiroll[1] = -antiroll[0];
    antiroll[2] = (wheels[2].probe.compression - wheels[3].probe.compression) * axle[1].antiroll;
    antiroll[3] = -antiroll[2];
    // The record gives the limit as a multiple of the car's weight: 2 for a 1500 kg car is 29430
    // N.
    const float damperLimit = tuning.damperForceLimit * kGravity * s.mass;

    float excess = 0.0f;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        TrafficWheel& w = wheels[i];
        const Axle& a = axle[i / 2];
        w.brake = s.brake;
        w.handbrake = s.handbrake;
        const bVector3 heading = !in.trailer && i < 2 ? steered : forward;
        Cast(s, false, &w.probe);
        // The normal crossed with the heading points to the wheel's right along the ground. The
        // body's right axis stands in when the heading runs along the normal.
        const bVector3 lateral = Normalised(Cross(w.probe.normal, heading), Row(s.matrix.v0));
        const float k = std::clamp(Dot(up, w.probe.normal), 0.0f, 1.0f);
        const float rest = tuning.RideHeight(i, s);
        float x = k * rest - w.probe.contactDistance;
        // Taken before the clamp, which would hide the overshoot. With rest 0.35, contact distance
        // 0.1 and travel 0.2 on level ground, x is 0.25: 0.05 goes to excess and the spring works
        // with 0.2.
        excess = std::max(excess, x - a.travel);
        x = std::clamp(x, 0.0f, std::max(a.travel, 0.0f));
        const float previous = w.probe.compression;
        if (x > 0.0f && k > 0.2f) {
            ++count;
            const float spring = SuspensionForce(a, x, previous, dt, in.skipDamping, antiroll[i], damperLimit);
            const float d = Dot(heading, w.probe.normal);
            // Steep ground weakens only the tyre's grip; the body still gets the full spring
            // force. A trailer at k = 0.9 keeps 0.6 of the load, a car whose heading has d = 0.3
            // keeps 0.64, and neither drops below 0.3.
            const float g = in.trailer ? std::max(4.0f * k - 3.0f, 0.3f) : std::max(1.0f - 4.0f * d * d, 0.3f);
            const float l = Dot(w.probe.pointVelocity, lateral), f = Dot(w.probe.pointVelocity, heading);
            TrafficTyreTuning t;
            t.friction = tuning.tireFriction[i / 2];
            t.slideFriction = tuning.tireSlideFriction[i / 2];
            t.brakeTorque = &tuning.brakeTorque[i / 2];
            t.handbrakeTorque = &tuning.handbrakeTorque;
            t.gripLimit = &tuning.tireGripLimit;
            if (in.trailer)
                StepTrailerTyre(&w, t, l, f, g * spring, dt);
            else
                StepTrafficTyre(&w, t, l, f, g * spring, dt);
            // The side force never exceeds what stops a quarter of the car's sideways motion in one tick.
            const float sideLimit = dt > 0.0f ? std::fabs(l / dt * s.mass * 0.25f) : 0.0f;
            const float side = std::clamp(w.lateralForce, -sideLimit, sideLimit);
            const bVector3 along = Normalised(Cross(lateral, w.probe.normal), heading);
            w.probe.force = Add(Add(Scale(lateral, side), Scale(along, w.longitudinalForce)), Scale(up, spring));
        } else {
            w.probe.force = {0, 0, 0};
            // A zero load is how StepTrafficTyre recognises a landing on a later tick. This branch
            // also takes a compressed wheel on ground steeper than k = 0.2, which yields no force
            // although its compression is still recorded below.
            w.load = w.slipVelocity = w.longitudinalForce = w.lateralForce = 0.0f;
            if (!in.trailer) {
                w.slipAngle = 0.0f;
                w.sliding = false;
            }
            if (w.brake > 0.0f || w.handbrake > 0.0f)
                w.angularSpeed = 0.0f;
        }
        w.probe.airTime = x != 0.0f ? 0.0f : w.probe.airTime + dt;
        w.probe.compression = x;
        // Replaces the mounting point with the contact point, rest − x below it along the body's
        // up axis. The force loop takes its levers from here.
        w.probe.world =
            ToWorld(s.matrix, bVector3{w.probe.local.x, w.probe.local.y + x - rest, w.probe.local.z});
    }
    // Each wheel's force at its own contact point.
    for (int i = 0; i < 4; ++i) {
        const TrafficWheel& w = wheels[i];
        if (!(w.probe.compression > 0.0f))
            continue;
        bVector3 lever = Sub(w.probe.world, s.worldCentreOfMass);
        // The vertical arm multiplies only the horizontal forces, so halving it halves the roll
        // and pitch caused by cornering and braking, while the torque of the vertical forces stays
        // the same.
        if (!in.trailer)
            lever.y *= 0.5f;
        body->AddForceAndTorque(w.probe.force, Cross(lever, w.probe.force));
    }
    // A spring pushed past its travel lifts the body straight up by the largest overshoot among
    // the wheels, so that none stays below its stop. The contact points move along to stay with
    // the body.
    if (excess > 0.0f) {
        for (int i = 0; i < 4; ++i)
            wheels[i].probe.world.y += excess;
        body->TranslateY(excess);
    }
    return count;
}

// ---- the traffic chassis ----

ChassisTraffic::ChassisTraffic(const BehaviorParams& params) : TrafficWheelChassis(params)
{
    name = "ChassisHuman";
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &collisionBody);
    tuning.Read(TuningRecord());
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    for (int i = 0; i < 4; ++i) {
        wheels[i].index = i;
        wheels[i].axle = i / 2;
        wheels[i].radius = tuning.wheelRadius[i / 2];
        // Needs the tuning read and the body's half height, and must precede Reset, which casts
        // the probes from these points.
        wheels[i].probe.local = tuning.Mount(i, half.y);
    }
    // The centre of mass is placed once, for a car at rest.
    const float rearZ = tuning.frontAxleZ - tuning.wheelbase;
    // The higher of the front and rear ride heights sets how far the centre of mass lies below the
    // body's origin.
    const float rideHeight = std::max(GetRideHeight(0), GetRideHeight(2));
    placedCentreOfMass = {0.0f, At(tuning.rideHeightCurve, 0.0f) * kInchToMetre - (half.y + rideHeight),
                          rearZ + (tuning.frontAxleZ - rearZ) * At(tuning.frontWeightBias, 0.0f) / 100.0f};
    if (body != nullptr)
        body->SetCenterOfMass(placedCentreOfMass);
    Reset();
}

ChassisTraffic::~ChassisTraffic() = default;

void ChassisTraffic::OnBehaviorChange(uint32_t mechanic)
{
    Chassis::OnBehaviorChange(mechanic);
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &collisionBody);
}

void ChassisTraffic::Reset()
{
    // A reset car is awake and has to stand for more than 3 s again before it can sleep.
    standstillTime = 0.0f;
    SettleWheels();
}

void TrafficWheelChassis::MatchSpeed(float speed, bool flag)
{
    (void)flag;
    // Gives every wheel the spin of free rolling: 15 m/s on a 0.3 m wheel is 50 rad/s.
    for (TrafficWheel& w : wheels)
        w.angularSpeed = speed / w.radius;
}

// Seeds the compressions from the current pose, so that the next step does not read the distance
// to an old value as spring speed. The probes are cast without point velocity, and without a body
// no wheel counts as touching.
void TrafficWheelChassis::SettleWheels()
{
    wheelsInContact = 0;
    if (body == nullptr)
        return;
    TakeSnapshot(0.0f);
    for (int i = 0; i < 4; ++i) {
        Probe& p = wheels[i].probe;
        Cast(state, true, &p);
        const float x = p.found ? GetRideHeight(i) - p.contactDistance : 0.0f;
        p.compression = std::max(x, 0.0f);
        wheelsInContact += x > 0.0f ? 1 : 0;
    }
}

// Does nothing without input, collision body, rigid body and a positive time step, which also
// rules out NaN. The hold is decided before the wheels are stepped but applied to the velocities
// afterwards.
void ChassisTraffic::OnTaskSimulate(float dt)
{
    if (input == nullptr || collisionBody == nullptr || body == nullptr || !(dt > 0.0f))
        return;
    const ChassisState& s = TakeSnapshot(dt);
    for (TrafficWheel& w : wheels) {
        w.torqueSum = w.lateralForce = w.longitudinalForce = 0.0f;
        w.probe.force = {0, 0, 0};
    }
    // No probe has been cast yet this tick, so this reads the compressions left by the last full
    // step or by SettleWheels.
    bool allDown = true;
    for (const TrafficWheel& w : wheels)
        allDown = allDown && w.probe.compression > 0.0f;
    const RestHold hold = DecideHold(s, allDown);
    // Sleep skips the springs and tyres altogether. Compressions stay as they were, so the wheels
    // still count as down on the next tick and the car can go on sleeping.
    if (standstillTime > 3.0f && hold.result == 1) {
        ApplyRestHold(s, hold, true);
        // Asleep: only the ground under the wheels is looked at.
        wheelsInContact = 0;
        for (int i = 0; i < 4; ++i) {
            Probe& p = wheels[i].probe;
            Cast(s, true, &p);
            wheelsInContact += p.found && GetRideHeight(i) > p.contactDistance ? 1 : 0;
        }
        standstillTime += dt;
        return;
    }

    // Drive torque from the gearbox while the driver gives gas; torque_split is read as the rear
    // axle's share here.
    if (s.gas != 0.0f && transmission != nullptr && s.driveTorque != 0.0f) {
        // Each axle's share is halved between its wheels: a split of 0.6 with 1000 N·m gives 300
        // to each rear wheel and 200 to each front one. The share of a wheel off the ground is
        // lost, not passed to the others.
        const float split = tuning.torqueSplit;
        for (TrafficWheel& w : wheels)
            if (w.probe.compression > 0.0f)
                w.torqueSum += (w.axle == 0 ? 1.0f - split : split) * s.driveTorque * 0.5f;
    }
    steeringAngle = steeringLimit * s.steering;
    TrafficStepInput in;
    in.state = &s;
    in.tuning = &tuning;
    in.steeringDegrees = steeringAngle;
    in.skipDamping = skipDamping;
    wheelsInContact = StepTrafficWheels(in, wheels, body);
    // The request covers a single full step. A sleeping tick returns before this line and leaves
    // it pending.
    skipDamping = false;
    for (TrafficWheel& w : wheels)
        w.probe.timer = std::max(w.probe.timer - dt, 0.0f);
    if (hold.result == 1) {
        // Scales the velocity from the start of the tick, so what the body holds at this point is
        // replaced, not reduced.
        body->SetLinearVelocity(Scale(s.worldVelocity, hold.factor));
        body->SetAngularVelocity(Scale(s.worldAngularVelocity, hold.factor));
        for (TrafficWheel& w : wheels)
            w.angularSpeed = w.slipVelocity = w.longitudinalVelocity = w.slipAngle = 0.0f;
        standstillTime += dt;
    } else {
        // Any result other than 1, including the slow state, restarts the 3 s wait for sleep.
        standstillTime = 0.0f;
    }
}
