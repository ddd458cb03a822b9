/*
 * Checks how a music map picks its next node and how its tracks start, advance, fade and report
 * status. A test adds a map, creates a stream track and, where playback matters, attaches a fake
 * player whose queued time and results it scripts. It then drives the library with PATH_ calls and
 * task or timer passes, or calls the raru functions directly under the library lock. The fake
 * player's recorded plays and volume and the track's own fields show the outcome.
 */
#include "MusicTestSupport.h"

using namespace musictest;
using raru::State;

namespace {

// Holds the library lock with `map` as the map being worked on.
struct OnMap {
    explicit OnMap(raru::PathMapState* map)
    {
        // The lock comes first because current and now are library-wide state. The time is read
        // once, when the scope opens.
        raru::PathLock("test");
        State().current = map;
        State().now = raru::PathTime();
    }
    ~OnMap() { raru::PathUnlock(); }
};

std::vector<std::pair<uint32_t, int>> g_nodeCalls;
// The callback is a plain function pointer without a context argument, so what it hears goes to a
// global that a test must clear before it counts calls.
void RecordNode(uint32_t map, int node) { g_nodeCalls.push_back({map, node}); }

nrtools::MusicNodeSpec Selector(std::vector<nrtools::MusicBranchSpec> branches, int8_t type = 0)
{
    nrtools::MusicNodeSpec n;
    n.type = type;
    n.branches = std::move(branches);
    return n;
}

} // namespace

TEST_F(MusicLibrary, BranchTakesFirstMatchElseNearestBound)
{
    auto spec = BasicSpec(0);
    // Entries are low bound, high bound, target. Between two ranges the nearer bound decides: 18
    // is 8 past 10 but 2 short of 20, so 7; 15 is 5 from both, so the first entry's 5.
    spec.nodes.push_back(Selector({{0, 10, 5}, {20, 30, 7}}));
    spec.nodes.push_back(Selector({{0, 10, -1}, {12, 12, 3}}));
    spec.nodes.push_back(Selector({}));
    // Brings the map to eight nodes, so that targets 5 and 7 exist and index 8 is the first past
    // the end.
    for (uint16_t i = 3; i < 8; ++i)
        spec.nodes.push_back(SegmentNode(1, i));
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 1), 0);
    OnMap on(Map(0));
    struct Case {
        int node, value, expected;
    } cases[] = {
        {0, 5, 5}, {0, 25, 7}, {0, 18, 7}, {0, 15, 5}, {0, 127, 7},
        {1, 4, -1},  // a matched negative target stops the search; the nearest (itself) wins
        {1, 11, -1}, // equally near both: the first entry wins
        {1, 13, 3},
        {2, 4, -1},  // no entries
        {8, 4, -1},  // node index N
    };
    for (const auto& c : cases)
        EXPECT_EQ(raru::Branch(c.node, c.value, false), c.expected) << c.node << " " << c.value;
}

TEST_F(MusicLibrary, CounterPassesItsRepeatCountDownThenForgets)
{
    auto spec = BasicSpec(0);
    nrtools::MusicNodeSpec counter = Selector({{3, 3, 1}, {2, 2, 2}, {1, 1, 3}, {0, 0, 4}}, -1);
    counter.repeat = 3;
    spec.nodes.push_back(counter);
    for (uint16_t i = 1; i <= 4; ++i)
        spec.nodes.push_back(SegmentNode(1, i));
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 1), 0);
    OnMap on(Map(0));
    std::vector<int> seen;
    // The counts used are 3, 2, 1, 0 and then 3 again, giving targets 1, 2, 3, 4, 1. The value 99
    // plays no part: by nearest bound it would pick the entry for 3 and answer 1 on each visit.
    for (int visit = 0; visit < 5; ++visit)
        seen.push_back(raru::Resolve(-1, 0, 99, true));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 1}));
    // Without commit nothing counts.
    const int before = Track(0, 0)->flags;
    EXPECT_EQ(raru::Resolve(-1, 0, 99, false), 2); // the running count (2) picks, and stays
    EXPECT_EQ(int(Track(0, 0)->flags), before);
}

