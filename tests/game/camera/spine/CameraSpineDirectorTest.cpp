// The camera directors, their decision rule and requests, the actions, and the anchor.
#include "CameraSpineTestSupport.h"

#include "game/camera/public/ICameras.h"
#include "game/camera/spine/CDAction.h"
#include "game/camera/spine/RaceStartCameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/engine/TestAttributeDatabase.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/render/device/ePublishedView.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using camspine::SpineFixture;

constexpr float kDirFrame = 1.0f / 60.0f;

class CameraSpineDirectorTest : public SpineFixture {
protected:
    // The directors' tests frame the car with the stand-in follow mover (6 m behind, without
    // attribute data); the driving camera itself is tested with its settings loaded.
    void SetUp() override
    {
        SpineFixture::SetUp();
        mDrivingMaker = SetCameraMoverMaker(CameraMover::kDriving, nullptr);
    }
    void TearDown() override
    {
        SetCameraMoverMaker(CameraMover::kDriving, mDrivingMaker);
        SpineFixture::TearDown();
    }
    CameraMoverMaker mDrivingMaker = nullptr;
    void DirectorFrames(int n)
    {
        for (int i = 0; i < n; ++i) {
            CameraAI::Director::UpdateAll(kDirFrame);
            CameraAI::UpdateMovers(kDirFrame);
        }
    }
    CameraAI::Director* Dir(int view = 1) { return CameraAI::Director::FindByView(view); }
};

TEST_F(CameraSpineDirectorTest, FirstFrameGivesTheViewItsDrivingCamera)
{
    services.AddPlayer(1, 42, 100.0f);
    DirectorFrames(1);
    ASSERT_NE(Dir(), nullptr);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    EXPECT_TRUE(GetViewCamera(1)->blendEnabled);
    const eCameraMover* mover = eGetView(EVIEW_PLAYER1)->GetCameraMover();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->GetType(), CameraMover::kDriving);
    EXPECT_EQ(static_cast<const CameraMover*>(mover)->GetAnchorWorldID(), 42u);
    // The mirror view has its mover, and the camera frames the car.
    ASSERT_NE(eGetView(EVIEW_PLAYER1_RVM)->GetCameraMover(), nullptr);
    EXPECT_EQ(eGetView(EVIEW_PLAYER1_RVM)->GetCameraMover()->GetType(), CameraMover::kRearViewMirror);
    EXPECT_NEAR(GetViewCamera(1)->current.position.x, 94.0f, 0.5f);
    ASSERT_EQ(services.recorded.size(), 1u);
    EXPECT_EQ(services.recorded[0], "1:CDActionDrive");
}

TEST_F(CameraSpineDirectorTest, NoCarNoAction)
{
    services.players[1] = CameraAI::ViewPlayer{true, 0, 0};
    DirectorFrames(3);
    ASSERT_NE(Dir(), nullptr);
    EXPECT_EQ(Dir()->GetCurrent(), nullptr);
    EXPECT_STREQ(Dir()->GetDesired().name, "CDActionDrive");
}

TEST_F(CameraSpineDirectorTest, CopRequestTimeline)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    services.sounds.clear();
    IVehicle* cop = services.AddCop(60, -30.0f);
    Dir()->TrackCop(cop);
    EXPECT_EQ(services.sounds, std::vector<int>{1});
    Dir()->TrackCop(cop); // guarded while running: no sound, no restart
    EXPECT_EQ(services.sounds.size(), 1u);
    int frame = 0, firstCop = -1, lastCop = -1;
    for (; frame < 200; ++frame) {
        DirectorFrames(1);
        const bool cop = std::strcmp(CurrentName(1), "CDActionTrackCop") == 0;
        if (cop && firstCop < 0)
            firstCop = frame;
        if (cop)
            lastCop = frame;
        if (!cop && firstCop >= 0)
            break;
    }
    // 0.5 s of no change, then 2 s of the cop shot.
    EXPECT_NEAR(firstCop * kDirFrame, 0.5, 1.5 * kDirFrame);
    EXPECT_NEAR((lastCop - firstCop + 1) * kDirFrame, 2.0, 1.5 * kDirFrame);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    auto* drive = dynamic_cast<CameraAI::CDActionDrive*>(Dir()->GetCurrent());
    ASSERT_NE(drive, nullptr);
    EXPECT_NEAR(drive->GetFadeIn(), 0.5f - kDirFrame, 1e-4f); // began with the 0.5 s fade-in
    EXPECT_FALSE(Dir()->GetTransition()); // cleared after the switch
    EXPECT_EQ(Dir()->GetCopTimer(), 0.0f);
}

