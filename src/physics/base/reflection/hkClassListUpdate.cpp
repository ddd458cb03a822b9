/*
 * Brings old class records up to date in place and checks records before they are used.
 * updateClassList turns the class version into a set of patch bits, runs each patch over the whole
 * list, then computes member offsets. The patches travel through walk, which reaches every class
 * linked by parent or member class and hands it to applyPatch, while a shared visited map
 * remembers which bits a class has had. hkCheckClassRecord stands apart: it changes nothing and
 * recurses through checkRecord into structs held by value.
 */
#include "physics/base/reflection/hkClassListUpdate.h"

#include <initializer_list>

#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/string/hkString.h"

namespace {

// Distinct bits, because one int holds the set of patches to run and, in the visited map, the set
// a class has already had.
enum : int { PATCH_VTABLE_WORD = 1, PATCH_CSTRING = 2, PATCH_ZERO_AND_ENUMS = 4 };

void applyPatch(hkClass& c, int patch)
{
    hkClassMember* members = c.getDeclaredMembersForUpdate();
    switch (patch) {
    case PATCH_VTABLE_WORD:
        if (!c.m_parent) {
            // Only the low byte of the pointer-sized word is read as the flag; whatever the other
            // bytes hold is ignored. Any nonzero byte adds exactly one to the count.
            uint8_t hasVtable = uint8_t(reinterpret_cast<uintptr_t>(c.m_defaults) & 0xFF);
            if (hasVtable) {
                c.m_numImplementedInterfaces += 1;
            }
        }
        // Cleared for derived classes too, although only a root passes its flag on: the word is
        // not an address and must not be followed as one.
        c.m_defaults = nullptr;
        if (c.m_name && hkStringCompare(c.m_name, "hkpConstraintInstance") == 0 && c.m_numDeclaredMembers > 2) {
            members[2].m_subtype = hkClassMember::TYPE_STRUCT;
        }
        break;
    case PATCH_CSTRING:
        for (int i = 0; i < c.m_numDeclaredMembers; ++i) {
            hkClassMember& m = members[i];
            if (m.m_type == hkClassMember::TYPE_POINTER && m.m_subtype == hkClassMember::TYPE_CHAR) {
                m.m_type = hkClassMember::TYPE_CSTRING;
                m.m_subtype = hkClassMember::TYPE_VOID;
            }
        }
        break;
    case PATCH_ZERO_AND_ENUMS:
        for (int i = 0; i < c.m_numDeclaredMembers; ++i) {
            hkClassMember& m = members[i];
            if (m.m_type == hkClassMember::TYPE_ZERO) {
                m.m_type = m.m_subtype;
                m.m_subtype = hkClassMember::TYPE_VOID;
                m.m_flags |= hkClassMember::SERIALIZE_IGNORED;
            } else if (m.m_type == hkClassMember::TYPE_ENUM || m.m_type == hkClassMember::TYPE_FLAGS) {
                // Example: an enum with flags 1040 (1024 + 16) yields bits 16, so its subtype
                // becomes TYPE_UINT16 and its flags end as 1024. With no size bit set, subtype and
                // flags stay as they are.
                const uint16_t bits = m.m_flags & (hkClassMember::DEPRECATED_SIZE_8 | hkClassMember::DEPRECATED_SIZE_16 |
                                                   hkClassMember::DEPRECATED_SIZE_32);
                // Separate tests rather than a chain, so if several size bits are set the largest
                // size wins.
                if (bits & hkClassMember::DEPRECATED_SIZE_8) {
                    m.m_subtype = hkClassMember::TYPE_UINT8;
                }
                if (bits & hkClassMember::DEPRECATED_SIZE_16) {
                    m.m_subtype = hkClassMember::TYPE_UINT16;
                }
                if (bits & hkClassMember::DEPRECATED_SIZE_32) {
                    m.m_subtype = hkClassMember::TYPE_UINT32;
                }
                m.m_flags = uint16_t(m.m_flags & ~bits);
            }
        }
        break;
    default:
        break;
    }
}

// Iterative walk (an explicit stack) so long parent chains or member graphs cannot exhaust
// the call stack; the visited bits end cycles.
void walk(hkClass* start, hkClassPatchMap& visited, int patch)
{
    hkArray<hkClass*> stack;
    stack.pushBack(start);
    while (!stack.isEmpty()) {
        hkClass* c = stack.back();
        stack.popBack();
        // Roots push a null parent and members without a class push null, so nulls are dropped
        // here.
        if (!c) {
            continue;
        }
        int bits = visited.getWithDefault(c, 0);
        // The test is per patch: a class already holding bits 3 is skipped for patches 1 and 2 but
        // still gets patch 4.
        if (bits & patch) {
            continue;
        }
        // Marked before its neighbours are pushed, so a class that refers back to itself is
        // skipped when it comes off the stack again.
        visited.insert(c, bits | patch);
        applyPatch(*c, patch);
        // Members' classes first, then the parent: pushed in reverse.
        stack.pushBack(const_cast<hkClass*>(c->m_parent));
        for (int i = c->m_numDeclaredMembers - 1; i >= 0; --i) {
            stack.pushBack(const_cast<hkClass*>(c->m_declaredMembers[i].m_class));
        }
    }
}

} // namespace

