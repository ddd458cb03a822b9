/*
 * Manages a body's embedded motion, its listeners, its sleep state and the memory of its arrays.
 * The motion lives in storage inside the entity, and the collidable points at its state, so
 * construction and loading must set up both before use. Rarely needed listeners sit in a block
 * allocated on demand. Waking and sleeping act on the whole simulation island, and the
 * critical-operation variants queue the request while the world is locked. Removing a listener
 * only empties its slot, and deallocateInternalArrays later gives back storage that holds nothing.
 */
#include "physics/dynamics/entity/hkpEntity.h"

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {
constexpr int ERROR_ID_NOT_REGISTERED = 0x5A0E3B17;

// Fills a gap left by nullSlot before growing the array. Duplicates are not detected: a listener
// added twice holds two slots, and one removal clears only the first. The array size therefore
// counts slots, not listeners.
template <class T>
void addToFirstNullSlot(hkSmallArray<T*>& a, T* item)
{
    for (int i = 0; i < a.getSize(); ++i) {
        if (a[i] == nullptr) {
            a[i] = item;
            return;
        }
    }
    if (a.pushBack(item) != HK_SUCCESS) {
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_NOT_REGISTERED, "Listener array is full; listener not added",
                        "dynamics/entity", 0);
    }
}

// Nulls the slot of item; false when it is not there.
template <class T>
bool nullSlot(hkSmallArray<T*>& a, T* item)
{
    for (int i = 0; i < a.getSize(); ++i) {
        if (a[i] == item) {
            // The array is not shortened, so the other listeners keep their indices; code that
            // walks it has to expect null slots.
            a[i] = nullptr;
            return true;
        }
    }
    return false;
}

// An empty array counts as all null.
template <class T>
bool allNull(const hkSmallArray<T*>& a)
{
    for (int i = 0; i < a.getSize(); ++i) {
        if (a[i] != nullptr) {
            return false;
        }
    }
    return true;
}

// Frees storage the array owns and leaves it empty on no storage, not owned, with bit 14 kept.
template <class A>
void releaseSmallStorage(A& a)
{
    const bool locked = (a.getCapacityAndFlags() & hkSmallArrayUtil::LOCKED_FLAG) != 0;
    a.~A();
    new (&a) A();
    a.setBuffer(nullptr, 0);
    a.setLocked(locked);
}

template <class T>
void releaseArrayStorage(hkArray<T>& a)
{
    // The flags are read first because freeing and swapping replace the word that holds the lock
    // bit.
    const int word = a.getCapacityAndFlags();
    a.clearAndDeallocate();
    hkArray<T> empty(nullptr, 0, 0);
    a.swap(empty);
    a.setLocked((word & hkArrayUtil::LOCKED_FLAG) != 0);
}
} // namespace

void hkpReportNotRegistered(const char* what)
{
    hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NOT_REGISTERED, what, "dynamics/entity", 0);
}

hkpEntity::hkpEntity(const hkpShape* shape)
    : hkpWorldObject(shape, BROAD_PHASE_ENTITY),
      m_breakOffPartsUtil(nullptr),
      m_solverData(0),
      m_storageIndex(0xFFFF),
      m_processContactCallbackDelay(0xFFFF),
      m_simulationIsland(nullptr),
      m_autoRemoveLevel(0),
      m_numUserDatasInContactPointProperties(0),
      m_uid(0xFFFFFFFFu),
      m_extendedListeners(nullptr)
{
    hkVector4 zero(0, 0, 0, 0);
    hkQuaternion identity(0, 0, 0, 1);
    // The destructor destroys a motion unconditionally, so the storage has to hold a constructed
    // one from the start, even before a real motion is chosen.
    hkpMotion* placeholder = new (m_motionStorage) hkpMaxSizeMotion(zero, identity);
    placeholder->setReferenceCount(1);
    m_collidable.m_motion = placeholder->getMotionState();
}

