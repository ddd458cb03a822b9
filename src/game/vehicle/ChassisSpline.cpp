/*
 * Moves a car along a path supplied from outside while its springs still react to the ground.
 * FollowTarget imposes the horizontal velocity, yaw rate and heading and limits the tilt;
 * OnTaskSimulate then probes the ground and applies spring and aerodynamic forces. The two share
 * the body, the drive speed, the wheel locks and the steering command, which ResetFollow clears
 * when the car is re-seated. Each wheel keeps its last compression and contact velocity, since
 * damping, anti-roll and tyre forces come from the change between ticks. Pulses and shakes are
 * separate: they produce output values and never move the body here.
 */
#include "game/vehicle/ChassisSpline.h"

#include "game/core/math/bAngle.h"
#include "game/core/math/bMath.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/ChassisAero.h"
#include "game/vehicle/Suspension.h"

#include <algorithm>
#include <cmath>

using namespace SplineWheel;

namespace {

Behavior* MakeChassisSpline(const BehaviorParams& params) { return new ChassisSpline(params); }
// Static construction registers the creator under this name, so the factory can build the
// behaviour without a direct reference to the class.
Behavior::Factory::Prototype gChassisSplinePrototype{"ChassisSpline", &MakeChassisSpline};

constexpr float kGravity = 9.81f;

// Tuning may lack a curve, so an empty one gives the fallback; otherwise x is held within the
// curve's range.
float At(const TuningCurve& c, float x, float fallback = 0.0f) { return c.IsEmpty() ? fallback : c.GetValueClamped(x); }

// Rotates v about the world x (axis 0) or z (axis 2) axis by the angle (rad), right-handed.
bVector3 RotateAbout(int axis, const bVector3& v, float angle)
{
    // A positive quarter turn takes +y to +z about x, and +x to +y about z. FollowTarget relies on
    // this sign when it turns the body back towards the target.
    const float c = std::cos(angle), s = std::sin(angle);
    if (axis == 0)
        return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Keeps the row's own w, so writing an axis doesn't disturb the rest of the matrix.
void SetRow(bVector4* row, const bVector3& v) { *row = bVector4{v.x, v.y, v.z, row->w}; }

} // namespace

// ---- body motions ----

float BodyMotionAmplitude(float lever, float height)
{
    // The angle is taken from the height's magnitude and gets its sign back below, so equal
    // heights up and down give mirrored motions.
    const float angle = float(bATan2(lever, std::fabs(height))) / 32768.0f;
    return height < 0.0f ? -angle : angle;
}

void UpdatePulse(BodyPulse* p, float dt)
{
    // A duration of zero marks an idle pulse and also keeps the division by d below valid.
    if (p->duration == 0.0f)
        return;
    p->elapsed += dt;
    const float d = p->duration, t = p->elapsed;
    // Clearing the duration along with the output makes the pulse idle. With duration 2 and
    // amplitude 0.1 the output is 0.025 at 0.5 s, 0.05 at 1 s, 0.025 at 1.5 s and 0 from 2 s on.
    if (t >= d) {
        p->output = p->duration = 0.0f;
        return;
    }
    // A triangle peaking at half the amplitude halfway through.
    p->output = t <= 0.5f * d ? p->amplitude * (t / d) : p->amplitude * (1.0f - t / d);
}

void UpdateShake(BodyShake* k, float dt)
{
    // The period is a divisor below, so a shake without one is left untouched.
    if (k->duration == 0.0f || k->period == 0.0f)
        return;
    k->elapsed += dt;
    if (k->elapsed >= k->duration) {
        k->output = k->amplitude = k->fade = k->duration = 0.0f;
        return;
    }
    const float p = k->period;
    // Fade time becomes a number of whole cycles, rounded up except for a remainder under about a
    // hundredth of a cycle. The weight is then constant within a cycle and changes at its
    // boundary.
    const int n = int(k->fade / p + 0.99f);
    const int m = int(k->elapsed / p);
    const int cycles = int(k->duration / p);
    const float phase = k->elapsed - float(m) * p;
    float w = 1.0f;
    // Period 0.5, fade 1 and duration 4 give n = 2 and 8 cycles: cycle 0 has weight 0, cycle 1 has
    // 0.5, cycles 2 to 6 have 1 and cycle 7 has 0.5. With no fade, n is 0 and both divisions are
    // skipped.
    if (n > 0) {
        if (m < n)
            w = float(m) / float(n);
        else if (m > cycles - n)
            w = float(cycles - m) / float(n);
    }
    k->output = std::cos(phase / p * bTwoPi) * k->amplitude * w;
}

// ---- the behaviour ----

ChassisSpline::ChassisSpline(const BehaviorParams& params) : Chassis(params), INISCarControl(params.owner)
{
    const UCOM::Object* owner = Behavior::GetOwner();
    UCOM::QueryInterface(owner, &collisionBody);
    UCOM::QueryInterface(owner, &engine);
    const Attrib::Instance* record = TuningRecord();
    tuning.Read(record);
    if (record != nullptr) {
        downforce = ReadTuningCurve(*record, "downforce");
        downforceBalance = ReadTuningCurve(*record, "downforce_balance");
        dragCoefficient = ReadTuningFloat(*record, "drag_coefficient");
        liftHeight = ReadTuningFloat(*record, "downforce_lift_height");
        liftCoefficient = ReadTuningFloat(*record, "downforce_lift_coefficient");
        slipGain = ReadTuningFloat(*record, "downforce_slip_gain");
    }
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    // Wheels 0 and 1 are the front axle and 2 and 3 the rear, so i / 2 picks the axle here and
    // throughout.
    for (int i = 0; i < 4; ++i) {
        wheels[i].radius = tuning.wheelRadius[i / 2];
        wheels[i].probe.local = tuning.Mount(i, half.y);
    }
    // Must follow the mounting points, because Reset casts each probe from them.
    Reset();
}

ChassisSpline::~ChassisSpline() = default;

void ChassisSpline::OnBehaviorChange(uint32_t mechanic)
{
    // The base handles the change first; then the cached interfaces are looked up again, as the
    // behaviour behind them may have been replaced.
    Chassis::OnBehaviorChange(mechanic);
    const UCOM::Object* owner = Behavior::GetOwner();
    UCOM::QueryInterface(owner, &collisionBody);
    UCOM::QueryInterface(owner, &engine);
}

// Re-seats the wheel state on the ground below the car's present pose. Follow mode, steering and
// running body motions are left alone.
void ChassisSpline::Reset()
{
    wheelsInContact = 0;
    airborneTime = 0.0f;
    if (body == nullptr)
        return;
    TakeSnapshot(0.0f);
    const bVector3 up = Row(state.matrix.v1);
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        Probe& p = wheels[i].probe;
        // The mounting point is set once in the constructor, so it has to survive the clearing of
        // the probe.
        const bVector3 local = p.local;
        p = Probe{};
        p.local = local;
        Cast(state, true, &p);
        p.compression = 0.0f;
        if (p.found) {
            const float k = std::max(std::min(Dot(p.normal, up), 1.0f), 0.0f);
            // Compression is the ride height, scaled by the cosine between ground normal and body
            // up, minus the measured distance: 0.4 on level ground with a distance of 0.3 gives
            // 0.1. A negative value means the wheel hangs free.
            const float x = GetRideHeight(i) * k - p.contactDistance;
            p.compression = std::max(x, 0.0f);
            count += x > 0.0f ? 1 : 0;
        }
    }
    wheelsInContact = count;
}

