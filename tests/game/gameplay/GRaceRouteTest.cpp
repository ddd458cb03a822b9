// The race route over a generated loop with a fork and a shortcut: leg and lap lengths, node
// distances and the shortcut's fairness scale, progress percentages, the limits of the leg and
// speed-trap tables, and the ranking and running-order rules.
#include "game/gameplay/racestatus/GRaceProgress.h"
#include "game/gameplay/racestatus/GRaceRankings.h"
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/gameplay/racestatus/GRaceRouteUpkeep.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/gameplay/GRaceRouteTestSupport.h"
#include "tests/game/world/VehicleAIStandIn.h"
#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace routetest;

constexpr float kRouteTol = 0.2f; // the pack stores lengths in 1/65.535 m units

// The route distance of loop position s (as a racer's navigator would report it).
float RouteDistanceOfS(const GRaceRoute& route, float s)
{
    int segment = 0;
    float t = 0.0f;
    LoopPlace(s, &segment, &t);
    float x = -1.0f;
    EXPECT_TRUE(route.RouteDistanceAt(segment, true, t, &x)) << "s = " << s;
    return x;
}

TEST(GRaceRouteLegs, CircuitLengthsFollowFromTheLegs)
{
    GRaceRoute route;
    const float legs[] = {100.0f, 200.0f, 300.0f, 150.0f, 80.0f};
    route.SetLegs(legs, 5, true, 3);
    EXPECT_FLOAT_EQ(route.GetLapLength(), 730.0f);
    EXPECT_FLOAT_EQ(route.GetFirstLapLength(), 750.0f);
    EXPECT_FLOAT_EQ(route.GetRaceLength(), 2210.0f);
    // Leg 0 after the first lap is the lap-wrap leg.
    EXPECT_FLOAT_EQ(route.GetLegLength(0, 1), 80.0f);
    EXPECT_FLOAT_EQ(route.GetLegLength(0, 0), 100.0f);
    EXPECT_FLOAT_EQ(route.GetDistanceToLeg(2), 280.0f);
    EXPECT_FALSE(route.IsRouteBroken());
}

TEST(GRaceRouteLegs, PointToPointLengthsAreTheSum)
{
    GRaceRoute route;
    const float legs[] = {100.0f, 200.0f, 300.0f};
    route.SetLegs(legs, 3, false, 1);
    EXPECT_FLOAT_EQ(route.GetRaceLength(), 600.0f);
    EXPECT_FLOAT_EQ(route.GetLapLength(), 600.0f);
    EXPECT_FLOAT_EQ(route.GetFirstLapLength(), 600.0f);
}

TEST(GRaceRouteLegs, LegsBeyondTheTableAreIgnored)
{
    GRaceRoute route;
    std::vector<float> legs(40, 10.0f);
    route.SetLegs(legs.data(), 40, false, 1);
    EXPECT_EQ(route.GetNumLegs(), kRaceMaxLegs);
    EXPECT_FLOAT_EQ(route.GetRaceLength(), 340.0f);
    EXPECT_TRUE(route.IsRouteBroken());
}

TEST(GRaceRouteLegs, SpeedTrapsBeyondSixteenAreIgnored)
{
    GRaceRoute route;
    std::vector<GRuntimeInstance*> traps(20, nullptr);
    for (size_t i = 0; i < traps.size(); ++i)
        traps[i] = reinterpret_cast<GRuntimeInstance*>(uintptr_t(16 * (i + 1)));
    route.SetSpeedTraps(traps);
    EXPECT_EQ(route.GetNumSpeedTraps(), kRaceMaxSpeedTraps);
    EXPECT_EQ(route.GetSpeedTrap(15), traps[15]);
    EXPECT_EQ(route.GetSpeedTrap(16), nullptr);
    EXPECT_TRUE(route.IsRouteBroken());
}

TEST(GRaceRouteLegs, ShortcutTablesAnswerDefaultsPastTheirEnd)
{
    GRaceRoute route;
    EXPECT_TRUE(route.IsShortcutRevealed(40));
    EXPECT_FALSE(route.IsShortcutBehindFork(40));
    EXPECT_EQ(route.GetLinkedShortcut(40), 255);
    EXPECT_EQ(route.FindShortcut(-1), 255);
    route.MarkShortcut(40);
    route.SetShortcutApproached(-3);
    EXPECT_FALSE(route.IsShortcutMarked(40));
    EXPECT_FALSE(route.IsShortcutApproached(-3));
}

