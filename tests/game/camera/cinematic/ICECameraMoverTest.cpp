// The cinematic camera mover: placement in the take's spaces, cuts, lens, shake, pause.
#include "ICETestSupport.h"

#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/core/math/bAngle.h"

#include <cmath>

using namespace icetest;

namespace {

// Drives a cinematic camera mover over a stand-still anchor and reads back what it wrote to a
// recording camera. Each test that needs a take loads it into the generic context, starts it
// through ICEManager and builds a mover on it. Calling the mover's Update alone leaves the take at
// its current moment; tests that need it to play call ICEManager::Update first. The anchor and
// camera pointers go stale once the mover is deleted, so the results are read or copied before
// that.
class IceMoverFixture : public IceFixture {
protected:
    void SetUp() override
    {
        IceFixture::SetUp();
        // The fixture keeps this pointer to read the cut counter and does not delete the world
        // itself.
        world = new IceRecordingWorld;
        ICEManager::InstallWorldManager(world);
    }
    // A mover over a fresh anchor and camera (owned by the mover).
    ICECameraMover* MakeMover(ICETake* take)
    {
        anchor = new FixedAnchor;
        camera = new RecordingCamera;
        return new ICECameraMover(anchor, take, camera);
    }
    // Loads a single-segment take into "Generic" group `key` and starts it.
    ICETake* StartTake(uint32_t key, const nrtools::TakeSpec& spec)
    {
        // The checks are EXPECT, not ASSERT, because gtest's ASSERT macros return void and this
        // helper returns a pointer. Load gives back the number of takes loaded, and the context it
        // fills is looked up by number 10.
        EXPECT_EQ(Load(kCtxGeneric, key, {spec}), 1);
        EXPECT_TRUE(ICEManager::StartTake(ICEContextList::FindGroup(10, key), 0));
        return ICEManager::GetActiveTake();
    }

    IceRecordingWorld* world = nullptr;
    FixedAnchor* anchor = nullptr;
    RecordingCamera* camera = nullptr;
};

// A still shot: start and end keys are equal, so every moment of the two seconds gives eye (10, 0,
// 2) looking along +x. The last argument picks the space; 1 makes the eye come out unmoved by the
// anchor, while the player space test passes 0.
nrtools::TakeSpec MoverWorldTake(float lens)
{
    const float eye[3] = {10, 0, 2}, look[3] = {20, 0, 2};
    return nrtools::SimpleCameraTake(2.0f, eye, look, eye, look, lens, 1);
}

} // namespace

TEST_F(IceMoverFixture, LensBelowRangeIsTreatedAsTen)
{
    ICETake* take = StartTake(1, MoverWorldTake(5.0f));
    ICECameraMover* mover = MakeMover(take);
    mover->Update(1.0f / 60.0f);
    EXPECT_EQ(camera->fov, uint16_t(bFocalLengthToFov(10.0f)));
    // The field of view is a 16-bit angle with 65536 steps to the full turn. Held at 10, the lens
    // gives 2 * atan(15.96 / 10), about 115.9 degrees, where an unheld 5 would give a wider angle.
    EXPECT_NEAR(double(camera->fov) * 360.0 / 65536.0, 2.0 * std::atan2(15.96, 10.0) * 180.0 / M_PI, 0.05);
    delete mover;
}

