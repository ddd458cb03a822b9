#include "game/engine/stages/RegionStages.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/flow/GenericStages.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/services/AudioService.h"
#include "game/engine/services/OnlineService.h"
#include "game/engine/services/RenderWorldService.h"
#include "game/engine/services/RendererService.h"
#include "game/engine/stages/AudioHooks.h"
#include "game/engine/stages/CameraHooks.h"
#include "game/engine/stages/CarRenderHooks.h"
#include "game/engine/stages/DataHooks.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/FrontEndHooks.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/engine/stages/HudHooks.h"
#include "game/engine/stages/OnlineHooks.h"
#include "game/engine/stages/RenderWorldHooks.h"
#include "game/engine/stages/RendererHooks.h"
#include "game/engine/stages/ShellHooks.h"
#include "game/engine/stages/StageTrace.h"
#include "game/engine/stages/WorldHooks.h"
#include "host/Fatal.h"

#include <cstdio>

namespace GameFlow {
namespace {

using namespace FlowHooks;
using GameFlowState::SetPhase;

constexpr uint32_t kFrameBufferBytes = 0x700000;
constexpr uint32_t kInGameMemoryFileFlags = 4160;

void StopOnMissingBundle(const char* fileName)
{
    host::FatalStopf("LoadRegionBundle: the region bundle \"%s\" does not exist; the track cannot be loaded\n",
                     fileName);
}

MissingRegionBundleHandler gMissingBundle = StopOnMissingBundle;

// Formats a region file name; false when there is no region or the name does not fit.
bool FormatRegionFile(char (&out)[kRegionFileNameSize], const char* format, const char* region)
{
    if (region == nullptr)
        return false;
    const int n = std::snprintf(out, sizeof out, format, region);
    return n > 0 && unsigned(n) < sizeof out;
}

// ---- the load list ----

class WaitForLoadingScreenStage : public Stage {
public:
    explicit WaitForLoadingScreenStage(Stage* parent) : Stage("WaitForLoadingScreenStage", parent) {}
    bool IsDone() override
    {
        if (!FrontEnd::Get().LoadingScreenUp())
            return false;
        FrontEnd::Get().ClearHandOverFlag();
        return true;
    }
    void End() override { EventSys::Post<EMagicBlackCurtainOff>(0); }
};

// A stage whose load reports its completion by setting `loaded`.
class LoadFlagStage : public Stage {
public:
    using Stage::Stage;
    bool IsDone() override { return loaded; }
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
    void Begin() override { FrontEnd::Get().PreloadMovie("TextureLibrary", PreloadDone, this); }
};

class PreloadLoadingScreenStage : public LoadFlagStage {
public:
    explicit PreloadLoadingScreenStage(Stage* parent) : LoadFlagStage("PreloadLoadingScreenStage", parent) {}
    void Begin() override { FrontEnd::Get().PreloadMovie("LoadingScreen", PreloadDone, this); }
};

class LoadRegionInit : public Stage {
public:
    explicit LoadRegionInit(Stage* parent) : Stage("LoadRegionInit", parent) {}
    void Begin() override
    {
        GameFlowState::Globals& state = GameFlowState::Get();
        SetPhase(GameFlowState::kLoadingRegion);
        state.region = RenderWorld::Get().FindRaceRegion();
        EngineCore::Get().RecordMemoryState();
        state.inGameMemoryFile = EngineCore::Get().LoadMemoryFile("Global\\InGameMemoryFile.bin", kInGameMemoryFileFlags);
        World::Get().CreateWorldAttributes();
        const bool flag = Data::Get().GetValue(kValueLoadFlag) != 0;
        if (RenderWorld::Get().FrameBufferSize() != kFrameBufferBytes) {
            RenderWorld::Get().ReleaseFrameBuffers();
            RenderWorld::Get().SetupFrameBuffers(kFrameBufferBytes, 7);
        }
        CarRender::Get().SetCarLoaderMode(2, flag);
    }
};

class LoadInGameBundle : public LoadFlagStage {
public:
    explicit LoadInGameBundle(Stage* parent) : LoadFlagStage("LoadInGameBundle", parent) {}
    void Begin() override
    {
        GameFlowState::Globals& state = GameFlowState::Get();
        if (FrontEnd::Get().HasLanguageManager())
            FrontEnd::Get().LoadLanguageTexts(true);
        IEngineCore& engine = EngineCore::Get();
        state.inGameA = engine.StartResourceFile("Global\\InGameA.bun", 3, 0, 8192, "ResourcesGlobal", nullptr, nullptr);
        state.inGameB = engine.AddQueuedFile("GLOBAL\\INGAMEB.LZC", 3, 9, "ResourcesGlobal", FileDone, this);
        engine.SetResourceFileName(state.inGameB, "GLOBAL\\INGAMEB.BUN");
    }
};

class LoadRegionBundle : public LoadFlagStage {
public:
    explicit LoadRegionBundle(Stage* parent) : LoadFlagStage("LoadRegionBundle", parent) {}
    void Begin() override
    {
        char name[kRegionFileNameSize] = {};
        const char* region = GameFlowState::Get().region;
        if (!FormatRegionFile(name, "TRACKS\\%s.BUN", region) || !EngineCore::Get().FileExists(name)) {
            // Nothing is queued and the list holds here: it cannot go on without the bundle.
            mMissing = true;
            gMissingBundle(region != nullptr ? name : "(no region)");
            return;
        }
        GameFlowState::Get().regionBundle = EngineCore::Get().AddQueuedFile(name, 4, 1, "World", FileDone, this);
    }
    bool IsDone() override { return !mMissing && loaded; }
    void End() override { RenderWorld::Get().FinishRegionBundle(); }

private:
    bool mMissing = false;
};

class LoadTrackStreamInit : public Stage {
public:
    explicit LoadTrackStreamInit(Stage* parent) : Stage("LoadTrackStreamInit", parent) {}
    void Begin() override
    {
        char name[kRegionFileNameSize] = {};
        if (!FormatRegionFile(name, "TRACKS\\STREAM%s.BUN", GameFlowState::Get().region))
            name[0] = '\0';
        const bool flag = Data::Get().GetValue(kValueLoadFlag) != 0;
        RenderWorld::Get().InitTrackStreamer(name, flag);
    }
};

class LoadTrackResources : public Stage {
public:
    explicit LoadTrackResources(Stage* parent) : Stage("LoadTrackResources", parent) {}
    void Begin() override
    {
        SetPhase(GameFlowState::kLoadingTrack);
        GameFlowState::Get().region = RenderWorld::Get().FindRaceRegion();
    }
};

class LoadGamePlay : public Stage {
public:
    explicit LoadGamePlay(Stage* parent) : Stage("LoadGamePlay", parent) {}
    void Begin() override
    {
        IRenderWorld& world = RenderWorld::Get();
        Engine::RenderWorld::Get().PostLoadFixup();
        if (world.HasSceneryGroup("SCENERY_GROUP_DOOR"))
            world.EnableSceneryGroup("SCENERY_GROUP_DOOR");
        world.SelectLighting(world.TimeOfDay() == 1 ? "SUNSET" : "MIDDAY");
        World::Get().StartConnectionServer();
        World::Get().EnablePropGroups(0xFFFF);
        if (Renderer::Get().PropDetailOption() != 2)
            World::Get().DisablePropGroup(0x80000);
        CarRender::Get().ClearCarRenderTable();
        CarRender::Get().CreateWorldObject();
        const bool quick = Shell::Get().BenchmarkRun() || FrontEnd::Get().DeclinesMessage(1);
        EngineCore::Get().StartSimulation(UCrc32::HashString(quick ? "QuickGame" : "CareerGame"));
        Cameras::Get().StartAnimation();
        if (EngineCore::Get().CountPlayersOfKind() == 2)
            World::Get().DisablePropGroup(1);
        Renderer::Get().ResetVisualTreatment(0);
    }
    bool IsDone() override { return EngineCore::Get().SimulationState() > 1; }
    void End() override
    {
        IEngineCore& engine = EngineCore::Get();
        GameFlowState::Globals& state = GameFlowState::Get();
        Renderer::Get().GameplayLoaded();
        SetPhase(GameFlowState::kInGame);
        while (CarRender::Get().CarLoaderBusy()) {
            engine.Sleep(8);
            engine.ServiceQueuedFiles();
        }
        engine.FreeMemoryFile(state.inGameMemoryFile);
        state.inGameMemoryFile = nullptr;
        engine.StampWorldTimer();
        for (std::size_t i = 0; i < HudCount(); ++i)
            HudAt(i)->EnableInputQueue();
        engine.RecordRaceMemory(false);
        Renderer::Get().EnterRace();
        CarRender::Get().SunEnterRace();
    }
};

// ---- the unload list ----

class UnloadTrackStage : public Stage {
public:
    explicit UnloadTrackStage(Stage* parent) : Stage("UnloadTrackStage", parent) {}
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        SetPhase(GameFlowState::kUnloadingTrack);
        Audio::Get().ClearGameStateFlag(0);
        FrontEnd::Get().ResetInGameScreens();
        engine.RecordRaceMemory(true);
        RenderWorld::Get().StopTrackStreamer();
        Renderer::Get().ReleaseRaceRenderObjects();
        Renderer::Get().ReleaseRaceRenderObjects();
        Renderer::Get().RaceEnded();
        Renderer::Get().ResetVisualTreatment(2);
        if (Engine::Online::Get().IsGameActive())
            Online::Get().ResetRaceState();
        Cameras::Get().ResetCinematic();
        Cameras::Get().ResetAnimation();
        engine.EndGameState();
        CarRender::Get().DeleteWorldObject();
        CarRender::Get().ReleaseCars();
        Engine::Renderer::Get().WaitForRenderThread(0);
        RenderWorld::Get().ReleaseRaceResources();
        CarRender::Get().ReleaseWorldResources();
        Audio::Get().UnloadTrackAudio();
        engine.FreeEmptySlotPoolExpansions();
        engine.WaitForReads();
        if (!Shell::Get().BenchmarkLooping())
            Shell::Get().ClearBenchmarkRun();
        engine.LogChannel(0, 32, 10);
        Renderer::Get().ClearRenderFlag();
    }
};

class UnloadRegionStage : public Stage {
public:
    explicit UnloadRegionStage(Stage* parent) : Stage("UnloadRegionStage", parent) {}
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        GameFlowState::Globals& state = GameFlowState::Get();
        SetPhase(GameFlowState::kUnloadingRegion);
        RenderWorld::Get().FreeStreamerSections();
        Renderer::Get().FreeRenderStore();
        World::Get().FreeWorldStore();
        while (Audio::Get().SoundQueueBusy()) {
            Engine::Audio::Get().UpdateSound(0.1f);
            engine.ServiceFileSystemFrame();
        }
        Audio::Get().UnloadFrontEndAndRegionAudio();
        RenderWorld::Get().UnloadSolidPack("GLOBAL\\HUDTEXRACE.BIN");
        RenderWorld::Get().UnloadSolidPack("GLOBAL\\HUDTEXSPLIT.BIN");
        // A list that never loaded (or lost a file) has null records here: nothing to wait for.
        for (QueuedFile** file : {&state.regionBundle, &state.inGameB, &state.inGameA}) {
            if (*file != nullptr)
                engine.WaitForQueuedFile(*file);
            *file = nullptr;
        }
        RenderWorld::Get().MakeStreamerSpace(1);
        if (FrontEnd::Get().HasLanguageManager())
            FrontEnd::Get().LoadLanguageTexts(false);
        CarRender::Get().ReleaseCarRenderData();
        Renderer::Get().ReleaseRegionData();
        state.region = nullptr;
        engine.FreeEmptySlotPoolExpansions();
        engine.CloseIdleFileHandles();
    }
};

} // namespace

void SetMissingRegionBundleHandler(MissingRegionBundleHandler handler)
{
    gMissingBundle = handler != nullptr ? handler : StopOnMissingBundle;
}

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
    AddChild<FrameDelayStage>(20, this);
}

UnLoadRegionAndTrackStage::UnLoadRegionAndTrackStage()
    : ListStage("UnLoadRegionAndTrackStage", kUnLoadRegionAndTrackScreen)
{
    AddChild<UnloadTrackStage>(this);
    AddChild<UnloadRegionStage>(this);
}

void UnLoadRegionAndTrackStage::Begin()
{
    FlowHooks::Cameras::Get().StopAnimationScene();
}

} // namespace GameFlow