TEST(GRaceRouteNetwork, CircuitWithForkAndShortcut)
{
    // The shortcut carries both shortcut marks and is its own entrance.
    LoopNetwork network(0, [](nrtools::RoadPack& p) { p.segments.back().flags |= kSegRouteEntry | kSegBypassed; });
    GRaceRoute route;
    route.Build(LoopCircuit(3));
    ASSERT_EQ(route.GetNumLegs(), 5);
    const float legs[] = {100.0f, 200.0f, 300.0f, 150.0f, 80.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(route.GetRawLegLength(i), legs[i], kRouteTol) << "leg " << i;
    EXPECT_NEAR(route.GetLapLength(), 730.0f, kRouteTol);
    EXPECT_NEAR(route.GetFirstLapLength(), 750.0f, kRouteTol);
    EXPECT_NEAR(route.GetRaceLength(), 2210.0f, 3 * kRouteTol);
    EXPECT_EQ(route.GetRouteFlags(), 0);

    // Both branches of the fork are on the route; the shortcut's table entry is filled.
    EXPECT_TRUE(route.IsRouteSegment(kShortcutSegment));
    EXPECT_TRUE(route.IsRouteSegment(kForkNode));
    EXPECT_TRUE(route.IsRouteSegment(kForkNode + 1));
    EXPECT_EQ(route.FindShortcut(1), 0);
    EXPECT_FALSE(route.IsShortcutRevealed(0)); // not a boss race in career play
    EXPECT_EQ(route.GetLastShortcut(), 0);
    EXPECT_TRUE(WRoadNetwork::GetSegment(kShortcutSegment)->Has(kSegOnRoute));

    // Distances from the finish line, taken modulo the lap; the grid lies 20 m before it.
    float d = 0.0f;
    ASSERT_TRUE(route.GetNodeDistance(kForkNode, &d));
    EXPECT_NEAR(d, 300.0f, kRouteTol);
    ASSERT_TRUE(route.GetNodeDistance(kJoinNode, &d));
    EXPECT_NEAR(d, 350.0f, kRouteTol);
    EXPECT_NEAR(RouteDistanceOfS(route, 20.0f), 710.0f, kRouteTol);
    EXPECT_NEAR(RouteDistanceOfS(route, 700.0f), 660.0f, kRouteTol);

    // The shortcut is scaled so its far end is as far as by the main road: 50 / 35.36.
    const RoadRecord* road = WRoadNetwork::GetRoad(1);
    EXPECT_NEAR(road->distanceWeight, 362, 1);
    float half = 0.0f;
    ASSERT_TRUE(route.RouteDistanceAt(kShortcutSegment, true, 0.5f, &half));
    EXPECT_NEAR(half, 325.0f, 0.5f);
}

TEST(GRaceRouteNetwork, CircuitWithoutCheckpointsGoesRound)
{
    LoopNetwork network;
    GRaceRouteInput in = LoopCircuit(2);
    in.checkpoints.clear();
    GRaceRoute route;
    route.Build(in);
    ASSERT_EQ(route.GetNumLegs(), 2);
    EXPECT_NEAR(route.GetRawLegLength(1), kLoopLength, kRouteTol); // finish line round to itself
    EXPECT_NEAR(route.GetRawLegLength(0), 20.0f, kRouteTol);       // grid to the line
    EXPECT_NEAR(route.GetLapLength(), kLoopLength, kRouteTol);
    EXPECT_FALSE(route.IsRouteBroken());
    // The fork lies on the lap-wrap leg.
    EXPECT_NE(route.GetRouteFlags() & kRouteLapWrapFork, 0);
}

TEST(GRaceRouteNetwork, PointToPointWithTwoCheckpoints)
{
    LoopNetwork network;
    GRaceRoute route;
    route.Build(LoopSprint());
    ASSERT_EQ(route.GetNumLegs(), 3);
    EXPECT_NEAR(route.GetRawLegLength(0), 100.0f, kRouteTol);
    EXPECT_NEAR(route.GetRawLegLength(1), 200.0f, kRouteTol);
    EXPECT_NEAR(route.GetRawLegLength(2), 300.0f, kRouteTol);
    EXPECT_NEAR(route.GetRaceLength(), 600.0f, kRouteTol);
    EXPECT_FLOAT_EQ(route.GetRaceLength(), route.GetLapLength());
    EXPECT_FLOAT_EQ(route.GetRaceLength(), route.GetFirstLapLength());
    // The node behind the start lies 20 m before it; the route runs on beyond the finish (here
    // up to the start's segment, where the extension stops).
    float d = 0.0f;
    ASSERT_TRUE(route.GetNodeDistance(0, &d));
    EXPECT_NEAR(d, -20.0f, kRouteTol);
    EXPECT_TRUE(route.IsRouteSegment(16));
    EXPECT_TRUE(route.IsRouteSegment(17));
}

TEST(GRaceRouteNetwork, ForkBranchBeyondTheSwitchIsNotForbidden)
{
    // The shortcut's table index 40 lies outside the 32-entry branch switch: the search keeps
    // the path it found and the tables ignore the shortcut.
    LoopNetwork network(40);
    GRaceRoute route;
    route.Build(LoopSprint());
    ASSERT_EQ(route.GetNumLegs(), 3);
    EXPECT_NEAR(route.GetRawLegLength(2), 300.0f - 50.0f + kShortcutLength, kRouteTol);
    EXPECT_TRUE(route.IsRouteSegment(kShortcutSegment));
    EXPECT_EQ(route.FindShortcut(1), 255);
    EXPECT_EQ(route.GetLastShortcut(), 255);
}

TEST(GRaceRouteNetwork, CheckpointsBeyondTheLegTableAreIgnored)
{
    LoopNetwork network;
    GRaceRouteInput in = LoopSprint();
    in.checkpoints.clear();
    for (int i = 0; i < 40; ++i)
        in.checkpoints.push_back(LoopRoutePoint(35.0f + 13.0f * float(i)));
    GRaceRoute route;
    route.Build(in);
    EXPECT_EQ(route.GetNumLegs(), kRaceMaxLegs);
    EXPECT_TRUE(route.IsRouteBroken());
    // The kept checkpoints lead to the finish: the route still covers start to finish.
    EXPECT_NEAR(route.GetRaceLength(), 600.0f, 1.0f);
}

TEST(GRaceRouteNetwork, PointOffTheNetworkBreaksTheRoute)
{
    LoopNetwork network;
    GRaceRouteInput in = LoopSprint();
    in.checkpoints[1].position = bVector3{5000.0f, 0.0f, 5000.0f};
    GRaceRoute route;
    route.Build(in);
    EXPECT_TRUE(route.IsRouteBroken());
    EXPECT_EQ(route.GetNumLegs(), 3);
}

struct RouteProgressCase {
    float s;
    int lap;
    int leg;
    float metres; // from the grid along the race
};

TEST(GRaceRouteNetwork, ProgressAlongTheCircuit)
{
    LoopNetwork network;
    GRaceRoute route;
    route.Build(LoopCircuit(3));
    const RouteProgressCase cases[] = {
        {25.0f, 0, 0, 5.0f},       // on the grid, first lap
        {50.0f, 0, 0, 30.0f},      // on the segment that crosses the finish line
        {70.0f, 0, 0, 50.0f},      // past the finish line on the first lap
        {200.0f, 0, 1, 180.0f},    // leg 1
        {500.0f, 0, 2, 480.0f},    // leg 2, behind the shortcut
        {700.0f, 0, 3, 680.0f},    // leg 3 towards the finish
        {100.0f, 1, 0, 810.0f},    // lap 2 on the lap-wrap leg
        {35.0f, 1, 3, 1475.0f},    // second lap, 5 m before the line
        {45.0f, 2, 0, 1485.0f},    // third lap, 5 m after it
        {700.0f, 2, 3, 2140.0f},   // last lap, before the finish
    };
    for (const RouteProgressCase& c : cases) {
        const float x = RouteDistanceOfS(route, c.s);
        const float remaining = route.DistanceRemainingInLeg(x, c.leg, c.lap);
        float lapPercent = 0.0f, racePercent = 0.0f;
        ASSERT_TRUE(route.ComputePercents(c.lap, c.leg, remaining, &lapPercent, &racePercent)) << c.s;
        EXPECT_NEAR(racePercent * route.GetRaceLength() / 100.0f, c.metres, 0.5f) << "s = " << c.s;
    }
}

// A car inside a corner of the route, run wide or turned round there, reads a route distance that
// moves with it: walking from the first street's side of the corner at (150, 0) to the second's,
// 6 to 18 m from the streets, the distance rises smoothly, by at most 2.5 times each step (the walk
// spans 32 m of route in 14.4 m; nearest-segment distances alone jump by the car's two distances to
// the corner as it crosses the bisector), and on the streets it is the plain distance along them.
TEST(GRaceRouteNetwork, ProgressInsideACornerMovesWithTheCar)
{
    LoopNetwork network;
    GRaceRoute route;
    route.Build(LoopCircuit(3));
    WRoadNav probe;
    probe.SetNavMode(kNavHeading);
    probe.SetBranchMode(2);
    probe.SetFollowRaceRoute(true);
    auto distanceAt = [&](const bVector3& at) {
        probe.PlaceAtPoint(at, bVector3{0.0f, 0.0f, 0.0f}, false, 0.0f);
        EXPECT_TRUE(probe.IsValid());
        GRacerRoadPlace place;
        place.onSegment = probe.IsValid();
        place.segment = probe.GetSegment();
        place.towardsNode1 = probe.GetDirection() != 0;
        place.t = probe.GetT();
        place.position = at;
        float x = -1.0f;
        EXPECT_TRUE(GRaceProgress::RouteDistance(route, place, &x));
        return x;
    };
    // On the streets: the finish line lies at s = 40.
    const float onStreet[] = {100.0f, 130.0f, 150.0f, 175.0f, 210.0f};
    for (float s : onStreet)
        EXPECT_NEAR(distanceAt(LoopPoint(s)), s - 40.0f, 0.3f) << "s = " << s;
    // Across the corner, half a metre a step.
    const bVector3 from{136.0f, 0.0f, 6.0f}, to{144.0f, 0.0f, 18.0f};
    constexpr int kSteps = 29;
    const float step = std::sqrt(8.0f * 8.0f + 12.0f * 12.0f) / float(kSteps);
    float before = distanceAt(from);
    for (int k = 1; k <= kSteps; ++k) {
        const float f = float(k) / float(kSteps);
        const bVector3 at{from.x + (to.x - from.x) * f, 0.0f, from.z + (to.z - from.z) * f};
        const float x = distanceAt(at);
        EXPECT_GE(x, before - 0.01f) << "step " << k;
        EXPECT_LE(x - before, 2.5f * step) << "step " << k << " at (" << at.x << ", " << at.z << ")";
        before = x;
    }
}

// ---- rankings ----

struct RankCase {
    const char* what;
    GRaceRankKey a;
    GRaceRankKey b;
    bool aBehind;
};

GRaceRankKey Key(int index, uint32_t flags, int lap, float percent, float start = 0.0f, float time = 0.0f)
{
    GRaceRankKey k;
    k.index = index;
    k.flags = flags;
    k.lap = lap;
    k.racePercent = percent;
    k.distanceFromStart = start;
    k.raceTime = time;
    return k;
}

TEST(GRaceRankingRules, ProgressComparison)
{
    const RankCase cases[] = {
        {"failed behind a runner with less progress", Key(0, 0xA, 2, 90.0f), Key(1, 0, 0, 10.0f), true},
        {"runner ahead of a failed racer", Key(1, 0, 0, 10.0f), Key(0, 0xA, 2, 90.0f), false},
        {"two failed: by percent", Key(0, 0xA, 0, 40.0f), Key(1, 0xA, 0, 50.0f), true},
        {"finished ahead of a runner", Key(1, 0x6, 0, 100.0f), Key(0, 0, 3, 99.0f), false},
        {"two finished: by race time", Key(0, 0x6, 0, 100.0f, 0, 121.0f), Key(1, 0x6, 0, 100.0f, 0, 120.0f), true},
        {"lower lap behind", Key(0, 0, 0, 60.0f), Key(1, 0, 1, 40.0f), true},
        {"equal percent: lower index ahead", Key(1, 0, 0, 30.0f), Key(0, 0, 0, 30.0f), true},
        {"equal percent: lower index ahead (reverse)", Key(0, 0, 0, 30.0f), Key(1, 0, 0, 30.0f), false},
        {"on the grid: further back behind", Key(0, 0, 0, 0.0f, 12.0f), Key(1, 0, 0, 0.0f, 4.0f), true},
        {"on the grid, same spot: index", Key(2, 0, 0, 0.0f, 4.0f), Key(1, 0, 0, 0.0f, 4.0f), true},
    };
    const GRaceRankRules rules;
    for (const RankCase& c : cases)
        EXPECT_EQ(GRaceRankings::IsBehind(c.a, c.b, rules), c.aBehind) << c.what;
}

TEST(GRaceRankingRules, RankWritesPlacesAndAIPlaces)
{
    GRaceRankKey keys[4] = {Key(0, 0, 0, 20.0f), Key(1, 0, 0, 60.0f), Key(2, 0xA, 0, 95.0f), Key(3, 0, 0, 40.0f)};
    keys[3].human = true;
    int order[4], place[4], aiPlace[4];
    GRaceRankings::Rank(keys, 4, GRaceRankRules{}, order, place, aiPlace);
    EXPECT_EQ(place[1], 1);
    EXPECT_EQ(place[3], 2);
    EXPECT_EQ(place[0], 3);
    EXPECT_EQ(place[2], 4);
    EXPECT_EQ(aiPlace[3], 0);
    EXPECT_EQ(aiPlace[1], 1);
    EXPECT_EQ(aiPlace[0], 2);
    EXPECT_EQ(aiPlace[2], 3);
}

TEST(GRaceRankingRules, RankByScoreComparesHighScores)
{
    GRaceRankRules rules;
    rules.rankByScore = true;
    GRaceRankKey a = Key(0, 0, 0, 90.0f), b = Key(1, 0, 0, 10.0f);
    a.score = 0.4f, b.score = 0.9f;
    EXPECT_TRUE(GRaceRankings::IsBehind(a, b, rules));
    a.score = b.score = 0.3f; // together not above 1: by progress
    EXPECT_FALSE(GRaceRankings::IsBehind(a, b, rules));
}

TEST(GRaceRankingRules, RunningOrderKeepsTwoMetresOfHysteresis)
{
    const float length = 2210.0f;
    for (const float gap : {1.0f, 3.0f}) {
        int positions[2] = {0, 1};
        // Racer 1 runs `gap` metres ahead of racer 0 in race distance.
        const float p0 = 40.0f;
        const float p1 = p0 + gap * 100.0f / length;
        const float distance[2] = {p0 * length, p1 * length};
        const bool moved = GRaceRankings::SortRunningOrder(positions, 2, distance);
        EXPECT_EQ(moved, gap > 2.0f) << gap;
        EXPECT_EQ(positions[0], gap > 2.0f ? 1 : 0) << gap;
    }
}

TEST(GRaceRankingRules, SpeedTrapPlacesLargestFirst)
{
    const float values[4] = {30.0f, 55.0f, 10.0f, 54.0f};
    int place[4] = {};
    GRaceRankings::RankByValue(values, 4, place);
    EXPECT_EQ(place[1], 1);
    EXPECT_EQ(place[3], 2);
    EXPECT_EQ(place[0], 3);
    EXPECT_EQ(place[2], 4);
}

TEST(GRaceRankingRules, AverageProgressWeighsHumans)
{
    const float percent[4] = {80.0f, 20.0f, 40.0f, 99.0f};
    const bool human[4] = {true, false, false, false};
    const bool present[4] = {true, true, true, false};
    // The human counts twice (two non-human racers present); the absent racer is left out.
    EXPECT_FLOAT_EQ(GRaceRankings::AverageProgress(percent, human, present, 4), (160.0f + 20.0f + 40.0f) / 4.0f);
    const bool none[4] = {false, false, false, false};
    EXPECT_FLOAT_EQ(GRaceRankings::AverageProgress(percent, human, none, 4), 0.0f);
}

TEST(GRaceRankingRules, UnfinishedRacerIsProjectedToItsPace)
{
    for (float u = 0.0f; u < 1.0f; u += 0.125f) {
        const float t = GRaceRankings::ExtrapolateFinishTime(60.0f, 50.0f, 0.0f, u, u);
        EXPECT_GE(t, 117.0f);
        EXPECT_LE(t, 123.0f);
    }
    // Early in the race the elapsed time is the base.
    EXPECT_NEAR(GRaceRankings::ExtrapolateFinishTime(60.0f, 5.0f, 0.0f, 0.5f, 0.0f), 60.0f, 1e-4f);
    // A projection that would beat the player's 118 s becomes 118 s plus up to 3 s.
    for (float u = 0.0f; u < 1.0f; u += 0.25f) {
        const float t = GRaceRankings::ExtrapolateFinishTime(58.5f, 50.0f, 118.0f, 0.0f, u);
        EXPECT_GE(t, 118.0f);
        EXPECT_LE(t, 121.0f);
    }
}

} // namespace

