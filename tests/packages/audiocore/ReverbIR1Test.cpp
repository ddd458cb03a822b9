// ReverbIR1: its FFTs against a plain DFT, the block schedule, and rendering through a voice
// against a double-precision direct convolution delayed by the pipeline (2N - 256), for seeded
// random responses and inputs and every channel combination; the in-place conversion of the file
// (status 1, -1, -2, ..., 0, never twice); files and allocations that fail leave it silent and
// inactive; nothing is allocated while mixing.
#include "AudioTestSupport.h"
#include "formats/audio/ImpulseResponseWriter.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/ReverbIR1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <complex>
#include <cstring>
#include <random>

using namespace zt::audio::core;

namespace {

// Renders the impulse-response reverb through a two-plug-in voice and compares it with slow
// reference math, and checks the FFTs and multiply loops beneath it on their own. Build makes a
// recording source that feeds the reverb, Apply hands over a response file in memory, and Frames
// mixes and collects the output, in that order. The reverb converts the file in place while frames
// are mixed, so the vector must outlive the mixing and a used file is no longer fresh. Tests that
// flip the SSE and AVX switches set them back to what the processor supports, since the switches
// outlast a test.
class ReverbIR1Test : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {ReverbIR1PlugIn::GetDescriptor()};
    }
    // inputs[k] is input channel k.
    void Build(const std::vector<std::vector<float>>& inputs, int outputs)
    {
        // Tests call Build repeatedly, and the previous voice's source was given pointers to
        // script and samples, so Drop comes before either is overwritten.
        Drop();
        samples.clear();
        // Channels are laid end to end: with 1024 samples per channel, channel 1 starts at index
        // 1024. Every channel must have the length of inputs[0], which is the one passed on as the
        // length.
        for (const auto& ch : inputs)
            samples.insert(samples.end(), ch.begin(), ch.end());
        script = RecordingSourceScript{};
        script.samples = samples.data();
        script.channels = int(inputs.size());
        script.length = int(inputs[0].size());
        script.releaseAtEnd = false;
        // The constructor value is the address of scriptPointer, not of the script, which is why
        // the pointer is a member.
        scriptPointer = &script;
        // The source comes first and feeds the reverb after it, so the reverb is instances[1]. The
        // last number of each spec is its channel count: inputs for the source, outputs for the
        // reverb.
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(inputs.size())},
                               {nullptr, &gReverbIR1Descriptor, uint8_t(outputs)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        reverb = instances[1];
        outputCount = outputs;
    }
    // Applies `file` with its size (or `bytes` when given).
    void Apply(std::vector<uint8_t>& file, double bytes = -1.0)
    {
        // The event receives the bare address of this struct, so the order and types, a pointer
        // and then a double, are part of the contract. An empty vector is passed as null.
        struct {
            void* file;
            double bytes;
        } apply = {file.empty() ? nullptr : file.data(), bytes >= 0.0 ? bytes : double(file.size())};
        // The event is expected to return true for bad files as well; a refusal shows later, as
        // IsActive being false and silent output.
        EXPECT_TRUE(reverb->SendEvent(ReverbIR1::EVENT_APPLYREVERB, &apply));
    }
    // Mixes n frames and returns 256 * n samples per output channel. Successive calls continue the
    // same stream, so a test can look at the state between frames.
    std::vector<std::vector<float>> Frames(int n)
    {
        std::vector<std::vector<float>> out(static_cast<size_t>(outputCount));
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            for (int k = 0; k < outputCount; ++k)
                out[size_t(k)].insert(out[size_t(k)].end(), context->current->Channel(k),
                                      context->current->Channel(k) + kFrameSamples);
        }
        return out;
    }

    PlugIn* reverb = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    // Owns the memory script.samples points to; changing its size while a voice plays would leave
    // the source with a stale pointer.
    std::vector<float> samples;
    int outputCount = 0;
};

