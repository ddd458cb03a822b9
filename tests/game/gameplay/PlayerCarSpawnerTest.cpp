/*
 * Drives PlayerCarSpawner against a single fake, Neighbours, that stands in for eight subsystems
 * and records what it was told. A test fills the attribute database with vehicle, tuning and
 * preset collections, sets the fake's answers and spawns, mostly through SpawnedModel. The
 * spawner's choice is then read back from the creation parameters, the ride information and the
 * registrations the fake kept. The seams point at the fixture's own Neighbours, so table-driven
 * tests reset it by assignment between cases.
 */
#include "game/gameplay/PlayerCarSpawner.h"

#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/LocalPlayer.h"

#include "../engine/ScopedSeam.h"
#include "../engine/TestAttributeDatabase.h"
#include "../engine/events/EventTestSupport.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/RefSpec.h"
#include "game/data/public/IData.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/frontend/public/IGarage.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/ICarRender.h"
#include "game/shell/public/IShell.h"
#include "game/world/public/IWorld.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Defined outside the unnamed namespace because the interfaces overridden below name this global
// type in their signatures. The id lets a test tell which record arrived.
struct CarCustomisation {
    int id;
};

namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// The car the factory makes: a simable with attachments and a heat level.
struct SpawnedCar : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 0; }
        bool IsPlayer() const override { return true; }
    };
    struct Attachable : IAttachable {
        using IAttachable::IAttachable;
        // Links are kept by owning object, not by interface pointer. Two interfaces of one object
        // therefore count as one link, and a second Attach answers false.
        bool Attach(UCOM::IUnknown* o) override { return links.insert(o->GetOwner()).second; }
        bool Detach(UCOM::IUnknown* o) override { return links.erase(o->GetOwner()) != 0; }
        bool IsAttached(const UCOM::IUnknown* o) const override { return links.count(o->GetOwner()) != 0; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
        std::set<const UCOM::Object*> links;
    };
    struct Perpetrator : IPerpetrator {
        using IPerpetrator::IPerpetrator;
        float GetHeat() const override { return heat; }
        void SetHeat(float h) override { heat = h; }
        void LockHeat(bool) override {}
        float heat = 0.0f;
    };
    explicit SpawnedCar(bool withHeat) : UCOM::Object(3), simable(this), attachable(this)
    {
        // Left out, the car has no IPerpetrator at all, which is how a test gets a car whose heat
        // cannot be set.
        if (withHeat)
            perpetrator = std::make_unique<Perpetrator>(this);
    }
    Simable simable;
    Attachable attachable;
    std::unique_ptr<Perpetrator> perpetrator;
};

