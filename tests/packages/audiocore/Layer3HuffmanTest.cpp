// Huffman decoding and requantisation of granule spectra, against spectra coded by the tools'
// Huffman writer.
#include "formats/audio/layer3/Layer3HuffmanWriter.h"
#include "formats/audio/layer3/Layer3PayloadWriter.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/Layer3Huffman.h"
#include "packages/audiocore/decoders/layer3/Layer3HuffmanCodes.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace l3 = zt::audio::core::layer3;
using namespace nrtools::layer3;

namespace {

struct Decoded {
    float lines[2][576 + 8];
    int endPosition[2];
    int p0[2];
};

// Reads the payload's side information and decodes each channel's spectrum; guard values after
// line 575 show any write past the granule.
Decoded DecodeSpectra(const std::vector<uint8_t>& bytes, bool scale = false)
{
    Decoded d;
    for (auto& ch : d.lines)
        for (float& v : ch)
            v = 12345.0f;
    l3::Layer3Core core;
    l3::GranuleHead head;
    core.ReadGranuleHead(bytes.data(), bytes.size(), head);
    for (int ch = 0; ch < core.stream.channels; ++ch) {
        d.p0[ch] = core.reader.Position();
        core.ReadScaleFactors(ch, head.granule);
        l3::HuffmanDecode(core, ch, head.granule, d.lines[ch], d.p0[ch]);
        if (scale)
            l3::ApplyScaleFactors(core, ch, head.granule, d.lines[ch]);
        d.endPosition[ch] = core.reader.Position();
    }
    return d;
}

GranulePayload MonoPayload(int globalGain)
{
    GranulePayload p;
    p.header = StreamHeaderByte(3, 0, 3, 0);
    p.channels[0].side.globalGain = static_cast<uint8_t>(globalGain);
    return p;
}

TEST(Layer3Huffman, GlobalGain210GivesUnitLinesAndX32TheCubic)
{
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.bigValues = 2;
    s.tableSelect[0] = 24; // linbits 4: 32 = 15 + 17 needs 5 bits, so table 25
    s.tableSelect[0] = 25;
    s.region0Count = 15;
    WritePair(p.channels[0].huffman, 25, 1, -1);
    WritePair(p.channels[0].huffman, 25, 32, -32);
    Decoded d = DecodeSpectra(WriteGranulePayload(p));
    EXPECT_FLOAT_EQ(d.lines[0][0], 1.0f);
    EXPECT_FLOAT_EQ(d.lines[0][1], -1.0f);
    EXPECT_NEAR(d.lines[0][2], 101.59f, 0.01f);
    EXPECT_NEAR(d.lines[0][3], -101.59f, 0.01f);
    for (int i = 4; i < 576; ++i)
        ASSERT_EQ(d.lines[0][i], 0.0f);
    EXPECT_EQ(d.lines[0][576], 12345.0f);
}

TEST(Layer3Huffman, LinbitsExtendTheEscapeValue)
{
    struct Case {
        int table, x;
    };
    // Table 24 (linbits 4) with extension 1111 gives 30; table 31 (linbits 13) 8191 gives 8206.
    for (Case c : {Case{24, 30}, Case{31, 8206}, Case{16, 16}, Case{23, 15}}) {
        GranulePayload p = MonoPayload(210);
        ChannelSideInfo& s = p.channels[0].side;
        s.bigValues = 1;
        s.tableSelect[0] = static_cast<uint8_t>(c.table);
        s.region0Count = 15;
        WritePair(p.channels[0].huffman, c.table, c.x, 0);
        Decoded d = DecodeSpectra(WriteGranulePayload(p));
        EXPECT_FLOAT_EQ(d.lines[0][0], l3::Pow43(c.x)) << c.table;
        EXPECT_NEAR(d.lines[0][0], std::pow(c.x, 4.0 / 3.0), std::pow(c.x, 4.0 / 3.0) * 1e-4);
    }
}

TEST(Layer3Huffman, PowerStaysCloseToTheExactCurve)
{
    // The per-octave cubics are within 0.03 % of x^(4/3).
    for (int x = 0; x < 8207; ++x) {
        double want = std::pow(static_cast<double>(x), 4.0 / 3.0);
        ASSERT_NEAR(l3::Pow43(x), want, want * 3e-4 + 1e-6) << x;
    }
}

// Every table number decodes what the writer codes with it.
TEST(Layer3Huffman, EveryTableRoundTrips)
{
    std::mt19937 rng(7);
    for (int tn = 0; tn < 32; ++tn) {
        const l3::HuffmanCodeTable& h = l3::kBigValueCodes[tn];
        int max = !h.size ? 0 : l3::kLinbits[tn] ? 15 + (1 << l3::kLinbits[tn]) - 1 : h.size - 1;
        GranulePayload p = MonoPayload(210);
        ChannelSideInfo& s = p.channels[0].side;
        // 60 pairs keep even table 31's codes within part2_3_length's 12 bits.
        s.bigValues = 60;
        s.region0Count = 15;
        s.region1Count = 7;
        s.tableSelect[0] = s.tableSelect[1] = s.tableSelect[2] = static_cast<uint8_t>(tn);
        int q[576] = {};
        for (int i = 0; i < 120; ++i) {
            int m = max ? static_cast<int>(rng() % (max + 1)) : 0;
            if (max > 40 && rng() % 2)
                m = static_cast<int>(rng() % 20); // the small codes too
            q[i] = (rng() & 1) ? -m : m;
        }
        WriteSpectrum(p.channels[0].huffman, q, s, 0);
        Decoded d = DecodeSpectra(WriteGranulePayload(p));
        for (int i = 0; i < 576; ++i) {
            float want = q[i] < 0 ? -l3::Pow43(-q[i]) : l3::Pow43(q[i]);
            ASSERT_EQ(d.lines[0][i], want) << "table " << tn << " line " << i;
        }
        EXPECT_EQ(d.endPosition[0] - d.p0[0], static_cast<int>(p.channels[0].huffman.Bits()));
    }
}

TEST(Layer3Huffman, ChosenCodingRoundTripsSpectraOfEveryShape)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 60; ++trial) {
        GranulePayload p = MonoPayload(200 + trial % 20);
        ChannelSideInfo& s = p.channels[0].side;
        int kind = trial % 4; // long, start, short, mixed
        s.windowSwitching = kind != 0;
        s.blockType = kind == 1 ? 1 : kind >= 2 ? 2 : 0;
        s.mixedBlock = kind == 3;
        int q[576] = {};
        int extent = static_cast<int>(rng() % 577);
        for (int i = 0; i < extent; ++i) {
            int scale = i < 20 ? 400 : i < 150 ? 20 : 2;
            int m = static_cast<int>(rng() % scale);
            q[i] = (rng() & 1) ? -m : m;
        }
        ASSERT_LT(ChooseSpectrumCoding(q, s, trial % 9), 4000);
        WriteSpectrum(p.channels[0].huffman, q, s, trial % 9);
        const int rate = trial % 9;
        p.header = StreamHeaderByte(rate < 3 ? 3 : rate < 6 ? 2 : 0, rate % 3, 3, 0);
        Decoded d = DecodeSpectra(WriteGranulePayload(p));
        const float g = std::pow(2.0f, (s.globalGain - 210) / 4.0f);
        for (int i = 0; i < 576; ++i) {
            float want = (q[i] < 0 ? -l3::Pow43(-q[i]) : l3::Pow43(q[i])) * g;
            ASSERT_NEAR(d.lines[0][i], want, std::fabs(want) * 1e-6f) << trial << " " << i;
        }
    }
}

