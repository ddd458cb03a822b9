/*
 * Runs the GSK solver for a pair, then turns its closest point and the manifold's stored points
 * into contact records at the output's free position. A pair out of range, or a triangle weld that
 * rejects the point, empties the manifold and writes no record. Otherwise the stored points are
 * written first and the solver's point last, into a record that counts only once
 * m_firstFreeContactPoint moves past it. After a match or an add, point 0 of the manifold is the
 * solver's point, and the id handling relies on that.
 */
#include "physics/agents/convex/hkpGskCollide.h"

#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/shape/hkpConvexShape.h"

void gskCollideWithManifold(const hkpAgent3Input& context, hkpAgentEntry* agentEntry, hkpGskVertexCache& flagsCache,
                            hkpGskVertexCache& cache, hkpGskPointManifold& manifold, hkVector4& separatingNormal,
                            hkpProcessCollisionOutput& output)
{
    const hkpCdBody& bodyA = *context.m_bodyA;
    const hkpCdBody& bodyB = *context.m_bodyB;
    const hkpProcessCollisionInput& input = *context.m_input;
    hkpContactMgr* mgr = context.m_contactMgr;
    const auto* shapeA = static_cast<const hkpConvexShape*>(bodyA.m_shape);
    const auto* shapeB = static_cast<const hkpConvexShape*>(bodyB.m_shape);
    const hkTransform& tA = *static_cast<const hkTransform*>(bodyA.m_motion);
    const hkTransform& tB = *static_cast<const hkTransform*>(bodyB.m_motion);

    flagsCache.m_gskFlags = uint8_t(flagsCache.m_gskFlags & ~HK_GSK_FLAG_WELDED);

    const hkpGskInput gskInput{&context.m_aTb, &tA, shapeA, shapeB, input.m_tolerance};
    hkVector4 position;
    if (hkpCalcGskClosestPoint(gskInput, cache, separatingNormal, position) != 0) {
        if (manifold.m_numPoints) {
            manifold.removeAllPoints(mgr, output.m_constraintOwner);
        }
        return;
    }
    // Welding may change this copy, which goes into the contact record; separatingNormal keeps the
    // solver's own normal and distance.
    hkVector4 n = separatingNormal;

    if (shapeB->getType() == HK_SHAPE_TRIANGLE) {
        uint16_t ids[4];
        uint8_t numIds = cache.m_numVerticesB;
        for (int i = 0; i < numIds && cache.m_numVerticesA + i < 4; ++i) {
            // B's ids follow A's in the cache: with one A vertex and a whole triangle, slots 1 to
            // 3 are copied.
            ids[i] = cache.m_vertexIds[cache.m_numVerticesA + i];
        }
        const int weld = shapeB->weldContactPoint(ids, numIds, position, &tB, shapeA, &tA, n);
        if (weld == hkpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT) {
            manifold.removeAllPoints(mgr, output.m_constraintOwner);
            return;
        }
        if (weld == hkpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED) {
            flagsCache.m_gskFlags = uint8_t(flagsCache.m_gskFlags | HK_GSK_FLAG_WELDED);
        }
    }

    const bool found = manifold.findAndMoveToFront(cache);
    hkpProcessCdPoint* first = output.m_firstFreeContactPoint;

    // A found point is left out here because the solver has just computed its contact; if it is
    // the only point, nothing needs evaluating again.
    if (manifold.m_numPoints > (found ? 1 : 0)) {
        GskManifoldWorkspace ws;
        const int nA = manifold.m_numVertexIdsA, nB = manifold.m_numVertexIdsB;
        uint16_t ids[hkpGskPointManifold::MAX_IDS];
        for (int i = 0; i < nA + nB; ++i) {
            ids[i] = manifold.getVertexId(i);
        }
        // The id table holds A's ids first, so each shape decodes its own part and the vertices
        // land in the slots that the points' offsets name.
        shapeA->convertVertexIdsToVertices(ids, nA, ws.m_vertices);
        shapeB->convertVertexIdsToVertices(ids + nA, nB, ws.m_vertices + nA);
        for (int i = 0; i < nA + nB; ++i) {
            hkVector4 w;
            w.setTransformedPos(i < nA ? tA : tB, ws.m_vertices[i]);
            w.v[3] = 0.0f;
            ws.m_vertices[i] = w;
        }
        ws.m_separatingNormal = n;
        ws.m_radiusA = shapeA->getRadius();
        ws.m_radiusB = shapeB->getRadius();
        ws.m_tolerance = input.m_tolerance;
        const float reach = ws.m_radiusA + ws.m_radiusB + input.m_tolerance;
        // With radii 0.05 and 0.05 and a tolerance of 0.1, the reach is 0.2 and its square 0.04.
        ws.m_maxDistanceSquared = reach * reach;
        manifold.verifyAndWritePoints(ws, found ? 1 : 0, output, mgr);
    }

    if (!output.hasRoom()) {
        // No room for this pair's point: the stored points written above stand for the pair.
        return;
    }
    hkpProcessCdPoint* record = output.m_firstFreeContactPoint;
    record->m_contact.m_position = position;
    record->m_contact.m_separatingNormal = n;
    record->m_contactPointId = HK_INVALID_CONTACT_POINT;
    hkpProcessCdPoint* current = record;

    if (found) {
        // The same feature pair keeps its contact-point id from step to step, so no new id is
        // requested.
        record->m_contactPointId = manifold.getPoint(0).m_contactPointId;
        output.m_firstFreeContactPoint = record + 1;
    } else {
        const hkpCollisionQualityInfo* q = input.m_collisionQualityInfo;
        const bool fourVertices = cache.m_numVerticesA + cache.m_numVerticesB == 4;
        // Without quality info the limit is 0, so a new point is stored only when the surfaces
        // already overlap.
        const float limit = q ? (fourVertices ? q->m_newPointDistanceFourVertex : q->m_newPointDistance) : 0.0f;
        if (!(limit > n.v[3])) {
            current = first; // not stored, not counted
        } else {
            const int r = manifold.addPoint(bodyA, bodyB, input, output, cache, *record, first, mgr,
                                            input.m_enableDeprecatedWelding);
            // The new contact now sits in the replaced point's record, so the number of records
            // stays as it was.
            if (r >= 0 && r <= 3) {
                current = first + r;
            } else if (r == hkpGskPointManifold::ADD_ADDED) {
                if (record->m_contactPointId != HK_INVALID_CONTACT_POINT) {
                    output.m_firstFreeContactPoint = record + 1;
                } else if (output.m_potentialContacts && agentEntry) {
                    // The id is deferred: room is reserved first, and if that or the pending list
                    // fails, the new point, which addPoint put at index 0, is taken out again.
                    if (mgr->reserveContactPoints(1) != 0) {
                        manifold.removePoint(0);
                        current = first;
                    } else if (output.m_potentialContacts->addPending(record, agentEntry, &flagsCache)) {
                        output.m_firstFreeContactPoint = record + 1;
                    } else {
                        manifold.removePoint(0); // the pending record is full: as a refusal
                        current = first;
                    }
                } else {
                    const hkContactPointId id =
                        mgr->addContactPoint(bodyA, bodyB, input, output, &cache, record->m_contact);
                    if (id == HK_INVALID_CONTACT_POINT) {
                        manifold.removePoint(0);
                        current = first;
                    } else {
                        record->m_contactPointId = id;
                        // getPoint returns a copy, so the id reaches the manifold only through
                        // setPoint.
                        hkpGskPointManifold::Point p0 = manifold.getPoint(0);
                        p0.m_contactPointId = id;
                        manifold.setPoint(0, p0);
                        output.m_firstFreeContactPoint = record + 1;
                    }
                }
            } else if (r == hkpGskPointManifold::ADD_REFUSED) {
                current = first;
            } else { // ADD_REFUSED_AFTER_DROP
                // addPoint has moved the last stored record into the dropped one's place, so the
                // last counted place is given up.
                output.m_firstFreeContactPoint = output.m_firstFreeContactPoint - 1;
                current = first;
            }
        }
    }

    // If the pair wrote no record, current equals the free position and no reference is added.
    if (output.m_potentialContacts && current < output.m_firstFreeContactPoint) {
        output.m_potentialContacts->addReference(current);
    }
}
