// The demo's adaptive-difficulty curves, as the game reads them from the stored form: each runs
// through the points it was made from.
#include "demo/DemoAdaptiveDifficulty.h"

#include "game/core/math/Curve.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DemoAdaptiveDifficulty, TheStoredCurvesRunThroughTheirPoints)
{
    std::vector<nrtools::VaultWriter::CurveData> stored = nrtools::DemoAdaptiveCurves();
    ASSERT_EQ(stored.size(), 5u);
    struct Case {
        int curve; // 0-based, in the block's order
        float x;
        float expected;
    };
    const Case cases[] = {
        {0, 0.0f, 0.5f},  {0, 1.0f, 0.2f},  {0, 0.5f, 0.35f}, // the AI's factor for a positive value
        {1, 0.0f, 0.2f},  {1, 1.0f, 0.5f},  {1, 0.5f, 0.35f}, // and for a value of 0 or below
        {2, -1.0f, -0.1f}, {2, 0.0f, 0.0f}, {2, 0.5f, 0.05f}, {2, 1.0f, 0.1f}, // the career catch-up
        {3, 0.0f, 1.0f},  {3, 1.0f, 0.5f},  // the share of a rise
        {4, 0.0f, 1.0f},  {4, 1.0f, 1.0f},  // and of a fall
    };
    for (const Case& c : cases) {
        nrtools::VaultWriter::CurveData& d = stored[size_t(c.curve)];
        Curve curve;
        curve.Attach(bCurveRange{d.xMin, d.xMax, d.yMin, d.yMax}, d.x.data(), d.y.data(), d.y2.data(), int(d.x.size()));
        EXPECT_NEAR(curve.GetValueClamped(c.x), c.expected, 1e-5f) << "curve " << c.curve + 1 << " at " << c.x;
    }
}

} // namespace
