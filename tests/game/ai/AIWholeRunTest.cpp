// The whole vehicle AI on the small generated city (see AIWholeRunTestSupport.h): the player's car
// on its action queue, the traffic, two racers, route guidance, then the cop manager with its
// helicopter. The script of a run:
//   1. the racers, each the game's own vehicle in full physics as the player's car is, race the
//      route A-B-J-F-G-H to the finish, turning left at B and at F through the junctions' links,
//      while the player, led by the guidance, drives from the middle street to a point on E-F and
//      then rounds the loop at speed; the traffic fills the streets round the player;
//   2. once both racers and the guidance are done and the traffic has filled its budget, the cop
//      manager comes: the player drives at 33 m/s past its patrol car, whose AI takes the speeder;
//      the pursuit runs while the player laps the loop at 30 m/s until the helicopter has joined;
//   3. arrest: the player stops in a street's lane past the next corner and is busted; escape: the
//      player flees the city at 62 m/s, parks once out of the police's sight 200 m or more away
//      from the city, and the pursuit ends escaped.
// Each run is captured into the joylog and replayed from it with another seed given: the replay
// takes the captured seed, time steps and actions, every frame check agrees and the run ends in the
// same state hash. A run with another seed ends in another hash.
#include "tests/game/ai/AIWholeRunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace wholerun {
namespace {

constexpr uint32_t kWholeSeed = 8675309;
// The race, the guidance and the traffic's filling of its budget: the survey finds a place for a
// car every few seconds while cars that fall far behind the player go. The budget is the full 20
// while the player drives at speed and 8 while he is slow (round the corners, in traffic), so the
// manager, full by its own count within the bound, holds more than the slow budget at once when the
// player has been at speed (the pursuit then takes its budget down to 8).
constexpr int kWholeRaceFrames = 150 * 60;
constexpr int kWholePatrolFrames = 30 * 60; // a patrol car placed
constexpr int kWholeChaseFrames = 150 * 60; // the pursuit's end
constexpr size_t kWholeSlowTraffic = size_t(AITrafficManager::kSlowBudget);

// How far a point lies from the line through a and b, horizontally.
float WholeOffLine(const bVector3& p, const bVector3& a, const bVector3& b)
{
    const float ex = b.x - a.x, ez = b.z - a.z, l = std::sqrt(ex * ex + ez * ez);
    return l > 1e-3f ? std::fabs((p.x - a.x) * ez - (p.z - a.z) * ex) / l : RoadFlat(p, a);
}

// How far a point lies outside the loop's block (0..300 x 0..200), horizontally: 0 inside it.
float WholeOutOfTheCity(const bVector3& p)
{
    const float dx = std::max({-p.x, p.x - 300.0f, 0.0f}), dz = std::max({-p.z, p.z - 200.0f, 0.0f});
    return std::sqrt(dx * dx + dz * dz);
}
// How near the helicopter comes to the player before the run's end.
constexpr float kWholeHeliNear = 40.0f;
// How far out of the city the fleeing player goes before it parks.
constexpr float kWholeParkAway = 200.0f;

// The script: what the run's director starts and switches as the run goes; it decides from the
// run's state alone, so a replay takes the same turns.
struct WholeScript {
    bool arrest = true;
    int stage = 0;
    int stageFrame = 0;
    int unseenFor = 0;
    size_t stopCorner = 0;
    bool failed = false;
    std::string why;

