// Loaded collision objects are finished in place through their type infos, checked first, and
// cleaned up without freeing their memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CollideTestSupport.h"
#include "MeshTestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/collide/filter/hkpCollisionFilterList.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/hkpCollideFinishHooks.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpExtendedMeshShape.h"
#include "physics/collide/shape/hkpFastMeshShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/shape/hkpTriSampledHeightFieldCollection.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using collide_test::ThreadMemoryScope;
using shape_test::Random;
using shape_test::TriangleGrid;

namespace {

// The bytes of a live object as a loader would hand them over: no table pointer, a count and
// type that are not stored, arrays that do not own their storage.
template <class T>
std::vector<unsigned char> asLoaded(const T& live)
{
    // The 16 spare bytes leave room to start the object on a 16-byte boundary wherever the
    // vector's memory begins.
    std::vector<unsigned char> bytes(sizeof(T) + 16);
    // Distance to the next multiple of 16: an address ending in 8 gives 8, and an aligned one
    // gives 16 % 16 = 0. objectIn repeats this formula to find the object, so the two must stay
    // the same.
    unsigned char* p = bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16;
    std::memcpy(p, static_cast<const void*>(&live), sizeof(T));
    // Clears the primary table pointer and no other. An object with embedded containers needs
    // their tables cleared by the caller. Until the object is finished, no virtual function may be
    // called on it.
    std::memset(p, 0, sizeof(void*));
    T* t = reinterpret_cast<T*>(p);
    // The stale count and type differ from what a finished object holds, so a test sees whether
    // finishing replaced them.
    t->referenceCount = 9;
    t->m_type = HK_SHAPE_INVALID;
    return bytes;
}

// Finds the object that asLoaded placed in this vector. The vector that asLoaded returned must be
// passed, not a copy, since the memory of a copy may have another alignment and give another
// start.
template <class T>
T* objectIn(std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<T*>(bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16);
}

} // namespace

// Stores a list shape, finishes it in place and compares it with the original. Type, count and
// tables must be restored, while the child array, filter infos, enabled words and bounds must come
// through as stored.
TEST(CollideFinishHooks, LoadedListShapeKeepsWhatWasStored)
{
    // Declared first in each test, so it is destroyed last and outlives the shapes declared after
    // it.
    ThreadMemoryScope tm;
    auto* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 2, 3), 0.0f);
    auto* sphere = hkCreateObject<hkpSphereShape>(0.5f);
    const hkpShape* children[] = {box, sphere};
    hkpListShape* live = hkCreateObject<hkpListShape>(children, 2);
    // The two children get different states, a filter info on one and disabled on the other, so a
    // mix-up between them would show.
    live->setCollisionFilterInfo(1, 0x1234);
    live->disableChild(0);

    // The loaded child infos live in the loader's buffer, which the array does not own.
    hkpListShapeChildInfo stored[2] = {live->m_childInfo[0], live->m_childInfo[1]};
    std::vector<unsigned char> bytes = asLoaded(*live);
    hkpListShape* loaded = objectIn<hkpListShape>(bytes);
    // The copied array header still points at the child infos of live. It is overwritten with one
    // over stored and not destroyed first, because destroying it would act on storage that belongs
    // to live.
    new (&loaded->m_childInfo) hkArray<hkpListShapeChildInfo>(stored, 2, 2);
    std::vector<unsigned char> before(bytes);

    const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo("hkpListShape");
    ASSERT_NE(info, nullptr);
    hkTypeInfoRegistry types;
    types.registerTypeInfo(info);
    // The class name selects the type info in the registry. The call returns that info when the
    // object passes its checks and is finished, and null when it is refused.
    ASSERT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, loaded, "hkpListShape"), info);

    EXPECT_EQ(loaded->getType(), HK_SHAPE_LIST);
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    // Equal table pointers mean that virtual calls on the loaded shape reach the same functions as
    // on a normally built one.
    EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(live));
    EXPECT_EQ(info->getVtable(), hkVtableOf(live));
    // The array still reads the loader's buffer; finishing did not copy the child infos elsewhere.
    EXPECT_EQ(loaded->m_childInfo.begin(), stored);
    EXPECT_EQ(loaded->getNumChildShapes(), 2);
    EXPECT_EQ(loaded->getChildShape(0, nullptr), box);
    EXPECT_EQ(loaded->getCollisionFilterInfo(1), 0x1234u);
    EXPECT_FALSE(loaded->isChildEnabled(0));
    EXPECT_TRUE(loaded->isChildEnabled(1));
    // Compares all the words, including those beyond the two children in use.
    EXPECT_EQ(std::memcmp(loaded->m_enabledChildren, live->m_enabledChildren, sizeof(live->m_enabledChildren)), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->m_aabbHalfExtents.v[i], live->m_aabbHalfExtents.v[i]);
        EXPECT_EQ(loaded->m_aabbCenter.v[i], live->m_aabbCenter.v[i]);
    }

    // Clean-up releases the children and leaves the loader's memory alone.
    box->addReference();
    // One extra reference per child stands for the one the loaded list holds. Finishing takes none
    // for a list, yet clean-up gives one back, so without these the count would fall below what
    // live and the test still own.
    sphere->addReference();
    const int boxRefs = box->getReferenceCount();
    info->cleanupLoadedObject(loaded);
    EXPECT_EQ(box->getReferenceCount(), boxRefs - 1);
    // Clean-up dropped its reference but left the pointer in the loader's buffer as it was.
    EXPECT_EQ(stored[0].m_shape, box);

    // The list goes first, while the test still holds its own reference to both children.
    live->removeReference();
    box->removeReference();
    sphere->removeReference();
}

// Compares the table in each type info with that of an object built normally, since finishing puts
// the former into loaded objects. A null object must be accepted without effect; that call has no
// expectation and passes by returning.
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

    // Here the type info finishes the object directly, without a registry or the checks of
    // finishCheckedObject, and the stored radius and half extents must remain.
    std::vector<unsigned char> bytes = asLoaded(box);
    hkpBoxShape* loaded = objectIn<hkpBoxShape>(bytes);
    hkBuiltinClasses::getTypeInfo("hkpBoxShape")->finishLoadedObject(loaded);
    EXPECT_EQ(loaded->getType(), HK_SHAPE_BOX);
    EXPECT_EQ(loaded->getRadius(), 0.1f);
    EXPECT_EQ(loaded->getHalfExtents().v[1], 1.0f);
}

