// The peer session of a game: the host's decision on a join request and its answer, the links to
// the players, the hello, the lobby's confirmation, the roster and its acknowledgement, the join
// announcements and their completion, goodbyes, leave announcements and the removal of players,
// and the per-frame processing of the received system messages. Games are joined through their
// host; in a full-mesh game the host completes a join once the players' own links are up.
#include <cstring>

#include "packages/vorn/associations/AssociationManager.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmHello.h"
#include "packages/vorn/gamemanager/GmText.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmVoiceRouter.h"
#include "packages/vorn/gamemanager/GmNotify.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

void LogEncodingError(int32_t error) { Logf("Packet encoding error! errorCode: %d\n", int(error)); }

// Type 0 gives port 6001 and type 1 gives 6002. Every other type gives 0, so no type is refused
// here. ListenFor passes the result as both of its port arguments.
uint16_t GamePortOfType(int32_t gameType) { return gameType == 0 ? 6001 : gameType == 1 ? 6002 : 0; }

} // namespace

// ---- host: join requests and answers ----

void GameManagerHostedGame::OnJoinRequest(const JoinRequestRecord& request)
{
    // Runs before the admission check, so it is done for this pid even when the request is refused
    // below.
    m_reservedPids.Take(request.pid);
    // The type doubles as an index: m_counts[type] is the capacity for that type and m_counts[2 +
    // type] the number joined. For observers, type 1, that makes m_counts[1] and m_counts[3], the
    // two values put into the room below.
    const int playerType = request.observer ? 1 : 0;
    GmAdmissionRoom room;
    room.observerCapacity = m_counts[1];
    room.observersExpected = m_observersExpected;
    room.observersJoined = m_counts[3];
    room.started = m_started != 0;
    room.joinInProgress = m_joinInProgress != 0;
    // This request is not yet part of m_observersExpected. AnswerJoinRequest repeats the check,
    // passing true, once an observer has been added to it.
    const int32_t refused = GmAdmissionCheck(room, playerType, request.name, request.pid, false);
    TransactorImpl* t = Transactor();
    // A pid that already has a player is refused too, with kGmRefuseClosed when the check itself
    // gave no reason. No player object exists for the request yet, so the answer goes out as a
    // plain reply and nothing is queued to wait for.
    if (refused != 0 || FindPlayer(request.pid) != nullptr) {
        if (t != nullptr) {
            FieldPacket p(512);
            LobbyService::EncodeEnterResponse(p, m_lobbyId, m_gameId, false, request.pid,
                                              refused != 0 ? refused : kGmRefuseClosed);
            t->Reply(p);
        }
        return;
    }
    auto* player = VornNew<GameManagerPlayer>(this, request.pid);
    if (player == nullptr)
        return;
    player->SetUser(request.uid, request.name);
    player->SetPlayerType(playerType);
    player->SetPlaygroupId(request.groupId);
    player->SetTicket(request.ticket);
    // Without an address demangler the player is reached at its external address when the lobby
    // gave one, else at its internal one.
    AddressPairPeer* pair = request.peer != nullptr
                                ? static_cast<AddressPairPeer*>(request.peer->Clone())
                                : AddressPairPeer::Create(request.externalAddress, uint16_t(request.externalPort),
                                                          request.externalAddress, uint16_t(request.externalPort));
    if (pair != nullptr) {
        pair->SetCurrentAddress(pair->External().Address() != 0 ? pair->External() : pair->Internal());
        player->SetAddress(pair);
        PeerAddress::Destroy(pair);
    }
    // The player has to be in the list before any answer is given, because AnswerJoinRequest finds
    // it by pid.
    m_players.push_back(player);
    AssignSlots(player);
    // Recognised by the local user's id, and only while no local player is set. It skips the
    // admission mode below, but still passes through AnswerJoinRequest and its check.
    // OnJoinAnswerReply later compares against m_localPlayer, so the pointer is set before the
    // answer is sent.
    if (request.uid == m_owner->LocalUserId() && m_reserveHost != 0 && m_localPlayer == nullptr) {
        // The host's own entry into its game.
        m_localPlayer = m_hostPlayer = player;
        AnswerJoinRequest(request.pid, true, 0);
        return;
    }
    // Counted before the verdict, so that requests still undecided take up observer room. The
    // place is given back by RemovePlayer if the observer never joins, or by OnRosterAck once it
    // has joined.
    if (playerType == 1)
        ++m_observersExpected;
    // The friend test is run only for players, type 0, under admission mode 3. In other cases the
    // verdict is reached with friends set to false.
    const bool friends = m_admissionMode == 3 && playerType == 0 && RequestPassesFriendTest(request);
    const GmAdmissionVerdict verdict = GmDecideAdmission(m_admissionMode, m_flags, playerType, friends);
    switch (verdict.kind) {
    case GmAdmissionVerdict::kAccept: AnswerJoinRequest(request.pid, true, 0); break;
    case GmAdmissionVerdict::kRefuse: AnswerJoinRequest(request.pid, false, verdict.reason); break;
    case GmAdmissionVerdict::kPoll: StartJoinPoll(player); break;
    // No answer is sent in this case. The player stays in m_players in its requested state until
    // AnswerJoinRequest is called with its pid.
    case GmAdmissionVerdict::kAskGame:
        Logf("Request from %s id = %i\n", request.name, int(request.pid));
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnJoinRequest, static_cast<const char*>(request.name),
                    int64_t(request.uid), int32_t(request.pid), static_cast<const AttributeCollection*>(nullptr),
                    static_cast<const int64_t*>(nullptr), 0, int64_t(request.groupId));
        break;
    }
}

