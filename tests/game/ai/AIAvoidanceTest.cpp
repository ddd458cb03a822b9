// Avoidance records and the manager that lists each record's overlapping neighbours.
#include "game/ai/AIAvoidable.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace aiavoid_test {

// A record whose circle the test sets.
struct Square : AIAvoidable {
    Square(float x, float z, float r, const UCOM::IUnknown* owner = nullptr) : AIAvoidable(owner), c{x, 0.0f, z}, r(r)
    {
    }
    bool GetShape(bVector3* position, float* radius) const override
    {
        if (!valid)
            return false;
        *position = c;
        *radius = r;
        return true;
    }
    bVector3 c;
    float r;
    bool valid = true;
};

struct OnlineStandIn : IOnline {
    bool IsGameActive() override { return active; }
    bool active = false;
};

std::set<const AIAvoidable*> NeighbourSet(const AIAvoidable& a)
{
    return std::set<const AIAvoidable*>(a.GetNeighbours().begin(), a.GetNeighbours().end());
}

bool Lists(const AIAvoidable& a, const AIAvoidable& b)
{
    const auto& n = a.GetNeighbours();
    return std::find(n.begin(), n.end(), &b) != n.end();
}

// Closed overlap of the two squares on both axes.
bool SquaresOverlap(const Square& a, const Square& b)
{
    return a.c.x - a.r <= b.c.x + b.r && b.c.x - b.r <= a.c.x + a.r && a.c.z - a.r <= b.c.z + b.r &&
           b.c.z - b.r <= a.c.z + a.r;
}

class AIAvoidance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(AIAvoidable::Count(), 0) << "another test left avoidance records alive"; }
    void TearDown() override { Seam<IOnline>::Install(nullptr); }
    static void Update() { AIAvoidableManager::UpdateAvoidance(4.0f / 60.0f); }
};

