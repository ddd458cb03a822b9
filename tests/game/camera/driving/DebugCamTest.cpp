// The developer cameras: the input response curve, the free camera's pitch hold and speed boosts,
// the car orbit's limits, the debug action's alternation and return, and the watch-car action.
#include "DriveActionTestSupport.h"

#include "game/camera/driving/DebugCamActions.h"
#include "game/camera/driving/DebugCamMovers.h"
#include "game/core/math/bAngle.h"
#include "game/input/ActionQueue.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Stands in for the services the debug cameras ask for the watched vehicle. A test sets the answer
// in watched or turns watching off; GetWatched then returns false and leaves *out as it was.
class DebugCamDouble : public DebugCam::IServices {
public:
    void DropPlayerCar(const bVector3& cameraPosition) override { drops.push_back(cameraPosition); }
    bool GetWatched(DebugCam::WatchedState* out) override
    {
        if (!watching)
            return false;
        *out = watched;
        return true;
    }
    bool watching = true;
    DebugCam::WatchedState watched;
    std::vector<bVector3> drops;
};

// Serves the watch-car action from two plain vectors. A handle counts as a living object while it
// is in alive, separately from the lists, so a test can remove a vehicle from one and keep it in
// the other.
class DebugWatchDouble : public CameraAI::IWatchServices {
public:
    int VehicleCount(int list) override { return list == 0 ? int(list0.size()) : (list == 1 ? int(list1.size()) : 0); }
    bool VehicleAt(int list, int index, CameraAI::WatchCandidate* out) override
    {
        const auto& l = list == 0 ? list0 : list1;
        if (index < 0 || index >= int(l.size()))
            return false;
        *out = l[size_t(index)];
        return true;
    }
    // The result is the address of tag in disguise: good for comparing with null, but it must not
    // be dereferenced, since no ISimable lives there.
    ISimable* FindObject(uint32_t handle) override
    {
        for (uint32_t h : alive)
            if (h == handle)
                return reinterpret_cast<ISimable*>(&tag);
        return nullptr;
    }
    std::vector<CameraAI::WatchCandidate> list0, list1;
    std::vector<uint32_t> alive;
    int tag = 0;
};

class DebugCamTest : public drivetest::DriveActionFixture {
protected:
    void SetUp() override
    {
        drivetest::DriveActionFixture::SetUp();
        previousDebug = DebugCam::InstallServices(&debug);
        previousWatch = CameraAI::InstallWatchServices(&watch);
        // The next kind, the list and the index are static and outlive a test. Without this reset
        // the first debug action of a test could be the car camera, depending on which tests ran
        // before.
        CameraAI::CDActionDebug::SetNextKindIsCar(false);
        CameraAI::CDActionDebugWatchCar::sWatchList = 0;
        CameraAI::CDActionDebugWatchCar::sWatchIndex = 0;
    }
    void TearDown() override
    {
        // The base goes first, while both doubles are still installed, so whatever it takes down
        // can still reach them. The doubles are members of this fixture, hence the earlier
        // services must be back before it is destroyed.
        drivetest::DriveActionFixture::TearDown();
        DebugCam::InstallServices(previousDebug);
        CameraAI::InstallWatchServices(previousWatch);
        CameraAI::CDActionDebugWatchCar::sWatchIndex = 0;
    }
    // Puts one input into the mover's queue; it takes effect at the next Update. The value is held
    // after that: the tests below queue a look or move once and then step many times. A failed
    // ASSERT here leaves this helper, not the calling test.
    static void Queue(DebugCameraMover* mover, ActionID action, float value)
    {
        ASSERT_NE(mover->GetQueue(), nullptr);
        mover->GetQueue()->QueueAction(QueuedAction{action, 0, value});
    }

    DebugCamDouble debug;
    DebugWatchDouble watch;
    DebugCam::IServices* previousDebug = nullptr;
    CameraAI::IWatchServices* previousWatch = nullptr;
};

