// The hosted game's properties while it runs: the host's setters and their announcement to the
// players (message 15), the start and end of play (messages 18 and 19), and the players' handling
// of those messages.
#include <cinttypes>
#include <cstring>
#include <vector>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmNotify.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/presence/PresenceService.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Asks the hub again instead of trusting a kept pointer. The caller compares the result with its
// own pointer before using it; null means no hub or no such manager.
GameManager* LiveGameManager(ServiceHubImpl* hub)
{
    return hub != nullptr ? static_cast<GameManager*>(hub->GetManager(ServiceHubImpl::kGameManager)) : nullptr;
}

// Up to room - 1 characters, the rest of the field zeroed; null clears it.
void StorePropertyText(char* out, size_t room, const char* text)
{
    std::memset(out, 0, room);
    if (text != nullptr)
        std::memcpy(out, text, strnlen(text, room - 1));
}

} // namespace

void GameManagerHostedGame::BroadcastProperties()
{
    // On a player the setters below change only the local fields; nothing is sent, and the host's
    // next message 15 overwrites those it carries.
    if (m_isHost == 0)
        return;
    // The message carries the full set of properties each time, so a receiver needs no earlier
    // message to be up to date.
    GmGameSettings g;
    g.ranked = m_ranked != 0;
    g.joinInProgress = m_joinInProgress != 0;
    g.presenceJoinable = m_presenceJoinable != 0;
    g.privacy = m_privacy;
    g.admissionMode = int8_t(m_admissionMode);
    g.flags = m_flags;
    for (int type = 0; type < 2; ++type) {
        // Capacities travel as 16 bits, which is why SetCapacity refuses a count above 0xFFFF.
        g.capacities[type].slots = uint16_t(m_counts[type]);
        g.capacities[type].voice = m_voiceForType[type] != 0;
    }
    std::memcpy(g.name, m_name, strnlen(m_name, sizeof(g.name) - 1));
    GmMessage m(GmMsgHostProperties);
    WriteGmHostProperties(m, g);
    BroadcastToPlayers(m.Bytes(), m.Length(), true);
}

void GameManagerHostedGame::SetName(const char* name)
{
    // Unlike the switches below, name and flags are announced on every call, even when the value
    // is the same.
    StorePropertyText(m_name, sizeof(m_name), name);
    m_nameSet = 1;
    BroadcastProperties();
}

void GameManagerHostedGame::SetFlags(uint16_t flags)
{
    m_flags = flags;
    BroadcastProperties();
}

void GameManagerHostedGame::SetJoinInProgress(bool on)
{
    // An unchanged value ends here, which spares the players a message and presence a needless
    // update.
    if ((m_joinInProgress != 0) == on)
        return;
    m_joinInProgress = on ? 1 : 0;
    UpdateGamePresence(false);
    BroadcastProperties();
    // Before the start the lobby sizes are left alone; StartGame refreshes them itself when
    // joining in progress is off.
    if (m_started != 0)
        RefreshLobbySizes();
}

void GameManagerHostedGame::SetRanked(bool on)
{
    if ((m_ranked != 0) == on)
        return;
    m_ranked = on ? 1 : 0;
    BroadcastProperties();
}

void GameManagerHostedGame::SetPresenceJoinable(bool on)
{
    if ((m_presenceJoinable != 0) == on)
        return;
    m_presenceJoinable = on ? 1 : 0;
    UpdateGamePresence(false);
    BroadcastProperties();
}

void GameManagerHostedGame::SetPrivacy(int8_t privacy)
{
    if (m_privacy == privacy)
        return;
    m_privacy = privacy;
    // Presence is refreshed before the players are told, as in the other setters that touch it.
    UpdateGamePresence(false);
    BroadcastProperties();
}

