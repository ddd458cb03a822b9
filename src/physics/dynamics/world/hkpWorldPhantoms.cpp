// Phantoms in the world: adding and removing them, their broadphase entries and the world's
// phantom listeners.
#include "physics/base/system/hkError.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/dynamics/common/hkpListenerArray.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {
// Covers mismatched world membership in both directions: adding a phantom that already has a
// world, and removing one that does not belong to this world.
constexpr int ERROR_ID_NOT_IN_WORLD = 0x2F61D0A7;
constexpr int ERROR_ID_BROADPHASE_FULL = 0x2F61D0A8;
} // namespace

namespace hkpWorldOps {

// Does nothing in a world without a broadphase, so callers need no check of their own. The object
// added is the handle inside the phantom's collidable, so the phantom must stay alive until
// removePhantomFromBroadPhase has taken that handle out.
void addPhantomToBroadPhase(hkpWorld* world, hkpPhantom* phantom)
{
    if (!world->m_broadPhase) {
        return;
    }
    hkAabb box;
    phantom->computeAabb(box);
    hkArray<hkpBroadPhasePair> newPairs;
    // Only a starting capacity taken from the world's usual query size; the number of pairs found
    // is not known in advance.
    newPairs.reserve(world->m_broadPhaseQuerySize);
    world->m_broadPhase->addObject(&phantom->getCollidableRw()->m_broadPhaseHandle, box, newPairs);
    if (newPairs.getSize() > 0) {
        world->m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(),
                                                static_cast<const hkpCollidableCollidableFilter*>(world->m_collisionFilter));
    }
}

// Mirror of addPhantomToBroadPhase: the pairs that end with the handle's removal go to the
// dispatcher, this time without a collision filter.
void removePhantomFromBroadPhase(hkpWorld* world, hkpPhantom* phantom)
{
    if (!world->m_broadPhase) {
        return;
    }
    hkArray<hkpBroadPhasePair> lost;
    lost.reserve(world->m_broadPhaseQuerySize);
    world->m_broadPhase->removeObject(&phantom->getCollidableRw()->m_broadPhaseHandle, lost);
    if (lost.getSize() > 0) {
        world->m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
    }
}

} // namespace hkpWorldOps

// Returns the phantom only when it was added during this call. Null covers three cases: it already
// has a world, the broadphase has no room, or the world is locked and the request was queued. Null
// therefore does not always mean refusal. The phantom pointer itself must not be null.
hkpPhantom* hkpWorld::addPhantom(hkpPhantom* phantom)
{
    if (phantom->m_world) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "addPhantom: the phantom is already in a world; nothing changes", "dynamics/world", 0);
        return nullptr;
    }
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::ADD_PHANTOM, phantom));
        return nullptr;
    }
    // Tested before any state changes, so a refused phantom keeps its null world and gains no
    // reference.
    if (m_broadPhase && m_broadPhase->getRoomForObjects() < 1) {
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_BROADPHASE_FULL,
                        "addPhantom: the broadphase is full; the phantom is not added", "dynamics/world", 0);
        return nullptr;
    }
    // While the lock is held, an add or remove call made by a listener is queued instead of
    // changing m_phantoms in the middle of this one.
    lockCriticalOperations();
    hkpLinkedCollidable* c = phantom->getCollidableRw();
    if (!c->m_motion) {
        c->m_motion = phantom->getMotionStatePtr();
    }
    phantom->m_world = this;
    // The world owns one reference for each entry in m_phantoms; the removal paths give it back.
    phantom->addReference();
    m_phantoms.pushBack(phantom);
    hkpWorldOps::addPhantomToBroadPhase(this, phantom);
    firePhantomAdded(phantom);
    phantom->firePhantomAdded();
    unlockCriticalOperations();
    return phantom;
}

