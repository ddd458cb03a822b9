// The vehicle's tick and lights: motion state, brake lights and their trailing timer, indicators,
// reverse and head lights, the perfect launch, airborne time, and the car's mass and inertia from
// its car_tuning record.
#include "game/ai/public/AIInterfaces.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/engine/sim/SimServices.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PVehicleTestSupport.h"
#include "game/vehicle/Engine.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <algorithm>

using namespace pvehicle_test;

namespace {

// The driver's inputs and the AI's indicators, on the AI mechanic.
struct TickAI final : IVehicleInput, IVehicleAI {
    // Both interfaces are built on the vehicle's own UCOM object, so a query on the vehicle finds
    // this part and the tests can reach it through Find.
    explicit TickAI(UCOM::Object* owner) : IVehicleInput(owner), IVehicleAI(owner) {}
    void SetControlSteering(float) override {}
    void SetControlGas(float) override {}
    void SetControlBrake(float value) override { brake = value; }
    void SetControlHandBrake(float) override {}
    void SetControlNOS(bool) override {}
    float GetControlBrake() const override { return brake; }
    int GetLaneSignal() const override { return indicators; }
    void SetMoverByLevel(int mode) override { mover = mode; }
    float brake = 0.0f;
    int indicators = 0;
    // Starts at a value that no test passes as a mode, so a later match proves that
    // SetMoverByLevel was called.
    int mover = -1;
};

// An engine and gearbox with a rev-hold band.
struct TickEngine final : IEngine, ITransmission, IRaceEngine {
    explicit TickEngine(UCOM::Object* owner) : IEngine(owner), ITransmission(owner), IRaceEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.0f; }
    bool HasNitrous() const override { return false; }
    float GetRPM() const override { return rpm; }
    int GetGear() const override { return gear; }
    bool IsClutchTimerRunning() const override { return clutchTimer; }
    // A fixed speed unlike any body speed used in these tests, so a speedometer reading of 12.5
    // can only have come from here.
    float GetSpeedAtCurrentRpm() const override { return 12.5f; }
    // Returns the middle of the band and writes its width through the pointer, which must not be
    // null. With the defaults, 5500 rpm lies 500 off the target, half the width, while 6100 lies
    // 1100 off and so outside.
    float GetRevHoldBand(float* width) override
    {
        *width = bandWidth;
        return bandTarget;
    }
    float rpm = 0.0f;
    // Neither 0, the gear for which the reverse light is expected, nor the 3 that the test shifts
    // to afterwards.
    int gear = 2;
    bool clutchTimer = false;
    float bandTarget = 5000.0f;
    float bandWidth = 1000.0f;
};

struct TickChassis final : IChassis {
    explicit TickChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    int GetNumWheelsOnGround() const override { return onGround; }
    int onGround = 4;
};

template <class I>
class Holder final : public Behavior {
public:
    explicit Holder(const BehaviorParams& p) : Behavior(p, 0), fPart(OwnerObject(p)) {}
    void Reset() override {}
    I fPart;
};

template <class I>
Behavior* MakeHolder(const BehaviorParams& p)
{
    return new Holder<I>(p);
}

// These three names must match the ones MakeCar passes to Impl; renaming one side alone breaks the
// override.
Behavior::Factory::Prototype gTickAI{"TickAI", &MakeHolder<TickAI>};
Behavior::Factory::Prototype gTickEngine{"TickEngine", &MakeHolder<TickEngine>};
Behavior::Factory::Prototype gTickChassis{"TickChassis", &MakeHolder<TickChassis>};

// Asks the vehicle's object for an interface and returns null if the query leaves the pointer
// unset. The cast goes through PhysicsObject to name one definite path to the UCOM object base.
template <class I>
I* Find(PVehicle* v)
{
    I* found = nullptr;
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<const PhysicsObject*>(v)), &found);
    return found;
}

