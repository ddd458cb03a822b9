/*
 * Adapts one simulation object to the vehicle port that the online car states work through. A call
 * that needs a part of the car looks its interface up from mSimable, uses it once and drops it, so
 * only that pointer lasts between calls. With no object bound, or without the interface, a write
 * does nothing and a read gives a fixed fallback. Questions about the race take another path: the
 * object serves as the key to its race status record or to its live online racer.
 */
#include "game/online/OnlineCarVehicle.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/online/OnlineEntityRacer.h"

#include <algorithm>

namespace {

// The null test here lets callers pass an unbound mSimable. They then test the result once, which
// covers both a missing object and a missing interface.
template <class I>
I* PartOf(ISimable* simable)
{
    return simable != nullptr ? FindSibling<I>(simable) : nullptr;
}

bVector3 Vec3(const float v[3]) { return bVector3{v[0], v[1], v[2]}; }

// Null when no race status exists, when no object is given or when the race has no record for it.
// Exists is asked before Get, so Get is called only once there is a status to return.
GRacerInfo* RacerRecordOf(ISimable* simable)
{
    GRaceStatus* race = GRaceStatus::Exists() ? GRaceStatus::Get() : nullptr;
    return race != nullptr && simable != nullptr ? race->GetRacerInfo(simable) : nullptr;
}

} // namespace

bool OnlineCarVehicle::IsActive() const
{
    const IVehicle* vehicle = PartOf<IVehicle>(mSimable);
    return vehicle != nullptr && vehicle->IsActive();
}

void OnlineCarVehicle::Deactivate()
{
    if (IVehicle* vehicle = PartOf<IVehicle>(mSimable))
        vehicle->Deactivate();
}

uint32_t OnlineCarVehicle::WorldId() const { return mSimable != nullptr ? mSimable->GetWorldID() : 0; }

// Falls back to -1, where ControlMode falls back to 0.
int OnlineCarVehicle::DriverClass() const
{
    const IVehicle* vehicle = PartOf<IVehicle>(mSimable);
    return vehicle != nullptr ? vehicle->GetDriverClass() : -1;
}

// The fallback 0 is neither of the two modes the header names, so a car without a vehicle
// interface reads as neither following nor simulated.
int OnlineCarVehicle::ControlMode() const
{
    const IVehicle* vehicle = PartOf<IVehicle>(mSimable);
    return vehicle != nullptr ? vehicle->GetPhysicsMode() : 0;
}

void OnlineCarVehicle::SetControlMode(int mode)
{
    if (IVehicle* vehicle = PartOf<IVehicle>(mSimable))
        vehicle->SetPhysicsMode(mode);
}

// Either condition is enough. A car without a vehicle interface counts as under control.
bool OnlineCarVehicle::IsOutOfControl() const
{
    const IVehicle* vehicle = PartOf<IVehicle>(mSimable);
    return vehicle != nullptr && (vehicle->IsWrecked() || vehicle->IsOffSurface());
}

// Without a rigid body the default-constructed state is returned whole. Position and linear
// velocity come back as pointers and are copied only when non-null, so a missing one leaves that
// field at its default while the others are still filled.
OnlineVehicleBody OnlineCarVehicle::Body() const
{
    OnlineVehicleBody out;
    const IRigidBody* body = PartOf<IRigidBody>(mSimable);
    if (body == nullptr)
        return out;
    if (const bVector3* p = body->GetPosition()) {
        out.position[0] = p->x, out.position[1] = p->y, out.position[2] = p->z;
    }
    bVector4 q;
    body->GetOrientation(&q);
    out.orientation[0] = q.x, out.orientation[1] = q.y, out.orientation[2] = q.z, out.orientation[3] = q.w;
    if (const bVector3* v = body->GetLinearVelocity()) {
        out.velocity[0] = v->x, out.velocity[1] = v->y, out.velocity[2] = v->z;
    }
    bVector3 w;
    body->GetAngularVelocity(&w);
    out.angularVelocity[0] = w.x, out.angularVelocity[1] = w.y, out.angularVelocity[2] = w.z;
    return out;
}

// Passes on the position alone; orientation and both velocities have their own setters, so a
// complete placement takes four calls.
void OnlineCarVehicle::SetPosition(const float position[3])
{
    if (IRigidBody* body = PartOf<IRigidBody>(mSimable))
        body->SetPosition(Vec3(position));
}

// The four components are in the order x, y, z, w, the same as Body writes them, so an orientation
// read there can be handed back unchanged.
void OnlineCarVehicle::SetOrientation(const float orientation[4])
{
    if (IRigidBody* body = PartOf<IRigidBody>(mSimable))
        body->SetOrientation(bVector4{orientation[0], orientation[1], orientation[2], orientation[3]});
}

void OnlineCarVehicle::SetVelocity(const float velocity[3])
{
    if (IRigidBody* body = PartOf<IRigidBody>(mSimable))
        body->SetLinearVelocity(Vec3(velocity));
}

void OnlineCarVehicle::SetAngularVelocity(const float angularVelocity[3])
{
    if (IRigidBody* body = PartOf<IRigidBody>(mSimable))
        body->SetAngularVelocity(Vec3(angularVelocity));
}

void OnlineCarVehicle::Wake()
{
    if (IVehicle* vehicle = PartOf<IVehicle>(mSimable))
        vehicle->Wake();
}

// The body reports no angular acceleration of its own: the state carries none, and the peers turn
// the car at its angular velocity.
void OnlineCarVehicle::LocalAngularAcceleration(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }

// Half of the largest dimension: a size of 2 by 1.5 by 4.5 gives 2.25. The size starts at zero,
// and a car without a body has radius 0.
float OnlineCarVehicle::BoundingRadius() const
{
    const IRigidBody* body = PartOf<IRigidBody>(mSimable);
    if (body == nullptr)
        return 0.0f;
    bVector3 size{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&size);
    return 0.5f * std::max({size.x, size.y, size.z});
}

