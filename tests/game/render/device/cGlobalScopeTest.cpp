/*
 * Checks the block of global shader values that is filled once per frame. Build() creates the
 * schema and the handles and has to run before Update(). Each Update() writes the next of three
 * slots and returns its number, and each slot has its own scope pointing at its own copies.
 * Samplers are set apart from that and reach all three slots at once.
 */
#include "game/render/device/cGlobalScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(cGlobalScope, BuildsTheSchemaAndCyclesTheFrameSlots)
{
    auto scope = std::make_unique<cGlobalScope>();
    // -1 means no frame has been written yet, so the first Update() lands in slot 0.
    EXPECT_EQ(scope->FrameSlot(), -1);
    EXPECT_FALSE(scope->GetHandle(cGlobalScope::kShadowParams).IsSet());
    scope->Build();
    ASSERT_NE(scope->Schema(), nullptr);
    EXPECT_STREQ(scope->Schema()->DebugName(), "cGlobalScope scope");
    // The checks go by position, so inserting or reordering schema entries breaks them even if the
    // names stay the same.
    const auto& entries = scope->Schema()->Entries();
    ASSERT_EQ(entries.size(), 27u);
    EXPECT_EQ(entries[0].name, "cvShadowParams");
    EXPECT_EQ(entries[4].name, "ENVMAP_PARABOLOID0_SAMPLER");
    EXPECT_EQ(entries[9].name, "cmEnvMapParaboloid2Matrix");
    EXPECT_EQ(entries[16].kind, kScopeVector); // cfSpecularPower is a vector
    EXPECT_EQ(entries[16].name, "cfSpecularPower");
    EXPECT_EQ(entries[22].registers, 12u);     // cmCSMShadowMapWVP
    EXPECT_EQ(entries[26].name, "cvWorldLightVector");
    for (int h = 0; h < cGlobalScope::kHandleCount; ++h)
        EXPECT_TRUE(scope->GetHandle(h).IsSet()) << h;
    EXPECT_EQ(scope->GetHandle(cGlobalScope::kCurrentTime).kind, kScopeFloat);
    EXPECT_EQ(scope->GetHandle(cGlobalScope::kSkyParams).kind, kScopeVector);

    // Three slots in rotation: the fourth update reuses slot 0, and the two slots before it keep
    // their values.
    const int expected[] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        eGlobalFrameSources in;
        in.sunColour = {float(i), 0, 0, 1};
        EXPECT_EQ(scope->Update(float(i) * 0.5f, in), expected[i]);
        const int k = expected[i];
        // Exact comparison works because multiples of 0.5 have no rounding error in a float.
        EXPECT_EQ(scope->CurrentTime(k), float(i) * 0.5f);
        // The scope of slot k points at slot k's copies.
        const auto* sun = static_cast<const bVector4*>(scope->Scope(k)->Slot(scope->GetHandle(cGlobalScope::kWorldSunColour)));
        ASSERT_NE(sun, nullptr);
        EXPECT_EQ(sun->x, float(i));
        const auto* t = static_cast<const float*>(scope->Scope(k)->Slot(scope->GetHandle(cGlobalScope::kCurrentTime)));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(*t, float(i) * 0.5f);
    }
}

TEST(cGlobalScope, ShadowParamsLightVectorAndSamplers)
{
    auto scope = std::make_unique<cGlobalScope>();
    scope->Build();
    struct GlobalShadowCase {
        int level;
        float p, q;
    } cases[] = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.5f}, {2, 0.25f, 0.75f}, {3, 1.0f / 6.0f, 5.0f / 6.0f}};
    for (const GlobalShadowCase& c : cases) {
        eGlobalFrameSources in;
        in.worldShadowLevel = c.level;
        // The map is 1024 wide per level. Level 0 still gets one width, since the parameters hold
        // 1 / width.
        in.shadowWidth = uint32_t(c.level ? c.level : 1) * 1024;
        in.shadowHeight = 1024;
        const int k = scope->Update(0.0f, in);
        const bVector4& s = scope->SlotValues(k).shadowParams;
        EXPECT_EQ(s.x, 1.0f / float(in.shadowWidth)) << c.level;
        EXPECT_EQ(s.y, 1.0f / 1024.0f);
        EXPECT_EQ(s.z, c.p);
        EXPECT_EQ(s.w, c.q);
    }
    // World-shadow level 3: (1/3072, 1/1024, 1/6, 5/6).
    const bVector4& s3 = scope->SlotValues(scope->FrameSlot()).shadowParams;
    EXPECT_EQ(s3.x, 1.0f / 3072.0f);

    // Without a lighting environment the light vector is a fixed (0, 0, 1, 0) rather than a
    // normalised zero vector.
    eGlobalFrameSources none;
    int k = scope->Update(0.0f, none);
    const bVector4& lv = scope->SlotValues(k).worldLightVector;
    EXPECT_EQ(lv.x, 0.0f);
    EXPECT_EQ(lv.y, 0.0f);
    EXPECT_EQ(lv.z, 1.0f);
    EXPECT_EQ(lv.w, 0.0f);
    eGlobalFrameSources lit;
    lit.hasLightingEnvironment = true;
    lit.sunDirection = {0.0f, 3.0f, 0.0f, 4.0f}; // normalised by the length of all four: 5
    lit.sky = 0.75f;
    k = scope->Update(0.0f, lit);
    // 3 / 5 = 0.6; leaving w out of the length would give 1.
    EXPECT_FLOAT_EQ(scope->SlotValues(k).worldLightVector.y, 0.6f);
    EXPECT_EQ(scope->SlotValues(k).skyParams.x, 0.75f);
    EXPECT_EQ(scope->SlotValues(k).skyParams.y, 0.0f);

    int tex = 0;
    scope->SetEnvMapSampler(1, &tex);
    scope->SetEnvMapSampler(5, &tex); // cvShadowParams: not a sampler, ignored
    scope->SetShadowMapSampler(&tex);
    // Unlike Update(), the sampler setters are not tied to the current slot. The last check shows
    // that the ignored index 5 did not overwrite cvShadowParams.
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(scope->Scope(s)->Slot(scope->GetHandle(cGlobalScope::kEnvMapParaboloid0Sampler)), &tex);
        EXPECT_EQ(scope->Scope(s)->Slot(scope->GetHandle(cGlobalScope::kShadowMapSampler)), &tex);
        EXPECT_NE(scope->Scope(s)->Slot(scope->GetHandle(cGlobalScope::kShadowParams)), &tex);
    }
}

// The index selects the front-end environment map by name; indices 0, 2, 4 and 5 are pinned here.
TEST(cGlobalScope, FrontEndEnvironmentMapNames)
{
    EXPECT_EQ(FrontEndEnvMapName(0), "_FRONTENDENV");
    EXPECT_EQ(FrontEndEnvMapName(2), "CAREER_FRONTENDENV");
    EXPECT_EQ(FrontEndEnvMapName(4), "CSHOP_FRONTENDENV");
    EXPECT_EQ(FrontEndEnvMapName(5), "CARLOT_FRONTENDENV");
}

} // namespace
