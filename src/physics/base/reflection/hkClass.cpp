/*
 * Answers queries on a class record by walking its parent chain, locates default values, and
 * reduces the record to a signature. Inherited indices are resolved by subtracting declared counts
 * level by level, and the name lookups build on that numbering. The reflected object and member
 * helpers turn a name into an address through the same lookup.
 */
#include "physics/base/reflection/hkClass.h"

#include <cstring>

#include "physics/base/stream/hkArchive.h"
#include "physics/base/stream/hkCrc32StreamWriter.h"
#include "physics/base/string/hkString.h"

int hkClass::getNumInterfaces() const
{
    int n = 0;
    for (const hkClass* c = this; c; c = c->m_parent) {
        n += c->m_numImplementedInterfaces;
    }
    return n;
}

int hkClass::getInheritanceDepth() const
{
    int n = 0;
    for (const hkClass* c = this; c; c = c->m_parent) {
        ++n;
    }
    return n;
}

// Compares record addresses, not names, so two records with the same name count as different
// classes.
bool hkClass::isSuperClass(const hkClass& k) const
{
    for (const hkClass* c = &k; c; c = c->m_parent) {
        if (c == this) {
            return true;
        }
    }
    return false;
}

// Only the root's count decides: a class that implements interfaces under a root with none still
// reports false.
bool hkClass::hasVtable() const
{
    const hkClass* c = this;
    while (c->m_parent) {
        c = c->m_parent;
    }
    return c->m_numImplementedInterfaces != 0;
}

int hkClass::getNumEnums() const
{
    int n = 0;
    for (const hkClass* c = this; c; c = c->m_parent) {
        n += c->m_numDeclaredEnums;
    }
    return n;
}

const hkClassEnum& hkClass::getEnum(int i) const
{
    // Inherited numbering: the root's entries first, this class's last.
    int below = getNumEnums() - m_numDeclaredEnums;
    const hkClass* c = this;
    while (i < below) {
        c = c->m_parent;
        below -= c->m_numDeclaredEnums;
    }
    return c->m_declaredEnums[i - below];
}

const hkClassEnum* hkClass::getEnumByName(const char* name) const
{
    for (int i = 0, n = getNumEnums(); i < n; ++i) {
        const hkClassEnum& e = getEnum(i);
        if (hkStringCompare(e.getName(), name) == 0) {
            return &e;
        }
    }
    return nullptr;
}

int hkClass::getNumMembers() const
{
    int n = 0;
    for (const hkClass* c = this; c; c = c->m_parent) {
        n += c->m_numDeclaredMembers;
    }
    return n;
}

// i must lie in 0 to getNumMembers() - 1; nothing checks it. With 3 members in a root parent and 2
// here, below starts at 3: index 4 is local entry 1, while index 1 moves to the parent, where
// below drops to 0 and the entry is again 1.
const hkClassMember& hkClass::getMember(int i) const
{
    int below = getNumMembers() - m_numDeclaredMembers;
    const hkClass* c = this;
    while (i < below) {
        c = c->m_parent;
        below -= c->m_numDeclaredMembers;
    }
    return c->m_declaredMembers[i - below];
}

int hkClass::getMemberIndexByName(const char* name) const
{
    for (int i = 0, n = getNumMembers(); i < n; ++i) {
        if (hkStringCompare(getMember(i).getName(), name) == 0) {
            return i;
        }
    }
    return -1;
}

const hkClassMember* hkClass::getMemberByName(const char* name) const
{
    int i = getMemberIndexByName(name);
    return i >= 0 ? &getMember(i) : nullptr;
}

// The defaults block opens with one 32-bit offset per declared member, counted from the block's
// own start, negative meaning no default. For index 4 with 3 inherited members, entry 1 is read at
// byte 4; an offset of 16 then gives m_defaults + 16.
const void* hkClass::getDefaultAddress(int memberIndex) const
{
    int below = getNumMembers() - m_numDeclaredMembers;
    const hkClass* c = this;
    while (memberIndex < below) {
        c = c->m_parent;
        below -= c->m_numDeclaredMembers;
    }
    if (!c->m_defaults) {
        return nullptr;
    }
    int32_t offset;
    std::memcpy(&offset, static_cast<const char*>(c->m_defaults) + 4 * (memberIndex - below), 4);
    if (offset < 0) {
        return nullptr;
    }
    return static_cast<const char*>(c->m_defaults) + offset;
}

int hkClass::getDefault(int memberIndex, hkStreamWriter* writer) const
{
    const void* value = getDefaultAddress(memberIndex);
    if (!value) {
        return HK_FAILURE;
    }
    int size = getMember(memberIndex).getSizeInBytes();
    if (size > 0) {
        writer->write(value, size);
    }
    return HK_SUCCESS;
}

