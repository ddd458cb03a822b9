// Granule payload layout: stream header byte, side information and scale factors, written by the
// tools' payload writer and read back by a layer-3 core.
#include "formats/audio/layer3/Layer3PayloadWriter.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <gtest/gtest.h>

#include <random>

namespace l3 = zt::audio::core::layer3;
using namespace nrtools::layer3;

namespace {

// Builds granule payloads in memory with the tools' writer, reads them back with a `Layer3Core`
// and compares every length, field and value that survives the trip. Control runs in a fixed
// order: `ReadGranuleHead` parses the header and side information and leaves the bit reader at the
// main data, then `ReadScaleFactors` is called channel by channel. Each channel's `part23Length`
// says where the next one starts. A core keeps its scale factors between granules, so most tests
// take a new core for each payload, while the group selection test feeds two granules to one core.
// The last tests drive the bit reader itself past the end of its data.
TEST(Layer3Bitstream, StreamHeaderSelectsRateChannelsAndValidity)
{
    struct Case {
        int version, rate, mode;
        int rateHz; // 0: invalid
        int channels;
        bool lowRate;
    };
    // Mode 3 is mono and every other mode stereo; rate 3 and version 1 are the reserved values
    // that make a header invalid. Channels and the low rate flag are still checked for those rows,
    // so the parser has to fill them in even when it reports the header as invalid.
    const Case cases[] = {
        {3, 0, 0, 44100, 2, false}, {3, 1, 3, 48000, 1, false}, {3, 2, 1, 32000, 2, false},
        {2, 0, 2, 22050, 2, true},  {2, 1, 3, 24000, 1, true},  {2, 2, 0, 16000, 2, true},
        {0, 0, 0, 11025, 2, true},  {0, 1, 0, 12000, 2, true},  {0, 2, 3, 8000, 1, true},
        {0, 3, 0, 0, 2, true},      {3, 3, 0, 0, 2, false},     {1, 0, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        l3::StreamParams p = l3::ParseStreamHeader(StreamHeaderByte(c.version, c.rate, c.mode, 3));
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.rate);
        EXPECT_EQ(p.valid != 0, c.rateHz != 0);
        // The rate is looked up only for a valid header, as a reserved rate has no entry to
        // compare with.
        if (c.rateHz) {
            EXPECT_EQ(l3::kSampleRates[p.rateIndex], c.rateHz);
        }
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_EQ(p.lowRate != 0, c.lowRate);
        EXPECT_EQ(p.modeExtension, 3);
        // This follows the low bit of the version, unlike the low rate flag, which is clear for
        // version 3 alone. Reserved version 1 therefore has both set.
        EXPECT_EQ(p.mpeg1ScaleFactors != 0, c.version == 3 || c.version == 1);
    }
}

TEST(Layer3Bitstream, BandTablesEndAtTheGranule)
{
    // The 22 long bands need 23 boundaries and the 13 short ones 14. Short boundaries count the
    // lines of one window, so they end at 192, a third of 576. Strictly rising values mean that no
    // band is empty.
    for (int r = 0; r < l3::kRateCount; ++r) {
        EXPECT_EQ(l3::kLongBoundaries[r][22], 576);
        EXPECT_EQ(l3::kShortBoundaries[r][13], 192);
        for (int b = 0; b < 22; ++b)
            EXPECT_LT(l3::kLongBoundaries[r][b], l3::kLongBoundaries[r][b + 1]);
        for (int b = 0; b < 13; ++b)
            EXPECT_LT(l3::kShortBoundaries[r][b], l3::kShortBoundaries[r][b + 1]);
    }
}

// Random but valid side information of one channel for a block kind.
ChannelSideInfo RandomSide(std::mt19937& rng, bool lowRate, int blockType, bool mixed)
{
    // Fields not set below stay zero, which matters for those that a block kind does not carry.
    ChannelSideInfo s{};
    // Big values are counted in pairs of lines, so 288 is the most a granule of 576 lines can
    // hold.
    s.bigValues = rng() % 289;
    s.globalGain = rng() % 256;
    s.scalefacCompress = lowRate ? rng() % 512 : rng() % 16;
    s.windowSwitching = blockType != 0;
    s.blockType = blockType;
    s.mixedBlock = mixed;
    // A switched block carries only two table numbers, so the third stays 0 there.
    for (int r = 0; r < 3; ++r)
        s.tableSelect[r] = (blockType && r == 2) ? 0 : rng() % 32;
    // Subblock gains and region counts share the same 22 bits of side information: 2 + 1 + 2 * 5 +
    // 3 * 3 for a switched block, 3 * 5 + 4 + 3 for a normal one. Only one of the two sets can be
    // carried at a time.
    if (blockType)
        for (int w = 0; w < 3; ++w)
            s.subblockGain[w] = rng() % 8;
    else {
        s.region0Count = rng() % 16;
        s.region1Count = rng() % 8;
    }
    // Low rate side information has no preflag bit; the reader derives the flag from
    // `scalefacCompress`.
    s.preflag = lowRate ? 0 : rng() % 2;
    s.scalefacScale = rng() % 2;
    s.count1TableSelect = rng() % 2;
    return s;
}

TEST(Layer3Bitstream, SideInformationAndScaleFactorsRoundTrip)
{
    std::mt19937 rng(1234);
    struct Kind {
        int blockType;
        bool mixed;
    };
    const Kind kinds[] = {{0, false}, {1, false}, {2, false}, {2, true}, {3, false}};
    for (int version : {3, 2, 0}) {
        const bool lowRate = version != 3;
        for (const Kind& k : kinds) {
            for (int mode : {0, 1, 3}) {
                for (int trial = 0; trial < 8; ++trial) {
                    GranulePayload p;
                    // Rates stay within 0 to 2, because index 3 would make `ReadGranuleHead`
                    // refuse the payload.
                    p.header = StreamHeaderByte(version, trial % 3, mode, rng() % 4);
                    const int channels = mode == 3 ? 1 : 2;
                    for (int ch = 0; ch < channels; ++ch) {
                        p.channels[ch].side = RandomSide(rng, lowRate, k.blockType, k.mixed);
                        // Scale factors that fit any length: write the full range and let the
                        // reader's lengths decide; instead keep them within one bit so every
                        // length above 0 holds them, and leave zero-length fields at 0.
                        for (int e = 0; e < l3::kScaleFactorCount; ++e)
                            p.channels[ch].scaleFactors[e] = 0;
                        // These bits are never decoded as Huffman codes here. They only give the
                        // main data a known length behind the scale factors.
                        for (int i = 0; i < 100; ++i)
                            p.channels[ch].huffman.Put(rng() & 1, 1);
                    }
                    std::vector<uint8_t> bytes = WriteGranulePayload(p);
                    l3::Layer3Core core;
                    l3::GranuleHead head;
                    ASSERT_TRUE(core.ReadGranuleHead(bytes.data(), bytes.size(), head));
                    EXPECT_EQ(core.stream.channels, channels);
                    // Nine bits come before the channels' side information. A channel then takes
                    // 59 bits, or 63 at low rates, where `scalefacCompress` grows from 4 to 9 bits
                    // and the preflag bit goes. A stereo low rate head thus ends at 9 + 2 * 63 =
                    // 135.
                    EXPECT_EQ(core.reader.Position(), 9 + channels * (lowRate ? 63 : 59));
                    for (int ch = 0; ch < channels; ++ch) {
                        const ChannelSideInfo& want = p.channels[ch].side;
                        const ChannelSideInfo& got = core.side[0][ch];
                        const int p0 = core.reader.Position();
                        core.ReadScaleFactors(ch, 0);
                        // The main data of a channel is its scale factors plus 100 bits.
                        EXPECT_EQ(got.part23Length, core.reader.Position() - p0 + 100);
                        // Skips the 100 filler bits. Without this, the second channel's scale
                        // factors would be read from the first channel's Huffman data.
                        core.reader.SeekTo(p0 + got.part23Length);
                        EXPECT_EQ(got.bigValues, want.bigValues);
                        EXPECT_EQ(got.globalGain, want.globalGain);
                        EXPECT_EQ(got.scalefacCompress, want.scalefacCompress);
                        EXPECT_EQ(got.blockType, want.blockType);
                        EXPECT_EQ(got.mixedBlock, want.mixedBlock);
                        EXPECT_EQ(got.scalefacScale, want.scalefacScale);
                        EXPECT_EQ(got.count1TableSelect, want.count1TableSelect);
                        for (int r = 0; r < (k.blockType ? 2 : 3); ++r)
                            EXPECT_EQ(got.tableSelect[r], want.tableSelect[r]);
                        if (k.blockType) {
                            for (int w = 0; w < 3; ++w)
                                EXPECT_EQ(got.subblockGain[w], want.subblockGain[w]);
                            bool pureShort = k.blockType == 2 && !k.mixed;
                            // Switched blocks carry no region counts, so these are values the
                            // reader fills in itself: 8 and 12 for pure short blocks (8 and 13 at
                            // low rates), 7 and 13 for the others.
                            EXPECT_EQ(got.region0Count, pureShort ? 8 : 7);
                            EXPECT_EQ(got.region1Count, pureShort && !lowRate ? 12 : 13);
                        } else {
                            EXPECT_EQ(got.region0Count, want.region0Count);
                            EXPECT_EQ(got.region1Count, want.region1Count);
                        }
                        // At low rates a random `scalefacCompress` can turn the flag on in the
                        // reader, as 505 does, so it need not match the 0 that was written.
                        if (!lowRate) {
                            EXPECT_EQ(got.preflag, want.preflag);
                        }
                    }
                }
            }
        }
    }
}

// Fills every scale factor a channel carries with random values that fit its field, by reading
// the field lengths from a probe: a payload of all-ones scale factors read back gives each
// field's maximum.
void FillScaleFactors(std::mt19937& rng, GranulePayload& p, int ch)
{
    // The probe copies the header and side information, which decide the field lengths, so both
    // must be set before this function is called.
    GranulePayload probe = p;
    for (int e = 0; e < l3::kScaleFactorCount; ++e)
        probe.channels[ch].scaleFactors[e] = 0xFF;
    std::vector<uint8_t> bytes = WriteGranulePayload(probe);
    l3::Layer3Core core;
    l3::GranuleHead head;
    core.ReadGranuleHead(bytes.data(), bytes.size(), head);
    // The main data of the channels lies back to back, so earlier channels are stepped over by
    // their lengths before this one is read.
    for (int c = 0; c < ch; ++c) {
        int p0 = core.reader.Position();
        core.reader.SeekTo(p0 + core.side[head.granule][c].part23Length);
    }
    core.ReadScaleFactors(ch, head.granule);
    for (int e = 0; e < l3::kScaleFactorCount; ++e) {
        // An n-bit field of all ones reads as 2^n - 1. A 3-bit field gives 7, so the value is
        // drawn from 0 to 7. A field of no bits reads as 0 and its factor has to stay 0, or the
        // comparison after the round trip would fail.
        int max = core.scaleFactors[ch][e];
        p.channels[ch].scaleFactors[e] = max ? static_cast<uint8_t>(rng() % (max + 1)) : 0;
    }
}

TEST(Layer3Bitstream, ScaleFactorValuesRoundTripInEveryForm)
{
    std::mt19937 rng(99);
    for (int version : {3, 2}) {
        for (int kind = 0; kind < 3; ++kind) {
            // With mode 1, extension 1 switches intensity stereo on, and at low rates the second
            // channel then splits `scalefacCompress` into lengths by different rules.
            for (int modeExt : {0, 1}) {
                for (int trial = 0; trial < 10; ++trial) {
                    GranulePayload p;
                    p.header = StreamHeaderByte(version, 0, 1, modeExt);
                    for (int ch = 0; ch < 2; ++ch) {
                        ChannelSideInfo& s = p.channels[ch].side;
                        s.scalefacCompress = version == 3 ? rng() % 16 : rng() % 512;
                        s.windowSwitching = kind != 0;
                        s.blockType = kind ? 2 : 0;
                        s.mixedBlock = kind == 2;
                        FillScaleFactors(rng, p, ch);
                    }
                    std::vector<uint8_t> bytes = WriteGranulePayload(p);
                    l3::Layer3Core core;
                    l3::GranuleHead head;
                    ASSERT_TRUE(core.ReadGranuleHead(bytes.data(), bytes.size(), head));
                    for (int ch = 0; ch < 2; ++ch) {
                        // No seek is needed between the channels: without Huffman bits, the first
                        // one's main data ends with its scale factors.
                        core.ReadScaleFactors(ch, 0);
                        for (int e = 0; e < l3::kScaleFactorCount; ++e)
                            EXPECT_EQ(core.scaleFactors[ch][e], p.channels[ch].scaleFactors[e])
                                << "version " << version << " kind " << kind << " entry " << e;
                    }
                }
            }
        }
    }
}

TEST(Layer3Bitstream, GranuleOneKeepsSelectedGroupsOfGranuleZero)
{
    GranulePayload g0;
    g0.header = StreamHeaderByte(3, 0, 0, 0);
    for (int ch = 0; ch < 2; ++ch) {
        g0.channels[ch].side.scalefacCompress = 15; // slen 4 and 3
        // The values fit their fields: up to 10 in the 4-bit bands 0 to 10, and at most 7 in the
        // 3-bit bands above, where band 11 gets 3 and band 20 gets 4.
        for (int b = 0; b < 21; ++b)
            g0.channels[ch].scaleFactors[b] = static_cast<uint8_t>(b < 11 ? b : b % 8);
    }
    GranulePayload g1 = g0;
    g1.granule = 1;
    for (int g = 0; g < 4; ++g)
        g1.selection[0][g] = 1; // channel 0 takes every group over
    g1.selection[1][2] = 1;      // channel 1 only bands 11-15
    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 21; ++b)
            g1.channels[ch].scaleFactors[b] = 7;

