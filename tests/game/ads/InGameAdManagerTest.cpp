#include "game/ads/InGameAdManager.h"

#include "packages/adclient/NetworkManager.h"
#include "packages/adclient/VastaCache.h"
#include "packages/adclient/XVastaAdClient.h"

#include "ads/AdLoopbackServer.h"

#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// The name service as this test program sees it: the system's lookup, held back while a test
// keeps the gate shut (a name server that answers late). Bounded, so a broken test cannot hang.
std::mutex gLookupLock;
std::condition_variable gLookupOpened;
bool gLookupHeld = false;

void HoldLookups(bool held)
{
    {
        std::lock_guard<std::mutex> g(gLookupLock);
        gLookupHeld = held;
    }
    gLookupOpened.notify_all();
}

} // namespace

extern "C" int getaddrinfo(const char* name, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    {
        std::unique_lock<std::mutex> hold(gLookupLock);
        gLookupOpened.wait_for(hold, std::chrono::seconds(30), [] { return !gLookupHeld; });
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Lookup system = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return system != nullptr ? system(name, service, hints, result) : EAI_FAIL;
}

namespace {

std::string GameAdSha1(const std::string& s)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(d), n);
}

// Three surfaces served the same creative.
std::string GameAdInventory(const std::string& media)
{
    adserver::Body inv;
    const char* names[] = {"ADS_BBS_01_D", "ADS_KANDN_01_D", "ADS_KANDN_02_D"};
    inv.U16(37, 3).U16(85, 1);
    for (uint32_t i = 0; i < 3; ++i) {
        adserver::Body e;
        e.U32(38, 100 + i).String(39, names[i]).U32(11, 6).U16(40, 1).U32List(36, {9001}).U8(46, 1);
        inv.Sub(221, e);
    }
    adserver::Body asset, order;
    asset.U32(5, 9001).U32(21, 7001).U32(11, 6).String(12, "/media/shared.dds").Blob(4, GameAdSha1(media));
    asset.U32(7, uint32_t(media.size())).U32(6, 10000).U64(2, 0xFFFFFFFFFFull);
    order.U32(19, 1).U16(1, 1).Sub(222, asset);
    inv.Sub(227, order);
    return inv.Bytes();
}

