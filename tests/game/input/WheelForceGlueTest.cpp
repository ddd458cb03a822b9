// The wheel layer's glue on scripted wheels: sensitivity sync, configuration of new wheels, the
// driving forces from a car's state, events, and stopping while input is blocked.
#include "game/core/util/WorldFrameClock.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimSystem.h"
#include "game/input/InputPortTable.h"
#include "game/input/WheelForceGlue.h"
#include "host/Clock.h"
#include "host/InputDevices.h"
#include "host/Registry.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace LumatecEZWheelWrapper;

namespace {

// Scales milliseconds to the units of the host's manual clock, so 500 * kGlueMs moves it by half a
// second.
constexpr uint64_t kGlueMs = 1000000;

// An option table the tests edit while the glue runs. An id without an entry makes GetInt return
// false and leaves the caller's value untouched.
class Options final : public IData {
public:
    std::map<int32_t, int32_t> values;
    bool GetInt(int32_t id, int32_t* value) override
    {
        const auto v = values.find(id);
        if (v == values.end())
            return false;
        *value = v->second;
        return true;
    }
};

// Fixture with one scripted wheel, a window, an option table and a clock that moves when a test
// advances it. The option seam, clock source, registry store and glue instance are global, so
// whatever SetUp installs, TearDown has to take out again.
struct GlueTest : ::testing::Test {
    host::ScriptedInputSource source;
    host::Window window;
    Options options;
    std::string folder;
    uint32_t wheelId = 0;
    // Borrowed: Create makes the instance and WheelForceGlue::Destroy ends it, so this pointer is
    // dead after any Destroy.
    WheelForceGlue* glue = nullptr;

    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/gluetestXXXXXX";
        folder = mkdtemp(pattern);
        // Each test gets its own store file in a fresh folder, so registry values from one test
        // cannot reach the next.
        host::registry::SetStoreFile(folder + "/registry");
        host::UseManualClock(1000 * kGlueMs);
        // Global tick counter that the event test advances. It is zeroed here so every test starts
        // at the same game time.
        gFrameCounter.gameTimeTicks = 0;
        window.RegisterClass("GameFrame", 0, nullptr);
        window.Create("Game", host::WS_POPUP_CAPTION, host::Rect{0, 0, 640, 480});
        // Full strength makes the expected forces easy to read: a force of 80 percent shows up as
        // 8000 on the effect scale of 10000.
        options.values[kOptionForceStrength] = 100;
        options.values[kOptionSteeringSensitivity] = 30;
        Seam<IData>::Install(&options);
        // The effect mask names the five effect types the tests look up through EffectOfType.
        wheelId = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1,
                                       host::kEffectConstantForce | host::kEffectSine | host::kEffectSquare |
                                           host::kEffectSpring | host::kEffectDamper);
        source.SetProduct(wheelId, 0x046D, 0xC29B);
        source.SetInstancePath(wheelId, "HID\\VID_046D&PID_C29B\\7&1&0&0000");
        // Comes last because StartUpConfiguresTheWheelAndCentresIt expects the wheel to be
        // configured as soon as Create returns. The window, options, product id and instance path
        // must be in place by then.
        glue = WheelForceGlue::Create(&window, &source);
    }
    void TearDown() override
    {
        // The glue goes first, while the window, the options and the clock it was made with still
        // exist. The selection test has already destroyed its instance by this point, so Destroy
        // also has to accept a second call.
        WheelForceGlue::Destroy();
        Seam<IData>::Install(nullptr);
        window.Reset();
        host::SetClockSource(nullptr);
        host::registry::SetStoreFile("");
        std::system(("rm -rf " + folder).c_str());
    }
    // Finds the unreleased effect of a type on the fixture's wheel, or null. With several matches
    // the last one wins. Tests keep the returned record across later glue calls and read its
    // changed fields, so they rely on the effect being updated in place and not recreated.
    const host::ScriptedInputSource::EffectRecord* EffectOfType(uint32_t type)
    {
        const host::ScriptedInputSource::EffectRecord* found = nullptr;
        for (int k = 0; k < source.EffectCount(wheelId); ++k)
            if (source.Effect(wheelId, k)->params.type == type && !source.Effect(wheelId, k)->released)
                found = source.Effect(wheelId, k);
        return found;
    }
    // A plain driving state with both front wheels on the ground and equal negative loads. Fields
    // not set here, such as surfaces and engine, keep their WheelDriveState defaults.
    static WheelDriveState Driving(float speed)
    {
        WheelDriveState s;
        s.valid = true;
        s.speed = speed;
        s.frontOnGround[0] = s.frontOnGround[1] = true;
        s.amount = 0.5f;
        s.direction = 0.2f;
        s.frontLoad[0] = s.frontLoad[1] = -3000.0f;
        return s;
    }
};

} // namespace

