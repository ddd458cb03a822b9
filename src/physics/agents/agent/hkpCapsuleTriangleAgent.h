#pragma once
// A capsule (body A) against a single two-sided triangle (body B): up to three contact points in
// collide, so a capsule resting on a triangle stays stable; one (the nearest) from the queries.
// The triangle's edge cache is computed once, at creation; a degenerate triangle gets the null
// agent, and the statics report nothing for it.
#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"

class hkpTriangleShape;

class hkpCapsuleTriangleAgent : public hkpIterativeLinearCastAgent {
public:
    using TriangleEdgeCache = hkpCollideTriangleUtil::TriangleEdgeCache;

    hkpCapsuleTriangleAgent(hkpContactMgr* mgr, const hkpTriangleShape* triangle);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent for the reversed pair (triangle as body A).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    // The three points of the pair in world space with the caller's cache (edgeMode: nonzero as
    // in collide, zero as in the queries).
    static void calcContactPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                  const TriangleEdgeCache& cache, int edgeMode, hkContactPoint* points);
    // The point getClosestPoints reports: 1 and point written, or 0.
    static int calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                const TriangleEdgeCache& cache, hkContactPoint& point);
    // Both register the swapped record for (triangle, capsule), then the normal one: with the
    // stream tables (through the bridge; the standard list's), and the agent tables only.
    static void registerAgent(hkpCollisionDispatcher* dispatcher);
    static void registerAgent2(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    hkContactPointId m_contactPointIds[3];
    TriangleEdgeCache m_triangleCache;

private:
    static void penetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                             const TriangleEdgeCache& cache, hkpCdBodyPairCollector& collector);
    static void closestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                              const TriangleEdgeCache& cache, hkpCdPointCollector& collector);
};
