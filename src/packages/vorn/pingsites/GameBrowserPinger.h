#pragma once
// Ping sites and host pings: asks the system service for the service's ping sites, sends an ICMP
// echo to each through the network library's ping module, and tells its owner once whether enough
// sites answered; later it pings the hosts of listed games for the game browser. Results: >= 0
// milliseconds, -1 not measured, -2 in flight, -3 no answer, -99 not pingable.
//
// The pinger sits in the hub's idle table exactly while echoes are pending. Every deadline is a
// signed 32-bit tick difference, so the clock's wrap is harmless.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/transport/TransactorImpl.h"

struct ProtoPingRef;

namespace Vorn {

class FieldPacket;
class GameBrowserPinger;
class PeerAddress;
class ServiceHubImpl;

class PingSite {
public:
    static constexpr int kTextSize = 64;
    static constexpr int32_t kNotMeasured = -1, kInFlight = -2, kNoAnswer = -3, kNotPingable = -99;

    PingSite(GameBrowserPinger* owner, const char* name, const char* address, int32_t type);
    virtual ~PingSite() = default;
    virtual const char* GetName() const { return m_name; }
    virtual int32_t GetType() const { return m_type; }
    virtual const char* GetAddressText() const { return m_address; }
    virtual int32_t GetResult() const { return m_result; }
    virtual void SetResult(int32_t result) { m_result = result; }
    virtual GameBrowserPinger* GetOwner() const { return m_owner; }
    virtual void SetOwner(GameBrowserPinger* owner) { m_owner = owner; }
    uint32_t NumericAddress() const { return m_numeric; }
    void SetNumericAddress(uint32_t a) { m_numeric = a; }

private:
    GameBrowserPinger* m_owner;
    char m_name[kTextSize] = {};
    char m_address[kTextSize] = {};
    int32_t m_type;
    uint32_t m_numeric = 0;
    int32_t m_result = kNotMeasured;
};

class GameBrowserPinger final : public IdleClient {
public:
    static constexpr int kMaxPending = 128;
    static constexpr uint32_t kStaleMs = 5000;
    static constexpr uint32_t kSitesTimeoutMs = 10000;
    static constexpr int kPropertySize = 1020;

    // (user, enough sites answered).
    using Completion = void (*)(void* user, bool ok);
    // A listed game's ping changed (its two id words, the new value).
    using GameResult = void (*)(void* user, int32_t lid, int32_t gid, int32_t value);

    GameBrowserPinger(ServiceHubImpl* hub, GameResult gameResult, void* user);
    ~GameBrowserPinger() override;
    GameBrowserPinger(const GameBrowserPinger&) = delete;
    GameBrowserPinger& operator=(const GameBrowserPinger&) = delete;

    // Creates the ping module and, only when a completion is given, requests the ping sites.
    void Start(Completion completion, void* completionUser);
    // The reply of the ping-site request (also called directly with a received reply).
    void OnGetPingSites(FieldPacket* reply, void* data, int length);
    void Idle(uint32_t now) override;
    // Pings a listed game's host; false when it is not pinged (no module, full table, or an
    // address of another kind than an address pair). `local`: the host is this machine.
    bool PingGame(const PeerAddress* host, bool local, int32_t lid, int32_t gid);
    void RepingSites();
    void Stop();
    // prefix + "{ping}" = "name:result|..." of every site in order (what fits in 1019 characters);
    // 1, or 0 without sites.
    int WritePingProperty(FieldPacket& packet, const char* prefix) const;

    int GetSiteCount() const { return int(m_sites.size()); }
    PingSite* GetSite(int index) const
    {
        return index >= 0 && index < int(m_sites.size()) ? m_sites[size_t(index)] : nullptr;
    }
    int PendingCount() const { return m_pendingCount; }
    int MinSites() const { return m_minSites; }
    bool HasCompletion() const { return m_completion != nullptr; }
    ProtoPingRef* PingModule() const { return m_ping; }

private:
    struct Pending {
        int32_t sequence;
        int32_t preset;
        uint32_t sent;
        int32_t lid, gid;
        PingSite* site;
    };
    struct Lookup; // a pending host-name lookup of a site

    void DestroySites();
    void PingOne(PingSite* site);
    void AddPending(int32_t sequence, int32_t preset, PingSite* site, int32_t lid, int32_t gid);
    void RemovePending(int index);
    void Record(const Pending& entry, int32_t value);
    void Evaluate();
    static void OnResolved(void* context, int port, uint32_t address);

    ServiceHubImpl* m_hub;
    GameResult m_gameResult;
    void* m_user;
    std::vector<PingSite*, StlAllocator<PingSite*>> m_sites;
    ProtoPingRef* m_ping = nullptr;
    Pending* m_pending = nullptr;
    int m_pendingCount = 0;
    Completion m_completion = nullptr;
    void* m_completionUser = nullptr;
    int32_t m_minSites = 0;
    uint32_t m_generation = 0;
    std::vector<Lookup*, StlAllocator<Lookup*>> m_lookups;
};

} // namespace Vorn
