#pragma once
// Per-class functions that make a loaded object usable in place (virtual-table pointer set,
// pointers fixed by its finishing constructor) and tear it down without freeing it, found by
// class name; and the map from a live object's virtual table back to its class record.
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkNameMap.h"

class hkTypeInfo {
public:
    using FinishLoadedObjectFunction = void (*)(void*);
    using CleanupLoadedObjectFunction = void (*)(void*);

    constexpr hkTypeInfo(const char* name, FinishLoadedObjectFunction finish, CleanupLoadedObjectFunction cleanup,
                         const void* vtable)
        : m_typeName(name), m_finishLoadedObjectFunction(finish), m_cleanupLoadedObjectFunction(cleanup),
          m_vtable(vtable)
    {
    }

    const char* getTypeName() const { return m_typeName; }
    const void* getVtable() const { return m_vtable; }
    void finishLoadedObject(void* p) const
    {
        if (m_finishLoadedObjectFunction) {
            m_finishLoadedObjectFunction(p);
        }
    }
    void cleanupLoadedObject(void* p) const
    {
        if (m_cleanupLoadedObjectFunction) {
            m_cleanupLoadedObjectFunction(p);
        }
    }

    const char* m_typeName;
    FinishLoadedObjectFunction m_finishLoadedObjectFunction;
    CleanupLoadedObjectFunction m_cleanupLoadedObjectFunction;
    const void* m_vtable;
};

class hkTypeInfoRegistry : public hkReferencedObject, public hkSingleton<hkTypeInfoRegistry> {
public:
    virtual void registerTypeInfo(const hkTypeInfo* info);
    // The type info of the class (its finish / clean-up function run on obj), or null when the
    // class has none and the object is left untouched.
    virtual const hkTypeInfo* finishLoadedObject(void* obj, const char* className) const;
    virtual const hkTypeInfo* cleanupLoadedObject(void* obj, const char* className) const;
    virtual void merge(const hkTypeInfoRegistry& other);

    const hkTypeInfo* getTypeInfo(const char* className) const;
    static void* create();

private:
    hkNameMap m_map;
};

class hkVtableClassRegistry : public hkReferencedObject, public hkSingleton<hkVtableClassRegistry> {
public:
    virtual void registerVtable(const void* vtable, const hkClass* klass);
    // The record of the object's virtual table (its first word), or null.
    virtual const hkClass* getClassFromVirtualInstance(const void* object) const;

    // Walks both null-terminated lists together; type infos without a vtable are skipped.
    void registerTypeInfoList(const hkTypeInfo* const* infos, const hkClass* const* classes);
    void merge(const hkVtableClassRegistry& other);
    const hkClass* getClassFromVtable(const void* vtable) const;
    static void* create();

private:
    hkPointerMap<const void*, const hkClass*> m_map;
};

// The virtual-table address of a live object (its first word).
inline const void* hkVtableOf(const void* object)
{
    return *static_cast<const void* const*>(object);
}

// The cleanup hook of a loaded object: its virtual destructor without freeing, as the memory stays
// with the loader.
template <class T>
void hkCleanupLoadedObject(void* p)
{
    if (p) {
        static_cast<T*>(p)->~T();
    }
}
