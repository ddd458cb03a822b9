/*
 * Runs the ad client against a loopback ad server and checks which asset a place delivers to its
 * subscribers, and when. RotationRun fills the server with an inventory, starts the client on a
 * manual clock and undoes its settings at the end. The tests then step frames: each one reports
 * measurements, moves game time on by 16 ms and updates the client, while the server answers in
 * real time. The client is reached through one static instance, so one run has to end before
 * another begins.
 */
#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaZone.h"
#include "packages/adclient/XVastaAdClient.h"

#include "ads/AdLoopbackServer.h"

#include "host/Clock.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace VastaAdClient3;

namespace {

// Returns the 20 raw digest bytes, not hex. The length is passed along because a digest may
// contain zero bytes, at which a plain C string would end.
std::string RotationSha1(const std::string& s)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(d), n);
}

// One place listing assets 1 and 2 of one order, each with a 10 s rotation duration.
std::string RotationInventory(uint16_t rotationType, const std::string& a, const std::string& b)
{
    adserver::Body element, order, inv;
    element.U32(38, 77).String(39, "ADS_ROYALPURPLE_01_D").U32(11, 6).U16(40, rotationType).U32List(36, {1, 2});
    element.U8(46, 2);
    order.U32(19, 5).U16(1, 2).U32(3, 0);
    const std::string* media[2] = {&a, &b};
    for (uint32_t i = 0; i < 2; ++i) {
        adserver::Body asset;
        // Ids count from 1 and the array from 0, so i = 0 gives asset 1, served under "/r/1" with
        // the bytes of a.
        asset.U32(5, i + 1).U32(21, 100 + i).U32(11, 6).String(12, "/r/" + std::to_string(i + 1));
        // Hash and size must come from the very bytes the server hands out, because a download is
        // checked against both.
        asset.Blob(4, RotationSha1(*media[i])).U32(7, uint32_t(media[i]->size())).U32(6, 10000);
        asset.U64(2, 0xFFFFFFFFFFFFull);
        order.Sub(222, asset);
    }
    inv.U16(37, 1).U16(85, 1).Sub(221, element).Sub(227, order);
    return inv.Bytes();
}

// Keeps the id and the time of each delivery at the same index of two vectors, so that a test can
// subtract delivery times.
class RotationSubscriber : public XVastaAdClientSubscriber {
public:
    using XVastaAdClientSubscriber::XVastaAdClientSubscriber;
    bool MediaDownloadComplete(const uint8_t*, uint32_t, uint32_t, uint32_t assetId) override
    {
        delivered.push_back(assetId);
        // This reads the manual clock that RotationRun installs, so differences are game time and
        // do not depend on how long the real sleeps took.
        deliveredAtMs.push_back(host::NowNanoseconds() / 1000000u);
        return true;
    }
    void Seen()
    {
        VastaMeasurement m;
        m.sizeUnit = 0;
        m.visible = 1;
        m.viewWidth = 1280;
        m.viewHeight = 720;
        m.size = 400;
        m.angle = 0.95f;
        SetMeasurement(m);
    }
    std::vector<uint32_t> delivered;
    std::vector<uint64_t> deliveredAtMs;
};

