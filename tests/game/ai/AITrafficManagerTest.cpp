// The traffic manager: its registration and life without content, the pattern table and the
// choice of a pattern by zone and mission, the budget by speed, density and pursuit, removal of
// far cars, one placement per tick, the checks at placement, the flush by its flag bit, the
// "Vehicles" array's ten entries, the speeds it reports and the vehicle cache's answers.
#include "tests/game/ai/AITrafficManagerTestSupport.h"

#include "tests/game/ai/AICityTestSupport.h"

#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tmtest::TrafficScope;

// A set whose default pattern spawns one model often, up to `most` cars.
nrtools::DemoTrafficSet TrafficManyCars(uint32_t most)
{
    // The list has one entry: the model, the reload time of its spawn timer and the most cars of
    // it at once. At 15 ticks a second 0.1 s runs out in two ticks, so with a high `most` it is
    // soon the budget and not the timer that limits the count.
    nrtools::DemoTrafficSet set = nrtools::DemoTraffic();
    set.patterns[0].vehicles = {{"trf_car_stw_83", 0.1f, most}};
    return set;
}

// Live cars plus waiting requests.
int TrafficInUse(TrafficScope& s) { return int(s.F().vehicles.size() + s.F().requests.size()); }

TEST(AITrafficManagerLife, RegisteredUnderItsClassNameAndTheOneInstance)
{
    aitest::Events events;
    Sim::Param param;
    param.typeKey = UCrc32::HashString("AITrafficManager");
    Sim::IActivity* made = Sim::CreateActivity(param.typeKey, param);
    ASSERT_NE(made, nullptr);
    AITrafficManager* manager = AITrafficManager::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ITrafficMgr::Instance(), static_cast<ITrafficMgr*>(manager));
    EXPECT_STREQ(static_cast<IVehicleCache*>(manager)->GetName(), "AITrafficManager");
    // A second one is refused while the first lives.
    EXPECT_EQ(AITrafficManager::Create(), nullptr);
    // Create refuses a second manager while one lives, so this one must be gone before another
    // test makes its own. The activity garbage is flushed as well before both accessors are
    // expected to answer null.
    delete manager;
    Sim::Activity::Garbage().Flush();
    EXPECT_EQ(ITrafficMgr::Instance(), nullptr);
    EXPECT_EQ(AITrafficManager::Get(), nullptr);
}

TEST(AITrafficManagerLife, WithoutPlayerRoadsOrRecordsItPlacesNothing)
{
    // The program's own content: no traffic records, no road network, no player.
    TrafficScope s(nrtools::DemoTraffic(), false);
    s.surveyor.answers = false;
    for (int i = 0; i < 300; ++i)
        s.Step();
    EXPECT_TRUE(s.F().requests.empty());
    EXPECT_TRUE(s.F().vehicles.empty());
    EXPECT_TRUE(s.factory.made.empty());
    EXPECT_TRUE(s.F().patternTable.empty());
    // With a player but still no records: nothing either.
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 250}, 20.0f);
    // The surveyor answers from now on and a player is there, so the empty pattern table alone
    // must keep the manager from ordering cars.
    s.surveyor.answers = true;
    for (int i = 0; i < 300; ++i)
        s.Step();
    EXPECT_TRUE(s.factory.made.empty());
    EXPECT_TRUE(s.F().requests.empty());
}

TEST(AITrafficManagerPatterns, TableHoldsEveryPatternSortedByNameHash)
{
    TrafficScope s;
    const auto& table = s.F().patternTable;
    ASSERT_EQ(table.size(), 4u);
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LE(table[i - 1].first, table[i].first);
    for (const char* name : {"default", "highway", "downtown", "harbour"}) {
        // Each row pairs two hashes of the same name: bStringHash, which a zone carries, and the
        // collection key under which the pattern is stored. The table is ordered by the first, the
        // one a zone's name is matched against.
        auto it = std::find(table.begin(), table.end(), std::make_pair(bStringHash(name), tmtest::Key(name)));
        EXPECT_NE(it, table.end()) << name;
    }
    // Built with "default" in use.
    EXPECT_EQ(s.F().pattern, tmtest::Key("default"));
}

TEST(AITrafficManagerPatterns, ZoneNameHashChoosesThePattern)
{
    struct Case {
        const char* what;
        int32_t type;
        uint32_t nameKey;
        uint32_t expected;
    };
    const Case cases[] = {
        {"city zone downtown", 9, bStringHash("downtown"), tmtest::Key("downtown")},
        {"city zone harbour", 9, bStringHash("harbour"), tmtest::Key("harbour")},
        {"unknown name", 9, bStringHash("nowhere"), tmtest::Key("default")},
        {"highway zone", 15, 0, tmtest::Key("highway")},
        {"no zone", 0, 0, tmtest::Key("default")},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        tmtest::TrafficPlayer player;
        player.Set({50, 0, 20}, 0.0f);
        if (c.type != 0)
            s.world.AddZone(c.type, c.nameKey, 0, 100, 0, 100);
        // "default" is in use from construction, so the rows that expect it skip this tick. For
        // them the tick further down is the first one, and it must not reload the timers either.
        if (c.expected != tmtest::Key("default")) {
            s.Step();
            EXPECT_EQ(s.F().pattern, c.expected) << c.what;
            EXPECT_EQ(s.F().onHighway, c.type == 15) << c.what;
        }
        // A second tick keeps it: the pattern is not made again (its timers would be reloaded).
        for (float& t : s.F().spawnTimers)
            t = 100.0f;
        s.Step();
        EXPECT_EQ(s.F().pattern, c.expected) << c.what;
        // A tick is 1/15 s. Had the pattern been set again, the timer would hold its reload time
        // instead of 100 s less one tick.
        EXPECT_FLOAT_EQ(s.F().spawnTimers[0], 100.0f - 1.0f / 15.0f) << c.what;
        // The zone was asked at the player's map point (z, -x).
        ASSERT_FALSE(s.world.asked.empty());
        // The player's x = 50 and z = 20 differ, so swapped axes or a lost sign would show: the
        // point must be (20, -50).
        EXPECT_FLOAT_EQ(s.world.asked.front().x, 20.0f) << c.what;
        EXPECT_FLOAT_EQ(s.world.asked.front().y, -50.0f) << c.what;
    }
}

