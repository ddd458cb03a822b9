// The traffic manager under seeded random runs: a player driving between the city and a highway
// at changing speeds, a factory that holds and fails orders, surveys that fail, cars that drift
// out of view, flushes with and without the traffic bit and cars taken away by others. After every
// task the run is checked against a plain model of the rules:
// - live plus requested cars never grow past the budget;
// - every car is the manager's once, on loan once, in at most one pattern, and no pattern, request
//   or placeholder points at anything released;
// - the main task appends at most one request and removes at most one car, and only a far one;
//   a placeholder leaves only as the request made from it, with its pattern, or when the budget is
//   full; a new pattern brings exactly the placeholders its checked car data allows;
// - the spawn task removes at most one request and places at most the car of that request.
#include "tests/game/ai/AITrafficManagerTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/PellianSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace {

using tmtest::TrafficScope;

constexpr float kDecisiveDt = 1.0f / 15.0f;

nrtools::DemoTrafficSet DecisiveSet()
{
    nrtools::DemoTrafficSet set = nrtools::DemoTraffic();
    set.patterns[0].vehicles.push_back({"trf_cab_yel_11", 0.5f, 12});
    set.patterns[1].vehicles.push_back({"trf_cab_yel_11", 0.5f, 12});
    // A highway pattern with a slot past the trail, a lane past the road and one good car.
    set.highwayPatterns.push_back({"hwy_bad",
                                   {{40, 1, "trf_car_stw_83", 0, 25.0f},
                                    {3, 9, "trf_car_stw_83", 0, 25.0f},
                                    {3, 2, "trf_van_box_21", 1, 25.0f}}});
    // A long formation, so that the placeholders reach their limit.
    nrtools::DemoHighwayPattern big{"hwy_big", {}};
    for (int i = 0; i < 30; ++i)
        big.cars.push_back({i, 1 + i % 3, i % 2 ? "trf_car_stw_83" : "trf_cab_yel_11", i % 3, 20.0f + float(i % 5)});
    set.highwayPatterns.push_back(big);
    set.sequences[0].patterns = {"hwy_big", "hwy_big", "hwy_pair", "hwy_bad", "hwy_stagger", "hwy_wall"};
    return set;
}

// The placeholders a pattern brings, counted by hand: for each car-data entry, the slot inside the
// trail, the lane lowered by one on roads of fewer than 4 lanes and inside the road, and none added
// while more than 50 exist.
size_t DecisivePlaceholderModel(const nrtools::DemoTrafficSet& set, uint32_t key, int lanes, int slots, size_t existing)
{
    for (const auto& p : set.highwayPatterns) {
        if (tmtest::Key(p.name.c_str()) != key)
            continue;
        size_t n = existing;
        for (const auto& car : p.cars) {
            int lane = car.lane;
            if (lanes < 4)
                --lane;
            if (n > 50 || car.slot < 0 || car.slot >= slots || lane < 0 || lane >= lanes)
                continue;
            ++n;
        }
        return n - existing;
    }
    return 0;
}

struct DecisiveSnapshot {
    std::vector<const TrafficSpawnRequest*> requests;
    std::vector<AIVehiclePlaceholder> placeholders;
    std::vector<IVehicle*> vehicles;
    std::set<ITrafficPattern*> patterns;
    std::vector<uint32_t> sequence;
};

DecisiveSnapshot DecisiveTake(TrafficScope& s)
{
    DecisiveSnapshot out;
    for (const auto& r : s.F().requests)
        out.requests.push_back(r.get());
    out.placeholders.assign(s.F().placeholders.begin(), s.F().placeholders.end());
    out.vehicles = s.F().vehicles;
    out.patterns.insert(s.F().patterns.begin(), s.F().patterns.end());
    out.sequence.assign(s.F().sequence.begin(), s.F().sequence.end());
    return out;
}

bool DecisiveSamePlaceholder(const AIVehiclePlaceholder& a, const AIVehiclePlaceholder& b)
{
    return a.pattern == b.pattern && a.slotIndex == b.slotIndex && a.lane == b.lane && a.model == b.model &&
           a.laneRequest == b.laneRequest && a.speed == b.speed;
}