TEST_F(CameraSpineDirectorTest, OpponentRequestPostsInItsLastMoment)
{
    services.AddPlayer(1, 42);
    int opponentTag = 0;
    IVehicle* opponent = reinterpret_cast<IVehicle*>(&opponentTag);
    services.vehicleIds[opponent] = 77;
    services.PlaceBody(77, 50.0f);
    DirectorFrames(1);
    Dir()->TrackOpponent(opponent, 3.0f);
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionTrackOpponent");
    auto* shot = dynamic_cast<CameraAI::CDFollowAction*>(Dir()->GetCurrent());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->HeldWorldId(), 77u);
    // The roadside camera was placed for the opponent's car, 50 m from the player's: its first
    // picture stands beside the opponent and looks at it.
    const CameraParams& first = GetViewCamera(1)->current;
    EXPECT_LT(std::fabs(first.position.x - 50.0f), 15.0f) << first.position.x;
    EXPECT_GT(first.direction.x * (50.0f - first.position.x) + first.direction.y * (0.0f - first.position.y), 0.0f);
    const uint32_t finished = UCrc32::Constant("MPostBossFlowCameraFinished");
    int frames = 1, posts = 0, postFrames = 0;
    while (std::strcmp(CurrentName(1), "CDActionTrackOpponent") == 0 && frames < 400) {
        const size_t before = services.posts.size();
        DirectorFrames(1);
        ++frames;
        for (size_t i = before; i < services.posts.size(); ++i)
            if (services.posts[i] == finished)
                ++posts;
        if (services.posts.size() > before)
            ++postFrames;
    }
    EXPECT_NEAR(frames * kDirFrame, 3.0, 2 * kDirFrame);
    EXPECT_GE(posts, 4); // about 0.07 s of decisions
    EXPECT_LE(posts, 5);
    EXPECT_EQ(posts, postFrames); // once per decision
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    auto* drive = dynamic_cast<CameraAI::CDActionDrive*>(Dir()->GetCurrent());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetFadeIn(), 0.0f); // no fade-in after an opponent shot
    EXPECT_EQ(Dir()->GetOpponent(), nullptr);
}

TEST_F(CameraSpineDirectorTest, CinematicDuringTrackCarReturnsToDriving)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    Dir()->TrackCarAfterCrash(3.0f);
    EXPECT_STREQ(CurrentName(1), "CDActionTrackCar");
    EXPECT_EQ(CameraAI::GetTrackCarReason(), 3);
    // The seam tells the driver which camera places the view: the track-car shot's, the scene's,
    // then the driving camera's again.
    EXPECT_EQ(GetCameraSeam().GetPlayerViewMoverType(), CameraMover::kTrackCar);
    DirectorFrames(10);
    services.icePending = true;
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionIce");
    EXPECT_EQ(GetCameraSeam().GetPlayerViewMoverType(), CameraMover::kUserIce);
    EXPECT_EQ(Dir()->GetTrackCarTimer(), 0.0f);
    DirectorFrames(30);
    services.icePending = false;
    services.posts.clear();
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    EXPECT_EQ(GetCameraSeam().GetPlayerViewMoverType(), CameraMover::kDriving);
    ASSERT_FALSE(services.posts.empty());
    EXPECT_EQ(services.posts[0], UCrc32::Constant("MICECameraFinished"));
    auto* drive = dynamic_cast<CameraAI::CDActionDrive*>(Dir()->GetCurrent());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetFadeIn(), 0.0f); // the zeroed track-car timer gave no fade-in
    DirectorFrames(300);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
}