// A refused list must come back as null with its bytes untouched, so the checks have to run to
// their end before the first write.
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
    } cases[] = {{2, 1, false, false}, {-1, 1, false, false}, {1, 1, true, false}, {1, 1, false, true}, {0, 1, false, false}};
    // In order: more elements than capacity, a negative size, one element without data, a null
    // child, and an empty list, which is refused too.
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = asLoaded(live);
        hkpListShape* loaded = objectIn<hkpListShape>(bytes);
        // Set on each pass, because the null-child case leaves a null behind that would otherwise
        // spoil the case after it.
        stored[0].m_shape = c.nullChild ? nullptr : &sphere;
        new (&loaded->m_childInfo) hkArray<hkpListShapeChildInfo>(c.nullData ? nullptr : stored, c.size, c.capacity);
        std::vector<unsigned char> before(bytes);
        EXPECT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, loaded, "hkpListShape"), nullptr);
        // Comparing the whole buffer also catches a write to the count or type, which finishing
        // would have replaced.
        EXPECT_EQ(bytes, before) << c.size;
    }
    stored[0].m_shape = &sphere;
}

// Covers shapes that wrap one child or hold several primitives. Their tables are compared first,
// then a transform shape is finished in full, and finally two damaged objects are refused.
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
    // The child container inside the shape has a table of its own, which asLoaded does not reach.
    std::memset(static_cast<void*>(&loaded->m_childShape), 0, sizeof(void*)); // container table not stored
    ASSERT_NE(hkpCollideFinishHooks::finishCheckedObject(types, loaded, "hkpTransformShape"), nullptr);
    EXPECT_EQ(loaded->getType(), HK_SHAPE_TRANSFORM);
    EXPECT_EQ(loaded->getChildShape(), sphere);
    // Goes through the container's table, so it works only if finishing restored that one as well
    // as the shape's.
    EXPECT_EQ(loaded->getContainer()->getChildShape(0, nullptr), sphere);
    EXPECT_EQ(loaded->getTransform().m_translation.v[1], 2.0f);

    // Refused: too many spheres, a bounding-volume shape without its child.
    std::vector<unsigned char> m = asLoaded(multi);
    // The live shape has 2 spheres; the changed count claims 9 while the rest of the object stays
    // as saved.
    objectIn<hkpMultiSphereShape>(m)->m_numSpheres = 9;
    EXPECT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, objectIn<hkpMultiSphereShape>(m), "hkpMultiSphereShape"),
              nullptr);
    std::vector<unsigned char> b = asLoaded(bv);
    // The outer member is the embedded container and the inner one the child pointer. The bounding
    // shape stays, so the missing child alone causes the refusal.
    objectIn<hkpBvShape>(b)->m_childShape.m_childShape = nullptr;
    EXPECT_EQ(hkpCollideFinishHooks::finishCheckedObject(types, objectIn<hkpBvShape>(b), "hkpBvShape"), nullptr);
    sphere->removeReference();
}

// ---- objects laid out as a loader hands them over ----------------------------------------------
// (no table pointers, counts and types not stored, arrays over the loader's bytes, buffer pointers
// of meshes not stored): checked, finished in place, they answer as the objects they were saved from.

