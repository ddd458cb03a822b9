#pragma once
// The process-wide hub of the online-service client: the account and lobby connections with their
// transaction engines, one slot per service and per manager, the table of objects that get a share
// of every idle, calls deferred to the next idle, a small map of completion functors, and the
// host resolver that keeps what the hello reply says about the other servers.
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/DomainPartition.h"
#include "packages/vorn/base/IpAddress.h"
#include "packages/vorn/base/TxnFunctor.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/transport/TransactorImpl.h"

struct NetHostLookupRecord;

namespace Vorn {

class FieldPacket;
class LanLobby;
class Service;
class ServiceConnection;
class SystemService;
class AccountService;
class TitleParameters;

// A call run at the next idle: a native closure of up to 48 bytes, copied by value.
class DeferredCall {
public:
    static constexpr size_t kArgumentBytes = 48;

    DeferredCall() = default;
    template <class F>
    static DeferredCall Make(const F& f)
    {
        static_assert(sizeof(F) <= kArgumentBytes, "a deferred call's captures fit in 48 bytes");
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "a deferred call's captures are plain values");
        DeferredCall c;
        std::memcpy(c.m_arguments, &f, sizeof(F));
        c.m_call = [](void* arguments) { (*static_cast<F*>(arguments))(); };
        return c;
    }
    // A null function is skipped.
    void Run()
    {
        if (m_call != nullptr)
            m_call(m_arguments);
    }

private:
    void (*m_call)(void* arguments) = nullptr;
    alignas(16) unsigned char m_arguments[kArgumentBytes] = {};
};

// Resolves host names for both connections (up to 4 lookups at a time, 10000 ms each) and keeps
// the lobby and messenger addresses and the domain partition from the hello reply.
class HostResolver final : public IdleClient {
public:
    static constexpr int kLookups = 4;
    static constexpr int kLookupLimitMs = 10000;
    static constexpr int kHostSize = 64;
    // (context, port, IPv4 address in host order; 0 when the host was not found).
    using Completion = void (*)(void* context, int port, uint32_t address);

    explicit HostResolver(ServiceHubImpl* hub) : m_hub(hub) {}
    ~HostResolver() override;

    // -1 when 4 lookups are pending or the lookup cannot start; 0.
    int Resolve(const char* host, int port, Completion completion, void* context);
    // The stored messenger / lobby host with the port, or the stored port when port <= 0.
    int ResolveMessenger(int port, Completion completion, void* context);
    int ResolveLobby(int port, Completion completion, void* context);
    void SetLobbyAddress(const char* host, int port);
    void SetMessengerAddress(const char* host, int port);
    const char* LobbyHost() const { return m_lobbyHost; }
    int LobbyPort() const { return m_lobbyPort; }
    const char* MessengerHost() const { return m_messengerHost; }
    int MessengerPort() const { return m_messengerPort; }
    const DomainPartition& GetDomainPartition() const { return m_partition; }
    void SetDomainPartition(const DomainPartition& p) { m_partition = p; }
    int Pending() const { return m_pending; }

    void Idle(uint32_t tick) override;

private:
    struct Lookup {
        Completion completion = nullptr;
        void* context = nullptr;
        int port = 0;
        NetHostLookupRecord* record = nullptr;
    };
    ServiceHubImpl* m_hub;
    Lookup m_lookups[kLookups];
    int m_pending = 0;
    char m_lobbyHost[kHostSize + 1] = {};
    int m_lobbyPort = 0;
    char m_messengerHost[kHostSize + 1] = {};
    int m_messengerPort = 0;
    DomainPartition m_partition;
};

class ServiceHubImpl {
public:
    static constexpr int kIdleEntries = 16;
    static constexpr int kServiceSlots = 19;
    static constexpr int kManagerSlots = 9;
    static constexpr int kMaxFunctors = 32;
    static constexpr uint32_t kStarvedMs = 10000;
    static constexpr uint32_t kLobbyBufferSize = 8096;

    // Service slots.
    enum : int {
        kAccountSlot = 0, kAchievementSlot = 1, kAssociationSlot = 2, kBlobSlot = 3, kChunkSlot = 4, kClubSlot = 5,
        kSystemSlot = 6, kExtensibleMessageSlot = 7, kFeedbackSlot = 8, kFplaSlot = 9, kGsumSlot = 10,
        kHttpFileSlot = 11, kSlot12 = 12, kPlayNowSlot = 13, kPresenceSlot = 14, kFilterSlot = 15,
        kRankingSlot = 16, kRecpSlot = 17, kLobbySlot = 18
    };
    // Manager slots.
    enum : int {
        kAchievementManager = 0, kAssociationManager = 1, kGameBrowser = 3, kGameManager = 4, kUserManager = 5,
        kTelemetryManager = 7, kPresenceManager = 8
    };

    ServiceHubImpl() = default;
    virtual ~ServiceHubImpl();
    ServiceHubImpl(const ServiceHubImpl&) = delete;
    ServiceHubImpl& operator=(const ServiceHubImpl&) = delete;

