#pragma once
// A racer's progress along the race route, each frame: where its vehicle stands on the road (from
// its vehicle AI's road navigator), the distance left in its leg, its lap and race percent, the
// route distance left in highway battles and its straight-line distance from the start. Where a
// vehicle stands is asked of GRaceRoadLocator, so tests place the racers themselves.
#include "game/core/math/bVector.h"

class GRacerInfo;
class GRaceRoute;
class ISimable;

// Where a racer's vehicle stands on the road.
struct GRacerRoadPlace {
    bool onSegment = false; // the navigator is on a segment
    int segment = -1;
    bool towardsNode1 = true;
    float t = 0.0f;          // from the node behind, 0..1
    bool hasEstimate = false; // the AI's own distance estimate (used where nodes have no distance)
    float estimate = 0.0f;
    bVector3 position{0.0f, 0.0f, 0.0f};
};

class GRaceRoadLocator {
public:
    virtual ~GRaceRoadLocator() = default;
    // The vehicle AI's navigator (placed anew at the rigid body for driver classes 6 and 7); no
    // place without a vehicle AI.
    virtual GRacerRoadPlace Locate(ISimable* object);
    // The route distance at the vehicle's position, by a navigator placed without direction;
    // false when it finds no road.
    virtual bool LocateWithoutHeading(ISimable* object, const GRaceRoute& route, float* distance);

    static GRaceRoadLocator& Get();
    static void Install(GRaceRoadLocator* locator);
};

namespace GRaceProgress {

// One racer's progress step for a located vehicle. startPosition: the event's start (the
// straight-line distance is 0 when it is the origin). Off the road, and once finished, the racer
// keeps its values.
void UpdateRacer(GRacerInfo& racer, const GRaceRoute& route, const GRacerRoadPlace& place,
                 const bVector3& startPosition);
// The route distance of a place: from the node distances, else the AI's estimate; false when
// neither is known.
bool RouteDistance(const GRaceRoute& route, const GRacerRoadPlace& place, float* x);

} // namespace GRaceProgress
