// The driving camera action: impacts, sensors, fade and lens, point of view, rumble, jump cuts,
// the dodge test and the slipstream feed.
#include "DriveActionTestSupport.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"

#include <cmath>
#include <new>

namespace {

using drivetest::DriveActionFixture;
using drivetest::DriveRecordingMover;

class DriveActionTest : public DriveActionFixture {
protected:
    // Builds a collision with the player's car as first party (mine) or second. The impact has
    // length magnitude, since 0.6 and 0.8 square to a sum of 1: 20 gives (0, 12, 16). The other
    // party gets handle 7 and value -1, so reading the wrong side shows up in the checks.
    CameraAI::DriveCollision DriveActionCollision(uint32_t kind, float magnitude, bool mine, float value = 0.0f,
                                                  bool otherIsVehicle = false)
    {
        CameraAI::DriveCollision c;
        c.flags = kind | 0x10u;
        c.impact = bVector3{0.0f, magnitude * 0.6f, magnitude * 0.8f};
        const uint32_t player = services.players[1].simable;
        c.firstHandle = mine ? player : 7u;
        c.secondHandle = mine ? 7u : player;
        c.firstValue = mine ? value : -1.0f;
        c.secondValue = mine ? -1.0f : value;
        c.firstIsVehicle = mine ? false : otherIsVehicle;
        c.secondIsVehicle = mine ? otherIsVehicle : false;
        return c;
    }
};

TEST_F(DriveActionTest, BindsTheCarAndMakesItsMovers)
{
    // The car's fixed data has to be in place before StartCar, because the action reads it when it
    // binds the car.
    drive.info.cameraSetKey = 0xABCDu;
    drive.info.hasTransmission = true;
    drive.info.maximumSpeed = 80.0f;
    drive.info.kind = 7; // not one of 1..3: kind 0
    drive.pov = 4;
    StartCar();
    DriveRecordingMover* mover = Mover();
    EXPECT_EQ(mover->cameraSet, 0xABCDu);
    EXPECT_EQ(mover->GetKind(), CameraMover::kDriving);
    EXPECT_EQ(mover->anchor, Drive()->GetAnchor());
    EXPECT_EQ(Drive()->GetAnchor()->mWorldID, 42u);
    EXPECT_EQ(Drive()->GetAnchor()->mMaximumSpeed, 80.0f);
    EXPECT_EQ(Drive()->GetAnchor()->mKind, 0);
    ASSERT_NE(Drive()->GetMirrorMover(), nullptr);
    EXPECT_EQ(Drive()->GetMirrorMover()->GetViewIndex(), 3);
    EXPECT_EQ(drive.listens, std::vector<uint32_t>{42u});
    EXPECT_EQ(mover->povs.back(), 4); // the player's driving camera setting, read every frame
    drive.pov = 1;
    Frames(1);
    EXPECT_EQ(mover->povs.back(), 1);
    // A new car for the player: both movers and the anchor are made again.
    const int made = DriveRecordingMover::Made();
    // Player 1 now drives body 43. The action notices this in its next frame; the local mover is
    // stale from then on and is not used again.
    services.AddPlayer(1, 43);
    Frames(1);
    EXPECT_EQ(DriveRecordingMover::Made(), made + 1);
    EXPECT_EQ(Drive()->GetAnchor()->mWorldID, 43u);
    // Listening for collisions of the old body must end, or its impacts would go on reaching this
    // action.
    EXPECT_GE(drive.stops, 1);
}

TEST_F(DriveActionTest, ImpactTimers)
{
    StartCar();
    CameraAI::CDActionDrive* a = Drive();
    // A barrier timer is (magnitude - 3) / 17 seconds: 20 gives 17 / 17 = 1.
    a->OnCollision(DriveActionCollision(2, 20.0f, true, 0.75f));
    EXPECT_FLOAT_EQ(a->GetBarrierTimer(), 1.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mBarrierImpactValue, 0.75f);
    Frames(1);
    EXPECT_EQ(Drive()->GetAnchor()->mBarrierImpactValue, 0.0f); // lasts one frame
    // With the two frames above this makes 60 steps of 1/60 s, just enough to run the timer out.
    Frames(58);
    EXPECT_NEAR(a->GetBarrierTimer(), 0.0f, 1e-5f); // one second after the impact

    // Here the player is the second party, so the value 0.3 has to be taken from that side.
    a->OnCollision(DriveActionCollision(1, 60.0f, false, 0.3f, true));
    EXPECT_FLOAT_EQ(a->GetObjectTimer(), 0.5f);
    // This weaker hit is not against a vehicle, so besides leaving the timer alone it must not
    // overwrite the value 0.3, which is checked at the end.
    a->OnCollision(DriveActionCollision(1, 40.0f, true)); // the larger timer stays
    EXPECT_FLOAT_EQ(a->GetObjectTimer(), 0.5f);
    a->OnCollision(DriveActionCollision(3, 3.0f, true)); // not above 3: nothing
    EXPECT_EQ(a->GetGroundTimer(), 0.0f);
    // The ground timer fits the same scale as the barrier's: (11.5 - 3) / 17 = 0.5.
    a->OnCollision(DriveActionCollision(3, 11.5f, true));
    EXPECT_FLOAT_EQ(a->GetGroundTimer(), 0.5f);
    // Two barrier hits in a frame: the larger timer, the last value.
    a->OnCollision(DriveActionCollision(2, 5.0f, true, 0.9f));
    a->OnCollision(DriveActionCollision(2, 4.0f, false, 0.2f));
    // The hit of 5 gives (5 - 3) / 17 and the hit of 4 only 1 / 17. Checked before a frame passes,
    // while nothing has been taken off the timer.
    EXPECT_FLOAT_EQ(a->GetBarrierTimer(), 2.0f / 17.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mBarrierImpactValue, 0.2f);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mObjectImpactValue, 0.3f); // the car-to-car hit of this frame
}

