/*
 * Finds contacts between a capsule, body A, and a triangle, body B, with the help of edge data
 * computed once per triangle. An agent builds that data in its constructor and reuses it for each
 * step and query, while the static queries build it on the stack for a single call. Both ways end
 * in calcContactPoints, which moves the shapes into world space and fills three points. Degenerate
 * triangles are turned away before the data is built: creation hands out the null agent, and
 * static queries report nothing.
 */
#include "physics/agents/agent/hkpCapsuleTriangleAgent.h"

#include "physics/agents/primitive/hkpCollideCapsuleUtil.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using namespace hkpPrimitiveAgentUtil;
using namespace hkpCollideTriangleUtil;

namespace {
// Does no type check, so callers must pass the body that holds the triangle: B in the normal
// order, A in createSwapped.
const hkpTriangleShape* triangleOf(const hkpCdBody& body)
{
    return static_cast<const hkpTriangleShape*>(body.m_shape);
}

// Copies the three vertices, in the shape's own space, into one array as the triangle helpers
// expect. It is often used as a temporary, so a pointer to v is good only until the call it is
// passed to returns.
struct ShapeVertices {
    hkVector4 v[3];
    explicit ShapeVertices(const hkpTriangleShape* t) : v{t->m_vertexA, t->m_vertexB, t->m_vertexC} {}
};

// The triangle's cache for a static query; false for a degenerate triangle.
bool staticCache(const hkpTriangleShape* t, TriangleEdgeCache& cache)
{
    const ShapeVertices sv(t);
    if (isDegenerateTriangle(sv.v)) {
        return false;
    }
    initTriangleEdgeCache(sv.v, cache);
    return true;
}
} // namespace

// The triangle must not be degenerate; create and createSwapped check this first, as the
// constructor does not. The edge data is computed only here, so it would go stale if the shape's
// vertices changed during the agent's life.
hkpCapsuleTriangleAgent::hkpCapsuleTriangleAgent(hkpContactMgr* mgr, const hkpTriangleShape* triangle)
    : hkpIterativeLinearCastAgent(mgr)
{
    for (hkContactPointId& id : m_contactPointIds) {
        id = HK_INVALID_CONTACT_POINT;
    }
    initTriangleEdgeCache(ShapeVertices(triangle).v, m_triangleCache);
}

hkpCollisionAgent* hkpCapsuleTriangleAgent::create(const hkpCdBody&, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    const hkpTriangleShape* t = triangleOf(bodyB);
    if (isDegenerateTriangle(ShapeVertices(t).v)) {
        // A degenerate triangle gets the null agent instead of a failure, so the caller still has
        // an agent to hold.
        return hkpNullAgent::getNullAgent();
    }
    return hkCreateObject<hkpCapsuleTriangleAgent>(mgr, t);
}

hkpCollisionAgent* hkpCapsuleTriangleAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody&,
                                                          const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    // In this order the triangle is body A. The symmetric wrapper exchanges the bodies later, but
    // the constructor needs the triangle now, so it is taken from A directly.
    const hkpTriangleShape* t = triangleOf(bodyA);
    if (isDegenerateTriangle(ShapeVertices(t).v)) {
        return hkpNullAgent::getNullAgent();
    }
    return hkCreateObject<hkpSymmetricAgentLinearCast<hkpCapsuleTriangleAgent>>(mgr, t);
}

// Shared by the stepping path and the queries. collide passes edgeMode 1 and reads all three
// points; the queries pass 0 and read only points 0 and 1.
void hkpCapsuleTriangleAgent::calcContactPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput& input, const TriangleEdgeCache& cache,
                                                int edgeMode, hkContactPoint* points)
{
    const auto* capsule = static_cast<const hkpCapsuleShape*>(bodyA.m_shape);
    const hkpTriangleShape* t = triangleOf(bodyB);
    const hkVector4 seg[2] = {toWorld(bodyA, capsule->m_vertexA), toWorld(bodyA, capsule->m_vertexB)};
    // The vertices are passed in world space, although the cache was built from the shape's own
    // space. Their order A, B, C must match the order used in ShapeVertices, or the cached edge
    // data would belong to other edges.
    const hkVector4 v[3] = {toWorld(bodyB, t->m_vertexA), toWorld(bodyB, t->m_vertexB), toWorld(bodyB, t->m_vertexC)};
    for (int i = 0; i < 3; ++i) {
        points[i].m_position.setZero4();
        // Zero is only a starting value here, not an out-of-range mark like the tolerance preset
        // of the capsule pair: a distance of 0 passes the test against a positive tolerance.
        points[i].m_separatingNormal.setZero4();
    }
    hkpCollideCapsuleUtil::capsuleTriangleClosestPoints(seg, capsule->getRadius(), v, t->getRadius(), cache,
                                                        input.m_tolerance, edgeMode, points);
}

