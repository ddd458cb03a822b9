/*
 * Collects the scenery groups that make up a race's barriers and switches them on, along with the
 * road network's marks. Build fills the map from the event's track layout and has to run before
 * Enable, which hands the map to the render world; the layout's own on and off lists are read from
 * the record again at each call. Disable leaves the map as it is, so a later Enable can use it
 * again.
 */
#include "game/gameplay/racestatus/GRaceBarriers.h"

#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/WRoadNetwork.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The event's track layout record (unbound without one).
Attrib::Gen::gameplay LayoutOf(IEventParameters* parameters)
{
    const Attrib::Gen::gameplay* event = parameters != nullptr ? parameters->GetAttributes() : nullptr;
    const uint32_t key = event != nullptr ? GRaceRead::CollectionRef(*event, GRaceKeys::kTrackLayout) : 0;
    // Key 0 means no event or no layout reference; callers then get an unbound record.
    return key != 0 ? Attrib::Gen::gameplay(key) : Attrib::Gen::gameplay();
}

// Every non-empty name of a list of group names, as its string hash.
template <class F>
void ForEachGroup(const Attrib::Gen::gameplay& record, uint32_t key, F&& f)
{
    const uint32_t n = record.GetLength(key);
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = record.GetText(key, i);
        if (name[0] != '\0')
            f(bStringHash(name));
    }
}

void SwitchOffRaceStartGroups(const Attrib::Gen::gameplay& layout)
{
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    ForEachGroup(layout, GRaceBarriers::kSwitchedOffKey, [&](uint32_t hash) { world.DisableSceneryGroup(hash); });
}

} // namespace

uint32_t GRaceBarriers::BarriersKey() { return UCrc32::Constant("Barriers"); }
uint32_t GRaceBarriers::BarriersExtraKey() { return UCrc32::Constant("BarriersExtra"); }

void GRaceBarriers::Build(IEventParameters* parameters)
{
    mGroups.clear();
    if (parameters == nullptr)
        return;
    const Attrib::Gen::gameplay layout = LayoutOf(parameters);
    const uint32_t splines = layout.GetLength(BarriersKey());
    for (uint32_t i = 0; i < splines; ++i) {
        const int number = layout.Read<int16_t>(BarriersKey(), i);
        char name[32];
        std::snprintf(name, sizeof name, kSplineFormat, std::abs(number));
        // A layout entry of -12 gives BARRIER_SPLINE_12 with flag 1, and 12 gives the same name
        // with flag 0. When both occur the later entry decides, since the map holds one flag per
        // hash.
        mGroups[bStringHash(name)] = number < 0 ? 1 : 0;
    }
    const uint32_t extras = layout.GetLength(BarriersExtraKey());
    for (uint32_t i = 0; i < extras; ++i) {
        const char* name = layout.GetText(BarriersExtraKey(), i);
        const bool marked = name[0] == '*';
        // Extras come after the splines, so an extra that names the same group replaces its flag.
        // "*GATE" is stored under the hash of GATE with flag 1.
        mGroups[bStringHash(marked ? name + 1 : name)] = marked ? 1 : 0;
    }
}

void GRaceBarriers::Enable(IEventParameters* parameters)
{
    if (parameters == nullptr)
        return;
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    if (!mGroups.empty()) {
        std::vector<uint32_t> hashes;
        std::vector<uint8_t> flags;
        hashes.reserve(mGroups.size());
        flags.reserve(mGroups.size());
        for (const auto& [hash, flag] : mGroups) {
            hashes.push_back(hash);
            flags.push_back(flag);
        }
        // Both arrays are filled in one pass, so flag i belongs to hash i.
        world.EnableSceneryGroups(hashes.data(), flags.data(), int(hashes.size()));
    }
    const Attrib::Gen::gameplay layout = LayoutOf(parameters);
    // Off comes before on, so a group named in both lists gets the enabling call last.
    SwitchOffRaceStartGroups(layout);
    ForEachGroup(layout, kSwitchedOnKey, [&](uint32_t hash) { world.EnableSceneryGroup(hash, 0); });
    if (const Attrib::Gen::gameplay* event = parameters->GetAttributes()) {
        const char* own = event->GetText(kEventGroupKey);
        if (own[0] != '\0')
            world.EnableSceneryGroup(bStringHash(own), 0);
    }
    // The roads the barriers now cross are blocked for the race.
    WRoadNetwork::MarkBarriers();
}

void GRaceBarriers::Disable(IEventParameters* parameters)
{
    // LayoutOf accepts null, and the road marks are cleared with or without parameters.
    SwitchOffRaceStartGroups(LayoutOf(parameters));
    Seam<IRenderWorld>::Get().ApplySceneryGroupChanges();
    WRoadNetwork::ClearBarrierMarks();
    WRoadNetwork::ResetRaceRoute();
}
