/*
 * Declares an agent that does no collision work itself but adapts body A and delegates to one
 * child agent. The create functions and static queries are the entries that registerAgent puts in
 * the dispatcher, while the virtual methods run on an existing agent. Calls that take bodies
 * replace A with a child body first; calls that take only times or point ids pass straight
 * through.
 */
#pragma once
// Body A is a transform shape: one child placed in A's frame by a fixed local transform. The
// agent keeps one child agent for (child, B) and hands every call on with a child body on
// A's transform followed by the local one.
#include "physics/agents/agent/hkpCollisionAgent.h"

class hkpCollisionDispatcher;

class hkpTransformAgent : public hkpCollisionAgent {
public:
    // Creates the child agent at once, through the dispatcher in the input, so that dispatcher
    // needs an agent registered for the child's type against B.
    hkpTransformAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                      hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The agent of the reversed pair (the transform shape is body B).
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // The static queries need no agent object: they look up the child's functions on each call and
    // keep no state.
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    static void staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                 const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector);
    // Registers the agent for a transform shape on either side, against HK_SHAPE_ALL.
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override;
    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    // Cleans up the child and then deletes this agent, so the pointer is dead once the call
    // returns.
    void cleanup(hkpConstraintOwner& constraintOwner) override;
    void updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpConstraintOwner& owner) override;
    // Time and point bookkeeping is kept by the child, so these calls need no child body and no
    // change of frame.
    void invalidateTim(const hkpCollisionAgentInput& input) override { m_childAgent->invalidateTim(input); }
    void shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input) override
    {
        m_childAgent->shiftTime(oldTime, newTime, input);
    }
    void removePoint(hkContactPointId id) override { m_childAgent->removePoint(id); }
    void commitPoint(hkContactPointId id) override { m_childAgent->commitPoint(id); }
    void clearPoint(hkContactPointId id) override { m_childAgent->clearPoint(id); }
    void calcStatistics(hkStatisticsCollector* collector) const override;

    // Set once in the constructor and used without a null check by the methods above. It is
    // released through its own cleanup, called from this agent's cleanup.
    hkpCollisionAgent* m_childAgent;
};
