// Looking parts up in the car part database: CarPartDatabase::FindPart by (car type, slot, part key)
// and CarPart::GetModelNameHash over 16,000 generated parts, against glibc bsearch over the same
// part keys sorted into one plain array. The ratio of each to the peer is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/CarPartDatabaseWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"

namespace {

// Builds a synthetic car part pack in memory, loads it as chunks and times three kinds of lookup
// over it. Data() constructs the shared LookupBenchData on first use: its constructor writes the
// pack, loads it into CarPartDatabase, and draws the queries and part indices from the same
// generated parts. The benchmarks fetch that object before their timed loops, so building it stays
// out of the measurements. Each handles 1,024 items per iteration, which keeps the
// items-per-second figures comparable.
constexpr int kParts = 16000;
constexpr int kCars = 100;
constexpr int kQueries = 1024;
// Model-carrying slots the generated parts are spread over.
constexpr int kSlots[] = {8, 18, 20, 58, 61, 78, 84, 87, 88, 91, 93, 95, 96, 89, 90, 68};

struct Query {
    uint32_t car;
    int slot;
    uint32_t key;
};

struct LookupBenchData {
    std::unique_ptr<uint8_t, void (*)(void*)> memory{nullptr, std::free};
    std::vector<bChunk*> chunks;
    std::vector<Query> queries;
    std::vector<uint32_t> sortedKeys;
    std::vector<uint32_t> partOrder; // a shuffled walk over the parts

    LookupBenchData()
    {
        nrtools::ChunkWriter w;
        std::vector<nrtools::CarTypeRecordSpec> types;
        std::vector<uint32_t> carKeys;
        for (int c = 0; c < kCars; ++c) {
            const std::string name = "CAR" + std::to_string(c);
            types.push_back({name, "", "", 0, c + 1, 0, 0});
            carKeys.push_back(bStringHash(name.c_str()));
        }
        nrtools::WriteCarTypeChunk(w, types);
        nrtools::WriteSlotTemplateChunk(w, {}, {});
        nrtools::CarPartPackWriter pack;
        pack.SetCarTypeKeys(carKeys);
        const uint32_t letters = pack.AddString("ABCDE");
        std::vector<uint32_t> bases;
        for (int k = 0; k < 20; ++k)
            bases.push_back(pack.AddString("KIT" + std::to_string(k)));
        // Parts share attribute lists, one per (slot, base name), as the table's 16-bit indices ask.
        std::vector<uint16_t> lists;
        // Filled slot by slot with 20 base names each, so the list for slot index si and base b
        // sits at si * 20 + b, the position the part loop computes.
        for (size_t si = 0; si < std::size(kSlots); ++si)
            for (size_t b = 0; b < bases.size(); ++b)
                lists.push_back(pack.AddAttributeList(
                    {{CarPartKeys::PartIdUpgradeGroup(), uint32_t(GetCarPartGroup(kSlots[si])) << 8},
                     {CarPartKeys::LodNamePrefixSelector(), 0},
                     {CarPartKeys::LodBaseName(), nrtools::CarPartPackWriter::Pair(bases[b])},
                     {CarPartKeys::LodCharactersOffset(), letters},
                     {CarPartKeys::MaxLod(), 4}}));
        std::mt19937 rng(160);
        std::vector<uint32_t> keys;
        for (int i = 0; i < kParts; ++i) {
            // Gives each car 160 consecutive parts: i = 159 still yields car 0 and i = 160 yields
            // car 1.
            const int car = i * kCars / kParts; // sorted by car type
            const size_t si = size_t(i) % std::size(kSlots);
            const int slot = kSlots[si];
            const std::string name = "CAR" + std::to_string(car) + "_PART" + std::to_string(i);
            const uint32_t key = bStringHash(name.c_str());
            // For i = 100 the car is 0, si is 4 (slot 61) and the base is 100 / 7 = 14, which
            // picks list 4 * 20 + 14 = 94.
            const uint16_t list = lists[si * bases.size() + size_t(i / 7) % bases.size()];
            // The car index is narrowed to 8 bits and the part index to 16, so kCars must stay
            // within 256 and kParts within 65,536.
            pack.AddPart({1, uint8_t(car), list, 0, uint16_t(i), 0, key});
            keys.push_back(key);
            // The integer step is 16000 / 1024 = 15, which would pick 1,067 parts; the size test
            // stops at 1,024, the last being part 15,345 of car 95. Since 15 and 16 share no
            // factor, the picks run through all 16 slots.
            if (i % (kParts / kQueries) == 0 && queries.size() < size_t(kQueries))
                queries.push_back({carKeys[size_t(car)], slot, key});
        }
        pack.Write(w);
        const std::vector<uint8_t> bytes = w.Take();
        // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes would
        // become 112. Memory from it has to go back through std::free, hence the deleter.
        memory.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)));
        std::memcpy(memory.get(), bytes.data(), bytes.size());
        // Null chunks are stepped over but not collected. The collected pointers point into
        // memory, so that block must stay in place.
        for (size_t at = 0; at < bytes.size(); at += bChunkStep(memory.get(), bytes.size(), at))
            if (bChunk::At(memory.get() + at)->GetID() != BCHUNK_NULL)
                chunks.push_back(bChunk::At(memory.get() + at));
        for (bChunk* c : chunks)
            CarPartDatabase::LoadChunk(c);
        std::shuffle(queries.begin(), queries.end(), rng);
        sortedKeys = keys;
        std::sort(sortedKeys.begin(), sortedKeys.end());
        // Drawn with replacement from 0 to 15,999, so the same part can come up twice.
        for (int i = 0; i < kQueries; ++i)
            partOrder.push_back(uint32_t(rng() % kParts));
    }
};

LookupBenchData& Data()
{
    // Static, so repeated runs of the benchmark functions share one load of the database.
    static LookupBenchData data;
    return data;
}

int CompareKeys(const void* a, const void* b)
{
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    // Compares rather than subtracts: 0 minus 0xFFFFFFFF wraps to 1, which would put the smaller
    // key last.
    return x < y ? -1 : x > y ? 1 : 0;
}

void BM_FindPart(benchmark::State& state)
{
    LookupBenchData& d = Data();
    for (auto _ : state)
        for (const Query& q : d.queries)
            benchmark::DoNotOptimize(CarPartDatabase::FindPart("bench", q.car, q.slot, q.key, nullptr, -1));
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_FindPart);

void BM_GetModelNameHash(benchmark::State& state)
{
    LookupBenchData& d = Data();
    int lod = 0;
    for (auto _ : state) {
        for (uint32_t i : d.partOrder)
            benchmark::DoNotOptimize(CarPartDatabase::GetPart(i)->GetModelNameHash(0, lod, 0));
        // One level serves a whole pass, then the next is taken, 0 to 4 and round again, matching
        // the MaxLod of 4 given to the parts.
        lod = (lod + 1) % 5;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_GetModelNameHash);

// The peer: a plain sorted key array searched with the C library's bsearch.
void BM_Bsearch(benchmark::State& state)
{
    // Searches by key alone; the car and slot of each query play no part here.
    LookupBenchData& d = Data();
    for (auto _ : state)
        for (const Query& q : d.queries)
            benchmark::DoNotOptimize(
                std::bsearch(&q.key, d.sortedKeys.data(), d.sortedKeys.size(), sizeof(uint32_t), &CompareKeys));
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_Bsearch);

} // namespace
