// Service hub, host resolver and the library's entry points.
#include "packages/vorn/transport/ServiceHubImpl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "packages/net/NetHostLookup.h"
#include "packages/net/NetworkState.h"
#include "packages/vorn/achievements/AchievementManager.h"
#include "packages/vorn/associations/AssociationManager.h"
#include "packages/vorn/blobs/BlobService.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/files/FeedbackService.h"
#include "packages/vorn/files/HttpFileService.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/playnow/PlayNowService.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/presence/PresenceManager.h"
#include "packages/vorn/rankings/RankingService.h"
#include "packages/vorn/services/AccountService.h"
#include "packages/vorn/services/SystemService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceConnection.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {
namespace {

// Builds, drives and tears down the library's hub, the object that holds the services, managers,
// two server connections and the host resolver. Init creates the hub and installs the registrar
// handlers, which then fill or empty the hub's slots by registration name. Connecting is
// asynchronous: ConnectAccount and ConnectLobby start a lookup, the resolver finishes it during a
// later Idle, and a static completion opens the connection and moves the transactor's state. The
// hub's Idle runs deferred calls first and the idle table after them. Shutdown clears the shared
// hub pointer before deleting the hub, so late callers find none.
ServiceHubImpl* gHub = nullptr;
// These two flags record what Init itself created, so Shutdown leaves alone an allocator or debug
// object that the application had set up before.
bool gInitMadeAllocator = false;
bool gInitMadeDebug = false;

__attribute__((format(printf, 2, 3))) void Log(int hint, const char* format, ...)
{
    Debug* d = Debug::Instance();
    // Leaves before any formatting when no output is set, so a log call then costs little.
    if (d == nullptr || !d->IsOutputSet())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" so that percent signs inside it, from a host name for
    // instance, are not read as format directives. Text beyond 511 characters has been cut by
    // then.
    d->Printf(hint, "%s", text);
}

// Copies at most size - 1 characters into a zeroed buffer, so the result is terminated even when
// cut; null leaves it empty. The host must not lie inside out, which is cleared first.
void CopyHost(char* out, size_t size, const char* host)
{
    std::memset(out, 0, size);
    if (host != nullptr)
        std::strncpy(out, host, size - 1);
}

// A plain function, because the registrar takes function pointers; it forwards to the current hub
// and does nothing while there is none.
void RegistrarCreate(const char* name)
{
    if (gHub != nullptr)
        gHub->CreateRegistration(name);
}

// Shutdown clears gHub before it deletes the hub, so a call that arrives during the deletion has
// no effect.
void RegistrarDestroy(const char* name)
{
    if (gHub != nullptr)
        gHub->DestroyRegistration(name);
}

} // namespace

// ---- resolver ----

HostResolver::~HostResolver()
{
    // Lookups still running are released without calling their completions, so no completion can
    // come from a resolver that is gone.
    for (Lookup& l : m_lookups)
        if (l.record != nullptr)
            l.record->freeFn(l.record);
    // The resolver sits in the idle table only while lookups are pending; a remaining entry would
    // be called after the deletion.
    if (m_pending > 0 && m_hub != nullptr)
        m_hub->RemoveService(this);
}

// Starts a lookup and returns 0, or -1 when every entry is used or the lookup cannot start. The
// completion comes only from a later Idle, never from inside this call, so the context has to stay
// valid until then. After -1 it is not called at all.
int HostResolver::Resolve(const char* host, int port, Completion completion, void* context)
{
    if (m_pending >= kLookups)
        return -1;
    for (Lookup& l : m_lookups) {
        if (l.record != nullptr)
            continue;
        NetHostLookupRecord* r = NetHostLookup(host != nullptr ? host : "", kLookupLimitMs);
        if (r == nullptr)
            return -1;
        l.record = r;
        l.completion = completion;
        l.context = context;
        l.port = port;
        // The first pending lookup puts the resolver into the hub's idle table; a second one, 1 to
        // 2, finds it there already.
        if (++m_pending == 1 && m_hub != nullptr)
            m_hub->AddService(this);
        return 0;
    }
    return -1;
}

// A positive port wins over the stored one. With port 0 the stored messenger port is used and is
// also what the completion receives.
int HostResolver::ResolveMessenger(int port, Completion completion, void* context)
{
    return Resolve(m_messengerHost, port > 0 ? port : m_messengerPort, completion, context);
}

int HostResolver::ResolveLobby(int port, Completion completion, void* context)
{
    return Resolve(m_lobbyHost, port > 0 ? port : m_lobbyPort, completion, context);
}

// Affects later ResolveLobby calls only: a lookup already running keeps the port that was copied
// into its entry.
void HostResolver::SetLobbyAddress(const char* host, int port)
{
    CopyHost(m_lobbyHost, sizeof(m_lobbyHost), host);
    m_lobbyPort = port;
}

