// The world map's small texts: story descriptions, data-sheet labels and distances, the popup
// point answer and the leaderboard attachment lines.
#include "game/core/math/bRandom.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/worldmap/FEWorldMapFeatured.h"
#include "game/frontend/worldmap/WorldMapText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(WorldMapText, StoryDescriptionKeysFollowTheEventNumbers)
{
    // wellFormed and key are separate answers: "E003" has the right shape but no description, so
    // it is accepted with key 0, while "E02" is refused.
    struct Case {
        const char* id;
        bool wellFormed;
        uint32_t key;
    };
    // The letter may be of either case, and exactly three digits must follow. The last case
    // expects 0x7408318C + 132 + 1 = 0x74083211, so its key is found by arithmetic on the first
    // one.
    const Case cases[] = {
        {"E002", true, 0x7408318Cu}, {"e002", true, 0x7408318Cu}, {"E071", true, 0x74083194u},
        {"E120", true, 0x740831ACu}, {"E003", true, 0u},          {"E02", false, 0u},
        {"F002", false, 0u},         {"E00x", false, 0u},         {"E0020", false, 0u},
        {"E700", true, 0x7408318Cu + 33u * 4u + 2u - 1u},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that an expected 0 proves the function wrote the key, also when it
        // refuses the id.
        uint32_t key = 1;
        EXPECT_EQ(FE::StoryDescriptionKey(c.id, key), c.wellFormed) << c.id;
        EXPECT_EQ(key, c.key) << c.id;
    }
    EXPECT_STREQ(FE::GetStoryDescription("E02"), "");
    EXPECT_STREQ(FE::GetStoryDescription(nullptr), "");
    // An unknown number localises key 0: the localiser's fallback.
    EXPECT_STREQ(FE::GetStoryDescription("E003"), FELocalizer::GetString(0));
}

TEST(WorldMapText, DistanceRowInKilometresOrMiles)
{
    char text[64];
    // The last argument picks the unit: 1 for kilometres, 0 for miles. 5250 m is 5.25 km and shows
    // as 5.2; the same distance is about 3.26 miles and shows as 3.2, where rounding would give
    // 3.3.
    FE::FormatDataSheetDistance(text, sizeof text, 5250.0f, 1);
    EXPECT_EQ(std::strncmp(text, "5.2 ", 4), 0) << text;
    // The number takes four characters with its space, so the localised unit begins at offset 4. A
    // distance of 10 or more would shift it.
    EXPECT_STREQ(text + 4, FELocalizer::GetString(0x61279603u));
    FE::FormatDataSheetDistance(text, sizeof text, 5250.0f, 0);
    EXPECT_EQ(std::strncmp(text, "3.2 ", 4), 0) << text;
    EXPECT_STREQ(text + 4, FELocalizer::GetString(0x49870DB2u));
    FE::FormatDataSheetDistance(text, sizeof text, 5299.0f, 1); // truncated to 100 m
    EXPECT_EQ(std::strncmp(text, "5.2 ", 4), 0) << text;
}

TEST(WorldMapText, DataSheetLabels)
{
    EXPECT_STREQ(FE::GetDataSheetLabel(99), "UNRECOGNIZED TYPE");
    // 14 gives an empty label, which is different from the fallback text for a number that is not
    // recognised.
    EXPECT_STREQ(FE::GetDataSheetLabel(14), "");
    bool known = false;
    EXPECT_EQ(FE::DataSheetLabelKey(10, known), 0xAB374A27u);
    EXPECT_TRUE(known);
}

