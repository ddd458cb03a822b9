// The behaviour inventory by name: every vehicle and prop behaviour the game asks for by name is
// registered once with the behaviour factory, each name with a create function of its own that
// builds its own class; names nobody implements build nothing; the keys the vehicles and their
// behaviours share are made once from their strings.
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/physics/Behavior.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleParams.h"
#include "game/vehicle/ChassisHuman.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/ChassisSpline.h"
#include "game/vehicle/ChassisTraffic.h"
#include "game/vehicle/ChassisTrailer.h"
#include "game/vehicle/DamageVehicle.h"
#include "game/vehicle/DrawVehicle.h"
#include "game/vehicle/Dynometer.h"
#include "game/vehicle/EffectsCar.h"
#include "game/vehicle/EffectsSmackable.h"
#include "game/vehicle/Engine.h"
#include "game/vehicle/EngineVariants.h"
#include "game/vehicle/Explosion.h"
#include "game/vehicle/Smackable.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/vehicle/RBSmackable.h"
#include "game/vehicle/RBTractor.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RBVehicleKinds.h"
#include "game/vehicle/ResetCar.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SimpleChopper.h"
#include "game/vehicle/SimpleRigidBody.h"
#include "game/vehicle/SoundCar.h"
#include "game/core/string/bStringHash.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDBinaryPackfileReader.h"
#include "game/vehicle/SmackableManager.h"
#include "game/vehicle/SpikeStrip.h"
#include "game/vehicle/Steering.h"
#include "game/vehicle/StyleMan.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

// A name and the class it must build. Naming the class's type information also links in the unit
// that registers it, so the inventory below sees every registration the game program has.
struct Entry {
    const char* name;
    std::type_index type;
};

const std::vector<Entry>& Inventory()
{
    static const std::vector<Entry> entries{
        {"RigidBodySystem", typeid(RigidBodySystem)},
        {"RBVehicle", typeid(RBVehicle)},
        {"RBCop", typeid(RBCop)},
        {"RBGhost", typeid(RBGhost)},
        {"RBRemote", typeid(RBRemote)},
        {"RBTractor", typeid(RBTractor)},
        {"RBTrailer", typeid(RBTrailer)},
        {"RBSmackable", typeid(RBSmackable)},
        {"SimpleRigidBody", typeid(SimpleRigidBody)},
        {"PhysicsBlending", typeid(PhysicsBlending)},
        {"SpikeStrip", typeid(SpikeStrip)},
        {"Dynometer", typeid(Dynometer)},
        {"SimpleChopper", typeid(SimpleChopper)},
        {"ChassisHuman", typeid(ChassisHuman)},
        {"ChassisSimple", typeid(ChassisSimple)},
        {"ChassisSpline", typeid(ChassisSpline)},
        {"ChassisTraffic", typeid(ChassisTraffic)},
        {"ChassisTrailer", typeid(ChassisTrailer)},
        {"Engine", typeid(Engine)},
        {"EngineRacer", typeid(EngineRacer)},
        {"EngineSpline", typeid(EngineSpline)},
        {"EngineTraffic", typeid(EngineTraffic)},
        {"DamageVehicle", typeid(DamageVehicle)},
        {"DamageRacer", typeid(DamageRacer)},
        {"DamageBoss", typeid(DamageBoss)},
        {"DamageHeli", typeid(DamageHeli)},
        {"DamageCopCar", typeid(DamageCopCar)},
        {"DrawHeli", typeid(DrawHeli)},
        {"DrawTraffic", typeid(DrawTraffic)},
        {"DrawNISCar", typeid(DrawNISCar)},
        {"DrawCopCar", typeid(DrawCopCar)},
        {"DrawRaceCar", typeid(DrawRaceCar)},
        {"SoundTraffic", typeid(SoundTraffic)},
        {"SoundCop", typeid(SoundCop)},
        {"SoundRacer", typeid(SoundRacer)},
        {"SoundHelicopter", typeid(SoundHelicopter)},
        {"EffectsVehicle", typeid(EffectsVehicle)},
        {"EffectsCar", typeid(EffectsCar)},
        {"EffectsPlayer", typeid(EffectsPlayer)},
        {"EffectsSmackable", typeid(EffectsSmackable)},
        {"EffectsFragment", typeid(EffectsFragment)},
        {"ResetCar", typeid(ResetCar)},
        {"StyleMan", typeid(StyleMan)},
    };
    return entries;
}

// How many registrations of the behaviour factory carry `key`.
int CountBehaviours(uint32_t key)
{
    int n = 0;
    for (Behavior::Factory::Prototype* p = Behavior::Factory::Head(); p != nullptr; p = p->next)
        n += p->key == key ? 1 : 0;
    return n;
}

