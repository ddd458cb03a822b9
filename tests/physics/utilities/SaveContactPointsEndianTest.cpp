/*
 * Checks the byte-order conversion of saved contact records by building each record byte by byte
 * as a big-endian machine would store it, converting it in place and reading the fields back in
 * native order. The fixture registers the stream agents, and the header bytes it writes depend on
 * that registration, so entries are built through its helpers. Further tests cover a second
 * conversion, nested tracks and property strides. The last ones spoil one value of a good record
 * and expect a refusal. The expected values hold on a little-endian host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/primitive/hkpBoxPairManifold.h"
#include "physics/agents/stream/hkpHierarchyAgent3.h"
#include "physics/agents/stream/hkpPredGskAgent3.h"
#include "physics/agents/stream/hkpPrimitiveAgent3.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/utilities/serialize/hkpSaveContactPointsEndianUtil.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

namespace {

namespace cpEndian = hkpSaveContactPointsEndianUtil;

// The TIM fields of a native top-level entry.
constexpr int kNnTimeOffset = 40;
// Four floats start here. The convex list test uses the last of them, at 48 + 12 = 60.
constexpr int kNnSepNormalOffset = 48;

// Values as a big-endian machine leaves them in memory.
void putBe16(uint8_t* p, uint16_t v)
{
    // Shifting gives the same bytes on any host: 0x0102 is stored as 01 02, which a little-endian
    // read returns as 0x0201 until it is converted.
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void putBe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (24 - 8 * i));
    }
}
void putBeFloat(uint8_t* p, float f)
{
    uint32_t v;
    // Copying the bits keeps the float's exact pattern and avoids reading it through a pointer of
    // another type.
    std::memcpy(&v, &f, 4);
    putBe32(p, v);
}
uint16_t readLe16(const uint8_t* p)
{
    uint16_t v;
    // The copy works at any address, aligned or not, and takes the bytes in host order, so the
    // result is little-endian only because the host is.
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t readLe32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float readLeFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// A dispatcher with the stream agents whose data the conversion knows.
class EndianDispatcherFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of these calls can decide the index each agent gets, so the tests look the
        // index up with indexOf instead of writing fixed numbers.
        hkBoxBoxAgent3::registerAgent3(&dispatcher);
        hkCapsuleTriangleAgent3::registerAgent3(&dispatcher);
        hkPredGskAgent3::registerAgent3(&dispatcher, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
        hkListAgent3::registerAgent3(&dispatcher);
        hkConvexListAgent3::registerAgent3(&dispatcher);
    }
    // Finds the index by asking for the serialized type of each registered process function. A
    // kind that is not registered marks the test as failed but still returns 0, so the test runs
    // on with the first record's index.
    uint8_t indexOf(hkpSerializedAgentType kind) const
    {
        for (int i = 0; i < dispatcher.getNumAgent3Types(); ++i) {
            if (hkAgent3::getSerializedAgentType(dispatcher.getAgent3Funcs(i).m_processFunc) == kind) {
                return uint8_t(i);
            }
        }
        ADD_FAILURE() << "no record for the kind";
        return 0;
    }
    // All four header fields are single bytes and read the same in either byte order, so a reader
    // can find the agent and the entry size before converting anything. The size must fit in a
    // byte, at most 255.
    void setHeader(uint8_t* e, int command, hkpSerializedAgentType kind, int size)
    {
        e[0] = uint8_t(command);
        e[1] = indexOf(kind);
        e[2] = 0;
        e[3] = uint8_t(size);
    }
    // A box-box entry of a track (80 bytes) with big-endian keys, ids and normals.
    void writeBoxEntry(uint8_t* e, uint32_t keyB, const std::vector<uint16_t>& ids)
    {
        setHeader(e, COMMAND_AGENT, hkpSerializedAgentType::BOX_BOX_AGENT3, 80);
        putBe32(e + 4, 0xFFFFFFFFu);
        putBe32(e + 8, keyB);
        // The header and the two keys fill the first 16 bytes, which leaves 80 - 16 = 64 bytes for
        // the manifold.
        uint8_t* d = e + 16;
        for (size_t i = 0; i < ids.size(); ++i) {
            d[4 * i] = uint8_t(0x10 + i); // feature bytes
            d[4 * i + 1] = uint8_t(0x20 + i);
            // A point takes 4 bytes: two feature bytes and then a 16-bit id, so the id of point 1
            // lies at 4 + 2 = 6. Only the id has an order to convert.
            putBe16(d + 4 * i + 2, ids[i]);
        }
        d[offsetof(hkpBoxPairManifold, m_numPoints)] = uint8_t(ids.size());
        d[offsetof(hkpBoxPairManifold, m_numFacePoints)] = 1;
        putBe32(d + offsetof(hkpBoxPairManifold, m_packedReferenceNormal), 0x11223344u);
        const float n[4] = {1.5f, -2.0f, 0.25f, 0.0f};
        for (int i = 0; i < 4; ++i) {
            putBeFloat(d + offsetof(hkpBoxPairManifold, m_referenceNormal) + 4 * i, n[i]);
        }
    }
    // Sets just the command and the size. The other bytes stay zero from the blank sector.
    void writeEndEntry(uint8_t* e)
    {
        e[0] = COMMAND_END;
        e[3] = 16;
    }
    // Appends a zeroed sector and returns the track's own one, not the local blank, so that later
    // writes land in the record. bytesAllocated must cover the entries written, including the end
    // entry.
    hkpAgent1nSector* addSector(hkpSerializedTrack1nInfo& track, uint32_t bytesAllocated)
    {
        hkpAgent1nSector blank;
        std::memset(&blank, 0, sizeof(blank));
        blank.m_bytesAllocated = bytesAllocated; // reflected: already in this machine's order
        EXPECT_TRUE(track.addSectorCopy(blank));
        return track.m_sectors.back();
    }
    // A record as a big-endian machine saved it: a top-level list agent whose track holds two
    // box-box entries, and two property records without user data.
    void buildListOfBoxes(hkpSerializedAgentNnEntry& r)
    {
        setHeader(r.m_nnEntryData, COMMAND_AGENT, hkpSerializedAgentType::LIST_AGENT3, 128);
        // Two entries of 80 bytes and an end entry of 16 give 80 + 80 + 16 = 176 used bytes.
        hkpAgent1nSector* s = addSector(r.m_trackInfo, 176);
        writeBoxEntry(s->m_data, 4, {0x0102, 0x0304});
        writeBoxEntry(s->m_data + 80, 9, {0xBEEF});
        writeEndEntry(s->m_data + 160);
        r.m_atom.m_numUserDatasForBodyA = 0;
        r.m_atom.m_numUserDatasForBodyB = 0;
        r.m_atom.updatePropertiesStriding();
        // 40 bytes hold two property records of 20 bytes, the stride without user data. The stride
        // has to be updated after the counts are set, because the conversion compares the two.
        r.m_propertiesStream.setSize(40, 0);
        putBeFloat(r.m_propertiesStream.begin(), 0.5f);       // friction
        putBe32(r.m_propertiesStream.begin() + 20, 0xA1B2C3D4u); // next record's first word
        r.m_atom.m_numContactPoints = 2;
        // 259 is 0x103, stored here as 00 00 01 03, while a native record holds 03 01 00 00. This
        // is what makes isNativeByteOrder return false for the built record.
        putBe32(r.m_endianCheckBuffer, 259);
    }

    ::collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher dispatcher;
};

// Gathers the entry, the top-level sectors with their headers, and the property stream for
// comparison. The marker is left out because it does not go back to its saved bytes after a second
// conversion. Sub-tracks are not gathered either, so the nested test compares its inner sector
// itself.
std::vector<uint8_t> bytesOf(const hkpSerializedAgentNnEntry& r)
{
    std::vector<uint8_t> out(r.m_nnEntryData, r.m_nnEntryData + sizeof(r.m_nnEntryData));
    for (int s = 0; s < r.m_trackInfo.m_sectors.getSize(); ++s) {
        const auto* p = reinterpret_cast<const uint8_t*>(r.m_trackInfo.m_sectors[s]);
        out.insert(out.end(), p, p + sizeof(hkpAgent1nSector));
    }
    out.insert(out.end(), r.m_propertiesStream.begin(), r.m_propertiesStream.begin() + r.m_propertiesStream.getSize());
    return out;
}

TEST_F(EndianDispatcherFixture, NewRecordCarriesTheNativeMarkerAndEmptyContactAtom)
{
    hkpSerializedAgentNnEntry r;
    // The bytes of 259 with the lowest first: 3 + 1 * 256.
    const uint8_t marker[4] = {3, 1, 0, 0};
    EXPECT_EQ(std::memcmp(r.m_endianCheckBuffer, marker, 4), 0);
    EXPECT_TRUE(r.isNativeByteOrder());
    EXPECT_EQ(r.m_bodyAId, 0xFFFFFFFFul);
    EXPECT_EQ(r.m_bodyBId, 0xFFFFFFFFul);
    EXPECT_FALSE(r.m_useEntityIds);
    EXPECT_EQ(r.m_atom.m_type, 22);
    EXPECT_EQ(r.m_atom.m_info.m_flags, 0);
    EXPECT_EQ(r.m_atom.m_info.m_index, 3);
    EXPECT_EQ(r.m_atom.m_numContactPoints, 0);
    EXPECT_EQ(r.m_version, 1u);
    EXPECT_EQ(r.m_agentType, 0);
}

TEST_F(EndianDispatcherFixture, ListAgentTrackOfTwoBoxEntriesReadsRightAfterConversion)
{
    hkpSerializedAgentNnEntry r;
    buildListOfBoxes(r);
    EXPECT_FALSE(r.isNativeByteOrder());
    ASSERT_TRUE(cpEndian::swapEndianType(dispatcher, r));
    EXPECT_EQ(r.getEndianCheckValue(), 259u);

    const uint8_t* data = r.m_trackInfo.m_sectors[0]->m_data;
    struct Expect {
        int at;
        uint32_t keyB;
        std::vector<uint16_t> ids;
    };
    for (const Expect& e : {Expect{0, 4, {0x0102, 0x0304}}, Expect{80, 9, {0xBEEF}}}) {
        SCOPED_TRACE(e.at);
        EXPECT_EQ(data[e.at], COMMAND_AGENT);
        EXPECT_EQ(data[e.at + 3], 80);
        EXPECT_EQ(readLe32(data + e.at + 4), 0xFFFFFFFFu);
        EXPECT_EQ(readLe32(data + e.at + 8), e.keyB);
        hkpBoxPairManifold m;
        // Copying into a real manifold checks the values through the struct's own layout and needs
        // no alignment of the sector bytes.
        std::memcpy(static_cast<void*>(&m), data + e.at + 16, sizeof(m));
        // Stops here on a wrong count, as the loop below indexes the points by the expected
        // number.
        ASSERT_EQ(m.m_numPoints, e.ids.size());
        for (size_t i = 0; i < e.ids.size(); ++i) {
            EXPECT_EQ(m.m_points[i].m_contactPointId, e.ids[i]);
            EXPECT_EQ(m.m_points[i].m_featureA, 0x10 + i); // bytes stay
            EXPECT_EQ(m.m_points[i].m_featureB, 0x20 + i);
        }
        EXPECT_EQ(m.m_numFacePoints, 1);
        EXPECT_EQ(m.m_packedReferenceNormal, 0x11223344u);
        EXPECT_EQ(m.m_referenceNormal.v[0], 1.5f);
        EXPECT_EQ(m.m_referenceNormal.v[1], -2.0f);
        EXPECT_EQ(m.m_referenceNormal.v[2], 0.25f);
    }
    EXPECT_EQ(data[160], COMMAND_END);
    EXPECT_EQ(readLeFloat(r.m_propertiesStream.begin()), 0.5f);
    EXPECT_EQ(readLe32(r.m_propertiesStream.begin() + 20), 0xA1B2C3D4u);
}

TEST_F(EndianDispatcherFixture, ConvertingTwiceGivesBackTheSavedBytesAndKeepsTheMarker)
{
    hkpSerializedAgentNnEntry r;
    buildListOfBoxes(r);
    const std::vector<uint8_t> saved = bytesOf(r);
    ASSERT_TRUE(cpEndian::swapEndianType(dispatcher, r));
    // Without this check a conversion that did nothing would pass the comparison below.
    EXPECT_NE(bytesOf(r), saved);
    ASSERT_TRUE(cpEndian::swapEndianType(dispatcher, r));
    EXPECT_EQ(bytesOf(r), saved);
    // The marker is native after both calls although the other bytes are big-endian again. The
    // second call converts regardless of it, so a caller has to test isNativeByteOrder first or a
    // native record is turned round.
    EXPECT_EQ(r.getEndianCheckValue(), 259u);
}

TEST_F(EndianDispatcherFixture, ConvexListInHullModeConvertsLikePredictiveGskAndHasNoTrack)
{
    hkpSerializedAgentNnEntry r;
    uint8_t* e = r.m_nnEntryData;
    setHeader(e, COMMAND_AGENT_TIM, hkpSerializedAgentType::CONVEX_LIST_AGENT3, 128);
    putBeFloat(e + kNnTimeOffset, 0.75f);
    putBeFloat(e + kNnSepNormalOffset + 12, -0.125f);
    // From here the data holds four 16-bit ids in bytes 0 to 7, single bytes up to 11, and the
    // manifold from 12.
    uint8_t* d = e + hkpAgentNnEntry::TIM_DATA_OFFSET;
    for (int i = 0; i < 4; ++i) {
        putBe16(d + 2 * i, uint16_t(0x0A00 + i)); // vertex cache ids
    }
    d[8] = 2;                                   // vertices of A
    d[9] = 1;                                   // vertices of B
    // This flag makes the data be read as predictive GSK data instead of as a list agent with a
    // track. It is a single byte, so it can be tested before conversion.
    d[11] = hkConvexListAgent3::FLAG_GSK_MODE;  // hull mode
    uint8_t* m = d + 12;
    m[0] = 2; // vertex ids of A
    m[1] = 1; // vertex ids of B
    m[2] = 2; // points
    putBe16(m + 4 + 2, 0x1111);
    putBe16(m + 12 + 2, 0x2222);
    m[4 + 4] = 16; // a vertex offset byte stays
    // The vertex ids follow the points, so their place depends on the point count: 4 + 2 * 8 = 20.
    // There are 2 + 1 = 3 of them, at 20, 22 and 24.
    putBe16(m + 20, 0x0102);
    putBe16(m + 22, 0x0304);
    putBe16(m + 24, 0x0506);
    putBe32(r.m_endianCheckBuffer, 259);

    ASSERT_TRUE(cpEndian::swapEndianType(dispatcher, r));
    EXPECT_EQ(readLeFloat(e + kNnTimeOffset), 0.75f);
    EXPECT_EQ(readLeFloat(e + kNnSepNormalOffset + 12), -0.125f);
    hkPredGskAgent3::Data gsk;
    // The same bytes are read through the GSK agent's own struct, which shows that both agents
    // share this layout in hull mode.
    std::memcpy(static_cast<void*>(&gsk), d, sizeof(gsk));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gsk.m_cache.m_vertexIds[i], 0x0A00 + i);
    }
    EXPECT_EQ(gsk.m_cache.m_gskFlags, hkConvexListAgent3::FLAG_GSK_MODE);
    ASSERT_EQ(gsk.m_manifold.getNumPoints(), 2);
    EXPECT_EQ(gsk.m_manifold.getPoint(0).m_contactPointId, 0x1111);
    EXPECT_EQ(gsk.m_manifold.getPoint(1).m_contactPointId, 0x2222);
    EXPECT_EQ(gsk.m_manifold.getPoint(0).m_vertexOffsets[0], 16);
    EXPECT_EQ(gsk.m_manifold.getVertexId(0), 0x0102);
    EXPECT_EQ(gsk.m_manifold.getVertexId(1), 0x0304);
    EXPECT_EQ(gsk.m_manifold.getVertexId(2), 0x0506);
    EXPECT_EQ(r.m_trackInfo.m_sectors.getSize(), 0);
}

TEST_F(EndianDispatcherFixture, NestedTrackIsConvertedThroughItsSubTrackRecord)
{
    hkpSerializedAgentNnEntry r;
    setHeader(r.m_nnEntryData, COMMAND_AGENT, hkpSerializedAgentType::LIST_AGENT3, 128);
    hkpAgent1nSector* outer = addSector(r.m_trackInfo, 48);
    // a capsule-triangle child first, then a list child that owns a track of its own
    uint8_t* ct = outer->m_data;
    setHeader(ct, COMMAND_AGENT, hkpSerializedAgentType::CAPSULE_TRIANGLE_AGENT3, 48);
    putBe16(ct + 16, 0x0007);
    putBeFloat(ct + 16 + 8, 3.0f);
    putBeFloat(ct + 16 + 24, 0.5f);
    uint8_t* list = outer->m_data + 48;
    // The sector was added with room for the first child only. The full size is 96: 48 for the
    // capsule-triangle entry, 32 for the list entry and 16 for the end.
    outer->m_bytesAllocated = 48 + 32 + 16;
    setHeader(list, COMMAND_AGENT, hkpSerializedAgentType::LIST_AGENT3, 32);
    putBe32(list + 8, 5);
    writeEndEntry(outer->m_data + 80);
    // The sub-track is tied to its owner by sector index and byte offset: sector 0, offset 48,
    // where the list entry starts.
    hkpSerializedSubTrack1nInfo* sub = r.m_trackInfo.addSubTrack(0, 48);
    ASSERT_NE(sub, nullptr);
    hkpAgent1nSector* inner = addSector(*sub, 96);
    writeBoxEntry(inner->m_data, 2, {0xCAFE});
    writeEndEntry(inner->m_data + 80);
    putBe32(r.m_endianCheckBuffer, 259);
    // Both sectors are saved before the first conversion, which works in place, so the pointers
    // taken above stay usable for the checks.
    const std::vector<uint8_t> outerSaved(outer->m_data, outer->m_data + 96);
    const std::vector<uint8_t> innerSaved(inner->m_data, inner->m_data + 96);

    ASSERT_TRUE(cpEndian::swapEndianType(dispatcher, r));
    EXPECT_EQ(readLe16(ct + 16), 0x0007);
    EXPECT_EQ(readLeFloat(ct + 16 + 8), 3.0f);
    EXPECT_EQ(readLeFloat(ct + 16 + 24), 0.5f);
    EXPECT_EQ(readLe32(list + 8), 5u);
    hkpBoxPairManifold m;
    std::memcpy(static_cast<void*>(&m), inner->m_data + 16, sizeof(m));
    EXPECT_EQ(m.m_points[0].m_contactPointId, 0xCAFE);
    EXPECT_EQ(readLe32(inner->m_data + 8), 2u);

    ASSERT_TRUE(cpEndian::swapEndianType(dispatcher, r));
    EXPECT_EQ(std::vector<uint8_t>(outer->m_data, outer->m_data + 96), outerSaved);
    EXPECT_EQ(std::vector<uint8_t>(inner->m_data, inner->m_data + 96), innerSaved);

    // the same nested entry without its saved track cannot be read
    sub->m_offsetInSector = 64;
    // The list entry still lies at offset 48, but the record now names 64, so the lookup finds no
    // track for it and the whole conversion fails.
    EXPECT_FALSE(cpEndian::swapEndianType(dispatcher, r));
}

TEST_F(EndianDispatcherFixture, PropertyRecordWithFourUserDatasIsThirtySixBytes)
{
    hkpSimpleContactConstraintAtom atom{};
    atom.m_numUserDatasForBodyA = 1;
    atom.m_numUserDatasForBodyB = 3;
    atom.updatePropertiesStriding();
    // 20 bytes without user data plus 4 for each user data: 20 + (1 + 3) * 4 = 36.
    ASSERT_EQ(atom.m_contactPointPropertiesStriding, 36);

    // Two whole records and 8 bytes of a third, which is too short to convert.
    std::vector<uint8_t> stream(36 + 36 + 8);
    for (size_t i = 0; i < stream.size(); ++i) {
        stream[i] = uint8_t(i * 7 + 1);
    }
    for (int w : {0, 4, 8, 16, 20, 24, 28, 32}) {
        // The highest byte is w + 1 and the lowest is w, so no word reads the same reversed. For w
        // = 4 the value is 0x05000004. Offset 12 is skipped on purpose.
        putBe32(stream.data() + w, 0x01000000u * uint32_t(w + 1) + uint32_t(w));
    }
    const std::vector<uint8_t> saved = stream;
    ASSERT_TRUE(cpEndian::swapPropertiesStream(stream.data(), int(stream.size()), 1, 3, 36));
    for (int w : {0, 4, 8, 16, 20, 24, 28, 32}) {
        EXPECT_EQ(readLe32(stream.data() + w), 0x01000000u * uint32_t(w + 1) + uint32_t(w)) << w;
    }
    for (int b = 12; b < 16; ++b) {
        EXPECT_EQ(stream[b], saved[b]) << "bytes 12 to 15 are not a value";
    }
    // the second record is converted on its own; the tail short of a record is left alone
    for (int b = 72; b < 80; ++b) {
        EXPECT_EQ(stream[b], saved[b]);
    }
    // The first word of the second record is reversed, so byte 36 now holds what byte 39 held.
    EXPECT_EQ(stream[36], saved[39]);
    EXPECT_EQ(stream[36 + 12], saved[36 + 12]);
    // a striding that does not match the counts is refused
    EXPECT_FALSE(cpEndian::swapPropertiesStream(stream.data(), int(stream.size()), 1, 3, 32));
}

// Records whose blocks cannot be read are refused, in bounded time, without touching bytes
// outside their blocks.
struct EndianFaultCase {
    const char* name;
    // Changes one value of a record made by buildListOfBoxes. The lambdas capture nothing, so they
    // convert to plain function pointers.
    void (*spoil)(hkpSerializedAgentNnEntry& r);
};

// The offsets follow buildListOfBoxes: byte 80 starts the second entry, and 16 + 33 is the point
// count in the first manifold. A size of 240 there would end at 320, past the 176 used bytes, and
// a size of 0 would never move a walk forward. In the last case the stride stays 20 while two user
// datas need 28.
const EndianFaultCase kEndianFaultCases[] = {
    {"entry of type 7 inside the track",
     [](hkpSerializedAgentNnEntry& r) { r.m_trackInfo.m_sectors[0]->m_data[80] = 7; }},
    {"entry of size 0 inside the track",
     [](hkpSerializedAgentNnEntry& r) { r.m_trackInfo.m_sectors[0]->m_data[80 + 3] = 0; }},
    {"entry reaching past the used bytes",
     [](hkpSerializedAgentNnEntry& r) { r.m_trackInfo.m_sectors[0]->m_data[80 + 3] = 240; }},
    {"box manifold with 200 points",
     [](hkpSerializedAgentNnEntry& r) { r.m_trackInfo.m_sectors[0]->m_data[16 + 33] = 200; }},
    {"sector claiming more than its data area",
     [](hkpSerializedAgentNnEntry& r) { r.m_trackInfo.m_sectors[0]->m_bytesAllocated = 600; }},
    {"top-level entry of type 9", [](hkpSerializedAgentNnEntry& r) { r.m_nnEntryData[0] = 9; }},
    {"properties striding unlike the atom", [](hkpSerializedAgentNnEntry& r) { r.m_atom.m_numUserDatasForBodyB = 2; }},
};

TEST_F(EndianDispatcherFixture, UnreadableRecordsAreRefused)
{
    for (const EndianFaultCase& c : kEndianFaultCases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps one fault from hiding the next.
        hkpSerializedAgentNnEntry r;
        buildListOfBoxes(r);
        c.spoil(r);
        EXPECT_FALSE(cpEndian::swapEndianType(dispatcher, r));
    }
}

TEST_F(EndianDispatcherFixture, PredictiveManifoldCountsBeyondTheEntryAreRefused)
{
    // a 48-byte TIM entry inside a track whose manifold claims 255 points
    std::vector<uint8_t> entry(48 + 16, 0xEE);
    setHeader(entry.data(), COMMAND_AGENT_TIM, hkpSerializedAgentType::PRED_GSK_AGENT3, 48);
    // In a track the TIM entry's data starts at 32, its manifold 12 bytes later, and the point
    // count is the third byte of that. 255 points of 8 bytes need 2040 bytes, far more than the
    // entry has.
    entry[32 + 12 + 2] = 255;
    const std::vector<uint8_t> saved = entry;
    // A result of 0 means the entry was refused.
    EXPECT_EQ(cpEndian::swapAgentEntry(dispatcher, entry.data(), 48, nullptr, false), 0);
    for (int b = 48; b < 64; ++b) {
        EXPECT_EQ(entry[b], saved[b]) << "no byte behind the entry is touched";
    }
}

} // namespace
