// The game's whole audio graph for one frame: 48 'Xas1' voices (looped samples from memory;
// player, Resample, low-pass Iir2, Gain, Pan2D1 to stereo, a send to the master and one to a
// reverb bus), 4 stereo 'QL31' music streams read from disc through a stream pool (player, Gain,
// send), 2 reverb buses (SubMix, ReverbModel1, send) and a 5.1 master SubMix folded to stereo by
// the Dac and written to a device ring. One frame of 256 samples per iteration, reported as a
// share of the 5.33 ms a frame lasts at 48000 Hz (frame_share_pct). No outside peer exists: the
// pair is the same graph with the mixing primitives on the scalar path.
#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "host/Clock.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Dac.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/ReverbModel1.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zt::audio::core;

namespace {

// Length of one 256-sample frame at 48000 Hz. It both drives the manual clock and divides the
// measured time, so the load share stays right only while the two use the same value.
constexpr double kFrameSeconds = 256.0 / 48000.0;
constexpr uint32_t kPoolId = 0x4D555331; // "MUS1"

void Be32(std::vector<uint8_t>& out, uint32_t v)
{
    // The shift must be signed: the loop ends when s drops from 0 to -8. The most significant byte
    // goes out first, so 1024 becomes 00 00 04 00.
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// A looped mono RAM 'Xas1' sample of `blocks` blocks of 1024 frames of random codes.
std::vector<uint8_t> XasSample(int blocks, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    Be32(out, (4u << 24) | 48000u);
    // The low bits carry the total frame count, 4096 for 4 blocks, and must stay below bit 29,
    // which is set beside them.
    Be32(out, (1u << 29) | uint32_t(blocks) * 1024u);
    Be32(out, 0);
    for (int b = 0; b < blocks; ++b) {
        // The size word counts its own 4 bytes and the 4 of the frame count after it: 8 + 608 =
        // 616 bytes per block.
        Be32(out, 8 + 8 * 76);
        Be32(out, 1024);
        for (int i = 0; i < 8 * 76; ++i) {
            uint8_t byte = uint8_t(rng());
            // Even bytes among the first 16 of each 76-byte chunk keep their high nibble but get a
            // restricted low one: 0 to 3 at multiples of four, 8 to 11 at the others. A random
            // 0xB7 becomes 0xB3 at i = 0 and 0xBB at i = 2. As 76 is a multiple of 4, the pattern
            // falls alike in every chunk.
            if (i % 76 < 16 && i % 2 == 0)
                byte = uint8_t((byte & 0xF0) | (i % 4 == 0 ? byte & 3 : 8 + (byte & 3)));
            out.push_back(byte);
        }
    }
    return out;
}

// A looped, streamed stereo 'QL31' sample of music-like content (48 kHz), in blocks of 16
// granule groups (9216 frames).
nrtools::SampleFile MusicStream(double seconds, uint32_t seed)
{
    // Cut down to whole granules of 576 frames. Six seconds give 288000 frames, exactly 500
    // granules.
    const size_t n = size_t(seconds * 48000.0) / 576 * 576;
    std::vector<std::vector<float>> pcm(2, std::vector<float>(n));
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    // Seeds 1 to 4 give 216, 236, 256 and 276 Hz, so the four streams differ in pitch as well as
    // in noise.
    const double base = 196.0 + 20.0 * double(seed % 5);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / 48000.0;
        // The third partial swells between 0 and 0.2 over two seconds. The chord's peak cannot
        // pass 0.2 + 0.15 + 0.2 = 0.55, which leaves headroom for the noise.
        const double chord = 0.2 * std::sin(2 * M_PI * base * t) + 0.15 * std::sin(2 * M_PI * base * 1.26 * t) +
                             0.1 * std::sin(2 * M_PI * base * 1.5 * t) * (1 + std::sin(2 * M_PI * 0.5 * t));
        pcm[0][i] = float(chord) + noise(rng);
        pcm[1][i] = float(0.8 * chord) + noise(rng);
    }
    nrtools::layer3::EncoderSettings settings;
    settings.sampleRateIndex = 1;
    const nrtools::layer3::LayerPacketData data = nrtools::layer3::EncodeGroups(pcm, 0, settings);
    std::vector<nrtools::SampleBlock> blocks;
    size_t at = 0;
    // Packs 16 groups to a block while "at" tracks the byte offset, since group lengths vary. With
    // 500 groups this makes 31 blocks of 9216 frames and a last one of 4 groups, 2304 frames.
    for (size_t g = 0; g < data.groupLengths.size(); g += 16) {
        nrtools::SampleBlock b;
        const size_t end = std::min(g + 16, data.groupLengths.size());
        size_t bytes = 0;
        for (size_t k = g; k < end; ++k)
            bytes += size_t(data.groupLengths[k]);
        b.frames = uint32_t((end - g) * 576);
        b.payload.assign(data.bytes.begin() + long(at), data.bytes.begin() + long(at + bytes));
        at += bytes;
        blocks.push_back(std::move(b));
    }
    nrtools::SampleSpec spec;
    spec.codec = 5;
    spec.channels = 2;
    spec.sampleRate = 48000;
    spec.storage = 1;
    spec.loop = true;
    return nrtools::WriteSampleFile(spec, blocks);
}

host::SoundDevice* BenchDevice()
{
    host::ClockSoundDeviceOptions options;
    return host::CreateClockSoundDevice(options);
}

// Keeps a stream's bytes and file name alive for the whole run, because the play parameters carry
// raw pointers into both.
struct Music {
    nrtools::SampleFile file;
    std::string name;
};

// Builds the graph from the master outwards, as each send needs the pointer of the SubMix it
// feeds, then warms it up, times it and tears it down. The library calls a benchmark several times
// while it settles the iteration count, so all this setup is repeated, outside the timed loop, and
// every process-wide setting changed here has to be put back at the end.
void WholeGraph(benchmark::State& state, bool sse)
{
    // A processor without SSE takes the scalar path in both benchmarks, and the pair then measures
    // the same thing.
    SetUseSse(sse && HasSse());
    host::UseManualClock(1000000000ull);
    host::SetSoundDeviceFactory(&BenchDevice);
    SetDacThreadlessForTest(true);
    // The process id keeps runs that overlap in time out of each other's files.
    const std::string root = (std::filesystem::temp_directory_path() /
                              ("nightrun-graphbench-" + std::to_string(::getpid())))
                                 .string();
    std::filesystem::create_directories(root);
    // The streams are played by bare name, such as music0.snr, so the driver's root and the search
    // path together must lead to the directory the files are written to.
    zt::core::filesys::DiskDriver::Instance().SetRoot(root.c_str());
    zt::core::filesystem::Manager::Get()->SetSearchPath("C:");

    System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x100000);
    system->cpuLoadLimit = 100.0f;
    system->RegisterBuiltInPlugIns();
    PlugInRegistry* registry = system->GetPlugInRegistry();
    registry->Register(&gReverbModel1Descriptor);
    StreamPool* pool = StreamPool::Create(kPoolId, 4, 65536, 4, system, nullptr);

