// Reliable UDP on loopback. A plain UDP socket plays the peer where the wire format matters (it
// reads and writes datagrams with its own encoder); two connections through a seeded lossy proxy
// show the delivery guarantee.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LossyProxy.h"
#include "UdpPeer.h"
#include "NetTestSupport.h"
#include "packages/net/CommUdp.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"

using namespace nettest;

namespace {

// The test's own reader of packed datagrams: {sequence, payload} in ascending order.
std::vector<std::pair<uint32_t, Bytes>> Unpacked(const Bytes& d)
{
    const uint32_t word = Be32(d.data());
    const uint32_t k = word >> 28, high = word & 0x0FFFFFFF;
    std::vector<std::pair<uint32_t, Bytes>> parts;
    size_t end = d.size();
    for (uint32_t i = 0; i < k; ++i) {
        const size_t n = d[end - 1];
        end -= 1 + n;
        parts.emplace_back(high - k + i, Bytes(d.begin() + long(end), d.begin() + long(end + n)));
    }
    parts.emplace_back(high, Bytes(d.begin() + 8, d.begin() + long(end)));
    return parts;
}

bool Received(CommRef* c, Bytes* out)
{
    uint8_t buffer[2048];
    const int n = CommUdpRecv(c, buffer, sizeof(buffer), nullptr);
    if (n < 0)
        return false;
    out->assign(buffer, buffer + n);
    return true;
}

// A UDP port free now, for listeners that are told its number before they bind it: chosen below
// the kernel's range of ports it hands out unasked (to a socket bound to port 0 or sending
// unbound), so no other program's socket is given it meanwhile; the search starts at a place of
// this process's own, so two runs at once look in different places. 0 when none is free.
uint16_t FreePort()
{
    unsigned low = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        unsigned first = 0, last = 0;
        if (std::fscanf(range, "%u %u", &first, &last) == 2 && first > 0)
            low = first;
        std::fclose(range);
    }
    const unsigned from = low > 11024 ? 10000 : 1025;
    if (low <= from + 1)
        low = 65536;
    const unsigned span = low - from;
    const unsigned start = unsigned(getpid()) * 104729u % span;
    for (unsigned tried = 0; tried < span && tried < 2000; ++tried) {
        const uint16_t port = uint16_t(from + (start + tried) % span);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        const bool available = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        if (fd >= 0)
            close(fd);
        if (available)
            return port;
    }
    return 0;
}

struct CommUdpFixture : ::testing::Test {
    RecordingAllocator alloc;
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override
    {
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty());
    }

    // A connection to the raw peer, accepted by it: returns the connection's key.
    CommRef* ConnectToPeer(Peer& peer, uint32_t* key, int maxPacket = 1200)
    {
        CommRef* c = CommUdpCreate(maxPacket, 16, 16);
        EXPECT_NE(nullptr, c);
        CommUdpControl(c, NetSel("clid"), 0x01020304);
        EXPECT_EQ(0, CommUdpConnect(c, ConnectText(peer.port, "wire-key").c_str()));
        EXPECT_EQ(kCommStatusConnecting, CommUdpState(c));
        Pump();
        const Bytes request = peer.Recv();
        EXPECT_EQ(12u, request.size());
        *key = NetStringHash("wire-key");
        if (request.size() == 12) {
            EXPECT_EQ(1u, Be32(request.data()));
            EXPECT_EQ(*key, Be32(request.data() + 4));
            EXPECT_EQ(0x01020304u, Be32(request.data() + 8)) << "the client id";
        }
        peer.Send(Datagram(2, *key));
        EXPECT_TRUE(WaitFor([&] { return CommUdpState(c) == kCommStatusConnected; }, Pump));
        return c;
    }
};

} // namespace

