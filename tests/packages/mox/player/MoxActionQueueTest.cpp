/*
 * Drives the action pool, the interval timers and the new-instance list directly, with no movie
 * loaded: a test queues work for the clips a and b, runs it and checks what it left behind.
 * Function entries call a native function that adds a line to gCalls, while action entries run
 * small assembled streams whose effect is read back as clip variables. The fixture empties gCalls
 * and makes both clips for each test, but the test itself must call Create before it uses the
 * pool, the timers or the list.
 */
#include "packages/mox/script/MoxScriptFixture.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

std::vector<std::string> gCalls;

// Records its receiver's name and its arguments.
MoxValue* Record(MoxValue* self, int32_t argc)
{
    // The receiver's kind is checked before the cast, so a call on null or on something that is no
    // clip logs "?" instead of reading a name that is not there.
    std::string line = self && self->getVtblIndex() == MoxVFT_CharacterInstHandle ? static_cast<Clip*>(self)->mName : "?";
    for (int32_t i = 0; i < argc; ++i) {
        // Peek(0) is the first parameter. The arguments are only looked at: the tests expect an
        // empty stack after a run, so popping them is the caller's part.
        MoxValue* a = gMoxActionInterpreter.stack.Peek(i);
        line += " " + (a && a->getVtblIndex() == MoxVFT_CharacterInstHandle ? "clip:" + static_cast<Clip*>(a)->mName
                                                                             : Text(a));
    }
    gCalls.push_back(line);
    return MoxValue::GetUndefined();
}

// The state has the 7 bits from 10 and the controller the 8 bits from 2; nothing is masked, so a
// larger value would spill into its neighbour. InputWord(120, 4, 1) is 15728640 + 4096 + 4 + 1 =
// 15732741.
uint32_t InputWord(uint32_t code, uint32_t state, uint32_t controller) { return code << 17 | state << 10 | controller << 2 | 1; }

struct ActionQueueTest : MoxScriptTest {
    MoxActionPool pool;
    MoxIntervalTimers timers;
    MoxValue* record = nullptr;
    Clip* a = nullptr;
    Clip* b = nullptr;
    ActionQueueTest()
    {
        gCalls.clear();
        record = Keep(MoxNativeFunction::Create(&Record));
        a = Keep(new Clip(root));
        a->mName = "a";
        b = Keep(new Clip(root));
        b->mName = "b";
    }
    ~ActionQueueTest() override
    {
        // This body runs before the base fixture is torn down, so the queued entries go while what
        // the base owns still exists.
        pool.Destroy();
        timers.Destroy();
        MoxSetActionQueueQueries(nullptr);
    }
};

} // namespace

TEST_F(ActionQueueTest, FullRingRefusesTheLastEntryAndRunsTheRest)
{
    ASSERT_TRUE(pool.Create(256));
    for (int32_t i = 0; i < 255; ++i)
        EXPECT_TRUE(pool.AppendFunction(a, record, 0, 0, 0));
    // Drops earlier output, so that the check below sees just the two refusals.
    host.TakeDebugLines();
    EXPECT_FALSE(pool.AppendFunction(a, record, 0, 0, 0));
    EXPECT_FALSE(pool.PrependFunction(a, record, 0, 0, 0));
    EXPECT_EQ(host.TakeDebugLines(),
              std::vector<std::string>(2, "!!!!!!!!!!!!! MoxAnimationPoolData:  Dequeue is full !!!!!!!!\n"));
    // A pool created for 256 holds 255 entries; the refused append and prepend changed nothing.
    EXPECT_EQ(pool.GetPendingCount(), 255);
    pool.RunQueuedActions();
    EXPECT_EQ(gCalls.size(), 255u);
    EXPECT_EQ(pool.GetPendingCount(), 0);
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
}

TEST_F(ActionQueueTest, PrependedEntriesRunFirstAndActionsRunForTheirClip)
{
    ASSERT_TRUE(pool.Create(8));
    const MoxPreparedStream* s = Load("Push \"hits\", 1\nSetVariable\nEnd\n");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(pool.AppendFunction(a, record, 0, 0, 0));
    EXPECT_TRUE(pool.AppendAction(b, s, 0, 0, 0));
    EXPECT_TRUE(pool.PrependFunction(b, record, 0, 0, 0));
    pool.RunQueuedActions();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Text(Get(b, "hits")), "1");
    EXPECT_EQ(Get(a, "hits"), nullptr);
}

TEST_F(ActionQueueTest, ActionsOfAFrameTheClipLeftAreSkipped)
{
    static int32_t frameOfA = 5;
    MoxActionQueueQueries q{};
    // A negative tag names a frame: -3 stands for frame 3, which is not 5, so that action is
    // dropped, while -5 matches and runs. Tags from 0 up are tied to no frame.
    q.clipRunnable = [](MoxValue* clip, int32_t tag) { return clip->IsValid() && (tag >= 0 || -tag == frameOfA); };
    MoxSetActionQueueQueries(&q);
    ASSERT_TRUE(pool.Create(8));
    const MoxPreparedStream* s = Load("Push \"ran\", 1\nSetVariable\nEnd\n");
    pool.AppendAction(a, s, 0, 0, -3); // queued for frame 3; the clip jumped to 5
    pool.AppendAction(b, s, 0, 0, -5);
    pool.RunQueuedActions();
    EXPECT_EQ(Get(a, "ran"), nullptr);
    EXPECT_EQ(Text(Get(b, "ran")), "1");
}

