// The legacy MPEG decoder: packets with sample limits, the stream delay counted against them,
// and zeros for samples wanted past a limit, on frames from the tools' layer III writer.
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

nrtools::layer3::Mp3Stream MonoSine(size_t frames)
{
    std::vector<std::vector<float>> pcm(1, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        pcm[0][i] = float(0.4 * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0));
    nrtools::layer3::Mp3WriterSettings settings;
    settings.encoder.channels = 1;
    return nrtools::layer3::WriteMp3Frames(pcm, settings);
}

// The whole stream after its delay, decoded without a limit.
std::vector<float> Reference(const nrtools::layer3::Mp3Stream& s)
{
    Sonk9::MpegDecoder d;
    EXPECT_EQ(d.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), -1), 0);
    std::vector<float> out(s.frameOffsets.size() * 1152 + 64);
    float* p[1] = {out.data()};
    int position = 0;
    for (;;) {
        float* at[1] = {p[0] + position};
        d.droppedLast = 0;
        int got = d.Deliver(at, 1000);
        // Without a limit the count includes the dropped delay; what was written is the rest.
        int written = got - d.droppedLast;
        position += written;
        if (written < 1000)
            break;
    }
    out.resize(size_t(position));
    return out;
}

TEST(Sonk9Mpeg, SetPacketRefusesShortDataOtherLayersAndUnfinishedPackets)
{
    nrtools::layer3::Mp3Stream s = MonoSine(44100);
    Sonk9::MpegDecoder d;
    EXPECT_EQ(d.SetPacket(s.bytes.data(), 3, 100), -2);
    std::vector<uint8_t> layer2(s.bytes.begin(), s.bytes.begin() + 8);
    layer2[1] = uint8_t((layer2[1] & ~0x06) | 0x04); // layer II
    EXPECT_EQ(d.SetPacket(layer2.data(), 8, 100), -2);
    EXPECT_EQ(d.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), 100), 0);
    EXPECT_EQ(d.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), 100), -1);
}

TEST(Sonk9Mpeg, TheDelayCountsAgainstTheLimitAndZerosComeFirst)
{
    nrtools::layer3::Mp3Stream s = MonoSine(44100);
    ASSERT_GE(s.frameOffsets.size(), 6u);
    std::vector<float> r = Reference(s);
    Sonk9::MpegDecoder d;
    ASSERT_EQ(d.SetPacket(s.bytes.data(), int32_t(s.frameOffsets[2]), 1500), 0);
    std::vector<float> out(1024, 7.0f);
    float* p[1] = {out.data()};
    EXPECT_EQ(d.Deliver(p, 1024), 1500);
    EXPECT_EQ(d.droppedLast, 1105);
    for (int i = 0; i < 629; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = 0; i < 395; ++i)
        ASSERT_EQ(out[629 + i], r[i]) << i;
    EXPECT_EQ(d.SampleLimit(), 0);
    EXPECT_EQ(d.Deliver(p, 10), 0);

    // The next packet (frames 2 on) with limit 100 asked for 256: 156 zeros, then 100 samples.
    ASSERT_EQ(d.SetPacket(s.bytes.data() + s.frameOffsets[2], int32_t(s.bytes.size() - s.frameOffsets[2]), 100), 0);
    std::vector<float> next(256, 7.0f);
    float* q[1] = {next.data()};
    EXPECT_EQ(d.Deliver(q, 256), 100);
    for (int i = 0; i < 156; ++i)
        ASSERT_EQ(next[i], 0.0f) << i;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(next[156 + i], r[47 + 1152 + i]) << i;
}

TEST(Sonk9Mpeg, TheDecodedSineFollowsItsSource)
{
    nrtools::layer3::Mp3Stream s = MonoSine(44100);
    std::vector<float> r = Reference(s);
    ASSERT_GT(r.size(), 20000u);
    // 16-bit scale: the 0.4 sine peaks near 0.4 × 32768.
    float peak = 0.0f;
    for (size_t i = 2000; i < 20000; ++i)
        peak = std::max(peak, std::fabs(r[i]));
    EXPECT_NEAR(peak, 0.4f * 32768.0f, 0.05f * 32768.0f);
}

} // namespace
