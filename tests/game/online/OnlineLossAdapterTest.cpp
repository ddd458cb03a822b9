// A lost online session hands the event flow to the disconnect adapter: when the connection system
// loses a logged-in connection, or the active game manager leaves the peer game, the step the flow
// waits for arrives at once and the next requests are answered locally, with no peer message. A
// game left while the game status is ready to be left keeps the adapter it had; a connection lost
// while an in-game scene plays ends the scene before the flow goes local, and one lost while logged
// in gives up an accepted invitation that is not joining.
#include "../gameplay/GMessageAdapterTestSupport.h"
#include "game/camera/public/ICameras.h"
#include "game/online/ConnectionSys.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/QvMessenger.h"
#include "game/render/cars/OnlineRaceState.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/users/UserManager.h"
#include "game/online/OnlineTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
    void Leave() override { ++leaves; }
    int leaves = 0;
    bool RelayLatency(float* ms) override
    {
        *ms = 0.0f;
        return true;
    }
};

// An in-game scene that plays until it is ended; it keeps the adapter mode it was ended in.
struct LossScene : INIS {
    bool playing = true;
    int ends = 0;
    uint32_t modeAtEnd = 0;
    bool MayEnd() const override { return playing; }
    void End() override
    {
        playing = false;
        ++ends;
        modeAtEnd = GIMessageAdapter::GetMode();
    }
    void SetPreMovie(const char*) override {}
    void SetPostMovie(const char*) override {}
    void Start(const char*, int32_t, uint32_t, int32_t) override {}
    NISCarList* GetCarList() override { return nullptr; }
    void SetPixelation(int) override {}
    void ShowHud(bool) override {}
    void GetSceneMatrix(bMatrix4*) const override {}
    bool IsCameraTakeRunning() const override { return playing; }
    NISSceneObject* GetSceneObject() override { return nullptr; }
    bool IsPlaying() const override { return playing; }
};

// What the invitation manager asks of the game: the pause counter (it stops at 0, as the game's
// does), the front-end switches and the messenger with the inviter. No game manager, so the
// manager is never in a current game.
struct LossInvitationHost final : InvitationHost {
    Vorn::UserManager users{nullptr};
    QvMessenger messenger{&users};
    bool memcardBusy = false;
    int pauses = 0;
    int frontEndSwitches = 0;
    bool ConnectionReady() override { return true; }
    bool LoggedIn() override { return true; }
    bool MemcardBusy() override { return memcardBusy; }
    void RequestPause() override { ++pauses; }
    void ReleasePause() override { pauses = pauses > 1 ? pauses - 1 : 0; }
    void SwitchToFrontEndMode() override { ++frontEndSwitches; }
    Vorn::GameManager* GameManager() override { return nullptr; }
    QvMessenger* Messenger() override { return &messenger; }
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
        INIS::Publish(nullptr);
        OnlineActiveGameManager::Destroy();
        ConnectionSys::Destroy();
        SetOnlineMessageHandler(nullptr);
        SetOnlineTickSource(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState();
        Vorn::Allocator::Shutdown();
        AdapterFixture::TearDown();
    }
    // Logged in, in the peer game, the adapter in `mode`.
    void EnterGame(uint32_t mode)
    {
        ConnectionSys& cs = *ConnectionSys::Get();
        cs.Connect();
        cs.OnLoggedIn(nullptr);
        cs.CompleteLogin(false);
        OnlineActiveGameManager::Get()->OnGameJoined(&peerGame, 0);
        ASSERT_TRUE(OnlineActiveGameManager::HasActiveGame());
        peers.activeGame = true;
        peers.peerSent.clear();
        GIMessageAdapter::SetMode(mode);
        PumpAll();
    }
    // Out of the game and the connection, the adapter offline, gameplay's escape-safe word cleared.
    void LeaveGame()
    {
        OnlineActiveGameManager::Get()->OnGameLeft();
        ConnectionSys::Destroy();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
        Msg::MNotifyEscapeSafe notSafe;
        notSafe.fIsSafe = 0;
        Deliver(notSafe, kGameplayPort);
        INIS::Publish(nullptr);
        peers.hasGameStatus = true;
        peers.playState = 0;
        peers.playerFree = false;
        PumpAll();
    }
    LossClient client;
    LossPeerGame peerGame;
};

// The adapter that listens now: 1 offline, 2 online, 4 disconnect, 0 none or more than one.
uint32_t LossListeningAdapter()
{
    const bool offline = GIMessageAdapter::Offline()->IsActive();
    const bool online = GIMessageAdapter::Online()->IsActive();
    const bool disconnect = GIMessageAdapter::Disconnect()->IsActive();
    if (int(offline) + int(online) + int(disconnect) != 1)
        return 0;
    return offline ? 1u : online ? 2u : 4u;
}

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

