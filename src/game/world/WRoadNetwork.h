#pragma once
// The road network: the drivable graph of the track, loaded from the road pack chunk (0x3B800) and
// used in place. One network exists at a time; its tables are process-wide and owned by this
// service. The pack's bytes stay as written: the group tree is resolved through positions, and the
// table addresses are bound natively when the pack is set up, so a pack reloaded at another
// address only rebinds.
//
// Besides the tables the service keeps a spatial index of the segments (the bounds of each
// segment's control points over a uniform bucket grid) that the nearest-segment search and the
// barrier marks use to find the segments near a point or along a line.
#include "game/core/group/UGroup.h"
#include "game/core/math/bVector.h"
#include "game/world/WRoadServices.h"
#include "game/world/WRoadTables.h"

#include <cstdint>
#include <span>
#include <vector>

class bChunk;
class bCubicSegment;

constexpr uint32_t kRoadPackChunkId = 0x3B800;
constexpr float kNearestSegmentWindows[3] = {32.0f, 80.0f, 160.0f};

// The restrictions a navigator passes to the nearest-segment search.
struct WRoadNavRestrictions {
    bool avoidJunctionLinks = false;
    bool routeOnly = false;         // follows the race route, or asks for route segments only
    bool avoidMismatch = false;     // segments whose flags 0x0002 and 0x0020 differ
    bool raceAllowedOnly = false;   // the race status decides
    bool avoidRestricted = false;   // flag 0x0002, and junction links without a lane to travel on
};

// Called with the road pack's tree when a pack is stored, and with null when it goes (the world
// grid reads its own data from it).
using WRoadPackListener = void (*)(const UGroup::Block* pack, uint32_t root);

class WRoadNetwork {
public:
    // ---- chunk loading and service life ----
    // The loader of the road pack chunk: true when it handled the id. A stored pack is handed to
    // the world grid (which reads its grid description). A pack whose counts or
    // indexes do not fit is refused with a message (see GetLastError) and the network stays
    // without a pack. When the service runs, a newly stored pack is set up at once.
    static bool LoadChunk(bChunk* chunk);
    // True for the road pack id; the world grid forgets the pack, the tables are cleared and the
    // network marked invalid.
    static bool UnloadChunk(bChunk* chunk);
    // Registers the loader with the chunk layer (idempotent).
    static void RegisterChunkLoader();
    // Service start: creates the service and sets the network up from the stored pack (marks
    // included); nothing when it runs already. The key is ignored.
    static void Init(uint32_t key);
    static void Shutdown();
    static bool Exists();
    static const char* GetLastError();

    static void SetTrackInfo(WRoadTrackInfo* track);
    static void SetPackListener(WRoadPackListener listener);
    static const UGroup::Block* GetPack();

    // ---- tables ----
    static bool IsValid();
    // Changes whenever tables are bound or dropped (a pack loaded or unloaded); the layout it
    // stands for (node segment lists, segment ends, roads and lengths) is not changed in between.
    static uint32_t GetLayoutStamp();
    static bool IsRaceRouteSet();
    static void SetRaceRouteFlag(bool on);
    static int GetNodeCount();
    static int GetSegmentCount();
    static int GetRoadCount();
    static int GetProfileCount();
    // Null for an index out of range.
    static RoadNode* GetNode(int index);
    static RoadSegment* GetSegment(int index);
    static RoadRecord* GetRoad(int index);
    static const RoadLaneProfile* GetProfile(int index);
    static const RoadLaneProfile& GetEmptyProfile();

