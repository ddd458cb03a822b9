// The matchmaking state machine: a quick match found and joined, the fall-back to creating a
// game, a cancel during the start, failures and their result values, and the request's values.
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineMessagePool.h"
#include "online/PlayNowConfigWriter.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/playnow/PlayNowOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// What a started search asked for, read from the options while the start runs.
struct MmSeen {
    Vorn::PlayNowSessionType sessionType = Vorn::PlayNowSessionType::ListServers;
    std::string protocol;
    int32_t poolTimeout = 0;
    uint32_t poolMaxPlayers = 0;
    bool countForReset = false;
    // Keyed by name, so a comparison does not depend on the order of the options. Reading a
    // missing name with [] inserts an empty text, so a test for absence uses count().
    std::map<std::string, std::string> filters; // name -> values joined with ","
    std::map<std::string, int32_t> integers;
    std::vector<std::pair<uint32_t, uint32_t>> countThresholds, fitThresholds;
    std::vector<std::string> locationLabels;
    std::string locationValue;
    // Tells a request without a location preference from one whose locationValue stayed empty
    // because it had no value or several.
    bool hasLocation = false;
    Vorn::PlayNowMatchingOption locationOption = Vorn::PlayNowMatchingOption::Normal;
};

// Copies the list into (time, value) pairs in list order, so the tests can still compare it after
// the search has given up its options.
std::vector<std::pair<uint32_t, uint32_t>> MmPairs(const Vorn::PlayNowThresholdList& list)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t i = 0; i < list.Count(); ++i)
        out.emplace_back(list.At(i).GetTime(), list.At(i).GetValue());
    return out;
}

// The client side of the machine, with no service behind it. It records what it is asked and,
// apart from refuseAtOnce, never answers by itself: the tests play the service by calling the
// manager's On... methods in the order they want to check.
struct MmClient : IOnlineMatchmakingClient {
    int refuseAtOnce = 0; // the start is answered with this error before it returns
    int starts = 0;
    int cancels = 0;
    int joins = 0;
    int32_t joinedLobby = 0, joinedGame = 0;
    std::vector<OnlinePingSiteEntry> sites;
    MmSeen last;
    void StartMatchmaking(const Vorn::PlayNowOptions& o) override
    {
        ++starts;
        // Starts from an empty record for each search. Without this the second request of a
        // fall-back would keep filters only the first one had, and four location labels would
        // become eight.
        last = MmSeen();
        last.sessionType = o.GetSessionType();
        last.protocol = o.GetGameProtocolVersion();
        last.poolTimeout = o.GetPoolTimeout();
        last.poolMaxPlayers = o.GetPoolMaxPlayers();
        last.countForReset = o.GetCountServersAvailableForReset();
        for (size_t i = 0; i < o.FilterCount(); ++i) {
            const Vorn::PlayNowFilter& f = o.FilterAt(i);
            // The comma goes before the second and later values only, so one value reads "1" and
            // two read "1,2".
            std::string values;
            for (size_t v = 0; v < f.Values().Count(); ++v)
                values += (v != 0 ? "," : "") + std::string(f.Values().At(v));
            last.filters[f.GetName()] = values;
        }
        for (size_t i = 0; i < o.IntegerPreferenceCount(); ++i)
            last.integers[o.IntegerPreferenceAt(i).GetName()] = o.IntegerPreferenceAt(i).GetValue();
        // The answer reaches the manager while its own call of StartMatchmaking is still on the
        // stack, so the state that owns the options can be left before this method returns. The
        // reads above run before that answer, those below after it.
        if (refuseAtOnce != 0)
            OnlineMatchmakingManager::Get()->OnMatchmakingStarted(refuseAtOnce);
        // Still readable after the answer moved the state machine on.
        last.countThresholds = MmPairs(o.PoolPlayerCountThresholds());
        last.fitThresholds = MmPairs(o.PoolPlayerFitThresholds());
        for (size_t i = 0; i < o.StringPreferenceCount(); ++i) {
            const Vorn::PlayNowStringPreference& p = o.StringPreferenceAt(i);
            // Wrapped in a std::string so that the text is compared, not the pointer.
            if (std::string(p.GetName()) != "location")
                continue;
            last.hasLocation = true;
            last.locationOption = p.GetMatchingOption();
            for (size_t l = 0; l < p.LabelCount(); ++l)
                last.locationLabels.emplace_back(p.LabelAt(l));
            // Only a single value is taken. A test that finds "iad" here has therefore also shown
            // that the preference held exactly one value.
            if (p.Values().Count() == 1)
                last.locationValue = p.Values().At(0);
        }
    }
    void CancelMatchmaking() override { ++cancels; }
    // The answer HostGame gives. False makes the machine end the search with result 6.
    bool hostAccepted = true;
    int hosts = 0;
    std::string hostedName;
    bool HostGame(const Vorn::HostedGameSetup& setup) override
    {
        // Counts refused games too, so the count goes up even when hostAccepted is false.
        ++hosts;
        hostedName = setup.GetName();
        return hostAccepted;
    }
    void JoinGame(int32_t lobbyId, int32_t gameId) override
    {
        ++joins;
        joinedLobby = lobbyId;
        joinedGame = gameId;
    }
    int PingSiteCount() override { return int(sites.size()); }
    bool GetPingSite(int index, OnlinePingSiteEntry* out) override
    {
        // An index out of range gives false and leaves the caller's entry as it was.
        if (index < 0 || index >= int(sites.size()))
            return false;
        *out = sites[size_t(index)];
        return true;
    }
};

