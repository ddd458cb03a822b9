/*
 * Keeps the state of the online game in progress and carries it between the peer connection, the
 * race and the message queues. The manager receives the peer layer's callbacks: a successful join
 * builds a fresh ActiveGame, player callbacks add and remove its records, and the three ways a
 * game can stop all go through EndGame. While a peer game is attached, Update queues car states,
 * clock samples and latency reports, then pumps and processes the messages. The game and the
 * manager are reached through two file-level pointers, and ActiveGame sets and clears its own in
 * its constructor and destructor.
 */
#include "game/online/OnlineActiveGame.h"

#include "game/core/util/WorldFrameClock.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineCarStates.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineServices.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/script/ScriptMessages.h"

#include <cmath>
#include <cstdio>

namespace {
// Owned by the manager, although ActiveGame itself assigns it. The deletes are in OnGameJoined,
// EndGame and the manager's destructor.
ActiveGame* gActiveGame = nullptr;
OnlineActiveGameManager* gActiveGameManager = nullptr;

constexpr int32_t kAgClockSyncTicks = 400;   // 0.1 s of game time
constexpr int32_t kAgLatencyDueTicks = 8000; // 2 s
constexpr int32_t kAgLatencyMinTicks = 2000; // 0.5 s

constexpr uint32_t kAgGameplayPort = 0x20D60DBFu;
// The finish reason of a racer whose player left the game.
constexpr int32_t kAgPlayerLeftReason = 522;
// The HUD notice of a player who left: its text key (joined with the racer's name by a line
// break), its icon and kind.
constexpr uint32_t kAgLeftNoticeText = 0xE3DC2B39u;
constexpr uint32_t kAgLeftNoticeIcon = 0x026DED57u;
constexpr uint32_t kAgLeftNoticeKind = 4;
// Racer-record states of a racer still in the race (staged through racing).
constexpr int kAgRacerStateFirst = 3;
// Both ends are included, so states 3 to 10 count as still in the race.
constexpr int kAgRacerStateLast = 10;

// The race time of the online race flow counts again from now: a game joined or left starts a
// fresh 30-minute allowance, so a race deadline of an earlier game never closes the next one.
void RestartOnlineRaceTimer()
{
    OnlineRaceFlowWorld world;
    OnlineRaceState::Get().RestartTimer(world);
}
} // namespace

// The incoming status and the state have different numbering: status 0 becomes state 2, which
// VoiceStateName calls "Speaking", and status 1 becomes state 1, "VOIP". An unlisted status such
// as 2 ends at 0, "NoVOIP".
int32_t OnlineGamePlayer::VoiceState(int32_t status)
{
    switch (status) {
    case 0: return 2;
    case 1: return 1;
    case 3: return 3;
    default: return 0;
    }
}

const char* OnlineGamePlayer::VoiceStateName(int32_t state)
{
    switch (state) {
    case 1: return "VOIP";
    case 2: return "Speaking";
    case 3: return "MUTED";
    default: return "NoVOIP";
    }
}

ActiveGame* GetActiveGame() { return gActiveGame; }

ActiveGame::ActiveGame(IOnlinePeerGame* peerGame) : mPeerGame(peerGame)
{
    gActiveGame = this;
    SetOnlinePeerGame(peerGame);
    const int32_t n = peerGame != nullptr ? peerGame->PlayerCount() : 0;
    // Players who were in the game before this join get their records here. OnPlayerJoined skips a
    // peer that already has one.
    for (int32_t i = 0; i < n; ++i)
        AddPlayer(peerGame->PlayerAt(i));
    OnlineActiveGameState& state = GetOnlineActiveGameState();
    // Assigned whole first, so nothing of an earlier game's state survives into this one.
    state = OnlineActiveGameState();
    state.exists = true;
    // The lowest state in which SendClockSync sends, so clock samples start with the next update.
    state.raceState = 1;
}

ActiveGame::~ActiveGame()
{
    GetOnlineClockSync().Reset();
    // EndGame has usually run this already. A second run finds no peer and an empty player list,
    // and does no harm.
    Shutdown();
    GetOnlineActiveGameState() = OnlineActiveGameState();
    if (gActiveGame == this)
        gActiveGame = nullptr;
}

