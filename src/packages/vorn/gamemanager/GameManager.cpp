// The GameManager and its hosted games in the lobby.
#include "packages/vorn/gamemanager/GameManager.h"

#include <cstring>
#include <tuple>

#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamelink/GmEcho.h"
#include "packages/vorn/gamelink/GmAddressDemangler.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmText.h"
#include "packages/vorn/gamemanager/GmNotify.h"
#include "packages/vorn/gamemanager/GmHello.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmVoiceRouter.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {

namespace gm {

void CopyText(char* out, size_t room, const char* text)
{
    std::memset(out, 0, room);
    if (text != nullptr)
        std::memcpy(out, text, strnlen(text, room - 1));
}

AttributeMap* MakeAttributeMap(GameManagerParameters::AttribSet set)
{
    const TitleParameters* tp = TitleParameters::Instance();
    if (tp == nullptr)
        return nullptr;
    const GameManagerParameters::AttribLimits& l = tp->GetGameManagerParameters().GetAttribLimits(set);
    return CreateAttributeMap(l.maxAttribCount, l.maxKeyLen, l.maxValueLen);
}

} // namespace gm

namespace {
using gm::CopyText;
AttributeMap* MapFor(GameManagerParameters::AttribSet set) { return gm::MakeAttributeMap(set); }
} // namespace

// ---------------------------------------------------------------------------------------------
// GameManagerHostedGame

GameManagerHostedGame::GameManagerHostedGame(GameManager* owner) : m_owner(owner) {}

GameManagerHostedGame::~GameManagerHostedGame()
{
    // A cancelled transaction still reaches its completion, which ignores it.
    if (TransactorImpl* t = Transactor())
        t->CancelForObject(this);
    UpdateGamePresence(true);
    if (GameBrowser* browser = m_owner != nullptr && m_owner->Hub() != nullptr
                                   ? static_cast<GameBrowser*>(m_owner->Hub()->GetManager(ServiceHubImpl::kGameBrowser))
                                   : nullptr) {
        browser->ForgetDetailUser(this);
        if (m_queuedRecord != nullptr)
            browser->Release(m_queuedRecord);
    }
    m_queuedRecord = nullptr;
    CloseHostLink();
    VornDelete(m_voiceRouter);
    m_voiceRouter = nullptr;
    m_localPlayer = m_hostPlayer = nullptr;
    for (GameManagerPlayer* player : m_players)
        VornDelete(player);
    m_players.clear();
    for (HeldReservation& h : m_heldReservations)
        Allocator::Free(h.text);
    delete m_baseAttributes;
    delete m_detailedAttributes;
    VornDelete(m_queue);
}

TransactorImpl* GameManagerHostedGame::Transactor() const
{
    ServiceHubImpl* hub = m_owner != nullptr ? m_owner->Hub() : nullptr;
    return hub != nullptr ? hub->LobbyTransactor() : nullptr;
}

GameManagerPlayer* GameManagerHostedGame::GetPlayer(int index) const
{
    return index >= 0 && size_t(index) < m_players.size() ? m_players[size_t(index)] : nullptr;
}

GameManagerPlayer* GameManagerHostedGame::FindPlayer(int32_t pid) const
{
    for (GameManagerPlayer* p : m_players)
        if (p->GetPid() == pid)
            return p;
    return nullptr;
}

void GameManagerHostedGame::MarkJoined(GameManagerPlayer* player)
{
    if (player->GetJoinState() == GameManagerPlayer::kJoined)
        return;
    player->SetJoinState(GameManagerPlayer::kJoined);
    if (GmPeerLink* link = player->GetLink())
        link->SetReadyForData(true);
    const int type = player->GetPlayerType() == 1 ? 1 : 0;
    ++m_counts[2 + type];
}

int32_t GameManagerHostedGame::JoinMode() const
{
    return GmGameJoinMode(m_admissionMode, m_started != 0, m_joinInProgress != 0, IsMigrating());
}

void GameManagerHostedGame::Fail(int32_t errorState, int32_t code, int32_t reason)
{
    m_errorState = errorState;
    m_errorCode = code;
    m_reason = reason;
}

void GameManagerHostedGame::Host(const HostedGameSetup& setup)
{
    m_setup = setup;
    m_isHost = 1;
    ArmGamePresence();
    const TitleParameters* tp = TitleParameters::Instance();
    const int32_t maxPlayers = tp != nullptr ? tp->GetGameManagerParameters().GetMaxGamePlayers() : 0;
    m_reserveHost = m_setup.GetReserveHost() ? 1 : 0;
    CopyText(m_name, sizeof(m_name), m_setup.GetName());
    m_queueCapacity = uint16_t(m_setup.GetQueueCapacity());
    m_setup.SetGamePort(m_owner->GetGamePort());
    // The name, the consistency of the settings and the capacity limits, in that order.
    const int32_t refused = PrepareHostedGameSetup(m_setup, maxPlayers);
    if (refused != 0) {
        Fail(kRequestFailed, refused, 0);
        return;
    }
    m_counts[0] = m_setup.GetCapacity(0);
    m_counts[1] = m_setup.GetCapacity(1);
    m_counts[2] = m_counts[3] = 0;
    m_voiceForType[0] = m_setup.voiceForParticipants ? 1 : 0;
    m_voiceForType[1] = m_setup.voiceForObservers ? 1 : 0;
    // The reset tag reaches the lobby only through its own update, never with the creation.
    CopyText(m_resetTag, sizeof(m_resetTag), m_setup.GetResetTag());
    m_setup.SetResetTag(nullptr);

    m_state = kCreating;
    m_gameType = 0;
    m_setup.SetGameType(0);
    m_admissionMode = m_setup.admissionMode;
    m_flags = uint16_t(m_setup.flags);
    m_setup.SetJoinMode(JoinMode());
    m_meshMode = m_setup.meshMode;
    m_ranked = m_setup.ranked ? 1 : 0;
    if (m_setup.ranked) {
        m_setup.presenceJoinable = false;
        m_setup.privacy = 2;
    }
    m_joinInProgress = m_setup.joinInProgress ? 1 : 0;
    m_presenceJoinable = m_setup.presenceJoinable ? 1 : 0;
    m_privacy = int8_t(m_setup.privacy);
    m_voiceMode = m_setup.voiceMode;
    m_migratable = m_setup.GetMigratable() ? 1 : 0;
    m_baseAttributes = MapFor(GameManagerParameters::kGameBase);
    m_detailedAttributes = MapFor(GameManagerParameters::kGameDetailed);
    m_joinDataProvider = m_setup.joinDataProvider;
    if (m_setup.GetDisableAutoDequeue())
        m_queue = VornNew<GmLobbyQueue>();
    if (m_voiceMode != 0)
        m_voiceRouter = VornNew<GmVoiceRouter>(int(m_voiceMode), &GameManagerHostedGame::OnVoiceReceivers, this);
    ResetTalkers();
    SendCreate();
}

void GameManagerHostedGame::SendCreate()
{
    TransactorImpl* t = Transactor();
    if (t == nullptr) {
        Fail(kRequestFailed, TransactorImpl::kErrorWrongState, 0);
        return;
    }
    FieldPacket p(2048);
    LobbyService::EncodeCreateGame(p, m_setup, m_owner->GetPublicPort());
    const int refused = t->Nonblock(
        p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnCreateReply>(this), this,
        kCreateTimeoutMs);
    if (refused != 0)
        Fail(kRequestFailed, refused, 0);
}

