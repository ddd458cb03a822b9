#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/SoundOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct SoundClockTest : ::testing::Test {
    void SetUp() override { host::UseManualClock(7000000000ull); }
    void TearDown() override
    {
        host::DetachSoundClockPass(this);
        host::SetSoundClockStepped(false);
        host::SetClockSource(nullptr);
    }
    // What each pass saw: the clock's time when it ran.
    std::vector<uint64_t> passes;
    // When set, the pass steps the clock itself (as a wait inside the output would).
    uint64_t nestedStep = 0;
};

void RecordSoundClockPass(void* context)
{
    auto* test = static_cast<SoundClockTest*>(context);
    test->passes.push_back(host::SoundClockNanoseconds());
    if (test->nestedStep)
        host::AdvanceSoundClock(test->nestedStep);
}

TEST_F(SoundClockTest, UnsteppedTheSoundClockIsTheProgramsClockAndStepsDoNothing)
{
    ASSERT_TRUE(host::AttachSoundClockPass(&RecordSoundClockPass, this));
    EXPECT_EQ(host::SoundClockNanoseconds(), 7000000000ull);
    EXPECT_EQ(host::SoundClockTickCountMs(), host::TickCountMs());
    host::AdvanceSoundClock(16666667);
    host::AdvanceManualClock(5000000);
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(host::SoundClockNanoseconds(), 7005000000ull);
}

TEST_F(SoundClockTest, EachStepRunsThePassOnceAtTheNewTimeWhateverTheProgramsClockDoes)
{
    host::SetSoundClockStepped(true);
    ASSERT_TRUE(host::AttachSoundClockPass(&RecordSoundClockPass, this));
    EXPECT_EQ(host::SoundClockNanoseconds(), 0u);
    for (int i = 0; i < 3; ++i) {
        host::AdvanceManualClock(1000000000ull); // the machine's time does not reach the sound
        host::AdvanceSoundClock(16666667);
    }
    EXPECT_EQ(passes, (std::vector<uint64_t>{16666667, 33333334, 50000001}));
    EXPECT_EQ(host::SoundClockTickCountMs(), 50u);
    // A step inside a pass moves the clock but runs no pass of its own.
    nestedStep = 1000000;
    host::AdvanceSoundClock(10000000);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[3], 60000001u);
    EXPECT_EQ(host::SoundClockNanoseconds(), 61000001u);
}

TEST_F(SoundClockTest, OneOutputAtATimeAndOnlyItsOwnDetachLetsItGo)
{
    host::SetSoundClockStepped(true);
    int other = 0;
    ASSERT_TRUE(host::AttachSoundClockPass(&RecordSoundClockPass, this));
    EXPECT_FALSE(host::AttachSoundClockPass(&RecordSoundClockPass, &other));
    EXPECT_FALSE(host::AttachSoundClockPass(nullptr, &other));
    host::DetachSoundClockPass(&other);
    EXPECT_TRUE(host::HasSoundClockPass());
    host::AdvanceSoundClock(1000);
    EXPECT_EQ(passes.size(), 1u);
    host::DetachSoundClockPass(this);
    EXPECT_FALSE(host::HasSoundClockPass());
    host::AdvanceSoundClock(1000);
    EXPECT_EQ(passes.size(), 1u);
    EXPECT_EQ(host::SoundClockNanoseconds(), 2000u);
}

TEST_F(SoundClockTest, AWaitOnTheOutputsThreadIsSoundTimeAndAnotherThreadsWaitIsNot)
{
    host::SetSoundClockStepped(true);
    ASSERT_TRUE(host::AttachSoundClockPass(&RecordSoundClockPass, this));
    // Were this a real sleep the test would take minutes.
    host::SleepOnSoundClock(120000);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0], 120000000000ull);
    std::thread other([] { host::SleepOnSoundClock(1); });
    other.join();
    EXPECT_EQ(passes.size(), 1u);
    EXPECT_EQ(host::SoundClockNanoseconds(), 120000000000ull);
}

TEST_F(SoundClockTest, TheClockDevicePlaysExactlyTheSteppedTime)
{
    host::SetSoundClockStepped(true);
    host::ClockSoundDeviceOptions::Counters counters;
    host::ClockSoundDeviceOptions options;
    options.counters = &counters;
    std::unique_ptr<host::SoundDevice> device(host::CreateClockSoundDevice(options));
    host::WaveFormat format;
    std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(format, 24000 * 4));
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(ring->Play());
    host::AdvanceManualClock(3000000000ull);
    uint32_t play = 1, write = 1;
    ring->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    for (int i = 0; i < 6; ++i)
        host::AdvanceSoundClock(16666667); // 1/60 s: 800 frames at 48 kHz
    ring->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4800u * 4);
    EXPECT_EQ(write, (4800u + 480u) * 4);
    EXPECT_EQ(counters.framesPlayed, 4800u);
}

// The seconds the playing clock device has played follow the stepped clock from its Play; none
// plays before Play or once its buffer is gone.
TEST_F(SoundClockTest, TheClockDeviceSaysHowLongItHasPlayed)
{
    host::SetSoundClockStepped(true);
    EXPECT_EQ(host::ClockDevicePlayedSeconds(), -1.0);
    host::AdvanceSoundClock(500000000);
    host::ClockSoundDeviceOptions options;
    std::unique_ptr<host::SoundDevice> device(host::CreateClockSoundDevice(options));
    std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(host::WaveFormat{}, 24000 * 4));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(host::ClockDevicePlayedSeconds(), -1.0);
    ASSERT_TRUE(ring->Play());
    EXPECT_EQ(host::ClockDevicePlayedSeconds(), 0.0);
    for (int i = 0; i < 3; ++i)
        host::AdvanceSoundClock(250000000);
    EXPECT_NEAR(host::ClockDevicePlayedSeconds(), 0.75, 1e-9);
    ring.reset();
    EXPECT_EQ(host::ClockDevicePlayedSeconds(), -1.0);
}

} // namespace