// Settles a waiting request. The result is false only when the pid has no player or its request
// was already answered, so a second answer changes nothing. True means the request was dealt with,
// which includes a refusal or a failed send. In those two cases the player has been deleted, and
// pointers to it must not be used after the call.
bool GameManagerHostedGame::AnswerJoinRequest(int32_t pid, bool allowed, int32_t reason)
{
    GameManagerPlayer* player = FindPlayer(pid);
    if (player == nullptr || player->GetJoinState() != GameManagerPlayer::kRequested)
        return false;
    // Time may have passed since the request, through a poll or the game's own decision, and the
    // room may have filled or the game started. The check is therefore made again, and its refusal
    // overrides the caller's yes and replaces the caller's reason.
    if (allowed) {
        GmAdmissionRoom room;
        room.observerCapacity = m_counts[1];
        room.observersExpected = m_observersExpected;
        room.observersJoined = m_counts[3];
        room.started = m_started != 0;
        room.joinInProgress = m_joinInProgress != 0;
        const int32_t refused = GmAdmissionCheck(room, player->GetPlayerType(), player->GetName(), pid, true);
        if (refused != 0) {
            allowed = false;
            reason = refused;
        }
    }
    TransactorImpl* t = Transactor();
    FieldPacket p(512);
    LobbyService::EncodeEnterResponse(p, m_lobbyId, m_gameId, allowed, pid, allowed ? 0 : reason);
    // Zero means the request is on its way and a reply can be expected. A missing transactor is
    // turned into an error code, so both failures take the same path below.
    const int refusedSend =
        t != nullptr ? t->Nonblock(p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnJoinAnswerReply>(this),
                                   this, kRequestTimeoutMs)
                     : int(TransactorImpl::kErrorWrongState);
    // LastTid belongs to the request just sent, so it is read before anything else goes out.
    // Refusals are queued as well. Their player is removed just below, so their reply normally
    // does no more than clear the entry.
    if (refusedSend == 0)
        m_playerRequests.push_back(QueueRequest{t->LastTid(), pid});
    // Nothing is announced, because the other players have not heard of this one: they learn of it
    // through OnRosterAck at the earliest.
    if (!allowed || refusedSend != 0) {
        RemovePlayer(player, 0, false);
        return true;
    }
    player->SetJoinState(GameManagerPlayer::kApproved);
    return true;
}

// The reply is matched to a player through transaction id and pid rather than through a stored
// pointer, since the player can be removed while the reply is pending. The state test also drops a
// reply that no longer fits what the player is doing.
void GameManagerHostedGame::OnJoinAnswerReply(FieldPacket* reply, void*, int)
{
    int32_t pid = 0;
    bool found = false;
    for (auto it = m_playerRequests.begin(); it != m_playerRequests.end(); ++it) {
        if (it->tid == reply->Tid()) {
            pid = it->pid;
            // The pid is copied out first, and the loop ends at once because erasing invalidates
            // the iterator.
            m_playerRequests.erase(it);
            found = true;
            break;
        }
    }
    GameManagerPlayer* player = found ? FindPlayer(pid) : nullptr;
    if (player == nullptr || player->GetJoinState() != GameManagerPlayer::kApproved)
        return;
    if (reply->Error() != 0) {
        RemovePlayer(player, 0, false);
        return;
    }
    // The link is opened only after the lobby has accepted the answer. The host's own player gets
    // none, which is why the send loops leave out m_localPlayer.
    if (player != m_localPlayer)
        ListenFor(player);
}

// Creates the player's link and starts it. The connection name is built from lobby, game and pid,
// so each player of a game has its own. The callbacks are set before Connect, so that events from
// the first moment on find their handlers.
void GameManagerHostedGame::ListenFor(GameManagerPlayer* player)
{
    GmLinkHost* host = m_owner->LinkHost();
    if (host == nullptr)
        return;
    char name[kGmConnIdRoom];
    GmMakeConnId(m_lobbyId, m_gameId, player->GetPid(), name);
    const uint16_t port = GamePortOfType(m_gameType);
    GmPeerLink* link =
        host->CreatePeerLink(name, port, port, m_owner->LocalFirewallType(), player, m_ekey, m_unsafeDeliveries != 0);
    if (link == nullptr)
        return;
    GmPeerLink::Callbacks c;
    c.closed = &GameManagerHostedGame::OnPlayerLinkClosed;
    c.inactivity = &GameManagerHostedGame::OnPlayerLinkInactive;
    c.received = &GameManagerHostedGame::OnPlayerLinkData;
    // The link callbacks cast this pointer back to the player, so the player must stay alive for
    // as long as the link can call them.
    c.user = player;
    link->SetCallbacks(c);
    player->SetLink(link);
    link->Connect(true, player->GetAddress(), player->GetUserId());
}

// Marks the player as lost and leaves it in m_players. Result 1 is recorded as 2 and every other
// result as 0.
void GameManagerHostedGame::OnPlayerLinkClosed(void* user, int result)
{
    // Under the link's own update: the removal waits until the update is over.
    static_cast<GameManagerPlayer*>(user)->SetLost(result == 1 ? 2 : 0);
}

void GameManagerHostedGame::OnPlayerLinkInactive(void* user)
{
    Logf("GM: Warning: No activity received from player %i\n", int(static_cast<GameManagerPlayer*>(user)->GetPid()));
}

