#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaProcess.h"
#include "packages/adclient/VastaZone.h"
#include "packages/adclient/XVastaAdClient.h"

#include "ads/AdLoopbackServer.h"

#include "host/Clock.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

using namespace VastaAdClient3;
using adserver::Body;

namespace {

const adserver::KeyPair& ClientKeys()
{
    static adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    return keys;
}

std::string ClientSha1(const std::string& s)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(d), n);
}

// One texture place with one order of one asset.
std::string ClientInventory(const std::string& media, uint16_t rotation = 1)
{
    Body element;
    element.U32(38, 501).String(39, "ADS_BBS_01_D").U32(11, 6).U16(40, rotation).U32List(36, {9001}).U8(46, 1);
    Body asset;
    asset.U32(5, 9001).U32(21, 7001).U32(11, 6).String(12, "/media/bbs.dds").Blob(4, ClientSha1(media));
    asset.U32(7, uint32_t(media.size())).U32(6, 10000).U64(2, 0xFFFFFFFFFFull);
    Body order;
    order.U32(19, 3001).U16(1, 1).U32(3, 0).Sub(222, asset);
    Body inv;
    inv.U16(37, 1).U16(85, 1).Sub(221, element).Sub(227, order);
    return inv.Bytes();
}

class RecordingSubscriber : public XVastaAdClientSubscriber {
public:
    using XVastaAdClientSubscriber::XVastaAdClientSubscriber;
    bool MediaDownloadComplete(const uint8_t* bytes, uint32_t size, uint32_t type, uint32_t assetId) override
    {
        media.assign(reinterpret_cast<const char*>(bytes != nullptr ? bytes : reinterpret_cast<const uint8_t*>("")),
                     size);
        mediaType = type;
        deliveredAsset = assetId;
        ++deliveries;
        return true;
    }
    bool ShouldDownload(uint32_t id) override
    {
        asked.push_back(id);
        return XVastaAdClientSubscriber::ShouldDownload(id);
    }
    std::string media;
    uint32_t mediaType = 0, deliveredAsset = 0;
    int deliveries = 0;
    std::vector<uint32_t> asked;
};

class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/adclient-XXXXXX";
        folder = ::mkdtemp(tmpl);
        XVastaAdClient::SetCacheFolder(folder.c_str());
        CVastaCacheSystem::SetMinimumFreeSpace(0);
    }
    void TearDown() override
    {
        if (XVastaAdClient::Instance() != nullptr)
            XVastaAdClient::Instance()->Shutdown(true, 200);
        XVastaAdClient::SetCacheFolder(nullptr);
        XVastaAdClient::SetLocator(nullptr, 80);
        CVastaCacheSystem::SetMinimumFreeSpace(0x40000000ull);
        std::filesystem::remove_all(folder);
    }
    XVastaAdClient* Start(adserver::AdServer& server, uint32_t flushPeriod = 0)
    {
        XVastaAdClient::SetLocator("localhost", server.Port());
        init.skuName = "qv_skd_nightrun_pc";
        init.skuVersion = "0.0";
        init.publicKey = server.Keys().publicBlob.data();
        init.flushPeriod = flushPeriod;
        return XVastaAdClient::Initialize(&init);
    }
    // Updates every 2 ms until the condition holds or 30 s pass (far above an exchange with a
    // loopback service, even on a loaded machine); each frame runs `frame` first.
    bool Pump(const std::function<bool()>& done, const std::function<void()>& frame = nullptr, int maxMs = 30000)
    {
        auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(maxMs))
                return false;
            if (frame)
                frame();
            if (XVastaAdClient::Instance() != nullptr)
                XVastaAdClient::Instance()->Update(0);
            host::SleepMs(2);
        }
        return true;
    }
    static size_t BlockCount(adserver::AdServer& server, uint8_t block)
    {
        size_t n = 0;
        for (auto& r : server.Received())
            n += r.block == block ? 1 : 0;
        return n;
    }
    std::string folder;
    InitStruct init;
};

} // namespace