class VehicleTick : public VehicleFixture {
protected:
    // A car of the driver class with the test AI, engine and chassis behind overrides.
    PVehicle* MakeCar(int driverClass, uint32_t key)
    {
        PVehicle* v = Make(driverClass, AddVehicle(key, "CAR", "car"));
        v->SetBehaviorOverride(M().ai, Impl("TickAI"));
        v->SetBehaviorOverride(M().engine, Impl("TickEngine"));
        v->SetBehaviorOverride(M().suspension, Impl("TickChassis"));
        v->CommitBehaviorOverrides();
        // The downcasts hold only because the overrides put the test classes behind these
        // interfaces. With another implementation in place the cast would still give a non-null
        // pointer, but to the wrong type.
        ai = static_cast<TickAI*>(Find<IVehicleAI>(v));
        engine = static_cast<TickEngine*>(Find<IEngine>(v));
        chassis = static_cast<TickChassis*>(Find<IChassis>(v));
        body = static_cast<RecBody*>(v->GetCachedRigidBody());
        // EXPECT rather than ASSERT, because the fatal GoogleTest macros return without a value
        // and cannot be used in a function that returns one.
        EXPECT_NE(ai, nullptr);
        EXPECT_NE(engine, nullptr);
        EXPECT_NE(chassis, nullptr);
        EXPECT_NE(body, nullptr);
        return v;
    }
    // Moving straight ahead (the stand-in body faces +z) at `speed`.
    void Drive(PVehicle* v, float speed)
    {
        // The lights tests call UpdateLights without a full Update, so the motion state has to be
        // refreshed by hand after the body's velocity changes.
        body->velocity = bVector3{0.0f, 0.0f, speed};
        v->UpdateMotionState();
    }

    // These four point into the car made last. Each MakeCar call replaces them, and they dangle
    // once that car is deleted.
    TickAI* ai = nullptr;
    TickEngine* engine = nullptr;
    TickChassis* chassis = nullptr;
    RecBody* body = nullptr;
};

} // namespace

TEST_F(VehicleTick, TrafficBrakeLightsDependOnSpeedAndTrailAfterBraking)
{
    // One tick: speed and brake are set, UpdateLights runs for dt seconds, and lit is what must
    // show afterwards.
    struct Step {
        float speed;
        float brake;
        float dt;
        bool lit;
    };
    // The trailing time adds up over the steps without braking. For the 15 m/s car it is 0.1, then
    // 0.2, both lit, then 0.35, which is past 0.3 and dark. The racer goes from 0.25 to 0.35 in
    // the same way. At 16 m/s the second step also checks that braking without lights starts no
    // trail.
    struct Case {
        const char* name;
        int driverClass;
        std::vector<Step> steps;
    } cases[] = {
        {"a traffic car braking at 16 m/s shows none", 1, {{16.0f, 1.0f, 0.1f, false}, {16.0f, 0.0f, 0.1f, false}}},
        {"a traffic car braking at 15 m/s keeps them 0.3 s after braking ends",
         1,
         {{15.0f, 1.0f, 0.1f, true}, {15.0f, 0.0f, 0.1f, true}, {15.0f, 0.0f, 0.1f, true}, {15.0f, 0.0f, 0.15f, false}}},
        {"an AI racer brakes at any speed and trails", 3, {{40.0f, 1.0f, 0.1f, true}, {40.0f, 0.0f, 0.25f, true},
                                                             {40.0f, 0.0f, 0.1f, false}}},
        {"no braking, no lights", 3, {{5.0f, 0.0f, 0.1f, false}}},
    };
    // Incremented before each use, so every case gets a vehicle record under its own key.
    uint32_t key = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVehicle* v = MakeCar(c.driverClass, ++key);
        int i = 0;
        for (const Step& s : c.steps) {
            Drive(v, s.speed);
            ai->brake = s.brake;
            v->UpdateLights(s.dt);
            EXPECT_EQ(s.lit, v->TestLightFlags(PVehicle::kLightBrakelights)) << "step " << i;
            if (s.lit) {
                // The three lamp bits are tested one at a time, so a single lit lamp cannot pass
                // for all of them, however TestLightFlags treats a mask of several bits.
                EXPECT_TRUE(v->TestLightFlags(0x0008) && v->TestLightFlags(0x0010) && v->TestLightFlags(0x0020));
            }
            ++i;
        }
        // A new car for each case keeps a running brake light timer from leaking into the next
        // one.
        delete v;
    }
}

TEST_F(VehicleTick, AHeldCarShowsBrakeLights)
{
    PVehicle* v = MakeCar(1, 600);
    // The AI's brake stays at 0 and the car has not moved, so the hold alone must light the lamps.
    v->SetHeld(true);
    v->UpdateLights(0.1f);
    EXPECT_TRUE(v->TestLightFlags(PVehicle::kLightBrakelights));
    delete v;
}

