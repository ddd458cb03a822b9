#pragma once
// Places a reflected class's members for a platform's layout rules and writes the offsets and
// object sizes into the class records.
#include <cstdint>

#include "physics/base/container/hkPointerMap.h"
#include "physics/base/reflection/hkClass.h"

class hkStructureLayout {
public:
    struct LayoutRules {
        uint8_t m_bytesInPointer;
        uint8_t m_littleEndian;
        uint8_t m_reusePaddingOptimization;
        uint8_t m_emptyBaseClassOptimization;
    };
    static_assert(sizeof(LayoutRules) == 4);

    // The running program: 8-byte pointers, little-endian (from the byte order of the integer
    // 1), a derived class never starts inside its base's tail padding, empty bases take no space.
    static const LayoutRules HostLayoutRules;
    // 4-byte-pointer rules of the same compiler family, for records written for such programs.
    static constexpr LayoutRules Rules4101 = {4, 1, 0, 1};

    // Classes already laid out (value unused).
    using LayoutDoneMap = hkPointerMap<const hkClass*, int>;

    hkStructureLayout() : m_rules(HostLayoutRules) {}
    explicit hkStructureLayout(const LayoutRules& rules) : m_rules(rules) {}
    const LayoutRules& getRules() const { return m_rules; }

    // Bytes a member of the given type takes under these rules; 0 with an error report for
    // void and unknown types.
    int memberSize(const hkClassMember& member, int type) const;
    static int memberSize(const hkClassMember& member, const LayoutRules& rules, int type);
    // Alignment under pointer size p (-1 when undefined), raised by the member's align flags.
    static int memberAlignment(const hkClassMember& member, int type, int pointerSize);

    // Lays out klass (its parents and the classes its members refer to first) in place.
    void computeMemberOffsetsInplace(hkClass& klass, LayoutDoneMap& done) const;
    // The same for a class not yet in done.
    void computeMemberOffsetsIfNeeded(hkClass& klass, LayoutDoneMap& done) const;

private:
    LayoutRules m_rules;
};
