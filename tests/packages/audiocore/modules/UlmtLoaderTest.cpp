/*
 * Drives module images through loading, linking, ticking and unloading against a live event
 * system. The tests write an image in memory, load it through a chosen placement callback and
 * create event instances, to which the loader attaches module instances. Parameters, messages and
 * releases reach those instances at once, while ticks and the last step of an unload wait for
 * ProcessFrame. TestObject and TestTick share one set of instance offsets, so a change of layout
 * has to be made in both the template and the code that reads it.
 */
#include "../AudioTestSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "host/DebugOutput.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/dresk/Dresk.h"

#include <cstring>
#include <functional>

namespace audiotest {
namespace {

using nrtools::DreskNameHash;

constexpr uint32_t kCodeTest = 0x31545354; // 'TST1'

// Instance layout of the test object: stop block, one parameter block, a notify block of two
// values, a message block of one value, the control block, one event slot of one value.
constexpr uint32_t kStop = 0x18, kParam = 0x2C, kNotify = 0x48, kMessage = 0x64, kControl = 0x84, kEventSlot = 0x94,
                   kInstanceSize = 0xB0;

// Counts the ticks of all test instances together and is reset in SetUp.
int gTicks = 0;

// The test module's code: counts ticks and ends the instance once the game has released it.
void TestTick(Ulmt::ModuleInstance* inst)
{
    ++gTicks;
    // The word at +0x10 of the stop block becomes 1 when the game gives up its reference. The stop
    // flag has to be set before DestroyIfStopped, which may free the instance, so nothing may use
    // inst after that call.
    if (inst->ReadWord(kStop + 0x10)) {
        inst->SetStopFlag(1);
        Ulmt::DestroyIfStopped(inst);
    }
}

nrtools::ModuleObjectSpec TestObject(uint16_t limit = 4)
{
    nrtools::ModuleObjectSpec o;
    o.codeId = kCodeTest;
    o.services = {0, 2, 4, 37};
    o.event = "car";
    o.instanceLimit = limit;
    o.parameterBlocks = 1;
    o.messageBlocks = 1;
    o.stopBlock = true;
    o.notifyBlock = true;
    o.controlOffset = kControl;
    o.eventSlots = {kEventSlot};
    // New instances start as a copy of this template, so the counts written below are in place
    // before any block is linked.
    o.instanceTemplate.assign(kInstanceSize, 0);
    // The counts fix the block sizes. Notify values start at +0x14, so two words end at 0x48 +
    // 0x1C = 0x64, where the message block begins. Its one value at +0x1C ends at 0x84, where the
    // control block begins.
    o.instanceTemplate[kNotify + 0x10] = 2;
    o.instanceTemplate[kMessage + 0x18] = 1;
    o.instanceTemplate[kEventSlot + 0x0D] = 1;
    // Each entry gives an instance offset, a kind and a name: kind 0 is a parameter, 1 an event
    // and 2 a message.
    o.bindings = {{kParam, 0, "rpm"}, {kMessage, 2, "horn"}, {kEventSlot, 1, "child"}};
    return o;
}

void* PlaceLoaderCopy(void*, uint32_t size, uint32_t alignment)
{
    // The caller owns the copy, and the fixture frees it in TearDown.
    return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
}
void* PlaceInPlace(void* source, uint32_t, uint32_t)
{
    // The module then runs inside the test's own vector, which must stay alive and unchanged in
    // size while it is loaded.
    return source;
}
void* PlaceNowhere(void*, uint32_t, uint32_t)
{
    return nullptr;
}

class UlmtLoaderTest : public AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        Dresk::ShutdownForTest();
        // Using the fixture's allocator lets the tests count event system allocations by label.
        Dresk::SetAllocator(&allocator);
        Dresk::Init();
        Ulmt::RegisterModuleCode(kCodeTest, &TestTick);
        gTicks = 0;
        // Handles point into this block, so it is a member and lives as long as the fixture.
        data = nrtools::WriteDreskBlock({0, {"horn"}, {"car", "child"}, {{"rpm", 1234}}});
        ASSERT_EQ(Dresk::RegisterData(data.data(), data.size()), 0);
        ASSERT_EQ(Dresk::BindEvent(&car, {"car", 0, DreskNameHash("car")}), 0);
        ASSERT_EQ(Dresk::BindMessage(&horn, {"horn", 0, DreskNameHash("horn")}), 0);
        ASSERT_EQ(Dresk::BindModuleParameter(&rpm, {"rpm", 0, DreskNameHash("rpm")}), 0);
    }
    void TearDown() override
    {
        for (void* p : placed)
            std::free(p);
        System::DestroyForTest(system);
        system = System::Create(&allocator, 0x40000); // the base class destroys one
        Ulmt::ResetForTest();
        Dresk::ShutdownForTest();
        AudioCoreTest::TearDown();
    }
    int32_t Load(std::vector<uint8_t>& image, Ulmt::AllocateCallback where = &PlaceLoaderCopy, const char* path = nullptr)
    {
        const int32_t id = Ulmt::LoadModule(image.data(), image.size(), path, 0, where);
        // Only copies go on the list to be freed. An image loaded in place belongs to its vector.
        if (id > 0 && where == &PlaceLoaderCopy)
            placed.push_back(Ulmt::FindModule(id)->placed);
        return id;
    }
    int32_t RefCount(Dresk::Instance* inst)
    {
        // A result of -1 means that the call wrote no count.
        int32_t n = -1;
        Dresk::Instance::GetRefCount(inst, &n);
        return n;
    }
    std::vector<uint8_t> data;
    Dresk::Handle car, horn, rpm;
    std::vector<void*> placed;
};

