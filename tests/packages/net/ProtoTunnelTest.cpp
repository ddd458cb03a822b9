// Tunnel on loopback: a plain UDP socket plays the peer and reads or writes tunnel datagrams with
// its own encoder, so the wire format is checked independently of the module's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoTunnel.h"

using namespace nettest;

namespace {

constexpr uint32_t kOurClient = 0x11223344;
constexpr uint32_t kPeerClient = 0x55667788;
const char* const kKey = "tunnel-key-one";

using Bytes = std::vector<uint8_t>;

// The peer: a system UDP socket on loopback.
struct Peer {
    int fd = -1;
    uint16_t port = 0;
    Peer()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Peer() { close(fd); }
    // One datagram, or empty after `ms` without one.
    Bytes Recv(int ms = 30000)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return {};
        Bytes b(65536);
        const ssize_t n = recv(fd, b.data(), b.size(), 0);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
    void Send(const Bytes& b, uint16_t to)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
};

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A key stream at position `units` (4 bytes each) of a key.
NetRc4State StreamAt(const char* key, int units)
{
    NetRc4State s;
    NetRc4Init(&s, reinterpret_cast<const uint8_t*>(key), int(std::strlen(key)), 1);
    NetRc4Skip(&s, 4 * units);
    return s;
}

struct Sub {
    int port;
    Bytes payload;
};

// The peer's encoder: head word, header words, payloads; the first `encipheredBytes` after the
// head word enciphered at `head` when a key is given.
Bytes Encode(uint16_t head, const std::vector<Sub>& subs, const char* key, const uint8_t* flags)
{
    Bytes d{uint8_t(head >> 8), uint8_t(head)};
    int e = 2 * int(subs.size());
    for (const Sub& s : subs) {
        const uint16_t w = uint16_t(s.payload.size() << 4 | unsigned(s.port));
        d.push_back(uint8_t(w >> 8));
        d.push_back(uint8_t(w));
        if (flags[s.port] & 1)
            e += int(s.payload.size());
    }
    for (const Sub& s : subs)
        d.insert(d.end(), s.payload.begin(), s.payload.end());
    if (key != nullptr) {
        NetRc4State st = StreamAt(key, head);
        NetRc4Apply(&st, d.data() + 2, e);
    }
    return d;
}

Bytes Control(uint32_t client, uint8_t active)
{
    return {0, uint8_t(client >> 24), uint8_t(client >> 16), uint8_t(client >> 8), uint8_t(client), active};
}

// Units a datagram with `e` enciphered bytes moves the stream.
int Units(int e) { return (e + 3) / 4; }

struct TunnelFixture : ::testing::Test {
    RecordingAllocator alloc;
    Peer peer;
    ProtoTunnelRef* tunnel = nullptr;
    ProtoTunnelInfo info{};
    uint32_t id = 0;
    uint16_t port = 0;
    NetSocket* game[2] = {};
    // Flags of the peer's view: index 1 enciphered, 7 the control block.
    uint8_t flags[8] = {0, 1, 0, 0, 0, 0, 0, 1};

    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        tunnel = ProtoTunnelCreate(4, 0);
        ASSERT_NE(nullptr, tunnel);
        port = uint16_t(ProtoTunnelStatus(tunnel, NetSel("lprt"), 0, nullptr, 0));
        ProtoTunnelControl(tunnel, NetSel("clid"), int(kOurClient), nullptr, nullptr);
        info.remoteClientId = kPeerClient;
        info.remoteAddress = kLoopback;
        info.remotePort = peer.port;
        info.ports[0] = 6000;
        info.ports[1] = 6001;
        info.portFlags[1] = 1;
        const int r = ProtoTunnelAlloc(tunnel, &info, kKey);
        ASSERT_EQ(int(kTunnelFirstId), r);
        id = uint32_t(r);
        for (int k = 0; k < 2; ++k) {
            ASSERT_LE(0, ProtoTunnelControl(tunnel, NetSel("vadd"), 6000 + k, nullptr, nullptr));
            game[k] = NetSocketOpen(2, kNetSockDgram, 0);
            const NetSockAddr at = NetMakeAddr(0, uint16_t(6000 + k));
            ASSERT_EQ(0, NetSocketBind(game[k], &at, sizeof(at)));
        }
    }
    void TearDown() override
    {
        for (NetSocket* s : game)
            NetSocketClose(s);
        NetSocketControl(nullptr, NetSel("vdel"), 6000, nullptr, nullptr);
        NetSocketControl(nullptr, NetSel("vdel"), 6001, nullptr, nullptr);
        ProtoTunnelDestroy(tunnel);
        EXPECT_EQ(0, NetSocketShutdown(0));
        EXPECT_TRUE(alloc.Live().empty());
    }
    int SendOn(int index, const Bytes& payload)
    {
        const NetSockAddr to = NetMakeAddr(id, uint16_t(6000 + index));
        return NetSocketSend(game[index], payload.data(), int(payload.size()), 0, &to, sizeof(to));
    }
    void Flush() { ProtoTunnelControl(tunnel, NetSel("flsh"), int(id), nullptr, nullptr); }
    ProtoTunnelStats Stats(const char (&sel)[5])
    {
        ProtoTunnelStats s{};
        EXPECT_EQ(0, ProtoTunnelStatus(tunnel, NetSel(sel), 0, &s, sizeof(s)));
        return s;
    }
    // Waits until the socket of game port `index` holds a datagram; its payload and source.
    Bytes Arrived(int index, NetSockAddr* from)
    {
        uint8_t buf[1300];
        int n = -1;
        WaitFor([&] {
            n = NetSocketRecv(game[index], buf, sizeof(buf), 0, from, nullptr);
            return n > 0;
        });
        return n > 0 ? Bytes(buf, buf + n) : Bytes{};
    }
};

} // namespace