TEST_F(DriveActionTest, ObjectImpactValueOnlyAgainstAVehicle)
{
    StartCar();
    // Both hits are equal except for the vehicle flag, so the flag alone decides whether the value
    // reaches the anchor.
    Drive()->OnCollision(DriveActionCollision(1, 30.0f, true, 0.4f, false));
    Frames(1);
    EXPECT_EQ(Drive()->GetAnchor()->mObjectImpactValue, 0.0f);
    Drive()->OnCollision(DriveActionCollision(1, 30.0f, true, 0.4f, true));
    Frames(1);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mObjectImpactValue, 0.4f);
}

TEST_F(DriveActionTest, NearRedLineAndDrift)
{
    drive.info.hasChassis = true;
    drive.info.wheelCount = 4;
    StartCar();
    // The limit is 500 below the red line and exclusive: 6501 is near, 6500 is not, and anything
    // above the red line still counts.
    struct Case {
        float rpm;
        bool near;
    } cases[] = {{7000.0f - 499.0f, true}, {7000.0f - 500.0f, false}, {7400.0f, true}};
    for (const Case& c : cases) {
        drive.frame.hasEngine = true;
        drive.frame.redLine = 7000.0f;
        drive.frame.rpm = c.rpm;
        Frames(1);
        EXPECT_EQ(Drive()->GetAnchor()->mNearRedLine, c.near) << c.rpm;
    }
    drive.frame.hasCollisionBody = true;
    drive.frame.hasChassis = true;
    drive.frame.wheelsOnGround = 4;
    drive.frame.sideslip = 0.125f; // 45 degrees
    drive.frame.speed = 15.0f;
    Frames(1);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mDriftOnset, 1.0f);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mDriftAmount, 0.25f);
    // Sideslip and speed stay as they were, so the drift falls to zero because of the wheels
    // alone.
    drive.frame.wheelsOnGround = 0; // airborne: no drift
    Frames(1);
    EXPECT_EQ(Drive()->GetAnchor()->mDriftAmount, 0.0f);
    EXPECT_FALSE(Drive()->GetAnchor()->mGrounded);
}

TEST_F(DriveActionTest, GearChangeIsSeenOnce)
{
    drive.info.hasTransmission = true;
    // The starting gear comes with the car's fixed data. It equals the first frame's gear, so
    // binding the car does not look like a shift.
    drive.info.gear = 2;
    StartCar();
    drive.frame.hasTransmission = true;
    drive.frame.gear = 2;
    Frames(1);
    EXPECT_FALSE(Drive()->GetAnchor()->mGearChanged);
    drive.frame.gear = 3;
    Frames(1);
    EXPECT_TRUE(Drive()->GetAnchor()->mGearChanged);
    Frames(1);
    EXPECT_FALSE(Drive()->GetAnchor()->mGearChanged);
}

