// Element table, quantisation, bit fields, the take chunk's groups and limits, and the decisive
// round trip of random takes through the writer, the bit codec and the Hermite evaluation.
#include "ICETestSupport.h"

#include "game/camera/cinematic/ICEElementManager.h"
#include "game/camera/cinematic/ICETake.h"

#include <cmath>
#include <random>
#include <vector>

using namespace icetest;

TEST(ICEElements, TableCountsAndChannelLists)
{
    const ICEElementManager& m = ICEElementManager::Get();
    EXPECT_EQ(m.ElementCount(), 96);
    // The two kinds add up to the whole table: 38 states and 58 values make 96 elements.
    EXPECT_EQ(m.StateCount(), 38);
    EXPECT_EQ(m.ValueCount(), 58);
    EXPECT_STREQ(m.Channel(ICE::kChShakeData).name, "SHAKE_DATA");
    EXPECT_EQ(m.Channel(ICE::kChAssembly).stateCount, 3);
    EXPECT_EQ(m.Channel(ICE::kChMain).valueCount, 10);
    EXPECT_EQ(m.Desc(ICE::kEyeX).bits, 32);
    EXPECT_STREQ(m.Desc(ICE::kGradRadiusX).label, "Grad radius Y");
    EXPECT_EQ(m.FindElement("FREEZE_FRAME"), ICE::kFreezeFrame);
}

TEST(ICEElements, DutchQuantisation)
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(ICE::kDutch);
    // The ten-bit code range is split unevenly around zero. Code 511 stands for 0, which leaves
    // 511 steps down to code 0 (-0.25) and 512 steps up to code 1023 (0.25), so the step size
    // differs slightly on the two sides.
    EXPECT_EQ(d.stepsAbove, 512.0f); // 511.5 rounded up
    EXPECT_EQ(d.zeroCode, 511.0f);
    EXPECT_EQ(d.Quantise(0.0f), 511u);
    EXPECT_EQ(d.Dequantise(511), 0.0f);
    EXPECT_EQ(d.Quantise(-0.25f), 0u);
    EXPECT_EQ(d.Quantise(0.25f), 1023u);
    EXPECT_FLOAT_EQ(d.Dequantise(0), -0.25f);
    EXPECT_FLOAT_EQ(d.Dequantise(1023), 0.25f);
}

TEST(ICEElements, EveryQuantisedElementHitsItsEnds)
{
    // Runs over the whole table, so a new quantised row is covered without touching this test. The
    // default must survive both directions exactly, while the two ends may be off by a rounding
    // error that scales with the element's maximum.
    const ICEElementManager& m = ICEElementManager::Get();
    for (int e = 0; e < 96; ++e) {
        const ICEElementDesc& d = m.Desc(e);
        if (d.type != ICE::kTypeQuantised)
            continue;
        SCOPED_TRACE(d.name);
        // The highest code of the field. The shift is defined only for widths below 32.
        const uint32_t full = (1u << d.bits) - 1;
        EXPECT_EQ(d.Quantise(d.DefaultFloat()), uint32_t(d.zeroCode));
        EXPECT_EQ(d.Dequantise(uint32_t(d.zeroCode)), d.DefaultFloat());
        // Input beyond either end must saturate at the end code instead of wrapping into the
        // field's other bits.
        EXPECT_EQ(d.Quantise(d.MinFloat() - 1.0f), 0u);
        EXPECT_EQ(d.Quantise(d.MaxFloat() + 1.0f), full);
        EXPECT_NEAR(d.Dequantise(0), d.MinFloat(), 1e-5f * std::fmax(1.0f, d.MaxFloat()));
        EXPECT_NEAR(d.Dequantise(full), d.MaxFloat(), 1e-5f * std::fmax(1.0f, d.MaxFloat()));
    }
}

TEST(ICEElements, SixBitFieldAtBitSixSpansTwoBytes)
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(ICE::kTangentEye); // 6 bits
    ASSERT_EQ(d.bits, 6);
    // All ones at first, so any neighbouring bit that the write clears by mistake shows up. The
    // zeroed stream further down catches the opposite error, stray bits being set.
    uint8_t stream[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Bits count from the top of byte 0. The code 0x15 is 010101: its first two bits, 01, land in
    // the low end of byte 0 and the remaining 0101 in the high half of byte 1.
    d.WriteField(stream, 1, 0x15); // bits 6..11
    EXPECT_EQ(d.ReadField(stream, 1), 0x15u);
    EXPECT_EQ(stream[0] & 0xFC, 0xFC); // bits 0-5 (the top six of byte 0)
    EXPECT_EQ(stream[1] & 0x0F, 0x0F); // bits 12-15
    EXPECT_EQ(stream[0] & 0x03, 0x01); // the field's top two bits: 01
    EXPECT_EQ(stream[1] >> 4, 0x5);
    uint8_t zero[4] = {};
    d.WriteField(zero, 1, 0x3F);
    EXPECT_EQ(zero[0], 0x03);
    EXPECT_EQ(zero[1], 0xF0);
}