TEST_F(TunnelFixture, ControlBlockThenEncipheredThenClearPorts)
{
    const Bytes clear(100, 0xC1), secret(100, 0xE1);
    EXPECT_EQ(100, SendOn(0, clear));
    EXPECT_EQ(100, SendOn(1, secret));
    Flush();
    Bytes d = peer.Recv();
    ASSERT_EQ(size_t(2 + 6 + 6 + 200), d.size());
    EXPECT_EQ(0, Be16(d.data())) << "head word: send position 0";
    NetRc4State st = StreamAt(kKey, 0);
    NetRc4Apply(&st, d.data() + 2, 6 + 6 + 100);
    EXPECT_EQ(0x0067, Be16(d.data() + 2));
    EXPECT_EQ(100 << 4 | 1, Be16(d.data() + 4));
    EXPECT_EQ(100 << 4 | 0, Be16(d.data() + 6));
    EXPECT_EQ(Control(kOurClient, 0), Bytes(d.begin() + 8, d.begin() + 14));
    EXPECT_EQ(secret, Bytes(d.begin() + 14, d.begin() + 114));
    EXPECT_EQ(clear, Bytes(d.begin() + 114, d.end())) << "clear payloads are not enciphered";
    const ProtoTunnelStats s = Stats("snds");
    EXPECT_EQ(214u, s.bytes);
    EXPECT_EQ(206u, s.payloadBytes);
    EXPECT_EQ(1, s.datagrams);
    EXPECT_EQ(3, s.subPackets);

    // The next datagram continues the stream at the rounded-up position.
    EXPECT_EQ(10, SendOn(1, Bytes(10, 7)));
    Flush();
    d = peer.Recv();
    const int units = Units(6 + 6 + 100);
    ASSERT_EQ(size_t(2 + 4 + 6 + 10), d.size());
    EXPECT_EQ(units, Be16(d.data()));
    st = StreamAt(kKey, units);
    NetRc4Apply(&st, d.data() + 2, d.size() - 2);
    EXPECT_EQ(0x0067, Be16(d.data() + 2));
    EXPECT_EQ(Bytes(10, 7), Bytes(d.end() - 10, d.end()));
}

TEST_F(TunnelFixture, NinthSubPacketFlushesTheFirstEight)
{
    ProtoTunnelControl(tunnel, NetSel("mode"), 1, nullptr, nullptr);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(10, SendOn(0, Bytes(10, uint8_t(k))));
    EXPECT_TRUE(peer.Recv(100).empty()) << "eight sub-packets wait in the queue";
    EXPECT_EQ(10, SendOn(0, Bytes(10, 8)));
    Bytes d = peer.Recv();
    ASSERT_EQ(size_t(2 + 18 + 6 + 80), d.size());
    EXPECT_EQ(24, d[0]) << "clear mode: the enciphered-range length, low byte first";
    EXPECT_EQ(0, d[1]);
    ProtoTunnelSubPacket subs[9];
    ASSERT_EQ(9, ProtoTunnelSplit(d.data(), int(d.size()), subs, 9));
    EXPECT_EQ(7, subs[0].port);
    EXPECT_EQ(Bytes(10, 7), Bytes(d.begin() + subs[8].offset, d.begin() + subs[8].offset + 10));
    Flush();
    d = peer.Recv();
    ASSERT_EQ(2, ProtoTunnelSplit(d.data(), int(d.size()), subs, 9));
    EXPECT_EQ(Bytes(10, 8), Bytes(d.end() - 10, d.end()));
}

