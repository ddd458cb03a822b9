// The AI's records in the demo vault: the performance-matching curves' "default" collection and
// the collision response a stunned car's body takes, both resolved from the loaded vault "db".
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "game/ai/AIActionsGeneric.h"
#include "game/ai/AIPerformance.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace aidemo_test {

class AIDemoData : public ::testing::Test {
protected:
    void SetUp() override
    {
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override { EXPECT_TRUE(attribtest::UnloadDbVault()); }
    std::vector<uint8_t> fPack;
};

} // namespace aidemo_test

using aidemo_test::AIDemoData;

TEST_F(AIDemoData, TheDefaultPerformanceCurvesResolveAndReadTheirValuesClamped)
{
    ASSERT_EQ(Attrib::StringToKey(nrtools::kDemoPerformanceDefault), AIPerformanceKeys::kDefaultCollection);
    ASSERT_EQ(nrtools::kDemoPerformanceClass, AIPerformanceKeys::kTuningClass);
    ASSERT_NE(Attrib::FindCollection(AIPerformanceKeys::kTuningClass, AIPerformanceKeys::kDefaultCollection), nullptr);
    // Full mode, no car: the curves are bound all the same.
    PerformanceLimits limits;
    const float wanted[3] = {1.0f, 1.0f, 1.0f};
    limits.Refresh(nullptr, wanted, false, AIPerformanceKeys::kDefaultCollection);
    ASSERT_NE(limits.tuning.GetCollection(), nullptr);
    struct Case {
        PerformanceCurve curve;
        float x, want;
    } cases[] = {
        {PerformanceCurve::kSpeedScale, 0.0f, 1.0f},       {PerformanceCurve::kSpeedScale, 0.5f, 1.0f},
        {PerformanceCurve::kSpeedScale, 1.0f, 1.0f},       {PerformanceCurve::kSimpleTurnRelief, 0.0f, 0.0f},
        {PerformanceCurve::kSimpleTurnRelief, 1.0f, 0.25f}, {PerformanceCurve::kSimpleTurnRelief, 3.0f, 0.25f},
        {PerformanceCurve::kNitrousCurve, 0.0f, 0.5f},     {PerformanceCurve::kNitrousCurve, 1.0f, 1.0f},
        {PerformanceCurve::kGripRise, 0.0f, 0.5f},         {PerformanceCurve::kGripRise, 1.0f, 1.0f},
        {PerformanceCurve::kAccelSkillScale, 0.0f, 0.85f}, {PerformanceCurve::kAccelSkillScale, -1.0f, 0.85f},
        {PerformanceCurve::kAccelSkillScale, 1.0f, 1.0f},  {PerformanceCurve::kAccelSurplusScale, 0.0f, 1.0f},
        {PerformanceCurve::kAccelSurplusScale, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << PerformanceCurveName(c.curve) << " at " << c.x);
        EXPECT_NEAR(limits.GetCurveValue(c.curve, c.x), c.want, 1e-5f);
    }
    // Between its ends a curve lies between its end values.
    const float mid = limits.GetCurveValue(PerformanceCurve::kAccelSkillScale, 0.5f);
    EXPECT_GT(mid, 0.85f);
    EXPECT_LT(mid, 1.0f);
    // A collection the class does not hold binds nothing: every curve reads 0.
    limits.Refresh(nullptr, wanted, false, Attrib::StringToKey("no_such_curves"));
    EXPECT_EQ(limits.tuning.GetCollection(), nullptr);
    EXPECT_EQ(limits.GetCurveValue(PerformanceCurve::kSpeedScale, 0.5f), 0.0f);
    limits.ReleaseTuning();
}

TEST_F(AIDemoData, TheStunnedCollisionResponseResolvesWithItsLayout)
{
    ASSERT_EQ(nrtools::kDemoCollisionResponseClass, AIActionStunned::kResponseClass);
    ASSERT_EQ(nrtools::kDemoCollisionStunnedKey, AIActionStunned::kResponseCollection);
    const Attrib::Instance specs(Attrib::RefSpec(AIActionStunned::kResponseClass, AIActionStunned::kResponseCollection),
                                 nullptr);
    ASSERT_NE(specs.GetCollection(), nullptr);
    const auto* layout = static_cast<const uint8_t*>(specs.GetLayout());
    ASSERT_NE(layout, nullptr);
    // Four zones {push, height offset, length offset, mass scale}: no push, lighter in every zone;
    // not a ram.
    float zones[4][4];
    std::memcpy(zones, layout, sizeof zones);
    for (int z = 0; z < 4; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(zones[z][0], 0.0f);
        EXPECT_FLOAT_EQ(zones[z][3], 0.8f);
    }
    EXPECT_EQ(layout[64], 0);
}