// Splits the traffic of one player. System messages are put into the inbox and wait for
// ProcessInbox, while game data goes to the listeners immediately, inside this callback. Game data
// can therefore reach the game before a system message that arrived ahead of it has been handled.
void GameManagerHostedGame::OnPlayerLinkData(void* user, const GmReceived& packet)
{
    auto* player = static_cast<GameManagerPlayer*>(user);
    GameManagerHostedGame* game = player->GetGame();
    if (packet.isSystem) {
        game->Enqueue(player->GetPid(), packet.data, packet.length);
        return;
    }
    GmNotifyAll(game->m_owner->Listeners(), &GameManagerListener::OnGameData, int32_t(player->GetPid()),
                static_cast<const void*>(packet.data), uint32_t(packet.length), uint32_t(packet.unsafe ? 1 : 0));
}

// ---- sending ----

int32_t GameManagerHostedGame::SendToPlayer(GameManagerPlayer* player, const uint8_t* bytes, uint32_t length)
{
    // Returns 0 when the link took the message, else -1. A message for a player without a link is
    // not kept. One that the link refused is handed to m_backup under the player's pid, to be sent
    // through BackupSend.
    GmPeerLink* link = player != nullptr ? player->GetLink() : nullptr;
    if (link == nullptr)
        return -1;
    if (link->SendData(bytes, int(length), true, true, true) == 0)
        return 0;
    m_backup.Keep(player->GetPid(), bytes, length);
    return -1;
}

// The counterpart of SendToPlayer on a joined player's side. A refused message is kept under
// target -1, which BackupSend and BackupReachable read as the host. With no host link the message
// is not kept and the result is 0.
int32_t GameManagerHostedGame::SendToHost(const uint8_t* bytes, uint32_t length)
{
    if (m_hostLink == nullptr)
        return 0;
    if (m_hostLink->SendData(bytes, int(length), true, true, true) == 0)
        return 0;
    m_backup.Keep(-1, bytes, length);
    return -1;
}

// Sends to the joined players and, with includeJoining, to those still on their way in. The local
// player is left out. A failed send to one player does not stop the others, as SendToPlayer deals
// with it.
void GameManagerHostedGame::BroadcastToPlayers(const uint8_t* bytes, uint32_t length, bool includeJoining)
{
    // Joining players count once they hold a roster (state 4 on): what follows it must reach them.
    for (GameManagerPlayer* p : m_players) {
        const int32_t state = p->GetJoinState();
        if (p != m_localPlayer &&
            (state == GameManagerPlayer::kJoined || (includeJoining && state > GameManagerPlayer::kConfirmed)))
            SendToPlayer(p, bytes, length);
    }
}

// Sends a kept message for m_backup, with self being the game. It uses the link directly instead
// of SendToPlayer or SendToHost, because those would put a message that fails again into m_backup
// a second time. The target is looked up anew on each call, so a player removed meanwhile simply
// gives false.
bool GameManagerHostedGame::BackupSend(void* self, int32_t target, const uint8_t* bytes, uint32_t length)
{
    auto* game = static_cast<GameManagerHostedGame*>(self);
    GmPeerLink* link = target == -1 ? game->m_hostLink : nullptr;
    if (target != -1)
        if (GameManagerPlayer* p = game->FindPlayer(target))
            link = p->GetLink();
    return link != nullptr && link->SendData(bytes, int(length), true, true, true) == 0;
}

// Tells whether a target still has a link. Target -1 stands for the host, and any other value is a
// pid, which gives false once its player is gone.
bool GameManagerHostedGame::BackupReachable(void* self, int32_t target)
{
    auto* game = static_cast<GameManagerHostedGame*>(self);
    if (target == -1)
        return game->m_hostLink != nullptr;
    GameManagerPlayer* p = game->FindPlayer(target);
    return p != nullptr && p->HasLink();
}

void GameManagerHostedGame::FillRecord(const GameManagerPlayer& player, GmPlayerRecord& record) const
{
    record.pid = player.GetPid();
    record.slot = player.GetSlot();
    record.talkerSlot = player.GetTalkerSlot();
    // Zeroing the whole field and copying at most its size less one leaves the name terminated and
    // the unused bytes zero. A longer name is cut.
    std::memset(record.name, 0, sizeof(record.name));
    std::memcpy(record.name, player.GetName(), strnlen(player.GetName(), sizeof(record.name) - 1));
    record.userId = player.GetUserId();
    record.state = int8_t(player.GetJoinState());
    record.playerType = int8_t(player.GetPlayerType());
    record.address = GmRecordAddress();
    record.address.From(player.GetAddress());
    record.voiceOn = player.IsVoiceOn();
    record.playgroupId = player.GetPlaygroupId();
}

// Reports the join mode, both capacities and the number of joined observers to the lobby, from the
// host only. The size update has to lie between the opening and closing bracket messages, so these
// three sends must keep their order. Call it after the counts have changed, as OnRosterAck and
// RemovePlayer do.
void GameManagerHostedGame::RefreshLobbySizes()
{
    TransactorImpl* t = Transactor();
    if (t == nullptr || m_isHost == 0)
        return;
    FieldPacket open(1024);
    LobbyService::EncodeUpdateBracket(open, m_lobbyId, m_gameId, true);
    t->Oneway(open);
    FieldPacket u(1024);
    LobbyService::EncodeUpdateGameSize(u, m_lobbyId, m_gameId, JoinMode(), m_counts[0], m_counts[1], m_counts[3]);
    t->Reply(u);
    FieldPacket close(1024);
    LobbyService::EncodeUpdateBracket(close, m_lobbyId, m_gameId, false);
    t->Oneway(close);
}