void ActiveGame::SetPeerGame(IOnlinePeerGame* peerGame)
{
    // Swaps one live peer game for another. Detaching goes through Shutdown, and a game that was
    // shut down can't be revived here.
    if (mPeerGame == nullptr || peerGame == nullptr)
        return;
    mPeerGame = peerGame;
    SetOnlinePeerGame(peerGame);
}

void ActiveGame::Shutdown()
{
    // From here on HasActiveGame is false and Update does nothing, even though the object still
    // exists.
    mPeerGame = nullptr;
    SetOnlinePeerGame(nullptr);
    ClearAllOnlineMessages();
    // Each node is unlinked before its record is deleted, so the list does not point at freed
    // memory.
    while (bNode* node = mPlayers.RemoveHead())
        delete bTNode<OnlineGamePlayer>::ObjectOf(node);
}

OnlineGamePlayer* ActiveGame::AddPlayer(int32_t peer)
{
    // No check for a duplicate is made here; OnPlayerJoined does that before calling. The list
    // owns the record, and the returned pointer is good until RemovePlayer or Shutdown.
    auto* record = new OnlineGamePlayer();
    record->peer = peer;
    mPlayers.AddTail(record);
    return record;
}

void ActiveGame::RemovePlayer(int32_t peer)
{
    bNode* node = mPlayers.GetHead();
    while (node != mPlayers.EndNode()) {
        // Taken before the node can be deleted. The walk goes on after a match, so every record of
        // this peer is removed.
        bNode* next = node->next;
        OnlineGamePlayer* record = bTNode<OnlineGamePlayer>::ObjectOf(node);
        if (record->peer == peer) {
            node->Remove();
            delete record;
        }
        node = next;
    }
}

OnlineGamePlayer* ActiveGame::PlayerAtPosition(int index) const
{
    // Positions follow the order in which players were added. An index that is negative or past
    // the end matches nothing and gives null.
    int i = 0;
    for (const bNode* node = mPlayers.GetHead(); node != mPlayers.EndNode(); node = node->next, ++i)
        if (i == index)
            return bTNode<OnlineGamePlayer>::ObjectOf(const_cast<bNode*>(node));
    return nullptr;
}

OnlineGamePlayer* ActiveGame::FindPlayerById(int32_t peer) const
{
    for (const bNode* node = mPlayers.GetHead(); node != mPlayers.EndNode(); node = node->next) {
        OnlineGamePlayer* record = bTNode<OnlineGamePlayer>::ObjectOf(const_cast<bNode*>(node));
        if (record->peer == peer)
            return record;
    }
    return nullptr;
}

OnlineGamePlayer* ActiveGame::FindPlayerByRacerId(int32_t racerId) const
{
    for (const bNode* node = mPlayers.GetHead(); node != mPlayers.EndNode(); node = node->next) {
        OnlineGamePlayer* record = bTNode<OnlineGamePlayer>::ObjectOf(const_cast<bNode*>(node));
        if (record->racerId == racerId)
            return record;
    }
    return nullptr;
}

OnlineGamePlayer* ActiveGame::FindLocalPlayer() const
{
    // Null after Shutdown, when there is no peer game left to name the local player.
    return mPeerGame != nullptr ? FindPlayerById(mPeerGame->LocalPlayer()) : nullptr;
}

void ActiveGame::SendClockSync(int32_t gameTicks)
{
    const int32_t state = GetOnlineActiveGameState().raceState;
    if (state < 1 || state > 7)
        return;
    const int32_t since = gameTicks - mLastClockTicks;
    // A sample waits until 400 ticks have passed: after one at 1000, a call at 1300 sends nothing
    // and one at 1400 sends. A tick count that went back, say to 200, gives a negative difference
    // and sends at once, where it would otherwise stay silent until the old time was reached
    // again.
    if (mClockSent && since >= 0 && since < kAgClockSyncTicks)
        return;
    OLMSG_ClockSync* sample = NewOnlineMessage<OLMSG_ClockSync>();
    // The last send time is left alone when no message is to be had, so the next update tries
    // again.
    if (sample == nullptr)
        return;
    sample->sendTime = OnlineSessionMilliseconds();
    QueueOutgoingOnlineMessage(sample);
    mClockSent = true;
    mLastClockTicks = gameTicks;
}

