/*
 * Turns results computed for bodies (B, A) back into the caller's (A, B) order. Collide output is
 * corrected in place after the swapped call has written it, while query and cast results are
 * converted point by point in a collector that sits between the wrapped agent and the caller's
 * collector.
 */
#include "physics/agents/agent/hkpSymmetricAgent.h"

void hkpFlipCollideOutput(hkpProcessCollisionOutput& output, hkpProcessCdPoint* first, float toiTimeBefore)
{
    for (hkpProcessCdPoint* p = first; p < output.m_firstFreeContactPoint; ++p) {
        hkpFlipContactPoint(p->m_contact);
    }
    if (output.m_toi.m_time != toiTimeBefore) {
        hkVector4& n = output.m_toi.m_contactPoint.m_separatingNormal;
        n.set(-n.v[0], -n.v[1], -n.v[2], n.v[3]);
        flipGskVertexCache(output.m_toi.m_gskCache);
    }
}

void hkpSymmetricAgentFlipCollector::addCdPoint(const hkpCdPoint& point)
{
    hkpCdPoint p{point.m_contact, point.m_cdBodyB, point.m_cdBodyA};
    hkpFlipContactPoint(p.m_contact);
    m_target.addCdPoint(p);
    // The running query sees this wrapper and not the target, so the target's updated distance has
    // to be copied back after the point is passed on.
    m_earlyOutDistance = m_target.m_earlyOutDistance;
}

void hkpSymmetricAgentFlipCastCollector::addCdPoint(const hkpCdPoint& point)
{
    hkpCdPoint p{point.m_contact, point.m_cdBodyB, point.m_cdBodyA};
    const float fraction = p.m_contact.m_separatingNormal.v[3];
    // The swapped cast moved B along the negated path. With path (4, 0, 0) and fraction 0.25 that
    // is -1 in x, so adding a quarter of the path puts the point where A has moved to.
    p.m_contact.m_position.addMul4(fraction, m_path);
    hkVector4& n = p.m_contact.m_separatingNormal;
    n.set(-n.v[0], -n.v[1], -n.v[2], fraction);
    m_target.addCdPoint(p);
    m_earlyOutDistance = m_target.m_earlyOutDistance;
}

void hkpSymmetricAgentUtil::linearCast(hkpCollisionAgent::LinearCastFunc f, const hkpCdBody& a, const hkpCdBody& b,
                                       const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                       hkpCdPointCollector* startCollector)
{
    hkpLinearCastCollisionInput flipped = input;
    flipped.m_path.setNeg4(input.m_path);
    hkpSymmetricAgentFlipCastCollector castFlip(input.m_path, castCollector);
    if (startCollector) {
        hkpSymmetricAgentFlipCastCollector startFlip(input.m_path, *startCollector);
        f(b, a, flipped, castFlip, &startFlip);
    } else {
        f(b, a, flipped, castFlip, nullptr);
    }
}