void GameManagerHostedGame::OnCreateReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (error == TransactorImpl::kErrorCancelled && m_errorState != kNoError)
        return;
    TransactorImpl* t = Transactor();
    if (error == LobbyErrorCode("ingm") && t != nullptr) {
        // This user still has a game of this type in the lobby: remove it and create again.
        FieldPacket p;
        LobbyService::EncodeRemoveGameByType(p, m_gameType);
        const int refused = t->Nonblock(
            p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnRemoveByTypeReply>(this), this,
            kRequestTimeoutMs);
        if (refused != 0)
            Fail(kRequestFailed, refused, 0);
        return;
    }
    if (error != 0) {
        m_owner->SetLastError(error);
        Fail(kRequestFailed, error, 0);
        return;
    }
    CreateGameReply r;
    r.Read(*reply);
    m_lobbyId = r.header.lid;
    m_gameId = r.header.gid;
    CopyText(m_ekey, sizeof(m_ekey), r.ekey);
    CopyText(m_secret, sizeof(m_secret), r.secret);
    CopyText(m_ugid, sizeof(m_ugid), r.ugid);
    // The lobby learns the public address of this game's port (a running echo is left alone).
    m_owner->StartEcho(this);
    if (m_baseAttributes != nullptr && m_setup.GetAttributes() != nullptr) {
        m_baseAttributes->CopyFrom(*m_setup.GetAttributes());
        m_baseAttributes->AfterCopy(); // the creation carried them
    }
    if (m_reserveHost == 0) {
        Activate();
        return;
    }
    // The host plays in its own game: it enters the game like any player.
    FieldPacket p(512);
    const int32_t port = m_owner->GetPublicPort();
    const int32_t internalPort = m_gameType == 0 ? 6001 : m_gameType == 1 ? 6002 : 0;
    LobbyService::EncodeEnter(p, m_lobbyId, m_gameId, port, internalPort, nullptr, nullptr, 0, 0, 0);
    if (t == nullptr) {
        Fail(kRequestFailed, TransactorImpl::kErrorWrongState, 0);
        return;
    }
    const int refused = t->Nonblock(
        p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnHostEnterReply>(this), this,
        kRequestTimeoutMs);
    if (refused != 0)
        Fail(kRequestFailed, refused, 0);
}

void GameManagerHostedGame::OnRemoveByTypeReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (error == TransactorImpl::kErrorCancelled && m_errorState != kNoError)
        return;
    if (error != 0) {
        m_owner->SetLastError(error);
        Fail(kRequestFailed, error, 0);
        return;
    }
    SendCreate();
}

void GameManagerHostedGame::OnHostEnterReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (error == TransactorImpl::kErrorCancelled && m_errorState != kNoError)
        return;
    if (error == 0)
        return; // the lobby's grant follows
    if (TransactorImpl* t = Transactor()) {
        FieldPacket p;
        LobbyService::EncodeRemoveGame(p, m_lobbyId, m_gameId);
        t->Oneway(p);
    }
    m_owner->SetLastError(error);
    Fail(kRequestFailed, error, 0);
}

void GameManagerHostedGame::OnOwnEntryGrant(const EnterGameGrant& grant, int32_t code)
{
    if (grant.ticket[0] == 0) {
        Fail(kJoinFailed, code, grant.reason);
        return;
    }
    m_localPid = grant.pid;
    m_granted = 1;
    CopyText(m_ticket, sizeof(m_ticket), grant.ticket);
    if (grant.ekey[0] != 0)
        CopyText(m_ekey, sizeof(m_ekey), grant.ekey);
    TransactorImpl* t = Transactor();
    if (t == nullptr) {
        Fail(kRequestFailed, TransactorImpl::kErrorWrongState, 0);
        return;
    }
    FieldPacket p;
    LobbyService::EncodePlayerEntered(p, m_lobbyId, m_gameId, m_localPid, nullptr, 0);
    const int refused = t->Nonblock(
        p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnOwnEntryConfirmed>(this), this,
        kRequestTimeoutMs);
    if (refused != 0)
        Fail(kRequestFailed, refused, 0);
}

void GameManagerHostedGame::OnOwnEntryConfirmed(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (error == TransactorImpl::kErrorCancelled && m_errorState != kNoError)
        return;
    if (error == 0) {
        // The host's own record: the local player and the game's host, joined, under the
        // logged-in user's id and name (the name every roster carries for the host).
        if (m_localPlayer == nullptr) {
            if (auto* self = VornNew<GameManagerPlayer>(this, m_localPid)) {
                self->SetUser(m_owner->LocalUserId(), m_owner->LocalUserName());
                m_players.push_back(self);
                AssignSlots(self);
                m_localPlayer = m_hostPlayer = self;
            }
        }
        if (m_localPlayer != nullptr)
            MarkJoined(m_localPlayer);
        Activate();
        return;
    }
    // The host's own entry failed: its game leaves the lobby.
    if (TransactorImpl* t = Transactor()) {
        FieldPacket p;
        LobbyService::EncodeRemoveGame(p, m_lobbyId, m_gameId);
        t->Oneway(p);
    }
    m_owner->SetLastError(error);
    Fail(kRequestFailed, error, 0);
}

void GameManagerHostedGame::Activate()
{
    TransactorImpl* t = Transactor();
    if (m_resetTag[0] != 0 && t != nullptr) {
        // The lobby's sizes, then the reset tag, each update between its brackets (the encoder
        // always names the game: its own name, so that the update never blanks it).
        const int32_t join = JoinMode();
        for (int update = 0; update < 2; ++update) {
            FieldPacket open(1024);
            LobbyService::EncodeUpdateBracket(open, m_lobbyId, m_gameId, true);
            t->Oneway(open);
            FieldPacket u(1024);
            if (update == 0)
                LobbyService::EncodeUpdateGameSize(u, m_lobbyId, m_gameId, join, m_counts[0], m_counts[1], m_counts[3]);
            else
                LobbyService::EncodeUpdateGame(u, m_lobbyId, m_gameId, m_name, nullptr, join, m_resetTag);
            t->Reply(u);
            FieldPacket close(1024);
            LobbyService::EncodeUpdateBracket(close, m_lobbyId, m_gameId, false);
            t->Oneway(close);
        }
    }
    if (m_voiceMode != 2)
        m_voiceActive = m_voiceMode != 0 &&
                                (m_localPlayer == nullptr || VoiceAppliesTo(m_localPlayer->GetPlayerType()))
                            ? 1
                            : 0;
    if (m_voiceRouter != nullptr) {
        m_voiceRouter->Start();
        if (m_localPlayer != nullptr && VoiceAppliesTo(m_localPlayer->GetPlayerType()))
            m_voiceRouter->MakeTalker(m_localPlayer->GetPid());
    }
    m_state = kActive;
    SendTelemetry(PacketKind("GMGR"), PacketKind("ACTC"), "");
    m_owner->SetLastError(0);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnHostedGameResult, this, int32_t(0));
}

