// The 16-bit synthesis path of the layer-3 pipeline: its output stays in the 16-bit range where
// the float path does not, it follows the float path closely on signals that fit, and the
// decoders that choose it by the processor's MMX support ('QL30' and the legacy library's two
// decoders) deliver its clipped samples.
#include "AudioTestSupport.h"
#include "formats/audio/layer3/Layer3Encoder.h"
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/QvLayer3DecF.h"
#include "packages/audiocore/legacy/Sonk9GranuleDecoder.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace fx3 = zt::audio::core::layer3;

// A full-scale square wave (+-1.0) of `frames` samples at 441 Hz over 44.1 kHz.
std::vector<float> FixedSynthSquare(size_t frames)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = (i / 50) % 2 ? -1.0f : 1.0f;
    return s;
}

std::vector<float> FixedSynthSine(size_t frames, float amplitude)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = amplitude * float(std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
    return s;
}

std::vector<std::vector<uint8_t>> FixedSynthGranules(const std::vector<float>& mono)
{
    nrtools::layer3::EncoderSettings settings;
    settings.channels = 1;
    nrtools::layer3::Layer3Encoder encoder(settings);
    return encoder.EncodeSignal({mono});
}

// Decodes mono granules with one core on the chosen synthesis path (32768 full scale).
std::vector<float> FixedSynthDecode(const std::vector<std::vector<uint8_t>>& granules, bool fixed)
{
    fx3::Layer3Core core(1);
    core.fixedPointSynthesis = fixed;
    std::vector<float> out, g(576);
    float* o[2] = {g.data(), nullptr};
    for (const auto& p : granules) {
        core.DecodeGranule(p.data(), p.size(), o);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

float FixedSynthPeak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(Layer3FixedSynthesis, FullScaleSquaresSaturateAt32767OnlyOnThe16BitPath)
{
    const auto granules = FixedSynthGranules(FixedSynthSquare(576 * 12));
    const std::vector<float> floatOut = FixedSynthDecode(granules, false);
    const std::vector<float> fixedOut = FixedSynthDecode(granules, true);
    EXPECT_GT(FixedSynthPeak(floatOut), 32768.0f) << "the float path does not clip";
    EXPECT_EQ(FixedSynthPeak(fixedOut), 32768.0f) << "-32768 is reached, never passed";
    for (float v : fixedOut) {
        ASSERT_LE(v, 32767.0f);
        ASSERT_GE(v, -32768.0f);
        ASSERT_EQ(v, std::nearbyint(v)) << "16-bit samples";
    }
}

TEST(Layer3FixedSynthesis, FollowsTheFloatPathOnSignalsThatFit)
{
    const auto granules = FixedSynthGranules(FixedSynthSine(576 * 12, 0.4f));
    const std::vector<float> floatOut = FixedSynthDecode(granules, false);
    const std::vector<float> fixedOut = FixedSynthDecode(granules, true);
    ASSERT_EQ(floatOut.size(), fixedOut.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < floatOut.size(); ++i) {
        signal += double(floatOut[i]) * floatOut[i];
        noise += (double(fixedOut[i]) - floatOut[i]) * (double(fixedOut[i]) - floatOut[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 60.0);
}

TEST(Layer3FixedSynthesis, ZeroSubbandsGiveZerosOnBothPaths)
{
    for (bool fixed : {false, true}) {
        fx3::Layer3Core core(2);
        core.fixedPointSynthesis = fixed;
        std::vector<float> subbands(576, 0.0f), out(576, 7.0f);
        for (int ch = 0; ch < 2; ++ch) {
            fx3::Synthesize(core, ch, subbands.data(), out.data());
            for (float v : out)
                ASSERT_EQ(v, 0.0f) << fixed;
        }
    }
}

class Layer3FixedSynthesisDecoders : public audiotest::AudioCoreTest {};

// 'QL30' delivers the 16-bit path's samples (divided by 32768) when the processor has MMX.
TEST_F(Layer3FixedSynthesisDecoders, Ql30OutputStaysInThe16BitRange)
{
    ASSERT_TRUE(fx3::ProcessorHasMmx());
    const auto granules = FixedSynthGranules(FixedSynthSquare(576 * 12));
    std::vector<uint8_t> data;
    for (const auto& p : granules) {
        std::vector<uint8_t> call = nrtools::layer3::WriteQl30Call({{nrtools::layer3::Ql30Record{p, nullptr, 1}}});
        data.insert(data.end(), call.begin(), call.end());
    }
    using zt::audio::core::DecoderInstance;
    DecoderInstance* d = DecoderInstance::Create(zt::audio::core::QvLayer3DecFDecoder::GetDescriptor(), 1, 4, system);
    ASSERT_NE(d, nullptr);
    d->QueuePacket(data.data(), uint32_t(576 * granules.size()), 0, 0, nullptr, 0, uint32_t(data.size()));
    float peak = 0.0f;
    for (size_t call = 0; call < granules.size(); ++call) {
        const int n = d->decode(d, d->BlockBuffer(), 1152);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            const float v = d->BlockBuffer()->Channel(0)[i];
            ASSERT_LE(v, 32767.0f / 32768.0f);
            peak = std::max(peak, std::fabs(v));
        }
    }
    EXPECT_GT(peak, 0.9f);
    DecoderInstance::Destroy(d);
}

// The legacy library's granule-unit and MPEG decoders (16-bit scale) clip the same way.
TEST(Layer3FixedSynthesisLegacy, GranuleUnitsAndMpegFramesStayInThe16BitRange)
{
    ASSERT_TRUE(fx3::ProcessorHasMmx());
    const std::vector<float> square = FixedSynthSquare(576 * 12);
    std::vector<uint8_t> units;
    for (const auto& p : FixedSynthGranules(square)) {
        units.push_back(0x00);
        units.insert(units.end(), p.begin(), p.end());
    }
    Sonk9::GranuleDecoder g;
    ASSERT_TRUE(g.Arm(units.data(), int32_t(units.size()), -1));
    std::vector<float> out(576 * 12);
    float* o[1] = {out.data()};
    const int produced = g.Deliver(o, int(out.size()));
    ASSERT_GT(produced, 576 * 8);
    out.resize(size_t(produced));
    EXPECT_EQ(FixedSynthPeak(out), 32768.0f);
    for (float v : out)
        ASSERT_LE(v, 32767.0f);

    nrtools::layer3::Mp3WriterSettings settings;
    settings.encoder.channels = 1;
    const nrtools::layer3::Mp3Stream s = nrtools::layer3::WriteMp3Frames({square}, settings);
    Sonk9::MpegDecoder m;
    ASSERT_EQ(m.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), -1), 0);
    std::vector<float> frames(1152 * (s.frameOffsets.size() + 1));
    float* f[1] = {frames.data()};
    const int delivered = m.Deliver(f, int(frames.size()));
    ASSERT_GT(delivered, 1152 * 4);
    frames.resize(size_t(delivered - m.droppedLast));
    EXPECT_GT(FixedSynthPeak(frames), 30000.0f);
    for (float v : frames)
        ASSERT_LE(v, 32767.0f);
}

// The legacy MPEG decoder delivers the same samples, to the bit, whichever vector path its
// synthesis runs: a stereo stream of a loud square and a quiet sine.
TEST(Layer3FixedSynthesisLegacy, MpegFramesDecodeToTheSameSamplesOnEveryPath)
{
    nrtools::layer3::Mp3WriterSettings settings;
    settings.encoder.channels = 2;
    const nrtools::layer3::Mp3Stream s =
        nrtools::layer3::WriteMp3Frames({FixedSynthSquare(576 * 16), FixedSynthSine(576 * 16, 0.1f)}, settings);
    if (!zt::audio::core::layer3::HasEightLaneFixedSynthesis())
        GTEST_SKIP() << "the processor has no eight-lane synthesis to compare";
    std::vector<std::vector<float>> first;
    for (bool eight : {false, true}) {
        zt::audio::core::SetUseAvx(eight);
        ASSERT_EQ(zt::audio::core::UseAvx(), eight);
        Sonk9::MpegDecoder m;
        ASSERT_EQ(m.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), -1), 0);
        std::vector<std::vector<float>> out(2, std::vector<float>(1152 * (s.frameOffsets.size() + 1)));
        float* f[2] = {out[0].data(), out[1].data()};
        const int delivered = m.Deliver(f, int(out[0].size()));
        ASSERT_GT(delivered, 1152 * 8);
        for (auto& channel : out)
            channel.resize(size_t(delivered));
        if (first.empty())
            first = out;
        else
            EXPECT_TRUE(first == out);
    }
    zt::audio::core::SetUseAvx(zt::audio::core::HasAvx());
}

} // namespace