    // Slots (null when empty or out of range). Services and managers put themselves in.
    Service* GetService(int slot) const { return slot >= 0 && slot < kServiceSlots ? m_services[slot] : nullptr; }
    void SetService(int slot, Service* service);
    void* GetManager(int slot) const { return slot >= 0 && slot < kManagerSlots ? m_managers[slot] : nullptr; }
    void SetManager(int slot, void* manager);
    SystemService* GetSystemService() const;
    AccountService* GetAccountService() const;
    // The service that handles an incoming packet of the policy's connection, or null.
    Service* ServiceForPacket(const CodePolicy& policy, const FieldPacket& packet) const;
    static int HubSlotFor(ServiceSlot slot);

    // The domain partition of the resolver (null without one).
    const DomainPartition* GetDomainPartition() const;
    HostResolver* Resolver() const { return m_resolver; }
    const TitleParameters* GetTitleParameters() const;
    const char* MacAddress() const { return m_macAddress; }
    // "XBOX360", "PS3" or "PC" by the title parameters' platform.
    const char* GetPlatformName() const;

    // The idle table: the first free entry; false (and a log line) when all 16 are used.
    bool AddService(IdleClient* client);
    void RemoveService(IdleClient* client);
    bool HasIdleClient(const IdleClient* client) const;

    // Registrations of the services and managers (by registrar name).
    void CreateRegistration(const char* name);
    void DestroyRegistration(const char* name);
    void CreateAccountService();
    void DestroyAccountService();
    void CreateLobbyService();
    void DestroyLobbyService();
    void ConnectAccount();
    void ConnectLobby();
    void DisconnectAll();
    // The LAN lobby on the lobby connection (the lobby service is made when missing): started on
    // the GameManager parameters' LAN broadcast port (9999 when 0) and `bindAddress` (0: any).
    // After a start the local user is registered when there is none (id = the machine's lanId,
    // name = `playerName`), the GameManager is initialised unless the connection manager is
    // online, and the lobby connection's state becomes 3. A failed start leaves the lobby
    // disconnected with error -211. A second call returns the first result.
    bool StartLanLobby(const char* playerName, uint32_t bindAddress = 0);
    LanLobby* GetLanLobby() const { return m_lanLobby; }

    ServiceConnection* AccountConnection() const { return m_accountConnection; }
    TransactorImpl* AccountTransactor() const { return m_accountTransactor; }
    const IpAddress& AccountAddress() const { return m_accountAddress; }
    ServiceConnection* LobbyConnection() const { return m_lobbyConnection; }
    TransactorImpl* LobbyTransactor() const { return m_lobbyTransactor; }
    const IpAddress& LobbyAddress() const { return m_lobbyAddress; }

    // Runs the closure at the next idle.
    template <class F>
    void QueueDeferredCall(const F& f)
    {
        m_deferred.push_back(DeferredCall::Make(f));
    }
    void QueueDeferredCall(const DeferredCall& call) { m_deferred.push_back(call); }
    int DeferredCount() const { return int(m_deferred.size()); }

    // id, -1 when 32 functors are held, -3 for an empty functor. Ids count up also on failure.
    int AddFunctorToCallbackMap(const TxnFunctor& functor, void* value);
    // Takes the entry out; false when there is none.
    bool TakeFunctor(int id, TxnFunctor* functor, void** value);
    void RemoveFunctorsForObject(const void* object);
    void RemoveFunctorsForValue(const void* value);
    int FunctorCount() const { return int(m_functors.size()); }

    // The hub's idle: under the library's global lock, the starvation check, the deferred calls
    // (those queued meanwhile wait for the next idle), then every idle-table entry.
    void Idle();

private:
    static void AccountResolved(void* hub, int port, uint32_t address);
    static void LobbyResolved(void* hub, int port, uint32_t address);

    HostResolver* m_resolver = nullptr;
    IdleClient* m_idleTable[kIdleEntries] = {};
    char m_macAddress[32] = {};
    uint32_t m_lastIdleTick = 0;
    bool m_idledOnce = false;
    Service* m_services[kServiceSlots] = {};
    void* m_managers[kManagerSlots] = {};
    ServiceConnection* m_accountConnection = nullptr;
    TransactorImpl* m_accountTransactor = nullptr;
    IpAddress m_accountAddress;
    ServiceConnection* m_lobbyConnection = nullptr;
    TransactorImpl* m_lobbyTransactor = nullptr;
    IpAddress m_lobbyAddress;
    LanLobby* m_lanLobby = nullptr;
    void DestroyLanLobby();
    std::vector<DeferredCall, StlAllocator<DeferredCall>> m_deferred;
    struct MappedFunctor {
        void* value;
        TxnFunctor functor;
    };
    std::map<int, MappedFunctor, std::less<int>, StlAllocator<std::pair<const int, MappedFunctor>>> m_functors;
    int m_nextFunctorId = 0;
};

// Objects made through the SDK allocator.
template <class T, class... A>
T* VornNew(A&&... args)
{
    void* block = Allocator::Alloc(sizeof(T));
    return block != nullptr ? new (block) T(static_cast<A&&>(args)...) : nullptr;
}
template <class T>
void VornDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    Allocator::Free(object);
}

} // namespace Vorn
