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
constexpr int ERROR_ID_NOT_IN_WORLD = 0x2F61D0A7;
} // namespace

namespace hkpWorldOps {

void addPhantomToBroadPhase(hkpWorld* world, hkpPhantom* phantom)
{
    if (!world->m_broadPhase) {
        return;
    }
    hkAabb box;
    phantom->computeAabb(box);
    hkArray<hkpBroadPhasePair> newPairs;
    newPairs.reserve(world->m_broadPhaseQuerySize);
    world->m_broadPhase->addObject(&phantom->getCollidableRw()->m_broadPhaseHandle, box, newPairs);
    if (newPairs.getSize() > 0) {
        world->m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(),
                                                static_cast<const hkpCollidableCollidableFilter*>(world->m_collisionFilter));
    }
}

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
    lockCriticalOperations();
    hkpLinkedCollidable* c = phantom->getCollidableRw();
    if (!c->m_motion) {
        c->m_motion = phantom->getMotionStatePtr();
    }
    phantom->m_world = this;
    phantom->addReference();
    m_phantoms.pushBack(phantom);
    hkpWorldOps::addPhantomToBroadPhase(this, phantom);
    firePhantomAdded(phantom);
    phantom->firePhantomAdded();
    unlockCriticalOperations();
    return phantom;
}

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
    firePhantomRemoved(phantom);
    phantom->firePhantomRemoved();
    hkpWorldOps::removePhantomFromBroadPhase(this, phantom);
    m_phantoms.removeAt(m_phantoms.indexOf(phantom));
    phantom->m_world = nullptr;
    if (phantom->memSizeAndFlags == 0) {
        phantom->releaseUnusedStorage();
    }
    phantom->removeReference();
    unlockCriticalOperations();
}

void hkpWorld::removePhantomListener(hkpPhantomListener* l)
{
    if (!hkpListenerArray::nullSlot(m_phantomListeners, l)) {
        hkpReportNotRegistered("removePhantomListener: the listener is not registered with this world");
    }
}

void hkpWorld::firePhantomAdded(hkpPhantom* phantom)
{
    hkpListenerArray::dispatch(m_phantomListeners, "TtphntAddCb",
                               [&](hkpPhantomListener* l) { l->onPhantomAdded(phantom); });
}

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
