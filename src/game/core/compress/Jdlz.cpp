// JDLZ: an LZ77 variant whose tokens are steered by two interleaved flag streams. Stream A has
// one flag per token (0 literal, 1 match); stream B one flag per match (1 short form, 0 long form).
// Each stream's next flag byte sits in the output at the point where its previous byte ran out.
#include <cstring>
#include <vector>

#include "game/core/compress/bCompression.h"

namespace {

constexpr uint32_t kMaxMatch = 4098;   // short form: length up to 4,098
constexpr uint32_t kMaxLongMatch = 34; // long form: length up to 34
constexpr uint32_t kRingSize = 2064;   // long form reaches back 2,064 bytes
constexpr uint32_t kBucketCount = 8192;

// One flag stream being read: a byte of flags taken from bit 0 upward.
struct FlagReader {
    uint32_t bits = 0;
    int left = 0;
};

} // namespace

uint32_t bDecompressJDLZ(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t capacity)
{
    bCompressedHeader h;
    if (!block || !destination || !bReadCompressedHeader(block, blockSize, h) || std::memcmp(h.method, "JDLZ", 4) ||
        h.version != 2)
        return 0;
    if (capacity < h.unpackedSize)
        return 0;
    // Input ends at the packed size when it is sane, else at the bytes present.
    size_t inSize = blockSize;
    if (h.packedSize >= kCompressedHeaderSize && h.packedSize < inSize)
        inSize = h.packedSize;
    const uint8_t* in = block + kCompressedHeaderSize;
    const uint8_t* const end = block + inSize;
    const size_t total = h.unpackedSize;
    if (total == 0)
        return 0;

    FlagReader a, b;
    auto refill = [&](FlagReader& f) {
        if (f.left > 0)
            return true;
        if (in >= end)
            return false;
        f.bits = *in++;
        f.left = 8;
        return true;
    };
    if (!refill(a) || !refill(b))
        return 0;
    size_t out = 0;
    while (out < total) {
        const bool isMatch = a.bits & 1;
        a.bits >>= 1;
        --a.left;
        if (!isMatch) {
            if (in >= end)
                return 0;
            destination[out++] = *in++;
            if (out < total && !refill(a))
                return 0;
            continue;
        }
        const bool shortForm = b.bits & 1;
        b.bits >>= 1;
        --b.left;
        if (end - in < 2)
            return 0;
        const uint32_t c = in[0], d = in[1];
        in += 2;
        size_t distance, length;
        if (shortForm) {
            distance = (c & 0x0F) + 1;
            length = ((c >> 4) << 8 | d) + 3;
        } else {
            distance = ((c >> 5) << 8 | d) + 17;
            length = (c & 0x1F) + 3;
        }
        if (distance > out || total - out < length)
            return 0;
        for (size_t i = 0; i < length; ++i, ++out)
            destination[out] = destination[out - distance];
        if (out < total && (!refill(a) || (b.left == 0 && !refill(b))))
            return 0;
    }
    return h.unpackedSize;
}

namespace {

// Flags gathered for one stream: the accumulator starts at 0xFF00 and each flag shifts it right,
// keeping (1) or clearing (0) the bit entering bit 7; when eight flags are in, the byte is stored
// at the stream's reserved place and the next output byte is reserved for the stream's next byte.
struct FlagWriter {
    uint32_t acc = 0xFF00;
    size_t place = 0;
};

class JdlzHistory {
public:
    JdlzHistory()
        : mHead(kBucketCount, -1), mPrev(kRingSize, -1), mNext(kRingSize, -1), mBucket(kRingSize, -1), mPos(kRingSize, 0)
    {
    }

    static uint32_t Bucket(const uint8_t* src, size_t remaining)
    {
        const uint32_t b0 = remaining > 0 ? src[0] : 0, b1 = remaining > 1 ? src[1] : 0,
                       b2 = remaining > 2 ? src[2] : 0;
        return ((b0 ^ ((b1 ^ (b2 << 4)) << 4)) * uint32_t(-417)) & 0x1FFF;
    }

