// The active game: join errors, pending joins, the room set-up's race states, latency reports
// and their tiers, the clock-sample and car-state schedules, and game data.
#include "game/core/util/WorldFrameClock.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "game/render/cars/OnlineRaceState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Drives the active-game manager from both sides without a network: a fake peer game feeds it
// joins, leaves and a latency and records the bytes it sends, while test messages go in through
// FromRelay. FromRelay serialises a message, hands the bytes to OnGameData and runs one round of
// incoming processing, so its effect is visible on return. Send schedules are moved by writing
// gFrameCounter.gameTimeTicks; the online tick source stays at 0. The fixture builds the pool,
// handlers and manager before each test and takes the manager down while the fake peer and
// listener still exist.
uint32_t gAgTicks = 0;
uint32_t AgTicks() { return gAgTicks; }

// Starts with two players, 11 (the local one) and 12, which OnGameJoined lists as the game's first
// players.
struct AgPeerGame : IOnlinePeerGame {
    std::vector<int32_t> players{11, 12};
    std::vector<std::vector<uint8_t>> sent;
    float latency = 0.0f;
    bool relay = true;
    int leaves = 0;
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        sent.emplace_back(bytes, bytes + count);
    }
    int32_t PlayerCount() override { return int32_t(players.size()); }
    int32_t PlayerAt(int32_t i) override { return i >= 0 && i < PlayerCount() ? players[size_t(i)] : -1; }
    int32_t LocalPlayer() override { return 11; }
    std::map<int32_t, std::string> names;
    const char* PlayerName(int32_t playerId) override
    {
        const auto found = names.find(playerId);
        // The pointer stays owned by the map entry, so it holds only until that entry changes.
        // Players without a name give null.
        return found != names.end() ? found->second.c_str() : nullptr;
    }
    void Leave() override { ++leaves; }
    bool RelayLatency(float* ms) override
    {
        *ms = latency;
        return relay;
    }
    // Types of what went out since the last look.
    std::vector<uint32_t> Types()
    {
        std::vector<uint32_t> types;
        // The type is the first four bytes, high byte first: 00 00 01 02 reads as 0x102. Each
        // recorded message must therefore have at least four bytes.
        for (const auto& d : sent)
            types.push_back(uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3]);
        // Emptying the log lets each expectation cover just the messages sent since the previous
        // look.
        sent.clear();
        return types;
    }
};

struct AgJoinListener : OnlineActiveGameEventListener {
    std::vector<std::pair<int32_t, int32_t>> failures;
    void OnJoinFailed(int32_t kind, int32_t error) override { failures.emplace_back(kind, error); }
};

class ActiveGameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnlineMessagePool();
        SetOnlineTickSource(&AgTicks);
        gAgTicks = 0;
        StartOnlineSession();
        gFrameCounter.gameTimeTicks = 0;
        InstallOnlineMessageHandlers();
        // A fatal failure here returns from SetUp, and GoogleTest then skips the test body, so no
        // test reaches Get() without a manager.
        ASSERT_TRUE(OnlineActiveGameManager::Create());
        OnlineActiveGameManager::Get()->SetEventListener(&joins);
    }
    void TearDown() override
    {
        // The manager goes first because it was handed pointers to peer and joins, which live in
        // the fixture and are destroyed after TearDown.
        OnlineActiveGameManager::Destroy();
        OnlineRaceState::Get().Init();
        SetOnlineMessageHandler(nullptr);
        SetOnlineTickSource(nullptr);
        gFrameCounter.gameTimeTicks = 0;
    }
    // Sends a message as the rebroadcaster would and lets one frame take it.
    template <typename T>
    void FromRelay(const T& message)
    {
        // Serialising a copy leaves the caller's message untouched, so a test can send the same
        // one twice.
        T copy = message;
        PacketBitBuffer b;
        copy.Serialize(b);
        OnlineActiveGameManager::Get()->OnGameData(1, b.Data(), b.ByteSize());
        ProcessIncomingOnlineMessages();
    }
    OnlineActiveGameManager& Manager() { return *OnlineActiveGameManager::Get(); }
    AgPeerGame peer;
    AgJoinListener joins;
};

TEST_F(ActiveGameFixture, JoinErrorsAreReportedByKind)
{
    // Each pair reads error first, expected kind second. The listener stores kind first, hence the
    // swapped make_pair below.
    const std::pair<int32_t, int32_t> table[] = {{-605, 4}, {3, 8}, {1, 6}, {2, 7}, {5, 3}, {-603, 2}};
    for (const auto& [error, kind] : table) {
        Manager().OnGameJoined(&peer, error);
        // Must be fatal: back() on an empty vector is undefined.
        ASSERT_FALSE(joins.failures.empty());
        EXPECT_EQ(joins.failures.back(), std::make_pair(kind, error));
        EXPECT_EQ(GetActiveGame(), nullptr);
    }
    // Asked directly, because joining with error 0 succeeds and so reports no failure.
    EXPECT_EQ(OnlineActiveGameManager::JoinErrorKind(0), 5);
}

