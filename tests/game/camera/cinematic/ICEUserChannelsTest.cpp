// The user channels: what a playing take writes to the render camera, the screen effects, the
// front-end packages and the cut-scene service.
#include "ICETestSupport.h"

#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/camera/cinematic/ICEUserChannels.h"
#include "game/core/math/bAngle.h"

#include <algorithm>
#include <cmath>

using namespace icetest;

namespace {

// Holds the shared set-up: the user channels are registered and a mover drives a recording camera
// that points at renderCamera. Tests then set a take's time, update the channels by hand and read
// results from renderCamera or from the call log in targets.
class IceChannelsFixture : public IceFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the following lines use the manager's channel list
        // and its mover slot.
        IceFixture::SetUp();
        ICEAddUserChannels(ICEManager::GetChannels());
        camera = new RecordingCamera;
        camera->render = &renderCamera;
        mover = new ICECameraMover(new FixedAnchor, nullptr, camera);
        ICEManager::SetMover(mover);
    }
    void TearDown() override
    {
        // The mover goes before the base tear-down, the reverse of the order in SetUp.
        delete mover;
        IceFixture::TearDown();
    }
    // Loads one take under the key, starts it and returns it as the active take. The checks are
    // EXPECTs, so a failed load does not end the test here. Tests pass a different key for each
    // take they start.
    ICETake* Start(uint32_t key, const nrtools::TakeSpec& spec)
    {
        EXPECT_EQ(Load(kCtxGeneric, key, {spec}), 1);
        EXPECT_TRUE(ICEManager::StartTake(ICEContextList::FindGroup(10, key), 0));
        return ICEManager::GetActiveTake();
    }

    Camera renderCamera;
    RecordingCamera* camera = nullptr;
    ICECameraMover* mover = nullptr;
};

// A take of `length` seconds whose channel `ch` has A segments with evenly spaced starts.
nrtools::TakeSpec ChannelsTake(float length, int ch, uint16_t segments, uint16_t keys)
{
    nrtools::TakeSpec t = OneChannelTake(length, ch, segments, keys);
    // Segment 0 begins at zero and has no stored start, so the loop begins at 1. Starts are 16-bit
    // fractions of the take: with 10 segments the first pushed value is 65535 * 1 / 10 = 6553.
    for (uint16_t s = 1; s < segments; ++s)
        t.channels[ch].segmentStarts.push_back(uint16_t(65535u * s / segments));
    return t;
}

bool ChannelsCalled(const RecordingTargets& t, const std::string& call)
{
    // Matches the whole recorded string, arguments included, not a prefix.
    return std::find(t.calls.begin(), t.calls.end(), call) != t.calls.end();
}

} // namespace

TEST_F(IceChannelsFixture, UserChannelsJoinInTheirOrder)
{
    EXPECT_EQ(ICEManager::GetChannels()->Count(), 18);
    ICEChannelHandler* h = ICEManager::GetChannels()->Head();
    // Four steps from the head reach index 4; the 13 further steps below reach index 17, the last
    // of the 18 handlers.
    for (int i = 0; i < 4; ++i)
        h = h->next;
    EXPECT_NE(dynamic_cast<ICEUserChannelLens*>(h), nullptr);
    for (int i = 0; i < 13; ++i)
        h = h->next;
    EXPECT_NE(dynamic_cast<ICEUserChannelMotionBlur*>(h), nullptr);
}

TEST_F(IceChannelsFixture, FreezeFrameFromSegmentStartIsWrittenBack)
{
    nrtools::TakeSpec spec = ChannelsTake(4.0f, ICE::kChFreeze, 2, 0);
    // Replaces the helper's 32767, which falls just short of half. The second segment now starts 2
    // s into the 4 s take, which is frame 60 at 30 frames a second.
    spec.channels[ICE::kChFreeze].segmentStarts = {32768}; // 0.5 of the take
    spec.codes[ICE::kFreezeActive] = {0, 1};
    // Both stored frames are zero, so the 60 expected below can only come from the segment's start
    // time.
    spec.codes[ICE::kFreezeFrame] = {0, 0};
    ICETake* take = Start(1, spec);
    take->SetTime(0.75f);
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    EXPECT_EQ(targets.freeze.flag, 1);
    EXPECT_EQ(targets.freeze.frame, 60);
    // The computed frame also lands in the take's own data, at key 1, the key of the second
    // segment.
    EXPECT_EQ(take->GetKeyValueInt(ICE::kFreezeFrame, 1), 60);
    EXPECT_TRUE(ChannelsCalled(targets, "props frozen"));
    ICEManager::Stop();
    EXPECT_EQ(targets.freeze.flag, 0);
    EXPECT_EQ(targets.freeze.frame, 0);
}

