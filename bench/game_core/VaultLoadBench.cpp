// Loading (binding) and unloading a vault of about 5,000 collections.
#include <benchmark/benchmark.h>

// The benchmark programs link the game library alone, so the vault writer is compiled in.
#include "formats/VaultWriter.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds two vault packs in memory, one with the database and class and one with the collections,
// then times binding the second and taking it away again. The packs are made once and reused by
// both benchmarks. The "db" vault is loaded first and unloaded last, since the collections in
// "cars" belong to its class. Each benchmark pauses the clock around the half of the cycle it does
// not measure.
constexpr int kCollections = 5000;

uint32_t K(const std::string& s) { return Attrib::StringToKey(s.c_str()); }

// A global vault with the database and the class "car", and a vault "cars" of 5,000
// collections: every third one a root, the others children of the one before.
struct Packs {
    std::vector<uint8_t> db;
    std::vector<uint8_t> cars;
};

Packs& GetPacks()
{
    static Packs* packs = [] {
        auto* p = new Packs;
        nrtools::VaultWriter db("db");
        db.AddDatabase(8, 64, {{"int32_t", 4}, {"float", 4}});
        nrtools::VaultClass car;
        car.key = K("car");
        car.collectionSlots = 6400;
        // The same 16 bytes as the layout array filled for each collection below; "mass" sits at
        // offset 0 of it.
        car.layoutSize = 16;
        car.definitions = {{K("mass"), K("float"), 0, 4, 0, 0x02},
                           {K("speed"), K("int32_t"), 0, 4, 0, 0x00},
                           {K("grip"), K("float"), 0, 4, 0, 0x00}};
        db.AddClass(car);
        p->db = nrtools::WriteVaultPack({{"db", db.Build()}});

        nrtools::VaultWriter cars("cars");
        for (int i = 0; i < kCollections; ++i) {
            uint8_t layout[16] = {};
            const float mass = 1000.0f + float(i);
            // Copies the float's bytes to the start of the block, where the class definition
            // places "mass"; the other 12 bytes stay zero.
            std::memcpy(layout, &mass, 4);
            nrtools::VaultCollection c;
            c.key = K("car" + std::to_string(i));
            c.classKey = K("car");
            // Makes chains of three: 0 is a root, 1 a child of 0, 2 a child of 1, and 3 a root
            // again. Parents are always written before their children.
            c.parentKey = i % 3 ? K("car" + std::to_string(i - 1)) : 0;
            c.hasLayout = true;
            c.layoutOffset = cars.AddData(layout, sizeof(layout));
            c.nodes = {{K("speed"), uint32_t(i), K("int32_t"), 0x40}};
            // Roots carry a second node, "grip"; the other collections store only "speed".
            if (i % 3 == 0)
                c.nodes.push_back({K("grip"), 0x3F800000u, K("float"), 0x40});
            cars.AddCollection(c);
        }
        p->cars = nrtools::WriteVaultPack({{"cars", cars.Build()}});
        return p;
    }();
    return *packs;
}

void UseMalloc()
{
    Attrib::AllocatorHooks hooks;
    hooks.allocate = [](void*, size_t size, const char*) { return std::malloc(size); };
    hooks.free = [](void*, void* block, size_t) { std::free(block); };
    Attrib::SetAllocator(hooks);
}

// The vault must be loaded under this name, as the result of FindVault is used directly. The
// pointer is last used for Release; the two registrations, name.vlt and name.bin, are then removed
// by name. Garbage is collected once after unbinding and again after the names are gone.
void Unload(const char* name)
{
    const std::string vlt = std::string(name) + ".vlt", bin = std::string(name) + ".bin";
    Attrib::Vault* v = Attrib::FindVault(vlt.c_str());
    v->Unbind(0);
    Attrib::CollectGarbage();
    v->Release();
    Attrib::UnregisterMemoryFile(bin.c_str());
    Attrib::UnregisterVault(vlt.c_str());
    Attrib::CollectGarbage();
}

void BM_VaultLoad5000Collections(benchmark::State& state)
{
    // Set before the first load, so memory taken and returned through the hooks uses the same pair
    // of functions.
    UseMalloc();
    Packs& packs = GetPacks();
    if (!Attrib::LoadVaultPack(packs.db.data(), packs.db.size(), "db", nullptr, 0, 0, false)) {
        state.SkipWithError(Attrib::GetLastVaultError());
        return;
    }
    uint32_t bound = 0;
    for (auto _ : state) {
        Attrib::Vault* v = Attrib::LoadVaultPack(packs.cars.data(), packs.cars.size(), "cars", nullptr, 0, 0, false);
        if (!v) {
            state.SkipWithError(Attrib::GetLastVaultError());
            // Leaves the loop rather than the function, so the "db" vault is still unloaded below.
            break;
        }
        // Read while the vault is bound, because the next lines unload it.
        bound = Attrib::Database::Get()->GetClass(K("car"))->GetNumCollections();
        state.PauseTiming();
        // Unloading with the clock stopped lets the next iteration bind the same pack afresh.
        Unload("cars");
        state.ResumeTiming();
    }
    state.counters["collections"] = bound;
    // An item is one collection, so an iteration counts as 5,000.
    state.SetItemsProcessed(state.iterations() * kCollections);
    Unload("db");
}
BENCHMARK(BM_VaultLoad5000Collections)->Unit(benchmark::kMillisecond);

void BM_VaultUnload5000Collections(benchmark::State& state)
{
    UseMalloc();
    Packs& packs = GetPacks();
    Attrib::LoadVaultPack(packs.db.data(), packs.db.size(), "db", nullptr, 0, 0, false);
    for (auto _ : state) {
        // The reverse of the load benchmark: loading is hidden from the clock, and Unload is timed
        // whole, including its name lookups and both garbage collections.
        state.PauseTiming();
        Attrib::LoadVaultPack(packs.cars.data(), packs.cars.size(), "cars", nullptr, 0, 0, false);
        state.ResumeTiming();
        Unload("cars");
    }
    state.SetItemsProcessed(state.iterations() * kCollections);
    Unload("db");
}
BENCHMARK(BM_VaultUnload5000Collections)->Unit(benchmark::kMillisecond);

} // namespace