TEST_F(VehicleTick, IndicatorsFollowTheAI)
{
    // The light flags before and after one update in a given indicator state. State 1 gives
    // 0x0500, state 2 gives 0x0A00, state 3 gives both and 0 gives none. Starting from 0x0F00,
    // state 1 must also clear the 0x0A00 pair, and state 7 is expected to act like 2.
    struct Case {
        int state;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {3, 0x0000, 0x0F00}, {3, 0x0F00, 0x0F00}, {1, 0x0A00, 0x0500}, {1, 0x0F00, 0x0500},
        {2, 0x0500, 0x0A00}, {7, 0x0000, 0x0A00}, {0, 0x0F00, 0x0000},
    };
    PVehicle* v = MakeCar(3, 700);
    for (const Case& c : cases) {
        // All cases share one car, so flags left by the previous case are wiped before the
        // starting set is written.
        v->ClearLightFlags(0xFFFFFFFF);
        v->SetLightFlags(c.before | 0x1000); // a police light set by someone else stays
        ai->indicators = c.state;
        v->UpdateLights(0.1f);
        // Visits 0x100, 0x200, 0x400 and 0x800, the four indicator bits, and checks that each is
        // set or clear as listed.
        for (uint32_t bit = 0x100; bit <= 0x800; bit <<= 1)
            EXPECT_EQ((c.after & bit) != 0, v->TestLightFlags(bit)) << "state " << c.state << " bit " << bit;
        EXPECT_TRUE(v->TestLightFlags(0x1000));
    }
    delete v;
}

TEST_F(VehicleTick, ReverseAndHeadLights)
{
    PVehicle* v = MakeCar(3, 800);
    engine->gear = 0;
    v->UpdateLights(0.1f);
    EXPECT_TRUE(v->TestLightFlags(PVehicle::kLightReverse));
    EXPECT_TRUE(v->TestLightFlags(PVehicle::kLightHeadlights)); // no pattern: the headlights are on
    EXPECT_EQ(PVehicle::kPatternStopped, v->GetHeadlightPatternStep());
    // Leaving gear 0 must switch the reverse light off again at the next update, not just stop
    // setting it.
    engine->gear = 3;
    v->UpdateLights(0.1f);
    EXPECT_FALSE(v->TestLightFlags(PVehicle::kLightReverse));
    delete v;
}

TEST_F(VehicleTick, APerfectLaunchIsRatedWhileHeldAndEndsPast60Mph)
{
    PVehicle* v = MakeCar(0, 900);
    v->SetHeld(true);
    // 500 rpm above the target of 5000, with a width of 1000, gives d = 0.5 and an expected
    // quality of 0.75.
    engine->rpm = 5500.0f; // d = 0.5 w
    v->Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(0.75f, v->GetPerfectLaunchQuality());
    EXPECT_FLOAT_EQ(0.0f, v->GetPerfectLaunch()) << "not while held";
    engine->rpm = 6100.0f; // outside the band
    v->Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(0.0f, v->GetPerfectLaunchQuality());
    // Back to 5500 rpm. The tick at 6100 set the quality to 0, and the launch below uses the
    // rating of the last held tick, so it has to be earned again.
    engine->rpm = 5000.0f + 0.5f * 1000.0f;
    v->Update(1.0f / 60.0f);

    v->SetHeld(false);
    // The launch starts only after the hold is released, and takes over the 0.75 rated while the
    // car was held.
    v->TriggerPerfectLaunch();
    EXPECT_FLOAT_EQ(PVehicle::kPerfectLaunchTime, v->GetPerfectLaunchTimer());
    EXPECT_FLOAT_EQ(0.75f, v->GetPerfectLaunch());
    v->TriggerPerfectLaunch(); // running: no restart
    // 10 m/s is well under 60 mph, about 26.8 m/s, so here only time runs the launch down.
    Drive(v, 10.0f);
    v->Update(0.5f);
    EXPECT_FLOAT_EQ(4.0f, v->GetPerfectLaunchTimer());
    engine->clutchTimer = true; // the countdown waits for the clutch
    v->Update(0.5f);
    EXPECT_FLOAT_EQ(4.0f, v->GetPerfectLaunchTimer());
    engine->clutchTimer = false;
    // Just past 60 mph. The velocity goes straight to the body because the full Update that
    // follows refreshes the motion state itself.
    body->velocity = bVector3{0.0f, 0.0f, 27.0f};
    v->Update(0.1f);
    // The tick lasted only 0.1 s, which could not have used up the 4 s left, so it was the speed
    // that ended the launch.
    EXPECT_FLOAT_EQ(0.0f, v->GetPerfectLaunchTimer());
    EXPECT_FLOAT_EQ(0.0f, v->GetPerfectLaunch());
    delete v;
}