// The limit is the full range of tilt; FollowTarget allows half of it to either side.
void ChassisSpline::SetTiltLimit(float degrees) { tiltLimit = std::clamp(degrees, 0.0f, 80.0f); }

void ChassisSpline::SetSteering(float angle, float blend)
{
    // The angle is in turns, so the limit of 0.125 is 45 degrees each way.
    steeringCommand = std::clamp(angle, -steeringLimit, steeringLimit);
    steeringBlend = std::clamp(blend, 0.0f, 1.0f);
}

// A new pulse replaces a running one and starts from zero elapsed time. The lever is half the
// body's half length; without a body it is zero.
void ChassisSpline::StartPitchPulse(float height, float duration)
{
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    pitchPulse = BodyPulse{duration, 0.0f, BodyMotionAmplitude(0.5f * half.z, height), 0.0f};
}

void ChassisSpline::StartRollPulse(float height, float duration)
{
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    rollPulse = BodyPulse{duration, 0.0f, BodyMotionAmplitude(0.5f * half.x, height), 0.0f};
}

void ChassisSpline::StartRollShake(float height, float period, float fade, float duration)
{
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    rollShake = BodyShake{duration, period, fade, 0.0f, BodyMotionAmplitude(0.5f * half.x, height), 0.0f};
}

