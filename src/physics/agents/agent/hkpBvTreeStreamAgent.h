#pragma once
// A convex (or multi-ray) body A against a tree body B, like the tree agent, but with the child
// agents kept as stream entries of a child track. The query box is cached as the tree agent
// caches it; a step inside the cached box collides the entries it has.
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/collide/shape/hkAabb.h"

class hkpCollisionDispatcher;

class hkpBvTreeStreamAgent : public hkpCollisionAgent {
public:
    hkpBvTreeStreamAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // Tree against convex and multi-ray bodies.
    static void registerAgent(hkpCollisionDispatcher* dispatcher);
    static void registerMultiRayAgent(hkpCollisionDispatcher* dispatcher);
    // MOPP trees against convex bodies (the MOPP cast), and MOPP against MOPP again.
    static void registerMoppAgent(hkpCollisionDispatcher* dispatcher);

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
    hkAabb m_cachedAabb;
    hkpAgent1nTrack m_agentTrack;
};
