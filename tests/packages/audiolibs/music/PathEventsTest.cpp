/*
 * Runs small event programs through the library and checks what they leave behind. Posting only
 * puts an event on its map's active list; the following task passes carry out its actions, and a
 * scheduled pause is left to the timer pass. Results show up in the map's named values or in the
 * calls recorded by the fake player. Most of the programs are built by Act and Flow, with Arith
 * and Set packing the operand words, and time moves only when a test advances the manual clock.
 */
#include "MusicTestSupport.h"

using namespace musictest;
using raru::State;

namespace {

constexpr uint32_t kTrack0 = 0x01000001; // group 0, track slot 0

// The source arguments say what an operand refers to. In these programs a = 2 makes the
// destination a named value and a = 1 a track parameter code; b = 0 takes the value literally,
// while b = 1 reads it from a track parameter. Act(8, Set(1, 15), 2, 1) therefore stores parameter
// 15 in n1.
nrtools::MusicActionSpec Act(uint8_t opcode, uint32_t operand, uint8_t a = 0, uint8_t b = 0, uint32_t target = kTrack0)
{
    nrtools::MusicActionSpec action;
    action.target = target;
    action.opcode = opcode;
    action.operand = operand;
    action.sourceA = a;
    action.sourceB = b;
    return action;
}

// Control flow shares opcode 1 and differs by kind: 0 while, 1 if, 2 else-if, 3 else, 4 end.
// Comparison 1 tests for equality and 4 for less-than. The operand has the left index in its low
// half and the right value in its high half, so 0 | 3 << 16 with a = 2 compares n0 with 3.
nrtools::MusicActionSpec Flow(uint8_t kind, uint8_t comparison = 0, uint32_t operand = 0, uint8_t a = 0, uint8_t b = 0)
{
    nrtools::MusicActionSpec action = Act(1, operand, a, b);
    action.kind = kind;
    action.comparison = comparison;
    return action;
}

// Operand words.
uint32_t Arith(uint8_t dest, uint8_t op, int16_t operand) { return dest | uint32_t(op) << 8 | uint32_t(uint16_t(operand)) << 16; }
// The halves are swapped compared with Arith: the value is low and the destination sits above it,
// so Set(1, 9) is 0x00010009. Going through uint16_t keeps the sign bits of a negative value out
// of the destination.
uint32_t Set(uint8_t dest, int16_t value) { return uint16_t(value) | uint32_t(dest) << 16; }

class MusicEvents : public MusicLibrary {
protected:
    // A map of group 0 with track 0 playing node 0 and named values n0..n3 = 0.
    void Build(std::vector<nrtools::MusicEventSpec> events)
    {
        auto spec = BasicSpec(0);
        spec.named = {{"n0", 0}, {"n1", 0}, {"n2", 0}, {"n3", 0}};
        // Node 1 gives the jump tests a target that differs from the node the track starts with.
        spec.nodes = {SegmentNode(1, 0), SegmentNode(2, 1)};
        spec.events = std::move(events);
        ASSERT_EQ(AddMap(spec), 0);
        ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 100), 0);
        player = Attach(0x11000001);
        player->queued = 5000; // never advanced by the service
    }
    int32_t Named(int k) { return Map(0)->map.NamedValue(k); }
    FakePlayer* player = nullptr;
};

} // namespace

TEST_F(MusicEvents, HigherPriorityRemovesALaterLowerOne)
{
    // Actions on a track slot that holds no track never complete.
    Build({{1, 0, 3, false, {Act(0, 0, 0, 0, 0x01000020)}}, {2, 0, 1, false, {Act(0, 0, 0, 0, 0x01000020)}}});
    // The first argument addresses the map by instance and group bits; the event id carries its
    // own group bit above the number stored in the map.
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    ASSERT_EQ(PATH_event(0x11000000, 0x01000002), 0);
    // Posting does not compare priorities, so both events are listed until a pass runs.
    ASSERT_EQ(Map(0)->activeCount, 2);
    TaskPass();
    ASSERT_EQ(Map(0)->activeCount, 1);
    EXPECT_EQ(Map(0)->active[0][0x0C], 1); // the priority-3 event stays
    EXPECT_EQ(PATH_clearallevents(0x0F000000), 0);
    EXPECT_EQ(Map(0)->activeCount, 0);
}