namespace {

// The 16-bit synthesis done the plain way, sample by sample: the subband samples x 16384 to the
// nearest integer (ties to even, saturated, a NaN as zero), every one of the 64 matrixing rows
// summed over the 32 samples with the rounded cosines (the sum >> 14, its low 16 bits kept), and
// each output the 16 window taps over the history, >> 13 and saturated.
struct PlainFixedSynthesis {
    int16_t history[1024] = {};
    int offset = 0;

    void Granule(const float* subbands, float* out)
    {
        for (int slot = 0; slot < 18; ++slot) {
            int32_t s[32];
            for (int k = 0; k < 32; ++k) {
                float x = subbands[32 * slot + k] * 16384.0f;
                if (std::isnan(x))
                    x = 0.0f;
                x = std::min(std::max(x, -32768.0f), 32767.0f);
                s[k] = static_cast<int32_t>(std::nearbyint(x));
            }
            offset = (offset - 64) & 1023;
            for (int i = 0; i < 64; ++i) {
                uint32_t sum = 0;
                for (int k = 0; k < 32; ++k) {
                    const int32_t c = static_cast<int32_t>(
                        std::lround(16384.0 * std::cos((16 + i) * (2 * k + 1) * 3.14159265358979323846 / 64.0)));
                    sum += static_cast<uint32_t>(c * s[k]);
                }
                history[offset + i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(sum) >> 14));
            }
            for (int j = 0; j < 32; ++j) {
                uint32_t sum = 0;
                for (int i = 0; i < 8; ++i) {
                    const int32_t w0 = static_cast<int32_t>(std::lround(fx3::SynthesisWindowUnits(64 * i + j) / 4.0));
                    const int32_t w1 =
                        static_cast<int32_t>(std::lround(fx3::SynthesisWindowUnits(64 * i + 32 + j) / 4.0));
                    sum += static_cast<uint32_t>(history[(offset + 128 * i + j) & 1023] * w0);
                    sum += static_cast<uint32_t>(history[(offset + 128 * i + 96 + j) & 1023] * w1);
                }
                out[32 * slot + j] = static_cast<float>(std::min(std::max(static_cast<int32_t>(sum) >> 13, -32768), 32767));
            }
        }
    }
};

} // namespace

