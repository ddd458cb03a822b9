#include "physics/collide/hkpCollideFinishHooks.h"

#include <new>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/string/hkString.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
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
    {"hkpTransformShape", &finishShape<hkpTransformShape, HK_SHAPE_TRANSFORM>, &cleanupObject<hkpTransformShape>,
     &tableOf<hkpTransformShape>},
    {"hkpConvexTranslateShape", &finishShape<hkpConvexTranslateShape, HK_SHAPE_CONVEX_TRANSLATE>,
     &cleanupObject<hkpConvexTranslateShape>, &tableOf<hkpConvexTranslateShape>},
    {"hkpConvexTransformShape", &finishShape<hkpConvexTransformShape, HK_SHAPE_CONVEX_TRANSFORM>,
     &cleanupObject<hkpConvexTransformShape>, &tableOf<hkpConvexTransformShape>},
    {"hkpBvShape", &finishShape<hkpBvShape, HK_SHAPE_BV>, &cleanupObject<hkpBvShape>, &tableOf<hkpBvShape>},
    {"hkpMultiRayShape", &finishShape<hkpMultiRayShape, HK_SHAPE_MULTI_RAY>, &cleanupObject<hkpMultiRayShape>,
     &tableOf<hkpMultiRayShape>},
    {"hkpMultiSphereShape", &finishShape<hkpMultiSphereShape, HK_SHAPE_MULTI_SPHERE>,
     &cleanupObject<hkpMultiSphereShape>, &tableOf<hkpMultiSphereShape>},
};

// A stored array: size within its capacity, data present when there are elements.
template <class T>
bool arrayIsSound(const hkArray<T>& a)
{
    return a.getSize() >= 0 && a.getSize() <= a.getCapacity() && (a.getSize() == 0 || a.begin() != nullptr);
}

HK_READS_LOADED_OBJECT hkResult checkListShape(const hkpListShape& list)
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

HK_READS_LOADED_OBJECT hkResult checkMultiSphere(const hkpMultiSphereShape& shape)
{
    return (shape.m_numSpheres >= 0 && shape.m_numSpheres <= hkpMultiSphereShape::MAX_SPHERES) ? HK_SUCCESS : HK_FAILURE;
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

HK_READS_LOADED_OBJECT hkResult checkLoadedObject(const char* className, const void* object)
{
    if (!object || !className) {
        return HK_FAILURE;
    }
    if (hkStringCompare(className, "hkpListShape") == 0) {
        return checkListShape(*static_cast<const hkpListShape*>(object));
    }
    if (hkStringCompare(className, "hkpMultiSphereShape") == 0) {
        return checkMultiSphere(*static_cast<const hkpMultiSphereShape*>(object));
    }
    if (hkStringCompare(className, "hkpMultiRayShape") == 0) {
        return arrayIsSound(static_cast<const hkpMultiRayShape*>(object)->m_rays) ? HK_SUCCESS : HK_FAILURE;
    }
    if (hkStringCompare(className, "hkpTransformShape") == 0) {
        return static_cast<const hkpTransformShape*>(object)->m_childShape.m_childShape ? HK_SUCCESS : HK_FAILURE;
    }
    if (hkStringCompare(className, "hkpConvexTranslateShape") == 0 ||
        hkStringCompare(className, "hkpConvexTransformShape") == 0) {
        return static_cast<const hkpConvexTransformShapeBase*>(object)->m_childShape.m_childShape ? HK_SUCCESS
                                                                                                   : HK_FAILURE;
    }
    if (hkStringCompare(className, "hkpBvShape") == 0) {
        const hkpBvShape* bv = static_cast<const hkpBvShape*>(object);
        return (bv->m_childShape.m_childShape && bv->m_boundingVolumeShape) ? HK_SUCCESS : HK_FAILURE;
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
