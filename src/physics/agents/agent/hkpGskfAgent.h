#pragma once
// The convex-convex agent with a small manifold of cached contact points, collided once per step
// (skipped while the projected separation stays above the tolerance), and its predictive form
// for continuous pairs, which per step drops the points, refreshes them, searches a time of
// impact or runs the manifold step, by the distances of the pair's collision quality row.
#include "physics/agents/agent/hkpGskBaseAgent.h"
#include "physics/agents/convex/hkpGskPointManifold.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"

class hkpGskfAgent : public hkpGskBaseAgent {
public:
    hkpGskfAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpContactMgr* mgr);

    // With a contact manager an hkpGskfAgent, without one the plain base agent.
    static hkpCollisionAgent* createGskfAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void initAgentFunc(hkpCollisionDispatcher::AgentFuncs& f);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
    void cleanup(hkpConstraintOwner& constraintOwner) override;
    void removePoint(hkContactPointId id) override;
    void commitPoint(hkContactPointId id) override;
    void clearPoint(hkContactPointId id) override;

    // The manifold step of the pair (normal time set to the step's end by the caller).
    void processManifold(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                         hkpProcessCollisionOutput& output);

    hkpGskPointManifold m_manifold;
};

class hkpPredGskfAgent : public hkpGskfAgent {
public:
    using hkpGskfAgent::hkpGskfAgent;

    static hkpCollisionAgent* createPredGskfAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void initAgentFunc(hkpCollisionDispatcher::AgentFuncs& f);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override;
};
