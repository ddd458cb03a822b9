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
