// Structure layout for several rule sets, and the class-record patches of older class lists.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "TestSupport.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkClassListUpdate.h"
#include "physics/base/reflection/hkStructureLayout.h"

// The layout self-checks compare against the compiler's offsets of classes with virtual tables.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace physics_test;
using M = hkClassMember;
using Rules = hkStructureLayout::LayoutRules;

namespace {

// Builds a member record with offset 0xFFFF, a value none of the expected offsets equals, so a
// checked member that the layout never reached fails its test. The int parameters spare callers
// the casts to the narrow record fields.
hkClassMember layoutMember(const char* name, int type, int subtype = 0, int cArray = 0, int flags = 0,
                           const hkClass* klass = nullptr, const hkClassEnum* e = nullptr)
{
    return hkClassMember{name, klass, e, uint8_t(type), uint8_t(subtype), int16_t(cArray), uint16_t(flags), 0xFFFF,
                         nullptr};
}

} // namespace

// The bool takes byte 0, the int32 aligns up to 4, and the end at 8 is already a multiple of the
// strictest alignment.
TEST(StructureLayout, BoolThenIntGetsOffsetsZeroAndFour)
{
    ScopedThreadMemory tm;
    hkClassMember ms[] = {layoutMember("b", M::TYPE_BOOL), layoutMember("i", M::TYPE_INT32)};
    hkClass k("K", nullptr, 0, nullptr, 0, nullptr, 0, ms, 2, nullptr);
    // Holds the classes already laid out. A fresh map per computation keeps the results of one
    // rule set from being taken for another's.
    hkStructureLayout::LayoutDoneMap done;
    hkStructureLayout(hkStructureLayout::Rules4101).computeMemberOffsetsInplace(k, done);
    EXPECT_EQ(ms[0].m_offset, 0);
    EXPECT_EQ(ms[1].m_offset, 4);
    EXPECT_EQ(k.getObjectSize(), 8);
}

TEST(StructureLayout, PointerSizedMembersFollowTheRules)
{
    // The rules are, in order, pointer size, little-endian flag, reuse of base tail padding and
    // the empty-base optimisation.
    ScopedThreadMemory tm;
    struct Case {
        Rules rules;
        // With 4-byte pointers the array takes 12 bytes (12 to 24), the simple array 8 and the
        // variant 8, ending at 40. With 8-byte pointers the array takes 16, the simple array's 12
        // bytes are followed by padding up to 56, and the variant's 16 end at 72.
        int offsets[6];
        int size;
    } cases[] = {
        // vtable, uint16, pointer, array, simple array, variant
        {{4, 1, 0, 1}, {4, 8, 12, 24, 32}, 40},
        {{8, 1, 0, 1}, {8, 16, 24, 40, 56}, 72},
    };
    for (const Case& c : cases) {
        hkClassMember ms[] = {layoutMember("u", M::TYPE_UINT16), layoutMember("p", M::TYPE_POINTER, M::TYPE_VOID),
                              layoutMember("a", M::TYPE_ARRAY, M::TYPE_INT32),
                              layoutMember("s", M::TYPE_SIMPLEARRAY, M::TYPE_INT32),
                              layoutMember("v", M::TYPE_VARIANT)};
        // The interface count of 1 is what makes the class have a vtable, so the first member
        // starts one pointer in. The size is passed as 0 and filled in by the layout.
        hkClass k("K", nullptr, 0, nullptr, 1, nullptr, 0, ms, 5, nullptr);
        hkStructureLayout::LayoutDoneMap done;
        hkStructureLayout(c.rules).computeMemberOffsetsInplace(k, done);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(ms[i].m_offset, c.offsets[i]) << int(c.rules.m_bytesInPointer) << " member " << i;
        }
        EXPECT_EQ(k.getObjectSize(), c.size);
    }
}