int32_t Status(const std::vector<uint8_t>& file)
{
    // The status is a signed big-endian 32-bit value: the bytes FF FF FF FE read as -2.
    const uint8_t* p = file.data() + nrtools::kIrStatusOffset;
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

std::vector<float> Random(size_t n, std::mt19937& rng, float scale = 1.0f)
{
    // Drawing values advances the generator, so adding or reordering calls changes the data of
    // everything drawn after them.
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> x(n);
    for (float& v : x)
        v = d(rng);
    return x;
}

// Every value twice: each even-aligned block then has nothing at the Nyquist frequency, the one
// bin the 16-bit partition records cannot hold (they keep bins 0 to N - 1 of N + 1).
std::vector<float> PairedRandom(size_t n, std::mt19937& rng)
{
    std::vector<float> x = Random(n, rng);
    // {a, b, c, d} becomes {a, a, c, c}, whose alternating sum a - a + c - c is zero; that sum is
    // the Nyquist bin. With an odd n the last value has no partner and stays as drawn.
    for (size_t i = 0; i + 1 < n; i += 2)
        x[i + 1] = x[i];
    return x;
}

TEST_F(ReverbIR1Test, FftsEqualAPlainDft)
{
    // The plain path runs first, then the SSE path where there is one, both against the same kind
    // of reference.
    for (bool sse : {false, true}) {
    if (sse && !HasSse())
        continue;
    SetUseSse(sse);
    std::mt19937 rng(116);
    // Covers 16 to 4096 real points. fft->size is the complex size M, half of that.
    for (uint32_t log2Real = 4; log2Real <= 12; ++log2Real) {
        SCOPED_TRACE(std::to_string(log2Real) + " sse " + std::to_string(sse));
        FftInstance* fft = FftInstance::Create(system, log2Real);
        ASSERT_NE(fft, nullptr);
        FftInstance::InitTables(fft);
        const uint32_t m = fft->size, real = 2 * m;
        const std::vector<float> x = Random(real, rng);
        // Real forward: bins 0 .. M of the 2M-point DFT.
        std::vector<float> data(x);
        // M + 1 complex bins need 2M + 2 floats, two more than the input: 16 real points give bins
        // 0 to 8, which is 18 floats.
        data.resize(real + 2);
        RealFft::Forward(fft, data.data());
        double worst = 0, norm = 0;
        for (uint32_t k = 0; k <= m; ++k) {
            std::complex<double> sum = 0;
            for (uint32_t n = 0; n < real; ++n)
                sum += double(x[n]) * std::polar(1.0, -2.0 * M_PI * double(k) * double(n) / double(real));
            // The error is judged against the largest bin, not bin by bin, because a bin near zero
            // carries the rounding of much larger terms. The limit grows with log2Real, as the
            // number of stages does.
            worst = std::max(worst, std::abs(sum - std::complex<double>(data[2 * k], data[2 * k + 1])));
            norm = std::max(norm, std::abs(sum));
        }
        EXPECT_LT(worst, 2e-6 * norm * log2Real);
        // Real inverse: twice the signal.
        RealFft::Inverse(fft, data.data());
        for (uint32_t n = 0; n < real; ++n)
            ASSERT_NEAR(data[n], 2.0f * x[n], 1e-5f * log2Real) << n;
        // Complex forward against the DFT, and the inverse brings the input back.
        std::vector<float> z = Random(real, rng);
        // The same count of floats is now read as M interleaved complex values, real part first.
        std::vector<float> w(z);
        Fft::Forward(fft, w.data());
        worst = 0;
        for (uint32_t k = 0; k < m; ++k) {
            std::complex<double> sum = 0;
            for (uint32_t n = 0; n < m; ++n)
                sum += std::complex<double>(z[2 * n], z[2 * n + 1]) *
                       std::polar(1.0, -2.0 * M_PI * double(k) * double(n) / double(m));
            worst = std::max(worst, std::abs(sum - std::complex<double>(w[2 * k], w[2 * k + 1])));
        }
        // Bins of random input grow roughly with the square root of M, so the limit scales with
        // that: for M = 64 the factor is 8.
        EXPECT_LT(worst, 2e-6 * std::sqrt(double(m)) * log2Real * 4);
        // Unlike the real pair, the complex round trip returns the input itself, with no factor
        // left over.
        Fft::Inverse(fft, w.data());
        for (uint32_t n = 0; n < real; ++n)
            ASSERT_NEAR(w[n], z[n], 1e-5f * log2Real) << n;
        // The two paths give the same values.
        std::vector<float> one(z), other(z);
        SetUseSse(false);
        Fft::Forward(fft, one.data());
        // Without SSE both runs take the plain path and the comparison holds trivially. Comparing
        // floats treats 0 and -0 as equal; the next test compares the bits.
        SetUseSse(HasSse());
        Fft::Forward(fft, other.data());
        EXPECT_EQ(one, other);
        std::vector<float> realOne(x), realOther(x);
        realOne.resize(real + 2);
        realOther.resize(real + 2);
        SetUseSse(false);
        RealFft::Forward(fft, realOne.data());
        SetUseSse(HasSse());
        RealFft::Forward(fft, realOther.data());
        EXPECT_EQ(realOne, realOther);
        // Each inverse works on the result of its own forward transform, which the check above has
        // just found equal.
        SetUseSse(false);
        RealFft::Inverse(fft, realOne.data());
        SetUseSse(HasSse());
        RealFft::Inverse(fft, realOther.data());
        EXPECT_EQ(realOne, realOther);
        // The comparisons moved the switch, so it goes back to this round's setting before the
        // next size.
        SetUseSse(sse);
        FftInstance::Destroy(system, fft);
    }
    }
    SetUseSse(HasSse());
}

// The vector paths' transforms (stages run two at a time, the permutation from a list of pairs),
// four lanes, eight and sixteen, give the plain path's values to the bit, signed zeros included,
// at every size from 8 real points up, with an odd and an even count of stages.
TEST_F(ReverbIR1Test, VectorAndPlainTransformsGiveTheSameBits)
{
    // The plain path is the reference and the SSE path the least there is to compare, so without
    // SSE nothing is left to test.
    if (!HasSse())
        GTEST_SKIP() << "no SSE";
    for (int lanes : {4, 8, 16}) {
    if ((lanes == 8 && !HasAvx()) || (lanes == 16 && !HasAvx512()))
        continue;
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    // Sixteen lanes need both switches on, eight lanes AVX alone, and four lanes neither.
    SetUseAvx(lanes >= 8);
    SetUseAvx512(lanes == 16);
    std::mt19937 rng(4177);
    // Float comparison would call 0 and -0 equal, so the values are copied into integers and those
    // are compared.
    auto bitsOf = [](const std::vector<float>& v) {
        std::vector<uint32_t> bits(v.size());
        std::memcpy(bits.data(), v.data(), v.size() * sizeof(float));
        return bits;
    };
    // Runs from 8 to 32768 real points, so M goes from 4 to 16384 and its power of two is odd and
    // even in turn.
    for (uint32_t log2Real = 3; log2Real <= 15; ++log2Real) {
        SCOPED_TRACE(log2Real);
        FftInstance* fft = FftInstance::Create(system, log2Real);
        ASSERT_NE(fft, nullptr);
        FftInstance::InitTables(fft);
        const uint32_t m = fft->size;
        std::vector<float> z = Random(2 * m, rng, 1000.0f);
        // Zeros of both signs and tiny values among the others, and a second input of zeros with
        // random signs, whose transform is all zeros: the signs of its bins show any operation
        // left out (a product with a twiddle of 1 is not the value itself when it is -0).
        for (size_t i = 0; i < z.size(); i += 7)
            z[i] = (i / 7) % 3 == 0 ? 0.0f : (i / 7) % 3 == 1 ? -0.0f : 1e-30f;
        std::vector<float> zeros(2 * m);
        for (float& v : zeros)
            v = rng() % 2 ? 0.0f : -0.0f;
        // pass % 4 picks the transform and pass / 4 the input: pass 6 is the real forward
        // transform of the signed zeros.
        for (int pass = 0; pass < 8; ++pass) {
            const std::vector<float>& in = pass < 4 ? z : zeros;
            std::vector<float> plain(in), lanes(in);
            // The two extra floats hold bin M of the real transforms. resize sets them to zero in
            // both copies, so both paths start from the same bits.
            plain.resize(2 * m + 2);
            lanes.resize(2 * m + 2);
            // Turning SSE off is what selects the plain path here; the AVX switches keep this
            // round's values.
            SetUseSse(false);
            (pass % 4 == 0   ? Fft::Forward
             : pass % 4 == 1 ? Fft::Inverse
             : pass % 4 == 2 ? RealFft::Forward
                             : RealFft::Inverse)(
                fft, plain.data());
            SetUseSse(true);
            (pass % 4 == 0   ? Fft::Forward
             : pass % 4 == 1 ? Fft::Inverse
             : pass % 4 == 2 ? RealFft::Forward
                             : RealFft::Inverse)(
                fft, lanes.data());
            EXPECT_EQ(bitsOf(plain), bitsOf(lanes)) << "pass " << pass;
        }
        FftInstance::Destroy(system, fft);
    }
    }
    // Later tests should run on the widest path again, whatever the last round had set.
    SetUseSse(HasSse());
    SetUseAvx(HasAvx());
    SetUseAvx512(HasAvx512());
}

// The products' vector paths the processor runs, four lanes and eight.
struct MultiplyPath {
    const char* name;
    // Arguments are the running sums, the input bins, the partition record and the number of
    // values. The products are added to the sums, not stored over them.
    void (*one)(float*, const float*, const uint8_t*, uint32_t);
    // Does the work of two calls of one: the sums are followed by an input and record for the
    // first, then for the second, and the shared count.
    void (*pair)(float*, const float*, const uint8_t*, const float*, const uint8_t*, uint32_t);
};
std::vector<MultiplyPath> MultiplyPaths()
{
    std::vector<MultiplyPath> paths;
    if (HasSse())
        paths.push_back({"four lanes", &ReverbIR1::MultiplyAccumulateSse, &ReverbIR1::MultiplyAccumulatePairSse});
    if (HasAvx())
        paths.push_back({"eight lanes", &ReverbIR1::MultiplyAccumulateAvx, &ReverbIR1::MultiplyAccumulatePairAvx});
    return paths;
}

TEST(ReverbIR1Multiply, PlainAndVectorPathsGiveTheSameSums)
{
    if (!HasSse())
        GTEST_SKIP() << "no SSE";
    for (const MultiplyPath& path : MultiplyPaths()) {
    SCOPED_TRACE(path.name);
    std::mt19937 rng(117);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (uint32_t k : {8u, 64u, 512u}) {
        // A record is k + 8 values of 16 bits, the first of them the scale; for k = 8 that is 32
        // bytes. memcpy stores them in the processor's own byte order, unlike the big-endian words
        // of a file.
        std::vector<uint8_t> record(2 * (k + 8));
        for (size_t i = 0; i < record.size(); i += 2) {
            const int16_t v = int16_t(value(rng));
            std::memcpy(&record[i], &v, 2);
        }
        const int16_t scale = 1234;
        std::memcpy(&record[0], &scale, 2);
        // The arrays hold the largest k, 512, and are aligned to 16 bytes for the vector loads.
        alignas(16) float x[512], plain[512], lanes[512];
        const std::vector<float> noise = Random(2 * 512, rng);
        for (uint32_t i = 0; i < k; ++i) {
            x[i] = noise[i];
            // Both sums start from the same noise instead of zero, so a path that overwrites the
            // sums instead of adding to them is caught.
            plain[i] = lanes[i] = noise[512 + i];
        }
        ReverbIR1::MultiplyAccumulatePlain(plain, x, record.data(), k);
        path.one(lanes, x, record.data(), k);
        ASSERT_EQ(std::memcmp(plain, lanes, sizeof(float) * k), 0) << k;
        // A zero scale adds nothing rather than dividing by zero.
        std::memset(&record[0], 0, 2);
        // Both paths now run on lanes while plain stays as it was, so equality afterwards shows
        // that neither of them changed a single bit.
        path.one(lanes, x, record.data(), k);
        ReverbIR1::MultiplyAccumulatePlain(lanes, x, record.data(), k);
        ASSERT_EQ(std::memcmp(plain, lanes, sizeof(float) * k), 0) << k;
    }
    }
}

// Two records in one pass give the bits of the plain path's two passes, in order, with either
// record's scale zero too.
TEST(ReverbIR1Multiply, TwoRecordsInOnePassGiveTheSumsOfTwoPasses)
{
    if (!HasSse())
        GTEST_SKIP() << "no SSE";
    for (const MultiplyPath& path : MultiplyPaths()) {
    SCOPED_TRACE(path.name);
    std::mt19937 rng(118);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (uint32_t k : {8u, 64u, 512u}) {
        for (int zero = 0; zero < 3; ++zero) { // none, the first, the second scale zero
            SCOPED_TRACE(std::to_string(k) + " zero " + std::to_string(zero));
            std::vector<uint8_t> records[2];
            for (int r = 0; r < 2; ++r) {
                records[r].resize(2 * (k + 8));
                for (size_t i = 0; i < records[r].size(); i += 2) {
                    const int16_t v = int16_t(value(rng));
                    std::memcpy(&records[r][i], &v, 2);
                }
                // zero is 1 for the first record and 2 for the second, so with zero = 0 both
                // scales are nonzero. The second scale is negative to cover the sign as well.
                const int16_t scale = zero == r + 1 ? 0 : int16_t(r == 0 ? 1234 : -777);
                std::memcpy(&records[r][0], &scale, 2);
            }
            alignas(16) float x[512], x2[512], plain[512], pair[512];
            // The noise is cut into thirds of 512: the first input, the second input and the
            // starting sums.
            const std::vector<float> noise = Random(3 * 512, rng);
            for (uint32_t i = 0; i < k; ++i) {
                x[i] = noise[i];
                x2[i] = noise[512 + i];
                plain[i] = pair[i] = noise[1024 + i];
            }
            // Float addition depends on order, so record 0 must be added before record 1 here and
            // in the one-pass version for the bits to agree.
            ReverbIR1::MultiplyAccumulatePlain(plain, x, records[0].data(), k);
            ReverbIR1::MultiplyAccumulatePlain(plain, x2, records[1].data(), k);
            path.pair(pair, x, records[0].data(), x2, records[1].data(), k);
            EXPECT_EQ(std::memcmp(plain, pair, sizeof(float) * k), 0);
        }
    }
    }
}

TEST_F(ReverbIR1Test, WithoutAFileTheOutputIsSilent)
{
    std::mt19937 rng(1);
    // The input is noise, so a reverb that passed its input through without a response would be
    // heard here.
    Build({Random(256 * 4, rng)}, 2);
    const auto out = Frames(4);
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(ReverbIR1PlugIn::IsActive(reverb));
}

// The convolution of `x` with `h`, delayed by `delay`, at output sample t.
double Reference(const std::vector<float>& x, const std::vector<float>& h, int t, int delay)
{
    double sum = 0;
    // Samples outside x count as zero. With delay 256 and t = 258, at is 2 and the sum is h[0]x[2]
    // + h[1]x[1] + h[2]x[0]; before the delay, at is negative, the loop does not run and the
    // result is 0.
    const int at = t - delay;
    for (int j = 0; j < int(h.size()) && j <= at; ++j)
        if (at - j < int(x.size()))
            sum += double(h[size_t(j)]) * double(x[size_t(at - j)]);
    return sum;
}

double SnrDb(const std::vector<float>& out, const std::vector<double>& ref)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        signal += ref[i] * ref[i];
        noise += (out[i] - ref[i]) * (out[i] - ref[i]);
    }
    // An exact match would divide by zero, so it is reported as 300 dB, above any limit used here.
    // ref must be at least as long as out.
    return noise > 0 ? 10.0 * std::log10(signal / noise) : 300.0;
}