namespace {

// The loader's buffer: zero-filled aligned blocks that outlive the objects finished in them.
class LoadedImage {
public:
    ~LoadedImage()
    {
        // Frees raw memory without running destructors, so references held by an object finished
        // in the image have to be given back through cleanupLoadedObject beforehand. The alignment
        // passed here must match the one used to allocate.
        for (void* b : m_blocks) {
            ::operator delete(b, std::align_val_t(64));
        }
    }
    // At least 64 bytes, so the first 64 bytes of any object can be compared.
    void* allocate(size_t n)
    {
        n = n > 64 ? n : 64;
        void* b = ::operator new(n, std::align_val_t(64));
        // Zero fill gives bytes that are not written later a known value, and lets a block serve
        // as an object whose pointers are all null.
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    // The object's bytes with every table pointer cleared; a referenced object gets an
    // unrecorded size and a stale count, a shape no type.
    template <class T>
    T* object(const T& live)
    {
        T* t = static_cast<T*>(allocate(sizeof(T)));
        // The byte copy shares array storage and pointers with live. Callers must detach or
        // replace those the test writes to or finishes, or the changes would reach the live
        // object.
        std::memcpy(static_cast<void*>(t), static_cast<const void*>(&live), sizeof(T));
        clearTable(t);
        // Decided at compile time, so records without a count or a type can go through the same
        // function, which would not compile with plain conditions.
        if constexpr (std::is_base_of_v<hkReferencedObject, T>) {
            t->memSizeAndFlags = 0;
            t->referenceCount = 9;
        }
        if constexpr (std::is_base_of_v<hkpShape, T>) {
            t->m_type = HK_SHAPE_INVALID;
        }
        return t;
    }
    // Callers pass a base subobject to reach a secondary table, since the cast to that base moves
    // the address. The const is cast away because callers hand in parts of the writable image
    // through const pointers.
    static void clearTable(const void* part) { std::memset(const_cast<void*>(part), 0, sizeof(void*)); }
    // An array member over a copy of its elements in the image, which it does not own.
    template <class T>
    void detach(hkArray<T>& a)
    {
        // The size and elements are read before the header is replaced below. The copy is shallow:
        // pointers in the array still lead to live objects until the caller replaces them.
        const int n = a.getSize();
        T* copy = static_cast<T*>(allocate(sizeof(T) * size_t(n)));
        if (n > 0) {
            std::memcpy(static_cast<void*>(copy), static_cast<const void*>(a.begin()), sizeof(T) * size_t(n));
        }
        // Replaces the header without destroying it, because it still refers to the storage of the
        // live object. An empty array becomes a null pointer with size and capacity 0.
        new (&a) hkArray<T>(n > 0 ? copy : nullptr, n, n);
    }
    template <class T>
    T* records(const T* live, int n)
    {
        // No records means a null pointer, so a count above 0 beside it can be detected as damage.
        if (n <= 0) {
            return nullptr;
        }
        T* copy = static_cast<T*>(allocate(sizeof(T) * size_t(n)));
        std::memcpy(static_cast<void*>(copy), static_cast<const void*>(live), sizeof(T) * size_t(n));
        return copy;
    }

private:
    std::vector<void*> m_blocks;
};

// Copies one storage block with its arrays moved into the image. It works for the blocks of both
// mesh shapes because they name these six arrays alike. The data stays filled in, since the
// subparts' buffer pointers are rebuilt from it.
template <class Storage>
Storage* loadedStorage(const Storage& live, LoadedImage& image)
{
    Storage* s = image.object(live);
    image.detach(s->m_vertices);
    image.detach(s->m_indices16);
    image.detach(s->m_indices32);
    image.detach(s->m_materialIndices);
    image.detach(s->m_materials);
    image.detach(s->m_materialIndices16);
    return s;
}

// Makes a storage mesh as a loader would hand it over: shape, subparts and storage blocks all in
// the image, linked to one another and not to live.
hkpStorageMeshShape* loadedStorageMesh(const hkpStorageMeshShape& live, LoadedImage& image)
{
    hkpStorageMeshShape* m = image.object(live);
    LoadedImage::clearTable(static_cast<const hkpShapeContainer*>(m));
    // Has to come before the loop. Until then the array header is shared with live, and clearing
    // the pointers would clear them in the live mesh.
    image.detach(m->m_subparts);
    for (hkpMeshShapeSubpart& p : m->m_subparts) {
        p.m_vertexBase = nullptr; // buffer pointers are not stored
        p.m_indexBase = nullptr;
        p.m_materialIndexBase = nullptr;
        p.m_materialBase = nullptr;
    }
    image.detach(m->m_weldingInfo);
    image.detach(m->m_storage);
    for (int i = 0; i < m->m_storage.getSize(); ++i) {
        // Detaching copied just the pointers to the storage blocks. Each is now replaced by a
        // block in the image, so finishing does not write into the blocks of live.
        m->m_storage[i] = loadedStorage(*live.m_storage[i], image);
    }
    return m;
}

// Takes the four buffer pointers out of a triangles subpart and keeps its counts, strides and
// types, from which the pointers are rebuilt.
void clearBases(hkpExtendedMeshShapeTrianglesSubpart& p)
{
    p.m_vertexBase = nullptr;
    p.m_indexBase = nullptr;
    p.m_materialIndexBase = nullptr;
    p.m_materialBase = nullptr;
}

hkpStorageExtendedMeshShape* loadedStorageExtendedMesh(const hkpStorageExtendedMeshShape& live, LoadedImage& image)
{
    hkpStorageExtendedMeshShape* m = image.object(live);
    LoadedImage::clearTable(static_cast<const hkpShapeContainer*>(m));
    // These lists are a raw pointer and a count, so records copies them where detach would need an
    // hkArray. Even a live shape that uses its embedded subpart gets a separate record here.
    m->m_trianglesSubparts = image.records(live.m_trianglesSubparts, live.m_numTrianglesSubparts);
    for (int i = 0; i < m->m_numTrianglesSubparts; ++i) {
        clearBases(m->m_trianglesSubparts[i]);
    }
    // The byte copy carried the embedded record along with its pointers into the buffers behind
    // live.
    clearBases(m->m_embeddedTrianglesSubpart);
    m->m_shapesSubparts = image.records(live.m_shapesSubparts, live.m_numShapesSubparts);
    for (int i = 0; i < m->m_numShapesSubparts; ++i) {
        hkpExtendedMeshShapeShapesSubpart& p = m->m_shapesSubparts[i];
        // Copies the list of child pointers but not the children, which the loaded and the live
        // shape share. That is what lets a test follow their reference counts.
        p.m_childShapes = image.records(live.m_shapesSubparts[i].m_childShapes, p.m_numChildShapes);
        p.m_materialIndexBase = nullptr;
        p.m_materialBase = nullptr;
    }
    image.detach(m->m_weldingInfo);
    image.detach(m->m_meshstorage);
    for (int i = 0; i < m->m_meshstorage.getSize(); ++i) {
        m->m_meshstorage[i] = loadedStorage(*live.m_meshstorage[i], image);
    }
    image.detach(m->m_shapestorage);
    for (int i = 0; i < m->m_shapestorage.getSize(); ++i) {
        auto* s = image.object(*live.m_shapestorage[i]);
        image.detach(s->m_shapes);
        image.detach(s->m_materialIndices);
        image.detach(s->m_materials);
        image.detach(s->m_materialIndices16);
        // Linked last, after the block's arrays have been moved into the image.
        m->m_shapestorage[i] = s;
    }
    return m;
}

hkTypeInfoRegistry& collideTypes()
{
    // Built on first use from the built-in list, which ends with a null entry. The registry is
    // kept for the whole run and not destroyed, so it does not depend on the order in which
    // statics are torn down.
    static hkTypeInfoRegistry* types = [] {
        auto* r = new hkTypeInfoRegistry;
        const hkTypeInfo* const* list = hkBuiltinClasses::getTypeInfoList();
        for (int i = 0; list[i]; ++i) {
            r->registerTypeInfo(list[i]);
        }
        return r;
    }();
    return *types;
}

bool finish(void* object, const char* className)
{
    // Reduces the result to whether the object passed its checks and was finished.
    return hkpCollideFinishHooks::finishCheckedObject(collideTypes(), object, className) != nullptr;
}

// Every key of both containers in order, with the same filter info and child box.
void expectSameChildren(const hkpShapeContainer& a, const hkpShapeContainer& b)
{
    // Scratch memory in which a container may build the child it is asked for. List shapes
    // elsewhere in these tests get null instead, as their children exist already.
    alignas(16) unsigned char bufA[hkpShapeContainer::CHILD_BUFFER_SIZE];
    alignas(16) unsigned char bufB[hkpShapeContainer::CHILD_BUFFER_SIZE];
    hkpShapeKey ka = a.getFirstKey();
    hkpShapeKey kb = b.getFirstKey();
    int n = 0;
    // The keys of a drive the loop. If b runs out first, the key comparison inside stops the
    // function; if b has more keys, the check after the loop finds the leftover one.
    for (; ka != HK_INVALID_SHAPE_KEY; ka = a.getNextKey(ka), kb = b.getNextKey(kb), ++n) {
        ASSERT_EQ(ka, kb);
        EXPECT_EQ(a.getCollisionFilterInfo(ka), b.getCollisionFilterInfo(kb)) << ka;
        hkAabb boxA, boxB;
        // Both boxes come from the same arithmetic on the same data, so they are compared exactly
        // and not within a tolerance.
        a.getChildShape(ka, bufA)->getAabb(hkTransform::getIdentity(), 0.0f, boxA);
        b.getChildShape(kb, bufB)->getAabb(hkTransform::getIdentity(), 0.0f, boxB);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(boxA.m_min.v[i], boxB.m_min.v[i]) << ka;
            EXPECT_EQ(boxA.m_max.v[i], boxB.m_max.v[i]) << ka;
        }
    }
    EXPECT_EQ(kb, HK_INVALID_SHAPE_KEY);
    // An empty walk would agree trivially, so at least one child is required.
    EXPECT_GT(n, 0);
}

// Random rays through the box give the same hits, fractions and keys.
void expectSameRayHits(const hkpShape& a, const hkpShape& b, uint32_t seed, int numRays = 300)
{
    hkAabb box;
    // The bounds come from the first shape, grown by 0.5, and the same rays are cast at both.
    a.getAabb(hkTransform::getIdentity(), 0.5f, box);
    Random rnd(seed);
    int hits = 0;
    for (int i = 0; i < numRays; ++i) {
        hkVector4 from, to;
        for (int k = 0; k < 3; ++k) {
            from.v[k] = rnd.uniform(box.m_min.v[k], box.m_max.v[k]);
            to.v[k] = rnd.uniform(box.m_min.v[k], box.m_max.v[k]);
        }
        // Start and end are moved to the top and bottom of the box, so the ray crosses its full
        // height and has a good chance of meeting the surface.
        from.v[1] = box.m_max.v[1];
        to.v[1] = box.m_min.v[1];
        from.v[3] = to.v[3] = 0.0f;
        hkpShapeRayCastOutput outA, outB;
        const bool hitA = a.castRay(shape_test::ray(from, to), outA);
        const bool hitB = b.castRay(shape_test::ray(from, to), outB);
        ASSERT_EQ(hitA, hitB) << i;
        if (hitA) {
            ++hits;
            // Compared inside the hit branch because a miss leaves no result to compare. The
            // fractions must be equal to the bit, not just close.
            EXPECT_EQ(outA.m_hitFraction, outB.m_hitFraction) << i;
            EXPECT_EQ(outA.m_shapeKeys[0], outB.m_shapeKeys[0]) << i;
        }
    }
    // Guards against a pass made of misses: with 300 rays, more than 75 have to hit.
    EXPECT_GT(hits, numRays / 4);
}

// Materials of a grid: 8-bit indices as built, 16-bit copies, two filter infos.
struct GridMaterials {
    std::vector<uint16_t> indices16;
    // Two different values, so a material index that is read wrongly shows up as another filter
    // info.
    uint32_t infos[2] = {0x00010003u, 0x00020005u};
    explicit GridMaterials(const TriangleGrid& g) : indices16(g.materialIndices.begin(), g.materialIndices.end()) {}
    // Leaves pointers to this object and to the grid in the subpart, so both have to outlive its
    // use. The index type and the stride must change together, 2 bytes for 16-bit indices and 1
    // for 8-bit ones.
    void apply(hkpMeshShapeSubpart& p, const TriangleGrid& g, bool sixteen) const
    {
        p.m_materialIndexStridingType =
            sixteen ? hkpMeshShapeSubpart::MATERIAL_INDICES_INT16 : hkpMeshShapeSubpart::MATERIAL_INDICES_INT8;
        p.m_materialIndexBase = sixteen ? static_cast<const void*>(indices16.data()) : g.materialIndices.data();
        p.m_materialIndexStriding = sixteen ? 2 : 1;
        p.m_materialBase = infos;
        p.m_materialStriding = 4;
        p.m_numMaterials = 2;
    }
};

// Describes the grid's own buffers without copying them, so the grid and the materials must stay
// alive while the subpart is in use. With a null m the material fields keep their defaults.
hkpExtendedMeshShapeTrianglesSubpart trianglesOf(const TriangleGrid& g, const GridMaterials* m, bool sixteen)
{
    hkpExtendedMeshShapeTrianglesSubpart t;
    t.m_vertexBase = g.vertices.data();
    // Three floats of 4 bytes per vertex. The index stride below is 12 for the same reason, with
    // three 32-bit indices per triangle, and the vertex count is the number of floats divided by
    // 3.
    t.m_vertexStriding = 12;
    t.m_numVertices = int(g.vertices.size() / 3);
    t.m_indexBase = g.indices.data();
    t.m_indexStriding = 12;
    t.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
    t.m_numTriangleShapes = g.numTriangles;
    if (m) {
        t.m_materialIndexStridingType =
            sixteen ? hkpMeshShapeSubpart::MATERIAL_INDICES_INT16 : hkpMeshShapeSubpart::MATERIAL_INDICES_INT8;
        t.m_materialIndexBase = sixteen ? static_cast<const void*>(m->indices16.data()) : g.materialIndices.data();
        t.m_materialIndexStriding = sixteen ? 2 : 1;
        t.m_materialBase = m->infos;
        t.m_materialStriding = 4;
        t.m_numMaterials = 2;
    }
    return t;
}

} // namespace

