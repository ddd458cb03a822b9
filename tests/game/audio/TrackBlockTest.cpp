// Track blocks: the curve function, decoding (a round trip of the tools' writer), refusal of bad
// blocks, the evaluation edge cases, the registry's numbering, the player's voices, and seeded
// random blocks evaluated against a plain evaluator that works on the file's words directly.
#include "formats/audio/TrackBlockWriter.h"
#include "game/audio/car/BandAidPlayer.h"
#include "game/audio/car/TrackBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using nrtools::TrackBlockDesc;

// A block with one control input of two values, one modulator pair, two tracks, one table and
// one granular, one sample and one control source.
TrackBlockDesc TrackBlockSample()
{
    TrackBlockDesc d;
    d.identity[0] = 7;
    d.identity[1] = 8;
    d.identity[2] = 9;
    // The two areas are stored one after the other, so the second area's slot 1 is value 3 + 1 = 4
    // of five.
    d.valueSlots = 3;
    d.secondSlots = 2;
    d.controls = {{5, 2}};
    TrackBlockDesc::ModPair m;
    // The fields are id, curve, control id, element, minimum, scale, lower and upper. Half 11
    // reads element 1 of control 5 and takes value / 2, held between 0 and 1, so a control value
    // of 0.25 gives 0.125.
    m.a = {11, 9, 5, 1, 0.0f, 2.0f, 0.0f, 2.0f};
    m.b = {12, 8, 5, 1, 0.5f, 1.0f, 0.0f, 1.0f};
    // The zone runs from envelope 0 of track 0 to envelope 1 of the same track: control values
    // above 1 and below 3 + 1 = 4.
    m.zones = {{0, 0, 0, 1}};
    d.modulators.push_back(m);
    TrackBlockDesc::Track t0;
    t0.controlId = 5;
    t0.element = 0;
    // Track 0's level is multiplied by the output of half 11, so a value in element 1 of the
    // control also changes the source that element 0 drives.
    t0.dependencies = {11};
    t0.pairs.push_back({{0, 1, 1.0f, 1.0f, 0.8f}, {0, 0, 3.0f, 1.0f, 0.8f}});
    d.tracks.push_back(t0);
    TrackBlockDesc::Track t1;
    t1.controlId = 5;
    t1.element = 1;
    // An envelope lists slot, curve, start, length and gain. The in envelope writes slot 1 and the
    // out envelope slot 2, so one track can move its level from one source to another.
    t1.pairs.push_back({{1, 9, 0.0f, 0.5f, 1.0f}, {2, 8, 0.5f, 0.5f, 1.0f}});
    d.tracks.push_back(t1);
    TrackBlockDesc::Table tb;
    tb.controlId = 5;
    tb.element = 0;
    tb.points = {{1.0f, 10.0f, 1}, {2.0f, 20.0f, 1}, {4.0f, 0.0f, 1}};
    d.tables.push_back(tb);
    TrackBlockDesc::Source g{nrtools::kTrackSourceGranular, 0, 0, 0, 0.0f};
    // Data offsets count from the first byte after the block. The granular data comes first, so
    // its offset is 0.
    g.dataOffset = d.AddData(std::vector<uint8_t>(40, 0xAB));
    TrackBlockDesc::Source s{nrtools::kTrackSourceSample, 1, 0, 0, 2.0f};
    s.dataOffset = d.AddData(std::vector<uint8_t>(12, 0xCD));
    TrackBlockDesc::Source c{nrtools::kTrackSourceControl, 2, 0, 0, 0.0f};
    d.sources = {g, s, c};
    // Table points must name a slot used by a record of this second list. The points above use
    // slot 1, so without this record the block would be refused.
    d.second = {{nrtools::kTrackSourceControl, 1, 0, 0, 0.0f}};
    return d;
}

TEST(TrackBlockCurve, PublishedValues)
{
    EXPECT_NEAR(TMIX::Curve(0.5f, 0), 0.7093f, 5e-5f);
    // The index is truncated: 0.5 x 511 = 255.5 reads entry 255, which is cos(255 pi / 1024),
    // about 0.7093.
    EXPECT_FLOAT_EQ(TMIX::Curve(0.5f, 0), TMIX::CurveTable(255));
    EXPECT_FLOAT_EQ(TMIX::CurveTable(255), float(std::cos(255.0 * M_PI / 1024.0)));
    EXPECT_EQ(TMIX::Curve(1.0f, 1), 1.0f);
    EXPECT_EQ(TMIX::Curve(-1.0f, 8), 1.0f);
    EXPECT_EQ(TMIX::Curve(2.0f, 9), 1.0f);
    // The last entry is set to exactly 0. The cosine formula would give about 0.003 there, and a
    // fully faded source would never reach silence.
    EXPECT_EQ(TMIX::CurveTable(511), 0.0f);
}

TEST(TrackBlockCurve, EndsOfEveryType)
{
    // {type, value at x <= 0, value at x >= 1}
    const float ends[10][2] = {{1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}};
    // Even types fall from 1 to 0 and odd types rise from 0 to 1. Values outside the range hold
    // the end value instead of running on.
    for (int type = 0; type < 10; ++type) {
        EXPECT_NEAR(TMIX::Curve(-0.5f, type), ends[type][0], 1e-6f) << type;
        EXPECT_NEAR(TMIX::Curve(1.5f, type), ends[type][1], 1e-6f) << type;
    }
    // Types outside 0 to 9 give 0 and not an error. The random blocks below rely on this, since
    // they also draw curve types 10 and 11.
    EXPECT_EQ(TMIX::Curve(0.5f, 10), 0.0f);
    EXPECT_EQ(TMIX::Curve(0.5f, -1), 0.0f);
    EXPECT_EQ(TMIX::Curve(std::nanf(""), 1), 0.0f); // NaN reads the first entry
    EXPECT_FLOAT_EQ(TMIX::Curve(0.25f, 8), 0.75f);
}

