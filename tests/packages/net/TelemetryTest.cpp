// Telemetry against our own framed-packet server on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetTestKeys.h"
#include "NetTestSupport.h"
#include "SslTestServer.h"
#include "packages/net/FieldText.h"
#include "packages/net/NetSocket.h"
#include "packages/net/Telemetry.h"

using namespace nettest;

namespace {

using Reply = SslServerOptions::Reply;
constexpr uint32_t kModule = NetSel("RACE");
constexpr uint32_t kGroup = NetSel("LAP1");

Bytes Frame(uint32_t kind, uint32_t code, const std::string& body)
{
    const uint32_t total = uint32_t(12 + body.size());
    Bytes b(12);
    for (int k = 0; k < 4; ++k) {
        b[size_t(k)] = uint8_t(kind >> (24 - 8 * k));
        b[size_t(4 + k)] = uint8_t(code >> (24 - 8 * k));
        b[size_t(8 + k)] = uint8_t(total >> (24 - 8 * k));
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Reads framed packets, keeps their bodies and acknowledges each batch with '&lgr'.
struct TelemetryServer {
    std::mutex lock;
    std::vector<std::string> bodies;
    std::unique_ptr<SslTestServer> server;
    explicit TelemetryServer(bool secure = false)
    {
        SslServerOptions o;
        o.secure = secure;
        if (secure) {
            o.key = Key(1024, 65537, 1);
            const DemoAuthority& ca = DemoAuthorities()[0];
            o.chain = {Issue({"US", "", "", "Nightrun Test", "", "127.0.0.1"}, *o.key, ca.name, *ca.key)};
        }
        o.respond = [this](std::string& pending) {
            if (pending.size() < 12)
                return Reply{};
            const auto* p = reinterpret_cast<const uint8_t*>(pending.data());
            const uint32_t total = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
            if (pending.size() < total)
                return Reply{};
            {
                std::lock_guard<std::mutex> g(lock);
                bodies.push_back(pending.substr(12, total - 12));
            }
            pending.erase(0, total);
            return Reply{{Frame(NetSel("&lgr"), 0, std::string("\0", 1))}, false};
        };
        server = std::make_unique<SslTestServer>(o);
    }
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> g(lock);
        return bodies;
    }
};

// The records of a body's STR field.
std::vector<std::string> Records(const std::string& body)
{
    char value[1024];
    FieldTextGetString(FieldTextFind(body.c_str(), "STR"), value, sizeof(value), "");
    std::vector<std::string> out;
    std::string all = value;
    for (size_t start = 0; !all.empty();) {
        const size_t comma = all.find(',', start);
        out.push_back(all.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

struct TelemetryFixture : ::testing::Test {
    RecordingAllocator alloc;
    ManualTick tick{50000};
    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        InstallDemoAuthorities();
    }
    void TearDown() override
    {
        ProtoSslSetAuthorities(nullptr, 0);
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty());
    }
};

} // namespace

TEST_F(TelemetryFixture, RingKeepsTheNewestAndCleansTexts)
{
    TelemetryRef* t = TelemetryCreate(4, 1);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(1, TelemetryStatus(t, NetSel("mpty"), nullptr, 0));
    EXPECT_EQ(1, TelemetryStatus(t, NetSel("halt"), nullptr, 0));
    EXPECT_EQ(4 * 28 + 12, TelemetryStatus(t, NetSel("ssiz"), nullptr, 0));
    for (int k = 0; k < 5; ++k)
        TelemetryEvent(t, kModule, kGroup, std::to_string(k).c_str());
    EXPECT_EQ(4, TelemetryStatus(t, NetSel("nume"), nullptr, 0));
    EXPECT_EQ(1, TelemetryStatus(t, NetSel("full"), nullptr, 0));
    TelemetryEvent(t, NetSel("RA E"), kGroup, "bad code");
    TelemetryEvent(t, kModule, NetSel("L!P1"), "bad code");
    EXPECT_EQ(4, TelemetryStatus(t, NetSel("nume"), nullptr, 0));
    TelemetryDestroy(t);

    // Without overwrite a full ring refuses the newest.
    t = TelemetryCreate(3, 0);
    for (int k = 0; k < 4; ++k)
        TelemetryEvent(t, kModule, kGroup, "e");
    EXPECT_EQ(3, TelemetryStatus(t, NetSel("nume"), nullptr, 0));
    EXPECT_EQ(-1, TelemetryControl(t, NetSel("logc"), '!', nullptr));
    EXPECT_EQ(0, TelemetryControl(t, NetSel("logc"), 'Q', nullptr));
    EXPECT_EQ(int(NetSel("miss")), TelemetrySetServer(t, "127.0.0.1,9000,enUS"));
    EXPECT_EQ(0, TelemetrySetServer(t, "127.0.0.1,9000,enUS,token"));
    char country[4];
    EXPECT_EQ(0, TelemetryStatus(t, NetSel("locl"), country, sizeof(country)));
    EXPECT_STREQ("US", country);
    TelemetryControl(t, NetSel("halt"), 0, nullptr);
    EXPECT_EQ(1, TelemetryStatus(t, NetSel("nabl"), nullptr, 0));
    TelemetryControl(t, NetSel("cdbl"), 0, "FR,us,DE");
    EXPECT_EQ(0, TelemetryStatus(t, NetSel("ctry"), nullptr, 0));
    EXPECT_EQ(0, TelemetryStatus(t, NetSel("nabl"), nullptr, 0)) << "a disabled country stops all sending";
    TelemetryDestroy(t);
}

TEST_F(TelemetryFixture, HundredEventsGoOutInBatchesOf21)
{
    TelemetryServer server;
    TelemetryRef* t = TelemetryCreate(128, 0);
    ASSERT_EQ(0, TelemetrySetServer(t, ("127.0.0.1," + std::to_string(server.server->Port()) + ",enGB,secret-auth").c_str()));
    ASSERT_EQ(1, TelemetryConnect(t));
    tick.Advance(3000);
    TelemetryEvent(t, kModule, kGroup, "x y!z");
    for (int k = 1; k < 100; ++k)
        TelemetryEvent(t, kModule, kGroup, ("e" + std::to_string(k)).c_str());
    TelemetryUpdate(t);
    EXPECT_TRUE(server.Bodies().empty()) << "halted: events only accumulate";
    TelemetryControl(t, NetSel("halt"), 0, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server.Bodies().size() >= 5 && TelemetryStatus(t, NetSel("mpty"), nullptr, 0); },
                        [&] { TelemetryUpdate(t); }));
    const auto bodies = server.Bodies();
    std::vector<size_t> sizes;
    for (const std::string& b : bodies)
        sizes.push_back(Records(b).size());
    EXPECT_EQ((std::vector<size_t>{21, 21, 21, 21, 16}), sizes);
    EXPECT_EQ("00000003/-/RACE/LAP1/x_y_z", Records(bodies[0])[0]) << "3 s after the server text";
    EXPECT_NE(std::string::npos, bodies[0].find("AUTH=secret-auth")) << "the first batch connects";
    EXPECT_EQ(std::string::npos, bodies[1].find("AUTH=")) << "later batches go on the open connection";
    TelemetryDestroy(t);
}