TEST_F(CameraSpineDirectorTest, CinematicEndInFrontEndGoesToFrontEnd)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    services.icePending = true;
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionIce");
    services.icePending = false;
    services.gameState = 3;
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionFE");
}

TEST_F(CameraSpineDirectorTest, PausedGameplayHoldsTheTimers)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    services.gameplayPaused = true;
    Dir()->TrackCarAirborne(1.0f);
    DirectorFrames(120);
    EXPECT_EQ(Dir()->GetTrackCarTimer(), 1.0f);
    EXPECT_STREQ(CurrentName(1), "CDActionTrackCar");
    services.simPaused = true; // the cop timer follows the other pause test
    Dir()->TrackCop(services.AddCop(60, -30.0f));
    DirectorFrames(10);
    EXPECT_EQ(Dir()->GetCopTimer(), 2.5f);
    services.simPaused = false;
    DirectorFrames(10);
    EXPECT_LT(Dir()->GetCopTimer(), 2.5f);
    services.gameplayPaused = false;
    DirectorFrames(61);
    EXPECT_NE(std::strcmp(CurrentName(1), "CDActionTrackCar"), 0);
}

// The traffic centre is given in simulation axes (rows side, up, forward, position), while the
// followed body reaches the camera in render axes: a car at simulation (0, 0, 188) heading along
// simulation +x, moving at 10 m/s, is that car again for the driving and the track-car shots.
TEST_F(CameraSpineDirectorTest, TheTrafficCentreIsTheFollowedCarInSimulationAxes)
{
    services.AddPlayer(1, 42);
    // Render rows: forward, left, up, position; a simulation vector s is the render (s.z, -s.x, s.y).
    CameraAI::BodyState body;
    bIdentityMatrix(&body.matrix);
    const float rows[4][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {188, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            body.matrix.At(r, c) = rows[r][c];
    body.velocity = bVector3{0, -10, 0};
    services.bodies[42] = body;
    DirectorFrames(1);
    const float expected[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 188, 1}};
    const auto check = [&](ITrafficCenter* centre) {
        ASSERT_NE(centre, nullptr);
        bMatrix4 m;
        bVector3 v{0, 0, 0};
        ASSERT_TRUE(centre->GetTrafficCenter(&m, &v));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(m.At(r, c), expected[r][c]) << r << "," << c;
        EXPECT_FLOAT_EQ(v.x, 10.0f);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
    };
    ASSERT_STREQ(CurrentName(1), "CDActionDrive");
    check(dynamic_cast<CameraAI::CDActionDrive*>(Dir()->GetCurrent()));
    Dir()->TrackCarAfterCrash(3.0f);
    ASSERT_STREQ(CurrentName(1), "CDActionTrackCar");
    check(dynamic_cast<CameraAI::CDFollowAction*>(Dir()->GetCurrent()));
}

TEST_F(CameraSpineDirectorTest, SetActionWithTheRunningNameDoesNothing)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    CameraAI::Action* before = Dir()->GetCurrent();
    CameraAI::SetActionForView(1, "CDActionDrive");
    EXPECT_EQ(Dir()->GetCurrent(), before);
    EXPECT_EQ(services.recorded.size(), 1u);
    CameraAI::SetActionForView(1, "CDActionNoSuchThing"); // no creator: nothing changes
    EXPECT_EQ(Dir()->GetCurrent(), before);
    CameraAI::SetActionForView(1, "CDActionShowcase");
    EXPECT_STREQ(CurrentName(1), "CDActionShowcase");
    CameraAI::SetActionForView(2, "CDActionShowcase"); // no director on view 2
}

