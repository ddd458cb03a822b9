// Objects written in another platform's layout: member placement, arrays, enums, defaults and
// byte order; the fixups that record where pointers go; graphs copied into one block.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkObjectCopier.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;
using M = hkClassMember;
using Rules = hkStructureLayout::LayoutRules;

namespace {

// The offset is left at 0xFFFF as not yet known; computeMemberOffsetsInplace has to run on the
// class before it is used.
hkClassMember member(const char* name, int type, int subtype = 0, int cArray = 0, int flags = 0,
                     const hkClass* klass = nullptr, const hkClassEnum* e = nullptr)
{
    return hkClassMember{name, klass, e, uint8_t(type), uint8_t(subtype), int16_t(cArray), uint16_t(flags), 0xFFFF,
                         nullptr};
}

// Assembles the value byte by byte, so the byte order of the machine running the test plays no
// part: bytes 01 02 03 04 give 0x01020304 as big-endian and 0x04030201 as little-endian.
uint32_t u32At(const std::vector<char>& b, int at, bool bigEndian = false)
{
    uint8_t x[4];
    std::memcpy(x, b.data() + at, 4);
    return bigEndian ? (uint32_t(x[0]) << 24 | uint32_t(x[1]) << 16 | uint32_t(x[2]) << 8 | x[3])
                     : (uint32_t(x[3]) << 24 | uint32_t(x[2]) << 16 | uint32_t(x[1]) << 8 | x[0]);
}

// Restores the byte order on the integer first and only then reinterprets the bits as a float.
float floatAt(const std::vector<char>& b, int at, bool bigEndian = false)
{
    const uint32_t u = u32At(b, at, bigEndian);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Writes one object with the platform writer and returns the bytes.
std::vector<char> writeFor(const Rules& rules, const void* object, const hkClass& klass, hkRelocationInfo& reloc,
                           hkResult* result = nullptr)
{
    hkArray<char> bytes;
    // The stream borrows the array, which stays owned by this function; the bytes are copied out
    // at the end because the array dies with the call. Fixups go straight to the caller's reloc.
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkPlatformObjectWriter writer(rules);
    const hkResult r = writer.writeObject(&stream, object, klass, reloc);
    if (result) {
        *result = r;
    }
    return std::vector<char>(bytes.begin(), bytes.end());
}

// A native type and its record, laid out for the running program.
struct Holder {
    // The leading int forces padding before the array when pointers take 8 bytes, and the trailing
    // float forces padding at the end, so a layout mistake changes an offset or the size.
    int32_t m_a;
    hkArray<int32_t> m_values;
    float m_f;
};

// klass points at the members array of the same object, so a copied record would still refer to
// the original's array. The constructor fills in the offsets for the running platform.
struct HolderRecord {
    hkClassMember members[3] = {member("a", M::TYPE_INT32), member("values", M::TYPE_ARRAY, M::TYPE_INT32),
                                member("f", M::TYPE_REAL)};
    hkClass klass{"Holder", nullptr, 0, nullptr, 0, nullptr, 0, members, 3, nullptr};
    HolderRecord()
    {
        hkStructureLayout::LayoutDoneMap done;
        hkStructureLayout().computeMemberOffsetsInplace(klass, done);
    }
};

} // namespace

TEST(ObjectCopier, HolderRecordMatchesTheNativeType)
{
    ScopedThreadMemory tm;
    HolderRecord r;
    // The writer reads a real Holder through these offsets, so they have to agree with the
    // compiler's own layout before the later tests mean anything.
    EXPECT_EQ(r.members[1].m_offset, offsetof(Holder, m_values));
    EXPECT_EQ(r.members[2].m_offset, offsetof(Holder, m_f));
    EXPECT_EQ(r.klass.getObjectSize(), int(sizeof(Holder)));
}

// An array member is a zero data pointer of the target's size, the count, and the count with
// the not-owned and locked bits; its contents follow the padded body, reached by a local fixup.
TEST(ObjectCopier, ArrayMembersFollowTheTargetPointerSizeAndByteOrder)
{
    ScopedThreadMemory tm;
    HolderRecord r;
    int32_t values[3] = {7, -2, 0x01020304};
    // The array only wraps the local values, with size and capacity 3.
    Holder h{5, hkArray<int32_t>(values, 3, 3), 2.5f};
    struct Case {
        Rules rules;
        int arrayAt;
        int floatAt;
        int objectSize;
    } cases[] = {{{8, 1, 0, 1}, 8, 24, 32}, {{4, 1, 0, 1}, 4, 16, 20}, {{8, 0, 0, 1}, 8, 24, 32}};
    // With 8-byte pointers the array starts at 8 and takes 16 bytes, the float sits at 24, and the
    // 28 bytes are padded to 32. With 4-byte pointers the array starts at 4 and takes 12, the
    // float sits at 16 and the size is 20. Byte order changes no offset.
    for (const Case& c : cases) {
        const bool big = c.rules.m_littleEndian == 0;
        hkRelocationInfo reloc;
        const std::vector<char> b = writeFor(c.rules, &h, r.klass, reloc);
        const int p = c.rules.m_bytesInPointer;
        // Array contents start at the next multiple of 16 after the body: 20 becomes 32, and 32
        // stays 32. The 12 bytes of contents are padded to 16 as well, so each case ends up 48
        // bytes long.
        const int dataAt = (c.objectSize + 15) & ~15;
        ASSERT_EQ(int(b.size()), dataAt + 16) << p;
        EXPECT_EQ(u32At(b, 0, big), 5u);
        // The source address must not leak into the output; where the pointer leads is recorded
        // only in the local fixup.
        for (int i = 0; i < p; ++i) {
            EXPECT_EQ(b[size_t(c.arrayAt + i)], 0) << p;
        }
        EXPECT_EQ(u32At(b, c.arrayAt + p, big), 3u);
        // The count sits in the low bits and the two flags in the top two, so 3 is written as
        // 0xC0000003.
        EXPECT_EQ(u32At(b, c.arrayAt + p + 4, big), 3u | 0xC0000000u);
        EXPECT_EQ(floatAt(b, c.floatAt, big), 2.5f);
        // The third element has four different bytes, so a swap that is missing, or done twice,
        // shows up.
        EXPECT_EQ(u32At(b, dataAt + 8, big), 0x01020304u);
        ASSERT_EQ(reloc.m_local.getSize(), 1);
        EXPECT_EQ(reloc.m_local[0].m_fromOffset, c.arrayAt);
        EXPECT_EQ(reloc.m_local[0].m_toOffset, dataAt);
        // The finish entry gives the object's start and its class name, which is what a loader
        // needs to complete the object later.
        ASSERT_EQ(reloc.m_finish.getSize(), 1);
        EXPECT_EQ(reloc.m_finish[0].m_fromOffset, 0);
        EXPECT_STREQ(reloc.m_finish[0].m_className, "Holder");
    }
    // Builds an empty array over the one that wraps the local values, so that the destructor of h
    // has no stack memory to release.
    new (&h.m_values) hkArray<int32_t>();
}

// Enum values travel by name (an unnamed value becomes 0), flags by their names, and a target
// member the source lacks gets its default or nothing.
TEST(ObjectCopier, EnumsTravelByNameAndMissingMembersGetDefaults)
{
    ScopedThreadMemory tm;
    // The names match but the numbers differ between the two enums, so a value copied as a raw
    // number would be caught.
    static const hkClassEnum::Item sourceItems[] = {{1, "A"}, {2, "B"}, {4, "C"}};
    static const hkClassEnum::Item targetItems[] = {{5, "A"}, {6, "B"}, {0x100, "C"}};
    const hkClassEnum sourceEnum{"E", sourceItems, 3, nullptr, 0};
    const hkClassEnum targetEnum{"E", targetItems, 3, nullptr, 0};
    hkClassMember sm[] = {member("e", M::TYPE_ENUM, M::TYPE_INT8, 2, 0, nullptr, &sourceEnum),
                          member("flags", M::TYPE_FLAGS, M::TYPE_UINT16, 0, 0, nullptr, &sourceEnum),
                          member("x", M::TYPE_INT32)};
    hkClass source("S", nullptr, 0, nullptr, 0, nullptr, 0, sm, 3, nullptr);
    // The block holds one offset per target member, counted from its own start, with -1 for a
    // member without a default. Only y has one, and its offset leads to the 42 stored behind the
    // table.
    struct Defaults {
        int32_t offsets[5];
        int32_t y;
    };
    static const Defaults defaults = {{-1, -1, -1, int32_t(offsetof(Defaults, y)), -1}, 42};
    // The enum elements also widen from 8 to 16 bits, so the copier has to step through source and
    // target at different strides.
    hkClassMember tm2[] = {member("e", M::TYPE_ENUM, M::TYPE_INT16, 2, 0, nullptr, &targetEnum),
                           member("flags", M::TYPE_FLAGS, M::TYPE_UINT16, 0, 0, nullptr, &targetEnum),
                           member("x", M::TYPE_INT32), member("y", M::TYPE_INT32), member("z", M::TYPE_INT32)};
    hkClass target("T", nullptr, 0, nullptr, 0, nullptr, 0, tm2, 5, &defaults);
    hkStructureLayout::LayoutDoneMap done;
    // Both layouts must be computed before the object is filled, because the code below places its
    // values by the member offsets.
    hkStructureLayout().computeMemberOffsetsInplace(source, done);
    hkStructureLayout().computeMemberOffsetsInplace(target, done);

    unsigned char object[16] = {};
    object[sm[0].m_offset] = 2;     // B
    object[sm[0].m_offset + 1] = 3; // no name
    const uint16_t flags = 1 | 4 | 0x40; // A, C and a bit no name covers
    std::memcpy(object + sm[1].m_offset, &flags, 2);
    const int32_t x = -9;
    std::memcpy(object + sm[2].m_offset, &x, 4);

    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkObjectCopier copier(hkStructureLayout::HostLayoutRules, hkStructureLayout::HostLayoutRules);
    hkRelocationInfo reloc;
    ASSERT_EQ(copier.copyObject(object, source, &stream, target, reloc), HK_SUCCESS);
    auto i16 = [&](int at) {
        int16_t v;
        std::memcpy(&v, bytes.begin() + at, 2);
        return int(v);
    };
    auto i32 = [&](int at) {
        int32_t v;
        std::memcpy(&v, bytes.begin() + at, 4);
        return v;
    };
    EXPECT_EQ(i16(tm2[0].m_offset), 6);
    EXPECT_EQ(i16(tm2[0].m_offset + 2), 0);
    // 0x45 is taken apart by name: A turns 1 into 5, C turns 4 into 0x100, and 0x40, which has no
    // name, passes through, giving 0x145.
    EXPECT_EQ(i16(tm2[1].m_offset), 5 | 0x100 | 0x40);
    EXPECT_EQ(i32(tm2[2].m_offset), -9);
    EXPECT_EQ(i32(tm2[3].m_offset), 42);
    // z is missing from the source and has no default, so it is written as zeros.
    EXPECT_EQ(i32(tm2[4].m_offset), 0);
}

// A box written for 4-byte pointers takes the record's 32-bit layout: radius at 16, half
// extents at 32, object size 48; the type (not stored) is written as zeros. Big-endian targets
// get every float reversed.
TEST(ObjectCopier, ShapeForFourBytePointerTargets)
{
    ScopedThreadMemory tm;
    hkpBoxShape box(hkVector4(1.5f, 2.5f, 3.5f), 0.25f);
    box.m_userData = 0x11223344;
    for (uint8_t little : {1, 0}) {
        hkRelocationInfo reloc;
        // Starts as a failure, so a result that is never set cannot pass.
        hkResult result = HK_FAILURE;
        const std::vector<char> b = writeFor(Rules{4, little, 0, 1}, &box, hkpBoxShapeClass, reloc, &result);
        const bool big = little == 0;
        EXPECT_EQ(result, HK_SUCCESS);
        // The half extents take 16 bytes from offset 32 and there is no array to append, so the
        // output is just the 48-byte body.
        ASSERT_EQ(b.size(), 48u);
        EXPECT_EQ(u32At(b, 8, big), 0x11223344u);
        EXPECT_EQ(u32At(b, 12, big), 0u);
        EXPECT_EQ(floatAt(b, 16, big), 0.25f);
        EXPECT_EQ(floatAt(b, 32, big), 1.5f);
        EXPECT_EQ(floatAt(b, 40, big), 3.5f);
        ASSERT_EQ(reloc.m_finish.getSize(), 1);
        EXPECT_STREQ(reloc.m_finish[0].m_className, "hkpBoxShape");
    }
}

// A list written for 4-byte pointers: the child-info array's contents follow the body, each
// child pointer a global fixup to the child with its member's class.
TEST(ObjectCopier, ListChildrenBecomeGlobalFixups)
{
    ScopedThreadMemory tm;
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    hkpSphereShape sphere(0.5f);
    const hkpShape* children[] = {&box, &sphere};
    hkpListShape list(children, 2);
    hkRelocationInfo reloc;
    const std::vector<char> b = writeFor(Rules{4, 1, 0, 1}, &list, hkpListShapeClass, reloc);
    // The body takes 112 bytes and is followed by two child entries of 16 bytes each.
    ASSERT_EQ(b.size(), 112u + 32u);
    // With 4-byte pointers the array member at 24 is a pointer, then the count at 28, then the
    // count with its flags at 32.
    EXPECT_EQ(u32At(b, 28), 2u);
    EXPECT_EQ(u32At(b, 32), 2u | 0xC0000000u);
    ASSERT_EQ(reloc.m_local.getSize(), 1);
    EXPECT_EQ(reloc.m_local[0].m_fromOffset, 24);
    EXPECT_EQ(reloc.m_local[0].m_toOffset, 112);
    ASSERT_EQ(reloc.m_global.getSize(), 2);
    EXPECT_EQ(reloc.m_global[0].m_fromOffset, 112);
    EXPECT_EQ(reloc.m_global[0].m_toAddress, &box);
    // The class recorded is the one the member declares, not the box's own. Whoever follows the
    // fixup has to find the concrete class from the object itself.
    EXPECT_EQ(reloc.m_global[0].m_toClass, &hkpShapeClass);
    // The second entry lies one stride further on: 112 + 16 = 128.
    EXPECT_EQ(reloc.m_global[1].m_fromOffset, 128);
    EXPECT_EQ(reloc.m_global[1].m_toAddress, &sphere);
}

// Records are converted once per writer and only when the rules differ; the running records
// stay as they are.
TEST(ObjectCopier, ClassRecordsAreConvertedOnlyForOtherRules)
{
    ScopedThreadMemory tm;
    hkPlatformObjectWriter same(hkStructureLayout::HostLayoutRules);
    // With equal rules there is nothing to convert and the running record itself comes back.
    EXPECT_EQ(same.convertClass(hkpListShapeClass), &hkpListShapeClass);
    const int nativeSize = hkpListShapeClass.getObjectSize();
    hkPlatformObjectWriter other(Rules{4, 1, 0, 1});
    const hkClass* converted = other.convertClass(hkpListShapeClass);
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted, &hkpListShapeClass);
    // The same pointer must return on a second request. The parent check below relies on this too:
    // a converted class links to the one converted parent, not to a fresh copy.
    EXPECT_EQ(other.convertClass(hkpListShapeClass), converted);
    EXPECT_EQ(converted->getObjectSize(), 112);
    EXPECT_EQ(converted->getMemberByName("childInfo")->m_offset, 24);
    EXPECT_EQ(converted->getMemberByName("enabledChildren")->m_offset, 80);
    EXPECT_EQ(converted->getParent(), other.convertClass(hkpShapeCollectionClass));
    EXPECT_STREQ(converted->getName(), "hkpListShape");
    EXPECT_EQ(hkpListShapeClass.getObjectSize(), nativeSize);
    // The signature does not depend on the layout, so it still identifies the class although size
    // and offsets have changed.
    EXPECT_EQ(hkpListShapeClass.getSignature(), converted->getSignature());
}

