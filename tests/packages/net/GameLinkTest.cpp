// The game link over reliable UDP on loopback: against a plain UDP peer where the wire matters,
// and between two links through a proxy that delays each direction by 50 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LossyProxy.h"
#include "NetTestSupport.h"
#include "UdpPeer.h"
#include "packages/net/CommUdp.h"
#include "packages/net/GameLink.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"

using namespace nettest;

namespace {

// Send records: 20 + length rounded up to 4 (room for a trailer and the kind byte).
struct Records {
    std::vector<uint8_t> bytes;
    void Add(uint8_t kind, const std::string& payload)
    {
        const size_t at = bytes.size();
        const int size = int((20 + payload.size() + 3) & ~size_t(3));
        bytes.resize(at + size_t(size), 0xEE);
        GameLinkRecord r{size, uint16_t(payload.size()), kind, 0};
        std::memcpy(bytes.data() + at, &r, sizeof(r));
        std::memcpy(bytes.data() + at + sizeof(r), payload.data(), payload.size());
    }
    int Length() const { return int(bytes.size()); }
};

struct ReceivedRecord {
    uint8_t kind;
    std::string payload;
};

// Splits received records, checking their strides.
std::vector<ReceivedRecord> Split(const uint8_t* p, int length)
{
    std::vector<ReceivedRecord> out;
    int at = 0;
    while (at < length) {
        GameLinkRecord r;
        std::memcpy(&r, p + at, sizeof(r));
        EXPECT_EQ(int((8 + r.length + 3) & ~3), r.size);
        if (r.size <= 0 || at + r.size > length)
            break;
        out.push_back({r.kind, std::string(reinterpret_cast<const char*>(p + at + 8), r.length)});
        at += r.size;
    }
    return out;
}

struct GameLinkFixture : ::testing::Test {
    RecordingAllocator alloc;
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override
    {
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty());
    }

    // A link whose connection the raw peer accepted.
    GameLinkRef* LinkToPeer(Peer& peer, uint32_t* key)
    {
        CommRef* c = CommUdpCreate(600, 16, 16);
        EXPECT_EQ(0, CommUdpConnect(c, ConnectText(peer.port, "link-key").c_str()));
        GameLinkRef* link = GameLinkCreate(c, true, 100);
        Pump();
        EXPECT_EQ(12u, peer.Recv().size());
        *key = NetStringHash("link-key");
        peer.Send(Datagram(2, *key));
        EXPECT_TRUE(WaitFor([&] { return CommUdpState(c) == kCommStatusConnected; }, Pump));
        return link;
    }
};

} // namespace

TEST_F(GameLinkFixture, KindSevenGoesUnreliablyWithItsKindLast)
{
    Peer peer;
    uint32_t key = 0;
    GameLinkRef* link = LinkToPeer(peer, &key);
    Records r;
    r.Add(kGameLinkUnreliable, "fast");
    EXPECT_EQ(r.Length(), GameLinkSend(link, r.bytes.data(), r.Length()));
    const Bytes d = peer.RecvData();
    ASSERT_GE(d.size(), 8u + 4 + 1);
    const uint32_t sequence = Be32(d.data());
    EXPECT_GE(sequence, 128u);
    EXPECT_LT(sequence, 256u) << "an unreliable sequence";
    EXPECT_EQ(0, std::memcmp(d.data() + 8, "fast", 4));
    EXPECT_EQ(kGameLinkUnreliable, d.back()) << "no trailer within 250 ms of the link's start";
    EXPECT_EQ(8u + 4 + 1, d.size());
    // Kind bit 6 asks for a trailer: our estimate of the peer's clock is 0 while we have none.
    Records timed;
    timed.Add(kGameLinkUnreliable | kGameLinkTimed, "fast");
    EXPECT_EQ(timed.Length(), GameLinkSend(link, timed.bytes.data(), timed.Length()));
    const Bytes t = peer.RecvData();
    ASSERT_EQ(8u + 4 + 10 + 1, t.size());
    EXPECT_EQ(sequence + 1, Be32(t.data()));
    EXPECT_EQ(kGameLinkUnreliable | kGameLinkTimed, t.back());
    EXPECT_EQ(0u, Be32(t.data() + 12));
    const uint32_t clock = Be32(t.data() + 16);
    EXPECT_LE(clock, NetLibTickMs());
    // The caller's records are left as they were.
    Records again;
    again.Add(kGameLinkUnreliable, "fast");
    EXPECT_EQ(again.bytes, r.bytes);
    GameLinkDestroy(link);
}

