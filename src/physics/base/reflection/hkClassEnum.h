#pragma once
// Reflection records of enumerations, custom attributes and typed object references. All
// records are static data: a record owns nothing and points only at other static records.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/system/hkBaseTypes.h"

class hkClass;
class hkStreamWriter;
class hkOArchive;

// An object with the record that describes it.
struct hkVariant {
    void* m_object;
    const hkClass* m_class;
};

struct hkCustomAttributesAttribute {
    const char* m_name;
    hkVariant m_value;
};

// A list of named values attached to a class, member or enum.
class hkCustomAttributes {
public:
    // The value of the attribute of exactly this name, or null.
    const hkVariant* getAttribute(const char* name) const;

    const hkCustomAttributesAttribute* m_attributes;
    int m_numAttributes;
};

class hkClassEnum {
public:
    enum FlagValues : uint32_t { FLAGS_NONE = 0 };

    struct Item {
        int getValue() const { return m_value; }
        const char* getName() const { return m_name; }
        int m_value;
        const char* m_name;
    };

    const char* getName() const { return m_name; }
    int getNumItems() const { return m_numItems; }
    const Item& getItem(int i) const { return m_items[i]; }

    // 0 and the name of the first item of this value, or 1 when none has it.
    hkResult getNameOfValue(int value, const char** nameOut) const;
    // 0 and the value of the first item whose name equals name ignoring case, or 1.
    hkResult getValueOfName(const char* name, int* valueOut) const;
    // Splits value into item names, last item first; leftover gets the bits no item covers.
    // 0 when nothing is left over, else 1.
    hkResult decomposeFlags(int value, hkArray<const char*>& bits, int& leftover) const;

    // The bytes a signature is computed from: the name, each item's name and value, the count.
    void writeSignature(hkStreamWriter* writer) const;
    void writeSignature(hkOArchive& archive) const;
    uint32_t getSignature() const;
    const hkVariant* getAttribute(const char* name) const;

    const char* m_name;
    const Item* m_items;
    int m_numItems;
    const hkCustomAttributes* m_attributes;
    uint32_t m_flags;
};

using hkClassEnumItem = hkClassEnum::Item;

static_assert(sizeof(hkVariant) == 16);
static_assert(sizeof(hkCustomAttributesAttribute) == 24);
static_assert(sizeof(hkCustomAttributes) == 16);
static_assert(sizeof(hkClassEnumItem) == 16);
static_assert(sizeof(hkClassEnum) == 40);