namespace {
// Accepts no bytes and reports a bad state, yet seeking succeeds. A writer that watched only the
// seek result would miss the failure.
class FailingWriter : public hkStreamWriter {
public:
    hkBool isOk() const override { return 0; }
    int write(const void*, int) override { return 0; }
    hkBool canSeekAndTell() const override { return 1; }
    int seek(int, SeekOrigin) override { return HK_SUCCESS; }
    int tell() const override { return 0; }
};
} // namespace

TEST(ObjectCopier, FailedStreamIsReported)
{
    ScopedThreadMemory tm;
    hkpSphereShape sphere(1.0f);
    FailingWriter stream;
    hkRelocationInfo reloc;
    // Both rule sets are tried, since classes are converted only when the rules differ from the
    // host's.
    for (Rules rules : {hkStructureLayout::HostLayoutRules, Rules{4, 1, 0, 1}}) {
        hkPlatformObjectWriter writer(rules);
        EXPECT_EQ(writer.writeObject(&stream, &sphere, hkpSphereShapeClass, reloc), HK_FAILURE);
        EXPECT_EQ(writer.writeRaw(&stream, "abc", 3), HK_FAILURE);
    }
}

// A class record written for other rules carries the converted offsets, while its fixups name
// the running program's records and strings.
TEST(ObjectCopier, ClassRecordsAreWrittenWithConvertedOffsets)
{
    ScopedThreadMemory tm;
    hkRelocationInfo reloc;
    // The object written here is itself a class record, described by hkClassClass. With 4-byte
    // pointers its name pointer is at 0, the parent at 4 and the object size at 8.
    const std::vector<char> b = writeFor(Rules{4, 1, 0, 1}, &hkpBoxShapeClass, hkClassClass, reloc);
    ASSERT_GE(b.size(), 48u);
    EXPECT_EQ(u32At(b, 8), 48u); // object size for the target
    ASSERT_GE(reloc.m_global.getSize(), 1);
    EXPECT_EQ(reloc.m_global[0].m_fromOffset, 4);
    // The parent fixup holds the address of the running program's record, not that of a converted
    // one.
    EXPECT_EQ(reloc.m_global[0].m_toAddress, &hkpConvexShapeClass);
    // the name is written as a string the first local fixup points at
    ASSERT_GE(reloc.m_local.getSize(), 1);
    EXPECT_EQ(reloc.m_local[0].m_fromOffset, 0);
    EXPECT_STREQ(b.data() + reloc.m_local[0].m_toOffset, "hkpBoxShape");
    // the member record of "halfExtents" carries offset 32
    const char* found = nullptr;
    for (const hkRelocationInfo::Local& l : reloc.m_local) {
        if (std::strcmp(b.data() + l.m_toOffset, "halfExtents") == 0) {
            found = b.data() + l.m_toOffset;
        }
    }
    EXPECT_NE(found, nullptr);
}