void ActiveGame::SendLatencyInfo(int32_t gameTicks)
{
    float latency = 0.0f;
    // Without a measured relay latency there is nothing to report, and the timers stay as they
    // were.
    if (mPeerGame == nullptr || !mPeerGame->RelayLatency(&latency))
        return;
    const int32_t since = gameTicks - mLastLatencyTicks;
    const bool due = !mLatencySent || since > kAgLatencyDueTicks;
    const bool tooSoon = mLatencySent && since >= 0 && since < kAgLatencyMinTicks;
    // A change of more than 10 is reported early, but not within 2000 ticks of the last report.
    // Going from 80 to 95 is held back at 1500 ticks and sent at 2000; going from 80 to 84 waits
    // until more than 8000 have passed.
    if (!(std::fabs(latency - mLastLatency) > 10.0f || due) || tooSoon)
        return;
    OLMSG_LatencyInfo* report = NewOnlineMessage<OLMSG_LatencyInfo>();
    if (report == nullptr)
        return;
    report->playerId = uint32_t(mPeerGame->LocalPlayer());
    report->latency = latency;
    QueueOutgoingOnlineMessage(report);
    mLatencySent = true;
    mLastLatency = latency;
    mLastLatencyTicks = gameTicks;
}

bool ActiveGame::CarStatesDue(float now)
{
    // The second test catches a clock that jumped back. With an interval of 0.1 and the next send
    // at 5.1, a time of 5.05 waits, but a time of 2.0 lies 3.1 away and counts as due.
    if (mNextCarState > now && std::fabs(now - mNextCarState) <= carStateInterval)
        return false;
    // A true answer also books the next send, so ask once per send. It counts from now and not
    // from the missed time, so a long frame is not followed by a burst.
    mNextCarState = now + carStateInterval;
    return true;
}

void ActiveGame::ResetRaceState()
{
    roundLoaded = false;
    roundStarted = false;
    // The race's car states end with it; the next race's start with its race start (or the room's
    // start of its round), its cars on their new grid.
    carStatesStopped = true;
    // Every round of the event played: the game is back to the state after its clock was taken.
    if (GEvent* event = GEvent::Get(); event != nullptr && event->GetSlotValue() == event->GetActivityCount() + 1)
        GetOnlineActiveGameState().raceState = 2;
    carChosen = false;
    // The telemetry goes out while raceStats and the clock samples still stand; both are cleared
    // just below.
    if (GetOnlineClockSync().IsSynced())
        SendActiveGameRaceTelemetry(*this);
    for (uint32_t& stat : raceStats)
        stat = 0;
    GetOnlineClockSync().ClearSamples();
    OnlineRaceState::Get().Reset();
}