TEST_F(GameLinkFixture, KindTwoClosesTheConnectionAndIsNotSent)
{
    Peer peer;
    uint32_t key = 0;
    GameLinkRef* link = LinkToPeer(peer, &key);
    Records r;
    r.Add(kGameLinkDisconnect, "bye");
    r.Add(5, "after");
    EXPECT_EQ(int((20 + 3 + 3) & ~3), GameLinkSend(link, r.bytes.data(), r.Length()))
        << "the record after it is not accepted by a closed connection";
    const Bytes d = peer.RecvData();
    EXPECT_EQ(Datagram(3, key), d) << "a disconnect, not the record";
    EXPECT_TRUE(peer.Recv(100).empty());
    EXPECT_EQ(0, GameLinkStatus(link)->connectingOrConnected);
    GameLinkDestroy(link);
}

// A keep-alive is never delivered, but it is a receipt: a link that carries nothing else stays
// alive on its keep-alives.
TEST_F(GameLinkFixture, AKeepAliveCountsAsAReceiptWithoutBecomingARecord)
{
    Peer peer;
    uint32_t key = 0;
    GameLinkRef* link = LinkToPeer(peer, &key);
    const uint32_t before = GameLinkStatus(link)->lastReceive;
    // Time passes (not a synchronisation): the keep-alive arrives later than the link was made.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    peer.Send(Datagram(256, 255, {0}));
    ASSERT_TRUE(WaitFor([&] { return GameLinkStatus(link)->lastReceive != before; }, Pump));
    EXPECT_EQ(0u, GameLinkStatus(link)->bytesReceived);
    EXPECT_EQ(0, GameLinkPeek(link, nullptr));
    GameLinkDestroy(link);
}

TEST_F(GameLinkFixture, ReceivedPacketsBecomeRecordsAndBadOnesAreDropped)
{
    Peer peer;
    uint32_t key = 0;
    GameLinkRef* link = LinkToPeer(peer, &key);
    const uint32_t now = NetLibTickMs();
    Bytes timed = Text("abc");
    PutBe32(timed, 0);        // no estimate of our clock yet
    PutBe32(timed, 123456);   // the peer's clock
    timed.push_back(0x01);    // its latency estimate: 0x0102
    timed.push_back(0x02);
    timed.push_back(9 | kGameLinkTimed);
    uint32_t sequence = 256;
    peer.Send(Datagram(sequence++, 255, {1, 2, 0x45}));          // trailer flag, no trailer: dropped
    peer.Send(Datagram(sequence++, 255, {0}));                   // a keep-alive: never delivered
    peer.Send(Datagram(sequence++, 255, Text("hello\x05")));     // kind 5
    peer.Send(Datagram(sequence++, 255, timed));                 // kind 9 with a trailer
    peer.Send(Datagram(sequence++, 255, Text("longer payload\x0B")));
    ASSERT_TRUE(WaitFor([&] { return GameLinkPeek(link, nullptr) >= 16 + 12 + 24; }, Pump)) << GameLinkPeek(link, nullptr);
    const GameLinkRecord* first = nullptr;
    const int buffered = GameLinkPeek(link, &first);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(5, first->kind);
    uint8_t out[256];
    EXPECT_EQ(0, GameLinkRecv(link, out, 8)) << "smaller than the first record: nothing";
    EXPECT_EQ(16, GameLinkRecv(link, out, 1)) << "size 1: one record";
    auto one = Split(out, 16);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ("hello", one[0].payload);
    EXPECT_EQ(12, GameLinkRecv(link, out, 20)) << "the whole records that fit";
    auto two = Split(out, 12);
    ASSERT_EQ(1u, two.size());
    EXPECT_EQ(9, two[0].kind) << "the trailer bit is gone";
    EXPECT_EQ("abc", two[0].payload);
    EXPECT_EQ(buffered - 28, GameLinkRecv(link, nullptr, 256)) << "a null buffer discards";
    EXPECT_EQ(0, GameLinkPeek(link, &first));
    EXPECT_EQ(nullptr, first);
    const GameLinkStats* s = GameLinkStatus(link);
    EXPECT_EQ(0x0102u, s->peerLatency);
    EXPECT_EQ(0u, s->latency) << "no sample from an echo of 0";
    EXPECT_EQ(uint32_t(5 + 3 + 14), s->bytesReceived);
    EXPECT_GE(s->statusTime, now);
    GameLinkDestroy(link);
}

