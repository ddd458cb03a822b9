// Socket layer and host-name lookup on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "NetTestSupport.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"

using namespace nettest;

namespace {

struct SocketFixture : ::testing::Test {
    RecordingAllocator alloc;
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override
    {
        EXPECT_EQ(0, NetSocketShutdown(0));
        EXPECT_TRUE(alloc.Live().empty()) << "socket records leaked";
    }
    NetSocket* BoundUdp(uint16_t* port)
    {
        NetSocket* s = NetSocketOpen(2, kNetSockDgram, 0);
        EXPECT_NE(nullptr, s);
        const NetSockAddr any = NetMakeAddr(kLoopback, 0);
        EXPECT_EQ(0, NetSocketBind(s, &any, sizeof(any)));
        NetSockAddr bound{};
        EXPECT_EQ(0, NetSocketInfo(s, NetSel("bind"), 0, &bound, sizeof(bound)));
        *port = NetAddrGetPort(bound);
        return s;
    }
};

std::atomic<int> gArrivals{0};
int CountArrival(NetSocket*, int, void*)
{
    ++gArrivals;
    return 0;
}

} // namespace

TEST_F(SocketFixture, LongDatagramIntoShortBufferLeavesTheSlotEmpty)
{
    uint16_t port = 0;
    NetSocket* rx = BoundUdp(&port);
    NetSocket* tx = NetSocketOpen(2, kNetSockDgram, 0);
    ASSERT_NE(nullptr, tx);
    gArrivals = 0;
    NetSocketSetCallback(rx, kNetCallbackOnReceive, 0, nullptr, CountArrival);
    uint8_t buf[1300];
    EXPECT_EQ(kNetErrNothing, NetSocketRecv(rx, buf, sizeof(buf), 0, nullptr, nullptr));
    std::vector<uint8_t> data(1264);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = uint8_t(k * 7);
    const NetSockAddr to = NetMakeAddr(kLoopback, port);
    EXPECT_EQ(1264, NetSocketSend(tx, data.data(), int(data.size()), 0, &to, sizeof(to)));
    ASSERT_TRUE(WaitFor([&] { return gArrivals.load() == 1; })) << "the receive thread runs the callback";
    NetSockAddr from{};
    int fromLength = 0;
    EXPECT_EQ(100, NetSocketRecv(rx, buf, 100, 0, &from, &fromLength));
    EXPECT_EQ(0, std::memcmp(buf, data.data(), 100));
    EXPECT_EQ(16, fromLength);
    EXPECT_EQ(kLoopback, NetAddrGetAddr(from));
    EXPECT_EQ(kNetErrNothing, NetSocketRecv(rx, buf, sizeof(buf), 0, nullptr, nullptr)) << "the rest is dropped";
    // The next datagram is received after the slot was emptied.
    EXPECT_EQ(5, NetSocketSend(tx, "hello", 5, 0, &to, sizeof(to)));
    int got = 0;
    ASSERT_TRUE(WaitFor([&] { return (got = NetSocketRecv(rx, buf, sizeof(buf), 0, nullptr, nullptr)) > 0; }));
    EXPECT_EQ(5, got);
    EXPECT_EQ(0, std::memcmp(buf, "hello", 5));
    EXPECT_EQ(0, NetSocketClose(rx));
    EXPECT_EQ(-1, NetSocketClose(rx));
    EXPECT_EQ(0, NetSocketClose(tx));
}

