/*
 * Compresses a buffer in one forward pass: RefpackCompress looks for the longest earlier match at
 * each position and hands it to the Encoder, which picks the command form. Literals are not
 * emitted when they are met; the Encoder remembers where the pending ones start and writes them
 * before the next copy or at the end. Copies therefore have to arrive in ascending position, and
 * End has to come last.
 */
#include "formats/RefpackWriter.h"

#include <algorithm>

namespace nrtools {
namespace {

// The longest form stores length - 5 in ten bits, hence 1023 + 5.
constexpr uint32_t kMaxLength = 1028;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 64;

uint32_t Hash3(const uint8_t* p)
{
    // Keeps the top 15 bits of the product as an index into the head table. Colliding triples do
    // no harm, because candidates are compared byte by byte.
    return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

class Encoder {
public:
    Encoder(std::vector<uint8_t>& out, const uint8_t* data) : mOut(out), mData(data) {}

    // Writes pending literals down to fewer than 4 (in runs of 4 to 112).
    void FlushLiteralRuns(size_t upTo)
    {
        while (upTo - mLiteralStart >= 4) {
            // The command stores run / 4 - 1, so runs are multiples of 4, and 112 gives 0xFB, the
            // last value below the end commands. With 115 bytes pending, one run of 112 goes out
            // and 3 remain.
            size_t run = std::min<size_t>(112, (upTo - mLiteralStart) & ~size_t(3));
            mOut.push_back(uint8_t(0xE0 | (run / 4 - 1)));
            mOut.insert(mOut.end(), mData + mLiteralStart, mData + mLiteralStart + run);
            mLiteralStart += run;
        }
    }

    void Copy(size_t pos, uint32_t length, uint32_t offset)
    {
        // Every copy command has only two bits for its literal count, so at most 3 may be pending
        // after this.
        FlushLiteralRuns(pos);
        const uint32_t lits = uint32_t(pos - mLiteralStart);
        const uint32_t o = offset - 1;
        // Takes the shortest form that fits. Length 5, offset 300 and 2 literals give o = 299 and
        // the bytes 0x2A, 0x2B. The longer forms subtract 4 and 5 from the length, so the caller
        // must respect MinLengthFor.
        if (length <= 10 && offset <= 1024) {
            mOut.push_back(uint8_t(((o >> 3) & 0x60) | ((length - 3) << 2) | lits));
            mOut.push_back(uint8_t(o));
        } else if (length <= 67 && offset <= 16384) {
            mOut.push_back(uint8_t(0x80 | (length - 4)));
            mOut.push_back(uint8_t((lits << 6) | (o >> 8)));
            mOut.push_back(uint8_t(o));
        } else {
            const uint32_t l = length - 5;
            mOut.push_back(uint8_t(0xC0 | ((o >> 16) << 4) | ((l >> 8) << 2) | lits));
            mOut.push_back(uint8_t(o >> 8));
            mOut.push_back(uint8_t(o));
            mOut.push_back(uint8_t(l));
        }
        mOut.insert(mOut.end(), mData + mLiteralStart, mData + pos);
        mLiteralStart = pos + length;
    }

    void End(size_t size)
    {
        FlushLiteralRuns(size);
        mOut.push_back(uint8_t(0xFC | (size - mLiteralStart)));
        mOut.insert(mOut.end(), mData + mLiteralStart, mData + size);
    }

private:
    std::vector<uint8_t>& mOut;
    const uint8_t* mData;
    size_t mLiteralStart = 0;
};

// Shortest copy each offset range allows.
uint32_t MinLengthFor(uint32_t offset) { return offset <= 1024 ? 3 : offset <= 16384 ? 4 : 5; }

} // namespace

std::vector<uint8_t> RefpackCompress(const uint8_t* data, size_t size, const RefpackOptions& options)
{
    std::vector<uint8_t> out;
    const bool fourBytes = options.fourByteSizes || size >= (1u << 24);
    const int fieldBytes = fourBytes ? 4 : 3;
    uint8_t flags = 0x10 | (fourBytes ? 0x80 : 0) | (options.smallWindow ? 0x40 : 0) |
                    (options.withCompressedSize ? 0x01 : 0);
    out.push_back(flags);
    out.push_back(0xFB);
    // The total is known only at the end, so zeros hold its place and are overwritten there.
    size_t compressedSizeAt = out.size();
    if (options.withCompressedSize)
        PutBigEndian(out, 0, fieldBytes);
    PutBigEndian(out, uint32_t(size), fieldBytes);

    const uint32_t window = options.smallWindow ? 16384 : 131072;
    Encoder enc(out, data);
    // head holds the latest position for each hash and prev the one before it, with -1 ending a
    // chain.
    std::vector<int32_t> head(size_t(1) << kHashBits, -1);
    std::vector<int32_t> prev(size, -1);
    auto insert = [&](size_t p) {
        if (p + 3 <= size) {
            uint32_t h = Hash3(data + p);
            prev[p] = head[h];
            head[h] = int32_t(p);
        }
    };

    size_t pos = 0;
    while (pos < size) {
        uint32_t bestLen = 0, bestOff = 0;
        if (!options.literalsOnly && pos + 3 <= size) {
            const uint32_t maxLen = uint32_t(std::min<size_t>(kMaxLength, size - pos));
            int chain = 0;
            for (int32_t cand = head[Hash3(data + pos)]; cand >= 0 && chain < kMaxChain; cand = prev[cand], ++chain) {
                // Chains run from newest to oldest, so offsets only grow and the first one outside
                // the window ends the search.
                const uint32_t off = uint32_t(pos - size_t(cand));
                if (off > window)
                    break;
                uint32_t len = 0;
                // The match may run past pos into bytes it is itself producing: eight equal bytes
                // become one literal and a copy of length 7 at offset 1.
                while (len < maxLen && data[size_t(cand) + len] == data[pos + len])
                    ++len;
                if (len >= MinLengthFor(off) && len > bestLen) {
                    bestLen = len;
                    bestOff = off;
                    if (len == maxLen)
                        break;
                }
            }
        }
        if (bestLen) {
            enc.Copy(pos, bestLen, bestOff);
            // Positions inside the copy are indexed as well, so later matches can start there.
            for (uint32_t i = 0; i < bestLen; ++i)
                insert(pos + i);
            pos += bestLen;
        } else {
            insert(pos);
            ++pos;
        }
    }
    enc.End(size);
    if (options.withCompressedSize) {
        uint32_t total = uint32_t(out.size());
        for (int i = 0; i < fieldBytes; ++i)
            out[compressedSizeAt + size_t(i)] = uint8_t(total >> (8 * (fieldBytes - 1 - i)));
    }
    return out;
}

} // namespace nrtools
