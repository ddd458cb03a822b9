// The demo content's vehicle, loaded from its attribute vault: the player's car is made through the
// vehicle factory with the mass and inertia of its tuning record and the behaviours its collection
// chain names, once the world knows its car type; without a car type record the factory refuses it
// with result flag 0x20.
#include "demo/DemoAttributes.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/frontend/public/IGarage.h"
#include "game/physics/PVehicleTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <vector>

using namespace pvehicle_test;

namespace {

class DemoVehicle : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* n : {"RBVehicle", "ChassisHuman", "PhysicsBlending", "EffectsCar", "EffectsPlayer", "ResetCar",
                              "StyleMan", "AIVehicleHuman", "AIVehicleRacecar"})
            StandIns::Names()[Impl(n)] = n;
        Log().clear();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        Seam<IAudio>::Install(&audio);
        Seam<IWorld>::Install(&world);
        Seam<ICarRender>::Install(&types);
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    // The car part database knows the demo vehicles' models, as car type 7.
    void KnowTheDemoCarTypes()
    {
        for (const char* model : {nrtools::kDemoPlayerCar, "default"})
            types.ids[VehicleAttributes::ModelNameHash(model)] = 7;
        types.info[7] = CarTypeInfo{-1, 120, false};
    }
    void TearDown() override
    {
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        EXPECT_TRUE(attribtest::UnloadDbVault());
        EXPECT_EQ(Attrib::Database::Get(), nullptr);
        Seam<IAudio>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        VehicleBudget::ResetHeldUnits();
        Log().clear();
    }

    StandIns standIns;
    SoundOn audio;
    TestWorld world;
    CarTypes types;
    std::vector<uint8_t> fPack;
};

} // namespace

TEST_F(DemoVehicle, ThePlayersCarIsMadeFromItsVaultRecordsOnceItsCarTypeIsKnown)
{
    const uint32_t playerCar = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    // The vehicle object falls back to the default vehicle collection, "trf_car_stw_83".
    const uint32_t fallback = Attrib::StringToKey(nrtools::kDemoDefaultVehicle);
    ASSERT_EQ(fallback, VehicleParams::DefaultVehicleKey());
    KnowTheDemoCarTypes();
    const bVector3 half{0.9f, 0.6f, 2.2f};
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);

    struct Case {
        const char* what;
        std::vector<uint32_t> records; // the collections the world has car type records for
        bool made;
        uint32_t resultFlags;
    } cases[] = {
        {"its own car type record", {playerCar}, true, 0x0},
        {"only the default vehicle's record", {fallback}, true, 0x0},
        {"no car type record at all", {}, false, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.records.clear();
        for (uint32_t key : c.records)
            world.records[key] = VehicleTypeRecord{true, half};
        LastBody() = LoadedBody{};
        VehicleParams params(&requester, 0, 0, playerCar, bVector3{0, 1, 0}, bVector3{0, 0, 1},
                             static_cast<const RideInfo*>(nullptr), 0);
        ISimable* made = CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
        EXPECT_EQ(c.resultFlags, params.resultFlags);
        ASSERT_EQ(c.made, made != nullptr);
        if (made == nullptr)
            continue;
        auto* car = dynamic_cast<PVehicle*>(made);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(c.records.front(), car->GetAttributes().GetCollectionKey()) << "made from the record it has";
        EXPECT_EQ(120u, VehicleBudget::GetUsedUnits());
        // 1400 kg with a unit tensor scale: the solid box of the record's half extents.
        const float w = 2 * half.x, h = 2 * half.y, d = 2 * half.z;
        EXPECT_FLOAT_EQ(1400.0f, LastBody().mass);
        EXPECT_FLOAT_EQ(1400.0f / 12.0f * (h * h + d * d), LastBody().inertia.x);
        EXPECT_FLOAT_EQ(1400.0f / 12.0f * (w * w + d * d), LastBody().inertia.y);
        EXPECT_FLOAT_EQ(1400.0f / 12.0f * (w * w + h * h), LastBody().inertia.z);
        // The behaviours the default vehicle names, inherited by the player's car; the default
        // vehicle's own record is also the traffic's first model, which sounds as traffic and
        // takes the common damage behaviour (no tyres a spike strip punctures).
        const BehaviorMechanics& m = GetBehaviorMechanics();
        const bool traffic = c.records.front() == fallback;
        const char* sound = traffic ? "SoundTraffic" : "SoundRacer";
        const char* damage = traffic ? "DamageVehicle" : "DamageRacer";
        const std::pair<uint32_t, const char*> chosen[] = {
            {m.rigidBody, "RBVehicle"},    {m.suspension, "ChassisHuman"}, {m.engine, "EngineRacer"},
            {m.damage, damage},            {m.draw, "DrawRaceCar"},        {m.audio, sound},
            {m.effects, "EffectsPlayer"},  {m.reset, "ResetCar"},          {m.ai, "AIVehicleHuman"},
        };
        for (const auto& [mechanic, name] : chosen)
            EXPECT_EQ(Impl(name), car->ChooseBehavior(mechanic)) << name;
        delete car;
        EXPECT_EQ(0u, VehicleBudget::GetUsedUnits());
    }
}

