#pragma once
// The general convex-convex agent base: keeps the pair's GSK vertex cache and a world separating
// normal (from B to A, w = distance after both radii) with the step time at which it holds, and
// answers the penetration and closest-point queries through the GSK solver.
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/agent/hkpContactPoint.h"

class hkpCollisionDispatcher;
struct hkpGskSolver;

class hkpGskBaseAgent : public hkpIterativeLinearCastAgent {
public:
    hkpGskBaseAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpContactMgr* mgr);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override;
    void collide(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&,
                 hkpProcessCollisionOutput&) override
    {
    }
    void cleanup(hkpConstraintOwner&) override { deleteObject(true); }
    // The normal is no longer known: zero, time -1.
    void invalidateTim(const hkpCollisionAgentInput& input) override;
    void shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input) override;

    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);

    // The solver (prepared by the caller) on the bodies' current transforms; out = world normal,
    // w = distance after both radii.
    static void calcSeparatingNormal(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpGskSolver& solver,
                                     hkVector4& out);
    // The smaller allowed penetration depth of the two root collidables.
    static float rootAllowedPenetrationDepth(const hkpCdBody& bodyA, const hkpCdBody& bodyB);
    // The separation the pair can have lost over the step (linear and angular), from the bodies'
    // swept transforms.
    static float projectedApproach(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkStepInfo& step,
                                   const hkVector4& normal);

    hkpGskVertexCache m_cache;
    float m_separatingNormalTime;
    float m_allowedPenetrationDepth;
    hkVector4 m_separatingNormal;
};
