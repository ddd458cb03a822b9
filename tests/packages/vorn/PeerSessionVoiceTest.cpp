// Voice routing: receiver counts over overlapping groups, the per-talker receiver changes of link
// voice (split at 127 ids), the tunnel clients' receiver lists of tunnel voice (capped at 127),
// removal of a player, and a tunnel that cannot be created.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/net/VoipTunnel.h"
#include "packages/vorn/gamemanager/GmVoiceRouter.h"

namespace {

using Vorn::GmVoiceRouter;

// Owns copies of one receiver change, so the tests can look at it after the router's callback has
// returned.
struct PsvCall {
    int32_t talker;
    std::vector<int32_t> added;
    std::vector<int32_t> removed;
};

// Take is static so that it fits a plain callback pointer; the sink itself comes back through
// context. Calls are kept in the order they were made.
struct PsvSink {
    std::vector<PsvCall> calls;
    static void Take(void* context, int32_t talker, const Vorn::GmVoiceReceivers& change)
    {
        PsvCall c{talker, {}, {}};
        // The change carries bare pointers with counts, which the ranges here turn into vectors.
        c.added.assign(change.add, change.add + change.addCount);
        c.removed.assign(change.remove, change.remove + change.removeCount);
        static_cast<PsvSink*>(context)->calls.push_back(c);
    }
};

// The sink belongs to the fixture and the routers are local to the tests, so it is still there
// when a router is destroyed.
struct PsvFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    PsvSink sink;
};

TEST_F(PsvFixture, AReceiverOfTwoActiveGroupsStaysUntilBothDropIt)
{
    GmVoiceRouter router(1, &PsvSink::Take, &sink);
    router.Start();
    router.MakeTalker(1);
    // Player 1 talks in group 0, so the count for the pair 1 to 2 goes from 0 to 1 and one change
    // is sent.
    router.AddMember(0, 2);
    ASSERT_EQ(1u, sink.calls.size());
    EXPECT_EQ(1, sink.calls[0].talker);
    EXPECT_EQ(std::vector<int32_t>{2}, sink.calls[0].added);

    // Group 0 exists after Start, so the first group created gets 1.
    const int team = router.CreateGroup();
    ASSERT_EQ(1, team);
    router.AddTalker(team, 1);
    router.AddMember(team, 2);
    EXPECT_EQ(1, router.Count(1, 2)) << "an inactive group counts nothing";
    // The pair now counts 2. A change is sent when a count leaves or reaches 0, so this step and
    // the deactivation below send nothing.
    router.Activate(team);
    EXPECT_EQ(2, router.Count(1, 2));
    EXPECT_EQ(1u, sink.calls.size()) << "a second group adds no receiver";

    router.Deactivate(team);
    EXPECT_EQ(1, router.Count(1, 2));
    // The last group holding the pair drops it, the count goes from 1 to 0, and the removal is
    // sent.
    router.RemoveMember(0, 2);
    EXPECT_EQ(0, router.Count(1, 2));
    ASSERT_EQ(2u, sink.calls.size());
    EXPECT_EQ(std::vector<int32_t>{2}, sink.calls[1].removed);
    EXPECT_TRUE(sink.calls[1].added.empty());
}

TEST_F(PsvFixture, TalkersHearEachOtherAndOneOperationSendsOneChangePerTalker)
{
    GmVoiceRouter router(1, &PsvSink::Take, &sink);
    router.Start();
    router.MakeTalker(1);
    EXPECT_TRUE(sink.calls.empty()) << "alone, nobody to hear";
    // Both directions open at once: 1 gains 2 and 2 gains 1, as two separate changes.
    router.MakeTalker(2);
    ASSERT_EQ(2u, sink.calls.size());
    EXPECT_EQ(1, sink.calls[0].talker);
    EXPECT_EQ(std::vector<int32_t>{2}, sink.calls[0].added);
    EXPECT_EQ(2, sink.calls[1].talker);
    EXPECT_EQ(std::vector<int32_t>{1}, sink.calls[1].added);
    router.MakeTalker(3);
    router.RemovePlayer(1);
    EXPECT_EQ(0, router.Count(2, 1));
    EXPECT_EQ(0, router.Count(1, 3));
    EXPECT_EQ(1, router.Count(2, 3));
    // Removing player 1: its listeners lose it in one change each.
    const size_t n = sink.calls.size();
    // Keeps the unsigned n - 2 below from wrapping if too few changes were recorded.
    ASSERT_GE(n, 2u);
    // The last two changes are those of talkers 2 and 3, each losing player 1.
    EXPECT_EQ(std::vector<int32_t>{1}, sink.calls[n - 2].removed);
    EXPECT_EQ(std::vector<int32_t>{1}, sink.calls[n - 1].removed);
}

