#pragma once
// The base of every collision shape, the sphere-representation base and the container interface
// through which compound shapes expose their children by key.
#include <cstdint>

#include "physics/base/math/hkTransform.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"
#include "physics/collide/shape/hkpShapeType.h"

class hkpShapeContainer;


class hkpCollisionDispatcher;

// What collision queries are given: for the coprocessor size query its first flag byte asks for
// the stricter child limit; filters read the shape-type hierarchy from the dispatcher.
struct hkpCollisionInput {
    uint8_t m_flags[4] = {0, 0, 0, 0};
    const hkpCollisionDispatcher* m_dispatcher = nullptr;
};

class hkpShape : public hkReferencedObject {
public:
    explicit hkpShape(hkpShapeType type) : m_userData(0), m_type(type) {}
    // Finishing constructor: the loader's finish step writes the type, which is not stored.
    explicit hkpShape(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    ~hkpShape() override = default;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_SHAPE; }
    hkpShapeType getType() const { return m_type; }

    // Largest dot(direction, p) over the shape; by default from the box under the identity.
    virtual float getMaximumProjection(const hkVector4& direction) const;
    virtual void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                      hkpRayHitCollector& collector) const = 0;
    virtual const hkpShapeContainer* getContainer() const { return nullptr; }
    // Size of the shape as copied to a coprocessor; -1 when it cannot be.
    virtual int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const;
    virtual void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const = 0;
    // True, with the output updated, only for a hit closer than output.m_hitFraction.
    virtual bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const = 0;

    uintptr_t m_userData;
    hkpShapeType m_type;
    // Explicit tail padding: derived members start after the whole 32 bytes, as the reflected
    // layout (and loaded objects) place them, not in the compiler's reusable tail.
    uint32_t m_shapeTailPad = 0;
};

// A shape that can describe itself by spheres (centre in xyz, radius in w).
class hkpSphereRepShape : public hkpShape {
public:
    explicit hkpSphereRepShape(hkpShapeType type) : hkpShape(type) {}
    explicit hkpSphereRepShape(hkFinishLoadedObjectFlag f) : hkpShape(f) {}
    virtual int getNumCollisionSpheres() const = 0;
    virtual const hkVector4* getCollisionSpheres(hkVector4* buffer) const = 0;
};

class hkpShapeContainer {
public:
    virtual ~hkpShapeContainer() = default;
    // Counts keys from the first to the end marker.
    virtual int getNumChildShapes() const;
    virtual hkpShapeKey getFirstKey() const = 0;
    virtual hkpShapeKey getNextKey(hkpShapeKey key) const = 0;
    virtual uint32_t getCollisionFilterInfo(hkpShapeKey key) const;
    // buffer: caller stack space for children built on the fly (CHILD_BUFFER_SIZE bytes).
    virtual const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const = 0;
    virtual bool isChildEnabled(hkpShapeKey key) const;
    virtual bool isWeldingEnabled() const;

    enum : int { CHILD_BUFFER_SIZE = 512 };
};

// A container of one child (key 0) that owns one reference of it.
class hkpSingleShapeContainer : public hkpShapeContainer {
public:
    explicit hkpSingleShapeContainer(const hkpShape* child);
    // Finishing constructor: the stored child pointer stays.
    explicit hkpSingleShapeContainer(hkFinishLoadedObjectFlag) {}
    ~hkpSingleShapeContainer() override;
    int getNumChildShapes() const override { return 1; }
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey, void*) const override { return m_childShape; }

    const hkpShape* m_childShape;
};

// a when b > a, otherwise b (b when equal or unordered).
inline float minReal(float a, float b)
{
    return b > a ? a : b;
}
