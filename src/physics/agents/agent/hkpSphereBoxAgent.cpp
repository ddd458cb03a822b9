#include "physics/agents/agent/hkpSphereBoxAgent.h"

#include <cmath>

#include "physics/collide/shape/hkpBoxShape.h"

using namespace hkpPrimitiveAgentUtil;

namespace {
float signOf(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}
} // namespace

bool hkpSphereBoxAgent::calcPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, float tolerance,
                                  hkContactPoint& point)
{
    const auto* box = static_cast<const hkpBoxShape*>(bodyB.m_shape);
    const hkTransform& tB = transformOf(bodyB);
    const hkVector4& cs = transformOf(bodyA).m_translation;
    const float rs = static_cast<const hkpConvexShape*>(bodyA.m_shape)->getRadius();
    const float rSum = box->getRadius() + rs;
    const hkVector4& h = box->getHalfExtents();

    hkVector4 local;
    hkVector4::inverseTransformPoint(tB, cs, local);
    float a[3], q[3];
    bool outside = false;
    for (int k = 0; k < 3; ++k) {
        a[k] = std::fabs(local.v[k]);
        q[k] = a[k] < h.v[k] ? a[k] : h.v[k];
        outside = outside || q[k] < a[k];
    }

    hkVector4 n;
    float distance;
    hkVector4 v;
    float len = 0.0f;
    if (outside) {
        v.set((a[0] - q[0]) * signOf(local.v[0]), (a[1] - q[1]) * signOf(local.v[1]),
              (a[2] - q[2]) * signOf(local.v[2]), 0.0f);
        len = v.length3();
        // A gap whose square underflows is a centre on the face: the inside case below.
        outside = len > 0.0f;
    }
    if (outside) {
        distance = len - rSum;
        if (distance > tolerance) {
            return false;
        }
        v.mul4(1.0f / len);
        n.setRotatedDir(tB.m_rotation, v);
    } else {
        float e[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = a[k] - h.v[k];
        }
        int k;
        if (e[1] >= e[0]) {
            k = e[2] >= e[1] ? 2 : 1;
        } else {
            k = e[2] >= e[0] ? 2 : 0;
        }
        n = tB.m_rotation.getColumn(k);
        if (local.v[k] < 0.0f) {
            n.setNeg4(n);
        }
        distance = e[k] - rSum;
    }
    n.v[3] = 0.0f;
    point.m_position.setAddMul4(cs, n, -(distance + rs));
    point.m_separatingNormal = n;
    point.m_separatingNormal.v[3] = distance;
    return true;
}

hkpCollisionAgent* hkpSphereBoxAgent::create(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                             hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSphereBoxAgent>(mgr);
}

hkpCollisionAgent* hkpSphereBoxAgent::createSwapped(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                                    hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgentLinearCast<hkpSphereBoxAgent>>(mgr);
}

void hkpSphereBoxAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtSphereBox");
    const auto* box = static_cast<const hkpBoxShape*>(bodyB.m_shape);
    const hkTransform& tB = transformOf(bodyB);
    const hkVector4& cs = transformOf(bodyA).m_translation;
    const hkVector4& h = box->getHalfExtents();
    hkVector4 local;
    hkVector4::inverseTransformPoint(tB, cs, local);
    hkVector4 nearest;
    for (int k = 0; k < 3; ++k) {
        const float ak = std::fabs(local.v[k]);
        nearest.v[k] = (ak < h.v[k] ? ak : h.v[k]) * signOf(local.v[k]);
    }
    nearest.v[3] = 0.0f;
    hkVector4 world;
    hkVector4::transformPoint(tB, nearest, world);
    hkVector4 d;
    d.setSub4(world, cs);
    const float r = box->getRadius() + static_cast<const hkpConvexShape*>(bodyA.m_shape)->getRadius();
    if (d.lengthSquared3() < r * r) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpSphereBoxAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtSphereBox");
    hkpCdPoint p{{}, &bodyA, &bodyB};
    if (calcPoint(bodyA, bodyB, input.m_tolerance, p.m_contact)) {
        collector.addCdPoint(p);
    }
}

void hkpSphereBoxAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                        const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpSphereBoxAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpSphereBoxAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                                hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtSphereBox");
    hkContactPoint point;
    const bool inRange = calcPoint(bodyA, bodyB, input.m_tolerance, point);
    updateSlot(inRange, m_contactPointId, point, bodyA, bodyB, input, output, m_contactMgr);
}

void hkpSphereBoxAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    removeSlots(&m_contactPointId, 1, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpSphereBoxAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpSphereBoxAgent>(dispatcher, HK_SHAPE_SPHERE, HK_SHAPE_BOX, true);
}
