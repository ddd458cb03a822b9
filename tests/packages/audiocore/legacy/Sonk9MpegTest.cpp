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

// A frame whose header is damaged fails: a decoded frame of zeros as long as the last one, and
// delivery goes on with the next frame instead of ending the packet.
TEST(Sonk9Mpeg, ADamagedFrameHeaderGivesOneFrameOfSilenceAndDecodingGoesOn)
{
    nrtools::layer3::Mp3Stream s = MonoSine(44100 / 4);
    ASSERT_GE(s.frameOffsets.size(), 8u);
    ASSERT_EQ(s.frameOffsets[4] - s.frameOffsets[3], s.frameOffsets[3] - s.frameOffsets[2]);
    const std::vector<float> clean = Reference(s);
    nrtools::layer3::Mp3Stream damaged = s;
    damaged.bytes[s.frameOffsets[3]] = 0x00;
    const std::vector<float> got = Reference(damaged);
    ASSERT_EQ(got.size(), clean.size());
    const size_t frame3 = 3 * 1152 - 1105; // frame 3's first sample after the delay
    for (size_t i = 0; i < frame3; ++i)
        ASSERT_EQ(got[i], clean[i]) << i;
    for (size_t i = frame3; i < frame3 + 1152; ++i)
        ASSERT_EQ(got[i], 0.0f) << i;
    double later = 0;
    for (size_t i = frame3 + 2 * 1152; i < got.size(); ++i)
        later += double(got[i]) * got[i];
    EXPECT_GT(later, 1e6) << "frames after the damaged one decode";
}

} // namespace

#include "Sonk9TestSupport.h"
#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "packages/zt/filesys/Stream.h"

namespace {

using sonk9test::Sonk9Test;

// A stereo MPEG stream through a channel: member 0 decodes both channels once per block and
// member 1 plays the second from the shared buffer.
TEST_F(Sonk9Test, AStereoMpegStreamDecodesOnceAndEachMemberPlaysItsChannel)
{
    Sonk9::InstallStreamCallback();
    std::vector<std::vector<float>> pcm(2, std::vector<float>(44100));
    for (size_t i = 0; i < pcm[0].size(); ++i) {
        pcm[0][i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
        pcm[1][i] = float(0.2 * std::sin(2 * M_PI * 660.0 * double(i) / 48000.0));
    }
    nrtools::layer3::Mp3WriterSettings settings;
    settings.encoder.sampleRateIndex = 1; // 48000 Hz
    nrtools::layer3::Mp3Stream s = nrtools::layer3::WriteMp3Frames(pcm, settings);
    ASSERT_GE(s.frameOffsets.size(), 12u);

    // The reference: both channels decoded straight, after the delay.
    Sonk9::MpegDecoder ref;
    ASSERT_EQ(ref.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), -1), 0);
    std::vector<float> r0(8192), r1(8192);
    float* rp[2] = {r0.data(), r1.data()};
    ref.Deliver(rp, 6000);

    alignas(16) static uint8_t buffer[131072];
    auto* reader = zt::core::filesys::Stream::Create(8, buffer, sizeof buffer, 8192, &Sonk9::SplitChunk, nullptr);
    ASSERT_NE(reader, nullptr);
    std::vector<uint64_t> memory(Sonk9::GetChannelMemSize(1, 30) / 8 + 1);
    int channel = Sonk9::CreateStreamChannel(reader, nullptr, 1, 30, memory.data(), uint32_t(memory.size() * 8));
    ASSERT_GE(channel, 0);
    nrtools::LegacyStreamHeader h;
    h.channels = 2;
    h.sampleRate = 48000;
    h.codec = 16;
    h.totalSamples = int64_t(12 * 1152);
    std::vector<uint8_t> stream = nrtools::WriteLegacyHeaderChunk(h);
    for (size_t f = 0; f < 12; f += 3) {
        size_t from = s.frameOffsets[f], to = s.frameOffsets[f + 3];
        std::vector<uint8_t> frames(s.bytes.begin() + long(from), s.bytes.begin() + long(to));
        // Both channels point at the same frames.
        std::vector<uint8_t> body;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                body.push_back(uint8_t(v >> (8 * i)));
        };
        put32(3 * 1152);
        put32(0);
        put32(0);
        body.insert(body.end(), frames.begin(), frames.end());
        auto chunk = nrtools::WriteLegacyChunk("SCDl", body);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    auto end = nrtools::WriteLegacyEndChunk();
    stream.insert(stream.end(), end.begin(), end.end());
    ASSERT_GE(Sonk9::QueuePlayRequest(channel, 0, reader->QueueMemory(stream.data(), stream.size(), &Sonk9::SplitChunk,
                                                                       reader)),
              0);
    std::vector<float> left, right;
    for (int frame = 0; frame < 30; ++frame) {
        Sonk9::RunFrameCallbacks();
        Sonk9::UpdateVoices();
        auto out = Mix(256);
        Sonk9::DispatchNotifications();
        left.insert(left.end(), out[4].begin(), out[4].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    size_t start = 0;
    while (start < left.size() && left[start] == 0.0f)
        ++start;
    ASSERT_LT(start + 4000, left.size());
    // The stream's first output sample is the first decoded one after the delay.
    size_t first = 0;
    while (first < r0.size() && r0[first] == 0.0f)
        ++first;
    for (size_t k = 0; k < 3000; ++k) {
        ASSERT_NEAR(left[start + k], Scaled(r0[first + k]), 1e-6f) << k;
        ASSERT_NEAR(right[start + k], Scaled(r1[first + k]), 1e-6f) << k;
    }
    EXPECT_EQ(Sonk9::DestroyChannel(channel), 0);
    reader->Destroy();
}

} // namespace