TEST(Layer3Huffman, BigValuesZeroLeavesEverythingToCount1)
{
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.count1TableSelect = 0;
    WriteQuad(p.channels[0].huffman, 0, 1, 0, -1, 1);
    WriteQuad(p.channels[0].huffman, 0, 0, 0, 0, 1);
    Decoded d = DecodeSpectra(WriteGranulePayload(p));
    const float want[8] = {1, 0, -1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.lines[0][i], want[i]);
    for (int i = 8; i < 576; ++i)
        ASSERT_EQ(d.lines[0][i], 0.0f);
}

TEST(Layer3Huffman, Count1QuadrupleRunningPastTheEndIsDropped)
{
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.count1TableSelect = 1; // table B: 4-bit codes
    WriteQuad(p.channels[0].huffman, 1, 1, 1, 0, 0); // 4 + 2 bits
    WriteQuad(p.channels[0].huffman, 1, 0, 1, 1, 0); // 4 + 2 bits, the last 2 past the end
    p.channels[0].side.part23Length = 10;
    p.channels[0].keepPart23Length = true;
    Decoded d = DecodeSpectra(WriteGranulePayload(p));
    EXPECT_EQ(d.endPosition[0], d.p0[0] + 10);
    EXPECT_EQ(d.lines[0][0], 1.0f);
    EXPECT_EQ(d.lines[0][1], 1.0f);
    for (int i = 2; i < 576; ++i)
        ASSERT_EQ(d.lines[0][i], 0.0f) << i;
}

