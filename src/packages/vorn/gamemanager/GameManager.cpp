// The GameManager and its hosted games in the lobby.
#include "packages/vorn/gamemanager/GameManager.h"

#include <cstring>
#include <tuple>

#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Calls one listener operation with the arguments on every listener, then the extra one.
template <class... P, class... A>
void NotifyAll(ListenerList& list, void (GameManagerListener::*op)(P...), A... args)
{
    struct Call {
        void (GameManagerListener::*op)(P...);
        std::tuple<A...> args;
    } call{op, std::tuple<A...>(args...)};
    list.Run(
        [](void* listener, void* context) {
            auto* c = static_cast<Call*>(context);
            std::apply([&](auto&... a) { (static_cast<GameManagerListener*>(listener)->*c->op)(a...); }, c->args);
        },
        &call);
}

void CopyText(char* out, size_t room, const char* text)
{
    std::memset(out, 0, room);
    if (text != nullptr)
        std::memcpy(out, text, strnlen(text, room - 1));
}

AttributeMap* MapFor(GameManagerParameters::AttribSet set)
{
    const TitleParameters* tp = TitleParameters::Instance();
    if (tp == nullptr)
        return nullptr;
    const GameManagerParameters::AttribLimits& l = tp->GetGameManagerParameters().GetAttribLimits(set);
    return CreateAttributeMap(l.maxAttribCount, l.maxKeyLen, l.maxValueLen);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GameManagerHostedGame

GameManagerHostedGame::GameManagerHostedGame(GameManager* owner) : m_owner(owner) {}

GameManagerHostedGame::~GameManagerHostedGame()
{
    // A cancelled transaction still reaches its completion, which ignores it.
    if (TransactorImpl* t = Transactor())
        t->CancelForObject(this);
    delete m_baseAttributes;
    delete m_detailedAttributes;
    VornDelete(m_queue);
}

TransactorImpl* GameManagerHostedGame::Transactor() const
{
    ServiceHubImpl* hub = m_owner != nullptr ? m_owner->Hub() : nullptr;
    return hub != nullptr ? hub->LobbyTransactor() : nullptr;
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

void GameManagerHostedGame::SetName(const char* name)
{
    CopyText(m_name, sizeof(m_name), name);
    m_nameSet = 1;
}

void GameManagerHostedGame::Host(const HostedGameSetup& setup)
{
    m_setup = setup;
    m_isHost = 1;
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
    if (m_setup.GetDisableAutoDequeue())
        m_queue = VornNew<GmLobbyQueue>();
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
    m_state = kActive;
    SendTelemetry(PacketKind("GMGR"), PacketKind("ACTC"), "");
    m_owner->SetLastError(0);
    NotifyAll(m_owner->Listeners(), &GameManagerListener::OnHostedGameResult, this, int32_t(0));
}

void GameManagerHostedGame::UpdateLobbyGame()
{
    const bool baseChanged = m_baseAttributes != nullptr && m_baseAttributes->Changed();
    const bool detailChanged = m_detailedAttributes != nullptr && m_detailedAttributes->Changed();
    if (!baseChanged && !detailChanged && m_nameSet == 0)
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
    FieldPacket close(4096);
    LobbyService::EncodeUpdateBracket(close, m_lobbyId, m_gameId, false);
    t->Oneway(close);
    m_nameSet = 0;
}

int32_t GameManagerHostedGame::GetFreeParticipantSlots() const
{
    return m_counts[0] - int32_t(m_reservedPids.Size()) - m_counts[2];
}

void GameManagerHostedGame::Idle(uint32_t)
{
    if (m_isHost == 0)
        return;
    const int32_t free = GetFreeParticipantSlots();
    if (free != m_lastFreeSlots) {
        m_lastFreeSlots = free;
        NotifyAll(m_owner->Listeners(), &GameManagerListener::OnFreeSlotsChanged, free);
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
            NotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueEntered, &copy,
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
    NotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueLeft, static_cast<const GmQueueEntry*>(&left));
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
        NotifyAll(m_owner->Listeners(), &GameManagerListener::OnDequeueResult, static_cast<const GmQueueEntry*>(nullptr),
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
        NotifyAll(m_owner->Listeners(), &GameManagerListener::OnDequeueResult, static_cast<const GmQueueEntry*>(&entry),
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
    NotifyAll(m_owner->Listeners(), &GameManagerListener::OnDequeueResult, static_cast<const GmQueueEntry*>(&entry),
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
        NotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueKickResult,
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
    NotifyAll(m_owner->Listeners(), &GameManagerListener::OnQueueKickResult, static_cast<const GmQueueEntry*>(&entry),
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
    }
}

GameManager::~GameManager()
{
    if (m_hub != nullptr)
        m_hub->RemoveService(this);
    if (TransactorImpl* t = m_hub != nullptr ? m_hub->LobbyTransactor() : nullptr) {
        for (uint32_t kind : {PacketKind("GREM"), PacketKind("HACK"), PacketKind("RCLM"), PacketKind("QLEN"),
                              PacketKind("EGEG"), PacketKind("QENT"), PacketKind("QLVT"), PacketKind("RSRQ"),
                              PacketKind("RSCL")})
            t->RegisterHandler(LobbyService::Descriptor(kind), TxnFunctor(), nullptr);
    }
    while (!m_games.empty())
        Drop(0);
    NetLockDestroy(&m_listenerLock);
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
    size_t k = 0;
    while (k < m_games.size()) {
        if (m_games[k]->GetErrorState() != 0) {
            Drop(k);
        } else {
            m_games[k]->Idle(tick);
            ++k;
        }
    }
}

GameManagerHostedGame* GameManager::GameOfPush(const FieldPacket& push) const
{
    LobbyReplyHeader h;
    h.Read(push);
    GameManagerHostedGame* game = FindGame(h.lid, h.gid);
    if (push.Error() != 0 || game == nullptr || game->GetErrorState() != 0) {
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
        NotifyAll(manager->m_listeners, &GameManagerListener::OnReclaim);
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
    NotifyAll(manager->m_listeners, &GameManagerListener::OnQueueStatus, game);
}

void GameManager::OnEnterGrantPush(FieldPacket* push, void* self, int)
{
    GameManagerHostedGame* game = static_cast<GameManager*>(self)->GameOfPush(*push);
    if (game == nullptr || !game->IsHost() || game->GetState() != GameManagerHostedGame::kCreating)
        return;
    EnterGameGrant grant;
    grant.Read(*push);
    game->OnOwnEntryGrant(grant, push->Error());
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
            NotifyAll(m_listeners, &GameManagerListener::OnQueuedGameRemoved, game);
        else if (joining)
            NotifyAll(m_listeners, &GameManagerListener::OnJoinResult, static_cast<GameManagerHostedGame*>(nullptr),
                      int32_t(-603), int32_t(0), static_cast<GmStreamReader*>(nullptr));
        else
            NotifyAll(m_listeners, &GameManagerListener::OnGameRemoved);
        break;
    case GameManagerHostedGame::kLeft:
        if (queued) {
            NotifyAll(m_listeners, &GameManagerListener::OnLeftQueue, game);
        } else {
            SendTelemetry(PacketKind("GMGR"), PacketKind("ACTL"), "");
            NotifyAll(m_listeners, &GameManagerListener::OnLeft);
        }
        break;
    case GameManagerHostedGame::kKicked:
        NotifyAll(m_listeners, &GameManagerListener::OnRemovedByHost, game->GetReason());
        break;
    case GameManagerHostedGame::kJoinFailed:
        NotifyAll(m_listeners, &GameManagerListener::OnJoinResult, static_cast<GameManagerHostedGame*>(nullptr),
                  MapGameManagerError(game->GetErrorCode()), game->GetReason(), static_cast<GmStreamReader*>(nullptr));
        break;
    case GameManagerHostedGame::kRequestFailed:
        NotifyAll(m_listeners, &GameManagerListener::OnHostedGameResult, static_cast<GameManagerHostedGame*>(nullptr),
                  MapGameManagerError(game->GetErrorCode()));
        break;
    case GameManagerHostedGame::kCancelled:
        NotifyAll(m_listeners, &GameManagerListener::OnJoinResult, static_cast<GameManagerHostedGame*>(nullptr),
                  MapGameManagerError(game->GetErrorCode()), int32_t(0), static_cast<GmStreamReader*>(nullptr));
        break;
    default: break;
    }
    VornDelete(game);
}

} // namespace Vorn
