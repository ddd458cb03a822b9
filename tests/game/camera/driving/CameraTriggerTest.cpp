// The automatic camera triggers: the cop search, the gates of each shot (online, cut-scene, cop
// switch, suppression), the speed and airborne shots and the jump measurement.
#include "DriveActionTestSupport.h"

#include "game/camera/driving/CameraTrigger.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/camera/spine/CameraAnchor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Stands in for the world the triggers query. Its answers come from public fields that a test sets
// directly, so one field can open or close one gate. World ids and most positions passed in are
// ignored, so the double cannot tell whether the code asked about the right car.
class TriggerDouble : public CameraAI::ITriggerServices {
public:
    bool OnlineGameActive() override { return online; }
    bool CutScenePresent() override { return cutScene; }
    int32_t SimStartMode() override { return startMode; }
    // Copies cops in list order, which the tie rule in the search depends on, and silently drops
    // those beyond `capacity`.
    int GetCops(CameraAI::TriggerCop* out, int capacity) override
    {
        int n = 0;
        for (const auto& c : cops)
            if (n < capacity)
                out[n++] = c;
        return n;
    }
    // Matches a ray by the x of its end point alone, within 0.01, and ignores where it starts. A
    // ray to a cop at simulation x 50 meets the blocker registered for 50; a target with no entry
    // gets a default-constructed hit.
    CameraAI::TriggerRayHit CastSight(const bVector3& from, const bVector3& to) override
    {
        (void)from;
        for (const auto& b : blockers)
            if (std::fabs(to.x - b.x) < 0.01f)
                return b.hit;
        return {};
    }
    bool BodyPosition(uint32_t worldId, bVector3* out) override
    {
        (void)worldId;
        *out = playerPosition;
        return true;
    }
    // Handles are 500 plus the index in `cops`, so the first cop is 500. An unlisted vehicle gets
    // 0. The sight-line tests compare these numbers with the handle in a ray hit.
    uint32_t VehicleHandle(IVehicle* vehicle) override
    {
        for (size_t i = 0; i < cops.size(); ++i)
            if (cops[i].vehicle == vehicle)
                return uint32_t(500 + i);
        return 0;
    }
    // Fails for a vehicle that is not in `cops` and leaves the output as it was.
    bool VehiclePosition(IVehicle* vehicle, bVector3* simulation) override
    {
        for (const auto& c : cops)
            if (c.vehicle == vehicle) {
                *simulation = c.position;
                return true;
            }
        return false;
    }
    // Succeeds even when the car data is unusable; that case is expressed through `jump.complete`
    // instead.
    bool JumpCar(uint32_t worldId, CameraAI::TriggerJumpCar* out) override
    {
        (void)worldId;
        *out = jump;
        return true;
    }
    bool InJumpZone(const bVector3& render) override
    {
        (void)render;
        return inZone;
    }
    bool GroundHeight(const bVector3& simulation, float* height) override
    {
        (void)simulation;
        *height = 0.0f;
        return true;
    }
    // Flat ground at height 0 with the normal straight up, the same surface `GroundHeight`
    // reports, so a measured flight depends on the jump data alone.
    bool GroundFace(const bVector3& simulation, float* height, float* normalY) override
    {
        (void)simulation;
        *height = 0.0f;
        *normalY = 1.0f;
        return true;
    }
    bool RayHitsAnything(const bVector3& from, const bVector3& to) override
    {
        (void)from, (void)to;
        return wallAhead;
    }
    // Keeps a record of each call, so a test can see that a jump was reported even when no shot
    // started.
    void PursuitStrategy(float maximumHeight, float flightTime) override { strategies.push_back({maximumHeight, flightTime}); }
    // Two sections split on render x: up to and including 1000 is section 1, beyond it section 2.
    int32_t SectionAt(const bVector3& render) override { return render.x > 1000.0f ? 2 : 1; }

    // `x` is the x of the ray's target, not the place of the obstacle.
    struct Blocker {
        float x;
        CameraAI::TriggerRayHit hit;
    };
    bool online = false, cutScene = false, inZone = false, wallAhead = false;
    int32_t startMode = 0;
    std::vector<CameraAI::TriggerCop> cops;
    std::vector<Blocker> blockers;
    bVector3 playerPosition{0.0f, 0.0f, 0.0f};
    CameraAI::TriggerJumpCar jump;
    std::vector<std::pair<float, float>> strategies;
};

