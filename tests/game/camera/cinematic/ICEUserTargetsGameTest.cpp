// The game's targets of the cinematic user channels: a playing take's motion-blur, lens-flare and
// gradient channels change the renderer's motion blur, lens flare, sun override and visual
// treatment, and a stopped take puts them back; the props' freeze skips their animation.
#include "ICETestSupport.h"

#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/camera/cinematic/ICEUserChannels.h"
#include "game/camera/props/WorldAnim.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/grade/MotionBlur.h"
#include "game/render/world/VisualTreatmentState.h"
#include "game/render/world/WorldLight.h"

using namespace icetest;

namespace {

class IceGameTargetsFixture : public IceFixture {
protected:
    void SetUp() override
    {
        IceFixture::SetUp();
        Seam<ICEUserTargets>::Install(&GameCinematicUserTargets());
        ICEAddUserChannels(ICEManager::GetChannels());
        camera = new RecordingCamera;
        camera->render = &renderCamera;
        mover = new ICECameraMover(new FixedAnchor, nullptr, camera);
        ICEManager::SetMover(mover);
    }
    void TearDown() override
    {
        delete mover;
        IceFixture::TearDown();
        eGetMotionBlur().SetDefaultMotionBlur();
        GetWorldSunInfo().Reset();
        const float zero[11] = {};
        GetVisualTreatmentState(1).SetGradientFilter(zero);
    }
    ICETake* Start(uint32_t key, const nrtools::TakeSpec& spec)
    {
        EXPECT_EQ(Load(kCtxGeneric, key, {spec}), 1);
        EXPECT_TRUE(ICEManager::StartTake(ICEContextList::FindGroup(10, key), 0));
        return ICEManager::GetActiveTake();
    }
    // A one-segment take of one second whose channel `ch` holds two keys.
    static nrtools::TakeSpec OneSegmentTake(int ch) { return OneChannelTake(1.0f, ch, 1, 2); }
    static std::vector<uint32_t> Twice(int element, float value)
    {
        return {nrtools::TakeCodeOf(element, value), nrtools::TakeCodeOf(element, value)};
    }