// Only the derived class is handed to the layout, yet the base's size is checked too: a parent
// must be laid out before its child can be placed.
TEST(StructureLayout, BaseTailPaddingAndEmptyBases)
{
    ScopedThreadMemory tm;
    // Base {vtable, hkUint16} and a derived {hkUint8}: with reuse the derived member sits
    // right after the base's last member, without it after the base's rounded size.
    for (int reuse : {0, 1}) {
        hkClassMember baseMembers[] = {layoutMember("u", M::TYPE_UINT16)};
        hkClass base("Base", nullptr, 0, nullptr, 1, nullptr, 0, baseMembers, 1, nullptr);
        hkClassMember derivedMembers[] = {layoutMember("c", M::TYPE_UINT8)};
        hkClass derived("Derived", &base, 0, nullptr, 0, nullptr, 0, derivedMembers, 1, nullptr);
        hkStructureLayout::LayoutDoneMap done;
        hkStructureLayout(Rules{4, 1, uint8_t(reuse), 1}).computeMemberOffsetsInplace(derived, done);
        EXPECT_EQ(base.getObjectSize(), 8);
        // The base's vtable and uint16 end at 6 and round up to 8. With reuse the uint8 goes to 6
        // and the total, 7, rounds to 8; without it the member goes to 8 and 9 rounds to 12.
        EXPECT_EQ(derivedMembers[0].m_offset, reuse ? 6 : 8);
        EXPECT_EQ(derived.getObjectSize(), reuse ? 8 : 12);
    }
    for (int ebo : {0, 1}) {
        hkClass empty("Empty", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
        hkClassMember derivedMembers[] = {layoutMember("c", M::TYPE_UINT8)};
        hkClass derived("Derived", &empty, 0, nullptr, 0, nullptr, 0, derivedMembers, 1, nullptr);
        hkStructureLayout::LayoutDoneMap done;
        hkStructureLayout(Rules{4, 1, 0, uint8_t(ebo)}).computeMemberOffsetsInplace(derived, done);
        // An empty class still has size 1. That byte pushes the derived member to offset 1 unless
        // the empty-base rule lets the base take no room.
        EXPECT_EQ(derivedMembers[0].m_offset, ebo ? 0 : 1);
        EXPECT_EQ(empty.getObjectSize(), 1);
    }
}

// The struct's size and alignment must be known before the outer class can place it, so the inner
// class is laid out first although only the outer one is passed in.
TEST(StructureLayout, StructsAreLaidOutFirstAndAlignByTheirMembers)
{
    ScopedThreadMemory tm;
    hkClassMember innerMembers[] = {layoutMember("f", M::TYPE_REAL), layoutMember("v", M::TYPE_VECTOR4)};
    hkClass inner("Inner", nullptr, 0, nullptr, 0, nullptr, 0, innerMembers, 2, nullptr);
    // The struct member is an array of two, 2 * 32 = 64 bytes aligned to 16, so it runs from 16 to
    // 80. The enum takes its one byte from its uint8 subtype.
    hkClassMember ms[] = {layoutMember("b", M::TYPE_BOOL), layoutMember("s", M::TYPE_STRUCT, 0, 2, 0, &inner),
                          layoutMember("e", M::TYPE_ENUM, M::TYPE_UINT8),
                          layoutMember("z", M::TYPE_ZERO, M::TYPE_POINTER),
                          layoutMember("x", M::TYPE_INT32, 0, 0, M::ALIGN_16)};
    hkClass outer("Outer", nullptr, 0, nullptr, 0, nullptr, 0, ms, 5, nullptr);
    hkStructureLayout::LayoutDoneMap done;
    hkStructureLayout(hkStructureLayout::Rules4101).computeMemberOffsetsInplace(outer, done);
    EXPECT_EQ(inner.getObjectSize(), 32);
    EXPECT_EQ(innerMembers[1].m_offset, 16);
    EXPECT_EQ(ms[1].m_offset, 16);
    EXPECT_EQ(ms[2].m_offset, 80);
    // A TYPE_ZERO member still takes the room of its subtype, here a 4-byte pointer aligned from
    // 81 up to 84.
    EXPECT_EQ(ms[3].m_offset, 84);
    // ALIGN_16 moves the int32 from 88 to 96; it ends at 100, and the 16-byte class alignment
    // rounds the size to 112.
    EXPECT_EQ(ms[4].m_offset, 96);
    EXPECT_EQ(outer.getObjectSize(), 112);
    EXPECT_TRUE(done.hasKey(&inner));
}

TEST(StructureLayout, VoidMembersReportAndTakeNoSpace)
{
    ScopedThreadMemory tm;
    // Collects the reports, so the error can be checked by id and text.
    ScopedErrorHandler errors;
    hkClassMember ms[] = {layoutMember("v", M::TYPE_VOID), layoutMember("i", M::TYPE_INT32)};
    hkClass k("K", nullptr, 0, nullptr, 0, nullptr, 0, ms, 2, nullptr);
    hkStructureLayout::LayoutDoneMap done;
    hkStructureLayout(hkStructureLayout::Rules4101).computeMemberOffsetsInplace(k, done);
    // An assertion rather than an expectation, because the next lines index the first report.
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].id, 0x50a18b58);
    EXPECT_EQ(errors.handler.reports[0].text, "Unknown class member type in structureLayout::getMemberSize().");
    // The void member has size 0, so the layout carries on and the int32 starts at offset 0.
    EXPECT_EQ(ms[1].m_offset, 0);
}