int CountPhysicsObjectRegistrations(uint32_t key)
{
    int n = 0;
    for (PhysicsObjectFactory::Prototype* p = PhysicsObjectFactory::Head(); p != nullptr; p = p->next)
        n += p->key == key ? 1 : 0;
    return n;
}

// The classes derive as the behaviours that share work need them to.
static_assert(std::is_base_of_v<DrawCar, DrawTraffic>);
static_assert(std::is_base_of_v<DrawPerformanceCar, DrawNISCar>);
static_assert(std::is_base_of_v<DrawPerformanceCar, DrawCopCar>);
static_assert(std::is_base_of_v<SoundCar, SoundHelicopter>);
static_assert(std::is_base_of_v<EffectsCar, EffectsPlayer>);
static_assert(std::is_base_of_v<Effects, EffectsVehicle>);
static_assert(std::is_base_of_v<Effects, EffectsSmackable> && std::is_base_of_v<Effects, EffectsFragment> &&
              !std::is_base_of_v<EffectsVehicle, EffectsSmackable> && !std::is_base_of_v<EffectsVehicle, EffectsFragment>);
static_assert(std::is_base_of_v<RBVehicle, RBCop> && std::is_base_of_v<RBVehicle, RBGhost> &&
              std::is_base_of_v<RBVehicle, RBRemote> && std::is_base_of_v<RBVehicle, RBTrailer> &&
              std::is_base_of_v<RBVehicle, RBTractor>);
static_assert(std::is_base_of_v<RigidBodySystem, RBVehicle> && std::is_base_of_v<RigidBodySystem, RBSmackable>);
static_assert(!std::is_base_of_v<DrawPerformanceCar, DrawTraffic> && !std::is_base_of_v<DrawCar, DrawHeli>);

} // namespace

TEST(BehaviourInventory, EachNameIsRegisteredOnceWithItsOwnCreateFunction)
{
    const std::vector<Entry>& entries = Inventory();
    std::set<std::type_index> classes;
    std::map<Behavior::Factory::Create, std::string> creates;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const uint32_t key = UCrc32::HashString(e.name);
        ASSERT_NE(key, 0u);
        EXPECT_EQ(CountBehaviours(key), 1);
        const Behavior::Factory::Prototype* p = Behavior::Factory::Find(key);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->create, nullptr);
        // Each name builds a class of its own, so no two names share a class or a create function.
        EXPECT_TRUE(classes.insert(e.type).second);
        const auto [at, fresh] = creates.emplace(p->create, e.name);
        EXPECT_TRUE(fresh) << "shares its create function with " << at->second;
    }
    EXPECT_EQ(classes.size(), entries.size());
    // The inventory's 43 names, every one with its class.
    EXPECT_EQ(entries.size(), 43u);
}

TEST(BehaviourInventory, NamesWithoutAnImplementationBuildNothing)
{
    // The empty and ghost AI rows name implementations nobody registers; a misspelt name (the
    // hash is case-sensitive) finds nothing either. The factory then builds nothing and does not
    // call any create function.
    const BehaviorCustomParams custom{};
    for (const char* name : {"AIVehicleEmpty", "AIVehicleGhost", "DrawRacecar", "Enigne", "rbvehicle", ""}) {
        SCOPED_TRACE(name);
        const uint32_t key = UCrc32::HashString(name);
        EXPECT_EQ(CountBehaviours(key), 0);
        EXPECT_EQ(Behavior::Factory::Find(key), nullptr);
        const uint32_t mechanic = GetBehaviorMechanics().ai;
        EXPECT_EQ(Behavior::Factory::CreateInstance(key, BehaviorParams{custom, nullptr, key, mechanic}), nullptr);
    }
}

TEST(BehaviourInventory, ARegistrationMadeLaterShadowsWithoutLosingTheFirst)
{
    // Registrations run before main in no fixed order, and each goes to the head of the list.
    // Whatever the order, a lookup finds the newest registration of a key, and removing it brings
    // the one before back; the rest of the list is untouched.
    const uint32_t key = UCrc32::HashString("DrawRaceCar");
    const Behavior::Factory::Prototype* original = Behavior::Factory::Find(key);
    ASSERT_NE(original, nullptr);
    size_t before = 0;
    for (auto* p = Behavior::Factory::Head(); p != nullptr; p = p->next)
        ++before;
    {
        const Behavior::Factory::Prototype later{"DrawRaceCar", nullptr};
        EXPECT_EQ(Behavior::Factory::Find(key), &later);
        EXPECT_EQ(Behavior::Factory::Head(), &later);
        EXPECT_EQ(CountBehaviours(key), 2);
    }
    EXPECT_EQ(Behavior::Factory::Find(key), original);
    size_t after = 0;
    for (auto* p = Behavior::Factory::Head(); p != nullptr; p = p->next)
        ++after;
    EXPECT_EQ(after, before);
}