TEST_F(AIAvoidance, RecordsJoinTheGlobalListInConstructionOrderAndLeaveIt)
{
    auto a = std::make_unique<Square>(0.0f, 0.0f, 1.0f);
    auto b = std::make_unique<Square>(0.0f, 0.0f, 1.0f);
    auto c = std::make_unique<Square>(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(AIAvoidable::Count(), 3);
    EXPECT_EQ(AIAvoidable::First(), a.get());
    EXPECT_EQ(a->Next(), b.get());
    EXPECT_EQ(b->Next(), c.get());
    EXPECT_EQ(c->Next(), nullptr);
    EXPECT_TRUE(a->GetNeighbours().empty());
    EXPECT_FALSE(a->HasSweepRecord());
    b.reset();
    EXPECT_EQ(AIAvoidable::Count(), 2);
    EXPECT_EQ(a->Next(), c.get());
    a.reset();
    EXPECT_EQ(AIAvoidable::First(), c.get());
}

TEST_F(AIAvoidance, OneRecordAloneHasNoNeighbours)
{
    Square only(5.0f, 5.0f, 20.0f);
    Update();
    EXPECT_TRUE(only.HasSweepRecord());
    EXPECT_TRUE(only.GetNeighbours().empty());
}

TEST_F(AIAvoidance, OnTheSecondAxisTouchingSquaresOverlap)
{
    // A and B overlap on the swept axis and touch exactly on the other one (A's max equals B's
    // min). Three more records, far apart on the swept axis but stacked on the other, make the
    // other axis the more crowded one so it is not swept.
    struct Case {
        const char* name;
        bool touchOnZ;
        AIAvoidableManager::Axis swept;
    } cases[] = {{"touching on z, x swept", true, AIAvoidableManager::Axis::kX},
                 {"touching on x, z swept", false, AIAvoidableManager::Axis::kZ}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // (along the swept axis, along the other axis)
        auto at = [&](float along, float across, float r) {
            return k.touchOnZ ? std::make_unique<Square>(along, across, r) : std::make_unique<Square>(across, along, r);
        };
        auto a = at(0.0f, 0.0f, 1.0f);
        auto b = at(1.0f, 2.0f, 1.0f);
        std::vector<std::unique_ptr<Square>> stack;
        for (int i = 1; i <= 3; ++i)
            stack.push_back(at(100.0f * float(i), 0.0f, 1.0f));
        Update(); // the first update places everything; the straddle counts start with the second
        Update();
        EXPECT_EQ(AIAvoidableManager::LastSweptAxis(), k.swept);
        EXPECT_TRUE(Lists(*a, *b));
        EXPECT_TRUE(Lists(*b, *a));
        EXPECT_EQ(a->GetNeighbours().size(), 1u);
        for (const auto& s : stack)
            EXPECT_TRUE(s->GetNeighbours().empty());
        // Apart by the smallest step on the other axis, they no longer overlap.
        Square& far = *b;
        float& across = k.touchOnZ ? far.c.z : far.c.x;
        across = std::nextafter(across, 10.0f);
        Update();
        EXPECT_EQ(AIAvoidableManager::LastSweptAxis(), k.swept);
        EXPECT_TRUE(a->GetNeighbours().empty());
    }
}

TEST_F(AIAvoidance, AnUnusableShapeDropsTheSweepRecordAndEveryNeighbourLink)
{
    struct Case {
        const char* name;
        bool valid;
        float radius;
        float x;
    } cases[] = {
        {"no shape", false, 1.0f, 1.0f},
        {"negative radius", true, -1.0f, 1.0f},
        {"radius not a number", true, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"infinite radius", true, std::numeric_limits<float>::infinity(), 1.0f},
        {"centre not finite", true, 1.0f, std::numeric_limits<float>::infinity()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Square a(0.0f, 0.0f, 2.0f), b(1.0f, 1.0f, 2.0f), c(-1.0f, 0.5f, 2.0f);
        Update();
        ASSERT_EQ(NeighbourSet(b), (std::set<const AIAvoidable*>{&a, &c}));
        b.valid = k.valid;
        b.r = k.radius;
        b.c.x = k.x;
        Update();
        EXPECT_FALSE(b.HasSweepRecord());
        EXPECT_TRUE(b.GetNeighbours().empty());
        EXPECT_EQ(NeighbourSet(a), (std::set<const AIAvoidable*>{&c}));
        EXPECT_EQ(NeighbourSet(c), (std::set<const AIAvoidable*>{&a}));
        // Usable again: back on the lists at the next update.
        b.valid = true;
        b.r = 2.0f;
        b.c.x = 1.0f;
        Update();
        EXPECT_TRUE(b.HasSweepRecord());
        EXPECT_EQ(NeighbourSet(b), (std::set<const AIAvoidable*>{&a, &c}));
    }
}

TEST_F(AIAvoidance, AZeroRadiusRecordIsAPointOnTheLists)
{
    // Its two endpoints on each axis have equal values; the walk from its min must still end at
    // its own max, so records placed after it on the lists are not mistaken for neighbours.
    Square point(50.0f, 50.0f, 0.0f);
    Square around(49.0f, 49.5f, 2.0f);
    Square later(60.0f, 60.0f, 1.0f), last(70.0f, 70.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        Update();
        EXPECT_EQ(NeighbourSet(point), (std::set<const AIAvoidable*>{&around}));
        EXPECT_TRUE(later.GetNeighbours().empty());
        EXPECT_TRUE(last.GetNeighbours().empty());
    }
}

TEST_F(AIAvoidance, DestroyingARecordRemovesItFromEveryNeighbourList)
{
    auto a = std::make_unique<Square>(0.0f, 0.0f, 3.0f);
    auto b = std::make_unique<Square>(1.0f, 1.0f, 3.0f);
    auto c = std::make_unique<Square>(2.0f, -1.0f, 3.0f);
    Update();
    ASSERT_EQ(NeighbourSet(*a), (std::set<const AIAvoidable*>{b.get(), c.get()}));
    const AIAvoidable* gone = b.get();
    b.reset();
    EXPECT_EQ(NeighbourSet(*a), (std::set<const AIAvoidable*>{c.get()}));
    EXPECT_EQ(NeighbourSet(*c), (std::set<const AIAvoidable*>{a.get()}));
    for (const AIAvoidable* r = AIAvoidable::First(); r != nullptr; r = r->Next())
        EXPECT_NE(r, gone);
    Update();
    EXPECT_EQ(NeighbourSet(*a), (std::set<const AIAvoidable*>{c.get()}));
}

TEST_F(AIAvoidance, DuringAnOnlineGameTheListsAreNeitherUpdatedNorCleared)
{
    OnlineStandIn online;
    Seam<IOnline>::Install(&online);
    Square a(0.0f, 0.0f, 2.0f), b(1.0f, 0.0f, 2.0f);
    Update();
    ASSERT_TRUE(Lists(a, b));
    online.active = true;
    b.c.x = 500.0f;
    const uint64_t updates = AIAvoidableManager::UpdateCount();
    Update();
    EXPECT_EQ(AIAvoidableManager::UpdateCount(), updates);
    EXPECT_TRUE(Lists(a, b));
    EXPECT_TRUE(Lists(b, a));
    Square fresh(0.5f, 0.0f, 2.0f);
    Update();
    EXPECT_FALSE(fresh.HasSweepRecord());
    online.active = false;
    Update();
    EXPECT_EQ(NeighbourSet(a), (std::set<const AIAvoidable*>{&fresh}));
    EXPECT_TRUE(b.GetNeighbours().empty());
}

// The decisive check: seeded squares move, grow, shrink, turn unusable, appear and disappear;
// after every update each record's neighbours are exactly the others whose squares overlap its
// own (closed intervals), each listed once, and the global list keeps construction order.
TEST_F(AIAvoidance, EveryUpdateListsExactlyTheOverlappingSquares)
{
    for (uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Floats on a fine random grid: ties between different squares' ends stay unlikely.
        auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() >> 8) * (1.0f / 16777216.0f); };
        std::vector<std::unique_ptr<Square>> live;
        auto add = [&] {
            live.push_back(std::make_unique<Square>(uniform(0, 300), uniform(0, 300), uniform(0.5f, 25)));
        };
        for (int i = 0; i < 60; ++i)
            add();
        size_t checkedPairs = 0;
        for (int step = 0; step < 150; ++step) {
            for (auto& s : live) {
                s->c.x += uniform(-4, 4);
                s->c.z += uniform(-4, 4);
                if (rng() % 10 == 0)
                    s->r = uniform(0.0f, 25);
                if (rng() % 20 == 0)
                    s->valid = !s->valid;
            }
            if (rng() % 3 == 0 && live.size() < 90)
                add();
            if (rng() % 3 == 0 && !live.empty())
                live.erase(live.begin() + long(rng() % live.size()));
            Update();

            ASSERT_EQ(AIAvoidable::Count(), int(live.size()));
            const AIAvoidable* r = AIAvoidable::First();
            for (const auto& s : live) {
                ASSERT_EQ(r, s.get());
                r = r->Next();
            }
            for (const auto& a : live) {
                std::set<const AIAvoidable*> expected;
                for (const auto& b : live)
                    if (b != a && a->valid && b->valid && SquaresOverlap(*a, *b))
                        expected.insert(b.get());
                EXPECT_EQ(a->HasSweepRecord(), a->valid);
                EXPECT_EQ(a->GetNeighbours().size(), expected.size()) << "each neighbour once";
                ASSERT_EQ(NeighbourSet(*a), expected) << "step " << step;
                checkedPairs += expected.size();
            }
        }
        EXPECT_GT(checkedPairs, 1000u) << "the squares must meet often for the check to mean anything";
    }
}