void GameManagerHostedGame::SetAdmissionMode(int8_t mode)
{
    if (m_admissionMode == mode)
        return;
    m_admissionMode = mode;
    BroadcastProperties();
    // The sizes in the lobby are refreshed on every change of mode, before anyone is removed.
    RefreshLobbySizes();
    if (mode != 0)
        return;
    // Closed: whoever is still on the way in and holds no reservation goes. The ids are collected
    // first because a removal changes the player list.
    std::vector<int32_t, StlAllocator<int32_t>> leaving;
    for (const GameManagerPlayer* p : m_players)
        if (p != m_localPlayer && p->GetJoinState() != GameManagerPlayer::kJoined &&
            !m_reservedPids.Contains(p->GetPid()))
            leaving.push_back(p->GetPid());
    // Looked up again by id, since a removal may have taken other records with it and a kept
    // pointer could be stale.
    for (int32_t pid : leaving)
        if (GameManagerPlayer* p = FindPlayer(pid))
            RemovePlayer(p, 0, true);
}

void GameManagerHostedGame::SetCapacity(int type, int32_t count)
{
    if (m_isHost == 0 || (type != 0 && type != 1) || count < 0 || count > 0xFFFF)
        return;
    // Type 0 needs at least one place, while type 1 may have none. A capacity cannot drop below
    // the places in use: with 5 type 0 places taken, 4 is refused and 6 accepted.
    if (count == m_counts[type] || (type == 0 && count == 0) || count < m_counts[2 + type])
        return;
    const TitleParameters* tp = TitleParameters::Instance();
    const int32_t maxPlayers = tp != nullptr ? tp->GetGameManagerParameters().GetMaxGamePlayers() : 32;
    // The limit applies to both types together. With a maximum of 32 and 4 places for the other
    // type, 28 is the most this type can get.
    const int32_t total = count + m_counts[1 - type];
    if (total > maxPlayers)
        return;
    m_counts[type] = count;
    // The newest records go first; the host's own record is never one of them. Each pass removes
    // one record, so the walk ends after at most the list's length.
    for (size_t guard = m_players.size(); guard > 0 && int32_t(m_players.size()) > total; --guard) {
        GameManagerPlayer* last = nullptr;
        // Walks from the back, where the newest records are, to the first one that is not the
        // local player. With a total of 8 and 10 records, the last two others are removed.
        for (auto it = m_players.rbegin(); it != m_players.rend() && last == nullptr; ++it)
            if (*it != m_localPlayer)
                last = *it;
        if (last == nullptr)
            break;
        RemovePlayer(last, 1, true);
    }
    // Taken before ResizeSlots so that voice is evaluated again only when the number of talker
    // slots really changed. Voice is then on if it applies to the local player's type, or if there
    // is no local player yet.
    const int32_t talkersBefore = int32_t(m_talkers.size());
    ResizeSlots();
    if (int32_t(m_talkers.size()) != talkersBefore && m_voiceMode != 0)
        m_voiceActive = m_localPlayer == nullptr || VoiceAppliesTo(m_localPlayer->GetPlayerType()) ? 1 : 0;
    UpdateGamePresence(false);
    BroadcastProperties();
    RefreshLobbySizes();
}

void GameManagerHostedGame::StartGame()
{
    if (m_isHost == 0)
        return;
    if (m_started != 0) {
        Logf("GM: GameManagerHostedGame::StartGame() ignored; game is already in progress...\n");
        return;
    }
    // Set before the presence update, which reads it to decide whether the game can still be
    // joined.
    m_started = 1;
    Logf("GM: GameManagerHostedGame::StartGame() game starting...\n");
    // With joining in progress off, nobody can complete a join after the start, so those still on
    // the way in are removed. Their ids are collected first because each removal changes the list.
    if (m_joinInProgress == 0) {
        std::vector<int32_t, StlAllocator<int32_t>> leaving;
        for (const GameManagerPlayer* p : m_players)
            if (p != m_localPlayer && p->GetJoinState() != GameManagerPlayer::kJoined)
                leaving.push_back(p->GetPid());
        for (int32_t pid : leaving)
            if (GameManagerPlayer* p = FindPlayer(pid))
                RemovePlayer(p, 1, true);
        RefreshLobbySizes();
    }
    UpdateGamePresence(false);
    GmMessage start(GmMsgGameStart);
    BroadcastToPlayers(start.Bytes(), start.Length(), true);
    // This is the restart from RunRejoinWindow. The finish message goes out after the start
    // message, and the listeners hear of the finished migration instead of a new start.
    if (IsMigrating()) {
        FinishMigration();
        return;
    }
    m_owner->SetLastError(0);
    // The listeners hear of the start after StartGame has returned; a manager gone by then (the
    // hub's managers end with a logout) hears nothing.
    ServiceHubImpl* hub = m_owner->Hub();
    GameManager* owner = m_owner;
    if (hub == nullptr)
        return;
    // Only the hub and the manager are captured, never the game, which may be gone when the call
    // runs. The manager is compared with the hub's current one before it is touched.
    hub->QueueDeferredCall([hub, owner] {
        if (LiveGameManager(hub) == owner)
            GmNotifyAll(owner->Listeners(), &GameManagerListener::OnGameStarted);
    });
}