TEST_F(OnlineLossAdapterTest, AGameLeftGoesLocalUnlessTheGameStatusIsReadyToBeLeft)
{
    constexpr uint32_t kOff = GIMessageAdapter::kModeOffline;
    constexpr uint32_t kOn = GIMessageAdapter::kModeOnline;
    constexpr uint32_t kDis = GIMessageAdapter::kModeDisconnected;
    // The game status is ready to be left with an event in play (play state 1) and the player
    // free, or once gameplay said the game is safe to escape.
    enum Status { kNoEvent, kEventPlayerBusy, kEventPlayerFree, kNoGameStatus, kEscapeSafe };
    const struct {
        const char* name;
        uint32_t mode;
        Status status;
        uint32_t modeAfter;
        uint32_t listening; // the adapter that answers afterwards
    } cases[] = {
        {"online, no event in play", kOn, kNoEvent, kDis, kDis},
        {"online, ready", kOn, kEventPlayerFree, kOn, kOn},
        {"online, in an event, the player busy", kOn, kEventPlayerBusy, kDis, kDis},
        {"online, no game status", kOn, kNoGameStatus, kDis, kDis},
        {"online, safe to escape", kOn, kEscapeSafe, kOn, kOn},
        {"online and disconnected, not ready", kOn | kDis, kNoEvent, kDis, kDis},
        {"online and disconnected, ready", kOn | kDis, kEventPlayerFree, kOn | kDis, kOn},
        {"disconnected, not ready", kDis, kNoEvent, kDis, kDis},
        {"disconnected, ready", kDis, kEventPlayerFree, kDis, kDis},
        {"offline, not ready", kOff, kNoEvent, kDis, kDis},
        {"offline, ready", kOff, kEventPlayerFree, kOff, kOff},
    };
    enum Leave { kLeft, kEnded, kTerminated };
    for (const Leave leave : {kLeft, kEnded, kTerminated})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (leave == kLeft    ? ", game left"
                                                : leave == kEnded ? ", game ended"
                                                                  : ", game terminated"));
            EnterGame(c.mode);
            peers.hasGameStatus = c.status != kNoGameStatus;
            peers.playState = c.status == kNoEvent || c.status == kEscapeSafe ? 0 : 1;
            peers.playerFree = c.status != kEventPlayerBusy;
            if (c.status == kEscapeSafe) {
                Msg::MNotifyEscapeSafe safe;
                safe.fIsSafe = 1;
                Deliver(safe, kGameplayPort);
            }
            AdapterListener flow;
            flow.Listen(Msg::MLoadingComplete::kType, kGameplayPort);
            Msg::MLoadingComplete loaded;
            Deliver(loaded, kAdapterPort);
            const bool onlineBefore = LossListeningAdapter() == kOn;
            // Online, the load waits for the peers; otherwise it is answered at once.
            ASSERT_EQ(flow.Count(Msg::MLoadingComplete::kType), onlineBefore ? 0 : 1);
            ASSERT_EQ(peers.PeerCount(GAdapterPeerMessage::kRoundLoaded), onlineBefore ? 1 : 0);

            if (leave == kLeft)
                OnlineActiveGameManager::Get()->OnGameLeft();
            else if (leave == kEnded)
                OnlineActiveGameManager::Get()->OnGameEnded(0);
            else
                OnlineActiveGameManager::Get()->OnGameTerminated();
            PumpAll();
            EXPECT_FALSE(OnlineActiveGameManager::HasActiveGame());
            EXPECT_EQ(GIMessageAdapter::GetMode(), c.modeAfter);
            EXPECT_EQ(LossListeningAdapter(), c.listening);
            // The online adapter that stops listening posts the load it waited for.
            EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), c.listening == kOn ? 0 : 1);

            // The next load: to the peers while the online adapter listens, else here and now.
            Deliver(loaded, kAdapterPort);
            const bool onlineAfter = c.listening == kOn;
            EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), onlineAfter ? 0 : 2);
            EXPECT_EQ(peers.PeerCount(GAdapterPeerMessage::kRoundLoaded), (onlineBefore ? 1 : 0) + (onlineAfter ? 1 : 0));
            LeaveGame();
        }
}

