// A vehicle's performance at creation: a performance request blends the vehicle into the matched
// record (or fails the creation with result flag 0x400), a ride whose parts cannot be applied
// fails it with 0x200, and a car is rated once when it is built. The rating and the matching are
// the vehicle library's; here recording stand-ins take their place.
#include "demo/DemoVehicleSpecs.h"
#include "demo/DemoAttributes.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/physics/PVehiclePerformance.h"
#include "game/physics/PVehicleTestSupport.h"
#include "game/physics/UpgradeChain.h"

#include <vector>

using namespace pvehicle_test;

namespace {

using Physics::Info::CorrectedPerformance;
using Physics::Info::PerformanceTable;

// What the stand-ins were asked and answer.
struct Recorder {
    std::vector<std::pair<uint32_t, int>> rated;   // (vehicle collection key, class)
    std::vector<std::pair<uint32_t, int>> matched; // (source collection key, class)
    // Pairs of (from, to) addresses in call order. They are kept as untyped pointers because the
    // tests only compare identity and nothing reads what they point at.
    std::vector<std::pair<const void*, const void*>> copies;
    std::vector<const void*> released;
    const PerformanceTable* lastTarget = nullptr;
    Attrib::Collection* matchResult = nullptr; // null: the match fails
    int records[4] = {};                       // the addresses stand for rating records
    // Counts the ratings handed out. StandInRate takes it modulo 4, so a fifth rating would reuse
    // the first address, and a test that expects &records[0] has to start from 0.
    int nextRecord = 0;
};
// The hooks are free functions without a context argument, so they and the tests meet in this one
// recorder. It outlives each test, which is why both fixtures assign a fresh Recorder in SetUp.
Recorder& Rec()
{
    static Recorder r;
    return r;
}

bool StandInRate(const Attrib::Instance& vehicle, int cls, CorrectedPerformance** out, float rating[3])
{
    Rec().rated.emplace_back(vehicle.GetCollectionKey(), cls);
    *out = reinterpret_cast<CorrectedPerformance*>(&Rec().records[Rec().nextRecord++ % 4]);
    // Three different values, so a swapped or dropped element shows up in the test that reads them
    // back.
    rating[0] = 0.25f;
    rating[1] = 0.5f;
    rating[2] = 0.75f;
    return true;
}
// Logs the two addresses and must not touch the objects: both sides are really addresses of ints
// cast to CorrectedPerformance.
void StandInCopy(const CorrectedPerformance& from, CorrectedPerformance& to) { Rec().copies.emplace_back(&from, &to); }
void StandInRelease(CorrectedPerformance* record) { Rec().released.push_back(record); }
// Logs the question before deciding the answer, so a failed match still counts as asked. On
// failure the out instance is left as it came.
bool StandInMatch(const Attrib::Instance& vehicle, const PerformanceTable& target, int cls, Attrib::Instance& out)
{
    Rec().matched.emplace_back(vehicle.GetCollectionKey(), cls);
    Rec().lastTarget = &target;
    if (Rec().matchResult == nullptr)
        return false;
    out.SetCollection(Rec().matchResult);
    return true;
}
// The initialisers follow the order rate, copy, release, match. The table is installed by address,
// so it has to outlive the tests that use it.
const Physics::Info::VehiclePerformanceHooks kStandIns{&StandInRate, &StandInCopy, &StandInRelease, &StandInMatch};

class VehiclePerformance : public VehicleFixture {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        Rec() = Recorder{};
        Physics::Info::SetVehiclePerformanceHooks(&kStandIns);
    }
    void TearDown() override
    {
        Physics::Info::SetVehiclePerformanceHooks(nullptr);
        VehicleFixture::TearDown();
    }
};

} // namespace

