// Seeded byte mutations of valid module images: every mutated image is
// either refused or loaded, linked, played and unloaded without a read or write outside it
// (the sanitizer run checks the "without").
#include "../AudioTestSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "host/DebugOutput.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/dresk/Dresk.h"

#include <random>

namespace audiotest {
namespace {

constexpr uint32_t kCode = 0x3154554D; // 'MUT1'

// Module code that calls every service on every 4-byte-aligned block position it has.
void CallEverything(Ulmt::ModuleInstance* inst)
{
    // The first position is 0x18, where the blocks begin, and the step is 0x1C. An instance of
    // 0x100 bytes gives nine positions, 0x18 to 0xF8, and many of them do not start a block, so
    // services also meet arbitrary data.
    const uint32_t size = inst->object->layout->instanceSize;
    for (uint32_t at = 0x18; at < size; at += 0x1C)
        for (uint32_t s = 0; s < 40; ++s)
            if (s != 4)
                Ulmt::CallService(inst, s, at);
}

void* PlaceCopy(void*, uint32_t size, uint32_t alignment)
{
    // The size is rounded up to a multiple of 16, for example 100 to 112. The test owns this
    // memory and frees it after the module is gone.
    return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
}

TEST(UlmtImageMutation, MutatedImagesAreRefusedOrRunSafely)
{
    CountingAllocator allocator;
    System* system = System::Create(&allocator, 0x40000);
    // With 1024 samples in a frame the module tick comes on every frame, so each ProcessFrame call
    // below runs the module code.
    system->requestTimeStep = 1024.0f / 48000.0f;
    Dresk::ShutdownForTest();
    Dresk::SetAllocator(&allocator);
    Dresk::Init();
    Ulmt::RegisterModuleCode(kCode, &CallEverything);
    Ulmt::SeedRandom(7);
    auto block = nrtools::WriteDreskBlock({0, {"m"}, {"e", "f"}, {{"p", 3}}});
    ASSERT_EQ(Dresk::RegisterData(block.data(), block.size()), 0);
    Dresk::Handle e;
    ASSERT_EQ(Dresk::BindEvent(&e, {"e", 0, nrtools::DreskNameHash("e")}), 0);

    nrtools::ModuleObjectSpec o;
    o.codeId = kCode;
    o.services = {1, 2, 3};
    o.event = "e";
    o.instanceLimit = 2;
    o.parameterBlocks = 1;
    o.messageBlocks = 1;
    o.stopBlock = true;
    o.notifyBlock = true;
    o.controlOffset = 0xA0;
    o.eventSlots = {0xB0};
    o.soundSlots = {0xD0};
    o.instanceTemplate.assign(0x100, 0);
    // These bytes are value counts in the notify, message and event slot blocks. They sit at the
    // same offsets as the bindings and slots named around them.
    o.instanceTemplate[0x48 + 0x10] = 2;
    o.instanceTemplate[0x64 + 0x18] = 1;
    o.instanceTemplate[0xB0 + 0x0D] = 1;
    o.bindings = {{0x2C, 0, "p"}, {0x64, 2, "m"}, {0xB0, 1, "f"}};
    o.addressFixups = {0xF0};
    const auto good = nrtools::WriteModuleImage({16, {o}, std::vector<uint8_t>(24, 1)});

    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(2026);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        auto image = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            const size_t at = rng() % image.size();
            // Two edits in three flip a single bit, which leaves values close to valid and lets
            // more images past the loader's checks.
            image[at] = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(image[at] ^ (1u << (rng() % 8)));
        }
        size_t size = image.size();
        // One image in eight is also cut short, possibly to nothing.
        if (rng() % 8 == 0)
            size = rng() % size;
        host::SetDebugOutputSink([](const char*, void*) {}, nullptr);
        const int32_t id = Ulmt::LoadModule(image.data(), size, nullptr, 0, &PlaceCopy);
        host::SetDebugOutputSink(nullptr, nullptr);
        if (id <= 0)
            continue;
        ++loaded;
        // The address is taken now because the module can't be looked up once it has been
        // unloaded.
        void* placed = Ulmt::FindModule(id)->placed;
        Dresk::Instance* inst = nullptr;
        ASSERT_EQ(Dresk::CreateInstance(&e, nullptr, &inst), 0);
        system->ProcessFrame();
        system->ProcessFrame();
        Dresk::Instance::Release(inst);
        ASSERT_EQ(Ulmt::UnloadModule(id), 0);
        // Unloading finishes in this frame. Freeing the memory before it would leave the module
        // system pointing at released bytes.
        system->ProcessFrame();
        ASSERT_EQ(Ulmt::IsModuleUnloaded(id), 1);
        std::free(placed);
    }
    EXPECT_GT(loaded, 100); // the mutations also reach the linker and the services
    System::DestroyForTest(system);
    Ulmt::ResetForTest();
    Dresk::ShutdownForTest();
    EXPECT_TRUE(allocator.live.empty());
}

} // namespace
} // namespace audiotest
