/*
 * Runs a driverless trailer on the shared traffic wheel step and answers what its coupling means
 * for brakes and springs. Two replaceable queries supply that coupling: the joint query decides
 * each tick whether the wheels are held, and the hitch query decides how much weight the springs
 * carry at rest. Reset settles the wheels and arms a one-tick damper skip, which the next
 * simulated tick uses up.
 */
#include "game/vehicle/ChassisTrailer.h"

#include "game/physics/PhysicsObject.h"
#include "game/vehicle/Articulation.h"
#include "game/vehicle/Suspension.h"

#include <algorithm>
#include <cmath>

using namespace SplineWheel;

namespace {

Behavior* MakeChassisTrailer(const BehaviorParams& params) { return new ChassisTrailer(params); }
Behavior::Factory::Prototype gChassisTrailerPrototype{"ChassisTrailer", &MakeChassisTrailer};

float At(const TuningCurve& c, float x, float fallback = 0.0f) { return c.IsEmpty() ? fallback : c.GetValueClamped(x); }

bool SolverJoint(const IDynamicsEntity* entity) { return Dynamics::Articulation::IsJointed(entity); }
bool NoHitch(const IVehicle*, TrailerHitch*) { return false; }
// Neither pointer is ever null, since Install swaps a null for the default; the two wrappers below
// therefore call them unchecked.
TrailerCoupling::JointQuery gJoint = &SolverJoint;
TrailerCoupling::HitchQuery gHitch = &NoHitch;

} // namespace

namespace TrailerCoupling {
Answers Install(JointQuery joint, HitchQuery hitch)
{
    // Handing the returned pair back to Install restores the earlier queries.
    const Answers before{gJoint, gHitch};
    gJoint = joint != nullptr ? joint : &SolverJoint;
    gHitch = hitch != nullptr ? hitch : &NoHitch;
    return before;
}
bool IsJointed(const IDynamicsEntity* entity) { return gJoint(entity); }
bool FindHitch(const IVehicle* trailer, TrailerHitch* out) { return gHitch(trailer, out); }
} // namespace TrailerCoupling

float TrailerStaticSag(float weight, float h, float axleMidZ, float k, float p)
{
    // Example: weight −40000, h 4 and axle midpoint −1 give d = 5, so the wheels carry 4/5 of the
    // weight and c = −8000; a linear spring of 200000 N/m then sinks 0.04 m.
    const float d = h - axleMidZ;
    if (weight >= 0.0f || h <= 1e-6f || d <= 1e-6f)
        return 0.0f;
    // p·k·x² + k·x + c = 0 with c the quarter of the wheels' share; a linear spring gives −c/k.
    const float c = weight * h / d * 0.25f;
    return Suspension::SolveStaticCompression(k, p, c);
}

ChassisTrailer::ChassisTrailer(const BehaviorParams& params) : TrafficWheelChassis(params)
{
    const UCOM::Object* owner = Behavior::GetOwner();
    UCOM::QueryInterface(owner, &entity);
    UCOM::QueryInterface(owner, &collisionBody);
    tuning.Read(TuningRecord());
    bVector3 half{0, 0, 0};
    if (body != nullptr)
        body->GetDimensions(&half);
    // Wheels 0 and 1 are the front axle, 2 and 3 the rear. Mounts and radii must be in place
    // before Reset settles the springs.
    for (int i = 0; i < 4; ++i) {
        wheels[i].index = i;
        wheels[i].axle = i / 2;
        wheels[i].radius = tuning.wheelRadius[i / 2];
        wheels[i].probe.local = tuning.Mount(i, half.y);
    }
    Reset();
}

ChassisTrailer::~ChassisTrailer() = default;

void ChassisTrailer::OnBehaviorChange(uint32_t mechanic)
{
    Chassis::OnBehaviorChange(mechanic);
    const UCOM::Object* owner = Behavior::GetOwner();
    UCOM::QueryInterface(owner, &entity);
    UCOM::QueryInterface(owner, &collisionBody);
}

void ChassisTrailer::Reset()
{
    airborneTime = 0.0f;
    skipDamping = true; // no damper reaction to the jump of a reset
    SettleWheels();
}

float ChassisTrailer::GetStaticCompression(int wheel, float weight) const
{
    const int axle = Valid(wheel) / 2;
    const float k = tuning.springRate[axle] * kLbPerInToNPerM, p = tuning.progression[axle];
    TrailerHitch hitch;
    // A hitch counts only when the query succeeds and also marks it connected.
    if (TrailerCoupling::FindHitch(GetVehicle(), &hitch) && hitch.connected) {
        const float rearZ = tuning.frontAxleZ - tuning.wheelbase;
        return TrailerStaticSag(weight, hitch.mountZ, 0.5f * (tuning.frontAxleZ + rearZ), k, p);
    }
    if (weight >= 0.0f)
        return 0.0f;
    // The bias is the front axle's percentage, 50 without a curve; each wheel then takes half its
    // axle's share, a quarter of the weight at 50.
    const float bias = At(tuning.frontWeightBias, 0.0f, 50.0f) * 0.01f;
    const float share = axle == 0 ? bias : 1.0f - bias;
    return Suspension::SolveStaticCompression(k, p, 0.5f * share * weight);
}

void ChassisTrailer::OnTaskSimulate(float dt)
{
    // Written as a negation so that a NaN dt is refused too. An early return leaves the damper
    // skip armed.
    if (body == nullptr || collisionBody == nullptr || !(dt > 0.0f))
        return;
    TakeSnapshot(dt);
    // No driver: the wheels roll free while coupled and are held when the trailer stands alone.
    state.gas = state.brake = state.handbrake = 0.0f;
    // Without an entity the joint can't be asked about, so the wheels stay free.
    if (entity != nullptr && !TrailerCoupling::IsJointed(entity))
        state.brake = state.handbrake = 1.0f;
    const float mph = std::fabs(state.speed) * kMsToMph;
    const float rideHeight = std::max(GetRideHeight(0), GetRideHeight(2));
    centreOfMass = {0.0f, At(tuning.rideHeightCurve, mph) * kInchToMetre - (0.5f * state.halfExtents.y + rideHeight),
                    0.0f};
    // Body and snapshot get the same centre before the wheel step reads the snapshot.
    body->SetCenterOfMass(centreOfMass);
    state.centreOfMass = centreOfMass;
    for (TrafficWheel& w : wheels) {
        w.torqueSum = w.lateralForce = w.longitudinalForce = 0.0f;
        w.probe.force = {0, 0, 0};
    }
    TrafficStepInput in;
    in.state = &state;
    in.tuning = &tuning;
    in.trailer = true;
    in.skipDamping = skipDamping;
    wheelsInContact = StepTrafficWheels(in, wheels, body);
    skipDamping = false;
    for (TrafficWheel& w : wheels)
        w.probe.timer = std::max(w.probe.timer - dt, 0.0f);
    // One wheel in contact is enough to restart the count.
    airborneTime = wheelsInContact > 0 ? 0.0f : airborneTime + dt;
}
