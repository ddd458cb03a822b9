// Packfiles of ~10,000 collide objects (a list of 5,000 boxes and 5,000 spheres): binary loaded
// in place (checked, patched and finished where the bytes lie) and from a memory stream, XML
// read from its text, and binary written; bytes per second of file. No peer: the reference in the same program is a plain copy
// of the file's bytes, the least any load does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "PhysicsBenchSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkXmlPackfileReader.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

namespace {

// The fixture that the benchmarks below share: the shape objects, the registries the writers and
// readers need, and three serialized forms of the same list. The constructor's order matters,
// because write() reads both list and vtables.
struct Scene {
    std::vector<hkpBoxShape*> boxes;
    std::vector<hkpSphereShape*> spheres;
    std::vector<const hkpShape*> children;
    hkpListShape* list = nullptr;
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    std::vector<char> file;
    std::vector<char> file4101; // the same objects written for 4-byte pointers
    std::vector<char> xml;

    Scene()
    {
        // Comes before the first object or hkArray is created. The benchmarks don't call it
        // themselves; they get it by calling scene() first.
        physics_bench::ensureThreadMemory();
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        // The list ends with a null pointer, so the loop needs no count.
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
        // The fixed seed gives the same shape sizes in each run.
        physics_bench::Rng rng(7);
        for (int i = 0; i < 5000; ++i) {
            boxes.push_back(hkCreateObject<hkpBoxShape>(hkVector4(rng.range(0.1f, 2), 1, 1), 0.01f));
            spheres.push_back(hkCreateObject<hkpSphereShape>(rng.range(0.1f, 2)));
            // Boxes and spheres alternate: children[0] is a box, children[1] a sphere, up to
            // 10,000 entries.
            children.push_back(boxes.back());
            children.push_back(spheres.back());
        }
        list = hkCreateObject<hkpListShape>(children.data(), int(children.size()));
        file = write();
        file4101 = write(hkStructureLayout::Rules4101);
        hkXmlPackfileWriter x;
        x.setContentsWithRegistry(list, hkpListShapeClass, &vtables);
        hkArray<char> bytes;
        // The stream appends to bytes without owning it, so bytes is declared first and outlives
        // the stream.
        hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        x.writePackfile(&stream, hkPackfileWriter::Options());
        xml.assign(bytes.begin(), bytes.end());
    }

    // Serializes list under the given layout rules, by default the host's. The result is copied
    // out of the hkArray into a std::vector, and BM_PackfileWrite times that copy too.
    std::vector<char> write(const hkStructureLayout::LayoutRules& rules = hkStructureLayout::HostLayoutRules) const
    {
        hkBinaryPackfileWriter w;
        w.setContentsWithRegistry(list, hkpListShapeClass, &vtables);
        hkArray<char> bytes;
        hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        hkPackfileWriter::Options options;
        options.m_layoutRules = rules;
        w.writePackfile(&stream, options);
        return std::vector<char>(bytes.begin(), bytes.end());
    }
};

// Built on the first call. Each benchmark calls this ahead of its timed loop, so the set-up isn't
// measured, and a filtered run still finds the scene ready.
Scene& scene()
{
    static Scene s;
    return s;
}

void BM_PackfileLoadInPlace(benchmark::State& state)
{
    Scene& s = scene();
    void* block = ::operator new(s.file.size(), std::align_val_t(16));
    for (auto _ : state) {
        // Loading patches the block, so each iteration has to start from fresh bytes. This copy is
        // inside the timing; BM_PackfileCopyBytes shows what it costs alone.
        std::memcpy(block, s.file.data(), s.file.size());
        hkBinaryPackfileReader reader;
        // The object is asked for only if the load succeeded; a null result counts as a failure
        // too.
        if (reader.loadWholeFileInPlace(block, int(s.file.size())) != HK_SUCCESS ||
            !reader.getTopLevelObject("hkpListShape", &s.types)) {
            state.SkipWithError("load failed");
            // SkipWithError doesn't leave the loop by itself. A break, not a return, lets the
            // block still be freed below, with the alignment it was allocated with.
            break;
        }
    }
    ::operator delete(block, std::align_val_t(16));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
    // The 10,000 children and the list itself: 10,001.
    state.counters["objects"] = double(s.children.size() + 1);
}
BENCHMARK(BM_PackfileLoadInPlace)->Unit(benchmark::kMicrosecond);

void BM_PackfileLoadFromStream(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        // The stream reads s.file directly and nothing restores it between iterations, so a load
        // must leave these bytes unchanged; other benchmarks use them too.
        hkMemoryStreamReader stream(s.file.data(), int(s.file.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkBinaryPackfileReader reader;
        if (reader.loadWholeFile(&stream) != HK_SUCCESS || !reader.getTopLevelObject("hkpListShape", &s.types)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
}
BENCHMARK(BM_PackfileLoadFromStream)->Unit(benchmark::kMicrosecond);

// The same objects from a file written for 4-byte pointers: decoded through the class records
// into a running-layout image, which then loads in place (bytes per second of the file).
void BM_PackfileDecode4101(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        hkMemoryStreamReader stream(s.file4101.data(), int(s.file4101.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkBinaryPackfileReader reader;
        if (reader.loadWholeFile(&stream) != HK_SUCCESS || !reader.getTopLevelObject("hkpListShape", &s.types)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    // Counts the 4-byte-pointer file's own length, not that of s.file, since the two layouts
    // differ in size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file4101.size()));
}
BENCHMARK(BM_PackfileDecode4101)->Unit(benchmark::kMicrosecond);

// The same objects read from their XML text (bytes per second of text).
void BM_PackfileLoadXml(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        hkMemoryStreamReader stream(s.xml.data(), int(s.xml.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkXmlPackfileReader reader;
        if (reader.loadWholeFile(&stream) != HK_SUCCESS || !reader.getTopLevelObject("hkpListShape", &s.types)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.xml.size()));
    // This counter kind multiplies by the iterations and divides by the time: 100 iterations in 2
    // s would give 10,001 * 100 / 2 = 500,050 objects per second.
    state.counters["objects_per_s"] =
        benchmark::Counter(double(s.children.size() + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PackfileLoadXml)->Unit(benchmark::kMicrosecond);

void BM_PackfileCopyBytes(benchmark::State& state)
{
    Scene& s = scene();
    // Allocated once outside the loop, so only the copying is timed.
    std::vector<char> copy(s.file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), s.file.data(), s.file.size());
        // Nothing reads the copy, so without these two calls the compiler could drop the memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
}
BENCHMARK(BM_PackfileCopyBytes)->Unit(benchmark::kMicrosecond);

void BM_PackfileWrite(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        // Using the size keeps the result alive; each iteration runs a whole write() with a new
        // writer and buffers.
        benchmark::DoNotOptimize(s.write().size());
    }
    // s.file came from the same default write() call on the same list, so its size stands for the
    // bytes written per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
}
BENCHMARK(BM_PackfileWrite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
