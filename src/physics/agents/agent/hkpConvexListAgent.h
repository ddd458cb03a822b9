#pragma once
// A convex body A against a convex list B, collided either as one hull (the predictive GSK
// agent's manifold; the mode at creation) or child by child through a child track (list mode).
// The hull mode is left when a hull point cannot be told to one child, or when the first step
// finds a deep penetration; list mode is left when a hull test, run every 27th list-mode step,
// finds A at least the tolerance away. How a convex list collides at all is decided at creation
// by the input's convex-list filter.
#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"

class hkpConvexListAgent : public hkpPredGskfAgent {
public:
    enum : int { HULL_TEST_PERIOD = 25 };

    hkpConvexListAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                       hkpContactMgr* mgr);

    // (convex, convex list)
    static hkpCollisionAgent* createConvexConvexList(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // (convex list, convex), the body-swapping record
    static hkpCollisionAgent* createConvexListConvex(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // (convex list, convex list)
    static hkpCollisionAgent* createConvexListConvexList(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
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
    void removePoint(hkContactPointId id) override;
    void commitPoint(hkContactPointId id) override;
    void clearPoint(hkContactPointId id) override;
    void calcStatistics(hkStatisticsCollector* collector) const override;

    bool inGskMode() const { return m_inGskMode != 0; }

    const hkpCollisionDispatcher* m_dispatcher;
    uint8_t m_inGskMode = 1;
    uint8_t m_firstCollideDone = 0;
    int16_t m_hullCheckCountdown = 0;
    // The children's entries while in list mode (empty, without sectors, in hull mode).
    hkpAgent1nTrack m_childTrack;

private:
    void switchToListMode(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpProcessCollisionOutput& output);
    void collideChildren(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                         const hkVector4& movement, hkpProcessCollisionOutput& output);
};
