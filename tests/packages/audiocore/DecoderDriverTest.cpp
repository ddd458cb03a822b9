// The decoder driver's packet ring and pulls, with test decoders whose samples tell where they
// came from, and seek-table lookups on tables made by the writer in tools/.
#include "AudioTestSupport.h"
#include "formats/audio/SeekTableWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/SeekTable.h"

#include <climits>
#include <random>
#include <vector>

using namespace zt::audio::core;

namespace {

// A decoder whose sample i of a packet is packetId * 10000 + i (+ 0.5 on channel 1). Packets'
// data is a 32-bit id. With a block length it delivers one block (or `shortBlock`) per call.
struct CountingDecoder {
    // Must stay the first member: the callbacks get a plain pointer and cast it to
    // CountingDecoder, while the driver works on the DecoderInstance at the same address.
    DecoderInstance base;
    uint32_t position; // within the packet at the decoder's own index
    int calls;
    int failCall; // the call that answers -1 (0: none)
};

// Copied into each decoder by CountingInit, so a test has to set it before it calls
// DecoderInstance::Create; a later change does not reach a decoder that already exists.
int gFailCall = 0;

uint32_t CountingSize(int, uint32_t* alignment)
{
    *alignment = 8;
    // The size of the whole struct, not of the base alone, so that the instance has room for the
    // counters behind it.
    return sizeof(CountingDecoder);
}
// Sets just the fields that follow `base`; the base is the driver's to fill in.
bool CountingInit(void* instance)
{
    auto* d = static_cast<CountingDecoder*>(instance);
    d->position = 0;
    d->calls = 0;
    d->failCall = gFailCall;
    return true;
}
// Returns the samples written per channel, or -1 after writing silence. It does not cut its output
// at the end of a packet: a packet of 1000 samples started at 300 gives blocks 300..875 and
// 876..1451, and dropping what lies past 999 is left to the driver.
int CountingDecode(void* instance, BufferDesc* out, int wanted)
{
    auto* d = static_cast<CountingDecoder*>(instance);
    DecoderInstance& b = d->base;
    const PacketEntry& e = b.Packets()[b.packetIndex];
    // Position 0 means the packet is not begun yet, so this is where its start offset comes in.
    // With a start offset of 300 the first sample of packet 1 is 10300.
    if (d->position == 0)
        d->position = uint32_t(e.startOffset);
    // A block decoder ignores `wanted` and fills the target's whole stride. A free-length one
    // writes exactly what it is asked for, even beyond the packet's samples.
    int n = b.hasBlockBuffer ? int(out->stride) : wanted;
    if (++d->calls == d->failCall) {
        for (int c = 0; c < b.channels; ++c)
            for (int i = 0; i < n; ++i)
                out->Channel(c)[i] = 0.0f;
        // Leaves before position and packetIndex move, so the decoder itself does not count the
        // failed block. The driver must take it off the packet, as ADecodeErrorIsOneSilentBlock
        // checks through Available.
        return -1;
    }
    // Copied bytewise because the packet data is a byte pointer. Ids up to 8 keep the sample
    // values small enough for a float to hold them exactly, the half on channel 1 included, so the
    // tests can compare with equality.
    uint32_t id;
    std::memcpy(&id, e.data, 4);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < b.channels; ++c)
            out->Channel(c)[i] = float(id * 10000 + d->position + uint32_t(i)) + (c ? 0.5f : 0.0f);
    d->position += uint32_t(n);
    // The decoder moves its own packetIndex round the ring; the driver's readIndex is a separate
    // field. Position goes back to 0 so that the next packet's start offset is applied.
    if (d->position >= e.sampleCount) {
        d->position = 0;
        b.packetIndex = uint8_t((b.packetIndex + 1) % b.tableSize);
    }
    return n;
}

// A block length of 0 makes a free-length decoder, for which the driver keeps no block buffer.
DecoderDescriptor MakeDescriptor(uint32_t blockLength)
{
    return DecoderDescriptor{&CountingSize, &CountingInit, nullptr, &CountingDecode, 0x54657374u, blockLength};
}

class DecoderDriverTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        // Has to run first: the buffer description below takes `system`.
        AudioCoreTest::SetUp();
        // The value is global, so without this a failure set by one test would carry over into the
        // next.
        gFailCall = 0;
        // Two channels of 512 samples, one after the other. The decoder writes 0 or values from
        // 10000 up, so a sample that was not written still shows as -99.
        storage.assign(2 * 512, -99.0f);
        out = BufferDesc{system, storage.data(), 0, 512, 2};
    }
    std::vector<float> storage;
    BufferDesc out{};
    // Id(0) is the packet with id 1, whose samples start at 10000. The packet table keeps the
    // pointer itself, so the ids live in the fixture, which outlasts the decoder of each test.
    uint32_t ids[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t* Id(int i) { return reinterpret_cast<const uint8_t*>(&ids[i]); }
};

// The second pull of 256 takes the 100 samples left over and 156 of a fresh block, which leaves
// 576 - 156 = 420. In all 476 + 256 = 732 of the 2304 samples are gone, so its last sample is
// number 731.
TEST_F(DecoderDriverTest, BlockDecoderHandsOutLeftoverThenDecodesOneMoreBlock)
{
    DecoderDescriptor desc = MakeDescriptor(576);
    DecoderInstance* d = DecoderInstance::Create(&desc, 2, 20, system);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->hasBlockBuffer, 1);
    EXPECT_EQ(d->BlockBuffer()->stride, 576);
    EXPECT_EQ(d->Available(0), 0u);
    d->QueuePacket(Id(0), 576 * 4, 0, 0, nullptr, 0, 4);
    // 476 of the first block, so 100 are left over.
    ASSERT_EQ(d->Pull(&out, 476), 476);
    EXPECT_EQ(d->leftover, 100);
    EXPECT_EQ(d->Pull(&out, 256), 256);
    EXPECT_EQ(out.Channel(0)[0], 10000.0f + 476);
    EXPECT_EQ(out.Channel(0)[99], 10000.0f + 575);
    EXPECT_EQ(out.Channel(0)[100], 10000.0f + 576) << "the next block's first sample";
    EXPECT_EQ(out.Channel(1)[255], 10000.5f + 731);
    EXPECT_EQ(d->leftover, 576 - 156);
    EXPECT_EQ(d->Available(0), 576u * 4 - 732);
    DecoderInstance::Destroy(d);
}

// Uses a table of three entries so that the ring wraps within the test. Both packets end inside a
// block: the first gives 576 + 124 samples, the second 100 of its 576.
TEST_F(DecoderDriverTest, StartOffsetsLastBlocksAndTheEndOfPackets)
{
    DecoderDescriptor desc = MakeDescriptor(576);
    DecoderInstance* d = DecoderInstance::Create(&desc, 2, 3, system);
    ASSERT_NE(d, nullptr);
    // Packet 1: 1000 samples starting 300 in (700 delivered); packet 2: 100 samples.
    EXPECT_EQ(d->QueuePacket(Id(0), 1000, 0, 300, nullptr, 0, 4), 0);
    EXPECT_EQ(d->QueuePacket(Id(1), 100, 1, 0, nullptr, 0, 4), 1);
    EXPECT_EQ(d->Available(0), 700u);
    EXPECT_EQ(d->Available(1), 100u);
    std::vector<float> got;
    int n;
    // Appends n samples rather than 256, since a pull comes back short when the packets run out; 0
    // ends the loop.
    while ((n = d->Pull(&out, 256)) > 0)
        got.insert(got.end(), out.Channel(0), out.Channel(0) + n);
    ASSERT_EQ(got.size(), 800u);
    EXPECT_EQ(got[0], 10300.0f);
    EXPECT_EQ(got[699], 10999.0f) << "the last block is cut to what the packet holds";
    EXPECT_EQ(got[700], 20000.0f);
    EXPECT_EQ(got[799], 20099.0f);
    EXPECT_EQ(d->Pull(&out, 256), 0) << "the read index is at a free entry";
    EXPECT_EQ(d->Packets()[d->readIndex].sampleCount, 0u);
    // The ring wraps: three more packets fit, a fourth does not.
    EXPECT_EQ(d->QueuePacket(Id(2), 10, 0, 0, nullptr, 0, 4), 2);
    EXPECT_EQ(d->QueuePacket(Id(3), 10, 0, 0, nullptr, 0, 4), 0);
    EXPECT_EQ(d->QueuePacket(Id(4), 10, 0, 0, nullptr, 0, 4), 1);
    // The return value is the entry used, and a refusal answers 0 as well, so it cannot tell the
    // two apart. Entry 2 would be the next one written; that it still holds Id(2) is what proves
    // the refusal.
    EXPECT_EQ(d->QueuePacket(Id(5), 10, 0, 0, nullptr, 0, 4), 0);
    EXPECT_EQ(d->Packets()[2].data, Id(2)) << "a full table queues nothing";
    DecoderInstance::Destroy(d);
}

