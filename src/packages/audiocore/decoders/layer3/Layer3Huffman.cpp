#include "packages/audiocore/decoders/layer3/Layer3Huffman.h"

#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/layer3/Layer3HuffmanCodes.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace zt::audio::core::layer3 {

namespace {

// Builds the lookup form of one code table.
std::vector<int16_t> BuildLookup(const HuffmanCodeTable& t)
{
    std::vector<int16_t> out(256, 0);
    const int n = t.size * t.size;
    // Codes of at most 8 bits fill every index that starts with them.
    for (int v = 0; v < n; ++v) {
        int len = t.lengths[v];
        if (len > 8)
            continue;
        int value = ((v / t.size) << 4) | (v % t.size);
        int first = t.codes[v] << (8 - len);
        for (int i = 0; i < (1 << (8 - len)); ++i)
            out[first + i] = static_cast<int16_t>((len << 8) | value);
    }
    // Longer codes: one tree per 8-bit prefix, laid out depth first.
    for (int prefix = 0; prefix < 256; ++prefix) {
        std::vector<int> members;
        for (int v = 0; v < n; ++v)
            if (t.lengths[v] > 8 && (t.codes[v] >> (t.lengths[v] - 8)) == prefix)
                members.push_back(v);
        if (members.empty())
            continue;
        out[prefix] = static_cast<int16_t>(-static_cast<int>(out.size()));
        // Paths below the prefix are the code's low (length - 8) bits.
        struct Low {
            static uint32_t Bits(const HuffmanCodeTable& t, int v, int depth)
            {
                int rest = t.lengths[v] - 8;
                return (t.codes[v] & ((1u << rest) - 1)) >> (rest - depth);
            }
        };
        // A subtree holds the codes whose remainder (the bits after the prefix) starts with the
        // node's path; each node splits them by their next bit.
        struct TreeBuilder {
            const HuffmanCodeTable& t;
            std::vector<int16_t>& out;
            void Node(const std::vector<int>& set, int depth)
            {
                if (set.size() == 1 && t.lengths[set[0]] - 8 == depth) {
                    int v = set[0];
                    out.push_back(static_cast<int16_t>(((v / t.size) << 4) | (v % t.size)));
                    return;
                }
                std::vector<int> left, right;
                for (int v : set) {
                    if (t.lengths[v] - 8 <= depth)
                        continue; // a prefix of another code: not in a valid table
                    (Low::Bits(t, v, depth + 1) & 1 ? right : left).push_back(v);
                }
                size_t at = out.size();
                out.push_back(0);
                if (left.empty())
                    out.push_back(0);
                else
                    Node(left, depth + 1);
                out[at] = static_cast<int16_t>(-static_cast<int>(out.size() - at - 1));
                if (right.empty())
                    out.push_back(0);
                else
                    Node(right, depth + 1);
            }
        };
        TreeBuilder{t, out}.Node(members, 0);
    }
    return out;
}

// For the codes longer than 8 bits: per 8-bit prefix that starts such codes, the tree walk of
// the next 8 bits done ahead. The first 256 words give each prefix's block of 256 results (an
// offset into the same array); a result holds the value (bits 0-7) and the bits the walk read
// (bits 8-12) when it reached a value, or bit 15 and the tree node it stopped at (bits 16-31)
// after walking all 8 bits.
constexpr uint32_t kDeepGoesOn = 0x8000u;

std::vector<uint32_t> BuildDeepLookup(const std::vector<int16_t>& table)
{
    std::vector<uint32_t> out(256, 0);
    for (int prefix = 0; prefix < 256; ++prefix) {
        const int root = table[size_t(prefix)];
        if (root >= 0)
            continue;
        out[size_t(prefix)] = uint32_t(out.size());
        for (int next = 0; next < 256; ++next) {
            int at = -root;
            uint32_t result = 0;
            int used = 0;
            for (;; ++used) {
                const int e = table[size_t(at)];
                if (e >= 0) {
                    result = uint32_t(e & 0xFF) | (uint32_t(used) << 8);
                    break;
                }
                if (used == 8) {
                    result = kDeepGoesOn | (uint32_t(at) << 16);
                    break;
                }
                const int bit = (next >> (7 - used)) & 1;
                at = bit ? at + 1 - e : at + 1;
            }
            out.push_back(result);
        }
    }
    return out;
}

struct Tables {
    std::vector<int16_t> lookups[32];
    std::vector<uint32_t> deepLookups[32];
    const uint32_t* deep[32]{};
    HuffmanTableEntry set[32]{};
    uint8_t count1A[128]{};
    uint8_t count1B[32]{};
    float gains[256];
    float smallPowers[32];