TEST_F(MusicEvents, SeventeenthEventIsRefusedAndForbiddenOnesAreNotPosted)
{
    // No pass runs in this test, so nothing leaves the list while it fills up. The true in the
    // second event marks it as one the client may not post.
    Build({{1, 0, 0, false, {Act(0, 0, 0, 0, 0x01000020)}}, {2, 0, 0, true, {}}});
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0) << i;
    EXPECT_EQ(PATH_event(0x11000000, 0x01000001), PATH_EXISTS);
    // The list is emptied first, so the refusals below come from the event ids and not from a full
    // list.
    EXPECT_EQ(PATH_clearallevents(0xFFFFFFFFu), 0);
    EXPECT_EQ(PATH_event(0x11000000, 0x01000002), PATH_BADARG); // the client may not post it
    EXPECT_EQ(PATH_event(0x11000000, 0x01000003), PATH_BADARG); // not in the map
    EXPECT_EQ(PATH_event(0x11000000, 0x02000001), PATH_BADARG); // group 1 bit only
    EXPECT_EQ(Map(0)->activeCount, 0);
}

TEST_F(MusicEvents, ArithmeticOnNamedValuesAndDivisionByZero)
{
    // Opcode 8 assigns and opcode 14 calculates, with operator 1 adding, 4 dividing and 5 taking
    // the remainder. All six actions complete within a single pass.
    Build({{1, 0, 0, false,
            {Act(8, Set(0, 17), 2, 0), Act(14, Arith(0, 4, 0), 2, 0), Act(14, Arith(0, 5, 0), 2, 0),
             Act(14, Arith(0, 1, 3), 2, 0), Act(14, Arith(0, 4, -4), 2, 0), Act(14, Arith(0, 9, 5), 2, 0)}}});
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    TaskPass();
    EXPECT_EQ(Named(0), -5); // 17, /0 and %0 unchanged, +3 = 20, / -4 = -5, unknown operator keeps it
    EXPECT_EQ(Map(0)->activeCount, 0);
}

TEST_F(MusicEvents, WhileLoopResumesInTheNextPass)
{
    // while (n0 < 3) { n0 += 1 } end; n1 = 9
    Build({{1, 0, 0, false,
            {Flow(0, 4, uint32_t(0) | uint32_t(3) << 16, 2, 0), Act(14, Arith(0, 1, 1), 2, 0), Flow(4),
             Act(8, Set(1, 9), 2, 0)}}});
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    // The end action goes back to the loop head but leaves the next test of the condition to a
    // later pass. Each pass therefore adds exactly one, and n1 stays 0 meanwhile.
    for (int pass = 1; pass <= 3; ++pass) {
        Advance(50);
        TaskPass();
        EXPECT_EQ(Named(0), pass);
        EXPECT_EQ(Named(1), 0);
    }
    // The fourth pass finds 3 < 3 false, skips the body, runs the assignment after the end and
    // drops the event from the list.
    Advance(50);
    TaskPass();
    EXPECT_EQ(Named(0), 3);
    EXPECT_EQ(Named(1), 9);
    EXPECT_EQ(Map(0)->activeCount, 0);
}