TEST(TrackBlockDecode, RoundTripOfTheWriter)
{
    const TrackBlockDesc d = TrackBlockSample();
    const std::vector<uint8_t> file = nrtools::WriteTrackBlock(d);
    ASSERT_EQ(file.size(), nrtools::TrackBlockSize(d) + d.data.size());
    TMIX::BlockTables t;
    std::string error;
    ASSERT_TRUE(TMIX::DecodeBlock(file.data(), file.size(), &t, &error)) << error;
    EXPECT_EQ(t.identity[0], 7u);
    EXPECT_EQ(t.identity[2], 9u);
    ASSERT_EQ(t.inputs.size(), 1u);
    EXPECT_EQ(t.inputs[0].id, 5);
    EXPECT_EQ(t.inputs[0].count, 2u);
    ASSERT_EQ(t.modulators.size(), 1u);
    EXPECT_EQ(t.modulators[0].half[0].id, 11);
    EXPECT_EQ(t.modulators[0].half[1].curve, 8);
    // Control references are decoded to an index into the values of all inputs laid end to end.
    // Input 0 starts at 0, so its element 1 is value 1.
    EXPECT_EQ(t.modulators[0].half[1].control, 1u);
    EXPECT_FLOAT_EQ(t.modulators[0].half[1].minimum, 0.5f);
    ASSERT_EQ(t.zones.size(), 1u);
    EXPECT_EQ(t.zones[0].envelopeB, 1u);
    ASSERT_EQ(t.tracks.size(), 2u);
    EXPECT_EQ(t.tracks[0].dependencyCount, 1u);
    EXPECT_EQ(t.dependencies[0], 0u); // half 0 of pair 0
    EXPECT_EQ(t.tracks[1].control, 1u);
    // Two tracks with one pair each give four envelopes, in and out alternating. Index 2 is
    // therefore track 1's in envelope and index 3 its out envelope.
    ASSERT_EQ(t.envelopes.size(), 4u);
    EXPECT_FLOAT_EQ(t.envelopes[2].length, 0.5f);
    EXPECT_EQ(t.envelopes[3].target, 2u);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_FLOAT_EQ(t.points[1].y, 20.0f);
    EXPECT_EQ(t.points[0].target, 3u + 1u); // second area + slot 1
    // The three sources of the first list come first, followed by the one of the second list.
    // SourceValue and the player's source count use this joined numbering.
    ASSERT_EQ(t.sources.size(), 4u);
    EXPECT_EQ(t.sources[0].code, TMIX::kSourceGranular);
    ASSERT_NE(t.sources[0].data, nullptr);
    // The data pointer leads into the caller's file and is not a copy, so the file must stay alive
    // as long as the tables are in use.
    EXPECT_EQ(t.sources[0].data, file.data() + nrtools::TrackBlockSize(d));
    EXPECT_EQ(t.sources[0].data[0], 0xAB);
    EXPECT_EQ(t.sources[1].data[0], 0xCD);
    EXPECT_FLOAT_EQ(t.sources[1].base, 2.0f);
    EXPECT_EQ(t.sources[2].data, nullptr);
    EXPECT_TRUE(t.sources[3].second);
    EXPECT_EQ(t.values.size(), 5u);
}

