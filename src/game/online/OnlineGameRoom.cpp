/*
 * Holds the single room object and moves data through it in two directions. Received room messages
 * end in the On... handlers, SetLeader, ApplyEventSettings and AddChatLine, which store the new
 * values and, for most changes, tell the one listener or a script port. The player's actions go
 * the other way: each sender takes a message from the pool, fills it and queues it, and sends
 * nothing when the pool returns null. Countdowns are not ticked; they are worked out on demand
 * from the timer's end and the synced clock.
 */
#include "game/online/OnlineGameRoom.h"

#include "game/engine/events/PellianSystem.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineEventList.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "game/script/ScriptMessages.h"

#include <cstdio>
#include <cstring>

namespace {
OnlineGameRoom* gGameRoom = nullptr;
OnlineRacerByName gRacerByName = nullptr;
constexpr uint32_t kRoomGameplayPort = 0x20D60DBFu;

// Until the clock is synced the time reads 0, so the countdowns then show the timer's end itself.
float RoomNow() { return GetOnlineClockSync().IsSynced() ? GetOnlineClockSync().SyncedSeconds() : 0.0f; }
} // namespace

void SetOnlineRacerByName(OnlineRacerByName lookup) { gRacerByName = lookup; }

OnlineGameRoom* OnlineGameRoom::Create()
{
    // An existing room is reused with its state and listener; only its chat is emptied.
    if (gGameRoom == nullptr)
        gGameRoom = new OnlineGameRoom();
    gGameRoom->ClearChat();
    return gGameRoom;
}

void OnlineGameRoom::Destroy()
{
    delete gGameRoom;
    gGameRoom = nullptr;
}

OnlineGameRoom* OnlineGameRoom::Get() { return gGameRoom; }

bool OnlineGameRoom::SetListener(OnlineGameRoomListener* listener)
{
    // A listener is never replaced: the current one must first be removed through ClearListener
    // with the same pointer.
    if (mListener != nullptr)
        return false;
    mListener = listener;
    return true;
}

bool OnlineGameRoom::ClearListener(OnlineGameRoomListener* listener)
{
    if (listener == nullptr || mListener != listener)
        return false;
    mListener = nullptr;
    return true;
}

void OnlineGameRoom::Reset()
{
    // Puts votes, event settings and permissions back and leaves the peer game. The state manager,
    // chat, leader name and listener are not touched.
    mayVeto = true;
    mayVote = true;
    vetoed = 0;
    vetoCount = 0;
    raceNowCount = 0;
    localIsLeader = false;
    privateRoom = false;
    eventIndex = -1;
    eventRecord = 0;
    settingD = -1;
    lapsOrMinutes = -1;
    lapMode = false;
    ranked = false;
    settingH = true;
    publicRoom = true;
    carTier = -1;
    settingsFinal = true;
    // Makes the next ApplyEventSettings report -1 as the previous car tier, as for a first set of
    // settings.
    settingsReceived = false;
    if (ActiveGame* game = GetActiveGame())
        if (IOnlinePeerGame* peer = game->PeerGame())
            peer->Leave();
}

float OnlineGameRoom::GetTimeLeft() const
{
    const float left = stateManager.GetTimerEnd() - RoomNow();
    if (left <= 0.0f)
        return 0.0f;
    const int32_t state = stateManager.GetState();
    // A public room shows the countdown in all states but 2, whose time GetVetoTimeLeft reports
    // instead; a private room shows it only in states 4 and 5. With the end at 95 s and the clock
    // at 80 s, 15 is returned.
    if (publicRoom)
        return state == 2 ? 0.0f : left;
    return state == 5 || state == 4 ? left : 0.0f;
}

float OnlineGameRoom::GetVetoTimeLeft() const
{
    if (stateManager.GetState() != 2)
        return 0.0f;
    const float left = stateManager.GetTimerEnd() - RoomNow();
    return left > 0.0f ? left : 0.0f;
}