    bool Fail(const WholeRun& run, const char* what)
    {
        failed = true;
        why = std::string(what) + "; " + run.Describe();
        return true;
    }
    // Before a frame: false while the run goes on.
    bool Step(WholeRun& run)
    {
        ++stageFrame;
        switch (stage) {
        case 0: {
            const float lane = run.city->ids.streetLane;
            if (!run.AddPlayer(bVector3{150.0f + lane, 0.0f, 20.0f}, bVector3{0.0f, 0.0f, 1.0f}))
                return Fail(run, "no human driver under \"AIVehicleHuman\" on port 0");
            if (run.MakeTraffic() == nullptr || run.MakeGps() == nullptr)
                return Fail(run, "the activity factory made no traffic manager or guidance");
            if (!run.StartRace(WholeRace::kTurningInTheVehicle))
                return Fail(run, "the racers did not start");
            if (!run.gps->EngageToPosition(Destination(run), 0.0f, false, false))
                return Fail(run, "the guidance did not engage");
            run.gpsEngagedOnce = true;
            // Once there, round the loop's outer lanes (from the destination on to G, H, A, C, E)
            // at 16 m/s and 14 m/s at its corners, steering for the facing a third of a second on
            // (as the whole-AI benchmark's driver does): the car settles on each street after a
            // corner and stays above the traffic manager's slow speed, so the manager's budget is
            // its full 20 while the race ends and the traffic comes (steering for its facing now,
            // the car weaves down each street at the 12 m/s of a sharp turn, under the slow speed).
            run.loop = {bVector3{300.0f + lane, 0.0f, -lane}, bVector3{300.0f + lane, 0.0f, 200.0f + lane},
                        bVector3{-lane, 0.0f, 200.0f + lane}, bVector3{-lane, 0.0f, -lane}};
            run.loopNext = 2;
            run.loopSpeed = 16.0f;
            run.cornerSpeed = 14.0f;
            run.loopSteadying = 0.3f;
            stage = 1, stageFrame = 0;
            return false;
        }
        case 1:
            // The cop manager comes once the race and the guidance are done and the traffic has
            // filled its budget.
            if (run.status.eventMode == 0 && run.gpsEndTick >= 0 && run.trafficFullTick >= 0) {
                if (run.MakeCops() == nullptr)
                    return Fail(run, "the activity factory made no cop manager");
                Seam<IAISystem>::Get().SetPursuitTimer(false);
                stage = 2, stageFrame = 0;
                return false;
            }
            return stageFrame > kWholeRaceFrames ? Fail(run, "the race or the guidance did not end") : false;
        case 2:
            if (run.patrol != nullptr) {
                run.chase = WholeRun::Chase::kApproach;
                stage = 3, stageFrame = 0;
                return false;
            }
            return stageFrame > kWholePatrolFrames ? Fail(run, "no patrol car placed") : false;
        case 3:
            if (run.Pursuit() != nullptr) {
                stage = 4, stageFrame = 0;
                return false;
            }
            // Past the patrol car with no pursuit: back to it.
            if (run.chase == WholeRun::Chase::kPass && stageFrame % (8 * 60) == 0)
                run.chase = WholeRun::Chase::kApproach;
            return stageFrame > kWholePatrolFrames ? Fail(run, "no pursuit after passing the patrol car") : false;
        case 4:
            // The chase round the loop at 30 m/s, steering for the car's facing now, until the
            // helicopter has joined and come within 40 m of the player (a minute at most), then the
            // run's end.
            if (stageFrame == 1) {
                run.chase = WholeRun::Chase::kNone;
                run.loopSpeed = 30.0f;
                run.cornerSpeed = 0.0f;
                run.loopSteadying = 0.0f;
            }
            if ((run.helisJoined == 0 || run.HeliClosest() >= kWholeHeliNear) && stageFrame < 60 * 60)
                return false;
            if (arrest) {
                // On round the loop's lanes: the player stops past the next corner it reaches.
                run.chase = WholeRun::Chase::kNone;
                stopCorner = run.loopNext;
            } else {
                const bVector3 p = run.PlayerPosition();
                bVector3 away = p - kWholeMiddle;
                const float l = std::sqrt(away.x * away.x + away.z * away.z);
                away = l > 1.0f ? bVector3{away.x / l, 0.0f, away.z / l} : bVector3{0.0f, 0.0f, 1.0f};
                run.fleePoint = p + away * 3000.0f;
                run.chase = WholeRun::Chase::kFlee;
                run.gameplay.career = 8.0f;
            }
            stage = 5, stageFrame = 0;
            return false;
        case 5: {
            AIPursuit* pursuit = run.Pursuit();
            if (arrest) {
                // Round the corner and 40 m on along the next street, then the brake: it stops in
                // the street's lane.
                const bVector3 corner = run.loop[stopCorner], next = run.loop[run.loopNext];
                const bVector3 p = run.PlayerPosition();
                if (run.chase == WholeRun::Chase::kNone && run.loopNext != stopCorner && RoadFlat(p, corner) > 40.0f &&
                    WholeOffLine(p, corner, next) < 2.0f)
                    run.chase = WholeRun::Chase::kStop;
                if (run.bustedTick >= 0 && run.ticks - run.bustedTick > 90)
                    return true;
            } else {
                // Parked once out of the police's sight away from the city: a player unseen for a
                // moment at one of the loop's corners, with the police cars about it, flees on.
                unseenFor = pursuit != nullptr && !pursuit->IsSuspectSeen() ? unseenFor + 1 : 0;
                if (unseenFor > 30 && WholeOutOfTheCity(run.PlayerPosition()) > kWholeParkAway)
                    run.chase = WholeRun::Chase::kPark;
                if (run.escapedTick >= 0 && run.ticks - run.escapedTick > 90)
                    return true;
            }
            return stageFrame > kWholeChaseFrames ? Fail(run, arrest ? "not busted" : "not escaped") : false;
        }
        default: return true;
        }
    }
    static bVector3 Destination(const WholeRun& run) { return bVector3{240.0f, 0.0f, 200.0f + run.city->ids.streetLane}; }
};

struct WholeRunCase {
    const char* name;
    bool arrest;
};

// What one run ends in, and what the checks need of it.
struct WholeOutcome {
    uint64_t hash = 0;
    bool failed = false;
    std::string why;
    int frames = 0;
};

class AIWholeRun : public ::testing::TestWithParam<WholeRunCase> {
protected:
    // The capture file in a folder of this test's own (other programs may capture at the same
    // time); the writer's throttle does not sleep.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "nr-whole-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        Joylog::SetFolder(folder.c_str());
        Joylog::SetSleepFunction(&WholeNoSleep);
    }
    void TearDown() override
    {
        Joylog::Stop();
        Joylog::SetFolder(".");
        Joylog::SetSleepFunction(nullptr);
        if (!folder.empty()) {
            std::remove((folder + "/" + Joylog::kCaptureFileName).c_str());
            rmdir(folder.c_str());
        }
    }
    static void WholeNoSleep(uint32_t) {}
    std::string folder;
    // Runs the script to its end; `check` sees the run before it is taken down.
    template <class Check>
    WholeOutcome Run(uint32_t seed, Check check)
    {
        WholeOutcome out;
        WholeRun run(seed);
        if (!run.Ready()) {
            out.failed = true;
            out.why = "the events, the records, the ground, the props or the path finder did not start";
            return out;
        }
        WholeScript script;
        script.arrest = GetParam().arrest;
        const int bound = kWholeRaceFrames + kWholePatrolFrames * 2 + kWholeChaseFrames + 600;
        while (run.frames < bound && !script.Step(run))
            run.Frame();
        out.failed = script.failed || run.frames >= bound;
        out.why = script.failed ? script.why : run.Describe();
        out.frames = run.frames;
        out.hash = run.StateHash();
        if (!out.failed)
            check(run);
        return out;
    }
};

