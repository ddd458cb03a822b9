// A lost online session hands the event flow to the disconnect adapter: when the connection system
// loses a logged-in connection, or the active game manager leaves the peer game, the step the flow
// waits for arrives at once and the next requests are answered locally, with no peer message.
#include "../gameplay/GMessageAdapterTestSupport.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "packages/vorn/base/Allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace AdapterTest;

namespace {

uint32_t gLossTicks = 0;
uint32_t LossTicks() { return gLossTicks; }
void* LossAlloc(size_t size, const char*, int) { return std::malloc(size); }
void LossFree(void* block, int) { std::free(block); }

struct LossClient : IOnlineConnectionClient {
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return 5; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override {}
    void Continue() override {}
};

struct LossPeerGame : IOnlinePeerGame {
    void SendToAll(const uint8_t*, int32_t, bool, int32_t) override {}
    int32_t PlayerCount() override { return 2; }
    int32_t PlayerAt(int32_t i) override { return i == 0 ? 11 : i == 1 ? 12 : -1; }
    int32_t LocalPlayer() override { return 11; }
    void Leave() override {}
    bool RelayLatency(float* ms) override
    {
        *ms = 0.0f;
        return true;
    }
};

class OnlineLossAdapterTest : public AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        Vorn::Allocator::Init(&LossAlloc, &LossFree);
        InitOnlineMessagePool();
        SetOnlineTickSource(&LossTicks);
        gLossTicks = 100;
        StartOnlineSession();
        InstallOnlineMessageHandlers();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        ASSERT_TRUE(OnlineActiveGameManager::Create());
    }
    void TearDown() override
    {
        OnlineActiveGameManager::Destroy();
        ConnectionSys::Destroy();
        SetOnlineMessageHandler(nullptr);
        SetOnlineTickSource(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState();
        Vorn::Allocator::Shutdown();
        AdapterFixture::TearDown();
    }
    LossClient client;
    LossPeerGame peerGame;
};

} // namespace

TEST_F(OnlineLossAdapterTest, ALostSessionFinishesTheEventLocally)
{
    enum Loss { kConnectionLost, kGameLeft };
    const struct {
        const char* name;
        Loss loss;
    } cases[] = {{"connection lost while logged in", kConnectionLost}, {"peer game left", kGameLeft}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSys& cs = *ConnectionSys::Get();
        cs.Connect();
        cs.OnLoggedIn(nullptr);
        cs.CompleteLogin(false);
        OnlineActiveGameManager::Get()->OnGameJoined(&peerGame, 0);
        ASSERT_TRUE(OnlineActiveGameManager::HasActiveGame());
        peers.activeGame = true;
        peers.peerSent.clear();
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
        PumpAll();

        AdapterListener flow;
        flow.Listen(Msg::MLoadingComplete::kType, kGameplayPort);
        Msg::MLoadingComplete loaded;
        Deliver(loaded, kAdapterPort);
        ASSERT_EQ(peers.PeerCount(GAdapterPeerMessage::kRoundLoaded), 1);
        ASSERT_EQ(flow.Count(Msg::MLoadingComplete::kType), 0) << "online, the peers answer the load";

        if (c.loss == kConnectionLost)
            cs.OnConnectionLost(-204);
        else
            OnlineActiveGameManager::Get()->OnGameLeft();
        PumpAll();
        EXPECT_EQ(GIMessageAdapter::GetMode(), uint32_t(GIMessageAdapter::kModeDisconnected));
        EXPECT_TRUE(GIMessageAdapter::IsOnlineMode());
        EXPECT_TRUE(GIMessageAdapter::Disconnect()->IsActive());
        EXPECT_FALSE(GIMessageAdapter::Online()->IsActive());
        EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1) << "the awaited load arrives on the loss";

        // The next round's load is answered here and now, without the peers.
        Deliver(loaded, kAdapterPort);
        EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 2);
        EXPECT_EQ(peers.PeerCount(GAdapterPeerMessage::kRoundLoaded), 1);

        OnlineActiveGameManager::Get()->OnGameLeft();
        ConnectionSys::Destroy();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
        PumpAll();
    }
}
