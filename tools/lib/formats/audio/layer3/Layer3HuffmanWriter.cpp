/*
 * Picks the cheapest Huffman coding for a quantised spectrum and writes the spectrum with it.
 * ChooseSpectrumCoding fixes the split between big values and count1, then the regions and tables,
 * and leaves its choices in the side information, from which WriteSpectrum derives the same line
 * ranges. Both share RegionEnds and Count1End, so the returned bit count matches what is written
 * only while these helpers serve both. PairBits and QuadBits likewise have to count just what
 * WritePair and WriteQuad emit.
 */
#include "formats/audio/layer3/Layer3HuffmanWriter.h"

#include "packages/audiocore/decoders/layer3/Layer3HuffmanCodes.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <algorithm>
#include <cstdlib>

namespace nrtools::layer3 {

namespace t = zt::audio::core::layer3;

namespace {

int Mag(int v) { return v < 0 ? -v : v; }

// Largest magnitude table t codes (0 for tables that code nothing).
int TableMax(int tn)
{
    const t::HuffmanCodeTable& h = t::kBigValueCodes[tn];
    if (!h.size)
        return 0;
    // With linbits the value 15 is an escape and the extra bits add 0 to 2^linbits - 1. For 4
    // linbits that gives 15 + 16 - 1 = 30.
    if (t::kLinbits[tn])
        return 15 + (1 << t::kLinbits[tn]) - 1;
    return h.size - 1;
}

// Cost of one pair without writing it: code length, linbits for each escaped value and a sign bit
// for each nonzero one. For (20, 0) with 4 linbits this is the length of code (15, 0) plus 4 plus
// 1. It clamps as WritePair does, so change the two together.
int PairBits(int tn, int x, int y)
{
    const t::HuffmanCodeTable& h = t::kBigValueCodes[tn];
    int ax = std::min(Mag(x), TableMax(tn)), ay = std::min(Mag(y), TableMax(tn));
    if (!h.size)
        return 0;
    int lb = t::kLinbits[tn];
    int cx = lb ? std::min(ax, 15) : ax, cy = lb ? std::min(ay, 15) : ay;
    int bits = h.lengths[cx * h.size + cy];
    if (lb && ax >= 15)
        bits += lb;
    if (lb && ay >= 15)
        bits += lb;
    return bits + (ax != 0) + (ay != 0);
}

// Packs four magnitudes into a 4-bit index with v on top: (1, 0, -1, 0) gives 8 + 2 = 10.
// Magnitudes above 1 would spill into neighbouring bits, so callers have to pass values in -1..1.
int QuadIndex(int v, int w, int x, int y) { return (Mag(v) << 3) | (Mag(w) << 2) | (Mag(x) << 1) | Mag(y); }

int QuadBits(int table, const int* q)
{
    int idx = QuadIndex(q[0], q[1], q[2], q[3]);
    return t::kCount1Codes[table].lengths[idx] + (q[0] != 0) + (q[1] != 0) + (q[2] != 0) + (q[3] != 0);
}

// Turns the side information into the exclusive end line of each of the three big-value regions.
void RegionEnds(const ChannelSideInfo& s, int rateIndex, int ends[3])
{
    const int bigEnd = std::min(2 * s.bigValues, 576);
    if (s.windowSwitching && s.blockType == 2) {
        // Short bands 0-2 of the three windows (72 lines at 8000 Hz, 36 elsewhere).
        ends[0] = 3 * t::kShortBoundaries[rateIndex][3];
        ends[1] = 576;
    } else if (s.windowSwitching) {
        // Start and stop blocks carry no region counts: 7 and 13 are implied.
        ends[0] = t::kLongBoundaries[rateIndex][8];
        ends[1] = 576;
    } else {
        // The stored counts are one less than the number of bands, hence + 1 and + 2. Counts 15
        // and 7 would give boundary 24, so the index is held to 22, the end of the last band.
        int b0 = std::min(s.region0Count + 1, 22);
        int b1 = std::min(s.region0Count + s.region1Count + 2, 22);
        ends[0] = t::kLongBoundaries[rateIndex][b0];
        ends[1] = t::kLongBoundaries[rateIndex][b1];
    }
    // Limiting the ends to the big values makes regions beyond them empty, so the ends never
    // decrease past bigEnd.
    ends[0] = std::min(ends[0], bigEnd);
    ends[1] = std::min(ends[1], bigEnd);
    ends[2] = bigEnd;
}

int Count1End(const int* q, int bigEnd)
{
    int last = 575;
    while (last >= bigEnd && q[last] == 0)
        --last;
    if (last < bigEnd)
        return bigEnd;
    return bigEnd + ((last - bigEnd) / 4 + 1) * 4;
}

} // namespace

void WritePair(BitWriter& out, int tn, int x, int y)
{
    const t::HuffmanCodeTable& h = t::kBigValueCodes[tn];
    if (!h.size)
        return;
    int lb = t::kLinbits[tn];
    int ax = std::min(Mag(x), TableMax(tn)), ay = std::min(Mag(y), TableMax(tn));
    int cx = lb ? std::min(ax, 15) : ax, cy = lb ? std::min(ay, 15) : ay;
    // The order is fixed by the bitstream: the code for both values, then linbits and sign of x,
    // then linbits and sign of y. A zero has no sign bit.
    out.Put(h.codes[cx * h.size + cy], h.lengths[cx * h.size + cy]);
    if (lb && ax >= 15)
        out.Put(ax - 15, lb);
    if (ax)
        out.Put(x < 0, 1);
    if (lb && ay >= 15)
        out.Put(ay - 15, lb);
    if (ay)
        out.Put(y < 0, 1);
}

void WriteQuad(BitWriter& out, int table, int v, int w, int x, int y)
{
    int idx = QuadIndex(v, w, x, y);
    out.Put(t::kCount1Codes[table].codes[idx], t::kCount1Codes[table].lengths[idx]);
    for (int s : {v, w, x, y})
        if (s)
            out.Put(s < 0, 1);
}

void WriteSpectrum(BitWriter& out, const int* q, const ChannelSideInfo& s, int rateIndex)
{
    int ends[3];
    RegionEnds(s, rateIndex, ends);
    int line = 0;
    for (int r = 0; r < 3; ++r)
        for (; line < ends[r]; line += 2)
            WritePair(out, s.tableSelect[r], q[line], q[line + 1]);
    const int end = Count1End(q, ends[2]);
    // The second condition keeps the last quadruple inside the 576 lines when the caller's
    // bigValues leaves a remainder that is not a multiple of four.
    for (line = ends[2]; line < end && line + 4 <= 576; line += 4)
        WriteQuad(out, s.count1TableSelect, std::clamp(q[line], -1, 1), std::clamp(q[line + 1], -1, 1),
                  std::clamp(q[line + 2], -1, 1), std::clamp(q[line + 3], -1, 1));
}

int ChooseSpectrumCoding(const int* q, ChannelSideInfo& s, int rateIndex)
{
    // Count1 holds the trailing quadruples of values -1..1; big values the rest, in pairs.
    int last = 575;
    while (last >= 0 && q[last] == 0)
        --last;
    // Rounds up to a whole pair: last = 4 and last = 5 both give 6, and an all-zero spectrum (last
    // = -1) gives 0.
    int bigEnd = (last + 2) & ~1; // lines 0 .. bigEnd - 1
    while (bigEnd >= 4) {
        bool small = true;
        for (int i = bigEnd - 4; i < bigEnd; ++i)
            small = small && Mag(q[i]) <= 1;
        if (!small)
            break;
        bigEnd -= 4;
    }
    // Keep the count1 part on a quadruple grid that ends within the granule.
    if ((576 - bigEnd) % 4)
        bigEnd += 2;
    bigEnd = std::min(bigEnd, 576);
    s.bigValues = static_cast<uint16_t>(bigEnd / 2);

    // Running bit costs of every table over the pairs, so each region split costs a lookup.
    static thread_local int prefix[32][289];
    const int pairs = bigEnd / 2;
    for (int tn = 0; tn < 32; ++tn) {
        prefix[tn][0] = 0;
        for (int p = 0; p < pairs; ++p)
            prefix[tn][p + 1] = prefix[tn][p] + PairBits(tn, q[2 * p], q[2 * p + 1]);
    }
    auto best = [&](int from, int to, int& bits) {
        int max = 0;
        for (int i = from; i < to; ++i)
            max = std::max(max, Mag(q[i]));
        // An all-zero or empty region takes table 0, which costs no bits.
        if (max == 0) {
            bits = 0;
            return 0;
        }
        int chosen = -1;
        bits = 1 << 30;
        for (int tn = 1; tn < 32; ++tn) {
            // A table that is too small would clamp values, so its cheaper cost must not be
            // compared.
            if (TableMax(tn) < max)
                continue;
            int b = prefix[tn][to / 2] - prefix[tn][from / 2];
            if (b < bits) {
                bits = b;
                chosen = tn;
            }
        }
        return chosen;
    };
    int bestBits = 1 << 30;
    ChannelSideInfo bestSide = s;
    // Window-switched blocks have implied region ends, so the loops run once and only the tables
    // are chosen.
    const int r0Max = s.windowSwitching ? 0 : 15;
    const int r1Max = s.windowSwitching ? 0 : 7;
    for (int r0 = 0; r0 <= r0Max; ++r0) {
        for (int r1 = 0; r1 <= r1Max; ++r1) {
            ChannelSideInfo c = s;
            if (!s.windowSwitching) {
                c.region0Count = static_cast<uint8_t>(r0);
                c.region1Count = static_cast<uint8_t>(r1);
            }
            int ends[3];
            RegionEnds(c, rateIndex, ends);
            int bits = 0, from = 0;
            const int regions = s.windowSwitching ? 2 : 3;
            for (int r = 0; r < regions; ++r) {
                int to = (s.windowSwitching && r == 1) ? ends[2] : ends[r];
                int b;
                c.tableSelect[r] = static_cast<uint8_t>(best(from, to, b));
                bits += b;
                from = to;
            }
            if (s.windowSwitching)
                c.tableSelect[2] = 0;
            // The strict comparison keeps the first of equally cheap splits.
            if (bits < bestBits) {
                bestBits = bits;
                bestSide = c;
            }
        }
    }
    s = bestSide;
    int end = Count1End(q, bigEnd);
    int bitsA = 0, bitsB = 0;
    for (int line = bigEnd; line < end; line += 4) {
        bitsA += QuadBits(0, q + line);
        bitsB += QuadBits(1, q + line);
    }
    // Table A wins a tie.
    s.count1TableSelect = bitsB < bitsA;
    return bestBits + std::min(bitsA, bitsB);
}

} // namespace nrtools::layer3
