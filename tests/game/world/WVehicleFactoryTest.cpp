// The vehicle factory: dealers' orders, one delivery per tick, the cache of returned vehicles
// (exact and loose matches, helicopters never cached), cache-only orders, and the flush message;
// and seeded orders from three dealers against a plain model of states, statuses and the cache.
#include "game/world/WVehicleFactory.h"

#include "../engine/ScopedSeam.h"
#include "../engine/TestAttributeDatabase.h"
#include "../engine/events/EventTestSupport.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// The AI of a factory-built car: records its resets (goals set to the empty key) and the goals
// it was given.
class FactoryCarAI final : public UCOM::Object, public IVehicleAI {
public:
    // Object's count argument equals the number of interface bases built with this: one here,
    // three in Car.
    FactoryCarAI() : UCOM::Object(1), IVehicleAI(this) {}
    void SetGoal(uint32_t key) override
    {
        // The key is stored before it is classified. The conditional picks which counter the
        // increment applies to, so SetGoal(0) raises resets and a nonzero key raises goalsSet.
        goal = key;
        ++(key == 0 ? resets : goalsSet);
    }
    int resets = 0;
    int goalsSet = 0;
    // Starts nonzero so that a goal of 0 seen later proves that SetGoal(0) was called, not that
    // the AI was left untouched.
    uint32_t goal = 0x5EED; // a goal left from an earlier life
};

// A vehicle as the factory sees it.
class Car final : public UCOM::Object, public IVehicle, public simtest::QuietSimable, public IAttachable {
public:
    Car(uint32_t vehicleClass, const Attrib::Instance& attributes)
        : UCOM::Object(3), IVehicle(this), simtest::QuietSimable(this), IAttachable(this), fClass(vehicleClass),
          fAttributes(attributes), fLinks(this)
    {
    }
    // IVehicle
    ISimable* GetSimable() override { return this; }
    uint32_t GetVehicleClass() const override { return fClass; }
    bool IsLoading() const override { return loading; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return &ai; }
    const Attrib::Instance& GetAttributes() const override { return fAttributes; }
    void SetDriverClass(int d) override { driverClass = d; }
    int GetDriverClass() const override { return driverClass; }
    // ISimable
    HSIMABLE GetHandle() const override { return 0; }
    int GetAttachments(ISimable**, int) override { return 0; }
    // Just records the call. The car stays in Builder's list, so a test can still read the flag
    // after the factory has killed the vehicle.
    void Kill() override { killed = true; }
    // IAttachable
    bool Attach(UCOM::IUnknown* o) override { return fLinks.Attach(o); }
    bool Detach(UCOM::IUnknown* o) override { return fLinks.Detach(o); }
    bool IsAttached(const UCOM::IUnknown* o) const override { return fLinks.IsAttached(o); }
    const Sim::Attachments* GetAttachments() const override { return &fLinks; }

    bool loading = false;
    bool killed = false;
    // Holds -1 until Builder copies in the class from the order, so a car that never received one
    // stands out.
    int driverClass = -1;
    FactoryCarAI ai;

private:
    uint32_t fClass;
    Attrib::Instance fAttributes;
    // Declared last, so it is destroyed first, while the car's other members still exist.
    Sim::Attachments fLinks;
};

// The physics-object factory: builds a car of the requested collection.
struct Builder : IPhysics {
    // Returning null is how a test makes a build fail; the order then carries kNothingBuilt.
    // Otherwise the model key decides the vehicle class: chopperModel gives CHOPPER, any other key
    // CAR. The caller gets a plain pointer, and the car remains owned by the list here.
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* params) override
    {
        if (classKey != VehicleParams::kVehicleClass || refuse)
            return nullptr;
        const auto* p = static_cast<const VehicleParams*>(params);
        cars.push_back(std::make_unique<Car>(p->modelKey == chopperModel ? UCrc32::HashString("CHOPPER")
                                                                         : UCrc32::HashString("CAR"),
                                             p->vehicleAttributes));
        cars.back()->driverClass = int(p->driverClass);
        cars.back()->loading = loadNew;
        return cars.back().get();
    }
    // Cars in the order they were built, so cars[0] is the first one. Growth of the vector moves
    // the owning pointers and not the cars, so the addresses held by the cache, dealers and tests
    // stay valid.
    std::vector<std::unique_ptr<Car>> cars;
    uint32_t chopperModel = 0;
    bool refuse = false;
    // Copied into each new car at build time; changing it later does not affect cars already
    // built.
    bool loadNew = false;
};

