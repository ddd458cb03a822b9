/*
 * Covers the walk from a monitor stream to a timer tree, the remapping of streams from another
 * program, frame capture, arithmetic and cursor movement on trees, and the calibration of the
 * system clock. The tree tests record a stream, build a tree and compare its text form, then
 * destroy the root they own. The clock tests replace the process-wide clock source and reset the
 * calibration before and after, so that neither reaches the next test.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TimerTestSupport.h"
#include "host/Clock.h"
#include "physics/base/monitor/hkSystemClock.h"

using namespace physics_test;
using Node = hkTimerStreamAnalyzer::Node;

namespace {

struct TimerTrees : ::testing::Test {
    ScopedThreadMemory mem;
    hkMonitorStreamFrameInfo info;
};

TEST_F(TimerTrees, NestedTimersBecomeNestedNodes)
{
    Recorder r;
    r.timer("Tta", 100).timer("Ttb", 110).timer("Etb", 130).timer("Et", 160);
    // Every time is multiplied by 0.5: b lasts (130 - 110) * 0.5 = 10, a lasts (160 - 100) * 0.5 =
    // 30, and a starts at 100 * 0.5 = 50.
    info.timerFactor0 = 0.5f;
    Node* root = hkTimerStreamAnalyzer::buildFrameTree(r.begin(), r.end(), info, "frame", 0);
    EXPECT_EQ(describe(root), "frame[a(1:30)[b(1:10)]]");
    EXPECT_DOUBLE_EQ(root->children[0]->absoluteStartTime, 50.0);
    Node::destroy(root);
}

TEST_F(TimerTrees, SplitsEndsReuseValuesAndWrap)
{
    // S closes the open timer and starts the next at the same time, so split gives 4 - 0 and 10 -
    // 4. With reuse, equal names under one parent share a node: 3 + 5 = 8 over two counts. Wrap
    // relies on unsigned subtraction: 0x10 - 0xFFFFFFF0 is 32. A mismatched end, a pop at the root
    // or an unknown command ends the walk and keeps the tree built so far, so the records after it
    // leave no trace.
    struct Case {
        const char* name;
        std::vector<Rec> records;
        bool reuse;
        const char* tree;
    } cases[] = {
        {"split", {{"Tta", 0}, {"Stb", 4}, {"Et", 10}}, false, "r[a(1:4),b(1:6)]"},
        {"reuse", {{"Tta", 0}, {"Et", 3}, {"Tta", 10}, {"Et", 15}}, true, "r[a(2:8)]"},
        {"no reuse", {{"Tta", 0}, {"Et", 3}, {"Tta", 10}, {"Et", 15}}, false, "r[a(1:3),a(1:5)]"},
        {"mismatched end", {{"Tta", 0}, {"Ttb", 1}, {"Eta", 2}, {"Ttc", 3}}, false, "r[a[b]]"},
        {"values", {{"Mix", 0, 1.5f}, {"Mix", 0, 2.0f}}, true, "r[x(2:3.5)]"},
        {"wrap", {{"Tta", 0xFFFFFFF0u}, {"Et", 0x10}}, false, "r[a(1:32)]"},
        {"list", {{"Ltlist", 10, 0, "Stfirst"}, {"Stsecond", 14}, {"lt", 20}}, false,
         "r[list(1:10)[first(1:4),second(1:6)]]"},
        {"directories", {{"Ptdir", 0}, {"Tta", 1}, {"Et", 2}, {"pt", 0}, {"Ttb", 3}, {"Et", 5}}, false,
         "r[dir[a(1:1)],b(1:2)]"},
        {"pop at the root", {{"pt", 0}, {"Tta", 1}, {"Et", 2}}, false, "r"},
        {"unknown command", {{"Tta", 0}, {"Et", 1}, {"?x", 2}, {"Ttb", 3}, {"Et", 4}}, false, "r[a(1:1)]"},
        {"frame and nop", {{"F", 0}, {"N", 0}, {"Tta", 1}, {"Et", 4}}, false, "r[a(1:3)]"},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.add(c.records);
        info.indexOfTimer1 = -1;
        Node* root = hkTimerStreamAnalyzer::buildFrameTree(r.begin(), r.end(), info, "r", hkBool(c.reuse));
        // describe shows column 0 only, and the case name in the message tells which row of the
        // table failed.
        EXPECT_EQ(describe(root), c.tree) << c.name;
        Node::destroy(root);
    }
}

TEST_F(TimerTrees, CutOrForeignStreamsEndTheWalkInsideTheirBounds)
{
    Recorder r;
    r.timer("Tta", 0).timer("Et", 5).timer("Ttb", 6).timer("Et", 9);
    info.indexOfTimer1 = -1;
    // Four records of 16 bytes give cuts from 0 to 64. A cut inside a record drops that record, so
    // 40 bytes give the same tree as 32, "r[a(1:5)]".
    for (size_t cut = 0; cut <= r.bytes.size(); ++cut) {
        // A copy of exactly the cut length, so a read past it is a read outside the block.
        std::vector<char> piece(r.bytes.begin(), r.bytes.begin() + long(cut));
        Node* root = hkTimerStreamAnalyzer::buildFrameTree(piece.data(), piece.data() + piece.size(), info, "r", 0);
        const std::string tree = describe(root);
        // These are the trees after zero to four whole records; a timer whose end was cut off has
        // no figures.
        EXPECT_TRUE(tree == "r" || tree == "r[a]" || tree == "r[a(1:5)]" || tree == "r[a(1:5),b]" ||
                    tree == "r[a(1:5),b(1:3)]")
            << cut << ": " << tree;
        Node::destroy(root);
    }
}

TEST_F(TimerTrees, ForeignStringsAreRemappedAndSwapped)
{
    static const char kT[] = "Tta";
    static const char kE[] = "Et";
    static const char kM[] = "Miv";
    // The keys are the string words exactly as they lie in the stream, so on the swapped pass they
    // go in reversed as well.
    hkPointerMap<uint64_t, const char*> ids;
    for (int swap = 0; swap <= 1; ++swap) {
        const uint64_t idT = 0x1000, idE = 0x2000, idM = 0x3000;
        auto id = [&](uint64_t v) { return swap ? __builtin_bswap64(v) : v; };
        auto t32 = [&](uint32_t v) { return swap ? __builtin_bswap32(v) : v; };
        // Both passes share the map, so the unswapped keys have to go before the second pass.
        ids.clear();
        ids.insert(id(idT), kT);
        ids.insert(id(idE), kE);
        ids.insert(id(idM), kM);
        Recorder foreign;
        // The filler between the start and the end of a must not disturb the timer: it still lasts
        // 140 - 100 = 40.
        foreign.raw(id(idT), t32(100), t32(0)).filler(swap).raw(id(idE), t32(140), t32(0));
        foreign.rawValue(id(idM), swap, 2.5f);
        // The stream is rewritten in place, string words to local pointers and numbers to local
        // byte order, so it must come before buildFrameTree reads the same bytes.
        ASSERT_EQ(hkTimerStreamAnalyzer::remapStrings(foreign.begin(), foreign.end(), ids, hkBool(swap)), HK_SUCCESS);
        info.indexOfTimer1 = -1;
        Node* root = hkTimerStreamAnalyzer::buildFrameTree(foreign.begin(), foreign.end(), info, "r", 0);
        EXPECT_EQ(describe(root), "r[a(1:40),v(1:2.5)]") << swap;
        Node::destroy(root);
    }
    Recorder unknown;
    // 0x9999 has no entry in the map, and a word that cannot be translated fails the whole call.
    unknown.raw(0x9999, 1, 2);
    EXPECT_EQ(hkTimerStreamAnalyzer::remapStrings(unknown.begin(), unknown.end(), ids, 0), HK_FAILURE);
}

TEST_F(TimerTrees, CollectStringsStopsAtTheFrameMarker)
{
    Recorder r;
    r.add({{"Ltlist", 0, 0, "Stfirst"}, {"lt", 1}, {"F", 0}, {"Ttlater", 2}});
    hkPointerMap<const char*, const char*> map;
    hkTimerStreamAnalyzer::collectStrings(r.begin(), r.end(), map);
    // The three are Ltlist, its substring Stfirst, and lt. Ttlater comes after the F record and is
    // left out.
    EXPECT_EQ(map.getSize(), 3);
}

TEST_F(TimerTrees, AnalyzerCapturesFramesWhileTheyFit)
{
    // One buffer of 100 bytes serves both threads. Three frames of 32 bytes fill 96 of them, and a
    // fourth would need 128.
    hkTimerStreamAnalyzer analyzer(100, 2, 0);
    Recorder r;
    r.timer("TtSimulate", 0).timer("Et", 10); // 32 bytes
    hkMonitorStreamFrameInfo frame;
    frame.indexOfTimer1 = -1;
    frame.heading = "first";
    EXPECT_TRUE(analyzer.captureFrame(r.begin(), r.end(), frame));
    frame.heading = "second";
    EXPECT_TRUE(analyzer.captureFrame(r.begin(), r.end(), frame));
    frame.threadId = 1;
    EXPECT_TRUE(analyzer.captureFrame(r.begin(), r.end(), frame));
    EXPECT_FALSE(analyzer.captureFrame(r.begin(), r.end(), frame)) << "no room for a fourth";
    frame.threadId = 5;
    // The stream is empty here, so the refusal comes from the thread number and not from a lack of
    // room.
    EXPECT_FALSE(analyzer.captureFrame(r.begin(), r.begin(), frame)) << "no such thread";
    Node* tree = analyzer.buildThreadTree(0, 0);
    EXPECT_EQ(describe(tree), "/[first[Simulate(1:10)],second[Simulate(1:10)]]");
    Node::destroy(tree);
    // Offsets count from the start of the shared buffer: thread 1's first frame lies behind the
    // two 32-byte frames of thread 0.
    EXPECT_EQ(analyzer.getFrameInfos(1)[0].frameStreamStart, 64);
    EXPECT_EQ(analyzer.buildThreadTree(2, 0), nullptr);
}

TEST_F(TimerTrees, TreeArithmetic)
{
    Recorder r;
    r.timer("Tta", 0).timer("Ttb", 0).timer("Et", 4).timer("Et", 10);
    info.indexOfTimer1 = -1;
    Node* one = hkTimerStreamAnalyzer::buildFrameTree(r.begin(), r.end(), info, "one", 0);
    Node* sum = Node::create(nullptr, "Sum", hkTimerStreamAnalyzer::NODE_DIRECTORY);
    // Adding creates the missing nodes under sum and copies nothing by reference, so each tree is
    // destroyed on its own at the end. Two additions give a 10 + 10 = 20 and b 4 + 4 = 8.
    hkTimerStreamAnalyzer::addTrees(sum, one);
    hkTimerStreamAnalyzer::addTrees(sum, one);
    EXPECT_EQ(describe(sum), "Sum[a(2:20)[b(2:8)]]");
    // Column 0 of one goes into the empty column 1 of sum at weight 0.5: a gets 10 * 0.5 = 5 and b
    // gets 4 * 0.5 = 2.
    hkTimerStreamAnalyzer::blendColumn(sum, one, 1, 0, 0.5f);
    EXPECT_FLOAT_EQ(sum->children[0]->value[1], 5.0f);
    EXPECT_EQ(sum->children[0]->count[1], 1);
    EXPECT_FLOAT_EQ(sum->children[0]->children[0]->value[1], 2.0f);
    // Scaling halves the value, 20 to 10, and sets the count to 0, so describe would no longer
    // show figures for this column.
    hkTimerStreamAnalyzer::scaleColumn(sum, 0, 0.5f);
    EXPECT_FLOAT_EQ(sum->children[0]->value[0], 10.0f);
    EXPECT_EQ(sum->children[0]->count[0], 0);
    // With 1 as the last argument an unknown name falls back to a child of sum; with 0 it finds
    // nothing.
    EXPECT_EQ(hkTimerStreamAnalyzer::findChild("zz", sum, 1), sum->children[0]);
    EXPECT_EQ(hkTimerStreamAnalyzer::findChild("zz", sum, 0), nullptr);
    Node::destroy(sum);
    Node::destroy(one);
}

TEST_F(TimerTrees, CursorMovesThroughExpandedNodes)
{
    Node* root = Node::create(nullptr, "/", hkTimerStreamAnalyzer::NODE_DIRECTORY);
    Node* a = Node::create(root, "a", 0);
    Node* a1 = Node::create(a, "a1", 0);
    Node* b = Node::create(root, "b", 0);
    // The steps below depend on their order, because expansion is kept in the nodes. right opens a
    // and leaves the cursor there, which makes a1 reachable by down and up; left from a1 goes back
    // to its parent and closes it.
    hkTimerStreamAnalyzer::CursorKeys down, up, left, right;
    down.down = 1;
    up.up = 1;
    left.left = 1;
    right.right = 1;
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(down, a), b) << "a collapsed node is stepped over";
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(right, a), a);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(down, a), a1);
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(down, a1), b);
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(up, b), a1);
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(up, a1), a);
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(down, b), b) << "the last node stays";
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(left, a1), a);
    EXPECT_FALSE(a->isExpanded());
    EXPECT_EQ(hkTimerStreamAnalyzer::navigate(down, nullptr), nullptr);
    Node::destroy(root);
}

// A scripted clock for the calibration: each trial reads it four times (two before its delay and
// two after). Every read moves it on 1 ns and the delay 10 us; in one trial the thread is put off
// for 60 us between its last two reads.
std::atomic<int> gCalibrationRead{0};
// Read number 18 is trial 4, read 2. Trials start 1,000,000 ns apart, more than the delay and the
// pause together, so time never runs backwards: the paused trial ends at 4,070,003 and the next
// starts at 5,000,000.
uint64_t CalibrationClock()
{
    const int read = gCalibrationRead.fetch_add(1);
    const int trial = read / 4;
    const int within = read % 4;
    uint64_t at = uint64_t(trial) * 1000000u + uint64_t(within);
    if (within >= 2)
        at += 10000u; // the delay
    if (trial == 4 && within == 3)
        at += 60000u; // the pause
    return at;
}

TEST(SystemClock, APauseBetweenTheLastReadsOfATrialDoesNotLowerTheRate)
{
    // The count must start at 0, or the groups of four would not line up with the trials.
    gCalibrationRead = 0;
    host::SetClockSource(&CalibrationClock);
    // The rate is kept between calls; dropping it makes ticksPerSecond measure again, now with the
    // scripted clock.
    hkWindowsSystemClock::resetCalibration();
    hkWindowsSystemClock clock;
    const uint64_t rate = clock.ticksPerSecond();
    host::SetClockSource(nullptr);
    // Drops the scripted rate too, which would otherwise stay in use after the clock source is
    // restored.
    hkWindowsSystemClock::resetCalibration();
    // Both counters read the one clock: a steady trial's ticks span 10,003 ns and the counter's
    // 10,001 within it. Taken in the first order, the paused trial gave 10,002 over 70,002 and the
    // rate came out at a seventh.
    EXPECT_EQ(rate, uint64_t(10003.0 / 10001.0 * 1e9));
}

TEST(SystemClock, CalibratesAgainstTheHighResolutionCounter)
{
    hkWindowsSystemClock::resetCalibration();
    hkWindowsSystemClock clock;
    const uint64_t rate = clock.ticksPerSecond();
    // The bounds are wide, half to double 1e9 ticks a second, because this run measures a real
    // clock.
    EXPECT_GT(rate, 500000000u);
    EXPECT_LT(rate, 2000000000u);
    EXPECT_FLOAT_EQ(hkSystemClock::ticksToSeconds(3000, 1000), 3.0f);

    // A clock held at 1000 makes the counter's span 0, and the rate then falls back to the
    // counter's own frequency. The clock object from above is used again, since the calibration is
    // shared and not held per object.
    host::UseManualClock(1000);
    hkWindowsSystemClock::resetCalibration();
    EXPECT_EQ(clock.ticksPerSecond(), host::PerformanceFrequency()) << "a stopped clock gives no division by zero";
    host::SetClockSource(nullptr);
    hkWindowsSystemClock::resetCalibration();
}

} // namespace
