/*
 * Phantoms are volumes in the broad phase that keep track of the collidables overlapping them and
 * run casts and queries against that list. Changing a box or placement leads to
 * updateBroadPhaseAabb, which hands lost and new pairs to the pair dispatcher; the pair listeners
 * near the end turn such pairs into addOverlap and removeOverlap on the phantom. Overlap listeners
 * may refuse an added collidable, and what they accept is what the queries walk. The kinds differ
 * in what they store: the box phantom and the simple shape phantom keep bare collidable pointers,
 * the caching one also keeps a collision agent per overlap. While the world's critical operations
 * are locked, broad phase and shape changes are queued instead of applied.
 */
#include "physics/dynamics/phantom/hkpPhantom.h"

#include "physics/base/system/hkError.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/dynamics/world/hkpRayCastOutput.h"
#include "physics/dynamics/common/hkpListenerArray.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

// The downcast is unchecked, so callers test typeOf first. A handle typed as a border must belong
// to a phantom too, since the border listener casts it the same way.
hkpPhantom* phantomOf(const hkpBroadPhaseHandle* handle)
{
    return static_cast<hkpPhantom*>(hkpWorldObject::fromCollidable(hkpTypedBroadPhaseDispatcher::getCollidable(handle)));
}

// Requires that the handle is really a typed one; the plain broad phase handle is downcast without
// a check.
int typeOf(const hkpBroadPhaseHandle* handle)
{
    return static_cast<const hkpTypedBroadPhaseHandle*>(handle)->m_type;
}
} // namespace

// Default reaction for listeners that don't handle shape changes themselves: the change is
// presented as a removal followed by an addition. A phantom outside a world was not added
// anywhere, so nothing is reported for it.
void hkpPhantomListener::onPhantomShapeChanged(hkpPhantom* phantom)
{
    if (phantom->getWorld()) {
        onPhantomRemoved(phantom);
        onPhantomAdded(phantom);
    }
}

hkpPhantom::hkpPhantom(const hkpShape* shape) : hkpWorldObject(shape, BROAD_PHASE_PHANTOM) {}

// Runs after the destructor of the derived kind has finished, so onPhantomDeleted sees the
// hkpPhantom part and no longer the overlap list of the kind.
hkpPhantom::~hkpPhantom()
{
    // Walking from the end lets a listener detach itself inside the callback: only entries already
    // visited move down.
    for (int i = m_phantomListeners.getSize() - 1; i >= 0; --i) {
        // The size is read again because a callback may have shortened the array; null entries are
        // skipped.
        if (i < m_phantomListeners.getSize() && m_phantomListeners[i]) {
            m_phantomListeners[i]->onPhantomDeleted(this);
        }
    }
    m_phantomListeners.clearAndDeallocate();
    m_overlapListeners.clearAndDeallocate();
}

// Frees an array only when it is empty; one that still holds entries keeps its spare capacity. The
// kinds call this first and then treat their own overlap array the same way.
void hkpPhantom::releaseUnusedStorage()
{
    if (m_overlapListeners.getSize() == 0) {
        m_overlapListeners.clearAndDeallocate();
    }
    if (m_phantomListeners.getSize() == 0) {
        m_phantomListeners.clearAndDeallocate();
    }
}

// Removes the first match only, keeping the order of the rest, which matters because listeners are
// called in reverse order of attachment. An unknown listener is reported and changes nothing.
void hkpPhantom::detachOverlapListener(hkpPhantomOverlapListener* l)
{
    const int i = m_overlapListeners.indexOf(l);
    if (i < 0) {
        hkpReportNotRegistered("detachOverlapListener: the listener is not attached to this phantom");
        return;
    }
    m_overlapListeners.removeAtAndCopy(i);
}

void hkpPhantom::detachPhantomListener(hkpPhantomListener* l)
{
    const int i = m_phantomListeners.indexOf(l);
    if (i < 0) {
        hkpReportNotRegistered("detachPhantomListener: the listener is not attached to this phantom");
        return;
    }
    m_phantomListeners.removeAtAndCopy(i);
}

// Asks the overlap listeners whether the collidable may enter the overlap list. One event is
// passed along to them, so a listener called later can overwrite the verdict of an earlier one;
// the listener attached first has the last word. With no listeners the answer is ACCEPT.
int hkpPhantom::notifyOverlapAdded(const hkpCollidable* collidable)
{
    hkpOverlapAddedEvent event{this, collidable, hkpOverlapAddedEvent::ACCEPT};
    for (int i = m_overlapListeners.getSize() - 1; i >= 0; --i) {
        if (i < m_overlapListeners.getSize() && m_overlapListeners[i]) {
            m_overlapListeners[i]->onOverlapAdded(event);
        }
    }
    return event.m_verdict;
}

