#include "game/vehicle/ChassisHuman.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/PhysicsObject.h"
#include "game/core/math/bMath.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

Behavior* MakeChassisHuman(const BehaviorParams& params) { return new ChassisHuman(params); }
Behavior::Factory::Prototype gChassisHumanPrototype{"ChassisHuman", &MakeChassisHuman};

constexpr float kMsToMph = 2.23699f;
constexpr float kFootPoundToNewtonMetre = 1.35582f;
constexpr float kGravity = 9.81f;
// The collision kind of the landing prediction's casts (world geometry and bodies).
constexpr int kLandingCastKind = 3;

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
// A body-frame direction turned into the world by the snapshot's matrix.
bVector3 Rotate(const bMatrix4& m, const bVector3& d)
{
    return Add(Add(Scale(Row(m.v0), d.x), Scale(Row(m.v1), d.y)), Scale(Row(m.v2), d.z));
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
    steering.SetTuning(&steeringTuning);
    steering.SetCollisionGate(true);
    PlaceWheels();
    LookUpAids();
    Reset();
    AddDrafter(this);
}

ChassisHuman::~ChassisHuman()
{
    RemoveDrafter(this);
    Sim::Collision::RemoveListenerAll(this);
}

namespace {
bool gDraftingEnabled = true;
}

void ChassisHuman::SetDraftingEnabled(bool on) { gDraftingEnabled = on; }
bool ChassisHuman::IsDraftingEnabled() { return gDraftingEnabled; }

ISimable* ChassisHuman::GetSimable()
{
    IVehicle* vehicle = GetVehicle();
    return vehicle != nullptr ? vehicle->GetSimable() : nullptr;
}

void ChassisHuman::UpdateZone()
{
    if (body == nullptr)
        return;
    bMatrix4 m;
    body->GetMatrix(&m);
    const bVector3* v = body->GetLinearVelocity();
    zonePosition = Row(m.v3);
    zones.Update(zonePosition, v != nullptr ? *v : bVector3{0, 0, 0}, Row(m.v2), Row(m.v1));
}

namespace {

// What a car's record update reads of the other car: its drafter, its zone (null when it cannot be
// drafted behind), whether it is active and its speed.
struct DraftSourceFacts {
    uint32_t pass = 0;
    HSIMABLE handle = 0;
    IDrafter* drafter = nullptr;
    const DraftZone* zone = nullptr;
    bool active = false;
    float speed = 0.0f;
};

// Out of line: a pass looks each source up once, and inline its calls would make every record
// update save and restore registers.
[[gnu::noinline]] DraftSourceFacts LookUpDraftSource(HSIMABLE other)
{
    DraftSourceFacts f;
    f.handle = other;
    f.drafter = FindDrafter(other);
    ISimable* simable = f.drafter != nullptr ? f.drafter->GetSimable() : nullptr;
    const DraftZone* zone = f.drafter != nullptr ? f.drafter->GetZone() : nullptr;
    IVehicle* vehicle = nullptr;
    if (simable == nullptr || zone == nullptr || !UCOM::QueryInterface(simable, &vehicle))
        return f;
    IRigidBody* otherBody = simable->GetRigidBody();
    if (otherBody == nullptr)
        UCOM::QueryInterface(simable, &otherBody);
    const bVector3* v = otherBody != nullptr ? otherBody->GetLinearVelocity() : nullptr;
    f.zone = zone;
    f.speed = v != nullptr ? bLength(v) : 0.0f;
    f.active = vehicle->IsActive();
    return f;
}

// Within one drafting pass every car reads the same facts of a source: they are looked up once
// per pass and source slot.
DraftSourceFacts gDraftSources[kMaxDrafters];

} // namespace

void ChassisHuman::UpdateRecord(HSIMABLE other, float dt)
{
    if (body == nullptr)
        return;
    const DraftingPassSource at = GetDraftingPassSource();
    DraftSourceFacts* kept = at.pass != 0 && at.slot >= 0 && at.slot < kMaxDrafters ? &gDraftSources[at.slot] : nullptr;
    DraftSourceFacts facts;
    if (kept != nullptr && kept->pass == at.pass && kept->handle == other) {
        facts = *kept;
    } else {
        facts = LookUpDraftSource(other);
        if (kept != nullptr) {
            *kept = facts;
            kept->pass = at.pass;
        }
    }
    if (facts.drafter == this || facts.zone == nullptr) {
        draft.Forget(other);
        return;
    }
    // The records of a pass are taken at the place the zones were moved to.
    draft.UpdateRecord(other, *facts.zone, facts.speed, facts.active, zonePosition, dt, clock);
}

void ChassisHuman::ComputeDraftAmount(float dt)
{
    (void)dt;
    draft.ComputeAmount();
}

void ChassisHuman::ComputeDraftForce(bVector3* out)
{
    *out = bVector3{0, 0, 0};
    if (body == nullptr)
        return;
    bMatrix4 m;
    body->GetMatrix(&m);
    *out = draft.ComputeForce(Row(m.v3), state.gas, body->GetMass(), [](HSIMABLE h) -> const DraftZone* {
        IDrafter* d = FindDrafter(h);
        return d != nullptr ? d->GetZone() : nullptr;
    });
}

void ChassisHuman::LookUpAids()
{
    const UCOM::Object* object = Behavior::GetOwner();
    humanAI = nullptr;
    vehicleAI = nullptr;
    UCOM::QueryInterface(object, &humanAI);
    UCOM::QueryInterface(object, &vehicleAI);
    IVehicle* vehicle = GetVehicle();
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    if (simable != nullptr && !listening)
        listening = Sim::Collision::AddSimableListener(this, simable, "ChassisHuman");
}

void ChassisHuman::OnBehaviorChange(uint32_t mechanic)
{
    Chassis::OnBehaviorChange(mechanic);
    LookUpAids();
}

IPlayer* ChassisHuman::GetPlayer() const
{
    IVehicle* vehicle = GetVehicle();
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return simable != nullptr ? simable->GetPlayer() : nullptr;
}

int ChassisHuman::SetControlLevel(int level)
{
    if (heldAssistLevel < 0)
        return Chassis::SetControlLevel(level);
    heldAssistLevel = std::clamp(level, 0, assistLimit);
    return assistLimit;
}

bool ChassisHuman::IsAssistAvailable(int setting) const
{
    switch (setting) {
    case 1: return AnyWheelLocked();
    case 2: return IsStabilityActive();
    default: return IsControlSettingOn(setting);
    }
}

int ChassisHuman::GetAssistLevel(int setting) const
{
    switch (setting) {
    case 1: return heldAssistLevel >= 0 ? heldAssistLevel : assistLevel; // the driver's level through a burnout
    case 2: return stabilityMode;
    default: return GetControlSetting(setting);
    }
}

void ChassisHuman::SetAssistLevel(int setting, int level)
{
    switch (setting) {
    case 1: SetControlLevel(level); break;
    case 2: SetStabilityMode(level); break;
    default: SetControlSetting(setting, level); break;
    }
}

int ChassisHuman::SetStabilityMode(int mode)
{
    stabilityMode = std::clamp(mode, 0, stabilityLimit);
    return stabilityMode;
}