namespace {

// The demo vault's vehicles (collections of a vault, as the game's are: parts and matching apply
// to them) and, in a vault of its own, a car without physics levels.
class VaultVehiclePerformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* n : {"RBVehicle", "ChassisHuman", "PhysicsBlending", "EffectsCar", "EffectsPlayer", "ResetCar",
                              "StyleMan", "AIVehicleHuman", "AIVehicleRacecar"})
            StandIns::Names()[Impl(n)] = n;
        Log().clear();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        Rec() = Recorder{};
        Seam<IAudio>::Install(&audio);
        Seam<IWorld>::Install(&world);
        Seam<ICarRender>::Install(&types);
        fPack = nrtools::WriteDemoAttributesPack();
        // The db vault goes in before perf, which names db.vlt as its dependency. If this
        // assertion fails, GoogleTest skips the test body but still runs TearDown, so the
        // unloading has to cope with a vault that was never loaded.
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        nrtools::VaultWriter w("perf");
        w.AddDependency("db.vlt");
        nrtools::VaultCollection bare;
        bare.key = Attrib::StringToKey("perf_bare_car");
        bare.classKey = VehicleParams::PVehicleClassKey();
        bare.nodes.push_back({0x0EF6DDF2, UCrc32::HashString("CAR"), Attrib::StringToKey("int32_t"), 0x40});
        nrtools::SetDemoVehicleLayout(w, bare, "perf_bare_car"); // the class's fixed block
        w.AddCollection(bare);
        fBarePack = nrtools::WriteVaultPack({{"perf", w.Build()}});
        ASSERT_NE(Attrib::LoadVaultPack(fBarePack.data(), fBarePack.size(), "perf", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        // The car part database knows the demo vehicles' models and the bare car's empty name.
        for (const char* model : {nrtools::kDemoPlayerCar, "default", ""})
            types.ids[VehicleAttributes::ModelNameHash(model)] = 7;
        // The three models share type 7. Its 120 is the number of budget units a made vehicle is
        // expected to hold, and the test reads it back through GetUsedUnits.
        types.info[7] = CarTypeInfo{-1, 120, false};
    }
    // Takes the stem that a vault and its data share: "perf" stands for perf.vlt and perf.bin. A
    // vault that isn't found is passed over.
    static void Unload(const char* name)
    {
        const std::string vlt = std::string(name) + ".vlt", bin = std::string(name) + ".bin";
        if (Attrib::Vault* v = Attrib::FindVault(vlt.c_str())) {
            v->Clean();
            v->Unbind(0);
            Attrib::CollectGarbage();
            // The last use of v. The steps after it go by name, because the pointer may no longer
            // be valid once this reference is given up.
            v->Release();
            EXPECT_TRUE(Attrib::UnregisterMemoryFile(bin.c_str()));
            Attrib::UnregisterVault(vlt.c_str());
            Attrib::CollectGarbage();
        }
    }
    void TearDown() override
    {
        // Objects go first, while the vaults their attributes come from are still loaded.
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        // Cleared after the objects are destroyed, so a car left behind by a failed assertion can
        // still give its rating record back through the installed hooks.
        Physics::Info::SetVehiclePerformanceHooks(nullptr);
        // The reverse of the loading order: perf depends on db.
        Unload("perf");
        Unload("db");
        EXPECT_EQ(Attrib::Database::Get(), nullptr);
        // The seams hold pointers to this fixture's members, so they are emptied before those
        // members are destroyed.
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
    // The packs' bytes are members so that they stay in memory until TearDown has unloaded both
    // vaults.
    std::vector<uint8_t> fPack, fBarePack;
};

} // namespace

