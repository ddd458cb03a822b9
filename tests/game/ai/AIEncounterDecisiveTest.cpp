// The encounter manager against a plain model of its requests and active records: a few hundred
// seeded operations (creation, ordered and immediate, with repeated names; goals, targets,
// encounter targets, positions, despawn and waypoints; factory rounds that fill, fail or hold
// orders; vehicles leaving the world; flushes with and without the encounter bit; manager ticks),
// and after each the manager's lists equal the model's, field by field.
#include "game/ai/AIEncounterManager.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "tests/game/ai/AIEncounterTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <string>
#include <vector>

using enctest::EncounterScope;
using enctest::NameKey;

namespace {

// Creation draws from just five names, so several live encounters often share one. That makes the
// order of lookups among duplicates part of what is compared.
const char* const kEncounterModelNames[] = {"ann", "bob", "cyd", "dee", "eve"};

// One request as the model knows it: where its order stands.
struct ModelRequest {
    // A request goes from kNone to kOrdered in Tick, then to kDelivered or kFailed in
    // FactoryRound, and the next Tick takes it off the list. Flush puts a surviving request back
    // to kNone from whatever stage it had reached.
    enum Stage { kNone, kOrdered, kDelivered, kFailed };
    // Ties an order to its request, which the name can't do because names repeat. Ids start at 1,
    // so an order marked -1 matches no request.
    int id = 0;
    uint32_t nameKey = 0;
    uint32_t goalKey = 0;
    ISimable* target = nullptr;
    bool despawn = false;
    // A count is enough here: Compare checks how many waypoints there are, not where they lie.
    size_t waypoints = 0;
    Stage stage = kNone;
    int vehicle = -1; // index into the factory's cars once delivered
};

// What Compare expects of an encounter with a car. The name and the despawn flag are checked on
// the manager's record; goal, target and waypoints are checked on the car's AI.
struct ModelActive {
    uint32_t nameKey = 0;
    int vehicle = -1;
    bool despawn = false;
    uint32_t goalKey = 0;
    ISimable* target = nullptr;
    // A position target names no vehicle, so target is null although the AI's target is valid.
    // This flag tells that case from having no target at all.
    bool targetIsPosition = false;
    size_t waypoints = 0;
};

// An order on its way: whose it is (-1: nobody's any more) and whether the factory collected it.
struct ModelOrder {
    int request = -1;
    bool collected = false;
};

// Both lists keep the manager's order, because Compare walks them side by side with the manager's
// own. A change to where records are added or removed therefore has to be made on both sides.
class EncounterModel {
public:
    std::list<ModelRequest> requests;
    std::list<ModelActive> active;
    std::deque<ModelOrder> orders; // in filing order
    // Also the index of the next car. It must stay equal to the number of cars in the real
    // factory, since a model car is looked up there by index.
    int made = 0;                  // cars the factory made
    // Failures still to come. A queued order or an immediate creation uses one up, whichever is
    // served first, and a flush leaves the count alone.
    int failNext = 0;
    bool hold = false;
    int orphanCars = 0; // delivered for orders nobody holds, returned at the next tick
    std::vector<bool> offWorld; // by car

