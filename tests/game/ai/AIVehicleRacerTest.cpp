// The racer: its goal at construction and by race type, placing on the grid, the crash thresholds
// and the crash that totals a car, the scheduled removal on the 64-bit game clock, the restart
// message and the far-from-focus switch to simple physics.
#include "game/ai/AIGoal.h"
#include "game/ai/AIVehicleRacer.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/sim/SimFrameRecord.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/public/IWorld.h"
#include "tests/game/ai/AIPerpTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace racertest {

using perptest::TestGameplay;
using perptest::TestRaceParameters;
using perptest::TestRaceStatus;
using perptest::TestRacerInfo;

// Stands in for the vehicle side the racer talks to. It logs mode changes in `modes` and lets a
// test set input flags, `animating` and hidden time directly. `recordsPlacements` is switched on
// because the placing test reads the positions back from `placed`.
struct RacerVehicle : aitest::Vehicle {
    RacerVehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable) { recordsPlacements = true; }
    void SetPhysicsMode(int mode) override { modes.push_back(mode); }
    uint32_t GetInputFlags() const override { return inputFlags; }
    // Drops just the bits in the mask, so a test can tell whether the caller's mask was wide
    // enough: flags 0x13 reach 0 only if the mask covers bits 0, 1 and 4.
    void ClearInputFlags(uint32_t mask) override { inputFlags &= ~mask; }
    // Answers from `animating`, which is independent of `state`; setting that field alone changes
    // what the racer reads here.
    bool IsSimplePhysics() const override { return animating; }
    float GetHiddenTime() const override { return hiddenTime; }
    std::vector<int> modes;
    uint32_t inputFlags = 0;
    bool animating = false;
    float hiddenTime = 0.0f;
};

// A car a player may drive (its entity) with its damage and engine.
struct RacerCar : aitest::CarOf<aitest::Body, RacerVehicle> {
    // Null until a test sets `entity`, and a null entity is how the car reads as having no player.
    UCOM::Object* GetEntity() override { return entity; }
    UCOM::Object* entity = nullptr;
};

// Counts the calls and changes nothing on the car, so one car can be destroyed several times in a
// table of cases and the count keeps growing.
struct RacerDamage : IDamageable {
    explicit RacerDamage(UCOM::Object* owner) : IDamageable(owner) {}
    void Repair() override { ++repairs; }
    void Destroy() override { ++destroys; }
    int repairs = 0, destroys = 0;
};

// Reports nitrous fitted but empty, and stores each amount handed to AddNitrous so the refill at
// placing can be checked by value.
struct RacerEngine : IEngine {
    explicit RacerEngine(UCOM::Object* owner) : IEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.0f; }
    bool HasNitrous() const override { return true; }
    bool AddNitrous(float amount) override
    {
        added.push_back(amount);
        return true;
    }
    std::vector<float> added;
};

// Counts the goals made under a name while the test runs (the newest registration wins).
int gRacerGoalsMade[3] = {0, 0, 0};
// The three makers differ in counter and name. The index must match the table in the StartRace
// test: 0 for AIGoalRacer, 1 for AIGoalRacerHighway, 2 for AIGoalOutrun. Each returns a plain
// AIGoal, so no real driving actions come from the goal itself.
AIGoal* MakeRacerGoal0(AIGoalParams* p)
{
    ++gRacerGoalsMade[0];
    return new AIGoal(p, "AIGoalRacer");
}
AIGoal* MakeRacerGoal1(AIGoalParams* p)
{
    ++gRacerGoalsMade[1];
    return new AIGoal(p, "AIGoalRacerHighway");
}
AIGoal* MakeRacerGoal2(AIGoalParams* p)
{
    ++gRacerGoalsMade[2];
    return new AIGoal(p, "AIGoalOutrun");
}