// The failed second block counts as delivered: 1000 - 512 = 488 samples remain, and the last pull
// gets one full block of 256 and 232 of another. The failing call is set before Create because
// init copies it.
TEST_F(DecoderDriverTest, ADecodeErrorIsOneSilentBlock)
{
    gFailCall = 2;
    DecoderDescriptor desc = MakeDescriptor(256);
    DecoderInstance* d = DecoderInstance::Create(&desc, 2, 4, system);
    ASSERT_NE(d, nullptr);
    d->QueuePacket(Id(0), 1000, 0, 0, nullptr, 0, 4);
    ASSERT_EQ(d->Pull(&out, 256), 256);
    ASSERT_EQ(d->Pull(&out, 256), 256);
    EXPECT_EQ(out.Channel(0)[0], 0.0f);
    EXPECT_EQ(out.Channel(1)[255], 0.0f);
    EXPECT_EQ(d->Available(0), 1000u - 512);
    EXPECT_EQ(d->Pull(&out, 512), 488);
    DecoderInstance::Destroy(d);
}

// The first packet gives 100 - 40 = 60 samples and the second fills up the other 196, so the last
// sample is 20195. The next pull finds 300 - 196 = 104 and comes back short.
TEST_F(DecoderDriverTest, FreeLengthDecoderFillsThePullAcrossPackets)
{
    DecoderDescriptor desc = MakeDescriptor(0);
    DecoderInstance* d = DecoderInstance::Create(&desc, 2, 4, system);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->BlockBuffer(), nullptr);
    d->QueuePacket(Id(0), 100, 0, 40, nullptr, 0, 4);
    d->QueuePacket(Id(1), 300, 1, 0, nullptr, 0, 4);
    ASSERT_EQ(d->Pull(&out, 256), 256);
    EXPECT_EQ(out.Channel(0)[0], 10040.0f);
    EXPECT_EQ(out.Channel(0)[59], 10099.0f);
    EXPECT_EQ(out.Channel(0)[60], 20000.0f);
    EXPECT_EQ(out.Channel(1)[255], 20195.5f);
    EXPECT_EQ(d->Pull(&out, 256), 104);
    DecoderInstance::Destroy(d);
}

TEST_F(DecoderDriverTest, CreationFailuresKeepNothing)
{
    DecoderDescriptor desc = MakeDescriptor(576);
    allocator.failLabel = "Decoder block storage";
    EXPECT_EQ(DecoderInstance::Create(&desc, 2, 20, system), nullptr);
    // Cleared so that the second failure comes from failAfter alone.
    allocator.failLabel.clear();
    allocator.failAfter = 0;
    EXPECT_EQ(DecoderInstance::Create(&desc, 2, 20, system), nullptr);
    // TearDown checks that nothing is left allocated.
}

// ---- seek tables ----

nrtools::SeekTableSpec Blocks1152(uint8_t encoding, uint16_t preRoll, int count = 8)
{
    // Block i starts at sample i * 1152 and holds 400 + i bytes, so block 2 starts at sample 2304
    // and byte 801. The differing sizes make a wrong block show in the byte offset. Just the first
    // block is independent, and none has a state record.
    nrtools::SeekTableSpec spec;
    spec.encoding = encoding;
    spec.preRoll = preRoll;
    spec.stateKind = 3;
    for (int i = 0; i < count; ++i)
        spec.entries.push_back({400 + i, 0, 1152, i == 0});
    return spec;
}

