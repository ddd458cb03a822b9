#include "packages/audiocore/decoders/layer3/Layer3Huffman.h"

#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/layer3/Layer3HuffmanCodes.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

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

struct Tables {
    std::vector<int16_t> lookups[32];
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
            if (base == i)
                lookups[i] = BuildLookup(t);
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

// Reads one Huffman-coded value with the table's lookup.
int ReadValue(BitReader& r, const int16_t* table, int endBit)
{
    r.FillBounded(endBit);
    int e = table[r.Peek(8)];
    if (e >= 0) {
        r.Skip(e >> 8);
        return e & 0xFF;
    }
    r.Skip(8);
    int pos = -e;
    for (int guard = 0; guard < 32; ++guard) {
        e = table[pos];
        if (e >= 0)
            return e;
        if (r.count < 1)
            r.FillBounded(endBit);
        int bit = static_cast<int>(r.Peek(1));
        r.Skip(1);
        pos = bit ? pos + 1 - e : pos + 1;
    }
    return 0;
}

uint32_t ReadBits(BitReader& r, int n, int endBit)
{
    if (r.count < n)
        r.FillBounded(endBit);
    uint32_t v = r.Peek(n);
    r.Skip(n);
    return v;
}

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

void HuffmanDecode(Layer3Core& core, int channel, int granule, float* lines, int p0)
{
    const ChannelSideInfo& s = core.side[granule][channel];
    BitReader& r = core.reader;
    const Tables& tables = GetTables();
    const uint16_t* longBounds = kLongBoundaries[core.stream.rateIndex];
    const int endBit = p0 + s.part23Length;
    const float g = tables.gains[255 - s.globalGain];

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
        const int linbits = kLinbits[tableNumber];
        if (!table) {
            for (; line < ends[region]; ++line)
                lines[line] = 0.0f;
            continue;
        }
        for (; line < ends[region]; line += 2) {
            int value = ReadValue(r, table, endBit);
            int xy[2] = {value >> 4, value & 15};
            for (int k = 0; k < 2; ++k) {
                int x = xy[k];
                if (x == 15 && linbits)
                    x += static_cast<int>(ReadBits(r, linbits, endBit));
                float v = 0.0f;
                if (x) {
                    v = ReadBits(r, 1, endBit) ? -g : g;
                    v *= Pow43From(tables, x);
                }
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
    while (r.Position() < endBit && line < kGranuleLines) {
        r.FillBounded(endBit);
        int index = static_cast<int>(r.Peek(indexBits));
        int flags = quad[2 * index];
        r.Skip(quad[2 * index + 1]);
        lastStart = line;
        for (int k = 0; k < 4; ++k) {
            float v = 0.0f;
            if (flags & (8 >> k))
                v = ReadBits(r, 1, endBit) ? -g : g;
            if (line + k < kGranuleLines)
                lines[line + k] = v;
        }
        line += 4;
    }
    if (r.Position() > endBit) {
        // The last quadruple ran past the channel's bits: it is not part of the spectrum.
        r.SeekTo(endBit);
        if (lastStart >= 0) {
            line = lastStart;
        }
    } else if (r.Position() < endBit) {
        r.SeekTo(endBit);
    }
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