TEST(AITrafficManagerPatterns, MissionPatternReloadsOnceAndEndsThatTick)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 250}, 20.0f);
    // In game state 1 the manager takes missionPattern ahead of the zone's choice. Back in state 0
    // the zone decides again, and with no zone in this world that gives "default".
    s.status.gameState = 1;
    s.status.missionPattern = tmtest::Key("harbour");
    const size_t asked = s.surveyor.asks.size();
    s.Step();
    EXPECT_EQ(s.F().pattern, tmtest::Key("harbour"));
    EXPECT_EQ(s.surveyor.asks.size(), asked) << "the tick ends when the pattern changed";
    // The same mission pattern changes nothing: the timers run on and spawning goes ahead.
    for (int i = 0; i < 200; ++i)
        s.Step();
    EXPECT_EQ(s.F().pattern, tmtest::Key("harbour"));
    EXPECT_GT(s.surveyor.asks.size(), asked);
    // Free roaming again: the zone's choice ("default") comes back.
    s.status.gameState = 0;
    s.Step();
    EXPECT_EQ(s.F().pattern, tmtest::Key("default"));
}

TEST(AITrafficManagerPatterns, VehiclesArrayLongerThanTenUsesItsFirstTen)
{
    nrtools::DemoTrafficSet set = nrtools::DemoTraffic();
    set.patterns[0].vehicles.clear();
    for (int i = 0; i < 10; ++i)
        set.patterns[0].vehicles.push_back({"trf_full_" + std::to_string(i), 1.0f, 0}); // never allowed
    // The ten entries before this one have a limit of 0 and never qualify, as even no cars at all
    // is not fewer than 0. This one and the next would qualify, so an answer of 0 from ChooseModel
    // shows that they are not read.
    set.patterns[0].vehicles.push_back({"trf_eleventh", 1.0f, 5});
    set.patterns[0].vehicles.push_back({"trf_twelfth", 1.0f, 5});
    {
        // The block ends this scope before the next one is built, because only one manager may
        // live at a time.
        TrafficScope s(set);
        for (float& t : s.F().spawnTimers)
            t = -1.0f;
        EXPECT_EQ(s.manager->ChooseModel(false), 0u);
        EXPECT_EQ(s.manager->ChooseModel(true), 0u);
    }
    // A qualifying entry within the first ten is chosen and its timer reloaded.
    set.patterns[0].vehicles[3].maxCars = 2;
    TrafficScope t(set);
    for (float& timer : t.F().spawnTimers)
        timer = -1.0f;
    EXPECT_EQ(t.manager->ChooseModel(false), tmtest::Key("trf_full_3"));
    // Choosing a model reloads its timer with the entry's own time, 1 s here.
    EXPECT_FLOAT_EQ(t.F().spawnTimers[3], 1.0f);
}

TEST(AITrafficManagerPatterns, ChooseModelCountsRequestsAndLiveCarsOfTheModel)
{
    TrafficScope s(TrafficManyCars(2));
    s.F().spawnTimers[0] = -1.0f;
    ASSERT_EQ(s.manager->ChooseModel(false), tmtest::Key("trf_car_stw_83"));
    ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    s.Placed({0, 0, 0}, 1.0f, 0.0f);
    s.F().spawnTimers[0] = -1.0f;
    EXPECT_EQ(s.manager->ChooseModel(false), 0u) << "one request and one live car make the entry's two";
    // A model turned down for its count keeps its run-out timer, so it can be chosen as soon as
    // the count falls, without another wait.
    EXPECT_FLOAT_EQ(s.F().spawnTimers[0], -1.0f);
}

TEST(AITrafficManagerBudget, BySpeedDensityAndPursuit)
{
    struct Case {
        const char* what;
        float speed;
        int gameState, subState;
        uint32_t density;
        bool pursuit;
        int budget;
    };
    // The figures fit a base of 20, or 8 up to and including 13 m/s. In an event, state 1, it is
    // scaled by the density, capped at 100: 50 gives 10, and 250 still gives 20. A pursuit cuts it
    // to four tenths, 20 to 8 and 10 to 4, but in an event only with sub-state 1. In state 3
    // neither density nor pursuit counts.
    const Case cases[] = {
        {"slow player", 12.0f, 0, 0, 100, false, 8},
        {"exactly 13 m/s", 13.0f, 0, 0, 100, false, 8},
        {"fast player", 20.0f, 0, 0, 100, false, 20},
        {"free-roam pursuit", 20.0f, 0, 0, 100, true, 8},
        {"event density 50", 20.0f, 1, 0, 50, false, 10},
        {"event density 50 in a pursuit, sub-state 0", 20.0f, 1, 0, 50, true, 10},
        {"event density 50 in a pursuit, sub-state 1", 20.0f, 1, 1, 50, true, 4},
        {"event density above 100", 20.0f, 1, 0, 250, false, 20},
        {"event density 0", 20.0f, 1, 0, 0, false, 0},
        {"other state", 20.0f, 3, 0, 0, true, 20},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        tmtest::TrafficPlayer player;
        player.Set({0, 0, 0}, c.speed);
        s.status.gameState = c.gameState;
        s.status.subState = c.subState;
        s.status.density = c.density;
        s.cops.pursuit = c.pursuit;
        // The density comes first, because the budget is worked out from it.
        s.manager->UpdateDensity();
        s.manager->UpdateBudget();
        EXPECT_EQ(s.F().spawnBudget, c.budget) << c.what;
    }
}