// In the short forms the lowest bit selects the sign: 0x05 is 2 with the bit set, which reads as
// ~2 = -3, and 0x04 is plain 2. One byte covers -96..95, so the two-byte form starts at 96. After
// 0xFF the value follows as 32 bits, high byte first.
TEST(SeekTable, PackedIntegers)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t value;
    } cases[] = {
        {{0x05}, -3},
        {{0x04}, 2},
        {{0xC0, 0x00}, 96},
        {{0xC0, 0x01}, -97},
        {{0xF0, 0x00, 0x00}, 6240},
        {{0xFC, 0x00, 0x00, 0x01}, -399457},
        {{0xFF, 0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {{0xFF, 0x80, 0x00, 0x00, 0x00}, INT32_MIN},
    };
    for (const Case& c : cases) {
        const uint8_t* p = c.bytes.data();
        int32_t v = 0;
        ASSERT_TRUE(SeekTable::ReadPackedInt(&p, c.bytes.data() + c.bytes.size(), &v));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
        // Short by one byte: refused.
        p = c.bytes.data();
        // For the one-byte cases this is an empty range, which must be refused too.
        EXPECT_FALSE(SeekTable::ReadPackedInt(&p, c.bytes.data() + c.bytes.size() - 1, &v));
    }
    // Values on both sides of the points where the encoding grows by a byte, such as 95 and 96 or
    // 6239 and 6240, and the two ends of the 32-bit range.
    for (int32_t v : {0, 1, -1, 95, -96, 96, 6143, 6144, -6145, 6239, 6240, 399455, 399456, -399457, 12976223,
                      12976224, INT32_MAX, INT32_MIN}) {
        auto bytes = nrtools::WritePackedInt(v);
        const uint8_t* p = bytes.data();
        int32_t back = 0;
        ASSERT_TRUE(SeekTable::ReadPackedInt(&p, bytes.data() + bytes.size(), &back)) << v;
        EXPECT_EQ(back, v);
    }
}

TEST(SeekTable, PackedColumnsReadRepeatAndDifferenceRuns)
{
    // Column A: header 2 diff 10 (10,10,10); S: header -3 diffs 5,1,1,1 (5,6,7,8); N: 1152 each
    // then -1; F: zeros. Written by hand, interleaved in reading order.
    std::vector<uint8_t> t = {0, 0x10, 0, 0, 0, 0, 0, 0};
    // Appends one packed integer, so the order of the calls is the order of reading. A header h of
    // 0 or more covers h + 1 entries with a single difference; a negative one covers 1 - h entries
    // with a difference each. Header 2 thus spans three entries and -3 spans four.
    auto put = [&](int32_t v) {
        auto b = nrtools::WritePackedInt(v);
        t.insert(t.end(), b.begin(), b.end());
    };
    // entry 0
    put(2), put(10), put(-3), put(5), put(2), put(1152), put(3), put(0);
    // entry 1 (A repeats, S +1, N repeats, F repeats)
    put(1);
    // entry 2
    put(1);
    // entry 3: A opens a new run, S +1, N drops to -1 (a run of one difference), F fresh run
    put(0), put(0), put(1), put(0), put(-1153), put(0), put(0);
    std::vector<uint8_t> states(8 * 4, 0xAB);
    SeekResult r;
    // Without state data the sizes 5..8 point nowhere: the table does not hold together.
    EXPECT_FALSE(SeekTable::Lookup(t.data(), t.size(), 1200, &r));
    // Taken before the records are appended, so it is the offset at which they will start. It goes
    // into bytes 4 to 7, high byte first. The 32 bytes of records cover the 5 + 6 + 7 + 8 = 26
    // that the sizes add up to.
    const uint32_t stateAt = uint32_t(t.size());
    t[4] = uint8_t(stateAt >> 24), t[5] = uint8_t(stateAt >> 16), t[6] = uint8_t(stateAt >> 8), t[7] = uint8_t(stateAt);
    t.insert(t.end(), states.begin(), states.end());
    ASSERT_TRUE(SeekTable::Lookup(t.data(), t.size(), 2500, &r));
    EXPECT_EQ(r.packetPosition, 2304);
    EXPECT_EQ(r.byteOffset, 20u) << "10 + 10";
    EXPECT_EQ(r.decoderState, t.data() + stateAt + 11) << "5 + 6";
    EXPECT_EQ(r.decoderStateBytes, 7u) << "the chosen entry's record size travels with it";
    EXPECT_FALSE(SeekTable::Lookup(t.data(), t.size(), 3456, &r)) << "past the entries";
}

// In each successful lookup here packetPosition + seekSkip + preRollUsed gives the seek point:
// 2304 + 196 + 0, 1152 + 772 + 576 and 2304 + 0 + 196 are all 2500. With a pre-roll of 576 the
// search goes to sample 1924, which lies in block 1.
TEST(SeekTable, FixedAndPackedTablesChooseTheBlockOfTheSeekPointLessThePreRoll)
{
    for (uint8_t encoding : {0, 1}) {
        SCOPED_TRACE(int(encoding));
        auto table = nrtools::WriteSeekTable(Blocks1152(encoding, 0));
        SeekResult r;
        ASSERT_TRUE(SeekTable::Lookup(table.data(), table.size(), 2500, &r));
        EXPECT_EQ(r.packetPosition, 2304);
        EXPECT_EQ(r.seekSkip, 196);
        EXPECT_EQ(r.preRollUsed, 0);
        EXPECT_EQ(r.byteOffset, 400u + 401u);
        EXPECT_EQ(r.decoderStateKind, 3);
        EXPECT_EQ(r.independent, 0);
        EXPECT_EQ(r.decoderState, nullptr);
        EXPECT_EQ(r.embeddedHeader, nullptr);

        table = nrtools::WriteSeekTable(Blocks1152(encoding, 576));
        ASSERT_TRUE(SeekTable::Lookup(table.data(), table.size(), 2500, &r));
        EXPECT_EQ(r.packetPosition, 1152);
        EXPECT_EQ(r.preRollUsed, 576);
        EXPECT_EQ(r.seekSkip, 772);
        EXPECT_EQ(r.packetPosition + r.seekSkip, 1924);

        // An independent block between t's block and s's block wins.
        auto spec = Blocks1152(encoding, 2000);
        spec.entries[2].independent = 1;
        table = nrtools::WriteSeekTable(spec);
        // The pre-roll of 2000 leads back to sample 500 in block 0, but decoding can start afresh
        // at block 2. Only the 196 samples from there to the seek point are then used as pre-roll,
        // and none are skipped.
        ASSERT_TRUE(SeekTable::Lookup(table.data(), table.size(), 2500, &r));
        EXPECT_EQ(r.packetPosition, 2304);
        EXPECT_EQ(r.independent, 1);
        EXPECT_EQ(r.preRollUsed, 196);
        EXPECT_EQ(r.seekSkip, 0);

        EXPECT_FALSE(SeekTable::Lookup(table.data(), table.size(), 8 * 1152, &r));
        // The result still held 2304 from the lookup before, so this shows that a failed lookup
        // clears it.
        EXPECT_EQ(r.packetPosition, 0);
    }
}

TEST(SeekTable, TypeOneCarriesTheHeaderAndStateRecords)
{
    nrtools::SeekTableSpec spec = Blocks1152(1, 0, 4);
    spec.type = 1;
    spec.embeddedHeader = {0x04, 0x04, 0xBB, 0x80, 0x00, 0x00, 0x12, 0x00};
    for (int i = 0; i < 4; ++i) {
        // Each record is filled with its entry's index, so one byte of the record found tells
        // whose it is. Sample 3000 lies in block 2, which spans 2304..3455.
        spec.entries[size_t(i)].stateBytes = 8;
        for (int k = 0; k < 8; ++k)
            spec.stateData.push_back(uint8_t(i));
    }
    auto table = nrtools::WriteSeekTable(spec);
    size_t headerBytes = 0;
    const uint8_t* header = SeekTable::EmbeddedHeader(table.data(), table.size(), &headerBytes);
    ASSERT_EQ(header, table.data() + 12);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 8), spec.embeddedHeader);
    SeekResult r;
    ASSERT_TRUE(SeekTable::Lookup(table.data(), table.size(), 3000, &r));
    ASSERT_NE(r.decoderState, nullptr);
    EXPECT_EQ(r.decoderState[0], 2);
    EXPECT_EQ(r.embeddedHeader, header);
    auto type0 = nrtools::WriteSeekTable(Blocks1152(0, 0));
    EXPECT_EQ(SeekTable::EmbeddedHeader(type0.data(), type0.size()), nullptr);
}