TEST(Layer3Huffman, HuffmanReadsStopAtTheChannelsBits)
{
    // The second channel's bits follow the first's; a first channel claiming big values past
    // its own bits reads zeros, never the second channel's data.
    GranulePayload p;
    p.header = StreamHeaderByte(3, 0, 0, 0);
    for (int ch = 0; ch < 2; ++ch) {
        p.channels[ch].side.globalGain = 210;
        p.channels[ch].side.bigValues = 1;
        p.channels[ch].side.tableSelect[0] = 15;
        p.channels[ch].side.region0Count = 15;
        WritePair(p.channels[ch].huffman, 15, 3, 4);
    }
    p.channels[0].side.bigValues = 200; // claims far more than it carries
    Decoded d = DecodeSpectra(WriteGranulePayload(p));
    EXPECT_EQ(d.lines[1][0], l3::Pow43(3));
    EXPECT_EQ(d.lines[1][1], l3::Pow43(4));
    EXPECT_EQ(d.endPosition[0], d.p0[1]);
}

TEST(Layer3Huffman, BigValuesAbove288StopAtTheLastLine)
{
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.bigValues = 511;
    s.tableSelect[0] = s.tableSelect[1] = s.tableSelect[2] = 1;
    s.region0Count = 15;
    s.region1Count = 7; // region boundary index 24: past the band table's end
    for (int i = 0; i < 300; ++i)
        WritePair(p.channels[0].huffman, 1, 1, 1);
    Decoded d = DecodeSpectra(WriteGranulePayload(p));
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(std::fabs(d.lines[0][i]), 1.0f) << i;
    for (int i = 576; i < 584; ++i)
        EXPECT_EQ(d.lines[0][i], 12345.0f);
}

// A region whose table codes nothing (0, 4, 14) reads no bits and zeroes its lines: with
// big_values above 288 those lines too end at line 575.
TEST(Layer3Huffman, NullTableRegionsStopAtTheLastLineToo)
{
    struct Case {
        uint8_t tables[3];
        uint8_t region0Count, region1Count;
        int coded; // lines coded with table 1 before the null regions
    } cases[] = {
        {{0, 0, 0}, 15, 7, 0},
        {{4, 14, 0}, 3, 3, 0},
        {{1, 1, 0}, 3, 3, 36}, // regions end at lines 16 and 36; region 2 is null to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coded);
        GranulePayload p = MonoPayload(210);
        ChannelSideInfo& s = p.channels[0].side;
        s.bigValues = 511;
        for (int r = 0; r < 3; ++r)
            s.tableSelect[r] = c.tables[r];
        s.region0Count = c.region0Count;
        s.region1Count = c.region1Count;
        for (int i = 0; i < c.coded; i += 2)
            WritePair(p.channels[0].huffman, 1, 1, -1);
        Decoded d = DecodeSpectra(WriteGranulePayload(p));
        for (int i = 0; i < 576; ++i)
            ASSERT_EQ(d.lines[0][i], i < c.coded ? (i % 2 ? -1.0f : 1.0f) : 0.0f) << i;
        for (int i = 576; i < 584; ++i)
            EXPECT_EQ(d.lines[0][i], 12345.0f);
        EXPECT_EQ(d.endPosition[0] - d.p0[0], static_cast<int>(p.channels[0].huffman.Bits()));
    }
}

