// The quick-race map's online standings: when ranking starts, which icon is asked for first
// (the hovered one, then those on screen, then the rest, never a story event), and what a rank
// list makes of an icon (the player's own best, a friend's, or nothing without rows).
#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/frontend/worldmap/WorldMapStandings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class StandingsRecordingCache : public FE::IWorldMapRankCache {
public:
    bool IsLoggedIn() override { return loggedIn; }
    std::string PlayerName() override { return "me"; }
    void RequestRanks(int32_t list, const char* key, FE::WorldMapStandings*) override
    {
        requests.push_back(std::to_string(list) + " " + key);
    }
    bool loggedIn = true;
    std::vector<std::string> requests;
};

class StandingsFixture : public ::testing::Test {
protected:
    void SetUp() override { FE::SetWorldMapRankCache(&cache); }
    void TearDown() override { FE::SetWorldMapRankCache(nullptr); }
    FE::MoxMapItem* Icon(int32_t kind, float x, uint32_t key)
    {
        owned.emplace_back(FE::CreateEventIcon(kind, FE::MapClip{}, FE::MapPoint{}, FE::MapPoint{x, 300.0f},
                                               FE::MapPoint{}, 0.0f, true, 0, key));
        icons.push_back(owned.back().get());
        return owned.back().get();
    }
    void Attach() { standings.Attach(&icons, &hovered, &width); }

    StandingsRecordingCache cache;
    std::vector<std::unique_ptr<FE::MoxMapItem>> owned;
    std::vector<FE::MoxMapItem*> icons;
    FE::MoxMapItem* hovered = nullptr;
    float width = 1280.0f;
    FE::WorldMapStandings standings;
};

} // namespace

TEST_F(StandingsFixture, RankingStartsOnlyOnTheQuickRaceMapWhileLoggedInAndOnce)
{
    Icon(0, 100.0f, 0xAB);
    Attach();
    standings.Start(true, false); // career mode
    EXPECT_TRUE(cache.requests.empty());
    cache.loggedIn = false;
    standings.Start(true, true);
    EXPECT_TRUE(cache.requests.empty());
    standings.Start(false, true); // no world-map flow
    cache.loggedIn = true;
    EXPECT_TRUE(cache.requests.empty());
    standings.Start(true, true); // a later start that finds the player logged in
    EXPECT_EQ(cache.requests, (std::vector<std::string>{"22 AB"}));
    standings.Start(true, true); // at most once per screen
    EXPECT_EQ(cache.requests.size(), 1u);
}

TEST_F(StandingsFixture, TheHoveredIconFirstThenThoseOnScreenThenTheRestNeverAStoryEvent)
{
    Icon(1, -500.0f, 0x1);             // off screen
    Icon(10, 200.0f, 0x2);             // story event: never
    Icon(0, 300.0f, 0x3);              // on screen
    FE::MoxMapItem* cursor = Icon(2, 2000.0f, 0x4); // off screen, under the cursor
    Icon(4, 400.0f, 0x5);              // on screen
    hovered = cursor;
    Attach();
    standings.Start(true, true);
    for (int i = 0; i < 6 && standings.RankedIcon() != nullptr; ++i)
        standings.OnRanksReceived({}); // no rows: ranked without a standing
    EXPECT_EQ(cache.requests, (std::vector<std::string>{"22 4", "22 3", "22 5", "22 1"}));
    EXPECT_TRUE(standings.Done());
    EXPECT_EQ(standings.RankedIcon(), nullptr);
}

TEST_F(StandingsFixture, ARequestThatEndsWithoutAListMovesOnToTheNextIcon)
{
    Icon(0, 100.0f, 0xA);
    Icon(0, 200.0f, 0xB);
    hovered = icons[0];
    Attach();
    standings.Start(true, true);
    standings.OnRankRequestEnded();
    standings.OnRankRequestEnded();
    EXPECT_EQ(cache.requests, (std::vector<std::string>{"22 A", "22 B"}));
    EXPECT_TRUE(standings.Done());
}

TEST_F(StandingsFixture, AListGivesThePlayersBestOrTheFriendLeadersStanding)
{
    auto apply = [&](const std::vector<FE::RankRow>& rows) {
        auto* icon = static_cast<FE::MoxMapEventItem*>(Icon(0, 100.0f, 0x9));
        const bool applied = FE::WorldMapStandings::ApplyStanding(rows, icon, "me");
        EXPECT_TRUE(icon->ranked);
        return std::make_pair(applied, icon);
    };
    // The player holds the best time.
    auto [a1, mine] = apply({{"friend", 2, 65.0f}, {"me", 1, 61.5f}});
    EXPECT_TRUE(a1);
    EXPECT_TRUE(mine->holderIsPlayer);
    EXPECT_STREQ(mine->recordHolder, "me");
    EXPECT_EQ(mine->stateFlags & 0x60, 0x40);
    // A friend is faster.
    auto [a2, theirs] = apply({{"friend", 1, 58.0f}, {"me", 2, 61.5f}});
    EXPECT_TRUE(a2);
    EXPECT_FALSE(theirs->holderIsPlayer);
    EXPECT_STREQ(theirs->recordHolder, "friend");
    EXPECT_EQ(theirs->stateFlags & 0x60, 0x20);
    EXPECT_STRNE(theirs->recordTimeText, theirs->ownTimeText);
    // A player with no time of their own gets the leader's standing, even with a row of time 0.
    auto [a3, none] = apply({{"me", 1, 0.0f}, {"friend", 1, 70.0f}});
    EXPECT_TRUE(a3);
    EXPECT_FALSE(none->holderIsPlayer);
    EXPECT_STREQ(none->recordHolder, "friend");
    // No rows: ranked, no standing.
    auto [a4, empty] = apply({});
    EXPECT_FALSE(a4);
    EXPECT_FALSE(empty->holderIsPlayer);
    EXPECT_EQ(empty->stateFlags & 0x60, 0);
    // An icon already ranked is left alone.
    EXPECT_TRUE(FE::WorldMapStandings::ApplyStanding({{"x", 1, 1.0f}}, empty, "me"));
    EXPECT_EQ(empty->stateFlags & 0x60, 0);
    EXPECT_TRUE(FE::WorldMapStandings::ApplyStanding({}, nullptr, "me"));
}
