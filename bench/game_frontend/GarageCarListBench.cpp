// The car selection's six groups built from a full player car database (330 records: dealer stock
// in three tiers, career, collection and preset-ride cars) and each sorted by make with tier ties,
// against the same lists sorted by glibc qsort with one comparator applying both keys.
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/garage/FECarList.h"
#include "game/frontend/garage/FECarSelectStateManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Picked by the last decimal digit of the vehicle key. Mixed case and shared prefixes ("corveen",
// "corveen_vintage") give the make comparison more to do than a first-letter test.
const char* const kBenchMakes[] = {"shelton", "corveen_vintage", "chevalle", "Dorian", "dorian_vintage",
                                   "mako",    "corveen",         "zeta",     "alpha",  "shelton_vintage"};

// Each answer is computed from the vehicle key alone, so a record gives the same make, class and
// tier whenever it is asked.
class BenchCarData : public IDALCarData {
public:
    bool Names(const FECarRecord& car, DALCarNames* names) override
    {
        names->vehicleName = "car";
        names->manufacturer = kBenchMakes[car.vehicleKey % 10];
        names->model = "model";
        return true;
    }
    int32_t CarClass(const FECarRecord& car) override { return static_cast<int32_t>(car.vehicleKey % 3); }
    // Tiers run from 1 to 4, taken from the key's tens: key 3 gives tier 1, key 10 tier 2, and key
    // 45 wraps round to tier 1.
    int32_t Tier(const FECarRecord& car) override { return 1 + static_cast<int32_t>((car.vehicleKey / 10) % 4); }
    int32_t FrontEndPrice(const FECarRecord& car) override { return static_cast<int32_t>(car.vehicleKey * 10); }
};

// A database of 330 cars installed for the whole program.
struct BenchGarage {
    // The records are filled before the database and the data provider are installed, so nothing
    // reached through those two sees a half-built garage.
    BenchGarage() : db(new FEPlayerCarDB())
    {
        db->Reset();
        for (int i = 0; i < FEPlayerCarDB::kCarRecords; ++i) {
            FECarRecord& car = db->cars[i];
            // The step of 7 keeps keys distinct and, sharing no factor with 10, walks through all
            // ten makes: records 0, 1 and 2 get keys 3, 10 and 17, so makes 3, 0 and 7.
            const uint32_t key = static_cast<uint32_t>(i * 7 + 3);
            car.handle = 1000 + i;
            car.vehicleKey = key;
            car.frontEndKey = key;
            car.customizationIndex = FEPlayerCarDB::kNoIndex;
            car.careerIndex = FEPlayerCarDB::kNoIndex;
            // One of three class bits, chosen by the same key % 3 that CarClass returns: key 10
            // gives remainder 1 and so 0x20000.
            const uint32_t tierClass = 0x10000u << (key % 3);
            // Of 330 records, the first 200 get the lookup flag, the next 60 the customizable
            // flag, the next 40 that flag plus 0x40, and the last 30 only 0x10 beside their class
            // bit.
            if (i < 200)
                car.flags = tierClass | FECarRecord::kFlagLookup;
            else if (i < 260)
                car.flags = tierClass | FECarRecord::kFlagCustomizable;
            else if (i < 300)
                car.flags = tierClass | FECarRecord::kFlagCustomizable | 0x40;
            else
                car.flags = tierClass | 0x10;
        }
        // Only a raw pointer is handed over; this object keeps ownership, so it has to outlive
        // whatever uses the database.
        SetPlayerCarDB(db.get());
        Seam<IDALCarData>::Install(&data);
    }
    std::unique_ptr<FEPlayerCarDB> db;
    BenchCarData data;
};

// The first call builds and installs the garage. Both benchmarks call it for that effect and
// ignore the result, so either can run alone or first.
BenchGarage& Garage()
{
    static BenchGarage garage;
    return garage;
}

void BM_GarageSelectionGroups(benchmark::State& state)
{
    Garage();
    FECarSelectStateManager select;
    size_t cars = 0;
    for (auto _ : state) {
        select.BuildLists();
        // Restarted each pass, so the counter reports the cars of one build, not a running sum.
        cars = 0;
        for (int g = 0; g < FECarSelectStateManager::kGroups; ++g)
            cars += select.GetGroup(g).size();
        benchmark::DoNotOptimize(cars);
    }
    state.counters["cars"] = static_cast<double>(cars);
}
BENCHMARK(BM_GarageSelectionGroups);

// qsort wants a negative, zero or positive result, while the list's comparisons only answer
// whether one entry goes before the other. Each key is therefore asked both ways round, and tier
// is reached only when neither make comes first.
int QsortMakeThenTier(const void* a, const void* b)
{
    const auto& x = *static_cast<const FECarListEntry*>(a);
    const auto& y = *static_cast<const FECarListEntry*>(b);
    if (FECarList::CompareByMake(x, y))
        return -1;
    if (FECarList::CompareByMake(y, x))
        return 1;
    if (FECarList::CompareByTierAscending(x, y))
        return -1;
    return FECarList::CompareByTierAscending(y, x) ? 1 : 0;
}

void BM_QsortSelectionGroups(benchmark::State& state)
{
    Garage();
    FECarListVector groups[6];
    // Each mask joins the 0xF0000 bits, which cover the three class bits set in BenchGarage, with
    // one low bit that separates the group.
    const uint32_t filters[3] = {0xF0002, 0xF0010, 0xF0040};
    size_t cars = 0;
    for (auto _ : state) {
        // Clearing keeps the vectors' capacity, so later passes need not grow them again.
        for (FECarListVector& g : groups)
            g.clear();
        for (int i = 0; i < 3; ++i) {
            DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
            list.flagMask = filters[i];
            list.minTier = 1;
            list.Execute();
            for (const CarListEntry& e : list.results)
                groups[i].push_back(e);
        }
        DALVehicleCommands::GetStockCars stock;
        stock.Execute();
        FEPlayerCarDB* db = GetPlayerCarDB();
        // Stock cars go to groups 3 to 5 by exact class flag: 0x20000 matches t = 1 and lands in
        // group 4. An entry with no record behind its handle, or with another flag value, is left
        // out.
        for (const CarListEntry& e : stock.results) {
            if (db->GetCarRecord(e.handle) == nullptr)
                continue;
            for (int t = 0; t < 3; ++t)
                if (static_cast<uint32_t>(e.classFlag) == (0x10000u << t))
                    groups[3 + t].push_back(e);
        }
        cars = 0;
        for (FECarListVector& g : groups) {
            // qsort moves entries as raw bytes, so FECarListEntry must stay trivially copyable.
            // Entries equal in both make and tier may come out in either order.
            std::qsort(g.data(), g.size(), sizeof(FECarListEntry), &QsortMakeThenTier);
            cars += g.size();
        }
        benchmark::DoNotOptimize(cars);
    }
    state.counters["cars"] = static_cast<double>(cars);
}
BENCHMARK(BM_QsortSelectionGroups);

} // namespace
