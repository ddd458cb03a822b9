/*
 * Creates and drives traffic cars. The factory function builds the behaviour on request, and each
 * think runs the base AI, adds to the stuck time and then updates the current goal. Starting a car
 * replaces that goal, resets the car through whichever interfaces its owner offers, and picks a
 * first point to drive to, with the blended travel direction as the last resort.
 */
#include "game/ai/AIVehicleTraffic.h"

#include "game/ai/AIGoal.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kTrafficGoalKey = UCrc32::Constant("AIGoalTraffic");
// Steering and throttle.
constexpr uint32_t kTrafficStartDriveBits = 3u;

UCOM::Object* TrafficTableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// Traffic cars exist only while a traffic manager does.
Behavior* MakeAIVehicleTraffic(const BehaviorParams& p)
{
    return ITrafficMgr::Instance() != nullptr ? new AIVehicleTraffic(p) : nullptr;
}
// Defining this object registers the factory at static initialisation; the manager check runs
// later, at each creation, which can therefore yield null.
Behavior::Factory::Prototype gAIVehicleTrafficPrototype{"AIVehicleTraffic", &MakeAIVehicleTraffic};

} // namespace

AIVehicleTraffic::AIVehicleTraffic(const BehaviorParams& params)
    : AIVehicle(params, kTrafficRate, NextThinkOffset(Family::kTraffic), 1), ITrafficAI(TrafficTableOf(params.owner))
{
}

AIVehicleTraffic::~AIVehicleTraffic() = default;

void AIVehicleTraffic::Think(float dt)
{
    AIVehicle::Think(dt);
    AddStuckTime(dt);
    // The goal runs last, so it sees a stuck time that already includes this dt; a car without a
    // goal still gathers stuck time.
    if (AIGoal* goal = GetGoal())
        goal->Update(dt);
}

bVector3 AIVehicleTraffic::TravelDirection()
{
    const bVector3 forward = GetForwardVector();
    const bVector3 velocity = GetVelocity();
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    bVector3 d = forward;
    if (speed > 1e-6f) {
        // Below 1 m/s the nose still counts: facing (0,0,1) and moving at (0.5,0,0) gives k = 0.5
        // and d = (0.5,0,0.5), normalised to about (0.71,0,0.71). From 1 m/s up, only the motion
        // counts.
        const float k = std::min(speed, 1.0f);
        const bVector3 u = velocity * (1.0f / speed);
        d = forward + (u - forward) * k;
    }
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The blend can cancel out: rolling straight backwards at 0.5 m/s gives d = 0, so the result
    // is the zero vector and the division is skipped.
    return l > 1e-6f ? d * (1.0f / l) : bVector3{0.0f, 0.0f, 0.0f};
}

void AIVehicleTraffic::StartTraffic(float speed)
{
    // Always a fresh goal: the old one goes first.
    SetGoal(0);
    SetGoal(kTrafficGoalKey);
    UCOM::Object* table = TrafficTableOf(Behavior::GetOwner());
    // Each interface is looked up and tested on its own, so a missing one skips only its own step.
    if (IDamageable* damageable = FindOn<IDamageable>(table))
        damageable->Repair();
    if (IVehicleInput* input = FindOn<IVehicleInput>(table))
        input->ClearInput();
    if (IRBVehicle* body = FindOn<IRBVehicle>(table)) {
        body->SetTimedMode(0, 0.0f);
        body->SetBodyFlag(1);
    }
    if (IVehicle* vehicle = GetVehicle())
        vehicle->SetSpeed(speed);
    SetDesiredSpeed(speed);
    AITarget* target = GetTarget();
    WRoadNav* nav = GetDriveToNav();
    if (target != nullptr && target->IsValid())
        SetDriveToPoint(target->GetPosition());
    else if (nav != nullptr && nav->IsValid())
        SetDriveToPoint(nav->GetPosition());
    else
        SetDriveToPoint(GetPosition() + TravelDirection() * kFallbackDriveDistance);
    SetDriveFlags(kTrafficStartDriveBits);
}
