// Loaded collision objects are finished in place through their type infos, checked first, and
// cleaned up without freeing their memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CollideTestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/collide/hkpCollideFinishHooks.h"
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

using collide_test::ThreadMemoryScope;

namespace {

// The bytes of a live object as a loader would hand them over: no table pointer, a count and
// type that are not stored, arrays that do not own their storage.
template <class T>
std::vector<unsigned char> asLoaded(const T& live)
{
    std::vector<unsigned char> bytes(sizeof(T) + 16);
    unsigned char* p = bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16;
    std::memcpy(p, static_cast<const void*>(&live), sizeof(T));
    std::memset(p, 0, sizeof(void*));
    T* t = reinterpret_cast<T*>(p);
    t->referenceCount = 9;
    t->m_type = HK_SHAPE_INVALID;
    return bytes;
}

template <class T>
T* objectIn(std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<T*>(bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16);
}

} // namespace

TEST(CollideFinishHooks, LoadedListShapeKeepsWhatWasStored)
{
    ThreadMemoryScope tm;
    auto* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 2, 3), 0.0f);
    auto* sphere = hkCreateObject<hkpSphereShape>(0.5f);
    const hkpShape* children[] = {box, sphere};
    hkpListShape* live = hkCreateObject<hkpListShape>(children, 2);
    live->setCollisionFilterInfo(1, 0x1234);
    live->disableChild(0);

    // The loaded child infos live in the loader's buffer, which the array does not own.
    hkpListShapeChildInfo stored[2] = {live->m_childInfo[0], live->m_childInfo[1]};
    std::vector<unsigned char> bytes = asLoaded(*live);
    hkpListShape* loaded = objectIn<hkpListShape>(bytes);
    new (&loaded->m_childInfo) hkArray<hkpListShapeChildInfo>(stored, 2, 2);
    std::vector<unsigned char> before(bytes);

    const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo("hkpListShape");
    ASSERT_NE(info, nullptr);
    hkTypeInfoRegistry types;
    types.registerTypeInfo(info);
    ASSERT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, loaded, "hkpListShape"), info);

    EXPECT_EQ(loaded->getType(), HK_SHAPE_LIST);
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(live));
    EXPECT_EQ(info->getVtable(), hkVtableOf(live));
    EXPECT_EQ(loaded->m_childInfo.begin(), stored);
    EXPECT_EQ(loaded->getNumChildShapes(), 2);
    EXPECT_EQ(loaded->getChildShape(0, nullptr), box);
    EXPECT_EQ(loaded->getCollisionFilterInfo(1), 0x1234u);
    EXPECT_FALSE(loaded->isChildEnabled(0));
    EXPECT_TRUE(loaded->isChildEnabled(1));
    EXPECT_EQ(std::memcmp(loaded->m_enabledChildren, live->m_enabledChildren, sizeof(live->m_enabledChildren)), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->m_aabbHalfExtents.v[i], live->m_aabbHalfExtents.v[i]);
        EXPECT_EQ(loaded->m_aabbCenter.v[i], live->m_aabbCenter.v[i]);
    }

    // Clean-up releases the children and leaves the loader's memory alone.
    box->addReference();
    sphere->addReference();
    const int boxRefs = box->getReferenceCount();
    info->cleanupLoadedObject(loaded);
    EXPECT_EQ(box->getReferenceCount(), boxRefs - 1);
    EXPECT_EQ(stored[0].m_shape, box);

    live->removeReference();
    box->removeReference();
    sphere->removeReference();
}

TEST(CollideFinishHooks, TablesMatchNormalObjectsAndNullIsIgnored)
{
    ThreadMemoryScope tm;
    hkpSphereShape sphere(1.0f);
    hkpBoxShape box(hkVector4(1, 1, 1), 0.1f);
    hkpCapsuleShape capsule(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 0.2f);
    hkpTriangleShape triangle(0.0f);
    hkpListShape list(nullptr, 0);
    struct Case {
        const char* name;
        const void* object;
    } cases[] = {{"hkpSphereShape", &sphere},
                 {"hkpBoxShape", &box},
                 {"hkpCapsuleShape", &capsule},
                 {"hkpTriangleShape", &triangle},
                 {"hkpListShape", &list}};
    for (const Case& c : cases) {
        hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->getVtable(), hkVtableOf(c.object)) << c.name;
        info->finishLoadedObject(nullptr);
    }

    std::vector<unsigned char> bytes = asLoaded(box);
    hkpBoxShape* loaded = objectIn<hkpBoxShape>(bytes);
    hkBuiltinClasses::getTypeInfo("hkpBoxShape")->finishLoadedObject(loaded);
    EXPECT_EQ(loaded->getType(), HK_SHAPE_BOX);
    EXPECT_EQ(loaded->getRadius(), 0.1f);
    EXPECT_EQ(loaded->getHalfExtents().v[1], 1.0f);
}