// Listeners are also told about collidables that never entered the list, for example because the
// verdict was not ACCEPT; wasAdded is false then. Listeners that count overlaps must look at it.
void hkpPhantom::notifyOverlapRemoved(const hkpCollidable* collidable, bool wasAdded)
{
    hkpOverlapRemovedEvent event{this, collidable, wasAdded};
    for (int i = m_overlapListeners.getSize() - 1; i >= 0; --i) {
        if (i < m_overlapListeners.getSize() && m_overlapListeners[i]) {
            m_overlapListeners[i]->onOverlapRemoved(event);
        }
    }
}

void hkpPhantom::firePhantomAdded()
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtphntAddCb", [&](hkpPhantomListener* l) { l->onPhantomAdded(this); });
}

void hkpPhantom::firePhantomRemoved()
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtphntRemCb",
                               [&](hkpPhantomListener* l) { l->onPhantomRemoved(this); });
}

void hkpPhantom::firePhantomShapeChanged()
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtsetShapeCb",
                               [&](hkpPhantomListener* l) { l->onPhantomShapeChanged(this); });
}

// Moves the phantom's box in the broad phase and delivers the overlap changes that follow. Does
// nothing outside a world. When it returns after queuing, the overlap list still reflects the old
// box.
void hkpPhantom::updateBroadPhaseAabb(const hkAabb& box)
{
    hkpWorld* world = m_world;
    if (!world) {
        return;
    }
    // Either lock is enough to defer the update: a general critical section or one that concerns
    // phantoms alone.
    if (world->m_criticalOperationsLockCount + world->m_criticalOperationsLockCountForPhantoms != 0) {
        hkpWorldOperation op(hkpWorldOperation::UPDATE_PHANTOM_BROADPHASE, this);
        // The queued operation outlives this call, while the box may be a local of the caller (as
        // in updateBoundsForPlacement), so the operation gets a block of its own.
        hkAabb* copy = static_cast<hkAabb*>(hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkAabb)), 4));
        *copy = box;
        op.m_object2 = copy;
        world->queueOperation(op);
        return;
    }
    // Held until the pairs are delivered, so a listener that moves a phantom from its callback has
    // that move queued instead of re-entering the broad phase halfway through.
    world->lockCriticalOperations();
    hkArray<hkpBroadPhasePair> newPairs, lost;
    newPairs.reserve(world->m_broadPhaseUpdateSize);
    lost.reserve(world->m_broadPhaseUpdateSize);
    hkpBroadPhase* bp = world->m_broadPhase;
    hkCriticalSection* bpLock = bp->getCriticalSection();
    // The broad phase may have no critical section, in which case there is nothing to enter or
    // leave.
    if (bpLock) {
        bpLock->enter();
    }
    hkpBroadPhaseHandle* handle = &m_collidable.m_broadPhaseHandle;
    bp->updateAabbs(&handle, &box, 1, newPairs, lost);
    if (newPairs.getSize() + lost.getSize() > 0) {
        // A pair that shows up both as new and as lost is cancelled out first, so listeners don't
        // get a removal and an addition for an overlap that did not change.
        hkpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, lost);
        // Lost pairs go before new ones, so departed collidables have left the overlap list by the
        // time the additions are announced.
        world->m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
        world->m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(),
                                                static_cast<const hkpCollidableCollidableFilter*>(world->m_collisionFilter));
        // Squeezes out the null entries that the notify loops step over. It waits until the pairs
        // are delivered, because moving entries during those loops would upset their indices.
        hkpListenerArray::compact(m_overlapListeners);
    }
    if (bpLock) {
        bpLock->leave();
    }
    world->unlockCriticalOperations();
}

// Shared by the clonePhantom versions. The clone gets the same listener pointers, appended to any
// it already has, plus the properties. Overlaps are not copied; the clone collects its own through
// addOverlap.
void hkpPhantom::copyPhantomParts(hkpPhantom& to) const
{
    for (hkpPhantomOverlapListener* l : m_overlapListeners) {
        to.m_overlapListeners.pushBack(l);
    }
    for (hkpPhantomListener* l : m_phantomListeners) {
        to.m_phantomListeners.pushBack(l);
    }
    to.copyProperties(*this);
}