TEST(AITrafficManagerBudget, SlowPlayerKeepsAtMostEightFastOneTwenty)
{
    for (const float speed : {10.0f, 20.0f}) {
        TrafficScope s(TrafficManyCars(40));
        tmtest::TrafficPlayer player;
        // The cars turn up at the origin. 250 m is past the 200 m a city car needs to be spawned,
        // yet short of the 300 m at which even a car in view is taken away.
        player.Set({0, 0, 250}, speed);
        int most = 0;
        for (int i = 0; i < 900; ++i) {
            s.Step();
            most = std::max(most, TrafficInUse(s));
        }
        // The peak is taken after each of the 900 ticks, 60 s in all, so equality shows both that
        // the budget is reached and that it is not passed even for a moment. The model's own limit
        // of 40 stays out of the way.
        EXPECT_EQ(most, speed < 13.0f ? 8 : 20) << speed;
        EXPECT_EQ(int(s.F().vehicles.size()), most) << speed;
    }
}

TEST(AITrafficManagerBudget, DensityZeroRequestsNothingButStillRemovesFarCars)
{
    TrafficScope s(TrafficManyCars(40));
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 0}, 20.0f);
    s.status.gameState = 1;
    s.status.density = 0;
    tmtest::TrafficCar* far1 = s.Placed({0, 0, 400}, 10.0f, 0.0f);
    tmtest::TrafficCar* far2 = s.Placed({0, 0, -400}, 10.0f, 0.0f);
    s.Step();
    EXPECT_EQ(s.F().vehicles.size(), 1u);
    s.Step();
    EXPECT_TRUE(s.F().vehicles.empty());
    EXPECT_FALSE(s.factory.IsOnLoan(&far1->vehicle));
    EXPECT_FALSE(s.factory.IsOnLoan(&far2->vehicle));
    for (int i = 0; i < 100; ++i)
        s.Step();
    EXPECT_TRUE(s.F().requests.empty());
    // A budget of 0 ends the spawning before the surveyor is even asked for a place.
    EXPECT_TRUE(s.surveyor.asks.empty());
}

TEST(AITrafficManagerBudget, OnlineGameAndNoTrafficSwitchStopTheUpdate)
{
    for (int which = 0; which < 2; ++which) {
        TrafficScope s(TrafficManyCars(40));
        tmtest::TrafficPlayer player;
        player.Set({0, 0, 0}, 20.0f);
        // At 400 m and after 10 s of activity this car would be removed by a normal tick. That it
        // stays shows the whole update is stopped, not just the spawning.
        s.Placed({0, 0, 400}, 10.0f, 0.0f);
        if (which == 0)
            s.online.active = true;
        else
            AITrafficManager::NoTrafficSwitch() = true;
        for (int i = 0; i < 50; ++i)
            s.Step();
        // The switch is static and outlives the scope, so it is turned off in both rounds and
        // ahead of the checks. Left on, it would stop the manager in later tests too.
        AITrafficManager::NoTrafficSwitch() = false;
        EXPECT_EQ(s.F().vehicles.size(), 1u) << which;
        EXPECT_TRUE(s.surveyor.asks.empty()) << which;
    }
}

TEST(AITrafficManagerRemoval, FarOutOfViewAndAgeRules)
{
    struct Case {
        const char* what;
        float distance, hidden, activeFor;
        bool removed;
    };
    // The rows mark out the rule. A car must have been active for more than 6.9 s, which is too
    // short even at 500 m. After that it goes at 300 m or more whether seen or not, and from 75 m
    // on once it has been out of view for 4 s; 74 m and 3 s are both just short.
    const Case cases[] = {
        {"200 m, out of view 3 s", 200.0f, 3.0f, 10.0f, false},
        {"200 m, out of view 4 s", 200.0f, 4.0f, 10.0f, true},
        {"300 m, in view", 300.0f, 0.0f, 10.0f, true},
        {"299 m, in view", 299.0f, 0.0f, 10.0f, false},
        {"500 m, active for 6.9 s", 500.0f, 10.0f, 6.9f, false},
        {"74 m, out of view 10 s", 74.0f, 10.0f, 10.0f, false},
        {"75 m, out of view 10 s", 75.0f, 10.0f, 10.0f, true},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        tmtest::TrafficPlayer player;
        // The player stands away from the origin, so a distance taken from the origin would fail:
        // in the 299 m row the car is at z = 309 and still has to stay.
        player.Set({10, 0, 10}, 0.0f);
        tmtest::TrafficCar* car = s.Placed({10, 0, 10 + c.distance}, c.activeFor, c.hidden);
        EXPECT_EQ(s.manager->RemoveFarVehicle(), c.removed) << c.what;
        EXPECT_EQ(s.F().vehicles.empty(), c.removed) << c.what;
        EXPECT_EQ(s.factory.IsOnLoan(&car->vehicle), !c.removed) << c.what;
        if (c.removed) {
            EXPECT_EQ(car->ai.deactivations, 1) << c.what;
        }
    }
}

