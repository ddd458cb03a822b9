#pragma once
// The usual top-level object of a packfile: a list of named objects of any class.
#include <cstdint>

#include "physics/base/reflection/hkClassEnum.h"

class hkClass;

struct hkRootLevelContainerNamedVariant {
    hkRootLevelContainerNamedVariant() : m_name(nullptr), m_className(nullptr), m_variant{nullptr, nullptr} {}
    hkRootLevelContainerNamedVariant(const char* name, const hkVariant& v);
    // className becomes the class's name (null without a class).
    void set(const char* name, void* object, const hkClass* klass);

    const char* m_name;
    const char* m_className;
    hkVariant m_variant;
};

class hkRootLevelContainer {
public:
    // The next object after previous (from the start when null) whose type name (its class's
    // name when the class is set, else the stored class name), or name, equals the text. Null
    // when none, or when previous is not in the container.
    void* findObjectByType(const char* typeName, const void* previous = nullptr) const;
    void* findObjectByName(const char* name, const void* previous = nullptr) const;

    hkRootLevelContainerNamedVariant* m_namedVariants = nullptr;
    int32_t m_numNamedVariants = 0;

private:
    int startAfter(const void* previous) const;
};