void HostResolver::SetMessengerAddress(const char* host, int port)
{
    CopyHost(m_messengerHost, sizeof(m_messengerHost), host);
    m_messengerPort = port;
}

void HostResolver::Idle(uint32_t)
{
    for (Lookup& l : m_lookups) {
        // Zero from doneFn means the lookup is still running, so the entry is looked at again in
        // the next idle.
        if (l.record == nullptr || l.record->doneFn(l.record) == 0)
            continue;
        const int done = l.record->doneFn(l.record);
        // Only a positive result carries an address. Failure becomes address 0, which the
        // completions test for.
        const uint32_t address = done > 0 ? l.record->address.load() : 0;
        // One byte longer than the record's name, so the copy is terminated even if the name fills
        // its field completely.
        char name[sizeof(l.record->name) + 1] = {};
        std::memcpy(name, l.record->name, sizeof(l.record->name));
        // The entry is copied out and emptied before the completion runs, so a completion may
        // start another lookup and reuse this very entry. The name and address were taken earlier
        // because the record is freed here.
        Lookup finished = l;
        l = Lookup();
        finished.record->freeFn(finished.record);
        // Counted down before the completion for the same reason: with one lookup pending the
        // count goes 1 to 0 and the resolver leaves the idle table, then a Resolve from the
        // completion takes it from 0 to 1 and adds it again.
        if (--m_pending == 0 && m_hub != nullptr)
            m_hub->RemoveService(this);
        Log(128, "name: %s,port: %d,address: %d\n", name, finished.port, int(address));
        if (finished.completion != nullptr)
            finished.completion(finished.context, finished.port, address);
    }
}

// ---- hub ----

ServiceHubImpl::~ServiceHubImpl()
{
    // Connections no registration owns any more (a lobby connected without the game manager's
    // registration) go with the hub.
    DestroyLobbyService();
    // Both calls do nothing when the registrations have already taken the connections down.
    DestroyAccountService();
    // Slots still filled are only logged, not deleted; whoever created a registration has to
    // destroy it before the hub goes.
    for (int i = 0; i < kServiceSlots; ++i)
        if (m_services[i] != nullptr)
            Log(64, "Error: Service #%i not cleaned up properly!!\n", i);
    for (int i = 0; i < kManagerSlots; ++i)
        if (m_managers[i] != nullptr)
            Log(64, "Error: Manager #%i not cleaned up properly!!\n", i);
}

// Ignores a slot outside the table. The previous pointer is replaced, not deleted, so its owner
// still has to release it.
void ServiceHubImpl::SetService(int slot, Service* service)
{
    if (slot >= 0 && slot < kServiceSlots)
        m_services[slot] = service;
}

// Managers are kept as void pointers, so the pointer stored must have exactly the type that the
// slot is later cast back to; a pointer to a base class could be off by an offset.
void ServiceHubImpl::SetManager(int slot, void* manager)
{
    if (slot >= 0 && slot < kManagerSlots)
        m_managers[slot] = manager;
}

// The cast is unchecked and relies on this slot holding nothing but a SystemService. It is null
// until the core registration has been created.
SystemService* ServiceHubImpl::GetSystemService() const
{
    return static_cast<SystemService*>(m_services[kSystemSlot]);
}

AccountService* ServiceHubImpl::GetAccountService() const
{
    return static_cast<AccountService*>(m_services[kAccountSlot]);
}

// Translates the policy's slot numbering into the hub's table index, or -1 for kNone. Without a
// default label, a compiler that warns about unhandled enumerators points here when a new slot is
// added.
int ServiceHubImpl::HubSlotFor(ServiceSlot slot)
{
    switch (slot) {
    case ServiceSlot::kAccount: return kAccountSlot;
    case ServiceSlot::kAchievement: return kAchievementSlot;
    case ServiceSlot::kAssociation: return kAssociationSlot;
    case ServiceSlot::kBlob: return kBlobSlot;
    case ServiceSlot::kChunk: return kChunkSlot;
    case ServiceSlot::kClub: return kClubSlot;
    case ServiceSlot::kSystem: return kSystemSlot;
    case ServiceSlot::kExtensibleMessage: return kExtensibleMessageSlot;
    case ServiceSlot::kFeedback: return kFeedbackSlot;
    case ServiceSlot::kFpla: return kFplaSlot;
    case ServiceSlot::kGsum: return kGsumSlot;
    case ServiceSlot::kPlayNow: return kPlayNowSlot;
    case ServiceSlot::kPresence: return kPresenceSlot;
    case ServiceSlot::kFilter: return kFilterSlot;
    case ServiceSlot::kRanking: return kRankingSlot;
    case ServiceSlot::kRecp: return kRecpSlot;
    case ServiceSlot::kLobby: return kLobbySlot;
    case ServiceSlot::kNone: break;
    }
    return -1;
}

