// Stream connection and SSL 3.0 client against our own loopback server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NetTestKeys.h"
#include "NetTestSupport.h"
#include "SslTestServer.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoSsl.h"

using namespace nettest;

namespace {

const char* kSslHost = "accounts.nightrun.test";

struct SslFixture : ::testing::Test {
    RecordingAllocator alloc;
    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        InstallDemoAuthorities();
    }
    void TearDown() override
    {
        ProtoSslSetAuthorities(nullptr, 0);
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty()) << "blocks leaked";
    }
    static SslServerOptions Options(int authority = 0, const char* subject = kSslHost)
    {
        SslServerOptions o;
        o.key = Key(1024, 65537, 1);
        const DemoAuthority& ca = DemoAuthorities()[size_t(authority)];
        o.chain = {Issue({"US", "", "", "Nightrun Test", "", subject}, *o.key, ca.name, *ca.key)};
        return o;
    }
    static int State(ProtoSslRef* r) { return ProtoSslStat(r, NetSel("stte"), nullptr, 0); }
    // Updates until the connection is up or has failed.
    static int Settle(ProtoSslRef* r)
    {
        WaitFor([&] { return State(r) == kSslSecureUp || State(r) == kSslPlainUp || State(r) > 4095; },
                [&] { ProtoSslUpdate(r); });
        return State(r);
    }
    // Sends everything and reads back as much; returns what came back.
    static std::string RoundTrip(ProtoSslRef* r, const std::string& data)
    {
        size_t sent = 0;
        std::string got;
        char buf[5000];
        WaitFor([&] { return got.size() >= data.size(); },
                [&] {
                    if (sent < data.size()) {
                        const int n = ProtoSslSend(r, data.data() + sent, int(data.size() - sent));
                        if (n > 0)
                            sent += size_t(n);
                    }
                    const int n = ProtoSslRecv(r, buf, sizeof(buf));
                    if (n > 0)
                        got.append(buf, size_t(n));
                });
        return got;
    }
};

} // namespace

TEST_F(SslFixture, BothSuitesCarryDataAndNothingIsAllocatedAfterConnect)
{
    for (uint16_t suite : {uint16_t(0x0005), uint16_t(0x0004)}) {
        for (int authority = 0; authority < 4; ++authority) {
            SslServerOptions o = Options(authority);
            o.suite = suite;
            SslTestServer server(o);
            ProtoSslRef* r = ProtoSslCreate();
            ASSERT_EQ(0, ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port()));
            const int before = alloc.Allocations();
            ASSERT_EQ(kSslSecureUp, Settle(r)) << "suite " << suite << " authority " << authority;
            EXPECT_EQ(1, ProtoSslStat(r, NetSel("stat"), nullptr, 0));
            std::string data(40000, 0);
            for (size_t k = 0; k < data.size(); ++k)
                data[k] = char(k * 31 + suite);
            EXPECT_EQ(data, RoundTrip(r, data));
            EXPECT_EQ(before, alloc.Allocations()) << "no allocation after connect";
            ProtoSslDestroy(r);
            ASSERT_TRUE(server.WaitSessions(1));
            const auto s = server.Sessions();
            EXPECT_EQ("", s[0].error);
            EXPECT_EQ(0x0005, s[0].clientSuites[0]);
            EXPECT_EQ(0x0004, s[0].clientSuites[1]);
        }
    }
}

TEST_F(SslFixture, SendTakesAtMostSixteenThousandBytes)
{
    SslTestServer server(Options());
    ProtoSslRef* r = ProtoSslCreate();
    ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port());
    ASSERT_EQ(kSslSecureUp, Settle(r));
    std::string data(20000, 'x');
    int taken = 0;
    ASSERT_TRUE(WaitFor([&] { return (taken = ProtoSslSend(r, data.data(), 20000)) != 0; }, [&] { ProtoSslUpdate(r); }));
    EXPECT_EQ(16000, taken);
    // The rest goes out with the next call, once the first record is written.
    int more = 0;
    ASSERT_TRUE(WaitFor([&] { return (more = ProtoSslSend(r, data.data() + 16000, 4000)) != 0; }, [&] { ProtoSslUpdate(r); }));
    EXPECT_EQ(4000, more);
    ProtoSslDestroy(r);
}