void GameManagerHostedGame::UpdateLobbyGame()
{
    const bool baseChanged = m_baseAttributes != nullptr && m_baseAttributes->Changed();
    const bool detailChanged = m_detailedAttributes != nullptr && m_detailedAttributes->Changed();
    bool playerChanged = false;
    for (const GameManagerPlayer* player : m_players)
        playerChanged |= player->GetJoinState() == GameManagerPlayer::kJoined && player->LobbyChanged();
    if (!baseChanged && !detailChanged && m_nameSet == 0 && !playerChanged)
        return;
    TransactorImpl* t = Transactor();
    if (t == nullptr)
        return;
    FieldPacket open(4096);
    LobbyService::EncodeUpdateBracket(open, m_lobbyId, m_gameId, true);
    t->Oneway(open);
    if (baseChanged || m_nameSet != 0) {
        AttributeMap* changed = baseChanged ? CopyAttributeMap(*m_baseAttributes, true) : nullptr;
        FieldPacket u(4096);
        LobbyService::EncodeUpdateGame(u, m_lobbyId, m_gameId, m_name, changed, JoinMode(), nullptr);
        t->Reply(u);
        delete changed;
    }
    if (detailChanged) {
        AttributeMap* changed = CopyAttributeMap(*m_detailedAttributes, true);
        FieldPacket u(4096);
        LobbyService::EncodeUpdateGameDetails(u, m_lobbyId, m_gameId, changed);
        t->Reply(u);
        delete changed;
    }
    if (m_baseAttributes != nullptr)
        m_baseAttributes->AfterCopy();
    if (m_detailedAttributes != nullptr)
        m_detailedAttributes->AfterCopy();
    for (GameManagerPlayer* player : m_players) {
        if (player->GetJoinState() != GameManagerPlayer::kJoined || !player->LobbyChanged())
            continue;
        AttributeMap* changed =
            player->GetAttributes() != nullptr ? CopyAttributeMap(*player->GetAttributes(), true) : nullptr;
        FieldPacket u(4096);
        LobbyService::EncodeUpdatePlayer(u, m_lobbyId, m_gameId, player->GetPid(), changed, player->GetHmo());
        t->Reply(u);
        delete changed;
        player->LobbySent();
    }
    FieldPacket close(4096);
    LobbyService::EncodeUpdateBracket(close, m_lobbyId, m_gameId, false);
    t->Oneway(close);
    m_nameSet = 0;
}

int32_t GameManagerHostedGame::GetFreeParticipantSlots() const
{
    return m_counts[0] - int32_t(m_reservedPids.Size()) - m_counts[2];
}

void GameManagerHostedGame::Idle(uint32_t now)
{
    m_backup.Retry(&GameManagerHostedGame::BackupSend, &GameManagerHostedGame::BackupReachable, this);
    if (m_hostLink != nullptr)
        m_hostLink->Update(now);
    for (size_t k = 0; k < m_players.size(); ++k)
        if (GmPeerLink* link = m_players[k]->GetLink())
            link->Update(now);
    ProcessInbox();
    SendPendingVoiceOff();
    if (m_isHost == 0 && m_errorState == kNoError && m_hostLostWait.Frame(now, IsMigrating()))
        OnHostLost();
    // Players whose link closed during the updates leave now (announced).
    for (size_t k = 0; k < m_players.size();) {
        GameManagerPlayer* p = m_players[k];
        if (p->LostReason() >= 0 && m_isHost != 0 && m_errorState == kNoError) {
            // While players rejoin a new host, one whose link failed is left to the window.
            if (IsMigrating()) {
                p->SetLost(-1);
                ++k;
                continue;
            }
            RemovePlayer(p, p->LostReason(), true);
            continue;
        }
        if (p->LostReason() >= 0 && m_isHost == 0)
            OnMeshLinkLost(p);
        ++k;
    }
    if (m_isHost == 0)
        return;
    RunRejoinWindow(now);
    ExpireJoinPolls(now);
    if (m_voiceRouter != nullptr)
        m_voiceRouter->Update();
    const int32_t free = GetFreeParticipantSlots();
    if (free != m_lastFreeSlots) {
        m_lastFreeSlots = free;
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnFreeSlotsChanged, free);
    }
}

void GameManagerHostedGame::SendQueueOrder()
{
    TransactorImpl* t = Transactor();
    if (m_queue == nullptr || t == nullptr)
        return;
    std::vector<int32_t, StlAllocator<int32_t>> pids(size_t(m_queue->Count()) + 1);
    const int n = m_queue->Order(pids.data(), int(pids.size()));
    FieldPacket p;
    LobbyService::EncodeQueueOrder(p, m_lobbyId, m_gameId, pids.data(), n);
    t->Reply(p); // no reply awaited
}

void GameManagerHostedGame::OnQueueEnter(const QueueEntryRecord& record, uint32_t now)
{
    if (m_queue == nullptr)
        return;
    GmQueueEntry e;
    e.userId = record.uid;
    e.pid = record.pid;
    e.groupId = record.groupId;
    e.createdMs = now;
    if (!m_queue->Enter(e))
        return;
    const int count = record.groupMembers.Count();
    std::vector<int64_t, StlAllocator<int64_t>> members(size_t(count > 0 ? count : 0));
    for (int k = 0; k < count; ++k)
        members[size_t(k)] = record.groupMembers.At(k);
    for (int k = 0; k < m_queue->Count(); ++k) {
        const GmQueueEntry* queued = m_queue->At(k);
        if (queued->pid == record.pid) {
            const GmQueueEntry copy = *queued;
            GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueEntered, &copy,
                      static_cast<const AttributeCollection*>(nullptr),
                      static_cast<const int64_t*>(count > 0 ? members.data() : nullptr), count);
            break;
        }
    }
    SendQueueOrder();
}

void GameManagerHostedGame::OnQueueLeave(int32_t pid)
{
    GmQueueEntry left;
    if (m_queue == nullptr || !m_queue->Leave(pid, left))
        return;
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueLeft, static_cast<const GmQueueEntry*>(&left));
    SendQueueOrder();
}

bool GameManagerHostedGame::TakeQueueRequest(uint32_t tid, int32_t& pid)
{
    for (auto it = m_queueRequests.begin(); it != m_queueRequests.end(); ++it) {
        if (it->tid == tid) {
            pid = it->pid;
            m_queueRequests.erase(it);
            return true;
        }
    }
    return false;
}

void GameManagerHostedGame::Dequeue()
{
    GmQueueEntry taken;
    TransactorImpl* t = Transactor();
    if (m_queue == nullptr || !m_queue->TakeForDequeue(taken)) {
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnDequeueResult, static_cast<const GmQueueEntry*>(nullptr),
                  kGmQueueEmpty);
        return;
    }
    FieldPacket p;
    LobbyService::EncodeDequeue(p, m_lobbyId, m_gameId, taken.pid);
    const int refused =
        t != nullptr ? t->Nonblock(p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnDequeueReply>(this),
                                   this, kRequestTimeoutMs)
                     : int(TransactorImpl::kErrorWrongState);
    if (refused != 0) {
        GmQueueEntry entry;
        int32_t result = 0;
        m_queue->DequeueReply(taken.pid, LobbyErrorCode("misc"), entry, result);
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnDequeueResult, static_cast<const GmQueueEntry*>(&entry),
                  result);
        SendQueueOrder();
        return;
    }
    m_queueRequests.push_back(QueueRequest{t->LastTid(), taken.pid});
    SendQueueOrder();
}

