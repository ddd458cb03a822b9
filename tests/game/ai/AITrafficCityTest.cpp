// The whole traffic on the small generated city (see AITrafficCityTestSupport.h): the real traffic
// manager fills the streets from the survey's points with real traffic cars.
//   The city run: ten simulated minutes with the player's car on a scripted loop round the block
//   (it waits at a corner for 40 s in the third minute). Every car keeps to a lane of its
//   travel direction and never drives against the one-way street; the manager keeps within its
//   budget; a car that finds a car standing in its lane stops behind it and goes round it after
//   5 s.
//   The highway run: the player's car on the highway (the type-15 zone); `SpawnTrafficAhead` (3,
//   100, 405) puts three cars on the road ahead; highway patterns ride the lanes ahead of the
//   player and their cars join them there.
//   The patrol: with the traffic manager running, the cop manager's patrol car (the real police
//   car AI on "AIGoalPatrol", which runs "AIActionTraffic") drives along its lane.
// Seeded and bounded in ticks.
#include "tests/game/ai/AIPoliceRoadRealTestSupport.h"
#include "tests/game/ai/AITrafficCityTestSupport.h"

#include "game/ai/AISurvey.h"
#include "game/ai/AISystem.h"
#include "game/ai/ITrafficPattern.h"
#include "game/world/WRoadTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace trafficcity {
namespace {

constexpr uint32_t kTrafficCitySeed = 9203;
constexpr int kTrafficCityMinute = 60 * 60; // ticks

// Where a point lies on the nearest segment: the distance along its chord and the signed offset
// across it (positive to the right of the direction from node 0 to node 1).
struct TrafficCitySpot {
    int segment = -1;
    float along = 0.0f, across = 0.0f, length = 0.0f;
    bVector3 direction{0.0f, 0.0f, 0.0f}; // node 0 to node 1, unit
};

TrafficCitySpot TrafficCityNearest(const bVector3& p)
{
    TrafficCitySpot best;
    float bestDistance = 1e30f;
    for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s) {
        const RoadSegment& segment = *WRoadNetwork::GetSegment(s);
        bVector3 a{}, b{};
        WRoadNetwork::GetSegmentPoint(segment, 0.0f, &a);
        WRoadNetwork::GetSegmentPoint(segment, 1.0f, &b);
        // The bridge passes over the middle street: only roads at the car's height.
        if (std::fabs(p.y - aipursuitcity::kCityHalfHeight - 0.5f * (a.y + b.y)) > 3.0f)
            continue;
        const float ex = b.x - a.x, ez = b.z - a.z, l = std::sqrt(ex * ex + ez * ez);
        if (l < 1e-3f)
            continue;
        const float ux = ex / l, uz = ez / l;
        const float along = (p.x - a.x) * ux + (p.z - a.z) * uz;
        const float across = (p.x - a.x) * uz - (p.z - a.z) * ux;
        const float outside = along < 0.0f ? -along : (along > l ? along - l : 0.0f);
        const float d = std::sqrt(outside * outside + across * across);
        if (d < bestDistance) {
            bestDistance = d;
            best = TrafficCitySpot{s, along, across, l, bVector3{ux, 0.0f, uz}};
        }
    }
    return best;
}

// What the lane check saw of one car's step.
enum class TrafficCityLane { kSkipped, kInLane, kOnTheLine };

// A moving car's step on the straight run of a street (20 m clear of both ends): on the street,
// never against a one-way segment, and right of the middle line of its direction (in a lane of
// its travel direction; up to the segment's lanes on that side). A failure is described in `why`.
TrafficCityLane TrafficCityCheckLane(const bVector3& p, const bVector3& move, std::string* why, bool* oneWay)
{
    *oneWay = false;
    const TrafficCitySpot spot = TrafficCityNearest(p);
    if (spot.segment < 0) {
        *why = "off every road";
        return TrafficCityLane::kSkipped;
    }
    if (spot.along < 20.0f || spot.along > spot.length - 20.0f)
        return TrafficCityLane::kSkipped;
    const RoadSegment& segment = *WRoadNetwork::GetSegment(spot.segment);
    const float forward = move.x * spot.direction.x + move.z * spot.direction.z;
    // The lanes of one side: a segment between a street and a highway node widens from the one's
    // profile to the other's, so the wider end bounds it.
    const int lanes = std::max(WRoadNetwork::GetEndProfile(segment, 0).Count(), WRoadNetwork::GetEndProfile(segment, 1).Count());
    const float width = 3.5f * float(std::max(lanes / 2, 1)) + 0.75f;
    char text[160];
    if (segment.Has(kSegOneWay)) {
        *oneWay = true;
        if (forward <= 0.0f) {
            std::snprintf(text, sizeof text, "against one-way segment %d at (%.1f, %.1f)", spot.segment, double(p.x),
                          double(p.z));
            *why = text;
        } else if (std::fabs(spot.across) > 2.0f * 3.5f + 0.75f) {
            std::snprintf(text, sizeof text, "off one-way segment %d at (%.1f, %.1f)", spot.segment, double(p.x), double(p.z));
            *why = text;
        }
        return TrafficCityLane::kInLane;
    }
    const float right = forward >= 0.0f ? spot.across : -spot.across;
    // The car's middle may stray up to a metre over the line (its half width) when its corridor
    // narrows beside an obstacle; never further.
    if (right < -1.0f || right > width) {
        std::snprintf(text, sizeof text, "%s segment %d at (%.1f, %.1f), %.2f m right of its middle",
                      right < 0.0f ? "in a lane of the other direction on" : "off", spot.segment, double(p.x), double(p.z),
                      double(right));
        *why = text;
    }
    return right > 0.5f ? TrafficCityLane::kInLane : TrafficCityLane::kOnTheLine;
}