// The first active pursuit that chases this car decides; its surround flag gives the bonus.
bool ChassisHuman::IsSurroundedByPursuit(const ChassisState& s) const
{
    if (s.driverClass != 0)
        return false;
    IVehicle* vehicle = GetVehicle();
    ISimable* self = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    if (self == nullptr)
        return false;
    const int n = PursuitList::Count(PURSUIT_ACTIVE);
    for (int i = 0; i < n; ++i) {
        const IPursuit* p = PursuitList::At(PURSUIT_ACTIVE, i);
        if (p != nullptr && p->GetTarget() == self)
            return p->IsSurrounding();
    }
    return false;
}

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
    ReadTuningCurvePair(r, "antiroll_rate", curves.antiroll);
    ReadTuningCurvePair(r, "bump_damping", curves.bump);
    ReadTuningCurvePair(r, "rebound_damping", curves.rebound);
    ReadTuningCurvePair(r, "tire_grip", curves.grip);
    ReadTuningCurvePair(r, "tire_friction_falloff", curves.falloff);
    ReadTuningCurvePair(r, "tire_longitudinal_stiffness", curves.longitudinal);
    ReadTuningCurvePair(r, "tire_saturation_shape", curves.saturation);
    ReadTuningCurvePair(r, "brake_torque", curves.brake);
    ReadTuningCurvePair(r, "tire_lateral_stiffness", curves.lateral);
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
    ReadSteeringTuning(r, &steeringTuning);
    frontToeAngle = ReadTuningCurve(r, "front_toe_angle");
    ReadTuningCurvePair(r, "camber", camber);
    casterAngle = ReadTuningCurve(r, "caster_angle");
    donutTorque = ReadTuningFloat(r, "donut_torque");
    rumbleMax = ReadTuningFloat(r, "wheelspin_rumble_max");
    rumbleGain = ReadTuningFloat(r, "wheelspin_rumble_gain");
    driftThrustGain = ReadTuningFloat(r, "drift_thrust_gain");
    boostAngleLimit = ReadTuningFloat(r, "boost_angle_limit");
    coastYawDamping = ReadTuningCurve(r, "coast_yaw_damping");
    driftExitDuration = ReadTuningFloat(r, "drift_exit_duration");
    driftExitGain = ReadTuningFloat(r, "drift_exit_gain");
    driftExitAngle = ReadTuningFloat(r, "drift_exit_angle");
    driftExitReleaseAngle = ReadTuningFloat(r, "drift_exit_release_angle");
    const Attrib::Attribute yaw = r.Get(Attrib::StringToKey("yaw_control"));
    yawControlCount = 0;
    if (yaw.IsValid())
        for (uint32_t i = 0; i < yaw.GetLength() && yawControlCount < kMaxYawBands; ++i) {
            float factor = 0.0f;
            yaw.ReadElement(i, &factor);
            yawControl[yawControlCount++] = factor;
        }
    EngineTuning wheels;
    ReadEngineTuning(r, &wheels);
    for (int a = 0; a < 2; ++a)
        wheelRadius[a] = WheelRadiusForDiameter(Physics::Info::WheelDiameter(wheels, a == 0));
}

void ChassisHuman::PlaceWheels()
{
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    for (int i = 0; i < 4; ++i)
        mount[i] = Suspension::WheelMountPosition(i, axleTuning[0], axleTuning[1], frontAxleZ, wheelbase, half.y);
}

bool ChassisHuman::GetWheelMount(int wheel, bVector3* out) const
{
    if (wheel < 0 || wheel > 3)
        return false;
    *out = mount[wheel];
    return true;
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
        t.antirollRate = At(curves.antiroll[a], 0.0f);
        t.bumpDamping = At(curves.bump[a], 0.0f);
        t.reboundDamping = At(curves.rebound[a], 0.0f);
        (a == 0 ? axleTuning[0] : axleTuning[1]) = t;
    }
    suspension.SetAxles(Suspension::ConvertAxle(axleTuning[0]), Suspension::ConvertAxle(axleTuning[1]));
    for (int i = 0; i < 4; ++i) {
        tyre[i] = Tire::WheelTireForces{};
        tyreParams[i] = Tire::TireModelParams{};
        heading[i] = {0, 0, 1};
        groundNormal[i] = {0, 1, 0};
        camberDegrees[i] = effectsAngle[i] = 0.0f;
        contactOffset[i] = contactVelocity[i] = pointVelocity[i] = {0, 0, 0};
        tractionCap[i] = wheelEngineSpeed[i] = 0.0f;
    }
    launchAmount = 0.0f;
    restTimer = holdTimer = liftTimer = steerHoldTimer = groundTime = 0.0f;
    groundHold = 0.0f;
    pursuit = PursuitAssist{};
    stability = StabilityOutput{};
    brakes = BrakeOutput{};
    fullLockTimer = 0.0f;
    airTime = lastAirTime = peakHeight = 0.0f;
    landingValid = false;
    sideHit = SideHit{};
    draft.Clear();
    steering.Reset();
    steerTurns = steerAngle[0] = steerAngle[1] = 0.0f;
    frontTouchdown = false;
    drift = DriftControl{};
    donut = DonutState{};
    launchHelp = LaunchHelpState{};
    driftMomentum = 0.0f;
    coastTimer = reversalTimer = 0.0f;
    aero = AeroForces{};
    // The aerodynamic references: the largest static clearance and the lower axle's ride height.
    const float weight = -(body != nullptr ? body->GetMass() : 0.0f) * kGravity;
    referenceClearance = 0.0f;
    for (int i = 0; i < 4; ++i)
        referenceClearance = std::max(referenceClearance, GetRideHeight(i) - GetStaticCompression(i, weight));
    referenceHeight = std::min(0.5f * (GetRideHeight(0) + GetRideHeight(1)), 0.5f * (GetRideHeight(2) + GetRideHeight(3)));
    // Seed each wheel from a fresh probe.
    TakeSnapshot(0.0f);
    for (int i = 0; i < 4; ++i)
        heading[i] = smoothedHeading[i] = Row(state.matrix.v2);
    Probe(state);
    for (int i = 0; i < 4; ++i)
        suspension.SeedFromGround(i, groundFound[i], GetRideHeight(i), Row(state.matrix.v1), groundNormal[i],
                                  contactDistance[i]);
    PlaceWheelCentres(state);
}

