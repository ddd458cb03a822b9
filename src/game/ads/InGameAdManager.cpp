/*
 * Runs in-game advertising: it registers a fixed set of surfaces with the ad package, keeps the
 * media that come down and puts them on textures. Registration starts once the network status is 2
 * and the world section is loaded, whichever comes last; mPhase then goes from 0 to 1 and, when no
 * surface is still waited for, to 2. The package reports to one SKDAdElementCallback per
 * registration, which records results in the manager. Update counts frames, ends waits that last
 * too long and releases registrations queued meanwhile. StartAdvertising has to come first, since
 * registering and updating do nothing until mStarted is set.
 */
#include "game/ads/InGameAdManager.h"

#include "game/ads/AdRenderer.h"
#include "game/core/string/bStringHash.h"
#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/Thread.h"
#include "packages/adclient/NetworkManager.h"
#include "packages/adclient/VastaProcess.h"
#include "packages/adclient/XVastaAdClient.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// The order counts: a surface's index plus one becomes its record's key in RegisterAll, and
// ZoneText lists the names in the same order.
const char* const InGameAdManager::kSurfaces[kSurfaceCount] = {
    "ADS_BBS_01_D",           "ADS_KANDN_01_D",           "ADS_KANDN_02_D",           "ADS_PLACEHOLDERHORIZ_01_D",
    "ADS_PLACEHOLDERHORIZ_02_D", "ADS_PLACEHOLDERHORIZ_03_D", "ADS_PLACEHOLDERHORIZ_06_D", "ADS_PLACEHOLDERHORIZ_07_D",
    "ADS_PROGRESSIVE_01_D",   "ADS_ROYALPURPLE_01_D",     "ADS_ROYALPURPLE_02_D",     "ADS_TMOBILE_01_D",
    "ADS_TMOBILE_02_D",
};

namespace {
// The flag publishes the two times below: they are written before its release store and read after
// an acquire load, so a reader that sees true also sees both times.
std::atomic<bool> gFramesEnded{false};
std::atomic<uint64_t> gFramesEndNs{0}, gWallAtFramesEndNs{0};

// The world section whose loading makes the surfaces registrable.
constexpr int kAdWorldSection = 24000;
// Must not be 0: the callbacks treat owner 0 as no owner and then record no download.
constexpr uint32_t kDefaultOwner = 1;

// The hash is taken from the full name, while the stored name is cut to 31 characters. A longer
// name would still find its texture, but would no longer equal the surface name that
// CreateAdTexture compares with.
IGAAdElement DefaultRecord(const char* name, uint32_t ordinal)
{
    IGAAdElement r;
    r.key = ordinal;
    r.textureHash = bStringHash(name);
    r.name = std::string(name).substr(0, 31);
    return r;
}
} // namespace

// Built once and kept in a static string, so the pointer handed to the package's configuration
// stays valid after the call.
const char* InGameAdManager::ZoneText()
{
    static const std::string text = [] {
        std::string t = "\t\t\tRK3=";
        for (int i = 0; i < kSurfaceCount; ++i)
            t += (i ? "," : "") + std::string(kSurfaces[i]);
        return t + "\n\t\t\t";
    }();
    return text.c_str();
}

AdServiceSettings AdServiceSettings::FromEnvironment()
{
    AdServiceSettings s;
    if (const char* a = std::getenv("NIGHTRUN_AD_SERVICE"); a != nullptr)
        s.address = a;
    // The service key's file; by default the one the key tool writes into the run's folder.
    s.keyFile = "adservice.key";
    // A variable that is set but empty keeps the default file name.
    if (const char* k = std::getenv("NIGHTRUN_AD_SERVICE_KEY"); k != nullptr && *k != '\0')
        s.keyFile = k;
    return s;
}