// Runs the triggers against the double on top of the driving-camera fixture, with a car already
// started. World id 42 is the player's car here, and calls that take a player number use 1.
class CameraTriggerTest : public drivetest::DriveActionFixture {
protected:
    void SetUp() override
    {
        drivetest::DriveActionFixture::SetUp();
        // The double goes in before `StartCar`, and the earlier services are kept so that
        // `TearDown` can put them back.
        previousTriggers = CameraAI::InstallTriggerServices(&triggers);
        CameraAI::SetCopCamEnabled(true);
        StartCar();
        services.sounds.clear();
    }
    void TearDown() override
    {
        // The cop camera switch outlives the fixture, and one test turns it off, so it is turned
        // on again here as well as in `SetUp`.
        CameraAI::SetCopCamEnabled(true);
        // `triggers` is a member and dies with the fixture, so the installed pointer must be
        // replaced before that.
        CameraAI::InstallTriggerServices(previousTriggers);
        drivetest::DriveActionFixture::TearDown();
    }
    // Adds a cop that passes the search filters; with `pursuing` false it chases world id 77
    // instead of the player's 42.
    IVehicle* AddCopCar(float x, bool pursuing = true)
    {
        // The pointer is an identity only and must not be dereferenced. The tag is picked by the
        // current list size, so at most eight cops fit at once, and after `cops.clear()` the same
        // addresses are handed out again.
        IVehicle* v = reinterpret_cast<IVehicle*>(&copTags[triggers.cops.size()]);
        CameraAI::TriggerCop c;
        c.vehicle = v;
        c.active = c.isCar = c.hasPursuit = c.pursuitFlag = true;
        c.pursuitTargetWorldId = pursuing ? 42u : 77u;
        c.position = bVector3{x, 0.0f, 0.0f};
        triggers.cops.push_back(c);
        return v;
    }
    // A level jump: the car leaves the ground at `height` at 20 m/s under gravity `a`.
    void LevelJump(float height, float a)
    {
        // All four wheels share one point, so the car has no tilt, and `speed` agrees with the
        // length of `velocity`.
        CameraAI::TriggerJumpCar& j = triggers.jump;
        j.complete = true;
        j.speed = 20.0f;
        j.velocity = bVector3{20.0f, 0.0f, 0.0f};
        j.wheelCount = 4;
        for (int w = 0; w < 4; ++w) {
            j.wheelPositions[w] = bVector3{0.0f, height, 0.0f};
            j.wheelValues[w] = 0.0f;
        }
        j.gravity = a;
        j.mass = 1000.0f;
    }
    const char* Current() { return CurrentName(1); }
    void Airborne() { CameraAI::TriggerAirborneCam(42, bVector3{0.0f, 0.0f, 0.0f}, bVector3{20.0f, 0.0f, 0.0f}); }

    TriggerDouble triggers;
    CameraAI::ITriggerServices* previousTriggers = nullptr;
    int copTags[8] = {};
};

// The limit is exclusive: with the player at the origin, 299 is found and 300 is not.
TEST_F(CameraTriggerTest, CopSearchRadius)
{
    IVehicle* near = AddCopCar(299.0f);
    EXPECT_EQ(CameraAI::FindVisibleCop(1), near);
    triggers.cops.clear();
    AddCopCar(300.0f);
    EXPECT_EQ(CameraAI::FindVisibleCop(1), nullptr);
}

TEST_F(CameraTriggerTest, NearerCopToThePlayerWinsAndTiesKeepTheFirst)
{
    // Moving the player off the origin separates the two distances: the cop at 40 is 60 away and
    // the one at 130 only 30, so the second wins. Below, 110 and 90 are both 10 away and the
    // earlier entry is kept.
    triggers.playerPosition = bVector3{100.0f, 0.0f, 0.0f};
    AddCopCar(40.0f);
    IVehicle* nearer = AddCopCar(130.0f);
    EXPECT_EQ(CameraAI::FindVisibleCop(1), nearer);
    triggers.cops.clear();
    IVehicle* first = AddCopCar(110.0f);
    AddCopCar(90.0f);
    EXPECT_EQ(CameraAI::FindVisibleCop(1), first);
}

