/*
 * Gathers the body, controls, gearbox and vehicle into one ChassisState and gives a concrete
 * chassis the steps that act on the body from it. TakeSnapshot comes first in a tick; DecideHold
 * and ApplyRestHold then work on the state passed to them, the second carrying out the first's
 * decision. The hold cancels only what has been accumulated on the body up to its call, so forces
 * meant to be cancelled must be pushed before it. The interface pointers are cached between ticks
 * and queried again in OnBehaviorChange.
 */
#include "game/vehicle/Chassis.h"

#include "game/core/math/bMath.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/EngineTuning.h"

#include <cmath>

namespace {

// The row's w is ignored, so a matrix row can be passed as it is.
float Dot3(const bVector3& a, const bVector4& row) { return a.x * row.x + a.y * row.y + a.z * row.z; }

} // namespace

// A frozen chassis starts from a default-constructed state, which TakeSnapshot then returns
// without refreshing it.
Chassis::Chassis(const BehaviorParams& params, bool frozenSnapshot)
    : VehicleBehavior(params, 1), IChassis(params.owner), frozen(frozenSnapshot)
{
    const PhysicsObject* owner = Behavior::GetOwner();
    const uint32_t key = PhysicsSpecs::FindCarTuningSpecKey(owner != nullptr ? &owner->GetAttributes() : nullptr, 0);
    tuningRecord = std::make_unique<PhysicsSpecs::SpecAccessor>(PhysicsSpecs::GetKeys().car_tuning,
                                                                PhysicsSpecs::kCarTuningLayoutSize, key);
    if (const Attrib::Instance* record = tuningRecord.get()) {
        boostAngleLimit = ReadTuningFloat(*record, "boost_angle_limit");
        // The reverse guard brakes beyond the end of the record's reverse speed limiter.
        reverseBrakeMph = ReadTuningFloat(*record, "reverse_speed_limiter", 1);
    }
    LookUpInterfaces();
}

Chassis::~Chassis() = default;

AeroInput Chassis::AeroInputFromSnapshot(const ChassisState& s, const bVector3& centreOfMass, int loadedWheels)
{
    AeroInput in;
    in.matrix = s.matrix;
    in.worldVelocity = s.worldVelocity;
    in.localVelocity = s.localVelocity;
    in.localAngularVelocity = s.localAngularVelocity;
    in.centreOfMass = centreOfMass;
    in.gas = s.gas;
    in.speed = s.speed;
    in.slipAngle = s.slipAngle;
    // Each loaded wheel counts a quarter: two wheels give 0.5, where ComputeAerodynamics starts
    // lowering the drag point, and zero selects its airborne model.
    in.groundFraction = float(loadedWheels) * 0.25f;
    in.dt = s.timeStep;
    in.physicsMode = s.physicsMode;
    in.halfExtents = s.halfExtents;
    return in;
}

// Needs a non-null body. The points are in world space, as ComputeAerodynamics returns them.
void Chassis::ApplyAeroForces(const AeroForces& aero)
{
    body->AddForceAtPoint(aero.lateralForce, aero.lateralPoint);
    body->AddForceAtPoint(aero.downForce, aero.downPoint);
    body->AddForceAtPoint(aero.dragForce, aero.dragPoint);
    body->AddTorque(aero.dampingTorque);
}

void Chassis::LookUpInterfaces()
{
    const UCOM::Object* object = Behavior::GetOwner();
    UCOM::QueryInterface(object, &body);
    UCOM::QueryInterface(object, &input);
    UCOM::QueryInterface(object, &transmission);
    UCOM::QueryInterface(object, &engine);
    UCOM::QueryInterface(object, &engineDamage);
    UCOM::QueryInterface(object, &spikeable);
    UCOM::QueryInterface(object, &collisionBody);
}

