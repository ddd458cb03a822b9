/*
 * Moves a point along the road network and keeps, for where it stands, a lane curve with its
 * position, forward vector, curvature and corridor edges. Placement methods set the segment,
 * travel direction and parameter, then build the curve between the segment's two nodes. Advance
 * splits a distance into steps; a step that passes the node ahead asks the chooser of the current
 * navigation mode for the next segment, rebuilds the curve there and carries the leftover distance
 * on. Lane offsets are signed relative to travel, so a positive one lies on the travel side.
 * Whatever changes the segment, direction, parameter or offset must rebuild the curve and then
 * call UpdateFrame, because the frame is read from the curve.
 */
#include "game/world/WRoadNav.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include "game/core/math/bRandom.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WPathFinder.h"

#include <algorithm>
#include <cmath>


namespace {

// Sets one bit per listed type: {1, 10} gives 0x0002 | 0x0400 = 0x0402. A type must lie in 0 to 15
// to fit the 16-bit mask.
constexpr uint16_t Types(std::initializer_list<int> types)
{
    uint16_t m = 0;
    for (int t : types)
        m = uint16_t(m | (1u << t));
    return m;
}
// The complement within 16 bits: AllBut({7, 13}) is ~0x2080 = 0xDF7F. The cast drops the high bits
// that ~ sets after promotion to int.
constexpr uint16_t AllBut(std::initializer_list<int> types)
{
    return uint16_t(~Types(types));
}

// Attribute keys of a race shortcut's two chances.
constexpr uint32_t kChanceAttributeA = 0x4EFB950A;
constexpr uint32_t kChanceAttributeB = 0x16FABA11;
// Two lane points at a node closer than this are the same lane running on (m): well above what the
// byte-quantised segment directions leave between two segments of one straight road (a few
// centimetres even for the highway's outer lanes), well below the step a bend of ten degrees makes
// in a street lane.
constexpr float kLaneJoinTolerance = 0.25f;

bVector3 Scaled(const bVector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

float LengthOf(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Turns a segment pointer back into its index by pointer difference, so it holds only for pointers
// into the network's one segment array, not for copies.
int IndexOf(const RoadSegment* s)
{
    return s ? int(s - WRoadNetwork::GetSegment(0)) : -1;
}

// The end of the segment at the node (0 or 1); -1 when the node is neither.
int EndAt(const RoadSegment& s, int node)
{
    // A segment with both ends at the same node reports end 0.
    return s.node[0] == node ? 0 : (s.node[1] == node ? 1 : -1);
}

// A shortcut chance attribute: a value above 1 is a percentage.
float ChanceValue(IRaceStatus* race, int s, uint32_t key)
{
    // A failed lookup counts as a chance of 0. A stored 35 becomes 0.35, while exactly 1 stays 1
    // and means certainty rather than one percent.
    float v = 0.0f;
    if (!race->GetShortcutChance(s, key, &v))
        return 0.0f;
    return v > 1.0f ? v * 0.01f : v;
}

} // namespace

// Indexed by lane class, so the row order must match the class numbers that GetNearestLaneOffset
// tests. Each row holds two masks of lane types: callers here use mask 1 to pick a lane to settle
// on and mask 0 to find the band of lanes around it. The last row admits every type in both.
const WLaneClassMasks kLaneClassMasks[kLaneClassCount] = {
    {AllBut({2, 3, 7, 13}), Types({1, 10})},
    {Types({1}), Types({1})},
    {AllBut({7, 13}), AllBut({2, 5, 7, 13})},
    {AllBut({2, 7, 13}), Types({1, 4, 5, 6, 10})},
    {AllBut({7, 13}), AllBut({7, 13})},
    {Types({1, 10}), Types({1, 10})},
    {AllBut({7, 13}), Types({1, 10})},
    {0xFFFF, 0xFFFF},
};

// An unknown class admits nothing. The lane type is wrapped to 0 to 15 so that the shift stays
// inside the 16-bit mask, and a mask argument other than 0 selects b.
bool WLaneClassAllows(int laneClass, int mask, int laneType)
{
    if (laneClass < 0 || laneClass >= kLaneClassCount)
        return false;
    const uint16_t m = mask == 0 ? kLaneClassMasks[laneClass].a : kLaneClassMasks[laneClass].b;
    return (m >> (laneType & 15)) & 1u;
}

WRoadNav::WRoadNav()
{
    // Set once here because Reset leaves the curve alone; later SetPoints calls rely on the points
    // being read as Bezier points.
    mLaneCurve.SetBasis(bCubicSegment::kBezier);
    Reset();
}

// The path finder knows this navigator by its address, which is about to become invalid, so its
// request is withdrawn first. There may be no path finder at this point, hence the test.
WRoadNav::~WRoadNav()
{
    if (PathFinder* finder = PathFinder::Get())
        finder->Cancel(this);
}

void WRoadNav::Reset()
{
    mValid = false;
    mStuck = false;
    EmptyTrail();
    RefreshWidth();
    mNavMode = kNavStill;
    mLaneClass = 0;
    mDirection = 0;
    mSegment = 0;
    mT = 0.0f;
    mCurvature = 0.0f;
    // Branch mode 1 takes every shortcut offered and is stopped by race barriers but not by player
    // barriers.
    mBranchMode = 1;
    mPathGoal = -1;
    mPathGoalT = 0.0f;
    // The count alone empties the path; the buffer behind mPath stays for the next SetPath.
    mPathCount = 0;
    mForbidUTurn = false;
    mPosition = mForward = {};
    mLaneStart = mLaneEnd = mLaneStartHandle = mLaneEndHandle = {};
    mLaneEndOffset = 0.0f;
    mCurved = false;
    mLaneOffset = mBlendStart = mBlendTarget = mBlendLength = mBlendProgress = 0.0f;
    mLaneIndex = 0;
    mLaneChangeRequest = 0;
    mForkByHeading = false;
    mCookieSpacing = kCookieSpacing;
}

// Cookie spacing depends on the mode, so the mode has to be changed through here. Writing mNavMode
// directly would leave the spacing of the old mode in force.
void WRoadNav::SetNavMode(int mode)
{
    mNavMode = mode;
    mCookieSpacing = mode == kNavMainRoadWide ? kCookieSpacingWide : kCookieSpacing;
}

// Returns true only when the value differs from the stored one, so a caller can tell a new request
// from a repeated one.
bool WRoadNav::SetLaneChangeRequest(uint8_t n)
{
    const bool changed = n != mLaneChangeRequest;
    mLaneChangeRequest = n;
    return changed;
}

// Side 0 holds the lanes below the profile's split, side 1 the rest. Travel towards node 1 uses
// side 1 and travel towards node 0 uses side 0, unless that direction's swap flag is set. The
// flags are separate: with only kSegSwapSidesTo1 set, both directions travel on side 0.
int WRoadNav::TravelSide(const RoadSegment& s, uint8_t direction)
{
    if (direction == 1)
        return s.Has(kSegSwapSidesTo1) ? 0 : 1;
    return s.Has(kSegSwapSidesTo0) ? 1 : 0;
}

// The sign comes from the side and the travel direction, not from the stored offset. A side 0 lane
// stored at -3.5 gives +3.5 when travelling to node 0 and -3.5 when travelling to node 1, with no
// swap flags set. A lane outside the profile gives 0, the middle line.
float WRoadNav::SignedLaneOffset(const RoadSegment& s, uint8_t direction, const RoadLaneProfile& p, int lane)
{
    if (lane < 0 || lane >= p.Count())
        return 0.0f;
    const float magnitude = std::fabs(RoadLaneProfile::LaneOffset(p.lanes[lane]));
    const int side = lane < p.Split() ? 0 : 1;
    return side == TravelSide(s, direction) ? magnitude : -magnitude;
}

// Direction 1 leads to node[1], direction 0 to node[0]. The result is -1 when the navigator is not
// placed, and the node lookups that take it must cope with that.
int WRoadNav::GetNodeAhead() const
{
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    return mValid && s ? s->node[mDirection == 1 ? 1 : 0] : -1;
}

// One-way segments run from node 0 to node 1, so direction 1 is the permitted one.
bool WRoadNav::IsAgainstOneWay() const
{
    const RoadSegment* s = mValid ? WRoadNetwork::GetSegment(mSegment) : nullptr;
    return s != nullptr && s->Has(kSegOneWay) && mDirection != 1;
}

bVector3 WRoadNav::LanePoint(int segment, uint8_t direction, int endAhead, float offset) const
{
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    if (!s)
        return {};
    // Converts an end relative to travel into the segment's own end: travelling towards node 0,
    // the end ahead is end 0.
    const int end = endAhead ? (direction == 1 ? 1 : 0) : (direction == 1 ? 0 : 1);
    const RoadNode* n = WRoadNetwork::GetNode(s->node[end]);
    if (!n)
        return {};
    bVector3 axis;
    // The horizontal lateral axis comes from the handle direction at this end, stored as bytes in
    // units of 1/127. The handle at end 1 points back into the segment, so its signs are reversed,
    // which makes both ends of a straight road agree. A handle of (0, 0, 127) at end 0 gives the
    // axis (1, 0, 0).
    if (end == 0)
        axis = {float(s->handleDir0[2]) / 127.0f, 0.0f, -float(s->handleDir0[0]) / 127.0f};
    else
        axis = {-float(s->handleDir1[2]) / 127.0f, 0.0f, float(s->handleDir1[0]) / 127.0f};
    // Flipped for travel towards node 0, so that a positive offset lies on the same hand of the
    // traveller in both directions.
    if (direction != 1)
        axis = Scaled(axis, -1.0f);
    return n->Position() + Scaled(axis, offset);
}

// Fills edges with the corridor's left and right limits measured from the lane, and returns the
// lane offset to use. The edges are filled even when no trail is kept and x comes back unchanged.
float WRoadNav::ClampToCorridor(int endAhead, float x, float* edges) const
{
    EdgeOffsets(endAhead, x, &edges[0], &edges[1]);
    if (!IsCookieTrailOn())
        return x;
    // With a trail the lane stays at least 0.1 m inside the corridor's edges.
    const float w = x + edges[0], v = x + edges[1];
    // A corridor narrower than 0.2 m has no room for the margins, and std::clamp needs its lower
    // bound not above its upper one. The negated test also catches NaN.
    if (!(w + 0.1f <= v - 0.1f))
        return x;
    // When the lane moves, the edges are measured again from its new place so the corridor itself
    // stays put. With x = 6 and edges -11 and -1, the limits are -5 and 5; x becomes 4.9 and the
    // edges -9.9 and 0.1.
    const float clamped = std::clamp(x, w + 0.1f, v - 0.1f);
    edges[0] = w - clamped;
    edges[1] = v - clamped;
    return clamped;
}

// Starts the curve at the lane point of the node behind and refreshes both pairs of edges. Use
// BuildCurvesFrom instead when the curve has to start at a given point.
void WRoadNav::BuildCurves(float offsetBehind, float offsetAhead)
{
    offsetBehind = ClampToCorridor(0, offsetBehind, mEdgeBehind);
    BuildCurvesFrom(LanePoint(mSegment, mDirection, 0, offsetBehind), offsetAhead);
}

// Builds the curve from a given start to the lane point at the node ahead. It sets mEdgeAhead but
// leaves mEdgeBehind as it is, so the caller must already have put the edges that belong to the
// start there.
void WRoadNav::BuildCurvesFrom(const bVector3& start, float offsetAhead)
{
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    if (!s)
        return;
    mLaneStart = start;
    offsetAhead = ClampToCorridor(1, offsetAhead, mEdgeAhead);
    // Kept after clamping, because Step needs the offset at which the lane really ended when it
    // joins the next segment to it.
    mLaneEndOffset = offsetAhead;
    mLaneEnd = LanePoint(mSegment, mDirection, 1, offsetAhead);
    mCurved = s->IsCurved();
    if (mCurved) {
        const RoadNode* n0 = WRoadNetwork::GetNode(s->node[0]);
        const RoadNode* n1 = WRoadNetwork::GetNode(s->node[1]);
        // The lower limits keep the division finite when the nodes coincide or one is missing.
        const float segChord = std::max(0.01f, n0 && n1 ? LengthOf(n1->Position() - n0->Position()) : 0.0f);
        const float laneChord = std::max(0.01f, LengthOf(mLaneEnd - mLaneStart));
        // The road's handles are stretched in proportion to the lane's chord, so a lane beside the
        // road bends like the road. A 55 m lane chord on a 50 m segment lengthens the handles by
        // 1.1.
        const float scale = laneChord / segChord;
        bVector3 h0, h1;
        s->GetHandle(0, &h0);
        s->GetHandle(1, &h1);
        // The segment stores its handles from node 0 to node 1; travelling the other way, the
        // handle of node 1 is the one behind.
        const bVector3& hBehind = mDirection == 1 ? h0 : h1;
        const bVector3& hAhead = mDirection == 1 ? h1 : h0;
        mLaneStartHandle = mLaneStart + Scaled(hBehind, scale);
        mLaneEndHandle = mLaneEnd + Scaled(hAhead, scale);
    } else {
        // Handles at one and two thirds of the chord make the Bezier a straight line on which
        // equal steps of t cover equal distances.
        const bVector3 third = Scaled(mLaneEnd - mLaneStart, 1.0f / 3.0f);
        mLaneStartHandle = mLaneStart + third;
        mLaneEndHandle = mLaneEnd - third;
    }
    // The order is start, start handle, end, end handle: the end point comes before its handle.
    // Step uses the same order when it restores a curve.
    mLaneCurve.SetPoints(mLaneStart, mLaneStartHandle, mLaneEnd, mLaneEndHandle);
}

// Derives the position, forward vector, curvature and corridor edges from the curve at mT. Nothing
// here is kept up to date by itself, so it must follow each change of the curve or of mT.
void WRoadNav::UpdateFrame()
{
    const bVector4 p = mLaneCurve.Evaluate(mT);
    mPosition = {p.x, p.y, p.z};
    if (mCurved) {
        const bVector4 f = mLaneCurve.Tangent(mT);
        mForward = {f.x, f.y, f.z};
        mCurvature = mLaneCurve.Curvature(mT);
    } else {
        // On a straight lane the chord is the tangent and the curvature is zero. A lane of zero
        // length gives a zero forward vector rather than a division by zero.
        const bVector3 chord = mLaneEnd - mLaneStart;
        const float len = LengthOf(chord);
        mForward = len > 0.0f ? Scaled(chord, 1.0f / len) : bVector3{};
        mCurvature = 0.0f;
    }
    // The corridor edges at t, across the lane on the horizontal lateral axis.
    const float t = std::clamp(mT, 0.0f, 1.0f);
    // Edges run linearly from the node behind to the node ahead: -5 behind and -3 ahead give -4.5
    // at t = 0.25.
    const float left = mEdgeBehind[0] + (mEdgeAhead[0] - mEdgeBehind[0]) * t;
    const float right = mEdgeBehind[1] + (mEdgeAhead[1] - mEdgeBehind[1]) * t;
    // Normalised on the horizontal part alone, so a slope does not narrow the corridor. A vertical
    // or zero forward vector collapses both edges onto the position.
    const float h = std::sqrt(mForward.x * mForward.x + mForward.z * mForward.z);
    const bVector3 axis = h > 0.0f ? bVector3{mForward.z / h, 0.0f, -mForward.x / h} : bVector3{};
    mLeftEdge = mPosition + Scaled(axis, left);
    mRightEdge = mPosition + Scaled(axis, right);
}

// ---- placement ----

void WRoadNav::PlaceAtPoint(const bVector3& point, const bVector3& heading, bool keepLateral, float headingWeight)
{
    if (!WRoadNetwork::IsValid())
        return;
    // The navigator's switches become filters of the search. Following the route also limits
    // placement to route segments.
    WRoadNavRestrictions r;
    r.avoidJunctionLinks = mAvoidLinksOnPlacement;
    r.routeOnly = mFollowRoute || mRouteOnly;
    r.avoidMismatch = mAvoidMismatch;
    r.raceAllowedOnly = mAskRaceStatus;
    r.avoidRestricted = mAvoidRestricted;
    bVector3 closest;
    float t = 0.0f;
    const int segment = WRoadNetwork::FindNearestSegment(r, point, heading, headingWeight, &closest, &t);
    // Nothing passed the filters: the navigator becomes invalid. Callers must check this, because
    // the segment index then reads 0, which is also a real segment.
    if (segment < 0) {
        mValid = false;
        mSegment = 0;
        return;
    }
    PlaceOnSegment(segment, t, point, heading, keepLateral);
}

// Here t counts from node 0, while mT counts from the node behind. The method settles the
// direction first, since mT, the lane side and the curve all depend on it, then builds the curve,
// then moves sideways to the point.
void WRoadNav::PlaceOnSegment(int segment, float t, const bVector3& point, const bVector3& heading, bool keepLateral)
{
    if (!WRoadNetwork::IsValid())
        return;
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    if (!s)
        return;
    mValid = true;
    mStuck = false;
    mSegment = segment;
    bVector3 dir;
    WRoadNetwork::GetSegmentDirection(*s, &dir);
    // The heading only chooses between the two ways along the road. A zero heading gives a dot
    // product of 0 and so direction 1.
    mDirection = bDot(&heading, &dir) >= 0.0f ? 1 : 0;
    // When following the route, the route's own direction overrides the heading.
    if (mFollowRoute && s->Has(kSegOnRoute))
        mDirection = s->Has(kSegRouteForward) ? 1 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    // For direction 0, a t of 0.3 from node 0 becomes 0.7 from node 1, the same place on the road.
    mT = mDirection == 1 ? t : std::fabs(1.0f - t);
    mLaneIndex = 0;
    if (mRouteOnly) {
        const RoadLaneProfile& p0 = WRoadNetwork::GetEndProfile(*s, 0);
        int side = mDirection == 1 ? 1 : 0;
        // With no traffic lanes on this side, the navigator turns to the other one. mT is mirrored
        // along with the direction so that the place on the road does not change.
        if (p0.CountTrafficLanes(side) == 0) {
            side ^= 1;
            mDirection ^= 1;
            mT = std::fabs(1.0f - mT);
        }
        const int count = p0.CountTrafficLanes(side);
        mLaneIndex = p0.GetTrafficLaneFromInside(bRandom(count), side);
    }
    mLaneOffset = mBlendStart = mBlendTarget = 0.0f;
    mBlendLength = mBlendProgress = 0.0f;
    // The curve is first built for offset 0, because SnapLateral measures the point's sideways
    // distance from mPosition and takes it as an offset from the middle line.
    BuildCurves(0.0f, 0.0f);
    UpdateFrame();
    // With keepLateral set, the navigator stays at offset 0 and the point's sideways distance is
    // ignored.
    if (!keepLateral)
        SnapLateral(point);
    // The cookies describe the way to the previous place and must not be joined to the new one.
    EmptyTrail();
}

void WRoadNav::PlaceOnSegmentAtPoint(int segment, const bVector3& point, const bVector3& heading, bool keepLateral)
{
    if (!WRoadNetwork::IsValid())
        return;
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    if (!s)
        return;
    bVector3 closest;
    // The chord gives a first estimate of the nearest parameter. On a curved segment that estimate
    // is refined twice, the second pass starting from the first one's result with a smaller
    // argument.
    float t = WRoadNetwork::ProjectOnChord(*s, point, &closest, true);
    if (s->IsCurved()) {
        WRoadNetwork::RefineOnCurve(point, &closest, &t, 1.0f, *s);
        WRoadNetwork::RefineOnCurve(point, &closest, &t, 0.25f, *s);
    }
    PlaceOnSegment(segment, t, point, heading, keepLateral);
}

void WRoadNav::PlaceOnPath(const bVector3& point, bool keepLateral)
{
    if (!WRoadNetwork::IsValid())
        return;
    int segment = 0;
    float t = 0.0f;
    bVector3 tangent{};
    // A negative result means that the path is empty or none of its entries is a known segment.
    if (ProjectOnPath(point, &segment, &t, &tangent) < 0) {
        mValid = false;
        mSegment = 0;
        return;
    }
    // The path's own tangent serves as the heading, so the navigator faces the way the path runs
    // whichever way the caller faces.
    PlaceOnSegment(segment, t, point, tangent, keepLateral);
}

void WRoadNav::PlaceOnLane(int segment, int lane, float t)
{
    if (!WRoadNetwork::IsValid())
        return;
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    if (!s)
        return;
    const RoadLaneProfile& p0 = WRoadNetwork::GetEndProfile(*s, 0);
    mValid = true;
    mStuck = false;
    mSegment = segment;
    // The lane index decides the direction: lanes from the split upwards travel towards node 1,
    // lanes below it towards node 0. A one-way segment always gives direction 1.
    mDirection = (lane >= p0.Split() || s->Has(kSegOneWay)) ? 1 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    mT = mDirection == 1 ? t : std::fabs(1.0f - t);
    mLaneIndex = std::clamp(lane, 0, kRoadMaxLanes - 1);
    const int behindEnd = mDirection == 1 ? 0 : 1;
    // The same lane index is looked up at both ends, since its offset can differ there. At 3.5
    // behind and 7 ahead, the offset halfway along is 5.25, and the curve runs between the two
    // instead of keeping one value.
    const float behind = SignedLaneOffset(*s, mDirection, WRoadNetwork::GetEndProfile(*s, behindEnd), lane);
    const float ahead = SignedLaneOffset(*s, mDirection, WRoadNetwork::GetEndProfile(*s, 1 - behindEnd), lane);
    mLaneOffset = mBlendStart = mBlendTarget = behind + (ahead - behind) * mT;
    mBlendLength = mBlendProgress = 0.0f;
    BuildCurves(behind, ahead);
    UpdateFrame();
    EmptyTrail();
}

// Copies the place but not the mode, path or filters. A blend running in the other navigator is
// not continued: its present offset becomes final here.
void WRoadNav::CopyFrom(const WRoadNav& other, bool reversed)
{
    if (&other == this)
        return;
    mSegment = other.mSegment;
    mDirection = other.mDirection;
    mT = other.mT;
    mLaneIndex = other.mLaneIndex;
    mLaneOffset = mBlendStart = mBlendTarget = other.mLaneOffset;
    mBlendLength = mBlendProgress = 0.0f;
    mValid = other.mValid;
    if (reversed) {
        // mT is mirrored with the direction, so 0.2 becomes 0.8 at the same place. The offset
        // keeps its sign and is relative to travel, so the reversed lane lies on the other side of
        // the middle line.
        mDirection ^= 1;
        mT = 1.0f - mT;
    }
    // An invalid source still passes on its fields, but no curve is built from them.
    if (mValid && WRoadNetwork::GetSegment(mSegment)) {
        BuildCurves(mLaneOffset, mLaneOffset);
        UpdateFrame();
    }
    EmptyTrail();
}

void WRoadNav::SnapLateral(const bVector3& point)
{
    if (!mValid)
        return;
    // The sideways axis on the ground: facing +z it is +x, so a point 2 m further along x gives an
    // offset of 2. Height is ignored.
    const bVector3 lateral{mForward.z, 0.0f, -mForward.x};
    const float len = std::sqrt(lateral.x * lateral.x + lateral.z * lateral.z);
    const bVector3 d = point - mPosition;
    const float offset = len > 0.0f ? (d.x * lateral.x + d.z * lateral.z) / len : 0.0f;
    mLaneOffset = mBlendStart = mBlendTarget = offset;
    // Traffic takes a whole lane instead of the raw offset. It falls through to the raw offset
    // only when the two ends share no traffic lane on the travel side.
    if (mNavMode == kNavTraffic && SnapToTrafficLane(offset))
        return;
    BuildCurves(offset, offset);
    UpdateFrame();
}

bool WRoadNav::SnapToTrafficLane(float offset)
{
    // Traffic snaps to the traffic lane, counted from the outside at both ends, whose offset at t
    // lies nearest; the lane runs from its offset at the node behind to its offset at the node
    // ahead, which differ where the road's lane count changes.
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    if (!s)
        return false;
    const int behindEnd = mDirection == 1 ? 0 : 1;
    const RoadLaneProfile& pb = WRoadNetwork::GetEndProfile(*s, behindEnd);
    const RoadLaneProfile& pa = WRoadNetwork::GetEndProfile(*s, 1 - behindEnd);
    const int side = TravelSide(*s, mDirection);
    // Lane i must exist at both ends, so the smaller count is the limit. With three lanes behind
    // and two ahead, just the two outermost are considered.
    const int j = std::min(pb.CountTrafficLanes(side), pa.CountTrafficLanes(side));
    int best = -1;
    float bestDistance = 0.0f, bestBehind = 0.0f, bestAhead = 0.0f;
    for (int i = 0; i < j; ++i) {
        const float behind = SignedLaneOffset(*s, mDirection, pb, pb.GetTrafficLaneFromOutside(i, side));
        const float ahead = SignedLaneOffset(*s, mDirection, pa, pa.GetTrafficLaneFromOutside(i, side));
        // Compares at the navigator's own place along the road: a lane at 3 behind and 7 ahead
        // lies at 4 when mT is 0.25, which is 0.5 from a point at 4.5. On equal distances the
        // outer lane is kept.
        const float d = std::fabs(behind + (ahead - behind) * mT - offset);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            bestBehind = behind;
            bestAhead = ahead;
        }
    }
    if (best < 0)
        return false;
    // The index is stored as counted at the node ahead, since LaneRank and ChangeLanes look it up
    // in that end's profile.
    mLaneIndex = pa.GetTrafficLaneFromOutside(best, side);
    mLaneOffset = mBlendStart = mBlendTarget = bestBehind + (bestAhead - bestBehind) * mT;
    BuildCurves(bestBehind, bestAhead);
    UpdateFrame();
    return true;
}

void WRoadNav::SnapToLane()
{
    if (!mValid)
        return;
    // Traffic keeps to its traffic lane by the lane rule of its placement: the lane offset at the
    // node ahead alone, set at both ends, would move a car placed where the lane count changes
    // (the highway's outer lane running into a street's) across the road to the far end's lane,
    // and the car, put in the lane of its placement, would slide sideways over the lanes to it.
    if (mNavMode == kNavTraffic) {
        // A blend left running would make the next Step rebuild the curve with one offset at both
        // ends and lose the lane's own run between its two offsets.
        mBlendLength = mBlendProgress = 0.0f;
        if (SnapToTrafficLane(mLaneOffset))
            return;
    }
    SetLaneOffset(GetNearestLaneOffset(mLaneOffset, 1), 0.0f);
}

// ---- lanes ----

float WRoadNav::GetNearestLaneOffset(float x, int mask) const
{
    // Works in two stages: first the nearest lane that the class and mask allow, then, for some
    // classes, a place within or beside that lane instead of its centre. Without a valid segment
    // or an allowed lane, x comes back unchanged.
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    if (!mValid || !s)
        return x;
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, mDirection == 1 ? 1 : 0);
    const int n = p.Count();
    const int travel = TravelSide(*s, mDirection);
    auto sideOf = [&](int lane) { return lane < p.Split() ? 0 : 1; };
    auto allowed = [&](int lane, int m) { return WLaneClassAllows(mLaneClass, m, RoadLaneProfile::LaneType(p.lanes[lane])); };