// Has no shape: the box itself is the volume, so the casts below test the overlapping collidables
// and never the phantom.
hkpAabbPhantom::hkpAabbPhantom(const hkAabb& box, uint32_t collisionFilterInfo) : hkpPhantom(nullptr), m_aabb(box)
{
    m_collidable.m_broadPhaseHandle.m_collisionFilterInfo = collisionFilterInfo;
    m_overlappingCollidables.reserve(4);
}

// There is no check for duplicates, so each addition has to be matched by one removeOverlap; a
// collidable added twice would need two removals.
void hkpAabbPhantom::addOverlap(const hkpCollidable* collidable)
{
    if (notifyOverlapAdded(collidable) == hkpOverlapAddedEvent::ACCEPT) {
        m_overlappingCollidables.pushBack(const_cast<hkpCollidable*>(collidable));
    }
}

bool hkpAabbPhantom::hasOverlap(const hkpCollidable* collidable) const
{
    return m_overlappingCollidables.indexOf(const_cast<hkpCollidable*>(collidable)) >= 0;
}

void hkpAabbPhantom::removeOverlap(const hkpCollidable* collidable)
{
    const int i = m_overlappingCollidables.indexOf(const_cast<hkpCollidable*>(collidable));
    // Listeners are told before the entry goes, so hasOverlap still answers true for an accepted
    // collidable inside the callback.
    notifyOverlapRemoved(collidable, i >= 0);
    if (i >= 0) {
        m_overlappingCollidables.removeAt(i);
    }
}

hkpPhantom* hkpAabbPhantom::clonePhantom() const
{
    hkpAabbPhantom* p = hkCreateObject<hkpAabbPhantom>(m_aabb, m_collidable.m_broadPhaseHandle.m_collisionFilterInfo);
    copyPhantomParts(*p);
    return p;
}

void hkpAabbPhantom::releaseUnusedStorage()
{
    hkpPhantom::releaseUnusedStorage();
    if (m_overlappingCollidables.getSize() == 0) {
        m_overlappingCollidables.clearAndDeallocate();
    }
}

// Casts the ray against each overlapping collidable and lets the collector gather the hits.
// Collidables that the box does not overlap are not tested, even where the ray would hit them.
void hkpAabbPhantom::castRay(const hkpWorldRayCastInput& ray, hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcPhantom");
    hkpShapeRayCastInput input;
    input.m_filterInfo = ray.m_filterInfo;
    // The filter for the children of shape collections comes from the world, so outside a world
    // the ray is cast without one, whatever the request asks for.
    if (ray.m_enableShapeCollectionFilter && m_world && m_world->m_collisionFilter) {
        input.m_rayShapeCollectionFilter = m_world->m_collisionFilter;
    }
    for (const hkpCollidable* c : m_overlappingCollidables) {
        if (!c->m_shape || !c->m_motion) {
            continue;
        }
        // Reads the motion pointer as a transform, which holds only while the transform sits at
        // the very start of whatever m_motion points to.
        const hkTransform& t = *static_cast<const hkTransform*>(c->m_motion);
        // Shapes are defined in their own space, so the ray is brought there instead of moving the
        // shape. A body at x = 10 and a ray from x = 7, without rotation, give a local start of x
        // = -3.
        input.m_from.setTransformedInversePos(t, ray.m_from);
        input.m_to.setTransformedInversePos(t, ray.m_to);
        input.m_from.v[3] = input.m_to.v[3] = 0.0f;
        c->m_shape->castRayWithCollector(input, *c, collector);
    }
    hkMonitorStream::timerEnd("Et");
}

// Finds one hit instead of collecting them. The same output goes through every shape cast, so a
// shape can compare its hit with the best one so far, and the root collidable ends up as the last
// one whose cast reported success.
void hkpAabbPhantom::castRayClosest(const hkpWorldRayCastInput& ray, hkpRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcPhantom");
    hkpShapeRayCastInput input;
    input.m_filterInfo = ray.m_filterInfo;
    if (ray.m_enableShapeCollectionFilter && m_world && m_world->m_collisionFilter) {
        input.m_rayShapeCollectionFilter = m_world->m_collisionFilter;
    }
    for (const hkpCollidable* c : m_overlappingCollidables) {
        if (!c->m_shape || !c->m_motion) {
            continue;
        }
        const hkTransform& t = *static_cast<const hkTransform*>(c->m_motion);
        input.m_from.setTransformedInversePos(t, ray.m_from);
        input.m_to.setTransformedInversePos(t, ray.m_to);
        input.m_from.v[3] = input.m_to.v[3] = 0.0f;
        if (c->m_shape->castRay(input, output)) {
            output.m_rootCollidable = c;
        }
    }
    // The normal is still in the space of the shape that was hit, so it is rotated into the world
    // once, after the winner is known. It is a direction: only the rotation applies, not the
    // translation.
    if (output.m_rootCollidable) {
        const hkTransform& t = *static_cast<const hkTransform*>(output.m_rootCollidable->m_motion);
        hkVector4 n;
        n.setRotatedDir(t.getRotation(), output.m_normal);
        n.v[3] = 0.0f;
        output.m_normal = n;
    }
    hkMonitorStream::timerEnd("Et");
}