TEST_F(ClientFixture, EnteringAZoneBeforeTheSessionLocatesOpensAndEnters)
{
    adserver::AdServer server(ClientKeys());
    const std::string media(3000, 'M');
    server.inventoryFields = ClientInventory(media);
    server.media["/media/bbs.dds"] = media;
    XVastaAdClient* client = Start(server);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetState(), ClientState::kInitialised);
    EXPECT_EQ(client->EnterZone("RK3"), 0u);
    EXPECT_EQ(client->GetState(), ClientState::kZoneBeforeLocate);
    ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kRunning; }));
    auto received = server.Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0].path, "/adsrv/5/locateService");
    EXPECT_EQ(received[1].path, "/adsrv/5/openSession");
    EXPECT_EQ(received[2].path, "/adsrv/5/enterZone");
    EXPECT_TRUE(received[1].signatureValid);
    EXPECT_TRUE(received[2].signatureValid);
    EXPECT_EQ(Process().sessionId, 9u);
    CVastaZoneManager* zone = client->CurrentZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->AdObjectCount(), 1u);
    EXPECT_EQ(zone->AssetCount(), 2u); // the default asset first
    EXPECT_EQ(zone->Asset(0)->assetId, 0u);
    EXPECT_TRUE(zone->Confirmed());

    // A place of that name gets the media, is measured and reported.
    RecordingSubscriber sub("ads_bbs_01_d");
    EXPECT_EQ(sub.Owner(), zone->AdObject(0));
    auto frame = [&] {
        VastaMeasurement m;
        m.sizeUnit = 1;
        m.angleUnit = 0;
        m.visible = 1;
        m.viewWidth = 1280;
        m.viewHeight = 720;
        m.size = 20000;
        m.angle = 0.8f;
        sub.SetMeasurement(m);
    };
    ASSERT_TRUE(Pump([&] { return sub.deliveries > 0; }, frame));
    EXPECT_EQ(sub.media, media);
    EXPECT_EQ(sub.mediaType, 6u);
    EXPECT_EQ(sub.deliveredAsset, 9001u);
    EXPECT_EQ(sub.asked, (std::vector<uint32_t>{9001}));
    // Some impression time, then the report.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    Pump([&] { return std::chrono::steady_clock::now() > until; }, frame);
    EXPECT_EQ(sub.Result(), MeasureResult::kCounted);
    EXPECT_EQ(client->FlushImpressions(), 0u);
    ASSERT_TRUE(Pump([&] { return BlockCount(server, 211) == 1; }, frame));
    adserver::HttpRequest report;
    for (auto& r : server.Received())
        if (r.block == 211)
            report = r;
    EXPECT_TRUE(report.signatureValid);
    bool sawImpression = false;
    for (auto& f : report.fields) {
        if (f.tag != 223)
            continue;
        std::vector<adserver::Field> inner;
        ASSERT_TRUE(adserver::DecodeFields(f.value, &inner));
        ASSERT_EQ(f.value.size(), 46u);
        if (inner[0].Number() == 1) {
            sawImpression = true;
            EXPECT_EQ(inner[1].Number(), 501u);  // inventory element
            EXPECT_EQ(inner[2].Number(), 7001u); // creative
            EXPECT_GT(inner[3].Number(), 50u);   // milliseconds of impression time
            EXPECT_EQ(inner[6].Number(), 174u);  // average size
        }
    }
    EXPECT_TRUE(sawImpression);
    // The media was kept in the cache.
    ASSERT_NE(CVastaCacheSystem::Instance(), nullptr);
    EXPECT_TRUE(CVastaCacheSystem::Instance()->Cache().Contains(7001));
    EXPECT_EQ(client->Shutdown(true, 2000), 0u);
    EXPECT_EQ(XVastaAdClient::Instance(), nullptr);
    EXPECT_EQ(BlockCount(server, 209), 1u); // the session was closed
}

TEST_F(ClientFixture, MediaSeenBeforeComesFromTheCache)
{
    const std::string media(5000, 'C');
    {
        adserver::AdServer server(ClientKeys());
        server.inventoryFields = ClientInventory(media);
        server.media["/media/bbs.dds"] = media;
        XVastaAdClient* client = Start(server);
        client->EnterZone("RK3");
        RecordingSubscriber* sub = nullptr;
        ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kRunning; }));
        sub = new RecordingSubscriber("ADS_BBS_01_D");
        ASSERT_TRUE(Pump([&] { return sub->deliveries > 0; }));
        delete sub;
        client->Shutdown(true, 1000);
    }
    adserver::AdServer server(ClientKeys());
    server.inventoryFields = ClientInventory(media); // no media served this time
    XVastaAdClient* client = Start(server);
    client->EnterZone("RK3");
    ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kRunning; }));
    RecordingSubscriber sub("ADS_BBS_01_D");
    ASSERT_TRUE(Pump([&] { return sub.deliveries > 0; }));
    EXPECT_EQ(sub.media, media);
    EXPECT_EQ(sub.asked, (std::vector<uint32_t>{7001})); // asked with the creative id: cached
    for (auto& r : server.Received())
        EXPECT_NE(r.method, "GET");
}