TEST_F(SocketFixture, AddressMapRewritesDestinations)
{
    NetAddressMapEntry e{0x0A000000, 0xFF000000, 0xC0A80005, 0, 0, 0};
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("+xam"), 0, &e, nullptr));
    NetSockAddr to = NetMakeAddr(0x0A010203, 7000), out{};
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("madr"), 0, &to, &out));
    EXPECT_EQ(0xC0A80005u, NetAddrGetAddr(out));
    EXPECT_EQ(7000, NetAddrGetPort(out));
    NetSockAddr other = NetMakeAddr(0x0B010203, 7000);
    NetSocketControl(nullptr, NetSel("madr"), 0, &other, &out);
    EXPECT_EQ(0x0B010203u, NetAddrGetAddr(out)) << "unmatched destinations stay";
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("-xam"), 0, &e, nullptr));
    NetSocketControl(nullptr, NetSel("madr"), 0, &to, &out);
    EXPECT_EQ(0x0A010203u, NetAddrGetAddr(out));

    // A real send through the map: 127.1.2.3 port 9 goes to our socket on 127.0.0.1.
    uint16_t port = 0;
    NetSocket* rx = BoundUdp(&port);
    NetSocket* tx = NetSocketOpen(2, kNetSockDgram, 0);
    NetAddressMapEntry loop{0x7F010203, 0xFFFFFFFF, kLoopback, 0x12345678, 9, port};
    ASSERT_EQ(0, NetSocketControl(nullptr, NetSel("+xam"), 0, &loop, nullptr));
    NetSockAddr mapped = NetMakeAddr(0x7F010203, 9);
    NetSocketControl(nullptr, NetSel("madr"), 0, &mapped, &out);
    EXPECT_EQ(port, NetAddrGetPort(out));
    EXPECT_EQ(0x12, out.extra[0]);
    EXPECT_EQ(0x78, out.extra[3]);
    EXPECT_EQ(3, NetSocketSend(tx, "abc", 3, 0, &mapped, sizeof(mapped)));
    char buf[16];
    int got = 0;
    ASSERT_TRUE(WaitFor([&] { return (got = NetSocketRecv(rx, buf, sizeof(buf), 0, nullptr, nullptr)) > 0; }));
    EXPECT_EQ(3, got);
    // The name map replaces the address that the address map then matches.
    NetNameMapEntry name{};
    std::strcpy(name.pattern, "*.9.9.9");
    name.address = 0x7F010203;
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("+xnm"), 0, &name, nullptr));
    NetSockAddr byName = NetMakeAddr(0x7F090909, 9);
    NetSocketControl(nullptr, NetSel("madr"), 0, &byName, &out);
    EXPECT_EQ(kLoopback, NetAddrGetAddr(out));
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("-xnm"), 0, nullptr, nullptr));
    // The whole maps are read and replaced at once.
    NetAddressMapEntry table[kNetMapEntries];
    EXPECT_EQ(0, NetSocketInfo(nullptr, NetSel("xmap"), 0, table, sizeof(table)));
    EXPECT_EQ(loop.replacement, table[0].replacement) << "the first free entry took it";
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("xmap"), 0, nullptr, nullptr));
    NetSocketControl(nullptr, NetSel("madr"), 0, &mapped, &out);
    EXPECT_EQ(0x7F010203u, NetAddrGetAddr(out)) << "an emptied map rewrites nothing";
    EXPECT_EQ(0, NetSocketControl(nullptr, NetSel("xmap"), 1, table, nullptr));
    NetSocketControl(nullptr, NetSel("madr"), 0, &mapped, &out);
    EXPECT_EQ(kLoopback, NetAddrGetAddr(out));
    NetSocketClose(rx);
    NetSocketClose(tx);
}

TEST(NetSocketWildcard, Patterns)
{
    EXPECT_FALSE(NetWildcardMatch("abc", ""));
    EXPECT_TRUE(NetWildcardMatch("10.0.0.1", "*.0.1"));
    EXPECT_TRUE(NetWildcardMatch("10.0.0.1", "10.*"));
    EXPECT_FALSE(NetWildcardMatch("11.0.0.1", "10.*"));
    EXPECT_TRUE(NetWildcardMatch("10.0.0.1", "10.0.0.1"));
    EXPECT_FALSE(NetWildcardMatch("10.0.0.12", "10.0.0.1"));
}

