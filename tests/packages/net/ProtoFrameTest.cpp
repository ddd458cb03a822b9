// Framed packets over plain and secure loopback connections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NetTestKeys.h"
#include "NetTestSupport.h"
#include "SslTestServer.h"
#include "packages/net/FieldText.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoFrame.h"
#include "packages/net/ProtoSsl.h"

using namespace nettest;

namespace {

const char* kHost = "accounts.nightrun.test";

struct FrameFixture : ::testing::TestWithParam<bool> {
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
    bool Secure() const { return GetParam(); }
    SslServerOptions Options()
    {
        SslServerOptions o;
        o.secure = Secure();
        o.key = Key(1024, 65537, 1);
        const DemoAuthority& ca = DemoAuthorities()[0];
        o.chain = {Issue({"US", "", "", "Nightrun Test", "", kHost}, *o.key, ca.name, *ca.key)};
        return o;
    }
    ProtoFrameRef* Connect(uint16_t port, int size = 4096)
    {
        ProtoFrameRef* f = ProtoFrameCreate(size);
        EXPECT_EQ(0, ProtoFrameConnect(f, kHost, kLoopback, port));
        ProtoFrameSetSecure(f, Secure() ? 1 : 0);
        return f;
    }
    // Waits for the next packet; its body length (or -1 after the time-out).
    static int Next(ProtoFrameRef* f, uint32_t* kind, uint32_t* code, const char** body)
    {
        int n = -1;
        WaitFor([&] { return (n = ProtoFramePeek(f, kind, code, body)) >= 0; });
        return n;
    }
};

Bytes Frame(uint32_t kind, uint32_t code, uint32_t total, const std::string& body)
{
    Bytes b(12);
    for (int k = 0; k < 4; ++k) {
        b[size_t(k)] = uint8_t(kind >> (24 - 8 * k));
        b[size_t(4 + k)] = uint8_t(code >> (24 - 8 * k));
        b[size_t(8 + k)] = uint8_t(total >> (24 - 8 * k));
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

} // namespace

TEST_P(FrameFixture, ConnectedPacketFirstThenEchoedPackets)
{
    SslTestServer server(Options());
    ProtoFrameRef* f = Connect(server.Port());
    // Packets queued while connecting go out after the connection is up.
    char body[128] = "";
    FieldTextSetString(body, sizeof(body), "NAME", "night run");
    FieldTextSetNumber(body, sizeof(body), "LEVEL", 12);
    ASSERT_EQ(0, ProtoFrameSend(f, 0x61636374 /*acct*/, 0x6C6F6769 /*logi*/, body, -1));
    uint32_t kind = 0, code = 0;
    const char* text = nullptr;
    ASSERT_EQ(0, Next(f, &kind, &code, &text));
    EXPECT_EQ(kFrameSynthetic, kind);
    EXPECT_EQ(kFrameConnected, code);
    EXPECT_STREQ("", text);
    EXPECT_EQ(kFrameUp, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0));
    EXPECT_EQ(Secure() ? 1 : 0, ProtoFrameStatus(f, NetSel("secu"), nullptr, 0));
    EXPECT_EQ(server.Port(), ProtoFrameStatus(f, NetSel("port"), nullptr, 0));
    EXPECT_NE(0, ProtoFrameStatus(f, NetSel("lprt"), nullptr, 0));
    EXPECT_EQ(0, ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0));
    const int length = Next(f, &kind, &code, &text);
    EXPECT_EQ(int(std::strlen(body)) + 1, length) << "a body sent with length -1 carries its NUL";
    EXPECT_EQ(0x61636374u, kind);
    EXPECT_EQ(0x6C6F6769u, code);
    char name[32];
    FieldTextGetString(FieldTextFind(text, "name"), name, sizeof(name), nullptr);
    EXPECT_STREQ("night run", name);
    EXPECT_EQ(12, FieldTextGetNumber(FieldTextFind(text, "level"), 0));
    char copy[8];
    EXPECT_EQ(length, ProtoFrameRecv(f, &kind, &code, copy, sizeof(copy)));
    EXPECT_EQ(0, std::memcmp(copy, body, sizeof(copy)));
    EXPECT_EQ(-1, ProtoFramePeek(f, &kind, &code, &text));
    ProtoFrameDestroy(f);
}

TEST_P(FrameFixture, PacketAsLargeAsTheInputBufferArrivesWhole)
{
    SslTestServer server(Options());
    ProtoFrameRef* f = Connect(server.Port(), 1000);
    std::string body(1000 - 12, 'k');
    ASSERT_EQ(0, ProtoFrameSend(f, 1, 2, body.data(), int(body.size())));
    uint32_t kind = 0, code = 0;
    const char* text = nullptr;
    ASSERT_EQ(0, Next(f, &kind, &code, &text));
    ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(int(body.size()), Next(f, &kind, &code, &text));
    EXPECT_EQ(body, std::string(text));
    ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
    // One byte more does not fit the output.
    std::string tooBig(1000 - 11, 'k');
    EXPECT_EQ(-1, ProtoFrameSend(f, 1, 2, tooBig.data(), int(tooBig.size())));
    EXPECT_EQ(0, ProtoFrameStatus(f, NetSel("obuf"), nullptr, 0));
    ProtoFrameDestroy(f);
}

