// Whole-granule decoding against the tools' encoder: sines come back above an SNR bound in every
// block type, stereo mode and rate family, silence as zeros, an impulse at its place.
#include "formats/audio/layer3/Layer3Encoder.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace l3 = zt::audio::core::layer3;
using namespace nrtools::layer3;

namespace {

using Signal = std::vector<std::vector<float>>;

// Decodes granule payloads back to back with one core; 1.0 full scale, delay not removed.
Signal DecodeAll(const std::vector<std::vector<uint8_t>>& payloads, int channels)
{
    // One core takes all payloads in order, because layer-3 output overlaps from granule to
    // granule; a new core per payload would lose the overlap and break the signal at each
    // 576-sample boundary.
    l3::Layer3Core core(channels);
    Signal out(channels);
    std::vector<float> buf[2] = {std::vector<float>(576), std::vector<float>(576)};
    float* ptrs[2] = {buf[0].data(), buf[1].data()};
    for (const auto& p : payloads) {
        EXPECT_FALSE(p.empty());
        int used = core.DecodeGranule(p.data(), p.size(), ptrs);
        // A payload holds exactly one granule, so a smaller count would mean that encoder and
        // decoder disagree on where it ends.
        EXPECT_EQ(used, static_cast<int>(p.size()));
        EXPECT_TRUE(core.lastGranuleDecoded);
        // The core delivers samples on the 16-bit scale; dividing by 32768, a power of two, maps
        // 16384 to 0.5 without rounding.
        for (int ch = 0; ch < channels; ++ch)
            for (float v : buf[ch])
                out[ch].push_back(v / 32768.0f);
    }
    return out;
}

// Compares want[i] with got[i + delay] for i in [from, to), in dB. Indexing is unchecked, so `got`
// must hold at least to + delay samples. The noise floor of 1e-30 keeps the ratio finite for a
// perfect match.
double SnrDb(const std::vector<float>& want, const std::vector<float>& got, size_t delay, size_t from, size_t to)
{
    double signal = 0.0, noise = 0.0;
    for (size_t i = from; i < to; ++i) {
        double d = got[i + delay] - want[i];
        signal += static_cast<double>(want[i]) * want[i];
        noise += d * d;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

// The channels differ in amplitude, frequency and phase, so both mid and side carry signal, and
// swapped channels would fail the SNR check.
Signal Sines(int channels, size_t frames, double rate, double f0, double f1)
{
    Signal s(channels, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        s[0][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f0 * i / rate));
        if (channels == 2)
            s[1][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * f1 * i / rate + 1.0));
    }
    return s;
}

// `version` uses the header's codes, 3 for MPEG-1, 2 for MPEG-2 and 0 for MPEG-2.5; `rateIndex`
// counts within that version's three rates; `minSnr` is in dB.
struct RoundTripCase {
    const char* name;
    int version, rateIndex, channels;
    bool midSide;
    std::vector<BlockChoice> blocks;
    double minSnr;
};

TEST(Layer3RoundTrip, SinesDecodeAboveTheSnrBound)
{
    // Layer-3 windows must follow in this order: start (1) leads from long to short (2), and stop
    // (3) leads back to long (0). Out of order, the overlapping halves would not cancel their
    // aliasing.
    const std::vector<BlockChoice> switching = {{0, false}, {1, false}, {2, false}, {2, false}, {3, false}};
    // A mixed block's two long subbands use the plain long window, so they only overlap
    // seamlessly with mixed neighbours: mixed blocks are tested in runs.
    const std::vector<BlockChoice> mixed = {{2, true}};
    const RoundTripCase cases[] = {
        {"mpeg1 stereo long", 3, 0, 2, false, {}, 40},
        {"mpeg1 joint mid/side", 3, 1, 2, true, {}, 40},
        {"mpeg1 mono switching", 3, 2, 1, false, switching, 30},
        {"mpeg2 stereo switching", 2, 0, 2, false, switching, 30},
        {"mpeg2 mono long", 2, 1, 1, false, {}, 40},
        {"mpeg2.5 joint switching", 0, 0, 2, true, switching, 30},
        {"mpeg2.5 8 kHz mono", 0, 2, 1, false, switching, 30},
        {"mpeg1 stereo mixed", 3, 0, 2, false, mixed, 30},
        {"mpeg2 joint mixed", 2, 2, 2, true, mixed, 30},
        {"mpeg2.5 mono mixed", 0, 1, 1, false, mixed, 30},
    };
    const int rates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderSettings settings;
        settings.version = c.version;
        settings.sampleRateIndex = c.rateIndex;
        settings.channels = c.channels;
        settings.midSide = c.midSide;
        // Picks the version's group of three rates: version 0 with index 2 gives 6 + 2 = 8, and
        // rates[8] is 8000.
        const int base = c.version == 3 ? 0 : c.version == 2 ? 3 : 6;
        const double rate = rates[base + c.rateIndex];
        const size_t frames = 576 * 12;
        // Frequencies scale with the rate, so the periods are 44.1 and 17.3 samples in every case;
        // at 44100 Hz that is 1000 Hz and about 2549 Hz.
        Signal in = Sines(c.channels, frames, rate, rate / 44.1, rate / 17.3);
        Layer3Encoder encoder(settings);
        Signal out = DecodeAll(encoder.EncodeSignal(in, c.blocks), c.channels);
        for (int ch = 0; ch < c.channels; ++ch) {
            double snr = SnrDb(in[ch], out[ch], kDecoderDelay, 0, frames);
            EXPECT_GT(snr, c.minSnr) << "channel " << ch;
        }
    }
}