// Create alone must leave the wheel configured and centred: no FrameStep runs before the first
// group of checks.
TEST_F(GlueTest, StartUpConfiguresTheWheelAndCentresIt)
{
    EXPECT_EQ(glue, WheelForceGlue::Instance());
    EXPECT_EQ(glue, &Seam<IWheelWrapper>::Get()) << "the game's wheel layer";
    EXPECT_TRUE(glue->IsConnected(0));
    EXPECT_EQ(0xC29Bu, glue->ProductId(0));
    EXPECT_TRUE(glue->IsManufacturer(0, kWheelVendorLumatec));
    EXPECT_TRUE(glue->Configured(0));
    EXPECT_FALSE(glue->GetWheel().PropertiesPending(0));
    const auto* spring = EffectOfType(host::kEffectSpring);
    ASSERT_NE(nullptr, spring) << "the centring spring";
    // 7500 of 10000 is a 75 percent spring.
    EXPECT_EQ(7500, spring->params.condition.positiveCoefficient);
    EXPECT_EQ(7500u, spring->params.condition.positiveSaturation);
    EXPECT_TRUE(spring->playing);
    // A second Create returns the existing instance, so callers need not check whether one was
    // made.
    EXPECT_EQ(glue, WheelForceGlue::Create(&window, &source)) << "made once";
    // Unplugged, the slot is unconfigured; plugged back in, it is configured again.
    source.SetAttached(wheelId, false);
    // Each round imitates a game frame: the queued window messages are dispatched first, then the
    // glue steps.
    for (int k = 0; k < 5; ++k) {
        host::WindowMessage m;
        while (window.PeekMessage(&m))
            window.Dispatch(m);
        glue->FrameStep();
    }
    EXPECT_FALSE(glue->Configured(0));
    source.SetAttached(wheelId, true);
    // The arrival message sits in the window's queue until the loop below dispatches it.
    window.Post(host::WM_DEVICECHANGE, host::kDeviceArrival, 0);
    // Allows up to 20 frames of half a second, ten seconds of manual time, and stops as soon as
    // the wheel is configured. The bound turns a wheel that never comes back into a failed check
    // and not an endless loop.
    for (int k = 0; k < 20 && !glue->Configured(0); ++k) {
        host::WindowMessage m;
        while (window.PeekMessage(&m))
            window.Dispatch(m);
        // Manual time stands still otherwise, so any wait measured on the host clock would not
        // end.
        host::AdvanceManualClock(500 * kGlueMs);
        glue->FrameStep();
    }
    EXPECT_TRUE(glue->Configured(0));
}

// The option runs opposite to the wrapper's value: 100 - 30 = 70.
TEST_F(GlueTest, SensitivityOptionThirtyGivesTheWrapperSeventyOnce)
{
    for (int k = 0; k < 10; ++k)
        glue->FrameStep();
    EXPECT_EQ(70, glue->LastSensitivity());
    // One change after ten frames shows that an unchanged option is not sent again.
    EXPECT_EQ(1, glue->SensitivityChanges());
    const LumaGameController* c = glue->GetControllerInput().Controller(0);
    ASSERT_NE(nullptr, c);
    // Entry 100 of the controller's table must equal the curve computed for sensitivity 70, which
    // proves that the value reached the table and was not merely recorded.
    EXPECT_EQ(LumatecControllerInput::NonLinearCurve(100, 70, -32768, 32767), c->NonLinearEntry(100));
    // 100 - 130 would be -30, so the result is held at 0. It still counts as a change from 70.
    options.values[kOptionSteeringSensitivity] = 130;
    glue->FrameStep();
    EXPECT_EQ(0, glue->LastSensitivity()) << "clamped";
    EXPECT_EQ(2, glue->SensitivityChanges());
}

