// Game voices on the audio core: 48 voices of the full chain (SndPlayer1 on looped 'Xas1' data,
// Rechannel, Resample, high- and low-pass Iir2, Gain, Pan2D1 to stereo, Send) into a master
// SubMix, one frame of 256 samples per iteration, as a share of the 5.33 ms frame. Also the
// 'Xas1' block decode as a multiple of real time (vector lanes against the plain loop), and the
// per-frame cost of Resample, Pan2D1 and one biquad section (no outside peer exists for these).
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/XasDecoder.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

using namespace zt::audio::core;

namespace {

// Synthetic big-endian sample data feeds three kinds of timing: a complete voice mix, the block
// decoder alone, and single processing stages. For the mixing runs a Rig owns the system, the mix
// context and the voices, and the benchmark builds a voice, sends the player its play event and
// steps whole frames through Rig::Frame. Sources must be connected to a master that already
// exists, so the master voice is created first. The decode and biquad runs skip the Rig and call
// their routines directly on local buffers. Set-up and a few warm-up frames stay outside the timed
// loops.
void Be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// A looped mono RAM 'Xas1' sample of `blocks` blocks of 1024 frames (8 periods) of random codes.
std::vector<uint8_t> XasSample(int blocks, uint32_t seed)
{
    // The seed fixes the byte sequence, so runs that pass the same seed work on identical data.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    Be32(out, (4u << 24) | 48000u);                          // format 0, codec 4, mono, 48 kHz
    Be32(out, (1u << 29) | uint32_t(blocks) * 1024u);        // RAM, looped
    Be32(out, 0);                                            // loop start
    for (int b = 0; b < blocks; ++b) {
        // The block size counts its own 8 header bytes: 8 + 8 * 76 = 616. XasDecode steps through
        // the data with the same arithmetic, so a layout change has to be made in both places.
        Be32(out, 8 + 8 * 76);
        Be32(out, 1024);
        for (int i = 0; i < 8 * 76; ++i) {
            // Only the even bytes among the first 16 of each 76-byte period are altered, and only
            // in their low nibble. A random 0xB7 becomes 0xB3 at i = 0 and 0xBB at i = 2. Because
            // 76 is a multiple of 4, the i % 4 test picks the same positions in every period.
            uint8_t byte = uint8_t(rng());
            // Coefficient indices 0-3 and moderate shifts keep the signal bounded.
            if (i % 76 < 16 && i % 2 == 0)
                byte = uint8_t((byte & 0xF0) | (i % 4 == 0 ? byte & 3 : 8 + (byte & 3)));
            out.push_back(byte);
        }
    }
    return out;
}

// Drives the mixer by hand, one frame per call, without an output plug-in. Voices pushed into the
// vector are destroyed with the Rig, so benchmarks don't destroy them themselves.
struct Rig {
    System* system = nullptr;
    MixContext* context = nullptr;
    std::vector<Voice*> voices;

    Rig()
    {
        system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x80000);
        system->sampleRate = 48000.0f;
        system->frameDuration = 256.0f / 48000.0f;
        system->requestTimeStep = system->frameDuration;
        system->cpuLoadLimit = 100.0f;
        system->RegisterBuiltInPlugIns();
        context = static_cast<MixContext*>(system->Alloc(sizeof(MixContext), "bench context", 128));
        context->Init(system);
    }
    ~Rig()
    {
        for (Voice* v : voices)
            Voice::Destroy(v);
        system->ProcessFrame();
        // The context came from this system's own Alloc, so it has to go back before the system is
        // destroyed.
        system->Free(context);
        System::DestroyForTest(system);
    }
    void Frame()
    {
        system->ProcessFrame();
        // Built after ProcessFrame so that the mixer gets the voice list and count as that call
        // left them. Stream time moves on only after the mix, so the first frame is mixed at the
        // starting time.
        MixInfo info{system->streamTime, system->VoiceList(), system->sampleRate, system->VoiceCount()};
        Mixer::Process(context, &info);
        system->streamTime += system->frameDuration;
    }
};

