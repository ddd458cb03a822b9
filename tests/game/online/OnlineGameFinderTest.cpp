// The game finder and the tree map: the warm-up listing, one requester at a time, the 10 s
// refresh, the per-race-type totals and games without a race type.
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameFinder.h"

#include <gtest/gtest.h>

namespace {

// Session time in these tests is this counter minus its value when the session starts. It is
// global and outlives a fixture, so SetUp sets it again for each test.
uint32_t gTmTicks = 0;
uint32_t TmTicks() { return gTmTicks; }

struct TmClient : IOnlineConnectionClient {
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return 5; }
    void Connect(int32_t, const char*, const char*) override {}
    void Disconnect(int32_t, const char*) override {}
    void Continue() override {}
};

// Counts the finder's calls and answers none of them: a listing stays open until the test itself
// calls OnListing, which lets the busy and warm-up states be checked in between.
struct TmBrowser : IOnlineGameBrowser {
    int sites = 1;
    int listings = 0;
    int prepared = 0;
    int PingSiteCount() override { return sites; }
    void PreparePingSites() override { ++prepared; }
    void StartFullListing() override { ++listings; }
};

struct TmListener : OnlineTreeMapListener {
    int updates = 0;
    void OnTreeMapUpdated() override { ++updates; }
};

class TreeMapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tick source has to be in place before the session starts, so that the session begins
        // at tick 50 and a tick of 50 + n reads as n ms.
        SetOnlineTickSource(&TmTicks);
        gTmTicks = 50;
        StartOnlineSession();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        ConnectionSys::Get()->Connect();
        ConnectionSys::Get()->CompleteLogin(false);
        ASSERT_TRUE(OnlineGameFinder::Create(&browser));
        EXPECT_EQ(browser.prepared, 1);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of setup, the tree map before the finder it asks for
        // listings. This also runs after tests that made no tree map or have already destroyed the
        // connection.
        DestroyTreeMap();
        OnlineGameFinder::Destroy();
        ConnectionSys::Destroy();
        SetOnlineTickSource(nullptr);
    }
    // The browser's lobby list arrives and the warm-up listing completes.
    void WarmUp()
    {
        OnlineGameFinder::Get()->OnLobbyList(0);
        EXPECT_TRUE(OnlineGameFinder::Get()->IsWarmingUp());
        // An empty listing with a last argument of 0 still counts as complete; the refresh test
        // passes -5 there for a failure.
        OnlineGameFinder::Get()->OnListing(nullptr, 0, 0);
        EXPECT_FALSE(OnlineGameFinder::Get()->IsWarmingUp());
    }
    TmClient client;
    TmBrowser browser;
    TmListener listener;
};

TEST_F(TreeMapFixture, WarmUpListingClearsWhenItCompletes)
{
    OnlineGameFinder& finder = *OnlineGameFinder::Get();
    struct Requester : OnlineGameFinderListener {
        void OnGameList(const OnlineListedGame*, int) override {}
        void OnGameListFailed() override {}
    } requester;
    EXPECT_FALSE(finder.RequestGameList(&requester)); // not ready
    finder.OnLobbyList(0);
    EXPECT_EQ(browser.listings, 1);
    EXPECT_FALSE(finder.RequestGameList(&requester)); // the warm-up runs
    finder.OnListing(nullptr, 0, 0);
    EXPECT_TRUE(finder.RequestGameList(&requester));
    EXPECT_FALSE(finder.RequestGameList(&requester)); // busy
    // One listing for the warm-up and one for the accepted request; the three refused requests
    // started none.
    EXPECT_EQ(browser.listings, 2);
}

TEST_F(TreeMapFixture, RefreshWaitsTenSecondsAndAListener)
{
    WarmUp();
    ASSERT_TRUE(CreateTreeMap());
    EXPECT_EQ(browser.listings, 1); // no listener: nothing asked
    SetTreeMapListener(&listener);
    // Session time 9999, one millisecond short of the wait; setting the listener did not ask for a
    // listing either.
    gTmTicks = 50 + 9999;
    RefreshTreeMap();
    EXPECT_EQ(browser.listings, 1);
    gTmTicks = 50 + 10000;
    RefreshTreeMap();
    EXPECT_EQ(browser.listings, 2);
    EXPECT_TRUE(GetTreeMap()->busy);

    // Race type "1" comes twice and adds up to 2 + 1 = 3. The game with a null race type is left
    // out everywhere, so its 5 is missing from the total of 16.
    const OnlineListedGame games[] = {{"0", 3}, {"1", 2}, {nullptr, 5}, {"2", 4}, {"3", 6}, {"1", 1}};
    OnlineGameFinder::Get()->OnListing(games, 6, 0);
    EXPECT_EQ(listener.updates, 1);
    EXPECT_FALSE(GetTreeMap()->busy);
    const OnlineTreeMapTotals& totals = GetTreeMapTotals();
    EXPECT_EQ(totals.raceType[0], 3);
    EXPECT_EQ(totals.raceType[1], 3);
    EXPECT_EQ(totals.raceType[2], 4);
    EXPECT_EQ(totals.all, 3 + 2 + 4 + 6 + 1); // race type 3 counts in the total only
    // Session time, not the raw tick of 10050.
    EXPECT_EQ(GetTreeMap()->lastRefresh, 10000u);

    // A failed listing also restarts the 10 s wait.
    gTmTicks = 50 + 20000;
    RefreshTreeMap();
    EXPECT_EQ(browser.listings, 3);
    OnlineGameFinder::Get()->OnListing(nullptr, 0, -5);
    EXPECT_FALSE(GetTreeMap()->busy);
    EXPECT_EQ(GetTreeMap()->lastRefresh, 20000u);
    // No time has passed since the failure, so this refresh asks for nothing.
    RefreshTreeMap();
    EXPECT_EQ(browser.listings, 3);
}

TEST_F(TreeMapFixture, NoTreeMapWhileLoggedOut)
{
    // The finder still exists here; the missing connection alone makes the creation fail.
    ConnectionSys::Destroy();
    EXPECT_FALSE(CreateTreeMap());
    EXPECT_EQ(GetTreeMap(), nullptr);
}

} // namespace