    std::vector<Voice*> voices;
    const char* masterName = "Master";
    // Each spec holds the address of a constructor argument, a descriptor and a channel count. The
    // instances come back in the same order, which the indexing below relies on.
    PlugInSpec master[2] = {{&masterName, &gSubMixDescriptor, 6}, {nullptr, &gDacDescriptor, 0}};
    PlugIn** masterInstances;
    Voice* masterVoice = Voice::Create(255, 2, master, &masterInstances, system);
    PlugIn* masterMix = masterInstances[0];
    PlugIn* dac = masterInstances[1];
    // Payload of the connect event, which is passed as an untyped pointer, so the compiler does
    // not check its layout.
    struct Connect {
        void* subMix;
    };

    // Two reverb buses into the master.
    PlugIn* reverbMix[2];
    const char* reverbNames[2] = {"ReverbA", "ReverbB"};
    for (int r = 0; r < 2; ++r) {
        float maxSpace = 50.0f;
        PlugInSpec specs[3] = {{&reverbNames[r], &gSubMixDescriptor, 2},
                               {&maxSpace, &gReverbModel1Descriptor, 2},
                               {nullptr, &gSendDescriptor, 2}};
        PlugIn** in;
        voices.push_back(Voice::Create(200, 3, specs, &in, system));
        reverbMix[r] = in[0];
        // The buses get different times and spaces; both spaces, 40 and 12, stay under the maximum
        // of 50 given at construction.
        in[1]->attributes[ReverbModel1::ATTRIBUTE_SETREVERBTIME] = Value::Float(r ? 1.2f : 2.5f);
        in[1]->attributes[ReverbModel1::ATTRIBUTE_SETSPACESIZE] = Value::Float(r ? 12.0f : 40.0f);
        Connect c{masterMix};
        in[2]->SendEvent(EVENT_CONNECTBYPOINTER, &c);
    }

