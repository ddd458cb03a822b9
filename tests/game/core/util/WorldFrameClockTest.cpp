/*
 * Checks the clock that turns frame times into whole sixtieths of a second, and the small random
 * generator of the simulation. SampleWorldFrameTime stores one pending sample and
 * AdvanceWorldFrameClock consumes it, carrying the unused fraction to the next frame. World time
 * is taken from the simulation time source instead, in 4000 ticks per second. The clock tests
 * share the global gFrameCounter, which the fixture resets.
 */
#include "game/core/util/SimRandom.h"
#include "game/core/util/WorldFrameClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float gSimTime = 0.0f;
float SimTime() { return gSimTime; }

class WorldClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is cleared and the time source installed before ResetGameClocks, which reads
        // the simulation time.
        gFrameCounter = FrameCounterRecord{};
        gSimTime = 12.3456f;
        SetSimulationTimeSource(&SimTime);
        ResetGameClocks();
    }
    void TearDown() override { SetSimulationTimeSource(nullptr); }
};

TEST_F(WorldClock, ResetStartsFromTheSimulationTime)
{
    const FrameCounterRecord& r = gFrameCounter;
    EXPECT_EQ(r.worldTimeTicks, 49382); // round(12.3456 x 4000)
    EXPECT_FLOAT_EQ(r.worldTimeSeconds, 49382 * 0.00025f);
    EXPECT_EQ(r.worldTicks, 1);
    EXPECT_EQ(r.worldTicksCopy, 1);
    EXPECT_EQ(r.advanceCount, 0);
    EXPECT_EQ(r.remainder, 0.0f);
}

TEST_F(WorldClock, SamplesAdvanceWholeSixtiethsAndKeepTheRest)
{
    struct Case {
        float sample;
        int32_t ticks;
        float remainder;
    };
    // 0.05 s is exactly 3 sixtieths. 0.01 s is less than one and is kept whole; the next 0.01 s
    // makes 0.02 s, which gives 1 tick and leaves about 0.0033 s.
    const Case cases[] = {{0.05f, 3, 0.0f}, {0.01f, 0, 0.01f}, {0.01f, 1, 0.02f - 1.0f / 60.0f}};
    // The world tick count starts at 1 after a reset, not 0.
    int32_t total = 1;
    int32_t advances = 0;
    for (const Case& c : cases) {
        gSimTime += c.sample;
        SampleWorldFrameTime(c.sample);
        AdvanceWorldFrameClock();
        total += c.ticks;
        ++advances;
        EXPECT_EQ(gFrameCounter.lastAdvanceTicks, c.ticks) << c.sample;
        EXPECT_EQ(gFrameCounter.worldTicks, total);
        EXPECT_EQ(gFrameCounter.worldTicksCopy, total);
        EXPECT_NEAR(gFrameCounter.remainder, c.remainder, 1e-6f);
        // A sample too short for a tick still counts as an advance.
        EXPECT_EQ(gFrameCounter.advanceCount, advances);
        EXPECT_EQ(gFrameCounter.worldTimeTicks, int32_t(std::lround(double(gSimTime) * 4000.0)));
        EXPECT_EQ(gFrameCounter.sampleTaken, 1);
    }
}

TEST_F(WorldClock, ASecondSampleBeforeTheAdvanceIsIgnored)
{
    SampleWorldFrameTime(0.05f);
    SampleWorldFrameTime(1.0f);
    AdvanceWorldFrameClock();
    // 3 ticks come from the first sample alone; the ignored 1.0 s would have added 60.
    EXPECT_EQ(gFrameCounter.lastAdvanceTicks, 3);
    AdvanceWorldFrameClock(); // nothing pending
    EXPECT_EQ(gFrameCounter.advanceCount, 1);
    SampleWorldFrameTime(0.0f);
    AdvanceWorldFrameClock(); // a zero sample is consumed without advancing
    EXPECT_EQ(gFrameCounter.advanceCount, 1);
    EXPECT_EQ(gFrameCounter.sampleTaken, 1);
}

TEST_F(WorldClock, GameTimeSeconds)
{
    gFrameCounter.gameTimeTicks = 10000;
    EXPECT_FLOAT_EQ(GetGameTimeSeconds(), 2.5f);
}

TEST(SimRandom, Next16KeepsTheLow16BitsAsSeedAndReturnsBits8To23)
{
    SimRandom r;
    r.seed = 1;
    r.multiplier = 0x10001;
    // 1 x 0x10001 is 0x00010001; shifted right by 8 it gives 0x100, or 256, and its low half, 1,
    // becomes the next seed.
    EXPECT_EQ(r.Next16(), 256u);
    EXPECT_EQ(r.product, 0x00010001u);
    EXPECT_EQ(r.seed, 1u);
    EXPECT_EQ(r.calls, 1u);
    r.seed = 0xFFFF;
    r.multiplier = 0xFFFF;
    // The product of the two 0xFFFF values still fits in 32 bits, and the result is 0xFE00.
    EXPECT_EQ(r.Next16(), (0xFFFE0001u >> 8) & 0xFFFFu);
    EXPECT_EQ(r.seed, 0x0001u);
    EXPECT_EQ(r.calls, 2u);
}

} // namespace
