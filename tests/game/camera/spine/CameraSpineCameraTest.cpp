// The render camera, the mover base and the smoothing primitives.
#include "CameraSpineTestSupport.h"

#include "game/camera/spine/CameraSmoothing.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/world/WCollider.h"

#include <cmath>
#include <cstring>

namespace {

using camspine::SpineFixture;

// Builds a look-at matrix with z as up, so the eye and the target must not lie on one vertical
// line. All callers here look level.
bMatrix4 SpineCamLook(const bVector3& eye, const bVector3& at)
{
    bMatrix4 m;
    CameraLookAt(&m, eye, at, bVector3{0.0f, 0.0f, 1.0f});
    return m;
}

TEST(CameraSpineCamera, StartsAboveTheOriginLookingDown)
{
    Camera camera;
    EXPECT_NEAR(camera.current.position.z, 1200.0f, 1e-3f);
    EXPECT_NEAR(camera.current.direction.z, -1.0f, 1e-6f);
    // Angles count 65536 to a full turn, about 182.04 to a degree, so 14017 is 77 degrees cut to a
    // whole number.
    EXPECT_EQ(camera.current.fieldOfView, 14017);
    EXPECT_EQ(camera.current.farClip, 3000.0f);
    // Before any matrix is set the last step reads 1, not 0.
    EXPECT_EQ(camera.lastDt, 1.0f);
    EXPECT_EQ(camera.rates.position.z, 0.0f);
}

TEST(CameraSpineCamera, ShrinkingFieldOfViewGivesSignedRate)
{
    Camera camera;
    const bMatrix4 m = SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0});
    camera.SetCameraMatrix(m, 1.0f / 60.0f);
    // The blocks are filled by hand and UpdateRates is called directly, so the rate comes from
    // these two values alone.
    camera.current.fieldOfView = 14000; // was 14017 in the previous block after the next copy
    camera.previous.fieldOfView = 14017;
    camera.UpdateRates(1.0f / 60.0f);
    // (14000 - 14017) * 60 = -1020. The field is an unsigned 16-bit angle, so the rate is stored
    // wrapped round and must be read back as signed.
    EXPECT_EQ(int16_t(camera.rates.fieldOfView), -1020);
}

TEST(CameraSpineCamera, ResetHistoryZeroesEveryRate)
{
    Camera camera;
    camera.SetCameraMatrix(SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0}), 1.0f / 60.0f);
    camera.current.focalDistance = 30.0f;
    // Makes the next matrix a cut instead of a movement. Without it the 50-unit jump in 1/60 s
    // would read as 3000 units a second.
    camera.ResetHistory();
    camera.SetCameraMatrix(SpineCamLook(bVector3{50, 0, 0}, bVector3{60, 5, 0}), 1.0f / 60.0f);
    EXPECT_EQ(camera.lastDt, 1.0f);
    // The request is used up by one matrix, so the frame after a cut has ordinary rates again.
    EXPECT_FALSE(camera.resetHistory);
    const CameraParams& r = camera.rates;
    EXPECT_EQ(r.position, (bVector3{0, 0, 0}));
    EXPECT_EQ(r.direction, (bVector3{0, 0, 0}));
    EXPECT_EQ(r.target, (bVector3{0, 0, 0}));
    EXPECT_EQ(r.focalDistance, 0.0f);
    EXPECT_EQ(r.fieldOfView, 0);
}

TEST(CameraSpineCamera, MovingCameraHasPositionRate)
{
    Camera camera;
    camera.SetCameraMatrix(SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0}), 0.5f);
    camera.SetCameraMatrix(SpineCamLook(bVector3{10, 0, 0}, bVector3{11, 0, 0}), 0.5f);
    EXPECT_NEAR(camera.current.position.x, 10.0f, 1e-4f);
    // 10 units in 0.5 s is 20 units a second.
    EXPECT_NEAR(camera.rates.position.x, 20.0f, 1e-3f);
    EXPECT_NEAR(camera.current.direction.x, 1.0f, 1e-6f);
    // The matrix carries no distance to the point looked at, so the target is not x = 11. It is
    // set 10 units ahead of the eye, at 10 + 10 = 20.
    EXPECT_NEAR(camera.current.target.x, 20.0f, 1e-3f);
}

