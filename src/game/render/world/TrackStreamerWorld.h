#pragma once
// What the track streamer asks of the region's world data while it chooses sections: the visible
// sections and their drivable boundaries, the "STREAMER_PREDICTION" zones, and the section numbers
// of the enabled scenery groups. The owners of that data fill these interfaces and hand them to
// the streamer (TrackStreamer::SetWorld, TrackStreamer::SetSceneryGroups); the defaults here
// answer as for a region without that data.
#include <cstdint>
#include <vector>

struct DrivableBoundary;

class ITrackSectionGeometry {
public:
    virtual ~ITrackSectionGeometry() = default;
    // The LOD offset of the visible-section pack (10 by default).
    virtual int32_t LodOffset() { return 10; }
    // The number of the visible section containing (x, y), or -1 for none.
    virtual int32_t FindVisibleSectionAt(float x, float y) { (void)x, (void)y; return -1; }
    // The visible list of section `number` (the section numbers it sees, in order), moving that
    // visible section to the front of the lookup list; false when no visible section has the number.
    virtual bool GetVisibleList(int32_t number, std::vector<int16_t>& out)
    {
        (void)number, (void)out;
        return false;
    }
    // The drivable boundary of section `number`, or null.
    virtual const DrivableBoundary* FindBoundary(int32_t number) { (void)number; return nullptr; }
    // Distance from (x, y) to the boundary polygon: 0 inside, at most 999.
    virtual float DistanceToBoundary(const DrivableBoundary* boundary, float x, float y)
    {
        (void)boundary, (void)x, (void)y;
        return 999.0f;
    }
    // The smallest distance from any point of `from` to the polygon of `to` (each point's distance
    // capped at 999); 10000 when either is null.
    virtual float BoundaryGap(const DrivableBoundary* from, const DrivableBoundary* to)
    {
        (void)from, (void)to;
        return 10000.0f;
    }
    // The "STREAMER_PREDICTION" zones containing the ground point (x, y), in zone order.
    struct PredictionZone {
        float height = 0.0f;           // > 0: z >= h; < 0: z <= -h; 0: always
        int16_t sections[4] = {0, 0, 0, 0}; // ended by 0
    };
    virtual void FindPredictionZones(float x, float y, std::vector<PredictionZone>& out)
    {
        (void)x, (void)y, (void)out;
    }
};

class ITrackSceneryGroups {
public:
    virtual ~ITrackSceneryGroups() = default;
    // Appends the section numbers of the enabled scenery groups that have one (at most 638).
    virtual void EnabledGroupSections(std::vector<int16_t>& out) { (void)out; }
};

// The region's own world data: the visible-section manager, the world zones and the scenery
// groups (what the installed render world hands its streamer).
ITrackSectionGeometry& RegionTrackGeometry();
ITrackSceneryGroups& RegionSceneryGroups();
