#include "game/world/WPathFinder.h"

#include "game/engine/joylog/Joylog.h"

#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

PathFinder* gFinder = nullptr;

double SteadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
PathFinder::Clock gClock = SteadyMs;

// The budget test on the default clock. Reading the monotonic clock costs a fenced read of the
// processor's time-stamp counter behind a library call, about a quarter of an expansion; while a
// slice runs on the default clock the budget is instead tested against the time-stamp counter read
// without a fence, at a rate measured against the monotonic clock over the slices so far. A slice
// still starts and ends on the monotonic clock, so the time charged is that clock's; until the rate
// is known (or when the counter does not run at one rate, or disagreed with the clock over a
// slice) the budget is tested on the clock itself.
class StampRate {
public:
    // Stamps per millisecond at the slice starting at `ms` (stamp `stamp`), 0 while not known.
    double At(double ms, uint64_t stamp)
    {
        if (!mInvariant)
            return 0.0;
        if (!mAnchored || ms < mAnchorMs || stamp < mAnchorStamp) {
            Anchor(ms, stamp);
            return 0.0;
        }
        const double elapsed = ms - mAnchorMs;
        if (elapsed >= kMeasureMs)
            mPerMs = double(stamp - mAnchorStamp) / elapsed;
        return mPerMs;
    }
    // A slice of `ms` on the clock that the counter measured as `stamps` at the rate it was given:
    // when the two disagree the rate is measured again from here.
    void Check(double ms, uint64_t stamps, double perMs, double endMs, uint64_t endStamp)
    {
        const double counted = double(stamps) / perMs;
        if (std::fabs(counted - ms) > 0.1 + 0.05 * ms)
            Anchor(endMs, endStamp);
    }

private:
    // Rates measured over less than this are not used.
    static constexpr double kMeasureMs = 20.0;
    static bool Invariant()
    {
        // The extended power-management leaf: bit 8 of EDX says the counter runs at one rate in
        // every power state.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax < 0x80000007u)
            return false;
        if (!__get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx))
            return false;
        return (edx >> 8) & 1u;
    }
    void Anchor(double ms, uint64_t stamp)
    {
        mAnchored = true;
        mAnchorMs = ms;
        mAnchorStamp = stamp;
        mPerMs = 0.0;
    }
    bool mInvariant = Invariant();
    bool mAnchored = false;
    double mAnchorMs = 0.0;
    uint64_t mAnchorStamp = 0;
    double mPerMs = 0.0;
};
// The route finder is serviced on the simulation thread only, as is this rate.
StampRate gStampRate;
// Two counter readings around a clock reading further apart than this (tens of microseconds: the
// thread was held up between them) do not place the clock's reading on the counter.
constexpr uint64_t kStampPairSpread = 100000;

// Metres as whole quarter metres, rounded half away from zero, 0 for none (or not a number) and
// at most 4e9. Not through roundf, which is a library call on plain SSE2 and was a tenth of a
// search's time: half is added in double, where the sum of a float and a half is exact, and the
// sum truncated, which is the float's truncation plus one when its fraction is at least a half
// (the same answer for every float), in one conversion less than truncating and comparing.
uint32_t Quarter(float metres)
{
    const float q = metres * 4.0f;
    if (!(q > 0.0f))
        return 0u;
    if (q >= 4.0e9f)
        return 4000000000u;
    return uint32_t(int64_t(double(q) + 0.5));
}

int Other(const RoadSegment& s, int node)
{
    return s.node[0] == node ? s.node[1] : s.node[0];
}

// The game state creates the finder by name; a second creation gives the same finder.
const Sim::ActivityFactory::Prototype gPathFinderPrototype(PathFinder::kClassName, [](Sim::Param) -> Sim::IActivity* {
    return PathFinder::Create();
});

} // namespace

PathFinder::PathFinder() : Sim::Activity(0)
{
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    const int roads = std::max(0, WRoadNetwork::GetRoadCount());
    const int count = 2 * roads + 4;
    mNodes.resize(size_t(count));
    mKeys.resize(size_t(count));
    mSentinel = count;
    mHeap.resize(size_t(count) * 4 + 16);
    mOpenBits.assign(size_t(count + 7) / 8, 0);
    mClosedBits.assign(size_t(count + 7) / 8, 0);
    mBucketHead.assign(kBuckets, -1);
    mBucketBits.assign(kBuckets / 64, 0);
    mMoved.resize(size_t(count));
    mChain.resize(size_t(kNavPathCapacity));
    mCrossings.assign(size_t(std::max(0, WRoadNetwork::GetNodeCount())), Crossing{0, 0, 0, 0, -1, kNoRow});
    // Each row starts on a cache line (a row of four links is two lines): an even number of
    // links a row, and one link more to bring the first row to a line.
    size_t links = 1;
    for (int i = 0; i < int(mCrossings.size()); ++i)
        if (const RoadNode* n = WRoadNetwork::GetNode(i))
            links += size_t(n->SegmentCount() + 1) & ~size_t(1);
    mLinks.resize(links);
}

PathFinder::~PathFinder()
{
    RemoveTask(mTask);
    if (gFinder == this)
        gFinder = nullptr;
}

PathFinder* PathFinder::Create()
{
    if (!gFinder && Sim::Activity::CanCreate())
        gFinder = new PathFinder();
    return gFinder;
}

bool PathFinder::OnTask(int32_t task, float dt)
{
    (void)dt;
    if (task == 0 || task != mTask)
        return false;
    Service(2.0);
    return true;
}

PathFinder* PathFinder::Get()
{
    return gFinder;
}

void PathFinder::Destroy()
{
    delete gFinder; // the destructor forgets it
}

void PathFinder::SetClock(Clock clock)
{
    gClock = clock ? clock : SteadyMs;
}

// ---- queue ----

bool PathFinder::Queue(WRoadNav* nav, const bVector3& goal, const bVector3* heading, const uint8_t* allow)
{
    if (IsQueued(nav))
        return true;
    if (mQueued >= kPathFinderRequests)
        return false;
    Request& r = mRequests[(mHead + mQueued) % kPathFinderRequests];
    r.nav = nav;
    r.goal = goal;
    r.hasHeading = heading != nullptr;
    r.heading = heading ? *heading : bVector3{};
    r.allow = allow;
    ++mQueued;
    return true;
}

bool PathFinder::IsQueued(const WRoadNav* nav) const
{
    for (int i = 0; i < mQueued; ++i)
        if (mRequests[(mHead + i) % kPathFinderRequests].nav == nav)
            return true;
    return false;
}

