// The roadside track-car mover, the cop-cut mover and the tracking actions that own them.
#include "CameraSpineTestSupport.h"

#include "game/camera/spine/CDAction.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/RaceStartCameraMover.h"
#include "game/camera/spine/ShowcaseCameraMover.h"
#include "game/camera/spine/TrackCarCameraMover.h"
#include "game/camera/spine/TrackCopCameraMover.h"
#include "game/core/math/bAngle.h"
#include "game/core/math/bRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kTrackingFrame = 1.0f / 60.0f;
constexpr uint32_t kTrackingClockStep = 4000u / 60u;

bVector3 TrackingVec(float x, float y, float z)
{
    return bVector3{x, y, z};
}

class CameraSpineTrackingTest : public camspine::SpineFixture {
protected:
    void TearDown() override
    {
        CameraFrozen = false;
        SpineFixture::TearDown();
    }
    void PlaceAnchor(const bVector3& position, const bVector3& velocity = bVector3{0.0f, 0.0f, 0.0f})
    {
        bIdentityMatrix(&anchor.mOrientation);
        anchor.mWorldID = 42;
        anchor.mPosition = position;
        anchor.mVelocity = velocity;
        anchor.mSpeed = bLength(velocity);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            services.clock += kTrackingClockStep;
            CameraAI::Director::UpdateAll(kTrackingFrame);
            CameraAI::UpdateMovers(kTrackingFrame);
        }
    }
    CameraAI::Director* Dir() { return CameraAI::Director::FindByView(1); }
    Camera& ViewCamera() { return *GetViewCamera(1); }

    CameraAnchor anchor;
};

// ---- track car ----

TEST_F(CameraSpineTrackingTest, LookAheadNeverPassesOneHundredFiftyMetres)
{
    struct Case {
        float speed, far, near;
    };
    const Case cases[] = {{0.0f, 5.0f, 1.5f}, {-3.0f, 5.0f, 1.5f}, {30.0f, 5.0f, 1.5f}, {50.0f, 3.0f, 1.5f},
                          {100.0f, 1.5f, 1.5f}, {200.0f, 0.75f, 0.75f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TrackCarCameraMover::FarLookAhead(c.speed), c.far) << c.speed;
        EXPECT_FLOAT_EQ(TrackCarCameraMover::NearLookAhead(c.speed), c.near) << c.speed;
    }
}

TEST_F(CameraSpineTrackingTest, CandidateChoiceRule)
{
    struct Case {
        float scores[4]; // R1, R2, S1, S2
        int chosen;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, -1},      // nothing scores: keep the spot
        {{0.01f, 0.01f, 0.01f, 0.01f}, -1},  // 0.01 does not exceed 0.01
        {{5.0f, 1.0f, 1.0f, 1.0f}, 0},       // R1 pair wins, R1 above S1
        {{5.0f, 1.0f, 6.0f, 1.0f}, 2},       // R1 pair wins, S1 above R1
        {{1.0f, 5.0f, 1.0f, 1.0f}, 1},
        {{1.0f, 1.0f, 1.0f, 4.0f}, 3},
        {{2.0f, 2.0f, 1.0f, 1.0f}, 1},       // equal pair sums: the (R2, S2) pair
        {{1.0f, 2.0f, 3.0f, 2.0f}, 3},       // R2 = S2 inside the pair: the side candidate
        {{2.0f, 0.0f, 2.0f, 0.0f}, 2},       // R1 = S1: the side candidate
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackCarCameraMover::ChooseCandidate(c.scores), c.chosen)
            << c.scores[0] << " " << c.scores[1] << " " << c.scores[2] << " " << c.scores[3];
}

