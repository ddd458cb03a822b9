#pragma once
// The four contact events that contact managers fill and the world and the two entities fire to
// their collision listeners, and the properties record kept with every contact point.
#include <cstddef>
#include <cstdint>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/agents/agent/hkpProcessCollisionOutput.h"

class hkpEntity;
class hkpContactMgr;
class hkpConstraintOwner;
class hkpSimpleContactConstraintData;
struct hkpCdBody;
struct hkpCollidable;
struct hkpProcessCollisionInput;
struct hkpGskVertexCache;

// The properties of one contact point, as it lies in the contact list: 20 fixed bytes followed
// by the shape keys of body A's chain and then of body B's (4 bytes each).
struct hkpContactProperties {
    enum ContactFlags : uint8_t { CONTACT_IS_NEW = 1, CONTACT_PAIRED = 2 };

    float m_appliedImpulse;
    float m_solverScratch;
    uint32_t m_userData;
    uint8_t m_friction;     // unsigned 8-bit float code
    uint8_t m_restitution;  // restitution * 128
    uint8_t m_maxImpulse;   // unsigned 8-bit float code; 0 = no limit
    uint8_t m_contactFlags;
    float m_separatingDistance;

    uint32_t* getUserDatas() { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(this) + 20); }
};
static_assert(sizeof(hkpContactProperties) == 20, "the fixed part of a point's properties");
static_assert(offsetof(hkpContactProperties, m_friction) == 12 && offsetof(hkpContactProperties, m_separatingDistance) == 16,
              "properties field offsets");

struct hkpContactAddedEvent {
    enum Type : int { EVENT_TOI = 0, EVENT_MANIFOLD = 1 };
    enum Acceptance : int { CONTACT_ACCEPT = 0, CONTACT_REJECT = 1 };

    const hkpCdBody* m_bodyA = nullptr;
    const hkpCdBody* m_bodyB = nullptr;
    int m_eventType = EVENT_MANIFOLD;
    hkpEntity* m_firedFrom = nullptr;
    hkContactPoint* m_contactPoint = nullptr;
    const hkpGskVertexCache* m_agentCache = nullptr;
    hkpContactProperties* m_properties = nullptr;
    float m_projectedVelocity = 0.0f;
    int m_acceptance = CONTACT_ACCEPT;
    hkpContactMgr* m_contactMgr = nullptr;
    const hkpProcessCollisionInput* m_collisionInput = nullptr;
    hkpProcessCollisionOutput* m_collisionOutput = nullptr;
    // Manifold events: the point's id and the number of process events listeners want skipped.
    uint16_t m_pointId = 0;
    uint16_t m_nextProcessDelay = 0;
    // Time-of-impact events: the time of impact.
    float m_toi = 0.0f;
};

struct hkpContactRemovedEvent {
    uint16_t m_pointId = 0xFFFF; // 0xFFFF for time-of-impact contacts
    hkpContactProperties* m_properties = nullptr;
    hkpEntity* m_entityA = nullptr;
    hkpEntity* m_entityB = nullptr;
    hkpEntity* m_firedFrom = nullptr;
    hkpContactMgr* m_contactMgr = nullptr;
    hkpConstraintOwner* m_constraintOwner = nullptr;
};

// Listeners read the properties of the collision data's points only: m_pointProperties[i] for i
// below its number of contact points.
struct hkpContactProcessedEvent {
    // The tag of the constructor whose maker writes the properties of every point it hands over
    // itself: the event then leaves the rest of the array (2 KB) unwritten, which a manager
    // processing a pair's points every step would otherwise clear on each call.
    struct PointPropertiesFilledByMaker {};

    // Every point's properties null.
    hkpContactProcessedEvent() : m_pointProperties{} {}
    explicit hkpContactProcessedEvent(PointPropertiesFilledByMaker) {}

    const hkpCollidable* m_collidableA = nullptr;
    const hkpCollidable* m_collidableB = nullptr;
    hkpEntity* m_firedFrom = nullptr;
    hkpProcessCollisionOutput* m_collisionData = nullptr;
    hkpContactProperties* m_pointProperties[hkpProcessCollisionOutput::MAX_CONTACT_POINTS];
    hkpContactMgr* m_contactMgr = nullptr;
};

struct hkpContactConfirmedEvent {
    const hkpCollidable* m_collidableA = nullptr;
    const hkpCollidable* m_collidableB = nullptr;
    hkpEntity* m_firedFrom = nullptr;
    const hkContactPoint* m_contactPoint = nullptr;
    hkpContactProperties* m_properties = nullptr;
    float m_rotateNormal = 0.0f;
    float m_projectedVelocity = 0.0f;
    int m_eventType = hkpContactAddedEvent::EVENT_MANIFOLD;
    hkpSimpleContactConstraintData* m_contactData = nullptr;
};

// Listeners of contact events: registered with the world (every pair) or with an entity (its
// pairs). Every callback does nothing unless overridden.
class hkpCollisionListener {
public:
    virtual ~hkpCollisionListener() = default;
    virtual void contactPointAddedCallback(hkpContactAddedEvent&) {}
    virtual void contactPointConfirmedCallback(hkpContactConfirmedEvent&) {}
    virtual void contactPointRemovedCallback(hkpContactRemovedEvent&) {}
    virtual void contactProcessCallback(hkpContactProcessedEvent&) {}
};
