// DXT1 and DXT5 encoding of a 1024 x 1024 car skin at qualities 0, 20, 50 and 100 with 1, 2 and 4
// workers of the job manager, against libsquish encoding the same pixels to the same format on the
// calling thread in each of its colour fits (range fit, cluster fit, iterative cluster fit), under
// its default uniform weighting of the channels (the measure both sides' error is reported in)
// and under its perceptual one, and its cluster fits also weighted by alpha. Both report the bytes of
// pixels they take a second and "error_per_pixel": the summed squared RGB error of the decoded
// blocks against the skin, over the pixel count (ours from the encoder's own total, libsquish's
// from decoding its blocks with libsquish), so the table's speed rows can be read at the quality
// each side reached. Our 2- and 4-worker rows meet libsquish on as many threads, each on a band of
// the skin's block rows.
//
// The skin: a smooth painted field (low-frequency colour waves with one unit of grain) and livery
// stripes whose edges fall on block boundaries, alpha a smooth ramp.
#include "game/render/device/dxt/Dxt.h"
#include "packages/jobs/Manager.h"

#include <benchmark/benchmark.h>
#ifndef NR_NO_SQUISH
#include <dlfcn.h>
#include <squish.h>
#endif

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <utility>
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

#ifndef NR_NO_SQUISH
// The skin in libsquish's byte order (red, green, blue, alpha; ours is blue first).
const std::vector<uint8_t>& DxtBenchSkinRgba()
{
    static const std::vector<uint8_t> rgba = [] {
        std::vector<uint8_t> s = DxtBenchSkin();
        for (size_t i = 0; i < s.size(); i += 4)
            std::swap(s[i], s[i + 2]);
        return s;
    }();
    return rgba;
}

// The bytes processed, the compression ratio and the squared colour error per pixel of libsquish's
// encoding `out` of the skin `rgba`, decoded back by libsquish.
void SquishSkinReport(benchmark::State& state, const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& out, int flags)
{
    std::vector<uint8_t> back(rgba.size());
    squish::DecompressImage(back.data(), kSkinSize, kSkinSize, out.data(), flags);
    uint64_t error = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const int d = int(rgba[i + c]) - int(back[i + c]);
            error += uint64_t(d * d);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
    state.counters["ratio"] = double(rgba.size()) / double(out.size());
    state.counters["error_per_pixel"] = double(error) / double(kSkinSize * kSkinSize);
}

// libsquish on the same skin: range(0) is its colour fit (0 range fit, 1 cluster fit, 2 iterative
// cluster fit), range(1) its channel weighting (0 its default, uniform: red, green and blue alike;
// 1 perceptual: 0.2126, 0.7152, 0.0722), range(2) 1 to weight each pixel's colour by its alpha in
// the cluster fits.
void SquishSkinRun(benchmark::State& state, int format)
{
    // A libsquish built with OpenMP (Debian's is) spreads an image's blocks over every processor
    // the program may use; it is held to the calling thread here, one thread as ours on one
    // worker. The call is looked up at run time, so a libsquish without OpenMP needs nothing.
    using SetThreads = void (*)(int);
    if (const auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
    const std::vector<uint8_t>& rgba = DxtBenchSkinRgba();
    static const int kFits[3] = {squish::kColourRangeFit, squish::kColourClusterFit, squish::kColourIterativeClusterFit};
    const int flags = format | kFits[state.range(0)] | (state.range(2) != 0 ? squish::kWeightColourByAlpha : 0);
    float perceptual[3] = {0.2126f, 0.7152f, 0.0722f};
    float* metric = state.range(1) != 0 ? perceptual : nullptr;
    std::vector<uint8_t> out(size_t(squish::GetStorageRequirements(kSkinSize, kSkinSize, flags)));
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), kSkinSize, kSkinSize, out.data(), flags, metric);
        benchmark::DoNotOptimize(out.data());
    }
    SquishSkinReport(state, rgba, out, flags);
}

