// The city's ads in the real program: a run pointed at our loopback ad service opens a session
// with the service's key, enters the city's zone, downloads the zone's creative into the media
// cache, shows it on the city's billboards and says what it got; a run whose service is down plays
// on to its end and says so once.
#include "ProgramProcess.h"
#include "ReferencePicture.h"

#include "ads/AdLoopbackServer.h"

#include <gtest/gtest.h>


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using AdRun = program_process::Finished;

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using reference_picture::ReadPngPixels;

// The creative's two colours as the city's light shows them: its orange top (255, 130, 0) and its
// dark blue bottom (0, 0, 132), each darker but of the same hue.
bool CreativeOrange(const uint8_t* p) { return p[0] > 60 && p[2] < 12 && p[1] * 5 >= p[0] && p[1] * 2 < p[0]; }
bool CreativeBlue(const uint8_t* p) { return p[2] > 30 && p[0] < 10 && p[1] < 10; }

struct Shown {
    size_t orange = 0, blue = 0;
    uint32_t orangeTop = UINT32_MAX, blueBottom = 0; // rows
};

Shown CreativeIn(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height)
{
    Shown s;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            if (CreativeOrange(p)) {
                ++s.orange;
                s.orangeTop = std::min(s.orangeTop, y);
            }
            if (CreativeBlue(p)) {
                ++s.blue;
                s.blueBottom = std::max(s.blueBottom, y);
            }
        }
    return s;
}

class AdRunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
        const AdRun made = Run({MAKE_DEMO_CONTENT, (mBase / "demo").string()}, mBase, {});
        ASSERT_EQ(made.status, 0) << made.err;
        mContent = mBase / "demo";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }
    AdRun Run(const std::vector<std::string>& words, const fs::path& folder, const std::string& service)
    {
        std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", (mBase / "home").string()},
            {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
            {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
            {"NIGHTRUN_DOCUMENTS", (mBase / "home" / "Documents").string()},
            {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()}};
        if (!service.empty())
            environment.push_back({"NIGHTRUN_AD_SERVICE", service});
        return program_process::Run(words, folder, environment, mBase / "run.out", mBase / "run.err",
                                    std::chrono::seconds(300));
    }
    // The service's public key where the run reads its key setting by default.
    void WriteKey(const adserver::AdServer& server)
    {
        std::ofstream blob(mContent / "adservice.key", std::ios::binary);
        blob.write(reinterpret_cast<const char*>(server.Keys().publicBlob.data()),
                   std::streamsize(server.Keys().publicBlob.size()));
    }
    fs::path mBase, mContent;
};

} // namespace

