#pragma once
// Body B is a bounding-volume tree: one child agent per child of B that A's box (swept over the
// step) reaches, kept sorted by key and merged with the tree's answer at every collide. A box
// cached around the query lets steps that stay inside it skip the tree. The MOPP agent is the
// same agent with a linear cast through the MOPP code's box-cast machine.
#include <cstdint>

#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkAabb.h"

class hkpCollisionDispatcher;

class hkpBvTreeAgent : public hkpCollisionAgent {
public:
    struct Partner {
        uint32_t m_key;
        uint32_t m_word; // copied with the partner, not read
        hkpCollisionAgent* m_agent;
    };

    explicit hkpBvTreeAgent(hkpContactMgr* mgr);
    hkpBvTreeAgent(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&, hkpContactMgr* mgr)
        : hkpBvTreeAgent(mgr)
    {
    }

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The tree is body A.
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // Two trees: the one of the larger object radius is walked as B.
    static hkpCollisionAgent* createTreeTree(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                 const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    static bool getUseAabbCaching() { return s_useAabbCaching; }
    static void setUseAabbCaching(bool use) { s_useAabbCaching = use; }

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override
    {
        staticGetPenetrations(bodyA, bodyB, input, collector);
    }
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override
    {
        staticGetClosestPoints(bodyA, bodyB, input, collector);
    }
    void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override
    {
        staticLinearCast(bodyA, bodyB, input, castCollector, startCollector);
    }
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;
    void updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpConstraintOwner& owner) override;
    void invalidateTim(const hkpCollisionAgentInput& input) override;
    void shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input) override;
    void calcStatistics(hkStatisticsCollector* collector) const override;

    // The box to query for A this step, in B's space (swept back over A's movement relative to
    // B); movement gets that movement. Shared with the stream form of the agent.
    static void calcQueryBox(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                             hkAabb& box, hkVector4& movement);
    // Whether box lies inside cache; otherwise grows box for the coming steps (by the movement,
    // at most 0.4 of its extent per side) and stores it in cache. Returns true on a cache hit.
    static bool updateCachedBox(hkAabb& box, const hkVector4& movement, float tolerance, hkAabb& cache);

    hkArray<Partner> m_collisionPartners; // sorted by key
    hkAabb m_cachedAabb;

private:
    static bool s_useAabbCaching;
};

// The tree agent for MOPP trees: its linear cast runs the MOPP box-cast machine.
class hkpMoppAgent : public hkpBvTreeAgent {
public:
    using hkpBvTreeAgent::hkpBvTreeAgent;

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // Two MOPP trees: the plain agent when A's code is strictly smaller than B's.
    static hkpCollisionAgent* createMoppMopp(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                 const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override
    {
        staticLinearCast(bodyA, bodyB, input, castCollector, startCollector);
    }
};
