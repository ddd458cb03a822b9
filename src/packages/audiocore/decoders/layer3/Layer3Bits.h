#pragma once
// The layer-3 bit reader: most significant bit of each byte first, a 32-bit accumulator whose top
// bit is the next bit. Bytes at or past the payload's end load as zeros, so no read leaves the
// payload whatever its bits say.
#include <cstddef>
#include <cstdint>

namespace zt::audio::core::layer3 {

struct BitReader {
    // The reader keeps a byte index rather than a pointer: it runs past the payload's end (reading
    // zeros), and a pointer moved there, or moved at all over an empty payload's null, is undefined.
    const uint8_t* start = nullptr;
    size_t length = 0;
    size_t next = 0; // index of the next byte to load
    uint32_t accumulator = 0;
    int count = 0; // valid bits at the top of the accumulator

    void Reset(const uint8_t* data, size_t bytes)
    {
        start = data;
        length = data ? bytes : 0;
        next = 0;
        accumulator = 0;
        count = 0;
    }
    uint32_t NextByte() { return next < length ? start[next++] : (++next, 0u); }
    // Loads whole bytes below the valid bits until at least n (at most 25) bits are valid. After
    // a read past the loaded bits (a negative count) a byte that lies wholly before the read
    // position adds nothing (its shift would pass the accumulator's 32 bits).
    void Fill(int n)
    {
        while (count < n) {
            const int shift = 24 - count;
            const uint32_t byte = NextByte();
            accumulator |= shift < 32 ? byte << shift : 0u;
            count += 8;
        }
    }
    // One byte more only while 24 bits or fewer are valid and the byte starts before endBit, so
    // nothing past endBit enters the accumulator (a code running past it reads zeros and leaves
    // the count negative).
    void FillBounded(int endBit)
    {
        while (count >= 0 && count <= 24 && 8 * static_cast<int>(next) < endBit) {
            accumulator |= NextByte() << (24 - count);
            count += 8;
        }
    }
    uint32_t Peek(int n) const { return n == 0 ? 0u : accumulator >> (32 - n); }
    void Skip(int n)
    {
        accumulator = n >= 32 ? 0u : accumulator << n;
        count -= n;
    }
    // n bits (0 to 25) as an unsigned number.
    uint32_t Read(int n)
    {
        if (n <= 0)
            return 0;
        Fill(n);
        uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    int Position() const { return 8 * static_cast<int>(next) - count; }
    // Moves to an absolute bit position of the payload (forward or back).
    void SeekTo(int bit)
    {
        if (bit < 0)
            bit = 0;
        next = size_t(bit / 8);
        accumulator = 0;
        count = 0;
        int rest = bit % 8;
        if (rest) {
            Fill(8);
            Skip(rest);
        }
    }
    void AlignToByte() { SeekTo((Position() + 7) & ~7); }
};

} // namespace zt::audio::core::layer3