TEST_F(CameraTriggerTest, CopSightLines)
{
    struct Case {
        CameraAI::TriggerRayHit hit;
        bool visible;
    } cases[] = {
        {{true, 3, true, 2, 9}, true},    // behind another cop car
        {{true, 3, true, 1, 9}, false},   // behind a traffic car
        {{true, 3, false, -1, 0}, true},  // an object that is not a vehicle
        {{true, 1, false, -1, 0}, false}, // a wall
        {{false, 0, false, -1, 0}, true},
    };
    for (const Case& c : cases) {
        triggers.cops.clear();
        IVehicle* cop = AddCopCar(50.0f);
        // The blocker carries the cop's own x, so the ray towards the cop meets it. Handle 9 in
        // the vehicle cases is not the cop's 500, so visibility there comes from the driver class,
        // not from hitting the cop itself.
        triggers.blockers = {{50.0f, c.hit}};
        EXPECT_EQ(CameraAI::FindVisibleCop(1) == cop, c.visible) << c.hit.hitKind << " " << c.hit.driverClass;
    }
}

TEST_F(CameraTriggerTest, CopFiltersAndCopCamGates)
{
    AddCopCar(50.0f, false); // chasing someone else
    EXPECT_EQ(CameraAI::FindVisibleCop(1), nullptr);
    triggers.cops.clear();
    IVehicle* cop = AddCopCar(50.0f);
    CameraAI::SetCopCamEnabled(false);
    EXPECT_EQ(CameraAI::TriggerCopCam(42), nullptr);
    // A refused trigger must also leave the director without a cop.
    EXPECT_EQ(Dir()->GetCop(), nullptr);
    // The in-view shots do not obey the switch.
    EXPECT_TRUE(CameraAI::TriggerCopCamInView(42, cop));
    EXPECT_GT(Dir()->GetCopInViewTimer(), 0.0f);
    CameraAI::SetCopCamEnabled(true);
    EXPECT_EQ(CameraAI::TriggerCopCam(42), cop);
    EXPECT_EQ(Dir()->GetCop(), cop);
}

// Stricter than the search: another cop car in the way hides the cop here, while `FindVisibleCop`
// looks past it.
TEST_F(CameraTriggerTest, CopInViewSightLine)
{
    IVehicle* cop = AddCopCar(50.0f);
    triggers.blockers = {{50.0f, {true, 1, false, -1, 0}}};
    EXPECT_FALSE(CameraAI::TriggerCopCamInView(42, cop)); // world geometry
    triggers.blockers = {{50.0f, {true, 3, true, 2, 999}}};
    EXPECT_FALSE(CameraAI::TriggerCopCamInView(42, cop)); // another vehicle
    // 500 is the handle the double gives the first cop in the list.
    triggers.blockers = {{50.0f, {true, 3, true, 2, 500}}};
    EXPECT_TRUE(CameraAI::TriggerCopCamInView(42, cop)); // the cop itself
    EXPECT_FALSE(CameraAI::TriggerCopCamInView(0, cop)); // no simable
}

