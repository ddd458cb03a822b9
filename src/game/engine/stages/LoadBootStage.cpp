/*
 * Builds the boot sequence as one list of child stages and, at its end, launches either a
 * benchmark race or the front end. The constructor only queues the children; the work happens
 * later, when each stage's Begin starts something and its IsDone is polled until the list may move
 * on. Most steps are plain functions wrapped in ActionStage, while steps that must wait have their
 * own class. The stages share little state directly: they reach the subsystems through their Seam,
 * so a step relies on what earlier steps created there. The order of the AddChild and Add calls is
 * therefore the boot order.
 */
#include "game/engine/stages/LoadBootStage.h"

#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/flow/GenericStages.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/services/BuildVersion.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/engine/stages/StageTrace.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/input/public/IInput.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/shell/public/IShell.h"
#include "game/world/public/IWorld.h"

namespace GameFlow {
namespace {

using FlowHooks::EngineCore;
using FlowHooks::IEngineCore;

constexpr uint32_t kFrameBufferBytes = 0x700000;
constexpr uint32_t kTrackStreamerBytes = 0xA052000;
constexpr uint32_t kCarLoaderBytes = 81920000;
constexpr const char* kUniqueBootTextures = "GLOBAL\\UNIQUEBOOTTEXTURES.BIN";

// A stage with only a Begin.
template <void (*Action)()>
class ActionStage : public Stage {
public:
    ActionStage(const char* name, Stage* parent) : Stage(name, parent) {}
    // The whole action runs inside this call, so a slow action holds up the frame it begins in.
    void Begin() override { Action(); }
};

// A stage that does nothing; it stands in the list as a named step.
class EmptyStage : public Stage {
public:
    using Stage::Stage;
};

class MoxInitStage : public Stage {
public:
    explicit MoxInitStage(Stage* parent) : Stage("MoxInitStage", parent) {}
    void Begin() override { Seam<IFrontEnd>::Get().CreateUIRuntime(); }
    bool IsDone() override { return ReachedOrAbsent<IFrontEnd>(Seam<IFrontEnd>::Get().UIRuntimeReady()); }
};

// Starts a resource file with AddQueuedFile (no callback) and is done when it reports both of its
// loaded flags.
class LoadResourceFileStage : public Stage {
public:
    struct File {
        const char* name;
        int32_t kind;
        uint32_t loadFlags;
        const char* category;
        const char* knownAs; // the shared name it is known by afterwards, or null
    };
    LoadResourceFileStage(const char* stageName, const File& file, Stage* parent) : Stage(stageName, parent), mFile(file) {}
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        resourceFile = engine.AddQueuedFile(mFile.name, mFile.kind, mFile.loadFlags, mFile.category, nullptr, nullptr);
        // Renaming right after the request lets later lookups use the new name: the file read is
        // GLOBALB.LZC, but it is then known as GLOBALB.BUN. A null knownAs keeps the path as the
        // name.
        if (mFile.knownAs != nullptr)
            engine.SetResourceFileName(resourceFile, mFile.knownAs);
    }
    // The engine's default counts a null record as loaded, so a request that yields no record does
    // not stall the boot here.
    bool IsDone() override { return EngineCore::Get().IsResourceFileLoaded(resourceFile); }
    QueuedFile* resourceFile = nullptr;

private:
    // A copy of the description; its pointers refer to string literals, which outlive the stage.
    File mFile;
};

// Its knownAs stays null because UnloadUniqueBootflowTextures later finds the file by this same
// path.
constexpr LoadResourceFileStage::File kUniqueBootFile = {kUniqueBootTextures, 1, 8256, "FE", nullptr};
constexpr LoadResourceFileStage::File kFontsFile = {"GLOBAL\\GLOBAL_MOX_FONT_HD.BUN", 1, 0, "ResourcesGlobal", nullptr};
constexpr LoadResourceFileStage::File kGlobalBFile = {"GLOBAL\\GLOBALB.LZC", 1, 9, "ResourcesGlobal", "GLOBAL\\GLOBALB.BUN"};

class PushLoadingScreenStage : public Stage {
public:
    explicit PushLoadingScreenStage(Stage* parent) : Stage("PushLoadingScreenStage", parent) {}
    // The push, the pop and the listener must all use this same level, or PopLoadingScreenStage
    // would never recognise its own screen.
    void Begin() override { Seam<IFrontEnd>::Get().PushScreen("BootLoadingScreen", kBootLoadingScreenLevel); }
    bool IsDone() override { return ReachedOrAbsent<IFrontEnd>(Seam<IFrontEnd>::Get().PushedScreenShown()); }
};

class LoadLanguages : public Stage {
public:
    explicit LoadLanguages(Stage* parent) : Stage("LoadLanguages", parent) {}
    void Begin() override { Seam<IFrontEnd>::Get().StartLanguages(); }
    // Also waits for the solid pack, so the stages after this one start with both the languages
    // and that pack settled.
    bool IsDone() override { return !Seam<IFrontEnd>::Get().LanguagesBusy() && !Seam<IRenderWorld>::Get().SolidPackLoading(); }
};

class CarLoader_LoadStreamingHeaders : public Stage {
public:
    explicit CarLoader_LoadStreamingHeaders(Stage* parent) : Stage("CarLoader_LoadStreamingHeaders", parent) {}
    void Begin() override { Seam<ICarRender>::Get().LoadStreamingHeaders(); }
    bool IsDone() override
    {
        // The finishing call is made from the poll itself, so it can run several times before the
        // stage ends.
        return ReachedOrAbsent<ICarRender>(Seam<ICarRender>::Get().FinishStreamingHeaders());
    }
};

// A barrier that starts nothing itself. Solid packs, texture packs and queued files must all be
// idle in the same check before the list goes on to the user profile and the world.
class BlockUntilDoneStage : public Stage {
public:
    explicit BlockUntilDoneStage(Stage* parent) : Stage("BlockUntilDoneStage", parent) {}
    bool IsDone() override
    {
        return !Seam<IRenderWorld>::Get().SolidPackLoading() && !Seam<IRenderWorld>::Get().TexturePackLoading() &&
               QueuedFilesIdle();
    }
};

// Takes the boot loading screen down and holds the list until the screen management reports the
// pop. It registers itself as a raw listener pointer, so it has to be removed again on every way
// out: End covers the normal one, the destructor the early one.
class PopLoadingScreenStage : public Stage, public IScreenListener {
public:
    explicit PopLoadingScreenStage(Stage* parent) : Stage("PopLoadingScreenStage", parent) {}
    void Begin() override
    {
        IFrontEnd& frontEnd = Seam<IFrontEnd>::Get();
        // Remembered so that End and the destructor remove the listener only if it was added.
        mListening = frontEnd.HasScreenManagement();
        if (mListening)
            frontEnd.AddScreenListener(this);
        else
            done = true; // nobody could report the pop; waiting would hold the boot forever
        // Comes after the registration, so a pop reported from inside this call is still heard.
        frontEnd.PopScreen(kBootLoadingScreenLevel);
        EventSys::Post<EMagicBlackCurtain>(0);
    }
    bool IsDone() override { return done; }
    void End() override
    {
        // Screen management is asked for again because it may have gone since Begin; then there is
        // nothing to remove the listener from.
        if (mListening && Seam<IFrontEnd>::Get().HasScreenManagement())
            Seam<IFrontEnd>::Get().RemoveScreenListener(this);
        // Cleared so that the destructor does not remove the listener a second time.
        mListening = false;
    }
    ~PopLoadingScreenStage() override
    {
        // A list deleted before this stage ended must not leave a dangling listener behind.
        if (mListening && Seam<IFrontEnd>::Get().HasScreenManagement())
            Seam<IFrontEnd>::Get().RemoveScreenListener(this);
    }