// ---- receiving and processing ----

void GameManagerHostedGame::Enqueue(int32_t sender, const uint8_t* data, uint32_t length)
{
    // The upper limit protects the fixed buffer that the message is copied into, and the lower one
    // lets ProcessInbox read the first byte without a test of its own.
    if (length == 0 || length > kGmMessageBytes)
        return;
    // Bounds the memory used when messages arrive faster than they are processed. The newest
    // message is the one given up; those already waiting keep their order.
    if (m_inbox.size() >= kInboxLimit) {
        Logf("GM: Too many system messages waiting; one from %i dropped.\n", int(sender));
        return;
    }
    m_inbox.emplace_back();
    InboxEntry& e = m_inbox.back();
    e.sender = sender;
    e.length = length;
    // The bytes are copied because they are handled later, after the callback that delivered them
    // has returned.
    std::memcpy(e.bytes, data, length);
}

void GameManagerHostedGame::ProcessInbox()
{
    // Messages that arrive while these are handled wait for the next pass.
    std::vector<InboxEntry, StlAllocator<InboxEntry>> batch;
    // Swapping leaves m_inbox empty and keeps the loop on its own vector, so handlers that add to
    // or clear m_inbox cannot disturb the iteration.
    batch.swap(m_inbox);
    // Compared before each message. A handler that causes a reset, such as a leave announcement
    // for the host, thereby ends this pass, and the remaining messages are dropped with the batch.
    const uint32_t resets = m_resets;
    for (InboxEntry& e : batch) {
        // A reset for a new host drops what the old host sent after it.
        if (m_errorState != kNoError || m_resets != resets)
            break;
        const int id = GmMessageIdOf(e.bytes[0]);
        if (id < 0)
            continue;
        GmStreamBuffer buffer(e.bytes, e.length);
        GmStreamReader reader(buffer);
        // Steps over the id byte, which was already read from e.bytes[0], so that the handlers
        // start at the message body.
        reader.Skip(1);
        // The sender is looked up for each message, because an earlier one in the same batch may
        // have removed it: after a goodbye, further messages from that pid are ignored. On a
        // player's side only entries marked -1, the host, are handled.
        if (m_isHost != 0) {
            if (GameManagerPlayer* sender = FindPlayer(e.sender))
                DispatchAsHost(sender, id, reader);
        } else if (e.sender == -1) {
            DispatchAsPlayer(id, reader);
        }
    }
}

// The sender may be deleted by the time this returns, through a goodbye or a rejected hello, so
// the caller must not touch it afterwards.
void GameManagerHostedGame::DispatchAsHost(GameManagerPlayer* sender, int id, GmStreamReader& reader)
{
    switch (id) {
    case GmMsgHello: OnHello(sender, reader); break;
    case GmMsgGoodbye:
        Logf("GM: Goodbye received from player %i\n", int(sender->GetPid()));
        RemovePlayer(sender, 0, true);
        break;
    case GmMsgRosterAck: OnRosterAck(sender); break;
    case GmMsgStartRequest: Logf("GM: Game Start Request Received\n"); break;
    case GmMsgPlaygroupChange: OnPlaygroupChange(sender, reader); break;
    case GmMsgVoiceChange: OnVoiceChange(sender, reader); break;
    case GmMsgRelayRequest: OnRelayRequest(sender, reader); break;
    case GmMsgConnectionUp: OnConnectionChange(sender, reader, true); break;
    case GmMsgConnectionDown: OnConnectionChange(sender, reader, false); break;
    case GmMsgJoinQueryResult: OnJoinQueryResult(sender, reader); break;
    default: break; // not handled by this client
    }
}

void GameManagerHostedGame::DispatchAsPlayer(int id, GmStreamReader& reader)
{
    switch (id) {
    case GmMsgRoster: OnRoster(reader); break;
    case GmMsgRosterElement: OnRosterElement(reader); break;
    case GmMsgJoin: OnJoinAnnouncement(reader); break;
    case GmMsgJoinComplete: OnJoinComplete(reader); break;
    case GmMsgMeshJoin: OnMeshJoin(reader); break;
    case GmMsgMigrationFinish: OnMigrationFinish(); break;
    case GmMsgLeave: OnLeaveAnnouncement(reader); break;
    case GmMsgHostProperties: OnHostProperties(reader); break;
    case GmMsgGameStart: OnGameStart(); break;
    case GmMsgGameEnd: OnGameEnd(); break;
    // The null player tells the shared handlers, here and for voice changes, that the message came
    // from the host and not directly from the player concerned.
    case GmMsgPlaygroupChange: OnPlaygroupChange(nullptr, reader); break;
    case GmMsgVoiceChange: OnVoiceChange(nullptr, reader); break;
    case GmMsgRelayedData: OnRelayedData(reader); break;
    case GmMsgVoiceReceivers: OnVoiceReceiverMessage(reader); break;
    case GmMsgJoinQuery: OnJoinQuery(reader); break;
    default: break; // not handled by this client
    }
}

