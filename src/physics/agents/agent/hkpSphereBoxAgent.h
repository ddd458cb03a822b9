#pragma once
// A sphere (body A) against a box (body B): one contact point, computed in the box's space. A
// centre inside the box (or on its face) leaves through the face of least depth.
#include "physics/agents/agent/hkpPrimitiveAgent.h"

class hkpSphereBoxAgent : public hkpIterativeLinearCastAgent {
public:
    explicit hkpSphereBoxAgent(hkpContactMgr* mgr) : hkpIterativeLinearCastAgent(mgr) {}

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

    // The point of the pair (no range test): false when the centre is outside the box and
    // further than tolerance from it.
    static bool calcPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, float tolerance, hkContactPoint& point);
};