// Picks one of three time sources: the running clock in an ordinary run, the stepped sound clock
// while frames are being played, and afterwards the last frame time plus the real time gone by
// since. If frames ended at 5,000 ms and 250 ms have passed, the result is 5,250, so the client's
// time carries on from the frames without a jump.
uint64_t InGameAdManager::ClientTickMs()
{
    if (!host::IsSoundClockStepped())
        return host::NowNanoseconds() / 1000000u;
    if (!gFramesEnded.load(std::memory_order_acquire))
        return host::SoundClockNanoseconds() / 1000000u;
    return (gFramesEndNs.load(std::memory_order_relaxed) +
            (host::NowNanoseconds() - gWallAtFramesEndNs.load(std::memory_order_relaxed))) /
           1000000u;
}

void InGameAdManager::EndFrameClock()
{
    // Only the first call takes the readings. Taking them again would change the pair under a
    // reader that has already seen the flag.
    if (gFramesEnded.load(std::memory_order_acquire))
        return;
    gFramesEndNs.store(host::SoundClockNanoseconds(), std::memory_order_relaxed);
    gWallAtFramesEndNs.store(host::NowNanoseconds(), std::memory_order_relaxed);
    gFramesEnded.store(true, std::memory_order_release);
}

// ---- element callback ----

bool SKDAdElementCallback::ShouldDownload(AdManager::AdElement* element, void* owner)
{
    // Counted before any check, because Update looks for surfaces still at zero when it decides
    // which ones to stop waiting for.
    ++shouldDownloadCount;
    if (element == nullptr)
        return false;
    mManager->NoteFirstDownload();
    uint64_t id = element->GetAssetId();
    // A surface of the same media already downloaded for another surface takes that one's texture.
    if (mManager->RegisteredHolds(id)) {
        // The texture is shared only if the bytes were kept. The surface counts as downloaded
        // either way, and returning false tells the package that no download is wanted.
        if (const std::vector<uint8_t>* kept = mManager->KeptMedia(id))
            mManager->NoteTexturesPlaced(AdRenderer::ShareAdTexture(kept->data(), uint32_t(kept->size()), mRecord));
        uint32_t o = uint32_t(reinterpret_cast<uintptr_t>(owner));
        if (element->GetName() != nullptr && o != 0)
            mManager->RecordDownload(element->GetName(), o, id, nullptr, 0);
        // Setting downloaded here is what lets IsSettled pass this surface, as no
        // MediaDownloadComplete is expected for a download that was declined.
        assetId = id;
        downloaded = 1;
        return false;
    }
    return true;
}

bool SKDAdElementCallback::MediaDownloadComplete(AdManager::AdElement* element, void* owner, uint32_t mediaType,
                                                 const uint8_t* bytes, uint32_t size)
{
    // Counted before the arguments are looked at, so a download that ends without usable bytes
    // still settles its surface and cannot hold up the others.
    ++completeCount;
    if (bytes == nullptr)
        return true;
    uint32_t o = uint32_t(reinterpret_cast<uintptr_t>(owner));
    if (element == nullptr || o == 0 || size == 0)
        return false;
    uint64_t id = element->GetAssetId();
    mManager->RecordDownload(element->GetName(), o, id, bytes, size);
    mManager->NoteTexturesPlaced(AdRenderer::CreateAdTexture(element->GetName(), id, mediaType, bytes, size, mRecord));
    assetId = id;
    return true;
}

void SKDAdElementCallback::GetImpressionData(AdManager::AdElement*, void*, AdManager::ImpressionData* out)
{
    if (hidden) {
        out->visible = 0;
        return;
    }
    AdRenderer::MeasureImpression(out, mRecord);
}

// ---- manager ----

InGameAdManager::InGameAdManager(AdManager::AdManagerAbstract* package)
    : mPackage(package != nullptr ? package : AdManager::GetAdManager())
{
}

InGameAdManager::~InGameAdManager() { Shutdown(); }

void InGameAdManager::Shutdown()
{
    if (!mStarted)
        return;
    // Has to run while mStarted is still true, or UnregisterAdElement would return at once. It
    // covers just the names in kSurfaces; callbacks registered under other names are deleted
    // below, after the package has shut down and no longer needs them.
    UnregisterAll();
    mPackage->Shutdown();
    for (Registered& r : mRegistered)
        delete r.callback;
    mRegistered.clear();
    mDownloaded.clear();
    mPending.clear();
    mStarted = false;
}