struct GameAdFixture : ::testing::Test {
    void SetUp() override
    {
        char tmpl[] = "/tmp/gameads-XXXXXX";
        folder = ::mkdtemp(tmpl);
        VastaAdClient3::XVastaAdClient::SetCacheFolder(folder.c_str());
        VastaAdClient3::CVastaCacheSystem::SetMinimumFreeSpace(0);
    }
    void TearDown() override
    {
        VastaAdClient3::XVastaAdClient::SetCacheFolder(nullptr);
        VastaAdClient3::XVastaAdClient::SetLocator(nullptr, 80);
        VastaAdClient3::CVastaCacheSystem::SetMinimumFreeSpace(0x40000000ull);
        std::filesystem::remove_all(folder);
    }
    AdServiceSettings Settings(adserver::AdServer& server)
    {
        AdServiceSettings s;
        s.address = "localhost:" + std::to_string(server.Port());
        s.keyFile = folder + "/service.key";
        std::ofstream f(s.keyFile, std::ios::binary);
        f.write(reinterpret_cast<const char*>(server.Keys().publicBlob.data()),
                std::streamsize(server.Keys().publicBlob.size()));
        return s;
    }
    bool Pump(InGameAdManager& m, const std::function<bool()>& done)
    {
        auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            m.Update(1280, 720);
            host::SleepMs(2);
        }
        return done();
    }
    // A run of fixed frames (the sound clock stepped, as --fixed-frames makes it) of the game's
    // ad manager against the service; what it printed. With `lateLookup` the client's first name
    // lookup (the locator's) answers only once the frame's tick has held the locate request back
    // for it, and ends before the frame looks whether an exchange is still under way.
    std::string FixedFrameRun(adserver::AdServer& server, bool lateLookup, int frames, bool* endedLate)
    {
        const std::string cache = folder + (lateLookup ? "/late" : "/prompt");
        std::filesystem::create_directories(cache);
        VastaAdClient3::XVastaAdClient::SetCacheFolder(cache.c_str());
        host::SetSoundClockStepped(true);
        AdManager::AdManagerConcrete package;
        InGameAdManager m(&package);
        m.Configure(Settings(server));
        testing::internal::CaptureStdout();
        gGameThread = std::this_thread::get_id();
        gLookupEndedLate = false;
        if (lateLookup) {
            HoldLookups(true);
            gEndLookupAtNextLook = true;
            host::SetClockSource(&LateLookupClock);
        }
        if (m.ReserveMemory() && m.StartAdManager()) {
            package.EnterZone("RK3");
            m.OnConnectionStatus(2);
            m.OnWorldSection(24000, true);
            for (int f = 0; f < frames; ++f) {
                host::AdvanceSoundClock(16666667);
                m.Update(1280, 720);
            }
        }
        host::SetClockSource(nullptr);
        gEndLookupAtNextLook = false;
        HoldLookups(false);
        host::SetSoundClockStepped(false);
        m.Shutdown();
        *endedLate = gLookupEndedLate;
        return testing::internal::GetCapturedStdout();
    }
    static uint64_t SteadyNs()
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    // The program's clock, which the frame reads once its package has ticked: the first time the
    // game thread reads it while the client's current request waits unconnected for the held
    // lookup, the lookup is let go and the clock answers only once it has ended.
    static uint64_t LateLookupClock()
    {
        VastaAdClient3::CNetworkManager* network = VastaAdClient3::CNetworkManager::Instance();
        if (gEndLookupAtNextLook.load() && std::this_thread::get_id() == gGameThread && network != nullptr &&
            network->CurrentRequest() != nullptr && network->ConnectionState() == 0 && network->LookupPending()) {
            gEndLookupAtNextLook = false;
            HoldLookups(false);
            const auto start = std::chrono::steady_clock::now();
            while (network->LookupPending() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gLookupEndedLate = !network->LookupPending();
        }
        return SteadyNs();
    }
    static inline std::atomic<bool> gEndLookupAtNextLook{false};
    static inline std::thread::id gGameThread;
    static inline bool gLookupEndedLate = false;
    static size_t Gets(adserver::AdServer& server)
    {
        size_t n = 0;
        for (auto& r : server.Received())
            n += r.method == "GET" ? 1 : 0;
        return n;
    }
    std::string folder;
};

} // namespace

TEST(GameAds, ZoneTextHoldsTheThirteenSurfaces)
{
    std::string text = InGameAdManager::ZoneText();
    EXPECT_EQ(text.substr(0, 7), "\t\t\tRK3=");
    EXPECT_EQ(text.substr(text.size() - 4), "\n\t\t\t");
    EXPECT_NE(text.find("ADS_BBS_01_D,ADS_KANDN_01_D,"), std::string::npos);
    EXPECT_NE(text.find(",ADS_TMOBILE_02_D\n"), std::string::npos);
}

TEST(GameAds, WithoutAServiceNothingConnectsAndRegistrationsWait)
{
    AdManager::AdManagerConcrete package;
    InGameAdManager m(&package);
    m.Configure(AdServiceSettings{});
    ASSERT_TRUE(m.ReserveMemory());
    ASSERT_TRUE(m.StartAdManager());
    ASSERT_NE(package.Zones(), nullptr);
    EXPECT_EQ(package.Zones()->ZoneCount(), 1u);
    EXPECT_EQ(package.Zones()->ElementCount(0), 13u);
    package.EnterZone("RK3");
    m.OnWorldSection(24000, true); // no network: nothing registers
    EXPECT_TRUE(m.RegisteredEntries().empty());
    m.OnConnectionStatus(2);
    EXPECT_EQ(m.RegisteredEntries().size(), 13u);
    EXPECT_EQ(m.Phase(), 1);
    // A placed element reported while the registrations have not settled waits.
    IGAAdElement placed;
    placed.name = "ADS_TMOBILE_01_D";
    m.RegisterAdElement("ADS_TMOBILE_01_D", 77, &placed, 0);
    EXPECT_EQ(m.PendingEntries().size(), 1u);
    EXPECT_EQ(m.RegisteredEntries().size(), 13u);
    // Surfaces that never get media are released by the 500-frame limit; the waiting one follows.
    for (int i = 0; i < 502; ++i)
        m.Update(1280, 720);
    EXPECT_EQ(m.Phase(), 2);
    EXPECT_TRUE(m.PendingEntries().empty());
    EXPECT_EQ(m.RegisteredEntries().size(), 14u);
    EXPECT_EQ(package.GetState(), 1u); // never connected
    // Losing the network unregisters everything.
    m.OnConnectionStatus(0);
    EXPECT_TRUE(m.RegisteredEntries().empty());
    EXPECT_EQ(package.Pool()->UsedCount(), 0u);
    EXPECT_EQ(m.Phase(), 0);
    m.Shutdown();
}