// The race's staging holds the car on the line and the countdown's end runs each racer's launch
// check: the player who held the engine in the rev band is launched, one who did not is not.
TEST_F(VehicleTick, TheCountdownsLaunchCheckLaunchesACarHeldInTheRevBand)
{
    // 5500 rpm is inside the band of 5000 plus or minus 1000 and must start a full timer; 6100 is
    // outside and must leave it at 0.
    struct Case {
        uint32_t car;
        float rpm;
        float timer;
    } const cases[] = {{901, 5500.0f, PVehicle::kPerfectLaunchTime}, {902, 6100.0f, 0.0f}};
    for (const Case& c : cases) {
        PVehicle* v = MakeCar(0, c.car);
        IVehicle* vehicle = v;
        // Staging has to be on during the Update, since that tick rates the engine speed.
        // CheckLaunch comes after staging ends and works from that rating.
        vehicle->SetStaging(true);
        engine->rpm = c.rpm;
        v->Update(1.0f / 60.0f);
        vehicle->SetStaging(false);
        vehicle->CheckLaunch();
        EXPECT_FLOAT_EQ(c.timer, v->GetPerfectLaunchTimer()) << "rpm " << c.rpm;
        delete v;
    }
}

TEST_F(VehicleTick, OnlyTheHumanGetsALaunch)
{
    PVehicle* v = MakeCar(3, 950);
    v->SetHeld(true);
    // The same in-band speed, hold and trigger that launch a car of driver class 0. Only the
    // driver class differs, so it alone must keep both quality and timer at 0.
    engine->rpm = 5500.0f;
    v->Update(1.0f / 60.0f);
    v->SetHeld(false);
    v->TriggerPerfectLaunch();
    EXPECT_FLOAT_EQ(0.0f, v->GetPerfectLaunchTimer());
    EXPECT_FLOAT_EQ(0.0f, v->GetPerfectLaunchQuality());
    delete v;
}

TEST_F(VehicleTick, MotionStateAirTimeAndSpeedometer)
{
    PVehicle* v = MakeCar(1, 1000);
    // The body faces +z, so a velocity along -z gives a negative speed while the absolute speed
    // stays positive.
    body->velocity = bVector3{0.0f, 0.0f, -8.0f}; // reversing
    v->Update(0.1f);
    EXPECT_FLOAT_EQ(-8.0f, v->GetSpeed());
    EXPECT_FLOAT_EQ(8.0f, v->GetAbsoluteSpeed());
    EXPECT_FLOAT_EQ(8.0f, v->GetSpeedometer()) << "traffic reads the absolute speed";
    EXPECT_FLOAT_EQ(0.0f, v->GetAirborneTime());
    // With no wheel down, each tick adds its own length: two ticks of 0.1 s give 0.2 s, compared
    // with a tolerance because it is a float sum.
    chassis->onGround = 0;
    v->Update(0.1f);
    v->Update(0.1f);
    EXPECT_NEAR(0.2f, v->GetAirborneTime(), 1e-6f);
    EXPECT_EQ(0, v->GetWheelsOnGround());
    // Two wheels are enough to count as landed, and the airborne time drops to 0 at once.
    chassis->onGround = 2;
    v->Update(0.1f);
    EXPECT_FLOAT_EQ(0.0f, v->GetAirborneTime());
    // The body still moves at 8 m/s, so reading 12.5 shows that the speedometer has switched to
    // the engine's speed for the current rpm.
    v->SetDriverClass(3);
    v->Update(0.1f);
    EXPECT_FLOAT_EQ(12.5f, v->GetSpeedometer()) << "others read the gearbox";
    // The chassis still reports two wheels down, so the 4 expected here cannot come from it.
    v->SetActivationState(2);
    v->Update(0.1f);
    EXPECT_EQ(4, v->GetWheelsOnGround()) << "body only: every wheel counts";
    // In state 0 both readings must be 0, although the chassis still has two wheels down and the
    // body still has its velocity.
    v->SetActivationState(0);
    v->Update(0.1f);
    EXPECT_EQ(0, v->GetWheelsOnGround());
    EXPECT_FLOAT_EQ(0.0f, v->GetSpeedometer());
    delete v;
}

