// Script functions that end a race and move the game along: leaving the race, the post-race flow
// and its screens, pausing, reloading, and what kind of game runs.
#include "game/ai/public/AITarget.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/script/natives/NativeSupport.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/render/public/IRenderer.h"

namespace GameCore::Lua::Natives {

namespace {

// Carries a race from its end to what follows, through messages to the gameplay port, events on
// queue 0 and direct calls to the gameplay manager. EnterPostRaceFlow is the main path: it
// announces the flow at once, stops the race through AbandonRace, requests an outro, then either
// signals that the outro is ready or posts the results screen. The unlock and completion queries
// turn a script instance into event parameters and test bits of the race entry stored under the
// event's key.
constexpr int kCareerMode = 3;
constexpr int kTrigger = 4;
constexpr uint32_t kTargetEvent = 0x277566F3;
constexpr uint32_t kReasonBusted = 138;
constexpr uint32_t kReasonDestroyed = 42;
constexpr int kEventTypeDestroyable = 5;
constexpr uint32_t kDisconnectedOnline = 4;
constexpr int kSplitScreenStart = 1;

// Sends a field-less message to the gameplay port, queued or at once.
template <typename M>
void SendToGameplay(bool queued)
{
    // SendNow delivers before it returns, so the caller's next step sees its effects; Send leaves
    // the message for the next pump of queue 0.
    M message;
    if (queued)
        Pellian::PortMessage::Send(&message.header, PostOffice::kGameplayPort, 0);
    else
        Pellian::PortMessage::SendNow(&message.header, PostOffice::kGameplayPort);
}

} // namespace

void AbandonRace()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    if (race == nullptr)
        return;
    race->StopMasterTimer();
    race->SetNextCheckpointPos(nullptr);
    race->ClearCheckpoints();
    gameplay.ReleaseEventScopedLists();
    // The count is read once, before any car quits, so the walk keeps to the starting count; a
    // null record is skipped.
    const int count = race->GetRacerCount();
    for (int i = 0; i < count; ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        if (racer == nullptr)
            continue;
        racer->SetCameraDetached(false);
        ISimable* object = racer->GetSimable();
        if (IRacer* car = object != nullptr ? FindSibling<IRacer>(object) : nullptr)
            car->QuitRace();
    }
}

void EnterPostRaceFlow()
{
    // Sent at once so that it is handled while the race still stands; queued, it would arrive
    // after AbandonRace has stopped the timer and cleared the checkpoints.
    SendToGameplay<Messages::MEnterPostRaceFlow>(false);
    AbandonRace();
    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (IRaceStatus* race = gameplay.RaceStatus()) {
        const bool won = race->LocalPlayerWon();
        const bool second = race->GetPostRaceFlag();
        GRaceParameters* parameters = race->GetRaceParameters();
        int kind = 1;
        if (won) {
            // The outro kind is 1 for a loss whatever the flag says, 4 for a win without the flag
            // and 8 for a win with it.
            kind = second ? 8 : 4;
            if (FirstLocalPlayer() != nullptr)
                gameplay.NotifyWin(0.0f, 23, 1);
        }
        gameplay.RequestOutro(kind, parameters != nullptr ? parameters->GetCollectionKey() : 0u);
    }
    GEvent* event = gameplay.CurrentHubEvent();
    // The results screen is skipped only for an event with two or more activities that wants an
    // outro; with one activity, or no event, the results are posted below.
    if (event != nullptr && event->GetActivityCount() > 1 && event->WantsOutro()) {
        SendToGameplay<Messages::MFlowReadyForOutro>(true);
        return;
    }
    EventSys::Post<EShowResults>(0, kRaceResults);
}

void FinalizeScores() { Seam<IGameplay>::Get().FinalizeObserverScores(); }

bool IsSplitScreen() { return Sim::GetStartMode() == kSplitScreenStart; }

bool IsCareerMode()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr && race->GetPlayMode() == kCareerMode;
}

void ShowRaceOverSummary()
{
    IPlayer* player = FirstLocalPlayer();
    if (IsSplitScreen() || player == nullptr)
        return;
    EventSys::Post<EShowRaceOverMessage>(0, player, 0);
}

void YouWon()
{
    if (IsCareerMode())
        EventSys::Post<EQuitToFE>(0, 2u, 0u);
}

void ShowPostRaceScreen() { EventSys::Post<EShowResults>(0, kRaceResults); }

void ShowAcquisitionScreen() { SendToGameplay<Messages::MFlowReadyForOutro>(true); }

void ShowPauseMenu() { EventSys::Post<EPause>(0, 0u, uint8_t(0)); }

void ReloadWorld(GRuntimeInstance* instance)
{
    // The event carries the key, not the pointer, so the instance need not outlive this call.
    if (instance != nullptr)
        EventSys::Post<EReloadGame>(0, instance->GetKey());
}

void PlayTutorial() { SendToGameplay<Messages::MNotifyMovieFinished>(true); }

// The event parameters with the instance's key, or null.
static GRaceParameters* EventParametersOf(GRuntimeInstance* instance)
{
    // The lookup uses the instance's own key, but race entry bits are kept under GetEventKey of
    // the result, so callers take the key from there.
    return instance != nullptr ? Seam<IGameplay>::Get().FindEventParameters(instance->GetKey()) : nullptr;
}