// Depends on ground contact alone; speed and throttle play no part, so a car standing still on the
// ground also answers true.
bool OnlineCarVehicle::IsDriving() const
{
    const ICollisionBody* collision = PartOf<ICollisionBody>(mSimable);
    return collision != nullptr && collision->IsOnGround();
}

// As the angular acceleration: no part of the vehicle reports its linear acceleration, so the
// captured state carries 0 and the peers extrapolate at constant velocity.
float OnlineCarVehicle::ScalarAcceleration() const { return 0.0f; }

// The direction is the body's forward vector, whatever the car is doing. The output is cleared
// first so that a car without a body yields the zero vector and not the caller's old values.
void OnlineCarVehicle::AccelerationDirection(float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (const IRigidBody* body = PartOf<IRigidBody>(mSimable)) {
        bVector3 forward{0.0f, 0.0f, 0.0f};
        body->GetForwardVector(&forward);
        out[0] = forward.x, out[1] = forward.y, out[2] = forward.z;
    }
}

// No sphere query reaches the world from here: a placed car is left where the state puts it and
// the simulation's own contacts push it out of what it overlaps.
bool OnlineCarVehicle::SphereHits(const float position[3], float radius) const
{
    (void)position, (void)radius;
    return false;
}

// SphereHits answers false for every position and radius, so there is no reported hit to act on
// here.
void OnlineCarVehicle::ResolveCollision() {}

int OnlineCarVehicle::WheelCount() const
{
    const IChassis* chassis = PartOf<IChassis>(mSimable);
    return chassis != nullptr ? chassis->GetNumWheels() : 0;
}

int OnlineCarVehicle::WheelsOnGround() const
{
    const IChassis* chassis = PartOf<IChassis>(mSimable);
    return chassis != nullptr ? chassis->GetNumWheelsOnGround() : 0;
}

void OnlineCarVehicle::NotifyPlaced() {}

// The vehicle's interfaces offer no damping setting: the body keeps its motion.
void OnlineCarVehicle::Damp(int setting, float amount) { (void)setting, (void)amount; }

// The numbered controls stand for gas (1), brake (2) and handbrake (3), and powerRequest carries
// the nitrous control. SetControls must keep the same pairing, or a captured state would drive the
// wrong inputs when applied.
OnlineVehicleControls OnlineCarVehicle::Controls() const
{
    OnlineVehicleControls out;
    if (const IVehicleInput* input = PartOf<IVehicleInput>(mSimable)) {
        out.steering = input->GetControlSteering();
        out.control1 = input->GetControlGas();
        out.control2 = input->GetControlBrake();
        out.control3 = input->GetControlHandBrake();
        out.powerRequest = input->GetControlNOS();
    }
    return out;
}

void OnlineCarVehicle::SetControls(const OnlineVehicleControls& controls)
{
    IVehicleInput* input = PartOf<IVehicleInput>(mSimable);
    if (input == nullptr)
        return;
    input->SetControlSteering(controls.steering);
    input->SetControlGas(controls.control1);
    input->SetControlBrake(controls.control2);
    input->SetControlHandBrake(controls.control3);
    input->SetControlNOS(controls.powerRequest);
}

// Reads the engine's nitrous level, not the driver's nitrous control that Controls reports. An
// engine without nitrous gives 0, as does no engine.
float OnlineCarVehicle::EnginePowerRequest() const
{
    const IEngine* engine = PartOf<IEngine>(mSimable);
    return engine != nullptr && engine->HasNitrous() ? engine->GetNitrousLevel() : 0.0f;
}

int OnlineCarVehicle::Gear() const
{
    const ITransmission* transmission = PartOf<ITransmission>(mSimable);
    return transmission != nullptr ? transmission->GetGear() : 0;
}

// Shifts only when the gear differs, so setting the same gear repeatedly does not request another
// shift each time.
void OnlineCarVehicle::SetGear(int gear)
{
    ITransmission* transmission = PartOf<ITransmission>(mSimable);
    if (transmission != nullptr && transmission->GetGear() != gear)
        transmission->Shift(gear, true);
}

bool OnlineCarVehicle::HasRigidBodyVehicle() const { return PartOf<IRBVehicle>(mSimable) != nullptr; }

// The correction goes to the rigid-body vehicle as an offset; this call does not touch the
// velocity that SetVelocity writes.
void OnlineCarVehicle::NotifyVelocityCorrection(const float correction[3])
{
    if (IRBVehicle* rb = PartOf<IRBVehicle>(mSimable))
        rb->SetVelocityOffset(Vec3(correction));
}

void OnlineCarVehicle::NotifyAngularCorrection(float yawRate)
{
    if (IRBVehicle* rb = PartOf<IRBVehicle>(mSimable))
        rb->SetYawRateOffset(yawRate);
}

bool OnlineCarVehicle::HasRacerHandle() const { return RacerRecordOf(mSimable) != nullptr; }

bool OnlineCarVehicle::HasOnlineRacer() const { return OnlineEntityRacer::FindByVehicle(mSimable) != nullptr; }

// A car with no race record is not finished. With one, no longer racing is the whole test,
// whatever ended it.
bool OnlineCarVehicle::HasFinished() const
{
    const GRacerInfo* record = RacerRecordOf(mSimable);
    return record != nullptr && !record->IsRacing();
}

// The record's completion figure is passed on unscaled.
float OnlineCarVehicle::RaceProgress() const
{
    GRacerInfo* record = RacerRecordOf(mSimable);
    return record != nullptr ? record->GetPctComplete() : 0.0f;
}
