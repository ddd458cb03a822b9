#pragma once
// The route finder: searches, queued from road navigators, for a route over the road network from
// the navigator to a goal point, written into the navigator's path as segment indexes. Searches
// run one at a time as an A* search over road ends (one search node per end of a road; chains of
// two-segment nodes are walked in one step), in slices of a time budget.
//
// The finder is a simulation activity, created by the game state through the activity factory
// under "PathFinder" once the road network is set up; there is one, and creating it again gives
// the existing one. Its task (phase 7, every tick) spends at most 2 ms of each tick on the queue.
//
// Everything is sized when the finder is created, from the network's road count: the search
// nodes, the open list's cost buckets and heap, the open and closed bit sets and the 30 request
// slots; from its road node count, what a slice remembers of each road node; and from its road
// nodes' segment lists, the rows of links a search reads a road node's segments from. A search
// allocates nothing; a road index beyond the sizes (a network loaded later) counts as no search
// node, a road node beyond them is not remembered, and one whose row does not fit has none (its
// segments are read from the network's tables).
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimActivity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class WRoadNav;
struct RoadNode;
struct RoadSegment;

constexpr int kPathFinderRequests = 30;

class PathFinder final : public Sim::Activity {
public:
    static constexpr const char* kClassName = "PathFinder";
    static constexpr int32_t kTaskPhase = 7;
    enum Status : int { kSearching = 0, kNoSearch = 1, kFound = 2, kFailed = 3, kIdle = 4 };
    // Milliseconds of a monotonic clock; replaceable for tests.
    using Clock = double (*)();

    ~PathFinder() override;

    // The one finder, created on first call (sized from the network's road count); null when the
    // activity table is full.
    static PathFinder* Create();
    static PathFinder* Get();
    static void Destroy();
    static void SetClock(Clock clock);

    bool Queue(WRoadNav* nav, const bVector3& goal, const bVector3* heading, const uint8_t* allow);
    bool IsQueued(const WRoadNav* nav) const;
    // Removes every request of the navigator; the running search is aborted.
    void Cancel(WRoadNav* nav);
    // Runs searches from the queue while time within the budget (ms) remains.
    void Service(double budgetMs);
    // Its own task services the queue for at most 2 ms and answers true; other tasks answer false.
    bool OnTask(int32_t task, float dt) override;
    int32_t TaskHandle() const { return mTask; }
    bool IsEmpty() const { return mQueued == 0; }
    int GetStatus() const { return mStatus; }
    // Node expansions of the current (or last) search.
    int GetExpansions() const { return mExpansions; }
    // Milliseconds charged to the current (or last) search.
    double GetTotalMs() const { return mTotalMs; }
    int GetNodeCapacity() const { return int(mNodes.size()); }

private:
    struct Request {
        WRoadNav* nav;
        bVector3 goal;
        bVector3 heading;
        bool hasHeading;
        const uint8_t* allow;
    };
    // What the pop and the relaxations read and write of a search node: 16 bytes, aligned to its
    // size so that four share a cache line and none straddles two (the node array is touched at
    // every expansion and on a city outgrows the second-level cache). Its open list keys are kept
    // beside it (Key), as only the heap and the rare removal of an open node read them.
    struct alignas(16) Node {
        // While open and in the bucket window: the node after it in its cost's bucket list (the
        // one inserted before it; -1 for the last); kInHeap while it waits in the heap instead.
        // The lists are linked one way: taking a bucket's first node writes no other node, and the
        // rare node lowered while open is found from its bucket's head.
        int next;
        uint32_t g; // quarter metres from the start
        int parent;
        uint16_t segment; // the network's segment and road node indexes are 16-bit
        uint16_t roadNode;
    };
    struct Key {
        uint32_t f;   // g plus the straight-line quarter metres to the goal
        uint32_t seq; // insertion number of its heap entry (written only for the heap)
    };
    static_assert(sizeof(Node) == 16, "four search nodes to a cache line");
    static constexpr int kInHeap = -2;
    struct Fixed;
    struct Live;

