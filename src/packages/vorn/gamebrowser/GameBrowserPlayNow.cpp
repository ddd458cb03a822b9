// The game browser's PlayNow search: the Start request through the hub's PlayNow service, the
// cancel (held until the Start reply when it comes first), and the Status outcomes turned into
// listener notifications: progress, no match, no server, a server error, a join (after fetching
// the listed games from the lobby), a server list, or a game to create and host.
#include <cstdio>
#include <cstring>
#include <new>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/playnow/PlayNowRules.h"
#include "packages/vorn/playnow/PlayNowService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {

namespace {

// Marks m_pnPendingCancel as holding nothing. It shares the number range of the cancel reasons, so
// a reason of 5 given before the Start reply would read as no cancel at all.
constexpr int32_t kNoCancel = 5;
// PlayNowCancelDone turns this raw reply code into 0, so a cancel answered with it reaches the
// listeners as a success.
constexpr int32_t kCancelAccepted = 15002;

// Null without a hub, and possibly null with one, so callers test the result before using it. The
// cast is unchecked: the slot must hold a PlayNowService.
PlayNowService* ServiceOf(ServiceHubImpl* hub)
{
    return hub != nullptr ? static_cast<PlayNowService*>(hub->GetService(ServiceHubImpl::kPlayNowSlot)) : nullptr;
}

// Returned by value, with a default-built partition standing in when there is no hub or the hub
// has none, so requests can be encoded either way.
DomainPartition PartitionOf(ServiceHubImpl* hub)
{
    const DomainPartition* d = hub != nullptr ? hub->GetDomainPartition() : nullptr;
    return d != nullptr ? *d : DomainPartition();
}

// "props.{games}.<i>.<name>" as an integer.
int32_t GameField(const FieldPacket& status, int index, const char* name)
{
    char field[96];
    // Index 2 and name "gid" give "props.{games}.2.gid". An absent field reads as 0, which callers
    // cannot tell from a real 0.
    std::snprintf(field, sizeof(field), "%s.%i.%s", "props.{games}", index, name);
    return status.GetInt(field, 0);
}

// "props.{<name>}" as a float (0 when absent).
float FloatField(const FieldPacket& status, const char* name)
{
    const ListReader props(status, "props.{", "}");
    return props.GetFloat(name, 0.0f);
}

} // namespace

// Gives back the reference that OnPlayNowGameReply took for each stored game. The list is swapped
// out first, so m_pnResults is already empty while Release runs.
void GameBrowser::ClearPlayNowResults()
{
    std::vector<GameEntry*, StlAllocator<GameEntry*>> games;
    games.swap(m_pnResults);
    for (GameEntry* g : games)
        Release(g);
    m_pnExpected = 0;
    m_pnNextIndex = 0;
}

// The kept packet was built with placement new in an Allocator block, so its destructor is called
// by hand before the block is freed. The body buffer given to that packet goes last. Both pointers
// end up null, which lets several paths call this for the same outcome, and a null m_pnKeptStatus
// tells the other methods that no games are being fetched.
void GameBrowser::FreeKeptStatus()
{
    if (m_pnKeptStatus != nullptr) {
        m_pnKeptStatus->~FieldPacket();
        Allocator::Free(m_pnKeptStatus);
        m_pnKeptStatus = nullptr;
    }
    Allocator::Free(m_pnKeptBody);
    m_pnKeptBody = nullptr;
}

// Leaves the results, the pending game request and the kept status alone; callers clear those
// where needed. The methods that end a search run this before they notify, because StartPlayNow
// does nothing while m_pnActive is set and a listener may want to start the next search from its
// callback.
void GameBrowser::ResetPlayNow()
{
    m_pnActive = false;
    m_pnSessionId = -1;
}

// Ends a search without attributes: listeners get a null collection and must allow for it. The
// callers here pass error 0 and result 3, so the failure shows in the result, not in the error.
void GameBrowser::EndPlayNow(int32_t error, int32_t result)
{
    ResetPlayNow();
    m_lastError = 0;
    const AttributeCollection* none = nullptr;
    m_listeners.ForEachWithThreeArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowEnded, error, result, none);
}