// ---- lap trigger and shortcut discovery ----

namespace {

struct RouteLapSwitch : GRaceLapTriggerSwitch {
    bool exists = true;
    bool enabled = true;
    int switches = 0;
    bool Find(GRaceStatus&) override { return exists; }
    bool IsEnabled() override { return enabled; }
    void SetEnabled(bool on) override
    {
        enabled = on;
        ++switches;
    }
    void RefreshAll() override {}
};

TEST(GRaceRouteUpkeepTest, LapTriggerOpensAtAQuarterOfAThreeLapRace)
{
    GRaceStatus race;
    GRaceEventValues event;
    event.hasParameters = true;
    event.looping = true;
    event.numLaps = 3;
    race.SetEventValues(event);
    RouteLapSwitch trigger;
    float percents[3] = {0.0f, 3.0f, 10.0f};
    int state = GRaceRouteUpkeep::UpdateLapTrigger(race, trigger, 0, percents, 3);
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(trigger.enabled);
    percents[2] = 25.0f; // at the threshold: still closed
    state = GRaceRouteUpkeep::UpdateLapTrigger(race, trigger, state, percents, 3);
    EXPECT_EQ(state, 1);
    percents[2] = 25.1f;
    state = GRaceRouteUpkeep::UpdateLapTrigger(race, trigger, state, percents, 3);
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(trigger.enabled);
    // Once opened it stays as it is.
    percents[2] = 0.0f;
    EXPECT_EQ(GRaceRouteUpkeep::UpdateLapTrigger(race, trigger, state, percents, 3), 2);
    EXPECT_EQ(trigger.switches, 2);

    // Not a circuit: nothing.
    event.looping = false;
    race.SetEventValues(event);
    RouteLapSwitch other;
    EXPECT_EQ(GRaceRouteUpkeep::UpdateLapTrigger(race, other, 0, percents, 3), 0);
    EXPECT_EQ(other.switches, 0);
}

} // namespace