// Every neighbour the spawn asks, recording what it was told.
struct Neighbours : IGameplay, IData, IWorld, IOnline, ICarRender, IGarage, IPhysics, IShell {
    // IShell
    bool BenchmarkRun() override { return benchmark; }
    // IOnline
    bool HasStatusRecord() override { return statusRecord; }
    uint8_t StatusByteIfIdle() override { return statusByte; }
    // IWorld
    bool IsRoadNetworkLoaded() override { return roadLoaded; }
    bool QueryRoadGroundHeight(const bVector3& p, float* h) override
    {
        // Noted before the answer is chosen, so a query that finds no road is recorded too. On
        // false the caller's height stays unwritten.
        heightAskedAt.push_back(p);
        if (!roadHeight)
            return false;
        *h = height;
        return true;
    }
    // IData
    bool GetInt(int32_t id, int32_t* v) override
    {
        auto it = ints.find(id);
        if (it == ints.end())
            return false;
        *v = it->second;
        return true;
    }
    bool GetFloat(int32_t id, int32_t index, float* v) override
    {
        // The index is the car's id: with heats[8] = 2.5, asking kValueCarHeat for car 8 gives 2.5
        // and for car 3 gives false.
        if (id != kValueCarHeat || heats.count(index) == 0)
            return false;
        *v = heats[index];
        return true;
    }
    bool FindCarRecord(int32_t carId, uint32_t* model, const CarCustomisation** custom) override
    {
        auto it = carRecords.find(carId);
        if (it == carRecords.end())
            return false;
        *model = it->second.first;
        *custom = it->second.second;
        return true;
    }
    // IGameplay
    bool GetCurrentEventCar(GEventCar* out) override
    {
        if (!hasEventCar)
            return false;
        *out = eventCar;
        return true;
    }
    void RegisterPlayerCar(int player, ISimable* car, int32_t id) override
    {
        registered.push_back({player, car, id});
    }
    void NotifyOpponentsOfStart(const bVector3& p, const bVector3& d) override
    {
        // One call adds two entries, the position and then the direction, so a size of 2 means the
        // opponents were told once.
        opponentsTold.push_back(p);
        opponentsTold.push_back(d);
    }
    // IGarage
    const CarCustomisation* CustomisationFromPreset(const Attrib::Collection* preset) override
    {
        // Keeps the key of the preset asked about and answers the one customisation with id 77,
        // whichever preset it was.
        presetsAsked.push_back(preset->GetKey());
        return &presetCustomisation;
    }
    // ICarRender
    RideInfo* CreateRideInfo(uint32_t model, const CarCustomisation* custom) override
    {
        rides.push_back({model, custom});
        ++liveRides;
        // The address serves as a non-null token and is not read through: DestroyRideInfo ignores
        // its argument. A later push_back may move the entries, so it must not be kept as a real
        // pointer.
        return reinterpret_cast<RideInfo*>(&rides.back());
    }
    void DestroyRideInfo(RideInfo*) override { --liveRides; }
    // IPhysics
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* p) override
    {
        EXPECT_EQ(classKey, UCrc32::HashString("PVehicle"));
        // The parameters arrive untyped. The type key and the self pointer are compared on the
        // caller's own record, before it is copied, since self has to equal the address that was
        // passed in.
        const auto* record = static_cast<const VehicleParams*>(p);
        EXPECT_EQ(record->typeKey, UCrc32::HashString("VehicleParams"));
        EXPECT_EQ(record->self, record);
        created.push_back(*record);
        // CreateRideInfo counts up and DestroyRideInfo counts down, so exactly 1 here means the
        // spawner has made the ride information, has not yet released it and has not leaked one
        // from an earlier spawn.
        EXPECT_EQ(liveRides, 1) << "the ride information lives while the car is made";
        // The parameters are already recorded at this point, so a refused creation still shows
        // which model was asked for.
        if (!makeCars)
            return nullptr;
        // Neighbours owns the cars. Each is held by a unique_ptr, so the ISimable handed out stays
        // valid when the vector grows, and ends when the fake is reassigned or destroyed.
        cars.push_back(std::make_unique<SpawnedCar>(carsHaveHeat));
        return &cars.back()->simable;
    }

    bool benchmark = false;
    bool statusRecord = false;
    uint8_t statusByte = 0;
    bool roadLoaded = true;
    bool roadHeight = false;
    float height = 0.0f;
    std::vector<bVector3> heightAskedAt;
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, float> heats;
    std::map<int32_t, std::pair<uint32_t, const CarCustomisation*>> carRecords;
    bool hasEventCar = false;
    GEventCar eventCar{};
    struct Registered {
        int player;
        ISimable* car;
        int32_t id;
    };
    std::vector<Registered> registered;
    std::vector<bVector3> opponentsTold;
    CarCustomisation presetCustomisation{77};
    std::vector<uint32_t> presetsAsked;
    std::vector<std::pair<uint32_t, const CarCustomisation*>> rides;
    int liveRides = 0;
    std::vector<VehicleParams> created;
    bool makeCars = true;
    bool carsHaveHeat = true;
    std::vector<std::unique_ptr<SpawnedCar>> cars;
};

// Releases the entities a test left behind, such as the player from MakePlayer, then flushes the
// garbage list. The list is copied first because releasing may change it during the walk.
void ReleaseSpawnedEntities()
{
    std::vector<Sim::IEntity*> live;
    for (int i = 0; i < Sim::EntityList::Count(0); ++i)
        live.push_back(Sim::EntityList::At(0, i));
    for (Sim::IEntity* entity : live)
        entity->Release();
    Sim::Entity::Garbage().Flush();
}