// Describes a real class by hand-written records and takes the compiler's own offsetof and sizeof
// as the reference. A change to the members of hkReferencedObject has to be repeated in these
// records.
TEST(StructureLayout, HostRulesMatchTheCompilersLayout)
{
    ScopedThreadMemory tm;
    EXPECT_EQ(hkStructureLayout::HostLayoutRules.m_bytesInPointer, 8);
    EXPECT_EQ(hkStructureLayout::HostLayoutRules.m_littleEndian, 1);
    hkClassMember ms[] = {layoutMember("memSizeAndFlags", M::TYPE_UINT16),
                          layoutMember("referenceCount", M::TYPE_INT16)};
    // The base has no members, only a vtable pointer, so the derived members start right after it.
    hkClass base("hkBaseObject", nullptr, 0, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);
    hkClass ref("hkReferencedObject", &base, 0, nullptr, 0, nullptr, 0, ms, 2, nullptr);
    hkStructureLayout::LayoutDoneMap done;
    // Built without arguments, the layout works by the rules of the running program.
    hkStructureLayout().computeMemberOffsetsInplace(ref, done);
    EXPECT_EQ(ms[0].m_offset, offsetof(hkReferencedObject, memSizeAndFlags));
    EXPECT_EQ(ms[1].m_offset, offsetof(hkReferencedObject, referenceCount));
    EXPECT_EQ(ref.getObjectSize(), int(sizeof(hkReferencedObject)));
    EXPECT_EQ(base.getObjectSize(), int(sizeof(hkBaseObject)));
}

namespace {

// A small class list in the older conventions: a root whose defaults word carries the
// has-vtable byte, a child pointing at a struct class twice.
struct OldList {
    // Older forms of two members: an ignored int32 written as TYPE_ZERO with its real type in the
    // subtype, and an enum whose storage size sits in flag bits 8 and 32 instead of the subtype.
    hkClassMember sharedMembers[2] = {layoutMember("z", M::TYPE_ZERO, M::TYPE_INT32),
                                      layoutMember("e", M::TYPE_ENUM, 0, 0, 8 | 32)};
    hkClass shared{"Shared", nullptr, 8, nullptr, 0, nullptr, 0, sharedMembers, 2, nullptr};
    // The defaults word holds the number 1, not an address, so it must not be followed as a
    // pointer before the patch has cleared it.
    hkClass root{"Root", nullptr, 4, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<const void*>(uintptr_t(1))};
    hkClassMember childMembers[3] = {layoutMember("name", M::TYPE_POINTER, M::TYPE_CHAR),
                                     layoutMember("a", M::TYPE_STRUCT, 0, 0, 0, &shared),
                                     layoutMember("b", M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, &shared)};
    hkClass child{"hkpConstraintInstance", &root, 16, nullptr, 0, nullptr, 0, childMembers, 3,
                  reinterpret_cast<const void*>(uintptr_t(1))};
    // Ends with a null pointer, which is how the list functions find its end. Shared is not listed
    // and can be reached only through the child's members. The records hold one another's
    // addresses, so a copied OldList would still point into the first one.
    hkClass* list[3] = {&child, &root, nullptr};
};

} // namespace