// Turns each event into a text, in the order heard. One comparison of the whole list then checks
// the events, their values, their order, and that nothing else was reported.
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

// Gives each test a new manager, client and listener. The client and the listener are members, so
// they outlive the manager, which TearDown destroys before the fixture goes.
class MatchmakingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An allocator that already exists belongs to someone else. The flag makes TearDown shut
        // down only the one made here.
        madeAllocator = Vorn::Allocator::Get() == nullptr;
        if (madeAllocator)
            Vorn::Allocator::Init(nullptr, nullptr);
        config = nrtools::WritePlayNowConfig(nrtools::DemoPlayNowConfig());
        // A fatal failure here keeps the test body from running, so the bodies can use the manager
        // without checking it.
        ASSERT_TRUE(OnlineMatchmakingManager::Create(&client, config.c_str()));
        ASSERT_TRUE(SetMatchmakingListener(&listener));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the listener, then the manager, and the allocator last, after
        // the manager that was created under it.
        ClearMatchmakingListener(&listener);
        OnlineMatchmakingManager::Destroy();
        if (madeAllocator)
            Vorn::Allocator::Shutdown();
    }
    bool madeAllocator = false;
    std::string config;
    // Looks the manager up on each call. A stored reference would dangle in the test that destroys
    // and creates the manager again.
    OnlineMatchmakingManager& Mm() { return *OnlineMatchmakingManager::Get(); }
    MmClient client;
    MmListener listener;
};

// Walks the shortest successful path: search asked for, search running, game found, join, room
// data, idle. Each step needs its own answer from the client side, and the state is checked after
// each one.
TEST_F(MatchmakingFixture, QuickMatchFindsJoinsAndWaitsForTheRoom)
{
    Mm().StartQuickMatch(1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGame);
    EXPECT_EQ(client.starts, 1);
    const std::map<std::string, std::string> filters = {{"game_type", "1"},         {"matchmaking_state", "1"},
                                                        {"playnow_partition", "0"}, {"race_type", "0"},
                                                        {"room_private", "0"}};
    EXPECT_EQ(client.last.filters, filters);
    EXPECT_EQ(client.last.integers, (std::map<std::string, int32_t>{{"player_disc", 0}, {"skill", 1500}}));
    EXPECT_EQ(client.last.sessionType, Vorn::PlayNowSessionType::FindServer);
    EXPECT_EQ(client.last.poolTimeout, 20);
    EXPECT_EQ(client.last.poolMaxPlayers, 2u);
    EXPECT_EQ(client.last.countThresholds, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
    EXPECT_EQ(client.last.fitThresholds, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3500}}));
    // The expected text is built at run time because it ends in the build's fingerprint in hex.
    // The fixed part has 20 characters and a 32-bit value adds at most 8, so 64 bytes are enough.
    char session[64];
    std::snprintf(session, sizeof(session), "4_3_4_0_prod_server+%x", GetOnlineBuildFingerprint());
    EXPECT_EQ(client.last.protocol, session);
    ASSERT_NE(Mm().Request(), nullptr);
    EXPECT_STREQ(Mm().Request()->Session(), session);
    Mm().StartPursuitMatch(1); // a second start while searching is ignored
    EXPECT_EQ(client.starts, 1);
    Mm().OnMatchmakingStarted(0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGameStarted);
    Mm().OnGameFound(3, 77);
    EXPECT_EQ(client.joins, 1);
    // The lobby and the game have different numbers, so a swap of the two would be noticed.
    EXPECT_EQ(client.joinedLobby, 3);
    EXPECT_EQ(client.joinedGame, 77);
    EXPECT_EQ(Mm().Request(), nullptr); // the request goes with its state
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kJoinGame);
    Mm().OnJoinResult(0);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kRoomData);
    Mm().OnRoomDataReady(1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    // No "waiting" here. In these tests it is heard only when a search for an existing game falls
    // back to creating one.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"joining", "joined 1 1"}));
}

