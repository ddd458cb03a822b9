// The effect plug-ins' hot paths: ReverbIR1's real FFT against FFTW's single-precision real
// transform (when FFTW is present) for block sizes N = 256 to 4096 (transforms of 2N points);
// ReverbIR1 (stereo, a 2 s response in blocks of 1024) and ReverbModel1 per frame, as a share of
// the 5.33 ms a frame lasts at 48000 Hz, and the same partitioned convolution on FFTW's transforms; the FIR filter's four-lane path against its plain path.
#include "formats/audio/ImpulseResponseWriter.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Fir64.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/ReverbIR1.h"
#include "packages/audiocore/plugins/ReverbModel1.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>
#include <xmmintrin.h>

#if NR_BENCH_WITH_FFTW
#include <fftw3.h>
#endif

using namespace zt::audio::core;

namespace {

constexpr double kFrameSeconds = 256.0 / 48000.0;

std::vector<float> Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x)
        v = d(rng);
    return x;
}

System* NewSystem()
{
    System* s = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
    s->sampleRate = 48000.0f;
    s->frameDuration = float(kFrameSeconds);
    s->requestTimeStep = s->frameDuration;
    s->GetPlugInRegistry()->RegisterBuiltIns();
    return s;
}

// ---- FFT ----

// Both transforms start each iteration from the same input, copied in the same way: four floats
// per instruction (glibc's memmove copies with "rep movsb" on this processor, whose speed swings
// with how the two buffers happen to sit, which made the copy a third of one side's time and not
// of the other's). The loop has its own trap: when the destination lies a few bytes past the
// source modulo 4 KiB, each load waits on the store just before it, whose address matches in its
// low twelve bits (the input and the data vector, allocated one after the other, sat 16 bytes
// apart so: the 32 KB copy took 11 us instead of 0.65). So each side's input is placed at its
// destination's own offset in a 4 KiB page, the same layout for both.
class CopySource {
public:
    CopySource(const std::vector<float>& input, const float* destination) : storage(input.size() + 1024)
    {
        const uintptr_t shift = (reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(storage.data())) & 4095u;
        from = storage.data() + shift / sizeof(float);
        std::copy(input.begin(), input.end(), from);
        count = input.size();
    }
    void CopyTo(float* to) const
    {
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
        for (; i < count; ++i)
            to[i] = from[i];
    }

private:
    std::vector<float> storage;
    float* from = nullptr;
    size_t count = 0;
};

