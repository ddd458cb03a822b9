/*
 * Holds the shared parts under the agents: collectors that keep the nearest reported point, the
 * flip of a vertex cache, the null agent and the iterative cast. Both collectors lower
 * m_earlyOutDistance as they accept points, so a query can skip work that cannot beat them. Both
 * cast forms run the same template and differ only in where closest points come from.
 */
#include "physics/agents/agent/hkpCollisionAgent.h"

#include <utility>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"

void hkpClosestCdPointCollector::addCdPoint(const hkpCdPoint& point)
{
    if (hasHit() && !(point.m_contact.getDistance() < m_hitPoint.m_contact.getDistance())) {
        return; // equal or farther: the first report is kept
    }
    m_hitPoint.m_contact = point.m_contact;
    // Root collidables and keys are copied instead of the body pointers, so the result does not
    // depend on a child body outliving the query.
    m_hitPoint.m_rootCollidableA = hkpGetRootCollidable(point.m_cdBodyA);
    m_hitPoint.m_shapeKeyA = point.m_cdBodyA->m_shapeKey;
    m_hitPoint.m_rootCollidableB = hkpGetRootCollidable(point.m_cdBodyB);
    m_hitPoint.m_shapeKeyB = point.m_cdBodyB->m_shapeKey;
    m_earlyOutDistance = point.m_contact.getDistance();
}

void hkpSimpleClosestContactCollector::addCdPoint(const hkpCdPoint& point)
{
    if (m_hasHit && !(point.m_contact.getDistance() < m_hitPoint.getDistance())) {
        return;
    }
    m_hasHit = true;
    m_hitPoint = point.m_contact;
    m_earlyOutDistance = point.m_contact.getDistance();
}

// The ids are exchanged in place, without keeping each side's order. For 1+2 ids, [a, b0, b1]
// becomes [b1, b0, a]. For 2+2, the end swap gives [b1, a1, b0, a0] and the middle swap then gives
// [b1, b0, a1, a0]. The limits swap nibbles: 0x13 becomes 0x31.
void flipGskVertexCache(hkpGskVertexCache& c)
{
    c.m_maxVertices = uint8_t((c.m_maxVertices >> 4) | (c.m_maxVertices << 4));
    const int nA = c.m_numVerticesA;
    const int nB = c.m_numVerticesB;
    std::swap(c.m_numVerticesA, c.m_numVerticesB);
    const int last = nA + nB - 1;
    if (last > 0 && last < 4) {
        std::swap(c.m_vertexIds[0], c.m_vertexIds[last]);
    }
    if ((nA & nB) == 2) {
        std::swap(c.m_vertexIds[1], c.m_vertexIds[2]);
    }
}

hkpNullAgent* hkpNullAgent::getNullAgent()
{
    // Lives for the program's lifetime; memSizeAndFlags 0: never counted or freed.
    static hkpNullAgent instance;
    return &instance;
}

hkpCollisionAgent* hkpNullAgent::createNullAgent(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                                 hkpContactMgr*)
{
    return getNullAgent();
}

void hkpIterativeLinearCastAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpLinearCastCollisionInput& input,
                                             hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    hkpIterativeLinearCast(bodyA, bodyB, input, castCollector, startCollector, true,
                           [this, &bodyB](const hkpCdBody& a, const hkpCollisionAgentInput& in, hkpCdPointCollector& c) {
                               getClosestPoints(a, bodyB, in, c);
                           });
}

void hkpIterativeLinearCastAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpLinearCastCollisionInput& input,
                                                   hkpCdPointCollector& castCollector,
                                                   hkpCdPointCollector* startCollector)
{
    // Looked up once, before the cast, by the two shape types in A, B order; each iteration then
    // calls through the pointer.
    const hkpCollisionAgent::GetClosestPointsFunc closestPoints =
        input.getDispatcher()->getGetClosestPointsFunc(bodyA.m_shape->getType(), bodyB.m_shape->getType());
    hkpIterativeLinearCast(bodyA, bodyB, input, castCollector, startCollector, false,
                           [closestPoints, &bodyB](const hkpCdBody& a, const hkpCollisionAgentInput& in,
                                                   hkpCdPointCollector& c) { closestPoints(a, bodyB, in, c); });
}
