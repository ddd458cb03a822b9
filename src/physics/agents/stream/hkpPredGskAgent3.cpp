/*
 * Collides two convex shapes incrementally, keeping a vertex cache and a contact manifold between
 * steps in a stream record of variable size. Each step uses the predicted distance to choose
 * between a time-of-impact search, the full collide step and a cheap refresh of stored points; the
 * record's end is then recomputed from the manifold's counts. A second agent wraps the same step
 * for cylinders: it measures the real shapes, picks cylinder or capsule per side, and runs the
 * step with temporary capsule bodies and a converted copy of the cache. Creation must come first,
 * since later calls read the stored counts and flags.
 */
#include "physics/agents/stream/hkpPredGskAgent3.h"

#include <algorithm>
#include <cmath>

#include "physics/agents/agent/hkpGskBaseAgent.h"
#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/convex/hkpGskCollide.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/agents/convex/hkpGskTimeOfImpact.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"

using hkpPrimitiveAgentUtil::ScopedTimer;
using hkpPrimitiveAgentUtil::transformOf;

namespace {
hkPredGskAgent3::Data& dataOf(hkpAgentData* data)
{
    return *static_cast<hkPredGskAgent3::Data*>(data);
}

const hkpConvexShape* convexOf(const hkpCdBody& body)
{
    return static_cast<const hkpConvexShape*>(body.m_shape);
}
} // namespace

hkpAgentData* hkPredGskAgent3::getDataEnd(hkpAgentData* data)
{
    const hkpGskPointManifold& m = dataOf(data).m_manifold;
    // Sixteen fixed bytes, plus 2 per vertex id and 8 per point, rounded up to a multiple of 16.
    // An empty manifold gives 31 & ~15 = 16; one point with three ids gives (3 + 4) * 2 + 31 = 45,
    // cut to 32.
    const int bytes = ((m.m_numVertexIdsA + m.m_numVertexIdsB + 4 * m.m_numPoints) * 2 + 31) & ~15;
    return static_cast<char*>(data) + bytes;
}

hkpAgentData* hkPredGskAgent3::create(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data)
{
    Data& d = dataOf(data);
    const hkpConvexShape* a = convexOf(*in.m_bodyA);
    const hkpConvexShape* b = convexOf(*in.m_bodyB);
    if (b->getType() == HK_SHAPE_TRIANGLE) {
        d.m_cache.initTriangle(a, b, in.m_aTb);
    } else {
        d.m_cache.init(a, b, in.m_aTb);
    }
    entry->m_numContactPoints = 0;
    d.m_cache.m_gskFlags = uint8_t(d.m_cache.m_gskFlags & ~FLAG_WELDED);
    // The record's size comes from the manifold's counts, so they must be cleared before
    // getDataEnd reads them.
    d.m_manifold.clear();
    return getDataEnd(data);
}

hkpAgentData* hkPredGskAgent3::cleanup(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr,
                                       hkpConstraintOwner& owner)
{
    dataOf(data).m_manifold.removeAllPoints(mgr, &owner);
    entry->m_numContactPoints = 0;
    return getDataEnd(data);
}

void hkPredGskAgent3::destroy(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
                              const hkpCollisionDispatcher*)
{
    cleanup(entry, data, mgr, owner);
}

void hkPredGskAgent3::removePoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    hkpGskPointManifold& m = dataOf(data).m_manifold;
    for (int i = 0; i < m.getNumPoints(); ++i) {
        if (m.getPoint(i).m_contactPointId == id) {
            m.removePoint(i);
            return;
        }
    }
}

void hkPredGskAgent3::commitPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    hkpGskPointManifold& m = dataOf(data).m_manifold;
    for (int i = 0; i < m.getNumPoints(); ++i) {
        // p is a copy, so setPoint has to store the change. The id goes to the first point still
        // without one: waiting points are served in manifold order, one per call, and an id with
        // no waiting point is dropped.
        hkpGskPointManifold::Point p = m.getPoint(i);
        if (p.m_contactPointId == HK_INVALID_CONTACT_POINT) {
            p.m_contactPointId = id;
            m.setPoint(i, p);
            return;
        }
    }
}