TEST_F(ClientFixture, UpdateTwiceWithinAMillisecondDoesNothing)
{
    adserver::AdServer server(ClientKeys());
    host::UseManualClock(1'000'000'000ull);
    XVastaAdClient* client = Start(server);
    host::AdvanceManualClock(16'000'000ull);
    EXPECT_EQ(client->Update(0), 0u);
    EXPECT_EQ(client->GetState(), ClientState::kLocateSent);
    EXPECT_EQ(client->Update(0), 209u);
    host::AdvanceManualClock(1'000'000ull);
    EXPECT_EQ(client->Update(0), 209u); // one millisecond is still too soon
    host::AdvanceManualClock(1'000'000ull);
    EXPECT_NE(client->Update(0), 209u);
    // A positive mode skips the check.
    EXPECT_NE(client->Update(1), 209u);
    host::SetClockSource(nullptr);
    client->Shutdown(true, 100);
}

TEST_F(ClientFixture, ZoneNamesOfTheSessionGateEnterAndExit)
{
    adserver::AdServer server(ClientKeys());
    server.zones = {"RK3", "Other"};
    XVastaAdClient* client = Start(server);
    ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kSessionOpen; }));
    EXPECT_EQ(client->AllowedZoneCount(), 2u);
    EXPECT_EQ(client->EnterZone("Unknown"), 300u);
    EXPECT_EQ(client->EnterZone("other"), 0u);
    EXPECT_EQ(client->FlushImpressions(), 207u); // not running yet
    ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kRunning; }));
    EXPECT_EQ(client->ExitZone("Other"), 0u);
    ASSERT_TRUE(Pump([&] { return client->ZoneCount() == 0; }));
    EXPECT_EQ(client->CurrentZone(), nullptr);
    EXPECT_EQ(client->GetState(), ClientState::kRunning);
    EXPECT_EQ(BlockCount(server, 207), 1u);
}

TEST_F(ClientFixture, WithoutZoneNamesAnyZoneEntersButCannotBeExited)
{
    adserver::AdServer server(ClientKeys());
    server.zones = {};
    XVastaAdClient* client = Start(server);
    EXPECT_EQ(client->EnterZone("Anything"), 0u);
    ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kRunning; }));
    EXPECT_EQ(client->ExitZone("Anything"), 300u);
    EXPECT_EQ(client->ExitZone("Missing"), 210u);
}

TEST_F(ClientFixture, TheServiceCanShutTheClientDown)
{
    adserver::AdServer server(ClientKeys());
    server.configFlags = 0x1;
    XVastaAdClient* client = Start(server);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(Pump([&] { return XVastaAdClient::Instance() == nullptr; }));
    EXPECT_EQ(XVastaAdClient::GetClientState(), 0);
    EXPECT_EQ(XVastaAdClient::GetClientLastError(), 200u);
    EXPECT_EQ(BlockCount(server, 203), 0u); // no session was opened
}

TEST_F(ClientFixture, InitializingTwiceAnswersTheFirstClient)
{
    adserver::AdServer server(ClientKeys());
    XVastaAdClient* first = Start(server);
    XVastaAdClient* second = XVastaAdClient::Initialize(&init);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetLastError(), 201u);
    EXPECT_EQ(XVastaAdClient::SetCustomMemoryFunctions(nullptr, nullptr), 201u);
}

TEST_F(ClientFixture, InitStructFaultsLeaveTheClientFailed)
{
    uint8_t key[12] = {1, 0, 0, 0, 0x55, 1, 0, 0, 0, 3, 0, 0};
    struct {
        const char* sku;
        const char* version;
        const uint8_t* key;
        uint32_t code;
    } cases[] = {{"", "1", key, 203}, {"s", nullptr, key, 204}, {"s", "1", nullptr, 205}, {"s", "1", key, 0}};
    for (auto& c : cases) {
        InitStruct i;
        i.skuName = c.sku;
        i.skuVersion = c.version;
        i.publicKey = c.key;
        XVastaAdClient* client = XVastaAdClient::Initialize(&i);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->GetLastError(), c.code);
        EXPECT_EQ(client->GetState(), c.code == 0 ? ClientState::kInitialised : ClientState::kFailed);
        if (c.code != 0) {
            EXPECT_EQ(client->Update(0), 207u);
        }
        client->Shutdown(true, 50);
        EXPECT_EQ(XVastaAdClient::Instance(), nullptr);
    }
}

