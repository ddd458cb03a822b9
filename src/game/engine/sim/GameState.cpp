/*
 * Drives a game from its start into play. UpdateState walks through the start steps one at a time:
 * StepReady tells whether the current wait is over, and StepAction does the work of the step just
 * reached. Players and cars come first, then the audio and render commits with their waits, then
 * the gameplay activities. After the last step ShouldRun chooses between running and paused on
 * each call. The constructor makes the new game the one that IGameState::Get returns, and
 * mSlowMotion carries the return to full speed from one UpdateTimeScale call to the next.
 */
#include "game/engine/sim/GameState.h"

#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimConnection.h"
#include "game/engine/sim/SimServices.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "host/DebugOutput.h"

#include <new>

namespace {

IGameState* gGameState = nullptr;

template <class T>
Sim::IActivity* CreateGameState(Sim::Param)
{
    if (!Sim::Activity::CanCreate())
        return nullptr;
    T* state = new (std::nothrow) T;
    return state;
}

const Sim::ActivityFactory::Prototype gQuickGame("QuickGame", &CreateGameState<QuickGame>);
const Sim::ActivityFactory::Prototype gCareerGame("CareerGame", &CreateGameState<CareerGame>);

INIS* ActiveScene()
{
    return Seam<ICameras>::Get().PlayingScene();
}

// Every vehicle of list 1 whose object has interface I answers `ready`.
template <class I, class Ready>
bool PlayerVehiclesReady(Ready ready)
{
    // Vehicles without the interface are skipped, so an empty list or one with no such vehicle
    // counts as ready.
    for (int i = 0; i < VehicleList::Count(VEHICLE_PLAYERS); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_PLAYERS, i);
        if (I* side = FindSibling<I>(vehicle))
            if (!ready(side))
                return false;
    }
    return true;
}

std::string gSkippedWaits;

// Notes, once per process and wait, that a start step's wait ended at once.
void NoteSkippedWait(const char* what)
{
    // The texts are searched for within one joined string, so a text that is part of an earlier
    // one would count as already noted.
    if (gSkippedWaits.find(what) != std::string::npos)
        return;
    host::DebugOutput((std::string("nightrun: the game's start does not wait for ") + what + "\n").c_str());
    if (!gSkippedWaits.empty())
        gSkippedWaits += "; ";
    gSkippedWaits += what;
}

// Whether a car render peer can be opened at all: without one no car ever reports render-ready.
bool CarRenderInstalled()
{
    return Sim::IsConnectionClassRegistered(RenderConn::CarConnectionClass()) ||
           Sim::IsConnectionClassRegistered(RenderConn::HeliConnectionClass());
}

} // namespace

std::string Sim::DescribeSkippedStartWaits()
{
    return gSkippedWaits;
}

int32_t Sim::GameStateClassCount()
{
    return (gQuickGame.create != nullptr ? 1 : 0) + (gCareerGame.create != nullptr ? 1 : 0);
}

IGameState* IGameState::Get()
{
    return gGameState;
}

void IGameState::Set(IGameState* state)
{
    gGameState = state;
}

const char* const QuickGame::kGameplayActivities[11] = {
    "VehicleFactory", "AIAvoidableManager", "AICopManager", "AITrafficManager", "AIEncounterManager", "PathFinder",
    "GameplayActivity", "AIGps", "NISListenerActivity", "GameplaySystemManager", "GRaceNowManager",
};

