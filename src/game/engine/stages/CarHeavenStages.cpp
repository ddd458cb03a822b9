/*
 * Builds the two stage lists that bring the showroom in and take it out. Start constructs a list,
 * and its constructor adds the child stages in working order; a stage does its work in Begin, and
 * IsDone tells whether what it started has finished. The stages hold little state and act through
 * the garage, renderer, streamer, gameplay and online services. The unload stages also share the
 * showroom position in GameFlowState, written before the showroom is destroyed and read when track
 * streaming restarts, and several branch on whether an online game is active.
 */
#include "game/engine/stages/CarHeavenStages.h"

#include "game/audio/public/IAudio.h"
#include "game/data/public/IData.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/flow/GenericStages.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/engine/stages/StageTrace.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IGarage.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"

namespace GameFlow {
namespace {

using FlowHooks::EngineCore;
using FlowHooks::IEngineCore;

constexpr const char* kCustomizationTextures = "FRONTEND\\CUSTOMIZATIONTEXTURES.BUN";
constexpr const char* kOnlineGameRoomTextures = "FRONTEND\\ONLINEGAMEROOMTEXTURES.BUN";
constexpr const char* kLogoTextures = "FRONTEND\\LOGOTEXTURES.BUN";

// Each unload stage that needs this asks again when it begins, so the answer follows the online
// game's state at that moment and not at the list's start. With fromFrontEnd false the online
// service is not asked.
bool OnlineFromFrontEnd(bool fromFrontEnd)
{
    return fromFrontEnd && Seam<IOnline>::Get().IsGameActive();
}

// ---- the load list ----

class WaitForLoadingScreenStageCarHeaven : public Stage {
public:
    explicit WaitForLoadingScreenStageCarHeaven(Stage* parent) : Stage("WaitForLoadingScreenStageCarHeaven", parent) {}
    bool IsDone() override { return ReachedOrAbsent<IFrontEnd>(Seam<IFrontEnd>::Get().LoadingScreenUp()); }
};

// Overrides neither Begin nor IsDone; it only keeps its named place in the list.
class AllocateVinylMemory : public Stage {
public:
    explicit AllocateVinylMemory(Stage* parent) : Stage("AllocateVinylMemory", parent) {}
};

class LoadCarHeavenFEVault : public Stage {
public:
    explicit LoadCarHeavenFEVault(Stage* parent) : Stage("LoadCarHeavenFEVault", parent) {}
    // The stage passes itself as the callback's argument, so it must stay alive until VaultLoaded
    // has run. It makes no difference to IsDone whether the callback comes during Begin or some
    // frames later, since it only reads the flag.
    void Begin() override { Seam<IGarage>::Get().LoadFrontEndVault(VaultLoaded, this); }
    bool IsDone() override { return ReachedOrAbsent<IGarage>(loaded); }
    static void VaultLoaded(void* vault, void* stage)
    {
        (void)vault;
        static_cast<LoadCarHeavenFEVault*>(stage)->loaded = true;
    }
    bool loaded = false;
};

class LoadCarHeavenFETexturePack : public Stage {
public:
    // Any nonzero customization picks the customisation textures and 0 picks the online game
    // room's; the logo pack is loaded in both cases.
    LoadCarHeavenFETexturePack(int32_t customization, Stage* parent)
        : Stage("LoadCarHeavenFETexturePack", parent), mCustomization(customization)
    {
    }
    void Begin() override
    {
        IEngineCore& engine = EngineCore::Get();
        const char* screen = mCustomization != 0 ? kCustomizationTextures : kOnlineGameRoomTextures;
        Seam<IRenderer>::Get().WaitForRenderThread(0);
        // Added in 64 bits so that the sum cannot wrap: 6,000,000 and 500,000 bytes ask for
        // 6,500,000. Two sizes of at most 2,147,483,647 stay below the 32-bit limit, so the clamp
        // only matters if a size comes back negative and turns into a huge unsigned number.
        const uint64_t bytes = uint64_t(uint32_t(engine.FileSize(screen))) + uint32_t(engine.FileSize(kLogoTextures));
        Seam<IRenderWorld>::Get().MakeStreamerSpace(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes));
        // Space is made before either load is queued. No callbacks are given; IsDone polls the two
        // kept handles instead.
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
        IGarage& garage = Seam<IGarage>::Get();
        // An existing showroom is reused, so beginning this stage never makes a second one.
        if (!garage.ShowroomExists())
            garage.CreateShowroom();
        float position[3] = {};
        // Without a first player car the showroom keeps the position it already has, rather than
        // being moved to the zeros in the array.
        if (EngineCore::Get().FirstPlayerCarPosition(position))
            garage.SetShowroomCarPosition(position);
        Seam<IRenderer>::Get().WaitForRenderThread(0);
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
        // Camera-driven streaming goes on here, and LoadCarHeavenTrackStream turns it off again if
        // it finds its marker.
        Seam<IGameplay>::Get().SetCameraStreaming(true);
    }
    bool IsDone() override
    {
        // The showroom must be ready first; the online car is waited for only while an online game
        // is active, so offline play never hangs on it.
        if (!ReachedOrAbsent<IGarage>(Seam<IGarage>::Get().ShowroomReady()))
            return false;
        IOnline& online = Seam<IOnline>::Get();
        return !online.IsGameActive() || online.OnlineCarReady();
    }
};

class LoadCarHeavenTrackStream : public Stage {
public:
    explicit LoadCarHeavenTrackStream(Stage* parent) : Stage("LoadCarHeavenTrackStream", parent) {}
    void Begin() override
    {
        Seam<ICarRender>::Get().SetCarLoaderMode(0, false);
        float marker[3] = {};
        // With the marker found, streaming restarts at that fixed point and stops following the
        // camera. Without it, streaming stays with the camera as LoadCarHeavenCreate left it.
        if (Seam<IRenderWorld>::Get().FindTrackMarker("TrackMarkerFE", marker)) {
            Seam<IRenderWorld>::Get().RestartStreamingAt(marker[0], marker[1]);
            Seam<IGameplay>::Get().SetCameraStreaming(false);
        }
    }
    bool IsDone() override { return !TrackStreamerLoading(); }
};

// ---- the unload list ----

class UnloadingWaitForFECarToCompleteLoad : public Stage {
public:
    explicit UnloadingWaitForFECarToCompleteLoad(Stage* parent) : Stage("UnloadingWaitForFECarToCompleteLoad", parent) {}
    void Begin() override { Seam<IGarage>::Get().ClearCarLoaderPending(); }
    // No showroom means no car to wait for, so the stage is done at once.
    bool IsDone() override { return !Seam<IGarage>::Get().ShowroomExists() || Seam<IGarage>::Get().ShowroomCarReady(); }
};

class MaybeStartNewGame : public Stage {
public:
    explicit MaybeStartNewGame(Stage* parent) : Stage("MaybeStartNewGame", parent) {}
    void Begin() override
    {
        // The request is used up here; left set, the next unload list would add this stage again
        // and start another new game.
        Seam<IGameplay>::Get().ClearNewGameRequest();
        Seam<IGameplay>::Get().EnterCareerFromFrontEnd();
        Seam<IData>::Get().SetInt(kValueNewCareer, 1);
        Seam<IData>::Get().SetInt(kValueCareerTarget, DataInt(kValueCareerSource));
    }
};

// A stage built with the unload list's flag.
class FromFrontEndStage : public Stage {
public:
    FromFrontEndStage(const char* name, bool fromFrontEnd, Stage* parent) : Stage(name, parent), fromFrontEnd(fromFrontEnd) {}
    bool fromFrontEnd;
};

// Hands the car loader and the game phase back to the race. Offline, the player's chosen car is
// loaded into the showroom; in an online game started from the front end, the first player's
// vehicle mode is reset instead. Either way the list waits here until the car loader is idle.
class UnloadingCarHeavenWaitForCarLoader : public FromFrontEndStage {
public:
    UnloadingCarHeavenWaitForCarLoader(bool fromFrontEnd, Stage* parent)
        : FromFrontEndStage("UnloadingCarHeavenWaitForCarLoader", fromFrontEnd, parent)
    {
    }
    void Begin() override
    {
        Seam<IRenderer>::Get().WaitForRenderThread(0);
        Seam<IGameplay>::Get().SetCameraStreaming(false);
        GameFlowState::SetPhase(GameFlowState::kInGame);
        Seam<ICarRender>::Get().SetCarLoaderMode(2, false);
        if (!OnlineFromFrontEnd(fromFrontEnd)) {
            const int32_t car = DataInt(kValuePlayerCar, -1);
            // -1 stands for no car: nothing is loaded and the game room flag is left alone.
            if (car != -1) {
                Seam<IGarage>::Get().LoadShowroomCar(car);
                Seam<IOnline>::Get().ClearGameRoomFlag();
            }
        } else {
            Seam<IPhysics>::Get().ResetFirstPlayerVehicleMode();
        }
    }
    bool IsDone() override { return !Seam<ICarRender>::Get().CarLoaderBusy(); }
};

class UnloadingCarHeavenFinal : public Stage {
public:
    explicit UnloadingCarHeavenFinal(Stage* parent) : Stage("UnloadingCarHeavenFinal", parent) {}
    void Begin() override
    {
        GameFlowState::Globals& state = GameFlowState::Get();
        // The position has to be read before DestroyShowroom; UnloadingCarHeavenTrackStreamer
        // needs it after the showroom is gone.
        Seam<IGarage>::Get().GetShowroomPosition(&state.showroomX, &state.showroomY);
        state.showroomSaved = true;
        Seam<IGarage>::Get().DestroyShowroom();
        Seam<IGarage>::Get().UnloadFrontEndVault();
    }
};

class UnloadingCarHeavenFETextures : public Stage {
public:
    explicit UnloadingCarHeavenFETextures(Stage* parent) : Stage("UnloadingCarHeavenFETextures", parent) {}
    void Begin() override
    {
        Seam<IRenderer>::Get().WaitForRenderThread(0);
        // The unload list is not told which screen pack the load list chose, so both are looked up
        // along with the logos. A pack the loader does not know is skipped; for the others Begin
        // itself waits, so the stage needs no IsDone.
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
        // The online path starts no streaming of its own, but IsDone still waits for whatever the
        // streamer is loading.
        if (OnlineFromFrontEnd(fromFrontEnd))
            return;
        const GameFlowState::Globals& state = GameFlowState::Get();
        Seam<IGameplay>::Get().SetCameraStreaming(true);
        // The saved Y changes sign for the streamer: a showroom at (120, 45) restarts streaming at
        // (120, -45). The marker position used by the load list is passed unchanged.
        Seam<IRenderWorld>::Get().RestartStreamingAt(state.showroomX, -state.showroomY);
    }
    bool IsDone() override { return !TrackStreamerLoading(); }
};

// Ends the unload in one of two ways: an online game is sent a message that the showroom is gone,
// while otherwise the camera drives streaming again.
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
            Seam<IGameplay>::Get().SetCameraStreaming(true);
        }
    }
};

} // namespace

