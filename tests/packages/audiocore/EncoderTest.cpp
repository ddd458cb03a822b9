// The sample encoders: 'P6B0' bytes, 'Xas1' buffering and round trips through the 'Xas1'
// decoder, 'Gca0' container figures and round trips through a decoder written from the frame
// formula; clamping, and outputs too small to take what a call would write.
#include "AudioTestSupport.h"
#include "packages/audiocore/decoders/XasDecoder.h"
#include "packages/audiocore/decoders/encoders/Encoder.h"
#include "packages/audiocore/decoders/encoders/GcadpcmEnc.h"

#include <cmath>
#include <vector>

using namespace zt::audio::core;

namespace {

class EncoderTest : public audiotest::AudioCoreTest {
protected:
    // The caller owns the encoder and ends its use with Release.
    Encoder* Make(const EncoderRecord& record, int channels)
    {
        Encoder* e = record.create(channels, 48000.0f, system);
        EXPECT_NE(e, nullptr);
        return e;
    }
};

// Signal energy over error energy in decibels. The floor of 1e-30 avoids a division by 0 when both
// signals are identical. A silent reference gives minus infinity, so silence needs a check of its
// own. The result must be at least as long as the reference.
double SnrDb(const std::vector<float>& want, const std::vector<float>& got)
{
    double s = 0, n = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        s += double(want[i]) * want[i];
        n += std::pow(double(got[i]) - want[i], 2);
    }
    return 10 * std::log10(s / std::max(n, 1e-30));
}

// The step is in radians per sample: 0.05 makes a period of about 126 samples.
std::vector<float> EncoderSine(size_t n, double step, float amplitude = 0.5f)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * float(std::sin(step * double(i)));
    return x;
}

TEST_F(EncoderTest, P6B0StoresTruncatedBigEndianAndClamps)
{
    Encoder* e = Make(Encoders::P6B0(), 1);
    EXPECT_EQ(Encoders::P6B0().id, FourCc("P6B0"));
    EXPECT_EQ(e->bytesPerSecond, 96000.0f);
    // Scaled by 32767, 0.5 becomes 16383.5 and is cut to 16383, 0x3FFF. Both -1 and -7 end at
    // -32767, 0x8001, so -32768 is not produced.
    const float in[5] = {1.0f, -1.0f, 0.5f, 1.5f, -7.0f};
    uint8_t out[10];
    // Both start with values the call has to overwrite, so an output left untouched is noticed.
    int bytes = -1, cleared = 9;
    EXPECT_EQ(e->Encode(in, out, sizeof out, 5, &bytes, 0, &cleared), 5);
    EXPECT_EQ(bytes, 10);
    EXPECT_EQ(cleared, 0);
    const uint8_t want[10] = {0x7F, 0xFF, 0x80, 0x01, 0x3F, 0xFF, 0x7F, 0xFF, 0x80, 0x01};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
    // The call is all or nothing: it does not store the four samples that would fit.
    EXPECT_EQ(e->Encode(in, out, 9, 5, &bytes, 0, nullptr), 0); // 10 bytes do not fit in 9
    EXPECT_EQ(bytes, 0);
    // Each sample is converted at once, so nothing is ever left over to flush.
    EXPECT_EQ(e->Flush(out, sizeof out, &bytes, 0, nullptr), 0);
    // Every 16-bit value written as v / 32767 comes back as v.
    std::vector<float> all;
    for (int v = -32767; v <= 32767; ++v)
        all.push_back(float(v) / 32767.0f);
    std::vector<uint8_t> coded(2 * all.size());
    EXPECT_EQ(e->Encode(all.data(), coded.data(), coded.size(), int(all.size()), &bytes, 0, nullptr), int(all.size()));
    // The high byte comes first. The cast to 16 bits restores the sign, and index 0 stands for
    // -32767.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(int16_t((coded[2 * i] << 8) | coded[2 * i + 1]), int(i) - 32767);
    e->Release();
}

