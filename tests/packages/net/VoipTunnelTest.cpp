// The voice relay on loopback: system UDP sockets play the clients.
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
#include "packages/net/VoipTunnel.h"

using namespace nettest;

namespace {

using Bytes = std::vector<uint8_t>;

struct Member {
    int fd = -1;
    uint16_t port = 0;
    Member()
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
    ~Member() { close(fd); }
    void Send(const Bytes& b, uint16_t to)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    Bytes Recv(int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return {};
        Bytes b(2048);
        const ssize_t n = recv(fd, b.data(), b.size(), 0);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
};

Bytes Message(const char* type, uint32_t sender, uint32_t word)
{
    Bytes b(12, 0);
    std::memcpy(b.data(), type, std::strlen(type));
    for (int k = 0; k < 4; ++k) {
        b[size_t(4 + k)] = uint8_t(sender >> (24 - 8 * k));
        b[size_t(8 + k)] = uint8_t(word >> (24 - 8 * k));
    }
    return b;
}

struct VoipFixture : ::testing::Test {
    RecordingAllocator alloc;
    VoipTunnelRef* relay = nullptr;
    Member members[3];
    const uint32_t ids[3] = {0xA1, 0xB2, 0xC3};
    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        relay = VoipTunnelCreate(0, 64, 4);
        ASSERT_NE(nullptr, relay);
        VoipTunnelControl(relay, NetSel("clpt"), 1);
        ASSERT_EQ(0, VoipTunnelAddGame(relay, 1));
        EXPECT_EQ(-1, VoipTunnelAddGame(relay, 1));
        for (int k = 0; k < 3; ++k) {
            VoipClient c{};
            c.clientId = ids[k];
            c.game = 1;
            // Everyone lists everyone.
            c.listCount = 3;
            std::memcpy(c.list, ids, sizeof(ids));
            ASSERT_NE(nullptr, VoipTunnelAddClient(relay, &c));
        }
        for (int k = 0; k < 3; ++k)
            VoipTunnelRefreshClient(relay, VoipTunnelFindClient(relay, ids[k]));
    }
    void TearDown() override
    {
        VoipTunnelDestroy(relay);
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty());
    }
    uint16_t Port() { return uint16_t(VoipTunnelPort(relay)); }
    VoipClient Copy(uint32_t id)
    {
        VoipClient c{};
        VoipTunnelCopyClient(relay, id, &c);
        return c;
    }
    // Each member says hello to the relay (a ping to nobody), so the relay learns its address.
    void Introduce()
    {
        for (int k = 0; k < 3; ++k) {
            members[k].Send(Message("CO", ids[k], 0), Port());
            ASSERT_TRUE(WaitFor([&] { return Copy(ids[k]).port == members[k].port; }));
        }
    }
};

} // namespace

TEST_F(VoipFixture, MicReachesOnlyMembersBothMasksAllow)
{
    Introduce();
    // Version 'c' senders carry their talk mask: member 1 is left out.
    members[0].Send(Message("COc", ids[0], 0), Port());
    ASSERT_TRUE(WaitFor([&] { return Copy(ids[0]).version != 0; }));
    Bytes mic = Message("MIC", ids[0], 0xFFFFFFFD);
    mic.push_back(0x42);
    members[0].Send(mic, Port());
    EXPECT_EQ(mic, members[2].Recv(2000));
    EXPECT_TRUE(members[1].Recv(100).empty()) << "bit 1 of the talk mask is clear";
    EXPECT_TRUE(members[0].Recv(50).empty()) << "never back to the sender";
    EXPECT_EQ(1, Copy(ids[0]).flags & 1);

    // Member 2 stops listing member 0: its member mask no longer allows it.
    VoipClient* c0 = VoipTunnelFindClient(relay, ids[0]);
    c0->list[2] = 0x999;
    VoipTunnelRefreshClient(relay, c0);
    members[0].Send(Message("MIC", ids[0], 0xFFFFFFFF), Port());
    EXPECT_EQ(12u, members[1].Recv(2000).size());
    EXPECT_TRUE(members[2].Recv(100).empty());
}

