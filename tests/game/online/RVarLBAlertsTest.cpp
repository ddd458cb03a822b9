// The leaderboard reporter's alerts: which alert a statistic sends, and which friends a new score
// beats.
#include "game/online/RVarRank.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RVarLBAlerts, EachStatisticChoosesItsAlertAndValues)
{
    const struct {
        int index;
        int32_t kind, subKind;
        bool sends;
        uint32_t key;
        std::vector<uint32_t> values;
    } cases[] = {
        {22, 3, 0, true, 0xD95DDBE1u, {0x1234u, 0xE7AADBFBu}},
        {22, 4, 0, true, 0xD95DDBE1u, {0x1234u, 0x804AE1CBu}},
        {22, 10, 0, true, 0xD95DDBE1u, {0x1234u, 0xA564EE3Bu}},
        {22, 11, 0, true, 0xD95DDBE1u, {0x1234u, 0x531528D2u}},
        {22, 9, 1, true, 0xD95DDBE1u, {0x1234u, 0x086B947Du}},
        {22, 9, 3, true, 0xD95DDBE1u, {0x1234u, 0x440A8480u}},
        {22, 9, 7, true, 0xD95DDBE1u, {0x1234u, 0x9C0B62E0u}},
        {22, 5, 0, true, 0xD95DDBE1u, {0x1234u, 0x5C3E78CEu}},
        {23, 0, 0, true, 0x6A9507D3u, {}},
        {24, 0, 0, true, 0xC0EE6D2Cu, {}},
        {27, 0, 0, true, 0x9BE43029u, {}},
        {28, 0, 0, true, 0x37812B25u, {}},
        {31, 0, 0, true, 0x15B2D60Bu, {0x1234u}},
        {32, 0, 0, true, 0x875346CCu, {0x1234u}},
        {33, 0, 0, true, 0xEE12FDE9u, {0x1234u}},
        {25, 0, 0, false, 0, {}},
        {0, 0, 0, false, 0, {}},
    };
    for (const auto& c : cases) {
        int32_t key = 0, values[RVarLBReporter::kMaxAlertValues] = {};
        int count = -1;
        ASSERT_EQ(RVarLBReporter::ChooseAlert(c.index, 0x1234u, c.kind, c.subKind, &key, values, &count), c.sends)
            << c.index;
        if (!c.sends)
            continue;
        EXPECT_EQ(uint32_t(key), c.key) << c.index;
        ASSERT_EQ(count, int(c.values.size())) << c.index;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(uint32_t(values[i]), c.values[size_t(i)]) << c.index << " value " << i;
    }
}

TEST(RVarLBAlerts, OnlyEntriesAboveTheLocalUserThatScoreWorseAreBeaten)
{
    std::vector<RVarRankRequest::Result> board(5);
    const float scores[] = {90.0f, 80.0f, 70.0f, 60.0f, 50.0f};
    const int64_t ids[] = {11, 12, 13, 1, 14}; // the local user (1) is fourth
    for (size_t i = 0; i < board.size(); ++i) {
        board[i].score = scores[i];
        board[i].userId = ids[i];
    }
    // A higher score beats the two friends at 80 and 70; the one below the user is never counted.
    EXPECT_EQ(RVarLBReporter::BeatenEntries(board.data(), 5, 1, 23, 85.0f), (std::vector<int>{1, 2}));
    // Index 22 ranks a lower value first: a new 75 beats those at 90 and 80.
    EXPECT_EQ(RVarLBReporter::BeatenEntries(board.data(), 5, 1, 22, 75.0f), (std::vector<int>{0, 1}));
    EXPECT_TRUE(RVarLBReporter::BeatenEntries(board.data(), 5, 1, 23, 70.0f).empty()) << "a tie beats nobody";
    EXPECT_TRUE(RVarLBReporter::BeatenEntries(board.data(), 0, 1, 23, 999.0f).empty());
}

} // namespace