void UnlockRace(GRuntimeInstance* instance)
{
    GRaceParameters* event = EventParametersOf(instance);
    if (event == nullptr)
        return;
    // An event that suppresses the newly unlocked mark is still unlocked; it just lacks the second
    // bit.
    uint32_t bits = kEntryUnlocked;
    if (!event->SuppressesNewlyUnlocked())
        bits |= kEntryNewlyUnlocked;
    Seam<IGameplay>::Get().AddRaceEntryBits(event->GetEventKey(), bits);
    IPlayer* player = FirstLocalPlayer();
    UCOM::Object* hudObject = player != nullptr ? player->GetHud() : nullptr;
    // Refreshed after the bits are added, so the HUD can read the new state. A missing player, HUD
    // object or IHud skips the refresh, but the unlock stands.
    if (IHud* hud = hudObject != nullptr ? FindOn<IHud>(hudObject) : nullptr)
        hud->Refresh(player);
}

bool IsRaceUnlocked(GRuntimeInstance* instance)
{
    GRaceParameters* event = EventParametersOf(instance);
    if (event == nullptr)
        return false;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const uint32_t key = event->GetEventKey();
    // An entry whose key has no race parameters counts as locked even with the bit set.
    return (gameplay.RaceEntryBits(key) & kEntryUnlocked) != 0 && gameplay.GetRaceParameters(key) != nullptr;
}

bool IsTargetRaceUnlocked(GRuntimeInstance* instance)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    GRuntimeInstance* trigger = instance != nullptr ? gameplay.FindRuntimeInstanceOfKind(instance->GetKey(), kTrigger)
                                                    : nullptr;
    if (trigger == nullptr)
        return false;
    // The instance leads to the race in two steps: its trigger's attribute holds the target
    // event's key, and that key finds the event. A key of 0 means no target.
    const uint32_t target = uint32_t(trigger->GetIntAttribute(kTargetEvent));
    GRaceParameters* event = target != 0 ? gameplay.FindEventParameters(target) : nullptr;
    if (event == nullptr)
        return false;
    const uint32_t key = event->GetEventKey();
    return (gameplay.RaceEntryBits(key) & kEntryUnlocked) != 0 && gameplay.GetRaceParameters(key) != nullptr;
}

void RaceDone()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (IRaceStatus* race = gameplay.RaceStatus()) {
        for (int i = 0; i < race->GetRacerCount(); ++i) {
            IRacerInfo* racer = race->GetRacer(i);
            ISimable* object = racer != nullptr ? racer->GetSimable() : nullptr;
            // Player vehicles are passed over; the others have their AI target cleared if they
            // have one.
            if (object == nullptr || object->IsPlayer())
                continue;
            if (IVehicleAI* ai = FindSibling<IVehicleAI>(object))
                if (AITarget* target = ai->GetTarget())
                    target->Clear();
        }
    }
    // Runs even when there is no race status.
    gameplay.EndObserverRace();
}

void PlayFinishCamera(const char* ignored, const char* scene)
{
    (void)ignored;
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race != nullptr) {
        IPlayer* player = FirstLocalPlayer();
        IRacerInfo* racer = player != nullptr ? race->GetRacerInfo(player->GetSimable()) : nullptr;
        const bool busted = race->HasCops() && racer != nullptr && racer->HasFlags(kReasonBusted);
        // Tested before the busted case, so a racer with both reasons in this event type gets the
        // completion message. With neither, or with no race at all, the finish camera plays.
        if (race->GetEventType() == kEventTypeDestroyable && racer != nullptr && racer->HasFlags(kReasonDestroyed)) {
            // The scene name outlives the script: the message carries the text store's copy.
            Messages::MNISComplete complete;
            const char* kept = InternScriptText(scene != nullptr ? scene : "");
            complete.fNISName = kept != nullptr ? kept : "";
            complete.fSceneType = 0;
            Pellian::PortMessage::Send(&complete.header, PostOffice::kGameplayPort, 0);
            return;
        }
        if (busted)
            return;
    }
    NISPlay(nullptr, "(Automatic)", "FinishCam", 0, "", "");
}

void ShowPostEventScreen()
{
    // Tests a single bit: mode 5 contains 4 and shows nothing, while mode 3 does not and posts the
    // results.
    if ((Seam<IGameplay>::Get().MessageAdapterMode() & kDisconnectedOnline) != 0)
        return;
    EventSys::Post<EShowResults>(0, kPostEventResults);
}

bool IsOnlineGame() { return IsOnline(); }

bool ShowOnlinePostRaceScreen() { return IsOnline(); }

void JumpToCarLot() { Seam<IRenderer>::Get().SetEnvironmentSetting(2, 0.0f); }

void StartRaceFromInGame(const char* name)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    if (game == nullptr || game->GetEventMode() != 0 || name == nullptr)
        return;
    const uint32_t key = Attrib::StringToKey(name);
    GRaceParameters* parameters = gameplay.GetRaceParameters(key);
    if (parameters == nullptr)
        return;
    IRaceStatus* race = gameplay.RaceStatus();
    if (race != nullptr && race->GetOnlineFlag())
        parameters->PrepareOnline();
    // The order is fixed: online preparation, when the race's online flag is set, comes before the
    // general one, and both come before the manager starts the event by key.
    parameters->PrepareForStart();
    // The gameplay manager makes the event's data resident and starts its activity afresh.
    gameplay.StartEventFromInGame(key);
}

bool IsRaceCompleted(GRuntimeInstance* instance)
{
    GRaceParameters* event = EventParametersOf(instance);
    // Tests the career completion bit alone, so an event that is merely unlocked gives false, as
    // does an instance without an event.
    return event != nullptr && (Seam<IGameplay>::Get().RaceEntryBits(event->GetEventKey()) & kEntryCompletedInCareer) != 0;
}

bool SkipCareerIntro() { return Seam<IGameplay>::Get().SkipCareerIntroFlag(); }

} // namespace GameCore::Lua::Natives
