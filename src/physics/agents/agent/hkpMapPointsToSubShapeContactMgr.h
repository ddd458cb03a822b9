#pragma once
// A contact manager placed between a convex agent and a pair's real manager while a convex list
// is collided as one hull: every new point or time of impact is handed on with the convex list
// body replaced by the child the point's vertices lie on (the high byte of a convex list's
// vertex id names the child). A point whose vertices lie on more than one child is refused and
// subShapeMismatch is raised, so the caller can give up the hull for the step.
//
// The output backup undoes what one such step wrote into an output: its points, its pending
// record and an accepted time of impact.
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/stream/hkpAgent3.h"

class hkpMapPointsToSubShapeContactMgr : public hkpContactMgr {
public:
    explicit hkpMapPointsToSubShapeContactMgr(hkpContactMgr* wrapped) : m_wrappedContactMgr(wrapped) {}
    int getAllocationTag() const override { return 34; }

    hkContactPointId addContactPoint(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                                     hkpProcessCollisionOutput& output, const hkpGskVertexCache* cache,
                                     hkContactPoint& point) override;
    int reserveContactPoints(int numPoints) override { return m_wrappedContactMgr->reserveContactPoints(numPoints); }
    void removeContactPoint(hkContactPointId id, hkpConstraintOwner* constraintOwner) override
    {
        m_wrappedContactMgr->removeContactPoint(id, constraintOwner);
    }
    void processContact(const hkpCollidable& a, const hkpCollidable& b, const hkpProcessCollisionInput& input,
                        hkpProcessCollisionOutput& output) override
    {
        m_wrappedContactMgr->processContact(a, b, input, output);
    }
    int addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
               hkpProcessCollisionOutput& output, float toi, hkContactPoint& point, const hkpGskVertexCache* cache,
               float& projectedVelocity, hkpContactPointProperties& propertiesOut) override;
    void removeToi(hkpConstraintOwner* constraintOwner, hkpContactPointProperties& properties) override
    {
        m_wrappedContactMgr->removeToi(constraintOwner, properties);
    }
    void cleanup() override { m_wrappedContactMgr->cleanup(); }

    hkpContactMgr* m_wrappedContactMgr;
    uint8_t m_subShapeMismatch = 0;
};

// What one step wrote into an output, undone: the cursor, the pending record and the time of
// impact as they were when taken.
struct hkpProcessCollisionOutputBackup {
    hkpProcessCdPoint* m_firstFreeContactPoint = nullptr;
    int m_numPending = 0;
    int m_numReferences = 0;
    hkpPendingContacts::PendingPoint m_pendingPoints[hkpPendingContacts::MAX_POINTS];
    hkpProcessCdPoint* m_referencePoints[hkpPendingContacts::MAX_POINTS];
    hkpProcessCollisionOutputToi m_toi;

    void take(const hkpProcessCollisionOutput& output);
    // A time of impact accepted since the backup is withdrawn through the manager's removeToi
    // with the properties it was given.
    void restore(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpProcessCollisionOutput& output,
                 hkpContactMgr* contactMgr) const;
};
