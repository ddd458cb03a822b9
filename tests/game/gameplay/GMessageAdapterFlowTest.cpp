// A three-round online event driven the way the event flow drives it (round loaded, pre-race
// synchronisation, round over, then the results arbitration), each request waiting for its
// notification on "Gameplay", with the connection lost at every step in turn: the adapters' posts
// are exactly the ones their tables give, and every awaited notification arrives once.
#include "GMessageAdapterTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace AdapterTest;

namespace {

enum class AdapterFlowStep { kLoaded, kSynch, kRoundOver, kArbitration, kDone };

// The flow: one request per step, the next step once the awaited notification was heard.
class AdapterEventFlow {
public:
    AdapterFakePeers& peers;
    AdapterListener heard;
    int round = 0;
    AdapterFlowStep step = AdapterFlowStep::kLoaded;
    int stepsTaken = 0;
    std::vector<std::pair<uint32_t, uint32_t>> expectedPosts; // (type, port) the adapters must post

    explicit AdapterEventFlow(AdapterFakePeers& p) : peers(p)
    {
        for (uint32_t type : {Msg::MLoadingComplete::kType, Msg::MPreRaceSynch::kType, Msg::MNotifyLoadRound::kType,
                              Msg::MNotifyExitEvent::kType, Msg::MNotifyExitArbitration::kType})
            heard.Listen(type, kGameplayPort);
    }

    uint32_t Awaited() const
    {
        switch (step) {
        case AdapterFlowStep::kLoaded: return Msg::MLoadingComplete::kType;
        case AdapterFlowStep::kSynch: return Msg::MPreRaceSynch::kType;
        case AdapterFlowStep::kRoundOver:
            return round < 2 ? Msg::MNotifyLoadRound::kType : Msg::MNotifyExitEvent::kType;
        case AdapterFlowStep::kArbitration: return Msg::MNotifyExitArbitration::kType;
        default: return 0;
        }
    }

    void Request()
    {
        const bool local = GIMessageAdapter::GetMode() == GIMessageAdapter::kModeDisconnected;
        switch (step) {
        case AdapterFlowStep::kLoaded: {
            Msg::MLoadingComplete m;
            Pellian::PortMessage::Send(&m.header, kAdapterPort, 0);
            break;
        }
        case AdapterFlowStep::kSynch: {
            Msg::MPreRaceSynch m;
            Pellian::PortMessage::Send(&m.header, kAdapterPort, 0);
            break;
        }
        case AdapterFlowStep::kRoundOver: {
            Msg::MNotifyEventReady m;
            Pellian::PortMessage::Send(&m.header, kGameplayPort, 0);
            break;
        }
        case AdapterFlowStep::kArbitration: {
            Msg::MNotifyArbitrationEntered m;
            Pellian::PortMessage::Send(&m.header, kGameplayPort, 0);
            if (local)
                expectedPosts.emplace_back(Msg::MNotifyExitArbitration::kType, kAdapterPort);
            break;
        }
        default:
            break;
        }
        if (local)
            expectedPosts.emplace_back(Awaited(), kGameplayPort);
    }

    // Moves on when the awaited notification is the last one heard; false when it is missing.
    bool Advance(size_t heardBefore)
    {
        if (heard.heard.size() != heardBefore + 1 || heard.heard.back().type != Awaited())
            return false;
        ++stepsTaken;
        switch (step) {
        case AdapterFlowStep::kLoaded: step = AdapterFlowStep::kSynch; break;
        case AdapterFlowStep::kSynch: step = AdapterFlowStep::kRoundOver; break;
        case AdapterFlowStep::kRoundOver: {
            if (round < 2) {
                const auto* load = reinterpret_cast<const Msg::MNotifyLoadRound*>(heard.heard.back().bytes.data());
                if (load->fRoundIndex != uint32_t(round + 1) || load->fHandicap != 0.0f)
                    return false;
                round = int(load->fRoundIndex);
                step = AdapterFlowStep::kLoaded;
            } else {
                step = AdapterFlowStep::kArbitration;
            }
            break;
        }
        case AdapterFlowStep::kArbitration: step = AdapterFlowStep::kDone; break;
        default: break;
        }
        return true;
    }
};

// The online layer of the fake peers: the event moves to its next round when the round-over
// message goes out (phase 3 while the next round loads), racing (6) once every racer is ready.
class AdapterFlowPeers : public AdapterFakePeers {
public:
    bool connected = true;
    void SendPeer(const GAdapterPeerMessage& message) override
    {
        AdapterFakePeers::SendPeer(message);
        if (message.kind == GAdapterPeerMessage::kEventReady) {
            if (round < roundCount - 1) {
                ++round;
                phase = 3;
            } else {
                phase = 7;
            }
        } else if (message.kind == GAdapterPeerMessage::kRacerReady) {
            phase = 6;
        }
    }
    // The peers' answers: the next round's index as the event now holds it.
    void Answer()
    {
        std::vector<GAdapterPeerMessage> queue;
        queue.swap(peerQueue);
        for (const GAdapterPeerMessage& m : queue) {
            if (m.kind == GAdapterPeerMessage::kEventReady) {
                if (phase == 3) {
                    Msg::MNotifyLoadRound n;
                    n.fRoundIndex = uint32_t(round);
                    Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                } else {
                    Msg::MNotifyExitEvent n;
                    Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                }
                continue;
            }
            peerQueue.push_back(m);
            AnswerAll();
        }
    }
};

class MessageAdapterFlowTest : public AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        GAdapterServices::Install(&flowPeers);
    }
    AdapterFlowPeers flowPeers;
};