TEST_F(MatchmakingFixture, NoGameFoundFallsBackToCreating)
{
    Mm().StartRandomMatch(0);
    EXPECT_EQ(client.last.filters.count("race_type"), 0u); // any race type: no race-type filter
    EXPECT_EQ(client.last.filters["game_type"], "0");
    Mm().OnMatchmakingStarted(0);
    // The search ended without an error and without a game. The other tests finish with 1 instead
    // of 2, and both lead from the find search to the create search.
    Mm().OnMatchmakingFinished(0, 2);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kMatchPlayersAndCreateGame);
    // The second start comes from within OnMatchmakingFinished; the test asks for nothing itself.
    EXPECT_EQ(client.starts, 2);
    EXPECT_EQ(client.last.sessionType, Vorn::PlayNowSessionType::ResetServer);
    EXPECT_EQ(client.last.poolTimeout, 40);
    EXPECT_TRUE(client.last.countForReset);
    EXPECT_EQ(client.last.filters["race_type"], "2"); // a created game has the race type
    // Eight steps, 5 apart from 0 to 35, which all lie below the pool timeout of 40. The find
    // search has a single step at 0.
    const std::vector<std::pair<uint32_t, uint32_t>> count = {{0, 1},  {5, 1},  {10, 1}, {15, 1},
                                                              {20, 1}, {25, 1}, {30, 1}, {35, 1}};
    const std::vector<std::pair<uint32_t, uint32_t>> fit = {{0, 0},  {5, 0},  {10, 0}, {15, 0},
                                                            {20, 0}, {25, 0}, {30, 0}, {35, 0}};
    EXPECT_EQ(client.last.countThresholds, count);
    EXPECT_EQ(client.last.fitThresholds, fit);
    // The create search needs its own start answer. When it too finishes without a game there is
    // nothing left to fall back to, so the search ends with result 7.
    Mm().OnMatchmakingStarted(0);
    Mm().OnMatchmakingFinished(0, 2);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"waiting", "result 7"}));
}

// A create search that makes a game for this player has it hosted, and the hosted game's activation
// is the join: the machine waits for the room data as after joining a found game.
TEST_F(MatchmakingFixture, AGameCreatedForThisPlayerIsHostedAndFollowedAsAJoin)
{
    // One setup serves all three parts of the test. The client's counters also run on through
    // them; only the heard events are cleared in between.
    Vorn::HostedGameSetup setup;
    setup.SetName("pooled");
    Mm().OnGameCreated(setup);
    EXPECT_EQ(client.hosts, 0) << "no create search runs";
    Mm().StartQuickMatch(1);
    Mm().OnMatchmakingStarted(0);
    Mm().OnGameCreated(setup);
    EXPECT_EQ(client.hosts, 0) << "a search for an existing game hosts nothing";
    // Ends the find search without a game, which moves the machine to the create search, the only
    // one that hosts.
    Mm().OnMatchmakingFinished(0, 1);
    Mm().OnMatchmakingStarted(0);
    ASSERT_EQ(Mm().GetState(), OnlineMatchmakingManager::kMatchPlayersAndCreateGameStarted);
    Mm().OnGameCreated(setup);
    EXPECT_EQ(client.hosts, 1);
    EXPECT_EQ(client.hostedName, "pooled");
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kJoinGame);
    // From here the hosted game takes the same two answers as a found one, and the listener hears
    // the same "joining" and "joined".
    Mm().OnJoinResult(0);
    Mm().OnRoomDataReady(1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"waiting", "joining", "joined 1 1"}));

    // A game that cannot be hosted fails the search as a failed join.
    listener.heard.clear();
    client.hostAccepted = false;
    // A private match skips the find search, so a single start answer is enough before a created
    // game is accepted.
    Mm().StartPrivateMatch();
    Mm().OnMatchmakingStarted(0);
    Mm().OnGameCreated(setup);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"result 6"}));

    // While cancelling, the made game ends the search.
    listener.heard.clear();
    client.hostAccepted = true;
    Mm().StartPrivateMatch();
    Mm().OnMatchmakingStarted(0);
    // The search is already running, so the cancel moves the machine to cancelling at once instead
    // of waiting for a start answer.
    Mm().Cancel();
    ASSERT_EQ(Mm().GetState(), OnlineMatchmakingManager::kCancelling);
    Mm().OnGameCreated(setup);
    // Two is the accepted game of the first part plus the refused one of the second.
    EXPECT_EQ(client.hosts, 2) << "nothing is hosted while cancelling";
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"cancelled"}));
}