// ---- progress from the vehicle AI's navigator ----

namespace {

TEST(GRaceRouteProgressTest, RacerProgressComesFromItsNavigator)
{
    LoopNetwork network;
    GRaceStatus race;
    GRaceEventValues event;
    event.hasParameters = true;
    event.raceType = 1;
    event.looping = true;
    event.numLaps = 2;
    event.numCheckpoints = 3;
    event.startPosition = LoopPoint(20.0f);
    race.SetEventValues(event);
    race.Route().Build(LoopCircuit(2));

    roadtest::StandInCar car;
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceAtPoint(LoopPoint(200.0f), LoopDirection(200.0f), false, 1.0f);
    ASSERT_TRUE(nav.IsValid());
    car.roadNav = &nav;
    car.body.position = LoopPoint(200.0f);
    ASSERT_EQ(race.AddRacer(0x77u), 0);
    GRacerInfo& racer = *race.GetRacerInfoByIndex(0);
    racer.SetHandle(car.GetHandle());
    racer.SetLegIndex(1);
    race.UpdateRacerProgress(racer);
    // 180 m from the grid of a 1,480 m race; leg 1 ends at checkpoint 2, 120 m on.
    EXPECT_NEAR(racer.GetRacePercent(), 100.0f * 180.0f / 1480.0f, 0.05f);
    EXPECT_NEAR(racer.GetLegDistance(), 120.0f, 0.5f);
    // Straight-line (x, z) distance from the start (20, 0, 0) to the car at (150, 0, 50).
    EXPECT_NEAR(racer.GetStartDistance(), std::sqrt(130.0f * 130.0f + 50.0f * 50.0f), 0.01f);

    // Facing back along the route the racer stands where it stands: 190 m from the grid.
    nav.PlaceAtPoint(LoopPoint(210.0f), bVector3{0.0f, 0.0f, -1.0f}, false, 1.0f);
    ASSERT_EQ(nav.GetDirection(), 0);
    car.body.position = LoopPoint(210.0f);
    race.UpdateRacerProgress(racer);
    EXPECT_NEAR(racer.GetRacePercent(), 100.0f * 190.0f / 1480.0f, 0.05f);

    // A finished racer keeps its progress.
    racer.FinishRace(6);
    nav.PlaceAtPoint(LoopPoint(300.0f), LoopDirection(300.0f), false, 1.0f);
    race.UpdateRacerProgress(racer);
    EXPECT_FLOAT_EQ(racer.GetRacePercent(), 100.0f);
}

// A car off the road: its racer's progress follows it while it stays within 10 m of the road's
// edge, and is held while it is further than that beyond the route's road and any other (the
// loop's road is 3.5 m either side of its middle; the car stands beside the first street 40 m
// from the grid, then on the road 80 m from it after a run over open ground).
struct OffRoadHoldCase {
    const char* name;
    float beyondEdge; // metres beyond the road's edge, outwards from the loop; negative: on it
    bool held;
};

class GRaceRouteOffRoadHold : public ::testing::TestWithParam<OffRoadHoldCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, GRaceRouteOffRoadHold,
                         ::testing::Values(OffRoadHoldCase{"onTheRoad", -2.0f, false},
                                           OffRoadHoldCase{"fiveMetresOut", 5.0f, false},
                                           OffRoadHoldCase{"justInside", 9.5f, false},
                                           OffRoadHoldCase{"justBeyond", 10.5f, true},
                                           OffRoadHoldCase{"farOut", 60.0f, true},
                                           OffRoadHoldCase{"beyondEveryRoad", 400.0f, true}),
                         [](const ::testing::TestParamInfo<OffRoadHoldCase>& info) { return std::string(info.param.name); });