// A call during a running search is ignored without any notification. Otherwise the outcome
// arrives through OnPlayNowStarted, including when the request cannot be built or there is no
// account connection.
void GameBrowser::StartPlayNow(const PlayNowOptions& options)
{
    if (m_pnActive)
        return;
    ClearPlayNowResults();
    // Set before anything is sent, since OnPlayNowStartReply drops replies while no search is
    // active, and the failure paths below call it directly.
    m_pnActive = true;
    m_pnPendingCancel = kNoCancel;
    // With both ids at -1, CancelPlayNow knows the Start reply is still outstanding and holds the
    // cancel.
    m_pnSessionId = -1;
    m_pnPendingTid = -1;
    PlayNowService* service = ServiceOf(m_hub);
    TransactorImpl* t = m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
    FieldPacket p;
    if (service != nullptr) {
        service->Start(p, options, PartitionOf(m_hub),
                       TxnFunctor::Bind<GameBrowser, &GameBrowser::OnPlayNowStatus>(this),
                       TxnFunctor::Bind<GameBrowser, &GameBrowser::OnPlayNowUpdate>(this));
    } else {
        p.SetError(TransactorImpl::kErrorRequestError);
    }
    if (p.Error() == FieldPacket::kErrorNoRoom) {
        // The request could not be built: nothing is sent, and the search fails at once rather
        // than staying active with no reply to end it.
        FieldPacket failed;
        failed.SetError(FieldPacket::kErrorNoRoom);
        // Calling the reply handler directly gives this failure the same mapping and reset as a
        // failed reply. Listeners therefore hear OnPlayNowStarted before StartPlayNow returns.
        OnPlayNowStartReply(&failed, this, 0);
        return;
    }
    if (t != nullptr) {
        t->Nonblock(p, TxnFunctor(&GameBrowser::OnPlayNowStartReply), this, kRequestTimeoutMs);
        return;
    }
    // No account connection: the search fails at once.
    FieldPacket failed;
    failed.SetError(TransactorImpl::kErrorWrongState);
    OnPlayNowStartReply(&failed, this, 0);
}

// Static callback; data is the browser that sent the request. On an error the search is reset
// before the listeners hear the mapped code, and a held cancel is not carried out, as nothing is
// left to cancel.
void GameBrowser::OnPlayNowStartReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (!self->m_pnActive)
        return;
    if (reply->Error() != 0) {
        self->ResetPlayNow();
        const int32_t e = self->MapError(reply->Error());
        self->m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnPlayNowStarted, e);
        return;
    }
    // From here on status and update packets can match the search; earlier ones are compared with
    // -1 and dropped.
    self->m_pnSessionId = reply->GetInt64("id.id", 0);
    self->m_lastError = 0;
    const int32_t ok = 0;
    self->m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnPlayNowStarted, ok);
    // Checked after the listeners, so they hear the start before the end. For example, a cancel
    // with reason 2 made before the reply is held; a reply with id 77 stores 77, reports the
    // start, and CancelPlayNow(2) then finds a session to cancel. The held value is cleared first
    // so that it is used once.
    if (self->m_pnPendingCancel != kNoCancel) {
        const int32_t reason = self->m_pnPendingCancel;
        self->m_pnPendingCancel = kNoCancel;
        self->CancelPlayNow(reason);
    }
}

// Takes one of three ways, depending on how far the search is: hold the reason until the Start
// reply, drop the lobby game request in flight, or ask the service to cancel the session.
// m_pnActive stays set until PlayNowCancelDone runs, so no new search can start in between.
void GameBrowser::CancelPlayNow(int32_t reason)
{
    if (!m_pnActive)
        return;
    // A lobby game request in flight comes first: while the outcome's games are fetched the
    // session id is already cleared, and holding the cancel there would drop it.
    if (m_pnPendingTid == -1 && m_pnSessionId == -1) {
        // If several cancels arrive before the Start reply, the last reason replaces the earlier
        // ones.
        m_pnPendingCancel = reason;
        return;
    }
    if (m_pnPendingTid != -1) {
        if (TransactorImpl* t = Transactor())
            t->Cancel(uint32_t(m_pnPendingTid));
        // Once this is -1, OnPlayNowGameReply ignores a reply that still arrives. If the handler
        // already ran inside Cancel, it has done the same cleanup, and repeating it changes
        // nothing.
        m_pnPendingTid = -1;
        FreeKeptStatus();
        if (m_hub != nullptr) {
            GameBrowser* self = this;
            // The lambda keeps a plain pointer, so the browser must still exist when the hub runs
            // the call.
            m_hub->QueueDeferredCall([self, reason] { self->PlayNowCancelDone(0, reason); });
        } else {
            PlayNowCancelDone(0, reason);
        }
        return;
    }
    PlayNowService* service = ServiceOf(m_hub);
    TransactorImpl* t = m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
    FieldPacket p;
    if (service != nullptr)
        service->Cancel(p, m_pnSessionId, PartitionOf(m_hub));
    // Status packets of the session no longer match from here on. A second cancel while this one
    // is unanswered finds both ids at -1 and only stores its reason; the reply still reports the
    // first one from m_pnCancelReason.
    m_pnSessionId = -1;
    m_pnCancelReason = reason;
    // If the request cannot be sent, no reply can be relied on to end the search, so it ends here
    // with error 0.
    if (service == nullptr || t == nullptr || t->Nonblock(p, TxnFunctor(&GameBrowser::OnPlayNowCancelReply), this,
                                                           kRequestTimeoutMs) != 0)
        PlayNowCancelDone(0, reason);
}