TEST_F(ActiveGameFixture, PlayersJoiningEarlyAreListedFirst)
{
    Manager().OnPlayerJoined(20);
    Manager().OnPlayerJoined(21);
    Manager().OnGameJoined(&peer, 0);
    Manager().OnPlayerJoined(22);
    ActiveGame* game = GetActiveGame();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(OnlineActiveGameManager::HasActiveGame());
    ASSERT_EQ(game->PlayerCount(), 5);
    // The peer's own 11 and 12 come first, then 20 and 21, which were held until the game existed,
    // then 22, which joined afterwards.
    const int32_t order[] = {11, 12, 20, 21, 22};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(game->PlayerAtPosition(i)->peer, order[i]);
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 1);
    Manager().OnPlayerLeft(20, "p20");
    EXPECT_EQ(game->FindPlayerById(20), nullptr);
    Manager().OnGameLeft();
    EXPECT_EQ(GetActiveGame(), nullptr);
    EXPECT_FALSE(GetOnlineActiveGameState().exists);
}

// The game room's screen hears who joins and leaves by name: a player who joined before the game
// existed once the game does, later ones as they join; nothing once the game is gone.
TEST_F(ActiveGameFixture, TheRoomHearsPlayersJoinAndLeaveByName)
{
    // Copies each name into its own string, so the pointer it receives need not outlive the call.
    struct Room : OnlineGameRoomListener {
        std::vector<std::string> heard;
        void OnPlayerJoined(const char* name) override { heard.push_back(std::string("joined ") + name); }
        void OnPlayerLeft(const char* name) override { heard.push_back(std::string("left ") + name); }
    } listener;
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->SetListener(&listener));
    // Players 11 and 12 have no name here, and the expected list has no entry for them.
    peer.names = {{20, "cat"}, {22, "dan"}};

    Manager().OnPlayerJoined(20);
    EXPECT_TRUE(listener.heard.empty()) << "no game yet";
    Manager().OnGameJoined(&peer, 0);
    Manager().OnPlayerJoined(22);
    Manager().OnPlayerLeft(22, "dan");
    Manager().OnGameLeft();
    Manager().OnPlayerLeft(20, "cat");
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"joined cat", "joined dan", "left dan"}));
    // The listener is a local of this test, so it is detached before it goes out of scope.
    room->ClearListener(&listener);
    OnlineGameRoom::Destroy();
}

// Follows the state through both messages: joining leaves it at 1, the init info moves it to 5 and
// the room data to 7.
TEST_F(ActiveGameFixture, RoomSetUpMovesTheRaceStateToSeven)
{
    Manager().OnGameJoined(&peer, 0);
    OLMSG_GameRoomInitInfo init;
    // Both messages carry the running build's own fingerprint, so this covers only the matching
    // case.
    init.fingerprint = GetOnlineBuildFingerprint();
    init.racerId = 3;
    init.managerValue = 77;
    init.carStateInterval = 0.05f;
    init.roomValueA = 4;
    FromRelay(init);
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 5);
    EXPECT_EQ(Manager().keptValue, 77u);
    EXPECT_EQ(GetActiveGame()->localRacerId, 3);
    // One racerId in the message sets both the game's localRacerId and the local player's record.
    EXPECT_EQ(GetActiveGame()->FindLocalPlayer()->racerId, 3);
    EXPECT_FLOAT_EQ(GetActiveGame()->carStateInterval, 0.05f);
    EXPECT_EQ(GetActiveGame()->roomValueA, 4u);
    OLMSG_GameRoomData data;
    data.fingerprint = GetOnlineBuildFingerprint();
    FromRelay(data);
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 7);
    // A second room data in state 7 changes no state.
    FromRelay(data);
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 7);
}

TEST_F(ActiveGameFixture, LatencyReportsCarryTheirTier)
{
    Manager().OnGameJoined(&peer, 0);
    const struct {
        float ms;
        int32_t tier;
    } cases[] = {{150, 0}, {151, 1}, {501, 4}};
    // The cases sit at tier edges: 150 ms is still tier 0, 151 ms is already tier 1, and 501 ms is
    // tier 4.
    for (const auto& c : cases) {
        OLMSG_LatencyInfo info;
        info.playerId = 12;
        info.latency = c.ms;
        FromRelay(info);
        EXPECT_FLOAT_EQ(GetActiveGame()->FindPlayerById(12)->latency, c.ms);
        EXPECT_EQ(GetActiveGame()->FindPlayerById(12)->latencyTier, c.tier);
    }
}