// Version 1 gives 7, versions 2 and 3 give 6, version 4 gives 4, and 5 or above gives 0.
int classRecordPatchesFor(int classVersion)
{
    int patches = 0;
    if (classVersion == 1) {
        patches |= PATCH_VTABLE_WORD;
    }
    if (classVersion < 4) {
        patches |= PATCH_CSTRING;
    }
    if (classVersion < 5) {
        patches |= PATCH_ZERO_AND_ENUMS;
    }
    return patches;
}

void patchClassRecord(hkClass* klass, hkClassPatchMap& visited, int classVersion)
{
    const int patches = classRecordPatchesFor(classVersion);
    for (int patch : {int(PATCH_VTABLE_WORD), int(PATCH_CSTRING), int(PATCH_ZERO_AND_ENUMS)}) {
        if (patches & patch) {
            walk(klass, visited, patch);
        }
    }
}

void patchClassRecords(hkClass* const* classes, int classVersion)
{
    // One map for the whole list, so a class reachable from several entries is patched once.
    hkClassPatchMap visited;
    const int patches = classRecordPatchesFor(classVersion);
    for (int patch : {int(PATCH_VTABLE_WORD), int(PATCH_CSTRING), int(PATCH_ZERO_AND_ENUMS)}) {
        if (!(patches & patch)) {
            continue;
        }
        for (hkClass* const* c = classes; *c; ++c) {
            walk(*c, visited, patch);
        }
    }
}

void updateClassList(hkClass* const* classes, int classVersion)
{
    // The patches come first because they settle the type and subtype codes that member sizes
    // depend on.
    patchClassRecords(classes, classVersion);
    hkStructureLayout layout;
    hkStructureLayout::LayoutDoneMap done;
    for (hkClass* const* c = classes; *c; ++c) {
        layout.computeMemberOffsetsIfNeeded(**c, done);
    }
}

namespace {

// path: the struct classes being checked, outermost first.
hkResult checkRecord(const hkClass& klass, const hkClass** path, int depth)
{
    enum { MAX_DEPTH = 32 };
    // path has 32 slots, so this must be tested before path[depth] is written.
    if (depth >= MAX_DEPTH) {
        return HK_FAILURE;
    }
    for (int i = 0; i < depth; ++i) {
        if (path[i] == &klass) {
            return HK_FAILURE; // contains itself
        }
    }
    path[depth] = &klass;
    // A chain of 32 classes passes; the 33rd step is taken as a cycle.
    int chain = 0;
    for (const hkClass* c = &klass; c; c = c->m_parent) {
        if (++chain > MAX_DEPTH) {
            return HK_FAILURE; // parent cycle
        }
        if (c->m_numDeclaredMembers < 0 || c->m_numDeclaredEnums < 0 || c->m_objectSize < 0 ||
            (c->m_numDeclaredMembers > 0 && !c->m_declaredMembers) ||
            (c->m_numDeclaredEnums > 0 && !c->m_declaredEnums)) {
            return HK_FAILURE;
        }
        for (int i = 0; i < c->m_numDeclaredEnums; ++i) {
            const hkClassEnum& e = c->m_declaredEnums[i];
            if (e.m_numItems < 0 || (e.m_numItems > 0 && !e.m_items)) {
                return HK_FAILURE;
            }
        }
    }
    // The loop above has already proved the chain finite and its arrays present, so this second
    // pass can index members freely.
    hkStructureLayout layout;
    for (const hkClass* c = &klass; c; c = c->m_parent) {
        for (int i = 0; i < c->m_numDeclaredMembers; ++i) {
            const hkClassMember& m = c->m_declaredMembers[i];
            if (m.m_type >= hkClassMember::TYPE_MAX || m.m_subtype >= hkClassMember::TYPE_MAX || m.m_cArraySize < 0) {
                return HK_FAILURE;
            }
            if (m.m_type == hkClassMember::TYPE_STRUCT) {
                // Only structs held by value recurse; a class may hold a pointer to itself. The
                // nested class is checked before its size is used below.
                if (!m.m_class || checkRecord(*m.m_class, path, depth + 1) != HK_SUCCESS) {
                    return HK_FAILURE;
                }
            }
            const int size = m.m_type == hkClassMember::TYPE_VOID ? 0 : layout.memberSize(m, m.m_type);
            // In a 16-byte object, a 4-byte member at offset 12 ends at 16 and passes, while an
            // 8-byte one ends at 20 and is refused.
            if (int(m.m_offset) + size > c->m_objectSize) {
                return HK_FAILURE;
            }
        }
    }
    return HK_SUCCESS;
}

} // namespace

hkResult hkCheckClassRecord(const hkClass& klass)
{
    // The length must match MAX_DEPTH in checkRecord. It needs no initial values, as only entries
    // below the current depth are read.
    const hkClass* path[32];
    return checkRecord(klass, path, 0);
}
