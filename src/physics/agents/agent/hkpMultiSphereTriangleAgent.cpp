#include "physics/agents/agent/hkpMultiSphereTriangleAgent.h"

#include "physics/agents/agent/hkpSphereTriangleAgent.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using namespace hkpPrimitiveAgentUtil;
using namespace hkpCollideTriangleUtil;

namespace {
const hkpTriangleShape* triangleOf(const hkpCdBody& body)
{
    return static_cast<const hkpTriangleShape*>(body.m_shape);
}

struct ShapeVertices {
    hkVector4 v[3];
    explicit ShapeVertices(const hkpTriangleShape* t) : v{t->m_vertexA, t->m_vertexB, t->m_vertexC} {}
};

// The shape's vertices in the order the cache is built in: the best-conditioned corner at v1 (a
// long thin triangle keeps its precision whatever order the shape lists).
struct CacheVertices {
    hkVector4 v[3];
    int rotation;
    explicit CacheVertices(const hkpTriangleShape* t)
    {
        const ShapeVertices sv(t);
        rotation = selectBarycentricRotation(sv.v);
        rotateTriangle(sv.v, rotation, v);
    }
};

bool staticCache(const hkpTriangleShape* t, TriangleBarycentricCache& cache)
{
    const CacheVertices sv(t);
    if (isDegenerateTriangle(sv.v)) {
        return false;
    }
    initTriangleBarycentricCache(sv.v, cache);
    return true;
}

// The spheres in world space (radius in w) and the triangle's world vertices.
struct WorldPair {
    hkVector4 spheres[hkpMultiSphereTriangleAgent::MAX_SPHERES];
    int numSpheres;
    hkVector4 v[3];
    float triangleRadius;
    WorldPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
    {
        const auto* ms = static_cast<const hkpMultiSphereShape*>(bodyA.m_shape);
        // A count outside 0..8 (a corrupted shape) is clamped to the slots there are.
        numSpheres = ms->m_numSpheres < 0 ? 0
                                          : (ms->m_numSpheres > hkpMultiSphereTriangleAgent::MAX_SPHERES
                                                 ? hkpMultiSphereTriangleAgent::MAX_SPHERES
                                                 : ms->m_numSpheres);
        for (int i = 0; i < numSpheres; ++i) {
            spheres[i] = toWorld(bodyA, ms->m_spheres[i]);
            spheres[i].v[3] = ms->m_spheres[i].v[3];
        }
        const hkpTriangleShape* t = triangleOf(bodyB);
        hkVector4 shapeOrder[3];
        triangleWorldVertices(bodyB, t, shapeOrder);
        rotateTriangle(shapeOrder, CacheVertices(t).rotation, v);
        triangleRadius = t->getRadius();
    }
    int point(int i, const TriangleBarycentricCache& cache, float tolerance, hkContactPoint& out) const
    {
        hkVector4 centre = spheres[i];
        centre.v[3] = 0.0f;
        return sphereTrianglePoint(centre, spheres[i].v[3], v, triangleRadius, cache, tolerance, out);
    }
};
} // namespace

hkpMultiSphereTriangleAgent::hkpMultiSphereTriangleAgent(hkpContactMgr* mgr, const hkpTriangleShape* triangle)
    : hkpIterativeLinearCastAgent(mgr)
{
    initTriangleBarycentricCache(CacheVertices(triangle).v, m_triangleCache);
    for (hkContactPointId& id : m_contactPointIds) {
        id = HK_INVALID_CONTACT_POINT;
    }
}

hkpCollisionAgent* hkpMultiSphereTriangleAgent::create(const hkpCdBody&, const hkpCdBody& bodyB,
                                                       const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    const hkpTriangleShape* t = triangleOf(bodyB);
    if (isDegenerateTriangle(ShapeVertices(t).v)) {
        return hkpNullAgent::getNullAgent();
    }
    return hkCreateObject<hkpMultiSphereTriangleAgent>(mgr, t);
}

hkpCollisionAgent* hkpMultiSphereTriangleAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody&,
                                                              const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    const hkpTriangleShape* t = triangleOf(bodyA);
    if (isDegenerateTriangle(ShapeVertices(t).v)) {
        return hkpNullAgent::getNullAgent();
    }
    return hkCreateObject<hkpSymmetricAgentLinearCast<hkpMultiSphereTriangleAgent>>(mgr, t);
}

void hkpMultiSphereTriangleAgent::penetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const TriangleBarycentricCache& cache,
                                               hkpCdBodyPairCollector& collector)
{
    const WorldPair w(bodyA, bodyB);
    for (int i = 0; i < w.numSpheres; ++i) {
        hkContactPoint p;
        if (w.point(i, cache, 0.0f, p)) {
            collector.addCdBodyPair(bodyA, bodyB);
            return;
        }
    }
}

void hkpMultiSphereTriangleAgent::closestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput& input,
                                                const TriangleBarycentricCache& cache, hkpCdPointCollector& collector)
{
    const WorldPair w(bodyA, bodyB);
    for (int i = 0; i < w.numSpheres; ++i) {
        hkpCdPoint p{{}, &bodyA, &bodyB};
        if (w.point(i, cache, input.m_tolerance, p.m_contact)) {
            collector.addCdPoint(p);
        }
    }
}

void hkpMultiSphereTriangleAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                        const hkpCollisionAgentInput&,
                                                        hkpCdBodyPairCollector& collector)
{
    TriangleBarycentricCache cache;
    if (staticCache(triangleOf(bodyB), cache)) {
        penetrations(bodyA, bodyB, cache, collector);
    }
}

void hkpMultiSphereTriangleAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                         const hkpCollisionAgentInput& input,
                                                         hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtMultiSphereTriangle");
    TriangleBarycentricCache cache;
    if (staticCache(triangleOf(bodyB), cache)) {
        closestPoints(bodyA, bodyB, input, cache, collector);
    }
}

void hkpMultiSphereTriangleAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    penetrations(bodyA, bodyB, m_triangleCache, collector);
}

void hkpMultiSphereTriangleAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput& input,
                                                   hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtMultiSphereTriangle");
    closestPoints(bodyA, bodyB, input, m_triangleCache, collector);
}

void hkpMultiSphereTriangleAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                          const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtMultiSphereTri");
    const WorldPair w(bodyA, bodyB);
    for (int i = 0; i < MAX_SPHERES; ++i) {
        hkContactPoint p;
        const bool inRange = i < w.numSpheres && w.point(i, m_triangleCache, input.m_tolerance, p) != 0;
        updateSlot(inRange, m_contactPointIds[i], p, bodyA, bodyB, input, output, m_contactMgr);
    }
}

void hkpMultiSphereTriangleAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    removeSlots(m_contactPointIds, MAX_SPHERES, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpMultiSphereTriangleAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpMultiSphereTriangleAgent>(dispatcher, HK_SHAPE_MULTI_SPHERE, HK_SHAPE_TRIANGLE, true);
}
