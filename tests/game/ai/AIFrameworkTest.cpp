// The vehicle AI's framework: what the factories make by name (and refuse), the vehicle and
// player lists the AI walks, the vehicle cache list's limit, the evenly sampled tables prepared at
// start-up, the shared empty records, the AI tuning data of the demo vault, and the neighbours the
// AI reaches through seams.
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/ai/AIAction.h"
#include "game/ai/AIFormation.h"
#include "game/ai/AIFramework.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIMover.h"
#include "game/ai/AITuning.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/gameplay/LocalPlayer.h"
#include "game/physics/PVehicleTestSupport.h"
#include "game/vehicle/RBVehicle.h"
#include "host/DebugOutput.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace aif_test {

namespace pt = pvehicle_test;

// Recording behaviours under the given implementation names: rigid bodies, chassis and engines
// carry the interfaces a vehicle caches, every other name is a plain recording behaviour. The
// newest registration of a name wins, so these stand in for any built behaviour of that name.
class BehaviorStandIns {
public:
    // Registration and lookup work through two tables: the factory keeps a prototype under each
    // name, and Names() maps the hashed implementation key back to the text. Make needs both,
    // because a create function is told only the key and the recording behaviour wants the
    // readable name.
    explicit BehaviorStandIns(const std::vector<const char*>& names)
    {
        for (const char* n : names) {
            Names()[pt::Impl(n)] = n;
            const std::string_view v(n);
            Behavior::Factory::Create create = &Make<pt::RecBehavior>;
            if (v.rfind("RB", 0) == 0)
                create = &Make<pt::RBStandIn>;
            else if (v.rfind("Chassis", 0) == 0)
                create = &Make<pt::ChassisStandIn>;
            else if (v.rfind("Engine", 0) == 0)
                create = &Make<pt::EngineStandIn>;
            // Each prototype is allocated on its own, so its address stays the same when the
            // vector grows, and it lives as long as this object.
            fPrototypes.push_back(std::make_unique<Behavior::Factory::Prototype>(n, create));
        }
    }
    // The name map is static and shared by every instance, so destroying one object empties it for
    // any other still alive. Keep a single instance at a time. The prototypes go after this body
    // has run, and in between Make finds no name and returns null.
    ~BehaviorStandIns() { Names().clear(); }

private:
    // The map sits behind a static function because Make is handed to the factory as a plain
    // function pointer and has no object to read members from.
    static std::map<uint32_t, std::string>& Names()
    {
        static std::map<uint32_t, std::string> names;
        return names;
    }
    template <class B>
    static Behavior* Make(const BehaviorParams& p)
    {
        // The key must have been entered by the constructor. An unknown implementation yields null
        // instead of a behaviour with a made-up name.
        auto found = Names().find(p.implementation);
        return found != Names().end() ? new B(p, found->second) : nullptr;
    }
    std::vector<std::unique_ptr<Behavior::Factory::Prototype>> fPrototypes;
};

// Every mechanic's implementation a test vehicle names, and the five registered AI classes.
const std::vector<const char*> kStandInNames = {
    "RBVehicle",        "ChassisHuman",     "Engine",          "EngineRacer",     "DamageVehicle",
    "DamageRacer",      "DrawCar",          "DrawRaceCar",     "SoundCar",        "SoundRacer",
    "EffectsCar",       "EffectsPlayer",    "ResetCar",        "StyleMan",        "PhysicsBlending",
    "AIVehicleRacecar", "AIVehicleCopCar",  "AIVehicleTraffic", "AIVehicleHelicopter", "AIVehicleHuman"};