TEST_F(ReverbIR1Test, SeededResponsesAndInputsEqualTheDirectConvolution)
{
    struct Case {
        uint32_t n;
        // One input or one response channel is shared by all outputs; otherwise the count equals
        // the outputs and output o uses channel o.
        int inputs, outputs, irChannels;
        int length;
        bool paired; // input without Nyquist content per block
        // The least signal-to-noise ratio in dB. Unpaired input loses its Nyquist bin in the
        // partition records, so those cases ask for 25 instead of 60.
        double snr;
    };
    const Case cases[] = {
        {256, 1, 1, 1, 700, true, 60},   {512, 1, 1, 1, 1500, true, 60},  {1024, 1, 2, 1, 2500, true, 60},
        {256, 1, 4, 4, 900, true, 60},   {512, 4, 4, 1, 1200, true, 60},  {256, 2, 2, 2, 300, true, 60},
        {2048, 1, 1, 1, 5000, true, 60}, {256, 1, 1, 1, 700, false, 25}, {1024, 2, 2, 2, 3000, false, 25},
    };
    uint32_t seed = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE("N " + std::to_string(k.n) + " I " + std::to_string(k.inputs) + " O " +
                     std::to_string(k.outputs) + " R " + std::to_string(k.irChannels));
        std::mt19937 rng(++seed);
        nrtools::ImpulseResponseSpec spec;
        spec.blockSize = k.n;
        for (int r = 0; r < k.irChannels; ++r) {
            // A decaying random response.
            std::vector<float> h = Random(size_t(k.length), rng, 0.5f);
            // The envelope falls from 1 to about 0.05 (e to the -3) at the end of the response.
            for (int i = 0; i < k.length; ++i)
                h[size_t(i)] *= std::exp(-3.0f * float(i) / float(k.length));
            spec.channels.push_back(h);
        }
        std::vector<uint8_t> file = nrtools::WriteImpulseResponseFile(spec);
        ASSERT_FALSE(file.empty());
        // Long enough for the delay and the whole response: N = 256 and length 700 give 1468 / 256
        // = 5, plus 4 is 9 frames or 2304 samples, while the delay and the response take 956. The
        // inputs get the same length, so the source lasts to the end.
        const int frames = int((k.length + 3 * k.n) / 256) + 4;
        std::vector<std::vector<float>> inputs;
        for (int i = 0; i < k.inputs; ++i)
            inputs.push_back(k.paired ? PairedRandom(size_t(frames) * 256, rng) : Random(size_t(frames) * 256, rng));
        Build(inputs, k.outputs);
        Apply(file);
        const auto out = Frames(frames);
        EXPECT_TRUE(ReverbIR1PlugIn::IsActive(reverb));
        // The latency is the pipeline delay and the tail adds the response length: for N = 256 and
        // length 700 they are 256 and 956.
        EXPECT_EQ(reverb->latency, float(2 * k.n - 256));
        EXPECT_EQ(voice->tail, float(2 * k.n - 256 + k.length));
        const int delay = int(2 * k.n - 256);
        for (int o = 0; o < k.outputs; ++o) {
            const auto& h = spec.channels[size_t(k.irChannels == 1 ? 0 : o)];
            const auto& x = inputs[size_t(k.inputs == 1 ? 0 : o)];
            std::vector<double> ref(out[size_t(o)].size());
            for (size_t t = 0; t < ref.size(); ++t)
                ref[t] = Reference(x, h, int(t), delay);
            EXPECT_GT(SnrDb(out[size_t(o)], ref), k.snr) << "output " << o;
            // Nothing comes out before the pipeline delay.
            for (int t = 0; t < delay; ++t)
                ASSERT_EQ(out[size_t(o)][size_t(t)], 0.0f) << t;
        }
        // With a response channel per output, equal samples here would mean that one channel was
        // used for both.
        if (k.outputs > 1 && k.irChannels > 1) {
            EXPECT_NE(out[0][size_t(delay + 10)], out[1][size_t(delay + 10)]);
        }
    }
}

