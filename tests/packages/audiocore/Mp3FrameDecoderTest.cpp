// 'MP30': standard layer-3 frames with the bit reservoir, written by the tools' frame writer.
#include "AudioTestSupport.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"

#include <cmath>
#include <vector>

using namespace zt::audio::core;
using namespace nrtools::layer3;

namespace {

using Signal = std::vector<std::vector<float>>;

Signal FrameSine(int channels, size_t frames, double rate)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            s[size_t(c)][i] = float(0.4 * std::sin(2 * M_PI * (440.0 * (c + 1)) * double(i) / rate));
    return s;
}

// The sum stops where `got` runs out, so short output is judged on the overlap alone. With no
// overlap at all the signal is 0, the result is minus infinity and every bound fails.
double SnrDb(const std::vector<float>& want, const std::vector<float>& got, size_t delay)
{
    double s = 0, n = 0;
    for (size_t i = 0; i < want.size() && i + delay < got.size(); ++i) {
        s += double(want[i]) * want[i];
        n += std::pow(double(got[i + delay]) - want[i], 2);
    }
    return 10 * std::log10(s / std::max(n, 1e-30));
}

TEST(Mp3FrameHeader, Mono128kAt44100)
{
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0xC0}; // MPEG-1 layer III, no CRC, 128k, 44.1k, mono
    Mp3FrameHeader h;
    ASSERT_TRUE(ParseMp3FrameHeader(header, &h));
    // 144 * 128000 / 44100 is 417.96, cut to 417 bytes without padding. Taking off the 4-byte
    // header leaves 413, and the 17 bytes of mono side information leave 396 for main data.
    EXPECT_EQ(h.frameLength, 417);
    EXPECT_EQ(h.bodyLength, 413);
    EXPECT_EQ(h.sideInfoBytes, 17);
    EXPECT_EQ(h.bodyLength - h.sideInfoBytes, 396);
    EXPECT_EQ(h.samples, 1152);
    // Each row differs from the valid header in one byte, so a wrongly accepted row points at the
    // field named beside it.
    const uint8_t bad[][4] = {
        {0xFF, 0xFB, 0x00, 0xC0}, // free format
        {0xFF, 0xFB, 0xF0, 0xC0}, // bitrate index 15
        {0xFF, 0xFB, 0x9C, 0xC0}, // sample-rate index 3
        {0xFF, 0xEB, 0x90, 0xC0}, // version 1 (reserved)
        {0xFF, 0xF9, 0x90, 0xC0}, // layer 0
        {0x7F, 0xFB, 0x90, 0xC0}, // no sync
    };
    for (const auto& b : bad)
        EXPECT_FALSE(ParseMp3FrameHeader(b, &h));
}

class Mp3Test : public audiotest::AudioCoreTest {
protected:
    // Queues everything from `fromFrame` to the end as a single packet, then decodes one frame per
    // call with a new decoder instance. Starting past frame 0 therefore begins with an empty bit
    // reservoir. `fromFrame` must be a valid index into frameOffsets.
    Signal DecodeStream(const Mp3Stream& s, int channels, int* failedCalls = nullptr, size_t fromFrame = 0)
    {
        DecoderInstance* d = DecoderInstance::Create(Mp3FrameDecoder::GetDescriptor(), channels, 4, system);
        EXPECT_NE(d, nullptr);
        Signal out(static_cast<size_t>(channels));
        if (!d)
            return out;
        const size_t at = s.frameOffsets[fromFrame];
        const uint32_t samples = uint32_t((s.frameOffsets.size() - fromFrame) * size_t(s.samplesPerFrame));
        d->QueuePacket(s.bytes.data() + at, samples, 0, 0, nullptr, 0, uint32_t(s.bytes.size() - at));
        for (size_t f = fromFrame; f < s.frameOffsets.size(); ++f) {
            // 1152 is the most a layer-3 frame holds; at the MPEG-2 and MPEG-2.5 rates a call
            // returns 576.
            int n = d->decode(d, d->BlockBuffer(), 1152);
            if (n < 0 && failedCalls)
                ++*failedCalls;
            EXPECT_EQ(n, s.samplesPerFrame);
            // Copies a full frame whatever the call returned, so later frames keep their place in
            // `out` after a failed call.
            for (int c = 0; c < channels; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), d->BlockBuffer()->Channel(c),
                                      d->BlockBuffer()->Channel(c) + s.samplesPerFrame);
        }
        DecoderInstance::Destroy(d);
        return out;
    }
};

