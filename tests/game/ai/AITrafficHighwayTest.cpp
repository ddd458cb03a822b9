// Highway spawning: sequences and difficulties, the three-pattern limit, dropping patterns behind
// and ahead, the placeholders' 200 m rule and their limit of 51, the slot and lane checks of
// highway_pattern data, an empty sequence, single cars for a player driving backwards and on
// segments with flag bit 0.
#include "tests/game/ai/AITrafficManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tmtest::TrafficScope;

// A player on a highway (a type 15 zone over the whole test area) at `z` moving along +z at
// `speed`, with the highway speeds worked out.
struct HighwayDrive {
    // The tests that use this drive call the manager's methods directly, without a tick that would
    // look the zone up, so onHighway is set by hand. UpdateTrafficSpeeds comes last because its
    // answers depend on both that flag and the player's speed.
    explicit HighwayDrive(TrafficScope& s, float speed = 40.0f, float z = 0.0f) : s(s)
    {
        s.world.AddZone(AITrafficKeys::kZoneHighway, 0, -5000, 5000, -5000, 5000);
        player.Set({0, 0, z}, speed);
        s.F().onHighway = true;
        s.manager->UpdateTrafficSpeeds();
    }
    TrafficScope& s;
    tmtest::TrafficPlayer player;
};

// A set whose one highway pattern "hwy_test" holds `cars` and whose default sequence uses it.
nrtools::DemoTrafficSet HighwaySet(const std::vector<nrtools::DemoHighwayCar>& cars)
{
    nrtools::DemoTrafficSet set = nrtools::DemoTraffic();
    set.highwayPatterns.push_back({"hwy_test", cars});
    // The sequence at index 0 is the one in use after construction, so hwy_test comes up without
    // further setup. hwy_empty lists no patterns and has to be chosen by its key.
    set.sequences[0].patterns = {"hwy_test"};
    set.sequences.push_back({"hwy_empty", 3, {}});
    return set;
}

// A test pattern made directly and listed as the manager's.
tmtest::TrafficTestPattern* HighwayAddPattern(TrafficScope& s, const bVector3& head, const bVector3& heading, float age)
{
    // livePatterns tells which test patterns still exist. The manager lets go of a listed pattern
    // when it drops or flushes it, so the returned pointer may dangle after that. Tests then look
    // the address up in livePatterns instead of reading through it.
    auto* p = new tmtest::TrafficTestPattern(&s.livePatterns, head, heading);
    p->age = age;
    s.F().patterns.push_back(p);
    return p;
}

TEST(AITrafficHighwaySequence, SequenceAndDifficultyChooseCollections)
{
    TrafficScope s;
    // Construction uses "default".
    EXPECT_EQ(s.F().sequenceKey, tmtest::Key("default"));
    EXPECT_EQ(std::vector<uint32_t>(s.F().sequence.begin(), s.F().sequence.end()),
              (std::vector<uint32_t>{tmtest::Key("hwy_pair"), tmtest::Key("hwy_stagger")}));
    // Round robin.
    EXPECT_EQ(s.manager->NextSequenceKey(), tmtest::Key("hwy_pair"));
    EXPECT_EQ(s.manager->NextSequenceKey(), tmtest::Key("hwy_stagger"));
    EXPECT_EQ(s.manager->NextSequenceKey(), tmtest::Key("hwy_pair"));
    s.manager->SetHighwayDifficulty(2);
    EXPECT_EQ(s.F().sequenceKey, tmtest::Key("hwy_rush"));
    EXPECT_EQ(s.F().sequence.size(), 4u);
    s.manager->SetHighwayDifficulty(7);
    EXPECT_EQ(s.F().sequenceKey, tmtest::Key("default"));
}

TEST(AITrafficHighwaySequence, MissionSettingsOfTheGameStatus)
{
    TrafficScope s;
    tmtest::TrafficPlayer player;
    player.Set({0, 0, 0}, 0.0f);
    s.status.sequence = tmtest::Key("hwy_rush");
    s.Step();
    EXPECT_EQ(s.F().sequenceKey, tmtest::Key("hwy_rush"));
    EXPECT_EQ(s.F().lastDifficulty, 0);
    // The same sequence again: the difficulty is taken when it changes.
    s.status.difficulty = 1;
    // status.sequence still names hwy_rush, but it has not changed since the last tick, so it is
    // not applied again. The new difficulty decides, and 1 leads to "default".
    s.Step();
    EXPECT_EQ(s.F().sequenceKey, tmtest::Key("default"));
    EXPECT_EQ(s.F().lastDifficulty, 1);
}