// The race-start camera asks for no successor: set by name it keeps the view until another request,
// standing on the director's race-start place (the origin, facing along x).
TEST_F(CameraSpineDirectorTest, ARaceStartCameraSetByNameKeepsTheView)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    CameraAI::SetActionForView(1, "CDActionRaceStart");
    ASSERT_STREQ(CurrentName(1), "CDActionRaceStart");
    DirectorFrames(30);
    EXPECT_STREQ(CurrentName(1), "CDActionRaceStart");
    const auto* mover = dynamic_cast<const RaceStartCameraMover*>(Dir()->GetCurrent()->GetCameraMover());
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->GetHeading(), 0);
    CameraAI::SetActionForView(1, "CDActionDrive");
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
}

TEST_F(CameraSpineDirectorTest, SecondPlayerDirectorComesAndGoes)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    EXPECT_EQ(CameraAI::Director::Count(), 1);
    services.AddPlayer(2, 43, 30.0f);
    EXPECT_EQ(Dir(2), nullptr);
    DirectorFrames(1);
    ASSERT_NE(Dir(2), nullptr);
    EXPECT_STREQ(CurrentName(2), "CDActionDrive");
    EXPECT_EQ(RenderViews::AutomaticMode(), 3);
    EXPECT_EQ(CameraAI::Director::FindByWorldID(43), Dir(2));
    services.players.erase(2);
    DirectorFrames(1);
    EXPECT_EQ(Dir(2), nullptr);
    EXPECT_EQ(CameraAI::Director::Count(), 1);
    EXPECT_EQ(eGetView(EVIEW_PLAYER2)->GetCameraMover(), nullptr);
}

TEST_F(CameraSpineDirectorTest, ResetReturnsToDrivingAndClearsTimers)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    Dir()->TrackCarAfterCrash(5.0f);
    Dir()->TrackCop(services.AddCop(60, -30.0f));
    CameraAI::Director::ResetAll();
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    EXPECT_EQ(Dir()->GetTrackCarTimer(), 0.0f);
    EXPECT_EQ(Dir()->GetCopTimer(), 0.0f);
}

TEST_F(CameraSpineDirectorTest, EndTrackCarExpiresAShortShot)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    Dir()->TrackCarAirborne(0.8f);
    Dir()->EndTrackCar();
    EXPECT_EQ(Dir()->GetTrackCarTimer(), -1.0f);
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    Dir()->TrackCarAtSpeed();
    EXPECT_EQ(CameraAI::GetTrackCarReason(), 1);
    Dir()->EndTrackCar(); // 2 s left: the shot goes on
    EXPECT_EQ(Dir()->GetTrackCarTimer(), 2.0f);
}

TEST_F(CameraSpineDirectorTest, NisExitBlendStartsOnTheWayBackToDriving)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    services.icePending = true;
    DirectorFrames(1);
    services.icePending = false;
    CameraAI::SetNISExitBlend(1.5f);
    DirectorFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    EXPECT_EQ(CameraAI::GetNISExitBlend(), 0.0f);
    EXPECT_TRUE(GetViewCamera(1)->blend.active);
}

TEST_F(CameraSpineDirectorTest, DeletedCarLeavesWorldIdZero)
{
    services.AddPlayer(1, 42);
    DirectorFrames(2);
    auto* drive = dynamic_cast<CameraAI::CDActionDrive*>(Dir()->GetCurrent());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetAnchor()->mWorldID, 42u);
    CameraAI::NotifyBodyGone(42);
    EXPECT_EQ(drive->GetAnchor()->mWorldID, 0u);
    services.bodies.erase(42);
    DirectorFrames(5); // every mover copes with a car that is not there
    EXPECT_EQ(drive->GetAnchor()->mWorldID, 0u);
    EXPECT_EQ(static_cast<CameraMover*>(eGetView(1)->GetCameraMover())->GetAnchorWorldID(), 0u);
    bMatrix4 m;
    bVector3 v;
    EXPECT_FALSE(drive->GetTrafficCenter(&m, &v));
    services.PlaceBody(42, 5.0f); // the car comes back: bound again
    DirectorFrames(1);
    EXPECT_EQ(drive->GetAnchor()->mWorldID, 42u);
    EXPECT_TRUE(drive->GetTrafficCenter(&m, &v));
}

