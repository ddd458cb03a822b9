/*
 * Provides two stream agents with fixed-size records, one for a capsule against a triangle and one
 * for two boxes. The capsule agent recomputes up to three closest points per step and keeps only
 * their contact ids and an edge cache; the box agent keeps a whole manifold and leaves its update
 * to the pair collider. In both, a new contact may lack an id until a later commit call supplies
 * it, and cleanup gives the ids held back to the contact manager. The function tables at the end
 * of each section connect these steps to the dispatcher.
 */
#include "physics/agents/stream/hkpPrimitiveAgent3.h"

#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/primitive/hkpBoxPairCollider.h"
#include "physics/agents/primitive/hkpCollideCapsuleUtil.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using hkpPrimitiveAgentUtil::ScopedTimer;
using hkpPrimitiveAgentUtil::toWorld;

// ------------------------------------------------------------------ capsule-triangle

namespace {
// Bytes each record takes in the stream. The end functions add them whatever the record holds, so
// they must cover the record types.
constexpr int CT_DATA = 32;
constexpr int BB_DATA = 64;

hkCapsuleTriangleAgent3::Data& ctData(hkpAgentData* data)
{
    return *static_cast<hkCapsuleTriangleAgent3::Data*>(data);
}

hkpAgentData* ctEnd(hkpAgentData* data)
{
    return static_cast<char*>(data) + CT_DATA;
}

hkpAgentData* ctCreate(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data)
{
    const auto* t = static_cast<const hkpTriangleShape*>(in.m_bodyB->m_shape);
    const hkVector4 v[3] = {t->m_vertexA, t->m_vertexB, t->m_vertexC};
    entry->m_numContactPoints = 0;
    // Returning data itself gives the entry no payload, so nothing may read a Data record behind a
    // disabled entry.
    if (hkpCollideTriangleUtil::isDegenerateTriangle(v)) {
        // No finite edge cache: the child collides nothing (a disabled entry, its header only).
        entry->m_streamCommand = COMMAND_DISABLED;
        return data;
    }
    hkCapsuleTriangleAgent3::Data& d = ctData(data);
    d = hkCapsuleTriangleAgent3::Data{};
    for (hkContactPointId& id : d.m_contactPointIds) {
        id = HK_INVALID_CONTACT_POINT;
    }
    // Built once from the triangle's local vertices but later used with world-space ones, so it
    // depends on the triangle keeping its shape for the entry's lifetime.
    hkpCollideTriangleUtil::initTriangleEdgeCache(v, d.m_edgeCache);
    return ctEnd(data);
}

hkpAgentData* ctCleanup(hkpAgentEntry*, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    for (hkContactPointId& id : ctData(data).m_contactPointIds) {
        if (id != HK_INVALID_CONTACT_POINT) {
            mgr->removeContactPoint(id, &owner);
            // Clearing the slot keeps a second cleanup from removing the same contact again.
            id = HK_INVALID_CONTACT_POINT;
        }
    }
    return ctEnd(data);
}

void ctDestroy(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
               const hkpCollisionDispatcher*)
{
    ctCleanup(entry, data, mgr, owner);
}

void ctRemovePoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    for (hkContactPointId& slot : ctData(data).m_contactPointIds) {
        if (slot == id) {
            slot = HK_INVALID_CONTACT_POINT;
            return;
        }
    }
}

void ctCommitPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    for (hkContactPointId& slot : ctData(data).m_contactPointIds) {
        if (slot == HK_INVALID_CONTACT_POINT) {
            slot = id;
            return;
        }
    }
}

// Nothing to reset: apart from the id, a point leaves no data in the record, since positions and
// normals are recomputed in each step.
void ctClearPoint(hkpAgentEntry*, hkpAgentData*, hkContactPointId) {}