// The outer lanes of the loop round the block, counter-clockwise from corner A: east along its
// south side, north along x = 300, west along z = 200, south along x = 0.
std::vector<bVector3> TrafficCityLoop(float lane)
{
    return {bVector3{0.0f, 0.0f, -lane},     bVector3{300.0f + lane, 0.0f, -lane}, bVector3{300.0f + lane, 0.0f, 200.0f + lane},
            bVector3{-lane, 0.0f, 200.0f + lane}};
}

class AITrafficCity : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(run.events.ok);
        ASSERT_TRUE(run.loaded) << Attrib::GetLastVaultError();
        ASSERT_TRUE(run.groundReady) << "the survey's ground";
    }
    // Cars that became active this tick (placed by the manager).
    std::vector<TrafficCityCar*> NewlyPlaced()
    {
        std::vector<TrafficCityCar*> out;
        for (const auto& c : run.factory.cars) {
            const bool now = c->vehicle.active;
            bool& before = wasActive[c.get()];
            if (now && !before)
                out.push_back(c.get());
            before = now;
        }
        return out;
    }
    void ExpectHeldOnce()
    {
        const auto& held = run.manager->Data().vehicles;
        for (IVehicle* v : held) {
            EXPECT_EQ(std::count(held.begin(), held.end(), v), 1) << run.Describe();
            EXPECT_TRUE(run.factory.IsOnLoan(v)) << "a held car is on loan; " << run.Describe();
        }
    }

    TrafficCity run{kTrafficCitySeed};
    std::map<const TrafficCityCar*, bool> wasActive;
};