TEST_F(SslFixture, HandshakeFailuresEndInTheirStates)
{
    struct Case {
        const char* name;
        uint16_t version;
        uint16_t suite;
        SslFault fault;
        const char* host;
        int state;
    } cases[] = {
        {"ServerHello 3.1", 0x0301, 0x0005, SslFault::None, kSslHost, kSslProtocolFailed},
        {"suite not offered", 0x0300, 0x000A, SslFault::None, kSslHost, kSslProtocolFailed},
        {"unknown message", 0x0300, 0x0005, SslFault::UnknownMessage, kSslHost, kSslProtocolFailed},
        {"bad server Finished", 0x0300, 0x0005, SslFault::BadServerFinished, kSslHost, kSslProtocolFailed},
        {"other letter case", 0x0300, 0x0005, SslFault::None, "Accounts.nightrun.test", kSslCertificateRejected},
    };
    for (const Case& c : cases) {
        SslServerOptions o = Options();
        o.version = c.version;
        o.suite = c.suite;
        o.fault = c.fault;
        SslTestServer server(o);
        ProtoSslRef* r = ProtoSslCreate();
        ProtoSslConnect(r, 1, c.host, kLoopback, server.Port());
        EXPECT_EQ(c.state, Settle(r)) << c.name;
        EXPECT_EQ(-1, ProtoSslStat(r, NetSel("stat"), nullptr, 0)) << c.name;
        char buf[8];
        EXPECT_EQ(-1, ProtoSslRecv(r, buf, sizeof(buf))) << c.name;
        EXPECT_EQ(-1, ProtoSslSend(r, "x", 1)) << c.name;
        ProtoSslDestroy(r);
    }
}

TEST_F(SslFixture, CertificateRequestIsAnsweredAndTheHandshakeGoesOn)
{
    SslServerOptions o = Options();
    o.certificateRequest = true;
    SslTestServer server(o);
    ProtoSslRef* r = ProtoSslCreate();
    ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port());
    ASSERT_EQ(kSslSecureUp, Settle(r));
    EXPECT_EQ("ping", RoundTrip(r, "ping"));
    ProtoSslDestroy(r);
    ASSERT_TRUE(server.WaitSessions(1));
    EXPECT_TRUE(server.Sessions()[0].sawNoCertificateAlert);
}

TEST_F(SslFixture, CorruptRecordsAfterTheHandshakeCloseTheConnection)
{
    for (SslFault fault : {SslFault::BadMacAfterHandshake, SslFault::OversizedRecord, SslFault::CloseNotifyAfterHandshake}) {
        SslServerOptions o = Options();
        o.fault = fault;
        SslTestServer server(o);
        ProtoSslRef* r = ProtoSslCreate();
        ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port());
        ASSERT_EQ(kSslSecureUp, Settle(r));
        ProtoSslSend(r, "data", 4);
        char buf[64];
        int got = 0;
        ASSERT_TRUE(WaitFor([&] { return (got = ProtoSslRecv(r, buf, sizeof(buf))) != 0; })) << int(fault);
        EXPECT_EQ(-1, got) << int(fault);
        EXPECT_EQ(-1, ProtoSslStat(r, NetSel("stat"), nullptr, 0));
        ProtoSslDestroy(r);
    }
}

TEST_F(SslFixture, FrozenClockStillGivesFreshRandomsAndSecrets)
{
    ManualTick tick(5000);
    SslServerOptions o = Options();
    o.connections = 2;
    SslTestServer server(o);
    for (int k = 0; k < 2; ++k) {
        ProtoSslRef* r = ProtoSslCreate();
        ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port());
        ASSERT_EQ(kSslSecureUp, Settle(r));
        ProtoSslDestroy(r);
    }
    ASSERT_TRUE(server.WaitSessions(2));
    const auto s = server.Sessions();
    EXPECT_NE(s[0].clientRandom, s[1].clientRandom);
    EXPECT_NE(s[0].preMaster, s[1].preMaster);
}

TEST_F(SslFixture, ReconnectReusesTheSecureState)
{
    SslServerOptions o = Options();
    o.connections = 2;
    SslTestServer server(o);
    ProtoSslRef* r = ProtoSslCreate();
    ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port());
    ASSERT_EQ(kSslSecureUp, Settle(r));
    EXPECT_EQ("one", RoundTrip(r, "one"));
    ProtoSslDisconnect(r);
    const int before = alloc.Allocations();
    ProtoSslConnect(r, 1, kSslHost, kLoopback, server.Port());
    EXPECT_EQ(before + 1, alloc.Allocations()) << "only the socket record is new";
    ASSERT_EQ(kSslSecureUp, Settle(r));
    EXPECT_EQ("two", RoundTrip(r, "two"));
    ProtoSslDestroy(r);
}

