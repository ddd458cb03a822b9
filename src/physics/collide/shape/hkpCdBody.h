#pragma once
// The records that name a shape inside a body: a chain of bodies from a leaf child up to the
// world object's collidable, and the collidable with its broadphase entry and cached box.
#include <cstdint>

#include "physics/collide/shape/hkAabb.h"

class hkpShape;

// An object's entry in the broadphase; the broadphase writes id, the owner never reads it.
struct hkpBroadPhaseHandle {
    uint32_t m_id = 0;
};

struct hkpTypedBroadPhaseHandle : hkpBroadPhaseHandle {
    int8_t m_type = 0;
    int8_t m_ownerOffset = 0; // byte distance from the handle to its owner
    uint16_t m_objectQualityType = 0;
    uint32_t m_collisionFilterInfo = 0;
};

struct hkpCollidableBoundingVolumeData {
    uint32_t m_min[3] = {0, 0, 0};
    uint8_t m_expansionMin[3] = {0, 0, 0};
    uint8_t m_expansionShift = 0;
    uint32_t m_max[3] = {0, 0, 0};
    uint8_t m_expansionMax[3] = {0, 0, 0};
    uint8_t m_padding = 0;
    uint16_t m_numChildShapeAabbs = 0;
    hkAabbUint32* m_childShapeAabbs = nullptr;
};

struct hkpCdBody {
    const hkpShape* m_shape = nullptr;
    uint32_t m_shapeKey = 0xFFFFFFFFu;
    // Points at the body's motion state; its first 48 bytes are the body's rotation.
    const void* m_motion = nullptr;
    const hkpCdBody* m_parent = nullptr;

    hkpCdBody() = default;
    hkpCdBody(const hkpShape* shape, const void* motion) : m_shape(shape), m_motion(motion) {}
};

struct hkpCollidable : hkpCdBody {
    enum ForceCollideOntoPpuReasons : uint8_t {
        FORCE_PPU_USER_REQUEST = 1,
        FORCE_PPU_SHAPE_REQUEST = 2,
        FORCE_PPU_MODIFIER_REQUEST = 4,
    };
    int8_t m_ownerOffset = 0;
    uint8_t m_forceCollideOntoPpu = 0;
    uint16_t m_shapeSizeOnSpu = 0;
    hkpTypedBroadPhaseHandle m_broadPhaseHandle;
    hkpCollidableBoundingVolumeData m_boundingVolumeData;
    float m_allowedPenetrationDepth = 0.0f;
};