void OnlineGameRoom::SetLeader(const char* name)
{
    // Clearing the buffer first and copying at most 31 characters keeps the name terminated.
    std::memset(leaderName, 0, sizeof(leaderName));
    if (name != nullptr)
        std::strncpy(leaderName, name, sizeof(leaderName) - 1);
    localIsLeader = false;
    const OnlineRacerByName lookup = gRacerByName != nullptr ? gRacerByName : &OnlineRacerByNameInWorld;
    // Only 1 means a local racer. For a remote or unknown leader the flag stays false and the
    // listener is not told.
    if (lookup(leaderName) != 1)
        return;
    localIsLeader = true;
    if (mListener != nullptr)
        mListener->OnLeaderChanged();
}

void OnlineGameRoom::ApplyEventSettings(const OLMSG_EventSettings& settings)
{
    // GetEvent is given only the index, so the event kind is selected in the list before the
    // lookup.
    OnlineEventList::SelectEventKind(settings.raceType);
    eventIndex = settings.eventIndex;
    eventRecord = OnlineEventList::GetEvent(settings.eventIndex);
    eventKind = settings.raceType;
    settingD = settings.sessionSetting;
    settingH = settings.flag0;
    publicRoom = settings.flag1;
    lapsOrMinutes = settings.lapsOrMinutes;
    settingsFinal = settings.roomFlag;
    // Must be read before carTier is overwritten. If tiers 2 and then 3 arrive after a reset, the
    // active game is told (2, -1) and then (3, 2).
    previousCarTier = settingsReceived ? carTier : -1;
    carTier = settings.parameterValue;
    settingsReceived = true;
    // The player's car for the event's tier.
    if (ActiveGame* game = GetActiveGame())
        game->OnEventSettings(carTier, previousCarTier);
    if (mListener != nullptr)
        mListener->OnEventSettingsChanged();
}

void OnlineGameRoom::AddChatLine(const char* text)
{
    if (chatCount < kChatLines) {
        std::memset(chat[chatCount], 0, sizeof(chat[chatCount]));
        std::strncpy(chat[chatCount], text != nullptr ? text : "", kChatBytes);
        ++chatCount;
    } else {
        std::memmove(chat[0], chat[1], sizeof(chat[0]) * (kChatLines - 1));
        std::memset(chat[kChatLines - 1], 0, sizeof(chat[0]));
        std::strncpy(chat[kChatLines - 1], text != nullptr ? text : "", kChatBytes);
    }
    GameCore::Lua::Messages::MChatMessageReceived received;
    Pellian::PortMessage::Send(&received.header, kRoomGameplayPort, 0);
}

void OnlineGameRoom::ClearChat()
{
    std::memset(chat, 0, sizeof(chat));
    chatCount = 0;
}

void OnlineGameRoom::SetPlayerFlag(int32_t playerId, bool value)
{
    if (ActiveGame* game = GetActiveGame())
        if (OnlineGamePlayer* record = game->FindPlayerById(playerId))
            record->roomFlag = value;
}

void OnlineGameRoom::OnRoomStateChanged(int32_t state)
{
    // State 1 starts a new round of voting: the counts go to zero and the player may veto and vote
    // again. States outside 1 to 6 are ignored.
    if (state == 1) {
        vetoCount = 0;
        vetoed = 0;
        raceNowCount = 0;
        mayVeto = true;
        mayVote = true;
        stateManager.SetState(1);
    } else if (state >= 2 && state <= 6) {
        stateManager.SetState(state);
    }
}

void OnlineGameRoom::OnTimer(bool running, float startTime, float duration)
{
    stateManager.timerRunning = running;
    stateManager.paused = false;
    // The end is kept as a point on the online clock, not as a remaining time: start 120.5 and
    // duration 30 give 150.5.
    stateManager.timerEnd = startTime + duration;
}

void OnlineGameRoom::OnVetoCount(int32_t count, bool isVetoed)
{
    vetoCount = count;
    vetoed = isVetoed ? 1 : 0;
    if (mListener != nullptr)
        mListener->OnVetoCountChanged(count);
}

void OnlineGameRoom::OnRaceNowCount(int32_t count, bool reached)
{
    raceNowCount = count;
    raceNow = reached;
    if (mListener != nullptr)
        mListener->OnRaceNowVoteCountChanged(count);
}

