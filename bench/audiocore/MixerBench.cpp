// The audio core's mix: 64 voices (a recorded source, Rechannel to stereo, Gain, Send) into a 5.1
// master folded down to stereo by the Dac and written to a device ring, one frame of 256 samples
// per iteration; reported as a share of the 5.33 ms a frame lasts at 48000 Hz. The mixing
// primitives run on the SSE path against the scalar path (the audio core has no outside peer).
#include "host/Clock.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Dac.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <random>
#include <vector>

using namespace zt::audio::core;

namespace {

host::SoundDevice* BenchDevice()
{
    host::ClockSoundDeviceOptions options;
    return host::CreateClockSoundDevice(options);
}

void MixFrames(benchmark::State& state, bool sse)
{
    constexpr int kVoices = 64;
    constexpr double kFrameSeconds = 256.0 / 48000.0;
    SetUseSse(sse && HasSse());
    host::UseManualClock(1000000000ull);
    host::SetSoundDeviceFactory(&BenchDevice);
    SetDacThreadlessForTest(true);
    System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
    system->cpuLoadLimit = 100.0f;
    system->GetPlugInRegistry()->RegisterBuiltIns();
    system->GetPlugInRegistry()->Register(&gRecordingSourceDescriptor);

    const char* name = "Master";
    PlugInSpec master[2] = {{&name, &gSubMixDescriptor, 6}, {nullptr, &gDacDescriptor, 0}};
    PlugIn** masterInstances;
    Voice* masterVoice = Voice::Create(255, 2, master, &masterInstances, system);
    PlugIn* subMix = masterInstances[0];
    PlugIn* dac = masterInstances[1];

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.01f, 0.01f);
    std::vector<float> noise(48000);
    for (float& x : noise)
        x = u(rng);
    std::deque<RecordingSourceScript> scripts;
    std::deque<RecordingSourceScript*> pointers;
    std::vector<Voice*> voices;
    for (int v = 0; v < kVoices; ++v) {
        RecordingSourceScript* s = &scripts.emplace_back();
        s->samples = noise.data() + v * 100;
        s->channels = 1;
        s->length = 40000;
        s->loop = true;
        pointers.push_back(s);
        PlugInSpec specs[4] = {{&pointers.back(), &gRecordingSourceDescriptor, 1},
                               {nullptr, system->GetPlugInRegistry()->Find(FourCc("Rch0")), 2},
                               {nullptr, system->GetPlugInRegistry()->Find(FourCc("Gai0")), 2},
                               {nullptr, &gSendDescriptor, 2}};
        PlugIn** instances;
        voices.push_back(Voice::Create(uint8_t(v % 8), 4, specs, &instances, system));
        struct {
            void* subMix;
        } p{subMix};
        instances[3]->SendEvent(EVENT_CONNECTBYPOINTER, &p);
    }
    DacModeParams mode{float(MODE_STEREO)};
    dac->SendEvent(EVENT_SETMODE, &mode);
    dac->SendEvent(EVENT_START, nullptr);
    // Past the start's silent passes.
    for (int i = 0; i < 10; ++i) {
        host::AdvanceManualClock(uint64_t(kFrameSeconds * 1e9));
        DacRunLoopIterationForTest(dac);
    }
    const uint32_t firstFrame = system->frameCounter;
    double clock = 0.0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One frame's worth of device time: the loop mixes and writes what is due.
        clock += kFrameSeconds * 1e9;
        uint64_t step = uint64_t(clock);
        clock -= double(step);
        host::AdvanceManualClock(step);
        DacRunLoopIterationForTest(dac);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double frames = double(system->frameCounter - firstFrame);
    state.SetItemsProcessed(int64_t(frames));
    // Processing time per frame as a percentage of the 5.33 ms the frame lasts.
    state.counters["frame_share_pct"] = frames > 0 ? 100.0 * elapsed / (frames * kFrameSeconds) : 0.0;

    for (Voice* v : voices)
        Voice::Destroy(v);
    Voice::Destroy(masterVoice);
    system->ProcessFrame();
    System::DestroyForTest(system);
    SetDacThreadlessForTest(false);
    host::SetSoundDeviceFactory(nullptr);
    host::SetClockSource(nullptr);
    SetUseSse(HasSse());
}

void BM_MixFrame64Voices(benchmark::State& state)
{
    MixFrames(state, true);
}
BENCHMARK(BM_MixFrame64Voices);

void BM_MixFrame64VoicesScalar(benchmark::State& state)
{
    MixFrames(state, false);
}
BENCHMARK(BM_MixFrame64VoicesScalar);

void Primitives(benchmark::State& state, bool sse)
{
    SetUseSse(sse && HasSse());
    alignas(16) static float src[256], dst[256];
    for (int i = 0; i < 256; ++i)
        src[i] = float(i) * 0.001f, dst[i] = 0.0f;
    for (auto _ : state) {
        RampedScaledAccumulate(dst, src, 0.5f, 0.001f, 256);
        ScaledAccumulate(dst, src, 0.25f, 256);
        RampedScaledCopy(dst, src, 0.75f, -0.001f, 256);
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed(state.iterations() * 3 * 256);
    SetUseSse(HasSse());
}

void BM_MixPrimitivesSse(benchmark::State& state)
{
    Primitives(state, true);
}
BENCHMARK(BM_MixPrimitivesSse);

void BM_MixPrimitivesScalar(benchmark::State& state)
{
    Primitives(state, false);
}
BENCHMARK(BM_MixPrimitivesScalar);

} // namespace