TEST(CommUdpUnpack, SplitsFromTheEndAndRefusesLengthsThatDoNotFit)
{
    struct Case {
        uint32_t word;
        Bytes payload;
        int parts; // -1: refused
    };
    const Case cases[] = {
        {0x10000101, {'b', 'b', 'a', 1}, 2},               // "bb" is 257, "a" 256
        {0x20000102, {'c', 'b', 1, 'a', 'a', 2}, 3},       // lengths 1 and 2
        {0x10000101, {'a', 1}, 2},                         // the highest packet is empty
        {0x10000101, {}, -1},                              // no length byte
        {0x10000101, {'a', 5}, -1},                        // length past the start
        {0x20000102, {'a', 1}, -1},                        // second length byte missing
        {0x10000100, {'a', 'a', 1}, -1},                   // lowest sequence 255 is not reliable
        {0x30000101, {0, 0, 0}, -1},                       // lowest would be below 256
        {0xF0000200, Bytes(15, 0), 16},                    // fifteen empty lower packets
    };
    for (const Case& c : cases) {
        CommUdpPart parts[kCommUdpMaxParts];
        const int n = CommUdpUnpack(c.word, c.payload.data(), int(c.payload.size()), parts, kCommUdpMaxParts);
        ASSERT_EQ(c.parts, n) << std::hex << c.word;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ((c.word & 0x0FFFFFFF) - uint32_t(n - 1 - k), parts[k].sequence);
            EXPECT_LE(parts[k].offset + parts[k].length, int(c.payload.size()));
        }
    }
    CommUdpPart parts[kCommUdpMaxParts];
    const Bytes two = {'b', 'b', 'a', 1};
    ASSERT_EQ(2, CommUdpUnpack(0x10000101, two.data(), 4, parts, kCommUdpMaxParts));
    EXPECT_EQ((CommUdpPart{256, 2, 1}.offset), parts[0].offset);
    EXPECT_EQ(1, parts[0].length);
    EXPECT_EQ(0, parts[1].offset);
    EXPECT_EQ(2, parts[1].length);
    EXPECT_EQ(-1, CommUdpUnpack(0x20000102, two.data(), 4, parts, 2)) << "more parts than room";
}

TEST_F(CommUdpFixture, SecondSmallPacketRepeatsTheFirstInsideItsDatagram)
{
    Peer peer;
    uint32_t key = 0;
    CommRef* c = ConnectToPeer(peer, &key);
    EXPECT_EQ(1, CommUdpSend(c, "first", 5, 0));
    const Bytes one = peer.RecvData();
    ASSERT_EQ(Datagram(256, 255, Text("first")), one);
    EXPECT_EQ(2, CommUdpSend(c, "second", 6, 0));
    const Bytes two = peer.RecvData();
    ASSERT_GE(two.size(), 8u);
    EXPECT_EQ(257u + 0x10000000u, Be32(two.data())) << "the second's sequence + 0x10000000";
    EXPECT_EQ(Datagram(0x10000101, 255, Bytes{'s', 'e', 'c', 'o', 'n', 'd', 'f', 'i', 'r', 's', 't', 5}), two)
        << "the first's payload and its length byte at the end";
    // Acknowledging both empties the window: a bare acknowledgement comes back with sequence 258.
    peer.Send(Datagram(256, 257)); // the peer's own next sequence, nothing in it
    EXPECT_TRUE(WaitFor([&] { return CommUdpSend(c, nullptr, 0, 0) == 1; }, Pump));
    CommUdpDestroy(c);
    const Bytes bye = peer.RecvData();
    EXPECT_EQ(Datagram(3, key), bye) << "destroying a connected connection sends a disconnect";
}

TEST_F(CommUdpFixture, ReceivesOnceInOrderAndAsksForTheMissingSequence)
{
    Peer peer;
    uint32_t key = 0;
    CommRef* c = ConnectToPeer(peer, &key);
    const Bytes hundred(100, 0x5A);
    peer.Send(Datagram(256, 255, hundred));
    peer.Send(Datagram(256, 255, hundred)); // the same datagram again
    // A packed datagram repeating 256 with 257.
    Bytes packed = Text("two");
    packed.insert(packed.end(), hundred.begin(), hundred.end());
    packed.push_back(100);
    peer.Send(Datagram(0x10000101, 255, packed));
    Bytes got;
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(hundred, got);
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(Text("two"), got);
    // 259 without 258: the connection asks for 258.
    peer.Send(Datagram(259, 255, Text("four")));
    Bytes request;
    for (int k = 0; k < 20 && (request.size() != 8 || Be32(request.data()) != 4); ++k) {
        Pump();
        request = peer.Recv(200);
    }
    ASSERT_EQ(Datagram(4, 258), request);
    peer.Send(Datagram(258, 255, Text("three")));
    peer.Send(Datagram(259, 255, Text("four")));
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(Text("three"), got);
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(Text("four"), got);
    for (int k = 0; k < 20; ++k)
        Pump();
    EXPECT_FALSE(Received(c, &got)) << "nothing was delivered twice";
    EXPECT_GE(c->packetsLost.load(), 1u);
    CommUdpDestroy(c);
}

