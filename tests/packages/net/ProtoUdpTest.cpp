// The datagram receive ring on loopback.
#include <gtest/gtest.h>

#include <string>

#include "NetTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoUdp.h"

using namespace nettest;

namespace {

struct UdpFixture : ::testing::Test {
    RecordingAllocator alloc;
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override
    {
        NetSocketShutdown(0);
        EXPECT_TRUE(alloc.Live().empty());
    }
};

} // namespace

TEST_F(UdpFixture, RingOfFourHoldsThreeAndTheFourthWaitsInTheSocket)
{
    // A size that is not a multiple of 4: every slot, the last included, stays inside the ring
    // (the allocation is exact, so ASan sees any overrun).
    ProtoUdpRef* q = ProtoUdpCreate(37, 4);
    ASSERT_NE(nullptr, q);
    char buf[64];
    EXPECT_EQ(-1, ProtoUdpRecvFrom(q, buf, sizeof(buf), nullptr)) << "no socket before bind";
    ASSERT_EQ(0, ProtoUdpBind(q, 0));
    const uint16_t port = uint16_t(ProtoUdpPort(q));
    ASSERT_NE(0, port);
    NetSocket* tx = NetSocketOpen(2, kNetSockDgram, 0);
    const NetSockAddr to = NetMakeAddr(kLoopback, port);
    for (int k = 0; k < 4; ++k) {
        const std::string text(37, char('a' + k));
        ASSERT_EQ(37, NetSocketSend(tx, text.data(), 37, 0, &to, sizeof(to)));
    }
    // Three arrive in the ring; the ring then stays full however often it is updated.
    for (int round = 0; round < 200; ++round) {
        ProtoUdpUpdate(q);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    NetSockAddr from{};
    EXPECT_EQ(-1, ProtoUdpRecvFrom(q, buf, 36, &from)) << "longer than the buffer: stays queued";
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(37, ProtoUdpRecvFrom(q, buf, sizeof(buf), &from)) << k;
        EXPECT_EQ(std::string(37, char('a' + k)), std::string(buf, 37));
        EXPECT_EQ(kLoopback, NetAddrGetAddr(from));
    }
    EXPECT_EQ(0, ProtoUdpRecvFrom(q, buf, sizeof(buf), &from)) << "the fourth is still in the socket";
    int got = 0;
    ASSERT_TRUE(WaitFor([&] {
        ProtoUdpUpdate(q);
        return (got = ProtoUdpRecvFrom(q, buf, sizeof(buf), nullptr)) != 0;
    }));
    EXPECT_EQ(37, got);
    EXPECT_EQ(std::string(37, 'd'), std::string(buf, 37));
    NetSocketClose(tx);
    ProtoUdpDestroy(q);
}