TEST_P(FrameFixture, BadTotalDropsTheConnectionWithTheDisconnectedPacket)
{
    for (uint32_t total : {11u, 5000u}) {
        SslServerOptions o = Options();
        o.greeting = Frame(7, 8, total, "");
        SslTestServer server(o);
        ProtoFrameRef* f = Connect(server.Port());
        uint32_t kind = 0, code = 0;
        const char* text = nullptr;
        ASSERT_EQ(0, Next(f, &kind, &code, &text));
        EXPECT_EQ(kFrameConnected, code);
        ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
        ASSERT_EQ(0, Next(f, &kind, &code, &text)) << total;
        EXPECT_EQ(kFrameSynthetic, kind);
        EXPECT_EQ(kFrameDisconnected, code) << total;
        EXPECT_EQ(kFrameDown, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0));
        ProtoFrameDestroy(f);
    }
}

TEST_P(FrameFixture, SendWhileDisconnectedReconnects)
{
    SslServerOptions o = Options();
    o.connections = 2;
    SslTestServer server(o);
    ProtoFrameRef* f = Connect(server.Port());
    uint32_t kind = 0, code = 0;
    const char* text = nullptr;
    ASSERT_EQ(0, Next(f, &kind, &code, &text));
    ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(0, ProtoFrameDisconnect(f));
    EXPECT_EQ(kFrameDown, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0));
    EXPECT_EQ(-1, ProtoFramePeek(f, &kind, &code, &text)) << "disconnecting makes no packet";
    ASSERT_EQ(0, ProtoFrameSend(f, 3, 4, "again", -1));
    EXPECT_NE(kFrameDown, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0)) << "queued output reconnects at once";
    ASSERT_EQ(0, Next(f, &kind, &code, &text));
    EXPECT_EQ(kFrameConnected, code);
    ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(6, Next(f, &kind, &code, &text));
    EXPECT_STREQ("again", text);
    ProtoFrameRecv(f, nullptr, nullptr, nullptr, 0);
    ProtoFrameDestroy(f);
    ASSERT_TRUE(server.WaitSessions(2));
}

INSTANTIATE_TEST_SUITE_P(PlainAndSecure, FrameFixture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Secure" : "Plain"; });

TEST(ProtoFrame, OutputQueuesWithoutAConnectionAndRefusesWhatDoesNotFit)
{
    RecordingAllocator alloc;
    ProtoFrameRef* f = ProtoFrameCreate(64);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(kFrameIdle, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0));
    EXPECT_EQ(0, ProtoFrameSend(f, 1, 1, "0123456789012345678", 20));
    EXPECT_EQ(0, ProtoFrameSend(f, 1, 2, "0123456789012345678", 20));
    EXPECT_EQ(-1, ProtoFrameSend(f, 1, 3, "0123456789012345678", 20)) << "96 bytes do not fit in 64";
    EXPECT_EQ(64, ProtoFrameStatus(f, NetSel("obuf"), nullptr, 0));
    EXPECT_EQ(-1, ProtoFrameStatus(f, NetSel("zzzz"), nullptr, 0)) << "no stream to ask";
    EXPECT_EQ(0, ProtoFrameStatus(f, NetSel("cryp"), nullptr, 0));
    ProtoFrameDestroy(f);
    EXPECT_TRUE(alloc.Live().empty());
    const auto tags = alloc.TagsSeen();
    ASSERT_EQ(1u, tags.size());
    EXPECT_EQ(NetSel("pfrm"), tags[0]);
}

TEST(ProtoFrame, APendingConnectionIsRetriedAfterThirtySecondsAcrossTheClockWrap)
{
    RecordingAllocator alloc;
    ASSERT_EQ(0, NetSocketStartup(0));
    InstallDemoAuthorities();
    // A listener that never answers: the TCP connection completes, the SSL handshake waits.
    ProtoSslRef* silent = ProtoSslListen(kLoopback, 0);
    ASSERT_NE(nullptr, silent);
    NetSockAddr at{};
    ProtoSslStat(silent, NetSel("bind"), &at, sizeof(at));
    ManualTick tick(0xFFFFF000u); // the 30-second deadline lies past the wrap
    ProtoFrameRef* f = ProtoFrameCreate(1024);
    ProtoFrameConnect(f, kHost, kLoopback, NetAddrGetPort(at));
    ProtoFrameSetSecure(f, 1);
    auto localPort = [&] {
        NetSockAddr me{};
        return ProtoFrameStatus(f, NetSel("bind"), &me, sizeof(me)) == 0 ? NetAddrGetPort(me) : 0;
    };
    for (int k = 0; k < 20; ++k)
        ProtoFrameUpdate(f);
    const int first = localPort();
    ASSERT_NE(0, first);
    EXPECT_EQ(kFrameConnecting, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0));
    tick.Advance(30000); // not yet later than the deadline
    ProtoFrameUpdate(f);
    EXPECT_EQ(first, localPort());
    tick.Advance(1);
    ProtoFrameUpdate(f);
    EXPECT_NE(first, localPort()) << "a new attempt on a new socket";
    EXPECT_EQ(kFrameConnecting, ProtoFrameStatus(f, NetSel("stat"), nullptr, 0));
    ProtoFrameDestroy(f);
    ProtoSslDestroy(silent);
    ProtoSslSetAuthorities(nullptr, 0);
    NetSocketShutdown(0);
    EXPECT_TRUE(alloc.Live().empty());
}