TEST_F(SslFixture, PlainConnectionsAndHostTexts)
{
    SslServerOptions o;
    o.secure = false;
    o.connections = 2;
    SslTestServer server(o);
    // The port in the host text wins over the argument; a dotted text needs no lookup.
    const std::string text = "127.0.0.1:" + std::to_string(server.Port());
    ProtoSslRef* r = ProtoSslCreate();
    ASSERT_EQ(0, ProtoSslConnect(r, 0, text.c_str(), 0, 1));
    EXPECT_EQ(kSslAddressKnown, State(r));
    ASSERT_EQ(kSslPlainUp, Settle(r));
    EXPECT_EQ("plain bytes", RoundTrip(r, "plain bytes"));
    NetSocket* sock = nullptr;
    EXPECT_EQ(-1, ProtoSslStat(r, NetSel("sock"), &sock, 4));
    EXPECT_EQ(0, ProtoSslStat(r, NetSel("sock"), &sock, sizeof(sock)));
    EXPECT_NE(nullptr, sock);
    NetSockAddr peer{};
    EXPECT_EQ(0, ProtoSslStat(r, NetSel("peer"), &peer, sizeof(peer)));
    EXPECT_EQ(server.Port(), NetAddrGetPort(peer));
    ProtoSslDestroy(r);
    // A name goes through the lookup.
    NetHostLookupSetResolver([](const char* name, uint32_t* address) {
        *address = kLoopback;
        return std::strcmp(name, "nightrun.test") == 0;
    });
    r = ProtoSslCreate();
    ProtoSslConnect(r, 0, "nightrun.test", 0, server.Port());
    EXPECT_EQ(kSslResolving, State(r));
    EXPECT_EQ(0, ProtoSslStat(r, NetSel("stat"), nullptr, 0));
    ASSERT_EQ(kSslPlainUp, Settle(r));
    ProtoSslConnect(r, 0, "unknown.test", 0, server.Port());
    EXPECT_EQ(kSslLookupFailed, Settle(r));
    NetHostLookupSetResolver(nullptr);
    ProtoSslDestroy(r);
}

TEST_F(SslFixture, RefusedConnectionFails)
{
    uint16_t port;
    {
        SslServerOptions o;
        o.secure = false;
        o.connections = 0;
        SslTestServer closed(o);
        port = closed.Port();
    }
    ProtoSslRef* r = ProtoSslCreate();
    ProtoSslConnect(r, 1, kSslHost, kLoopback, port);
    EXPECT_EQ(kSslConnectFailed, Settle(r));
    ProtoSslDestroy(r);
}

TEST_F(SslFixture, AcceptedConnectionsArePlainAndUp)
{
    ProtoSslRef* listener = ProtoSslListen(kLoopback, 0);
    ASSERT_NE(nullptr, listener);
    NetSockAddr at{};
    ASSERT_EQ(0, ProtoSslStat(listener, NetSel("bind"), &at, sizeof(at)));
    ProtoSslRef* client = ProtoSslCreate();
    ProtoSslConnect(client, 0, "127.0.0.1", 0, NetAddrGetPort(at));
    EXPECT_EQ(nullptr, ProtoSslAccept(listener, 1, nullptr, nullptr)) << "only plain connections are accepted";
    ProtoSslRef* server = nullptr;
    NetSockAddr peer{};
    int peerLength = sizeof(peer);
    ASSERT_TRUE(WaitFor([&] { return (server = ProtoSslAccept(listener, 0, &peer, &peerLength)) != nullptr; },
                        [&] { ProtoSslUpdate(client); }));
    EXPECT_EQ(kSslPlainUp, State(server));
    EXPECT_EQ(kLoopback, NetAddrGetAddr(peer));
    ASSERT_EQ(kSslPlainUp, Settle(client));
    EXPECT_EQ(5, ProtoSslSend(client, "hello", -1));
    char buf[16];
    int got = 0;
    ASSERT_TRUE(WaitFor([&] { return (got = ProtoSslRecv(server, buf, sizeof(buf))) > 0; }));
    EXPECT_EQ(5, got);
    EXPECT_STREQ("hello", buf) << "a short result is NUL-terminated";
    ProtoSslDestroy(client);
    ASSERT_TRUE(WaitFor([&] { return ProtoSslRecv(server, buf, sizeof(buf)) == -1; })) << "the peer closed";
    ProtoSslDestroy(server);
    ProtoSslDestroy(listener);
}