TEST_F(TelemetryFixture, ThresholdSendsAtThe48thEventAndSecureSettingUsesSsl)
{
    TelemetryServer server(true);
    TelemetryRef* t = TelemetryCreate(64, 0);
    TelemetryControl(t, NetSel("secu"), 1, nullptr);
    ASSERT_EQ(0, TelemetrySetServer(t, ("127.0.0.1," + std::to_string(server.server->Port()) + ",enGB,tok").c_str()));
    ASSERT_EQ(1, TelemetryConnect(t));
    TelemetryControl(t, NetSel("halt"), 0, nullptr);
    TelemetryUpdate(t); // the empty ring only notes the flush time
    for (int k = 0; k < 47; ++k) {
        TelemetryEvent(t, kModule, kGroup, "e");
        TelemetryUpdate(t);
    }
    for (int k = 0; k < 30; ++k) {
        TelemetryUpdate(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(server.Bodies().empty()) << "47 events stay below 75 % of 64";
    TelemetryEvent(t, kModule, kGroup, "e");
    ASSERT_TRUE(WaitFor([&] { return !server.Bodies().empty(); }, [&] { TelemetryUpdate(t); }));
    // The server reads only SSL records: a batch that arrives went over the secure stream.
    EXPECT_EQ(21u, Records(server.Bodies()[0]).size());
    TelemetryDestroy(t);
}