TEST_P(AIWholeRun, EveryAIDoesItsPartAndTheReplayedRunEndsInTheSameState)
{
    const bool arrest = GetParam().arrest;
    // 1: the run, captured.
    Joylog::StartCapture();
    const WholeOutcome captured = Run(kWholeSeed, [&](WholeRun& run) {
        // The player drove by its action queue alone.
        EXPECT_GT(run.actionsQueued, 20) << run.Describe();
        EXPECT_GT(run.travelled, 400.0f) << run.Describe();
        // The traffic: the manager held cars, every car driving with its traffic action was in a
        // lane of its direction at every check (but where it may leave it: see the check), and one
        // of them drove along its lanes.
        EXPECT_GE(run.trafficFullTick, 0) << "the traffic never filled its budget; " << run.Describe();
        EXPECT_GT(run.maxTraffic, kWholeSlowTraffic) << "the traffic never held more than the slow budget; "
                                                     << run.Describe();
        EXPECT_GT(run.laneChecks, 100) << run.Describe();
        EXPECT_EQ(run.inLane, run.laneChecks) << "first out of its lane: " << run.outOfLane << "; " << run.Describe();
        EXPECT_GT(run.longestTrafficDrive, 150.0f) << "a traffic car follows its lanes; " << run.Describe();
        // The race: its route A-B-J-F-G-H as marked on the road network takes in the links it
        // turns through at B and F and no other segment (not B-C nor E-F, nor the other links).
        const nrtools::DemoSmallCityIds& ids = run.city->ids;
        std::vector<int> route = aitest::TurningRoutePath(ids);
        std::sort(route.begin(), route.end());
        EXPECT_EQ(run.routeMarked, route) << "the segments marked on the race route";
        // The racers: both raced in full physics from the start to the finish, on the route's road
        // at every tick, through each junction's link (a car that ran straight across B or F, or
        // cut a turn's corner, would be off it), reaching the route's roads one after another; once
        // racing, neither crawled for long. The race ended.
        ASSERT_EQ(run.racers.size(), 2u);
        EXPECT_GT(run.racerRoadChecks, 1000) << run.Describe();
        EXPECT_EQ(run.racerOffRoad, "") << run.Describe();
        std::vector<int> roads;
        for (int k = 0; k < int(route.size()); ++k)
            roads.push_back(k);
        for (const WholeRacer& r : run.racers) {
            SCOPED_TRACE(testing::Message() << "racer " << r.info->index);
            ASSERT_NE(r.vehicle, nullptr) << "the racer's car is the game's own vehicle";
            EXPECT_GE(r.finishTick, 0) << run.Describe();
            EXPECT_GT(r.raceTicks, 0);
            EXPECT_EQ(r.fullPhysicsTicks, r.raceTicks) << "the racer raced in full physics";
            EXPECT_EQ(r.roads, roads) << "the route's roads in its order, the links at B and F among them";
            EXPECT_GT(r.fastest, 15.0f) << "it raced";
            EXPECT_LT(float(r.longestCrawl) * kWholeDt, 10.0f) << "crawled before the finish";
            // The route from the grid (x = 20 or 50 on A-B) to the finish is 510-540 m.
            EXPECT_GT(r.travelled, 450.0f) << "the route from A-B through B and F to G-H";
        }
        EXPECT_GE(run.raceEndTick, 0);
        // The guidance led the player to its destination and ended there.
        EXPECT_GT(run.gpsOnRouteTicks, 60) << run.Describe();
        EXPECT_GE(run.gpsEndTick, 0);
        EXPECT_LT(RoadFlat(run.gpsEndAt, WholeScript::Destination(run)), 35.0f) << run.Describe();
        EXPECT_FALSE(run.gps->IsEngaged());
        // The pursuit: from the patrol car's sighting to its end, the helicopter in it.
        ASSERT_GE(run.pursuitTick, 0);
        // The helicopter: one at most, the real one, in the pursuit; flying its pursuit it climbs
        // from the street it was placed on into its band over the player's car (most seconds in
        // the band, none down at the street nor high above the band) and closes on the car. Where
        // the car turns off beneath it, it flies on past the corner and back, and sinks while it
        // does (its one acceleration limit is spent braking).
        EXPECT_EQ(run.maxHelis, 1) << "one helicopter at most; " << run.Describe();
        ASSERT_EQ(run.factory.helis.size(), 1u) << run.Describe();
        const policeroadreal::RealHeli& heli = *run.factory.helis.front();
        ASSERT_NE(heli.ai, nullptr) << "no \"AIVehicleHelicopter\"";
        ASSERT_NE(heli.flight, nullptr) << "no \"SimpleChopper\"";
        EXPECT_EQ(heli.ai->GetChopper(), static_cast<ISimpleChopper*>(heli.flight)) << "the AI flies the helicopter's flight model";
        EXPECT_FLOAT_EQ(heli.flight->GetSpecs().maxSpeed, nrtools::DemoChopperSpecs{}.maxSpeed) << "the demo's flight settings";
        EXPECT_GE(run.heliJoinTick, 0) << "the helicopter joined the pursuit; " << run.Describe();
        std::vector<policeroadreal::HeliSample> pursued;
        for (const policeroadreal::HeliSample& sample : run.heliFlight)
            if (sample.goal == "AIGoalHeliPursuit")
                pursued.push_back(sample);
        const policeroadreal::HeliFlight flight = policeroadreal::ReadHeliFlight(pursued);
        ASSERT_TRUE(flight.climbed) << "the helicopter never climbs to its band (height/distance a second):" << flight.text;
        EXPECT_GE(flight.lowest, policeroadreal::kHeliFloor) << "the helicopter drops to the street;" << flight.text;
        EXPECT_LE(flight.highest, policeroadreal::kHeliCeiling) << "the helicopter climbs away;" << flight.text;
        EXPECT_GT(flight.inBand * 2, flight.flown) << flight.inBand << " of " << flight.flown << " seconds in the band;" << flight.text;
        EXPECT_LT(flight.closest, kWholeHeliNear) << "the helicopter never closes on the player's car;" << flight.text;
        // It keeps with the suspect: it flies at least half as far as the suspect drives, each
        // second no more than its top speed takes it (in the escape the car drives off at 60-70
        // m/s; the helicopter's top speed is 49 m/s).
        EXPECT_GE(flight.heliMetres * 2.0f, flight.keepableMetres)
            << "the helicopter flew " << int(flight.heliMetres) << " m, the suspect drove " << int(flight.suspectMetres)
            << " m (" << int(flight.keepableMetres) << " m at most the helicopter's top speed a second);" << flight.text;
        EXPECT_GE(run.maxPursuers, 1u);
        EXPECT_LE(run.maxCops, AICopManager::kMaxCops);
        FE::FEPlayerPostPursuit* record = FE::FEPlayerPostPursuit::Get();
        ASSERT_NE(record, nullptr) << "no post-pursuit record; " << run.Describe();
        if (arrest) {
            EXPECT_GE(run.bustedTick, 0) << run.Describe();
            EXPECT_EQ(run.escapedTick, -1);
            EXPECT_EQ(record->outcome, 2) << "busted";
        } else {
            EXPECT_EQ(run.bustedTick, -1) << run.Describe();
            EXPECT_GE(run.cooldownTick, 0) << "a cooldown came first";
            EXPECT_EQ(record->outcome, 3) << "escaped";
        }
        std::printf("  whole run (%s): %d frames; %s\n", arrest ? "arrest" : "escape", run.frames, run.Describe().c_str());
        std::printf("  the helicopter's pursuit, height over the player's car and distance from it a second:%s\n", flight.text.c_str());
    });
    ASSERT_FALSE(captured.failed) << captured.why;
    EXPECT_EQ(Joylog::GetMode(), Joylog::kCapturing);
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    Joylog::Stop();
    ASSERT_GT(log.size(), size_t(captured.frames) * 8) << "every frame's tick count and check";

    // 2: the replay, given another seed: the journal's seed, steps and actions rule.
    Joylog::StartReplay(log.data(), log.size());
    const WholeOutcome replayed = Run(kWholeSeed + 1, [&](WholeRun& run) {
        EXPECT_EQ(run.startSeed, kWholeSeed) << "the seed came from the journal";
        EXPECT_EQ(run.actionsQueued, 0) << "the driver stays out of a replay: the journal's actions drive";
        EXPECT_GT(run.travelled, 400.0f) << run.Describe();
        EXPECT_EQ(Joylog::MismatchCount(), 0u);
        // The replay ends by itself at the log's end, in the run's last frame at the earliest.
        EXPECT_TRUE(run.replayEndFrame < 0 || run.replayEndFrame == run.frames - 1)
            << "the replay ended in frame " << run.replayEndFrame << " at byte " << Joylog::ReplayPosition() << " of "
            << Joylog::ReplayEnd() << "; " << run.Describe();
        EXPECT_EQ(Joylog::ReplayPosition(), Joylog::ReplayEnd()) << "every journaled value was read";
    });
    Joylog::Stop();
    ASSERT_FALSE(replayed.failed) << replayed.why;
    EXPECT_EQ(replayed.frames, captured.frames);
    EXPECT_EQ(replayed.hash, captured.hash) << "the replay ends in the captured state";

    // 3: live with another seed: another state.
    const WholeOutcome other = Run(kWholeSeed + 2, [](WholeRun&) {});
    EXPECT_NE(other.hash, captured.hash) << other.why;
}

INSTANTIATE_TEST_SUITE_P(Runs, AIWholeRun, ::testing::Values(WholeRunCase{"Arrest", true}, WholeRunCase{"Escape", false}),
                         [](const ::testing::TestParamInfo<WholeRunCase>& info) { return info.param.name; });

} // namespace
} // namespace wholerun