void GameManagerHostedGame::EndGame()
{
    if (m_isHost == 0)
        return;
    if (m_started == 0) {
        Logf("GM: GameManagerHostedGame::EndGame() ignored; game is not in progress...\n");
        return;
    }
    // Cleared first, so presence can show the game as joinable again even when joining in progress
    // is off.
    m_started = 0;
    Logf("GM: GameManagerHostedGame::EndGame() game ending...\n");
    UpdateGamePresence(false);
    GmMessage end(GmMsgGameEnd);
    BroadcastToPlayers(end.Bytes(), end.Length(), true);
    // StartGame refreshed the sizes for a closed game in this case, so they are refreshed again
    // now that it is open. With joining in progress on, nothing is refreshed at either end.
    if (m_joinInProgress == 0)
        RefreshLobbySizes();
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnGameEnded);
}

void GameManagerHostedGame::OnHostProperties(GmStreamReader& reader)
{
    // Read into a local copy first: a message with an encoding error returns below with no
    // property changed.
    GmGameSettings g;
    ReadGmHostProperties(reader, g);
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    m_ranked = g.ranked ? 1 : 0;
    m_joinInProgress = g.joinInProgress ? 1 : 0;
    m_presenceJoinable = g.presenceJoinable ? 1 : 0;
    m_privacy = g.privacy;
    m_admissionMode = g.admissionMode;
    m_flags = g.flags;
    // The capacity is taken before the new counts are stored, to see afterwards whether they
    // changed the number of talkers.
    const int32_t talkersBefore = TalkerCapacity();
    for (int type = 0; type < 2; ++type) {
        m_counts[type] = g.capacities[type].slots;
        m_voiceForType[type] = g.capacities[type].voice ? 1 : 0;
    }
    ResizeSlots();
    if (TalkerCapacity() != talkersBefore && m_voiceMode != 0) {
        // Voice is evaluated again for the local player's type.
        m_voiceActive = m_localPlayer == nullptr || VoiceAppliesTo(m_localPlayer->GetPlayerType()) ? 1 : 0;
    }
    StorePropertyText(m_name, sizeof(m_name), g.name);
    UpdateGamePresence(false);
    // The started flag shown in the log is this side's own; the line only fills the copy and
    // changes nothing in the game.
    g.started = m_started != 0;
    GmLogHostPropertyUpdate(g, m_isHost != 0, m_counts[2], m_counts[3]);
}

void GameManagerHostedGame::OnGameStart()
{
    Logf("GM: Game Start Received\n");
    m_started = 1;
    UpdateGamePresence(false);
    // A start message during a migration is the new host restarting the game. The flag and
    // presence are updated, but the listeners wait for OnMigrationFinished, which follows with
    // message 22.
    if (IsMigrating())
        return;
    m_owner->SetLastError(0);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnGameStarted);
}

void GameManagerHostedGame::OnGameEnd()
{
    m_started = 0;
    UpdateGamePresence(false);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnGameEnded);
}

// Sets the local value at once and passes it on: the host tells the players directly, a player
// goes through the host. False means there is no local player and nothing was sent.
bool GameManagerHostedGame::SetLocalPlaygroup(int64_t playgroupId)
{
    if (m_localPlayer == nullptr)
        return false;
    m_localPlayer->SetPlaygroupId(playgroupId);
    const int32_t pid = m_localPlayer->GetPid();
    GmMessage m(GmMsgPlaygroupChange);
    m.WriteInt32(pid);
    m.WriteInt64(playgroupId);
    // True asks the receiving host to pass the change on; the host's own broadcasts carry false.
    m.WriteBool(m_isHost == 0);
    if (m_isHost != 0) {
        Logf("GM: Broadcasting player %d playgroup change.\n", int(pid));
        BroadcastToPlayers(m.Bytes(), m.Length(), true);
    } else {
        Logf("GM: Sending player %d playgroup change to host.\n", int(pid));
        SendToHost(m.Bytes(), m.Length());
    }
    return true;
}