// The vehicle's simple physics or off-surface state, or contact with another object, overrides
// four grounded wheels by clearing allDown. The rest timer is handed over by address and so
// carries on from one tick to the next.
RestHold Chassis::DecideHold(const ChassisState& s, bool allDown)
{
    const IVehicle* owner = GetVehicle();
    if (owner != nullptr && (owner->IsSimplePhysics() || owner->IsOffSurface()))
        allDown = false;
    if (collisionBody != nullptr && collisionBody->HasObjectContact())
        allDown = false;
    const bool remote = s.driverClass == 6 || s.driverClass == 7;
    // The held flag counts only for driver classes 6 and 7; for the others it has no say in the
    // decision.
    const bool remoteHeld = remote && (s.flags & ChassisState::kHeld) != 0;
    return DecideRestHold(allDown, remoteHeld, s.specialFlag != 0, s.localVelocity, bLength(&s.worldAngularVelocity),
                          s.brake, s.handbrake, s.gas, s.timeStep, &restTimer);
}

void Chassis::ApplyRestHold(const ChassisState& s, const RestHold& hold, bool withWeight)
{
    if (body == nullptr || (hold.result != 1 && hold.result != 2))
        return;
    const bool remote = s.driverClass == 6 || s.driverClass == 7;
    const float k = remote ? 0.0f : hold.factor;
    const auto scale = [](const bVector3& a, float f) { return bVector3{a.x * f, a.y * f, a.z * f}; };
    // The velocities are rebuilt from the snapshot, not read back from the body, so a velocity
    // change made since the snapshot is overwritten here.
    body->SetLinearVelocity(scale(s.worldVelocity, k));
    body->SetAngularVelocity(scale(s.worldAngularVelocity, k));
    const bVector3* f = body->GetForceAccumulator();
    const bVector3* t = body->GetTorqueAccumulator();
    if (f != nullptr && t != nullptr) {
        // Adding -(1 - k) times a force leaves k of it: with k = 0.25, three quarters are
        // cancelled. Without withWeight the weight is first taken out of the amount to cancel and
        // so stays whole: at k = 0, an accumulated y force of -9000 with a weight of -10000 gives
        // 1000 to cancel, and -10000 remains.
        bVector3 cancelled = *f;
        if (!withWeight) {
            const bVector3 weight = body->GetAccumulatedWeight();
            cancelled = bVector3{cancelled.x - weight.x, cancelled.y - weight.y, cancelled.z - weight.z};
        }
        body->AddForceAndTorque(scale(cancelled, -(1.0f - k)), scale(*t, -(1.0f - k)));
    }
}

// Whichever mechanic changed, all the cached interfaces are looked up again.
void Chassis::OnBehaviorChange(uint32_t mechanic)
{
    (void)mechanic;
    LookUpInterfaces();
}