    bool travelHasLane = false;
    for (int i = 0; i < n; ++i)
        travelHasLane |= sideOf(i) == travel && allowed(i, mask);
    // Classes 1, 5 and 7 look at oncoming lanes only if their own side has no allowed lane. The
    // other classes weigh both sides by distance.
    const bool oppositeOnlyWhenEmpty = mLaneClass == 1 || mLaneClass == 5 || mLaneClass == 7;
    const bool useOpposite = !oppositeOnlyWhenEmpty || !travelHasLane;

    int best = -1;
    float bestDistance = 0.0f;
    // The first pass covers the travel side, the second the opposite side. Because the test is <=,
    // a later lane wins a tie: at x = 0 with lanes at +2 and -2, the opposite lane at -2 is taken
    // if it is allowed.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !useOpposite)
            break;
        for (int i = 0; i < n; ++i) {
            if ((sideOf(i) == travel) != (pass == 0) || !allowed(i, mask))
                continue;
            const float d = std::fabs(SignedLaneOffset(*s, mDirection, p, i) - x);
            if (best < 0 || d <= bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
    }
    if (best < 0)
        return x;
    const float centre = SignedLaneOffset(*s, mDirection, p, best);
    // Only classes 0, 3 and 4 may stay off centre; the others are done here.
    if (mLaneClass != 0 && mLaneClass != 3 && mLaneClass != 4)
        return centre;

    // The band of lanes allowed by mask A that touch each other around the chosen lane, in the
    // order of their offsets on the navigator's axis.
    int order[kRoadMaxLanes];
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // An insertion sort: stable, and without the buffer a library sort may allocate.
    for (int i = 1; i < n; ++i) {
        const int lane = order[i];
        const float key = SignedLaneOffset(*s, mDirection, p, lane);
        int j = i;
        while (j > 0 && SignedLaneOffset(*s, mDirection, p, order[j - 1]) > key) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = lane;
    }
    int at = 0;
    while (at < n && order[at] != best)
        ++at;
    // Widens from the chosen lane in both directions until a lane fails mask A. The band uses mask
    // A whichever mask picked the lane.
    int lo = at, hi = at;
    while (lo > 0 && allowed(order[lo - 1], 0))
        --lo;
    while (hi + 1 < n && allowed(order[hi + 1], 0))
        ++hi;
    float left = 0.0f, right = 0.0f;
    for (int k = lo; k <= hi; ++k) {
        const float c = SignedLaneOffset(*s, mDirection, p, order[k]);
        const float half = 0.5f * RoadLaneProfile::LaneWidth(p.lanes[order[k]]);
        left = k == lo ? c - half : std::min(left, c - half);
        right = k == lo ? c + half : std::max(right, c + half);
    }
    const float half = 0.5f * RoadLaneProfile::LaneWidth(p.lanes[best]);
    // Keeps x inside the chosen lane first. The absolute values make sure that the lower bound
    // does not exceed the upper one.
    x = std::clamp(x, centre - std::fabs(half), centre + std::fabs(half));
    // Then keeps a margin to the band's outer edges, but not to the lines between its lanes. Lanes
    // 3.5 m wide centred at 1.75 and 5.25 form a band from 0 to 7; with mWidth = 1 the margin is
    // 1.4, so x = 6.5 becomes 5.6.
    const float margin = mWidth + 0.4f;
    // A band too narrow for both margins puts the navigator in its middle.
    const float a = left + margin, b = right - margin;
    if (a > b)
        return 0.5f * (left + right);
    return std::clamp(x, a, b);
}

void WRoadNav::SetLaneOffset(float offset, float blendLength)
{
    // A blend only records where to go: the curve stays as it is and Step moves the offset as
    // distance is covered. The start is the last target, not the present offset, so an earlier
    // blend should have ended first; ChangeLanes sees to that by refusing while one runs.
    if (blendLength > 0.0f) {
        mBlendStart = mBlendTarget;
        mBlendTarget = offset;
        mBlendLength = blendLength;
        mBlendProgress = 0.0f;
        return;
    }
    mLaneOffset = mBlendStart = mBlendTarget = offset;
    mBlendLength = mBlendProgress = 0.0f;
    if (!mValid)
        return;
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    // On a junction link, class 2 keeps the curve's present start and moves only its far end, so
    // the lane does not jump sideways at the node behind.
    if (s && s->Has(kSegJunctionLink) && mLaneClass == 2)
        BuildCurvesFrom(mLaneStart, offset);
    else
        BuildCurves(offset, offset);
    UpdateFrame();
}

// ---- race shortcuts ----

int WRoadNav::GetShortcutIndex() const
{
    const RoadSegment* s = mValid ? WRoadNetwork::GetSegment(mSegment) : nullptr;
    if (!s)
        return 255;
    // A junction link is judged by the road it leads into at the node ahead. The result 255 stands
    // for no shortcut throughout these methods.
    if (s->Has(kSegJunctionLink))
        s = WRoadNetwork::GetThroughSegment(WRoadNetwork::GetNode(GetNodeAhead()), nullptr);
    if (!s || !s->Has(kSegShortcut) || s->road == -1)
        return 255;
    const RoadRecord* road = WRoadNetwork::GetRoad(s->road);
    return road ? road->shortcut : 255;
}

int WRoadNav::GetBypassShortcutIndex() const
{
    IRaceStatus* race = WRoadNetworkRaceStatus();
    const RoadSegment* s = mValid ? WRoadNetwork::GetSegment(mSegment) : nullptr;
    if (!s || !race)
        return 255;
    if (s->Has(kSegJunctionLink))
        s = WRoadNetwork::GetThroughSegment(WRoadNetwork::GetNode(GetNodeAhead()), nullptr);
    if (!s || !s->Has(kSegBypassed) || s->road == -1)
        return 255;
    // The segment is part of the road that a shortcut goes around, and the race status knows which
    // shortcut that is.
    return race->GetShortcutForRoad(s->road);
}

// Branch modes 2 and 5 decide, mode 4 accepts only the shortcut it is already on, and the others
// accept any. The two bit sets let one choice at a node ask about the same shortcut repeatedly,
// from its entrance and from the road it bypasses, and get one consistent answer instead of a new
// random draw.
bool WRoadNav::ShouldTakeShortcut(int s, uint32_t* decided, uint32_t* taken) const
{
    IRaceStatus* race = WRoadNetworkRaceStatus();
    if (s == 255 || !race)
        return true;
    if (mBranchMode == 2 || mBranchMode == 5) {
        // Indices from 32 up have no bit, so their answers are not remembered.
        const uint32_t bit = s >= 0 && s < 32 ? 1u << s : 0u;
        if (decided && taken) {
            if (*decided & bit)
                return (*taken & bit) != 0;
            const int pair = race->GetLinkedShortcut(s);
            const uint32_t pairBit = pair >= 0 && pair < 32 ? 1u << pair : 0u;
            if (pair != 255 && (*decided & pairBit)) {
                // Linked shortcuts are decided together: with equal flags the second repeats the
                // first one's answer, with different flags it gets the opposite. If the pair was
                // taken and the flags are equal, the expression is false != true, so this one is
                // taken too.
                const bool answer = ((*taken & pairBit) == 0) != (race->GetShortcutFlag(s) == race->GetShortcutFlag(pair));
                *decided |= bit;
                if (answer)
                    *taken |= bit;
                return answer;
            }
        }
        // Mode 5 goes by the flag alone and records nothing, as asking again gives the same answer
        // while the flag stands.
        if (mBranchMode == 5)
            return !race->GetShortcutFlag(s);
        bool answer;
        if (race->IsShortcutByChance(s)) {
            if (!race->HasRaceParameters())
                return true;
            const float a = ChanceValue(race, s, kChanceAttributeA);
            const float b = ChanceValue(race, s, kChanceAttributeB);
            // The vehicle AI's shortcut chance factor; none without a vehicle.
            const float e = mVehicle ? std::clamp(mVehicle->GetEffectiveSkill(), 0.0f, 1.0f) : 0.0f;
            const float r = bRandomFloat(1.0f);
            // The factor e slides the chance between the two attributes, in opposite directions
            // for flagged and unflagged shortcuts. With a = 0.8 and b = 0.2, e = 1 gives 0.8 when
            // flagged and 0.2 when not, and e = 0 gives the reverse.
            answer = race->GetShortcutFlag(s) ? r < b + (a - b) * e : r < a + (b - a) * e;
        } else {
            answer = race->GetShortcutFlag(s);
        }
        if (taken && answer)
            *taken |= bit;
        if (decided)
            *decided |= bit;
        return answer;
    }
    // With no shortcut under way, GetShortcutIndex gives 255, which cannot equal s here, so mode 4
    // then enters none.
    if (mBranchMode == 4)
        return s == GetShortcutIndex();
    return true;
}

// Race barriers let only branch modes 0 and 6 through. Player barriers also let mode 1 through.
bool WRoadNav::BarrierBlocks(const RoadSegment& s) const
{
    if (s.Has(kSegRaceBarrier) && mBranchMode != 0 && mBranchMode != 6)
        return true;
    if (s.Has(kSegPlayerBarrier) && (mBranchMode == 2 || mBranchMode == 3 || mBranchMode == 4 || mBranchMode == 5 ||
                                     mBranchMode == 7))
        return true;
    return false;
}

// ---- choices at the node ahead ----

int WRoadNav::LaneRank() const
{
    // Finds the place of mLaneIndex among the travel side's traffic lanes, counted from the inside
    // at the node ahead. The choosers use this rank to carry a lane into a segment with another
    // lane layout. An index that is not a traffic lane there counts as rank 0.
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    if (!s)
        return 0;
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, mDirection == 1 ? 1 : 0);
    const int side = TravelSide(*s, mDirection);
    const int m = p.CountTrafficLanes(side);
    for (int k = 0; k < m; ++k)
        if (p.GetTrafficLaneFromInside(k, side) == mLaneIndex)
            return k;
    return 0;
}