// The policy picks the slot from the packet's kind and HubSlotFor turns it into the table index; a
// packet that belongs to no service arrives at GetService as -1.
Service* ServiceHubImpl::ServiceForPacket(const CodePolicy& policy, const FieldPacket& packet) const
{
    return GetService(HubSlotFor(policy.ServiceSlotForKind(packet)));
}

// Points into the resolver, so it must not be kept past DestroyAccountService, which deletes the
// resolver.
const DomainPartition* ServiceHubImpl::GetDomainPartition() const
{
    return m_resolver != nullptr ? &m_resolver->GetDomainPartition() : nullptr;
}

// Existence is tested before the instance is asked for; callers have to handle null.
const TitleParameters* ServiceHubImpl::GetTitleParameters() const
{
    return TitleParameters::Exists() ? TitleParameters::Instance() : nullptr;
}

const char* ServiceHubImpl::GetPlatformName() const
{
    const TitleParameters* tp = GetTitleParameters();
    const int p = tp != nullptr ? tp->GetTitleInfo().GetPlatformOverride() : 0;
    // Every override other than the two consoles gives "PC".
    return p == TitleInfo::kPlatformXbox360 ? "XBOX360" : p == TitleInfo::kPlatformPS3 ? "PS3" : "PC";
}

// True when the client is in the table afterwards. A client already listed is not entered twice,
// so it gets one call per idle; null and a full table give false.
bool ServiceHubImpl::AddService(IdleClient* client)
{
    if (client == nullptr || HasIdleClient(client))
        return client != nullptr;
    for (IdleClient*& e : m_idleTable) {
        if (e == nullptr) {
            e = client;
            return true;
        }
    }
    Log(96, "ServiceHubImpl::AddService: the idle table's %d entries are all in use; refused.\n", kIdleEntries);
    return false;
}

// Empties the entry in place instead of closing the gap, so a client may remove itself or another
// one while Idle is walking the table.
void ServiceHubImpl::RemoveService(IdleClient* client)
{
    for (IdleClient*& e : m_idleTable)
        if (e == client)
            e = nullptr;
}

bool ServiceHubImpl::HasIdleClient(const IdleClient* client) const
{
    for (IdleClient* e : m_idleTable)
        if (e == client)
            return true;
    return false;
}

// Creates what one named registration needs. Names are compared exactly, and filled slots are
// kept, so a repeated call only fills the empty ones. Where a registration has both a service and
// a manager, the service is created first.
void ServiceHubImpl::CreateRegistration(const char* name)
{
    if (std::strcmp(name, "Core Services (Chunk, Account, UserManager)") == 0) {
        if (m_services[kSystemSlot] == nullptr)
            m_services[kSystemSlot] = VornNew<SystemService>(this);
        if (m_services[kAccountSlot] == nullptr)
            m_services[kAccountSlot] = VornNew<AccountService>(this);
        if (m_services[kChunkSlot] == nullptr)
            m_services[kChunkSlot] = VornNew<ChunkService>(this);
        CreateAccountService();
        if (m_managers[kUserManager] == nullptr)
            m_managers[kUserManager] = VornNew<UserManager>(this);
    } else if (std::strcmp(name, "GameManager") == 0) {
        // The connection may already exist, because ConnectLobby creates it on demand; it is then
        // kept.
        CreateLobbyService();
        if (m_services[kLobbySlot] == nullptr)
            m_services[kLobbySlot] = VornNew<LobbyService>(this);
        if (m_services[kPlayNowSlot] == nullptr)
            m_services[kPlayNowSlot] = VornNew<PlayNowService>(this);
        if (m_managers[kGameBrowser] == nullptr)
            m_managers[kGameBrowser] = VornNew<GameBrowser>(this);
        if (m_managers[kGameManager] == nullptr)
            m_managers[kGameManager] = VornNew<GameManager>(this);
    } else if (std::strcmp(name, "HttpFileService") == 0) {
        if (m_services[kHttpFileSlot] == nullptr)
            m_services[kHttpFileSlot] = VornNew<HttpFileService>(this);
    } else if (std::strcmp(name, "FeedbackService") == 0) {
        if (m_services[kFeedbackSlot] == nullptr)
            m_services[kFeedbackSlot] = VornNew<FeedbackService>(this);
    } else if (std::strcmp(name, "AssociationManager") == 0) {
        if (m_services[kAssociationSlot] == nullptr)
            m_services[kAssociationSlot] = VornNew<AssociationService>(this);
        if (m_managers[kAssociationManager] == nullptr)
            m_managers[kAssociationManager] = VornNew<AssociationManager>(this);
    } else if (std::strcmp(name, "PresenceManager") == 0) {
        if (m_services[kPresenceSlot] == nullptr)
            m_services[kPresenceSlot] = VornNew<PresenceService>(this);
        if (m_managers[kPresenceManager] == nullptr)
            m_managers[kPresenceManager] = VornNew<PresenceManager>(this);
    } else if (std::strcmp(name, "TelemetryManager") == 0) {
        if (m_managers[kTelemetryManager] == nullptr)
            m_managers[kTelemetryManager] = VornNew<TelemetryManager>(this);
    } else if (std::strcmp(name, "AchievementManager") == 0) {
        if (m_services[kAchievementSlot] == nullptr)
            m_services[kAchievementSlot] = VornNew<AchievementService>(this);
        if (m_managers[kAchievementManager] == nullptr)
            m_managers[kAchievementManager] = VornNew<AchievementManagerImpl>(this);
    } else if (std::strcmp(name, "ExtensibleMessageService") == 0) {
        if (m_services[kExtensibleMessageSlot] == nullptr)
            m_services[kExtensibleMessageSlot] = VornNew<ExtensibleMessageService>(this);
    } else if (std::strcmp(name, "RankingService") == 0) {
        if (m_services[kRankingSlot] == nullptr)
            m_services[kRankingSlot] = VornNew<RankingService>(this);
    } else if (std::strcmp(name, "BlobService") == 0) {
        if (m_services[kBlobSlot] == nullptr)
            m_services[kBlobSlot] = VornNew<BlobService>(this);
    }
    // The other registrations name services and managers this program does not have yet.
}