// The rendered reverb is the same to the bit on the plain path, four lanes, eight and sixteen:
// stereo and mono responses, block sizes with an odd and an even count of FFT stages, partitions
// with truncated bins.
TEST_F(ReverbIR1Test, EveryPathRendersTheSameSamples)
{
    struct Case {
        uint32_t n;
        int inputs, outputs, irChannels, length;
        uint32_t storedValues, binsKept; // 0: every bin
    };
    // The last case stores 1200 values for 600 bins, two per bin, out of the 1024 bins a full
    // record holds.
    const Case cases[] = {{256, 2, 2, 2, 2000, 0, 0}, {512, 1, 2, 1, 3000, 0, 0}, {1024, 2, 2, 2, 5000, 1200, 600}};
    struct Mode {
        const char* name;
        bool sse, avx, avx512;
    };
    // The plain mode must stay first: its output becomes the reference for the modes after it.
    std::vector<Mode> modes = {{"plain", false, false, false}};
    if (HasSse())
        modes.push_back({"four lanes", true, false, false});
    if (HasAvx())
        modes.push_back({"eight lanes", true, true, false});
    if (HasAvx512())
        modes.push_back({"sixteen lanes", true, true, true});
    uint32_t seed = 40;
    for (const Case& k : cases) {
        SCOPED_TRACE("N " + std::to_string(k.n));
        std::mt19937 rng(++seed);
        nrtools::ImpulseResponseSpec spec;
        spec.blockSize = k.n;
        spec.storedValues = k.storedValues;
        spec.binsKept = k.binsKept;
        for (int r = 0; r < k.irChannels; ++r)
            spec.channels.push_back(Random(size_t(k.length), rng, 0.5f));
        const int frames = int((k.length + 3 * k.n) / 256) + 4;
        std::vector<std::vector<float>> inputs;
        for (int i = 0; i < k.inputs; ++i)
            inputs.push_back(Random(size_t(frames) * 256, rng));
        std::vector<std::vector<float>> first;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            // The switches are set before the file is applied, so the conversion of the partitions
            // runs on the path under test along with the rendering.
            SetUseSse(mode.sse);
            SetUseAvx(mode.avx);
            SetUseAvx512(mode.avx512);
            // Written anew for each mode because rendering converts the file in place; a reused
            // one would skip the conversion and test the rendering alone.
            std::vector<uint8_t> file = nrtools::WriteImpulseResponseFile(spec);
            ASSERT_FALSE(file.empty());
            Build(inputs, k.outputs);
            Apply(file);
            const auto out = Frames(frames);
            if (first.empty()) {
                float loudest = 0.0f;
                for (float v : out[0])
                    loudest = std::max(loudest, std::fabs(v));
                // Two silent outputs would also match bit for bit, so the reference has to be
                // audible before anything is compared with it.
                ASSERT_GT(loudest, 0.1f);
                first = out;
                continue;
            }
            for (int o = 0; o < k.outputs; ++o)
                EXPECT_EQ(std::memcmp(first[size_t(o)].data(), out[size_t(o)].data(), sizeof(float) * out[size_t(o)].size()), 0)
                    << "output " << o;
        }
        SetUseSse(HasSse());
        SetUseAvx(HasAvx());
        SetUseAvx512(HasAvx512());
    }
}