WRoadNavChoice WRoadNav::ChooseNextMainRoad()
{
    // The same segment and direction as now is how a chooser says there is no way on; Step
    // compares both.
    WRoadNavChoice stuck{mSegment, mDirection, mLaneOffset, true};
    const RoadSegment* arriving = WRoadNetwork::GetSegment(mSegment);
    const int nIndex = GetNodeAhead();
    const RoadNode* node = WRoadNetwork::GetNode(nIndex);
    if (!arriving || !node || node->SegmentCount() <= 1)
        return stuck;
    const int k = LaneRank();

    // The lane of the chosen segment at its far node.
    auto finish = [&](const RoadSegment& x, uint8_t dir, int lane) {
        WRoadNavChoice c{IndexOf(&x), dir, mLaneOffset, true};
        // The lane index is changed only when the navigator really moves to another segment, and a
        // lookup that found no lane (-1) becomes lane 0.
        if (c.segment != mSegment) {
            mLaneIndex = lane < 0 ? 0 : lane;
            const RoadLaneProfile& far = WRoadNetwork::GetEndProfile(x, dir == 1 ? 1 : 0);
            c.laneOffset = SignedLaneOffset(x, dir, far, mLaneIndex);
        }
        return c;
    };

    // Where the road simply runs on, nothing is chosen and the lane keeps its rank from the
    // inside.
    if (const RoadSegment* through = WRoadNetwork::GetThroughSegment(node, arriving)) {
        // Entering at the segment's node 0 means travelling towards node 1, hence direction 1. The
        // same test serves in all the choosers.
        const uint8_t dir = through->node[0] == nIndex ? 1 : 0;
        const RoadLaneProfile& far = WRoadNetwork::GetEndProfile(*through, dir == 1 ? 1 : 0);
        return finish(*through, dir, far.GetTrafficLaneFromInside(k, TravelSide(*through, dir)));
    }

    const RoadSegment* best = nullptr;
    uint8_t bestDir = 0;
    int bestLane = 0, bestLanes = 0;
    bool aheadTaken = false;
    for (int i = 0; i < node->SegmentCount(); ++i) {
        const RoadSegment* x = WRoadNetwork::GetSegment(node->segments[i]);
        if (!x || x == arriving || x->Has(kSegRestricted))
            continue;
        const uint8_t dir = x->node[0] == nIndex ? 1 : 0;
        const int kIndex = x->node[dir == 1 ? 1 : 0];
        const RoadNode* far = WRoadNetwork::GetNode(kIndex);
        if (!far)
            continue;
        // A branch is usually a short link, so what counts is the road behind it: the first
        // segment at the far node that is not itself a link. The branch is dropped if that road is
        // restricted or would be entered against its one-way direction.
        const RoadSegment* r = nullptr;
        for (int j = 0; j < far->SegmentCount() && !r; ++j) {
            const RoadSegment* c = WRoadNetwork::GetSegment(far->segments[j]);
            if (c && !c->Has(kSegJunctionLink))
                r = c;
        }
        if (!r || r->Has(kSegRestricted) || (r->Has(kSegOneWay) && r->node[1] == kIndex))
            continue;
        const RoadLaneProfile& kp = WRoadNetwork::GetEndProfile(*x, dir == 1 ? 1 : 0);
        const int side = TravelSide(*x, dir);
        const int lanes = kp.CountTrafficLanes(side);
        if (lanes <= 0)
            continue;
        const bVector3 toFar = far->Position() - mPosition;
        const bool ahead = bDot(&mForward, &toFar) > 0.0f;
        // A branch ahead of the navigator beats any branch behind it; the lane count only decides
        // within each group. A 3-lane branch behind gives way to the first one ahead even if that
        // has 1 lane, and from then on only a branch ahead with 2 or more can replace it.
        const bool take = aheadTaken ? (ahead && lanes > bestLanes) : (ahead || lanes > bestLanes);
        if (take) {
            best = x;
            bestDir = dir;
            bestLanes = lanes;
            // A turn asks for rank 1 from the inside, whatever rank the navigator arrived with.
            bestLane = kp.GetTrafficLaneFromInside(1, side);
            aheadTaken |= ahead;
        }
    }
    if (!best)
        return stuck;
    return finish(*best, bestDir, bestLane);
}