// Acts on the verdict over a player's hello. Removals here are not announced, since the other
// players have not been told of a newcomer at this stage. Reason 1 is used for a rejected hello
// and reason 2 when the lobby cannot confirm the player.
void GameManagerHostedGame::OnHello(GameManagerPlayer* player, GmStreamReader& reader)
{
    switch (GmCheckHello(reader, player->GetPid(), player->GetTicket(), player->GetJoinState(), IsMigrating())) {
    case GmHelloVerdict::kBadMessage: break;
    case GmHelloVerdict::kSendRoster: // a migrating game takes its players back at once
        AddRecentPlayer(player);
        SendRoster(player);
        break;
    case GmHelloVerdict::kDropNotApproved:
    case GmHelloVerdict::kDropTicketMismatch: RemovePlayer(player, 1, false); break;
    case GmHelloVerdict::kConfirmWithLobby: {
        // Set before the request goes out, because OnPlayerEnteredReply accepts the lobby's reply
        // only for a player in this state.
        player->SetJoinState(GameManagerPlayer::kHelloAccepted);
        TransactorImpl* t = Transactor();
        FieldPacket p;
        LobbyService::EncodePlayerEntered(p, m_lobbyId, m_gameId, player->GetPid(), nullptr, 0);
        const int refused =
            t != nullptr
                ? t->Nonblock(p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnPlayerEnteredReply>(this),
                              this, kRequestTimeoutMs)
                : int(TransactorImpl::kErrorWrongState);
        if (refused == 0) {
            m_playerRequests.push_back(QueueRequest{t->LastTid(), player->GetPid()});
        } else {
            Logf("GM: Error (%i) on activation, removing player %i\n", refused, int(player->GetPid()));
            RemovePlayer(player, 2, false);
        }
        break;
    }
    }
}

// Continues the join once the lobby has confirmed the player. It shares m_playerRequests with
// OnJoinAnswerReply, the transaction id telling the entries apart. A player that was removed or
// has moved on in the meantime is left alone.
void GameManagerHostedGame::OnPlayerEnteredReply(FieldPacket* reply, void*, int)
{
    int32_t pid = 0;
    bool found = false;
    for (auto it = m_playerRequests.begin(); it != m_playerRequests.end(); ++it) {
        if (it->tid == reply->Tid()) {
            pid = it->pid;
            m_playerRequests.erase(it);
            found = true;
            break;
        }
    }
    GameManagerPlayer* player = found ? FindPlayer(pid) : nullptr;
    if (player == nullptr || player->GetJoinState() != GameManagerPlayer::kHelloAccepted)
        return;
    if (reply->Error() != 0) {
        Logf("GM: Error (%i) on activation, removing player %i\n", int(reply->Error()), int(pid));
        RemovePlayer(player, 2, false);
        return;
    }
    player->SetJoinState(GameManagerPlayer::kConfirmed);
    AddRecentPlayer(player);
    SendRoster(player);
}

void GameManagerHostedGame::SendRoster(GameManagerPlayer* player)
{
    // The count must equal the number of records sent below, as the receiver acknowledges only
    // when it has exactly that many. With a joined host, one other joined player and the newcomer
    // it is 3: the host travels with the header and two elements follow. Players at an earlier
    // stage are left out and reach the newcomer through their own join announcement.
    int count = 0;
    for (const GameManagerPlayer* p : m_players)
        if (p == player || p->GetJoinState() >= GameManagerPlayer::kMeshPending)
            ++count;
    GmRosterHeader header;
    header.queueCapacity = int16_t(m_queueCapacity);
    GmGameSettings& g = header.settings;
    g.ranked = m_ranked != 0;
    g.joinInProgress = m_joinInProgress != 0;
    g.presenceJoinable = m_presenceJoinable != 0;
    g.privacy = m_privacy;
    g.admissionMode = int8_t(m_admissionMode);
    g.flags = m_flags;
    g.meshMode = int8_t(m_meshMode);
    g.voiceMode = int8_t(m_voiceMode);
    g.started = m_started != 0;
    g.migratable = m_migratable != 0;
    for (int type = 0; type < 2; ++type) {
        g.capacities[type].slots = uint16_t(m_counts[type]);
        g.capacities[type].voice = m_voiceForType[type] != 0;
    }
    std::memcpy(g.name, m_name, strnlen(m_name, sizeof(g.name) - 1));
    header.rosterCount = uint16_t(count);
    header.hasHost = m_hostPlayer != nullptr;
    GmMessage roster(GmMsgRoster);
    WriteGmRosterHeader(roster, header);
    if (m_hostPlayer != nullptr) {
        GmPlayerRecord record;
        FillRecord(*m_hostPlayer, record);
        roster.WriteObject(record);
    }
    if (roster.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(roster.Error()));
        return;
    }
    SendToPlayer(player, roster.Bytes(), roster.Length());
    for (GameManagerPlayer* p : m_players) {
        // Same selection as in the count above, except that the host is skipped because its record
        // went with the header.
        if (p == m_hostPlayer || (p != player && p->GetJoinState() < GameManagerPlayer::kMeshPending))
            continue;
        GmMessage element(GmMsgRosterElement);
        GmPlayerRecord record;
        FillRecord(*p, record);
        element.WriteObject(record);
        if (element.Error() == 0)
            SendToPlayer(player, element.Bytes(), element.Length());
    }
    Logf("GM: Sent roster to player %i (%i elements)\n", int(player->GetPid()), count);
    // From this state on the player receives broadcasts that include joining players, and
    // OnRosterAck will accept its answer. The player's own record above still carried the earlier
    // state.
    player->SetJoinState(GameManagerPlayer::kRosterSent);
}