    PathFinder();
    void Start(const Request& request);
    double Run(double budgetMs);
    void PopHead();
    int NodeIndex(int segment, int roadNode) const;
    static int NodeIndex(const Fixed& x, int segment, const RoadSegment& s, int roadNode);
    uint32_t Heuristic(int roadNode) const;
    // The network's tables as the running search reads them (taken when a search starts and when
    // each slice begins): a bounds check instead of a call per look-up.
    void TakeTables();
    bool IsOpen(int i) const { return (mOpenBits[size_t(i) >> 3] >> (i & 7)) & 1; }
    bool IsClosed(int i) const { return (mClosedBits[size_t(i) >> 3] >> (i & 7)) & 1; }
    void SetBit(std::vector<uint8_t>& bits, int i, bool on);
    void Insert(const Fixed& x, Live& v, int index, uint32_t f);
    void Unlink(const Fixed& x, Live& v, int index);
    // The open node with the smallest f (the most recently inserted among equals), removed; -1
    // when none is open.
    int PopBest(const Fixed& x, Live& v);
    void PushEntry(uint32_t f, uint32_t seq, int index);
    struct Entry;
    // The best valid heap entry left at the heap's root (stale ones taken off); false when none.
    bool HeapTop(Entry* top);
    void PopHeapRoot();
    void BucketPush(const Fixed& x, Live& v, int index, uint32_t f);
    void BucketRemove(const Fixed& x, Live& v, int index);
    // The lowest occupied bucket from the cursor on (the cursor moves to it); kBuckets when none.
    size_t LowestBucket(const Fixed& x, Live& v);
    // With the buckets empty, moves the window to start just below the heap's best cost and takes
    // the heap's entries that fall in it into their buckets.
    void Rebase(uint32_t lowest);
    bool SegmentAllowed(const RoadSegment& s, bool enteredAtNode0);
    // The segment test as the running search applies it: in the branch modes whose test reads a
    // segment's flags and direction alone it is a mask test, set up when each slice begins (the
    // navigator's modes and the network's route flag hold still while a slice runs).
    void TakeRules();
    inline bool Allowed(const Fixed& x, const RoadSegment& s, bool enteredAtNode0);
    // Adds the node at the far end of segment s entered from `from`; `tested` when the caller has
    // just applied the segment test to s entered there (it is applied again only in the branch
    // modes whose test consults the shortcut decision).
    void Expand(const Fixed& x, Live& v, int segment, const RoadSegment& s, int from, int parent, float extra, bool tested);
    void RoadWalk(const Fixed& x, Live& v, int from, int first, int parent, float extra, bool firstTested);
    void Relax(const Fixed& x, Live& v, int k, const RoadSegment& ks, int at, int r);
    void Fail();
    void BuildPath();

    // The open list. Costs are whole quarter metres: a node whose f lies in a window of kBuckets
    // costs from mBase is kept in the list of its cost (a bucket), the most recently inserted
    // first, with a bit per occupied bucket; the others wait in a binary heap of entries ordered
    // by (f, latest insertion first), where an entry whose node has left the list or been
    // inserted again since is stale and skipped. The best open node is the first of the lowest
    // occupied bucket unless the heap holds a lower cost (one below the window); when the buckets
    // are empty and the heap's best lies above the window, the window moves up to it. The heap is
    // sized once; when full it is rebuilt from the open nodes it holds.
    struct Entry {
        uint32_t f;
        uint32_t seq;
        int index;
    };
    static constexpr size_t kBuckets = 16384;
    // How far below the start's cost the first window begins (a route's costs may fall below
    // the start's where streets are shorter than the straight line between their ends).
    static constexpr uint32_t kWindowSlack = 1024;
    std::vector<Node> mNodes;
    std::vector<Key> mKeys;
    std::vector<uint8_t> mOpenBits, mClosedBits;
    std::vector<Entry> mHeap;
    size_t mHeapSize = 0;
    std::vector<int> mBucketHead;
    std::vector<uint64_t> mBucketBits;
    uint32_t mBase = 0;
    size_t mCursor = kBuckets;
    std::vector<int> mMoved; // sized once: the heap entries a window move takes
    int mOpenCount = 0;
    uint32_t mSeq = 0;
    int mSentinel = 0; // the number of search nodes
    Request mRequests[kPathFinderRequests]{};
    int mHead = 0, mQueued = 0;
    std::vector<int> mChain; // sized once: the longest path

