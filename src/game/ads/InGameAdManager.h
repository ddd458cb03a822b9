#pragma once
// The game's side of in-game advertising: it configures and starts the ad manager package at
// boot, registers the game's advertisement surfaces (billboard textures named ADS_...) as ad
// elements while the world is loaded and the network is available, hands downloaded media to the
// renderer and answers the package's measurements with the renderer's on-screen measure of each
// surface. It fills the advertising seam (start-up) and the renderer's ad-manager seam.
#include "game/ads/public/IAds.h"
#include "game/render/device/grade/AdVisibility.h"
#include "packages/adclient/admanager/AdManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class InGameAdManager;

// One surface's element callback: relays downloads and measurements to the renderer.
class SKDAdElementCallback : public AdManager::AdElementCallback {
public:
    SKDAdElementCallback(InGameAdManager* manager, const IGAAdElement& record) : mManager(manager), mRecord(record) {}
    bool ShouldDownload(AdManager::AdElement* element, void* owner) override;
    bool MediaDownloadComplete(AdManager::AdElement* element, void* owner, uint32_t mediaType, const uint8_t* bytes,
                               uint32_t size) override;
    void GetImpressionData(AdManager::AdElement* element, void* owner, AdManager::ImpressionData* out) override;

    uint32_t shouldDownloadCount = 0;
    uint32_t completeCount = 0;
    uint8_t downloaded = 0;
    uint64_t assetId = 0;
    uint8_t hidden = 0;
    const IGAAdElement& Record() const { return mRecord; }

private:
    InGameAdManager* mManager;
    IGAAdElement mRecord;
};

class SKDAdManagerCallback : public AdManager::AdManagerCallback {
public:
    void StateChanging(uint32_t, uint32_t) override {}
    void StateChanged(uint32_t, uint32_t) override {}
};

// Where the advertising service is: "host:port" (empty: no service, no network use) and the file
// of its public key blob.
struct AdServiceSettings {
    std::string address;
    std::string keyFile;
    bool enabled = true;       // the player's advertising option
    uint32_t memoryKb = 2048;  // the package's memory option
    // NIGHTRUN_AD_SERVICE and NIGHTRUN_AD_SERVICE_KEY; the defaults otherwise.
    static AdServiceSettings FromEnvironment();
};

class InGameAdManager : public IAds, public IGAManager {
public:
    static constexpr int kSurfaceCount = 13;
    static const char* const kSurfaces[kSurfaceCount];
    static const char* ZoneText();

    explicit InGameAdManager(AdManager::AdManagerAbstract* package = nullptr);
    ~InGameAdManager() override;

    void Configure(const AdServiceSettings& settings) { mSettings = settings; }
    // IAds: boot and the run's end.
    void StartAdvertising(const char* productCode) override;
    void StopAdvertising() override;
    bool ReserveMemory();
    bool StartAdManager();
    void Shutdown();

    // IGAManager: the renderer's placed elements (the key is the owner) and its frame.
    void RegisterAdElement(const char* name, uint32_t key, const IGAAdElement* element, int flags) override;
    void UnregisterAdElement(const char* name, uint32_t key) override;
    void Update(int32_t width, int32_t height) override;

    // The connection notifier's status (2 available, 0 lost) and the world streamer's sections.
    void OnConnectionStatus(int status);
    void OnWorldSection(int section, bool loaded);

    void RegisterAdElement(const char* name, uint32_t owner, const IGAAdElement& record, bool now);
    void UnregisterAdElement(const char* name, uint32_t owner, bool byOwner);
    void RegisterAll();
    void UnregisterAll();
    bool IsSettled() const;

    // What the element callbacks use.
    bool Started() const { return mStarted; }
    uint32_t FrameCounter() const { return mFrameCounter; }
    void NoteFirstDownload();
    const std::vector<uint8_t>* KeptMedia(uint64_t assetId) const;
    bool RegisteredHolds(uint64_t assetId) const;
    void RecordDownload(const char* name, uint32_t owner, uint64_t assetId, const uint8_t* bytes, uint32_t size);

    struct Registered {
        uint32_t nameHash;
        std::string name;
        uint32_t owner;
        SKDAdElementCallback* callback;
    };
    struct Downloaded {
        uint32_t nameHash;
        uint32_t owner;
        uint64_t assetId;
    };
    struct Pending {
        std::string name;
        uint32_t owner;
        IGAAdElement record;
    };
    const std::vector<Registered>& RegisteredEntries() const { return mRegistered; }
    const std::vector<Downloaded>& DownloadedEntries() const { return mDownloaded; }
    const std::vector<Pending>& PendingEntries() const { return mPending; }
    int Phase() const { return mPhase; }
    AdManager::AdManagerAbstract* Package() const { return mPackage; }
    std::string Describe() const;
    // The textures the downloaded media went to (the surfaces of the city that show an ad).
    uint32_t TexturesPlaced() const { return mTexturesPlaced; }
    void NoteTexturesPlaced(int count) { mTexturesPlaced += count > 0 ? uint32_t(count) : 0u; }

    // The ad client's millisecond clock: in a run of fixed frames the frames' time (the stepped
    // sound clock), so its heartbeat, statistics and impression timers fire on the same frames on
    // any machine, and after the run's last frame (EndFrameClock) that time going on at the wall
    // clock's pace, so the shutdown's exchanges can time out; the program's clock otherwise.
    static uint64_t ClientTickMs();
    static void EndFrameClock();

private:
    // Says once whether the configured service answered (a session open) or not (the client
    // failed to locate it or to open a session); the game plays on either way.
    void ReportService();
    // A run of fixed frames (its sound clock stepped) simulates the same on any machine: each
    // frame waits for the exchange with the service that its tick started (bounded; a service that
    // takes longer is no longer waited for), so what the client has sent and received by a frame
    // depends on the frames, not on the machine's or the service's speed.
    void AwaitExchange();
    // Far above an exchange with a service on the same machine, even a loaded one (it takes
    // milliseconds); the same as the client's own limit for a connection attempt.
    static constexpr uint64_t kAwaitNs = 30000000000ull;

    AdManager::AdManagerAbstract* mPackage;
    AdServiceSettings mSettings;
    SKDAdManagerCallback mCallback;
    std::vector<Registered> mRegistered;
    std::vector<Downloaded> mDownloaded;
    std::vector<Pending> mPending;
    std::map<uint64_t, std::vector<uint8_t>> mKept;
    AdManagerConfig mConfig;
    std::vector<uint8_t> mMemory;
    std::vector<uint8_t> mPublicKey;
    std::string mLocatorHost;
    bool mStarted = false;
    bool mEnabled = false;
    int mPhase = 0;
    uint32_t mFrameCounter = 0;
    uint32_t mFirstDownloadMark = 0;
    uint32_t mRegistrationMark = 0;
    bool mFirstDownloadSeen = false;
    bool mWorldLoaded = false;
    int mNetworkStatus = 0;
    bool mServiceAnswered = false;
    bool mAwaitGivenUp = false;
    bool mServiceFailed = false;
    bool mSettledReported = false;
    uint32_t mTexturesPlaced = 0;
};