TEST_F(UlmtLoaderTest, ModuleIdsStartAtOneAndWrapToOneAfterTheLargest)
{
    Ulmt::SetModuleIdCounterForTest(0);
    auto image = nrtools::WriteModuleImage({16, {}, {}});
    EXPECT_EQ(Load(image), 1);
    EXPECT_EQ(Ulmt::ReadU32(image.data() + 0x3C), 1u);
    // The counter holds the last id given out, so the next one is INT32_MAX. After that it goes
    // back to 1, since callers take zero and below as failure.
    Ulmt::SetModuleIdCounterForTest(INT32_MAX - 1);
    EXPECT_EQ(Load(image), INT32_MAX);
    EXPECT_EQ(Load(image), 1);
    EXPECT_EQ(Ulmt::ReadU32(image.data() + 0x3C), 1u);
}

TEST_F(UlmtLoaderTest, EveryBadFieldRefusesTheImageAndChangesNothing)
{
    nrtools::ModuleImageLayout l;
    nrtools::ModuleImageSpec spec{16, {TestObject()}, std::vector<uint8_t>(32, 7)};
    const auto good = nrtools::WriteModuleImage(spec, &l);
    // Overwrites one 32-bit field, so each case differs from a valid image in a single place.
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { Ulmt::WriteU32(b.data() + at, v); };
    const uint32_t rec = l.recordOffsets[0], tmpl = l.templateOffsets[0];
    // Many values sit just past a limit: 0x57 is one byte short of the header, and 33 is one more
    // than the 32 bank bytes. Others catch sums that wrap: bank offset 0xFFFFFFF0 plus 32 is 0x10
    // in 32 bits, which would look valid. The edit can also change the length passed to the
    // loader.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, size_t&)> edit;
    } cases[] = {
        {"shorter than the header", [](auto&, size_t& n) { n = 0x57; }},
        {"alignment not a power of two", [&](auto& b, size_t&) { put(b, 0x14, 24); }},
        {"resident size past the image", [&](auto& b, size_t& n) { put(b, 0x18, static_cast<uint32_t>(n + 1)); }},
        {"resident size below the header", [&](auto& b, size_t&) { put(b, 0x18, 0x40); }},
        {"bank past the image", [&](auto& b, size_t&) { put(b, 0x24, 33); }},
        {"bank offset far outside", [&](auto& b, size_t&) { put(b, 0x20, 0xFFFFFFF0u); }},
        {"call table outside", [&](auto& b, size_t&) { put(b, 0x30, 0xFFFFFFFEu); }},
        {"call table count too large", [&](auto& b, size_t&) { put(b, l.callFixupTable, 0x40000000u); }},
        {"call fix-up outside the resident part", [&](auto& b, size_t&) { put(b, l.callFixupTable + 4, l.residentSize - 2); }},
        {"service number 40", [&](auto& b, size_t&) { put(b, l.codeOffsets[0] + 4, 40); }},
        {"address fix-up table outside", [&](auto& b, size_t& n) { put(b, 0x34, static_cast<uint32_t>(n)); }},
        {"binding table count too large", [&](auto& b, size_t&) { put(b, l.bindingTable, 1000); }},
        {"bound handle outside the resident part", [&](auto& b, size_t&) { put(b, l.bindingTable + 4, l.residentSize - 4); }},
        {"item key outside", [&](auto& b, size_t& n) { put(b, l.bindingTable + 8, static_cast<uint32_t>(n - 2)); }},
        {"object count past the resident part", [&](auto& b, size_t&) { b[0x0A] = 40; }},
        {"first record outside", [&](auto& b, size_t&) { put(b, 0x1C, l.residentSize - 8); }},
        {"sound slots past the resident part", [&](auto& b, size_t&) { b[rec + 0x24] = 255; }},
        {"unknown code id", [&](auto& b, size_t&) { put(b, l.codeOffsets[0], 0x58585858); }},
        {"empty code range", [&](auto& b, size_t&) { put(b, rec + 0x28, tmpl); }},
        {"template past the resident part", [&](auto& b, size_t&) { put(b, rec + 0x30, l.residentSize); }},
        {"instance smaller than its header", [&](auto& b, size_t&) { put(b, rec + 0x30, 0x10); }},
        {"control block outside the instance", [&](auto& b, size_t&) { put(b, rec + 0x34, kInstanceSize - 8); }},
        {"parameter blocks past the instance", [&](auto& b, size_t&) { b[rec + 0x20] = 200; }},
        {"message values past the instance", [&](auto& b, size_t&) { b[tmpl + kMessage + 0x18] = 255; }},
        {"notify values past the instance", [&](auto& b, size_t&) { b[tmpl + kNotify + 0x10] = 255; }},
        {"event slot outside the instance", [&](auto& b, size_t&) { put(b, rec + 0x3C, kInstanceSize - 4); }},
        {"event slot values past the instance", [&](auto& b, size_t&) { b[tmpl + kEventSlot + 0x0D] = 9; }},
        {"stop flag byte not 0 or 1", [&](auto& b, size_t&) { b[rec + 0x25] = 2; }},
    };
    std::string out;
    host::SetDebugOutputSink([](const char* t, void* u) { *static_cast<std::string*>(u) += t; }, &out);
    Ulmt::SetModuleIdCounterForTest(5);
    for (auto& c : cases) {
        auto b = good;
        size_t n = b.size();
        c.edit(b, n);
        // The copy is taken after the edit, so the comparison shows what the loader wrote. A
        // refused image must not even receive an id.
        const auto before = b;
        out.clear();
        EXPECT_EQ(Ulmt::LoadModule(b.data(), n, nullptr, 0, &PlaceLoaderCopy), Ulmt::kErrBadImage) << c.what;
        EXPECT_EQ(b, before) << c.what;
        EXPECT_NE(out.find("refused image"), std::string::npos) << c.what;
    }
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(Ulmt::LoadedModuleCount(), 0);
    auto b = good;
    EXPECT_EQ(Load(b), 6); // the refusals did not advance the id
}

