// The race event as the game status and the scripts drive it: the race status's IEventStatus side
// (begin, loading, race start, end) and the phases Prepare, Finish and Cleanup.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/racestatus/GRaceGrid.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>

namespace {

namespace FlowMsg = GameCore::Lua::Messages;

constexpr uint32_t kFlowGameplayPort = GameCore::Lua::PostOffice::kGameplayPort;
constexpr uint32_t kFlowVehicleCachePort = UCrc32::Constant("VehicleCache");
// The flush mode of the vehicle cache when a race is prepared.
constexpr uint32_t kFlowPrepareFlushMode = 265;
// The adapter mode flags with which the peers decide the grid: online and disconnected.
constexpr uint32_t kFlowAdapterOnline = 2;
constexpr uint32_t kFlowAdapterDisconnected = 4;
// The event's racing group size (an int attribute): racers of another group are ghosts.
constexpr uint32_t kFlowGroupSizeKey = UCrc32::Constant("RacingGroupSize");
// The play mode of free roaming after an event.
constexpr int kFlowRoamingPlayMode = 3;

GRaceServices& FlowServices() { return GRaceServices::Get(); }
GRaceEventServices& EventServices() { return GRaceEventServices::Get(); }

// True when either adapter flag is set, so a mode of 2, 4 or 6 counts and a mode of 1 does not.
bool FlowPeersDecide()
{
    const uint32_t mode = EventServices().GetAdapterMode();
    return (mode & (kFlowAdapterOnline | kFlowAdapterDisconnected)) != 0;
}

// The opponent of the first local player (the local human opponent of player 0, else the first
// local human one), or null.
GIOpponent* FlowPlayerOpponent(GOpponentManager& manager)
{
    // Sized to the whole pool, so the returned count never needs more room than the array has.
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager.GetOpponents(all, GOpponentManager::kPoolSize);
    GIOpponent* first = nullptr;
    for (int i = 0; i < count; ++i) {
        GILocalHumanOpponent* human = OpponentInterface<GILocalHumanOpponent>(all[i]);
        if (human == nullptr)
            continue;
        // Player 0 wins wherever it stands in the list. Another local human is only remembered,
        // and returned once the whole list has been searched.
        if (human->GetPlayerIndex() == 0)
            return all[i];
        if (first == nullptr)
            first = all[i];
    }
    return first;
}

} // namespace

// ---- IEventStatus ----

void GRaceStatus::BeginEvent(GRuntimeInstance* raceActivity)
{
    mSequenceOwner = raceActivity;
    GRaceEventServices& events = EventServices();
    // Without an activity the parameters are null and the rest still runs: the cast below then
    // yields null and leaves the event name alone, while the hub is still asked to fill the
    // settings.
    IEventParameters* parameters =
        raceActivity != nullptr ? events.FindEventParameters(raceActivity->GetKey()) : nullptr;
    SetEventParameters(parameters);
    // The race type is read only after the new parameters have been set.
    events.CreateObserver(GetRaceType());
    if (auto* race = dynamic_cast<GRaceParameters*>(parameters))
        events.SetCurrentEventName(race->GetEventName());
    events.FillHubSettings(parameters, &mSettings);
}

bool GRaceStatus::IsAudioLoading()
{
    // One racer that is not ready is enough to report loading; with no racers the answer is false.
    for (int i = 0; i < mRacerCount; ++i)
        if (!EventServices().IsAudioReady(mRacers[i].GetHandle()))
            return true;
    return false;
}

bool GRaceStatus::IsRenderLoading()
{
    for (int i = 0; i < mRacerCount; ++i)
        if (!EventServices().IsRenderReady(mRacers[i].GetHandle()))
            return true;
    return false;
}

bool GRaceStatus::IsLoading()
{
    // Evaluated left to right, so the cached vehicles are asked about only once every racer's
    // sound and render are ready.
    return IsAudioLoading() || IsRenderLoading() || !EventServices().AreCachedVehiclesLoaded();
}

// Starts the wait that UpdateLoadComplete ends. Nothing is announced here even if everything is
// already loaded; the pending flag leaves the message to a later update.
void GRaceStatus::BeginLoadWait()
{
    GRaceEventServices& events = EventServices();
    const bool waited = events.WaitForStreamer();
    // A second wait is made only if the first one had to service sections, nothing else is still
    // loading and the streamer asks for more.
    if (waited && !IsLoading() && !events.IsCopManagerBusy() && events.StreamerNeedsService())
        events.WaitForStreamer();
    mLoadCompletePending = 1;
}

