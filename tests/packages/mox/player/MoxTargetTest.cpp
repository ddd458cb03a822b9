/*
 * Checks how Mox targets are made, selected, filled with input and destroyed. Most cases run on a
 * runtime started without a root target, so they create their own and make one current where the
 * call under test needs it. The last case starts its own runtime to look at the root target. Input
 * queues, timers and sets are read through each target's animation target.
 */
#include "packages/mox/RecordingHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

constexpr int32_t kTargetPool = 64 * 1024;

// Passing false to MoxStartup leaves no current target. The allocator comes up before the runtime
// and goes down after it.
struct TargetTest : ::testing::Test {
    RecordingHost host;
    TargetTest()
    {
        MoxInitAllocator(kTargetPool, kTargetPool, kTargetPool, kTargetPool);
        MoxStartup(nullptr, false);
    }
    ~TargetTest() override
    {
        MoxShutdown();
        MoxShutdownAllocator();
        host.TakeDebugLines();
    }
};

// Compares addresses without reading through the argument, so it can be asked about a value that a
// collection has already freed.
bool IsLiveValue(const MoxValue* value)
{
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        if (v == value)
            return true;
    return false;
}

} // namespace

TEST_F(TargetTest, PerTargetFormsPutThePreviousTargetBack)
{
    MoxTarget* a = MoxTargetCreate(nullptr);
    MoxTarget* b = MoxTargetCreate(nullptr);
    MoxTarget* c = MoxTargetCreate(nullptr);
    EXPECT_EQ(MoxGetCurrentTarget(), nullptr); // making a target changes nothing
    MoxSetTarget(a);
    MoxSetRenderTarget(b); // the render target set apart
    MoxTargetAddInput(c, 13, 0, 0);
    // After the call both getters answer a: the render target b that was set apart does not
    // survive MoxTargetAddInput.
    EXPECT_EQ(MoxGetCurrentTarget(), a);
    EXPECT_EQ(MoxGetCurrentRenderTarget(), a);
    MoxSetRenderTarget(b);
    MoxTargetRender(c, 0, 1);
    // Rendering differs from adding input: it puts b back as the render target and leaves the
    // current target alone.
    EXPECT_EQ(MoxGetCurrentTarget(), a);
    EXPECT_EQ(MoxGetCurrentRenderTarget(), b);
    EXPECT_EQ(c->pAnimationTarget->input.GetCount(), 1);
    MoxTargetUpdate(c, 16, 1);
    EXPECT_EQ(MoxGetCurrentRenderTarget(), a);

    // Each target keeps its own input; an update with nothing on level 0 empties its queue.
    MoxTargetAddInput(a, 14, 0, 0);
    EXPECT_EQ(c->pAnimationTarget->input.GetCount(), 0);
    EXPECT_EQ(a->pAnimationTarget->input.GetCount(), 1);
    EXPECT_EQ(b->pAnimationTarget->input.GetCount(), 0);
    // The key sits from bit 17 upwards with the lowest bit set: 14 * 131072 + 1 = 1835009.
    EXPECT_EQ(a->pAnimationTarget->input.GetWord(0), 14u << 17 | 1u);

    MoxTargetDestroy(a); // the head and the current target: its next takes both places
    EXPECT_EQ(MoxGetTargetListHead(), b);
    EXPECT_EQ(MoxGetCurrentTarget(), b);
    MoxTargetDestroy(c);
    MoxTargetDestroy(b);
    EXPECT_EQ(MoxGetTargetsCreated(), 0);
    EXPECT_EQ(MoxGetTargetListHead(), nullptr);
}

TEST_F(TargetTest, DefaultSizes)
{
    MoxTarget* t = MoxTargetCreate(nullptr);
    MoxSetTarget(t);
    int32_t accepted = 0;
    // Six more than the queue takes, so the last six must be refused.
    for (uint32_t i = 0; i < 70; ++i)
        accepted += t->pAnimationTarget->input.QueueKeyInput(i, 0, 0) ? 1 : 0;
    EXPECT_EQ(accepted, 64);
    MoxObject* fn = new MoxObject();
    int32_t timers = 0;
    // Add answers 0 once the timers are full; the bound of 100 ends the loop if it never refuses.
    while (t->pAnimationTarget->timers.Add(fn, 10.0f, nullptr, 0, nullptr) != 0 && timers < 100)
        ++timers;
    EXPECT_EQ(timers, 64);
    EXPECT_EQ(t->pAnimationTarget->actionPool.GetSize(), 256);
    MoxTargetDestroy(t);
}