// Among the segments at the node other than R, finds the first one met when turning from R's
// outgoing direction through one fixed side, +x when R runs along +z. With branches towards +x, -z
// and -x, the +x one is returned. A node with fewer than three segments has no such turn and gives
// -1. The traffic chooser uses the result to count lanes from the outside on that turn.
int WRoadNav::FindExtremeTurn(int kIndex, int rIndex)
{
    const RoadNode* k = WRoadNetwork::GetNode(kIndex);
    const RoadSegment* r = WRoadNetwork::GetSegment(rIndex);
    if (!k || !r || k->SegmentCount() < 3)
        return -1;
    // A segment end's lanes are read on the side R's swap flags give for that end.
    auto hasLanes = [&](const RoadSegment& s, int end) {
        const int side = end == 0 ? (1 ^ (r->Has(kSegSwapSidesTo0) ? 1 : 0)) : (r->Has(kSegSwapSidesTo1) ? 1 : 0);
        return WRoadNetwork::GetEndProfile(s, end).CountTrafficLanes(side) > 0;
    };
    const int rEnd = EndAt(*r, kIndex);
    if (rEnd < 0 || !hasLanes(*r, rEnd))
        return -1;
    float tx, tz;
    r->GetEndTangent2D(rEnd, &tx, &tz);
    // The tangent at end 1 points out of the segment, so it is reversed to lead away from the node
    // as at end 0.
    if (rEnd == 1) {
        tx = -tx;
        tz = -tz;
    }
    const float f = tz, g = tx;
    int best = -1;
    float bestV = 0.0f, bx = 0.0f, bz = 0.0f;
    for (int i = 0; i < k->SegmentCount(); ++i) {
        const int yIndex = k->segments[i];
        const RoadSegment* y = WRoadNetwork::GetSegment(yIndex);
        if (!y || y == r)
            continue;
        const int yEnd = EndAt(*y, kIndex);
        if (yEnd < 0)
            continue;
        const int farEnd = 1 - yEnd;
        if (!hasLanes(*y, farEnd))
            continue;
        const RoadNode* far = WRoadNetwork::GetNode(y->node[farEnd]);
        if (!far)
            continue;
        const float dx = far->x - k->x, dz = far->z - k->z;
        // The sign tells on which side of R's line the far node lies; 0 counts as the positive
        // side.
        const float v = dx * f - dz * g;
        if (best < 0) {
            best = yIndex;
            bestV = v;
            bx = dx;
            bz = dz;
            continue;
        }
        const float cross = dz * bx - bz * dx;
        // With the best so far on the positive side, only another one there that lies nearer to
        // R's direction replaces it. With the best on the negative side, anything on the positive
        // side wins, and so does one further round in the same turning sense.
        const bool replace = bestV >= 0.0f ? (v >= 0.0f && cross >= 0.0f) : (v >= 0.0f || cross >= 0.0f);
        if (replace) {
            best = yIndex;
            bestV = v;
            bx = dx;
            bz = dz;
        }
    }
    return best;
}