    // The first record in list order wins, and key 0 matches nothing. The setters in Operate try
    // this before FindRequest, so an active encounter hides a waiting request of the same name.
    ModelActive* FindActive(uint32_t key)
    {
        for (ModelActive& a : active)
            if (key != 0 && a.nameKey == key)
                return &a;
        return nullptr;
    }
    ModelRequest* FindRequest(uint32_t key)
    {
        for (ModelRequest& r : requests)
            if (key != 0 && r.nameKey == key)
                return &r;
        return nullptr;
    }
    // Returns the index before counting up: the first car is 0. The push keeps offWorld one entry
    // per car.
    int NewCar()
    {
        offWorld.push_back(false);
        return made++;
    }
    // Copies the request as it stands now, so goals, targets and waypoints set while it waited
    // carry over. The car is passed separately because an immediate creation has no delivered
    // request to read it from.
    ModelActive Activate(const ModelRequest& r, int car)
    {
        ModelActive a;
        a.nameKey = r.nameKey;
        a.vehicle = car;
        a.despawn = r.despawn;
        a.goalKey = r.goalKey;
        a.target = r.target;
        a.waypoints = r.waypoints;
        return a;
    }
    // The factory's round: collect every order, then (unless held) fill or fail them in order.
    void FactoryRound()
    {
        // Collecting comes before the hold check: a held order still counts as collected, and so
        // outlives a flush.
        for (ModelOrder& o : orders)
            o.collected = true;
        if (hold)
            return;
        // The oldest order meets a pending failure first. With failNext at 1 and three orders, the
        // first fails and the other two get cars.
        for (ModelOrder& o : orders) {
            const bool fails = failNext > 0;
            if (fails)
                --failNext;
            const int car = fails ? -1 : NewCar();
            // An order whose request was flushed is still filled and uses up a car, which then
            // waits as an orphan for the next tick.
            if (o.request < 0 && !fails)
                ++orphanCars;
            for (ModelRequest& r : requests)
                if (r.id == o.request) {
                    r.stage = fails ? ModelRequest::kFailed : ModelRequest::kDelivered;
                    r.vehicle = car;
                }
        }
        orders.clear();
    }
    // The manager's task: requests served in order, then finished encounters let go.
    void Tick()
    {
        orphanCars = 0;
        // Each request moves at most one stage per tick. One ordered here needs a factory round
        // and a further tick before it becomes active.
        for (auto it = requests.begin(); it != requests.end();) {
            ModelRequest& r = *it;
            if (r.stage == ModelRequest::kNone) {
                r.stage = ModelRequest::kOrdered;
                orders.push_back(ModelOrder{r.id, false});
                ++it;
            } else if (r.stage == ModelRequest::kFailed) {
                // A failed order ends its request; it is not filed again.
                it = requests.erase(it);
            } else if (r.stage == ModelRequest::kDelivered) {
                active.push_back(Activate(r, r.vehicle));
                it = requests.erase(it);
            } else {
                ++it;
            }
        }
        // Both conditions are needed: a car off the world without the despawn flag stays, and so
        // does a flagged car still on it.
        active.remove_if([this](const ModelActive& a) { return a.despawn && offWorld[size_t(a.vehicle)]; });
    }
    void Flush()
    {
        active.clear();
        orphanCars = 0;
        // Orders not yet collected are dropped; collected ones belong to nobody now.
        std::deque<ModelOrder> kept;
        // Example: one order is collected under hold, then a flush comes. The order stays with
        // request -1, and the next tick files a second one for the same request. Once the hold is
        // off, a round makes two cars: one orphan and one delivered.
        for (ModelOrder o : orders)
            if (o.collected) {
                o.request = -1;
                kept.push_back(o);
            }
        orders = kept;
        // Requests survive the flush and are ordered afresh at the next tick. A car already
        // delivered to one is given back, so its index is cleared too.
        for (ModelRequest& r : requests) {
            r.stage = ModelRequest::kNone;
            r.vehicle = -1;
        }
    }
};

// Applies each random operation to the real manager and to the model, then compares the two. Any
// operation added here must change both sides, or the next Compare fails.
class EncounterDecisiveRun {
public:
    explicit EncounterDecisiveRun(uint32_t seed) : mSeed(seed)
    {
        // Seeding before the first operation is drawn lets a failing seed and step be run again.
        bSetRandomSeed(seed);
        mTargets[0] = std::make_unique<enctest::EncounterCar>(Attrib::StringToKey("target_a"));
        mTargets[1] = std::make_unique<enctest::EncounterCar>(Attrib::StringToKey("target_b"));
    }

