#pragma once
// The reflection record of one data member: its name, type code, byte offset, and the class,
// enum or in-object array length that complete the type.
#include <cstdint>

#include "physics/base/reflection/hkClassEnum.h"

class hkClassMember {
public:
    enum Type : uint8_t {
        TYPE_VOID = 0,
        TYPE_BOOL,
        TYPE_CHAR,
        TYPE_INT8,
        TYPE_UINT8,
        TYPE_INT16,
        TYPE_UINT16,
        TYPE_INT32,
        TYPE_UINT32,
        TYPE_INT64,
        TYPE_UINT64,
        TYPE_REAL,
        TYPE_VECTOR4,
        TYPE_QUATERNION,
        TYPE_MATRIX3,
        TYPE_ROTATION,
        TYPE_QSTRANSFORM,
        TYPE_MATRIX4,
        TYPE_TRANSFORM,
        TYPE_ZERO,
        TYPE_POINTER,
        TYPE_FUNCTIONPOINTER,
        TYPE_ARRAY,
        TYPE_INPLACEARRAY,
        TYPE_ENUM,
        TYPE_STRUCT,
        TYPE_SIMPLEARRAY,
        TYPE_HOMOGENEOUSARRAY,
        TYPE_VARIANT,
        TYPE_CSTRING,
        TYPE_ULONG,
        TYPE_FLAGS,
        TYPE_MAX
    };

    enum FlagValues : uint16_t {
        FLAGS_NONE = 0,
        ALIGN_8 = 128,
        ALIGN_16 = 256,
        NOT_OWNED = 512,
        SERIALIZE_IGNORED = 1024,
    };

    // Storage-size bits of older records.
    enum DeprecatedFlagValues : uint16_t {
        DEPRECATED_SIZE_8 = 8,
        DEPRECATED_ENUM_8 = 8,
        DEPRECATED_SIZE_16 = 16,
        DEPRECATED_ENUM_16 = 16,
        DEPRECATED_SIZE_32 = 32,
        DEPRECATED_ENUM_32 = 32,
    };

    // {code, type name, size, alignment}; -1 where the type alone does not fix the value.
    struct TypeProperties {
        int32_t m_type;
        const char* m_name;
        int16_t m_size;
        int16_t m_align;
    };

    // The properties row of a type code for the running program (8-byte pointers). Codes of 32
    // and above answer the closing row.
    static const TypeProperties& getClassMemberTypeProperties(int type);
    // The row for a program whose pointers are pointerSize (4 or 8) bytes: pointer, function
    // pointer, C string and address-integer rows are one pointer; arrays are a pointer and
    // their counts.
    static TypeProperties getClassMemberTypeProperties(int type, int pointerSize);

    const char* getName() const { return m_name; }
    Type getType() const { return Type(m_type); }
    Type getSubType() const { return Type(m_subtype); }
    const hkClass* getStructClass() const { return m_class; }
    const hkClass* getClass() const { return m_class; }
    const hkClassEnum* getEnumClass() const { return m_enum; }
    const hkClassEnum& getEnumType() const { return *m_enum; }
    bool hasClass() const { return m_class != nullptr; }
    bool hasEnumClass() const { return m_enum != nullptr; }
    Type getArrayType() const { return Type(m_subtype); }
    int getCstyleArraySize() const { return m_cArraySize; }
    int getOffset() const { return m_offset; }
    uint16_t getFlags() const { return m_flags; }
    bool isNotOwner() const { return (m_flags & NOT_OWNED) != 0; }
    const hkVariant* getAttribute(const char* name) const;

    // Bytes the member takes in its object (running program); -1 when the type does not fix it.
    int getSizeInBytes() const;
    // Alignment in bytes, raised by ALIGN_8 / ALIGN_16; -1 when undefined.
    int getAlignment() const;
    // Element size of a pointer or array member: the struct's object size, -1 for enums.
    int getArrayMemberSize() const;

    // The enum's storage at address, sign-extended (1, 2 or 4 bytes; other sizes read 0).
    int getEnumValue(const void* address) const;
    void setEnumValue(void* address, int value) const;

    // The member's type as text, copied into buffer (at most bufferSize characters); returns
    // the full text length.
    int getTypeName(char* buffer, int bufferSize) const;
    static Type getTypeOf(const char* name);
    // The element type of "hkArray<...>" / "hkSimpleArray<...>", or the length inside "[...]".
    static int getSubtypeOf(const char* name);

    const char* m_name;
    const hkClass* m_class;
    const hkClassEnum* m_enum;
    uint8_t m_type;
    uint8_t m_subtype;
    int16_t m_cArraySize;
    uint16_t m_flags;
    uint16_t m_offset;
    const hkCustomAttributes* m_attributes;
};

static_assert(sizeof(hkClassMember) == 40);
static_assert(offsetof(hkClassMember, m_type) == 24 && offsetof(hkClassMember, m_offset) == 30);
