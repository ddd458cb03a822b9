// The start-up sequence: its fixed order, the "discu:" device, the global files and the random seed.
#include "demo/DemoAttributes.h"
#include "formats/DiscWriter.h"
#include "game/ads/public/IAds.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Database.h"
#include "game/core/debug/bTicker.h"
#include "game/core/file/DisculatorDriver.h"
#include "game/core/file/bFile.h"
#include "game/core/file/bQueuedFile.h"
#include "game/core/math/bRandom.h"
#include "game/core/memory/SlotPool.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/loop/StartupSequence.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/ResourceFilePool.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/input/public/IInput.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/shell/public/IShell.h"
#include "host/Fatal.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;

// The start-up steps of the neighbour subsystems (the renderer's and the engine core's are their
// recorders' below), recorded in the order the sequence reaches them through their seams.
struct RecordingStartup : IShell, IAudio, IInput, IData, IOnline, IPhysics, ICarRender, IAds, IFrontEnd {
    void PCStartup(int count, char**) override { gCalls.push_back("PCStartup " + std::to_string(count)); }
    void CreateAudioModuleManager() override { gCalls.push_back("AudioModules"); }
    void CreateInputActionTable() override { gCalls.push_back("ActionTable"); }
    void InitDataAccessLayer() override
    {
        gCalls.push_back("DAL");
        // Sampled here and again at the pointer node pool: the disc must be absent now and present
        // there, which pins the mount between two recorded steps.
        discMountedBeforeDal = GetDisculatorDriver() != nullptr;
    }
    void StartOnlineClient() override
    {
        gCalls.push_back("Online");
        nodePoolBeforeOnline = bGetPNodePool() != nullptr;
        // Joined with "or" because neither pool may exist yet; the physics step joins its checks
        // with "and" because by then all three must exist.
        eventPoolsBeforeOnline = GetEventSlotPool() != nullptr || bGetQueuedFilePool() != nullptr;
    }
    void SetProductName(const char* name) override { gCalls.push_back(std::string("Name ") + name); }
    void InitPhysicsSystem() override
    {
        gCalls.push_back("Physics");
        eventPoolsBeforePhysics = GetEventSlotPool() != nullptr && GetEventHandlerSlotPool() != nullptr &&
                                  bGetQueuedFilePool() != nullptr;
    }
    void SortVehicleRenderTable() override
    {
        gCalls.push_back("VehicleRenderTable");
        memoryFileBeforeSort = GetGlobalMemoryFile() != nullptr;
    }
    void StartAdvertising(const char* code) override
    {
        gCalls.push_back(std::string("Ads ") + code);
        resourcePoolBeforeAds = GetResourceFileSlotPool() != nullptr;
    }
    void CreateGameSoundSystem() override
    {
        gCalls.push_back("Sound");
        eventsBeforeSound = EventSys::IsInitialized();
        resourcePoolBeforeSound = GetResourceFileSlotPool() != nullptr;
    }
    void CreateFrontEndPackageManager() override
    {
        gCalls.push_back("FEPackages");
        eventsBeforeFrontEnd = EventSys::IsInitialized();
    }
    // Each flag starts at the value the test rejects. A step that is never reached leaves its flag
    // alone and so fails the check instead of passing it by default.
    bool discMountedBeforeDal = true;
    bool memoryFileBeforeSort = true;
    bool eventsBeforeSound = true;
    bool eventsBeforeFrontEnd = false;
    bool nodePoolBeforeOnline = false;
    bool eventPoolsBeforeOnline = true;
    bool eventPoolsBeforePhysics = false;
    bool resourcePoolBeforeAds = true;
    bool resourcePoolBeforeSound = false;
};

