#pragma once
// The persistent contact manifold of a box pair: up to 8 feature pairs (a vertex against a face, or an edge
// against an edge) with the contact-point ids they hold, plus the last reference normal. 64 bytes without pointers:
// stream entries keep the record as it stands.
//
// Feature ids. Vertices and edges are named by sign bits: bit 7 set means x negative, bit 6 y, bit 5 z.
//   featureA 0..2:  face of A normal to A's axis; featureB = B's vertex, bit 3 = face on A's negative side.
//   featureA 4..6:  face of B normal to B's axis (value - 4); featureB = A's vertex, bit 3 = face on B's negative
//                   side.
//   featureA >= 16: edge of A (start vertex signs, bit 4, its axis in bits 3..0; it starts on the positive end of
//                   its axis); featureB = edge of B (start vertex signs, its axis; it starts on the negative end).
#include <cstddef>
#include <cstdint>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/base/math/hkVector4.h"

struct hkpBoxFeaturePair {
    uint8_t m_featureA;
    uint8_t m_featureB;
    hkContactPointId m_contactPointId;

    // The same feature pair: both feature bytes equal (the id is not compared).
    bool sameFeatures(const hkpBoxFeaturePair& o) const
    {
        return m_featureA == o.m_featureA && m_featureB == o.m_featureB;
    }
};
static_assert(sizeof(hkpBoxFeaturePair) == 4, "box feature pair record");

struct alignas(16) hkpBoxPairManifold {
    enum : int { MAX_POINTS = 8 };

    hkpBoxFeaturePair m_points[MAX_POINTS]{}; // entries 0..numPoints-1 are valid
    uint8_t m_numFacePoints = 0; // valid entries whose featureA names a face (0..6)
    uint8_t m_numPoints = 0;
    uint8_t m_isComplete = 0; // the face-face manifold is closed
    uint8_t m_hasReferenceNormal = 0; // packedReferenceNormal holds a normal
    uint32_t m_packedReferenceNormal = 0; // referenceNormal in B's frame, a byte per lane (x lowest)
    uint8_t m_reserved[8]{};
    hkVector4 m_referenceNormal{0, 0, 0, 0}; // normal of the last feature pair found, A's frame

    // Empties the manifold (every id 0; hasReferenceNormal is kept).
    void init();
    // The valid entries, last to first.
    bool findFeaturePair(const hkpBoxFeaturePair& pair) const;
    // Appends the pair (its id included); -1 when present or full. numFacePoints is the caller's.
    int addPoint(const hkpBoxFeaturePair& pair);
    // Moves the last valid entry into i; clears isComplete. numFacePoints is the caller's.
    int removePoint(int i);
    // Sets isComplete when every box edge the entries touch is touched twice (axisBitA and axisBitB: 0x80, 0x40 or 0x20
    // naming each box's dominant axis, whose face edges only count).
    void updateCompleteness(int axisBitA, int axisBitB);

    // The packed reference normal unpacked: (byte - 128) x 0.00859375 per lane.
    hkVector4 unpackReferenceNormal() const;

    static bool isFaceFeature(int featureA) { return featureA <= 6; }
};
static_assert(sizeof(hkpBoxPairManifold) == 64 && alignof(hkpBoxPairManifold) == 16, "box pair manifold record");
static_assert(offsetof(hkpBoxPairManifold, m_numFacePoints) == 32 && offsetof(hkpBoxPairManifold, m_numPoints) == 33 &&
                  offsetof(hkpBoxPairManifold, m_isComplete) == 34 &&
                  offsetof(hkpBoxPairManifold, m_hasReferenceNormal) == 35 &&
                  offsetof(hkpBoxPairManifold, m_packedReferenceNormal) == 36 &&
                  offsetof(hkpBoxPairManifold, m_referenceNormal) == 48,
              "box pair manifold offsets");

// Operations on feature ids.
namespace hkpBoxFeatureIds {
// -1 when bit 3 (negative face side) is set, else 1.
inline float faceSideSign(int id)
{
    return (id & 8) ? -1.0f : 1.0f;
}
// The signs (+-1, +-1, +-1, 0) of the vertex named by bits 7..5.
inline hkVector4 vertexSigns(int id)
{
    return hkVector4((id & 0x80) ? -1.0f : 1.0f, (id & 0x40) ? -1.0f : 1.0f, (id & 0x20) ? -1.0f : 1.0f, 0.0f);
}
// Sign bits of direction (a lane below 0 sets its bit), or 8 for a negative side.
inline int makeVertexId(const hkVector4& direction, float side)
{
    return (direction.v[0] < 0.0f ? 0x80 : 0) | (direction.v[1] < 0.0f ? 0x40 : 0) |
           (direction.v[2] < 0.0f ? 0x20 : 0) | (side < 0.0f ? 8 : 0);
}
// The bit of an axis in ids (0x80, 0x40, 0x20).
inline int axisBit(int axis)
{
    return 0x80 >> axis;
}
// The largest of x, y, z: y beats x unless x is strictly larger, z wins only when strictly larger.
inline int dominantAxis(const hkVector4& v)
{
    int best = v.v[0] > v.v[1] ? 0 : 1;
    if (v.v[2] > v.v[best]) {
        best = 2;
    }
    return best;
}
} // namespace hkpBoxFeatureIds