TEST_F(AITrafficCity, TenMinutesOnTheLoopEveryCarKeepsToALaneOfItsDirectionAndGoesRoundAStoppedCar)
{
    const float lane = run.city->ids.streetLane;
    run.player.SetRoute(TrafficCityLoop(lane), 16.0f);
    ASSERT_NE(run.MakeManager(), nullptr) << "the activity factory makes no \"AITrafficManager\"";
    ASSERT_EQ(ITrafficMgr::Instance(), static_cast<ITrafficMgr*>(run.manager));
    AITrafficManager& manager = *run.manager;

    // Two cars asked for on the middle street, as a mission would place them: one heading north on
    // its two-way part, one facing south on its one-way part (against its way). Both must end up
    // driving north along the one-way part.
    {
        const uint32_t model = Attrib::StringToKey(nrtools::kDemoDefaultVehicle);
        WRoadNav nav;
        manager.MakeSpawnNav(nav, kNavTraffic, bVector3{150.0f + lane, 0.0f, 40.0f}, bVector3{0.0f, 0.0f, 1.0f});
        ASSERT_TRUE(nav.IsValid());
        ASSERT_TRUE(manager.RequestSpawn(model, &nav, nullptr, 0x1, 0, 0, 0, 0.0f));
        manager.MakeSpawnNav(nav, kNavTraffic, bVector3{150.0f, 0.0f, 150.0f}, bVector3{0.0f, 0.0f, -1.0f});
        ASSERT_TRUE(nav.IsValid());
        ASSERT_TRUE(manager.RequestSpawn(model, &nav, nullptr, 0x1, 0, 0, 0, 0.0f));
    }
    int placed = 0, removed = 0, maxLive = 0, checked = 0, inLane = 0, oneWaySteps = 0;
    std::set<IVehicle*> held;
    std::vector<std::string> faults;
    std::map<const TrafficCityCar*, bVector3> last;
    // The standing car and the car that meets it.
    TrafficCityCar* watched = nullptr;
    bVector3 along{0.0f, 0.0f, 0.0f}, block{0.0f, 0.0f, 0.0f};
    float stoppedAt = -1.0f, aroundAt = -1.0f, closest = 1e9f, passed = -1e9f, stoppedGap = 0.0f;
    constexpr int kWaitFrom = 2 * kTrafficCityMinute, kWaitTo = kWaitFrom + 40 * 60;

    for (int tick = 0; tick < 10 * kTrafficCityMinute; ++tick) {
        // The script: the loop at 16 m/s, a wait of 40 s at the loop's west side in the third
        // minute (longer while the standing car stands, at most a minute).
        const bool waiting = tick >= kWaitFrom && (tick < kWaitTo || (run.obstacle != nullptr && tick < kWaitFrom + 60 * 60));
        run.player.speed = waiting ? 0.0f : 16.0f;
        run.Tick();
        const float t = float(run.ticks) * kTrafficCityDt;
        const bVector3 p = run.player.car.body.position;
        // Removed: a car the manager held before and holds no more; at most one a tick, and at
        // most one placed.
        const std::set<IVehicle*> now(manager.Data().vehicles.begin(), manager.Data().vehicles.end());
        int gone = 0;
        for (IVehicle* v : held)
            gone += now.count(v) == 0 ? 1 : 0;
        removed += gone;
        held = now;
        if (gone > 1)
            faults.push_back("tick " + std::to_string(run.ticks) + ": " + std::to_string(gone) + " cars removed");
        const std::vector<TrafficCityCar*> fresh = NewlyPlaced();
        if (fresh.size() > 1)
            faults.push_back("tick " + std::to_string(run.ticks) + ": " + std::to_string(fresh.size()) + " cars placed");
        for (TrafficCityCar* car : fresh) {
            ++placed;
            // From the survey's points (after the two asked for on the middle street): on a road,
            // no nearer the player than the survey's least distance.
            const float from = TrafficCityFlat(car->body.position, p);
            if (placed > 2 && from < AIRandomSurveyor::kMinSpawnDistance - 1.0f)
                faults.push_back("placed " + std::to_string(from) + " m from the player");
            last[car] = car->body.position;
        }
        // Within the budget: live cars and requests.
        const int live = int(manager.Data().vehicles.size() + manager.Data().requests.size());
        maxLive = std::max(maxLive, live);
        if (live > AITrafficManager::kMaxBudget)
            faults.push_back("over the budget: " + std::to_string(live));
        // Every third tick the lane check of every moving car (a car going round the standing car
        // leaves its lane on purpose).
        if (tick % 3 == 0) {
            for (TrafficCityCar* car : run.LiveCars()) {
                const bVector3 q = car->body.position;
                auto at = last.find(car);
                const bVector3 before = at != last.end() ? at->second : q;
                last[car] = q;
                const bVector3 move = q - before;
                const AIActionTraffic* action = car->Action();
                if (action == nullptr || TrafficCityFlat(q, before) < 0.05f || action->GetState() == AIActionTraffic::kGoAround)
                    continue;
                // Cars passing the standing car leave their lane beside it.
                if (run.obstacle != nullptr && TrafficCityFlat(q, block) < 30.0f)
                    continue;
                std::string why;
                bool oneWay = false;
                const TrafficCityLane seen = TrafficCityCheckLane(q, move, &why, &oneWay);
                if (!why.empty() && faults.size() < 20) {
                    const WRoadNav* nav = car->ai->GetDriveToNav();
                    faults.push_back("tick " + std::to_string(run.ticks) + ": " + why + ", state " +
                                     std::to_string(action->GetState()) + ", " + std::to_string(car->Speed()) +
                                     " m/s, driving to segment " + std::to_string(nav != nullptr ? nav->GetSegment() : -1) +
                                     " lane " + std::to_string(nav != nullptr ? nav->GetLaneIndex() : -1));
                }
                if (seen == TrafficCityLane::kSkipped)
                    continue;
                ++checked;
                inLane += seen == TrafficCityLane::kInLane ? 1 : 0;
                oneWaySteps += oneWay ? 1 : 0;
            }
        }
        // While the player waits: a car cruising on a straight street near it meets a car standing
        // in its lane 40 m ahead.
        if (watched == nullptr && run.obstacle == nullptr && tick > kWaitFrom && tick < kWaitTo - 15 * 60) {
            for (TrafficCityCar* car : run.LiveCars()) {
                const AIActionTraffic* action = car->Action();
                const bVector3 q = car->body.position;
                if (action == nullptr || action->GetState() != AIActionTraffic::kCruise || car->Speed() < 5.0f ||
                    TrafficCityFlat(q, p) > 200.0f)
                    continue;
                const TrafficCitySpot spot = TrafficCityNearest(q);
                const RoadSegment* segment = WRoadNetwork::GetSegment(spot.segment);
                if (segment == nullptr || segment->Has(kSegOneWay) || WRoadNav::CountTravelLanes(spot.segment, 1) != 1)
                    continue;
                const bVector3 v = car->body.velocity;
                const float sign = v.x * spot.direction.x + v.z * spot.direction.z >= 0.0f ? 1.0f : -1.0f;
                const float ahead = sign > 0.0f ? spot.length - spot.along : spot.along;
                if (ahead < 60.0f)
                    continue;
                along = spot.direction * sign;
                block = q + along * 40.0f;
                block.y = 0.0f;
                run.obstacle = std::make_unique<TrafficCityObstacle>(block, along);
                watched = car;
                break;
            }
        }
        if (watched != nullptr && run.obstacle != nullptr) {
            watched->vehicle.hidden = 0.0f; // the camera follows the scene
            const AIActionTraffic* action = watched->Action();
            const int state = action != nullptr ? action->GetState() : -1;
            const bVector3 q = watched->body.position;
            const float gap = TrafficCityFlat(q, block);
            if (stoppedAt < 0.0f && state == AIActionTraffic::kStopped) {
                stoppedAt = t;
                stoppedGap = gap;
            }
            if (stoppedAt > 0.0f && aroundAt < 0.0f && state == AIActionTraffic::kGoAround)
                aroundAt = t;
            if (aroundAt < 0.0f)
                closest = std::min(closest, gap);
            const bVector3 d = q - block;
            passed = std::max(passed, d.x * along.x + d.z * along.z);
            // Once past it the standing car is towed away.
            if (passed > 6.0f || !waiting) {
                run.obstacle.reset();
            }
        }
        if (tick % 600 == 0)
            ExpectHeldOnce();
    }

    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    EXPECT_EQ(run.factory.doubleReturns, 0);
    EXPECT_EQ(run.factory.unmade, 0) << "a traffic car's AI was not made";
    EXPECT_EQ(run.factory.driverClasses, std::set<int>{IVehicle::kDriverTraffic});
    // The streets filled and emptied as the player drove on.
    EXPECT_GE(placed, 30) << run.Describe();
    EXPECT_GE(removed, 15) << run.Describe();
    EXPECT_GE(maxLive, 10) << run.Describe();
    // The manager's own count, as the run's report gives it.
    EXPECT_EQ(int(manager.Data().carsPlaced), placed);
    EXPECT_EQ(int(manager.Data().carsRemoved), removed);
    EXPECT_GT(run.factory.reuses, 0) << "returned cars were lent again";
    EXPECT_GT(checked, 20000);
    EXPECT_GT(inLane, checked * 9 / 10) << inLane << " of " << checked;
    EXPECT_GT(oneWaySteps, 0) << "no car drove the one-way street";
    // The car that met the standing car.
    ASSERT_NE(watched, nullptr) << "no car came towards the waiting player; " << run.Describe();
    ASSERT_GT(stoppedAt, 0.0f) << "it never stopped behind the standing car";
    EXPECT_GT(closest, 4.4f) << "it stopped short of the standing car";
    EXPECT_LT(stoppedGap, 20.0f);
    ASSERT_GT(aroundAt, 0.0f) << "it never went round";
    EXPECT_GT(aroundAt - stoppedAt, 5.0f);
    EXPECT_LT(aroundAt - stoppedAt, 6.0f);
    EXPECT_GT(passed, 3.0f) << "it got past";
    // The flush gives every car back.
    manager.Flush(0x8);
    EXPECT_TRUE(manager.Data().vehicles.empty());
    EXPECT_TRUE(run.factory.onLoan.empty());
}

