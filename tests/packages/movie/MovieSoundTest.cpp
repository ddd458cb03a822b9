// The legacy-library sound adapters: the decoder opens a streaming channel with one request held
// at -1 on the movie's audio channel, the renderer starts it and reports its position, which
// advances only as the core mixes (the test mixes core frames by hand, a virtual clock).
#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "packages/audiocore/legacy/Sonk9TestSupport.h"
#include "packages/movie/AudioDecoder_Sonk9.h"
#include "packages/movie/AudioRenderer_Sonk9.h"
#include "packages/zt/filesys/Stream.h"

#include <vector>

namespace {

// Plays a stream built in memory through the decoder and renderer. SetUp only queues the data;
// each test opens the decoder itself and calls Frame to move sound time on.
class MovieSoundFixture : public sonk9test::Sonk9Test {
protected:
    void SetUp() override
    {
        Sonk9Test::SetUp();
        reader = zt::core::filesys::Stream::Create(4, buffer, sizeof buffer, 4096, &Sonk9::SplitChunk, nullptr);
        ASSERT_NE(reader, nullptr);
        nrtools::LegacyStreamHeader h;
        h.sampleRate = 8000;
        h.channels = 1;
        h.codec = 8;
        // Has to match the loop below: 20 chunks of 400 samples are 8000 samples, one second at
        // this rate.
        h.totalSamples = 20 * 400;
        stream = nrtools::WriteLegacyHeaderChunk(h);
        for (int i = 0; i < 20; ++i) {
            const auto chunk =
                nrtools::WriteLegacyDataChunk(400, {nrtools::LegacyPcmBytes(std::vector<int16_t>(400, int16_t(100 + i)))}, false);
            stream.insert(stream.end(), chunk.begin(), chunk.end());
        }
        const auto end = nrtools::WriteLegacyEndChunk();
        stream.insert(stream.end(), end.begin(), end.end());
        // The vector is a member and is not changed after this line, so the queued pointer stays
        // valid for the whole test.
        fileId = reader->QueueMemory(stream.data(), stream.size(), &Sonk9::SplitChunk, reader);
        ASSERT_NE(fileId, 0u);
    }
    void TearDown() override
    {
        // The decoder goes before the reader it was opened on, and the base class last. A test may
        // already have destroyed the decoder, so this can be a second call.
        decoder.Destroy();
        reader->Destroy();
        Sonk9Test::TearDown();
    }
    // One core frame of 256 samples at the core's rate.
    void Frame()
    {
        std::vector<float> outs[6];
        float* p[6];
        for (int o = 0; o < 6; ++o) {
            outs[o].assign(256, 0.0f);
            p[o] = outs[o].data();
        }
        // The callbacks run once per frame, while voices, mixing and notifications run once per
        // half of 128 samples.
        Sonk9::RunFrameCallbacks();
        for (int segment = 0; segment < 2; ++segment) {
            Sonk9::UpdateVoices();
            Sonk9::MixChunks(p, 128);
            Sonk9::DispatchNotifications();
            // Moves all six outputs on to their second half. After the second pass the pointers
            // stand at the buffers' ends and are not used again.
            for (float*& q : p)
                q += 128;
        }
    }

    alignas(16) uint8_t buffer[65536];
    zt::core::filesys::StreamReader* reader = nullptr;
    std::vector<uint8_t> stream;
    uint32_t fileId = 0;
    zt::movie::AudioDecoder_Sonk9 decoder;
    zt::movie::AudioRenderer_Sonk9 renderer;
};

TEST_F(MovieSoundFixture, TheClockFollowsTheMixedSoundAndStopsWhilePaused)
{
    decoder.Init(&allocator, 0, 0, 0);
    decoder.Open(reader, fileId);
    ASSERT_GE(decoder.GetStreamChannel(), 0);
    ASSERT_GE(decoder.GetPlaybackHandle(), 0);
    renderer.Init(&allocator, 0, 0);
    renderer.SetSource(nullptr, &decoder);
    renderer.SetVolume(0.5f);
    EXPECT_EQ(renderer.GetVolume(), 0.5f);
    EXPECT_EQ(renderer.GetLatency(), 0.0f);
    // Held at -1 until played: no position.
    for (int i = 0; i < 3; ++i)
        Frame();
    // Three frames have been mixed by now, so a clock that counted mixed frames instead of the
    // started sound would fail here.
    EXPECT_LT(renderer.GetTime(), 0.0f);
    renderer.Play();
    EXPECT_EQ(renderer.GetChannel(), decoder.GetStreamChannel());
    for (int i = 0; i < 6; ++i)
        Frame();
    const float playing = renderer.GetTime();
    EXPECT_GE(playing, 0.0f);
    for (int i = 0; i < 6; ++i)
        Frame();
    const float later = renderer.GetTime();
    EXPECT_GT(later, playing);
    renderer.Pause();
    // Two frames let the pause take effect before the reference position is read; the six after it
    // must not move it.
    for (int i = 0; i < 2; ++i)
        Frame();
    const float paused = renderer.GetTime();
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(renderer.GetTime(), paused);
    renderer.Resume();
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_GT(renderer.GetTime(), paused);
}

TEST_F(MovieSoundFixture, WithoutAChannelTheMoviePlaysSilently)
{
    decoder.Init(&allocator, 0, 0, 0);
    // A null reader leaves the decoder without a channel, so the renderer calls below have nothing
    // to act on.
    decoder.Open(nullptr, fileId);
    EXPECT_EQ(decoder.GetStreamChannel(), -1);
    renderer.SetSource(nullptr, &decoder);
    renderer.Play();
    renderer.Pause();
    renderer.Resume();
    EXPECT_LT(renderer.GetTime(), 0.0f);
    EXPECT_EQ(allocator.CountLabel("tapOverhead"), 0);
}

TEST_F(MovieSoundFixture, DestroyReleasesTheChannelAndItsMemory)
{
    decoder.Init(&allocator, 0, 0, 0);
    decoder.Open(reader, fileId);
    ASSERT_GE(decoder.GetStreamChannel(), 0);
    // One block under this label goes with the open channel, which makes the count of 0 below
    // meaningful.
    EXPECT_EQ(allocator.CountLabel("tapOverhead"), 1);
    // Destroyed here and not left to TearDown, so that the channel and the block count can be read
    // afterwards.
    decoder.Destroy();
    EXPECT_EQ(decoder.GetStreamChannel(), -1);
    EXPECT_EQ(allocator.CountLabel("tapOverhead"), 0);
}

} // namespace