TEST(WorldMapText, EventInfoPointAnswer)
{
    struct Case {
        const char* answer;
        float x, y;
    };
    // A good answer is shifted by (-130, -160): "500:400" becomes (370, 240). Anything else gives
    // the default (250, 100) for both axes; "500" does not keep its x, and a second colon spoils
    // the whole answer.
    const Case cases[] = {
        {"500:400", 370, 240}, {"500.5:160", 370.5f, 0}, {"500", 250, 100},
        {"a:b", 250, 100},     {"1:2:3", 250, 100},      {"", 250, 100},
    };
    for (const Case& c : cases) {
        // The zeros differ from the default point, so a bad answer has to write the default and
        // cannot simply leave the outputs alone.
        float x = 0, y = 0;
        FE::ParseEventInfoXY(c.answer, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.answer;
        EXPECT_FLOAT_EQ(y, c.y) << c.answer;
    }
}

TEST(WorldMapText, AttachmentFieldLines)
{
    DavozOzidorOdedez text;
    text.AddField("cts", 255, "0x%X");
    ASSERT_EQ(text.LineCount(), 1u);
    EXPECT_STREQ(text.Line(0), "cts:\t0xFF\n");
    // A format that is not one integer conversion writes the value plainly.
    text.AddField("n", 7, "%s");
    EXPECT_STREQ(text.Line(1), "n:\t7\n");
    // Long names are cut so the line holds at most 98 characters before its newline.
    const std::string name(150, 'a');
    text.AddField(name.c_str(), 1, "%d");
    // An assertion, because the next line reads index 98 and needs the string to be that long.
    ASSERT_EQ(std::strlen(text.Line(2)), 99u);
    EXPECT_EQ(text.Line(2)[98], '\n');
    // A long value after a short name is cut the same way.
    text.AddField("v", 1, "%090d");
    ASSERT_EQ(std::strlen(text.Line(3)), 94u);
    // The name and the separator take 97 of the 98 characters, so one is left for the value: the
    // minus sign. The newline survives the cut.
    text.AddField(std::string(95, 'b').c_str(), -1234567, "%d");
    ASSERT_EQ(std::strlen(text.Line(4)), 99u);
    EXPECT_EQ(std::string(text.Line(4)).substr(95, 4), ":\t-\n");
    // Five lines exist, 0 to 4. An index past them gives an empty string, not a null pointer.
    EXPECT_STREQ(text.Line(5), "");
}

// The featured row follows the algorithm: a first draw of 1 gives row 0 or 1 at any level.
TEST(WorldMapFeatured, RowsFollowTheCareerLevelAndTheRandomStream)
{
    // The seed is global, so it is saved here and restored at the end to keep other tests
    // independent of this loop.
    const uint32_t savedSeed = bGetRandomSeed();
    for (uint32_t seed = 1; seed < 400; ++seed) {
        for (float level : {0.5f, 2.0f, 4.0f, 7.0f, 8.2f, 12.0f, 14.0f, 17.0f, 19.0f}) {
            bSetRandomSeed(seed);
            // Replays the draws on a private copy of the seed: first from 2, then from 4. The
            // expectations hold only while ChooseFeaturedRow draws in that order, so an extra draw
            // in it breaks the test.
            uint32_t s = seed;
            const int first = bRandomWithSeed(2, &s);
            const int row = FE::ChooseFeaturedRow(level);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, FE::kFeaturedRows);
            ASSERT_NE(row, 7);
            const int v = int(level);
            // The level is cut to a whole number, so 0.5 counts as 0. The second draw gives row 0
            // for an even result and row 1 for an odd one. Levels without a branch here, such as
            // 8.2 or 12, get only the range checks.
            if (first == 1 || v <= 1 || v == 3 || v > 18) {
                const int second = bRandomWithSeed(4, &s);
                EXPECT_EQ(row, second % 2) << seed << " " << level;
            } else if (v == 7) {
                EXPECT_EQ(row, 8);
            } else if (v == 4) {
                EXPECT_EQ(row, 0);
            }
        }
    }
    FE::MHubEventStart message;
    message.eventIndex = 7;
    // Reads the message as 32-bit words to hold its memory layout: the event index must sit in
    // word 4, at byte 16. Moving or adding a field before it breaks this.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&message);
    EXPECT_EQ(words[0], 0xC3D0D13Bu);
    EXPECT_EQ(words[2], 20u);
    EXPECT_EQ(words[4], 7u);
    bSetRandomSeed(savedSeed);
}