TEST_F(IceChannelsFixture, EventTagsFireInOrderOncePerChange)
{
    nrtools::TakeSpec spec = ChannelsTake(10.0f, ICE::kChTag, 10, 0);
    spec.codes[ICE::kEventTag] = {0, 11, 12, 12, 13, 0, 15, 15, 16, 17};
    ICETake* take = Start(2, spec);
    // Aims at the middle of a segment, so rounding of the 16-bit starts cannot select a neighbour:
    // segment 2 gives time 0.25.
    auto at = [&](int segment) {
        take->SetTime((float(segment) + 0.5f) / 10.0f);
        ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    };
    at(2);
    // The first update lands directly in segment 2, and tag 11 of the skipped segment 1 is not
    // delivered.
    EXPECT_EQ(targets.tags, (std::vector<int32_t>{12}));
    at(7); // jump: segments 2 .. 7 in order, repeats of the same tag once
    // Segment 3 repeats 12 and adds nothing, segment 4 gives 13, segment 5 holds zero and is not
    // reported, and segments 6 and 7 give a single 15.
    EXPECT_EQ(targets.tags, (std::vector<int32_t>{12, 13, 15}));
    ICEManager::Stop(); // a take stopped early still delivers every remaining tag
    EXPECT_EQ(targets.tags, (std::vector<int32_t>{12, 13, 15, 16, 17}));
    EXPECT_TRUE(ChannelsCalled(targets, "clear effect override"));
}

// A zero tag fires nothing itself but ends the run of equal tags, so the second 5 counts as a
// change. Without the zero, equal neighbours fire once, as the 12s do in the test above.
TEST_F(IceChannelsFixture, ZeroTagBetweenRepeatsFiresAgain)
{
    nrtools::TakeSpec spec = ChannelsTake(3.0f, ICE::kChTag, 3, 0);
    spec.codes[ICE::kEventTag] = {5, 0, 5};
    ICETake* take = Start(3, spec);
    for (int s = 0; s < 3; ++s) {
        take->SetTime((float(s) + 0.5f) / 3.0f);
        ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    }
    EXPECT_EQ(targets.tags, (std::vector<int32_t>{5, 5}));
}

TEST_F(IceChannelsFixture, OverlayShownWhileAnotherIsLoadingMarksItPending)
{
    nrtools::TakeSpec spec = ChannelsTake(2.0f, ICE::kChOverlay, 2, 0);
    spec.codes[ICE::kOverlay] = {1, 3};
    ICETake* take = Start(4, spec);
    // Makes the first overlay's package count as still loading while the take moves on to the
    // second overlay.
    targets.loading = "FLASHERS.fng";
    take->SetTime(0.25f);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    take->SetTime(0.75f);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    // No pop of FLASHERS.fng appears between the pushes, because that package is still loading
    // when the overlay changes.
    const std::vector<std::string> expected = {"push FLASHERS.fng 103", "push DUX.fng 103"};
    std::vector<std::string> pushes;
    // Keeps only the push and pop calls, since other channels may log calls during the same
    // update.
    for (const std::string& c : targets.calls)
        if (c.rfind("push", 0) == 0 || c.rfind("pop", 0) == 0)
            pushes.push_back(c);
    EXPECT_EQ(pushes, expected);
    // With nothing loading any more, stopping the take can pop the overlay that is showing.
    targets.loading.clear();
    ICEManager::Stop();
    EXPECT_TRUE(ChannelsCalled(targets, "pop DUX.fng"));
    EXPECT_STREQ(ICEUserChannelOverlays::PackageName(9), "<NONE>");
}

