#pragma once
// Two spheres: at most one contact point, on B's surface along the line of the centres.
// Coincident centres separate along +x.
#include "physics/agents/agent/hkpPrimitiveAgent.h"

class hkpSphereSphereAgent : public hkpIterativeLinearCastAgent {
public:
    explicit hkpSphereSphereAgent(hkpContactMgr* mgr) : hkpIterativeLinearCastAgent(mgr) {}

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    // Both orders are the same pair: registered once, for (sphere, sphere), with the streams.
    static void registerAgent(hkpCollisionDispatcher* dispatcher);
    // The same record through registerCollisionAgent2 (stream tables left alone).
    static void registerAgent2(hkpCollisionDispatcher* dispatcher);
    static void initAgentFuncs(hkpCollisionDispatcher::AgentFuncs& f);

    // The pair's point when closer than tolerance (strictly); false otherwise.
    static bool calcPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, float tolerance, hkContactPoint& point);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    hkContactPointId m_contactPointId = HK_INVALID_CONTACT_POINT;
};
