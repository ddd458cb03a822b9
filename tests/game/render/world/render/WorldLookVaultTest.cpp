// Look, flash and style collections written by the tools and read back through the attribute
// database: a treatment look's curve, rate and effect values, and the visual-style blend with its
// "default" and "fe" replacements.
#include "demo/DemoWorldLook.h"
#include "formats/WorldLookWriter.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/world/SkyDome.h"
#include "game/render/world/VisualStyle.h"
#include "game/render/world/VisualTreatmentState.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WorldLookVault, TreatmentLookReadsItsCurveRateAndEffectValues)
{
    attribtest::OwnDatabaseScope scope;
    nrtools::TreatmentLookSpec look;
    look.key = VisualTreatmentState::kLookKeys[5];
    look.curve[0] = 0.0f;
    look.curve[1] = 0.25f;
    look.curve[2] = 0.5f;
    look.curve[3] = 1.0f;
    look.scale = 3.0f;
    look.defaultRate = 1.5f;
    look.threshold = 2.0f;
    look.values = {{0x35146F8Au, {0.8f}},
                   {0x49AE62DBu, {0.1f, 0.2f, 0.3f, 0.4f}},
                   {0xB397E4A4u, {0.5f, 0.6f, 0.7f}}};
    ASSERT_TRUE(scope.Load(nrtools::WriteWorldLookVaultPack({look}, {})));

    const VisualLookData d = VisualLookData::FromCollection(look.key);
    EXPECT_FLOAT_EQ(d.curve[1], 0.25f);
    EXPECT_FLOAT_EQ(d.curve[3], 1.0f);
    EXPECT_FLOAT_EQ(d.scale, 3.0f);
    EXPECT_FLOAT_EQ(d.defaultRate, 1.5f);
    EXPECT_FLOAT_EQ(d.threshold, 2.0f);
    EXPECT_FLOAT_EQ(d.amountD, 0.8f);
    EXPECT_FLOAT_EQ(d.tint[3], 0.4f);
    EXPECT_FLOAT_EQ(d.colour[2], 0.7f);
    EXPECT_FLOAT_EQ(d.amountA, 0.0f); // missing: 0

    VisualTreatmentState state;
    state.InitLooks();
    EXPECT_FLOAT_EQ(state.looks[5].rate, 1.5f);
    EXPECT_FLOAT_EQ(state.looks[4].rate, 0.0f); // absent collection: zeros

    const VisualLookData missing = VisualLookData::FromCollection(0x12345678u);
    EXPECT_FLOAT_EQ(missing.curve[3], 0.0f);
}

TEST(WorldLookVault, StyleBlendFallsBackToDefaultAndUsesFrontEndOutsidePlay)
{
    attribtest::OwnDatabaseScope scope;
    nrtools::VisualStyleSpec def, fe, dusk;
    def.key = kVisualStyleDefaultKey;
    def.heading = 350.0f;
    def.values = {{0xD027DED3u, {2.0f}}};
    def.ints = {{0x295014E6u, 2}};
    fe.key = kVisualStyleFrontEndKey;
    fe.heading = 100.0f;
    fe.values = {{0xD027DED3u, {7.0f}}};
    fe.ints = {{0x295014E6u, 6}};
    dusk.key = 0xABCDEF01u;
    dusk.heading = 10.0f;
    dusk.values = {{0xD027DED3u, {4.0f}}, {0xDAE25361u, {1.0f, 1.0f, 1.0f, 1.0f}}};
    dusk.ints = {{0x295014E6u, 3}};
    ASSERT_TRUE(scope.Load(nrtools::WriteWorldLookVaultPack({}, {def, fe, dusk})));

    VisualStyleState s;
    s.Evaluate(kVisualStyleDefaultKey, dusk.key, 0.5f, 6);
    EXPECT_NEAR(s.sunHeading, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.scalars[0], 3.0f);
    EXPECT_EQ(s.fromStyleNumber, 2);
    EXPECT_EQ(s.toStyleNumber, 3);
    EXPECT_EQ(SkyDome::ToStyle(), 3);

    // A missing collection reads as "default".
    s.Evaluate(0x0BADF00Du, dusk.key, 0.0f, 6);
    EXPECT_FLOAT_EQ(s.scalars[0], 2.0f);

    // Outside play both styles are "fe" at x = 0.
    s.Evaluate(kVisualStyleDefaultKey, dusk.key, 1.0f, 3);
    EXPECT_FLOAT_EQ(s.blendFactor, 0.0f);
    EXPECT_FLOAT_EQ(s.scalars[0], 7.0f);
    EXPECT_FLOAT_EQ(s.sunHeading, 100.0f);
    EXPECT_EQ(s.fromStyleNumber, 6);
    SkyDome::SetSkyStyles(1, 1);
}