void ActiveGame::RemoveRacer(GIOpponent* racer)
{
    if (racer == nullptr)
        return;
    GRaceStatus* race = GRaceStatus::Get();
    // The notice belongs to a running race and a racer who is still in it. This test needs the
    // racer's state as it was, so the change to quit comes further down.
    if (race != nullptr && OnlineRaceState::Get().state == OnlineRaceState::kRacing &&
        racer->GetState() == kOpponentInEvent) {
        char text[128];
        std::snprintf(text, sizeof text, "%s\n%s", FELocalize(kAgLeftNoticeText), racer->GetName());
        for (int i = 0; i < race->GetRacerCount(); ++i) {
            GRacerInfo* record = race->GetRacerInfoByIndex(i);
            if (record == nullptr || !record->GetIsLocalPlayer())
                continue;
            const int state = record->GetState();
            // The local player has to be in the race too; one whose record is outside these states
            // gets no notice.
            if (state >= kAgRacerStateFirst && state <= kAgRacerStateLast)
                Seam<IHudSystem>::Get().ShowHudNotice(text, kAgLeftNoticeIcon, kAgLeftNoticeKind,
                                                      racer->GetVehicleKey(), 0);
        }
    }
    // The race keeps its own record of the racer, found by key. It is told that the racer
    // finished, with the reason for a player who left, so the race does not go on counting on
    // them.
    if (GRacerInfo* record = race != nullptr ? race->GetRacerInfoByOpponentKey(uint32_t(racer->GetKey())) : nullptr) {
        GameCore::Lua::Messages::MNotifyRacerFinished finished;
        finished.fRacer = decltype(finished.fRacer)(record->GetIndex());
        finished.fReason = kAgPlayerLeftReason;
        Pellian::PortMessage::Send(&finished.header, kAgGameplayPort, 0);
        record->AddFlags(kRacerFinished);
    }
    if (racer->GetState() == kOpponentInEvent)
        racer->SetStateQuitInEvent();
    // A racer in the quit-in-event state keeps the vehicle and the entry with the manager. Any
    // other is marked gone, gives up its vehicle and is then swept out. The sweep may delete the
    // racer, so nothing touches it afterwards.
    if (racer->GetState() != kOpponentQuitInEvent) {
        racer->SetStateGone();
        racer->ReleaseVehicle();
        if (GOpponentManager* manager = GOpponentManager::Get())
            manager->RemoveGone();
    }
}

// ---- the manager ----

bool OnlineActiveGameManager::Create()
{
    if (gActiveGameManager != nullptr)
        return false;
    gActiveGameManager = new OnlineActiveGameManager();
    return true;
}

void OnlineActiveGameManager::Destroy()
{
    delete gActiveGameManager;
    gActiveGameManager = nullptr;
}

// Deletes the game without telling the peer layer; leaving properly is the work of ShutdownGame.
OnlineActiveGameManager::~OnlineActiveGameManager() { delete gActiveGame; }

OnlineActiveGameManager* OnlineActiveGameManager::Get() { return gActiveGameManager; }

bool OnlineActiveGameManager::HasActiveGame()
{
    // Needs no instance, so callers may ask before Create and after Destroy.
    return gActiveGameManager != nullptr && gActiveGame != nullptr && gActiveGame->PeerGame() != nullptr;
}

int32_t OnlineActiveGameManager::JoinErrorKind(int32_t error)
{
    switch (error) {
    // Reached when a join reports no error but brings no game, since OnGameJoined treats that as a
    // failure as well.
    case 0: return 5;
    case 1: return 6;
    case 2: return 7;
    case 5: return 3;
    case -605: return 4;
    case -603: return 2;
    default: return 8;
    }
}

void OnlineActiveGameManager::ReportJoinError(int32_t error)
{
    // The listener gets the raw code beside the kind, because kind 8 gathers every code that has
    // no case above.
    if (mListener != nullptr)
        mListener->OnJoinFailed(JoinErrorKind(error), error);
}

void OnlineActiveGameManager::ShutdownGame()
{
    if (gActiveGame == nullptr)
        return;
    // This asks the peer game to leave and resets the race. The ActiveGame itself is deleted in
    // EndGame, which the peer layer's callbacks reach.
    if (IOnlinePeerGame* peer = gActiveGame->PeerGame())
        peer->Leave();
    gActiveGame->ResetRaceState();
}

void OnlineActiveGameManager::Update()
{
    if (!HasActiveGame())
        return;
    const int32_t ticks = gFrameCounter.gameTimeTicks;
    // The three senders run ahead of the pump, so what they queue can go out in the same update.
    OnlineSendCarStates(*gActiveGame);
    gActiveGame->SendClockSync(ticks);
    gActiveGame->SendLatencyInfo(ticks);
    PumpOutgoingOnlineMessages();
    ProcessIncomingOnlineMessages();
}

void OnlineActiveGameManager::OnGameJoined(IOnlinePeerGame* peerGame, int32_t error)
{
    if (error != 0 || peerGame == nullptr) {
        ReportJoinError(error);
        return;
    }
    // The old game goes before the new one is made. Its destructor resets the shared state, the
    // peer game and the message queues, and in the other order it would wipe what the new
    // constructor had just set up.
    delete gActiveGame;
    new ActiveGame(peerGame);
    RestartOnlineRaceTimer();
    // Replayed once the game exists; before that, OnPlayerJoined would only put each of them back
    // in the waiting list.
    for (int i = 0; i < mPendingCount; ++i)
        OnPlayerJoined(mPending[i]);
    mPendingCount = 0;
}