TEST_F(ClientFixture, ShutdownWaitingOnASilentServiceEndsAtItsTimeOut)
{
    adserver::AdServer server(ClientKeys(), [](adserver::AdServer& s, const adserver::HttpRequest& q) {
        adserver::Reply r = adserver::DefaultReply(s, q);
        r.silence = q.block == 209;
        return r;
    });
    XVastaAdClient* client = Start(server);
    ASSERT_TRUE(Pump([&] { return client->GetState() == ClientState::kSessionOpen; }));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(client->Shutdown(true, 300), 0u);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 290.0);
    // It ends at the 300 ms asked for, not at the 10 s the shutdown waits at most: a bound far
    // above the time asked (a loaded machine's rounds run late), far below the cap.
    EXPECT_LT(ms, 8000.0);
    EXPECT_EQ(XVastaAdClient::Instance(), nullptr);
}

TEST(AdObjectMeasure, TexturesScaleAndCountAgainstTheThresholds)
{
    struct Case {
        uint32_t sizeUnit, angleUnit;
        uint32_t size;
        float angle;
        uint32_t result;
        bool counted;
        uint32_t bestSize;
    } cases[] = {
        {1, 0, 20000, 0.8f, MeasureResult::kCounted, true, 174},
        {1, 0, 20000, 0.5f, MeasureResult::kSeen, false, 174},
        {0, 0, 200, 0.8f, MeasureResult::kCounted, true, 174},
        {0, 0, 1358, 0.8f, MeasureResult::kNotSeen, false, 0}, // beyond the diagonal limit 1357
        {1, 2, 20000, 361.0f, MeasureResult::kNotSeen, false, 0},
        {1, 2, 20000, 30.0f, MeasureResult::kCounted, true, 174},
        {1, 1, 20000, 7.0f, MeasureResult::kNotSeen, false, 0},
    };
    for (const Case& c : cases) {
        CVastaAdObject object(CVastaAdObject::kTexture, "ADS_BBS_01_D", nullptr);
        XVastaAdClientSubscriber sub("ADS_BBS_01_D");
        VastaMeasurement m;
        m.sizeUnit = c.sizeUnit;
        m.angleUnit = c.angleUnit;
        m.visible = 1;
        m.viewWidth = 1280;
        m.viewHeight = 720;
        m.size = c.size;
        m.angle = c.angle;
        sub.SetMeasurement(m);
        VastaMeasurement best{};
        EXPECT_EQ(object.Measure(&sub, best), c.counted) << c.size << " " << c.angle;
        EXPECT_EQ(sub.Result(), c.result) << c.size << " " << c.angle;
        EXPECT_EQ(best.size, c.bestSize) << c.size << " " << c.angle;
        EXPECT_EQ(object.GetLastError(), c.result == MeasureResult::kNotSeen ? 410u : 0u);
    }
}

TEST(AdObjectMeasure, TheLargerPlaceAndTheNearerSoundWin)
{
    CVastaAdObject texture(CVastaAdObject::kTexture, "T", nullptr);
    XVastaAdClientSubscriber a("T1"), b("T2");
    VastaMeasurement m;
    m.visible = 1;
    m.viewWidth = 1280;
    m.viewHeight = 720;
    m.size = 300;
    m.angle = 0.9f;
    a.SetMeasurement(m);
    m.size = 500;
    m.angle = 0.7f;
    b.SetMeasurement(m);
    VastaMeasurement best{};
    texture.Measure(&a, best);
    texture.Measure(&b, best);
    double scale = 1280.0 / std::sqrt(1280.0 * 1280 + 720.0 * 720);
    EXPECT_EQ(best.size, uint32_t(500 * float(scale)));
    for (int order = 0; order < 2; ++order) {
        CVastaAdObject audio(CVastaAdObject::kAudio, "S", nullptr);
        XVastaAdClientSubscriber near("S1"), far("S2");
        VastaMeasurement s;
        s.audible = 1;
        s.falloff = 0.3f;
        near.SetMeasurement(s);
        s.falloff = 0.7f;
        far.SetMeasurement(s);
        VastaMeasurement loudest{};
        audio.Measure(order == 0 ? &near : &far, loudest);
        audio.Measure(order == 0 ? &far : &near, loudest);
        EXPECT_FLOAT_EQ(loudest.falloff, 0.3f);
    }
}

TEST(AdSubscriberDefaults, MediaIsNeverWrittenToAFile)
{
    char tmpl[] = "/tmp/adsub-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        XVastaAdClientSubscriber sub("../../etc/ADS_X");
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_TRUE(sub.MediaDownloadComplete(bytes, 4, 6, 9001));
        EXPECT_FALSE(sub.ShouldDownload(0));
        EXPECT_EQ(sub.GetLastError(), 500u);
        EXPECT_TRUE(sub.ShouldDownload(5));
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}