TEST_F(UlmtLoaderTest, FailedPlacementOrPathCopyLinksNothing)
{
    auto image = nrtools::WriteModuleImage({16, {TestObject()}, {}});
    Ulmt::SetModuleIdCounterForTest(0);
    // The image is valid here, so failure comes later than in the refusals above, after the id has
    // been assigned.
    EXPECT_EQ(Ulmt::LoadModule(image.data(), image.size(), nullptr, 0, &PlaceNowhere), Ulmt::kErrAllocation);
    EXPECT_EQ(Ulmt::ReadU32(image.data() + 0x3C), 1u); // the id advanced and was written
    allocator.failLabel = "ULMT Stream File Path";
    // Placement succeeds this time and the copy of the path fails. No module, tick request or
    // event link may remain.
    EXPECT_EQ(Ulmt::LoadModule(image.data(), image.size(), "music.str", 0, &PlaceInPlace), Ulmt::kErrAllocation);
    allocator.failLabel.clear();
    EXPECT_EQ(Ulmt::LoadedModuleCount(), 0);
    EXPECT_FALSE(Ulmt::IsTickRequestQueued());
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &inst), 0);
    EXPECT_EQ(RefCount(inst), 1); // no creator was attached
    Dresk::Instance::Release(inst);
}

TEST_F(UlmtLoaderTest, InstancesFollowTheirEventParametersAndMessagesAndEndWhenReleased)
{
    auto image = nrtools::WriteModuleImage({16, {TestObject()}, {}});
    // Loading in place lets the end of the test read the unloading flag directly from the image.
    const int32_t id = Load(image, &PlaceInPlace, "stream.dat");
    ASSERT_GT(id, 0);
    EXPECT_EQ(allocator.CountLabel("ULMT Stream File Path"), 1);
    uint32_t params[2] = {77, 88};
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&car, params, &inst), 0);
    ASSERT_EQ(Ulmt::LiveInstanceCount(), 1);
    EXPECT_EQ(RefCount(inst), 3); // the creator, the stop block, the notify block
    Ulmt::Module* m = Ulmt::FindModule(id);
    Ulmt::ModuleInstance* mi = m->objects[0].liveHead;
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(allocator.CountLabel("ULMT Module Instance"), 1);
    // The two words passed with the event are copied into the notify block in order.
    EXPECT_EQ(mi->ReadWord(kNotify + 0x14), 77u);
    EXPECT_EQ(mi->ReadWord(kNotify + 0x18), 88u);
    EXPECT_EQ(mi->ReadWord(kParam + 0x18), 1234u); // the value in force at once
    uint32_t v = 4321;
    ASSERT_EQ(Dresk::SetParameterValue(&rpm, &v), 0);
    // No frame runs between the call and this check: a parameter change is written straight into
    // the instance.
    EXPECT_EQ(mi->ReadWord(kParam + 0x18), 4321u);
    uint32_t msg = 5;
    ASSERT_EQ(Dresk::SendMessage(&horn, &msg), 0);
    EXPECT_EQ(mi->ReadWord(kMessage + 0x1C), 5u);
    // The byte at +0x19 is raised when a message arrives, next to the value it brought.
    EXPECT_EQ(mi->bytes[kMessage + 0x19], 1);
    // Entry 1 is "child", the event bound to the slot. The handle points into the registered block
    // itself.
    EXPECT_EQ(mi->eventSlots[0].handle.address, data.data() + nrtools::DreskEventEntry({0, {"horn"}, {"car", "child"}, {}}, 1));
    // The game releases its instance: the stop block hears it, the next tick ends the module
    // instance and the last references go.
    EXPECT_EQ(Dresk::Instance::Release(inst), 0);
    EXPECT_EQ(mi->ReadWord(kStop + 0x10), 1u);
    // The event instance outlives the game's reference because the module instance still holds its
    // own.
    EXPECT_EQ(allocator.CountLabel("DreskAlloc"), 1);
    for (int i = 0; i < 4; ++i)
        system->ProcessFrame();
    // Four frames make one tick, and that tick saw the release and ended the instance.
    EXPECT_EQ(gTicks, 1);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
    EXPECT_EQ(allocator.CountLabel("DreskAlloc"), 0);
    EXPECT_EQ(allocator.CountLabel("ULMT Module Instance"), 0);
    EXPECT_EQ(Dresk::SendMessage(&horn, &msg), -4); // the message block is detached
    EXPECT_EQ(Ulmt::UnloadModule(id), 0);
    EXPECT_EQ(allocator.CountLabel("ULMT Stream File Path"), 0);
    // UnloadModule sets this flag in the image at once, before the frame that removes the module.
    EXPECT_EQ(Ulmt::ReadU32(image.data() + 0x44), 1u);
}