// The damper fades as speed rises, while the constant force and the spring need the car to move.
TEST_F(GlueTest, StandingStillStopsTheDrivingForcesAndTheDamperIsStrongest)
{
    glue->DriveForces(0, Driving(20.0f), 0, 0.0f);
    const auto* constant = EffectOfType(host::kEffectConstantForce);
    ASSERT_NE(nullptr, constant);
    EXPECT_TRUE(constant->playing);
    const auto* damper = EffectOfType(host::kEffectDamper);
    ASSERT_NE(nullptr, damper);
    // Traced: 80 x (1 - 20/56) is about 51.4, truncated to 51, which maps to 5100. The int cast
    // matters because the force is a whole percentage before it is scaled.
    EXPECT_EQ(Map(float(int(80.0f * (1.0f - 20.0f / 55.999999f))), -100, 100, -10000, 10000),
              damper->params.condition.positiveCoefficient);
    // 0.5 is slow enough to count as standing still, so the cut-off lies above zero.
    glue->DriveForces(0, Driving(0.5f), 0, 0.0f);
    EXPECT_FALSE(constant->playing);
    EXPECT_FALSE(EffectOfType(host::kEffectSpring)->playing);
    glue->DriveForces(0, Driving(0.0f), 0, 0.0f);
    EXPECT_EQ(8000, damper->params.condition.positiveCoefficient) << "strength x 0.8";
    EXPECT_TRUE(damper->playing);
    // A weaker force-strength option scales it.
    options.values[kOptionForceStrength] = 50;
    // The new strength applies without a FrameStep in between, so the option is read while driving
    // the forces: 50 x 0.8 = 40, or 4000.
    glue->DriveForces(0, Driving(0.0f), 0, 0.0f);
    EXPECT_EQ(4000, damper->params.condition.positiveCoefficient);
}

// The last two arguments are the event type and its magnitude; type 0 with 0.0f means no new
// event. Magnitudes run from 0 to 1, so 0.6 becomes 6000.
TEST_F(GlueTest, EventsPlayForOneUpdateAndStopAfterTheHold)
{
    glue->DriveForces(0, Driving(10.0f), 3, 0.6f);
    const auto* jolt = EffectOfType(host::kEffectSquare);
    ASSERT_NE(nullptr, jolt);
    EXPECT_EQ(6000u, jolt->params.periodicMagnitude);
    glue->DriveForces(0, Driving(10.0f), 2, 0.4f);
    const auto* dirt = EffectOfType(host::kEffectSine);
    ASSERT_NE(nullptr, dirt);
    EXPECT_TRUE(dirt->playing);
    // Game time runs at 4000 ticks a second. The 0.3 s hold is therefore 1200 ticks: 1000 falls
    // inside it, and 1400 after the next step falls outside.
    gFrameCounter.gameTimeTicks += 1000; // 0.25 s
    glue->DriveForces(0, Driving(10.0f), 0, 0.0f);
    EXPECT_TRUE(dirt->playing) << "held 0.3 s";
    gFrameCounter.gameTimeTicks += 400; // 0.35 s after the event
    glue->DriveForces(0, Driving(10.0f), 0, 0.0f);
    EXPECT_FALSE(dirt->playing);
    // Types 5 and 6 give half a jolt.
    host::AdvanceManualClock(1000 * kGlueMs); // a new series of jolts
    // Half of 0.8 is 0.4, hence 4000. The same jolt record is read again, so the square effect is
    // reused with new parameters.
    glue->DriveForces(0, Driving(10.0f), 6, 0.8f);
    EXPECT_EQ(4000u, jolt->params.periodicMagnitude);
}