bool GRaceStatus::IsRacer(ISimable* object)
{
    for (int i = 0; i < mRacerCount; ++i) {
        ISimable* racer = FlowServices().Resolve(mRacers[i].GetHandle());
        if (Sim::SameObject(racer, object))
            return true;
    }
    return false;
}

void GRaceStatus::BeginRace()
{
    ResetTimers();
    // Rearms Finish, which sends the won or lost stimulus once and then holds it back until this
    // flag is cleared again.
    mFinishStimulusSent = 0;
    mRestartAllowed = 1;
    GRaceEventServices& events = EventServices();
    events.SwitchOffSpeedBreakers();
    // A snapshot of the checkpoints enabled at the start; triggers switched later do not change it
    // here.
    mActiveCheckpointCount = events.CountEnabledCheckpoints();
    FlowMsg::MNotifyRaceStarted m;
    FlowServices().Post(&m.header, kFlowGameplayPort);
    events.NotifyObserversRaceStarted();
}

void GRaceStatus::EndEvent()
{
    GRaceEventServices& events = EventServices();
    events.SetCurrentEventName("Roaming");
    auto* impl = dynamic_cast<GRaceParametersImpl*>(mParameters);
    // Must be worked out before the play mode is replaced and the parameters are cleared below,
    // since it reads both. Outside career play, or with parameters of another type, it is false
    // and the players are restored.
    const bool keepPlayerState = mPlayMode == kCareerPlayMode && impl != nullptr && impl->IsKeepPlayerState();
    events.ResetTriggers();
    mPlayMode = kFlowRoamingPlayMode;
    ClearEventParameters();
    mStartPosition = bVector3{0.0f, 0.0f, 0.0f};
    events.ResetRoadRaceMarks();
    mRoute.ResetShortcutTables();
    if (!keepPlayerState)
        events.RestorePlayersAfterEvent();
    events.SetRainOverride(0.0f);
    events.RefreshIconsForRoaming();
}

// Appends to the caller's vector without clearing it, so handles already in it stay in front.
void GRaceStatus::CollectRacerHandles(std::vector<HSIMABLE>& handles)
{
    for (int i = 0; i < mRacerCount; ++i)
        handles.push_back(mRacers[i].GetHandle());
}

// ---- the update's tail ----

void GRaceStatus::UpdateLoadComplete()
{
    // Runs on each update but does nothing until BeginLoadWait has set the flag. Any early return
    // below leaves the flag set, so the checks are repeated on the next call.
    if (mLoadCompletePending == 0)
        return;
    GRaceEventServices& events = EventServices();
    const bool loading = IsLoading();
    const bool renderPending = events.CarRenderHasPendingWork();
    // The streamer is waited for even when the vehicles are still loading, so its sections get
    // serviced while the other loads go on.
    bool waited = events.WaitForStreamer();
    const bool copsBusy = events.IsCopManagerBusy();
    if (loading || copsBusy)
        return;
    // If the streamer had work and wants more, it gets one further wait. When that wait had to
    // service sections too, completion is put off to the next call.
    if (waited && events.StreamerNeedsService() && events.WaitForStreamer())
        return;
    // Uses the answer taken before the streamer waits, so render work that ended during them is
    // noticed one call later.
    if (renderPending)
        return;
    FlowMsg::MLoadingComplete m;
    FlowServices().Post(&m.header, kFlowGameplayPort);
    // Cleared only on this path, which gives one loading message for each BeginLoadWait.
    mLoadCompletePending = 0;
    events.CarRenderCompleteQueue();
}

void GRaceStatus::UpdateAudioWait()
{
    if (mWaitForAudio == 0 || EventServices().IsSoundAssetQueueBusy())
        return;
    // Cleared before posting, so the transition message goes out once per requested wait.
    mWaitForAudio = 0;
    FlowMsg::MNotifyAudioTransitionDone m;
    FlowServices().Post(&m.header, kFlowGameplayPort);
}

void GRaceStatus::UpdateObserversTail(float dt) { EventServices().UpdateObservers(dt); }

// ---- the phases the scripts run ----

