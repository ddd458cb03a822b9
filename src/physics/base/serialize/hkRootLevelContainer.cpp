/*
 * Searches a flat array of named variants by class name or by object name. Both searches accept an
 * earlier result and go on behind it, so a caller can continue by passing the last hit back in.
 * Names are stored as pointers and not copied, so the strings must outlive the entries.
 */
#include "physics/base/serialize/hkRootLevelContainer.h"

#include "physics/base/reflection/hkClass.h"
#include "physics/base/string/hkString.h"

hkRootLevelContainerNamedVariant::hkRootLevelContainerNamedVariant(const char* name, const hkVariant& v)
    : m_name(name), m_className(v.m_class ? v.m_class->getName() : nullptr), m_variant(v)
{
}

void hkRootLevelContainerNamedVariant::set(const char* name, void* object, const hkClass* klass)
{
    m_name = name;
    m_className = klass ? klass->getName() : nullptr;
    m_variant = {object, klass};
}

// Gives the index behind the first entry that holds previous: found at index 1, the search starts
// at 2. The result -1 means previous is not listed; the callers turn it into the count, so their
// loops do not run.
int hkRootLevelContainer::startAfter(const void* previous) const
{
    if (!previous) {
        return 0;
    }
    for (int i = 0; i < m_numNamedVariants; ++i) {
        if (m_namedVariants[i].m_variant.m_object == previous) {
            return i + 1;
        }
    }
    return -1;
}

void* hkRootLevelContainer::findObjectByType(const char* typeName, const void* previous) const
{
    const int start = startAfter(previous);
    for (int i = start < 0 ? m_numNamedVariants : start; i < m_numNamedVariants; ++i) {
        const hkRootLevelContainerNamedVariant& v = m_namedVariants[i];
        const char* type = v.m_variant.m_class ? v.m_variant.m_class->getName() : v.m_className;
        // A null on either side does not match.
        if (type && typeName && hkStringCompare(type, typeName) == 0) {
            return v.m_variant.m_object;
        }
    }
    return nullptr;
}

void* hkRootLevelContainer::findObjectByName(const char* name, const void* previous) const
{
    const int start = startAfter(previous);
    for (int i = start < 0 ? m_numNamedVariants : start; i < m_numNamedVariants; ++i) {
        const hkRootLevelContainerNamedVariant& v = m_namedVariants[i];
        if (v.m_name && name && hkStringCompare(v.m_name, name) == 0) {
            return v.m_variant.m_object;
        }
    }
    return nullptr;
}
