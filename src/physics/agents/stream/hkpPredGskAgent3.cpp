#include "physics/agents/stream/hkpPredGskAgent3.h"

#include <algorithm>

#include "physics/agents/agent/hkpGskBaseAgent.h"
#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/convex/hkpGskCollide.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/agents/convex/hkpGskTimeOfImpact.h"
#include "physics/collide/shape/hkpConvexShape.h"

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
    solver.init(cache, a, b, 0);
    hkVector4 n;
    solver.findClosestFeatures(a, b, in.m_aTb, n);
    if (solver.m_cacheChanged) {
        solver.exportCache(cache);
    }
    normalOut.setRotatedDir(transformOf(*in.m_bodyA).m_rotation, n);
    normalOut.v[3] = n.v[3] - a->getRadius() - b->getRadius();
}

hkpAgentData* hkPredGskAgent3::process(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                                       hkVector4* separatingNormal, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtPredGskf3");
    Data& d = dataOf(data);
    hkVector4 localNormal(0, 0, 0, 0);
    hkVector4& normal = separatingNormal ? *separatingNormal : localNormal;
    const hkpCollisionQualityInfo& q = *in.m_input->m_collisionQualityInfo;
    const float dist = in.m_distAtT1;

    bool collideStep = false;
    if (q.m_useContinuousPhysics) {
        const float m = hkpGskBaseAgent::rootAllowedPenetrationDepth(*in.m_bodyA, *in.m_bodyB);
        const float s = normal.v[3];
        const float start = std::min(q.m_toiDistanceFactor * m, q.m_toiExtraDistanceFactor * m + s);
        if (dist < start) {
            const float target = std::min(q.m_toiTargetFactor * m, s + q.m_toiTargetExtraFactor * m);
            hkpGskToiContext context;
            context.m_bodyA = in.m_bodyA;
            context.m_bodyB = in.m_bodyB;
            context.m_input = in.m_input;
            context.m_contactMgr = in.m_contactMgr;
            context.m_relativeMovement = in.m_linearTimInfo;
            gskCalcTimeOfImpact(context, m, start, target, d.m_cache, normal, output);
            collideStep = true;
        }
    }
    if (collideStep || !(dist > q.m_refreshOnlyDistance) || (d.m_cache.m_gskFlags & FLAG_WELDED)) {
        gskCollideWithManifold(in, entry, d.m_cache, d.m_cache, d.m_manifold, normal, output);
    } else {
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
            if (m.m_numPoints && output.m_potentialContacts) {
                output.m_potentialContacts->addReference(output.m_firstFreeContactPoint - m.m_numPoints);
            }
        }
    }
    entry->m_numContactPoints = d.m_manifold.m_numPoints;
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
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentNnEntry::PRED_GSK_AGENT3, process);
}