// Type 4 in the take is translated to the value 7 for the target, not passed through unchanged.
TEST_F(IceChannelsFixture, MotionBlurTypeTable)
{
    nrtools::TakeSpec spec = ChannelsTake(1.0f, ICE::kChMotionBlur, 1, 2);
    spec.codes[ICE::kMotionBlurOverride] = {1};
    spec.codes[ICE::kMotionBlurType] = {4};
    ICETake* take = Start(5, spec);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    bool sawSeven = false;
    for (const std::string& c : targets.calls)
        sawSeven = sawSeven || c == "blur type 7";
    EXPECT_TRUE(sawSeven);
}

TEST_F(IceChannelsFixture, ApertureOutOfRangeClearsDepthOfFieldAndZeroIsFOne)
{
    struct Case {
        uint32_t aperture;
        bool cleared;
    };
    // Code 37 is past the accepted range. Codes 0 and 12 are valid and give f-numbers 1 and
    // 2^(12/6) = 4.
    for (const Case& c : {Case{37, true}, Case{0, false}, Case{12, false}}) {
        SCOPED_TRACE(c.aperture);
        nrtools::TakeSpec spec = ChannelsTake(1.0f, ICE::kChFocus, 1, 2);
        spec.codes[ICE::kAperture] = {c.aperture, c.aperture};
        spec.codes[ICE::kFocalDistance] = {nrtools::TakeCodeOf(ICE::kFocalDistance, 10.0f),
                                           nrtools::TakeCodeOf(ICE::kFocalDistance, 10.0f)};
        // A stale value shows that the channel really writes the slot, whether it clears it or
        // sets it to 3, and that no result carries over from the previous case.
        renderCamera.current.depthOfField[3] = 99.0f;
        ICETake* take = Start(100 + c.aperture, spec);
        ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
        const float* dof = renderCamera.current.depthOfField;
        if (c.cleared) {
            EXPECT_EQ(dof[0] + dof[1] + dof[2] + dof[3], 0.0f);
            continue;
        }
        // The thin-lens figures for a 24 mm lens focused at 10 m.
        const double n = c.aperture == 0 ? 1.0 : std::pow(2.0, c.aperture / 6.0);
        // The stored (quantised) lens length and focal distance.
        const double l = take->GetFloat(ICE::kLensLength), h = l * l / (n * 0.03) + l,
                     s = std::max(l + 1.0, double(take->GetFloat(ICE::kFocalDistance)) * 1000.0);
        const double nearD = (h - l) * s / (h + s - 2 * l);
        // Focus at or beyond the hyperfocal distance has no finite far limit, so 1e8 stands in. At
        // 10 m, f/4 takes that path, while f/1 gives about 6581 mm near and 20815 mm far.
        double farD = h - s > 1e-8 ? (h - l) * s / (h - s) : 1e8;
        if (farD < nearD)
            farD = nearD + 1;
        // Dividing by 2000 takes the midpoint of the two limits and turns millimetres into metres,
        // about 13.7 for f/1. The tolerance is one percent of that value.
        EXPECT_NEAR(dof[0], (farD + nearD) / 2000.0, 1e-2 * (farD + nearD) / 2000.0);
        EXPECT_NEAR(dof[2], (l / (s - l)) * (l / n) + 1.0, 1e-4);
        EXPECT_EQ(dof[3], 3.0f);
    }
}

TEST_F(IceChannelsFixture, FadeColourFiveLeavesThePreviousFade)
{
    nrtools::TakeSpec spec = ChannelsTake(1.0f, ICE::kChFade, 1, 2);
    spec.codes[ICE::kFade] = {50, 50};
    spec.codes[ICE::kFadeToColor] = {2};
    ICETake* take = Start(6, spec);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    EXPECT_EQ(renderCamera.current.fadeColour[0], 1.0f);
    EXPECT_FLOAT_EQ(renderCamera.current.fadeColour[3], 0.5f);
    // Only the colour changes and the first take is not stopped, so the earlier colour and the 0.5
    // from code 50 must survive the second take's update.
    spec.codes[ICE::kFadeToColor] = {5};
    take = Start(7, spec);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    EXPECT_EQ(renderCamera.current.fadeColour[0], 1.0f);
    EXPECT_FLOAT_EQ(renderCamera.current.fadeColour[3], 0.5f);
}

