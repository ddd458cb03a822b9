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

    const uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }
    size_t Position() const { return mPos; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// The same bit order through a 64-bit window, for the coded symbols. The window holds 56 to 63
// bits after a refill; bytes past the end of the block read as zeros, and Overrun tells when any
// bit taken came from them, which makes the stream malformed.
class BitStream {
public:
    BitStream(const uint8_t* data, size_t size, size_t bitPosition)
        : mData(data), mSize(size), mNext(bitPosition >> 3)
    {
        Refill();
        Consume(int(bitPosition & 7));
    }

    // A refill of whole bytes with one 8-byte read needs those 8 bytes inside the block.
    bool CanRefillFast() const { return mNext + 8 <= mSize; }

    void RefillFast()
    {
        uint64_t v;
        std::memcpy(&v, mData + mNext, 8);
        // Bits of the read beyond the whole bytes taken stay in the window's low end; the next
        // refill ORs the same bits there again.
        mWindow |= __builtin_bswap64(v) >> mCount;
        mNext += size_t(63 - mCount) >> 3;
        mCount |= 56;
    }

    void Refill()
    {
        if (CanRefillFast()) {
            RefillFast();
            return;
        }
        while (mCount <= 55) {
            const uint64_t byte = mNext < mSize ? mData[mNext] : 0;
            mWindow |= byte << (56 - mCount);
            mCount += 8;
            ++mNext;
        }
    }

    // The next count (1-16) bits, most significant first.
    uint32_t Peek(int count) const { return uint32_t(mWindow >> (64 - count)); }
    void Consume(int count)
    {
        mWindow <<= count;
        mCount -= count;
    }

    bool Overrun() const { return mNext * 8 - size_t(mCount) > mSize * 8; }

    // z zero bits, a one bit, then z + 2 bits v: the number 2^(z+2) - 4 + v.
    bool Number(uint32_t& value)
    {
        Refill();
        const int zeros = mWindow ? __builtin_clzll(mWindow) : 64;
        if (zeros > 29)
            return false; // no number of the stream needs more than 32 bits
        Consume(zeros + 1);
        Refill();
        const int bits = zeros + 2;
        const uint32_t v = uint32_t(mWindow >> (64 - bits));
        Consume(bits);
        value = (1u << bits) - 4 + v;
        return !Overrun();
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mNext;      // the next byte to enter the window (past the end once padding entered)
    uint64_t mWindow = 0;
    int mCount = 0;    // bits of the window that belong to the stream
};

// The first-level table: up to 3 whole codes in tableBits bits. Entry: symbols in bytes 0-2, the
// number of symbols (0: see below) and the bits they take; with no symbol, kEscapeFlag says the
// first code is the escape's (of the given bits), else the first code is longer than tableBits.
constexpr int kTableBits = 11;
constexpr int kSmallTableBits = 8;     // for small blocks, whose decoding would not repay a larger table
constexpr uint32_t kSmallBlock = 4096; // unpacked size from which the larger table is built
constexpr int kBitsShift = 24;
constexpr int kCountShift = 29;
constexpr uint32_t kEscapeFlag = 1u << 31;
constexpr size_t kFastRoom = 16;       // output room for a round of three entries

uint32_t TableEntry(const uint16_t* single, int w, int tableBits, uint32_t escape)
{
    const int mask = (1 << tableBits) - 1;
    uint32_t symbols = 0, bits = 0, n = 0;
    while (n < 3 && int(bits) < tableBits) {
        const uint16_t s = single[(w << bits) & mask];
        const uint32_t length = s >> 8;
        // A code must lie wholly inside the window; the escape ends an entry (it is followed by
        // a number, not by another code), and as the first code it is flagged.
        if (length == 0 || bits + length > uint32_t(tableBits))
            break;
        if ((s & 0xFF) == escape) {
            if (n == 0)
                return kEscapeFlag | length << kBitsShift;
            break;
        }
        symbols |= uint32_t(s & 0xFF) << (8 * n);
        bits += length;
        ++n;
    }
    return symbols | bits << kBitsShift | n << kCountShift;
}

} // namespace

uint32_t bDecompressHUFF(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!block || !destination || !bReadCompressedHeader(block, blockSize, h) || std::memcmp(h.method, "HUFF", 4) ||
        h.version != 1 || capacity < h.unpackedSize)
        return 0;
    BitReader stream(block + kCompressedHeaderSize, blockSize - kCompressedHeaderSize);

    uint32_t type;
    if (!stream.Bits(16, type))
        return 0;
    const int fieldBits = (type & 0x8000) ? 32 : 24;
    uint32_t size;
    if ((type & 0x0100) && !stream.Bits(fieldBits, size))
        return 0;
    uint32_t escape;
    if (!stream.Bits(fieldBits, size) || !stream.Bits(8, escape))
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
        if (!stream.Number(count[L]) || count[L] > 256)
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
        if (!stream.Number(g) || unlisted == 0)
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

    // Decoding proper: a table indexed by the next tableBits bits gives up to three whole codes
    // at once; longer codes are found from the next 16 bits through the code ranges per length.
    const int tableBits = h.unpackedSize >= kSmallBlock ? kTableBits : kSmallTableBits;
    const int tableSize = 1 << tableBits;
    uint16_t single[1 << kTableBits]; // code length << 8 | symbol; 0 when the code is longer
    std::memset(single, 0, sizeof(uint16_t) * size_t(tableSize));
    for (int L = 1; L <= maxLength && L <= tableBits; ++L)
        for (uint32_t c = 0; c < count[L]; ++c) {
            const uint32_t code = first[L] + c;
            const uint16_t value = uint16_t(L << 8 | symbols[index[L] + c]);
            for (uint32_t k = code << (tableBits - L), to = (code + 1) << (tableBits - L); k < to; ++k)
                single[k] = value;
        }
    uint32_t table[1 << kTableBits];
    for (int w = 0; w < tableSize; ++w)
        table[w] = TableEntry(single, w, tableBits, escape);
    // Left-justified end of each length's codes in the 16-bit code space, for the long codes.
    uint32_t codeEnd[kMaxCodeLength + 1] = {};
    for (int L = 1; L <= maxLength; ++L)
        codeEnd[L] = (first[L] + count[L]) << (kMaxCodeLength - L);
    auto longCode = [&](uint32_t window, int& length) {
        int L = tableBits + 1;
        while (L < maxLength && window >= codeEnd[L])
            ++L;
        length = L;
        return symbols[index[L] + (window >> (kMaxCodeLength - L)) - first[L]];
    };

    BitStream in(stream.Data(), stream.Size(), stream.Position());
    size_t out = 0;
    for (;;) {
        // While whole refills stay inside the block and the output has room for three table
        // entries of four stored bytes, codes are decoded without further checks: every bit
        // comes from the block and every store lands below the limit.
        while (in.CanRefillFast() && limit - out >= kFastRoom) {
            in.RefillFast();
            int k = 0;
            for (; k < 3; ++k) {
                const uint32_t e = table[in.Peek(tableBits)];
                const uint32_t n = e >> kCountShift & 3;
                if (n == 0) {
                    if (e & kEscapeFlag)
                        break;
                    int length;
                    const uint8_t symbol = longCode(in.Peek(kMaxCodeLength), length);
                    if (symbol == escape)
                        break;
                    destination[out++] = symbol;
                    in.Consume(length);
                    continue;
                }
                std::memcpy(destination + out, &e, 4); // the symbols, then bytes written again later
                out += n;
                in.Consume(int(e >> kBitsShift & 31));
            }
            if (k < 3)
                break;
        }

        // One code with every check: near the ends, and for the escape and what follows it.
        in.Refill();
        uint32_t symbol;
        const uint32_t e = table[in.Peek(tableBits)];
        const uint32_t n = e >> kCountShift & 3;
        if (n != 0) {
            in.Consume(int(e >> kBitsShift & 31));
            if (in.Overrun() || limit - out < n)
                return 0;
            for (uint32_t i = 0; i < n; ++i)
                destination[out++] = uint8_t(e >> (8 * i));
            continue;
        }
        if (e & kEscapeFlag) {
            symbol = escape;
            in.Consume(int(e >> kBitsShift & 31));
        } else {
            int length;
            symbol = longCode(in.Peek(kMaxCodeLength), length);
            in.Consume(length);
        }
        if (in.Overrun())
            return 0;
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
        in.Refill();
        const uint32_t endBit = in.Peek(1);
        in.Consume(1);
        if (in.Overrun())
            return 0;
        if (endBit)
            break;
        in.Refill();
        const uint32_t literal = in.Peek(8);
        in.Consume(8);
        if (in.Overrun() || out >= limit)
            return 0;
        destination[out++] = uint8_t(literal);
    }

    // A stream that ends short of the stated size would leave bytes the caller cannot trust.
    if (out != h.unpackedSize)
        return 0;
    // Delta passes, chosen by the type word without bit 8, over the stream's stated size.
    const uint32_t kind = type & ~0x0100u;
    const int passes = (kind == 0x32FB || kind == 0xB2FB) ? 1 : (kind == 0x34FB || kind == 0xB4FB) ? 2 : 0;
    if (passes == 1) {
        uint8_t sum = 0;
        for (size_t i = 0; i < limit; ++i) {
            sum = uint8_t(sum + destination[i]);
            destination[i] = sum;
        }
    } else if (passes == 2) {
        // Both running sums in one walk: the second sums the first's output.
        uint8_t sum = 0, sum2 = 0;
        for (size_t i = 0; i < limit; ++i) {
            sum = uint8_t(sum + destination[i]);
            sum2 = uint8_t(sum2 + sum);
            destination[i] = sum2;
        }
    }
    return h.unpackedSize;
}