void GameBrowser::OnPlayNowCancelReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (self->m_pnActive)
        self->PlayNowCancelDone(reply->Error(), self->m_pnCancelReason);
}

// Common end of the cancel paths. Its m_pnActive test lets only the first completion report. A
// failed cancel ends the search too, with the mapped error. The caller's reason goes out as the
// result argument: raw 15002 with reason 1 gives OnPlayNowEnded(0, 1, null).
void GameBrowser::PlayNowCancelDone(int32_t raw, int32_t reason)
{
    if (!m_pnActive)
        return;
    if (raw == kCancelAccepted)
        raw = 0;
    ClearPlayNowResults();
    m_pnPendingTid = -1;
    ResetPlayNow();
    const int32_t e = raw != 0 ? MapError(raw) : 0;
    const AttributeCollection* none = nullptr;
    m_listeners.ForEachWithThreeArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowEnded, e, reason, none);
}

// Callback for the service's status packets. Sessions other than the running one are dropped by
// id, which also covers the time after completion or a cancel, when the id is back at -1.
void GameBrowser::OnPlayNowStatus(FieldPacket* packet, void*, int)
{
    if (packet == nullptr || !m_pnActive)
        return;
    PlayNowStatus status;
    DecodePlayNowStatus(*packet, status);
    if (status.id != m_pnSessionId)
        return;
    // Both readers live on the stack and read from this packet, so the collection passed to
    // listeners is valid only during the notification.
    const ListReader attributes(*packet, "props.{A-", "}");
    const ListReader props(*packet, "props.{", "}");
    char resultType[64] = {};
    const bool hasResult = props.GetString("resultType", resultType, int(sizeof(resultType)));
    const AttributeCollection* attrs = &attributes;
    switch (status.sessionState) {
    case 1: // ACTIVE
        if (hasResult && std::strcmp(resultType, "CREATE_PROXY") == 0)
            return; // meant for a player group's game, which this client has not
        m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnPlayNowProgress, attrs);
        return;
    case 2: // COMPLETE
        ClearPlayNowResults();
        // The session is over but the search stays active, since a JOIN or LIST still has games to
        // fetch. Late packets of the session are dropped by the id test.
        m_pnSessionId = -1;
        if (!hasResult) {
            // An outcome without a result type would leave the search running with no session:
            // it ends as a server error.
            Logf("PlayNow: completed without a resultType; the search ends.\n");
            EndPlayNow(0, 3);
            return;
        }
        if (std::strcmp(resultType, "NOMATCH") == 0 || std::strcmp(resultType, "NOSERVER") == 0) {
            ResetPlayNow();
            m_lastError = 0;
            const int32_t ok = 0;
            // The third letter separates the two: "NOMATCH" has 'M' and gives 1, "NOSERVER" has
            // 'S' and gives 2.
            const int32_t result = resultType[2] == 'M' ? 1 : 2;
            m_listeners.ForEachWithThreeArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowEnded, ok, result,
                                                                  attrs);
            return;
        }
        if (std::strcmp(resultType, "JOIN") == 0 || std::strcmp(resultType, "LIST") == 0) {
            m_pnExpected = packet->GetListCount("props.{games}.[]", 8);
            // With no games listed there is nothing to fetch, so JOIN and LIST alike end as an
            // OnPlayNowServers with null attributes.
            if (m_pnExpected <= 0) {
                ResetPlayNow();
                const int32_t available = props.GetInt("availableServerCount", 0);
                SendTelemetry(PacketKind("PNOW"), PacketKind("EVNZ"), "");
                const AttributeCollection* none = nullptr;
                m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowServers, available,
                                                                    none);
                return;
            }
            // Keep the outcome while its games are fetched.
            FreeKeptStatus();
            uint32_t length = 0;
            char* flattened = nullptr;
            // The outcome is read again in later game replies, after this callback has returned,
            // so its body is copied into a buffer the browser owns.
            const char* body = packet->SendBody(&flattened, &length);
            if (body != nullptr && length > 0) {
                m_pnKeptBody = static_cast<char*>(Allocator::Alloc(length + 1));
                void* block = Allocator::Alloc(sizeof(FieldPacket));
                // Both allocations must succeed. Otherwise the packet block is freed here, the
                // body buffer by FreeKeptStatus below, and the null m_pnKeptStatus ends the search
                // with result 3.
                if (m_pnKeptBody != nullptr && block != nullptr) {
                    std::memcpy(m_pnKeptBody, body, length);
                    m_pnKeptStatus = new (block) FieldPacket();
                    m_pnKeptStatus->SetReceivedBody(m_pnKeptBody, length - 1);
                } else {
                    Allocator::Free(block);
                }
            }
            // Freed only after the copy, because body may point into this temporary text.
            if (flattened != nullptr)
                Allocator::FreeKind(flattened, kAllocTempText);
            if (m_pnKeptStatus == nullptr) {
                FreeKeptStatus();
                EndPlayNow(0, 3);
                return;
            }
            m_pnNextIndex = 0;
            RequestPlayNowGame();
            return;
        }
        if (std::strcmp(resultType, "CREATE") == 0) {
            // Handled within this call, so the packet can be read directly and needs no kept copy.
            CreateFromPlayNow(*packet);
            return;
        }
        m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnPlayNowProgress, attrs);
        return;
    case 3: { // ERROR
        ClearPlayNowResults();
        char reason[512] = {};
        // The reason text is only logged; listeners receive just the result 3.
        if (packet->GetString("props.{reasonString}", reason, int(sizeof(reason))) && reason[0] != '\0')
            PlayNowLogf("\nPlayNow Server's Error ReasonString: %s\n\n", reason);
        EndPlayNow(0, 3);
        return;
    }
    case 4: // CANCELLED
        return;
    default:
        m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnPlayNowProgress, attrs);
        return;
    }
}

