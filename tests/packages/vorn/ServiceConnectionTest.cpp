// The service connection over loopback: connect time-out, the up packet, sends before it, the
// idle time-out and the close request, with the clock started before and across its wrap.
#include <gtest/gtest.h>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "vorn/VornAccountServer.h"

using vorntest::ManualTicks;
using vorntest::PumpUntil;
using vorntest::RecordingLinkListener;

namespace {

constexpr uint32_t kLinkLoopback = 0x7F000001u;

// The parameter is the tick at which the clock starts, so each test runs once per start value. The
// runtime member is built before SetUp and destroyed after TearDown, so it surrounds the socket
// layer's life.
struct LinkFixture : ::testing::TestWithParam<uint32_t> {
    vorntest::VornRuntime runtime;
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override { NetSocketShutdown(0); }
};

TEST_P(LinkFixture, SilenceAfterConnectFailsAfter16000Ms)
{
    // Time moves just through the ticks given to Update, so the limits are tested to the
    // millisecond without real waiting.
    ManualTicks clock(GetParam());
    const uint32_t start = ManualTicks::Now();
    Vorn::ServiceConnection* c = Vorn::ServiceConnection::Create(4096);
    ASSERT_NE(nullptr, c);
    RecordingLinkListener l;
    c->SetListener(&l);
    ASSERT_EQ(0, c->Connect(Vorn::IpAddress(kLinkLoopback, vorntest::ClosedLoopbackPort()), false));
    // At exactly 16000 ms nothing is reported, however often Update runs; the time-out needs more
    // than that, and 16001 is the first tick to trigger it.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, c->Update(start + 16000));
    EXPECT_TRUE(l.events.empty());
    EXPECT_EQ(0, c->Update(start + 16001));
    ASSERT_EQ(1u, l.events.size());
    EXPECT_EQ("error -201", l.events[0]);
    EXPECT_FALSE(c->ConnectPending());
    EXPECT_EQ(0, c->Update(start + 40000));
    EXPECT_EQ(1u, l.events.size()) << "the time-out is reported once";
    Vorn::ServiceConnection::Destroy(c);
}

TEST_P(LinkFixture, UpPacketAt15000MsPreventsTheConnectTimeout)
{
    vornserver::AccountServer server;
    ManualTicks clock(GetParam());
    const uint32_t start = ManualTicks::Now();
    Vorn::ServiceConnection* c = Vorn::ServiceConnection::Create(4096);
    RecordingLinkListener l;
    c->SetListener(&l);
    ASSERT_EQ(0, c->Connect(Vorn::IpAddress(kLinkLoopback, server.Port()), false));
    Vorn::RawPacket p;
    p.kind = vornserver::Kind("fsys");
    p.code = 0xC0000001u;
    p.body = "TXN=Hello\n";
    // Ten characters plus the terminating zero. The server sees the body without that zero.
    p.length = 11;
    EXPECT_EQ(Vorn::ServiceConnection::kErrorNotConnected, c->Send(p)) << "sent before the up packet";
    // Pumping at a fixed tick lets real time pass for the socket while the connection's clock
    // stays at 15000 ms, short of the limit.
    ASSERT_TRUE(PumpUntil([&] { c->Update(start + 15000); }, [&] { return c->IsConnected(); }));
    EXPECT_EQ(0, c->Update(start + 16001));
    EXPECT_EQ(0, c->Update(start + 30000));
    EXPECT_FALSE(l.Has("error -201"));
    EXPECT_TRUE(c->IsConnected());
    EXPECT_EQ(0, c->Send(p));
    // The earlier send was refused and not queued, so the first frame the server receives is from
    // the second call.
    ASSERT_TRUE(server.WaitReceived(1));
    EXPECT_EQ("TXN=Hello\n", server.Received()[0].body);
    Vorn::ServiceConnection::Destroy(c);
}

TEST_P(LinkFixture, IdleTimeoutAndCloseRequestReport206)
{
    // The server answers nothing, so the one packet arriving is the one pushed below.
    vornserver::AccountServer server([](const vornserver::Frame&) { return vornserver::Answer{}; });
    ManualTicks clock(GetParam());
    const uint32_t start = ManualTicks::Now();
    Vorn::ServiceConnection* c = Vorn::ServiceConnection::Create(4096);
    RecordingLinkListener l;
    c->SetListener(&l);
    ASSERT_EQ(0, c->Connect(Vorn::IpAddress(kLinkLoopback, server.Port()), false));
    ASSERT_TRUE(PumpUntil([&] { c->Update(start); }, [&] { return c->IsConnected(); }));
    // Without SetIdleTimeout the check never fires.
    c->Update(start + 300000);
    EXPECT_TRUE(c->IsConnected());
    // The packet's arrival at start + 300000 becomes the point from which idle time is measured.
    server.Send(vornserver::Push("fsys", "TXN=Ping\n"));
    ASSERT_TRUE(PumpUntil([&] { c->Update(start + 300000); }, [&] { return l.Has("packet"); }));
    // Zero does not switch the check off but selects 240000 ms.
    c->SetIdleTimeout(0);
    EXPECT_EQ(240000u, c->IdleTimeout());
    c->SetIdleTimeout(1000);
    // Again the limit itself is still allowed: 1000 ms after the packet the connection holds, and
    // 1001 ms closes it.
    c->Update(start + 301000);
    EXPECT_TRUE(c->IsConnected());
    c->Update(start + 301001);
    EXPECT_FALSE(c->IsConnected());
    EXPECT_TRUE(l.Has("error -206"));
    // The error comes before the disconnect notice, so a listener knows the reason by the time the
    // link is reported down.
    EXPECT_EQ("disconnected", l.events.back());
    // A close request while disconnected still reports -206 at the next update.
    l.events.clear();
    c->RequestClose();
    c->Update(start + 301002);
    ASSERT_EQ(1u, l.events.size());
    EXPECT_EQ("error -206", l.events[0]);
    Vorn::ServiceConnection::Destroy(c);
}

TEST(ServiceConnectionFrames, TestServerFramingRoundTripsAndRefusesBadTotals)
{
    vornserver::Frame f;
    f.kind = vornserver::Kind("acct");
    f.code = 0xC0000005u;
    f.body = "TXN=NuLogin\nnuid=a\n";
    std::string bytes = vornserver::EncodeFrame(f) + vornserver::EncodeFrame(vornserver::ReplyTo(f, "x=1\n"));
    // A frame has a 12-byte header in front of its body.
    ASSERT_EQ(12u + f.body.size(), vornserver::EncodeFrame(f).size());
    std::vector<vornserver::Frame> out;
    ASSERT_TRUE(vornserver::DecodeFrames(bytes, out));
    ASSERT_EQ(2u, out.size());
    // Decoding removes the frames it has read from the input string.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(f.kind, out[0].kind);
    EXPECT_EQ(f.code, out[0].code);
    EXPECT_EQ(f.body, out[0].body);
    // The reply keeps the request's low number, 5, and changes the top bits from 0xC to 0x8.
    EXPECT_EQ(0x80000005u, out[1].code);
    EXPECT_EQ("a", out[0].Field("nuid"));
    // The length is given because the bytes start with zeros, and a plain literal would make an
    // empty string. The total of 5 is less than the header's own 12 bytes.
    std::string bad("\0\0\0\0\0\0\0\0\0\0\0\x05", 12);
    EXPECT_FALSE(vornserver::DecodeFrames(bad, out)) << "a total below the header";
}

// The second start lies 4096 ticks before the 32-bit wrap, so start + 16000 becomes 11904. A check
// that compared ticks directly instead of their difference would fail there.
INSTANTIATE_TEST_SUITE_P(Clock, LinkFixture, ::testing::Values(1000u, 0xFFFFF000u),
                         [](const auto& info) { return info.param == 1000u ? std::string("Early") : std::string("AcrossWrap"); });

} // namespace