// Undoes CreateRegistration for the same name. Each slot is emptied before its object is deleted,
// so code reached from a destructor finds null in the hub rather than a half-destroyed object. A
// second call finds the slots empty and deletes nothing.
void ServiceHubImpl::DestroyRegistration(const char* name)
{
    if (std::strcmp(name, "Core Services (Chunk, Account, UserManager)") == 0) {
        // Goes first because it completes the open requests as cancelled, and the services and the
        // user manager that may be waiting for them still exist at this point.
        DestroyAccountService();
        // After the account engine: no look-up completion can reach the manager any more.
        if (auto* u = static_cast<UserManager*>(m_managers[kUserManager])) {
            m_managers[kUserManager] = nullptr;
            VornDelete(u);
        }
        if (auto* c = static_cast<ChunkService*>(m_services[kChunkSlot])) {
            m_services[kChunkSlot] = nullptr;
            VornDelete(c);
        }
        if (auto* a = static_cast<AccountService*>(m_services[kAccountSlot])) {
            m_services[kAccountSlot] = nullptr;
            VornDelete(a);
        }
        if (auto* s = static_cast<SystemService*>(m_services[kSystemSlot])) {
            m_services[kSystemSlot] = nullptr;
            s->~SystemService();
            Allocator::Free(s);
        }
    } else if (std::strcmp(name, "GameManager") == 0) {
        // The games and the browser let go of the lobby engine before the engine goes.
        if (auto* m = static_cast<GameManager*>(m_managers[kGameManager])) {
            m_managers[kGameManager] = nullptr;
            VornDelete(m);
        }
        if (auto* g = static_cast<GameBrowser*>(m_managers[kGameBrowser])) {
            m_managers[kGameBrowser] = nullptr;
            VornDelete(g);
        }
        if (auto* l = static_cast<LobbyService*>(m_services[kLobbySlot])) {
            m_services[kLobbySlot] = nullptr;
            VornDelete(l);
        }
        if (auto* n = static_cast<PlayNowService*>(m_services[kPlayNowSlot])) {
            m_services[kPlayNowSlot] = nullptr;
            VornDelete(n);
        }
        // Last, once the services above are gone. It also closes a lobby connection that
        // ConnectLobby had opened.
        DestroyLobbyService();
    } else if (std::strcmp(name, "HttpFileService") == 0) {
        if (auto* h = static_cast<HttpFileService*>(m_services[kHttpFileSlot])) {
            m_services[kHttpFileSlot] = nullptr;
            VornDelete(h);
        }
    } else if (std::strcmp(name, "FeedbackService") == 0) {
        if (auto* f = static_cast<FeedbackService*>(m_services[kFeedbackSlot])) {
            m_services[kFeedbackSlot] = nullptr;
            VornDelete(f);
        }
    } else if (std::strcmp(name, "AssociationManager") == 0) {
        // The manager goes before the service it was created after; presence and achievements
        // below keep the same order.
        if (auto* m = static_cast<AssociationManager*>(m_managers[kAssociationManager])) {
            m_managers[kAssociationManager] = nullptr;
            VornDelete(m);
        }
        if (auto* a = static_cast<AssociationService*>(m_services[kAssociationSlot])) {
            m_services[kAssociationSlot] = nullptr;
            VornDelete(a);
        }
    } else if (std::strcmp(name, "PresenceManager") == 0) {
        if (auto* m = static_cast<PresenceManager*>(m_managers[kPresenceManager])) {
            m_managers[kPresenceManager] = nullptr;
            VornDelete(m);
        }
        if (auto* p = static_cast<PresenceService*>(m_services[kPresenceSlot])) {
            m_services[kPresenceSlot] = nullptr;
            VornDelete(p);
        }
    } else if (std::strcmp(name, "TelemetryManager") == 0) {
        if (auto* t = static_cast<TelemetryManager*>(m_managers[kTelemetryManager])) {
            m_managers[kTelemetryManager] = nullptr;
            VornDelete(t);
        }
    } else if (std::strcmp(name, "AchievementManager") == 0) {
        if (auto* m = static_cast<AchievementManagerImpl*>(m_managers[kAchievementManager])) {
            m_managers[kAchievementManager] = nullptr;
            VornDelete(m);
        }
        if (auto* a = static_cast<AchievementService*>(m_services[kAchievementSlot])) {
            m_services[kAchievementSlot] = nullptr;
            VornDelete(a);
        }
    } else if (std::strcmp(name, "ExtensibleMessageService") == 0) {
        if (auto* x = static_cast<ExtensibleMessageService*>(m_services[kExtensibleMessageSlot])) {
            m_services[kExtensibleMessageSlot] = nullptr;
            VornDelete(x);
        }
    } else if (std::strcmp(name, "RankingService") == 0) {
        if (auto* r = static_cast<RankingService*>(m_services[kRankingSlot])) {
            m_services[kRankingSlot] = nullptr;
            VornDelete(r);
        }
    } else if (std::strcmp(name, "BlobService") == 0) {
        if (auto* b = static_cast<BlobService*>(m_services[kBlobSlot])) {
            m_services[kBlobSlot] = nullptr;
            VornDelete(b);
        }
    }
}

