#pragma once
// Body A is a multi-sphere shape: each sphere is handed to the dispatcher as a sphere shape on
// A's motion moved to the sphere's centre, and gets its own agent against B. The child body's
// key is the sphere's index.
#include "physics/agents/agent/hkpShapeCollectionAgent.h"

class hkpMultiSphereAgent : public hkpShapeCollectionAgent {
public:
    hkpMultiSphereAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                        hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                 const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    // The child agents are not told of filter or time changes.
    void updateShapeCollectionFilter(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                     hkpConstraintOwner&) override
    {
    }
    void invalidateTim(const hkpCollisionAgentInput&) override {}
    void shiftTime(float, float, const hkpCollisionAgentInput&) override {}
};