void BM_RealFft(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    System* system = NewSystem();
    uint32_t log2 = 0;
    while ((1u << log2) < 2 * n)
        ++log2;
    FftInstance* fft = FftInstance::Create(system, log2);
    FftInstance::InitTables(fft);
    std::vector<float> data(2 * n + 2);
    const CopySource input(Noise(2 * n, 1), data.data());
    for (auto _ : state) {
        input.CopyTo(data.data());
        RealFft::Forward(fft, data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations());
    FftInstance::Destroy(system, fft);
    System::DestroyForTest(system);
}
BENCHMARK(BM_RealFft)->RangeMultiplier(2)->Range(256, 4096);

#if NR_BENCH_WITH_FFTW
void BM_FftwRealFft(benchmark::State& state)
{
    const int n = int(state.range(0));
    float* in = fftwf_alloc_real(size_t(2 * n));
    fftwf_complex* out = fftwf_alloc_complex(size_t(n + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(2 * n, in, out, FFTW_MEASURE);
    const CopySource input(Noise(size_t(2 * n), 1), in);
    for (auto _ : state) {
        input.CopyTo(in);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    // FFTW's bins must be ours of the same input: the same unnormalised transform.
    {
        System* system = NewSystem();
        uint32_t log2 = 0;
        while ((1u << log2) < uint32_t(2 * n))
            ++log2;
        FftInstance* fft = FftInstance::Create(system, log2);
        FftInstance::InitTables(fft);
        std::vector<float> ours(size_t(2 * n + 2));
        input.CopyTo(ours.data());
        RealFft::Forward(fft, ours.data());
        FftInstance::Destroy(system, fft);
        System::DestroyForTest(system);
        double most = 0, gap = 0;
        for (int k = 0; k <= n; ++k) {
            most = std::max({most, double(std::fabs(out[k][0])), double(std::fabs(out[k][1]))});
            gap = std::max({gap, double(std::fabs(out[k][0] - ours[size_t(2 * k)])),
                            double(std::fabs(out[k][1] - ours[size_t(2 * k + 1)]))});
        }
        state.counters["worst_bin_gap"] = benchmark::Counter(most > 0 ? gap / most : 1.0);
        if (!(most > 0) || !(gap <= 1e-4 * most)) {
            fftwf_destroy_plan(plan);
            fftwf_free(in);
            fftwf_free(out);
            state.SkipWithError("FFTW's and our transforms of the same input differ");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwRealFft)->RangeMultiplier(2)->Range(256, 4096);
#endif

// ---- reverbs per frame ----

// Runs a stereo voice (a looping source, then the plug-in) one frame per iteration.
void ReverbFrames(benchmark::State& state, PlugInDescriptor* d, const void* constructor,
                  void (*setUp)(PlugIn*, System*, std::vector<uint8_t>*))
{
    System* system = NewSystem();
    system->GetPlugInRegistry()->Register(d);
    const std::vector<float> noise = Noise(2 * 48000, 2);
    RecordingSourceScript script;
    script.samples = noise.data();
    script.channels = 2;
    script.length = 48000;
    script.loop = true;
    RecordingSourceScript* pointer = &script;
    PlugInSpec specs[2] = {{&pointer, &gRecordingSourceDescriptor, 2}, {constructor, d, 2}};
    PlugIn** instances = nullptr;
    Voice* voice = Voice::Create(10, 2, specs, &instances, system);
    std::vector<uint8_t> file;
    auto* context = static_cast<MixContext*>(system->Alloc(sizeof(MixContext), "bench context", 128));
    context->Init(system);
    auto frame = [&] {
        system->ProcessFrame();
        MixInfo info{system->streamTime, system->VoiceList(), system->sampleRate, system->VoiceCount()};
        Mixer::Process(context, &info);
        system->streamTime += system->frameDuration;
    };
    frame();
    setUp(instances[1], system, &file);
    for (int i = 0; i < 200; ++i) // past the pipeline's fill and the conversion of the file
        frame();
    int64_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(frames);
    state.counters["frame_share_pct"] = frames > 0 ? 100.0 * elapsed / (double(frames) * kFrameSeconds) : 0.0;
    Voice::Destroy(voice);
    system->ProcessFrame();
    system->Free(context);
    System::DestroyForTest(system);
}

// The 2 s stereo response both convolutions run: decaying noise, one channel per output.
std::vector<std::vector<float>> BenchResponse()
{
    std::vector<std::vector<float>> channels;
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float> h = Noise(96000, uint32_t(10 + ch));
        for (size_t i = 0; i < h.size(); ++i)
            h[i] *= 0.05f * std::exp(-6.0f * float(i) / float(h.size()));
        channels.push_back(h);
    }
    return channels;
}

void BM_ReverbIR1Frame(benchmark::State& state)
{
    ReverbFrames(state, &gReverbIR1Descriptor, nullptr, [](PlugIn* reverb, System*, std::vector<uint8_t>* file) {
        nrtools::ImpulseResponseSpec spec;
        spec.blockSize = 1024;
        spec.channels = BenchResponse();
        *file = nrtools::WriteImpulseResponseFile(spec);
        struct {
            void* file;
            double bytes;
        } apply = {file->data(), double(file->size())};
        reverb->SendEvent(ReverbIR1::EVENT_APPLYREVERB, &apply);
    });
}
BENCHMARK(BM_ReverbIR1Frame);

#if NR_BENCH_WITH_FFTW
// The same convolution on FFTW's transforms: the same response cut into partitions of 1024, each
// partition's spectrum (a 2048-point real transform) kept in floats; every 1024 samples of each
// input channel, one forward transform into a delay line of the last blocks' spectra, the sum of
// every partition's product with its block's spectrum (four floats per instruction), one inverse
// transform and the overlap-add. One iteration is one 256-sample frame: the block's work falls on
// every fourth.
void BM_FftwPartitionedReverb1Frame(benchmark::State& state)
{
    constexpr int n = 1024, frame = 256, channels = 2;
    constexpr int bins = n + 1;
    const std::vector<std::vector<float>> response = BenchResponse();
    const int partitions = int((response[0].size() + n - 1) / n);
    float* time = fftwf_alloc_real(2 * n);
    float* spectrum = fftwf_alloc_real(2 * bins + 2);
    fftwf_plan forward =
        fftwf_plan_dft_r2c_1d(2 * n, time, reinterpret_cast<fftwf_complex*>(spectrum), FFTW_MEASURE);
    fftwf_plan inverse =
        fftwf_plan_dft_c2r_1d(2 * n, reinterpret_cast<fftwf_complex*>(spectrum), time, FFTW_MEASURE);
    const size_t stride = 2 * bins + 2; // floats per spectrum, a multiple of four
    float* spectra = fftwf_alloc_real(size_t(channels) * partitions * stride);
    float* delay = fftwf_alloc_real(size_t(channels) * partitions * stride);
    std::fill(delay, delay + size_t(channels) * partitions * stride, 0.0f);
    for (int ch = 0; ch < channels; ++ch)
        for (int j = 0; j < partitions; ++j) {
            std::fill(time, time + 2 * n, 0.0f);
            for (int i = 0; i < n && size_t(j * n + i) < response[size_t(ch)].size(); ++i)
                time[i] = response[size_t(ch)][size_t(j * n + i)] / float(2 * n); // the inverse's scale
            fftwf_execute(forward);
            float* to = spectra + (size_t(ch) * partitions + size_t(j)) * stride;
            std::copy(spectrum, spectrum + 2 * bins, to);
            to[2 * bins] = to[2 * bins + 1] = 0.0f;
        }
    const std::vector<float> noise = Noise(2 * 48000, 2);
    std::vector<float> input(size_t(channels) * n), overlap(size_t(channels) * n, 0.0f);
    std::vector<float> output(size_t(channels) * n, 0.0f), heard(size_t(channels) * frame);
    const __m128 sign = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    int f = 0, block = 0;
    size_t read = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < channels; ++ch) {
            for (int i = 0; i < frame; ++i)
                input[size_t(ch * n + f * frame + i)] = noise[2 * ((read + size_t(i)) % 48000) + size_t(ch)];
            std::copy(output.begin() + ch * n + f * frame, output.begin() + ch * n + (f + 1) * frame,
                      heard.begin() + ch * frame);
        }
        read += frame;
        benchmark::DoNotOptimize(heard.data());
        if (++f < n / frame)
            continue;
        f = 0;
        for (int ch = 0; ch < channels; ++ch) {
            std::copy(input.begin() + ch * n, input.begin() + (ch + 1) * n, time);
            std::fill(time + n, time + 2 * n, 0.0f);
            fftwf_execute(forward);
            float* slot = delay + (size_t(ch) * partitions + size_t(block)) * stride;
            std::copy(spectrum, spectrum + 2 * bins, slot);
            std::fill(spectrum, spectrum + stride, 0.0f);
            for (int j = 0; j < partitions; ++j) {
                const float* h = spectra + (size_t(ch) * partitions + size_t(j)) * stride;
                const float* x = delay + (size_t(ch) * partitions + size_t((block + partitions - j) % partitions)) * stride;
                for (size_t v = 0; v < stride; v += 4) {
                    const __m128 hv = _mm_load_ps(h + v), xv = _mm_load_ps(x + v);
                    const __m128 re = _mm_shuffle_ps(hv, hv, _MM_SHUFFLE(2, 2, 0, 0));
                    const __m128 im = _mm_shuffle_ps(hv, hv, _MM_SHUFFLE(3, 3, 1, 1));
                    const __m128 swapped = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 3, 0, 1));
                    const __m128 product = _mm_add_ps(_mm_mul_ps(re, xv), _mm_xor_ps(_mm_mul_ps(im, swapped), sign));
                    _mm_store_ps(spectrum + v, _mm_add_ps(_mm_load_ps(spectrum + v), product));
                }
            }
            fftwf_execute(inverse);
            for (int i = 0; i < n; ++i) {
                output[size_t(ch * n + i)] = time[i] + overlap[size_t(ch * n + i)];
                overlap[size_t(ch * n + i)] = time[n + i];
            }
        }
        block = (block + 1) % partitions;
    }
    // The last finished block must be the response's direct convolution with the looping input:
    // output sample i of channel ch is y[k n + i] for the block k that finished last. Sixteen
    // samples of each channel are summed in doubles over every tap.
    const size_t blocksDone = read / size_t(n);
    if (blocksDone > 0) {
        const size_t start = (blocksDone - 1) * size_t(n);
        double worst = 0.0, scale = 0.0;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; i += n / 16) {
                const size_t t = start + size_t(i);
                double y = 0.0;
                const std::vector<float>& h = response[size_t(ch)];
                for (size_t m = 0; m < h.size() && m <= t; ++m)
                    y += double(h[m]) * double(noise[2 * ((t - m) % 48000) + size_t(ch)]);
                worst = std::max(worst, std::fabs(y - double(output[size_t(ch * n + i)])));
                scale = std::max(scale, std::fabs(y));
            }
        if (!(worst <= 1e-4 * scale + 1e-6))
            state.SkipWithError("FFTW's partitioned convolution is not the response's direct convolution");
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(time);
    fftwf_free(spectrum);
    fftwf_free(spectra);
    fftwf_free(delay);
}
BENCHMARK(BM_FftwPartitionedReverb1Frame);
#endif

void BM_ReverbModel1Frame(benchmark::State& state)
{
    static const float maxSpace = 40.0f;
    ReverbFrames(state, &gReverbModel1Descriptor, &maxSpace, [](PlugIn* reverb, System*, std::vector<uint8_t>*) {
        reverb->attributes[ReverbModel1::ATTRIBUTE_SETREVERBTIME] = Value::Float(2.0f);
        reverb->attributes[ReverbModel1::ATTRIBUTE_SETSPACESIZE] = Value::Float(30.0f);
    });
}
BENCHMARK(BM_ReverbModel1Frame);

// ---- FIR ----

void FirConvolve(benchmark::State& state, bool sse)
{
    alignas(16) static float x[64 + 256];
    alignas(16) static float c[36];
    alignas(16) static float out[256];
    const std::vector<float> noise = Noise(64 + 256, 3);
    std::copy(noise.begin(), noise.end(), x);
    Fir64::DesignLowPass(1.0f, c);
    for (auto _ : state) {
        if (sse)
            Fir64::ConvolveSse(out, x + 64, c, 256);
        else
            Fir64::ConvolvePlain(out, x + 64, c, 256);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_Fir64Sse(benchmark::State& state) { FirConvolve(state, HasSse()); }
BENCHMARK(BM_Fir64Sse);

void BM_Fir64Plain(benchmark::State& state) { FirConvolve(state, false); }
BENCHMARK(BM_Fir64Plain);

} // namespace
