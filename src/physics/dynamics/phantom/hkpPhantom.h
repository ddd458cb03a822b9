#pragma once
// Phantoms: world objects that sit in the broadphase without being simulated. They have no motion
// of their own and are never pushed; they keep track of the collidables whose bounds overlap
// theirs and tell their overlap listeners, which may veto an entry. Used as trigger volumes, as
// probes and as the plates of the world's border.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/dynamics/entity/hkpWorldObject.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"

class hkpPhantom;
class hkpWorld;
class hkpCdPointCollector;
class hkpCdBodyPairCollector;
class hkpCollisionAgent;
class hkpRayHitCollector;
struct hkpWorldRayCastInput;
struct hkpRayCastOutput;
struct hkpCollisionAgentInput;

struct hkpOverlapAddedEvent {
    enum Verdict : int32_t { ACCEPT = 0, REJECT = 1 };
    hkpPhantom* m_phantom;
    const hkpCollidable* m_collidable;
    int32_t m_verdict; // set by the listeners
};

struct hkpOverlapRemovedEvent {
    hkpPhantom* m_phantom;
    const hkpCollidable* m_collidable;
    bool m_wasAdded; // the collidable was in the phantom's list
};

class hkpPhantomOverlapListener {
public:
    virtual void onOverlapAdded(hkpOverlapAddedEvent& event) = 0;
    virtual void onOverlapRemoved(hkpOverlapRemovedEvent& event) = 0;
    virtual ~hkpPhantomOverlapListener() = default;
};

// Told when a phantom enters or leaves a world, changes its shape or is deleted. Serves both a
// phantom's own list and the world's list.
class hkpPhantomListener {
public:
    virtual ~hkpPhantomListener() = default;
    virtual void onPhantomAdded(hkpPhantom*) {}
    virtual void onPhantomRemoved(hkpPhantom*) {}
    // By default a shape change of a phantom in a world reads as a removal and a new addition.
    virtual void onPhantomShapeChanged(hkpPhantom* phantom);
    virtual void onPhantomDeleted(hkpPhantom*) {}
};

// A linear cast: the target position, the extra penetration allowed and the start tolerance.
struct hkpLinearCastRequest {
    hkVector4 m_to;
    float m_extraPenetration = 0.0f;
    float m_startTolerance = 0.0f;
};

enum hkpPhantomType : int {
    PHANTOM_AABB = 0,
    PHANTOM_SIMPLE_SHAPE = 1,
    PHANTOM_CACHING_SHAPE = 2,
};

class hkpPhantom : public hkpWorldObject {
public:
    enum : int { MEMORY_CLASS = 49 };

    explicit hkpPhantom(const hkpShape* shape);
    // Finishing a phantom loaded in place: no listeners; the stored members are put back by
    // hkpDynamicsFinishHooks, which then runs completeLoadedPhantom.
    explicit hkpPhantom(hkFinishLoadedObjectFlag f) : hkpWorldObject(f) {}
    // After the stored members are back: the world-object part, the broadphase type of a phantom
    // (it follows the class, whatever the file says), and the collidable pointed at the
    // phantom's motion state (null for a phantom that has none).
    void completeLoadedPhantom()
    {
        completeLoadedWorldObject();
        m_collidable.m_broadPhaseHandle.m_type = BROAD_PHASE_PHANTOM;
        m_collidable.m_motion = getMotionStatePtr();
    }
    // Tells the phantom listeners (last first), then frees the listener arrays.
    ~hkpPhantom() override;
    int getAllocationTag() const override { return MEMORY_CLASS; }

    hkMotionState* getMotionState() override { return getMotionStatePtr(); }
    virtual hkMotionState* getMotionStatePtr() = 0;
    virtual int getPhantomType() const = 0;
    virtual void computeAabb(hkAabb& out) const = 0;
    virtual void addOverlap(const hkpCollidable* collidable) = 0;
    virtual bool hasOverlap(const hkpCollidable* collidable) const = 0;
    virtual void removeOverlap(const hkpCollidable* collidable) = 0;
    // A new phantom of the same kind and placement with copies of the listener arrays and of the
    // properties; its overlap list starts empty. Null for kinds that cannot be copied.
    virtual hkpPhantom* clonePhantom() const = 0;
    virtual void refreshShapeCollectionFilter() {}
    // Frees the heap storage of the arrays that are empty.
    virtual void releaseUnusedStorage();
    // Opens the phantom under its kind's label, reports the world-object part, the two listener
    // arrays (when they own heap storage) and the kind's own lists, and closes it.
    void calcStatistics(hkStatisticsCollector* collector) const override;