// The three points of the pair in world space; returns the representative's index (point 1 when
// it is not further than point 0).
int ctPoints(const hkpAgent3Input& in, const hkCapsuleTriangleAgent3::Data& d, int edgeMode, hkContactPoint* points)
{
    const auto* capsule = static_cast<const hkpCapsuleShape*>(in.m_bodyA->m_shape);
    const auto* t = static_cast<const hkpTriangleShape*>(in.m_bodyB->m_shape);
    const hkVector4 seg[2] = {toWorld(*in.m_bodyA, capsule->m_vertexA), toWorld(*in.m_bodyA, capsule->m_vertexB)};
    const hkVector4 v[3] = {toWorld(*in.m_bodyB, t->m_vertexA), toWorld(*in.m_bodyB, t->m_vertexB),
                            toWorld(*in.m_bodyB, t->m_vertexC)};
    // Points the collider does not fill keep this huge distance, so they fail the tolerance test
    // in ctProcess and cannot win over a real point 0 as representative.
    for (int i = 0; i < 3; ++i) {
        points[i].m_position.setZero4();
        points[i].m_separatingNormal.set(0, 0, 0, hkMath::HK_REAL_MAX);
    }
    hkpCollideCapsuleUtil::capsuleTriangleClosestPoints(seg, capsule->getRadius(), v, t->getRadius(), d.m_edgeCache,
                                                        hkMath::HK_REAL_MAX, edgeMode, points);
    return points[1].getDistance() <= points[0].getDistance() ? 1 : 0;
}

void ctSepNormal(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data, hkVector4& normalOut)
{
    hkContactPoint points[3];
    const int r = ctPoints(in, ctData(data), 0, points);
    normalOut = points[r].m_separatingNormal;
}

hkpAgentData* ctProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                        hkVector4* separatingNormal, hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtCapsTri3");
    hkCapsuleTriangleAgent3::Data& d = ctData(data);
    hkContactPoint points[3];
    const int r = ctPoints(in, d, 1, points);
    // Reported even when no point lies within the tolerance, so the caller still learns how far
    // apart the pair is.
    if (separatingNormal) {
        *separatingNormal = points[r].m_separatingNormal;
    }
    const float tolerance = in.m_input->m_tolerance;
    hkpPendingContacts* pending = output.m_potentialContacts;
    int written = 0;
    // Point i belongs to id slot i throughout. With tolerance 0.1 and distances 0.01, 0.2 and
    // HK_REAL_MAX, point 0 is written, and points 1 and 2 give up any id they hold.
    for (int i = 0; i < 3; ++i) {
        hkContactPointId& id = d.m_contactPointIds[i];
        if (points[i].getDistance() < tolerance) {
            if (!output.hasRoom()) {
                continue; // the output is full: the point is not written (its id, if any, stays)
            }
            hkpProcessCdPoint* slot = output.m_firstFreeContactPoint;
            if (id == HK_INVALID_CONTACT_POINT) {
                if (pending) {
                    // The room check comes first, so no contact point is reserved that could not
                    // be queued. If either test fails, the point is skipped for this step and its
                    // id stays invalid.
                    if (pending->getNumPending() >= hkpPendingContacts::MAX_POINTS ||
                        in.m_contactMgr->reserveContactPoints(1) != 0) {
                        continue;
                    }
                    pending->addPending(slot, entry, data);
                } else {
                    // Without a pending list the id is needed at once. A refused contact is
                    // skipped before the output pointer moves, so the next point takes the same
                    // slot.
                    id = in.m_contactMgr->addContactPoint(*in.m_bodyA, *in.m_bodyB, *in.m_input, output, nullptr,
                                                          points[i]);
                    if (id == HK_INVALID_CONTACT_POINT) {
                        continue;
                    }
                }
            }
            slot->m_contact = points[i];
            slot->m_contactPointId = id;
            output.m_firstFreeContactPoint = slot + 1;
            ++written;
            // The reference is added only once the representative has really been written; if it
            // was skipped above, no slot is referenced.
            if (i == r && pending) {
                pending->addReference(slot);
            }
        } else if (id != HK_INVALID_CONTACT_POINT) {
            in.m_contactMgr->removeContactPoint(id, output.m_constraintOwner);
            id = HK_INVALID_CONTACT_POINT;
        }
    }
    // Counts the points written in this step, which can be fewer than the ids still held when the
    // output is full.
    entry->m_numContactPoints = uint8_t(written);
    return ctEnd(data);
}
} // namespace

hkpCollisionDispatcher::Agent3Funcs hkCapsuleTriangleAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = ctCreate;
    f.m_destroyFunc = ctDestroy;
    f.m_cleanupFunc = ctCleanup;
    f.m_removePointFunc = ctRemovePoint;
    f.m_commitPointFunc = ctCommitPoint;
    f.m_clearPointFunc = ctClearPoint;
    f.m_sepNormalFunc = ctSepNormal;
    f.m_processFunc = ctProcess;
    return f;
}

void hkCapsuleTriangleAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    // Only this order is registered here, and the functions above cast body A to a capsule and
    // body B to a triangle without checking.
    dispatcher->registerAgent3(getFuncs(), HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::CAPSULE_TRIANGLE_AGENT3, ctProcess);
}