    // Both granules must go through this one core, since the groups taken over come from the scale
    // factors it still holds.
    l3::Layer3Core core;
    l3::GranuleHead head;
    std::vector<uint8_t> b0 = WriteGranulePayload(g0);
    ASSERT_TRUE(core.ReadGranuleHead(b0.data(), b0.size(), head));
    for (int ch = 0; ch < 2; ++ch) {
        int p0 = core.reader.Position();
        core.ReadScaleFactors(ch, 0);
        core.reader.SeekTo(p0 + core.side[0][ch].part23Length);
    }
    std::vector<uint8_t> b1 = WriteGranulePayload(g1);
    ASSERT_TRUE(core.ReadGranuleHead(b1.data(), b1.size(), head));
    EXPECT_EQ(head.granule, 1);
    EXPECT_EQ(core.side[1][0].part23Length, 0); // nothing read for channel 0
    for (int ch = 0; ch < 2; ++ch) {
        int p0 = core.reader.Position();
        core.ReadScaleFactors(ch, 1);
        // Channel 1 reads bands 0 to 10 at 4 bits and 16 to 20 at 3 bits, 44 + 15 = 59 bits in
        // all.
        EXPECT_EQ(core.reader.Position() - p0, core.side[1][ch].part23Length);
    }
    for (int b = 0; b < 21; ++b) {
        EXPECT_EQ(core.scaleFactors[0][b], g0.channels[0].scaleFactors[b]);
        bool kept = b >= 11 && b <= 15;
        EXPECT_EQ(core.scaleFactors[1][b], kept ? g0.channels[1].scaleFactors[b] : 7);
    }
}