void PathFinder::PopHead()
{
    mRequests[mHead].nav = nullptr;
    mHead = (mHead + 1) % kPathFinderRequests;
    --mQueued;
    mStatus = kIdle;
}

void PathFinder::Cancel(WRoadNav* nav)
{
    // The running search is the head request's.
    if (mQueued > 0 && mRequests[mHead].nav == nav)
        mStatus = kIdle;
    int kept = 0;
    for (int i = 0; i < mQueued; ++i) {
        const Request r = mRequests[(mHead + i) % kPathFinderRequests];
        if (r.nav != nav)
            mRequests[(mHead + kept++) % kPathFinderRequests] = r;
    }
    mQueued = kept;
    if (mNav == nav)
        mNav = nullptr;
}

void PathFinder::Service(double budgetMs)
{
    double spent = 0.0;
    while (mQueued > 0 && spent < budgetMs) {
        if (mStatus == kIdle)
            Start(mRequests[mHead]);
        if (mStatus == kSearching)
            spent += Run(budgetMs - spent);
        if (mStatus == kNoSearch || mStatus == kFound || mStatus == kFailed)
            PopHead();
    }
}

// ---- search nodes ----

inline const RoadSegment* PathFinder::Fixed::Seg(int index) const
{
    return unsigned(index) < unsigned(segmentCount) ? segments + index : nullptr;
}

inline const RoadNode* PathFinder::Fixed::RoadNodeAt(int index) const
{
    return unsigned(index) < unsigned(roadNodeCount) ? roadNodes + index : nullptr;
}

__attribute__((always_inline)) inline PathFinder::Fixed PathFinder::Fix()
{
    Fixed x;
    x.nodes = mNodes.data();
    x.keys = mKeys.data();
    x.openBits = mOpenBits.data();
    x.closedBits = mClosedBits.data();
    x.bucketHead = mBucketHead.data();
    x.bucketBits = mBucketBits.data();
    x.crossings = mCrossings.data();
    x.links = mLinks.data();
    x.segments = mSegments;
    x.roadNodes = mRoadNodes;
    x.segmentCount = mSegmentCount;
    x.roadNodeCount = mRoadNodeCount;
    x.crossingCount = mCrossingCount;
    x.sentinel = mSentinel;
    x.goalNode = mGoalNode;
    x.goalSegment = mGoalSegment;
    x.startSegment = mStartSegment;
    x.hStamp = mHStamp;
    x.goal = mGoal;
    x.needFlags = mNeedFlags;
    x.failFlags = mFailFlags;
    x.plainTest = mPlainTest;
    x.pureTest = mPureTest;
    x.oneWayTest = mOneWayTest;
    x.linked = mLinksBuilt && mPlainTest;
    return x;
}

int PathFinder::NodeIndex(int segment, int roadNode) const
{
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    if (!s)
        return -1;
    Fixed x{};
    x.sentinel = mSentinel;
    x.goalNode = mGoalNode;
    x.goalSegment = mGoalSegment;
    x.startSegment = mStartSegment;
    return NodeIndex(x, segment, *s, roadNode);
}

__attribute__((always_inline)) inline int PathFinder::NodeIndex(const Fixed& x, int segment, const RoadSegment& s, int roadNode)
{
    const int atNode0 = s.node[0] == roadNode ? 0 : 1;
    if (segment == x.startSegment)
        return atNode0;
    if (segment == x.goalSegment && (x.goalNode < 0 || roadNode == x.goalNode))
        return 2 + atNode0;
    const int index = 4 + 2 * int(s.road) + atNode0;
    return s.road < 0 || index >= x.sentinel ? -1 : index;
}

namespace {
uint32_t StraightLine(float x, float y, float z, const bVector3& goal)
{
    const float dx = x - goal.x, dy = y - goal.y, dz = z - goal.z;
    return Quarter(std::sqrt(dx * dx + dy * dy + dz * dz));
}
uint32_t StraightLine(const RoadNode* n, const bVector3& goal)
{
    return n ? StraightLine(n->x, n->y, n->z, goal) : 0u;
}
} // namespace

uint32_t PathFinder::Heuristic(int roadNode) const
{
    return StraightLine(roadNode >= 0 && roadNode < mRoadNodeCount ? mRoadNodes + roadNode : nullptr, mGoal);
}

__attribute__((always_inline)) inline uint32_t PathFinder::HeuristicAt(const Fixed& x, int roadNode, const Link* link)
{
    if (unsigned(roadNode) >= unsigned(x.crossingCount))
        return StraightLine(x.RoadNodeAt(roadNode), x.goal);
    Crossing& c = x.crossings[size_t(roadNode)];
    if (c.hStamp != x.hStamp) {
        c.h = link ? StraightLine(link->farX, link->farY, link->farZ, x.goal) : StraightLine(x.RoadNodeAt(roadNode), x.goal);
        c.hStamp = x.hStamp;
    }
    return c.h;
}

void PathFinder::NewSliceStamps()
{
    if (++mHStamp == 0) {
        for (Crossing& c : mCrossings)
            c.hStamp = 0;
        mHStamp = 1;
    }
    ForgetExpansions();
}

void PathFinder::ForgetExpansions()
{
    if (++mDoneStamp == 0) {
        for (Crossing& c : mCrossings)
            c.doneStamp = 0;
        mDoneStamp = 1;
    }
}

void PathFinder::TakeTables()
{
    mSegmentCount = std::max(0, WRoadNetwork::GetSegmentCount());
    mRoadNodeCount = std::max(0, WRoadNetwork::GetNodeCount());
    mSegments = WRoadNetwork::GetSegment(0);
    mRoadNodes = WRoadNetwork::GetNode(0);
    if (!mSegments)
        mSegmentCount = 0;
    if (!mRoadNodes)
        mRoadNodeCount = 0;
    mCrossingCount = std::min(mRoadNodeCount, int(mCrossings.size()));
    TakeLinks();
}