void ChassisSpline::UpdateBodyMotions(float dt)
{
    UpdatePulse(&pitchPulse, dt);
    UpdatePulse(&rollPulse, dt);
    UpdateShake(&rollShake, dt);
}

// Returns the controls, locks, tilt limit and steering to neutral. The follow mode and the
// previous target are not touched, so FollowTarget sets those itself.
void ChassisSpline::ResetFollow()
{
    if (input != nullptr) {
        input->SetControlSteering(0.0f);
        input->SetControlGas(0.0f);
        input->SetControlBrake(0.0f);
        input->SetControlHandBrake(0.0f);
        input->SetControlNOS(false);
    }
    driveSpeed = 0.0f;
    lockFront = lockRear = false;
    tiltLimit = kDefaultTiltLimit;
    steeringCommand = steeringBlend = 0.0f;
    // The engine goes back to the wheels.
    INISCarEngine* nisEngine = nullptr;
    if (UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &nisEngine))
        nisEngine->ClearEngineTarget();
}

bool ChassisSpline::FollowTarget(const bMatrix4& target, bool snap, float dt)
{
    // Runs before the body check and the mode branches, so pulses and shakes advance in every
    // mode.
    UpdateBodyMotions(dt);
    if (body == nullptr)
        return false;
    IVehicle* vehicle = GetVehicle();
    const bVector3 position = Row(target.v3);
    const bVector3 zero{0, 0, 0};
    // Teleport mode copies the target's position and orientation exactly, height and tilt
    // included, and holds the car without velocity.
    if (followMode == 1) {
        if (vehicle != nullptr)
            vehicle->SetSpeed(0.0f);
        body->SetLinearVelocity(zero);
        body->SetAngularVelocity(zero);
        body->SetPosition(position);
        body->SetOrientation(target);
        return true;
    }
    // Mode 2 is a one-time request: it falls back to 0 here, so the next call follows normally.
    if (snap || followMode == 2) {
        followMode = 0;
        bool placed = false;
        if (vehicle != nullptr) {
            placed = vehicle->SetVehicleOnGround(position, Row(target.v2), true);
            vehicle->SetSpeed(0.0f);
        }
        // Storing the new target keeps the jump out of the next call's velocity, which is a
        // difference of targets.
        previousTarget = target;
        body->SetLinearVelocity(zero);
        body->SetAngularVelocity(zero);
        ResetFollow();
        return placed;
    }

    // Following: the target's horizontal motion and yaw rate from the previous target.
    float vx = 0.0f, vz = 0.0f, yawRate = 0.0f;
    // A step close to zero would make the divisions explode, so the car then gets no horizontal
    // motion or yaw rate.
    if (dt > 1e-6f) {
        vx = (target.v3.x - previousTarget.v3.x) / dt;
        vz = (target.v3.z - previousTarget.v3.z) / dt;
        const float now = std::atan2(target.v2.z, -target.v2.x);
        const float before = std::atan2(previousTarget.v2.z, -previousTarget.v2.x);
        // The remainder takes the short way round: a heading going from 179 to -179 degrees counts
        // as 2 degrees, not -358.
        yawRate = std::remainder(now - before, bTwoPi) / dt;
    }
    previousTarget = target;
    const bVector3* own = body->GetPosition();
    const bVector3* ownVelocity = body->GetLinearVelocity();
    bVector3 spin{0, 0, 0};
    body->GetAngularVelocity(&spin);
    // Height, vertical speed, pitch rate and roll rate stay the body's own, because the suspension
    // and gravity produce them.
    body->SetPosition(bVector3{position.x, own != nullptr ? own->y : position.y, position.z});
    body->SetLinearVelocity(bVector3{vx, ownVelocity != nullptr ? ownVelocity->y : 0.0f, vz});
    body->SetAngularVelocity(bVector3{spin.x, yawRate, spin.z});

    // Tilt: the body may pitch and roll away from the target's up axis only within the allowance.
    bMatrix4 m;
    body->GetMatrix(&m);
    const bVector3 u = Row(target.v1), b = Row(m.v1);
    // These are the x and z parts of body up × target up, so each is the signed turn, in turns,
    // that would bring the body's up axis to the target's.
    const float a = std::asin(std::clamp(u.z * b.y - u.y * b.z, -1.0f, 1.0f)) / bTwoPi;
    const float c = std::asin(std::clamp(u.y * b.x - u.x * b.y, -1.0f, 1.0f)) / bTwoPi;
    const float allowance = tiltLimit * 0.5f / 360.0f;
    // Just the part beyond the allowance is turned back. With a limit of 60 degrees the allowance
    // is 30, so a body pitched 40 degrees away is rotated by 10 and keeps 30.
    const float excessZ = c - std::clamp(c, -allowance, allowance);
    const float excessX = a - std::clamp(a, -allowance, allowance);
    bVector3 axes[3] = {Row(m.v0), Row(m.v1), Row(m.v2)};
    if (excessZ != 0.0f)
        for (bVector3& v : axes)
            v = RotateAbout(2, v, excessZ * bTwoPi);
    if (excessX != 0.0f)
        for (bVector3& v : axes)
            v = RotateAbout(0, v, excessX * bTwoPi);
    // Heading: the yaw between the body and the target, about the body's own up axis.
    const bVector3 tf = Row(target.v2);
    // Measured with the corrected axes, so turning about the body's up changes the heading without
    // undoing the tilt. A target straight to the right gives 90 degrees, and forward becomes the
    // old right axis.
    const float yaw = std::atan2(Dot(tf, axes[0]), Dot(tf, axes[2]));
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const bVector3 right = Sub(Scale(axes[0], cy), Scale(axes[2], sy));
    const bVector3 forward = Add(Scale(axes[0], sy), Scale(axes[2], cy));
    SetRow(&m.v0, right);
    SetRow(&m.v1, axes[1]);
    SetRow(&m.v2, forward);
    body->SetOrientation(m);
    return true;
}