// Tries three rules in turn: the road running straight on, the branch that best fits the heading
// h, and, with no heading, a random choice among the turns that suit the present lane. Besides
// returning the choice it stores the new mLaneIndex and may signal the turn to the vehicle.
WRoadNavChoice WRoadNav::ChooseNextTraffic(const bVector3& h)
{
    WRoadNavChoice stuck{mSegment, mDirection, mLaneOffset, true};
    const RoadSegment* arriving = WRoadNetwork::GetSegment(mSegment);
    const int nIndex = GetNodeAhead();
    const RoadNode* node = WRoadNetwork::GetNode(nIndex);
    if (!arriving || !node || node->SegmentCount() <= 1)
        return stuck;
    const int k = LaneRank();
    const RoadLaneProfile& np = WRoadNetwork::GetEndProfile(*arriving, mDirection == 1 ? 1 : 0);
    const int arrivingSide = TravelSide(*arriving, mDirection);
    const int m = np.CountTrafficLanes(arrivingSide);

    auto finish = [&](const RoadSegment& x, uint8_t dir, int lane) {
        WRoadNavChoice c{IndexOf(&x), dir, mLaneOffset, true};
        if (c.segment != mSegment) {
            const int l = lane < 0 ? 0 : lane;
            mLaneIndex = l;
            c.laneOffset = SignedLaneOffset(x, dir, WRoadNetwork::GetEndProfile(x, dir == 1 ? 1 : 0), l);
        }
        return c;
    };
    auto continuingRoad = [](const RoadNode* far) -> const RoadSegment* {
        for (int j = 0; far && j < far->SegmentCount(); ++j) {
            const RoadSegment* c = WRoadNetwork::GetSegment(far->segments[j]);
            if (c && !c->Has(kSegJunctionLink))
                return c;
        }
        return nullptr;
    };

    if (const RoadSegment* through = WRoadNetwork::GetThroughSegment(node, arriving)) {
        const uint8_t dir = through->node[0] == nIndex ? 1 : 0;
        const RoadLaneProfile& far = WRoadNetwork::GetEndProfile(*through, dir == 1 ? 1 : 0);
        return finish(*through, dir, far.GetTrafficLaneFromInside(k, TravelSide(*through, dir)));
    }

    // A heading shorter than about 0.1 counts as none and leads to the random choice below.
    if (h.x * h.x + h.y * h.y + h.z * h.z > 0.01f) {
        const RoadSegment* best = nullptr;
        uint8_t bestDir = 0;
        int bestLane = 0;
        float bestScore = 0.0f;
        for (int i = 0; i < node->SegmentCount(); ++i) {
            const RoadSegment* x = WRoadNetwork::GetSegment(node->segments[i]);
            if (!x || x == arriving || x->Has(kSegRestricted))
                continue;
            const uint8_t dir = x->node[0] == nIndex ? 1 : 0;
            const int kIndex = x->node[dir == 1 ? 1 : 0];
            const RoadSegment* r = continuingRoad(WRoadNetwork::GetNode(kIndex));
            if (!r || r->Has(kSegRestricted))
                continue;
            bVector3 d;
            WRoadNetwork::GetSegmentDirection(*r, &d);
            const float dl = LengthOf(d);
            // Made to point away from the far node by reversing roads that end there, so the score
            // compares h with the way the car would really drive.
            d = dl > 0.0f ? Scaled(d, (r->node[0] == kIndex ? 1.0f : -1.0f) / dl) : bVector3{};
            const float score = bDot(&h, &d);
            if (!best || score >= bestScore) {
                best = x;
                bestDir = dir;
                bestScore = score;
                const RoadLaneProfile& kp = WRoadNetwork::GetEndProfile(*x, dir == 1 ? 1 : 0);
                const int side = TravelSide(*x, dir);
                // On the extreme turn, the lane keeps its distance from the outer edge of the
                // arriving road: with m = 3, rank 0 becomes the third lane from the outside and
                // rank 2 the outermost.
                bestLane = FindExtremeTurn(kIndex, IndexOf(r)) == IndexOf(x) ? kp.GetTrafficLaneFromOutside(m - k - 1, side)
                                                                             : kp.GetTrafficLaneFromInside(k, side);
            }
        }
        return best ? finish(*best, bestDir, bestLane) : stuck;
    }

    struct Candidate {
        const RoadSegment* x;
        uint8_t dir;
        int lane;
        int lanes;
        bool outside;
        float score;
    };
    // Has room for one candidate per segment at the node, so SegmentCount must not exceed
    // kRoadMaxNodeSegments.
    Candidate candidates[kRoadMaxNodeSegments];
    int count = 0;
    for (int i = 0; i < node->SegmentCount(); ++i) {
        const RoadSegment* x = WRoadNetwork::GetSegment(node->segments[i]);
        // Random turns also avoid one-way segments, which the heading rule above does not exclude.
        if (!x || x == arriving || x->Has(kSegRestricted) || x->Has(kSegOneWay))
            continue;
        const uint8_t dir = x->node[0] == nIndex ? 1 : 0;
        const int kIndex = x->node[dir == 1 ? 1 : 0];
        const RoadSegment* r = continuingRoad(WRoadNetwork::GetNode(kIndex));
        if (!r || r->Has(kSegRestricted) || r->Has(kSegOneWay))
            continue;
        const RoadLaneProfile& kp = WRoadNetwork::GetEndProfile(*x, dir == 1 ? 1 : 0);
        const int side = TravelSide(*x, dir);
        const int lanes = kp.CountTrafficLanes(side);
        if (lanes <= 0)
            continue;
        Candidate c{x, dir, 0, lanes, false, 0.0f};
        // Coming from a single lane into a road of three or more, the car takes the outermost
        // lane.
        if (lanes > 2 && m == 1) {
            c.lane = kp.GetTrafficLaneFromInside(lanes - 1, side);
        } else if (FindExtremeTurn(kIndex, IndexOf(r)) == IndexOf(x)) {
            c.lane = kp.GetTrafficLaneFromOutside(lanes - k - 1, side);
            c.outside = lanes - k - 1 > 0;
        } else {
            c.lane = kp.GetTrafficLaneFromInside(k, side);
        }
        // The score is the far node's side of the line through the trail's last cookies; without
        // a trail every candidate scores 0.
        if (IsCookieTrailOn() && mTrail->count > 2) {
            // The line runs through the third-last and second-last cookies, hence the need for at
            // least three.
            const WRoadCookie& a = mTrail->At(mTrail->count - 3);
            const WRoadCookie& b = mTrail->At(mTrail->count - 2);
            const RoadNode* far = WRoadNetwork::GetNode(kIndex);
            const bVector3 kp3 = far ? far->Position() : bVector3{};
            // A cross product, so its size grows with distance as well as angle. With cookies at
            // (0, 0) and (0, 2) in x and z and a far node at (10, 10), the score is 2 * 10 - 10 *
            // 0 = 20; positive means the +x side when driving along +z.
            c.score = (b.centre[2] - a.centre[2]) * (kp3.x - a.centre[0]) - (kp3.z - a.centre[2]) * (b.centre[0] - a.centre[0]);
        }
        candidates[count++] = c;
    }
    if (count == 0)
        return stuck;
    mHalfWidthFactor = 0.5f;
    const Candidate* pick = &candidates[0];
    if (mVehicle && mVehicle->IsInZone()) {
        // By lane count: a later candidate with more traffic lanes and no outside lane wins.
        for (int i = 1; i < count; ++i)
            if (candidates[i].lanes > pick->lanes && !candidates[i].outside)
                pick = &candidates[i];
    } else if (count > 1) {
        // lo becomes the turn furthest to the negative side, hi the one furthest to the positive
        // side, and st the one nearest to straight on. If all scores are 0, the three stay at the
        // first candidate.
        int lo = 0, hi = 0, st = 0;
        for (int i = 1; i < count; ++i) {
            if (candidates[i].score < candidates[lo].score)
                lo = i;
            if (candidates[i].score > candidates[hi].score)
                hi = i;
            if (std::fabs(candidates[i].score) < std::fabs(candidates[st].score))
                st = i;
        }
        // The lane's place relative to the middle traffic lane decides which turns are offered:
        // bit 1 offers lo, bit 2 offers st and bit 4 offers hi. Lane indices grow in opposite
        // senses for the two directions, hence the mirrored comparison.
        const int middle = np.GetTrafficLaneFromInside(m / 2, arrivingSide);
        uint32_t bits = 0;
        if (mDirection == 1)
            bits = mLaneIndex < middle ? 1u : (mLaneIndex == middle ? 2u : 4u);
        else
            bits = mLaneIndex > middle ? 1u : (mLaneIndex == middle ? 2u : 4u);
        // With two lanes, going nearly straight on is offered as well; a single lane (bits = 0)
        // may take any turn.
        if (m == 2 && std::fabs(candidates[st].score) < 12.0f)
            bits |= 2u;
        if (m == 1)
            bits = 0;
        if (IRaceStatus* race = WRoadNetworkRaceStatus()) {
            const uint32_t mask = race->GetTurnMask();
            // If the race's mask leaves no bit, bits is 0 and all three turns are offered, so
            // bRandom is never called with 0.
            if (mask != 0)
                bits &= mask;
        }
        int offers[3];
        int offered = 0;
        // The same candidate can fill several offers. With two candidates and every turn allowed,
        // the straighter one stands twice among three offers.
        if (bits == 0 || (bits & 1u))
            offers[offered++] = lo;
        if (bits == 0 || (bits & 4u))
            offers[offered++] = hi;
        if (bits == 0 || (bits & 2u))
            offers[offered++] = st;
        pick = &candidates[offers[bRandom(offered)]];
        // Only a clear turn is signalled: 1 for the negative side, 2 for the positive side.
        if (mVehicle && std::fabs(pick->score) > 20.0f)
            mVehicle->SetLaneSignal(pick->score < 0.0f ? 1 : 2);
    }
    return finish(*pick->x, pick->dir, pick->lane);
}

