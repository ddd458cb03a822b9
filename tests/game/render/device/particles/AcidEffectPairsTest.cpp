// The manager's sorted {placement, live effect} pairs, its request list and the timing display.
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

namespace {

class AcidPairsTest : public AcidParticleFixture {};

TEST_F(AcidPairsTest, PlacementEffectsKeepThePairVector)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    RegisterEffect(71, 1);
    RegisterEffect(72, 1);
    AcidPlacement a, b;
    a.effectKey = 71;
    a.kind = 5;
    b.effectKey = 72;
    b.kind = 5;
    m.AddPlacement(&a);
    m.AddPlacement(&b);
    m.ActivatePlacements();
    ASSERT_NE(a.live, nullptr);
    ASSERT_NE(b.live, nullptr);
    EXPECT_EQ(m.PairCount(), 2u);
    EXPECT_EQ(m.FindEffect(&a), a.live);
    EXPECT_EQ(m.FindEffect(&b), b.live);
    // Erasing needs both key and value to match.
    m.RemovePair(&a, b.live);
    EXPECT_EQ(m.FindEffect(&a), a.live);
    // The effect's destruction takes its pair with it.
    AcidEffect* live = a.live;
    m.Destroy(live);
    EXPECT_EQ(a.live, nullptr);
    EXPECT_EQ(m.FindEffect(&a), nullptr);
    EXPECT_EQ(m.PairCount(), 1u);
    // A placement that goes takes its live effect, its pair and its requests.
    m.QueueRequest(&b);
    m.QueueRequest(&a);
    m.QueueRequest(&b);
    EXPECT_EQ(m.RequestsFor(&b), 2u);
    m.RemovePlacement(&b);
    EXPECT_EQ(m.RequestsFor(&b), 0u);
    EXPECT_EQ(m.RequestCount(), 1u);
    EXPECT_EQ(m.PairCount(), 0u);
    EXPECT_EQ(m.FindEffect(&b), nullptr);
    m.RemovePlacement(&a);
    EXPECT_EQ(m.RequestCount(), 0u);
    m.QueueRequest(nullptr);
    EXPECT_EQ(m.RequestCount(), 0u);
}

TEST_F(AcidPairsTest, TimingDisplayKeepsTheFrameTimeOnlyWhenOn)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    m.Update(0.02f);
    EXPECT_EQ(m.timingFrameSeconds, 0.0f);
    m.timingDisplay = true;
    m.Update(0.025f);
    EXPECT_FLOAT_EQ(m.timingFrameSeconds, 0.025f);
}

} // namespace