// Returns 1 when point was written and 0 when nothing is in range, which is the reverse of the
// capsule pair's calcClosestPoint. On 0 the caller's point is left as it was.
int hkpCapsuleTriangleAgent::calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, const TriangleEdgeCache& cache,
                                              hkContactPoint& point)
{
    hkContactPoint points[3];
    calcContactPoints(bodyA, bodyB, input, cache, 0, points);
    // The nearer of points 0 and 1; equal distances take point 1.
    const hkContactPoint& c = points[1].getDistance() > points[0].getDistance() ? points[0] : points[1];
    // Written as a negated "less than", so a distance equal to the tolerance is rejected, and so
    // is one that is not a number. With distances 0.02 and 0.05 and a tolerance of 0.1, point 0 is
    // returned.
    if (!(c.getDistance() < input.m_tolerance)) {
        return 0;
    }
    point = c;
    return 1;
}

void hkpCapsuleTriangleAgent::penetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, const TriangleEdgeCache& cache,
                                           hkpCdBodyPairCollector& collector)
{
    hkContactPoint points[3];
    calcContactPoints(bodyA, bodyB, input, cache, 0, points);
    // A negative distance means overlap, so shapes that exactly touch at 0 are not reported. The
    // pair is added at most once, even when both points overlap.
    if (points[0].getDistance() < 0.0f || points[1].getDistance() < 0.0f) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpCapsuleTriangleAgent::closestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, const TriangleEdgeCache& cache,
                                            hkpCdPointCollector& collector)
{
    hkpCdPoint p{{}, &bodyA, &bodyB};
    if (calcClosestPoint(bodyA, bodyB, input, cache, p.m_contact)) {
        collector.addCdPoint(p);
    }
}

void hkpCapsuleTriangleAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput& input,
                                                    hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtCapsTriangle");
    TriangleEdgeCache cache;
    // The cache is filled only when staticCache returns true, so it must not be read otherwise.
    if (staticCache(triangleOf(bodyB), cache)) {
        penetrations(bodyA, bodyB, input, cache, collector);
    }
}

void hkpCapsuleTriangleAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                     const hkpCollisionAgentInput& input,
                                                     hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtCapsTriangle");
    TriangleEdgeCache cache;
    if (staticCache(triangleOf(bodyB), cache)) {
        closestPoints(bodyA, bodyB, input, cache, collector);
    }
}

void hkpCapsuleTriangleAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtCapsTriangle");
    // Calls the shared helper with the agent's own cache; going through the static form would
    // repeat the degeneracy test and rebuild the edge data on each query.
    penetrations(bodyA, bodyB, input, m_triangleCache, collector);
}

void hkpCapsuleTriangleAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtCapsTriangle");
    closestPoints(bodyA, bodyB, input, m_triangleCache, collector);
}

void hkpCapsuleTriangleAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtCapsuleTri");
    hkContactPoint points[3];
    calcContactPoints(bodyA, bodyB, input, m_triangleCache, 1, points);
    // All three slots are updated each step, in range or not, and point k stays tied to id k.
    for (int k = 0; k < 3; ++k) {
        const bool inRange = points[k].getDistance() < input.m_tolerance;
        updateSlot(inRange, m_contactPointIds[k], points[k], bodyA, bodyB, input, output, m_contactMgr);
    }
}

void hkpCapsuleTriangleAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The ids live in this object, so their contact points are removed before it is deleted.
    removeSlots(m_contactPointIds, 3, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpCapsuleTriangleAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpCapsuleTriangleAgent>(dispatcher, HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE, true);
}

// Registers the same class and shape pair as registerAgent, with only the last argument changed; a
// change to the pair belongs in both.
void hkpCapsuleTriangleAgent::registerAgent2(hkpCollisionDispatcher* dispatcher)
{
    registerPair<hkpCapsuleTriangleAgent>(dispatcher, HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE, false);
}