// A storage mesh with 8-bit, 16-bit and no material indices loads and answers as it was saved;
// a subpart stored without a material index type reads 8-bit indices again, and the 16-bit
// material indices its storage holds are kept.
TEST(CollideFinishHooksLoaded, StorageMeshAnswersAsSaved)
{
    ThreadMemoryScope tm;
    TriangleGrid a(6, 1), b(5, 2, 7.0f), c(4, 3, 13.0f);
    GridMaterials ma(a), mb(b);
    hkpStorageMeshShape live(0.01f);
    hkpMeshShapeSubpart pa = a.subpart(false), pb = b.subpart(true), pc = c.subpart(false);
    ma.apply(pa, a, false);
    // One subpart has 8-bit material indices, this one 16-bit ones, and the third gets none, so
    // the three forms are loaded together.
    mb.apply(pb, b, true);
    live.addSubpart(pa);
    live.addSubpart(pb);
    live.addSubpart(pc);

    LoadedImage image;
    hkpStorageMeshShape* loaded = loadedStorageMesh(live, image);
    // Stands for a subpart stored without this type; the expectation below wants it read as 8-bit
    // again.
    loaded->m_subparts[0].m_materialIndexStridingType = hkpMeshShapeSubpart::MATERIAL_INDICES_INVALID;
    ASSERT_TRUE(finish(loaded, "hkpStorageMeshShape"));
    for (hkpStorageMeshShape::SubpartStorage* st : loaded->m_storage) {
        ASSERT_TRUE(finish(st, "hkpStorageMeshShapeSubpartStorage")); // as the loader finishes every object
    }
    EXPECT_EQ(loaded->getType(), HK_SHAPE_TRIANGLE_COLLECTION);
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(&live));
    EXPECT_EQ(hkBuiltinClasses::getTypeInfo("hkpStorageMeshShape")->getVtable(), hkVtableOf(&live));
    EXPECT_EQ(loaded->m_subparts[0].m_materialIndexStridingType, hkpMeshShapeSubpart::MATERIAL_INDICES_INT8);
    // The rebuilt pointer leads into the storage block of the image, not into the grid or the
    // storage of live.
    EXPECT_EQ(loaded->m_subparts[1].m_materialIndexBase, loaded->m_storage[1]->m_materialIndices16.begin());
    // Follows the 16-bit path to its end: subpart 1, triangle 1, its material index, then the
    // filter info of that material.
    EXPECT_EQ(loaded->getCollisionFilterInfo(loaded->makeKey(1, 1)), mb.infos[b.materialIndices[1]]);
    expectSameChildren(live, *loaded);
    expectSameRayHits(live, *loaded, 11);

    collideTypes().cleanupLoadedObject(loaded, "hkpStorageMeshShape"); // frees nothing of the image
}