TEST_P(GRaceRouteOffRoadHold, ProgressIsHeldFarBeyondEveryRoad)
{
    const OffRoadHoldCase& c = GetParam();
    LoopNetwork network;
    GRaceStatus race;
    GRaceEventValues event;
    event.hasParameters = true;
    event.raceType = 1;
    event.looping = true;
    event.numLaps = 2;
    event.numCheckpoints = 3;
    event.startPosition = LoopPoint(20.0f);
    race.SetEventValues(event);
    race.Route().Build(LoopCircuit(2));

    roadtest::StandInCar car;
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceAtPoint(LoopPoint(30.0f), LoopDirection(30.0f), false, 1.0f);
    ASSERT_TRUE(nav.IsValid());
    car.roadNav = &nav;
    ASSERT_EQ(race.AddRacer(0x78u), 0);
    GRacerInfo& racer = *race.GetRacerInfoByIndex(0);
    racer.SetHandle(car.GetHandle());
    racer.SetLegIndex(0);
    // On the first street (z = 0, the loop lies at z > 0), 10 m from the grid.
    car.body.position = LoopPoint(30.0f);
    race.UpdateRacerProgress(racer);
    const float onRoad = racer.GetRacePercent();
    EXPECT_NEAR(onRoad, 100.0f * 10.0f / 1480.0f, 0.05f);

    // 30 m further along, beside the street.
    car.body.position = bVector3{60.0f, 0.0f, -(3.5f + c.beyondEdge)};
    race.UpdateRacerProgress(racer);
    if (c.held)
        EXPECT_FLOAT_EQ(racer.GetRacePercent(), onRoad) << "held where it left the road";
    else
        EXPECT_NEAR(racer.GetRacePercent(), 100.0f * 40.0f / 1480.0f, 0.05f) << "it moves on beside the road";
    EXPECT_EQ(GRaceRoadLocator::FarOffTheRoads(car.body.position), c.held);

    // Back on the road 40 m on, its progress is where it stands again.
    car.body.position = LoopPoint(100.0f);
    race.UpdateRacerProgress(racer);
    EXPECT_NEAR(racer.GetRacePercent(), 100.0f * 80.0f / 1480.0f, 0.05f);
}

} // namespace