TEST(AITrafficManagerRemoval, OnlyOneCarPerTickAndOnlyTrafficCars)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 0}, 0.0f);
    tmtest::TrafficCar* cop = s.Placed({0, 0, 500}, 10.0f, 10.0f);
    // Traffic cars are ordered with driver class 1. The cop is placed first, so the walk has to
    // pass over it to reach the three others.
    cop->vehicle.driverClass = 2;
    s.Placed({0, 0, 500}, 10.0f, 10.0f);
    s.Placed({0, 0, -500}, 10.0f, 10.0f);
    s.Placed({500, 0, 0}, 10.0f, 10.0f);
    EXPECT_TRUE(s.manager->RemoveFarVehicle());
    EXPECT_EQ(s.F().vehicles.size(), 3u);
    EXPECT_TRUE(s.manager->RemoveFarVehicle());
    EXPECT_TRUE(s.manager->RemoveFarVehicle());
    // The three traffic cars took one call each. The cop is just as far away and as long out of
    // view, and still stays.
    EXPECT_FALSE(s.manager->RemoveFarVehicle());
    ASSERT_EQ(s.F().vehicles.size(), 1u);
    EXPECT_EQ(s.F().vehicles[0], &cop->vehicle);
}

TEST(AITrafficManagerRemoval, WithoutPlayerCarNoCarIsRemoved)
{
    TrafficScope s;
    // With a player near the origin, 900 m and 30 s of activity would be reason enough to remove
    // this car. Distances are taken from the player's car, so without one no car is judged.
    s.Placed({0, 0, 900}, 30.0f, 30.0f);
    for (int i = 0; i < 10; ++i)
        s.Step();
    EXPECT_EQ(s.F().vehicles.size(), 1u);
    EXPECT_FALSE(s.F().wrongWay);
}

TEST(AITrafficManagerSpawn, AtMostOneCarPlacedPerTick)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 300}, 20.0f);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    s.manager->ServeSpawnRequests(); // every request orders its car
    EXPECT_EQ(s.F().requests.size(), 5u);
    s.factory.Update(); // all five delivered
    for (int placed = 1; placed <= 5; ++placed) {
        s.manager->ServeSpawnRequests();
        EXPECT_EQ(s.F().vehicles.size(), size_t(placed));
        EXPECT_EQ(s.F().requests.size(), size_t(5 - placed));
    }
    // Orders as filed: driver class 1, the request's flags with 0x2000.
    ASSERT_EQ(s.factory.driverClasses.size(), 5u);
    EXPECT_EQ(s.factory.driverClasses[0], 1);
    // The request was filed with order flags 0; 0x2000 is added on the way to the factory.
    EXPECT_EQ(s.factory.orderFlags[0], 0x2000u);
}

TEST(AITrafficManagerSpawn, PlacedCarStartsAndIsToldItsSpeed)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 300}, 20.0f);
    ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    s.manager->ServeSpawnRequests();
    s.factory.Update();
    s.manager->ServeSpawnRequests();
    ASSERT_EQ(s.F().vehicles.size(), 1u);
    tmtest::TrafficCar* car = s.Car(s.F().vehicles[0]);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->ai.activations, std::vector<bool>{false});
    ASSERT_EQ(car->starter->starts.size(), 1u);
    EXPECT_FLOAT_EQ(car->starter->starts[0], 15.64605f);
    EXPECT_FLOAT_EQ(car->vehicle.speed, 15.64605f);
    // Besides starting the car the manager sends a speed message on the AI action port, which the
    // test's inbox keeps as raw bytes.
    const aitest::PortInbox::Got* got = s.inbox->Find(MSetTrafficSpeed::kType, AITrafficKeys::kPortAIAction);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->size, 28u);
    float minSpeed = 0.0f, maxSpeed = 0.0f;
    // The fields are read at their byte offsets: 12 for the handle, 16 for the lowest and 20 for
    // the highest speed. memcpy is used because a byte buffer need not be aligned for a float.
    std::memcpy(&minSpeed, got->bytes.data() + 16, 4);
    std::memcpy(&maxSpeed, got->bytes.data() + 20, 4);
    EXPECT_FLOAT_EQ(minSpeed, 30.0f);
    EXPECT_FLOAT_EQ(maxSpeed, 55.0f);
    EXPECT_EQ(got->Word(2), 0);
    uint32_t handle = 0;
    std::memcpy(&handle, got->bytes.data() + 12, 4);
    EXPECT_EQ(handle, car->vehicle.GetSimable()->GetHandle());
}

TEST(AITrafficManagerSpawn, PlacementChecksReturnTheCarAtOnce)
{
    struct Case {
        const char* what;
        float distance;   // of the delivered car from the player
        uint32_t flags;   // of the request
        bool loaded;      // the track at the car
        bool placed;
    };
    const Case cases[] = {
        {"far enough", 250.0f, 0, true, true},
        {"150 m", 150.0f, 0, true, false},
        {"150 m, close placing allowed", 150.0f, 1, true, true},
        {"track not loaded", 250.0f, 0, false, false},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        tmtest::TrafficPlayer player;
        // The car is delivered at the origin, so the player's z is the distance between them.
        player.Set({0, 0, c.distance}, 20.0f);
        s.world.loaded = c.loaded;
        // Flag 1 lifts the distance check: 150 m is too near with flags 0 and allowed with flags
        // 1.
        ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, c.flags, 0, 0, 0, 0.0f));
        s.manager->ServeSpawnRequests();
        s.factory.Update();
        s.manager->ServeSpawnRequests();
        EXPECT_TRUE(s.F().requests.empty()) << c.what;
        EXPECT_EQ(s.F().vehicles.size(), c.placed ? 1u : 0u) << c.what;
        // Distance and track are judged once the car is there, not when it is ordered. So a car is
        // built in every row, and a refused one goes back to the factory after its AI was shut
        // down once.
        ASSERT_EQ(s.factory.made.size(), 1u) << c.what;
        EXPECT_EQ(s.factory.IsOnLoan(&s.factory.made[0]->vehicle), c.placed) << c.what;
        EXPECT_EQ(s.factory.made[0]->ai.deactivations, c.placed ? 0 : 1) << c.what;
    }
}

