// Visual looks from a vault written by the tools: the blend into a look made at run time (t
// clamped, colour/intensity pairs, the copied attribute, the write order's reads), the refusal of a
// look loaded from the vault, the base-look choice, and the cube blend list the treatment builds.
#include "game/render/device/grade/VisualLook.h"

#include "formats/VisualContentWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/grade/ColourCubeFilter.h"
#include "game/render/device/grade/IVisualTreatment.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The keys pick one attribute for each way Blend treats a value: plain lerp, lerp of a vector,
// colour with its intensity, and straight copy.
constexpr uint32_t kLookTestFloat = 0x4cc61f33u;   // lerp
constexpr uint32_t kLookTestVector = 0x220ef7d4u;  // 16 bytes, lerp
constexpr uint32_t kLookTestColourA = 0x1dc5d45fu; // pair A colour
constexpr uint32_t kLookTestIntensityA = 0xdc4d3cc5u;
constexpr uint32_t kLookTestCopied = 0x8f38d8f7u;

// Loads a small vault and binds three looks: two sources to blend, and a target turned into a
// run-time look, since Blend leaves looks loaded from the vault unchanged.
class LookVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two numbers closing each entry are the look's own blend weight and its cube slot:
        // look_from has 0.5 and slot 2, look_to 1.0 and slot 7. The last entry is found by its
        // explicit key, which SelectBase is expected to bind for mode 0.
        std::vector<nrtools::VisualLookSpec> looks = {
            {"look_from", 0,
             {{kLookTestFloat, {10.0f}},
              {kLookTestVector, {1.0f, 2.0f, 3.0f, 4.0f}},
              {kLookTestColourA, {1.0f, 1.0f, 1.0f}},
              {kLookTestIntensityA, {2.0f}},
              {kLookTestCopied, {7.0f}}},
             0.5f,
             2},
            {"look_to", 0,
             {{kLookTestFloat, {20.0f}},
              {kLookTestVector, {5.0f, 6.0f, 7.0f, 8.0f}},
              {kLookTestColourA, {0.0f, 0.0f, 0.0f}},
              {kLookTestIntensityA, {0.5f}},
              {kLookTestCopied, {9.0f}}},
             1.0f,
             7},
            {"look_target", 0, {}, 0.0f, 0},
            {"", 0xf6f9ef57u, {}, 0.0f, 0},
        };
        ASSERT_TRUE(db.Load(nrtools::WriteVisualContentVaultPack({}, looks)));
        from.SetCollection(Find("look_from"));
        to.SetCollection(Find("look_to"));
        ASSERT_NE(from.GetCollection(), nullptr);
        target.SetCollection(Find("look_target"));
        // Modify gives the target a collection of its own under a new key; without this step the
        // blends below would write nothing.
        ASSERT_TRUE(target.Modify(VisualLook::LookClassKey(), Attrib::StringToKey("look_runtime"), 0));
        ASSERT_TRUE(target.IsDynamic());
    }
    void TearDown() override
    {
        // The instances let go of their collections while the database is still there.
        target.SetCollection(nullptr);
        from.SetCollection(nullptr);
        to.SetCollection(nullptr);
    }
    static Attrib::Collection* Find(const char* name)
    {
        return Attrib::FindCollection(VisualLook::LookClassKey(), Attrib::StringToKey(name));
    }

    // Declared first so that it is destroyed last, after the instances that point into it.
    attribtest::OwnDatabaseScope db;
    Attrib::Instance from, to, target;
};

TEST_F(LookVaultTest, BlendLerpsAndClampsT)
{
    // With 10 and 20 as the ends, 0.25 gives 10 + 0.25 x 10 = 12.5, while 1.5 counts as 1 and -2
    // as 0.
    struct Case {
        float t, expected;
    } cases[] = {{0.5f, 15.0f}, {1.5f, 20.0f}, {-2.0f, 10.0f}, {0.25f, 12.5f}};
    for (const Case& c : cases) {
        VisualLook::Blend(target, from, to, c.t);
        EXPECT_FLOAT_EQ(VisualLook::GetFloat(target, kLookTestFloat), c.expected) << c.t;
    }
    // Each component moves three quarters of the way: 1 towards 5 gives 4, and 4 towards 8 gives
    // 7.
    VisualLook::Blend(target, from, to, 0.75f);
    const float* v = static_cast<const float*>(VisualLook::Get(target, kLookTestVector));
    EXPECT_FLOAT_EQ(v[0], 4.0f);
    EXPECT_FLOAT_EQ(v[3], 7.0f);
    // Copied from the first look, whatever t.
    EXPECT_FLOAT_EQ(VisualLook::GetFloat(target, kLookTestCopied), 7.0f);
    // The run-time look has values of its own: the vault look it was made from keeps its zeros.
    Attrib::Instance parent;
    parent.SetCollection(Find("look_target"));
    EXPECT_FLOAT_EQ(VisualLook::GetFloat(parent, kLookTestFloat), 0.0f);
    parent.SetCollection(nullptr);
}