// A car that stands without driving (a player's car on the grid before the go, whose AI has set
// no drive bits) still answers whether it stands in a highway zone: at once when it is put at a
// new place (its drive-to navigator is reset there) and at each tick step. The race start asks the
// player's AI before it places traffic ahead on a highway; the answer was once the one of the car's
// last drive step, false for a car that had not driven yet, and a race started on the highway got
// no traffic ahead.
TEST_F(AITrafficCity, AStandingCarKnowsWhetherItStandsInTheHighwayZone)
{
    ASSERT_NE(run.MakeManager(), nullptr);
    TrafficCityCar car(Attrib::StringToKey("trf_car_stw_83"), "AIVehicleTraffic", IVehicle::kDriverTraffic);
    ASSERT_NE(car.ai, nullptr);
    car.vehicle.active = true;
    car.vehicle.state = 1;
    const float lane = run.city->ids.highwayLanes[1];
    const bVector3 onHighway{100.0f, aipursuitcity::kCityHalfHeight, -100.0f - lane};
    const bVector3 inTown{150.0f, aipursuitcity::kCityHalfHeight, 100.0f};
    struct Step {
        const char* what;
        bVector3 at;
        bool byTick; // a tick step without driving, else the navigator reset at the place
        bool inZone;
    };
    const Step steps[] = {
        {"put on the highway", onHighway, false, true},
        {"put in the town", inTown, false, false},
        {"standing on the highway, a tick", onHighway, true, true},
        {"standing in the town, a tick", inTown, true, false},
    };
    for (const Step& step : steps) {
        car.body.position = step.at;
        car.ai->ClearDriveFlags();
        if (step.byTick)
            car.ai->OnTaskSimulate(kTrafficCityDt);
        else
            car.ai->ResetDriveToNav(1, false);
        EXPECT_EQ(car.ai->IsInZone(), step.inZone) << step.what;
    }
}