// Only pointers and values that mean nothing after loading are reset. The motion storage is left
// as loaded; completeLoadedEntity has to run before the motion is used.
hkpEntity::hkpEntity(hkFinishLoadedObjectFlag flag)
    : hkpWorldObject(flag),
      m_breakOffPartsUtil(nullptr),
      m_solverData(0),
      m_simulationIsland(nullptr),
      m_extendedListeners(nullptr)
{
}

void hkpEntity::completeLoadedEntity()
{
    completeLoadedWorldObject();
    // The broadphase dispatches on this type: it follows the class, whatever the file says.
    m_collidable.m_broadPhaseHandle.m_type = BROAD_PHASE_ENTITY;
    hkpMotion* motion = hkpMotion::finishKind(hkpMotion::storedType(m_motionStorage), m_motionStorage);
    if (!motion) {
        // No concrete kind stored: the placeholder, with the stored members kept.
        motion = new (m_motionStorage) hkpMaxSizeMotion(hkFinishLoadedObjectFlag{});
    }
    motion->setReferenceCount(1);
    m_collidable.m_motion = motion->getMotionState();
}

hkpEntity::~hkpEntity()
{
    // Listeners are told first, while the motion and the listener block still exist.
    hkpEntityCallbackUtil::fireEntityDeleted(this);
    releaseExtendedListeners();
    // The motion was built in place, so its destructor is called by hand and no memory is freed
    // for it.
    getMotion()->~hkpMotion();
    // The block's size is worked out from the stored count, so the pointer and the count must
    // always be changed together.
    if (m_collidable.m_boundingVolumeData.m_childShapeAabbs) {
        hkThreadMemory::getInstance().deallocateBlock(m_collidable.m_boundingVolumeData.m_childShapeAabbs,
                                                      int(m_collidable.m_boundingVolumeData.m_numChildShapeAabbs) *
                                                          int(sizeof(hkAabbUint32)),
                                                      2);
        m_collidable.m_boundingVolumeData.m_childShapeAabbs = nullptr;
        m_collidable.m_boundingVolumeData.m_numChildShapeAabbs = 0;
    }
}

hkpEntityExtendedListeners* hkpEntity::getOrCreateExtendedListeners()
{
    if (!m_extendedListeners) {
        void* mem = hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkpEntityExtendedListeners)),
                                                                HK_MEMORY_CLASS_ENTITY);
        m_extendedListeners = new (mem) hkpEntityExtendedListeners();
    }
    return m_extendedListeners;
}

void hkpEntity::releaseExtendedListeners()
{
    if (m_extendedListeners) {
        m_extendedListeners->~hkpEntityExtendedListeners();
        // Size and memory class have to match those used in getOrCreateExtendedListeners.
        hkThreadMemory::getInstance().deallocateBlock(m_extendedListeners, int(sizeof(hkpEntityExtendedListeners)),
                                                      HK_MEMORY_CLASS_ENTITY);
        m_extendedListeners = nullptr;
    }
}

void hkpEntity::addEntityListener(hkpEntityListener* listener)
{
    addToFirstNullSlot(getOrCreateExtendedListeners()->m_entityListeners, listener);
}

void hkpEntity::removeEntityListener(hkpEntityListener* listener)
{
    if (!nullSlot(getOrCreateExtendedListeners()->m_entityListeners, listener)) {
        hkpReportNotRegistered("removeEntityListener: the listener is not registered with this entity");
    }
}

void hkpEntity::addEntityActivationListener(hkpEntityActivationListener* listener)
{
    addToFirstNullSlot(getOrCreateExtendedListeners()->m_activationListeners, listener);
}

void hkpEntity::removeEntityActivationListener(hkpEntityActivationListener* listener)
{
    // With no listener block nothing can be registered, so the warning comes without allocating
    // one.
    if (!m_extendedListeners || !nullSlot(m_extendedListeners->m_activationListeners, listener)) {
        hkpReportNotRegistered("removeEntityActivationListener: the listener is not registered with this entity");
    }
}

void hkpEntity::addEntityCollisionListener(hkpCollisionListener* listener)
{
    addToFirstNullSlot(m_collisionListeners, listener);
}