TEST(AITrafficHighwayPatterns, AFourthPatternIsNeverMade)
{
    for (const int live : {2, 3}) {
        TrafficScope s;
        HighwayDrive d(s);
        // Oncoming patterns ahead leave room for a new one; only their number counts.
        for (int i = 0; i < live; ++i)
            HighwayAddPattern(s, {0, 0, 60.0f + 30.0f * float(i)}, {0, 0, -1}, 1.0f);
        // With the delay at 0, a fast player and patterns too young to be dropped, the count is
        // the one thing left that can stop a new pattern.
        s.F().patternDelay = 0.0f;
        const bool made = s.manager->UpdateHighwayPatterns(0.1f);
        EXPECT_EQ(made, live == 2) << live;
        EXPECT_EQ(s.F().patterns.size(), size_t(live == 2 ? 3 : 3)) << live;
        EXPECT_EQ(s.made.size(), live == 2 ? 1u : 0u) << live;
        if (made) {
            EXPECT_FLOAT_EQ(s.F().patternDelay, 3.0f);
        }
    }
}

TEST(AITrafficHighwayPatterns, NoPatternWhenSlowWaitingOrOneIsAheadAlongTheWay)
{
    struct Case {
        const char* what;
        float speed;
        float delay;
        bool aheadSameWay;
        bool roadValid;
        int lanes;
        bool made;
    };
    // The first row meets every condition and each later row breaks exactly one of them. At 20 m/s
    // the player is below the same-way speed, which the speed tests put at 25 m/s or more for
    // forward driving. A delay of 1 s still has 0.9 s to run after the 0.1 s step.
    const Case cases[] = {
        {"fast, free road", 40.0f, 0.0f, false, true, 3, true},
        {"slower than the same-way speed", 20.0f, 0.0f, false, true, 3, false},
        {"delay running", 40.0f, 1.0f, false, true, 3, false},
        {"a pattern ahead along the way", 40.0f, 0.0f, true, true, 3, false},
        {"off the road", 40.0f, 0.0f, false, false, 3, false},
        {"no lane in the direction of motion", 40.0f, 0.0f, false, true, 0, false},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        HighwayDrive d(s, c.speed);
        s.road = {c.roadValid, c.lanes, false};
        if (c.aheadSameWay)
            HighwayAddPattern(s, {0, 0, 200}, {0, 0, 1}, 1.0f); // both ends ahead
        s.F().patternDelay = c.delay;
        EXPECT_EQ(s.manager->UpdateHighwayPatterns(0.1f), c.made) << c.what;
        // made holds the patterns the manager had built through the test's hook. One put in by
        // HighwayAddPattern is not among them, so the row with a pattern ahead expects 0.
        EXPECT_EQ(s.made.size(), c.made ? 1u : 0u) << c.what;
    }
}

TEST(AITrafficHighwayPatterns, EmptySequenceMakesNoPattern)
{
    TrafficScope s(HighwaySet({{0, 1, "trf_car_stw_83", 0, 25.0f}}));
    HighwayDrive d(s);
    s.manager->SetHighwaySequence(tmtest::Key("hwy_empty"));
    EXPECT_TRUE(s.F().sequence.empty());
    // With nothing to go round, NextSequenceKey answers 0, and the update below then makes no
    // pattern even though the player is fast and on a highway.
    EXPECT_EQ(s.manager->NextSequenceKey(), 0u);
    EXPECT_FALSE(s.manager->UpdateHighwayPatterns(0.1f));
    EXPECT_TRUE(s.made.empty());
    EXPECT_TRUE(s.F().patterns.empty());
}

TEST(AITrafficHighwayPatterns, OldPatternsFarBehindOrAheadAreDroppedOnePerTick)
{
    struct Case {
        const char* what;
        float speed;
        float headZ, age;
        bool dropped;
    };
    // The labels give the distance to the near end. For a pattern behind, that is the head at
    // headZ; for one ahead it is the tail, 120 m back from the head, so headZ 250 means 130 m. The
    // rows close in on the limits: age between 6 and 8 s, distance behind between 90 and 110 m,
    // distance ahead between 130 and 150 m for a moving player, but already passed at 110 m for a
    // standing one.
    const Case cases[] = {
        {"behind, 110 m, old", 40.0f, -110.0f, 8.0f, true},
        {"behind, 110 m, young", 40.0f, -110.0f, 6.0f, false},
        {"behind, 90 m, old", 40.0f, -90.0f, 8.0f, false},
        {"ahead, 130 m, old", 40.0f, 130.0f + 120.0f, 8.0f, false},
        {"ahead, 150 m, old", 40.0f, 150.0f + 120.0f, 8.0f, true},
        {"standing, 110 m behind", 0.0f, -110.0f, 8.0f, true},
        {"standing, 110 m ahead", 0.0f, 110.0f + 120.0f, 8.0f, true},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        HighwayDrive d(s, c.speed);
        // The running delay rules out a new pattern, so a true result can only mean that one was
        // dropped.
        s.F().patternDelay = 10.0f;
        HighwayAddPattern(s, {0, 0, c.headZ}, {0, 0, 1}, c.age);
        EXPECT_EQ(s.manager->UpdateHighwayPatterns(0.1f), c.dropped) << c.what;
        EXPECT_EQ(s.F().patterns.empty(), c.dropped) << c.what;
        EXPECT_EQ(s.livePatterns.empty(), c.dropped) << c.what;
    }
}