QuickGame::QuickGame()
    : Sim::Activity(4), Sim::ITimeManager(AsObject()), Sim::IStateManager(AsObject()), IVehicleCache(AsObject()),
      IGameState(AsObject())
{
    IGameState::Set(this);
    mTask = AddTask(17, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    Seam<ICarRender>::Get().GetStartPosition(&mStartPosition, &mStartDirection);
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // An event that borrows the streamer's memory gets the borrower set instead of a stream
    // position.
    if (gameplay.HasCurrentEvent() && gameplay.CurrentEventBorrowsStreamerMemory())
        Seam<IRenderWorld>::Get().SetStreamerMemoryBorrower("QuickGame::QuickGame");
    else
        Sim::SetStream(mStartPosition, false);
}

QuickGame::~QuickGame()
{
    RemoveTask(mTask);
    // A later game may have replaced this one as the current state; its entry must survive this
    // destructor.
    if (IGameState::Get() == this)
        IGameState::Set(nullptr);
}

bool QuickGame::OnTask(int32_t task, float dt)
{
    (void)dt;
    // A zero id is refused even if mTask itself is zero.
    return task != 0 && task == mTask;
}

bool QuickGame::ShouldRun() const
{
    // Any single holder is enough to pause: a cop camera shot, a full-screen movie, a scene, the
    // game status, the gameplay manager or the pause state. They are asked afresh each time, so
    // play resumes once none of them objects.
    if (Seam<ICameras>::Get().IsCopCamShotActive())
        return false;
    if (Seam<IFrontEnd>::Get().IsFullScreenMoviePlaying())
        return false;
    if (INIS* scene = ActiveScene())
        if (!scene->IsSimulationAllowed() || scene->IsPlayingMovie())
            return false;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (IGameStatus* status = gameplay.GameStatus())
        if (status->IsSimulationHeld())
            return false;
    if (gameplay.IsManagerPaused())
        return false;
    return !GamePause::IsPausedForSim();
}

int32_t QuickGame::UpdateState(int32_t current)
{
    // At most one step passes per call. With mStartStep at 2, StepReady(2) waits for the sounds;
    // once it is true the count becomes 3 and StepAction(3) commits the render assets, which
    // StepReady(3) then waits for. The call that passes the last step still answers loading, and
    // the next one decides between running and paused.
    if ((current == Sim::kStateNone || current == Sim::kStateLoading) && mStartStep < kStartSteps) {
        if (StepReady(mStartStep)) {
            ++mStartStep;
            StepAction(mStartStep);
        }
        return Sim::kStateLoading;
    }
    return ShouldRun() ? Sim::kStateRunning : Sim::kStatePaused;
}

bool QuickGame::StepReady(int32_t countBefore)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    switch (countBefore) {
    case 0:
        // When the streamer had to wait, the check fails once and passes on the next tick.
        if (!mWaitedForStreamer && Seam<IRenderWorld>::Get().WaitForStreamerLoading()) {
            mWaitedForStreamer = true;
            return false;
        }
        return true;
    case 2: {
        // Follows the audio commit of step 2: the asset queue must be idle and each player vehicle
        // that has sounds must report them ready.
        IAudio& audio = Seam<IAudio>::Get();
        if (!audio.SoundSystemExists()) {
            NoteSkippedWait("the cars' sounds (no sound system exists)");
            return true;
        }
        return !audio.IsAssetQueueBusy() &&
               PlayerVehiclesReady<IAudible>([](IAudible* a) { return a->IsSoundReady(); });
    }
    case 3:
        if (!CarRenderInstalled()) {
            NoteSkippedWait("the cars to be render-ready (no car render connection is installed)");
            return true;
        }
        return PlayerVehiclesReady<IRenderable>([](IRenderable* r) { return r->IsRenderReady(); });
    case 6: {
        IGameStatus* status = gameplay.GameStatus();
        return status == nullptr || !status->IsWaitingForEvent();
    }
    case 7: {
        IGameStatus* status = gameplay.GameStatus();
        if (status != nullptr && status->IsWaitingForView())
            return false;
        float heat = 0.0f;
        // A current event rules out restoring a pursuit, and without a stored one there is nothing
        // to wait for.
        if (gameplay.HasCurrentEvent() || !gameplay.PursuitToRestore(&heat))
            return true;
        IAISystem& ai = Seam<IAISystem>::Get();
        if (!ai.HasCopManager())
            return true; // no cops to restore the pursuit with: the flag stays for a later game
        ai.SetPursuitTimer(false);
        // The heat is cut to a whole number, so 2.7 starts at 2. Until a pursuit is engaged this
        // step fails and the start is requested again on the next call; the stored pursuit is
        // cleared only after that, so it is not lost while waiting.
        ai.StartPursuitAtHeat(int(heat));
        if (!ai.HasEngagedPursuit())
            return false;
        gameplay.ClearPursuitToRestore();
        return true;
    }
    case 9: {
        INIS* scene = ActiveScene();
        return scene == nullptr || scene->IsSimulationAllowed();
    }
    default:
        return true;
    }
}

void QuickGame::StepAction(int32_t countAfter)
{
    switch (countAfter) {
    case 1:
        // The player must exist before the cars are spawned; the spawn goes ahead even when
        // CreatePlayers gives up early.
        CreatePlayers();
        Seam<IPlayerCarSpawner>::Get().SpawnRaceVehicles(mStartPosition, mStartDirection);
        break;
    case 2:
    case 6:
        EventSys::Post<ECommitAudioAssets>(0);
        break;
    case 3:
    case 7:
        EventSys::Post<ECommitRenderAssets>(0);
        break;
    case 4:
        CreateGameplayActivities();
        break;
    default:
        break;
    }
}