// Serves both directions. On the host the sender is checked against the id in the message, then
// the change is stored and broadcast; on a player it is only stored. A null sender skips the
// check.
void GameManagerHostedGame::OnPlaygroupChange(GameManagerPlayer* sender, GmStreamReader& reader)
{
    int32_t pid = 0;
    int64_t playgroupId = 0;
    bool toHost = false;
    reader.ReadInt32(pid);
    reader.ReadInt64(playgroupId);
    reader.ReadBool(toHost);
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    // A player speaks only for itself: the host takes no change of another player's playgroup.
    if (sender != nullptr && sender->GetPid() != pid)
        return;
    GameManagerPlayer* player = FindPlayer(pid);
    if (player == nullptr)
        return;
    player->SetPlaygroupId(playgroupId);
    Logf("GM: Received player %d playgroup change to pg: %" PRIx64 ".\n", int(pid), uint64_t(playgroupId));
    // Only a change marked for the host, and received by the host, is passed on. The copy below
    // carries false, so it is not relayed a second time.
    if (!toHost || m_isHost == 0)
        return;
    GmMessage m(GmMsgPlaygroupChange);
    m.WriteInt32(pid);
    m.WriteInt64(playgroupId);
    m.WriteBool(false);
    Logf("GM: Broadcasting player %d playgroup change.\n", int(pid));
    BroadcastToPlayers(m.Bytes(), m.Length(), true);
}

void GameManagerHostedGame::SendPendingVoiceOff()
{
    // Before the local player has joined the request just stays pending, and a later call sends
    // it.
    if (m_voiceOffPending == 0 || m_localPlayer == nullptr ||
        m_localPlayer->GetJoinState() != GameManagerPlayer::kJoined)
        return;
    // Cleared before sending, so the change goes out once whatever the result of the send.
    m_voiceOffPending = 0;
    m_localPlayer->SetVoiceOn(false);
    GmMessage m(GmMsgVoiceChange);
    m.WriteInt32(m_localPlayer->GetPid());
    m.WriteBool(false);
    Logf("GM: Sending voip change\n");
    if (m_isHost != 0)
        BroadcastToPlayers(m.Bytes(), m.Length(), true);
    else
        SendToHost(m.Bytes(), m.Length());
}

void GameManagerHostedGame::OnVoiceChange(GameManagerPlayer* sender, GmStreamReader& reader)
{
    int32_t pid = 0;
    bool on = false;
    reader.ReadInt32(pid);
    reader.ReadBool(on);
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    Logf("GM: Received voip change (ID=%i, V=%s)\n", int(pid), on ? "On" : "Off");
    // A player speaks only for itself.
    if (sender != nullptr && sender->GetPid() != pid)
        return;
    GameManagerPlayer* player = FindPlayer(pid);
    if (player == nullptr)
        return;
    player->SetVoiceOn(on);
    // The local player's own change is stored but not announced to its listeners.
    if (player != m_localPlayer)
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnVoiceChanged, player, int32_t(on ? 1 : 0));
    // The host passes every accepted change on. Unlike the playgroup message this one has no relay
    // flag, so the role alone decides.
    if (m_isHost == 0)
        return;
    GmMessage m(GmMsgVoiceChange);
    m.WriteInt32(pid);
    m.WriteBool(on);
    BroadcastToPlayers(m.Bytes(), m.Length(), true);
    Logf("GM: Rebroadcasting voip change\n");
}

// ---- voice receivers ----

