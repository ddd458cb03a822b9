// Road searches allocate nothing once warm (the first search on a thread sizes the buffer for the
// candidate ids).
//
// This file is the one source of ai_tests that installs the counting allocator: every heap
// allocation of the program is counted, and a program may replace the allocation functions once.
#include "AICityTestSupport.h"

#include "game/ai/AIRoadFinder.h"

#include <gtest/gtest.h>

#include "tests/support/CountingAllocator.h"

TEST(AIRoadFinderAllocation, SearchesAllocateNothingOnceWarm)
{
    aitest::SmallCityScope city;
    const struct {
        bVector3 start, direction;
        float nearDistance, farDistance;
    } searches[] = {
        {{40.0f, 0.0f, -1.75f}, {1.0f, 0.0f, 0.0f}, 10.0f, 90.0f},
        {{120.0f, 0.0f, -1.75f}, {1.0f, 0.0f, 0.0f}, 10.0f, 60.0f},
        {{150.0f, 8.0f, 48.25f}, {1.0f, 0.0f, 0.0f}, 10.0f, 30.0f},
        {{city.ids.hubX + 10.0f, 0.0f, city.ids.hubZ + 1.75f}, {-1.0f, 0.0f, 0.0f}, 10.0f, 50.0f},
        {{city.ids.hubX + 10.0f, 0.0f, city.ids.hubZ + 1.75f}, {-1.0f, 0.0f, 0.0f}, 10.0f, 100.0f},
        {{5000.0f, 0.0f, 5000.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, 90.0f},
    };
    AIRoadFinder warm(false);
    ASSERT_TRUE(warm.Search(searches[0].start, searches[0].direction, 10.0f, 90.0f, -1, true));

    const int64_t before = gAllocations.load();
    int found = 0;
    for (int round = 0; round < 20; ++round)
        for (const auto& s : searches) {
            AIRoadFinder finder(round % 2 == 1);
            found += finder.Search(s.start, s.direction, s.nearDistance, s.farDistance, int16_t(city.ids.ab), true);
        }
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_GT(found, 0);
}
