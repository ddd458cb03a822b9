// The leaderboard screen: switching leaderboards wraps both ways, rebuilds the rows of the new
// leaderboard's race type (unless the mode is 1) and refreshes the headings and filters, refuses
// without a current leaderboard; the rows skip hidden and the three fixed events (mode 0), take
// only flagged events of race type 3 (mode 1) or none (mode 2); the filters wrap and keep the
// pairs the ranking service accepts.
#include "game/frontend/garage/FELeaderboardScreen.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "tests/game/frontend/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the event source. Tests change its public events and mode in place, and the screen
// sees the change the next time it builds its rows.
class LbEvents : public FE::ILeaderboardEvents {
public:
    std::vector<Event> Events() override { return events; }
    // The low byte of the key times ten, so each row's value can be worked out from its key: 0x102
    // gives 2 * 10 = 20.
    int32_t BestValue(uint32_t eventKey) override { return int32_t(eventKey & 0xFF) * 10; }
    std::string EventName(uint32_t) override { return "event"; }
    int32_t Mode() override { return mode; }
    // The third field marks a hidden event and the fourth a flagged one. In mode 0, race type 1
    // leaves 0x101 and 0x105, and race type 3 leaves 0x102 and 0x106.
    std::vector<Event> events = {
        {0x101, 1, false, false}, {0x102, 3, false, true}, {0x418041FE, 1, false, false},
        {0x104, 1, true, false},  {0x105, 1, false, false}, {0x106, 3, false, false},
    };
    int32_t mode = 0;
};

class LbFlow : public FEStateManager {
public:
    void Start() override { PushScreenWithState(FE::FELeaderboardScreen::kScreenId, 0, -1); }
};

class GarageLeaderboard : public FrameworkFixture {
protected:
    // The fake source goes in before the screen is pushed. The frames let the queued push run,
    // because until then there is no screen to fetch.
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::RegisterGarageScreens();
        previous = FE::SetLeaderboardEvents(&events);
        FEManager::GetOrCreate().PushChildManager(new LbFlow(), 0);
        Frames(FEManager::GetOrCreate(), 4);
        screen = FE::FELeaderboardScreen::Get();
    }
    // The screens go while the fake source is still installed. The earlier source must be back
    // before the fixture, which owns the fake, is destroyed.
    void TearDown() override
    {
        FEManager::Destroy();
        FE::SetLeaderboardEvents(previous);
        FrameworkFixture::TearDown();
    }
    // The dot and the opening bracket fix both ends of the name, so a longer function name
    // containing it is not counted.
    int Count(const std::string& function) const
    {
        int n = 0;
        for (const std::string& call : movie.calls)
            n += call.find("." + function + "(") != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<uint32_t> RowKeys() const
    {
        std::vector<uint32_t> keys;
        for (const FE::LeaderboardRow& row : screen->Rows())
            keys.push_back(row.eventKey);
        return keys;
    }
    LbEvents events;
    FE::ILeaderboardEvents* previous = nullptr;
    FE::FELeaderboardScreen* screen = nullptr;
};

} // namespace