TEST(CameraSpineCamera, FrozenCameraChangesNoBlock)
{
    Camera camera;
    camera.SetCameraMatrix(SpineCamLook(bVector3{1, 2, 3}, bVector3{5, 2, 3}), 0.25f);
    const Camera before = camera;
    // A global flag, so it must be cleared again before the test ends or later tests would find
    // their cameras stuck.
    CameraFrozen = true;
    camera.SetCameraMatrix(SpineCamLook(bVector3{100, 0, 0}, bVector3{0, 0, 0}), 1.0f / 60.0f);
    CameraFrozen = false;
    EXPECT_EQ(std::memcmp(&before.current, &camera.current, sizeof(CameraParams)), 0);
    EXPECT_EQ(std::memcmp(&before.previous, &camera.previous, sizeof(CameraParams)), 0);
    EXPECT_EQ(std::memcmp(&before.rates, &camera.rates, sizeof(CameraParams)), 0);
    // The step length is held as well: it stays at the 0.25 of the last matrix accepted.
    EXPECT_EQ(camera.lastDt, 0.25f);
}

TEST(CameraSpineCamera, BlendWithZeroTimeNeverStarts)
{
    for (bool spring : {false, true}) {
        Camera camera;
        camera.blend.Start(camera, 0.0f, spring);
        EXPECT_FALSE(camera.blend.active);
        camera.blendEnabled = true;
        camera.SetCameraMatrix(SpineCamLook(bVector3{3, 0, 0}, bVector3{4, 0, 0}), 1.0f / 60.0f);
        EXPECT_FALSE(camera.blend.active);
        // With no blend running the new matrix takes effect in the same frame, for the spring and
        // the linear kind alike.
        EXPECT_NEAR(camera.current.position.x, 3.0f, 1e-4f);
    }
}

TEST(CameraSpineCamera, LinearBlendEasesFromOldPlaceAndEnds)
{
    Camera camera;
    camera.blendEnabled = true;
    camera.SetCameraMatrix(SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0}), 1.0f);
    // The camera starts at a height of 1200, so the first matrix leaves a large rate behind. The
    // reset and the repeated matrix clear it, and the blend starts from rest.
    camera.ResetHistory();
    camera.SetCameraMatrix(SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0}), 1.0f / 60.0f);
    camera.blend.Start(camera, 0.5f, false);
    ASSERT_TRUE(camera.blend.active);
    camera.SetCameraMatrix(SpineCamLook(bVector3{100, 0, 0}, bVector3{101, 0, 0}), 1.0f / 60.0f);
    // The first blended frame is still close to the old place.
    EXPECT_LT(camera.current.position.x, 10.0f);
    // Above zero means the blend moves in its very first frame instead of holding the old place.
    EXPECT_GT(camera.current.position.x, 0.0f);
    int frames = 0;
    // The cap, ten seconds of frames for a half-second blend, makes a blend that never ends fail
    // the test instead of hanging it.
    while (camera.blend.active && frames < 600) {
        camera.SetCameraMatrix(SpineCamLook(bVector3{100, 0, 0}, bVector3{101, 0, 0}), 1.0f / 60.0f);
        ++frames;
    }
    EXPECT_FALSE(camera.blend.active);
    EXPECT_NEAR(camera.current.position.x, 100.0f, 0.5f);
}

TEST(CameraSpineCamera, SpringsStepOneSixtiethWhateverTheFrameTime)
{
    float a = 1.0f, av = 0.0f, b = 1.0f, bv = 0.0f;
    SmoothCD(&a, &av, 0.0f, 0.5f); // as in a 1/60 s frame
    SmoothCD(&b, &bv, 0.0f, 0.5f); // the same call made for a 1/10 s frame
    // SmoothCD takes no time step, so the results are equal to the last bit, not just close.
    EXPECT_EQ(a, b);
    EXPECT_EQ(av, bv);
    // Blends driven at different frame times advance alike per frame.
    Camera c1, c2;
    for (Camera* c : {&c1, &c2}) {
        c->blendEnabled = true;
        c->blend.Start(*c, 1.0f, false);
    }
    c1.SetCameraMatrix(SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0}), 1.0f / 60.0f);
    c2.SetCameraMatrix(SpineCamLook(bVector3{0, 0, 0}, bVector3{1, 0, 0}), 0.1f);
    // The weight grows per call, not per second. A blend therefore takes longer in real time when
    // frames are slow: at 0.1 s a frame, six times as long as at 1/60 s.
    EXPECT_EQ(c1.blend.weight, c2.blend.weight);
    float v = 0.0f, x = 5.0f;
    // A smoothing time of zero lands on the target in one call.
    SmoothCD(&x, &v, 2.0f, 0.0f);
    EXPECT_EQ(x, 2.0f);
}