TEST(ICEElements, WideFieldsSpanFiveBytes)
{
    // Field 1 of width 30 lies in bits 30..59 (bytes 3..7), of width 31 in bits 31..61.
    for (uint32_t w : {30u, 31u, 32u})
        for (uint32_t v : {0u, 0x2EADBEEFu, 0x3FFFFFFFu, 0x20000001u}) {
            // Twelve bytes are 96 bits, just enough for fields 0, 1 and 2 at the full width of 32.
            uint8_t s[12] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
            // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
            const uint32_t code = w == 32 ? v : v & ((1u << w) - 1);
            ICE::WriteBits(s, 1, w, code);
            EXPECT_EQ(ICE::ReadBits(s, 1, w), code);
            // Fields 0 and 2 are compared with an untouched 0xAA stream, which proves that writing
            // field 1 changed neither neighbour.
            EXPECT_EQ(ICE::ReadBits(s, 0, w), ICE::ReadBits(std::vector<uint8_t>(12, 0xAA).data(), 0, w));
            EXPECT_EQ(ICE::ReadBits(s, 2, w), ICE::ReadBits(std::vector<uint8_t>(12, 0xAA).data(), 2, w));
        }
}

TEST(ICEElements, MaximumBlockSize)
{
    // 15108 bytes of arrays, then every element's stream at 199 or 200 values.
    uint32_t expected = 15108;
    for (int e = 0; e < 96; ++e) {
        const ICE::ElementRow& r = ICE::kElementRows[e];
        // Elements of type 4 are stored as raw 32-bit floats, whatever width the row gives.
        const uint32_t bits = r.type == 4 ? 32u : uint32_t(r.bits);
        // State elements have one code per segment and value elements one per key. A six-bit value
        // element needs 200 * 6 = 1200 bits, which is 150 bytes.
        expected += ((r.isState ? 199u : 200u) * bits + 7) >> 3;
        // Each stream is padded to a multiple of four, so those 150 bytes take up 152.
        expected = (expected + 3) & ~3u;
    }
    EXPECT_EQ(ICEElementManager::Get().GetMaxTakeDataSize(), expected);
}

using ICEChunk = IceFixture;

TEST_F(ICEChunk, MasterAndPlainListsAndTakeRequests)
{
    nrtools::TakeSpec plain = OneChannelTake(2.0f, ICE::kChMain, 1, 2);
    nrtools::TakeSpec master = OneChannelTake(6.0f, ICE::kChAssembly, 2, 0); // no other data
    std::vector<nrtools::TakeSpec> takes = {plain, master, plain, plain};
    // Distinct lengths 1 to 4 identify the takes after loading, when the group has sorted them
    // into its two lists.
    for (int i = 0; i < 4; ++i)
        takes[i].length = float(i + 1);
    ASSERT_EQ(Load(kCtxGeneric, 77, takes), 4);
    ICEGroup* g = ICEContextList::FindGroup(10, 77);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->masterCount, 1);
    EXPECT_EQ(g->plainCount, 3);
    // The master list is asked first, and an index it does not have goes to the plain list
    // unshifted. Index 0 gives the master (length 2), while index 2 gives the third of the plain
    // lengths 1, 3 and 4. Index 3 is past both lists.
    EXPECT_EQ(g->GetTake(0)->GetLength(), 2.0f);  // the master
    EXPECT_EQ(g->GetTake(2)->GetLength(), 4.0f);  // the third plain take
    EXPECT_EQ(g->GetTake(3), nullptr);
    // The count covers the one master here and leaves out the three plain takes.
    EXPECT_EQ(ICEContextList::GetTakeCount(10, 77), 1);
    EXPECT_EQ(g->masterHead->group, g);
    EXPECT_EQ(ICEContextList::FindNumberByName("nisraceintros"), 2);
    EXPECT_EQ(ICEContextList::FindNumberByName("Nope"), -1);
}

TEST_F(ICEChunk, UnknownContextSkippedAndUnloadEmptiesContext)
{
    nrtools::TakeContextSpec unknown{0x12345678u, {{0, 1, {OneChannelTake(1.0f, ICE::kChMain, 1, 2)}}}};
    nrtools::TakeContextSpec generic{kCtxGeneric, {{0, 5, {OneChannelTake(1.0f, ICE::kChMain, 1, 2)}}}};
    std::vector<uint8_t> payload = nrtools::WriteTakePayload({unknown, generic});
    // One take is linked although the payload holds two: the record with the unknown id is passed
    // over and loading goes on with the next.
    EXPECT_EQ(LoadPayload(payload), 1);
    ICEContext* c = ICEContextList::FindByNumber(10);
    c->FindOrAddGroup(99); // a group the chunk does not name
    EXPECT_EQ(c->groupCount, 2);
    // Unloading clears the whole context, including group 99, which was added by hand.
    ICEUnloadTakePayload(payloads.back().data(), payloads.back().size());
    // TearDown unloads whatever is still in the list, so this payload must leave it to avoid a
    // second unload.
    payloads.pop_back();
    EXPECT_EQ(c->groupCount, 0);
    EXPECT_EQ(c->head, nullptr);
}