TEST_F(MusicEvents, IfElseTakesOneBranch)
{
    // if (n0 == 1) n1 = 10; else-if (n0 == 2) n1 = 20; else n1 = 30; end; n2 = 1
    auto ev = [](uint32_t id) {
        return nrtools::MusicEventSpec{id, 0, 0, false,
                                       {Flow(1, 1, 0 | 1u << 16, 2, 0), Act(8, Set(1, 10), 2, 0),
                                        Flow(2, 1, 0 | 2u << 16, 2, 0), Act(8, Set(1, 20), 2, 0), Flow(3),
                                        Act(8, Set(1, 30), 2, 0), Flow(4), Act(8, Set(2, 1), 2, 0)}};
    };
    Build({ev(1)});
    for (int n0 : {1, 2, 3}) {
        ASSERT_EQ(PATH_setnamedvalue(0x01000000, "N0", n0), 0);
        // Cleared in every round, so the 1 read at the end was written by this round's action
        // behind the end marker. n1 needs no reset because each round expects a different value.
        ASSERT_EQ(PATH_setnamedvalue(0x01000000, "n2", 0), 0);
        ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
        Advance(50);
        TaskPass();
        Advance(50);
        TaskPass();
        EXPECT_EQ(Named(1), n0 * 10) << n0;
        EXPECT_EQ(Named(2), 1) << n0;
        EXPECT_EQ(Map(0)->activeCount, 0);
    }
}

TEST_F(MusicEvents, WaitHoldsTheEventForItsTime)
{
    // The first pass starts the 120 ms wait. At 100 ms the assignment must still be held back, and
    // at exactly 120 ms it has to run.
    Build({{1, 0, 0, false, {Act(2, 120), Act(8, Set(1, 5), 2, 0)}}});
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    TaskPass();
    Advance(100);
    TaskPass();
    EXPECT_EQ(Named(1), 0);
    Advance(20);
    TaskPass();
    EXPECT_EQ(Named(1), 5);
}

TEST_F(MusicEvents, JumpWaitsForTheHoldFlagAndScheduledPauseRuns)
{
    // The low half is the delay of 200 ms and the high half the pause flag handed to the player.
    Build({{1, 0, 0, false, {Act(15, 200 | 1u << 16)}}});
    // The jump is accepted while the flag is set, but its event stays pending and no Play call is
    // made until the flag is cleared.
    Track(0, 0)->flags |= raru::kFlagHold;
    ASSERT_EQ(PATH_jump(0x11000001, 1), 0);
    TaskPass();
    EXPECT_TRUE(player->plays.empty());
    Track(0, 0)->flags &= ~raru::kFlagHold;
    TaskPass();
    ASSERT_EQ(player->plays.size(), 1u);
    EXPECT_EQ(player->plays[0].node, 1);
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    TaskPass();
    EXPECT_TRUE(player->pauses.empty());
    // At 194 ms the pause is still 6 ms away, just over the half period, so the timer pass must
    // leave it alone.
    Advance(194);
    PATHI_servicetimer();
    EXPECT_TRUE(player->pauses.empty());
    Advance(1); // within half a timer period (5 ms) of the pause time
    PATHI_servicetimer();
    EXPECT_EQ(player->pauses, std::vector<int>{1});
    EXPECT_TRUE(Track(0, 0)->flags & raru::kFlagPaused);
}

// Waiting for a musical position with a step of 0 must end its search instead of spinning.
TEST_F(MusicEvents, PositionWaitWithZeroStepEnds)
{
    // a = 0 (step 0), x = 0, c = 0 (first 0).
    Build({{1, 0, 0, false, {Act(3, 0), Act(8, Set(1, 4), 2, 0)}}});
    player->status[raru::kStatusBeat] = 1;
    player->status[raru::kStatusBeatLength] = 500;
    player->status[raru::kStatusBarLength] = 2000;
    player->status[raru::kStatusToNextBar] = 1500;
    // The jump and its pass put the track on a node before the waiting event is posted.
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    TaskPass();
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    TaskPass();
    Advance(50);
    TaskPass();
    EXPECT_EQ(Named(1), 4);
}

TEST_F(MusicEvents, PositionWaitCountsToTheNextBeat)
{
    // Next beat: unit = 500 x 4 / 2^2 = 500, first 0, step 500; P = 2000 - 1300 = 700 -> p = 1000,
    // a wait of 300 ms.
    Build({{1, 0, 0, false, {Act(3, 1u << 16 | 2u << 20), Act(8, Set(1, 4), 2, 0)}}});
    // The operand above carries the step count 1 at bit 16 and the power of two, 2, at bit 20; the
    // first position stays 0.
    player->status[raru::kStatusBeat] = 1;
    player->status[raru::kStatusBeatLength] = 500;
    player->status[raru::kStatusBarLength] = 2000;
    player->status[raru::kStatusToNextBar] = 1300;
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    TaskPass();
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    TaskPass();
    // The fake's status words never move, so a wait worked out anew in each pass would remain 300
    // ms away. It has to be computed once and then measured on the clock.
    Advance(299);
    TaskPass();
    EXPECT_EQ(Named(1), 0);
    Advance(1);
    TaskPass();
    EXPECT_EQ(Named(1), 4);
}

