#include "physics/agents/agent/hkpMapPointsToSubShapeContactMgr.h"

#include <algorithm>

#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeType.h"

namespace {
// A body replaced by the convex-list child its vertices lie on.
struct MappedBody {
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    hkpCdBody child;
    const hkpCdBody* body = nullptr;

    // False when the ids name more than one child.
    bool map(const hkpCdBody& original, const uint16_t* ids, int numIds)
    {
        body = &original;
        if (original.m_shape->getType() != HK_SHAPE_CONVEX_LIST || numIds <= 0) {
            return true;
        }
        const int index = ids[0] >> 8;
        for (int i = 1; i < numIds; ++i) {
            if ((ids[i] >> 8) != index) {
                return false;
            }
        }
        const hkpShapeContainer* container = original.m_shape->getContainer();
        child.m_shape = container->getChildShape(hkpShapeKey(index), buffer);
        child.m_shapeKey = hkpShapeKey(index);
        child.m_motion = original.m_motion;
        child.m_parent = &original;
        body = &child;
        return true;
    }
};

// Maps both bodies by the cache's ids (A's first, then B's); false on a mismatch.
bool mapBodies(const hkpCdBody& a, const hkpCdBody& b, const hkpGskVertexCache* cache, MappedBody& ma, MappedBody& mb)
{
    if (!cache) {
        ma.body = &a;
        mb.body = &b;
        return true;
    }
    const int nA = std::min<int>(cache->m_numVerticesA, 4);
    const int nB = std::min<int>(cache->m_numVerticesB, 4 - nA);
    return ma.map(a, cache->m_vertexIds, nA) && mb.map(b, cache->m_vertexIds + nA, nB);
}
} // namespace

hkContactPointId hkpMapPointsToSubShapeContactMgr::addContactPoint(const hkpCdBody& a, const hkpCdBody& b,
                                                                   const hkpProcessCollisionInput& input,
                                                                   hkpProcessCollisionOutput& output,
                                                                   const hkpGskVertexCache* cache,
                                                                   hkContactPoint& point)
{
    MappedBody ma, mb;
    if (!mapBodies(a, b, cache, ma, mb)) {
        m_subShapeMismatch = 1;
        return HK_INVALID_CONTACT_POINT;
    }
    return m_wrappedContactMgr->addContactPoint(*ma.body, *mb.body, input, output, cache, point);
}

int hkpMapPointsToSubShapeContactMgr::addToi(const hkpCdBody& a, const hkpCdBody& b,
                                             const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output,
                                             float toi, hkContactPoint& point, const hkpGskVertexCache* cache,
                                             float& projectedVelocity, hkpContactPointProperties& propertiesOut)
{
    MappedBody ma, mb;
    if (!mapBodies(a, b, cache, ma, mb)) {
        m_subShapeMismatch = 1;
        return 1;
    }
    return m_wrappedContactMgr->addToi(*ma.body, *mb.body, input, output, toi, point, cache, projectedVelocity,
                                       propertiesOut);
}

void hkpProcessCollisionOutputBackup::take(const hkpProcessCollisionOutput& output)
{
    m_firstFreeContactPoint = output.m_firstFreeContactPoint;
    m_toi = output.m_toi;
    if (const hkpPendingContacts* p = output.m_potentialContacts) {
        m_numPending = p->getNumPending();
        m_numReferences = p->getNumReferences();
        std::copy(p->m_pendingPoints, p->m_pendingPoints + m_numPending, m_pendingPoints);
        std::copy(p->m_referencePoints, p->m_referencePoints + m_numReferences, m_referencePoints);
    }
}

void hkpProcessCollisionOutputBackup::restore(const hkpCdBody&, const hkpCdBody&, hkpProcessCollisionOutput& output,
                                              hkpContactMgr* contactMgr) const
{
    if (m_toi.m_time != output.m_toi.m_time) {
        contactMgr->removeToi(output.m_constraintOwner, output.m_toi.m_properties);
        output.m_toi = m_toi;
    }
    output.m_firstFreeContactPoint = m_firstFreeContactPoint;
    if (hkpPendingContacts* p = output.m_potentialContacts) {
        std::copy(m_pendingPoints, m_pendingPoints + m_numPending, p->m_pendingPoints);
        std::copy(m_referencePoints, m_referencePoints + m_numReferences, p->m_referencePoints);
        p->m_pendingEnd = p->m_pendingPoints + m_numPending;
        p->m_referenceEnd = p->m_referencePoints + m_numReferences;
    }
}