// ---- finish extrapolation through the racer record ----

namespace {

// Opponents 0x1 (the local human player) and 0x2.. (local computer opponents); the random draws
// run through a table.
struct RouteFinishServices : GRaceServices {
    float draws[4] = {0.0f, 0.5f, 0.999f, 0.25f};
    int next = 0;
    bool HasOpponent(uint32_t key) override { return key != 0xFFFFFFFFu; }
    bool IsHumanOpponent(uint32_t key) override { return key == 0x1u; }
    bool IsLocalOpponent(uint32_t) override { return true; }
    float RandomFloat() override { return draws[next++ % 4]; }
    void Post(Pellian::Message*, uint32_t) override {}
};

TEST(GRaceRouteFinishTest, UnfinishedRacerAtHalfwayIsGivenTwiceItsTime)
{
    uint64_t now = 0;
    static uint64_t* sNow = nullptr;
    sNow = &now;
    GRaceTimer::SetClock([] { return *sNow; });
    RouteFinishServices services;
    GRaceServices::Install(&services);
    {
        GRaceStatus race;
        GRaceEventValues event;
        event.hasParameters = true;
        event.raceType = 0;
        race.SetEventValues(event);
        ASSERT_EQ(race.AddRacer(0x10u), 0);
        GRacerInfo& racer = *race.GetRacerInfoByIndex(0);
        racer.SetOpponentKey(0x2u);
        for (int draw = 0; draw < 3; ++draw) {
            racer.ResetStats();
            now = 0;
            racer.RaceTimer().StartAt(0.0f);
            racer.SetRacePercent(50.0f);
            now = 60000000;
            racer.ExtrapolateFinish();
            EXPECT_TRUE(racer.HasFlags(0x6));
            EXPECT_GE(racer.RaceTimer().GetSeconds(), 117.0f) << draw;
            EXPECT_LE(racer.RaceTimer().GetSeconds(), 123.0f) << draw;
            EXPECT_FALSE(racer.RaceTimer().IsRunning());
        }
        // A finished racer is not projected again.
        const float kept = racer.RaceTimer().GetSeconds();
        now = 90000000;
        racer.ExtrapolateFinish();
        EXPECT_FLOAT_EQ(racer.RaceTimer().GetSeconds(), kept);

        // The player finished normally in 118 s: a projection of 117 s becomes 118 s plus up to 3.
        ASSERT_EQ(race.AddRacer(0x11u), 1);
        GRacerInfo& player = *race.GetRacerInfoByIndex(1);
        player.SetOpponentKey(0x1u);
        player.AddFlags(0x6);
        player.RaceTimer().StopAt(118.0f);
        racer.ResetStats();
        services.next = 0; // the first draw, 0, gives 117 s
        now = 0;
        racer.RaceTimer().StartAt(0.0f);
        racer.SetRacePercent(50.0f);
        now = 60000000;
        racer.ExtrapolateFinish();
        EXPECT_GE(racer.RaceTimer().GetSeconds(), 118.0f);
        EXPECT_LE(racer.RaceTimer().GetSeconds(), 121.0f);
    }
    GRaceServices::Install(nullptr);
    GRaceTimer::SetClock(nullptr);
}

} // namespace

