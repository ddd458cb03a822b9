// The legacy speech decoder: excitation codes, half-rate subframes, zero runs, pitch lags, frame
// delivery and patch framing, on frames written bit by bit, and round trips through the pulse
// encoder in tools/ on sines, silence and impulses.
#include "formats/audio/legacy/LegacySpeechWriter.h"
#include "packages/audiocore/legacy/Sonk9SpeechDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using nrtools::SpeechBitWriter;

// A frame whose first coefficient index is 31 (model mode with threshold 32) and the rest 0.
void ModelCoefficients(SpeechBitWriter& w)
{
    int indices[12];
    nrtools::FlatCoefficients(indices);
    indices[0] = 31;
    w.Coefficients(indices);
}

// Zero excitation for a whole subframe with gain index 0 and no pitch.
void SilentSubframe(SpeechBitWriter& w)
{
    w.Subframe(0, 0, 0);
    int table = 0;
    for (int j = 0; j < 108; ++j)
        w.ModelValue(0, &table);
}

std::vector<float> DecodeAll(const std::vector<uint8_t>& data, int samples, Sonk9::SpeechDecoder* d)
{
    d->headerFlag = 1;
    EXPECT_EQ(d->Setup(data.data(), uint32_t(data.size()), 0, samples), 0);
    std::vector<float> out(static_cast<size_t>(samples));
    float* p = out.data();
    EXPECT_EQ(d->Deliver(&p, samples), samples);
    return out;
}

TEST(Sonk9Speech, AnEscapeWithThreeOnesAndSignZeroGivesMinusTen)
{
    SpeechBitWriter w;
    w.Header(0, 0, 0, 0); // gain[0] = 8
    ModelCoefficients(w);
    SilentSubframe(w);
    w.Subframe(0, 0, 0);
    int table = 0;
    // Table 0 escape: seven 1 bits and a 0, then three 1 bits, a 0 and sign 0.
    for (int i = 0; i < 7; ++i)
        w.Put(1, 1);
    w.Put(0, 1);
    w.Put(1, 1), w.Put(1, 1), w.Put(1, 1), w.Put(0, 1), w.Put(0, 1);
    table = 1;
    w.ModelValue(3, &table);  // from table 1: magnitude 3
    w.ModelValue(-1, &table); // table 1: 010
    for (int j = 3; j < 108; ++j)
        w.ModelValue(0, &table);
    SilentSubframe(w);
    SilentSubframe(w);
    Sonk9::SpeechDecoder d;
    DecodeAll(w.Finish(), 432, &d);
    // The history holds the frame's last 324 excitation samples (subframes 1 to 3).
    EXPECT_EQ(d.excitation[0], -80.0f);
    EXPECT_EQ(d.excitation[1], 24.0f);
    EXPECT_EQ(d.excitation[2], -8.0f);
    EXPECT_EQ(d.excitation[3], 0.0f);
}

TEST(Sonk9Speech, FiveHundredSamplesOfAFreshStreamDecodeTwoFrames)
{
    std::vector<int16_t> pcm(432 * 3, 0);
    std::vector<uint8_t> data = nrtools::EncodeLegacySpeech(pcm);
    Sonk9::SpeechDecoder d;
    d.headerFlag = 1;
    ASSERT_EQ(d.Setup(data.data(), uint32_t(data.size()), 0, 432 * 3), 0);
    EXPECT_EQ(d.Setup(data.data(), uint32_t(data.size()), 0, 10), -1); // samples remain
    std::vector<float> out(500);
    float* p = out.data();
    EXPECT_EQ(d.Deliver(&p, 500), 500);
    EXPECT_EQ(d.frameLeft, 364);
    EXPECT_EQ(d.remaining, 432 * 3 - 500);
    std::vector<float> rest(2000);
    p = rest.data();
    EXPECT_EQ(d.Deliver(&p, 2000), 432 * 3 - 500);
    EXPECT_EQ(d.Deliver(&p, 5), 0);
    EXPECT_EQ(d.Setup(nullptr, 0, 0, 5), -1);
}