// `after` is `before` with the elements at the removed positions left out (order kept); answers
// the removed positions, or false when `after` is not such a subsequence.
template <class T, class Eq>
bool DecisiveSubsequence(const std::vector<T>& before, const std::vector<T>& after, Eq eq, std::vector<size_t>* removed)
{
    size_t j = 0;
    removed->clear();
    for (size_t i = 0; i < before.size(); ++i) {
        if (j < after.size() && eq(before[i], after[j]))
            ++j;
        else
            removed->push_back(i);
    }
    return j == after.size();
}

// The checks that hold after every task.
void DecisiveInvariants(TrafficScope& s, const std::string& at)
{
    const auto& f = s.F();
    std::set<IVehicle*> mine;
    for (IVehicle* v : f.vehicles) {
        ASSERT_TRUE(mine.insert(v).second) << at << ": a car listed twice";
        ASSERT_TRUE(s.factory.IsOnLoan(v)) << at << ": a listed car is not on loan";
    }
    ASSERT_EQ(s.factory.doubleReturns, 0) << at;
    ASSERT_EQ(s.factory.dirtyReturns, 0) << at;
    // Patterns: the manager's are exactly the live ones; their cars are the manager's, once.
    std::set<ITrafficPattern*> listed(f.patterns.begin(), f.patterns.end());
    ASSERT_EQ(listed.size(), f.patterns.size()) << at;
    ASSERT_EQ(listed, s.livePatterns) << at << ": a pattern released but listed, or live but lost";
    std::map<IVehicle*, int> inPatterns;
    for (ITrafficPattern* p : f.patterns) {
        auto* tp = static_cast<tmtest::TrafficTestPattern*>(p);
        ASSERT_EQ(tp->strayRemovals, 0) << at;
        for (IVehicle* v : tp->vehicles) {
            ++inPatterns[v];
            ASSERT_TRUE(mine.count(v)) << at << ": a pattern points at a car the manager let go";
        }
    }
    for (const auto& [v, n] : inPatterns)
        ASSERT_EQ(n, 1) << at << ": a car in more than one pattern";
    for (IVehicle* v : f.vehicles) {
        tmtest::TrafficCar* car = s.Car(v);
        ASSERT_NE(car, nullptr) << at;
        if (car->ai.pattern != nullptr) {
            ASSERT_TRUE(s.livePatterns.count(car->ai.pattern)) << at << ": a car's pattern was released";
            ASSERT_EQ(inPatterns[v], 1) << at;
        }
    }
    // Requests and placeholders name live patterns only; at most 51 placeholders.
    for (const auto& r : f.requests)
        ASSERT_TRUE(r->source == nullptr || s.livePatterns.count(r->source)) << at;
    for (const auto& p : f.placeholders)
        ASSERT_TRUE(s.livePatterns.count(p.pattern)) << at;
    ASSERT_LE(f.placeholders.size(), 51u) << at;
    ASSERT_LE(f.patterns.size(), 3u) << at;
}