// An extended storage mesh of two triangle subparts and a shapes subpart: the finished object
// owns its subpart records (the loader's may go), keeps one reference per child while it lives
// and gives them back at clean-up.
TEST(CollideFinishHooksLoaded, StorageExtendedMeshOwnsItsSubparts)
{
    ThreadMemoryScope tm;
    TriangleGrid a(5, 4), b(4, 5, 6.0f);
    GridMaterials ma(a);
    auto* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    auto* sphere = hkCreateObject<hkpSphereShape>(0.7f);
    const hkpConvexShape* children[] = {box, sphere};
    {
        // The block makes live and the image go away before the test gives up its own references
        // to the two children.
        hkpStorageExtendedMeshShape live(0.0f, 10);
        live.addTrianglesSubpart(trianglesOf(a, &ma, true));
        live.addTrianglesSubpart(trianglesOf(b, nullptr, false));
        hkpExtendedMeshShapeShapesSubpart shapes(children, 2, hkVector4(2, 3, 1));
        live.addShapesSubpart(shapes);
        // Taken after live has its references, so a later difference comes from the loaded shape
        // alone.
        const int boxRefs = box->getReferenceCount();

        LoadedImage image;
        hkpStorageExtendedMeshShape* loaded = loadedStorageExtendedMesh(live, image);
        // Remembered to show that finishing replaces the pointer, and to overwrite the old records
        // afterwards.
        const hkpExtendedMeshShapeTrianglesSubpart* stored = loaded->m_trianglesSubparts;
        ASSERT_TRUE(finish(loaded, "hkpStorageExtendedMeshShape"));
        EXPECT_EQ(loaded->getType(), HK_SHAPE_EXTENDED_MESH);
        EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(&live));
        EXPECT_NE(loaded->m_trianglesSubparts, stored);
        // The storage blocks are finished along with the shape here, without a call of their own:
        // the table is set and the stale count of 9 becomes 1.
        EXPECT_EQ(hkVtableOf(loaded->m_meshstorage[0]), hkVtableOf(live.m_meshstorage[0]));
        EXPECT_EQ(loaded->m_meshstorage[0]->getReferenceCount(), 1);
        // Unlike the list shape, this shape takes a reference of its own to each child when it is
        // finished, and clean-up returns it.
        EXPECT_EQ(box->getReferenceCount(), boxRefs + 1);
        // the loader's records are no longer read
        std::memset(static_cast<void*>(const_cast<hkpExtendedMeshShapeTrianglesSubpart*>(stored)), 0xEE,
                    2 * sizeof(*stored));
        // Runs after the old records were filled with 0xEE, so a pointer still leading to them
        // would give other children or hits.
        expectSameChildren(live, *loaded);
        expectSameRayHits(live, *loaded, 12);
        hkAabb la, lb;
        live.getAabb(hkTransform::getIdentity(), 0.0f, la);
        loaded->getAabb(hkTransform::getIdentity(), 0.0f, lb);
        // Compares all bytes of the boxes, the unused fourth components included.
        EXPECT_EQ(std::memcmp(&la, &lb, sizeof(la)), 0);

        // Has to run while the image exists, since the object lies in it.
        collideTypes().cleanupLoadedObject(loaded, "hkpStorageExtendedMeshShape");
        EXPECT_EQ(box->getReferenceCount(), boxRefs);
    }
    box->removeReference();
    sphere->removeReference();
}

// One stored triangles subpart goes into the embedded record.
TEST(CollideFinishHooksLoaded, SingleTrianglesSubpartIsEmbedded)
{
    ThreadMemoryScope tm;
    TriangleGrid a(3, 6);
    hkpStorageExtendedMeshShape live;
    live.addTrianglesSubpart(trianglesOf(a, nullptr, false));
    LoadedImage image;
    hkpStorageExtendedMeshShape* loaded = loadedStorageExtendedMesh(live, image);
    ASSERT_TRUE(finish(loaded, "hkpStorageExtendedMeshShape"));
    // The image held a separate record for the subpart; after finishing, the pointer leads into
    // the shape itself.
    EXPECT_EQ(loaded->m_trianglesSubparts, &loaded->m_embeddedTrianglesSubpart);
    expectSameRayHits(live, *loaded, 13);
    collideTypes().cleanupLoadedObject(loaded, "hkpStorageExtendedMeshShape");
}

// A height field with its triangle collection and tree loads as one graph and casts as saved.
TEST(CollideFinishHooksLoaded, HeightFieldGraphCastsAsSaved)
{
    ThreadMemoryScope tm;
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 9;
    ci.m_zRes = 7;
    ci.m_scale = hkVector4(1.5f, 2.0f, 1.0f);
    // One height per grid point: 9 times 7 is 63, the number passed to the field.
    std::vector<float> heights(9 * 7);
    Random rnd(7);
    for (float& h : heights) {
        h = rnd.uniform(0, 1);
    }
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), int(heights.size()));
    hkpTriSampledHeightFieldCollection collection(&field, 0.0f);
    hkpTriSampledHeightFieldBvTreeShape tree(&collection, true);

    LoadedImage image;
    auto* lf = image.object(field);
    image.detach(lf->m_storage);
    auto* lc = image.object(collection);
    LoadedImage::clearTable(static_cast<const hkpShapeContainer*>(lc));
    // Links the copies to one another. Without this and the tree's child below, the loaded tree
    // would cast against the live objects and the comparison would prove nothing.
    lc->m_heightfield = lf;
    auto* lt = image.object(tree);
    LoadedImage::clearTable(&lt->m_childContainer);
    lt->m_childContainer.m_childShape = lc;
    // Finished from the inside out: the field, then the collection that reads it, then the tree
    // that reads the collection.
    ASSERT_TRUE(finish(lf, "hkpStorageSampledHeightFieldShape"));
    ASSERT_TRUE(finish(lc, "hkpTriSampledHeightFieldCollection"));
    ASSERT_TRUE(finish(lt, "hkpTriSampledHeightFieldBvTreeShape"));
    EXPECT_EQ(lf->getType(), HK_SHAPE_SAMPLED_HEIGHT_FIELD);
    EXPECT_EQ(lc->getType(), HK_SHAPE_COLLECTION);
    EXPECT_EQ(lt->getType(), HK_SHAPE_BV_TREE);
    EXPECT_EQ(lt->getContainer()->getNumChildShapes(), collection.getNumChildShapes());
    expectSameRayHits(tree, *lt, 14);
    hkArray<hkpShapeKey> keysA, keysB;
    hkAabb box;
    box.m_min = hkVector4(2, -1, 1);
    box.m_max = hkVector4(6, 3, 4);
    tree.queryAabb(box, keysA);
    lt->queryAabb(box, keysB);
    // Stops the test when the sizes differ, because the byte comparison after it would then read
    // past the shorter array. That comparison also requires the keys to come in the same order.
    ASSERT_EQ(keysA.getSize(), keysB.getSize());
    EXPECT_EQ(std::memcmp(keysA.begin(), keysB.begin(), sizeof(hkpShapeKey) * size_t(keysA.getSize())), 0);
}

