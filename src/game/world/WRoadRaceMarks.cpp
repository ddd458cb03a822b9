// The race marks written into the road network's segment and road records when a race is set up:
// shortcut roads, barrier blocks and the race route.
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>


namespace {

// The shortcut nodes opened since the race route was last reset (ascending).
std::vector<uint16_t> gOpenShortcutNodes;

// Exempts only segments on the race route, so a side road that merely meets an opened node still
// takes its barrier. MarkBarriers asks this to keep what OpenShortcutNode lifted when it rebuilds
// the marks.
bool AtOpenShortcutNode(const RoadSegment& s)
{
    return s.Has(kSegOnRoute) && (WRoadNetwork::IsShortcutNodeOpen(s.node[0]) || WRoadNetwork::IsShortcutNodeOpen(s.node[1]));
}

// Where a temporary navigator placed at a race position lands: it avoids junction links and
// weighs the heading fully.
int PlaceAt(const GRacePlace& place)
{
    WRoadNavRestrictions restrictions;
    restrictions.avoidJunctionLinks = true;
    bVector3 point;
    float t;
    return WRoadNetwork::FindNearestSegment(restrictions, place.position, place.heading, 1.0f, &point, &t);
}

// Drops the height and turns a world point into the plane of the barrier lines: world (3, 5, 7)
// becomes (7, -3).
bVector2 Plane(const bVector3& p)
{
    return {p.z, -p.x};
}

} // namespace

// Solves a0 + t*r = b0 + u*s with 2-D cross products. Lines that only touch at an end count as
// crossing. Example: (0,0)-(10,0) against (4,-2)-(4,2) gives denom 40, t = 16/40 = 0.4 and u =
// 20/40 = 0.5, a hit.
bool WBarrierLinesIntersect(const bVector2& a0, const bVector2& a1, const bVector2& b0, const bVector2& b1)
{
    const float rx = a1.x - a0.x, ry = a1.y - a0.y;
    const float sx = b1.x - b0.x, sy = b1.y - b0.y;
    const float denom = rx * sy - ry * sx;
    // Zero also covers a line of no length and two lines lying on top of each other; all of these
    // report no crossing, and the divisions below are never reached.
    if (denom == 0.0f)
        return false;
    const float qx = b0.x - a0.x, qy = b0.y - a0.y;
    const float t = (qx * sy - qy * sx) / denom;
    const float u = (qx * ry - qy * rx) / denom;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// Every mark walks the tables only while the network is valid: a pack counting segments but no
// nodes leaves them unbound.

// ---- shortcuts ----

void WRoadNetwork::ClearShortcutMarks()
{
    if (!IsValid())
        return;
    for (int i = 0; i < GetSegmentCount(); ++i)
        GetSegment(i)->flags &= uint16_t(~kSegShortcut);
    for (int i = 0; i < GetRoadCount(); ++i)
        GetRoad(i)->shortcut = 255;
}

// Copies the mark of each road down to its segments, so a path walk can test a flag on the
// segment. It sets flags but clears none, so old ones must be gone before it runs.
void WRoadNetwork::MarkShortcutSegments()
{
    if (!IsValid())
        return;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        RoadSegment* s = GetSegment(i);
        const RoadRecord* road = GetRoad(s->road);
        if (road && road->shortcut != 255)
            s->flags |= kSegShortcut;
    }
}

// The order matters: old marks go first, the roads get their shortcut index next, and the segments
// copy it last. With no race the network ends up without shortcut marks. When two shortcuts land
// on one road, the later index stays.
void WRoadNetwork::MarkShortcutRoads()
{
    ClearShortcutMarks();
    IRaceStatus* race = WRoadNetworkRaceStatus();
    if (race && race->HasRaceParameters()) {
        const int count = race->GetShortcutCount();
        for (int i = 0; i < count; ++i) {
            const GRacePlace place = race->GetShortcut(i);
            // An invalid place is skipped but still uses up its number, so the stored index keeps
            // matching the race's own list.
            const RoadSegment* s = place.valid ? GetSegment(PlaceAt(place)) : nullptr;
            if (RoadRecord* road = s ? GetRoad(s->road) : nullptr)
                road->shortcut = uint8_t(std::min(i, 255));
        }
    }
    MarkShortcutSegments();
}

// Meaningful only once both the shortcut marks and the route marks are written. It returns the
// lowest matching index; -1 means none is left or the network is invalid.
int WRoadNetwork::FindUnroutedShortcutSegment()
{
    if (!IsValid())
        return -1;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        const RoadSegment* s = GetSegment(i);
        if (s->Has(kSegShortcut) && !s->Has(kSegOnRoute))
            return i;
    }
    return -1;
}