// Does nothing when the connection exists. The resolver made here also serves the lobby, so
// ConnectLobby can start no lookup without the account side.
void ServiceHubImpl::CreateAccountService()
{
    if (m_accountConnection != nullptr)
        return;
    m_resolver = VornNew<HostResolver>(this);
    m_accountConnection = ServiceConnection::Create(PacketChunkSize());
    if (m_accountConnection == nullptr)
        return;
    m_accountTransactor = VornNew<TransactorImpl>(this, m_accountConnection, &AccountPolicy::Instance());
    if (m_accountTransactor == nullptr)
        return;
    // From here the connection's events reach the transactor, and the idle table entry on the next
    // line gives it its regular calls.
    m_accountConnection->SetListener(m_accountTransactor);
    AddService(m_accountTransactor);
}

void ServiceHubImpl::DestroyAccountService()
{
    if (m_accountTransactor != nullptr) {
        // Leaving the idle table and the listener being cleared cut off both sources of new calls
        // before the transactor is taken apart.
        RemoveService(m_accountTransactor);
        if (m_accountConnection != nullptr)
            m_accountConnection->SetListener(nullptr);
        TransactorImpl* t = m_accountTransactor;
        m_accountTransactor = nullptr;
        // The requests still open complete as cancelled before the transactor goes (their
        // requesters find no account transactor for anything they start from the completion).
        t->CancelAll();
        VornDelete(t);
    }
    // The connection goes after the transactor, which was constructed with a pointer to it.
    ServiceConnection::Destroy(m_accountConnection);
    m_accountConnection = nullptr;
    // Deleting the resolver drops every pending lookup without a completion, the lobby's included,
    // so neither AccountResolved nor LobbyResolved can be called with a hub that no longer exists.
    HostResolver* r = m_resolver;
    m_resolver = nullptr;
    if (r != nullptr) {
        RemoveService(r);
        VornDelete(r);
    }
}

// Safe to call repeatedly, as an existing connection ends it at once. Both the game manager
// registration and ConnectLobby come through here.
void ServiceHubImpl::CreateLobbyService()
{
    if (m_lobbyConnection != nullptr)
        return;
    m_lobbyConnection = ServiceConnection::Create(kLobbyBufferSize);
    if (m_lobbyConnection == nullptr)
        return;
    m_lobbyTransactor = VornNew<TransactorImpl>(this, m_lobbyConnection, &LobbyPolicy::Instance());
    if (m_lobbyTransactor == nullptr)
        return;
    m_lobbyConnection->SetListener(m_lobbyTransactor);
    AddService(m_lobbyTransactor);
}

