/*
 * Drives CrowdSystem through the task of a CrowdAnimActivity and checks when the time step reaches
 * the animation: while running, but not when unloaded or frozen. The system's state is static, so
 * the fixture unfreezes and unloads it on both sides of a test, then releases the activity and
 * flushes what it leaves behind.
 */
#include "game/render/world/Crowd.h"

#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

namespace {

struct CrowdRecorder final : ICrowdAnimation {
    float time = 0.0f;
    int stops = 0;
    int32_t stoppedHandle = 0;
    void Update(float dt) override { time += dt; }
    void Stop(int32_t handle) override
    {
        ++stops;
        stoppedHandle = handle;
    }
};

class CrowdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrowdSystem::Unfreeze();
        CrowdSystem::Unload();
        activity = static_cast<CrowdAnimActivity*>(CrowdAnimActivity::Create(Sim::Param{}));
        ASSERT_NE(activity, nullptr);
    }
    void TearDown() override
    {
        CrowdSystem::Unfreeze();
        CrowdSystem::Unload();
        activity->Release();
        Sim::Activity::Garbage().Flush();
        Sim::PurgeAllRemovedTasks();
    }
    CrowdAnimActivity* activity = nullptr;
};

TEST_F(CrowdTest, UnloadedCrowdStaysIdle)
{
    // Nothing in the game loads the crowd: the task answers true and does nothing.
    EXPECT_EQ(CrowdSystem::Get().state, CrowdSystem::kNotLoaded);
    EXPECT_TRUE(activity->OnTask(activity->TaskHandle(), 0.1f));
    // A handle that is not the activity's own is answered with false.
    EXPECT_FALSE(activity->OnTask(activity->TaskHandle() + 1000, 0.1f));
    CrowdSystem::Unload(); // on a record never loaded: only the state
    EXPECT_EQ(CrowdSystem::Get().state, CrowdSystem::kNotLoaded);
    EXPECT_NE(activity->TaskHandle(), 0);
}

TEST_F(CrowdTest, FreezeHoldsTheAnimationAndUnloadStopsIt)
{
    // The recorder is gone by the time TearDown runs, so a test that loads the crowd with it must
    // unload the crowd before returning.
    CrowdRecorder anim;
    CrowdSystem::Load(7, &anim, 64);
    EXPECT_EQ(CrowdSystem::Get().state, CrowdSystem::kRunning);
    activity->OnTask(activity->TaskHandle(), 0.5f);
    EXPECT_FLOAT_EQ(anim.time, 0.5f);
    EXPECT_STREQ(CrowdSystem::Get().updateScope->label, "Update anims");
    CrowdSystem::Freeze();
    activity->OnTask(activity->TaskHandle(), 0.5f);
    EXPECT_FLOAT_EQ(anim.time, 0.5f);
    CrowdSystem::Unfreeze();
    activity->OnTask(activity->TaskHandle(), 0.25f);
    // 0.5 + 0.25: the step that passed while frozen is not made up later.
    EXPECT_FLOAT_EQ(anim.time, 0.75f);

    // Unloading must also work from the frozen state, and it stops the animation once, with the
    // handle given to Load.
    CrowdSystem::Freeze();
    CrowdSystem::UnloadForRegion();
    EXPECT_EQ(anim.stops, 1);
    EXPECT_EQ(anim.stoppedHandle, 7);
    EXPECT_EQ(CrowdSystem::Get().loaded, 0);
    EXPECT_EQ(CrowdSystem::Get().controller, nullptr);
    EXPECT_EQ(CrowdSystem::Get().characterData, nullptr);
    EXPECT_EQ(CrowdSystem::Get().updateScope, nullptr);
    EXPECT_TRUE(activity->OnTask(activity->TaskHandle(), 1.0f));
    EXPECT_FLOAT_EQ(anim.time, 0.75f);
}

} // namespace
