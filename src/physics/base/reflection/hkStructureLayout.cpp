/*
 * Works out where a class's members lie under given layout rules and writes offsets and sizes into
 * the records. computeMemberOffsetsInplace first recurses into the classes its members refer to,
 * since memberSize reads an embedded struct's size from its record, and then places the chain of
 * parents from the root down. The done map ties the calls together and belongs to one set of
 * rules: a class found in it keeps the offsets it has.
 */
#include "physics/base/reflection/hkStructureLayout.h"

#include <bit>

#include "physics/base/system/hkError.h"

// Constant-initialised (the built-in records are laid out during static initialisation); the
// byte order is the compiler's view of how the integer 1 is stored.
constinit const hkStructureLayout::LayoutRules hkStructureLayout::HostLayoutRules = {
    uint8_t(sizeof(void*)), uint8_t(std::endian::native == std::endian::little ? 1 : 0), 0, 1};

int hkStructureLayout::memberSize(const hkClassMember& member, int type) const
{
    return memberSize(member, m_rules, type);
}

int hkStructureLayout::memberSize(const hkClassMember& m, const LayoutRules& rules, int type)
{
    const int p = rules.m_bytesInPointer;
    // Zero means the member is no C array and counts as one.
    const int a = m.m_cArraySize != 0 ? m.m_cArraySize : 1;
    if (type >= hkClassMember::TYPE_BOOL && type <= hkClassMember::TYPE_TRANSFORM) {
        return a * hkClassMember::getClassMemberTypeProperties(type).m_size;
    }
    switch (type) {
    case hkClassMember::TYPE_ENUM:
    case hkClassMember::TYPE_FLAGS:
        return a * hkClassMember::getClassMemberTypeProperties(m.m_subtype).m_size;
    case hkClassMember::TYPE_ZERO:
        // The older form of an unsaved member keeps its real type as the subtype.
        return m.m_subtype == hkClassMember::TYPE_ZERO ? 0 : memberSize(m, rules, m.m_subtype);
    case hkClassMember::TYPE_POINTER:
    case hkClassMember::TYPE_FUNCTIONPOINTER:
    case hkClassMember::TYPE_CSTRING:
    case hkClassMember::TYPE_ULONG:
        return p * a;
    case hkClassMember::TYPE_ARRAY:
        return p + 8;
    case hkClassMember::TYPE_INPLACEARRAY:
        return 0;
    case hkClassMember::TYPE_STRUCT:
        return m.m_class ? m.m_class->getObjectSize() * a : 0;
    case hkClassMember::TYPE_SIMPLEARRAY:
        return p + 4;
    // Two pointers and a 32-bit size: 20 bytes with 8-byte pointers, without tail padding.
    // Rounding up the next member's offset supplies that.
    case hkClassMember::TYPE_HOMOGENEOUSARRAY:
        return 2 * p + 4;
    case hkClassMember::TYPE_VARIANT:
        return 2 * p * a;
    default:
        hkError::report(hkError::MESSAGE_ERROR, 0x50a18b58, "Unknown class member type in structureLayout::getMemberSize().",
                        __FILE__, __LINE__);
        return 0;
    }
}

static int structAlignment(const hkClass* klass, int p, int depth);

// -1 stands for no alignment of its own; roundUp then leaves the offset alone.
static int alignmentOf(const hkClassMember& m, int type, int p, int depth)
{
    int a;
    switch (type) {
    case hkClassMember::TYPE_ZERO:
        a = m.m_subtype == hkClassMember::TYPE_ZERO ? -1 : alignmentOf(m, m.m_subtype, p, depth);
        break;
    case hkClassMember::TYPE_POINTER:
    case hkClassMember::TYPE_FUNCTIONPOINTER:
    case hkClassMember::TYPE_ARRAY:
    case hkClassMember::TYPE_SIMPLEARRAY:
    case hkClassMember::TYPE_HOMOGENEOUSARRAY:
    case hkClassMember::TYPE_VARIANT:
    case hkClassMember::TYPE_CSTRING:
    case hkClassMember::TYPE_ULONG:
        a = p;
        break;
    case hkClassMember::TYPE_INPLACEARRAY:
        a = -1;
        break;
    case hkClassMember::TYPE_STRUCT:
        a = structAlignment(m.m_class, p, depth + 1);
        break;
    case hkClassMember::TYPE_ENUM:
    case hkClassMember::TYPE_FLAGS:
        a = hkClassMember::getClassMemberTypeProperties(m.m_subtype).m_align;
        break;
    default:
        a = type >= hkClassMember::TYPE_MAX ? -1 : hkClassMember::getClassMemberTypeProperties(type).m_align;
        break;
    }
    // The flags raise the alignment and do not lower it: an 8-aligned pointer with ALIGN_16 goes
    // to 16, a 16-aligned vector with ALIGN_8 stays at 16.
    const int forced = m.m_flags & (hkClassMember::ALIGN_8 | hkClassMember::ALIGN_16);
    if (forced == hkClassMember::ALIGN_16) {
        a = a < 16 ? 16 : a;
    } else if (forced != 0) {
        a = a < 8 ? 8 : a;
    }
    return a;
}