// Takes the player from holding the roster to being joined, or to waiting for the mesh, and makes
// it known to the others. Only the first acknowledgement counts; a repeated one finds another
// state and is ignored.
void GameManagerHostedGame::OnRosterAck(GameManagerPlayer* player)
{
    Logf("GM: Received roster ack from player %i.\n", int(player->GetPid()));
    if (player->GetJoinState() != GameManagerPlayer::kRosterSent)
        return;
    if (m_meshMode != 0) {
        // Joined once the mesh holds (CheckMesh).
        player->SetJoinState(GameManagerPlayer::kMeshPending);
    } else {
        MarkJoined(player);
        // A joined observer is no longer an expected one. RemovePlayer lowers m_observersExpected
        // only for observers that had not joined, so the place has to be given up here or it would
        // stay taken.
        if (player->GetPlayerType() == 1 && m_observersExpected > 0)
            --m_observersExpected;
        RefreshLobbySizes();
    }
    GmMessage join(GmMsgJoin, player->GetPid());
    GmPlayerRecord record;
    // The record is filled after the state change on purpose: ReadPlayer on the receiving side
    // marks the player as joined only if the record says so. In a mesh game it says kMeshPending
    // instead.
    FillRecord(*player, record);
    join.WriteObject(record);
    if (join.Error() == 0)
        BroadcastToPlayers(join.Bytes(), join.Length(), true);
    Logf("GM: Sent join announcement for player %i.\n", int(player->GetPid()));
    if (m_meshMode != 0) {
        CheckMesh();
        return;
    }
    SendJoinComplete(player);
    if (m_state == kActive)
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnPlayerJoined, player);
}

// Adds the player's user to the recent players list, without waiting for a result. The local user
// is never added, and without an associations manager or a list the call does nothing.
void GameManagerHostedGame::AddRecentPlayer(const GameManagerPlayer* player)
{
    ServiceHubImpl* hub = m_owner->Hub();
    auto* associations =
        hub != nullptr ? static_cast<AssociationManager*>(hub->GetManager(ServiceHubImpl::kAssociationManager)) : nullptr;
    AssociationList* recent = associations != nullptr ? associations->GetRecentPlayersList() : nullptr;
    if (recent == nullptr || player == nullptr || player->GetUserId() == m_owner->LocalUserId())
        return;
    const Owner member(player->GetUserId(), Owner::kTypeUser);
    recent->AddMembers(&member, 1, AssociationCallback());
}

// Tells the player that its join is finished. The pid comes first and the provider's data after
// it; OnJoinComplete reads the pid and hands the reader, now standing at that data, to the
// listeners.
void GameManagerHostedGame::SendJoinComplete(GameManagerPlayer* player)
{
    GmMessage complete(GmMsgJoinComplete, player->GetPid());
    if (m_joinDataProvider != nullptr)
        m_joinDataProvider->AppendJoinData(player->GetPid(), complete);
    if (complete.Error() == 0) {
        SendToPlayer(player, complete.Bytes(), complete.Length());
        return;
    }
    // Data that cannot be encoded is dropped rather than leaving the player waiting for ever.
    LogEncodingError(complete.Error());
    // Carries the pid alone, which is enough for OnJoinComplete to finish the join.
    GmMessage plain(GmMsgJoinComplete, player->GetPid());
    SendToPlayer(player, plain.Bytes(), plain.Length());
}

// Takes a player out of the game and deletes it. The order matters: the announcement needs the
// player still listed, the listeners need it still alive, and the lobby and the mesh are dealt
// with last, by pid. On return the pointer is invalid for the caller.
void GameManagerHostedGame::RemovePlayer(GameManagerPlayer* player, int32_t reason, bool announce)
{
    if (player == nullptr)
        return;
    // Both values are taken now because they are needed after the state is no longer available;
    // the pid is used even after the deletion.
    const int32_t pid = player->GetPid();
    const bool joined = player->GetJoinState() == GameManagerPlayer::kJoined;
    // Only players past kRosterSent have been announced or listed in someone else's roster, so
    // only their departure is news to the others.
    if (player->GetJoinState() > GameManagerPlayer::kRosterSent && announce) {
        GmMessage leave(GmMsgLeave, pid);
        leave.WriteInt8(int8_t(reason));
        // The leaving player is still in the list and gets the message too if it has a link. There
        // OnLeaveAnnouncement sees its own pid and ends the game on that side.
        for (GameManagerPlayer* p : m_players)
            if (p != m_localPlayer && p->GetJoinState() > GameManagerPlayer::kConfirmed && p->HasLink())
                SendToPlayer(p, leave.Bytes(), leave.Length());
        Logf("GM: Sent leave announcement for player %i.\n", int(pid));
    }
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (*it == player) {
            m_players.erase(it);
            break;
        }
    }
    if (m_voiceRouter != nullptr)
        m_voiceRouter->RemovePlayer(pid);
    RemoveTalker(player);
    const int type = player->GetPlayerType() == 1 ? 1 : 0;
    // A joined player is taken off the joined count of its type, and the lobby is told the new
    // sizes. An observer that had not joined only gives back its expected place, which changes
    // nothing the lobby was sent.
    if (joined) {
        if (m_counts[2 + type] > 0)
            --m_counts[2 + type];
        RefreshLobbySizes();
    } else if (type == 1 && m_observersExpected > 0) {
        --m_observersExpected;
    }
    // Listeners are called once the player is out of the list but before it is deleted, so they
    // can still read it.
    if (joined && m_state == kActive)
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnPlayerLeft, player, reason);
    if (player == m_hostPlayer)
        m_hostPlayer = nullptr;
    if (player == m_localPlayer)
        m_localPlayer = nullptr;
    VornDelete(player);
    // Links reported for this pid no longer count. The check at the end follows from that: players
    // waiting in kMeshPending may have been held up only by the one now gone.
    m_mesh.Forget(pid);
    if (m_isHost != 0) {
        if (TransactorImpl* t = Transactor()) {
            FieldPacket p;
            LobbyService::EncodePlayerLeft(p, m_lobbyId, m_gameId, pid);
            t->Reply(p); // no reply awaited
        }
        CheckMesh();
    }
}