class Owner final : public UCOM::Object, public IVehicleCache {
public:
    Owner() : UCOM::Object(1), IVehicleCache(this) {}
};

class FactoryTest : public eventtest::EventSysFixture {
protected:
    // The order matters: the database must hold the pvehicle class before GetClass can find it,
    // and the collections need that class. The dealers come last, once a factory exists.
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        Sim::FreeAllTasks();
        db = std::make_unique<TestAttributeDatabase>();
        db->AddClass(Key("pvehicle"), {{Key("unused"), 0}});
        db->AddClass(Key("presetride"), {{Key("CarType"), 0}});
        // These three names are the complete set of models with a collection. A key such as "nope"
        // finds none, which the failure test relies on.
        for (const char* name : {"car_a", "car_b", "heli"}) {
            Attrib::Class* c = Attrib::Database::Get()->GetClass(Key("pvehicle"));
            made.push_back(Attrib::Collection::CreateDynamic(c, nullptr, Key(name), 8));
        }
        builder.chopperModel = Key("heli");
        factory = new VehicleFactory;
        for (auto& d : dealers)
            d = std::make_unique<VehicleDealer>(&owner);
    }
    // Takes things down from user to used. Dealers go before the factory, and cache entries before
    // the cars they point to. The cars go before the collections, since each car holds an
    // attribute instance, and the database outlives them all.
    void TearDown() override
    {
        for (auto& d : dealers)
            d.reset();
        factory->DeleteAttachments();
        delete factory;
        // The entries are reached through a static call and are not part of the factory object, so
        // they are cleared by hand before the cars are freed.
        VehicleCache::Entries().clear();
        builder.cars.clear();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)->Release();
        db.reset();
        Sim::FreeAllTasks();
        eventtest::EventSysFixture::TearDown();
    }
    // Searches just the orders the dealer holds at the moment. While an order is still with the
    // factory the result is null, which the tests use to tell a waiting order from one handed
    // back.
    VehicleOrder* Find(VehicleDealer& d, int serial)
    {
        for (VehicleOrder& o : d.Orders())
            if (o.serial == serial)
                return &o;
        return nullptr;
    }
    // An unchecked cast: it holds because Builder makes nothing but Car objects.
    Car* AsCar(IVehicle* v) { return static_cast<Car*>(v); }

    std::unique_ptr<TestAttributeDatabase> db;
    std::vector<Attrib::Collection*> made;
    Builder builder;
    // Declared after builder so that it is destroyed first and does not outlast the object it
    // points to.
    ScopedSeam<IPhysics> physics{&builder};
    Owner owner;
    // A plain pointer because DeleteAttachments has to run before the delete, and because one test
    // replaces the factory halfway through.
    VehicleFactory* factory = nullptr;
    std::unique_ptr<VehicleDealer> dealers[3];
};

TEST_F(FactoryTest, OneDeliveryPerTickWithoutFillAtOnce)
{
    VehicleDealer& d = *dealers[0];
    const int first = d.RequestVehicle(Key("car_a"), 1, 0, 0);
    const int second = d.RequestVehicle(Key("car_a"), 1, 0, 0);
    EXPECT_EQ(second, first + 1);
    factory->Update();
    VehicleOrder* a = Find(d, first);
    ASSERT_NE(a, nullptr) << "finished and handed back";
    EXPECT_EQ(a->state, VehicleOrder::kFinished);
    EXPECT_EQ(a->status, VehicleOrder::kReady);
    EXPECT_EQ(Find(d, second), nullptr);
    // Two requests and one tick leave exactly one order pending, still untouched in kRequested;
    // the second Update delivers it.
    ASSERT_EQ(factory->Pending().size(), 1u);
    EXPECT_EQ(factory->Pending().front().state, VehicleOrder::kRequested);
    factory->Update();
    ASSERT_NE(Find(d, second), nullptr);
    // A start value other than 0 shows that a successful collection writes the error word too.
    uint32_t errors = 99;
    EXPECT_NE(d.TakeDeliveredVehicle(first, &errors), nullptr);
    EXPECT_EQ(errors, 0u);
}