// The sun state follows the world's style: with the demo's style the sun stands 40 degrees from the
// vertical at azimuth 315 (position along the same line), shines with the style's first colour
// times its intensity, and the light opposite it with the second colour. Without any style
// collection the sun state keeps what it held (before the style reached it, it always did: the
// sun straight overhead, and no light opposite it).
TEST(WorldLookVault, TheWorldsStyleSetsTheSunState)
{
    eSetSunInfo(eSunInfo{});
    {
        attribtest::OwnDatabaseScope scope;
        ASSERT_TRUE(scope.Load(nrtools::WriteWorldLookVaultPack({}, {nrtools::DemoVisualStyle()})));
        VisualStyleState s;
        s.Evaluate(kVisualStyleDefaultKey, kVisualStyleDefaultKey, 0.0f, 6);
        UpdateSunStateFromVisualStyle(s);
        const float az = nrtools::kDemoSunAzimuth * 3.14159265f / 180.0f;
        const float po = nrtools::kDemoSunPolar * 3.14159265f / 180.0f;
        const eSunInfo& sun = GetSunInfo();
        EXPECT_NEAR(sun.direction.x, std::sin(po) * std::cos(az), 1e-5f);
        EXPECT_NEAR(sun.direction.y, std::sin(po) * std::sin(az), 1e-5f);
        EXPECT_NEAR(sun.direction.z, std::cos(po), 1e-5f);
        EXPECT_GT(sun.direction.z, 0.7f) << "high in the sky";
        EXPECT_NEAR(sun.position.x, sun.direction.x * s.lightDistance, 1e-5f);
        EXPECT_FLOAT_EQ(sun.position.w, 1.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((&sun.colour.x)[i], nrtools::kDemoSunColour[i], 1e-5f) << i;
            EXPECT_NEAR((&sun.oppositeColour.x)[i], nrtools::kDemoFillColour[i], 1e-5f) << i;
        }
        // The front end's style is missing, so it falls back to the same "default".
        eSetSunInfo(eSunInfo{});
        s.Evaluate(kVisualStyleFrontEndKey, kVisualStyleFrontEndKey, 0.0f, 3);
        UpdateSunStateFromVisualStyle(s);
        EXPECT_NEAR(GetSunInfo().direction.z, std::cos(po), 1e-5f);
    }
    {
        attribtest::OwnDatabaseScope scope;
        nrtools::TreatmentLookSpec look;
        look.key = 0x1234u;
        ASSERT_TRUE(scope.Load(nrtools::WriteWorldLookVaultPack({look}, {})));
        eSunInfo held;
        held.direction = bVector4{0.6f, 0.0f, 0.8f, 0.0f};
        held.oppositeColour = bVector4{0.5f, 0.5f, 0.5f, 1.0f};
        eSetSunInfo(held);
        VisualStyleState s;
        s.Evaluate(kVisualStyleDefaultKey, kVisualStyleDefaultKey, 0.0f, 6);
        EXPECT_FALSE(s.styleFound);
        UpdateSunStateFromVisualStyle(s);
        EXPECT_FLOAT_EQ(GetSunInfo().direction.x, 0.6f);
        EXPECT_FLOAT_EQ(GetSunInfo().direction.z, 0.8f);
        EXPECT_FLOAT_EQ(GetSunInfo().colour.x, 1.0f);
        EXPECT_FLOAT_EQ(GetSunInfo().oppositeColour.x, 0.5f);
    }
    eSetSunInfo(eSunInfo{});
    SkyDome::SetSkyStyles(1, 1);
}

} // namespace
