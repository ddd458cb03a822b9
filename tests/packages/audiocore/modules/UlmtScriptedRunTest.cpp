// A scripted run of the sound-event interface and the module system, rendered frame by frame
// offline: data blocks, two modules, event instances created and released by the game,
// parameters and messages, an unload in mid-play. After every step the reference counts, the
// listener lists and the live module instances are checked against a plain model of what the
// steps should have done.
#include "../AudioTestSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/dresk/Dresk.h"

#include <algorithm>
#include <random>

namespace audiotest {
namespace {

using nrtools::DreskNameHash;

constexpr uint32_t kScriptCode = 0x31524353; // 'SCR1'
// Instance: stop block, one parameter block, notify block (1 value), one message block (1 value),
// control block.
constexpr uint32_t kScriptStop = 0x18, kScriptParam = 0x2C, kScriptNotify = 0x48, kScriptMessage = 0x60,
                   kScriptControl = 0x80, kScriptSize = 0x90;

// The module code: when the game has released the event instance, end the instance.
void ScriptTick(Ulmt::ModuleInstance* inst)
{
    if (Ulmt::CallService(inst, 0, kScriptStop)) {
        inst->SetStopFlag(1);
        Ulmt::CallService(inst, 4, kScriptControl);
    }
}

nrtools::ModuleObjectSpec Object(const char* event, uint16_t limit)
{
    nrtools::ModuleObjectSpec o;
    o.codeId = kScriptCode;
    o.services = {0, 4};
    o.event = event;
    o.instanceLimit = limit;
    o.parameterBlocks = 1;
    o.messageBlocks = 1;
    o.stopBlock = true;
    o.notifyBlock = true;
    o.controlOffset = kScriptControl;
    o.instanceTemplate.assign(kScriptSize, 0);
    o.instanceTemplate[kScriptNotify + 0x10] = 1;
    o.instanceTemplate[kScriptMessage + 0x18] = 1;
    o.bindings = {{kScriptParam, 0, "throttle"}, {kScriptMessage, 2, "gear"}};
    return o;
}

void* PlaceScriptCopy(void*, uint32_t size, uint32_t alignment)
{
    return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
}

struct GameInstance {
    Dresk::Instance* instance;
    int event; // 0 engine, 1 skid
    bool withA; // a module instance of A (or B) is attached
    bool withB;
    bool released;
};

TEST(UlmtScriptedRun, ReferenceCountsListenersAndInstancesFollowAPlainModel)
{
    CountingAllocator allocator;
    System* system = System::Create(&allocator, 0x40000);
    system->sampleRate = 48000.0f;
    system->frameDuration = 256.0f / 48000.0f;
    system->requestTimeStep = system->frameDuration;
    Dresk::ShutdownForTest();
    Dresk::SetAllocator(&allocator);
    Dresk::Init();
    Ulmt::RegisterModuleCode(kScriptCode, &ScriptTick);

    auto block = nrtools::WriteDreskBlock({1, {"gear"}, {"engine", "skid"}, {{"throttle", 0}}});
    ASSERT_EQ(Dresk::RegisterData(block.data(), block.size()), 0);
    Dresk::Handle events[2], gear, throttle;
    ASSERT_EQ(Dresk::BindEvent(&events[0], {"engine", 1, DreskNameHash("engine")}), 0);
    ASSERT_EQ(Dresk::BindEvent(&events[1], {"skid", 1, DreskNameHash("skid")}), 0);
    ASSERT_EQ(Dresk::BindMessage(&gear, {"gear", 1, DreskNameHash("gear")}), 0);
    ASSERT_EQ(Dresk::BindModuleParameter(&throttle, {"throttle", 1, DreskNameHash("throttle")}), 0);

    // Module A follows both events (limit 3 each); module B follows the engine (limit 2).
    auto imageA = nrtools::WriteModuleImage({16, {Object("engine", 3), Object("skid", 3)}, {}});
    auto imageB = nrtools::WriteModuleImage({16, {Object("engine", 2)}, {}});
    const int32_t a = Ulmt::LoadModule(imageA.data(), imageA.size(), nullptr, 0, &PlaceScriptCopy);
    const int32_t b = Ulmt::LoadModule(imageB.data(), imageB.size(), nullptr, 0, &PlaceScriptCopy);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    void* placedA = Ulmt::FindModule(a)->placed;
    void* placedB = Ulmt::FindModule(b)->placed;

    // The model: live module instances per (module, object), and each game instance.
    int liveA[2] = {0, 0}, liveB = 0;
    std::vector<GameInstance> game;
    bool bAccepts = true, bUnloadPending = false;
    uint32_t lastThrottle = 0, lastGear = 0;

    auto forEachInstance = [&](auto f) {
        for (int32_t id : {a, b})
            if (Ulmt::Module* m = Ulmt::FindModule(id))
                for (size_t o = 0; o < m->layout.objects.size(); ++o)
                    for (Ulmt::ModuleInstance* i = m->objects[o].liveHead; i; i = i->next)
                        f(i);
    };
    auto expectModel = [&](int step) {
        ASSERT_EQ(Ulmt::LiveInstanceCount(), liveA[0] + liveA[1] + liveB) << "step " << step;
        Ulmt::Module* ma = Ulmt::FindModule(a);
        ASSERT_NE(ma, nullptr);
        EXPECT_EQ(ma->objects[0].live, liveA[0]) << "step " << step;
        EXPECT_EQ(ma->objects[1].live, liveA[1]) << "step " << step;
        if (Ulmt::Module* mb = Ulmt::FindModule(b)) {
            EXPECT_EQ(mb->objects[0].live, liveB) << "step " << step;
        }
        int allocated = 0;
        for (const auto& g : game) {
            const int modules = (g.withA ? 1 : 0) + (g.withB ? 1 : 0);
            if (!g.released || modules > 0)
                ++allocated;
            if (g.released)
                continue;
            int32_t count = 0;
            Dresk::Instance::GetRefCount(g.instance, &count);
            EXPECT_EQ(count, 1 + 2 * modules) << "step " << step;
        }
        EXPECT_EQ(allocator.CountLabel("DreskAlloc"), allocated) << "step " << step;
        // Every live module instance holds the parameter value in force.
        forEachInstance([&](Ulmt::ModuleInstance* i) {
            EXPECT_EQ(i->ReadWord(kScriptParam + 0x18), lastThrottle) << "step " << step;
        });
    };

    std::mt19937 rng(58);
    for (int step = 0; step < 400; ++step) {
        const int action = step == 200 ? -1 : static_cast<int>(rng() % 6);
        if (action == -1) {
            // Unload B in mid-play: its instances end at once, it leaves at the next frame.
            ASSERT_GT(liveB, 0); // the script reaches the unload with B playing
            ASSERT_EQ(Ulmt::UnloadModule(b), 0);
            EXPECT_EQ(Ulmt::IsModuleUnloaded(b), 0);
            bAccepts = false;
            bUnloadPending = true;
            for (auto& g : game)
                g.withB = false;
            liveB = 0;
        } else if (action <= 1) {
            const int ev = static_cast<int>(rng() % 2);
            Dresk::Instance* inst = nullptr;
            const uint32_t params[1] = {static_cast<uint32_t>(step)};
            ASSERT_EQ(Dresk::CreateInstance(&events[ev], params, &inst), 0);
            GameInstance g{inst, ev, false, false, false};
            if (liveA[ev] < 3) {
                ++liveA[ev];
                g.withA = true;
            }
            if (ev == 0 && bAccepts && liveB < 2) {
                ++liveB;
                g.withB = true;
            }
            game.push_back(g);
        } else if (action == 2) {
            // The game releases a random live instance of its own.
            std::vector<size_t> open;
            for (size_t i = 0; i < game.size(); ++i)
                if (!game[i].released)
                    open.push_back(i);
            if (!open.empty()) {
                GameInstance& g = game[open[rng() % open.size()]];
                Dresk::Instance::ReleaseLocked(g.instance);
                g.released = true;
            }
        } else if (action == 3) {
            lastThrottle = rng() % 1000 + 1;
            ASSERT_EQ(Dresk::SetParameterValue(&throttle, &lastThrottle), 0);
        } else if (action == 4) {
            lastGear = rng() % 6 + 1;
            EXPECT_EQ(Dresk::SendMessage(&gear, &lastGear), liveA[0] + liveA[1] + liveB > 0 ? 0 : -4);
            // Every live instance heard it (a message reaches only the instances live now).
            forEachInstance([&](Ulmt::ModuleInstance* i) {
                EXPECT_EQ(i->ReadWord(kScriptMessage + 0x1C), lastGear) << "step " << step;
                EXPECT_EQ(Ulmt::CallService(i, 37, kScriptMessage), 1u);
            });
        } else {
            // Four frames make one module tick: instances whose event instance was released end.
            for (int f = 0; f < 4; ++f)
                system->ProcessFrame();
            for (auto& g : game)
                if (g.released) {
                    if (g.withA)
                        --liveA[g.event];
                    if (g.withB)
                        --liveB;
                    g.withA = g.withB = false;
                }
            if (bUnloadPending) {
                EXPECT_EQ(Ulmt::IsModuleUnloaded(b), 1);
            }
        }
        expectModel(step);
        if (HasFatalFailure())
            return;
    }
    // The end: release everything, tick, unload A.
    for (auto& g : game)
        if (!g.released) {
            Dresk::Instance::Release(g.instance);
            g.released = true;
        }
    for (int f = 0; f < 4; ++f)
        system->ProcessFrame();
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
    EXPECT_EQ(allocator.CountLabel("DreskAlloc"), 0);
    EXPECT_EQ(allocator.CountLabel("ULMT Module Instance"), 0);
    EXPECT_EQ(Ulmt::UnloadModule(a), 0);
    system->ProcessFrame();
    EXPECT_EQ(Ulmt::IsModuleUnloaded(a), 1);
    EXPECT_FALSE(Ulmt::IsTickRequestQueued());
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&events[0], nullptr, &inst), 0);
    int32_t count = 0;
    Dresk::Instance::GetRefCount(inst, &count);
    EXPECT_EQ(count, 1); // no creators remain on the event
    Dresk::Instance::Release(inst);
    std::free(placedA);
    std::free(placedB);
    System::DestroyForTest(system);
    Ulmt::ResetForTest();
    Dresk::ShutdownForTest();
    EXPECT_TRUE(allocator.live.empty());
}

} // namespace
} // namespace audiotest
