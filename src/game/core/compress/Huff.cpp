// HUFF: canonical Huffman coding of bytes with an escape symbol for runs, escaped literals and the
// end of the stream, optionally followed by one or two passes of delta decoding.
#include <cstring>

#include "game/core/compress/bCompression.h"

namespace {

constexpr int kMaxCodeLength = 16;

// Bits read most significant first; reads past the end fail instead of reading on.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool Bit(uint32_t& bit)
    {
        if (mPos >= mSize * 8)
            return false;
        bit = (mData[mPos >> 3] >> (7 - (mPos & 7))) & 1;
        ++mPos;
        return true;
    }

    bool Bits(int count, uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            uint32_t b;
            if (!Bit(b))
                return false;
            value = value << 1 | b;
        }
        return true;
    }

    // z zero bits, a one bit, then z + 2 bits v: the number 2^(z+2) - 4 + v.
    bool Number(uint32_t& value)
    {
        int zeros = 0;
        for (;;) {
            uint32_t b;
            if (!Bit(b))
                return false;
            if (b)
                break;
            if (++zeros > 29)
                return false; // no number of the stream needs more than 32 bits
        }
        uint32_t v;
        if (!Bits(zeros + 2, v))
            return false;
        value = (1u << (zeros + 2)) - 4 + v;
        return true;
    }

    // The next 8 bits without consuming them; bits past the end read as 0.
    uint32_t Peek8() const
    {
        const size_t byte = mPos >> 3;
        uint32_t window = 0;
        for (size_t i = 0; i < 2; ++i)
            window = window << 8 | (byte + i < mSize ? mData[byte + i] : 0u);
        return (window >> (8 - (mPos & 7))) & 0xFF;
    }
    bool Skip(int count)
    {
        if (mPos + size_t(count) > mSize * 8)
            return false;
        mPos += size_t(count);
        return true;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

} // namespace

uint32_t bDecompressHUFF(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!block || !destination || !bReadCompressedHeader(block, blockSize, h) || std::memcmp(h.method, "HUFF", 4) ||
        h.version != 1 || capacity < h.unpackedSize)
        return 0;
    BitReader in(block + kCompressedHeaderSize, blockSize - kCompressedHeaderSize);

    uint32_t type;
    if (!in.Bits(16, type))
        return 0;
    const int fieldBits = (type & 0x8000) ? 32 : 24;
    uint32_t size;
    if ((type & 0x0100) && !in.Bits(fieldBits, size))
        return 0;
    uint32_t escape;
    if (!in.Bits(fieldBits, size) || !in.Bits(8, escape))
        return 0;
    // The stream's own size bounds the output too.
    const size_t limit = size < h.unpackedSize ? size : h.unpackedSize;

    // Code lengths: counts per length until the codes fill the 16-bit code space.
    uint32_t count[kMaxCodeLength + 1] = {}, first[kMaxCodeLength + 1] = {}, index[kMaxCodeLength + 1] = {};
    uint32_t totalCodes = 0;
    int maxLength = 0;
    uint32_t nextFirst = 0;
    for (int L = 1;; ++L) {
        if (L > kMaxCodeLength)
            return 0;
        if (!in.Number(count[L]) || count[L] > 256)
            return 0;
        first[L] = nextFirst;
        index[L] = totalCodes;
        totalCodes += count[L];
        if (totalCodes > 256)
            return 0;
        const uint64_t end = (uint64_t(first[L]) + count[L]) << (kMaxCodeLength - L);
        if (end > 0x10000)
            return 0; // more codes than the code space holds
        nextFirst = (first[L] + count[L]) * 2;
        if (count[L] > 0 && end == 0x10000) {
            maxLength = L;
            break;
        }
    }

    // Symbols in code order: each steps forward over the byte values not yet listed.
    uint8_t symbols[256];
    bool listed[256] = {};
    uint32_t unlisted = 256, previous = 255;
    for (uint32_t i = 0; i < totalCodes; ++i) {
        uint32_t g;
        if (!in.Number(g) || unlisted == 0)
            return 0;
        uint32_t steps = g % unlisted + 1;
        uint32_t v = previous;
        while (steps) {
            v = (v + 1) & 0xFF;
            if (!listed[v])
                --steps;
        }
        listed[v] = true;
        --unlisted;
        symbols[i] = uint8_t(v);
        previous = v;
    }

    // Codes of up to 8 bits are decoded with one table lookup on the next 8 bits; longer codes
    // walk the lengths from 9 on.
    struct Fast {
        uint8_t length = 0; // 0: the code is longer than 8 bits
        uint8_t symbol = 0;
    };
    Fast fast[256];
    for (int L = 1; L <= maxLength && L <= 8; ++L)
        for (uint32_t c = 0; c < count[L]; ++c) {
            const uint32_t code = first[L] + c;
            const uint32_t from = code << (8 - L), to = (code + 1) << (8 - L);
            for (uint32_t k = from; k < to && k < 256; ++k)
                fast[k] = {uint8_t(L), symbols[index[L] + c]};
        }

    size_t out = 0;
    for (;;) {
        uint32_t symbol = 0;
        const Fast f = fast[in.Peek8()];
        if (f.length != 0) {
            if (!in.Skip(f.length))
                return 0;
            symbol = f.symbol;
        } else {
            uint32_t code = 0;
            int L = 1;
            for (;; ++L) {
                if (L > maxLength)
                    return 0;
                uint32_t b;
                if (!in.Bit(b))
                    return 0;
                code = code << 1 | b;
                if (L > 8 && code - first[L] < count[L]) {
                    symbol = symbols[index[L] + (code - first[L])];
                    break;
                }
            }
        }
        if (symbol != escape) {
            if (out >= limit)
                return 0;
            destination[out++] = uint8_t(symbol);
            continue;
        }
        uint32_t run;
        if (!in.Number(run))
            return 0;
        if (run > 0) {
            if (out == 0 || limit - out < run)
                return 0;
            std::memset(destination + out, destination[out - 1], run);
            out += run;
            continue;
        }
        uint32_t endBit;
        if (!in.Bit(endBit))
            return 0;
        if (endBit)
            break;
        uint32_t literal;
        if (!in.Bits(8, literal) || out >= limit)
            return 0;
        destination[out++] = uint8_t(literal);
    }

    // A stream that ends short of the stated size would leave bytes the caller cannot trust.
    if (out != h.unpackedSize)
        return 0;
    // Delta passes, chosen by the type word without bit 8, over the stream's stated size.
    const uint32_t kind = type & ~0x0100u;
    const int passes = (kind == 0x32FB || kind == 0xB2FB) ? 1 : (kind == 0x34FB || kind == 0xB4FB) ? 2 : 0;
    for (int p = 0; p < passes; ++p) {
        uint8_t sum = 0;
        for (size_t i = 0; i < limit; ++i) {
            sum = uint8_t(sum + destination[i]);
            destination[i] = sum;
        }
    }
    return h.unpackedSize;
}