void hkPredGskAgent3::clearPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    hkpGskPointManifold& m = dataOf(data).m_manifold;
    for (int i = 0; i < m.getNumPoints(); ++i) {
        hkpGskPointManifold::Point p = m.getPoint(i);
        if (p.m_contactPointId == id) {
            // Only the vertex counts are zeroed; the point keeps its id and its place in the
            // manifold, unlike in removePoint.
            p.m_numVerticesA = 0;
            p.m_numVerticesB = 0;
            m.setPoint(i, p);
            return;
        }
    }
}

void hkPredGskAgent3::sepNormal(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data,
                                hkVector4& normalOut)
{
    hkpGskVertexCache& cache = dataOf(data).m_cache;
    const hkpConvexShape* a = convexOf(*in.m_bodyA);
    const hkpConvexShape* b = convexOf(*in.m_bodyB);
    hkpGskSolver solver;
    // The solver starts from the cached vertices, and a changed result is exported back, so this
    // query can modify the entry's data.
    solver.init(cache, a, b, 0);
    hkVector4 n;
    solver.findClosestFeatures(a, b, in.m_aTb, n);
    if (solver.m_cacheChanged) {
        solver.exportCache(cache);
    }
    normalOut.setRotatedDir(transformOf(*in.m_bodyA).m_rotation, n);
    // The solver's distance leaves out the radii, so both come off here: 0.12 with two radii of
    // 0.05 becomes 0.02.
    normalOut.v[3] = n.v[3] - a->getRadius() - b->getRadius();
}

namespace {
// The step of both types. toiIn: the input of the time-of-impact search (the real shapes);
// in: that of the collide step and the re-evaluation (capsule substitutes in place);
// collideCache: the cache the collide step uses (the entry's, or a converted copy);
// normalAfterCollide: when set, the separating normal the collide step leaves behind.
void predGskStep(const hkpAgent3ProcessInput& toiIn, const hkpAgent3ProcessInput& in, hkpAgentEntry* entry,
                 hkPredGskAgent3::Data& d, hkpGskVertexCache& collideCache, hkVector4& normal,
                 const hkVector4* normalAfterCollide, hkpProcessCollisionOutput& output)
{
    using hkPredGskAgent3::FLAG_WELDED;
    const hkpCollisionQualityInfo& q = *in.m_input->m_collisionQualityInfo;
    const float dist = in.m_distAtT1;

    bool collideStep = false;
    if (q.m_useContinuousPhysics) {
        const float m = hkpGskBaseAgent::rootAllowedPenetrationDepth(*toiIn.m_bodyA, *toiIn.m_bodyB);
        const float s = normal.v[3];
        // The search starts only below this threshold, which drops further when the starting
        // distance s is low. For example, with m = 0.1 and factors -0.4 and -0.2, s = 0.05 gives
        // min(-0.04, 0.03) = -0.04, while s = -0.1 gives min(-0.04, -0.12) = -0.12.
        const float start = std::min(q.m_toiDistanceFactor * m, q.m_toiExtraDistanceFactor * m + s);
        if (dist < start) {
            const float target = std::min(q.m_toiTargetFactor * m, s + q.m_toiTargetExtraFactor * m);
            hkpGskToiContext context;
            context.m_bodyA = toiIn.m_bodyA;
            context.m_bodyB = toiIn.m_bodyB;
            context.m_input = toiIn.m_input;
            context.m_contactMgr = toiIn.m_contactMgr;
            context.m_relativeMovement = toiIn.m_linearTimInfo;
            gskCalcTimeOfImpact(context, m, start, target, d.m_cache, normal, output);
            collideStep = true;
        }
    }
    // The negated comparison also sends a NaN distance to the full step. A welded pair goes there
    // at any distance, so it never takes the refresh path.
    if (collideStep || !(dist > q.m_refreshOnlyDistance) || (d.m_cache.m_gskFlags & FLAG_WELDED)) {
        gskCollideWithManifold(in, entry, d.m_cache, collideCache, d.m_manifold, normal, output);
        // A collide step on capsule substitutes works with their normal, so the cylinder variant
        // hands in the real shapes' normal to replace it. The plain agent passes null and keeps
        // the step's own result.
        if (normalAfterCollide) {
            normal = *normalAfterCollide;
        }
    } else {
        // The refresh computes no new direction: the old one is kept and only its distance moves
        // to the predicted value, before the workspace copies both.
        normal.v[3] = dist;
        hkpGskPointManifold& m = d.m_manifold;
        if (m.m_numPoints) {
            GskManifoldWorkspace ws;
            ws.m_separatingNormal = normal;
            ws.m_radiusA = convexOf(*in.m_bodyA)->getRadius();
            ws.m_radiusB = convexOf(*in.m_bodyB)->getRadius();
            ws.m_tolerance = in.m_input->m_tolerance;
            const float reach = ws.m_radiusA + ws.m_radiusB + ws.m_tolerance;
            ws.m_maxDistanceSquared = reach * reach;
            const int nA = m.m_numVertexIdsA, nB = m.m_numVertexIdsB;
            // Ids are stored A's first, then B's, and the vertex array is split at nA in the same
            // way. Each shape decodes its own ids, so the bodies must carry the shapes the stored
            // points were made with; a change between cylinder and capsule therefore has to empty
            // the manifold first.
            uint16_t ids[hkpGskPointManifold::MAX_IDS];
            for (int i = 0; i < nA + nB && i < hkpGskPointManifold::MAX_IDS; ++i) {
                ids[i] = m.getVertexId(i);
            }
            convexOf(*in.m_bodyA)->convertVertexIdsToVertices(ids, nA, ws.m_vertices);
            convexOf(*in.m_bodyB)->convertVertexIdsToVertices(ids + nA, nB, ws.m_vertices + nA);
            for (int i = 0; i < nA + nB; ++i) {
                hkVector4 p;
                p.setTransformedPos(i < nA ? transformOf(*in.m_bodyA) : transformOf(*in.m_bodyB), ws.m_vertices[i]);
                p.v[3] = 0.0f;
                ws.m_vertices[i] = p;
            }
            m.verifyAndWritePoints(ws, 0, output, in.m_contactMgr);
            // Verification can drop points, so the count is read again. The subtraction steps back
            // to the first point of this manifold in the output: with three points left and the
            // free pointer at slot 8, slot 5 is referenced.
            if (m.m_numPoints && output.m_potentialContacts) {
                output.m_potentialContacts->addReference(output.m_firstFreeContactPoint - m.m_numPoints);
            }
        }
    }
    entry->m_numContactPoints = d.m_manifold.m_numPoints;
}
} // namespace