    void Run(int operations)
    {
        // An ASSERT in Compare returns from Compare alone, so the loop itself has to check for a
        // fatal failure. Going on would compare lists that no longer match.
        for (int step = 0; step < operations && !::testing::Test::HasFatalFailure(); ++step) {
            mLast = Operate();
            Compare(step);
        }
    }

private:
    uint32_t PickKey()
    {
        // About one pick in twelve is a name no encounter is created with, which exercises the
        // setters' "not found" result.
        if (bRandom(12) == 0)
            return NameKey("stranger");
        return NameKey(kEncounterModelNames[bRandom(5)]);
    }
    ISimable* PickTarget()
    {
        const int i = bRandom(3);
        return i == 2 ? static_cast<ISimable*>(&s.player->car) : mTargets[size_t(i)].get();
    }
    // Relies on the model numbering cars in the order the factory makes them.
    IVehicle* CarVehicle(int index) { return &s.factory.made[size_t(index)]->vehicle; }
    ISimable* CarSimable(int index) { return s.factory.made[size_t(index)].get(); }

    std::string Operate()
    {
        // The limits below are cumulative shares of 100: creation takes 0 to 15 (16%), a tick 16
        // to 35 (20%), and so on up to the last 3%.
        const int op = bRandom(100);
        if (op < 16) {
            const char* name = kEncounterModelNames[bRandom(5)];
            const bool immediate = bRandom(4) == 0;
            // Goals given at creation are 100 to 104 and those set later 200 to 204, so a lost
            // update shows up as a different value.
            const uint32_t goal = 100 + uint32_t(bRandom(5));
            ISimable* target = bRandom(2) == 0 ? PickTarget() : nullptr;
            const bVector3 at{float(bRandom(200)) + 1.0f, 0.0f, float(bRandom(200))};
            // True is expected even when a pending failure leaves an immediate creation without a
            // car.
            EXPECT_TRUE(s.manager->CreateEncounter(name, goal, 0, Attrib::StringToKey("bmwm3gtr"), at,
                                                   bVector3{0, 0, 1}, target, immediate));
            ModelRequest r;
            r.id = ++mNextId;
            r.nameKey = NameKey(name);
            r.goalKey = goal;
            r.target = target;
            if (immediate) {
                // An immediate creation skips the order queue and ignores hold, but does use up a
                // pending failure. With failNext at 1 and two orders waiting, it is this creation
                // that fails and both orders later get cars.
                if (m.failNext > 0) {
                    --m.failNext;
                } else {
                    const int car = m.NewCar();
                    m.active.push_back(m.Activate(r, car));
                }
            } else {
                m.requests.push_back(r);
            }
            return std::string("create ") + name + (immediate ? " now" : "");
        }
        if (op < 36) {
            // The same order as in Tick: requests first, then finished encounters.
            s.manager->ServiceRequests();
            s.manager->ReleaseFinished();
            m.Tick();
            return "tick";
        }
        if (op < 50) {
            s.factory.Update();
            m.FactoryRound();
            return "factory round";
        }
        if (op < 54) {
            // Assigns from right to left: the factory's flag is flipped, then copied to the model.
            m.hold = s.factory.hold = !s.factory.hold;
            return "hold toggled";
        }
        if (op < 57) {
            ++s.factory.failNext;
            ++m.failNext;
            return "fail next";
        }
        if (op < 62) {
            const uint32_t key = PickKey();
            const uint32_t goal = 200 + uint32_t(bRandom(5));
            bool found = true;
            if (ModelActive* a = m.FindActive(key))
                a->goalKey = goal;
            else if (ModelRequest* r = m.FindRequest(key))
                r->goalKey = goal;
            else
                found = false;
            EXPECT_EQ(s.manager->SetEncounterGoal(key, goal), found);
            return "goal";
        }
        if (op < 67) {
            const uint32_t key = PickKey();
            ISimable* target = PickTarget();
            bool found = true;
            if (ModelActive* a = m.FindActive(key)) {
                a->target = target;
                a->targetIsPosition = false;
            } else if (ModelRequest* r = m.FindRequest(key)) {
                r->target = target;
            } else {
                found = false;
            }
            EXPECT_EQ(s.manager->SetEncounterTarget(key, target), found);
            return "target";
        }
        if (op < 71) {
            const uint32_t key = PickKey(), other = PickKey();
            bool found = false;
            // The encounter aimed at must already be active, since a waiting request has no car to
            // offer. The one doing the aiming may be either. Both keys can be the same, and then
            // the encounter targets its own car.
            if (ModelActive* o = m.FindActive(other)) {
                ISimable* target = CarSimable(o->vehicle);
                found = true;
                if (ModelActive* a = m.FindActive(key)) {
                    a->target = target;
                    a->targetIsPosition = false;
                } else if (ModelRequest* r = m.FindRequest(key)) {
                    r->target = target;
                } else {
                    found = false;
                }
            }
            EXPECT_EQ(s.manager->SetEncounterTargetEncounter(key, other), found);
            return "target encounter";
        }
        if (op < 74) {
            const uint32_t key = PickKey();
            // Unlike the other setters, this one reaches active encounters alone; for a waiting
            // request it returns false and changes nothing.
            ModelActive* a = m.FindActive(key);
            if (a != nullptr) {
                a->target = nullptr;
                a->targetIsPosition = true;
            }
            EXPECT_EQ(s.manager->SetEncounterTargetPosition(key, bVector3{5, 0, 5}), a != nullptr);
            return "target position";
        }
        if (op < 80) {
            const uint32_t key = PickKey();
            const bool flag = bRandom(3) != 0;
            bool found = true;
            if (ModelActive* a = m.FindActive(key))
                a->despawn = flag;
            else if (ModelRequest* r = m.FindRequest(key))
                r->despawn = flag;
            else
                found = false;
            EXPECT_EQ(s.manager->SetEncounterDespawn(key, flag), found);
            return "despawn";
        }
        if (op < 86) {
            const uint32_t key = PickKey();
            const bool clear = bRandom(4) == 0;
            bool found = true;
            if (ModelActive* a = m.FindActive(key))
                a->waypoints = clear ? 0 : a->waypoints + 1;
            else if (ModelRequest* r = m.FindRequest(key))
                r->waypoints = clear ? 0 : r->waypoints + 1;
            else
                found = false;
            EXPECT_EQ(clear ? s.manager->ClearEncounterWaypoints(key)
                            : s.manager->AddEncounterWaypoint(key, bVector3{1, 0, 1}),
                      found);
            return clear ? "clear waypoints" : "add waypoint";
        }
        if (op < 92) {
            // Leaves before drawing an index, as there is no car to choose from.
            if (m.active.empty())
                return "nothing to move";
            auto it = m.active.begin();
            std::advance(it, bRandom(int(m.active.size())));
            const bool off = !m.offWorld[size_t(it->vehicle)];
            m.offWorld[size_t(it->vehicle)] = off;
            // An x of 20000 counts as off the world and 50 as on it. The move releases nothing by
            // itself; the next tick does, if the despawn flag is set.
            s.factory.made[size_t(it->vehicle)]->body.position.x = off ? 20000.0f : 50.0f;
            return off ? "off the world" : "back on the world";
        }
        if (op < 97) {
            s.manager->Flush(AIEncounterManager::kFlushEncounters);
            m.Flush();
            return "flush";
        }
        // The model is left untouched, so Compare requires that this flush changed nothing.
        s.manager->Flush(0x8 | 0x100);
        return "flush of other vehicles";
    }