TEST_F(ReverbIR1Test, AUnitImpulseGivesTheInputBackDelayedByTwoNMinus256)
{
    for (uint32_t n : {256u, 1024u}) {
        SCOPED_TRACE(n);
        nrtools::ImpulseResponseSpec spec;
        spec.blockSize = n;
        // A single sample of 1 makes the convolution the identity, leaving the delay: 256 samples
        // for N = 256 and 1792 for N = 1024.
        spec.channels = {{1.0f}};
        std::vector<uint8_t> file = nrtools::WriteImpulseResponseFile(spec);
        std::mt19937 rng(n);
        const std::vector<float> in = PairedRandom(256 * 20, rng);
        Build({in}, 1);
        Apply(file);
        const auto out = Frames(20);
        const int delay = int(2 * n - 256);
        for (size_t t = size_t(delay); t < out[0].size(); ++t)
            ASSERT_NEAR(out[0][t], in[t - size_t(delay)], 2e-4f) << t;
    }
}

TEST_F(ReverbIR1Test, WorkOfABlockIsSpreadOverItsFrames)
{
    struct Case {
        uint32_t n;
        int length;
        int frames;
    };
    // A block of N samples spans N / 256 frames: 1, 4 and 16.
    const Case cases[] = {{256, 256 * 3, 1}, {1024, 1024 * 6, 4}, {4096, 4096 * 3, 16}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        nrtools::ImpulseResponseSpec spec;
        spec.blockSize = k.n;
        spec.channels = {std::vector<float>(size_t(k.length), 0.01f)};
        std::vector<uint8_t> file = nrtools::WriteImpulseResponseFile(spec);
        // The input is silent since only the schedule matters; the two outputs account for the two
        // inverse transforms expected below.
        Build({std::vector<float>(256, 0.0f)}, 2);
        Apply(file);
        Frames(1);
        ASSERT_EQ(ReverbIR1PlugIn::FramesPerBlock(reverb), k.frames);
        int forward = 0, partitions = 0, inverse = 0, busy = 0;
        // Both start outside the range of frames, so the first real value found replaces them.
        int lastForward = -1, firstInverse = k.frames;
        for (int f = 0; f < k.frames; ++f) {
            int a, b, c;
            ReverbIR1PlugIn::GetSchedule(reverb, f, &a, &b, &c);
            forward += a, partitions += b, inverse += c;
            busy += (a + b + c) > 0;
            if (a)
                lastForward = f;
            if (c && f < firstInverse)
                firstInverse = f;
        }
        EXPECT_EQ(forward, 1);
        // The length divided by N, rounded up: 1024 * 6 samples at N = 1024 make 6 partitions.
        EXPECT_EQ(partitions, (k.length + int(k.n) - 1) / int(k.n));
        EXPECT_EQ(inverse, 2);
        // The inverse needs the products, which need the input's spectrum, so the forward
        // transform may share the first inverse's frame but not come after it.
        EXPECT_LE(lastForward, firstInverse);
        if (k.frames > 1) {
            EXPECT_GT(busy, 1); // spread, not all in one frame
        }
    }
}

