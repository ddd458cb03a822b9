// The investigating car: drives along a planned path to the AI's target point with lights and
// siren, stops there for its stop time, then drives on as traffic.
#include "game/ai/AIActionsTraffic.h"

#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

namespace {

// The drive-to navigator's lane class while it searches its way to the target.
constexpr int kInvestigateLaneClass = 3;

float InvestigateFlatDistance(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace

AIActionInvestigate::AIActionInvestigate(AIActionParams* params)
    : AIActionTraffic(params, "AIActionInvestigate", kScore)
{
}

AIActionInvestigate::~AIActionInvestigate() = default;

bool AIActionInvestigate::AtTarget()
{
    if (!(fStopTime > 0.0f))
        return false;
    if (fStopping)
        return true;
    AITarget* target = GetTarget();
    return target != nullptr && target->IsValid() &&
           InvestigateFlatDistance(target->GetPosition(), BodyPosition()) < kArriveRadius;
}

float AIActionInvestigate::GetDesiredSpeed()
{
    if (!fInvestigating)
        return AIActionTraffic::GetDesiredSpeed();
    return AtTarget() ? 0.0f : kInvestigateSpeed;
}

void AIActionInvestigate::Update(float dt)
{
    AIActionTraffic::Update(dt);
    if (!fInvestigating || !(fStopTime > 0.0f))
        return;
    AITarget* target = GetTarget();
    if (target != nullptr && target->IsValid() &&
        InvestigateFlatDistance(target->GetPosition(), BodyPosition()) < kArriveRadius)
        fStopping = true;
    if (fStopping) {
        fStopTime -= dt;
        // A stop time that ran out exactly at 0 still counts as run out, so the car drives on.
        if (!(fStopTime > 0.0f))
            fStopTime = std::min(fStopTime, -1e-6f);
    }
}

void AIActionInvestigate::End(float)
{
    fPathFound = false;
    fSearchAsked = false;
    IVehicleAI* ai = GetVehicleAI();
    if (WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr) {
        nav->CancelPathSearch();
        nav->SetPath({});
    }
}

void AIActionInvestigate::CheckRoadDirection()
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr || !nav->IsValid())
        return;
    const int segment = nav->GetSegment();
    const uint8_t direction = nav->GetDirection();
    if (WRoadNav::CountTravelLanes(segment, direction) == 0 &&
        WRoadNav::CountTravelLanes(segment, uint8_t(direction ^ 1)) > 0)
        nav->TurnAround();
}

void AIActionInvestigate::UpdateDriveTarget(float lookAhead)
{
    if (!fInvestigating) {
        AIActionTraffic::UpdateDriveTarget(lookAhead);
        return;
    }
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (ai == nullptr || nav == nullptr)
        return;
    IVehicle* vehicle = GetVehicle();
    AITarget* target = GetTarget();
    if (ai->GetPursuit() == nullptr && target != nullptr && target->IsValid() && fStopTime >= 0.0f) {
        const bVector3 goal = target->GetPosition();
        if (InvestigateFlatDistance(goal, fLastTargetPoint) > kReplanDistance) {
            fPathFound = false;
            fSearchAsked = false;
            nav->SetPath({});
        }
        if (fPathFound) {
            if (AtTarget()) {
                nav->SetPath({});
                if (vehicle != nullptr)
                    vehicle->SetLightFlags(kLightsAndSiren);
            } else {
                if (vehicle != nullptr)
                    vehicle->ClearLightFlags(kLightsAndSiren);
                // On along the path, the look-ahead in front of the car.
                const bVector3 p = BodyPosition();
                const bVector3 f = nav->GetForward();
                const float fl = std::sqrt(f.x * f.x + f.z * f.z);
                const float d = fl > 0.0f ? ((nav->GetPosition().x - p.x) * f.x + (nav->GetPosition().z - p.z) * f.z) / fl
                                          : 0.0f;
                if (d < lookAhead)
                    nav->Advance(lookAhead - d, goal - nav->GetPosition());
                nav->UpdateCorridor(true, false);
                BuildDriveMatrix(*nav, nav->GetSteeringTarget());
            }
        } else if (!nav->IsPathSearchPending()) {
            // The way is found when the search gave a route, or when it needed none: the
            // navigator's trail already ran onto the target's segment ahead of the car, and the
            // navigator drives on there along its road.
            if (nav->HasPath() || (fSearchAsked && nav->IsGoalOnTrail(nav->GetPathGoal(), false))) {
                fPathFound = true;
            } else {
                fSearchAsked = true;
                fLastTargetPoint = goal;
                nav->SetBranchMode(0);
                // The way is searched in the lane class a police car chases a low-heat
                // suspect in.
                nav->SetLaneClass(kInvestigateLaneClass);
                nav->SetNavMode(kNavHeading);
                nav->RequestPath(goal, nullptr, nullptr);
            }
        }
        return;
    }
    // Done (or called off): back to the lanes as traffic.
    nav->CancelPathSearch();
    nav->SetPath({});
    nav->SetNavMode(kNavTraffic);
    nav->SetCookieTrail(true);
    nav->ResetCookieTrail();
    ai->ResetDriveToNav(2, false);
    if (vehicle != nullptr)
        vehicle->ClearLightFlags(kLightsAndSiren);
    if (target != nullptr)
        target->Clear();
    fInvestigating = false;
    CheckRoadDirection();
    AIActionTraffic::UpdateDriveTarget(lookAhead);
}