TEST(CollideFinishHooks, MalformedListShapesAreRefused)
{
    ThreadMemoryScope tm;
    hkpSphereShape sphere(1.0f);
    const hkpShape* children[] = {&sphere};
    hkpListShape live(children, 1);
    hkTypeInfoRegistry types;
    types.registerTypeInfo(hkBuiltinClasses::getTypeInfo("hkpListShape"));

    hkpListShapeChildInfo stored[1] = {live.m_childInfo[0]};
    struct Case {
        int size;
        int capacity;
        bool nullData;
        bool nullChild;
    } cases[] = {{2, 1, false, false}, {-1, 1, false, false}, {1, 1, true, false}, {1, 1, false, true}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = asLoaded(live);
        hkpListShape* loaded = objectIn<hkpListShape>(bytes);
        stored[0].m_shape = c.nullChild ? nullptr : &sphere;
        new (&loaded->m_childInfo) hkArray<hkpListShapeChildInfo>(c.nullData ? nullptr : stored, c.size, c.capacity);
        std::vector<unsigned char> before(bytes);
        EXPECT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, loaded, "hkpListShape"), nullptr);
        EXPECT_EQ(bytes, before) << c.size;
    }
    stored[0].m_shape = &sphere;
}

TEST(CollideFinishHooks, SingleChildAndMultiShapes)
{
    ThreadMemoryScope tm;
    auto* sphere = hkCreateObject<hkpSphereShape>(1.0f);
    hkTransform t;
    t.setIdentity();
    t.m_translation = hkVector4(1, 2, 3);
    hkpTransformShape transform(sphere, t);
    hkpConvexTranslateShape translate(sphere, hkVector4(0, 1, 0));
    hkpConvexTransformShape convexTransform(sphere, t);
    hkpBvShape bv(sphere, sphere);
    hkVector4 spheres[2] = {hkVector4(0, 0, 0, 1), hkVector4(1, 0, 0, 1)};
    hkpMultiSphereShape multi(spheres, 2);
    hkpMultiRayShapeRay ray;
    ray.m_start = hkVector4(0, 0, 0);
    ray.m_end = hkVector4(0, -1, 0);
    hkpMultiRayShape rays(&ray, 1);
    struct Case {
        const char* name;
        const hkpShape* object;
        hkpShapeType type;
    } cases[] = {{"hkpTransformShape", &transform, HK_SHAPE_TRANSFORM},
                 {"hkpConvexTranslateShape", &translate, HK_SHAPE_CONVEX_TRANSLATE},
                 {"hkpConvexTransformShape", &convexTransform, HK_SHAPE_CONVEX_TRANSFORM},
                 {"hkpBvShape", &bv, HK_SHAPE_BV},
                 {"hkpMultiSphereShape", &multi, HK_SHAPE_MULTI_SPHERE},
                 {"hkpMultiRayShape", &rays, HK_SHAPE_MULTI_RAY}};
    hkTypeInfoRegistry types;
    for (const Case& c : cases) {
        hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->getVtable(), hkVtableOf(c.object)) << c.name;
        types.registerTypeInfo(info);
    }
    // A loaded transform shape keeps its child and transform; its container part works again.
    std::vector<unsigned char> bytes = asLoaded(transform);
    hkpTransformShape* loaded = objectIn<hkpTransformShape>(bytes);
    std::memset(static_cast<void*>(&loaded->m_childShape), 0, sizeof(void*)); // container table not stored
    ASSERT_NE(hkpCollideFinishHooks::finishCheckedObject(types, loaded, "hkpTransformShape"), nullptr);
    EXPECT_EQ(loaded->getType(), HK_SHAPE_TRANSFORM);
    EXPECT_EQ(loaded->getChildShape(), sphere);
    EXPECT_EQ(loaded->getContainer()->getChildShape(0, nullptr), sphere);
    EXPECT_EQ(loaded->getTransform().m_translation.v[1], 2.0f);

    // Refused: too many spheres, a bounding-volume shape without its child.
    std::vector<unsigned char> m = asLoaded(multi);
    objectIn<hkpMultiSphereShape>(m)->m_numSpheres = 9;
    EXPECT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, objectIn<hkpMultiSphereShape>(m), "hkpMultiSphereShape"),
              nullptr);
    std::vector<unsigned char> b = asLoaded(bv);
    objectIn<hkpBvShape>(b)->m_childShape.m_childShape = nullptr;
    EXPECT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, objectIn<hkpBvShape>(b), "hkpBvShape"), nullptr);
    sphere->removeReference();
}