TEST_F(CameraSpineDirectorTest, CopShotSeesThePreviousMover)
{
    services.AddPlayer(1, 42);
    DirectorFrames(1);
    Dir()->TrackCopInView(services.AddCop(60, -30.0f));
    DirectorFrames(40);
    auto* cop = dynamic_cast<CameraAI::CDActionTrackCop*>(Dir()->GetCurrent());
    ASSERT_NE(cop, nullptr);
    EXPECT_TRUE(cop->PreviousWasOutside());
    EXPECT_TRUE(Seam<ICameras>::Get().IsCopCamShotActive());
}

TEST_F(CameraSpineDirectorTest, SeamRunsTheDirectorsAndPublishesTheView)
{
    services.AddPlayer(1, 42, 200.0f);
    ICameras& cameras = Seam<ICameras>::Get();
    ASSERT_EQ(&cameras, static_cast<ICameras*>(&GetCameraSeam()));
    ePublishedView::Withdraw();
    {
        ECameraUpdate frame(kDirFrame); // the frame's camera update runs the directors and movers
    }
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    ASSERT_NE(ePublishedView::Get(), nullptr);
    EXPECT_NEAR(ePublishedView::Get()->position.x, 194.0f, 0.5f);
    bVector3 position{}, forward{};
    ASSERT_TRUE(cameras.GetActiveCamera(&position, &forward));
    EXPECT_GT(forward.x, 0.9f);
    uint32_t target = 0;
    ASSERT_TRUE(cameras.GetCameraMover(0, &position, &target));
    EXPECT_FALSE(cameras.GetCameraMover(1, &position, &target));
    int vehicleTag = 0;
    IVehicle* vehicle = reinterpret_cast<IVehicle*>(&vehicleTag);
    services.vehicleIds[vehicle] = 42;
    GetViewCamera(1)->resetHistory = false;
    cameras.ResetFollowCamera(vehicle); // after a teleport: no rates across the jump
    EXPECT_TRUE(GetViewCamera(1)->resetHistory);
    ePublishedView::Withdraw();
}

// Where a world point lies in the view's picture, through the matrices the renderer built for it:
// the car the camera follows from 6 m behind lies in the middle across, a point to the car's left
// (world x negative) lies left of it, one above it higher up, and a point behind the camera is not
// on the screen at all.
TEST_F(CameraSpineDirectorTest, SeamProjectsWorldPointsOntoTheViewsPicture)
{
    services.AddPlayer(1, 42, 200.0f);
    ICameras& cameras = Seam<ICameras>::Get();
    float across = 0.0f, down = 0.0f;
    EXPECT_FALSE(cameras.ProjectOnScreen(1, bVector3{0.0f, 0.0f, 200.0f}, &across, &down)) << "no camera yet";
    {
        ECameraUpdate frame(kDirFrame);
    }
    RenderViews::UpdateFrame();
    ASSERT_TRUE(cameras.ProjectOnScreen(1, bVector3{0.0f, 0.0f, 200.0f}, &across, &down));
    EXPECT_NEAR(across, 0.5f, 0.01f);
    const float carDown = down;
    EXPECT_GT(carDown, 0.3f);
    EXPECT_LT(carDown, 0.8f);
    ASSERT_TRUE(cameras.ProjectOnScreen(1, bVector3{-1.0f, 0.0f, 200.0f}, &across, &down));
    EXPECT_LT(across, 0.45f) << "a point to the car's left is drawn right of it";
    ASSERT_TRUE(cameras.ProjectOnScreen(1, bVector3{0.0f, 1.0f, 200.0f}, &across, &down));
    EXPECT_LT(down, carDown - 0.05f) << "a point above the car is drawn below it";
    EXPECT_FALSE(cameras.ProjectOnScreen(1, bVector3{0.0f, 0.0f, 150.0f}, &across, &down)) << "a point behind the camera";
    ePublishedView::Withdraw();
}

// ---- the anchor ----