void GameManagerHostedGame::OnDequeueReply(FieldPacket* reply, void*, int)
{
    int32_t pid = 0;
    if (!TakeQueueRequest(reply->Tid(), pid) || m_queue == nullptr)
        return;
    GmQueueEntry entry;
    int32_t result = 0;
    if (!m_queue->DequeueReply(pid, reply->Error(), entry, result))
        return;
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnDequeueResult, static_cast<const GmQueueEntry*>(&entry),
              result);
    SendQueueOrder();
}

bool GameManagerHostedGame::KickFromQueue(int32_t pid, int32_t reason)
{
    GmQueueEntry taken;
    TransactorImpl* t = Transactor();
    if (m_queue == nullptr || t == nullptr || !m_queue->TakeForKick(pid, taken))
        return false;
    FieldPacket p;
    LobbyService::EncodeQueueKick(p, m_lobbyId, m_gameId, pid, reason);
    const int refused = t->Nonblock(
        p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnQueueKickReply>(this), this,
        kRequestTimeoutMs);
    if (refused != 0) {
        GmQueueEntry entry;
        int32_t result = 0;
        m_queue->KickReply(pid, LobbyErrorCode("misc"), entry, result);
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueKickResult,
                  static_cast<const GmQueueEntry*>(&entry), result);
    } else {
        m_queueRequests.push_back(QueueRequest{t->LastTid(), pid});
    }
    SendQueueOrder();
    return true;
}

void GameManagerHostedGame::OnQueueKickReply(FieldPacket* reply, void*, int)
{
    int32_t pid = 0;
    if (!TakeQueueRequest(reply->Tid(), pid) || m_queue == nullptr)
        return;
    GmQueueEntry entry;
    int32_t result = 0;
    if (!m_queue->KickReply(pid, reply->Error(), entry, result))
        return;
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueKickResult, static_cast<const GmQueueEntry*>(&entry),
              result);
    SendQueueOrder();
}

void GameManagerHostedGame::SortQueue(GmLobbyQueue::Comparator comparator)
{
    if (m_queue == nullptr)
        return;
    m_queue->Sort(comparator);
    SendQueueOrder();
}

// ---- joining (the player's side) ----

bool GameManagerHostedGame::IsJoining() const
{
    return m_state == 1 || m_state == 2 || m_state == 4 || (m_state == 3 && m_recordArrived == 0);
}

void GameManagerHostedGame::Join(FieldPacket& request, int32_t gameType, int32_t playerType, bool unsafeDeliveries)
{
    m_isHost = 0;
    ArmGamePresence();
    m_gameType = gameType;
    m_playerType = playerType;
    m_unsafeDeliveries = unsafeDeliveries ? 1 : 0;
    m_state = 1;
    TransactorImpl* t = Transactor();
    if (request.Error() != 0 || t == nullptr) {
        Fail(kJoinFailed, request.Error() != 0 ? request.Error() : int32_t(TransactorImpl::kErrorWrongState), 0);
        return;
    }
    const int refused = t->Nonblock(
        request, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnEnterReply>(this), this,
        kRequestTimeoutMs);
    if (refused != 0)
        Fail(kJoinFailed, refused, 0);
}

void GameManagerHostedGame::OnEnterReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (m_errorState != kNoError || m_state != 1)
        return; // cancelled meanwhile
    if (error == LobbyErrorCode("queu")) {
        // Queued by the lobby: the game waits in state 3 for its turn (QLEN keeps the position).
        QueueStatusRecord r;
        r.Read(*reply);
        m_lobbyId = r.header.lid;
        m_gameId = r.header.gid;
        SetQueueStatus(r.position, r.length);
        m_state = 3;
        RequestQueuedRecord();
        return;
    }
    if (error != 0) {
        m_owner->SetLastError(error);
        Fail(kJoinFailed, error, ReadGrantReason(*reply));
        return;
    }
    LobbyReplyHeader h;
    h.Read(*reply);
    m_lobbyId = h.lid;
    m_gameId = h.gid;
    m_state = 2;
}

void GameManagerHostedGame::RequestQueuedRecord()
{
    ServiceHubImpl* hub = m_owner->Hub();
    auto* browser = hub != nullptr ? static_cast<GameBrowser*>(hub->GetManager(ServiceHubImpl::kGameBrowser)) : nullptr;
    if (browser == nullptr || browser->Transactor() == nullptr) {
        Fail(kJoinFailed, TransactorImpl::kErrorWrongState, 0);
        return;
    }
    FieldPacket p;
    LobbyService::EncodeGameData(p, m_lobbyId, m_gameId);
    browser->RequestDetails(p, GameDetailRequest(), &GameManagerHostedGame::OnQueuedRecord, this);
}

void GameManagerHostedGame::OnQueuedRecord(void* self, GameEntry* record, const GameDetailRequest&, int32_t raw)
{
    auto* game = static_cast<GameManagerHostedGame*>(self);
    if (game->m_errorState != kNoError || game->m_state != 3 || game->m_recordArrived != 0)
        return;
    if (raw != 0 || record == nullptr) {
        game->Fail(kJoinFailed, raw != 0 ? raw : int32_t(TransactorImpl::kErrorWrongState), 0);
        return;
    }
    record->AddReference();
    game->m_queuedRecord = record;
    game->m_recordArrived = 1;
    game->m_owner->OnQueuedRecordArrived(game);
}

void GameManagerHostedGame::OnEntryGrant(const EnterGameGrant& grant, int32_t code)
{
    m_hostUid = grant.hostUid;
    if (grant.ekey[0] != 0)
        CopyText(m_ekey, sizeof(m_ekey), grant.ekey);
    if (grant.ticket[0] == 0) {
        m_owner->SetLastError(code);
        Fail(kJoinFailed, code, grant.reason);
        return;
    }
    m_localPid = grant.pid;
    m_granted = 1;
    CopyText(m_ticket, sizeof(m_ticket), grant.ticket);
    m_state = 4;
    ConnectHostLink(grant.peer);
}

void GameManagerHostedGame::ConnectHostLink(const AddressPairPeer* peer)
{
    GmLinkHost* host = m_owner->LinkHost();
    if (host == nullptr) {
        Fail(kJoinFailed, TransactorImpl::kErrorWrongState, 0);
        return;
    }
    // The player connects (never listens) under the connection id built from its own id.
    char name[kGmConnIdRoom];
    GmMakeConnId(m_lobbyId, m_gameId, m_localPid, name);
    const uint16_t port = m_gameType == 0 ? 6001 : m_gameType == 1 ? 6002 : 0;
    CloseHostLink();
    m_helloSent = 0;
    m_hostLink = host->CreatePeerLink(name, port, port, m_owner->LocalFirewallType(), this,
                                      m_ekey, m_unsafeDeliveries != 0);
    if (m_hostLink == nullptr) {
        Fail(kJoinFailed, TransactorImpl::kErrorWrongState, 0);
        return;
    }
    GmPeerLink::Callbacks c;
    c.connected = &GameManagerHostedGame::OnHostLinkConnected;
    c.closed = &GameManagerHostedGame::OnHostLinkClosed;
    c.inactivity = &GameManagerHostedGame::OnHostLinkInactive;
    c.received = &GameManagerHostedGame::OnHostLinkData;
    c.user = this;
    m_hostLink->SetCallbacks(c);
    // The host is reached at its external address when the lobby gave one, else at its internal
    // one; with the local firewall type known the demangler chooses between the two first.
    AddressPairPeer* address = peer != nullptr ? static_cast<AddressPairPeer*>(peer->Clone()) : nullptr;
    if (address != nullptr)
        address->SetCurrentAddress(address->External().Address() != 0 ? address->External() : address->Internal());
    m_hostLink->Connect(false, address, m_hostUid);
    PeerAddress::Destroy(address);
}

