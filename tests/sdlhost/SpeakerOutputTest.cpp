// The speakers through SDL's file-writing audio driver: what SDL was sent (its output file) is
// compared with the ring the sound output played and with the WAV file written beside it.
#include "host/SpeakerOutput.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t SpeakerLe32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// What SDL sent the speakers is the callback's sound, after the silence SDL's device plays while it
// is opened and not yet started: true when `raw` is silence followed by exactly `sent`.
bool SilenceThen(const std::vector<uint8_t>& raw, const std::vector<uint8_t>& sent)
{
    if (raw.size() < sent.size())
        return false;
    const size_t lead = raw.size() - sent.size();
    for (size_t i = 0; i < lead; ++i)
        if (raw[i] != 0)
            return false;
    return std::equal(sent.begin(), sent.end(), raw.begin() + long(lead));
}

// A sample that names its frame and channel, so a frame played out of place shows.
int16_t PatternSample(uint32_t frame, uint32_t channel, int16_t base)
{
    return int16_t(base + int32_t(frame % 4000) * 8 + int32_t(channel));
}

struct SpeakerOutputTest : ::testing::Test {
    std::string folder;
    std::string rawPath;
    void SetUp() override
    {
        folder = testsupport::MakeTestFolder("speakers");
        ASSERT_FALSE(folder.empty());
        rawPath = folder + "/speakers.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", rawPath.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Waits (bounded far above the real time it takes) until the speakers were sent `frames`
    // more frames than `from`.
    static bool WaitForFrames(uint64_t from, uint64_t frames)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (host::SpeakerFramesSent() < from + frames) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

struct SpeakerFormatCase {
    uint16_t channels;
    uint32_t rate;
    uint32_t mask;
};

TEST_F(SpeakerOutputTest, EveryFormatTheDacAsksForReachesTheSpeakersAsTheRingLoopsAndTheWavBesideIsTheSame)
{
    const SpeakerFormatCase cases[] = {{1, 22050, 0}, {2, 48000, 0}, {4, 44100, 0x33}, {6, 48000, 0x3F}};
    for (const SpeakerFormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channel(s) at " << c.rate);
        const std::string wavPath = folder + "/beside_" + std::to_string(c.channels) + ".wav";
        host::SpeakerOptions options;
        options.wavPath = wavPath.c_str();
        options.callbackFrames = 256;
        std::unique_ptr<host::SoundDevice> device(host::CreateSpeakerDevice(options));
        host::WaveFormat format;
        format.channels = c.channels;
        format.sampleRate = c.rate;
        format.channelMask = c.mask;
        const uint32_t ringFrames = 2048;
        std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(format, ringFrames * format.BlockAlign()));
        ASSERT_NE(ring, nullptr);
        void *p1, *p2;
        uint32_t b1, b2;
        ASSERT_TRUE(ring->Lock(0, ring->Size(), &p1, &b1, &p2, &b2));
        auto* samples = static_cast<int16_t*>(p1);
        for (uint32_t f = 0; f < ringFrames; ++f)
            for (uint32_t ch = 0; ch < c.channels; ++ch)
                samples[f * c.channels + ch] = PatternSample(f, ch, 100);
        ring->Unlock(p1, b1, p2, b2);
        const uint64_t before = host::SpeakerFramesSent();
        ASSERT_TRUE(ring->Play()) << host::SpeakerLastError();
        ASSERT_TRUE(WaitForFrames(before, ringFrames * 2 + ringFrames / 2));
        ring.reset(); // closes SDL's device: its file is complete
        device.reset();

        const std::vector<uint8_t> raw = ReadAll(rawPath);
        const std::vector<uint8_t> wav = ReadAll(wavPath);
        const uint32_t bpf = format.BlockAlign();
        ASSERT_EQ(raw.size() % bpf, 0u);
        // The header says what the speakers were given.
        const size_t header = c.mask != 0 ? 68 : 44;
        ASSERT_GE(wav.size(), header);
        EXPECT_EQ(wav[22] | wav[23] << 8, c.channels);
        EXPECT_EQ(SpeakerLe32(wav, 24), c.rate);
        if (c.mask != 0) {
            EXPECT_EQ(SpeakerLe32(wav, 40), c.mask);
        }
        const std::vector<uint8_t> data(wav.begin() + long(header), wav.end());
        EXPECT_EQ(SpeakerLe32(wav, header - 4), data.size());
        // Byte for byte what SDL was sent.
        ASSERT_TRUE(SilenceThen(raw, data)) << raw.size() << " bytes sent, " << data.size() << " in the WAV file";
        // And that is the ring, frame after frame, around and around.
        ASSERT_GE(data.size(), size_t(ringFrames) * 2 * bpf);
        const auto* sent = reinterpret_cast<const int16_t*>(data.data());
        const size_t frames = data.size() / bpf;
        size_t wrong = 0;
        for (size_t f = 0; f < frames; ++f)
            for (uint32_t ch = 0; ch < c.channels; ++ch)
                wrong += sent[f * c.channels + ch] != PatternSample(uint32_t(f % ringFrames), ch, 100);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(SpeakerOutputTest, AWriteAheadOfTheWriteCursorIsHeardWhereTheCursorSaysInFull)
{
    host::SpeakerOptions options;
    options.callbackFrames = 256;
    const std::string wavPath = folder + "/beside.wav";
    options.wavPath = wavPath.c_str();
    std::unique_ptr<host::SoundDevice> device(host::CreateSpeakerDevice(options));
    host::WaveFormat format; // stereo, 48 kHz
    const uint32_t ringFrames = 4800;
    const uint32_t bpf = format.BlockAlign();
    std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(format, ringFrames * bpf));
    ASSERT_NE(ring, nullptr);
    const uint64_t before = host::SpeakerFramesSent();
    ASSERT_TRUE(ring->Play()) << host::SpeakerLastError(); // a silent ring
    ASSERT_TRUE(WaitForFrames(before, 1000));
    uint32_t play = 0, write = 0;
    ASSERT_TRUE(ring->GetCurrentPosition(&play, &write));
    EXPECT_EQ(play % bpf, 0u);
    EXPECT_EQ(write, play); // what is taken has left the ring
    // 1/20 s past the write cursor, as the Dac writes its frames: 480 marked frames, wrapping.
    const uint32_t at = (write / bpf + 2400) % ringFrames;
    void *p1, *p2;
    uint32_t b1, b2;
    const uint64_t sentAtWrite = host::SpeakerFramesSent();
    ASSERT_TRUE(ring->Lock(at * bpf, 480 * bpf, &p1, &b1, &p2, &b2));
    for (uint32_t i = 0; i < b1 / 2; ++i)
        static_cast<int16_t*>(p1)[i] = int16_t(1000 + i / 2);
    for (uint32_t i = 0; p2 && i < b2 / 2; ++i)
        static_cast<int16_t*>(p2)[i] = int16_t(1000 + (b1 / 2 + i) / 2);
    ring->Unlock(p1, b1, p2, b2);
    ASSERT_TRUE(WaitForFrames(sentAtWrite, 2400 + 480 + 256));
    ring.reset();
    const std::vector<uint8_t> raw = ReadAll(rawPath);
    const std::vector<uint8_t> wav = ReadAll(wavPath);
    ASSERT_GE(wav.size(), 44u);
    const std::vector<uint8_t> data(wav.begin() + 44, wav.end());
    ASSERT_TRUE(SilenceThen(raw, data));
    // Frame 0 of what the callback took is the ring's frame 0.
    const auto* sent = reinterpret_cast<const int16_t*>(data.data());
    const size_t frames = data.size() / bpf;
    size_t first = frames;
    for (size_t f = 0; f < frames; ++f)
        if (sent[f * 2] != 0) {
            first = f;
            break;
        }
    ASSERT_LT(first + 480, frames) << "the marked frames never reached the speakers";
    // They start where the cursor put them, on the ring's next pass over that spot...
    EXPECT_EQ(first % ringFrames, at);
    // ...and every one of them was heard: none had gone past before it was written.
    for (uint32_t i = 0; i < 480; ++i) {
        ASSERT_EQ(sent[(first + i) * 2], int16_t(1000 + i)) << "frame " << i;
        ASSERT_EQ(sent[(first + i) * 2 + 1], int16_t(1000 + i)) << "frame " << i;
    }
    EXPECT_EQ(sent[(first + 480) * 2], 0);
}

TEST_F(SpeakerOutputTest, FormatsTheSpeakersCannotTakeAreRefusedAndAMachineWithoutSoundRefusesToPlay)
{
    std::unique_ptr<host::SoundDevice> device(host::CreateSpeakerDevice(host::SpeakerOptions{}));
    uint32_t minRate = 0, maxRate = 0;
    ASSERT_TRUE(device->GetCaps(&minRate, &maxRate));
    EXPECT_LE(minRate, 11025u);
    EXPECT_GE(maxRate, 48000u);
    struct Refused {
        uint16_t channels;
        uint32_t rate;
        uint32_t bytes;
    };
    const Refused refused[] = {{3, 48000, 4800 * 6}, {8, 48000, 4800 * 16}, {2, 4000, 4800 * 4},
                               {2, 400000, 4800 * 4}, {2, 48000, 4800 * 4 + 2}, {2, 48000, 0}};
    for (const Refused& r : refused) {
        host::WaveFormat format;
        format.channels = r.channels;
        format.sampleRate = r.rate;
        EXPECT_EQ(device->CreateBuffers(format, r.bytes), nullptr) << r.channels << " " << r.rate << " " << r.bytes;
    }
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::unique_ptr<host::SoundBuffer> ring(device->CreateBuffers(host::WaveFormat{}, 4800 * 4));
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->Play());
    EXPECT_NE(host::SpeakerLastError().find("SDL audio"), std::string::npos) << host::SpeakerLastError();
}

} // namespace