TEST_F(DriveActionTest, FadeOutAtFourTimesTheRate)
{
    StartCar();
    Drive()->SetParam(0.5f);
    constexpr float kStep = 1.0f / 64.0f; // 0.125 s is a whole number of these
    float t = 0.0f;
    // A fade of 0.5 s at four times the rate takes 0.125 s, which is 8 of these steps. The bound
    // on t ends the loop if the fade never completes.
    while (Drive()->GetFade() < 1.0f && t < 1.0f) {
        Frames(1, kStep);
        t += kStep;
        Drive()->SetParam(0.5f); // the director feeds it every frame before a shot
    }
    EXPECT_LE(t, 0.125f + 1e-4f);
    // One more frame carries the completed fade into the lens and the faded flag.
    Frames(1);
    EXPECT_TRUE(CameraAI::CDActionDrive::IsCameraFaded());
    EXPECT_FLOAT_EQ(CameraAI::CDActionDrive::LastLensValue(), 0.2f);
    EXPECT_FLOAT_EQ(GetViewCamera(1)->current.lensB, 0.2f);
}

TEST_F(DriveActionTest, FadeInAfterAShotWithAFlash)
{
    StartCar();
    Dir()->TrackCarAfterCrash(0.2f);
    // Thirty frames are 0.5 s: 0.2 s for the shot and about 0.3 s of fade. That is right where the
    // flash is due, so the check below accepts it as sent or still to come.
    Frames(30); // the shot ends and the director asks for a 0.5 s fade-in
    ASSERT_NE(Drive(), nullptr);
    EXPECT_TRUE(drive.flashes.empty() || drive.flashes.size() == 1u);
    const float first = Drive()->GetFade();
    EXPECT_GT(first, 0.0f);
    // Another 0.67 s is longer than the whole 0.5 s fade, so it must be over, with exactly one
    // flash sent.
    Frames(40);
    EXPECT_EQ(drive.flashes, std::vector<float>{0.2f}); // 0.3 s after the start
    EXPECT_EQ(Drive()->GetFade(), 0.0f);
    EXPECT_FLOAT_EQ(GetViewCamera(1)->current.lensB, 1.0f);
    EXPECT_FALSE(CameraAI::CDActionDrive::IsCameraFaded());
}

TEST_F(DriveActionTest, PointOfViewChoice)
{
    drive.pov = 5;
    StartCar();
    struct Case {
        bool paused, pullBack, farCamera;
        int pov;
    } cases[] = {
        {true, false, false, 6},  // paused (menu)
        {false, false, false, 5}, // paused in photo mode or not paused: the player's
        {false, true, false, 3},
        {false, false, true, 3},
        {true, true, false, 6},
    };
    // The cases fix the priority: the menu pause gives 6 even with pull-back set, then pull-back
    // or the far camera gives 3, and otherwise the player's own setting applies. All three flags
    // are written each time because the frame data persists.
    for (const Case& c : cases) {
        drive.frame.pausedForMenu = c.paused;
        drive.frame.pullBack = c.pullBack;
        drive.frame.farCamera = c.farCamera;
        Frames(1);
        EXPECT_EQ(Mover()->povs.back(), c.pov);
    }
}

TEST_F(DriveActionTest, ControlsAndLookBack)
{
    StartCar();
    drive.frame.hasInput = true;
    drive.frame.lookBack = true;
    drive.frame.brake = 0.5f;
    drive.frame.steering = -0.25f;
    Frames(1);
    EXPECT_TRUE(Mover()->lookBack);
    EXPECT_TRUE(Drive()->GetAnchor()->mBraking);
    EXPECT_FALSE(Drive()->GetAnchor()->mHandbrake);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mSteering, -0.25f);
    // The look-back input is still on, so being held has to override it.
    drive.frame.held = true; // a held car never looks back
    Frames(1);
    EXPECT_FALSE(Mover()->lookBack);
}