TEST_F(IceMoverFixture, ALensCurveOvershootingItsRangeIsHeldAtTheEnds)
{
    // A lens move whose first key has the steepest tangent and whose last has none: the curve
    // overshoots the far key by half the move, past 500 mm going out and below 10 mm coming in.
    const struct {
        float from, to, held;
    } cases[] = {{10.0f, 500.0f, 500.0f}, {500.0f, 10.0f, 10.0f}};
    // Each case gets its own group key, so take 0 of the group is the one just loaded and not the
    // take of the case before.
    uint32_t key = 20;
    for (const auto& c : cases) {
        nrtools::TakeSpec spec = MoverWorldTake(24.0f);
        spec.codes[ICE::kLensLength] = {nrtools::TakeCodeOf(ICE::kLensLength, c.from),
                                        nrtools::TakeCodeOf(ICE::kLensLength, c.to)};
        spec.codes[ICE::kTangentEye] = {nrtools::TakeCodeOf(ICE::kTangentEye, 8.0f),
                                        nrtools::TakeCodeOf(ICE::kTangentEye, 0.0f)};
        ICETake* take = StartTake(key++, spec);
        ICECameraMover* mover = MakeMover(take);
        int held = 0;
        // 100 frames of 1/60 s are about 1.67 s, so the loop stays inside the two-second take.
        for (int frame = 0; frame < 100; ++frame) {
            // The take moves before the mover reads it, so the lens fetched below belongs to the
            // same moment as the camera's field of view. In the other order the two would be a
            // frame apart.
            ICEManager::Update(1.0f / 60.0f);
            mover->Update(1.0f / 60.0f);
            const float lens = take->GetFloat(ICE::kLensLength);
            // The take hands out the raw curve value, past the range; the mover does the holding.
            // The 100 merely tells the two cases apart: held at 500 looks for values above, held
            // at 10 for values below.
            const bool outside = (c.held > 100.0f) ? lens > 500.0f : lens < 10.0f;
            if (outside) {
                ++held;
                EXPECT_EQ(camera->fov, uint16_t(bFocalLengthToFov(c.held))) << c.from << " frame " << frame;
            }
        }
        // Frames inside the range check nothing, so without this count the test would pass on a
        // curve that never overshoots.
        EXPECT_GT(held, 10) << c.from << ": the curve leaves the range for part of the move";
        delete mover;
    }
}

TEST_F(IceMoverFixture, WorldTakePlacesTheCameraAndFirstUpdateIsACut)
{
    ICETake* take = StartTake(2, MoverWorldTake(24.0f));
    ICECameraMover* mover = MakeMover(take);
    mover->Update(1.0f / 60.0f);
    // Rows 0, 1 and 2 hold the forward, side and up axes, and row 3 the position.
    const bMatrix4& m = camera->matrix;
    EXPECT_FLOAT_EQ(m.At(3, 0), 10.0f);
    EXPECT_FLOAT_EQ(m.At(3, 2), 2.0f);
    EXPECT_FLOAT_EQ(m.At(0, 0), 1.0f); // forward along +x
    EXPECT_NEAR(m.At(1, 1), 1.0f, 1e-6f); // side (0, 1, 0)
    EXPECT_NEAR(m.At(2, 2), 1.0f, 1e-6f); // up (0, 0, 1)
    // A new mover has no earlier segment to compare with, so its first Update reports a cut.
    EXPECT_EQ(world->cuts, 1);
    EXPECT_FLOAT_EQ(camera->focal, 10.0f);
    // The 24 mm lens gives 2 * atan(15.96 / 24), about 67.2 degrees.
    EXPECT_NEAR(double(camera->fov) * 360.0 / 65536.0, 67.2, 0.1);
    mover->Update(1.0f / 60.0f);
    EXPECT_EQ(world->cuts, 1); // same segment: no new cut
    delete mover;
}