void GameManagerHostedGame::CloseHostLink()
{
    if (m_hostLink == nullptr)
        return;
    GmPeerLink* link = m_hostLink;
    m_hostLink = nullptr;
    link->Close();
    VornDelete(link);
}

void GameManagerHostedGame::OnHostLinkConnected(void* self, int result)
{
    auto* game = static_cast<GameManagerHostedGame*>(self);
    if (result != 0 || game->m_helloSent != 0 || game->m_hostLink == nullptr)
        return;
    // The hello goes out once, on the first connected report.
    game->m_helloSent = 1;
    GmMessage hello(GmMsgHello);
    GmWriteHello(hello, game->m_ticket);
    if (hello.Error() == 0 &&
        game->m_hostLink->SendData(hello.Bytes(), int(hello.Length()), true, true, true) == 0)
        Logf("GM: Sent hello to host.\n");
    else
        Logf("GM: System message failed to send.\n");
}

void GameManagerHostedGame::OnHostLinkClosed(void* self, int)
{
    // While joining the join fails with -604; an active game that can migrate waits for a host
    // transfer, any other leaves as if the host had announced it (removed by the host, reason 0).
    static_cast<GameManagerHostedGame*>(self)->OnHostLinkLost();
}

void GameManagerHostedGame::OnHostLinkInactive(void* self)
{
    // The host's player id (-1 before the roster named the host).
    const auto* game = static_cast<GameManagerHostedGame*>(self);
    const int32_t hostId = game->m_hostPlayer != nullptr ? game->m_hostPlayer->GetPid() : -1;
    Logf("GM: Warning: No activty detected from host (%d).\n", int(hostId));
    // The lobby of a game that can migrate hears that its host is silent.
    if (game->m_migratable != 0 && game->m_errorState == kNoError && !game->IsMigrating())
        if (TransactorImpl* t = game->Transactor()) {
            FieldPacket p;
            LobbyService::EncodeHostLost(p, game->m_lobbyId, game->m_gameId, hostId);
            t->Oneway(p);
        }
}

void GameManagerHostedGame::OnHostLinkData(void* self, const GmReceived& packet)
{
    auto* game = static_cast<GameManagerHostedGame*>(self);
    if (packet.isSystem) {
        game->Enqueue(-1, packet.data, packet.length);
        return;
    }
    const int32_t sender = game->m_hostPlayer != nullptr ? game->m_hostPlayer->GetPid() : -1;
    GmNotifyAll(game->m_owner->Listeners(), &GameManagerListener::OnGameData, sender,
                static_cast<const void*>(packet.data), uint32_t(packet.length), uint32_t(packet.unsafe ? 1 : 0));
}

// ---- reservations, kicks and host transfers ----

bool GameManagerHostedGame::Reserve(const int64_t* userIds, int count, int32_t timeoutSecs)
{
    TransactorImpl* t = Transactor();
    if (t == nullptr || count < 0 || (count > 0 && userIds == nullptr))
        return false;
    FieldPacket p(1024);
    LobbyService::EncodeReserve(p, m_lobbyId, m_gameId, userIds, count, 0, timeoutSecs);
    return t->Nonblock(p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnReserveReply>(this), this,
                       kRequestTimeoutMs) == 0;
}

bool GameManagerHostedGame::ReleaseAllReservations()
{
    TransactorImpl* t = Transactor();
    if (t == nullptr)
        return false;
    FieldPacket p(1024);
    LobbyService::EncodeReserve(p, m_lobbyId, m_gameId, nullptr, 0, 2, 0);
    return t->Nonblock(p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnReleaseAllReply>(this),
                       this, kRequestTimeoutMs) == 0;
}

void GameManagerHostedGame::OnReserveReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (error == TransactorImpl::kErrorCancelled && m_errorState != kNoError)
        return;
    if (error != 0)
        m_owner->SetLastError(error);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnReserveResult, MapGameManagerError(error));
}

void GameManagerHostedGame::OnReleaseAllReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    if (error == TransactorImpl::kErrorCancelled && m_errorState != kNoError)
        return;
    if (error != 0)
        m_owner->SetLastError(error);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnReleaseAllResult, MapGameManagerError(error));
}

void GameManagerHostedGame::OnReservationPush(const FieldPacket& push)
{
    TransactorImpl* t = Transactor();
    if (t == nullptr)
        return;
    ReservationRecord r;
    r.Read(push);
    std::vector<int64_t, StlAllocator<int64_t>> ids(size_t(r.reservedIds.Count()));
    for (int k = 0; k < r.reservedIds.Count(); ++k)
        ids[size_t(k)] = r.reservedIds.At(k);
    const TitleParameters* tp = TitleParameters::Instance();
    const int32_t timeout = tp != nullptr ? tp->GetGameManagerParameters().GetGameReservationTimeoutSecs() : 60;
    FieldPacket p(1024);
    LobbyService::EncodeReserve(p, m_lobbyId, m_gameId, ids.empty() ? nullptr : ids.data(), int(ids.size()), 0, timeout);
    // The push is kept (its text) until the hold is answered.
    auto* text = static_cast<char*>(Allocator::Alloc(size_t(push.Length()) + 1));
    if (text == nullptr)
        return;
    std::memcpy(text, push.Text(), push.Length());
    text[push.Length()] = 0;
    const int refused = t->Nonblock(
        p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnReservationHeld>(this), this,
        kRequestTimeoutMs);
    if (refused != 0) {
        Allocator::Free(text);
        return;
    }
    m_heldReservations.push_back(HeldReservation{t->LastTid(), text, push.Length()});
}

void GameManagerHostedGame::OnReservationHeld(FieldPacket* reply, void*, int)
{
    HeldReservation held{0, nullptr, 0};
    for (auto it = m_heldReservations.begin(); it != m_heldReservations.end(); ++it) {
        if (it->tid == reply->Tid()) {
            held = *it;
            m_heldReservations.erase(it);
            break;
        }
    }
    if (held.text == nullptr)
        return;
    const int32_t error = reply->Error();
    if (error != 0) {
        // Nothing is held: the game keeps its capacities.
        if (error != TransactorImpl::kErrorCancelled)
            Logf("GM: Reservation hold failed (%d).\n", int(error));
        Allocator::Free(held.text);
        return;
    }
    FieldPacket copy;
    copy.SetReceivedBody(held.text, held.length);
    ReservationRecord r;
    r.Read(copy);
    // A size the title's limit does not allow leaves the capacity as it was (the arrays sized by
    // it stay bounded).
    const TitleParameters* limits = TitleParameters::Instance();
    const int32_t maxPlayers = limits != nullptr ? limits->GetGameManagerParameters().GetMaxGamePlayers() : 32;
    if (r.maxGameSize > 0 && r.maxGameSize <= maxPlayers)
        m_counts[0] = r.maxGameSize;
    m_counts[1] = 0;
    m_counts[2] = m_counts[3] = 0;
    ResizeSlots();
    CopyText(m_resetTag, sizeof(m_resetTag), r.rt);
    std::vector<int64_t, StlAllocator<int64_t>> ids(size_t(r.reservedIds.Count()));
    for (int k = 0; k < r.reservedIds.Count(); ++k)
        ids[size_t(k)] = r.reservedIds.At(k);
    {
        const ListReader attributes(copy, "B-U-", "");
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnReservation,
                  static_cast<const AttributeCollection*>(&attributes),
                  static_cast<const int64_t*>(ids.empty() ? nullptr : ids.data()), int(ids.size()),
                  static_cast<const char*>(m_resetTag), r.maxGameSize);
    }
    Allocator::Free(held.text);
}