TEST_F(FactoryTest, ANewVehiclesAIIsResetAndGivenTheOrdersGoalACachedOneKeepsItsAI)
{
    VehicleDealer& d = *dealers[0];
    const uint32_t chase = Key("AIGoalPursuit");
    const int serial = d.RequestVehicle(Key("car_a"), 2, 0, chase);
    factory->Update();
    IVehicle* car = d.TakeDeliveredVehicle(serial, nullptr);
    ASSERT_NE(car, nullptr);
    // One reset, with the goal ending as the order's key, means the reset came first; in the
    // opposite order the goal would have ended at 0.
    EXPECT_EQ(AsCar(car)->ai.resets, 1);
    EXPECT_EQ(AsCar(car)->ai.goal, chase);
    // Without a goal the AI is reset only.
    IVehicle* plain = d.AcquireVehicle(Key("car_b"), 2, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(AsCar(plain)->ai.resets, 1);
    EXPECT_EQ(AsCar(plain)->ai.goalsSet, 0);
    // The leftover 0x5EED has been replaced by 0, so an order without a goal still wipes what the
    // AI had.
    EXPECT_EQ(AsCar(plain)->ai.goal, 0u);
    // Served from the cache, a vehicle keeps its AI as it was, whatever the new order's goal.
    d.ReleaseVehicle(plain);
    ASSERT_EQ(VehicleCache::Entries().size(), 1u);
    // Marks the cached car's AI. A reset would turn this into 0 and the new order's goal would
    // overwrite it, so either would show in the checks below.
    AsCar(plain)->ai.goal = chase;
    const int again = d.RequestVehicle(Key("car_b"), 2, 0, Key("AIGoalTraffic"));
    factory->Update();
    EXPECT_EQ(d.TakeDeliveredVehicle(again, nullptr), plain);
    EXPECT_EQ(AsCar(plain)->ai.resets, 1);
    EXPECT_EQ(AsCar(plain)->ai.goal, chase);
}

TEST_F(FactoryTest, ReturnedHelicopterIsKilledAndNeverHandedOutLoosely)
{
    VehicleDealer& d = *dealers[0];
    IVehicle* heli = d.AcquireVehicle(Key("heli"), 2, 0);
    IVehicle* car = d.AcquireVehicle(Key("car_a"), 2, 0);
    ASSERT_NE(heli, nullptr);
    ASSERT_NE(car, nullptr);
    d.ReleaseVehicle(heli);
    EXPECT_TRUE(AsCar(heli)->killed);
    EXPECT_EQ(VehicleCache::Entries().size(), 0u);
    // A chopper put into the cache by other means is skipped by the loose pass.
    VehicleOrder planted(VehicleParams(&owner, 2, 0, Key("heli"), nullptr), &d, 0);
    // The helicopter was acquired first, so it is cars[0].
    planted.vehicle = builder.cars[0].get();
    // This state and status send the order straight down the factory's return-to-cache path,
    // without going through ReleaseVehicle, which kills a helicopter.
    planted.state = VehicleOrder::kReturning;
    planted.status = VehicleOrder::kReturnForCache;
    AsCar(heli)->killed = false;
    factory->ProcessOrder(planted);
    ASSERT_EQ(VehicleCache::Entries().size(), 1u);
    // A cache-only order may not build, and car_a is still out with the dealer. The one entry is
    // the chopper, so null means it was passed over, and the unchanged count means it was not
    // removed.
    EXPECT_EQ(d.AcquireVehicle(Key("car_b"), 2, VehicleOrder::kCacheOnly), nullptr);
    EXPECT_EQ(VehicleCache::Entries().size(), 1u);
}

TEST_F(FactoryTest, CacheOnlyWithoutAMatchFailsAtOnce)
{
    VehicleDealer& d = *dealers[0];
    const int serial = d.RequestVehicle(Key("car_a"), 1, VehicleOrder::kCacheOnly, 0);
    factory->Update();
    VehicleOrder* o = Find(d, serial);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->status, VehicleOrder::kFailed);
    EXPECT_EQ(o->state, VehicleOrder::kFinished);
    EXPECT_EQ(o->params.resultFlags & 0x100u, 0x100u);
    EXPECT_TRUE(builder.cars.empty());
    uint32_t errors = 0;
    // The dealer passes the order's result flags out even though there is no vehicle. Here the
    // value is compared whole, so no other bit may be set.
    EXPECT_EQ(d.TakeDeliveredVehicle(serial, &errors), nullptr);
    EXPECT_EQ(errors, 0x100u);
    // The pointer o is still good here because the dealer keeps the order until the next Update.
    // After that the order is gone, so the last check searches again and does not read o.
    EXPECT_EQ(o->state, VehicleOrder::kReturning) << "a failed order goes back with the next collection";
    factory->Update();
    EXPECT_EQ(Find(d, serial), nullptr);
}