TEST(Layer3Bitstream, LowRateCompress505ReadsLengthsOneTwoZeroZeroWithPreflag)
{
    GranulePayload p;
    p.header = StreamHeaderByte(2, 0, 3, 0);
    // Values from 500 up use their own split: 505 - 500 = 5, and 5 / 3 = 1 and 5 % 3 = 2 are the
    // lengths for the first 11 and the next 10 bands.
    p.channels[0].side.scalefacCompress = 505;
    for (int b = 0; b < 21; ++b)
        p.channels[0].scaleFactors[b] = b < 11 ? 1 : 3;
    std::vector<uint8_t> bytes = WriteGranulePayload(p);
    l3::Layer3Core core;
    l3::GranuleHead head;
    ASSERT_TRUE(core.ReadGranuleHead(bytes.data(), bytes.size(), head));
    int p0 = core.reader.Position();
    core.ReadScaleFactors(0, 0);
    EXPECT_EQ(core.reader.Position() - p0, 11 * 1 + 10 * 2);
    // The payload never sets this flag; the reader turns it on because of the value 505.
    EXPECT_EQ(core.side[0][0].preflag, 1);
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(core.scaleFactors[0][b], b < 11 ? 1 : 3);
}

TEST(Layer3Bitstream, MixedBlockAtLowRateReadsSixLongAndTwentySevenShort)
{
    GranulePayload p;
    p.header = StreamHeaderByte(2, 0, 3, 0); // 22050 Hz
    ChannelSideInfo& s = p.channels[0].side;
    s.windowSwitching = 1;
    s.blockType = 2;
    s.mixedBlock = 1;
    s.scalefacCompress = 0x111; // row 0: slen 3, 2, 0, 1 (partitions 6, 9, 9, 9)
    std::vector<uint8_t> bytes = WriteGranulePayload(p);
    l3::Layer3Core core;
    l3::GranuleHead head;
    ASSERT_TRUE(core.ReadGranuleHead(bytes.data(), bytes.size(), head));
    int p0 = core.reader.Position();
    core.ReadScaleFactors(0, 0);
    // Partitions: 6 long values of slen0, then 27 short values (9 of slen1, 9 of slen2 = 0,
    // 9 of slen3).
    const int s0 = (0x111 >> 4) / 5, s1 = (0x111 >> 4) % 5, s3 = 0x111 & 3;
    // 0x111 >> 4 is 17, which gives lengths 3 and 2, and the low two bits give 1. The total is 18
    // + 18 + 9 = 45 bits, even though every factor written is 0.
    EXPECT_EQ(core.reader.Position() - p0, 6 * s0 + 9 * s1 + 9 * s3);
}

