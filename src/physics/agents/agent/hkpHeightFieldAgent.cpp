/*
 * Collides a body described by spheres against a height field by moving the sphere centres into
 * the field's space and letting the field answer for the whole batch in one call. The per-step
 * path turns each answer into an update of that sphere's slot in m_contactPointIds, while the
 * static queries keep no state and report to a collector. Linear casts go sphere by sphere through
 * a forwarding collector that turns field hits into world-space cast points. Scratch vectors come
 * from the thread's stack area and live only for the enclosing scope.
 */
#include "physics/agents/agent/hkpHeightFieldAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"

using hkpPrimitiveAgentUtil::ScopedTimer;

namespace {
// m_motion is an untyped pointer, so this relies on the body's transform lying at the very start
// of whatever it points to.
const hkTransform& transformOf(const hkpCdBody& b)
{
    return *static_cast<const hkTransform*>(b.m_motion);
}

// A block of vectors on the thread's stack area for the scope.
struct StackVectors {
    hkVector4* v;
    // The one extra vector keeps the request above zero bytes when n is 0. Two of these in one
    // scope are released in reverse order of declaration, as a stack area needs.
    explicit StackVectors(int n)
    {
        v = static_cast<hkVector4*>(hkThreadMemory::getInstance().allocateStack((n + 1) * int(sizeof(hkVector4))));
    }
    ~StackVectors() { hkThreadMemory::getInstance().deallocateStack(v); }
    StackVectors(const StackVectors&) = delete;
    StackVectors& operator=(const StackVectors&) = delete;
};

// A's spheres (count as the shape holds them now) moved into B's space into out; returns the count.
int spheresInB(const hkpCdBody& a, const hkpCdBody& b, hkVector4* buffer, hkVector4* out)
{
    // getCollisionSpheres may fill the buffer or return storage of its own, so only the returned
    // pointer is read afterwards. The callers here pass the same array as buffer and out, which
    // works because sphere i is fully read before out[i] is written.
    const auto* rep = static_cast<const hkpSphereRepShape*>(a.m_shape);
    const int n = rep->getNumCollisionSpheres();
    const hkVector4* spheres = rep->getCollisionSpheres(buffer);
    hkTransform bTa;
    // The inverse of B's transform times A's, which takes a point from A's space straight to B's.
    bTa.setMulInverseMul(transformOf(b), transformOf(a));
    for (int i = 0; i < n; ++i) {
        // The radius travels in w. It is saved first because the transformed position overwrites
        // the vector, and in place that is the source itself.
        const float r = spheres[i].v[3];
        out[i].setTransformedPos(bTa, spheres[i]);
        out[i].v[3] = r;
    }
    return n;
}

// The cast is unchecked: b must hold a height field shape, which the registration at the end
// arranges by naming that shape type for the field's side.
const hkpHeightFieldShape& fieldOf(const hkpCdBody& b)
{
    return *static_cast<const hkpHeightFieldShape*>(b.m_shape);
}

// The world point at c - k·m (B's space) and the world normal of m.
void worldPoint(const hkpCdBody& b, const hkVector4& c, float k, const hkVector4& result, hkContactPoint& point)
{
    // The multiply-add also runs over w, mixing radius and distance there, so w of the finished
    // position is cleared below. The normal's w takes the distance unchanged, since a rigid
    // transform keeps lengths.
    hkVector4 local = c;
    local.addMul4(-k, result);
    point.m_position.setTransformedPos(transformOf(b), local);
    point.m_position.v[3] = 0.0f;
    hkVector4 n;
    n.setRotatedDir(transformOf(b).m_rotation, result);
    point.m_separatingNormal.set(n.v[0], n.v[1], n.v[2], result.v[3]);
}
} // namespace

hkpHeightFieldAgent::hkpHeightFieldAgent(const hkpCdBody& bodyA, const hkpCdBody&, const hkpCollisionAgentInput&,
                                         hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr)
{
    // The slots are sized once, from the sphere count at creation, and start out invalid, meaning
    // that no sphere has a point yet. When growth is needed the capacity at least doubles.
    if (mgr) {
        const int n = static_cast<const hkpSphereRepShape*>(bodyA.m_shape)->getNumCollisionSpheres();
        if (m_contactPointIds.getCapacity() < n) {
            m_contactPointIds.reserve(std::max(n, 2 * m_contactPointIds.getCapacity()));
        }
        m_contactPointIds.setSize(n, HK_INVALID_CONTACT_POINT);
    }
}