TEST_F(VehicleTick, TheLightsTaskRunsAtTheRateOfTheDriverClass)
{
    PVehicle* traffic = MakeCar(1, 1100);
    PVehicle* human = MakeCar(0, 1101);
    // The lights need a task of their own, separate from the one that ticks the vehicle.
    EXPECT_NE(0, traffic->GetLightsTask());
    EXPECT_NE(traffic->GetLightsTask(), traffic->GetOwnTask());
    // The headlights start dark, so finding them lit after the task list has run proves that the
    // task updated the lights without a direct call.
    EXPECT_FALSE(human->TestLightFlags(PVehicle::kLightHeadlights));
    Sim::RunTaskList(PVehicle::kLightsTaskPhase, 1.0f / 60.0f, 0.0f);
    EXPECT_TRUE(human->TestLightFlags(PVehicle::kLightHeadlights));
    delete traffic;
    delete human;
}

TEST_F(VehicleTick, ThePhysicsModeReachesTheAI)
{
    PVehicle* v = MakeCar(3, 1200);
    v->SetPhysicsMode(4);
    EXPECT_EQ(4, ai->mover);
    delete v;
}

TEST_F(VehicleTick, ACarsMassAndInertiaComeFromItsTuning)
{
    // Half extents (1, 0.5, 2): the solid box 2 x 1 x 4 m.
    TestAttributeDatabase::SetValue(tuning, kTuningMassAt, 1200.0f);
    // One factor for each axis, applied on top of the solid box inertia. The values go in before
    // the car is made, because the body is checked as it was created.
    TestAttributeDatabase::SetArray(tuning, kTuningScaleAt, {1.0f, 2.0f, 0.5f});
    PVehicle* v = Make(3, AddVehicle(1300, "CAR", "car"));
    EXPECT_FLOAT_EQ(1200.0f, LastBody().mass);
    // A solid box has m / 12 times the sum of the squares of the two other sides. Here m / 12 is
    // 100, so x is 1 * 100 * 17 = 1700, y is 2 * 100 * 20 = 4000 and z is 0.5 * 100 * 5 = 250.
    EXPECT_FLOAT_EQ(1.0f * 1200.0f / 12.0f * (1.0f + 16.0f), LastBody().inertia.x);
    EXPECT_FLOAT_EQ(2.0f * 1200.0f / 12.0f * (4.0f + 16.0f), LastBody().inertia.y);
    EXPECT_FLOAT_EQ(0.5f * 1200.0f / 12.0f * (4.0f + 1.0f), LastBody().inertia.z);
    delete v;
    // A class without a mass source weighs nothing (the body is immovable, not pushed).
    PVehicle* boat = Make(3, AddVehicle(1301, "BOAT", "boat"));
    EXPECT_FLOAT_EQ(0.0f, LastBody().mass);
    EXPECT_FLOAT_EQ(0.0f, LastBody().inertia.x);
    delete boat;
}