TEST_F(TargetTest, InputEntriesReachTheCurrentTargetUnlessPlayingBack)
{
    MoxTarget* t = MoxTargetCreate(nullptr);
    MoxSetTarget(t);
    MoxAddInput(13, 1, 2);
    MoxSetMousePosition(10, 20);
    MoxAddInputEvent(0, 0, 1, 501);
    EXPECT_EQ(t->pAnimationTarget->input.GetCount(), 3);
    // The mouse word packs x from bit 17 and y from bit 2, with the lowest bit clear: 1310720 + 80
    // = 1310800.
    EXPECT_EQ(t->pAnimationTarget->input.GetWord(1), 10u << 17 | 20u << 2);
    MoxClearInputQueue();
    EXPECT_EQ(t->pAnimationTarget->input.GetCount(), 0);

    const uint8_t stream[] = {0, 0, 0, 0, 0x01, 0x04, 0x1A, 0x00};
    MoxStartSavedInputPlayback(stream, sizeof stream);
    MoxAddInput(13, 1, 2); // live input is ignored while playing back
    EXPECT_EQ(t->pAnimationTarget->input.GetCount(), 0);
    MoxStopSavedInputPlayback();
    MoxTargetDestroy(t);
}

TEST_F(TargetTest, TargetsKeepWhatTheirSetsHoldThroughACollection)
{
    MoxTarget* t = MoxTargetCreate(nullptr);
    MoxObject* listener = new MoxObject();
    MoxObject* other = new MoxObject();
    listener->GetNativeHash()->Set("self", listener); // a cycle: only the target keeps it
    other->GetNativeHash()->Set("self", other);
    ASSERT_TRUE(t->pAnimationTarget->listenerSet.Add(listener));
    MoxReleaseAtEndFlush();
    // Only the cycle of other is collected. The target was never made current, so its listener set
    // has to count for a target that is merely in existence.
    EXPECT_EQ(MoxGC::Collect(), 1);
    EXPECT_TRUE(IsLiveValue(listener));
    // With the target gone, nothing but its own cycle holds listener, and the next collection
    // takes it.
    MoxTargetDestroy(t);
    EXPECT_EQ(MoxGC::Collect(), 1);
}

TEST_F(TargetTest, BeforeStartUpInputWarns)
{
    MoxShutdown();
    MoxAddInput(1, 0, 0);
    MoxSetMousePosition(1, 1);
    EXPECT_EQ(host.TakeDebugLines(), (std::vector<std::string>{"WARNING: trying to add input when Mox not initalized\n",
                                                               "WARNING: trying to set mouse position when Mox not initalized\n"}));
    // The fixture's destructor shuts the runtime down, so it has to be running again by then.
    MoxStartup(nullptr, false);
}

// Stays off the fixture because it needs its own start parameters and a root target. The root
// heads the list but is not counted by MoxGetTargetsCreated, and MoxShutdown removes it; the
// second target is destroyed by the test.
TEST(MoxRootTarget, StartUpMakesTheRootTargetWithTheRecordsSizes)
{
    RecordingHost host;
    MoxInitAllocator(kTargetPool, kTargetPool, kTargetPool, kTargetPool);
    MoxInitParmsT parms;
    parms.iMaxQueuedInputs = 2;
    MoxStartup(&parms, true);
    MoxTarget* root = MoxGetCurrentTarget();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(MoxGetTargetListHead(), root);
    EXPECT_EQ(MoxGetTargetsCreated(), 0);
    MoxTarget* other = MoxTargetCreate(nullptr);
    EXPECT_EQ(MoxGetTargetListHead(), root);
    EXPECT_EQ(root->next, other);
    MoxAddInput(1, 0, 0);
    MoxAddInput(2, 0, 0);
    MoxAddInput(3, 0, 0);
    // With iMaxQueuedInputs at 2 the third key is dropped.
    EXPECT_EQ(root->pAnimationTarget->input.GetCount(), 2);
    EXPECT_EQ(MoxTargetSelectRoot(), root);
    MoxTargetDestroy(other);
    MoxShutdown();
    EXPECT_EQ(MoxGetCurrentTarget(), nullptr);
    MoxShutdownAllocator();
    host.TakeDebugLines();
    EXPECT_EQ(host.LiveBlocks(), 0u);
}
