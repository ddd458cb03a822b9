// The motion blur amount: the speed term between the thresholds, the camera-kind mask, the
// treatment's minimum, the corner offsets and opacity, and the custom settings.
#include "game/render/device/grade/MotionBlur.h"

#include "game/render/device/eView.h"
#include "game/render/device/grade/IVisualTreatment.h"
#include "game/render/device/grade/eMotionBlurChain.h"

#include <gtest/gtest.h>

namespace {

// A view whose camera moves along its forward axis at `speed` world units per second.
class BlurTestMover final : public eCameraMover {
public:
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
    eCamera camera;
};

// Puts a camera with a settable speed behind view 1 and works on treatment 1, whose minimum the
// update of that view reads.
class MotionBlurTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.SetCameraMover(&mover);
        view.SetIdentityMatrices();
        // The treatment outlives the test, so its two blur values are saved here for TearDown to
        // restore. Zeroing them leaves speed as the only source of blur until a test sets a
        // minimum.
        treatment = GetVisualTreatment(1);
        saved[0] = treatment->minimumMotionBlur;
        saved[1] = treatment->motionBlurStrength;
        treatment->minimumMotionBlur = 0.0f;
        treatment->motionBlurStrength = 0.0f;
    }
    void TearDown() override
    {
        treatment->minimumMotionBlur = saved[0];
        treatment->motionBlurStrength = saved[1];
    }
    // Only z is set, so any non-zero speed has the direction (0, 0, 1).
    void Speed(float unitsPerSecond) { mover.camera.velocity = {0.0f, 0.0f, unitsPerSecond}; }

    // Declared before the view, which is given its address, so it is destroyed after the view.
    BlurTestMover mover;
    eView view{1};
    cVisualTreatmentPC* treatment = nullptr;
    float saved[2] = {};
};