namespace {

// Does nothing with a collision; the test only counts whether it was registered.
struct SilentListener final : Sim::Collision::IListener {
    void OnCollision(const Sim::Collision::Info&) override {}
};

struct GameplayWithManager final : IGameplay {
    // Clearing exists makes the manager seem absent, and the caller must cope with the null it
    // then gets.
    Sim::Collision::IListener* GetSystemManagerCollisionListener() override { return exists ? &listener : nullptr; }
    SilentListener listener;
    bool exists = true;
};

// A player object: its player and its attachment side on one object.
struct PlayerObject {
    struct Side final : IAttachable {
        using IAttachable::IAttachable;
        bool Attach(UCOM::IUnknown*) override { return false; }
        bool Detach(UCOM::IUnknown*) override { return false; }
        bool IsAttached(const UCOM::IUnknown*) const override { return false; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
    };
    // Must stay the first member: the player and the side are built on its address, and members
    // are constructed in the order of declaration.
    UCOM::Object object{2};
    simtest::QuietPlayer player{&object};
    Side side{&object};
};

} // namespace

TEST_F(VehicleTick, TheGameplayManagerHearsTheCarOfTheFirstLocalPlayer)
{
    GameplayWithManager gameplay;
    Seam<IGameplay>::Install(&gameplay);
    Sim::Collision::CreateTable();
    // Only local goes into the local player list. The other one is a complete player too, so its
    // list entry is all that sets the two apart.
    PlayerObject local, other;
    PlayerList::Add(PLAYER_LOCAL, &local.player);
    PVehicle* v = MakeCar(0, 1400);
    v->OnAttached(&other.side);
    EXPECT_EQ(0, Sim::Collision::RecordCount()) << "not the first local player";
    gameplay.exists = false;
    v->OnAttached(&local.side);
    EXPECT_EQ(0, Sim::Collision::RecordCount()) << "no manager";
    gameplay.exists = true;
    // The same side is attached again, now with a manager present, and must leave exactly one
    // record.
    v->OnAttached(&local.side);
    EXPECT_EQ(1, Sim::Collision::RecordCount());
    // The car goes before the collision table does, since its listener record is kept there.
    delete v;
    Sim::Collision::FreeTable();
    // The player and the gameplay object live on this test's stack, so both must be out of the
    // shared list and seam before it returns.
    PlayerList::RemoveEverywhere(&local.player);
    Seam<IGameplay>::Install(nullptr);
}

TEST_F(VehicleTick, AHeadlightPatternOfTheWrongElementSizePlaysNothing)
{
    // Steps are {on, seconds} of 8 bytes; a pattern of 4-byte elements is not read past its end.
    db->AddClass(PVehicle::kHeadlightPatternClass, {{PVehicle::kHeadlightPatternSteps, 0, 4}});
    Attrib::Collection* pattern = db->AddCollection(PVehicle::kHeadlightPatternClass, 0x4242);
    // 16 bytes in all, which would pass for two steps of 8 bytes if only the total size were
    // looked at; the element size has to be checked.
    TestAttributeDatabase::SetArray(pattern, 0, {0.0f, 0.0f, 0.0f, 0.0f});
    PVehicle* v = MakeCar(1, 1500);
    v->SetHeadlightPattern(0x4242);
    EXPECT_EQ(0u, v->GetHeadlightPatternStep());
    EXPECT_FALSE(v->HasTrafficFlag());
    v->ClearLightFlags(PVehicle::kLightHeadlights);
    // 1.5 seconds of updates, time enough for a playing pattern to move on. The step must still be
    // 0 and the headlights, cleared just above, lit again.
    for (int i = 0; i < 6; ++i)
        v->UpdateLights(0.25f);
    EXPECT_TRUE(v->TestLightFlags(PVehicle::kLightHeadlights)) << "as without a pattern";
    EXPECT_EQ(0u, v->GetHeadlightPatternStep());
    v->SetVehicleOnGround(bVector3{0, 0, 0}, bVector3{0, 0, 1}, false);
    EXPECT_EQ(PVehicle::kPatternStopped, v->GetHeadlightPatternStep()) << "a traffic car placed stops its pattern";
    delete v;
}

TEST_F(VehicleTick, TheSequencerSeesTheVehiclesStateRecord)
{
    PVehicle* v = MakeCar(3, 1600);
    body->position = bVector3{1.0f, 2.0f, 3.0f};
    body->velocity = bVector3{0.0f, 0.0f, 5.0f};
    EXPECT_EQ(nullptr, v->GetSequencerEngine()) << "its attributes name no sequence";
    EventSys::DynamicData data{};
    // Called through the interface the sequencer uses rather than on the vehicle itself.
    const EventSequencer::IContext* context = v;
    ASSERT_TRUE(context->GetDynamicData(&data));
    EXPECT_FLOAT_EQ(2.0f, data.position.y);
    EXPECT_FLOAT_EQ(0.0f, data.position.w);
    EXPECT_FLOAT_EQ(1.0f, data.vector1.z) << "facing";
    EXPECT_FLOAT_EQ(5.0f, data.vector2.z) << "linear velocity";
    EXPECT_FLOAT_EQ(1.0f, data.vector2.w);
    EXPECT_FLOAT_EQ(1.0f, data.vector3.w) << "angular velocity";
    EXPECT_EQ(v->GetHandle(), data.activator);
    EXPECT_EQ(v->GetWorldID(), data.worldValue);
    // The killed vehicle stays in memory until the garbage is flushed, so context can still be
    // asked here. The flush takes the place of the delete used in the other tests.
    v->Kill();
    EXPECT_FALSE(context->GetDynamicData(&data)) << "a dying vehicle has no state";
    PhysicsObject::Garbage().Flush();
}

TEST_F(VehicleTick, ACarNoPlayerDrivesIgnoresTheDynamometer)
{
    PVehicle* v = MakeCar(0, 1700); // a human driver class, but no player is attached
    PVehicle::SetDynamometerSwitch(true);
    v->Update(1.0f / 60.0f);
    EXPECT_EQ(nullptr, v->FindBehavior(M().dynometer));
    EXPECT_EQ(0, std::count(Log().begin(), Log().end(), "warp 3.500000")) << "not placed for the dynamometer";
    // The switch is static and would stay on for later tests if it were not reset here.
    PVehicle::SetDynamometerSwitch(false);
    delete v;
}

namespace {

// A local online player: its entity, its player and its online side on one object.
struct OnlinePlayerObject {
    // Only there to carry the player to the vehicle when attached; it refuses simables and reports
    // no position.
    struct Entity final : Sim::IEntity {
        using Sim::IEntity::IEntity;
        void SetSimable(UCOM::IUnknown*) override {}
        void ClearSimable() override {}
        ISimable* GetSimable() const override { return nullptr; }
        const bVector3* GetPosition() const override { return nullptr; }
        void Release() override {}
        bool AttachSimable(UCOM::IUnknown*) override { return false; }
        bool DetachSimable(UCOM::IUnknown*) override { return false; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
    };
    struct Online final : IOnlinePlayer {
        using IOnlinePlayer::IOnlinePlayer;
        void SetOnlineRacer(OnlineRacer*) override {}
        OnlineRacer* GetOnlineRacer() override { return nullptr; }
        void SampleNow() override {}
        void BumpSequence() override { ++bumps; }
        int bumps = 0;
    };
    // First for the same reason as in PlayerObject: the three sides below are built on its
    // address.
    UCOM::Object object{3};
    Entity entity{&object};
    simtest::QuietPlayer player{&object};
    Online online{&object};
};

struct Replay final : IOnline {
    bool IsReplayActive() override { return active; }
    void AdvanceReplayWarpCounter() override { ++advances; }
    bool active = false;
    int advances = 0;
};

} // namespace

TEST_F(VehicleTick, AWarpAdvancesTheDrivingPlayersWarpCounter)
{
    Replay replay;
    Seam<IOnline>::Install(&replay);
    OnlinePlayerObject local;
    // bumps counts the player's own counter and advances the replay's. In the first case a replay
    // is active as well, yet only the player's counter may move. Driver classes 6 and 7 must move
    // neither, whether or not a player is attached.
    struct Case {
        const char* name;
        int driverClass;
        bool attached;
        bool replaying;
        int bumps;
        int advances;
    } cases[] = {
        {"the driving player's counter", 0, true, true, 1, 0},
        {"a remote car's warps are not counted", 6, true, false, 0, 0},
        {"a replayed remote car neither", 7, false, true, 0, 0},
        {"no player: the replay's counter while one plays", 3, false, true, 0, 1},
        {"no player and no replay: nothing", 3, false, false, 0, 0},
    };
    uint32_t key = 1800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The player and the replay are shared by all cases, so their counts start from zero each
        // time.
        local.online.bumps = 0;
        replay.advances = 0;
        replay.active = c.replaying;
        PVehicle* v = MakeCar(c.driverClass, ++key);
        if (c.attached)
            v->Attach(&local.entity); // the entity becomes the vehicle's, its player the driver
        // This also holds for the remote class 6 with its player attached, so in that case the
        // driver class must be what stops the count.
        EXPECT_EQ(c.attached, v->IsPlayer());
        // Placing the car is the warp being counted, so the player has to be attached before it.
        v->SetVehicleOnGround(bVector3{0, 0, 0}, bVector3{0, 0, 1}, false);
        EXPECT_EQ(c.bumps, local.online.bumps);
        EXPECT_EQ(c.advances, replay.advances);
        // The entity outlives this car and is attached to another one in a later case, so the link
        // is undone before the delete.
        if (c.attached)
            v->Detach(&local.entity);
        delete v;
    }
    Seam<IOnline>::Install(nullptr);
}