TEST_F(AdRunFixture, ARunTalksToOurAdServiceAndKeepsTheZonesCreativeInTheMediaCache)
{
    adserver::AdServer server(adserver::MakeKeyPair(1024));
    ASSERT_NE(server.Port(), 0);
    adserver::ServeDemoCity(server);
    WriteKey(server);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    const AdRun run = Run({NIGHTRUN_PROGRAM, "--frames", "300", "--fixed-frames"}, mContent, address);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string opened = "ads: a session is open with the ad service at " + address + " (ad frame ";
    EXPECT_EQ(Occurrences(run.out, opened), 1u) << run.out;
    const auto sessionLine = [&](const std::string& out) {
        const size_t at = out.find(opened);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(run.out.find("does not answer"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ads: 13 surface(s) of zone RK3 given their media (1 kept download(s))"), std::string::npos)
        << run.out;

    // What the service received: the session opened with the token its private key opens, the
    // city's zone entered with that session's signature, the creative downloaded once.
    const std::vector<adserver::HttpRequest> received = server.Received();
    size_t sessions = 0, zones = 0, downloads = 0;
    for (const adserver::HttpRequest& r : received) {
        if (r.method == "GET") {
            EXPECT_EQ(r.path, adserver::kDemoCreativePath);
            ++downloads;
        } else if (r.block == 203) {
            ++sessions;
        } else if (r.block == 205) {
            ++zones;
            EXPECT_TRUE(r.signatureValid);
            bool named = false;
            for (const adserver::Field& f : r.fields)
                named = named || f.value.find("RK3") != std::string::npos;
            EXPECT_TRUE(named) << "the zone entered is not named RK3";
        }
    }
    EXPECT_EQ(sessions, 1u);
    EXPECT_FALSE(server.SessionKey().empty()) << "the session's token did not open with the service's key";
    EXPECT_EQ(zones, 1u);
    EXPECT_EQ(downloads, 1u);

    // The media cache in the user's local application data holds the creative's bytes.
    const std::string picture = adserver::DemoCreativePicture();
    const std::string cache = program_process::ReadText(mBase / "home" / "appdata" / "Vasta" / "cacheAssets.dat");
    EXPECT_NE(cache.find(picture), std::string::npos) << "the creative is not in the media cache (" << cache.size()
                                                       << " bytes)";

    // A second run finds the creative in the cache and downloads nothing.
    const AdRun again = Run({NIGHTRUN_PROGRAM, "--frames", "300", "--fixed-frames"}, mContent, address);
    ASSERT_EQ(again.status, 0) << again.err;
    size_t downloadsAfter = 0;
    for (const adserver::HttpRequest& r : server.Received())
        downloadsAfter += r.method == "GET" ? 1 : 0;
    EXPECT_EQ(downloadsAfter, 1u);
    EXPECT_NE(again.out.find("ads: 13 surface(s) of zone RK3 given their media"), std::string::npos) << again.out;
    // A fixed-frame run waits for each exchange with the service: the session opens on the same
    // frame of the run however fast the machine and the service answered.
    EXPECT_FALSE(sessionLine(run.out).empty());
    EXPECT_EQ(sessionLine(again.out), sessionLine(run.out));
}

TEST_F(AdRunFixture, ARunWhoseAdServiceIsDownPlaysOnAndSaysSoOnce)
{
    // A loopback port that is bound but never listened on: every connection to it is refused.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    {
        adserver::AdServer keyOnly(adserver::MakeKeyPair(1024));
        WriteKey(keyOnly);
    }
    const AdRun run = Run({NIGHTRUN_PROGRAM, "--frames", "600", "--fixed-frames"}, mContent, address);
    ::close(held);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.out, "ads: the ad service at " + address + " does not answer"), 1u) << run.out;
    EXPECT_NE(run.out.find("the city plays on without ads"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ads: a session is open"), std::string::npos) << run.out;
    // It played on to its end: the run's closing lines are there.
    EXPECT_NE(run.out.find("nightrun: run: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("exit status 0"), std::string::npos) << run.out;
}

TEST_F(AdRunFixture, TheBillboardOverTheSprintShowsTheCreativeTheServiceSent)
{
    // Two seconds after the go (frame 501) the chasing camera looks down the sprint's first street at the
    // billboard over it, drawn on the GL device: with the service its picture is the creative the
    // service sent, without one the board is blank.
    adserver::AdServer server(adserver::MakeKeyPair(1024));
    ASSERT_NE(server.Port(), 0);
    adserver::ServeDemoCity(server);
    WriteKey(server);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    auto runDrawn = [&](const std::string& name, const std::string& service, std::vector<uint8_t>* pixels,
                        uint32_t* width, uint32_t* height) {
        const fs::path pictures = mBase / name;
        fs::create_directories(pictures);
        const AdRun run = Run({NIGHTRUN_PROGRAM, "--frames", "510", "--fixed-frames", "--race", "demo_sprint",
                               "--autopilot", "--device", "gl", "--pictures", pictures.string(), "--picture-frames",
                               "501"},
                              mContent, service);
        if (run.status == 0)
            *pixels = ReadPngPixels(pictures / "frame_000501.png", width, height);
        return run;
    };
    std::vector<uint8_t> withAds, blank;
    uint32_t width = 0, height = 0, blankWidth = 0, blankHeight = 0;
    const AdRun shown = runDrawn("shown", address, &withAds, &width, &height);
    if (shown.status == 2 && shown.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << shown.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_NE(shown.out.find("ads: 13 surface(s) of zone RK3 given their media"), std::string::npos) << shown.out;
    const AdRun without = runDrawn("blank", "", &blank, &blankWidth, &blankHeight);
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(withAds.size(), size_t(width) * height * 4);
    ASSERT_EQ(blank.size(), withAds.size());

    const Shown ad = CreativeIn(withAds, width, height);
    const Shown none = CreativeIn(blank, blankWidth, blankHeight);
    // The board over the street about 75 m ahead covers some 90 x 50 pixels of the 640 x 480
    // picture, half of them each colour; the one over the street's far end adds a little.
    EXPECT_GE(ad.orange, 1500u);
    EXPECT_GE(ad.blue, 1500u);
    // Upright: the creative's orange half is on top.
    EXPECT_LT(ad.orangeTop, ad.blueBottom);
    // Above the horizon, clear of the cars below it.
    EXPECT_LT(ad.blueBottom, height / 2);
    // Neither colour is anywhere in the picture of the blank board.
    EXPECT_LE(none.orange, 20u);
    EXPECT_LE(none.blue, 20u);
    EXPECT_NE(without.out.find("no ad service configured"), std::string::npos) << without.out;
    EXPECT_TRUE(reference_picture::MatchesReference(mBase / "shown" / "frame_000501.png", "sprint_ads_000501"));
}

TEST_F(AdRunFixture, TheImpressionsTheRunReportsAreWhatTheServiceReceivedAndTheRunsEndSendsItsLast)
{
    // 700 fixed frames from the sprint's grid: the client's impression flush (every 10 s) follows the
    // frames' time, so it goes once on the way (at 600 frames after the session opened) however
    // fast the machine runs them, and the run's end sends what the last frames saw.
    adserver::AdServer server(adserver::MakeKeyPair(1024));
    ASSERT_NE(server.Port(), 0);
    adserver::ServeDemoCity(server);
    WriteKey(server);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    const AdRun run = Run({NIGHTRUN_PROGRAM, "--frames", "700", "--fixed-frames", "--race", "demo_sprint", "--autopilot"},
                          mContent, address);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string prefix = "ads: the ad service answered ";
    const size_t at = run.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << run.out;
    unsigned updates = 0, records = 0, lastUpdates = 0, lastRecords = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at + prefix.size(),
                          "%u impression update(s) with %u impression record(s), %u of them with %u record(s) at the "
                          "run's end",
                          &updates, &records, &lastUpdates, &lastRecords),
              4)
        << run.out;
    EXPECT_EQ(updates, 2u);
    EXPECT_EQ(lastUpdates, 1u);
    EXPECT_GT(lastRecords, 0u) << "the run's end sent none of the impressions its last frames saw";
    // The boards the player's view drew were each counted by an occlusion query, whose answers the
    // impressions' sizes come from: the run's grade line counts the queries begun and collected.
    const std::string queries = " ad quer(ies) begun and ";
    const size_t q = run.out.find(queries);
    ASSERT_NE(q, std::string::npos) << run.out;
    const size_t number = run.out.find_last_not_of("0123456789", q - 1) + 1;
    const unsigned begun = unsigned(std::strtoul(run.out.c_str() + number, nullptr, 10));
    const unsigned collected = unsigned(std::strtoul(run.out.c_str() + q + queries.size(), nullptr, 10));
    EXPECT_GT(begun, 0u) << "no board's draw was measured";
    EXPECT_GT(collected, 0u);
    EXPECT_LE(collected, begun);

    // What the service received: the same updates and records, signed with the session's key, each
    // record an impression of a surface that stands over the sprint (the zone's elements 100 + the
    // surface's place in the zone: the boards of ADS_BBS_01_D, ADS_KANDN_01_D, ADS_PROGRESSIVE_01_D
    // and ADS_TMOBILE_01_D), seen at some size.
    size_t received = 0, receivedRecords = 0, lastReceived = 0;
    std::vector<uint64_t> elements;
    for (const adserver::HttpRequest& r : server.Received()) {
        if (r.method == "GET" || r.block != 211)
            continue;
        ++received;
        EXPECT_TRUE(r.signatureValid);
        size_t inThis = 0;
        for (const adserver::Field& f : r.fields) {
            if (f.tag != 223)
                continue;
            ++inThis;
            std::vector<adserver::Field> inner;
            ASSERT_TRUE(adserver::DecodeFields(f.value, &inner));
            for (const adserver::Field& g : inner) {
                if (g.tag == 38)
                    elements.push_back(g.Number());
                if (g.tag == 53) {
                    EXPECT_GT(g.Number(), 0u) << "an impression of no size";
                }
            }
        }
        receivedRecords += inThis;
        lastReceived = inThis;
    }
    EXPECT_EQ(received, updates);
    EXPECT_EQ(receivedRecords, records);
    EXPECT_EQ(lastReceived, lastRecords);
    ASSERT_EQ(elements.size(), receivedRecords);
    for (uint64_t e : elements)
        EXPECT_TRUE(e == 100 || e == 101 || e == 108 || e == 111) << "element " << e;
    EXPECT_NE(std::find(elements.begin(), elements.end(), 100u), elements.end())
        << "the board over the grid was never seen";

    // The same run again, from an empty media cache and against a fresh service, reports the same:
    // what the client sends, and when, depends on the frames alone.
    std::error_code ec;
    fs::remove_all(mBase / "home" / "appdata", ec);
    adserver::AdServer again(adserver::MakeKeyPair(1024));
    ASSERT_NE(again.Port(), 0);
    adserver::ServeDemoCity(again);
    WriteKey(again);
    const AdRun second = Run({NIGHTRUN_PROGRAM, "--frames", "700", "--fixed-frames", "--race", "demo_sprint",
                              "--autopilot"},
                             mContent, "127.0.0.1:" + std::to_string(again.Port()));
    ASSERT_EQ(second.status, 0) << second.err;
    auto reportOf = [&](const std::string& out) {
        const size_t from = out.find(prefix);
        return from == std::string::npos ? std::string() : out.substr(from, out.find('\n', from) - from);
    };
    EXPECT_EQ(reportOf(second.out), reportOf(run.out));
}