TEST(AITrafficHighwayPatterns, DropKeepsPatternWithQueuedRequestAndTakesItsPlaceholders)
{
    TrafficScope s;
    HighwayDrive d(s, 0.0f);
    s.F().patternDelay = 10.0f;
    // Both patterns are old enough and far enough from a standing player to go: this one is 300 m
    // behind, the next has its tail 280 m ahead.
    tmtest::TrafficTestPattern* a = HighwayAddPattern(s, {0, 0, -300}, {0, 0, 1}, 8.0f);
    HighwayAddPattern(s, {0, 0, 400}, {0, 0, 1}, 8.0f);
    s.F().placeholders.push_back({a, 1, 1, tmtest::Key("trf_car_stw_83"), 0, 25.0f});
    ASSERT_TRUE(s.manager->RequestSpawn(tmtest::Key("trf_car_stw_83"), nullptr, a, 0, 0x2000, 1, 2, 25.0f));
    // The queued request names a as its source and would be left with a dangling pointer if a
    // went. While it waits the call drops nothing, not even the second pattern.
    EXPECT_FALSE(s.manager->UpdateHighwayPatterns(0.1f));
    EXPECT_EQ(s.F().patterns.size(), 2u);
    s.F().requests.clear();
    EXPECT_TRUE(s.manager->UpdateHighwayPatterns(0.1f));
    EXPECT_EQ(s.F().patterns.size(), 1u) << "one drop per tick";
    EXPECT_TRUE(s.F().placeholders.empty());
    EXPECT_EQ(s.livePatterns.count(a), 0u);
    EXPECT_TRUE(s.manager->UpdateHighwayPatterns(0.1f));
    EXPECT_TRUE(s.F().patterns.empty());
}

TEST(AITrafficHighwayPlaceholders, SlotAndLaneIndexesAreChecked)
{
    struct Case {
        const char* what;
        int slot, lane, laneCount;
        int expectedLane; // -1: no placeholder
    };
    // On roads with fewer than four lanes the data's lanes count from 1, so 3 becomes 2 and 0
    // becomes -1; with four lanes the number is used as it is. The result must lie in 0 to
    // laneCount - 1, which turns away lane 4 of 4. Slots run from 0 to 29.
    const Case cases[] = {
        {"lane 2 of 4", 3, 2, 4, 2},
        {"lane 3 on a 3-lane road", 3, 3, 3, 2},
        {"lane 0 on a 2-lane road", 3, 0, 2, -1},
        {"lane 4 of 4", 3, 4, 4, -1},
        {"negative lane", 3, -2, 4, -1},
        {"slot past the trail", 30, 1, 4, -1},
        {"negative slot", -1, 1, 4, -1},
        {"last slot of the trail", 29, 1, 4, 1},
    };
    for (const Case& c : cases) {
        TrafficScope s(HighwaySet({{c.slot, c.lane, "trf_car_stw_83", 0, 25.0f}}));
        HighwayDrive d(s);
        s.patternLanes = c.laneCount;
        ASSERT_TRUE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_test"))) << c.what;
        ASSERT_EQ(s.made.size(), 1u) << c.what;
        EXPECT_EQ(s.F().placeholders.size(), c.expectedLane < 0 ? 0u : 1u) << c.what;
        if (c.expectedLane >= 0 && !s.F().placeholders.empty()) {
            EXPECT_EQ(s.F().placeholders.front().lane, c.expectedLane) << c.what;
            EXPECT_EQ(s.F().placeholders.front().slotIndex, c.slot) << c.what;
        }
    }
}