TEST_F(EncoderTest, Xas1EncodesWholeBlocksAndKeepsTheRestPending)
{
    const int channels = 2;
    Encoder* e = Make(Encoders::Xas1(), channels);
    std::vector<float> in(300 * channels, 0.25f);
    std::vector<uint8_t> out(4 * channels * 76);
    int bytes = 0;
    // 300 samples are two blocks of 128 and 44 over. The return value counts only the 256 that
    // were written, per channel.
    EXPECT_EQ(e->Encode(in.data(), out.data(), out.size(), 300, &bytes, 0, nullptr), 256);
    EXPECT_EQ(bytes, 2 * channels * 76);
    EXPECT_EQ(e->Flush(out.data(), channels * 76 - 1, &bytes, 0, nullptr), 0); // too small: nothing
    EXPECT_EQ(bytes, 0);
    // The flush that was refused for lack of room kept its samples. This one returns the 44 real
    // samples, yet writes a full 76-byte block for each channel.
    EXPECT_EQ(e->Flush(out.data(), out.size(), &bytes, 0, nullptr), 44);
    EXPECT_EQ(bytes, channels * 76);
    // A successful flush empties the buffer, so a second one has nothing to write.
    EXPECT_EQ(e->Flush(out.data(), out.size(), &bytes, 0, nullptr), 0);
    EXPECT_EQ(bytes, 0);
    // Exactly two blocks: nothing pending afterwards.
    EXPECT_EQ(e->Encode(in.data(), out.data(), out.size(), 256, &bytes, 0, nullptr), 256);
    EXPECT_EQ(e->Flush(out.data(), out.size(), &bytes, 0, nullptr), 0);
    e->Release();
}

// Encodes one channel in pieces and decodes it with the 'Xas1' block decoder.
std::vector<float> XasRoundTrip(Encoder* e, const std::vector<float>& in)
{
    std::vector<uint8_t> coded;
    // Room for eight blocks. A call can complete at most three: 127 samples pending plus a piece
    // of 300 make 427.
    std::vector<uint8_t> out(76 * 8);
    int bytes = 0;
    size_t at = 0;
    // Each size repeats while it still fits. A signal of 5157 samples goes in as 51 pieces of 100,
    // 8 of 7 and a last one of 1, so blocks are filled across several calls.
    for (size_t piece : {size_t(100), size_t(300), size_t(7)})
        for (; at + piece <= in.size(); at += piece) {
            e->Encode(in.data() + at, out.data(), out.size(), int(piece), &bytes, 0, nullptr);
            coded.insert(coded.end(), out.begin(), out.begin() + bytes);
        }
    e->Encode(in.data() + at, out.data(), out.size(), int(in.size() - at), &bytes, 0, nullptr);
    coded.insert(coded.end(), out.begin(), out.begin() + bytes);
    // Writes the last partial block and leaves nothing pending, so the same encoder can take the
    // next signal.
    e->Flush(out.data(), out.size(), &bytes, 0, nullptr);
    coded.insert(coded.end(), out.begin(), out.begin() + bytes);
    std::vector<float> decoded;
    for (size_t b = 0; b + 76 <= coded.size(); b += 76) {
        float block[128];
        XasDecoder::DecodeBlockScalar(coded.data() + b, block);
        decoded.insert(decoded.end(), block, block + 128);
    }
    // The last block decodes to 128 samples even if it was only partly filled; the surplus is cut
    // off.
    decoded.resize(in.size());
    return decoded;
}

TEST_F(EncoderTest, Xas1RoundTripsThroughTheDecoder)
{
    Encoder* e = Make(Encoders::Xas1(), 1);
    // Forty full blocks and 37 samples, so the flushed block takes part in the comparison.
    std::vector<float> sine = EncoderSine(128 * 40 + 37, 0.031);
    EXPECT_GT(SnrDb(sine, XasRoundTrip(e, sine)), 30.0);
    std::vector<float> silence(1000, 0.0f);
    for (float v : XasRoundTrip(e, silence))
        ASSERT_EQ(v, 0.0f);
    std::vector<float> impulse(1024, 0.0f);
    impulse[300] = 0.8f;
    std::vector<float> out = XasRoundTrip(e, impulse);
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out[i]) > std::fabs(out[peak]))
            peak = i;
    // The peak must stay at its own index, which shows that coding adds no shift.
    EXPECT_EQ(peak, 300u);
    EXPECT_NEAR(out[300], 0.8f, 0.0625f); // a step of the coarsest quantiser is 0.125
    // Beyond full scale clamps: a square of +-2 decodes near +-1, not wrapped.
    std::vector<float> loud(512);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 64) % 2 ? 2.0f : -2.0f;
    out = XasRoundTrip(e, loud);
    for (size_t i = 0; i < loud.size(); i += 32)
        EXPECT_NEAR(out[i], loud[i] / 2, 0.02f) << i;
    e->Release();
}

TEST_F(EncoderTest, Xas1TakesPairZeroWhenItsResidualsAreSmall)
{
    Encoder* e = Make(Encoders::Xas1(), 1);
    // Pair 0 predicts nothing: its residuals are the samples, here within +-7 units.
    std::vector<float> flat(128);
    // Values run from -2 to 2 units of the 16-bit scale, small enough to be stored without
    // prediction.
    for (int i = 0; i < 128; ++i)
        flat[size_t(i)] = float(i % 5 - 2) / 32767.0f;
    uint8_t out[76];
    int bytes = 0;
    e->Encode(flat.data(), out, sizeof out, 128, &bytes, 0, nullptr);
    ASSERT_EQ(bytes, 76);
    // The block opens with four 4-byte groups, and the low four bits of each group's first byte
    // hold the pair number.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[4 * k] & 0xF, 0) << k;
    e->Release();
}