TEST(Layer3Huffman, Count1QuadrupleAtLine574WritesOnlyTheGranulesLines)
{
    // Big values end at line 574: the quadruple that follows covers lines 574-577, of which only
    // two belong to the granule.
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.bigValues = 287;
    s.tableSelect[0] = s.tableSelect[1] = s.tableSelect[2] = 1;
    s.region0Count = 15;
    s.region1Count = 7;
    for (int i = 0; i < 287; ++i)
        WritePair(p.channels[0].huffman, 1, 0, 0);
    WriteQuad(p.channels[0].huffman, 0, 1, -1, 1, 1);
    Decoded d = DecodeSpectra(WriteGranulePayload(p));
    EXPECT_EQ(d.lines[0][574], 1.0f);
    EXPECT_EQ(d.lines[0][575], -1.0f);
    for (int i = 576; i < 584; ++i)
        EXPECT_EQ(d.lines[0][i], 12345.0f);
}

TEST(Layer3Huffman, ScaleFactorsScaleTheirBands)
{
    // Long block at 44.1 kHz: band 2 (lines 8-11) scale factor 3, scalefac_scale 1, preflag on
    // (band 11 gets pretab 1): factors 2^(-3), 2^(-1) for band 11.
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.scalefacCompress = 15;
    s.scalefacScale = 1;
    s.preflag = 1;
    p.channels[0].scaleFactors[2] = 3;
    s.bigValues = 288;
    s.tableSelect[0] = s.tableSelect[1] = s.tableSelect[2] = 1;
    s.region0Count = 15;
    s.region1Count = 7;
    for (int i = 0; i < 288; ++i)
        WritePair(p.channels[0].huffman, 1, 1, 1);
    Decoded d = DecodeSpectra(WriteGranulePayload(p), true);
    for (int i = 0; i < 576; ++i) {
        int band = 0;
        while (l3::kLongBoundaries[0][band + 1] <= i)
            ++band;
        int f = (band == 2 ? 3 : 0) + l3::kPretab[band];
        ASSERT_FLOAT_EQ(d.lines[0][i], std::pow(2.0f, -static_cast<float>(f))) << i;
    }
}

TEST(Layer3Huffman, ShortBlockScaleFactorsAndSubblockGainsScaleEachWindow)
{
    GranulePayload p = MonoPayload(210);
    ChannelSideInfo& s = p.channels[0].side;
    s.windowSwitching = 1;
    s.blockType = 2;
    s.subblockGain[1] = 1;
    s.scalefacCompress = 15;
    p.channels[0].scaleFactors[l3::ShortScaleFactor(2, 4)] = 2; // band 4, window 2
    s.bigValues = 288;
    s.tableSelect[0] = s.tableSelect[1] = 1;
    for (int i = 0; i < 288; ++i)
        WritePair(p.channels[0].huffman, 1, 1, 1);
    Decoded d = DecodeSpectra(WriteGranulePayload(p), true);
    const uint8_t* sb = l3::kShortBoundaries[0];
    for (int b = 0; b < 13; ++b) {
        int width = sb[b + 1] - sb[b];
        for (int w = 0; w < 3; ++w) {
            // 2^(-(f + 4 * subblock_gain) / 2)
            int f = (b == 4 && w == 2 ? 2 : 0) + (w == 1 ? 4 : 0);
            float want = std::pow(2.0f, -f / 2.0f);
            for (int i = 0; i < width; ++i)
                ASSERT_FLOAT_EQ(d.lines[0][3 * sb[b] + w * width + i], want) << b << " " << w;
        }
    }
}