// The pools the sequence makes: name, slots in the first block, least slot size.
bool PoolIs(const SlotPool* pool, const char* name, int slots, int leastSlotSize)
{
    // Tested first because the checks and the message below read through the pointer. The name is
    // printed since the caller folds all pool failures into one exit bit.
    if (pool == nullptr) {
        std::fprintf(stderr, "no pool %s\n", name);
        return false;
    }
    // Equal total and block counts mean the pool still has only its first block. The size is a
    // lower bound rounded to eight: a least size of 12 accepts 16 or 24, but not 12 or 20. No slot
    // may be in use yet.
    const bool ok = std::string(pool->name) == name && pool->totalSlots == slots && pool->slotsInBlock == slots &&
                    pool->slotSize >= leastSlotSize && pool->slotSize % 8 == 0 && pool->inUse == 0;
    if (!ok)
        std::fprintf(stderr, "pool %s: %d slots of %d bytes\n", pool->name, pool->totalSlots, pool->slotSize);
    return ok;
}

// Installs `startup` behind every seam it records (null puts the defaults back).
inline void InstallStartup(RecordingStartup* startup)
{
    // One object serves nine interfaces. Each call converts the pointer to that interface's own
    // base, and a null pointer stays null through the conversion.
    Seam<IShell>::Install(startup);
    Seam<IAudio>::Install(startup);
    Seam<IInput>::Install(startup);
    Seam<IData>::Install(startup);
    Seam<IOnline>::Install(startup);
    Seam<IPhysics>::Install(startup);
    Seam<ICarRender>::Install(startup);
    Seam<IAds>::Install(startup);
    Seam<IFrontEnd>::Install(startup);
}

struct RecordingRenderer : IRenderer {
    void CreateRenderGlobals() override { gCalls.push_back("RenderGlobals"); }
    void ReserveRendererList() override { gCalls.push_back("RendererList"); }
    void ResetRendererScales() override { gCalls.push_back("RendererScales"); }
    void StartRenderEngine() override
    {
        gCalls.push_back("RenderEngine");
        // The attribute database is loaded between the global memory file and the render engine.
        memoryFileBeforeAttributes = GetGlobalMemoryFile() != nullptr && Attrib::Database::Get() != nullptr;
        // Raised from inside the step, so the sequence can notice it only after this call returns.
        if (quitInRenderEngine)
            SetQuitRequested(true);
    }
    bool quitInRenderEngine = false;
    bool memoryFileBeforeAttributes = false;
    // The effect libraries expected by the order test lie under effects/sm3, to go with this
    // answer.
    int32_t GetShaderCapability() override { return 3; }
    bool LoadEffectLibrary(const char* path) override
    {
        gCalls.push_back(std::string("Effects ") + path);
        return true;
    }
};

struct RecordingCore : FlowHooks::IEngineCore {
    QueuedFile* StartResourceFile(const char* name, int32_t kind, uint32_t flags, int32_t, const char*,
                                  ResourceFileCallback callback, void*) override
    {
        // The name, kind, flags and presence of a callback all go into one string, so a change in
        // any of them shows up as a difference in the call list.
        gCalls.push_back(std::string("Bundle ") + name + " kind " + std::to_string(kind) + " flags " +
                         std::to_string(flags) + (callback ? " callback" : " no callback"));
        return nullptr;
    }
    void LogLabel(const char* label) override { gCalls.push_back(std::string("Label ") + label); }
    void CreateCoreHeap() override { gCalls.push_back("CoreHeap"); }
    void CreateAttribAllocator() override { gCalls.push_back("AttribAllocator"); }
    void CreatePointerNodePool() override
    {
        gCalls.push_back("PointerNodes");
        discMountedBeforePool = GetDisculatorDriver() != nullptr;
    }
    bool discMountedBeforePool = false;
};