TEST_F(SocketFixture, VirtualPortsAndPush)
{
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ(k, NetSocketControl(nullptr, NetSel("vadd"), 4000 + k, nullptr, nullptr));
    EXPECT_EQ(-1, NetSocketControl(nullptr, NetSel("vadd"), 5000, nullptr, nullptr));
    NetSocket* s = NetSocketOpen(2, kNetSockDgram, 0);
    const NetSockAddr at = NetMakeAddr(0, 4003);
    EXPECT_EQ(0, NetSocketBind(s, &at, sizeof(at)));
    NetSockAddr bound{};
    EXPECT_EQ(0, NetSocketInfo(s, NetSel("bind"), 0, &bound, sizeof(bound)));
    EXPECT_EQ(4003, NetAddrGetPort(bound));
    NetSocket* found = nullptr;
    EXPECT_EQ(0, NetSocketInfo(nullptr, NetSel("bind"), 4003, &found, sizeof(found)));
    EXPECT_EQ(s, found);
    EXPECT_EQ(-7, NetSocketInfo(s, NetSel("peer"), 0, nullptr, 0)) << "no system socket";
    ManualTick tick(0x01020304);
    const NetSockAddr src = NetMakeAddr(0x7F000005, 77);
    gArrivals = 0;
    NetSocketSetCallback(s, kNetCallbackOnReceive, 0, nullptr, CountArrival);
    EXPECT_EQ(-1, NetSocketControl(s, NetSel("push"), 1265, (void*)"x", (void*)&src));
    EXPECT_EQ(0, NetSocketControl(s, NetSel("push"), 4, (void*)"data", (void*)&src));
    EXPECT_EQ(1, gArrivals.load());
    char buf[8];
    NetSockAddr from{};
    EXPECT_EQ(4, NetSocketRecv(s, buf, sizeof(buf), 0, &from, nullptr));
    EXPECT_EQ(0x7F000005u, NetAddrGetAddr(from));
    EXPECT_EQ(77, NetAddrGetPort(from));
    EXPECT_EQ(0x01, from.extra[0]);
    EXPECT_EQ(0x04, from.extra[3]) << "arrival time stamped big-endian";
    EXPECT_LE(0, NetSocketControl(nullptr, NetSel("vdel"), 4003, nullptr, nullptr));
    EXPECT_EQ(-1, NetSocketControl(nullptr, NetSel("vdel"), 4003, nullptr, nullptr));
    EXPECT_EQ(1264, NetSocketInfo(nullptr, NetSel("maxp"), 0, nullptr, 0));
    NetSocketClose(s);
}

namespace {
struct SelfClose {
    std::atomic<int> calls{0};
    NetSocket* socket = nullptr;
    void* record = nullptr;
    RecordingAllocator* alloc = nullptr;
    std::atomic<bool> liveAfterClose{false};
};
int CloseInCallback(NetSocket* s, int, void* user)
{
    auto* self = static_cast<SelfClose*>(user);
    if (self->calls++ == 0) {
        NetSocketClose(s);
        NetSocketIdle(nullptr); // a nested pass must not free it either
        self->liveAfterClose = self->alloc->IsLive(s);
    }
    return 0;
}
std::atomic<int> gIntervalCalls{0};
int CountInterval(NetSocket*, int, void*)
{
    ++gIntervalCalls;
    return 0;
}
} // namespace

TEST_F(SocketFixture, SocketClosedInItsOwnCallbackIsFreedByALaterPass)
{
    SelfClose self;
    self.alloc = &alloc;
    NetSocket* s = NetSocketOpen(2, kNetSockDgram, 0);
    NetSocketSetCallback(s, 0, 1, &self, CloseInCallback);
    ASSERT_TRUE(WaitFor([&] { return self.calls.load() > 0; }, [] { NetSocketIdle(nullptr); }));
    EXPECT_TRUE(self.liveAfterClose.load());
    ASSERT_TRUE(WaitFor([&] { return !alloc.IsLive(s); }, [] { NetSocketIdle(nullptr); }));
    EXPECT_EQ(1, self.calls.load());
}

