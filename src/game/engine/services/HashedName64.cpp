/*
 * Turns bytes into a 64-bit key by adding 24 at a time to three 64-bit words and stirring them
 * with Mix64 after each block. The tail and the total length go in last, and the third word is the
 * result.
 */
#include "game/engine/services/HashedName64.h"

#include <cstring>

namespace {

inline void Mix64(uint64_t& a, uint64_t& b, uint64_t& c)
{
    a -= b; a -= c; a ^= (c >> 43);
    b -= c; b -= a; b ^= (a << 9);
    c -= a; c -= b; c ^= (b >> 8);
    a -= b; a -= c; a ^= (c >> 38);
    b -= c; b -= a; b ^= (a << 23);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 35);
    b -= c; b -= a; b ^= (a << 49);
    c -= a; c -= b; c ^= (b >> 11);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 18);
    c -= a; c -= b; c ^= (b >> 22);
}

inline uint64_t Load64(const uint8_t* k)
{
    // Byte 7 is shifted in first, so byte 0 ends up lowest on every machine and `k` needs no
    // alignment: bytes 01 02 followed by six zeros give 0x0201.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | k[i];
    return v;
}

} // namespace

uint64_t bHash64(const uint8_t* k, std::size_t length, uint64_t level)
{
    uint64_t a = level, b = level, c = 0x9E3779B97F4A7C13ull;
    std::size_t len = length;
    while (len >= 24) {
        a += Load64(k);
        b += Load64(k + 8);
        c += Load64(k + 16);
        Mix64(a, b, c);
        k += 24;
        len -= 24;
    }
    // Zero bytes in the tail add nothing to the sums, so the length is what tells them from a
    // shorter input.
    c += uint64_t(length);
    // The last bytes: c's lowest byte is kept for the length.
    for (std::size_t i = len; i-- > 16;)
        c += uint64_t(k[i]) << (8 * (i - 15));
    // With 20 bytes left, bytes 16 to 19 went into c at shifts 8 to 32, bytes 8 to 15 fill b and
    // bytes 0 to 7 fill a. With 5 left, only a receives any.
    for (std::size_t i = len < 16 ? len : 16; i-- > 8;)
        b += uint64_t(k[i]) << (8 * (i - 8));
    for (std::size_t i = len < 8 ? len : 8; i-- > 0;)
        a += uint64_t(k[i]) << (8 * i);
    Mix64(a, b, c);
    return c;
}

uint64_t HashedName64(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    return bHash64(reinterpret_cast<const uint8_t*>(name), std::strlen(name), kHashedName64Seed);
}
