// The legacy file players: AIFF and WAVE files from tools/, as images in memory or read through a
// stream reader, played through the library's stream, sound and mixer.
#include "Sonk9TestSupport.h"
#include "formats/audio/files/AudioFileWriter.h"
#include "packages/audiocore/legacy/Sonk9FilePlayer.h"
#include "packages/zt/filesys/Stream.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace sonk9test;

namespace {

std::vector<int16_t> Interleaved(int frames, int channels)
{
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(int16_t((c ? -1 : 1) * (i * 7 % 20000)));
    return v;
}

class Sonk9FilePlayerTest : public Sonk9Test {
protected:
    // Mixes frames until `frames` outputs are collected; output o.
    std::vector<float> Play(Sonk9::FilePlayer* player, int o, int frames)
    {
        std::vector<float> heard;
        while (int(heard.size()) < frames) {
            player->Service();
            Sonk9::UpdateVoices();
            auto out = Mix(256);
            Sonk9::DispatchNotifications();
            heard.insert(heard.end(), out[o].begin(), out[o].end());
        }
        return heard;
    }
};

TEST_F(Sonk9FilePlayerTest, AStereoAiffPlaysOnItsSpeakersAndReportsItsPosition)
{
    std::vector<int16_t> pcm = Interleaved(6000, 2);
    std::vector<uint8_t> image = nrtools::audiofiles::WriteAiff(pcm, 2, 48000.0);
    Sonk9::FilePlayer* p = Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, {}, image.data(), uint32_t(image.size()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFormat().sampleRate, 48000);
    EXPECT_EQ(p->GetFormat().channels, 2);
    EXPECT_DOUBLE_EQ(p->Duration(), 6000.0 / 48000.0);
    std::vector<float> left = Play(p, 4, 4096);
    for (int k = 0; k < 4000; ++k)
        ASSERT_EQ(left[k], Scaled(float(pcm[2 * k]))) << k;
    EXPECT_GT(p->Position(), 0.05);
    EXPECT_LE(p->Position(), 6000.0 / 48000.0);
    p->Pause();
    EXPECT_EQ(Sonk9::GetVoice(p->Sound() & 0xFF)->effectivePitch, 0);
    p->Resume();
    EXPECT_EQ(Sonk9::GetVoice(p->Sound() & 0xFF)->effectivePitch, 4096);
    p->Close();
}

TEST_F(Sonk9FilePlayerTest, WaveImagesOfEveryWidthPlay)
{
    struct Case {
        int bytes;
        std::vector<uint8_t> sample; // one mono sample
        float value;
    } cases[] = {{2, {0x34, 0x12}, float(0x1234)}, {3, {0x00, 0x34, 0x12}, float(0x1234)}, {1, {0x90}, 16.0f * 256}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        for (int i = 0; i < 3000; ++i)
            data.insert(data.end(), c.sample.begin(), c.sample.end());
        std::vector<uint8_t> image = nrtools::audiofiles::WriteWave(1, 1, 48000, data);
        // The writer's block alignment follows 16-bit data: set the width the test wants.
        for (size_t i = 0; i + 22 <= image.size(); ++i)
            if (std::memcmp(image.data() + i, "fmt ", 4) == 0) {
                image[i + 20] = uint8_t(c.bytes);
                image[i + 21] = 0;
                break;
            }
        Sonk9::FilePlayer* p =
            Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kWave, {}, image.data(), uint32_t(image.size()));
        ASSERT_NE(p, nullptr) << c.bytes;
        EXPECT_DOUBLE_EQ(p->Duration(), 3000.0 / 48000.0) << c.bytes;
        std::vector<float> centre = Play(p, 0, 1024);
        EXPECT_EQ(centre[500], Scaled(c.value)) << c.bytes;
        p->Close();
    }
}

TEST_F(Sonk9FilePlayerTest, ImagesWithoutTheirChunksOrWithThreeChannelsAreRefused)
{
    std::vector<int16_t> pcm = Interleaved(100, 3);
    std::vector<uint8_t> three = nrtools::audiofiles::WriteAiff(pcm, 3, 48000.0);
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, {}, three.data(), uint32_t(three.size())), nullptr);
    std::vector<uint8_t> junk(64, 'x');
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kWave, {}, junk.data(), uint32_t(junk.size())), nullptr);
    std::vector<uint8_t> aiff = nrtools::audiofiles::WriteAiff(Interleaved(100, 1), 1, 48000.0);
    aiff.resize(30); // COMM cut short
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, {}, aiff.data(), uint32_t(aiff.size())), nullptr);
}

