/*
 * Sends three instanced records of one solid entry through the draw path and expects a single
 * instanced draw of three instances. SubmitEntry files the records in the render sort, Render
 * moves them into the installed instance queue, and Flush draws the batch and empties it.
 */
#include "game/render/device/sprites/InstanceRenderManager.h"

#include "tests/game/render/device/draw/DrawTestRig.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace {

// The draw path's instanced records reach the manager through the instance queue and come out as
// one instanced draw per batch.
TEST(InstanceRenderQueue, InstancedRecordsOfOneEntryBecomeOneInstancedDraw)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    fx.usage.count = 1;
    fx.usage.geometry[0].listCount = 1;
    fx.usage.geometry[0].lists[0].elements[0] = ePackedVertexElement{0, 0, 2, 0};
    fx.usage.geometry[0].lists[0].count = 1;
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(1, 32, 4);
    solid->materials = {&material};
    solid->entries[0].effect = &fx.effect;
    cInstanceRenderManager manager;
    manager.SetDevice(&rig.recorder);
    // The installed queue is global while the manager is a local, so the previous queue is kept
    // here and put back at the end.
    eInstanceRenderQueue* previous = eSetInstanceRenderQueue(&manager);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SubmitEntry(*solid, 0, 0, kDrawInstanced));
    bMatrix4 world{};
    bIdentityMatrix(&world);
    for (uint32_t i = 0; i < 3; ++i) {
        eDataRender& record = eGetRenderSort().Record(i);
        record.world = &world;
        record.Render(nullptr, nullptr);
    }
    EXPECT_EQ(manager.BatchCount(), 1u);
    // Each record takes 48 bytes of slot 0, so three take 144.
    EXPECT_EQ(manager.SlotBytes(0), 3u * 48u);
    ASSERT_NE(fx.usage.declarations[1], nullptr);
    // Resetting here leaves just the work of Flush in the counters.
    rig.device.control->ResetStats();
    eGetInstanceRenderQueue().Flush();
    const host::d3d9::NullDeviceStats s = rig.device.control->Stats();
    EXPECT_EQ(s.instancedDraws, 1u);
    EXPECT_EQ(s.instances, 3u);
    EXPECT_EQ(manager.BatchCount(), 0u);
    EXPECT_EQ(rig.device.NewErrors(), 0u) << rig.device.control->LastValidationMessage();
    eSetInstanceRenderQueue(previous);
}

} // namespace