hkpCollisionAgent* hkpHeightFieldAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpHeightFieldAgent>(bodyA, bodyB, input, mgr);
}

// The bodies arrive with the height field first and are handed on in reverse, so that the sphere
// body takes the place of A as the constructor expects.
hkpCollisionAgent* hkpHeightFieldAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                      const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgent<hkpHeightFieldAgent>>(bodyB, bodyA, input, mgr);
}

void hkpHeightFieldAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtHeightField");
    const int now = static_cast<const hkpSphereRepShape*>(bodyA.m_shape)->getNumCollisionSpheres();
    // The shape may report another sphere count now than at creation. spheresInB writes all
    // current spheres, so the buffers must hold the larger count, while the loop stops at the
    // smaller one. With 4 slots and 6 spheres now, the buffers hold 6 and the first 4 are
    // collided.
    const int cap = std::max(now, m_contactPointIds.getSize());
    StackVectors spheres(cap);
    StackVectors results(cap);
    const int n = std::min(spheresInB(bodyA, bodyB, spheres.v, spheres.v), m_contactPointIds.getSize());
    hkpCollideSpheresInput query;
    query.m_spheres = spheres.v;
    query.m_numSpheres = n;
    fieldOf(bodyB).collideSpheres(query, results.v);
    for (int i = 0; i < n; ++i) {
        const float d = results.v[i].v[3];
        hkContactPoint point;
        // A distance equal to the tolerance still counts as in range. The point is filled in only
        // for an in-range sphere, so the flag must be looked at before the point.
        const bool inRange = !(input.m_tolerance < d);
        if (inRange) {
            // Stepping back from the centre by the radius alone puts the point on the sphere's
            // surface. With radius 1, centre height 3 and a flat field at height 0, the distance
            // is 2 and the point lies at height 2.
            worldPoint(bodyB, spheres.v[i], spheres.v[i].v[3], results.v[i], point);
        }
        hkpPrimitiveAgentUtil::updateSlot(inRange, m_contactPointIds[i], point, bodyA, bodyB, input, output,
                                          m_contactMgr);
    }
}

void hkpHeightFieldAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    hkMonitorStream::timerListBegin("LtHeightField", "StGetSpheres");
    const int n = static_cast<const hkpSphereRepShape*>(bodyA.m_shape)->getNumCollisionSpheres();
    {
        StackVectors spheres(n);
        StackVectors results(n);
        spheresInB(bodyA, bodyB, spheres.v, spheres.v);
        hkMonitorStream::timerSplit("StCollide");
        hkpCollideSpheresInput query;
        query.m_spheres = spheres.v;
        query.m_numSpheres = n;
        fieldOf(bodyB).collideSpheres(query, results.v);
        hkMonitorStream::timerSplit("StExamine");
        for (int i = 0; i < n; ++i) {
            // Strictly below zero, so a sphere that just touches is no penetration. The collector
            // wants the pair and not the spheres, hence the stop at the first hit.
            if (results.v[i].v[3] < 0.0f) {
                collector.addCdBodyPair(bodyA, bodyB);
                break;
            }
        }
    }
    hkMonitorStream::timerListEnd("lt");
}

void hkpHeightFieldAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                 const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkMonitorStream::timerListBegin("LtHeightField", "StbTA");
    const int n = static_cast<const hkpSphereRepShape*>(bodyA.m_shape)->getNumCollisionSpheres();
    {
        StackVectors spheres(n);
        StackVectors results(n);
        hkMonitorStream::timerSplit("StgetSpheres");
        hkMonitorStream::timerSplit("Sttransform");
        spheresInB(bodyA, bodyB, spheres.v, spheres.v);
        hkMonitorStream::timerSplit("Stcollide");
        hkpCollideSpheresInput query;
        query.m_spheres = spheres.v;
        query.m_numSpheres = n;
        fieldOf(bodyB).collideSpheres(query, results.v);
        hkMonitorStream::timerSplit("Stexamine");
        for (int i = 0; i < n; ++i) {
            const float d = results.v[i].v[3];
            if (d <= input.m_tolerance) {
                hkpCdPoint p{{}, &bodyA, &bodyB};
                // Unlike in collide, the distance is added to the radius, which puts the point on
                // the field's side of the gap. For radius 1, centre height 3 and distance 2 this
                // gives 3 - (1 + 2) = 0.
                worldPoint(bodyB, spheres.v[i], spheres.v[i].v[3] + d, results.v[i], p.m_contact);
                collector.addCdPoint(p);
            }
        }
    }
    hkMonitorStream::timerListEnd("lt");
}

void hkpHeightFieldAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpLinearCastCollisionInput& input,
                                           hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    hkMonitorStream::timerListBegin("LtHeightField", "StClosestPoints");
    // Start points are optional and come from the closest point query at the starting pose, using
    // the tolerance of the cast input.
    if (startCollector) {
        staticGetClosestPoints(bodyA, bodyB, input, *startCollector);
    }
    hkMonitorStream::timerSplit("StGetSpheres");
    const auto* rep = static_cast<const hkpSphereRepShape*>(bodyA.m_shape);
    const int n = rep->getNumCollisionSpheres();
    {
        StackVectors buffer(n);
        // The spheres stay in A's space here, since each centre is needed twice: in world space
        // for the reported point and in B's space for the cast.
        const hkVector4* spheres = rep->getCollisionSpheres(buffer.v);
        const hkTransform& tA = transformOf(bodyA);
        const hkTransform& tB = transformOf(bodyB);
        hkTransform bTa;
        bTa.setMulInverseMul(tB, tA);
        hkVector4 pathB;
        // The path is a direction, so only B's rotation is undone. Including the translation would
        // bend the cast by B's position.
        pathB.setRotatedInverseDir(tB.m_rotation, input.m_path);
        pathB.v[3] = 0.0f;
        hkMonitorStream::timerSplit("StCastSpheres");
        // One collector serves all spheres, so its early-out fraction carries over from one cast
        // to the next. The centre and radius must be set anew before each castSphere, because
        // addRayHit reads them during that call.
        hkHeightFieldRayForwardingCollector forward;
        forward.m_path = input.m_path;
        forward.m_bodyA = &bodyA;
        forward.m_castCollector = &castCollector;
        for (int i = 0; i < n; ++i) {
            forward.m_sphereCenter.setTransformedPos(tA, spheres[i]);
            forward.m_sphereCenter.v[3] = 0.0f;
            forward.m_sphereRadius = spheres[i].v[3];
            hkpSphereCastInput cast;
            cast.m_from.setTransformedPos(bTa, spheres[i]);
            cast.m_from.v[3] = 0.0f;
            cast.m_to.setAdd4(cast.m_from, pathB);
            cast.m_to.v[3] = 0.0f;
            cast.m_radius = spheres[i].v[3];
            cast.m_maxExtraPenetration = input.m_maxExtraPenetration;
            fieldOf(bodyB).castSphere(cast, bodyB, forward);
        }
    }
    hkMonitorStream::timerListEnd("lt");
}

void hkHeightFieldRayForwardingCollector::addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& hit)
{
    const float f = hit.m_hitFraction;
    hkVector4 n;
    // The hit normal is in the field's space, while the stored centre and path are in world space.
    n.setRotatedDir(static_cast<const hkTransform*>(body.m_motion)->m_rotation, hit.m_normal);
    hkpCdPoint p{{}, m_bodyA, &body};
    // The centre at the moment of the hit, moved back by the radius onto the touching surface.
    // From centre height 5 with a path of -10, radius 1, an upward normal and fraction 0.4, the
    // height is 5 - 4 - 1 = 0.
    p.m_contact.m_position = m_sphereCenter;
    p.m_contact.m_position.addMul4(f, m_path);
    p.m_contact.m_position.addMul4(-m_sphereRadius, n);
    p.m_contact.m_position.v[3] = 0.0f;
    // For a cast, w of the normal holds the hit fraction along the path and not a distance.
    p.m_contact.m_separatingNormal.set(n.v[0], n.v[1], n.v[2], f);
    m_castCollector->addCdPoint(p);
    // Taking the minimum lets the limit only shrink, so a collector with a larger early-out value
    // cannot reopen a range already ruled out.
    m_earlyOutHitFraction = std::min(m_earlyOutHitFraction, m_castCollector->getEarlyOutDistance());
}

void hkpHeightFieldAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // Without a manager no slots were made, so there is nothing to remove. deleteObject has to
    // come last, as the ids are members of this agent.
    if (m_contactMgr) {
        hkpPrimitiveAgentUtil::removeSlots(m_contactPointIds.begin(), m_contactPointIds.getSize(), m_contactMgr,
                                           constraintOwner);
    }
    deleteObject(true);
}

void hkpHeightFieldAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    // Both type orders are registered. The flipped entry wraps the same static queries in adapters
    // that exchange the bodies, so the queries themselves can rely on A being the sphere body.
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_HEIGHT_FIELD, HK_SHAPE_SPHERE_REP);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_SPHERE_REP, HK_SHAPE_HEIGHT_FIELD);
}