TEST_F(AITrafficCity, OnTheHighwayCarsComeAheadAndHighwayPatternsRideTheLanesAhead)
{
    // The player on the highway's eastbound middle lane at 30 m/s to its east end, then back along
    // the westbound lanes.
    const float lane = run.city->ids.highwayLanes[1];
    run.player.SetRoute({bVector3{-170.0f, 0.0f, -100.0f - lane}, bVector3{570.0f, 0.0f, -100.0f - lane},
                         bVector3{570.0f, 0.0f, -100.0f + lane}, bVector3{-170.0f, 0.0f, -100.0f + lane}},
                        30.0f);
    ASSERT_NE(run.MakeManager(), nullptr);
    AITrafficManager& manager = *run.manager;

    // Three cars ahead, between 100 and 405 m down the road, asked for as the race start asks:
    // through the AI system.
    const bVector3 start = run.player.car.body.position;
    AISystem().PlaceTrafficAhead(&run.player.car, 3, 100.0f, 405.0f);
    ASSERT_EQ(manager.Data().requests.size(), 3u);
    for (const auto& r : manager.Data().requests) {
        ASSERT_NE(r->nav, nullptr);
        const bVector3 at = r->nav->GetPosition();
        EXPECT_GT(at.x - start.x, 95.0f);
        EXPECT_LT(at.x - start.x, 410.0f);
        EXPECT_LT(at.z, -100.0f) << "on the player's carriageway";
    }
    std::vector<TrafficCityCar*> ahead;
    for (int tick = 0; tick < 120 && ahead.size() < 3; ++tick) {
        run.Tick();
        for (TrafficCityCar* car : NewlyPlaced())
            ahead.push_back(car);
    }
    ASSERT_EQ(ahead.size(), 3u) << run.Describe();
    for (TrafficCityCar* car : ahead) {
        const bVector3 d = car->body.position - run.player.car.body.position;
        EXPECT_GT(d.x, 80.0f) << "ahead of the player";
        EXPECT_LT(d.x, 410.0f);
        EXPECT_LT(car->body.position.z, -100.0f);
        EXPECT_FALSE(car->ai->HasPattern());
    }

    // Three minutes of driving up and down the highway.
    std::set<const ITrafficPattern*> patternsSeen;
    std::set<std::pair<const ITrafficPattern*, int>> requested; // pattern, slot and lane
    int patternRequests = 0;
    int patternCars = 0, patternCarsAhead = 0, ridden = 0, onLanes = 0;
    size_t mostPatterns = 0, mostPlaceholders = 0;
    std::map<const ITrafficPattern*, bVector3> heads;
    float headRun = 0.0f;
    for (int tick = 0; tick < 3 * kTrafficCityMinute; ++tick) {
        run.Tick();
        const bVector3 p = run.player.car.body.position, f = run.player.car.body.forward;
        EXPECT_TRUE(manager.Data().onHighway) << run.Describe();
        mostPatterns = std::max(mostPatterns, manager.Data().patterns.size());
        mostPlaceholders = std::max(mostPlaceholders, manager.Data().placeholders.size());
        for (const ITrafficPattern* pattern : manager.Data().patterns) {
            patternsSeen.insert(pattern);
            const bVector3 h = pattern->GetHeadPosition();
            auto at = heads.find(pattern);
            if (at != heads.end())
                headRun = std::max(headRun, TrafficCityFlat(h, at->second));
            else
                heads[pattern] = h;
        }
        // A placeholder is asked for once its slot comes within 200 m of the player.
        for (const auto& r : manager.Data().requests) {
            if (r->source == nullptr || !requested.insert({r->source, r->slotIndex * 16 + r->lane}).second)
                continue;
            ++patternRequests;
            // (The slot's place moves on by up to a cookie's spacing, 4.2 m, when the pattern drops
            // a cookie between the request and this look.)
            EXPECT_LT(TrafficCityFlat(r->source->GetSlotPosition(r->lane, r->slotIndex), p), 200.0f + 4.5f);
        }
        for (TrafficCityCar* car : NewlyPlaced()) {
            if (!car->ai->HasPattern())
                continue;
            ++patternCars;
            const bVector3 d = car->body.position - p;
            patternCarsAhead += d.x * f.x + d.z * f.z > 0.0f ? 1 : 0;
        }
        // The pattern cars ride the highway's lanes, on the carriageway of their way.
        if (tick % 10 == 0)
            for (TrafficCityCar* car : run.LiveCars()) {
                if (!car->ai->HasPattern())
                    continue;
                ++ridden;
                const ITrafficPattern* pattern = car->ai->GetPattern();
                const bVector3 heading = pattern != nullptr ? pattern->GetHeadHeading() : bVector3{0.0f, 0.0f, 0.0f};
                const float offset = car->body.position.z + 100.0f; // north of the middle
                const bool east = heading.x >= 0.0f;
                const float right = east ? -offset : offset;
                const bool in = right > 0.5f && right < 3.0f * 3.5f + 0.75f;
                onLanes += in ? 1 : 0;
                if (!in && ridden - onLanes < 5)
                    ADD_FAILURE() << "pattern car at (" << car->body.position.x << ", " << car->body.position.z
                                  << ") heading " << heading.x << "; " << run.Describe();
            }
    }
    EXPECT_GE(patternsSeen.size(), 2u) << run.Describe();
    EXPECT_LE(mostPatterns, 3u);
    EXPECT_LE(mostPlaceholders, AITrafficManager::kMaxPlaceholders);
    EXPECT_GE(patternCars, 3) << run.Describe();
    EXPECT_GT(patternRequests, 0);
    EXPECT_EQ(patternCarsAhead, patternCars) << "pattern cars come ahead of the player";
    EXPECT_GT(headRun, 100.0f) << "a pattern rides on down the road";
    EXPECT_GT(ridden, 0);
    EXPECT_GT(onLanes, ridden * 9 / 10) << onLanes << " of " << ridden;
    EXPECT_EQ(run.factory.doubleReturns, 0);
    manager.Flush(0x8);
    EXPECT_TRUE(manager.Data().patterns.empty());
    EXPECT_TRUE(run.factory.onLoan.empty());
}