    Camera renderCamera;
    RecordingCamera* camera = nullptr;
    ICECameraMover* mover = nullptr;
};

TEST(IceGameTargets, TheGameInstallsItsTargetsAtStartUp)
{
    EXPECT_EQ(&Seam<ICEUserTargets>::Get(), &GameCinematicUserTargets());
}

TEST_F(IceGameTargetsFixture, AMotionBlurOverrideTakesTheTakesScalesAndCameraKindsUntilItStops)
{
    nrtools::TakeSpec spec = OneSegmentTake(ICE::kChMotionBlur);
    spec.codes[ICE::kMotionBlurOverride] = {1};
    spec.codes[ICE::kMotionBlurType] = {4}; // "ALL": every camera kind
    spec.codes[ICE::kMotionBlurScaleWorld] = Twice(ICE::kMotionBlurScaleWorld, 2.5f);
    spec.codes[ICE::kMotionBlurScaleCar] = Twice(ICE::kMotionBlurScaleCar, 0.5f);
    spec.codes[ICE::kMotionBlurScaleRotating] = Twice(ICE::kMotionBlurScaleRotating, 4.0f);
    spec.codes[ICE::kMotionBlurNear] = Twice(ICE::kMotionBlurNear, 20.0f);
    spec.codes[ICE::kMotionBlurFar] = Twice(ICE::kMotionBlurFar, 300.0f);
    MotionBlur& blur = eGetMotionBlur();
    ASSERT_FALSE(blur.Accepts(1)); // by default only the kind after the transparent passes
    ICETake* take = Start(21, spec);
    take->SetTime(0.5f);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    EXPECT_TRUE(blur.Accepts(1));
    EXPECT_TRUE(blur.Accepts(2));
    EXPECT_TRUE(blur.Accepts(4));
    EXPECT_NEAR(blur.scales[0], take->GetFloat(ICE::kMotionBlurScaleWorld), 1e-6f);
    EXPECT_NEAR(blur.scales[0], 2.5f, 0.05f);
    EXPECT_NEAR(blur.scales[1], 0.5f, 0.05f);
    EXPECT_NEAR(blur.scales[2], 4.0f, 0.05f);
    EXPECT_NEAR(blur.further[0], 20.0f, 0.5f);
    EXPECT_NEAR(blur.further[1], 300.0f, 0.5f);
    EXPECT_EQ(blur.lowThresholdMph, 10.0f);
    ICEManager::Stop(); // the defaults again
    EXPECT_FALSE(blur.Accepts(1));
    EXPECT_TRUE(blur.Accepts(8));
    EXPECT_EQ(blur.scales[0], 1.0f);
    EXPECT_EQ(blur.further[1], 70.0f);
    EXPECT_EQ(blur.lowThresholdMph, 40.0f);
}

TEST_F(IceGameTargetsFixture, ALensFlareOverrideScalesTheFlareAndTurnsTheSunsOverrideOn)
{
    nrtools::TakeSpec spec = OneSegmentTake(ICE::kChLensFlare);
    spec.codes[ICE::kLensFlareOverride] = {1};
    spec.codes[ICE::kLensFlareBlend] = Twice(ICE::kLensFlareBlend, 0.5f);
    spec.codes[ICE::kLensFlareScale] = Twice(ICE::kLensFlareScale, 0.25f);
    spec.codes[ICE::kLensFlareLat] = Twice(ICE::kLensFlareLat, 30.0f);
    spec.codes[ICE::kLensFlareSunV] = Twice(ICE::kLensFlareSunV, 120.0f);
    spec.codes[ICE::kLensFlareFlareV] = Twice(ICE::kLensFlareFlareV, 200.0f);
    LensFlare& flare = eGetLensFlare();
    ICETake* take = Start(22, spec);
    take->SetTime(0.5f);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    EXPECT_NEAR(flare.alphaMultiplierB, 0.5f, 0.01f);
    EXPECT_NEAR(flare.sizeMultiplier, 0.25f, 0.01f);
    const SunInfo& sun = GetWorldSunInfo();
    EXPECT_TRUE(sun.overrideOn);
    EXPECT_NEAR(sun.overrideAngle1, 30.0f, 0.05f);
    EXPECT_NEAR(sun.overrideValue, 120.0f, 0.05f);
    EXPECT_NEAR(sun.overrideAngle2, 200.0f, 0.05f);
    ICEManager::Stop();
    EXPECT_EQ(flare.alphaMultiplierB, 1.0f);
    EXPECT_EQ(flare.sizeMultiplier, 1.0f);
    EXPECT_FALSE(sun.overrideOn);
}

TEST_F(IceGameTargetsFixture, AGradientOverrideReachesVisualTreatmentOneAndStopClearsIt)
{
    nrtools::TakeSpec spec = OneSegmentTake(ICE::kChGradFilter);
    spec.codes[ICE::kGradOverride] = {1};
    spec.codes[ICE::kGradRadiusX] = Twice(ICE::kGradRadiusX, 4.0f);
    spec.codes[ICE::kGradRadiusY] = Twice(ICE::kGradRadiusY, 3.0f);
    spec.codes[ICE::kGradIntensity] = Twice(ICE::kGradIntensity, 1.5f);
    spec.codes[ICE::kGradStartCZ] = Twice(ICE::kGradStartCZ, 1.0f); // white at the start
    ICETake* take = Start(23, spec);
    take->SetTime(0.5f);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    float g[11] = {};
    ASSERT_TRUE(GetVisualTreatmentState(1).GetGradientFilter(g));
    EXPECT_NEAR(g[0], 4.0f, 0.1f);
    EXPECT_NEAR(g[1], 3.0f, 0.1f);
    EXPECT_NEAR(g[2], 1.5f, 0.05f);
    for (int c = 5; c < 8; ++c)
        EXPECT_NEAR(g[c], 1.0f, 0.02f) << c;
    ICEManager::Stop();
    EXPECT_FALSE(GetVisualTreatmentState(1).GetGradientFilter(g));
}

TEST(IceGameTargets, FrozenWorldPropsAreNotStepped)
{
    WorldAnimTreePool& pool = WorldAnimTreePool::Get();
    pool.Clear();
    ASSERT_NE(pool.Create(1), nullptr);
    pool.UpdateAll(0.1f);
    const int stepped = pool.SteppedFrameCount();
    GameCinematicUserTargets().FreezeWorldProps(true);
    pool.UpdateAll(0.1f);
    pool.UpdateAll(0.1f);
    EXPECT_EQ(pool.SteppedFrameCount(), stepped);
    GameCinematicUserTargets().FreezeWorldProps(false);
    pool.UpdateAll(0.1f);
    EXPECT_EQ(pool.SteppedFrameCount(), stepped + 1);
    pool.Clear();
}

} // namespace