void QuickGame::CreatePlayers()
{
    Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("OnlineLocalPlayer"), Sim::Param{});
    if (entity == nullptr)
        return;
    IPlayer* player = FindSibling<IPlayer>(entity);
    if (player == nullptr)
        return;
    if (!Seam<IGameplay>::Installed()) {
        // Without the gameplay layer there is no opponent to bind the player to; the player still
        // drives with the front end's controller port, as a start wait on an absent subsystem
        // ends at once.
        static bool noted = false;
        if (!noted)
            host::DebugOutput("nightrun: the local player is bound to no opponent (no gameplay layer is installed)\n");
        noted = true;
    } else if (!Seam<IGameplay>::Get().BindLocalHumanOpponent(player)) {
        // A player that could not be bound keeps its entity but gets no controller port, index,
        // number or HUD type here.
        return;
    }
    player->SetControllerPort(Seam<IFrontEnd>::Get().GetControllerPort(0), true);
    player->SetPlayerIndex(0);
    player->SetPlayerNumber(1);
    player->SetHudType(1);
}

void QuickGame::CreateGameplayActivities()
{
    for (const char* name : kGameplayActivities) {
        Sim::Param param;
        param.typeKey = UCrc32::HashString(name);
        Sim::CreateActivity(param.typeKey, param);
    }
}

float QuickGame::UpdateTimeScale(float step, float current)
{
    // The camera's slowdown wins over everything else and is applied at once, with a floor of 0.01
    // so that time never quite stops. Clearing mSlowMotion here and for a scene means that time
    // afterwards returns to 1 in one jump instead of a ramp.
    float target = Seam<ICameras>::Get().GetCameraTimeFactor();
    if (target < 1.0f) {
        mSlowMotion = false;
        return target < 0.01f ? 0.01f : target;
    }
    if (ActiveScene() != nullptr) {
        mSlowMotion = false;
        return 1.0f;
    }
    float rate;
    IPlayer* first = FirstLocalPlayer();
    if (first != nullptr && first->IsSpeedBreakerOn()) {
        // Time slows by 2.0 per unit of step, so going from 1 to 0.25 takes 0.375 units. With step
        // 0.1 a scale of 0.4 would become 0.2 and is held at 0.25.
        mSlowMotion = true;
        target = 0.25f;
        rate = 2.0f;
    } else if (mSlowMotion && current < 1.0f) {
        // The breaker is off but its slowdown is not over: time recovers at 0.35 per unit, so step
        // 0.1 takes 0.25 to 0.285. Once current reaches 1 the last branch clears the flag.
        target = 1.0f;
        rate = 0.35f;
    } else {
        mSlowMotion = false;
        return 1.0f;
    }
    if (current == target)
        return current;
    if (current < target) {
        const float next = current + rate * step;
        return next >= target ? target : next;
    }
    const float next = current - rate * step;
    return next <= target ? target : next;
}

bool QuickGame::IsInputBlocked()
{
    // Input is therefore blocked during the whole start sequence and while the simulation is
    // paused.
    if (Sim::GetState() != Sim::kStateRunning)
        return true;
    if (INIS* scene = ActiveScene())
        if (!scene->IsPlayerInputAllowed())
            return true;
    if (LoadingMonitor::IsOn())
        return true;
    return GamePause::GetState().counter != 0;
}

int QuickGame::CanReleaseVehicle(const UCOM::IUnknown* vehicle)
{
    for (int i = 0; i < PlayerList::Count(PLAYER_ALL); ++i) {
        ISimable* car = PlayerList::At(PLAYER_ALL, i)->GetSimable();
        // The two pointers are of different interface types, so object identity is compared rather
        // than addresses. A vehicle in use by any player, local or not, may not be released.
        if (car != nullptr && Sim::SameObject(car, vehicle))
            return 0;
    }
    return 1;
}

void QuickGame::ResetSlowMotion()
{
    IPlayer* first = PlayerList::First(PLAYER_LOCAL);
    // The call is a toggle, so it must be made only while the breaker is on, or it would switch it
    // on.
    if (first != nullptr && first->IsSpeedBreakerOn())
        first->ToggleSpeedBreaker();
    // Without the flag the next UpdateTimeScale skips the slow recovery and goes straight to 1,
    // unless the camera slows time.
    mSlowMotion = false;
}