class PlayerCarSpawnerTest : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        Sim::FreeAllTasks();
        // Comes before the classes and collections, because Make looks its class up through
        // Attrib::Database::Get().
        db = std::make_unique<TestAttributeDatabase>();
        // The vehicle's "car_tuning" is an array of references, as in the game's data.
        db->AddClass(Key("pvehicle"), {{Key("car_tuning"), 0, 2, true}});
        db->AddClass(Key("car_tuning"), {{Key("unused"), 0}});
        db->AddClass(Key("presetride"), {{Key("CarType"), 0}});
        // Vehicles made under this parent get ride information in their creation parameters, and
        // vehicles under another parent get null. The tests below check both sides.
        ridesParent = Make("pvehicle", 0xA6ABC921, nullptr);
    }
    void TearDown() override
    {
        // The order matters. Entities go first, while the cars they may hold still exist in the
        // fake. The spawner's cached vehicle goes before the collection it was derived from, and
        // the database goes last.
        ReleaseSpawnedEntities();
        PlayerCarSpawner::ReleaseDynamicCars();
        // Backwards, because a parent has to exist before a child is made from it. Children are
        // thus released before their parents.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)->Release();
        made.clear();
        db.reset();
        Sim::FreeAllTasks();
        eventtest::EventSysFixture::TearDown();
    }
    Attrib::Collection* Make(const char* cls, uint32_t key, Attrib::Collection* parent)
    {
        Attrib::Class* c = Attrib::Database::Get()->GetClass(Key(cls));
        Attrib::Collection* collection = Attrib::Collection::CreateDynamic(c, parent, key, 8);
        EXPECT_NE(collection, nullptr);
        made.push_back(collection);
        return collection;
    }
    Attrib::Collection* Make(const char* cls, const char* name, Attrib::Collection* parent = nullptr)
    {
        return Make(cls, Key(name), parent);
    }
    void Preset(const char* name, const char* car)
    {
        // The preset holds the hash of the vehicle's name, not the name, so the vehicle it points
        // at may be made before or after it, or not at all.
        TestAttributeDatabase::SetValue(Make("presetride", name), 0, Key(car));
    }
    LocalPlayer* MakePlayer()
    {
        // Null when the factory makes nothing or something else. The caller does not release the
        // player; TearDown does.
        return dynamic_cast<LocalPlayer*>(Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{}));
    }
    // Spawns and answers the model key the factory was asked for (0 when nothing was made).
    uint32_t SpawnedModel()
    {
        // Comparing the counts tells a new creation from an old one. Without it, a spawn that made
        // nothing would answer the model of the spawn before.
        const size_t before = n.created.size();
        spawner.SpawnPlayerCar(start, direction);
        return n.created.size() > before ? n.created.back().modelKey : 0;
    }

    std::unique_ptr<TestAttributeDatabase> db;
    std::vector<Attrib::Collection*> made;
    Attrib::Collection* ridesParent = nullptr;
    // Declared ahead of the seams, so it is built before they take its address and outlives them.
    // Writing n = Neighbours{} keeps that address, which is why the tests can reset the fake
    // without installing the seams again.
    Neighbours n;
    ScopedSeam<IGameplay> s1{&n};
    ScopedSeam<IData> s2{&n};
    ScopedSeam<IWorld> s3{&n};
    ScopedSeam<IOnline> s4{&n};
    ScopedSeam<ICarRender> s5{&n};
    ScopedSeam<IGarage> s6{&n};
    ScopedSeam<IPhysics> s7{&n};
    ScopedSeam<IShell> s8{&n};
    PlayerCarSpawner spawner;
    bVector3 start{10.0f, 20.0f, 30.0f};
    bVector3 direction{0.0f, 1.0f, 0.0f};
};

TEST_F(PlayerCarSpawnerTest, TheGameStateSpawnsThroughIt)
{
    // The fixture installs no seam for IPlayerCarSpawner, so Get answers the implementation in
    // place by default, and the cast tells which class that is.
    EXPECT_NE(dynamic_cast<PlayerCarSpawner*>(&Seam<IPlayerCarSpawner>::Get()), nullptr);
}

