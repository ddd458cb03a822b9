// Decode speed of every compressed-block method on the same data, with zlib's inflate as the peer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "formats/CompressedBlockWriter.h"
#include "game/core/compress/bCompression.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Content-like data: short words with repeats near and far.
const Bytes& Data()
{
    // The fixed seed makes the bytes the same on every run, and the static keeps a single copy
    // that the packers, decoders and final comparisons share.
    static const Bytes data = [] {
        std::mt19937 rng(42);
        Bytes v;
        while (v.size() < (1u << 20)) {
            // Once 64 bytes have been passed, about one step in three copies earlier data; the
            // other steps add one random letter from 'a' to 't'.
            if (v.size() > 64 && rng() % 3 == 0) {
                // The distance is 1 to 2,000 and never more than the bytes already written, so the
                // copy cannot start before the beginning.
                size_t back = 1 + rng() % std::min<size_t>(v.size(), 2000);
                size_t len = 3 + rng() % 40;
                // The size grows with each push, so the source moves along too and a copy may
                // overlap itself: after "ab", back 2 and len 5 append "ababa".
                for (size_t i = 0; i < len; ++i)
                    v.push_back(v[v.size() - back]);
            } else {
                v.push_back(uint8_t('a' + rng() % 20));
            }
        }
        // The last copy can overshoot by up to 41 bytes, which are cut off here.
        v.resize(1u << 20);
        return v;
    }();
    return data;
}

void DecodeBlock(benchmark::State& state, const Bytes& block)
{
    // Allocated once outside the loop and exactly as long as the original data, so the check
    // afterwards can compare whole vectors.
    Bytes out(Data().size());
    uint32_t produced = 0;
    for (auto _ : state) {
        produced = bDecompress(block.data(), block.size(), out.data(), out.size());
        benchmark::DoNotOptimize(produced);
    }
    // Every method must have given back the whole data: a decoder that refused the block (and
    // answered 0 at once) or stopped early would time work it never did.
    if (produced != out.size() || out != Data()) {
        state.SkipWithError("the block did not decode to the data it was packed from");
        return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    // Packed size over original size: 0.25 means the block is a quarter of the data.
    state.counters["ratio"] = double(block.size()) / double(Data().size());
}

// The static block is packed once, before timing begins, even when the library calls the function
// again with another iteration count.
void BM_Jdlz(benchmark::State& s) { static const Bytes b = nrtools::WriteJdlzBlock(Data()); DecodeBlock(s, b); }
void BM_Huff(benchmark::State& s) { static const Bytes b = nrtools::WriteHuffBlock(Data()); DecodeBlock(s, b); }
void BM_Rfpk(benchmark::State& s) { static const Bytes b = nrtools::WriteRfpkBlock(Data()); DecodeBlock(s, b); }
void BM_Comp(benchmark::State& s) { static const Bytes b = nrtools::WriteCompBlock(Data()); DecodeBlock(s, b); }
void BM_Raww(benchmark::State& s) { static const Bytes b = nrtools::WriteRawwBlock(Data()); DecodeBlock(s, b); }

void BM_ZlibInflate(benchmark::State& state)
{
    static const Bytes packed = [] {
        // compressBound gives the worst-case length. compress2 then overwrites size with the real
        // one, to which the buffer is trimmed.
        uLongf size = compressBound(uLong(Data().size()));
        Bytes p(size);
        compress2(p.data(), &size, Data().data(), uLong(Data().size()), 6);
        p.resize(size);
        return p;
    }();
    Bytes out(Data().size());
    int result = Z_OK;
    uLongf n = 0;
    for (auto _ : state) {
        // uncompress reads n as the buffer's capacity and writes back the length produced, so it
        // is set again before each call.
        n = uLongf(out.size());
        result = uncompress(out.data(), &n, packed.data(), uLong(packed.size()));
        benchmark::DoNotOptimize(result);
    }
    if (result != Z_OK || n != out.size() || out != Data()) {
        state.SkipWithError("zlib did not inflate the stream to the data it was packed from");
        return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["ratio"] = double(packed.size()) / double(Data().size());
}

} // namespace

BENCHMARK(BM_Jdlz);
BENCHMARK(BM_Huff);
BENCHMARK(BM_Rfpk);
BENCHMARK(BM_Comp);
BENCHMARK(BM_Raww);
BENCHMARK(BM_ZlibInflate);