// Follows the path if there is one to follow; otherwise it looks along each branch and picks the
// one that strays least from the heading. A result with the direction reversed and continuing
// false means turning back on the same segment, which is the answer when nothing else is
// acceptable.
WRoadNavChoice WRoadNav::ChooseNextHeading(const bVector3& headingIn, bool option)
{
    const RoadSegment* arriving = WRoadNetwork::GetSegment(mSegment);
    const int nIndex = GetNodeAhead();
    const RoadNode* node = WRoadNetwork::GetNode(nIndex);
    WRoadNavChoice c{mSegment, mDirection, mLaneOffset, true};
    if (!arriving || !node)
        return c;

    // The lane offset for a result: the nearest mask-B lane on the chosen segment and direction.
    auto withLane = [&](WRoadNavChoice r) {
        // GetNearestLaneOffset reads the navigator's own segment and direction, so the chosen ones
        // are put in for the call and the old ones put back. Only Step actually moves the
        // navigator.
        const int seg = mSegment;
        const uint8_t dir = mDirection;
        mSegment = r.segment;
        mDirection = r.direction;
        r.laneOffset = GetNearestLaneOffset(mLaneOffset, 1);
        mSegment = seg;
        mDirection = dir;
        return r;
    };

    bool endOfPath = false;
    if (mNavMode == kNavPath) {
        int i = 0;
        while (i < mPathCount && mPath[i] != mSegment)
            ++i;
        // If the next path entry does not touch the node ahead, the navigator is facing the wrong
        // way and turns back. A segment missing from the path leaves i at the count and is handled
        // like the path's end.
        if (mPath && i + 1 < mPathCount) {
            const RoadSegment* next = WRoadNetwork::GetSegment(mPath[i + 1]);
            const int end = next ? EndAt(*next, nIndex) : -1;
            return withLane(end >= 0 ? WRoadNavChoice{int(mPath[i + 1]), uint8_t(end == 0 ? 1 : 0), mLaneOffset, true}
                                     : WRoadNavChoice{mSegment, uint8_t(mDirection ^ 1), mLaneOffset, false});
        }
        // Branch mode 3 stops at the end of the path; the other modes change to heading mode for
        // good and go on from here.
        if (mBranchMode == 3)
            return c;
        SetNavMode(kNavHeading);
        endOfPath = mPath != nullptr;
    }

    const WRoadNavChoice reverse{mSegment, uint8_t(mDirection ^ 1), mLaneOffset, false};

    if (node->SegmentCount() < 2)
        return withLane(reverse);
    if (const RoadSegment* through = WRoadNetwork::GetThroughSegment(node, arriving))
        return withLane({IndexOf(through), uint8_t(through->node[0] == nIndex ? 1 : 0), mLaneOffset, true});
    if (arriving->Has(kSegJunctionLink))
        return withLane(reverse);

    // The choice already made is entered beforehand. On a shortcut its bit is set as decided and
    // taken, so the navigator stays with it; on a bypassed road the bit is decided but not taken,
    // so it does not change its mind halfway along.
    uint32_t decided = 0, taken = 0;
    const int own = GetShortcutIndex();
    if (own != 255) {
        decided = taken = own < 32 ? 1u << own : 0u;
    } else {
        const int bypass = GetBypassShortcutIndex();
        if (bypass != 255)
            decided = bypass < 32 ? 1u << bypass : 0u;
    }

    bVector3 h = headingIn;
    const float hl = LengthOf(h);
    h = hl > 0.0f ? Scaled(h, 1.0f / hl) : bVector3{};
    IRaceStatus* race = WRoadNetworkRaceStatus();

    // The deviation is 1 minus the cosine of the angle to the heading: 0 straight along it, 1 at a
    // right angle, 2 opposite. Starting at 2 with a strict test rules out a branch that leads
    // exactly backwards.
    float bestDeviation = 2.0f;
    const RoadSegment* best = nullptr;
    uint8_t bestDir = 0;
    for (int i = 0; i < node->SegmentCount(); ++i) {
        const RoadSegment* x = WRoadNetwork::GetSegment(node->segments[i]);
        if (!x || x == arriving)
            continue;
        const RoadSegment* q = x;
        int entered = nIndex;
        int walks = 0;
        float remaining = 100.0f;
        float deviation = 0.0f;
        bool accept = false;
        // Walks along the branch through its successive through segments until about 100 m or 20
        // segments are covered. Any segment that breaks a rule on the way rejects the whole
        // branch, so a closed road behind an open link is noticed before it is entered.
        for (;;) {
            if (BarrierBlocks(*q))
                break;
            const int qEnd = EndAt(*q, entered);
            if (mFollowRoute) {
                // The branch must lie on the route and be entered the way the route runs: at end 0
                // when the route goes forward along it, at end 1 when it does not.
                if (!q->Has(kSegOnRoute) || (qEnd == 0) != q->Has(kSegRouteForward))
                    break;
            } else if (mRouteOnly && !q->Has(kSegOnRoute)) {
                break;
            }
            if (mAvoidRestricted && q->Has(kSegRestricted))
                break;
            if (mAvoidMismatch && q->Has(kSegRestricted) != q->Has(kSegRestrictedPair))
                break;
            if (mAvoidZones && q->Has(kSegInZone))
                break;
            if (mAskRaceStatus && race && !race->IsSegmentAllowed(IndexOf(x)))
                break;
            if (q->Has(kSegShortcut)) {
                const RoadRecord* road = WRoadNetwork::GetRoad(q->road);
                // With option set, each shortcut is refused without being asked about, so no
                // answer is recorded for it.
                if (option || !ShouldTakeShortcut(road ? road->shortcut : 255, &decided, &taken))
                    break;
            }
            // A route segment that a shortcut bypasses is refused when that shortcut is to be
            // taken, which leaves the shortcut's own branch to win.
            if (q->Has(kSegBypassed) && q->Has(kSegOnRoute) && !q->Has(kSegShortcut)) {
                const int b = WRoadNetwork::GetBypassShortcutIndex(*q);
                if (b != 255 && ShouldTakeShortcut(b, &decided, &taken))
                    break;
            }
            bVector3 d;
            WRoadNetwork::GetSegmentDirection(*q, &d);
            if (qEnd == 1)
                d = Scaled(d, -1.0f);
            const float dl = LengthOf(d);
            d = dl > 0.0f ? Scaled(d, 1.0f / dl) : bVector3{};
            // The worst angle along the walk counts, so a branch that starts well but soon bends
            // away is judged by the bend. The walk ends as soon as it cannot beat the best branch,
            // and a tie keeps the earlier one.
            deviation = std::max(deviation, std::fabs(bDot(&h, &d) - 1.0f));
            if (deviation >= bestDeviation)
                break;
            remaining -= q->Length();
            // The first segment's length is used up too, but it is never enough by itself: at
            // least one segment beyond it must have passed the rules.
            if (walks > 0 && remaining <= 0.0f) {
                accept = true;
                break;
            }
            const int farIndex = q->node[qEnd == 0 ? 1 : 0];
            const RoadSegment* p = WRoadNetwork::GetThroughSegment(WRoadNetwork::GetNode(farIndex), q);
            if (!p) {
                // Where no road runs on, the branch counts only if the walk got beyond its first
                // segment.
                accept = walks > 0;
                break;
            }
            if (p->Has(kSegOneWay) && p->node[1] == farIndex)
                break;
            // When the path has just ended, a first segment with an open way on is enough.
            if (endOfPath) {
                accept = true;
                break;
            }
            // The limit also ends the walk on very short segments or a small loop.
            if (++walks >= 20) {
                accept = true;
                break;
            }
            q = p;
            entered = farIndex;
        }
        if (accept) {
            bestDeviation = deviation;
            best = x;
            bestDir = x->node[0] == nIndex ? 1 : 0;
            mForkByHeading = true;
        }
    }
    if (!best)
        return withLane(reverse);
    return withLane({IndexOf(best), bestDir, mLaneOffset, true});
}

// ---- motion ----

void WRoadNav::Advance(float distance, const bVector3& heading, bool option)
{
    if (!mValid || !WRoadNetwork::IsValid() || !WRoadNetwork::GetSegment(mSegment))
        return;
    // Without a trail, or for a distance that is zero, negative or NaN, one step does it all and
    // no cookie is dropped.
    if (!IsCookieTrailOn() || !(distance > 0.0f)) {
        Step(distance, heading, option);
        return;
    }
    // With a trail: equal steps of at most 1.1 x the spacing, a cookie tried after each.
    const float maxStep = 1.1f * mCookieSpacing;
    // A spacing of 4 allows steps of up to 4.4 m, so 10 m becomes 3 steps of 3.33 m. The clamp
    // gives at least one step and keeps the conversion to int within range.
    const int steps = int(std::clamp(std::ceil(distance / maxStep), 1.0f, float(1 << 20)));
    const float step = distance / float(steps);
    for (int i = 0; i < steps; ++i) {
        Step(step, heading, option);
        DropCookie(mCookieSpacing);
    }
}

