#include "game/render/device/particles/ParticleSpark.h"

#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleSprites.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include "../eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ParticleSparkTest : public AcidParticleFixture {
protected:
    // A spark effect with one emitter of `rate` sparks a second.
    static void SparkEffect(uint32_t key, float rate, float life, uint8_t bounces = 0)
    {
        EmitterData e;
        e.key = key * 10;
        e.rate = rate;
        e.lifeMin = e.lifeMax = life;
        e.speedMin = 1, e.speedMax = 2;
        e.spread = 90;
        e.colour[0] = 1, e.colour[1] = 0.5f, e.colour[2] = 0, e.colour[3] = 1;
        e.sizeMin = 300, e.sizeMax = 400; // capped at 255
        e.streakHeight = 3;
        e.restitution = 128;
        e.bounces = bounces;
        e.sparkGravity = -4.9f;
        eRegisterEmitterData(e);
        AcidEffectData d;
        d.key = key;
        d.emitters = {e.key};
        eRegisterAcidEffectData(d);
    }
};

TEST_F(ParticleSparkTest, AFullPoolSpawnsNoMoreThatFrame)
{
    SparkPool& pool = SparkPool::Get();
    SparkEffect(1, 100000.0f, 5.0f);
    SparkSpawnRequest r;
    r.effectKey = 1;
    pool.Queue(r);
    pool.Queue(r);
    pool.AddTime(0.1f);
    pool.Update();
    EXPECT_EQ(pool.Count(), kSparkPoolSize);
    EXPECT_EQ(pool.Queued(), 0u);
    EXPECT_EQ(pool.SpawnFrom(r, 0.1f), 0);
    EXPECT_EQ(pool.Count(), kSparkPoolSize);
}

TEST_F(ParticleSparkTest, SparksGetTheEmitterValuesAndExpireInOrder)
{
    SparkPool& pool = SparkPool::Get();
    SparkEffect(2, 100.0f, 0.25f);
    SparkSpawnRequest r;
    r.effectKey = 2;
    r.rate = 0.5f; // no owner: the request's rate, alpha min(42 x rate, 42)
    r.matrix[12] = 5;
    EXPECT_EQ(pool.SpawnFrom(r, 0.2f), 10);
    ASSERT_EQ(pool.Count(), 10);
    const SparkRecord& s = pool.Sparks()[0];
    EXPECT_EQ(s.colour >> 24, 21u);
    EXPECT_EQ((s.colour >> 16) & 0xFF, 255u);
    EXPECT_EQ((s.colour >> 8) & 0xFF, 127u);
    EXPECT_EQ(s.colour & 0xFF, 0u);
    EXPECT_EQ(s.length, 255);
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.lifetime, 0.25f);
    EXPECT_EQ(s.bounceTimer, 0.25f);
    EXPECT_EQ(s.start[0], 5.0f);
    // Spawn times spread evenly over the step.
    EXPECT_FLOAT_EQ(pool.Sparks()[5].age, 0.1f);
    // An owned request uses rate 1 and the emitter alpha; an inactive owner spawns nothing.
    uint32_t ownerFlags = 0;
    r.ownerFlags = &ownerFlags;
    pool.Queue(r);
    pool.AddTime(0.1f);
    pool.Update(); // ages 0.1: the sparks older than 0.15 expire
    int older = 0;
    for (int i = 0; i < pool.Count(); ++i)
        older += pool.Sparks()[i].age > 0.25f;
    EXPECT_EQ(older, 0);
    const int afterAging = pool.Count();
    EXPECT_LT(afterAging, 10);
    ownerFlags = 0x10;
    pool.Queue(r);
    pool.AddTime(0.05f);
    pool.Update();
    EXPECT_GT(pool.Count(), 0);
    EXPECT_EQ(pool.Sparks()[pool.Count() - 1].colour >> 24, 255u);
}