TEST_F(FactoryTest, FailuresSetTheirErrorBits)
{
    struct Case {
        const char* name;
        const char* model;
        bool refuse;
        uint32_t bits;
    } cases[] = {
        {"unknown vehicle", "nope", false, VehicleParams::kNoVehicleCollection},
        {"nothing built", "car_a", true, VehicleOrder::kNothingBuilt},
    };
    // The refuse switch is set anew for each case, so one case's setting does not carry over. The
    // bits are tested with a mask, which allows further bits to be set.
    for (const Case& c : cases) {
        builder.refuse = c.refuse;
        // The order belongs to the test and is passed in by reference, so its flags can be read
        // after AcquireVehicle has returned null.
        VehicleOrder order(VehicleParams(&owner, 1, 0, Key(c.model), nullptr), dealers[0].get(), 0);
        EXPECT_EQ(dealers[0]->AcquireVehicle(order), nullptr) << c.name;
        EXPECT_EQ(order.params.resultFlags & c.bits, c.bits) << c.name;
        // The status is kFilledNow even though nothing was delivered. For an order filled at once,
        // a caller has to judge success by the vehicle or the result flags, not by this status.
        EXPECT_EQ(order.status, VehicleOrder::kFilledNow) << c.name;
    }
}

TEST_F(FactoryTest, ExactAndLooseCacheMatches)
{
    VehicleDealer& d = *dealers[0];
    IVehicle* car = d.AcquireVehicle(Key("car_a"), 1, 0);
    ASSERT_NE(car, nullptr);
    d.ReleaseVehicle(car);
    ASSERT_EQ(VehicleCache::Entries().size(), 1u);
    EXPECT_EQ(VehicleCache::Entries().front().status, VehicleOrder::kCached);
    EXPECT_EQ(factory->CanReleaseVehicle(car), 1) << "a cached vehicle may be dropped";
    // Exact: same key; the driver class becomes the requester's only when it matches the entry's.
    EXPECT_EQ(d.AcquireVehicle(Key("car_a"), 1, 0), car);
    // Still one car built, so the second request for car_a was met from the cache.
    EXPECT_EQ(builder.cars.size(), 1u);
    d.ReleaseVehicle(car);
    // Loose: another key, with flag 0x80; the order takes over the cached order's key.
    VehicleOrder order(VehicleParams(&owner, 1, VehicleOrder::kLooseMatch, Key("car_b"), nullptr), &d, 0);
    EXPECT_EQ(d.AcquireVehicle(order), car);
    EXPECT_EQ(order.params.modelKey, Key("car_a"));
    EXPECT_EQ(AsCar(car)->driverClass, 1);
    // Handing a vehicle out removes its entry, so the same car cannot be given to two orders.
    EXPECT_TRUE(VehicleCache::Entries().empty());
}