void OnlineActiveGameManager::EndGame()
{
    if (gActiveGame == nullptr)
        return;
    // The peer game is detached and the queues emptied first, while the object stays alive for the
    // steps that follow.
    gActiveGame->Shutdown();
    // The racers' cars belong to the race that ends with the game.
    OnlineClearRacerCars();
    // A game left while the game status is not ready to be left (no event in play with the player
    // free, and no escape-safe word from gameplay) hands the flow to the disconnect adapter, which
    // lets what runs finish locally. The disconnected mode alone: the adapter of the mode's lowest
    // flag is the one that listens, so online plus disconnected would keep the online adapter
    // waiting for peers that are gone.
    if (!GIMessageAdapter::IsSafeToLeave())
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeDisconnected);
    // The destructor clears the pointer, so a second ending callback returns at the top.
    delete gActiveGame;
    RestartOnlineRaceTimer();
}

void OnlineActiveGameManager::OnGameLeft() { EndGame(); }
void OnlineActiveGameManager::OnGameEnded(int32_t reason)
{
    EndGame();
    // Only a positive reason drops the invitation join. With zero or a negative one, a join in
    // flight carries on.
    if (reason > 0)
        if (InvitationManager* invitations = GetInvitationManager())
            invitations->ForgetJoin();
}

void OnlineActiveGameManager::OnGameTerminated()
{
    EndGame();
    if (OnlineMonitor* monitor = OnlineMonitor::Get())
        monitor->OnGameEnded(-1);
}

void OnlineActiveGameManager::OnPlayerJoined(int32_t peer)
{
    if (gActiveGame != nullptr) {
        // The guard covers peers the constructor already recorded. The room's listener is told in
        // either case.
        if (gActiveGame->FindPlayerById(peer) == nullptr)
            gActiveGame->AddPlayer(peer);
        IOnlinePeerGame* peerGame = gActiveGame->PeerGame();
        const char* name = peerGame != nullptr ? peerGame->PlayerName(peer) : nullptr;
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            if (OnlineGameRoomListener* listener = room->Listener())
                listener->OnPlayerJoined(name != nullptr ? name : "");
        return;
    }
    // Before the game exists the peer is only noted, up to kPendingJoins of them, until
    // OnGameJoined replays the list.
    if (mPendingCount < kPendingJoins)
        mPending[mPendingCount++] = peer;
}

void OnlineActiveGameManager::OnPlayerLeft(int32_t peer, const char* name)
{
    // Done even without a game, so half-received messages of this peer do not linger.
    DeleteFragmentPilesOfPeer(peer);
    if (gActiveGame == nullptr)
        return;
    // The racer is found through the player record, so this has to happen before RemovePlayer
    // deletes that record.
    if (const OnlineGamePlayer* record = gActiveGame->FindPlayerById(peer))
        if (GIOpponent* racer = FindOnlineRacer(record->racerId))
            gActiveGame->RemoveRacer(racer);
    gActiveGame->RemovePlayer(peer);
    if (OnlineGameRoom* room = OnlineGameRoom::Get())
        if (OnlineGameRoomListener* listener = room->Listener())
            listener->OnPlayerLeft(name != nullptr ? name : "");
}

void OnlineActiveGameManager::OnGameData(int32_t senderIndex, const uint8_t* bytes, int32_t count)
{
    if (count <= 0 || bytes == nullptr || gActiveGame == nullptr)
        return;
    IOnlinePeerGame* peer = gActiveGame->PeerGame();
    // The sender arrives as an index into the peer game's players and is turned into a peer id
    // here. It is -1 once the peer game is detached.
    const int32_t player = peer != nullptr ? peer->PlayerAt(senderIndex) : -1;
    ReceiveOnlineMessage(player, bytes, count);
}