// Holds one car with damage and engine parts, and a racer that each test builds with Make() when
// its car is ready. The parts are attached to the car's table before the racer exists, and
// TearDown takes everything off again before the car is destroyed.
class RacerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        simtest::StartSimulation();
        ASSERT_NE(Sim::GetSystem(), nullptr);
        // The counters and the world clock are globals that outlive a fixture, so they start from
        // zero here; otherwise a count or a time from an earlier test would carry over.
        gRacerGoalsMade[0] = gRacerGoalsMade[1] = gRacerGoalsMade[2] = 0;
        gFrameCounter.worldTimeTicks = 0;
        car = new RacerCar;
        car->vehicle.driverClass = IVehicle::kDriverRacer;
        damage = std::make_unique<RacerDamage>(car->Table());
        engine = std::make_unique<RacerEngine>(car->Table());
    }
    void TearDown() override
    {
        // The vehicle list holds a pointer into the car, so the entry has to go before the garbage
        // pass below deletes the car.
        if (listed)
            VehicleList::Remove(VEHICLE_LIST_HUMANS, &car->vehicle);
        // The racer goes first, while the damage and engine it works with still exist; all three
        // sit on the car's table and so must be gone before DestroyAll. Events still queued are
        // drained while the car is alive.
        ai.reset();
        damage.reset();
        engine.reset();
        aitest::Events::Drain();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        gFrameCounter.worldTimeTicks = 0;
    }
    // Builds the racer through the behaviour factory by key, the way a car's behaviours are made
    // by name, and keeps ownership in `ai`. The new racer is constructed before the old one is
    // released, so a test that calls this twice resets `ai` first to avoid two racers on one car.
    AIVehicleRacer* Make()
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AIVehicleRacecar");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        ai.reset(dynamic_cast<AIVehicleRacer*>(Behavior::Factory::CreateInstance(key, params)));
        return ai.get();
    }
    // The car becomes a player's: the first player vehicle, driven by a local player.
    void MakePlayerCar()
    {
        car->entity = car->Table();
        car->driver = &player;
        car->vehicle.driverClass = IVehicle::kDriverHuman;
        // Pairs with `listed`, which tells TearDown to remove the entry; call this at most once in
        // a test.
        VehicleList::Add(VEHICLE_LIST_HUMANS, &car->vehicle);
        listed = true;
    }
    // A race in which the car has a record and the event asks for the crash rule (60 mph, 10 mph).
    void EnterRace(int raceType)
    {
        // Fills in the race and makes it current, but the racer picks up the crash speeds only
        // when StartRace runs afterwards. The two speeds are in miles per hour.
        race.raceType = raceType;
        race.parameters = &parameters;
        race.racers = {{car, &racerInfo}};
        parameters.floats[AIVehicleRacer::kCrashImpactSpeedKey] = 60.0f;
        parameters.floats[AIVehicleRacer::kCrashRestSpeedKey] = 10.0f;
        gameplay.race = &race;
    }
    // Describes an impact of the car at `impactSpeed` metres per second along x, against `other`
    // or, with handle 0, against no other object. The speed left after the impact is not part of
    // it: the racer takes that from the car's body, so tests set `body.velocity` separately.
    Sim::Collision::Info CrashInto(float impactSpeed, HSIMABLE other = 0)
    {
        Sim::Collision::Info c{};
        c.kindFlags = 1;
        c.body1 = car->GetHandle();
        c.body2 = other;
        c.velocity1 = bVector3{impactSpeed, 0.0f, 0.0f};
        return c;
    }

    // An attribute that no test has set reads 0 instead of failing.
    struct FloatParameters : TestRaceParameters {
        float GetFloatAttribute(uint32_t key) override
        {
            const auto it = floats.find(key);
            return it != floats.end() ? it->second : 0.0f;
        }
        std::map<uint32_t, float> floats;
    };

    aitest::Events events;
    // Registered before `ai` is declared, so the registrations outlast the racer when members are
    // destroyed in reverse order.
    AIGoal::Factory::Prototype racerGoal{"AIGoalRacer", &MakeRacerGoal0};
    AIGoal::Factory::Prototype highwayGoal{"AIGoalRacerHighway", &MakeRacerGoal1};
    AIGoal::Factory::Prototype outrunGoal{"AIGoalOutrun", &MakeRacerGoal2};
    TestGameplay gameplay;
    // Declared after `gameplay`, so the seam is undone before the object it points to goes away.
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    TestRaceStatus race;
    FloatParameters parameters;
    TestRacerInfo racerInfo;
    CarTuningFixture::TestPlayer player{nullptr};
    RacerCar* car = nullptr;
    std::unique_ptr<RacerDamage> damage;
    std::unique_ptr<RacerEngine> engine;
    std::unique_ptr<AIVehicleRacer> ai;
    bool listed = false;
};