void GameManagerHostedGame::OnKicked(int32_t pid)
{
    if (m_granted == 0 || pid != m_localPid) {
        // Another player: the host removes it, announced.
        if (m_isHost != 0)
            if (GameManagerPlayer* player = FindPlayer(pid))
                RemovePlayer(player, 0, true);
        return;
    }
    // As the host's leave announcement for this player, with reason 0.
    if (m_state != kActive && !IsMigrating())
        Fail(kJoinFailed, -604, 0);
    else if (m_errorState != kKicked)
        Fail(kKicked, 0, 0);
}

void GameManagerHostedGame::CloseGame()
{
    if (TransactorImpl* t = Transactor()) {
        FieldPacket p;
        LobbyService::EncodeRemoveGame(p, m_lobbyId, m_gameId);
        t->Oneway(p);
    }
    Fail(kRemoved, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// GameManager

GameManager::GameManager(ServiceHubImpl* hub) : m_hub(hub)
{
    NetLockInit(&m_listenerLock, "GameManagerListenerCrit");
    m_listeners.SetExtra(GetDebugHooks()->GetExtraGameManagerListener());
    if (const TitleParameters* tp = TitleParameters::Instance()) {
        const GameManagerParameters& g = tp->GetGameManagerParameters();
        m_lanBroadcastPort = g.GetLanBroadcastPort();
        if (g.GetNetworkQueueIncomingLength() > 0)
            m_incomingQueueLength = g.GetNetworkQueueIncomingLength();
        if (g.GetNetworkQueueOutgoingLength() > 0)
            m_outgoingQueueLength = g.GetNetworkQueueOutgoingLength();
    }
    if (m_hub != nullptr && !m_hub->AddService(this))
        Logf("GM: GameManager found no room in the idle table.\n");
    if (TransactorImpl* t = m_hub != nullptr ? m_hub->LobbyTransactor() : nullptr) {
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("GREM")), &GameManager::OnGameRemovedPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("HACK")), &GameManager::OnHostAckPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("RCLM")), &GameManager::OnReclaimPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("QLEN")), &GameManager::OnQueueStatusPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("EGEG")), &GameManager::OnEnterGrantPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("QENT")), &GameManager::OnQueueEnterPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("QLVT")), &GameManager::OnQueueLeavePush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("RSRQ")), &GameManager::OnReserveRequestPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("RSCL")), &GameManager::OnReserveCancelPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("GRST")), &GameManager::OnReservationPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("EGRQ")), &GameManager::OnJoinRequestPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("KICK")), &GameManager::OnKickPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("HTSN")), &GameManager::OnHostTransferStartPush, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("HTFN")), &GameManager::OnHostTransferFinishPush, this);
    }
}

GameManager::~GameManager()
{
    if (m_hub != nullptr)
        m_hub->RemoveService(this);
    if (TransactorImpl* t = m_hub != nullptr ? m_hub->LobbyTransactor() : nullptr) {
        for (uint32_t kind : {PacketKind("GREM"), PacketKind("HACK"), PacketKind("RCLM"), PacketKind("QLEN"),
                              PacketKind("EGEG"), PacketKind("QENT"), PacketKind("QLVT"), PacketKind("RSRQ"),
                              PacketKind("RSCL"), PacketKind("GRST"), PacketKind("KICK"), PacketKind("HTSN"),
                              PacketKind("HTFN"), PacketKind("EGRQ")})
            t->RegisterHandler(LobbyService::Descriptor(kind), TxnFunctor(), nullptr);
    }
    while (!m_games.empty())
        Drop(0);
    // The echo listens on the link host's port: it goes first.
    VornDelete(m_echo);
    m_echo = nullptr;
    VornDelete(m_linkHost);
    m_linkHost = nullptr;
    VornDelete(m_demangler);
    m_demangler = nullptr;
    NetLockDestroy(&m_listenerLock);
}

bool GameManager::Initialize(uint16_t gameListenPort, int32_t incomingQueueLength, int32_t outgoingQueueLength)
{
    if (m_initialized)
        return m_linkHost != nullptr;
    m_initialized = true;
    m_incomingQueueLength = incomingQueueLength > 0 ? incomingQueueLength : kDefaultQueueLength;
    m_outgoingQueueLength = outgoingQueueLength > 0 ? outgoingQueueLength : kDefaultQueueLength;
    GmLinkHost::Settings settings = GmLinkHost::FromTitleParameters(LocalUserId());
    settings.incomingQueue = m_incomingQueueLength;
    settings.outgoingQueue = m_outgoingQueueLength;
    m_linkHost = VornNew<GmLinkHost>(settings);
    if (m_linkHost == nullptr || !m_linkHost->Open(gameListenPort)) {
        Logf("GM: GameManager could not open a game port.\n");
        VornDelete(m_linkHost);
        m_linkHost = nullptr;
        return false;
    }
    m_demangler = VornNew<GmAddressDemangler>();
    m_linkHost->SetDemangler(m_demangler);
    m_echo = VornNew<GmEcho>(m_hub, m_linkHost);
    if (m_echo != nullptr)
        m_echo->SetCompletion(&GameManager::OnEchoDone, this);
    StartEcho(nullptr);
    return true;
}

int32_t GameManager::GetGamePort() const { return m_linkHost != nullptr ? int32_t(m_linkHost->GetPort()) : 0; }

bool GameManager::IsEchoRunning() const { return m_echo != nullptr && m_echo->InProgress(); }

int64_t GameManager::LocalUserId() const
{
    const auto* users =
        m_hub != nullptr ? static_cast<const UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager)) : nullptr;
    return users != nullptr ? users->GetLocalUserId() : 0;
}

const char* GameManager::LocalUserName() const
{
    const auto* users =
        m_hub != nullptr ? static_cast<const UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager)) : nullptr;
    const char* name = users != nullptr ? users->GetLocalName() : nullptr;
    return name != nullptr ? name : "";
}

bool GameManager::StartEcho(const GameManagerHostedGame* game)
{
    if (m_echo == nullptr || m_hub == nullptr || m_echo->InProgress())
        return false;
    return m_echo->Start(m_hub->LobbyAddress(), LocalUserId(), game != nullptr ? game->GetUgid() : nullptr,
                         game != nullptr ? game->GetSecret() : nullptr);
}

void GameManager::OnEchoDone(void* self, int32_t result, const IpAddress* address, uint32_t)
{
    auto* manager = static_cast<GameManager*>(self);
    if (result != 0 || address == nullptr)
        return;
    manager->m_publicAddress = address->Address();
    manager->m_publicPort = address->Port();
    if (manager->m_demangler != nullptr)
        manager->m_demangler->SetPublicAddress(address->Address());
}

