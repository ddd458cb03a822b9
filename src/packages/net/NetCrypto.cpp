// MD5, SHA-1, RSA public-key operations and the random pool of the network library.
#include "packages/net/NetCrypto.h"

#include <atomic>
#include <cpuid.h>
#include <cstring>

#include <immintrin.h>
#include <utility>
#include <mutex>

#include <sys/random.h>

#include "host/Clock.h"
#include "packages/net/NetLib.h"

// ---- MD5 ----

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                       14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// One step: the four words turn round and b takes the mixed word. The rounds are unrolled so that
// every shift and constant is an immediate (the loop with its round tests ran at half the speed).
template <int I, typename F>
inline void Md5Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x, F f)
{
    constexpr int g = I < 16 ? I : I < 32 ? (5 * I + 1) & 15 : I < 48 ? (3 * I + 5) & 15 : (7 * I) & 15;
    const uint32_t mixed = b + Rol(a + kMd5K[I] + x[g] + f(b, c, d), kMd5S[I]);
    a = d;
    d = c;
    c = b;
    b = mixed;
}

template <int... I>
inline void Md5Rounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x,
                      std::integer_sequence<int, I...>)
{
    // Each round's mixing function of b, c and d (the halves of the first two have no bit in common,
    // so they add: the adds then need not wait for one another).
    const auto round = [&](auto index) {
        constexpr int i = decltype(index)::value;
        if constexpr (i < 16)
            Md5Step<i>(a, b, c, d, x, [](uint32_t b0, uint32_t c0, uint32_t d0) { return (b0 & c0) + (~b0 & d0); });
        else if constexpr (i < 32)
            Md5Step<i>(a, b, c, d, x, [](uint32_t b0, uint32_t c0, uint32_t d0) { return (d0 & b0) + (~d0 & c0); });
        else if constexpr (i < 48)
            Md5Step<i>(a, b, c, d, x, [](uint32_t b0, uint32_t c0, uint32_t d0) { return b0 ^ c0 ^ d0; });
        else
            Md5Step<i>(a, b, c, d, x, [](uint32_t b0, uint32_t c0, uint32_t d0) { return c0 ^ (b0 | ~d0); });
    };
    (round(std::integral_constant<int, I>{}), ...);
}