// The result refers to the member state, so the next unfrozen call overwrites what an earlier
// caller still holds by reference.
const ChassisState& Chassis::TakeSnapshot(float dt)
{
    if (frozen)
        return state;
    // Starting from a fresh state keeps flags and flat-tyre bits of the last tick from lingering,
    // since below they are only ever set, never cleared. What must persist is copied in from the
    // members.
    ChassisState s;
    s.timeStep = dt;
    s.assistLevel = assistLevel;
    s.previousValue = previousValue;
    if (body != nullptr) {
        body->GetMatrix(&s.matrix);
        if (const bVector3* v = body->GetLinearVelocity())
            s.worldVelocity = *v;
        body->GetAngularVelocity(&s.worldAngularVelocity);
        // Body-frame values from the rows of the matrix (right, up, forward).
        s.localVelocity = {Dot3(s.worldVelocity, s.matrix.v0), Dot3(s.worldVelocity, s.matrix.v1),
                           Dot3(s.worldVelocity, s.matrix.v2)};
        // A dot product with each body axis gives the component along it: with the forward row at
        // (1, 0, 0), a world velocity of (20, 0, 0) becomes a local z of 20.
        s.localAngularVelocity = {Dot3(s.worldAngularVelocity, s.matrix.v0),
                                  Dot3(s.worldAngularVelocity, s.matrix.v1),
                                  Dot3(s.worldAngularVelocity, s.matrix.v2)};
        if (const bVector3* com = body->GetCenterOfMass())
            s.centreOfMass = *com;
        body->GetDimensions(&s.halfExtents);
        s.mass = body->GetMass();
        const bVector3& c = s.centreOfMass;
        // Row-vector transform: the centre of mass weights the three axis rows, and row 3 adds the
        // body's position. The write through &x relies on x, y and z lying next to each other.
        for (int k = 0; k < 3; ++k)
            (&s.worldCentreOfMass.x)[k] = c.x * s.matrix.At(0, k) + c.y * s.matrix.At(1, k) +
                                          c.z * s.matrix.At(2, k) + s.matrix.At(3, k);
        // Length of the whole velocity, vertical part included, so it carries no sign; reversing
        // shows only in localVelocity.z.
        s.speed = bLength(&s.worldVelocity);
    }
    s.slipAngle = SlipAngleTurns(s.localVelocity);
    // The engine's boost (its nitrous burning) counts only while the car is not sliding too far.
    s.boostOn = engine != nullptr && engine->IsNitrousBurning() ? 1 : 0;
    s.boostAllowed = IsBoostAllowed(s.localVelocity, s.speed, boostAngleLimit) ? 1 : 0;

    SnapshotControls controls;
    controls.speed = s.speed;
    controls.reverseBrakeThreshold = reverseBrakeMph;
    // Signed forward speed as a fallback; the vehicle's own GetSpeed replaces it below when there
    // is a vehicle.
    controls.vehicleSpeed = s.localVelocity.z;
    if (input != nullptr) {
        controls.gas = input->GetControlGas();
        controls.brake = input->GetControlBrake();
        controls.handbrake = input->GetControlHandBrake();
        controls.steering = input->GetControlSteering();
    }
    if (transmission != nullptr) {
        controls.hasGearbox = true;
        controls.gear = transmission->GetGear();
        controls.torqueSplit = transmission->GetTorqueSplit();
        s.gear = int16_t(controls.gear);
        s.torqueSplit = controls.torqueSplit;
        s.clutchEngaged = transmission->IsClutchEngaged();
        s.driveTorque = transmission->GetDriveTorque();
        s.wheelBrakeTorque = transmission->GetWheelBrakeTorque();
        s.shiftReserve = transmission->GetShiftReserve();
    }
    if (IVehicle* vehicle = GetVehicle()) {
        controls.vehicleSpeed = vehicle->GetSpeed();
        s.physicsMode = int16_t(vehicle->GetPhysicsMode());
        s.driverClass = int16_t(vehicle->GetDriverClass());
        if (vehicle->IsHeld())
            s.flags |= ChassisState::kHeld;
        // The player's no-brakes modifier takes the brakes away.
        ISimable* simable = vehicle->GetSimable();
        const IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr;
        controls.noBrakes = player != nullptr && player->GetNoBrakes();
        if (vehicle->IsWrecked()) {
            s.flags |= ChassisState::kWrecked;
            controls.wrecked = true;
        }
    }
    // A destroyed engine brakes the car to a stop.
    controls.engineDestroyed = engineDamage != nullptr && engineDamage->IsBlown();
    // A blown tyre (state 2) is flat.
    if (spikeable != nullptr)
        for (int i = 0; i < 4; ++i)
            if (spikeable->GetTireState(i) == 2)
                s.flatTyres |= uint16_t(1u << i);
    // The pedals and steering gathered above are handed over only here, so every control, the
    // wreck and the engine damage must be filled in before this call. The member is assigned
    // afterwards and thus receives the finished state.
    ApplySnapshotControls(controls, &s);
    state = s;
    return state;
}
