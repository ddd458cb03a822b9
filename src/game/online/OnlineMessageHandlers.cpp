#include "game/online/OnlineMessageHandlers.h"

#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineCarStates.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/observers/CopsAndRobbersObserver.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

#include <cstring>

namespace {
OnlineRaceMessageListener gOlListener = nullptr;
constexpr uint32_t kOlGameplayPort = 0x20D60DBFu;
constexpr uint32_t kOlRaceFlowPort = 0x353D9A44u;
constexpr uint32_t kOlHudPort = 0x4B505784u; // "Frontend"

template <typename M>
void OlPost(M& message, uint32_t port)
{
    Pellian::PortMessage::Send(&message.header, port, 0);
}
}

void SetOnlineRaceMessageListener(OnlineRaceMessageListener listener) { gOlListener = listener; }

namespace {
// The race start of the simulation (gameplay's MNotifyRaceStarted) starts the online race: car
// states go out and come in, the online clock runs and the room's round has loaded.
struct OlRaceStartListener {
    void OnRaceStarted(const Pellian::Message&) { OnlineRaceStarted(); }
};
OlRaceStartListener gOlRaceStart;
uint32_t gOlRaceStartHandler = 0;
const Pellian::System* gOlRaceStartSystem = nullptr; // the post office that holds the handler

// The online race runs: the local cars record their states for the peers from now on (each one
// at once, so that the first state sent is where the car stands, not where the car stood when the
// last race's states stopped), car states go out and come in, the online clock runs and the room's
// round has loaded.
void OlOnlineRaceRuns()
{
    OnlineActiveGameState& state = GetOnlineActiveGameState();
    // The clock reads on from where it stood when it was set again (time lost meanwhile taken up):
    // the states this car sends from now on are timed as the peers' clocks time theirs.
    GetOnlineClockSync().ResumeAgainstSession(Sim::GetTimeMicroseconds());
    OnlineAttachLocalRacers();
    OnlineRecordLocalRacersNow(OnlineRaceFlowWorld().OnlineClockSeconds());
    if (ActiveGame* game = GetActiveGame())
        game->carStatesStopped = false;
    state.raceRunning = true;
    state.remoteCarsReady = true;
    if (OnlineGameRoom* room = OnlineGameRoom::Get())
        room->roundLoading = false;
}
} // namespace

void OnlineRaceStarted()
{
    if (GetActiveGame() == nullptr) {
        // The race scripts hold an online race on its grid until the room's start time, which
        // the online race flow announces with MPreRaceSynch. The game counts as online while the
        // front end's online manager is only logged in, too: a race started then, outside any
        // online game, has no room to wait for, and goes at once.
        if (GameCore::Lua::Natives::IsOnlineGame())
            OnlineRaceFlowWorld().PostRaceMessage("MPreRaceSynch");
        return;
    }
    OlOnlineRaceRuns();
}

int OnlineLoadEventRacers(const OLMSG_LoadEvent& load)
{
    int made = 0;
    for (uint32_t i = 0; i < load.count && i < uint32_t(kOnlineMaxEntries); ++i) {
        GIOpponent* racer = FindOnlineRacer(int32_t(load.entries[i].racerId));
        if (racer == nullptr || racer->GetState() != kOpponentInHub)
            continue;
        // The load value is the racer's team (0 outside a team event), given before it joins.
        racer->SetTeam(int32_t(load.entries[i].value));
        racer->SetStateInEvent();
        ++made;
    }
    return made;
}

void InstallOnlineMessageHandlers()
{
    SetOnlineMessageHandler(&HandleOnlineRaceMessage);
    // Once per post office (a new one, as after a restart of the event system, hears it anew).
    const Pellian::System* system = Pellian::System::Get();
    if (system == nullptr || (system == gOlRaceStartSystem && system->HasHandler(gOlRaceStartHandler)))
        return;
    gOlRaceStartHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&gOlRaceStart, &OlRaceStartListener::OnRaceStarted,
                                    GameCore::Lua::Messages::MNotifyRaceStarted::kType, 0, true),
        kOlGameplayPort);
    gOlRaceStartSystem = system;
}