TEST_F(DriveActionTest, SpeedBreakerSuppressesAutomaticCameras)
{
    StartCar();
    drive.frame.speedBreaker = true;
    Frames(1);
    EXPECT_TRUE(CameraAI::CDActionDrive::AutomaticCamerasSuppressed());
    // After 21 frames the blend is full, and the mover's scale is then 0.6.
    Frames(20);
    EXPECT_FLOAT_EQ(Drive()->GetSpeedBreakerBlend(), 1.0f);
    EXPECT_FLOAT_EQ(Mover()->mScale, 0.6f);
    drive.frame.speedBreaker = false;
    // The way back is given just over a second. The cameras are checked as released once the blend
    // is at 0 again.
    Frames(61);
    EXPECT_EQ(Drive()->GetSpeedBreakerBlend(), 0.0f);
    EXPECT_FALSE(CameraAI::CDActionDrive::AutomaticCamerasSuppressed());
}

TEST_F(DriveActionTest, RumbleAndExplosionPush)
{
    StartCar();
    drive.rumbles.clear();
    DriveAlong(20.0f, 2);
    // One rumble per frame, sent to controller 0 for the player in view 1.
    ASSERT_EQ(drive.rumbles.size(), 2u);
    EXPECT_EQ(drive.rumbles[0].player, 0);
    // Explosion distances are measured from the camera, not from the car, so the test places them
    // around this point.
    const bVector3 camera = GetViewCamera(1)->current.position;
    drive.explosions.push_back({camera + bVector3{3.0f, 0.0f, 0.0f}, 2.0f, 0.1f});  // 3 < 2 + 2: pushes
    drive.explosions.push_back({camera + bVector3{0.0f, 5.0f, 0.0f}, 2.0f, 0.1f});  // too far
    drive.rumbles.clear();
    Frames(1);
    // The frame's usual rumble comes first and the push second. The explosion 5 units away is
    // outside 2 + 2 = 4 and adds no third entry.
    ASSERT_EQ(drive.rumbles.size(), 2u);
    // The explosion lies on +x, so the push goes to -x, away from it: 0.1 * 60 = 6.
    EXPECT_NEAR(drive.rumbles[1].push.x, -0.1f * 60.0f, 1e-3f); // divided by the frame time
    // A zero frame time gives no push (never an infinite one).
    drive.rumbles.clear();
    Frames(1, 0.0f);
    // The explosions are still listed, but without a frame time to divide by just the usual rumble
    // is left.
    ASSERT_EQ(drive.rumbles.size(), 1u);
    for (const auto& r : drive.rumbles)
        EXPECT_TRUE(std::isfinite(r.push.x) && std::isfinite(r.push.y) && std::isfinite(r.push.z));
    // A first-person view halves the rumble.
    Mover()->firstPerson = true;
    drive.rumbles.clear();
    Frames(1);
    ASSERT_EQ(drive.rumbles.size(), 2u);
    // The same push of 6, halved to 3.
    EXPECT_NEAR(drive.rumbles[1].push.x, -0.1f * 60.0f * 0.5f, 1e-3f);
}

TEST_F(DriveActionTest, JumpCutNamesTheCar)
{
    StartCar();
    // A cut is addressed by the world body of the car. 41 is somebody else's and must be ignored;
    // 42 is the one bound by StartCar.
    CameraAI::CDActionDrive::DeliverJumpCut(41);
    EXPECT_EQ(Mover()->cuts, 0);
    CameraAI::CDActionDrive::DeliverJumpCut(42);
    EXPECT_EQ(Mover()->cuts, 1);
}

// Plain heap storage for a post office of the test's own.
class DriveActionHeap : public EventSys::IAllocator {
public:
    // Pairs with Free through the global operator new and delete, so neither the size nor the tag
    // is needed to release a block.
    void* Allocate(std::size_t size, const char* tag) override
    {
        (void)tag;
        return ::operator new(size);
    }
    void Free(void* pointer, std::size_t size, const char* tag) override
    {
        (void)size, (void)tag;
        ::operator delete(pointer);
    }
};