// The MOPP shape's copies of the code's offset and bytes are taken from the code again.
TEST(CollideFinishHooksLoaded, MoppShapeCopiesFromItsCode)
{
    ThreadMemoryScope tm;
    hkpMoppCode code;
    code.m_info.m_offset.set(-1, -2, -3, 256.0f);
    uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    // Puts the code's array over local bytes that it does not own, so the address can be compared
    // later.
    new (&code.m_data) hkArray<uint8_t>(bytes, 6, 6);
    hkpSphereShape sphere(1.0f);
    const hkpShape* children[] = {&sphere};
    hkpListShape list(children, 1);
    hkpMoppBvTreeShape live(&list, &code);

    LoadedImage image;
    auto* loaded = image.object(live);
    LoadedImage::clearTable(&loaded->m_child);
    // The copies get wrong values on purpose, so right ones afterwards can have come only from the
    // code.
    loaded->m_codeInfoCopy.set(9, 9, 9, 9);
    loaded->m_moppData = nullptr;
    loaded->m_moppDataSize = 77;
    ASSERT_TRUE(finish(loaded, "hkpMoppBvTreeShape"));
    EXPECT_EQ(loaded->getType(), HK_SHAPE_MOPP);
    // The shape shares the code's bytes and does not copy them, so the code has to outlive the
    // shape.
    EXPECT_EQ(loaded->m_moppData, bytes);
    EXPECT_EQ(loaded->m_moppDataSize, 6u);
    EXPECT_EQ(loaded->m_codeInfoCopy.v[3], 256.0f);
    EXPECT_EQ(loaded->m_codeInfoCopy.v[1], -2.0f);
    EXPECT_EQ(loaded->getShapeCollection(), &list);
    EXPECT_EQ(loaded->m_child.getChildShape(0, nullptr), &list);
    EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(&live));

    loaded->m_code = nullptr;
    // Runs the check alone, without finishing. A shape without its code has nothing to take the
    // copies from and is refused.
    EXPECT_EQ(hkpCollideFinishHooks::checkLoadedObject("hkpMoppBvTreeShape", loaded), HK_FAILURE);
    // Replaces the header over the local bytes before the code is destroyed.
    new (&code.m_data) hkArray<uint8_t>();
}

// Objects without buffers of their own come out of the finish byte for byte as the objects they
// were saved from, all their tables included (the filters have five), and the type infos hold
// the same primary tables.
TEST(CollideFinishHooksLoaded, SimpleObjectsFinishToTheirSavedBytes)
{
    ThreadMemoryScope tm;
    hkpSphereShape sphere(0.5f);
    hkpBoxShape box(hkVector4(1, 2, 3), 0.05f);
    hkpCapsuleShape capsule(hkVector4(0, 0, 0), hkVector4(0, 2, 0), 0.3f);
    hkpCylinderShape cylinder(hkVector4(0, 0, 0), hkVector4(1, 2, 0), 0.4f, 0.05f);
    hkpTriangleShape triangle(0.0f);
    triangle.m_vertexB = hkVector4(1, 0, 0);
    triangle.m_vertexC = hkVector4(0, 0, 1);
    hkAabb planeBox;
    planeBox.m_min = hkVector4(-5, -5, -5);
    planeBox.m_max = hkVector4(5, 5, 5);
    hkpPlaneShape plane(hkVector4(0, 1, 0, -1), planeBox);
    hkVector4 spheres[3] = {hkVector4(0, 0, 0, 1), hkVector4(1, 0, 0, 0.5f), hkVector4(0, 1, 0, 0.25f)};
    hkpMultiSphereShape multi(spheres, 3);
    hkpConvexTranslateShape translate(&box, hkVector4(1, 1, 1));
    hkpConvexTransformShape transform(&box, Random(3).transform(2.0f));
    hkpTransformShape wrapper(&sphere, Random(4).transform(2.0f));
    hkpBvShape bv(&sphere, &box);
    hkpGroupFilter group;
    group.disableCollisionsBetween(3, 5);
    hkpNullCollisionFilter nullFilter;
    hkpDefaultConvexListFilter convexListFilter;
    using Parts = std::vector<const void*>;
    // Each cast moves the address to one base of the filter, where a further table pointer lies.
    // With the primary table these four make five.
    auto filterParts = [](const hkpCollisionFilter& f) {
        return Parts{static_cast<const hkpCollidableCollidableFilter*>(&f),
                     static_cast<const hkpShapeCollectionFilter*>(&f),
                     static_cast<const hkpRayShapeCollectionFilter*>(&f), static_cast<const hkpRayCollidableFilter*>(&f)};
    };
    struct Case {
        const char* name;
        const hkReferencedObject* live;
        size_t size;
        Parts parts; // further table pointers, as offsets from the live object
    } cases[] = {
        {"hkpSphereShape", &sphere, sizeof(sphere), {}},
        {"hkpBoxShape", &box, sizeof(box), {}},
        {"hkpCapsuleShape", &capsule, sizeof(capsule), {}},
        {"hkpCylinderShape", &cylinder, sizeof(cylinder), {}},
        {"hkpTriangleShape", &triangle, sizeof(triangle), {}},
        {"hkpPlaneShape", &plane, sizeof(plane), {}},
        {"hkpMultiSphereShape", &multi, sizeof(multi), {}},
        {"hkpConvexTranslateShape", &translate, sizeof(translate), {&translate.m_childShape}},
        {"hkpConvexTransformShape", &transform, sizeof(transform), {&transform.m_childShape}},
        {"hkpTransformShape", &wrapper, sizeof(wrapper), {&wrapper.m_childShape}},
        {"hkpBvShape", &bv, sizeof(bv), {&bv.m_childShape}},
        {"hkpGroupFilter", &group, sizeof(group), filterParts(group)},
        {"hkpNullCollisionFilter", &nullFilter, sizeof(nullFilter), filterParts(nullFilter)},
        {"hkpDefaultConvexListFilter", &convexListFilter, sizeof(convexListFilter), {}},
    };
    // A negative value stands for not measured. The cylinder case has to measure it again, which
    // the expectation after the loop confirms.
    hkpCylinderShape::s_roundingOffset = -1.0f; // the first loaded cylinder measures it again
    for (const Case& c : cases) {
        LoadedImage image;
        auto* bytes = static_cast<unsigned char*>(image.allocate(c.size));
        // Copied by size and not through LoadedImage::object, because the case list keeps just a
        // base pointer and the concrete type is no longer known.
        std::memcpy(bytes, static_cast<const void*>(c.live), c.size);
        LoadedImage::clearTable(bytes);
        for (const void* part : c.parts) {
            // The parts are addresses in the live object. Their distance from its start gives the
            // same place in the copy.
            LoadedImage::clearTable(bytes + (static_cast<const char*>(part) - reinterpret_cast<const char*>(c.live)));
        }
        auto* object = reinterpret_cast<hkReferencedObject*>(bytes);
        object->referenceCount = 5;
        // Filters are not shapes, so the cast gives null and they keep their own type field. The
        // address difference covers a shape base that does not lie at the start.
        if (const auto* shape = dynamic_cast<const hkpShape*>(c.live)) {
            reinterpret_cast<hkpShape*>(bytes + (reinterpret_cast<const char*>(shape) -
                                                 reinterpret_cast<const char*>(c.live)))
                ->m_type = HK_SHAPE_INVALID;
        }
        ASSERT_TRUE(finish(bytes, c.name)) << c.name;
        // The copy began as the bytes of live with the tables, count and shape type spoiled. Full
        // equality therefore means that all of these were restored and nothing else was changed.
        EXPECT_EQ(std::memcmp(bytes, static_cast<const void*>(c.live), c.size), 0) << c.name;
        EXPECT_EQ(hkBuiltinClasses::getTypeInfo(c.name)->getVtable(), hkVtableOf(c.live)) << c.name;
        collideTypes().cleanupLoadedObject(bytes, c.name);
    }
    EXPECT_GE(hkpCylinderShape::s_roundingOffset, 0.0f);
}