// The neighbour lists in their order: every update's lists (each record's neighbours by the
// order the records were made in) folded into one hash per run, with the swept axis. The coarse
// grids make equal ends common, so the order that equal values keep on the lists shows too.
TEST_F(AIAvoidance, EveryNeighbourListKeepsItsRecordedOrder)
{
    struct Case {
        uint32_t seed;
        float grid; // positions and radii are whole multiples of this
        int start, most;
        uint64_t hash;
    };
    const Case cases[] = {
        {3u, 1.0f, 40, 70, 0xd6b46cdc840bafa2ull},
        {11u, 0.25f, 80, 130, 0xfb6e3f4a9a88150aull},
        {2027u, 1.0f / 4096.0f, 120, 160, 0x06a1c07fc16adec4ull},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seed);
        std::mt19937 rng(k.seed);
        auto cell = [&](int lo, int hi) { return k.grid * float(lo + int(rng() % uint32_t(hi - lo + 1))); };
        struct Made {
            std::unique_ptr<Square> square;
            uint32_t id;
        };
        std::vector<Made> live;
        uint32_t made = 0;
        auto add = [&] {
            const int span = int(200.0f / k.grid);
            live.push_back(Made{std::make_unique<Square>(cell(0, span), cell(0, span), cell(0, int(18.0f / k.grid))),
                                made++});
        };
        for (int i = 0; i < k.start; ++i)
            add();
        uint64_t hash = 14695981039346656037ull;
        auto fold = [&](uint64_t v) {
            for (int b = 0; b < 8; ++b) {
                hash ^= (v >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        };
        for (int step = 0; step < 120; ++step) {
            for (Made& m : live) {
                Square& s = *m.square;
                const int dx = int(rng() % 9) - 4, dz = int(rng() % 9) - 4;
                s.c.x += k.grid * float(dx * std::max(1, int(1.0f / k.grid) / 4));
                s.c.z += k.grid * float(dz * std::max(1, int(1.0f / k.grid) / 4));
                if (rng() % 12 == 0)
                    s.r = cell(0, int(18.0f / k.grid));
                if (rng() % 25 == 0)
                    s.valid = !s.valid;
            }
            if (rng() % 3 == 0 && int(live.size()) < k.most)
                add();
            if (rng() % 4 == 0 && !live.empty())
                live.erase(live.begin() + long(rng() % live.size()));
            Update();
            fold(uint64_t(AIAvoidableManager::LastSweptAxis()));
            for (const Made& m : live) {
                fold(0xffffffffull);
                for (const AIAvoidable* n : m.square->GetNeighbours()) {
                    const auto it = std::find_if(live.begin(), live.end(),
                                                 [&](const Made& o) { return o.square.get() == n; });
                    ASSERT_NE(it, live.end());
                    fold(it->id);
                }
            }
        }
        EXPECT_EQ(hash, k.hash) << std::hex << "0x" << hash;
    }
}

TEST_F(AIAvoidance, TheManagerIsMadeByNameAndUpdatesOnEveryFourthTick)
{
    ASSERT_TRUE(Sim::Start(0, 0));
    Sim::IActivity* made = Sim::CreateActivity(UCrc32::HashString("AIAvoidableManager"), Sim::Param{});
    ASSERT_NE(made, nullptr);
    auto* manager = static_cast<AIAvoidableManager*>(made);
    const Sim::TaskNode* task = Sim::FindTask(manager->TaskHandle());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->phase, 10);
    EXPECT_EQ(task->rate, 0.25f);
    EXPECT_EQ(task->flags & Sim::TaskNode::kModeMask, int32_t(Sim::TASK_PER_TICK));
    EXPECT_FALSE(manager->OnTask(manager->TaskHandle() + 1, 0.0f));

    Square a(0.0f, 0.0f, 2.0f), b(1.0f, 0.0f, 2.0f);
    const uint64_t updates = AIAvoidableManager::UpdateCount();
    for (int tick = 1; tick <= 8; ++tick) {
        Sim::RunTaskList(AIAvoidableManager::kTaskPhase, 1.0f / 60.0f, 0.0f);
        // Listed at the run of the fourth tick; b moves away then, which only the next run, on
        // the eighth tick, sees.
        EXPECT_EQ(Lists(a, b), tick >= 4 && tick < 8) << "tick " << tick;
        if (tick == 4)
            b.c.x = 100.0f;
    }
    EXPECT_EQ(AIAvoidableManager::UpdateCount() - updates, 2u);
    const int32_t handle = manager->TaskHandle();
    made->Release();
    Sim::Activity::Garbage().Flush();
    const Sim::TaskNode* after = Sim::FindTask(handle);
    EXPECT_TRUE(after == nullptr || (after->flags & Sim::TaskNode::kRemoved) != 0) << "the task leaves with it";
    Sim::Stop();
}