hkpAgentData* hkPredGskAgent3::process(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                                       hkVector4* separatingNormal, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtPredGskf3");
    Data& d = dataOf(data);
    // Used when the caller keeps no normal; its zero distance then serves as s in the thresholds
    // of predGskStep.
    hkVector4 localNormal(0, 0, 0, 0);
    predGskStep(in, in, entry, d, d.m_cache, separatingNormal ? *separatingNormal : localNormal, nullptr, output);
    return getDataEnd(data);
}

hkpCollisionDispatcher::Agent3Funcs hkPredGskAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = create;
    f.m_destroyFunc = destroy;
    f.m_cleanupFunc = cleanup;
    f.m_removePointFunc = removePoint;
    f.m_commitPointFunc = commitPoint;
    f.m_clearPointFunc = clearPoint;
    f.m_sepNormalFunc = sepNormal;
    f.m_processFunc = process;
    f.m_isPredictive = 1;
    return f;
}

void hkPredGskAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher, int typeA, int typeB)
{
    dispatcher->registerAgent3(getFuncs(), typeA, typeB);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::PRED_GSK_AGENT3, process);
}

// ------------------------------------------------------------------ cylinder variant

namespace {
constexpr float kCapsuleExtraRadius = 0.002f;

// The capsule substitute of a cylinder side, in place of its body in a process input for the
// duration of one call.
struct CapsuleSubstitute {
    // Holds the reference gained in make and released by the destructor, so make may run only once
    // per object and the object must not be copied. A process input that points at body must not
    // outlive it.
    hkpCapsuleShape* capsule = nullptr;
    hkpCdBody body;