// The remaining covered classes: the type infos hold the tables of normal objects.
TEST(CollideFinishHooksLoaded, TableGettersMatchNormalObjects)
{
    ThreadMemoryScope tm;
    hkpSphereShape sphere(1.0f);
    const hkpConvexShape* convex[] = {&sphere};
    const hkpShape* shapes[] = {&sphere};
    hkpListShape list(shapes, 1);
    hkpConvexListShape convexList(convex, 1);
    hkpSimpleMeshShape simple(0.0f);
    hkpMeshShape mesh;
    hkpFastMeshShape fast;
    hkpExtendedMeshShape extended;
    // Nested types are registered under flat names, so this one appears as
    // hkpStorageExtendedMeshShapeMeshSubpartStorage in the list below.
    hkpStorageExtendedMeshShape::MeshSubpartStorage meshStorage;
    hkpStorageExtendedMeshShape::ShapeSubpartStorage shapeStorage;
    hkpStorageMeshShape::SubpartStorage subpartStorage;
    hkpConvexPieceStreamData stream;
    hkpCollisionFilterList filters;
    hkpSingleShapeContainer single(&sphere);
    hkpConvexVerticesConnectivity connectivity;
    hkVector4 v[4] = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1)};
    hkArray<hkVector4> planes;
    // Four vertices, each 16 bytes after the last, which is the size of hkVector4. No plane
    // equations are given.
    hkpConvexVerticesShape vertices(hkStridedVertices(&v[0].v[0], 4, 16), planes);
    struct Case {
        const char* name;
        const void* live;
    } cases[] = {{"hkpConvexListShape", &convexList},
                 {"hkpSimpleMeshShape", &simple},
                 {"hkpMeshShape", &mesh},
                 {"hkpFastMeshShape", &fast},
                 {"hkpExtendedMeshShape", &extended},
                 {"hkpStorageExtendedMeshShapeMeshSubpartStorage", &meshStorage},
                 {"hkpStorageExtendedMeshShapeShapeSubpartStorage", &shapeStorage},
                 {"hkpStorageMeshShapeSubpartStorage", &subpartStorage},
                 {"hkpConvexPieceStreamData", &stream},
                 {"hkpCollisionFilterList", &filters},
                 {"hkpSingleShapeContainer", &single},
                 {"hkpConvexVerticesShape", &vertices},
                 {"hkpConvexVerticesConnectivity", &connectivity}};
    for (const Case& c : cases) {
        const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->getVtable(), hkVtableOf(c.live)) << c.name;
        // Finishing a null object must do nothing for these classes too.
        info->finishLoadedObject(nullptr);
    }
}