TEST_F(UlmtLoaderTest, AnObjectAtItsLimitLeavesTheEventInstanceWithTheGameReferenceOnly)
{
    auto image = nrtools::WriteModuleImage({16, {TestObject(1)}, {}});
    ASSERT_GT(Load(image), 0);
    Dresk::Instance *a = nullptr, *b = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &a), 0);
    // The limit does not make the event fail. The second instance is created but no module
    // instance joins it.
    ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &b), 0);
    EXPECT_EQ(RefCount(a), 3);
    EXPECT_EQ(RefCount(b), 1);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 1);
    Dresk::Instance::Release(b);
    Dresk::Instance::Release(a);
    // Four frames are one tick period, enough for the module code to see the release.
    for (int i = 0; i < 4; ++i)
        system->ProcessFrame();
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
}

TEST_F(UlmtLoaderTest, UnloadEndsLiveInstancesAndTheModuleLeavesAtTheNextCommandPass)
{
    auto image = nrtools::WriteModuleImage({16, {TestObject()}, {}});
    auto other = nrtools::WriteModuleImage({16, {}, {}});
    const int32_t id = Load(image);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Ulmt::IsTickRequestQueued());
    const int32_t id2 = Load(other);
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &inst), 0);
    EXPECT_EQ(RefCount(inst), 3);

    EXPECT_EQ(Ulmt::UnloadModule(id), 0);
    // Live instances end inside UnloadModule and not at the next frame, and they do so although
    // the game still holds its event.
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
    EXPECT_EQ(RefCount(inst), 1); // detached from the event instance at once
    // The module itself is still present until the command pass, yet it already refuses a second
    // unload and no longer reacts to new events.
    EXPECT_EQ(Ulmt::IsModuleUnloaded(id), 0);
    EXPECT_EQ(Ulmt::UnloadModule(id), Ulmt::kErrNoModule); // a second unload does nothing
    Dresk::Instance* second = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &second), 0);
    EXPECT_EQ(RefCount(second), 1); // no creator any more
    system->ProcessFrame();
    EXPECT_EQ(Ulmt::IsModuleUnloaded(id), 1);
    EXPECT_EQ(Ulmt::UnloadModule(id), Ulmt::kErrNoModule);
    EXPECT_EQ(Ulmt::UnloadModule(12345), Ulmt::kErrNoModule);
    EXPECT_TRUE(Ulmt::IsTickRequestQueued()); // the other module remains
    EXPECT_EQ(Ulmt::UnloadModule(id2), 0);
    system->ProcessFrame();
    EXPECT_EQ(Ulmt::IsModuleUnloaded(id2), 1);
    // The tick request is shared by the loaded modules and leaves the queue with the last one.
    EXPECT_FALSE(Ulmt::IsTickRequestQueued());
    Dresk::Instance::Release(inst);
    Dresk::Instance::Release(second);
}