TEST_F(CameraSpineTrackingTest, CandidateWeights)
{
    const bVector3 car{0.0f, 0.0f, 0.0f};
    // A first placement (a previous spot with a zero component) weights every candidate 1.
    EXPECT_EQ(TrackCarCameraMover::CandidateWeight(bVector3{0.0f, 0.0f, 0.0f}, car, bVector3{1.0f, 0.0f, 0.0f}), 1.0f);
    EXPECT_EQ(TrackCarCameraMover::CandidateWeight(bVector3{30.0f, 0.0f, 5.0f}, car, bVector3{1.0f, 0.0f, 0.0f}), 1.0f);
    // Far from the car and the previous spot, seen from the opposite side: full weight.
    EXPECT_FLOAT_EQ(TrackCarCameraMover::CandidateWeight(bVector3{30.0f, 30.0f, 1.0f}, car, bVector3{-30.0f, -30.0f, 1.0f}),
                    1.0f);
    // 2.5 m from the car: 1 - 2.5 x 0.9 / 5; 40 m from the previous spot; m = 0 (at right angles).
    EXPECT_NEAR(TrackCarCameraMover::CandidateWeight(bVector3{40.0f, 1.0f, 1.0f}, bVector3{0.0f, 1.0f, 1.0f},
                                                     bVector3{0.0f, 3.5f, 1.0f}),
                0.55f, 1e-5f);
    // The same direction from the car as the previous spot, 10 m from it: both penalties.
    const float w = TrackCarCameraMover::CandidateWeight(bVector3{30.0f, 1.0f, 1.0f}, bVector3{0.0f, 1.0f, 1.0f},
                                                         bVector3{20.0f, 1.0f, 1.0f});
    EXPECT_NEAR(w, (1.0f - 10.0f * 0.9f / 20.0f) * (1.0f - 0.3f * 0.9f / 0.3f), 1e-5f);
}

TEST_F(CameraSpineTrackingTest, StandingCarAdvancesTheNavigatorFiftyMetresAndPicksASpot)
{
    PlaceAnchor(bVector3{100.0f, 0.0f, 0.0f});
    services.roadPlaced = true;
    services.road[0] = bVector3{150.0f, 0.0f, 0.0f};
    services.road[1] = bVector3{150.0f, 20.0f, 0.0f}; // left edge, 20 m away: R1 goes 9 m
    services.road[2] = bVector3{150.0f, -4.0f, 0.0f}; // right edge, 4 m away: R2 goes 3.6 m
    services.gameState = 0;                           // outside the race world: no ground snaps
    TrackCarCameraMover mover(1, &anchor, false);
    ASSERT_EQ(services.roadAdvances.size(), 1u);
    EXPECT_EQ(services.roadAdvances[0], 50.0f);
    // Speed 0: P1 = P2 = the car. Scores: R1 = |(150, 9)-(100, 0)| ~ 50.8, R2 ~ 50.1, S = 0.5:
    // 2 R1 + S1 > 2 R2 + S2 and R1 > S1, so R1, lifted by the clearance and the spot lift.
    EXPECT_NEAR(mover.GetCameraPosition().x, 150.0f, 1e-4f);
    EXPECT_NEAR(mover.GetCameraPosition().y, 9.0f, 1e-4f);
    EXPECT_NEAR(mover.GetCameraPosition().z, 0.8f, 1e-5f);
    EXPECT_EQ(mover.GetPreviousSpot(), mover.GetCameraPosition());
    // The zoom frames 5 m either side of the car: 2 atan(5 / d).
    const float d = bLength(mover.GetCameraPosition() - anchor.mPosition);
    EXPECT_EQ(ViewCamera().current.fieldOfView, uint16_t(std::clamp<int>(uint16_t(2u * bATan2(d, 5.0f)), 1000, 14000)));
    EXPECT_EQ(ViewCamera().current.lensB, 0.4f);
}