// Fetches the listed games one at a time: each reply asks for the next, and after the last one
// FinishPlayNowGames reports. A game that cannot be sent is skipped by calling this again, so the
// recursion is at most m_pnExpected deep.
void GameBrowser::RequestPlayNowGame()
{
    TransactorImpl* t = Transactor();
    if (m_pnKeptStatus == nullptr)
        return;
    const int32_t lid = GameField(*m_pnKeptStatus, m_pnNextIndex, "lid");
    const int32_t gid = GameField(*m_pnKeptStatus, m_pnNextIndex, "gid");
    // Advanced before sending, so both the reply handler and the skip path below can compare it
    // with m_pnExpected to see whether games remain.
    ++m_pnNextIndex;
    FieldPacket p;
    LobbyService::EncodeGameData(p, lid, gid);
    const uint32_t before = t != nullptr ? t->LastTid() : 0;
    const int refused = t != nullptr ? t->Nonblock(p, TxnFunctor(&GameBrowser::OnPlayNowGameReply), this,
                                                   kRequestTimeoutMs)
                                     : -1;
    // The request counts as sent only if Nonblock returned 0 and the transactor's last transaction
    // id moved. m_pnPendingTid is set only afterwards: a handler run inside Nonblock finds -1 and
    // does nothing, so a refused game is not handled twice.
    if (t != nullptr && refused == 0 && t->LastTid() != before) {
        m_pnPendingTid = int64_t(p.Tid());
        return;
    }
    // Not sent: the game counts as failed.
    if (m_pnNextIndex < m_pnExpected)
        RequestPlayNowGame();
    else
        FinishPlayNowGames();
}