// Sample 1500 lies in block 1, whose record is missing, and is refused; sample 100 lies in block 0
// and is found, so a bad entry spoils the lookups that reach it and not those that end before it.
TEST(SeekTable, BrokenTablesAreNotFoundAndNeverReadOutside)
{
    auto spec = Blocks1152(0, 0, 4);
    spec.entries[1].stateBytes = 64; // a record past the (absent) state data
    auto table = nrtools::WriteSeekTable(spec);
    SeekResult r;
    EXPECT_FALSE(SeekTable::Lookup(table.data(), table.size(), 1500, &r));
    EXPECT_TRUE(SeekTable::Lookup(table.data(), table.size(), 100, &r)) << "a block before it is fine";

    for (uint8_t encoding : {0, 1}) {
        auto good = nrtools::WriteSeekTable(Blocks1152(encoding, 0));
        for (size_t cut = 0; cut < good.size(); ++cut) {
            // The copy is exactly as long as the cut, so a read past it leaves the vector instead
            // of landing in the rest of the good table. The first round hands over an empty table.
            std::vector<uint8_t> copy(good.begin(), good.begin() + cut);
            // Past the last block: every truncation is read up to its cut and no further.
            EXPECT_FALSE(SeekTable::Lookup(copy.data(), copy.size(), 8 * 1152, &r)) << cut;
            // Inside the last block: found only when that entry is whole.
            if (SeekTable::Lookup(copy.data(), copy.size(), 8 * 1152 - 1, &r)) {
                // Sample 9215 is the last one of block 7, so a shortened table may fail to find it
                // but must not answer with an earlier block.
                EXPECT_EQ(r.packetPosition, 7 * 1152);
            }
        }
        // Starts again from the good table for each change, so that each refusal has a single
        // cause.
        auto other = good;
        other[0] = 2;
        EXPECT_FALSE(SeekTable::Lookup(other.data(), other.size(), 100, &r));
        other = good;
        // The encoding is the high half of this byte; the tables written by hand in these tests
        // have 0x10 there for encoding 1.
        other[1] = 0x23; // encoding 2
        EXPECT_FALSE(SeekTable::Lookup(other.data(), other.size(), 100, &r));
    }
    // A type-1 table whose list offset points outside.
    nrtools::SeekTableSpec one = Blocks1152(0, 0, 2);
    one.type = 1;
    one.embeddedHeader.assign(8, 0);
    auto t1 = nrtools::WriteSeekTable(one);
    t1[4] = 0x7F;
    EXPECT_FALSE(SeekTable::Lookup(t1.data(), t1.size(), 100, &r));
}

} // namespace