// A decoder written from the frame formula.
std::vector<float> DecodeGca(const std::vector<uint8_t>& c, int channel, int n)
{
    // All header fields and coefficients are stored with the high byte first.
    auto be16 = [&](size_t at) { return int16_t((c[at] << 8) | c[at + 1]); };
    auto be32 = [&](size_t at) { return uint32_t((c[at] << 24) | (c[at + 1] << 16) | (c[at + 2] << 8) | c[at + 3]); };
    // The first word is the offset of the coded data and the fourth the distance from one
    // channel's data to the next.
    const size_t d = be32(0), stride = be32(12);
    // Eight coefficient pairs. The channel records start at byte 16 and are 40 bytes apart.
    int16_t book[16];
    for (int k = 0; k < 16; ++k)
        book[k] = be16(16 + 40 * size_t(channel) + 2 * size_t(k));
    std::vector<float> out;
    int y1 = 0, y2 = 0;
    // A frame is 8 bytes, one header byte and 14 four-bit codes. 100 samples need 8 frames, which
    // decode to 112 samples.
    for (int f = 0; 14 * f < n; ++f) {
        const uint8_t* frame = c.data() + d + stride * size_t(channel) + 8 * size_t(f);
        const int pair = (frame[0] >> 4) & 7, scale = frame[0] & 15;
        for (int k = 0; k < 14; ++k) {
            // The high half of a byte comes first, so even k take the upper four bits.
            int code = k % 2 ? frame[1 + k / 2] & 15 : frame[1 + k / 2] >> 4;
            // The codes are signed: 8 to 15 stand for -8 to -1.
            if (code >= 8)
                code -= 16;
            // The coefficients carry 11 fraction bits and 1024 rounds. With no history, code 3 at
            // scale 4 gives (3 * 16 * 2048 + 1024) >> 11 = 48. The sum is taken in 64 bits because
            // the three terms together can exceed 32.
            int v = int((int64_t(code) * (int64_t(1) << scale) * 2048 + book[2 * pair] * y1 + book[2 * pair + 1] * y2 + 1024) >> 11);
            // The limit is applied before the value enters the history, so the next predictions
            // work from the clamped sample.
            v = std::min(32767, std::max(-32768, v));
            // The older value must be moved before y1 is overwritten.
            y2 = y1;
            y1 = v;
            out.push_back(float(v) / 32768.0f);
        }
    }
    out.resize(size_t(n));
    return out;
}

TEST_F(EncoderTest, Gca0ContainerFiguresForOneHundredSamples)
{
    Encoder* e = Make(Encoders::Gca0(), 1);
    EXPECT_EQ(e->SizeQuery(), 128);
    std::vector<float> in = EncoderSine(100, 0.2);
    int bytes = 0;
    // Encode only collects samples here, so it takes a null output and returns 0. Everything is
    // written by Flush.
    EXPECT_EQ(e->Encode(in.data(), nullptr, 0, 100, &bytes, 0, nullptr), 0);
    // The fill value reveals any byte written by the refused flush or beyond the reported size.
    std::vector<uint8_t> out(200, 0xAA);
    EXPECT_EQ(e->Flush(out.data(), 143, &bytes, 0, nullptr), 0); // one byte short: nothing written
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(e->Flush(out.data(), out.size(), &bytes, 0, nullptr), 100);
    // 80 bytes before the data and 64 bytes of frames, 8 frames of 8 bytes.
    EXPECT_EQ(bytes, 144);
    auto be32 = [&](size_t at) { return uint32_t((out[at] << 24) | (out[at + 1] << 16) | (out[at + 2] << 8) | out[at + 3]); };
    EXPECT_EQ(be32(0), 80u);
    EXPECT_EQ(be32(4), 0u);
    // Addresses count four-bit units, 16 to a frame with 2 for the header. Sample 100 is 7 full
    // frames and 2 samples: 7 * 16 + 2 + 2 = 116.
    EXPECT_EQ(be32(8), 116u);
    EXPECT_EQ(be32(12), 64u);
    EXPECT_EQ(out[144], 0xAA); // nothing past the reported bytes
    EXPECT_GT(SnrDb(in, DecodeGca(out, 0, 100)), 20.0);
    e->Release();
}

