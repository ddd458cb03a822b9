// Peer links of the game port: the client id hash, the size limit of SendData, the address
// demangler's choice and a link that waits for it, the switch to an address pair's other address
// at half the time-out and the full time-out, and a link between two
// loopback processes over their tunnels (each process one player), carrying data both ways, with
// game data held back or dropped until the receiver is ready, and a peer that falls silent warned
// about and then closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/gamelink/GmAddressDemangler.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "support/FreeUdpPort.h"

namespace {

struct GlEvents {
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> data;
    static void Connected(void* u, int r) { static_cast<GlEvents*>(u)->Add("connected " + std::to_string(r)); }
    static void Closed(void* u, int r) { static_cast<GlEvents*>(u)->Add("closed " + std::to_string(r)); }
    static void Inactive(void* u) { static_cast<GlEvents*>(u)->Add("inactive"); }
    static void Received(void* u, const Vorn::GmReceived& p)
    {
        auto* self = static_cast<GlEvents*>(u);
        std::lock_guard<std::mutex> g(self->lock);
        self->data.emplace_back(p.data, p.data + p.length);
        self->events.push_back(std::string(p.isSystem ? "system " : "data ") + std::to_string(p.length));
    }
    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
    }
    size_t DataCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return data.size();
    }
    Vorn::GmPeerLink::Callbacks Callbacks()
    {
        Vorn::GmPeerLink::Callbacks c;
        c.connected = &Connected;
        c.closed = &Closed;
        c.inactivity = &Inactive;
        c.received = &Received;
        c.user = this;
        return c;
    }
};

// Two different UDP ports, free on every address, for the two players of a test to bind. They are
// chosen below the kernel's range of ports it hands out by itself, so no socket of another program
// (or of this one) bound to port 0 is given one of them before the players bind them.
void GlFreeUdpPorts(uint16_t& first, uint16_t& second)
{
    first = testsupport::FreeUdpPortOutsideEphemeralRange({INADDR_ANY});
    // The first is held while the second is chosen, so the search passes over it.
    const int held = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(first);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool holding = held >= 0 && ::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    second = holding ? testsupport::FreeUdpPortOutsideEphemeralRange({INADDR_ANY}) : 0;
    if (held >= 0)
        ::close(held);
}

std::vector<uint8_t> GlPattern(int n, int salt)
{
    std::vector<uint8_t> b(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        b[size_t(k)] = uint8_t(k * 13 + salt);
    return b;
}

TEST(GameLinkClientId, IsTheHashOfTheDecimalText)
{
    EXPECT_EQ(48, Vorn::GmClientId(0));
    // "12": ((0 ^ 49) << 5) ^ (49 >> 27) ^ 50.
    EXPECT_EQ((49 << 5) ^ 50, Vorn::GmClientId(12));
    EXPECT_EQ(Vorn::GmClientId(-5), Vorn::GmClientId(-5));
    EXPECT_NE(Vorn::GmClientId(-5), Vorn::GmClientId(5)) << "the sign is part of the text";
}

struct GlFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override { NetSocketShutdown(0); }
};

TEST_F(GlFixture, SendDataRefusesMoreThan1199BytesAndNeedsALink)
{
    Vorn::GmLinkHost::Settings s;
    Vorn::GmLinkHost host(s);
    ASSERT_TRUE(host.Open(0));
    Vorn::GmPeerLink* link = host.CreatePeerLink("solo", 6001, 6001, 0, nullptr, "", false);
    EXPECT_STREQ("M_YYJ", link->Key()) << "no game key: the tunnel key setting";
    const std::vector<uint8_t> big = GlPattern(1200, 1);
    runtime.log.Clear();
    EXPECT_EQ(-1, link->SendData(big.data(), 1200, false, true, true));
    EXPECT_NE(std::string::npos, runtime.log.text.find("SendData: Error: dataSize too large! (system=0, reliable=1, "
                                                       "encrypted=1, dataSize=1200, packetSize=1199)\n"));
    runtime.log.Clear();
    EXPECT_EQ(-1, link->SendData(big.data(), 1199, false, true, true)) << "no link yet";
    EXPECT_EQ("", runtime.log.text);
    Vorn::GmLinkHost::SetDefaultTunnelKey("OTHER");
    Vorn::GmPeerLink* other = host.CreatePeerLink("solo2", 6001, 6001, 0, nullptr, nullptr, false);
    EXPECT_STREQ("OTHER", other->Key());
    Vorn::GmLinkHost::SetDefaultTunnelKey(nullptr);
    Vorn::VornDelete(other);
    Vorn::VornDelete(link);
}

