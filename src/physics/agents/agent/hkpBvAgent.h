/*
 * Declares an agent built from two inner agents, one acting as a gate for the other. The static
 * functions apply the same gate without any stored agent, for one-off queries; the overrides reuse
 * the stored agents and so keep state between steps. Both expect the bounding-volume shape as body
 * A, and the swapped creation function serves pairs that arrive the other way round.
 */
#pragma once
// Body A is a bounding-volume shape: the cheap volume is tested against B first (a penetration
// test, no tolerance), and the detailed child is collided only while the volume penetrates. The
// child's agent is made the first time the volume is hit and dropped by the first collide in
// which it is not.
#include "physics/agents/agent/hkpCollisionAgent.h"

class hkpCollisionDispatcher;

class hkpBvAgent : public hkpCollisionAgent {
public:
    hkpBvAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
               hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    // Takes the bodies in the caller's order, with the volume shape as B, and returns a wrapper
    // that presents them to the agent exchanged.
    static hkpCollisionAgent* createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    // The start collector may not be needed by a caller, but it is handed on as it is, with no
    // check here.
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
    // Ends the object: after this call neither the agent nor its inner agents may be used.
    void cleanup(hkpConstraintOwner& constraintOwner) override;
    void updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpConstraintOwner& owner) override;
    void invalidateTim(const hkpCollisionAgentInput& input) override;
    void shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input) override;
    void removePoint(hkContactPointId id) override;
    void commitPoint(hkContactPointId id) override;
    void clearPoint(hkContactPointId id) override;

    hkpCollisionAgent* m_boundingVolumeAgent; // never null
    // Null until the volume is first hit and again after a collide that misses it, so each use
    // outside child() checks it first.
    hkpCollisionAgent* m_childAgent = nullptr;

private:
    // Runs on the stored volume agent and leaves the child agent alone.
    bool volumeHit(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input);
    // Returns the stored child agent, creating it when absent. The body passed must be the
    // detailed child of A, not A itself.
    hkpCollisionAgent* child(const hkpCdBody& childBody, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input);
};