TEST_F(DriveActionTest, JumpCutMessageOnTheCameraPort)
{
    // The post office allocates through this local heap, so one made here must be shut down before
    // the test returns.
    DriveActionHeap heap;
    bool made = false;
    // A system that already runs is used as it is; made remembers whether it belongs to this test,
    // so that a shared one is not shut down at the end.
    if (Pellian::System::Get() == nullptr) {
        EventSys::Config config;
        config.allocator = &heap;
        config.queueSize[0] = config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
        config.postOffice = 1;
        made = EventSys::Init(config);
    }
    ASSERT_NE(Pellian::System::Get(), nullptr);
    StartCar();
    MJumpCut other(41);
    // SendNow delivers before it returns, so the count can be checked without running a frame.
    Pellian::PortMessage::SendNow(&other, UCrc32::Constant("CameraMessagePort"));
    EXPECT_EQ(Mover()->cuts, 0);
    MJumpCut mine(42);
    Pellian::PortMessage::SendNow(&mine, UCrc32::Constant("CameraMessagePort"));
    EXPECT_EQ(Mover()->cuts, 1);
    const uint32_t handlers = Pellian::System::HandlerCount();
    CameraAI::Director::DeleteAll(); // the action's handler goes with it
    EXPECT_EQ(Pellian::System::HandlerCount(), handlers - 1);
    // Sent once more with the action gone: a handler left behind would now be called on a deleted
    // object. Mover() and Drive() must not be used after DeleteAll.
    Pellian::PortMessage::SendNow(&mine, UCrc32::Constant("CameraMessagePort"));
    if (made)
        EventSys::Shutdown();
}

TEST_F(DriveActionTest, DodgeTestFindsACarAhead)
{
    StartCar();
    // The anchor gets its speed from the car's movement, so it takes a few driven frames before
    // the reach is right.
    DriveAlong(40.0f, 3); // anchor speed 40: reach 10 m
    ASSERT_NEAR(Drive()->GetAnchor()->mSpeed, 40.0f, 0.5f);
    drive.frame.lookAheadValid = true;
    drive.frame.lookAheadDistance = 5.0f;
    struct Case {
        bVector3 offset;
        bool active, isCar, ahead;
    } cases[] = {
        {{6.0f, 0.5f, 0.0f}, true, true, true},
        {{6.0f, 0.5f, 0.0f}, false, true, false},
        {{6.0f, 0.5f, 0.0f}, true, false, false},
        {{2.0f, 0.0f, 0.0f}, true, true, false},  // nearer than 3 m
        {{12.0f, 0.0f, 0.0f}, true, true, false}, // beyond the reach
        {{5.0f, 4.5f, 0.0f}, true, true, false},  // off to the side
        {{-6.0f, 0.0f, 0.0f}, true, true, false}, // behind
    };
    for (const Case& c : cases) {
        // Row 3 of the body matrix is the car's position before the coming step.
        const bVector3 at{services.bodies[42].matrix.At(3, 0), services.bodies[42].matrix.At(3, 1), 0.0f};
        // DriveAlong moves the car 40 / 60 = 0.67 m before the test is made. Adding the same
        // distance keeps the offset true relative to the moved car.
        drive.nearby = {CameraAI::DriveNearbyCar{at + c.offset + bVector3{40.0f / 60.0f, 0.0f, 0.0f}, c.active, c.isCar}};
        DriveAlong(40.0f, 1);
        EXPECT_EQ(Drive()->GetAnchor()->mCarAhead, c.ahead) << c.offset.x << "," << c.offset.y;
    }
    drive.frame.lookAheadDistance = 2.0f; // the road look-ahead must lie beyond 3 m
    // After the step this car is 7 - 0.67 = 6.33 m straight ahead, within 3 to 10 m, so the short
    // look-ahead is what rules it out.
    drive.nearby = {CameraAI::DriveNearbyCar{Drive()->GetAnchor()->mPosition + bVector3{7.0f, 0.0f, 0.0f}, true, true}};
    DriveAlong(40.0f, 1);
    EXPECT_FALSE(Drive()->GetAnchor()->mCarAhead);
}