TEST_F(TunnelFixture, LargestSubPacketIsTunnelledAndItsControlBlockGoesAlone)
{
    ProtoTunnelControl(tunnel, NetSel("mode"), 1, nullptr, nullptr);
    EXPECT_GT(0, SendOn(0, Bytes(1260, 1))) << "not tunnelled: the virtual socket cannot send it";
    EXPECT_EQ(0u, Stats("snds").datagrams);
    EXPECT_EQ(1259, SendOn(0, Bytes(1259, 2)));
    Flush();
    Bytes first = peer.Recv();
    Bytes second = peer.Recv();
    ASSERT_EQ(size_t(2 + 2 + 6), first.size()) << "the control block does not fit and goes first";
    EXPECT_EQ(0x0067, Be16(first.data() + 2));
    ASSERT_EQ(size_t(2 + 2 + 1259), second.size());
    EXPECT_EQ(1259 << 4 | 0, Be16(second.data() + 2));
}

TEST_F(TunnelFixture, NoDatagramExceedsWhatReceiversRead)
{
    ProtoTunnelControl(tunnel, NetSel("mode"), 1, nullptr, nullptr);
    std::mt19937 rng(17);
    size_t sent = 0;
    for (int k = 0; k < 60; ++k) {
        const int len = 1 + int(rng() % 1259);
        ASSERT_EQ(len, SendOn(int(rng() % 2), Bytes(size_t(len), uint8_t(k))));
        sent += size_t(len);
    }
    Flush();
    size_t received = 0;
    for (Bytes d = peer.Recv(); !d.empty(); d = peer.Recv(200)) {
        ASSERT_LE(d.size(), size_t(kTunnelMaxDatagram));
        ProtoTunnelSubPacket subs[9];
        const int n = ProtoTunnelSplit(d.data(), int(d.size()), subs, 9);
        ASSERT_GT(n, 0);
        for (int k = 0; k < n; ++k)
            if (subs[k].port != 7)
                received += subs[k].length;
    }
    EXPECT_EQ(sent, received);
}

TEST_F(TunnelFixture, PeerDatagramIsDecodedAtItsHeadWordAndPushedToThePort)
{
    const Bytes payload = {'h', 'e', 'l', 'l', 'o'};
    // The peer's stream was advanced 148 bytes: head word 37.
    peer.Send(Encode(37, {{7, Control(kPeerClient, 0)}, {1, payload}}, kKey, flags), port);
    NetSockAddr from{};
    EXPECT_EQ(payload, Arrived(1, &from));
    EXPECT_EQ(id, NetAddrGetAddr(from)) << "the source is the tunnel id";
    EXPECT_EQ(6001, NetAddrGetPort(from));
    const ProtoTunnelStats s = Stats("rcvs");
    EXPECT_EQ(1, s.datagrams);
    EXPECT_EQ(2, s.subPackets);
    NetSockAddr real{};
    EXPECT_EQ(int(kLoopback), ProtoTunnelStatus(tunnel, NetSel("vtop"), int(id), &real, sizeof(real)));
    EXPECT_EQ(peer.port, NetAddrGetPort(real));

    // The peer showed no acceptance yet: our control block still goes out; once it shows
    // active 1 the control block stops.
    const int next = 37 + Units(4 + 6 + 5);
    peer.Send(Encode(uint16_t(next), {{7, Control(kPeerClient, 1)}, {0, {'x'}}}, kKey, flags), port);
    EXPECT_EQ(Bytes{'x'}, Arrived(0, &from));
    SendOn(0, Bytes(3, 3));
    Flush();
    Bytes d = peer.Recv();
    EXPECT_EQ(size_t(2 + 2 + 3), d.size()) << "no control block after the peer accepted ours";
}