    void OnScreenEvent(int32_t, int32_t) override {}
    void OnScreenPopped(int32_t level) override
    {
        // Pops of other levels are reported here too and must not end the wait.
        if (level == kBootLoadingScreenLevel)
            done = true;
    }
    void OnScreenEvent3(int32_t, int32_t, int32_t) override {}
    int32_t GetScreenLevel() override { return kBootLoadingScreenLevel; }

    bool done = false;

private:
    bool mListening = false;
};

// ---- the Begin actions of the one-call stages ----

void AddBootFlowEvents() { AddScheduledMainEvent("EMainMinBoot"); }
// Boot starts with a quarter of the full size, 0x700000 / 4 = 1835008 bytes; CreatePools later
// swaps it for all 7340032.
void SetUpBootFrameBuffers() { Seam<IRenderWorld>::Get().SetupFrameBuffers(kFrameBufferBytes / 4, 64); }
void InitFrontEndAndHud()
{
    Seam<IFrontEnd>::Get().InitFrontEnd();
    Seam<IHudSystem>::Get().CreateHudManager();
}
void CreatePools()
{
    Seam<IRenderWorld>::Get().SetTrackStreamerMemory(kTrackStreamerBytes);
    Seam<ICarRender>::Get().SetCarLoaderMemory(kCarLoaderBytes);
    // The small boot buffers are released before the full-size ones are set up, so the two sets
    // are not held together.
    Seam<IRenderWorld>::Get().ReleaseFrameBuffers();
    Seam<IRenderWorld>::Get().SetupFrameBuffers(kFrameBufferBytes, 7);
}
void LoadStreamingTextPack()
{
    Seam<IRenderWorld>::Get().LoadStreamingPack("GLOBAL\\DYNTEX.BIN", "World");
    // Blocks inside Begin, so the pack is loaded by the time the next stage starts and no IsDone
    // is needed.
    Seam<IRenderWorld>::Get().WaitUntilPackLoaded("GLOBAL\\DYNTEX.BIN");
}
void RenderPostGlobalChunkInit() { Seam<IRenderer>::Get().PostGlobalChunkInit(); }
void StartRendering() { AddScheduledMainEvent("EMainRender"); }
void StreamingTexturesHack() { Seam<IRenderWorld>::Get().SetStreamingTexturePool(7); }
void ReadBuildVersion() { ReadBuildVersionScript(); }
void InitializeCarSlotNames() { Seam<ICarRender>::Get().InitCarSlotNames(); }
void LoadCarsVaults() { EngineCore::Get().LoadCarsVault(); }
void InitializeSoundLoad() { Seam<IAudio>::Get().InitializeSoundLoadStage(); }
void InitOnline() { Seam<IOnline>::Get().InitOnline(); }
void InitUserProfile() { Seam<IData>::Get().CreateUserProfile(); }
void InitStage1()
{
    Seam<IInput>::Get().SelectInputDevices();
    Seam<IFrontEnd>::Get().CreateControllerInput();
    Seam<IData>::Get().ResetProfileTables();
    Seam<IInput>::Get().EnableInputPorts();
}
void InitWorld()
{
    Seam<IWorld>::Get().CreateWorldAttributes();
    // Making the world simulation makes the physics world (once).
    Seam<IPhysics>::Get().CreatePhysicsWorld();
    EngineCore::Get().BindSurfaceData();
}
void InitGameplay() { Seam<IGameplay>::Get().InitGameplay("GLOBAL\\GAMEPLAY.BIN"); }
void InitSQL() { Seam<IData>::Get().CreateGameDatabase(); }
void InitGRaceDB()
{
    // A benchmark run clears this value before the race database is created; StartSkipFERace
    // clears it again at launch.
    if (Seam<IShell>::Get().BenchmarkRun())
        Seam<IData>::Get().SetInt(kValueBenchmarkRace, 0);
    Seam<IGameplay>::Get().CreateRaceDatabase();
}
void InitGStreamingVaults() { Seam<IGameplay>::Get().LoadStreamingVaults(); }
void InitStage2()
{
    Seam<IGameplay>::Get().CreateGameplaySingletons();
    // Relies on InitWorld having run CreateWorldAttributes earlier in the list.
    Seam<IWorld>::Get().BindWorldAttributeClass();
    Seam<ICarRender>::Get().CreateSlotPools();
    Seam<ICameras>::Get().CreateWorldAnimationPools();
    Seam<ICarRender>::Get().CreateSpaceNodePool();
    Seam<ICameras>::Get().CreateCinematicManagers();
    Seam<ICameras>::Get().CreateAnimationSingletons();
    Seam<IFrontEnd>::Get().CreateAttributeTable();
}
void InitRenderGlobals() { Seam<IRenderer>::Get().StoreLetterBoxPass("SimpleDraw_P", "LetterBoxPass"); }
void InitPhysicsIntegration() { Seam<IPhysics>::Get().InitPhysics(); }
// Replaces the boot schedule with the running game's. EMainMinBoot goes for good, while
// EMainRender, added by StartRendering, is taken out and added again so that it comes after the
// other seven.
void AddScheduledEvents()
{
    RemoveScheduledMainEvent("EMainMinBoot");
    RemoveScheduledMainEvent("EMainRender");
    for (const char* name : {"EMainIO", "EMainSimulation", "EMainService", "EMainUI", "EMainOnline", "EMainAudio",
                             "EMainStreamer", "EMainRender"})
        AddScheduledMainEvent(name);
}
void UnloadGlobalMemFiles() { EngineCore::Get().FreeGlobalMemoryFile(); }
void MemLabelDone() { EngineCore::Get().LogLabel("InitializeEverything_End"); }
void UnloadUniqueBootflowTextures()
{
    // Despite its name, the wait also unlinks, unloads and frees the file. The record pointer held
    // by the stage that loaded it is stale from here on. When no file of that name is found there
    // is nothing to do.
    if (QueuedFile* file = EngineCore::Get().FindResourceFile(kUniqueBootTextures))
        EngineCore::Get().WaitForQueuedFile(file);
}
void LaunchGame() { StartSkipFERace(); }

// The function is a template argument, so each step becomes its own stage type and no function
// pointer has to be stored.
template <void (*Action)()>
void Add(const char* name, Stage* parent)
{
    AddChild<ActionStage<Action>>(name, parent);
}

} // namespace

