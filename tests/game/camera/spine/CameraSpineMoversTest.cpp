// The fixed-rig movers (showcase, race start, rear-view mirror), the roadside track-car mover and
// the cop-cut mover, driven directly on a view with recorded world answers.
#include "CameraSpineTestSupport.h"

#include "game/camera/spine/RaceStartCameraMover.h"
#include "game/camera/spine/RearViewMirrorCameraMover.h"
#include "game/camera/spine/ShowcaseCameraMover.h"
#include "game/camera/spine/TrackCarCameraMover.h"
#include "game/camera/spine/TrackCopCameraMover.h"
#include "game/core/math/bAngle.h"
#include "game/core/math/bRandom.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kMoverFrame = 1.0f / 60.0f;
constexpr int kMoverView = 1;

class CameraSpineMoversTest : public camspine::SpineFixture {
protected:
    void TearDown() override
    {
        SetRaceStartCameraSettings(nullptr);
        SetTrackCameraSettings(nullptr);
        CameraFrozen = false;
        SpineFixture::TearDown();
    }
    // An anchor on a car at `position` facing +x (render space) with `velocity`.
    void PlaceAnchor(const bVector3& position, const bVector3& velocity = bVector3{0.0f, 0.0f, 0.0f})
    {
        bIdentityMatrix(&anchor.mOrientation);
        anchor.mWorldID = 42;
        anchor.mPosition = position;
        anchor.mVelocity = velocity;
        anchor.mSpeed = bLength(velocity);
    }
    Camera& ViewCamera() { return *GetViewCamera(kMoverView); }

    CameraAnchor anchor;
};

// ---- showcase ----

TEST_F(CameraSpineMoversTest, ShowcaseOrbitsBesideTheCar)
{
    PlaceAnchor(bVector3{10.0f, 0.0f, 0.0f});
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        ShowcaseCameraMover mover(kMoverView, &anchor, flip);
        EXPECT_EQ(mover.GetYaw(), flip ? -90.0f : 90.0f);
        mover.Update(kMoverFrame);
        // Aim 2 m ahead of the car, the eye 5 m to its side and 5 sin(10 deg) up.
        const bVector3& eye = ViewCamera().current.position;
        EXPECT_NEAR(eye.x, 12.0f, 1e-3f);
        EXPECT_NEAR(eye.y, flip ? -5.0f : 5.0f, 1e-3f);
        EXPECT_NEAR(eye.z, 5.0f * std::sin(10.0f * 3.14159265f / 180.0f), 2e-3f);
        EXPECT_NEAR(ViewCamera().current.fieldOfView, 16384, 1);
    }
}

TEST_F(CameraSpineMoversTest, ShowcasePitchBelowThreeIsStoredAsThree)
{
    PlaceAnchor(bVector3{0.0f, 0.0f, 0.0f});
    ShowcaseCameraMover mover(kMoverView, &anchor, false);
    for (float pitch : {-20.0f, 0.0f, 2.9f}) {
        mover.SetPitch(pitch);
        mover.Update(kMoverFrame);
        EXPECT_EQ(mover.GetPitch(), 3.0f) << pitch;
    }
    mover.SetPitch(12.0f);
    mover.Update(kMoverFrame);
    EXPECT_EQ(mover.GetPitch(), 12.0f);
}

// ---- race start ----

TEST_F(CameraSpineMoversTest, RaceStartTakesTheGroundHeightWhenFound)
{
    services.groundFound = false;
    RaceStartCameraMover lost(kMoverView, bVector3{1.0f, 2.0f, 7.5f}, 0);
    EXPECT_EQ(lost.GetStartPosition().z, 7.5f); // no ground below: the given height stays
    lost.Disable();
    services.groundFound = true;
    services.groundHeight = 3.25f;
    RaceStartCameraMover found(kMoverView, bVector3{1.0f, 2.0f, 7.5f}, 0);
    EXPECT_EQ(found.GetStartPosition().z, 3.25f);
}