void BM_SquishSkinDxt1(benchmark::State& state) { SquishSkinRun(state, squish::kDxt1); }
void BM_SquishSkinDxt5(benchmark::State& state) { SquishSkinRun(state, squish::kDxt5); }

// libsquish on as many threads as our encode has workers, the peer of our several-worker rows:
// range(0..2) as above, range(3) the threads; the skin's block rows are split into that many bands
// of whole rows, each compressed by its own thread (started for each pass, a few microseconds
// beside the hundreds of milliseconds of work) with libsquish held to that thread, and the bands'
// blocks land where one call over the whole skin puts them.
void SquishSkinThreadsRun(benchmark::State& state, int format)
{
    using SetThreads = void (*)(int);
    const auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    const std::vector<uint8_t>& rgba = DxtBenchSkinRgba();
    static const int kFits[3] = {squish::kColourRangeFit, squish::kColourClusterFit, squish::kColourIterativeClusterFit};
    const int flags = format | kFits[state.range(0)] | (state.range(2) != 0 ? squish::kWeightColourByAlpha : 0);
    float perceptual[3] = {0.2126f, 0.7152f, 0.0722f};
    float* metric = state.range(1) != 0 ? perceptual : nullptr;
    const int threads = int(state.range(3));
    const int blockRows = kSkinSize / 4;
    const size_t blockBytes = format == squish::kDxt1 ? 8 : 16;
    std::vector<uint8_t> out(size_t(squish::GetStorageRequirements(kSkinSize, kSkinSize, flags)));
    const auto band = [&](int t) {
        if (setThreads)
            setThreads(1);
        const int first = blockRows * t / threads, last = blockRows * (t + 1) / threads;
        squish::CompressImage(rgba.data() + size_t(first) * 4 * kSkinSize * 4, kSkinSize, (last - first) * 4,
                              out.data() + size_t(first) * (kSkinSize / 4) * blockBytes, flags, metric);
    };
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(band, t);
        band(0);
        for (std::thread& thread : pool)
            thread.join();
        benchmark::DoNotOptimize(out.data());
    }
    SquishSkinReport(state, rgba, out, flags);
}

void BM_SquishSkinThreadsDxt1(benchmark::State& state) { SquishSkinThreadsRun(state, squish::kDxt1); }
void BM_SquishSkinThreadsDxt5(benchmark::State& state) { SquishSkinThreadsRun(state, squish::kDxt5); }
#endif

void DxtBenchArguments(benchmark::internal::Benchmark* b)
{
    for (int quality : {0, 20, 50, 100})
        for (int workers : {1, 2, 4})
            b->Args({quality, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

#ifndef NR_NO_SQUISH
void SquishArguments(benchmark::internal::Benchmark* b)
{
    for (int fit : {0, 1, 2})
        for (int metric : {0, 1})
            b->Args({fit, metric, 0});
    for (int fit : {1, 2})
        b->Args({fit, 0, 1});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

// The modes our several-worker rows are paired with: the range fit under the perceptual weighting
// and the iterative cluster fit, on 2 and 4 threads.
void SquishThreadsArguments(benchmark::internal::Benchmark* b)
{
    for (const auto& mode : {std::pair<int, int>{0, 1}, std::pair<int, int>{2, 0}})
        for (int threads : {2, 4})
            b->Args({mode.first, mode.second, 0, threads});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
}
#endif

BENCHMARK(BM_DxtEncodeDxt1)->Apply(DxtBenchArguments);
BENCHMARK(BM_DxtEncodeDxt5)->Apply(DxtBenchArguments);
#ifndef NR_NO_SQUISH
BENCHMARK(BM_SquishSkinDxt1)->Apply(SquishArguments);
BENCHMARK(BM_SquishSkinDxt5)->Apply(SquishArguments);
BENCHMARK(BM_SquishSkinThreadsDxt1)->Apply(SquishThreadsArguments);
BENCHMARK(BM_SquishSkinThreadsDxt5)->Apply(SquishThreadsArguments);
#endif

} // namespace

BENCHMARK_MAIN();