TEST(Layer3Bitstream, WindowSwitchingWithBlockTypeZeroIsInvalid)
{
    GranulePayload p;
    // Version, rate and mode are all valid here, which leaves the block type as the reason for the
    // refusal.
    p.header = StreamHeaderByte(3, 0, 3, 0);
    p.channels[0].side.windowSwitching = 1;
    p.channels[0].side.blockType = 0;
    std::vector<uint8_t> bytes = WriteGranulePayload(p);
    l3::Layer3Core core;
    l3::GranuleHead head;
    EXPECT_FALSE(core.ReadGranuleHead(bytes.data(), bytes.size(), head));
}

TEST(Layer3Bitstream, ReaderNeverLoadsPastThePayload)
{
    const uint8_t data[3] = {0xA5, 0xFF, 0x0F};
    l3::BitReader r;
    r.Reset(data, 2); // the third byte is not the payload's
    EXPECT_EQ(r.Read(4), 0xAu);
    EXPECT_EQ(r.Read(12), 0x5FFu);
    // The position still advances by the bits asked for, so it reaches 24 with only 16 bits
    // present.
    EXPECT_EQ(r.Read(8), 0u); // past the end: zeros
    EXPECT_EQ(r.Position(), 24);
    r.SeekTo(6);
    // Bits 6 and 7 of 0xA5 are 01 and the next byte starts with 11, so a read across the byte
    // border gives 0111.
    EXPECT_EQ(r.Read(4), 0x7u);
    r.SeekTo(1);
    // The argument is a limit in bits from the start of the data. After the seek to bit 1, only
    // the 7 bits left in byte 0 may be loaded.
    r.FillBounded(8); // byte 1 starts at bit 8: not loaded
    EXPECT_EQ(r.count, 7);
}

TEST(Layer3Bitstream, AnEmptyPayloadWithoutBytesReadsZeros)
{
    // An empty packet may come without a data pointer; reading it must not move a null pointer.
    l3::BitReader r;
    r.Reset(nullptr, 0);
    EXPECT_EQ(r.Read(16), 0u);
    EXPECT_EQ(r.Position(), 16);
    r.SeekTo(3);
    EXPECT_EQ(r.Read(5), 0u);
    l3::Layer3Core core;
    std::vector<float> a(576), b(576);
    float* out[2] = {a.data(), b.data()};
    // An empty packet has to be accepted, not reported as an error through a negative result.
    EXPECT_GE(core.DecodeGranule(nullptr, 0, out), 0);
}

} // namespace