// Vehicles of a small attribute database: the pvehicle class with CLASS, the model name, the
// car_tuning reference and the mechanics' implementations.
class AIVehicles : public ::testing::Test {
protected:
    // Byte offsets into the record. Mechanic i lies at 24 + 4 * i, so the eight of them occupy 24
    // to 55. The twelve bytes from 12 to 23 belong to the car_tuning reference, and a 64-bit model
    // pointer fills 4 to 11.
    static constexpr uint16_t kClassAt = 0, kModelAt = 4, kTuningAt = 12, kMechanicsAt = 24;
    void SetUp() override
    {
        // The log, the vehicle lists and the budget are global, so they are emptied before the
        // database is built and a test does not depend on what ran before it.
        pt::Log().clear();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        db = std::make_unique<TestAttributeDatabase>();
        const auto& m = GetBehaviorMechanics();
        // The order here is a contract with the impl array in AddVehicle: both are indexed by the
        // same i, so a mechanic added or moved in one must be added or moved in the other.
        mechanics = {m.rigidBody, m.suspension, m.engine, m.damage, m.draw, m.audio, m.effects, m.reset};
        std::vector<TestAttributeDatabase::Field> fields{{0x0EF6DDF2, kClassAt}, {Attrib::StringToKey("MODEL"), kModelAt},
                                                         {0x7F000001, 8}, {Attrib::StringToKey("car_tuning"), kTuningAt},
                                                         {0x7F000002, 16}, {0x7F000003, 20}};
        for (size_t i = 0; i < mechanics.size(); ++i)
            fields.push_back({mechanics[i], uint16_t(kMechanicsAt + 4 * i)});
        db->AddClass(VehicleParams::PVehicleClassKey(), fields);
    }
    // Queued physics objects are destroyed while the attribute database still exists, because
    // their attributes come from its collections. Only then is the database released, and the
    // global counters and log are cleared last for the next test.
    void TearDown() override
    {
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        db.reset();
        VehicleBudget::ResetHeldUnits();
        pt::Log().clear();
    }
    // Each call needs a key of its own within the pvehicle class, which is why the tests count a
    // key upwards. The car_tuning reference is not written here, so these vehicles are given no AI
    // tuning.
    Attrib::Collection* AddVehicle(uint32_t key, const char* vehicleClass)
    {
        static const char* const kModel = "car";
        Attrib::Collection* c = db->AddCollection(VehicleParams::PVehicleClassKey(), key);
        TestAttributeDatabase::SetValue(c, kClassAt, UCrc32::HashString(vehicleClass));
        // This copies the pointer itself, not the characters, so the string has to outlive the
        // record; a literal does. memcpy is used because offset 4 need not be aligned for a
        // pointer.
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + kModelAt, &kModel, sizeof(kModel));
        const char* impl[] = {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "DrawCar", "SoundCar", "EffectsCar", "ResetCar"};
        for (size_t i = 0; i < mechanics.size(); ++i)
            TestAttributeDatabase::SetValue(c, uint16_t(kMechanicsAt + 4 * i), pt::Impl(impl[i]));
        return c;
    }
    // The vehicle is returned as an owning raw pointer, and each test that calls this deletes it
    // itself. The driver class and the record are the only things that vary; position, type record
    // and cost are the same for every vehicle.
    PVehicle* Make(int driverClass, Attrib::Collection* c)
    {
        const Attrib::Instance attributes(c, nullptr);
        return new PVehicle(driverClass, attributes, 0, bVector3{0, 0, 1}, bVector3{0, 0, 0}, &typeRecord, nullptr,
                            VehicleCost{100, 0x1, 1}, 0);
    }
    // Probes every list by index, so the result is in ascending order. Expected lists must be
    // sorted the same way before they are compared.
    static std::vector<int> ListsOf(IVehicle* v)
    {
        std::vector<int> lists;
        for (int l = 0; l < PVehicle::kNumLists; ++l)
            if (VehicleList::Contains(l, v))
                lists.push_back(l);
        return lists;
    }

    BehaviorStandIns standIns{kStandInNames};
    pt::SoundOn audio;
    pt::TestWorld world;
    pt::CarTypes types;
    ScopedSeam<IAudio> audioSeam{&audio};
    ScopedSeam<IWorld> worldSeam{&world};
    ScopedSeam<ICarRender> typesSeam{&types};
    VehicleTypeRecord typeRecord{true, bVector3{1.0f, 0.5f, 2.0f}};
    std::unique_ptr<TestAttributeDatabase> db;
    std::vector<uint32_t> mechanics;
};

} // namespace aif_test

using aif_test::AIVehicles;

TEST_F(AIVehicles, TheEmptyAndGhostClassesAreNeverRegisteredSoTheirVehiclesHaveNoAIBehaviour)
{
    for (const char* name : AIRegistryNames::kUnregisteredVehicles)
        EXPECT_EQ(nullptr, Behavior::Factory::Find(UCrc32::HashString(name))) << name;
    // Two separate things are expected of each vehicle: the AI class its driver class and vehicle
    // class choose, and whether a behaviour was built from it. For driver class 4 the choice is
    // still AIVehicleEmpty, yet no behaviour results because nothing is registered under that
    // name.
    struct Case {
        int driverClass;
        const char* vehicleClass;
        const char* aiClass;
        bool hasAI;
    } cases[] = {
        {4, "CAR", "AIVehicleEmpty", false},   {7, "CAR", "AIVehicleGhost", false},
        {8, "CAR", "AIVehicleGhost", false},   {1, "CAR", "AIVehicleTraffic", true},
        {2, "CHOPPER", "AIVehicleHelicopter", true}, {0, "CAR", "AIVehicleHuman", true},
    };
    uint32_t key = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aiClass);
        PVehicle* v = Make(c.driverClass, AddVehicle(++key, c.vehicleClass));
        // Choosing is checked apart from building, so a failure tells a wrong choice of class from
        // a missing registration.
        EXPECT_EQ(pvehicle_test::Impl(c.aiClass), v->ChooseBehavior(GetBehaviorMechanics().ai)) << "driver class " << c.driverClass;
        EXPECT_EQ(c.hasAI, v->FindBehavior(GetBehaviorMechanics().ai) != nullptr) << "driver class " << c.driverClass;
        delete v;
    }
}

// The twelve lists: 0 every vehicle; 1 classes 0, 6; 2 classes 1-3; 3 class 3; 4 class 2; 5 class
// 1; 6 classes 0, 3, 6, 7; 7 classes 6, 7; 8 inactive vehicles; 9 trailers; 10 classes 0, 3, 6, 7
// while active; 11 class 8.
TEST_F(AIVehicles, TheTwelveVehicleListsFollowDriverClassActivationAndVehicleClass)
{
    // Deactivation changes a row in two ways only: list 8 is gained, and list 10 is lost where the
    // car was in it. Driver class 3 goes from {0, 2, 3, 6, 10} to {0, 2, 3, 6, 8}, and class 4
    // from {0} to {0, 8}.
    struct Case {
        int driverClass;
        std::vector<int> active;   // lists of an active car
        std::vector<int> inactive; // of the same car deactivated
    } cases[] = {
        {0, {0, 1, 6, 10}, {0, 1, 6, 8}},       {1, {0, 2, 5}, {0, 2, 5, 8}},
        {2, {0, 2, 4}, {0, 2, 4, 8}},           {3, {0, 2, 3, 6, 10}, {0, 2, 3, 6, 8}},
        {4, {0}, {0, 8}},                       {5, {0}, {0, 8}},
        {6, {0, 1, 6, 7, 10}, {0, 1, 6, 7, 8}}, {7, {0, 6, 7, 10}, {0, 6, 7, 8}},
        {8, {0, 11}, {0, 8, 11}},
    };
    // Nine driver classes times two vehicle classes make 18 records, with keys 0x201 to 0x212.
    uint32_t key = 0x200;
    for (const Case& c : cases) {
        for (const char* vehicleClass : {"CAR", "TRAILER"}) {
            const bool trailer = std::string_view(vehicleClass) == "TRAILER";
            // Takes the row by value so the table stays unchanged for the second vehicle class.
            // Sorting is needed because 9 is appended at the end: {0, 1, 6, 10} becomes {0, 1, 6,
            // 10, 9} and then {0, 1, 6, 9, 10}, the order ListsOf gives.
            auto with = [&](std::vector<int> lists) {
                if (trailer)
                    lists.push_back(9);
                std::sort(lists.begin(), lists.end());
                return lists;
            };
            SCOPED_TRACE(std::string(vehicleClass) + " of driver class " + std::to_string(c.driverClass));
            PVehicle* v = Make(c.driverClass, AddVehicle(++key, vehicleClass));
            EXPECT_EQ(with(c.active), ListsOf(v));
            // The full round trip is checked, so a list that is left on deactivation but not
            // joined again on activation would show up in the third comparison.
            v->Deactivate();
            EXPECT_EQ(with(c.inactive), ListsOf(v));
            v->Activate();
            EXPECT_EQ(with(c.active), ListsOf(v)) << "activated again";
            delete v;
            EXPECT_TRUE(ListsOf(v).empty());
        }
    }
}