// Sweeps a collidable from its current position to the requested end against the overlapping
// collidables. The collidable needs a shape and a motion, and the phantom a world, which supplies
// tolerances, filter and dispatcher.
void hkpAabbPhantom::linearCast(const hkpCollidable* collidable, const hkpLinearCastRequest& request,
                                hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) const
{
    if (!m_world || !collidable->m_shape || !collidable->m_motion) {
        return;
    }
    // Started after the early return, so that each begin meets its end.
    hkMonitorStream::timerBegin("TthkpAabbPhantom::linearCast");
    const hkpProcessCollisionInput& worldInput = *m_world->m_collisionInput;
    const hkTransform& t = *static_cast<const hkTransform*>(collidable->m_motion);
    hkVector4 path;
    for (int k = 0; k < 4; ++k) {
        // The request holds an end point, while the agents want a displacement: from x = 2 to x =
        // 5 gives a path of 3.
        path.v[k] = request.m_to.v[k] - t.getTranslation().v[k];
    }
    hkpLinearCastCollisionInput input;
    static_cast<hkpCollisionAgentInput&>(input) = worldInput;
    input.setPathAndTolerance(path, request.m_startTolerance);
    input.m_maxExtraPenetration = request.m_extraPenetration;
    input.m_config = worldInput.m_config;
    const hkpCollidableCollidableFilter* filter =
        static_cast<const hkpCollidableCollidableFilter*>(m_world->m_collisionFilter);
    const hkpCollisionDispatcher* d = worldInput.getDispatcher();
    for (const hkpCollidable* c : m_overlappingCollidables) {
        // The cast collidable may itself be in the list and must not hit itself. Without a filter
        // in the world, every other pair is tested.
        if (c == collidable || !c->m_shape || (filter && !filter->isCollisionEnabled(*collidable, *c))) {
            continue;
        }
        // The cast function is chosen by the two shape types; a pair with none registered is
        // passed over.
        if (hkpCollisionAgent::LinearCastFunc f = d->getLinearCastFunc(collidable->m_shape->getType(), c->m_shape->getType())) {
            f(*collidable, *c, input, castCollector, startCollector);
        }
    }
    hkMonitorStream::timerEnd("Et");
}

// The stored box changes at once, even if the broad phase update is queued, so m_aabb can be ahead
// of the overlap list for a while.
void hkpAabbPhantom::assignAabb(const hkAabb& box)
{
    m_aabb = box;
    updateBroadPhaseAabb(box);
}

hkpShapePhantom::hkpShapePhantom(const hkpShape* shape, const hkTransform& transform) : hkpPhantom(shape)
{
    hkQuaternion q;
    q.set(transform.getRotation());
    m_motionState.initMotionState(transform.getTranslation(), q);
    // Puts back the exact matrix that was passed in, in place of the one derived from the
    // quaternion, which may differ by rounding.
    m_motionState.m_transform = transform;
    // The collidable points into this object, so its pose follows every change to m_motionState
    // without copying. The pointer ties the collidable to this phantom's address.
    m_collidable.m_motion = &m_motionState;
}

// The box is widened by half the world's collision tolerance. A tolerance of 0.1 gives a margin of
// 0.05; outside a world there is none.
void hkpShapePhantom::computeAabb(hkAabb& out) const
{
    const float tolerance = m_world ? m_world->m_collisionInput->m_tolerance * 0.5f : 0.0f;
    getShape()->getAabb(m_motionState.m_transform, tolerance, out);
}