TEST_F(PlayerCarSpawnerTest, TheCarComesFromTheEventTheCarDatabaseOrTheDefault)
{
    // The default model needs a vehicle collection of its own, or the first two cases would have
    // nothing to fall back to.
    Make("pvehicle", "ptn_901_tur_06");
    Make("pvehicle", "car_a");
    Make("pvehicle", "car_b");
    Make("pvehicle", "car_event");
    Make("pvehicle", "car_preset");
    Preset("event_preset", "car_preset");
    CarCustomisation stored{5};
    const uint32_t defaultKey = Key("ptn_901_tur_06");
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture. The stored customisation
        // is passed in as an argument instead.
        void (*prepare)(Neighbours&, const CarCustomisation*);
        uint32_t model;
        int32_t carId;
        float heat;
        int customisation; // the record's id, 0 for none
    };
    const Case cases[] = {
        {"without the front end: the default whatever the database holds",
         [](Neighbours& n, const CarCustomisation* c) {
             // The database would give car_a, but with benchmark set neither it nor the event is
             // used: the id is -1 and no customisation is passed.
             n.benchmark = true;
             n.ints[7000] = 3;
             n.carRecords[3] = {Key("car_a"), c};
         },
         defaultKey, -1, 1.0f, 0},
        {"an empty car database: the default", [](Neighbours&, const CarCustomisation*) {}, defaultKey, -1, 1.0f, 0},
        {"the current car",
         [](Neighbours& n, const CarCustomisation* c) {
             n.ints[7000] = 3;
             n.carRecords[3] = {Key("car_a"), c};
         },
         Key("car_a"), 3, 1.0f, 5},
        {"the player car with its heat",
         [](Neighbours& n, const CarCustomisation*) {
             // With 6002 at 1, the id under 6003 is taken ahead of the one under 7000. Car 8 wins
             // over car 3, the model is car_b, and the heat is the 2.5 stored at index 8.
             n.ints[7000] = 3;
             n.ints[6002] = 1;
             n.ints[6003] = 8;
             n.heats[8] = 2.5f;
             n.carRecords[3] = {Key("car_a"), nullptr};
             n.carRecords[8] = {Key("car_b"), nullptr};
         },
         Key("car_b"), 8, 2.5f, 0},
        {"the event's car",
         [](Neighbours& n, const CarCustomisation* c) {
             // Both sources have an answer here. The event comes first, so the car goes without a
             // database id (-1) and without the customisation stored for car 3.
             n.hasEventCar = true;
             n.eventCar = GEventCar{"car_event", false, true};
             n.ints[7000] = 3;
             n.carRecords[3] = {Key("car_a"), c};
         },
         Key("car_event"), -1, 1.0f, 0},
        {"the event's preset",
         [](Neighbours& n, const CarCustomisation*) {
             // The name is that of a preset, so the model is read from its CarType, car_preset,
             // and the customisation is the one made from the preset, id 77.
             n.hasEventCar = true;
             n.eventCar = GEventCar{"event_preset", true, true};
         },
         Key("car_preset"), -1, 1.0f, 77},
        {"an event car that does not exist falls to the database",
         [](Neighbours& n, const CarCustomisation* c) {
             n.hasEventCar = true;
             n.eventCar = GEventCar{"no_such_car", false, true};
             n.ints[7000] = 3;
             n.carRecords[3] = {Key("car_a"), c};
         },
         Key("car_a"), 3, 1.0f, 5},
    };
    for (const Case& c : cases) {
        // Starts each case from nothing, since the checks below expect exactly one registration
        // and one ride. The cars of the case before are destroyed here as well.
        n = Neighbours{};
        c.prepare(n, &stored);
        EXPECT_EQ(SpawnedModel(), c.model) << c.what;
        ASSERT_EQ(n.registered.size(), 1u) << c.what;
        EXPECT_EQ(n.registered[0].player, 0) << c.what;
        EXPECT_EQ(n.registered[0].id, c.carId) << c.what;
        // A new car has heat 0, so the expected 1.0 proves that the spawner sets a heat even when
        // the database holds none.
        EXPECT_EQ(n.cars.back()->perpetrator->heat, c.heat) << c.what;
        const CarCustomisation* custom = n.created.back().customisation;
        EXPECT_EQ(custom != nullptr ? custom->id : 0, c.customisation) << c.what;
        ASSERT_EQ(n.rides.size(), 1u) << c.what;
        EXPECT_EQ(n.rides[0].first, c.model) << c.what;
        EXPECT_EQ(n.liveRides, 0) << "the ride information is released after the car is made";
    }
}