// ---- the patrol car ----

// A surveyor that finds no point: the traffic manager places no car of its own.
class TrafficCityNoPoints final : public AISurveyor {
public:
    WRoadNav* GetSpawnNav(int, float) override { return nullptr; }
    void Reset() override {}
};

// The demo's pursuit records with two patrol cars allowed in free roam.
nrtools::DemoPursuitSpec TrafficCityPatrolSpec()
{
    nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
    for (nrtools::DemoPursuitLevelSpec& level : spec.levels)
        for (auto& [at, value] : level.ints)
            if (at == AIPursuitLevelLayout::kCopLimit)
                value = 2;
    return spec;
}

// ---- queueing round a square corner ----

// A car's footprint on the ground: its middle, its unit heading and its half width and half length.
struct TrafficCityFootprint {
    bVector3 middle;
    bVector3 forward;
    float halfWidth, halfLength;
};

TrafficCityFootprint TrafficCityFootprintOf(const airacecity_support::RacerBody& body)
{
    const float l = std::sqrt(body.forward.x * body.forward.x + body.forward.z * body.forward.z);
    const bVector3 f = l > 0.0f ? bVector3{body.forward.x / l, 0.0f, body.forward.z / l} : bVector3{0.0f, 0.0f, 1.0f};
    return {body.position, f, std::fabs(body.halfExtents.x), std::fabs(body.halfExtents.z)};
}

// How deep two footprints (rectangles on the ground) lie inside each other: the least overlap over
// the four axes of their sides; 0 or less when some axis separates them.
float TrafficCityFootprintDepth(const TrafficCityFootprint& a, const TrafficCityFootprint& b)
{
    const bVector3 axes[4] = {a.forward, bVector3{a.forward.z, 0.0f, -a.forward.x}, b.forward,
                              bVector3{b.forward.z, 0.0f, -b.forward.x}};
    auto reach = [](const TrafficCityFootprint& r, const bVector3& axis) {
        const float along = std::fabs(r.forward.x * axis.x + r.forward.z * axis.z);
        const float across = std::fabs(r.forward.z * axis.x - r.forward.x * axis.z);
        return along * r.halfLength + across * r.halfWidth;
    };
    float depth = 1e30f;
    for (const bVector3& axis : axes) {
        const float apart = std::fabs((b.middle.x - a.middle.x) * axis.x + (b.middle.z - a.middle.z) * axis.z);
        depth = std::min(depth, reach(a, axis) + reach(b, axis) - apart);
    }
    return depth;
}