// The vault's vehicle is a collection of its own until the parts of a ride make it a private,
// modified copy: a customisation's ride info (made by the render side and released at once), or
// the ride info given.
TEST_F(DemoVehicle, TheCustomisationsPartsBecomeTheVehiclesOwnPhysicsAtCreation)
{
    const uint32_t playerCar = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    KnowTheDemoCarTypes();
    world.records[playerCar] = VehicleTypeRecord{true, bVector3{0.9f, 0.6f, 2.2f}};
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    NoParts parts;
    static const uint8_t customisation[PVehicle::kCustomisationSize] = {};
    const RideInfo* givenRide = reinterpret_cast<const RideInfo*>(&customisation[1]);

    struct Case {
        const char* name;
        bool customised;
        const RideInfo* ride;
        bool renderGivesParts;
        int ridesMade;
        bool partsAsked;
        bool ownPhysics; // the vehicle's attributes became its own modified collection
    } cases[] = {
        {"neither customisation nor ride info", false, nullptr, true, 0, false, false},
        {"a customisation while the render side gives no parts", true, nullptr, false, 1, true, false},
        {"a customisation's ride info", true, nullptr, true, 1, true, true},
        {"the given ride info", false, givenRide, true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        types.ridesMade = types.ridesDestroyed = types.upgradesAsked = 0;
        types.lastRide = nullptr;
        types.rideUpgrades = c.renderGivesParts ? &parts : nullptr;
        VehicleParams params(&requester, 0, 0, playerCar, bVector3{0, 1, 0}, bVector3{0, 0, 1}, c.ride,
                             c.customised ? reinterpret_cast<const CarCustomisation*>(customisation) : nullptr, 0);
        auto* car = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(nullptr, car);
        EXPECT_EQ(0u, params.resultFlags);
        EXPECT_EQ(c.ridesMade, types.ridesMade);
        EXPECT_EQ(c.ridesMade, types.ridesDestroyed) << "a ride info made here goes at once";
        EXPECT_EQ(c.partsAsked, types.upgradesAsked == 1);
        if (c.ride != nullptr) {
            EXPECT_EQ(c.ride, types.lastRide);
        }
        EXPECT_EQ(c.ownPhysics, car->GetAttributes().IsDynamic());
        delete car;
        EXPECT_FALSE(Attrib::FindCollection(VehicleParams::PVehicleClassKey(), playerCar)->IsDynamic());
    }
    types.rideUpgrades = nullptr;
}

// A customisation the render side can make no ride info of (its car has no render data) still
// brings its parts: the render side blends them into the vehicle's physics; a vehicle whose
// handling mode names levels it lacks is made as it is, as it would be from a ride info (the demo
// car has physics levels, so it is not refused). With a ride info made, or one given, the
// customisation's own blend is not asked for.
TEST_F(DemoVehicle, ACustomisationWithoutARideInfoPreparesItsOwnHandling)
{
    const uint32_t playerCar = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    KnowTheDemoCarTypes();
    world.records[playerCar] = VehicleTypeRecord{true, bVector3{0.9f, 0.6f, 2.2f}};
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    NoParts parts;
    static const uint8_t customisation[PVehicle::kCustomisationSize] = {};
    const auto* record = reinterpret_cast<const CarCustomisation*>(customisation);
    const RideInfo* givenRide = reinterpret_cast<const RideInfo*>(&customisation[1]);
    struct Case {
        const char* name;
        bool makesRides;
        const RideInfo* ride;
        bool prepares;
        int prepared;
        bool made;
    } cases[] = {
        {"no ride info: the customisation's parts", false, nullptr, true, 1, true},
        {"no ride info, the handling mode's levels missing", false, nullptr, false, 1, true},
        {"a ride info made of the customisation", true, nullptr, false, 0, true},
        {"no ride info made, one given", false, givenRide, false, 0, true},
    };
    types.rideUpgrades = &parts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        types.makesRides = c.makesRides;
        types.handlingPrepares = c.prepares;
        types.handlingsPrepared = 0;
        types.preparedCustomisation = nullptr;
        VehicleParams params(&requester, 0, 0, playerCar, bVector3{0, 1, 0}, bVector3{0, 0, 1}, c.ride, record, 0);
        auto* car = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        EXPECT_EQ(c.prepared, types.handlingsPrepared);
        if (c.prepared > 0) {
            EXPECT_EQ(record, types.preparedCustomisation);
            EXPECT_EQ(playerCar, types.preparedVehicleKey);
        }
        EXPECT_EQ(c.made, car != nullptr);
        EXPECT_EQ(c.made ? 0u : uint32_t(VehicleParams::kPartsNotApplied), params.resultFlags);
        delete car;
    }
    types.makesRides = true;
    types.handlingPrepares = true;
    types.rideUpgrades = nullptr;
}

