// Customisation records to ride infos and back: 1,000 generated records (installed parts, a kit,
// finishes, vinyl and livery layers, radazevidi weights, tuning) are each written into a ride info
// (stock parts, kit, parts, layers, livery) and built back from it (compared with a freshly stocked
// ride). ride_us is the time per ride. No peer program does this work, so the peer is the 1/60 s
// frame itself (frame_us): the ratio tells how many rides fit in one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/CarPartDatabaseWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"

namespace {

// Generates random customisation records and times turning each into a ride info and back.
// RoundTripData prepares everything the conversions look up: it loads a small part database, sets
// the vinyl table, installs BenchCollections as the source of part collections and kits, and then
// fills the records. Its destructor undoes those global changes, so the object has to live as long
// as the timed loop. The benchmark reuses one RideInfo and one result record, resetting both for
// each ride.
constexpr int kRides = 1000;
constexpr int kVinyls = 16;
constexpr int kBenchSlots[] = {8, 18, 20, 78, 84, 89, 90, 91, 95, 96};

// The car's part collections and kit lists.
struct BenchCollections : ICarPartCollections {
    // Keyed by the collection keys made in RoundTripData, 0x10000 * slot + 1 to + 4.
    std::map<uint32_t, CarPartCollectionRecord> parts;
    // Keyed by kit type and level; the car passed to GetKitList is ignored, as there is only one.
    std::map<std::pair<int, int>, CarKitList> kits;
    bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
    {
        auto it = parts.find(key);
        // An unknown key returns false and leaves *out untouched; GetKitList does the same for an
        // unknown kit.
        if (it == parts.end())
            return false;
        *out = it->second;
        return true;
    }
    bool HasCarKits(uint32_t) override { return true; }
    bool GetKitList(uint32_t, int type, int level, CarKitList* out) override
    {
        auto it = kits.find({type, level});
        if (it == kits.end())
            return false;
        *out = it->second;
        return true;
    }
};

struct RoundTripData {
    std::unique_ptr<uint8_t, void (*)(void*)> memory{nullptr, std::free};
    std::vector<bChunk*> chunks;
    std::vector<uint32_t> vinylRows;
    BenchCollections collections;
    ICarPartCollections* previous = nullptr;
    std::vector<VehicleCustomizations> records;
    // Initialised before the constructor body runs, which already uses it for the car type keys
    // and the records.
    uint32_t car = bStringHash("BENCHCAR");