TEST_F(GlueTest, BlockedInputStopsEveryForce)
{
    // Starts the forces first; without running forces the checks for stopped ones would pass for
    // nothing.
    glue->DriveForces(0, Driving(20.0f), 0, 0.0f);
    ASSERT_TRUE(glue->GetWheel().IsPlaying(0, kForceConstant));
    ASSERT_TRUE(glue->GetWheel().IsPlaying(0, kForceDamper));
    // Blocking reaches the input layer's feedback reset: every force stops.
    InstallInputBlocking();
    Seam<Sim::IInputBlocking>::Get().ResetFeedback(nullptr);
    UninstallInputBlocking();
    // The spring is in the list too: the centring spring that plays from start-up must not survive
    // the reset.
    for (int id : {kForceSpring, kForceConstant, kForceDamper, kForceSurface})
        EXPECT_FALSE(glue->GetWheel().IsPlaying(0, id)) << id;
    // The per-frame update keeps them stopped while no game state allows input (none here).
    glue->GetWheel().PlayDamper(0, 50);
    // An event of type 3 at full magnitude is passed on purpose. It would create a square effect
    // if blocking were checked after the event was played.
    glue->UpdateForces(0, nullptr, 3, 1.0f);
    EXPECT_FALSE(glue->GetWheel().IsPlaying(0, kForceDamper));
    EXPECT_EQ(nullptr, EffectOfType(host::kEffectSquare)) << "no event plays while blocked";
    // A missing car stops them too.
    glue->GetWheel().PlayDamper(0, 50);
    // A default WheelDriveState is not valid, the same answer GatherDriveState gives for a null
    // player.
    glue->DriveForces(0, WheelDriveState{}, 0, 0.0f);
    EXPECT_FALSE(glue->GetWheel().IsPlaying(0, kForceDamper));
    // A reset brings the centring spring back.
    glue->ResetForces();
    EXPECT_TRUE(glue->GetWheel().IsPlaying(0, kForceSpring));
}

// Device selection makes the wheel layer after the "GameDevice" port, on the game window, once.
TEST_F(GlueTest, SelectionMakesTheWheelLayerOnTheGameWindow)
{
    // Removes the instance SetUp made so that the port table has to make its own. The fixture's
    // glue pointer is dead from here on, which is why the rest goes through Instance().
    WheelForceGlue::Destroy();
    EXPECT_EQ(nullptr, WheelForceGlue::Instance());
    GetInputPortTable().Reset();
    GetInputPortTable().SelectDevices();
    EXPECT_EQ(nullptr, WheelForceGlue::Instance()) << "not selected";
    // SelectDevices takes no arguments, so it needs the scripted source installed globally to find
    // a wheel.
    host::InstallInputSystem(&source);
    SelectWheelLayer(true);
    GetInputPortTable().SelectDevices();
    WheelForceGlue* made = WheelForceGlue::Instance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(1, GetInputPortTable().PortCount()) << "port 0 exists (no GameDevice class registered)";
    // The window was never passed in by this test, yet the new layer must hold the fixture's one.
    EXPECT_EQ(&window, made->GetControllerInput().Window());
    EXPECT_TRUE(made->IsConnected(0));
    GetInputPortTable().SelectDevices();
    EXPECT_EQ(made, WheelForceGlue::Instance()) << "made once";
    // The selection flag, port table and input system outlive the fixture, so they are put back
    // here. The layer is destroyed before its input source is uninstalled.
    SelectWheelLayer(false);
    GetInputPortTable().Reset();
    WheelForceGlue::Destroy();
    host::InstallInputSystem(nullptr);
}

#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/input/GameDevice.h"

#include <cmath>

namespace {

// A body that only reports its velocity.
class MovingBody final : public UCOM::Object, public IRigidBody {
public:
    // UCOM::Object is the first base, so it is already constructed when this is handed to the
    // interface base.
    explicit MovingBody(bVector3 v) : IRigidBody(this), velocity(v) {}
    float GetMass() const override { return 1000.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3&) override {}
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    bVector3 position{0, 0, 0};
    bVector3 velocity;
};

// A simulation object with a handle, a type (1 vehicle) and optionally a body.
class Thing final : public UCOM::Object, public simtest::RegisteredSimable {
public:
    // The body is borrowed and may be null. Tests declare bodies before the things that use them,
    // so the bodies are destroyed later.
    Thing(int type, MovingBody* body) : simtest::RegisteredSimable(this), mType(type), mBody(body) {}
    IRigidBody* GetRigidBody() override { return mBody; }
    int GetSimableType() const override { return mType; }

private:
    int mType;
    MovingBody* mBody;
};

} // namespace