TEST_F(ActionQueueTest, RemovingTakesOnlyTheFirstActionOfTheClip)
{
    ASSERT_TRUE(pool.Create(8));
    // Each run adds one "x" to n, so the length of n tells how often the stream ran for a clip.
    const MoxPreparedStream* s = Load("Push \"n\"\nPush \"n\"\nGetVariable\nPush \"x\"\nAdd2\nSetVariable\nEnd\n");
    pool.AppendAction(b, s, 0, 0, 0);
    pool.AppendAction(a, s, 0, 0, 0);
    pool.AppendFunction(a, record, 0, 0, 0);
    pool.AppendAction(a, s, 0, 0, 0);
    // Takes the second of the four entries. The function and the later action of the same clip
    // stay queued.
    pool.RemoveQueuedActions(a);
    EXPECT_EQ(pool.GetPendingCount(), 3);
    pool.RunQueuedActions();
    EXPECT_EQ(Text(Get(a, "n")).size(), Text(Get(b, "n")).size()); // one action each
    EXPECT_EQ(gCalls, std::vector<std::string>{"a"});
}

TEST_F(ActionQueueTest, WheelHandlersGetTheDistanceAndTheClipUnderThePointer)
{
    static Clip* under = nullptr;
    under = b;
    MoxActionQueueQueries q{};
    q.mouseTarget = []() -> MoxValue* { return under; };
    MoxSetActionQueueQueries(&q);
    ASSERT_TRUE(pool.Create(8));
    // The code is the distance and the state gives its sign: state 4 turns 120 into -120, state 2
    // leaves it. The clip follows only where two parameters are asked for.
    pool.AppendFunction(a, record, 2, 0, InputWord(120, 4, 1)); // wheel down
    pool.AppendFunction(a, record, 1, 0, InputWord(120, 2, 1)); // wheel up, one parameter
    pool.AppendFunction(a, record, 2, 0, InputWord(13, 0, 1));  // a key press: nothing pushed
    pool.RunQueuedActions();
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0], "a -120 clip:b");
    EXPECT_EQ(gCalls[1], "a 120");
    EXPECT_EQ(gCalls[2].substr(0, 1), "a");
    EXPECT_EQ(gnMoxCurrentInputWord, InputWord(13, 0, 1));
}

TEST_F(ActionQueueTest, IntervalShorterThanTheFrameFiresEveryFrame)
{
    ASSERT_TRUE(timers.Create(4));
    MoxValue* params[] = {Str("x"), Int(2)};
    const int32_t id = timers.Add(record, 100.0f, a, 2, params);
    EXPECT_GT(id, 0);
    EXPECT_EQ(timers.Add(record, 50.0f, a, 0, nullptr), id + 1); // IDs count up by one
    timers.Clear(id + 1);
    // A tick takes 150 off, fires once and adds the interval of 100: 100 - 150 + 100 = 50, then 0,
    // -50 and -100. The growing debt never causes a second call within one tick.
    const float expect[] = {50.0f, 0.0f, -50.0f, -100.0f};
    for (float remaining : expect) {
        timers.Tick(150.0f);
        EXPECT_EQ(timers.GetRemaining(id), remaining);
    }
    EXPECT_EQ(gCalls, std::vector<std::string>(4, "a x 2"));
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    EXPECT_TRUE(timers.Clear(id));
    EXPECT_FALSE(timers.Clear(id));
    EXPECT_EQ(timers.GetActiveCount(), 0);
}

TEST_F(ActionQueueTest, FullTimerTableAnswersZero)
{
    ASSERT_TRUE(timers.Create(2));
    EXPECT_NE(timers.Add(record, 10.0f, a, 0, nullptr), 0);
    EXPECT_NE(timers.Add(record, 10.0f, a, 0, nullptr), 0);
    EXPECT_EQ(timers.Add(record, 10.0f, a, 0, nullptr), 0);
    timers.Tick(5.0f);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(ActionQueueTest, FullNewInstanceListRefusesTheNextInstance)
{
    MoxNewInstanceList list;
    ASSERT_TRUE(list.Create(2));
    EXPECT_TRUE(list.Add(a));
    EXPECT_TRUE(list.Add(b));
    Clip* c = Keep(new Clip(root));
    EXPECT_FALSE(list.Add(c));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"GetNewInstSize() < GetMaxNewMovieClips()"});
    // The refused clip keeps just the reference from Keep; an accepted one has a second, held by
    // the list until Process drops it.
    EXPECT_EQ(c->getRefCount(), 1u);
    EXPECT_EQ(a->getRefCount(), 2u);
    static std::vector<std::string> started;
    started.clear();
    list.Process([](MoxValue* v) { started.push_back(static_cast<Clip*>(v)->mName); });
    EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_TRUE(list.Add(c));
}