TEST_F(AIVehicles, TheFirstOfEveryVehicleListIsNullWhenTheListIsEmpty)
{
    PVehicle* human = Make(0, AddVehicle(0x301, "CAR"));
    PVehicle* traffic = Make(1, AddVehicle(0x302, "CAR"));
    EXPECT_EQ(static_cast<IVehicle*>(human), VehicleList::First(VEHICLE_LIST_HUMANS)) << "the player's car for the AI";
    EXPECT_EQ(static_cast<IVehicle*>(traffic), VehicleList::First(VEHICLE_LIST_TRAFFIC));
    // Neither vehicle has driver class 3, so this list is empty while others are not; an empty
    // list must not fall back to some other vehicle.
    EXPECT_EQ(nullptr, VehicleList::First(VEHICLE_LIST_COPS));
    delete human;
    delete traffic;
    for (int list = VEHICLE_LIST_ALL; list <= VEHICLE_LIST_GHOSTS; ++list)
        EXPECT_EQ(nullptr, VehicleList::First(list)) << "list " << list;
    // The valid indices are 0 to 11. One step outside on either side must answer null as an empty
    // list does, not read beyond the lists.
    EXPECT_EQ(nullptr, VehicleList::First(-1));
    EXPECT_EQ(nullptr, VehicleList::First(12));
}

TEST(AIFrameworkPlayers, WithoutOnlinePlayersTheRemoteListIsEmptyAndTheLocalListLeadsWithTheFirstPlayer)
{
    // The player lists are global, so this is also a precondition: a player left over from another
    // test would make every later check about the first player meaningless.
    for (int list : {PLAYER_ALL, PLAYER_LOCAL, PLAYER_REMOTE})
        EXPECT_EQ(nullptr, PlayerList::First(list)) << "no player yet, list " << list;
    // Null covers both failures, an entity that was not created and one of another type. The
    // assertions that follow stop the test before either pointer is used.
    auto create = [] {
        Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{});
        return entity != nullptr ? dynamic_cast<LocalPlayer*>(entity) : nullptr;
    };
    LocalPlayer* first = create();
    LocalPlayer* second = create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(nullptr, PlayerList::First(PLAYER_REMOTE));
    EXPECT_EQ(0, PlayerList::Count(PLAYER_REMOTE));
    EXPECT_EQ(static_cast<IPlayer*>(first), PlayerList::First(PLAYER_LOCAL));
    EXPECT_EQ(PlayerList::First(PLAYER_ALL), PlayerList::First(PLAYER_LOCAL));
    first->Release();
    // The checks come after the garbage is flushed, so they describe the lists once a released
    // player has really gone, not the moment of Release. The first pointer must not be used from
    // here on.
    Sim::Entity::Garbage().Flush();
    EXPECT_EQ(static_cast<IPlayer*>(second), PlayerList::First(PLAYER_LOCAL)) << "a player leaves every list";
    EXPECT_EQ(PlayerList::First(PLAYER_ALL), PlayerList::First(PLAYER_LOCAL));
    second->Release();
    Sim::Entity::Garbage().Flush();
    for (int list : {PLAYER_ALL, PLAYER_LOCAL, PLAYER_REMOTE})
        EXPECT_EQ(nullptr, PlayerList::First(list)) << "list " << list;
    // Frees the tasks left in the simulation, so that none carries over into the next test.
    Sim::FreeAllTasks();
}

namespace aif_test {

// A global counter, because the create functions are plain function pointers and cannot carry
// state. Both factories' functions add to it, so one zero at the end clears them both.
int gEmptyKeyCreates = 0;
Behavior* CreateNoBehavior(const BehaviorParams&)
{
    ++gEmptyKeyCreates;
    // Returning null is not enough to prove anything, since a refused lookup gives null too. Only
    // the counter tells a function that ran from one that was never called.
    return nullptr;
}
Sim::IActivity* CreateNoActivity(Sim::Param)
{
    ++gEmptyKeyCreates;
    return nullptr;
}

} // namespace aif_test