    void attachOverlapListener(hkpPhantomOverlapListener* l) { m_overlapListeners.pushBack(l); }
    // Removes the first equal entry keeping the others' order; a listener that is not attached
    // changes nothing and is reported.
    void detachOverlapListener(hkpPhantomOverlapListener* l);
    void attachPhantomListener(hkpPhantomListener* l) { m_phantomListeners.pushBack(l); }
    void detachPhantomListener(hkpPhantomListener* l);

    // The overlap listeners, last attached first; returns the final verdict.
    int notifyOverlapAdded(const hkpCollidable* collidable);
    void notifyOverlapRemoved(const hkpCollidable* collidable, bool wasAdded);
    // The phantom's own phantom listeners, last first; null entries dropped afterwards.
    void firePhantomAdded();
    void firePhantomRemoved();
    void firePhantomShapeChanged();

    // Moves the phantom's broadphase bounds; new and vanished overlaps reach the phantoms
    // involved through the broadphase dispatcher. Queued while the world is locked.
    void updateBroadPhaseAabb(const hkAabb& box);

    hkArray<hkpPhantomOverlapListener*> m_overlapListeners;
    hkArray<hkpPhantomListener*> m_phantomListeners;

protected:
    void copyPhantomParts(hkpPhantom& to) const;
    // The label the kind reports itself under, and its own lists.
    virtual const char* statisticsName() const { return "Phantom"; }
    virtual void calcKindStatistics(hkStatisticsCollector*) const {}
};

// An axis-aligned box that lists every collidable overlapping it (also ones without a shape).
class hkpAabbPhantom : public hkpPhantom {
public:
    hkpAabbPhantom(const hkAabb& box, uint32_t collisionFilterInfo = 0);
    // Finishing a phantom loaded in place: the box is kept, the overlap list starts empty (the
    // broadphase fills it again once the phantom is in a world).
    explicit hkpAabbPhantom(hkFinishLoadedObjectFlag f) : hkpPhantom(f) {}

    hkMotionState* getMotionStatePtr() override { return nullptr; }
    int getPhantomType() const override { return PHANTOM_AABB; }
    void computeAabb(hkAabb& out) const override { out = m_aabb; }
    // Listed when no overlap listener vetoes it.
    void addOverlap(const hkpCollidable* collidable) override;
    bool hasOverlap(const hkpCollidable* collidable) const override;
    // The last listed collidable moves into the removed one's slot.
    void removeOverlap(const hkpCollidable* collidable) override;
    hkpPhantom* clonePhantom() const override;
    void releaseUnusedStorage() override;

    void assignAabb(const hkAabb& box);
    // Casts the ray against every listed collidable with a shape, in list order, each in its own
    // space; the collidables are not tested against the collision filter.
    void castRay(const hkpWorldRayCastInput& ray, hkpRayHitCollector& collector) const;
    // The nearest hit of the ray among the listed collidables (only hits nearer than the
    // output's current fraction count); the normal ends in world space.
    void castRayClosest(const hkpWorldRayCastInput& ray, hkpRayCastOutput& output) const;
    // Casts the collidable's shape from its position to the target against every listed
    // collidable the world's filter lets it collide with (not itself, not shapeless ones).
    void linearCast(const hkpCollidable* collidable, const hkpLinearCastRequest& request,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) const;
    const hkAabb& getAabb() const { return m_aabb; }
    const hkArray<hkpCollidable*>& getOverlappingCollidables() const { return m_overlappingCollidables; }

    hkAabb m_aabb;
    hkArray<hkpCollidable*> m_overlappingCollidables;

protected:
    const char* statisticsName() const override { return "AabbPhantom"; }
    void calcKindStatistics(hkStatisticsCollector* collector) const override;
};

// A shape at a placement; its collidable's motion is the embedded motion state.
class hkpShapePhantom : public hkpPhantom {
public:
    hkpShapePhantom(const hkpShape* shape, const hkTransform& transform);
    explicit hkpShapePhantom(hkFinishLoadedObjectFlag f) : hkpPhantom(f) {}

    hkMotionState* getMotionStatePtr() override { return &m_motionState; }
    // The shape's box at the placement with half the world's collision tolerance.
    void computeAabb(hkAabb& out) const override;
    // Outside a world, or with the world unlocked: the shape is swapped, the phantom leaves and
    // re-enters the broadphase and the listeners hear of it (1). While the world is locked the
    // change is queued (0).
    bool setShape(const hkpShape* shape) override;

    void assignTransform(const hkTransform& transform);
    // Moves the phantom; its box grows by the extra tolerance.
    void assignPosition(const hkVector4& position, float extraTolerance);