// A shot that puts the camera somewhere else tells the renderer its next frame is a cut (so its
// motion blur takes nothing from the view before); one that starts where the camera is does not.
TEST_F(CameraSpineTrackingTest, AShotThatPutsTheCameraElsewhereTellsTheRendererOfTheCut)
{
    PlaceAnchor(bVector3{100.0f, 0.0f, 0.0f});
    services.gameState = 0;
    services.roadPlaced = true;
    services.road[0] = bVector3{150.0f, 0.0f, 0.0f};
    services.road[1] = bVector3{150.0f, 20.0f, 0.0f};
    services.road[2] = bVector3{150.0f, -4.0f, 0.0f};
    {
        TrackCarCameraMover roadside(1, &anchor, false); // a spot on the road ahead
        EXPECT_EQ(services.cameraCuts, 1);
        roadside.Update(kTrackingFrame); // it stays there
        EXPECT_EQ(services.cameraCuts, 1);
        // Past its first 1.5 s the shot takes a new spot once its sight of the car is blocked: the
        // cut comes with the update that first writes the camera there, not a frame early.
        services.clock += 8000;
        PlaceAnchor(bVector3{400.0f, 0.0f, 0.0f});
        services.blocked = [](const bVector3& from, const bVector3&) { return from.x < 200.0f; };
        services.road[0] = bVector3{450.0f, 0.0f, 0.0f};
        services.road[1] = bVector3{450.0f, 20.0f, 0.0f};
        services.road[2] = bVector3{450.0f, -4.0f, 0.0f};
        roadside.Update(kTrackingFrame);
        EXPECT_NEAR(ViewCamera().current.position.x, 150.0f, 1e-3f) << "the old spot is written first";
        EXPECT_NEAR(roadside.GetCameraPosition().x, 450.0f, 1e-3f) << "no new spot was taken";
        EXPECT_EQ(services.cameraCuts, 1) << "the cut was told while the camera still stood at the old spot";
        roadside.Update(kTrackingFrame);
        EXPECT_NEAR(ViewCamera().current.position.x, 450.0f, 1e-3f);
        EXPECT_EQ(services.cameraCuts, 2) << "the jump to the new spot was drawn without a cut";
        roadside.Update(kTrackingFrame);
        EXPECT_EQ(services.cameraCuts, 2);
        roadside.Disable();
        services.blocked = nullptr;
    }
    services.cameraCuts = 0;
    services.roadPlaced = false;
    services.blocked = [](const bVector3&, const bVector3&) { return true; };
    {
        TrackCarCameraMover stuck(1, &anchor, false); // no spot: the camera stays where it was
        EXPECT_EQ(services.cameraCuts, 0);
        stuck.Disable();
    }
    services.blocked = nullptr;
    {
        ShowcaseCameraMover showcase(1, &anchor, false);
        EXPECT_EQ(services.cameraCuts, 1);
        showcase.Disable();
    }
    {
        RaceStartCameraMover rig(1, bVector3{0.0f, 0.0f, 0.0f}, 0);
        EXPECT_EQ(services.cameraCuts, 2);
        rig.Disable();
    }
    // The cop cut swings the view from where the camera stands.
    services.AddPlayer(1, 42, 0.0f);
    IVehicle* cop = services.AddCop(60, -30.0f);
    Frames(1);
    services.cameraCuts = 0;
    Dir()->TrackCop(cop);
    CameraAI::SetActionForView(1, "CDActionTrackCop");
    ASSERT_STREQ(CurrentName(1), "CDActionTrackCop");
    Frames(3);
    EXPECT_EQ(services.cameraCuts, 0);
}

TEST_F(CameraSpineTrackingTest, BlockedCandidatesDoNotScore)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f}, bVector3{20.0f, 0.0f, 0.0f});
    services.gameState = 0;
    // Everything on the left (+y) is blocked from the car: the right side candidate is taken.
    services.blocked = [](const bVector3& a, const bVector3&) { return a.y > 0.0f; };
    TrackCarCameraMover right(1, &anchor, false);
    EXPECT_NEAR(right.GetCameraPosition().y, -5.0f, 1e-4f);
    EXPECT_NEAR(right.GetCameraPosition().x, 20.0f * 1.5f, 1e-3f); // beside the near prediction
    right.Disable();
    // Everything blocked: the camera keeps its spot (the raise is blocked too).
    services.blocked = [](const bVector3&, const bVector3&) { return true; };
    const bVector3 before = ViewCamera().current.position;
    TrackCarCameraMover stuck(1, &anchor, false);
    EXPECT_NEAR(stuck.GetCameraPosition().x, before.x, 1e-3f);
    EXPECT_NEAR(stuck.GetCameraPosition().z, before.z, 1e-3f);
}

TEST_F(CameraSpineTrackingTest, FrozenTrackCarStillDecidesButWritesNothing)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f}, bVector3{10.0f, 0.0f, 0.0f});
    Camera& c = ViewCamera();
    const uint16_t fov = c.current.fieldOfView;
    const float lens = c.current.lensB;
    const bMatrix4 matrix = c.current.viewMatrix;
    CameraFrozen = true;
    TrackCarCameraMover mover(1, &anchor, true);
    EXPECT_NE(mover.GetCameraPosition(), TrackingVec(0.0f, 0.0f, 0.0f)); // it placed itself
    for (int i = 0; i < 120; ++i) {
        services.clock += kTrackingClockStep;
        anchor.mPosition = anchor.mPosition + anchor.mVelocity * kTrackingFrame;
        mover.Update(kTrackingFrame);
    }
    EXPECT_EQ(c.current.fieldOfView, fov);
    EXPECT_EQ(c.current.lensB, lens);
    EXPECT_EQ(std::memcmp(&c.current.viewMatrix, &matrix, sizeof(matrix)), 0);
}