TEST(AIFrameworkFactories, TheEmptyKeyNeverMatchesEvenARegistrationWithAnEmptyName)
{
    ASSERT_EQ(0u, UCrc32::HashString(""));
    ASSERT_EQ(0u, UCrc32::HashString(nullptr));
    aif_test::gEmptyKeyCreates = 0;
    Behavior::Factory::Prototype behavior("", &aif_test::CreateNoBehavior);
    Sim::ActivityFactory::Prototype activity("", &aif_test::CreateNoActivity);
    ASSERT_EQ(0u, behavior.key);
    EXPECT_EQ(nullptr, Behavior::Factory::Find(0));
    EXPECT_EQ(nullptr, Sim::ActivityFactory::Find(0));
    const BehaviorCustomParams custom{};
    const uint32_t implementation = 0, mechanic = 0;
    // The parameters are complete, though neutral, so that a create function could run if the
    // factory reached it; the key is the only ground for refusal.
    const BehaviorParams params{custom, nullptr, implementation, mechanic};
    EXPECT_EQ(nullptr, Behavior::Factory::CreateInstance(0, params));
    EXPECT_EQ(nullptr, Sim::ActivityFactory::CreateInstance(0, Sim::Param{}));
    EXPECT_EQ(nullptr, Sim::CreateActivity(0, Sim::Param{}));
    EXPECT_EQ(0, aif_test::gEmptyKeyCreates) << "no create function runs for the empty key";
}

TEST(AIFrameworkFactories, TheRegistryNameListsHoldDistinctNamesWithDistinctKeys)
{
    // The counts are fixed here on purpose: adding a goal, action or formation name to its list
    // means changing the number as well.
    EXPECT_EQ(std::size(AIRegistryNames::kGoals), 26u);
    EXPECT_EQ(std::size(AIRegistryNames::kActions), 28u);
    EXPECT_EQ(std::size(AIRegistryNames::kFormations), 13u);
    // This set spans all the lists while the key set is made anew for each one. A name may
    // therefore appear only once overall, whereas keys have to differ only within a registry,
    // because each registry is searched on its own.
    std::set<std::string> names;
    for (const AIRegistryNames::List& list : AIRegistryNames::kAll) {
        std::set<uint32_t> keys;
        for (size_t i = 0; i < list.count; ++i) {
            const char* name = list.names[i];
            EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
            const uint32_t key = UCrc32::HashString(name);
            EXPECT_NE(0u, key) << name;
            EXPECT_TRUE(keys.insert(key).second) << name << " shares its key in " << list.registry;
        }
    }
    // Index 0 is the list of vehicle AI classes. The classes deliberately left without a
    // registration must stay out of it, or the two lists would contradict each other.
    for (const char* name : AIRegistryNames::kUnregisteredVehicles)
        EXPECT_FALSE(AIRegistryNames::Contains(AIRegistryNames::kAll[0], name)) << name;
}

namespace aif_test {

// The names registered in a factory, from its head.
template <class Factory>
std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    // Follows the factory's chain of prototypes. A null name is turned into an empty string,
    // because constructing std::string from a null pointer is undefined.
    for (auto* p = Factory::Head(); p != nullptr; p = p->next)
        names.push_back(p->name != nullptr ? p->name : "");
    return names;
}

} // namespace aif_test

// Whatever the program registers in the AI's own factories is one of the listed names (and no name
// twice); the vehicle AI classes in the behaviour factory and the AI activities in the activity
// factory likewise. The tests' own stand-ins are named "AITest..." and are left out.
TEST(AIFrameworkFactories, EveryRegisteredAINameIsAListedName)
{
    // The pairs depend on the order of kAll: 2 goals, 3 actions, 4 formations, 5 controls, 6
    // movers, with 0 and 1 used further down for vehicle classes and activities. Reordering kAll
    // would compare factories with the wrong lists.
    const struct {
        const AIRegistryNames::List& list;
        std::vector<std::string> registered;
    } factories[] = {
        {AIRegistryNames::kAll[2], aif_test::RegisteredNames<AIGoal::Factory>()},
        {AIRegistryNames::kAll[3], aif_test::RegisteredNames<AIAction::Factory>()},
        {AIRegistryNames::kAll[4], aif_test::RegisteredNames<AIFormation::Factory>()},
        {AIRegistryNames::kAll[5], aif_test::RegisteredNames<AIControl::Factory>()},
        {AIRegistryNames::kAll[6], aif_test::RegisteredNames<AIMover::Factory>()},
    };
    for (const auto& f : factories) {
        // A new set for each factory, since a repeated name matters only within the factory that
        // would have to choose between the two registrations.
        std::set<std::string> seen;
        for (const std::string& name : f.registered) {
            if (name.rfind("AITest", 0) == 0)
                continue;
            EXPECT_TRUE(AIRegistryNames::Contains(f.list, name)) << name << " in " << f.list.registry;
            EXPECT_TRUE(seen.insert(name).second) << name << " registered twice in " << f.list.registry;
        }
    }
    // The behaviour factory also serves engines, chassis and other mechanics, so only names
    // starting with "AIVehicle" are judged. Duplicates are not counted here, because
    // BehaviorStandIns registers such names again while it lives.
    for (auto* p = Behavior::Factory::Head(); p != nullptr; p = p->next) {
        const std::string_view name = p->name != nullptr ? p->name : "";
        if (name.rfind("AIVehicle", 0) == 0) {
            EXPECT_TRUE(AIRegistryNames::Contains(AIRegistryNames::kAll[0], name)) << name;
        }
    }
    for (auto* p = Sim::ActivityFactory::Head(); p != nullptr; p = p->next) {
        const std::string_view name = p->name != nullptr ? p->name : "";
        if (name.rfind("AI", 0) == 0) {
            EXPECT_TRUE(AIRegistryNames::Contains(AIRegistryNames::kAll[1], name)) << name;
        }
    }
}