void BM_GameVoices48(benchmark::State& state)
{
    constexpr int kVoices = 48;
    constexpr double kFrameSeconds = 256.0 / 48000.0;
    Rig rig;
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    const char* name = "Master";
    PlugInSpec master[1] = {{&name, &gSubMixDescriptor, 2}};
    PlugIn** masterInstances;
    rig.voices.push_back(Voice::Create(255, 1, master, &masterInstances, rig.system));
    PlugIn* subMix = masterInstances[0];
    std::vector<std::vector<uint8_t>> samples;
    // Lengths run from 4 to 11 blocks, 4096 to 11264 frames, so the voices don't all reach their
    // loop ends together. Six voices share each sample.
    for (int v = 0; v < 8; ++v)
        samples.push_back(XasSample(4 + v, uint32_t(v)));
    for (int v = 0; v < kVoices; ++v) {
        float maxRequests = 2.0f;
        // Listed in signal order, and the instances in `in` use the same indices: in[2] is
        // Resample, in[6] is Pan2D1. The last number is the output channel count, which stays at 1
        // until the pan widens it to 2. Inserting a stage shifts the indices used below.
        PlugInSpec specs[8] = {{&maxRequests, &gSndPlayer1Descriptor, 1},
                               {nullptr, registry->Find(FourCc("Rch0")), 1},
                               {nullptr, &gResampleDescriptor, 1},
                               {nullptr, &gHighPassIir2Descriptor, 1},
                               {nullptr, &gLowPassIir2Descriptor, 1},
                               {nullptr, registry->Find(FourCc("Gai0")), 1},
                               {nullptr, &gPan2D1Descriptor, 2},
                               {nullptr, &gSendDescriptor, 2}};
        PlugIn** in;
        Voice* voice = Voice::Create(uint8_t(v % 8), 8, specs, &in, rig.system);
        rig.voices.push_back(voice);
        // Spreads the voices over 0.8 to 1.27, so both sides of 1.0 are exercised; voice 20 sits
        // at about 1.0.
        in[2]->attributes[0] = Value::Float(0.8f + 0.01f * float(v));
        in[3]->attributes[0] = Value::Float(80.0f + float(v));
        in[4]->attributes[0] = Value::Float(8000.0f + 50.0f * float(v));
        in[6]->attributes[Pan2D1::ATTRIBUTE_SETPANANGLE] = Value::Float(float(v * 7 % 360));
        struct {
            void* subMix;
        } p{subMix};
        // The event takes the address of a parameter block, not the SubMix pointer itself, hence
        // the one-field struct.
        in[7]->SendEvent(EVENT_CONNECTBYPOINTER, &p);
        const auto& sample = samples[size_t(v % 8)];
        SndPlayer1::PlayParams play;
        play.residentData = sample.data();
        play.residentBytes = double(sample.size());
        in[0]->SendEvent(SndPlayer1::EVENT_PLAY, &play);
    }
    for (int i = 0; i < 4; ++i)
        rig.Frame();
    int64_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.Frame();
        ++frames;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(frames);
    // For example, 1000 frames in one second of wall time is 1 ms each, or 18.75 percent of the
    // frame. Zero frames reports 0 instead of dividing by zero.
    state.counters["frame_share_pct"] = frames ? 100.0 * elapsed / (double(frames) * kFrameSeconds) : 0.0;
}
BENCHMARK(BM_GameVoices48);

void XasDecode(benchmark::State& state, void (*decode)(const uint8_t*, float*))
{
    auto sample = XasSample(64, 99);
    // Skips the three 32-bit header words that XasSample writes before the first block.
    const uint8_t* blocks = sample.data() + 12;
    alignas(16) float out[128];
    int64_t decoded = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each call decodes one 76-byte period into 128 floats, overwriting the last. Block 1,
        // period 2 starts at 616 + 8 + 152 = 776 bytes past `blocks`.
        for (int b = 0; b < 64; ++b)
            for (int p = 0; p < 8; ++p)
                decode(blocks + size_t(b) * (8 + 8 * 76) + 8 + size_t(p) * 76, out);
        benchmark::DoNotOptimize(out);
        decoded += 64 * 1024;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(decoded);
    // One iteration decodes 65536 samples, about 1.37 seconds at 48 kHz, so an iteration taking 1
    // ms would report roughly 1365.
    state.counters["realtime_x"] = elapsed > 0.0 ? double(decoded) / 48000.0 / elapsed : 0.0;
}

void BM_XasDecode(benchmark::State& state) { XasDecode(state, &XasDecoder::DecodeBlock); }
BENCHMARK(BM_XasDecode);
void BM_XasDecodeScalar(benchmark::State& state) { XasDecode(state, &XasDecoder::DecodeBlockScalar); }
BENCHMARK(BM_XasDecodeScalar);

void BM_BiquadFrame(benchmark::State& state)
{
    BiquadCoefficients c{-1.8f, 0.81f, 0.0025f, 0.005f, 0.0025f};
    Biquad s{};
    alignas(16) float buf[256];
    for (int i = 0; i < 256; ++i)
        buf[i] = float(i % 17) * 0.01f;
    for (auto _ : state) {
        // Filters in place and keeps its state, so each iteration works on the previous one's
        // output, not on the initial ramp.
        Biquad::Process(&s, buf, buf, &c);
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_BiquadFrame);

// One voice of a looped sample into Resample or Pan2D1 alone: the frame cost of the plug-in on
// top of the player.
void PlugInFrame(benchmark::State& state, PlugInDescriptor* d, uint8_t outputs)
{
    Rig rig;
    auto sample = XasSample(8, 5);
    float maxRequests = 1.0f;
    PlugInSpec specs[2] = {{&maxRequests, &gSndPlayer1Descriptor, 1}, {nullptr, d, outputs}};
    PlugIn** in;
    // A null descriptor gives a chain of one, which leaves the second spec out and measures the
    // player by itself.
    rig.voices.push_back(Voice::Create(10, d ? 2 : 1, specs, &in, rig.system));
    if (d == &gResampleDescriptor)
        in[1]->attributes[0] = Value::Float(1.1f);
    SndPlayer1::PlayParams play;
    play.residentData = sample.data();
    play.residentBytes = double(sample.size());
    in[0]->SendEvent(SndPlayer1::EVENT_PLAY, &play);
    for (int i = 0; i < 4; ++i)
        rig.Frame();
    for (auto _ : state)
        rig.Frame();
    state.SetItemsProcessed(state.iterations() * 256);
}

// The baseline: subtract its time from the two benchmarks below to get what each plug-in adds.
void BM_PlayerFrame(benchmark::State& state) { PlugInFrame(state, nullptr, 1); }
BENCHMARK(BM_PlayerFrame);
void BM_ResampleFrame(benchmark::State& state) { PlugInFrame(state, &gResampleDescriptor, 1); }
BENCHMARK(BM_ResampleFrame);
void BM_Pan2D1Frame(benchmark::State& state) { PlugInFrame(state, &gPan2D1Descriptor, 2); }
BENCHMARK(BM_Pan2D1Frame);

} // namespace