    void make(const hkpCdBody& original)
    {
        const auto* c = static_cast<const hkpCylinderShape*>(original.m_shape);
        capsule = hkCreateObject<hkpCapsuleShape>(c->m_vertexA, c->m_vertexB,
                                                  c->getCylRadius() + c->getRadius() + kCapsuleExtraRadius);
        // Sharing the original's motion places the capsule at the cylinder's transform, so the
        // relative transform in the process input stays valid.
        body = hkpCdBody(capsule, original.m_motion);
        body.m_shapeKey = 0xFFFFFFFFu;
        body.m_parent = &original;
    }
    ~CapsuleSubstitute()
    {
        if (capsule) {
            capsule->removeReference();
        }
    }
};

// The cylinder's axis (unit, or zero) in world space.
hkVector4 worldAxis(const hkpCdBody& body)
{
    const auto* c = static_cast<const hkpCylinderShape*>(body.m_shape);
    hkVector4 axis;
    axis.setSub4(c->m_vertexB, c->m_vertexA);
    axis.v[3] = 0.0f;
    axis.normalize3();
    hkVector4 w;
    w.setRotatedDir(transformOf(body).m_rotation, axis);
    return w;
}
} // namespace

void hkPredGskCylinderAgent3::convertCacheToCapsule(hkpGskVertexCache& cache, int side)
{
    // Both sides share four id places, A's first. The counts are read afresh on each call, so
    // after side A shrinks from three ids to two, a following call for side B finds its ids one
    // place lower.
    const int nA = std::min<int>(cache.m_numVerticesA, 4);
    const int nB = std::min<int>(cache.m_numVerticesB, 4 - nA);
    const int start = side == 0 ? 0 : nA;
    const int n = side == 0 ? nA : nB;
    if (n == 0) {
        return;
    }
    uint16_t* ids = cache.m_vertexIds;
    if (n == 1) {
        ids[start] = (ids[start] & 0x80) ? 0 : 16;
        return;
    }
    ids[start] = 16;
    ids[start + 1] = 0;
    // With three ids on A and one on B, a0 a1 a2 b0 becomes 16 0 b0 and A's count falls to 2.
    if (n == 3) {
        // the third id goes; the ids after it move down to follow
        for (int i = start + 2; i + 1 < nA + nB; ++i) {
            ids[i] = ids[i + 1];
        }
        if (side == 0) {
            cache.m_numVerticesA = 2;
        } else {
            cache.m_numVerticesB = 2;
        }
    }
}

hkpAgentData* hkPredGskCylinderAgent3::create(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data)
{
    hkpAgentData* end = hkPredGskAgent3::create(in, entry, data);
    hkpGskVertexCache& cache = dataOf(data).m_cache;
    // The upper four bits stay as the base create left them; the lower four are built anew. A
    // cylinder side starts in capsule mode: A alone gives 0x05, B alone 0x0A, both 0x0F.
    uint8_t flags = uint8_t(cache.m_gskFlags & 0xF0);
    if (in.m_bodyA->m_shape->getType() == HK_SHAPE_CYLINDER) {
        flags |= FLAG_A_CYLINDER | FLAG_A_CAPSULE;
    }
    if (in.m_bodyB->m_shape->getType() == HK_SHAPE_CYLINDER) {
        flags |= FLAG_B_CYLINDER | FLAG_B_CAPSULE;
    }
    cache.m_gskFlags = flags;
    return end;
}