TEST_F(CameraSpineTrackingTest, SettledTrackCarAsksTheDirectorToEndTheShot)
{
    services.AddPlayer(1, 42, 50.0f);
    services.roadPlaced = true; // a spot on the road 50 m ahead: neither too close nor too far
    services.road[0] = bVector3{100.0f, 0.0f, 0.0f};
    services.road[1] = bVector3{100.0f, 6.0f, 0.0f};
    services.road[2] = bVector3{100.0f, -6.0f, 0.0f};
    Frames(1);
    Dir()->TrackCarAfterCrash(10.0f);
    ASSERT_STREQ(CurrentName(1), "CDActionTrackCar");
    auto* mover = dynamic_cast<TrackCarCameraMover*>(Dir()->GetCameraMover());
    ASSERT_NE(mover, nullptr);
    services.sounds.clear();
    // The car stands still: after 1.5 s the leave is scheduled 2 s later, then the mover asks.
    int asked = -1;
    for (int frame = 1; frame <= 300 && asked < 0; ++frame) {
        Frames(1);
        if (std::find(services.sounds.begin(), services.sounds.end(), 7) != services.sounds.end())
            asked = frame;
    }
    ASSERT_GT(asked, 0);
    // In shot time (the 4000 Hz clock): the leave comes 2 s after the first 1.5 s.
    const float shotTime = float(asked * kTrackingClockStep) * 0.00025f;
    EXPECT_NEAR(shotTime, 3.5f, 3.0f * float(kTrackingClockStep) * 0.00025f);
    EXPECT_GT(mover->GetLeaveTime(), 3.5f);
    EXPECT_LT(mover->GetLeaveTime(), 3.6f);
}

TEST_F(CameraSpineTrackingTest, ShotEndRequestEndsAnUprightShot)
{
    for (bool requested : {false, true}) {
        SCOPED_TRACE(requested);
        services.AddPlayer(1, 42, 50.0f);
        services.bodies[42].grounded = true;
        services.shotEnd = requested;
        Frames(1);
        Dir()->TrackCarAfterCrash(1.5f);
        services.sounds.clear();
        Frames(50);
        EXPECT_STREQ(CurrentName(1), "CDActionTrackCar"); // not yet upright for 1 s
        Frames(20);
        // Upright for over 1 s with the request: the shot ends before its 1.5 s.
        EXPECT_STREQ(CurrentName(1), requested ? "CDActionDrive" : "CDActionTrackCar");
        EXPECT_EQ(std::find(services.sounds.begin(), services.sounds.end(), 7) != services.sounds.end(), requested);
        CameraAI::Director::DeleteAll();
    }
}