TEST_F(IceChannelsFixture, LetterboxLensAndFlare)
{
    nrtools::TakeSpec spec = ChannelsTake(1.0f, ICE::kChLetterbox, 1, 2);
    spec.codes[ICE::kLetterbox] = {100, 100};
    // Copies the letterbox channel's layout, one segment with two keys, so three channels run in
    // the same take.
    spec.channels[ICE::kChLens] = spec.channels[ICE::kChLetterbox];
    spec.codes[ICE::kLensOverride] = {1};
    spec.codes[ICE::kLensLengthAux] = {nrtools::TakeCodeOf(ICE::kLensLengthAux, 50.0f),
                                       nrtools::TakeCodeOf(ICE::kLensLengthAux, 50.0f)};
    spec.channels[ICE::kChLensFlare] = spec.channels[ICE::kChLetterbox];
    spec.codes[ICE::kLensFlareOverride] = {1};
    spec.codes[ICE::kLensFlareLat] = {nrtools::TakeCodeOf(ICE::kLensFlareLat, 90.0f),
                                      nrtools::TakeCodeOf(ICE::kLensFlareLat, 90.0f)};
    targets.heading = 0x4000; // the scene faces 90 degrees
    ICETake* take = Start(8, spec);
    ICEManager::GetChannels()->UpdateCameraAll(take, 0.0f);
    EXPECT_FLOAT_EQ(renderCamera.current.lensA, 0.2435f);
    // Reads the length back from the take because the stored code is quantised and need not be
    // exactly 50.
    const float l = take->GetFloat(ICE::kLensLengthAux);
    EXPECT_EQ(renderCamera.current.fieldOfView, uint16_t(bFocalLengthToFov(l)));
    bool sun = false;
    // The latitude of 90 less the heading of 90 is about zero, and quantisation can leave it on
    // either side, so an angle just below 360 is accepted too.
    for (const std::string& c : targets.calls)
        sun = sun || c.rfind("sun on 0.", 0) == 0 || c.rfind("sun on 359.", 0) == 0;
    EXPECT_TRUE(sun);
    ICEManager::Stop();
    EXPECT_EQ(renderCamera.current.lensA, 0.0f);
}

TEST_F(IceChannelsFixture, SmokeOverrideAndRestore)
{
    targets.smoke.limit = 7.0f;
    // The limit of 7 has to be set before this call, since the saved value is what Stop puts back
    // at the end.
    ICEManager::GetChannels()->ResetAll(); // saves the settings
    nrtools::TakeSpec spec = ChannelsTake(1.0f, ICE::kChSmoke, 1, 2);
    spec.codes[ICE::kSmokeActive] = {1};
    spec.codes[ICE::kSmokeEmitter] = {0};
    spec.codes[ICE::kSmokeKill] = {1};
    ICETake* take = Start(9, spec);
    ICEManager::GetChannels()->UpdateSimAll(take, 0.0f);
    // Emitter code 0 turns both switches off; a sum of zero covers the pair.
    EXPECT_EQ(targets.smoke.switches[0] + targets.smoke.switches[1], 0);
    EXPECT_FLOAT_EQ(targets.smoke.limit, 10.0f);
    EXPECT_TRUE(ChannelsCalled(targets, "kill smoke"));
    ICEManager::Stop();
    EXPECT_FLOAT_EQ(targets.smoke.limit, 7.0f);
    EXPECT_EQ(targets.smoke.switches[1], 1);
}

TEST(ICEGradient, HsvSectors)
{
    float rgb[3];
    ICEUserChannelGradFilter::HsvToRgb(0.0f, 1.0f, 1.0f, rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 0.0f);
    // Hue runs from 0 to 1 for the full circle, so one third is pure green. A third is not exact
    // in a float, hence the tolerances.
    ICEUserChannelGradFilter::HsvToRgb(1.0f / 3.0f, 1.0f, 1.0f, rgb);
    EXPECT_NEAR(rgb[1], 1.0f, 1e-5f);
    EXPECT_NEAR(rgb[0], 0.0f, 1e-5f);
    // With zero saturation the hue has no effect and the result is grey at the given value.
    ICEUserChannelGradFilter::HsvToRgb(0.5f, 0.0f, 0.5f, rgb);
    EXPECT_EQ(rgb[2], 0.5f);
}