// Common end of assignTransform and assignPosition. The extra tolerance widens the box beyond the
// usual half tolerance, so that collidables a little further away are already in the overlap list.
void hkpShapePhantom::updateBoundsForPlacement(float extraTolerance)
{
    if (!m_world || !getShape()) {
        return;
    }
    hkAabb box;
    getShape()->getAabb(m_motionState.m_transform, m_world->m_collisionInput->m_tolerance * 0.5f + extraTolerance, box);
    updateBroadPhaseAabb(box);
}

void hkpShapePhantom::assignTransform(const hkTransform& transform)
{
    m_motionState.m_transform = transform;
    updateBoundsForPlacement(0.0f);
}

void hkpShapePhantom::assignPosition(const hkVector4& position, float extraTolerance)
{
    m_motionState.m_transform.setTranslation(position);
    updateBoundsForPlacement(extraTolerance);
}

// Returns true when the shape is in place and false when the change was only queued; in that case
// getShape still gives the old shape.
bool hkpShapePhantom::setShape(const hkpShape* shape)
{
    hkpWorld* world = m_world;
    if (world && world->m_criticalOperationsLockCount != 0) {
        hkpWorldOperation op(hkpWorldOperation::SET_SHAPE, this);
        op.m_object2 = const_cast<hkpShape*>(shape);
        world->queueOperation(op);
        return false;
    }
    if (world) {
        world->lockCriticalOperations();
        // The phantom is out of the broad phase while its shape changes and is put back
        // afterwards, so its overlaps are built anew for the new shape. A caching phantom depends
        // on this, as its agents are made for a particular shape pair.
        hkpWorldOps::removePhantomFromBroadPhase(world, this);
    }
    // The new reference is taken before the old one is dropped. If both are the same shape with a
    // count of 1, the other order would destroy it before it is stored again.
    if (shape) {
        const_cast<hkpShape*>(shape)->addReference();
    }
    if (m_collidable.m_shape) {
        const_cast<hkpShape*>(m_collidable.m_shape)->removeReference();
    }
    m_collidable.m_shape = shape;
    // World listeners hear of the change first, then the phantom's own. Both see the new shape
    // already set while the phantom is outside the broad phase.
    if (world) {
        world->firePhantomShapeChanged(this);
    }
    firePhantomShapeChanged();
    if (world) {
        hkpWorldOps::addPhantomToBroadPhase(world, this);
        world->unlockCriticalOperations();
    }
    return true;
}

// Moves the phantom and sweeps it to the requested end with a single broad phase update, by
// covering start and whole path in one box. The phantom stays at the given position; the end of
// the cast is not applied to it. Outside a world, just the position is set.
void hkpShapePhantom::moveAndCast(const hkVector4& position, const hkpLinearCastRequest& request,
                                  hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    m_motionState.m_transform.setTranslation(position);
    if (!m_world || !getShape()) {
        return;
    }
    const hkpProcessCollisionInput& worldInput = *m_world->m_collisionInput;
    hkAabb box;
    getShape()->getAabb(m_motionState.m_transform, worldInput.m_tolerance * 0.5f + request.m_startTolerance, box);
    hkVector4 path;
    for (int k = 0; k < 4; ++k) {
        path.v[k] = request.m_to.v[k] - position.v[k];
        // Stretches the box only on the side the path points to. A box from -1 to 1 with a path of
        // -3 along that axis becomes -4 to 1.
        box.m_min.v[k] += path.v[k] < 0.0f ? path.v[k] : 0.0f;
        box.m_max.v[k] += path.v[k] > 0.0f ? path.v[k] : 0.0f;
    }
    // Must come before the loop below, since the overlap list it refreshes is what the cast runs
    // against.
    updateBroadPhaseAabb(box);

    hkpLinearCastCollisionInput input;
    static_cast<hkpCollisionAgentInput&>(input) = worldInput;
    input.setPathAndTolerance(path, request.m_startTolerance);
    input.m_maxExtraPenetration = request.m_extraPenetration;
    input.m_config = worldInput.m_config;
    const hkpCollisionDispatcher* d = worldInput.getDispatcher();
    for (int i = getNumDetails() - 1; i >= 0; --i) {
        const hkpCollidable* other = getDetailCollidable(i);
        // A caching phantom asks the agent it keeps for this overlap; a simple one looks up a
        // stateless function by shape types for every query. Index i has to mean the same overlap
        // in getDetailCollidable and in m_collisionDetails.
        if (getPhantomType() == PHANTOM_CACHING_SHAPE) {
            static_cast<hkpCachingShapePhantom*>(this)->m_collisionDetails[i].m_agent->linearCast(
                m_collidable, *other, input, castCollector, startCollector);
            continue;
        }
        hkpCollisionAgent::LinearCastFunc f = d->getLinearCastFunc(getShape()->getType(), other->m_shape->getType());
        if (f) {
            f(m_collidable, *other, input, castCollector, startCollector);
        }
    }
}