TEST_F(GameLinkFixture, SendStopsAtARecordThatDoesNotFitTheCallersBuffer)
{
    Peer peer;
    uint32_t key = 0;
    GameLinkRef* link = LinkToPeer(peer, &key);
    Records r;
    r.Add(5, "one");
    r.Add(5, "two");
    const int first = int(r.bytes.size()) / 2;
    // The second record claims more bytes than the caller gave.
    GameLinkRecord bad{400, 3, 5, 0};
    std::memcpy(r.bytes.data() + first, &bad, sizeof(bad));
    EXPECT_EQ(first, GameLinkSend(link, r.bytes.data(), r.Length()));
    // A payload longer than a packet can carry with its trailer and kind is refused.
    Records big;
    big.Add(5, std::string(600 - 10, 'x'));
    EXPECT_EQ(0, GameLinkSend(link, big.bytes.data(), big.Length()));
    GameLinkDestroy(link);
}

// Two links through a proxy delaying each way by 50 ms: the latency settles near the 100 ms round
// trip; keep-alives keep the trailers going and are never delivered.
TEST_F(GameLinkFixture, LatencySettlesNearTheRoundTrip)
{
    LossyProxy::Settings settings;
    settings.delayMs = 50;
    LossyProxy proxy(settings);
    CommRef* a = CommUdpCreate(400, 32, 32);
    CommRef* b = CommUdpCreate(400, 32, 32);
    ASSERT_EQ(0, CommUdpConnect(a, ConnectText(proxy.PortA(), "delay").c_str()));
    ASSERT_EQ(0, CommUdpConnect(b, ConnectText(proxy.PortB(), "delay").c_str()));
    GameLinkRef* la = GameLinkCreate(a, true, 0);
    GameLinkRef* lb = GameLinkCreate(b, true, 8192);
    std::atomic<int> notified{0};
    GameLinkSetCallback(lb, &notified, [](void* user, int event) {
        if (event == 1)
            static_cast<std::atomic<int>*>(user)->fetch_add(1);
    });
    ASSERT_TRUE(WaitFor([&] {
        return CommUdpState(a) == kCommStatusConnected && CommUdpState(b) == kCommStatusConnected;
    }));
    int sent = 0;
    std::vector<ReceivedRecord> got;
    uint8_t buffer[8192];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (std::chrono::steady_clock::now() < end) {
        Records r;
        r.Add(uint8_t(10 + sent % 20), "packet " + std::to_string(sent));
        if (GameLinkSend(la, r.bytes.data(), r.Length()) == r.Length())
            ++sent;
        const int n = GameLinkRecv(lb, buffer, sizeof(buffer));
        for (const ReceivedRecord& x : Split(buffer, n))
            got.push_back(x);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(WaitFor([&] {
        const int n = GameLinkRecv(lb, buffer, sizeof(buffer));
        for (const ReceivedRecord& x : Split(buffer, n))
            got.push_back(x);
        return int(got.size()) >= sent;
    }));
    ASSERT_EQ(size_t(sent), got.size()) << "no keep-alive or extra record delivered";
    for (int k = 0; k < sent; ++k) {
        EXPECT_EQ(10 + k % 20, got[size_t(k)].kind);
        EXPECT_EQ("packet " + std::to_string(k), got[size_t(k)].payload);
    }
    EXPECT_GT(notified.load(), 0);
    const GameLinkStats sa = *GameLinkStatus(la);
    const GameLinkStats sb = *GameLinkStatus(lb);
    // B only sends acknowledgements and keep-alives, yet both ends measure the round trip.
    // Never below the round trip. Above it, scheduling adds whatever the machine's load (or a
    // sanitizer build) costs, so the upper bound only rules out a figure that is not a round
    // trip at all (an unset clock gives seconds).
    for (const uint32_t latency : {sa.latency, sb.latency}) {
        EXPECT_GE(latency, 92u);
        EXPECT_LE(latency, 600u);
    }
    // The peer reports half its latency; its estimate lags a sample or two behind ours.
    EXPECT_GE(double(sa.peerLatency) * 2.0, 92.0 - 4.0) << "the peer's estimate is half its latency";
    EXPECT_LE(double(sa.peerLatency) * 2.0, 600.0);
    const GameLinkLatencyBucket& bucket = sa.buckets[sa.bucket];
    EXPECT_GE(bucket.minimum, 95);
    EXPECT_LE(bucket.maximum, 700);
    EXPECT_EQ(1, sa.connectingOrConnected);
    EXPECT_GT(sa.sendRate, 0u);
    EXPECT_GT(sa.packetRate, 0u);
    EXPECT_GT(sa.linkRawSendRate, sa.linkSendRate) << "the overhead counts";
    GameLinkDestroy(la);
    GameLinkDestroy(lb);
}
