// VP6 decoding speed: frames per second of a 30-frame clip (a key frame, then inter frames with a
// golden refresh) of the moving test pattern at 640 x 480 and 1280 x 720, bool- or Huffman-coded,
// at quantiser 40. realtime_x is the speed as a multiple of real time at 30 frames per second.
// No peer: no other VP6 decoder is available to the build.
#include "formats/movie/Vp6Encoder.h"
#include "packages/movie/vp6/Vp6.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kClipFrames = 30;

std::vector<std::vector<uint8_t>> EncodeClip(int width, int height, bool huffman)
{
    nrtools::Vp6Encoder encoder;
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kClipFrames; ++f) {
        nrtools::Vp6FrameOptions o;
        o.quantiser = 40;
        o.huffman = huffman;
        o.goldenRefresh = f == 15;
        o.searchRange = 2;
        frames.push_back(encoder.EncodeFrame(nrtools::MakeTestPicture(width, height, f, 9), o));
    }
    return frames;
}

void DecodeClip(benchmark::State& state, int width, int height, bool huffman)
{
    const std::vector<std::vector<uint8_t>> clip = EncodeClip(width, height, huffman);
    Vp6::InitLibrary();
    Vp6::Vp6Instance* decoder = nullptr;
    if (Vp6::CreateDecoder(&decoder, width, height) != 1) {
        state.SkipWithError("no decoder");
        return;
    }
    size_t next = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = clip[next];
        if (Vp6::DecodeFrame(decoder, frame.data(), uint32_t(frame.size()), width, height) != 0) {
            state.SkipWithError("frame refused");
            break;
        }
        Vp6::Vp6FrameInfo info;
        Vp6::GetFrameInfo(decoder, &info);
        benchmark::DoNotOptimize(info.y[0]);
        bytes += frame.size();
        next = (next + 1) % clip.size();
    }
    Vp6::DestroyDecoder(&decoder);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) / 30.0, benchmark::Counter::kIsRate);
}

void BM_Vp6Decode640x480Bool(benchmark::State& state) { DecodeClip(state, 640, 480, false); }
void BM_Vp6Decode640x480Huffman(benchmark::State& state) { DecodeClip(state, 640, 480, true); }
void BM_Vp6Decode1280x720Bool(benchmark::State& state) { DecodeClip(state, 1280, 720, false); }
void BM_Vp6Decode1280x720Huffman(benchmark::State& state) { DecodeClip(state, 1280, 720, true); }

} // namespace

BENCHMARK(BM_Vp6Decode640x480Bool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vp6Decode640x480Huffman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vp6Decode1280x720Bool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vp6Decode1280x720Huffman)->Unit(benchmark::kMillisecond);
