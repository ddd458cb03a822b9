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

// A text file of whitespace-separated reals, written once.
const std::string& numberFile()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && dir[0] ? dir : "/tmp") + "/nightrun_stream_bench.txt";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::mt19937 rng(7);
        for (int i = 0; i < kNumbers; ++i) {
            std::fprintf(f, "%.6f%c", double(int(rng() % 2000000) - 1000000) / 1000.0, i % 8 == 7 ? '\n' : ' ');
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

// The sum of the file's values, each read as a float, parsed once by the C library: the answer
// both parsing benchmarks must give.
double referenceSum()
{
    static const double sum = [] {
        std::FILE* f = std::fopen(numberFile().c_str(), "rb");
        std::string text;
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof(block), f)) > 0) {
            text.append(block, n);
        }
        std::fclose(f);
        double s = 0;
        const char* p = text.c_str();
        for (int i = 0; i < kNumbers; ++i) {
            char* end;
            s += float(std::strtod(p, &end));
            p = end;
        }
        return s;
    }();
    return sum;
}

void BM_IstreamParseFile(benchmark::State& state)
{
    installThreadMemory();
    const std::string& path = numberFile();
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
    if (last != referenceSum()) {
        state.SkipWithError("the text stream read other values than the C library");
        return;
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_FreadStrtod(benchmark::State& state)
{
    const std::string& path = numberFile();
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
    if (last != referenceSum()) {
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