void PathFinder::TakeLinks()
{
    const uint32_t stamp = WRoadNetwork::GetLayoutStamp();
    if (mLinksBuilt && stamp == mLinkStamp && mLinkSegments == mSegments && mLinkRoadNodes == mRoadNodes &&
        mLinkSegmentCount == mSegmentCount && mLinkRoadNodeCount == mRoadNodeCount)
        return;
    mLinkStamp = stamp;
    mLinkSegments = mSegments;
    mLinkRoadNodes = mRoadNodes;
    mLinkSegmentCount = mSegmentCount;
    mLinkRoadNodeCount = mRoadNodeCount;
    mLinksBuilt = true;
    for (Crossing& c : mCrossings)
        c.row = kNoRow;
    // The rows first (each link names its far road node's row), then their links.
    size_t used = (reinterpret_cast<uintptr_t>(mLinks.data()) & 63) != 0 ? 1 : 0;
    for (int i = 0; i < mCrossingCount; ++i) {
        const int count = mRoadNodes[i].SegmentCount();
        const size_t padded = size_t(count + 1) & ~size_t(1); // the next row starts on a line
        if (used + padded > mLinks.size() || used >= (size_t(1) << 29))
            continue; // a network larger than the one the finder was sized for: no row
        mCrossings[size_t(i)].row = uint32_t(used) << 3 | uint32_t(count);
        used += padded;
    }
    for (int i = 0; i < mCrossingCount; ++i) {
        const uint32_t row = mCrossings[size_t(i)].row;
        if (row == kNoRow)
            continue;
        const RoadNode& n = mRoadNodes[i];
        const int count = n.SegmentCount();
        for (int k = 0; k < count; ++k) {
            Link& l = mLinks[size_t(row >> 3) + size_t(k)];
            const int si = n.segments[k];
            l = Link{uint16_t(si), 0, -1, 0.0f, 0.0f, 0.0f, 0.0f, 0, kLinkOther, 0, kNoRow};
            if (si >= mSegmentCount)
                continue;
            const RoadSegment& seg = mSegments[si];
            const int far = Other(seg, i);
            l.far = uint16_t(far);
            l.atNode0 = seg.node[0] == i;
            l.length = seg.Length();
            const int index = 4 + 2 * int(seg.road) + (seg.node[0] == far ? 0 : 1);
            l.index = seg.road < 0 || index >= mSentinel ? -1 : index;
            const int farCount = far < mRoadNodeCount ? mRoadNodes[far].SegmentCount() : 0;
            l.kind = farCount > 2 ? kLinkStep : farCount < 2 ? kLinkDead : kLinkOther;
            if (far < mRoadNodeCount) {
                l.farX = mRoadNodes[far].x;
                l.farY = mRoadNodes[far].y;
                l.farZ = mRoadNodes[far].z;
            }
            if (far < mCrossingCount)
                l.farRow = mCrossings[size_t(far)].row;
        }
    }
}

void PathFinder::SetBit(std::vector<uint8_t>& bits, int i, bool on)
{
    if (on)
        bits[size_t(i) >> 3] = uint8_t(bits[size_t(i) >> 3] | (1u << (i & 7)));
    else
        bits[size_t(i) >> 3] = uint8_t(bits[size_t(i) >> 3] & ~(1u << (i & 7)));
}

// Open nodes come out by the smallest f; among equal costs the most recently inserted first.
namespace {
bool Before(uint32_t fa, uint32_t sa, uint32_t fb, uint32_t sb)
{
    return fa != fb ? fa < fb : sa > sb;
}
} // namespace

void PathFinder::PushEntry(uint32_t f, uint32_t seq, int index)
{
    size_t at = mHeapSize++;
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (!Before(f, seq, mHeap[parent].f, mHeap[parent].seq))
            break;
        mHeap[at] = mHeap[parent];
        at = parent;
    }
    mHeap[at] = {f, seq, index};
}

__attribute__((always_inline)) inline void PathFinder::BucketPush(const Fixed& x, Live& v, int index, uint32_t f)
{
    Node& n = x.nodes[size_t(index)];
    const size_t b = f - v.base;
    // A bucket's head is kept only while its bit says it is occupied (a search starts by
    // clearing the bits alone).
    const uint64_t bit = uint64_t(1) << (b & 63);
    // Selected by a mask rather than a branch: whether the bucket is occupied follows no pattern.
    const int occupied = int((x.bucketBits[b >> 6] >> (b & 63)) & 1);
    const int head = x.bucketHead[b] | (occupied - 1);
    n.next = head;
    x.bucketHead[b] = index;
    x.bucketBits[b >> 6] |= bit;
    if (b < v.cursor)
        v.cursor = b;
}

__attribute__((always_inline)) inline void PathFinder::BucketRemove(const Fixed& x, Live& v, int index)
{
    const Node& n = x.nodes[size_t(index)];
    const size_t b = x.keys[size_t(index)].f - v.base;
    int at = x.bucketHead[b];
    if (at == index) {
        x.bucketHead[b] = n.next;
        if (n.next < 0)
            x.bucketBits[b >> 6] &= ~(uint64_t(1) << (b & 63));
        return;
    }
    // A node lowered while open is rare: the one before it is found from the bucket's head
    // (every node of the list is open, so the walk ends within the open count).
    for (int guard = 0; at >= 0 && guard < v.openCount; ++guard) {
        Node& before = x.nodes[size_t(at)];
        if (before.next == index) {
            before.next = n.next;
            return;
        }
        at = before.next;
    }
}

__attribute__((always_inline)) inline size_t PathFinder::LowestBucket(const Fixed& x, Live& v)
{
    size_t word = v.cursor >> 6;
    if (word >= kBuckets / 64)
        return kBuckets;
    uint64_t bits = x.bucketBits[word] & (~uint64_t(0) << (v.cursor & 63));
    while (bits == 0) {
        if (++word >= kBuckets / 64) {
            v.cursor = kBuckets;
            return kBuckets;
        }
        bits = x.bucketBits[word];
    }
    v.cursor = (word << 6) + size_t(std::countr_zero(bits));
    return v.cursor;
}

__attribute__((always_inline)) inline void PathFinder::Insert(const Fixed& x, Live& v, int index, uint32_t f)
{
    // The node was just written (its f is the one given): nothing is read back from it, so that a
    // node whose memory is not yet cached does not hold the search up here.
    const uint32_t seq = ++v.seq;
    x.openBits[size_t(index) >> 3] = uint8_t(x.openBits[size_t(index) >> 3] | (1u << (index & 7)));
    ++v.openCount;
    if (f - v.base < kBuckets) {
        BucketPush(x, v, index, f);
        return;
    }
    x.nodes[size_t(index)].next = kInHeap;
    x.keys[size_t(index)].seq = seq;
    if (mHeapSize >= mHeap.size()) {
        // Full of stale entries: keep one entry per open node of the heap.
        mHeapSize = 0;
        for (int i = 0; i < mSentinel; ++i)
            if (IsOpen(i) && mNodes[size_t(i)].next == kInHeap)
                PushEntry(mKeys[size_t(i)].f, mKeys[size_t(i)].seq, i);
        return;
    }
    PushEntry(f, seq, index);
}

__attribute__((always_inline)) inline void PathFinder::Unlink(const Fixed& x, Live& v, int index)
{
    x.openBits[size_t(index) >> 3] = uint8_t(x.openBits[size_t(index) >> 3] & ~(1u << (index & 7)));
    --v.openCount;
    if (x.nodes[size_t(index)].next != kInHeap)
        BucketRemove(x, v, index);
}

