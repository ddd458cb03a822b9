// DXT1 and DXT5 encoding of a 1024 x 1024 car skin at qualities 0, 20, 50 and 100 with 1, 2 and 4
// workers of the job manager, against zlib's compress2 (default level) of the same pixels on the
// calling thread. Both report the bytes of pixels they take a second; "ratio" is the pixels' size
// over the output's (DXT is lossy and fixed-size, zlib lossless), "error_per_pixel" the encoder's
// summed squared RGB error over the pixel count.
//
// The skin: a smooth painted field (low-frequency colour waves with one unit of grain) and livery
// stripes whose edges fall on block boundaries, alpha a smooth ramp.
#include "game/render/device/dxt/Dxt.h"
#include "packages/jobs/Manager.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSkinSize = 1024;

const std::vector<uint8_t>& DxtBenchSkin()
{
    static const std::vector<uint8_t> skin = [] {
        std::vector<uint8_t> s(size_t(kSkinSize) * kSkinSize * 4);
        std::mt19937 rng(20);
        for (int y = 0; y < kSkinSize; ++y)
            for (int x = 0; x < kSkinSize; ++x) {
                uint8_t* p = &s[(size_t(y) * kSkinSize + x) * 4];
                const double u = x / double(kSkinSize), v = y / double(kSkinSize);
                const int grain = int(rng() % 2);
                int b = int(120 + 60 * std::sin(u * 6.0 + v * 2.0)) + grain;
                int g = int(100 + 50 * std::sin(v * 5.0 - u * 3.0)) + grain;
                int r = int(140 + 70 * std::cos(u * 4.0 + v * 4.0)) + grain;
                if ((x / 64) % 5 == 2) { // a livery stripe 64 pixels wide
                    r = 230 - (y >> 4);
                    g = 40 + (y >> 5);
                    b = 30;
                }
                p[0] = uint8_t(b);
                p[1] = uint8_t(g);
                p[2] = uint8_t(r);
                p[3] = uint8_t(255 - (y >> 3));
            }
        return s;
    }();
    return skin;
}

void DxtEncodeRun(benchmark::State& state, int format)
{
    const int quality = int(state.range(0));
    const int workers = int(state.range(1));
    const std::vector<uint8_t>& skin = DxtBenchSkin();
    Qv::Jobs::Manager manager;
    manager.Start(workers + 1); // workers beyond the calling thread
    std::vector<uint8_t> out(size_t(kSkinSize) * kSkinSize / 16 * size_t(Dxt::BlockBytes(format)));
    uint64_t error = 0;
    for (auto _ : state) {
        Dxt::Encode encode(format, quality, skin.data(), kSkinSize, kSkinSize, &manager);
        if (!encode.Start(out.data())) {
            state.SkipWithError("refused");
            return;
        }
        encode.Wait();
        error = encode.ErrorTotal();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(skin.size()));
    state.counters["ratio"] = double(skin.size()) / double(out.size());
    state.counters["error_per_pixel"] = double(error) / double(kSkinSize * kSkinSize);
}

void BM_DxtEncodeDxt1(benchmark::State& state) { DxtEncodeRun(state, Dxt::kDxt1); }
void BM_DxtEncodeDxt5(benchmark::State& state) { DxtEncodeRun(state, Dxt::kDxt5); }

void BM_ZlibSkinCompress2(benchmark::State& state)
{
    const std::vector<uint8_t>& skin = DxtBenchSkin();
    std::vector<uint8_t> out(compressBound(uLong(skin.size())));
    uLongf packed = 0;
    for (auto _ : state) {
        packed = uLongf(out.size());
        compress2(out.data(), &packed, skin.data(), uLong(skin.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(skin.size()));
    state.counters["ratio"] = double(skin.size()) / double(packed);
}

void DxtBenchArguments(benchmark::internal::Benchmark* b)
{
    for (int quality : {0, 20, 50, 100})
        for (int workers : {1, 2, 4})
            b->Args({quality, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(BM_DxtEncodeDxt1)->Apply(DxtBenchArguments);
BENCHMARK(BM_DxtEncodeDxt5)->Apply(DxtBenchArguments);
BENCHMARK(BM_ZlibSkinCompress2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);

} // namespace

BENCHMARK_MAIN();