TEST_F(CommUdpFixture, ResendRequestSendsTheWindowAgainFromTheMissingSequence)
{
    Peer peer;
    uint32_t key = 0;
    CommRef* c = ConnectToPeer(peer, &key);
    CommUdpControl(c, NetSel("rlmt"), 0); // no repeats: each datagram carries what was taken
    for (const char* text : {"aa", "bb", "cc"}) {
        ASSERT_GT(CommUdpSend(c, text, 2, 0), 0);
        peer.RecvData();
    }
    // The peer got 256 but lost 257 and 258.
    peer.Send(Datagram(4, 257));
    Bytes resent;
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        resent = peer.RecvData(50);
        return resent.size() > 8 && Be32(resent.data()) != 4;
    }));
    const auto parts = Unpacked(resent);
    ASSERT_EQ(2u, parts.size()) << std::hex << Be32(resent.data());
    EXPECT_EQ(257u, parts[0].first);
    EXPECT_EQ(Text("bb"), parts[0].second);
    EXPECT_EQ(258u, parts[1].first);
    EXPECT_EQ(Text("cc"), parts[1].second);
    EXPECT_EQ(3, CommUdpSend(c, nullptr, 0, 0)) << "256 was released by the request; two remain";
    CommUdpDestroy(c);
}

TEST_F(CommUdpFixture, PeerInputIsBoundedAndOddDatagramsAreIgnored)
{
    Peer peer;
    uint32_t key = 0;
    CommRef* c = ConnectToPeer(peer, &key);
    const Bytes bad[] = {
        {1, 2, 3},                                             // shorter than a header
        Datagram(0x10000101, 255, {'a', 200}),                 // length byte past the start
        Datagram(0xF0000101, 255, Bytes(3, 1)),                // lowest sequence below 256
        Datagram(256, 255, Bytes(1250, 7)),                    // longer than the packet size
        Datagram(77, 255, Text("x")),                          // no such sequence
        Datagram(1, key + 1, {0, 0, 0, 0}),                    // a request with another key
    };
    for (const Bytes& b : bad)
        peer.Send(b);
    peer.Send(Datagram(256, 255, Text("good")));
    Bytes got;
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(Text("good"), got);
    EXPECT_EQ(kCommStatusConnected, CommUdpState(c));
    Bytes big(1300, 1);
    EXPECT_EQ(-6, CommUdpSend(c, big.data(), 1201, 0)) << "longer than the packet size";
    EXPECT_EQ(1, CommUdpSend(c, big.data(), 1200, 0));
    CommUdpDestroy(c);
    EXPECT_EQ(nullptr, CommUdpCreate(100, 1, 8)) << "a window needs a free slot";
    // A packet size beyond one datagram: what fits the slot but not a datagram is refused (the
    // receiver would read it cut).
    Peer wide;
    CommRef* w = ConnectToPeer(wide, &key, 2000);
    EXPECT_EQ(-6, CommUdpSend(w, big.data(), kCommUdpMaxPayload + 1, 0));
    EXPECT_EQ(1, CommUdpSend(w, big.data(), kCommUdpMaxPayload, 0));
    const Bytes whole = wide.RecvData();
    EXPECT_EQ(size_t(kCommUdpMaxDatagram), whole.size());
    CommUdpDestroy(w);
}

TEST_F(CommUdpFixture, UnreliablePacketsCountTheGapAsLost)
{
    Peer peer;
    uint32_t key = 0;
    CommRef* c = ConnectToPeer(peer, &key);
    EXPECT_EQ(1, CommUdpSend(c, "u", 1, kCommSendUnreliable));
    EXPECT_EQ(Datagram(128, 255, Text("u")), peer.RecvData());
    EXPECT_EQ(1, CommUdpSend(c, nullptr, 0, 0)) << "unreliable packets are not kept";
    peer.Send(Datagram(128, 255, Text("a")));
    peer.Send(Datagram(131, 255, Text("d"))); // 129 and 130 lost
    Bytes got;
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(Text("a"), got);
    ASSERT_TRUE(WaitFor([&] { return Received(c, &got); }, Pump));
    EXPECT_EQ(Text("d"), got);
    EXPECT_EQ(2u, c->packetsLost.load());
    CommUdpDestroy(c);
}

TEST_F(CommUdpFixture, IdleConnectionClosesWithADisconnectAfter120Seconds)
{
    ManualTick clock(1000000);
    Peer peer;
    uint32_t key = 0;
    CommRef* c = ConnectToPeer(peer, &key);
    ASSERT_EQ(1, CommUdpSend(c, "data", 4, 0));
    ASSERT_EQ(Datagram(256, 255, Text("data")), peer.RecvData());
    clock.Advance(119000);
    Pump(); // the unacknowledged packet goes out again; nothing came back for 119 s
    EXPECT_EQ(kCommStatusConnected, CommUdpState(c));
    clock.Advance(1500);
    Bytes bye;
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        bye = peer.Recv(20);
        return bye == Datagram(3, key);
    }));
    EXPECT_EQ(kCommStatusIdle, CommUdpState(c)) << "closed";
    CommUdpDestroy(c);
}