// The loading-screen key 0 means IsLoading returns 0 even while this list is current, so the boot
// asks the loading monitor for no screen and pushes its own instead. The position numbers beside
// the calls count the benchmark-only stage 42; in a normal run every later stage stands one lower,
// so LaunchGameStage is 69th rather than 70th.
LoadBootStage::LoadBootStage() : ListStage("LoadBootStage", 0)
{
    // Runs while the list is being built, before any child begins.
    EngineCore::Get().AdvanceFrameCounters();

    Add<AddBootFlowEvents>("AddBootFlowEventsStage", this);                  // 1
    Add<SetUpBootFrameBuffers>("FrameMallocBuffers", this);
    AddChild<MoxInitStage>(this);
    Add<InitFrontEndAndHud>("FEInit", this);
    // The textures come before the screen push, and they are unloaded only after
    // PopLoadingScreenStage has finished, so they stay loaded for as long as the screen is up.
    AddChild<LoadResourceFileStage>("LoadUniqueBootflowTextures", kUniqueBootFile, this); // 5
    AddChild<PushLoadingScreenStage>(this);
    AddChild<DisplayFrameStage>(this);
    AddChild<LoadResourceFileStage>("LoadGlobalMoxFontsBun", kFontsFile, this);
    AddChild<UpdateLoadingProgressStage>(5, this);
    AddChild<DisplayFrameStage>(this);                                        // 10
    AddChild<LoadResourceFileStage>("LoadGlobalBBundle", kGlobalBFile, this);
    AddChild<UpdateLoadingProgressStage>(10, this);
    AddChild<DisplayFrameStage>(this);
    AddChild<EmptyStage>("EndAutoPageFlipping", this);
    Add<CreatePools>("CreatePoolsStage", this);                               // 15
    AddChild<DisplayFrameStage>(this);
    Add<LoadStreamingTextPack>("LoadStreamingTextPackStage", this);
    AddChild<UpdateLoadingProgressStage>(20, this);
    AddChild<DisplayFrameStage>(this);
    AddChild<EmptyStage>("EndAutoPageFlipping", this);                        // 20
    AddChild<LoadLanguages>(this);
    Add<RenderPostGlobalChunkInit>("RenderPostGlobalChunkInitStage", this);
    // Up to here the list shows progress through DisplayFrameStage. Once EMainRender is scheduled,
    // the later steps use FrameDelayStage instead.
    Add<StartRendering>("StartRenderingStage", this);
    Add<StreamingTexturesHack>("StreamingTexturesHackStage", this);
    AddChild<UpdateLoadingProgressStage>(30, this);                           // 25
    AddChild<FrameDelayStage>(1, this);
    Add<ReadBuildVersion>("ReadBuildVersionScriptStage", this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<EmptyStage>("DamageInitStage", this);
    Add<InitializeCarSlotNames>("InitializeCarSlotIDNamesTableStage", this);  // 30
    AddChild<UpdateLoadingProgressStage>(40, this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<EmptyStage>("LoadHotVaultsStage", this);
    Add<LoadCarsVaults>("LoadCarsVaultsStage", this);
    AddChild<UpdateLoadingProgressStage>(50, this);                           // 35
    Add<InitializeSoundLoad>("InitializeSoundLoadStage", this);
    AddChild<EmptyStage>("EnableDebugHeapViewStage", this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<EmptyStage>("LoadIceBunStage", this);
    AddChild<UpdateLoadingProgressStage>(60, this);                           // 40
    AddChild<FrameDelayStage>(1, this);
    if (Seam<IShell>::Get().BenchmarkRun())
        AddChild<CarLoader_LoadStreamingHeaders>(this);                       // 42
    Add<InitOnline>("OnlineInitStage", this);
    // Catches loads still running from earlier stages that did not wait for their own.
    AddChild<BlockUntilDoneStage>(this);
    Add<InitUserProfile>("FEUserProfileInitStage", this);                     // 45
    AddChild<UpdateLoadingProgressStage>(70, this);
    Add<InitStage1>("InitStage1", this);
    AddChild<FrameDelayStage>(1, this);
    Add<InitWorld>("InitWorldStage", this);
    Add<InitGameplay>("InitGameplayStage", this);                             // 50
    AddChild<UpdateLoadingProgressStage>(80, this);
    Add<InitSQL>("InitSQLStage", this);
    AddChild<FrameDelayStage>(1, this);
    Add<InitGRaceDB>("InitGRaceDBStage", this);
    AddChild<UpdateLoadingProgressStage>(90, this);                           // 55
    Add<InitGStreamingVaults>("InitGStreamingVaultsStage", this);
    AddChild<FrameDelayStage>(1, this);
    Add<InitStage2>("InitStage2", this);
    Add<InitRenderGlobals>("InitcRenderGlobalsStage", this);
    Add<InitPhysicsIntegration>("InitPhysicsStage", this);                    // 60
    AddChild<EmptyStage>("CleanupFastMemStage", this);
    AddChild<UpdateLoadingProgressStage>(100, this);
    AddChild<FrameDelayStage>(3, this);
    AddChild<EmptyStage>("InitStage3", this);
    // The full schedule, EMainUI included, is in place before PopLoadingScreenStage starts waiting
    // for the screen to go.
    Add<AddScheduledEvents>("AddScheduledEventsStage", this);                 // 65
    Add<UnloadGlobalMemFiles>("UnloadGlobalMemFilesStage", this);
    Add<MemLabelDone>("MemLableDone", this);
    AddChild<PopLoadingScreenStage>(this);
    Add<UnloadUniqueBootflowTextures>("UnLoadUniqueBootflowTextures", this);
    // Must stay last: it starts the front end or the race, which count on everything created
    // above.
    Add<LaunchGame>("LaunchGameStage", this);                                 // 70
}

} // namespace GameFlow

// Launches the game at the end of the boot. A benchmark run goes straight to its race; otherwise
// LoadFrontend takes over, and with no front end installed that in turn queues the track load at
// once.
void StartSkipFERace()
{
    using FlowHooks::EngineCore;
using FlowHooks::IEngineCore;
    if (Seam<IShell>::Get().BenchmarkRun()) {
        Seam<IData>::Get().SetInt(kValueBenchmarkRace, 0);
        EngineCore::Get().LogLabel("StartSkipFERace");
        Seam<IGameplay>::Get().SetUpSkipFERace();
    } else {
        LoadFrontend();
    }
    // Set on both paths; GameFlowState::Reset clears it again.
    GameFlowState::Get().launched = true;
    // Comes last so that time spent in the launch calls above is not measured as part of the next
    // frame.
    EngineCore::Get().ResetMainLoopTicker();
}