TEST_F(ParticleSparkTest, BouncingSparksLiveOnUntilTheirTimerRunsOut)
{
    SparkPool& pool = SparkPool::Get();
    SparkEffect(3, 100.0f, 0.1f, 1);
    SparkEffect(4, 100.0f, 0.1f, 0);
    SparkSpawnRequest bouncing, plain;
    bouncing.effectKey = 3;
    plain.effectKey = 4;
    ASSERT_EQ(pool.SpawnFrom(bouncing, 0.01f), 1);
    ASSERT_EQ(pool.SpawnFrom(plain, 0.01f), 1);
    static int built;
    built = 0;
    pool.SetStreakBuilder([](const SparkRecord*, int count) { built = count; });
    const float vz = pool.Sparks()[0].velocity[2];
    pool.AddTime(0.09f); // both still young
    pool.Update();
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(pool.Sparks()[0].velocity[2], vz);
    pool.AddTime(0.05f); // past their life: the plain one goes, the other bounces
    pool.Update();
    ASSERT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.Sparks()[0].flags & kSparkBounces, kSparkBounces);
    const float expected = -(vz + 2.0f * -4.9f * 0.05f) * (128.0f / 255.0f);
    EXPECT_NEAR(pool.Sparks()[0].velocity[2], expected, 1e-4f);
    EXPECT_NEAR(pool.Sparks()[0].bounceTimer, 0.05f, 1e-6f);
    pool.AddTime(0.06f); // the bounce timer runs out
    pool.Update();
    EXPECT_EQ(pool.Count(), 0);
}

} // namespace

// The frame's order: the spark pool's update (in the world update) writes the streaks, the frame
// kick moves the sprite lists on, then the frame's particle pass records the spark list's draw.
// The streaks written before the kick are the ones drawn.
// A null device as the renderer's, a buffer manager on it and the render-thread role; at the end the
// global sprite lists give their device data back, so no later test finds them on a dead device.
struct SparkDrawRig {
    eResourceTestDevice dev;
    std::unique_ptr<eD3DBufferManager> buffers;
    host::d3d9::IDirect3DDevice9* previous = gD3DDevice;

    SparkDrawRig()
    {
        eResetHandOff(); // a storage-less frame queue runs each record as it is added
        eClaimRenderThreadRoleForTests(true);
        buffers = std::make_unique<eD3DBufferManager>(dev.device);
        gD3DDevice = dev.device;
        InvalidateStateCaches();
        dev.device->BeginScene();
        // Positions: without the particle effect's technique the draw keeps the device's layout.
        dev.device->SetFVF(0x002);
        eInstallSpriteListHooks();
    }
    ~SparkDrawRig()
    {
        dev.device->EndScene();
        eReleaseSparkListDeviceData();
        eReleaseSpriteListDeviceData(&eGetFlareList());
        eReleaseSpriteListDeviceData(&eGetSkidList(0));
        eReleaseSpriteListDeviceData(&eGetSkidList(1));
        eResetRenderHooks();
        gD3DDevice = previous;
        InvalidateStateCaches();
        buffers.reset();
        eClaimRenderThreadRoleForTests(false);
    }
};

TEST_F(ParticleSparkTest, StreaksWrittenBeforeTheFrameKickAreDrawnByThatFramesParticlePass)
{
    SparkDrawRig rig;
    eCallRenderHook(eRenderHook::AdvanceSpriteLists); // the first kick sets the lists up
    XSpriteList& list = eGetSparkList();
    ASSERT_TRUE(list.Enabled());
    eRecordParticlePass();
    eInstallSparkStreakBuilder();
    const uint32_t drawsBefore = list.DrawCount();

    SparkPool& pool = SparkPool::Get();
    SparkEffect(3, 50.0f, 5.0f);
    SparkSpawnRequest r;
    r.effectKey = 3;
    pool.Queue(r);
    pool.AddTime(0.1f);
    pool.Update();
    const uint32_t sparks = uint32_t(pool.Count());
    ASSERT_GT(sparks, 0u);
    ASSERT_EQ(list.Count(list.CurrentSlot()), sparks);

    eCallRenderHook(eRenderHook::AdvanceSpriteLists); // this frame's kick
    rig.dev.control->ResetStats();
    const eParticlePassStats pass = eRecordParticlePass();
    EXPECT_EQ(list.DrawCount(), drawsBefore + 1);
    EXPECT_GE(pass.sparkListDraws, 1u);
    // Two triangles a streak, in one draw.
    EXPECT_EQ(rig.dev.control->Stats().primitives, 2u * sparks);
}