void ServiceHubImpl::DestroyLobbyService()
{
    // Goes first because the LAN lobby can take over the lobby connection's sends and updates, and
    // that connection is destroyed below.
    DestroyLanLobby();
    if (m_lobbyTransactor != nullptr) {
        RemoveService(m_lobbyTransactor);
        if (m_lobbyConnection != nullptr)
            m_lobbyConnection->SetListener(nullptr);
        TransactorImpl* t = m_lobbyTransactor;
        m_lobbyTransactor = nullptr;
        VornDelete(t);
    }
    ServiceConnection::Destroy(m_lobbyConnection);
    m_lobbyConnection = nullptr;
}

// Completion of the account lookup, called from the resolver's Idle with the hub as context. It
// moves the state from resolving to connecting and opens the connection, or back to disconnected
// with an error code.
void ServiceHubImpl::AccountResolved(void* self, int port, uint32_t address)
{
    auto* hub = static_cast<ServiceHubImpl*>(self);
    TransactorImpl* t = hub->m_accountTransactor;
    if (t == nullptr || hub->m_accountConnection == nullptr)
        return;
    if (address == 0) {
        // The code lives only in this block, so a state listener has to copy the value during the
        // call and not keep the pointer.
        const int32_t code = -203;
        t->State().Set(ConnectionState::kDisconnected, &code);
        return;
    }
    hub->m_accountAddress.Set(address, uint16_t(port));
    // Set before Connect, so listeners see connecting before the outcome of the attempt.
    t->State().Set(ConnectionState::kConnecting, nullptr);
    const TitleParameters* tp = hub->GetTitleParameters();
    // The secure stream is used unless the title parameters switch it off; when there are none it
    // stays on.
    const bool secure = tp == nullptr || !tp->GetServerInfo().GetSecureStreamDisabled();
    const int r = hub->m_accountConnection->Connect(hub->m_accountAddress, secure);
    // A negative result is passed on unchanged as the error code, for example -202 when the
    // connection has no framed connection.
    if (r < 0) {
        const int32_t code = r;
        t->State().Set(ConnectionState::kDisconnected, &code);
    }
}

// The lobby's counterpart of AccountResolved, working on its own transactor, connection and
// address. It returns without touching any state when either object is gone.
void ServiceHubImpl::LobbyResolved(void* self, int port, uint32_t address)
{
    auto* hub = static_cast<ServiceHubImpl*>(self);
    TransactorImpl* t = hub->m_lobbyTransactor;
    if (t == nullptr || hub->m_lobbyConnection == nullptr)
        return;
    if (address == 0) {
        const int32_t code = -203;
        t->State().Set(ConnectionState::kDisconnected, &code);
        return;
    }
    hub->m_lobbyAddress.Set(address, uint16_t(port));
    t->State().Set(ConnectionState::kConnecting, nullptr);
    const int r = hub->m_lobbyConnection->Connect(hub->m_lobbyAddress, false);
    if (r < 0) {
        const int32_t code = r;
        t->State().Set(ConnectionState::kDisconnected, &code);
    }
}

void ServiceHubImpl::ConnectAccount()
{
    // The address text and the system service's handlers are prepared even when the check below
    // then ends the call for lack of a transactor or resolver.
    CopyHost(m_macAddress, sizeof(m_macAddress), NetworkMacAddressText());
    if (SystemService* s = GetSystemService())
        s->RegisterHandlers();
    if (m_accountTransactor == nullptr || m_resolver == nullptr)
        return;
    // Has to precede the lookup. Setting the state it already has does nothing, so a failure
    // reported straight from disconnected would never reach the listeners; going 0 to 1 and then
    // back to 0 does.
    m_accountTransactor->State().Set(ConnectionState::kResolving, nullptr);
    const TitleParameters* tp = GetTitleParameters();
    char host[129] = {};
    int port = 0;
    if (tp != nullptr) {
        const ServerInfo& si = tp->GetServerInfo();
        port = si.GetVornPort();
        const std::string_view override = si.GetVornHostOverride();
        if (!override.empty()) {
            // A string_view need not be terminated, so the length is limited to 128 and the zeroed
            // 129th byte ends the text.
            std::memcpy(host, override.data(), override.size() < 128 ? override.size() : 128);
        } else {
            const std::string_view client = si.GetClientString();
            const char* env = ServerInfo::EnvironmentName(si.GetEnvironment());
            // Joins the client string and the environment name with a hyphen in front of the fixed
            // domain: "abc" and "stage" begin the host with "abc-stage", while an empty
            // environment name leaves out the hyphen. When the two are longer than 116 characters
            // together the host stays empty, and the attempt fails below.
            if (client.size() + std::strlen(env) <= 116)
                std::snprintf(host, sizeof(host), "%.*s%s%s.accounts.nightrun.test", int(client.size()), client.data(),
                              env[0] != 0 ? "-" : "", env);
        }
    }
    if (host[0] == 0 || m_resolver->Resolve(host, port, &ServiceHubImpl::AccountResolved, this) != 0) {
        // Nothing to resolve: the attempt fails as a failed lookup rather than waiting for ever.
        const int32_t code = -203;
        m_accountTransactor->State().Set(ConnectionState::kDisconnected, &code);
    }
}