TEST_F(TunnelFixture, LateDuplicateIsDroppedAndTheStreamKeepsItsPlace)
{
    const Bytes a = Encode(0, {{7, Control(kPeerClient, 0)}, {0, {'a'}}}, kKey, flags);
    const int p1 = Units(4 + 6);
    const Bytes b = Encode(uint16_t(p1), {{0, {'b'}}}, kKey, flags);
    const int p2 = p1 + Units(2);
    const Bytes c = Encode(uint16_t(p2), {{1, {'c'}}}, kKey, flags);
    NetSockAddr from{};
    peer.Send(a, port);
    EXPECT_EQ(Bytes{'a'}, Arrived(0, &from));
    peer.Send(b, port);
    EXPECT_EQ(Bytes{'b'}, Arrived(0, &from));
    peer.Send(a, port); // gap behind the stream: late
    peer.Send(c, port);
    EXPECT_EQ(Bytes{'c'}, Arrived(1, &from));
    EXPECT_EQ(3, Stats("rcvs").datagrams);
    EXPECT_EQ(1, ProtoTunnelStatus(tunnel, NetSel("rfsd"), 0, nullptr, 0)) << "the replay is counted as refused";
    uint8_t buf[16];
    EXPECT_EQ(kNetErrNothing, NetSocketRecv(game[0], buf, sizeof(buf), 0, nullptr, nullptr));
}

TEST_F(TunnelFixture, ForeignOrMalformedDatagramsAreDropped)
{
    std::mt19937 rng(5);
    const std::vector<Bytes> bad = {
        Encode(0, {{7, Control(kPeerClient + 1, 0)}, {0, {'w'}}}, kKey, flags), // another client
        Encode(0, {{7, Control(kPeerClient, 0)}, {0, {'w'}}}, "other-key", flags),
        Encode(0, {{0, {'w'}}}, kKey, flags), // no control block on an inactive tunnel
        Bytes{0, 0, 0x00, 0x18, 1},           // length beyond the datagram
        Bytes{0, 0},
    };
    for (const Bytes& b : bad)
        peer.Send(b, port);
    for (int k = 0; k < 50; ++k) {
        Bytes junk(1 + rng() % 1300);
        for (auto& x : junk)
            x = uint8_t(rng());
        peer.Send(junk, port);
    }
    // A good datagram after them still arrives (the socket is read in order).
    peer.Send(Encode(0, {{7, Control(kPeerClient, 0)}, {0, {'g'}}}, kKey, flags), port);
    NetSockAddr from{};
    EXPECT_EQ(Bytes{'g'}, Arrived(0, &from));
    EXPECT_EQ(1, Stats("rcvs").datagrams);
    // Every one of them was refused and counted, the good one was not.
    EXPECT_EQ(int(bad.size()) + 50, ProtoTunnelStatus(tunnel, NetSel("rfsd"), 0, nullptr, 0));
}

TEST_F(TunnelFixture, KeysOfOnePeerShareATunnel)
{
    EXPECT_EQ(int(id), ProtoTunnelAlloc(tunnel, &info, "second-key"));
    ProtoTunnelInfo other = info;
    other.remoteClientId = 99;
    EXPECT_EQ(int(id + 1), ProtoTunnelAlloc(tunnel, &other, "k"));
    // Freeing the send key re-keys the send stream with the second key at the same position.
    SendOn(0, Bytes(4, 4));
    Flush();
    Bytes d = peer.Recv();
    const int pos = Units(4 + 6);
    ProtoTunnelFree(tunnel, id, kKey);
    EXPECT_EQ(int(kLoopback), ProtoTunnelStatus(tunnel, NetSel("vtop"), int(id), nullptr, 0)) << "kept";
    SendOn(1, Bytes(4, 5));
    Flush();
    d = peer.Recv();
    ASSERT_EQ(size_t(2 + 4 + 6 + 4), d.size());
    EXPECT_EQ(pos, Be16(d.data()));
    NetRc4State st = StreamAt("second-key", pos);
    NetRc4Apply(&st, d.data() + 2, d.size() - 2);
    EXPECT_EQ(0x0067, Be16(d.data() + 2));
    EXPECT_EQ(Bytes(4, 5), Bytes(d.end() - 4, d.end()));
    ProtoTunnelFree(tunnel, id, "second-key");
    EXPECT_EQ(0, ProtoTunnelStatus(tunnel, NetSel("vtop"), int(id), nullptr, 0)) << "removed";
    EXPECT_EQ(int(kLoopback), ProtoTunnelStatus(tunnel, NetSel("vtop"), int(id + 1), nullptr, 0))
        << "the later tunnel moved down and kept its id";
    ProtoTunnelStats s{};
    EXPECT_EQ(-1, ProtoTunnelStatus(tunnel, NetSel("snds"), 1, &s, sizeof(s)));
    EXPECT_EQ(-1, ProtoTunnelStatus(tunnel, NetSel("snds"), 0, &s, 8));
}

