#include "packages/adclient/admanager/AdManager.h"

#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaMemoryManager.h"
#include "packages/adclient/XVastaAdClient.h"

#include "ads/AdLoopbackServer.h"

#include "host/Thread.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace AdManager;

namespace {

struct PackageCallback : AdElementCallback {
    bool ShouldDownload(AdElement*, void*) override
    {
        ++asked;
        return true;
    }
    bool MediaDownloadComplete(AdElement*, void*, uint32_t type, const uint8_t* bytes, uint32_t size) override
    {
        media.assign(reinterpret_cast<const char*>(bytes), size);
        mediaType = type;
        return true;
    }
    void GetImpressionData(AdElement*, void*, ImpressionData* out) override
    {
        out->visible = 1;
        out->size = 200;
        out->angle = 0.9f;
    }
    int asked = 0;
    std::string media;
    uint32_t mediaType = 0;
};

struct PackageStates : AdManagerCallback {
    void StateChanging(uint32_t, uint32_t) override {}
    void StateChanged(uint32_t, uint32_t to) override { seen.push_back(to); }
    std::vector<uint32_t> seen;
};

// A package over its own buffer, shut down at the end.
struct PackageScope {
    std::vector<uint8_t> buffer;
    AdManagerConcrete manager;
    AdManagerConfig config;
    explicit PackageScope(const char* zones, uint32_t slots = 64, size_t bytes = 200000) : buffer(bytes)
    {
        config.zoneText = zones;
        config.elementCount = slots;
        config.skuName = "qv_skd_nightrun_pc";
        config.skuVersion = "0.0";
        config.allocatorMode = 1;
        config.memory.buffer = buffer.data();
        config.memorySize.size = buffer.size();
        config.screenWidth = 1280;
        config.screenHeight = 720;
        config.viewWidth = 1280;
        config.viewHeight = 720;
    }
    ~PackageScope() { manager.Shutdown(); }
};

std::string PackageSha1(const std::string& s)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(d), n);
}

} // namespace

TEST(AdManagerPackage, ZoneTextSelectsWhichElementsRegister)
{
    PackageScope p("A=X,Y\r\n\t B=Z\n");
    p.manager.Initialize(&p.config);
    ASSERT_EQ(p.manager.GetState(), 1u);
    const AdZoneConcrete* zones = p.manager.Zones();
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->ZoneCount(), 2u);
    EXPECT_STREQ(zones->ZoneName(1), "B");
    EXPECT_EQ(zones->ElementCount(0), 2u);
    EXPECT_STREQ(zones->ElementName(0, 1), "Y");
    p.manager.EnterZone("B");
    EXPECT_STREQ(p.manager.GetCurrentZone(), "B");
    PackageCallback cb;
    p.manager.RegisterElement("X", &cb, nullptr);
    EXPECT_EQ(p.manager.Pool()->UsedCount(), 0u);
    p.manager.RegisterElement("Z", &cb, nullptr);
    EXPECT_EQ(p.manager.Pool()->UsedCount(), 1u);
    p.manager.EnterZone("C"); // unknown: no zone selected
    EXPECT_EQ(p.manager.GetCurrentZone(), nullptr);
}

TEST(AdManagerPackage, AFullPoolTakesNothingMore)
{
    std::string text = "Z=";
    for (int i = 0; i < 65; ++i)
        text += (i ? "," : "") + std::string("E") + std::to_string(i);
    text += "\n";
    PackageScope p(text.c_str(), 64, 400000);
    p.manager.Initialize(&p.config);
    p.manager.EnterZone("Z");
    PackageCallback cb;
    for (int i = 0; i < 65; ++i)
        p.manager.RegisterElement(("E" + std::to_string(i)).c_str(), &cb, nullptr);
    EXPECT_EQ(p.manager.Pool()->UsedCount(), 64u);
    EXPECT_NE(p.manager.Pool()->Find("E63", nullptr, nullptr), nullptr);
    EXPECT_EQ(p.manager.Pool()->Find("E64", nullptr, nullptr), nullptr);
    p.manager.UnregisterElement("E3", &cb, nullptr);
    EXPECT_EQ(p.manager.Pool()->UsedCount(), 63u);
    p.manager.UnregisterElement(nullptr, nullptr, nullptr);
    EXPECT_EQ(p.manager.Pool()->UsedCount(), 0u);
}

TEST(AdManagerPackage, LongNamesKeepTheirTerminator)
{
    std::string longName(40, 'N');
    std::string text = "\t\t\tZONE_WITH_A_NAME_OF_MORE_THAN_32_CHARACTERS=" + longName + ",S\n\t\t\t";
    PackageScope p(text.c_str());
    p.manager.Initialize(&p.config);
    const AdZoneConcrete* zones = p.manager.Zones();
    ASSERT_EQ(zones->ZoneCount(), 1u);
    EXPECT_EQ(std::string(zones->ZoneName(0)), std::string("ZONE_WITH_A_NAME_OF_MORE_THAN_3"));
    EXPECT_EQ(std::string(zones->ElementName(0, 0)), std::string(31, 'N'));
    EXPECT_STREQ(zones->ElementName(0, 1), "S");
}

