// A 165,000-byte terms text cut into its pieces (words and single separators) and paged through,
// 40 pieces a page as the terms screen's "GetWordRange" hands them out, against glibc's
// strcspn/strspn finding the same pieces in the same text and copying each out.
#include "game/frontend/online/FEOnlineTOS.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 165000;
constexpr int32_t kPage = 40;

const std::string& TermsText()
{
    static const std::string text = [] {
        static const char* const kWords[] = {"the", "player", "agrees", "service", "online", "terms", "of",
                                             "use", "licence", "race", "fair", "conduct", "account"};
        std::mt19937 rng(165000);
        std::string out;
        while (out.size() < kTextBytes) {
            out += kWords[rng() % 13];
            const unsigned r = rng() % 20;
            out += r == 0 ? '\n' : r == 1 ? '\t' : ' ';
        }
        out.resize(kTextBytes);
        return out;
    }();
    return text;
}

void BM_TermsPiecesPaged(benchmark::State& state)
{
    const std::string& text = TermsText();
    size_t pieces = 0;
    for (auto _ : state) {
        const std::vector<uint32_t> offsets = FE::TermsPieceOffsets(text.c_str(), text.size() + 1);
        pieces = 0;
        for (int32_t first = 0;; first += kPage) {
            const size_t n = FE::TermsRangeCount(offsets.size(), first, kPage);
            if (n == 0)
                break;
            for (size_t i = 0; i < n; ++i) {
                std::string piece = FE::TermsPiece(text.c_str(), text.size() + 1, offsets, size_t(first) + i);
                benchmark::DoNotOptimize(piece.data());
                ++pieces;
            }
        }
    }
    state.counters["pieces"] = double(pieces);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TermsPiecesPaged);

void BM_StrcspnPieces(benchmark::State& state)
{
    const std::string& text = TermsText();
    size_t pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        const char* p = text.c_str();
        for (;;) {
            const size_t word = std::strcspn(p, " \n\t");
            std::string piece(p, word);
            benchmark::DoNotOptimize(piece.data());
            ++pieces;
            p += word;
            if (*p == '\0')
                break;
            // Each separator is a piece of its own; a run of them has empty words between.
            const size_t run = std::strspn(p, " \n\t");
            for (size_t k = 0; k < run; ++k) {
                std::string separator(p + k, 1);
                benchmark::DoNotOptimize(separator.data());
                ++pieces;
                if (k + 1 < run) {
                    std::string empty;
                    benchmark::DoNotOptimize(empty.data());
                    ++pieces;
                }
            }
            p += run;
        }
    }
    state.counters["pieces"] = double(pieces);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StrcspnPieces);

} // namespace