void Md5Block(uint32_t state[4], const uint8_t* p)
{
    uint32_t x[16];
    for (int k = 0; k < 16; ++k)
        x[k] = uint32_t(p[4 * k]) | (uint32_t(p[4 * k + 1]) << 8) | (uint32_t(p[4 * k + 2]) << 16) |
               (uint32_t(p[4 * k + 3]) << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    Md5Rounds(a, b, c, d, x, std::make_integer_sequence<int, 64>{});
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void NetMd5Init(NetMd5Context* c)
{
    c->count = 0;
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
}

void NetMd5Update(NetMd5Context* c, const void* data, int length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = length < 0 ? std::strlen(static_cast<const char*>(data)) : size_t(length);
    size_t used = c->count & 63;
    c->count += uint32_t(n);
    if (used != 0) {
        const size_t take = n < 64 - used ? n : 64 - used;
        std::memcpy(c->block + used, p, take);
        p += take;
        n -= take;
        if (used + take < 64)
            return;
        Md5Block(c->state, c->block);
    }
    for (; n >= 64; n -= 64, p += 64)
        Md5Block(c->state, p); // whole blocks straight from the caller's data
    std::memcpy(c->block, p, n);
}

void NetMd5Final(NetMd5Context* c, void* output, int outputSize)
{
    const uint64_t bits = uint64_t(c->count) * 8;
    size_t used = c->count & 63;
    c->block[used++] = 0x80;
    if (used > 56) {
        std::memset(c->block + used, 0, 64 - used);
        Md5Block(c->state, c->block);
        used = 0;
    }
    std::memset(c->block + used, 0, 56 - used);
    for (int k = 0; k < 8; ++k)
        c->block[56 + k] = uint8_t(bits >> (8 * k));
    Md5Block(c->state, c->block);
    uint8_t digest[16];
    for (int k = 0; k < 16; ++k)
        digest[k] = uint8_t(c->state[k / 4] >> (8 * (k % 4)));
    if (outputSize > 32) {
        static const char kHex[] = "0123456789abcdef";
        char* out = static_cast<char*>(output);
        for (int k = 0; k < 16; ++k) {
            out[2 * k] = kHex[digest[k] >> 4];
            out[2 * k + 1] = kHex[digest[k] & 15];
        }
        out[32] = 0;
    } else if (outputSize > 0) {
        std::memcpy(output, digest, size_t(outputSize < 16 ? outputSize : 16));
    }
}

// ---- SHA-1 ----

namespace {

void Sha1Block(uint32_t h[5], const uint8_t* p)
{
    uint32_t w[80];
    for (int k = 0; k < 16; ++k)
        w[k] = (uint32_t(p[4 * k]) << 24) | (uint32_t(p[4 * k + 1]) << 16) | (uint32_t(p[4 * k + 2]) << 8) |
               uint32_t(p[4 * k + 3]);
    for (int k = 16; k < 80; ++k)
        w[k] = Rol(w[k - 3] ^ w[k - 8] ^ w[k - 14] ^ w[k - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int k = 0; k < 80; ++k) {
        uint32_t f, kk;
        if (k < 20) {
            f = (b & c) | (~b & d);
            kk = 0x5A827999;
        } else if (k < 40) {
            f = b ^ c ^ d;
            kk = 0x6ED9EBA1;
        } else if (k < 60) {
            f = (b & c) | (b & d) | (c & d);
            kk = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            kk = 0xCA62C1D6;
        }
        const uint32_t t = Rol(a, 5) + f + e + kk + w[k];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

// One group of four rounds on the processor's SHA unit; the group's function is an immediate.
__attribute__((target("sha,sse4.1,ssse3"))) inline __m128i Sha1Rounds4(__m128i abcd, __m128i e, int group)
{
    switch (group) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

// The same compression on the processor's SHA instructions: twenty groups of four rounds, each
// group's four schedule words made from the four groups before it.
__attribute__((target("sha,sse4.1,ssse3"))) void Sha1BlocksOnShaUnit(uint32_t h[5], const uint8_t* p, size_t blocks)
{
    const __m128i bigEndian = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
    for (size_t b = 0; b < blocks; ++b, p += 64) {
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i w[4];
        __m128i before = abcd;
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            __m128i& wg = w[g & 3];
            if (g < 4)
                wg = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), bigEndian);
            else
                wg = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(wg, w[(g + 1) & 3]), w[(g + 2) & 3]),
                                        w[(g + 3) & 3]);
            const __m128i e = g == 0 ? _mm_add_epi32(e0, wg) : _mm_sha1nexte_epu32(before, wg);
            before = abcd;
            abcd = Sha1Rounds4(abcd, e, g / 5);
        }
        e0 = _mm_sha1nexte_epu32(before, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

std::atomic<bool> gSha1MayUseShaUnit{true};

// The processor's SHA extensions and the SSSE3 and SSE4.1 instructions the block code uses, asked
// of the processor itself (clang's feature names know no "sha").
bool ProcessorHasShaUnit()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0)
        return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    return (b & bit_SHA) != 0;
}

void Sha1Blocks(uint32_t h[5], const uint8_t* p, size_t blocks)
{
    static const bool hasShaUnit = ProcessorHasShaUnit();
    if (hasShaUnit && gSha1MayUseShaUnit.load(std::memory_order_relaxed)) {
        Sha1BlocksOnShaUnit(h, p, blocks);
        return;
    }
    for (size_t b = 0; b < blocks; ++b)
        Sha1Block(h, p + 64 * b);
}

} // namespace

void NetSha1UseShaUnit(bool allowed) { gSha1MayUseShaUnit.store(allowed, std::memory_order_relaxed); }

void NetSha1Init(NetSha1Context* c)
{
    c->count = 0;
    c->waiting = 0;
    c->state[0] = 0x67452301;
    c->state[1] = 0xEFCDAB89;
    c->state[2] = 0x98BADCFE;
    c->state[3] = 0x10325476;
    c->state[4] = 0xC3D2E1F0;
}

void NetSha1Update(NetSha1Context* c, const void* data, int length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = length < 0 ? std::strlen(static_cast<const char*>(data)) : size_t(length);
    c->count += uint32_t(n);
    if (c->waiting != 0) {
        const size_t take = n < 64 - c->waiting ? n : 64 - c->waiting;
        std::memcpy(c->block + c->waiting, p, take);
        c->waiting += uint32_t(take);
        p += take;
        n -= take;
        if (c->waiting < 64)
            return;
        Sha1Blocks(c->state, c->block, 1);
        c->waiting = 0;
    }
    Sha1Blocks(c->state, p, n / 64);
    p += n / 64 * 64;
    n %= 64;
    std::memcpy(c->block, p, n);
    c->waiting = uint32_t(n);
}

int NetSha1Final(NetSha1Context* c, void* output, int length)
{
    const uint64_t bits = uint64_t(c->count) * 8;
    size_t used = c->waiting;
    c->block[used++] = 0x80;
    if (used > 56) {
        std::memset(c->block + used, 0, 64 - used);
        Sha1Block(c->state, c->block);
        used = 0;
    }
    std::memset(c->block + used, 0, 56 - used);
    for (int k = 0; k < 8; ++k)
        c->block[56 + k] = uint8_t(bits >> (56 - 8 * k));
    Sha1Block(c->state, c->block);
    c->waiting = 0;
    uint8_t digest[20];
    for (int k = 0; k < 20; ++k)
        digest[k] = uint8_t(c->state[k / 4] >> (24 - 8 * (k % 4)));
    const int n = length < 0 ? 0 : (length < 20 ? length : 20);
    std::memcpy(output, digest, size_t(n));
    return n;
}

// ---- RSA ----

namespace {

// Numbers of up to 256 bytes in 64-bit limbs, least significant limb first.
constexpr int kLimbs = kNetRsaMaxBytes / 8;
struct Big {
    uint64_t w[kLimbs];
};

// Most significant byte first: each whole word is the big-endian 8 bytes that end where the word
// below begins, and the leading bytes left over fill the top word.
void Load(Big& x, const uint8_t* bytes, int length, int limbs)
{
    std::memset(x.w, 0, sizeof(x.w));
    const int whole = length / 8;
    for (int i = 0; i < whole; ++i) {
        uint64_t v;
        std::memcpy(&v, bytes + length - 8 * (i + 1), 8);
        x.w[i] = __builtin_bswap64(v);
    }
    for (int k = 0; k < length - 8 * whole; ++k)
        x.w[whole] = (x.w[whole] << 8) | bytes[k];
    (void)limbs;
}

// The low `length` bytes of x, most significant first.
void Store(uint8_t* bytes, const Big& x, int length)
{
    const int whole = length / 8;
    for (int i = 0; i < whole; ++i) {
        const uint64_t v = __builtin_bswap64(x.w[i]);
        std::memcpy(bytes + length - 8 * (i + 1), &v, 8);
    }
    for (int k = 0; k < length - 8 * whole; ++k)
        bytes[k] = uint8_t(x.w[whole] >> (8 * (length - 8 * whole - 1 - k)));
}

// r >= m over n limbs.
bool NotBelow(const Big& r, const Big& m, int n)
{
    for (int k = n - 1; k >= 0; --k)
        if (r.w[k] != m.w[k])
            return r.w[k] > m.w[k];
    return true;
}

// r -= m over n limbs.
void Sub(Big& r, const Big& m, int n)
{
    uint64_t borrow = 0;
    for (int k = 0; k < n; ++k) {
        const unsigned __int128 d = (unsigned __int128)r.w[k] - m.w[k] - borrow;
        r.w[k] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
}

// r += b over n limbs; returns the carry out.
bool Add(Big& r, const Big& b, int n)
{
    uint64_t carry = 0;
    for (int k = 0; k < n; ++k) {
        const unsigned __int128 s = (unsigned __int128)r.w[k] + b.w[k] + carry;
        r.w[k] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
    return carry != 0;
}

// a·b mod m by shift and add, from the most significant bit of a down: the result is doubled and
// reduced once, then b is added and reduced once. b must be below m; a may be any number, so a
// product with b = 1 reduces a.
void MulMod(Big& out, const Big& a, const Big& b, const Big& m, int n)
{
    Big r{};
    for (int bit = n * 64 - 1; bit >= 0; --bit) {
        bool carry = (r.w[n - 1] >> 63) != 0;
        for (int k = n - 1; k > 0; --k)
            r.w[k] = (r.w[k] << 1) | (r.w[k - 1] >> 63);
        r.w[0] <<= 1;
        if (carry || NotBelow(r, m, n))
            Sub(r, m, n);
        if ((a.w[bit / 64] >> (bit % 64)) & 1) {
            carry = Add(r, b, n);
            if (carry || NotBelow(r, m, n))
                Sub(r, m, n);
        }
    }
    out = r;
}

} // namespace

void NetRsaInit(NetRsaContext* c, const uint8_t* modulus, int modulusLength, const uint8_t* exponent,
                int exponentLength)
{
    std::memset(c, 0, sizeof(*c));
    c->modulusLength = modulusLength < 0 ? 0 : (modulusLength > kNetRsaMaxBytes ? kNetRsaMaxBytes : modulusLength);
    c->exponentLength = exponentLength < 0 ? 0 : (exponentLength > kNetRsaMaxBytes ? kNetRsaMaxBytes : exponentLength);
    if (c->modulusLength > 0)
        std::memcpy(c->modulus, modulus, size_t(c->modulusLength));
    if (c->exponentLength > 0)
        std::memcpy(c->exponent, exponent, size_t(c->exponentLength));
}

int NetRsaPadForEncrypt(NetRsaContext* c, const uint8_t* data, int length)
{
    const int k = c->modulusLength;
    if (length < 0 || k - length < 11)
        return -1;
    uint8_t* b = c->block;
    const int padEnd = k - length - 1; // index of the zero separator
    // Nonzero padding from the system's random source mixed with the pool's key stream: the
    // padding must not be predictable from the clock.
    NetRc4State rc4;
    uint8_t stream[kNetRsaMaxBytes] = {};
    NetRandomBytes(&rc4, stream, padEnd - 2);
    uint8_t sys[kNetRsaMaxBytes] = {};
    [[maybe_unused]] ssize_t got = getrandom(sys, size_t(padEnd - 2), 0);
    for (int i = 2; i < padEnd; ++i) {
        uint8_t v = uint8_t(stream[i - 2] ^ sys[i - 2]);
        while (v == 0) {
            uint8_t more = 0;
            NetRc4Apply(&rc4, &more, 1);
            v = more;
        }
        b[i] = v;
    }
    b[0] = 0;
    b[1] = 2;
    b[padEnd] = 0;
    std::memcpy(b + padEnd + 1, data, size_t(length));
    return 0;
}

void NetRsaSetBlock(NetRsaContext* c, const uint8_t* data, int length)
{
    if (length < 0)
        length = 0;
    if (length > int(sizeof(c->block)))
        length = int(sizeof(c->block));
    const int pad = c->modulusLength > length ? c->modulusLength - length : 0;
    std::memset(c->block, 0, size_t(pad));
    std::memcpy(c->block + pad, data, size_t(length));
}

namespace {

// The modular products of one exponentiation. For an odd modulus (every RSA modulus) they run in
// Montgomery form with 64-bit words, which gives the same results as the shift-and-add product
// many times faster; an even modulus keeps the shift-and-add product.
struct Modulus {
    Big m;
    int n;
    bool montgomery;
    uint64_t inverse; // -m^-1 mod 2^64
    Big r2;           // 2^(128 n) mod m
};

// The products run by columns: every word of the result is the sum of its column's partial
// products, kept in a three-word accumulator, and the multiples of m that the reduction adds are
// summed in the same pass (word i of the quotient q is chosen as column i is finished, so the
// column's low word becomes zero and is dropped). Each word of a, b, q and m is read from memory
// once per product instead of each partial sum being stored and read back, and the loops run to a
// fixed length for the common modulus sizes.
struct Column {
    unsigned __int128 low = 0; // the two low words
    uint64_t hi = 0;
    // += x * y
    inline void Mac(uint64_t x, uint64_t y)
    {
        const unsigned __int128 p = (unsigned __int128)x * y;
        low += p;
        hi += low < p;
    }
    // += other
    inline void Add(const Column& o)
    {
        low += o.low;
        hi += o.hi + (low < o.low);
    }
    inline void Double()
    {
        hi = (hi << 1) | uint64_t(low >> 127);
        low <<= 1;
    }
    uint64_t Low() const { return uint64_t(low); }
    // Drops the finished low word.
    inline void Shift()
    {
        low = (low >> 64) | ((unsigned __int128)hi << 64);
        hi = 0;
    }
};

// Adds to s the sums over j in [first, last) of x[j] * y[i - j] and u[j] * v[i - j], kept in two
// sums of their own so that their carry chains run side by side.
inline __attribute__((always_inline)) void AddDots(Column& s, const uint64_t* x, const uint64_t* y,
                                                   const uint64_t* u, const uint64_t* v, int i, int first, int last)
{
    Column c0, c1;
    for (int j = first; j < last; ++j) {
        c0.Mac(x[j], y[i - j]);
        c1.Mac(u[j], v[i - j]);
    }
    s.Add(c0);
    s.Add(c1);
}

// The reduced result from the columns' n words and the carry word above them: below 2m, so one
// subtraction brings it below m.
inline void Finish(const Modulus& M, Big& out, Big& r, uint64_t top, int n)
{
    for (int j = n; j < kLimbs; ++j)
        r.w[j] = 0;
    if (top != 0 || NotBelow(r, M.m, n))
        Sub(r, M.m, n);
    out = r;
}

// a * b * R^-1 mod m for a, b below m (R = 2^(64 n)).
template <int N>
inline __attribute__((always_inline)) void MontMulColumns(const Modulus& M, Big& out, const Big& a, const Big& b,
                                                          int runtimeN)
{
    const int n = N > 0 ? N : runtimeN;
    const uint64_t* m = M.m.w;
    uint64_t q[kLimbs];
    Big r;
    Column s;
    for (int i = 0; i < n; ++i) {
        AddDots(s, a.w, b.w, q, m, i, 0, i);
        s.Mac(a.w[i], b.w[0]);
        q[i] = s.Low() * M.inverse;
        s.Mac(q[i], m[0]);
        s.Shift();
    }
    for (int i = n; i < 2 * n - 1; ++i) {
        AddDots(s, a.w, b.w, q, m, i, i - n + 1, n);
        r.w[i - n] = s.Low();
        s.Shift();
    }
    r.w[n - 1] = s.Low();
    Finish(M, out, r, uint64_t(s.low >> 64), n);
}

// a * a * R^-1 mod m: each column's cross products are summed once and doubled, then its square
// term and the reduction's products are added (about three quarters of the product's work).
template <int N>
inline __attribute__((always_inline)) void MontSqrColumns(const Modulus& M, Big& out, const Big& a, int runtimeN)
{
    const int n = N > 0 ? N : runtimeN;
    const uint64_t* m = M.m.w;
    uint64_t q[kLimbs];
    Big r;
    Column s;
    for (int i = 0; i < 2 * n - 1; ++i) {
        // The cross products a[j] a[i - j] for j < i - j, summed once and doubled, and the
        // reduction's q[j] m[i - j], in two sums whose carry chains run side by side.
        const int first = i < n ? 0 : i - n + 1;
        const int crossEnd = (i + 1) / 2;
        const int last = i < n ? i : n;
        Column cross, qm;
        int j = first;
        for (; j < crossEnd; ++j) {
            cross.Mac(a.w[j], a.w[i - j]);
            qm.Mac(q[j], m[i - j]);
        }
        for (; j < last; ++j)
            qm.Mac(q[j], m[i - j]);
        cross.Double();
        s.Add(cross);
        s.Add(qm);
        if ((i & 1) == 0)
            s.Mac(a.w[i / 2], a.w[i / 2]);
        if (i < n) {
            q[i] = s.Low() * M.inverse;
            s.Mac(q[i], m[0]);
        } else {
            r.w[i - n] = s.Low();
        }
        s.Shift();
    }
    r.w[n - 1] = s.Low();
    Finish(M, out, r, uint64_t(s.low >> 64), n);
}

// The same products on the processor's multiply and two-carry-chain additions (mulx, adcx, adox,
// where it has them), row by row: t += a * b[i], then t = (t + q m) / 2^64 with q = t[0] (-m^-1),
// each row one straight run of instructions in which the low halves of the partial products ride
// one carry chain and the high halves the other. t has N + 2 words; the result is below 2m.
bool ProcessorHasAdx()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    return (b & bit_BMI2) != 0 && (b & bit_ADX) != 0;
}

std::atomic<bool> gRsaMayUseAdx{true};

// t[0 .. N+1] += x * y (y one word). N is even: the words go in pairs whose high halves
// alternate between two registers, so no move hands one on.
template <int N>
inline void RowMulAdd(uint64_t* t, const uint64_t* x, uint64_t y)
{
    static_assert(N % 2 == 0);
    asm volatile("xor %%r10d, %%r10d\n\t"
                 ".set nr_rsa_j, 0\n\t"
                 ".rept %c[n] / 2\n\t"
                 "mulx nr_rsa_j*8(%[x]), %%r8, %%r9\n\t"
                 "adcx nr_rsa_j*8(%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8(%[t])\n\t"
                 "mulx nr_rsa_j*8+8(%[x]), %%r8, %%r10\n\t"
                 "adcx nr_rsa_j*8+8(%[t]), %%r8\n\t"
                 "adox %%r9, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8+8(%[t])\n\t"
                 ".set nr_rsa_j, nr_rsa_j+2\n\t"
                 ".endr\n\t"
                 "mov $0, %%r8d\n\t"
                 "adcx %c[top](%[t]), %%r10\n\t"
                 "adox %%r8, %%r10\n\t"
                 "mov %%r10, %c[top](%[t])\n\t"
                 "mov %c[over](%[t]), %%r11\n\t"
                 "adcx %%r8, %%r11\n\t"
                 "adox %%r8, %%r11\n\t"
                 "mov %%r11, %c[over](%[t])\n\t"
                 :
                 : [t] "r"(t), [x] "r"(x), "d"(y), [n] "i"(N), [top] "i"(8 * N), [over] "i"(8 * N + 8)
                 : "r8", "r9", "r10", "r11", "cc", "memory");
}

// t[0 .. N] = (t[0 .. N+1] + m * q) / 2^64, where q makes the sum's low word zero. N is even:
// after the first word the words go in pairs as in RowMulAdd, the last one alone.
template <int N>
inline void RowReduce(uint64_t* t, const uint64_t* m, uint64_t q)
{
    static_assert(N % 2 == 0);
    asm volatile("xor %%r10d, %%r10d\n\t"
                 "mulx (%[m]), %%r8, %%r9\n\t"
                 "adcx (%[t]), %%r8\n\t"
                 "mov %%r9, %%r10\n\t"
                 ".set nr_rsa_j, 1\n\t"
                 ".rept (%c[n] - 1) / 2\n\t"
                 "mulx nr_rsa_j*8(%[m]), %%r8, %%r9\n\t"
                 "adcx nr_rsa_j*8(%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8-8(%[t])\n\t"
                 "mulx nr_rsa_j*8+8(%[m]), %%r8, %%r10\n\t"
                 "adcx nr_rsa_j*8+8(%[t]), %%r8\n\t"
                 "adox %%r9, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8(%[t])\n\t"
                 ".set nr_rsa_j, nr_rsa_j+2\n\t"
                 ".endr\n\t"
                 "mulx nr_rsa_j*8(%[m]), %%r8, %%r9\n\t"
                 "adcx nr_rsa_j*8(%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8-8(%[t])\n\t"
                 "mov %%r9, %%r10\n\t"
                 "mov $0, %%r8d\n\t"
                 "adcx %c[top](%[t]), %%r10\n\t"
                 "adox %%r8, %%r10\n\t"
                 "mov %%r10, %c[top]-8(%[t])\n\t"
                 "mov %c[over](%[t]), %%r11\n\t"
                 "adcx %%r8, %%r11\n\t"
                 "adox %%r8, %%r11\n\t"
                 "mov %%r11, %c[top](%[t])\n\t"
                 "mov %%r8, %c[over](%[t])\n\t"
                 :
                 : [t] "r"(t), [m] "r"(m), "d"(q), [n] "i"(N), [top] "i"(8 * N), [over] "i"(8 * N + 8)
                 : "r8", "r9", "r10", "r11", "cc", "memory");
}

template <int N>
void MontMulAdx(const Modulus& M, Big& out, const Big& a, const Big& b)
{
    uint64_t t[N + 2] = {};
    for (int i = 0; i < N; ++i) {
        RowMulAdd<N>(t, a.w, b.w[i]);
        RowReduce<N>(t, M.m.w, t[0] * M.inverse);
    }
    Big r;
    std::memcpy(r.w, t, sizeof(uint64_t) * N);
    Finish(M, out, r, t[N], N);
}

// t[0 .. L-1] += x[0 .. L-1] * y and t[L] = the carry word (t[L] was zero). The words go in
// pairs whose high halves alternate between two registers, so no move hands one on; an odd last
// word takes one of its own.
template <int L>
inline void RowMulAddFresh(uint64_t* t, const uint64_t* x, uint64_t y)
{
    asm volatile("xor %%r10d, %%r10d\n\t"
                 ".set nr_rsa_j, 0\n\t"
                 ".rept %c[n] / 2\n\t"
                 "mulx nr_rsa_j*8(%[x]), %%r8, %%r9\n\t"
                 "adcx nr_rsa_j*8(%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8(%[t])\n\t"
                 "mulx nr_rsa_j*8+8(%[x]), %%r8, %%r10\n\t"
                 "adcx nr_rsa_j*8+8(%[t]), %%r8\n\t"
                 "adox %%r9, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8+8(%[t])\n\t"
                 ".set nr_rsa_j, nr_rsa_j+2\n\t"
                 ".endr\n\t"
                 ".if %c[n] & 1\n\t"
                 "mulx nr_rsa_j*8(%[x]), %%r8, %%r9\n\t"
                 "adcx nr_rsa_j*8(%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8(%[t])\n\t"
                 "mov %%r9, %%r10\n\t"
                 ".endif\n\t"
                 "mov $0, %%r8d\n\t"
                 "adcx %%r8, %%r10\n\t"
                 "adox %%r8, %%r10\n\t"
                 "mov %%r10, %c[top](%[t])\n\t"
                 :
                 : [t] "r"(t), [x] "r"(x), "d"(y), [n] "i"(L), [top] "i"(8 * L)
                 : "r8", "r9", "r10", "cc", "memory");
}

// The N reduction rows of t[0 .. 2N-1], in one block: row i adds m * q to t[i .. i+N-1], where
// q = t[i] (-m^-1) makes t[i] zero (it is left as it was: nothing reads it again); the row's
// carry word goes into t[i+N] with the carry left by the row before (on the second carry chain,
// with the last high half), and the carry out of t[i+N], the two chains' last carries, goes on
// to the next row. The next row's q comes from the new t[i+1] kept in a register as the row
// writes it, multiplied once the row's carry chains are done (a multiply sets the flags). The
// words go in pairs as in RowMulAddFresh, so N is even. Returns the carry above t[2N-1].
template <int N>
inline uint64_t ReduceRows(uint64_t* t, const uint64_t* m, uint64_t inverse)
{
    static_assert(N % 2 == 0 && N >= 4);
    uint64_t top = 0;
    int rows = N;
    asm volatile("mov (%[t]), %%rdx\n\t"
                 "imul %[inv], %%rdx\n\t"
                 "1:\n\t"
                 "xor %%r10d, %%r10d\n\t"
                 "mulx (%[m]), %%r8, %%r9\n\t"
                 "adcx (%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mulx 8(%[m]), %%r8, %%r10\n\t"
                 "adcx 8(%[t]), %%r8\n\t"
                 "adox %%r9, %%r8\n\t"
                 "mov %%r8, 8(%[t])\n\t"
                 "mov %%r8, %%r11\n\t"
                 ".set nr_rsa_j, 2\n\t"
                 ".rept %c[n] / 2 - 1\n\t"
                 "mulx nr_rsa_j*8(%[m]), %%r8, %%r9\n\t"
                 "adcx nr_rsa_j*8(%[t]), %%r8\n\t"
                 "adox %%r10, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8(%[t])\n\t"
                 "mulx nr_rsa_j*8+8(%[m]), %%r8, %%r10\n\t"
                 "adcx nr_rsa_j*8+8(%[t]), %%r8\n\t"
                 "adox %%r9, %%r8\n\t"
                 "mov %%r8, nr_rsa_j*8+8(%[t])\n\t"
                 ".set nr_rsa_j, nr_rsa_j+2\n\t"
                 ".endr\n\t"
                 "mov $0, %%r8d\n\t"
                 "adcx %c[last](%[t]), %%r10\n\t"
                 "adox %[c], %%r10\n\t"
                 "mov $0, %%r9d\n\t"
                 "adcx %%r9, %%r9\n\t"
                 "adox %%r8, %%r9\n\t"
                 "mov %%r10, %c[last](%[t])\n\t"
                 "mov %%r9, %[c]\n\t"
                 "imul %[inv], %%r11\n\t"
                 "mov %%r11, %%rdx\n\t"
                 "lea 8(%[t]), %[t]\n\t"
                 "dec %[rows]\n\t"
                 "jnz 1b\n\t"
                 : [c] "+r"(top), [t] "+r"(t), [rows] "+r"(rows)
                 : [m] "r"(m), [inv] "r"(inverse), [n] "i"(N), [last] "i"(8 * N)
                 : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
    return top;
}

// t[0 .. 2N-1] * R^-1 mod m into out, t below m R: N reduction rows in place, each clearing the
// lowest word still standing, leave the result in t[N .. 2N-1] with the carry `top` above it.
template <int N>
inline void ReduceWide(const Modulus& M, Big& out, uint64_t* t)
{
    const uint64_t top = ReduceRows<N>(t, M.m.w, M.inverse);
    Big r;
    std::memcpy(r.w, t + N, sizeof(uint64_t) * N);
    Finish(M, out, r, top, N);
}

// The cross products a[i] a[j] (i < j) of the square, a row of them a word of a.
template <int N, int I>
inline void CrossRows(uint64_t* t, const uint64_t* a)
{
    if constexpr (I < N - 1) {
        RowMulAddFresh<N - 1 - I>(t + 2 * I + 1, a + I + 1, a[I]);
        CrossRows<N, I + 1>(t, a);
    }
}

// t[0 .. 2N-1] = 2 t + the squares of the words of a (a[i]^2 at word 2i), in one pass: each word
// is added to itself on one carry chain (the doubling, the carry bringing in the bit shifted out
// of the word below) and the square's halves are added on the other. The sum is a^2, below
// 2^(128 N), so neither chain carries out of the top word.
template <int N>
inline void AddSquares(uint64_t* t, const uint64_t* a)
{
    asm volatile("xor %%r11d, %%r11d\n\t"
                 ".set nr_rsa_j, 0\n\t"
                 ".rept %c[n]\n\t"
                 "mov nr_rsa_j*8(%[a]), %%rdx\n\t"
                 "mulx %%rdx, %%r8, %%r9\n\t"
                 "mov nr_rsa_j*16(%[t]), %%r10\n\t"
                 "adcx %%r10, %%r10\n\t"
                 "adox %%r8, %%r10\n\t"
                 "mov %%r10, nr_rsa_j*16(%[t])\n\t"
                 "mov nr_rsa_j*16+8(%[t]), %%r11\n\t"
                 "adcx %%r11, %%r11\n\t"
                 "adox %%r9, %%r11\n\t"
                 "mov %%r11, nr_rsa_j*16+8(%[t])\n\t"
                 ".set nr_rsa_j, nr_rsa_j+1\n\t"
                 ".endr\n\t"
                 :
                 : [t] "r"(t), [a] "r"(a), [n] "i"(N)
                 : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

// a * a * R^-1 mod m: the cross products once, doubled, the squares of the words added, then the
// 2N-word square reduced a row at a time.
template <int N>
void MontSqrAdx(const Modulus& M, Big& out, const Big& a)
{
    uint64_t t[2 * N] = {};
    CrossRows<N, 0>(t, a.w);
    AddSquares<N>(t, a.w);
    ReduceWide<N>(M, out, t);
}

// a * R^-1 mod m for a below m (out of Montgomery form): the reduction rows alone, where a
// product with 1 would add N rows of products with the zero words of 1.
template <int N>
void MontReduceAdx(const Modulus& M, Big& out, const Big& a)
{
    uint64_t t[2 * N] = {};
    std::memcpy(t, a.w, sizeof(uint64_t) * N);
    ReduceWide<N>(M, out, t);
}

bool UseAdx()
{
    static const bool has = ProcessorHasAdx();
    return has && gRsaMayUseAdx.load(std::memory_order_relaxed);
}

void MontMul(const Modulus& M, Big& out, const Big& a, const Big& b)
{
    if (M.n == 32 && UseAdx()) {
        MontMulAdx<32>(M, out, a, b);
        return;
    }
    if (M.n == 16 && UseAdx()) {
        MontMulAdx<16>(M, out, a, b);
        return;
    }
    switch (M.n) {
    case 32:
        MontMulColumns<32>(M, out, a, b, 32);
        break;
    case 16:
        MontMulColumns<16>(M, out, a, b, 16);
        break;
    default:
        MontMulColumns<0>(M, out, a, b, M.n);
        break;
    }
}

void MontSqr(const Modulus& M, Big& out, const Big& a)
{
    if (M.n == 32 && UseAdx()) {
        MontSqrAdx<32>(M, out, a);
        return;
    }
    if (M.n == 16 && UseAdx()) {
        MontSqrAdx<16>(M, out, a);
        return;
    }
    switch (M.n) {
    case 32:
        MontSqrColumns<32>(M, out, a, 32);
        break;
    case 16:
        MontSqrColumns<16>(M, out, a, 16);
        break;
    default:
        MontSqrColumns<0>(M, out, a, M.n);
        break;
    }
}

// a * R^-1 mod m (a below m), the result leaving Montgomery form.
void MontOut(const Modulus& M, Big& out, const Big& a, const Big& one)
{
    if (M.n == 32 && UseAdx()) {
        MontReduceAdx<32>(M, out, a);
        return;
    }
    if (M.n == 16 && UseAdx()) {
        MontReduceAdx<16>(M, out, a);
        return;
    }
    MontMul(M, out, a, one);
}

void Setup(Modulus& M)
{
    M.montgomery = (M.m.w[0] & 1) != 0;
    if (!M.montgomery)
        return;
    uint64_t inv = 1; // Newton's iteration for m^-1 mod 2^64
    for (int k = 0; k < 6; ++k)
        inv *= 2 - M.m.w[0] * inv;
    M.inverse = 0 - inv;
    const int n = M.n;
    auto doubleMod = [&](Big& r) {
        const bool carry = (r.w[n - 1] >> 63) != 0;
        for (int j = n - 1; j > 0; --j)
            r.w[j] = (r.w[j] << 1) | (r.w[j - 1] >> 63);
        r.w[0] <<= 1;
        if (carry || NotBelow(r, M.m, n))
            Sub(r, M.m, n);
    };
    // R mod m (R = 2^(64 n)): from the highest power of two below m, doubled up to R.
    int top = n * 64 - 1;
    while (((M.m.w[top / 64] >> (top % 64)) & 1) == 0)
        --top;
    Big r{};
    r.w[(top - 1) / 64] = top > 0 ? uint64_t(1) << ((top - 1) % 64) : 1;
    for (int k = top - 1; k < 64 * n; ++k)
        doubleMod(r);
    // 2 in Montgomery form is 2R mod m; raised to the power 64 n it gives R^2 mod m, the factor
    // that brings numbers into Montgomery form.
    Big two = r;
    doubleMod(two);
    Big acc = r; // 1 in Montgomery form
    const uint32_t power = uint32_t(64 * n);
    for (int bit = 31 - __builtin_clz(power); bit >= 0; --bit) {
        MontMul(M, acc, acc, acc);
        if ((power >> bit) & 1)
            MontMul(M, acc, acc, two);
    }
    M.r2 = acc;
}

void Product(const Modulus& M, Big& out, const Big& a, const Big& b)
{
    if (M.montgomery && &a == &b)
        MontSqr(M, out, a);
    else if (M.montgomery)
        MontMul(M, out, a, b);
    else
        MulMod(out, a, b, M.m, M.n);
}

} // namespace

void NetRsaUseAdx(bool allowed) { gRsaMayUseAdx.store(allowed, std::memory_order_relaxed); }

int NetRsaRun(NetRsaContext* c)
{
    const int bytes = c->modulusLength;
    if (bytes <= 0)
        return -1;
    Modulus M;
    M.n = (bytes + 7) / 8;
    const int n = M.n;
    Load(M.m, c->modulus, bytes, n);
    bool small = true; // the modulus must be at least 2
    for (int k = n - 1; k >= 0 && small; --k)
        small = k == 0 ? M.m.w[0] < 2 : M.m.w[k] == 0;
    if (small)
        return -1;
    Big x, one{};
    Load(x, c->block, bytes, n);
    one.w[0] = 1;
    if (NotBelow(x, M.m, n))
        MulMod(x, x, one, M.m, n); // an input at or above the modulus is reduced first
    // The Montgomery constants depend on the modulus alone, and a session checks one certificate
    // chain after another with the same few keys: the last modulus's constants are kept per thread.
    thread_local Modulus last{};
    if (last.n == n && std::memcmp(last.m.w, M.m.w, sizeof(uint64_t) * size_t(n)) == 0) {
        M = last;
    } else {
        Setup(M);
        last = M;
    }
    const Big plain = x;
    if (M.montgomery)
        MontMul(M, x, x, M.r2); // into Montgomery form

    uint32_t e = 0;
    for (int k = 0; k < c->exponentLength; ++k)
        e = (e << 8) | c->exponent[k];
    Big r;
    // For the common exponents the last product takes x as it came, out of Montgomery form:
    // (x^(e-1) R) x R^-1 is x^e itself, so no reduction has to bring the result out.
    bool formed = M.montgomery;
    if (e == 3) {
        Product(M, r, x, x);
        Product(M, r, r, plain);
        formed = false;
    } else if (e == 17 || e == 65537) {
        const int squarings = e == 17 ? 4 : 16;
        r = x;
        for (int k = 0; k < squarings; ++k)
            Product(M, r, r, r);
        Product(M, r, r, plain);
        formed = false;
    } else {
        if (M.montgomery)
            MontMul(M, r, one, M.r2); // 1 in Montgomery form
        else
            MulMod(r, one, one, M.m, n);
        Big base = x;
        for (uint32_t k = e; k != 0; k >>= 1) {
            if (k & 1)
                Product(M, r, r, base);
            if (k > 1)
                Product(M, base, base, base);
        }
    }
    if (formed)
        MontOut(M, r, r, one); // out of Montgomery form
    Store(c->result, r, bytes);
    const int written = bytes & ~1;
    std::memcpy(c->block, c->result + (bytes - written), size_t(written));
    return written;
}

// ---- random pool ----

namespace {
struct RandomPool {
    uint32_t firstTick, tickSum, uses, sample;
    uint8_t system[16];
};
RandomPool gPool;
std::mutex gPoolLock;
} // namespace

void NetRandomBytes(NetRc4State* cipher, uint8_t* buffer, int length)
{
    uint8_t key[32];
    {
        std::lock_guard<std::mutex> g(gPoolLock);
        const uint32_t now = NetLibTickMs();
        if (gPool.firstTick == 0)
            gPool.firstTick = now;
        gPool.tickSum += now;
        gPool.uses += 1;
        // A sample of this moment: where the stack lies and the fine-grained counter.
        uint32_t sum = uint32_t(reinterpret_cast<uintptr_t>(&sum)) + uint32_t(host::PerformanceCounter());
        gPool.sample += sum;
        // The system's random source keeps the key unpredictable whatever the clock says.
        uint8_t fresh[16] = {};
        [[maybe_unused]] ssize_t got = getrandom(fresh, sizeof(fresh), 0);
        for (int k = 0; k < 16; ++k)
            gPool.system[k] ^= fresh[k];
        std::memcpy(key, &gPool, 16);
        std::memcpy(key + 16, gPool.system, 16);
    }
    if (buffer == nullptr || cipher == nullptr)
        return;
    NetRc4Init(cipher, key, sizeof(key), 3);
    NetRc4Apply(cipher, buffer, length);
}