void ChassisSpline::SetWheelSpeeds(float speed)
{
    for (SplineWheelState& w : wheels) {
        w.angularSpeed = speed / w.radius;
        // StepWheels derives tyre force from the change in this velocity, so setting it to the new
        // speed keeps a speed change from appearing as a huge acceleration.
        w.longitudinalVelocity = speed;
        w.slipVelocity = w.slipAngle = w.lateralVelocity = 0.0f;
        w.locked = false;
    }
}

float ChassisSpline::GetWheelGroundSlip(int wheel) const
{
    const SplineWheelState& w = wheels[Valid(wheel)];
    return SlipRatio(w.radius, w.angularSpeed, w.longitudinalVelocity);
}

const bVector3* ChassisSpline::GetWheelPosition(int wheel) const
{
    // The wheel centre above its contact point.
    const int i = Valid(wheel);
    const SplineWheelState& w = wheels[i];
    // The result lives in a per-wheel buffer, so the returned pointer stays valid but its contents
    // change at the next call for that wheel.
    wheelCentre[i] = w.probe.world;
    if (collisionBody != nullptr)
        wheelCentre[i] = Add(wheelCentre[i], Scale(Row(state.matrix.v1), w.radius));
    return &wheelCentre[i];
}

void ChassisSpline::OnTaskSimulate(float dt)
{
    if (input == nullptr || collisionBody == nullptr || body == nullptr)
        return;
    const ChassisState& s = TakeSnapshot(dt);
    const float mph = s.speed * kMsToMph;
    CentreOfMassInput com;
    // The wheels haven't been probed yet this tick, so this reads the compressions left by the
    // previous one.
    for (const SplineWheelState& w : wheels)
        com.anyWheelDown = com.anyWheelDown || w.probe.compression > 0.0f;
    com.frontWeightBias = At(tuning.frontWeightBias, mph, 50.0f);
    com.frontAxleZ = tuning.frontAxleZ;
    com.wheelbase = tuning.wheelbase;
    com.rideHeightCurve = At(tuning.rideHeightCurve, mph);
    com.worldUpY = s.matrix.v1.y;
    com.halfHeight = s.halfExtents.y;
    com.rideHeightFront = GetRideHeight(0);
    com.rideHeightRear = GetRideHeight(2);
    centreOfMass = ComputeCentreOfMass(com);
    body->SetCenterOfMass(centreOfMass);

    for (int i = 0; i < 4; ++i) {
        SplineWheelState& w = wheels[i];
        w.probe.force = {0, 0, 0};
        w.load = 0.0f;
        w.locked = i < 2 ? lockFront : lockRear;
        // The split is the front axle's share: at 0 the front wheels get no added spin, at 1 the
        // rear ones get none, and anything between spins all four.
        const bool driven = i < 2 ? tuning.torqueSplit != 0.0f : tuning.torqueSplit != 1.0f;
        w.driveSpeed = driven ? driveSpeed : 0.0f;
    }
    // The controls the cinematic's wheel state implies.
    input->SetControlGas(driveSpeed == 0.0f ? 0.5f : 1.0f);
    // Both axles locked reads as full brake, the rear alone as handbrake. StepWheels takes the
    // locks from the wheels, not from these controls.
    if (lockFront) {
        input->SetControlBrake(lockRear ? 1.0f : 0.0f);
        input->SetControlHandBrake(0.0f);
    } else if (lockRear) {
        input->SetControlHandBrake(1.0f);
        input->SetControlBrake(0.0f);
    } else {
        input->SetControlBrake(0.0f);
        input->SetControlHandBrake(0.0f);
    }

    StepWheels(s);
    for (SplineWheelState& w : wheels)
        w.probe.timer = std::max(w.probe.timer - dt, 0.0f);
    // Needs the contact count StepWheels has just written; the aerodynamics after it also read
    // this tick's compressions.
    airborneTime = wheelsInContact > 0 ? 0.0f : airborneTime + dt;
    ApplyAerodynamics(s);
}

