// Class look-ups by name (hashed dynamic registry and the static list), by a live object's
// virtual table, and the signatures of every built-in record. No peer: nothing else in the
// program describes these classes.
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

namespace {

// Each benchmark below calls this first, since SDK allocations go through the thread memory. The
// statics are built in dependency order (server, free-list memory, thread memory) and so are
// destroyed in reverse. An instance that is already set is left in place, which makes repeated
// calls harmless to whatever was allocated through it.
void installThreadMemory()
{
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    if (!hkThreadMemory::getInstancePtr()) {
        static hkThreadMemory thread(&memory, 16);
        thread.addReference(); // the program keeps it for its whole run
        hkThreadMemory::replaceInstance(&thread);
    }
}

// The class list ends with a null entry, which stops the loop. The vector holds the pointers
// getName returns, not copies of the text.
std::vector<const char*> listNames()
{
    std::vector<const char*> names;
    for (hkClass* const* c = hkBuiltinClasses::getClassList(); *c; ++c) {
        names.push_back((*c)->getName());
    }
    return names;
}

// The registry is filled from the static one before timing starts, so the loop measures look-ups
// alone. The names come from the built-in class list itself.
void BM_ClassByNameHashed(benchmark::State& state)
{
    installThreadMemory();
    hkDynamicClassNameRegistry registry;
    registry.merge(hkBuiltinTypeRegistry::getStaticClassNameRegistry());
    std::vector<const char*> names = listNames();
    for (auto _ : state) {
        for (const char* n : names) {
            benchmark::DoNotOptimize(registry.getClassByName(n));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_ClassByNameHashed);

// Asks the same names of the static registry that the hashed benchmark merges from, so the two
// rates compare look-up for look-up.
void BM_ClassByNameStaticList(benchmark::State& state)
{
    installThreadMemory();
    const hkStaticClassNameRegistry& registry = hkBuiltinTypeRegistry::getStaticClassNameRegistry();
    std::vector<const char*> names = listNames();
    for (auto _ : state) {
        for (const char* n : names) {
            benchmark::DoNotOptimize(registry.getClassByName(n));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_ClassByNameStaticList);

void BM_ClassFromVirtualInstance(benchmark::State& state)
{
    installThreadMemory();
    hkVtableClassRegistry registry;
    registry.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkpSphereShape sphere(1.0f);
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    hkpListShape list(nullptr, 0);
    // Stored as untyped pointers so the registry gets nothing but an address and must identify the
    // class from the object itself.
    const void* objects[] = {&sphere, &box, &list};
    for (auto _ : state) {
        for (const void* o : objects) {
            benchmark::DoNotOptimize(registry.getClassFromVirtualInstance(o));
        }
    }
    // The 3 is the number of entries in objects; change both together.
    state.SetItemsProcessed(int64_t(state.iterations()) * 3);
}
BENCHMARK(BM_ClassFromVirtualInstance);

void BM_SignaturesOfAllRecords(benchmark::State& state)
{
    installThreadMemory();
    for (auto _ : state) {
        // XOR folds the signatures into one value, and DoNotOptimize on it keeps the calls from
        // being dropped.
        uint32_t x = 0;
        for (hkClass* const* c = hkBuiltinClasses::getClassList(); *c; ++c) {
            x ^= (*c)->getSignature();
        }
        benchmark::DoNotOptimize(x);
    }
    // The loop runs to the null entry while the count uses NUM_CLASSES, so the rate per class
    // relies on the two agreeing.
    state.SetItemsProcessed(int64_t(state.iterations()) * hkBuiltinClasses::NUM_CLASSES);
}
BENCHMARK(BM_SignaturesOfAllRecords);

} // namespace

// Defines main for the program. The other benchmark files here only register their benchmarks, and
// a second main linked with this one would clash.
BENCHMARK_MAIN();