void PathFinder::PopHeapRoot()
{
    const Entry last = mHeap[--mHeapSize];
    // The hole left at the root goes down to a leaf along the better children (one comparison a
    // level), and the last entry climbs back from there: it belongs near the bottom, so the climb
    // is short. The keys (f, insertion number) are all different, so the entries come out in the
    // same order whatever shape the heap has.
    size_t at = 0;
    for (size_t child = 1; child < mHeapSize; child = 2 * at + 1) {
        if (child + 1 < mHeapSize && Before(mHeap[child + 1].f, mHeap[child + 1].seq, mHeap[child].f, mHeap[child].seq))
            ++child;
        mHeap[at] = mHeap[child];
        at = child;
    }
    if (mHeapSize == 0)
        return;
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (!Before(last.f, last.seq, mHeap[parent].f, mHeap[parent].seq))
            break;
        mHeap[at] = mHeap[parent];
        at = parent;
    }
    mHeap[at] = last;
}

bool PathFinder::HeapTop(Entry* top)
{
    while (mHeapSize > 0) {
        const Entry e = mHeap[0];
        if (IsOpen(e.index) && mKeys[size_t(e.index)].seq == e.seq && mNodes[size_t(e.index)].next == kInHeap) {
            *top = e;
            return true;
        }
        PopHeapRoot();
    }
    return false;
}

void PathFinder::Rebase(uint32_t lowest)
{
    mBase = lowest > kWindowSlack ? lowest - kWindowSlack : 0;
    // The heap gives its entries by cost and, among equal costs, the latest insertion first;
    // pushed onto their buckets' fronts in the reverse of that order, each bucket lists them
    // latest first, as inserting them one by one would have.
    size_t moved = 0;
    Entry top;
    while (moved < mMoved.size() && HeapTop(&top) && top.f - mBase < kBuckets) {
        PopHeapRoot();
        mMoved[moved++] = top.index;
    }
    const Fixed x = Fix();
    Live v = TakeLive();
    while (moved > 0) {
        const int index = mMoved[--moved];
        BucketPush(x, v, index, mKeys[size_t(index)].f);
    }
    PutLive(v);
}

__attribute__((always_inline)) inline int PathFinder::PopBest(const Fixed& x, Live& v)
{
    if (v.openCount <= 0)
        return -1;
    size_t b = LowestBucket(x, v);
    Entry top;
    const bool inHeap = mHeapSize > 0 && HeapTop(&top);
    if (b == kBuckets && inHeap && top.f - v.base >= kBuckets && top.f >= v.base) {
        PutLive(v);
        Rebase(top.f);
        v.base = mBase;
        v.cursor = mCursor;
        b = LowestBucket(x, v);
    } else if (inHeap && (b == kBuckets || top.f < v.base)) {
        // Below the window (or the buckets are empty): the heap's best comes first.
        PopHeapRoot();
        x.openBits[size_t(top.index) >> 3] = uint8_t(x.openBits[size_t(top.index) >> 3] & ~(1u << (top.index & 7)));
        --v.openCount;
        return top.index;
    }
    if (b == kBuckets)
        return -1;
    // The first of bucket b: no node before it, and its cost is the bucket's.
    const int index = x.bucketHead[b];
    x.openBits[size_t(index) >> 3] = uint8_t(x.openBits[size_t(index) >> 3] & ~(1u << (index & 7)));
    --v.openCount;
    const int next = x.nodes[size_t(index)].next;
    x.bucketHead[b] = next;
    // Whether the bucket empties follows no pattern: its bit is cleared by a mask, not a branch.
    x.bucketBits[b >> 6] &= ~(uint64_t(next < 0) << (b & 63));
    return index;
}

bool PathFinder::SegmentAllowed(const RoadSegment& s, bool enteredAtNode0)
{
    if (mNav->mFollowRoute && WRoadNetwork::IsRaceRouteSet() && !s.Has(kSegOnRoute))
        return false;
    const bool wrongWay = s.Has(kSegOneWay) && !enteredAtNode0;
    const bool barrier = s.Has(kSegRaceBarrier) || s.Has(kSegPlayerBarrier);
    auto shortcutOf = [](const RoadSegment& seg) {
        const RoadRecord* road = WRoadNetwork::GetRoad(seg.road);
        return road ? int(road->shortcut) : 255;
    };
    switch (mNav->mBranchMode) {
    case 0:
        return !wrongWay;
    case 2:
    case 5:
        if (s.Has(kSegShortcut) && !mNav->ShouldTakeShortcut(shortcutOf(s), &mDecided, &mTaken))
            return false;
        if (s.Has(kSegBypassed) && !s.Has(kSegShortcut)) {
            const int b = WRoadNetwork::GetBypassShortcutIndex(s);
            if (b != 255 && mNav->ShouldTakeShortcut(b, &mDecided, &mTaken))
                return false;
        }
        return !wrongWay && !barrier;
    case 3:
        return !wrongWay && !barrier;
    case 4:
        if (s.Has(kSegShortcut) && shortcutOf(s) != mNav->GetShortcutIndex())
            return false;
        return !wrongWay && !barrier;
    case 7:
        if (s.Has(kSegShortcut)) {
            const int sc = shortcutOf(s);
            if (!mAllow || sc == 255 || mAllow[sc] == 0)
                return false;
        }
        return !wrongWay && !barrier;
    case 8:
        return !s.Has(kSegRestricted) && !wrongWay;
    default:
        return true;
    }
}

void PathFinder::TakeRules()
{
    const int mode = mNav ? mNav->mBranchMode : 0;
    mPureTest = mode != 2 && mode != 5;
    mNeedFlags = mNav && mNav->mFollowRoute && WRoadNetwork::IsRaceRouteSet() ? uint16_t(kSegOnRoute) : uint16_t(0);
    mPlainTest = mNav != nullptr;
    mOneWayTest = true;
    mFailFlags = 0;
    switch (mode) {
    case 0:
        break;
    case 3:
        mFailFlags = kSegRaceBarrier | kSegPlayerBarrier;
        break;
    case 8:
        mFailFlags = kSegRestricted;
        break;
    case 2:
    case 4:
    case 5:
    case 7:
        mPlainTest = false;
        break;
    default:
        mOneWayTest = false;
        break;
    }
}

inline bool PathFinder::Allowed(const Fixed& x, const RoadSegment& s, bool enteredAtNode0)
{
    if (!x.plainTest)
        return SegmentAllowed(s, enteredAtNode0);
    const uint16_t flags = s.flags;
    return (flags & x.needFlags) == x.needFlags && (flags & x.failFlags) == 0 &&
           !(x.oneWayTest && (flags & kSegOneWay) != 0 && !enteredAtNode0);
}