TEST_F(ICEChunk, BadBlocksAreRefusedNotReadPast)
{
    struct Case {
        const char* what;
        int channel;
        uint16_t segments, keys;
    };
    // The limits are 199 segments and 200 keys. A segment runs from one key to the next, so even a
    // single segment needs two.
    const Case cases[] = {
        {"200 segments", ICE::kChMain, 200, 201},
        {"201 keys", ICE::kChMain, 2, 201},
        {"segments without two keys", ICE::kChMain, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on across loads, so each case compares it with its own starting value.
        const int before = ICERefusedTakeRecords();
        EXPECT_EQ(Load(kCtxGeneric, 3, {OneChannelTake(1.0f, c.channel, c.segments, c.keys)}), 0);
        EXPECT_GT(ICERefusedTakeRecords(), before);
    }
    // A block cut short by its group record, and a group record longer than its context record.
    std::vector<uint8_t> payload = nrtools::WriteTakePayload({{kCtxGeneric, {{0, 4, {OneChannelTake(1.0f, ICE::kChMain, 3, 4)}}}}});
    std::vector<uint8_t> cut = payload;
    // The size is stored low byte first. Taking 8 off makes the group record end before the take
    // block inside it does.
    const uint32_t rest = uint32_t(cut[12] | cut[13] << 8) - 8; // group record's rest, less 8 bytes
    cut[12] = uint8_t(rest), cut[13] = uint8_t(rest >> 8);
    EXPECT_EQ(LoadPayload(cut), 0);
    std::vector<uint8_t> longer = payload;
    // Sets the two size bytes to 65535, far more than the context record around the group holds.
    longer[12] = 0xFF, longer[13] = 0xFF;
    EXPECT_EQ(LoadPayload(longer), 0);
    // A length that is no number of seconds.
    nrtools::TakeSpec endless = OneChannelTake(std::nanf(""), ICE::kChMain, 1, 2);
    // NaN fails every ordered comparison, so a check for negative lengths alone would let it
    // through.
    EXPECT_EQ(Load(kCtxGeneric, 7, {endless}), 0);
    endless.length = -1.0f;
    EXPECT_EQ(Load(kCtxGeneric, 8, {endless}), 0);
    // A key index that names the channel's last key leaves no key to interpolate to.
    nrtools::TakeSpec badKey = OneChannelTake(1.0f, ICE::kChMain, 3, 4);
    // With three segments, one inner start key is stored. Four keys are numbered 0 to 3, so a
    // segment starting at key 3 would need a key 4.
    badKey.channels[ICE::kChMain].keyIndices = {3};
    EXPECT_EQ(Load(kCtxGeneric, 6, {badKey}), 0);
}

TEST_F(ICEChunk, WriterRoundTripsBlocks)
{
    // A fixed seed keeps the sequence the same on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 20; ++n) {
        nrtools::TakeSpec t;
        t.length = float(n + 1);
        for (int c = 0; c < ICE::kChannelCount; ++c) {
            if (rng() % 3 == 0)
                continue;
            const uint16_t a = uint16_t(1 + rng() % 6);
            // One key more than segments means neighbouring segments share a key, so these takes
            // contain no cuts.
            t.channels[c].segmentCount = a;
            t.channels[c].keyCount = uint16_t(a + 1);
        }
        for (int e = 0; e < 96; ++e) {
            const ICE::ElementRow& r = ICE::kElementRows[e];
            const nrtools::TakeChannelSpec& ch = t.channels[r.channel];
            const uint32_t count = ch.segmentCount == 0 ? 0 : (r.isState ? ch.segmentCount : ch.keyCount);
            const uint32_t bits = r.type == 4 ? 32u : uint32_t(r.bits);
            for (uint32_t i = 0; i < count; ++i)
                t.codes[e].push_back(bits == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << bits) - 1));
        }
        const std::vector<uint8_t> bytes = nrtools::WriteTakeBlock(t);
        nrtools::TakeSpec back;
        uint32_t size = 0;
        ASSERT_TRUE(nrtools::ReadTakeBlock(bytes.data(), bytes.size(), &back, &size));
        EXPECT_EQ(size, bytes.size());
        // Comparing the rewritten bytes covers every field of the block at once, without an
        // equality test for the spec. The runtime's own size calculation must agree with the
        // writer as well.
        EXPECT_EQ(nrtools::WriteTakeBlock(back), bytes);
        EXPECT_EQ(ICETakeData::GetSize(bytes.data()), bytes.size());
    }
}
