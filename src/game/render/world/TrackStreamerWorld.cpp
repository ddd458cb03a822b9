// The region's world data as the track streamer sees it: the visible-section manager, the world
// zones and the scenery groups.
#include "game/render/world/TrackStreamerWorld.h"

#include "game/core/math/bVector.h"
#include "game/render/world/SceneryGroup.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/WorldZone.h"

#include <algorithm>

namespace {

// Holds no data of its own: the queries go to the VisibleSectionManager and WorldZoneManager
// singletons, and a miss becomes a plain value such as -1, false or 999.
class RegionTrackGeometryImpl final : public ITrackSectionGeometry {
public:
    int32_t LodOffset() override { return VisibleSectionManager::Get().LodOffset(); }
    int32_t FindVisibleSectionAt(float x, float y) override
    {
        // The height is given as 0, so within a layered boundary only a layer triangle lying below
        // 0 at this point can pick the level; otherwise the boundary's own section number is used.
        // A boundary whose section has no record also ends as -1.
        const VisibleSection* v = VisibleSectionManager::Get().FindSectionAt(x, y, 0.0f);
        return v != nullptr ? v->number : -1;
    }
    bool GetVisibleList(int32_t number, std::vector<int16_t>& out) override
    {
        const VisibleSection* v = VisibleSectionManager::Get().FindVisibleSection(number);
        if (v == nullptr)
            return false;
        // A negative count and one beyond the stored list are both clamped, because the iterator
        // range below must stay inside `list`. Count 3 in a list of 8 copies 3 numbers and leaves
        // the unused tail out.
        const size_t count = std::min(size_t(v->count < 0 ? 0 : v->count), v->list.size());
        out.assign(v->list.begin(), v->list.begin() + long(count));
        return true;
    }
    const DrivableBoundary* FindBoundary(int32_t number) override
    {
        return VisibleSectionManager::Get().FindBoundaryBySection(number);
    }
    float DistanceToBoundary(const DrivableBoundary* boundary, float x, float y) override
    {
        if (boundary == nullptr)
            return 999.0f;
        return VisibleSectionManager::DistanceToBoundary(*boundary, x, y, 999.0f);
    }
    float BoundaryGap(const DrivableBoundary* from, const DrivableBoundary* to) override
    {
        if (from == nullptr || to == nullptr)
            return 10000.0f;
        // Only the points of `from` are measured, so swapping the arguments can change the result.
        // A `from` without points gives 999.
        float best = 999.0f;
        for (int i = 0; i < from->PointCount(); ++i)
            best = std::min(best, VisibleSectionManager::DistanceToBoundary(*to, from->points[size_t(2 * i)],
                                                                           from->points[size_t(2 * i + 1)], 999.0f));
        return best;
    }
    void FindPredictionZones(float x, float y, std::vector<PredictionZone>& out) override
    {
        const bVector3 point{x, y, 0.0f};
        WorldZoneManager& zones = WorldZoneManager::Get();
        const WorldZoneRecord* zone = nullptr;
        // Each zone is visited once: the walk ends after the type's zone count.
        const size_t limit = zones.Index(kZoneStreamerPrediction).zones.size();
        for (size_t n = 0; n <= limit; ++n) {
            // The previous result goes back in to continue the walk; null starts it.
            zone = zones.FindZone(&point, kZoneStreamerPrediction, zone);
            if (zone == nullptr)
                break;
            PredictionZone p;
            p.height = zone->height;
            for (int i = 0; i < 4; ++i)
                p.sections[i] = int16_t(zone->sections[i]);
            out.push_back(p);
        }
    }
};

class RegionSceneryGroupsImpl final : public ITrackSceneryGroups {
public:
    void EnabledGroupSections(std::vector<int16_t>& out) override
    {
        int16_t numbers[638];
        const int n = ListEnabledGroupSections(numbers, 638);
        // A negative result counts as zero, since the end pointer must not come before `numbers`.
        out.insert(out.end(), numbers, numbers + std::max(n, 0));
    }
};

} // namespace

ITrackSectionGeometry& RegionTrackGeometry()
{
    // Built on the first call and shared by later callers, which works because the class has no
    // state.
    static RegionTrackGeometryImpl geometry;
    return geometry;
}

ITrackSceneryGroups& RegionSceneryGroups()
{
    static RegionSceneryGroupsImpl groups;
    return groups;
}