bool InGameAdManager::ReserveMemory()
{
    mEnabled = mSettings.enabled;
    if (!mEnabled)
        return false;
    // The package works inside this buffer, so it must not be resized while the package runs. A
    // setting of 0 KB gives an empty buffer, which counts as failure and leaves advertising off.
    mMemory.assign(size_t(mSettings.memoryKb) * 1024u, 0);
    return !mMemory.empty();
}

bool InGameAdManager::StartAdManager()
{
    if (!mEnabled)
        return false;
    if (mPackage == nullptr || mMemory.empty()) {
        mEnabled = false;
        return false;
    }
    // The configuration holds raw pointers to mCallback, mMemory and mPublicKey. These are members
    // so that they outlast this call.
    mConfig = AdManagerConfig{};
    mConfig.callback = &mCallback;
    mConfig.flushPeriod = 10000;
    mConfig.flags = 0;
    mConfig.elementCount = 64;
    mConfig.skuName = "qv_skd_nightrun_pc";
    mConfig.skuVersion = "0.0";
    mConfig.zoneText = ZoneText();
    const IGAMeasureSettings& screen = eGetAdMeasureSettings();
    uint16_t w = uint16_t(screen.screenWidth), h = uint16_t(screen.screenHeight);
    mConfig.viewWidth = mConfig.screenWidth = w;
    mConfig.viewHeight = mConfig.screenHeight = h;
    mConfig.allocatorMode = 1;
    mConfig.memory.buffer = mMemory.data();
    mConfig.memorySize.size = mMemory.size();
    mConfig.angleUnit = 1;
    mConfig.sizeUnit = 2;
    std::snprintf(mConfig.environment, sizeof mConfig.environment, "%s", "dev");
    // The service's public key: the record {u32 modulus bytes, modulus, u32 exponent bytes,
    // exponent} read from the key setting's file.
    mPublicKey.clear();
    if (!mSettings.keyFile.empty()) {
        std::ifstream f(mSettings.keyFile, std::ios::binary);
        mPublicKey.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // A key file that is absent or empty leaves mPublicKey empty, and the package then gets a null
    // key. Starting goes on regardless.
    mConfig.publicKey = mPublicKey.empty() ? nullptr : mPublicKey.data();
    // The locator: "host:port" of the setting.
    mLocatorHost.clear();
    uint16_t port = 80;
    if (!mSettings.address.empty()) {
        // The last colon splits host from port: "host:8080" gives "host" and 8080. Without a colon
        // the whole text is the host and the port stays 80.
        size_t colon = mSettings.address.rfind(':');
        mLocatorHost = mSettings.address.substr(0, colon);
        if (colon != std::string::npos)
            port = uint16_t(std::atoi(mSettings.address.c_str() + colon + 1));
    }
    // The locator, the tick source and the screen size are all set before Initialize, so the
    // package starts with them in place.
    VastaAdClient3::XVastaAdClient::SetLocator(mLocatorHost.c_str(), port);
    VastaAdClient3::VastaSetTickSource(&InGameAdManager::ClientTickMs);
    mPackage->SetScreenInfo(w, h, 1);
    mPackage->Initialize(&mConfig);
    mStarted = true;
    return true;
}

void InGameAdManager::StartAdvertising(const char*)
{
    mSettings = AdServiceSettings::FromEnvironment();
    if (!ReserveMemory() || !StartAdManager()) {
        std::printf("ads: advertising disabled\n");
        return;
    }
    // The zone list may be null, in which case the closing message says "none".
    const AdManager::AdZoneConcrete* zones = mPackage->Zones();
    std::string seen;
    for (uint32_t z = 0; zones != nullptr && z < zones->ZoneCount(); ++z)
        seen += std::string(z ? ", " : "") + zones->ZoneName(z) + " (" + std::to_string(zones->ElementCount(z)) +
                " surfaces)";
    mPackage->EnterZone("RK3");
    // No connection notifier reports the network yet: a configured service counts as reachable.
    if (!mSettings.address.empty())
        OnConnectionStatus(2);
    // Until the world streamer reports its sections, the ad section counts as loaded at start.
    OnWorldSection(kAdWorldSection, true);
    std::printf("ads: zone(s) %s; %s\n", seen.empty() ? "none" : seen.c_str(),
                mSettings.address.empty() ? "no ad service configured"
                                          : ("ad service at " + mSettings.address +
                                             (mPublicKey.empty() ? " (no service key)" : ""))
                                                .c_str());
}

void InGameAdManager::StopAdvertising()
{
    if (!mStarted)
        return;
    // No frame follows: the shutdown's exchanges run on the wall clock from the frames' time on.
    EndFrameClock();
    const VastaAdClient3::VastaProcess& process = VastaAdClient3::Process();
    // Copied before Shutdown so that the message can tell the shutdown's share from the total: 5
    // updates here and 7 afterwards are printed as 7, with 2 of them at the run's end.
    const uint32_t updates = process.impressionUpdatesAnswered, records = process.impressionRecordsAnswered;
    // The package's shutdown leaves the zone, flushes the impressions still held (the last
    // flush period's) and closes the session, waiting (bounded) for the service's answers.
    Shutdown();
    if (mSettings.address.empty() || !mServiceAnswered)
        return;
    std::printf("ads: the ad service answered %u impression update(s) with %u impression record(s), %u of them "
                "with %u record(s) at the run's end\n",
                unsigned(process.impressionUpdatesAnswered), unsigned(process.impressionRecordsAnswered),
                unsigned(process.impressionUpdatesAnswered - updates),
                unsigned(process.impressionRecordsAnswered - records));
    std::fflush(stdout);
}

void InGameAdManager::OnConnectionStatus(int status)
{
    // Only 2 (connected) and 0 (disconnected) have an effect; other values leave everything as it
    // was.
    if (status == 2) {
        mNetworkStatus = 2;
        if (mEnabled && mStarted) {
            // Old frame marks are dropped before RegisterAll sets a fresh one, so a wait begun
            // under an earlier connection cannot run out in this one.
            mFirstDownloadMark = mRegistrationMark = 0;
            mPackage->RequestConnect(nullptr);
        }
        if (mWorldLoaded)
            RegisterAll();
    } else if (status == 0) {
        mNetworkStatus = 0;
        UnregisterAll();
        // Frees the registrations whose names are not in kSurfaces, which UnregisterAll leaves
        // behind. The media in mKept stay, but with mDownloaded empty no surface can claim them
        // until a new download is recorded.
        for (Registered& r : mRegistered)
            delete r.callback;
        mRegistered.clear();
        mDownloaded.clear();
        mPending.clear();
        mPhase = 0;
        mPackage->Disconnect(true, 0);
    }
}

void InGameAdManager::OnWorldSection(int section, bool loaded)
{
    if (section != kAdWorldSection)
        return;
    if (loaded) {
        // Remembered even when the network is not up, so that OnConnectionStatus(2) can register
        // the surfaces later.
        mWorldLoaded = true;
        if (mNetworkStatus == 2)
            RegisterAll();
    } else {
        mWorldLoaded = false;
        UnregisterAll();
        mPending.clear();
    }
}

// Passes now as true because these registrations are the ones the queue waits for; queued
// themselves, they would never settle.
void InGameAdManager::RegisterAll()
{
    for (int k = 0; k < kSurfaceCount; ++k)
        RegisterAdElement(kSurfaces[k], kDefaultOwner, DefaultRecord(kSurfaces[k], uint32_t(k + 1)), true);
    mPhase = 1;
    // A mark of 0 means that no wait is running, so a registration made before the first frame is
    // marked as frame 1.
    mRegistrationMark = mFrameCounter != 0 ? mFrameCounter : 1;
}

// Owners are ignored here: every registration of a listed name goes, whoever made it.
void InGameAdManager::UnregisterAll()
{
    for (int k = 0; k < kSurfaceCount; ++k)
        UnregisterAdElement(kSurfaces[k], 0, false);
    mPhase = 0;
}

// Phase 2 is final until the surfaces are unregistered, so later registrations do not unsettle it.
// In phase 1 each callback must have been marked as downloaded or have had a completion call; with
// 12 of 13 done the answer is still false. Phase 0 is never settled, so registrations made then
// are queued.
bool InGameAdManager::IsSettled() const
{
    if (mPhase == 2)
        return true;
    if (mPhase != 1)
        return false;
    for (const Registered& r : mRegistered)
        if (!r.callback->downloaded && r.callback->completeCount == 0)
            return false;
    return true;
}

void InGameAdManager::RegisterAdElement(const char* name, uint32_t key, const IGAAdElement* element, int)
{
    if (name == nullptr)
        return;
    // Goes through the queue when the surfaces are not settled. A null element gets a default
    // record with the owner's key as its ordinal.
    RegisterAdElement(name, key, element != nullptr ? *element : DefaultRecord(name, key), false);
}

void InGameAdManager::UnregisterAdElement(const char* name, uint32_t key) { UnregisterAdElement(name, key, true); }

void InGameAdManager::RegisterAdElement(const char* name, uint32_t owner, const IGAAdElement& record, bool now)
{
    if (!mEnabled || !mStarted || name == nullptr)
        return;
    if (!now && !IsSettled()) {
        mPending.push_back(Pending{name, owner, record});
        return;
    }
    auto* cb = new SKDAdElementCallback(this, record);
    // Listed before the package hears of it, so a callback made from inside RegisterElement
    // already finds its registration. The list owns the callback, and the owner number travels as
    // a pointer value that the callbacks cast back.
    mRegistered.push_back(Registered{bStringHash(name), name, owner, cb});
    mPackage->RegisterElement(name, cb, reinterpret_cast<void*>(uintptr_t(owner)));
}

void InGameAdManager::UnregisterAdElement(const char* name, uint32_t owner, bool byOwner)
{
    if (!mEnabled || !mStarted || name == nullptr)
        return;
    // A registration still in the queue is unknown to the package, so removing it from the queue
    // is enough.
    if (!IsSettled()) {
        for (size_t i = 0; i < mPending.size();)
            if ((!byOwner || mPending[i].owner == owner) && mPending[i].name == name)
                mPending.erase(mPending.begin() + std::ptrdiff_t(i));
            else
                ++i;
    }
    if (name[0] == '\0')
        return;
    uint32_t hash = bStringHash(name);
    // Without an owner, one call with a null callback stands for all registrations of the name;
    // with an owner, each match is unregistered by its own callback in the loop below.
    if (!byOwner)
        mPackage->UnregisterElement(name, nullptr, nullptr);
    for (size_t i = 0; i < mRegistered.size();) {
        Registered& r = mRegistered[i];
        if (r.nameHash == hash && (!byOwner || r.owner == owner)) {
            if (byOwner)
                mPackage->UnregisterElement(name, r.callback, reinterpret_cast<void*>(uintptr_t(owner)));
            // The callback is deleted only after the package has been told to let go of it. The
            // index stays put after an erase, as the next entry moves into its place.
            delete r.callback;
            mRegistered.erase(mRegistered.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    // The download records go as well, or a surface registered again under this name would make
    // RegisteredHolds count the old media as present.
    for (size_t i = 0; i < mDownloaded.size();)
        if (mDownloaded[i].nameHash == hash && (!byOwner || mDownloaded[i].owner == owner))
            mDownloaded.erase(mDownloaded.begin() + std::ptrdiff_t(i));
        else
            ++i;
}

void InGameAdManager::NoteFirstDownload()
{
    if (mFirstDownloadSeen || IsSettled())
        return;
    // The first request swaps the long wait of 500 frames since registration for the shorter one
    // of 100 frames since this download.
    mFirstDownloadSeen = true;
    mFirstDownloadMark = mFrameCounter != 0 ? mFrameCounter : 1;
    mRegistrationMark = 0;
}

// A download counts only while some registration has the same name hash; the owner is not
// compared.
bool InGameAdManager::RegisteredHolds(uint64_t assetId) const
{
    for (const Downloaded& d : mDownloaded) {
        if (d.assetId != assetId)
            continue;
        for (const Registered& r : mRegistered)
            if (r.nameHash == d.nameHash)
                return true;
    }
    return false;
}

const std::vector<uint8_t>* InGameAdManager::KeptMedia(uint64_t assetId) const
{
    auto it = mKept.find(assetId);
    return it != mKept.end() ? &it->second : nullptr;
}

void InGameAdManager::RecordDownload(const char* name, uint32_t owner, uint64_t assetId, const uint8_t* bytes,
                                     uint32_t size)
{
    mDownloaded.push_back(Downloaded{bStringHash(name), owner, assetId});
    // A surface that shares media passes null and 0, which adds a record but leaves the kept bytes
    // untouched.
    if (bytes != nullptr && size > 0)
        mKept[assetId].assign(bytes, bytes + size);
}

void InGameAdManager::Update(int32_t width, int32_t height)
{
    if (!mStarted)
        return;
    mPackage->SetViewSize(uint16_t(width), uint16_t(height));
    if (!mEnabled)
        return;
    ++mFrameCounter;
    // Surfaces the package has not asked about within 100 frames are no longer waited for. With
    // the mark at frame 40 this happens at frame 141. A surface that was asked about keeps its
    // wait until its download completes.
    if (mFirstDownloadMark != 0 && mFrameCounter - mFirstDownloadMark > 100) {
        for (Registered& r : mRegistered)
            if (r.callback->shouldDownloadCount == 0)
                r.callback->downloaded = 1;
        mFirstDownloadMark = 0;
    }
    // Reached only if no download request has cleared the mark: 500 frames after registration all
    // surfaces are passed, so an unanswering service cannot hold the queue for good. A mark of 1
    // runs out at frame 502.
    if (mRegistrationMark != 0 && mFrameCounter - mRegistrationMark > 500) {
        if (mFirstDownloadMark == 0)
            for (Registered& r : mRegistered)
                r.callback->downloaded = 1;
        mRegistrationMark = 0;
    }
    // Comes before the settling check so that a session opened by now is already counted when the
    // message below depends on it.
    ReportService();
    if (mPhase == 1 && IsSettled()) {
        mPhase = 2;
        if (!mSettledReported && mServiceAnswered) {
            mSettledReported = true;
            std::printf("ads: %zu surface(s) of zone RK3 given their media (%zu kept download(s)); %u texture(s) of the city "
                        "show them\n",
                        mDownloaded.size(), mKept.size(), unsigned(mTexturesPlaced));
            std::fflush(stdout);
        }
        // The queue is moved to a local list first, so anything that touches mPending during these
        // registrations cannot disturb the loop.
        std::vector<Pending> pending;
        pending.swap(mPending);
        for (const Pending& p : pending)
            RegisterAdElement(p.name.c_str(), p.owner, p.record, true);
    }
    // A fixed-frame run ticks the client on every frame and waits for the exchange that tick
    // started, so the frame an exchange lands on does not depend on the machine's speed.
    const bool stepped = host::IsSoundClockStepped();
    mPackage->SetTickEveryUpdate(stepped);
    mPackage->Update();
    if (stepped)
        AwaitExchange();
}

void InGameAdManager::AwaitExchange()
{
    VastaAdClient3::CNetworkManager* network = VastaAdClient3::CNetworkManager::Instance();
    // One timeout ends the waiting for good, so a slow service costs the run a single delay and
    // not one on each frame.
    if (mAwaitGivenUp || network == nullptr)
        return;
    // Connecting (1), connected with a request to send (2), sending (3) or receiving (4), a
    // request whose connection waits for its server's address, or looking a server's name up. A
    // refused connection goes back to 0 at once. The lookup runs on its own thread and may end
    // after the tick held the request back but before this look at it: the request still waits
    // for the tick that connects it, or the exchange would start a frame later on a loaded machine.
    auto busy = [network] {
        // A request in state 0 that is not waiting for an address does not count as busy, so a
        // refused connection ends the loop.
        const uint32_t state = network->ConnectionState();
        return network->LookupPending() ||
               (network->CurrentRequest() != nullptr &&
                (state == 1 || state == 2 || state == 3 || state == 4 || network->WaitingForAddress()));
    };
    // Measured on the running clock, since the stepped clock that ClientTickMs reads during frames
    // cannot time a wait within one frame.
    const uint64_t deadline = host::NowNanoseconds() + kAwaitNs;
    while (busy()) {
        if (host::NowNanoseconds() >= deadline) {
            mAwaitGivenUp = true;
            std::printf("ads: the ad service at %s took more than %u ms over one exchange; the run no longer waits for "
                        "it\n",
                        mSettings.address.c_str(), unsigned(kAwaitNs / 1000000u));
            std::fflush(stdout);
            return;
        }
        host::SleepMs(1);
        network->Tick();
    }
}

void InGameAdManager::ReportService()
{
    if (mSettings.address.empty() || mServiceAnswered)
        return;
    if (VastaAdClient3::XVastaAdClient::Instance() == nullptr)
        return;
    namespace State = VastaAdClient3::ClientState;
    const int32_t state = VastaAdClient3::XVastaAdClient::GetClientState();
    // Any of these four states shows that a session was opened. The check stands before the
    // failure test, so a service already reported as failing can still be reported as open later.
    if (!mServiceAnswered && (state == State::kSessionOpen || state == State::kZoneEnterSent ||
                              state == State::kZoneEntered || state == State::kRunning)) {
        mServiceAnswered = true;
        std::printf("ads: a session is open with the ad service at %s (ad frame %u)\n", mSettings.address.c_str(),
                    unsigned(mFrameCounter));
        std::fflush(stdout);
        return;
    }
    if (mServiceFailed || mServiceAnswered)
        return;
    // The client failed to locate the service or to open a session, or the network manager has
    // connected again and again without a session: a service that is down refuses or drops every
    // connection, and the manager goes on trying on later frames (one that answers opens the
    // session on its first or second connection). Said here only once.
    const VastaAdClient3::CNetworkManager* network = VastaAdClient3::CNetworkManager::Instance();
    const uint32_t connects = network != nullptr ? network->ConnectCount() : 0;
    constexpr uint32_t kConnectsWithoutSession = 4;
    // An error state is reported at once; otherwise three connections without a session stay
    // silent and the fourth brings the message.
    if (state == State::kFailed || connects >= kConnectsWithoutSession) {
        mServiceFailed = true;
        const std::string why = state == State::kFailed
                                    ? "the ad client's error " + std::to_string(VastaAdClient3::XVastaAdClient::GetClientLastError())
                                    : std::to_string(connects) + " connections without an answer";
        std::printf("ads: the ad service at %s does not answer (%s); the city plays on without ads\n",
                    mSettings.address.c_str(), why.c_str());
        std::fflush(stdout);
    }
}

std::string InGameAdManager::Describe() const
{
    char text[160];
    std::snprintf(text, sizeof text, "ads: %zu surface registration(s), %zu pending, %zu download(s), phase %d",
                  mRegistered.size(), mPending.size(), mDownloaded.size(), mPhase);
    return text;
}

// The game's ad manager fills both seams at program start.
namespace {
InGameAdManager* gInGameAds = nullptr;
// The constructor does the work during static initialization. One object fills both seams, so
// calls through either act on the same registrations.
struct InGameAdsInstaller {
    InGameAdsInstaller()
    {
        // Never destroyed: the package it drives is a function-local static that may be gone
        // first at exit, so nothing runs against it then.
        gInGameAds = new InGameAdManager;
        Seam<IAds>::Install(gInGameAds);
        Seam<IGAManager>::Install(gInGameAds);
    }
} gInGameAdsInstaller;
} // namespace
