// The race-start shot: the game asks for it as the HUD counts down, the director takes the player's
// car where it stands as the start and the race-start rig frames it; the shot ends by the game's
// word or, left behind, by itself. A cinematic keeps the view.
#include "CameraSpineTestSupport.h"

#include "game/camera/public/ICameras.h"
#include "game/camera/spine/CDAction.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/RaceStartCameraMover.h"

#include <cmath>

namespace {

constexpr float kRssFrame = 1.0f / 60.0f;

class CameraRaceStartShotTest : public camspine::SpineFixture {
protected:
    void SetUp() override
    {
        SpineFixture::SetUp();
        mRssDrivingMaker = SetCameraMoverMaker(CameraMover::kDriving, nullptr);
        CameraAI::CDActionRaceStart::SetWanted(false);
    }
    void TearDown() override
    {
        CameraAI::CDActionRaceStart::SetWanted(false);
        SetCameraMoverMaker(CameraMover::kDriving, mRssDrivingMaker);
        SpineFixture::TearDown();
    }
    void RssFrames(int n)
    {
        for (int i = 0; i < n; ++i) {
            CameraAI::Director::UpdateAll(kRssFrame);
            CameraAI::UpdateMovers(kRssFrame);
        }
    }
    // The player's car at (x, y) facing +y (a heading of a quarter turn).
    void RssCarFacingNorth(float x, float y)
    {
        services.AddPlayer(1, 42, x);
        CameraAI::BodyState& body = services.bodies[42];
        bIdentityMatrix(&body.matrix);
        body.matrix.At(0, 0) = 0.0f, body.matrix.At(0, 1) = 1.0f;  // forward
        body.matrix.At(1, 0) = -1.0f, body.matrix.At(1, 1) = 0.0f; // left
        body.matrix.At(3, 0) = x, body.matrix.At(3, 1) = y, body.matrix.At(3, 2) = 0.6f;
    }
    CameraMoverMaker mRssDrivingMaker = nullptr;
};

TEST_F(CameraRaceStartShotTest, TheRigStandsBesideTheCarsStartAndLooksBackPastItUntilTheShotEnds)
{
    RssCarFacingNorth(100.0f, 50.0f);
    services.groundFound = true;
    services.groundHeight = 2.0f;
    RssFrames(2);
    ASSERT_STREQ(CurrentName(1), "CDActionDrive");

    Seam<ICameras>::Get().SetRaceStartShot(true);
    ASSERT_STREQ(CurrentName(1), "CDActionRaceStart");
    EXPECT_EQ(services.recorded.back(), "1:CDActionRaceStart");
    const auto* mover = dynamic_cast<const RaceStartCameraMover*>(
        CameraAI::Director::FindByView(1)->GetCurrent()->GetCameraMover());
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->GetHeading(), 0x4000); // the way the car faces
    RssFrames(30);
    // The built-in rig, 8 m ahead of the start, 3 m to its left, 1.5 m over the ground found
    // under it; looking back along the car's line, 3 m beside it, 5 degrees down.
    ASSERT_STREQ(CurrentName(1), "CDActionRaceStart");
    const CameraParams& k = GetViewCamera(1)->current;
    EXPECT_NEAR(k.position.x, 97.0f, 0.01f);
    EXPECT_NEAR(k.position.y, 58.0f, 0.01f);
    EXPECT_NEAR(k.position.z, 3.5f, 0.01f);
    EXPECT_NEAR(k.direction.x, 0.0f, 0.01f);
    EXPECT_NEAR(k.direction.y, -std::cos(5.0f * 0.0174533f), 0.01f);
    EXPECT_NEAR(k.direction.z, -std::sin(5.0f * 0.0174533f), 0.01f);
    EXPECT_EQ(k.fieldOfView, uint16_t(int(55.0f * 182.04444f)));

    // The count ends: the driving camera takes the view back at once.
    Seam<ICameras>::Get().SetRaceStartShot(false);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    RssFrames(3);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    EXPECT_NEAR(GetViewCamera(1)->current.position.x, 100.0f, 0.5f); // the follow camera behind the car
    EXPECT_LT(GetViewCamera(1)->current.position.y, 50.0f);
}

TEST_F(CameraRaceStartShotTest, ACinematicKeepsTheViewAndTheShotIsNotTakenAfterIt)
{
    RssCarFacingNorth(0.0f, 0.0f);
    services.icePending = true;
    RssFrames(2);
    ASSERT_STREQ(CurrentName(1), "CDActionIce");
    Seam<ICameras>::Get().SetRaceStartShot(true);
    EXPECT_STREQ(CurrentName(1), "CDActionIce");
    services.icePending = false;
    RssFrames(2);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    Seam<ICameras>::Get().SetRaceStartShot(false);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");

    // A shot under way gives way to a cinematic; once that ends, driving follows (the shot's end
    // came while the cinematic ran).
    Seam<ICameras>::Get().SetRaceStartShot(true);
    ASSERT_STREQ(CurrentName(1), "CDActionRaceStart");
    services.icePending = true;
    RssFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionIce");
    Seam<ICameras>::Get().SetRaceStartShot(false);
    services.icePending = false;
    RssFrames(2);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
}

TEST_F(CameraRaceStartShotTest, ARaceStartCameraNobodyWantsGivesTheViewBackToDriving)
{
    RssCarFacingNorth(0.0f, 0.0f);
    RssFrames(1);
    // Set by name with no shot asked for (or left behind by a count that never said it ended).
    CameraAI::SetActionForView(1, "CDActionRaceStart");
    ASSERT_STREQ(CurrentName(1), "CDActionRaceStart");
    RssFrames(1);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    // Without a car to stand on the start there is no shot.
    services.bodies.clear();
    Seam<ICameras>::Get().SetRaceStartShot(true);
    EXPECT_STRNE(CurrentName(1), "CDActionRaceStart");
}

} // namespace
