#include "game/ai/AIRoadFinder.h"

#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr float kRoadFinderLargest = FLT_MAX;
constexpr uint16_t kRoadFinderBlocked = kSegRaceBarrier | kSegPlayerBarrier;
// Road positions name segments in 16 signed bits: segments past that are out of the search's reach.
constexpr int kRoadFinderMaxSegment = 32767;

// The segment ids near the start come from the network's spatial index; its output buffer is kept
// per thread, so after the first searches a search allocates nothing.
std::vector<int>& RoadFinderIdBuffer()
{
    thread_local std::vector<int> ids = [] {
        std::vector<int> v;
        v.reserve(256);
        return v;
    }();
    return ids;
}

float RoadFinderHorizontalLength(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// v with its height dropped, normalised; zero stays zero.
bVector3 RoadFinderUnitHorizontal(const bVector3& v)
{
    const float len = RoadFinderHorizontalLength(v);
    if (!(len > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {v.x / len, 0.0f, v.z / len};
}

bVector3 RoadFinderBlend(const bVector3& a, const bVector3& b, float t)
{
    return a + (b - a) * t;
}

bool RoadFinderFinite(const bVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The navigator's place as a road position.
AIRoadPosition RoadFinderPositionOf(const WRoadNav& nav)
{
    AIRoadPosition p;
    p.segment = int16_t(nav.GetSegment());
    p.forward = nav.GetDirection() == 1;
    p.fraction = nav.GetT();
    p.laneOffset = nav.GetLaneOffset();
    return p;
}

// The one segment a node continues into from `arriving` (a node of exactly two segments); -1
// otherwise.
int RoadFinderContinuation(const RoadNode& node, int arriving)
{
    if (node.SegmentCount() != 2)
        return -1;
    const int a = node.segments[0], b = node.segments[1];
    if (a == arriving)
        return b == arriving ? -1 : b;
    if (b == arriving)
        return a;
    return -1;
}

// The navigator's lane offset for the point: the point's lateral place on the navigator's axis (the
// navigator standing at offset 0), kept within the lanes the navigator may snap to.
void RoadFinderSnapToLaneAt(WRoadNav& nav, const bVector3& point)
{
    const bVector3& f = nav.GetForward();
    const float len = std::sqrt(f.z * f.z + f.x * f.x);
    const bVector3 d = point - nav.GetPosition();
    const float offset = len > 0.0f ? (d.x * f.z - d.z * f.x) / len : 0.0f;
    nav.SetLaneOffset(nav.GetNearestLaneOffset(offset, 1), 0.0f);
}

// Puts the navigator on the segment at the position (direction flag and fraction in its direction)
// with the reference point; false when the segment is not in the network.
bool RoadFinderPlace(WRoadNav& nav, const AIRoadPosition& position, const bVector3& reference)
{
    const RoadSegment* s = WRoadNetwork::GetSegment(position.segment);
    if (!s || !WRoadNetwork::IsValid()) {
        nav.Reset();
        return false;
    }
    nav.SetBranchMode(0);
    nav.SetLaneClass(0);
    nav.SetNavMode(kNavHeading);
    bVector3 dir;
    WRoadNetwork::GetSegmentDirection(*s, &dir);
    float t = position.fraction;
    if (!position.forward) {
        t = 1.0f - t;
        dir = dir * -1.0f;
    }
    nav.PlaceOnSegment(position.segment, t, reference, dir, true);
    // A segment without extent gives no direction to choose by: the flag decides.
    if (nav.IsValid() && (nav.GetDirection() == 1) != position.forward)
        nav.TurnAround();
    return nav.IsValid();
}

} // namespace

struct AIRoadFinder::Candidate {
    float score;
    AIRoadPosition start;
    bVector3 point;
};

AIRoadFinder::AIRoadFinder(bool restricted) : mRestricted(restricted), mBestScore(kRoadFinderLargest) {}

void AIRoadFinder::PlaceNav(WRoadNav& nav, const AIRoadPosition& position, const bVector3& reference)
{
    // The trail switch is the navigator's own and stays as it is; placing empties the trail.
    if (RoadFinderPlace(nav, position, reference))
        nav.SetLaneOffset(position.laneOffset, 0.0f);
}

void AIRoadFinder::PlaceNavOwnLane(WRoadNav& nav, const AIRoadPosition& position, const bVector3& reference)
{
    if (RoadFinderPlace(nav, position, reference))
        RoadFinderSnapToLaneAt(nav, reference);
}

bool AIRoadFinder::Search(const bVector3& start, const bVector3& direction, float nearDistance, float farDistance,
                          int16_t hintSegment, bool hintForward)
{
    mBestScore = kRoadFinderLargest;
    mBestStart = mBestNear = mBestFar = AIRoadPosition{};
    mWalkCalls = 0;
    mEvaluations = 0;
    mWalkSegments = 0;
    if (!WRoadNetwork::IsValid() || WRoadNetwork::GetSegmentCount() <= 0)
        return false;
    // Input that gives no search direction or no distance ahead finds nothing.
    const float dirLength = std::sqrt(bDot(direction, direction));
    if (!RoadFinderFinite(start) || !(dirLength > 0.0f) || !std::isfinite(dirLength) || !(farDistance > 0.0f) ||
        !std::isfinite(farDistance) || !std::isfinite(nearDistance))
        return false;

    // 1. Direction, distances, the two points ahead and the hint's neighbour.
    mDirection = direction * (1.0f / dirLength);
    mNearRatio = nearDistance / farDistance;
    mNearPoint = start + mDirection * nearDistance;
    mFarPoint = start + mDirection * farDistance;
    mHintSegment = -1;
    mHintNeighbour = -1;
    if (const RoadSegment* hint = hintSegment >= 0 ? WRoadNetwork::GetSegment(hintSegment) : nullptr) {
        mHintSegment = hintSegment;
        if (const RoadNode* node = WRoadNetwork::GetNode(hint->node[hintForward ? 1 : 0]))
            mHintNeighbour = int16_t(RoadFinderContinuation(*node, hintSegment));
    }

    // 2. The segments listed near the start, each once, ascending.
    std::vector<int>& ids = RoadFinderIdBuffer();
    const float r = kCandidateRadius;
    WRoadNetwork::CollectSegments(start.x - r, start.z - r, start.x + r, start.z + r, &ids);
    if (ids.empty())
        return false;

    // 3-4. Score the candidates and keep them sorted, best first. Every candidate walked costs at
    // least one walk call, so no more than the walk-call limit are ever tried: the array keeps the
    // best of them.
    Candidate candidates[kMaxWalkCalls];
    int count = 0;
    WRoadNav nav;
    const int segmentCount = WRoadNetwork::GetSegmentCount();
    for (const int id : ids) {
        if (id < 0 || id >= segmentCount || id > kRoadFinderMaxSegment)
            continue;
        const RoadSegment* s = WRoadNetwork::GetSegment(id);
        if (!s)
            continue;
        if (mRestricted && (!s->Has(kSegOnRoute) || s->Has(kSegShortcut)))
            continue;
        nav.Reset();
        nav.SetBranchMode(0);
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegmentAtPoint(id, start, mDirection, true);
        if (!nav.IsValid())
            continue;
        if (nav.IsAgainstOneWay())
            nav.TurnAround();
        RoadFinderSnapToLaneAt(nav, start);
        const bVector3& p = nav.GetPosition();
        const bVector3 d = p - start;
        const float vertical = std::fmax(0.0f, std::fabs(d.y) - 2.0f);
        const float horizontal = std::fmax(0.0f, RoadFinderHorizontalLength(d) - 2.0f);
        const bVector3 heading = RoadFinderUnitHorizontal(nav.GetForward());
        const float score = 3.0f * vertical + horizontal + 2.0f * (1.0f - bDot(mDirection, heading));
        if (!(score == score))
            continue;
        if (count == kMaxWalkCalls && !(score < candidates[count - 1].score))
            continue;
        int at = count < kMaxWalkCalls ? count++ : count - 1;
        while (at > 0 && score < candidates[at - 1].score) {
            candidates[at] = candidates[at - 1];
            --at;
        }
        candidates[at] = Candidate{score, RoadFinderPositionOf(nav), p};
    }

    // 5. Walk the candidates best first while one can still beat the best.
    WRoadNav farNav, nearNav;
    mFarNav = &farNav;
    mNearNav = &nearNav;
    for (int i = 0; i < count && mWalkCalls < kMaxWalkCalls; ++i) {
        const Candidate& c = candidates[i];
        if (!(c.score < mBestScore))
            break;
        mCandidateScore = c.score;
        mCandidatePoint = c.point;
        mScratch.start = c.start;
        mScratch.nearPosition = c.start;
        mScratch.nearPosition.laneOffset = 0.0f;
        Walk(c.start, nearDistance, farDistance, false);
        if (mEvaluations >= kMaxEvaluations)
            break;
    }
    mFarNav = nullptr;
    mNearNav = nullptr;

    // 6.
    return mBestScore < kRoadFinderLargest;
}

void AIRoadFinder::Walk(const AIRoadPosition& from, float nearLeft, float farLeft, bool costly)
{
    ++mWalkCalls;
    AIRoadPosition at = from;
    const int segmentCount = WRoadNetwork::GetSegmentCount();
    while (mWalkSegments < kMaxWalkSegments) {
        ++mWalkSegments;
        const RoadSegment* s = at.segment >= 0 && at.segment < segmentCount ? WRoadNetwork::GetSegment(at.segment) : nullptr;
        if (!s)
            return;
        // 0. A one-way segment walked against its way ends the walk.
        if (s->Has(kSegOneWay) && !at.forward)
            return;
        costly = costly || (s->Has(kSegRestricted) != s->Has(kSegRestrictedPair));

        // 1-2. The near and the far point on this segment.
        const float m = s->Length();
        if (m > 0.0f) {
            if (nearLeft > 0.0f && at.fraction + nearLeft / m <= 1.0f) {
                mScratch.nearPosition = AIRoadPosition{at.segment, at.forward, at.fraction + nearLeft / m, 0.0f};
            }
            if (at.fraction + farLeft / m <= 1.0f) {
                Evaluate(AIRoadPosition{at.segment, at.forward, at.fraction + farLeft / m, 0.0f}, costly);
                return;
            }
        }

        // 3. Leave at the far node.
        const float left = (1.0f - at.fraction) * m;
        nearLeft -= left;
        farLeft -= left;
        const RoadNode* node = WRoadNetwork::GetNode(s->node[at.forward ? 1 : 0]);
        if (!node)
            return;
        const int nodeIndex = s->node[at.forward ? 1 : 0];
        const int next = RoadFinderContinuation(*node, at.segment);
        if (next > kRoadFinderMaxSegment)
            return;
        if (next >= 0) {
            const RoadSegment* n = WRoadNetwork::GetSegment(next);
            if (!n || n->Has(kRoadFinderBlocked))
                return;
            if (mRestricted && n->Has(kSegShortcut))
                return;
            at = AIRoadPosition{int16_t(next), n->node[0] == nodeIndex, 0.0f, 0.0f};
            continue;
        }
        // A junction (or a dead end): each permitted other segment, from its end at this node.
        for (int k = 0; k < node->SegmentCount(); ++k) {
            if (mEvaluations >= kMaxEvaluations || mWalkCalls >= kMaxWalkCalls)
                return;
            const int id = node->segments[k];
            if (id == at.segment)
                continue;
            const RoadSegment* n = id < segmentCount && id <= kRoadFinderMaxSegment ? WRoadNetwork::GetSegment(id) : nullptr;
            if (!n || n->Has(kRoadFinderBlocked))
                continue;
            if (mRestricted && (!n->Has(kSegOnRoute) || n->Has(kSegShortcut)))
                continue;
            Walk(AIRoadPosition{int16_t(id), n->node[0] == nodeIndex, 0.0f, 0.0f}, nearLeft, farLeft, costly);
        }
        return;
    }
}

void AIRoadFinder::Evaluate(const AIRoadPosition& far, bool costly)
{
    // 1.
    ++mEvaluations;
    float s = mCandidateScore + (costly ? 5.0f : 0.0f);
    if (!(s < mBestScore))
        return;

    // 2. The far point as the road gives it, seen from the candidate.
    WRoadNav& farNav = *mFarNav;
    PlaceNavOwnLane(farNav, far, mFarPoint);
    if (!farNav.IsValid())
        return;
    const bVector3 d1 = RoadFinderUnitHorizontal(farNav.GetPosition() - mCandidatePoint);
    s += 16.0f * (1.0f - bDot(mDirection, d1));

    // 3. The near point, placed toward where the road's far point pulls it.
    if (!(s < mBestScore))
        return;
    const bVector3 reference =
        RoadFinderBlend(mNearPoint, RoadFinderBlend(mCandidatePoint, farNav.GetPosition(), mNearRatio), mNearRatio);
    WRoadNav& nearNav = *mNearNav;
    PlaceNavOwnLane(nearNav, mScratch.nearPosition, reference);
    if (!nearNav.IsValid())
        return;
    const bVector3 d2 = RoadFinderUnitHorizontal(nearNav.GetPosition() - mCandidatePoint);
    s += 24.0f * (1.0f - bDot(mDirection, d2));
    s += 2.0f * (1.0f - bDot(mDirection, RoadFinderUnitHorizontal(farNav.GetForward())));
    const int nearSegment = nearNav.GetSegment();
    if (nearSegment != mHintSegment && nearSegment != mHintNeighbour)
        s += 2.0f;

    // 4.
    if (s < mBestScore) {
        mBestStart = mScratch.start;
        mBestNear = RoadFinderPositionOf(nearNav);
        mBestFar = RoadFinderPositionOf(farNav);
        mBestScore = s;
    }
}