void ChassisSpline::StepWheels(const ChassisState& s)
{
    const float dt = s.timeStep;
    const bVector3 up = Row(s.matrix.v1), forward = Row(s.matrix.v2);
    // Steering: follow the direction of travel, or the cinematic's command as far as it blends in.
    float travel = 0.0f;
    // At a crawl the direction of travel is mostly noise, so the wheels point straight unless
    // commanded.
    if (s.speed > 1.0f) {
        travel = std::atan2(s.localVelocity.x, std::fabs(s.localVelocity.z)) / bTwoPi;
        if (s.localVelocity.z < 0.0f)
            travel = -travel;
    }
    const float d = s.localVelocity.z / 50.0f;
    // The share of the travel angle shrinks with speed: at 25 m/s it is 0.6, so a drift of 0.05
    // turns steers 0.03 with no blend. A blend of 1 leaves the command alone.
    steeringAngle = std::clamp((1.0f - 0.8f * std::fabs(d)) * travel * (1.0f - steeringBlend) +
                                   steeringCommand * steeringBlend,
                               -steeringLimit, steeringLimit);
    const float angle = steeringAngle * bTwoPi;
    const bVector3 steered = DirectionToWorld(s.matrix, bVector3{std::sin(angle), 0.0f, std::cos(angle)});

    const float mph = s.speed * kMsToMph;
    const Axle axle[2] = {tuning.AxleAt(0, mph), tuning.AxleAt(1, mph)};
    const float grip[2] = {At(tuning.tireGrip[0], mph), At(tuning.tireGrip[1], mph)};
    float antiroll[4];
    // Computed before the loop overwrites the compressions, so both wheels of an axle see the same
    // difference and get equal and opposite forces.
    antiroll[0] = (wheels[0].probe.compression - wheels[1].probe.compression) * axle[0].antiroll;
    antiroll[1] = -antiroll[0];
    antiroll[2] = (wheels[2].probe.compression - wheels[3].probe.compression) * axle[1].antiroll;
    antiroll[3] = -antiroll[2];
    const float damperLimit = tuning.damperForceLimit * kGravity * s.mass;

    bVector3 torque{0, 0, 0}, total{0, 0, 0};
    float excess = 0.0f;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        SplineWheelState& w = wheels[i];
        const Axle& a = axle[i / 2];
        const bVector3 heading = i < 2 ? steered : forward;
        Cast(s, false, &w.probe);
        const bVector3 lateral = Normalised(Cross(w.probe.normal, heading), Row(s.matrix.v0));
        const float k = std::clamp(Dot(up, w.probe.normal), 0.0f, 1.0f);
        const float rest = GetRideHeight(i);
        float x = k * rest - w.probe.contactDistance;
        // Records how far the worst wheel is pushed past its travel, before the clamp hides it.
        excess = std::max(excess, x - a.travel);
        x = std::clamp(x, 0.0f, std::max(a.travel, 0.0f));
        const float previous = w.probe.compression;
        // Ground tilted more than about 78 degrees from the body's up axis carries no load.
        if (x > 0.0f && k > 0.2f) {
            ++count;
            const float spring = SuspensionForce(a, x, previous, dt, skipDamping, antiroll[i], damperLimit);
            const bVector3 suspension = Scale(up, spring);
            // Ground sloping along the heading lowers the load used for grip, never below 0.3 of
            // the spring force: a dot product of 0.2 gives 0.84. The spring force on the body is
            // not reduced.
            const float g = std::max(1.0f - 4.0f * Dot(heading, w.probe.normal) * Dot(heading, w.probe.normal), 0.3f);
            const float n = g * spring;
            const float l = Dot(w.probe.pointVelocity, lateral), f = Dot(w.probe.pointVelocity, heading);
            // The differences must be taken before the stored velocities are replaced.
            const float dl = l - w.lateralVelocity, df = f - w.longitudinalVelocity;
            w.lateralVelocity = l;
            w.longitudinalVelocity = f;
            w.slipAngle = std::atan2(l, std::fabs(f)) / bTwoPi;
            // An unlocked wheel therefore slips by exactly its drive speed: 5 m/s of drive at 10
            // m/s with radius 0.3 gives 50 rad/s and a slip of 5. A locked wheel slips by -f.
            w.angularSpeed = w.locked ? 0.0f : (w.driveSpeed + f) / w.radius;
            w.slipVelocity = w.radius * w.angularSpeed - f;
            w.load = n;
            bVector3 tyre{0, 0, 0};
            // Estimates the tyre force the imposed motion implies, with a quarter of the mass per
            // wheel: gaining 0.2 m/s in 0.02 s with 1200 kg gives 3000 N along the heading. It is
            // then capped at grip times load.
            if (dt > 0.0f)
                tyre = Scale(Sub(Scale(heading, df / dt), Scale(lateral, dl / dt)), s.mass * 0.25f);
            const float length = std::sqrt(Dot(tyre, tyre)), cap = grip[i / 2] * n;
            if (length > cap)
                tyre = length > 1e-9f ? Scale(tyre, cap / length) : bVector3{0, 0, 0};
            const bVector3 contact =
                ToWorld(s.matrix, bVector3{w.probe.local.x, w.probe.local.y + previous - rest, w.probe.local.z});
            w.probe.world = contact;
            w.probe.force = Add(tyre, suspension);
            // The tyre force enters the torque but not the total, so it can pitch and roll the car
            // without pushing it off the path.
            torque = Add(torque, Cross(Sub(contact, s.worldCentreOfMass), w.probe.force));
            total = Add(total, suspension);
        } else {
            // Load is already zero from OnTaskSimulate, and an unlocked wheel keeps its spin in
            // the air.
            w.probe.force = {0, 0, 0};
            w.slipVelocity = w.slipAngle = 0.0f;
            if (w.locked)
                w.angularSpeed = 0.0f;
        }
        w.probe.airTime = x != 0.0f ? 0.0f : w.probe.airTime + dt;
        // Stored last, because the damper needs the previous compression earlier in the loop.
        w.probe.compression = x;
    }
    if (count > 0) {
        // Only the vertical force, pitch and roll reach the body.
        bVector3 localTorque = DirectionToLocal(s.matrix, torque);
        bVector3 localForce = DirectionToLocal(s.matrix, total);
        localTorque.y = 0.0f;
        localForce.x = localForce.z = 0.0f;
        body->AddForceAndTorque(DirectionToWorld(s.matrix, localForce), DirectionToWorld(s.matrix, localTorque));
    }
    // A bottomed spring lifts the whole car instead of letting it sink: with level ground at 0.1,
    // ride height 0.4 and travel 0.2, it rises by 0.1. The contact points move along with it.
    if (excess > 0.0f) {
        for (SplineWheelState& w : wheels)
            w.probe.world.y += excess;
        body->TranslateY(excess);
    }
    wheelsInContact = count;
    // Skipping the damper lasts for one step; after that the stored compressions are valid for
    // measuring spring speed.
    skipDamping = false;
}