// The lock test comes before the membership test, so a queued removal is not checked at the time
// of the call.
void hkpWorld::removePhantom(hkpPhantom* phantom)
{
    if (areCriticalOperationsLocked()) {
        queueOperation(hkpWorldOperation(hkpWorldOperation::REMOVE_PHANTOM, phantom));
        return;
    }
    const int index = m_phantoms.indexOf(phantom);
    if (phantom->m_world != this || index < 0) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                        "removePhantom: the phantom is not in this world; nothing changes", "dynamics/world", 0);
        return;
    }
    lockCriticalOperations();
    // Listeners run first, while the phantom still has its world, its array entry and its
    // broadphase pairs.
    firePhantomRemoved(phantom);
    phantom->firePhantomRemoved();
    hkpWorldOps::removePhantomFromBroadPhase(this, phantom);
    m_phantoms.removeAt(m_phantoms.indexOf(phantom));
    phantom->m_world = nullptr;
    if (phantom->memSizeAndFlags == 0) {
        phantom->releaseUnusedStorage();
    }
    // Must stay the last use of the phantom, since giving back the world's reference may delete
    // it.
    phantom->removeReference();
    unlockCriticalOperations();
}

namespace {
// A record counts in 16 bits: a longer array goes in several records, in order.
void queuePhantoms(hkpWorld* world, int kind, hkpPhantom* const* phantoms, int count)
{
    // For example, 70000 phantoms become two records: 65535 starting at index 0 and 4465 starting
    // at index 65535.
    for (int first = 0; first < count; first += 0xFFFF) {
        hkpWorldOperation op(hkpWorldOperation::Type(kind), nullptr);
        op.m_object2 = const_cast<hkpPhantom**>(phantoms + first);
        op.m_count = uint16_t(count - first < 0xFFFF ? count - first : 0xFFFF);
        world->queueOperation(op);
    }
}
} // namespace

// Null entries are passed over, and an entry that cannot be added is reported and skipped while
// the rest go on. A phantom listed twice is added once, because its second occurrence already has
// m_world set.
void hkpWorld::addPhantomBatch(hkpPhantom* const* phantoms, int count)
{
    if (count <= 0) {
        return;
    }
    if (areCriticalOperationsLocked()) {
        queuePhantoms(this, hkpWorldOperation::ADD_PHANTOM_BATCH, phantoms, count);
        return;
    }
    lockCriticalOperations();
    hkArray<hkpBroadPhaseHandle*> handles;
    hkArray<hkAabb> boxes;
    handles.reserve(count);
    boxes.reserve(count);
    // Without a broadphase the room equals count, which the loop cannot use up.
    int room = m_broadPhase ? m_broadPhase->getRoomForObjects() : count;
    for (int i = 0; i < count; ++i) {
        hkpPhantom* phantom = phantoms[i];
        if (!phantom) {
            continue;
        }
        if (phantom->m_world) {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                            "addPhantomBatch: a phantom is already in a world; it is skipped", "dynamics/world", 0);
            continue;
        }
        // Reached only by phantoms that could be added, so null or skipped entries use no room.
        // With room 2, the first two such phantoms pass and each later one is reported.
        if (room-- < 1) {
            hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_BROADPHASE_FULL,
                            "addPhantomBatch: the broadphase is full; a phantom is not added", "dynamics/world", 0);
            continue;
        }
        hkpLinkedCollidable* c = phantom->getCollidableRw();
        if (!c->m_motion) {
            c->m_motion = phantom->getMotionStatePtr();
        }
        phantom->m_world = this;
        // handles and boxes grow together, so the box at an index belongs to the handle at the
        // same index.
        handles.pushBack(&c->m_broadPhaseHandle);
        boxes.setSize(boxes.getSize() + 1);
        phantom->computeAabb(boxes.back());
        phantom->addReference();
        m_phantoms.pushBack(phantom);
        // Unlike in addPhantom, these callbacks run before the phantom enters the broadphase,
        // which happens for the whole batch after the loop.
        firePhantomAdded(phantom);
        phantom->firePhantomAdded();
    }
    if (m_broadPhase && handles.getSize() > 0) {
        hkArray<hkpBroadPhasePair> newPairs;
        newPairs.reserve(m_broadPhaseQuerySize);
        m_broadPhase->addObjectBatch(handles, boxes, newPairs);
        if (newPairs.getSize() > 0) {
            m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(),
                                             static_cast<const hkpCollidableCollidableFilter*>(m_collisionFilter));
        }
    }
    unlockCriticalOperations();
}