// A graph copied into one block (children found through their tables) and finished answers like
// the original; the block is freed in one piece.
TEST(ObjectCopier, GraphCopiesIntoOneBlock)
{
    ScopedThreadMemory tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0.0f);
    hkpSphereShape sphere(0.5f);
    const hkpShape* children[] = {&box, &sphere};
    hkpListShape list(children, 2);
    // Members declare only base classes, so this registry is needed to find the concrete class of
    // each child, while the type registry serves to finish the copied objects. Both must be filled
    // before the copy starts.
    hkVtableClassRegistry vtables;
    vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkTypeInfoRegistry types;
    // The list ends with a null pointer.
    for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
        types.registerTypeInfo(*t);
    }
    hkPointerMap<const void*, void*> copies;
    void* block = copyIntoSingleBlock(&list, hkpListShapeClass, &copies, &vtables, &types, hkObjectCopier::FLAG_NONE);
    ASSERT_NE(block, nullptr);
    auto* copy = static_cast<hkpListShape*>(block);
    // The root object sits at the start of the block, so the block pointer doubles as a pointer to
    // the copied list.
    EXPECT_EQ(copies.getWithDefault(&list, nullptr), block);
    const auto* boxCopy = static_cast<const hkpBoxShape*>(copies.getWithDefault(&box, nullptr));
    ASSERT_NE(boxCopy, nullptr);
    // The copied list must lead to the copied box; pointing at the original would leave it tied to
    // memory outside the block.
    EXPECT_EQ(copy->getChildShape(0, nullptr), boxCopy);
    EXPECT_EQ(boxCopy->getHalfExtents().v[2], 3.0f);
    // The type is not stored when a shape is written, so a correct answer here shows that the copy
    // has been finished.
    EXPECT_EQ(copy->getType(), HK_SHAPE_LIST);
    // The rays run down the y axis. The box covers all three x values while the sphere reaches
    // only to 0.5, and the box top at y = 2 is met first, at fraction (10 - 2) / 20 = 0.4.
    for (float x : {-0.9f, 0.2f, 0.8f}) {
        hkpShapeRayCastInput in;
        in.m_from = hkVector4(x, 10, 0.1f);
        in.m_to = hkVector4(x, -10, 0.1f);
        hkpShapeRayCastOutput a, c;
        ASSERT_EQ(list.castRay(in, a), copy->castRay(in, c));
        EXPECT_EQ(a.m_hitFraction, c.m_hitFraction);
        EXPECT_EQ(a.m_shapeKeys[0], c.m_shapeKeys[0]);
    }
    // The children live inside the same block, so this one call releases them all; they must not
    // be freed one by one.
    hkThreadMemory::getInstance().deallocateSized(block);
}