TEST_F(PlayerCarSpawnerTest, AnEventThatForbidsCustomisationMarksTheChoice)
{
    Make("pvehicle", "car_event");
    n.hasEventCar = true;
    n.eventCar = GEventCar{"car_event", false, false};
    PlayerCarSpawner::CarChoice choice;
    choice.flags = PlayerCarSpawner::kFlagCustomisable;
    ASSERT_TRUE(PlayerCarSpawner::GetEventCar(&choice));
    // An exact comparison: the customisable flag set above has to be gone, not merely joined by
    // the other one.
    EXPECT_EQ(choice.flags, PlayerCarSpawner::kFlagNoCustomisation);
}

TEST_F(PlayerCarSpawnerTest, ATuningOnlyModelGetsADynamicVehicleCollectionDerivedFromTheDefaultsBase)
{
    // The default model's name without its last part. The vehicle built for a tuning-only model is
    // derived from this collection.
    Attrib::Collection* base = Make("pvehicle", "ptn_901_tur", ridesParent);
    Make("car_tuning", "tuned_one");
    Make("car_tuning", "tuned_two");
    n.ints[7000] = 4;
    n.carRecords[4] = {Key("tuned_one"), nullptr};
    const uint32_t model = SpawnedModel();
    Attrib::Collection* dynamic = PlayerCarSpawner::CachedDynamicCar();
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(model, dynamic->GetKey());
    // The new vehicle has a key of its own. The tuning's key appears only inside the reference it
    // carries.
    EXPECT_NE(model, Key("tuned_one"));
    EXPECT_EQ(Attrib::FindCollection(Key("pvehicle"), model), dynamic) << "a vehicle collection";
    EXPECT_EQ(dynamic->GetParent(), base);
    EXPECT_TRUE(dynamic->IsDynamic());
    const auto* reference = static_cast<const Attrib::RefSpec*>(dynamic->GetAttributePointer(Key("car_tuning"), 0));
    ASSERT_NE(reference, nullptr);
    // A reference the vehicle's physics resolves: the tuning class and the tuning collection.
    EXPECT_EQ(reference->GetClassKey(), Key("car_tuning"));
    EXPECT_EQ(reference->GetCollectionKey(), Key("tuned_one"));
    // Resolves the reference through VehicleAttributes as well, so a reference with the right keys
    // that leads nowhere would still fail.
    EXPECT_EQ(VehicleAttributes::Reference(Attrib::Instance(dynamic, nullptr), Key("car_tuning")),
              Attrib::FindCollection(Key("car_tuning"), Key("tuned_one")));
    EXPECT_EQ(n.created.back().rideInfo, nullptr) << "its parent is not the ride parent";
    // A later spawn keeps the one collection and points it at the newly asked tuning.
    n.carRecords[4] = {Key("tuned_two"), nullptr};
    EXPECT_EQ(SpawnedModel(), model);
    // Read through the pointer taken before the second spawn: the same collection is edited in
    // place, so the earlier address shows the new tuning.
    EXPECT_EQ(reference->GetCollectionKey(), Key("tuned_two"));
}

TEST_F(PlayerCarSpawnerTest, AModelFoundNowhereFallsBackToTheDefaultsPresetOrSpawnsNothing)
{
    Make("pvehicle", "car_from_preset", ridesParent);
    // The id leads to a record, but its model is neither a vehicle nor a tuning collection, so the
    // search goes on to the preset that carries the default model's name.
    n.ints[7000] = 4;
    n.carRecords[4] = {Key("gone"), nullptr};
    EXPECT_EQ(SpawnedModel(), 0u) << "no preset";
    EXPECT_TRUE(n.registered.empty());
    Preset("ptn_901_tur_06", "car_from_preset");
    EXPECT_EQ(SpawnedModel(), Key("car_from_preset"));
    // A single entry after two spawns: the first found no preset and so asked for no
    // customisation.
    EXPECT_EQ(n.presetsAsked, (std::vector<uint32_t>{Key("ptn_901_tur_06")}));
    EXPECT_EQ(n.created.back().customisation, &n.presetCustomisation);
    EXPECT_NE(n.created.back().rideInfo, nullptr) << "the model's parent is the ride parent";
    // A tuning model without the default's base spawns nothing either.
    Make("car_tuning", "tuned_alone");
    n.carRecords[4] = {Key("tuned_alone"), nullptr};
    // The preset made above is still there, yet nothing is spawned. Once the model is found as a
    // tuning, a missing base ends the spawn and the preset is not tried.
    EXPECT_EQ(SpawnedModel(), 0u);
}

