// Text parsing from a file through the SDK's file stream and text stream, against glibc's fread
// and strtod on the same file; and the CRC writer against zlib's crc32 on the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/stream/hkCrc32StreamWriter.h"
#include "physics/base/stream/hkIstream.h"
#include "physics/base/stream/hkStdioStreamReader.h"

namespace {

constexpr int kNumbers = 20000;

// The calling thread's SDK memory, installed once for the program.
void installThreadMemory()
{
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    if (!hkThreadMemory::getInstancePtr()) {
        static hkThreadMemory thread(&memory, 16);
        thread.addReference(); // the program keeps it for its whole run
        hkThreadMemory::replaceInstance(&thread);
    }
}

// A text file of whitespace-separated reals, written once, and the sum of its values each read
// as a float: the answer both parsing benchmarks must give. Each value is a whole number of
// thousandths printed exactly, so reading its text back gives the value written.
struct NumberFile {
    std::string path;
    double sum = 0;
};
const NumberFile& numbers()
{
    static const NumberFile file = [] {
        NumberFile n;
        const char* dir = std::getenv("TMPDIR");
        n.path = std::string(dir && dir[0] ? dir : "/tmp") + "/nightrun_stream_bench.txt";
        std::FILE* f = std::fopen(n.path.c_str(), "wb");
        std::mt19937 rng(7);
        for (int i = 0; i < kNumbers; ++i) {
            const double v = double(int(rng() % 2000000) - 1000000) / 1000.0;
            std::fprintf(f, "%.6f%c", v, i % 8 == 7 ? '\n' : ' ');
            n.sum += float(v);
        }
        std::fclose(f);
        return n;
    }();
    return file;
}

void BM_IstreamParseFile(benchmark::State& state)
{
    installThreadMemory();
    const std::string& path = numbers().path;
    double last = 0;
    for (auto _ : state) {
        hkStdioStreamReader* file = hkCreateObject<hkStdioStreamReader>(path.c_str());
        double sum = 0;
        {
            hkIstream is(file);
            for (int i = 0; i < kNumbers; ++i) {
                float v;
                is >> v;
                sum += v;
            }
        }
        file->removeReference();
        benchmark::DoNotOptimize(sum);
        last = sum;
    }
    if (last != numbers().sum) {
        state.SkipWithError("the text stream read other values than the C library");
        return;
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_FreadStrtod(benchmark::State& state)
{
    const std::string& path = numbers().path;
    std::vector<char> text;
    double last = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        text.clear();
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof(block), f)) > 0) {
            text.insert(text.end(), block, block + n);
        }
        std::fclose(f);
        text.push_back(0);
        double sum = 0;
        const char* p = text.data();
        for (int i = 0; i < kNumbers; ++i) {
            char* end;
            sum += float(std::strtod(p, &end));
            p = end;
        }
        benchmark::DoNotOptimize(sum);
        last = sum;
    }
    // The whole file must have been read and parsed: a short read would leave values out.
    if (last != numbers().sum) {
        state.SkipWithError("the blocks did not parse to the file's values");
        return;
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

const std::vector<unsigned char>& crcData()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(1 << 20);
        std::mt19937 rng(3);
        for (auto& b : d) {
            b = static_cast<unsigned char>(rng());
        }
        return d;
    }();
    return data;
}

void BM_Crc32Writer(benchmark::State& state)
{
    const auto& data = crcData();
    uint32_t crc = 0;
    for (auto _ : state) {
        hkCrc32StreamWriter w(0);
        w.write(data.data(), int(data.size()));
        crc = w.getCrc();
        benchmark::DoNotOptimize(crc);
    }
    // The same CRC-32 as zlib's over the same bytes.
    if (crc != uint32_t(crc32(0L, data.data(), uInt(data.size())))) {
        state.SkipWithError("our CRC differs from zlib's");
        return;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto& data = crcData();
    uLong crc = 0;
    for (auto _ : state) {
        crc = crc32(0L, data.data(), uInt(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    hkCrc32StreamWriter w(0);
    w.write(data.data(), int(data.size()));
    if (uint32_t(crc) != uint32_t(w.getCrc())) {
        state.SkipWithError("zlib's CRC differs from ours");
        return;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

} // namespace

BENCHMARK(BM_IstreamParseFile);
BENCHMARK(BM_FreadStrtod);
BENCHMARK(BM_Crc32Writer);
BENCHMARK(BM_ZlibCrc32);