TEST_F(GarageLeaderboard, SwitchingWrapsRebuildsTheRowsAndRefreshesTheScreen)
{
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->SwitchLeaderboard(1)) << "no leaderboards";
    // Index -1 means a filled list with no current leaderboard, which is refused just like an
    // empty list.
    screen->SetLeaderboards({{1, 0xA1, {}}, {3, 0xA2, {}}, {1, 0xA3, {}}}, -1);
    EXPECT_FALSE(screen->SwitchLeaderboard(1)) << "no current leaderboard";
    EXPECT_EQ(Count("UpdateColumnHeadings"), 0);

    screen->SetLeaderboards({{1, 0xA1, {}}, {3, 0xA2, {}}, {1, 0xA3, {}}}, 0);
    movie.calls.clear();
    ASSERT_TRUE(screen->SwitchLeaderboard(1));
    EXPECT_EQ(screen->CurrentIndex(), 1);
    // Mode 0 ignores the flag: 0x102 has it and 0x106 does not, yet both are rows.
    EXPECT_EQ(RowKeys(), (std::vector<uint32_t>{0x102, 0x106}));
    EXPECT_EQ(screen->Rows()[0].bestValue, 20);
    EXPECT_EQ(Count("UpdateColumnHeadings"), 1);
    EXPECT_EQ(Count("UpdateAutoSizeFilters"), 1) << "an empty filter list: only the closing call";

    screen->SetFilterList({0x11, 0x22});
    movie.calls.clear();
    ASSERT_TRUE(screen->SwitchLeaderboard(-1));
    EXPECT_EQ(screen->CurrentIndex(), 0);
    EXPECT_EQ(RowKeys(), (std::vector<uint32_t>{0x101, 0x105})) << "the fixed and the hidden events are skipped";
    // A filter list that is not empty adds one call to the closing one, not one for each of its
    // two entries.
    EXPECT_EQ(Count("UpdateAutoSizeFilters"), 2);
    ASSERT_TRUE(screen->SwitchLeaderboard(-1));
    EXPECT_EQ(screen->CurrentIndex(), 2) << "below the first: the last";

    // With no events left a rebuild would give no rows, so the two rows still present below prove
    // that none ran.
    events.events.clear();
    movie.calls.clear();
    ASSERT_TRUE(screen->SwitchLeaderboard(0));
    EXPECT_EQ(screen->CurrentIndex(), 2);
    EXPECT_EQ(screen->Rows().size(), 2u) << "direction 0 rebuilds nothing";
    EXPECT_EQ(Count("UpdateColumnHeadings"), 0);
    EXPECT_EQ(Count("UpdateAutoSizeFilters"), 1);
}

TEST_F(GarageLeaderboard, TheModesChooseTheRows)
{
    ASSERT_NE(screen, nullptr);
    screen->SetLeaderboards({{1, 0xA1, {}}, {3, 0xA2, {}}}, 0);
    events.mode = 1;
    // The current leaderboard has race type 1, yet the row has type 3: mode 1 does not follow the
    // leaderboard's type. 0x106 has type 3 but no flag.
    EXPECT_EQ(screen->BuildRows(), 1);
    EXPECT_EQ(RowKeys(), std::vector<uint32_t>{0x102}) << "flagged events of race type 3";
    // This event would also qualify, so a rebuild during the switch would show two keys.
    events.events.push_back({0x107, 3, false, true});
    ASSERT_TRUE(screen->SwitchLeaderboard(1));
    EXPECT_EQ(RowKeys(), std::vector<uint32_t>{0x102}) << "mode 1 keeps its rows on a switch";
    events.mode = 2;
    EXPECT_EQ(screen->BuildRows(), 0);
    EXPECT_TRUE(screen->Rows().empty());
}

TEST_F(GarageLeaderboard, TheFiltersWrapAndKeepAcceptedPairs)
{
    ASSERT_NE(screen, nullptr);
    screen->ChangeThirdFilter(-1);
    EXPECT_EQ(screen->ThirdFilter(), 3) << "below the first: the last (value 1, allowed with value 0)";
    // Filters hold indexes, which differ from the values they stand for: second index 1 carries
    // value 2, and third index 3 carries value 1.
    screen->ChangeSecondFilter(1);
    EXPECT_EQ(screen->SecondFilter(), 1);
    EXPECT_EQ(screen->ThirdFilter(), 0) << "value 2 with value 1 is not accepted";
    screen->ChangeThirdFilter(-1);
    EXPECT_EQ(screen->ThirdFilter(), 0) << "value 1 again refused";
    screen->ChangeThirdFilter(2);
    EXPECT_EQ(screen->ThirdFilter(), 2);
    screen->ChangeSecondFilter(1);
    EXPECT_EQ(screen->SecondFilter(), 0) << "above the last: the first";
    EXPECT_EQ(screen->ThirdFilter(), 2);
}
