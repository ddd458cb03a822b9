/*
 * Checks the sound devices that play against a clock instead of hardware: one that records to a
 * WAV file and one with configurable limits and speed. Each test creates a device, asks it for a
 * ring buffer, starts it and advances the manual clock, from which the play and write positions
 * follow. Clock, device factory and environment variable are shared by the process, so the fixture
 * puts them back after each test.
 */
#include "host/Clock.h"
#include "host/SoundOutput.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct SoundOutputTest : ::testing::Test {
    // Time stands still until a test advances it, which is why the positions below can be compared
    // exactly.
    void SetUp() override { host::UseManualClock(5000000000ull); }
    void TearDown() override
    {
        host::SetClockSource(nullptr);
        host::SetSoundDeviceFactory(nullptr);
        unsetenv("NIGHTRUN_AUDIO_WAV");
    }
};

// The caller must make sure that four bytes exist at the offset. The top byte is widened first,
// since shifting a value of 128 or more by 24 would not fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(SoundOutputTest, HeadlessByDefaultAndAWavDeviceWhenAsked)
{
    unsetenv("NIGHTRUN_AUDIO_WAV");
    EXPECT_EQ(host::CreateSoundDevice(), nullptr);
    std::string folder = testsupport::MakeTestFolder("sound-output");
    std::string path = folder + "/out.wav";
    setenv("NIGHTRUN_AUDIO_WAV", path.c_str(), 1);
    std::unique_ptr<host::SoundDevice> device(host::CreateSoundDevice());
    ASSERT_NE(device, nullptr);
    host::WaveFormat format;
    format.channels = 2;
    format.sampleRate = 48000;
    // A frame is two 16-bit samples, 4 bytes, so the ring holds 4800 frames, or 100 ms.
    std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(format, 4800 * 4));
    ASSERT_NE(ring, nullptr);
    void *p1, *p2;
    uint32_t b1, b2;
    ASSERT_TRUE(ring->Lock(0, 4800 * 4, &p1, &b1, &p2, &b2));
    auto* samples = static_cast<int16_t*>(p1);
    for (uint32_t i = 0; i < b1 / 2; ++i)
        samples[i] = int16_t(i);
    ring->Unlock(p1, b1, p2, b2);
    ASSERT_TRUE(ring->Play());
    host::AdvanceManualClock(50000000ull); // 50 ms: 2400 frames played
    uint32_t play = 0, write = 0;
    ring->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 2400u * 4);
    // The write position runs 480 frames, 10 ms, ahead of the play position.
    EXPECT_EQ(write, (2400u + 480u) * 4);
    // Before the ring is torn down (a program that ends without closing its sound output) the
    // file on disk is already a whole WAV file of what was played.
    {
        std::ifstream early(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(early)), std::istreambuf_iterator<char>());
        // The header takes 44 bytes; offset 4 holds the file size less 8, and offset 40 the size
        // of the sample data.
        ASSERT_EQ(bytes.size(), 44u + 2400u * 4);
        EXPECT_EQ(Le32(bytes, 4), uint32_t(bytes.size() - 8));
        EXPECT_EQ(Le32(bytes, 40), 2400u * 4);
    }
    // The clock has not moved since, so closing the ring must add no frames.
    ring.reset();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + 2400u * 4);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(bytes, 4), uint32_t(bytes.size() - 8));
    EXPECT_EQ(Le32(bytes, 24), 48000u);
    EXPECT_EQ(Le32(bytes, 40), 2400u * 4);
    EXPECT_EQ(bytes[44 + 2 * 5], 5); // the ring's sample 5, as written
}

TEST_F(SoundOutputTest, ClockDeviceTakesOnlyItsChannelCountsAndRates)
{
    host::ClockSoundDeviceOptions options;
    // Bit n of the mask admits n channels, so only stereo is accepted here.
    options.channelsMask = 1u << 2;
    options.minSampleRate = 22050;
    options.maxSampleRate = 44100;
    std::unique_ptr<host::SoundDevice> device(host::CreateClockSoundDevice(options));
    uint32_t lo = 0, hi = 0;
    ASSERT_TRUE(device->GetCaps(&lo, &hi));
    EXPECT_EQ(lo, 22050u);
    EXPECT_EQ(hi, 44100u);
    // Each refused case breaks one limit only, and both ends of the rate range are accepted.
    struct {
        uint16_t channels;
        uint32_t rate;
        bool accepted;
    } cases[] = {{2, 44100, true}, {6, 44100, false}, {2, 48000, false}, {2, 22050, true}, {1, 32000, false}};
    for (auto& c : cases) {
        host::WaveFormat f;
        f.channels = c.channels;
        f.sampleRate = c.rate;
        std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(f, 256 * f.BlockAlign()));
        EXPECT_EQ(ring != nullptr, c.accepted) << c.channels << " " << c.rate;
    }
}

TEST_F(SoundOutputTest, CursorWrapsAroundTheRingAndRunsAtItsSpeed)
{
    host::ClockSoundDeviceOptions options;
    options.cursorSpeed = 2.0;
    options.minSampleRate = 1000;
    std::unique_ptr<host::SoundDevice> device(host::CreateClockSoundDevice(options));
    host::WaveFormat f;
    f.channels = 1;
    f.sampleRate = 1000;
    std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(f, 100 * 2));
    ASSERT_NE(ring, nullptr);
    ring->Play();
    host::AdvanceManualClock(60000000ull); // 60 ms at twice 1000 Hz: 120 frames
    uint32_t play = 0, write = 0;
    ring->GetCurrentPosition(&play, &write);
    // 120 frames in a ring of 100 leave the cursor at frame 20. The write lead stays 10 frames, 10
    // ms at the nominal rate, and is not doubled by the speed.
    EXPECT_EQ(play, 20u * 2);
    EXPECT_EQ(write, 30u * 2);
    // Locking past the end wraps into a second part.
    void *p1, *p2;
    uint32_t b1, b2;
    // The ring has 200 bytes: 20 remain from offset 180 to the end, and the other 20 come from the
    // start.
    ASSERT_TRUE(ring->Lock(180, 40, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 20u);
    EXPECT_EQ(b2, 20u);
    ring->Unlock(p1, b1, p2, b2);
    // An offset equal to the ring's size is refused, not wrapped to 0.
    EXPECT_FALSE(ring->Lock(200, 2, &p1, &b1, &p2, &b2));
}

} // namespace