TEST(Layer3RoundTrip, SilenceDecodesToZeros)
{
    EncoderSettings settings;
    Signal in(2, std::vector<float>(576 * 4, 0.0f));
    Layer3Encoder encoder(settings);
    Signal out = DecodeAll(encoder.EncodeSignal(in), 2);
    for (int ch = 0; ch < 2; ++ch)
        for (float v : out[ch])
            ASSERT_EQ(v, 0.0f);
}

TEST(Layer3RoundTrip, ImpulseComesOutAtItsPlaceAfterTheDelay)
{
    EncoderSettings settings;
    settings.channels = 1;
    const size_t at = 1000;
    Signal in(1, std::vector<float>(576 * 6, 0.0f));
    in[0][at] = 0.9f;
    Layer3Encoder encoder(settings);
    Signal out = DecodeAll(encoder.EncodeSignal(in), 1);
    size_t peak = 0;
    for (size_t i = 0; i < out[0].size(); ++i)
        if (std::fabs(out[0][i]) > std::fabs(out[0][peak]))
            peak = i;
    EXPECT_EQ(peak, at + kDecoderDelay);
    EXPECT_NEAR(out[0][peak], 0.9f, 0.05f);
    // Energy stays near the impulse.
    double near = 0, far = 0;
    // Near means the 127 samples from peak - 63 to peak + 63. Adding 64 to i, rather than
    // subtracting it from peak, avoids unsigned wraparound when the peak is below 64.
    for (size_t i = 0; i < out[0].size(); ++i) {
        double e = static_cast<double>(out[0][i]) * out[0][i];
        (i + 64 > peak && i < peak + 64 ? near : far) += e;
    }
    EXPECT_GT(near, 100 * far);
}

} // namespace

namespace {

TEST(Layer3RoundTrip, UndecodableGranulesAreSilentAndStayInTheirBytes)
{
    EncoderSettings settings;
    Layer3Encoder encoder(settings);
    Signal in = Sines(2, 576, 44100, 1000, 2000);
    std::vector<uint8_t> good = encoder.EncodeSignal(in)[1];
    struct Case {
        const char* name;
        uint8_t header;
        int coreChannels;
    };
    // The header byte keeps the version in bits 7-6 and the sample-rate index in bits 5-4, so OR
    // with 0x30 makes the index 3, and clearing the top bits before OR with 0x40 makes the version
    // 1. The last case leaves the byte intact; the core's channel count is what does not fit.
    const Case cases[] = {
        {"sample-rate index 3", static_cast<uint8_t>(good[0] | 0x30), 2},
        {"version 1", static_cast<uint8_t>((good[0] & 0x3F) | 0x40), 2},
        {"stereo granule on a mono core", good[0], 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[0] = c.header;
        l3::Layer3Core core(c.coreChannels);
        // Filling with 7 proves that the core writes the zeros itself.
        std::vector<float> a(576, 7.0f), b(576, 7.0f);
        float* out[2] = {a.data(), b.data()};
        int used = core.DecodeGranule(bytes.data(), bytes.size(), out);
        EXPECT_FALSE(core.lastGranuleDecoded) << c.name;
        EXPECT_LE(used, static_cast<int>(bytes.size())) << c.name;
        for (int ch = 0; ch < c.coreChannels; ++ch)
            for (int i = 0; i < 576; ++i)
                ASSERT_EQ(out[ch][i], 0.0f) << c.name;
    }
    // Window switching with block type 0: the side information is invalid.
    GranulePayload p;
    p.header = StreamHeaderByte(3, 0, 3, 0);
    p.channels[0].side.windowSwitching = 1;
    std::vector<uint8_t> bytes = WriteGranulePayload(p);
    l3::Layer3Core core(1);
    std::vector<float> a(576, 7.0f);
    float* out[1] = {a.data()};
    core.DecodeGranule(bytes.data(), bytes.size(), out);
    EXPECT_FALSE(core.lastGranuleDecoded);
    for (float v : a)
        ASSERT_EQ(v, 0.0f);
    // A truncated granule reads zeros past its end and reports no more than its bytes.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 10);
    l3::Layer3Core core2(2);
    std::vector<float> c0(576), c1(576);
    float* out2[2] = {c0.data(), c1.data()};
    // Just the byte count is checked here, not the samples.
    EXPECT_EQ(core2.DecodeGranule(cut.data(), cut.size(), out2), 10);
}

} // namespace