void hkpEntity::removeEntityCollisionListener(hkpCollisionListener* listener)
{
    if (!nullSlot(m_collisionListeners, listener)) {
        hkpReportNotRegistered("removeEntityCollisionListener: the listener is not registered with this entity");
    }
}

bool hkpEntity::isActive() const
{
    return m_simulationIsland && m_simulationIsland->m_activeMark;
}

void hkpEntity::activate()
{
    // Nothing happens for a fixed body, one outside a world or one whose island is already awake.
    if ((m_simulationIsland && m_simulationIsland->m_activeMark) || isFixed() || !m_world) {
        return;
    }
    hkpMotion* motion = getMotion();
    motion->m_deactivationNumInactiveFrames[0] = 0;
    motion->m_deactivationNumInactiveFrames[1] = 0;
    hkpWorldOps::markIslandActive(m_world, m_simulationIsland);
    // The stamps come from the world's current step, so this motion's inactivity is counted from
    // now and not from before it slept.
    const hkpSolverInfo& si = m_world->m_dynamicsStepInfo.m_solverInfo;
    motion->setDeactivationStamps(si.m_deactivationNumInactiveFramesSelectFlag[0],
                                  si.m_deactivationNumInactiveFramesSelectFlag[1], si.m_deactivationIntegrateCounter);
}

void hkpEntity::activateAsCriticalOperation()
{
    // While critical operations are locked the island must not change, so the request is queued;
    // otherwise it runs at once.
    if (m_world && m_world->areCriticalOperationsLocked()) {
        m_world->queueOperation(hkpWorldOperation(hkpWorldOperation::ACTIVATE_ENTITY, this));
        return;
    }
    activate();
}

void hkpEntity::requestDeactivation()
{
    if (!m_simulationIsland || !m_simulationIsland->m_activeMark) {
        return;
    }
    hkpWorld* world = m_world;
    hkpSimulationIsland* island = m_simulationIsland;
    // The whole island goes to sleep together, so a pending split is done first to keep bodies no
    // longer connected from being put to sleep with this one. The minimum island size is 0 only
    // for the split and is put back afterwards.
    if (island->m_splitCheckRequested || island->m_isSparse) {
        const uint32_t saved = world->m_minDesiredIslandSize;
        world->m_minDesiredIslandSize = 0;
        island->m_isSparse = 0;
        island->m_splitCheckRequested = 1;
        hkpWorldOps::splitIslandAndSetState(world, island);
        world->m_minDesiredIslandSize = saved;
        // The split may have moved this entity to another island, so the earlier pointer cannot be
        // relied on.
        island = m_simulationIsland;
    }
    // The marks go on the motions of the entire island, not just this one, before it is made
    // inactive.
    for (hkpEntity* e : island->m_entities) {
        hkpMotion* m = e->getMotion();
        m->m_deactivationRefPosition[0].v[3] = hkMath::bitsFloat(0x7F7FFFEEu);
        m->m_deactivationRefPosition[1].v[3] = hkMath::bitsFloat(0x7F7FFFEEu);
    }
    hkpWorldOps::markIslandInactive(world, island);
}

void hkpEntity::requestDeactivationAsCriticalOperation()
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        m_world->queueOperation(hkpWorldOperation(hkpWorldOperation::DEACTIVATE_ENTITY, this));
        return;
    }
    requestDeactivation();
}

hkpConstraintInstance* hkpEntity::getConstraint(int i)
{
    if (i < 0 || i >= getNumConstraints()) {
        return nullptr;
    }
    if (i < m_constraintsMaster.getSize()) {
        return m_constraintsMaster[i].m_constraint;
    }
    // One index runs over the master list and then the slave list: with 2 masters and 3 slaves,
    // index 3 is slave 1. An index out of range gives null.
    return m_constraintsSlave[i - m_constraintsMaster.getSize()];
}