// Reports the closest points to each overlapping collidable. The caller may pass its own collision
// input, which also makes the query work outside a world; with null the world's input is used, and
// without a world nothing is reported.
void hkpShapePhantom::queryClosestPoints(hkpCdPointCollector& collector, const hkpCollisionAgentInput* input)
{
    if (!input) {
        if (!m_world) {
            return;
        }
        input = m_world->m_collisionInput;
    }
    const hkpCollisionDispatcher* d = input->getDispatcher();
    for (int i = getNumDetails() - 1; i >= 0; --i) {
        const hkpCollidable* other = getDetailCollidable(i);
        if (getPhantomType() == PHANTOM_CACHING_SHAPE) {
            static_cast<hkpCachingShapePhantom*>(this)->m_collisionDetails[i].m_agent->getClosestPoints(
                m_collidable, *other, *input, collector);
            continue;
        }
        hkpCollisionAgent::GetClosestPointsFunc f =
            d->getGetClosestPointsFunc(getShape()->getType(), other->m_shape->getType());
        if (f) {
            f(m_collidable, *other, *input, collector);
        }
    }
}

void hkpShapePhantom::queryPenetrations(hkpCdBodyPairCollector& collector, const hkpCollisionAgentInput* input)
{
    if (!input) {
        if (!m_world) {
            return;
        }
        input = m_world->m_collisionInput;
    }
    const hkpCollisionDispatcher* d = input->getDispatcher();
    for (int i = getNumDetails() - 1; i >= 0; --i) {
        const hkpCollidable* other = getDetailCollidable(i);
        if (getPhantomType() == PHANTOM_CACHING_SHAPE) {
            static_cast<hkpCachingShapePhantom*>(this)->m_collisionDetails[i].m_agent->getPenetrations(
                m_collidable, *other, *input, collector);
        } else if (hkpCollisionAgent::GetPenetrationsFunc f =
                       d->getGetPenetrationsFunc(getShape()->getType(), other->m_shape->getType())) {
            f(m_collidable, *other, *input, collector);
        }
        // Checked after each collidable, so a collector that needs just one penetrating pair ends
        // the walk early.
        if (collector.m_earlyOut) {
            break;
        }
    }
}

hkpSimpleShapePhantom::hkpSimpleShapePhantom(const hkpShape* shape, const hkTransform& transform,
                                             uint32_t collisionFilterInfo)
    : hkpShapePhantom(shape, transform)
{
    m_collidable.m_broadPhaseHandle.m_collisionFilterInfo = collisionFilterInfo;
}

// Collidables without a shape are ignored here and in removeOverlap alike, so listeners hear of
// neither event for them.
void hkpSimpleShapePhantom::addOverlap(const hkpCollidable* collidable)
{
    if (!collidable->m_shape) {
        return;
    }
    if (notifyOverlapAdded(collidable) == hkpOverlapAddedEvent::ACCEPT) {
        m_collisionDetails.pushBack(const_cast<hkpCollidable*>(collidable));
    }
}

bool hkpSimpleShapePhantom::hasOverlap(const hkpCollidable* collidable) const
{
    return m_collisionDetails.indexOf(const_cast<hkpCollidable*>(collidable)) >= 0;
}

// Searches from the end and removes one entry. A collidable that is not found was refused earlier,
// and listeners still get the event, with wasAdded false.
void hkpSimpleShapePhantom::removeOverlap(const hkpCollidable* collidable)
{
    if (!collidable->m_shape) {
        return;
    }
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i) {
        if (m_collisionDetails[i] == collidable) {
            notifyOverlapRemoved(collidable, true);
            m_collisionDetails.removeAt(i);
            return;
        }
    }
    notifyOverlapRemoved(collidable, false);
}

hkpPhantom* hkpSimpleShapePhantom::clonePhantom() const
{
    hkpSimpleShapePhantom* p = hkCreateObject<hkpSimpleShapePhantom>(
        getShape(), m_motionState.m_transform, m_collidable.m_broadPhaseHandle.m_collisionFilterInfo);
    copyPhantomParts(*p);
    return p;
}