TEST(AITrafficHighwayPlaceholders, AtMost51Exist)
{
    std::vector<nrtools::DemoHighwayCar> cars;
    for (int i = 0; i < 40; ++i)
        cars.push_back({i % 30, 1 + i % 3, "trf_car_stw_83", 0, 25.0f});
    // i % 30 stays within the trail's slots and the lanes are 1 to 3, so all forty entries pass
    // the slot and lane checks, and the limit alone can cut the count.
    TrafficScope s(HighwaySet(cars));
    HighwayDrive d(s);
    ASSERT_TRUE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_test")));
    EXPECT_EQ(s.F().placeholders.size(), 40u);
    ASSERT_TRUE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_test")));
    // 40 + 40 would be 80. The second pattern adds 11 placeholders and its other cars are left
    // out, though the call still reports success.
    EXPECT_EQ(s.F().placeholders.size(), 51u);
}

TEST(AITrafficHighwayPlaceholders, OnlyPlaceholdersWithin200mAreRequested)
{
    TrafficScope s(HighwaySet({{0, 1, "trf_car_stw_83", 0, 24.0f}, {0, 2, "trf_van_box_21", 1, 26.0f}}));
    HighwayDrive d(s);
    s.patternLead = 210.0f; // the slots start 210 m ahead
    ASSERT_TRUE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_test")));
    ASSERT_EQ(s.F().placeholders.size(), 2u);
    EXPECT_FALSE(s.manager->SpawnPlaceholder());
    EXPECT_TRUE(s.F().requests.empty());
    // The player comes within 200 m of the slots: one request per call, with its lane request.
    d.player.Set({0, 0, 20}, 40.0f);
    EXPECT_TRUE(s.manager->SpawnPlaceholder());
    ASSERT_EQ(s.F().requests.size(), 1u);
    const TrafficSpawnRequest& first = *s.F().requests.front();
    EXPECT_EQ(first.source, s.made[0]);
    EXPECT_EQ(first.lane, 1);
    EXPECT_EQ(first.orderFlags, 0x2000u);
    EXPECT_EQ(first.flags, 2u);
    EXPECT_TRUE(s.manager->SpawnPlaceholder());
    // Requests get flag 2 even when filed with 0. The second car's fourth data field is 1 where
    // the first car has 0, and its request carries flag 4 as well.
    EXPECT_EQ(s.F().requests.back()->flags, 2u | 4u);
    EXPECT_FLOAT_EQ(s.F().requests.back()->speed, 26.0f);
    EXPECT_TRUE(s.F().placeholders.empty());
    EXPECT_FALSE(s.manager->SpawnPlaceholder());
}

TEST(AITrafficHighwayPlaceholders, PatternCarJoinsItsSlotWhenServed)
{
    TrafficScope s(HighwaySet({{4, 2, "trf_car_stw_83", 2, 27.0f}}));
    HighwayDrive d(s);
    s.patternLead = 250.0f;
    ASSERT_TRUE(s.manager->CreateHighwayPattern(tmtest::Key("hwy_test")));
    // The slot lies 234 m along: the player comes within 200 m of it, and no nearer than the
    // surveyor's least spawn distance (195 m), which pattern cars keep as well.
    d.player.Set({0, 0, 37}, 40.0f);
    ASSERT_TRUE(s.manager->SpawnPlaceholder());
    // Serving takes two calls: the first orders the car from the factory, Update delivers it, and
    // the second places it.
    s.manager->ServeSpawnRequests();
    s.factory.Update();
    s.manager->ServeSpawnRequests();
    ASSERT_EQ(s.F().vehicles.size(), 1u);
    tmtest::TrafficCar* car = s.Car(s.F().vehicles[0]);
    auto* pattern = static_cast<tmtest::TrafficTestPattern*>(s.made[0]);
    EXPECT_EQ(car->ai.pattern, pattern);
    EXPECT_EQ(car->ai.slot, 4);
    EXPECT_EQ(car->ai.lane, 2);
    EXPECT_EQ(car->ai.laneRequest, 2);
    EXPECT_FLOAT_EQ(car->ai.patternSpeed, 27.0f);
    EXPECT_EQ(car->vehicle.groundPlacements, 1);
    const bVector3 slot = pattern->GetSlotPosition(2, 4);
    EXPECT_FLOAT_EQ(car->body.position.z, slot.z);
    ASSERT_EQ(car->starter->starts.size(), 1u);
    // The car starts at the pattern's speed, while the 27 m/s of its own data entry are kept apart
    // in patternSpeed.
    EXPECT_FLOAT_EQ(car->starter->starts[0], pattern->GetSpeed());
    EXPECT_EQ(pattern->vehicles, std::vector<IVehicle*>{&car->vehicle});
    // A flush releases the pattern, which lets the car go first.
    s.manager->Flush(0x8);
    EXPECT_TRUE(s.livePatterns.empty());
    // The local pattern pointer dangles after the flush, so only the car's own link is looked at,
    // and it must have been cleared.
    EXPECT_EQ(car->ai.pattern, nullptr);
    EXPECT_TRUE(s.factory.onLoan.empty());
}

