// Road network geometry (segment curves, chord projections, lateral offsets), the nearest-segment
// search and the topology questions at nodes.
#include "game/core/math/bCubicSegment.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>


namespace {

// Evaluates road segments as straight chords or cubic Bezier curves, finds the segment that best
// fits a point and heading, and answers how segments meet at nodes. The search gathers candidates
// from a series of windows, drops those the restrictions refuse, then scores the rest by
// projecting the point on the chord and refining along the curve. The parameter t runs from 0 at
// node 0 to 1 at node 1, and lateral offsets are measured along (tz, 0, -tx) of the tangent. The
// curve and chord code reads both end nodes without a null test, so a segment passed to it must
// have both.
void ControlPoints(const RoadSegment& s, bVector3 p[4])
{
    p[0] = WRoadNetwork::GetNode(s.node[0])->Position();
    p[3] = WRoadNetwork::GetNode(s.node[1])->Position();
    bVector3 h0, h1;
    s.GetHandle(0, &h0);
    s.GetHandle(1, &h1);
    // Each handle is an offset from its own node, so the second is added to p[3] as well and has
    // to point back into the segment.
    p[1] = p[0] + h0;
    p[2] = p[3] + h1;
}

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

bVector3 Normalized(const bVector3& v)
{
    bVector3 out;
    bNormalizeOrZero(&v, &out);
    return out;
}

// The horizontal unit vector (tz, 0, -tx); a zero tangent leaves it zero.
bVector3 LateralAxis(const bVector3& tangent)
{
    // Height is left out of the length, so a sloping tangent still gives a unit axis. A tangent
    // along +z gives (1, 0, 0).
    const float len = std::sqrt(tangent.z * tangent.z + tangent.x * tangent.x);
    if (len == 0.0f)
        return {tangent.z, 0.0f, -tangent.x};
    return {tangent.z / len, 0.0f, -tangent.x / len};
}

float DistanceXZ(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// The lateral extent [lo, hi] of the road at one end, on the chord frame: the outer edges of the
// first and the last lane of the end's profile.
void EndExtent(const RoadSegment& s, int end, float* lo, float* hi)
{
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(s, end);
    const int n = p.Count();
    *lo = *hi = 0.0f;
    if (n == 0)
        return;
    // Swapping mirrors the whole profile about the chord, and each end has its own flag.
    const bool swap = s.Has(end == 1 ? kSegSwapSidesTo1 : kSegSwapSidesTo0);
    const int lanes[2] = {0, n - 1};
    bool first = true;
    for (int lane : lanes) {
        const uint32_t word = p.lanes[lane];
        float centre = RoadLaneProfile::LaneOffset(word);
        // Lanes before the split lie on the negative side, though their offset is negated only
        // here. With a split of 1, lane 0 at offset 2 and 4 wide covers -4 to 0.
        if (lane < p.Split())
            centre = -centre;
        if (swap)
            centre = -centre;
        const float half = 0.5f * RoadLaneProfile::LaneWidth(word);
        const float a = std::min(centre - half, centre + half), b = std::max(centre - half, centre + half);
        *lo = first ? a : std::min(*lo, a);
        *hi = first ? b : std::max(*hi, b);
        first = false;
    }
}

// Whether a junction link has no traffic lane on the travel side at the end the heading points to.
bool LinkHasNoLaneAhead(const RoadSegment& s, const bVector3& heading)
{
    bVector3 dir;
    WRoadNetwork::GetSegmentDirection(s, &dir);
    // A heading at right angles to the chord counts as pointing to node 1. The travel side is 1 at
    // end 1 and 0 at end 0, each reversed by that end's swap flag.
    if (bDot(&dir, &heading) >= 0.0f) {
        const int side = s.Has(kSegSwapSidesTo1) ? 0 : 1;
        return WRoadNetwork::GetEndProfile(s, 1).CountTrafficLanes(side) == 0;
    }
    const int side = s.Has(kSegSwapSidesTo0) ? 1 : 0;
    return WRoadNetwork::GetEndProfile(s, 0).CountTrafficLanes(side) == 0;
}

// The restrictions are independent and the first that applies refuses the segment. The index must
// be that of s, because the race status is asked by index.
bool Excluded(const WRoadNavRestrictions& r, const RoadSegment& s, int index, const bVector3& heading, float w)
{
    if (r.avoidJunctionLinks && s.Has(kSegJunctionLink))
        return true;
    if (r.routeOnly && !s.Has(kSegOnRoute))
        return true;
    if (r.avoidMismatch && s.Has(kSegRestricted) != s.Has(kSegRestrictedPair))
        return true;
    if (r.raceAllowedOnly) {
        IRaceStatus* race = WRoadNetworkRaceStatus();
        // With no race status this restriction refuses nothing.
        if (race && !race->IsSegmentAllowed(index))
            return true;
    }
    if (r.avoidRestricted) {
        if (s.Has(kSegRestricted))
            return true;
        // A zero heading would make the dot product 0 and so pick end 1 for every link, hence the
        // link test is skipped without a real heading.
        const bool headed = heading.x != 0.0f || heading.y != 0.0f || heading.z != 0.0f;
        if (s.Has(kSegJunctionLink) && w > 0.0f && headed && LinkHasNoLaneAhead(s, heading))
            return true;
    }
    return false;
}

} // namespace

// ---- segment geometry ----

void WRoadNetwork::GetSegmentPoint(const RoadSegment& segment, float t, bVector3* point)
{
    t = Clamp01(t);
    const bVector3 n0 = GetNode(segment.node[0])->Position();
    const bVector3 n1 = GetNode(segment.node[1])->Position();
    // The ends are the nodes themselves, exactly.
    if (t == 0.0f) {
        *point = n0;
        return;
    }
    if (t == 1.0f) {
        *point = n1;
        return;
    }
    // A straight segment skips the handles altogether.
    if (!segment.IsCurved()) {
        *point = n0 + (n1 - n0) * t;
        return;
    }
    bVector3 p[4];
    ControlPoints(segment, p);
    const float u = 1.0f - t;
    // The four weights add up to 1 for every t; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
    *point = p[0] * b0 + p[1] * b1 + p[2] * b2 + p[3] * b3;
}

void WRoadNetwork::GetSegmentPointAndTangent(const RoadSegment& segment, float t, bVector3* point, bVector3* tangent)
{
    t = Clamp01(t);
    GetSegmentPoint(segment, t, point);
    if (!segment.IsCurved()) {
        GetSegmentDirection(segment, tangent);
        return;
    }
    bVector3 p[4];
    ControlPoints(segment, p);
    const float u = 1.0f - t;
    // The derivative of the Bezier curve. If the handle at node 0 has no length, the derivative at
    // t = 0 is zero and the tangent there has no direction.
    const bVector3 d = (p[1] - p[0]) * (3.0f * u * u) + (p[2] - p[1]) * (6.0f * u * t) + (p[3] - p[2]) * (3.0f * t * t);
    *tangent = Normalized(d);
}

void WRoadNetwork::GetSegmentPointAndTangent(int segment, float t, bVector3* point, bVector3* tangent)
{
    // The result of GetSegment is dereferenced at once, so the index must name an existing
    // segment.
    GetSegmentPointAndTangent(*GetSegment(segment), t, point, tangent);
}

// This is the direction of the chord from node 0 to node 1, for curved segments too; use
// GetSegmentPointAndTangent for the direction at a point.
void WRoadNetwork::GetSegmentDirection(const RoadSegment& segment, bVector3* dir)
{
    *dir = Normalized(GetNode(segment.node[1])->Position() - GetNode(segment.node[0])->Position());
}

void WRoadNetwork::GetSegmentDirection(int segment, bVector3* dir)
{
    GetSegmentDirection(*GetSegment(segment), dir);
}

void WRoadNetwork::GetSegmentNodes(const RoadSegment& segment, RoadNode** node0, RoadNode** node1)
{
    *node0 = GetNode(segment.node[0]);
    *node1 = GetNode(segment.node[1]);
}

RoadNode* WRoadNetwork::GetOtherNode(const RoadSegment& segment, const RoadNode* node)
{
    RoadNode* n0 = GetNode(segment.node[0]);
    // A node that is not an end of the segment, or null, yields node 0.
    return node == n0 ? GetNode(segment.node[1]) : n0;
}

RoadNode* WRoadNetwork::GetOtherNode(int segment, const RoadNode* node)
{
    return GetOtherNode(*GetSegment(segment), node);
}

// Any end other than 1 means node 0. A missing node or profile gives the shared empty profile, so
// callers need no null test.
const RoadLaneProfile& WRoadNetwork::GetEndProfile(const RoadSegment& segment, int end)
{
    const RoadNode* node = GetNode(segment.node[end == 1 ? 1 : 0]);
    const RoadLaneProfile* profile = node ? GetProfile(node->profile) : nullptr;
    return profile ? *profile : GetEmptyProfile();
}

// The largest reach from the centre line over both ends, whichever side a lane is on: a lane at
// offset 6 and 4 wide reaches 8. Without lanes the answer is 0.
float WRoadNetwork::GetRoadHalfWidth(const RoadSegment& segment)
{
    float half = 0.0f;
    for (int end = 0; end < 2; ++end) {
        const RoadLaneProfile& p = GetEndProfile(segment, end);
        for (int l = 0; l < p.Count(); ++l)
            half = std::max(half, std::fabs(RoadLaneProfile::LaneOffset(p.lanes[l])) +
                                      0.5f * RoadLaneProfile::LaneWidth(p.lanes[l]));
    }
    return half;
}

bool WRoadNetwork::GetEndProfiles(const RoadSegment& segment, const RoadLaneProfile** p0, const RoadLaneProfile** p1)
{
    const RoadNode* n0 = GetNode(segment.node[0]);
    const RoadNode* n1 = GetNode(segment.node[1]);
    const RoadLaneProfile* a = n0 ? GetProfile(n0->profile) : nullptr;
    const RoadLaneProfile* b = n1 ? GetProfile(n1->profile) : nullptr;
    if (!a || !b) {
        *p0 = *p1 = &GetEmptyProfile();
        return false;
    }
    *p0 = a;
    *p1 = b;
    return true;
}

void WRoadNetwork::BuildSegmentCurve(const RoadSegment& segment, bCubicSegment* spline)
{
    bVector3 p[4];
    ControlPoints(segment, p);
    spline->SetBasis(bCubicSegment::kBezier);
    // The end point goes third and the second handle last, which differs from the order
    // ControlPoints fills in.
    spline->SetPoints(p[0], p[1], p[3], p[2]);
}

// The returned t is a fraction of the chord, not of the curve's length. Without clamp it can leave
// [0, 1]: s = -5 on a chord of 10 gives -0.5.
float WRoadNetwork::ProjectOnChord(const RoadSegment& segment, const bVector3& point, bVector3* closest, bool clamp)
{
    const bVector3 n0 = GetNode(segment.node[0])->Position();
    const bVector3 n1 = GetNode(segment.node[1])->Position();
    bVector3 chord = n1 - n0;
    bVector3 dir;
    const float length = bLength(&chord);
    bNormalizeOrZero(&chord, &dir);
    const bVector3 rel = point - n0;
    const float s = bDot(&rel, &dir);
    // Tested before the lower end, so a chord of no length answers node 1 and t = 1 when clamped;
    // unclamped it answers 0.
    if (clamp && s >= length) {
        *closest = n1;
        return 1.0f;
    }
    if (clamp && s <= 0.0f) {
        *closest = n0;
        return 0.0f;
    }
    *closest = n0 + dir * s;
    return length > 0.0f ? s / length : 0.0f;
}

// Walks along the curve from the caller's t while the distance to the point does not grow. On
// entry closest must be the curve point at t, and step must be above zero or the walk would not
// advance.
float WRoadNetwork::RefineOnCurve(const bVector3& point, bVector3* closest, float* t, float step,
                                  const RoadSegment& segment)
{
    bVector3 dir;
    GetSegmentDirection(segment, &dir);
    // Turns a step along the road into a step of t: 1 on a segment 50 long is 0.02. The floor of 1
    // keeps very short segments from dividing by almost nothing.
    const float dt = step / std::max(segment.Length(), 1.0f);
    const bVector3 ahead = *closest - point;
    // If the current point lies ahead of the target along the chord, the walk goes back towards
    // node 0, otherwise on towards node 1. The direction is chosen once per call.
    const float sign = bDot(&ahead, &dir) > 0.0f ? -1.0f : 1.0f;
    float best = bDistance(&point, closest);
    for (;;) {
        const float next = *t + sign * dt;
        if (!(next > 0.0f && next < 1.0f))
            break;
        bVector3 p;
        GetSegmentPoint(segment, next, &p);
        const float d = bDistance(&point, &p);
        if (d > best)
            break;
        best = d;
        *t = next;
        *closest = p;
    }
    return best;
}

float WRoadNetwork::GetLateralOffset(const bVector3& point, const RoadSegment& segment)
{
    bVector3 onChord, curve, tangent;
    // The curve is evaluated at the chord's t, so this is an estimate on a bent segment and not
    // the distance to its nearest point.
    const float t = ProjectOnChord(segment, point, &onChord, true);
    GetSegmentPointAndTangent(segment, t, &curve, &tangent);
    const bVector3 axis = LateralAxis(tangent);
    const bVector3 rel = point - curve;
    // The axis has no height component, so a difference in y does not count. On a segment along
    // +z, a point 3 towards +x gives 3.
    return bDot(&rel, &axis);
}

float WRoadNetwork::FindClosestSample(const RoadSegment& segment, const bVector3& point, bVector3* outPoint,
                                      bVector3* outTangent, float step)
{
    const float dt = step / std::max(segment.Length(), 1.0f);
    float bestT = 0.0f, best = INFINITY;
    bVector3 bestPoint{}, bestTangent{};
    for (int i = 0;; ++i) {
        // Computed from i and not summed up, so rounding errors do not pile up. Length 10 and step
        // 4 sample t = 0, 0.4 and 0.8; t = 1 itself is not sampled.
        const float t = float(i) * dt;
        if (i > 0 && !(t < 1.0f))
            break;
        bVector3 p, tan;
        GetSegmentPointAndTangent(segment, t, &p, &tan);
        const float d = bDistanceSquareXZ(&p, &point);
        if (d < best) {
            best = d;
            bestT = t;
            bestPoint = p;
            bestTangent = tan;
        }
        // A step of zero or less would never reach t = 1, so the search ends after the sample at t
        // = 0.
        if (!(dt > 0.0f))
            break;
    }
    *outPoint = bestPoint;
    *outTangent = bestTangent;
    return bestT;
}

// Lower is better. With no heading weight the score is the plain distance; otherwise it is a
// penalty for misalignment, plus a distance term when the point is not close to the road. The
// heading is expected to be of unit length.
float WRoadNetwork::ScoreSegment(const RoadSegment& segment, const bVector3& point, const bVector3& heading,
                                 float headingWeight, bVector3* outPoint, float* outT)
{
    bVector3 closest;
    float t = ProjectOnChord(segment, point, &closest, true);
    if (segment.IsCurved()) {
        GetSegmentPoint(segment, t, &closest);
        RefineOnCurve(point, &closest, &t, 1.0f, segment);
        // The finer pass chooses its direction afresh, so it can step back where the coarse pass
        // went slightly too far.
        RefineOnCurve(point, &closest, &t, 0.25f, segment);
    }
    *outPoint = closest;
    *outT = t;
    const float d = bDistance(&point, &closest);
    if (headingWeight <= 0.0f)
        return d;

    // The cap stops a large height difference from outweighing everything else.
    const float h = std::min(std::fabs(point.y - closest.y), 25.0f);
    bVector3 curve, tangent;
    GetSegmentPointAndTangent(segment, t, &curve, &tangent);
    const bVector3 axis = LateralAxis(tangent);
    float lo0, hi0, lo1, hi1;
    EndExtent(segment, 0, &lo0, &hi0);
    EndExtent(segment, 1, &lo1, &hi1);
    const float lo = lo0 + (lo1 - lo0) * t, hi = hi0 + (hi1 - hi0) * t;
    const bVector3 rel = point - closest;
    const float l = bDot(&rel, &axis);
    // How far the point lies beyond the road's edge, with its sign, and 0 on the road: l = 7 with
    // hi = 5 gives 2.
    const float e = l < lo ? l - lo : (l > hi ? l - hi : 0.0f);
    // Takes away the sideways part that lies within the road, so a point on an outer lane is not
    // punished for being far from the centre line.
    const float q = DistanceXZ(rel - axis * (l - e));

    bVector3 dir;
    GetSegmentDirection(segment, &dir);
    float a = bDot(&dir, &heading);
    // A two-way segment fits a heading either way. On a one-way segment driven backwards a stays
    // -1 and costs 20 x headingWeight.
    if (!segment.Has(kSegOneWay) && a < 0.0f)
        a = -a;
    float score = (1.0f - a) * 10.0f * headingWeight;
    // Close to a road that does not oppose the heading, direction alone decides. With weight 1, a
    // segment at a = 0.6 in reach scores 4 and beats a perfectly aligned one 5 away, which scores
    // 5.
    if (!(a >= 0.0f && q < 3.0f && h < 3.0f))
        score += q + h;
    return score;
}

// Returns -1 and leaves the outputs unwritten when the network is not valid or no window holds an
// acceptable segment.
int WRoadNetwork::FindNearestSegment(const WRoadNavRestrictions& restrictions, const bVector3& point,
                                     const bVector3& heading, float headingWeight, bVector3* outPoint, float* outT)
{
    if (!IsValid())
        return -1;
    const bVector3 h = Normalized(heading);
    // Kept from call to call so that placing navigators every tick allocates nothing once warm.
    static thread_local std::vector<int> candidates;
    // The first window with an acceptable segment settles the search, so a better score further
    // out is not looked for.
    for (float r : kNearestSegmentWindows) {
        CollectSegments(point.x - r, point.z - r, point.x + r, point.z + r, &candidates);
        if (candidates.empty())
            continue;
        int best = -1;
        float bestScore = 0.0f, bestT = 0.0f;
        bVector3 bestPoint{};
        for (int i : candidates) {
            if (i >= GetSegmentCount())
                continue;
            const RoadSegment& s = *GetSegment(i);
            if (Excluded(restrictions, s, i, h, headingWeight))
                continue;
            bVector3 p;
            float t;
            const float score = ScoreSegment(s, point, h, headingWeight, &p, &t);
            // The strict comparison keeps the earlier candidate on a tie.
            if (best < 0 || score < bestScore) {
                best = i;
                bestScore = score;
                bestPoint = p;
                bestT = t;
            }
        }
        // A window whose segments the navigator's restrictions all refuse yields no candidate:
        // the search goes on to the next, wider window.
        if (best < 0)
            continue;
        if (outPoint)
            *outPoint = bestPoint;
        if (outT)
            *outT = bestT;
        return best;
    }
    return -1;
}

// ---- topology ----

RoadSegment* WRoadNetwork::GetThroughSegment(const RoadNode* node, const RoadSegment* exclude)
{
    if (!node)
        return nullptr;
    for (int k = 0; k < node->SegmentCount(); ++k) {
        RoadSegment* s = GetSegment(node->segments[k]);
        // Junction links are passed over; among several other segments the first in the node's own
        // order is taken. A null exclude rules out none.
        if (s && s != exclude && !s->Has(kSegJunctionLink))
            return s;
    }
    return nullptr;
}

// Works like GetThroughSegment but excludes by index, and also reports the place in the node's
// list. When null is returned, position is left unwritten.
RoadSegment* WRoadNetwork::GetContinuation(const RoadNode* node, int excludeIndex, int* position)
{
    if (!node)
        return nullptr;
    for (int k = 0; k < node->SegmentCount(); ++k) {
        RoadSegment* s = GetSegment(node->segments[k]);
        if (s && s->index != excludeIndex && !s->Has(kSegJunctionLink)) {
            if (position)
                *position = k;
            return s;
        }
    }
    return nullptr;
}

bool WRoadNetwork::NodeHasJunctionLink(const RoadNode* node)
{
    if (!node)
        return false;
    for (int k = 0; k < node->SegmentCount(); ++k) {
        const RoadSegment* s = GetSegment(node->segments[k]);
        if (s && s->Has(kSegJunctionLink))
            return true;
    }
    return false;
}

bool WRoadNetwork::RouteEntersNode(const RoadSegment& segment, const RoadNode* node)
{
    if (!segment.Has(kSegOnRoute) || !node)
        return false;
    const RoadNode* n0 = GetNode(segment.node[0]);
    const RoadNode* n1 = GetNode(segment.node[1]);
    // The route enters at node 1 when it runs forward along the segment and at node 0 when it runs
    // backward.
    return (n1 == node && segment.Has(kSegRouteForward)) || (n0 == node && !segment.Has(kSegRouteForward));
}

int WRoadNetwork::GetSegmentShortcutIndex(const RoadSegment& segment)
{
    const RoadRecord* road = GetRoad(segment.road);
    // 255 stands for no shortcut, here and in GetBypassShortcutIndex.
    if (!segment.Has(kSegShortcut) || !road)
        return 255;
    return road->shortcut;
}

int WRoadNetwork::GetBypassShortcutIndex(const RoadSegment& segment)
{
    IRaceStatus* race = WRoadNetworkRaceStatus();
    if (!segment.Has(kSegBypassed) || segment.road == -1 || !race)
        return 255;
    return race->GetShortcutForRoad(segment.road);
}

RoadNode* WRoadNetwork::FindShortcutJunctionPartner(const RoadNode* node)
{
    constexpr uint16_t kBoth = kSegOnRoute | kSegBypassed;
    const RoadSegment* through = GetThroughSegment(node, nullptr);
    // This also covers a null node, for which GetThroughSegment answers null, so the loop below
    // can use node freely.
    if (!through || (through->flags & kBoth) != kBoth)
        return nullptr;
    const bool enters = RouteEntersNode(*through, node);
    for (int k = 0; k < node->SegmentCount(); ++k) {
        const RoadSegment* link = GetSegment(node->segments[k]);
        if (!link || !link->Has(kSegJunctionLink))
            continue;
        RoadNode* far = GetOtherNode(*link, node);
        const RoadSegment* u = GetThroughSegment(far, nullptr);
        // The partner lies across a junction link and must see the route the other way round: if
        // the route enters this node it leaves the far one, and the reverse.
        if (u && (u->flags & kBoth) == kBoth && RouteEntersNode(*u, far) != enters)
            return far;
    }
    return nullptr;
}

uint16_t WRoadNetwork::GetRoadIdentifier(int segment)
{
    const RoadSegment* s = GetSegment(segment);
    const RoadRecord* road = s ? GetRoad(s->road) : nullptr;
    // An unknown segment or road gives 0.
    return road ? road->roadId : 0;
}

bool WRoadNetwork::IsSegmentInZone(int segment)
{
    const RoadSegment* s = GetSegment(segment);
    return s && s->Has(kSegInZone);
}

bool WRoadNetwork::RunsAgainstRoute(int segment, bool towardsNode1)
{
    const RoadSegment* s = GetSegment(segment);
    // With the route forward and travel towards node 0 this is true. Off the route, or with no
    // race route set, it is false.
    return IsRaceRouteSet() && s && s->Has(kSegOnRoute) && s->Has(kSegRouteForward) != towardsNode1;
}