// With short blocks region 0 holds short bands 0-2 of the three windows, ending at three times
// the first line of short band 3: line 72 at 8000 Hz (bands of 8 lines), line 36 at every other
// rate. A spectrum whose region-0 table cannot code the values past that line shows the end.
TEST(Layer3Huffman, ShortBlockRegionZeroEndsAtThreeTimesShortBandThree)
{
    struct Rate {
        int version, index, rateIndex, regionEnd;
    } rates[] = {{3, 0, 0, 36}, {3, 1, 1, 36}, {3, 2, 2, 36}, {2, 0, 3, 36}, {2, 1, 4, 36},
                 {2, 2, 5, 36}, {0, 0, 6, 36}, {0, 1, 7, 36}, {0, 2, 8, 72}};
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.rateIndex);
        ASSERT_EQ(3 * l3::kShortBoundaries[r.rateIndex][3], r.regionEnd);
        GranulePayload p;
        p.header = StreamHeaderByte(r.version, r.index, 3, 0);
        ChannelSideInfo& s = p.channels[0].side;
        s.globalGain = 210;
        s.windowSwitching = 1;
        s.blockType = 2;
        s.bigValues = 60;
        s.tableSelect[0] = 1;  // values up to 1
        s.tableSelect[1] = 15; // values up to 15
        int q[576] = {};
        for (int i = 0; i < 120; ++i)
            q[i] = i < r.regionEnd ? (i % 3 ? 1 : -1) : (i % 2 ? 7 : -9);
        WriteSpectrum(p.channels[0].huffman, q, s, r.rateIndex);
        Decoded d = DecodeSpectra(WriteGranulePayload(p));
        for (int i = 0; i < 576; ++i) {
            const float want = q[i] < 0 ? -l3::Pow43(-q[i]) : l3::Pow43(q[i]);
            ASSERT_EQ(d.lines[0][i], want) << "line " << i;
        }
        EXPECT_EQ(d.endPosition[0] - d.p0[0], static_cast<int>(p.channels[0].huffman.Bits()));
    }
}

} // namespace

namespace {

// The spectrum decoding done the plain way, with the payload's bit reader: a bounded fill before
// every code, the count1 index and every bit read, one tree step a bit.
void PlainHuffmanDecode(l3::Layer3Core& core, int channel, int granule, float* lines, int p0)
{
    const l3::ChannelSideInfo& s = core.side[granule][channel];
    l3::BitReader& r = core.reader;
    const int endBit = p0 + s.part23Length;
    const float g = l3::GainTable()[255 - s.globalGain];
    auto readBits = [&](int n) {
        if (r.count < n)
            r.FillBounded(endBit);
        const uint32_t v = r.Peek(n);
        r.Skip(n);
        return v;
    };
    auto readValue = [&](const int16_t* table) {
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
            const int bit = static_cast<int>(r.Peek(1));
            r.Skip(1);
            pos = bit ? pos + 1 - e : pos + 1;
        }
        return 0;
    };
    const uint16_t* longBounds = l3::kLongBoundaries[core.stream.rateIndex];
    const int bigEnd = std::min(2 * s.bigValues, l3::kGranuleLines);
    int region0, region1;
    if (s.windowSwitching && s.blockType == 2) {
        region0 = 3 * l3::kShortBoundaries[core.stream.rateIndex][3];
        region1 = l3::kGranuleLines;
    } else {
        region0 = longBounds[std::min(s.region0Count + 1, l3::kLongBands)];
        region1 = longBounds[std::min(s.region0Count + s.region1Count + 2, l3::kLongBands)];
    }
    const int ends[3] = {std::min(region0, bigEnd), std::min(region1, bigEnd), bigEnd};
    int line = 0;
    for (int region = 0; region < 3; ++region) {
        const int tn = s.tableSelect[region] & 31;
        const int16_t* table = l3::BigValueTableSet()[tn].table;
        for (; line < ends[region]; line += table ? 2 : 1) {
            if (!table) {
                lines[line] = 0.0f;
                continue;
            }
            const int value = readValue(table);
            const int xy[2] = {value >> 4, value & 15};
            for (int k = 0; k < 2; ++k) {
                int x = xy[k];
                if (x == 15 && l3::kLinbits[tn])
                    x += static_cast<int>(readBits(l3::kLinbits[tn]));
                float v = 0.0f;
                if (x)
                    v = (readBits(1) ? -g : g) * l3::Pow43(x);
                if (line + k < l3::kGranuleLines)
                    lines[line + k] = v;
            }
        }
    }
    line = bigEnd;
    const uint8_t* quad = s.count1TableSelect ? l3::Count1TableB() : l3::Count1TableA();
    const int indexBits = s.count1TableSelect ? 4 : 6;
    int lastStart = -1;
    while (r.Position() < endBit && line < l3::kGranuleLines) {
        r.FillBounded(endBit);
        const int index = static_cast<int>(r.Peek(indexBits));
        r.Skip(quad[2 * index + 1]);
        lastStart = line;
        for (int k = 0; k < 4; ++k) {
            float v = 0.0f;
            if (quad[2 * index] & (8 >> k))
                v = readBits(1) ? -g : g;
            if (line + k < l3::kGranuleLines)
                lines[line + k] = v;
        }
        line += 4;
    }
    if (r.Position() > endBit) {
        r.SeekTo(endBit);
        if (lastStart >= 0)
            line = lastStart;
    } else if (r.Position() < endBit) {
        r.SeekTo(endBit);
    }
    for (line = std::min(line, l3::kGranuleLines); line < l3::kGranuleLines; ++line)
        lines[line] = 0.0f;
}

} // namespace