// The factory builds a car standing active (simulated, with its AI and drive-to navigator) where
// it was made; the manager puts it at its spawn place and checks that place is clear. The car itself
// never blocks its own place (every freshly built car was once returned at once for standing in
// its own way), while another car standing there still does.
TEST(AITrafficManagerSpawn, TheCarBeingPlacedNeverBlocksItsOwnPlace)
{
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "another car stands there" : "only the car itself");
        TrafficScope s;
        // Away from the origin, where nothing else in the list of every vehicle may stand.
        const bVector3 built{1000.0f, 0.0f, -700.0f};
        s.factory.deliverAt = built;
        tmtest::TrafficPlayer player;
        // 250 m keeps the distance check out of the result, leaving the blocked place as the only
        // difference between the two rounds.
        player.Set(built + bVector3{0, 0, 250}, 20.0f);
        WRoadNav standing;
        tmtest::TrafficCar blocker(tmtest::Key("trf_car_stw_83"), built + bVector3{0, 0, 1});
        // The blocker gets the same active state, navigator and vehicle state as the delivered car
        // below, so which car it is must decide, not how it looks.
        blocker.ai.active = true;
        blocker.ai.driveTo = &standing;
        blocker.vehicle.state = 1;
        if (other)
            VehicleList::Add(VEHICLE_LIST_ALL, &blocker.vehicle);
        ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
        s.manager->ServeSpawnRequests();
        s.factory.Update();
        ASSERT_EQ(s.factory.made.size(), 1u);
        tmtest::TrafficCar& car = *s.factory.made[0];
        // These are set between delivery and placing, so that the manager meets the car in the
        // state described above, already simulated and listed.
        car.ai.active = true; // as built: simulated, in the list of every vehicle
        car.ai.driveTo = &standing;
        car.vehicle.state = 1;
        VehicleList::Add(VEHICLE_LIST_ALL, &car.vehicle);
        s.manager->ServeSpawnRequests();
        EXPECT_EQ(s.F().vehicles.size(), other ? 0u : 1u);
        EXPECT_EQ(s.factory.IsOnLoan(&car.vehicle), !other);
        EXPECT_EQ(car.ai.deactivations, other ? 1 : 0);
        // The list is shared by the whole program, while blocker is a local and the car belongs to
        // this scope's factory. Both must leave the list before they are destroyed, or later tests
        // would walk over dangling pointers. blocker is taken out in both rounds, also in the one
        // where it was not put in.
        VehicleList::Remove(VEHICLE_LIST_ALL, &car.vehicle);
        VehicleList::Remove(VEHICLE_LIST_ALL, &blocker.vehicle);
    }
}

// A race that keeps its traffic on its route (the route flag set): a car asked for at a surveyed
// place beside the route is put on the road there while no race runs; in the race no navigator
// of the race's roads can be put on that place, and the car is returned at once, never placed
// where the factory built it, far from the place it was asked for.
struct TrafficRouteRace : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
};

TEST(AITrafficManagerSpawn, ACarWhosePlaceTakesNoNavigatorGoesBackUnplaced)
{
    aitest::SmallCityScope city;
    // The race's route runs north up the loop's east side (x = 300).
    const int route[] = {city.ids.cd, city.ids.de};
    struct RouteMarked {
        explicit RouteMarked(const int (&path)[2])
        {
            // The route and its flag are static. Earlier marks are cleared first, and the
            // destructor clears these again, which also happens when an ASSERT leaves the test
            // early.
            WRoadNetwork::ResetRaceRoute();
            WRoadNetwork::MarkRouteFromPath(path);
            WRoadNetwork::SetRaceRouteFlag(true);
        }
        ~RouteMarked() { WRoadNetwork::ResetRaceRoute(); }
    } marked(route);
    TrafficRouteRace race;
    for (const bool racing : {false, true}) {
        SCOPED_TRACE(racing ? "in the race" : "no race");
        TrafficScope s;
        // The route stays marked and flagged in both rounds and only the race pointer differs, so
        // the marks alone must not turn the car away.
        s.gameplay.race = racing ? &race : nullptr;
        const bVector3 built{1000.0f, 0.0f, -700.0f};
        s.factory.deliverAt = built;
        tmtest::TrafficPlayer player;
        player.Set({0.0f, 0.0f, 400.0f}, 20.0f);
        // On the loop's west side (x = 0), 300 m from the route.
        WRoadNav nav;
        nav.PlaceAtPoint({0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1.0f}, false, 1.0f);
        ASSERT_TRUE(nav.IsValid());
        ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), &nav, nullptr, 0, 0, 0, 0, 0.0f));
        s.manager->ServeSpawnRequests();
        s.factory.Update();
        s.manager->ServeSpawnRequests();
        EXPECT_TRUE(s.F().requests.empty());
        ASSERT_EQ(s.factory.made.size(), 1u);
        tmtest::TrafficCar& car = *s.factory.made[0];
        EXPECT_EQ(s.F().vehicles.size(), racing ? 0u : 1u);
        EXPECT_EQ(s.factory.IsOnLoan(&car.vehicle), !racing);
        EXPECT_EQ(car.ai.deactivations, racing ? 1 : 0);
        if (!racing) {
            EXPECT_NEAR(car.body.position.x, 0.0f, 4.0f);
            EXPECT_NEAR(car.body.position.z, 100.0f, 4.0f);
        }
    }
}