TEST_F(IceMoverFixture, PlayerSpaceFollowsTheCarAndNoRollKeepsTheHorizon)
{
    const float eye[3] = {-5, 0, 1}, look[3] = {0, 0, 1};
    nrtools::TakeSpec spec = nrtools::SimpleCameraTake(2.0f, eye, look, eye, look, 24.0f, 0);
    ICETake* take = StartTake(3, spec);
    ICECameraMover* mover = MakeMover(take);
    // The car at (100, 50, 0), banked 30 degrees about its forward (x) axis.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    // Rows are axes, so the eye (-5, 0, 1) maps to x = 100 - 5 = 95, y = 50 - s = 49.5 and z = c,
    // about 0.87. The position is set as well, since the anchor keeps it apart from the matrix.
    anchor->matrix = bMatrix4{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {100, 50, 0, 1}};
    anchor->position = bVector3{100, 50, 0};
    mover->Update(1.0f / 60.0f);
    EXPECT_NEAR(camera->matrix.At(3, 0), 95.0f, 1e-4f);
    EXPECT_NEAR(camera->matrix.At(3, 1), 50.0f - s, 1e-4f); // rigid in the banked frame
    delete mover;
    // Without roll the eye's height of 1 counts straight up: y stays 50 instead of 49.5, and z is
    // 1 instead of 0.87.
    spec.codes[ICE::kPlayerSpaceNoRoll] = {1};
    ICETake* level = StartTake(4, spec);
    // MakeMover replaces the anchor and camera too, so the car's pose has to be set again on the
    // new anchor.
    mover = MakeMover(level);
    anchor->matrix = bMatrix4{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {100, 50, 0, 1}};
    anchor->position = bVector3{100, 50, 0};
    mover->Update(1.0f / 60.0f);
    EXPECT_NEAR(camera->matrix.At(3, 1), 50.0f, 1e-4f);
    EXPECT_NEAR(camera->matrix.At(3, 2), 1.0f, 1e-4f);
    EXPECT_NEAR(camera->matrix.At(1, 2), 0.0f, 1e-5f); // side axis level
    delete mover;
}

TEST_F(IceMoverFixture, NoShakeLeavesTheMatrixUnchanged)
{
    ICETake* take = StartTake(5, MoverWorldTake(24.0f));
    ICECameraMover* mover = MakeMover(take);
    mover->Update(1.0f / 60.0f);
    // A copy, because the camera goes with the mover before the second matrix exists.
    const bMatrix4 plain = camera->matrix;
    // Type 0 (procedural) with amplitude 0 and a frequency: exactly the same matrix.
    nrtools::TakeSpec spec = MoverWorldTake(24.0f);
    // One segment with two keys turns the shake channel on; the amplitude codes are left unset, so
    // the only thing given is the frequency.
    spec.channels[ICE::kChShake].segmentCount = 1;
    spec.channels[ICE::kChShake].keyCount = 2;
    spec.codes[ICE::kShakeFrequency] = {nrtools::TakeCodeOf(ICE::kShakeFrequency, 1.0f),
                                        nrtools::TakeCodeOf(ICE::kShakeFrequency, 1.0f)};
    delete mover;
    ICETake* shaken = StartTake(6, spec);
    mover = MakeMover(shaken);
    mover->Update(1.0f / 60.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->matrix.Elements()[i], plain.Elements()[i]) << i;
    delete mover;
}

TEST_F(IceMoverFixture, OnlyFourteenShakeGroupsAreAttached)
{
    nrtools::TakeContextSpec shake{kCtxShake, {}};
    for (uint32_t g = 0; g < 16; ++g) {
        // The key count, 2 + g, marks each group: slot 0 must show 2 and slot 13 must show 15,
        // which proves the slots fill in load order.
        nrtools::TakeSpec s = OneChannelTake(1.0f, ICE::kChShakeData, 1, uint16_t(2 + g));
        shake.groups.push_back(nrtools::TakeGroupSpec{0, 500 + g, {s}});
    }
    LoadPayload(nrtools::WriteTakePayload({shake}));
    // The shake takes must be loaded before this, since the test reads the slots with no Update
    // between. No main take is needed for them.
    ICECameraMover* mover = MakeMover(nullptr);
    for (int slot = 0; slot < ICECameraMover::kShakeTakeCount; ++slot)
        EXPECT_EQ(mover->GetShakeTake(slot)->Channel(ICE::kChShakeData).keyCount, 2 + slot);
    delete mover;
}

