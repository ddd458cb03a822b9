/*
 * Builds the two stage lists that take the game from the front end into a race and back out. The
 * load children wait for the loading screen, queue files and poll for their completion, then start
 * the simulation; the two unload children each do their work in a single Begin. The lists share
 * the GameFlowState globals: loading stores the region name and the file records there, and
 * unloading waits on those records and clears them. Child order matters, because later children
 * read what earlier ones stored. A missing region bundle goes to a replaceable handler and holds
 * the load list.
 */
#include "game/engine/stages/RegionStages.h"

#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/flow/GenericStages.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/engine/stages/StageTrace.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/shell/public/IShell.h"
#include "game/world/public/IWorld.h"
#include "host/Fatal.h"

#include <cstdio>

namespace GameFlow {
namespace {

using FlowHooks::EngineCore;
using FlowHooks::IEngineCore;
using GameFlowState::SetPhase;

// 7 MiB (7 * 1,048,576 = 7,340,032 bytes). LoadRegionInit compares the current buffer size with
// this value, so changing it makes the next load rebuild the buffers.
constexpr uint32_t kFrameBufferBytes = 0x700000;
constexpr uint32_t kInGameMemoryFileFlags = 4160;

void StopOnMissingBundle(const char* fileName)
{
    host::FatalStopf("LoadRegionBundle: the region bundle \"%s\" does not exist; the track cannot be loaded\n",
                     fileName);
}

// Never null: the setter swaps null for the default, so LoadRegionBundle calls it without a check.
MissingRegionBundleHandler gMissingBundle = StopOnMissingBundle;

// Formats a region file name; false when there is no region or the name does not fit.
bool FormatRegionFile(char (&out)[kRegionFileNameSize], const char* format, const char* region)
{
    // Must come before the formatting: passing null for %s is undefined.
    if (region == nullptr)
        return false;
    const int n = std::snprintf(out, sizeof out, format, region);
    // snprintf returns the length the full text needs, so a result of 96 or more means it was cut.
    // "TRACKS\%s.BUN" adds 11 characters to the region name: 84 characters give 95 and fit, 85
    // give 96 and fail. After a failure the buffer may hold a cut-off name.
    return n > 0 && unsigned(n) < sizeof out;
}

// ---- the load list ----

class WaitForLoadingScreenStage : public Stage {
public:
    explicit WaitForLoadingScreenStage(Stage* parent) : Stage("WaitForLoadingScreenStage", parent) {}
    bool IsDone() override
    {
        // This poll has a side effect: the hand-over flag is cleared in the same call that first
        // returns true, and stays untouched while the wait goes on.
        if (!ReachedOrAbsent<IFrontEnd>(Seam<IFrontEnd>::Get().LoadingScreenUp()))
            return false;
        Seam<IFrontEnd>::Get().ClearHandOverFlag();
        return true;
    }
    void End() override { EventSys::Post<EMagicBlackCurtainOff>(0); }
};

// A stage whose load reports its completion by setting `loaded`.
class LoadFlagStage : public Stage {
public:
    using Stage::Stage;
    bool IsDone() override { return loaded; }
    // The stage itself travels as the callback's untyped argument, so it must derive from
    // LoadFlagStage and stay alive until the load reports back.
    static void PreloadDone(void* stage) { static_cast<LoadFlagStage*>(stage)->loaded = true; }
    static void FileDone(QueuedFile* file, void* stage)
    {
        (void)file;
        static_cast<LoadFlagStage*>(stage)->loaded = true;
    }
    bool loaded = false;
};

class PreloadTextureLibraryStage : public LoadFlagStage {
public:
    explicit PreloadTextureLibraryStage(Stage* parent) : LoadFlagStage("PreloadTextureLibraryStage", parent) {}
    void Begin() override { Seam<IFrontEnd>::Get().PreloadMovie("TextureLibrary", PreloadDone, this); }
    bool IsDone() override { return ReachedOrAbsent<IFrontEnd>(loaded); }
};

class PreloadLoadingScreenStage : public LoadFlagStage {
public:
    explicit PreloadLoadingScreenStage(Stage* parent) : LoadFlagStage("PreloadLoadingScreenStage", parent) {}
    void Begin() override { Seam<IFrontEnd>::Get().PreloadMovie("LoadingScreen", PreloadDone, this); }
    bool IsDone() override { return ReachedOrAbsent<IFrontEnd>(loaded); }
};

// Prepares what the later load children rely on: the region name, the in-game memory file, the
// world attributes, the physics world and the frame buffers.
class LoadRegionInit : public Stage {
public:
    explicit LoadRegionInit(Stage* parent) : Stage("LoadRegionInit", parent) {}
    void Begin() override
    {
        GameFlowState::Globals& state = GameFlowState::Get();
        SetPhase(GameFlowState::kLoadingRegion);
        // LoadRegionBundle and LoadTrackStreamInit build their file names from this pointer, so it
        // has to be set before they begin. It is null when no region was found.
        state.region = Seam<IRenderWorld>::Get().FindRaceRegion();
        EngineCore::Get().RecordMemoryState();
        // Held across the whole load; LoadGamePlay::End frees it.
        state.inGameMemoryFile = EngineCore::Get().LoadMemoryFile("Global\\InGameMemoryFile.bin", kInGameMemoryFileFlags);
        Seam<IWorld>::Get().CreateWorldAttributes();
        Seam<IPhysics>::Get().CreatePhysicsWorld(); // made once, here when the boot has not
        const bool flag = DataInt(kValueLoadFlag) != 0;
        // Buffers that already have the right size are kept. Any other size is released first and
        // then set up again.
        if (Seam<IRenderWorld>::Get().FrameBufferSize() != kFrameBufferBytes) {
            Seam<IRenderWorld>::Get().ReleaseFrameBuffers();
            Seam<IRenderWorld>::Get().SetupFrameBuffers(kFrameBufferBytes, 7);
        }
        Seam<ICarRender>::Get().SetCarLoaderMode(2, flag);
    }
};

// Starts both in-game files but finishes on the second alone: only the INGAMEB entry is given
// FileDone. InGameA's record is just stored, and UnloadRegionStage waits for it before the region
// goes away.
class LoadInGameBundle : public LoadFlagStage {
public:
    explicit LoadInGameBundle(Stage* parent) : LoadFlagStage("LoadInGameBundle", parent) {}
    void Begin() override
    {
        GameFlowState::Globals& state = GameFlowState::Get();
        if (Seam<IFrontEnd>::Get().HasLanguageManager())
            Seam<IFrontEnd>::Get().LoadLanguageTexts(true);
        IEngineCore& engine = EngineCore::Get();
        state.inGameA = engine.StartResourceFile("Global\\InGameA.bun", 3, 0, 8192, "ResourcesGlobal", nullptr, nullptr);
        state.inGameB = engine.AddQueuedFile("GLOBAL\\INGAMEB.LZC", 3, 9, "ResourcesGlobal", FileDone, this);
        engine.SetResourceFileName(state.inGameB, "GLOBAL\\INGAMEB.BUN");
    }
};

// Begin has three outcomes: done at once when there is neither a region nor a render world, held
// for good when the bundle is missing, or queued and done when FileDone sets the flag.
class LoadRegionBundle : public LoadFlagStage {
public:
    explicit LoadRegionBundle(Stage* parent) : LoadFlagStage("LoadRegionBundle", parent) {}
    void Begin() override
    {
        char name[kRegionFileNameSize] = {};
        const char* region = GameFlowState::Get().region;
        // Without the render world there is no region and no bundle to wait for.
        if (region == nullptr && !Seam<IRenderWorld>::Installed()) {
            loaded = true;
            return;
        }
        // The file check runs only on a name that formatted completely; a null region or an
        // overlong name takes the same path as a file that does not exist.
        if (!FormatRegionFile(name, "TRACKS\\%s.BUN", region) || !EngineCore::Get().FileExists(name)) {
            // Nothing is queued and the list holds here: it cannot go on without the bundle.
            mMissing = true;
            // With a null region the buffer has no name to show, so a placeholder text is
            // reported. An overlong region name is reported as cut to the buffer.
            gMissingBundle(region != nullptr ? name : "(no region)");
            return;
        }
        // The record is kept in the globals so that the unload list can wait for it even from
        // another stage.
        GameFlowState::Get().regionBundle = EngineCore::Get().AddQueuedFile(name, 4, 1, "World", FileDone, this);
    }
    // An installed handler may return. Nothing resets mMissing, so the stage then stays unfinished
    // and the children after it do not start.
    bool IsDone() override { return !mMissing && loaded; }
    void End() override { Seam<IRenderWorld>::Get().FinishRegionBundle(); }

private:
    bool mMissing = false;
};

class LoadTrackStreamInit : public Stage {
public:
    explicit LoadTrackStreamInit(Stage* parent) : Stage("LoadTrackStreamInit", parent) {}
    void Begin() override
    {
        char name[kRegionFileNameSize] = {};
        // A failed format can leave part of a name behind; the buffer is emptied so that a cut-off
        // name is not taken for a file.
        if (!FormatRegionFile(name, "TRACKS\\STREAM%s.BUN", GameFlowState::Get().region))
            name[0] = '\0';
        const bool flag = DataInt(kValueLoadFlag) != 0;
        Seam<IRenderWorld>::Get().InitTrackStreamer(name, flag);
    }
};

class LoadTrackResources : public Stage {
public:
    explicit LoadTrackResources(Stage* parent) : Stage("LoadTrackResources", parent) {}
    void Begin() override
    {
        SetPhase(GameFlowState::kLoadingTrack);
        // Looks the region up again and overwrites the pointer stored by LoadRegionInit.
        GameFlowState::Get().region = Seam<IRenderWorld>::Get().FindRaceRegion();
    }
};

// Begin sets up the world and starts the simulation, IsDone polls until it has come far enough,
// and End switches the phase to in-game and finishes what had to wait for that.
class LoadGamePlay : public Stage {
public:
    explicit LoadGamePlay(Stage* parent) : Stage("LoadGamePlay", parent) {}
    void Begin() override
    {
        IRenderWorld& world = Seam<IRenderWorld>::Get();
        Seam<IRenderWorld>::Get().PostLoadFixup();
        constexpr uint32_t kDoorGroup = bStringHashConst("SCENERY_GROUP_DOOR");
        if (world.HasSceneryGroup(kDoorGroup))
            world.EnableSceneryGroup(kDoorGroup, 0);
        // Only the value 1 selects sunset; every other value, 0 included, gets midday.
        world.SelectLighting(world.TimeOfDay() == 1 ? "SUNSET" : "MIDDAY");
        Seam<IWorld>::Get().StartConnectionServer();
        Seam<IWorld>::Get().EnablePropGroups(0xFFFF);
        if (Seam<IRenderer>::Get().PropDetailOption() != 2)
            Seam<IWorld>::Get().DisablePropGroup(0x80000);
        Seam<ICarRender>::Get().ClearCarRenderTable();
        Seam<ICarRender>::Get().CreateWorldObject();
        // Either condition is enough for the quick game; the front end is not asked when this is a
        // benchmark run.
        const bool quick = Seam<IShell>::Get().BenchmarkRun() || Seam<IFrontEnd>::Get().DeclinesMessage(1);
        EngineCore::Get().StartSimulation(UCrc32::HashString(quick ? "QuickGame" : "CareerGame"));
        Seam<ICameras>::Get().StartAnimation();
        // Group 1 is part of the 0xFFFF mask enabled above, so this has to come after that call or
        // the group would be switched on again.
        if (EngineCore::Get().CountPlayersOfKind() == 2)
            Seam<IWorld>::Get().DisablePropGroup(1);
        Seam<IRenderer>::Get().ResetVisualTreatment(0);
    }
    // States 0 and 1 keep the list waiting; 2 and above let it go on.
    bool IsDone() override { return EngineCore::Get().SimulationState() > 1; }
    void End() override
    {
        IEngineCore& engine = EngineCore::Get();
        GameFlowState::Globals& state = GameFlowState::Get();
        Seam<IRenderer>::Get().GameplayLoaded();
        SetPhase(GameFlowState::kInGame);
        // Blocks this thread until the car loader is idle. Queued files are serviced inside the
        // loop so that loads can still complete while the normal frame is held up.
        while (Seam<ICarRender>::Get().CarLoaderBusy()) {
            engine.Sleep(8);
            engine.ServiceQueuedFiles();
        }
        engine.FreeMemoryFile(state.inGameMemoryFile);
        // Cleared after the free so that the globals do not keep a dangling pointer.
        state.inGameMemoryFile = nullptr;
        engine.StampWorldTimer();
        for (int i = 0; i < HudList::Count(HUD_ALL); ++i)
            HudList::At(HUD_ALL, i)->EnableInputQueue();
        engine.RecordRaceMemory(false);
        Seam<IRenderer>::Get().EnterRace();
        Seam<ICarRender>::Get().SunEnterRace();
    }
};

// ---- the unload list ----

class UnloadTrackStage : public Stage {
public:
    explicit UnloadTrackStage(Stage* parent) : Stage("UnloadTrackStage", parent) {}
    // Runs in one call and in a deliberate order: the track streamer stops and the race's render
    // objects go first, then the game state ends and the cars are released, and the race and world
    // resources follow.
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        SetPhase(GameFlowState::kUnloadingTrack);
        Seam<IAudio>::Get().SetGameStateFlag(0, false, nullptr);
        Seam<IFrontEnd>::Get().ResetInGameScreens();
        engine.RecordRaceMemory(true);
        Seam<IRenderWorld>::Get().StopTrackStreamer();
        Seam<IRenderer>::Get().ReleaseRaceRenderObjects();
        Seam<IRenderer>::Get().ReleaseRaceRenderObjects();
        Seam<IRenderer>::Get().RaceEnded();
        Seam<IRenderer>::Get().ResetVisualTreatment(2);
        if (Seam<IOnline>::Get().IsGameActive())
            Seam<IOnline>::Get().ResetRaceState();
        Seam<ICameras>::Get().ResetCinematic();
        Seam<ICameras>::Get().ResetAnimation();
        engine.EndGameState();
        Seam<ICarRender>::Get().DeleteWorldObject();
        Seam<IWorld>::Get().StopConnectionServer();
        Seam<ICarRender>::Get().ReleaseCars();
        // The race and world resources below are released only after this wait, so the render
        // thread is not still drawing with them.
        Seam<IRenderer>::Get().WaitForRenderThread(0);
        Seam<IRenderWorld>::Get().ReleaseRaceResources();
        Seam<ICarRender>::Get().ReleaseWorldResources();
        Seam<IAudio>::Get().UnloadTrackAudio();
        engine.FreeEmptySlotPoolExpansions();
        engine.WaitForReads();
        // A looping benchmark keeps its run flag, so the next LoadGamePlay picks the quick game
        // again.
        if (!Seam<IShell>::Get().BenchmarkLooping())
            Seam<IShell>::Get().ClearBenchmarkRun();
        engine.LogChannel(0, 32, 10);
        Seam<IRenderer>::Get().ClearRenderFlag();
    }
};

// Expects UnloadTrackStage to have run: it frees the sections of a streamer that is already
// stopped. It undoes what the load list's region children brought in.
class UnloadRegionStage : public Stage {
public:
    explicit UnloadRegionStage(Stage* parent) : Stage("UnloadRegionStage", parent) {}
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        GameFlowState::Globals& state = GameFlowState::Get();
        SetPhase(GameFlowState::kUnloadingRegion);
        Seam<IRenderWorld>::Get().FreeStreamerSections();
        Seam<IRenderer>::Get().FreeRenderStore();
        Seam<IWorld>::Get().FreeWorldStore();
        // Drains the sound queue before its audio is unloaded. Each pass advances the sound by a
        // fixed 0.1 and services the file system, so pending work can finish while this thread
        // stays in the loop.
        while (Seam<IAudio>::Get().SoundQueueBusy()) {
            Seam<IAudio>::Get().UpdateSound(0.1f);
            engine.ServiceFileSystemFrame();
        }
        Seam<IAudio>::Get().UnloadFrontEndAndRegionAudio();
        Seam<IRenderWorld>::Get().UnloadSolidPack("GLOBAL\\HUDTEXRACE.BIN");
        Seam<IRenderWorld>::Get().UnloadSolidPack("GLOBAL\\HUDTEXSPLIT.BIN");
        // A list that never loaded (or lost a file) has null records here: nothing to wait for.
        for (QueuedFile** file : {&state.regionBundle, &state.inGameB, &state.inGameA}) {
            // The loop variable points at the slot in the globals, so writing null through it
            // clears the shared record, and a second unload skips the wait.
            if (*file != nullptr)
                engine.WaitForQueuedFile(*file);
            *file = nullptr;
        }
        Seam<IRenderWorld>::Get().MakeStreamerSpace(1);
        // Counterpart of the call with true in LoadInGameBundle.
        if (Seam<IFrontEnd>::Get().HasLanguageManager())
            Seam<IFrontEnd>::Get().LoadLanguageTexts(false);
        Seam<ICarRender>::Get().ReleaseCarRenderData();
        Seam<IRenderer>::Get().ReleaseRegionData();
        // The next load looks the region up afresh, so no stage should read the old name after its
        // data is released.
        state.region = nullptr;
        engine.FreeEmptySlotPoolExpansions();
        engine.CloseIdleFileHandles();
    }
};

} // namespace

