#include "physics/agents/agent/hkpSphereTriangleAgent.h"

#include "physics/collide/shape/hkpSphereShape.h"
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

// The shape's vertices in the order the agent's own cache is built in: the best-conditioned
// corner at v1 (a long thin triangle keeps its precision whatever order the shape lists).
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

// The triangle's cache for a static query, in the agent's order; false for a degenerate
// triangle.
bool staticCache(const hkpTriangleShape* t, TriangleBarycentricCache& cache)
{
    const CacheVertices cv(t);
    if (isDegenerateTriangle(cv.v)) {
        return false;
    }
    initTriangleBarycentricCache(cv.v, cache);
    return true;
}
} // namespace

void hkpPrimitiveAgentUtil::triangleWorldVertices(const hkpCdBody& body, const hkpTriangleShape* t, hkVector4* out)
{
    out[0] = toWorld(body, t->m_vertexA);
    out[1] = toWorld(body, t->m_vertexB);
    out[2] = toWorld(body, t->m_vertexC);
}

int hkpPrimitiveAgentUtil::sphereTrianglePoint(const hkVector4& centre, float sphereRadius,
                                               const hkVector4* vertices, float triangleRadius,
                                               const TriangleBarycentricCache& cache, float tolerance,
                                               hkContactPoint& point)
{
    TrianglePointResult r;
    const int where = closestPointOnTriangle(centre, vertices, cache, r);
    const float rSum = sphereRadius + triangleRadius;
    if (!(r.m_distance < rSum + tolerance)) {
        return 0;
    }
    r.m_direction.v[3] = 0.0f;
    point.m_position.setAddMul4(centre, r.m_direction, triangleRadius - r.m_distance);
    point.m_separatingNormal = r.m_direction;
    point.m_separatingNormal.v[3] = r.m_distance - rSum;
    return where == HK_TRIANGLE_FACE ? 1 : 2;
}

hkpSphereTriangleAgent::hkpSphereTriangleAgent(hkpContactMgr* mgr, const hkpTriangleShape* triangle)
    : hkpIterativeLinearCastAgent(mgr)
{
    initTriangleBarycentricCache(CacheVertices(triangle).v, m_triangleCache);
}

hkpCollisionAgent* hkpSphereTriangleAgent::create(const hkpCdBody&, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    const hkpTriangleShape* t = triangleOf(bodyB);
    if (isDegenerateTriangle(ShapeVertices(t).v)) {
        return hkpNullAgent::getNullAgent();
    }
    return hkCreateObject<hkpSphereTriangleAgent>(mgr, t);
}

hkpCollisionAgent* hkpSphereTriangleAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody&,
                                                         const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    const hkpTriangleShape* t = triangleOf(bodyA);
    if (isDegenerateTriangle(ShapeVertices(t).v)) {
        return hkpNullAgent::getNullAgent();
    }
    return hkCreateObject<hkpSymmetricAgentLinearCast<hkpSphereTriangleAgent>>(mgr, t);
}

int hkpSphereTriangleAgent::calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input,
                                             const TriangleBarycentricCache& cache, hkContactPoint& point)
{
    return closestPoint(bodyA, bodyB, input, cache, 0, point);
}

int hkpSphereTriangleAgent::closestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpCollisionAgentInput& input, const TriangleBarycentricCache& cache,
                                         int rotation, hkContactPoint& point)
{
    const hkpTriangleShape* t = triangleOf(bodyB);
    hkVector4 shapeOrder[3], v[3];
    triangleWorldVertices(bodyB, t, shapeOrder);
    rotateTriangle(shapeOrder, rotation, v);
    const float rs = static_cast<const hkpConvexShape*>(bodyA.m_shape)->getRadius();
    return sphereTrianglePoint(transformOf(bodyA).m_translation, rs, v, t->getRadius(), cache, input.m_tolerance,
                               point);
}

void hkpSphereTriangleAgent::penetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                          const TriangleBarycentricCache& cache, hkpCdBodyPairCollector& collector)
{
    const hkpTriangleShape* t = triangleOf(bodyB);
    hkVector4 local;
    hkVector4::inverseTransformPoint(transformOf(bodyB), transformOf(bodyA).m_translation, local);
    TrianglePointResult r;
    closestPointOnTriangle(local, CacheVertices(t).v, cache, r);
    const float rs = static_cast<const hkpConvexShape*>(bodyA.m_shape)->getRadius();
    if (r.m_distance < rs + t->getRadius()) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpSphereTriangleAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtSphereTri");
    TriangleBarycentricCache cache;
    if (staticCache(triangleOf(bodyB), cache)) {
        penetrations(bodyA, bodyB, cache, collector);
    }
}

void hkpSphereTriangleAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput& input,
                                                    hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtSphereTri");
    TriangleBarycentricCache cache;
    hkpCdPoint p{{}, &bodyA, &bodyB};
    const hkpTriangleShape* t = triangleOf(bodyB);
    if (staticCache(t, cache) && closestPoint(bodyA, bodyB, input, cache, CacheVertices(t).rotation, p.m_contact)) {
        collector.addCdPoint(p);
    }
}

void hkpSphereTriangleAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtSphereTri");
    penetrations(bodyA, bodyB, m_triangleCache, collector);
}

void hkpSphereTriangleAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtSphereTri");
    hkpCdPoint p{{}, &bodyA, &bodyB};
    if (closestPoint(bodyA, bodyB, input, m_triangleCache, CacheVertices(triangleOf(bodyB)).rotation, p.m_contact)) {
        collector.addCdPoint(p);
    }
}

void hkpSphereTriangleAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtSphereTri");
    hkContactPoint point;
    const int rotation = CacheVertices(triangleOf(bodyB)).rotation;
    const bool inRange = closestPoint(bodyA, bodyB, input, m_triangleCache, rotation, point) != 0;
    updateSlot(inRange, m_contactPointId, point, bodyA, bodyB, input, output, m_contactMgr);
}

void hkpSphereTriangleAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    removeSlots(&m_contactPointId, 1, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpSphereTriangleAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpSphereTriangleAgent>(dispatcher, HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, true);
}

void hkpSphereTriangleAgent::registerAgent2(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpSphereTriangleAgent>(dispatcher, HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, false);
}
