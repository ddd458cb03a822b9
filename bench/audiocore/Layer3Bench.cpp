// Layer-3 decoding speed: ten seconds of stereo 44.1 kHz music-like content decoded as 'QL31'
// packets through the decoder driver and as standard 'MP30' frames, reported as multiples of
// real time (realtime_x: seconds of audio decoded per second). No outside decoder is linked; the
// two packagings of the same encoder's granules are the pair.
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"
#include "packages/audiocore/decoders/layer3/QvLayer3Decoder.h"

#include "MusicContent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zt::audio::core;
using namespace nrtools::layer3;

namespace {

using bench_audio::kRate;
using bench_audio::kSeconds;

// One channel's granule share of a 192 kbit/s frame's main data: 5015 bits a frame of 1152
// stereo frames at 44.1 kHz, less a 32-bit header and 256 bits of side information, over two
// granules and two channels.
constexpr int kMp30MainBitsPerChannel = (192000 * 1152 / 44100 - 32 - 256) / 4;

System* BenchSystem()
{
    static System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
    return system;
}

void BM_Ql31Decode(benchmark::State& state)
{
    // The granules get the main-data budget the 192 kbit/s frames below carry (a frame of two
    // granules holds 192000 x 1152 / 44100 bits, less its header and side information), so
    // both packagings decode about the same amount of coded data.
    static const LayerPacketData data = [] {
        EncoderSettings es;
        es.bitsPerChannel = kMp30MainBitsPerChannel;
        return EncodeGroups(bench_audio::MusicContent(), 0, es);
    }();
    const uint32_t samples = uint32_t(kSeconds * kRate);
    std::vector<float> storage(2 * 1024);
    BufferDesc out{nullptr, storage.data(), 0, 1024, 2};
    for (auto _ : state) {
        DecoderInstance* d = DecoderInstance::Create(QvLayer3Decoder::GetDescriptor(), 2, 4, BenchSystem());
        d->QueuePacket(data.bytes.data(), samples, 0, 0, nullptr, 0, uint32_t(data.bytes.size()));
        uint32_t got = 0;
        while (got < samples) {
            const int n = d->Pull(&out, 1024);
            if (n <= 0)
                break;
            got += uint32_t(n);
        }
        benchmark::DoNotOptimize(storage.data());
        DecoderInstance::Destroy(d);
    }
    state.counters["realtime_x"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["stream_kbit_per_s"] = double(data.bytes.size()) * 8.0 / kSeconds / 1000.0;
}
BENCHMARK(BM_Ql31Decode)->Unit(benchmark::kMillisecond);

void BM_Mp30Decode(benchmark::State& state)
{
    static const Mp3Stream stream = [] {
        Mp3WriterSettings ws;
        ws.bitrateIndex = 11; // 192 kbit/s
        return WriteMp3Frames(bench_audio::MusicContent(), ws);
    }();
    for (auto _ : state) {
        DecoderInstance* d = DecoderInstance::Create(Mp3FrameDecoder::GetDescriptor(), 2, 4, BenchSystem());
        d->QueuePacket(stream.bytes.data(), uint32_t(stream.frameOffsets.size() * 1152), 0, 0, nullptr, 0,
                       uint32_t(stream.bytes.size()));
        for (size_t f = 0; f < stream.frameOffsets.size(); ++f)
            benchmark::DoNotOptimize(d->decode(d, d->BlockBuffer(), 1152));
        DecoderInstance::Destroy(d);
    }
    state.counters["realtime_x"] = benchmark::Counter(
        double(stream.frameOffsets.size()) * 1152.0 / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["stream_kbit_per_s"] = double(stream.bytes.size()) * 8.0 / (double(stream.frameOffsets.size()) * 1152.0 / kRate) / 1000.0;
}
BENCHMARK(BM_Mp30Decode)->Unit(benchmark::kMillisecond);

} // namespace