// ---- the search ----

void PathFinder::Start(const Request& request)
{
    TakeTables();
    std::fill(mOpenBits.begin(), mOpenBits.end(), 0);
    std::fill(mClosedBits.begin(), mClosedBits.end(), 0);
    mHeapSize = 0;
    std::fill(mBucketBits.begin(), mBucketBits.end(), 0);
    mCursor = kBuckets;
    mBase = 0;
    mOpenCount = 0;
    mStatus = kSearching;
    mExpansions = 0;
    mTotalMs = 0.0;
    mGoal = request.goal;
    mNav = request.nav;
    mAllow = request.allow;
    mDecided = mTaken = 0;
    mFound = -1;
    WRoadNav* nav = mNav;

    WRoadNav probe;
    probe.SetNavMode(kNavHeading);
    probe.SetBranchMode(nav->mBranchMode);
    probe.SetFollowRaceRoute(nav->mFollowRoute && WRoadNetwork::IsRaceRouteSet());
    probe.SetAvoidRestricted(nav->mAvoidRestricted);
    probe.SetAvoidMismatch(nav->mAvoidMismatch);
    probe.SetAvoidLinksOnPlacement(nav->mAvoidLinksOnPlacement);

    const int own = nav->GetShortcutIndex();
    if (own != 255) {
        mDecided = mTaken = own < 32 ? 1u << own : 0u;
        if (nav->mBranchMode == 7 && mAllow && mAllow[own] == 0) {
            Fail();
            return;
        }
    } else {
        const int bypass = nav->GetBypassShortcutIndex();
        if (bypass != 255 && bypass < 32) {
            mDecided |= 1u << bypass;
            mTaken &= ~(1u << bypass);
        }
    }

    probe.PlaceAtPoint(request.goal, request.hasHeading ? request.heading : bVector3{1, 0, 0}, false, 0.0f);
    if (!probe.IsValid() || !nav->IsValid()) {
        Fail();
        return;
    }
    mGoalSegment = probe.GetSegment();
    nav->SetPathGoal(mGoalSegment, probe.GetT());
    mGoalNode = request.hasHeading ? probe.GetNodeAhead() : -1;
    mStartSegment = nav->GetSegment();
    // The navigator's trail already runs onto the goal's segment ahead of it: it is on its way there
    // and needs no route.
    if (nav->IsGoalOnTrail(mGoalSegment, false)) {
        mStatus = kNoSearch;
        nav->mPathCount = 0;
        return;
    }

    const RoadSegment* start = WRoadNetwork::GetSegment(mStartSegment);
    const int ahead = nav->GetNodeAhead();
    const int behind = Other(*start, ahead);
    // The bucket window starts a little below the start's cost.
    const uint32_t startCost = Heuristic(ahead);
    mBase = startCost > kWindowSlack ? startCost - kWindowSlack : 0;
    for (int k = 0; k < 2; ++k) {
        if (k == 1 && (nav->mBranchMode == 7 || nav->mForbidUTurn))
            break;
        const int roadNode = k == 0 ? ahead : behind;
        const int index = NodeIndex(mStartSegment, roadNode);
        Node& n = mNodes[size_t(index)];
        n.parent = -1;
        n.segment = uint16_t(mStartSegment);
        n.roadNode = uint16_t(roadNode);
        n.g = 0;
        const uint32_t f = Heuristic(roadNode);
        mKeys[size_t(index)].f = f;
        Live v = TakeLive();
        Insert(Fix(), v, index, f);
        PutLive(v);
    }
}

// Expand and the road walk are built into the relaxation that calls them: each ran about three
// times an expansion, and the calls' register saves and restores were an eighth of the search's
// instructions.
__attribute__((always_inline)) inline void PathFinder::Expand(const Fixed& x, Live& v, int segment, const RoadSegment& s, int from, int parent, float extra, bool tested)
{
    // The test is a function of the segment and its direction alone, except in branch modes 2 and
    // 5, where it asks the navigator's shortcut decision, which keeps what it decided.
    if (!(tested && x.pureTest) && !Allowed(x, s, s.node[0] == from))
        return;
    const int far = Other(s, from);
    const int index = NodeIndex(x, segment, s, far);
    if (index < 0)
        return;
    Add(x, v, segment, far, index, parent, Quarter(float(x.nodes[size_t(parent)].g) * 0.25f + extra + s.Length()), nullptr);
}

__attribute__((always_inline)) inline void PathFinder::Add(const Fixed& x, Live& v, int segment, int far, int index, int parent, uint32_t g, const Link* link)
{
    v.looped |= far == v.expandAt;
    const bool open = x.IsOpen(index), closed = x.IsClosed(index);
    if ((open || closed) && x.nodes[size_t(index)].g <= g)
        return;
    if (open)
        Unlink(x, v, index);
    // The node being expanded, reached again by a road back to its own road node, goes back on
    // the open list at the higher cost (the search loop sees it open again).
    if (closed)
        x.closedBits[size_t(index) >> 3] = uint8_t(x.closedBits[size_t(index) >> 3] & ~(1u << (index & 7)));
    Node& n = x.nodes[size_t(index)];
    n.parent = parent;
    n.segment = uint16_t(segment);
    n.roadNode = uint16_t(far);
    const uint32_t f = g + HeuristicAt(x, far, link);
    n.g = g;
    x.keys[size_t(index)].f = f;
    Insert(x, v, index, f);
    // When the node is taken from the open list its road node's links are read first (or, with
    // no row for it, the segments of its road node): asked for now, one expansion or more ahead,
    // they have mostly arrived by then (the road node's entry was read just now for the estimate;
    // without a row the road node itself was read by the road walk). The addresses are formed as
    // numbers, and a prefetch reads nothing: an index past the table costs a line, no fault.
    if (link) {
        PrefetchRow(x, *link);
    } else if (x.linked && unsigned(far) < unsigned(x.crossingCount) && x.crossings[size_t(far)].row != kNoRow) {
        const uint32_t row = x.crossings[size_t(far)].row;
        const char* first = reinterpret_cast<const char*>(x.links + (row >> 3));
        const char* end = reinterpret_cast<const char*>(x.links + (row >> 3) + (row & 7));
        for (const char* line = first; line < end; line += 64)
            __builtin_prefetch(line);
        __builtin_prefetch(end - 1);
    } else if (const RoadNode* rn = x.RoadNodeAt(far)) {
        const uintptr_t table = reinterpret_cast<uintptr_t>(x.segments);
        const int count = rn->SegmentCount();
#pragma GCC unroll 7
        for (int i = 0; i < kRoadMaxNodeSegments; ++i)
            if (i < count)
                __builtin_prefetch(reinterpret_cast<const void*>(table + uintptr_t(rn->segments[i]) * sizeof(RoadSegment)));
    }
}