// Worked through: a road at 12.375 gives 13.375, and with no road found the start keeps its 30.
// Without road data x and y become 0 and the height is -2.5 + 1 = -1.5. These values are exact in
// a float, so plain equality is enough.
TEST_F(PlayerCarSpawnerTest, TheStartIsRaisedExactlyOneMetreAboveTheRoad)
{
    Make("pvehicle", "ptn_901_tur_06");
    const struct {
        const char* what;
        bool roadLoaded, roadHeight;
        float height;
        bVector3 expected;
    } cases[] = {
        {"over a road", true, true, 12.375f, {10.0f, 20.0f, 13.375f}},
        {"no road found", true, false, 0.0f, {10.0f, 20.0f, 30.0f}},
        {"no road data: the origin", false, true, -2.5f, {0.0f, 0.0f, -1.5f}},
    };
    for (const auto& c : cases) {
        n = Neighbours{};
        n.roadLoaded = c.roadLoaded;
        n.roadHeight = c.roadHeight;
        n.height = c.height;
        ASSERT_NE(SpawnedModel(), 0u) << c.what;
        const bVector3 p = n.created.back().position;
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_EQ(p.z, c.expected.z) << c.what;
        EXPECT_EQ(n.created.back().direction.y, 1.0f) << c.what;
        // The opponents hear of the game state's own start.
        ASSERT_EQ(n.opponentsTold.size(), 2u) << c.what;
        // This is the 30 that was passed in, not the raised 13.375 or -1.5 the car was placed at.
        EXPECT_EQ(n.opponentsTold[0].z, 30.0f) << c.what;
    }
}

TEST_F(PlayerCarSpawnerTest, TheOnlineStatusRecordMustBeIdleAndSet)
{
    Make("pvehicle", "ptn_901_tur_06");
    const struct {
        bool benchmark, record;
        uint8_t status;
        bool spawns;
    } cases[] = {
        {false, false, 0, true}, {false, true, 0, false}, {false, true, 1, true}, {true, true, 0, true},
    };
    for (const auto& c : cases) {
        n = Neighbours{};
        n.benchmark = c.benchmark;
        n.statusRecord = c.record;
        n.statusByte = c.status;
        EXPECT_EQ(SpawnedModel() != 0, c.spawns) << c.benchmark << c.record << int(c.status);
        EXPECT_EQ(n.registered.size(), c.spawns ? 1u : 0u);
    }
}

TEST_F(PlayerCarSpawnerTest, TheFirstLocalPlayerDrivesTheNewCar)
{
    Make("pvehicle", "ptn_901_tur_06");
    // The player has to exist before the spawn, since the new car is given to a player already in
    // the simulation.
    LocalPlayer* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    ISimable* car = spawner.SpawnPlayerCar(start, direction);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(player->GetSimable(), car);
    EXPECT_EQ(n.registered[0].car, car);
    // Without IPerpetrator the car keeps its own heat; a failed creation tells nobody.
    n.carsHaveHeat = false;
    EXPECT_NE(spawner.SpawnPlayerCar(start, direction), nullptr);
    n.makeCars = false;
    n.registered.clear();
    n.opponentsTold.clear();
    EXPECT_EQ(spawner.SpawnPlayerCar(start, direction), nullptr);
    EXPECT_TRUE(n.registered.empty());
    EXPECT_TRUE(n.opponentsTold.empty());
    // The failed creation has to release its ride information too, not just the successful one.
    EXPECT_EQ(n.liveRides, 0);
}

} // namespace
