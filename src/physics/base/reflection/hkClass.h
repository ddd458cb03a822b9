#pragma once
// The reflection record of a class: its name, parent, instance size, interface count, and its
// own enums, members, default values and attributes. Enums and members are numbered across
// the parent chain with the root's first. Records are static data and own nothing.
#include <cstdint>

#include "physics/base/reflection/hkClassMember.h"

class hkStreamWriter;

// A value filled by hkClass::getDefault: a type code and a 16-byte aligned 64-byte area.
// Pointers hold {object, class}, enums {value, enum record}, everything else a byte copy.
struct hkTypedValue {
    int32_t m_type = 0;
    alignas(16) uint8_t m_value[64] = {};

    void* getObject() const { return *reinterpret_cast<void* const*>(m_value); }
    const hkClass* getClass() const { return *reinterpret_cast<const hkClass* const*>(m_value + 8); }
    int getEnumValue() const { return *reinterpret_cast<const int32_t*>(m_value); }
    const hkClassEnum* getEnum() const { return *reinterpret_cast<const hkClassEnum* const*>(m_value + 8); }
};

class hkClass {
public:
    enum FlagValues : uint32_t { FLAGS_NONE = 0, FLAGS_NOT_SERIALIZABLE = 1 };
    enum SignatureFlags : uint32_t { SIGNATURE_LOCAL = 1 };

    // The interfaces pointer is accepted and not stored: records keep only the count. Records
    // are constant-initialised, so every record exists before any start-up code runs.
    constexpr hkClass(const char* className, const hkClass* parentClass, int objectSizeInBytes,
                      const hkClass** implementedInterfaces, int numImplementedInterfaces,
                      const hkClassEnum* declaredEnums, int numDeclaredEnums, const hkClassMember* declaredMembers,
                      int numDeclaredMembers, const void* defaults, const hkCustomAttributes* attributes = nullptr,
                      uint32_t flags = 0)
        : m_name(className), m_parent(parentClass), m_objectSize(objectSizeInBytes),
          m_numImplementedInterfaces(numImplementedInterfaces), m_declaredEnums(declaredEnums),
          m_numDeclaredEnums(numDeclaredEnums), m_declaredMembers(declaredMembers),
          m_numDeclaredMembers(numDeclaredMembers), m_defaults(defaults), m_attributes(attributes), m_flags(flags),
          m_describedVersion(0)
    {
        (void)implementedInterfaces;
    }

    const char* getName() const { return m_name; }
    const hkClass* getParent() const { return m_parent; }
    int getObjectSize() const { return m_objectSize; }
    void setObjectSize(int size) { m_objectSize = size; }
    uint32_t& getFlags() { return m_flags; }
    const uint32_t& getFlags() const { return m_flags; }
    int getDescribedVersion() const { return m_describedVersion; }
    const void* getDefaults() const { return m_defaults; }

    int getNumDeclaredInterfaces() const { return m_numImplementedInterfaces; }
    int getNumInterfaces() const;
    const hkClass* getInterface(int) const { return nullptr; }
    const hkClass* getDeclaredInterface(int) const { return nullptr; }

    // Classes from this one to the root, this one included.
    int getInheritanceDepth() const;
    // True when this record is k or one of k's ancestors.
    bool isSuperClass(const hkClass& k) const;
    // Whether the root class's instances carry a virtual-table pointer.
    bool hasVtable() const;

    int getNumDeclaredEnums() const { return m_numDeclaredEnums; }
    const hkClassEnum& getDeclaredEnum(int i) const { return m_declaredEnums[i]; }
    int getNumEnums() const;
    const hkClassEnum& getEnum(int i) const;
    const hkClassEnum* getEnumByName(const char* name) const;

    int getNumDeclaredMembers() const { return m_numDeclaredMembers; }
    const hkClassMember& getDeclaredMember(int i) const { return m_declaredMembers[i]; }
    int getNumMembers() const;
    const hkClassMember& getMember(int i) const;
    const hkClassMember* getMemberByName(const char* name) const;
    int getMemberIndexByName(const char* name) const;

