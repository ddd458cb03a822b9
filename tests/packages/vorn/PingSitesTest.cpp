// Ping sites and host pings with the ICMP answers played by the test (the host's stand-in), the
// clock in the test's hand: the completion rule, the ping property, invalid and unresolved sites,
// stale entries, the local host and the table limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "host/RawIcmp.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetSocket.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/pingsites/GameBrowserPinger.h"
#include "packages/vorn/services/SystemService.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

using PsBytes = std::vector<uint8_t>;

// Keeps every echo request; the test answers the ones it chooses.
struct PsNetwork : host::IcmpStandIn {
    struct Sent {
        PsBytes packet;
        uint32_t destination;
        host::IcmpDeliver deliver;
        void* socket;
    };
    std::mutex lock;
    std::vector<Sent> sent;
    // The bytes are copied because Answer needs them after this call has returned, and the
    // callback and socket are kept so that a reply can be delivered to whoever sent the request.
    void Send(const uint8_t* packet, int length, uint32_t destination, host::IcmpDeliver deliver, void* socket) override
    {
        std::lock_guard<std::mutex> g(lock);
        sent.push_back(Sent{PsBytes(packet, packet + length), destination, deliver, socket});
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return sent.size();
    }
    // Answers the request sent to `destination` with an echo reply.
    void Answer(uint32_t destination)
    {
        // The destination must already have been sent to, since the delivery below is called
        // without a check. The loop does not stop at a match, so after repeated pings of one
        // address the latest request is answered. The lock is released before the delivery, so a
        // callback that sends again or counts does not block on the same mutex.
        Sent s;
        {
            std::lock_guard<std::mutex> g(lock);
            for (const Sent& x : sent)
                if (x.destination == destination)
                    s = x;
        }
        PsBytes r(20, 0);
        // A minimal IPv4 header: version 4 with five 32-bit words, which is 20 bytes, protocol 1
        // for ICMP, and the source address in network order at bytes 12 to 15. For 0x0A000001
        // those four bytes are 10, 0, 0, 1.
        r[0] = 0x45;
        r[9] = 1;
        for (int k = 0; k < 4; ++k)
            r[size_t(12 + k)] = uint8_t(destination >> (24 - 8 * k));
        // Type 0 is an echo reply. The request also carries a 20-byte header, so its ICMP type
        // sits at index 20. Copying from index 21 replaces only that type and keeps the identifier
        // and sequence by which a reply is matched to its request.
        r.push_back(0);
        r.insert(r.end(), s.packet.begin() + 21, s.packet.end());
        s.deliver(s.socket, r.data(), int(r.size()), destination);
    }
};

struct PsResult {
    int calls = 0;
    bool ok = false;
    static void Done(void* user, bool ok)
    {
        auto* self = static_cast<PsResult*>(user);
        ++self->calls;
        self->ok = ok;
    }
};

struct PsGames {
    std::vector<std::string> changes;
    static void Changed(void* user, int32_t lid, int32_t gid, int32_t value)
    {
        static_cast<PsGames*>(user)->changes.push_back(std::to_string(lid) + "/" + std::to_string(gid) + "=" +
                                                        std::to_string(value));
    }
};

// A reply of the ping-site request.
struct PsReply {
    // Declared before the packet, so it is built first and destroyed last, and the received body
    // stays valid for the whole life of the packet. The terminating zero is stored but not counted
    // in the size passed on.
    std::string storage;
    Vorn::FieldPacket packet;
    explicit PsReply(const std::string& body) : storage(body + std::string(1, '\0'))
    {
        packet.SetReceivedBody(storage.data(), uint32_t(body.size()));
    }
};