__attribute__((always_inline)) inline void PathFinder::PrefetchRow(const Fixed& x, const Link& link)
{
    // The link names the far road node's row; a row starts on a line, two links a line.
    if (link.farRow == kNoRow)
        return;
    const char* first = reinterpret_cast<const char*>(x.links + (link.farRow >> 3));
    const uint32_t count = link.farRow & 7;
    __builtin_prefetch(first);
    if (count > 2)
        __builtin_prefetch(first + 64);
    if (count > 4)
        __builtin_prefetch(first + 128);
    if (count > 6)
        __builtin_prefetch(first + 192);
}

__attribute__((noinline)) void PathFinder::AddListed(const Fixed& x, Live& v, const Link& link, int parent, uint32_t g)
{
    Add(x, v, link.segment, link.far, link.index, parent, g, &link);
}

__attribute__((always_inline)) inline void PathFinder::AddFromLink(const Fixed& x, Live& v, const Link& link, int parent, uint32_t g)
{
    const int index = link.index;
    const size_t byte = size_t(index) >> 3;
    const unsigned bit = 1u << (index & 7);
    if (((x.openBits[byte] | x.closedBits[byte]) & bit) != 0 || link.far == v.expandAt) {
        AddListed(x, v, link, parent, g);
        return;
    }
    Node& n = x.nodes[size_t(index)];
    n.parent = parent;
    n.segment = link.segment;
    n.roadNode = link.far;
    n.g = g;
    const uint32_t f = g + HeuristicAt(x, link.far, &link);
    x.keys[size_t(index)].f = f;
    Insert(x, v, index, f);
    PrefetchRow(x, link);
}

__attribute__((always_inline)) inline void PathFinder::RoadWalk(const Fixed& x, Live& v, int from, int first, int parent, float extra, bool firstTested)
{
    int cur = first, at = from;
    float sum = extra;
    for (int guard = 0; guard <= x.segmentCount; ++guard) {
        const RoadSegment* s = x.Seg(cur);
        if (!s)
            return;
        const int far = Other(*s, at);
        if (cur == x.goalSegment && (x.goalNode < 0 || far == x.goalNode)) {
            Expand(x, v, cur, *s, at, parent, sum, cur != first || firstTested);
            return;
        }
        const RoadNode* n = x.RoadNodeAt(far);
        if (!n || n->SegmentCount() < 2)
            return;
        if (n->SegmentCount() > 2) {
            Expand(x, v, cur, *s, at, parent, sum, cur != first || firstTested);
            return;
        }
        const int next = n->segments[0] == cur ? n->segments[1] : n->segments[0];
        const RoadSegment* ns = x.Seg(next);
        if (!ns || next == first || !Allowed(x, *ns, ns->node[0] == far))
            return;
        sum += s->Length();
        cur = next;
        at = far;
    }
}

// Relaxes segment k of road node `at` from the node r standing there: the node at the end of the
// road walk from k (through a junction link when k is one), or the goal segment's end. Kept out of
// the search loop: where a road node's links serve, the loop relaxes a segment to a crossing from
// its link and comes here only for the start's and the goal's segments, junction links and roads
// that go on; built in at each of its callers it would make the loop about four times the code,
// and the smaller loop runs faster, while on a network of long roads, where most relaxations come
// here, the call costs nothing measurable.
__attribute__((noinline)) void PathFinder::Relax(const Fixed& x, Live& v, int k, const RoadSegment& ks, int at, int r)
{
    const int m = Other(ks, at);
    if (k == x.goalSegment && (x.goalNode < 0 || m == x.goalNode)) {
        Expand(x, v, k, ks, at, r, 0.0f, false);
        return;
    }
    if (!Allowed(x, ks, ks.node[0] == at))
        return;
    int cont = k, from = at;
    float extra = 0.0f;
    if (ks.Has(kSegJunctionLink)) {
        cont = -1;
        const RoadNode* mn = x.RoadNodeAt(m);
        for (int b = 0; mn && b < mn->SegmentCount(); ++b) {
            const int bi = mn->segments[b];
            const RoadSegment* bs = x.Seg(bi);
            if (!bs || bi == k)
                continue;
            if (bi == x.goalSegment && (x.goalNode < 0 || Other(*bs, m) == x.goalNode))
                Expand(x, v, bi, *bs, m, r, ks.Length(), false);
            else if (!bs->Has(kSegJunctionLink))
                cont = bi;
        }
        from = m;
        extra = ks.Length();
    }
    if (cont >= 0)
        RoadWalk(x, v, from, cont, r, extra, cont == k);
}

// Relax from a road node's link, for the mask test: a segment whose far end is a crossing adds
// the search node there from the link alone (and the segment's flags); the start's and the
// goal's segments, junction links and segments whose road goes on take Relax.
__attribute__((always_inline)) inline void PathFinder::RelaxLink(const Fixed& x, Live& v, const Link& link, int at, int r)
{
    const int k = link.segment;
    if (link.kind == kLinkOther || k == x.goalSegment || k == x.startSegment) {
        if (const RoadSegment* ks = x.Seg(k))
            Relax(x, v, k, *ks, at, r);
        return;
    }
    // Built from these tables, a step or dead-end link names a segment within them.
    const RoadSegment& ks = x.segments[k];
    const uint16_t flags = ks.flags;
    if ((flags & kSegJunctionLink) != 0) {
        Relax(x, v, k, ks, at, r);
        return;
    }
    if (link.kind == kLinkDead || link.index < 0)
        return;
    if ((flags & x.needFlags) != x.needFlags || (flags & x.failFlags) != 0 ||
        (x.oneWayTest && (flags & kSegOneWay) != 0 && !link.atNode0))
        return;
    AddFromLink(x, v, link, r, Quarter(float(x.nodes[size_t(r)].g) * 0.25f + link.length));
}

