#pragma once
// The contact manager of a pair: receives the points and time-of-impact events agents find.
// Its implementations belong to the dynamics.
#include "physics/base/object/hkReferencedObject.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpProcessCollisionOutput.h"

class hkpConstraintOwner;

class hkpContactMgr : public hkReferencedObject {
public:
    // Id of the new point, or HK_INVALID_CONTACT_POINT when refused.
    virtual hkContactPointId addContactPoint(const hkpCdBody& a, const hkpCdBody& b,
                                             const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output,
                                             const hkpGskVertexCache* cache, hkContactPoint& point) = 0;
    // 0 granted, nonzero refused.
    virtual int reserveContactPoints(int numPoints) = 0;
    virtual void removeContactPoint(hkContactPointId id, hkpConstraintOwner* constraintOwner) = 0;
    virtual void processContact(const hkpCollidable& a, const hkpCollidable& b, const hkpProcessCollisionInput& input,
                                hkpProcessCollisionOutput& output) = 0;
    // 0 accepted, nonzero rejected.
    virtual int addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                       hkpProcessCollisionOutput& output, float toi, hkContactPoint& point,
                       const hkpGskVertexCache* cache, float& projectedVelocity,
                       hkpContactPointProperties& propertiesOut) = 0;
    virtual void removeToi(hkpConstraintOwner* constraintOwner, hkpContactPointProperties& properties) = 0;
    // Releases the manager (the dynamics' managers delete themselves).
    virtual void cleanup() = 0;
};

class hkpConstraintInstance;
class hkpDeferredConstraintOwner;
class hkpSimulationIsland;

// What a contact manager's removals are handed on to: the holder of a set of constraints (in the
// dynamics, a simulation island, which keeps their size accounts). The base does nothing.
class hkpConstraintOwner {
public:
    virtual ~hkpConstraintOwner() = default;
    virtual void addConstraintToOwner(hkpConstraintInstance*) {}
    virtual void removeConstraintFromOwner(hkpConstraintInstance*) {}
    // ORs callback request bits into the constraint's record.
    virtual void addCallbackRequest(hkpConstraintInstance*, uint8_t) {}
    virtual void checkWriteAccess() {}
    // The owner as a collision job's recording owner, or as a simulation island; null when it is
    // not one. Asked for every contact point added or removed, so it is a call, not a type search.
    virtual hkpDeferredConstraintOwner* asDeferredOwner() { return nullptr; }
    virtual hkpSimulationIsland* asSimulationIsland() { return nullptr; }
};