void ChassisSpline::ApplyAerodynamics(const ChassisState& s)
{
    float gap[4];
    // The lower bound keeps the rear gap above zero, since the rake ratio divides by it.
    for (int i = 0; i < 4; ++i)
        gap[i] = std::clamp(std::fabs(GetRideHeight(i) - wheels[i].probe.compression), 0.01f, 10.0f);
    const float front = 0.5f * (gap[0] + gap[1]), rear = 0.5f * (gap[2] + gap[3]);
    const float mph = s.speed * kMsToMph;
    AeroInput in = AeroInputFromSnapshot(s, centreOfMass, wheelsInContact);
    // The lower axle sets the clearance: gaps of 0.2 in front and 0.25 behind give a clearance of
    // 0.2 and a rake of 0.8.
    in.clearance = std::min(front, rear);
    in.rakeRatio = front / rear;
    in.frontAxleZ = wheels[0].probe.local.z;
    in.rearAxleZ = wheels[2].probe.local.z;
    in.dragCoefficient = dragCoefficient;
    in.liftHeightPercent = liftHeight;
    in.liftCoefficient = liftCoefficient;
    in.slipGain = slipGain;
    in.referenceHeight = std::min(GetRideHeight(0), GetRideHeight(2));
    in.referenceClearance = in.referenceHeight;
    // Without a balance curve the downforce is split evenly; without a downforce curve the
    // coefficient is 0.
    in.balancePercent = At(downforceBalance, mph, 50.0f);
    in.coefficient = At(downforce, mph);
    // The lift timer is a member because it carries its value from one tick to the next.
    const AeroForces aero = ComputeAerodynamics(in, &liftTimer);
    ApplyAeroForces(aero);
}