void hkpSimpleShapePhantom::releaseUnusedStorage()
{
    hkpPhantom::releaseUnusedStorage();
    if (m_collisionDetails.getSize() == 0) {
        m_collisionDetails.clearAndDeallocate();
    }
}

hkpCachingShapePhantom::hkpCachingShapePhantom(const hkpShape* shape, const hkTransform& transform,
                                               uint32_t collisionFilterInfo)
    : hkpShapePhantom(shape, transform)
{
    m_collidable.m_broadPhaseHandle.m_collisionFilterInfo = collisionFilterInfo;
}

// The agents belong to the phantom and must be cleaned up before the array that holds them is
// released. No constraints are involved, so a plain constraint owner serves as the argument.
hkpCachingShapePhantom::~hkpCachingShapePhantom()
{
    hkpConstraintOwner inert;
    for (CollisionDetail& d : m_collisionDetails) {
        d.m_agent->cleanup(inert);
    }
    m_collisionDetails.clearAndDeallocate();
}

// Creates an agent for the pair once the listeners accept it, so a refused collidable costs none.
// A world is required, as it supplies the dispatcher and the collision input.
void hkpCachingShapePhantom::addOverlap(const hkpCollidable* collidable)
{
    if (!collidable->m_shape || !m_world) {
        return;
    }
    if (notifyOverlapAdded(collidable) != hkpOverlapAddedEvent::ACCEPT) {
        return;
    }
    const hkpCollisionDispatcher* d = m_world->m_collisionDispatcher;
    // A copy, because the quality info is replaced for this agent alone and the world's input is
    // shared.
    hkpProcessCollisionInput input = *m_world->m_collisionInput;
    input.m_collisionQualityInfo = d->getCollisionQualityInfo(0);
    // No contact manager is passed: the agent is there to answer queries, not to produce contact
    // points for the solver.
    hkpCollisionAgent* agent = d->getNewCollisionAgent(m_collidable, *collidable, input, nullptr);
    m_collisionDetails.pushBack(CollisionDetail{agent, const_cast<hkpCollidable*>(collidable)});
}

bool hkpCachingShapePhantom::hasOverlap(const hkpCollidable* collidable) const
{
    for (const CollisionDetail& d : m_collisionDetails) {
        if (d.m_collidable == collidable) {
            return true;
        }
    }
    return false;
}

void hkpCachingShapePhantom::removeOverlap(const hkpCollidable* collidable)
{
    if (!collidable->m_shape) {
        return;
    }
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i) {
        if (m_collisionDetails[i].m_collidable == collidable) {
            notifyOverlapRemoved(collidable, true);
            hkpConstraintOwner inert;
            // The agent goes together with its entry; dropping the entry first would lose the only
            // pointer to it kept here.
            m_collisionDetails[i].m_agent->cleanup(inert);
            m_collisionDetails.removeAt(i);
            return;
        }
    }
    notifyOverlapRemoved(collidable, false);
}

hkpPhantom* hkpCachingShapePhantom::clonePhantom() const
{
    hkpCachingShapePhantom* p = hkCreateObject<hkpCachingShapePhantom>(
        getShape(), m_motionState.m_transform, m_collidable.m_broadPhaseHandle.m_collisionFilterInfo);
    copyPhantomParts(*p);
    return p;
}

void hkpCachingShapePhantom::releaseUnusedStorage()
{
    hkpPhantom::releaseUnusedStorage();
    if (m_collisionDetails.getSize() == 0) {
        m_collisionDetails.clearAndDeallocate();
    }
}

// Agents hold on to filter results between queries, so after a change of the collision filter each
// has to be told to refresh them. Simple phantoms keep no agents and need no counterpart.
void hkpCachingShapePhantom::refreshShapeCollectionFilter()
{
    if (!m_world) {
        return;
    }
    hkpProcessCollisionInput input = *m_world->m_collisionInput;
    hkpConstraintOwner inert;
    for (CollisionDetail& d : m_collisionDetails) {
        d.m_agent->updateShapeCollectionFilter(m_collidable, *d.m_collidable, input, inert);
    }
}

// Passes a new pair to the phantom in it. The two tests are independent because both sides may be
// phantoms, and then each records the other.
void hkpPhantomBroadPhaseListener::addCollisionPair(hkpBroadPhasePair& pair)
{
    if (typeOf(pair.m_a) == hkpWorldObject::BROAD_PHASE_PHANTOM) {
        phantomOf(pair.m_a)->addOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    }
    if (typeOf(pair.m_b) == hkpWorldObject::BROAD_PHASE_PHANTOM) {
        phantomOf(pair.m_b)->addOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    }
}