TEST_F(Mp3Test, FramesWithTheReservoirDecodeAboveTheSnrBound)
{
    struct Case {
        const char* name;
        int version, rateIndex, channels, bitrateIndex;
        bool midSide, crc;
        double rate;
    };
    // The same bitrate index means different rates by version: 9 is 128 kbit/s in MPEG-1 and 80
    // kbit/s in MPEG-2.
    const Case cases[] = {
        {"mpeg1 stereo 128k", 3, 0, 2, 9, false, false, 44100},
        {"mpeg1 joint 160k crc", 3, 1, 2, 10, true, true, 48000},
        {"mpeg1 mono 96k", 3, 2, 1, 7, false, false, 32000},
        {"mpeg2 stereo 80k", 2, 0, 2, 9, false, false, 22050},
        {"mpeg2.5 mono 32k", 0, 2, 1, 4, false, false, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3WriterSettings ws;
        ws.encoder.version = c.version;
        ws.encoder.sampleRateIndex = c.rateIndex;
        ws.encoder.channels = c.channels;
        ws.encoder.midSide = c.midSide;
        ws.bitrateIndex = c.bitrateIndex;
        ws.crc = c.crc;
        Signal in = FrameSine(c.channels, 576 * 16, c.rate);
        Mp3Stream s = WriteMp3Frames(in, ws);
        int reservoirFrames = 0;
        // mainDataBegin counts the bytes by which a frame's main data reaches back before the
        // frame. If no value were above 0, the decoding below would pass without using the
        // reservoir, hence the check.
        for (int b : s.mainDataBegin)
            reservoirFrames += b > 0;
        EXPECT_GT(reservoirFrames, 0); // some frames start in earlier ones
        int failed = 0;
        Signal out = DecodeStream(s, c.channels, &failed);
        EXPECT_EQ(failed, 0);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_GT(SnrDb(in[size_t(ch)], out[size_t(ch)], kDecoderDelay), 25.0) << ch;
    }
}

TEST_F(Mp3Test, CrcFieldIsSkipped)
{
    Mp3WriterSettings ws;
    Signal in = FrameSine(2, 576 * 6, 44100);
    Mp3Stream plain = WriteMp3Frames(in, ws);
    ws.crc = true;
    Mp3Stream withCrc = WriteMp3Frames(in, ws);
    // A decoder that did not step over the field would read the side information two bytes early
    // and miss the SNR bound.
    Signal a = DecodeStream(plain, 2), b = DecodeStream(withCrc, 2);
    // The CRC field takes 2 bytes of each frame's main-data room; both decode the sine.
    EXPECT_GT(SnrDb(in[0], b[0], kDecoderDelay), 25.0);
    EXPECT_GT(SnrDb(in[0], a[0], kDecoderDelay), 25.0);
}

TEST_F(Mp3Test, AJumpIntoTheReservoirGivesSilenceUntilItHoldsEnough)
{
    Mp3WriterSettings ws;
    Signal in = FrameSine(2, 576 * 20, 44100);
    Mp3Stream s = WriteMp3Frames(in, ws);
    // Looks for the first frame that depends on earlier bytes; 0 doubles as "none found", since
    // the search begins at frame 1.
    size_t from = 0;
    for (size_t f = 1; f < s.mainDataBegin.size(); ++f)
        if (s.mainDataBegin[f] > 0) {
            from = f;
            break;
        }
    ASSERT_GT(from, 0u);
    Signal out = DecodeStream(s, 2, nullptr, from);
    for (int i = 0; i < 1152; ++i)
        ASSERT_EQ(out[0][size_t(i)], 0.0f); // its main data began before the stream
    double later = 0;
    // Skips three frames so that the reservoir can fill and the overlap settle. A sine of
    // amplitude 0.4 has a mean square of 0.08, so about 13 good samples already exceed the bound
    // of 1.0.
    for (size_t i = 1152 * 3; i < out[0].size(); ++i)
        later += double(out[0][i]) * out[0][i];
    EXPECT_GT(later, 1.0);
}

TEST_F(Mp3Test, LowerRatesGive576PerCallAndBadHeadersFailSoundly)
{
    Mp3WriterSettings ws;
    ws.encoder.version = 2;
    Signal in = FrameSine(2, 576 * 6, 22050);
    Mp3Stream s = WriteMp3Frames(in, ws);
    EXPECT_EQ(s.samplesPerFrame, 576);
    Signal out = DecodeStream(s, 2);
    EXPECT_GT(SnrDb(in[0], out[0], kDecoderDelay), 25.0);

    // A frame whose header is damaged gives a frame of silence (the last frame's length), and
    // decoding goes on with the next frame: the rest of the packet decodes as before.
    ASSERT_GE(s.frameOffsets.size(), 6u);
    std::vector<uint8_t> bytes = s.bytes;
    // Clearing the first header byte destroys the sync pattern of frame 3, while the frame's other
    // bytes and the length of the packet stay the same.
    bytes[s.frameOffsets[3]] = 0x00;
    DecoderInstance* d = DecoderInstance::Create(Mp3FrameDecoder::GetDescriptor(), 2, 4, system);
    d->QueuePacket(bytes.data(), uint32_t(576 * s.frameOffsets.size()), 0, 0, nullptr, 0, uint32_t(bytes.size()));
    DecoderInstance* clean = DecoderInstance::Create(Mp3FrameDecoder::GetDescriptor(), 2, 4, system);
    clean->QueuePacket(s.bytes.data(), uint32_t(576 * s.frameOffsets.size()), 0, 0, nullptr, 0, uint32_t(s.bytes.size()));
    double laterEnergy = 0;
    // Both decoders run in step. Frames before the damage must match sample for sample; frame 4 is
    // left unchecked, because its overlap, and possibly its main data, come from frame 3; from
    // frame 5 on the energy alone counts.
    for (size_t f = 0; f < s.frameOffsets.size(); ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(d->decode(d, d->BlockBuffer(), 1152), 576);
        ASSERT_EQ(clean->decode(clean, clean->BlockBuffer(), 1152), 576);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 576; ++i) {
                const float got = d->BlockBuffer()->Channel(c)[i], want = clean->BlockBuffer()->Channel(c)[i];
                if (f == 3)
                    ASSERT_EQ(got, 0.0f) << i;
                else if (f < 3)
                    ASSERT_EQ(got, want) << i;
                else if (f >= 5)
                    laterEnergy += double(got) * got;
            }
    }
    EXPECT_GT(laterEnergy, 1e-3) << "frames after the damaged one decode";
    DecoderInstance::Destroy(clean);
    // A packet cut inside a frame reads nothing past its bytes: the cut frame is silence.
    d->QueuePacket(bytes.data(), 576 * 2, 0, 0, nullptr, 0, uint32_t(s.frameOffsets[1] + 10));
    // The packet holds frame 0 whole and 10 bytes of frame 1: its 4-byte header and 6 bytes more.
    // The first call decodes frame 0; the second meets the cut frame and still returns 576.
    EXPECT_EQ(d->decode(d, d->BlockBuffer(), 1152), 576);
    EXPECT_EQ(d->decode(d, d->BlockBuffer(), 1152), 576);
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(d->BlockBuffer()->Channel(0)[i], 0.0f) << i;
    DecoderInstance::Destroy(d);
}