// Each point is a pair of lower and upper value. A point counts once the magnitude has passed its
// lower value, and adds its position within the span, held at 1 above the upper value.
TEST(CollisionFeedback, ResponseAveragesTheCurvePointsBelowTheMagnitude)
{
    const CurvePoint points[4] = {{0, 10}, {10, 30}, {20, 20}, {50, 100}};
    // For 25: past 0..10 gives 1, (25 - 10) / 20 gives 0.75, and the empty span 20..20 adds 0 but
    // still counts in the divisor, so the result is 1.75 / 3.
    EXPECT_FLOAT_EQ((1.0f + 0.75f + 0.0f) / 3.0f, CollisionResponse(points, 4, 25.0f))
        << "the third point has no span: 0; the fourth lies above";
    // For 15 the pair starting at 20 drops out of the divisor as well: (1 + 5/20) / 2 = 0.625.
    EXPECT_FLOAT_EQ((1.0f + 0.25f) / 2.0f, CollisionResponse(points, 4, 15.0f));
    EXPECT_FLOAT_EQ(1.0f, CollisionResponse(points, 1, 40.0f));
    // Below every lower value the average divides 0 by 0: no response, never NaN.
    const float none = CollisionResponse(points + 3, 1, 5.0f);
    EXPECT_FALSE(std::isnan(none));
    EXPECT_EQ(0.0f, none);
    EXPECT_EQ(0.0f, CollisionResponse(points, 0, 5.0f));
}

// The rows pin which record kinds and velocities give which event type, and where each magnitude
// comes from: the impact value for kind 3, speeds converted to mph for kinds 1 and 2.
TEST(CollisionFeedback, CollisionKindsBecomeEventTypes)
{
    MovingBody fast(bVector3{10, 0, 0}), slow(bVector3{3, 0, 0}), same(bVector3{8, 0, 1});
    Thing self(1, &fast), vehicle(1, &same), prop(2, &slow), bare(2, nullptr);
    // Builds a record with the normal along z. Handle 0 stands for no second object, as in a hit
    // against the world.
    auto record = [&](uint32_t kind, const Thing& a, const Thing* b, bVector3 v1, bVector3 v2) {
        Sim::Collision::Info r{};
        r.kindFlags = kind;
        r.body1 = a.GetHandle();
        r.body2 = b != nullptr ? b->GetHandle() : 0;
        r.velocity1 = v1;
        r.velocity2 = v2;
        r.normal = bVector3{0, 0, 1};
        r.impact = 42.0f;
        return r;
    };
    struct Case {
        const char* what;
        Sim::Collision::Info r;
        // Tells which of the two bodies is the car being asked about: 0 for body1, 1 for body2.
        int side;
        int type;
        float magnitude;
    };
    const Case cases[] = {
        // A scrape along a wall: the side velocity lies across the normal.
        {"scrape", record(2, self, nullptr, bVector3{4, 0, 0}, {}), 0, 2, 10.0f * kMetresPerSecondToMph},
        {"wall", record(2, self, nullptr, bVector3{0, 0, 4}, {}), 0, 1, std::sqrt(100.0f + 16.0f) * kMetresPerSecondToMph},
        {"impact", record(3 | 8, self, nullptr, {}, {}), 0, 3, 42.0f},
        {"hard hit", record(1, self, &prop, bVector3{2, 0, 0}, {}), 0, 6, 8.0f * kMetresPerSecondToMph},
        {"nudge from behind", record(1, self, &vehicle, bVector3{9, 0, 0}, bVector3{8, 0, 1}), 0, 4,
         10.0f * kMetresPerSecondToMph},
        {"glancing", record(1, self, &prop, bVector3{9, 0, 0}, bVector3{6, 0, 0}), 0, 5, 10.0f * kMetresPerSecondToMph},
        {"other kind", record(4, self, nullptr, {}, {}), 0, 0, 0.0f},
        {"no self", record(3, self, nullptr, {}, {}), 1, 0, 0.0f},
        {"no body", record(3, bare, nullptr, {}, {}), 0, 3, 42.0f},
    };
    for (const Case& c : cases) {
        const CollisionEvent e = ClassifyCollision(c.r, c.side);
        EXPECT_EQ(c.type, e.type) << c.what;
        // A tolerance is needed because the square root and unit conversion round in float.
        EXPECT_NEAR(c.magnitude, e.magnitude, 1e-3f) << c.what;
    }
}

