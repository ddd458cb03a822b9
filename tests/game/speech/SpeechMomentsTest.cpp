/*
 * Checks which moment ids give a line and which give none, and the two parameters of each line.
 */
#include "game/speech/SpeechMoments.h"

#include <gtest/gtest.h>

TEST(SpeechMoments, MomentIdsMapToTheirLines)
{
    struct Case {
        int32_t id;
        const char* line;
    };
    // Most ids sit at the edges of a run: 266 to 305 count up from M01, so 305 gives 305 - 265 =
    // M40.
    const Case cases[] = {{265, nullptr}, {266, "M01"},   {305, "M40"},   {306, nullptr}, {307, nullptr},
                          {308, "VO_A"},  {313, "VO_F"},  {314, nullptr}, {380, nullptr}, {381, "M00_A"},
                          {386, "M00_F"}, {387, nullptr}, {388, "M00_G"}, {394, "M00_M"}, {397, "M00_P"},
                          {398, nullptr}};
    for (const Case& c : cases) {
        const Speech::MomentLine line = Speech::MomentLineFor(c.id, 7);
        if (!c.line) {
            EXPECT_EQ(line.event, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(line.event, nullptr) << c.id;
        EXPECT_STREQ(line.event, c.line);
        // Among these ids 394 alone has its two parameters swapped.
        const uint32_t first = c.id == 394 ? 7u : 11u, second = c.id == 394 ? 11u : 7u;
        EXPECT_EQ(line.parameters[0], first) << c.id;
        EXPECT_EQ(line.parameters[1], second) << c.id;
    }
}