    // 48 'Xas1' voices.
    std::vector<std::vector<uint8_t>> samples;
    // Lengths run from 4096 to 11264 frames, so the loops wrap at different moments. Six voices
    // share each sample.
    for (int v = 0; v < 8; ++v)
        samples.push_back(XasSample(4 + v, uint32_t(v)));
    for (int v = 0; v < 48; ++v) {
        float maxRequests = 2.0f;
        PlugInSpec specs[7] = {{&maxRequests, &gSndPlayer1Descriptor, 1},
                               {nullptr, &gResampleDescriptor, 1},
                               {nullptr, &gLowPassIir2Descriptor, 1},
                               {nullptr, registry->Find(FourCc("Gai0")), 1},
                               {nullptr, &gPan2D1Descriptor, 2},
                               {nullptr, &gSendDescriptor, 2},
                               {nullptr, &gSendDescriptor, 2}};
        PlugIn** in;
        voices.push_back(Voice::Create(uint8_t(v % 8), 7, specs, &in, system));
        // Settings spread over the voices: 0.8 to 1.27 here, 6000 to 8350 for the filter, and pan
        // angles from 0 to 329 in steps of 7.
        in[1]->attributes[0] = Value::Float(0.8f + 0.01f * float(v));
        in[2]->attributes[0] = Value::Float(6000.0f + 50.0f * float(v));
        in[4]->attributes[Pan2D1::ATTRIBUTE_SETPANANGLE] = Value::Float(float(v * 7 % 360));
        // Even voices feed the first reverb bus and odd ones the second, 24 each.
        Connect toMaster{masterMix}, toReverb{reverbMix[v % 2]};
        in[5]->SendEvent(EVENT_CONNECTBYPOINTER, &toMaster);
        in[6]->SendEvent(EVENT_CONNECTBYPOINTER, &toReverb);
        in[6]->attributes[SEND_ATTRIBUTE_SETGAIN] = Value::Float(0.3f);
        const auto& sample = samples[size_t(v % 8)];
        SndPlayer1::PlayParams play;
        play.residentData = sample.data();
        play.residentBytes = double(sample.size());
        in[0]->SendEvent(SndPlayer1::EVENT_PLAY, &play);
    }

    // Four 'QL31' music streams from disc.
    std::vector<Music> music(4);
    std::vector<PlugIn*> musicPlayers;
    for (int m = 0; m < 4; ++m) {
        music[size_t(m)].file = MusicStream(6.0, uint32_t(m + 1));
        music[size_t(m)].name = "music" + std::to_string(m) + ".snr";
        std::ofstream out(std::filesystem::path(root) / music[size_t(m)].name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(music[size_t(m)].file.stream.data()),
                  std::streamsize(music[size_t(m)].file.stream.size()));
        // Closed before the play event, since buffered bytes might otherwise not be on disc when
        // the stream is read.
        out.close();
        float maxRequests = 1.0f;
        PlugInSpec specs[3] = {{&maxRequests, &gSndPlayer1Descriptor, 2},
                               {nullptr, registry->Find(FourCc("Gai0")), 2},
                               {nullptr, &gSendDescriptor, 2}};
        PlugIn** in;
        voices.push_back(Voice::Create(uint8_t(20 + m), 3, specs, &in, system));
        Connect toMaster{masterMix};
        in[2]->SendEvent(EVENT_CONNECTBYPOINTER, &toMaster);
        SndPlayer1::PlayParams play;
        play.residentData = music[size_t(m)].file.resident.data();
        play.residentBytes = double(music[size_t(m)].file.resident.size());
        play.streamFilePath = music[size_t(m)].name.c_str();
        play.streamPoolId = kPoolId;
        in[0]->SendEvent(SndPlayer1::EVENT_PLAY, &play);
        musicPlayers.push_back(in[0]);
    }

