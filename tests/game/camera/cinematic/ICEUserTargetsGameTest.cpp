// The game's targets of the cinematic user channels: a playing take's motion-blur, lens-flare and
// gradient channels change the renderer's motion blur, lens flare, sun override and visual
// treatment, and a stopped take puts them back; the props' freeze skips their animation.
#include "ICETestSupport.h"

#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/camera/cinematic/ICEUserChannels.h"
#include "game/camera/props/WorldAnim.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/render/cars/CarEngineSmoke.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/world/Crowd.h"
#include "tests/game/engine/ScopedSeam.h"

#include <algorithm>
#include <string>
#include <vector>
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

// A scene's car switched the cars' effect override on while its take played: the take's stop
// turns it off, so no car keeps smoking at the scene's values once the race is back.
TEST_F(IceGameTargetsFixture, AStoppedTakeEndsTheCarsEffectOverride)
{
    CarRenderData carRender;
    ScopedSeam<ICarRender> installed(&carRender);
    ICETake* take = Start(26, OneSegmentTake(ICE::kChTag));
    take->SetTime(0.5f);
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    CarEffectOverride = 1; // as a connection does for its scene's non-negative override values
    ASSERT_TRUE(VehicleRenderConnection::WheelOverrideActive());
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    EXPECT_TRUE(VehicleRenderConnection::WheelOverrideActive()) << "the take still plays";
    ICEManager::Stop();
    EXPECT_FALSE(VehicleRenderConnection::WheelOverrideActive());
    EXPECT_EQ(CarEffectOverride, 0);
}

// The scene activity as the cut-scene service sees it: a freeze state and a heading.
class IceGameTargetsScene final : public INIS {
public:
    IceGameTargetsScene() { INIS::Publish(this); }
    ~IceGameTargetsScene() override { INIS::Publish(nullptr); }
    bool MayEnd() const override { return true; }
    void End() override {}
    void SetPreMovie(const char*) override {}
    void SetPostMovie(const char*) override {}
    void Start(const char*, int32_t, uint32_t, int32_t) override {}
    NISCarList* GetCarList() override { return nullptr; }
    void SetPixelation(int) override {}
    void ShowHud(bool) override {}
    void GetSceneMatrix(bMatrix4* out) const override { bIdentityMatrix(out); }
    bool IsCameraTakeRunning() const override { return false; }
    NISSceneObject* GetSceneObject() override { return nullptr; }
    NISFreezeState* GetFreezeTarget() override { return &freeze; }
    uint16_t GetSceneHeading() const override { return heading; }
    NISFreezeState freeze;
    uint16_t heading = 0;
};

// A take's freeze channel holds the living scene at the take's frame and stops the world props
// while it does; without a scene nothing is frozen. Its lens flare is turned by the scene's heading.
TEST_F(IceGameTargetsFixture, TheFreezeChannelHoldsTheLivingSceneAndItsProps)
{
    nrtools::TakeSpec spec = OneChannelTake(4.0f, ICE::kChFreeze, 2, 0);
    spec.channels[ICE::kChFreeze].segmentStarts = {32768}; // the second segment at 2 s
    spec.codes[ICE::kFreezeActive] = {0, 1};
    spec.codes[ICE::kFreezeFrame] = {0, 0};
    WorldAnimTreePool& pool = WorldAnimTreePool::Get();
    pool.Clear();
    ASSERT_NE(pool.Create(1), nullptr);
    {
        ICETake* take = Start(24, spec);
        take->SetTime(0.75f);
        ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
        const int stepped = pool.SteppedFrameCount();
        pool.UpdateAll(0.1f);
        EXPECT_EQ(pool.SteppedFrameCount(), stepped + 1) << "no scene: nothing to freeze";
        ICEManager::Stop();
    }
    IceGameTargetsScene scene;
    ICETake* take = Start(25, spec);
    take->SetTime(0.25f);
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    EXPECT_EQ(scene.freeze.flag, 0);
    take->SetTime(0.75f);
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    EXPECT_EQ(scene.freeze.flag, 1);
    EXPECT_EQ(scene.freeze.frame, 60); // 2 s into the take at 30 frames a second
    EXPECT_EQ(CrowdSystem::Get().frozen, 1);
    const int stepped = pool.SteppedFrameCount();
    pool.UpdateAll(0.1f);
    EXPECT_EQ(pool.SteppedFrameCount(), stepped);
    ICEManager::Stop();
    EXPECT_EQ(scene.freeze.flag, 0);
    EXPECT_EQ(scene.freeze.frame, 0);
    EXPECT_EQ(CrowdSystem::Get().frozen, 0);
    pool.UpdateAll(0.1f);
    EXPECT_EQ(pool.SteppedFrameCount(), stepped + 1);
    pool.Clear();
}