void GRaceStatus::Prepare()
{
    GRaceEventServices& events = EventServices();
    // 1.
    BuildBarriers();
    // The old order is dropped before the new one is built; PlaceGrid and Cleanup later find the
    // opponents through these keys.
    mGridOrder.clear();
    ClearRacers();
    GOpponentManager* manager = GOpponentManager::Get();
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    // Without a manager the count is 0 and the grid stays empty, but the remaining preparation
    // steps still run.
    const int count = manager != nullptr ? manager->GetOpponents(all, GOpponentManager::kPoolSize) : 0;
    // 2. Offline the event's opponent list gives the racer indexes.
    if (!FlowServices().IsOnlineActive()) {
        // Clearing the indexes keeps opponents that are not on the event's list off the grid. When
        // the peers decide, the indexes already set are kept, except where the list below
        // overwrites them.
        if (!FlowPeersDecide())
            for (int i = 0; i < count; ++i)
                all[i]->SetRacerIndex(-1);
        if (GEvent* event = GEvent::Get(); event != nullptr && manager != nullptr) {
            const std::vector<uint32_t>& list = event->Participants();
            // The index is the position in the list, not a running count of opponents found. With
            // three keys of which the second is unknown, the others get 0 and 2, leaving a gap.
            for (size_t i = 0; i < list.size(); ++i)
                if (GIOpponent* opponent = manager->FindByKey(int32_t(list[i])))
                    opponent->SetRacerIndex(int32_t(i));
        }
    }
    // 3. The grid order: opponents with a racer index, smallest index first.
    std::vector<GIOpponent*> grid;
    for (int i = 0; i < count; ++i)
        if (all[i]->GetRacerIndex() != -1)
            grid.push_back(all[i]);
    // Stable, so opponents sharing an index keep the manager's order.
    std::stable_sort(grid.begin(), grid.end(),
                     [](GIOpponent* a, GIOpponent* b) { return a->GetRacerIndex() < b->GetRacerIndex(); });
    for (GIOpponent* opponent : grid)
        mGridOrder.push_back(uint32_t(opponent->GetKey()));
    // 4.-7.
    events.ClearOnlineStartFlags();
    (void)events.DrawRandom(65535);
    CreateRaceBonus();
    events.ReleaseCachedCharacterVehicles();
    events.ClearRoadShortcutMarkers();
    // At once: a queued flush would reach the traffic after the race's start has asked for the
    // cars it places ahead, and drop those requests.
    MFlushVehicles flush(kFlowPrepareFlushMode);
    FlowServices().SendNow(&flush, kFlowVehicleCachePort);
    // 8. Ghosts: racers outside the player's racing group.
    GIOpponent* player = manager != nullptr ? FlowPlayerOpponent(*manager) : nullptr;
    auto* race = dynamic_cast<GRaceParameters*>(mParameters);
    // Anything other than race parameters gives a group size of 0, which makes no ghosts.
    const int32_t groupSize = race != nullptr ? race->GetIntAttribute(kFlowGroupSizeKey) : 0;
    const int32_t playerIndex = player != nullptr ? player->GetRacerIndex() : 0;
    for (GIOpponent* opponent : grid) {
        const int32_t index = opponent->GetRacerIndex();
        bool ghost = false;
        if (index == -1)
            ghost = true;
        else if (groupSize > 0)
            ghost = index / groupSize != playerIndex / groupSize;
        opponent->SetGhost(ghost);
    }
    // 9. Each opponent spawns at its grid slot and registers as a racer.
    GGridRace gridRace;
    gridRace.parameters = mParameters;
    gridRace.copsAndRobbers = IsCopsAndRobbers();
    for (GIOpponent* opponent : grid) {
        GGridSlot slot;
        // The slot is asked for by racer index, so gaps in the indexes stay gaps on the grid. If
        // no slot is found the opponent still spawns, using a default slot.
        if (!GRaceGrid::GetSlot(gridRace, opponent->GetRacerIndex(), nullptr, &slot))
            slot = GGridSlot{};
        opponent->SpawnVehicle(slot.position, slot.direction);
        opponent->RegisterRacer();
        events.ServiceBlockingFrame();
    }
    // 10.
    mPrepared = 1;
    events.SetGameStatusLoading(true);
    events.SetGameStatusLoading(false);
    // 11. The activity's character vehicles.
    events.ReleaseCachedCharacterVehicles();
    // Both the parameters and their activity may be null; then nothing is preloaded. A refresh, if
    // one is due, comes before the preload.
    if (GRuntimeInstance* activity = mParameters != nullptr ? mParameters->GetActivity() : nullptr) {
        if (events.IsRaceDatabaseRefreshing())
            events.RefreshEventParameters(activity->GetKey());
        events.PreloadCharacterVehicles(activity);
    }
    // 12.-13.
    events.CommitAudioAssets();
    if (events.IsCareerPlay() || FlowPeersDecide())
        events.QueueCommitAssets();
    events.FinishGameStatusPreparation();
    events.ResetGps();
}