TEST_F(CameraSpineMoversTest, RaceStartRigLooksBackAcrossTheStart)
{
    const RaceStartCameraSettings rig{0.0f, 10.0f, 0.0f, 0.0f, 2.0f, 50.0f, 0.0f};
    SetRaceStartCameraSettings(&rig);
    for (uint16_t heading : {uint16_t(0), uint16_t(0x4000)}) {
        SCOPED_TRACE(heading);
        RaceStartCameraMover mover(kMoverView, bVector3{0.0f, 0.0f, 0.0f}, heading);
        mover.Update(kMoverFrame);
        const Camera& c = ViewCamera();
        const float ch = bCos(heading), sh = bSin(heading);
        EXPECT_NEAR(c.current.position.x, 10.0f * ch, 1e-3f);
        EXPECT_NEAR(c.current.position.y, 10.0f * sh, 1e-3f);
        EXPECT_NEAR(c.current.position.z, 2.0f, 1e-3f);
        EXPECT_NEAR(c.current.direction.x, -ch, 1e-3f);
        EXPECT_NEAR(c.current.direction.y, -sh, 1e-3f);
        EXPECT_EQ(c.current.fieldOfView, uint16_t(int(50.0f * 182.04444f)));
    }
}

// ---- rear-view mirror ----

TEST_F(CameraSpineMoversTest, MirrorWritesItsClipsEvenWhileFrozen)
{
    PlaceAnchor(bVector3{5.0f, 0.0f, 0.0f});
    RearViewMirrorCameraMover mover(kMoverView, &anchor);
    mover.Update(kMoverFrame);
    Camera& c = ViewCamera();
    EXPECT_EQ(c.current.fieldOfView, 20000);
    EXPECT_EQ(c.current.nearClip, 0.75f);
    EXPECT_EQ(c.current.farClip, 192.0f);
    EXPECT_EQ(services.jiggledViews, std::vector<int>{kMoverView});
    // The mirror looks back along the car.
    EXPECT_NEAR(c.current.direction.x, -1.0f, 1e-4f);

    c.current.fieldOfView = 14017;
    c.current.nearClip = 0.5f;
    c.current.farClip = 3000.0f;
    CameraFrozen = true;
    mover.Update(kMoverFrame);
    EXPECT_EQ(c.current.fieldOfView, 14017); // only the field-of-view write is suppressed
    EXPECT_EQ(c.current.nearClip, 0.75f);
    EXPECT_EQ(c.current.farClip, 192.0f);
}

// The mirror's eye sits half a metre above the car's centre along the car's up (the view's y
// points down, so the 0.5 added to its translation lifts the eye), looks back along the car, and
// keeps the car's up as the picture's up, whichever way the car faces.
TEST_F(CameraSpineMoversTest, MirrorEyeSitsAboveTheCarLookingBack)
{
    struct Case {
        float heading; // radians about world up
        float roll;    // radians about the car's forward
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{1.5707963f, 0.0f}, Case{2.5f, 0.0f}, Case{-0.7f, 0.2f}}) {
        const bVector3 forward{std::cos(c.heading), std::sin(c.heading), 0.0f};
        const bVector3 flatSide{-std::sin(c.heading), std::cos(c.heading), 0.0f};
        const bVector3 side = flatSide * std::cos(c.roll) + bVector3{0.0f, 0.0f, std::sin(c.roll)};
        bVector3 up;
        bCross(&up, &forward, &side);
        PlaceAnchor(bVector3{12.0f, -40.0f, -0.57f});
        const bVector3 rows[3] = {forward, side, up};
        for (int r = 0; r < 3; ++r) {
            anchor.mOrientation.At(r, 0) = rows[r].x;
            anchor.mOrientation.At(r, 1) = rows[r].y;
            anchor.mOrientation.At(r, 2) = rows[r].z;
        }
        RearViewMirrorCameraMover mover(kMoverView, &anchor);
        mover.Update(kMoverFrame);
        const Camera& cam = ViewCamera();
        const bVector3 eye = cam.current.position;
        const bVector3 expected = anchor.mPosition + up * 0.5f;
        EXPECT_NEAR(eye.x, expected.x, 1e-4f) << c.heading;
        EXPECT_NEAR(eye.y, expected.y, 1e-4f) << c.heading;
        EXPECT_NEAR(eye.z, expected.z, 1e-4f) << c.heading;
        EXPECT_NEAR(bDot(cam.current.direction, forward), -1.0f, 1e-4f) << c.heading;
        const bMatrix4& m = cam.current.viewMatrix;
        const bVector3 viewDown{m.At(0, 1), m.At(1, 1), m.At(2, 1)};
        EXPECT_NEAR(bDot(viewDown, up), -1.0f, 1e-4f) << c.heading;
    }
}

} // namespace
