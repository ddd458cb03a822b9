#pragma once
// The contact managers of the dynamics. A simple-constraint manager keeps a pair's points in a
// contact constraint that the solver resolves; a report manager only tells the collision
// listeners; the null manager (shared by all pairs of its factory) ignores everything. Each
// turns the narrow phase's reports into contact events fired to the world's listeners and then
// to the two entities' own.
#include <cstdint>

#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/container/hkArray.h"
#include "physics/dynamics/collide/hkpSimpleContactConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

class hkpWorld;
class hkpEntity;
class hkpSimulationIsland;
struct hkpToiEvent;

class hkpDynamicsContactMgr : public hkpContactMgr {
public:
    enum Type : int {
        CONTACT_MGR_SIMPLE_CONSTRAINT = 0,
        CONTACT_MGR_REPORT = 1,
        CONTACT_MGR_MAP_POINTS_TO_SUBSHAPE = 2,
        CONTACT_MGR_NULL = 3,
    };

    explicit hkpDynamicsContactMgr(hkpWorld* world) : m_world(world) {}
    int getAllocationTag() const override { return 34; }

    virtual hkpContactProperties* findPointProperties(hkContactPointId) { return nullptr; }
    virtual hkContactPoint* findPoint(hkContactPointId) { return nullptr; }
    // Appends the ids of the live points in increasing order.
    virtual void collectPointIds(hkArray<hkContactPointId>&) {}
    virtual Type getType() const = 0;
    virtual hkpConstraintInstance* getContactConstraint() { return nullptr; }
    // The continuous simulation handles an impact of this pair: the manager tells its listeners
    // and lists the bodies whose motion its response changed (none: the bodies go on as they
    // were).
    virtual void onToiConfirmed(const hkpToiEvent&, float /*rotateNormal*/, hkArray<hkpEntity*>& /*changed*/) {}

    hkpWorld* m_world;
};

class hkpSimpleConstraintContactMgr : public hkpDynamicsContactMgr {
public:
    hkpSimpleConstraintContactMgr(hkpWorld* world, hkpEntity* a, hkpEntity* b);
    ~hkpSimpleConstraintContactMgr() override;

    hkContactPointId addContactPoint(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                                     hkpProcessCollisionOutput& output, const hkpGskVertexCache* cache,
                                     hkContactPoint& point) override;
    int reserveContactPoints(int numPoints) override;
    void removeContactPoint(hkContactPointId id, hkpConstraintOwner* constraintOwner) override;
    void processContact(const hkpCollidable& a, const hkpCollidable& b, const hkpProcessCollisionInput& input,
                        hkpProcessCollisionOutput& output) override;
    int addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
               hkpProcessCollisionOutput& output, float toi, hkContactPoint& point, const hkpGskVertexCache* cache,
               float& projectedVelocity, hkpContactPointProperties& properties) override;
    void removeToi(hkpConstraintOwner* constraintOwner, hkpContactPointProperties& properties) override;
    void cleanup() override;

    hkpContactProperties* findPointProperties(hkContactPointId id) override { return m_contactData.findProperties(id); }
    hkContactPoint* findPoint(hkContactPointId id) override { return m_contactData.findPoint(id); }
    void collectPointIds(hkArray<hkContactPointId>& ids) override;
    Type getType() const override { return CONTACT_MGR_SIMPLE_CONSTRAINT; }
    hkpConstraintInstance* getContactConstraint() override { return &m_constraint; }
    // Tells the listeners (world, entity A's, entity B's) that the impact is being handled.
    void onToiConfirmed(const hkpToiEvent& event, float rotateNormal, hkArray<hkpEntity*>& changed) override;

    // Friction, restitution and the shape keys of a point (at most shapeKeyLimit of them);
    // returns the entity of body A's root collidable.
    hkpEntity* setContactPointProperties(const hkpCdBody& a, const hkpCdBody& b, int shapeKeyLimit,
                                         hkpContactProperties& properties);

    class Factory : public hkpContactMgrFactory {
    public:
        explicit Factory(hkpWorld* world) : m_world(world) {}
        int getAllocationTag() const override { return 34; }
        hkpContactMgr* createContactMgr(const hkpCollidable& a, const hkpCollidable& b,
                                        const hkpCollisionAgentInput& input) override;
        hkpWorld* m_world;
    };

    uint16_t m_reservedContactPoints = 0;
    uint16_t m_processSkipCount = 0;
    hkpConstraintInstance m_constraint;
    hkpSimpleContactConstraintData m_contactData;

private:
    // The island that holds (or is to hold) the contact constraint.
    hkpSimulationIsland* ownerIsland(hkpConstraintOwner* owner);
};

class hkpReportContactMgr : public hkpDynamicsContactMgr {
public:
    hkpReportContactMgr(hkpWorld* world, hkpEntity* a, hkpEntity* b);

    hkContactPointId addContactPoint(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                                     hkpProcessCollisionOutput& output, const hkpGskVertexCache* cache,
                                     hkContactPoint& point) override;
    int reserveContactPoints(int) override { return 0; }
    void removeContactPoint(hkContactPointId id, hkpConstraintOwner* constraintOwner) override;
    void processContact(const hkpCollidable& a, const hkpCollidable& b, const hkpProcessCollisionInput& input,
                        hkpProcessCollisionOutput& output) override;
    int addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
               hkpProcessCollisionOutput& output, float toi, hkContactPoint& point, const hkpGskVertexCache* cache,
               float& projectedVelocity, hkpContactPointProperties& properties) override;
    void removeToi(hkpConstraintOwner* constraintOwner, hkpContactPointProperties& properties) override;
    void cleanup() override;
    Type getType() const override { return CONTACT_MGR_REPORT; }
    // Tells the listeners only; a report pair has no collision response.
    void onToiConfirmed(const hkpToiEvent& event, float rotateNormal, hkArray<hkpEntity*>& changed) override;

    class Factory : public hkpContactMgrFactory {
    public:
        explicit Factory(hkpWorld* world) : m_world(world) {}
        int getAllocationTag() const override { return 34; }
        hkpContactMgr* createContactMgr(const hkpCollidable& a, const hkpCollidable& b,
                                        const hkpCollisionAgentInput& input) override;
        hkpWorld* m_world;
    };

    hkpEntity* m_entityA;
    hkpEntity* m_entityB;
    uint16_t m_processSkipCount;
};