void DecisiveRun(uint32_t seed, int ticks, size_t* mostPlaceholders)
{
    const nrtools::DemoTrafficSet set = DecisiveSet();
    TrafficScope s(set);
    tmtest::TrafficPlayer player;
    s.world.AddZone(AITrafficKeys::kZoneHighway, 0, -5000, 5000, 1000, 5000);
    s.world.AddZone(AITrafficKeys::kZoneTrafficPattern, bStringHash("downtown"), -5000, 5000, 300, 700);
    std::mt19937 rng(seed);
    auto chance = [&rng](float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) < p; };
    auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    bVector3 at{0.0f, 0.0f, 250.0f};
    float speed = 20.0f;
    player.Set(at, speed);
    const std::string name = "seed " + std::to_string(seed);
    int previousInUse = 0;
    struct {
        int removed = 0, placed = 0, patternCars = 0, patterns = 0, drops = 0, placeholders = 0, refused = 0;
        size_t mostPlaceholders = 0, waitingPatternRequests = 0;
    } seen;
    for (int tick = 0; tick < ticks; ++tick) {
        const std::string here = name + " tick " + std::to_string(tick);
        // The world moves on.
        if (chance(0.01f))
            speed = std::vector<float>{0.0f, 8.0f, 20.0f, 35.0f, 50.0f, -30.0f}[size_t(rng() % 6)];
        if (chance(0.002f))
            at = bVector3{0.0f, 0.0f, uniform(-200.0f, 2500.0f)};
        at.z += speed * kDecisiveDt;
        if (at.z > 3000.0f || at.z < -800.0f)
            speed = -speed;
        player.Set(at, speed);
        // The factory holds its orders for stretches of time.
        if (chance(0.02f))
            s.factory.hold = !s.factory.hold;
        s.factory.failNext += chance(0.03f) ? 1 : 0;
        s.factory.deliverAt = at + bVector3{uniform(-50.0f, 50.0f), 0.0f, uniform(-350.0f, 350.0f)};
        s.surveyor.answers = chance(0.8f);
        s.world.loaded = chance(0.95f);
        s.patternLead = uniform(150.0f, 900.0f);
        s.patternLanes = 2 + int(rng() % 3);
        s.oncomingPatterns = chance(0.5f);
        s.road = {chance(0.9f), int(rng() % 4), chance(0.1f)};
        for (auto& c : s.factory.made)
            c->vehicle.hidden = chance(0.05f) ? 0.0f : c->vehicle.hidden + kDecisiveDt;
        if (chance(0.003f)) {
            MFlushVehicles flush(chance(0.5f) ? 0x8u : 0x41u);
            Pellian::PortMessage::SendNow(&flush, AITrafficKeys::kPortVehicleCache);
            DecisiveInvariants(s, here + " flush");
            if (flush.fFlags & 0x8) {
                ASSERT_TRUE(s.F().vehicles.empty()) << here;
                ASSERT_TRUE(s.F().requests.empty()) << here;
                ASSERT_TRUE(s.livePatterns.empty()) << here;
            }
            previousInUse = int(s.F().vehicles.size() + s.F().requests.size());
        }
        if (chance(0.002f) && !s.F().vehicles.empty()) {
            // Another cache takes a car: the manager forgets it, the factory has it back.
            IVehicle* taken = s.F().vehicles[rng() % s.F().vehicles.size()];
            s.manager->OnVehicleRemoved(static_cast<const UCOM::IUnknown*>(taken));
            s.factory.onLoan.erase(taken);
            DecisiveInvariants(s, here + " taken");
            previousInUse = int(s.F().vehicles.size() + s.F().requests.size());
        }

        s.factory.Update();
        s.manager->UpdatePatterns(kDecisiveDt);
        DecisiveInvariants(s, here + " patterns");

        // The main task.
        const DecisiveSnapshot before = DecisiveTake(s);
        std::map<IVehicle*, bool> removable;
        for (IVehicle* v : before.vehicles) {
            tmtest::TrafficCar* car = s.Car(v);
            const bVector3 d = car->body.position - at;
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            removable[v] = car->ai.active && car->ai.activeTime >= 7.0f && d2 >= 75.0f * 75.0f &&
                           (car->vehicle.hidden >= 4.0f || d2 >= 300.0f * 300.0f);
        }
        const size_t made = s.made.size();
        s.manager->Update(kDecisiveDt);
        ASSERT_NO_FATAL_FAILURE(DecisiveInvariants(s, here + " main"));
        const DecisiveSnapshot after = DecisiveTake(s);
        seen.mostPlaceholders = std::max(seen.mostPlaceholders, after.placeholders.size());
        for (const auto* r : after.requests)
            seen.waitingPatternRequests += r->source != nullptr ? 1 : 0;
        // Cars: at most one leaves, and only a far one.
        std::vector<size_t> gone;
        ASSERT_TRUE(DecisiveSubsequence(before.vehicles, after.vehicles, std::equal_to<IVehicle*>(), &gone)) << here;
        ASSERT_LE(gone.size(), 1u) << here;
        seen.removed += int(gone.size());
        for (size_t i : gone)
            ASSERT_TRUE(removable[before.vehicles[i]]) << here << ": a car removed that was not far";
        // Requests: the old ones stay in order, at most one is appended.
        ASSERT_GE(after.requests.size(), before.requests.size()) << here;
        ASSERT_LE(after.requests.size(), before.requests.size() + 1) << here;
        ASSERT_TRUE(std::equal(before.requests.begin(), before.requests.end(), after.requests.begin())) << here;
        const TrafficSpawnRequest* added = after.requests.size() > before.requests.size() ? after.requests.back() : nullptr;
        // The budget.
        const int inUse = int(after.vehicles.size() + after.requests.size());
        if (added != nullptr) {
            ASSERT_LE(inUse, s.F().spawnBudget) << here << ": a request past the budget";
        }
        ASSERT_LE(inUse, std::max(previousInUse, s.F().spawnBudget)) << here;
        // Placeholders.
        const bool patternMade = s.made.size() > made;
        std::vector<ITrafficPattern*> droppedPatterns;
        for (ITrafficPattern* p : before.patterns)
            if (!after.patterns.count(p))
                droppedPatterns.push_back(p);
        ASSERT_LE(droppedPatterns.size(), 1u) << here;
        seen.drops += int(droppedPatterns.size());
        seen.patterns += s.made.size() > made ? 1 : 0;
        for (ITrafficPattern* p : droppedPatterns)
            for (const auto* r : after.requests)
                ASSERT_NE(r->source, p) << here << ": a pattern dropped while its request waits";
        std::vector<AIVehiclePlaceholder> kept;
        for (const auto& p : before.placeholders)
            if (std::find(droppedPatterns.begin(), droppedPatterns.end(), p.pattern) == droppedPatterns.end())
                kept.push_back(p);
        std::vector<AIVehiclePlaceholder> older(after.placeholders.begin(),
                                                after.placeholders.begin() +
                                                    std::min(after.placeholders.size(), kept.size()));
        size_t fresh = 0;
        if (patternMade) {
            ASSERT_EQ(s.made.size(), made + 1) << here;
            ITrafficPattern* p = s.made.back();
            // The key of the pattern made is the one the sequence moved to its end.
            ASSERT_FALSE(after.sequence.empty()) << here;
            const uint32_t key = after.sequence.back();
            ASSERT_EQ(before.sequence.front(), key) << here;
            auto* tp = static_cast<tmtest::TrafficTestPattern*>(p);
            const size_t base = std::min(after.placeholders.size(), kept.size());
            for (size_t i = base; i < after.placeholders.size(); ++i) {
                ASSERT_EQ(after.placeholders[i].pattern, p) << here;
                ++fresh;
            }
            ASSERT_EQ(fresh, DecisivePlaceholderModel(set, key, tp->lanes, tp->slotTotal, base)) << here;
            older.assign(after.placeholders.begin(), after.placeholders.begin() + base);
        } else {
            ASSERT_LE(after.placeholders.size(), kept.size()) << here;
            older = after.placeholders;
        }
        std::vector<size_t> taken;
        ASSERT_TRUE(DecisiveSubsequence(kept, older, DecisiveSamePlaceholder, &taken)) << here;
        ASSERT_LE(taken.size(), 1u) << here;
        seen.placeholders += int(taken.size());
        seen.refused += taken.size() == 1 && added == nullptr ? 1 : 0;
        for (size_t i : taken) {
            const AIVehiclePlaceholder& p = kept[i];
            const bVector3 d = p.pattern->GetSlotPosition(p.lane, p.slotIndex) - at;
            ASSERT_LT(d.x * d.x + d.y * d.y + d.z * d.z, 200.0f * 200.0f) << here << ": a placeholder taken from afar";
            if (added != nullptr) {
                ASSERT_EQ(added->source, p.pattern) << here;
                ASSERT_EQ(added->slotIndex, p.slotIndex) << here;
                ASSERT_EQ(added->lane, p.lane) << here;
                ASSERT_EQ(added->model, p.model) << here;
                ASSERT_EQ(added->flags, 2u | (p.laneRequest == 2 ? 8u : p.laneRequest == 1 ? 4u : 0u)) << here;
            } else {
                ASSERT_GE(inUse, s.F().spawnBudget) << here << ": a placeholder lost without a request";
            }
        }
        if (added != nullptr && added->source != nullptr) {
            ASSERT_EQ(taken.size(), 1u) << here << ": a pattern request without its placeholder";
        }

        // The spawn task.
        const DecisiveSnapshot beforeServe = DecisiveTake(s);
        s.manager->ServeSpawnRequests();
        ASSERT_NO_FATAL_FAILURE(DecisiveInvariants(s, here + " spawn"));
        // After the spawn task every car on loan is the manager's or waits for its request.
        for (IVehicle* v : s.factory.onLoan) {
            bool held = std::find(s.F().vehicles.begin(), s.F().vehicles.end(), v) != s.F().vehicles.end();
            for (const VehicleOrder& o : s.manager->Orders())
                for (const auto& r : s.F().requests)
                    held = held || (o.vehicle == v && r->ticket == o.serial);
            ASSERT_TRUE(held) << here << ": a car on loan for nobody";
        }
        const DecisiveSnapshot served = DecisiveTake(s);
        std::vector<size_t> servedGone;
        ASSERT_TRUE(DecisiveSubsequence(beforeServe.requests, served.requests,
                                        std::equal_to<const TrafficSpawnRequest*>(), &servedGone))
            << here;
        ASSERT_LE(servedGone.size(), 1u) << here;
        ASSERT_LE(served.vehicles.size(), beforeServe.vehicles.size() + servedGone.size()) << here;
        ASSERT_GE(served.vehicles.size(), beforeServe.vehicles.size()) << here;
        for (size_t i = 0; i < beforeServe.vehicles.size(); ++i)
            ASSERT_EQ(served.vehicles[i], beforeServe.vehicles[i]) << here;
        for (size_t i = beforeServe.vehicles.size(); i < served.vehicles.size(); ++i) {
            ASSERT_TRUE(s.Car(served.vehicles[i])->ai.active) << here << ": a car kept that was not placed";
            ++seen.placed;
            seen.patternCars += s.Car(served.vehicles[i])->ai.pattern != nullptr ? 1 : 0;
        }
        previousInUse = int(served.vehicles.size() + served.requests.size());
        for (auto& c : s.factory.made)
            if (c->ai.active)
                c->ai.activeTime += kDecisiveDt;
    }
    // The run went through every path it is meant to check.
    std::printf("%s: removed %d placed %d (pattern cars %d) patterns %d drops %d placeholders %d (most %zu) refused %d "
                "pattern requests waiting %zu reuses %zu\n",
                name.c_str(), seen.removed, seen.placed, seen.patternCars, seen.patterns, seen.drops, seen.placeholders,
                seen.mostPlaceholders, seen.refused, seen.waitingPatternRequests, s.factory.reuses);
    EXPECT_GT(seen.removed, 0) << name;
    EXPECT_GT(seen.placed, 0) << name;
    EXPECT_GT(seen.patternCars, 0) << name;
    EXPECT_GT(seen.patterns, 0) << name;
    EXPECT_GT(seen.drops, 0) << name;
    EXPECT_GT(seen.placeholders, 0) << name;
    *mostPlaceholders = std::max(*mostPlaceholders, seen.mostPlaceholders);
    EXPECT_GT(seen.waitingPatternRequests, 0u) << name;
}

TEST(AITrafficDecisive, SeededRunsKeepTheRules)
{
    size_t mostPlaceholders = 0;
    for (uint32_t seed : {1u, 2u, 3u, 17u, 99u, 2024u})
        ASSERT_NO_FATAL_FAILURE(DecisiveRun(seed, 6000, &mostPlaceholders)) << seed;
    EXPECT_EQ(mostPlaceholders, 51u) << "the runs reach the placeholder limit";
}

} // namespace