// Each wheel's ground: the ground under its mounting point and the distance to it along the
// body's down axis.
void ChassisHuman::Probe(const ChassisState& s)
{
    const bVector3 up = Row(s.matrix.v1);
    IWorld& world = Seam<IWorld>::Get();
    for (int i = 0; i < 4; ++i) {
        wheelWorld[i] = ToWorld(s.matrix, mount[i]);
        pointVelocity[i] = Add(s.worldVelocity, Cross(s.worldAngularVelocity, Sub(wheelWorld[i], s.worldCentreOfMass)));
        float height = 0.0f;
        bVector3 normal{0, 1, 0};
        uint32_t key = 0;
        groundFound[i] = world.FindGroundSurface(wheelWorld[i], &height, &normal, &key);
        // The face's surface record ("unknown" for a key the surface class does not hold); a face
        // naming none, or no ground at all, stands the wheel on the default surface, as the world's
        // ground tracker does.
        wheelSurface[i] = groundFound[i] && key != 0 ? SurfaceData::Find(key) : nullptr;
        if (wheelSurface[i] == nullptr)
            wheelSurface[i] = SurfaceData::Default().GetCollection();
        wheelSurfaceKey[i] = Attrib::Collection::GetKey(wheelSurface[i]);
        surfaceValues[i] = Tire::ReadSurfaceValues(wheelSurface[i]);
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

// While drifting (physics mode 2 or the drift state) each wheel times how long it has been off the
// ground, and the wheels standing on one of the drift surfaces are counted; otherwise none are.
void ChassisHuman::CountSurfaceSet(const ChassisState& s, const Suspension::StepOutput& out)
{
    wheelsOnSurfaceSet = 0;
    if (s.physicsMode != 2 && !drift.drifting) {
        for (float& t : wheelAirTime)
            t = 0.0f;
        return;
    }
    bool down[4];
    for (int i = 0; i < 4; ++i) {
        down[i] = out.compression[i] > 0.0f;
        wheelAirTime[i] = down[i] ? 0.0f : wheelAirTime[i] + s.timeStep;
    }
    wheelsOnSurfaceSet = Tire::CountWheelsOnDriftSurfaces(wheelSurfaceKey, down);
}

void ChassisHuman::OnTaskSimulate(float dt)
{
    if (body == nullptr || !(dt > 0.0f))
        return;
    // A car whose collision body has left the world does not drive.
    if (collisionBody != nullptr && !collisionBody->IsInWorld())
        return;
    clock += dt;
    const ChassisState& s = TakeSnapshot(dt);
    // A player's car a pursuit has surrounded gets grip and sits lower while it is slow.
    pursuit = ComputePursuitAssist(IsSurroundedByPursuit(s), s.speed, FrontShare(s));
    PlaceCentreOfMass(s);
    const RestHold hold = HoldAtRest(s);
    if (hold.result == 1 && holdTimer > 3.0f) {
        // Long held at rest: only the probes are refreshed, and a wheel counts as down while the
        // ground lies within its reach.
        Probe(s);
        int down = 0;
        for (int i = 0; i < 4; ++i) {
            tyre[i].angularVelocity = 0.0f;
            down += groundFound[i] && GetRideHeight(i) > contactDistance[i] ? 1 : 0;
        }
        state.groundFraction = float(down) * 0.25f;
        PlaceWheelCentres(s);
        holdTimer += dt;
        return;
    }
    const bVector3 up = Row(s.matrix.v1), forward = Row(s.matrix.v2);
    const float mph = s.speed * kMsToMph;
    const float frontShare = FrontShare(s);
    int wheelsDown = 0;
    for (int i = 0; i < 4; ++i)
        wheelsDown += suspension.GetCompression(i) > 0.0f ? 1 : 0;

    // Ground hold: the speed breaker presses the car onto the road.
    const IPlayer* player = GetPlayer();
    noBrakesModifier = player != nullptr && player->GetNoBrakes();
    groundHold = StepGroundHold(groundHold, player != nullptr && player->IsSpeedBreakerOn(), dt);
    if (groundHold > 0.0f)
        body->AddForce(Scale(up, -2.5f * groundHold * s.mass * kGravity));

    // Stability control: a mode lasts only while the timer of the last barrier hit runs.
    if (stabilityTimer > 0.0f)
        stabilityTimer = std::max(stabilityTimer - dt, 0.0f);
    if (!(stabilityTimer > 0.0f) && stabilityMode > 0)
        stabilityMode = 0;
    StabilityInput stabilityIn;
    stabilityIn.mode = stabilityMode;
    stabilityIn.speed = s.speed;
    stabilityIn.slipAngle = s.slipAngle * bTwoPi;
    stabilityIn.longitudinalAcceleration = (s.localVelocity.z - previousForwardSpeed) / dt;
    stabilityIn.yawRate = s.localAngularVelocity.y;
    stabilityIn.steering = s.steering;
    stabilityIn.frontShare = frontShare;
    stabilityIn.dt = dt;
    stability = StepStabilityControl(stabilityIn, &fullLockTimer);

    // Brake distribution and the burnout hold, which has the anti-lock off while it lasts.
    BrakeInput brakeIn;
    for (int i = 0; i < 4; ++i)
        brakeIn.stabilityBrake[i] = stability.brake[i];
    brakeIn.brake = s.brake;
    brakeIn.gas = s.gas;
    brakeIn.handbrake = s.handbrake;
    brakeIn.speed = s.speed;
    brakeIn.forwardSpeed = s.localVelocity.z;
    brakeIn.frontShare = frontShare;
    brakeIn.slipAngle = s.slipAngle * bTwoPi;
    brakes = DistributeBrakes(brakeIn);
    if (brakes.burnout && heldAssistLevel < 0) {
        heldAssistLevel = assistLevel;
        assistLevel = 0;
    } else if (!brakes.burnout && heldAssistLevel >= 0) {
        assistLevel = heldAssistLevel;
        heldAssistLevel = -1;
    }
    state.assistLevel = assistLevel;

    // Axle values at this speed.
    for (int a = 0; a < 2; ++a) {
        axleTuning[a].antirollRate = At(curves.antiroll[a], mph);
        axleTuning[a].bumpDamping = At(curves.bump[a], mph);
        axleTuning[a].reboundDamping = At(curves.rebound[a], mph);
    }
    suspension.SetAxles(Suspension::ConvertAxle(axleTuning[0]), Suspension::ConvertAxle(axleTuning[1]));

    // Drivetrain split of the gearbox's torque from the wheels' last state.
    Tire::DriveSplitInput split;
    split.driveTorque = s.driveTorque;
    split.engineDrag = s.wheelBrakeTorque;
    split.frontShare = frontShare;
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
    Tire::DriveSplitOutput drive = Tire::DistributeDriveTorque(split);
    if (stability.redirectFrom >= 0 && stability.redirectTo >= 0) {
        drive.driveTorque[stability.redirectTo] += drive.driveTorque[stability.redirectFrom];
        drive.driveTorque[stability.redirectFrom] = 0.0f;
    }

    StepImpactYawHelp(s, wheelsDown);
    StepSideImpactRecovery(s, wheelsDown);

    // Steering, then the probes and the suspension.
    StepSteering(s);
    // The effects read a calmed heading: each tick it moves 8 % of the way to the wheel's.
    for (int i = 0; i < 4; ++i)
        smoothedHeading[i] = Add(smoothedHeading[i], Scale(Sub(heading[i], smoothedHeading[i]), 0.08f));
    Probe(s);
    Suspension::StepInput in;
    in.up = up;
    in.dt = dt;
    in.mass = s.mass;
    in.damperForceLimit = damperForceLimit > 0.0f ? damperForceLimit : 1e3f;
    bVector3 angular = s.worldAngularVelocity;
    in.atRest = Suspension::IsAtRest(s.speed, groundNormal[0], wheelsDown, s.brake, s.handbrake, s.gas,
                                     bLength(&angular));
    // The rear wheels stand at their toe angle, straight while drifting.
    const float rearToe = drift.drifting ? 0.0f : At(steeringTuning.rearToeAngle, mph);
    for (int i = 0; i < 4; ++i) {
        heading[i] = i < 2 ? WheelHeading(s, steerAngle[i])
                           : Normalised(Rotate(s.matrix, Suspension::RearWheelHeading(i, rearToe)), forward);
        in.normal[i] = groundNormal[i];
        in.heading[i] = heading[i];
        in.rideHeight[i] = GetRideHeight(i);
        in.contactDistance[i] = contactDistance[i];
        // A bumpy surface moves the wheel's compression input by its noise at the wheel.
        in.bump[i] = Suspension::SurfaceBump(surfaceValues[i].bumpAmplitude, surfaceValues[i].bumpFrequency,
                                             wheelWorld[i]);
    }
    skipDamping = false; // the full chassis always damps
    const float frontBefore[2] = {suspension.GetCompression(0), suspension.GetCompression(1)};
    const Suspension::StepOutput& out = suspension.Step(in);
    PlaceWheelCentres(s);
    frontTouchdown = false;
    for (int i = 0; i < 2; ++i)
        frontTouchdown = frontTouchdown || (frontBefore[i] < 1e-6f && out.compression[i] > 0.013f);
    state.groundFraction = float(out.loadedWheels) * 0.25f;
    CountSurfaceSet(s, out);

    StepWheelGeometry(s);
    StepTyres(s, out, drive);
    ApplyAerodynamics(s, out);
    StepAirControl(s, out.loadedWheels);
    if (gDraftingEnabled) {
        bVector3 pull{0, 0, 0};
        ComputeDraftForce(&pull);
        if (pull.x != 0.0f || pull.y != 0.0f || pull.z != 0.0f)
            body->AddForce(pull);
    }
    StepDriftAids(s, out.loadedWheels);
    ApplyForces(s, out);
    ApplyLandingAid(s);
    if (SteeringHuman* model = steering.GetModel())
        model->SetMaxLock(45.0f);
    if (hold.result == 1) {
        for (int i = 0; i < 4; ++i)
            tyre[i].angularVelocity = 0.0f;
        holdTimer += dt;
    } else {
        holdTimer = 0.0f;
    }
    previousValue = s.speed;
    previousForwardSpeed = s.localVelocity.z;
}

// Air time, the flight's peak height and the ground time; in the air the body spins no faster
// than the limit.
void ChassisHuman::StepAirControl(const ChassisState& s, int loadedWheels)
{
    const float dt = s.timeStep;
    if (loadedWheels > 0) {
        if (airTime > 0.0f)
            lastAirTime = airTime;
        airTime = 0.0f;
        peakHeight = 0.0f;
        groundTime += dt;
        landingValid = false;
        return;
    }
    airTime += dt;
    groundTime = 0.0f;
    float height = 1e30f;
    for (int i = 0; i < 4; ++i)
        if (groundFound[i])
            height = std::min(height, contactDistance[i] - GetRideHeight(i));
    if (height < 1e29f)
        peakHeight = std::max(peakHeight, height);
    const bVector3 up = Row(s.matrix.v1), right = Row(s.matrix.v0), forward = Row(s.matrix.v2);
    if (up.y > 0.1f && height < 1e29f && height > 1e-6f)
        PredictLanding(s);
    // Facing the predicted landing, the body is turned to meet the ground there level.
    if (landingValid && up.y > 0.9f) {
        const float alignment = Dot(up, landingNormal);
        const float k = alignment > 0.8f ? std::clamp(s.speed / 5.0f, 0.0f, 1.0f) *
                                               std::clamp((alignment - 0.6f) / 0.2f, 0.0f, 1.0f)
                                         : 0.0f;
        if (k > 1e-6f && !frozen) {
            bVector3 inertia{0, 0, 0};
            body->GetInertia(&inertia);
            bVector3 e = Normalised(Cross(right, landingNormal), forward);
            e.y += 0.1f * up.y;
            e = Normalised(e, forward);
            const float pitch = Dot(e, forward);
            if (pitch < 0.99f)
                body->AddTorque(Scale(Normalised(Cross(e, forward), right), -(inertia.x * k * 15.0f * (1.0f - pitch))));
            const bVector3 v = Cross(landingNormal, forward);
            const float roll = Dot(v, right);
            if (roll < 0.99f)
                body->AddTorque(Scale(Normalised(Cross(v, right), forward), inertia.z * k * 15.0f * (roll - 1.0f)));
        }
    }
    bVector3 w{0, 0, 0};
    body->GetAngularVelocity(&w);
    const bVector3 limited = LimitAngularSpeed(w, kAirMaxAngularSpeed);
    if (limited.x != w.x || limited.y != w.y || limited.z != w.z)
        body->SetAngularVelocity(limited);
}

// The ballistic path from the body's place and velocity in half-second steps (with a little drag),
// cast against the world until a downward step hits the ground.
void ChassisHuman::PredictLanding(const ChassisState& s)
{
    if (landingValid)
        return;
    IWorld& world = Seam<IWorld>::Get();
    bVector3 p = Row(s.matrix.v3), v = s.worldVelocity;
    for (int k = 0; k < 8; ++k) {
        bVector3 next = Add(p, Scale(v, 0.5f));
        next.y -= 1.22625f;
        v.x *= 0.78f * 0.78f;
        v.z *= 0.78f * 0.78f;
        v.y = 0.78f * (v.y - 2.4525f);
        SegmentHit hit{};
        if (next.y < p.y && world.CastSegment(kLandingCastKind, p, next, &hit)) {
            landingPoint = Add(p, Scale(Normalised(Sub(next, p), bVector3{0, -1, 0}), hit.distance));
            landingNormal = Normalised(hit.normal, bVector3{0, 1, 0});
            landingValid = true;
            return;
        }
        p = next;
    }
}

// For a quarter second after another car hit this one in the side, the car is helped to turn
// out of the hit the way the driver steers.
void ChassisHuman::StepSideImpactRecovery(const ChassisState& s, int wheelsDown)
{
    recoveryTorque = 0.0f;
    if (sideHit.other == 0)
        return;
    if (clock - sideHit.time > 0.25f) {
        sideHit = SideHit{};
        return;
    }
    const bool sameSign = (s.slipAngle > 0.0f && s.steering > 0.0f) || (s.slipAngle < 0.0f && s.steering < 0.0f);
    if (!sameSign || wheelsDown <= 2 || !(s.gas > 0.0f))
        return;
    bVector3 inertia{0, 0, 0};
    body->GetInertia(&inertia);
    const float strength = std::clamp(sideHit.strength / 20.0f, 0.0f, 1.0f);
    const float torque = strength * (inertia.y * 8.5f * s.steering * s.gas) * (1.0f - std::fabs(sideHit.side));
    body->AddTorque(Scale(Row(s.matrix.v1), torque));
    recoveryTorque = torque;
}

bool ChassisHuman::HumanInControl() const { return humanAI != nullptr && !humanAI->IsAIDriving(); }

// Body-frame heading (sin θ, 0, cos θ) of a steered wheel turned into the world.
bVector3 ChassisHuman::WheelHeading(const ChassisState& s, float angle) const
{
    return Normalised(Add(Scale(Row(s.matrix.v2), std::cos(angle)), Scale(Row(s.matrix.v0), std::sin(angle))),
                      Row(s.matrix.v2));
}

// The steering model of the physics mode turns the driver's input into the front wheels' angles.
void ChassisHuman::StepSteering(const ChassisState& s)
{
    const float mph = s.speed * kMsToMph;
    SteeringStepInput in;
    in.humanControl = HumanInControl();
    in.physicsMode = s.physicsMode;
    in.frontDriveShare = torqueSplit;
    in.frontTouchdown = frontTouchdown;
    in.frontLoadLeft = suspension.Output().tireLoad[0];
    in.frontLoadRight = suspension.Output().tireLoad[1];
    in.noBrakes = noBrakesModifier;
    // The kind of controller the player's device reports; the step keeps the last one reported.
    const IPlayer* player = GetPlayer();
    const IPlayerInputDevice* device = player != nullptr ? player->GetInputDevice() : nullptr;
    int kind = 0;
    if (device != nullptr && device->GetControllerKind(&kind))
        in.reportedControlType = kind;
    in.driftState = drift.drifting;
    in.frontToe = At(frontToeAngle, mph) * (bPi / 180.0f);
    in.wheelbase = wheelbase;
    in.track = axleTuning[0].trackWidth;
    SteeringInput& r = in.record;
    r.gear = s.gear;
    r.speed = s.speed;
    r.dt = s.timeStep;
    r.steer = s.steering;
    r.gas = s.gas;
    r.brake = s.brake;
    r.handbrake = s.handbrake;
    r.slipAngle = s.slipAngle;
    r.localVelocity = s.localVelocity;
    r.velocity = s.worldVelocity;
    r.angularZ = s.worldAngularVelocity.z;
    r.chassisCounter = float(suspension.Output().loadedWheels);
    r.frontForceLeft = tyre[0].fy;
    r.frontForceRight = tyre[1].fy;
    constexpr float kDegrees = 180.0f / bPi;
    r.frontAngleLeft = tyre[0].slipAngle * kDegrees;
    r.frontAngleRight = tyre[1].slipAngle * kDegrees;
    r.rearAngleLeft = tyre[2].slipAngle * kDegrees;
    r.rearAngleRight = tyre[3].slipAngle * kDegrees;
    r.assistBlend = groundHold;
    r.driftBlendInput = controlSetting[3];
    r.chassisValue2 = controlSetting[7];
    r.chassisValue3 = controlSetting[8];
    r.forward = Row(s.matrix.v2);
    r.position = Row(s.matrix.v3);
    const SteeringStepOutput out = steering.Run(in, s.timeStep);
    steerTurns = out.turns;
    steerAngle[0] = out.wheels.left;
    steerAngle[1] = out.wheels.right;
}

// After an impact on the front of the car, driving on turns it the way the driver steers; after
// one on the rear while reversing, the other way.
void ChassisHuman::StepImpactYawHelp(const ChassisState& s, int wheelsDown)
{
    const SteeringHuman* model = steering.GetModel();
    if (model == nullptr)
        return;
    const float a = model->GetFrontHitSteer(), b = model->GetRearHitSteer();
    const float c = s.steering * s.gas * 0.125f;
    const bVector3 up = Row(s.matrix.v1);
    if (a != 0.0f && wheelsDown > 2 && s.gas > 0.0f && !(c * a < 0.0f))
        body->SetAngularVelocity(Add(s.worldAngularVelocity, Scale(up, std::fabs(a) * c)));
    if (s.gear == 0 && wheelsDown >= 3 && s.steering * b * s.gas > 0.0f) {
        bVector3 w{0, 0, 0};
        body->GetAngularVelocity(&w);
        body->SetAngularVelocity(Sub(w, Scale(up, std::fabs(b) * c)));
    }
}

// The car's front drive share: the gearbox's (the tuning's without one), even while a handbrake
// turn or a fast reverse holds it at 0.5.
float ChassisHuman::FrontShare(const ChassisState& s) const
{
    if (drift.shareOverride)
        return 0.5f;
    return transmission != nullptr ? s.torqueSplit : torqueSplit;
}

// Drift state and handbrake turn, donut help, drift thrust, coast yaw damping, launch and reversal
// help.
void ChassisHuman::StepDriftAids(const ChassisState& s, int wheelsDown)
{
    const bVector3 up = Row(s.matrix.v1), forward = Row(s.matrix.v2);
    const float dt = s.timeStep;
    bVector3 inertia{0, 0, 0};
    body->GetInertia(&inertia);

    DriftControlInput d;
    // The assist reads its pull curve from the car record and sees the car slowing against the
    // forward speed of the last tick.
    d.drifting = vehicleAI != nullptr && vehicleAI->DriverAssist(TuningRecord(), false, previousForwardSpeed, dt);
    d.steering = s.steering;
    d.handbrake = s.handbrake;
    d.slipAngle = s.slipAngle * bTwoPi;
    d.gear = s.gear;
    d.forwardSpeed = s.localVelocity.z;
    d.counterSteering = IsBoostBlocked();
    d.dt = dt;
    if (StepDriftControl(d, &drift) && transmission != nullptr)
        transmission->SetLaunchControl(1.0f);

    DonutInput donutIn;
    donutIn.donutTorque = donutTorque;
    donutIn.frontShare = FrontShare(s);
    donutIn.rearGroundSlip = 0.5f * (tyre[2].groundSlip + tyre[3].groundSlip);
    donutIn.rearSlipAngle = 0.5f * (tyre[2].slipAngle + tyre[3].slipAngle) * (180.0f / bPi);
    donutIn.gas = s.gas;
    donutIn.steering = s.steering;
    donutIn.wheelsOnGround = wheelsDown;
    donutIn.dt = dt;
    const float donutYaw = StepDonutHelp(donutIn, &donut);
    if (donutYaw != 0.0f)
        body->AddTorque(Scale(up, donutYaw));

    if (s.gear >= 2 && wheelsDown > 0) {
        DriftThrustInput t;
        t.gain = driftThrustGain;
        t.mass = s.mass;
        t.gas = s.gas;
        t.speed = s.speed;
        t.lateralVelocity = s.localVelocity.x;
        t.drifting = drift.drifting;
        t.wheelsOnGround = wheelsDown;
        t.dt = dt;
        const float thrust = StepDriftThrust(t, &driftMomentum);
        if (thrust != 0.0f)
            body->AddForce(Scale(forward, thrust));
        // Coasting in a slide past the boost angle, the yaw is damped.
        if (s.gas < 0.2f && s.brake < 0.2f && s.speed > 1e-6f && !coastYawDamping.IsEmpty()) {
            const float sideslip = std::asin(std::clamp(-s.localVelocity.x / s.speed, -1.0f, 1.0f));
            if (std::fabs(sideslip) >= boostAngleLimit) {
                const float k = coastYawDamping.GetValueClamped(s.speed * kMsToMph);
                body->AddTorque(Scale(up, -k * inertia.y * s.localAngularVelocity.y));
            }
        }
        // Coasting while counter-steering, the yaw is damped harder the longer the coast lasts.
        CoastDampingInput c;
        c.gas = s.gas;
        c.brake = s.brake;
        c.steering = s.steering;
        c.speed = s.speed;
        c.counterSteering = IsBoostBlocked();
        c.yawInertia = inertia.y;
        c.yawRate = s.localAngularVelocity.y;
        c.dt = dt;
        const float coastYaw = StepCoastCounterSteerDamping(c, &coastTimer);
        if (coastYaw != 0.0f)
            body->AddTorque(Scale(up, coastYaw));
    } else {
        coastTimer = 0.0f;
    }

    LaunchHelpInput l;
    l.gear = s.gear;
    l.allWheelsDown = wheelsDown == 4;
    l.brake = s.brake;
    l.gas = s.gas;
    l.slipAngle = s.slipAngle * bTwoPi;
    l.speed = s.speed;
    l.dt = dt;
    const float launch = StepLaunchHelp(l, &launchHelp);
    if (launch > 0.0f) {
        const float k = s.mass * launch * 5.0f * s.gas;
        body->AddForce(bVector3{s.worldVelocity.x * k, 0.0f, s.worldVelocity.z * k});
    }

    ReversalHelpInput rv;
    rv.gear = s.gear;
    rv.allWheelsDown = wheelsDown == 4;
    rv.steering = s.steering;
    rv.gas = s.gas;
    rv.forwardSpeed = s.localVelocity.z;
    rv.dt = dt;
    const float reversal = StepReversalHelp(rv, &reversalTimer);
    const float flat = std::sqrt(s.worldVelocity.x * s.worldVelocity.x + s.worldVelocity.z * s.worldVelocity.z);
    if (reversal != 0.0f && flat > 1e-6f) {
        const float k = s.mass * reversal / flat;
        body->AddForce(bVector3{s.worldVelocity.x * k, 0.0f, s.worldVelocity.z * k});
    }
}

// A barrier hit kicks the steering wheel and leaves the deflections the impact yaw help reads.
// The kick follows side A's velocity change, which the record carries beside its impulse; the
// impulse itself (mass times that change) would kick for every light touch of a heavy car.
void ChassisHuman::PassImpactToSteering(const Sim::Collision::Info& collision)
{
    SteeringHuman* model = steering.GetModel();
    if (model == nullptr || body == nullptr)
        return;
    SteeringImpact impact;
    impact.velocityChange = std::bit_cast<float>(collision.velocityPad);
    impact.immovable = (collision.kindFlags & 8u) != 0;
    impact.normal = collision.normal;
    impact.sideVelocity = collision.velocity1;
    impact.closingVelocity = Sub(collision.velocity1, collision.velocity2);
    impact.contactPoint = collision.contactPoint;
    bMatrix4 m;
    body->GetMatrix(&m);
    bVector3 half{0, 0, 0};
    body->GetDimensions(&half);
    SteeringBody b;
    b.forward = Row(m.v2);
    b.right = Row(m.v0);
    b.position = Row(m.v3);
    b.halfLength = half.z;
    const IVehicle* vehicle = GetVehicle();
    b.vehicleSpeed = vehicle != nullptr ? vehicle->GetSpeed() : state.localVelocity.z;
    model->OnImpact(impact, b);
}

void ChassisHuman::OnCollision(const Sim::Collision::Info& collision)
{
    // Any contact holds off the drift exit help for two seconds.
    collisionCooldown = 2.0f;
    const uint32_t kind = collision.Kind();
    if (kind == 2) {
        // A barrier hit in gear turns the stability control on for a second.
        if (state.gear != 0) {
            PassImpactToSteering(collision);
            SetStabilityMode(2);
            stabilityTimer = 1.0f;
        }
        return;
    }
    if (kind != 1 || body == nullptr)
        return;
    IVehicle* vehicle = GetVehicle();
    ISimable* self = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    const HSIMABLE selfHandle = self != nullptr ? self->GetHandle() : HSIMABLE(0);
    const HSIMABLE otherHandle = collision.body1 == selfHandle ? collision.body2 : collision.body1;
    if (otherHandle == 0 || otherHandle == selfHandle)
        return;
    ISimable* other = UCOM::FindObjectByHandle(otherHandle);
    if (other == nullptr || other->GetSimableType() != 1)
        return;
    IRigidBody* otherBody = other->GetRigidBody();
    if (otherBody == nullptr)
        UCOM::QueryInterface(other, &otherBody);
    if (otherBody == nullptr)
        return;
    bMatrix4 mine, theirs;
    body->GetMatrix(&mine);
    otherBody->GetMatrix(&theirs);
    const bVector3 myRight = Row(mine.v0), myForward = Row(mine.v2), otherForward = Row(theirs.v2);
    const float across = Dot(otherForward, myRight);
    if (!(std::fabs(across) > 0.707f))
        return;
    bVector3 half{0, 0, 0};
    body->GetDimensions(&half);
    const float along = Dot(Sub(collision.contactPoint, Row(mine.v3)), myForward);
    if (!(std::fabs(along) < 0.66f * half.z))
        return;
    const bVector3* v = otherBody->GetLinearVelocity();
    const float strength = v != nullptr ? std::fabs(Dot(*v, myRight)) : 0.0f;
    if (sideHit.other != otherHandle && sideHit.other != 0 && !(strength > sideHit.strength))
        return;
    sideHit.other = otherHandle;
    sideHit.time = clock;
    sideHit.strength = strength;
    const float side = Cross(otherForward, myRight).y * (across < 0.0f ? -1.0f : 1.0f);
    sideHit.side = std::clamp(side, -1.0f, 1.0f);
}

void ChassisHuman::StepTyres(const ChassisState& s, const Suspension::StepOutput& out,
                             const Tire::DriveSplitOutput& drive)
{
    const float mph = s.speed * kMsToMph;
    const bVector3 com = s.worldCentreOfMass;
    // The tuning curves give each axle's two wheels the same values at this tick's speed and
    // pedal (the handbrake's and the gas curve's the same for all four): each is read once.
    struct AxleValues {
        float mu, brakeTorque, lateral, longitudinal, saturation, falloff;
    } axleValues[2];
    for (int axle = 0; axle < 2; ++axle) {
        AxleValues& a = axleValues[axle];
        a.mu = At(curves.grip[axle], mph, 1.0f);
        a.brakeTorque = At(curves.brake[axle], mph) * kFootPoundToNewtonMetre;
        a.lateral = At(curves.lateral[axle], s.speed);
        a.longitudinal = At(curves.longitudinal[axle], s.speed);
        a.saturation = At(curves.saturation[axle], s.speed);
        a.falloff = At(curves.falloff[axle], s.speed);
    }
    const float handbrake = At(handbrakeTorque, mph) * kFootPoundToNewtonMetre;
    // Without a gas curve the pedal does not cap the drive.
    const float gasCap = At(gasTireCurve, s.gas, Tire::kMaxTorqueRatio);
    Tire::WheelTireState states[4];
    for (int i = 0; i < 4; ++i) {
        const int axle = i / 2;
        const AxleValues& a = axleValues[axle];
        Tire::WheelTireState& w = states[i];
        w.groundNormal = groundNormal[i];
        w.heading = heading[i];
        w.lateralAxis = out.lateral[i];
        // Velocity of the contact point: v + ω × r.
        const bVector3 contact = Sub(wheelWorld[i], Scale(Row(s.matrix.v1), GetRideHeight(i) - out.compression[i]));
        w.contactVelocity = Add(s.worldVelocity, Cross(s.worldAngularVelocity, Sub(contact, com)));
        contactVelocity[i] = w.contactVelocity;
        w.angularVelocity = tyre[i].angularVelocity;
        w.load = out.compression[i] > 0.0f ? out.tireLoad[i] : -1.0f;
        w.driveTorque = drive.driveTorque[i];
        w.engineDragTorque = drive.engineDrag[i];
        w.wheelSpeedLimit = wheelEngineSpeed[i];
        // The ground's grip plus the chassis's grip bonus; its drag is kept in hundredths.
        w.surfaceGrip = surfaceValues[i].grip + pursuit.yawAssist;
        w.surfaceDrag = surfaceValues[i].drag / 100.0f;
        w.timeStep = s.timeStep;
        w.mu = a.mu;
        w.radius = wheelRadius[axle];
        w.curveShape = tireCurveShape;
        w.brakeInput = brakes.brake[i];
        w.handbrakeInput = brakes.handbrake[i];
        w.assistLevel = s.assistLevel;
        w.brakeTorque = a.brakeTorque;
        w.handbrakeTorque = handbrake;
        w.launchAmount = launchAmount;
        w.tractionCap = tractionCap[i];
        w.gasTractionCap = gasCap;
        w.gas = s.gas;
        w.brakePedal = s.brake;
        w.vehicleMass = s.mass;
        w.speed = s.speed;
        w.bodySlipAngle = s.slipAngle * bTwoPi;
        w.clutchEngaged = s.clutchEngaged;
        w.physicsMode = s.physicsMode;
        w.gear = s.gear;
        w.previousAligning = tyre[i].aligning;
        w.camber = camberDegrees[i] * (bPi / 180.0f);
        Tire::TireModelParams& p = tyreParams[i];
        p.lateralStiffness = a.lateral;
        p.longitudinalStiffness = a.longitudinal;
        p.saturationShape = a.saturation;
        p.frictionFalloff = a.falloff;
        p.width = axleTuning[axle].tireWidth > 0.0f ? axleTuning[axle].tireWidth / 25.4f : p.width;
        // What changes the wheel's grip this tick (drifting and launching come with their aids).
        Tire::GripModifierInput grip;
        grip.wheel = i;
        grip.flat = (s.flatTyres & (1u << i)) != 0;
        grip.brakePedal = s.brake;
        grip.assistLevel = s.assistLevel;
        grip.boost = s.boostOn != 0 && s.boostAllowed != 0;
        grip.boostGripGain = boostGripGain;
        grip.groundHoldLevel = groundHold;
        grip.noBrakes = noBrakesModifier;
        grip.drifting = drift.drifting;
        grip.driftTime = drift.driftTime;
        grip.launching = launchHelp.factor > 0.0f;
        grip.launchFactor = launchHelp.factor;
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
    }
    // The four wheels step together, each from its own state alone.
    Tire::TireSteps(states, tyreParams, tyre, 4);
}

// Camber and caster: the tyre's lean, where its force acts, and its slide angle for the effects.
void ChassisHuman::StepWheelGeometry(const ChassisState& s)
{
    constexpr float kRadians = bPi / 180.0f;
    const float mph = s.speed * kMsToMph;
    const float axleCamber[2] = {At(camber[0], mph), At(camber[1], mph)};
    const float caster = At(casterAngle, mph) * kRadians;
    for (int i = 0; i < 4; ++i) {
        const float staticCamber = axleCamber[i / 2];
        // The static camber tips both wheels of an axle toward (or away from) the body alike, so
        // in the tyre's sideways frame the right wheel's lean is the left one's mirrored. Caster
        // leans a steered wheel into the turn: a right turn (positive angle) tips the top right.
        float lean = (i & 1) != 0 ? -staticCamber * kRadians : staticCamber * kRadians;
        if (i < 2)
            lean -= caster * std::sin(steerAngle[i]);
        camberDegrees[i] = lean / kRadians;
        const float r = wheelRadius[i / 2];
        const bVector3 local{r * std::sin(lean), r * ((1.0f - std::cos(lean)) + (1.0f - std::cos(caster))),
                             r * std::sin(caster)};
        contactOffset[i] = Rotate(s.matrix, local);
    }
}

void ChassisHuman::ApplyForces(const ChassisState& s, const Suspension::StepOutput& out)
{
    const bVector3 up = Row(s.matrix.v1);
    const bool atRest = Suspension::IsAtRest(s.speed, groundNormal[0], out.loadedWheels, s.brake, s.handbrake, s.gas,
                                             bLength(&s.worldAngularVelocity));
    float yaw = 0.0f; // the wheel forces' torque about the up axis through the centre of mass
    int contributing = 0;
    for (int i = 0; i < 4; ++i) {
        // The skid effects' angle: how far the contact slides across the calmed heading.
        const bVector3& v = contactVelocity[i];
        const float speed = std::sqrt(Dot(v, v));
        const float across = std::sqrt(Dot(smoothedHeading[i], smoothedHeading[i])) * speed;
        float angle = across > 1e-6f ? std::acos(std::clamp(Dot(smoothedHeading[i], v) / across, -1.0f, 1.0f)) : 0.0f;
        if (angle > 0.5f * bPi)
            angle = bPi - angle;
        effectsAngle[i] = angle * std::min(speed, 1.0f);
        if (!(out.compression[i] > 0.0f) || wheelDisabled[i])
            continue;
        const bVector3 lateral = out.lateral[i];
        const bVector3 along = Normalised(Cross(lateral, groundNormal[i]), heading[i]);
        // Just after a landing the springs push back softly: what a wheel carries above the
        // car's weight grows in over half a second.
        float spring = out.springForce[i];
        const float weight = s.mass * kGravity;
        if (groundTime > 0.0f && groundTime < 0.5f && spring > weight)
            spring = weight + (spring - weight) * 2.0f * groundTime;
        bVector3 force = Scale(up, spring);
        if (!atRest)
            force = Add(force, Add(Scale(along, tyre[i].fx), Scale(lateral, tyre[i].fy)));
        const bVector3 point =
            Add(Sub(wheelWorld[i], Scale(up, GetRideHeight(i) - out.compression[i])), contactOffset[i]);
        body->AddForceAtPoint(force, point);
        yaw += Dot(Cross(Sub(point, s.worldCentreOfMass), force), up);
        ++contributing;
    }
    if (atRest) {
        // Held at rest: the body creeps to a stop instead of sliding on the tyres.
        // The velocities are the body's own as the tick's hold left them, not the snapshot's.
        const float keep = std::max(1.0f - s.timeStep, 0.0f);
        const bVector3* v = body->GetLinearVelocity();
        const bVector3 velocity = v != nullptr ? *v : s.worldVelocity;
        bVector3 w{0, 0, 0};
        body->GetAngularVelocity(&w);
        body->SetLinearVelocity(Scale(velocity, keep));
        const float spin = Dot(w, up);
        body->SetAngularVelocity(Sub(w, Scale(up, spin * s.timeStep)));
    }
    if (contributing > 0) {
        // The drift exit help straightens the car after a slide, then the yaw of the whole is
        // scaled by the speed band.
        DriftExitInput exit;
        exit.humanControl = HumanInControl();
        exit.slipAngle = s.slipAngle;
        exit.steering = s.steering;
        exit.speed = s.speed;
        exit.gear = s.gear;
        exit.rearGroundSlip = 0.5f * (std::fabs(tyre[2].groundSlip) + std::fabs(tyre[3].groundSlip));
        exit.exitAngle = driftExitAngle;
        exit.releaseAngle = driftExitReleaseAngle;
        exit.duration = driftExitDuration;
        exit.gain = driftExitGain;
        exit.dt = s.timeStep;
        const float exitTorque = StepDriftExit(exit, &collisionCooldown);
        const float scaled = (yaw + exitTorque) * YawScale(s.speed * kMsToMph, s.physicsMode);
        // The wheel forces already carry `yaw`; what the help and the scaling change is added.
        const float extra = scaled - yaw;
        if (extra != 0.0f)
            body->AddTorque(Scale(up, extra));
    } else if (collisionCooldown > 0.0f) {
        collisionCooldown = std::max(collisionCooldown - s.timeStep, 0.0f);
    }
    // A bottomed-out car's probes start from where the ground pushed it.
    if (out.bottomingDepth > 0.0f)
        for (int i = 0; i < 4; ++i)
            wheelWorld[i].y += out.bottomingDepth;
}

float ChassisHuman::YawScale(float mph, int physicsMode) const
{
    return YawControlScale(yawControl, yawControlCount, mph, physicsMode);
}

void ChassisHuman::PlaceCentreOfMass(const ChassisState& s)
{
    CentreOfMassInput in;
    in.scale = pursuit.factor;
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
    const RestHold hold = DecideHold(s, allDown);
    // Long held, the tick skips the suspension, so nothing answers the weight and it is cancelled
    // with the rest; otherwise the springs carry it and it stays.
    ApplyRestHold(s, hold, hold.result == 1 && holdTimer > 3.0f);
    return hold;
}

void ChassisHuman::ApplyAerodynamics(const ChassisState& s, const Suspension::StepOutput& out)
{
    const float mph = s.speed * kMsToMph;
    AeroInput in = AeroInputFromSnapshot(s, centreOfMass, out.loadedWheels);
    in.clearance = out.clearance;
    in.rakeRatio = out.rakeRatio;
    in.frontAxleZ = frontAxleZ;
    in.rearAxleZ = frontAxleZ - wheelbase;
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
    ApplyAeroForces(aero);
}

// Just after a landing on ground the body faces, its rotation is damped out.
void ChassisHuman::ApplyLandingAid(const ChassisState& s)
{
    bVector3 normal{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        normal = Add(normal, groundNormal[i]);
    normal = landingValid ? landingNormal : Normalised(normal, Row(s.matrix.v1));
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
    return ::FrontSlide(forward, vehicleSpeed, lateral, 0.5f * (steerAngle[0] + steerAngle[1]));
}

float ChassisHuman::RearSlide() const
{
    const float forward = state.localVelocity.z;
    const float vehicleSpeed = GetVehicle() != nullptr ? GetVehicle()->GetSpeed() : forward;
    return ::RearSlide(forward, vehicleSpeed, 0.5f * (tyre[2].vLat + tyre[3].vLat));
}

// ---- IChassis ----

const bVector3* ChassisHuman::GetWheelPosition(int wheel) const { return &wheelCentre[Valid(wheel)]; }

void ChassisHuman::PlaceWheelCentres(const ChassisState& s)
{
    const bVector3 up = Row(s.matrix.v1);
    for (int i = 0; i < 4; ++i)
        wheelCentre[i] = Add(wheelWorld[i], Scale(up, suspension.GetCompression(i)));
}

void ChassisHuman::MatchSpeed(float speed, bool flag)
{
    (void)flag;
    // The wheels roll with the new speed and forget the slip they had.
    for (int i = 0; i < 4; ++i) {
        tyre[i] = Tire::WheelTireForces{};
        tyre[i].angularVelocity = speed / wheelRadius[i / 2];
    }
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
float WheelRadiusForDiameter(float diameter)
{
    if (!(diameter >= 0.2f) || !std::isfinite(diameter))
        return 0.1f;
    return 0.5f * diameter;
}

float ChassisHuman::DownforceAt(float mph) const { return At(downforce, mph); }

float ChassisHuman::GetWheelspinRumble() const
{
    if (torqueSplit != 0.0f)
        return 0.0f; // rear-driven cars only
    RumbleInput in;
    in.throttle = engine != nullptr ? engine->GetThrottle() : 0.0f;
    in.driverClass = state.driverClass;
    int most = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(tyre[i].groundSlip) > std::fabs(tyre[most].groundSlip))
            most = i;
    in.largestGroundSlip = std::fabs(tyre[most].groundSlip);
    in.slipSpeedLimit = GetWheelSlipSpeedLimit(most);
    const IVehicle* vehicle = GetVehicle();
    in.speed = vehicle != nullptr ? vehicle->GetSpeed() : state.localVelocity.z;
    in.gear = state.gear;
    in.rumbleMax = rumbleMax;
    in.rumbleGain = rumbleGain;
    return WheelspinRumble(in);
}

float ChassisHuman::GetUprightAngle() const
{
    bVector3 normal{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        normal = Add(normal, groundNormal[i]);
    const bVector3 up = Row(state.matrix.v1);
    normal = Normalised(normal, bVector3{0, 1, 0});
    return std::acos(std::clamp(Dot(up, normal), -1.0f, 1.0f));
}

bool ChassisHuman::IsUpsideDown() const
{
    return state.speed < 0.1f && GetNumWheelsOnGround() == 0 && GetUprightAngle() > 0.5f * bPi;
}

bool ChassisHuman::AnyWheelLocked() const
{
    for (int i = 0; i < 4; ++i)
        if (tyre[i].locked)
            return true;
    return false;
}

void ChassisHuman::SetWheelDisabled(int wheel, bool disabled) { wheelDisabled[Valid(wheel)] = disabled; }

float ChassisHuman::GetFrontTireGrip(float mph) const { return At(curves.grip[0], mph, 1.0f); }

void ChassisHuman::SetWheelCompressionInput(int wheel, float value)
{
    suspension.SetWheelCompressionInput(Valid(wheel), value);
}

void ChassisHuman::SetLaunchAmount(float amount) { launchAmount = std::clamp(amount, 0.0f, 1.0f); }
