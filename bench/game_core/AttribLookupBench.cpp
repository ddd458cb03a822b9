// Attribute lookup through three levels of inheritance over a database of about 5,000
// collections, against the same walk over standard hash maps.
#include <benchmark/benchmark.h>

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kChains = 1667; // three collections each: grandparent <- parent <- child

// Holds what the timed loops need ready-made: the child pointers to start from and the three
// hashed attribute names, so no string is hashed while the clock runs.
struct World {
    std::vector<Attrib::Collection*> children;
    // The class setup is given a pointer into this vector, so it stays in the World and is not
    // resized once that pointer has been taken.
    std::vector<Attrib::Definition> definitions;
    uint32_t speed = 0, mass = 0, grip = 0;
};

// The database lives for the whole program; its memory comes from malloc.
World& GetWorld()
{
    // The static initialiser runs once, on the first call, and the World is never deleted, so its
    // pointers stay valid through every benchmark and program exit.
    static World* world = [] {
        Attrib::AllocatorHooks hooks;
        hooks.allocate = [](void*, size_t size, const char*) { return std::malloc(size); };
        hooks.free = [](void*, void* block, size_t) { std::free(block); };
        // The hooks go in before the database is created, so that what is allocated through them
        // from then on is released by the matching free.
        Attrib::SetAllocator(hooks);
        auto* w = new World;
        const Attrib::TypeSetup types[] = {{"int32_t", 4}, {"float", 4}};
        Attrib::Database::Create(16, types, 2);
        w->speed = Attrib::StringToKey("speed");
        w->mass = Attrib::StringToKey("mass");
        w->grip = Attrib::StringToKey("grip");
        w->definitions = {{w->speed, Attrib::StringToKey("int32_t"), 0, 4, 0, 0, 0},
                          {w->mass, Attrib::StringToKey("float"), 0, 4, 0, 0x02, 0},
                          {w->grip, Attrib::StringToKey("float"), 0, 4, 0, 0, 0}};
        // The keys are hashes, so their order has nothing to do with the order in which the names
        // are written above; the table is put in ascending key order before the class sees it.
        std::sort(w->definitions.begin(), w->definitions.end(),
                  [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = Attrib::StringToKey("car");
        // Room for more than the 3 * 1,667 = 5,001 collections added below.
        s.collectionSlots = 6000;
        s.definitions = w->definitions.data();
        s.numDefinitions = uint16_t(w->definitions.size());
        s.layoutSize = 16;
        s.defaultSlots = 2;
        Attrib::Class* cls = Attrib::Class::Create(s);
        Attrib::Database::Get()->AddClass(cls);
        // Each chain is built from the top down, because CreateDynamic takes the parent's pointer.
        // Its last argument equals the number of Add calls that follow: 2 for the grandparent, 1
        // for the parent, 0 for the child.
        for (int i = 0; i < kChains; ++i) {
            const std::string n = std::to_string(i);
            auto* g = Attrib::Collection::CreateDynamic(cls, nullptr, Attrib::StringToKey(("g" + n).c_str()), 2);
            g->Add(w->speed, 1);
            // "grip" is added to the grandparent and again to the parent, while "speed" is added
            // to the grandparent alone, so a search for "speed" meets a parent that has an
            // attribute, but not the wanted one.
            g->Add(w->grip, 1);
            *static_cast<int32_t*>(g->GetAttributePointer(w->speed, 0)) = i;
            auto* p = Attrib::Collection::CreateDynamic(cls, g, Attrib::StringToKey(("p" + n).c_str()), 1);
            p->Add(w->grip, 1);
            auto* c = Attrib::Collection::CreateDynamic(cls, p, Attrib::StringToKey(("c" + n).c_str()), 0);
            // Only the child is kept; the two levels above it are reached through inheritance.
            w->children.push_back(c);
        }
        return w;
    }();
    return *world;
}

void BM_AttribInheritedLookup(benchmark::State& state)
{
    // The first call builds the whole database, so it has to stay ahead of the timed loop.
    World& w = GetWorld();
    // One pass adds 0 + 1 + ... + 1,666 = 1,388,611, which would overflow 32 bits after about
    // 1,500 passes; hence the 64-bit sum.
    int64_t sum = 0;
    for (auto _ : state) {
        for (Attrib::Collection* c : w.children) {
            // Found two levels up, in the grandparent.
            sum += *static_cast<const int32_t*>(c->GetAttributePointer(w.speed, 0));
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is one attribute lookup, 1,667 to a pass.
    state.SetItemsProcessed(state.iterations() * int64_t(w.children.size()));
}
BENCHMARK(BM_AttribInheritedLookup);

void BM_AttribFindCollectionThenLookup(benchmark::State& state)
{
    World& w = GetWorld();
    // The collection keys are hashed ahead of the loop, so the timing covers the searches and not
    // the string hashing.
    std::vector<uint32_t> keys;
    for (int i = 0; i < kChains; ++i)
        keys.push_back(Attrib::StringToKey(("c" + std::to_string(i)).c_str()));
    const uint32_t car = Attrib::StringToKey("car");
    int64_t sum = 0;
    for (auto _ : state) {
        for (uint32_t k : keys) {
            const Attrib::Collection* c = Attrib::FindCollection(car, k);
            sum += *static_cast<const int32_t*>(c->GetAttributePointer(w.speed, 0));
            sum += c->GetAttributePointer(w.mass, 0) != nullptr; // layout: the child's own
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item here is a whole round for one key: finding the collection and then looking up two
    // attributes. Its rate is therefore not comparable with that of the plain inherited lookup.
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_AttribFindCollectionThenLookup);

// The peer: each collection a std::unordered_map with a parent pointer.
struct MapCollection {
    std::unordered_map<uint32_t, int32_t> values;
    // Null marks the top of the chain and ends the walk.
    const MapCollection* parent = nullptr;
};

// The peer of a whole class: collections that also have a layout block, found by key, and the
// offsets of the class's layout attributes in each collection's layout block (its defaults).
struct MapRecord {
    std::unordered_map<uint32_t, int32_t> values;
    const MapRecord* parent = nullptr;
    // Zero-filled and 16 bytes long, the same as the layoutSize given to the database class.
    uint8_t layout[16] = {};
};
struct MapClass {
    std::unordered_map<uint32_t, const MapRecord*> collections;
    // Maps an attribute key to a byte offset into MapRecord::layout. It is held once per class
    // because the offsets are the same for every record.
    std::unordered_map<uint32_t, uint32_t> layoutOffsets;
};

void BM_StdMapInheritedLookup(benchmark::State& state)
{
    World& w = GetWorld();
    // Sized once and never grown, since the parent and child pointers below point into it. Chain i
    // takes elements 3i to 3i + 2, so chain 1 uses 3, 4 and 5.
    std::vector<MapCollection> all(3 * kChains);
    std::vector<const MapCollection*> children;
    for (int i = 0; i < kChains; ++i) {
        MapCollection& g = all[3 * i];
        MapCollection& p = all[3 * i + 1];
        MapCollection& c = all[3 * i + 2];
        g.values[w.speed] = i;
        g.values[w.grip] = 1;
        p.values[w.grip] = 2;
        p.parent = &g;
        c.parent = &p;
        children.push_back(&c);
    }
    int64_t sum = 0;
    for (auto _ : state) {
        for (const MapCollection* c : children) {
            // The child's map is empty and the parent's holds only "grip", so each walk makes
            // three finds and stops at the grandparent. The break leaves this inner loop only, and
            // the next child follows.
            for (const MapCollection* at = c; at; at = at->parent) {
                auto it = at->values.find(w.speed);
                if (it != at->values.end()) {
                    sum += it->second;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(children.size()));
}
BENCHMARK(BM_StdMapInheritedLookup);

// The same work as BM_AttribFindCollectionThenLookup: the class by its key, the collection by
// its key among the class's 5,001, then "speed" two levels up and "mass", held by no collection of
// the chain, from the class's layout attributes in the collection's own layout block.
void BM_StdMapFindCollectionThenLookup(benchmark::State& state)
{
    World& w = GetWorld();
    std::vector<MapRecord> all(3 * kChains);
    std::unordered_map<uint32_t, MapClass> classes;
    const uint32_t car = Attrib::StringToKey("car");
    // The subscript creates the class entry, and references to unordered_map elements stay valid
    // across rehashing.
    MapClass& cls = classes[car];
    cls.layoutOffsets[w.mass] = 0;
    std::vector<uint32_t> keys;
    for (int i = 0; i < kChains; ++i) {
        const std::string n = std::to_string(i);
        MapRecord& g = all[3 * i];
        MapRecord& p = all[3 * i + 1];
        MapRecord& c = all[3 * i + 2];
        g.values[w.speed] = i;
        g.values[w.grip] = 1;
        p.values[w.grip] = 2;
        p.parent = &g;
        c.parent = &p;
        cls.collections[Attrib::StringToKey(("g" + n).c_str())] = &g;
        cls.collections[Attrib::StringToKey(("p" + n).c_str())] = &p;
        cls.collections[Attrib::StringToKey(("c" + n).c_str())] = &c;
        keys.push_back(Attrib::StringToKey(("c" + n).c_str()));
    }
    // Searches the chain first and falls back to the class's layout offsets. The fallback address
    // comes from c, where the walk began, not from the ancestor it ended at. "speed" is found by
    // the third find; "mass" misses three times, gets offset 0 and yields the start of the child's
    // layout. A key found in neither place gives null.
    auto lookup = [](const MapClass& k, const MapRecord* c, uint32_t key) -> const void* {
        for (const MapRecord* at = c; at; at = at->parent) {
            auto it = at->values.find(key);
            if (it != at->values.end())
                return &it->second;
        }
        auto offset = k.layoutOffsets.find(key);
        return offset != k.layoutOffsets.end() ? c->layout + offset->second : nullptr;
    };
    int64_t sum = 0;
    for (auto _ : state) {
        for (uint32_t k : keys) {
            // The class is searched again for every key because Attrib::FindCollection is also
            // given the class key on each call. Both finds are dereferenced directly, which relies
            // on the setup having inserted the class and all of the keys.
            const MapClass& kc = classes.find(car)->second;
            const MapRecord* c = kc.collections.find(k)->second;
            sum += *static_cast<const int32_t*>(lookup(kc, c, w.speed));
            sum += lookup(kc, c, w.mass) != nullptr;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_StdMapFindCollectionThenLookup);

} // namespace