uint16_t GameManager::LocalFirewallType() const
{
    const auto* browser =
        m_hub != nullptr ? static_cast<const GameBrowser*>(m_hub->GetManager(ServiceHubImpl::kGameBrowser)) : nullptr;
    const int32_t type = browser != nullptr ? browser->GetFirewallType() : 0;
    return type > 0 && type <= 3 ? uint16_t(type) : 0;
}

void GameManager::AddListener(GameManagerListener* listener)
{
    NetLockEnter(&m_listenerLock);
    m_listeners.Add(listener);
    NetLockLeave(&m_listenerLock);
}

void GameManager::RemoveListener(GameManagerListener* listener)
{
    NetLockEnter(&m_listenerLock);
    m_listeners.Remove(listener);
    NetLockLeave(&m_listenerLock);
}

GameManagerHostedGame* GameManager::GetCurrentGame() const
{
    if (m_current == nullptr || m_current->GetErrorState() != 0)
        return nullptr;
    return m_current->GetState() == GameManagerHostedGame::kActive || m_current->IsMigrating() ? m_current : nullptr;
}

GameManagerHostedGame* GameManager::GetGame(int index) const
{
    return index >= 0 && size_t(index) < m_games.size() ? m_games[size_t(index)] : nullptr;
}

GameManagerHostedGame* GameManager::FindGame(int32_t lobbyId, int32_t gameId) const
{
    for (GameManagerHostedGame* g : m_games)
        if (g->GetLobbyId() == lobbyId && g->GetGameId() == gameId)
            return g;
    return nullptr;
}

GameManagerHostedGame* GameManager::GetHostedGame() const
{
    if (m_hosted == nullptr || m_hosted->GetErrorState() != 0)
        return nullptr;
    return m_hosted->GetState() == GameManagerHostedGame::kActive ? m_hosted : nullptr;
}

bool GameManager::MayJoin(int32_t gameType, int32_t playerType) const
{
    if (m_current != nullptr && m_current->GetErrorState() == 0)
        return false;
    if (playerType == 1 && gameType == 1) {
        Logf("Error: trying to join a playgroup as an observer.");
        return false;
    }
    if (playerType != 0 && playerType != 1) {
        Logf("GM: Join refused: player type %d is neither participant nor observer.\n", int(playerType));
        return false;
    }
    return true;
}

GameManagerHostedGame* GameManager::StartJoin(FieldPacket& request, int32_t gameType, int32_t playerType)
{
    auto* game = VornNew<GameManagerHostedGame>(this);
    if (game == nullptr)
        return nullptr;
    m_games.push_back(game);
    m_current = game;
    const TitleParameters* tp = TitleParameters::Instance();
    game->Join(request, gameType, playerType,
               tp != nullptr && tp->GetGameManagerParameters().GetUnsafeGamePacketDelivery());
    return game;
}

GameManagerHostedGame* GameManager::JoinAnyGame(int32_t gameType, int32_t playerType,
                                                const AttributeCollection* attributes)
{
    if (!MayJoin(gameType, playerType))
        return nullptr;
    FieldPacket p(512);
    LobbyService::EncodeEnterAny(p, gameType, GetPublicPort(), GetGamePort(), attributes, nullptr, 0, playerType, 0);
    return StartJoin(p, gameType, playerType);
}

GameManagerHostedGame* GameManager::JoinGameOfUid(int64_t uid, int32_t gameType, int32_t playerType,
                                                  const AttributeCollection* attributes)
{
    if (!MayJoin(gameType, playerType))
        return nullptr;
    FieldPacket p(512);
    LobbyService::EncodeEnterByUid(p, uid, gameType, GetPublicPort(), GetGamePort(), attributes, nullptr, 0, playerType,
                                   0);
    return StartJoin(p, gameType, playerType);
}

GameManagerHostedGame* GameManager::JoinGameOfUser(const char* user, int32_t gameType, int32_t playerType,
                                                   const AttributeCollection* attributes)
{
    if (!MayJoin(gameType, playerType))
        return nullptr;
    FieldPacket p(512);
    LobbyService::EncodeEnterByUser(p, user, gameType, GetPublicPort(), GetGamePort(), attributes, nullptr, 0,
                                    playerType, 0);
    return StartJoin(p, gameType, playerType);
}

GameManagerHostedGame* GameManager::JoinGame(int32_t lobbyId, int32_t gameId, int32_t gameType, int32_t playerType,
                                             const AttributeCollection* attributes)
{
    if (!MayJoin(gameType, playerType))
        return nullptr;
    FieldPacket p(512);
    LobbyService::EncodeEnter(p, lobbyId, gameId, GetPublicPort(), GetGamePort(), attributes, nullptr, 0, playerType, 0);
    return StartJoin(p, gameType, playerType);
}

GameManagerHostedGame* GameManager::CancelJoin()
{
    if (m_current != nullptr && m_current->GetErrorState() == 0 && m_current->IsJoining())
        m_current->Fail(GameManagerHostedGame::kCancelled, -606, 0);
    return m_current;
}

bool GameManager::IsJoining() const
{
    return m_current != nullptr && m_current->GetErrorState() == 0 && m_current->IsJoining();
}

GameManagerHostedGame* GameManager::HostGame(const HostedGameSetup& setup)
{
    auto* game = VornNew<GameManagerHostedGame>(this);
    if (game == nullptr)
        return nullptr;
    m_games.push_back(game);
    if (m_hosted != nullptr) {
        // One hosted game at a time: the second one only reports its refusal.
        game->Fail(GameManagerHostedGame::kRequestFailed, kGmSecondHostedGame, 0);
        return game;
    }
    m_hosted = game;
    m_current = game;
    game->Host(setup);
    return game;
}

void GameManager::Idle(uint32_t tick)
{
    if (m_linkHost != nullptr)
        m_linkHost->Update();
    size_t k = 0;
    while (k < m_games.size()) {
        if (m_games[k]->GetErrorState() != 0) {
            Drop(k);
        } else {
            m_games[k]->Idle(tick);
            ++k;
        }
    }
    // Then one of the demangler's requests.
    if (m_demangler != nullptr)
        m_demangler->Idle();
}

GameManagerHostedGame* GameManager::GameOfPush(const FieldPacket& push, bool errorAllowed) const
{
    LobbyReplyHeader h;
    h.Read(push);
    GameManagerHostedGame* game = FindGame(h.lid, h.gid);
    if ((push.Error() != 0 && !errorAllowed) || game == nullptr || game->GetErrorState() != 0) {
        Logf("TID %i (LR=%i, GR=%i): Game not found in GameManager!", int(push.Tid()), int(h.lid), int(h.gid));
        return nullptr;
    }
    return game;
}

void GameManager::OnGameRemovedPush(FieldPacket* push, void* self, int)
{
    if (GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push))
        game->Fail(GameManagerHostedGame::kRemoved, 0, 0);
}

void GameManager::OnHostAckPush(FieldPacket* push, void* self, int)
{
    auto* manager = static_cast<GameManager*>(self);
    GameManagerHostedGame* game = manager->GameOfPush(*push);
    TransactorImpl* t = manager->m_hub != nullptr ? manager->m_hub->LobbyTransactor() : nullptr;
    if (game == nullptr || t == nullptr)
        return;
    FieldPacket p;
    LobbyService::EncodeHostAck(p, game->GetLobbyId(), game->GetGameId());
    t->Reply(p); // answered at once, no reply awaited
}