    void Compare(int step)
    {
        const std::string where = "seed " + std::to_string(mSeed) + " step " + std::to_string(step) + " (" + mLast + ")";
        const auto& requests = s.manager->Requests();
        // The sizes must match before the walk, or the model's iterator would run past its end.
        ASSERT_EQ(requests.size(), m.requests.size()) << where;
        auto mr = m.requests.begin();
        for (const EncounterRequest& r : requests) {
            EXPECT_EQ(r.nameKey, mr->nameKey) << where;
            EXPECT_EQ(r.goalKey, mr->goalKey) << where;
            EXPECT_EQ(r.target, mr->target) << where;
            EXPECT_EQ(r.despawn, mr->despawn) << where;
            EXPECT_EQ(r.waypoints.size(), mr->waypoints) << where;
            // The handle is held from the tick that files the order until the request is removed
            // or flushed, even after delivery or failure.
            EXPECT_EQ(r.dealerHandle != EncounterRequest::kNoDealerRequest, mr->stage != ModelRequest::kNone) << where;
            // A delivered car does not show on the request: the tick that takes it up also moves
            // the encounter to the active list.
            EXPECT_EQ(r.vehicle, nullptr) << where;
            ++mr;
        }
        const auto& active = s.manager->Active();
        ASSERT_EQ(active.size(), m.active.size()) << where;
        ASSERT_EQ(s.factory.made.size(), size_t(m.made)) << where;
        auto ma = m.active.begin();
        for (const ActiveEncounter& a : active) {
            EXPECT_EQ(a.nameKey, ma->nameKey) << where;
            EXPECT_EQ(a.despawn, ma->despawn) << where;
            // Fatal, because the AI read next belongs to the model's car; with another vehicle the
            // checks below would describe the wrong one.
            ASSERT_EQ(a.vehicle, CarVehicle(ma->vehicle)) << where;
            const enctest::EncounterAI& ai = s.factory.made[size_t(ma->vehicle)]->ai;
            EXPECT_TRUE(ai.active) << where;
            EXPECT_EQ(ai.goal, ma->goalKey) << where;
            EXPECT_EQ(ai.target.GetTargetVehicle(), ma->target) << where;
            EXPECT_EQ(ai.target.IsValid(), ma->target != nullptr || ma->targetIsPosition) << where;
            EXPECT_EQ(ai.waypoints.size(), ma->waypoints) << where;
            EXPECT_TRUE(s.factory.IsOnLoan(a.vehicle)) << where;
            ++ma;
        }
        // The cars on loan: the active encounters', the delivered requests' and the deliveries
        // nobody holds any more (returned at the next tick); nothing leaks or is returned twice.
        size_t delivered = 0;
        for (const ModelRequest& r : m.requests)
            delivered += r.stage == ModelRequest::kDelivered ? 1 : 0;
        // For example, 3 active encounters, 1 delivered request and 2 orphans make 6 cars on loan.
        EXPECT_EQ(s.factory.onLoan.size(), m.active.size() + delivered + size_t(m.orphanCars)) << where;
        EXPECT_EQ(s.manager->Attached().size(), m.active.size()) << where;
        EXPECT_EQ(s.factory.doubleReturns, 0) << where;
        // Lookups by key reach the first active record.
        for (const char* name : kEncounterModelNames) {
            // A name that has just a waiting request yields null here, as no car is active for it.
            ModelActive* first = m.FindActive(NameKey(name));
            EXPECT_EQ(s.manager->GetEncounterVehicle(NameKey(name)), first != nullptr ? CarVehicle(first->vehicle) : nullptr)
                << where;
        }
    }

    uint32_t mSeed;
    EncounterScope s;
    EncounterModel m;
    std::unique_ptr<enctest::EncounterCar> mTargets[2];
    int mNextId = 0;
    std::string mLast;
};

} // namespace

TEST(AIEncounterDecisive, SeededOperationsKeepTheManagerEqualToTheModel)
{
    for (const uint32_t seed : {1u, 29u, 4711u, 90210u}) {
        // Built inside the loop, so each seed starts with a fresh manager, factory and model, and
        // the previous ones are gone by then.
        EncounterDecisiveRun run(seed);
        run.Run(400);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