// Three traffic cars drive east along the loop's south street in one lane towards its corner C,
// where the street turns square to the north, and a car stands in the north street's lane a few
// metres past the corner (or just before it): the first car stops behind it, the others stop
// behind the one before, standing in the bend and before it. However far past the corner the
// standing car is, no two cars standing in the queue ever stand inside each other, nor inside the
// standing car, and the queue forms (the first two cars stand at some time within 3 m of another
// car's body or of the standing car, and the third comes within 3 m of the car before it). The queue
// is watched until its first car pulls out to go round; then that car is watched going round: its
// footprint never lies inside the standing car's until the whole of it is beyond the standing car's
// front, and it gets there within 30 s (the standing car 1 m past the corner, its rear in the bend,
// is the case where a car pulling out from the queue has least room to turn into the new street).
TEST_F(AITrafficCity, CarsQueueingRoundASquareCornerNeverStandInsideEachOther)
{
    const float lane = run.city->ids.streetLane;
    const uint32_t model = Attrib::StringToKey(nrtools::kDemoDefaultVehicle);
    ASSERT_NE(run.MakeManager(), nullptr);
    AITrafficManager& manager = *run.manager;
    // Outlives the run, whose manager asks it again as it goes.
    static TrafficCityNoPoints noPoints;
    manager.MutableHooks().surveyor = &noPoints;
    // The player stands inside the block, off the roads, in sight of the corner.
    run.player.SetRoute({bVector3{220.0f, 0.0f, 80.0f}}, 0.0f);
    run.player.Drive(0.0f);

    for (const float past : {-2.0f, 1.0f, 3.0f, 5.0f, 8.0f, 11.0f, 14.0f, 20.0f}) {
        SCOPED_TRACE("the standing car " + std::to_string(past) + " m past the corner");
        manager.Flush(0x8);
        run.obstacle = std::make_unique<TrafficCityObstacle>(bVector3{300.0f + lane, 0.0f, past}, bVector3{0.0f, 0.0f, 1.0f});
        for (const float x : {200.0f, 186.0f, 172.0f}) {
            WRoadNav nav;
            manager.MakeSpawnNav(nav, kNavTraffic, bVector3{x, 0.0f, -lane}, bVector3{1.0f, 0.0f, 0.0f});
            ASSERT_TRUE(nav.IsValid());
            ASSERT_TRUE(manager.RequestSpawn(model, &nav, nullptr, 0x1, 0, 0, 0, 0.0f));
        }
        std::vector<TrafficCityCar*> queue;
        for (int tick = 0; tick < 120 && queue.size() < 3; ++tick) {
            run.Tick();
            queue = run.LiveCars();
        }
        ASSERT_EQ(queue.size(), 3u) << run.Describe();
        std::vector<std::string> faults;
        std::vector<bool> queued(queue.size(), false);
        float thirdClosest = 1e30f;
        float deepest = 0.0f;
        bool pulledOut = false;
        for (int tick = 0; tick < 30 * 60 && !pulledOut; ++tick) {
            run.Tick();
            for (TrafficCityCar* car : queue)
                pulledOut = pulledOut || (car->Action() != nullptr && car->Action()->GetState() == AIActionTraffic::kGoAround);
            if (pulledOut)
                break;
            std::vector<TrafficCityFootprint> feet;
            for (TrafficCityCar* car : queue)
                feet.push_back(TrafficCityFootprintOf(car->body));
            const TrafficCityFootprint standing = TrafficCityFootprintOf(run.obstacle->car.body);
            thirdClosest = std::min(thirdClosest, -TrafficCityFootprintDepth(feet[2], feet[1]));
            for (size_t i = 0; i < queue.size(); ++i) {
                if (queue[i]->Speed() > 0.3f)
                    continue;
                const float toStanding = TrafficCityFootprintDepth(feet[i], standing);
                float nearest = -toStanding;
                std::vector<std::pair<size_t, float>> inside;
                if (toStanding > 0.0f)
                    inside.push_back({queue.size(), toStanding});
                for (size_t j = 0; j < queue.size(); ++j) {
                    if (j == i)
                        continue;
                    const float depth = TrafficCityFootprintDepth(feet[i], feet[j]);
                    nearest = std::min(nearest, -depth);
                    if (j > i && queue[j]->Speed() <= 0.3f && depth > 0.0f)
                        inside.push_back({j, depth});
                }
                queued[i] = queued[i] || nearest < 3.0f;
                for (const auto& [j, depth] : inside) {
                    deepest = std::max(deepest, depth);
                    if (faults.size() < 8) {
                        const bVector3 q = feet[i].middle;
                        const bVector3 o = j < queue.size() ? feet[j].middle : standing.middle;
                        char text[200];
                        std::snprintf(text, sizeof text, "tick %d: car %zu at (%.2f, %.2f) stands %.2f m inside %s at (%.2f, %.2f)",
                                      tick, i, double(q.x), double(q.z), double(depth),
                                      j < queue.size() ? ("car " + std::to_string(j)).c_str() : "the standing car",
                                      double(o.x), double(o.z));
                        faults.push_back(text);
                    }
                }
            }
        }
        for (const std::string& f : faults)
            ADD_FAILURE() << f;
        EXPECT_TRUE(pulledOut) << "no car went round the standing car in 30 s; " << run.Describe();
        EXPECT_EQ(deepest, 0.0f) << run.Describe();
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(queued[i]) << "car " << i << " never stood in the queue; " << run.Describe();
        EXPECT_LT(thirdClosest, 3.0f) << "the third car never came up to the queue; " << run.Describe();
        // The pass: the car that pulled out goes round the standing car without its footprint
        // ever lying inside the standing car's, until its whole footprint lies beyond the
        // standing car's front, and it gets there.
        size_t passer = queue.size();
        for (size_t i = 0; i < queue.size() && passer == queue.size(); ++i)
            if (queue[i]->Action() != nullptr && queue[i]->Action()->GetState() == AIActionTraffic::kGoAround)
                passer = i;
        if (passer < queue.size()) {
            bool past = false;
            float passDeepest = 0.0f;
            std::string passFault;
            for (int tick = 0; tick < 30 * 60 && !past; ++tick) {
                const TrafficCityFootprint car = TrafficCityFootprintOf(queue[passer]->body);
                const TrafficCityFootprint standing = TrafficCityFootprintOf(run.obstacle->car.body);
                const bVector3& f = standing.forward;
                const float ahead = (car.middle.x - standing.middle.x) * f.x + (car.middle.z - standing.middle.z) * f.z;
                const float reach = std::fabs(car.forward.x * f.x + car.forward.z * f.z) * car.halfLength +
                                    std::fabs(car.forward.z * f.x - car.forward.x * f.z) * car.halfWidth;
                past = ahead - reach > standing.halfLength;
                const float depth = TrafficCityFootprintDepth(car, standing);
                if (!past && depth > passDeepest) {
                    passDeepest = depth;
                    char text[240];
                    std::snprintf(text, sizeof text,
                                  "going round, tick %d: car %zu at (%.2f, %.2f) heading (%.2f, %.2f) lies %.2f m inside the "
                                  "standing car at (%.2f, %.2f)",
                                  tick, passer, double(car.middle.x), double(car.middle.z), double(car.forward.x),
                                  double(car.forward.z), double(depth), double(standing.middle.x), double(standing.middle.z));
                    passFault = text;
                }
                if (!past)
                    run.Tick();
            }
            EXPECT_EQ(passDeepest, 0.0f) << passFault;
            EXPECT_TRUE(past) << "car " << passer << " never got past the standing car in 30 s; " << run.Describe();
        }
        manager.Flush(0x8);
        run.obstacle.reset();
        run.Tick();
    }
}