void GameManager::OnReclaimPush(FieldPacket* push, void* self, int)
{
    auto* manager = static_cast<GameManager*>(self);
    if (manager->GameOfPush(*push) != nullptr)
        GmNotifyAll(manager->m_listeners, &GameManagerListener::OnReclaim);
}

void GameManager::OnQueueStatusPush(FieldPacket* push, void* self, int)
{
    auto* manager = static_cast<GameManager*>(self);
    GameManagerHostedGame* game = manager->GameOfPush(*push);
    if (game == nullptr)
        return;
    QueueStatusRecord r;
    r.Read(*push);
    game->SetQueueStatus(r.position, r.length);
    GmNotifyAll(manager->m_listeners, &GameManagerListener::OnQueueStatus, game);
}

void GameManager::OnEnterGrantPush(FieldPacket* push, void* self, int)
{
    // A refusal carries its code: the game is looked up whatever the packet's code.
    GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push, true);
    if (game == nullptr)
        return;
    EnterGameGrant grant;
    grant.Read(*push);
    if (game->IsHost()) {
        if (game->GetState() == GameManagerHostedGame::kCreating)
            game->OnOwnEntryGrant(grant, push->Error());
    } else if (game->GetState() == 2 || game->GetState() == 3) {
        if (game->GetState() == 3 && grant.ticket[0] != 0)
            static_cast<GameManager*>(self)->OnQueuedGameGranted(game);
        game->OnEntryGrant(grant, push->Error());
    }
}

void GameManager::OnQueueEnterPush(FieldPacket* push, void* self, int)
{
    if (GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push)) {
        QueueEntryRecord r;
        r.Read(*push);
        game->OnQueueEnter(r, GetTimer()->Now());
    }
}

void GameManager::OnQueueLeavePush(FieldPacket* push, void* self, int)
{
    if (GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push))
        game->OnQueueLeave(push->GetInt("PID", 0));
}

void GameManager::OnReserveRequestPush(FieldPacket* push, void* self, int)
{
    GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push);
    if (game == nullptr)
        return;
    ReserveRequestRecord r;
    r.Read(*push);
    for (int k = 0; k < r.reserveIds.Count(); ++k)
        game->ReservedPids().Add(int32_t(r.reserveIds.At(k)));
    for (int k = 0; k < r.cancelIds.Count(); ++k)
        game->ReservedPids().Remove(int32_t(r.cancelIds.At(k)));
}

void GameManager::OnReserveCancelPush(FieldPacket* push, void* self, int)
{
    GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push);
    if (game == nullptr)
        return;
    ReserveCancelRecord r;
    r.Read(*push);
    for (int k = 0; k < r.cancelIds.Count(); ++k)
        game->ReservedPids().Remove(int32_t(r.cancelIds.At(k)));
}

void GameManager::OnReservationPush(FieldPacket* push, void* self, int)
{
    GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push);
    if (game != nullptr && game->IsHost())
        game->OnReservationPush(*push);
}

void GameManager::OnJoinRequestPush(FieldPacket* push, void* self, int)
{
    GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push);
    if (game == nullptr || !game->IsHost())
        return;
    JoinRequestRecord r;
    r.Read(*push);
    game->OnJoinRequest(r);
}

void GameManager::OnKickPush(FieldPacket* push, void* self, int)
{
    if (GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push)) {
        PlayerIdRecord r;
        r.Read(*push);
        game->OnKicked(r.pid);
    }
}

void GameManager::OnHostTransferStartPush(FieldPacket* push, void* self, int)
{
    if (GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push)) {
        HostTransferStart r;
        r.Read(*push);
        game->OnHostTransferStart(r);
    }
}

void GameManager::OnHostTransferFinishPush(FieldPacket* push, void* self, int)
{
    if (GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push)) {
        HostTransferFinish r;
        r.Read(*push);
        game->OnHostTransferFinish(r);
    }
}

void GameManager::OnQueuedRecordArrived(GameManagerHostedGame* game)
{
    if (game == m_current)
        m_current = nullptr; // waits among the queued games
    GmNotifyAll(m_listeners, &GameManagerListener::OnQueued, game);
}

void GameManager::OnQueuedGameGranted(GameManagerHostedGame* game)
{
    for (GameManagerHostedGame* g : m_games)
        if (g != game && g->GetState() == 3 && g->GetErrorState() == 0)
            g->Leave();
    m_current = game;
}

void GameManager::OnHostChanged(GameManagerHostedGame* game)
{
    if (game == m_current)
        m_hosted = game->IsHost() ? game : nullptr;
    else if (game == m_hosted && !game->IsHost())
        m_hosted = nullptr;
}

void GameManager::Drop(size_t index)
{
    GameManagerHostedGame* game = m_games[index];
    if (game == m_hosted)
        m_hosted = nullptr;
    if (game == m_current)
        m_current = nullptr;
    m_games.erase(m_games.begin() + std::ptrdiff_t(index));
    const int32_t state = game->GetState();
    const bool queued = state == 3;
    const bool joining = state == 1 || state == 2 || state == 4;
    switch (game->GetErrorState()) {
    case GameManagerHostedGame::kRemoved:
        if (queued)
            GmNotifyAll(m_listeners, &GameManagerListener::OnQueuedGameRemoved, game);
        else if (joining)
            GmNotifyAll(m_listeners, &GameManagerListener::OnJoinResult, static_cast<GameManagerHostedGame*>(nullptr),
                      int32_t(-603), int32_t(0), static_cast<GmStreamReader*>(nullptr));
        else
            GmNotifyAll(m_listeners, &GameManagerListener::OnGameRemoved);
        break;
    case GameManagerHostedGame::kLeft:
        if (queued) {
            GmNotifyAll(m_listeners, &GameManagerListener::OnLeftQueue, game);
        } else {
            SendTelemetry(PacketKind("GMGR"), PacketKind("ACTL"), "");
            GmNotifyAll(m_listeners, &GameManagerListener::OnLeft);
        }
        break;
    case GameManagerHostedGame::kKicked:
        GmNotifyAll(m_listeners, &GameManagerListener::OnRemovedByHost, game->GetReason());
        break;
    case GameManagerHostedGame::kJoinFailed:
        GmNotifyAll(m_listeners, &GameManagerListener::OnJoinResult, static_cast<GameManagerHostedGame*>(nullptr),
                  MapGameManagerError(game->GetErrorCode()), game->GetReason(), static_cast<GmStreamReader*>(nullptr));
        break;
    case GameManagerHostedGame::kRequestFailed:
        GmNotifyAll(m_listeners, &GameManagerListener::OnHostedGameResult, static_cast<GameManagerHostedGame*>(nullptr),
                  MapGameManagerError(game->GetErrorCode()));
        break;
    case GameManagerHostedGame::kCancelled:
        GmNotifyAll(m_listeners, &GameManagerListener::OnJoinResult, static_cast<GameManagerHostedGame*>(nullptr),
                  MapGameManagerError(game->GetErrorCode()), int32_t(0), static_cast<GmStreamReader*>(nullptr));
        break;
    default: break;
    }
    VornDelete(game);
}

} // namespace Vorn
