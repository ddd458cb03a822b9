#include "physics/base/stream/hkCrc32StreamWriter.h"

#include <cstring>

#include <immintrin.h>

namespace {
// The byte step for every byte value, and seven further tables that advance the step over the
// following bytes, so eight bytes are folded per lookup round (the same CRC as the byte loop).
struct Crc32Tables {
    uint32_t entry[8][256];
    Crc32Tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            entry[0][i] = hkCrc32ByteStep(i);
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int t = 1; t < 8; ++t) {
                const uint32_t prev = entry[t - 1][i];
                entry[t][i] = entry[0][prev & 0xFF] ^ (prev >> 8);
            }
        }
    }
};
const Crc32Tables& tables()
{
    static const Crc32Tables t;
    return t;
}

// The table CRC over count bytes, from and to the raw (inverted) state.
uint32_t tableCrc(uint32_t s, const unsigned char* p, size_t count)
{
    const auto& t = tables().entry;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p + i, 4);
        std::memcpy(&hi, p + i + 4, 4);
        lo ^= s; // little-endian: the first byte meets the low byte of the state
        s = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; i < count; ++i) {
        s = t[0][(s ^ p[i]) & 0xFF] ^ (s >> 8);
    }
    return s;
}

// x^n modulo the CRC's polynomial in reflected bit order, shifted up one place: a carry-less
// product of two reflected values comes out one bit low.
uint64_t foldConstant(unsigned n)
{
    uint32_t r = 0x80000000u; // x^0 in reflected order
    for (unsigned k = 0; k < n; ++k)
        r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    return uint64_t(r) << 1;
}

struct FoldConstants {
    // Folding a 128-bit lane over 4 lanes (512 bits) and over one lane (128 bits): the low 64 bits
    // of a lane are multiplied by x^(d+32) and the high 64 by x^(d-32), d the distance folded.
    __m128i by4, by1;
    FoldConstants()
        : by4(_mm_set_epi64x(int64_t(foldConstant(512 - 32)), int64_t(foldConstant(512 + 32)))),
          by1(_mm_set_epi64x(int64_t(foldConstant(128 - 32)), int64_t(foldConstant(128 + 32))))
    {
    }
};

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i lane, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                         next);
}

// Carry-less multiplication folds 64 bytes at a time into four 128-bit lanes, then the lanes into
// one; that lane, read as 16 message bytes with a zero state, has the same remainder as all the
// bytes folded, so the table loop finishes it and the tail.
__attribute__((target("pclmul,sse4.1"))) uint32_t foldedCrc(uint32_t s, const unsigned char* p, size_t count)
{
    static const FoldConstants c;
    const auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(s)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    size_t i = 64;
    for (; i + 64 <= count; i += 64) {
        x0 = fold(x0, c.by4, load(p + i));
        x1 = fold(x1, c.by4, load(p + i + 16));
        x2 = fold(x2, c.by4, load(p + i + 32));
        x3 = fold(x3, c.by4, load(p + i + 48));
    }
    x1 = fold(x0, c.by1, x1);
    x2 = fold(x1, c.by1, x2);
    x3 = fold(x2, c.by1, x3);
    for (; i + 16 <= count; i += 16)
        x3 = fold(x3, c.by1, load(p + i));
    unsigned char lane[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), x3);
    return tableCrc(tableCrc(0, lane, 16), p + i, count - i);
}

bool hasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
} // namespace

uint32_t hkCrc32ByteStep(uint32_t index)
{
    uint32_t v = index & 0xFF;
    for (int k = 0; k < 8; ++k) {
        v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    }
    return v;
}

int hkCrc32StreamWriter::write(const void* buffer, int count)
{
    if (count <= 0) {
        return 0;
    }
    const auto* p = static_cast<const unsigned char*>(buffer);
    m_state = count >= 128 && hasCarrylessMultiply() ? foldedCrc(m_state, p, size_t(count))
                                                      : tableCrc(m_state, p, size_t(count));
    return count;
}
