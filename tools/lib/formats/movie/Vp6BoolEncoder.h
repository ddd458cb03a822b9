#pragma once
// The writing side of the VP6 coders: the boolean entropy encoder (the exact inverse of the
// decoder's reader, including its single doubling after an equiprobable value) and the Huffman
// bit writer with its block-skip counts.
#include "packages/movie/vp6/Vp6Huffman.h"

#include <cstdint>
#include <vector>

namespace nrtools {

class Vp6BoolEncoder {
public:
    static constexpr bool kWriting = true;

    int Bool(int probability, int bit)
    {
        const uint32_t split = 1 + (((mRange - 1) * uint32_t(probability)) >> 8);
        Take(split, bit != 0);
        while (mRange < 128)
            Double();
        return bit != 0;
    }
    int Equi(int bit)
    {
        Take((mRange + 1) >> 1, bit != 0);
        Double();
        return bit != 0;
    }
    // Writes out what is pending; the encoder is finished afterwards.
    std::vector<uint8_t> Finish();

private:
    void Take(uint32_t split, bool one)
    {
        if (one) {
            mBottom += split;
            mRange -= split;
        } else {
            mRange = split;
        }
    }
    void Double();
    void AddOne();

    std::vector<uint8_t> mOut;
    uint32_t mRange = 255;
    uint32_t mBottom = 0;
    int mBitCount = 24;
};

// Huffman bit writer for coefficient tokens. Blocks are numbered per plane type in coding order;
// `runs` (when given) holds, per plane type, each block's {zero coded DC, empty AC part} so that
// the writer can announce runs of such blocks.
class Vp6HuffmanWriter {
public:
    static constexpr bool kWriting = true;
    static constexpr bool kHuffman = true;

    struct BlockShape {
        bool zeroDc;
        bool emptyAc;
    };

    explicit Vp6HuffmanWriter(const Vp6::HuffmanTables& tables, const std::vector<BlockShape>* shapes = nullptr)
        : mTables(tables), mShapes(shapes)
    {
    }
    const Vp6::HuffmanTables& Tables() const { return mTables; }
    uint32_t Bits(int n, uint32_t value)
    {
        for (int i = n - 1; i >= 0; --i)
            PutBit((value >> i) & 1);
        return value & (n >= 32 ? ~0u : ((1u << n) - 1));
    }
    int Symbol(const Vp6::HuffmanCode& code, int value)
    {
        for (int i = code.length[value] - 1; i >= 0; --i)
            PutBit((code.code[value] >> i) & 1);
        return value;
    }
    void BeginBlock(int planeType) { mCurrent[planeType] = mNext[planeType]++; }
    // The count of following blocks of the plane type that share the shape (0: zero DC, 1: empty AC).
    int NextCount(int kind, int planeType, int limit) const;
    std::vector<uint8_t> Finish();

    int nullCounts[2][2] = {};

private:
    void PutBit(uint32_t bit)
    {
        mByte = uint8_t((mByte << 1) | bit);
        if (++mBits == 8) {
            mOut.push_back(mByte);
            mByte = 0;
            mBits = 0;
        }
    }

    const Vp6::HuffmanTables& mTables;
    const std::vector<BlockShape>* mShapes;
    int mNext[2] = {};
    int mCurrent[2] = {};
    std::vector<uint8_t> mOut;
    uint8_t mByte = 0;
    int mBits = 0;
};

} // namespace nrtools
