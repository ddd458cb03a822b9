#pragma once
// Body B is a list shape: one stream entry per enabled child of B in a child track, merged with
// the list's enabled children at every collide. Queries are the shape collection agent's.
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"

class hkpCollisionDispatcher;

class hkpListAgent : public hkpCollisionAgent {
public:
    hkpListAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                 hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent of the reversed pair (the list is body A).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;
    void updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpConstraintOwner& owner) override;
    void invalidateTim(const hkpCollisionAgentInput& input) override;
    void shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input) override;
    void calcStatistics(hkStatisticsCollector* collector) const override;

    const hkpCollisionDispatcher* m_dispatcher;
    hkpAgent1nTrack m_childTrack;
};
