// Spark streak quads and the particle effect's schema.
#include "game/render/device/particles/ParticleSpark.h"
#include "game/render/device/particles/ParticleSprites.h"
#include "game/render/device/sprites/XSpriteList.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ParticleSprites, StreakQuadFollowsTheSparkPathAndFullListDrops)
{
    // Init(1) leaves room for one quad, which is what makes the second spark overflow further
    // down.
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(1));
    SparkRecord sparks[2] = {};
    sparks[0].start[0] = 1, sparks[0].start[1] = 2, sparks[0].start[2] = 3;
    sparks[0].velocity[0] = 10;
    // The path is start + velocity x t + gravity x t squared, with no factor of one half: at t =
    // 0.5 x is 1 + 10 x 0.5 = 6 and z is 3 - 2 x 0.25 = 2.5.
    sparks[0].gravity = -2;
    sparks[0].age = 0.5f;
    sparks[0].height = 204; // h = 204 / 2048
    sparks[0].length = 128; // t2 = 0.5 + 0.0625
    sparks[0].colour = 0xFF102030u;
    const SpriteTextureRect rect{0.25f, 0.5f, 0.0f, 0.125f};
    EXPECT_EQ(BuildSparkStreaks(list, sparks, 2, rect), 1); // room for one
    eSpriteListVertex52 v[4];
    std::memcpy(v, list.SlotVertices(list.CurrentSlot()), sizeof v);
    const float h = 204.0f / 2048.0f, t2 = 0.5625f;
    // Corners 0 and 1 sit at the spark's age and 2 and 3 at t2; the middle two are raised by h, so
    // the quad runs around its edge.
    EXPECT_FLOAT_EQ(v[0].x, 6.0f);
    EXPECT_FLOAT_EQ(v[0].z, 3.0f - 2.0f * 0.25f);
    EXPECT_FLOAT_EQ(v[1].z, 3.0f - 0.5f + h);
    EXPECT_FLOAT_EQ(v[2].x, 1.0f + 10.0f * t2);
    EXPECT_FLOAT_EQ(v[2].z, 3.0f - 2.0f * t2 * t2 + h);
    EXPECT_FLOAT_EQ(v[3].z, 3.0f - 2.0f * t2 * t2);
    for (const auto& c : v)
        EXPECT_EQ(c.colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 0.125f);
    EXPECT_FLOAT_EQ(v[3].u, 0.25f);
    // The spark that finds no room is counted here and left out of the return value.
    EXPECT_EQ(list.Dropped(), 1u);
    list.Release();
}

TEST(ParticleSprites, SchemaHasTheNineSlots)
{
    ParticleEffectSchema& s = ParticleEffectSchema::Get();
    ASSERT_TRUE(s.Build());
    EXPECT_EQ(s.Schema()->Entries().size(), 9u);
    for (int slot = 0; slot < ParticleEffectSchema::kSlotCount; ++slot)
        EXPECT_NE(s.Handle(slot).kind, 3) << slot;
    // Without the effect the binds do nothing.
    if (s.SparksTechnique() == nullptr) {
        // The counter must stay put, so a bind without a technique has to return before it counts.
        const uint32_t before = s.Binds();
        ParticleEffectSchema::BindSparks(nullptr, nullptr);
        EXPECT_EQ(s.Binds(), before);
    }
}