// Granules of random subband samples, quiet, loud enough to saturate and with NaNs, one after
// another so the history carries over: the 16-bit synthesis gives the plain sums' samples, every
// one to the bit, on four lanes and (where the processor has them) eight.
TEST(Layer3FixedSynthesis, GivesThePlainSumsSamplesToTheBit)
{
    for (bool eight : {false, true}) {
    if (eight && !zt::audio::core::layer3::HasEightLaneFixedSynthesis())
        continue;
    SCOPED_TRACE(eight ? "eight lanes" : "four lanes");
    zt::audio::core::SetUseAvx(eight);
    fx3::Layer3Core core(1);
    core.fixedPointSynthesis = true;
    PlainFixedSynthesis plain;
    uint32_t state = 91;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int granule = 0; granule < 24; ++granule) {
        alignas(16) float subbands[576];
        const float amplitude = granule % 4 == 0 ? 4.0f : granule % 4 == 1 ? 1.0f : granule % 4 == 2 ? 0.05f : 0.0005f;
        for (float& x : subbands)
            x = amplitude * (static_cast<float>(next() % 20001) / 10000.0f - 1.0f);
        if (granule == 5)
            subbands[37] = std::nanf("");
        if (granule == 6)
            subbands[100] = 0.5f / 16384.0f; // a tie, to even
        float want[576], got[576];
        plain.Granule(subbands, want);
        fx3::Synthesize(core, 0, subbands, got);
        core.firstGranule = false;
        for (int i = 0; i < 576; ++i)
            ASSERT_EQ(want[i], got[i]) << "granule " << granule << " sample " << i;
    }
    }
    zt::audio::core::SetUseAvx(zt::audio::core::HasAvx());
}