TEST(AdManagerPackage, BufferModeLeavesTheRestToTheClient)
{
    PackageScope p("RK3=A,B,C\n");
    p.manager.Initialize(&p.config);
    auto* mm = VastaAdClient3::CVastaMemoryManager::Instance();
    ASSERT_NE(mm, nullptr);
    size_t carved = ((sizeof(AdElementPool) + 7) & ~size_t(7)) + ((64 * sizeof(AdElementSlot) + 7) & ~size_t(7)) +
                    ((64 * sizeof(AdElement) + 7) & ~size_t(7)) + p.manager.Zones()->Bytes();
    EXPECT_EQ(mm->Total(), 200000u - carved);
    EXPECT_GE(mm->Total(), 65536u);
    p.manager.Shutdown();
    EXPECT_EQ(VastaAdClient3::CVastaMemoryManager::Instance(), nullptr);
}

TEST(AdManagerPackage, VersionString)
{
    AdManagerConcrete m;
    EXPECT_STREQ(m.GetVersionString(), "Vasta: 3.5.1.32\nAdManager:2.01.10\n");
}

TEST(AdManagerPackage, ElementsGetSubscribersInAZoneAndLoseThemOnExit)
{
    adserver::AdServer server(adserver::MakeKeyPair(1024));
    const std::string media(4000, 'P');
    {
        adserver::Body element, asset, order, inv;
        element.U32(38, 11).String(39, "ADS_BBS_01_D").U32(11, 6).U16(40, 1).U32List(36, {21}).U8(46, 1);
        asset.U32(5, 21).U32(21, 31).U32(11, 6).String(12, "/m/bbs.dds").Blob(4, PackageSha1(media));
        asset.U32(7, uint32_t(media.size())).U32(6, 10000).U64(2, 0xFFFFFFFFFFull);
        order.U32(19, 41).U16(1, 1).Sub(222, asset);
        inv.U16(37, 1).U16(85, 1).Sub(221, element).Sub(227, order);
        server.inventoryFields = inv.Bytes();
        server.media["/m/bbs.dds"] = media;
    }
    char tmpl[] = "/tmp/admanager-XXXXXX";
    std::string folder = ::mkdtemp(tmpl);
    VastaAdClient3::XVastaAdClient::SetCacheFolder(folder.c_str());
    VastaAdClient3::XVastaAdClient::SetLocator("localhost", server.Port());
    VastaAdClient3::CVastaCacheSystem::SetMinimumFreeSpace(0);
    {
        PackageScope p("\t\t\tRK3=ADS_BBS_01_D,ADS_KANDN_01_D\n\t\t\t", 64, 400000);
        PackageStates states;
        p.config.callback = &states;
        p.config.publicKey = server.Keys().publicBlob.data();
        p.manager.Initialize(&p.config);
        PackageCallback early, late;
        p.manager.EnterZone("RK3");
        p.manager.RegisterElement("ADS_BBS_01_D", &early, &early);
        EXPECT_FALSE(p.manager.Pool()->Find("ADS_BBS_01_D", nullptr, nullptr)->HasSubscriber()); // state 1
        p.manager.RequestConnect(nullptr);
        auto pump = [&](const std::function<bool()>& done) {
            auto start = std::chrono::steady_clock::now();
            while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
                p.manager.Update();
                host::SleepMs(2);
            }
            return done();
        };
        ASSERT_TRUE(pump([&] { return p.manager.GetState() == 3; }));
        EXPECT_TRUE(p.manager.Pool()->Find("ADS_BBS_01_D", nullptr, nullptr)->HasSubscriber());
        p.manager.RegisterElement("ADS_KANDN_01_D", &late, &late);
        EXPECT_TRUE(p.manager.Pool()->Find("ADS_KANDN_01_D", nullptr, nullptr)->HasSubscriber()); // state 3: at once
        ASSERT_TRUE(pump([&] { return !early.media.empty(); }));
        EXPECT_EQ(early.media, media);
        EXPECT_EQ(early.mediaType, 6u);
        EXPECT_EQ(early.asked, 1);
        EXPECT_EQ(p.manager.Pool()->Find("ADS_BBS_01_D", nullptr, nullptr)->GetAssetId(), 21u);
        ASSERT_TRUE(pump([&] { return p.manager.Pool()->Find("ADS_BBS_01_D", nullptr, nullptr)->GetImpressionState() == 2; }));
        p.manager.ExitZone(nullptr);
        EXPECT_EQ(p.manager.Pool()->UsedCount(), 0u);
        EXPECT_EQ(p.manager.GetState(), 2u);
        EXPECT_EQ(states.seen, (std::vector<uint32_t>{1, 2, 3, 2}));
        ASSERT_TRUE(pump([&] {
            for (auto& r : server.Received())
                if (r.block == 207)
                    return true;
            return false;
        }));
        p.manager.Shutdown();
        EXPECT_TRUE(p.manager.MemoryReturned());
    }
    EXPECT_EQ(VastaAdClient3::XVastaAdClient::Instance(), nullptr);
    VastaAdClient3::XVastaAdClient::SetCacheFolder(nullptr);
    VastaAdClient3::XVastaAdClient::SetLocator(nullptr, 80);
    VastaAdClient3::CVastaCacheSystem::SetMinimumFreeSpace(0x40000000ull);
    std::filesystem::remove_all(folder);
}