    // The default of inherited member i: 0 when written/filled, 1 when it has none.
    int getDefault(int memberIndex, hkStreamWriter* writer) const;
    int getDefault(int memberIndex, hkTypedValue& valueOut) const;
    // The address of inherited member i's default value, or null.
    const void* getDefaultAddress(int memberIndex) const;

    const hkVariant* getAttribute(const char* name) const;

    // CRC-32 of this class's bytes followed, unless SIGNATURE_LOCAL, by each ancestor's.
    uint32_t getSignature(uint32_t signatureFlags = 0) const;
    void writeSignature(hkStreamWriter* writer) const;

    // Declared members for in-place rewriting (layout computation and record patches).
    hkClassMember* getDeclaredMembersForUpdate() { return const_cast<hkClassMember*>(m_declaredMembers); }

    const char* m_name;
    const hkClass* m_parent;
    int m_objectSize;
    int m_numImplementedInterfaces;
    const hkClassEnum* m_declaredEnums;
    int m_numDeclaredEnums;
    const hkClassMember* m_declaredMembers;
    int m_numDeclaredMembers;
    const void* m_defaults;
    const hkCustomAttributes* m_attributes;
    uint32_t m_flags;
    int m_describedVersion;
};

static_assert(sizeof(hkClass) == 80);

// An object and its record.
class hkReflectedMember;
class hkReflectedObject {
public:
    hkReflectedObject(void* object, const hkClass* klass) : m_object(object), m_class(klass) {}
    void* getAddress() const { return m_object; }
    const hkClass* getClass() const { return m_class; }
    hkReflectedMember member(const char* name) const;

    void* m_object;
    const hkClass* m_class;
};

// One member inside one object; the address is null when the member was not found.
class hkReflectedMember {
public:
    hkReflectedMember(void* address, const hkClassMember* member) : m_address(address), m_member(member) {}
    hkReflectedMember(void* object, const hkClass& klass, const char* memberName);
    hkReflectedMember(const hkReflectedObject& object, const char* memberName);

    bool isOk() const { return m_address != nullptr; }
    void* getAddress() const { return m_address; }
    const hkClassMember* getClassMember() const { return m_member; }
    hkReflectedObject asObject() const { return hkReflectedObject(m_address, m_member ? m_member->m_class : nullptr); }
    // A member of the embedded struct.
    hkReflectedMember member(const char* name) const;

    // Element index of a fixed array member, by storage type.
    hkBool& asBool(int i = 0) const { return *static_cast<hkBool*>(element(i, 1)); }
    char& asChar(int i = 0) const { return *static_cast<char*>(element(i, 1)); }
    int8_t& asInt8(int i = 0) const { return *static_cast<int8_t*>(element(i, 1)); }
    uint8_t& asUint8(int i = 0) const { return *static_cast<uint8_t*>(element(i, 1)); }
    int16_t& asInt16(int i = 0) const { return *static_cast<int16_t*>(element(i, 2)); }
    uint16_t& asUint16(int i = 0) const { return *static_cast<uint16_t*>(element(i, 2)); }
    int32_t& asInt32(int i = 0) const { return *static_cast<int32_t*>(element(i, 4)); }
    uint32_t& asUint32(int i = 0) const { return *static_cast<uint32_t*>(element(i, 4)); }
    int64_t& asInt64(int i = 0) const { return *static_cast<int64_t*>(element(i, 8)); }
    uint64_t& asUint64(int i = 0) const { return *static_cast<uint64_t*>(element(i, 8)); }
    float& asReal(int i = 0) const { return *static_cast<float*>(element(i, 4)); }
    float* asVector4(int i = 0) const { return static_cast<float*>(element(i, 16)); }
    float* asMatrix3(int i = 0) const { return static_cast<float*>(element(i, 48)); }
    float* asTransform(int i = 0) const { return static_cast<float*>(element(i, 64)); }
    void*& asPointer(int i = 0) const { return *static_cast<void**>(element(i, sizeof(void*))); }

private:
    void* element(int i, int size) const { return static_cast<char*>(m_address) + intptr_t(i) * size; }

    void* m_address;
    const hkClassMember* m_member;
};