// Repeat runs of up to 2^31 entries, written in a few bytes: the lookup passes them without
// visiting every entry and still finds the block of the seek point.
TEST(SeekTable, LongRepeatRunsCostWhatTheTableHolds)
{
    std::vector<uint8_t> t = {0, 0x10, 0, 0, 0, 0, 0, 0};
    auto put = [&](int32_t v) {
        auto b = nrtools::WritePackedInt(v);
        t.insert(t.end(), b.begin(), b.end());
    };
    const int32_t run = 0x7FFFFFFE; // 2^31 - 1 entries
    // One byte and one sample per entry, so entry i starts at sample i and byte i, and both
    // results equal the seek point. The run holds samples 0 to 2^31 - 2, which makes INT32_MAX the
    // first position past it.
    put(run), put(1), put(run), put(0), put(run), put(1), put(run), put(0); // A 1, S 0, N 1, F 0
    SeekResult r;
    ASSERT_TRUE(SeekTable::Lookup(t.data(), t.size(), 2000000000, &r));
    EXPECT_EQ(r.packetPosition, 2000000000);
    EXPECT_EQ(r.byteOffset, 2000000000u);
    EXPECT_EQ(r.seekSkip, 0);
    EXPECT_FALSE(SeekTable::Lookup(t.data(), t.size(), INT32_MAX, &r)) << "past the entries";
    // The byte offset passes 2^32 inside the run: the table does not hold together.
    t = {0, 0x10, 0, 0, 0, 0, 0, 0};
    // At four bytes per entry the block at 2000000000 would start at byte 8000000000, more than a
    // 32-bit offset can hold.
    put(run), put(4), put(run), put(0), put(run), put(1), put(run), put(0);
    EXPECT_FALSE(SeekTable::Lookup(t.data(), t.size(), 2000000000, &r));
}