TEST_F(RacerFixture, ARacerStartsWithTheRacerGoalUnlessItIsAHelicopter)
{
    AIVehicleRacer* racer = Make();
    ASSERT_NE(racer, nullptr);
    EXPECT_TRUE(racer->IsGoal(UCrc32::HashString("AIGoalRacer")));
    EXPECT_EQ(gRacerGoalsMade[0], 1);
    EXPECT_EQ(FindOn<IRacer>(car->Table()), static_cast<IRacer*>(racer));
    EXPECT_FALSE(racer->IsLateStart());
    ai.reset();
    car->vehicle.vehicleClass = UCrc32::HashString("CHOPPER");
    racer = Make();
    EXPECT_EQ(racer->GetGoal(), nullptr);
    // Still 1 from the first racer: building the helicopter's AI made no racer goal at all.
    EXPECT_EQ(gRacerGoalsMade[0], 1);
    // A helicopter keeps the goal it is given.
    racer->SetGoal(UCrc32::HashString("AIGoalOutrun"));
    EXPECT_TRUE(racer->IsGoal(UCrc32::HashString("AIGoalOutrun")));
}

TEST_F(RacerFixture, StartRaceBuildsHighwayAndOutrunGoalsAfreshAndKeepsAnExistingRacerGoal)
{
    struct RacerGoalCase {
        int raceType;
        const char* goal;
        int counter;
        int madePerStart;
    };
    // `madePerStart` is counted after construction. The racer goal already exists by then, so two
    // starts add 0; the highway and outrun goals are made anew, so two starts add 2.
    const RacerGoalCase cases[] = {{0, "AIGoalRacer", 0, 0},
                                   {1, "AIGoalRacer", 0, 0},
                                   {kRaceTypeHighWayBattle, "AIGoalRacerHighway", 1, 1},
                                   {kRaceTypeOutRun, "AIGoalOutrun", 2, 1}};
    for (const RacerGoalCase& c : cases) {
        EnterRace(c.raceType);
        AIVehicleRacer* racer = Make();
        const int before = gRacerGoalsMade[c.counter];
        racer->StartRace(0);
        // The second start separates the two behaviours: a goal that was merely missing would be
        // made once, a goal built afresh is made twice.
        racer->StartRace(0);
        EXPECT_TRUE(racer->IsGoal(UCrc32::HashString(c.goal))) << c.raceType;
        EXPECT_EQ(gRacerGoalsMade[c.counter] - before, 2 * c.madePerStart) << c.raceType;
        // The car is shared by the cases and `modes` keeps growing, so the last entry is the one
        // from this case.
        EXPECT_EQ(car->vehicle.modes.back(), 0);
        ai.reset();
    }
    gameplay.race = nullptr;
}

// Starting and quitting a race both end the body's timed mode and set its body flag to 1.
TEST_F(RacerFixture, StartAndQuitEndTheBodysTimedModeAndSetItsFlag)
{
    // On the car's table before the racer is built, and released after it at the end.
    auto body = std::make_unique<aitest::StartFlagBody>(car->Table());
    AIVehicleRacer* racer = Make();
    body->timedMode = 3;
    racer->StartRace(0);
    EXPECT_EQ(body->timedMode, 0);
    EXPECT_EQ(body->timedSeconds, 0.0f);
    EXPECT_EQ(body->bodyFlag, 1);
    body->timedMode = 2;
    body->bodyFlag = 0;
    racer->QuitRace();
    EXPECT_EQ(body->timedMode, 0);
    EXPECT_EQ(body->bodyFlag, 1);
    ai.reset();
    body.reset();
}