TEST(ClassListUpdate, PatchesByVersion)
{
    ScopedThreadMemory tm;
    // The result is a set of bits. Bit 1 turns the has-vtable byte into an interface count and is
    // set for version 1 alone; bit 2 covers the string members; bit 4 covers the TYPE_ZERO
    // members. Versions 0 and -1 get 6, just as 3 does, and from 5 on nothing is patched.
    EXPECT_EQ(classRecordPatchesFor(1), 7);
    EXPECT_EQ(classRecordPatchesFor(4), 4);
    EXPECT_EQ(classRecordPatchesFor(3), 6);
    EXPECT_EQ(classRecordPatchesFor(0), 6);
    EXPECT_EQ(classRecordPatchesFor(-1), 6);
    EXPECT_EQ(classRecordPatchesFor(5), 0);
    EXPECT_EQ(classRecordPatchesFor(9), 0);

    {
        // Patching changes the records in place, so each version starts from a new list.
        OldList l;
        patchClassRecords(l.list, 1);
        EXPECT_EQ(l.root.m_numImplementedInterfaces, 1);
        EXPECT_EQ(l.root.m_defaults, nullptr);
        EXPECT_EQ(l.child.m_defaults, nullptr);
        // The child's word was 1 as well, but it derives from the root, which already brings the
        // vtable; its word is cleared and no interface is added.
        EXPECT_EQ(l.child.m_numImplementedInterfaces, 0);
        EXPECT_EQ(l.childMembers[2].m_subtype, M::TYPE_STRUCT);
        EXPECT_EQ(l.childMembers[0].m_type, M::TYPE_CSTRING);
        EXPECT_EQ(l.childMembers[0].m_subtype, M::TYPE_VOID);
        EXPECT_EQ(l.sharedMembers[0].m_type, M::TYPE_INT32);
        // The real type moves out of the subtype, and the flag now carries the fact that the
        // member is not serialized.
        EXPECT_EQ(l.sharedMembers[0].m_flags, M::SERIALIZE_IGNORED);
        // Both storage bits: the 32-bit one is tested last and wins.
        EXPECT_EQ(l.sharedMembers[1].m_subtype, M::TYPE_UINT32);
        // The storage bits are cleared once the subtype holds the size.
        EXPECT_EQ(l.sharedMembers[1].m_flags, 0);
        EXPECT_TRUE(l.root.hasVtable());
    }
    {
        OldList l;
        patchClassRecords(l.list, 4);
        EXPECT_EQ(l.root.m_numImplementedInterfaces, 0);
        // The word still holds 1, because only version 1 reads it as a has-vtable byte.
        EXPECT_NE(l.root.m_defaults, nullptr);
        EXPECT_EQ(l.childMembers[0].m_type, M::TYPE_POINTER);
        EXPECT_EQ(l.sharedMembers[0].m_type, M::TYPE_INT32);
    }
    {
        OldList l;
        patchClassRecords(l.list, 3);
        EXPECT_EQ(l.childMembers[0].m_type, M::TYPE_CSTRING);
        EXPECT_EQ(l.sharedMembers[1].m_subtype, M::TYPE_UINT32);
        EXPECT_NE(l.root.m_defaults, nullptr);
    }
    {
        OldList l;
        patchClassRecords(l.list, 5);
        EXPECT_EQ(l.childMembers[0].m_type, M::TYPE_POINTER);
        EXPECT_EQ(l.sharedMembers[0].m_type, M::TYPE_ZERO);
        EXPECT_EQ(l.sharedMembers[1].m_flags, 8 | 32);
    }
}

TEST(ClassListUpdate, ClassesReachedTwiceArePatchedOnce)
{
    ScopedThreadMemory tm;
    OldList l;
    // The version-1 patch adds an interface per visit: a second visit of the root would show.
    hkClass* twice[] = {&l.child, &l.root, &l.child, &l.root, nullptr};
    patchClassRecords(twice, 1);
    EXPECT_EQ(l.root.m_numImplementedInterfaces, 1);
    // Single-class form with one map for several calls.
    OldList m;
    hkClassPatchMap visited;
    patchClassRecord(&m.child, visited, 1);
    // The first call already reached the root as the child's parent. Setting the word back to 1
    // makes a second patch visible: it would raise the count to 2 and clear the word, but the
    // shared map makes the call skip the root.
    m.root.m_defaults = reinterpret_cast<const void*>(uintptr_t(1));
    patchClassRecord(&m.root, visited, 1);
    EXPECT_EQ(m.root.m_numImplementedInterfaces, 1);
    EXPECT_NE(m.root.m_defaults, nullptr);
}

// Patching has to come before the layout: the root has a vtable only once its has-vtable byte has
// become an interface count, and the enum has a size only once its subtype is set.
TEST(ClassListUpdate, UpdateLaysOutForTheRunningProgram)
{
    ScopedThreadMemory tm;
    OldList l;
    updateClassList(l.list, 1);
    // Root: vtable; child: cstring at 8, struct Shared {int32 (ignored), uint32 enum} at 16,
    // pointer at 24.
    EXPECT_EQ(l.root.getObjectSize(), 8);
    EXPECT_EQ(l.shared.getObjectSize(), 8);
    EXPECT_EQ(l.childMembers[0].m_offset, 8);
    EXPECT_EQ(l.childMembers[1].m_offset, 16);
    EXPECT_EQ(l.childMembers[2].m_offset, 24);
    // The sizes stored in the old records are replaced: the root goes from 4 to 8 and the child
    // from 16 to 32.
    EXPECT_EQ(l.child.getObjectSize(), 32);
}

