// Ping through the host's ICMP stand-in: the test plays the network, answering or not.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "NetTestSupport.h"
#include "host/RawIcmp.h"
#include "packages/net/FieldText.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoPing.h"

using namespace nettest;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kTarget = 0x7F000009;
constexpr uint32_t kRouter = 0x7F0000FE;

// Keeps every sent packet; the test answers later through Deliver.
struct Network : host::IcmpStandIn {
    struct Sent {
        Bytes packet;
        uint32_t destination;
        host::IcmpDeliver deliver;
        void* socket;
    };
    std::mutex lock;
    std::vector<Sent> sent;
    void Send(const uint8_t* packet, int length, uint32_t destination, host::IcmpDeliver deliver, void* socket) override
    {
        std::lock_guard<std::mutex> g(lock);
        sent.push_back(Sent{Bytes(packet, packet + length), destination, deliver, socket});
    }
    void Deliver(size_t k, const Bytes& packet, uint32_t source)
    {
        sent[k].deliver(sent[k].socket, packet.data(), int(packet.size()), source);
    }
};

Bytes IpHeader(uint32_t source, uint8_t type)
{
    Bytes h(20, 0);
    h[0] = 0x45;
    h[9] = 1;
    for (int k = 0; k < 4; ++k)
        h[size_t(12 + k)] = uint8_t(source >> (24 - 8 * k));
    h.push_back(type);
    return h;
}

// An echo reply answering the request (its ICMP part after our IP header).
Bytes EchoReply(const Bytes& request, uint32_t source)
{
    Bytes r = IpHeader(source, 0);
    r.insert(r.end(), request.begin() + 21, request.end());
    return r;
}

// A time-exceeded message quoting the request's IP header and first 8 ICMP bytes.
Bytes TimeExceeded(const Bytes& request, uint32_t router)
{
    Bytes r = IpHeader(router, 11);
    r.resize(28, 0);
    r.insert(r.end(), request.begin(), request.begin() + 28);
    return r;
}

std::string Text(uint32_t address)
{
    char text[16];
    FormatWordAsHexField(text, &address);
    return text;
}

struct PingFixture : ::testing::Test {
    RecordingAllocator alloc;
    ManualTick tick{1000};
    Network network;
    ProtoPingRef* ping = nullptr;
    void SetUp() override
    {
        host::SetIcmpStandIn(&network);
        ASSERT_EQ(0, NetSocketStartup(0));
        ping = ProtoPingCreate(0);
        ASSERT_NE(nullptr, ping);
    }
    void TearDown() override
    {
        ProtoPingDestroy(ping);
        NetSocketShutdown(0);
        host::SetIcmpStandIn(nullptr);
        EXPECT_TRUE(alloc.Live().empty());
    }
};

} // namespace

TEST_F(PingFixture, EchoRequestLayoutAndReply)
{
    const int seq = ProtoPingRequest(ping, Text(kTarget).c_str(), "hello", -1, 0, 0, 1);
    ASSERT_EQ(1, seq);
    ASSERT_EQ(1u, network.sent.size());
    const Bytes& p = network.sent[0].packet;
    ASSERT_EQ(size_t(28 + 8), p.size()) << "6 bytes of data padded to 8";
    EXPECT_EQ(kTarget, network.sent[0].destination);
    EXPECT_EQ(0x45, p[0]);
    EXPECT_EQ(36, p[3]);
    EXPECT_EQ(64, p[8]) << "a time-to-live of 0 becomes 64";
    EXPECT_EQ(1, p[9]);
    EXPECT_EQ(8, p[20]);
    EXPECT_EQ(0x67, p[24]);
    EXPECT_EQ(0x53, p[25]);
    EXPECT_EQ(1, p[27]);
    EXPECT_EQ(0, ProtoPingChecksum(p.data() + 20, 16)) << "a valid checksum sums to zero";
    EXPECT_EQ(0, ProtoPingResponse(ping, nullptr, nullptr, nullptr)) << "nothing finished";
    tick.Advance(42);
    network.Deliver(0, EchoReply(p, kTarget), kTarget);
    char payload[16];
    int length = sizeof(payload);
    ProtoPingResult r{};
    EXPECT_EQ(42, ProtoPingResponse(ping, payload, &length, &r));
    EXPECT_EQ(8, length);
    EXPECT_STREQ("hello", payload);
    EXPECT_EQ(kTarget, r.address);
    EXPECT_EQ(Text(kTarget), r.addressText);
    EXPECT_EQ(42, r.result);
    EXPECT_EQ(0, r.icmpType);
    EXPECT_EQ(1, r.flag);
    // The same reply again: its request was taken.
    network.Deliver(0, EchoReply(p, kTarget), kTarget);
    EXPECT_EQ(0, ProtoPingResponse(ping, nullptr, nullptr, nullptr));
}

TEST_F(PingFixture, TimeExceededFinishesWithTheRouterAndType11)
{
    ASSERT_EQ(1, ProtoPingRequest(ping, Text(kTarget).c_str(), "x", 1, 0, 2));
    EXPECT_EQ(2, network.sent[0].packet[8]);
    tick.Advance(7);
    // A short error that cannot quote the request is dropped.
    Bytes shortError = TimeExceeded(network.sent[0].packet, kRouter);
    shortError.resize(50);
    network.Deliver(0, shortError, kRouter);
    EXPECT_EQ(0, ProtoPingResponse(ping, nullptr, nullptr, nullptr));
    network.Deliver(0, TimeExceeded(network.sent[0].packet, kRouter), kRouter);
    ProtoPingResult r{};
    EXPECT_EQ(7, ProtoPingResponse(ping, nullptr, nullptr, &r));
    EXPECT_EQ(kRouter, r.address);
    EXPECT_EQ(11, r.icmpType);
}

TEST_F(PingFixture, UnansweredRequestTimesOutAndThe33rdIsRefused)
{
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ(k + 1, ProtoPingRequest(ping, Text(kTarget).c_str(), nullptr, 0, 0, 64));
    EXPECT_EQ(-1, ProtoPingRequest(ping, Text(kTarget).c_str(), nullptr, 0, 0, 64));
    tick.Advance(5000);
    EXPECT_EQ(0, ProtoPingResponse(ping, nullptr, nullptr, nullptr)) << "5000 ms is not past the time-out";
    tick.Advance(1);
    ProtoPingResult r{};
    EXPECT_EQ(-1, ProtoPingResponse(ping, nullptr, nullptr, &r));
    EXPECT_EQ(0xFFFF, r.result);
    EXPECT_EQ(1, r.sequence);
    EXPECT_EQ(33, ProtoPingRequest(ping, Text(kTarget).c_str(), nullptr, 0, 0, 64)) << "room again";
}