TEST_F(CameraSpineTrackingTest, EnabledSettingsShakeTheRoadsideCamera)
{
    TrackCameraSettings settings;
    settings.enabled = true;
    settings.frequencyScale[0] = 2.0f;
    settings.frequencyScale[1] = 3.0f;
    settings.amplitudeScale[0] = 1.0f;
    settings.amplitudeScale[1] = 0.5f;
    SetTrackCameraSettings(&settings);
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f}, bVector3{10.0f, 0.0f, 0.0f});
    TrackCarCameraMover mover(1, &anchor, false);
    SetTrackCameraSettings(nullptr);
    mover.Update(kTrackingFrame);
    const CameraParams& c = ViewCamera().current;
    EXPECT_EQ(c.positionShake[0].frequency, TrackingVec(3.6f, 4.0f, 1.0f));
    EXPECT_EQ(c.positionShake[0].amplitude, TrackingVec(0.03f, 0.075f, 0.0f));
    EXPECT_EQ(c.rotationShake[1].frequency, TrackingVec(2.125f * 3.0f, 6.0f, 1.0f));
    EXPECT_EQ(c.rotationShake[1].amplitude, TrackingVec(0.8f * 0.5f, 0.4f * 0.5f, 0.0f));
    EXPECT_EQ(c.positionShake[3].frequency, TrackingVec(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(c.rotationShake[3].amplitude, TrackingVec(0.0f, 0.0f, 0.0f));
}

// ---- track cop ----

TEST_F(CameraSpineTrackingTest, CopOutsideThreeHundredIsNotShown)
{
    struct Case {
        float copX;
        bool shown;
    };
    for (const Case& c : {Case{-299.0f, true}, Case{-301.0f, false}}) {
        SCOPED_TRACE(c.copX);
        services.AddPlayer(1, 42, 0.0f);
        Frames(1);
        IVehicle* cop = services.AddCop(60, c.copX);
        Dir()->TrackCop(cop);
        Frames(31);
        ASSERT_STREQ(CurrentName(1), "CDActionTrackCop");
        auto* mover = dynamic_cast<TrackCopCameraMover*>(Dir()->GetCameraMover());
        ASSERT_NE(mover, nullptr);
        EXPECT_EQ(mover->CopShown(), c.shown);
        EXPECT_TRUE(TrackCopShotActive);
        if (c.shown) {
            EXPECT_EQ(mover->GetLookAtCurve().points[3].x, c.copX);
            EXPECT_GT(Dir()->GetCopTimer(), 1.9f);
        } else {
            EXPECT_EQ(Dir()->GetCopTimer(), -1.0f); // cancelled: the next decision drives again
            Frames(1);
            EXPECT_STREQ(CurrentName(1), "CDActionDrive");
            EXPECT_FALSE(TrackCopShotActive);
        }
        CameraAI::Director::DeleteAll();
    }
    EXPECT_FALSE(TrackCopShotActive);
}

TEST_F(CameraSpineTrackingTest, CopCutHoldsItsEndPoseExactly)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f});
    services.AddCop(60, -40.0f, 3.0f);
    services.players[1] = CameraAI::ViewPlayer{true, 0x1042u, 42};
    CameraAI::Director director(1);
    IVehicle* cop = nullptr;
    for (auto& [vehicle, id] : services.vehicleIds)
        if (id == 60)
            cop = vehicle;
    director.TrackCop(cop);
    // The camera stands between the cop and the car (k < 0): it swings round the car.
    bMatrix4 start;
    CameraLookAt(&start, bVector3{-8.0f, 0.0f, 2.0f}, bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f});
    ViewCamera().SetCameraMatrix(start, kTrackingFrame);
    TrackCopCameraMover mover(1, &anchor, &director, true);
    ASSERT_TRUE(mover.CopShown());
    EXPECT_EQ(services.hudHides, 1);
    const CameraBezier& path = mover.GetPositionCurve();
    EXPECT_NE(path.points[3], path.points[0]); // the camera moves round the car
    for (int i = 0; i < 90; ++i)
        mover.Update(kTrackingFrame);
    const bMatrix4 end = ViewCamera().current.viewMatrix;
    const uint16_t fov = ViewCamera().current.fieldOfView;
    EXPECT_EQ(mover.GetLookAtCurve().t, 1.0f);
    EXPECT_EQ(mover.GetPositionCurve().t, 1.0f);
    EXPECT_EQ(mover.GetZoomCurve().t, 1.0f);
    bMatrix4 expected;
    CameraLookAt(&expected, path.points[3], mover.GetLookAtCurve().points[3], bVector3{0.0f, 0.0f, 1.0f});
    for (int i = 0; i < 20; ++i)
        mover.Update(kTrackingFrame);
    EXPECT_EQ(std::memcmp(&ViewCamera().current.viewMatrix, &end, sizeof(end)), 0);
    EXPECT_EQ(std::memcmp(&end, &expected, sizeof(end)), 0);
    EXPECT_EQ(ViewCamera().current.fieldOfView, fov);
    EXPECT_EQ(fov, uint16_t(int(mover.GetZoomCurve().points[3].z * 182.04444f)));
    EXPECT_EQ(ViewCamera().current.depthOfField[1], 7.5f);
}

