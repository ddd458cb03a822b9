#pragma once
// Body A is a shape collection: one child agent for each child of A that the shape-collection
// filter lets collide with B, all made at creation; every call walks them with a child body per
// key. Its static queries also serve the list and convex-list agents.
#include <cstdint>

#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/base/container/hkArray.h"

class hkpCollisionDispatcher;

class hkpShapeCollectionAgent : public hkpCollisionAgent {
public:
    struct KeyAgentPair {
        uint32_t m_key;
        hkpCollisionAgent* m_agent;
    };

    hkpShapeCollectionAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                            hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent of the reversed pair (the collection is body B).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                 const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector);
    // The statics with the collection as body B.
    static void swappedGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void swappedGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                        const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void swappedLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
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
    void cleanup(hkpConstraintOwner& constraintOwner) override;
    void updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpConstraintOwner& owner) override;
    void invalidateTim(const hkpCollisionAgentInput& input) override;
    void shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input) override;

    // Entries in creation order; a removal moves the last entry into the freed place.
    hkInplaceArray<KeyAgentPair, 4> m_childAgents;

protected:
    // For agents that fill the array themselves.
    explicit hkpShapeCollectionAgent(hkpContactMgr* mgr) : hkpCollisionAgent(mgr) {}
};
