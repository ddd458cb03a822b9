#pragma once
// A racer's progress along the race route, each frame: where its vehicle stands on the road (from
// its vehicle AI's road navigator), the distance left in its leg, its lap and race percent, the
// route distance left in highway battles and its straight-line distance from the start. Where a
// vehicle stands is asked of GRaceRoadLocator, so tests place the racers themselves.
#include "game/core/math/bVector.h"

#include <memory>

class GRacerInfo;
class GRaceRoute;
class ISimable;
class WRoadNav;

// Where a racer's vehicle stands on the road.
struct GRacerRoadPlace {
    bool onSegment = false; // the navigator is on a segment
    int segment = -1;
    bool towardsNode1 = true;
    float t = 0.0f;          // from the node behind, 0..1
    bVector3 position{0.0f, 0.0f, 0.0f};
};

class GRaceRoadLocator {
public:
    GRaceRoadLocator();
    virtual ~GRaceRoadLocator();
    GRaceRoadLocator(const GRaceRoadLocator&) = delete;
    GRaceRoadLocator& operator=(const GRaceRoadLocator&) = delete;
    // Where the vehicle stands: a navigator placed at its rigid body along its heading (the
    // vehicle AI's own for driver classes 6 and 7, the locator's for the others, whose AI
    // navigator runs ahead of the car); no place without a vehicle AI.
    virtual GRacerRoadPlace Locate(ISimable* object);
    // Whether a point lies more than kOffRoadHold metres beyond the edge of both the race route's
    // road and any other road: a racer's car there keeps its progress until it is back (a car
    // that cut across open ground does not gain by it).
    static constexpr float kOffRoadHold = 10.0f;
    static bool FarOffTheRoads(const bVector3& position);
    // The route distance at the vehicle's position, by a navigator placed without direction;
    // false when it finds no road.
    virtual bool LocateWithoutHeading(ISimable* object, const GRaceRoute& route, float* distance);

    static GRaceRoadLocator& Get();
    static void Install(GRaceRoadLocator* locator);

private:
    std::unique_ptr<WRoadNav> mProbe;
};

namespace GRaceProgress {

// One racer's progress step for a located vehicle. startPosition: the event's start (the
// straight-line distance is 0 when it is the origin). Off the road network, far beyond every road
// (GRaceRoadLocator::FarOffTheRoads) and once finished, the racer keeps its values.
void UpdateRacer(GRacerInfo& racer, const GRaceRoute& route, const GRacerRoadPlace& place,
                 const bVector3& startPosition);
// The route distance of a place from the node distances of its segment, blended with the next
// segment's near a corner of the route (GRaceRoute::RouteDistanceNear); false off the route (a
// segment whose nodes have no distance), where the racer keeps its last progress.
bool RouteDistance(const GRaceRoute& route, const GRacerRoadPlace& place, float* x);
// Whether the racer at the place has driven on past the checkpoint (or finish line) ending its
// current leg without taking it (more than `margin` metres past it).
bool MissedCheckpoint(const GRacerInfo& racer, const GRaceRoute& route, const GRacerRoadPlace& place, float margin);

} // namespace GRaceProgress