// Bounded depth: a malformed struct that contains itself stops contributing.
static int structAlignment(const hkClass* klass, int p, int depth)
{
    int a = 1;
    if (!klass || depth > 64) {
        return a;
    }
    for (int i = 0, n = klass->getNumMembers(); i < n; ++i) {
        const hkClassMember& m = klass->getMember(i);
        int b = alignmentOf(m, m.m_type, p, depth);
        a = b > a ? b : a;
    }
    return a;
}

int hkStructureLayout::memberAlignment(const hkClassMember& member, int type, int pointerSize)
{
    return alignmentOf(member, type, pointerSize, 0);
}

static int roundUp(int v, int a)
{
    // Division instead of masking, so a need not be a power of two: 13 with 8 gives 20 / 8 * 8 =
    // 16.
    return a > 1 ? (v + a - 1) / a * a : v;
}

void hkStructureLayout::computeMemberOffsetsIfNeeded(hkClass& klass, LayoutDoneMap& done) const
{
    if (!done.hasKey(&klass)) {
        computeMemberOffsetsInplace(klass, done);
    }
}

void hkStructureLayout::computeMemberOffsetsInplace(hkClass& klass, LayoutDoneMap& done) const
{
    // Marked before the recursion: two classes that point at each other would otherwise recurse
    // without end.
    done.insert(&klass, 0);
    const int p = m_rules.m_bytesInPointer;
    // Classes a member refers to (structs and pointer targets), and through them the parents.
    for (int i = 0, n = klass.getNumMembers(); i < n; ++i) {
        const hkClass* target = klass.getMember(i).m_class;
        if (target && !done.hasKey(target)) {
            computeMemberOffsetsInplace(const_cast<hkClass&>(*target), done);
        }
    }
    hkClass* chain[64];
    int depth = 0;
    for (hkClass* c = &klass; c && depth < 64; c = const_cast<hkClass*>(c->m_parent)) {
        chain[depth++] = c;
    }
    int offset = 0;
    int maxAlign = 1;
    // The chain was collected from the class up, so it is read backwards: a parent's members come
    // first and the derived class goes on from where they end.
    for (int k = 0; k < depth; ++k) {
        hkClass& c = *chain[depth - 1 - k];
        // Each interface takes one pointer-sized slot ahead of the class's own members.
        for (int i = 0; i < c.m_numImplementedInterfaces; ++i) {
            offset = roundUp(offset, p) + p;
            maxAlign = p > maxAlign ? p : maxAlign;
        }
        hkClassMember* members = c.getDeclaredMembersForUpdate();
        for (int i = 0; i < c.m_numDeclaredMembers; ++i) {
            hkClassMember& m = members[i];
            // Without the optimisation an empty base still takes a byte, so the first member after
            // it cannot lie at 0.
            if (offset == 0 && k > 0 && !m_rules.m_emptyBaseClassOptimization) {
                offset = 1;
            }
            int a = memberAlignment(m, m.m_type, p);
            maxAlign = a > maxAlign ? a : maxAlign;
            offset = roundUp(offset, a);
            // Offsets are stored in 16 bits, so a member has to start below 65536.
            m.m_offset = uint16_t(offset);
            offset += memberSize(m, m.m_type);
        }
        // A pointer followed by an int ends at 12 and gives size 16. A class that places nothing
        // gets size 1, while the running offset stays 0.
        int size = roundUp(offset, maxAlign);
        c.setObjectSize(size == 0 ? 1 : size);
        // Tail padding is not reused: after that base of 16 bytes a derived int lands at 16, not
        // at 12.
        if (!m_rules.m_reusePaddingOptimization) {
            offset = size;
        }
    }
}
