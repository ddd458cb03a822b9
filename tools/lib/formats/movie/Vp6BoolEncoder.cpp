/*
 * Carries out the parts of the two bit writers that touch finished bytes or look ahead. The
 * boolean encoder holds its interval's bottom in 32 bits and moves bytes out as it doubles,
 * correcting them when a carry arrives later.
 */
#include "formats/movie/Vp6BoolEncoder.h"

namespace nrtools {

// Carries into bytes already written: 0x12 0xFF becomes 0x13 0x00.
void Vp6BoolEncoder::AddOne()
{
    for (size_t i = mOut.size(); i-- > 0;) {
        if (mOut[i] != 255) {
            ++mOut[i];
            return;
        }
        mOut[i] = 0;
    }
}

void Vp6BoolEncoder::Double()
{
    mRange <<= 1;
    if (mBottom & (1u << 31))
        AddOne();
    mBottom <<= 1;
    if (--mBitCount == 0) {
        mOut.push_back(uint8_t(mBottom >> 24));
        mBottom &= (1u << 24) - 1;
        mBitCount = 8;
    }
}

std::vector<uint8_t> Vp6BoolEncoder::Finish()
{
    // Every pending bit of the interval's bottom, then padding: the decoder reads zeros past the
    // end, which lands on the bottom itself.
    for (int i = 0; i < 32; ++i) {
        if (mBottom & (1u << 31))
            AddOne();
        mBottom <<= 1;
        if (--mBitCount == 0) {
            mOut.push_back(uint8_t(mBottom >> 24));
            mBottom &= (1u << 24) - 1;
            mBitCount = 8;
        }
    }
    return mOut;
}

// Counts from the block after the current one, stopping at the first of another shape or at the
// limit. Without shapes no run is announced.
int Vp6HuffmanWriter::NextCount(int kind, int planeType, int limit) const
{
    if (mShapes == nullptr)
        return 0;
    const std::vector<BlockShape>& shapes = mShapes[planeType];
    int n = 0;
    for (size_t k = size_t(mCurrent[planeType]) + 1; k < shapes.size() && n < limit; ++k) {
        if (!(kind == 0 ? shapes[k].zeroDc : shapes[k].emptyAc))
            break;
        ++n;
    }
    return n;
}

std::vector<uint8_t> Vp6HuffmanWriter::Finish()
{
    // Zero bits fill the last byte; a stream already on a byte boundary gets none.
    while (mBits != 0)
        PutBit(0);
    return mOut;
}

} // namespace nrtools