// ------------------------------------------------------------------ box-box

namespace {
hkpBoxPairManifold& bbManifold(hkpAgentData* data)
{
    return *static_cast<hkpBoxPairManifold*>(data);
}

hkpAgentData* bbEnd(hkpAgentData* data)
{
    return static_cast<char*>(data) + BB_DATA;
}

hkpAgentData* bbCreate(const hkpAgent3Input&, hkpAgentEntry* entry, hkpAgentData* data)
{
    // A fresh entry's bytes are whatever the sector held: the whole record starts cleared.
    new (data) hkpBoxPairManifold();
    bbManifold(data).init();
    entry->m_numContactPoints = 0;
    return bbEnd(data);
}

hkpAgentData* bbCleanup(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    hkpBoxPairManifold& m = bbManifold(data);
    // The second bound keeps the loop inside the array even if the stored count is too large.
    for (int i = 0; i < m.m_numPoints && i < hkpBoxPairManifold::MAX_POINTS; ++i) {
        if (m.m_points[i].m_contactPointId != HK_INVALID_CONTACT_POINT) {
            mgr->removeContactPoint(m.m_points[i].m_contactPointId, &owner);
        }
    }
    m.m_numPoints = 0;
    // the face points go with the entries (a stale count would mark a later manifold complete)
    m.m_numFacePoints = 0;
    m.m_isComplete = 0;
    entry->m_numContactPoints = 0;
    return bbEnd(data);
}

void bbDestroy(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
               const hkpCollisionDispatcher*)
{
    bbCleanup(entry, data, mgr, owner);
}

void bbRemovePoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id)
{
    hkpBoxPairManifold& m = bbManifold(data);
    for (int i = 0; i < m.m_numPoints && i < hkpBoxPairManifold::MAX_POINTS; ++i) {
        if (m.m_points[i].m_contactPointId == id) {
            // The feature has to be read before removePoint(i), after which index i may no longer
            // hold this point. The face count must follow the points, and the guard keeps it from
            // going below zero.
            if (hkpBoxPairManifold::isFaceFeature(m.m_points[i].m_featureA) && m.m_numFacePoints > 0) {
                --m.m_numFacePoints;
            }
            m.removePoint(i);
            if (entry->m_numContactPoints > 0) {
                --entry->m_numContactPoints;
            }
            return;
        }
    }
}

void bbCommitPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    hkpBoxPairManifold& m = bbManifold(data);
    for (int i = 0; i < m.m_numPoints && i < hkpBoxPairManifold::MAX_POINTS; ++i) {
        // Takes the first point still waiting for an id, so ids must be committed in the order of
        // the points; one call serves one point.
        if (m.m_points[i].m_contactPointId == HK_INVALID_CONTACT_POINT) {
            m.m_points[i].m_contactPointId = id;
            return;
        }
    }
}

void bbClearPoint(hkpAgentEntry*, hkpAgentData*, hkContactPointId) {}

hkpAgentData* bbProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data, hkVector4*,
                        hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtBoxBox3");
    hkpBoxPairCollider collider;
    collider.init(*in.m_bodyA, *in.m_bodyB, in.m_input, in.m_contactMgr, &output, in.m_input->m_tolerance);
    // Must follow init, so that the transform given by the caller is the one the collider uses.
    collider.m_bInA = in.m_aTb; // the track's relative transform, not recomputed
    hkpBoxPairManifold& m = bbManifold(data);
    collider.collideManifold(m);
    // Read after colliding, because the collider may have added or removed points in the manifold.
    entry->m_numContactPoints = m.m_numPoints;
    return bbEnd(data);
}
} // namespace

hkpCollisionDispatcher::Agent3Funcs hkBoxBoxAgent3::getFuncs()
{
    // The separating-normal function keeps its default value, and bbProcess likewise leaves the
    // caller's normal untouched.
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = bbCreate;
    f.m_destroyFunc = bbDestroy;
    f.m_cleanupFunc = bbCleanup;
    f.m_removePointFunc = bbRemovePoint;
    f.m_commitPointFunc = bbCommitPoint;
    f.m_clearPointFunc = bbClearPoint;
    f.m_processFunc = bbProcess;
    return f;
}

void hkBoxBoxAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    dispatcher->registerAgent3(getFuncs(), HK_SHAPE_BOX, HK_SHAPE_BOX);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::BOX_BOX_AGENT3, bbProcess);
}