TEST_F(GlueTest, CollisionsReachTheSteeringWheelOrJoltThePort)
{
    MovingBody body(bVector3{0, 0, 0});
    // Must stay alive through both OnCollision calls, since the record refers to it by handle.
    Thing self(1, &body);
    Sim::Collision::Info r{};
    r.kindFlags = 3;
    r.body1 = self.GetHandle();
    r.impact = 0.5f;
    // Without the tuning no curve point qualifies: the event goes with no response.
    SteeringWheelDevice device(0);
    // With a device the event is left pending for it, and its magnitude is the curve response and
    // not the raw impact.
    glue->OnCollision(r, 0, &device, 0);
    EXPECT_EQ(3, device.PendingEventType());
    EXPECT_EQ(0.0f, device.PendingEventMagnitude());
    // Without a steering-wheel device the port's wheel gets the jolt at once.
    glue->OnCollision(r, 0, nullptr, 0);
    const auto* jolt = EffectOfType(host::kEffectSquare);
    ASSERT_NE(nullptr, jolt);
    EXPECT_EQ(5000u, jolt->params.periodicMagnitude);
}

namespace {

// A car with an engine, driven by a local player.
class EngineCar final : public UCOM::Object, public simtest::QuietSimable, public IEngine {
public:
    EngineCar() : simtest::QuietSimable(this), IEngine(this) {}
    HSIMABLE GetHandle() const override { return 0; }
    bool IsPlayer() const override { return true; }
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.0f; }
    bool HasNitrous() const override { return false; }
    float GetRPM() const override { return 6200.0f; }
    float GetReferenceRPM() const override { return 7000.0f; }
};

class Driver final : public UCOM::Object, public simtest::QuietPlayer {
public:
    // The car is borrowed, and null describes a player without one.
    explicit Driver(ISimable* car) : simtest::QuietPlayer(this), mCar(car) {}
    ISimable* GetSimable() override { return mCar; }

private:
    ISimable* mCar;
};

} // namespace

TEST_F(GlueTest, TheFirstLocalCarsEngineLightsTheShifterWheel)
{
    glue->EngineFeedbackStep(0);
    EXPECT_EQ(0, source.Escapes(wheelId)) << "no player";
    EngineCar car;
    Driver walker(nullptr), driver(&car);
    // Added ahead of the driver, so the step must go on past a player without a car and not give
    // up at the first entry.
    PlayerList::Add(PLAYER_LOCAL, &walker); // no car: skipped
    PlayerList::Add(PLAYER_LOCAL, &driver);
    glue->EngineFeedbackStep(0);
    // The list is global and these players live on the stack, so they are removed before the
    // checks: a failing ASSERT returns from the test at once.
    PlayerList::Remove(PLAYER_LOCAL, &walker);
    PlayerList::Remove(PLAYER_LOCAL, &driver);
    ASSERT_EQ(1, source.Escapes(wheelId));
    const std::vector<uint8_t> block = source.LastEscape(wheelId);
    // Eight leading bytes and three floats of four bytes make 20.
    ASSERT_EQ(20u, block.size());
    float values[3];
    // Copied out because a byte buffer gives no guarantee of float type or alignment at offset 8.
    std::memcpy(values, block.data() + 8, 12);
    EXPECT_EQ(6200.0f, values[0]);
    // The two limits follow from the reference of 7000, not the current 6200: 1500 below it and
    // 500 above it.
    EXPECT_EQ(5500.0f, values[1]);
    EXPECT_EQ(7500.0f, values[2]);
}

namespace {

// A driven car: its vehicle, chassis and engine report a state the test sets.
class DrivenCar final : public UCOM::Object, public simtest::QuietSimable, public IVehicle, public IChassis {
public:
    DrivenCar() : simtest::QuietSimable(this), IVehicle(this), IChassis(this) {}
    // ISimable
    HSIMABLE GetHandle() const override { return 0; }
    bool IsPlayer() const override { return true; }
    // IVehicle
    ISimable* GetSimable() override { return this; }
    bool IsLoading() const override { return false; }
    void SetStopFlags(uint32_t) override {}
    void ClearStopFlags(uint32_t) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    void OverrideBehavior(uint32_t, uint32_t) override {}
    void RemoveBehaviorOverride(uint32_t) override {}
    void CommitBehaviors() override {}
    float GetSpeed() const override { return speed; }
    void SetSpeed(float) override {}
    void SetDriverSubclass(uint32_t) override {}
    uint32_t GetVehicleClass() const override { return 0; }
    void SetLightBits(uint32_t) override {}
    void ClearLightBits(uint32_t) override {}
    void SetNISControlled(bool) override {}
    void SetFlashPattern(const Attrib::Collection*) override {}
    void Wake() override {}
    const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
    int GetPhysicsMode() const override { return 1; }
    // IChassis
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    // The record is written even when the call reports failure, so the reader must go by the
    // return value and not by the contents.
    bool GetForceFeedback(ChassisFeedback* out) const override
    {
        *out = record;
        return hasRecord;
    }
    // The front wheels differ in contact, load and surface so that a mixed-up index shows in the
    // checks.
    bool IsWheelOnGround(int wheel) const override { return wheel == 1; }
    float GetWheelLoad(int wheel) const override { return wheel == 0 ? -1000.0f : -2000.0f; }
    SurfaceRumbleInfo GetWheelSurface(int wheel) const override
    {
        SurfaceRumbleInfo r;
        r.magnitude = 40;
        r.period = 90;
        r.waveform = wheel == 0 ? 2 : 7;
        r.value = 1.0f;
        r.speedThreshold = 5.0f;
        return r;
    }