// A host leaves through LeaveAsHost. Any other player says goodbye and then ends its session
// through Fail with kLeft, whether or not the goodbye got through.
bool GameManagerHostedGame::Leave(int32_t candidate)
{
    if (m_isHost != 0)
        return LeaveAsHost(candidate);
    if (m_state != 3 && m_hostLink != nullptr) {
        GmMessage goodbye(GmMsgGoodbye);
        // Sent on the link directly and not through SendToHost, so that a goodbye that fails is
        // not kept for another attempt.
        m_hostLink->SendData(goodbye.Bytes(), int(goodbye.Length()), true, true, true);
    }
    Fail(kLeft, 0, 0);
    return true;
}

// ---- player: roster, announcements, completion ----

GameManagerPlayer* GameManagerHostedGame::ReadPlayer(GmStreamReader& reader)
{
    GmPlayerRecord record;
    // Indexes this side's arrays must hold: a record naming another is refused.
    record.slotCount = int32_t(m_slotTable.size());
    // Both limits must be set before ReadObject, which checks the indexes while reading. They come
    // from the arrays' present sizes, which is why OnRoster resizes the slots before it reads the
    // first player.
    record.talkerCount = int32_t(m_talkers.size());
    reader.ReadObject(record);
    if (reader.Error() != 0)
        return nullptr;
    // A known pid is updated in place, so a player that appears in the roster and again in a join
    // announcement stays a single entry.
    GameManagerPlayer* player = FindPlayer(record.pid);
    if (player == nullptr) {
        player = VornNew<GameManagerPlayer>(this, record.pid);
        if (player == nullptr)
            return nullptr;
        m_players.push_back(player);
    }
    player->SetUser(record.userId, record.name);
    player->SetSlots(record.slot, record.talkerSlot);
    PlaceInSlots(player);
    player->SetPlayerType(record.playerType);
    player->SetPlaygroupId(record.playgroupId);
    player->SetVoiceOn(record.voiceOn);
    if (PeerAddress* address = record.address.MakePeerAddress()) {
        // A pair is reached at its external address when it has one, else at its internal one.
        if (address->GetKind() == PeerAddress::kAddressPair) {
            auto* pair = static_cast<AddressPairPeer*>(address);
            pair->SetCurrentAddress(pair->External().Address() != 0 ? pair->External() : pair->Internal());
        }
        player->SetAddress(address);
        PeerAddress::Destroy(address);
    }
    // The joined state goes through MarkJoined, as it does elsewhere in the session, and is not
    // just stored; the leave handling later lowers the joined counts for players in that state.
    if (record.state == GameManagerPlayer::kJoined)
        MarkJoined(player);
    else
        player->SetJoinState(record.state);
    return player;
}

// Takes over the host's settings and starts counting the roster. The header is read completely and
// checked before any member is changed, so a damaged one leaves the game as it was.
void GameManagerHostedGame::OnRoster(GmStreamReader& reader)
{
    Logf("GM: Received host hello.\n");
    const TitleParameters* tp = TitleParameters::Instance();
    // The limit for reading the header; 32 applies when there are no title parameters.
    const int maxPlayers = tp != nullptr ? tp->GetGameManagerParameters().GetMaxGamePlayers() : 32;
    GmRosterHeader header;
    ReadGmRosterHeader(reader, header, maxPlayers);
    if (reader.Error() != 0) {
        LogEncodingError(reader.Error());
        return;
    }
    const GmGameSettings& g = header.settings;
    gm::CopyText(m_name, sizeof(m_name), g.name);
    m_meshMode = g.meshMode;
    m_voiceMode = g.voiceMode;
    m_admissionMode = g.admissionMode;
    m_flags = g.flags;
    m_started = g.started ? 1 : 0;
    m_ranked = g.ranked ? 1 : 0;
    m_joinInProgress = g.joinInProgress ? 1 : 0;
    m_presenceJoinable = g.presenceJoinable ? 1 : 0;
    m_privacy = g.privacy;
    m_migratable = g.migratable ? 1 : 0;
    for (int type = 0; type < 2; ++type) {
        m_counts[type] = g.capacities[type].slots;
        m_voiceForType[type] = g.capacities[type].voice ? 1 : 0;
    }
    // Has to follow the new capacities and come before ReadPlayer, which refuses slots outside the
    // present tables.
    ResizeSlots();
    // Voice applies while there is no local player yet, else by its type.
    if (m_voiceMode != 0)
        m_voiceActive = m_localPlayer == nullptr || VoiceAppliesTo(m_localPlayer->GetPlayerType()) ? 1 : 0;
    m_rosterReceived = 0;
    m_rosterExpected = header.rosterCount;
    if (header.hasHost) {
        GameManagerPlayer* host = ReadPlayer(reader);
        if (host == nullptr) {
            LogEncodingError(reader.Error());
            return;
        }
        m_hostPlayer = host;
        AddRecentPlayer(host);
        // The host's record counts towards rosterCount like any other. With a count of 3, the
        // roster is at 1 here and two elements are still to come.
        ++m_rosterReceived;
    }
    UpdateGamePresence(false);
}