void ServiceHubImpl::ConnectLobby()
{
    // Allows a lobby connection without the game manager registration; the hub's destructor takes
    // care of one left over.
    CreateLobbyService();
    if (m_lobbyTransactor == nullptr)
        return;
    m_lobbyTransactor->State().Set(ConnectionState::kResolving, nullptr);
    const TitleParameters* tp = GetTitleParameters();
    // Stays -1 on each path that starts no lookup: no resolver, or neither an override nor a
    // stored lobby host. All of them end in the failure report below.
    int r = -1;
    if (m_resolver != nullptr) {
        std::string_view override;
        int overridePort = 0;
        if (tp != nullptr) {
            override = tp->GetServerInfo().GetCorvelHostOverride();
            overridePort = tp->GetServerInfo().GetCorvelPortOverride();
        }
        if (!override.empty()) {
            char host[65] = {};
            std::memcpy(host, override.data(), override.size() < 64 ? override.size() : 64);
            // An overriding host does not use the stored lobby port: without a positive port
            // override it gets 14300.
            r = m_resolver->Resolve(host, overridePort > 0 ? overridePort : 14300, &ServiceHubImpl::LobbyResolved, this);
        } else if (m_resolver->LobbyHost()[0] != 0) {
            // A port override works without a host override too: 5000 replaces the stored port,
            // while 0 keeps it.
            r = m_resolver->ResolveLobby(overridePort, &ServiceHubImpl::LobbyResolved, this);
        }
    }
    if (r != 0) {
        const int32_t code = -203;
        m_lobbyTransactor->State().Set(ConnectionState::kDisconnected, &code);
    }
}

// Closes both connections but keeps them and their transactors, so a later connect can use them
// again.
void ServiceHubImpl::DisconnectAll()
{
    const int32_t code = -205;
    if (m_accountTransactor != nullptr) {
        // Set before Disconnect so that listeners receive -205 as the reason; a later change to
        // the same state is ignored.
        m_accountTransactor->State().Set(ConnectionState::kDisconnected, &code);
        if (m_accountConnection != nullptr)
            m_accountConnection->Disconnect();
    }
    if (m_lobbyTransactor != nullptr) {
        m_lobbyTransactor->State().Set(ConnectionState::kDisconnected, &code);
        if (m_lobbyConnection != nullptr)
            m_lobbyConnection->Disconnect();
    }
}

// Stores a functor with its value and returns the id that TakeFunctor needs, or a negative code:
// -3 for an invalid functor, -1 when the map is full. The value is only a pointer kept for the
// caller, and the hub does not delete it.
int ServiceHubImpl::AddFunctorToCallbackMap(const TxnFunctor& functor, void* value)
{
    if (!functor.IsValid()) {
        Log(80, "Passed invalid functor into ServiceHubImpl::AddFunctorToCallbackMap");
        return -3;
    }
    // The number is used up even when the map turns out to be full, so ids can have gaps.
    const int id = m_nextFunctorId++;
    if (m_functors.size() > size_t(kMaxFunctors - 1)) {
        Log(96, "ServiceHubImpl::AddFunctorToCallbackMap no room left in callback functor map, max %d\n", kMaxFunctors);
        return -1;
    }
    m_functors[id] = MappedFunctor{value, functor};
    return id;
}

// Hands out a stored functor once: the entry is erased, and a second call with the same id returns
// false and leaves the outputs untouched. Either output may be null, which simply discards that
// part.
bool ServiceHubImpl::TakeFunctor(int id, TxnFunctor* functor, void** value)
{
    auto it = m_functors.find(id);
    if (it == m_functors.end())
        return false;
    if (functor != nullptr)
        *functor = it->second.functor;
    if (value != nullptr)
        *value = it->second.value;
    m_functors.erase(it);
    return true;
}

// Meant to be called before the object dies; otherwise TakeFunctor could still hand out a functor
// bound to it.
void ServiceHubImpl::RemoveFunctorsForObject(const void* object)
{
    // The loop header has no increment because erase already returns the next entry; advancing the
    // erased iterator would be invalid.
    for (auto it = m_functors.begin(); it != m_functors.end();)
        it = it->second.functor.Object() == object ? m_functors.erase(it) : std::next(it);
}

// Matches the pointer given when the functor was added. Null is matched like any other value, so
// it removes all entries added with a null value.
void ServiceHubImpl::RemoveFunctorsForValue(const void* value)
{
    for (auto it = m_functors.begin(); it != m_functors.end();)
        it = it->second.value == value ? m_functors.erase(it) : std::next(it);
}