TEST_F(RacerFixture, PlaceRacerPutsTheCarOnTheGroundAndLeavesItWithoutAGoal)
{
    AIVehicleRacer* racer = Make();
    car->vehicle.state = 3;
    car->vehicle.inputFlags = 0x13;
    RacerResetRecord record;
    record.position = bVector3{5.0f, 1.0f, 7.0f};
    record.speed = 12.0f;
    record.heat = 0.2f;
    record.flags = RacerResetRecord::kRepair;
    racer->SetHeat(3.0f);
    racer->PlaceRacer(record);
    EXPECT_EQ(racer->GetGoal(), nullptr);
    // Starts at 1 so that the 0 below proves GetGoalKey wrote the empty key.
    uint32_t key = 1;
    racer->GetGoalKey(&key);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(car->vehicle.state, 1);
    ASSERT_EQ(car->vehicle.placed.size(), 1u);
    EXPECT_EQ(car->vehicle.placed[0].z, 7.0f);
    EXPECT_EQ(car->vehicle.speed, 12.0f);
    EXPECT_EQ(car->vehicle.inputFlags, 0u);
    // Neither the earlier 3.0 nor the record's 0.2 remains; heat reads 1 after the placing.
    EXPECT_EQ(racer->GetHeat(), 1.0f);
    EXPECT_EQ(damage->repairs, 1);
    ASSERT_EQ(engine->added.size(), 1u);
    EXPECT_EQ(engine->added[0], 1.0f);
    // Its thinks run no action until a goal is set again.
    racer->Think(0.1f);
    EXPECT_EQ(racer->GetGoal(), nullptr);
    // Without the repair flag the second placing leaves the damage alone, so the count stays at 1.
    record.flags = 0;
    racer->PlaceRacer(record);
    EXPECT_EQ(damage->repairs, 1);
    racer->StartRace(0);
    EXPECT_TRUE(racer->IsGoal(UCrc32::HashString("AIGoalRacer")));
}

TEST_F(RacerFixture, OnlyAPlayerDrivenRacerGetsCrashThresholds)
{
    EnterRace(0);
    AIVehicleRacer* racer = Make();
    racer->StartRace(0);
    EXPECT_EQ(racer->GetCrashImpactSpeed(), 0.0f);
    EXPECT_EQ(racer->GetCrashRestSpeed(), 0.0f);
    // An AI racer is never totalled by the rule.
    car->body.velocity = bVector3{1.0f, 0.0f, 0.0f};
    // 50 m/s in and 1 m/s left would meet the event's 60 and 10 mph rule (26.82 and 4.47 m/s), so
    // it is the zero thresholds that protect this car.
    racer->OnCollision(CrashInto(50.0f));
    EXPECT_FALSE(racer->IsCrashed());

    MakePlayerCar();
    racer->StartRace(0);
    EXPECT_FLOAT_EQ(racer->GetCrashImpactSpeed(), 60.0f * 0.44703f);
    EXPECT_FLOAT_EQ(racer->GetCrashRestSpeed(), 10.0f * 0.44703f);
    racer->QuitRace();
    EXPECT_EQ(racer->GetCrashImpactSpeed(), 0.0f);
    EXPECT_TRUE(racer->IsGoal(UCrc32::HashString("AIGoalRacer")));
    gameplay.race = nullptr;
}