// The (type, port) pairs an adapter may post, from its tables.
bool AdapterPostAllowed(uint32_t type, uint32_t port)
{
    const std::pair<uint32_t, uint32_t> allowed[] = {
        {Msg::MLoadingComplete::kType, kGameplayPort},       {Msg::MPreRaceSynch::kType, kGameplayPort},
        {Msg::MNotifyLoadRound::kType, kGameplayPort},       {Msg::MNotifyExitEvent::kType, kGameplayPort},
        {Msg::MNotifyExitArbitration::kType, kGameplayPort}, {Msg::MNotifyExitArbitration::kType, kAdapterPort},
    };
    for (const auto& a : allowed)
        if (a.first == type && a.second == port)
            return true;
    return false;
}

} // namespace

TEST_F(MessageAdapterFlowTest, ThreeRoundOnlineEventSurvivesTheConnectionLossAtEveryStep)
{
    // 3 rounds x 3 steps + the arbitration; -1: the connection holds.
    constexpr int kSteps = 10;
    for (int lossAt = -1; lossAt < kSteps; ++lossAt) {
        SCOPED_TRACE(lossAt);
        flowPeers.posts.clear();
        flowPeers.peerSent.clear();
        flowPeers.peerQueue.clear();
        flowPeers.round = 0;
        flowPeers.roundCount = 3;
        flowPeers.phase = 3;
        flowPeers.connected = true;
        flowPeers.preRaceWait = true;
        flowPeers.activeGame = true;
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
        PumpAll();

        AdapterEventFlow flow(flowPeers);
        int guard = 0;
        while (flow.step != AdapterFlowStep::kDone && guard++ < 64) {
            const size_t before = flow.heard.heard.size();
            const bool switchHere = flowPeers.connected && flow.stepsTaken == lossAt;
            flow.Request();
            PumpAll();
            if (switchHere) {
                // The online layer loses the peers: nothing comes back from them any more.
                flowPeers.connected = false;
                flowPeers.phase = 0;
                flow.expectedPosts.emplace_back(flow.Awaited(), kGameplayPort);
                GIMessageAdapter::SetMode(GIMessageAdapter::kModeDisconnected);
                PumpAll();
            } else if (flowPeers.connected) {
                flowPeers.Answer();
                PumpAll();
            }
            ASSERT_TRUE(flow.Advance(before)) << "step " << flow.stepsTaken << " lost its notification";
        }
        EXPECT_EQ(flow.step, AdapterFlowStep::kDone);
        EXPECT_EQ(flow.stepsTaken, kSteps);
        EXPECT_EQ(flowPeers.round, 2);
        // Every post is one of the tables' and exactly the ones expected, in order.
        std::vector<std::pair<uint32_t, uint32_t>> posted;
        for (const AdapterPost& p : flowPeers.posts) {
            EXPECT_TRUE(AdapterPostAllowed(p.type, p.port)) << p.type;
            const uint32_t size = p.type == Msg::MNotifyLoadRound::kType ? 24u : 16u;
            EXPECT_EQ(p.bytes.size(), size);
            posted.emplace_back(p.type, p.port);
        }
        EXPECT_EQ(posted, flow.expectedPosts);
        // While connected, every step went to the peers.
        const int connectedSteps = lossAt < 0 ? kSteps : lossAt + 1;
        EXPECT_EQ(int(flowPeers.peerSent.size()), connectedSteps);
        if (lossAt >= 0) {
            EXPECT_EQ(GIMessageAdapter::Online()->GetPending(), GOnlineMessageAdapter::kPendingNone);
            EXPECT_TRUE(flowPeers.peerQueue.empty());
        }
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
        PumpAll();
    }
}