// A one-lap race whose finish stands where its start does (an outrun round a loop): on its last
// stretch the route distance keeps rising up to the finish, so the distance to go falls to it
// instead of reading the start's distance past the node both ends share.
TEST(GRaceRouteNetwork, OneLapRaceFinishingAtItsStartCountsItsLastStretch)
{
    LoopNetwork network;
    GRaceRouteInput in = LoopSprint();
    in.finish = LoopRoutePoint(20.0f);
    GRaceRoute route;
    route.Build(in);
    ASSERT_FALSE(route.IsRouteBroken());
    ASSERT_NEAR(route.GetRaceLength(), kLoopLength, kRouteTol);
    const int last = route.GetNumLegs() - 1;
    // Up to the start's node the route distance itself runs on; on the start's segment the
    // racer's leg tells the finish from the grid.
    for (const float s : {600.0f, 650.0f, 680.0f, 700.0f, 720.0f})
        EXPECT_NEAR(RouteDistanceOfS(route, s), s - 20.0f, 1.0f) << "s = " << s;
    for (const float s : {600.0f, 650.0f, 680.0f, 700.0f, 720.0f, 5.0f, 15.0f}) {
        const float remaining = route.DistanceRemainingInLeg(RouteDistanceOfS(route, s), last, 0);
        EXPECT_NEAR(remaining, kLoopLength - WrapS(s - 20.0f), 1.0f) << "s = " << s;
    }
}

// A point-to-point race nearly once round a loop, whose finish stands on the last street before
// the node behind its start (that node's distance is the start's, a little below zero): on that
// street the route distance rises with the car up to the finish, so the distance to go falls to
// it, as on every street before.
TEST(GRaceRouteNetwork, PointToPointFinishingShortOfItsStartsNodeCountsItsLastStretch)
{
    LoopNetwork network;
    GRaceRouteInput in = LoopSprint();
    in.finish = LoopRoutePoint(kLoopLength - 20.0f);
    GRaceRoute route;
    route.Build(in);
    ASSERT_FALSE(route.IsRouteBroken());
    ASSERT_NEAR(route.GetRaceLength(), kLoopLength - 40.0f, kRouteTol);
    const int last = route.GetNumLegs() - 1;
    for (const float s : {600.0f, 680.0f, 692.0f, 700.0f, 705.0f}) {
        EXPECT_NEAR(RouteDistanceOfS(route, s), s - 20.0f, 1.0f) << "s = " << s;
        const float remaining = route.DistanceRemainingInLeg(RouteDistanceOfS(route, s), last, 0);
        EXPECT_NEAR(remaining, kLoopLength - 20.0f - s, 1.0f) << "s = " << s;
    }
}