// The game port asked for is taken (another program's socket holds it): the host binds another,
// says that one in its log line, holds it, and sends its raw datagrams from it, with tunnels and
// without.
TEST_F(GlFixture, OpenOnATakenPortBindsAnotherAndSaysWhich)
{
    for (const bool tunnels : {true, false}) {
        SCOPED_TRACE(tunnels ? "tunnels" : "no tunnels");
        const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in taken{};
        taken.sin_family = AF_INET;
        taken.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&taken), sizeof(taken)));
        socklen_t length = sizeof(taken);
        ::getsockname(blocker, reinterpret_cast<sockaddr*>(&taken), &length);
        const uint16_t asked = ntohs(taken.sin_port);
        Vorn::GmLinkHost::Settings s;
        s.tunnelingDisabled = !tunnels;
        Vorn::GmLinkHost host(s);
        runtime.log.Clear();
        ASSERT_TRUE(host.Open(asked));
        const uint16_t port = host.GetPort();
        EXPECT_NE(asked, port);
        EXPECT_NE(0, port);
        EXPECT_NE(std::string::npos,
                  runtime.log.text.find("GM: GameManager listening on port " + std::to_string(port) + "\n"))
            << runtime.log.text;
        // The port said is the one held.
        const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in same{};
        same.sin_family = AF_INET;
        same.sin_addr.s_addr = htonl(INADDR_ANY);
        same.sin_port = htons(port);
        EXPECT_NE(0, ::bind(probe, reinterpret_cast<sockaddr*>(&same), sizeof(same)));
        ::close(probe);
        // A raw datagram goes out of the game port.
        const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, ::bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
        length = sizeof(at);
        ::getsockname(receiver, reinterpret_cast<sockaddr*>(&at), &length);
        timeval wait{30, 0};
        ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        const char hello[] = "ECHO?";
        EXPECT_EQ(int(sizeof(hello)), host.SendRaw(0x7F000001u, ntohs(at.sin_port), hello, int(sizeof(hello))));
        char got[16] = {};
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        EXPECT_EQ(ssize_t(sizeof(hello)),
                  ::recvfrom(receiver, got, sizeof(got), 0, reinterpret_cast<sockaddr*>(&from), &fromLength));
        EXPECT_STREQ(hello, got);
        EXPECT_EQ(port, ntohs(from.sin_port));
        ::close(receiver);
        ::close(blocker);
    }
}

TEST_F(GlFixture, AnAddressPairSwitchesAtHalfTimeAndATimeOutCloses)
{
    vorntest::ManualTicks clock(0xFFFFF000u); // across the wrap
    Vorn::GmLinkHost::Settings s;
    Vorn::GmLinkHost host(s);
    ASSERT_TRUE(host.Open(0));
    GlEvents events;
    Vorn::GmPeerLink* link = host.CreatePeerLink("pair", 6001, 6001, 0, nullptr, "abc", false);
    link->SetCallbacks(events.Callbacks());
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("127.0.0.9", 3001, "127.0.0.8", 3002);
    pair->SetCurrentAddress(pair->External());
    link->Connect(true, pair, 7);
    Vorn::PeerAddress::Destroy(pair);
    const uint32_t start = link->ConnectStartMs();
    link->Update(start + 5000);
    EXPECT_EQ(Vorn::GmPeerLink::kConnecting, link->GetState()) << "not more than half yet";
    vorntest::ManualTicks::SetTo(start + 5001);
    link->Update(start + 5001);
    EXPECT_EQ(Vorn::GmPeerLink::kConnectingOther, link->GetState());
    EXPECT_EQ(0x7F000009u, link->GetPeerAddress()->CurrentAddress().Address()) << "the internal address now";
    const char complemented[] = {char(~'a'), char(~'b'), char(~'c'), 0};
    EXPECT_STREQ(complemented, link->Key());
    const uint32_t again = link->ConnectStartMs();
    EXPECT_EQ(start + 5001, again) << "a full time-out again";
    link->Update(again + 10000);
    EXPECT_TRUE(events.events.empty());
    link->Update(again + 10001);
    EXPECT_EQ((std::vector<std::string>{"closed 1"}), events.events);
    EXPECT_EQ(Vorn::GmPeerLink::kIdle, link->GetState());
    // A single address closes after the full time-out with no switch.
    Vorn::IdPeer* single = Vorn::IdPeer::Create("42", 3003);
    link->Connect(false, single, 8);
    Vorn::PeerAddress::Destroy(single);
    const uint32_t s2 = link->ConnectStartMs();
    link->Update(s2 + 9000);
    EXPECT_EQ(Vorn::GmPeerLink::kConnecting, link->GetState());
    link->Update(s2 + 10001);
    EXPECT_EQ("closed 1", events.events.back());
    Vorn::VornDelete(link);
}