// The shot lasts twice the flight, held between 1 and 4 seconds: 1.05 gives 2.1, 0.4 gives 0.8 and
// is raised to 1, 2.5 gives 5 and is cut to 4.
TEST_F(CameraTriggerTest, AirborneShotLength)
{
    struct Case {
        float flight, seconds;
    } cases[] = {{0.4f, 1.0f}, {2.5f, 4.0f}, {1.05f, 2.1f}, {0.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CameraAI::AirborneShotSeconds(c.flight), c.seconds);
}

// From 2 m with gravity -4 the exact fall time is 1 s, since 2 = 0.5 x 4 x 1 x 1. The flight comes
// out as 1.05 because it is taken from a sample, not solved for.
TEST_F(CameraTriggerTest, MeasureJumpOfALevelJump)
{
    LevelJump(2.0f, -4.0f);
    float maximum = 0.0f, flight = 0.0f;
    const float average = CameraAI::MeasureJump(42, 3.0f, &maximum, &flight);
    EXPECT_FLOAT_EQ(maximum, 2.0f);
    EXPECT_NEAR(flight, 1.05f, 1e-4f); // the sample that found the ground
    EXPECT_NEAR(average, 7.95f / 6.0f, 1e-4f);
    triggers.wallAhead = true;
    // The value -1 cannot come from a real jump, so it shows whether a failed measurement wrote to
    // its outputs.
    maximum = flight = -1.0f;
    EXPECT_EQ(CameraAI::MeasureJump(42, 3.0f, &maximum, &flight), 0.0f);
    EXPECT_EQ(maximum, -1.0f); // untouched
    triggers.wallAhead = false;
    // Only `speed` drops to 9 while `velocity` stays at 20, so it is the separate speed value that
    // rejects the jump.
    triggers.jump.speed = 9.0f;
    EXPECT_EQ(CameraAI::MeasureJump(42, 3.0f, &maximum, &flight), 0.0f);
    triggers.jump.complete = false;
    // Speed goes back to 20 so that the incomplete car data is the one reason left for a zero
    // result.
    triggers.jump.speed = 20.0f;
    EXPECT_EQ(CameraAI::MeasureJump(42, 3.0f, &maximum, &flight), 0.0f);
}

TEST_F(CameraTriggerTest, JumpZoneLowersTheThresholds)
{
    // 2.0 m high, 1.05 s x 20 m/s = 21 m: enough inside a zone of type 12, not outside.
    LevelJump(2.0f, -4.0f);
    triggers.inZone = false;
    Airborne();
    EXPECT_STREQ(Current(), "CDActionDrive");
    // The pursuit side hears of the jump even though it was too small for a shot.
    ASSERT_EQ(triggers.strategies.size(), 1u);
    triggers.inZone = true;
    Airborne();
    EXPECT_STREQ(Current(), "CDActionTrackCar");
    // Twice the 1.05 s flight.
    EXPECT_FLOAT_EQ(Dir()->GetTrackCarTimer(), 2.1f);
    EXPECT_EQ(CameraAI::GetTrackCarReason(), 0);
}

// At 15 the car must be on the ground, at 21 it may be airborne, and 9 is too slow. Without a car
// ahead there is no shot even at 21.
TEST_F(CameraTriggerTest, SpeedShotNeedsTheGroundBelow21)
{
    struct Case {
        float speed;
        bool grounded, carAhead, shot;
    } cases[] = {
        {15.0f, true, true, true},  {15.0f, false, true, false}, {21.0f, false, true, true},
        {21.0f, true, false, false}, {9.0f, true, true, false},
    };
    for (const Case& c : cases) {
        // The limit of 300 frames makes a shot that never ends fail at the assertion below instead
        // of hanging the test.
        for (int i = 0; i < 300 && std::strcmp(Current(), "CDActionDrive") != 0; ++i)
            Frames(1); // the previous shot runs out
        ASSERT_STREQ(Current(), "CDActionDrive");
        CameraAnchor* anchor = Drive()->GetAnchor();
        // Set after the waiting loop, with no frame run between these values and the check.
        anchor->mSpeed = c.speed;
        anchor->mGrounded = c.grounded;
        anchor->mCarAhead = c.carAhead;
        CameraAI::CheckSpeedCam(1);
        EXPECT_EQ(std::strcmp(Current(), "CDActionTrackCar") == 0, c.shot) << c.speed << " " << c.grounded;
    }
}

// The other conditions for each shot are met first, with a visible cop, a jump in a zone and a
// fast car with one ahead, so the cut-scene flag is what holds them back.
TEST_F(CameraTriggerTest, DuringACutSceneOnlyTheCrashShot)
{
    triggers.cutScene = true;
    IVehicle* cop = AddCopCar(50.0f);
    LevelJump(2.0f, -4.0f);
    triggers.inZone = true;
    EXPECT_EQ(CameraAI::TriggerCopCam(42), nullptr);
    EXPECT_FALSE(CameraAI::TriggerCopCamInView(42, cop));
    Airborne();
    CameraAnchor* anchor = Drive()->GetAnchor();
    // Above 21, so being on the ground or not plays no part.
    anchor->mSpeed = 30.0f;
    anchor->mCarAhead = true;
    CameraAI::CheckSpeedCam(1);
    CameraAI::TriggerOpponentCam(42, cop, 3.0f);
    EXPECT_STREQ(Current(), "CDActionDrive");
    EXPECT_EQ(Dir()->GetOpponent(), nullptr);
    EXPECT_EQ(Dir()->GetCopInViewTimer(), 0.0f);
    // Comes last, because it replaces the driving action that the checks above rely on.
    CameraAI::TriggerCrashCam(1, 2.0f);
    EXPECT_STREQ(Current(), "CDActionTrackCar");
}

// Unlike in a cut-scene, the crash shot is refused online, while the cop-in-view and opponent
// shots still work.
TEST_F(CameraTriggerTest, OnlineOnlyCopInViewAndOpponent)
{
    triggers.online = true;
    IVehicle* cop = AddCopCar(50.0f);
    LevelJump(2.0f, -4.0f);
    triggers.inZone = true;
    EXPECT_EQ(CameraAI::TriggerCopCam(42), nullptr);
    Airborne();
    CameraAI::TriggerCrashCam(1, 2.0f);
    CameraAnchor* anchor = Drive()->GetAnchor();
    anchor->mSpeed = 30.0f;
    anchor->mCarAhead = true;
    CameraAI::CheckSpeedCam(1);
    EXPECT_STREQ(Current(), "CDActionDrive");
    EXPECT_TRUE(CameraAI::TriggerCopCamInView(42, cop));
    CameraAI::TriggerOpponentCam(42, cop, 3.0f);
    EXPECT_EQ(Dir()->GetOpponent(), cop);
}

TEST_F(CameraTriggerTest, SuppressionAndStartModeGates)
{
    // A start mode other than 0 stops even the crash shot, which the suppression further down does
    // not.
    triggers.startMode = 1;
    CameraAI::TriggerCrashCam(1, 2.0f);
    EXPECT_STREQ(Current(), "CDActionDrive");
    triggers.startMode = 0;
    drive.frame.speedBreaker = true;
    // The speed breaker flag is read during a frame, so one has to run before the suppression
    // shows. The assertion then guards the checks below, which would prove nothing without it.
    Frames(1);
    ASSERT_TRUE(CameraAI::CDActionDrive::AutomaticCamerasSuppressed());
    AddCopCar(50.0f);
    EXPECT_EQ(CameraAI::TriggerCopCam(42), nullptr);
    LevelJump(2.0f, -4.0f);
    triggers.inZone = true;
    Airborne();
    EXPECT_STREQ(Current(), "CDActionDrive");
    CameraAI::TriggerCrashCam(1, 2.0f); // the crash shot ignores the suppression
    EXPECT_STREQ(Current(), "CDActionTrackCar");
}

// The player stays at the origin in section 1, so the rival's render x decides. Render x comes
// from simulation z: z 5000 lands in section 2 and is refused, z 10 in section 1 and is accepted.
TEST_F(CameraTriggerTest, OpponentShotNeedsTheSameSection)
{
    IVehicle* rival = AddCopCar(5000.0f); // simulation x 5000 is render y -5000: section 1 too
    triggers.cops[0].position = bVector3{0.0f, 0.0f, 5000.0f}; // render x 5000: section 2
    CameraAI::TriggerOpponentCam(42, rival, 3.0f);
    EXPECT_EQ(Dir()->GetOpponent(), nullptr);
    triggers.cops[0].position = bVector3{0.0f, 0.0f, 10.0f};
    CameraAI::TriggerOpponentCam(42, rival, 3.0f);
    EXPECT_EQ(Dir()->GetOpponent(), rival);
    CameraAI::StopOpponentCamForPlayer(42);
    // Either outcome counts as stopped: the timer has run out or the opponent is gone.
    EXPECT_EQ(Dir()->GetOpponentTimer() <= 0.0f || Dir()->GetOpponent() == nullptr, true);
}

// Checks just that these calls go through, also for world id 0, and that none of them displaces
// the driving action.
TEST_F(CameraTriggerTest, PassThroughsReachTheMover)
{
    CameraAI::SetCameraLagImpulse(42, 0.5f);
    CameraAI::ResetCameraMover(42);
    CameraAI::ResetCameraMover(0); // no director: nothing
    CameraAI::SetCopsAndRobbersCamera(1);
    CameraAI::StartViewBlend(42, 0.0f);
    EXPECT_STREQ(Current(), "CDActionDrive");
}

// The cameras' seam switches player one's driving camera into its cops-and-robbers placement and
// back (what a cops-and-robbers race asks at its start and end).
TEST_F(CameraTriggerTest, TheCopsAndRobbersCameraSwitchesTheDrivingMoversPlacement)
{
    drivetest::DriveRecordingMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    // Starts from a known false, so the two checks that follow prove a change in each direction.
    EXPECT_FALSE(mover->copsAndRobbers);
    GetCameraSeam().SetCopsAndRobbersCamera(true);
    EXPECT_TRUE(mover->copsAndRobbers);
    GetCameraSeam().SetCopsAndRobbersCamera(false);
    EXPECT_FALSE(mover->copsAndRobbers);
}

} // namespace
