#pragma once
// Small fixtures of the narrow-phase tests: a body on a transform, and an agent that treats body
// A as a sphere (its shape's radius) and body B as the ground plane z = 0.
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/collide/shape/hkpSphereShape.h"

namespace agents_test {

inline hkTransform translation(float x, float y, float z)
{
    hkTransform t;
    t.setIdentity();
    t.m_translation.set(x, y, z, 0);
    return t;
}

// The sphere's closest point to the plane through B's origin (z up): on the plane below the
// centre, normal up.
inline bool spherePlanePoint(const hkpCdBody& a, const hkpCdBody& b, hkContactPoint& out)
{
    const hkTransform& t = *static_cast<const hkTransform*>(a.m_motion);
    const float planeZ = static_cast<const hkTransform*>(b.m_motion)->m_translation.v[2];
    const float r = static_cast<const hkpConvexShape*>(a.m_shape)->getRadius();
    const hkVector4& p = t.m_translation;
    out.m_position.set(p.v[0], p.v[1], planeZ, 0.0f);
    out.m_separatingNormal.set(0, 0, 1, p.v[2] - r - planeZ);
    return true;
}

class SpherePlaneAgent : public hkpIterativeLinearCastAgent {
public:
    SpherePlaneAgent() : hkpIterativeLinearCastAgent(nullptr) {}
    void getPenetrations(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& c) override
    {
        staticGetPenetrations(a, b, input, c);
    }
    void getClosestPoints(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& c) override
    {
        ++closestCalls;
        staticGetClosestPoints(a, b, input, c);
    }
    void collide(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&,
                 hkpProcessCollisionOutput&) override
    {
    }
    void cleanup(hkpConstraintOwner&) override {}

    static void staticGetPenetrations(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput&,
                                      hkpCdBodyPairCollector& c)
    {
        hkContactPoint p;
        if (spherePlanePoint(a, b, p) && p.getDistance() < 0.0f) {
            c.addCdBodyPair(a, b);
        }
    }
    static void staticGetClosestPoints(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                                       hkpCdPointCollector& c)
    {
        hkpCdPoint p{{}, &a, &b};
        if (spherePlanePoint(a, b, p.m_contact) && p.m_contact.getDistance() < input.m_tolerance) {
            c.addCdPoint(p);
        }
    }
    int closestCalls = 0;
};

// Records every point reported to it.
class AllPointsCollector : public hkpCdPointCollector {
public:
    void addCdPoint(const hkpCdPoint& p) override { points.push_back(p); }
    std::vector<hkpCdPoint> points;
};

} // namespace agents_test