TEST_F(FactoryTest, FlushKillsCachedRacersOnlyWhenAsked)
{
    VehicleDealer& d = *dealers[0];
    // The two cars differ in driver class, 3 and 2, and the flush tells them apart by it: class 3
    // is dropped and class 2 stays.
    IVehicle* racer = d.AcquireVehicle(Key("car_a"), 3, 0);
    IVehicle* cop = d.AcquireVehicle(Key("car_b"), 2, 0);
    d.ReleaseVehicle(racer);
    d.ReleaseVehicle(cop);
    ASSERT_EQ(VehicleCache::Entries().size(), 2u);
    MFlushVehicles outside(0x20);
    Pellian::PortMessage::SendNow(&outside, UCrc32::Constant("VehicleCache"));
    EXPECT_EQ(VehicleCache::Entries().size(), 2u) << "bit 0x20 outside a mission";
    // With the check answering true, the same bit 0x20 that did nothing above now clears the
    // racer.
    VehicleFactory::SetMissionCheck([] { return true; });
    MFlushVehicles inMission(0x20);
    Pellian::PortMessage::SendNow(&inMission, UCrc32::Constant("VehicleCache"));
    // The check is set through a static call and would outlive this test's factory, so it is put
    // back before any assertion can end the test.
    VehicleFactory::SetMissionCheck(nullptr);
    EXPECT_EQ(VehicleCache::Entries().size(), 1u);
    EXPECT_TRUE(AsCar(racer)->killed);
    EXPECT_FALSE(AsCar(cop)->killed);
    MFlushVehicles all(0x100);
    Pellian::PortMessage::SendNow(&all, UCrc32::Constant("VehicleCache"));
    // Bit 0x100 needs no mission, but the racer is already gone and the cop is not a target, so
    // the count stays at 1.
    EXPECT_EQ(VehicleCache::Entries().size(), 1u) << "only racers go";
}

// A vehicle destroyed by someone else (a race start clearing the streets) tells the caches first;
// by the time its attachments let go it no longer answers as a vehicle. The factory must forget
// it at that word: a cache entry left behind was read by the next flush after the car was freed.
TEST_F(FactoryTest, ACachedVehicleDestroyedElsewhereLeavesTheCacheAtOnce)
{
    VehicleDealer& d = *dealers[0];
    // Both cars have driver class 3, so the flush below would kill either one if it were still
    // cached.
    IVehicle* gone = d.AcquireVehicle(Key("car_a"), 3, 0);
    IVehicle* kept = d.AcquireVehicle(Key("car_b"), 3, 0);
    d.ReleaseVehicle(gone);
    d.ReleaseVehicle(kept);
    ASSERT_EQ(VehicleCache::Entries().size(), 2u);
    // The factory's vehicle list goes on counting cars that sit in the cache, so a removal has to
    // clear both places.
    ASSERT_EQ(factory->Vehicles().size(), 2u);

    factory->OnVehicleRemoved(static_cast<const UCOM::IUnknown*>(gone));
    ASSERT_EQ(VehicleCache::Entries().size(), 1u);
    EXPECT_EQ(VehicleCache::Entries().front().vehicle, kept);
    ASSERT_EQ(factory->Vehicles().size(), 1u);
    EXPECT_EQ(factory->Vehicles().front(), kept);

    // The flush meets only the vehicle still cached.
    MFlushVehicles all(0x100);
    Pellian::PortMessage::SendNow(&all, UCrc32::Constant("VehicleCache"));
    // The car object is still alive in builder.cars, so its flag can be read; false shows that the
    // flush did not reach it.
    EXPECT_FALSE(AsCar(gone)->killed);
    EXPECT_TRUE(AsCar(kept)->killed);
    EXPECT_TRUE(VehicleCache::Entries().empty());
    // A later order for the same model is not handed the forgotten car.
    EXPECT_NE(d.AcquireVehicle(Key("car_a"), 3, 0), gone);
}

TEST_F(FactoryTest, LoadingVehicleFinishesLater)
{
    // New cars now report that they are loading, so the order is built on the first tick but stays
    // pending with kLoading instead of going back to the dealer.
    builder.loadNew = true;
    VehicleDealer& d = *dealers[0];
    const int serial = d.RequestVehicle(Key("car_a"), 1, 0, 0);
    factory->Update();
    ASSERT_EQ(factory->Pending().size(), 1u);
    EXPECT_EQ(factory->Pending().front().status, VehicleOrder::kLoading);
    // A vehicle still loading answers 0, where a cached one answers 1 in the cache test.
    EXPECT_EQ(factory->CanReleaseVehicle(static_cast<IVehicle*>(builder.cars[0].get())), 0);
    // The factory asks the car again on each tick, so clearing the flag lets the next Update
    // finish the order.
    builder.cars[0]->loading = false;
    factory->Update();
    ASSERT_NE(Find(d, serial), nullptr);
    EXPECT_EQ(Find(d, serial)->status, VehicleOrder::kReady);
}