TEST_F(IceGameTargetsFixture, TheLensFlaresLatitudeTurnsWithTheScenesHeading)
{
    nrtools::TakeSpec spec = OneSegmentTake(ICE::kChLensFlare);
    spec.codes[ICE::kLensFlareOverride] = {1};
    spec.codes[ICE::kLensFlareLat] = Twice(ICE::kLensFlareLat, 120.0f);
    spec.codes[ICE::kLensFlareFlareV] = Twice(ICE::kLensFlareFlareV, 200.0f);
    IceGameTargetsScene scene;
    scene.heading = 0x4000; // a quarter turn
    ICETake* take = Start(26, spec);
    take->SetTime(0.5f);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    const SunInfo& sun = GetWorldSunInfo();
    EXPECT_TRUE(sun.overrideOn);
    EXPECT_NEAR(sun.overrideAngle1, 30.0f, 0.05f);
    EXPECT_NEAR(sun.overrideAngle2, 110.0f, 0.05f);
    ICEManager::Stop();
}

// The front end's package service as the overlays reach it: a push loads at once.
class IceGameTargetsPackages final : public IFrontEnd {
public:
    bool PushPackage(const char* name, uint32_t flags) override
    {
        calls.push_back("push " + std::string(name) + " " + std::to_string(flags));
        loaded.push_back(name);
        return true;
    }
    bool IsPackageLoaded(const char* name) override
    {
        return std::find(loaded.begin(), loaded.end(), name) != loaded.end();
    }
    void PopPackage(const char* name) override
    {
        calls.push_back("pop " + std::string(name));
        loaded.erase(std::find(loaded.begin(), loaded.end(), name));
    }
    std::vector<std::string> calls, loaded;
};

// A take's overlay is the front end's package of that id, shown while the take asks for it.
TEST_F(IceGameTargetsFixture, OverlaysArePushedAndPoppedAsTheFrontEndsPackages)
{
    nrtools::TakeSpec spec = OneChannelTake(3.0f, ICE::kChOverlay, 3, 0);
    spec.channels[ICE::kChOverlay].segmentStarts = {21845, 43690};
    spec.codes[ICE::kOverlay] = {2, 4, 0};
    IceGameTargetsPackages frontEnd;
    ScopedSeam<IFrontEnd> installed{&frontEnd};
    ICETake* take = Start(27, spec);
    for (float t : {0.1f, 0.5f, 0.9f}) {
        take->SetTime(t);
        ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    }
    const std::vector<std::string> expected = {"push DOTS.fng 103", "pop DOTS.fng", "push WINGS.fng 103",
                                               "pop WINGS.fng"};
    EXPECT_EQ(frontEnd.calls, expected);
    EXPECT_TRUE(frontEnd.loaded.empty());
    ICEManager::Stop();
}

// A take's smoke channel sets the car render side's switches (the heat haze's from its heat value,
// the emitters' on) and its limit while it runs, and puts the saved ones back when it stops.
TEST_F(IceGameTargetsFixture, TheSmokeChannelSetsTheCarEffectSwitchesUntilTheTakeStops)
{
    CarEffectSwitches& cars = CarEngineSmoke::Switches();
    cars = CarEffectSwitches{};
    cars.smokeLimit = 7.0f;
    ICEManager::GetChannels()->ResetAll(); // the smoke channel saves the settings
    nrtools::TakeSpec spec = OneSegmentTake(ICE::kChSmoke);
    spec.codes[ICE::kSmokeActive] = {1};
    spec.codes[ICE::kSmokeEmitter] = {1};
    spec.codes[ICE::kSmokeHeat] = {0};
    spec.codes[ICE::kSmokeLimit] = Twice(ICE::kSmokeLimit, 3.0f);
    ICETake* take = Start(28, spec);
    take->SetTime(0.5f);
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    EXPECT_EQ(cars.on[0], 1);
    EXPECT_EQ(cars.on[1], 1);
    EXPECT_EQ(cars.on[2], 0) << "the heat haze follows the take's heat value";
    EXPECT_EQ(cars.on[3], 1);
    EXPECT_NEAR(cars.smokeLimit, 3.0f, 0.05f);
    ICEManager::Stop();
    EXPECT_EQ(cars.on[2], 1);
    EXPECT_EQ(cars.smokeLimit, 7.0f);
    cars = CarEffectSwitches{};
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