    DacModeParams mode{float(MODE_STEREO)};
    dac->SendEvent(EVENT_SETMODE, &mode);
    dac->SendEvent(EVENT_START, nullptr);
    // Moves the clock by whole nanoseconds and carries the fraction over. A frame is 5333333.33
    // ns, so 5333333 go out and the third left over counts towards a later step; dropping it would
    // let the clock drift.
    auto step = [&](double* clock) {
        *clock += kFrameSeconds * 1e9;
        const uint64_t ns = uint64_t(*clock);
        *clock -= double(ns);
        host::AdvanceManualClock(ns);
        DacRunLoopIterationForTest(dac);
    };
    double clock = 0.0;
    // Past the start's silent passes, with the streams' first reads landed.
    for (int i = 0; i < 40; ++i) {
        step(&clock);
        // The manual clock does not move by itself, and the disc reads need real time: 40 passes
        // give them at least 80 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int playing = 0;
    for (PlugIn* p : musicPlayers) {
        // Starts at zero so that a player which reports nothing counts as not playing.
        double position = 0.0;
        p->GetAttributeDouble(SndPlayer1::ATTRIBUTE_GETSAMPLEPOSITION, &position);
        playing += position > 0.0;
    }
    // Skipping does not return: the timed loop then runs no iteration, and the teardown below
    // still happens.
    if (!pool || playing != 4)
        state.SkipWithError("the music streams did not start");

    const uint32_t firstFrame = system->frameCounter;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
        step(&clock);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Counts the frames the system really processed, not the iterations, as one step need not
    // equal one frame.
    const double frames = double(system->frameCounter - firstFrame);
    state.SetItemsProcessed(int64_t(frames));
    // 1000 frames last 5.33 s, so 0.8 s of work reports 15 percent. The guard covers a skipped
    // run, where no frames pass.
    state.counters["frame_share_pct"] = frames > 0 ? 100.0 * elapsed / (frames * kFrameSeconds) : 0.0;

    // The sources go before the master they send into.
    for (Voice* v : voices)
        Voice::Destroy(v);
    Voice::Destroy(masterVoice);
    system->ProcessFrame();
    if (pool) {
        pool->Release();
        // Release may not remove the pool at once, so frames are run until its id no longer finds
        // it, giving up after 200 passes. The pointer is only compared here, never followed.
        for (int i = 0; i < 200 && StreamPool::Find(kPoolId) == pool; ++i) {
            system->ProcessFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Destroyed after the voices and the pool, which were both created on it.
    System::DestroyForTest(system);
    SetDacThreadlessForTest(false);
    host::SetSoundDeviceFactory(nullptr);
    host::SetClockSource(nullptr);
    SetUseSse(HasSse());
    std::error_code ec;
    // The error code overload keeps a failed clean-up from throwing; the result is ignored.
    std::filesystem::remove_all(root, ec);
}

void BM_WholeGraph(benchmark::State& state) { WholeGraph(state, true); }
BENCHMARK(BM_WholeGraph)->Unit(benchmark::kMicrosecond);

void BM_WholeGraphScalar(benchmark::State& state) { WholeGraph(state, false); }
BENCHMARK(BM_WholeGraphScalar)->Unit(benchmark::kMicrosecond);

} // namespace