// Stores one fetched game and moves on to the next. A failed reply, or a game FindOrCreate does
// not yield, adds no result but does not stop the chain; FinishPlayNowGames notices the shortfall
// by comparing counts.
void GameBrowser::OnPlayNowGameReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (self->m_pnPendingTid == -1 || self->m_pnKeptStatus == nullptr)
        return;
    self->m_pnPendingTid = -1;
    const float avgFit = FloatField(*self->m_pnKeptStatus, "avgFit");
    // A cancelled request ends the chain without notifying; CancelPlayNow takes care of reporting
    // the end.
    if (reply->Error() == TransactorImpl::kErrorCancelled) {
        self->ClearPlayNowResults();
        self->FreeKeptStatus();
        return;
    }
    if (reply->Error() == 0) {
        LobbyGameInfo info;
        info.Read(*reply);
        if (GameEntry* game = self->FindOrCreate(info)) {
            float fit = avgFit;
            // An average fit of 0 is treated as absent, and only then is a fit looked up in the
            // games list.
            if (fit == 0.0f) {
                char field[96];
                std::snprintf(field, sizeof(field), "%s.%i.%s", "props.{games}", int(self->m_pnResults.size()), "fit");
                const ListReader whole(*self->m_pnKeptStatus, "", "");
                fit = whole.GetFloat(field, 0.0f);
            }
            game->SetFit(fit);
            self->m_pnLastFit = fit;
            // One reference per stored pointer, matched by one Release in ClearPlayNowResults.
            game->AddReference();
            self->m_pnResults.push_back(game);
        }
    }
    if (self->m_pnNextIndex < self->m_pnExpected)
        self->RequestPlayNowGame();
    else
        self->FinishPlayNowGames();
}

// Reports the outcome once no listed game is left to request. A LIST reports its servers even if
// some or all could not be fetched, while a JOIN needs every one of them. The results keep their
// references afterwards, until the next ClearPlayNowResults.
void GameBrowser::FinishPlayNowGames()
{
    if (m_pnKeptStatus == nullptr)
        return;
    const FieldPacket& kept = *m_pnKeptStatus;
    char resultType[64] = {};
    kept.GetString("props.{resultType}", resultType, int(sizeof(resultType)));
    const ListReader attributes(kept, "props.{A-", "}");
    const AttributeCollection* attrs = &attributes;
    const float avgFit = FloatField(kept, "avgFit");
    if (std::strcmp(resultType, "JOIN") != 0) {
        ResetPlayNow();
        const int32_t available = kept.GetInt("props.{availableServerCount}", 0);
        if (!m_pnResults.empty()) {
            // Sends the highest fit as text with six decimals: fits of 0.5, 0.75 and 0.25 give
            // "0.750000".
            float best = m_pnResults[0]->GetFit();
            for (GameEntry* g : m_pnResults)
                best = g->GetFit() > best ? g->GetFit() : best;
            char text[32];
            std::snprintf(text, sizeof(text), "%f", double(best));
            SendTelemetry(PacketKind("PNOW"), PacketKind("FITC"), text);
        } else {
            SendTelemetry(PacketKind("PNOW"), PacketKind("EVNZ"), "");
        }
        m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowServers, available, attrs);
    } else if (int32_t(m_pnResults.size()) < m_pnExpected) {
        ResetPlayNow();
        const int32_t ok = 0, noServer = 2;
        const AttributeCollection* none = nullptr;
        m_listeners.ForEachWithThreeArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowEnded, ok, noServer, none);
    } else {
        ResetPlayNow();
        // m_pnResults cannot be empty here, as m_pnExpected is above 0 and was reached. The first
        // game is the one to join. Its ids are copied out before notifying, because a listener
        // that starts a new search clears the results.
        const float fit = avgFit != 0.0f ? avgFit : m_pnLastFit;
        const int32_t lid = m_pnResults[0]->GetLobbyId();
        const int32_t gid = m_pnResults[0]->GetGameId();
        m_listeners.ForEachWithThreeArgsAndFloat<GameBrowserListener>(&GameBrowserListener::OnPlayNowJoin, lid, gid,
                                                                      attrs, fit);
    }
    // Comes after the notifications, since the attributes handed to listeners read from the kept
    // status.
    FreeKeptStatus();
}