// Owns everything one test needs: the cache folder, the server and the running client.
struct RotationRun {
    std::string folder;
    adserver::AdServer server{adserver::MakeKeyPair(1024)};
    InitStruct init;
    // The rotation type only matters when no inventory is passed; a given inventory carries its
    // own and replaces the default one.
    explicit RotationRun(uint16_t rotationType, std::string inventory = {})
    {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a literal.
        char tmpl[] = "/tmp/adrotation-XXXXXX";
        folder = ::mkdtemp(tmpl);
        XVastaAdClient::SetCacheFolder(folder.c_str());
        CVastaCacheSystem::SetMinimumFreeSpace(~0ull); // read only: every asset is downloaded
        const std::string a(2000, 'a'), b(2500, 'b');
        server.inventoryFields = inventory.empty() ? RotationInventory(rotationType, a, b) : inventory;
        server.media["/r/1"] = a;
        server.media["/r/2"] = b;
        XVastaAdClient::SetLocator("localhost", server.Port());
        host::UseManualClock(1'000'000'000ull);
        init.skuName = "qv_skd_nightrun_pc";
        init.skuVersion = "0.0";
        // The client receives a pointer into the server's key data. The server is a member, so it
        // still exists when the destructor body shuts the client down.
        init.publicKey = server.Keys().publicBlob.data();
        XVastaAdClient::Initialize(&init);
        XVastaAdClient::Instance()->EnterZone("RK3");
    }
    // The client goes first, while its server, clock and folder are still there; only then are the
    // process-wide settings put back for the next test and the folder deleted.
    ~RotationRun()
    {
        if (XVastaAdClient::Instance() != nullptr)
            XVastaAdClient::Instance()->Shutdown(true, 100);
        host::SetClockSource(nullptr);
        XVastaAdClient::SetCacheFolder(nullptr);
        XVastaAdClient::SetLocator(nullptr, 80);
        CVastaCacheSystem::SetMinimumFreeSpace(0x40000000ull);
        std::filesystem::remove_all(folder);
    }
    // One 16 ms frame of game time; the loopback service answers in real time meanwhile.
    void Frame(std::vector<RotationSubscriber*> subs)
    {
        // Measurements go in before the clock moves, so the update that accounts for these 16 ms
        // finds each listed subscriber as visible.
        for (RotationSubscriber* s : subs)
            s->Seen();
        host::AdvanceManualClock(16'000'000ull);
        XVastaAdClient::Instance()->Update(0);
        host::SleepMs(1);
    }
    // Steps at most 3000 frames, 48 s of game time, until the client reports running. It returns
    // false when the limit is reached, so callers assert on it.
    bool Running()
    {
        for (int i = 0; i < 3000 && XVastaAdClient::Instance()->GetState() != ClientState::kRunning; ++i) {
            host::AdvanceManualClock(16'000'000ull);
            XVastaAdClient::Instance()->Update(0);
            host::SleepMs(1);
        }
        return XVastaAdClient::Instance()->GetState() == ClientState::kRunning;
    }
};

} // namespace

TEST(AdRotation, RotatesAfterTheRotationDurationOfImpressionTime)
{
    RotationRun run(2);
    ASSERT_TRUE(run.Running());
    RotationSubscriber sub("ADS_ROYALPURPLE_01_D");
    // Ten seconds are 625 frames of 16 ms; the limit of 4000 leaves ample frames for start and
    // downloads.
    for (int i = 0; i < 4000 && sub.delivered.size() < 2; ++i)
        run.Frame({&sub});
    ASSERT_EQ(sub.delivered.size(), 2u);
    EXPECT_EQ(sub.delivered[0], 1u);
    EXPECT_EQ(sub.delivered[1], 2u);
    // Ten seconds of impression time lie between the two deliveries.
    EXPECT_GE(sub.deliveredAtMs[1] - sub.deliveredAtMs[0], 10000u);
    EXPECT_LT(sub.deliveredAtMs[1] - sub.deliveredAtMs[0], 11000u);
}

TEST(AdRotation, AFixedPlaceNeverRotates)
{
    RotationRun run(1);
    ASSERT_TRUE(run.Running());
    RotationSubscriber sub("ADS_ROYALPURPLE_01_D");
    for (int i = 0; i < 1000; ++i) // 16 s of game time
        run.Frame({&sub});
    EXPECT_EQ(sub.delivered, (std::vector<uint32_t>{1}));
}

TEST(AdRotation, DynamicPlacesGiveEachSubscriberItsOwnAsset)
{
    RotationRun run(16);
    ASSERT_TRUE(run.Running());
    CVastaZoneManager* zone = XVastaAdClient::Instance()->CurrentZone();
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->AdObject(0)->Dynamic());
    RotationSubscriber first("ADS_ROYALPURPLE_01_D"), second("ADS_ROYALPURPLE_01_D");
    // No frame has run since the two subscribers were constructed, so attaching to the place
    // happens in their constructors.
    EXPECT_EQ(zone->AdObject(0)->ChildCount(), 2u);
    for (int i = 0; i < 2000 && (first.delivered.empty() || second.delivered.empty()); ++i)
        run.Frame({&first, &second});
    EXPECT_EQ(first.delivered, (std::vector<uint32_t>{1}));
    EXPECT_EQ(second.delivered, (std::vector<uint32_t>{2}));
}