TEST_F(CommUdpFixture, ListenersShareASocketAndDestroyingOneKeepsItForTheOther)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    CommRef* a = CommUdpCreate(500, 8, 8);
    CommRef* b = CommUdpCreate(500, 8, 8);
    const std::string textA = "0:" + std::to_string(port) + "#alpha";
    const std::string textB = "0:" + std::to_string(port) + "#beta";
    ASSERT_EQ(0, CommUdpListen(a, textA.c_str()));
    ASSERT_EQ(0, CommUdpListen(b, textB.c_str()));
    EXPECT_EQ(-2, CommUdpListen(b, textB.c_str())) << "only an idle connection listens";
    EXPECT_EQ(-3, CommUdpListen(a, "1.2.3.4")) << "no port";
    NetSocket* shared = nullptr;
    ASSERT_EQ(0, NetSocketInfo(nullptr, NetSel("bind"), port, &shared, sizeof(shared)));
    CommUdpDestroy(a);
    NetSocket* after = nullptr;
    ASSERT_EQ(0, NetSocketInfo(nullptr, NetSel("bind"), port, &after, sizeof(after)));
    EXPECT_EQ(shared, after) << "the socket stays for the other listener";
    // The remaining listener still answers a connect request with its key.
    Peer peer;
    const uint32_t key = NetStringHash("beta");
    peer.Send(Datagram(1, key, {0, 0, 0, 9}), port);
    Bytes accept;
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        accept = peer.Recv(20);
        return accept.size() == 8 && Be32(accept.data()) == 2;
    }));
    EXPECT_EQ(Datagram(2, key), accept);
    EXPECT_EQ(kCommStatusConnecting, CommUdpState(b));
    peer.Send(Datagram(256, 255));
    EXPECT_TRUE(WaitFor([&] { return CommUdpState(b) == kCommStatusConnected; }, Pump))
        << "the first data packet completes the connection";
    CommUdpDestroy(b);
    EXPECT_NE(0, NetSocketInfo(nullptr, NetSel("bind"), port, &after, sizeof(after))) << "the last user closed it";
}

// The decisive test: both directions through a proxy that drops, duplicates and reorders; every
// packet arrives once, in order.
TEST_F(CommUdpFixture, RandomPacketsThroughALossyProxyArriveOnceInOrder)
{
    LossyProxy::Settings settings;
    settings.drop = 0.08;
    settings.duplicate = 0.08;
    settings.reorder = 0.10;
    settings.seed = 20261217;
    LossyProxy proxy(settings);
    CommRef* a = CommUdpCreate(400, 32, 32);
    CommRef* b = CommUdpCreate(400, 32, 32);
    ASSERT_EQ(0, CommUdpConnect(a, ConnectText(proxy.PortA(), "lossy").c_str()));
    ASSERT_EQ(0, CommUdpConnect(b, ConnectText(proxy.PortB(), "lossy").c_str()));
    ASSERT_TRUE(WaitFor([&] {
        return CommUdpState(a) == kCommStatusConnected && CommUdpState(b) == kCommStatusConnected;
    }));

    std::mt19937 random(7);
    auto make = [&](int count) {
        std::vector<Bytes> packets;
        for (int k = 0; k < count; ++k) {
            Bytes p(size_t(std::uniform_int_distribution<int>(1, 400)(random)));
            for (uint8_t& x : p)
                x = uint8_t(random());
            p[0] = uint8_t(k); // the order shows in the first byte too
            packets.push_back(std::move(p));
        }
        return packets;
    };
    const std::vector<Bytes> toB = make(300), toA = make(150);
    size_t sentB = 0, sentA = 0, gotB = 0, gotA = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while ((gotB < toB.size() || gotA < toA.size()) && std::chrono::steady_clock::now() < end) {
        if (sentB < toB.size() && CommUdpSend(a, toB[sentB].data(), int(toB[sentB].size()), 0) > 0)
            ++sentB;
        if (sentA < toA.size() && CommUdpSend(b, toA[sentA].data(), int(toA[sentA].size()), 0) > 0)
            ++sentA;
        Bytes got;
        while (Received(b, &got)) {
            ASSERT_LT(gotB, toB.size()) << "more packets than were sent";
            ASSERT_EQ(toB[gotB], got) << "packet " << gotB;
            ++gotB;
        }
        while (Received(a, &got)) {
            ASSERT_LT(gotA, toA.size()) << "more packets than were sent";
            ASSERT_EQ(toA[gotA], got) << "packet " << gotA;
            ++gotA;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(toB.size(), gotB);
    EXPECT_EQ(toA.size(), gotA);
    EXPECT_GT(proxy.dropped.load(), 0);
    EXPECT_GT(proxy.duplicated.load(), 0);
    EXPECT_GT(proxy.reordered.load(), 0);
    CommUdpDestroy(a);
    CommUdpDestroy(b);
}