    float speed = 12.0f;
    bool hasRecord = true;
    // In order: active, direction, amount and full amount, as the checks on the gathered state
    // read them.
    ChassisFeedback record{true, -0.5f, 0.25f, 0.5f};
};

} // namespace

TEST(CollisionFeedback, TheDriversCarIsReadThroughItsVehicleAndChassis)
{
    EXPECT_FALSE(GatherDriveState(nullptr).valid) << "no player";
    DrivenCar car;
    Driver driver(&car);
    WheelDriveState s = GatherDriveState(&driver);
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(12.0f, s.speed);
    EXPECT_TRUE(s.chassisActive);
    EXPECT_EQ(-0.5f, s.direction);
    EXPECT_EQ(0.25f, s.amount);
    EXPECT_EQ(0.5f, s.fullAmount);
    EXPECT_FALSE(s.frontOnGround[0]);
    EXPECT_TRUE(s.frontOnGround[1]);
    EXPECT_EQ(-2000.0f, s.frontLoad[1]);
    EXPECT_EQ(2, s.surface[0].waveform) << "triangle";
    EXPECT_EQ(0, s.surface[1].waveform) << "any other selector: sine";
    EXPECT_EQ(90, s.surface[0].period);
    EXPECT_TRUE(s.physicsMode1);
    // DrivenCar implements no IEngine, and the state is still valid: the engine is optional, while
    // the force-feedback record is not.
    EXPECT_FALSE(s.hasEngine);
    car.hasRecord = false;
    EXPECT_FALSE(GatherDriveState(&driver).valid) << "no force-feedback record";
}

TEST_F(GlueTest, AnActiveChassisRecordSetsTheSpringOffset)
{
    DrivenCar car;
    Driver driver(&car);
    // The state comes from the car and not from Driving(), so this covers the whole path from
    // chassis to effect.
    glue->DriveForces(0, GatherDriveState(&driver), 0, 0.0f);
    const auto* spring = EffectOfType(host::kEffectSpring);
    ASSERT_NE(nullptr, spring);
    // Direction negative: offset -ramp(0.25, 0, 0.5) x 100 = -50; saturation 85, coefficient 85 x 12/56.
    EXPECT_EQ(Map(-50, -100, 100, -10000, 10000), spring->params.condition.offset);
    EXPECT_EQ(Map(85, 0, 100, 0, 10000), int32_t(spring->params.condition.positiveSaturation));
    // 85 x 12/56 is about 18.2, truncated to 18, so the coefficient is 1800. Unlike the damper,
    // the spring stiffens with speed.
    EXPECT_EQ(Map(float(int(85.0f * 12.0f / 55.999999f)), -100, 100, -10000, 10000),
              spring->params.condition.positiveCoefficient);
    // Wheel 0 is off the ground, so its triangle surface stays silent. Wheel 1 is grounded, its
    // selector 7 falls back to sine, and the speed of 12 exceeds the threshold of 5.
    const auto* surface = EffectOfType(host::kEffectSine);
    ASSERT_NE(nullptr, surface) << "the second front wheel's surface rumbles above 5";
    EXPECT_EQ(90000u, surface->params.periodicPeriod) << "90 ms; no engine, so no engine rumble";
    EXPECT_EQ(800u, surface->params.periodicMagnitude) << "40 x 12/56, truncated to 8 %";
}