TEST_F(MusicEvents, EventNodesPostTheirEvent)
{
    auto spec = BasicSpec(0);
    spec.named = {{"n0", 0}};
    nrtools::MusicNodeSpec event;
    event.type = -3;
    event.eventId = 0x000042;
    // One branch covering 0 to 127 leaves node 1 as the only way on from the event node.
    event.branches = {{0, 127, 1}};
    spec.nodes = {event, SegmentNode(1, 1)};
    spec.events = {{0x42, 0, 0, false, {Act(8, Set(0, 6), 2, 0)}}};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 100), 0);
    FakePlayer* p = Attach(0x11000001);
    p->queued = 5000;
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    TaskPass();
    ASSERT_EQ(p->plays.size(), 1u);
    // The event node makes no Play call of its own; the jump to node 0 goes straight through to
    // the segment.
    EXPECT_EQ(p->plays[0].node, 1);
    Advance(50);
    TaskPass();
    // The test never posts event 0x42 itself, so the 6 proves that passing the node did.
    EXPECT_EQ(Map(0)->map.NamedValue(0), 6);
}

// Track parameters written by code reach the player: output level and send level clamped,
// rate passed on, and read back through the same codes.
TEST_F(MusicEvents, TrackParametersReachThePlayer)
{
    // n0 = code 8 <- 200; code 7 <- 3; code 9 <- 50; code 15 <- 2048; n1 = code 15; n2 = code 9
    Build({{1, 0, 0, false,
            {Act(8, Set(8, 200), 1, 0), Act(8, Set(7, 3), 1, 0), Act(8, Set(9, 50), 1, 0),
             Act(8, Set(15, 2048), 1, 0), Act(8, Set(1, 15), 2, 1), Act(8, Set(2, 9), 2, 1)}}});
    ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
    TaskPass();
    EXPECT_EQ(player->outputLevel, 127);
    EXPECT_EQ(player->sendKey, 3);
    // Key and level are written by separate actions, yet SetSend takes both, so the level write
    // must pass the earlier key 3 along again.
    EXPECT_EQ(player->sendLevel, 50);
    EXPECT_EQ(player->rate, 2048);
    // These two are read back from the player's GetRate and GetSendLevel, not from the values the
    // actions wrote.
    EXPECT_EQ(Named(1), 2048);
    EXPECT_EQ(Named(2), 50);
}

// An event whose jump passes an event node that posts the same event again: each pass completes
// an action, and the task pass still ends.
TEST_F(MusicEvents, EventPostingItselfThroughAJumpEndsThePass)
{
    auto spec = BasicSpec(0);
    nrtools::MusicNodeSpec event;
    event.type = -3;
    event.eventId = 0x000042;
    event.branches = {{0, 127, 1}};
    spec.nodes = {event, SegmentNode(1, 1)};
    // Opcode 4 jumps to node 0, which posts event 0x42 and moves on to node 1; the new event then
    // jumps again, so the program feeds itself without end.
    spec.events = {{0x01000042, 0, 0, false, {Act(4, 0u | 0xFFu << 16)}}};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 100), 0);
    FakePlayer* p = Attach(0x11000001);
    p->queued = 5000;
    ASSERT_EQ(PATH_event(0x11000000, 0x01000042), 0);
    TaskPass();
    // More than one Play from a single pass shows that the cycle did repeat before the pass gave
    // up.
    EXPECT_GT(p->plays.size(), 1u);
    // The library must still answer ordinary client calls after such a pass.
    EXPECT_EQ(PATH_setnamedvalue(0x01000000, "INTENSITY", 9), 0);
}