    Tables()
    {
        for (int i = 0; i < 32; ++i) {
            const HuffmanCodeTable& t = kBigValueCodes[i];
            if (!t.size)
                continue;
            // Tables sharing codes share one lookup.
            int base = i;
            for (int j = 0; j < i; ++j)
                if (kBigValueCodes[j].codes == t.codes) {
                    base = j;
                    break;
                }
            if (base == i) {
                lookups[i] = BuildLookup(t);
                deepLookups[i] = BuildDeepLookup(lookups[i]);
            }
            deep[i] = deepLookups[base].data();
            set[i].table = lookups[base].data();
            set[i].byteSize = static_cast<uint16_t>(lookups[base].size() * 2);
        }
        for (int v = 0; v < 16; ++v) {
            int len = kCount1Codes[0].lengths[v];
            int first = kCount1Codes[0].codes[v] << (6 - len);
            for (int i = 0; i < (1 << (6 - len)); ++i) {
                count1A[2 * (first + i)] = static_cast<uint8_t>(v);
                count1A[2 * (first + i) + 1] = static_cast<uint8_t>(len);
            }
            count1B[2 * kCount1Codes[1].codes[v]] = static_cast<uint8_t>(v);
            count1B[2 * kCount1Codes[1].codes[v] + 1] = 4;
        }
        for (int k = 0; k < 256; ++k)
            gains[k] = static_cast<float>(std::pow(2.0, (45 - k) / 4.0));
        for (int n = 0; n < 32; ++n)
            smallPowers[n] = static_cast<float>(std::pow(static_cast<double>(n), 4.0 / 3.0));
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// Cubic rows for |x| >= 32: row s serves floor(log2 x) = 13 - s.
const float kCubic[9][4] = {
    {-14914.716f, 16.463722f, 7.4612594e-4f, -8.8901135e-9f},
    {-5918.9087f, 13.067266f, 1.1844011e-3f, -2.8224351e-8f},
    {-2348.9207f, 10.371495f, 1.8801194e-3f, -8.9606729e-8f},
    {-932.16974f, 8.2318611f, 2.9845037e-3f, -2.8448363e-7f},
    {-369.93179f, 6.5336328f, 4.7376044e-3f, -9.0317923e-7f},
    {-146.80754f, 5.1857476f, 7.5204778e-3f, -2.8674153e-6f},
    {-63.753029f, 4.2153230f, 1.1353272e-2f, -7.9826223e-6f},
    {-25.231173f, 3.3432617f, 1.8050043e-2f, -2.5446145e-5f},
    {-9.9579411f, 2.6496561f, 2.8741680e-2f, -8.1446684e-5f},
};

} // namespace

const HuffmanTableEntry* BigValueTableSet() { return GetTables().set; }
const uint8_t* Count1TableA() { return GetTables().count1A; }
const uint8_t* Count1TableB() { return GetTables().count1B; }
const float* GainTable() { return GetTables().gains; }

namespace {

// |x|^(4/3) for the spectrum's magnitudes: the table below 32, a cubic per octave above. Inlined
// into the decoding loop, which calls it for every nonzero value.
inline float Pow43From(const Tables& tables, int x)
{
    if (x < 32)
        return tables.smallPowers[x < 0 ? 0 : x];
    int octave = 31 - __builtin_clz(static_cast<unsigned>(x));
    int row = 13 - octave;
    if (row < 0)
        row = 0;
    const float* a = kCubic[row];
    float f = static_cast<float>(x);
    return a[0] + a[1] * f + a[2] * f * f + a[3] * f * f * f;
}

} // namespace

float Pow43(int x)
{
    return Pow43From(GetTables(), x);
}

namespace {

// The bits the decoding reads, copied out of the reader: the reader's loaded bits, then the
// payload's bytes that start before the channel's end bit (as its bounded fill loads them), then
// zeros. A read is an unaligned load of eight bytes; the bits are the ones the reader's bounded
// fills and reads would give.
class SpectrumBits {
public:
    SpectrumBits(const BitReader& r, int endBit)
    {
        std::memset(m_bytes, 0, sizeof(m_bytes));
        m_base = r.Position();
        if (r.count <= 0)
            // Nothing loaded, or more read than loaded: at count 0 the next bytes follow; below
            // it the reader's fills load nothing more and every bit reads as zero.
            m_offset = 0;
        else
            m_offset = m_base & 7;
        m_base -= m_offset;
        if (r.count < 0)
            return;
        // The loaded bits (valid at the accumulator's top, zeros below them), at bit m_offset.
        const uint64_t loaded = (uint64_t(r.accumulator) << 32) >> m_offset;
        for (int i = 0; i < 5; ++i)
            m_bytes[i] = uint8_t(loaded >> (56 - 8 * i));
        // The bytes from the reader's next on, at byte (m_offset + count) / 8.
        const size_t endByte = endBit > 0 ? (size_t(endBit) + 7u) / 8u : 0u;
        const size_t last = std::min(endByte, r.length);
        size_t at = size_t(m_offset + r.count) / 8u;
        for (size_t b = r.next; b < last && at < kBytes; ++b, ++at)
            m_bytes[at] = r.start[b];
    }
    const uint8_t* Bytes() const { return m_bytes; }
    // The first bit to read in Bytes(), and the reader's position of bit 0 of Bytes().
    int First() const { return m_offset; }
    int Base() const { return m_base; }
    // The 32 bits from bit pos of bytes on, first bit highest (zeros past the copy).
    static uint32_t Peek(const uint8_t* bytes, int pos)
    {
        const size_t byte = size_t(pos) >> 3;
        if (byte + 8u > kBytes + 8u)
            return 0u;
        uint64_t w;
        std::memcpy(&w, bytes + byte, 8);
        return uint32_t((__builtin_bswap64(w) << (pos & 7)) >> 32);
    }

private:
    // A channel's bits (at most 4095 after its scale factors' start) and the reader's 32 loaded
    // ones fit with room to spare; a read that runs further, in a spectrum whose codes claim more
    // than its bits, reads zeros.
    static constexpr size_t kBytes = 1024;
    uint8_t m_bytes[kBytes + 8];
    int m_base = 0;   // the reader's position of bit 0 of m_bytes
    int m_offset = 0; // the first bit to read in m_bytes
};

// Reads one Huffman-coded value with the table's lookup, given the entry `e` the 8 bits at `pos`
// index (the caller has peeked them, w = the 32 bits at `pos`): a code of at most 8 bits ends there,
// a longer one takes its next 8 bits from the deep look-up and walks its tree a bit at a time past
// them.
inline int ReadValue(const uint8_t* bytes, int& pos, const int16_t* table, const uint32_t* deep, uint32_t w, int e)
{
    if (e >= 0) {
        pos += e >> 8;
        return e & 0xFF;
    }
    // The next 8 bits of the walk in one look-up (w holds them after the 8 of the prefix).
    const uint32_t d = deep[deep[w >> 24] + ((w >> 16) & 0xFF)];
    if (!(d & kDeepGoesOn)) {
        pos += 8 + int((d >> 8) & 31);
        return int(d & 0xFF);
    }
    pos += 16;
    int at = int(d >> 16);
    for (int guard = 8; guard < 32; ++guard) {
        e = table[at];
        if (e >= 0)
            return e;
        const uint32_t bit = SpectrumBits::Peek(bytes, pos) >> 31;
        ++pos;
        at = bit ? at + 1 - e : at + 1;
    }
    return 0;
}

} // namespace

void HuffmanDecode(Layer3Core& core, int channel, int granule, float* lines, int p0)
{
    const ChannelSideInfo& s = core.side[granule][channel];
    BitReader& r = core.reader;
    const Tables& tables = GetTables();
    const uint16_t* longBounds = kLongBoundaries[core.stream.rateIndex];
    const int endBit = p0 + s.part23Length;
    const float g = tables.gains[255 - s.globalGain];
    const SpectrumBits bits(r, endBit);
    const uint8_t* const bytes = bits.Bytes();
    const int base = bits.Base();
    int pos = bits.First();
    auto read = [bytes, &pos](int n) {
        const uint32_t v = SpectrumBits::Peek(bytes, pos) >> (32 - n);
        pos += n;
        return v;
    };

    // A granule has 576 lines: big values beyond 288 pairs stop at the last line.
    int bigEnd = 2 * s.bigValues;
    if (bigEnd > kGranuleLines)
        bigEnd = kGranuleLines;
    int region0, region1;
    if (s.windowSwitching && s.blockType == 2) {
        // Region 0 covers short bands 0-2 of all three windows: 36 lines, but 72 at 8000 Hz,
        // whose short bands are twice as wide at the bottom.
        region0 = 3 * kShortBoundaries[core.stream.rateIndex][3];
        region1 = kGranuleLines;
    } else {
        int b0 = s.region0Count + 1;
        int b1 = s.region0Count + s.region1Count + 2;
        region0 = longBounds[b0 > kLongBands ? kLongBands : b0];
        region1 = longBounds[b1 > kLongBands ? kLongBands : b1];
    }
    if (region0 > bigEnd)
        region0 = bigEnd;
    if (region1 > bigEnd)
        region1 = bigEnd;
    const int ends[3] = {region0, region1, bigEnd};

    int line = 0;
    for (int region = 0; region < 3; ++region) {
        const int tableNumber = s.tableSelect[region] & 31;
        const int16_t* table = tables.set[tableNumber].table;
        const uint32_t* deep = tables.deep[tableNumber];
        const int linbits = kLinbits[tableNumber];
        if (!table) {
            for (; line < ends[region]; ++line)
                lines[line] = 0.0f;
            continue;
        }
        for (; line < ends[region]; line += 2) {
            const uint32_t w = SpectrumBits::Peek(bytes, pos);
            const int e = table[w >> 24];
            if (e >= 0 && (linbits == 0 || ((e & 0xF0) != 0xF0 && (e & 0x0F) != 0x0F))) {
                // A code of at most 8 bits and no value to extend: the sign bits follow the code
                // in the bits already peeked (32, of which the code and two signs take at most 10).
                const int length = e >> 8;
                const int x = (e >> 4) & 15, y = e & 15;
                const uint32_t after = w << length;
                const uint32_t nonzeroX = x != 0, nonzeroY = y != 0;
                const uint32_t negativeX = (after >> 31) & nonzeroX;
                const uint32_t negativeY = ((after << nonzeroX) >> 31) & nonzeroY;
                pos += length + int(nonzeroX + nonzeroY);
                const float vx = std::bit_cast<float>(std::bit_cast<uint32_t>(g * Pow43From(tables, x)) ^ (negativeX << 31));
                const float vy = std::bit_cast<float>(std::bit_cast<uint32_t>(g * Pow43From(tables, y)) ^ (negativeY << 31));
                lines[line] = vx;
                if (line + 1 < kGranuleLines)
                    lines[line + 1] = vy;
                continue;
            }
            const int value = ReadValue(bytes, pos, table, deep, w, e);
            const int xy[2] = {value >> 4, value & 15};
            for (int k = 0; k < 2; ++k) {
                int x = xy[k];
                if (x == 15 && linbits)
                    x += static_cast<int>(read(linbits));
                // A nonzero value is followed by its sign bit. Without a branch on the value: a
                // zero reads no bit and gives g * 0^(4/3) = +0, a negative one g * |x|^(4/3) with
                // its sign turned, the same float as (-g) * |x|^(4/3).
                const uint32_t nonzero = x != 0;
                const uint32_t negative = (SpectrumBits::Peek(bytes, pos) >> 31) & nonzero;
                pos += int(nonzero);
                const float v = std::bit_cast<float>(std::bit_cast<uint32_t>(g * Pow43From(tables, x)) ^ (negative << 31));
                if (line + k < kGranuleLines)
                    lines[line + k] = v;
            }
        }
    }
    line = bigEnd;

    // Count1 quadruples up to the end of the channel's bits.
    const uint8_t* quad = s.count1TableSelect ? tables.count1B : tables.count1A;
    const int indexBits = s.count1TableSelect ? 4 : 6;
    int lastStart = -1;
    while (base + pos < endBit && line < kGranuleLines) {
        const int index = static_cast<int>(SpectrumBits::Peek(bytes, pos) >> (32 - indexBits));
        const int flags = quad[2 * index];
        pos += quad[2 * index + 1];
        lastStart = line;
        // Each flagged value reads its sign bit and is g or -g; the others are +0 and read none.
        const uint32_t gBits = std::bit_cast<uint32_t>(g);
        for (int k = 0; k < 4; ++k) {
            const uint32_t flagged = uint32_t(flags >> (3 - k)) & 1u;
            const uint32_t negative = (SpectrumBits::Peek(bytes, pos) >> 31) & flagged;
            pos += int(flagged);
            const float v = std::bit_cast<float>((gBits & (0u - flagged)) ^ (negative << 31));
            if (line + k < kGranuleLines)
                lines[line + k] = v;
        }
        line += 4;
    }
    // The reader goes on at the channel's end bit (the next channel's scale factors), also when
    // the last quadruple ran past it: that quadruple is then not part of the spectrum. At the end
    // bit itself its loaded bits are the payload's, as a seek loads them, unless it had read past
    // what it loaded: then it only counts the bits read, as its reads did.
    if (base + pos > endBit && lastStart >= 0)
        line = lastStart;
    if (base + pos == endBit && r.count < 0)
        r.Skip(endBit - r.Position());
    else
        r.SeekTo(endBit);
    if (line > kGranuleLines)
        line = kGranuleLines;
    for (; line < kGranuleLines; ++line)
        lines[line] = 0.0f;
}

void ApplyScaleFactors(const Layer3Core& core, int channel, int granule, float* lines)
{
    const ChannelSideInfo& s = core.side[granule][channel];
    const uint8_t* sf = core.scaleFactors[channel];
    const float* gains = GetTables().gains;
    const int shift = s.scalefacScale;
    const int rate = core.stream.rateIndex;
    const uint16_t* longBounds = kLongBoundaries[rate];
    const uint8_t* shortBounds = kShortBoundaries[rate];
    const bool shortBlock = s.windowSwitching && s.blockType == 2;

    int longBandCount = kLongBands;
    int firstShort = 0;
    if (shortBlock) {
        longBandCount = s.mixedBlock ? (core.stream.lowRate ? 6 : 8) : 0;
        firstShort = s.mixedBlock ? 3 : 0;
    }
    for (int b = 0; b < longBandCount; ++b) {
        int f = sf[b] + (s.preflag ? kPretab[b] : 0);
        int j = 2 * (f << shift);
        if (j == 0)
            continue;
        MulFloatBuffer(lines + longBounds[b], gains[45 + j], longBounds[b + 1] - longBounds[b]);
    }
    if (!shortBlock)
        return;
    for (int b = firstShort; b < kShortBands; ++b) {
        int width = shortBounds[b + 1] - shortBounds[b];
        for (int w = 0; w < 3; ++w) {
            int f = sf[ShortScaleFactor(w, b)];
            int j = 2 * (f << shift) + 8 * s.subblockGain[w];
            if (j == 0)
                continue;
            MulFloatBuffer(lines + 3 * shortBounds[b] + w * width, gains[45 + j], width);
        }
    }
}

} // namespace zt::audio::core::layer3
