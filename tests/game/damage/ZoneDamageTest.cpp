// Impact classification and the rise of a zone's damage level.
#include "game/damage/ZoneDamage.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoneDamage, ClassifyImpactTable)
{
    struct Case {
        float v;
        float ja, jb; // impulses along x on the two sides
        uint32_t bits;
    };
    const Case cases[] = {
        {2.0f, 2.5f, 2.5f, 0},           // 2 m/s and impulses up to 5: nothing
        {2.001f, 0, 0, kImpactLight | kImpactDamage},
        {5.001f, 0, 0, kImpactLight | kImpactDamage | kImpactHeavy},
        {0, 3.0f, 3.0f, kImpactDamage},  // |6| > 5
        {0, 6.0f, 6.0f, kImpactDamage | kImpactHeavy},
        {0, 60.0f, 40.5f, kImpactLight | kImpactDamage | kImpactHeavy},
        {0, 50.0f, -50.0f, 0},           // opposite impulses cancel
    };
    for (const Case& c : cases) {
        const float v[3] = {0, c.v, 0}, a[3] = {c.ja, 0, 0}, b[3] = {c.jb, 0, 0};
        EXPECT_EQ(ClassifyImpact(v, a, b), c.bits) << c.v << " " << c.ja << " " << c.jb;
    }
}

TEST(ZoneDamage, SmallHitsStopJustBelowTheNextThreshold)
{
    const float t[4] = {0.1f, 0.1f, 0.4f, 0.7f};
    float level = 0.0f, accumulated = 0.0f;
    struct Hit {
        float share;
        float keptShare;
        float level;
    };
    const Hit hits[] = {
        {0.2f, 0.2f, 1.0f + 0.1f / 0.3f},   // reaches T1 alone: level 1
        {0.15f, 0.15f, 1.0f + 0.25f / 0.3f}, // accumulates
        {0.15f, 0.049f, 1.99f},              // would pass T2 but is smaller than it: stops 0.001 below
        {0.05f, 0.0f, 1.99f},                // below the current threshold: nothing
    };
    for (const Hit& h : hits) {
        float share = h.share;
        UpdateZoneLevel(level, share, accumulated, t, 3.0f);
        EXPECT_NEAR(share, h.keptShare, 1e-6f);
        EXPECT_NEAR(level, h.level, 1e-5f);
        accumulated += share;
    }
    EXPECT_NEAR(accumulated, 0.399f, 1e-6f);
    // One hit as large as T2 raises the level.
    float share = 0.45f;
    UpdateZoneLevel(level, share, accumulated, t, 3.0f);
    EXPECT_GE(level, 2.0f);
}

TEST(ZoneDamage, CapAndTopLevel)
{
    const float t[4] = {0.1f, 0.1f, 0.4f, 0.7f};
    float level = 1.0f, share = 0.9f;
    UpdateZoneLevel(level, share, 0.2f, t, 1.0f); // capped at the current level
    EXPECT_NEAR(share, 0.4f - 0.2f - 0.001f, 1e-6f);
    EXPECT_LT(level, 2.0f);
    level = 0.0f, share = 0.9f;
    UpdateZoneLevel(level, share, 0.0f, t, 3.0f);
    EXPECT_FLOAT_EQ(level, 3.0f);
    EXPECT_NEAR(share, 0.9f, 1e-6f);
    share = 0.5f;
    UpdateZoneLevel(level, share, 0.9f, t, 3.0f); // a totalled zone takes nothing
    EXPECT_EQ(share, 0.0f);
    EXPECT_FLOAT_EQ(level, 3.0f);
}

} // namespace