// Gives each test an own disk root and puts the three recorders behind their seams. The recorders
// are members, so the seams hold pointers into the fixture and must be cleared before it is
// destroyed.
class Startup : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        // Death tests start the test program afresh: the file system's threads are not forked.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The base prepares the disk root that Write and the tests' paths depend on.
        DiskRoot::SetUp();
        gCalls.clear();
        InstallStartup(&services);
        Seam<IRenderer>::Install(&renderer);
        FlowHooks::EngineCore::Install(&core);
        SetQuitRequested(false);
    }
    void TearDown() override
    {
        // The seams are cleared first, so nothing in the rest of the teardown can reach the
        // recorders.
        InstallStartup(nullptr);
        Seam<IRenderer>::Install(nullptr);
        FlowHooks::EngineCore::Install(nullptr);
        SetQuitRequested(false);
        Joylog::Stop();
        FreeGlobalMemoryFile();
        // Pending reads are finished before the cached handles are flushed, and both come before
        // the base fixture takes down the disk root.
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    void WriteDisc(const nrtools::DiscImage& image)
    {
        Write("SKD/ZDIR.BIN", image.directory);
        Write("SKD/NAMES.HOO", std::vector<uint8_t>(image.names.begin(), image.names.end()));
        // An archive slot without a name gets no file; its path would be the SKD folder itself.
        for (const nrtools::DiscArchive& a : image.archives)
            if (!a.name.empty())
                Write("SKD/" + a.name, a.bytes);
    }
    RecordingStartup services;
    RecordingRenderer renderer;
    RecordingCore core;
};

} // namespace

TEST(RandomSeed, TheStateIsMadeFromTheSeedByXorAndShifts)
{
    struct Case {
        uint32_t seed;
    } cases[] = {{0}, {0x12345678u}, {0xFFFFFFFFu}, {0x1D872B41u}};
    for (const Case& c : cases) {
        // Worked for seed 0x12345678: x is 0x0FB37D39 and x >> 5 is 0x007D9BE9. Their XOR ends in
        // the five bits 10000, which the shift by 27 moves to the top as 0x80000000, giving the
        // state 0x807D9BE9. The low 27 bits hold the upper part of x and the top five let the rest
        // be recovered, so no two seeds share a state.
        const uint32_t x = c.seed ^ 0x1D872B41u;
        const uint32_t expected = uint32_t((((x >> 5) ^ x) << 27)) ^ (x >> 5);
        EXPECT_EQ(RandomStateFromSeed(c.seed), expected);
    }
    EXPECT_EQ(RandomStateFromSeed(0x1D872B41u), 0u); // x = 0
    // 33 << 27 needs 33 bits; the topmost is lost in 32-bit arithmetic, leaving 0x08000000 before
    // the XOR with 1.
    EXPECT_EQ(RandomStateFromSeed(0x1D872B41u ^ 0x20u), 0x08000001u); // x = 32: (33 << 27) ^ 1
}

TEST(RandomSeed, CaptureLogsTickerPlusConstantAndReplayReadsItBack)
{
    Joylog::StartCapture();
    // 0x1000 + 0x12345678 = 0x12346678. The log below holds that sum, not the ticker, with its
    // lowest byte first.
    EXPECT_EQ(SeedRandomGenerator(0x1000), 0x12346678u);
    EXPECT_EQ(bGetRandomSeed(), RandomStateFromSeed(0x12346678u));
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    EXPECT_EQ(log, (std::vector<uint8_t>{0x4A, 0x78, 0x66, 0x34, 0x12})); // channel 10, four bytes
    Joylog::StartReplay(log.data(), log.size());
    // From ticker 0xDEAD a fresh seed would be 0x12353525; getting the captured one shows that
    // replay ignores the ticker.
    EXPECT_EQ(SeedRandomGenerator(0xDEAD), 0x12346678u);
    EXPECT_EQ(bGetRandomSeed(), RandomStateFromSeed(0x12346678u));
    Joylog::Stop();
    // With the log stopped the seed is computed again: 7 + 0x12345678.
    EXPECT_EQ(SeedRandomGenerator(7), 0x1234567Fu);
}

