// Loading a 5,000-line credits text (UTF-16 little-endian, CR LF lines, some over 80 characters
// and some with "^" pieces) into the credits lines, against glibc iconv converting the same bytes
// from UTF-16LE to UTF-8.
#include "game/frontend/worldmap/FECredits.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 5000;

// Built once, on the first call, and shared by both benchmarks, so they read identical bytes. The
// generator's fixed seed keeps the text the same from run to run.
const std::vector<uint8_t>& CreditsBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        // The UTF-16 little-endian byte-order mark; the iconv benchmark has to step over these two
        // bytes.
        std::vector<uint8_t> out = {0xFF, 0xFE};
        std::mt19937 rng(5000);
        static const char* const kWords[] = {"Lead", "Programmer", "Artist", "Sound", "Design", "Producer",
                                             "Köln", "Testing", "Studio", "Manager"};
        // Writes one 16-bit unit, low byte first. There is no surrogate handling, so a character
        // above U+FFFF would lose its top bits.
        auto put = [&out](char32_t c) {
            out.push_back(uint8_t(c & 0xFF));
            out.push_back(uint8_t(c >> 8));
        };
        for (int i = 0; i < kLines; ++i) {
            // One to 20 words on each tenth line, one to 6 on the rest.
            const int words = 1 + int(rng() % (i % 10 == 0 ? 20 : 6));
            for (int w = 0; w < words; ++w) {
                // On each seventh line the separator before the third word is '^' instead of a
                // space, provided the line has a third word.
                if (w > 0)
                    put(i % 7 == 0 && w == 2 ? U'^' : U' ');
                for (const unsigned char* p = reinterpret_cast<const unsigned char*>(kWords[rng() % 10]); *p != 0; ++p) {
                    if (*p == 0xC3) { // the word list's one two-byte letter ("ö")
                        // Valid only after lead byte 0xC3: "ö" is C3 B6, and 0xC0 | (0xB6 & 0x3F)
                        // gives 0xF6, its code point.
                        put(char32_t(0xC0 | (p[1] & 0x3F)));
                        ++p;
                    } else {
                        put(*p);
                    }
                }
            }
            put(U'\r');
            put(U'\n');
        }
        return out;
    }();
    return bytes;
}

void BM_CreditsLoad(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = CreditsBytes();
    size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> built = FE::BuildCreditsLines(bytes.data(), bytes.size());
        lines = built.size();
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CreditsLoad);

void BM_IconvUtf16ToUtf8(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = CreditsBytes();
    iconv_t convert = iconv_open("UTF-8", "UTF-16LE");
    if (convert == iconv_t(-1)) {
        state.SkipWithError("iconv cannot convert UTF-16LE");
        return;
    }
    // Ample room: a two-byte UTF-16 unit becomes at most three UTF-8 bytes.
    std::vector<char> out(bytes.size() * 2);
    for (auto _ : state) {
        // Null buffers put the converter back in its initial state before each pass.
        iconv(convert, nullptr, nullptr, nullptr, nullptr);
        // iconv advances the pointers and counts it is given, so all four are set afresh each
        // pass.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()) + 2);
        size_t inLeft = bytes.size() - 2;
        char* to = out.data();
        size_t outLeft = out.size();
        iconv(convert, &in, &inLeft, &to, &outLeft);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(convert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_IconvUtf16ToUtf8);

} // namespace
