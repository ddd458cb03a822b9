#pragma once
// The route's part of the race status's frame update: the lap trigger of a circuit (the
// finish-line trigger held closed until the first racer is a quarter of a lap into the race, so
// the start from a grid behind the line counts no lap) and the discovery of shortcuts by human
// racers (a shortcut is revealed when a human drives onto it, and a marked one is flagged
// approached when a human nears its entrance).
#include "game/gameplay/racestatus/GRaceProgress.h"

#include <cstdint>

class GRaceRoute;
class GRaceStatus;

// The finish-line trigger the lap trigger switches; the default one is the event's "racefinish"
// trigger (kind 0x400).
class GRaceLapTriggerSwitch {
public:
    virtual ~GRaceLapTriggerSwitch() = default;
    // False when the event has no such trigger.
    virtual bool Find(GRaceStatus& race);
    virtual bool IsEnabled();
    virtual void SetEnabled(bool on);
    // Refreshes every trigger's posts after a switch.
    virtual void RefreshAll();

    static GRaceLapTriggerSwitch& Get();
    static void Install(GRaceLapTriggerSwitch* trigger);

private:
    class GTrigger* mTrigger = nullptr;
};

namespace GRaceRouteUpkeep {

// The lap-trigger step: the new state (0 undecided, 1 held closed, 2 opened) for the racers'
// race percents. Nothing outside circuits or once opened.
int UpdateLapTrigger(GRaceStatus& race, GRaceLapTriggerSwitch& trigger, int state, const float* racePercents,
                     int count);
// The discovery step for one human racer's place on the road.
void DiscoverShortcuts(GRaceRoute& route, const GRacerRoadPlace& place);
// Both steps for the race status's racers (the human ones for the discovery).
void Run(GRaceStatus& race);

} // namespace GRaceRouteUpkeep
