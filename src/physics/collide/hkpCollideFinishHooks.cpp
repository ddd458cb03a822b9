#include "physics/collide/hkpCollideFinishHooks.h"

#include <new>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/string/hkString.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

namespace {

// Runs the finishing constructor (reference count 1, tables set, stored members kept) and
// writes the shape type, which is not stored.
template <class T, hkpShapeType TYPE>
void finishShape(void* p)
{
    if (!p) {
        return;
    }
    hkReferencedObject::finishLoaded<T>(p);
    static_cast<T*>(p)->m_type = TYPE;
}

// The virtual destructor without freeing: the memory stays with the loader.
template <class T>
void cleanupObject(void* p)
{
    if (p) {
        static_cast<T*>(p)->~T();
    }
}

// The primary table of the class, from a temporary finished on the stack.
template <class T>
const void* tableOf()
{
    alignas(T) unsigned char buffer[sizeof(T)];
    T* temp = new (buffer) T(hkFinishLoadedObjectFlag{});
    return hkVtableOf(temp);
}

struct Hooks {
    const char* name;
    hkTypeInfo::FinishLoadedObjectFunction finish;
    hkTypeInfo::CleanupLoadedObjectFunction cleanup;
    const void* (*table)();
};

const Hooks g_hooks[] = {
    {"hkpListShape", &finishShape<hkpListShape, HK_SHAPE_LIST>, &cleanupObject<hkpListShape>, &tableOf<hkpListShape>},
    {"hkpSphereShape", &finishShape<hkpSphereShape, HK_SHAPE_SPHERE>, &cleanupObject<hkpSphereShape>,
     &tableOf<hkpSphereShape>},
    {"hkpBoxShape", &finishShape<hkpBoxShape, HK_SHAPE_BOX>, &cleanupObject<hkpBoxShape>, &tableOf<hkpBoxShape>},
    {"hkpCapsuleShape", &finishShape<hkpCapsuleShape, HK_SHAPE_CAPSULE>, &cleanupObject<hkpCapsuleShape>,
     &tableOf<hkpCapsuleShape>},
    {"hkpTriangleShape", &finishShape<hkpTriangleShape, HK_SHAPE_TRIANGLE>, &cleanupObject<hkpTriangleShape>,
     &tableOf<hkpTriangleShape>},
};

// A stored array: size within its capacity, data present when there are elements.
template <class T>
bool arrayIsSound(const hkArray<T>& a)
{
    return a.getSize() >= 0 && a.getSize() <= a.getCapacity() && (a.getSize() == 0 || a.begin() != nullptr);
}

hkResult checkListShape(const hkpListShape& list)
{
    if (!arrayIsSound(list.m_childInfo)) {
        return HK_FAILURE;
    }
    for (const hkpListShapeChildInfo& child : list.m_childInfo) {
        if (!child.m_shape) {
            return HK_FAILURE;
        }
    }
    return HK_SUCCESS;
}

} // namespace

namespace hkpCollideFinishHooks {

void install()
{
    for (const Hooks& h : g_hooks) {
        if (hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(h.name)) {
            info->m_finishLoadedObjectFunction = h.finish;
            info->m_cleanupLoadedObjectFunction = h.cleanup;
            info->m_vtable = h.table();
        }
    }
}

hkResult checkLoadedObject(const char* className, const void* object)
{
    if (!object || !className) {
        return HK_FAILURE;
    }
    if (hkStringCompare(className, "hkpListShape") == 0) {
        return checkListShape(*static_cast<const hkpListShape*>(object));
    }
    return HK_SUCCESS;
}

const hkTypeInfo* finishCheckedObject(const hkTypeInfoRegistry& registry, void* object, const char* className)
{
    if (checkLoadedObject(className, object) != HK_SUCCESS) {
        return nullptr;
    }
    return registry.finishLoadedObject(object, className);
}

} // namespace hkpCollideFinishHooks