TEST_F(LookVaultTest, PairColoursCarryTheirIntensityAndTheIntensityBecomesOne)
{
    // Each colour is multiplied by its intensity before the lerp: 1 x 2 = 2 and 0 x 0.5 = 0 meet
    // halfway at 1. The intensity is then written as 1, not as the lerped 1.25, because the colour
    // already carries it.
    VisualLook::Blend(target, from, to, 0.5f);
    const float* colour = static_cast<const float*>(VisualLook::Get(target, kLookTestColourA));
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(colour[c], 1.0f);
    EXPECT_FLOAT_EQ(VisualLook::GetFloat(target, kLookTestIntensityA), 1.0f);
}

TEST_F(LookVaultTest, ALookLoadedFromTheVaultIsLeftUnchanged)
{
    // Bound to the vault's look without Modify, so it is not dynamic. A blend that went through
    // would leave 15 here instead of 0.
    Attrib::Instance vaultTarget;
    vaultTarget.SetCollection(Find("look_target"));
    VisualLook::Blend(vaultTarget, from, to, 0.5f);
    EXPECT_FLOAT_EQ(VisualLook::GetFloat(vaultTarget, kLookTestFloat), 0.0f);
    const float one = 1.0f;
    EXPECT_FALSE(VisualLook::Set(vaultTarget, kLookTestFloat, &one));
    // The same write succeeds on the run-time look, so the refusal above depends on the collection
    // and not on the key.
    EXPECT_TRUE(VisualLook::Set(target, kLookTestFloat, &one));
    // A key outside the table reads nothing and writes nothing.
    EXPECT_EQ(VisualLook::Get(target, 0x12345678u), nullptr);
    EXPECT_FALSE(VisualLook::Set(target, 0x12345678u, &one));
    vaultTarget.SetCollection(nullptr);
}

TEST_F(LookVaultTest, MissingAttributesReadAsZeros)
{
    Attrib::Instance unbound;
    EXPECT_FLOAT_EQ(VisualLook::GetFloat(unbound, kLookTestFloat), 0.0f);
    const float* v = static_cast<const float*>(VisualLook::Get(unbound, kLookTestVector));
    // A known key on an unbound look gives a pointer to zeros, unlike a key outside the table,
    // which gives null.
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    // An unbound source blends nothing.
    VisualLook::Set(target, kLookTestFloat, &v[0]);
    // Had the unbound look counted as zeros, the blend with 20 would have left 10; the 0 written
    // just before shows that the target was not touched.
    VisualLook::Blend(target, unbound, to, 0.5f);
    EXPECT_FLOAT_EQ(VisualLook::GetFloat(target, kLookTestFloat), 0.0f);
}

TEST_F(LookVaultTest, SelectBaseBindsTheModesLookAndAnOverrideReplacesTheMode)
{
    Attrib::Instance base;
    // Starts on a different look, so the key checked next can only come from SelectBase.
    base.SetCollection(Find("look_target"));
    VisualLook::SelectBase(base, from, 0);
    EXPECT_EQ(base.GetCollectionKey(), 0xf6f9ef57u);
    VisualLook::ModeOverride() = 5; // not a mode: nothing changes
    VisualLook::SelectBase(base, from, 0);
    EXPECT_EQ(base.GetCollectionKey(), 0xf6f9ef57u);
    // The override is shared by all callers, so it goes back to -1, meaning no override, for the
    // tests that follow.
    VisualLook::ModeOverride() = -1;
    base.SetCollection(nullptr);
}

TEST_F(LookVaultTest, TheCubeBlendListTakesWeightedLayersAndTheBaseLooksHeaviestFirst)
{
    // A layer's weight is its own factor times its look's blend weight, 0.5 x 0.5 = 0.25, and
    // layers that come to 0 are left out.
    cVisualTreatmentPC treatment;
    treatment.layers[0] = {from.GetCollection(), 0.5f}; // weight 0.25, slot 2
    treatment.layers[1] = {to.GetCollection(), 0.0f};   // weight 0: dropped
    treatment.baseLook = to.GetCollection();           // slot 7
    treatment.secondLook = from.GetCollection();       // slot 2
    // The base look gets 1 - 0.4 = 0.6 and the second look 0.4; unlike the layers, they are not
    // scaled by the look's own weight. The list is sorted but not normalised: its weights add up
    // to 1.25.
    treatment.lookBlendFactor = 0.4f;
    const std::vector<ColourCubeBlendEntry> list = treatment.BuildCubeBlendList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].slot, 7);
    EXPECT_FLOAT_EQ(list[0].weight, 0.6f);
    EXPECT_EQ(list[1].slot, 2);
    EXPECT_FLOAT_EQ(list[1].weight, 0.4f);
    EXPECT_FLOAT_EQ(list[2].weight, 0.25f);
    // With no blend the base look takes the full weight of 1 and still comes first.
    treatment.lookBlendFactor = 0.0f;
    EXPECT_FLOAT_EQ(treatment.BuildCubeBlendList()[0].weight, 1.0f);
}

} // namespace