TEST(CameraSpineCamera, NoiseMatchesItsLattice)
{
    // Hashes a whole number to a value from -1 to 1; for 0 it gives about -0.2818. The arithmetic
    // is unsigned because the products overflow, which is defined for unsigned numbers only.
    auto h = [](int32_t n) {
        const uint32_t un = uint32_t(n);
        const uint32_t m = (un << 13) ^ un;
        const uint32_t r = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
        return 1.0f - float(r) * (1.0f / 1073741824.0f);
    };
    // On whole numbers the noise must be the hash itself, with no interpolation error, for
    // negative numbers as well.
    for (int n : {-3, -1, 0, 1, 7, 1000})
        EXPECT_EQ(bNoise1D(float(n)), h(n)) << n;
    // Half way between -1 and 0, so the lower lattice point must come from rounding down. Cutting
    // towards zero would pick 0 and blend the wrong pair.
    EXPECT_FLOAT_EQ(bNoise1D(-0.5f), 0.5f * h(-1) + 0.5f * h(0));
    // NaN is answered with zero, so it does not spread into a camera matrix.
    EXPECT_EQ(bNoise1D(NAN), 0.0f);
}

TEST(CameraSpineCamera, ShakeWithoutAmplitudeLeavesMatrix)
{
    Camera camera;
    bMatrix4 m = SpineCamLook(bVector3{1, 2, 3}, bVector3{9, 2, 3});
    const bMatrix4 before = m;
    camera.ApplyShake(&m, 3.7f, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.Elements()[i], before.Elements()[i], 1e-6f);
    EXPECT_EQ(camera.shakeMagnitude, 0.0f);
    // A single non-zero amplitude on one axis is enough to raise the magnitude.
    camera.current.positionShake[0].amplitude = bVector3{1.0f, 0.0f, 0.0f};
    camera.ApplyShake(&m, 3.7f, 1.0f);
    EXPECT_GT(camera.shakeMagnitude, 0.0f);
}

// ---- smoothing ----

TEST(CameraSpineSmoothing, AverageKeepsTheLastSamples)
{
    tAverage<bVector3> average(5);
    EXPECT_EQ(average.GetKind(), 16);
    average.Record(bVector3{2, 0, 0});
    average.Record(bVector3{4, 0, 0});
    // (2 + 4) / 2 = 3. Dividing by the five slots would give 1.2 while the buffer is still
    // filling.
    EXPECT_FLOAT_EQ(average.GetAverage().x, 3.0f); // divides by the number recorded
    // Seven samples go into five slots, so the first two are overwritten and x holds 6, 8, 10, 12
    // and 14. The sum is checked because it does not depend on slot order.
    for (int i = 3; i <= 7; ++i)
        average.Record(bVector3{float(2 * i), float(i), 0});
    EXPECT_EQ(average.GetCount(), 5);
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i)
        sum += average.GetSample(i).x;
    EXPECT_FLOAT_EQ(sum, 2 * (3 + 4 + 5 + 6 + 7));
    EXPECT_FLOAT_EQ(average.GetAverage().x, 10.0f);
    EXPECT_FLOAT_EQ(average.GetAverage().y, 5.0f);
    // Adding up the stored samples afresh must agree with the average kept while recording.
    average.Recalculate();
    EXPECT_FLOAT_EQ(average.GetAverage().x, 10.0f);
}

TEST(CameraSpineSmoothing, FreshAverageRecalculatesToZero)
{
    tAverage<bVector3> average(4);
    // With nothing recorded the count is zero, and a plain division would give NaN.
    average.Recalculate();
    EXPECT_EQ(average.GetAverage(), (bVector3{0, 0, 0}));
    EXPECT_FALSE(std::isnan(average.GetAverage().x));
}