void WRoadNav::Step(float distance, const bVector3& heading, bool option)
{
    // Modes 1 and 3 take nothing of a step that meets a node without a way on.
    struct Saved {
        int segment;
        uint8_t direction;
        float t, offset, blendStart, blendTarget, blendLength, blendProgress;
        bVector3 start, startHandle, end, endHandle;
        bool curved;
    } const saved{mSegment, mDirection, mT, mLaneOffset, mBlendStart, mBlendTarget, mBlendLength, mBlendProgress,
                  mLaneStart, mLaneStartHandle, mLaneEnd, mLaneEndHandle, mCurved};
    float d = distance;
    for (;;) {
        // Distance is turned into t by the lane's chord, with a lower limit that keeps the
        // division finite.
        const float length = std::max(0.01f, LengthOf(mLaneEnd - mLaneStart));
        const float delta = d / length;
        if (mT + delta <= 1.0f) {
            mT += delta;
            break;
        }
        // What is left of this segment is used up and the rest carried over the node: on a 50 m
        // chord at mT = 0.9, a step of 12 m uses 5 m here and takes 7 m on to the next segment,
        // where the loop starts again.
        const float along = (1.0f - mT) * length;
        const float rest = d - along;

        WRoadNavChoice c{mSegment, mDirection, mLaneOffset, false};
        switch (mNavMode) {
        case kNavTraffic:
            c = ChooseNextTraffic(heading);
            break;
        case kNavMainRoad:
        case kNavMainRoadWide:
            c = ChooseNextMainRoad();
            break;
        case kNavHeading:
        case kNavPath: {
            bVector3 h = heading;
            // Without a heading, the road's own direction at the node ahead is used, which makes
            // the navigator prefer to go straight on. The tangent points towards node 1, so it is
            // reversed for direction 0.
            if (mNavMode == kNavHeading && h.x == 0.0f && h.y == 0.0f && h.z == 0.0f) {
                const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
                bVector3 p, tangent;
                WRoadNetwork::GetSegmentPointAndTangent(*s, mDirection == 1 ? 1.0f : 0.0f, &p, &tangent);
                h = mDirection == 1 ? tangent : Scaled(tangent, -1.0f);
            }
            c = ChooseNextHeading(h, option);
            break;
        }
        default:
            break; // mode 0 makes no choice
        }
        const bool same = c.segment == mSegment && c.direction == mDirection;
        if (same) {
            // Only placement and Reset clear this flag again; a later step does not.
            mStuck = true;
            if (mNavMode == kNavTraffic || mNavMode == kNavMainRoadWide) {
                // Halts short of the node: nothing of this step is taken.
                mSegment = saved.segment;
                mDirection = saved.direction;
                mT = saved.t;
                mLaneOffset = saved.offset;
                mBlendStart = saved.blendStart;
                mBlendTarget = saved.blendTarget;
                mBlendLength = saved.blendLength;
                mBlendProgress = saved.blendProgress;
                mLaneStart = saved.start;
                mLaneStartHandle = saved.startHandle;
                mLaneEnd = saved.end;
                mLaneEndHandle = saved.endHandle;
                mCurved = saved.curved;
                // The curve object holds its own points and must be given the restored ones before
                // UpdateFrame reads from it.
                mLaneCurve.SetPoints(mLaneStart, mLaneStartHandle, mLaneEnd, mLaneEndHandle);
                UpdateFrame();
                return;
            }
        }
        // Advance a running blend over the rest of this segment.
        if (mBlendLength > 0.0f) {
            mBlendProgress += along;
            if (mBlendProgress >= mBlendLength)
                mBlendLength = 0.0f;
        }
        // Taken before the rebuild below overwrites them; the join to the new segment needs the
        // point and offset at which the old lane ended.
        const bVector3 end = mLaneEnd;
        const float endOffset = mLaneEndOffset;
        const float oldOffset = mLaneOffset;
        mSegment = c.segment;
        mDirection = c.direction;
        mT = 0.0f;
        if (same && !c.continuing) {
            // Mode 0: along the same segment again from its node behind.
            BuildCurves(oldOffset, oldOffset);
        } else if (c.continuing) {
            // Start and target are made equal, so a blend that is still running holds the new
            // offset instead of pulling back towards the old one.
            mLaneOffset = mBlendStart = mBlendTarget = c.laneOffset;
            // The corridor continues from the old curve's end, at the offset the old lane ended at.
            mEdgeBehind[0] = mEdgeAhead[0];
            mEdgeBehind[1] = mEdgeAhead[1];
            // Where the road bends at the node, the old lane's end lies beside the new road's
            // lane: each segment's lanes run along its own lateral axis, so at a right angle the
            // old lane ends on the new road's middle line, and a curve from there takes the whole
            // new segment to reach its lane. A traffic navigator's corridor is its lane itself,
            // so the traffic car following it drove on the middle line out of every such corner;
            // its new lane starts at its own point at the node instead. Where the two points
            // agree (a straight or smoothly bending road) the lane runs on unbroken. The other
            // modes' corridors span the road's lanes, and the lines their drivers take round a
            // right angle were laid out with the corridor continued from the old lane's end.
            bVector3 from = end;
            if (!same && mNavMode == kNavTraffic) {
                // Uses the old lane's offset on the new segment's axis, so that a change of lane
                // across the node is not mistaken for a bend in the road.
                const bVector3 own = LanePoint(mSegment, mDirection, 0, endOffset);
                if (LengthOf(own - end) > kLaneJoinTolerance)
                    from = own;
            }
            BuildCurvesFrom(from, c.laneOffset);
            // Going on would be pointless: the same node would be met again and each pass would
            // use up only about 0.01 m of the rest.
            if (same) {
                // Stays at the node: the new curve starts and ends there.
                UpdateFrame();
                return;
            }
        } else {
            mLaneOffset = mBlendStart = mBlendTarget = c.laneOffset;
            BuildCurves(mLaneOffset, mLaneOffset);
        }
        d = rest;
    }
    // A negative distance can take mT below 0; it stops at the node behind and does not cross to
    // the previous segment.
    mT = std::clamp(mT, 0.0f, 1.0f);
    if (mBlendLength > 0.0f) {
        // Only the distance covered on the last segment is added here, as the parts before it were
        // counted at each node. A blend from 0 to 3.5 over 20 m stands at 1.75 after 10 m.
        mBlendProgress += d;
        if (mBlendProgress >= mBlendLength) {
            mLaneOffset = mBlendTarget;
            mBlendLength = 0.0f;
        } else {
            mLaneOffset = mBlendStart + (mBlendTarget - mBlendStart) * (mBlendProgress / mBlendLength);
        }
        BuildCurves(mLaneOffset, mLaneOffset);
    }
    UpdateFrame();
}

// Returns 0 when the navigator has turned or is not placed, and the branch mode when it refuses:
// in modes 2 and 4 it will not turn while already travelling the right way along the race route.
int WRoadNav::TurnAround()
{
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    if (!mValid || !s)
        return 0;
    if ((mBranchMode == 2 || mBranchMode == 4) && mFollowRoute && WRoadNetwork::IsRaceRouteSet() &&
        s->Has(kSegOnRoute) && (mDirection == 1) == s->Has(kSegRouteForward))
        return mBranchMode;
    mDirection ^= 1;
    mT = 1.0f - mT;
    // The offset keeps its sign, so after turning the lane lies on the travel side of the new
    // direction if it lay on the travel side before.
    BuildCurves(mLaneOffset, mLaneOffset);
    UpdateFrame();
    EmptyTrail();
    return 0;
}

// Moves by whole traffic lanes and returns the length of the blend in force. While an earlier
// change is running, nothing new starts and that change's length comes back; 0 means there is no
// lane to change to, or that changing is not possible here.
float WRoadNav::ChangeLanes(int n, float blendLength)
{
    if (mBlendLength > 0.0f)
        return mBlendLength;
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    if (!mValid || !s || s->Has(kSegJunctionLink) || n == 0)
        return 0.0f;
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, mDirection == 1 ? 1 : 0);
    const int side = TravelSide(*s, mDirection);
    const int m = p.CountTrafficLanes(side);
    int rank = -1;
    for (int k = 0; k < m; ++k)
        if (p.GetTrafficLaneFromInside(k, side) == mLaneIndex)
            rank = k;
    // The present lane is not a traffic lane of the travel side at the node ahead, so there is no
    // rank to count from.
    if (rank < 0)
        return 0.0f;
    // Outwards (n < 0) counts away from the split, inwards towards it.
    const int wanted = n < 0 ? rank - n : rank - n;
    if (wanted < 0 || wanted >= m)
        return 0.0f;
    // The index changes at once while the offset follows over blendLength, so mLaneIndex names the
    // lane being entered during the blend.
    mLaneIndex = p.GetTrafficLaneFromInside(wanted, side);
    SetLaneOffset(SignedLaneOffset(*s, mDirection, p, mLaneIndex), blendLength);
    return blendLength;
}

bool WRoadNav::PickRandomTrafficLane()
{
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    // Restricted, one-way and junction link segments keep their lane, and false tells the caller
    // that nothing was picked.
    if (!mValid || !s || s->Has(kSegRestricted) || s->Has(kSegOneWay) || s->Has(kSegJunctionLink))
        return false;
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, mDirection == 1 ? 1 : 0);
    const int side = TravelSide(*s, mDirection);
    const int m = p.CountTrafficLanes(side);
    if (m == 0)
        return false;
    mLaneIndex = p.GetTrafficLaneFromInside(bRandom(m), side);
    SetLaneOffset(SignedLaneOffset(*s, mDirection, p, mLaneIndex), 0.0f);
    return true;
}

bool WRoadNav::SetPath(std::span<const uint16_t> segments)
{
    // The buffer is allocated at the first path and reused from then on, always at full capacity,
    // so later paths need no allocation.
    if (!mPath)
        mPath = std::make_unique<uint16_t[]>(kNavPathCapacity);
    // A path that is too long is not cut short: the old path is dropped as well and the navigator
    // is left with an empty one. The mode and goal are not set here in any case.
    if (segments.size() > size_t(kNavPathCapacity)) {
        mPathCount = 0;
        return false;
    }
    std::copy(segments.begin(), segments.end(), mPath.get());
    mPathCount = int(segments.size());
    return true;
}