void OnlineGameRoom::Veto()
{
    // Lowered at once, so CanVeto is false until state 1 or Reset raises it again. The count is
    // not changed here; it arrives through OnVetoCount.
    mayVeto = false;
    if (OLMSG_PlayerVeto* m = NewOnlineMessage<OLMSG_PlayerVeto>()) {
        m->value = localPlayerId;
        QueueOutgoingOnlineMessage(m);
    }
}

void OnlineGameRoom::VoteRaceNow()
{
    mayVote = false;
    if (OLMSG_PlayerVoteRacenow* m = NewOnlineMessage<OLMSG_PlayerVoteRacenow>()) {
        m->value = localPlayerId;
        QueueOutgoingOnlineMessage(m);
    }
}

void OnlineGameRoom::StartRaceNow()
{
    if (OLMSG_HostStartRaceNow* m = NewOnlineMessage<OLMSG_HostStartRaceNow>())
        QueueOutgoingOnlineMessage(m);
}

void OnlineGameRoom::StopRaceNow()
{
    if (OLMSG_HostStopRaceNow* m = NewOnlineMessage<OLMSG_HostStopRaceNow>())
        QueueOutgoingOnlineMessage(m);
}

void OnlineGameRoom::SendEventSettings(const OLMSG_EventSettings& settings)
{
    OLMSG_EventSettings* m = NewOnlineMessage<OLMSG_EventSettings>();
    if (m == nullptr)
        return;
    m->eventIndex = settings.eventIndex;
    m->raceType = settings.raceType;
    m->flag1 = settings.flag1;
    m->flag2 = settings.flag2;
    m->sessionSetting = settings.sessionSetting;
    m->roundCount = settings.roundCount;
    m->lapsOrMinutes = settings.lapsOrMinutes;
    m->parameterFlag = settings.parameterFlag;
    m->flag0 = settings.flag0;
    m->parameterValue = settings.parameterValue;
    // Settings sent this way go out as final, whatever roomFlag the caller passed.
    m->roomFlag = true;
    QueueOutgoingOnlineMessage(m);
}

void OnlineGameRoom::SelectEvent(int32_t event, int32_t settingDValue, int32_t tier, bool final)
{
    // Index and record change locally at once; the other settings change only when
    // ApplyEventSettings takes them.
    eventIndex = event;
    eventRecord = OnlineEventList::GetEvent(event);
    OLMSG_EventSettings* m = NewOnlineMessage<OLMSG_EventSettings>();
    if (m == nullptr)
        return;
    // Fills the message first, so that the assignments below override what the list put in.
    OnlineEventList::FillSettings(event, *m);
    m->sessionSetting = OnlineEventList::IsSettingDSelectable() ? settingDValue : 1;
    m->parameterValue = tier;
    m->roomFlag = final;
    // ApplyEventSettings reads flag1 as publicRoom and flag0 as settingH, so a selected event
    // makes the receiving room private, while ResendCurrentEventSettings makes it public.
    m->flag1 = false;
    m->flag2 = false;
    m->flag0 = false;
    QueueOutgoingOnlineMessage(m);
}

void OnlineGameRoom::ResendCurrentEventSettings()
{
    OLMSG_EventSettings settings;
    OnlineEventList::FillSettings(OnlineEventList::CurrentEventIndex(), settings);
    settings.flag1 = true;
    settings.flag2 = true;
    settings.flag0 = true;
    SendEventSettings(settings);
}

void OnlineGameRoom::SendChatLine(const char* text)
{
    OLMSG_HubChatMessage* m = NewOnlineMessage<OLMSG_HubChatMessage>();
    if (m == nullptr)
        return;
    char line[kChatBytes + 1];
    // Name "Ann" and text "hi" give "<Ann>hi". snprintf cuts the whole line, name included, to 255
    // characters and terminates it; a null text sends just the name part.
    std::snprintf(line, sizeof(line), "<%s>%s", localPlayerName, text != nullptr ? text : "");
    m->SetLine(line);
    QueueOutgoingOnlineMessage(m);
}