TEST_F(EncoderTest, Gca0RoundTripsStereoSignalsAndLoops)
{
    Encoder* e = Make(Encoders::Gca0(), 2);
    // The loop points are set before any samples go in. They count samples per channel, not
    // interleaved values.
    e->loopStart = 1000;
    e->loopEnd = 5000;
    const size_t n = 5000;
    std::vector<float> left = EncoderSine(n, 0.05, 0.6f), right = EncoderSine(n, 0.21, 0.3f);
    std::vector<float> in;
    for (size_t i = 0; i < n; ++i) {
        // The encoder takes interleaved input, left then right, which is why the offset below is 2
        // * at.
        in.push_back(left[i]);
        in.push_back(right[i]);
    }
    int bytes = 0;
    for (size_t at = 0; at < n; at += 1000) // several calls: the buffers grow
        e->Encode(in.data() + 2 * at, nullptr, 0, 1000, &bytes, 0, nullptr);
    std::vector<uint8_t> out(20000);
    EXPECT_EQ(e->Flush(out.data(), out.size(), &bytes, 0, nullptr), int(n));
    const size_t d = Encoders::GcaDataOffset(2, true);
    EXPECT_EQ(d, 108u); // (80 + 47) & ~31 = 96, + 12 for a looped sample
    EXPECT_EQ(size_t(bytes), d + 2 * Encoders::GcaChannelStride(int(n)));
    auto be32 = [&](size_t at) { return uint32_t((out[at] << 24) | (out[at + 1] << 16) | (out[at + 2] << 8) | out[at + 3]); };
    EXPECT_EQ(be32(4), Encoders::GcaNibbleAddress(1000));
    EXPECT_EQ(be32(8), Encoders::GcaNibbleAddress(5000));
    std::vector<float> l = DecodeGca(out, 0, int(n)), r = DecodeGca(out, 1, int(n));
    EXPECT_GT(SnrDb(left, l), 25.0);
    EXPECT_GT(SnrDb(right, r), 25.0);
    // The loop context: the header byte of the loop's frame and the two samples before it.
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& dec = c ? r : l;
        const size_t rec = 16 + 40 * size_t(c);
        // Sample 1000 lies in frame 71, which starts at byte 568 of the channel's data.
        EXPECT_EQ(out[rec + 35], out[d + Encoders::GcaChannelStride(int(n)) * size_t(c) + 8 * (1000 / 14)]);
        // The decoder divided by 32768, so multiplying restores the integer exactly. Sample 999 is
        // stored first and 998 second, the same order as y1 and y2.
        EXPECT_EQ(int16_t((out[rec + 36] << 8) | out[rec + 37]), int16_t(std::lround(dec[999] * 32768.0f)));
        EXPECT_EQ(int16_t((out[rec + 38] << 8) | out[rec + 39]), int16_t(std::lround(dec[998] * 32768.0f)));
    }
    e->Release();
}

TEST_F(EncoderTest, Gca0SilentChannelGetsAZeroBook)
{
    // 700 samples are 50 frames, and the alternating 0 and 1 set below give each frame an energy
    // of 7.
    std::vector<int16_t> quiet(700, 0);
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = int16_t(i % 2); // every frame's energy at most 10
    int16_t book[16];
    ASSERT_TRUE(GcadpcmEnc::CodeBookGen(quiet.data(), int(quiet.size()), book, system));
    for (int16_t c : book)
        EXPECT_EQ(c, 0);
}

TEST_F(EncoderTest, Gca0ClampsInputBeyondFullScale)
{
    Encoder* e = Make(Encoders::Gca0(), 1);
    std::vector<float> in(140);
    // The sign changes every 7 samples. Without clamping, 1.5 would become 49152, which wraps to
    // -16384 and so to the opposite sign.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 7) % 2 ? 1.5f : -1.5f;
    int bytes = 0;
    e->Encode(in.data(), nullptr, 0, int(in.size()), &bytes, 0, nullptr);
    std::vector<uint8_t> out(1000);
    e->Flush(out.data(), out.size(), &bytes, 0, nullptr);
    std::vector<float> dec = DecodeGca(out, 0, int(in.size()));
    // Index 20 is the last sample of the third run, and steps of 7 stay on the last sample of each
    // run, where the decoder has had the most time to follow the jump.
    for (size_t i = 20; i < in.size(); i += 7)
        EXPECT_GT(dec[i] * in[i], 0.0f) << i; // same sign: the input did not wrap
    e->Release();
}

TEST_F(EncoderTest, FailedCreationReturnsNull)
{
    allocator.failAfter = 1; // the object succeeds, its pointer array fails
    EXPECT_EQ(Encoders::Gca0().create(2, 32000.0f, system), nullptr);
    // Now the very first allocation fails, so creation must return null before any object exists.
    allocator.failAfter = 0;
    EXPECT_EQ(Encoders::Xas1().create(2, 32000.0f, system), nullptr);
    allocator.failAfter = -1;
}

} // namespace