// Mirrors addCollisionPair, so a pair of two phantoms is taken out on both sides.
void hkpPhantomBroadPhaseListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    if (typeOf(pair.m_a) == hkpWorldObject::BROAD_PHASE_PHANTOM) {
        phantomOf(pair.m_a)->removeOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    }
    if (typeOf(pair.m_b) == hkpWorldObject::BROAD_PHASE_PHANTOM) {
        phantomOf(pair.m_b)->removeOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    }
}

// Tells a border about whatever enters it. Pairs of two borders are dropped, unlike two phantoms
// above, so at most one side is notified.
void hkpBroadPhaseBorderListener::addCollisionPair(hkpBroadPhasePair& pair)
{
    const bool aBorder = typeOf(pair.m_a) == hkpWorldObject::BROAD_PHASE_BORDER;
    const bool bBorder = typeOf(pair.m_b) == hkpWorldObject::BROAD_PHASE_BORDER;
    if (aBorder && bBorder) {
        return;
    }
    if (aBorder) {
        phantomOf(pair.m_a)->addOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    } else if (bBorder) {
        phantomOf(pair.m_b)->addOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    }
}

// Has to ignore the same pairs as addCollisionPair, otherwise a border would be told of a removal
// without an addition.
void hkpBroadPhaseBorderListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    const bool aBorder = typeOf(pair.m_a) == hkpWorldObject::BROAD_PHASE_BORDER;
    const bool bBorder = typeOf(pair.m_b) == hkpWorldObject::BROAD_PHASE_BORDER;
    if (aBorder && bBorder) {
        return;
    }
    if (aBorder) {
        phantomOf(pair.m_a)->removeOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_b));
    } else if (bBorder) {
        phantomOf(pair.m_b)->removeOverlap(hkpTypedBroadPhaseDispatcher::getCollidable(pair.m_a));
    }
}

// ---- statistics ----------------------------------------------------------------------------

namespace {

template <class T> void addOwnedArray(hkStatisticsCollector* c, const char* name, const hkArray<T>& a)
{
    // Reported only when the array holds heap storage of its own.
    if (a.getCapacity() > 0 && !(a.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
        // Reports used and allocated bytes separately: 3 pointers of 8 bytes in an array with room
        // for 4 count as 24 used and 32 allocated.
        c->addChunk(name, hkStatisticsCollector::MEMORY_RUNTIME, a.begin(), a.getSize() * int(sizeof(T)),
                    a.getCapacity() * int(sizeof(T)));
    }
}

} // namespace

// Writes the parts common to all phantoms, then lets calcKindStatistics add the overlap storage of
// the kind. That call must stay between beginObject and endObject so its chunks are counted under
// this phantom.
void hkpPhantom::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject(statisticsName(), hkStatisticsCollector::MEMORY_INSTANCE, this);
    // The world-object part: the shape, the collision entries and the properties.
    if (const hkpShape* shape = getShape()) {
        // Listed as shared, since the shape is reference counted and other objects may hold it as
        // well.
        collector->addChildObject("Shape", hkStatisticsCollector::MEMORY_SHARED, shape);
    }
    addOwnedArray(collector, "CollAgtPtr", m_collidable.m_collisionEntries);
    addOwnedArray(collector, "Properties", m_properties);
    addOwnedArray(collector, "OvrlapLisPtr", m_overlapListeners);
    addOwnedArray(collector, "PhantmLisPtr", m_phantomListeners);
    calcKindStatistics(collector);
    collector->endObject();
}

void hkpAabbPhantom::calcKindStatistics(hkStatisticsCollector* collector) const
{
    addOwnedArray(collector, "OvrlpCollPtr", m_overlappingCollidables);
}

void hkpSimpleShapePhantom::calcKindStatistics(hkStatisticsCollector* collector) const
{
    addOwnedArray(collector, "OverlapPtr", m_collisionDetails);
}

void hkpCachingShapePhantom::calcKindStatistics(hkStatisticsCollector* collector) const
{
    addOwnedArray(collector, "AgentPtr", m_collisionDetails);
    // The array chunk covers only the entries, so the agents they point to are added one by one as
    // children.
    for (const CollisionDetail& d : m_collisionDetails) {
        collector->addChildObject("Agent", hkStatisticsCollector::MEMORY_INSTANCE, d.m_agent);
    }
}