TEST_F(MusicLibrary, SelectorsCallTheNodeCallbackButDirectSegmentsDoNot)
{
    auto spec = BasicSpec(0);
    nrtools::MusicNodeSpec first = SegmentNode(1, 0);
    first.branches = {{0, 127, 1}};
    spec.nodes.push_back(first);
    nrtools::MusicNodeSpec selector = Selector({{0, 127, 2}});
    spec.nodes.push_back(selector);
    spec.nodes.push_back(SegmentNode(2, 2));
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    g_nodeCalls.clear();
    PATH_setcallbacks(&RecordNode, nullptr, nullptr);
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    p->queued = 3000; // more than the lookahead: no advance yet
    TaskPass();
    EXPECT_TRUE(g_nodeCalls.empty());
    ASSERT_EQ(p->plays.size(), 1u);
    // 1000 is below the 2500 lookahead, so this pass advances through selector 1 to segment 2 in
    // one go. The callback gets the selector's index, not the segment's.
    p->queued = 1000;
    TaskPass();
    ASSERT_EQ(p->plays.size(), 2u);
    EXPECT_EQ(p->plays[1].node, 2);
    EXPECT_EQ(p->plays[1].position, 100u);
    EXPECT_EQ(p->plays[1].length, 1000u);
    ASSERT_EQ(g_nodeCalls.size(), 1u);
    EXPECT_EQ(g_nodeCalls[0], std::make_pair(0x11000000u, 1));
    // Node 2 leads nowhere: the track ends, the callback hears -1.
    TaskPass();
    EXPECT_EQ(Track(0, 0)->currentNode, -1);
    EXPECT_EQ(g_nodeCalls.back(), std::make_pair(0x11000000u, -1));
}