// The type argument reaches only the site at index 1, and the others get type 0. With two sites
// and type 1 the body holds pingSite.0.type=0 and pingSite.1.type=1.
std::string PsSites(int min, const std::vector<std::pair<std::string, std::string>>& sites, int type = 0)
{
    std::string b = "minPingSitesToPing=" + std::to_string(min) + "\npingSite.[]=" + std::to_string(sites.size()) + "\n";
    for (size_t k = 0; k < sites.size(); ++k) {
        b += "pingSite." + std::to_string(k) + ".name=" + sites[k].first + "\n";
        b += "pingSite." + std::to_string(k) + ".addr=" + sites[k].second + "\n";
        b += "pingSite." + std::to_string(k) + ".type=" + std::to_string(k == 1 ? type : 0) + "\n";
    }
    return b;
}

std::atomic<int> gPsLookupGate{0}; // 0 hold, 1 fail

// Waits in 1 ms steps until the gate opens, and gives up after 5000 steps so that a failing test
// cannot hang. Both ways out report a failed lookup, so the gate decides when the lookup fails,
// not whether it does.
bool PsHeldResolver(const char*, uint32_t*)
{
    for (int k = 0; k < 5000 && gPsLookupGate.load() == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

struct PsFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    vorntest::ManualTicks clock{20000};
    PsNetwork network;
    Vorn::ServiceHubImpl hub;
    std::unique_ptr<Vorn::SystemService> system;
    PsResult result;
    PsGames games;
    std::unique_ptr<Vorn::GameBrowserPinger> pinger;

    void SetUp() override
    {
        // Installed before the sockets start and removed after they shut down, so no echo of the
        // test goes to the real network.
        host::SetIcmpStandIn(&network);
        ASSERT_EQ(0, NetSocketStartup(0));
        hub.CreateAccountService();
        system = std::make_unique<Vorn::SystemService>(&hub);
        hub.SetService(Vorn::ServiceHubImpl::kSystemSlot, system.get());
        pinger = std::make_unique<Vorn::GameBrowserPinger>(&hub, &PsGames::Changed, &games);
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp. The pinger goes first because it was built on
        // the hub, and the slot is emptied before the system service is destroyed, so the hub does
        // not keep a pointer to a dead object.
        pinger.reset();
        hub.SetService(Vorn::ServiceHubImpl::kSystemSlot, nullptr);
        system.reset();
        hub.DestroyAccountService();
        NetSocketShutdown(0);
        host::SetIcmpStandIn(nullptr);
        NetHostLookupSetResolver(nullptr);
    }
    void StartWith(const std::string& sites)
    {
        pinger->Start(&PsResult::Done, &result);
        ASSERT_NE(nullptr, pinger->PingModule());
        // The reply is handed over directly, with no server involved. It dies when this helper
        // returns, so the pinger cannot lean on its text afterwards.
        PsReply reply(sites);
        pinger->OnGetPingSites(&reply.packet, nullptr, 0);
    }
    void IdleAt(uint32_t t)
    {
        // The clock and the argument get the same time, so code that reads either one sees the
        // same moment.
        vorntest::ManualTicks::SetTo(t);
        pinger->Idle(t);
    }
    std::string Property()
    {
        Vorn::FieldPacket p;
        pinger->WritePingProperty(p, "players.0.props.");
        // Larger than the limit that ThePropertyStaysWithinItsBuffer checks, so an overlong
        // property would show up there and not be cut short here.
        char value[1100] = {};
        p.GetString("players.0.props.{ping}", value, int(sizeof(value)));
        return value;
    }
};

TEST_F(PsFixture, TwoOfThreeAnswersCompleteAtTheSecondAnswer)
{
    const uint32_t t0 = vorntest::ManualTicks::Now();
    StartWith(PsSites(2, {{"east", "10.0.0.1"}, {"west", "10.0.0.2"}, {"north", "10.0.0.3"}}));
    EXPECT_EQ(3u, network.Count());
    EXPECT_TRUE(hub.HasIdleClient(pinger.get()));
    // In the property -2 stands for a site still waiting, -3 for one that timed out and -99 for
    // one that could not be pinged. Other values are the delay in milliseconds.
    EXPECT_EQ("east:-2|west:-2|north:-2", Property());
    vorntest::ManualTicks::SetTo(t0 + 40);
    network.Answer(0x0A000001);
    IdleAt(t0 + 40);
    // One answer is below the minimum of 2. The second answer, at 55 ms, reaches it, and the
    // completion is called without waiting for the third site.
    EXPECT_EQ(0, result.calls);
    vorntest::ManualTicks::SetTo(t0 + 55);
    network.Answer(0x0A000002);
    IdleAt(t0 + 55);
    EXPECT_EQ(1, result.calls);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ("east:40|west:55|north:-2", Property());
    EXPECT_NE(std::string::npos, runtime.log.text.find("ping site [west] delay [55]\n"));
    // The third times out later; the completion is not called again.
    IdleAt(t0 + 5001);
    EXPECT_EQ(1, result.calls);
    EXPECT_EQ("east:40|west:55|north:-3", Property());
    EXPECT_FALSE(hub.HasIdleClient(pinger.get())) << "nothing pending";
}

TEST_F(PsFixture, TwoTimeOutsOfThreeFail)
{
    const uint32_t t0 = vorntest::ManualTicks::Now();
    StartWith(PsSites(2, {{"east", "10.0.0.1"}, {"west", "10.0.0.2"}, {"north", "10.0.0.3"}}));
    vorntest::ManualTicks::SetTo(t0 + 40);
    network.Answer(0x0A000001);
    IdleAt(t0 + 40);
    // With two sites timed out, one answer is all there can be, which is below the minimum of 2,
    // so the completion reports false.
    IdleAt(t0 + 5001);
    EXPECT_EQ(1, result.calls);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ("east:40|west:-3|north:-3", Property());
}

TEST_F(PsFixture, MinimumZeroCompletesAtTheFirstIdle)
{
    StartWith(PsSites(0, {{"east", "10.0.0.1"}}));
    // Zero answers already satisfy a minimum of 0, yet the completion waits for an Idle call and
    // does not run inside OnGetPingSites.
    EXPECT_EQ(0, result.calls);
    IdleAt(vorntest::ManualTicks::Now());
    EXPECT_EQ(1, result.calls);
    EXPECT_TRUE(result.ok);
}

TEST_F(PsFixture, NoSitesOrAFailedRequestCompleteWithTrue)
{
    pinger->Start(&PsResult::Done, &result);
    PsReply failed("");
    failed.packet.SetError(-102);
    pinger->OnGetPingSites(&failed.packet, nullptr, 0);
    // Here the completion does run inside OnGetPingSites, as there is nothing to wait for. An
    // error counts as success, and no property is written.
    EXPECT_EQ(1, result.calls);
    EXPECT_TRUE(result.ok);
    EXPECT_NE(std::string::npos, runtime.log.text.find("GameBrowserPinger: OnGetPingSites error (-102)\n"));
    Vorn::FieldPacket p;
    EXPECT_EQ(0, pinger->WritePingProperty(p, "x"));
}

TEST_F(PsFixture, ASiteOfAnotherTypeIsInvalid)
{
    StartWith(PsSites(1, {{"east", "10.0.0.1"}, {"odd", "10.0.0.2"}}, 1));
    EXPECT_EQ(1u, network.Count());
    EXPECT_NE(std::string::npos, runtime.log.text.find("ping site [odd] is invalid.\n"));
    EXPECT_EQ("east:-2|odd:-99", Property());
}

TEST_F(PsFixture, ALookupThatFailsAfterTheLastEchoStillCompletes)
{
    // The gate is global and this test leaves it open, so it is closed again first, and the
    // resolver is set before the start that triggers the lookup.
    gPsLookupGate = 0;
    NetHostLookupSetResolver(&PsHeldResolver);
    const uint32_t t0 = vorntest::ManualTicks::Now();
    StartWith(PsSites(2, {{"east", "10.0.0.1"}, {"far", "far.example"}}));
    vorntest::ManualTicks::SetTo(t0 + 30);
    network.Answer(0x0A000001);
    IdleAt(t0 + 30);
    EXPECT_EQ(0, pinger->PendingCount()) << "the echo is recorded; only the lookup remains";
    EXPECT_EQ(0, result.calls);
    gPsLookupGate = 1;
    // The pending lookup is not part of PendingCount, and the pinger is not idled again here. The
    // completion has to come from the resolver's own Idle.
    ASSERT_TRUE(vorntest::PumpUntil([&] { hub.Resolver()->Idle(0); }, [&] { return result.calls > 0; }));
    EXPECT_FALSE(result.ok) << "answered 1 of a minimum 2, and the other failed";
    EXPECT_EQ("east:30|far:-99", Property());
}

TEST_F(PsFixture, ThePropertyStaysWithinItsBuffer)
{
    // Each site takes 60 letters, ":-2" and a separator, 64 characters in all, so 40 sites would
    // need 2559. Fifteen whole sites take 959 and a sixteenth would make 1023, over the limit.
    // Names end in letters, so a last character of '2' shows the cut falls between sites.
    std::vector<std::pair<std::string, std::string>> sites;
    for (int k = 0; k < 40; ++k)
        sites.emplace_back(std::string(60, char('a' + k % 26)), "10.0.1." + std::to_string(k + 1));
    StartWith(PsSites(1, sites));
    const std::string value = Property();
    EXPECT_LT(value.size(), 1020u);
    EXPECT_EQ(std::string(60, 'a') + ":-2", value.substr(0, 63));
    EXPECT_EQ('2', value.back()) << "only whole sites are listed";
}

TEST_F(PsFixture, HostPingsOfListedGames)
{
    StartWith(PsSites(5, {{"east", "10.0.0.1"}}));
    Vorn::AddressPairPeer* local = Vorn::AddressPairPeer::Create("0.0.0.0", 0, "10.9.9.9", 10000);
    local->SetCurrentAddress(local->External());
    EXPECT_TRUE(pinger->PingGame(local, true, 3, 7));
    // The result for a local game is not reported by PingGame itself but by the next Idle, through
    // the Changed callback with the lid and gid given here.
    IdleAt(vorntest::ManualTicks::Now());
    ASSERT_EQ(1u, games.changes.size());
    EXPECT_EQ("3/7=1", games.changes[0]) << "the local machine answers in 1 ms without an echo";
    const size_t sent = network.Count();
    EXPECT_TRUE(pinger->PingGame(local, false, 3, 8));
    EXPECT_EQ(sent + 1, network.Count());
    Vorn::IdPeer* id = Vorn::IdPeer::Create("42", 1);
    EXPECT_FALSE(pinger->PingGame(id, false, 3, 9)) << "only address pairs are pinged";
    IdleAt(vorntest::ManualTicks::Now() + 5001);
    EXPECT_EQ("3/8=-3", games.changes.back());
    Vorn::PeerAddress::Destroy(id);
    Vorn::PeerAddress::Destroy(local);
}

TEST_F(PsFixture, AFullTableRefusesFurtherGames)
{
    StartWith(PsSites(1, {{"east", "10.0.0.1"}}));
    Vorn::AddressPairPeer* local = Vorn::AddressPairPeer::Create("0.0.0.0", 0, "10.9.9.9", 10000);
    int accepted = 0;
    // No Idle runs in the loop, so no entry is released, and local games take up entries too
    // although they send nothing. The 200 tries must stay at or above kMaxPending - 1, or the
    // table would never fill.
    for (int k = 0; k < 200; ++k)
        accepted += pinger->PingGame(local, true, 1, k) ? 1 : 0;
    EXPECT_EQ(Vorn::GameBrowserPinger::kMaxPending - 1, accepted) << "the site holds one entry";
    Vorn::PeerAddress::Destroy(local);
}

} // namespace
