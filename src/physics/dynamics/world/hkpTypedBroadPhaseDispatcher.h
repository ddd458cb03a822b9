#pragma once
// Routes the pairs the broadphase reports to the world's listeners by the two handles'
// broadphase types (new pairs through the collision filter first), and cancels pairs reported as
// both new and vanished in one update.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"

class hkpCollidableCollidableFilter;
class hkpWorld;

class hkpBroadPhaseListener {
public:
    virtual ~hkpBroadPhaseListener() = default;
    virtual void addCollisionPair(hkpBroadPhasePair& pair) = 0;
    virtual void removeCollisionPair(hkpBroadPhasePair& pair) = 0;
};

class hkpNullBroadPhaseListener : public hkReferencedObject, public hkpBroadPhaseListener {
public:
    void addCollisionPair(hkpBroadPhasePair&) override {}
    void removeCollisionPair(hkpBroadPhasePair&) override {}
};

// Entity-entity pairs: a collision agent for every pair whose qualities collide.
class hkpEntityEntityBroadPhaseListener : public hkReferencedObject, public hkpBroadPhaseListener {
public:
    explicit hkpEntityEntityBroadPhaseListener(hkpWorld* world) : m_world(world) {}
    void addCollisionPair(hkpBroadPhasePair& pair) override;
    void removeCollisionPair(hkpBroadPhasePair& pair) override;
    hkpWorld* m_world;
};

class hkpTypedBroadPhaseDispatcher {
public:
    enum : int { NUM_TYPES = 8 };

    hkpTypedBroadPhaseDispatcher();

    void setListener(int typeA, int typeB, hkpBroadPhaseListener* listener);
    hkpBroadPhaseListener* getListener(int typeA, int typeB) const;

    void addPairs(hkpBroadPhasePair* pairs, int count, const hkpCollidableCollidableFilter* filter) const;
    void removePairs(hkpBroadPhasePair* pairs, int count) const;
    // Removes the pairs that occur in both arrays (either handle order).
    static void removeDuplicates(hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& vanishedPairs);

    // The collidable of a typed handle.
    static hkpCollidable* getCollidable(const hkpBroadPhaseHandle* handle);

    hkpBroadPhaseListener* m_listeners[NUM_TYPES][NUM_TYPES];
    hkpNullBroadPhaseListener m_nullListener;

private:
    // The listener for a pair; handle types outside the table go to the null listener.
    hkpBroadPhaseListener* listenerFor(const hkpBroadPhasePair& pair) const;
};