// ---- FindOverlappingVehicle on AI vehicles ----

// Half extents: 1 m to the side, 0.7 m up, 2.2 m forward; turned, it faces +x.
using Body = aitest::Body;

// Standing, driver class 1; its speed and activation state stay as they are.
struct Vehicle : aitest::Vehicle {
    Vehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable)
    {
        keepsSpeed = false;
        keepsActivationState = false;
    }
};

using Car = aitest::CarOf<Body, Vehicle>;
using DriverAI = aitest::AI;

class AIAvoidanceVehicles : public AIAvoidance {
protected:
    void SetUp() override
    {
        AIAvoidance::SetUp();
        ASSERT_TRUE(Sim::Start(0, 0));
    }
    void TearDown() override
    {
        ais.clear();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
        AIAvoidance::TearDown();
    }
    Car* MakeCar(float x, float z)
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AIAvoidanceTestVehicle");
        Car* car = new Car;
        car->body.position = bVector3{x, 0.0f, z};
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        ais.push_back(std::make_unique<DriverAI>(params));
        return car;
    }
    std::vector<std::unique_ptr<DriverAI>> ais;
};

TEST_F(AIAvoidanceVehicles, AnAIVehicleIsAvoidableAndListsItsNeighboursSimables)
{
    Car* own = MakeCar(0.0f, 0.0f);
    Car* near = MakeCar(30.0f, 0.0f); // within the 20 m avoidance squares
    Car* far = MakeCar(100.0f, 0.0f);
    Update();
    ISimable* out[4] = {};
    ASSERT_EQ(ais[0]->GetAvoidable(out, 4), 1);
    EXPECT_EQ(out[0], static_cast<ISimable*>(near));
    EXPECT_EQ(ais[0]->GetAvoidable(out, 0), 0);
    EXPECT_EQ(ais[0]->GetAvoidableRecord(), static_cast<const AIAvoidable*>(ais[0].get()));
    EXPECT_EQ(ais[2]->GetAvoidable(out, 4), 0);
    (void)own, (void)far;
    // Not avoidable: off the lists, and so nobody's neighbour, at the next update.
    ais[1]->SetAvoidable(false);
    Update();
    EXPECT_FALSE(ais[1]->HasSweepRecord());
    EXPECT_EQ(ais[0]->GetAvoidable(out, 4), 0);
}

