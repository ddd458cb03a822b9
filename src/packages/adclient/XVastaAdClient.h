#pragma once
// The advertising client's facade: initialised once with the product's name and version and the
// service's public key, it locates the service, opens a session, enters and leaves zones by name,
// and inside Update (every frame, on the game thread) drives the network, the zone with its ad
// objects, downloads, measurements and reports. Its operations answer error codes (0 success);
// API calls take the client's lock with try-enter and answer 105 when it is busy.
#include "packages/adclient/RequestObject.h"
#include "packages/adclient/VastaBase.h"

#include <cstdint>

namespace VastaAdClient3 {

class CVastaZoneManager;

struct InitStruct {
    const char* skuName = nullptr;
    const char* skuVersion = nullptr;
    const uint8_t* publicKey = nullptr; // the key blob (its length is read from its counts)
    uint16_t flags = 0;
    uint32_t verbosity1 = 0, verbosity2 = 0;
    uint32_t flushPeriod = 0;
    char environment[32] = {};
};

namespace ClientState {
constexpr int32_t kFailed = 0, kRunning = 2, kSuspended = 3, kShuttingDown = 4, kInitialised = 5,
                  kServiceShutdown = 6, kLocateSent = 7, kZoneBeforeLocate = 8, kOpenSent = 9, kLocated = 10,
                  kMpCreate = 11, kMpJoin = 12, kSessionOpen = 13, kZoneEntered = 14, kZoneEnterSent = 15;
}

namespace ConfigFlag {
constexpr uint16_t kShutdown = 0x1, kNoDownloads = 0x2, kNoImpressions = 0x4, kNoCache = 0x8, kLongGap = 0x400,
                   kEndShutdownLoop = 0x800;
}

class XVastaAdClient : public CRequestBuilder {
public:
    static constexpr const char* kVersion = "3.5.1.32";

    static XVastaAdClient* Initialize(const InitStruct* init);
    static XVastaAdClient* Instance();
    static const char* GetVersion() { return kVersion; }
    static int32_t GetClientState();
    static uint32_t GetClientLastError();

    // Where the locator is reached (a host name and port; the service's fixed endpoint).
    static void SetLocator(const char* host, uint16_t port);
    // The folder of the media cache file (none: the user's local data folder).
    static void SetCacheFolder(const char* folder);
    static uint32_t SetCustomMemoryFunctions(VastaAllocFunc alloc, VastaFreeFunc free);
    static uint32_t SetCustomMemoryBuffer(void* buffer, uint32_t size);
    static void SetMaxSendKBPS(uint32_t kbps);
    static void SetMaxReceiveKBPS(uint32_t kbps);
    // The largest response header, announced length, chunk total or media size accepted from the
    // network (16 MiB by default); a larger one fails its request with code 6.
    static void SetMaxResponseBytes(uint32_t bytes);

    uint32_t Update(int32_t mode);
    uint32_t EnterZone(const char* name);
    uint32_t ExitZone(const char* name);
    uint32_t FlushImpressions();
    uint32_t SuspendAll();
    uint32_t ResumeAll();
    uint32_t Shutdown(bool wait, uint32_t timeoutMs);
    const char* MPSessionCreate();
    uint32_t MPSessionJoin(const char* guid);
    uint32_t UpdatePlayers() { return UpdatePlayersInternal(true); }

    void OnRequestComplete(CRequestObject* request) override;
    void OnRequestFailed(CRequestObject* request, uint32_t code) override;

    // What the zones and ad objects read.
    CVastaZoneManager* CurrentZone() const { return m_currentZone; }
    uint16_t InitFlags() const { return m_initFlags; }
    uint16_t ConfigFlags() const { return m_configFlags; }
    uint64_t CurrentTick() const { return m_currentTick; }
    uint64_t LastTick() const { return m_lastTick; }
    CVastaBenchmark& DownloadCounters() { return m_downloads; }
    bool ShuttingDown() const { return m_state == ClientState::kShuttingDown; }
    uint64_t FlushPeriod() const { return m_flushPeriod; }
    uint32_t ZoneCount() const { return m_zones.Count(); }
    uint32_t AllowedZoneCount() const { return m_allowed.Count(); }

    XVastaAdClient();
    ~XVastaAdClient() override;

private:
    uint32_t Step();
    uint32_t OpenSession();
    uint32_t CloseSession();
    uint32_t UpdatePlayersInternal(bool withRequest);
    uint32_t FlushLocked();
    // Steps of a shutdown before the tick loop; true when the client is to be cleaned up at once.
    bool DoShutdown(bool wait, uint32_t timeoutMs);
    static uint32_t ShutdownThread(void* argument);
    void ShutdownTick();
    static void Cleanup();
    CVastaZoneManager* FindZone(const char* name) const;
    uint32_t UpdateLocked(int32_t mode);
    const char* MakeGuid();

    CVastaBenchmark m_downloads;
    CVastaCriticalSection m_apiLock{"XVastaAdClient"};
    CVastaCriticalSection m_playersLock{"XVastaAdClient"};
    struct PlayerSlot {
        uint8_t occupied;
        uint8_t id[16];
    } m_players[4] = {};
    uint16_t m_configFlags = 0;
    uint16_t m_initFlags = 0;
    uint64_t m_flushPeriod = 0, m_lastFlush = 0, m_lastTick = 0, m_currentTick = 0;
    const char* m_sku = nullptr;
    const char* m_skuVersion = nullptr;
    VastaList<char> m_allowed;
    VastaList<CVastaZoneManager> m_zones;
    CVastaZoneManager* m_currentZone = nullptr;
    uint64_t m_shutdownTimeout = 0;
    uint8_t* m_publicKey = nullptr;
    uint32_t m_publicKeyLength = 0;
    char m_guid[37] = {};
    bool m_hasGuid = false;
    CVastaThread* m_shutdownThread = nullptr;
};

} // namespace VastaAdClient3