// Packed tables with long runs choose exactly what the same entries in fixed form choose (the
// fixed form is read one entry at a time), for independent blocks, empty blocks and state records.
TEST(SeekTable, PackedRunsChooseAsTheirFixedForm)
{
    // The fixed seed and plain remainders give the same tables on every run, so a failure reported
    // with its round and seek point can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        nrtools::SeekTableSpec fixed;
        const int preRollDraw = int(rng() % 3000);
        fixed.preRoll = uint16_t(preRollDraw);
        fixed.stateKind = 2;
        const int runCount = 1 + int(rng() % 6);
        for (int k = 0; k < runCount; ++k) {
            const int length = 1 + int(rng() % 40);
            const int32_t bytes = int32_t(rng() % 500);
            const int32_t stateBytes = int32_t(rng() % 3);
            // About one run in four consists of empty blocks, which share their start position
            // with the block after them.
            const int32_t samples = int32_t(rng() % 4) == 0 ? 0 : 1 + int32_t(rng() % 1500);
            const int32_t independent = int32_t(rng() % 3 == 0);
            for (int i = 0; i < length; ++i)
                fixed.entries.push_back({bytes, stateBytes, samples, independent});
        }
        size_t stateTotal = 0;
        int64_t total = 0;
        for (const auto& e : fixed.entries) {
            stateTotal += size_t(e.stateBytes);
            total += e.samples;
        }
        fixed.stateData.assign(stateTotal, 0x5A);
        nrtools::SeekTableSpec packed = fixed;
        packed.encoding = 1;
        const auto fixedTable = nrtools::WriteSeekTable(fixed);
        const auto packedTable = nrtools::WriteSeekTable(packed);
        // Begins at 1 and may step just past the end, so the not-found answers are compared as
        // well. If all runs are empty, one lookup is still made, at 1.
        for (int64_t s = 1; s <= total + 1; s += 1 + int64_t(rng() % 97)) {
            SeekResult a, b;
            const bool foundA = SeekTable::Lookup(fixedTable.data(), fixedTable.size(), int32_t(s), &a);
            const bool foundB = SeekTable::Lookup(packedTable.data(), packedTable.size(), int32_t(s), &b);
            ASSERT_EQ(foundA, foundB) << round << " " << s;
            // These comparisons also run when neither table finds the point, so a failed lookup
            // has to leave the same values in both results.
            EXPECT_EQ(a.packetPosition, b.packetPosition) << round << " " << s;
            EXPECT_EQ(a.seekSkip, b.seekSkip) << round << " " << s;
            EXPECT_EQ(a.preRollUsed, b.preRollUsed) << round << " " << s;
            EXPECT_EQ(a.byteOffset, b.byteOffset) << round << " " << s;
            EXPECT_EQ(a.independent, b.independent) << round << " " << s;
            EXPECT_EQ(a.decoderStateBytes, b.decoderStateBytes) << round << " " << s;
            // The tables differ in length, so the pointers are compared as offsets into the state
            // records, which lie at the end of each table; -1 stands for no record. The records
            // all hold the same byte, so their contents could not tell them apart.
            EXPECT_EQ(a.decoderState ? a.decoderState - fixedTable.data() - (fixedTable.size() - stateTotal) : -1,
                      b.decoderState ? b.decoderState - packedTable.data() - (packedTable.size() - stateTotal) : -1)
                << round << " " << s;
        }
    }
}
