/*
 * Run gathers the racers' race percents, feeds the road places of human racers to the shortcut
 * discovery and then moves the lap trigger on by one step. The lap trigger's state is kept by the
 * race status: Run reads it before the step and stores the answer after it. The trigger itself is
 * reached through a replaceable switch that remembers what its last Find returned, so Find has to
 * come before the enabled test and the switching.
 */
#include "game/gameplay/racestatus/GRaceRouteUpkeep.h"

#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/world/WRoadNetwork.h"

namespace {
GRaceLapTriggerSwitch gDefaultSwitch;
// Borrowed: Install stores the pointer without taking ownership, so an installed switch must
// outlive its use. Null makes Get fall back to gDefaultSwitch.
GRaceLapTriggerSwitch* gSwitch = nullptr;
} // namespace

GRaceLapTriggerSwitch& GRaceLapTriggerSwitch::Get() { return gSwitch != nullptr ? *gSwitch : gDefaultSwitch; }
void GRaceLapTriggerSwitch::Install(GRaceLapTriggerSwitch* trigger) { gSwitch = trigger; }

bool GRaceLapTriggerSwitch::Find(GRaceStatus& race)
{
    GTrigger* trigger = GTrigger::FindRaceFinish(race.GetEventParameters());
    // A trigger without the finish-line flag counts as not found. A failed search also drops the
    // trigger of an earlier one, so IsEnabled then answers false and SetEnabled does nothing.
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

// The state goes from 0 to 1 when the trigger is found enabled while no racer is past the
// threshold, and to 2 when it is found disabled once one is. Without a trigger the state stays, so
// the next call tries again.
int UpdateLapTrigger(GRaceStatus& race, GRaceLapTriggerSwitch& trigger, int state, const float* racePercents,
                     int count)
{
    const GRaceEventValues& event = race.GetEventValues();
    if (!event.hasParameters || !event.looping || state == 2 || event.numLaps <= 0)
        return state;
    // Three laps give 25 percent and five give 15; the lap check above keeps zero out of the
    // divisor. A racer exactly on the threshold is not above it.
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
    // On the entrance of a shortcut of the tables: revealed, and its node opened to the network's
    // navigators.
    constexpr uint16_t kEntranceMarks = kSegBypassed | kSegOnRoute | kSegRouteEntry;
    if ((s->flags & kEntranceMarks) == kEntranceMarks) {
        const int index = route.FindShortcut(s->road);
        if (index != kRaceNoShortcut) {
            if (!route.IsShortcutRevealed(index))
                route.RevealShortcut(index);
            // Done on each call while the racer is on the entrance, not only at the first reveal.
            WRoadNetwork::OpenShortcutNode(GRaceRoute::ForkNodeOf(place.segment));
        }
    }
    // On the route before a fork: a marked shortcut whose entrance lies across a junction link of
    // the node ahead is approached.
    if (!s->Has(kSegOnRoute) || !s->Has(kSegRouteEntry))
        return;
    // The route may run against the segment's own direction, so the forward flag picks the end
    // node that lies ahead.
    const int aheadIndex = s->Has(kSegRouteForward) ? s->node[1] : s->node[0];
    const RoadNode* ahead = WRoadNetwork::GetNode(aheadIndex);
    constexpr uint16_t kRouteLink = kSegJunctionLink | kSegOnRoute;
    for (int k = 0; ahead != nullptr && k < ahead->SegmentCount(); ++k) {
        const RoadSegment* c = WRoadNetwork::GetSegment(ahead->segments[k]);
        if (c == nullptr || (c->flags & kRouteLink) != kRouteLink || WRoadNetwork::IsBlocked(ahead, *c))
            continue;
        const int beyond = c->node[0] == aheadIndex ? c->node[1] : c->node[0];
        const int entrance = GRaceRoute::FindEntranceAt(beyond, true, &route);
        const RoadSegment* e = entrance >= 0 ? WRoadNetwork::GetSegment(entrance) : nullptr;
        const int index = e != nullptr ? route.FindShortcut(e->road) : kRaceNoShortcut;
        if (index != kRaceNoShortcut && route.IsShortcutMarked(index) && !route.IsShortcutApproached(index))
            route.SetShortcutApproached(index);
    }
}

void Run(GRaceStatus& race)
{
    const int count = race.GetRacerCount();
    float percents[8] = {};
    for (int i = 0; i < count && i < 8; ++i) {
        GRacerInfo* racer = race.GetRacerInfoByIndex(i);
        // Stored before the human test, because a computer racer's progress can open the lap
        // trigger too.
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
