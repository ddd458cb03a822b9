/*
 * Two tests that share state through singletons and registered data, so each clears up at its end.
 * The first writes hand-filled emitter and effect collections into a vault pack, loads it through
 * the attribute database, compares the result with the originals and makes a live effect from it.
 * The second checks what the script parser refuses, then runs a script frame by frame against the
 * effect manager and the spark pool until everything has died out.
 */
#include "game/render/device/particles/ParticleEffect.h"

#include "game/core/memory/SlotPool.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "game/render/device/particles/ParticleEffectFrame.h"
#include "game/render/device/particles/ParticleEffectScript.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include "formats/ParticleCollectionWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ParticleEffectDataTest : public AcidParticleFixture {};

TEST_F(ParticleEffectDataTest, CollectionsRoundTripThroughTheAttributeDatabase)
{
    EmitterData e;
    e.key = 0x1111;
    e.firstDelay = 0.5f;
    e.oneShot = 1;
    // Array fields get a value in a single element, so a load that mixed up the order of elements
    // would put it in the wrong place and fail below.
    e.velocitySpread[2] = 3.5f;
    e.frameGrid = 4;
    e.meshKey = 0x2190C29D;
    e.keyColours[2] = {0.1f, 0.2f, 0.3f, 0.4f};
    e.colourCurve[1][3] = -2.0f;
    e.restitution = 200;
    e.bounces = 1;
    EmitterData f;
    f.key = 0x2222;
    f.rate = 12.0f;
    AcidEffectData d;
    d.key = 0x3333;
    d.emitters = {0x1111, 0x2222};
    d.intensityRanges = {{0.0f, 0.5f}, {0.5f, 1.0f}};
    d.radius = 7.0f;
    d.farDistance = 150.0f;
    // Every word of the layout fits its class's size.
    int words = 0;
    VisitEmitterLayout(e, [&](auto&) { ++words; });
    EXPECT_LE(uint32_t(words) * 4, kEmitterLayoutBytes);
    EXPECT_EQ(nrtools::EffectLayoutBytes(d).size(), size_t(kEffectLayoutBytes));

    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(nrtools::WriteParticleVaultPack({e, f}, {d})));
    // Two emitters and one effect: the count covers both kinds of collection.
    EXPECT_EQ(eLoadParticleCollections(), 3);
    const EmitterData* got = eGetEmitterData(0x1111);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->firstDelay, 0.5f);
    EXPECT_EQ(got->oneShot, 1);
    EXPECT_EQ(got->velocitySpread[2], 3.5f);
    EXPECT_EQ(got->frameGrid, 4u);
    EXPECT_EQ(got->meshKey, 0x2190C29Du);
    EXPECT_EQ(got->keyColours[2].z, 0.3f);
    EXPECT_EQ(got->colourCurve[1][3], -2.0f);
    EXPECT_EQ(got->restitution, 200);
    // Encoding both sides again compares the whole layout, including the fields that have no check
    // of their own above.
    EXPECT_EQ(std::memcmp(nrtools::EmitterLayoutBytes(*got).data(), nrtools::EmitterLayoutBytes(e).data(),
                          kEmitterLayoutBytes),
              0);
    const AcidEffectData* effect = eGetAcidEffectData(0x3333);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->emitters, d.emitters);
    EXPECT_EQ(effect->intensityRanges, d.intensityRanges);
    EXPECT_EQ(effect->radius, 7.0f);
    EXPECT_EQ(effect->farDistance, 150.0f);
    // The effect is made from the loaded collections.
    AcidEffect* live = AcidEffectManager::Get().CreateByKey(0x3333, 0);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->emitterCount, 2);
    // Ranges pair with emitters by index. The upper bound 0.5 belongs to {0, 0.5}, so the head of
    // the list is the first emitter; the second would give 1.0.
    EXPECT_EQ(live->emitterHead->windowMax, 0.5f);
    AcidEffectManager::Get().Destroy(live);
    eClearParticleData();
}

TEST_F(ParticleEffectDataTest, ScriptDrivesTheStandInEffects)
{
    ParticleEffectScript script;
    std::string error;
    EXPECT_FALSE(script.Parse("1 start X 0 0\n", &error)); // too few numbers
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(script.Parse("# ok\n2 jump X\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_FALSE(script.Parse("1 stop X 5\n", &error)); // trailing number
    eRegisterStandInEffects();
    ASSERT_TRUE(script.Parse(eStandInEffectsScript(), &error)) << error;
    AcidEffectManager& m = AcidEffectManager::Get();
    int peak = 0, sparks = 0;
    // 200 frames of 1/60 s are about 3.3 s. The kill at frame 90 leaves 110 updates, some 1.8 s,
    // for the last particles to expire before the checks on empty pools.
    for (uint32_t frame = 0; frame < 200; ++frame) {
        script.RunFrame(frame);
        m.Update(1.0f / 60.0f);
        SparkPool::Get().AddTime(1.0f / 60.0f);
        SparkPool::Get().Update();
        // Sampled after both updates of the frame, since by the end of the loop nothing is left to
        // count.
        peak = std::max(peak, m.LiveParticleCount());
        sparks = std::max(sparks, SparkPool::Get().Count());
        if (frame == 30) {
            EXPECT_EQ(m.effectCount, 1);
        }
    }
    EXPECT_EQ(script.Started(), 1u);
    EXPECT_GT(peak, 0);
    EXPECT_GT(sparks, 0);
    // Killed at frame 90, its particles expired since: everything is back.
    EXPECT_EQ(m.effectCount, 0);
    EXPECT_EQ(m.FreeCloudCount(), kCloudPoolSlots);
    EXPECT_EQ(eEmitterSlotPool()->inUse, 0);
    script.Clear();
}

} // namespace
