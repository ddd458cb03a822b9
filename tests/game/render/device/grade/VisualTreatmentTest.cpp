// The PC visual treatment: the schema it builds, the simple path's technique choice, and the full
// path handing the filter's cube textures to the treatment's full draw.
#include "game/render/device/grade/ColourCubeFilter.h"
#include "game/render/device/grade/IVisualTreatment.h"

#include "game/render/device/eFrameMalloc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VisualTreatmentTest, TheSchemaHasTheTreatmentsParameters)
{
    cVisualTreatmentPC t;
    ASSERT_NE(t.schemaObject, nullptr);
    EXPECT_EQ(t.schemaObject->ParameterCount(), 18u);
    EXPECT_TRUE(t.hPauseCubeSampler.IsSet());
    EXPECT_TRUE(t.hParams2.IsSet());
    EXPECT_TRUE(t.hDrawDepthOfField.IsSet());
    EXPECT_EQ(t.hDrawDepthOfField.kind, kScopeFloat);
    // The second treatment shares the schema built under the same name.
    cVisualTreatmentPC second;
    EXPECT_EQ(second.schemaObject, t.schemaObject);
}

TEST(VisualTreatmentTest, TheSimplePathChoosesItsTechniqueByPauseFadeThenEnhancement)
{
    eFrameMallocBuffer::Init(1u << 16, 0);
    cVisualTreatmentPC t;
    struct Case {
        float pauseFade, enhancement;
        const char* technique;
    } cases[] = {{0.0f, 0.0f, "visualtreatment_simple"},
                 {0.0f, 0.5f, "visualtreatment_simple_enhanced"},
                 {0.3f, 0.5f, "visualtreatment_simple_pausemenu"},
                 {0.3f, 0.0f, "visualtreatment_simple_pausemenu"}};
    uint32_t draws = 0;
    for (const Case& c : cases) {
        t.pauseMenuFade = c.pauseFade;
        t.enhancement = c.enhancement;
        EXPECT_STREQ(t.SimpleTechniqueName(), c.technique);
        // Without the treatment's effect nothing reaches the device, but the choice is made.
        t.DrawSimple(nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(t.LastSimpleTechnique(), c.technique);
        EXPECT_EQ(t.SimpleDraws(), ++draws);
    }
    eFrameMallocBuffer::Free();
}

TEST(VisualTreatmentTest, TheFullPathGetsTheCurrentAndPauseCubes)
{
    cVisualTreatmentPC t;
    t.Draw(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.FullDraws(), 1u);
    const ColourCubeFilterPC& filter = eGetColourCubeFilter();
    EXPECT_EQ(t.LastFullDraw().currentCube, filter.CurrentCubeTexture());
    EXPECT_EQ(t.LastFullDraw().pauseCube, filter.PauseCubeTexture());
    EXPECT_EQ(GetVisualTreatment(0), nullptr);
    EXPECT_NE(GetVisualTreatment(2), nullptr);
    EXPECT_NE(GetVisualTreatment(1), GetVisualTreatment(2));
}

} // namespace