LoadCarHeavenStage* LoadCarHeavenStage::Start(int32_t customization)
{
    // The constructor registers the list in sInstance and the destructor clears it, so a second
    // Start answers null for as long as the first list object exists.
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
    // Must come before LoadCarHeavenTrackStream: this stage switches camera streaming on, and in
    // the other order it would undo the switch-off made at the marker.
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
    Seam<IFrontEnd>::Get().SetStateFlag(10, 1);
    if (sInstance != nullptr)
        return nullptr;
    return new UnLoadCarHeavenStage(fromFrontEnd);
}

UnLoadCarHeavenStage::UnLoadCarHeavenStage(bool fromFrontEnd) : ListStage("UnLoadCarHeavenStage", kCarHeavenScreen)
{
    sInstance = this;
    GameFlowState::Globals& state = GameFlowState::Get();
    // Clears what an earlier unload left behind; showroomSaved turns true again only when
    // UnloadingCarHeavenFinal has stored a new position.
    state.showroomX = 0.0f;
    state.showroomY = 0.0f;
    state.showroomSaved = false;
    AddChild<WaitForLoadingScreenStageCarHeaven>(this);
    AddChild<UnloadingWaitForFECarToCompleteLoad>(this);
    // Decided while the list is being built: a new game requested after this point does not add
    // the stage to this list.
    if (Seam<IGameplay>::Get().NewGameRequested()) {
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
    // The list object still exists during this last delay, so Start keeps answering null until it
    // is destroyed.
    AddChild<FrameDelayStage>(20, this);
}

UnLoadCarHeavenStage::~UnLoadCarHeavenStage()
{
    if (sInstance == this)
        sInstance = nullptr;
}

} // namespace GameFlow