TEST_F(VaultVehiclePerformance, APerformanceRequestMakesTheVehicleFromTheMatchedRecordOrFailsWith0x400)
{
    const uint32_t playerCar = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    const uint32_t matchedKey = Attrib::StringToKey("default");
    const uint32_t bareCar = Attrib::StringToKey("perf_bare_car");
    for (uint32_t key : {playerCar, matchedKey, bareCar})
        world.records[key] = VehicleTypeRecord{true, bVector3{0.9f, 0.6f, 2.2f}};
    Attrib::Collection* matchedRecord = Attrib::FindCollection(VehicleParams::PVehicleClassKey(), matchedKey);
    ASSERT_NE(nullptr, matchedRecord);
    ASSERT_NE(nullptr, Attrib::FindCollection(VehicleParams::PVehicleClassKey(), bareCar));
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    NoParts parts;
    // These bytes only provide a non-null ride pointer. What the ride's parts amount to is set
    // through types.rideUpgrades for each case.
    static const uint8_t rideBytes[4] = {};
    const RideInfo* ride = reinterpret_cast<const RideInfo*>(rideBytes);
    // Declared outside the loop because params keeps only its address. The test later compares
    // that address with the one the match received, so passing on a copy would fail it.
    PerformanceTable target;
    target.cls = 2;
    target.n[5] = 0.5f;

    // The first five fields after the name up to withRide set the case up, and the rest are what
    // is expected. The two 0x400 rows differ in matchAsked: with hooks the match is asked and
    // refuses, without hooks there is nobody to ask.
    struct Case {
        const char* name;
        uint32_t key;
        bool requested;
        bool hooks;
        bool matchSucceeds;
        bool withRide;
        bool made;
        uint32_t result;
        uint32_t madeFrom; // the vehicle's collection
        bool matchAsked;
    } cases[] = {
        {"no request: nothing is matched", playerCar, false, true, true, false, true, 0x0, playerCar, false},
        {"a request is met with the matched record", playerCar, true, true, true, false, true, 0x0, matchedKey, true},
        {"the parts applied, then matched", playerCar, true, true, true, true, true, 0x0, matchedKey, true},
        {"the match fails", playerCar, true, true, false, false, false, 0x400, 0, true},
        {"nothing can match", playerCar, true, false, true, false, false, 0x400, 0, false},
        {"a ride's parts on a car without physics levels", bareCar, false, true, true, true, false, 0x200, 0, false},
        {"the parts fail before any match", bareCar, true, true, true, true, false, 0x200, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec().matched.clear();
        Rec().matchResult = c.matchSucceeds ? matchedRecord : nullptr;
        Physics::Info::SetVehiclePerformanceHooks(c.hooks ? &kStandIns : nullptr);
        types.rideUpgrades = c.withRide ? &parts : nullptr;
        VehicleParams params(&requester, 0, 0, c.key, bVector3{1, 2, 3}, bVector3{0, 0, 1}, c.withRide ? ride : nullptr, 0);
        if (c.requested)
            params.performanceTarget = &target;
        VehicleParams copy(params);
        EXPECT_EQ(params.performanceTarget, copy.performanceTarget) << "a copy carries the request";
        // Creation reports through the params it is given, so resultFlags is read after the call.
        // A refused creation gives null, which the cast passes on as null.
        auto* vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        // An exact comparison: a refusal with 0x200 must not carry 0x400 as well.
        EXPECT_EQ(c.result, params.resultFlags);
        ASSERT_EQ(c.made, vehicle != nullptr);
        ASSERT_EQ(c.matchAsked, Rec().matched.size() == 1);
        if (c.matchAsked) {
            EXPECT_EQ(2, Rec().matched[0].second) << "in the target's class";
            EXPECT_EQ(&target, Rec().lastTarget);
        }
        if (vehicle == nullptr) {
            EXPECT_EQ(0u, VehicleBudget::GetUsedUnits()) << "a refused vehicle reserves nothing";
            continue;
        }
        // For a granted request this is the key of "default" although params named the player's
        // car, which shows that the matched record replaced the requested one.
        EXPECT_EQ(c.madeFrom, vehicle->GetAttributes().GetCollectionKey());
        EXPECT_EQ(120u, VehicleBudget::GetUsedUnits());
        delete vehicle;
        EXPECT_EQ(0u, VehicleBudget::GetUsedUnits());
        // The record the vehicle was made from is still the vault's own, not turned into a dynamic
        // one.
        EXPECT_FALSE(matchedRecord->IsDynamic());
    }
    // The parts object is local to this test while types lives on into TearDown, so the pointer is
    // dropped here.
    types.rideUpgrades = nullptr;
}

TEST_F(VehiclePerformance, ACarIsRatedOnceWhenBuiltAndAnswersItsRatingUntilItGoes)
{
    struct Case {
        const char* name;
        const char* vehicleClass;
        bool hooks;
        bool rated;
    } cases[] = {
        {"a car", "CAR", true, true},
        {"a trailer is not rated", "TRAILER", true, false},
        {"nothing can rate", "CAR", false, false},
    };
    // Raised before each use, so the cases run on keys 0x71, 0x72 and 0x73 and no two share a
    // collection.
    uint32_t key = 0x70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec().rated.clear();
        Rec().copies.clear();
        Rec().released.clear();
        Physics::Info::SetVehiclePerformanceHooks(c.hooks ? &kStandIns : nullptr);
        Attrib::Collection* collection = AddVehicle(++key, c.vehicleClass, "car");
        PVehicle* vehicle = Make(0, collection);
        // Checked before any getter is called, so the one rating can only have come from building
        // the car.
        ASSERT_EQ(c.rated ? 1u : 0u, Rec().rated.size());
        float rating[3] = {-1.0f, -1.0f, -1.0f};
        // Only the address of this int matters: the copy hook logs it as the destination and
        // writes nothing.
        int out = 0;
        auto* outRecord = reinterpret_cast<CorrectedPerformance*>(&out);
        IVehicle* asVehicle = vehicle;
        EXPECT_EQ(c.rated, asVehicle->GetPerformanceRating(rating));
        EXPECT_EQ(c.rated, asVehicle->GetPerformance(outRecord));
        if (c.rated) {
            EXPECT_EQ(key, Rec().rated[0].first);
            EXPECT_EQ(Physics::Info::kCreationRatingClass, Rec().rated[0].second);
            EXPECT_FLOAT_EQ(0.25f, rating[0]);
            EXPECT_FLOAT_EQ(0.5f, rating[1]);
            EXPECT_FLOAT_EQ(0.75f, rating[2]);
            // GetPerformance has been called once with a record so far, hence one copy. The call
            // with null comes later so that it can't disturb this count.
            ASSERT_EQ(1u, Rec().copies.size());
            EXPECT_EQ(static_cast<const void*>(&Rec().records[0]), Rec().copies[0].first) << "the record made at creation";
            EXPECT_EQ(static_cast<const void*>(&out), Rec().copies[0].second);
            EXPECT_TRUE(asVehicle->GetPerformance(nullptr)) << "no record asked: only the valid flag";
        } else {
            EXPECT_TRUE(Rec().copies.empty());
        }
        delete vehicle;
        EXPECT_EQ(c.rated ? 1u : 0u, Rec().released.size()) << "the rating record goes with the vehicle";
        // Puts the next rated case back on &records[0], the address the copy check expects.
        Rec().nextRecord = 0;
    }
}
