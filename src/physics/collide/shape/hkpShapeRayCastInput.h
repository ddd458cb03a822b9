#pragma once
// Ray-cast records: the ray, the output that always describes the closest hit found so far with
// the key path to it, and the collector that receives every hit leaf.
#include <cstdint>

#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkpCdBody.h"

class hkpRayShapeCollectionFilter;

using hkpShapeKey = uint32_t;
constexpr hkpShapeKey HK_INVALID_SHAPE_KEY = 0xFFFFFFFFu;

struct alignas(16) hkpShapeRayCastInput {
    hkVector4 m_from;
    hkVector4 m_to;
    uint32_t m_filterInfo = 0;
    const hkpRayShapeCollectionFilter* m_rayShapeCollectionFilter = nullptr;
};

struct alignas(16) hkpShapeRayCastOutput {
    enum : int { MAX_HIERARCHY_DEPTH = 8 };

    hkVector4 m_normal;
    float m_hitFraction;
    int32_t m_extraInfo;
    uint32_t m_pad[2];
    hkpShapeKey m_shapeKeys[MAX_HIERARCHY_DEPTH];
    int32_t m_shapeKeyIndex;

    hkpShapeRayCastOutput() { reset(); }
    // Limit 1, no extra info, empty key path, root level.
    void reset(float hitFraction = 1.0f)
    {
        m_normal.setZero4();
        m_hitFraction = hitFraction;
        m_extraInfo = -1;
        m_pad[0] = m_pad[1] = 0;
        m_shapeKeys[0] = HK_INVALID_SHAPE_KEY;
        m_shapeKeyIndex = 0;
    }
    bool hasHit() const { return m_hitFraction < 1.0f; }

    // A leaf that reports a hit ends the key path at the current level. A level past the last
    // key slot is not written (paths deeper than the record holds lose their tail).
    void setKeyAtCurrentLevel(hkpShapeKey key)
    {
        if (m_shapeKeyIndex >= 0 && m_shapeKeyIndex < MAX_HIERARCHY_DEPTH) {
            m_shapeKeys[m_shapeKeyIndex] = key;
        }
    }
};

class hkpRayHitCollector {
public:
    virtual void addRayHit(const hkpCdBody& leafBody, const hkpShapeRayCastOutput& hit) = 0;
    virtual ~hkpRayHitCollector() = default;

    float m_earlyOutHitFraction = 1.0f;
};