TEST_F(MotionBlurTest, TheSpeedTermRisesFromFortyToNinetyMilesPerHour)
{
    MotionBlur blur;
    // The term grows linearly over the 50 mph between the thresholds up to 0.5: 65 mph is 25 / 50
    // of the way, giving 0.25. Above 90 mph it stays at 0.5.
    struct Case {
        float mph, term;
    } cases[] = {{0.0f, 0.0f}, {40.0f, 0.0f}, {65.0f, 0.25f}, {90.0f, 0.5f}, {120.0f, 0.5f}, {200.0f, 0.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(blur.SpeedTerm(c.mph * kMotionBlurMphToUnits), c.term, 1e-5f) << c.mph;
    EXPECT_NEAR(40.0f * kMotionBlurMphToUnits, 17.88f, 0.01f);
}

TEST_F(MotionBlurTest, AFollowCameraAtSixtyFiveMilesPerHourGivesTheOffsetsAndOpacity)
{
    MotionBlur blur;
    // The mask is a set of bits, one for each kind; 8 must be in it for the update below to return
    // 1.
    blur.cameraKindMask = 8 | 1;
    Speed(65.0f * kMotionBlurMphToUnits);
    ASSERT_EQ(blur.UpdateMotionBlur(&view, 8), 1);
    // 0.25 is the speed term at 65 mph, so b comes to 0.003.
    const float b = 1.2f * 0.25f * 0.01f;
    // Direction (0, 0, 1): offsets (-z, -z, z, z) x B.
    EXPECT_NEAR(blur.cornerOffsets[0], -b, 1e-6f);
    EXPECT_NEAR(blur.cornerOffsets[1], -b, 1e-6f);
    EXPECT_NEAR(blur.cornerOffsets[2], b, 1e-6f);
    EXPECT_NEAR(blur.cornerOffsets[3], b, 1e-6f);
    EXPECT_FLOAT_EQ(blur.opacity, 1.0f);
    EXPECT_EQ(blur.lastView, &view);
    EXPECT_EQ(blur.lastCameraKind, 8u);
}

TEST_F(MotionBlurTest, AKindOutsideTheMaskKeepsThePreviousOffsets)
{
    MotionBlur blur;
    // 100 units per second is about 224 mph, far above the upper threshold, so the first update is
    // sure to blur.
    Speed(100.0f);
    ASSERT_EQ(blur.UpdateMotionBlur(&view, 8), 1);
    const float before = blur.cornerOffsets[0];
    // A refused kind returns 0 and leaves the offsets alone, yet the kind itself is still
    // recorded, as the last check shows.
    EXPECT_EQ(blur.UpdateMotionBlur(&view, 2), 0);
    EXPECT_EQ(blur.cornerOffsets[0], before);
    EXPECT_EQ(blur.lastCameraKind, 2u);
}

TEST_F(MotionBlurTest, TheTreatmentMinimumBlursAStandingCar)
{
    MotionBlur blur;
    Speed(0.0f);
    EXPECT_EQ(blur.UpdateMotionBlur(&view, 8), 0); // no speed, no minimum: nothing to draw
    treatment->minimumMotionBlur = 0.3f;
    ASSERT_EQ(blur.UpdateMotionBlur(&view, 8), 1);
    EXPECT_FLOAT_EQ(blur.opacity, 1.0f); // 4 x 0.3 clamped
    EXPECT_NEAR(blur.cornerOffsets[2], 0.0f, 1e-7f); // direction of a zero motion is zero
    // The opacity is already at its upper limit of 1, so adding strength must not push it further.
    treatment->motionBlurStrength = 1.0f;
    blur.UpdateMotionBlur(&view, 8);
    EXPECT_FLOAT_EQ(blur.opacity, 1.0f);
}

TEST_F(MotionBlurTest, CustomAndDefaultSettings)
{
    MotionBlur blur;
    // The first three arguments land in the scales and the last two in the further values. Custom
    // settings also widen the thresholds to 10 and 130 mph.
    blur.SetCustomMotionBlur(2.0f, 3.0f, 4.0f, 5.0f, 6.0f);
    EXPECT_EQ(blur.customSettings, 1);
    EXPECT_FLOAT_EQ(blur.lowThresholdMph, 10.0f);
    EXPECT_FLOAT_EQ(blur.highThresholdMph, 130.0f);
    EXPECT_FLOAT_EQ(blur.scales[2], 4.0f);
    EXPECT_FLOAT_EQ(blur.further[1], 6.0f);
    // The speed is scaled by the kind's scale: 5 units at scale 2 count as 10.
    Speed(5.0f);
    blur.UpdateMotionBlur(&view, 8);
    EXPECT_FLOAT_EQ(blur.speed, 10.0f);
    blur.SetDefaultMotionBlur();
    EXPECT_EQ(blur.customSettings, 0);
    EXPECT_EQ(blur.cameraKindMask, 8u);
    EXPECT_FLOAT_EQ(blur.further[0], 8.0f);
    EXPECT_FLOAT_EQ(blur.lowThresholdMph, 40.0f);
}

TEST_F(MotionBlurTest, TheBlurChainReadsTheLastUpdate)
{
    MotionBlur blur;
    Speed(100.0f);
    ASSERT_EQ(blur.UpdateMotionBlur(&view, 8), 1);
    // The chain's input is built from what the last update stored in the blur object, so
    // UpdateMotionBlur has to run first. p0 is the 8 that the default settings put in further[0].
    const cScreenEffect::BlurChainInput in = eMotionBlurChainInput(blur);
    EXPECT_EQ(in.cameraKind, 8);
    EXPECT_FLOAT_EQ(in.p0, 8.0f);
    EXPECT_FLOAT_EQ(in.p1, 70.0f);
    EXPECT_FLOAT_EQ(in.opacity, blur.opacity);
    EXPECT_FLOAT_EQ(in.corners[3], blur.cornerOffsets[3]);
}

} // namespace