// Sets a header word of a written file.
void TrackBlockPutWord(std::vector<uint8_t>& file, uint32_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); }
// The word is copied with memcpy, so the offset does not have to meet the alignment of a uint32_t.
uint32_t TrackBlockGetWord(const std::vector<uint8_t>& file, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

TEST(TrackBlockDecode, RefusesBadBlocks)
{
    namespace L = TMIX::TrackBlockLayout;
    const std::vector<uint8_t> good = nrtools::WriteTrackBlock(TrackBlockSample());
    struct Case {
        const char* name;
        void (*edit)(std::vector<uint8_t>&);
    };
    // Each edit breaks one rule of a valid block. The sources case raises the first list to 12,
    // which with the one second-list record makes 13. The envelope count 0x40000000 times 64 bytes
    // a pair wraps to 0 in 32 bits, so a size worked out in 32 bits would seem to fit. The zone
    // case asks for envelope 2 of a track that has only 0 and 1.
    const Case cases[] = {
        {"short file", [](std::vector<uint8_t>& f) { f.resize(90); }},
        {"block larger than the file", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, L::kTotalSize, uint32_t(f.size() + 4)); }},
        {"13 sources", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, L::kSources, 12); }},
        {"track section outside", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, L::kTrackSection, 0xFFFFFFF0u); }},
        {"huge envelope count", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kTrackSection) + 4, 0x40000000u); }},
        {"huge zone count", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kModSection) + 92, 0x7FFFFFFFu); }},
        {"control records outside", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, L::kControls, 0x10000000u); }},
        {"value slot outside its area", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kSourceSection) + 4, 3); }},
        {"data outside the file", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kSourceSection) + 8, 4096); }},
        {"unknown control id", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kTrackSection) + 16, 99); }},
        {"element outside its input", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kTrackSection) + 20, 2); }},
        {"unknown modulator id", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kTrackSection) + 28, 77); }},
        {"zone envelope outside", [](std::vector<uint8_t>& f) { TrackBlockPutWord(f, TrackBlockGetWord(f, L::kModSection) + 104 + 12, 2); }},
        {"table target names nothing", [](std::vector<uint8_t>& f) {
             // The table has no dependencies, so its points follow the 28-byte header directly,
             // and the slot is the word at byte 12 of a point. Slot 5 is used by no second-list
             // record.
             const uint32_t at = TrackBlockGetWord(f, L::kTableSection);
             TrackBlockPutWord(f, at + 28 + 12, 5);
         }},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so the damage of one case cannot hide that of the next.
        std::vector<uint8_t> f = good;
        c.edit(f);
        TMIX::BlockTables t;
        std::string error;
        EXPECT_FALSE(TMIX::DecodeBlock(f.data(), f.size(), &t, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The unedited file must still decode, or the refusals above would prove nothing. It also
    // shows that the error pointer may be null.
    TMIX::BlockTables t;
    EXPECT_TRUE(TMIX::DecodeBlock(good.data(), good.size(), &t, nullptr));
}

TEST(TrackBlockDecode, TwelveSourcesAreTheLimit)
{
    TrackBlockDesc d;
    d.valueSlots = 12;
    d.controls = {{0, 1}};
    for (int i = 0; i < 12; ++i)
        d.sources.push_back({nrtools::kTrackSourceControl, i, 0, 0, 0.0f});
    std::vector<uint8_t> f = nrtools::WriteTrackBlock(d);
    TMIX::BlockTables t;
    EXPECT_TRUE(TMIX::DecodeBlock(f.data(), f.size(), &t, nullptr));
    // The thirteenth source uses slot 0, which is within the area, so the number of sources is the
    // only thing that changes.
    d.sources.push_back({nrtools::kTrackSourceControl, 0, 0, 0, 0.0f});
    f = nrtools::WriteTrackBlock(d);
    EXPECT_FALSE(TMIX::DecodeBlock(f.data(), f.size(), &t, nullptr));
}

// One track over control 0 with an envelope pair, in: start 1 length 1 (curve 9), out: start 3
// length 1 (curve 8), gain 0.5, writing slot 0.
TrackBlockDesc TrackBlockOneEnvelope()
{
    TrackBlockDesc d;
    d.valueSlots = 2;
    d.controls = {{0, 1}};
    TrackBlockDesc::Track t;
    // The out envelope is aimed at slot 1 and the in envelope at slot 0, so a test can see which
    // of the two produced a value.
    t.pairs.push_back({{0, 9, 1.0f, 1.0f, 0.5f}, {1, 8, 3.0f, 1.0f, 0.5f}});
    d.tracks.push_back(t);
    d.sources = {{nrtools::kTrackSourceControl, 0, 0, 0, 0.0f}, {nrtools::kTrackSourceControl, 1, 0, 0, 0.0f}};
    return d;
}

TEST(TrackBlockEvaluate, EnvelopeSpans)
{
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(TrackBlockOneEnvelope());
    TMIX::TrackBlock block;
    ASSERT_TRUE(block.Init(f.data(), f.size()));
    struct Case {
        float v, in, out;
    };
    // At 1.5 the position in the in span is (1.5 - 1) / 1 = 0.5, curve 9 returns it as it is, and
    // the gain of 0.5 makes 0.25. At 3.5 curve 8 gives 1 - 0.5, again 0.25 after the gain, but in
    // the other slot.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f},   // exactly at the in envelope's start: nothing written
        {1.5f, 0.25f, 0.0f},  // inside the in span: f x C(0.5, 9) x gain
        {2.5f, 0.5f, 0.0f},   // between the spans: gain x f
        {3.5f, 0.0f, 0.25f},  // inside the out span: written to the out envelope's target
        {4.0f, 0.0f, 0.0f},   // at the out span's end: nothing
        {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        block.SetControl(0, 0, c.v);
        block.Evaluate(1.0f / 60.0f);
        // Both slots are checked each time. The first area is cleared on each evaluation, so a
        // value from the previous case must not remain.
        EXPECT_FLOAT_EQ(block.SourceValue(0), c.in) << c.v;
        EXPECT_FLOAT_EQ(block.SourceValue(1), c.out) << c.v;
    }
}

TEST(TrackBlockEvaluate, TablesInterpolateOrTakeTheLastPoint)
{
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(TrackBlockSample());
    TMIX::TrackBlock block;
    ASSERT_TRUE(block.Init(f.data(), f.size()));
    const int second = 3; // the second-list record
    // At 1.5 the first segment gives 10 + 10 x 0.5 = 15, and at 3 the second gives 20 - 20 x 0.5 =
    // 10. A segment includes its left x but not its right one, so 2 belongs to the second segment
    // and 4 to none.
    const struct {
        float v, y;
    } cases[] = {{1.5f, 15.0f}, {2.0f, 20.0f}, {3.0f, 10.0f}, {0.5f, 0.0f}, {4.0f, 0.0f}, {9.0f, 0.0f}};
    for (const auto& c : cases) {
        block.SetControl(0, 0, c.v);
        block.Evaluate(0.0f);
        EXPECT_FLOAT_EQ(block.SourceValue(second), c.y) << c.v;
    }
    // The first x above the control value: the last y (0 here), and it is not cleared after.
    TrackBlockDesc d = TrackBlockSample();
    // With a last y of 7 the rule becomes visible: a control value of 1 lies before both points,
    // yet the result is the last point's 7 and not the nearer point's 1.
    d.tables[0].points = {{5.0f, 1.0f, 1}, {6.0f, 7.0f, 1}};
    const std::vector<uint8_t> g = nrtools::WriteTrackBlock(d);
    TMIX::TrackBlock other;
    ASSERT_TRUE(other.Init(g.data(), g.size()));
    other.SetControl(0, 0, 1.0f);
    other.Evaluate(0.0f);
    EXPECT_FLOAT_EQ(other.SourceValue(second), 7.0f);
}

TEST(TrackBlockEvaluate, ZeroDivisorsGiveZero)
{
    TrackBlockDesc d = TrackBlockOneEnvelope();
    TrackBlockDesc::ModPair m;
    m.a = {1, 9, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f}; // scale 0
    m.b = {2, 9, 0, 0, 0.0f, 1.0f, 0.0f, 1.0f};
    d.modulators.push_back(m);
    // The track depends on the half with a proper scale, so the half with scale 0 is checked on
    // its own and does not silence the track.
    d.tracks[0].dependencies = {2};
    // An in envelope of length 0 has no rising part. A value above its start goes straight to the
    // flat stretch between the envelopes.
    d.tracks[0].pairs[0].in.length = 0.0f;
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(d);
    TMIX::TrackBlock block;
    ASSERT_TRUE(block.Init(f.data(), f.size()));
    // With scale 0, a control value of 0 would be 0 / 0 and the others a nonzero number over 0.
    // Both must come out as 0, which curve 9 passes on unchanged.
    for (float v : {0.0f, 1.0f, 1.5f, 3.0f, 3.5f}) {
        block.SetControl(0, 0, v);
        block.Evaluate(0.0f);
        EXPECT_FALSE(std::isnan(block.Tables()->modulators[0].half[0].output)) << v;
        EXPECT_EQ(block.Tables()->modulators[0].half[0].output, 0.0f) << v;
        EXPECT_FALSE(std::isnan(block.SourceValue(0))) << v;
    }
}

// Records trigger calls; held triggers of `resetMask` clear the history.
class TrackBlockTriggerLog : public TMIX::TrackBlock {
public:
    void OnTrigger(const TMIX::BlockTables::Source& s) override { log.push_back("t" + std::to_string(s.slot)); }
    // The answer tells the block whether to clear the source's history. The default resetMask of 0
    // equals none of the masks passed in, so nothing is cleared until a test sets it.
    bool OnTriggerHeld(const TMIX::BlockTables::Source& s, uint32_t mask) override
    {
        log.push_back("h" + std::to_string(s.slot) + ":" + std::to_string(mask));
        return mask == resetMask;
    }
    std::vector<std::string> log;
    uint32_t resetMask = 0;
};

TEST(TrackBlockEvaluate, TriggerHistory)
{
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(TrackBlockOneEnvelope());
    TrackBlockTriggerLog block;
    ASSERT_TRUE(block.Init(f.data(), f.size()));
    // The history holds one bit per evaluation, newest lowest, set when the source's value was not
    // 0. The block has to be stepped frame by frame for the bits to mean anything.
    auto frame = [&block](float v) {
        block.SetControl(0, 0, v);
        block.Evaluate(0.0f);
        return block.Tables()->sources[0].history;
    };
    EXPECT_EQ(frame(0.0f), 0u);
    EXPECT_EQ(frame(2.5f), 1u); // rising: OnTrigger
    EXPECT_EQ(block.log, (std::vector<std::string>{"t0"}));
    EXPECT_EQ(frame(0.0f), 2u); // just fell: held with mask 3
    EXPECT_EQ(block.log.back(), "h0:3");
    for (int i = 0; i < 7; ++i) // eight zeros after the one
        frame(0.0f);
    // The history was 2, a one followed by a single zero. Seven more zeros shift it to 2 x 128 =
    // 0x100, the pattern reported with mask 0x1FF, or 511.
    EXPECT_EQ(block.Tables()->sources[0].history, 0x100u);
    EXPECT_EQ(block.log.back(), "h0:511");
    // From here the mask for sixteen zeros clears the history. Eight more zero frames take 0x100
    // to 0x10000, the held call returns true, and the stored word becomes 0.
    block.resetMask = 0x1FFFF;
    for (int i = 0; i < 8; ++i)
        frame(0.0f);
    EXPECT_EQ(block.log.back(), "h0:131071");
    EXPECT_EQ(block.Tables()->sources[0].history, 0u); // held returned true
}

TEST(TrackBlockSys, NumbersPlayersOfTheSameBlock)
{
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(TrackBlockSample());
    TrackBlockDesc od = TrackBlockSample();
    // One differing identity word is enough to make this another block with a numbering of its
    // own.
    od.identity[2] = 10;
    const std::vector<uint8_t> g = nrtools::WriteTrackBlock(od);
    {
        // The inner scope makes the four destructors run before the final check that the registry
        // is gone.
        BandAidPlayer p0, p1, other, p2;
        ASSERT_TRUE(p0.SetData(f.data(), f.size(), true));
        ASSERT_TRUE(p1.SetData(f.data(), f.size(), true));
        ASSERT_TRUE(other.SetData(g.data(), g.size(), true));
        ASSERT_TRUE(p2.SetData(f.data(), f.size(), true));
        TMIX::Sys* sys = TMIX::Sys::Get();
        ASSERT_NE(sys, nullptr);
        EXPECT_EQ(sys->IndexOf(&p0), 0);
        EXPECT_EQ(sys->IndexOf(&p1), 1);
        EXPECT_EQ(sys->IndexOf(&p2), 2);
        EXPECT_EQ(sys->IndexOf(&other), 0);
        // The return value is the number of players left, here 4 - 1. The players of the same
        // block behind the removed one move up, so p2 goes from 1 to 0 + 1 places after p0.
        EXPECT_EQ(sys->Unregister(&p1), 3);
        EXPECT_EQ(sys->IndexOf(&p2), 1);
        EXPECT_EQ(sys->IndexOf(&p0), 0);
        EXPECT_FALSE(p1.Valid);
        // Registering again moves the player to the end of its identity.
        ASSERT_TRUE(p0.SetData(f.data(), f.size(), true));
        EXPECT_EQ(sys->IndexOf(&p2), 0);
        EXPECT_EQ(sys->IndexOf(&p0), 1);
        // Setting data again on p0 did not enter it twice: p2, p0 and other are the three that
        // remain.
        EXPECT_EQ(sys->Count(), 3);
    }
    EXPECT_EQ(TMIX::Sys::Get(), nullptr); // the last player's destructor took the registry down
}

// Records the player's voices instead of building audio-core voices.
class TrackBlockVoiceLog : public BandAidPlayer {
public:
    struct Drive {
        int source;
        float control, second, ratio, level;
    };
    std::vector<std::string> log;
    std::vector<Drive> drives;

protected:
    // Returning true without building anything makes the player treat the record as a live voice,
    // so its bookkeeping can be tested without the audio core.
    bool CreateVoice(VoiceRecord& record, const TMIX::BlockTables::Source& s) override
    {
        (void)record;
        log.push_back("create " + std::to_string(s.slot));
        return true;
    }
    void DriveVoice(VoiceRecord&, const TMIX::BlockTables::Source& s, float control, float second, float ratio,
                    float level) override
    {
        drives.push_back({s.slot, control, second, ratio, level});
    }
    // No source is passed here, so the log tells that a voice went but not which one.
    void DestroyVoice(VoiceRecord&) override { log.push_back("destroy"); }
};

TEST(TrackBlockPlayer, VoicesFollowTheSources)
{
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(TrackBlockSample());
    TrackBlockVoiceLog player;
    ASSERT_TRUE(player.SetData(f.data(), f.size(), false));
    // The count covers both lists, three sources and one second-list record, although only two of
    // these will get a voice.
    EXPECT_EQ(player.SourceCount(), 4);
    player.MasterVolume = 0.5f;
    // Control 0 = 2.5: the granular source (slot 0) between its spans; control 1 = 0.25: the
    // sample source (slot 1) inside its in span.
    player.SetControl(0, 0, 2.5f);
    // This value works in two places. It puts track 1 halfway up its in span, giving 0.5, and it
    // makes half 11 give 0.125, so the granular source gets 0.125 x 0.8 = 0.1 and is not silent.
    player.SetControl(0, 1, 0.25f);
    player.Render(1.5f, 7.0f);
    // The second-list record also has a value, 15 from the table at 2.5, but it is a control
    // source, and control sources get no voice.
    ASSERT_EQ(player.log, (std::vector<std::string>{"create 0", "create 1"}));
    ASSERT_EQ(player.drives.size(), 2u);
    EXPECT_FLOAT_EQ(player.drives[0].control, 2.5f);
    EXPECT_FLOAT_EQ(player.drives[0].second, 7.0f);
    EXPECT_FLOAT_EQ(player.drives[0].ratio, 1.5f);
    EXPECT_FLOAT_EQ(player.drives[1].ratio, 1.5f * 2.5f / 2.0f); // pitch x control / base
    EXPECT_EQ(player.LiveVoices(), 2);
    // The granular source drops to 0: its voice goes in the same frame; it rises again: a new one.
    player.SetControl(0, 0, 0.0f);
    player.Render(1.0f, 0.0f);
    EXPECT_EQ(player.log.back(), "destroy");
    // The sample's voice stays because its track reads element 1, which still holds 0.25.
    EXPECT_EQ(player.LiveVoices(), 1);
    player.SetControl(0, 0, 2.5f);
    player.Render(1.0f, 0.0f);
    EXPECT_EQ(player.log.back(), "create 0");
    // Three voices were created in all: granular, sample, and granular again. A source that
    // returns gets a new voice and not its old one.
    EXPECT_EQ(player.VoicesCreated(), 3);
    player.Reset();
    EXPECT_EQ(player.LiveVoices(), 0);
    EXPECT_EQ(player.SourceCount(), 0);
    // One voice was destroyed by the drop and two by Reset. Reset lets go of the block, so there
    // are no sources left, but the counters keep their totals.
    EXPECT_EQ(player.VoicesDestroyed(), 3);
}

TEST(TrackBlockPlayer, SampleRatioIsClamped)
{
    TrackBlockDesc d = TrackBlockSample();
    d.sources[1].base = 0.01f;
    const std::vector<uint8_t> f = nrtools::WriteTrackBlock(d);
    TrackBlockVoiceLog player;
    ASSERT_TRUE(player.SetData(f.data(), f.size(), false));
    player.SetControl(0, 0, 0.0f);
    player.SetControl(0, 1, 0.25f);
    player.Render(2.0f, 0.0f);
    // The granular source is at 0 and has no voice, so the one drive recorded is the sample's. A
    // ratio of 0 does not end a voice: the source's own value decides that.
    ASSERT_EQ(player.drives.size(), 1u);
    EXPECT_FLOAT_EQ(player.drives[0].ratio, 0.0f); // control 0 / base: 0
    player.drives.clear();
    // The ratio is now taken from element 1: 2 x 0.25 / 0.01 = 50, which is limited to 12.
    player.ControlElement = 1;
    player.Render(2.0f, 0.0f);
    EXPECT_FLOAT_EQ(player.drives[0].ratio, 12.0f);
}

// ---- the plain evaluator: the block's words in a private copy, references as byte offsets ----

class PlainTrackBlock {
public:
    // The file is taken by value because Resolve and Evaluate write into it. Offsets are followed
    // without range checks, so the file must be one that the real decoder has accepted.
    explicit PlainTrackBlock(std::vector<uint8_t> file) : b(std::move(file)) { Resolve(); }

    uint32_t W(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    float F(uint32_t at) const
    {
        float v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    void SetF(uint32_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
    void SetW(uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

    // This is a second, separate form of the curve function, written out case by case. Sharing
    // code with TMIX::Curve would let the same mistake pass on both sides.
    static float C(float x, int type)
    {
        static float T[512];
        static bool made = false;
        if (!made) {
            for (int i = 0; i <= 510; ++i)
                T[i] = float(std::cos(M_PI * i / 1024.0));
            T[511] = 0.0f;
            made = true;
        }
        const int i = x <= 0.0f ? 0 : x >= 1.0f ? 511 : int(x * 511.0f);
        // The mirrored index is worked out from 1 - x and not as 511 - i, because truncation makes
        // them differ. At x = 0.5 both i and j are 255, while 511 - i is 256.
        const int j = x <= 0.0f ? 511 : x >= 1.0f ? 0 : int((1.0f - x) * 511.0f);
        switch (type) {
        case 0: return T[i];
        case 1: return T[511 - i];
        case 2: return T[i] * T[i];
        case 3: return T[511 - i] * T[511 - i];
        case 4: return 1.0f - T[j];
        case 5: return 1.0f - T[i];
        case 6: return 1.0f - T[j] * T[j];
        case 7: return 1.0f - T[i] * T[i];
        case 8: return x < 0.0f ? 1.0f : x > 1.0f ? 0.0f : 1.0f - x;
        case 9: return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
        default: return 0.0f;
        }
    }
    // Every division whose divisor comes from the block as a scale or a length goes through this,
    // so a zero gives 0 and not a NaN or an infinity.
    static float Div(float a, float d) { return d == 0.0f ? 0.0f : a / d; }

    // The control value's byte offset of (control id, element).
    uint32_t ControlAt(int32_t id, int32_t element) const
    {
        // The values of all inputs lie end to end, so the offset is the sum of the counts before
        // the matching input plus the element. With two values in input 0, element 1 of input 1 is
        // 4 x (2 + 1) = 12 bytes in. An unknown id returns 0, which lies in the header and so is
        // no value's offset.
        uint32_t run = W(80);
        for (uint32_t i = 0; i < W(48); ++i) {
            const uint32_t rec = 96 + 32 * i;
            if (int32_t(W(rec + 12)) == id)
                return run + 4 * uint32_t(element);
            run += 4 * W(rec + 16);
        }
        return 0;
    }
    uint32_t SourceValueAt(bool second, int32_t slot) const
    {
        // The second area starts right after the first, whose length in slots is the word at 44.
        // With three slots there, second slot 1 is 4 x 3 + 4 = 16 bytes from the start.
        return second ? W(84) + 4 * W(44) + 4 * uint32_t(slot) : W(84) + 4 * uint32_t(slot);
    }
    // Sources are numbered through both lists, first list first, as in the decoded tables. The
    // word at 24 counts the tables and also the second-list records, so a block has one such
    // record per table.
    uint32_t SourceRecord(uint32_t k) const { return k < W(40) ? W(88) + 36 * k : W(72) + 36 * (k - W(40)); }
    uint32_t SourceCount() const { return W(40) + W(24); }
    uint32_t FirstMatching(bool second, int32_t slot) const
    {
        // The slot must be used by a record of the chosen list; lying inside the area is not
        // enough. Several records may share a slot, but they then share the value too, so the
        // first match will do.
        const uint32_t first = second ? W(40) : 0, end = second ? SourceCount() : W(40);
        for (uint32_t k = first; k < end; ++k)
            if (int32_t(W(SourceRecord(k) + 4)) == slot)
                return SourceValueAt(second, slot);
        return 0;
    }
    uint32_t HalfOutputAt(int32_t id) const
    {
        // The header counts halves, so the number of pairs is half that word. A half takes 44
        // bytes and keeps its output in the last word, at byte 40.
        uint32_t at = W(60);
        for (uint32_t p = 0; p < W(16) / 2; ++p) {
            for (uint32_t h = 0; h < 2; ++h)
                if (int32_t(W(at + 44 * h)) == id)
                    return at + 44 * h + 40;
            // Pairs vary in length and have to be walked in order: 26 words and four more per
            // zone. A pair with one zone takes 4 x 30 = 120 bytes.
            at += 4 * (26 + 4 * W(at + 92));
        }
        return 0;
    }
    uint32_t TrackAt(uint32_t k) const
    {
        // A track has seven header words, one word per dependency and sixteen per envelope pair.
        // One with a single dependency and a single pair takes 4 x (7 + 1 + 16) = 96 bytes.
        uint32_t at = W(64);
        for (uint32_t i = 0; i < k; ++i)
            at += 4 * (7 + W(at + 12) + 16 * W(at + 4));
        return at;
    }
    uint32_t EnvelopeAt(uint32_t track, uint32_t e) const
    {
        // Envelopes are numbered within their track: pair p has its in envelope at 2p and its out
        // envelope at 2p + 1. The dependency ids lie between the header and the first envelope.
        const uint32_t at = TrackAt(track);
        return at + 28 + 4 * W(at + 12) + 32 * e;
    }

    // The "pointers": envelope and point targets and control values written as offsets over the
    // words the reader would patch.
    void Resolve()
    {
        // This must run exactly once. For envelopes the offset goes into a word of its own, but
        // for table points it replaces the slot number, and a second pass would look for that
        // offset as if it were a slot.
        uint32_t at = W(60);
        for (uint32_t p = 0; p < W(16) / 2; ++p) {
            for (uint32_t h = 0; h < 2; ++h)
                SetW(at + 44 * h + 20, ControlAt(int32_t(W(at + 44 * h + 8)), int32_t(W(at + 44 * h + 12))));
            at += 4 * (26 + 4 * W(at + 92));
        }
        for (uint32_t k = 0; k < W(20); ++k) {
            const uint32_t t = TrackAt(k);
            SetW(t + 24, ControlAt(int32_t(W(t + 16)), int32_t(W(t + 20))));
            for (uint32_t e = 0; e < 2 * W(t + 4); ++e) {
                const uint32_t env = EnvelopeAt(k, e);
                SetW(env + 28, FirstMatching(false, int32_t(W(env + 4))));
            }
        }
        at = W(68);
        for (uint32_t k = 0; k < W(24); ++k) {
            SetW(at + 24, ControlAt(int32_t(W(at + 16)), int32_t(W(at + 20))));
            for (uint32_t i = 0; i < W(at + 4); ++i) {
                const uint32_t pt = at + 28 + 4 * W(at + 12) + 16 * i;
                // Points look for their slot in the second list while envelopes use the first, so
                // a track cannot write into the area that belongs to the tables.
                SetW(pt + 12, FirstMatching(true, int32_t(W(pt + 12))));
            }
            at += 4 * (7 + W(at + 12) + 4 * W(at + 4));
        }
        for (uint32_t k = 0; k < SourceCount(); ++k)
            SetW(SourceRecord(k) + 32, SourceValueAt(k >= W(40), int32_t(W(SourceRecord(k) + 4))));
    }

    // The order of the steps matters. Tracks multiply by the modulator outputs of the same frame,
    // so modulators come first, and triggers compare the finished values, so they come last. The
    // input values are already in the block's words when this is called.
    void Evaluate(std::vector<std::string>* log, uint32_t resetMask)
    {
        // 1. modulators
        uint32_t at = W(60);
        for (uint32_t p = 0; p < W(16) / 2; ++p) {
            // The factor stays 0 when no zone contains the control value. The first zone that does
            // contain it decides, and later ones are not looked at.
            float r = 0.0f;
            for (uint32_t z = 0; z < W(at + 92); ++z) {
                const uint32_t zb = at + 104 + 16 * z;
                // The control value is that of the first envelope's track, even when the zone ends
                // on an envelope of another track.
                const uint32_t ta = TrackAt(W(zb));
                const float v = F(W(ta + 24));
                const uint32_t ea = EnvelopeAt(W(zb), W(zb + 4)), eb = EnvelopeAt(W(zb + 8), W(zb + 12));
                if (v > F(ea + 16) && v < F(eb + 16) + F(eb + 20)) {
                    // Inside the first envelope its own curve applies. Everywhere else the second
                    // one's does, also before that envelope has begun: with envelopes at 1 and 3,
                    // a value of 2.5 gives the position -0.5, and a falling curve holds it at 1.
                    if (v < F(ea + 16) + F(ea + 20))
                        r = C(Div(v - F(ea + 16), F(ea + 20)), int(W(ea + 12)));
                    else
                        r = C(Div(v - F(eb + 16), F(eb + 20)), int(W(eb + 12)));
                    break;
                }
            }
            SetF(at + 100, r);
            for (uint32_t h = 0; h < 2; ++h) {
                const uint32_t hb = at + 44 * h;
                const float mn = F(hb + 24), sc = F(hb + 28);
                // The lower limit is applied first and the upper limit last, so when the two cross
                // the upper one wins. All three are reduced by the minimum and divided by the
                // scale before they are compared.
                float x = std::max(Div(F(hb + 32) - mn, sc), Div(F(W(hb + 20)) - mn, sc));
                x = std::min(x, Div(F(hb + 36) - mn, sc));
                // The zone factor has an effect only in an inverted pair. It scales the position
                // before the inversion, so outside all zones the factor 0 gives the position 1
                // whatever the control value is.
                if (W(at + 96) != 0)
                    x = 1.0f - r * x;
                SetF(hb + 40, C(x, int(W(hb + 4))));
            }
            at += 4 * (26 + 4 * W(at + 92));
        }
        // 2. first value area
        for (uint32_t s = 0; s < W(44); ++s)
            SetF(W(84) + 4 * s, 0.0f);
        // 3. tracks
        for (uint32_t k = 0; k < W(20); ++k) {
            const uint32_t t = TrackAt(k);
            // The dependencies multiply together, and a track with none keeps the factor 1. An id
            // listed twice is multiplied in twice.
            float f = 1.0f;
            for (uint32_t d = 0; d < W(t + 12); ++d)
                f *= F(HalfOutputAt(int32_t(W(t + 28 + 4 * d))));
            const float v = F(W(t + 24));
            // Pairs assign their result and do not add to it. When two pairs or tracks aim at the
            // same slot, the later one in the block's order overwrites the earlier.
            for (uint32_t p = 0; p < W(t + 4); ++p) {
                const uint32_t in = EnvelopeAt(k, 2 * p), out = EnvelopeAt(k, 2 * p + 1);
                // Both ends are excluded: exactly at the in envelope's start or the out envelope's
                // end nothing is written. The slot then keeps the 0 from the clearing or what
                // another pair wrote.
                if (v <= F(in + 16) || v >= F(out + 16) + F(out + 20))
                    continue;
                if (v < F(in + 16) + F(in + 20))
                    SetF(W(in + 28), f * C(Div(v - F(in + 16), F(in + 20)), int(W(in + 12))) * F(in + 24));
                else if (v < F(out + 16))
                    SetF(W(in + 28), F(in + 24) * f);
                else
                    SetF(W(out + 28), f * C(Div(v - F(out + 16), F(out + 20)), int(W(out + 12))) * F(out + 24));
            }
        }
        // 4. tables
        at = W(68);
        // The second area is not cleared beforehand. A table with fewer than two points writes
        // nothing, so its slot keeps the value of the frame before.
        for (uint32_t k = 0; k < W(24); ++k) {
            const uint32_t n = W(at + 4);
            const uint32_t pts = at + 28 + 4 * W(at + 12);
            const float v = F(W(at + 24));
            if (n >= 2) {
                bool found = false;
                for (uint32_t j = 0; j + 1 < n; ++j) {
                    const uint32_t a = pts + 16 * j, c = a + 16;
                    // The first segment that contains the value is used. Points out of order form
                    // a segment that can contain nothing, and a matching segment has a right x
                    // above its left one, so the division below cannot be by zero.
                    if (F(a + 4) <= v && v < F(c + 4)) {
                        // The result goes to the left point's target. Points of one table may name
                        // different slots, so the target can change from segment to segment.
                        SetF(W(a + 12), F(a + 8) + (F(c + 8) - F(a + 8)) * (v - F(a + 4)) / (F(c + 4) - F(a + 4)));
                        found = true;
                        break;
                    }
                }
                // When no segment matches, before, behind or in a gap, the last point's y goes to
                // the last point's own target.
                if (!found)
                    SetF(W(pts + 16 * (n - 1) + 12), F(pts + 16 * (n - 1) + 8));
            }
            at += 4 * (7 + W(at + 12) + 4 * n);
        }
        // 5. triggers
        for (uint32_t k = 0; k < SourceCount(); ++k) {
            const uint32_t s = SourceRecord(k);
            // The history moves up by one bit and takes in whether the value is nonzero now. The
            // oldest bit drops out of the 32-bit word, so a source silent for 32 frames returns to
            // 0 and reports nothing more.
            uint32_t h = W(s + 24) * 2 + (F(W(s + 32)) != 0.0f ? 1 : 0);
            SetW(s + 24, h);
            const std::string slot = std::to_string(int32_t(W(s + 4)));
            uint32_t mask = 0;
            if (h == 0)
                continue;
            // The low bits 01 mean nonzero now and zero the frame before, which is a rise. With 11
            // the source has simply stayed on, and none of the patterns below matches.
            if ((h & 3) == 1) {
                log->push_back("t" + slot);
                continue;
            }
            // Each mask covers a nonzero frame followed by 1, 8, 16, 24 or 31 zero frames. The
            // pattern fits in a single frame, so a source that fell silent is reported at those
            // distances and not in between.
            if ((h & 3) == 2)
                mask = 3;
            else if ((h & 0x1FF) == 0x100)
                mask = 0x1FF;
            else if ((h & 0x1FFFF) == 0x10000)
                mask = 0x1FFFF;
            else if ((h & 0x1FFFFFF) == 0x1000000)
                mask = 0x1FFFFFF;
            else if (h == 0x80000000u)
                mask = 0xFFFFFFFFu;
            if (mask != 0) {
                log->push_back("h" + slot + ":" + std::to_string(mask));
                // The call is logged before the history is cleared, in step with the block under
                // test, whose held function also logs first and then answers.
                if (mask == resetMask)
                    SetW(s + 24, 0);
            }
        }
    }

    // The same bytes hold the description and the running state: control values, half outputs,
    // source values and histories. The state therefore carries over from one Evaluate to the next.
    std::vector<uint8_t> b;
};

TrackBlockDesc RandomTrackBlock(std::mt19937& rng)
{
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    // Both ends are included, as the callers need: n(0, count - 1) can reach the last index and
    // stays inside the list.
    auto n = [&](int lo, int hi) { return lo + pick(rng) % (hi - lo + 1); };
    auto f = [&](float lo, float hi) { return lo + (hi - lo) * float(pick(rng)) / float(1 << 20); };
    TrackBlockDesc d;
    d.identity[0] = uint32_t(n(0, 3));
    d.valueSlots = uint32_t(n(1, 6));
    d.secondSlots = 3;
    const int controls = n(1, 3);
    // The ids run 1, 4, 7, so an id is never equal to its input's index, and code that mixes up
    // the two is found out.
    for (int c = 0; c < controls; ++c)
        d.controls.push_back({c * 3 + 1, uint32_t(n(1, 4))});
    auto control = [&](int32_t* id, int32_t* element) {
        const TrackBlockDesc::Control& c = d.controls[size_t(n(0, controls - 1))];
        *id = c.id;
        *element = n(0, int(c.count) - 1);
    };
    // The number of tables is drawn before the sources because each table brings a second-list
    // record, and both lists share the limit of 12. Three tables leave room for nine sources.
    const int tables = n(0, 3);
    const int sources = n(1, 12 - tables);
    for (int s = 0; s < sources; ++s) {
        TrackBlockDesc::Source src;
        src.code = n(0, 3) == 0 ? nrtools::kTrackSourceGranular : nrtools::kTrackSourceControl;
        src.slot = n(0, int(d.valueSlots) - 1);
        // About one source in five starts with bits already in its history, so the rarer masks and
        // the loss of the top bit come up within 80 frames.
        src.history = n(0, 4) == 0 ? uint32_t(pick(rng)) : 0u;
        d.sources.push_back(src);
    }
    d.AddData(std::vector<uint8_t>(16, 1));
    // Envelopes: starts on a grid of quarters so that sweeps land on them exactly.
    auto envelope = [&]() {
        TrackBlockDesc::Envelope e;
        // The slot is taken from a source that exists. A random slot might belong to none, and the
        // block would be refused.
        e.slot = d.sources[size_t(n(0, sources - 1))].slot;
        e.curve = n(0, 11);
        e.start = float(n(-4, 40)) * 0.25f;
        // About one envelope in six has length 0, which exercises the zero divisor in tracks as
        // well as in zones.
        e.length = n(0, 5) == 0 ? 0.0f : float(n(1, 12)) * 0.25f;
        e.gain = f(0.0f, 2.0f);
        return e;
    };
    const int tracks = n(1, 4);
    const int pairs = n(0, 3);
    std::vector<int32_t> halfIds;
    for (int p = 0; p < pairs; ++p) {
        TrackBlockDesc::ModPair m;
        for (TrackBlockDesc::Half* h : {&m.a, &m.b}) {
            h->id = 100 + int32_t(halfIds.size());
            halfIds.push_back(h->id);
            h->curve = n(0, 11);
            control(&h->controlId, &h->element);
            h->minimum = f(-1.0f, 2.0f);
            h->scale = n(0, 6) == 0 ? 0.0f : f(0.25f, 4.0f);
            // The ranges of the two limits overlap, so the lower one is sometimes above the upper
            // one, and the order in which they are applied is tested too.
            h->lower = f(-2.0f, 1.0f);
            h->upper = f(0.0f, 5.0f);
        }
        m.invert = n(0, 1) == 1;
        d.modulators.push_back(m);
    }
    for (int k = 0; k < tracks; ++k) {
        TrackBlockDesc::Track t;
        control(&t.controlId, &t.element);
        const int deps = halfIds.empty() ? 0 : n(0, 3);
        for (int i = 0; i < deps; ++i)
            t.dependencies.push_back(halfIds[size_t(n(0, int(halfIds.size()) - 1))]);
        const int np = n(1, 3);
        for (int i = 0; i < np; ++i) {
            // Braces evaluate from left to right, so the in envelope is drawn before the out
            // envelope and the sequence of random numbers is fixed.
            TrackBlockDesc::EnvelopePair ep{envelope(), envelope()};
            // The out envelope begins where the in envelope ends or up to 2 later, so the flat
            // stretch between them can be empty but the spans do not overlap.
            ep.out.start = ep.in.start + ep.in.length + float(n(0, 8)) * 0.25f;
            t.pairs.push_back(ep);
        }
        d.tracks.push_back(t);
    }
    // Zones are added only now because they refer to tracks and envelopes by index, and the number
    // of pairs in each track has to be known to stay in range.
    for (TrackBlockDesc::ModPair& m : d.modulators) {
        const int zones = n(0, 3);
        for (int z = 0; z < zones; ++z) {
            const uint32_t ta = uint32_t(n(0, tracks - 1)), tb = uint32_t(n(0, tracks - 1));
            m.zones.push_back({ta, uint32_t(n(0, int(d.tracks[ta].pairs.size()) * 2 - 1)), tb,
                               uint32_t(n(0, int(d.tracks[tb].pairs.size()) * 2 - 1))});
        }
    }
    for (int k = 0; k < tables; ++k)
        d.second.push_back({nrtools::kTrackSourceControl, n(0, 2), 0, 0, 0.0f});
    for (int k = 0; k < tables; ++k) {
        TrackBlockDesc::Table t;
        control(&t.controlId, &t.element);
        if (!halfIds.empty() && n(0, 1) == 1)
            t.dependencies.push_back(halfIds[0]);
        // Tables with no point or a single one are included on purpose, since these are the ones
        // that write nothing.
        const int points = n(0, 5);
        float x = f(-1.0f, 2.0f);
        for (int i = 0; i < points; ++i) {
            // The slot is taken from the second-list records made above, because a point that
            // names an unused slot makes the decoder refuse the block.
            t.points.push_back({x, f(-3.0f, 3.0f), d.second[size_t(n(0, tables - 1))].slot});
            x += n(0, 4) == 0 ? -0.5f : float(n(1, 8)) * 0.25f; // sometimes out of order
        }
        d.tables.push_back(t);
    }
    return d;
}

TEST(TrackBlockRandom, EvaluateEqualsThePlainEvaluator)
{
    // The seed is fixed, so a failure comes back with the same round, frame and source on the next
    // run.
    std::mt19937 rng(0x7B10C);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        const TrackBlockDesc d = RandomTrackBlock(rng);
        const std::vector<uint8_t> file = nrtools::WriteTrackBlock(d);
        TrackBlockTriggerLog block;
        // The generator must produce blocks that decode. A refusal stops the test here, before the
        // plain evaluator follows offsets it does not check.
        ASSERT_TRUE(block.Init(file.data(), file.size())) << round << ": " << block.LastError();
        PlainTrackBlock plain(file);
        // The rounds take turns with four masks. Mask 0 clears no history, and the others clear it
        // after 1, 8 or 16 silent frames.
        const uint32_t resetMasks[4] = {0u, 3u, 0x1FFu, 0x1FFFFu};
        block.resetMask = resetMasks[round % 4];
        std::vector<std::string> plainLog;
        std::uniform_int_distribution<int> q(-8, 48);
        for (int frame = 0; frame < 80; ++frame) {
            // Control sweeps: a ramp through the quarter grid, then random values.
            for (size_t c = 0; c < d.controls.size(); ++c)
                for (uint32_t e = 0; e < d.controls[c].count; ++e) {
                    // The ramp covers -1 to 10.75 in quarters, so it lands exactly on envelope
                    // starts and ends. The shift of 0.125 puts the odd elements between the grid
                    // points. From frame 48 on, the random values jump from -2 to 12.
                    const float v = frame < 48 ? float(frame - 4) * 0.25f + float(e) * 0.125f : float(q(rng)) * 0.25f;
                    block.SetControl(int(c), int(e), v);
                    // The plain block is set through the raw offset: the start of the values, plus
                    // four bytes for each value of the inputs before this one, plus the element.
                    uint32_t at = plain.W(80);
                    for (size_t i = 0; i < c; ++i)
                        at += 4 * d.controls[i].count;
                    plain.SetF(at + 4 * e, v);
                }
            block.Evaluate(1.0f / 60.0f);
            plain.Evaluate(&plainLog, block.resetMask);
            const TMIX::BlockTables& t = *block.Tables();
            for (size_t k = 0; k < t.sources.size(); ++k) {
                const uint32_t rec = plain.SourceRecord(uint32_t(k));
                // The floats are compared exactly and without a tolerance. Both evaluators must
                // therefore do their arithmetic in the same order, and regrouping a product in one
                // of them can make this fail.
                ASSERT_EQ(block.SourceValue(int(k)), plain.F(plain.W(rec + 32))) << round << " frame " << frame << " source " << k;
                ASSERT_EQ(t.sources[k].history, plain.W(rec + 24)) << round << " frame " << frame << " source " << k;
            }
            // This goes over both value areas, which lie end to end, and so also checks slots that
            // no source uses.
            for (size_t s = 0; s < t.values.size(); ++s)
                ASSERT_EQ(t.values[s], plain.F(plain.W(84) + 4 * uint32_t(s))) << round << " value " << s;
            ++compared;
        }
        // The logs are compared as a whole, so the order of the calls within a frame and across
        // frames counts as well as their slots and masks.
        ASSERT_EQ(block.log, plainLog) << round;
    }
    // The total of 24000 frames makes sure the loops really ran to their end.
    EXPECT_EQ(compared, 300 * 80);
}

} // namespace
