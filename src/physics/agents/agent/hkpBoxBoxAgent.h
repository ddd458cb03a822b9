#pragma once
// The agent of two boxes: a separating-axis collider with a persistent manifold of up to 8 feature pairs, so a resting
// face-face contact keeps up to eight stable corner points. Boxes too thin for the tolerance (1.999 x smallest half
// extent <= tolerance) go to the convex agent.
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/primitive/hkpBoxPairManifold.h"

class hkpBoxBoxAgent : public hkpIterativeLinearCastAgent {
public:
    explicit hkpBoxBoxAgent(hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The pair once, when the grown boxes are within the input's tolerance.
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    // The closest point, on B's surface, when one is found within the tolerance.
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void initAgentFunc(hkpCollisionDispatcher::AgentFuncs& f);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    hkpBoxPairManifold m_manifold;
};
