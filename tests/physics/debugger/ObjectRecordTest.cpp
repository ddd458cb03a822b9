/*
 * Writes an object through its reflected class and reads the record back, checking that pointers
 * inside the data are made to point into the loaded bytes. A small struct with a hand-built class
 * description serves as the object. A second test writes a record by hand whose pointer entry
 * leads outside the data and expects the read to fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassMember.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"

namespace {

// The array is the interesting member: its elements lie outside the struct, so the record has to
// carry them separately and patch the pointer.
struct OrHolder {
    int32_t m_a;
    hkArray<int32_t> m_values;
    float m_f;
};

// Gives no usable offset yet; OrHolderRecord has it computed afterwards. For an array, the subtype
// names the type of the elements.
hkClassMember orMember(const char* name, int type, int subtype = 0)
{
    return hkClassMember{name, nullptr, nullptr, uint8_t(type), uint8_t(subtype), 0, 0, 0xFFFF, nullptr};
}

// The class description points to the member table beside it, so the table is declared first. A
// copy of this struct would still point to the table of the one it was copied from.
struct OrHolderRecord {
    hkClassMember members[3] = {orMember("a", hkClassMember::TYPE_INT32),
                                orMember("values", hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_INT32),
                                orMember("f", hkClassMember::TYPE_REAL)};
    hkClass klass{"OrHolder", nullptr, 0, nullptr, 0, nullptr, 0, members, 3, nullptr};
    OrHolderRecord()
    {
        hkStructureLayout::LayoutDoneMap done;
        // Writes the offsets into the member table. Without this step the writer could not find
        // the fields of an OrHolder.
        hkStructureLayout().computeMemberOffsetsInplace(klass, done);
    }
};

TEST(ObjectRecord, RoundTripResolvesLocalFixupsInsideTheData)
{
    collide_test::ThreadMemoryScope tm;
    OrHolderRecord record;
    OrHolder holder;
    holder.m_a = 7;
    holder.m_f = 2.5f;
    for (int v : {10, 20, 30}) {
        holder.m_values.pushBack(v);
    }
    hkArray<char> bytes;
    int written = 0;
    {
        hkDisplaySerializeOStream os(bytes);
        written = os.writeObjectRecord(&holder, record.klass);
    }
    ASSERT_GT(written, 0);
    // The returned count covers the whole record, so it equals the size of the array that received
    // nothing else.
    EXPECT_EQ(written, bytes.getSize());

    hkMemoryStreamReader reader(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    hkDisplaySerializeIStream::ObjectRecord back;
    ASSERT_TRUE(is.readObjectRecord(back));
    // Object and class are identified by their addresses at the time of writing.
    EXPECT_EQ(back.m_objectId, uint64_t(reinterpret_cast<uintptr_t>(&holder)));
    EXPECT_EQ(back.m_classId, uint64_t(reinterpret_cast<uintptr_t>(&record.klass)));
    EXPECT_TRUE(back.m_globals.isEmpty());
    ASSERT_GE(back.m_data.getSize(), int(sizeof(OrHolder)));
    OrHolder copy;
    // Copies over the empty array's fields without constructing anything. The array in the copy
    // now points into the record's data and must not free it, which is why it is overwritten with
    // a new empty array at the end.
    std::memcpy(static_cast<void*>(&copy), back.m_data.begin(), sizeof(OrHolder));
    EXPECT_EQ(copy.m_a, 7);
    EXPECT_FLOAT_EQ(copy.m_f, 2.5f);
    ASSERT_EQ(copy.m_values.getSize(), 3);
    // The array's data pointer was resolved to its bytes inside the record's data.
    const char* data = reinterpret_cast<const char*>(copy.m_values.begin());
    EXPECT_GE(data, back.m_data.begin());
    // Three elements of 4 bytes each are 12 bytes, and all of them must lie inside the data.
    EXPECT_LE(data + 12, back.m_data.end());
    EXPECT_EQ(copy.m_values.begin()[2], 30);
    // The copy only borrows the record's bytes.
    new (&copy.m_values) hkArray<int32_t>();
}

TEST(ObjectRecord, FixupOutsideTheDataFailsTheRead)
{
    collide_test::ThreadMemoryScope tm;
    hkArray<char> bytes;
    {
        hkDisplaySerializeOStream os(bytes);
        // The fields follow the order of a record: object id, class id, local fixups, globals,
        // then the data with its size in front.
        os.writeUInt64(1);
        os.writeUInt64(2);
        os.writeInt32(1);  // one local fixup
        os.writeInt32(12); // from: past the 16 bytes of data once 8 bytes are written
        os.writeInt32(0);
        os.writeInt32(0);  // no globals
        os.writeInt32(16); // data
        for (int i = 0; i < 16; ++i) {
            os.writeUInt8(0);
        }
    }
    hkMemoryStreamReader reader(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    hkDisplaySerializeIStream::ObjectRecord back;
    EXPECT_FALSE(is.readObjectRecord(back));
    EXPECT_FALSE(is.isOk());
    // A failed read leaves no data behind, so a caller cannot pick up a half-patched object.
    EXPECT_TRUE(back.m_data.isEmpty());
}

} // namespace
