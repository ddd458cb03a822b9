/*
 * Brings the game's subsystems up in one fixed order before the main loop runs.
 * InitializeEverything_Begin drives the sequence: ticker and core heap early, then the pools, the
 * logged random seed, the data files, the renderer, sound, the event queues and last the request
 * for the global bundle. Failures are graded: a missing disc directory or global memory file is
 * reported and start-up goes on, a failed attribute database stops the game, and a quit request
 * seen after the render engine starts cuts the sequence short.
 */
#include "game/engine/loop/StartupSequence.h"
#include "game/engine/services/EngineChunkHandlers.h"
#include "game/engine/sequencer/EventSequencer.h"

#include "game/ads/public/IAds.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Vault.h"
#include "game/core/debug/bTicker.h"
#include "game/core/file/DisculatorDriver.h"
#include "game/core/file/bFile.h"
#include "game/core/math/bRandom.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/services/AttribServices.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/QueuedFile.h"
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
#include "packages/zt/filesys/DiskDriver.h"

#include <cstdio>
#include <cstdlib>

namespace {

uint32_t gStartTicker = 0;
uint32_t gEndTicker = 0;
// Owned here: replaced by LoadGlobalMemoryFile and released by FreeGlobalMemoryFile, null in
// between.
void* gGlobalMemoryFile = nullptr;

constexpr uint32_t kGlobalMemoryFileFlags = 0x1007; // pool 7, 64-byte alignment
constexpr uint32_t kGlobalBundleFlags = 0x2000;     // pool 0, 128-byte alignment
constexpr float kTickerSpanMs = 60000.0f;

// The four queues chained 3 -> 2 -> 1 -> 0, and the frame's work handed to the main events.
void StartEventQueues()
{
    InstallMainEventActions();
    if (EventSys::IsInitialized())
        return;
    // Static because the event system is configured with its address, which must stay valid after
    // this function returns.
    static EventSys::EventAllocator allocator;
    EventSequencer::Install(); // the event system starts the sequencer as it starts
    if (EventSys::Init(EventSys::GameConfig(&allocator)))
        EventSys::ChainGameQueues();
}

// At process exit the queued-file lists are emptied (registered once, after the memory system is
// up, so that it runs before the memory system's own statics go).
void ReleaseQueuedFilesAtExit()
{
    ReleaseQueuedFileLists();
}

void RegisterQueuedFileCleanUp()
{
    // Set only when atexit accepts the handler (it returns 0), so a failed registration is tried
    // again on the next call and a successful one is never doubled.
    static bool registered = false;
    if (!registered)
        registered = std::atexit(&ReleaseQueuedFilesAtExit) == 0;
}

void StartRenderer()
{
    IRenderer& renderer = Seam<IRenderer>::Get();
    renderer.PrepareShaderLibrary();
    // Capability 3 or more picks the sm3 set, anything lower sm2; at 3 the first path is
    // "effects/sm3/TextureTypesLibrary.bin".
    const char* folder = renderer.GetShaderCapability() >= 3 ? "effects/sm3/" : "effects/sm2/";
    for (const char* library : {"TextureTypesLibrary.bin", "UsagesLibrary.bin", "EffectsLibrary.bin"}) {
        char path[128];
        std::snprintf(path, sizeof path, "%s%s", folder, library);
        renderer.LoadEffectLibrary(path);
    }
}

} // namespace

uint32_t RandomStateFromSeed(uint32_t seed)
{
    const uint32_t x = seed ^ 0x1D872B41u;
    // The shift by 27 keeps just the low five bits of the mix, and x >> 5 leaves those top five
    // places clear, so the halves never overlap and different seeds give different states. Seed 0:
    // x >> 5 = 0x00EC395A, the low five bits mix to 0x1B, and the state is 0xD8EC395A.
    return (((x >> 5) ^ x) << 27) ^ (x >> 5);
}

// Returns the seed, not the scrambled state given to the generator. Capture and replay each handle
// exactly one 32-bit record here, so the log stays in step; a replay ignores `ticker`.
uint32_t SeedRandomGenerator(uint32_t ticker)
{
    uint32_t seed;
    if (Joylog::IsReplaying()) {
        seed = Joylog::ReadValue(32, kJoylogSeedChannel);
    } else {
        // Unsigned addition, so a large ticker wraps round; ticker 0 gives seed 0x12345678.
        seed = ticker + 0x12345678u;
        Joylog::WriteValue(seed, 32, kJoylogSeedChannel);
    }
    bSetRandomSeed(RandomStateFromSeed(seed));
    return seed;
}

bool MountDisculator(const char* directoryPath, const char* prefix)
{
    if (!bFileExists(directoryPath)) {
        host::Reportf("%s: no disc directory (missing or refused); files are read from the content folder %s",
                      directoryPath, ContentFolder().c_str());
        return false;
    }
    // A disc driver that is already running is kept, and the arguments are then used for nothing
    // but the existence check above.
    if (GetDisculatorDriver() != nullptr)
        return true;
    if (StartDiscDevice(directoryPath, prefix) != nullptr)
        return true;
    host::Reportf("%s: the disc directory cannot be used; files are read from the content folder %s", directoryPath,
                  ContentFolder().c_str());
    return false;
}

