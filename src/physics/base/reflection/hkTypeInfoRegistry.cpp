/*
 * Two look-up tables: type infos by class name, used to finish and clean up loaded objects, and
 * class records by virtual table. Both hold plain pointers to what is registered, so it has to
 * outlive them.
 */
#include "physics/base/reflection/hkTypeInfoRegistry.h"

void hkTypeInfoRegistry::registerTypeInfo(const hkTypeInfo* info)
{
    // The name map stores integers, so the pointer travels as one; getTypeInfo turns it back, and
    // its default 0 becomes null.
    m_map.insert(info->getTypeName(), reinterpret_cast<uintptr_t>(info));
}

const hkTypeInfo* hkTypeInfoRegistry::getTypeInfo(const char* className) const
{
    return reinterpret_cast<const hkTypeInfo*>(m_map.get(className, uintptr_t(0)));
}

const hkTypeInfo* hkTypeInfoRegistry::finishLoadedObject(void* obj, const char* className) const
{
    const hkTypeInfo* info = getTypeInfo(className);
    if (info) {
        info->finishLoadedObject(obj);
    }
    return info;
}

const hkTypeInfo* hkTypeInfoRegistry::cleanupLoadedObject(void* obj, const char* className) const
{
    const hkTypeInfo* info = getTypeInfo(className);
    if (info) {
        info->cleanupLoadedObject(obj);
    }
    return info;
}

void hkTypeInfoRegistry::merge(const hkTypeInfoRegistry& other)
{
    for (int i = other.m_map.getIterator(); other.m_map.isValid(i); i = other.m_map.getNext(i)) {
        m_map.insert(other.m_map.getKey(i), other.m_map.getValue(i));
    }
}

void* hkTypeInfoRegistry::create()
{
    // Cast to the base before the type is lost: the untyped result has to be turned back into
    // hkReferencedObject, not into this class.
    return static_cast<hkReferencedObject*>(hkCreateObject<hkTypeInfoRegistry>());
}

void hkVtableClassRegistry::registerVtable(const void* vtable, const hkClass* klass)
{
    m_map.insert(vtable, klass);
}

const hkClass* hkVtableClassRegistry::getClassFromVtable(const void* vtable) const
{
    return m_map.getWithDefault(vtable, nullptr);
}

const hkClass* hkVtableClassRegistry::getClassFromVirtualInstance(const void* object) const
{
    // Reads the object's first word, so a loaded object must already be finished: before that its
    // virtual-table pointer is not set.
    return object ? getClassFromVtable(hkVtableOf(object)) : nullptr;
}

void hkVtableClassRegistry::registerTypeInfoList(const hkTypeInfo* const* infos, const hkClass* const* classes)
{
    // The lists run in step: entry i of one belongs to entry i of the other, and the shorter one
    // ends the loop.
    for (; *infos && *classes; ++infos, ++classes) {
        if ((*infos)->getVtable()) {
            registerVtable((*infos)->getVtable(), *classes);
        }
    }
}

void hkVtableClassRegistry::merge(const hkVtableClassRegistry& other)
{
    for (int i = other.m_map.getFirstIndex(); other.m_map.isValidIndex(i); i = other.m_map.getNextIndex(i)) {
        m_map.insert(other.m_map.getKey(i), other.m_map.getValue(i));
    }
}

void* hkVtableClassRegistry::create()
{
    return static_cast<hkReferencedObject*>(hkCreateObject<hkVtableClassRegistry>());
}
