#include "game/gameplay/racestatus/GRaceProgress.h"

#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <algorithm>
#include <cmath>

namespace {
GRaceRoadLocator gDefaultLocator;
GRaceRoadLocator* gLocator = nullptr;

// How far the point lies beyond the edge of the nearest road the restrictions allow (negative:
// on it); a large value when none lies within the network's widest search.
float BeyondNearestRoad(const WRoadNavRestrictions& restrictions, const bVector3& p)
{
    bVector3 closest{0.0f, 0.0f, 0.0f};
    float t = 0.0f;
    const int s = WRoadNetwork::FindNearestSegment(restrictions, p, bVector3{0.0f, 0.0f, 0.0f}, 0.0f, &closest, &t);
    const RoadSegment* segment = s >= 0 ? WRoadNetwork::GetSegment(s) : nullptr;
    if (segment == nullptr)
        return 1e30f;
    const float dx = p.x - closest.x, dz = p.z - closest.z;
    return std::sqrt(dx * dx + dz * dz) - WRoadNetwork::GetRoadHalfWidth(*segment);
}
} // namespace

GRaceRoadLocator::GRaceRoadLocator() : mProbe(std::make_unique<WRoadNav>()) {}
GRaceRoadLocator::~GRaceRoadLocator() = default;

GRaceRoadLocator& GRaceRoadLocator::Get() { return gLocator != nullptr ? *gLocator : gDefaultLocator; }
void GRaceRoadLocator::Install(GRaceRoadLocator* locator) { gLocator = locator; }

GRacerRoadPlace GRaceRoadLocator::Locate(ISimable* object)
{
    GRacerRoadPlace place;
    if (object == nullptr)
        return place;
    IVehicleAI* ai = FindSibling<IVehicleAI>(object);
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr)
        return place;
    IRigidBody* body = object->GetRigidBody();
    if (body == nullptr || body->GetPosition() == nullptr)
        return place;
    place.position = *body->GetPosition();
    bVector3 forward;
    body->GetForwardVector(&forward);
    IVehicle* vehicle = ai->GetVehicle();
    const int driver = vehicle != nullptr ? vehicle->GetDriverClass() : -1;
    if (driver == 6 || driver == 7) {
        nav->SetNavMode(kNavHeading);
        nav->SetBranchMode(2);
        nav->PlaceAtPoint(place.position, forward, false, 1.0f);
    } else {
        // The AI's drive-to navigator runs ahead of its car, at the point it steers for (tens of
        // metres at race speed, the end of a fresh path search at times): progress is taken where
        // the car itself stands, from a navigator of our own placed at its body on the nearest
        // segment of the race route, travelling the route's way. A car run wide past a corner, or
        // turned round in a crash, so stays on the route where it is instead of jumping to the
        // segment its heading happens to follow.
        mProbe->SetNavMode(kNavHeading);
        mProbe->SetBranchMode(2);
        mProbe->SetFollowRaceRoute(true);
        mProbe->PlaceAtPoint(place.position, forward, false, 0.0f);
        nav = mProbe.get();
    }
    if (!nav->IsValid())
        return place;
    place.onSegment = true;
    place.segment = nav->GetSegment();
    place.towardsNode1 = nav->GetDirection() != 0;
    // The navigator's t counts from the node behind, as progress does.
    place.t = nav->GetT();
    return place;
}

bool GRaceRoadLocator::FarOffTheRoads(const bVector3& position)
{
    if (!WRoadNetwork::IsValid())
        return false;
    WRoadNavRestrictions route;
    route.routeOnly = true;
    if (BeyondNearestRoad(route, position) <= kOffRoadHold)
        return false;
    return BeyondNearestRoad(WRoadNavRestrictions{}, position) > kOffRoadHold;
}

bool GRaceRoadLocator::LocateWithoutHeading(ISimable* object, const GRaceRoute& route, float* distance)
{
    if (object == nullptr)
        return false;
    IRigidBody* body = object->GetRigidBody();
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceAtPoint(*body->GetPosition(), bVector3{0.0f, 0.0f, 0.0f}, false, 0.0f);
    if (!nav.IsValid())
        return false;
    return route.RouteDistanceAt(nav.GetSegment(), nav.GetDirection() != 0, nav.GetT(), distance);
}

namespace GRaceProgress {

bool RouteDistance(const GRaceRoute& route, const GRacerRoadPlace& place, float* x)
{
    return place.onSegment && route.RouteDistanceNear(place.segment, place.towardsNode1, place.t, place.position, x);
}

bool MissedCheckpoint(const GRacerInfo& racer, const GRaceRoute& route, const GRacerRoadPlace& place, float margin)
{
    float x = 0.0f;
    if (racer.HasFlags(kRacerFinished) || !RouteDistance(route, place, &x))
        return false;
    return route.DistancePastLeg(x, racer.GetLegIndex()) > margin;
}

void UpdateRacer(GRacerInfo& racer, const GRaceRoute& route, const GRacerRoadPlace& place,
                 const bVector3& startPosition)
{
    // A finished racer keeps the progress it finished with (100 % for a normal finish).
    if (racer.HasFlags(kRacerFinished))
        return;
    float x = 0.0f;
    // Far beyond every road the racer keeps its progress until it is back.
    if (RouteDistance(route, place, &x) && !GRaceRoadLocator::FarOffTheRoads(place.position)) {
        const int lap = racer.GetLap();
        const int leg = racer.GetLegIndex();
        const float remaining = route.DistanceRemainingInLeg(x, leg, lap);
        racer.SetLegDistance(remaining);
        float lapPercent = 0.0f, racePercent = 0.0f;
        if (route.ComputePercents(lap, leg, remaining, &lapPercent, &racePercent))
            racer.SetPercents(lapPercent, racePercent);
    }
    if (startPosition.x == 0.0f && startPosition.y == 0.0f && startPosition.z == 0.0f) {
        racer.SetStartDistance(0.0f);
    } else {
        const float dx = place.position.x - startPosition.x, dz = place.position.z - startPosition.z;
        racer.SetStartDistance(std::sqrt(dx * dx + dz * dz));
    }
}

} // namespace GRaceProgress