// Works in two passes: the first checks entries and calls listeners, the second detaches and
// releases. In between, all handles leave the broadphase in one call.
void hkpWorld::removePhantomBatch(hkpPhantom* const* phantoms, int count)
{
    if (count <= 0) {
        return;
    }
    if (areCriticalOperationsLocked()) {
        queuePhantoms(this, hkpWorldOperation::REMOVE_PHANTOM_BATCH, phantoms, count);
        return;
    }
    lockCriticalOperations();
    hkArray<hkpPhantom*> leaving;
    hkArray<hkpBroadPhaseHandle*> handles;
    leaving.reserve(count);
    handles.reserve(count);
    for (int i = 0; i < count; ++i) {
        hkpPhantom* phantom = phantoms[i];
        if (!phantom) {
            continue;
        }
        // The search in leaving catches duplicates: m_world and m_phantoms are not changed until
        // the last loop, so a repeated phantom would otherwise pass and be released twice.
        if (phantom->m_world != this || m_phantoms.indexOf(phantom) < 0 || leaving.indexOf(phantom) >= 0) {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_IN_WORLD,
                            "removePhantomBatch: a phantom is not in this world; it is skipped", "dynamics/world", 0);
            continue;
        }
        leaving.pushBack(phantom);
        handles.pushBack(&phantom->getCollidableRw()->m_broadPhaseHandle);
        firePhantomRemoved(phantom);
        phantom->firePhantomRemoved();
    }
    if (m_broadPhase && handles.getSize() > 0) {
        hkArray<hkpBroadPhasePair> lost;
        lost.reserve(m_broadPhaseQuerySize);
        m_broadPhase->removeObjectBatch(handles, lost);
        if (lost.getSize() > 0) {
            m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
        }
    }
    // Releasing waits until the broadphase is finished, because the collected handles lie inside
    // the phantoms and a released phantom may be gone.
    for (hkpPhantom* phantom : leaving) {
        phantom->m_world = nullptr;
        m_phantoms.removeAt(m_phantoms.indexOf(phantom));
        if (phantom->memSizeAndFlags == 0) {
            phantom->releaseUnusedStorage();
        }
        phantom->removeReference();
    }
    unlockCriticalOperations();
}

void hkpWorld::removePhantomListener(hkpPhantomListener* l)
{
    // A false result is taken to mean that the listener was not registered; it is reported and
    // nothing else happens.
    if (!hkpListenerArray::nullSlot(m_phantomListeners, l)) {
        hkpReportNotRegistered("removePhantomListener: the listener is not registered with this world");
    }
}

// Runs after broadphase entry in addPhantom but before it in addPhantomBatch, so a listener cannot
// rely on the phantom's pairs being there.
void hkpWorld::firePhantomAdded(hkpPhantom* phantom)
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtphntAddCb",
                               [&](hkpPhantomListener* l) { l->onPhantomAdded(phantom); });
}

// In both removal paths the phantom is still in m_phantoms, with m_world set, when this runs.
void hkpWorld::firePhantomRemoved(hkpPhantom* phantom)
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtphntRemCb",
                               [&](hkpPhantomListener* l) { l->onPhantomRemoved(phantom); });
}

void hkpWorld::firePhantomShapeChanged(hkpPhantom* phantom)
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtsetShapeCb",
                               [&](hkpPhantomListener* l) { l->onPhantomShapeChanged(phantom); });
}