TEST(CameraSpineSmoothing, CubicFollowers)
{
    DC::Cubic1D c;
    c.SetDuration(0.0f);
    c.SetTarget(5.0f);
    // State 2 follows a new target and 0 means at rest. Even with a zero duration the value moves
    // only on the next Update.
    EXPECT_EQ(c.state, 2);
    c.Update(1.0f / 60.0f);
    EXPECT_EQ(c.value, 5.0f);
    EXPECT_EQ(c.state, 0);
    c.SetTarget(5.0f); // equal to the value: stays at rest
    EXPECT_EQ(c.state, 0);
    c.SetDuration(1.0f);
    c.SetTarget(6.0f);
    c.Update(0.5f);
    EXPECT_GT(c.value, 5.0f);
    EXPECT_LT(c.value, 6.0f);
    // 0.5 + 0.6 passes the one-second duration, so the value must stop exactly on the target and
    // not run on along the curve.
    c.Update(0.6f);
    EXPECT_EQ(c.value, 6.0f);
    DC::Cubic3D v;
    v.SetDuration(0.5f);
    v.SetTarget(1, 2, 3);
    // Snap takes the value to the target without any Update.
    v.Snap();
    EXPECT_EQ(v.Value(), (bVector3{1, 2, 3}));
}

TEST(CameraSpineSmoothing, LinearTableEnds)
{
    const float values[3] = {1.0f, 3.0f, 7.0f};
    // Three values spread evenly over 0 to 10 sit at 0, 5 and 10. So 2.5 is half way from 1 to 3
    // and gives 2, and 7.5 gives 5.
    const LinearTable t = LinearTable::Make(values, 3, 0.0f, 10.0f);
    struct Case {
        // Outside the range the end values hold: -0.1 must give 1, not the 0.96 that extending the
        // first segment would give.
        float x, want;
    } cases[] = {{-5.0f, 1.0f}, {-0.1f, 1.0f}, {0.0f, 1.0f}, {2.5f, 2.0f}, {7.5f, 5.0f}, {10.0f, 7.0f}, {99.0f, 7.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(t.Lookup(c.x), c.want) << c.x;
}

// ---- the mover base ----

class CameraSpineMoverTest : public SpineFixture {};

// The constructor puts a mover on its view ahead of those already there, and the view answers with
// the first. Enable and Disable may be repeated without adding or removing twice.
TEST_F(CameraSpineMoverTest, LaterMoverIsActiveUntilDisabled)
{
    CameraMover first(EVIEW_PLAYER1, CameraMover::kDriving);
    CameraMover second(EVIEW_PLAYER1, CameraMover::kTrackCar);
    eView* view = eGetView(EVIEW_PLAYER1);
    EXPECT_EQ(view->GetCameraMover(), &second);
    EXPECT_EQ(view->CameraMovers().size(), 2u);
    second.Disable();
    EXPECT_EQ(view->GetCameraMover(), &first);
    second.Disable(); // a disabled mover stays out
    EXPECT_EQ(view->CameraMovers().size(), 1u);
    first.Enable(); // an enabled mover stays once
    EXPECT_EQ(view->CameraMovers().size(), 1u);
    second.Enable();
    EXPECT_EQ(view->GetCameraMover(), &second);
}

TEST_F(CameraSpineMoverTest, CameraWordIsCarriedAcrossDetach)
{
    Camera* camera = GetViewCamera(EVIEW_PLAYER1);
    camera->moverStateWord = 7;
    CameraMover mover(EVIEW_PLAYER1, CameraMover::kDriving);
    camera->moverStateWord = 9;
    mover.Disable();
    // Disable saves the word as it stands at that moment, 9, not the 7 present when the mover was
    // made.
    EXPECT_EQ(mover.GetSavedCameraWord(), 9u);
    camera->moverStateWord = 1;
    CameraFrozen = true;
    mover.Enable();
    // Unfrozen, Enable would have put the saved 9 back.
    EXPECT_EQ(camera->moverStateWord, 1u); // frozen: untouched
    CameraFrozen = false;
    mover.Disable();
    camera->moverStateWord = 2;
    mover.Enable();
    // The second Disable saved 1, so Enable overwrites the 2 set in between.
    EXPECT_EQ(camera->moverStateWord, 1u);
}

TEST_F(CameraSpineMoverTest, ViewLayoutFollowsTheMovers)
{
    // Differs from the base only in reporting an inside view, which together with a live mirror
    // mover selects mode 2 below.
    struct InsideMover : CameraMover {
        using CameraMover::CameraMover;
        bool IsOutsideView() const override { return false; }
    };
    {
        CameraMover p1(EVIEW_PLAYER1, CameraMover::kDriving);
        EXPECT_EQ(RenderViews::AutomaticMode(), 1);
        CameraMover p2(EVIEW_PLAYER2, CameraMover::kDriving);
        EXPECT_EQ(RenderViews::AutomaticMode(), 3);
    }
    // Both movers went out of scope, and their destructors took them off their views.
    EXPECT_EQ(RenderViews::AutomaticMode(), 0);
    CameraMover mirror(EVIEW_PLAYER1_RVM, CameraMover::kRearViewMirror);
    InsideMover inside(EVIEW_PLAYER1, CameraMover::kDriving);
    EXPECT_EQ(RenderViews::ChooseMode(), 2);
}

TEST_F(CameraSpineMoverTest, RendererReadsTheCameraOfTheFirstMover)
{
    CameraMover mover(EVIEW_PLAYER1, CameraMover::kDriving);
    EXPECT_EQ(mover.GetViewCamera()->current.nearClip, 0.5f);
    const bMatrix4 m = SpineCamLook(bVector3{10, 20, 3}, bVector3{30, 20, 3});
    mover.GetViewCamera()->SetCameraMatrix(m, 1.0f / 60.0f);
    const eCameraMover* seen = eGetView(EVIEW_PLAYER1)->GetCameraMover();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->GetType(), 1);
    const eCamera* camera = seen->GetCamera();
    ASSERT_NE(camera, nullptr);
    // The render side's own camera must receive the same matrix bit for bit, since it reads that
    // one and not the camera blocks.
    EXPECT_EQ(std::memcmp(&camera->matrix, &m, sizeof m), 0);
    EXPECT_EQ(camera->fieldOfView, 14017);
    EXPECT_EQ(mover.GetAnchorWorldID(), 0u);
    // Without an anchor the target is a pointer into the camera's current block, not a copy, so
    // its value changes with each new matrix.
    EXPECT_EQ(mover.GetTargetPosition(), &mover.GetViewCamera()->current.target);
}

TEST_F(CameraSpineMoverTest, MoverWithoutViewStaysOff)
{
    CameraMover mover(-1, CameraMover::kTrackCar);
    EXPECT_EQ(mover.GetView(), nullptr);
    EXPECT_EQ(mover.GetViewCamera(), nullptr);
    // Enable does nothing when there is no view to join. The getters then give null, so callers
    // have to check before using them.
    mover.Enable();
    EXPECT_FALSE(mover.IsEnabled());
    EXPECT_EQ(mover.GetTargetPosition(), nullptr);
    EXPECT_EQ(mover.GetCamera(), nullptr);
}

TEST_F(CameraSpineMoverTest, FreeCameraCountsDebugAndTrackCar)
{
    const int before = CameraMover::FreeCameraCount();
    const int colliders = WCollider::LiveCount();
    {
        CameraMover a(-1, CameraMover::kDebug);
        CameraMover b(-1, CameraMover::kTrackCar);
        CameraMover c(-1, CameraMover::kDriving);
        // The debug and the track-car movers count and the driving one does not: two of three.
        // They count from construction, even though none of them has a view.
        EXPECT_EQ(CameraMover::FreeCameraCount(), before + 2);
        EXPECT_EQ(WCollider::LiveCount(), colliders + 3); // each has its own probe
        EXPECT_NE(a.GetCollider(), b.GetCollider());
    }
    // Compared with the counts taken at the start, since movers and colliders from elsewhere may
    // be alive.
    EXPECT_EQ(CameraMover::FreeCameraCount(), before);
    EXPECT_EQ(WCollider::LiveCount(), colliders);
}

} // namespace
