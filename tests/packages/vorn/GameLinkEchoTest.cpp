// The ECHO exchange of the game port against our loopback lobby server's UDP answerer: the public
// address, the retries and giving up, answers from other senders, and the size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/gamelink/GmEcho.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "vorn/VornLobbyServer.h"

namespace {

// Collects what the echo's completion reports. `result` starts at 1, a value no test here expects,
// so an outcome that was never filled in can't pass for success (0) or giving up (-1).
struct EchoOutcome {
    int calls = 0;
    int32_t result = 1;
    Vorn::IpAddress address;
    // Static so it can serve as a plain callback; `u` carries the outcome to fill in. A null
    // address leaves the earlier one in place.
    static void Done(void* u, int32_t r, const Vorn::IpAddress* a, uint32_t)
    {
        auto* self = static_cast<EchoOutcome*>(u);
        ++self->calls;
        self->result = r;
        if (a != nullptr)
            self->address = *a;
    }
};

struct EchoFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    vornserver::LobbyServer lobby;
    std::unique_ptr<Vorn::ServiceHubImpl> hub;
    std::unique_ptr<Vorn::GmLinkHost> host;
    std::unique_ptr<Vorn::GmEcho> echo;
    EchoOutcome outcome;

    void SetUp() override
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        hub = std::make_unique<Vorn::ServiceHubImpl>();
        host = std::make_unique<Vorn::GmLinkHost>(Vorn::GmLinkHost::Settings());
        ASSERT_TRUE(host->Open(0));
        // The echo gets raw pointers to the hub and the host, which the fixture owns, so both have
        // to outlive it.
        echo = std::make_unique<Vorn::GmEcho>(hub.get(), host.get());
        echo->SetCompletion(&EchoOutcome::Done, &outcome);
    }
    void TearDown() override
    {
        // Reverse order of creation: the echo goes before the two objects it points to, and the
        // sockets are shut down last.
        echo.reset();
        host.reset();
        hub.reset();
        NetSocketShutdown(0);
    }
    Vorn::IpAddress Lobby() const { return Vorn::IpAddress(0x7F000001, lobby.EchoPort()); }
};

TEST_F(EchoFixture, TheLobbyTellsThePublicAddressOfTheGamePort)
{
    ASSERT_TRUE(echo->Start(Lobby(), 77, "ug-1", "s3cret"));
    // Refused while the first request is under way; the text checked at the end is still that of
    // the first call.
    EXPECT_FALSE(echo->Start(Lobby(), 77, "", "")) << "one echo at a time";
    ASSERT_TRUE(vorntest::PumpUntil([&] { hub->Idle(); }, [&] { return outcome.calls > 0; }));
    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ(0x7F000001u, outcome.address.Address());
    // Nothing translates addresses on loopback, so the port the lobby sees is the game port
    // itself.
    EXPECT_EQ(host->GetPort(), outcome.address.Port());
    EXPECT_TRUE(echo->Known());
    EXPECT_FALSE(echo->InProgress());
    EXPECT_EQ(nullptr, host->RawListener()) << "the port goes back to the tunnel";
    const std::vector<std::string> got = lobby.EchoRequests();
    ASSERT_FALSE(got.empty());
    EXPECT_NE(std::string::npos, got[0].find("TID=1\nTYPE=1\nUID=77\nUGID=ug-1\nSECRET=s3cret\n"));
}

TEST_F(EchoFixture, ASilentLobbyGetsFourRetriesThenTheEchoGivesUp)
{
    // The clock starts 256 ms before the 32-bit wrap, so the third step of 101 ms (303 in all)
    // lands at 47.
    vorntest::ManualTicks clock(0xFFFFFF00u); // across the wrap
    lobby.SetEchoSilent(true);
    ASSERT_TRUE(echo->Start(Lobby(), 5, nullptr, nullptr));
    uint32_t t = vorntest::ManualTicks::Now();
    for (int k = 0; k < 12 && outcome.calls == 0; ++k) {
        t += 101;
        vorntest::ManualTicks::SetTo(t);
        echo->Idle(t);
    }
    EXPECT_EQ(1, outcome.calls);
    EXPECT_EQ(-1, outcome.result);
    // The count of tries is not the count of datagrams: it reaches 9 while five requests go out.
    EXPECT_EQ(9, echo->Tries());
    // The lobby's own thread takes the datagrams in; a busy machine may leave it waiting a while.
    EXPECT_TRUE(vorntest::PumpUntil([] {}, [&] { return lobby.EchoRequests().size() == 5u; }))
        << "the first request and four repetitions";
}

TEST_F(EchoFixture, AnAnswerFromAnotherSenderIsIgnored)
{
    // With the lobby silent, the forged datagram is the only answer that can arrive.
    lobby.SetEchoSilent(true);
    ASSERT_TRUE(echo->Start(Lobby(), 5, nullptr, nullptr));
    // A forged answer with the right counter, sent to the game port from elsewhere.
    const std::string body = "TID=1\nTYPE=1\nIP=6.6.6.6\nPORT=6666\n";
    std::string datagram(12, '\0');
    // The header is three words in network order; the last is the whole length, here 12 + 34 = 46.
    const uint32_t words[3] = {htonl(0x4543484Fu), 0, htonl(uint32_t(12 + body.size()))};
    std::memcpy(&datagram[0], words, 12);
    datagram += body;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(0x7F000001);
    to.sin_port = htons(host->GetPort());
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ::close(fd);
    // The condition never holds, so this pumps for the full limit and gives the forged answer time
    // to be read.
    vorntest::PumpUntil([&] { hub->Idle(); }, [] { return false; }, 200);
    EXPECT_FALSE(echo->Known());
}

TEST_F(EchoFixture, ARequestThatWouldReach512BytesIsNotSent)
{
    uint8_t out[Vorn::GmEcho::kMaxDatagram];
    ASSERT_TRUE(echo->Start(Lobby(), 5, std::string(64, 'u').c_str(), std::string(128, 'x').c_str()));
    EXPECT_GT(echo->BuildRequest(out), 0) << "full-size texts that need no escapes fit";
    // The first echo must be over before the next Start, which would otherwise be refused for
    // being second, not for its size.
    ASSERT_TRUE(vorntest::PumpUntil([&] { hub->Idle(); }, [&] { return outcome.calls > 0; }));
    // Every '%' of the secret and '"' of the game id is written as three characters.
    EXPECT_FALSE(echo->Start(Lobby(), 5, std::string(64, '"').c_str(), std::string(128, '%').c_str()));
    // Escaped, the two texts alone take 64 * 3 + 128 * 3 = 576 bytes. The completion has already
    // run by the time Start returns false, as nothing is pumped in between.
    EXPECT_EQ(2, outcome.calls);
    EXPECT_EQ(-1, outcome.result);
    EXPECT_EQ(1u, lobby.EchoRequests().size()) << "the long request never went out";
}

} // namespace