TEST_F(MusicLibrary, BusyPlayerKeepsTheNewNodeOtherFailuresRestore)
{
    auto spec = BasicSpec(0);
    nrtools::MusicNodeSpec a = SegmentNode(1, 0);
    a.branches = {{0, 127, 1}};
    spec.nodes = {a, SegmentNode(2, 1)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    // Above the 2500 lookahead, so the pass leaves the track on node 0. The direct Advance calls
    // below do not wait for the lookahead.
    p->queued = 5000;
    TaskPass();
    OnMap on(Map(0));
    p->playResult = -5;
    raru::Advance(Track(0, 0));
    EXPECT_EQ(Track(0, 0)->currentNode, 0);
    // playResult is still -5; busy alone changes the outcome from going back to node 0 to staying
    // on node 1.
    p->busy = true;
    raru::Advance(Track(0, 0));
    EXPECT_EQ(Track(0, 0)->currentNode, 1);
}

TEST_F(MusicLibrary, FadesRunOnTimerPassesOfActiveTracks)
{
    auto spec = BasicSpec(0);
    spec.nodes = {SegmentNode(1, 0), SegmentNode(2, 99)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    p->queued = 5000;
    TaskPass();
    raru::PathTrack* t = Track(0, 0);
    {
        OnMap on(Map(0));
        raru::StartFade(t, raru::kFadeVolume, -1, 40, 0, 1);
        // With 5000 queued the status would otherwise be 2, so the 6 comes from the waiting fade.
        EXPECT_EQ(raru::TrackStatus(t), 6);
    }
    PATHI_servicetimer();
    EXPECT_EQ(p->volume, 40); // a zero duration lands at the next pass
    EXPECT_EQ(t->fades[0].type, raru::kFadeFree);
    {
        OnMap on(Map(0));
        raru::StartFade(t, raru::kFadeVolume, -1, 100, 1000, 1);
    }
    Advance(500);
    PATHI_servicetimer();
    EXPECT_EQ(p->volume, 70); // linear, half way from 40 to 100
    // 750 of 1000 have passed: 40 + 60 * 0.75 = 85. The next step reaches 1050 and the volume
    // stops at its target.
    Advance(250);
    PATHI_servicetimer();
    EXPECT_EQ(p->volume, 85);
    Advance(300);
    PATHI_servicetimer();
    EXPECT_EQ(p->volume, 100);
    {
        OnMap on(Map(0));
        // A negative curve on a free slot: never applied, but the stored volume moves at once.
        raru::StartFade(t, raru::kFadeVolume, -1, 90, 0, -1);
        EXPECT_EQ(t->volume, 90);
    }
    PATHI_servicetimer();
    EXPECT_EQ(p->volume, 100);
    // A segment whose reference index is invalid makes the track inactive: fades stop.
    {
        OnMap on(Map(0));
        raru::SetTrackVolume(t, 10);
        t->currentNode = 1;
        raru::Play(t);
        EXPECT_EQ(t->referenceNode, -1);
        raru::StartFade(t, raru::kFadeVolume, -1, 50, 0, 1);
    }
    const size_t plays = p->plays.size();
    // An empty queue would make an active track advance, so the unchanged play count shows that
    // this one is left alone.
    p->queued = 0;
    PATHI_servicetimer();
    TaskPass();
    EXPECT_EQ(p->volume, 10);
    EXPECT_EQ(p->plays.size(), plays); // never advanced
}

TEST_F(MusicLibrary, StatusCodes)
{
    auto spec = BasicSpec(0);
    spec.nodes = {SegmentNode(1, 0)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    OnMap on(Map(0));
    raru::PathTrack* t = Track(0, 0);
    EXPECT_EQ(raru::TrackStatus(t), 1);
    t->currentNode = 0;
    // The lookahead bound is inclusive: 2500 queued gives 4, 2501 gives 2. A player that does not
    // accept gives 2 with 10 queued and 5 with none.
    struct Case {
        bool accept;
        int32_t queued;
        int expected;
    } cases[] = {{true, 2500, 4}, {true, 2501, 2}, {false, 10, 2}, {false, 0, 5}, {true, 0, 4}};
    for (const auto& c : cases) {
        p->accept = c.accept;
        p->queued = c.queued;
        EXPECT_EQ(raru::TrackStatus(t), c.expected) << c.accept << " " << c.queued;
        EXPECT_EQ(t->status, c.expected);
    }
    // The last case left the player accepting with nothing queued, which alone gives 4; the paused
    // flag takes precedence.
    t->flags |= raru::kFlagPaused;
    EXPECT_EQ(raru::TrackStatus(t), 3);
}

// Two selectors leading to each other: every walk through them ends (as a walk leading nowhere)
// and the library stays usable, with or without commit.
TEST_F(MusicLibrary, SelectorCycleEndsTheWalk)
{
    auto spec = BasicSpec(0);
    spec.nodes.push_back(Selector({{0, 127, 1}}));
    spec.nodes.push_back(Selector({{0, 127, 0}}));
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 100), 0);
    FakePlayer* p = Attach(0x11000001);
    {
        OnMap on(Map(0));
        EXPECT_EQ(raru::Resolve(-1, 0, 5, false), -1);
        EXPECT_EQ(raru::Resolve(-1, 1, 5, true), -1);
    }
    EXPECT_LT(PATH_jump(0x11000001, 0), 1);
    TaskPass();
    EXPECT_EQ(Track(0, 0)->currentNode, -1);
    EXPECT_TRUE(p->plays.empty());
    // A further library call, made after the OnMap scope has closed, shows that the cyclic walks
    // left it working.
    EXPECT_EQ(PATH_setnamedvalue(0x01000000, "INTENSITY", 9), 0);
    EXPECT_EQ(Map(0)->map.NamedValue(0), 9);
}