// The demangler chooses an address pair's internal address when its external one is this side's
// public address (or missing), else the external one; requests complete one an idle call in the
// order they came, numbered from 1; a cancelled one completes with -652; another kind of address
// completes with the address it names; a removed listener hears nothing.
TEST(GameLinkDemangler, ChoosesTheAddressTheTwoSidesShareAndCompletesOneRequestAnIdle)
{
    struct Heard {
        std::vector<std::string> lines;
        static void On(void* u, int result, const char* text, int32_t id, const Vorn::IpAddress* address, void* owner)
        {
            char at[16] = "-";
            if (address != nullptr)
                address->ToString(at);
            static_cast<Heard*>(u)->lines.push_back(std::to_string(id) + " " + std::to_string(result) + " " + at + ":" +
                                                    std::to_string(address != nullptr ? address->Port() : 0) + " " +
                                                    (text != nullptr ? text : "") + " " +
                                                    std::to_string(reinterpret_cast<intptr_t>(owner)));
        }
    } heard, removed;
    Vorn::GmAddressDemangler demangler;
    demangler.SetPublicAddress(0x0A000001u); // 10.0.0.1
    const int gone = demangler.AddListener(&Heard::On, &removed);
    demangler.AddListener(&Heard::On, &heard);
    demangler.RemoveListener(gone);
    Vorn::AddressPairPeer* samePublic = Vorn::AddressPairPeer::Create("192.168.1.5", 3001, "10.0.0.1", 4001);
    Vorn::AddressPairPeer* elsewhere = Vorn::AddressPairPeer::Create("192.168.1.6", 3002, "10.0.0.2", 4002);
    Vorn::AddressPairPeer* noExternal = Vorn::AddressPairPeer::Create("192.168.1.7", 3003, nullptr, 0);
    Vorn::IdPeer* byId = Vorn::IdPeer::Create("77", 3004);
    byId->SetCurrentAddress(Vorn::IpAddress(0x7F000004u, 3004));
    EXPECT_EQ(demangler.Request(*samePublic, 1, reinterpret_cast<void*>(11)), 1);
    EXPECT_EQ(demangler.Request(*elsewhere, 1, reinterpret_cast<void*>(12)), 2);
    EXPECT_EQ(demangler.Request(*noExternal, 1, reinterpret_cast<void*>(13)), 3);
    EXPECT_EQ(demangler.Request(*byId, 1, reinterpret_cast<void*>(14)), 4);
    EXPECT_EQ(demangler.Request(*elsewhere, 1, reinterpret_cast<void*>(15)), 5);
    for (Vorn::PeerAddress* a : std::vector<Vorn::PeerAddress*>{samePublic, elsewhere, noExternal, byId})
        Vorn::PeerAddress::Destroy(a);
    demangler.Idle();
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"1 0 192.168.1.5:3001  11"})) << "one request an idle";
    EXPECT_TRUE(demangler.Cancel(5));
    EXPECT_FALSE(demangler.Cancel(5));
    demangler.Idle();
    demangler.Idle();
    demangler.Idle();
    demangler.Idle();
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"1 0 192.168.1.5:3001  11", "5 -652 -:0 cancelation succeeded 15",
                                                     "2 0 10.0.0.2:4002  12", "3 0 192.168.1.7:3003  13",
                                                     "4 0 127.0.0.4:3004  14"}));
    EXPECT_EQ(demangler.Pending(), 0u);
    EXPECT_TRUE(removed.lines.empty());
}