// The first shortcut segment along the path decides, even if the path later crosses another. The
// result 255 is the same "none" that the road records use.
int WRoadNetwork::GetShortcutOfPath(std::span<const int> path)
{
    for (int index : path) {
        const RoadSegment* s = GetSegment(index);
        if (s && s->Has(kSegShortcut))
            return GetSegmentShortcutIndex(*s);
    }
    return 255;
}

bool WRoadNetwork::IsBlocked(const RoadNode* from, const RoadSegment& segment)
{
    if (segment.Has(kSegRaceBarrier) || segment.Has(kSegPlayerBarrier))
        return true;
    // A one-way segment is closed to whoever enters at node 1. A loop with the same node at both
    // ends is let through, because entering it at node 1 is also entering at node 0. A null `from`
    // skips this direction test.
    return from != nullptr && segment.Has(kSegOneWay) && from == GetNode(segment.node[1]) &&
           segment.node[0] != segment.node[1];
}

bool WRoadNetwork::IsShortcutNodeOpen(int node)
{
    // The sign is checked before the cast, since -1 would turn into 65535. The search relies on
    // the list being kept ascending.
    return node >= 0 && std::binary_search(gOpenShortcutNodes.begin(), gOpenShortcutNodes.end(), uint16_t(node));
}

// Works at once and for later: the barrier flags are lifted from the node's route segments now,
// and the remembered node makes the next MarkBarriers leave them open.
void WRoadNetwork::OpenShortcutNode(int node)
{
    const RoadNode* n = IsValid() ? GetNode(node) : nullptr;
    if (n == nullptr)
        return;
    // Inserting at the upper bound keeps the list sorted, and the check before it keeps duplicates
    // out.
    if (!IsShortcutNodeOpen(node))
        gOpenShortcutNodes.insert(std::upper_bound(gOpenShortcutNodes.begin(), gOpenShortcutNodes.end(), uint16_t(node)),
                                  uint16_t(node));
    for (int k = 0; k < n->SegmentCount(); ++k)
        if (RoadSegment* s = GetSegment(n->segments[k]); s != nullptr && s->Has(kSegOnRoute))
            s->flags &= uint16_t(~(kSegRaceBarrier | kSegPlayerBarrier));
}

// ---- barriers ----

void WRoadNetwork::ClearBarrierMarks()
{
    if (!IsValid())
        return;
    for (int i = 0; i < GetSegmentCount(); ++i)
        GetSegment(i)->flags &= uint16_t(~(kSegRaceBarrier | kSegPlayerBarrier));
}

int WRoadNetwork::GetBarrierChordCount(const RoadSegment& segment)
{
    // One chord for each started 10 m, but at least four: 35 m gives 4, 72 m gives 8.
    return std::max(4, int(std::ceil(segment.Length() / 10.0f)));
}

// Replaces the curve by chords that share their end points, so the polyline has no gaps a barrier
// line could slip through.
bool WRoadNetwork::BarrierCrossesSegment(const RoadSegment& segment, const bVector2& start, const bVector2& end)
{
    const int n = GetBarrierChordCount(segment);
    bVector3 p;
    GetSegmentPoint(segment, 0.0f, &p);
    bVector2 last = Plane(p);
    for (int i = 1; i <= n; ++i) {
        GetSegmentPoint(segment, float(i) / float(n), &p);
        const bVector2 next = Plane(p);
        if (WBarrierLinesIntersect(start, end, last, next))
            return true;
        last = next;
    }
    return false;
}

// Run this after the route is marked, because the exemption for opened nodes reads kSegOnRoute.
// The old marks are cleared before the early return, so a missing track leaves no barriers behind.
void WRoadNetwork::MarkBarriers()
{
    ClearBarrierMarks();
    std::vector<int> exemptRoads;
    IRaceStatus* race = WRoadNetworkRaceStatus();
    if (race && race->HasRaceParameters()) {
        const int count = race->GetBarrierExemptionCount();
        for (int i = 0; i < count; ++i) {
            const RoadSegment* s = GetSegment(PlaceAt(race->GetBarrierExemption(i)));
            // A place that finds no segment is stored as -1; the `s->road != -1` test below stops
            // segments without a road from matching it.
            exemptRoads.push_back(s ? s->road : -1);
        }
    }
    WRoadTrackInfo* track = WRoadNetworkTrackInfo();
    if (!track || !IsValid())
        return;
    std::vector<int> candidates;
    const int lines = track->GetBarrierLineCount();
    for (int b = 0; b < lines; ++b) {
        const WBarrierLine line = track->GetBarrierLine(b);
        if (!line.enabled)
            continue;
        // The line's 2-D points are (z, -x): back to world x and z for the index.
        const float xa = -line.start.y, xb = -line.end.y, za = line.start.x, zb = line.end.x;
        // The bounding box only narrows the choice; the chord test decides. A line may run in
        // either direction, hence min and max.
        CollectSegments(std::min(xa, xb), std::min(za, zb), std::max(xa, xb), std::max(za, zb), &candidates);
        for (int i : candidates) {
            RoadSegment* s = GetSegment(i);
            if (!BarrierCrossesSegment(*s, line.start, line.end))
                continue;
            if (s->road != -1 && std::find(exemptRoads.begin(), exemptRoads.end(), int(s->road)) != exemptRoads.end())
                continue;
            if (AtOpenShortcutNode(*s))
                continue;
            // The flags add up: a segment crossed by a race line and a player line carries both.
            s->flags |= line.player ? kSegPlayerBarrier : kSegRaceBarrier;
        }
    }
}