TEST_F(PsvFixture, LinkVoiceSplitsAChangeOfMoreThan127Receivers)
{
    GmVoiceRouter router(1, &PsvSink::Take, &sink);
    router.Start();
    const int g = router.CreateGroup();
    router.AddTalker(g, 1);
    // Ids 100 to 229. The group is inactive, so the members gather without a change being sent.
    for (int32_t k = 0; k < 130; ++k)
        router.AddMember(g, 100 + k);
    EXPECT_TRUE(sink.calls.empty());
    // Activation brings in all 130 receivers in one operation, which is split into 127 and 3.
    router.Activate(g);
    ASSERT_EQ(2u, sink.calls.size());
    EXPECT_EQ(127u, sink.calls[0].added.size());
    EXPECT_EQ(3u, sink.calls[1].added.size());
    EXPECT_EQ(229, sink.calls[1].added.back());
}

TEST_F(PsvFixture, WithoutAStartOrInVoiceModeZeroNothingIsRouted)
{
    GmVoiceRouter idle(1, &PsvSink::Take, &sink);
    // Before Start there is not even a group 0, so the two calls after this one have nothing to
    // act on.
    EXPECT_EQ(-1, idle.CreateGroup());
    idle.MakeTalker(1);
    idle.AddMember(0, 2);
    EXPECT_EQ(0, idle.GroupCount());
    GmVoiceRouter off(0, &PsvSink::Take, &sink);
    off.Start();
    off.MakeTalker(1);
    off.AddMember(0, 2);
    // Voice mode 0 still keeps the counts; what it leaves out is the change sent to the sink.
    EXPECT_EQ(1, off.Count(1, 2));
    EXPECT_TRUE(sink.calls.empty());
}

// Network startup has to come before a tunnel is created. The tests hold their router in an inner
// block so that it is destroyed before TearDown shuts the network down.
struct PsvTunnelFixture : PsvFixture {
    void SetUp() override { ASSERT_EQ(0, NetSocketStartup(0)); }
    void TearDown() override { NetSocketShutdown(0); }
};

std::vector<uint32_t> PsvList(VoipTunnelRef* tunnel, uint32_t id)
{
    VoipClient c{};
    // The marker value tells a missing client from one whose list is empty.
    if (!VoipTunnelCopyClient(tunnel, id, &c))
        return {0xFFFFFFFFu};
    return std::vector<uint32_t>(c.list, c.list + c.listCount);
}

TEST_F(PsvTunnelFixture, TunnelClientsListTheirReceiversUpTo127)
{
    {
        GmVoiceRouter router(2, &PsvSink::Take, &sink);
        router.Start(0);
        ASSERT_NE(nullptr, router.Tunnel());
        router.MakeTalker(1);
        router.MakeTalker(2);
        EXPECT_EQ(std::vector<uint32_t>{2}, PsvList(router.Tunnel(), 1));
        EXPECT_EQ(std::vector<uint32_t>{1}, PsvList(router.Tunnel(), 2));
        // Client 1 already lists player 2, so 126 of these 130 fit, 100 to 225. The rest, 229
        // among them, are counted without being listed.
        for (int32_t k = 0; k < 130; ++k)
            router.AddMember(0, 100 + k);
        EXPECT_EQ(127u, PsvList(router.Tunnel(), 1).size()) << "a full list takes no more receivers";
        EXPECT_EQ(1, router.Count(1, 229)) << "the count is kept all the same";
        router.RemovePlayer(2);
        EXPECT_EQ(std::vector<uint32_t>{0xFFFFFFFFu}, PsvList(router.Tunnel(), 2)) << "its client is gone";
        const std::vector<uint32_t> left = PsvList(router.Tunnel(), 1);
        // Removing player 2 frees one place, and it stays free: receivers left out earlier are not
        // brought in from the counts.
        EXPECT_EQ(126u, left.size());
        EXPECT_EQ(100u, left.front());
        EXPECT_TRUE(sink.calls.empty()) << "tunnel voice sends no receiver messages";
    }
}

TEST_F(PsvTunnelFixture, ATunnelThatCannotBeCreatedIsLoggedAndRoutingGoesOn)
{
    const int busy = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(busy, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port in at is 0, so the system picks a free one, and getsockname below tells which.
    ASSERT_EQ(0, bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
    socklen_t len = sizeof(at);
    ASSERT_EQ(0, getsockname(busy, reinterpret_cast<sockaddr*>(&at), &len));
    {
        GmVoiceRouter router(2, &PsvSink::Take, &sink);
        // The port is still held by the open socket, so the tunnel cannot bind it. Closing busy
        // before this point would let the tunnel be created.
        router.Start(ntohs(at.sin_port));
        EXPECT_EQ(nullptr, router.Tunnel());
        EXPECT_NE(std::string::npos, runtime.log.text.find("Could not create Voip Tunnel!\n"));
        router.MakeTalker(1);
        router.MakeTalker(2);
        EXPECT_EQ(1, router.Count(1, 2));
        // Must cope with the null tunnel, since the router goes on being updated after the
        // failure.
        router.Update();
    }
    close(busy);
}

} // namespace