TEST_F(FactoryTest, NewFactoryStartsWithAnEmptyCacheAndReleaseAllDropsUncollectedRequests)
{
    VehicleDealer& d = *dealers[0];
    d.ReleaseVehicle(d.AcquireVehicle(Key("car_a"), 1, 0));
    ASSERT_EQ(VehicleCache::Entries().size(), 1u);
    // This request is dropped by ReleaseAll before any tick has run, so the following Update must
    // leave nothing pending for a dealer that no longer wants it.
    d.RequestVehicle(Key("car_a"), 1, 0, 0);
    d.ReleaseAll();
    EXPECT_TRUE(d.Orders().empty());
    factory->Update();
    EXPECT_TRUE(factory->Pending().empty());
    // The same order as in TearDown: dealers first, then the attachments, then the factory.
    for (auto& x : dealers)
        x.reset();
    factory->DeleteAttachments();
    delete factory;
    // Stored back in the fixture so that TearDown has a live factory to delete.
    factory = new VehicleFactory;
    EXPECT_TRUE(VehicleCache::Entries().empty());
    for (auto& x : dealers)
        x = std::make_unique<VehicleDealer>(&owner);
}

// Seeded orders from three dealers against a plain model: every request is served in order, one
// per tick; returned cars go to the cache and serve later exact requests before new ones are built.
TEST_F(FactoryTest, SeededOrdersFromThreeDealersMatchAPlainModel)
{
    // A fixed seed repeats the same run everywhere. The raw generator output is used with a
    // remainder because the standard distributions may give different results on different
    // libraries.
    std::mt19937 rng(120);
    const uint32_t models[2] = {Key("car_a"), Key("car_b")};
    struct Expect {
        int dealer;
        int serial;
        uint32_t model;
    };
    std::vector<Expect> queue;            // model of the pending requests, in service order
    std::vector<std::pair<uint32_t, IVehicle*>> cache; // model of the cache (model, vehicle)
    // Kept in the order of delivery, so the front is the car that dealer has held longest.
    std::vector<std::pair<int, IVehicle*>> held[3];     // (serial, vehicle) per dealer
    for (int tick = 0; tick < 200; ++tick) {
        for (int k = 0; k < 3; ++k) {
            // Of the six outcomes, 0 places an order, 1 returns a car and 2 to 5 do nothing. Three
            // dealers thus place half an order per tick on average against one served, so the
            // queue stays short but can still build up.
            int roll = int(rng() % 6);
            if (roll == 0) {
                uint32_t m = models[rng() % 2];
                queue.push_back({k, dealers[k]->RequestVehicle(m, 1, 0, 0), m});
            } else if (roll == 1 && !held[k].empty()) {
                auto [serial, v] = held[k].front();
                held[k].erase(held[k].begin());
                dealers[k]->ReleaseVehicle(v);
                // Added at the back, so a scan from the front meets the oldest entry first. The
                // return happens before this tick's Update, so the car can already serve this
                // tick's order.
                cache.emplace_back(AsCar(v)->GetAttributes().GetCollectionKey(), v);
            }
        }
        // The model's tick: pending requests are served oldest first, then by dealer and order
        // placed, one per tick.
        factory->Update();
        if (!queue.empty()) {
            Expect e = queue.front();
            queue.erase(queue.begin());
            IVehicle* expected = nullptr;
            // With a cache of car_b v1, car_a v2 and car_a v3, an order for car_a expects v2 and
            // leaves v1 and v3. Erasing invalidates the iterator, so the loop must stop there.
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->first == e.model) {
                    expected = it->second;
                    cache.erase(it);
                    break;
                }
            uint32_t errors = 0;
            IVehicle* got = dealers[e.dealer]->TakeDeliveredVehicle(e.serial, &errors);
            ASSERT_NE(got, nullptr) << "tick " << tick;
            // A null here means the model found no cached match and a new car is due. Its address
            // cannot be foretold, so just its model key is checked below.
            if (expected != nullptr) {
                EXPECT_EQ(got, expected) << "tick " << tick << ": the oldest cached match first";
            }
            EXPECT_EQ(AsCar(got)->GetAttributes().GetCollectionKey(), e.model);
            held[e.dealer].emplace_back(e.serial, got);
        }
        // Checked on every tick, and as an assertion, so the run stops at the first tick where
        // factory and model part and not at some later result of it.
        ASSERT_EQ(VehicleCache::Entries().size(), cache.size()) << "tick " << tick;
    }
}

} // namespace
