// The matchmaking state machine: a quick match found and joined, the fall-back to creating a
// game, a cancel during the start, failures and their result values, and the request's values.
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineMessagePool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct MmClient : IOnlineMatchmakingClient {
    bool parses = true;
    int starts = 0;
    int cancels = 0;
    int joins = 0;
    OnlineMatchmakingRequest last;
    bool ParseOptions(const char*, const OnlineMatchmakingRequest&) override { return parses; }
    void StartMatchmaking(const OnlineMatchmakingRequest& request) override
    {
        ++starts;
        last = request;
    }
    void CancelMatchmaking() override { ++cancels; }
    void JoinGame(void*, void*) override { ++joins; }
};

struct MmListener : OnlineMatchmakingEventListener {
    std::vector<std::string> heard;
    void OnSearchResult(int32_t result) override { heard.push_back("result " + std::to_string(result)); }
    void OnSearchWaiting() override { heard.emplace_back("waiting"); }
    void OnSearchCancelled() override { heard.emplace_back("cancelled"); }
    void OnJoining() override { heard.emplace_back("joining"); }
    void OnJoined(int32_t value, int32_t flag) override
    {
        heard.push_back("joined " + std::to_string(value) + " " + std::to_string(flag));
    }
};

class MatchmakingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineMatchmakingManager::Create(&client, "config"));
        ASSERT_TRUE(SetMatchmakingListener(&listener));
    }
    void TearDown() override
    {
        ClearMatchmakingListener(&listener);
        OnlineMatchmakingManager::Destroy();
    }
    OnlineMatchmakingManager& Mm() { return *OnlineMatchmakingManager::Get(); }
    MmClient client;
    MmListener listener;
};

TEST_F(MatchmakingFixture, QuickMatchFindsJoinsAndWaitsForTheRoom)
{
    Mm().StartQuickMatch(1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGame);
    EXPECT_EQ(client.starts, 1);
    EXPECT_EQ(client.last.raceType, 0);
    EXPECT_TRUE(client.last.raceTypeFiltered);
    EXPECT_EQ(client.last.gameType, 1);
    EXPECT_EQ(client.last.matchmakingState, 1);
    EXPECT_EQ(client.last.maximum, 20);
    char session[64];
    std::snprintf(session, sizeof(session), "4_3_4_0_prod_server+%x", GetOnlineBuildFingerprint());
    EXPECT_STREQ(client.last.session, session);
    Mm().StartPursuitMatch(1); // a second start while searching is ignored
    EXPECT_EQ(client.starts, 1);
    Mm().OnMatchmakingStarted(0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGameStarted);
    int game = 0;
    Mm().OnGameFound(&game, nullptr);
    EXPECT_EQ(client.joins, 1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kJoinGame);
    Mm().OnJoinResult(0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kRoomData);
    Mm().OnRoomDataReady(1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"joining", "joined 1 1"}));
}

TEST_F(MatchmakingFixture, NoGameFoundFallsBackToCreating)
{
    Mm().StartRandomMatch(0);
    EXPECT_FALSE(client.last.raceTypeFiltered);
    Mm().OnMatchmakingStarted(0);
    Mm().OnMatchmakingFinished(0, 2);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kMatchPlayersAndCreateGame);
    EXPECT_EQ(client.starts, 2);
    EXPECT_TRUE(client.last.createGame);
    EXPECT_EQ(client.last.mode, 2);
    EXPECT_EQ(client.last.maximum, 40);
    Mm().OnMatchmakingStarted(0);
    Mm().OnMatchmakingFinished(0, 2);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"waiting", "result 7"}));
}

TEST_F(MatchmakingFixture, CancelDuringTheStartEndsInCancellingWithoutWaiting)
{
    Mm().StartQuickMatch(1);
    Mm().Cancel();
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGame);
    Mm().OnMatchmakingStarted(0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kCancelling);
    EXPECT_EQ(client.cancels, 1);
    Mm().OnMatchmakingFinished(0, 1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"cancelled"});
}

TEST_F(MatchmakingFixture, FailuresGiveTheirResultsAndReturnToIdle)
{
    struct Case {
        bool privateMatch;
        int32_t startError;
        const char* heard;
    };
    const Case cases[] = {
        {false, -102, "result 2"}, {false, -7, "result 4"}, {true, -102, "result 12"}, {true, -7, "result 4"}};
    for (const Case& c : cases) {
        listener.heard.clear();
        if (c.privateMatch)
            Mm().StartPrivateMatch();
        else
            Mm().StartAllModeMatch(1);
        Mm().OnMatchmakingStarted(c.startError);
        EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
        EXPECT_EQ(listener.heard, std::vector<std::string>{c.heard});
    }
    listener.heard.clear();
    Mm().StartAllModeMatch(1);
    Mm().OnMatchmakingStarted(0);
    Mm().OnGameFound(nullptr, nullptr);
    Mm().OnJoinResult(-102);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"joining", "result 5"}));
}

TEST_F(MatchmakingFixture, PrivateMatchCreatesAPrivateRoom)
{
    Mm().StartPrivateMatch();
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kMatchPlayersAndCreateGame);
    EXPECT_TRUE(Mm().roomPrivate);
    EXPECT_FALSE(Mm().roomPublic);
    EXPECT_EQ(client.last.roomPrivate, 1);
    EXPECT_EQ(client.last.matchmakingState, 0);
    EXPECT_EQ(client.last.gameType, 0);
}

TEST_F(MatchmakingFixture, WithoutParseableOptionsNothingIsAsked)
{
    client.parses = false;
    Mm().StartQuickMatch(1);
    EXPECT_EQ(client.starts, 0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGame);
    Mm().CallCurrentState(13, false, 0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
}

} // namespace