namespace {

// One place listing assets 1 and 2 of order 5 and asset 3 of order 6.
std::string TwoOrderInventory()
{
    adserver::Body element, five, six, inv;
    element.U32(38, 78).String(39, "ADS_ROYALPURPLE_01_D").U32(11, 6).U16(40, 2).U32List(36, {1, 2, 3});
    element.U8(46, 3);
    five.U32(19, 5).U16(1, 2).U32(3, 0);
    six.U32(19, 6).U16(1, 1).U32(3, 0);
    for (uint32_t id = 1; id <= 3; ++id) {
        // Each asset gets its own size and letter: asset 1 is 1001 times 'b'. RotationRun only
        // serves media under "/r/", so a download of these paths fails.
        const std::string media(1000 + id, char('a' + id));
        adserver::Body asset;
        asset.U32(5, id).U32(21, 200 + id).U32(11, 6).String(12, "/two/" + std::to_string(id));
        asset.Blob(4, RotationSha1(media)).U32(7, uint32_t(media.size())).U32(6, 10000);
        asset.U64(2, 0xFFFFFFFFFFFFull);
        (id < 3 ? five : six).Sub(222, asset);
    }
    inv.U16(37, 1).U16(85, 2).Sub(221, element).Sub(227, five).Sub(227, six);
    return inv.Bytes();
}

} // namespace

TEST(AdRotation, ExpiringAnOrderDropsEveryAssetOfItFromEveryPlace)
{
    RotationRun run(2, TwoOrderInventory());
    ASSERT_TRUE(run.Running());
    CVastaZoneManager* zone = XVastaAdClient::Instance()->CurrentZone();
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(zone->AdObjectCount(), 1u);
    CVastaAdObject* place = zone->AdObject(0);
    ASSERT_EQ(place->AssetIdCount(), 3u);
    // Order 5 holds assets 1 and 2, so of the place's list 1, 2, 3 only 3 is left.
    zone->ExpireOrder(5);
    // Both assets of the order are gone; the other order's asset stays.
    ASSERT_EQ(place->AssetIdCount(), 1u);
    EXPECT_EQ(place->AssetIdAt(0), 3u);
    zone->ExpireOrder(6); // the only asset left is never dropped
    EXPECT_EQ(place->AssetIdCount(), 1u);
}

TEST(AdRotation, ASecondDownloadOfAnAssetInFlightOnlyCountsAnotherUse)
{
    RotationRun run(2, TwoOrderInventory());
    ASSERT_TRUE(run.Running());
    CVastaZoneManager* zone = XVastaAdClient::Instance()->CurrentZone();
    ASSERT_NE(zone, nullptr);
    CVastaAsset* asset = zone->FindAsset(3);
    ASSERT_NE(asset, nullptr);
    // Other users may already hold the asset, so the test compares with this count and not with a
    // fixed number.
    const uint32_t uses = asset->references;
    EXPECT_EQ(asset->Download(), 0u);
    EXPECT_EQ(asset->Download(), 0u);
    EXPECT_EQ(asset->references, uses + 2);
    // The one download ends (the service has no media for it: it fails, which only the one request
    // could).
    EXPECT_EQ(asset->GetState(), 19);
    // No subscribers are passed; the frames only keep the client updating until the download has
    // ended.
    for (int i = 0; i < 2000 && asset->GetState() == 19; ++i)
        run.Frame({});
    EXPECT_NE(asset->GetState(), 19);
    size_t gets = 0;
    // Counting on the server's side shows what was really sent: two Download calls, one GET.
    for (const adserver::HttpRequest& r : run.server.Received())
        gets += r.path == "/two/3" ? 1 : 0;
    EXPECT_EQ(gets, 1u);
}