// A half-rate frame whose subframe 1 codes +2 at every even position.
std::vector<uint8_t> HalfRateFrame(int zeroFlag)
{
    SpeechBitWriter w;
    w.Header(1, 0, 0, 0);
    ModelCoefficients(w);
    for (int s = 0; s < 4; ++s) {
        w.Subframe(0, 0, 0);
        w.Put(0, 1);                             // parity 0
        w.Put(uint32_t(s == 1 ? zeroFlag : 1), 1); // zero flag
        int table = 0;
        for (int j = 0; j < 54; ++j)
            w.ModelValue(s == 1 ? 2 : 0, &table);
    }
    return w.Finish();
}

TEST(Sonk9Speech, HalfRateSubframesZeroOrInterpolateTheUncodedSamples)
{
    Sonk9::SpeechDecoder zeroed;
    DecodeAll(HalfRateFrame(1), 432, &zeroed);
    for (int j = 0; j < 108; ++j)
        ASSERT_EQ(zeroed.excitation[j], j % 2 == 0 ? 16.0f : 0.0f) << j;

    Sonk9::SpeechDecoder filled;
    DecodeAll(HalfRateFrame(0), 432, &filled);
    // Coded samples at half gain; between two coded 2s deep inside, the interpolation of a
    // constant run: 2 × (0.5973859429 − 0.1145915613 + 0.0180326793) × 2, at half gain.
    EXPECT_EQ(filled.excitation[50], 8.0f);
    float inner = 0.5973859429f * (2.0f + 2.0f) - 0.1145915613f * (2.0f + 2.0f) + 0.0180326793f * (2.0f + 2.0f);
    EXPECT_FLOAT_EQ(filled.excitation[51], 4.0f * inner);
    // At the end the missing neighbours count as 0.
    float last = 0.5973859429f * (2.0f + 0.0f) - 0.1145915613f * (2.0f + 0.0f) + 0.0180326793f * (2.0f + 0.0f);
    EXPECT_FLOAT_EQ(filled.excitation[107], 4.0f * last);
}

TEST(Sonk9Speech, AZeroRunStopsAtTheEndOfItsSubframe)
{
    SpeechBitWriter w;
    w.Header(0, 0, 0, 0);
    ModelCoefficients(w);
    SilentSubframe(w);
    // Subframe 1: 100 ones, then a zero run of 63 + 7 that is cut to the 8 positions left.
    w.Subframe(0, 0, 0);
    int table = 0;
    for (int j = 0; j < 100; ++j)
        w.ModelValue(1, &table);
    w.ModelZeroRun(63, &table);
    // Subframe 2 follows at once: its first value reads correctly.
    w.Subframe(0, 0, 0);
    table = 0;
    w.ModelValue(5, &table);
    for (int j = 1; j < 108; ++j)
        w.ModelValue(0, &table);
    SilentSubframe(w);
    Sonk9::SpeechDecoder d;
    DecodeAll(w.Finish(), 432, &d);
    EXPECT_EQ(d.excitation[99], 8.0f);
    EXPECT_EQ(d.excitation[100], 0.0f);
    EXPECT_EQ(d.excitation[107], 0.0f);
    EXPECT_EQ(d.excitation[108], 40.0f);
}

TEST(Sonk9Speech, FirstSubframeLagsAbove216AreClamped)
{
    auto frame = [](int lag) {
        SpeechBitWriter w;
        w.Header(0, 0, 0, 0);
        ModelCoefficients(w);
        for (int s = 0; s < 4; ++s) {
            w.Subframe(s == 0 ? lag : 100, 15, 10);
            int table = 0;
            for (int j = 0; j < 108; ++j)
                w.ModelValue(j % 9 == 0 ? 3 : 0, &table);
        }
        return w.Finish();
    };
    // Two frames, so the second frame's pitch reaches into a non-zero history.
    std::vector<uint8_t> a = frame(255), b = frame(216);
    Sonk9::SpeechDecoder da, db;
    std::vector<float> oa = DecodeAll(a, 432, &da);
    std::vector<float> ob = DecodeAll(b, 432, &db);
    EXPECT_EQ(oa, ob);
}