TEST_F(RacerFixture, AViolentImpactThatLeavesTheCarNearlyStoppedTotalsIt)
{
    struct RacerCrashCase {
        float restSpeed;
        bool crashed;
    };
    // The limits are 26.82 m/s for the impact and 4.47 m/s for what is left. The 30 m/s impact
    // passes the first in every case, so the rest speed decides: 3.0 and 4.4 lie under 4.47, 5.0
    // does not.
    const RacerCrashCase cases[] = {{3.0f, true}, {5.0f, false}, {4.4f, true}};
    MakePlayerCar();
    EnterRace(0);
    for (const RacerCrashCase& c : cases) {
        AIVehicleRacer* racer = Make();
        racer->StartRace(0);
        gFrameCounter.worldTimeTicks = 1000;
        car->body.velocity = bVector3{c.restSpeed, 0.0f, 0.0f};
        racer->SetControlGas(1.0f);
        racer->OnCollision(CrashInto(30.0f));
        EXPECT_EQ(racer->IsCrashed(), c.crashed) << c.restSpeed;
        // With a local player driving, the car is not destroyed at once but scheduled: clock 1000
        // plus 12000 gives 13000. A time of 0 means nothing is scheduled.
        EXPECT_EQ(racer->GetDestroyAt(), c.crashed ? 1000 + 12000 : 0) << c.restSpeed;
        if (c.crashed) {
            EXPECT_EQ(racer->GetControlBrake(), 0.2f);
            EXPECT_EQ(racer->GetControlGas(), 0.0f);
        }
        // A crashed car is not crashed again.
        racer->SetDestroyAt(0);
        racer->OnCollision(CrashInto(30.0f));
        EXPECT_EQ(racer->GetDestroyAt(), 0);
        ai.reset();
    }
    gameplay.race = nullptr;
}

TEST_F(RacerFixture, ACrashOfACarNoLocalPlayerDrivesDestroysItAtOnce)
{
    AIVehicleRacer* racer = Make();
    // Set by hand, because StartRace would leave a car without a player at zero thresholds.
    racer->SetCrashThresholds(26.8f, 4.47f);
    car->body.velocity = bVector3{3.0f, 0.0f, 0.0f};
    // A struck vehicle whose flag is clear cannot total the car.
    perptest::Struck other(perptest::Struck::Kind::kVehicle);
    // Same speeds as the next impact, which does total the car, so the struck vehicle is the one
    // difference.
    racer->OnCollision(CrashInto(30.0f, other.simable.GetHandle()));
    EXPECT_FALSE(racer->IsCrashed());
    racer->OnCollision(CrashInto(30.0f));
    EXPECT_TRUE(racer->IsCrashed());
    EXPECT_EQ(racer->GetDestroyAt(), 0);
    aitest::Events::Drain();
    EXPECT_EQ(damage->destroys, 1);
    // The restart message clears the crash.
    MRestartRace restart;
    // The message is queued, so the racer sees it at the drain that follows.
    Pellian::PortMessage::Post(&restart.header, 0x20D60DBFu);
    aitest::Events::Drain();
    EXPECT_FALSE(racer->IsCrashed());
    EXPECT_EQ(racer->GetCrashImpactSpeed(), 0.0f);
}

TEST_F(RacerFixture, ScheduledRemovalHoldsAcrossTheThirtyTwoBitWrapAndNeverMeansNever)
{
    struct RacerDestroyCase {
        int64_t clock;
        int64_t destroyAt;
        bool destroyed;
    };
    const int64_t wrap = int64_t(1) << 32;
    // Removal needs the clock to be strictly past the due time: 4999 fires at 5000, 5000 does not.
    // The wrap rows would go wrong in 32 bits: wrap + 8000 would shrink to 8000, and a clock of
    // wrap - 4000 would seem long past it. Both kDestroyNever and 0 leave the car alone however
    // late the clock is.
    const RacerDestroyCase cases[] = {
        {5000, 4999, true},
        {5000, 5000, false},
        {0x7FFFFFFFLL + 20000, AIVehicleRacer::kDestroyNever, false},
        {wrap - 4000, wrap + 8000, false},
        {wrap + 8001, wrap + 8000, true},
        {0x7FFFFFFFLL + 100, 0x7FFFFFFFLL + 12100, false},
        {0x7FFFFFFFLL + 12101, 0x7FFFFFFFLL + 12100, true},
        {wrap * 4, 0, false},
    };
    AIVehicleRacer* racer = Make();
    int destroys = 0;
    for (const RacerDestroyCase& c : cases) {
        gFrameCounter.worldTimeTicks = c.clock;
        racer->SetDestroyAt(c.destroyAt);
        racer->OnTaskSimulate(1.0f / 60.0f);
        aitest::Events::Drain();
        // One racer and one damage counter serve all the rows, so the expected count is a running
        // total.
        destroys += c.destroyed ? 1 : 0;
        EXPECT_EQ(damage->destroys, destroys) << c.clock << " " << c.destroyAt;
        // A removal that fired clears its time, otherwise the next tick would destroy the car
        // again.
        EXPECT_EQ(racer->GetDestroyAt(), c.destroyed ? 0 : c.destroyAt);
    }
    // A crash just below the wrap schedules the removal past it.
    MakePlayerCar();
    racer->SetCrashThresholds(26.8f, 4.47f);
    // 4096 ticks below the 32-bit wrap, so adding 12000 lands 7904 past it.
    gFrameCounter.worldTimeTicks = 0xFFFFF000LL;
    racer->OnCollision(CrashInto(30.0f));
    EXPECT_EQ(racer->GetDestroyAt(), 0xFFFFF000LL + 12000);
}

