#include "game/engine/stages/CarHeavenStages.h"

#include "game/engine/events/PellianSystem.h"
#include "game/engine/flow/GenericStages.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/services/AudioService.h"
#include "game/engine/services/OnlineService.h"
#include "game/engine/services/RenderWorldService.h"
#include "game/engine/services/RendererService.h"
#include "game/engine/stages/CarRenderHooks.h"
#include "game/engine/stages/DataHooks.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/FrontEndHooks.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/engine/stages/GameplayHooks.h"
#include "game/engine/stages/GarageHooks.h"
#include "game/engine/stages/OnlineHooks.h"
#include "game/engine/stages/PhysicsHooks.h"
#include "game/engine/stages/RenderWorldHooks.h"
#include "game/engine/stages/RendererHooks.h"
#include "game/engine/stages/StageTrace.h"

namespace GameFlow {
namespace {

using namespace FlowHooks;

constexpr const char* kCustomizationTextures = "FRONTEND\\CUSTOMIZATIONTEXTURES.BUN";
constexpr const char* kOnlineGameRoomTextures = "FRONTEND\\ONLINEGAMEROOMTEXTURES.BUN";
constexpr const char* kLogoTextures = "FRONTEND\\LOGOTEXTURES.BUN";

bool OnlineFromFrontEnd(bool fromFrontEnd)
{
    return fromFrontEnd && Engine::Online::Get().IsGameActive();
}

// ---- the load list ----

class WaitForLoadingScreenStageCarHeaven : public Stage {
public:
    explicit WaitForLoadingScreenStageCarHeaven(Stage* parent) : Stage("WaitForLoadingScreenStageCarHeaven", parent) {}
    bool IsDone() override { return FrontEnd::Get().LoadingScreenUp(); }
};

class AllocateVinylMemory : public Stage {
public:
    explicit AllocateVinylMemory(Stage* parent) : Stage("AllocateVinylMemory", parent) {}
};

class LoadCarHeavenFEVault : public Stage {
public:
    explicit LoadCarHeavenFEVault(Stage* parent) : Stage("LoadCarHeavenFEVault", parent) {}
    void Begin() override { Garage::Get().LoadFrontEndVault(VaultLoaded, this); }
    bool IsDone() override { return loaded; }
    static void VaultLoaded(void* vault, void* stage)
    {
        (void)vault;
        static_cast<LoadCarHeavenFEVault*>(stage)->loaded = true;
    }
    bool loaded = false;
};

class LoadCarHeavenFETexturePack : public Stage {
public:
    LoadCarHeavenFETexturePack(int32_t customization, Stage* parent)
        : Stage("LoadCarHeavenFETexturePack", parent), mCustomization(customization)
    {
    }
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        const char* screen = mCustomization != 0 ? kCustomizationTextures : kOnlineGameRoomTextures;
        Engine::Renderer::Get().WaitForRenderThread(0);
        const uint64_t bytes = uint64_t(uint32_t(engine.FileSize(screen))) + uint32_t(engine.FileSize(kLogoTextures));
        RenderWorld::Get().MakeStreamerSpace(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes));
        mScreenFile = engine.StartResourceFile(screen, 2, 1, 8263, "FE", nullptr, nullptr);
        mLogoFile = engine.StartResourceFile(kLogoTextures, 2, 1, 8263, "FE", nullptr, nullptr);
    }
    bool IsDone() override
    {
        return EngineCore::Get().IsResourceFileLoaded(mScreenFile) && EngineCore::Get().IsResourceFileLoaded(mLogoFile);
    }

private:
    QueuedFile* mScreenFile = nullptr;
    QueuedFile* mLogoFile = nullptr;
    int32_t mCustomization;
};

class LoadCarHeavenCreate : public Stage {
public:
    explicit LoadCarHeavenCreate(Stage* parent) : Stage("LoadCarHeavenCreate", parent) {}
    void Begin() override
    {
        IGarage& garage = Garage::Get();
        if (!garage.ShowroomExists())
            garage.CreateShowroom();
        float position[3] = {};
        if (EngineCore::Get().FirstPlayerCarPosition(position))
            garage.SetShowroomCarPosition(position);
        Engine::Renderer::Get().WaitForRenderThread(0);
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
        Gameplay::Get().SetCameraStreaming(true);
    }
    bool IsDone() override
    {
        if (!Garage::Get().ShowroomReady())
            return false;
        return !(Engine::Online::Get().IsGameActive() && !Online::Get().OnlineCarReady());
    }
};