TEST_F(GameAdFixture, SurfacesServedTheSameAssetDownloadItOnce)
{
    const std::string media(6000, 'S');
    adserver::AdServer server(adserver::MakeKeyPair(1024));
    server.inventoryFields = GameAdInventory(media);
    server.media["/media/shared.dds"] = media;
    // A read-only (here: empty) media cache, so every surface asks for its media by asset id.
    VastaAdClient3::CVastaCacheSystem::SetMinimumFreeSpace(~0ull);
    AdManager::AdManagerConcrete package;
    InGameAdManager m(&package);
    m.Configure(Settings(server));
    ASSERT_TRUE(m.ReserveMemory());
    ASSERT_TRUE(m.StartAdManager());
    package.EnterZone("RK3");
    m.OnConnectionStatus(2);
    m.OnWorldSection(24000, true);
    auto downloadsOf = [&](uint64_t asset) {
        size_t n = 0;
        for (auto& d : m.DownloadedEntries())
            n += d.assetId == asset ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(Pump(m, [&] { return downloadsOf(9001) == 3; }));
    EXPECT_EQ(Gets(server), 1u);
    ASSERT_NE(m.KeptMedia(9001), nullptr);
    EXPECT_EQ(std::string(m.KeptMedia(9001)->begin(), m.KeptMedia(9001)->end()), media);
    ASSERT_TRUE(Pump(m, [&] { return m.Phase() == 2; }));
    // A surface placed later takes the texture already made and asks for no download.
    m.UnregisterAdElement("ADS_KANDN_02_D", 1, true);
    IGAAdElement placed;
    placed.name = "ADS_KANDN_02_D";
    m.RegisterAdElement("ADS_KANDN_02_D", 5, &placed, 0);
    const SKDAdElementCallback* late = nullptr;
    for (auto& r : m.RegisteredEntries())
        if (r.owner == 5)
            late = r.callback;
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(Pump(m, [&] { return late->shouldDownloadCount > 0; }));
    EXPECT_EQ(late->downloaded, 1);
    EXPECT_EQ(late->assetId, 9001u);
    bool recorded = false;
    for (auto& d : m.DownloadedEntries())
        recorded = recorded || (d.owner == 5 && d.assetId == 9001);
    EXPECT_TRUE(recorded);
    EXPECT_EQ(Gets(server), 1u);
    m.Shutdown();
    EXPECT_EQ(VastaAdClient3::XVastaAdClient::Instance(), nullptr);
}

TEST_F(GameAdFixture, AFixedFrameRunOpensItsSessionOnTheSameFrameWhenTheNameLookupAnswersLate)
{
    // The locator's name is looked up on a thread of its own while the first frame's tick sends
    // the locate request. A run of fixed frames waits for that lookup and for the connection it
    // holds back, so the session opens on the same frame however late the lookup answers.
    adserver::AdServer server(adserver::MakeKeyPair(1024));
    ASSERT_NE(server.Port(), 0);
    bool late = false;
    const std::string prompt = FixedFrameRun(server, false, 8, &late);
    const std::string opened = "ads: a session is open with the ad service at localhost:" +
                               std::to_string(server.Port()) + " (ad frame ";
    ASSERT_NE(prompt.find(opened), std::string::npos) << prompt;
    const std::string delayed = FixedFrameRun(server, true, 8, &late);
    ASSERT_TRUE(late) << "the lookup did not end between the frame's tick and its look at the exchange";
    EXPECT_EQ(delayed, prompt);
    EXPECT_EQ(VastaAdClient3::XVastaAdClient::Instance(), nullptr);
}