TEST_F(TunnelFixture, FullModuleAndFullKeySlotsRefuse)
{
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(int(id), ProtoTunnelAlloc(tunnel, &info, ("key" + std::to_string(k)).c_str()));
    EXPECT_EQ(-1, ProtoTunnelAlloc(tunnel, &info, "ninth")) << "eight key slots";
    ProtoTunnelInfo other = info;
    for (int k = 1; k < 4; ++k) {
        other.remoteClientId = uint32_t(k);
        EXPECT_EQ(int(id) + k, ProtoTunnelAlloc(tunnel, &other, "k"));
    }
    other.remoteClientId = 77;
    EXPECT_EQ(-1, ProtoTunnelAlloc(tunnel, &other, "k")) << "module of four is full";
    NetSocket* sock = nullptr;
    EXPECT_EQ(0, ProtoTunnelStatus(tunnel, NetSel("sock"), 0, &sock, sizeof(sock)));
    EXPECT_NE(nullptr, sock);
}

TEST(ProtoTunnelWire, DecryptRestoresAFailedDatagramAndRefusesLateOnes)
{
    const uint8_t flags[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    Bytes d = Encode(10, {{1, Bytes(20, 9)}, {0, Bytes(5, 8)}}, kKey, flags);
    ProtoTunnelStream s{};
    s.rc4 = StreamAt("wrong", 0);
    const Bytes original = d;
    EXPECT_EQ(-1, ProtoTunnelDecrypt(d.data(), int(d.size()), &s, flags));
    EXPECT_EQ(original, d);
    EXPECT_EQ(0, s.position);
    s.rc4 = StreamAt(kKey, 0);
    ASSERT_EQ(2, ProtoTunnelDecrypt(d.data(), int(d.size()), &s, flags));
    EXPECT_EQ(10 + Units(4 + 20), s.position);
    EXPECT_EQ(Bytes(20, 9), Bytes(d.begin() + 6, d.begin() + 26));
    d = original;
    EXPECT_EQ(0, ProtoTunnelDecrypt(d.data(), int(d.size()), &s, flags)) << "behind the stream";
    // A head word far behind is a wrap of the 16-bit position.
    s.position = 60000;
    s.rc4 = StreamAt(kKey, 60000);
    Bytes w = Encode(5, {{1, Bytes(3, 1)}}, nullptr, flags);
    NetRc4State st = StreamAt(kKey, 60000 + (65536 - 60000 + 5));
    NetRc4Apply(&st, w.data() + 2, 2 + 3);
    EXPECT_EQ(1, ProtoTunnelDecrypt(w.data(), int(w.size()), &s, flags));
}

// A head word further ahead of the stream than a peer can be is refused before any key stream is
// skipped: the datagram is left as it was and the stream where it stood. Just inside the window a
// datagram still decodes.
TEST(ProtoTunnelWire, AHeadWordBeyondTheAheadWindowIsRefusedBeforeTheSkip)
{
    const uint8_t flags[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    for (const int head : {kTunnelAheadWindow, 0xFFFF - 16384, 40000}) {
        Bytes d = Encode(uint16_t(head), {{1, Bytes(20, 9)}}, kKey, flags);
        const Bytes original = d;
        ProtoTunnelStream s{};
        s.rc4 = StreamAt(kKey, 0);
        const ProtoTunnelStream before = s;
        EXPECT_EQ(-1, ProtoTunnelDecrypt(d.data(), int(d.size()), &s, flags)) << head;
        EXPECT_EQ(original, d) << head;
        EXPECT_EQ(0, s.position) << head;
        EXPECT_EQ(0, std::memcmp(&before.rc4, &s.rc4, sizeof(s.rc4))) << "the stream skipped nothing";
    }
    Bytes d = Encode(uint16_t(kTunnelAheadWindow - 1), {{1, Bytes(20, 9)}}, kKey, flags);
    ProtoTunnelStream s{};
    s.rc4 = StreamAt(kKey, 0);
    ASSERT_EQ(1, ProtoTunnelDecrypt(d.data(), int(d.size()), &s, flags));
    EXPECT_EQ(Bytes(20, 9), Bytes(d.begin() + 4, d.end()));
    EXPECT_EQ(kTunnelAheadWindow - 1 + Units(2 + 20), s.position);
}