// Inputs outside 0..1 are clamped. The curve is gentle at first and steep at the end: 0.3 gives
// 0.03, while 0.95 lies halfway between 0.9 and 1.0 and gives (0.4 + 1.0) / 2 = 0.7.
TEST_F(DebugCamTest, InputResponseCurve)
{
    struct Case {
        float in, out;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.15f, 0.015f}, {0.3f, 0.03f}, {0.45f, 0.09f},
                 {0.9f, 0.4f},  {0.95f, 0.7f}, {1.0f, 1.0f},   {2.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(DebugCam::InputResponse(c.in), c.out, 1e-6f) << c.in;
}

TEST_F(DebugCamTest, SpeedBoosts)
{
    DebugWorldCameraMover mover(1, bVector3{0.0f, 0.0f, 10.0f}, bVector3{20.0f, 0.0f, 10.0f}, 0);
    EXPECT_EQ(DebugCam::SpeedMultiplier(), 1.0f);
    Queue(&mover, DEBUGACTION_TURBO, 1.0f);
    // The multiplier changes when Update reads the queue, so a step is needed between queueing and
    // checking.
    mover.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(DebugCam::SpeedMultiplier(), 3.06f);
    Queue(&mover, DEBUGACTION_SUPER_TURBO, 1.0f);
    mover.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(DebugCam::SpeedMultiplier(), 7.16f); // both set: super turbo
    // Flying up one second at full input with super turbo.
    Queue(&mover, DEBUGACTION_MOVE_UP, 1.0f);
    // Taken just before the step, so the difference covers that one second alone: 10 units per
    // second times 7.16 gives 71.6.
    const float z = DebugCam::WorldEye.z;
    mover.Update(1.0f);
    EXPECT_NEAR(DebugCam::WorldEye.z - z, 71.6f, 1e-3f);
    // A new world camera clears both flags.
    DebugWorldCameraMover other(1, bVector3{0.0f, 0.0f, 10.0f}, bVector3{20.0f, 0.0f, 10.0f}, 0);
    // The flags are shared by all world cameras, so making other resets the multiplier although
    // mover still exists.
    EXPECT_EQ(DebugCam::SpeedMultiplier(), 1.0f);
}

TEST_F(DebugCamTest, PitchStopsShortOfStraightUpAndDown)
{
    DebugWorldCameraMover mover(1, bVector3{0.0f, 0.0f, 10.0f}, bVector3{20.0f, 0.0f, 10.0f}, 0);
    // Gives the view's pitch in units of 65536 to a full turn: level is 0, straight up 16384,
    // straight down 49152. Both lengths are scaled by 65536 to fixed point first; for the 20 units
    // used here that is 1310720, well inside an int.
    auto pitchUnits = [] {
        const bVector3 d = DebugCam::WorldLookAt - DebugCam::WorldEye;
        return int(bATan2Fixed(int(std::sqrt(d.x * d.x + d.y * d.y) * 65536.0f), int(d.z * 65536.0f)));
    };
    Queue(&mover, DEBUGACTION_LOOK_UP, 1.0f); // pitch rate -20000: looks down
    // Two seconds at 20000 units per second is 40000, far more than the 16374 from level to the
    // limit, so the hold must be what stops it.
    for (int i = 0; i < 20; ++i)
        mover.Update(0.1f);
    // The limit lies 10 units short of straight down, 49152 + 10. The tolerance of 40 would also
    // accept straight down itself, which is why the horizontal distance is checked separately
    // below.
    EXPECT_NEAR(pitchUnits(), 49162, 40);
    EXPECT_GT(std::sqrt(std::pow(DebugCam::WorldLookAt.x - DebugCam::WorldEye.x, 2.0f) +
                        std::pow(DebugCam::WorldLookAt.y - DebugCam::WorldEye.y, 2.0f)),
              0.0f); // never straight down
    Queue(&mover, DEBUGACTION_LOOK_DOWN, 1.0f);
    // Limit to limit is about 32750 units and four seconds allow 80000, so without the hold the
    // view would turn over the top.
    for (int i = 0; i < 40; ++i)
        mover.Update(0.1f);
    // The upper limit mirrors the lower one: 16384 - 10.
    EXPECT_NEAR(pitchUnits(), 16374, 40);
    EXPECT_EQ(GetViewCamera(1)->current.fieldOfView, 10194);
}

TEST_F(DebugCamTest, DropCarUnderTheCamera)
{
    DebugWorldCameraMover mover(1, bVector3{5.0f, 6.0f, 30.0f}, bVector3{25.0f, 6.0f, 30.0f}, 0);
    mover.Update(1.0f / 60.0f); // the camera takes the eye
    Queue(&mover, DEBUGACTION_DROPCAR, 1.0f);
    mover.Update(1.0f / 60.0f);
    ASSERT_EQ(debug.drops.size(), 1u);
    EXPECT_NEAR(debug.drops[0].z, 30.0f, 1e-3f);
}

TEST_F(DebugCamTest, CarOrbitLimitsAndStandingCar)
{
    DebugCarCameraMover mover(1, bVector3{0.0f, 0.0f, 1.0f}, bVector3{0.0f, 0.0f, 1.0f}, 0);
    // The axes change on the way to render space: x comes from simulation z, y from minus
    // simulation x, z from simulation y.
    debug.watched.position = bVector3{1.0f, 2.0f, 3.0f}; // simulation: render (3, -1, 2)
    // A known velocity of zero length has no direction, so this is the case where the orbit needs
    // a fallback heading.
    debug.watched.hasVelocity = true;
    debug.watched.velocity = bVector3{0.0f, 0.0f, 0.0f};
    mover.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(DebugCam::CarLookAt.x, 3.0f);
    EXPECT_FLOAT_EQ(DebugCam::CarLookAt.y, -1.0f);
    // A car at rest: h = acos(0) = pi / 2, so the eye lies along +y of the look-at.
    EXPECT_NEAR(DebugCam::CarEye.x, 3.0f, 1e-3f);
    EXPECT_GT(DebugCam::CarEye.y, -1.0f + 9.0f);
    Queue(&mover, DEBUGACTION_MOVE_FORWARD, 1.0f); // zoom in
    Queue(&mover, DEBUGACTION_LOOK_DOWN, 1.0f);
    // Fifteen seconds in large steps drive zoom and pitch into their limits together; the clamp
    // must hold however far a single step overshoots.
    for (int i = 0; i < 30; ++i)
        mover.Update(0.5f);
    EXPECT_FLOAT_EQ(mover.GetDistance(), 2.7f);
    // The car orbit keeps its pitch in radians and stops 0.1 short of a quarter turn: 1.5707963 -
    // 0.1.
    EXPECT_FLOAT_EQ(mover.GetPitch(), -1.4707963f);
    Queue(&mover, DEBUGACTION_LOOK_UP, 1.0f);
    for (int i = 0; i < 30; ++i)
        mover.Update(0.5f);
    EXPECT_FLOAT_EQ(mover.GetPitch(), 1.4707963f);
    debug.watching = false; // nothing watched: nothing moves
    // A copy, because Update writes the shared CarEye in place.
    const bVector3 eye = DebugCam::CarEye;
    mover.Update(0.5f);
    EXPECT_EQ(DebugCam::CarEye.x, eye.x);
}

TEST_F(DebugCamTest, EntriesAlternateAndLeavingReturns)
{
    StartCar();
    CameraAI::SetActionForView(1, "CDActionDebug");
    ASSERT_STREQ(CurrentName(1), "CDActionDebug");
    auto* first = dynamic_cast<CameraAI::CDActionDebug*>(Dir()->GetCurrent());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<DebugWorldCameraMover*>(first->GetCameraMover()), nullptr);
    // The return action is the one that was running when the debug action took over, here the
    // driving action.
    EXPECT_STREQ(first->GetReturnAction().name, "CDActionDrive");
    Frames(5);
    EXPECT_STREQ(CurrentName(1), "CDActionDebug");
    ASSERT_NE(first->GetQueue(), nullptr);
    // The request to leave goes into the action's own queue, not into its mover's.
    first->GetQueue()->QueueAction(QueuedAction{CAMERAACTION_DEBUG, 0, 1.0f});
    Frames(3);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
    CameraAI::SetActionForView(1, "CDActionDebug");
    // Looked up again, since first was replaced when the driving action came back and must not be
    // used any more.
    auto* second = dynamic_cast<CameraAI::CDActionDebug*>(Dir()->GetCurrent());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(dynamic_cast<DebugCarCameraMover*>(second->GetCameraMover()), nullptr);
    bMatrix4 m;
    bVector3 v;
    EXPECT_TRUE(second->GetTrafficCenter(&m, &v));
}

