#pragma once
// The decoder's bit readers. Every reader stops at its end: bytes past it read as zero.
#include <cstdint>

namespace Vp6 {

// The VP6 boolean entropy decoder over [begin, end).
class BoolDecoder {
public:
    static constexpr bool kWriting = false;

    BoolDecoder() = default;
    BoolDecoder(const uint8_t* begin, const uint8_t* end) { Init(begin, end); }
    void Init(const uint8_t* begin, const uint8_t* end)
    {
        mNext = begin;
        mEnd = end;
        mRange = 255;
        mValue = 0;
        for (int i = 0; i < 4; ++i)
            mValue = (mValue << 8) | NextByte();
        mBitCount = 8;
    }
    // `bit` is ignored: the coder interface passes the writer's value.
    int Bool(int probability, int = 0)
    {
        const uint32_t split = 1 + (((mRange - 1) * uint32_t(probability)) >> 8);
        return Take(split, false);
    }
    int Equi(int = 0) { return Take((mRange + 1) >> 1, true); }
    // Bytes taken into the window so far (for tests of the end guard).
    const uint8_t* Position() const { return mNext; }

private:
    int Take(uint32_t split, bool once)
    {
        const uint32_t bigSplit = split << 24;
        int bit;
        if (mValue >= bigSplit) {
            bit = 1;
            mValue -= bigSplit;
            mRange -= split;
        } else {
            bit = 0;
            mRange = split;
        }
        if (once) {
            Double();
        } else {
            while (mRange < 128)
                Double();
        }
        return bit;
    }
    void Double()
    {
        mRange <<= 1;
        mValue <<= 1;
        if (--mBitCount == 0) {
            mValue |= NextByte();
            mBitCount = 8;
        }
    }
    uint32_t NextByte() { return mNext < mEnd ? *mNext++ : 0u; }

    const uint8_t* mNext = nullptr;
    const uint8_t* mEnd = nullptr;
    uint32_t mRange = 255;
    uint32_t mValue = 0;
    int mBitCount = 8;
};

} // namespace Vp6
