// The hand-off between a frame's UI render on the render thread and the next host update on the
// main thread: the update waits until the renders put into earlier frames have run (so the movie
// is drawn once between two updates and no frame's drawing is lost), and never waits for a render
// the render thread will not run.
#include "../render/device/RenderThreadFixture.h"
#include "game/frontend/framework/FEDrawList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> gDrawListHandOffRuns{0};
std::atomic<bool> gDrawListHandOffOnRenderThread{false};

struct DrawListHandOffRecord {
    CommandRecord head;
};

// A UI render that takes a while on the render thread, then draws one quad and ends its frame.
void DrawListHandOffSlowRender(CommandRecord*)
{
    gDrawListHandOffOnRenderThread = eIsRenderThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    FEDrawList::Add(FEDrawQuad{});
    FEDrawList::EndFrame();
    gDrawListHandOffRuns.fetch_add(1);
    FEDrawList::RenderRan();
}

class DrawListHandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FEDrawList::Reset();
        gDrawListHandOffRuns = 0;
    }
    void TearDown() override { FEDrawList::Reset(); }
};

TEST_F(DrawListHandOffTest, TheUpdateWaitsForTheFramesUIRenderAndSubmitsItsQuads)
{
    RenderThreadRig rig;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        eBeginFrameKick();
        FEDrawList::RenderRecorded();
        DrawListHandOffRecord r{};
        ASSERT_TRUE(eAddFrameRecord(&r.head, &DrawListHandOffSlowRender, sizeof r));
        eEndFrameKick();
        // The next update: the render is still running on the render thread.
        EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(5000));
        EXPECT_EQ(gDrawListHandOffRuns.load(), frame);
        EXPECT_TRUE(gDrawListHandOffOnRenderThread.load());
        EXPECT_EQ(FEDrawList::LastFrameQuads(), 1);
        // Without a renderer's immediate ring the quads are only counted.
        FEDrawList::Submit();
        EXPECT_EQ(FEDrawList::SubmittedQuads(), uint64_t(frame));
    }
    eWaitForRenderThread();
}

TEST_F(DrawListHandOffTest, ARenderTheRenderThreadWillNotRunIsNotWaitedFor)
{
    RenderThreadRig rig;
    // Counted but never put into a frame (the frame was dropped): no frame is in flight.
    FEDrawList::RenderRecorded();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The count is settled: the next wait has nothing to wait for either.
    EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(0));
}

TEST_F(DrawListHandOffTest, ARenderStuckInAFrameGivesUpAfterTheLimit)
{
    RenderThreadRig rig(false); // no render thread: a kicked frame stays in flight
    eBeginFrameKick();
    FEDrawList::RenderRecorded();
    EXPECT_FALSE(FEDrawList::WaitForRecordedRenders(30));
    EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(0));
    eGetFrameQueue().SetComplete(true);
}

} // namespace