TEST_F(VoipFixture, AddressedMessagesGoToTheirTargetOnly)
{
    Introduce();
    members[0].Send(Message("PNG", ids[0], 0x12345), Port()); // nobody has that id
    members[0].Send(Message("PNG", ids[0], ids[2]), Port());
    EXPECT_EQ(Message("PNG", ids[0], ids[2]), members[2].Recv(2000));
    EXPECT_TRUE(members[1].Recv(100).empty());
    // A prefixed datagram travels whole.
    Bytes prefixed{0xEE, 0xFF};
    const Bytes dsc = Message("DSC", ids[1], ids[0]);
    prefixed.insert(prefixed.end(), dsc.begin(), dsc.end());
    members[1].Send(prefixed, Port());
    EXPECT_EQ(prefixed, members[0].Recv(2000));
    // Short or unknown datagrams are dropped.
    members[1].Send(Bytes{'M', 'I', 'C', 0, 0, 0, 0, 0xB2}, Port());
    members[1].Send(Message("XYZ", ids[1], ids[0]), Port());
    EXPECT_TRUE(members[0].Recv(100).empty());
}

TEST_F(VoipFixture, AnotherSourceCannotTakeOverAKnownClient)
{
    Introduce();
    Member intruder;
    intruder.Send(Message("PNG", ids[0], ids[1]), Port());
    EXPECT_TRUE(members[1].Recv(150).empty()) << "dropped";
    EXPECT_EQ(members[0].port, Copy(ids[0]).port) << "not re-pointed";
    // After 16 s of silence the client times out; a new source may then claim it.
    ManualTick tick(NetLibTickMs() + 16000);
    VoipTunnelUpdate(relay);
    EXPECT_EQ(0, Copy(ids[0]).port);
    for (int k = 1; k < 3; ++k) { // the others speak up again
        members[k].Send(Message("CO", ids[k], 0), Port());
        ASSERT_TRUE(WaitFor([&] { return Copy(ids[k]).port == members[k].port; }));
    }
    members[1].Send(Message("MIC", ids[1], 0), Port());
    EXPECT_EQ(12u, members[2].Recv(2000).size());
    EXPECT_TRUE(members[0].Recv(100).empty()) << "a client with port 0 receives nothing";
    intruder.Send(Message("PNG", ids[0], ids[1]), Port());
    EXPECT_EQ(12u, members[1].Recv(2000).size());
    EXPECT_EQ(intruder.port, Copy(ids[0]).port);
}

TEST_F(VoipFixture, AGameHoldsThirtyTwoClients)
{
    ASSERT_EQ(0, VoipTunnelAddGame(relay, 2));
    VoipClient c{};
    c.game = 2;
    for (int k = 0; k < 32; ++k) {
        c.clientId = 0x1000 + uint32_t(k);
        ASSERT_NE(nullptr, VoipTunnelAddClient(relay, &c)) << k;
    }
    c.clientId = 0x2000;
    EXPECT_EQ(nullptr, VoipTunnelAddClient(relay, &c)) << "a 33rd client";
    c.game = 3;
    EXPECT_EQ(nullptr, VoipTunnelAddClient(relay, &c)) << "a closed game";
    EXPECT_NE(nullptr, VoipTunnelFindClient(relay, 0x101F));
    EXPECT_EQ(32, VoipTunnelRemoveGame(relay, 2));
    EXPECT_EQ(nullptr, VoipTunnelFindClient(relay, 0x101F));
    EXPECT_NE(nullptr, VoipTunnelFindClient(relay, ids[2]));
}

TEST(NetMergeSortTest, LargeSortAllocatesAndIsStable)
{
    RecordingAllocator alloc;
    struct Entry {
        uint32_t key;
        int32_t order;
    };
    std::vector<Entry> v(1000);
    std::mt19937 rng(9);
    for (int k = 0; k < 1000; ++k)
        v[size_t(k)] = Entry{uint32_t(rng() % 50), k};
    const int before = alloc.Allocations();
    NetMergeSort(nullptr, v.data(), 1000, sizeof(Entry), [](void*, const void* a, const void* b) {
        const uint32_t x = static_cast<const Entry*>(a)->key, y = static_cast<const Entry*>(b)->key;
        return x > y ? 1 : (x < y ? -1 : 0);
    });
    EXPECT_GT(alloc.Allocations(), before) << "1000 elements take allocated working arrays";
    const auto tags = alloc.TagsSeen();
    EXPECT_EQ(NetSel("lsor"), tags.back());
    for (size_t k = 1; k < v.size(); ++k) {
        ASSERT_LE(v[k - 1].key, v[k].key);
        if (v[k - 1].key == v[k].key) {
            ASSERT_LT(v[k - 1].order, v[k].order) << "equal keys keep their order";
        }
    }
    EXPECT_TRUE(alloc.Live().empty());
    int small[] = {5, 3, 9, 1, 1, 7};
    NetMergeSort(nullptr, small, 6, sizeof(int), [](void*, const void* a, const void* b) {
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
    EXPECT_EQ((std::vector<int>{1, 1, 3, 5, 7, 9}), std::vector<int>(small, small + 6));
}