TEST_F(UlmtLoaderTest, TicksEveryFourFramesOf256SamplesAt48kHz)
{
    auto image = nrtools::WriteModuleImage({16, {TestObject()}, {}});
    ASSERT_GT(Load(image), 0);
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &inst), 0);
    for (int i = 0; i < 3; ++i)
        system->ProcessFrame();
    // A tick needs 1024 samples and a frame has 256, so three frames reach only 768.
    EXPECT_EQ(gTicks, 0);
    system->ProcessFrame();
    EXPECT_EQ(gTicks, 1);
    EXPECT_EQ(Ulmt::TickPeriodFrames(), 4u);
    // 1024 samples at 48 kHz last 1024 / 48000 s, or 21.333 ms.
    EXPECT_NEAR(Ulmt::TickLengthMs(), 21.333f, 0.001f);
    for (int i = 0; i < 8; ++i)
        system->ProcessFrame();
    // Eight more frames add two ticks to the first.
    EXPECT_EQ(gTicks, 3);
    // A new frame duration restarts the countdown at its own period.
    system->requestTimeStep = 1024.0f / 48000.0f;
    // The frame now covers 1024 samples, so the period drops to one frame and the very next frame
    // ticks, without waiting for the rest of the old four.
    system->ProcessFrame();
    EXPECT_EQ(Ulmt::TickPeriodFrames(), 1u);
    EXPECT_EQ(gTicks, 4);
    Dresk::Instance::Release(inst);
    system->ProcessFrame();
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
}

TEST_F(UlmtLoaderTest, ModulesLoadInPlaceAndPresetsFillAtTheFirstLink)
{
    nrtools::ModuleImageLayout l;
    auto image = nrtools::WriteModuleImage({16, {TestObject()}, std::vector<uint8_t>(40, 3)}, &l);
    const auto before = image;
    const int32_t id = Load(image, &PlaceInPlace);
    ASSERT_GT(id, 0);
    Ulmt::Module* m = Ulmt::FindModule(id);
    EXPECT_EQ(m->placed, image.data());
    // In place, the bank stays where the image has it.
    EXPECT_EQ(m->bank, image.data() + l.bankOffset);
    // Only the id word and the unloading flag differ from the image as written.
    for (size_t i = 0; i < image.size(); ++i) {
        // The range 0x3C to 0x47 is left out because loading and unloading write there. The rest
        // must be untouched, including the parts that linking reads.
        if (i < 0x3C || i >= 0x48) {
            ASSERT_EQ(image[i], before[i]) << i;
        }
    }
    EXPECT_EQ(Ulmt::GetGlobalValue(0), 0);
    EXPECT_EQ(Ulmt::GetGlobalValue(1), 256);
    EXPECT_EQ(Ulmt::GetGlobalValue(6), 224 * 256);
    EXPECT_EQ(Ulmt::GetGlobalValue(35), 0);
    // This call takes no index: the value lands in entry 36, just after the presets checked above.
    Ulmt::SetGlobalValue(99);
    EXPECT_EQ(Ulmt::GetGlobalValue(36), 99);
    // The layout is written again for this image, so the resident size used below is that of the
    // second module.
    auto copied = nrtools::WriteModuleImage({16, {}, std::vector<uint8_t>(40, 5)}, &l);
    const int32_t id2 = Load(copied);
    Ulmt::Module* m2 = Ulmt::FindModule(id2);
    // In a placed copy the bank directly follows the resident part, and the last of its 40 bytes
    // shows that it was copied in full.
    EXPECT_EQ(m2->bank, m2->placed + l.residentSize);
    EXPECT_EQ(m2->bank[39], 5);
}

} // namespace
} // namespace audiotest