TEST(Sonk9Speech, PatchFramingOverwritesSamplesAndSkipsEmptyPatches)
{
    // Two frames of silence, each after a marker; the first marker announces a patch of two
    // samples at offset 10, the second a patch of none.
    std::vector<uint8_t> data{0xEE};
    auto silentFrame = [](bool header) {
        SpeechBitWriter w;
        if (header)
            w.Header(0, 0, 0, 0);
        ModelCoefficients(w);
        for (int s = 0; s < 4; ++s)
            SilentSubframe(w);
        return w.Finish();
    };
    auto f1 = silentFrame(true);
    data.insert(data.end(), f1.begin(), f1.end());
    data.insert(data.end(), {0x00, 0x0A, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xFE});
    data.push_back(0xEE);
    auto f2 = silentFrame(false);
    data.insert(data.end(), f2.begin(), f2.end());
    data.insert(data.end(), {0x00, 0x05, 0x00, 0x00});
    Sonk9::SpeechDecoder d;
    d.patchFraming = 1;
    std::vector<float> out = DecodeAll(data, 864, &d);
    EXPECT_EQ(out[10], float(0x1234));
    EXPECT_EQ(out[11], -2.0f);
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_EQ(out[12], 0.0f);
    for (int i = 432; i < 864; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

double SnrDb(const std::vector<int16_t>& reference, const std::vector<float>& got)
{
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(got[i]) - reference[i]) * (double(got[i]) - reference[i]);
    }
    return noise == 0.0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

TEST(Sonk9Speech, EncodedSinesAndImpulsesRoundTrip)
{
    const int n = 432 * 6;
    for (double frequency : {200.0, 1000.0, 3000.0}) {
        std::vector<int16_t> pcm(n);
        for (int i = 0; i < n; ++i)
            pcm[i] = int16_t(std::lround(9000.0 * std::sin(2.0 * M_PI * frequency * i / 16000.0)));
        Sonk9::SpeechDecoder d;
        EXPECT_GT(SnrDb(pcm, DecodeAll(nrtools::EncodeLegacySpeech(pcm), n, &d)), 25.0) << frequency;
    }
    std::vector<int16_t> impulses(n, 0);
    for (int i = 50; i < n; i += 400)
        impulses[i] = 20000;
    Sonk9::SpeechDecoder d;
    EXPECT_GT(SnrDb(impulses, DecodeAll(nrtools::EncodeLegacySpeech(impulses), n, &d)), 25.0);
    std::vector<int16_t> silence(n, 0);
    Sonk9::SpeechDecoder s;
    for (float v : DecodeAll(nrtools::EncodeLegacySpeech(silence), n, &s))
        ASSERT_EQ(v, 0.0f);
}

TEST(Sonk9Speech, TruncatedDataReadsNoFurtherThanItsBytes)
{
    std::vector<int16_t> pcm(432 * 2, 1000);
    std::vector<uint8_t> data = nrtools::EncodeLegacySpeech(pcm);
    data.resize(data.size() / 3); // the rest is missing: zero bits
    Sonk9::SpeechDecoder d;
    d.headerFlag = 1;
    ASSERT_EQ(d.Setup(data.data(), uint32_t(data.size()), 0, 432 * 2), 0);
    std::vector<float> out(432 * 2);
    float* p = out.data();
    EXPECT_EQ(d.Deliver(&p, 432 * 2), 432 * 2);
    EXPECT_LE(d.bytes, data.data() + data.size());
}

} // namespace
