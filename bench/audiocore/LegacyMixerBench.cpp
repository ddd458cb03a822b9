// The legacy library's mixer: 32 voices of 44.1 kHz audio resampled to 48 kHz, each with a
// high-pass and a low-pass stage and panned over the six outputs, one core frame (256 samples, in
// the service's two segments) per iteration; reported as a share of the 5.33 ms a frame lasts.
// No outside peer: the peer is the same mix through the linear resampler instead of the
// four-point one.
#include "packages/audiocore/System.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/qv/CoreAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace zt::audio::core;

namespace {

struct SineStage {
    Sonk9::Stage header;
    float phase;
    float step;
};

int SineProcess(Sonk9::Stage* stage, int count, float*, float* out, int)
{
    auto* s = reinterpret_cast<SineStage*>(stage);
    for (int i = 0; i < count; ++i) {
        out[i] = 12000.0f * std::sin(s->phase);
        s->phase += s->step;
        if (s->phase > 6.2831855f)
            s->phase -= 6.2831855f;
    }
    return count;
}

void MixLegacyFrames(benchmark::State& state, uint8_t quality)
{
    constexpr int kVoices = 32;
    constexpr double kFrameSeconds = 256.0 / 48000.0;
    System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x10000);
    system->sampleRate = 48000.0f;
    Sonk9::Config config;
    Sonk9::GetDefaultConfig(&config);
    config.voices = kVoices;
    config.resampleQuality = quality;
    Sonk9::SetConfig(&config);
    Sonk9::Init();
    for (int v = 0; v < kVoices; ++v) {
        Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(v);
        auto* s = static_cast<SineStage*>(Sonk9::AllocStage(sizeof(SineStage), "bench source"));
        *s = SineStage{};
        s->header.process = &SineProcess;
        s->header.order = Sonk9::kOrderSource;
        s->step = 0.01f * float(v + 1);
        Sonk9::InsertStage(&mv->head, &s->header);
        mv->source = &s->header;
        Sonk9::VoiceRecord* r = Sonk9::GetVoice(v);
        r->azimuth = uint16_t(v * 2048);
        r->mixVolume = 127;
        r->gain = 0.5f;
        Sonk9::SetSpeakerGains(v);
        Sonk9::SetResampleStep(v, (44100u << 16) / 48000u);
        Sonk9::SetMixerHighpass(v, 80.0f);
        Sonk9::SetMixerLowpass(v, 0.5f);
        Sonk9::StartMixerVoice(v);
    }
    std::vector<float> out(6 * 256);
    float* p[6];
    int64_t frames = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int o = 0; o < 6; ++o)
            p[o] = out.data() + 256 * o;
        for (int segment = 0; segment < 2; ++segment) {
            Sonk9::UpdateVoices();
            Sonk9::MixChunks(p, 128);
            for (float*& q : p)
                q += 128;
        }
        benchmark::DoNotOptimize(out.data());
        ++frames;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_share_pct"] = frames > 0 ? 100.0 * elapsed / (double(frames) * kFrameSeconds) : 0.0;
    Sonk9::Shutdown();
    System::DestroyForTest(system);
}

void BM_LegacyMix32Voices(benchmark::State& state)
{
    MixLegacyFrames(state, 50);
}

void BM_LegacyMix32VoicesLinear(benchmark::State& state)
{
    MixLegacyFrames(state, 25);
}

BENCHMARK(BM_LegacyMix32Voices);
BENCHMARK(BM_LegacyMix32VoicesLinear);

} // namespace

