// The saved-contact records match their reflection records under the running layout, and a
// system of saved contacts written to a packfile loads back byte for byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/collide/PackfileTestSupport.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/utilities/serialize/hkpPhysicsSystemWithContacts.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Pastes the type name onto Class to reach the reflection record, so hkpAgent1nSector is compared
// with hkpAgent1nSectorClass. EXPECT rather than ASSERT lets one run report each type that
// differs, named by the streamed text.
#define CONTACT_RECORD_SIZE(C) EXPECT_EQ(C##Class.getObjectSize(), int(sizeof(C))) << #C
// M is written without the m_ prefix, because the record stores the bare name while offsetof needs
// the C++ field. The lookup result is dereferenced at once, so M must exist in the record.
#define CONTACT_RECORD_MEMBER(C, M) \
    EXPECT_EQ(C##Class.getMemberByName(#M)->getOffset(), int(offsetof(C, m_##M))) << #C "::" #M

namespace {

TEST(SavedContactRecords, NativeLayoutsMatchTheRecords)
{
    CONTACT_RECORD_SIZE(hkpSimpleContactConstraintDataInfo);
    CONTACT_RECORD_MEMBER(hkpSimpleContactConstraintDataInfo, data);
    CONTACT_RECORD_SIZE(hkpSimpleContactConstraintAtom);
    CONTACT_RECORD_MEMBER(hkpSimpleContactConstraintAtom, maxNumContactPoints);
    CONTACT_RECORD_MEMBER(hkpSimpleContactConstraintAtom, info);
    CONTACT_RECORD_SIZE(hkpAgent1nSector);
    CONTACT_RECORD_MEMBER(hkpAgent1nSector, data);
    CONTACT_RECORD_SIZE(hkpSerializedTrack1nInfo);
    CONTACT_RECORD_MEMBER(hkpSerializedTrack1nInfo, subTracks);
    CONTACT_RECORD_SIZE(hkpSerializedSubTrack1nInfo);
    CONTACT_RECORD_MEMBER(hkpSerializedSubTrack1nInfo, sectorIndex);
    CONTACT_RECORD_MEMBER(hkpSerializedSubTrack1nInfo, offsetInSector);
    CONTACT_RECORD_SIZE(hkpSerializedAgentNnEntry);
    // Looks the names up first and stops the test on a missing one, so the offset checks below
    // never dereference a null member.
    for (const char* m : {"bodyA", "bodyB", "bodyAId", "bodyBId", "useEntityIds", "agentType", "atom",
                          "propertiesStream", "contactPoints", "cpIdMgr", "nnEntryData", "trackInfo",
                          "endianCheckBuffer", "version"}) {
        ASSERT_NE(hkpSerializedAgentNnEntryClass.getMemberByName(m), nullptr) << m;
    }
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, bodyBId);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, agentType);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, atom);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, cpIdMgr);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, nnEntryData);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, trackInfo);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, endianCheckBuffer);
    CONTACT_RECORD_MEMBER(hkpSerializedAgentNnEntry, version);
    CONTACT_RECORD_SIZE(hkpPhysicsSystemWithContacts);
    CONTACT_RECORD_MEMBER(hkpPhysicsSystemWithContacts, contacts);
}