// Builds the setup of a game to host from the outcome and hands it to the listeners. The setup is
// a local passed as an untyped pointer: a listener must cast it back to HostedGameSetup and take
// what it needs before returning.
void GameBrowser::CreateFromPlayNow(const FieldPacket& status)
{
    HostedGameSetup setup;
    setup.SetReserveHost(true);
    setup.SetVersion("");
    const auto* users =
        m_hub != nullptr ? static_cast<const UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager)) : nullptr;
    // Without a user manager or a local name, the game name is left empty.
    setup.SetName(users != nullptr && users->GetLocalName() != nullptr ? users->GetLocalName() : "");
    const ListReader props(status, "props.{", "}");
    setup.SetCapacity(0, props.GetInt("maxGameSize", 0));
    setup.SetReserveTimeout(120);
    char resetTag[128] = {};
    props.GetString("resetTag", resetTag, int(sizeof(resetTag)));
    setup.SetResetTag(resetTag);
    // Reserved players.
    const int reserved = status.GetListCount("props.{reservation}.[]", 8);
    std::vector<int64_t, StlAllocator<int64_t>> ids;
    for (int i = 0; i < reserved; ++i) {
        char field[96];
        // The first reserved player is read from "props.{reservation}.0.id".
        std::snprintf(field, sizeof(field), "props.{reservation}.%d.id", i);
        ids.push_back(status.GetInt64(field, 0));
    }
    if (!ids.empty())
        setup.SetReservedIds(ids.data(), int32_t(ids.size()));
    // Game attributes: "version" is the game's version, the others (without a leading "U-") its
    // base attributes.
    char countField[64];
    std::snprintf(countField, sizeof(countField), "%s.[]", "props.{attrib}");
    const int attributesListed = status.GetListCount(countField, 8);
    for (int i = 0; i < attributesListed; ++i) {
        // The buffers are zeroed anew for each attribute, so nothing of the previous name or value
        // carries over.
        char nameField[96], valueField[96], name[64] = {}, value[64] = {};
        std::snprintf(nameField, sizeof(nameField), "%s.%d.name", "props.{attrib}", i);
        std::snprintf(valueField, sizeof(valueField), "%s.%d.value", "props.{attrib}", i);
        status.GetString(nameField, name, int(sizeof(name)));
        status.GetString(valueField, value, int(sizeof(value)));
        if (std::strcmp(name, "version") == 0) {
            setup.SetVersion(value);
            continue;
        }
        // The prefix is removed after the version test: "U-map" is stored as "map", and
        // "U-version" becomes a base attribute named "version" without touching the game's
        // version. A bare "U-" leaves an empty key and is skipped.
        const char* key = std::strncmp(name, "U-", 2) == 0 ? name + 2 : name;
        if (key[0] != '\0' && setup.GetAttributes() != nullptr)
            setup.GetAttributes()->SetString(key, value);
    }
    const float avgFit = props.GetFloat("avgFit", 0.0f);
    const ListReader attributes(status, "props.{A-", "}");
    const AttributeCollection* attrs = &attributes;
    // The search ends before the listeners are told, so hosting the game is left entirely to them.
    ResetPlayNow();
    const void* setupPointer = &setup;
    m_listeners.ForEachWithThreeArgs<GameBrowserListener>(&GameBrowserListener::OnPlayNowCreate, setupPointer, attrs,
                                                          avgFit);
}

void GameBrowser::OnPlayNowUpdate(FieldPacket* packet, void*, int)
{
    // The service keeps a finished search's callbacks until the next one: traces of a search
    // that has ended, or of another session than the running one, are not this search's.
    if (packet == nullptr || !m_pnActive)
        return;
    PlayNowUpdate update;
    DecodePlayNowUpdate(*packet, update);
    if (update.id != m_pnSessionId)
        return;
    const int length = packet->GetStringLength("debugTrace");
    // One extra zeroed byte keeps the text terminated: a length of 40 gives 41 bytes, and a length
    // of 0 or less gives an empty string.
    std::vector<char, StlAllocator<char>> trace(size_t(length > 0 ? length : 0) + 1, '\0');
    packet->GetString("debugTrace", trace.data(), int(trace.size()));
    PlayNowLogf("\n\tPlayNowDebugMessage: %s\n\n", trace.data());
    // Points into the local buffer, so a listener that wants to keep the trace must copy it.
    const char* text = trace.data();
    m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnPlayNowDebug, text);
}

} // namespace Vorn