void GameManagerHostedGame::OnRosterElement(GmStreamReader& reader)
{
    Logf("GM: Received roster element.\n");
    GameManagerPlayer* player = ReadPlayer(reader);
    if (player == nullptr) {
        LogEncodingError(reader.Error());
        return;
    }
    // Both the user id and the pid must match for a record to be the local player.
    if (player->GetUserId() == m_owner->LocalUserId() && player->GetPid() == m_localPid)
        m_localPlayer = player;
    else
        AddRecentPlayer(player);
    ++m_rosterReceived;
    Logf("GM: Processed roster notice for player id %i (%d of %d).\n", int(player->GetPid()), int(m_rosterReceived),
         int(m_rosterExpected));
    // The acknowledgement goes out when the last expected record has been read, for example at 3
    // of 3. A record that could not be read is not counted and so holds it back. In a mesh game
    // the links to the players are opened first, since the host starts waiting for them on
    // receiving the acknowledgement.
    if (m_rosterReceived == m_rosterExpected) {
        if (m_meshMode != 0)
            for (size_t k = 0; k < m_players.size(); ++k)
                OpenMeshLink(m_players[k]);
        GmMessage ack(GmMsgRosterAck);
        SendToHost(ack.Bytes(), ack.Length());
        Logf("GM: Sent roster ack to host.\n");
    }
}

void GameManagerHostedGame::OnJoinAnnouncement(GmStreamReader& reader)
{
    int32_t pid = 0;
    reader.ReadInt32(pid);
    if (reader.Error() != 0) {
        LogEncodingError(reader.Error());
        return;
    }
    Logf("GM: Received join for player %i.\n", int(pid));
    // The local player already came with the roster, and its join is finished by OnJoinComplete
    // instead.
    if (pid == m_localPid)
        return;
    GameManagerPlayer* player = ReadPlayer(reader);
    if (player == nullptr) {
        LogEncodingError(reader.Error());
        return;
    }
    AddRecentPlayer(player);
    if (m_meshMode != 0)
        OpenMeshLink(player); // joined once the host announces the mesh (message 8)
    else if (m_state == kActive)
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnPlayerJoined, player);
}

void GameManagerHostedGame::OnJoinComplete(GmStreamReader& reader)
{
    int32_t pid = 0;
    reader.ReadInt32(pid);
    if (reader.Error() != 0) {
        LogEncodingError(reader.Error());
        return;
    }
    Logf("GM: Received join complete for player %i.\n", int(pid));
    // Accepted for the local pid alone, and only while joining or migrating. A repeated message in
    // an active game therefore does not report the join to the listeners again.
    if (pid != m_localPid || (m_state != 4 && !IsMigrating()))
        return;
    UpdateGamePresence(false);
    if (m_localPlayer != nullptr)
        MarkJoined(m_localPlayer);
    if (m_hostLink != nullptr)
        m_hostLink->SetReadyForData(true);
    // The links to players already joined are opened for data along with the host's. Players that
    // are not yet joined are passed over here.
    for (GameManagerPlayer* p : m_players)
        if (p->GetJoinState() == GameManagerPlayer::kJoined && p->GetLink() != nullptr)
            p->GetLink()->SetReadyForData(true);
    if (IsMigrating())
        return; // back with the new host; the game goes on once it says the migration is over
    SendTelemetry(PacketKind("GMGR"), PacketKind("ACTJ"), "");
    // The state and the cleared error are in place before the listeners run, so a listener that
    // queries the game sees it active.
    m_state = kActive;
    m_owner->SetLastError(0);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnJoinResult, this, int32_t(0), int32_t(0), &reader);
}

void GameManagerHostedGame::OnLeaveAnnouncement(GmStreamReader& reader)
{
    int32_t pid = 0;
    int8_t reason = 0;
    reader.ReadInt32(pid);
    reader.ReadInt8(reason);
    if (reader.Error() != 0) {
        LogEncodingError(reader.Error());
        return;
    }
    Logf("GM: Received leave announcement for player %i.\n", int(pid));
    // The host has removed this player. Before the game was active this counts as a failed join
    // with code -604; afterwards it is a kick carrying the host's reason. A kick already recorded
    // is not reported twice.
    if (pid == m_localPid) {
        if (m_state != kActive && !IsMigrating())
            Fail(kJoinFailed, -604, 0);
        else if (m_errorState != kKicked)
            Fail(kKicked, 0, reason);
        return;
    }
    GameManagerPlayer* player = FindPlayer(pid);
    if (player == nullptr)
        return;
    // Read before the player is taken apart, as it decides both the count and the notification.
    const bool joined = player->GetJoinState() == GameManagerPlayer::kJoined;
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (*it == player) {
            m_players.erase(it);
            break;
        }
    }
    // Observers are counted in m_counts[3] and all others in m_counts[2]; the test keeps the count
    // from going below zero.
    if (joined && m_counts[2 + (player->GetPlayerType() == 1 ? 1 : 0)] > 0)
        --m_counts[2 + (player->GetPlayerType() == 1 ? 1 : 0)];
    if (joined && m_state == kActive)
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnPlayerLeft, player, int32_t(reason));
    // Remembered now because m_hostPlayer is cleared and the player deleted before the last step
    // needs the answer. The reset comes at the very end, when nothing here uses the player any
    // more.
    const bool wasHost = player == m_hostPlayer;
    if (wasHost) {
        m_lastHostId = pid;
        m_hostPlayer = nullptr;
    }
    m_mesh.Forget(pid);
    RemoveTalker(player);
    VornDelete(player);
    // The host left its game: a game that can migrate waits for its new host.
    if (wasHost && m_migratable != 0 && !IsMigrating())
        ResetForNewHost();
}

} // namespace Vorn