TEST(ClassListUpdate, CyclesThroughPointersEnd)
{
    ScopedThreadMemory tm;
    hkClassMember aMembers[1] = {layoutMember("next", M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, nullptr)};
    hkClass a("A", nullptr, 8, nullptr, 0, nullptr, 0, aMembers, 1, nullptr);
    // Set afterwards because the class and its member array refer to each other. A walk that
    // followed the pointer without noting visited classes would not return.
    aMembers[0].m_class = &a;
    hkClass* list[] = {&a, nullptr};
    updateClassList(list, 2);
    // A pointer has the same size whatever it points to, so A can be placed without its own size
    // being known.
    EXPECT_EQ(aMembers[0].m_offset, 0);
    EXPECT_EQ(a.getObjectSize(), 8);
}

TEST(ClassRecordCheck, RecordsFromFilesAreCheckedBeforeUse)
{
    ScopedThreadMemory tm;
    // Returns two members that exactly fill 12 bytes: an int32 at 0 and an array of two reals from
    // 4 to 12. Being this tight, the record becomes wrong with a small change, such as a size of
    // 11 or an offset of 8, which would end at 16.
    auto sound = [] {
        return std::vector<hkClassMember>{
            {"a", nullptr, nullptr, M::TYPE_INT32, 0, 0, 0, 0, nullptr},
            {"b", nullptr, nullptr, M::TYPE_REAL, 0, 2, 0, 4, nullptr},
        };
    };
    {
        std::vector<hkClassMember> ms = sound();
        hkClass k("K", nullptr, 12, nullptr, 0, nullptr, 0, ms.data(), 2, nullptr);
        EXPECT_EQ(hkCheckClassRecord(k), HK_SUCCESS);
    }
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(std::vector<hkClassMember>&, hkClass&);
    } cases[] = {
        {"type code 32", [](std::vector<hkClassMember>& ms, hkClass&) { ms[0].m_type = 32; }},
        {"subtype code 40", [](std::vector<hkClassMember>& ms, hkClass&) { ms[1].m_subtype = 40; }},
        {"member past the end", [](std::vector<hkClassMember>& ms, hkClass&) { ms[1].m_offset = 8; }},
        {"object too small", [](std::vector<hkClassMember>&, hkClass& k) { k.m_objectSize = 11; }},
        {"negative count", [](std::vector<hkClassMember>&, hkClass& k) { k.m_numDeclaredMembers = -1; }},
        {"members missing", [](std::vector<hkClassMember>&, hkClass& k) { k.m_declaredMembers = nullptr; }},
        {"struct without class", [](std::vector<hkClassMember>& ms, hkClass&) { ms[0].m_type = M::TYPE_STRUCT; }},
        {"struct containing itself",
         [](std::vector<hkClassMember>& ms, hkClass& k) {
             // A struct held by value inside itself would have no finite size, and computing it
             // would recurse without end.
             ms[0].m_type = M::TYPE_STRUCT;
             ms[0].m_class = &k;
         }},
        {"parent cycle", [](std::vector<hkClassMember>&, hkClass& k) { k.m_parent = &k; }},
    };
    for (const Case& c : cases) {
        // Members and class are rebuilt for each case so that one spoiled field is the only reason
        // for the failure. The class points into the vector's storage, so the vector must not be
        // resized after this.
        std::vector<hkClassMember> ms = sound();
        hkClass k("K", nullptr, 12, nullptr, 0, nullptr, 0, ms.data(), 2, nullptr);
        c.spoil(ms, k);
        EXPECT_EQ(hkCheckClassRecord(k), HK_FAILURE) << c.what;
    }
    // Self reference through a pointer is fine.
    std::vector<hkClassMember> ms = {{"next", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 0, nullptr}};
    // The pointer fills the 8 bytes exactly. Unlike the struct held by value above, it needs no
    // size from the class it points to.
    hkClass node("Node", nullptr, 8, nullptr, 0, nullptr, 0, ms.data(), 1, nullptr);
    ms[0].m_class = &node;
    EXPECT_EQ(hkCheckClassRecord(node), HK_SUCCESS);
}