// A link made with a demangler port (the local firewall type) asks the host's demangler first and
// connects to the address it chooses; without the port it connects at once; a link closed while
// its request waits takes the request back and reports nothing.
TEST_F(GlFixture, ALinkWithADemanglerPortConnectsToTheAddressTheDemanglerChooses)
{
    Vorn::GmLinkHost::Settings s;
    Vorn::GmLinkHost host(s);
    ASSERT_TRUE(host.Open(0));
    Vorn::GmAddressDemangler demangler;
    demangler.SetPublicAddress(0x7F000008u); // the pair's external address: one network
    host.SetDemangler(&demangler);
    GlEvents events;
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("127.0.0.9", 3001, "127.0.0.8", 3002);
    pair->SetCurrentAddress(pair->External());

    Vorn::GmPeerLink* plain = host.CreatePeerLink("plain", 6001, 6001, 0, nullptr, "abc", false);
    plain->Connect(true, pair, 7);
    EXPECT_EQ(Vorn::GmPeerLink::kConnecting, plain->GetState()) << "no demangler port: at once";
    EXPECT_EQ(demangler.Pending(), 0u);

    Vorn::GmPeerLink* link = host.CreatePeerLink("demangled", 6001, 6001, 1, nullptr, "abc", false);
    link->SetCallbacks(events.Callbacks());
    link->Connect(true, pair, 7);
    EXPECT_EQ(Vorn::GmPeerLink::kDemangling, link->GetState());
    EXPECT_EQ(demangler.Pending(), 1u);
    link->Update(link->ConnectStartMs() + 60000);
    EXPECT_EQ(Vorn::GmPeerLink::kDemangling, link->GetState()) << "no time-out while the demangler decides";
    demangler.Idle();
    EXPECT_EQ(Vorn::GmPeerLink::kConnecting, link->GetState());
    EXPECT_EQ(0x7F000009u, link->GetPeerAddress()->CurrentAddress().Address()) << "the internal address";
    EXPECT_EQ(3001, link->GetPeerAddress()->CurrentAddress().Port());

    // Closed while its request waits: the request goes, nothing is reported.
    link->Connect(true, pair, 7);
    ASSERT_EQ(Vorn::GmPeerLink::kDemangling, link->GetState());
    link->Close();
    EXPECT_EQ(demangler.Pending(), 0u);
    EXPECT_EQ(Vorn::GmPeerLink::kIdle, link->GetState());
    link->Update(0);
    EXPECT_TRUE(events.events.empty());
    Vorn::PeerAddress::Destroy(pair);
    Vorn::VornDelete(link);
    Vorn::VornDelete(plain);
    host.SetDemangler(nullptr);
}

// Whether a byte (or the end of the other side's writing) can be read from `fd` now.
bool GlReadable(int fd)
{
    pollfd pf{fd, POLLIN, 0};
    return ::poll(&pf, 1, 0) > 0;
}