// Random side information over random bytes, the reader left in every kind of state by the scale
// factors (any number of bits loaded, bytes loaded past the channel's end, more bits read than
// loaded, a payload shorter than the channel claims, an empty one): the decoded lines are the
// plain decoding's bit for bit, and the reader goes on at the same place with the same bits.
TEST(Layer3Huffman, SpectrumDecodingReadsTheBitsThePlainReaderDoes)
{
    std::mt19937 rng(4043);
    for (int trial = 0; trial < 4000; ++trial) {
        std::vector<uint8_t> payload(rng() % 8 == 0 ? rng() % 4 : rng() % 700);
        for (uint8_t& b : payload)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
        l3::Layer3Core plain(1), fast(1);
        l3::ChannelSideInfo s{};
        s.part23Length = static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 64 : rng() % 4096);
        s.bigValues = static_cast<uint16_t>(rng() % 300);
        s.globalGain = static_cast<uint8_t>(rng());
        s.windowSwitching = static_cast<uint8_t>(rng() % 2);
        s.blockType = static_cast<uint8_t>(rng() % 4);
        for (uint8_t& t : s.tableSelect)
            t = static_cast<uint8_t>(rng() % 32);
        s.region0Count = static_cast<uint8_t>(rng() % 16);
        s.region1Count = static_cast<uint8_t>(rng() % 8);
        s.count1TableSelect = static_cast<uint8_t>(rng() % 2);
        const int start = static_cast<int>(rng() % (8 * payload.size() + 16));
        const int scaleBits = static_cast<int>(rng() % 80);
        const int state = static_cast<int>(rng() % 4);
        const uint8_t rate = static_cast<uint8_t>(rng() % 9);
        for (l3::Layer3Core* core : {&plain, &fast}) {
            core->stream.rateIndex = rate;
            core->side[0][0] = s;
            core->reader.Reset(payload.data(), payload.size());
            core->reader.SeekTo(start);
        }
        const int p0 = plain.reader.Position();
        // The scale factors' reads: whole reads, a last one that loads past the end, or more
        // bits skipped than loaded.
        std::mt19937 reads(static_cast<uint32_t>(trial));
        for (l3::Layer3Core* core : {&plain, &fast}) {
            reads.seed(static_cast<uint32_t>(trial));
            for (int left = scaleBits; left > 0;) {
                const int n = std::min(left, 1 + static_cast<int>(reads() % 25));
                core->reader.Read(n);
                left -= n;
            }
            if (state == 1)
                core->reader.Fill(25);
            else if (state == 2)
                core->reader.Skip(core->reader.count + 1 + static_cast<int>(reads() % 9));
        }
        float want[576 + 4], got[576 + 4];
        for (int i = 0; i < 580; ++i)
            want[i] = got[i] = 777.0f;
        PlainHuffmanDecode(plain, 0, 0, want, p0);
        l3::HuffmanDecode(fast, 0, 0, got, p0);
        ASSERT_EQ(0, std::memcmp(want, got, sizeof(want))) << "trial " << trial;
        ASSERT_EQ(plain.reader.Position(), fast.reader.Position()) << "trial " << trial;
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(plain.reader.Read(24), fast.reader.Read(24)) << "trial " << trial << " read " << k;
    }
}