TEST(AIFrameworkCaches, AThirtyNinthVehicleCacheIsRefusedWithAMessage)
{
    ASSERT_EQ(0, IVehicleCache::Count());
    std::string said;
    // The sink appends to a local string through the user pointer, so it has to be removed before
    // that string goes out of scope. Appending also means the later equality check proves the
    // message came exactly once.
    host::SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
    // Owners are declared before the caches so that, if the test leaves early, the caches are
    // destroyed first and none outlives the object it belongs to.
    std::vector<std::unique_ptr<UCOM::Object>> owners;
    std::vector<std::unique_ptr<IVehicleCache>> caches;
    // One more than the limit: indices 0 to 37 are listed, and index 38 is the one refused.
    for (int i = 0; i < kMaxVehicleCaches + 1; ++i) {
        owners.push_back(std::make_unique<UCOM::Object>());
        caches.push_back(std::make_unique<IVehicleCache>(owners.back().get()));
    }
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(38, kMaxVehicleCaches);
    EXPECT_EQ(kMaxVehicleCaches, IVehicleCache::Count());
    EXPECT_EQ("IVehicleCache: the list is full (38); cache not listed\n", said);
    for (int i = 0; i < kMaxVehicleCaches; ++i)
        EXPECT_EQ(caches[size_t(i)].get(), IVehicleCache::At(i));
    EXPECT_EQ(nullptr, IVehicleCache::At(kMaxVehicleCaches));
    // Destroying a cache that was never listed must not take out somebody else's entry, so the
    // count stays at 38.
    caches.back().reset();
    EXPECT_EQ(kMaxVehicleCaches, IVehicleCache::Count()) << "the refused cache leaves nobody out";
    // Removing the first entry closes the gap: what was at index 1 is now at index 0, and the
    // count drops to 37.
    caches.front().reset();
    EXPECT_EQ(kMaxVehicleCaches - 1, IVehicleCache::Count());
    EXPECT_EQ(caches[1].get(), IVehicleCache::At(0)) << "the others keep their order";
    caches.clear();
    EXPECT_EQ(0, IVehicleCache::Count());
}

namespace aif_test {

// A table prepared before the main function: three samples over [2, 6].
const float kPreparedSamples[] = {0.0f, 10.0f, 40.0f};
// The three samples stand at x = 2, 4 and 6. The fourth value is the inverse step, left at 0
// because registration computes it.
UniformTable gPreparedTable{3, 2.0f, 6.0f, 0.0f, kPreparedSamples};
// Defined after the table in the same source file, so the table is initialised by the time it is
// registered.
UniformTable::Registration gPreparedTableRegistration{gPreparedTable};

} // namespace aif_test