TEST_F(SocketFixture, IntervalCallbackSurvivesTheClockWrap)
{
    ManualTick tick(0xFFFFFFF0u);
    NetSocket* s = NetSocketOpen(2, kNetSockDgram, 0);
    gIntervalCalls = 0;
    NetSocketSetCallback(s, 0, 20, nullptr, CountInterval);
    NetSocketIdle(nullptr);
    ASSERT_EQ(1, gIntervalCalls.load());
    tick.Set(0x00000004); // 20 ms later, across the wrap: not yet more than the interval
    NetSocketIdle(nullptr);
    EXPECT_EQ(1, gIntervalCalls.load());
    tick.Set(0x00000005);
    NetSocketIdle(nullptr);
    EXPECT_EQ(2, gIntervalCalls.load());
    NetSocketClose(s);
}

TEST_F(SocketFixture, StreamConnectSendReceiveAndRefused)
{
    NetSocket* listener = NetSocketOpen(2, kNetSockStream, 0);
    const NetSockAddr any = NetMakeAddr(kLoopback, 0);
    ASSERT_EQ(0, NetSocketBind(listener, &any, sizeof(any)));
    ASSERT_EQ(0, NetSocketListen(listener, 4));
    NetSockAddr bound{};
    NetSocketInfo(listener, NetSel("bind"), 0, &bound, sizeof(bound));
    NetSocket* client = NetSocketOpen(2, kNetSockStream, 0);
    EXPECT_EQ(0, NetSocketConnect(client, &bound, sizeof(bound)));
    NetSocket* server = nullptr;
    NetSockAddr peer{};
    int peerLength = sizeof(peer);
    ASSERT_TRUE(WaitFor([&] { return (server = NetSocketAccept(listener, &peer, &peerLength)) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return NetSocketInfo(client, NetSel("stat"), 0, nullptr, 0) == 1; }));
    EXPECT_EQ(6, NetSocketSend(client, "stream", 6, 0, nullptr, 0));
    NetSocket* waitOn[2] = {server, nullptr};
    EXPECT_EQ(1, NetSocketControl(nullptr, NetSel("poll"), 2000, waitOn, nullptr)) << "readable within the wait";
    char buf[16];
    int got = 0;
    ASSERT_TRUE(WaitFor([&] { return (got = NetSocketRecv(server, buf, sizeof(buf), 0, nullptr, nullptr)) != 0; }));
    EXPECT_EQ(6, got);
    EXPECT_EQ(0, NetSocketRecv(server, buf, sizeof(buf), 0, nullptr, nullptr)) << "nothing yet";
    NetSocketClose(client);
    ASSERT_TRUE(WaitFor([&] { return NetSocketRecv(server, buf, sizeof(buf), 0, nullptr, nullptr) == -1; }))
        << "a closed stream reads -1";
    NetSocketClose(server);
    // Connecting to the listener's port after it closed is refused.
    NetSocketClose(listener);
    NetSocket* refused = NetSocketOpen(2, kNetSockStream, 0);
    NetSocketConnect(refused, &bound, sizeof(bound));
    ASSERT_TRUE(WaitFor([&] { return NetSocketInfo(refused, NetSel("stat"), 0, nullptr, 0) == -1; }));
    EXPECT_EQ(kNetErrInvalid, NetSocketSend(nullptr, "x", 1, 0, nullptr, 0));
    NetSocketClose(refused);
}

TEST_F(SocketFixture, ErrorTranslation)
{
    struct Case {
        int err, result;
    } cases[] = {{EAGAIN, 0},   {EINPROGRESS, 0}, {EINVAL, -11},      {ENETUNREACH, -5}, {EHOSTUNREACH, -5},
                 {ENOTCONN, -2}, {ECONNREFUSED, -6}, {ECONNRESET, -13}, {EACCES, -7}};
    for (const Case& c : cases) {
        errno = c.err;
        EXPECT_EQ(c.result, NetSocketTranslateError(-1)) << c.err;
    }
    EXPECT_EQ(12, NetSocketTranslateError(12));
}