    // What the running slice knows of each road node (sized once, from the network's node count
    // at creation; a node beyond it is not remembered): its straight-line quarter metres to the
    // goal, and the cost at which a search node standing there was last expanded in full (every
    // segment but its own one relaxed). On a crossing of four streets four search nodes stand at
    // one road node; once one of them is expanded, relaxing a segment again from another at a cost
    // no lower changes nothing (a cost only falls, a node once open stays open or closed), so those
    // take only the segment the first one came by. The entries hold for one slice (the segment
    // test, the flags and the tables may change between slices), and not past an expansion that
    // put its own node back at a higher cost (a road that leaves a road node and comes back to it):
    // the stamps below say which entries are current.
    struct Crossing {
        uint32_t hStamp;
        uint32_t h;
        uint32_t doneStamp;
        uint32_t doneG;
        int doneExcept; // the segment not relaxed at doneG, -1 for none
        // The road node's row in the link table: first link << 3 | link count; kNoRow when the
        // table has no row for it.
        uint32_t row;
    };
    static constexpr uint32_t kNoRow = ~uint32_t(0);
    // What a relaxation reads of a segment at a road node, kept by road node in one place (the
    // road node's links lie together, one line for a crossing of four), so that an expansion does
    // not go from the road node to each segment to its far road node: the segment, its far end,
    // the search node there (for a segment that is neither the start's nor the goal's), the
    // segment's length and the way it is entered. It is built from the network's layout (node
    // segment lists, segment ends, roads and lengths), which holds while the same tables stay
    // bound; the segments' flags change at run time and are read from the segment itself.
    struct alignas(32) Link {
        uint16_t segment;
        uint16_t far;
        int32_t index; // -1: no search node
        float length;
        float farX, farY, farZ; // the far road node's position (for a step link)
        uint8_t atNode0;        // entered at the segment's node 0
        uint8_t kind;           // kLinkStep, kLinkDead or kLinkOther
        uint16_t unused;
        uint32_t farRow; // the far road node's row (kNoRow: none)
    };
    // The far end is a crossing (more than two segments): a relaxation adds the search node
    // there. The far end is a dead end (or no road node): a relaxation adds nothing. Other
    // segments (the far end continues the road, or the segment is missing) take the road walk.
    enum : uint8_t { kLinkStep = 0, kLinkDead = 1, kLinkOther = 2 };
    std::vector<Link> mLinks; // sized once, from the network's node segment lists at creation
    uint32_t mLinkStamp = 0;  // the network layout stamp the rows were built for
    bool mLinksBuilt = false;
    const RoadSegment* mLinkSegments = nullptr;
    const RoadNode* mLinkRoadNodes = nullptr;
    int mLinkSegmentCount = -1, mLinkRoadNodeCount = -1;
    // Builds the rows again when the bound tables are not the ones they were built from.
    void TakeLinks();
    inline void RelaxLink(const Fixed& x, Live& v, const Link& link, int at, int r);
    // Puts the search node `index` at road node `far`, come by `segment` from `parent`, on the
    // open list at cost g unless it stands there already at a cost no higher.
    // `link`, when given, holds the far road node's position and row (null: they are read from the
    // road node and its entry).
    void Add(const Fixed& x, Live& v, int segment, int far, int index, int parent, uint32_t g, const Link* link);
    // The same from a crossing's link, where the far search node is seldom listed yet: a node on
    // neither list, at a road node other than the one being expanded, is put on the open list at
    // once; the others take Add, kept out of the search loop (AddListed).
    inline void AddFromLink(const Fixed& x, Live& v, const Link& link, int parent, uint32_t g);
    void AddListed(const Fixed& x, Live& v, const Link& link, int parent, uint32_t g);
    // Asks for the far road node's row of links, read first when the node added there is taken.
    static inline void PrefetchRow(const Fixed& x, const Link& link);
    std::vector<Crossing> mCrossings;
    int mCrossingCount = 0; // entries usable with the running slice's tables
    uint32_t mHStamp = 0, mDoneStamp = 0;
    void NewSliceStamps();
    void ForgetExpansions();
    inline uint32_t HeuristicAt(const Fixed& x, int roadNode, const Link* link);