// Ground everywhere, or nowhere (off the loaded world).
struct RacerGround : IWorld {
    // Height and normal are filled in either way; the return value alone says whether there is
    // ground.
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return loaded;
    }
    bool loaded = true;
};

// The camera of player view 0 stands at the origin.
struct RacerCamera : ICameras {
    bool GetCameraMover(int view, bVector3* position, uint32_t* target) override
    {
        if (view != 0)
            return false;
        *position = bVector3{0.0f, 0.0f, 0.0f};
        *target = 0;
        return true;
    }
};

TEST_F(RacerFixture, AFarCarGoesSimpleOnlyAfterTheNextFocusCheckAndOneSecondOutOfView)
{
    RacerCamera camera;
    ScopedSeam<ICameras> cameraSeam(&camera);
    RacerGround ground;
    ScopedSeam<IWorld> groundSeam(&ground);
    AIVehicleRacer* racer = Make();
    car->body.position = bVector3{300.0f, 0.0f, 0.0f};
    // Ticks until the simulation reaches the given time, delivering events after each tick. The
    // cap of 10000 ticks ends the loop if the clock stands still.
    auto tickTo = [&](float seconds) {
        for (int n = 0; n < 10000 && Sim::GetTime() < seconds; ++n) {
            Sim::Tick(SimFrameRecord{});
            aitest::Events::Drain();
        }
    };
    // The think's first check finds the car far, but in view only half a second.
    car->vehicle.hiddenTime = 0.5f;
    tickTo(0.1f);
    // The first check ran within the first 0.1 s and set the next one 3 s later, hence the range
    // of 3.0 to 3.1.
    const float next = racer->GetNextFocusCheck();
    EXPECT_GT(next, 3.0f);
    EXPECT_LE(next, 3.1f);
    EXPECT_EQ(car->vehicle.state, 1);
    // Out of view long enough: between checks the answer stays the current mode (full physics).
    car->vehicle.hiddenTime = 2.0f;
    // Stops 0.05 s short of the check, then 0.05 s beyond it, so the switch is tied to the check
    // and not to the hidden time changing.
    tickTo(next - 0.05f);
    EXPECT_EQ(car->vehicle.state, 1);
    EXPECT_FALSE(racer->WantsSimplePhysics());
    tickTo(next + 0.05f);
    EXPECT_EQ(car->vehicle.state, 3);
    EXPECT_TRUE(racer->WantsSimplePhysics());
    // Never while held, animating or driven by a player; always off the loaded world.
    car->vehicle.held = true;
    // From here one condition is changed at a time. `held` and `entity` are put back after their
    // checks, so each false answer has a single cause.
    EXPECT_FALSE(racer->WantsSimplePhysics());
    car->vehicle.held = false;
    car->entity = car->Table();
    EXPECT_FALSE(racer->WantsSimplePhysics());
    car->entity = nullptr;
    ground.loaded = false;
    // In view again, which would normally keep full physics; being off the loaded world overrides
    // that.
    car->vehicle.hiddenTime = 0.0f;
    EXPECT_TRUE(racer->WantsSimplePhysics());
    car->vehicle.animating = true;
    // The ground is still missing here, so this also shows that `animating` wins over being off
    // the world.
    EXPECT_FALSE(racer->WantsSimplePhysics());
}

} // namespace racertest