// One source record is built, then written and loaded in both formats. The expectations compare
// against constants or against that source record, so it has to stay alive through the loop.
TEST(SavedContactRecords, SystemOfSavedContactsLoadsBackFromBothFormats)
{
    dynamics_test::Env env;
    hkpPhysicsSystemWithContacts system;
    hkpSerializedAgentNnEntry* record = hkCreateObject<hkpSerializedAgentNnEntry>();
    record->m_useEntityIds = true;
    // Needs more than 32 bits: an id cut to 32 bits would come back as 0x23456789 and fail the
    // comparison.
    record->m_bodyAId = 0x123456789ul;
    record->m_bodyBId = 4;
    record->m_agentType = int8_t(hkpSerializedAgentType::LIST_AGENT3);
    record->m_atom.m_numContactPoints = 2;
    record->m_atom.m_numUserDatasForBodyA = 1;
    record->m_atom.m_contactPointPropertiesStriding = 40; // loading recomputes it from the counts
    record->m_atom.m_info.m_data[6] = 0xABCDu;
    // 48 bytes are two contact points at the stride of 24 that loading computes, not at the 40
    // stored above.
    record->m_propertiesStream.setSize(48, 0x5A);
    record->m_cpIdMgr.pushBack(1);
    record->m_cpIdMgr.pushBack(0);
    record->m_contactPoints.setSize(2);
    record->m_contactPoints[1].setPositionNormalAndDistance(hkVector4(1.0f, 2.0f, 3.0f, 0.0f), hkVector4(0, 1, 0, 0), 0.25f);
    // Gives neighbouring bytes different values, so a shifted or reordered copy fails the memcmp
    // below. The cast wraps modulo 256: an index of 86 would give 258, stored as 2.
    for (int i = 0; i < hkpSerializedAgentNnEntry::ENTRY_DATA_SIZE; ++i) {
        record->m_nnEntryData[i] = uint8_t(i * 3);
    }
    hkpAgent1nSector sector;
    // Clears the whole sector so that the bytes not set here have a known value when they are
    // copied and written.
    std::memset(&sector, 0, sizeof(sector));
    sector.m_bytesAllocated = 32;
    sector.m_data[17] = 0x77;
    ASSERT_TRUE(record->m_trackInfo.addSectorCopy(sector));
    hkpSerializedSubTrack1nInfo* sub = record->m_trackInfo.addSubTrack(0, 16);
    ASSERT_NE(sub, nullptr);
    // The same local sector is used again, so the copy in the sub-track holds 0x77 at index 17 as
    // well as 0x42 at index 5. Taking copies is what makes this reuse possible.
    sector.m_data[5] = 0x42;
    ASSERT_TRUE(sub->addSectorCopy(sector));
    system.addContact(record);
    // Gives up the creating reference. The record is still read in the loop below, so it lives on
    // through the reference held by the system.
    record->removeReference();

    for (auto format : {packfile_test::Format::BINARY, packfile_test::Format::XML}) {
        SCOPED_TRACE(int(format));
        const std::vector<char> file = packfile_test::write(&system, hkpPhysicsSystemWithContactsClass, format);
        hkLoader loader;
        auto* loaded = static_cast<hkpPhysicsSystemWithContacts*>(
            packfile_test::load(loader, file, hkpPhysicsSystemWithContactsClass));
        // Null and size checks are ASSERTs because the lines after them dereference or index the
        // result; plain value checks are EXPECTs.
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->hasContacts());
        ASSERT_EQ(loaded->getContacts().getSize(), 1);
        const hkpSerializedAgentNnEntry* r = loaded->getContacts()[0];
        EXPECT_TRUE(r->m_useEntityIds);
        EXPECT_EQ(r->m_bodyAId, 0x123456789ul);
        EXPECT_EQ(r->m_bodyBId, 4ul);
        EXPECT_EQ(r->m_agentType, int8_t(hkpSerializedAgentType::LIST_AGENT3));
        EXPECT_EQ(r->m_atom.m_type, record->m_atom.m_type);
        EXPECT_EQ(r->m_atom.m_numContactPoints, 2);
        EXPECT_EQ(r->m_atom.m_numUserDatasForBodyA, 1);
        // The 40 written above does not come back: one user data for body A gives six words of
        // four bytes, 24.
        EXPECT_EQ(r->m_atom.m_contactPointPropertiesStriding, 24) << "(1 + 0 + 5) x 4";
        // The test never sets this index; together with the memcmp on the next line it shows that
        // the source record holds 3 as well.
        EXPECT_EQ(r->m_atom.m_info.m_index, 3);
        EXPECT_EQ(std::memcmp(&r->m_atom.m_info, &record->m_atom.m_info, sizeof(r->m_atom.m_info)), 0);
        EXPECT_EQ(r->m_propertiesStream.getSize(), 48);
        EXPECT_EQ(r->m_propertiesStream[47], 0x5A);
        ASSERT_EQ(r->m_cpIdMgr.getSize(), 2);
        EXPECT_EQ(r->m_cpIdMgr[0], 1);
        ASSERT_EQ(r->m_contactPoints.getSize(), 2);
        EXPECT_EQ(r->m_contactPoints[1].getPosition()(2), 3.0f);
        EXPECT_EQ(std::memcmp(r->m_nnEntryData, record->m_nnEntryData, sizeof(r->m_nnEntryData)), 0);
        // Neither the byte order buffer nor the version is set by the test, so these two checks
        // cover values the record supplies itself.
        EXPECT_TRUE(r->isNativeByteOrder());
        EXPECT_EQ(r->m_version, 1u);
        ASSERT_EQ(r->m_trackInfo.m_sectors.getSize(), 1);
        EXPECT_EQ(r->m_trackInfo.m_sectors[0]->m_bytesAllocated, 32u);
        EXPECT_EQ(r->m_trackInfo.m_sectors[0]->m_data[17], 0x77);
        ASSERT_EQ(r->m_trackInfo.m_subTracks.getSize(), 1);
        EXPECT_EQ(r->m_trackInfo.m_subTracks[0]->m_offsetInSector, 16);
        ASSERT_EQ(r->m_trackInfo.m_subTracks[0]->m_sectors.getSize(), 1);
        EXPECT_EQ(r->m_trackInfo.m_subTracks[0]->m_sectors[0]->m_data[5], 0x42);
    }
}

} // namespace

#undef CONTACT_RECORD_SIZE
#undef CONTACT_RECORD_MEMBER
#pragma GCC diagnostic pop