void SetMissingRegionBundleHandler(MissingRegionBundleHandler handler)
{
    // Null restores the default handler, which keeps the pointer callable at all times.
    gMissingBundle = handler != nullptr ? handler : StopOnMissingBundle;
}

// LoadRegionInit must precede the bundle and streamer children, which read its region name, and
// LoadGamePlay comes last of the loading children because it needs the region and track in place.
LoadRegionAndTrackStage::LoadRegionAndTrackStage() : ListStage("LoadRegionAndTrackStage", kLoadRegionAndTrackScreen)
{
    AddChild<WaitForLoadingScreenStage>(this);
    AddChild<PreloadTextureLibraryStage>(this);
    AddChild<PreloadLoadingScreenStage>(this);
    AddChild<LoadRegionInit>(this);
    AddChild<LoadInGameBundle>(this);
    AddChild<LoadRegionBundle>(this);
    AddChild<LoadTrackStreamInit>(this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<LoadTrackResources>(this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<LoadGamePlay>(this);
    // These 20 frames still belong to the list, so its loading screen stays requested although the
    // phase is already in-game.
    AddChild<FrameDelayStage>(20, this);
}

UnLoadRegionAndTrackStage::UnLoadRegionAndTrackStage()
    : ListStage("UnLoadRegionAndTrackStage", kUnLoadRegionAndTrackScreen)
{
    // The track goes before the region: the streamer has to be stopped before its sections are
    // freed.
    AddChild<UnloadTrackStage>(this);
    AddChild<UnloadRegionStage>(this);
}

void UnLoadRegionAndTrackStage::Begin()
{
    Seam<ICameras>::Get().StopAnimationScene();
}

} // namespace GameFlow
