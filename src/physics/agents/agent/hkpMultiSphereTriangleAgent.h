#pragma once
// A multi-sphere shape (body A, up to eight spheres) against a single two-sided triangle (body
// B): one contact point per sphere, each in its own id slot, in sphere order. The triangle's
// barycentric cache is computed once, at creation; a degenerate triangle gets the null agent,
// and the statics report nothing for it.
#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"

class hkpTriangleShape;

class hkpMultiSphereTriangleAgent : public hkpIterativeLinearCastAgent {
public:
    using TriangleBarycentricCache = hkpCollideTriangleUtil::TriangleBarycentricCache;
    enum : int { MAX_SPHERES = 8 };

    hkpMultiSphereTriangleAgent(hkpContactMgr* mgr, const hkpTriangleShape* triangle);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent for the reversed pair (triangle as body A).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    // Built from the shape's vertices rotated by selectBarycentricRotation (the corner facing the
    // longest edge at v1); every query takes the triangle's world vertices in the same order.
    TriangleBarycentricCache m_triangleCache;
    hkContactPointId m_contactPointIds[MAX_SPHERES];

private:
    static void penetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const TriangleBarycentricCache& cache,
                             hkpCdBodyPairCollector& collector);
    static void closestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                              const TriangleBarycentricCache& cache, hkpCdPointCollector& collector);
};