void* LoadGlobalMemoryFile(const char* path)
{
    // The old block goes first, so a failed load leaves no file at all rather than the previous
    // one, and pointers to the old block are invalid from here on.
    FreeGlobalMemoryFile();
    int size = bFileSize(path);
    // Only a negative size counts as failure; an empty file still goes on to bGetFile.
    if (size < 0) {
        host::Reportf("%s: missing or refused; the game goes on without its global memory file", path);
        return nullptr;
    }
    gGlobalMemoryFile = bGetFile(path, &size, kGlobalMemoryFileFlags);
    return gGlobalMemoryFile;
}

std::string ContentFolder()
{
    return zt::core::filesys::DiskDriver::Instance().GetRoot();
}

void LoadAttributeDatabaseOrStop()
{
    if (LoadAttributeDatabase())
        return;
    host::FatalStopf("nightrun: %s: the attribute database cannot be loaded: %s. The game cannot run without it; is "
                     "%s the content folder?\n",
                     kAttributeDatabasePath, Attrib::GetLastVaultError(), ContentFolder().c_str());
}

void* GetGlobalMemoryFile()
{
    return gGlobalMemoryFile;
}

void FreeGlobalMemoryFile()
{
    if (gGlobalMemoryFile != nullptr)
        bFree(gGlobalMemoryFile);
    // Clearing the pointer lets this be called again, or before any load, without freeing a block
    // twice.
    gGlobalMemoryFile = nullptr;
}

void QueueGlobalBundle(const char* path)
{
    FlowHooks::IEngineCore& core = FlowHooks::EngineCore::Get();
    QueuedFile* file = core.StartResourceFile(path, 1, kGlobalBundleFlags, 0, "ResourcesGlobal", nullptr, nullptr);
    // The name is attached only when a file object came back; a null result is passed over
    // silently.
    if (file != nullptr)
        core.SetResourceFileName(file, path);
}

uint32_t StartupStartTicker()
{
    return gStartTicker;
}

// Stays 0 when start-up returned early because of a quit request.
uint32_t StartupEndTicker()
{
    return gEndTicker;
}

void InitializeEverything_Begin(int argumentCount, char** arguments)
{
    FlowHooks::IEngineCore& core = FlowHooks::EngineCore::Get();
    IRenderer& renderer = Seam<IRenderer>::Get();
    core.LogLabel("InitializeEverything_Begin");
    renderer.CreateRenderGlobals();
    gStartTicker = bGetTicker();
    bInitTicker(kTickerSpanMs);
    // This second reading is the one kept, so the recorded start comes after bInitTicker.
    gStartTicker = bGetTicker();
    core.CreateCoreHeap();
    core.CreateAttribAllocator();
    Seam<IShell>::Get().PCStartup(argumentCount, arguments);
    // The sequencer must exist before Main builds its boot stage, which queues itself there; one
    // made earlier is kept.
    if (GameFlow::GetGlobalSequencer() == nullptr)
        GameFlow::CreateGlobalSequencer();
    Seam<IAudio>::Get().CreateAudioModuleManager();
    Seam<IInput>::Get().CreateInputActionTable();
    renderer.ReserveRendererList();
    Seam<IData>::Get().InitDataAccessLayer();
    // The result is dropped on purpose of the fall-back: without a disc directory, files come from
    // the content folder.
    MountDisculator();
    bCreatePNodePool(kPointerNodeSlots);
    core.CreatePointerNodePool();
    Seam<IOnline>::Get().StartOnlineClient();
    // Comes before the seeding below, because the build record precedes the seed record in a log
    // and a replay must read them in the same order.
    Joylog::Startup();
    Seam<IShell>::Get().SetProductName(kProductFullName);
    // A run whose frames all simulate a fixed time starts its random stream from the ticker's
    // origin, not from however long the start took, so two such runs draw the same numbers.
    SeedRandomGenerator(GetMainLoopFixedFrameMs() > 0.0f ? 0u : bGetTicker());
    CreateQueuedFileSlotPool();
    RegisterQueuedFileCleanUp();
    // The engine core's fall-back chunk handlers (the world's data chunks, the spline records),
    // before any bundle is loaded.
    InstallEngineChunkFallbacks(0);
    CreateEventSlotPools();
    renderer.ResetRendererScales();
    Seam<IPhysics>::Get().InitPhysicsSystem();
    Seam<ICarRender>::Get().SortVehicleRenderTable();
    LoadGlobalMemoryFile();
    LoadAttributeDatabaseOrStop();
    renderer.StartRenderEngine();
    // Leaves the event queues, sound system and global bundle unstarted and the end ticker at 0.
    // Main still runs its stages and the shutdown, but RunMainLoop tests the quit flag before its
    // first pass.
    if (QuitRequested())
        return; // no usable display: the main loop will not run a frame
    Seam<IAds>::Get().StartAdvertising("RK3");
    StartRenderer();
    CreateResourceFileSlotPool();
    Seam<IAudio>::Get().CreateGameSoundSystem();
    StartEventQueues();
    Seam<IFrontEnd>::Get().CreateFrontEndPackageManager();
    // Taken before the bundle is queued, so the measured start-up span leaves that request out.
    gEndTicker = bGetTicker();
    QueueGlobalBundle();
}