void GRaceStatus::PlaceGrid(GRuntimeInstance* context)
{
    GRaceEventServices& events = EventServices();
    events.SetGameStatusLoading(true);
    // The grid order gives the places: its i-th opponent takes slot i. A key the manager no longer
    // knows, or an opponent without racer record, leaves its slot empty.
    GOpponentManager* manager = GOpponentManager::Get();
    GRacerInfo* records[kMaxRacers] = {};
    GGridRace grid;
    grid.parameters = mParameters;
    grid.copsAndRobbers = IsCopsAndRobbers();
    // Limited by both lists: 4 racers and 6 grid keys fill 4 places, from the first 4 keys.
    grid.racerCount = std::min<int>(mRacerCount, int(mGridOrder.size()));
    // All racer keys are filled in before the first slot is requested, because GetSlot receives
    // the whole grid.
    for (int i = 0; i < grid.racerCount; ++i) {
        GIOpponent* opponent = manager != nullptr ? manager->FindByKey(int32_t(mGridOrder[size_t(i)])) : nullptr;
        records[i] = opponent != nullptr ? GetRacerInfoByOpponentKey(uint32_t(opponent->GetKey())) : nullptr;
        grid.racerKeys[i] = records[i] != nullptr ? records[i]->GetRacerKey() : 0;
    }
    for (int i = 0; i < grid.racerCount; ++i) {
        if (records[i] == nullptr)
            continue;
        GGridSlot slot;
        // A racer whose object no longer resolves, or for whom no slot is found, is left where it
        // is.
        ISimable* object = FlowServices().Resolve(records[i]->GetHandle());
        if (object != nullptr && GRaceGrid::GetSlot(grid, i, context, &slot))
            GRaceGrid::PlaceOnGrid(object, slot);
    }
    events.SetGameStatusLoading(false);
}

// Posts a finish message for each local racer still racing, with the failure reason if failed is
// nonzero and 0 otherwise. It does not change the racer records itself.
void GRaceStatus::Finish(int failed)
{
    FlowMsg::MStopHurryUpTimer stop;
    FlowServices().Post(&stop.header, kFlowGameplayPort);
    const int reason = failed != 0 ? kFinishReasonFailed : 0;
    for (int i = 0; i < mRacerCount; ++i) {
        GRacerInfo& racer = mRacers[i];
        if (!racer.IsRacing() || !FlowServices().IsLocalOpponent(racer.GetOpponentKey()))
            continue;
        FlowMsg::MNotifyRacerFinished m;
        m.fRacer = racer.GetHandle();
        m.fReason = reason;
        FlowServices().Post(&m.header, kFlowGameplayPort);
    }
    // Later calls in the same race may still post racer messages above, but not a second result
    // stimulus.
    if (mFinishStimulusSent != 0)
        return;
    ProcessRaceStimulus(LocalPlayerWon() ? "RaceWon" : "RaceLost");
    mFinishStimulusSent = 1;
}

void GRaceStatus::Cleanup()
{
    mPrepared = 0;
    if (GOpponentManager* manager = GOpponentManager::Get()) {
        // The grid order is only read here; Prepare clears it. Keys whose opponent is gone are
        // skipped.
        for (uint32_t key : mGridOrder)
            if (GIOpponent* opponent = manager->FindByKey(int32_t(key)))
                opponent->ReleaseVehicle();
    }
    EventServices().FlushGarbage();
    // The online state is reset only while an event is active and the session is online.
    if (FlowServices().IsEventActive() && FlowServices().IsOnlineActive())
        EventServices().ResetOnlineRaceState();
}