// ---- host-name lookup ----

namespace {
std::mutex gResolveLock;
std::condition_variable gResolveGo;
bool gResolveOpen = false;
std::atomic<bool> gResolveEntered{false};
bool HeldResolver(const char* name, uint32_t* address)
{
    gResolveEntered = true;
    std::unique_lock<std::mutex> l(gResolveLock);
    gResolveGo.wait(l, [] { return gResolveOpen; });
    if (std::strcmp(name, "unknown.invalid") == 0)
        return false;
    *address = kLoopback;
    return true;
}
} // namespace

TEST_F(SocketFixture, HostLookupOfDottedTextsCompletesAtOnce)
{
    struct Case {
        const char* text;
        int done;
        uint32_t address;
    } cases[] = {{"10.0.0.300", -2, 0}, {"10.1.2.3", 1, 0x0A010203}, {"10.1.2", -2, 0}, {"1.2.3.4.", -2, 0}};
    for (const Case& c : cases) {
        NetHostLookupRecord* r = NetHostLookup(c.text, 1000);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.done, r->doneFn(r)) << c.text;
        EXPECT_EQ(c.address, r->address.load()) << c.text;
        r->freeFn(r);
    }
    EXPECT_EQ(nullptr, NetHostLookup("10.1.2.3", -1));
}

TEST_F(SocketFixture, HostLookupThreadAndEarlyRelease)
{
    NetHostLookupSetResolver(&HeldResolver);
    gResolveOpen = false;
    gResolveEntered = false;
    NetHostLookupRecord* kept = NetHostLookup("server.test", 30000);
    NetHostLookupRecord* dropped = NetHostLookup("unknown.invalid", 30000);
    ASSERT_TRUE(WaitFor([] { return gResolveEntered.load(); }));
    EXPECT_EQ(0, kept->doneFn(kept));
    dropped->freeFn(dropped); // released by its caller while its thread still runs
    EXPECT_TRUE(alloc.IsLive(dropped));
    {
        std::lock_guard<std::mutex> l(gResolveLock);
        gResolveOpen = true;
    }
    gResolveGo.notify_all();
    ASSERT_TRUE(WaitFor([&] { return kept->doneFn(kept) != 0; }));
    EXPECT_EQ(1, kept->doneFn(kept));
    EXPECT_EQ(kLoopback, kept->address.load());
    ASSERT_TRUE(WaitFor([&] { return !alloc.IsLive(dropped); })) << "the thread frees a released record";
    kept->freeFn(kept);
    EXPECT_FALSE(alloc.IsLive(kept));
    NetHostLookupSetResolver(nullptr);
}

TEST_F(SocketFixture, LocalAddressOverrideAnswersAtOnce)
{
    NetSocketControl(nullptr, NetSel("ladr"), 0x7F000009, nullptr, nullptr);
    const NetSockAddr to = NetMakeAddr(0x7F000001, 80);
    NetSockAddr me{};
    EXPECT_EQ(0, NetSocketLocalAddressFor(&me, sizeof(me), &to, sizeof(to)));
    EXPECT_EQ(0x7F000009u, NetAddrGetAddr(me));
    EXPECT_EQ(80, NetAddrGetPort(me));
    EXPECT_EQ(-1, NetSocketLocalAddressFor(&me, 8, &to, sizeof(to)));
    NetSockAddr v6 = to;
    v6.family = 23;
    EXPECT_EQ(-3, NetSocketLocalAddressFor(&me, sizeof(me), &v6, sizeof(v6)));
    NetSocketControl(nullptr, NetSel("ladr"), 0, nullptr, nullptr);
    EXPECT_EQ(0, NetSocketLocalAddressFor(&me, sizeof(me), &to, sizeof(to)));
    EXPECT_EQ(kLoopback, NetAddrGetAddr(me)) << "toward loopback the route's own address";
}