TEST_F(CameraSpineTrackingTest, CopCutWithoutACopKeepsTheCameraAndZoomsOnTheTarget)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f});
    services.players[1] = CameraAI::ViewPlayer{true, 0x1042u, 42};
    CameraAI::Director director(1);
    bMatrix4 start;
    CameraLookAt(&start, bVector3{-8.0f, 0.0f, 2.0f}, bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f});
    ViewCamera().SetCameraMatrix(start, kTrackingFrame);
    const Camera& c = ViewCamera();
    TrackCopCameraMover mover(1, &anchor, &director, false);
    EXPECT_FALSE(mover.CopShown());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mover.GetPositionCurve().points[i], c.current.position);
        EXPECT_EQ(mover.GetLookAtCurve().points[i], c.current.target);
    }
    // The zoom frames a width of 6 at the target's distance.
    const float d = std::max(1.0f, bLength(c.current.position - c.current.target));
    const int z = std::clamp(int(2u * bATan2(d, 3.0f)), 1000, 13100);
    EXPECT_EQ(mover.GetZoomCurve().points[3].z, float(z) * 0.0054931640625f);
    // Timers below 2 were cancelled (they were all 0).
    EXPECT_EQ(director.GetCopTimer(), -1.0f);
    EXPECT_EQ(director.GetOpponentTimer(), -1.0f);
    EXPECT_EQ(director.GetCopInViewTimer(), -1.0f);
}

TEST_F(CameraSpineTrackingTest, CopOnTheFarSideOnlyTurnsTheLook)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f});
    services.players[1] = CameraAI::ViewPlayer{true, 0x1042u, 42};
    CameraAI::Director director(1);
    IVehicle* cop = services.AddCop(60, 40.0f);
    director.TrackCop(cop);
    bMatrix4 start;
    CameraLookAt(&start, bVector3{-8.0f, 0.0f, 2.0f}, bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f});
    ViewCamera().SetCameraMatrix(start, kTrackingFrame);
    const bVector3 eye = ViewCamera().current.position;
    TrackCopCameraMover mover(1, &anchor, &director, false);
    ASSERT_TRUE(mover.CopShown());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mover.GetPositionCurve().points[i], eye);
    EXPECT_EQ(mover.GetLookAtCurve().points[3].x, 40.0f);
}

// The cut's focus pull comes from the cop cuts' own stream: the global stream the simulation draws
// from is left where it was, and two cuts from the same stream seed pull the same way.
TEST_F(CameraSpineTrackingTest, CopFocusPullDrawsFromTheCutsOwnStream)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f});
    const uint32_t kept = TrackCopCameraMover::FocusSeed();
    for (uint32_t seed : {1u, 77u, 0xBEEFu}) {
        uint32_t expected = seed;
        const int magnitude = 26 + bRandomWithSeed(19, &expected);
        const int sign = bRandomWithSeed(2, &expected);
        TrackCopCameraMover::SetFocusSeed(seed);
        bSetRandomSeed(0x5EEDu);
        TrackCopCameraMover mover(1, &anchor, nullptr, false);
        EXPECT_EQ(bGetRandomSeed(), 0x5EEDu) << "the cut drew from the global stream";
        EXPECT_EQ(mover.GetFocusOffset(), float(sign != 0 ? -magnitude : magnitude)) << seed;
        EXPECT_EQ(TrackCopCameraMover::FocusSeed(), expected) << seed;
        EXPECT_GE(std::fabs(mover.GetFocusOffset()), 26.0f);
        EXPECT_LE(std::fabs(mover.GetFocusOffset()), 44.0f);
    }
    TrackCopCameraMover::SetFocusSeed(kept);
}

// ---- tracking actions ----

class CameraSpineInsideMover : public FollowCameraMover {
public:
    using FollowCameraMover::FollowCameraMover;
    bool IsOutsideView() const override { return false; }
};

CameraMover* CameraSpineMakeInside(const CameraMoverRequest& request)
{
    return new CameraSpineInsideMover(request);
}

TEST_F(CameraSpineTrackingTest, CopCutFromAFirstPersonViewHidesTheAnchorCar)
{
    IVehicle* cop = services.AddCop(60, -30.0f);
    services.AddPlayer(1, 42, 0.0f);
    const CameraMoverMaker previous = SetCameraMoverMaker(CameraMover::kDriving, CameraSpineMakeInside);
    Frames(1);
    Dir()->TrackCop(cop);
    Frames(31);
    SetCameraMoverMaker(CameraMover::kDriving, previous);
    ASSERT_STREQ(CurrentName(1), "CDActionTrackCop");
    EXPECT_FALSE(Dir()->GetCameraMover()->ShowsAnchorCar());
    CameraAI::Director::DeleteAll();
    // From an outside view, the answer stays true.
    Frames(1);
    Dir()->TrackCop(cop);
    Frames(31);
    ASSERT_STREQ(CurrentName(1), "CDActionTrackCop");
    EXPECT_TRUE(Dir()->GetCameraMover()->ShowsAnchorCar());
}