TEST(AIFrameworkTables, ARegisteredTableIsPreparedAtStartUpAndReadsClampedAndInterpolated)
{
    const UniformTable& t = aif_test::gPreparedTable;
    EXPECT_FLOAT_EQ(0.5f, t.inverseStep) << "(count - 1) / (highest - lowest)";
    bool listed = false;
    for (UniformTable::Registration* r = UniformTable::Registered(); r != nullptr; r = r->next)
        listed = listed || &r->table == &t;
    EXPECT_TRUE(listed);
    // A value is found by turning x into a sample position, (x - 2) * 0.5, and blending the two
    // neighbours. For x = 5.5 that is 1.75, three quarters of the way from 10 to 40, giving 32.5.
    // Outside [2, 6] the end samples hold.
    const struct {
        float x, value;
    } cases[] = {{-1e30f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 5.0f}, {4.0f, 10.0f},
                 {5.0f, 25.0f},  {5.5f, 32.5f}, {6.0f, 40.0f}, {7.0f, 40.0f}, {1e30f, 40.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, t.GetValue(c.x)) << "x " << c.x;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ(0.0f, t.GetValue(-inf));
    EXPECT_FLOAT_EQ(40.0f, t.GetValue(inf));
    // Only the absence of NaN is required; which number comes back for a NaN input is left open,
    // so no caller should rely on it.
    EXPECT_FALSE(std::isnan(t.GetValue(std::numeric_limits<float>::quiet_NaN())));
    UniformTable::PrepareAll();
    EXPECT_FLOAT_EQ(0.5f, t.inverseStep) << "preparing again changes nothing";
}

TEST(AIFrameworkTables, TablesWithoutARangeOrSamplesStayInside)
{
    const float samples[] = {7.0f, 9.0f};
    // With an inverse step of 0 every x lands on the first sample, hence 7 for a single sample and
    // for an empty or reversed range. The null array has a good range, so its step is (2 - 1) /
    // (10 - 0) = 0.1, and it is the missing samples that make it read 0.
    struct Case {
        const char* what;
        UniformTable table;
        float inverseStep;
        float expectedAt;
    } cases[] = {
        {"one sample", {1, 0.0f, 10.0f, 0.0f, samples}, 0.0f, 7.0f},
        {"an empty range", {2, 5.0f, 5.0f, 0.0f, samples}, 0.0f, 7.0f},
        {"a reversed range", {2, 5.0f, 1.0f, 0.0f, samples}, 0.0f, 7.0f},
        {"no samples", {0, 0.0f, 10.0f, 0.0f, samples}, 0.0f, 0.0f},
        {"a null sample array", {2, 0.0f, 10.0f, 0.0f, nullptr}, 0.1f, 0.0f},
    };
    for (Case& c : cases) {
        // Registering a table after start-up prepares it at once, as the next line shows. The
        // registration lasts for one pass of the loop, and the case is taken by non-const
        // reference because preparing writes into its table.
        UniformTable::Registration registration(c.table);
        EXPECT_FLOAT_EQ(c.inverseStep, c.table.inverseStep) << c.what;
        for (float x : {-5.0f, 3.0f, 5.0f, 50.0f})
            EXPECT_EQ(c.expectedAt, c.table.GetValue(x)) << c.what << " at " << x;
    }
    // Runs when every registration of the loop has ended. An entry still in the list would point
    // to a table on this function's stack.
    for (UniformTable::Registration* r = UniformTable::Registered(); r != nullptr; r = r->next)
        for (const Case& c : cases)
            EXPECT_NE(&r->table, &c.table) << "a table leaves the list with its registration";
}

TEST(AIFrameworkRecords, TheBaseAIsSkillAndCatchUpAreOneSharedRecordOfZeros)
{
    const AISkill& skill = AIFramework::EmptySkill();
    // Comparing addresses, not contents, shows that both calls hand out the same object and not
    // equal copies.
    EXPECT_EQ(&skill, &AIFramework::EmptySkill());
    EXPECT_EQ(0.0f, skill.skill);
    EXPECT_EQ(0.0f, skill.adjustedSkill);
    EXPECT_EQ(0.0f, skill.surplus);
    const AICatchUp& catchUp = AIFramework::EmptyCatchUp();
    EXPECT_EQ(&catchUp, &AIFramework::EmptyCatchUp());
    for (float v : {catchUp.strength, catchUp.progress, catchUp.distance, catchUp.bias, catchUp.delta})
        EXPECT_EQ(0.0f, v);
}

namespace aif_test {

// The demo vault "db" loaded as the program loads it, with stand-ins for the behaviours its
// vehicles name.
class AIDemoTuning : public ::testing::Test {
protected:
    void SetUp() override
    {
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        // The pack is a member, so its bytes outlast the loaded vault: TearDown unloads the vault
        // before the fixture's members are destroyed.
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        // Vehicles go first and the vault last, since the vehicles' attributes refer to its
        // collections. The unload is itself checked, so a vault that stays loaded fails the test
        // that left it behind.
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        EXPECT_TRUE(attribtest::UnloadDbVault());
        VehicleBudget::ResetHeldUnits();
    }
    static Attrib::Collection* Vehicle(const char* name)
    {
        return Attrib::FindCollection(VehicleParams::PVehicleClassKey(), Attrib::StringToKey(name));
    }

    BehaviorStandIns standIns{kStandInNames};
    pt::SoundOn audio;
    pt::TestWorld world;
    pt::CarTypes types;
    ScopedSeam<IAudio> audioSeam{&audio};
    ScopedSeam<IWorld> worldSeam{&world};
    ScopedSeam<ICarRender> typesSeam{&types};
    std::vector<uint8_t> fPack;
};

} // namespace aif_test

using aif_test::AIDemoTuning;

TEST_F(AIDemoTuning, EachVehicleRecordResolvesItsTuningWithItsFixedFieldsAndGoalSettings)
{
    const uint32_t tuningClass = Attrib::StringToKey(nrtools::kDemoAITuningClass);
    struct Case {
        const char* vehicle;
        const char* tuning; // null: the record names none
        float maxSpeedKmh, accelerationFactor;
        int32_t steeringKind;
    } cases[] = {
        {nrtools::kDemoPlayerCar, nrtools::kDemoAITuningRacer, 290.0f, 1.0f, 0},
        {nrtools::kDemoDefaultVehicle, nrtools::kDemoAITuningTraffic, 110.0f, 0.7f, 0},
        {nrtools::kDemoTractor, nrtools::kDemoAITuningTraffic, 110.0f, 0.7f, 1},
        {"default", nullptr, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        Attrib::Collection* record = Vehicle(c.vehicle);
        ASSERT_NE(record, nullptr);
        const Attrib::Instance vehicle(record, nullptr);
        const Attrib::RefSpec reference = AITuningReferenceOf(vehicle);
        // The steering kind is read from the vehicle record, not from the tuning. The tractor
        // shares the traffic tuning with the default vehicle and still differs from it, 1 against
        // 0.
        EXPECT_EQ(AISteeringKindOf(vehicle), c.steeringKind);
        const AITuning tuning(reference, nullptr);
        if (c.tuning == nullptr) {
            EXPECT_EQ(0u, reference.GetCollectionKey());
            EXPECT_EQ(0u, tuning.GetCollectionKey()) << "unbound";
            EXPECT_EQ(0u, tuning.GetGoalSettingsCount());
            EXPECT_EQ(0u, tuning.GetDefaultResponse().GetCollectionKey());
        } else {
            EXPECT_EQ(tuningClass, reference.GetClassKey());
            EXPECT_EQ(Attrib::StringToKey(c.tuning), tuning.GetCollectionKey());
            EXPECT_EQ(tuningClass, tuning.GetClassKey());
        }
        // These reads run for the unbound tuning too, where they must give 0; callers can ask for
        // a value without first checking that a tuning was found.
        EXPECT_FLOAT_EQ(c.maxSpeedKmh, tuning.GetMaxSpeedKmh()) << "the second fixed float";
        EXPECT_FLOAT_EQ(c.accelerationFactor, tuning.GetAccelerationFactor()) << "the fourth fixed float";
        EXPECT_EQ(0.0f, tuning.GetFixedFloat(4)) << "past the fixed fields";
    }
}

TEST_F(AIDemoTuning, TheGoalArrayReadsBackInOrderAndFallsBackToTheDefaultResponse)
{
    for (const nrtools::DemoAITuningSpec& spec : nrtools::DemoAITunings()) {
        SCOPED_TRACE(spec.name);
        const AITuning tuning(Attrib::RefSpec(Attrib::StringToKey(nrtools::kDemoAITuningClass), Attrib::StringToKey(spec.name)),
                              nullptr);
        ASSERT_NE(tuning.GetCollection(), nullptr);
        ASSERT_EQ(spec.goals.size(), tuning.GetGoalSettingsCount());
        for (uint32_t i = 0; i < spec.goals.size(); ++i) {
            uint32_t goal = 0;
            Attrib::RefSpec response;
            ASSERT_TRUE(tuning.GetGoalSettings(i, &goal, &response));
            EXPECT_EQ(UCrc32::HashString(spec.goals[i].first), goal) << i;
            EXPECT_EQ(AITuningKeys::kCollisionResponseClass, response.GetClassKey());
            EXPECT_EQ(Attrib::StringToKey(spec.goals[i].second), response.GetCollectionKey());
            EXPECT_NE(nullptr, response.GetCollection()) << "the record it names exists";
        }
        // An index equal to the count is the first invalid one. It is refused, and the outputs may
        // be null.
        EXPECT_FALSE(tuning.GetGoalSettings(uint32_t(spec.goals.size()), nullptr, nullptr));
        // A goal without an entry answers false and is not quietly given the default. A caller
        // that wants the fallback has to ask for GetDefaultResponse itself.
        EXPECT_FALSE(tuning.FindGoalResponse(UCrc32::HashString("AIGoalHeliExit"), nullptr));
        EXPECT_FALSE(tuning.FindGoalResponse(0, nullptr)) << "the empty goal key has no entry";
        const Attrib::RefSpec fallback = tuning.GetDefaultResponse();
        EXPECT_EQ(AITuningKeys::kCollisionResponseClass, fallback.GetClassKey());
        EXPECT_EQ(Attrib::StringToKey(spec.defaultResponse), fallback.GetCollectionKey());
        EXPECT_NE(nullptr, fallback.GetCollection());
    }
    // The racer's ram goal names the ram record, which the car body reads by position.
    const AITuning racer(Attrib::RefSpec(Attrib::StringToKey(nrtools::kDemoAITuningClass),
                                         Attrib::StringToKey(nrtools::kDemoAITuningRacer)),
                         nullptr);
    Attrib::RefSpec ram;
    // Follows the whole chain: goal key to reference, reference to record, record to reaction. The
    // assertions on the way stop the test before the zones are read from a reaction that was not
    // set.
    ASSERT_TRUE(racer.FindGoalResponse(UCrc32::HashString("AIGoalRam"), &ram));
    const Attrib::Instance response(ram, nullptr);
    const CollisionReaction reaction = CollisionReaction::Read(response);
    ASSERT_TRUE(reaction.set);
    EXPECT_FLOAT_EQ(1.0f, reaction.zones[CollisionReaction::kFront].push);
    EXPECT_FLOAT_EQ(1.5f, reaction.zones[CollisionReaction::kFront].scale);
    EXPECT_FLOAT_EQ(0.5f, reaction.zones[CollisionReaction::kFrontSide].push);
    EXPECT_EQ(1, reaction.playerRamFlag);
}

TEST_F(AIDemoTuning, AVehicleMadeFromThePlayersCarRecordReachesTheRacerTuning)
{
    const VehicleTypeRecord typeRecord{true, bVector3{0.9f, 0.55f, 2.25f}};
    const Attrib::Instance attributes(Vehicle(nrtools::kDemoPlayerCar), nullptr);
    PVehicle* car = new PVehicle(3, attributes, 0, bVector3{0, 0, 1}, bVector3{0, 0, 0}, &typeRecord, nullptr,
                                 VehicleCost{100, 0x1, 1}, 0);
    // The reference is taken from the attributes of the live car, which shows that it survives the
    // making of the vehicle. Driver class 3 plays no part in it, as the lookup is given only the
    // attributes.
    const AITuning tuning(AITuningReferenceOf(car->GetAttributes()), car);
    EXPECT_EQ(Attrib::StringToKey(nrtools::kDemoAITuningRacer), tuning.GetCollectionKey());
    EXPECT_FLOAT_EQ(290.0f, tuning.GetMaxSpeedKmh());
    EXPECT_TRUE(tuning.FindGoalResponse(UCrc32::HashString("AIGoalRacer"), nullptr));
    delete car;
}

// The neighbours' seams: absent, they answer the neutral values; installed, the AI's questions
// reach them with the arguments the AI gives.
TEST(AINeighbours, AbsentNeighboursAnswerNeutrallyAndInstalledOnesHearTheAIsQuestions)
{
    EXPECT_EQ(nullptr, Seam<IGameplay>::Get().RaceStatus());
    EXPECT_FALSE(Seam<IGameplay>::Get().IsCopLevelCar(Attrib::StringToKey("cop_car_mid_05")));
    EXPECT_FALSE(AIFramework::IsInWorldZone(bVector3{1, 2, 3}, AIFramework::kZoneHighway));
    bVector3 position{}, forward{};
    EXPECT_FALSE(Seam<ICameras>::Get().GetActiveCamera(&position, &forward));
    EXPECT_EQ(0, Seam<ISpeech>::Get().GetSoundAIState());
    EXPECT_FALSE(Seam<ISpeech>::Get().IsSpeechLoaded());

    ai_standins::RecordingGameplay gameplay;
    ai_standins::RecordingRaceStatus race;
    gameplay.copLevelCars.insert(Attrib::StringToKey("cop_car_suv_04"));
    ai_standins::RecordingRenderWorld render;
    // A highway zone over map x 0..10, y -20..-10 (world z 0..10, x 10..20), then a second one.
    render.zones.push_back({{15, 0x1234, 2.0f}, 0.0f, -20.0f, 10.0f, -10.0f});
    // Same rectangle as the first zone but type 9, so a search for type 15 has to pass over it.
    render.zones.push_back({{9, 0x5678, 0.0f}, 0.0f, -20.0f, 10.0f, -10.0f});
    // Overlaps the first zone, so the point (6, -16) used below lies in two zones of type 15.
    render.zones.push_back({{15, 0x9ABC, 1.0f}, 5.0f, -20.0f, 10.0f, -15.0f});
    ai_standins::RecordingCameras cameras;
    cameras.active = true;
    cameras.cameraPosition = bVector3{4, 5, 6};
    ai_standins::RecordingSpeech speech;
    speech.state = 1;
    {
        ScopedSeam<IGameplay> gameplaySeam(&gameplay);
        ScopedSeam<IRenderWorld> renderSeam(&render);
        ScopedSeam<ICameras> camerasSeam(&cameras);
        ScopedSeam<ISpeech> speechSeam(&speech);
        EXPECT_EQ(nullptr, Seam<IGameplay>::Get().RaceStatus()) << "no race runs";
        gameplay.raceStatus = &race;
        race.raceType = kRaceTypeOutRun;
        ASSERT_EQ(&race, Seam<IGameplay>::Get().RaceStatus());
        EXPECT_EQ(kRaceTypeOutRun, Seam<IGameplay>::Get().RaceStatus()->GetRaceType());
        EXPECT_EQ((std::vector<std::string>{"GetRaceType"}), race.calls.lines);
        EXPECT_TRUE(Seam<IGameplay>::Get().IsCopLevelCar(Attrib::StringToKey("cop_car_suv_04")));
        EXPECT_FALSE(Seam<IGameplay>::Get().IsCopLevelCar(Attrib::StringToKey("cop_car_mid_05")));
        // Counts the three RaceStatus calls made since the seam was installed: the null check, the
        // pointer check and the race type query. Another call added above changes this number.
        EXPECT_EQ(3u, gameplay.calls.Count("RaceStatus"));
        EXPECT_EQ(1u, gameplay.calls.Count("IsCopLevelCar " + ai_standins::Hex(Attrib::StringToKey("cop_car_suv_04"))));

        // World (x, y, z) = (15, 0, 5) is the map point (5, -15).
        EXPECT_TRUE(AIFramework::IsInWorldZone(bVector3{15, 0, 5}, AIFramework::kZoneHighway));
        // Map x is world z and map y is minus world x. World (5, 0, 15) becomes (15, -5), outside
        // the zones on both axes, so swapped or unsigned coordinates would be noticed.
        EXPECT_FALSE(AIFramework::IsInWorldZone(bVector3{5, 0, 15}, AIFramework::kZoneHighway)) << "map point (15, -5)";
        EXPECT_FALSE(AIFramework::IsInWorldZone(bVector3{15, 0, 5}, AIFramework::kZoneNoSpawn));
        // The last number in the recorded line is the zone type. The no-spawn question asked about
        // the same point, but with another type, and so is not counted here.
        EXPECT_EQ(1u, render.calls.Count("FindZone 5 -15 15"));
        EXPECT_EQ(1u, render.calls.Count("FindZone 15 -5 15"));
        // The next zone of the type after a found one.
        const IRenderWorld::WorldZone* zone = Seam<IRenderWorld>::Get().FindZone(6, -16, 15, nullptr);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(0x1234u, zone->nameKey);
        // The zone found last serves as the cursor for the next search. Starting from null the
        // answers are 0x1234, then 0x9ABC, then null once no further match is left.
        zone = Seam<IRenderWorld>::Get().FindZone(6, -16, 15, zone);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(0x9ABCu, zone->nameKey);
        EXPECT_EQ(nullptr, Seam<IRenderWorld>::Get().FindZone(6, -16, 15, zone));

        ASSERT_TRUE(Seam<ICameras>::Get().GetActiveCamera(&position, &forward));
        EXPECT_EQ(5.0f, position.y);
        Seam<ISpeech>::Get().ResetFlows();
        EXPECT_EQ(1, Seam<ISpeech>::Get().GetSoundAIState());
        EXPECT_EQ((std::vector<std::string>{"ResetFlows", "GetSoundAIState"}), speech.calls.lines);
    }
    // The block has ended, so the scoped seams have been removed and the neutral defaults answer
    // again, although the recording objects still exist.
    EXPECT_EQ(nullptr, Seam<IGameplay>::Get().RaceStatus()) << "the defaults are back";
}

TEST(AINeighbours, TrafficCentresAreListedWhileTheyLiveAndANinthIsRefused)
{
    ASSERT_EQ(0, ITrafficCenter::Count());
    std::string said;
    host::SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
    std::vector<std::unique_ptr<ai_standins::RecordingTrafficCenter>> centres;
    // Creates nine centres for eight places; the one at index 8 is refused but goes on living.
    for (int i = 0; i < ITrafficCenter::kMax + 1; ++i)
        centres.push_back(std::make_unique<ai_standins::RecordingTrafficCenter>());
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(8, ITrafficCenter::kMax);
    EXPECT_EQ(ITrafficCenter::kMax, ITrafficCenter::Count());
    EXPECT_EQ("ITrafficCenter: the list of traffic centres is full (8); centre not listed\n", said);
    // A listed centre may have nothing to follow. It then answers false, so callers must check the
    // result before using the matrix or velocity.
    centres[2]->following = false;
    centres[3]->bodyVelocity = bVector3{1, 2, 3};
    bMatrix4 matrix{};
    bVector3 velocity{};
    EXPECT_FALSE(ITrafficCenter::At(2)->GetTrafficCenter(&matrix, &velocity)) << "no body followed";
    ASSERT_TRUE(ITrafficCenter::At(3)->GetTrafficCenter(&matrix, &velocity));
    EXPECT_EQ(2.0f, velocity.y);
    centres[0].reset();
    EXPECT_EQ(centres[1].get(), ITrafficCenter::At(0));
    // Seven remain, although the refused ninth centre is still alive: a freed place is not given
    // to a centre that was turned away earlier.
    EXPECT_EQ(ITrafficCenter::kMax - 1, ITrafficCenter::Count());
    centres.clear();
    EXPECT_EQ(0, ITrafficCenter::Count());
}