// Short blocks in standard frames at every MPEG-2.5 rate, 8000 Hz among them (whose region 0
// of a short-block granule ends at line 72): 'MP30' and the legacy library's MPEG decoder, which
// share the layer-3 pipeline, both decode them close to the input.
TEST_F(Mp3Test, ShortBlockFramesDecodeAtTheMpeg25Rates)
{
    for (int rateIndex = 0; rateIndex < 3; ++rateIndex) {
        const double rate = rateIndex == 0 ? 11025 : rateIndex == 1 ? 12000 : 8000;
        SCOPED_TRACE(rate);
        Mp3WriterSettings ws;
        ws.encoder.version = 0;
        ws.encoder.sampleRateIndex = rateIndex;
        ws.encoder.channels = 1;
        ws.bitrateIndex = 6; // 48 kbit/s
        ws.blocks = {{1, false}, {2, false}, {2, false}, {2, false}, {3, false}, {0, false}};
        Signal in(1, std::vector<float>(576 * 24));
        // 1500 Hz stays below half of 8000 Hz, the lowest rate, and the amplitudes add up to 0.5,
        // so the same two tones serve every rate without clipping.
        for (size_t i = 0; i < in[0].size(); ++i)
            in[0][i] = float(0.3 * std::sin(2 * M_PI * 300.0 * double(i) / rate) +
                             0.2 * std::sin(2 * M_PI * 1500.0 * double(i) / rate));
        Mp3Stream s = WriteMp3Frames(in, ws);
        Signal out = DecodeStream(s, 1);
        EXPECT_GT(SnrDb(in[0], out[0], kDecoderDelay), 25.0) << "'MP30'";

        Sonk9::MpegDecoder legacy;
        ASSERT_EQ(legacy.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), -1), 0);
        std::vector<float> decoded(s.frameOffsets.size() * 576);
        float* o[1] = {decoded.data()};
        const int got = legacy.Deliver(o, int(decoded.size()));
        decoded.resize(size_t(got - legacy.droppedLast));
        // The legacy decoder delivers on the 16-bit scale, while 'MP30' output is already at 1.0
        // full scale. Its samples also line up with the input, so the comparison below uses a
        // delay of 0.
        for (float& v : decoded)
            v /= 32768.0f;
        EXPECT_GT(SnrDb(in[0], decoded, 0), 25.0) << "legacy";
    }
}

TEST_F(Mp3Test, MoreThanTwoChannelsAreRefused)
{
    // Layer-3 frames carry one or two channels, so Create gives back null for three instead of an
    // instance.
    EXPECT_EQ(DecoderInstance::Create(Mp3FrameDecoder::GetDescriptor(), 3, 4, system), nullptr);
}

} // namespace