TEST(AITrafficManagerSpawn, FailedTicketDropsItsRequest)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 300}, 20.0f);
    ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    s.manager->ServeSpawnRequests();
    s.factory.failNext = 1;
    s.factory.Update();
    // The walk stops at the failed ticket although the second request's car is ready; the next
    // call places that one.
    s.manager->ServeSpawnRequests();
    EXPECT_EQ(s.F().requests.size(), 1u) << "the failed one is dropped and the walk ends";
    EXPECT_TRUE(s.F().vehicles.empty());
    s.manager->ServeSpawnRequests();
    EXPECT_TRUE(s.F().requests.empty());
    EXPECT_EQ(s.F().vehicles.size(), 1u);
}

TEST(AITrafficManagerSpawn, RequestsRefusedBeyondTheBudgetAndQueueFlag)
{
    TrafficScope s;
    EXPECT_TRUE(s.manager->GetSpawnQueueFlag());
    s.F().spawnBudget = 3;
    s.Placed({0, 0, 0}, 1.0f, 0.0f);
    EXPECT_TRUE(s.manager->RequestSpawn(1, nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    EXPECT_TRUE(s.manager->RequestSpawn(2, nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    // One live car and two requests already fill the budget of 3, so this request is refused and
    // not queued.
    EXPECT_FALSE(s.manager->RequestSpawn(3, nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    EXPECT_EQ(s.F().requests.size(), 2u);
    EXPECT_EQ(s.F().requests.front()->flags, 2u);
    EXPECT_TRUE(s.manager->GetSpawnQueueFlag());
}

TEST(AITrafficManagerSpawn, CityCarsOnlyFromPointsBeyond200m)
{
    for (const float z : {190.0f, 210.0f}) {
        TrafficScope s(TrafficManyCars(40));
        tmtest::TrafficPlayer player;
        player.Set({0, 0, z}, 20.0f); // the unplaced survey navigator's point is the origin
        for (int i = 0; i < 30; ++i)
            s.Step();
        // The surveyor is asked in both rounds. With the player at 190 m the manager turns the
        // answer down before a car is ordered.
        ASSERT_FALSE(s.surveyor.asks.empty()) << z;
        EXPECT_EQ(s.surveyor.asks[0].kind, 1) << z;
        EXPECT_EQ(s.factory.made.empty(), z < 200.0f) << z;
    }
}

TEST(AITrafficManagerFlush, Bit8ReturnsEveryCarAndEmptiesTheLists)
{
    TrafficScope s(TrafficManyCars(40));
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 250}, 20.0f);
    for (int i = 0; i < 200; ++i)
        s.Step();
    ASSERT_GT(s.F().vehicles.size(), 3u);
    // Without bit 0x8 nothing happens.
    MFlushVehicles other(0x1 | 0x40);
    // The message goes through the port instead of a direct call to Flush, which shows that the
    // manager listens there. SendNow delivers at once, so the result can be checked on the next
    // line.
    Pellian::PortMessage::SendNow(&other, AITrafficKeys::kPortVehicleCache);
    EXPECT_FALSE(s.F().vehicles.empty());
    s.F().placeholders.push_back({nullptr, 0, 0, 1, 0, 0.0f});
    // With a placeholder and a request added next to the live cars, the flush has more than one
    // list to empty. The request may be refused when the budget is full, so its result is not
    // checked.
    s.manager->RequestSpawn(1, nullptr, nullptr, 0, 0, 0, 0, 0.0f);
    MFlushVehicles flush(0x8);
    Pellian::PortMessage::SendNow(&flush, AITrafficKeys::kPortVehicleCache);
    EXPECT_TRUE(s.F().vehicles.empty());
    EXPECT_TRUE(s.F().requests.empty());
    EXPECT_TRUE(s.F().placeholders.empty());
    EXPECT_TRUE(s.factory.onLoan.empty());
    EXPECT_EQ(s.factory.doubleReturns, 0);
    // One reset for two messages: the one without bit 0x8 left the surveyor alone.
    EXPECT_EQ(s.surveyor.resets, 1);
    for (auto& c : s.factory.made)
        EXPECT_FALSE(c->ai.active);
}

TEST(AITrafficManagerFlush, CarDeliveredAfterTheFlushGoesBack)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 300}, 20.0f);
    ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    s.manager->ServeSpawnRequests(); // ordered; the factory takes the order with its next update
    // While held, the factory takes the order but delivers nothing, so the flush falls between
    // order and delivery.
    s.factory.hold = true;
    s.factory.Update();
    s.manager->Flush(0x8);
    s.factory.hold = false;
    s.factory.Update(); // the order is filled for nobody
    // The car came after its request was gone, so there is no request left to place it. By the end
    // of this call it must be back with the factory, or it would stay on loan for good.
    s.manager->ServeSpawnRequests();
    ASSERT_EQ(s.factory.made.size(), 1u);
    EXPECT_TRUE(s.factory.onLoan.empty());
    EXPECT_EQ(s.factory.doubleReturns, 0);
}

TEST(AITrafficManagerSpeeds, CityAndHighwaySpeeds)
{
    struct Case {
        const char* what;
        bool highway;
        float speed;
        int gear;
        float city, sameWay, oncoming;
    };
    // Gear 0 is reverse. The figures for it fit a same-way speed lowered by 10 * (speed - 3) / 17,
    // at most 10: at 10 m/s by 4.12 to 20.88, at 20 m/s by the full 10 to 15, at 45 m/s from 27.5
    // to 17.5. The oncoming speed is not lowered. In the city neither follows the player's 30 m/s.
    const Case cases[] = {
        {"city", false, 30.0f, 2, 15.0f, 25.0f, 25.0f},
        {"highway, slow", true, 10.0f, 2, 15.0f, 25.0f, 25.0f},
        {"highway, 45 m/s", true, 45.0f, 2, 15.0f, 27.5f, 27.5f},
        {"highway, 90 m/s", true, 90.0f, 2, 15.0f, 30.0f, 30.0f},
        {"highway, reversing 45 m/s", true, 45.0f, 0, 15.0f, 17.5f, 27.5f},
        {"highway, reversing 10 m/s", true, 10.0f, 0, 15.0f, 25.0f - 10.0f * (7.0f / 17.0f), 25.0f},
        {"highway, reversing 20 m/s", true, 20.0f, 0, 15.0f, 15.0f, 25.0f},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        tmtest::TrafficPlayer player;
        player.Set({0, 0, 0}, c.speed);
        player.gearbox.gear = c.gear;
        s.F().onHighway = c.highway;
        s.manager->UpdateTrafficSpeeds();
        EXPECT_FLOAT_EQ(s.manager->GetTrafficSpeed(0), c.city) << c.what;
        EXPECT_NEAR(s.manager->GetTrafficSpeed(1), c.sameWay, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(s.manager->GetTrafficSpeed(2), c.oncoming) << c.what;
        EXPECT_FLOAT_EQ(s.manager->GetTrafficSpeed(7), c.oncoming) << c.what;
    }
}

TEST(AITrafficManagerCache, WhoMayTakeACar)
{
    TrafficScope s;
    tmtest::TrafficCar* own = s.Placed({0, 0, 0}, 1.0f, 0.0f);
    tmtest::TrafficCar stranger(tmtest::Key("x"), {0, 0, 0});
    // dynamic_cast to a void pointer gives the start of the whole object, whichever base the
    // pointer had. Askers are told apart by that address, so both sides must form it the same way.
    const void* self = dynamic_cast<const void*>(s.manager);
    const void* cops = dynamic_cast<const void*>(static_cast<ICopMgr*>(&s.cops));
    int other = 0;
    // Active and loaded.
    EXPECT_FALSE(s.manager->MayTakeVehicle(&own->vehicle, self));
    EXPECT_FALSE(s.manager->MayTakeVehicle(&own->vehicle, cops));
    EXPECT_TRUE(s.manager->MayTakeVehicle(&own->vehicle, &other));
    // Inactive, still loading.
    own->ai.active = false;
    own->vehicle.loading = true;
    // Loading holds back the manager itself; the cop manager may take the car as soon as it is
    // inactive.
    EXPECT_FALSE(s.manager->MayTakeVehicle(&own->vehicle, self));
    EXPECT_TRUE(s.manager->MayTakeVehicle(&own->vehicle, cops));
    own->vehicle.loading = false;
    EXPECT_TRUE(s.manager->MayTakeVehicle(&own->vehicle, self));
    // Not the manager's and not held by its dealer.
    EXPECT_TRUE(s.manager->MayTakeVehicle(&stranger.vehicle, self));
    // Taken: forgotten at once.
    s.manager->OnVehicleRemoved(static_cast<const UCOM::IUnknown*>(&own->vehicle));
    // The list must not keep a car that another holder has taken, as the manager would go on
    // judging and removing a car that is no longer its own.
    EXPECT_TRUE(s.F().vehicles.empty());
}

} // namespace

// ---- on the generated city ----

namespace {

// The player on the small city's highway (z = -100) at x, driving east at `speed`.
void TrafficOnCityHighway(tmtest::TrafficPlayer& player, float x, float speed)
{
    // The state is set part by part because Set drives along +z, while this road runs along x. The
    // 5.25 m put the car to one side of the road's middle, on the eastward half. The body's
    // velocity and vehicle.speed are separate values and must agree.
    player.car.body.position = bVector3{x, 0.0f, -100.0f - 5.25f};
    player.car.body.forward = bVector3{1.0f, 0.0f, 0.0f};
    player.car.body.velocity = bVector3{speed, 0.0f, 0.0f};
    player.car.vehicle.speed = speed;
}

TEST(AITrafficManagerCity, SpawnTrafficAheadPutsThreeCarsAheadBetweenNearAndFar)
{
    aitest::SmallCityScope city;
    TrafficScope s;
    tmtest::TrafficPlayer player;
    TrafficOnCityHighway(player, 0.0f, 30.0f);
    s.manager->SpawnTrafficAhead(3, 100.0f, 405.0f);
    ASSERT_EQ(s.F().requests.size(), 3u);
    // This starts at the player's own x, so the first comparison also shows that the car is ahead.
    // Each later one shows that the requests are filed from near to far.
    float last = 0.0f;
    for (const auto& r : s.F().requests) {
        ASSERT_NE(r->nav, nullptr);
        EXPECT_TRUE(r->nav->IsValid());
        EXPECT_EQ(r->flags, 3u) << "placed even near the player";
        EXPECT_EQ(r->orderFlags, 384u);
        const bVector3 p = r->nav->GetPosition();
        EXPECT_NEAR(p.z, -100.0f, 12.0f);
        EXPECT_GT(p.x, last);
        EXPECT_GE(p.x, 95.0f);
        EXPECT_LE(p.x, 410.0f);
        // In a lane of the eastward side.
        EXPECT_GT(WRoadNav::CountTravelLanes(r->nav->GetSegment(), r->nav->GetDirection()), 0);
        last = p.x;
    }
    // Nothing for a count of 0.
    s.manager->SpawnTrafficAhead(0, 100.0f, 405.0f);
    EXPECT_EQ(s.F().requests.size(), 3u);
}

// A car asked for at a place on the road is queued there while the budget has room; once live
// cars and requests fill it the ask is refused before a model is chosen, so the pattern's spawn
// timers and the game's random stream stay as they were (a driven run asks again each frame).
TEST(AITrafficManagerCity, ACarAskedForAtAPlaceIsRefusedWithoutAChoiceOnceTheBudgetIsSpent)
{
    aitest::SmallCityScope city;
    TrafficScope s(TrafficManyCars(40));
    tmtest::TrafficPlayer player;
    TrafficOnCityHighway(player, 0.0f, 30.0f);
    const bVector3 way{1.0f, 0.0f, 0.0f};
    s.F().spawnTimers[0] = -1.0f;
    ASSERT_TRUE(s.manager->SpawnTrafficAt(bVector3{150.0f, 0.0f, -108.75f}, way));
    ASSERT_EQ(s.F().requests.size(), 1u);
    EXPECT_NEAR(s.F().requests.front()->nav->GetPosition().x, 150.0f, 5.0f);
    EXPECT_FLOAT_EQ(s.F().spawnTimers[0], 0.1f) << "the model chosen reloads its timer";
    // At 30 m/s the budget is 20. ASSERT leaves the test if a request is refused early, so the
    // loop cannot run for ever.
    while (TrafficInUse(s) < 20)
        ASSERT_TRUE(s.manager->RequestSpawn(1, nullptr, nullptr, 0, 0, 0, 0, 0.0f));
    s.F().spawnTimers[0] = -1.0f;
    const uint32_t seed = bGetRandomSeed();
    EXPECT_FALSE(s.manager->SpawnTrafficAt(bVector3{200.0f, 0.0f, -108.75f}, way));
    EXPECT_EQ(TrafficInUse(s), 20);
    EXPECT_FLOAT_EQ(s.F().spawnTimers[0], -1.0f) << "a refused ask reloads no timer";
    EXPECT_EQ(bGetRandomSeed(), seed) << "a refused ask draws nothing";
}

TEST(AITrafficManagerCity, WrongWayWhenNoLaneRunsInTheDirectionOfMotion)
{
    aitest::SmallCityScope city;
    struct Case {
        const char* what;
        float vz;
        bool wrongWay;
    };
    const Case cases[] = {
        {"north on the one-way street", 10.0f, false},
        {"standing", 0.0f, false},
        {"south on the one-way street", -10.0f, true},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        tmtest::TrafficPlayer player;
        // The player's car gets an AI here to carry the navigator that tells which road it is on.
        tmtest::TrafficCarAI ai(player.car.Table(), &player.car.vehicle, &player.car.body);
        player.car.vehicle.ai = &ai;
        WRoadNav nav;
        // The navigator points north in each row, so the result must come from the velocity and
        // not from the navigator's heading.
        nav.PlaceAtPoint({150.0f, 0.0f, 150.0f}, {0.0f, 0.0f, 1.0f}, false, 1.0f);
        ASSERT_TRUE(nav.IsValid());
        ASSERT_EQ(nav.GetSegment(), int(city.ids.jf));
        ai.driveTo = &nav;
        player.car.body.position = bVector3{150.0f, 0.0f, 150.0f};
        player.car.body.velocity = bVector3{0.0f, 0.0f, c.vz};
        s.manager->UpdateWrongWay();
        EXPECT_EQ(s.F().wrongWay, c.wrongWay) << c.what;
        // On a highway a wrong-way player's timers run three times as fast.
        s.F().onHighway = true;
        for (float& t : s.F().spawnTimers)
            t = 10.0f;
        // Driving the wrong way takes 3 s off for a step of 1 s, from 10 to 7; otherwise the timer
        // goes from 10 to 9.
        s.manager->TickSpawnTimers(1.0f);
        EXPECT_FLOAT_EQ(s.F().spawnTimers[0], c.wrongWay ? 7.0f : 9.0f) << c.what;
    }
}

TEST(AITrafficManagerCity, HighwayPatternOnTheRoadAheadWithCheckedPlaceholders)
{
    aitest::SmallCityScope city;
    TrafficScope s;
    tmtest::TrafficPlayer player;
    TrafficOnCityHighway(player, -150.0f, 30.0f);
    // Without the hook the manager builds its own pattern on the road network, so the lane counts
    // come from the city and not from the scope's patternLanes.
    s.manager->MutableHooks().makePattern = nullptr; // the manager's own pattern
    ASSERT_TRUE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_stagger")));
    ASSERT_EQ(s.F().patterns.size(), 1u);
    ITrafficPattern* pattern = s.F().patterns.front();
    ASSERT_GT(pattern->GetSlotTotal(), 13);
    // The placeholders the stagger's car data allows on this road.
    size_t expected = 0;
    for (const auto& car : nrtools::DemoTraffic().highwayPatterns[2].cars) {
        const int lanes = pattern->GetLaneCountAt(car.slot);
        // This repeats the lane rule of the highway tests: below four lanes the data counts from
        // 1, so lane 1 becomes 0 and lane 0 becomes -1, which is refused.
        const int lane = lanes < 4 ? car.lane - 1 : car.lane;
        expected += lane >= 0 && lane < lanes ? 1 : 0;
    }
    EXPECT_EQ(s.F().placeholders.size(), expected);
    for (const auto& p : s.F().placeholders)
        EXPECT_EQ(p.pattern, pattern);
    // Off the road no pattern is made.
    player.car.body.position = bVector3{5000.0f, 0.0f, 5000.0f};
    EXPECT_FALSE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_stagger")));
    EXPECT_EQ(s.F().patterns.size(), 1u);
    s.manager->Flush(0x8);
    EXPECT_TRUE(s.F().patterns.empty());
}

} // namespace
