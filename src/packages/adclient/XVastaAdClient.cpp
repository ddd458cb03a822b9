/*
 * Runs the single ad client of the process, from start to removal. Initialize creates it with the
 * request manager, the network and the cache; after that the host calls Update, which moves the
 * client through locating the service, opening a session and running the current zone. Step sends
 * the request a state needs, and the request callbacks set the next state. Public operations take
 * the API lock without waiting and answer 105 when it is busy, while the Locked variants expect
 * the caller to hold it. Shutdown flushes, closes the session and waits for the answer, and
 * Cleanup deletes the client after the lock has been left.
 */
#include "packages/adclient/XVastaAdClient.h"

#include "packages/adclient/NetworkManager.h"
#include "packages/adclient/Requests.h"
#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaMemoryManager.h"
#include "packages/adclient/VastaProcess.h"
#include "packages/adclient/VastaSecurity.h"
#include "packages/adclient/VastaZone.h"

#include "host/Thread.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>

namespace VastaAdClient3 {

namespace {
// Set by Initialize and cleared by Cleanup; in between it is what Instance answers.
XVastaAdClient* gClient = nullptr;
// Step sets this while the API lock is held. Update acts on it after leaving the lock, since
// Cleanup deletes the client and the lock with it.
bool gCleanupPending = false;

// Reads byte by byte, so neither alignment nor the host's byte order matters: the bytes 0, 1, 0, 0
// give 256.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Holds the API lock for one public operation (try-enter: busy answers 105).
class ApiLock {
public:
    // The caller must ask Held before going on; a busy lock is logged but does not stop the
    // constructor.
    ApiLock(CVastaCriticalSection& lock, const char* name) : m_lock(lock), m_name(name), m_held(lock.TryEnter(name))
    {
        if (!m_held)
            VastaLog(2, "XVastaAdClient", "Can not obtain lock to %s", name);
    }
    // Does nothing after Release, which matters where Cleanup has already deleted the client that
    // holds the lock.
    ~ApiLock()
    {
        if (m_held)
            m_lock.Leave(m_name);
    }
    bool Held() const { return m_held; }
    // Leaves the lock early and forgets it, so the destructor will not touch it again.
    void Release()
    {
        if (m_held)
            m_lock.Leave(m_name);
        m_held = false;
    }

private:
    CVastaCriticalSection& m_lock;
    const char* m_name;
    bool m_held;
};
} // namespace

XVastaAdClient::XVastaAdClient() : CRequestBuilder("XVastaAdClient") {}

// Zones are owned, and so are the allowed names and the public key, which are copies made by this
// client.
XVastaAdClient::~XVastaAdClient()
{
    m_zones.ForEach([](CVastaZoneManager* z) { VastaDelete(z); });
    m_zones.Clear();
    m_allowed.ForEach([](char* t) { VastaFree(t); });
    m_allowed.Clear();
    VastaFree(m_publicKey);
}

XVastaAdClient* XVastaAdClient::Instance() { return gClient; }
int32_t XVastaAdClient::GetClientState() { return gClient != nullptr ? gClient->GetState() : 0; }
// With no client the error is 200, and the state above is 0.
uint32_t XVastaAdClient::GetClientLastError() { return gClient != nullptr ? gClient->GetLastError() : 200; }

// Stores the locator in the process state that Initialize reads, so it has to be set before that
// call. Null becomes an empty host, and a host too long for the field is cut.
void XVastaAdClient::SetLocator(const char* host, uint16_t port)
{
    std::snprintf(Process().locatorHost, sizeof Process().locatorHost, "%s", host != nullptr ? host : "");
    Process().locatorPort = port;
}

// Initialize hands this folder to the cache, so it too must be set beforehand. Null becomes an
// empty folder.
void XVastaAdClient::SetCacheFolder(const char* folder)
{
    std::snprintf(Process().cacheFolder, sizeof Process().cacheFolder, "%s", folder != nullptr ? folder : "");
}

uint32_t XVastaAdClient::SetCustomMemoryFunctions(VastaAllocFunc alloc, VastaFreeFunc free)
{
    return VastaSetCustomMemoryFunctions(alloc, free);
}

uint32_t XVastaAdClient::SetCustomMemoryBuffer(void* buffer, uint32_t size)
{
    return VastaSetCustomMemoryBuffer(buffer, size);
}

// Without a network manager the limit is logged and then dropped, not remembered, so this takes
// effect after Initialize. The receive limit works the same way.
void XVastaAdClient::SetMaxSendKBPS(uint32_t kbps)
{
    VastaLog(3, "XVastaAdClient", "Setting Max Send KBPS: %d", int(kbps));
    if (CNetworkManager::Instance() != nullptr)
        CNetworkManager::Instance()->SetMaxSendKBPS(kbps);
}

void XVastaAdClient::SetMaxReceiveKBPS(uint32_t kbps)
{
    VastaLog(3, "XVastaAdClient", "Setting Max Receive KBPS: %d", int(kbps));
    if (CNetworkManager::Instance() != nullptr)
        CNetworkManager::Instance()->SetMaxReceiveKBPS(kbps);
}

// A limit of 0 is stored as 1.
void XVastaAdClient::SetMaxResponseBytes(uint32_t bytes) { Process().responseLimit = bytes != 0 ? bytes : 1; }

// Null comes back just when the client cannot be allocated. Every other failure returns a client
// in the failed state with its error set, so the caller has to check the state. A second call
// returns the existing client with error 201.
XVastaAdClient* XVastaAdClient::Initialize(const InitStruct* init)
{
    if (gClient != nullptr) {
        gClient->SetError(201);
        return gClient;
    }
    XVastaAdClient* c = VastaNew<XVastaAdClient>();
    if (c == nullptr)
        return nullptr;
    gClient = c;
    Process().clientExists = true;
    if (init == nullptr) {
        VastaLog(1, "XVastaAdClient", "InitStruct: NULL\n");
        c->SetError(202);
        c->SetState(ClientState::kFailed);
        return c;
    }
    // The length count is bounded at 65: a name of 64 characters passes and one of 65 is refused.
    // The version below follows the same rule.
    if (!VastaTextValid(init->skuName) || VastaStrLen(init->skuName, 65) > 64) {
        VastaLog(1, "XVastaAdClient", "InitStruct: Invalid SKU\n");
        c->SetError(203);
        c->SetState(ClientState::kFailed);
        return c;
    }
    if (!VastaTextValid(init->skuVersion) || VastaStrLen(init->skuVersion, 65) > 64) {
        VastaLog(1, "XVastaAdClient", "InitStruct: Invalid SKU Version\n");
        c->SetError(204);
        c->SetState(ClientState::kFailed);
        return c;
    }
    // The key blob is copied at the length its own counts give, and only when those counts are
    // sane (modulus up to 4096 bits, exponent up to 32 bits).
    uint32_t keyLength = 0;
    if (init->publicKey != nullptr) {
        // The exponent count sits right behind the modulus, so it can be found after the modulus
        // count has passed its test. Counts of 128 and 3 give 4 + 128 + 4 + 3 = 139 bytes.
        uint32_t m = Le32(init->publicKey);
        if (m > 0 && m <= 512) {
            uint32_t e = Le32(init->publicKey + 4 + m);
            if (e > 0 && e <= 4)
                keyLength = 8 + m + e;
        }
    }
    if (keyLength == 0) {
        VastaLog(1, "XVastaAdClient", "InitStruct: PublicKey\n");
        c->SetError(205);
        c->SetState(ClientState::kFailed);
        return c;
    }
    c->m_initFlags = uint16_t(c->m_initFlags | init->flags);
    c->m_sku = init->skuName;
    c->m_skuVersion = init->skuVersion;
    c->m_flushPeriod = init->flushPeriod;
    // Period 0 turns off the automatic flush in UpdateLocked; explicit flushes still work, and the
    // service can set another period when it is located.
    if (c->m_flushPeriod == 0)
        VastaLog(3, "XVastaAdClient", "Automatic Impression Flush Disabled");
    c->m_publicKey = static_cast<uint8_t*>(VastaAlloc(keyLength));
    if (c->m_publicKey == nullptr) {
        c->SetError(101);
        c->SetState(ClientState::kFailed);
        return c;
    }
    // The client keeps its own copy, because OpenSession needs the key long after this call.
    std::memcpy(c->m_publicKey, init->publicKey, keyLength);
    c->m_publicKeyLength = keyLength;
    // The base stays 0 until the locate answer brings the service's time.
    VastaClockSetBase(0);
    c->SetState(ClientState::kInitialised);
    c->m_apiLock.Enter("XVastaAdClient::Initialize");
    CAddressIndexPair locator{ServerIndex::kLocator, Process().locatorHost};
    // Each part is created just when the one before it succeeded. After a failure the client stays
    // in the failed state, and Cleanup takes down what exists.
    bool ok = CRequestManager::Create() == 0;
    if (ok) {
        VastaNetworkInit net;
        net.flags = c->m_initFlags;
        net.hosts = &locator;
        net.hostCount = 1;
        ok = CNetworkManager::Initialize(net) == 0;
    }
    if (ok) {
        // The port can be set now that the network manager exists.
        CNetworkManager::Instance()->SetServerPort(ServerIndex::kLocator, Process().locatorPort);
        ok = CVastaCacheSystem::Create(Process().cacheFolder) == 0;
    }
    if (!ok) {
        VastaLog(1, "XVastaAdClient", "XVastaAdClient Failed Initialization");
        c->SetState(ClientState::kFailed);
    }
    c->m_apiLock.Leave("XVastaAdClient::Initialize");
    return c;
}

// Returns the first zone of that name in whatever state it is, or null.
CVastaZoneManager* XVastaAdClient::FindZone(const char* name) const
{
    CVastaZoneManager* found = nullptr;
    m_zones.ForEach([&](CVastaZoneManager* z) {
        if (found == nullptr && VastaNameEquals(z->ZoneName(), name))
            found = z;
    });
    return found;
}

// One turn of the client under the API lock. After Cleanup the client no longer exists, so the
// answer is kept in a local variable and no member is used.
uint32_t XVastaAdClient::Update(int32_t mode)
{
    ApiLock lock(m_apiLock, "XVastaAdClient::Update");
    if (!lock.Held())
        return SetError(105);
    uint32_t code = UpdateLocked(mode);
    if (gCleanupPending) {
        gCleanupPending = false;
        lock.Release();
        Cleanup();
    }
    return code;
}

// Does the work of Update for callers that already hold the lock; ShutdownTick uses it too.
// Answers 207 for a failed client, 200 once the service has asked for shutdown, 209 when called
// too soon, and otherwise the first network or zone error.
uint32_t XVastaAdClient::UpdateLocked(int32_t mode)
{
    if (GetState() == ClientState::kFailed)
        return SetError(207);
    // Runs ahead of the minimum time check, so a call that answers 209 may still have sent a
    // request or changed the state.
    uint32_t step = Step();
    if (step == 200)
        return 200;
    // The precise code was stored by Step; the caller sees the general 207.
    if (step != 0)
        return 207;
    uint64_t now = VastaClockNow();
    // Cleared each time, so the flag tells about the gap before this tick alone. It is set when
    // more than 1000 ms have passed.
    m_configFlags = uint16_t(m_configFlags & ~ConfigFlag::kLongGap);
    if (now - m_lastTick > 1000) {
        m_configFlags |= ConfigFlag::kLongGap;
        VastaLog(4, GetName(), "MAX Time between Ticks");
    }
    // Unless mode is positive, a gap of 0 or 1 ms is too short. The last tick time is not moved,
    // so the gap keeps growing: calls at 1 ms and 2 ms after a tick give 209 and then a full tick.
    if (mode <= 0 && now - m_lastTick <= 1) {
        VastaLog(5, GetName(), "Minimum Time between Ticks not reached: %d", int(now - m_lastTick));
        return 209;
    }
    m_currentTick = now;
    uint32_t answer = 0;
    // Remembered to notice below whether the clock was set anew during this tick.
    uint64_t base = Process().clockBase;
    if (CNetworkManager::Instance() != nullptr) {
        uint32_t net = CNetworkManager::Instance()->Tick();
        if (net != 0) {
            SetError(net);
            answer = net;
        }
    }
    // A zone entered before the session is open waits here, and its enter request goes out with
    // the first tick that has a session id.
    if (m_currentZone != nullptr && Process().sessionId != 0) {
        if (m_currentZone->GetState() != ZoneState::kFailed) {
            uint32_t z = m_currentZone->Tick();
            // A network error has precedence; the zone's error is answered when there was none.
            if (z != 0 && answer == 0)
                answer = z;
        }
    }
    // A failed zone stops being current without failing the client, as long as a session exists:
    // the state falls back to session open, and another zone can be entered.
    if (m_currentZone != nullptr && m_currentZone->GetState() == ZoneState::kFailed) {
        SetError(m_currentZone->GetLastError());
        m_currentZone = nullptr;
        SetState(Process().sessionId != 0 ? ClientState::kSessionOpen : ClientState::kFailed);
    }
    // Zones whose exit was answered leave the client.
    m_zones.ForEach([&](CVastaZoneManager* z) {
        // Zones are deleted here, after their callbacks have returned. The current zone pointer is
        // cleared first so it cannot point to a deleted zone.
        if (z->GetState() == ZoneState::kExited) {
            if (z == m_currentZone)
                m_currentZone = nullptr;
            m_zones.RemoveElement(z);
            VastaDelete(z);
        }
    });
    // During shutdown this is left out, since DoShutdown does its own flush.
    if (m_flushPeriod != 0 && now - m_lastFlush > m_flushPeriod && GetState() != ClientState::kShuttingDown) {
        if (FlushLocked() != 0)
            VastaLog(3, GetName(), "Flush Impressions Failed");
        // Moved even after a failed flush, so the next attempt waits a full period.
        m_lastFlush = now;
    }
    // The service's time may have become the clock's base during this tick.
    m_lastTick = Process().clockBase != base ? VastaClockNow() : now;
    m_currentTick = 0;
    return answer;
}

// Sends what the current state calls for and moves on by one state per call. States that wait for
// an answer return 0 unchanged. On a failed send the client fails and the code is returned.
uint32_t XVastaAdClient::Step()
{
    switch (GetState()) {
    case ClientState::kInitialised:
    case ClientState::kZoneBeforeLocate: {
        CRequestLocateService* r = nullptr;
        uint32_t code = CRequestLocateService::Build(&r, this, m_sku, m_skuVersion);
        if (code == 0 && r->Submit() != 0) {
            // The error is read from the request before the request is released.
            code = r->GetLastError();
            ReleaseRequest(r);
        }
        if (code != 0) {
            VastaLog(1, GetName(), "Failed to Locate Service: %d", int(code));
            SetError(code);
            SetState(ClientState::kFailed);
            return code;
        }
        SetState(ClientState::kLocateSent);
        return 0;
    }
    case ClientState::kServiceShutdown:
        // The service asked for the shutdown: nothing more is sent, and the client is cleaned
        // up as soon as this Update has left the API lock.
        DoShutdown(false, 0);
        gCleanupPending = true;
        return 200;
    case ClientState::kLocated: {
        uint32_t code = OpenSession();
        if (code != 0) {
            VastaLog(1, GetName(), "Open Session Failed: %d", int(code));
            SetError(code);
            SetState(ClientState::kFailed);
            return code;
        }
        SetState(ClientState::kOpenSent);
        return 0;
    }
    // Entered lasts for one step. FlushLocked and SuspendAll need the running state that follows.
    case ClientState::kZoneEntered: SetState(ClientState::kRunning); return 0;
    default: return 0;
    }
}

// Sends the open request, closing any earlier session first. The answer arrives in
// OnRequestComplete, which stores the session id.
uint32_t XVastaAdClient::OpenSession()
{
    if (Process().sessionId != 0) {
        uint32_t code = CloseSession();
        if (code != 0)
            return code;
    }
    // Type 2 is a multiplayer session and carries the guid; type 1 is single player and has none.
    uint8_t type = m_hasGuid ? 2 : 1;
    if (m_hasGuid)
        VastaLog(3, GetName(), "MP Create Session: %s", m_guid);
    UpdatePlayersInternal(false);
    CRequestOpenSession* r = nullptr;
    uint32_t code = CRequestOpenSession::Build(&r, this, m_sku, m_skuVersion, type, m_hasGuid ? m_guid : nullptr, true,
                                               m_publicKey, m_publicKeyLength);
    if (code != 0)
        return code;
    if (r->Submit() != 0) {
        code = r->GetLastError();
        ReleaseRequest(r);
        return code;
    }
    return 0;
}

// Sends the close request and returns. The session id stays set until the answer arrives, and
// ShutdownTick waits for that change. Without a session the answer is 213.
uint32_t XVastaAdClient::CloseSession()
{
    if (Process().sessionId == 0) {
        VastaLog(2, GetName(), "No Session to Close");
        return SetError(213);
    }
    CRequestCloseSession* r = nullptr;
    uint32_t code = CRequestCloseSession::Build(&r, this);
    if (code != 0)
        return SetError(code);
    if (r->Submit() != 0) {
        code = r->GetLastError();
        ReleaseRequest(r);
        return SetError(code);
    }
    return 0;
}

uint32_t XVastaAdClient::UpdatePlayersInternal(bool withRequest)
{
    // No players lookup exists in this system: the table is cleared and no entries are sent.
    m_playersLock.Enter("XVastaAdClient::UpdatePlayersInternal");
    std::memset(m_players, 0, sizeof m_players);
    m_playersLock.Leave("XVastaAdClient::UpdatePlayersInternal");
    // Asking for the lookup answers 1300 every time; ExitZone ignores that answer.
    if (withRequest) {
        VastaLog(4, GetName(), "GetPlayers lookup function has not been set");
        return SetError(1300);
    }
    return 0;
}

// Takes the service's answers and sets the state from which Step goes on. The request is released
// after its fields have been read.
void XVastaAdClient::OnRequestComplete(CRequestObject* request)
{
    switch (request->Type()) {
    case RequestType::kLocateService: {
        auto* q = static_cast<CRequestLocateService*>(request);
        if (q->hasLogLevel) {
            m_initFlags |= 4;
            VastaLog(3, GetName(), "Server Configuration: Log Level: %d", int(q->logLevel));
        }
        CNetworkManager* net = CNetworkManager::Instance();
        if (net != nullptr) {
            // Taking the address of the first pair needs at least one element.
            if (q->hosts.Size() > 0) {
                // The lookup owns a copy; the pairs are copied field by field.
                VastaArray<CAddressIndexPair> pairs;
                for (uint32_t i = 0; i < q->hosts.Size(); ++i)
                    pairs.Push(q->hosts[i]);
                net->StartNameLookup(&pairs[0], pairs.Size());
            }
            for (uint32_t i = 0; i < q->ports.Size(); ++i)
                net->SetServerPort(q->ports[i].index, q->ports[i].port);
            // Minutes are widened to 64 bits before they become milliseconds: 5 gives 300000.
            if (q->hasHeartbeat)
                net->SetHeartbeatPeriod(uint64_t(q->heartbeatMinutes) * 60000u);
            if (q->hasStatistics)
                net->SetStatisticsPeriod(uint64_t(q->statisticsMinutes) * 60000u);
        }
        // The clock changes first, then both times restart on it. Otherwise the jump to the
        // service's time would look like a long gap and an overdue flush.
        VastaClockSetBase(q->serverTime);
        m_lastFlush = m_lastTick = VastaClockNow();
        // Replaces the period given to Initialize: 60 seconds become 60000 ms, and 0 turns the
        // automatic flush off.
        if (q->hasFlush) {
            m_flushPeriod = uint64_t(q->flushSeconds) * 1000u;
            VastaLog(3, GetName(), "Server Configuration: Impression Flush: %llu",
                     static_cast<unsigned long long>(m_flushPeriod));
        }
        m_configFlags = uint16_t(m_configFlags | q->configFlags);
        // Leaves before the cache is touched and before the located state is set, so no session is
        // opened; the next Step begins the shutdown.
        if (m_configFlags & ConfigFlag::kShutdown) {
            VastaLog(3, GetName(), "Server Configuration: Shutdown Client");
            SetState(ClientState::kServiceShutdown);
            break;
        }
        // Comes after the flush period was read, so this flag wins over a period in the same
        // answer.
        if (m_configFlags & ConfigFlag::kNoImpressions)
            m_flushPeriod = 0;
        CVastaCacheSystem* cache = CVastaCacheSystem::Instance();
        if (cache != nullptr) {
            if (m_configFlags & ConfigFlag::kNoCache) {
                VastaLog(3, GetName(), "Server Configuration: Disable Caching");
                cache->Cache().SetCacheState(CVastaCache::kDisabled);
            } else {
                cache->Cache().Cleanup(false);
            }
        }
        SetState(ClientState::kLocated);
        break;
    }
    case RequestType::kOpenSession: {
        auto* q = static_cast<CRequestOpenSession*>(request);
        // A session id other than 0 is the sign of an open session throughout this client.
        Process().playerId = q->playerId;
        Process().sessionId = q->sessionId;
        // Adds the service's zone names to the allowed list, skipping known ones because the list
        // outlives a session. Zones entered before the list arrived are confirmed here, which
        // ExitZone requires.
        for (uint32_t i = 0; i < q->zoneNames.Size(); ++i) {
            const char* name = q->zoneNames[i];
            bool known = false;
            m_allowed.ForEach([&](char* t) { known = known || VastaNameEquals(t, name); });
            if (!known) {
                char* copy = VastaStrDup(name, 256);
                if (copy != nullptr && !m_allowed.Add(copy))
                    VastaFree(copy);
            }
            CVastaZoneManager* z = FindZone(name);
            if (z != nullptr)
                z->SetConfirmed();
        }
        SetState(ClientState::kSessionOpen);
        VastaLog(3, GetName(), "Connected to Server %s", m_hasGuid ? "Multiplayer" : "Singleplayer");
        break;
    }
    case RequestType::kCloseSession: {
        // Cleared before the multiplayer calls below. They then find no session to close and set
        // the located state, from which Step opens the new session with the guid.
        Process().sessionId = 0;
        int32_t s = GetState();
        ReleaseRequest(request);
        if (s == ClientState::kMpCreate)
            MPSessionCreate();
        else if (s == ClientState::kMpJoin)
            MPSessionJoin(m_guid);
        return;
    }
    default: break;
    }
    ReleaseRequest(request);
}

// A failure of any of these three requests fails the client. In a shutdown, a failed close thereby
// leaves the shutting-down state, which ends the loop in ShutdownTick.
void XVastaAdClient::OnRequestFailed(CRequestObject* request, uint32_t)
{
    switch (request->Type()) {
    case RequestType::kLocateService:
        VastaLog(1, GetName(), "Failed To Locate Service with Server!");
        SetError(211);
        SetState(ClientState::kFailed);
        break;
    case RequestType::kOpenSession:
        VastaLog(1, GetName(), "Failed To Open Session with Server!");
        SetError(212);
        SetState(ClientState::kFailed);
        break;
    case RequestType::kCloseSession:
        VastaLog(1, GetName(), "Failed To Close Session with Server!");
        SetError(213);
        SetState(ClientState::kFailed);
        break;
    default: break;
    }
    ReleaseRequest(request);
}

// Makes the named zone current, creating it if needed. Nothing is sent here; the zone's own Tick
// sends the enter request once a session is open.
uint32_t XVastaAdClient::EnterZone(const char* name)
{
    ApiLock lock(m_apiLock, "XVastaAdClient::EnterZone");
    if (!lock.Held())
        return SetError(105);
    if (!VastaTextValid(name)) {
        // An invalid name fails the whole client, so later updates answer 207; in ExitZone the
        // same name just gives 300.
        SetState(ClientState::kFailed);
        return SetError(300);
    }
    // Before the first session has brought names the list is empty, and every name is accepted.
    if (m_allowed.Count() > 0) {
        bool known = false;
        m_allowed.ForEach([&](char* t) { known = known || VastaNameEquals(t, name); });
        if (!known) {
            VastaLog(2, GetName(), "Cannot Find Zone in List: %s", name);
            return SetError(300);
        }
    }
    CVastaZoneManager* z = FindZone(name);
    // An existing zone is resumed and used again. One whose exit is already sent is on its way
    // out, so a new zone of the same name is made beside it.
    if (z != nullptr && z->GetState() != ZoneState::kExitSent) {
        m_currentZone = z;
        z->Resume();
        return 0;
    }
    // With a filled list the name has just been checked against it, so the zone starts out
    // confirmed.
    z = VastaNew<CVastaZoneManager>(name, m_allowed.Count() > 0);
    if (z == nullptr || !m_zones.Add(z)) {
        VastaDelete(z);
        VastaLog(1, GetName(), "Error Adding Zone: %d", 101);
        return SetError(101);
    }
    m_currentZone = z;
    if (GetState() == ClientState::kInitialised)
        SetState(ClientState::kZoneBeforeLocate);
    // The state claims a session but there is no id, so the client goes back to located and Step
    // opens one.
    if (Process().sessionId == 0 && GetState() == ClientState::kSessionOpen)
        SetState(ClientState::kLocated);
    return 0;
}

// Reports outstanding impressions and sends the zone's exit request at once. The results of the
// player update and the flush do not stop the exit.
uint32_t XVastaAdClient::ExitZone(const char* name)
{
    ApiLock lock(m_apiLock, "XVastaAdClient::ExitZone");
    if (!lock.Held())
        return SetError(105);
    if (!VastaTextValid(name))
        return SetError(300);
    UpdatePlayersInternal(true);
    // Must come before the zone's Tick, which deletes the assets along with their records. It
    // flushes the current zone, whichever zone is named.
    FlushLocked();
    CVastaZoneManager* z = FindZone(name);
    if (z == nullptr) {
        SetError(210);
        return GetLastError();
    }
    if (!z->Confirmed()) {
        VastaLog(2, GetName(), "Zone Name Does not Exist on the Server");
        SetError(300);
        return GetLastError();
    }
    if (z->GetState() != ZoneState::kFailed) {
        // Setting the state and ticking right away sends the exit now instead of at the next
        // Update.
        z->SetState(ZoneState::kExitRequested);
        z->Tick();
        // Reset after Tick, which reads the download counters for the exit request.
        m_downloads.Reset();
        return z->GetLastError();
    }
    VastaLog(2, GetName(), "Exit Zone Failed, Zone is in an Error State");
    SetError(303);
    return 207;
}

uint32_t XVastaAdClient::FlushImpressions()
{
    ApiLock lock(m_apiLock, "XVastaAdClient::FlushImpressions");
    if (!lock.Held())
        return SetError(105);
    return FlushLocked();
}

// Flushes the current zone if it has been entered. Answers 104 when the service disabled
// impressions, 210 without a current zone and 207 in any other unsuitable state; the result of the
// zone's own Flush is not passed on.
uint32_t XVastaAdClient::FlushLocked()
{
    if (m_configFlags & ConfigFlag::kNoImpressions) {
        VastaLog(3, GetName(), "Server Configuration: Impressions Disabled");
        return SetError(104);
    }
    // Shutting down is accepted because DoShutdown sets that state before it flushes.
    if (GetState() == ClientState::kRunning || GetState() == ClientState::kShuttingDown) {
        if (m_currentZone == nullptr) {
            VastaLog(2, GetName(), "Failed Impression Flush: Invalid Zone");
            return SetError(210);
        }
        if (m_currentZone->GetState() == ZoneState::kEntered) {
            VastaLog(4, GetName(), "Flushing Impressions");
            m_currentZone->Flush();
            return 0;
        }
    }
    return SetError(207);
}

// Possible just from the running state. The zone is held first, then the request manager; the
// state changes when both are done.
uint32_t XVastaAdClient::SuspendAll()
{
    ApiLock lock(m_apiLock, "XVastaAdClient::SuspendAll");
    if (!lock.Held())
        return SetError(105);
    if (GetState() != ClientState::kRunning)
        return SetError(207);
    if (m_currentZone != nullptr)
        m_currentZone->Suspend();
    if (CRequestManager::Instance() == nullptr)
        return SetError(100);
    CRequestManager::Instance()->SuspendAll();
    SetState(ClientState::kSuspended);
    return 0;
}

// The counterpart of SuspendAll: it needs the suspended state and ends in running.
uint32_t XVastaAdClient::ResumeAll()
{
    ApiLock lock(m_apiLock, "XVastaAdClient::ResumeAll");
    if (!lock.Held())
        return SetError(105);
    if (GetState() != ClientState::kSuspended)
        return SetError(207);
    if (m_currentZone != nullptr)
        m_currentZone->Resume();
    if (CRequestManager::Instance() == nullptr)
        return SetError(100);
    CRequestManager::Instance()->ResumeAll();
    SetState(ClientState::kRunning);
    return 0;
}

// Makes the guid once and then returns the same text. A guid taken over by MPSessionJoin counts
// too, so it is not replaced. Null means the random source failed.
const char* XVastaAdClient::MakeGuid()
{
    if (!m_hasGuid) {
        uint8_t g[16];
        if (RAND_bytes(g, sizeof g) != 1) {
            VastaLog(1, GetName(), "Failed to convert GUID to string");
            return nullptr;
        }
        // Marks the bytes as a version 4 UUID: 0xAB here becomes 0x4B, and 0xFF in byte 8 becomes
        // 0xBF.
        g[6] = uint8_t((g[6] & 0x0f) | 0x40);
        g[8] = uint8_t((g[8] & 0x3f) | 0x80);
        std::snprintf(m_guid, sizeof m_guid, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                      g[15]);
        m_hasGuid = true;
    }
    return m_guid;
}

// Returns the guid others need to join; the pointer leads into the client and is valid as long as
// the client is. An open session is closed first, and its answer calls this again to open the new
// one.
const char* XVastaAdClient::MPSessionCreate()
{
    const char* guid = MakeGuid();
    if (guid == nullptr)
        return nullptr;
    if (Process().sessionId != 0) {
        if (CloseSession() != 0)
            return nullptr;
        SetState(ClientState::kMpCreate);
    } else if (GetState() == ClientState::kInitialised) {
        SetState(ClientState::kZoneBeforeLocate);
    } else if (GetState() != ClientState::kLocateSent && GetState() != ClientState::kZoneBeforeLocate) {
        SetState(ClientState::kLocated);
    }
    return guid;
}

// Stores the guid and reaches a new session by the same three ways as MPSessionCreate.
uint32_t XVastaAdClient::MPSessionJoin(const char* guid)
{
    if (!VastaTextValid(guid))
        return SetError(206);
    // The close answer calls this with the client's own buffer, which must not be printed onto
    // itself. Other text is cut to 36 characters.
    if (guid != m_guid)
        std::snprintf(m_guid, sizeof m_guid, "%.36s", guid);
    m_hasGuid = true;
    if (Process().sessionId != 0) {
        uint32_t code = CloseSession();
        if (code != 0)
            return code;
        SetState(ClientState::kMpJoin);
    } else if (GetState() == ClientState::kInitialised) {
        SetState(ClientState::kZoneBeforeLocate);
    } else if (GetState() != ClientState::kLocateSent && GetState() != ClientState::kZoneBeforeLocate) {
        SetState(ClientState::kLocated);
    }
    return 0;
}

// Ends the client in one of three ways: at once when the service asked for it, on the calling
// thread when wait is set, or on a worker thread. After the first two, the client is gone when
// this returns.
uint32_t XVastaAdClient::Shutdown(bool wait, uint32_t timeoutMs)
{
    ApiLock lock(m_apiLock, "XVastaAdClient::Shutdown");
    if (!lock.Held())
        return SetError(105);
    if (GetState() == ClientState::kShuttingDown) {
        VastaLog(2, GetName(), "Shutdown allready in progress");
        return SetError(200);
    }
    bool immediate = DoShutdown(wait, timeoutMs);
    if (immediate) {
        lock.Release();
        Cleanup();
        return 0;
    }
    if (wait) {
        // ShutdownTick enters the lock itself and later deletes the client, so this guard has to
        // let go first.
        lock.Release();
        ShutdownTick();
        return 0;
    }
    m_shutdownThread = VastaNew<CVastaThread>();
    if (m_shutdownThread == nullptr || !m_shutdownThread->Start(ShutdownThread, this)) {
        VastaDelete(m_shutdownThread);
        m_shutdownThread = nullptr;
        VastaLog(1, GetName(), "ALLOCATION Failed for CVastaThread Shutdown");
        return SetError(101);
    }
    // The worker takes the API lock once this call has left it.
    return 0;
}

// Starts the shutdown with the lock held: flush, close request, then the managers are prepared.
// True means the service asked for the shutdown, so nothing was sent and there is no answer to
// wait for.
bool XVastaAdClient::DoShutdown(bool wait, uint32_t timeoutMs)
{
    if (CNetworkManager::Instance() != nullptr)
        CNetworkManager::Instance()->StopNameLookup();
    VastaLog(3, GetName(), "Shutdown AdClient Library Begin.  Wait: %d Timeout: %d", int(wait), int(timeoutMs));
    // Set before the flush, so that FlushLocked accepts it.
    SetState(ClientState::kShuttingDown);
    if (!(m_configFlags & ConfigFlag::kShutdown)) {
        if (m_zones.Count() > 0)
            FlushLocked();
        SetError(CloseSession());
    }
    if (CRequestManager::Instance() != nullptr)
        CRequestManager::Instance()->PrepareForShutdown();
    if (CNetworkManager::Instance() != nullptr)
        CNetworkManager::Instance()->DropCurrentRequest();
    m_shutdownTimeout = timeoutMs;
    return (m_configFlags & ConfigFlag::kShutdown) != 0;
}

// Entry point of the worker. The argument is deleted inside ShutdownTick and must not be used
// afterwards.
uint32_t XVastaAdClient::ShutdownThread(void* argument)
{
    static_cast<XVastaAdClient*>(argument)->ShutdownTick();
    return 0;
}

// Keeps updating until the session is closed, something fails or time runs out, and then cleans up
// in every case. Entering the lock waits for Shutdown to leave it.
void XVastaAdClient::ShutdownTick()
{
    m_apiLock.Enter("XVastaAdClient::ShutdownTick");
    uint64_t start = VastaClockNow();
    // A timeout of 3000 is used as given, while 0 and anything from 10000 up mean 10000 ms.
    uint64_t limit = m_shutdownTimeout != 0 && m_shutdownTimeout < 10000 ? m_shutdownTimeout : 10000;
    // Each round sleeps 20 ms, so the rounds are bounded too: a clock that does not move (a
    // replayed or frozen one) cannot hold the shutdown forever.
    uint64_t rounds = limit / 20 + 1;
    while (Process().sessionId != 0 && rounds-- > 0) {
        uint32_t code = UpdateLocked(0);
        // 209 just means the tick came too soon and is no reason to stop. A changed state, such as
        // after a failed close, is.
        if ((code != 0 && code != 209) || GetState() != ClientState::kShuttingDown ||
            (m_configFlags & ConfigFlag::kEndShutdownLoop)) {
            VastaLog(2, GetName(), "Shutdown Tick failed. Aborting.");
            break;
        }
        // The API lock stays held during the sleep, so public calls from other threads answer 105
        // meanwhile.
        host::SleepMs(20);
        // The count has already been lowered by the loop test, so the last permitted round also
        // reports the timeout: a limit of 20 ms allows two rounds, and the second ends with 215.
        if (VastaClockNow() - start > limit || rounds == 0) {
            VastaLog(2, GetName(), "Shutdown Time out at: %d ms", int(VastaClockNow() - start));
            SetError(215);
            break;
        }
    }
    // Left before Cleanup, which deletes the lock together with the client.
    m_apiLock.Leave("XVastaAdClient::ShutdownTick");
    Cleanup();
}

// Takes everything down; the API lock must not be held. The session fields are emptied so that a
// later Initialize starts without a session.
void XVastaAdClient::Cleanup()
{
    CNetworkManager::Cleanup();
    CRequestManager::Destroy();
    CVastaCacheSystem::Destroy();
    Process().sessionId = 0;
    Process().playerId = 0;
    Process().sessionKey[0] = '\0';
    XVastaAdClient* c = gClient;
    // Cleared before the client is deleted, so Instance answers null while the zones are being
    // destroyed.
    gClient = nullptr;
    if (c != nullptr) {
        // The thread pointer is taken out first, because it cannot be read once the client is
        // deleted.
        CVastaThread* t = c->m_shutdownThread;
        c->m_shutdownThread = nullptr;
        VastaDelete(c);
        VastaDelete(t);
    }
    Process().clientExists = false;
}

} // namespace VastaAdClient3