TEST(AITrafficHighwaySingles, BackwardsFastGetsOneSameWayCarEvery12s)
{
    TrafficScope s;
    HighwayDrive d(s, -30.0f);
    for (float& t : s.F().spawnTimers)
        t = -1.0f;
    s.F().spawnTimers[0] = -1.0f;
    EXPECT_TRUE(s.manager->UpdateHighwayPatterns(0.1f));
    ASSERT_EQ(s.surveyor.asks.size(), 1u);
    EXPECT_EQ(s.surveyor.asks[0].kind, 2);
    EXPECT_FLOAT_EQ(s.F().reverseSpawnDelay, 12.0f);
    for (float& t : s.F().spawnTimers)
        t = -1.0f;
    // Within the next 12 s: no single car and no pattern.
    for (int i = 0; i < 96; ++i)
        EXPECT_FALSE(s.manager->UpdateHighwayPatterns(0.125f)) << i;
    EXPECT_EQ(s.surveyor.asks.size(), 1u);
    EXPECT_TRUE(s.made.empty());
    // 0.125 is exact in binary, so the 96 calls above took exactly 12 s off the delay with no
    // rounding left over. This call is the first to find it run out.
    EXPECT_TRUE(s.manager->UpdateHighwayPatterns(0.125f));
    EXPECT_EQ(s.surveyor.asks.size(), 2u);
}

TEST(AITrafficHighwaySingles, FlaggedSegmentGetsASingleCarBeyondThePatterns)
{
    TrafficScope s;
    HighwayDrive d(s);
    s.road = {true, 3, true};
    s.F().patternDelay = 0.0f;
    HighwayAddPattern(s, {0, 0, -50}, {0, 0, -1}, 1.0f); // 50 m behind, heading away
    for (float& t : s.F().spawnTimers)
        t = -1.0f;
    EXPECT_TRUE(s.manager->UpdateHighwayPatterns(0.1f));
    ASSERT_EQ(s.surveyor.asks.size(), 1u);
    EXPECT_EQ(s.surveyor.asks[0].kind, 2);
    EXPECT_GE(s.surveyor.asks[0].distance, 60.0f);
    EXPECT_LT(s.surveyor.asks[0].distance, 110.0f);
    // The pattern delay was 0 as well, so it is the segment's flag, the third field of road, that
    // turns the call towards a single car instead of a pattern.
    EXPECT_TRUE(s.made.empty());
    // Without a model to spawn no single car comes, and no pattern either.
    for (float& t : s.F().spawnTimers)
        t = 100.0f;
    EXPECT_FALSE(s.manager->UpdateHighwayPatterns(0.1f));
    EXPECT_TRUE(s.made.empty());
}

TEST(AITrafficHighwaySingles, RandomHighwayCarKinds)
{
    struct Case {
        const char* what;
        int mode;
        float playerSpeed;
        std::vector<int> kinds; // the kinds seen over many draws
    };
    const Case cases[] = {
        {"mode 2", 2, 10.0f, {2}},
        {"mode 0, faster than the traffic", 0, 40.0f, {3}},
        {"mode 0, slower than the traffic", 0, 10.0f, {3, 4}},
    };
    for (const Case& c : cases) {
        TrafficScope s;
        HighwayDrive d(s, c.playerSpeed);
        std::set<int> seen;
        for (int i = 0; i < 40; ++i) {
            for (float& t : s.F().spawnTimers)
                t = -1.0f;
            // Requests count against the budget, so they are cleared before each draw; otherwise
            // they would pile up and later draws could be refused. The one request left at the end
            // is the last draw's.
            s.F().requests.clear();
            s.manager->SpawnRandomHighway(c.mode, 0.0f);
        }
        for (const auto& a : s.surveyor.asks)
            seen.insert(a.kind);
        EXPECT_EQ(std::vector<int>(seen.begin(), seen.end()), c.kinds) << c.what;
        EXPECT_EQ(s.F().requests.size(), 1u) << c.what;
        EXPECT_EQ(s.F().requests.front()->orderFlags, 0x2000u) << c.what;
    }
}

} // namespace