// ---- race route ----

void WRoadNetwork::ForgetOpenShortcutNodes() { gOpenShortcutNodes.clear(); }

// Since the opened nodes are forgotten here, barriers they had lifted return at the next
// MarkBarriers.
void WRoadNetwork::ResetRaceRoute()
{
    SetRaceRouteFlag(false);
    ForgetOpenShortcutNodes();
    if (!IsValid())
        return;
    for (int i = 0; i < GetSegmentCount(); ++i)
        GetSegment(i)->flags &= uint16_t(~(kSegOnRoute | kSegRouteForward));
    SetRaceRouteFlag(false);
    for (int i = 0; i < GetRoadCount(); ++i)
        GetRoad(i)->distanceWeight = 256;
}

// Adds to the marks already present; clearing them is up to ResetRaceRoute. Example: s with nodes
// (4,7) followed by (7,9) shares node 7, so both run forward; followed by (9,7), the second runs
// backward. A path of one segment gets no direction.
void WRoadNetwork::MarkRouteFromPath(std::span<const int> path)
{
    for (size_t k = 0; k < path.size(); ++k) {
        RoadSegment* s = GetSegment(path[k]);
        if (!s)
            continue;
        s->flags |= kSegOnRoute;
        if (k + 1 >= path.size())
            continue;
        RoadSegment* next = GetSegment(path[k + 1]);
        if (!next)
            continue;
        // The route leaves s through the node it shares with the next segment.
        if (s->node[0] == next->node[0] || s->node[0] == next->node[1])
            s->flags &= uint16_t(~kSegRouteForward);
        else
            s->flags |= kSegRouteForward;
        // The next segment's direction is set from the node it is entered by, which is how the
        // last segment of the path gets one.
        if (next->node[0] == s->node[0] || next->node[0] == s->node[1])
            next->flags |= kSegRouteForward;
        else
            next->flags &= uint16_t(~kSegRouteForward);
    }
}

// Needs the route and the barrier marks in place, as it reads both and leaves barred links off the
// route.
void WRoadNetwork::MarkRouteJunctionLinks()
{
    if (!IsValid())
        return;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        const RoadSegment* s = GetSegment(i);
        if (!s->Has(kSegOnRoute) || !s->Has(kSegRouteEntry))
            continue;
        RoadNode* n0 = GetNode(s->node[0]);
        RoadNode* n1 = GetNode(s->node[1]);
        RoadNode* q = nullptr;
        // q is the node where the route enters s: node 0 when it runs forward, node 1 when
        // backward. It must be a real junction, with more than two segments.
        if (n0->SegmentCount() > 2 && s->Has(kSegRouteForward))
            q = n0;
        else if (n1->SegmentCount() > 2 && !s->Has(kSegRouteForward))
            q = n1;
        if (!q)
            continue;
        for (int k = 0; k < q->SegmentCount(); ++k) {
            RoadSegment* link = GetSegment(q->segments[k]);
            if (!link->Has(kSegJunctionLink) || link->Has(kSegRaceBarrier) || link->Has(kSegPlayerBarrier))
                continue;
            RoadNode* r = GetOtherNode(*link, q);
            const RoadSegment* u = GetThroughSegment(r, nullptr);
            // A link joins only if the segment beyond its far node r is on the route and the route
            // enters r there. Links already on the route keep their direction.
            if (!u || !u->Has(kSegOnRoute) || !RouteEntersNode(*u, r) || link->Has(kSegOnRoute))
                continue;
            link->flags |= kSegOnRoute;
            // The link is travelled towards q, so it runs forward exactly when q is its node 1.
            if (GetNode(link->node[1]) == q)
                link->flags |= kSegRouteForward;
            else
                link->flags &= uint16_t(~kSegRouteForward);
        }
    }
}
