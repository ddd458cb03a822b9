#pragma once
// Two capsules: up to three contact points. Slot 0 holds the closest pair; slots 1 and 2 the
// start and end pairs of nearly parallel axes, so a capsule lying on another rests on more than
// one point. The pair is symmetric: one record serves both orders.
#include "physics/agents/agent/hkpPrimitiveAgent.h"

class hkpCapsuleCapsuleAgent : public hkpIterativeLinearCastAgent {
public:
    explicit hkpCapsuleCapsuleAgent(hkpContactMgr* mgr) : hkpIterativeLinearCastAgent(mgr)
    {
        for (hkContactPointId& id : m_contactPointIds) {
            id = HK_INVALID_CONTACT_POINT;
        }
    }

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    // The three points of the pair, each preset to the input's tolerance (out of range when
    // left untouched).
    static void calcContactPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                  hkContactPoint* points);
    // The closest point: 0 when written, 1 when further apart than the radii plus tolerance.
    static int calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                hkContactPoint& point);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    hkContactPointId m_contactPointIds[3];
};
