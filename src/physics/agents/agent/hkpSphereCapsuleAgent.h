#pragma once
// A sphere (body A) against a capsule (body B): one contact point, from the sphere centre to
// the closest point of the capsule axis. A centre on the axis separates perpendicular to it.
#include "physics/agents/agent/hkpPrimitiveAgent.h"

class hkpSphereCapsuleAgent : public hkpIterativeLinearCastAgent {
public:
    explicit hkpSphereCapsuleAgent(hkpContactMgr* mgr) : hkpIterativeLinearCastAgent(mgr) {}

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent for the reversed pair (bodies swapped on every call).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    hkContactPointId m_contactPointId = HK_INVALID_CONTACT_POINT;

    // The closest point of the pair into point when within the input's tolerance: 1, else 0
    // with point untouched.
    static int calcClosestPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                hkContactPoint& point);
};