    // What the search loop reads but does not change while a slice runs (the arrays, the tables,
    // the goal and the segment test), copied into a local of the slice: the build lets a store
    // through any pointer alias any field, so read from the finder they would be loaded again
    // after every store of the loop. The loop's helpers take it; the open list's window, counts
    // and cursor stay in the finder, which they change. A copy is taken after the slice's tables
    // and rules, and the loop changes none of what it holds (a window move takes its own).
    struct Fixed {
        Node* nodes;
        Key* keys;
        uint8_t* openBits;
        uint8_t* closedBits;
        int* bucketHead;
        uint64_t* bucketBits;
        Crossing* crossings;
        const Link* links;
        const RoadSegment* segments;
        const RoadNode* roadNodes;
        int segmentCount, roadNodeCount, crossingCount, sentinel;
        int goalNode, goalSegment, startSegment;
        uint32_t hStamp;
        bVector3 goal;
        uint16_t needFlags, failFlags;
        bool plainTest, pureTest, oneWayTest;
        bool linked; // the rows are current and the test is the mask test
        inline const RoadSegment* Seg(int index) const;
        inline const RoadNode* RoadNodeAt(int index) const;
        bool IsOpen(int i) const { return (openBits[size_t(i) >> 3] >> (i & 7)) & 1; }
        bool IsClosed(int i) const { return (closedBits[size_t(i) >> 3] >> (i & 7)) & 1; }
    };
    // The fixed values as they stand (after TakeTables and TakeRules).
    Fixed Fix();
    // What the search loop changes at every expansion (the open list's count, insertion number,
    // window and cursor, and the expansion's own flags), held in a local of the slice for the same
    // reason and put back into the finder where code outside the loop reads it.
    struct Live {
        int openCount;
        uint32_t seq;
        uint32_t base;
        size_t cursor;
        int expandAt;  // the road node being expanded
        bool looped;   // a relaxation of this expansion reached a node standing at expandAt
    };
    Live TakeLive() const { return Live{mOpenCount, mSeq, mBase, mCursor, -1, false}; }
    void PutLive(const Live& v)
    {
        mOpenCount = v.openCount;
        mSeq = v.seq;
        mBase = v.base;
        mCursor = v.cursor;
    }

    // The running search.
    const RoadSegment* mSegments = nullptr;
    const RoadNode* mRoadNodes = nullptr;
    int mSegmentCount = 0, mRoadNodeCount = 0;
    WRoadNav* mNav = nullptr;
    bVector3 mGoal{};
    const uint8_t* mAllow = nullptr;
    uint32_t mDecided = 0, mTaken = 0;
    bool mPlainTest = false;   // the test is the mask test below
    bool mPureTest = false;    // the test keeps no decision of its own (all but modes 2 and 5)
    bool mOneWayTest = false;  // a one-way segment entered at node 1 fails
    uint16_t mNeedFlags = 0;   // flags a segment must have (on the route while following it)
    uint16_t mFailFlags = 0;   // flags that fail a segment
    int mGoalNode = -1, mGoalSegment = -1, mStartSegment = -1;
    int mFound = -1;
    int mStatus = kIdle;
    int32_t mTask = 0; // 0 when the task table was full
    int mExpansions = 0;
    double mTotalMs = 0.0;
};