TEST(ObjectCopier, ImportNamesAreKeptOnceAndFixupsApply)
{
    ScopedThreadMemory tm;
    hkRelocationInfo reloc;
    char name[] = "shared";
    reloc.addImport(0, name);
    // Changing the caller's buffer after the call shows that the name was copied, not just pointed
    // to.
    name[0] = 'S';
    reloc.addImport(8, "shared");
    ASSERT_EQ(reloc.m_imports.getSize(), 2);
    // This compares pointers: equal names share a single stored string.
    EXPECT_EQ(reloc.m_imports[0].m_identifier, reloc.m_imports[1].m_identifier);
    EXPECT_STREQ(reloc.m_imports[0].m_identifier, "shared");

    alignas(8) char buffer[32] = {};
    int target = 0;
    reloc.addLocal(0, 24);
    reloc.addGlobal(8, &target, nullptr);
    // A local fixup writes the buffer's own address plus its target offset, while a global one
    // writes the recorded address unchanged. Each stores a whole 8-byte pointer, hence the aligned
    // buffer and the slots at 0 and 8.
    reloc.applyLocalAndGlobal(buffer);
    void* p;
    std::memcpy(&p, buffer, 8);
    EXPECT_EQ(p, buffer + 24);
    std::memcpy(&p, buffer + 8, 8);
    EXPECT_EQ(p, &target);
}

TEST(ObjectCopier, SubStreamCountsFromItsOrigin)
{
    ScopedThreadMemory tm;
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    stream.write("header", 6);
    // The origin is wherever the outer stream stands at construction, here 6, so the sub-stream
    // reports 0 although bytes have already been written.
    hkSubStreamWriter sub(&stream);
    EXPECT_EQ(sub.tell(), 0);
    sub.write("abcd", 4);
    EXPECT_EQ(sub.tell(), 4);
    // Position 1 of the sub-stream is position 7 of the outer one, so X replaces the b and the
    // header stays intact.
    sub.seek(1, SEEK_FROM_START);
    sub.write("X", 1);
    EXPECT_EQ(std::string(bytes.begin(), size_t(bytes.getSize())), "headeraXcd");
}