// Loaded objects whose counts or indices name storage that is not there are refused before
// anything is written.
TEST(CollideFinishHooksLoaded, MalformedObjectsAreRefused)
{
    ThreadMemoryScope tm;
    TriangleGrid a(3, 8);
    GridMaterials ma(a);
    hkpMeshShapeSubpart pa = a.subpart(false);
    ma.apply(pa, a, false);
    hkpStorageMeshShape mesh;
    mesh.addSubpart(pa);
    hkpStorageExtendedMeshShape extended;
    extended.addTrianglesSubpart(trianglesOf(a, &ma, false));
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 4;
    ci.m_zRes = 4;
    std::vector<float> heights(16, 0.5f);
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 16);
    hkVector4 v[5] = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1),
                      hkVector4(1, 1, 1)};
    hkArray<hkVector4> planes;
    hkpConvexVerticesShape vertices(hkStridedVertices(&v[0].v[0], 5, 16), planes);
    hkpConvexVerticesConnectivity connectivity;
    const int face[] = {0, 1, 4};
    connectivity.addFace(face, 3);
    hkpSphereShape sphere(1.0f);

    struct Case {
        const char* what;
        // A plain function pointer, so the builders cannot capture anything and get the live
        // objects through lives. Each one damages a fresh copy and names the class to finish it
        // as.
        void (*build)(LoadedImage&, void*& object, const char*& name, const void* const* lives);
    };
    // The builders use fixed positions in this array, so its order must not change. The entries
    // are untyped, and each cast has to name the exact type stored at its position.
    const void* lives[] = {&mesh, &extended, &field, &vertices, &connectivity, &sphere};
    const Case cases[] = {
        {"index past the vertices",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             // With vertices numbered from 0, the count itself is the first index past the end.
             m->m_storage[0]->m_indices32[4] = uint32_t(m->m_subparts[0].m_numVertices);
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"fewer vertices stored than counted",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             // One more than is stored, so the last vertex would be read from beyond the array.
             m->m_subparts[0].m_numVertices += 1;
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"more triangles than stored indices",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             m->m_subparts[0].m_numTriangles += 1;
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"storage count differs from subpart count",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             // The mesh keeps its one subpart but has no storage block left to rebuild that
             // subpart's pointers from.
             new (&m->m_storage) hkArray<hkpStorageMeshShape::SubpartStorage*>();
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"material index past the materials",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             // There are two materials, so 0 and 1 are valid and 2 is the first value past them.
             m->m_storage[0]->m_materialIndices[3] = 2;
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"flip of a mesh subpart other than 0 or 1",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             m->m_subparts[0].m_flipAlternateTriangles = 1000;
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"flip of a negative mesh subpart",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             m->m_subparts[0].m_flipAlternateTriangles = -1;
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"flip of an extended triangles subpart other than 0 or 1",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageExtendedMesh(*static_cast<const hkpStorageExtendedMeshShape*>(l[1]), img);
             m->m_trianglesSubparts[0].m_flipAlternateTriangles = 100;
             o = m;
             n = "hkpStorageExtendedMeshShape";
         }},
        {"subpart bits of 0",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             m->m_numBitsForSubpartIndex = 0;
             o = m;
             n = "hkpStorageMeshShape";
         }},
        {"plain mesh triangles without buffers",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageMesh(*static_cast<const hkpStorageMeshShape*>(l[0]), img);
             o = m;
             // The object itself is unchanged; the class name makes the difference. A plain mesh
             // has no storage from which to rebuild the cleared buffer pointers, so its triangles
             // cannot be read.
             n = "hkpMeshShape";
         }},
        {"extended index past the vertices",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageExtendedMesh(*static_cast<const hkpStorageExtendedMeshShape*>(l[1]), img);
             m->m_meshstorage[0]->m_indices32[0] = 1000;
             o = m;
             n = "hkpStorageExtendedMeshShape";
         }},
        {"extended subpart record of the wrong kind",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageExtendedMesh(*static_cast<const hkpStorageExtendedMeshShape*>(l[1]), img);
             // The record still lies in the triangles list while its type says it holds shapes.
             m->m_trianglesSubparts[0].m_type = hkpExtendedMeshShapeSubpart::SUBPART_SHAPE;
             o = m;
             n = "hkpStorageExtendedMeshShape";
         }},
        {"extended subpart count without records",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* m = loadedStorageExtendedMesh(*static_cast<const hkpStorageExtendedMeshShape*>(l[1]), img);
             // The live shape has no shapes subparts, so the copied list is null and the count now
             // promises a record that does not exist.
             m->m_numShapesSubparts = 1;
             o = m;
             n = "hkpStorageExtendedMeshShape";
         }},
        {"fewer heights than xRes times zRes",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* f = img.object(*static_cast<const hkpStorageSampledHeightFieldShape*>(l[2]));
             img.detach(f->m_storage);
             // 4 times 5 asks for 20 heights, and 16 are stored.
             f->m_zRes = 5;
             o = f;
             n = "hkpStorageSampledHeightFieldShape";
         }},
        {"height-field triangle flip neither false nor true",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* f = img.object(*static_cast<const hkpStorageSampledHeightFieldShape*>(l[2]));
             img.detach(f->m_storage);
             const uint8_t six = 6;
             // Copied as a byte because an assignment would turn 6 into true, and the bad value
             // would be lost.
             std::memcpy(static_cast<void*>(&f->m_triangleFlip), &six, 1);
             o = f;
             n = "hkpStorageSampledHeightFieldShape";
         }},
        {"height-field resolution out of range",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* f = img.object(*static_cast<const hkpStorageSampledHeightFieldShape*>(l[2]));
             img.detach(f->m_storage);
             // Both are negative because -4 times -4 is 16, the stored number of heights. A check
             // of the product alone would accept this field.
             f->m_xRes = -4;
             f->m_zRes = -4;
             o = f;
             n = "hkpStorageSampledHeightFieldShape";
         }},
        {"vertex blocks not matching the vertex count",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* s = img.object(*static_cast<const hkpConvexVerticesShape*>(l[3]));
             img.detach(s->m_rotatedVertices);
             img.detach(s->m_planeEquations);
             // The 5 vertices fill two blocks of four, which have room for 8; 9 vertices would
             // need a third.
             s->m_numVertices = 9;
             o = s;
             n = "hkpConvexVerticesShape";
         }},
        {"face vertex past the shape's vertices",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* s = img.object(*static_cast<const hkpConvexVerticesShape*>(l[3]));
             img.detach(s->m_rotatedVertices);
             img.detach(s->m_planeEquations);
             auto* c = img.object(*static_cast<const hkpConvexVerticesConnectivity*>(l[4]));
             img.detach(c->m_vertexIndices);
             img.detach(c->m_numVerticesPerFace);
             // The face was 0, 1, 4 in a shape of 5 vertices, so 5 is the first number out of
             // range. The connectivity still agrees with itself; the mistake shows only against
             // the shape that uses it.
             c->m_vertexIndices[2] = 5;
             s->m_connectivity = c;
             o = s;
             n = "hkpConvexVerticesShape";
         }},
        {"face counts not summing to the indices",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             auto* c = img.object(*static_cast<const hkpConvexVerticesConnectivity*>(l[4]));
             img.detach(c->m_vertexIndices);
             img.detach(c->m_numVerticesPerFace);
             // The single face has 3 stored indices and now claims 4.
             c->m_numVerticesPerFace[0] = 4;
             o = c;
             n = "hkpConvexVerticesConnectivity";
         }},
        {"convex list with a missing child",
         [](LoadedImage& img, void*& o, const char*& n, const void* const* l) {
             const hkpConvexShape* child[] = {static_cast<const hkpSphereShape*>(l[5])};
             // The live list is local and is gone when the builder returns. The copy stays usable
             // because its child array is moved into the image first.
             hkpConvexListShape live(child, 1);
             auto* s = img.object(live);
             LoadedImage::clearTable(static_cast<const hkpShapeContainer*>(s));
             img.detach(s->m_childShapes);
             s->m_childShapes[0] = nullptr;
             o = s;
             n = "hkpConvexListShape";
         }},
        {"tree without its collection",
         [](LoadedImage& img, void*& o, const char*& n, const void*const*) {
             // A zeroed block with no live original, so the child container is as empty as the
             // rest.
             auto* t = static_cast<hkpTriSampledHeightFieldBvTreeShape*>(img.allocate(sizeof(hkpTriSampledHeightFieldBvTreeShape)));
             o = t;
             n = "hkpTriSampledHeightFieldBvTreeShape";
         }},
    };
    for (const Case& c : cases) {
        LoadedImage image;
        void* object = nullptr;
        const char* name = nullptr;
        c.build(image, object, name, lives);
        // Copies the first 64 bytes, which allocate guarantees for small objects too. They start
        // with the primary table pointer, which finishing would fill in.
        std::vector<unsigned char> before(static_cast<unsigned char*>(object),
                                          static_cast<unsigned char*>(object) + 64);
        EXPECT_FALSE(finish(object, name)) << c.what;
        // The object was spoiled before the copy was taken, so a difference here means that the
        // refusal came after a write.
        EXPECT_EQ(std::memcmp(before.data(), object, before.size()), 0) << c.what;
    }
}