TEST_F(IceMoverFixture, RecordedShakeWithRunawayTermsStaysFinite)
{
    // Shake data at the range ends (quaternion terms whose squares pass 1).
    nrtools::TakeSpec s = OneChannelTake(1.0f, ICE::kChShakeData, 1, 2);
    // With x, y and z all at 1 the squares add to 3, and a fourth term taken as sqrt(1 - 3) would
    // be NaN and spread through the matrix. The loop relies on the shake elements being numbered
    // in a row.
    for (int e = ICE::kShakeQuatX; e <= ICE::kShakePosZ; ++e)
        s.codes[e] = {nrtools::TakeCodeOf(e, 1.0f), nrtools::TakeCodeOf(e, -1.0f)};
    LoadPayload(nrtools::WriteTakePayload({{kCtxShake, {{0, 1, {s}}, {0, 2, {s}}}}}));
    nrtools::TakeSpec spec = MoverWorldTake(24.0f);
    spec.channels[ICE::kChShake].segmentCount = 1;
    spec.channels[ICE::kChShake].keyCount = 2;
    spec.codes[ICE::kShakeType] = {1};
    spec.codes[ICE::kShakeAmplitude] = {nrtools::TakeCodeOf(ICE::kShakeAmplitude, 1.0f),
                                        nrtools::TakeCodeOf(ICE::kShakeAmplitude, 1.0f)};
    spec.codes[ICE::kShakeFrequency] = spec.codes[ICE::kShakeAmplitude];
    ICETake* take = StartTake(7, spec);
    ICECameraMover* mover = MakeMover(take);
    camera->fov = uint16_t(bFocalLengthToFov(10.0f)); // a wide lens makes k > 1
    for (int i = 0; i < 20; ++i) {
        ICEManager::Update(1.0f / 60.0f);
        mover->Update(1.0f / 60.0f);
        for (int j = 0; j < 16; ++j)
            ASSERT_TRUE(std::isfinite(camera->matrix.Elements()[j]));
    }
    delete mover;
}

TEST_F(IceMoverFixture, PausedFramesAreHandedOnAtTheNextWrite)
{
    nrtools::TakeSpec spec = MoverWorldTake(24.0f);
    spec.channels[ICE::kChTime].segmentCount = 1;
    spec.channels[ICE::kChTime].keyCount = 2;
    // Time scale codes are percentages: 50 is half speed.
    spec.codes[ICE::kTimeScale] = {50, 50};
    ICETake* take = StartTake(8, spec);
    ICECameraMover* mover = MakeMover(take);
    // UpdateSim is what reads the time scale from the take and passes it to the camera; a step of
    // zero is enough.
    mover->UpdateSim(0.0f);
    EXPECT_FLOAT_EQ(mover->GetTimeScale(), 0.5f);
    EXPECT_FLOAT_EQ(camera->timeScale, 0.5f);
    mover->SetPaused(true);
    mover->Update(1.0f / 60.0f);
    mover->Update(1.0f / 60.0f);
    EXPECT_TRUE(camera->dts.empty());
    mover->SetPaused(false);
    mover->Update(1.0f / 60.0f);
    ASSERT_EQ(camera->dts.size(), 1u);
    // Three frames of 1/60 s at scale 0.5 make 1.5/60 = 0.025 s: 1/60 for the two paused frames
    // and 0.5/60 for this one. Dropping the paused time would leave 0.5/60.
    EXPECT_FLOAT_EQ(camera->dts[0], 1.0f / 60.0f + 0.5f / 60.0f);
    delete mover;
}

TEST_F(IceMoverFixture, FrozenSceneSkipsTheCamera)
{
    ScriptedScene scene;
    scene.frozen = true;
    auto* scenes = new ScriptedSceneManager;
    scenes->scene = &scene;
    ICEManager::InstallSceneManager(scenes);
    ICETake* take = StartTake(9, MoverWorldTake(24.0f));
    ICECameraMover* mover = MakeMover(take);
    mover->Update(1.0f / 60.0f);
    // The camera records a time step for each write, so an empty list means the mover wrote
    // nothing.
    EXPECT_TRUE(camera->dts.empty());
    delete mover;
    // The manager points at the local scene, so it is taken out before that scene goes out of
    // scope.
    ICEManager::InstallSceneManager(nullptr);
}