    // ---- segment geometry ----
    static void GetSegmentPoint(const RoadSegment& segment, float t, bVector3* point);
    static void GetSegmentPointAndTangent(const RoadSegment& segment, float t, bVector3* point, bVector3* tangent);
    static void GetSegmentPointAndTangent(int segment, float t, bVector3* point, bVector3* tangent);
    static void GetSegmentDirection(const RoadSegment& segment, bVector3* dir);
    static void GetSegmentDirection(int segment, bVector3* dir);
    static void GetSegmentNodes(const RoadSegment& segment, RoadNode** node0, RoadNode** node1);
    static RoadNode* GetOtherNode(const RoadSegment& segment, const RoadNode* node);
    static RoadNode* GetOtherNode(int segment, const RoadNode* node);
    static const RoadLaneProfile& GetEndProfile(const RoadSegment& segment, int end);
    // Half the width of a segment's road: its farthest lane edge from the middle at either end.
    static float GetRoadHalfWidth(const RoadSegment& segment);
    static bool GetEndProfiles(const RoadSegment& segment, const RoadLaneProfile** p0, const RoadLaneProfile** p1);
    static void BuildSegmentCurve(const RoadSegment& segment, bCubicSegment* spline);
    // Returns t; the closest point of the chord goes to `closest`.
    static float ProjectOnChord(const RoadSegment& segment, const bVector3& point, bVector3* closest, bool clamp);
    static float RefineOnCurve(const bVector3& point, bVector3* closest, float* t, float step, const RoadSegment& segment);
    static float GetLateralOffset(const bVector3& point, const RoadSegment& segment);
    static float FindClosestSample(const RoadSegment& segment, const bVector3& point, bVector3* outPoint,
                                   bVector3* outTangent, float step);
    // The segment the restrictions allow nearest to the point and heading (headingWeight <= 0: by
    // distance only), or -1: searched in square windows of 32, 80 and 160 m, the first window that
    // holds an allowed segment deciding.
    static int FindNearestSegment(const WRoadNavRestrictions& restrictions, const bVector3& point,
                                  const bVector3& heading, float headingWeight, bVector3* outPoint, float* outT);
    // The score FindNearestSegment gives a segment (no restriction test); the closest curve point
    // and its t go to the outputs.
    static float ScoreSegment(const RoadSegment& segment, const bVector3& point, const bVector3& heading,
                              float headingWeight, bVector3* outPoint, float* outT);

    // ---- topology ----
    static RoadSegment* GetThroughSegment(const RoadNode* node, const RoadSegment* exclude);
    static RoadSegment* GetContinuation(const RoadNode* node, int excludeIndex, int* position);
    static bool NodeHasJunctionLink(const RoadNode* node);
    static bool RouteEntersNode(const RoadSegment& segment, const RoadNode* node);
    static int GetSegmentShortcutIndex(const RoadSegment& segment);
    static int GetBypassShortcutIndex(const RoadSegment& segment);
    static RoadNode* FindShortcutJunctionPartner(const RoadNode* node);
    // The road identifier for the police radio of the segment's road, 0 when out of range.
    static uint16_t GetRoadIdentifier(int segment);
    static bool IsSegmentInZone(int segment);
    // Whether travel along the segment (towards node 1, or towards node 0) runs against the race
    // route: the route is set and the segment is on it in the other direction.
    static bool RunsAgainstRoute(int segment, bool towardsNode1);

    // ---- race marks ----
    static void MarkShortcutRoads();
    static void ClearShortcutMarks();
    static void MarkShortcutSegments();
    static void MarkBarriers();
    static void ClearBarrierMarks();
    static void ResetRaceRoute();
    static void MarkRouteFromPath(std::span<const int> path);
    static void MarkRouteJunctionLinks();
    static int FindUnroutedShortcutSegment();
    // Whether the road network blocks travel from the node onto the segment: a race or player
    // barrier on it, or a one-way segment entered at its node 1. A null node tests the barriers
    // only.
    static bool IsBlocked(const RoadNode* from, const RoadSegment& segment);
    // Opens a race shortcut at the node: the race-route segments there lose their barrier marks, so
    // navigators and route searches that stop at barriers may pass through the node, and they stay
    // open when the barriers are marked again, until the race route is reset.
    static void OpenShortcutNode(int node);
    static bool IsShortcutNodeOpen(int node);
    // Forgets every opened shortcut node (a new road pack's node numbers are not the old one's).
    static void ForgetOpenShortcutNodes();
    static int GetShortcutOfPath(std::span<const int> path);
    // Number of chords of the curve a barrier line is tested against: max(4, ceil(length / 10 m)).
    static int GetBarrierChordCount(const RoadSegment& segment);
    // Whether the 2-D line (in the (z, -x) plane) crosses the segment's sampled curve.
    static bool BarrierCrossesSegment(const RoadSegment& segment, const bVector2& start, const bVector2& end);

    // ---- spatial index ----
    // Every segment whose control-point bounds touch the rectangle [x0, x1] x [z0, z1], ascending.
    static void CollectSegments(float x0, float z0, float x1, float z1, std::vector<int>* out);
};
