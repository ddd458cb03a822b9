// The effect plug-ins' hot paths: ReverbIR1's real FFT against FFTW's single-precision real
// transform (when FFTW is present) for block sizes N = 256 to 4096 (transforms of 2N points);
// ReverbIR1 (stereo, a 2 s response in blocks of 1024) and ReverbModel1 per frame, as a share of
// the 5.33 ms a frame lasts at 48000 Hz; the FIR filter's four-lane path against its plain path.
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
// of the other's).
void CopyInput(const std::vector<float>& input, float* to)
{
    const size_t n = input.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(to + i, _mm_loadu_ps(input.data() + i));
    for (; i < n; ++i)
        to[i] = input[i];
}

void BM_RealFft(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    System* system = NewSystem();
    uint32_t log2 = 0;
    while ((1u << log2) < 2 * n)
        ++log2;
    FftInstance* fft = FftInstance::Create(system, log2);
    FftInstance::InitTables(fft);
    const std::vector<float> input = Noise(2 * n, 1);
    std::vector<float> data(2 * n + 2);
    for (auto _ : state) {
        CopyInput(input, data.data());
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
    const std::vector<float> input = Noise(size_t(2 * n), 1);
    for (auto _ : state) {
        CopyInput(input, in);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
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

void BM_ReverbIR1Frame(benchmark::State& state)
{
    ReverbFrames(state, &gReverbIR1Descriptor, nullptr, [](PlugIn* reverb, System*, std::vector<uint8_t>* file) {
        nrtools::ImpulseResponseSpec spec;
        spec.blockSize = 1024;
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<float> h = Noise(96000, uint32_t(10 + ch));
            for (size_t i = 0; i < h.size(); ++i)
                h[i] *= 0.05f * std::exp(-6.0f * float(i) / float(h.size()));
            spec.channels.push_back(h);
        }
        *file = nrtools::WriteImpulseResponseFile(spec);
        struct {
            void* file;
            double bytes;
        } apply = {file->data(), double(file->size())};
        reverb->SendEvent(ReverbIR1::EVENT_APPLYREVERB, &apply);
    });
}
BENCHMARK(BM_ReverbIR1Frame);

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
