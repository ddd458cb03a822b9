// The world light pool's light-type descriptors, per-kind statistics and light textures.
#include "game/render/device/lighting/eObjectLighting.h"

#include <gtest/gtest.h>

namespace {

TEST(LightStatistics, CountsLightsWithASourceAndReturnsTheWeightedCell)
{
    ResetLightStatistics();
    const int32_t three = 3;
    const eLightStatSource referring{2.5f, &three};
    const eLightStatSource plain{1.0f, nullptr};
    struct Case {
        eLightStatLight light;
        int32_t weighted;
    } cases[] = {
        {{&referring, 0}, 3},   // the referred record's count
        {{&plain, 3}, 4},       // no record referred to: 1
        {{&plain, 7}, 5},       // a bucket outside 0..3 counts no bucket
        {{nullptr, 1}, 5},      // no source: not counted, the cell is still returned
    };
    for (const Case& c : cases) {
        int32_t* cell = CountLightStatistics(4, c.light);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(*cell, c.weighted);
    }
    const eLightKindStats* s = LightKindStatistics(4);
    EXPECT_EQ(s->lights, 3u);
    EXPECT_FLOAT_EQ(s->summedValue, 4.5f);
    EXPECT_EQ(s->buckets[0], 1u);
    EXPECT_EQ(s->buckets[1], 0u);
    EXPECT_EQ(s->buckets[3], 1u);
    EXPECT_EQ(LightKindStatistics(5)->lights, 0u);
    EXPECT_EQ(CountLightStatistics(-1, cases[0].light), nullptr);
    EXPECT_EQ(CountLightStatistics(kLightStatKinds, cases[0].light), nullptr);
    ResetLightStatistics();
    EXPECT_EQ(LightKindStatistics(4)->weighted, 0);
}

TEST(LightStatistics, DescriptorsAndTexturesAreBounded)
{
    EXPECT_NE(LightTypeDescriptor(0), nullptr);
    EXPECT_NE(LightTypeDescriptor(kLightTypeDescriptors - 1), nullptr);
    EXPECT_EQ(LightTypeDescriptor(kLightTypeDescriptors), nullptr);
    EXPECT_EQ(LightTypeDescriptor(-1), nullptr);
    // Hashes of textures that are not loaded attach nothing.
    const uint32_t hashes[kWorldLightTextures] = {1, 2, 3, 4, 5};
    SetWorldLightTextureHashes(hashes);
    ResetWorldLightsForTests();
    InitWorldLights();
    for (int i = 0; i < kWorldLightTextures; ++i)
        EXPECT_EQ(WorldLightTexture(i), nullptr);
    EXPECT_EQ(WorldLightTexture(kWorldLightTextures), nullptr);
    const uint32_t none[kWorldLightTextures] = {};
    SetWorldLightTextureHashes(none);
    ResetWorldLightsForTests();
}

} // namespace
