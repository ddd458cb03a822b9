#pragma once
// Contact points and the records queries report them in.
//
// A contact point lies on body B's surface (B's shape grown by its convex radius); the normal's
// xyz is the unit direction from B towards A and its w the signed distance between the grown
// surfaces (negative when they overlap). Linear-cast results carry the hit fraction in w.
#include <cstdint>

#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkpCdBody.h"

class hkpConvexShape;
class hkTransform;

using hkContactPointId = uint16_t;
constexpr hkContactPointId HK_INVALID_CONTACT_POINT = 0xFFFF;

class alignas(16) hkContactPoint {
public:
    hkVector4 m_position;
    hkVector4 m_separatingNormal;

    const hkVector4& getPosition() const { return m_position; }
    const hkVector4& getNormal() const { return m_separatingNormal; }
    float getDistance() const { return m_separatingNormal.v[3]; }
    void setDistance(float d) { m_separatingNormal.v[3] = d; }
    void setPositionNormalAndDistance(const hkVector4& p, const hkVector4& n, float d)
    {
        m_position = p;
        m_separatingNormal = n;
        m_separatingNormal.v[3] = d;
    }
};

// A point found between two bodies (either may be a child body).
struct hkpCdPoint {
    hkContactPoint m_contact;
    const hkpCdBody* m_cdBodyA;
    const hkpCdBody* m_cdBodyB;
};

struct hkpRootCdPoint {
    hkContactPoint m_contact;
    const hkpCollidable* m_rootCollidableA = nullptr;
    uint32_t m_shapeKeyA = 0xFFFFFFFFu;
    const hkpCollidable* m_rootCollidableB = nullptr;
    uint32_t m_shapeKeyB = 0xFFFFFFFFu;
};

struct alignas(16) hkpProcessCdPoint {
    hkContactPoint m_contact;
    hkContactPointId m_contactPointId;
};

// The root of a body chain: follow parent to the end.
inline const hkpCollidable* hkpGetRootCollidable(const hkpCdBody* body)
{
    while (body->m_parent) {
        body = body->m_parent;
    }
    return static_cast<const hkpCollidable*>(body);
}

// Names a convex pair's closest features by vertex ids (12 bytes, kept inside stream entries).
struct hkpGskVertexCache {
    uint16_t m_vertexIds[4];  // the numVerticesA ids of A, then the numVerticesB ids of B
    uint8_t m_numVerticesA;
    uint8_t m_numVerticesB;
    uint8_t m_maxVertices;    // low nibble: A's limit, high nibble: B's
    uint8_t m_gskFlags;

    // The starting features of a pair (the convex solver's module): A's and B's vertex 0
    // refined once by support; for a triangle B, A's vertex furthest from it on the side of A's
    // vertex 0 against the whole triangle (an extruded triangle takes the generic form).
    void init(const hkpConvexShape* shapeA, const hkpConvexShape* shapeB, const hkTransform& bInA);
    void initTriangle(const hkpConvexShape* shapeA, const hkpConvexShape* triangleB, const hkTransform& bInA);
};
static_assert(sizeof(hkpGskVertexCache) == 12, "vertex cache record");

// Exchanges the roles of A and B in a cache.
void flipGskVertexCache(hkpGskVertexCache& cache);
