// The audio module runtime: one module tick of 200 module instances whose code calls every
// service once on its own block, against the same tick with code that calls nothing; and an
// event binding with the creation and release of an event instance that a module follows,
// against the same event with no module following it. There is no outside peer.
#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace zt::audio::core;

namespace {

constexpr uint32_t kAll = 0x4C4C4142, kNone = 0x454E4F4E; // 'BALL', 'NONE'
constexpr uint32_t kControl = 0x18, kBlocks = 0x40, kBlockStride = 0x40, kSize = kBlocks + 40 * kBlockStride;

void AllServices(Ulmt::ModuleInstance* inst)
{
    for (uint32_t s = 0; s < 40; ++s)
        if (s != 4) // service 4 would end the instance
            benchmark::DoNotOptimize(Ulmt::CallService(inst, s, kBlocks + s * kBlockStride));
}

// Only the stop check every module's code makes: end the instance once the game released it.
void StopCheckOnly(Ulmt::ModuleInstance* inst)
{
    if (Ulmt::CallService(inst, 0, 0x18)) {
        inst->SetStopFlag(1);
        Ulmt::CallService(inst, 4, kControl + 0x14);
    }
}

void* PlaceInPlace(void* source, uint32_t, uint32_t)
{
    return source;
}

struct Fixture {
    explicit Fixture(uint32_t code, uint16_t instances)
    {
        system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
        system->requestTimeStep = 1024.0f / 48000.0f; // a tick every frame
        Dresk::ShutdownForTest();
        Dresk::SetAllocator(&Qv::Allocator::MallocCoreAllocator::Instance());
        Dresk::Init();
        Ulmt::RegisterModuleCode(kAll, &AllServices);
        Ulmt::RegisterModuleCode(kNone, &StopCheckOnly);
        Ulmt::SeedRandom(1);
        block = nrtools::WriteDreskBlock({0, {"msg"}, {"evt", "other"}, {{"par", 0}}});
        Dresk::RegisterData(block.data(), block.size());
        Dresk::BindEvent(&event, {"evt", 0, nrtools::DreskNameHash("evt")});
        Dresk::BindEvent(&other, {"other", 0, nrtools::DreskNameHash("other")});
        nrtools::ModuleObjectSpec o;
        o.codeId = code;
        o.event = "evt";
        o.instanceLimit = instances;
        o.stopBlock = true;
        o.notifyBlock = true;
        o.controlOffset = kControl + 0x14; // after the stop block
        o.instanceTemplate.assign(kSize, 0);
        // Blocks with their enable words set so the services do their work.
        for (uint32_t s : {7u, 9u, 11u})
            o.instanceTemplate[kBlocks + s * kBlockStride + (s == 11 ? 8 : (s == 9 ? 16 : 12))] = 1;
        o.instanceTemplate[kBlocks + 28 * kBlockStride + 8] = 100; // oscillator period
        for (uint32_t s : {13u, 19u, 20u, 21u, 22u, 30u})
            o.instanceTemplate[kBlocks + s * kBlockStride] = 8;
        image = nrtools::WriteModuleImage({16, {o}, {}});
        id = Ulmt::LoadModule(image.data(), image.size(), nullptr, 0, &PlaceInPlace);
        for (uint16_t i = 0; i < instances; ++i) {
            Dresk::Instance* inst = nullptr;
            Dresk::CreateInstance(&event, nullptr, &inst);
            held.push_back(inst);
        }
    }
    ~Fixture()
    {
        Ulmt::UnloadModule(id);
        for (auto* i : held)
            Dresk::Instance::Release(i);
        System::DestroyForTest(system);
        Ulmt::ResetForTest();
        Dresk::ShutdownForTest();
    }
    System* system;
    std::vector<uint8_t> block, image;
    Dresk::Handle event, other;
    int32_t id;
    std::vector<Dresk::Instance*> held;
};

void Tick200(benchmark::State& state, uint32_t code)
{
    Fixture f(code, 200);
    for (auto _ : state)
        Ulmt::Tick(nullptr, 1024.0f / 48000.0f);
    state.SetItemsProcessed(state.iterations() * 200);
}

void BM_UlmtTick200AllServices(benchmark::State& state)
{
    Tick200(state, kAll);
}
BENCHMARK(BM_UlmtTick200AllServices);

void BM_UlmtTick200StopCheckOnly(benchmark::State& state)
{
    Tick200(state, kNone);
}
BENCHMARK(BM_UlmtTick200StopCheckOnly);

// Bind, create (the module instance attaches), release (its stop block hears it) and end it.
void BM_UlmtBindCreateRelease(benchmark::State& state)
{
    Fixture f(kNone, 1);
    for (auto* i : f.held)
        Dresk::Instance::Release(i);
    f.held.clear();
    Ulmt::Tick(nullptr, 1024.0f / 48000.0f); // ends the released instance
    {
        Dresk::Instance* probe = nullptr;
        Dresk::CreateInstance(&f.event, nullptr, &probe);
        if (Ulmt::LiveInstanceCount() != 1)
            state.SkipWithError("no module instance follows the event");
        Dresk::Instance::Release(probe);
        Ulmt::Tick(nullptr, 1024.0f / 48000.0f);
        if (Ulmt::LiveInstanceCount() != 0)
            state.SkipWithError("the module instance did not end");
    }
    for (auto _ : state) {
        Dresk::Handle h;
        Dresk::BindEvent(&h, {"evt", 0, nrtools::DreskNameHash("evt")});
        Dresk::Instance* inst = nullptr;
        Dresk::CreateInstance(&h, nullptr, &inst);
        Dresk::Instance::ReleaseLocked(inst);
        Ulmt::Tick(nullptr, 1024.0f / 48000.0f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UlmtBindCreateRelease);

void BM_DreskBindCreateReleaseNoModule(benchmark::State& state)
{
    Fixture f(kNone, 1);
    for (auto _ : state) {
        Dresk::Handle h;
        Dresk::BindEvent(&h, {"other", 0, nrtools::DreskNameHash("other")});
        Dresk::Instance* inst = nullptr;
        Dresk::CreateInstance(&h, nullptr, &inst);
        Dresk::Instance::ReleaseLocked(inst);
        Ulmt::Tick(nullptr, 1024.0f / 48000.0f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DreskBindCreateReleaseNoModule);

} // namespace