// Finds the first entry equal to the segment. The position pointer may be null and is written only
// on success.
bool WRoadNav::FindInPath(int segment, int* position) const
{
    for (int i = 0; mPath && i < mPathCount; ++i)
        if (mPath[i] == segment) {
            if (position)
                *position = i;
            return true;
        }
    return false;
}

// Returns the index of the path entry nearest to the point, or -1 with the outputs untouched. The
// three output pointers must not be null.
int WRoadNav::ProjectOnPath(const bVector3& point, int* segment, float* t, bVector3* tangent) const
{
    int best = -1;
    float bestDistance = INFINITY;
    for (int i = 0; mPath && i < mPathCount; ++i) {
        const RoadSegment* s = WRoadNetwork::GetSegment(mPath[i]);
        if (!s)
            continue;
        bVector3 closest;
        float u = WRoadNetwork::ProjectOnChord(*s, point, &closest, true);
        if (s->IsCurved()) {
            WRoadNetwork::RefineOnCurve(point, &closest, &u, 1.0f, *s);
            WRoadNetwork::RefineOnCurve(point, &closest, &u, 0.25f, *s);
        }
        const float d = bDistanceSquare(&closest, &point);
        // On equal distances the earlier entry stays. The negated test also skips a NaN distance.
        if (!(d < bestDistance))
            continue;
        bestDistance = d;
        best = i;
        *segment = mPath[i];
        *t = std::clamp(u, 0.0f, 1.0f);
        // The path runs towards node 0 when the next entry starts at node 0, or the previous one
        // ends at node 1; a one-entry path runs towards node 1.
        bool towardsNode1 = true;
        const RoadSegment* next = i + 1 < mPathCount ? WRoadNetwork::GetSegment(mPath[i + 1]) : nullptr;
        const RoadSegment* prev = i > 0 ? WRoadNetwork::GetSegment(mPath[i - 1]) : nullptr;
        // If the neighbouring entry touches neither end of this segment, the direction towards
        // node 1 is kept.
        if (next)
            towardsNode1 = EndAt(*next, s->node[1]) >= 0 || EndAt(*next, s->node[0]) < 0;
        else if (prev)
            towardsNode1 = EndAt(*prev, s->node[0]) >= 0 || EndAt(*prev, s->node[1]) < 0;
        bVector3 p;
        WRoadNetwork::GetSegmentPointAndTangent(*s, *t, &p, tangent);
        if (!towardsNode1)
            *tangent = *tangent * -1.0f;
    }
    return best;
}

bool WRoadNav::IsOnPath(int segment) const
{
    return mNavMode == kNavPath && FindInPath(segment, nullptr);
}

float WRoadNav::GetRemainingPathLength(bool weighted) const
{
    if (mNavMode != kNavPath || !HasPath())
        return 0.0f;
    int i = 0;
    // Off the path, the whole path is counted from its first entry.
    if (!FindInPath(mSegment, &i))
        i = 0;
    float total = 0.0f;
    for (; i < mPathCount; ++i) {
        const RoadSegment* s = WRoadNetwork::GetSegment(mPath[i]);
        if (!s)
            break;
        // The present segment counts only from mT, and the goal's segment only up to mPathGoalT.
        // On a 100 m goal segment with mT = 0.25 and the goal at 0.5, 25 m remain; a goal already
        // passed gives 0, not a negative length.
        const float start = mPath[i] == mSegment ? mT : 0.0f;
        const float end = mPath[i] == mPathGoal ? mPathGoalT : 1.0f;
        float length = s->Length() * std::max(0.0f, end - start);
        if (weighted && s->Has(kSegShortcut))
            if (const RoadRecord* road = WRoadNetwork::GetRoad(s->road))
                length *= float(road->distanceWeight) / 256.0f;
        total += length;
        if (mPath[i] == mPathGoal)
            break;
    }
    return total;
}

// Tells whether the path goes on through the node ahead. If it is false while a next entry exists,
// ChooseNextHeading will turn the navigator back at that node.
bool WRoadNav::IsNextPathSegmentConnected() const
{
    if (mNavMode != kNavPath || !mValid || !HasPath())
        return false;
    int i = 0;
    if (!FindInPath(mSegment, &i) || i + 1 >= mPathCount)
        return false;
    const RoadSegment* next = WRoadNetwork::GetSegment(mPath[i + 1]);
    return next && EndAt(*next, GetNodeAhead()) >= 0;
}

// ---- traffic lanes ----

namespace {

// The lane-change request that carries each lane mode: none, one lane, every adjacent lane.
constexpr uint8_t kLaneModeRequests[3] = {0, 1, 128};

} // namespace

bool WRoadNav::SetLaneMode(int mode)
{
    // A mode outside 0 to 2 is clamped. The return value tells whether the stored request changed.
    return SetLaneChangeRequest(kLaneModeRequests[std::clamp(mode, 0, 2)]);
}

int WRoadNav::GetLaneMode() const
{
    // The inverse of SetLaneMode for any request value: 0 is mode 0, 1 to 127 mode 1, and 128
    // upwards mode 2.
    if (mLaneChangeRequest == 0)
        return 0;
    return mLaneChangeRequest < 128 ? 1 : 2;
}

void WRoadNav::ReplanLanes(int segment, const bVector3& position, const bVector3& heading)
{
    // Checked first so that a bad segment index leaves the navigator where it is. Otherwise this
    // is a full placement, which ends a running blend and empties the trail.
    if (!WRoadNetwork::IsValid() || !WRoadNetwork::GetSegment(segment))
        return;
    PlaceOnSegmentAtPoint(segment, position, heading, false);
}

int WRoadNav::GetFirstLane(int segment, uint8_t direction)
{
    const RoadSegment* s = WRoadNetwork::IsValid() ? WRoadNetwork::GetSegment(segment) : nullptr;
    if (!s)
        return -1;
    // Lanes are read at the node ahead in the given direction. The result is the innermost traffic
    // lane, or -1 if that side has none.
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, direction == 1 ? 1 : 0);
    const int side = TravelSide(*s, direction);
    return p.CountTrafficLanes(side) > 0 ? p.GetTrafficLaneFromInside(0, side) : -1;
}

int WRoadNav::CountTravelLanes(int segment, uint8_t direction)
{
    const RoadSegment* s = WRoadNetwork::IsValid() ? WRoadNetwork::GetSegment(segment) : nullptr;
    if (!s)
        return 0;
    return WRoadNetwork::GetEndProfile(*s, direction == 1 ? 1 : 0).CountTrafficLanes(TravelSide(*s, direction));
}

// Answers whether the neighbouring lane is free of objects up to the given distance. Side is a
// sign: 1 looks towards greater offsets, -1 towards smaller ones. No neighbouring lane gives
// false, so the answer can be used directly to allow a lane change.
bool WRoadNav::IsLaneClearAhead(int side, float distance) const
{
    const RoadSegment* s = mValid && WRoadNetwork::IsValid() ? WRoadNetwork::GetSegment(mSegment) : nullptr;
    if (!s || side == 0)
        return false;
    // The neighbour lane: the travel side's traffic lane nearest to ours on that side, at least
    // 1 m away (lanes of the travel side have positive offsets; the middle lies at 0).
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, mDirection == 1 ? 1 : 0);
    const int travel = TravelSide(*s, mDirection);
    float neighbour = 0.0f, halfWidth = 0.0f;
    bool found = false;
    for (int k = 0; k < p.CountTrafficLanes(travel); ++k) {
        const int lane = p.GetTrafficLaneFromInside(k, travel);
        const float offset = SignedLaneOffset(*s, mDirection, p, lane);
        // From an offset of 1.75, a lane at 5.25 gives a step of 3.5 for side 1, which counts, and
        // -3.5 for side -1, which does not.
        const float step = (offset - mLaneOffset) * float(side);
        if (!(step >= 1.0f) || (found && std::fabs(offset - mLaneOffset) >= std::fabs(neighbour - mLaneOffset)))
            continue;
        neighbour = offset;
        halfWidth = 0.5f * std::fabs(RoadLaneProfile::LaneWidth(p.lanes[lane]));
        found = true;
    }
    if (!found)
        return false;
    // Without a vehicle there are no surrounding objects to ask for, so the lane's existence is
    // enough.
    if (!mVehicle)
        return true;
    if (halfWidth <= 0.0f)
        halfWidth = 1.75f;
    // The objects lying in that lane, in the navigator's frame: along from the vehicle, across
    // from the navigator's lane line.
    const float fl = std::sqrt(mForward.x * mForward.x + mForward.z * mForward.z);
    if (!(fl > 0.0f))
        return false;
    const float fx = mForward.x / fl, fz = mForward.z / fl;
    const bVector3 v = mVehicle->GetPosition();
    ISimable* own = mVehicle->GetSimable();
    constexpr int kNeighbours = 32;
    ISimable* objects[kNeighbours];
    // The count is limited to the array's size in case more objects are reported than were stored.
    const int count = std::min(mVehicle->GetAvoidable(objects, kNeighbours), kNeighbours);
    for (int i = 0; i < count; ++i) {
        ISimable* o = objects[i];
        IRigidBody* body = o && o != own ? o->GetRigidBody() : nullptr;
        const bVector3* q = body ? body->GetPosition() : nullptr;
        if (!q)
            continue;
        // Half extents: across (x) and along (z) the object.
        bVector3 half{1.0f, 1.0f, 1.0f};
        body->GetDimensions(&half);
        const float along = (q->x - v.x) * fx + (q->z - v.z) * fz;
        // Adding the navigator's own offset puts the object on the same scale as the lane offsets.
        // An object 3 m to the side of a lane at 1.75 lies at 4.75, which is 0.5 from a neighbour
        // at 5.25.
        const float across = (q->x - mPosition.x) * fz - (q->z - mPosition.z) * fx + mLaneOffset;
        // Objects up to 5 m behind the vehicle still count, so that a lane is not called clear
        // beside a car that is level with it or just behind.
        if (along + std::fabs(half.z) < -5.0f || along - std::fabs(half.z) > distance)
            continue;
        // The extents are used as if the object stood in line with the road; its own rotation is
        // not taken into account.
        if (std::fabs(across - neighbour) < halfWidth + std::fabs(half.x))
            return false;
    }
    return true;
}