double PathFinder::Run(double budgetMs)
{
    // The slice's start on the clock, and on the time-stamp counter (read on either side of the
    // clock and taken when the two readings lie close together). The budget is counted on the
    // counter from the later reading, so a slice held up between the readings runs longer by the
    // clock, never shorter; the middle of the two places the clock's reading for the rate.
    const uint64_t before = __rdtsc();
    const double start = gClock();
    const uint64_t after = __rdtsc();
    const bool defaultClock = gClock == SteadyMs;
    const uint64_t stampStart = before + (after - before) / 2;
    const double perMs = defaultClock && after >= before && after - before < kStampPairSpread
                             ? gStampRate.At(start, stampStart)
                             : 0.0;
    const bool stamped = perMs > 0.0;
    const double budgetStamps = budgetMs * perMs;
    const uint64_t stampBudget =
        !stamped || !(budgetStamps > 0.0) ? 0 : budgetStamps >= 1.8e19 ? ~uint64_t(0) : uint64_t(std::ceil(budgetStamps));
    TakeTables();
    TakeRules();
    NewSliceStamps();
    // A replayed journal gives the slice's node expansions; the slice then runs exactly that many
    // whatever the clock says, so the search goes as it went when captured.
    uint32_t recorded = 0;
    const bool replaying =
        Joylog::IsReplaying() && Joylog::TryReadValue(Joylog::JOYLOG_CHANNEL_PATHFINDER_TIMEOUT, &recorded);
    const Fixed x = Fix();
    Live v = TakeLive();
    const int firstExpansion = mExpansions;
    int expansions = firstExpansion;
    // The budget is tested before every expansion, so a slice overruns it by one expansion at most.
    // The slice runs while the search does: it ends at the node found.
    const bool searching = mStatus == kSearching;
    while (searching && v.openCount > 0 &&
           (replaying ? uint32_t(expansions - firstExpansion) < recorded
                      : stamped ? __rdtsc() - after < stampBudget : gClock() - start < budgetMs)) {
        const int r = PopBest(x, v);
        if (r < 0)
            break;
        // The member is kept current: a clock put in by a test may count expansions.
        mExpansions = ++expansions;
        const Node node = x.nodes[size_t(r)];
        if (node.segment == x.goalSegment && (x.goalNode < 0 || node.roadNode == x.goalNode)) {
            mStatus = kFound;
            mFound = r;
            break;
        }
        // A node standing where another was expanded in full at a cost no higher relaxes only the
        // segment that one came by (-1: none, -2: every segment but its own).
        Crossing* memo = x.pureTest && unsigned(node.roadNode) < unsigned(x.crossingCount)
                             ? &x.crossings[size_t(node.roadNode)]
                             : nullptr;
        int only = -2;
        if (memo && memo->doneStamp == mDoneStamp && node.g >= memo->doneG)
            only = memo->doneExcept == node.segment ? -1 : memo->doneExcept;
        // A node with nothing to relax (nearly half of them on a city's crossings) is only closed.
        if (only != -1) {
            v.expandAt = node.roadNode;
            v.looped = false;
            const uint32_t row = memo && x.linked ? memo->row : kNoRow;
            if (row != kNoRow) {
                const Link* links = x.links + (row >> 3);
                const int count = int(row & 7);
                if (only >= 0) {
                    // As below: the first link of the segment stands for it (the segment is in
                    // the road node's list, so a link names it).
                    int i = 0;
                    while (i < count && links[i].segment != only)
                        ++i;
                    if (i < count)
                        RelaxLink(x, v, links[i], node.roadNode, r);
                    else if (const RoadSegment* ks = x.Seg(only))
                        Relax(x, v, only, *ks, node.roadNode, r);
                } else {
                    for (int i = 0; i < count; ++i)
                        if (links[i].segment != node.segment)
                            RelaxLink(x, v, links[i], node.roadNode, r);
                }
            } else if (only >= 0) {
                // The segment is in the road node's list (the tables hold still through a slice);
                // relaxing it a second time where the list names it twice would change nothing.
                if (const RoadSegment* ks = x.Seg(only))
                    Relax(x, v, only, *ks, node.roadNode, r);
            } else if (const RoadNode* j = x.RoadNodeAt(node.roadNode)) {
                for (int i = 0; i < j->SegmentCount(); ++i) {
                    const int k = j->segments[i];
                    const RoadSegment* ks = x.Seg(k);
                    if (ks && k != node.segment)
                        Relax(x, v, k, *ks, node.roadNode, r);
                }
            }
            // Taken from the open list, the node is open again only when a relaxation put it back.
            if (x.IsOpen(r)) {
                // A node's cost rose: what was relaxed before no longer bounds it.
                ForgetExpansions();
            } else if (memo && !v.looped) {
                // In full: every segment but the node's own relaxed at its cost; the one segment
                // left: now every segment relaxed at a cost up to this node's.
                memo->doneStamp = mDoneStamp;
                memo->doneG = node.g;
                memo->doneExcept = only == -2 ? node.segment : -1;
            }
        }
        x.closedBits[size_t(r) >> 3] = uint8_t(x.closedBits[size_t(r) >> 3] | (1u << (r & 7)));
    }
    PutLive(v);
    if (mStatus == kSearching && mOpenCount == 0)
        mStatus = kFailed;
    if (mNav && (mStatus == kNoSearch || mStatus == kFailed))
        mNav->mPathCount = 0;
    if (mStatus == kFailed && mNav && mNav->mNavMode == kNavPath)
        mNav->SetNavMode(kNavHeading);
    if (mStatus == kFound)
        BuildPath();
    const uint64_t endBefore = stamped ? __rdtsc() : 0;
    const double end = gClock();
    double spent = end - start;
    if (stamped) {
        // As at the start: the end's stamp is the middle of two readings around the clock's, and a
        // pair lying far apart (the thread was held up) says nothing of the rate.
        const uint64_t endAfter = __rdtsc();
        if (endAfter >= endBefore && endAfter - endBefore < kStampPairSpread) {
            const uint64_t endStamp = endBefore + (endAfter - endBefore) / 2;
            gStampRate.Check(spent, endStamp - stampStart, perMs, end, endStamp);
        }
    }
    // The journal keeps the slice's expansions and the time charged (float bits), both 32-bit.
    if (Joylog::IsCapturing()) {
        const float ms = float(spent);
        Joylog::WriteValue(uint32_t(expansions - firstExpansion), 32, Joylog::JOYLOG_CHANNEL_PATHFINDER_TIMEOUT);
        Joylog::WriteValue(std::bit_cast<uint32_t>(ms), 32, Joylog::JOYLOG_CHANNEL_PATHFINDER_TIMEOUT);
    } else if (replaying) {
        uint32_t bits = 0;
        if (Joylog::TryReadValue(Joylog::JOYLOG_CHANNEL_PATHFINDER_TIMEOUT, &bits))
            spent = double(std::bit_cast<float>(bits));
    }
    mTotalMs += spent;
    return spent;
}

void PathFinder::Fail()
{
    mStatus = kFailed;
    if (!mNav)
        return;
    mNav->mPathCount = 0;
    if (mNav->mNavMode == kNavPath)
        mNav->SetNavMode(kNavHeading);
}