    RoundTripData()
    {
        InitCarSlotNameKeys();
        nrtools::ChunkWriter w;
        nrtools::WriteCarTypeChunk(w, {{"BENCHCAR", "", "", 0, 1, 0, 0}});
        nrtools::WriteSlotTemplateChunk(w, {}, {});
        nrtools::CarPartPackWriter pack;
        pack.SetCarTypeKeys({car});
        std::vector<uint32_t> keys;
        for (int i = 0; i < kVinyls; ++i)
            keys.push_back(bStringHash(("BENCHCAR_VINYL_" + std::to_string(i)).c_str()));
        // Sorted first, so the parts in the pack and the rows of the vinyl table share one
        // ascending key order.
        std::sort(keys.begin(), keys.end());
        const uint16_t vinylList =
            pack.AddAttributeList({{CarPartKeys::PartIdUpgradeGroup(), uint32_t(GetCarPartGroup(CarSlot::kVectorVinyl)) << 8}});
        for (size_t i = 0; i < keys.size(); ++i) {
            pack.AddPart({1, 0, vinylList, 0, uint16_t(i), 0, keys[i]});
            // A row is two words, the key and a zero, which is why the row count passed to
            // SetVinylTable is the vector's size halved.
            vinylRows.push_back(keys[i]);
            vinylRows.push_back(0);
        }
        pack.Write(w);
        const std::vector<uint8_t> bytes = w.Take();
        memory.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)));
        std::memcpy(memory.get(), bytes.data(), bytes.size());
        for (size_t at = 0; at < bytes.size(); at += bChunkStep(memory.get(), bytes.size(), at))
            if (bChunk::At(memory.get() + at)->GetID() != BCHUNK_NULL)
                chunks.push_back(bChunk::At(memory.get() + at));
        for (bChunk* c : chunks)
            CarPartDatabase::LoadChunk(c);
        CarPartDatabase::SetVinylTable(vinylRows.data(), vinylRows.size() / 2);

        // Four part collections per slot; the stock kit installs the first of each.
        CarKitList stock;
        for (int slot : kBenchSlots)
            for (uint32_t n = 0; n < 4; ++n) {
                CarPartCollectionRecord r;
                r.slotName = GetCarSlotName(slot);
                r.kind = 1;
                // Slot 91 is 0x5B, so its four keys are 0x5B0001 to 0x5B0004. Adding 1 keeps the
                // low half from being zero.
                const uint32_t key = 0x10000u * uint32_t(slot) + n + 1;
                collections.parts[key] = r;
                if (n == 0)
                    stock.partCollections.push_back(key);
            }
        collections.kits[{0, 0}] = stock;
        // Kit type 1 is present but empty, so looking it up succeeds and brings no parts.
        collections.kits[{1, 0}] = CarKitList{};
        // Names the fourth collection of slot 91, 0x5B0004, which differs from the stock choice
        // 0x5B0001.
        collections.kits[{2, 1}] = CarKitList{{0x10000u * 91 + 4}, 2};
        // Install hands back the source that was active before; it is kept for the destructor to
        // restore.
        previous = Seam<ICarPartCollections>::Install(&collections);

        // The fixed seed and a single generator tie every record to the order of the draws, so an
        // added or moved draw changes all the values after it.
        std::mt19937 rng(212);
        std::uniform_int_distribution<int> byte(0, 255), coin(0, 1), level(0, 3), layers(0, 20), vinyl(0, kVinyls - 1),
            percent(0, 100);
        for (int r = 0; r < kRides; ++r) {
            VehicleCustomizations c;
            c.Clear();
            c.CarType = car;
            // Each slot has an even chance of an explicit part, so a record names about five of
            // the ten.
            for (int slot : kBenchSlots)
                if (coin(rng) != 0)
                    c.SetInstalledPart(car, 0x10000u * uint32_t(slot) + uint32_t(level(rng)) + 1, uint32_t(level(rng)), slot);
            // Both pairs exist in collections.kits: {2, 1} carries the slot 91 part and {1, 0} is
            // the empty kit.
            if (coin(rng) != 0)
                c.KitType = 2, c.KitLevel = 1;
            else
                c.KitType = 1, c.KitLevel = 0;
            for (uint8_t& f : c.PaintFinish)
                f = uint8_t(byte(rng) & 7);
            // Each count runs from 0 to 20 inclusive, so some records have no layers at all.
            const int primary = layers(rng), secondary = layers(rng);
            for (int i = 0; i < primary; ++i) {
                c.InsertVinylLayer(i, nullptr);
                // An index from 0 to 15, within the 16 rows of the vinyl table.
                c.VinylLayers[i].VinylIndex = int16_t(vinyl(rng));
                for (uint8_t& p : c.VinylLayers[i].Placement)
                    p = uint8_t(byte(rng));
                c.SetVinylLayerMirrored(i, coin(rng) != 0);
            }
            for (int i = 0; i < secondary; ++i) {
                c.InsertSecondaryVinyl(i, nullptr);
                c.SecondaryVinyls[i].VinylIndex = int16_t(vinyl(rng));
            }
            // Every entry is drawn separately from 0 to 100, so the entries of a zone need not add
            // up to 100.
            for (auto& zone : c.RadazevidiPercent.Percent)
                for (uint8_t& p : zone)
                    p = uint8_t(percent(rng));
            // Lands between 0 and 1 in steps of 1/255; a byte of 51 gives 0.2.
            for (float& t : c.TuningValues)
                t = float(byte(rng)) / 255.0f;
            records.push_back(c);
        }
    }
    ~RoundTripData()
    {
        // Runs before the members are destroyed, so neither the seam nor the vinyl table is left
        // set to storage about to be freed.
        Seam<ICarPartCollections>::Install(previous);
        CarPartDatabase::SetVinylTable(nullptr, 0);
        // Unloads in the reverse of the load order, while memory, freed only after this body,
        // still holds the chunks.
        for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
            CarPartDatabase::UnloadChunk(*it);
    }
};

void BM_CustomizationRoundTripThousandRides(benchmark::State& state)
{
    // Local, not static, so every call of this function loads and unloads the database; that
    // happens outside the timed loop.
    RoundTripData data;
    auto ride = std::make_unique<RideInfo>();
    VehicleCustomizations back;
    double seconds = 0.0;
    int64_t rides = 0;
    int64_t installed = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const VehicleCustomizations& c : data.records) {
            // Starts the shared ride afresh so that nothing from the previous record carries over;
            // back.Clear() does the same for the result.
            ride->Init(data.car, 1, 0, 0, false, nullptr);
            c.WriteToRideInfo(*ride);
            back.Clear();
            back.ReadFromRideInfo(*ride);
            installed += back.InstalledParts[91].CollectionKey != 0 ? 1 : 0;
        }
        // Adds up the whole batch of 1,000 rides, so the clock is read twice per iteration and not
        // around every ride.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rides += kRides;
        benchmark::DoNotOptimize(back);
    }
    // Two iterations of 5 ms each give 0.01 s * 1e6 / 2000 = 5 microseconds per ride, or about
    // 3,333 rides in a 16,667 microsecond frame.
    state.counters["ride_us"] = rides > 0 ? seconds * 1e6 / double(rides) : 0.0;
    state.counters["frame_us"] = 1e6 / 60.0;
    // The work was real: the share of rides whose spoiler differs from stock.
    state.counters["spoiler_share"] = rides > 0 ? double(installed) / double(rides) : 0.0;
}
BENCHMARK(BM_CustomizationRoundTripThousandRides)->Unit(benchmark::kMillisecond);

} // namespace