TEST_F(ReverbIR1Test, AFreshFileConvertsOnePartitionPerBlockAndNeverTwice)
{
    std::mt19937 rng(5);
    nrtools::ImpulseResponseSpec spec;
    spec.blockSize = 512;
    spec.channels = {Random(512 * 4, rng, 0.3f)}; // four partitions
    std::vector<uint8_t> file = nrtools::WriteImpulseResponseFile(spec);
    EXPECT_EQ(Status(file), 1);
    const std::vector<float> in = PairedRandom(256 * 40, rng);
    Build({in}, 1);
    Apply(file);
    std::vector<int32_t> seen{Status(file)};
    std::vector<float> first;
    for (int f = 0; f < 20; ++f) {
        const auto out = Frames(1);
        first.insert(first.end(), out[0].begin(), out[0].end());
        // The status is looked at after every frame and recorded when it changes. A block of 512
        // is two frames, so each value stays for a while.
        if (seen.back() != Status(file))
            seen.push_back(Status(file));
    }
    // 1 is a fresh file and -n one with n partitions converted. The fourth and last conversion
    // writes 0 rather than -4, which marks the file as done.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, -1, -2, -3, 0}));
    // Applied again (the same voice restarted from silence): used as it is, same output.
    Build({in}, 1);
    Apply(file);
    std::vector<float> second;
    for (int f = 0; f < 20; ++f) {
        const auto out = Frames(1);
        second.insert(second.end(), out[0].begin(), out[0].end());
    }
    EXPECT_EQ(Status(file), 0);
    // The first run converted partitions while playing and the second found them ready. Equal
    // output shows each partition was converted in time for its first use.
    EXPECT_EQ(first, second);
    // Stop, then apply the same file: starts again from silence.
    EXPECT_TRUE(reverb->SendEvent(ReverbIR1::EVENT_STOPREVERB, nullptr));
    auto out = Frames(1);
    EXPECT_FALSE(ReverbIR1PlugIn::IsActive(reverb));
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
    Apply(file);
    // Three frames are exactly the 768 samples of the delay for N = 512. The source is still
    // playing noise, so silence here means that nothing from before the stop was kept.
    out = Frames(3);
    for (int t = 0; t < 2 * 512 - 256; ++t)
        ASSERT_EQ(out[0][size_t(t)], 0.0f) << t;
}