namespace {

ZoneLevels Uniform()
{
    ZoneLevels z;
    for (auto& t : z.thresholds) {
        t[0] = t[1] = 0.1f;
        t[2] = 0.4f;
        t[3] = 0.7f;
    }
    return z;
}

TEST(ZoneDamage, OverallLevelFromZones)
{
    const float none[kDamageZoneCount] = {};
    struct Case {
        float share;
        bool upsideDown;
        bool cap;
        float overall;
        bool totalled;
    };
    const Case cases[] = {
        {0.0f, false, false, 0.0f, false},
        {0.9f, false, false, 3.0f, false},
        {0.9f, false, true, 2.99f, false}, // the data value caps the level from zones
        {0.0f, true, false, 3.0f, true},
        {0.0f, true, true, 2.99f, true},   // the cap is applied after the roof check
    };
    for (const Case& c : cases) {
        ZoneLevels z = Uniform();
        z.share[7] = c.share;
        float overall = 0.0f;
        bool totalled = false;
        UpdateOverallDamage(z, none, overall, c.upsideDown, c.cap, totalled);
        EXPECT_NEAR(overall, c.overall, 1e-6f) << c.share << c.upsideDown << c.cap;
        EXPECT_EQ(totalled, c.totalled);
    }
    EXPECT_FLOAT_EQ(DamageFraction(3.0f), 1.0f);
    // A totalled car is left alone.
    ZoneLevels z = Uniform();
    z.share[1] = 0.2f;
    float overall = 3.0f;
    bool totalled = false;
    UpdateOverallDamage(z, none, overall, false, true, totalled);
    EXPECT_EQ(overall, 3.0f);
    EXPECT_EQ(z.level[1], 0.0f);
}

TEST(ZoneDamage, FrontBalance)
{
    const float none[kDamageZoneCount] = {};
    ZoneLevels off = Uniform();
    off.share[2] = 0.5f, off.share[16] = 0.2f, off.share[6] = 0.1f, off.share[19] = 0.3f;
    BalanceFrontImpact(off, none, 0.0f, false, 0.0f);
    EXPECT_NEAR(off.share[2], 0.3f, 1e-6f);
    EXPECT_EQ(off.share[16], 0.0f);
    EXPECT_EQ(off.share[6], 0.0f);
    EXPECT_NEAR(off.share[19], 0.2f, 1e-6f);

    // Centred, within the current overall level: the centre's share moves beside it.
    ZoneLevels centred = Uniform();
    centred.share[3] = 0.05f;
    centred.level[3] = 1.5f;
    BalanceFrontImpact(centred, none, 1.5f, true, 0.5f);
    EXPECT_EQ(centred.level[3], 0.0f);
    EXPECT_EQ(centred.share[3], 0.0f);
    EXPECT_EQ(centred.share[2], 0.0f) << "0.075 is below the first threshold";

    // The zones beside the centre are capped at the overall level's integer part: a share that
    // would lift them past it stops 0.001 below the next threshold.
    ZoneLevels capped = Uniform();
    capped.share[3] = 0.3f;
    BalanceFrontImpact(capped, none, 0.5f, true, 0.0f);
    EXPECT_NEAR(capped.share[2], 0.099f, 1e-6f);
    EXPECT_NEAR(capped.share[16], 0.099f, 1e-6f);
    EXPECT_LT(capped.level[2], 1.0f);
    EXPECT_EQ(capped.share[3], 0.0f);

    // A zone already above the overall level's integer part: the move is undone, the centre
    // keeps its new level.
    ZoneLevels undo = Uniform();
    undo.level[2] = 1.5f;
    undo.share[3] = 0.3f;
    BalanceFrontImpact(undo, none, 0.5f, true, 0.0f);
    EXPECT_FLOAT_EQ(undo.level[2], 1.5f);
    EXPECT_NEAR(undo.share[3], 0.3f, 1e-6f);
    EXPECT_EQ(undo.share[2], 0.0f);
    EXPECT_EQ(undo.level[3], 0.0f);
}

} // namespace

namespace {

TEST(ZoneDamage, LightsAndGlassByZone)
{
    const float t[4] = {0.2f, 0.5f, 0.3f, 0.6f};
    struct Case {
        int zone;
        float a;
        uint32_t lightsDamaged, lightsBroken, cracked, shattered;
    };
    const Case cases[] = {
        {7, 0.1f, 0, 0, 0, 0},
        {7, 0.25f, 24, 0, 0, 0},
        {7, 0.55f, 0, 24 | 128 | 64, 32, 0},
        {7, 0.9f, 0, 24 | 128 | 64, 0, 32},
        {12, 0.9f, 0, 0, 1, 2 | 4 | 8 | 16 | 32}, // window 1 cracks but never shatters
        {8, 0.4f, 0, 0, 9, 0},
        {25, 0.9f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        SCOPED_TRACE(c.a);
        const LightGlassDamage d = ZoneLightAndGlassDamage(c.zone, c.a, t);
        EXPECT_EQ(d.lightsDamaged, c.lightsDamaged);
        EXPECT_EQ(d.lightsBroken, c.lightsBroken);
        EXPECT_EQ(d.windowsCracked, c.cracked);
        EXPECT_EQ(d.windowsShattered, c.shattered);
    }
    const LightGlassDamage front = ZoneLightAndGlassDamage(1, 0.9f, t);
    EXPECT_EQ(front.lightsBroken, 2u);
    EXPECT_EQ(front.windowsCracked, 1u);
    EXPECT_EQ(front.windowsShattered, 0u);
}

} // namespace