void PathFinder::BuildPath()
{
    WRoadNav* nav = mNav;
    if (!nav)
        return;
    // The chain from the start node to the found node.
    int length = 0;
    for (int at = mFound; at >= 0; at = mNodes[size_t(at)].parent) {
        if (length >= kNavPathCapacity) {
            nav->SetNavMode(kNavHeading);
            Fail();
            return;
        }
        mChain[size_t(length++)] = at;
    }
    std::reverse(mChain.begin(), mChain.begin() + length);
    if (!nav->mPath)
        nav->mPath = std::make_unique<uint16_t[]>(kNavPathCapacity);
    nav->SetNavMode(kNavPath);
    bool turned = false;
    if (nav->GetSegment() == mGoalSegment) {
        const bVector3 toGoal = mGoal - nav->GetPosition();
        if (bDot(&nav->mForward, &toGoal) < 0.0f) {
            nav->TurnAround();
            turned = true;
        }
    }
    int count = 0;
    bool ok = true;
    auto append = [&](int segment) {
        if (count >= kNavPathCapacity) {
            ok = false;
            return;
        }
        nav->mPath[size_t(count++)] = uint16_t(segment);
    };
    // A goal on the start segment with no goal node is found at the first end taken from the
    // open list: both ends went in at no cost, so it is the end nearer the goal in a straight
    // line, which says nothing of the way to it. The way was set above (turned round when the
    // goal lies behind); turning toward that end as well sent a navigator with its goal ahead on
    // its own street back to the street behind it.
    const bool onStartSegment = length == 1 && mGoalNode < 0 && mNodes[size_t(mChain[0])].segment == mStartSegment;
    auto turnIfBehind = [&](int segment, int node) {
        if (onStartSegment)
            return;
        if (segment == nav->GetSegment() && node != nav->GetNodeAhead()) {
            nav->TurnAround();
            turned = true;
        }
    };
    // Whether b, entered at v, runs the same way along P's road as P towards q.
    auto sameWay = [](const RoadSegment& b, int v, const RoadSegment& p, int q) {
        return (Other(b, v) == b.node[0]) == (q == p.node[0]);
    };
    // Follows the road from w (far end v) until P with far end q; false when it cannot.
    auto follow = [&](int w, int v, int p, int q) {
        for (int guard = 0; guard <= WRoadNetwork::GetSegmentCount() && ok; ++guard) {
            append(w);
            const RoadSegment* ws = WRoadNetwork::GetSegment(w);
            if (!ws || ws->Has(kSegJunctionLink))
                return false;
            turnIfBehind(w, v);
            const RoadNode* vn = WRoadNetwork::GetNode(v);
            int last = -1;
            for (int i = 0; vn && i < vn->SegmentCount(); ++i) {
                const int si = vn->segments[i];
                const RoadSegment* ss = WRoadNetwork::GetSegment(si);
                if (!ss || si == w)
                    continue;
                if (si == p && Other(*ss, v) == q)
                    return true;
                last = si;
            }
            if (last < 0)
                return false;
            const int nv = Other(*WRoadNetwork::GetSegment(last), v);
            w = last;
            v = nv;
        }
        return false;
    };

    for (int c = 0; c < length && ok; ++c) {
        const Node& j = mNodes[size_t(mChain[size_t(c)])];
        append(j.segment);
        turnIfBehind(j.segment, j.roadNode);
        if (c + 1 >= length)
            break;
        const Node& o = mNodes[size_t(mChain[size_t(c + 1)])];
        const RoadSegment* p = WRoadNetwork::GetSegment(o.segment);
        const RoadNode* a = WRoadNetwork::GetNode(j.roadNode);
        bool connected = false;
        for (int i = 0; p && a && i < a->SegmentCount() && !connected && ok; ++i) {
            const int si = a->segments[i];
            const RoadSegment* s = WRoadNetwork::GetSegment(si);
            if (!s || si == j.segment)
                continue;
            if (si == o.segment && Other(*s, j.roadNode) == o.roadNode) {
                connected = true;
                break;
            }
            if (!SegmentAllowed(*s, s->node[0] == j.roadNode))
                continue;
            if (s->Has(kSegJunctionLink)) {
                const int v = Other(*s, j.roadNode);
                const RoadNode* vn = WRoadNetwork::GetNode(v);
                for (int b = 0; vn && b < vn->SegmentCount(); ++b) {
                    const int bi = vn->segments[b];
                    const RoadSegment* bs = WRoadNetwork::GetSegment(bi);
                    if (!bs || bi == si)
                        continue;
                    if (bi == o.segment && Other(*bs, v) == o.roadNode) {
                        append(si);
                        connected = true;
                        break;
                    }
                    if (!bs->Has(kSegJunctionLink) && bs->road == p->road && sameWay(*bs, v, *p, o.roadNode)) {
                        append(si);
                        connected = follow(bi, Other(*bs, v), o.segment, o.roadNode);
                        if (!connected)
                            ok = false;
                        break;
                    }
                }
            } else if (s->road == p->road && sameWay(*s, j.roadNode, *p, o.roadNode)) {
                connected = follow(si, Other(*s, j.roadNode), o.segment, o.roadNode);
                if (!connected)
                    ok = false;
            }
        }
        if (!connected)
            ok = false;
    }
    if (!ok || (turned && nav->mBranchMode == 7)) {
        nav->mPathCount = 0;
        nav->SetNavMode(kNavHeading);
        mStatus = kFailed;
        return;
    }
    nav->mPathCount = count;
}

// ---- the navigator's side ----

bool WRoadNav::RequestPath(const bVector3& goal, const bVector3* heading, const uint8_t* allow)
{
    PathFinder* finder = PathFinder::Get();
    if (!finder)
        return false;
    if (!mPath)
        mPath = std::make_unique<uint16_t[]>(kNavPathCapacity);
    return finder->Queue(this, goal, heading, allow);
}

bool WRoadNav::FindPathNow(const bVector3& goal, const bVector3* heading, const uint8_t* allow)
{
    if (!RequestPath(goal, heading, allow))
        return false;
    PathFinder* finder = PathFinder::Get();
    while (!finder->IsEmpty())
        finder->Service(1000.0);
    return HasPath();
}

bool WRoadNav::IsPathSearchPending() const
{
    const PathFinder* finder = PathFinder::Get();
    return finder && finder->IsQueued(this);
}

void WRoadNav::CancelPathSearch()
{
    if (PathFinder* finder = PathFinder::Get())
        finder->Cancel(this);
    if (mNavMode == kNavPath)
        SetNavMode(kNavHeading);
}