void GameManagerHostedGame::OnVoiceReceivers(void* self, int32_t talker, const GmVoiceReceivers& change)
{
    // Called by the voice router on the host with the object given at its creation. Changes for
    // the host's own player are applied directly; those for another talker are sent to that
    // player, who applies them in OnVoiceReceiverMessage.
    auto* game = static_cast<GameManagerHostedGame*>(self);
    if (game->m_errorState != kNoError)
        return;
    if (game->m_localPlayer != nullptr && game->m_localPlayer->GetPid() == talker) {
        game->ApplyVoiceReceivers(change);
        return;
    }
    GameManagerPlayer* player = game->FindPlayer(talker);
    if (player == nullptr)
        return;
    GmMessage m(GmMsgVoiceReceivers);
    WriteGmVoiceReceivers(m, change);
    // A list that could not be encoded is not sent, so the player keeps its earlier receivers.
    if (m.Error() == 0)
        game->SendToPlayer(player, m.Bytes(), m.Length());
}

void GameManagerHostedGame::ApplyVoiceReceivers(const GmVoiceReceivers& lists)
{
    // The walk stops at the count or at the array's size, whichever is smaller, so a large count
    // from a message cannot read past the lists. Unknown ids are skipped. Removals run second: an
    // id in both lists ends up off.
    for (int k = 0; k < lists.addCount && k < kGmVoiceReceiverMax; ++k)
        if (GameManagerPlayer* p = FindPlayer(lists.add[k]))
            p->SetReceiver(true);
    for (int k = 0; k < lists.removeCount && k < kGmVoiceReceiverMax; ++k)
        if (GameManagerPlayer* p = FindPlayer(lists.remove[k]))
            p->SetReceiver(false);
}

void GameManagerHostedGame::OnVoiceReceiverMessage(GmStreamReader& reader)
{
    Logf("GM: Received voip receiver change\n");
    GmVoiceReceivers lists;
    ReadGmVoiceReceivers(reader, lists);
    // Checked before anything is applied, so a damaged message leaves all receivers as they were.
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    ApplyVoiceReceivers(lists);
}

bool GameManagerHostedGame::IsPresenceJoinableNow() const
{
    // Joining through presence needs its switch on, and a game in play must also allow joining in
    // progress. Switch on, started and joining in progress off gives false; the same game before
    // its start gives true.
    return m_presenceJoinable != 0 && !(m_started != 0 && m_joinInProgress == 0);
}

void GameManagerHostedGame::UpdateGamePresence(bool ended)
{
    if (m_presenceOn == 0 || m_presenceAllowed == 0 || IsLan())
        return;
    ServiceHubImpl* hub = m_owner != nullptr ? m_owner->Hub() : nullptr;
    auto* presence =
        hub != nullptr ? static_cast<PresenceManager*>(hub->GetManager(ServiceHubImpl::kPresenceManager)) : nullptr;
    if (presence == nullptr)
        return;
    LocalPresence* local = presence->GetLocalPresence();
    // Only a status that this code could have set is put back: game returns to chat, while any
    // other status stays untouched. The other branch likewise replaces chat alone.
    if (ended) {
        if (local->GetShow() == kPresenceGame)
            local->SetShow(kPresenceChat);
        local->SetJoinable(false);
    } else {
        if (local->GetShow() == kPresenceChat)
            local->SetShow(kPresenceGame);
        // A local player of type 1 never shows the game as joinable, whatever the game's settings
        // say.
        const bool joinable = m_playerType == 1 ? false : IsPresenceJoinableNow();
        if (joinable != local->IsJoinable())
            local->SetJoinable(joinable);
    }
    // One publish follows all the changes above, so status and joinable flag go out together.
    local->Publish();
}

void GameManagerHostedGame::ArmGamePresence()
{
    // Presence follows a game only when the game came to be while the library was online with a
    // presence manager.
    ServiceHubImpl* hub = m_owner != nullptr ? m_owner->Hub() : nullptr;
    const ConnMgr* cm = ConnMgr::Get();
    // The result is stored, and UpdateGamePresence relies on it from then on: a game made while
    // offline publishes no presence unless this runs again after the connection is up.
    m_presenceAllowed = hub != nullptr && hub->GetManager(ServiceHubImpl::kPresenceManager) != nullptr &&
                                cm != nullptr && cm->GetStatus() == ConnMgr::kOnline
                            ? 1
                            : 0;
}

} // namespace Vorn