// A player fed by a stream reader over a file queued in memory, in blocks of `readSize`.
class Sonk9ReaderPlayerTest : public Sonk9FilePlayerTest {
protected:
    void TearDown() override
    {
        if (reader)
            reader->Destroy();
        Sonk9FilePlayerTest::TearDown();
    }
    Sonk9::FilePlayer* Open(Sonk9::FilePlayer::FileFormat format, const std::vector<uint8_t>& file, uint64_t readSize)
    {
        if (reader)
            reader->Destroy();
        reader = zt::core::filesys::Stream::Create(8, buffer, sizeof buffer, readSize,
                                                   &zt::core::filesys::Stream::DefaultParser, nullptr);
        EXPECT_NE(reader, nullptr);
        image = file;
        EXPECT_NE(reader->QueueMemory(image.data(), image.size(), nullptr, nullptr), 0u);
        return Sonk9::FilePlayer::CreateWithReader(format, {}, reader);
    }
    // Services the player until its header is read (or it fails).
    static void AwaitHeader(Sonk9::FilePlayer* p)
    {
        for (int i = 0; i < 2000 && p->State() == Sonk9::FilePlayer::kWaitingForHeader; ++i) {
            p->Service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    zt::core::filesys::StreamReader* reader = nullptr;
    std::vector<uint8_t> image;
    alignas(16) uint8_t buffer[65536];
};

TEST_F(Sonk9ReaderPlayerTest, AStereoAiffReadInBlocksPlaysLikeTheImage)
{
    std::vector<int16_t> pcm = Interleaved(9000, 2);
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kAiff, nrtools::audiofiles::WriteAiff(pcm, 2, 48000.0), 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    ASSERT_EQ(p->State(), Sonk9::FilePlayer::kPlaying);
    EXPECT_EQ(p->GetFormat().channels, 2);
    EXPECT_DOUBLE_EQ(p->Duration(), 9000.0 / 48000.0);
    std::vector<float> left = Play(p, 4, 9216), right = {};
    for (int k = 0; k < 9000; ++k)
        ASSERT_EQ(left[size_t(k)], Scaled(float(pcm[2 * size_t(k)]))) << k;
    for (int k = 9000; k < 9216; ++k)
        ASSERT_EQ(left[size_t(k)], 0.0f) << k;
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kAllQueued);
    p->Close();
}

TEST_F(Sonk9ReaderPlayerTest, ThreeByteFramesSplitAcrossBlocksStayWhole)
{
    // 24-bit mono WAVE: 2048-byte blocks cut frames in two.
    std::vector<uint8_t> data;
    std::vector<int16_t> expected;
    for (int i = 0; i < 5000; ++i) {
        int16_t v = int16_t((i * 13) % 30000 - 15000);
        expected.push_back(v);
        data.push_back(0x55);
        data.push_back(uint8_t(uint16_t(v) & 0xFF));
        data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    std::vector<uint8_t> file = nrtools::audiofiles::WriteWave(1, 1, 48000, data);
    for (size_t i = 0; i + 22 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, "fmt ", 4) == 0) {
            file[i + 20] = 3;
            file[i + 21] = 0;
            break;
        }
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kWave, file, 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kAllQueued); // four buffers hold it all
    EXPECT_DOUBLE_EQ(p->Duration(), 5000.0 / 48000.0);
    std::vector<float> centre = Play(p, 0, 5120);
    for (int k = 0; k < 5000; ++k)
        ASSERT_EQ(centre[size_t(k)], Scaled(float(expected[size_t(k)]))) << k;
    p->Close();
}

TEST_F(Sonk9ReaderPlayerTest, UnplayableHeadersFailAndClosingGivesBlocksBack)
{
    // Three channels: the header is whole but cannot play.
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kAiff, nrtools::audiofiles::WriteAiff(Interleaved(3000, 3), 3, 48000.0), 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kFailed);
    EXPECT_EQ(p->Sound(), -1);
    p->Close();
    // No header within the staging area.
    p = Open(Sonk9::FilePlayer::kWave, std::vector<uint8_t>(20000, 'x'), 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kFailed);
    p->Close();
    // Closed while playing, holding a block part-used: the reader gets it back.
    p = Open(Sonk9::FilePlayer::kWave, nrtools::audiofiles::WriteWave(1, 1, 48000, std::vector<uint8_t>(60000, 1)), 4096);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    ASSERT_EQ(p->State(), Sonk9::FilePlayer::kPlaying);
    p->Close();
    for (int i = 0; i < 200; ++i) {
        while (zt::core::filesys::StreamBlock* b = reader->AcquireBlock())
            reader->ReleaseBlock(b);
        if (reader->IsIdle())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reader->IsIdle());
}

} // namespace