int hkClass::getDefault(int memberIndex, hkTypedValue& valueOut) const
{
    const void* value = getDefaultAddress(memberIndex);
    if (!value) {
        return HK_FAILURE;
    }
    const hkClassMember& m = getMember(memberIndex);
    if (m.m_type == hkClassMember::TYPE_POINTER) {
        valueOut.m_type = hkClassMember::TYPE_POINTER;
        // The object is the address of the default data itself, not a pointer read from it, so the
        // result refers into the record's defaults block.
        const void* object = value;
        const hkClass* klass = m.m_class;
        std::memcpy(valueOut.m_value, &object, sizeof(object));
        std::memcpy(valueOut.m_value + 8, &klass, sizeof(klass));
        return HK_SUCCESS;
    }
    if (m.m_type == hkClassMember::TYPE_ENUM) {
        valueOut.m_type = hkClassMember::TYPE_ENUM;
        int32_t v = m.getEnumValue(value);
        const hkClassEnum* e = m.m_enum;
        std::memcpy(valueOut.m_value, &v, 4);
        std::memcpy(valueOut.m_value + 8, &e, sizeof(e));
        return HK_SUCCESS;
    }
    int size = m.getSizeInBytes();
    // Both the type's own size and the member's full size must fit the 64-byte area: 64 passes, 65
    // fails. valueOut is untouched on this path.
    if (hkClassMember::getClassMemberTypeProperties(m.m_type).m_size > 64 || size < 0 || size > 64) {
        return HK_FAILURE;
    }
    valueOut.m_type = m.m_type;
    std::memcpy(valueOut.m_value, value, size_t(size));
    return HK_SUCCESS;
}

const hkVariant* hkClass::getAttribute(const char* name) const
{
    return m_attributes ? m_attributes->getAttribute(name) : nullptr;
}

// A struct member whose class (or an ancestor) reaches the same class again would recurse
// without end; records that deep are malformed and stop contributing bytes.
static void writeClassBytes(const hkClass& klass, hkOArchive& out, int depth)
{
    if (depth > 64) {
        return;
    }
    // The order of these writes defines the signature. The class name, object size and member
    // offsets are left out, so changing only those keeps it.
    out.writeInt32(klass.m_numImplementedInterfaces);
    for (int i = 0; i < klass.m_numDeclaredEnums; ++i) {
        klass.m_declaredEnums[i].writeSignature(out);
    }
    out.writeInt32(klass.m_numDeclaredEnums);
    for (int i = 0; i < klass.m_numDeclaredMembers; ++i) {
        const hkClassMember& m = klass.m_declaredMembers[i];
        uint16_t t = m.m_type;
        uint16_t s = m.m_subtype;
        uint16_t f = m.m_flags;
        uint16_t x = 0;
        if (t == hkClassMember::TYPE_ENUM || t == hkClassMember::TYPE_FLAGS) {
            // The storage type is folded into the flags as its bit width, so 2-byte storage flips
            // the bit of value 16, and the subtype is then written as 0.
            f = uint16_t(f ^ uint16_t(8 * hkClassMember::getClassMemberTypeProperties(s).m_size));
            s = 0;
        }
        // An ignored member is marked by TYPE_ZERO and its real type moves to the subtype slot; a
        // nonzero subtype follows as an extra word, so it still counts.
        if (f & hkClassMember::SERIALIZE_IGNORED) {
            f = uint16_t(f & ~hkClassMember::SERIALIZE_IGNORED);
            if (s != 0) {
                x = s;
            }
            s = t;
            t = hkClassMember::TYPE_ZERO;
        }
        // Classes reached through pointers add no bytes, so records that point at each other do
        // not recurse.
        if (m.m_class && m.m_type != hkClassMember::TYPE_POINTER && m.m_subtype != hkClassMember::TYPE_POINTER) {
            for (const hkClass* c = m.m_class; c; c = c->m_parent) {
                writeClassBytes(*c, out, depth + 1);
            }
        }
        if (m.m_enum) {
            m.m_enum->writeSignature(out);
        }
        out.writeBytes(m.m_name, hkStringLength(m.m_name));
        out.writeUInt16(t);
        out.writeUInt16(s);
        if (x != 0) {
            out.writeUInt16(x);
        }
        out.writeInt16(m.m_cArraySize);
        out.writeUInt16(f);
    }
    out.writeInt32(klass.m_numDeclaredMembers);
}

void hkClass::writeSignature(hkStreamWriter* writer) const
{
    hkOArchive out(writer, 0);
    writeClassBytes(*this, out, 0);
}

uint32_t hkClass::getSignature(uint32_t signatureFlags) const
{
    hkCrc32StreamWriter crc;
    {
        hkOArchive out(&crc, 0);
        writeClassBytes(*this, out, 0);
        if (!(signatureFlags & SIGNATURE_LOCAL)) {
            for (const hkClass* c = m_parent; c; c = c->m_parent) {
                writeClassBytes(*c, out, 0);
            }
        }
    }
    return crc.getCrc();
}

hkReflectedMember hkReflectedObject::member(const char* name) const
{
    return hkReflectedMember(*this, name);
}

// A found member is kept even when object is null, so getClassMember works while isOk reports
// false.
hkReflectedMember::hkReflectedMember(void* object, const hkClass& klass, const char* memberName)
    : m_address(nullptr), m_member(klass.getMemberByName(memberName))
{
    if (m_member && object) {
        m_address = static_cast<char*>(object) + m_member->m_offset;
    }
}

hkReflectedMember::hkReflectedMember(const hkReflectedObject& object, const char* memberName)
    : m_address(nullptr), m_member(object.m_class ? object.m_class->getMemberByName(memberName) : nullptr)
{
    if (m_member && object.m_object) {
        m_address = static_cast<char*>(object.m_object) + m_member->m_offset;
    }
}

// The new offset is added to this member's own address without following a pointer. A null address
// stays null, so a chain of calls can be tested once at its end with isOk.
hkReflectedMember hkReflectedMember::member(const char* name) const
{
    if (!m_member || !m_member->m_class) {
        return hkReflectedMember(nullptr, nullptr);
    }
    return hkReflectedMember(m_address, *m_member->m_class, name);
}