TEST(BehaviourInventory, MechanicKeysAreTheHashesOfTheirNames)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    const std::pair<uint32_t, const char*> keys[] = {
        {m.ai, "BEHAVIOR_MECHANIC_AI"},           {m.rigidBody, "BEHAVIOR_MECHANIC_RIGIDBODY"},
        {m.input, "BEHAVIOR_MECHANIC_INPUT"},     {m.suspension, "BEHAVIOR_MECHANIC_SUSPENSION"},
        {m.engine, "BEHAVIOR_MECHANIC_ENGINE"},   {m.damage, "BEHAVIOR_MECHANIC_DAMAGE"},
        {m.draw, "BEHAVIOR_MECHANIC_DRAW"},       {m.audio, "BEHAVIOR_MECHANIC_AUDIO"},
        {m.effects, "BEHAVIOR_MECHANIC_EFFECTS"}, {m.reset, "BEHAVIOR_MECHANIC_RESET"},
        {m.styleMan, "BEHAVIOR_MECHANIC_STYLEMAN"}, {m.dynometer, "BEHAVIOR_MECHANIC_DYNOMETER"},
    };
    std::set<uint32_t> distinct;
    for (const auto& [key, name] : keys) {
        EXPECT_EQ(key, UCrc32::HashString(name)) << name;
        distinct.insert(key);
    }
    EXPECT_EQ(distinct.size(), std::size(keys));
    // Made once: the same table whenever it is asked for.
    EXPECT_EQ(&GetBehaviorMechanics(), &m);
}

TEST(BehaviourInventory, PhysicsObjectEntriesAreRegisteredOnce)
{
    // Name the classes so their registering units are linked.
    EXPECT_NE(typeid(PVehicle).name(), nullptr);
    EXPECT_NE(typeid(Explosion).name(), nullptr);
    EXPECT_NE(typeid(Smackable).name(), nullptr);
    for (const char* name : {"PVehicle", "Explosion", "Smackable"})
        EXPECT_EQ(CountPhysicsObjectRegistrations(UCrc32::HashString(name)), 1) << name;
    EXPECT_EQ(CountPhysicsObjectRegistrations(UCrc32::HashString("PVehicel")), 0);
}