hkpContactMgr* hkpEntity::findContactMgrTo(const hkpEntity* other) const
{
    for (const auto& e : m_collidable.m_collisionEntries) {
        // Entries refer to partners by collidable, so addresses are compared; other must not be
        // null. The search is linear, and no entry for the pair gives null.
        if (e.m_partner == &other->m_collidable) {
            return e.m_agentEntry->m_contactMgr;
        }
    }
    return nullptr;
}

void hkpEntity::recalcAabb()
{
    if (m_world && getShape()) {
        // The call takes an array of entity pointers, and this has no address of its own, so a
        // local copy serves as an array of one.
        hkpEntity* self = this;
        hkpWorldOps::recalcEntityAabbs(*m_world->m_collisionInput, &self, 1);
    }
}

void hkpEntity::updateChildShapeAabbCache(hkpWorld* world, const hkpShape* shape)
{
    hkpCollidableBoundingVolumeData& bv = m_collidable.m_boundingVolumeData;
    // The old cache goes first in every case, so passing a null world or shape simply drops it.
    if (bv.m_childShapeAabbs) {
        hkThreadMemory::getInstance().deallocateBlock(bv.m_childShapeAabbs,
                                                      int(bv.m_numChildShapeAabbs) * int(sizeof(hkAabbUint32)), 2);
        bv.m_childShapeAabbs = nullptr;
        bv.m_numChildShapeAabbs = 0;
    }
    if (!world || !shape || !world->m_collisionDispatcher) {
        return;
    }
    // Bit 0x100 asks for the cache on any body, bit 0x200 only on one that is neither fixed nor
    // keyframed: a keyframed body with 0x200 alone gets none.
    const uint32_t flags = world->m_collisionDispatcher->getAlternateTypeMask(shape->getType());
    bool wanted = (flags & 0x100u) != 0;
    if (!wanted && (flags & 0x200u) != 0) {
        wanted = !isFixedOrKeyframed();
    }
    if (!wanted) {
        return;
    }
    const hkpShapeContainer* container = shape->getContainer();
    const int n = container ? container->getNumChildShapes() : 0;
    // The count is kept in 16 bits, so a shape of 70000 children goes without a cache instead of
    // storing a wrapped count.
    if (n <= 0 || n > 0xFFFF) {
        return;
    }
    bv.m_numChildShapeAabbs = uint16_t(n);
    bv.m_childShapeAabbs = static_cast<hkAabbUint32*>(
        hkThreadMemory::getInstance().allocateBlock(n * int(sizeof(hkAabbUint32)), 2));
    // The new block is not filled here; a minimum above the maximum is a range no real box has.
    bv.m_min[0] = 1;
    bv.m_max[0] = 0;
}

void hkpEntity::deallocateInternalArrays()
{
    if (m_collidable.m_collisionEntries.getSize() == 0) {
        releaseArrayStorage(m_collidable.m_collisionEntries);
    }
    if (m_constraintsMaster.getSize() == 0) {
        releaseArrayStorage(m_constraintsMaster);
    }
    if (m_constraintsSlave.getSize() == 0) {
        releaseArrayStorage(m_constraintsSlave);
    }
    if (m_constraintRuntime.getSize() == 0) {
        releaseArrayStorage(m_constraintRuntime);
    }
    // Removed listeners leave null slots, so the size says nothing here and the slots themselves
    // are checked.
    if (allNull(m_collisionListeners)) {
        releaseSmallStorage(m_collisionListeners);
    }
    if (m_extendedListeners) {
        // Each list gives up its storage on its own, but the block goes only when both are unused;
        // a listener in one keeps it alive. The next add allocates a new block.
        const bool act = allNull(m_extendedListeners->m_activationListeners);
        const bool ent = allNull(m_extendedListeners->m_entityListeners);
        if (act) {
            releaseSmallStorage(m_extendedListeners->m_activationListeners);
        }
        if (ent) {
            releaseSmallStorage(m_extendedListeners->m_entityListeners);
        }
        if (act && ent) {
            releaseExtendedListeners();
        }
    }
    if (m_actions.getSize() == 0) {
        releaseArrayStorage(m_actions);
    }
}
