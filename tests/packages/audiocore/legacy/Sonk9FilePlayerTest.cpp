// The legacy file players: AIFF and WAVE images from tools/ played through the library's stream,
// sound and mixer.
#include "Sonk9TestSupport.h"
#include "formats/audio/files/AudioFileWriter.h"
#include "packages/audiocore/legacy/Sonk9FilePlayer.h"

#include <cstring>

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

} // namespace