class LoadCarHeavenTrackStream : public Stage {
public:
    explicit LoadCarHeavenTrackStream(Stage* parent) : Stage("LoadCarHeavenTrackStream", parent) {}
    void Begin() override
    {
        CarRender::Get().SetCarLoaderMode(0, false);
        float marker[3] = {};
        if (RenderWorld::Get().FindTrackMarker("TrackMarkerFE", marker)) {
            RenderWorld::Get().RestartStreamingAt(marker[0], marker[1]);
            Gameplay::Get().SetCameraStreaming(false);
        }
    }
    bool IsDone() override { return !TrackStreamerLoading(); }
};

// ---- the unload list ----

class UnloadingWaitForFECarToCompleteLoad : public Stage {
public:
    explicit UnloadingWaitForFECarToCompleteLoad(Stage* parent) : Stage("UnloadingWaitForFECarToCompleteLoad", parent) {}
    void Begin() override { Garage::Get().ClearCarLoaderPending(); }
    bool IsDone() override { return !Garage::Get().ShowroomExists() || Garage::Get().ShowroomCarReady(); }
};

class MaybeStartNewGame : public Stage {
public:
    explicit MaybeStartNewGame(Stage* parent) : Stage("MaybeStartNewGame", parent) {}
    void Begin() override
    {
        Gameplay::Get().ClearNewGameRequest();
        Gameplay::Get().EnterCareerFromFrontEnd();
        Data::Get().SetValue(kValueNewCareer, 1);
        Data::Get().SetValue(kValueCareerTarget, Data::Get().GetValue(kValueCareerSource));
    }
};

// A stage built with the unload list's flag.
class FromFrontEndStage : public Stage {
public:
    FromFrontEndStage(const char* name, bool fromFrontEnd, Stage* parent) : Stage(name, parent), fromFrontEnd(fromFrontEnd) {}
    bool fromFrontEnd;
};

class UnloadingCarHeavenWaitForCarLoader : public FromFrontEndStage {
public:
    UnloadingCarHeavenWaitForCarLoader(bool fromFrontEnd, Stage* parent)
        : FromFrontEndStage("UnloadingCarHeavenWaitForCarLoader", fromFrontEnd, parent)
    {
    }
    void Begin() override
    {
        Engine::Renderer::Get().WaitForRenderThread(0);
        Gameplay::Get().SetCameraStreaming(false);
        GameFlowState::SetPhase(GameFlowState::kInGame);
        CarRender::Get().SetCarLoaderMode(2, false);
        if (!OnlineFromFrontEnd(fromFrontEnd)) {
            const int32_t car = Data::Get().GetValue(kValuePlayerCar);
            if (car != -1) {
                Garage::Get().LoadShowroomCar(car);
                Online::Get().ClearGameRoomFlag();
            }
        } else {
            Physics::Get().ResetFirstPlayerVehicleMode();
        }
    }
    bool IsDone() override { return !CarRender::Get().CarLoaderBusy(); }
};

class UnloadingCarHeavenFinal : public Stage {
public:
    explicit UnloadingCarHeavenFinal(Stage* parent) : Stage("UnloadingCarHeavenFinal", parent) {}
    void Begin() override
    {
        GameFlowState::Globals& state = GameFlowState::Get();
        Garage::Get().GetShowroomPosition(&state.showroomX, &state.showroomY);
        state.showroomSaved = true;
        Garage::Get().DestroyShowroom();
        Garage::Get().UnloadFrontEndVault();
    }
};

class UnloadingCarHeavenFETextures : public Stage {
public:
    explicit UnloadingCarHeavenFETextures(Stage* parent) : Stage("UnloadingCarHeavenFETextures", parent) {}
    void Begin() override
    {
        Engine::Renderer::Get().WaitForRenderThread(0);
        for (const char* name : {kCustomizationTextures, kLogoTextures, kOnlineGameRoomTextures}) {
            if (QueuedFile* file = EngineCore::Get().FindResourceFile(name))
                EngineCore::Get().WaitForQueuedFile(file);
        }
    }
};

