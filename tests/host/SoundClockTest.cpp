#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/SoundOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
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

// An output whose pass takes the output's own lock, as the audio core's pass takes its API lock.
struct LockingOutput {
    std::mutex outputLock;
    std::atomic<bool> inPass{false};
    std::vector<int> holds; // +1 held, -1 let go, in order
    int passes = 0;
};

void LockingPass(void* context)
{
    auto* output = static_cast<LockingOutput*>(context);
    output->inPass.store(true);
    std::lock_guard<std::mutex> lock(output->outputLock);
    ++output->passes;
}

void HoldLockingOutput(void* context, bool hold) { static_cast<LockingOutput*>(context)->holds.push_back(hold ? 1 : -1); }

// The output detaches under its own lock (its release runs inside its command step) on one thread
// while the clock's step on another waits in the pass for that lock: the detach does not wait for
// the pass, so both finish (the clock's lock held across the pass deadlocked the two). The pass's
// context is held across the pass: let go only after it, though detached meanwhile.
TEST_F(SoundClockTest, AnOutputDetachesUnderItsOwnLockWhileAStepWaitsForThatLockInItsPass)
{
    host::SetSoundClockStepped(true);
    LockingOutput output;
    ASSERT_TRUE(host::AttachSoundClockPass(&LockingPass, &output, &HoldLockingOutput));
    std::unique_lock<std::mutex> held(output.outputLock);
    auto stepDone = std::make_shared<std::promise<void>>();
    std::future<void> stepped = stepDone->get_future();
    std::thread([stepDone] {
        host::AdvanceSoundClock(16666667);
        stepDone->set_value();
    }).detach();
    while (!output.inPass.load())
        std::this_thread::yield();
    auto detachDone = std::make_shared<std::promise<void>>();
    std::future<void> detached = detachDone->get_future();
    std::thread([&output, detachDone] {
        host::DetachSoundClockPass(&output);
        detachDone->set_value();
    }).detach();
    // Far above the time either takes; a deadlock never ends.
    const bool detachEnded = detached.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.unlock();
    ASSERT_TRUE(detachEnded) << "the detach waited for the pass, which waits for the output's lock";
    ASSERT_EQ(stepped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(host::HasSoundClockPass());
    EXPECT_EQ(output.passes, 1);
    EXPECT_EQ(output.holds, (std::vector<int>{1, -1}));
    host::AdvanceSoundClock(16666667); // detached: no pass, no hold
    EXPECT_EQ(output.passes, 1);
    EXPECT_EQ(output.holds.size(), 2u);
}

} // namespace