hkpAgentData* hkPredGskCylinderAgent3::process(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry,
                                               hkpAgentData* data, hkVector4* separatingNormal,
                                               hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtPredGskf3");
    hkPredGskAgent3::Data& d = dataOf(data);
    hkVector4 localNormal(0, 0, 0, 0);
    hkVector4& normal = separatingNormal ? *separatingNormal : localNormal;

    // 1. the separating normal of the real shapes
    hkVector4 n;
    hkPredGskAgent3::sepNormal(in, entry, data, n);

    // 2. each cylinder side's mode, with hysteresis
    const uint8_t cylinderBits[2] = {FLAG_A_CYLINDER, FLAG_B_CYLINDER};
    const uint8_t capsuleBits[2] = {FLAG_A_CAPSULE, FLAG_B_CAPSULE};
    const hkpCdBody* bodies[2] = {in.m_bodyA, in.m_bodyB};
    bool haveCapsuleDistance = false;
    float capsuleDistance = 0.0f;
    // Distance with every cylinder side replaced by its capsule, whatever its current mode, so a
    // switch on side A does not make the stored value stale for side B. It is computed on first
    // need and at most once per step, with a temporary cache that leaves the entry's own
    // untouched.
    auto capsuleDist = [&]() {
        if (!haveCapsuleDistance) {
            CapsuleSubstitute subs[2];
            hkpAgent3ProcessInput ci = in;
            for (int side = 0; side < 2; ++side) {
                if (d.m_cache.m_gskFlags & cylinderBits[side]) {
                    subs[side].make(*bodies[side]);
                    (side == 0 ? ci.m_bodyA : ci.m_bodyB) = &subs[side].body;
                }
            }
            hkPredGskAgent3::Data fresh;
            fresh.m_cache.init(static_cast<const hkpConvexShape*>(ci.m_bodyA->m_shape),
                               static_cast<const hkpConvexShape*>(ci.m_bodyB->m_shape), ci.m_aTb);
            hkVector4 cn;
            hkPredGskAgent3::sepNormal(ci, entry, &fresh, cn);
            capsuleDistance = cn.v[3];
            haveCapsuleDistance = true;
        }
        return capsuleDistance;
    };
    for (int side = 0; side < 2; ++side) {
        if (!(d.m_cache.m_gskFlags & cylinderBits[side])) {
            continue;
        }
        // Absolute cosine between normal and axis: near 0 the contact is on the rounded side, near
        // 1 on a flat end.
        const float e = std::fabs(n.dot3(worldAxis(*bodies[side])));
        bool change;
        // The gap between the limits stops a side from flipping at each step. At e = 0.07 a
        // capsule side stays a capsule, and a cylinder side stays a cylinder unless the capsule
        // distance exceeds 0.01. The cosine is tested first, so the costlier distance is often not
        // needed.
        if (d.m_cache.m_gskFlags & capsuleBits[side]) {
            change = e > 0.1f && capsuleDist() < 0.0f;
        } else {
            change = e < 0.05f || capsuleDist() > 0.01f;
        }
        if (change) {
            d.m_cache.m_gskFlags = uint8_t(d.m_cache.m_gskFlags ^ capsuleBits[side]);
            // The stored vertex ids belong to the shape being given up and would be decoded by the
            // wrong one, so the points go.
            d.m_manifold.removeAllPoints(in.m_contactMgr, output.m_constraintOwner);
            entry->m_numContactPoints = d.m_manifold.m_numPoints;
        }
    }

    // 3. the step, the sides in capsule mode replaced by their substitutes
    CapsuleSubstitute subs[2];
    hkpAgent3ProcessInput ci = in;
    bool anyCapsule = false;
    for (int side = 0; side < 2; ++side) {
        if ((d.m_cache.m_gskFlags & cylinderBits[side]) && (d.m_cache.m_gskFlags & capsuleBits[side])) {
            subs[side].make(*bodies[side]);
            (side == 0 ? ci.m_bodyA : ci.m_bodyB) = &subs[side].body;
            anyCapsule = true;
        }
    }
    // Converting a copy keeps the entry's cache in terms of the real cylinder, which sepNormal and
    // the time-of-impact search rely on.
    hkpGskVertexCache converted = d.m_cache;
    if (anyCapsule) {
        for (int side = 0; side < 2; ++side) {
            if (subs[side].capsule) {
                convertCacheToCapsule(converted, side);
            }
        }
    }
    predGskStep(in, ci, entry, d, anyCapsule ? converted : d.m_cache, normal, &n, output);
    // 4. the substitutes go with this scope; the caller's bodies were never changed
    return hkPredGskAgent3::getDataEnd(data);
}

hkpCollisionDispatcher::Agent3Funcs hkPredGskCylinderAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f = hkPredGskAgent3::getFuncs();
    f.m_createFunc = create;
    f.m_processFunc = process;
    return f;
}

void hkPredGskCylinderAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::Agent3Funcs f = getFuncs();
    f.m_ignoreSymmetricVersion = 1;
    dispatcher->registerAgent3(f, HK_SHAPE_CYLINDER, HK_SHAPE_CONVEX);
    // Set only after the first registration, because the reversed order is the one that reuses an
    // entry. No body swap is needed, as the flags in the cache tell process which side is the
    // cylinder.
    f.m_reusePreviousEntry = 1;
    dispatcher->registerAgent3(f, HK_SHAPE_CONVEX, HK_SHAPE_CYLINDER);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::PRED_GSK_CYLINDER_AGENT3, process);
}