TEST_F(ActiveGameFixture, ClockSamplesAndLatencyGoOutOnTheirSchedules)
{
    Manager().OnGameJoined(&peer, 0);
    peer.latency = 80.0f;
    // Nothing has been sent yet, so the first update has both a clock sample and a latency report
    // due.
    Manager().Update();
    EXPECT_EQ(peer.Types(), (std::vector<uint32_t>{OLMSGType_ClockSync, OLMSGType_LatencyInfo}));
    gFrameCounter.gameTimeTicks = 399; // < 0.1 s; latency unchanged
    Manager().Update();
    EXPECT_TRUE(peer.Types().empty());
    // 400 ticks are 0.1 s, at 4000 ticks a second, so the next clock sample is due exactly here.
    gFrameCounter.gameTimeTicks = 400;
    peer.latency = 95.0f; // moved by more than 10 ms, but within 0.5 s of the last report
    Manager().Update();
    EXPECT_EQ(peer.Types(), std::vector<uint32_t>{OLMSGType_ClockSync});
    // 2000 ticks are 0.5 s after the first report, and 95 ms is 15 ms away from the reported 80,
    // so both conditions for a new report now hold.
    gFrameCounter.gameTimeTicks = 2000;
    Manager().Update();
    EXPECT_EQ(peer.Types(), (std::vector<uint32_t>{OLMSGType_ClockSync, OLMSGType_LatencyInfo}));
    // The latency still equals the last reported 95 ms, so the jump back brings out a clock sample
    // alone.
    gFrameCounter.gameTimeTicks = 100; // backwards: due at once
    Manager().Update();
    EXPECT_EQ(peer.Types(), std::vector<uint32_t>{OLMSGType_ClockSync});
    GetOnlineActiveGameState().raceState = 8; // no samples outside states 1-7
    // 4900 ticks after the last sample one would be long due, so only the race state can be
    // holding it back.
    gFrameCounter.gameTimeTicks = 5000;
    Manager().Update();
    EXPECT_TRUE(peer.Types().empty());
}

TEST_F(ActiveGameFixture, CarStatesFollowTheirIntervalAndRestartAfterAJumpBack)
{
    Manager().OnGameJoined(&peer, 0);
    ActiveGame& game = *GetActiveGame();
    EXPECT_TRUE(game.CarStatesDue(10.0f));
    EXPECT_FALSE(game.CarStatesDue(10.01f));
    // The default interval is counted from the last call that returned true, not from refused
    // ones: 25 ms after 10.0 is too early and 27 ms is enough, although the refusal was just 2 ms
    // before.
    EXPECT_FALSE(game.CarStatesDue(10.025f));
    EXPECT_TRUE(game.CarStatesDue(10.027f));
    EXPECT_TRUE(game.CarStatesDue(2.0f)); // the clock jumped back
    // The jump to 2.0 became the new starting point, so 10 ms later is too early again.
    EXPECT_FALSE(game.CarStatesDue(2.01f));
}

TEST_F(ActiveGameFixture, EmptyGameDataMakesNoMessage)
{
    Manager().OnGameJoined(&peer, 0);
    // The counter may already hold earlier receipts, so only its change is compared.
    const uint32_t before = GetOnlineTransportCounters().received;
    const uint8_t none[4] = {};
    Manager().OnGameData(0, none, 0);
    EXPECT_EQ(OnlineIncomingCount(), 0);
    EXPECT_EQ(GetOnlineTransportCounters().received, before);
    // The queue is not processed in between, so the message can still be counted as waiting.
    Manager().OnGameData(0, none, 4); // type 0 from player 11
    EXPECT_EQ(OnlineIncomingCount(), 1);
    EXPECT_EQ(GetOnlineTransportCounters().received, before + 1);
}

// A race that ends (the game shut down after a race, or its track unloaded) leaves the online race
// flow finished with no start time, whatever it was doing, and clears the race's bytes and
// statistics; between rounds of an event the game's race state stays where it is.
TEST_F(ActiveGameFixture, ResettingTheRaceStateFinishesTheOnlineRaceFlow)
{
    Manager().OnGameJoined(&peer, 0);
    ActiveGame* game = GetActiveGame();
    ASSERT_NE(game, nullptr);
    const int32_t flows[] = {OnlineRaceState::kRacing, OnlineRaceState::kWaitingForStart, OnlineRaceState::kLoading};
    // The same game object serves all three passes: ShutdownGame clears its race data but does not
    // delete it, so the pointer stays usable.
    for (int32_t flowState : flows) {
        SCOPED_TRACE(flowState);
        OnlineRaceState& flow = OnlineRaceState::Get();
        // Every field is dirtied before the call, so the checks afterwards show a real reset and
        // not values left from the pass before.
        flow.SetStartTime(12.0f);
        flow.SetState(flowState);
        game->roundLoaded = true;
        game->carChosen = true;
        game->raceStats[0] = 5;
        GetOnlineActiveGameState().raceState = 7;
        Manager().ShutdownGame();
        EXPECT_EQ(flow.state, OnlineRaceState::kOver);
        EXPECT_EQ(flow.startTimeSet, 0);
        EXPECT_FALSE(game->roundLoaded);
        EXPECT_FALSE(game->carChosen);
        EXPECT_EQ(game->raceStats[0], 0u);
        EXPECT_EQ(GetOnlineActiveGameState().raceState, 7) << "no event has played its last round";
    }
    // One Leave for each of the three shutdowns.
    EXPECT_EQ(peer.leaves, 3);
}

} // namespace