    // Moves to the position, widens the broadphase box over the path to the target and casts
    // the shape along it against every overlapping collidable (the last listed first).
    void moveAndCast(const hkVector4& position, const hkpLinearCastRequest& request, hkpCdPointCollector& castCollector,
                     hkpCdPointCollector* startCollector);
    // Closest points and penetrations against every overlapping collidable (the last listed
    // first); input null means the world's collision input. Penetrations stop once the collector
    // sets its early-out flag.
    void queryClosestPoints(hkpCdPointCollector& collector, const hkpCollisionAgentInput* input = nullptr);
    void queryPenetrations(hkpCdBodyPairCollector& collector, const hkpCollisionAgentInput* input = nullptr);

    // The collidables the queries visit, last first.
    virtual int getNumDetails() const = 0;
    virtual const hkpCollidable* getDetailCollidable(int i) const = 0;

    hkMotionState m_motionState;

protected:
    void updateBoundsForPlacement(float extraTolerance);
};

// Lists the overlapping collidables that have a shape; queries go through the dispatcher's
// functions for each pair of shape types.
class hkpSimpleShapePhantom : public hkpShapePhantom {
public:
    hkpSimpleShapePhantom(const hkpShape* shape, const hkTransform& transform, uint32_t collisionFilterInfo = 0);
    // Finishing a phantom loaded in place: no collision details until the world finds them.
    explicit hkpSimpleShapePhantom(hkFinishLoadedObjectFlag f) : hkpShapePhantom(f) {}

    int getPhantomType() const override { return PHANTOM_SIMPLE_SHAPE; }
    void addOverlap(const hkpCollidable* collidable) override;
    bool hasOverlap(const hkpCollidable* collidable) const override;
    // Searches from the last detail down; the last detail moves into the removed one's slot.
    void removeOverlap(const hkpCollidable* collidable) override;
    hkpPhantom* clonePhantom() const override;
    void releaseUnusedStorage() override;

    int getNumDetails() const override { return m_collisionDetails.getSize(); }
    const hkpCollidable* getDetailCollidable(int i) const override { return m_collisionDetails[i]; }

    hkArray<hkpCollidable*> m_collisionDetails;

protected:
    const char* statisticsName() const override { return "SimplePhantm"; }
    void calcKindStatistics(hkStatisticsCollector* collector) const override;
};

// Keeps a collision agent for each overlapping collidable with a shape; queries go through the
// agents.
class hkpCachingShapePhantom : public hkpShapePhantom {
public:
    struct CollisionDetail {
        hkpCollisionAgent* m_agent;
        hkpCollidable* m_collidable;
    };

    hkpCachingShapePhantom(const hkpShape* shape, const hkTransform& transform, uint32_t collisionFilterInfo = 0);
    // Finishing a phantom loaded in place: no collision details or agents until the world
    // finds them.
    explicit hkpCachingShapePhantom(hkFinishLoadedObjectFlag f) : hkpShapePhantom(f) {}
    // Cleans up every agent first.
    ~hkpCachingShapePhantom() override;

    int getPhantomType() const override { return PHANTOM_CACHING_SHAPE; }
    // Not vetoed: an agent for the pair of shape types, made with the world's input at the
    // dispatcher's first collision quality and no contact manager.
    void addOverlap(const hkpCollidable* collidable) override;
    bool hasOverlap(const hkpCollidable* collidable) const override;
    void removeOverlap(const hkpCollidable* collidable) override;
    hkpPhantom* clonePhantom() const override;
    void releaseUnusedStorage() override;
    // Every agent (in order) updates its shape-collection filtering.
    void refreshShapeCollectionFilter() override;

    int getNumDetails() const override { return m_collisionDetails.getSize(); }
    const hkpCollidable* getDetailCollidable(int i) const override { return m_collisionDetails[i].m_collidable; }

    hkArray<CollisionDetail> m_collisionDetails;

protected:
    const char* statisticsName() const override { return "CachngPhantm"; }
    void calcKindStatistics(hkStatisticsCollector* collector) const override;
};

// Broadphase pairs with a phantom: the phantom adds or removes the other side's collidable.
class hkpPhantomBroadPhaseListener : public hkReferencedObject, public hkpBroadPhaseListener {
public:
    void addCollisionPair(hkpBroadPhasePair& pair) override;
    void removeCollisionPair(hkpBroadPhasePair& pair) override;
};

// Pairs with a border plate: the plate adds or removes the other collidable; two plates that
// touch produce nothing.
class hkpBroadPhaseBorderListener : public hkReferencedObject, public hkpBroadPhaseListener {
public:
    void addCollisionPair(hkpBroadPhasePair& pair) override;
    void removeCollisionPair(hkpBroadPhasePair& pair) override;
};