TEST_F(OnlineLossAdapterTest, AConnectionLostInAnOnlineGameEndsThePlayingSceneFirst)
{
    constexpr uint32_t kOff = GIMessageAdapter::kModeOffline;
    constexpr uint32_t kOn = GIMessageAdapter::kModeOnline;
    constexpr uint32_t kDis = GIMessageAdapter::kModeDisconnected;
    const struct {
        const char* name;
        uint32_t mode;
        bool loggedIn;   // lost after the login completed, else while logging in
        bool ended;      // the scene is ended (before the switch to the disconnected mode)
        uint32_t modeAfter;
    } cases[] = {
        {"online, logged in", kOn, true, true, kDis},
        {"online and disconnected, logged in", kOn | kDis, true, false, kOn | kDis},
        {"disconnected, logged in", kDis, true, false, kDis},
        {"offline, logged in", kOff, true, false, kOff},
        {"online, logging in", kOn, false, false, kOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterGame(c.mode);
        ConnectionSys& cs = *ConnectionSys::Get();
        if (!c.loggedIn)
            cs.Connect();
        LossScene scene;
        INIS::Publish(&scene);
        AdapterListener flow;
        flow.Listen(Msg::MLoadingComplete::kType, kGameplayPort);
        Msg::MLoadingComplete loaded;
        Deliver(loaded, kAdapterPort);
        const bool onlineBefore = LossListeningAdapter() == kOn;

        cs.OnConnectionLost(-204);
        PumpAll();
        EXPECT_EQ(scene.playing, !c.ended);
        EXPECT_EQ(scene.ends, c.ended ? 1 : 0);
        if (c.ended) {
            EXPECT_EQ(scene.modeAtEnd, c.mode) << "the scene ends before the flow goes local";
        }
        EXPECT_EQ(GIMessageAdapter::GetMode(), c.modeAfter);
        EXPECT_EQ(cs.GetState(), c.loggedIn ? ConnectionSys::kLostWhileLoggedIn : ConnectionSys::kFailed);
        // The flow still finishes: the awaited load arrives on the switch, the next one locally.
        const bool onlineAfter = LossListeningAdapter() == kOn;
        EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), onlineAfter ? 0 : 1);
        Deliver(loaded, kAdapterPort);
        EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), onlineAfter ? 0 : 2);
        EXPECT_EQ(peers.PeerCount(GAdapterPeerMessage::kRoundLoaded), (onlineBefore ? 1 : 0) + (onlineAfter ? 1 : 0));
        LeaveGame();
    }
}

TEST_F(OnlineLossAdapterTest, AConnectionLostWhileLoggedInGivesUpAnAcceptedInvitation)
{
    enum Invitation { kNone, kWaiting, kJoined, kJoining };
    const struct {
        const char* name;
        bool loggedIn;
        Invitation invitation;
        bool givenUp; // back to the front end, the invitation forgotten, the join's pause released
    } cases[] = {
        {"logged in, accepted and waiting for the memory card", true, kWaiting, true},
        {"logged in, accepted and the join answered", true, kJoined, true},
        {"logged in, the join still in flight", true, kJoining, false},
        {"logged in, no invitation", true, kNone, false},
        {"logging in, accepted and waiting", false, kWaiting, false},
        {"logging in, the join answered", false, kJoined, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LossInvitationHost host;
        PCInvitationManager* invitations = CreateInvitationManager();
        ASSERT_NE(invitations, nullptr);
        invitations->SetHost(&host);
        QvMessengerUser* inviter = host.messenger.Users().Acquire("ann", 7, kQvOwnerPendingGames);
        ASSERT_NE(inviter, nullptr);

        ConnectionSys& cs = *ConnectionSys::Get();
        cs.Connect();
        if (c.loggedIn) {
            cs.OnLoggedIn(nullptr);
            cs.CompleteLogin(false);
            ASSERT_EQ(cs.GetState(), ConnectionSys::kLoggedIn);
        }
        host.memcardBusy = c.invitation == kWaiting;
        if (c.invitation != kNone)
            invitations->AcceptInvitation(inviter);
        if (c.invitation == kJoined)
            invitations->OnJoinResult(nullptr, 0, 0, nullptr);
        const bool joinStarted = c.invitation == kJoined || c.invitation == kJoining;
        ASSERT_EQ(invitations->PendingUserId(), c.invitation == kWaiting ? 7 : InvitationManager::kNoPending);
        ASSERT_EQ(invitations->IsLoading(), joinStarted ? InvitationManager::kLoadingScreen : 0u);
        ASSERT_EQ(host.pauses, joinStarted ? 1 : 0);

        cs.OnConnectionLost(-204);
        PumpAll();
        const bool kept = c.invitation != kNone && !c.givenUp;
        EXPECT_EQ(host.frontEndSwitches, c.givenUp ? 1 : 0);
        EXPECT_EQ(invitations->Accepted(), kept);
        EXPECT_EQ(invitations->PendingUserId(), kept && c.invitation == kWaiting ? 7 : InvitationManager::kNoPending);
        // The invitation's loading screen and its pause go with it.
        EXPECT_EQ(invitations->IsLoading(), kept && joinStarted ? InvitationManager::kLoadingScreen : 0u);
        EXPECT_EQ(invitations->JoinRunning(), kept && joinStarted);
        EXPECT_EQ(host.pauses, kept && joinStarted ? 1 : 0);

        // Once reconnected the front end's retry joins nothing that was given up.
        host.memcardBusy = false;
        invitations->RetryPendingInvitation();
        EXPECT_EQ(invitations->JoinStarted(), kept && (joinStarted || c.invitation == kWaiting));

        host.messenger.Users().Release(inviter, kQvOwnerPendingGames);
        DestroyInvitationManager();
        ConnectionSys::Destroy();
        ASSERT_TRUE(ConnectionSys::Create(&client));
    }
}

TEST_F(OnlineLossAdapterTest, AGameJoinedOrLeftRestartsTheRaceDeadline)
{
    // The race flow closes a game whose race time passes 30 minutes. Game A's race starts at
    // session second 0; A is left (or ends) at 1000 s; game B is joined at 1500 s. B is closed
    // 1800 s after it was joined, not 1800 s after A's race started.
    constexpr uint32_t kSecond = 1000; // session ticks are milliseconds
    const uint32_t start = gLossTicks;
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "game ended" : "game left");
        gLossTicks = start;
        OnlineRaceState::Get().Init();
        LossPeerGame gameA, gameB;
        OnlineActiveGameManager& manager = *OnlineActiveGameManager::Get();
        manager.OnGameJoined(&gameA, 0);
        OnlineRaceState::Get().RestartTimer(OnlineRaceFlowWorld());
        for (uint32_t s = 0; s <= 1000; s += 10) {
            gLossTicks = start + s * kSecond;
            UpdateOnlineRaceFlow();
        }
        if (ended)
            manager.OnGameEnded(0);
        else
            manager.OnGameLeft();
        ASSERT_FALSE(OnlineActiveGameManager::HasActiveGame());
        EXPECT_EQ(gameA.leaves, 0);
        // Left at 1000 s: the deadline counts from the leave.
        EXPECT_FLOAT_EQ(OnlineRaceState::Get().deadline, 1000.0f + OnlineRaceState::kRaceLimitSeconds);

        gLossTicks = start + 1500 * kSecond;
        UpdateOnlineRaceFlow();
        manager.OnGameJoined(&gameB, 0);
        uint32_t closedAt = 0;
        for (uint32_t s = 1500; s <= 4000 && closedAt == 0; s += 10) {
            gLossTicks = start + s * kSecond;
            UpdateOnlineRaceFlow();
            if (gameB.leaves != 0)
                closedAt = s;
        }
        EXPECT_EQ(gameB.leaves, 1) << "closed once";
        // The deadline passes at 3300 s; the update after the one that passes it closes the game.
        EXPECT_GT(closedAt, 3300u);
        EXPECT_LE(closedAt, 3320u);
        manager.OnGameLeft();
        OnlineRaceState::Get().Init();
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
        PumpAll();
    }
    gLossTicks = start;
}

