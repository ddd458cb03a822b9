/*
 * Computes MD5 digests in two ways over one block function: in chunks through an object, and in a
 * single static call that uses local state alone. Update completes a partly filled buffer first,
 * runs whole blocks straight from the caller's memory and keeps the remainder for the next call.
 * Final pads that remainder and turns the state into the digest, after which the next Update
 * starts over. The byte count serves twice: its low six bits are the buffer's fill level, and
 * multiplied by eight it is the length written into the padding.
 */
#include "game/core/crypto/MD5.h"

#include <cstring>

namespace {

constexpr uint32_t kInit[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// s must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t Load32(const uint8_t* p)
{
    // Assembling the word from single bytes gives the same value on any host byte order and lets
    // the block start at any address.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline void Store32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s).
#define NR_MD5_STEP(f, a, b, c, d, x, t, s)                                                         \
    a += f(b, c, d) + (x) + (t);                                                                    \
    a = Rotl(a, s) + b;

// Takes the bits of y where x is 1 and those of z where x is 0: for a set bit of x, z ^ (y ^ z) is
// y.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The second round's step with G(b, c, d) = (b & d) | (c & ~d) written as the sum of its two
// disjoint halves: c & ~d does not wait for b, the value the step before made, so it joins the
// sum of a, x and t while b is still being computed, and only b & d and one addition follow it.
#define NR_MD5_STEP_G(a, b, c, d, x, t, s)                                                          \
    a += (x) + (t) + ((c) & ~(d));                                                                  \
    a += (b) & (d);                                                                                 \
    a = Rotl(a, s) + b;

void TransformBlock(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Load32(block + 4 * i);
    // Working copies, because the old state is added back after the last step. The steps never
    // move values between the four; each call names them in rotated order instead.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    NR_MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7)
    NR_MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12)
    NR_MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17)
    NR_MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22)
    NR_MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7)
    NR_MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12)
    NR_MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17)
    NR_MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22)
    NR_MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7)
    NR_MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12)
    NR_MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17)
    NR_MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22)
    NR_MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7)
    NR_MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12)
    NR_MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17)
    NR_MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22)

    NR_MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
    NR_MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
    NR_MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
    NR_MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
    NR_MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
    NR_MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
    NR_MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
    NR_MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
    NR_MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
    NR_MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
    NR_MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
    NR_MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
    NR_MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
    NR_MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
    NR_MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
    NR_MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

    NR_MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4)
    NR_MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11)
    NR_MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16)
    NR_MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23)
    NR_MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4)
    NR_MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    NR_MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16)
    NR_MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23)
    NR_MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4)
    NR_MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11)
    NR_MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16)
    NR_MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23)
    NR_MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4)
    NR_MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11)
    NR_MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16)
    NR_MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23)

    NR_MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6)
    NR_MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10)
    NR_MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15)
    NR_MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21)
    NR_MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6)
    NR_MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    NR_MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15)
    NR_MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21)
    NR_MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6)
    NR_MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    NR_MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15)
    NR_MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21)
    NR_MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6)
    NR_MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10)
    NR_MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
    NR_MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef NR_MD5_STEP
#undef NR_MD5_STEP_G

} // namespace

MD5::MD5() { Reset(); }

MD5::~MD5() = default;

void MD5::Reset()
{
    mCount = 0;
    std::memcpy(mState, kInit, sizeof mState);
    std::memset(mBuffer, 0, sizeof mBuffer);
    mFinished = 0;
    std::memset(mDigest, 0, sizeof mDigest);
    // Clearing the text makes GetDigestText return an empty string until Final has run.
    std::memset(mText, 0, sizeof mText);
}

void MD5::Transform(const uint8_t* block) { TransformBlock(mState, block); }

int MD5::Update(const void* bytes, int length)
{
    // This comes before the length is looked at, so even an empty Update discards a finished
    // digest.
    if (mFinished)
        Reset();
    if (length < 0)
        length = bytes ? (int)std::strlen((const char*)bytes) : 0;
    const uint8_t* p = (const uint8_t*)bytes;
    // Null bytes count as nothing fed, whatever length says.
    size_t left = p ? (size_t)length : 0;
    size_t fill = (size_t)(mCount & 63);
    if (left == 0)
        return (int)fill;
    // fill was taken from the old count above; reading it after this line would give the wrong
    // place in the buffer.
    mCount += left;
    if (fill != 0) {
        // With 60 bytes waiting and 10 fed, take is 4: the block is completed and run, and the
        // other 6 bytes go to the front of the buffer, so the call returns 6.
        size_t take = 64 - fill;
        if (left < take) {
            std::memcpy(mBuffer + fill, p, left);
            return (int)(fill + left);
        }
        std::memcpy(mBuffer + fill, p, take);
        Transform(mBuffer);
        p += take;
        left -= take;
    }
    // The buffer holds nothing pending here, so whole blocks need no copy.
    while (left >= 64) {
        Transform(p);
        p += 64;
        left -= 64;
    }
    if (left != 0)
        std::memcpy(mBuffer, p, left);
    return (int)left;
}

// Must run once per digest, as a second run would hash padding into the finished state; GetDigest
// tests mFinished first for that reason.
void MD5::Final()
{
    uint64_t bits = mCount * 8u;
    size_t fill = (size_t)(mCount & 63);
    // There is room for this byte, since Update never leaves more than 63 waiting.
    mBuffer[fill++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 bytes waiting, fill is now 56 and the
    // length just fits; with 56 it is 57, so this block is filled with zeros and run, and the
    // length goes into another.
    if (fill > 56) {
        std::memset(mBuffer + fill, 0, 64 - fill);
        Transform(mBuffer);
        fill = 0;
    }
    std::memset(mBuffer + fill, 0, 56 - fill);
    // The bit length is stored low word first.
    Store32(mBuffer + 56, (uint32_t)bits);
    Store32(mBuffer + 60, (uint32_t)(bits >> 32));
    Transform(mBuffer);
    for (int i = 0; i < 4; ++i)
        Store32(mDigest + 4 * i, mState[i]);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        mText[2 * i] = kHex[mDigest[i] >> 4];
        mText[2 * i + 1] = kHex[mDigest[i] & 15];
    }
    mText[32] = '\0';
    mFinished = 1;
}

const uint8_t* MD5::GetDigest()
{
    // Tests the count and not the finished mark, so an object fed nothing gives null even after
    // Final, whereas Digest with length 0 does produce a digest.
    if (mCount == 0)
        return nullptr;
    if (!mFinished)
        Final();
    return mDigest;
}

void MD5::Digest(const void* bytes, uint64_t length, uint8_t digest[16])
{
    uint32_t state[4];
    std::memcpy(state, kInit, sizeof state);
    const uint8_t* p = (const uint8_t*)bytes;
    uint64_t left = length;
    while (left >= 64) {
        TransformBlock(state, p);
        p += 64;
        left -= 64;
    }
    // Two blocks of zeros, so the padding needs only the 0x80 byte and the length. A remainder of
    // 55 takes 55 + 1 + 8 = 64 bytes, one block; 56 would take 65 and uses both.
    uint8_t tail[128] = {};
    std::memcpy(tail, p, (size_t)left);
    tail[left] = 0x80;
    size_t end = left < 56 ? 64 : 128;
    uint64_t bits = length * 8u;
    Store32(tail + end - 8, (uint32_t)bits);
    Store32(tail + end - 4, (uint32_t)(bits >> 32));
    TransformBlock(state, tail);
    if (end == 128)
        TransformBlock(state, tail + 64);
    for (int i = 0; i < 4; ++i)
        Store32(digest + 4 * i, state[i]);
}
