#pragma once
// Huffman coding of coefficient tokens: prefix codes built from the current token and run
// probabilities, read and written MSB first, with run counters that let a zero DC or an empty AC
// part stand for a number of the following blocks of the same plane type.
#include "packages/movie/vp6/Vp6Frame.h"

#include <cstdint>

namespace Vp6 {

// Tokens: 0 zero, 1-4 the values 1-4, 5-10 categories 1-6, 11 end of block.
constexpr int kTokenZero = 0;
constexpr int kTokenEnd = 11;
constexpr int kTokenCount = 12;
// Run leaves: 1-8 the runs 1-8, 0 a long run (9 + 6 bits).
constexpr int kRunLeaves = 9;

struct HuffmanCode {
    int symbols = 0;
    uint8_t length[kTokenCount] = {};
    uint32_t code[kTokenCount] = {};
    // Canonical decoding: per length the first code, the count and where its symbols start.
    uint8_t sorted[kTokenCount] = {};
    uint32_t first[33] = {};
    uint8_t count[33] = {};
    uint8_t start[33] = {};
    int maxLength = 0;

    // Builds the code for leaf weights (each at least 1), merging the two lightest nodes first
    // (ties: the earlier node).
    void Build(const uint32_t* weights, int n);
};

struct HuffmanTables {
    HuffmanCode dc[2];
    HuffmanCode ac[2][3][4]; // [plane type][token context][band, at most 3]
    HuffmanCode run[2];
    void Build(const Models& m);
};

// A count of following blocks: 2 bits; 2 adds 2 more bits to 2; 3 reads a bit, then 2 bits added to
// 6 or 6 bits added to 10.
template <class C>
int CodeNullCount(C& c, int value)
{
    int v = int(c.Bits(2, uint32_t(value < 2 ? value : (value < 6 ? 2 : 3))));
    if (v == 2) {
        v = 2 + int(c.Bits(2, uint32_t(value - 2)));
    } else if (v == 3) {
        const int wide = int(c.Bits(1, value >= 10 ? 1u : 0u));
        v = wide ? 10 + int(c.Bits(6, uint32_t(value - 10))) : 6 + int(c.Bits(2, uint32_t(value - 6)));
    }
    return v;
}

constexpr int kMaxNullCount = 73;

// The reading coder over [begin, end): bytes past the end read as zero.
class HuffmanReader {
public:
    static constexpr bool kWriting = false;
    static constexpr bool kHuffman = true;

    HuffmanReader(const uint8_t* begin, const uint8_t* end, const HuffmanTables& tables)
        : mNext(begin), mEnd(end), mTables(tables)
    {
    }
    const HuffmanTables& Tables() const { return mTables; }
    uint32_t Bits(int n, uint32_t = 0)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | Bit();
        return v;
    }
    int Symbol(const HuffmanCode& code, int = 0)
    {
        uint32_t value = 0;
        for (int length = 1; length <= code.maxLength; ++length) {
            value = (value << 1) | Bit();
            if (code.count[length] != 0 && value - code.first[length] < code.count[length])
                return code.sorted[code.start[length] + (value - code.first[length])];
        }
        return kTokenEnd; // an incomplete code (not built by Build) ends the block
    }
    int nullCounts[2][2] = {}; // [0 zero DCs, 1 empty AC parts][plane type]
    // The writer's block bookkeeping and counts; nothing when reading.
    void BeginBlock(int) {}
    int NextCount(int, int, int) const { return 0; }

private:
    uint32_t Bit()
    {
        if (mBitsLeft == 0) {
            mByte = mNext < mEnd ? *mNext++ : 0;
            mBitsLeft = 8;
        }
        --mBitsLeft;
        return (mByte >> mBitsLeft) & 1u;
    }

    const uint8_t* mNext;
    const uint8_t* mEnd;
    const HuffmanTables& mTables;
    uint32_t mByte = 0;
    int mBitsLeft = 0;
};

// The tokens of one block, Huffman-coded (see CodeBlockTokens for the arguments).
template <class C>
int CodeBlockTokensHuffman(C& c, const FrameState& s, int planeType, int32_t coefficients[64])
{
    const Models& m = s.m;
    const HuffmanTables& t = c.Tables();
    int last = -1;
    if constexpr (C::kWriting) {
        for (int i = 63; i >= 0; --i)
            if (coefficients[m.scanPos[i]] != 0) {
                last = i;
                break;
            }
    } else {
        for (int i = 0; i < 64; ++i)
            coefficients[i] = 0;
    }
    c.BeginBlock(planeType);
    int i = 0;
    int tokenContext = 0;
    while (i < 64) {
        if (i < 2 && c.nullCounts[i][planeType] > 0) {
            --c.nullCounts[i][planeType];
            if (i == 1)
                break;
            tokenContext = 0;
            i = 1;
            continue;
        }
        const int position = m.scanPos[i];
        const int wanted = C::kWriting ? coefficients[position] : 0;
        const int magnitude = std::min(std::abs(wanted), 2114);
        int token = kTokenZero;
        if constexpr (C::kWriting) {
            if (i > 0 && i > last)
                token = kTokenEnd;
            else if (magnitude == 0)
                token = kTokenZero;
            else if (magnitude <= 4)
                token = magnitude;
            else {
                token = 10;
                for (int k = 0; k < 6; ++k)
                    if (magnitude < kCategoryBase[k] + (1 << kCategoryBits[k])) {
                        token = 5 + k;
                        break;
                    }
            }
        }
        const HuffmanCode& code = i == 0 ? t.dc[planeType] : t.ac[planeType][tokenContext][std::min<int>(kCoefficientBands[i], 3)];
        token = c.Symbol(code, token);
        if (token == kTokenZero) {
            if (i == 0) {
                c.nullCounts[0][planeType] = CodeNullCount(c, c.NextCount(0, planeType, kMaxNullCount));
                i = 1;
            } else {
                int run = 0;
                if constexpr (C::kWriting)
                    while (i + run <= last && coefficients[m.scanPos[i + run]] == 0)
                        ++run;
                int leaf = run <= 8 ? run : 0;
                leaf = c.Symbol(t.run[i >= 6 ? 1 : 0], leaf);
                i += leaf != 0 ? leaf : 9 + int(c.Bits(6, uint32_t(run - 9)));
            }
            tokenContext = 0;
        } else if (token == kTokenEnd) {
            if (i == 1)
                c.nullCounts[1][planeType] = CodeNullCount(c, c.NextCount(1, planeType, kMaxNullCount));
            break;
        } else {
            int value = token;
            if (token > 4) {
                const int k = token - 5;
                value = kCategoryBase[k] + int(c.Bits(kCategoryBits[k], uint32_t(magnitude - kCategoryBase[k])));
            }
            tokenContext = value > 1 ? 2 : 1;
            const int sign = int(c.Bits(1, wanted < 0 ? 1u : 0u));
            coefficients[position] = sign ? -value : value;
            ++i;
        }
    }
    return std::min(i, 64);
}

} // namespace Vp6