class UnloadingCarHeavenTrackStreamer : public FromFrontEndStage {
public:
    UnloadingCarHeavenTrackStreamer(bool fromFrontEnd, Stage* parent)
        : FromFrontEndStage("UnloadingCarHeavenTrackStreamer", fromFrontEnd, parent)
    {
    }
    void Begin() override
    {
        if (OnlineFromFrontEnd(fromFrontEnd))
            return;
        const GameFlowState::Globals& state = GameFlowState::Get();
        Gameplay::Get().SetCameraStreaming(true);
        RenderWorld::Get().RestartStreamingAt(state.showroomX, -state.showroomY);
    }
    bool IsDone() override { return !TrackStreamerLoading(); }
};

class FinalCleanUp : public FromFrontEndStage {
public:
    FinalCleanUp(bool fromFrontEnd, Stage* parent) : FromFrontEndStage("FinalCleanUp", fromFrontEnd, parent) {}
    void Begin() override
    {
        if (OnlineFromFrontEnd(fromFrontEnd)) {
            MCarHeavenUnloaded message{};
            message.header.type = kMCarHeavenUnloadedType;
            message.header.size = sizeof message;
            message.header.filter = 0;
            Pellian::PortMessage::Send(&message.header, kCarHeavenUnloadedPort, 0);
        } else {
            Gameplay::Get().SetCameraStreaming(true);
        }
    }
};

} // namespace

LoadCarHeavenStage* LoadCarHeavenStage::Start(int32_t customization)
{
    if (sInstance != nullptr)
        return nullptr;
    return new LoadCarHeavenStage(customization);
}

LoadCarHeavenStage::LoadCarHeavenStage(int32_t customization) : ListStage("LoadCarHeavenStage", kCarHeavenScreen)
{
    sInstance = this;
    AddChild<WaitForLoadingScreenStageCarHeaven>(this);
    AddChild<AllocateVinylMemory>(this);
    AddChild<LoadCarHeavenFEVault>(this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<LoadCarHeavenFETexturePack>(customization, this);
    AddChild<LoadCarHeavenCreate>(this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<LoadCarHeavenTrackStream>(this);
}

LoadCarHeavenStage::~LoadCarHeavenStage()
{
    if (sInstance == this)
        sInstance = nullptr;
}

UnLoadCarHeavenStage* UnLoadCarHeavenStage::Start(bool fromFrontEnd)
{
    FrontEnd::Get().SetStateFlag(10, 1);
    if (sInstance != nullptr)
        return nullptr;
    return new UnLoadCarHeavenStage(fromFrontEnd);
}

UnLoadCarHeavenStage::UnLoadCarHeavenStage(bool fromFrontEnd) : ListStage("UnLoadCarHeavenStage", kCarHeavenScreen)
{
    sInstance = this;
    GameFlowState::Globals& state = GameFlowState::Get();
    state.showroomX = 0.0f;
    state.showroomY = 0.0f;
    state.showroomSaved = false;
    AddChild<WaitForLoadingScreenStageCarHeaven>(this);
    AddChild<UnloadingWaitForFECarToCompleteLoad>(this);
    if (Gameplay::Get().NewGameRequested()) {
        AddChild<MaybeStartNewGame>(this);
        AddChild<FrameDelayStage>(1, this);
    }
    AddChild<UnloadingCarHeavenWaitForCarLoader>(fromFrontEnd, this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<UnloadingCarHeavenFinal>(this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<UnloadingCarHeavenFETextures>(this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<UnloadingCarHeavenTrackStreamer>(fromFrontEnd, this);
    AddChild<FrameDelayStage>(1, this);
    AddChild<FinalCleanUp>(fromFrontEnd, this);
    AddChild<FrameDelayStage>(20, this);
}

UnLoadCarHeavenStage::~UnLoadCarHeavenStage()
{
    if (sInstance == this)
        sInstance = nullptr;
}

} // namespace GameFlow