TEST_F(CameraSpineTrackingTest, ShowcaseSideTest)
{
    auto racer = [](bool player, int side, float x, float z) {
        CameraAI::IServices::Racer r;
        bIdentityMatrix(&r.matrix);
        r.matrix.At(0, 0) = 0.0f; // heading along simulation z
        r.matrix.At(0, 2) = 1.0f;
        r.matrix.At(3, 0) = x;
        r.matrix.At(3, 2) = z;
        r.isPlayer = player;
        r.side = side;
        return r;
    };
    struct Case {
        int playerSide;
        float rivalX, rivalZ;
        bool flip;
    };
    // s = direction.z x d.x - direction.x x d.z = d.x for a player heading along z.
    const Case cases[] = {
        {1, 5.0f, 0.0f, true},   // 5 m, s > 0, side 1: flips
        {1, 7.0f, 0.0f, false},  // 7 m away never flips
        {1, -5.0f, 0.0f, false}, // s < 0 with side 1
        {2, -5.0f, 0.0f, true},  // s < 0 with side 2
        {2, 5.0f, 0.0f, false},
        {0, 5.0f, 0.0f, false},  // no side value
    };
    services.raceStatus = true;
    for (const Case& c : cases) {
        services.racers = {racer(true, c.playerSide, 0.0f, 0.0f), racer(false, 1, c.rivalX, c.rivalZ)};
        EXPECT_EQ(CameraAI::CDActionShowcase::SideTest(), c.flip) << c.playerSide << " " << c.rivalX;
    }
    services.raceStatus = false; // no race status: never
    services.racers = {racer(true, 1, 0.0f, 0.0f), racer(false, 1, 5.0f, 0.0f)};
    EXPECT_FALSE(CameraAI::CDActionShowcase::SideTest());
    // The flip reaches the showcase mover the action makes.
    services.raceStatus = true;
    services.AddPlayer(1, 42, 0.0f);
    Frames(1);
    CameraAI::SetActionForView(1, "CDActionShowcase");
    auto* showcase = dynamic_cast<ShowcaseCameraMover*>(Dir()->GetCameraMover());
    ASSERT_NE(showcase, nullptr);
    EXPECT_EQ(showcase->GetYaw(), -90.0f);
}

TEST_F(CameraSpineTrackingTest, TrackingActionsGetTheRealMovers)
{
    services.AddPlayer(1, 42, 0.0f);
    IVehicle* cop = services.AddCop(60, -30.0f);
    Frames(1);
    EXPECT_EQ(eGetView(3)->GetCameraMover()->GetType(), CameraMover::kRearViewMirror);
    Dir()->TrackCarAtSpeed();
    EXPECT_NE(dynamic_cast<TrackCarCameraMover*>(Dir()->GetCameraMover()), nullptr);
    CameraAI::Director::DeleteAll();
    // A followed car deleted mid-shot: every mover holds on and keeps a finite camera.
    struct Case {
        const char* action;
        int kind;
    };
    for (const Case& c : {Case{"CDActionTrackCar", CameraMover::kTrackCar}, Case{"CDActionTrackCop", CameraMover::kTrackCop},
                          Case{"CDActionShowcase", CameraMover::kShowcase}}) {
        SCOPED_TRACE(c.action);
        services.AddPlayer(1, 42, 0.0f);
        Frames(1);
        if (c.kind == CameraMover::kTrackCop)
            Dir()->TrackCop(cop); // the cut has a cop to show
        CameraAI::SetActionForView(1, c.action);
        ASSERT_STREQ(CurrentName(1), c.action);
        ASSERT_EQ(Dir()->GetCameraMover()->GetKind(), c.kind);
        Frames(5);
        services.bodies.erase(42);
        CameraAI::NotifyBodyGone(42);
        Frames(10);
        EXPECT_STREQ(CurrentName(1), c.action);
        EXPECT_EQ(Dir()->GetCameraMover()->GetAnchorWorldID(), 0u);
        for (int v = 1; v <= 3; ++v) {
            const bVector3& p = GetViewCamera(v)->current.position;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
        }
        CameraAI::Director::DeleteAll();
    }
}

} // namespace