TEST(BehaviourInventory, TheEmptyModelNameHashesToAllOnes)
{
    // h = h * 33 + byte from 0xFFFFFFFF: no bytes leave the start value, and no name is the empty name.
    EXPECT_EQ(VehicleAttributes::ModelNameHash(""), 0xFFFFFFFFu);
    EXPECT_EQ(VehicleAttributes::ModelNameHash(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(VehicleAttributes::ModelNameHash("a"), 0xFFFFFFFFu * 33u + 'a');
}

TEST(BehaviourInventory, AttributeClassKeysAgreeWhereverTheyAreMade)
{
    // The vehicle and body spec classes are keyed by their names' hashes; the units that keep a
    // key of their own (a constant, or one made on first use) hold the same value.
    const PhysicsSpecs::Keys& k = PhysicsSpecs::GetKeys();
    const std::pair<uint32_t, const char*> keys[] = {
        {k.pvehicle, "pvehicle"},         {k.rigidbodyspecs, "rigidbodyspecs"}, {k.chopperspecs, "chopperspecs"},
        {k.damagespecs, "damagespecs"},   {k.car_tuning, "car_tuning"},
    };
    for (const auto& [key, name] : keys) {
        EXPECT_EQ(key, UCrc32::HashString(name)) << name;
        EXPECT_EQ(key, Attrib::StringToKey(name)) << name;
    }
    EXPECT_EQ(VehicleParams::PVehicleClassKey(), k.pvehicle);
    EXPECT_EQ(DamageSpecs::kClassKey, k.damagespecs);
    EXPECT_EQ(&PhysicsSpecs::GetKeys(), &k);
}

namespace {

// A drafter with nothing to draft, to fill the drafter list.
struct IdleDrafter final : IDrafter {
    void UpdateZone() override {}
    ISimable* GetSimable() override { return nullptr; }
    void UpdateRecord(HSIMABLE, float) override {}
    void ComputeDraftAmount(float) override {}
};

} // namespace

TEST(BehaviourInventory, StartUpValuesOthersReadHoldWhatTheyAreMadeWith)
{
    ResetPhysicsTickForTest();
    const VehicleClassKeys& classes = GetVehicleClassKeys();
    const std::pair<uint32_t, const char*> classNames[] = {
        {classes.car, "CAR"},       {classes.submarine, "SUBMARINE"}, {classes.chopper, "CHOPPER"},
        {classes.bike, "BIKE"},     {classes.boat, "BOAT"},           {classes.snowmobile, "SNOWMOBILE"},
        {classes.hover, "HOVER"},   {classes.plane, "PLANE"},         {classes.tank, "TANK"},
        {classes.trailer, "TRAILER"}, {classes.train, "TRAIN"},       {classes.transport, "TRANSPORT"},
        {classes.rc, "RC"},         {classes.tractor, "TRACTOR"},
    };
    struct Row {
        const char* value;
        std::function<double()> actual;
        double expected;
    } rows[] = {
        {"the empty name's model key", [] { return double(VehicleAttributes::ModelNameHash("")); }, 4294967295.0},
        {"the default vehicle key is the hash of trf_car_stw_83",
         [] { return double(VehicleParams::DefaultVehicleKey() == Attrib::StringToKey("trf_car_stw_83")); }, 1},
        {"vehicle-class keys that are their names' hashes",
         [&] {
             int n = 0;
             for (const auto& [key, name] : classNames)
                 n += key == UCrc32::HashString(name) ? 1 : 0;
             return double(n);
         },
         14},
        {"distinct vehicle-class keys",
         [&] {
             std::set<uint32_t> keys;
             for (const auto& entry : classNames)
                 keys.insert(entry.first);
             return double(keys.size());
         },
         14},
        {"the vehicle-class keys are made once", [&] { return double(&GetVehicleClassKeys() == &classes); }, 1},
        {"drafters the drafter list takes (a 31st is refused)",
         [] {
             std::vector<std::unique_ptr<IdleDrafter>> drafters;
             int taken = 0;
             for (int i = 0; i < 31; ++i) {
                 drafters.push_back(std::make_unique<IdleDrafter>());
                 taken += AddDrafter(drafters.back().get()) ? 1 : 0;
             }
             for (auto& d : drafters)
                 RemoveDrafter(d.get());
             return double(taken);
         },
         30},
        {"physics objects the lists hold before they grow", [] { return double(PhysicsObject::kMaxObjects); }, 188},
        {"props the smackable list holds", [] { return double(SmackableManager::kMaxProps); }, 188},
        {"the packfile reader's game types found by class-name hash",
         [] {
             int n = 0;
             for (const char* name : {"CARP_RudarCollisionShape", "hkSKDPackfileHeader", "scgHeader", "scgBounds",
                                      "scgBone", "scgRenderNode", "scgConstraintInfo"})
                 n += hkSKDBinaryPackfileReader::FindType(bStringHash(name)) != nullptr ? 1 : 0;
             return double(n);
         },
         7},
        {"an unknown class-name hash finds nothing",
         [] { return double(hkSKDBinaryPackfileReader::FindType(bStringHash("scgBoundz")) == nullptr); }, 1},
        {"simple-body contact rows",
         [] {
             int rows = 0;
             for (int slot = -1; slot <= kSimpleBodySlots; ++slot)
                 rows += GetSimpleBodyContactRow(slot) != nullptr ? 1 : 0;
             return double(rows);
         },
         96},
        {"bits set in the contact rows at start",
         [] {
             int bits = 0;
             for (int slot = 0; slot < kSimpleBodySlots; ++slot)
                 for (int word = 0; word < 6; ++word)
                     bits += __builtin_popcount(GetSimpleBodyContactRow(slot)[word]);
             return double(bits);
         },
         0},
        {"a row's bits: the 188 collision-body slots of its 192 (slots past them are ignored)",
         [] {
             for (int body = 0; body < 192; ++body)
                 SetSimpleBodyContact(95, body);
             int bits = 0;
             for (int word = 0; word < 6; ++word)
                 bits += __builtin_popcount(GetSimpleBodyContactRow(95)[word]);
             ClearSimpleBodyContactRow(95);
             return double(bits);
         },
         188},
        // The steering curve's five points (input, output), and a point between two of them.
        {"steering curve at 0", [] { return double(SteeringImpactFactor(0.0f)); }, double(0.05f)},
        {"steering curve at 0.2", [] { return double(SteeringImpactFactor(0.2f)); }, double(0.075f)},
        {"steering curve at 0.5", [] { return double(SteeringImpactFactor(0.5f)); }, double(0.12f)},
        {"steering curve at 0.7", [] { return double(SteeringImpactFactor(0.7f)); }, double(0.2f)},
        {"steering curve at 1", [] { return double(SteeringImpactFactor(1.0f)); }, double(0.33333f)},
        {"steering curve at 0.6", [] { return double(SteeringImpactFactor(0.6f)); }, 0.16},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.actual(), row.expected, 1e-6) << row.value;
    ResetPhysicsTickForTest();
}