TEST_F(AIAvoidanceVehicles, FindOverlappingVehicleTestsTheCollisionBoxesGrownByTheMargin)
{
    // The other car stands 3 m to the side: a 1 m gap between the two boxes (1 m half widths).
    struct Case {
        const char* name;
        bool turned;      // the other car faces +x: 2.2 m of it reach toward ours
        float margin;
        bool accept;
        bool withProp;    // an avoidable record that is no vehicle overlaps ours too
        bool expectFound;
    } cases[] = {
        {"apart", false, 0.0f, true, false, false},
        {"a margin short of the gap", false, 0.9f, true, false, false},
        {"a margin that closes the gap", false, 1.1f, true, false, true},
        {"turned toward ours", true, 0.0f, true, false, true},
        {"refused by the caller", true, 0.0f, false, false, false},
        {"a prop is no vehicle", false, 0.0f, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Car* own = MakeCar(0.0f, 0.0f);
        Car* other = MakeCar(3.0f, 0.0f);
        other->body.turned = k.turned;
        std::unique_ptr<Square> prop;
        if (k.withProp)
            prop = std::make_unique<Square>(0.0f, 0.0f, 1.0f);
        Update();
        int asked = 0;
        auto accept = [&](IVehicle* v) {
            ++asked;
            EXPECT_EQ(v, &other->vehicle);
            return k.accept;
        };
        IVehicle* found = FindOverlappingVehicle(&own->vehicle, k.margin, accept);
        EXPECT_EQ(found, k.expectFound ? &other->vehicle : nullptr);
        EXPECT_EQ(asked, 1) << "the one other vehicle is offered once; the own and the prop never";
        if (k.accept) {
            // Without a filter the answer is the same as with one that takes every vehicle.
            EXPECT_EQ(FindOverlappingVehicle(&own->vehicle, k.margin), found);
            // Asked from the other side, the margin grows our car instead.
            EXPECT_EQ(FindOverlappingVehicle(&other->vehicle, k.margin) != nullptr, k.expectFound);
        }
        prop.reset();
        ais.clear();
        PhysicsObject::Garbage().DestroyAll();
    }
}

TEST_F(AIAvoidanceVehicles, FindOverlappingVehicleWithoutAnAIOrNeighboursFindsNothing)
{
    Car* own = MakeCar(0.0f, 0.0f);
    EXPECT_EQ(FindOverlappingVehicle(&own->vehicle, 5.0f), nullptr) << "no update has listed anything";
    EXPECT_EQ(FindOverlappingVehicle(nullptr, 5.0f), nullptr);
    Car* bare = new Car; // a vehicle without an AI behaviour
    EXPECT_EQ(FindOverlappingVehicle(&bare->vehicle, 5.0f), nullptr);
}

} // namespace aiavoid_test