TEST_F(ReverbIR1Test, BadFilesAndFailedAllocationsLeaveItSilentAndInactive)
{
    std::mt19937 rng(6);
    nrtools::ImpulseResponseSpec spec;
    spec.blockSize = 256;
    spec.channels = {Random(600, rng, 0.3f), Random(600, rng, 0.3f)};
    // Kept const and copied for each case, because both the patching and the conversion write into
    // the file.
    const std::vector<uint8_t> good = nrtools::WriteImpulseResponseFile(spec);
    auto put = [](std::vector<uint8_t>& f, uint32_t offset, uint32_t v) {
        // Header words are big-endian, as Status reads them: 768 is written as 00 00 03 00.
        f[offset] = uint8_t(v >> 24), f[offset + 1] = uint8_t(v >> 16), f[offset + 2] = uint8_t(v >> 8),
        f[offset + 3] = uint8_t(v);
    };
    struct Case {
        const char* name;
        // An offset of 0 means the file is left as it is and the case fails through its channel
        // counts or a failing allocation.
        uint32_t offset, value;
        int inputs, outputs;
        const char* failLabel;
    };
    // Most values break one rule at a time: 768 is a multiple of 256 but no power of two, 500 is
    // below the limit of 514 for N = 256 but not a multiple of 8, and 520 is a multiple of 8 above
    // it.
    const Case cases[] = {
        {"N not a power of two", nrtools::kIrBlockSizeOffset, 768, 1, 2, nullptr},
        {"N below 256", nrtools::kIrBlockSizeOffset, 128, 1, 2, nullptr},
        {"N zero", nrtools::kIrBlockSizeOffset, 0, 1, 2, nullptr},
        {"N huge", nrtools::kIrBlockSizeOffset, 1u << 30, 1, 2, nullptr},
        {"K not a multiple of 8", nrtools::kIrStoredValuesOffset, 500, 1, 2, nullptr},
        {"K above 2N + 2", nrtools::kIrStoredValuesOffset, 520, 1, 2, nullptr},
        {"K zero", nrtools::kIrStoredValuesOffset, 0, 1, 2, nullptr},
        {"R neither 1 nor the outputs", nrtools::kIrChannelsOffset, 3, 1, 2, nullptr},
        {"length zero", nrtools::kIrLengthOffset, 0, 1, 2, nullptr},
        {"length huge", nrtools::kIrLengthOffset, 0xFFFFFFFFu, 1, 2, nullptr},
        {"inputs neither 1 nor the outputs", 0, 0, 3, 2, nullptr},
        {"work block allocation fails", 0, 0, 1, 2, "Reverb IR Buffer"},
        {"FFT instance allocation fails", 0, 0, 1, 2, "FFT instance"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> file = good;
        if (k.offset)
            put(file, k.offset, k.value);
        std::vector<std::vector<float>> inputs;
        for (int i = 0; i < k.inputs; ++i)
            inputs.push_back(Random(256 * 6, rng));
        Build(inputs, k.outputs);
        Frames(1);
        // Set after the voice is built and has mixed a frame, so the failure hits what applying
        // the file allocates and not the voice itself.
        allocator.failLabel = k.failLabel ? k.failLabel : "";
        Apply(file);
        // With N = 256 the delay is a single frame, so a reverb that had wrongly started would be
        // heard within these five.
        const auto out = Frames(5);
        allocator.failLabel.clear();
        EXPECT_FALSE(ReverbIR1PlugIn::IsActive(reverb));
        for (const auto& ch : out)
            for (float v : ch)
                ASSERT_EQ(v, 0.0f);
    }
    // A good file after a bad one works, and mixing allocates nothing.
    std::vector<uint8_t> file = good;
    Build({Random(256 * 20, rng)}, 2);
    Apply(file);
    Frames(1);
    EXPECT_TRUE(ReverbIR1PlugIn::IsActive(reverb));
    // Counted after the first frame, when the reverb is active, so its set-up is left out and the
    // 12 frames that follow must add nothing.
    const int before = allocator.allocations;
    Frames(12);
    EXPECT_EQ(allocator.allocations, before);
}

// The file's size travels with it: a file cut anywhere before the end of its last partition
// record (or applied without a size) is refused, and nothing is read or converted past the cut.
TEST_F(ReverbIR1Test, TruncatedFilesAreRefused)
{
    std::mt19937 rng(8);
    nrtools::ImpulseResponseSpec spec;
    spec.blockSize = 256;
    spec.channels = {Random(700, rng, 0.3f)};
    const std::vector<uint8_t> good = nrtools::WriteImpulseResponseFile(spec);
    struct Cut {
        size_t keep;   // bytes of the file kept
        double given;  // the size handed over (-1: the bytes kept)
    } cuts[] = {{20, -1}, {47, -1}, {48, -1}, {good.size() / 2, -1}, {good.size() - 1, -1}, {good.size(), 0}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.keep);
        std::vector<uint8_t> file(good.begin(), good.begin() + std::ptrdiff_t(c.keep));
        Build({Random(256 * 8, rng)}, 1);
        Frames(1);
        Apply(file, c.given);
        const auto out = Frames(6);
        EXPECT_FALSE(ReverbIR1PlugIn::IsActive(reverb));
        for (float v : out[0])
            ASSERT_EQ(v, 0.0f);
        // Compares every byte that was kept, the status included where the cut leaves it in, with
        // the untouched original.
        EXPECT_TRUE(std::equal(file.begin(), file.end(), good.begin())) << "nothing converted";
    }
    // The same response uncut is accepted, which shows that the refusals above came from the size
    // and not from the contents.
    std::vector<uint8_t> file = good;
    Build({Random(256 * 8, rng)}, 1);
    Apply(file);
    Frames(2);
    EXPECT_TRUE(ReverbIR1PlugIn::IsActive(reverb));
}

} // namespace