// Each case runs in a child process: the "discu:" device is made once per process.
TEST_F(Startup, TheDirectoryFileGivesWholeEntriesAndArchivesOutsideTheThirtySlotsAreRefused)
{
    const std::vector<uint8_t> one = nrtools::WriteDiscDirectory({{0x10, 0, 0, 0, 4, 0}});
    // The second entry names archive 29, the last of the slots 0 to 29, so this directory must
    // still be accepted.
    const std::vector<uint8_t> two = nrtools::WriteDiscDirectory({{0x10, 0, 0, 0, 4, 0}, {0x20, 29, 0, 0, 4, 0}});
    struct Case {
        const char* what;
        std::vector<uint8_t> directory;
        int exitCode; // entries in the mounted directory; 100 when nothing was mounted
    } cases[] = {
        {"50 bytes", [&] {
             auto v = two;
             v.push_back(0xAA);
             v.push_back(0xBB);
             return v;
         }(),
         2},
        {"48 bytes", two, 2},
        {"24 bytes", one, 1},
        {"archive 30", nrtools::WriteDiscDirectory({{0x10, 0, 0, 0, 4, 0}, {0x20, 30, 0, 0, 4, 0}}), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("SKD/ZDIR.BIN", c.directory);
        // The child reports the entry count as its exit code, with 100 kept apart from the counts
        // used here. _exit skips the usual flushing of streams, hence the explicit fflush before
        // it.
        EXPECT_EXIT(
            {
                const bool mounted = MountDisculator();
                DisculatorDriver* d = GetDisculatorDriver();
                std::fflush(nullptr);
                _exit(mounted && d ? int(d->GetDirectory().Count()) : 100);
            },
            testing::ExitedWithCode(c.exitCode), "");
    }
}

TEST_F(Startup, WithoutTheDirectoryNothingIsMounted)
{
    // This can run in the test process itself: with no directory in the disk root no device is
    // made that later tests could find.
    EXPECT_FALSE(MountDisculator());
    EXPECT_EQ(GetDisculatorDriver(), nullptr);
}

TEST_F(Startup, TheQuitFlagSetByTheRenderEngineStartUpStopsTheSequenceThere)
{
    // The database is loaded before the render engine starts. Without this pack the program would
    // stop there and the quit flag would never be set.
    Write("GLOBAL/ATTRIBUTES.BIN", nrtools::WriteDemoAttributesPack()); // loose, without a disc
    renderer.quitInRenderEngine = true;
    // The last recorded call must be the render engine's own: a later recorded step such as the
    // adverts would replace it at the end of the list. The event system, which starts later, must
    // not be up either.
    EXPECT_EXIT(
        {
            InitializeEverything_Begin(0, nullptr);
            const bool stopped = gCalls.back() == "RenderEngine" && !EventSys::IsInitialized();
            std::fflush(nullptr);
            _exit(stopped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

// Runs in the child and packs the results into its exit code, one bit for each group of checks, so
// a failing code tells which groups failed. For example, 18 is 2 + 16: the mount position and the
// global file. The recorders are the ones behind the seams, so their flags are read after the
// sequence has filled them.
[[noreturn]] void RunStartupAndExit(const RecordingStartup& services, const RecordingRenderer& renderer,
                                    const RecordingCore& core, const std::vector<uint8_t>& onDisc)
{
    // Capture must be on before the sequence runs, or the seed would leave no record to look for
    // afterwards.
    Joylog::StartCapture();
    InitializeEverything_Begin(0, nullptr);
    // Compared as a whole, so a missing, added, repeated or swapped step fails, as does a changed
    // argument.
    const std::vector<std::string> expected = {
        "Label InitializeEverything_Begin",
        "RenderGlobals",
        "CoreHeap",
        "AttribAllocator",
        "PCStartup 0",
        "AudioModules",
        "ActionTable",
        "RendererList",
        "DAL",
        "PointerNodes",
        "Online",
        "Name Skarda\x99 Nightrun",
        "RendererScales",
        "Physics",
        "VehicleRenderTable",
        "RenderEngine",
        "Ads RK3",
        "Effects effects/sm3/TextureTypesLibrary.bin",
        "Effects effects/sm3/UsagesLibrary.bin",
        "Effects effects/sm3/EffectsLibrary.bin",
        "Sound",
        "FEPackages",
        "Bundle GLOBAL\\GLOBALA.BUN kind 1 flags 8192 no callback",
    };
    int failures = 0;
    if (gCalls != expected) {
        // The child's list is lost when it exits, so the calls actually made are printed for
        // comparison.
        for (const std::string& call : gCalls)
            std::fprintf(stderr, "call: %s\n", call.c_str());
        failures |= 1;
    }
    // The mount must fall after the data access layer and before the pointer node pool.
    if (services.discMountedBeforeDal || !core.discMountedBeforePool)
        failures |= 2;
    // The global memory file must be absent when the vehicle table is sorted, but loaded, together
    // with the attribute database, when the render engine starts.
    if (services.memoryFileBeforeSort || !renderer.memoryFileBeforeAttributes)
        failures |= 4;
    // The event system must come up between the sound system and the front end packages.
    if (services.eventsBeforeSound || !services.eventsBeforeFrontEnd)
        failures |= 8;
    // Both the size and the bytes are compared with the disc's copy. The null test comes first
    // because std::equal reads through the pointer.
    const uint8_t* file = static_cast<const uint8_t*>(GetGlobalMemoryFile());
    if (file == nullptr || bFileSize("Global\\GlobalMemoryFile.bin") != int(onDisc.size()) ||
        !std::equal(onDisc.begin(), onDisc.end(), file))
        failures |= 16;
    // The seed went through channel 10 of the capture: ticker + 0x12345678.
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    // The seed is the last record, so its header sits five bytes from the end. Only the header is
    // checked, since the ticker part of the seed differs from run to run.
    if (log.size() < 5 || log[log.size() - 5] != 0x4A)
        failures |= 32;
    if (StartupEndTicker() == 0)
        failures |= 64;
    // The slot pools: each made at its place in the sequence and reachable through its getter.
    if (!services.nodePoolBeforeOnline || services.eventPoolsBeforeOnline || !services.eventPoolsBeforePhysics ||
        services.resourcePoolBeforeAds || !services.resourcePoolBeforeSound)
        failures |= 128;
    // The checks stop at the first pool that is wrong, and PoolIs prints which one it was.
    if (!PoolIs(bGetPNodePool(), "bPNode SlotPool", 6144, 12) ||
        !PoolIs(bGetQueuedFilePool(), "QueuedFileSlotPool", 250, 72) ||
        !PoolIs(GetEventSlotPool(), "EventSlotPool", 60, 36) ||
        !PoolIs(GetEventHandlerSlotPool(), "EventHandlerSlotPool", 20, 24) ||
        !PoolIs(GetResourceFileSlotPool(), "ResourceFileSlotPool", 80, 88))
        failures |= 128; // exit codes keep 8 bits
    std::fflush(nullptr);
    // Zero means every group passed. Leaving through _exit also keeps the child from running the
    // fixture's teardown.
    _exit(failures);
}

} // namespace

TEST_F(Startup, RunsInItsFixedOrderWithTheDiscServingTheGlobalFiles)
{
    // 3000 bytes here against 100 in the loose file, with different patterns, so size and content
    // both tell which copy was served.
    const std::vector<uint8_t> onDisc = fstest::Pattern(3000, 7);
    // The attribute pack has to be on the disc too, because the sequence stops the program without
    // it.
    WriteDisc(nrtools::WriteDisc({{"Global\\GlobalMemoryFile.bin", onDisc, 0},
                                  {nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack(), 0}},
                                 {"ZZDATA0.BIN"}));
    Write("Global/GlobalMemoryFile.bin", fstest::Pattern(100, 9)); // a loose file of the same name
    EXPECT_EXIT(RunStartupAndExit(services, renderer, core, onDisc), testing::ExitedWithCode(0), "");
}

// With a fixed frame time the start seeds the random stream from ticker 0, whatever time the start
// took: the capture logs seed 0x12345678 and the stream starts from its state.
TEST_F(Startup, WithAFixedFrameTimeTheRandomStreamIsSeededFromTickerZero)
{
    // No global memory file is supplied: the sequence only reports that and carries on, while the
    // attribute pack is required.
    WriteDisc(nrtools::WriteDisc({{nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack(), 0}}, {"ZZDATA0.BIN"}));
    // The frame time is set inside the child, so it cannot reach other tests. The loop rebuilds
    // the seed from its lowest byte up: 78 56 34 12 gives 0x12345678. Its size test guards
    // log.size() - 4, which would wrap round on a shorter log.
    EXPECT_EXIT(
        {
            SetMainLoopFixedFrameMs(1000.0f / 60.0f);
            Joylog::StartCapture();
            InitializeEverything_Begin(0, nullptr);
            const std::vector<uint8_t> log = Joylog::CaptureBytes();
            uint32_t logged = 0;
            // The seed is the last record of the capture: header 0x4A, then four bytes.
            for (size_t i = 0; log.size() >= 5 && i < 4; ++i)
                logged |= uint32_t(log[log.size() - 4 + i]) << (8 * i);
            const bool seeded = log.size() >= 5 && log[log.size() - 5] == 0x4A && logged == 0x12345678u &&
                                bGetRandomSeed() == RandomStateFromSeed(0x12345678u);
            std::fflush(nullptr);
            _exit(seeded ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Every file the sequence reads that is missing or refused is named on standard error; without the
// attribute database the content folder holds no game and the sequence stops the program.
TEST_F(Startup, AnEmptyContentFolderIsToldFileByFileAndStopsTheProgram)
{
    // The single dots match path separators and brackets without escaping, and each .* leaves room
    // for other output. The messages must still appear in this order: disc directory, global
    // memory file, attribute database. The exit code must be the fatal one, so a plain exit or a
    // crash fails too.
    EXPECT_EXIT(InitializeEverything_Begin(0, nullptr), testing::ExitedWithCode(host::kFatalExitCode),
                "SKD.ZDIR.BIN: no disc directory .missing or refused.; files are read from the content folder "
                ".*Global.GlobalMemoryFile.bin: missing or refused; the game goes on without its global memory "
                "file.*GLOBAL.ATTRIBUTES.BIN: the attribute database cannot be loaded: .* The game cannot run "
                "without it; is .* the content folder");
}

TEST_F(Startup, ADiscDirectoryThatIsNoFileOrIsCorruptIsNamedAndNothingIsMounted)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* said;
    } cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "ZDIR.BIN: a FIFO, not a regular file; refused.*SKD.ZDIR.BIN: no disc directory"},
        {"folder", [](const std::string& p) { std::filesystem::create_directories(p); },
         "ZDIR.BIN: a directory, not a regular file; refused.*SKD.ZDIR.BIN: no disc directory"},
        {"archive 30",
         [](const std::string& p) {
             // The only entry names archive 30, one past the last slot, so the message must give
             // its index as entry 0.
             const auto bytes = nrtools::WriteDiscDirectory({{0x10, 30, 0, 0, 4, 0}});
             std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
         },
         "SKD.ZDIR.BIN: disc directory refused: an entry names an archive beyond the 30 archive slots .entry "
         "0.*SKD.ZDIR.BIN: the disc directory cannot be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = mRoot + "/SKD/ZDIR.BIN";
        // The previous case leaves a FIFO or a folder at this path. It must go before the next
        // case makes its own kind of object there.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(mRoot + "/SKD");
        c.make(path);
        // Exit code 0 needs both a false result and no driver; a refused directory that still left
        // a device behind would give 1.
        EXPECT_EXIT(
            {
                const bool mounted = MountDisculator();
                std::fflush(nullptr);
                _exit(mounted || GetDisculatorDriver() != nullptr ? 1 : 0);
            },
            testing::ExitedWithCode(0), c.said);
    }
}
