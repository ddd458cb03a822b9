#pragma once
// Body A is anything that describes itself by spheres, body B a height field: A's collision
// spheres are moved into B's space and the height field answers for all of them at once. Each
// sphere holds at most one point.
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"

class hkpCollisionDispatcher;

class hkpHeightFieldAgent : public hkpCollisionAgent {
public:
    hkpHeightFieldAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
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

    // One id per collision sphere of A at creation (empty without a contact manager); spheres
    // beyond these are not collided.
    hkArray<hkContactPointId> m_contactPointIds;
};

// Turns the hits of a sphere cast through a height field into cast points of the pair.
class hkHeightFieldRayForwardingCollector : public hkpRayHitCollector {
public:
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& hit) override;

    hkVector4 m_sphereCenter; // world, at the start of the cast
    float m_sphereRadius = 0.0f;
    hkVector4 m_path;
    const hkpCdBody* m_bodyA = nullptr;
    hkpCdPointCollector* m_castCollector = nullptr;
};