namespace {

// The garage: its ride state and paint screen, and the customisation it builds from a ride.
struct RideGarage final : IGarage {
    const void* GetPaintStateManager() override { return &paintScreen; }
    const CarCustomisation* CustomisationFromRide(const void* ride) override
    {
        asked.push_back(ride);
        return reinterpret_cast<const CarCustomisation*>(&built);
    }
    int paintScreen = 0, ride = 0, built = 0;
    std::vector<const void*> asked;
};

} // namespace

TEST_F(DemoVehicle, WithoutACustomisationTheGarageBuildsOneFromItsRide)
{
    const uint32_t playerCar = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    KnowTheDemoCarTypes();
    world.records[playerCar] = VehicleTypeRecord{true, bVector3{0.9f, 0.6f, 2.2f}};
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    NoParts parts;
    types.rideUpgrades = &parts;
    RideGarage garage;
    Seam<IGarage>::Install(&garage);
    struct Case {
        const char* name;
        const void* rideSource;
        bool built;
    } cases[] = {
        {"the garage's ride", &garage.ride, true},
        {"the paint screen's state is no ride", &garage.paintScreen, false},
        {"no ride source", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        garage.asked.clear();
        types.ridesMade = types.ridesDestroyed = 0;
        types.lastCustomisation = nullptr;
        VehicleParams params(&requester, 0, 0, playerCar, bVector3{0, 1, 0}, bVector3{0, 0, 1},
                             static_cast<const RideInfo*>(nullptr), 0);
        params.garageRideSource = c.rideSource;
        auto* car = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(nullptr, car);
        EXPECT_EQ(c.built ? std::vector<const void*>{c.rideSource} : std::vector<const void*>{}, garage.asked);
        EXPECT_EQ(c.built ? 1 : 0, types.ridesMade);
        EXPECT_EQ(c.built ? reinterpret_cast<const CarCustomisation*>(&garage.built) : nullptr, types.lastCustomisation);
        EXPECT_EQ(c.built, car->GetAttributes().IsDynamic());
        delete car;
    }
    Seam<IGarage>::Install(nullptr);
    types.rideUpgrades = nullptr;
}

namespace {

// A holder of vehicle pointers: what it was told of removed vehicles.
class RemovalListener final : public IVehicleCache {
public:
    explicit RemovalListener(UCOM::Object* owner) : IVehicleCache(owner) {}
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override { removed.push_back(vehicle); }
    std::vector<const UCOM::IUnknown*> removed;
};

} // namespace

// A vehicle destroyed by anyone (a kill and the garbage's flush, as the race's start does to the
// cars that are not the player's) tells every vehicle cache first, so that no dealer's order or
// manager's list keeps pointing at it.
TEST_F(DemoVehicle, EveryVehicleCacheHearsOfAVehicleBeingDestroyed)
{
    KnowTheDemoCarTypes();
    world.records[Attrib::StringToKey(nrtools::kDemoPlayerCar)] = VehicleTypeRecord{true, bVector3{0.9f, 0.6f, 2.2f}};
    UCOM::Object requesterObject, listenerObject;
    Requester requester(&requesterObject);
    RemovalListener listener(&listenerObject);
    VehicleParams params(&requester, 0, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar), bVector3{0, 1, 0},
                         bVector3{0, 0, 1}, static_cast<const RideInfo*>(nullptr), 0);
    ISimable* made = CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
    ASSERT_NE(made, nullptr);
    auto* car = dynamic_cast<PVehicle*>(made);
    ASSERT_NE(car, nullptr);
    const UCOM::IUnknown* identity = car->GetCacheIdentity();
    made->Kill();
    EXPECT_TRUE(listener.removed.empty()) << "told when the vehicle goes, not when it is marked";
    PhysicsObject::Garbage().Flush();
    EXPECT_EQ(listener.removed, std::vector<const UCOM::IUnknown*>{identity});
}
