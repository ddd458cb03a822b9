#pragma once
// A sphere (body A) against a single two-sided triangle (body B): one contact point. The
// triangle's barycentric cache is computed once, at creation; a degenerate triangle (zero area
// or a zero-length edge) gets the null agent, and the statics report nothing for it.
#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"

class hkpTriangleShape;

class hkpSphereTriangleAgent : public hkpIterativeLinearCastAgent {
public:
    using TriangleBarycentricCache = hkpCollideTriangleUtil::TriangleBarycentricCache;

    hkpSphereTriangleAgent(hkpContactMgr* mgr, const hkpTriangleShape* triangle);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent for the reversed pair (triangle as body A).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    // The point of the pair with the caller's cache (built from vertexA, vertexB, vertexC in
    // this order): 0 none within the tolerance (point untouched), 1 over the face, 2 at an edge
    // or vertex.
    static int calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                const TriangleBarycentricCache& cache, hkContactPoint& point);
    // Both register the swapped record for (triangle, sphere), then the normal one: with the
    // stream tables (through the bridge), and the agent tables only (the standard list's).
    static void registerAgent(hkpCollisionDispatcher* dispatcher);
    static void registerAgent2(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    hkContactPointId m_contactPointId = HK_INVALID_CONTACT_POINT;
    // Built from the shape's vertices rotated by selectBarycentricRotation (the corner facing the
    // longest edge at v1); every query takes the triangle's world vertices in the same order.
    TriangleBarycentricCache m_triangleCache;

private:
    // The agent's own cache is built with the triangle's vertices rotated by
    // selectBarycentricRotation of its shape vertices; these take the world vertices the same way.
    static void penetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const TriangleBarycentricCache& cache,
                             hkpCdBodyPairCollector& collector);
    static int closestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                            const TriangleBarycentricCache& cache, int rotation, hkContactPoint& point);
};

namespace hkpPrimitiveAgentUtil {
// A sphere (world centre, radius) against a triangle (world vertices, radius, cache): the point
// when the distance is below the tolerance. Returns 0 (none), 1 (face) or 2 (edge or vertex).
int sphereTrianglePoint(const hkVector4& centre, float sphereRadius, const hkVector4* worldVertices,
                        float triangleRadius, const hkpCollideTriangleUtil::TriangleBarycentricCache& cache,
                        float tolerance, hkContactPoint& point);
// The triangle's vertices in world space (w = 0).
void triangleWorldVertices(const hkpCdBody& body, const hkpTriangleShape* triangle, hkVector4* out);
} // namespace hkpPrimitiveAgentUtil