TEST(CameraSpineAnchor, TeleportKeepsTheBodyVelocity)
{
    struct Case {
        float move, wantVx;
    } cases[] = {{40.0f, 7.0f}, {4.0f, 240.0f}};
    for (const Case& c : cases) {
        CameraAnchor anchor;
        bMatrix4 m;
        bIdentityMatrix(&m);
        anchor.Update(0.0f, m, bVector3{7, 0, 0}, bVector3{0, 0, 0});
        m.At(3, 0) = c.move;
        anchor.Update(1.0f / 60.0f, m, bVector3{7, 0, 0}, bVector3{1, 2, 3});
        EXPECT_NEAR(anchor.mVelocity.x, c.wantVx, 0.01f) << c.move;
        EXPECT_NEAR(anchor.mSpeed, c.wantVx, 0.01f);
        EXPECT_EQ(anchor.mPosition.x, c.move);
        if (c.move > 10.0f)
            EXPECT_EQ(anchor.mAcceleration, (bVector3{1, 2, 3}));
        else
            EXPECT_NEAR(anchor.mAcceleration.x, (240.0f - 7.0f) * 60.0f, 1.0f);
    }
}

TEST(CameraSpineAnchor, OrientationDropsTranslation)
{
    CameraAnchor anchor;
    EXPECT_TRUE(anchor.mValid);
    bMatrix4 m;
    bIdentityMatrix(&m);
    m.At(3, 0) = 1, m.At(3, 1) = 2, m.At(3, 2) = 3;
    anchor.Update(0.0f, m, bVector3{0, 0, 0}, bVector3{0, 0, 0});
    EXPECT_EQ(anchor.mOrientation.At(3, 0), 0.0f);
    EXPECT_EQ(anchor.mOrientation.At(3, 3), 1.0f);
    EXPECT_EQ(anchor.mPosition, (bVector3{1, 2, 3}));
}

TEST(CameraSpineAnchor, ObstacleListKeepsOneEntryPerObject)
{
    CameraObstacles::Destroy();
    int a = 0, b = 0;
    CameraObstacles::Add(&a); // no list yet
    EXPECT_EQ(CameraObstacles::Count(), 0);
    CameraObstacles::Create();
    CameraObstacles::Add(&a);
    CameraObstacles::Add(&a);
    CameraObstacles::Add(nullptr);
    CameraObstacles::Add(&b);
    EXPECT_EQ(CameraObstacles::Count(), 2);
    EXPECT_EQ(CameraObstacles::At(0), &a);
    CameraObstacles::Remove(&a);
    EXPECT_EQ(CameraObstacles::Count(), 1);
    EXPECT_EQ(CameraObstacles::At(0), &b);
    CameraObstacles::Destroy();
    EXPECT_EQ(CameraObstacles::Count(), 0);
}

// The cameras' simulation module: a simulation whose system settings list "CameraAI" makes the
// camera obstacle list when it starts; when it stops the list goes and so does every director
// (the view's camera is made afresh by the next simulation).
TEST_F(CameraSpineDirectorTest, TheCameraModuleLivesAsTheSimulationDoes)
{
    TestAttributeDatabase attributes;
    attributes.AddClass(0x4E8DCE05, {{0x0DFC2418, 0, 8}});
    Attrib::Collection* settings = attributes.AddCollection(0x4E8DCE05, 0xEEC2271A);
    ASSERT_NE(settings, nullptr);
    TestAttributeDatabase::SetArray(settings, 0, {std::bit_cast<float>(UCrc32::HashString("CameraAI"))});
    CameraObstacles::Destroy();
    simtest::StartSimulation();
    EXPECT_TRUE(CameraObstacles::Exists());
    services.AddPlayer(1, 42, 100.0f);
    DirectorFrames(1);
    ASSERT_NE(Dir(), nullptr);
    Sim::Stop();
    EXPECT_FALSE(CameraObstacles::Exists());
    EXPECT_EQ(CameraAI::Director::Count(), 0);
    EXPECT_EQ(eGetView(EVIEW_PLAYER1)->GetCameraMover(), nullptr);
}

} // namespace