TEST_F(OnlineLossAdapterTest, AGameEndedByTheServerForgetsTheInvitationJoin)
{
    enum End { kLeft, kEnded };
    const struct {
        const char* name;
        End end;
        int32_t reason;
        bool forgotten; // the join's loading screen is gone and the next invitation joins at once
    } cases[] = {
        {"ended, reason 1", kEnded, 1, true},
        {"ended, reason 7", kEnded, 7, true},
        {"ended, reason 0", kEnded, 0, false},
        {"ended, reason -1", kEnded, -1, false},
        {"left", kLeft, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LossInvitationHost host;
        PCInvitationManager* invitations = CreateInvitationManager();
        invitations->SetHost(&host);
        QvMessengerUser* first = host.messenger.Users().Acquire("ann", 7, kQvOwnerPendingGames);
        QvMessengerUser* second = host.messenger.Users().Acquire("bob", 8, kQvOwnerPendingGames);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        LossPeerGame game;
        OnlineActiveGameManager& manager = *OnlineActiveGameManager::Get();
        manager.OnGameJoined(&game, 0);
        invitations->AcceptInvitation(first);
        ASSERT_EQ(invitations->IsLoading(), InvitationManager::kLoadingScreen);

        if (c.end == kEnded)
            manager.OnGameEnded(c.reason);
        else
            manager.OnGameLeft();
        ASSERT_FALSE(OnlineActiveGameManager::HasActiveGame());
        EXPECT_EQ(invitations->IsLoading(), c.forgotten ? 0u : InvitationManager::kLoadingScreen);
        EXPECT_EQ(invitations->Accepted(), !c.forgotten);

        // A join still in flight keeps the next invitation waiting; a forgotten one does not.
        invitations->AcceptInvitation(second);
        EXPECT_EQ(invitations->PendingUserId(), c.forgotten ? InvitationManager::kNoPending : 8);
        EXPECT_EQ(invitations->JoinStarted(), true);

        host.messenger.Users().Release(first, kQvOwnerPendingGames);
        host.messenger.Users().Release(second, kQvOwnerPendingGames);
        DestroyInvitationManager();
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
        PumpAll();
    }
}
