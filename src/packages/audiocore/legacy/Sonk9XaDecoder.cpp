/*
 * Decodes 4-bit ADPCM blocks and raw blocks, 28 samples each, to floats in the 16-bit sample
 * range. Arm points the decoder at the data without copying it, so the bytes must stay valid while
 * Decode is called. Decode serves any sample count by writing whole blocks straight to the caller
 * and keeping the unused tail of a partial block for the next call. The two history samples carry
 * the prediction from block to block.
 */
#include "packages/audiocore/legacy/Sonk9XaDecoder.h"

#include <cstdio>
#include <cstring>

namespace Sonk9 {

namespace {

// Weights of the previous sample and the one before it, chosen by the block's filter number.
constexpr float kK0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float kK1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};
constexpr uint8_t kRawMark = 0xEE;
// A coded block is a header byte and 14 bytes of codes. A raw one is the mark, two history samples
// and 28 samples: 1 + 4 + 56 bytes.
constexpr uint32_t kBlockBytes = 15;
constexpr uint32_t kRawBytes = 61;

struct CodeTable {
    float v[16][16];
    CodeTable()
    {
        for (int h = 0; h < 16; ++h)
            for (int code = 0; code < 16; ++code) {
                int signedCode = code >= 8 ? code - 16 : code;
                // With h = 10, code 15 means -1 and becomes -4. For h above 12 the codes add
                // nothing and only the prediction remains.
                v[h][code] = h <= 12 ? static_cast<float>(signedCode * (1 << (12 - h))) : 0.0f;
            }
    }
};
const CodeTable g_codes;

int16_t ReadBE16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
}

} // namespace

// History and leftover samples are not reset here, so prediction continues from the previous data.
void XaDecoder::Arm(const uint8_t* data, uint32_t bytes, int32_t samples)
{
    source = data;
    sourceEnd = data ? data + bytes : data;
    remaining = samples;
    ended = false;
    refusedFilter = -1;
}

// Writes whole blocks only, so the output needs room for toDecode rounded up to 28.
void XaDecoder::DecodeBlocks()
{
    while (toDecode > 0) {
        toDecode -= 28;
        size_t left = source && sourceEnd > source ? static_cast<size_t>(sourceEnd - source) : 0;
        // 0xEE cannot be a usable coded header, since it would name filter 14.
        if (left >= 1 && source[0] == kRawMark && left >= kRawBytes) {
            history1 = static_cast<float>(ReadBE16(source + 1));
            history2 = static_cast<float>(ReadBE16(source + 3));
            for (int i = 0; i < 28; ++i)
                output[i] = static_cast<float>(ReadBE16(source + 5 + 2 * i));
            source += kRawBytes;
            output += 28;
            continue;
        }
        if (left < kBlockBytes || source[0] == kRawMark) {
            // The data ends inside this unit: it decodes to silence and the data is over.
            std::memset(output, 0, 28 * sizeof(float));
            output += 28;
            // With no bytes left, further blocks in this call turn silent as well.
            source = sourceEnd;
            ended = true;
            continue;
        }
        const int f = source[0] >> 4;
        if (f > 3) {
            // The table holds filters 0 to 3 only: the block and everything after it are refused
            // (silence, and the data is over).
            if (refusedFilter < 0)
                std::fprintf(stderr, "Sonk9: an XA block names filter %d, past the decoder's four; the rest of its data is refused\n", f);
            refusedFilter = f;
            std::memset(output, 0, 28 * sizeof(float));
            output += 28;
            source = sourceEnd;
            ended = true;
            continue;
        }
        const float* codes = g_codes.v[source[0] & 0x0F];
        const float k0 = kK0[f], k1 = kK1[f];
        float x1 = history1, x2 = history2;
        for (int i = 0; i < 28; ++i) {
            uint8_t byte = source[1 + i / 2];
            // The high half of each byte comes first.
            int code = (i & 1) ? (byte & 0x0F) : (byte >> 4);
            // With filter 1, x1 = 100 and a table value of 8, x is 93.75 + 8 = 101.75. The sum is
            // not clamped.
            float x = k0 * x1 + k1 * x2 + codes[code];
            output[i] = x;
            x2 = x1;
            x1 = x;
        }
        history1 = x1;
        history2 = x2;
        source += kBlockBytes;
        output += 28;
    }
}

// Advances *out and returns the number written, which is less than wanted when fewer samples
// remain. From a fresh start, 100 samples are 84 written directly and 16 through the buffer, which
// leaves 12 for the next call.
int XaDecoder::Decode(float** out, int wanted)
{
    if (remaining <= 0 || wanted <= 0)
        return 0;
    if (wanted > remaining)
        wanted = remaining;
    int written = 0;
    if (leftover > 0) {
        int n = wanted < leftover ? wanted : leftover;
        std::memcpy(*out, leftoverAt, sizeof(float) * static_cast<size_t>(n));
        *out += n;
        leftoverAt += n;
        leftover -= n;
        remaining -= n;
        wanted -= n;
        written += n;
    }
    int w = wanted / 28 * 28;
    if (w > 0) {
        toDecode = w;
        output = *out;
        DecodeBlocks();
        *out += w;
        remaining -= w;
        written += w;
    }
    int t = wanted - w;
    if (t > 0) {
        toDecode = t;
        output = buffer;
        remaining -= t;
        DecodeBlocks();
        std::memcpy(*out, buffer, sizeof(float) * static_cast<size_t>(t));
        *out += t;
        leftoverAt = buffer + t;
        leftover = 28 - t;
        written += t;
    }
    // Silence written after the data ran out still counts in this call's result; later calls
    // return 0.
    if (ended) {
        remaining = 0;
        ended = false;
    }
    if (remaining <= 0)
        leftover = 0;
    return written;
}

} // namespace Sonk9