TEST(AITrafficCityPatrol, WithTheTrafficManagerRunningAPatrolCarDrivesAlongItsLane)
{
    policeroadreal::RealPoliceRoad road{TrafficCityPatrolSpec(), kTrafficCitySeed};
    ASSERT_TRUE(road.events.ok);
    ASSERT_TRUE(road.loaded) << Attrib::GetLastVaultError();
    const bVector3 middle{150.0f, 0.0f, 100.0f};
    road.camera.at = middle;
    road.centre.bodyMatrix.v3 = bVector4{middle.x, middle.y, middle.z, 1.0f};
    ASSERT_NE(road.MakeManager(), nullptr);
    Seam<IAISystem>::Get().SetPursuitTimer(false);
    auto* traffic = dynamic_cast<AITrafficManager*>(
        Sim::CreateActivity(UCrc32::HashString(AITrafficManager::kClassName), Sim::Param{}));
    ASSERT_NE(traffic, nullptr);
    TrafficCityNoPoints noPoints;
    traffic->MutableHooks().surveyor = &noPoints;
    policeroadreal::RealCop* patrol = nullptr;
    for (int tick = 0; tick < 1200 && patrol == nullptr; ++tick) {
        road.Tick();
        for (const auto& c : road.factory.cars)
            if (c->vehicle.active && c->Goal() == UCrc32::HashString("AIGoalPatrol"))
                patrol = c.get();
    }
    ASSERT_NE(patrol, nullptr) << "no patrol car placed in 20 s; " << road.Describe();
    // Without a player the traffic manager has no traffic speed to give, and the car stands.
    EXPECT_EQ(traffic->GetTrafficSpeed(0), 0.0f);
    {
        const bVector3 placedAt = patrol->body.position;
        for (int tick = 0; tick < 60; ++tick)
            road.Tick();
        EXPECT_LT(TrafficCityFlat(patrol->body.position, placedAt), 0.5f);
    }
    // The player's car stands 40 m behind it on its road (standing, without heat: nobody the police
    // look for): the traffic manager now has a player to set the traffic speeds by.
    {
        const bVector3 back = patrol->body.forward * -1.0f;
        WRoadNav behind;
        behind.SetBranchMode(0);
        behind.SetNavMode(4);
        behind.PlaceAtPoint(patrol->body.position, back, false, 1.0f);
        ASSERT_TRUE(behind.IsValid());
        behind.Advance(40.0f, back);
        ASSERT_TRUE(behind.IsValid());
        ASSERT_TRUE(road.AddPlayer(behind.GetPosition(), patrol->body.forward));
        road.perp->heat = 0.0f; // nobody the police look for
    }
    road.Tick();
    EXPECT_EQ(traffic->GetTrafficSpeed(0), 15.0f) << "the city's traffic speed";
    const bVector3 from = patrol->body.position;
    float travelled = 0.0f;
    int checked = 0, inLane = 0;
    std::vector<std::string> faults;
    bVector3 before = from;
    for (int tick = 0; tick < 10 * 60; ++tick) {
        road.Tick();
        ASSERT_TRUE(patrol->vehicle.active) << road.Describe();
        const bVector3 q = patrol->body.position;
        const bVector3 move = q - before;
        travelled += TrafficCityFlat(q, before);
        if (tick % 3 == 2) {
            if (TrafficCityFlat(q, before) > 0.05f) {
                std::string why;
                bool oneWay = false;
                const TrafficCityLane seen = TrafficCityCheckLane(q, move, &why, &oneWay);
                if (!why.empty() && faults.size() < 10)
                    faults.push_back(why);
                if (seen != TrafficCityLane::kSkipped) {
                    ++checked;
                    inLane += seen == TrafficCityLane::kInLane ? 1 : 0;
                }
            }
            before = q;
        }
    }
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    EXPECT_EQ(patrol->Goal(), UCrc32::HashString("AIGoalPatrol"));
    EXPECT_EQ(patrol->ai->GetPursuit(), nullptr);
    ASSERT_NE(patrol->ai->GetGoal(), nullptr);
    EXPECT_STREQ(patrol->ai->GetGoal()->GetCurrentActionNameText(), "AIActionTraffic");
    // At the city's traffic speed, less the corners.
    EXPECT_GT(travelled, 80.0f) << road.Describe();
    EXPECT_GT(checked, 50);
    EXPECT_GT(inLane, checked * 8 / 10) << inLane << " of " << checked;
    traffic->Flush(0x8);
    traffic->Release();
}

} // namespace
} // namespace trafficcity