void ServiceHubImpl::Idle()
{
    PlatformServices* p = GetTimer();
    // Held through the deferred calls and the whole idle table, up to the end of the method.
    p->Lock();
    const uint32_t tick = p->Now();
    // The first idle has no earlier tick to measure from, hence the flag. The signed difference
    // stays right when the tick counter wraps.
    if (m_idledOnce && int32_t(tick - m_lastIdleTick) > int32_t(kStarvedMs))
        Log(64, "ServiceHubImpl::Idle starved - %d ms\n", int(int32_t(tick - m_lastIdleTick)));
    m_lastIdleTick = tick;
    m_idledOnce = true;
    if (!m_deferred.empty()) {
        // Calls queued while these run wait for the next idle.
        std::vector<DeferredCall, StlAllocator<DeferredCall>> run;
        // Swapping also keeps the loop valid: a call that queues another one grows m_deferred, not
        // the vector being walked.
        run.swap(m_deferred);
        for (DeferredCall& c : run)
            c.Run();
    }
    // Each entry is read when its turn comes, so a client removed by an earlier one is skipped.
    // One added to a later entry is called in this same pass, one added to an earlier entry in the
    // next.
    for (int i = 0; i < kIdleEntries; ++i)
        if (IdleClient* c = m_idleTable[i])
            c->Idle(p->Now());
    p->Unlock();
}

// ---- entry points ----

int Init(TitleParameters* titleParameters)
{
    // The argument has to be the singleton itself; any other object is refused before anything is
    // created.
    if (titleParameters == nullptr || !TitleParameters::Exists() || titleParameters != TitleParameters::Instance())
        return -114;
    if (Allocator::Get() == nullptr) {
        Allocator::Init(nullptr, nullptr);
        // Set only when the allocator really exists afterwards, so Shutdown does not shut down one
        // that never came up.
        gInitMadeAllocator = Allocator::Get() != nullptr;
    }
    if (Debug::Instance() == nullptr) {
        Debug::Init();
        gInitMadeDebug = Debug::Instance() != nullptr;
    }
    // A hub left from an earlier Init is kept and used again.
    if (gHub == nullptr)
        gHub = VornNew<ServiceHubImpl>();
    if (gHub == nullptr) {
        Shutdown();
        return -115;
    }
    // Installed after the hub exists and before the connection manager starts, so registrations
    // made during its start reach the hub.
    ServiceRegistrar::SetHandlers(&RegistrarCreate, &RegistrarDestroy);
    const int r = ConnMgr::Init(gHub, titleParameters->GetFrameworkParameters().GetOptions());
    if (r == 0)
        return 0;
    // Shutdown destroys the title parameters as well, so after -115 the caller must not go on
    // using the pointer it passed in.
    Shutdown();
    return -115;
}

void Idle()
{
    // The connection manager's idle takes the place of the plain network dispatch, which runs only
    // when there is a hub without a manager and the title has not switched automatic idling off.
    if (ConnMgr* cm = ConnMgr::Get()) {
        cm->Idle();
    } else if (gHub != nullptr && TitleParameters::Exists() &&
               (TitleParameters::Instance()->GetFrameworkParameters().GetOptions() &
                FrameworkParameters::kOptionNoAutoIdle) == 0) {
        NetIdleDispatch();
    }
    // After the network step, so the hub's clients work with what has just arrived.
    if (gHub != nullptr)
        gHub->Idle();
}

void Shutdown()
{
    // Stopped first, while the hub it was started with still exists.
    ConnMgr::Shutdown();
    if (gHub != nullptr) {
        ServiceHubImpl* hub = gHub;
        // Cleared before the deletion, so GetServiceHub returns null and the registrar functions
        // do nothing while the destructor runs.
        gHub = nullptr;
        VornDelete(hub);
    }
    ServiceRegistrar::SetHandlers(nullptr, nullptr);
    TitleParameters::Destroy();
    // Only after the hub is gone, because its destructor logs the slots that were not emptied.
    if (gInitMadeDebug) {
        Debug::Shutdown();
        gInitMadeDebug = false;
    }
    // Last of all, since the steps above still return memory to the allocator.
    if (gInitMadeAllocator) {
        Allocator::Shutdown();
        gInitMadeAllocator = false;
    }
}

ServiceHubImpl* GetServiceHub() { return gHub; }
ConnMgr* GetConnMgr() { return ConnMgr::Get(); }

// A result of 0 does not tell an offline manager from a missing one; GetConnMgr does.
int32_t GetConnectionStatus()
{
    const ConnMgr* cm = ConnMgr::Get();
    return cm != nullptr ? cm->GetStatus() : 0;
}

bool IsOnline()
{
    // Read once, so both comparisons judge the same status.
    const int32_t s = GetConnectionStatus();
    return s == 4 || s == 5;
}

} // namespace Vorn