// A cancel before the start is answered cannot act yet: the state stays, and the cancel is carried
// out when the answer comes. The finish that would otherwise open a create search then leads to
// idle, and only "cancelled" is heard.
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
    // One refused start: which search runs, the error it is answered with, and the single event
    // the listener must hear.
    struct Case {
        bool privateMatch;
        int32_t startError;
        const char* heard;
    };
    // The result depends on the search as well as on the error: -102 gives 2 for an all-mode match
    // but 12 for a private one, while -7 gives 4 for both.
    const Case cases[] = {
        {false, -102, "result 2"}, {false, -7, "result 4"}, {true, -102, "result 12"}, {true, -7, "result 4"}};
    // The cases share one manager, so each also shows that the failure before it left the machine
    // able to start again.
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
    Mm().OnGameFound(1, 2);
    // The same -102 that gave 2 or 12 at a start gives 5 when it answers a join.
    Mm().OnJoinResult(-102);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"joining", "result 5"}));
}

TEST_F(MatchmakingFixture, AStartRefusedBeforeItReturnsEndsTheSearch)
{
    client.refuseAtOnce = -7;
    Mm().StartQuickMatch(1);
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"result 4"});
    // The client read these thresholds after its refusal had already sent the machine to idle, so
    // the options must live until StartMatchmaking returns.
    EXPECT_EQ(client.last.fitThresholds, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3500}}));
    client.refuseAtOnce = 0;
    Mm().StartQuickMatch(1); // a new search after the refused one
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGame);
    // The refused start counts as well: one refused, one new.
    EXPECT_EQ(client.starts, 2);
}

TEST_F(MatchmakingFixture, PrivateMatchCreatesAPrivateRoom)
{
    Mm().StartPrivateMatch();
    // The first request is already the create one, so its filters carry a race type, as those of a
    // fall-back do.
    EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kMatchPlayersAndCreateGame);
    EXPECT_TRUE(Mm().roomPrivate);
    EXPECT_FALSE(Mm().roomPublic);
    EXPECT_EQ(client.last.filters["room_private"], "1");
    EXPECT_EQ(client.last.filters["matchmaking_state"], "0");
    EXPECT_EQ(client.last.filters["game_type"], "0");
    EXPECT_EQ(client.last.filters["race_type"], "2");
}

TEST_F(MatchmakingFixture, WithoutParseableOptionsNothingIsAsked)
{
    // The fixture's manager was made from good options. It has to go before one can be created
    // from the texts below.
    OnlineMatchmakingManager::Destroy();
    // The cast gives both elements the type const char*. A plain nullptr has a type of its own,
    // and the list's element type could not be deduced.
    for (const char* text : {static_cast<const char*>(nullptr), "SessionType = Bogus\n"}) {
        // Create succeeds even with no text or a bad one. The failure shows later, as a request
        // whose Options() is null.
        ASSERT_TRUE(OnlineMatchmakingManager::Create(&client, text));
        Mm().StartQuickMatch(1);
        EXPECT_EQ(client.starts, 0);
        // The state is entered although the client was not asked, so no answer will follow. The
        // machine stays here until the call below moves it to idle.
        EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kFindExistingGame);
        ASSERT_NE(Mm().Request(), nullptr);
        EXPECT_EQ(Mm().Request()->Options(), nullptr);
        Mm().CallCurrentState(13, false, 0);
        EXPECT_EQ(Mm().GetState(), OnlineMatchmakingManager::kIdle);
        OnlineMatchmakingManager::Destroy();
    }
    // Leaves a manager in place for TearDown, as SetUp does.
    ASSERT_TRUE(OnlineMatchmakingManager::Create(&client, config.c_str()));
}

