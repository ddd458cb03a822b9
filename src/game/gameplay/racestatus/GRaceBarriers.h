#pragma once
// The race's barriers: the scenery groups that close the side roads of the event's track layout.
// The map is built from the layout's barrier splines ("BARRIER_SPLINE_%d", flag 1 for a negative
// number) and its extra group names (flag 1 for a name marked with a leading "*", which is not part
// of the name). Switching them on also switches the layout's race-start groups off and its
// with-barriers groups (and the event's own one) on, and lets the road network find the roads the
// barriers block; switching off undoes the road marks.
#include <cstdint>
#include <map>

class IEventParameters;

class GRaceBarriers {
public:
    // Attribute keys of the track layout and the event.
    static uint32_t BarriersKey();       // "Barriers": 16-bit spline numbers
    static uint32_t BarriersExtraKey();  // "BarriersExtra": group names
    static constexpr uint32_t kSwitchedOffKey = 0x94E09B38u;   // layout: "racestart", off for the race
    static constexpr uint32_t kSwitchedOnKey = 0xF4540F2Eu;    // layout: on with the barriers
    static constexpr uint32_t kEventGroupKey = 0x0496F811u;    // event: one more group on with them
    static constexpr const char* kSplineFormat = "BARRIER_SPLINE_%d";

    // Empties the map; with event parameters fills it from the track layout.
    void Build(IEventParameters* parameters);
    // With event parameters: the map's groups on with their flags, the layout's switched-off list
    // off, its switched-on list and the event's group on (flag 0), the road network's barrier marks
    // recomputed.
    void Enable(IEventParameters* parameters);
    // The layout's switched-off list off, the changes applied, the road network's barrier bits and
    // race-route marks cleared.
    void Disable(IEventParameters* parameters);
    void Clear() { mGroups.clear(); }

    // Scenery-group name hash (bStringHash) to flag.
    const std::map<uint32_t, uint8_t>& GetGroups() const { return mGroups; }
    int GetCount() const { return int(mGroups.size()); }

private:
    std::map<uint32_t, uint8_t> mGroups;
};
