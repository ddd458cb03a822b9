#include "game/vehicle/ChassisHuman.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bMath.h"
#include "game/world/IWorld.h"

#include <algorithm>
#include <cmath>

namespace {

Behavior* MakeChassisHuman(const BehaviorParams& params) { return new ChassisHuman(params); }
Behavior::Factory::Prototype gChassisHumanPrototype{"ChassisHuman", &MakeChassisHuman};

constexpr float kMsToMph = 2.23699f;
constexpr float kFootPoundToNewtonMetre = 1.35582f;
constexpr float kGravity = 9.81f;

float At(const TuningCurve& c, float x, float fallback = 0.0f) { return c.IsEmpty() ? fallback : c.GetValueClamped(x); }

bVector3 Row(const bVector4& r) { return {r.x, r.y, r.z}; }
bVector3 Add(const bVector3& a, const bVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
bVector3 Sub(const bVector3& a, const bVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
bVector3 Scale(const bVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bVector3 Normalised(const bVector3& a, const bVector3& fallback)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 1e-6f ? Scale(a, 1.0f / l) : fallback;
}
// A body-frame point moved into the world by the snapshot's matrix.
bVector3 ToWorld(const bMatrix4& m, const bVector3& p)
{
    return Add(Add(Add(Scale(Row(m.v0), p.x), Scale(Row(m.v1), p.y)), Scale(Row(m.v2), p.z)), Row(m.v3));
}

} // namespace

ChassisHuman::ChassisHuman(const BehaviorParams& params) : Chassis(params)
{
    name = "ChassisHuman";
    ReadTuning();
    PlaceWheels();
    Reset();
}

ChassisHuman::~ChassisHuman() = default;

void ChassisHuman::ReadTuning()
{
    const Attrib::Instance* record = TuningRecord();
    if (record == nullptr)
        return;
    const Attrib::Instance& r = *record;
    for (int a = 0; a < 2; ++a) {
        Suspension::AxleTuning& t = axleTuning[a];
        t.travel = ReadTuningFloat(r, "travel", a);
        t.springRate = ReadTuningFloat(r, "spring_rate", a);
        t.springProgression = ReadTuningFloat(r, "spring_progression", a);
        t.damperKneeSpeed = ReadTuningFloat(r, "damper_knee_speed", a);
        t.damperDigression = ReadTuningFloat(r, "damper_digression", a);
        t.trackWidth = ReadTuningFloat(r, "track_width", a);
        t.tireWidth = ReadTuningFloat(r, "tire_width", a);
        rideHeight[a] = ReadTuningFloat(r, "ride_height", a);
    }
    curves.antiroll = ReadTuningCurve(r, "antiroll_rate");
    curves.bump = ReadTuningCurve(r, "bump_damping");
    curves.rebound = ReadTuningCurve(r, "rebound_damping");
    curves.grip = ReadTuningCurve(r, "tire_grip");
    curves.falloff = ReadTuningCurve(r, "tire_friction_falloff");
    curves.longitudinal = ReadTuningCurve(r, "tire_longitudinal_stiffness");
    curves.saturation = ReadTuningCurve(r, "tire_saturation_shape");
    curves.brake = ReadTuningCurve(r, "brake_torque");
    curves.lateral = ReadTuningCurve(r, "tire_lateral_stiffness");
    frontWeightBias = ReadTuningCurve(r, "front_weight_bias");
    handbrakeTorque = ReadTuningCurve(r, "handbrake_torque");
    gasTireCurve = ReadTuningCurve(r, "gas_tire_curve");
    downforce = ReadTuningCurve(r, "downforce");
    downforceBalance = ReadTuningCurve(r, "downforce_balance");
    dragCoefficient = ReadTuningFloat(r, "drag_coefficient");
    liftHeight = ReadTuningFloat(r, "downforce_lift_height");
    liftCoefficient = ReadTuningFloat(r, "downforce_lift_coefficient");
    slipGain = ReadTuningFloat(r, "downforce_slip_gain");
    steerDragGain = ReadTuningFloat(r, "steer_drag_gain");
    steerGripGain = ReadTuningFloat(r, "steer_grip_gain");
    boostGripGain = ReadTuningFloat(r, "boost_grip_gain");
    driftRearGrip = ReadTuningFloat(r, "drift_rear_grip");
    for (int i = 0; i < 4; ++i)
        driftFalloffScale[i] = ReadTuningFloat(r, "drift_falloff_scale", i);
    rideHeightCurve = ReadTuningCurve(r, "ride_height_curve");
    frontAxleZ = ReadTuningFloat(r, "front_axle_z");
    wheelbase = ReadTuningFloat(r, "wheelbase");
    torqueSplit = ReadTuningFloat(r, "torque_split");
    tireCurveShape = ReadTuningFloat(r, "tire_curve_shape");
    damperForceLimit = ReadTuningFloat(r, "damper_force_limit");
    for (int i = 0; i < 3; ++i)
        driveLocking[i] = ReadTuningFloat(r, "drive_locking", i);
    EngineTuning wheels;
    ReadEngineTuning(r, &wheels);
    for (int a = 0; a < 2; ++a) {
        const float d = Physics::Info::WheelDiameter(wheels, a == 0);
        if (d > 1e-3f && std::isfinite(d))
            wheelRadius[a] = 0.5f * d;
    }
}

void ChassisHuman::PlaceWheels()
{
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    for (int i = 0; i < 4; ++i)
        mount[i] = Suspension::WheelMountPosition(i, axleTuning[0], axleTuning[1], frontAxleZ, wheelbase, half.y);
}

float ChassisHuman::GetRideHeight(int wheel) const
{
    const int i = Valid(wheel);
    return rideHeight[i / 2] * Suspension::kInchToMetre + state.wheelOffsets[i];
}

float ChassisHuman::GetStaticCompression(int wheel, float weight) const
{
    const float share = At(frontWeightBias, 0.0f, 50.0f) * 0.01f;
    return suspension.GetStaticCompression(wheel, weight, share);
}

void ChassisHuman::Reset()
{
    for (int a = 0; a < 2; ++a) {
        Suspension::AxleTuning t = axleTuning[a];
        t.antirollRate = At(curves.antiroll, 0.0f);
        t.bumpDamping = At(curves.bump, 0.0f);
        t.reboundDamping = At(curves.rebound, 0.0f);
        (a == 0 ? axleTuning[0] : axleTuning[1]) = t;
    }
    suspension.SetAxles(Suspension::ConvertAxle(axleTuning[0]), Suspension::ConvertAxle(axleTuning[1]));
    for (int i = 0; i < 4; ++i) {
        tyre[i] = Tire::WheelTireForces{};
        tyreParams[i] = Tire::TireModelParams{};
        heading[i] = {0, 0, 1};
        groundNormal[i] = {0, 1, 0};
        tractionCap[i] = wheelEngineSpeed[i] = 0.0f;
    }
    launchAmount = 0.0f;
    restTimer = holdTimer = liftTimer = steerHoldTimer = groundTime = 0.0f;
    aero = AeroForces{};
    // The aerodynamic references: the largest static clearance and the lower axle's ride height.
    const float weight = -(body != nullptr ? body->GetMass() : 0.0f) * kGravity;
    referenceClearance = 0.0f;
    for (int i = 0; i < 4; ++i)
        referenceClearance = std::max(referenceClearance, GetRideHeight(i) - GetStaticCompression(i, weight));
    referenceHeight = std::min(0.5f * (GetRideHeight(0) + GetRideHeight(1)), 0.5f * (GetRideHeight(2) + GetRideHeight(3)));
    // Seed each wheel from a fresh probe.
    TakeSnapshot(0.0f);
    Probe(state);
    for (int i = 0; i < 4; ++i)
        suspension.SeedFromGround(i, groundFound[i], GetRideHeight(i), Row(state.matrix.v1), groundNormal[i],
                                  contactDistance[i]);
}

// Each wheel's ground: the ground under its mounting point and the distance to it along the
// body's down axis.
void ChassisHuman::Probe(const ChassisState& s)
{
    const bVector3 up = Row(s.matrix.v1);
    IWorld& world = Seam<IWorld>::Get();
    for (int i = 0; i < 4; ++i) {
        wheelWorld[i] = ToWorld(s.matrix, mount[i]);
        float height = 0.0f;
        bVector3 normal{0, 1, 0};
        groundFound[i] = world.FindGround(wheelWorld[i], &height, &normal);
        if (!groundFound[i]) {
            groundNormal[i] = up;
            contactDistance[i] = 1e3f;
            continue;
        }
        normal = Normalised(normal, bVector3{0, 1, 0});
        groundNormal[i] = normal;
        const float facing = Dot(normal, up);
        // Along the down axis to the ground plane through (x, height, z); ground the body does
        // not face is out of reach.
        contactDistance[i] = facing > 1e-3f ? normal.y * (wheelWorld[i].y - height) / facing : 1e3f;
    }
}

void ChassisHuman::OnTaskSimulate(float dt)
{
    if (body == nullptr || !(dt > 0.0f))
        return;
    const ChassisState& s = TakeSnapshot(dt);
    PlaceCentreOfMass(s);
    const RestHold hold = HoldAtRest(s);
    if (hold.result == 1 && holdTimer > 3.0f) {
        // Long held at rest: only the probes are refreshed.
        Probe(s);
        for (int i = 0; i < 4; ++i)
            tyre[i].angularVelocity = 0.0f;
        holdTimer += dt;
        return;
    }
    const bVector3 up = Row(s.matrix.v1), forward = Row(s.matrix.v2), right = Row(s.matrix.v0);
    const float mph = s.speed * kMsToMph;

    // Axle values at this speed.
    for (int a = 0; a < 2; ++a) {
        axleTuning[a].antirollRate = At(curves.antiroll, mph);
        axleTuning[a].bumpDamping = At(curves.bump, mph);
        axleTuning[a].reboundDamping = At(curves.rebound, mph);
    }
    suspension.SetAxles(Suspension::ConvertAxle(axleTuning[0]), Suspension::ConvertAxle(axleTuning[1]));

    // Drivetrain split of the gearbox's torque from the wheels' last state.
    Tire::DriveSplitInput split;
    split.driveTorque = s.driveTorque;
    split.engineDrag = s.wheelBrakeTorque;
    split.frontShare = transmission != nullptr ? s.torqueSplit : torqueSplit;
    for (int k = 0; k < 3; ++k)
        split.locking[k] = driveLocking[k];
    split.curveShape = tireCurveShape;
    split.physicsMode = s.physicsMode;
    for (int i = 0; i < 4; ++i) {
        split.wheels[i].angularVelocity = tyre[i].angularVelocity;
        split.wheels[i].onGround = suspension.GetCompression(i) > 0.0f;
        split.wheels[i].tractionTorque = tyre[i].tractionTorque;
        split.wheels[i].groundSlip = tyre[i].groundSlip;
        split.wheels[i].vLong = tyre[i].vLong;
    }
    const Tire::DriveSplitOutput drive = Tire::DistributeDriveTorque(split);

    // Probes and suspension. The front wheels turn by the fixed lock.
    Probe(s);
    const float steer = s.steering * kFixedSteeringLock;
    const bVector3 steered = Normalised(Add(Scale(forward, std::cos(steer)), Scale(right, std::sin(steer))), forward);
    int onGround = 0;
    for (int i = 0; i < 4; ++i)
        onGround += suspension.GetCompression(i) > 0.0f ? 1 : 0;
    Suspension::StepInput in;
    in.up = up;
    in.dt = dt;
    in.mass = s.mass;
    in.damperForceLimit = damperForceLimit > 0.0f ? damperForceLimit : 1e3f;
    bVector3 angular = s.worldAngularVelocity;
    in.atRest = Suspension::IsAtRest(s.speed, groundNormal[0], onGround, s.brake, s.handbrake, s.gas,
                                     bLength(&angular));
    for (int i = 0; i < 4; ++i) {
        heading[i] = i < 2 ? steered : forward;
        in.normal[i] = groundNormal[i];
        in.heading[i] = heading[i];
        in.rideHeight[i] = GetRideHeight(i);
        in.contactDistance[i] = contactDistance[i];
    }
    skipDamping = false; // the full chassis always damps
    const Suspension::StepOutput& out = suspension.Step(in);
    state.groundFraction = float(out.loadedWheels) * 0.25f;

    StepTyres(s, out, drive);
    ApplyAerodynamics(s, out);
    ApplyForces(s, out);
    groundTime = out.loadedWheels > 0 ? groundTime + dt : 0.0f;
    ApplyLandingAid(s);
    if (hold.result == 1) {
        for (int i = 0; i < 4; ++i)
            tyre[i].angularVelocity = 0.0f;
        holdTimer += dt;
    } else {
        holdTimer = 0.0f;
    }
    previousValue = s.speed;
}

void ChassisHuman::StepTyres(const ChassisState& s, const Suspension::StepOutput& out,
                             const Tire::DriveSplitOutput& drive)
{
    const float mph = s.speed * kMsToMph;
    const bVector3 com = s.worldCentreOfMass;
    for (int i = 0; i < 4; ++i) {
        const int axle = i / 2;
        Tire::WheelTireState w;
        w.groundNormal = groundNormal[i];
        w.heading = heading[i];
        w.lateralAxis = out.lateral[i];
        // Velocity of the contact point: v + ω × r.
        const bVector3 contact = Sub(wheelWorld[i], Scale(Row(s.matrix.v1), GetRideHeight(i) - out.compression[i]));
        w.contactVelocity = Add(s.worldVelocity, Cross(s.worldAngularVelocity, Sub(contact, com)));
        w.angularVelocity = tyre[i].angularVelocity;
        w.load = out.compression[i] > 0.0f ? out.tireLoad[i] : -1.0f;
        w.driveTorque = drive.driveTorque[i];
        w.engineDragTorque = drive.engineDrag[i];
        w.wheelSpeedLimit = wheelEngineSpeed[i];
        w.timeStep = s.timeStep;
        w.mu = At(curves.grip, mph, 1.0f);
        w.radius = wheelRadius[axle];
        w.curveShape = tireCurveShape;
        w.brakeInput = s.brake;
        w.handbrakeInput = axle == 1 ? s.handbrake : 0.0f;
        w.assistLevel = s.assistLevel;
        w.brakeTorque = At(curves.brake, mph) * kFootPoundToNewtonMetre;
        w.handbrakeTorque = At(handbrakeTorque, mph) * kFootPoundToNewtonMetre;
        w.launchAmount = launchAmount;
        w.tractionCap = tractionCap[i];
        // Without a gas curve the pedal does not cap the drive.
        w.gasTractionCap = At(gasTireCurve, s.gas, Tire::kMaxTorqueRatio);
        w.gas = s.gas;
        w.brakePedal = s.brake;
        w.vehicleMass = s.mass;
        w.speed = s.speed;
        w.bodySlipAngle = s.slipAngle * bTwoPi;
        w.clutchEngaged = s.clutchEngaged;
        w.physicsMode = s.physicsMode;
        w.gear = s.gear;
        w.previousAligning = tyre[i].aligning;
        Tire::TireModelParams& p = tyreParams[i];
        p.lateralStiffness = At(curves.lateral, s.speed);
        p.longitudinalStiffness = At(curves.longitudinal, s.speed);
        p.saturationShape = At(curves.saturation, s.speed);
        p.frictionFalloff = At(curves.falloff, s.speed);
        p.width = axleTuning[axle].tireWidth > 0.0f ? axleTuning[axle].tireWidth / 25.4f : p.width;
        // What changes the wheel's grip this tick (drifting and launching come with their aids).
        Tire::GripModifierInput grip;
        grip.wheel = i;
        grip.flat = (s.flatTyres & (1u << i)) != 0;
        grip.brakePedal = s.brake;
        grip.assistLevel = s.assistLevel;
        grip.boost = s.boostOn != 0 && s.boostAllowed != 0;
        grip.boostGripGain = boostGripGain;
        grip.steering = s.steering;
        grip.steerHoldTime = steerHoldTimer;
        grip.gas = s.gas;
        grip.steerGripGain = steerGripGain;
        grip.speedMph = mph;
        grip.gearEngaged = s.clutchEngaged && s.gear != 1;
        grip.driftFalloffScale = driftFalloffScale[i];
        grip.handbrake = s.handbrake;
        grip.driftRearGrip = driftRearGrip;
        Tire::ApplyGripModifiers(grip, &w, &p);
        tyre[i] = Tire::TireStep(w, p, tyre[i]);
    }
}

void ChassisHuman::ApplyForces(const ChassisState& s, const Suspension::StepOutput& out)
{
    const bVector3 up = Row(s.matrix.v1);
    const bool atRest = Suspension::IsAtRest(s.speed, groundNormal[0], out.loadedWheels, s.brake, s.handbrake, s.gas,
                                             bLength(&s.worldAngularVelocity));
    for (int i = 0; i < 4; ++i) {
        if (!(out.compression[i] > 0.0f))
            continue;
        const bVector3 lateral = out.lateral[i];
        const bVector3 along = Normalised(Cross(lateral, groundNormal[i]), heading[i]);
        bVector3 force = Scale(up, out.springForce[i]);
        if (!atRest)
            force = Add(force, Add(Scale(along, tyre[i].fx), Scale(lateral, tyre[i].fy)));
        const bVector3 point = Sub(wheelWorld[i], Scale(up, GetRideHeight(i) - out.compression[i]));
        body->AddForceAtPoint(force, point);
    }
    if (atRest) {
        // Held at rest: the body creeps to a stop instead of sliding on the tyres.
        const float keep = std::max(1.0f - s.timeStep, 0.0f);
        body->SetLinearVelocity(Scale(s.worldVelocity, keep));
        const float yaw = Dot(s.worldAngularVelocity, up);
        body->SetAngularVelocity(Sub(s.worldAngularVelocity, Scale(up, yaw * s.timeStep)));
    }
}

void ChassisHuman::PlaceCentreOfMass(const ChassisState& s)
{
    CentreOfMassInput in;
    in.anyWheelDown = false;
    for (int i = 0; i < 4; ++i)
        in.anyWheelDown = in.anyWheelDown || suspension.GetCompression(i) > 0.0f;
    const float mph = s.speed * kMsToMph;
    in.frontWeightBias = At(frontWeightBias, mph, 50.0f);
    in.frontAxleZ = frontAxleZ;
    in.wheelbase = wheelbase;
    in.rideHeightCurve = At(rideHeightCurve, mph);
    in.groundTime = groundTime;
    in.worldUpY = s.matrix.v1.y;
    in.halfHeight = s.halfExtents.y;
    in.rideHeightFront = GetRideHeight(0);
    in.rideHeightRear = GetRideHeight(2);
    centreOfMass = ComputeCentreOfMass(in);
    body->SetCenterOfMass(centreOfMass);
}

RestHold ChassisHuman::HoldAtRest(const ChassisState& s)
{
    bool allDown = true;
    for (int i = 0; i < 4; ++i)
        allDown = allDown && suspension.GetCompression(i) > 0.0f;
    const bool remote = s.driverClass == 6 || s.driverClass == 7;
    const bool remoteHeld = remote && (s.flags & ChassisState::kHeld) != 0;
    const RestHold hold = DecideRestHold(allDown, remoteHeld, s.specialFlag != 0, s.localVelocity,
                                         bLength(&s.worldAngularVelocity), s.brake, s.handbrake, s.gas, s.timeStep,
                                         &restTimer);
    if (hold.result == 1 || hold.result == 2) {
        const float k = remote ? 0.0f : hold.factor;
        body->SetLinearVelocity(Scale(s.worldVelocity, k));
        body->SetAngularVelocity(Scale(s.worldAngularVelocity, k));
        // What others pushed on the body this tick is cancelled in the same proportion.
        const bVector3* f = body->GetForceAccumulator();
        const bVector3* t = body->GetTorqueAccumulator();
        if (f != nullptr && t != nullptr)
            body->AddForceAndTorque(Scale(*f, -(1.0f - k)), Scale(*t, -(1.0f - k)));
    }
    return hold;
}

void ChassisHuman::ApplyAerodynamics(const ChassisState& s, const Suspension::StepOutput& out)
{
    const float mph = s.speed * kMsToMph;
    AeroInput in;
    in.matrix = s.matrix;
    in.worldVelocity = s.worldVelocity;
    in.localVelocity = s.localVelocity;
    in.localAngularVelocity = s.localAngularVelocity;
    in.centreOfMass = centreOfMass;
    in.gas = s.gas;
    in.speed = s.speed;
    in.slipAngle = s.slipAngle;
    in.groundFraction = float(out.loadedWheels) * 0.25f;
    in.dt = s.timeStep;
    in.physicsMode = s.physicsMode;
    in.clearance = out.clearance;
    in.rakeRatio = out.rakeRatio;
    in.frontAxleZ = frontAxleZ;
    in.rearAxleZ = frontAxleZ - wheelbase;
    in.halfExtents = s.halfExtents;
    in.dragCoefficient = dragCoefficient;
    in.liftHeightPercent = liftHeight;
    in.liftCoefficient = liftCoefficient;
    in.slipGain = slipGain;
    in.referenceHeight = referenceHeight;
    in.referenceClearance = referenceClearance;
    in.balancePercent = At(downforceBalance, mph, 50.0f);
    float c = At(downforce, mph);
    if (s.boostOn != 0 && s.boostAllowed != 0)
        c *= 1.5f;
    if (s.driverClass == 0 && std::fabs(s.steering) > 0.9f) {
        steerHoldTimer += s.timeStep;
        if (steerHoldTimer > 0.2f)
            c += (1.0f - s.gas) * steerDragGain * c;
    } else {
        steerHoldTimer = 0.0f;
    }
    in.coefficient = c;
    aero = ComputeAerodynamics(in, &liftTimer);
    body->AddForceAtPoint(aero.lateralForce, aero.lateralPoint);
    body->AddForceAtPoint(aero.downForce, aero.downPoint);
    body->AddForceAtPoint(aero.dragForce, aero.dragPoint);
    body->AddTorque(aero.dampingTorque);
}

// Just after a landing on ground the body faces, its rotation is damped out.
void ChassisHuman::ApplyLandingAid(const ChassisState& s)
{
    bVector3 normal{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        normal = Add(normal, groundNormal[i]);
    normal = Normalised(normal, Row(s.matrix.v1));
    const float alignment = Dot(Row(s.matrix.v1), normal);
    bVector3 local{0, 0, 0};
    body->GetInertia(&local);
    // The inertia diagonal turned into world axes as a vector.
    const bVector3 inertia = Add(Add(Scale(Row(s.matrix.v0), local.x), Scale(Row(s.matrix.v1), local.y)),
                                 Scale(Row(s.matrix.v2), local.z));
    const bVector3 torque = LandingAidTorque(groundTime, alignment, s.worldAngularVelocity, inertia, s.timeStep);
    if (torque.x != 0.0f || torque.y != 0.0f || torque.z != 0.0f)
        body->AddTorque(torque);
}

float ChassisHuman::FrontSlide() const
{
    const float forward = state.localVelocity.z;
    const float vehicleSpeed = GetVehicle() != nullptr ? GetVehicle()->GetSpeed() : forward;
    const float lateral = 0.5f * (tyre[0].vLat + tyre[1].vLat);
    return ::FrontSlide(forward, vehicleSpeed, lateral, state.steering * kFixedSteeringLock);
}

float ChassisHuman::RearSlide() const
{
    const float forward = state.localVelocity.z;
    const float vehicleSpeed = GetVehicle() != nullptr ? GetVehicle()->GetSpeed() : forward;
    return ::RearSlide(forward, vehicleSpeed, 0.5f * (tyre[2].vLat + tyre[3].vLat));
}

// ---- IChassis ----

const bVector3* ChassisHuman::GetWheelPosition(int wheel) const { return &wheelWorld[Valid(wheel)]; }

void ChassisHuman::MatchSpeed(float speed, bool flag)
{
    (void)flag;
    for (int i = 0; i < 4; ++i)
        tyre[i].angularVelocity = speed / wheelRadius[i / 2];
}

bool ChassisHuman::IsWheelOnGround(int wheel) const { return suspension.GetCompression(Valid(wheel)) > 0.0f; }
float ChassisHuman::GetWheelLoad(int wheel) const { return suspension.Output().tireLoad[Valid(wheel)]; }
float ChassisHuman::GetWheelCompression(int wheel) const { return suspension.GetCompression(Valid(wheel)); }
float ChassisHuman::GetWheelAngularVelocity(int wheel) const { return tyre[Valid(wheel)].angularVelocity; }
void ChassisHuman::SetWheelAngularVelocity(int wheel, float w) { tyre[Valid(wheel)].angularVelocity = w; }
void ChassisHuman::SetWheelEngineSpeed(int wheel, float w) { wheelEngineSpeed[Valid(wheel)] = w; }
float ChassisHuman::GetWheelGrip(int wheel) const { return std::max(1.0f - std::fabs(tyre[Valid(wheel)].groundSlip), 0.0f); }
float ChassisHuman::GetWheelGroundSlip(int wheel) const { return tyre[Valid(wheel)].groundSlip; }
float ChassisHuman::GetWheelSlip(int wheel) const { return tyre[Valid(wheel)].slipSpeed; }
float ChassisHuman::GetWheelTractionTorque(int wheel) const { return tyre[Valid(wheel)].tractionTorque; }
float ChassisHuman::GetWheelResistTorque(int wheel) const { return tyre[Valid(wheel)].brakeTorqueSum; }
float ChassisHuman::GetWheelTractionForce(int wheel) const
{
    const int i = Valid(wheel);
    return tyre[i].fx * wheelRadius[i / 2];
}
void ChassisHuman::SetWheelTractionCap(int wheel, float cap) { tractionCap[Valid(wheel)] = cap; }
void ChassisHuman::SetLaunchAmount(float amount) { launchAmount = std::clamp(amount, 0.0f, 1.0f); }