TEST_F(DebugCamTest, LeavingWaitsWhileTheReturnCannotBeMade)
{
    StartCar();
    CameraAI::SetActionForView(1, "CDActionDebug");
    auto* debugAction = dynamic_cast<CameraAI::CDActionDebug*>(Dir()->GetCurrent());
    ASSERT_NE(debugAction, nullptr);
    // A handle of 0 means that the player has no car to bind.
    services.players[1].simable = 0; // the driving action cannot be made now
    debugAction->GetQueue()->QueueAction(QueuedAction{CAMERAACTION_DEBUG, 0, 1.0f});
    Frames(3);
    EXPECT_STREQ(CurrentName(1), "CDActionDebug");
    // The car is back and no second request is queued, so the action can leave here because it
    // kept the first one.
    services.players[1].simable = 0x1000u + 42u;
    Frames(2);
    EXPECT_STREQ(CurrentName(1), "CDActionDrive");
}

TEST_F(DebugCamTest, WatchCarFollowsTheListAndWraps)
{
    StartCar();
    services.PlaceBody(50, 10.0f);
    services.PlaceBody(51, 20.0f);
    // Each candidate is handle, world body, camera set, as the checks below read them back. The
    // bodies 50 and 51 were placed first so that the anchor has something to follow.
    watch.list0 = {{700u, 50u, 0x11u}, {701u, 51u, 0x22u}};
    watch.alive = {700u, 701u};
    // With two vehicles listed, 3 % 2 = 1 selects the second entry: handle 701, body 51, camera
    // set 0x22.
    CameraAI::CDActionDebugWatchCar::sWatchIndex = 3; // beyond the count: wraps to 1 when updating
    CameraAI::SetActionForView(1, "CDActionDebugWatchCar");
    auto* action = dynamic_cast<CameraAI::CDActionDebugWatchCar*>(Dir()->GetCurrent());
    ASSERT_NE(action, nullptr);
    action->Update(1.0f / 60.0f);
    EXPECT_EQ(action->GetWatchedHandle(), 701u);
    EXPECT_EQ(action->GetAnchor()->mWorldID, 51u);
    auto* mover = dynamic_cast<drivetest::DriveRecordingMover*>(action->GetCameraMover());
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->cameraSet, 0x22u);
    EXPECT_EQ(mover->pov, 3);
    EXPECT_NE(action->GetWatchedObject(), nullptr);
    CameraAI::ActionName next;
    action->GetNextAction(&next);
    EXPECT_STREQ(next.name, "CDActionDrive");
    // The list empties: nothing is watched any more.
    watch.list0.clear();
    // Handle 701 is still in alive, so the watch ends because of the empty list and not because
    // the object was lost.
    action->Update(1.0f / 60.0f);
    EXPECT_EQ(action->GetWatchedHandle(), 0u);
    EXPECT_EQ(action->GetWatchedObject(), nullptr);
    bMatrix4 m;
    bVector3 v;
    EXPECT_FALSE(action->GetTrafficCenter(&m, &v));
}

TEST_F(DebugCamTest, WatchedVehicleGoneReleasesTheBody)
{
    StartCar();
    services.PlaceBody(50, 10.0f);
    watch.list0 = {{700u, 50u, 0u}};
    watch.alive = {700u};
    CameraAI::SetActionForView(1, "CDActionDebugWatchCar");
    auto* action = dynamic_cast<CameraAI::CDActionDebugWatchCar*>(Dir()->GetCurrent());
    ASSERT_NE(action, nullptr);
    action->Update(1.0f / 60.0f);
    EXPECT_EQ(action->GetBodyKey(), 50u);
    watch.alive.clear();
    // The same handle stays at the same index, but FindObject no longer finds it and its body is
    // 0. The action must then drop the old body 50 and not go on following it.
    watch.list0 = {{700u, 0u, 0u}}; // still listed, no world body
    action->Update(1.0f / 60.0f);
    EXPECT_EQ(action->GetWatchedHandle(), 0u);
    EXPECT_EQ(action->GetBodyKey(), 0u);
}

} // namespace