    // Position p goes to the front of its bucket, reusing ring entry p mod 2,064.
    void Insert(uint32_t p, uint32_t bucket)
    {
        const uint32_t e = p % kRingSize;
        if (mBucket[e] >= 0) { // unlink the old position from its bucket
            if (mPrev[e] >= 0)
                mNext[mPrev[e]] = mNext[e];
            else
                mHead[mBucket[e]] = mNext[e];
            if (mNext[e] >= 0)
                mPrev[mNext[e]] = mPrev[e];
        }
        mBucket[e] = int32_t(bucket);
        mPrev[e] = -1;
        mNext[e] = mHead[bucket];
        if (mNext[e] >= 0)
            mPrev[mNext[e]] = int32_t(e);
        mHead[bucket] = int32_t(e);
        mPos[e] = p;
    }

    template <class F> void Walk(uint32_t bucket, F&& visit) const
    {
        for (int32_t e = mHead[bucket]; e >= 0; e = mNext[e])
            if (!visit(mPos[size_t(e)]))
                return;
    }

private:
    std::vector<int32_t> mHead, mPrev, mNext, mBucket;
    std::vector<uint32_t> mPos;
};

} // namespace

uint32_t bCompressJDLZ(const uint8_t* src, uint32_t n, uint8_t* dst)
{
    bWriteCompressedHeader(dst, "JDLZ", 2, 0, n, 0);
    FlagWriter a{0xFF00, 16}, b{0xFF00, 17};
    size_t out = 18;
    auto addFlag = [&](FlagWriter& f, bool flag) {
        f.acc >>= 1;
        if (!flag)
            f.acc &= ~0x80u;
        if (f.acc < 0x100) {
            dst[f.place] = uint8_t(f.acc);
            f.acc = 0xFF00;
            f.place = out++;
        }
    };

    JdlzHistory history;
    uint32_t p = 0;
    while (p < n) {
        const uint32_t remaining = n - p;
        const uint32_t m = remaining < kMaxMatch ? remaining : kMaxMatch;
        uint32_t bestLen = 0, bestDist = 0;
        history.Walk(JdlzHistory::Bucket(src + p, remaining), [&](uint32_t cand) {
            const uint32_t dist = p - cand;
            uint32_t len = 0;
            while (len + 4 <= m && std::memcmp(src + cand + len, src + p + len, 4) == 0)
                len += 4;
            while (len < m && src[cand + len] == src[p + len])
                ++len;
            if (len > bestLen && (len <= kMaxLongMatch || dist - 1 < 16 || bestLen <= kMaxLongMatch)) {
                bestLen = len;
                bestDist = dist;
            }
            return bestLen < kMaxMatch;
        });
        if (bestLen < 3) {
            dst[out++] = src[p];
            addFlag(a, false);
            history.Insert(p, JdlzHistory::Bucket(src + p, remaining));
            ++p;
            continue;
        }
        const uint32_t hdist = bestDist - 1;
        if (hdist < 16) {
            const uint32_t l = bestLen - 3;
            dst[out++] = uint8_t(((l >> 8) << 4) | hdist);
            dst[out++] = uint8_t(l);
            addFlag(a, true);
            addFlag(b, true);
        } else {
            if (bestLen > kMaxLongMatch)
                bestLen = kMaxLongMatch;
            const uint32_t hl = hdist - 16;
            dst[out++] = uint8_t((bestLen - 3) | ((hl >> 8) << 5));
            dst[out++] = uint8_t(hl);
            addFlag(a, true);
            addFlag(b, false);
        }
        for (uint32_t i = 0; i < bestLen; ++i)
            history.Insert(p + i, JdlzHistory::Bucket(src + p + i, n - p - i));
        p += bestLen;
    }
    for (FlagWriter* f : {&a, &b}) {
        while (f->acc >= 0x100)
            f->acc >>= 1;
        dst[f->place] = uint8_t(f->acc);
    }
    const uint32_t packed = uint32_t(out);
    for (int i = 0; i < 4; ++i)
        dst[12 + i] = uint8_t(packed >> (8 * i));
    return packed;
}