TEST_F(MatchmakingFixture, LocationPrefersTheFirstOfTheLowestPings)
{
    // "iad" and "fra" tie at 40, and "lhr" has the smallest number but no measured ping. A plain
    // minimum would pick "lhr", and a last-wins comparison "fra".
    client.sites = {{"sjc", 80}, {"iad", 40}, {"lhr", -1}, {"fra", 40}};
    Mm().StartQuickMatch(1);
    ASSERT_TRUE(client.last.hasLocation);
    EXPECT_EQ(client.last.locationOption, Vorn::PlayNowMatchingOption::Normal);
    // The site without a ping is still listed as a label; it is only kept from being chosen.
    EXPECT_EQ(client.last.locationLabels.size(), 4u);
    // Equal lowest pings: the earlier site; a site without a measured ping is never the nearest.
    EXPECT_EQ(client.last.locationValue, "iad");
    Mm().OnMatchmakingStarted(0);
    Mm().OnMatchmakingFinished(0, 1);
    ASSERT_EQ(Mm().GetState(), OnlineMatchmakingManager::kMatchPlayersAndCreateGame);
    ASSERT_TRUE(client.last.hasLocation);
    EXPECT_EQ(client.last.locationOption, Vorn::PlayNowMatchingOption::MatchUnusedServer);
    EXPECT_EQ(client.last.locationValue, "iad");
}

// The configuration writer's text reads back as the options it describes.
TEST(PlayNowConfigWriter, DemoConfigurationReadsBack)
{
    // This test does not use the fixture, so it looks after the allocator itself, by the same
    // rule: shut down only what was made here.
    const bool made = Vorn::Allocator::Get() == nullptr;
    if (made)
        Vorn::Allocator::Init(nullptr, nullptr);
    const nrtools::PlayNowConfig spec = nrtools::DemoPlayNowConfig();
    const std::string text = nrtools::WritePlayNowConfig(spec);
    Vorn::PlayNowOptions* o = Vorn::PlayNowOptions::CreateFromString(text.data(), text.size());
    ASSERT_NE(o, nullptr) << text;
    EXPECT_EQ(o->GetVersion(), 0);
    EXPECT_EQ(o->GetSessionType(), Vorn::PlayNowSessionType::FindServer);
    EXPECT_EQ(std::string(o->GetGameProtocolVersion()), spec.protocolVersion);
    EXPECT_EQ(o->GetPoolTimeout(), int32_t(spec.poolTimeoutSeconds));
    EXPECT_EQ(o->GetPoolMaxPlayers(), spec.poolMaxPlayers);
    EXPECT_EQ(MmPairs(o->PoolPlayerCountThresholds()), spec.countThresholds);
    EXPECT_EQ(MmPairs(o->PoolPlayerFitThresholds()), spec.fitThresholds);
    // Fatal on a mismatch, because the loop below uses the index of one list to read the other.
    ASSERT_EQ(o->FilterCount(), spec.filters.size());
    for (size_t i = 0; i < spec.filters.size(); ++i) { // both in name order
        const Vorn::PlayNowFilter& f = o->FilterAt(i);
        EXPECT_EQ(std::string(f.GetName()), spec.filters[i].name);
        EXPECT_EQ(std::string(f.GetMatchingGameAttrib()), spec.filters[i].matchingAttribute);
        std::vector<std::string> possible, values;
        for (size_t v = 0; v < f.PossibleValues().Count(); ++v)
            possible.emplace_back(f.PossibleValues().At(v));
        for (size_t v = 0; v < f.Values().Count(); ++v)
            values.emplace_back(f.Values().At(v));
        EXPECT_EQ(possible, spec.filters[i].possibleValues);
        EXPECT_EQ(values, spec.filters[i].defaultValues);
    }
    ASSERT_EQ(o->IntegerPreferenceCount(), spec.integerPreferences.size());
    for (size_t i = 0; i < spec.integerPreferences.size(); ++i) {
        const Vorn::PlayNowIntegerPreference& p = o->IntegerPreferenceAt(i);
        EXPECT_EQ(std::string(p.GetName()), spec.integerPreferences[i].name);
        EXPECT_EQ(p.GetWeight(), spec.integerPreferences[i].weight);
        EXPECT_EQ(p.GetScale(), spec.integerPreferences[i].scale);
        EXPECT_EQ(p.GetValue(), spec.integerPreferences[i].defaultValue);
    }
    // The options go before the allocator is shut down.
    Vorn::PlayNowOptions::Destroy(o);
    if (made)
        Vorn::Allocator::Shutdown();
}

} // namespace