void ReadRoundConstants(const OLMSG_StartRound& round, CopsAndRobbersConstants& out)
{
    float* const fields[12] = {&out.BustThreshold1, &out.BustThreshold2, &out.BustThreshold3,
                               &out.BustThreshold4, &out.PursuitRadius,  &out.ChaseRadius,
                               &out.ChaseSpeedRatio, &out.CloseCopBonus, &out.PursuitUpdateInterval,
                               &out.PickUpDelay,    &out.CarryTimeLimit, &out.HurryUpTime};
    for (int i = 0; i < 12; ++i)
        *fields[i] = round.constants[i];
    out.BustPoints = int32_t(round.roundValueA);
    out.DropOffPoints = int32_t(round.roundValueB);
}

void HandleOnlineRaceMessage(IOnlineMessage& message, int32_t sourcePeer)
{
    switch (message.GetTypeId()) {
    case OLMSGType_StartClockSync:
        if (OLMSG_ClockSync* sample = NewOnlineMessage<OLMSG_ClockSync>()) {
            sample->sendTime = OnlineSessionMilliseconds();
            QueueOutgoingOnlineMessage(sample);
        }
        return;
    case OLMSGType_ClockSync:
        // A sample that sets the clock again stops the car states. After the last race's
        // clean-up that setting can come after the room has started the round (its first sample
        // answered late), and no start follows it: the round running, the states start again.
        if (GetOnlineClockSync().TakeAnsweredSample(static_cast<OLMSG_ClockSync&>(message)))
            if (ActiveGame* game = GetActiveGame(); game != nullptr && game->roundStarted)
                OlOnlineRaceRuns();
        return;
    case OLMSGType_CarState:
        OnlineHandleCarState(static_cast<OLMSG_CarState&>(message), sourcePeer);
        return;
    case OLMSGType_GameRoomInitInfo: {
        auto& init = static_cast<OLMSG_GameRoomInitInfo&>(message);
        if (!CheckOnlineBuildFingerprint(init.fingerprint))
            return;
        if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
            manager->keptValue = init.managerValue;
        if (ActiveGame* game = GetActiveGame()) {
            // The room set-up: the listener places the world's racers while the state is 3.
            OnlineActiveGameState& state = GetOnlineActiveGameState();
            state.raceState = 3;
            OnlineRegisterLocalRacers(int32_t(init.racerId), int32_t(init.gridSlot), OnlineIdentityUserId());
            game->localRacerId = int32_t(init.racerId);
            GameCore::Lua::Messages::MHubLoadRoom load;
            load.fGameRoomIndex = int32_t(init.roomLoadValue);
            load.fRaceType = int32_t(init.roomLoadValue2);
            load.fServerCarId = int32_t(init.racerId);
            OlPost(load, kOlGameplayPort);
            if (OnlineGamePlayer* local = game->FindLocalPlayer())
                local->racerId = int32_t(init.racerId);
            game->carStateInterval = init.carStateInterval;
            game->roomValueA = init.roomValueA;
            game->roomValueB = init.roomValueB;
            game->roomFlag = init.gameFlag ? 1u : 0u;
            state.raceRunning = false;
            state.remoteCarsReady = false;
            if (gOlListener != nullptr)
                gOlListener(message, sourcePeer);
            state.raceState = 5;
            return;
        }
        break;
    }
    case OLMSGType_GameRoomData: {
        auto& data = static_cast<OLMSG_GameRoomData&>(message);
        if (!CheckOnlineBuildFingerprint(data.fingerprint))
            return;
        if (OnlineGameRoom* room = OnlineGameRoom::Get()) {
            room->publicRoom = data.publicRoom;
            if (room->privateRoom)
                room->SetLeader(room->localPlayerName);
        }
        OnlineActiveGameState& state = GetOnlineActiveGameState();
        if (state.exists && state.raceState == 5) {
            state.raceState = 6;
            if (OnlineMatchmakingManager* matchmaking = OnlineMatchmakingManager::Get())
                matchmaking->OnRoomDataReady(1);
            if (gOlListener != nullptr)
                gOlListener(message, sourcePeer);
            state.raceState = 7;
            return;
        }
        break;
    }
    case OLMSGType_PlayerActivity: {
        auto& activity = static_cast<OLMSG_PlayerActivity&>(message);
        if (ActiveGame* game = GetActiveGame())
            if (OnlineGamePlayer* record = game->FindPlayerById(int32_t(activity.playerId)))
                record->activity = activity.active;
        break;
    }
    case OLMSGType_EnterHub: {
        auto& hub = static_cast<OLMSG_EnterHub&>(message);
        if (ActiveGame* game = GetActiveGame()) {
            // A peer's racer joins the world under its racer id; a racer entering the hub (again,
            // after an event) waits there for the room's next event.
            OnlineEnsureRemoteRacer(game->PeerGame(), int32_t(hub.playerId), int32_t(hub.racerId));
            OnlineRacerEntersHub(int32_t(hub.racerId));
            OnlineGamePlayer* record = game->FindPlayerById(int32_t(hub.playerId));
            // A player of the peer game without a record yet gets one.
            if (record == nullptr && game->PeerGame() != nullptr &&
                game->PeerGame()->PlayerName(int32_t(hub.playerId)) != nullptr)
                record = game->AddPlayer(int32_t(hub.playerId));
            if (record != nullptr) {
                record->racerId = int32_t(hub.racerId);
                record->skill = int32_t(hub.skill);
                record->hubFlag = hub.flag;
            }
            // This player's own racer entered the hub: the race flow starts over.
            if (int32_t(hub.racerId) == game->localRacerId) {
                OnlineRaceFlowWorld world;
                OnlineRaceState::Get().RestartTimer(world);
                OnlineRaceState::Get().SetState(1);
            }
        }
        break;
    }
    case OLMSGType_LatencyInfo: {
        auto& info = static_cast<OLMSG_LatencyInfo&>(message);
        if (ActiveGame* game = GetActiveGame())
            if (OnlineGamePlayer* record = game->FindPlayerById(int32_t(info.playerId))) {
                record->latency = info.latency;
                record->latencyReported = true;
                record->latencyTier = OnlineLatencyTier(info.latency);
            }
        return;
    }
    case OLMSGType_PlayerCarData: {
        auto& car = static_cast<OLMSG_PlayerCarData&>(message);
        if (!CheckOnlineBuildFingerprint(uint32_t(car.onlineValue)))
            return;
        OnlineTakeRacerCar(car.racerKey, car.carKey, car.customization);
        break;
    }
    case OLMSGType_EventSettings: {
        if (GetOnlineActiveGameState().raceState < 7)
            return;
        auto& settings = static_cast<OLMSG_EventSettings&>(message);
        if (settings.parameterValue < 1)
            settings.parameterValue = 1;
        else if (settings.parameterValue > 4)
            settings.parameterValue = 4;
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->ApplyEventSettings(settings);
        GameCore::Lua::Messages::MHubEventChanged changed;
        changed.fEventIndex = uint32_t(settings.eventIndex);
        changed.fMinPlayers = settings.sessionSetting;
        changed.fCollisions = settings.flag0;
        changed.fPublic = settings.flag1;
        changed.fGameRanked = settings.flag2;
        OlPost(changed, kOlGameplayPort);
        break;
    }
    case OLMSGType_Timer:
        if (OnlineGameRoom* room = OnlineGameRoom::Get()) {
            auto& timer = static_cast<OLMSG_Timer&>(message);
            room->OnTimer(timer.running != 0, timer.startTime, timer.duration);
        }
        break;
    case OLMSGType_RoomVetoCount:
        if (OnlineGameRoom* room = OnlineGameRoom::Get()) {
            auto& count = static_cast<OLMSG_RoomVetoCount&>(message);
            room->OnVetoCount(count.value, count.flag);
        }
        break;
    case OLMSGType_RoomVoteRacenowCount:
        if (OnlineGameRoom* room = OnlineGameRoom::Get()) {
            auto& count = static_cast<OLMSG_RoomVoteRacenowCount&>(message);
            room->OnRaceNowCount(count.value, count.flag);
        }
        break;
    case OLMSGType_RoomStateChanged:
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->OnRoomStateChanged(static_cast<OLMSG_RoomStateChanged&>(message).value);
        break;
    case OLMSGType_RequestLeaderSetRoom:
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            if (std::strncmp(room->localPlayerName, room->leaderName, sizeof(room->leaderName)) == 0)
                room->ResendCurrentEventSettings();
        break;
    case OLMSGType_LeaderChanged:
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->SetLeader(static_cast<OLMSG_LeaderChanged&>(message).name);
        break;
    case OLMSGType_HubChatMessage:
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->AddChatLine(static_cast<OLMSG_HubChatMessage&>(message).line);
        break;
    case OLMSGType_LoadRound:
        OnlineRaceState::Get().roundValue = static_cast<OLMSG_LoadRound&>(message).roundValue;
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->roundLoading = true;
        // The event moves on to its next round (it stays on its last) and gameplay loads the round
        // it now stands at.
        if (GAdapterServices& event = GAdapterServices::Get(); event.HasEvent()) {
            if (event.EventRoundIndex() < event.EventRoundCount() - 1)
                event.AdvanceEventRound();
            GameCore::Lua::Messages::MNotifyLoadRound load;
            load.fRoundIndex = uint32_t(event.EventRoundIndex());
            load.fHandicap = 0.0f;
            OlPost(load, kOlGameplayPort);
        }
        break;
    case OLMSGType_LoadEvent: {
        OnlineLoadEventRacers(static_cast<OLMSG_LoadEvent&>(message));
        GameCore::Lua::Messages::MOnlineLoadEventReceived received;
        OlPost(received, kOlGameplayPort);
        // The event loads; the race flow waits in state 3 until its round has loaded, its race
        // timer started over.
        OnlineRaceState& flow = OnlineRaceState::Get();
        flow.SetState(3);
        OnlineRaceFlowWorld world;
        flow.RestartTimer(world);
        break;
    }
    case OLMSGType_StartingGrid: {
        auto& grid = static_cast<OLMSG_StartingGrid&>(message);
        for (uint32_t i = 0; i < grid.count && i < uint32_t(kOnlineMaxEntries); ++i)
            OnlineSetRacerGridSlot(int32_t(grid.entries[i].racerId), int32_t(grid.entries[i].value));
        break;
    }
    case OLMSGType_RacerFinished: {
        // Gameplay hears of a peer's finished racer only while the flow is racing.
        auto& finished = static_cast<OLMSG_RacerFinished&>(message);
        if (OnlineRaceState::Get().state == OnlineRaceState::kRacing)
            OnlinePostRacerFinished(finished.racerKey, finished.result.flags);
        break;
    }
    case OLMSGType_StartRace: {
        // The race flow starts the race when the synchronised clock reaches the start time.
        OnlineRaceState& flow = OnlineRaceState::Get();
        flow.SetStartTime(static_cast<OLMSG_StartRace&>(message).startTime);
        flow.SetState(OnlineRaceState::kWaitingForStart);
        break;
    }
    case OLMSGType_StartRound: {
        // A round of cops and robbers takes the room's constants first (the observer's own
        // handler copies them), then the round's loading completes.
        const GRaceStatus* status = GRaceStatus::Get();
        if (status != nullptr && status->IsCopsAndRobbers()) {
            auto& round = static_cast<OLMSG_StartRound&>(message);
            MCopsAndRobbersConstants constants;
            static_assert(sizeof(round.constants) + 2 * sizeof(uint32_t) == sizeof(constants.constants),
                          "the twelve floats and two values, in wire order");
            ReadRoundConstants(round, constants.constants);
            Pellian::PortMessage::Send(&constants, kOlGameplayPort, 0);
        }
        GameCore::Lua::Messages::MLoadingComplete complete;
        OlPost(complete, kOlGameplayPort);
        // The room starts the round once every machine has loaded it: the room's loading screen
        // goes. The race start takes it down too, but the first round's race starts with the
        // event's load, before the room asks for that round, and no race start follows it: without
        // this the loading screen's text and tip stayed over the whole first round.
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->roundLoading = false;
        // That race start also comes straight after the last race's clean-up has emptied the
        // clock's samples, so the clock's next answered sample, setting the clock again, stops
        // the car states it started, and nothing would start them again. With the clock set
        // anew (a sample taken since the clean-up) the room's start of the round starts them
        // again, as that race start did; a round whose race start came after the new setting
        // keeps them running. With the clock not yet set anew, the sample that sets it starts
        // them (the clock sample's case above), the round being marked started.
        if (ActiveGame* game = GetActiveGame()) {
            game->roundStarted = true;
            if (GetOnlineClockSync().IsSynced() && GetOnlineClockSync().HasSamples())
                OlOnlineRaceRuns();
        }
        break;
    }
    case OLMSGType_ExitRace: {
        GameCore::Lua::Messages::MNotifyRaceFinished finished;
        finished.fFinishType = 1;
        OlPost(finished, kOlGameplayPort);
        break;
    }
    case OLMSGType_NotifyPickUp:
    case OLMSGType_NotifyDropOff: {
        // The two share one layout: the racer key, to the gameplay and then to the HUD.
        GameCore::Lua::Messages::MNotifyPickUp notify;
        if (message.GetTypeId() == OLMSGType_NotifyDropOff)
            notify.header.type = GameCore::Lua::Messages::MNotifyDropOff::kType;
        notify.fOpponentId = uint32_t(static_cast<OLMSG_OneValue&>(message).value);
        OlPost(notify, kOlGameplayPort);
        OlPost(notify, kOlHudPort);
        break;
    }
    case OLMSGType_UpdatePursuit: {
        auto& pursuit = static_cast<OLMSG_UpdatePursuit&>(message);
        MNotifyPursuitData data;
        data.fraction = pursuit.total;
        for (int i = 0; i < MNotifyPursuitData::kEntries && i < OLMSG_UpdatePursuit::kEntries; ++i) {
            data.keys[i] = uint32_t(pursuit.entries[i].racerKey);
            data.contributions[i] = pursuit.entries[i].value;
        }
        Pellian::PortMessage::Send(&data, kOlGameplayPort, 0);
        Pellian::PortMessage::Send(&data, kOlHudPort, 0);
        break;
    }
    case OLMSGType_NotifyPlayerBusted: {
        auto& busted = static_cast<OLMSG_NotifyPlayerBusted&>(message);
        MNotifyPlayerBusted notify(uint32_t(busted.value), busted.flag);
        Pellian::PortMessage::Send(&notify, kOlGameplayPort, 0);
        Pellian::PortMessage::Send(&notify, kOlHudPort, 0);
        break;
    }
    case OLMSGType_NotifyPickUpPoint: {
        GameCore::Lua::Messages::MNotifyPickUpPoint point;
        point.fPointIndex = static_cast<OLMSG_NotifyPickUpPoint&>(message).value;
        OlPost(point, kOlGameplayPort);
        break;
    }
    case OLMSGType_NotifyDropOffPoint: {
        GameCore::Lua::Messages::MNotifyDropOffPoint point;
        point.fPointIndex = static_cast<OLMSG_NotifyDropOffPoint&>(message).value;
        OlPost(point, kOlGameplayPort);
        break;
    }
    case OLMSGType_OfficialResults: {
        // Each racer's official result block into its record of the race status (unknown racers
        // are skipped), then the listener, then the end of arbitration.
        auto& results = static_cast<OLMSG_OfficialResults&>(message);
        if (GRaceStatus* status = GRaceStatus::Get())
            for (uint32_t i = 0; i < results.count && i < uint32_t(kOnlineMaxEntries); ++i)
                if (GRacerInfo* racer = status->GetRacerInfoByOpponentKey(results.entries[i].racerId))
                    racer->SetResults(results.entries[i].result);
        if (gOlListener != nullptr)
            gOlListener(message, sourcePeer);
        GameCore::Lua::Messages::MNotifyExitArbitration exit;
        OlPost(exit, kOlRaceFlowPort);
        return;
    }
    case OLMSGType_ExitRound: {
        GameCore::Lua::Messages::MNotifyExitRound exit;
        OlPost(exit, kOlGameplayPort);
        break;
    }
    case OLMSGType_ExitEvent: {
        GameCore::Lua::Messages::MNotifyExitEvent exit;
        OlPost(exit, kOlGameplayPort);
        break;
    }
    default:
        break;
    }
    if (gOlListener != nullptr)
        gOlListener(message, sourcePeer);
}