// One player's side of the two-process test: connects its link to the other process, sends the
// 1199-byte packet (the other side a 7-byte answer; optionally an unreliable 5-byte packet first)
// and waits for what the other sends. It is ready for game data at once, or, when `readyWhen` is
// given, from the moment that says so. Once its own exchange is over it says so with a byte down
// `doneOut` and keeps the link up until the other side has said the same down `doneIn` (or ended),
// so neither side takes its link away while the other still waits for data or acknowledgements.
// 0 on success, else the step that failed.
int GlRunPlayer(bool asListener, uint16_t myPort, uint16_t otherPort, int64_t myUid, int64_t otherUid,
                GlEvents& events, int sendLength, int expectLength, bool unreliableFirst,
                const std::function<bool()>& readyWhen, int doneOut, int doneIn)
{
    Vorn::GmLinkHost::Settings s;
    s.localUserId = myUid;
    Vorn::GmLinkHost host(s);
    if (!host.Open(myPort) || host.GetPort() != myPort)
        return 10;
    Vorn::GmPeerLink* link = host.CreatePeerLink("match-1", 6001, 6001, 0, nullptr, "game-key", false);
    link->SetCallbacks(events.Callbacks());
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("127.0.0.1", otherPort, "127.0.0.1", otherPort);
    pair->SetCurrentAddress(pair->External());
    link->Connect(asListener, pair, otherUid);
    Vorn::PeerAddress::Destroy(pair);
    const auto pump = [&] {
        host.Update();
        link->Update(Vorn::GetTimer()->Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // A bound far above the second the exchange takes on a quiet machine; the link's own
    // connection time-out still ends a connection that never comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int result = -1;
    bool sent = false;
    while (result == -1 && std::chrono::steady_clock::now() < end) {
        if (sent && !link->IsReadyForData() && readyWhen && readyWhen())
            link->SetReadyForData(true);
        host.Update();
        link->Update(Vorn::GetTimer()->Now());
        if (link->GetState() == Vorn::GmPeerLink::kIdle) {
            result = 20;
            break;
        }
        if (link->GetState() == Vorn::GmPeerLink::kConnected && !sent) {
            if (!readyWhen)
                link->SetReadyForData(true);
            if (unreliableFirst) {
                const uint8_t early[5] = {9, 9, 9, 9, 9};
                link->SendData(early, 5, false, false, true);
            }
            const std::vector<uint8_t> m = GlPattern(sendLength, int(myUid));
            if (link->SendData(m.data(), sendLength, false, true, true) != 0) {
                result = 30;
                break;
            }
            sent = true;
        }
        if (sent && events.DataCount() > 0) {
            std::lock_guard<std::mutex> g(events.lock);
            result = events.data[0] == GlPattern(expectLength, int(otherUid)) ? 0 : 40;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (result == -1)
        result = sent ? 50 : 60;
    const char byte = 1;
    if (::write(doneOut, &byte, 1) != 1 && result == 0)
        result = 70;
    // The link stays up until the other side is through (its data may still wait to be resent or
    // acknowledged), and a little longer, so the last acknowledgements go out.
    const auto lingerEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!GlReadable(doneIn) && std::chrono::steady_clock::now() < lingerEnd)
        pump();
    for (int k = 0; k < 100; ++k)
        pump();
    Vorn::VornDelete(link);
    return result;
}

// Waits (at most `limit`) for the child process to end; false, after killing it, when it did not.
bool GlWaitForChild(pid_t child, int& status, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    pid_t done = 0;
    while (done == 0 && std::chrono::steady_clock::now() < end) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done != 0)
        return true;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

TEST(GameLinkTwoProcesses, PlayersExchangeDataOverTheirTunnels)
{
    vorntest::VornRuntime runtime;
    uint16_t portA = 0, portB = 0;
    GlFreeUdpPorts(portA, portB);
    ASSERT_NE(0, portA);
    ASSERT_NE(0, portB);
    ASSERT_NE(portA, portB);
    // Each side says through its pipe when its exchange is over.
    int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(toChild));
    ASSERT_EQ(0, ::pipe(toParent));
    ::fflush(nullptr);
    // Forked before any thread starts, so the other player begins from a clean copy.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        int code = 70;
        if (NetSocketStartup(0) == 0) {
            GlEvents events;
            // Not ready for game data until the other side's unreliable packet has come and been
            // dropped; the reliable one waits until this side is ready.
            const char* dropped = "OnReceive() - Not ready for game data. Dropped unreliable packet\n";
            const auto sawDrop = [&] {
                std::lock_guard<std::mutex> g(runtime.log.lock);
                return runtime.log.text.find(dropped) != std::string::npos;
            };
            code = GlRunPlayer(false, portB, portA, 2, 1, events, 7, 1199, false, sawDrop, toParent[1], toChild[0]);
            if (code == 0 && !sawDrop())
                code = 45;
            if (code != 0) {
                for (const std::string& e : events.events)
                    std::fprintf(stderr, "child event: %s\n", e.c_str());
                std::fprintf(stderr, "child log: %s\n", runtime.log.text.c_str());
            }
            NetSocketShutdown(0);
        }
        ::_exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    ASSERT_EQ(0, NetSocketStartup(0));
    GlEvents events;
    const int mine = GlRunPlayer(true, portA, portB, 1, 2, events, 1199, 7, true, nullptr, toChild[1], toParent[0]);
    NetSocketShutdown(0);
    ::close(toChild[1]);
    ::close(toParent[0]);
    int status = 0;
    if (!GlWaitForChild(child, status, std::chrono::seconds(120)))
        FAIL() << "the other player did not finish";
    EXPECT_EQ(0, mine) << "this player's step";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the other player's step";
    EXPECT_EQ("connected 0", events.events.empty() ? "" : events.events[0]);
}

// The other player of the silence test: connects, is ready for data, and echoes every data packet
// it gets; a packet starting with 'H' (hang) is echoed and then the player stops as a hung program
// does (it neither updates its link nor sends) until a byte comes down `resume`; one starting
// with 'Q' ends it. 0 on a clean end, else the step that failed.
int GlRunEchoPlayer(uint16_t myPort, uint16_t otherPort, int resume)
{
    Vorn::GmLinkHost::Settings s;
    s.localUserId = 2;
    Vorn::GmLinkHost host(s);
    if (!host.Open(myPort) || host.GetPort() != myPort)
        return 10;
    GlEvents events;
    Vorn::GmPeerLink* link = host.CreatePeerLink("quiet-1", 6001, 6001, 0, nullptr, "game-key", false);
    link->SetCallbacks(events.Callbacks());
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("127.0.0.1", otherPort, "127.0.0.1", otherPort);
    pair->SetCurrentAddress(pair->External());
    link->Connect(false, pair, 1);
    Vorn::PeerAddress::Destroy(pair);
    size_t echoed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int result = 50;
    while (std::chrono::steady_clock::now() < end) {
        host.Update();
        link->Update(Vorn::GetTimer()->Now());
        if (link->GetState() == Vorn::GmPeerLink::kIdle) {
            result = 20;
            break;
        }
        if (link->GetState() == Vorn::GmPeerLink::kConnected)
            link->SetReadyForData(true);
        std::vector<uint8_t> got;
        {
            std::lock_guard<std::mutex> g(events.lock);
            if (events.data.size() > echoed)
                got = events.data[echoed++];
        }
        if (!got.empty()) {
            if (link->SendData(got.data(), int(got.size()), false, true, true) != 0) {
                result = 30;
                break;
            }
            if (got[0] == 'Q') {
                result = 0;
                break;
            }
            if (got[0] == 'H') {
                char byte = 0;
                if (::read(resume, &byte, 1) != 1) {
                    result = 40;
                    break;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last acknowledgements go out before the link goes.
    for (int k = 0; k < 200; ++k) {
        host.Update();
        link->Update(Vorn::GetTimer()->Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Vorn::VornDelete(link);
    return result;
}

// A connected link whose peer falls silent (the other process hangs: it neither updates its link
// nor sends), on a clock this side's test moves: the inactivity warning comes once more than half
// the network time-out has passed since the last receipt, once for that receipt; fresh data from
// the peer arms it again; the link closes with result 1 once more than the whole time-out has
// passed, reported once.
TEST(GameLinkTwoProcesses, ASilentPeerIsWarnedAboutAtHalfTheTimeOutAndClosedAtTheWhole)
{
    vorntest::VornRuntime runtime;
    uint16_t portA = 0, portB = 0;
    GlFreeUdpPorts(portA, portB);
    ASSERT_NE(0, portA);
    ASSERT_NE(0, portB);
    ASSERT_NE(portA, portB);
    int resume[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(resume));
    ::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(resume[1]);
        int code = 70;
        if (NetSocketStartup(0) == 0) {
            code = GlRunEchoPlayer(portB, portA, resume[0]);
            NetSocketShutdown(0);
        }
        ::_exit(code);
    }
    ::close(resume[0]);
    ASSERT_EQ(0, NetSocketStartup(0));
    {
        // This side's clock (the game link's and the peer link's) moves only as the test says.
        vorntest::ManualTicks clock(0xFFFFD000u); // the limits are crossed after the wrap
        Vorn::GmLinkHost::Settings s;
        s.localUserId = 1;
        Vorn::GmLinkHost host(s);
        ASSERT_TRUE(host.Open(portA));
        ASSERT_EQ(portA, host.GetPort());
        GlEvents events;
        Vorn::GmPeerLink* link = host.CreatePeerLink("quiet-1", 6001, 6001, 0, nullptr, "game-key", false);
        link->SetCallbacks(events.Callbacks());
        Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("127.0.0.1", portB, "127.0.0.1", portB);
        pair->SetCurrentAddress(pair->External());
        link->Connect(true, pair, 2);
        Vorn::PeerAddress::Destroy(pair);
        const auto pump = [&] {
            host.Update();
            link->Update(vorntest::ManualTicks::Now());
        };
        // Connecting, the clock moving 1 ms a pass.
        EXPECT_TRUE(vorntest::PumpUntil(
            [&] {
                vorntest::ManualTicks::Advance(1);
                pump();
            },
            [&] { return link->GetState() == Vorn::GmPeerLink::kConnected; }, 60000));
        link->SetReadyForData(true);
        const auto count = [&](const char* what) {
            std::lock_guard<std::mutex> g(events.lock);
            return std::count(events.events.begin(), events.events.end(), std::string(what));
        };
        // Sends `words` and waits for their echo with the clock held: the last receipt is now.
        const auto echo = [&](const std::string& words) {
            const size_t before = events.DataCount();
            EXPECT_EQ(0, link->SendData(words.data(), int(words.size()), false, true, true));
            EXPECT_TRUE(vorntest::PumpUntil(pump, [&] { return events.DataCount() > before; }, 60000));
            std::lock_guard<std::mutex> g(events.lock);
            EXPECT_EQ(words, std::string(events.data.back().begin(), events.data.back().end()));
        };
        const auto at = [&](uint32_t from, uint32_t ms) {
            vorntest::ManualTicks::SetTo(from + ms);
            link->Update(vorntest::ManualTicks::Now());
        };
        if (link->GetState() == Vorn::GmPeerLink::kConnected) {
            echo("Hang after this");
            // The peer is silent from here.
            const uint32_t heard = vorntest::ManualTicks::Now();
            at(heard, 5000);
            EXPECT_EQ(0, count("inactive")) << "exactly half the time-out is not more than half";
            at(heard, 5001);
            EXPECT_EQ(1, count("inactive"));
            EXPECT_EQ(Vorn::GmPeerLink::kConnected, link->GetState()) << "a warning only";
            at(heard, 7000);
            at(heard, 9000);
            EXPECT_EQ(1, count("inactive")) << "once for that receipt";
            // The peer speaks again before the time-out, then hangs once more: the new silence is
            // counted from its last words and warned about again.
            ASSERT_EQ(1, ::write(resume[1], "r", 1));
            echo("Hang again");
            const uint32_t again = vorntest::ManualTicks::Now();
            EXPECT_EQ(1, count("inactive")) << "words are no warning";
            at(again, 5001);
            EXPECT_EQ(2, count("inactive"));
            at(again, 10000);
            EXPECT_EQ(0, count("closed 1")) << "exactly the time-out is not more";
            EXPECT_EQ(Vorn::GmPeerLink::kConnected, link->GetState());
            at(again, 10001);
            EXPECT_EQ(1, count("closed 1"));
            EXPECT_EQ(Vorn::GmPeerLink::kIdle, link->GetState());
            at(again, 12000);
            EXPECT_EQ(1, count("closed 1")) << "its end is reported once";
            EXPECT_EQ(2, count("inactive"));
        }
        Vorn::VornDelete(link);
    }
    NetSocketShutdown(0);
    ::close(resume[1]); // a hung peer's read ends: it finishes
    int status = 0;
    if (!GlWaitForChild(child, status, std::chrono::seconds(120)))
        FAIL() << "the other player did not finish";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(40, WEXITSTATUS(status)) << "the other player hung and was let go";
}

} // namespace