TEST_F(DriveActionTest, SlipstreamAmountFromTheCarAhead)
{
    StartCar();
    drive.frame.aheadFound = true;
    // The amount is the product of the dimensions of the car ahead: 2 * 1.5 * 4 = 12.
    drive.frame.aheadDimensions = bVector3{2.0f, 1.5f, 4.0f};
    struct Case {
        float own, other;
        bool hasSlip;
        float slip, amount;
    } cases[] = {
        {30.0f, 20.0f, false, 0.0f, 12.0f},
        {30.0f, 25.0f, false, 0.0f, 0.0f}, // under 20 mph apart
        {30.0f, 20.0f, true, 0.4f, 12.0f},
        {30.0f, 20.0f, true, 0.6f, 0.0f}, // already in the slipstream
    };
    // Speeds are in metres per second: 30 against 20 is about 22 mph apart and passes, 30 against
    // 25 is about 11 mph and does not. A slipstream value of 0.4 still lets the amount through,
    // 0.6 stops it.
    for (const Case& c : cases) {
        drive.frame.ownSpeed = c.own;
        drive.frame.aheadSpeed = c.other;
        drive.frame.hasSlipstream = c.hasSlip;
        drive.frame.slipstreamValue = c.slip;
        Frames(1);
        EXPECT_FLOAT_EQ(Mover()->slipstream, c.amount);
    }
    drive.frame.shakeSwitch = true;
    Frames(1);
    EXPECT_EQ(Mover()->shakeScale, 1.0f);
}

TEST_F(DriveActionTest, TimedOutRaceHoldsTheCamera)
{
    StartCar();
    DriveAlong(20.0f, 2);
    const bVector3 before = Drive()->GetAnchor()->mPosition;
    drive.frame.raceTimedOut = true;
    // The body goes on moving for three frames while the anchor stays where it was. Clearing the
    // flag must let it follow again at once.
    DriveAlong(20.0f, 3);
    EXPECT_FLOAT_EQ(Drive()->GetAnchor()->mPosition.x, before.x);
    drive.frame.raceTimedOut = false;
    DriveAlong(20.0f, 1);
    EXPECT_GT(Drive()->GetAnchor()->mPosition.x, before.x);
}

TEST_F(DriveActionTest, WithoutSensorsTheCarIsStillFollowed)
{
    // With neither fixed data nor frame data the action falls back on the body itself: speed comes
    // from its movement and the car counts as grounded.
    drive.haveInfo = false;
    drive.haveFrame = false;
    StartCar();
    DriveAlong(10.0f, 5);
    EXPECT_NEAR(Drive()->GetAnchor()->mSpeed, 10.0f, 0.2f);
    EXPECT_TRUE(Drive()->GetAnchor()->mGrounded);
    bMatrix4 m;
    bVector3 v;
    EXPECT_TRUE(Drive()->GetTrafficCenter(&m, &v));
}

} // namespace

#include "game/camera/driving/CDActionDriveSeam.h"
#include "game/camera/driving/CameraTrigger.h"

namespace {

TEST_F(DriveActionTest, RumbleReachesTheControllerStandIn)
{
    GameDriveServices game; // the program's answers: no simulation cars here, so no sensors
    // Replaces the fixture's double before StartCar, so the action uses these services from its
    // first frame.
    CameraAI::InstallDriveServices(&game);
    ClearDriveRumbleRecord();
    StartCar();
    DriveAlong(20.0f, 3);
    // Three driven frames and the one StartCar runs make four rumbles, all on controller 0.
    EXPECT_EQ(DriveRumbleRecorded().count[0], 4u);
    EXPECT_EQ(DriveRumbleRecorded().count[1], 0u);
    // game is a local, so the fixture's double must be back before it goes out of scope; the
    // fixture's teardown runs after that.
    CameraAI::InstallDriveServices(&drive);
    ClearDriveRumbleRecord();
}

TEST(DriveTriggerStandInTest, PoliceRadioAndOnlineStateAreRecorded)
{
    CameraAI::ITriggerServices& game = CameraAI::TriggerServices(); // the program's answers
    // A copy, not a reference: the record adds up over the whole program, so the checks compare
    // against the counts from before. Asking for the online state is itself counted.
    const CameraAI::TriggerStandInRecord before = CameraAI::TriggerStandIns();
    EXPECT_FALSE(game.OnlineGameActive());
    game.PursuitStrategy(2.5f, 1.25f);
    EXPECT_EQ(CameraAI::TriggerStandIns().onlineQueries, before.onlineQueries + 1);
    EXPECT_EQ(CameraAI::TriggerStandIns().pursuitHandOffs, before.pursuitHandOffs + 1);
    EXPECT_FLOAT_EQ(CameraAI::TriggerStandIns().lastMaximumHeight, 2.5f);
    EXPECT_FLOAT_EQ(CameraAI::TriggerStandIns().lastFlightTime, 1.25f);
}

} // namespace
