#include "game/gameplay/racestatus/GRaceRouteUpkeep.h"

#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/world/WRoadNetwork.h"

namespace {
GRaceLapTriggerSwitch gDefaultSwitch;
GRaceLapTriggerSwitch* gSwitch = nullptr;

// The shortcut table index of a route segment's shortcut road, 255 when it is none or not in
// the tables.
int TableIndexOf(const GRaceRoute& route, const RoadSegment& s)
{
    if (!s.Has(kSegShortcut) || !s.Has(kSegOnRoute))
        return kRaceNoShortcut;
    return route.FindShortcut(s.road);
}
} // namespace

GRaceLapTriggerSwitch& GRaceLapTriggerSwitch::Get() { return gSwitch != nullptr ? *gSwitch : gDefaultSwitch; }
void GRaceLapTriggerSwitch::Install(GRaceLapTriggerSwitch* trigger) { gSwitch = trigger; }

bool GRaceLapTriggerSwitch::Find(GRaceStatus& race)
{
    GTrigger* trigger = GTrigger::FindRaceFinish(race.GetEventParameters());
    mTrigger = trigger != nullptr && (trigger->GetFlags() & GTrigger::kFinishLine) != 0 ? trigger : nullptr;
    return mTrigger != nullptr;
}

bool GRaceLapTriggerSwitch::IsEnabled() { return mTrigger != nullptr && mTrigger->IsEnabled(); }

void GRaceLapTriggerSwitch::SetEnabled(bool on)
{
    if (mTrigger != nullptr)
        mTrigger->SetEnabled(on);
}

void GRaceLapTriggerSwitch::RefreshAll() { GTrigger::RefreshAll(); }

namespace GRaceRouteUpkeep {

int UpdateLapTrigger(GRaceStatus& race, GRaceLapTriggerSwitch& trigger, int state, const float* racePercents,
                     int count)
{
    const GRaceEventValues& event = race.GetEventValues();
    if (!event.hasParameters || !event.looping || state == 2 || event.numLaps <= 0)
        return state;
    const float threshold = 75.0f / float(event.numLaps);
    bool above = false;
    for (int i = 0; i < count; ++i)
        above = above || racePercents[i] > threshold;
    if (!above) {
        if (state == 0 && trigger.Find(race) && trigger.IsEnabled()) {
            trigger.SetEnabled(false);
            trigger.RefreshAll();
            return 1;
        }
        return state;
    }
    if (trigger.Find(race) && !trigger.IsEnabled()) {
        trigger.SetEnabled(true);
        trigger.RefreshAll();
        return 2;
    }
    return state;
}

void DiscoverShortcuts(GRaceRoute& route, const GRacerRoadPlace& place)
{
    if (!place.onSegment)
        return;
    const RoadSegment* s = WRoadNetwork::GetSegment(place.segment);
    if (s == nullptr)
        return;
    // On a shortcut road of the tables: revealed.
    const int index = TableIndexOf(route, *s);
    if (index != kRaceNoShortcut && !route.IsShortcutRevealed(index))
        route.RevealShortcut(index);
    // On the route before a fork: a marked shortcut leaving the node ahead is approached.
    if (!s->Has(kSegOnRoute) || index != kRaceNoShortcut)
        return;
    const RoadNode* ahead = WRoadNetwork::GetNode(place.towardsNode1 ? s->node[1] : s->node[0]);
    if (ahead == nullptr || ahead->SegmentCount() < 3)
        return;
    for (int k = 0; k < ahead->SegmentCount(); ++k) {
        const RoadSegment* c = WRoadNetwork::GetSegment(ahead->segments[k]);
        if (c == nullptr || c == s || c->Has(kSegRaceBarrier) || c->Has(kSegPlayerBarrier))
            continue;
        const int other = TableIndexOf(route, *c);
        if (other != kRaceNoShortcut && route.IsShortcutMarked(other) && !route.IsShortcutApproached(other))
            route.SetShortcutApproached(other);
    }
}

void Run(GRaceStatus& race)
{
    const int count = race.GetRacerCount();
    float percents[8] = {};
    for (int i = 0; i < count && i < 8; ++i) {
        GRacerInfo* racer = race.GetRacerInfoByIndex(i);
        percents[i] = racer->GetRacePercent();
        if (!race.IsHumanRacer(*racer))
            continue;
        ISimable* object = GRaceServices::Get().Resolve(racer->GetHandle());
        if (object != nullptr)
            DiscoverShortcuts(race.Route(), GRaceRoadLocator::Get().Locate(object));
    }
    race.SetLapTriggerState(
        UpdateLapTrigger(race, GRaceLapTriggerSwitch::Get(), race.GetLapTriggerState(), percents, count < 8 ? count : 8));
}

} // namespace GRaceRouteUpkeep
