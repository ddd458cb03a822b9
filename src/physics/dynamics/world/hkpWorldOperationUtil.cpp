#include "physics/dynamics/world/hkpWorldOperationUtil.h"

#include <algorithm>
#include <type_traits>

#include "physics/base/container/hkUnionFind.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {
constexpr int SLOT = hkpAgentNnEntry::SAVED_SIZE;
constexpr int SECTOR = hkpAgentNnSector::SAVED_SIZE;

// An agent's collidables are entities' own.
hkpEntity* entityOf(const hkpLinkedCollidable* c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromOwnCollidable(c));
}

hkpSimulationIsland* createIsland(hkpWorld* world)
{
    return hkCreateObject<hkpSimulationIsland>(world);
}

// Swap-removes the island from the array its flag names, fixing the moved island's index.
void swapRemoveFromArray(hkArray<hkpSimulationIsland*>& arr, hkpSimulationIsland* island)
{
    if (island->m_storageIndex >= uint32_t(arr.getSize()) || arr[int(island->m_storageIndex)] != island) {
        return;
    }
    const int i = int(island->m_storageIndex);
    arr.removeAt(i);
    if (i < arr.getSize()) {
        arr[i]->m_storageIndex = uint32_t(i);
    }
}

hkArray<hkpSimulationIsland*>& arrayOf(hkpWorld* world, const hkpSimulationIsland* island)
{
    return island->m_isInActiveIslandsArray ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
}

// Keeps the active island with the most entities at index 0 (ties keep the island there).
void putLargestFirst(hkpWorld* world, hkpSimulationIsland* island)
{
    hkArray<hkpSimulationIsland*>& a = world->m_activeSimulationIslands;
    if (!island->m_isInActiveIslandsArray || island->m_storageIndex == 0 || a.getSize() < 2) {
        return;
    }
    hkpSimulationIsland* first = a[0];
    if (island->m_entities.getSize() > first->m_entities.getSize()) {
        const int i = island->m_storageIndex;
        a[0] = island;
        a[i] = first;
        island->m_storageIndex = 0;
        first->m_storageIndex = uint32_t(i);
    }
}

void markDirty(hkpWorld* world, hkpSimulationIsland* island)
{
    if (island->m_dirtyListIndex == hkpSimulationIsland::NO_INDEX) {
        island->m_dirtyListIndex = uint32_t(world->m_dirtySimulationIslands.getSize());
        world->m_dirtySimulationIslands.pushBack(island);
    }
}

// The largest inactive-frame count of a motion.
int maxInactiveFrames(const hkpEntity* e)
{
    const hkpMotion* m = e->getMotion();
    const int a = m->getNumInactiveFrames(0);
    const int b = m->getNumInactiveFrames(1);
    return a > b ? a : b;
}

// hkArray::reserve for an array that holds nothing on the heap yet (an empty one, or one in its
// in-place buffer), with the storage taken from the given thread memory inline: the same block
// the array's reserve would take, without its calls. Anything else goes through the reserve.
template <class T>
hkResult reserveEmpty(hkArray<T>& array, int n, hkThreadMemory* memory)
{
    if (array.getCapacity() >= n) {
        return HK_SUCCESS;
    }
    auto reallocate = [memory](void** data, int size, int* capacityAndFlags, int count, int elementSize) {
        const bool ownsStorage = *data && !(*capacityAndFlags & hkArrayUtil::DONT_DEALLOCATE_FLAG);
        if (!memory || size != 0 || ownsStorage || count <= 0 || count > hkArrayUtil::CAPACITY_MASK ||
            count > 0x7FFFFFFF / elementSize) {
            return hkArrayUtil::reserve(data, size, capacityAndFlags, count, elementSize);
        }
        void* storage = memory->allocateBlock(count * elementSize, HK_MEMORY_CLASS_ARRAY);
        if (!storage) {
            return HK_FAILURE;
        }
        *data = storage;
        *capacityAndFlags = count | (*capacityAndFlags & hkArrayUtil::LOCKED_FLAG);
        return HK_SUCCESS;
    };
    return array.reserveExactlyWith(reallocate, n);
}

// Puts an entry into a new slot at the end of a track, with the record of the entry's collidables
// (the entry's own, or a copy of it from the slot it leaves). Inlined into the split's loop over
// every entry; a new sector comes from memory (the thread memory, taken by the caller once) here
// too while the sector list and the records have room, as the split has given most tracks.
[[gnu::always_inline]] inline void appendEntryTo(hkpAgentNnTrack& track, hkpAgentNnEntry* entry,
                                                 const hkpAgentNnSlotCollidables& record, hkThreadMemory* memory)
{
    hkArray<hkpAgentNnSlotCollidables>& records = track.m_slotCollidables;
    // room in the last sector (or for a sector) and for a record: taken here, every field read
    // before the stores (which the compiler must take as touching any of them)
    const int used = track.m_bytesUsedInLastSector;
    const int numRecords = records.getSize();
    const int numSectors = track.m_sectors.getSize();
    hkpAgentNnSector** const sectors = track.m_sectors.begin();
    hkpAgentNnSlotCollidables* const to = records.begin() + numRecords;
    if (numRecords < records.getCapacity()) {
        if (used < SECTOR) {
            const int k = used / SLOT;
            sectors[numSectors - 1]->m_entries[k] = entry;
            entry->m_trackIndex = uint32_t((numSectors - 1) * hkpAgentNnSector::NUM_ENTRIES + k);
            track.m_bytesUsedInLastSector = used + SLOT;
            *to = record;
            records.setSizeUnchecked(numRecords + 1);
            return;
        }
        if (memory && numSectors < track.m_sectors.getCapacity()) {
            // the track's appendEntry on a full last sector, its sector list and records reserved
            auto* s = static_cast<hkpAgentNnSector*>(
                memory->allocateBlock(int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE));
            if (!s) {
                hkArrayUtil::outOfMemory();
            }
            *to = record;
            records.setSizeUnchecked(numRecords + 1);
            entry->m_trackIndex = uint32_t(numSectors * hkpAgentNnSector::NUM_ENTRIES);
            sectors[numSectors] = s;
            track.m_sectors.setSizeUnchecked(numSectors + 1);
            s->m_entries[0] = entry;
            track.m_bytesUsedInLastSector = SLOT;
            return;
        }
    }
    if (hkAgentNnMachine::appendEntry(track, entry)) {
        records.back() = record; // the record (kept elsewhere) with its guesses
    } else {
        hkArrayUtil::outOfMemory();
    }
}

// Shrinks a sector list to the power of two above (sectors in use + 3) when it holds more, and the
// slots' records to four a sector pointer of that when they hold more than sixteen (as the
// track's removals do).
void shrinkSectorList(hkpAgentNnTrack& track)
{
    const unsigned need = unsigned(track.m_sectors.getSize() + 3);
    unsigned p = 1;
    while (p <= need) {
        p *= 2;
    }
    if (track.m_sectors.getCapacity() > int(p)) {
        track.m_sectors.reserveExactly(int(p));
    }
    // the slots' records keep within sixteen a sector pointer
    const int records = int(p) * hkpAgentNnSector::NUM_ENTRIES;
    if (track.m_slotCollidables.getCapacity() > 4 * records) {
        track.m_slotCollidables.reserveExactly(records);
    }
}

// The island an agent entry belongs to: its first entity's, or the second's when the first is
// in the fixed island.
hkpSimulationIsland* islandOfEntry(const hkpAgentNnEntry* entry)
{
    hkpSimulationIsland* i = entityOf(entry->m_collidable[0])->m_simulationIsland;
    if (i->isFixedIsland()) {
        i = entityOf(entry->m_collidable[1])->m_simulationIsland;
    }
    return i;
}

// A scratch array from the thread's stack area, given back in reverse order of taking.
template <class T>
class StackArray {
public:
    explicit StackArray(int n)
    {
        m_memory = &hkThreadMemory::getInstance();
        m_data = static_cast<T*>(m_memory->allocateStack(((n > 0 ? n : 1) * int(sizeof(T)) + 15) & ~15));
    }
    ~StackArray() { m_memory->deallocateStack(m_data); }
    StackArray(const StackArray&) = delete;
    StackArray& operator=(const StackArray&) = delete;
    T* get() { return m_data; }

private:
    hkThreadMemory* m_memory;
    T* m_data;
};
using StackInts = StackArray<int>;
} // namespace

namespace hkpWorldOps {

void addEntityToIsland(hkpWorld* world, hkpEntity* entity, int activation)
{
    entity->m_world = world;
    if (entity->isFixed()) {
        world->m_fixedIsland->addEntity(entity);
        return;
    }
    hkpSimulationIsland* target = nullptr;
    if (!world->m_wantSimulationIslands) {
        target = world->m_activeSimulationIslands[0];
    } else {
        if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE) {
            hkArray<hkpSimulationIsland*>& a = world->m_activeSimulationIslands;
            const int last = a.getSize() - 1;
            const int stop = a.getSize() - 10 > 0 ? a.getSize() - 10 : 0;
            for (int i = last; i >= stop; --i) {
                hkpSimulationIsland* island = a[i];
                const unsigned need = unsigned(std::max(island->m_numConstraints + 3, island->m_entities.getSize() + 1));
                if (island->m_activeMark && need < world->m_minDesiredIslandSize) {
                    island->m_isSparse = 1;
                    island->addEntity(entity);
                    return;
                }
            }
        }
        const bool active = activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE;
        target = createIsland(world);
        target->m_isInActiveIslandsArray = active ? 1 : 0;
        target->m_activeMark = active ? 1 : 0;
        hkArray<hkpSimulationIsland*>& arr =
            active ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
        target->m_storageIndex = uint32_t(arr.getSize());
        arr.pushBack(target);
    }
    target->addEntity(entity);
    target->m_splitCheckFrameCounter = uint8_t(entity->m_uid & 0xFF);
}

void removeEntityFromIsland(hkpWorld* world, hkpEntity* entity)
{
    entity->m_world = nullptr;
    hkpSimulationIsland* island = entity->m_simulationIsland;
    if (!island) {
        return;
    }
    island->removeEntity(entity);
    if (island != world->m_fixedIsland && island->m_entities.getSize() == 0 && world->m_wantSimulationIslands) {
        // Actions still held by the island (their removal may be queued behind this) move to
        // the fixed island, where actions without movable entities live, instead of pointing
        // at a deleted island.
        for (hkpAction* a : island->m_actions) {
            if (a) {
                world->m_fixedIsland->addAction(a);
            }
        }
        island->m_actions.clear();
        removeIslandFromArrays(world, island);
        island->removeReference();
    }
}

void removeIslandFromArrays(hkpWorld* world, hkpSimulationIsland* island)
{
    swapRemoveFromArray(arrayOf(world, island), island);
    removeIslandFromDirtyList(world, island);
}

void removeIslandFromDirtyList(hkpWorld* world, hkpSimulationIsland* island)
{
    if (island->m_dirtyListIndex != hkpSimulationIsland::NO_INDEX) {
        if (island->m_dirtyListIndex < uint32_t(world->m_dirtySimulationIslands.getSize()) &&
            world->m_dirtySimulationIslands[island->m_dirtyListIndex] == island) {
            world->m_dirtySimulationIslands[island->m_dirtyListIndex] = nullptr;
        }
        island->m_dirtyListIndex = hkpSimulationIsland::NO_INDEX;
    }
}

hkpSimulationIsland* mergeIslands(hkpWorld* world, hkpSimulationIsland* a, hkpSimulationIsland* b)
{
    if (a == b) {
        return a;
    }
    hkpSimulationIsland* survivor;
    hkpSimulationIsland* other;
    const int na = a->m_entities.getSize(), nb = b->m_entities.getSize();
    if (na > nb || (na == nb && a->m_storageIndex <= b->m_storageIndex)) {
        survivor = a;
        other = b;
    } else {
        survivor = b;
        other = a;
    }
    world->lockCriticalOperations();

    if (survivor->m_isInActiveIslandsArray != other->m_isInActiveIslandsArray) {
        hkpSimulationIsland* sleeping = survivor->m_isInActiveIslandsArray ? other : survivor;
        sleeping->m_activeMark = 1;
        activateIsland(world, sleeping);
    }
    survivor->m_isSparse = survivor->m_isSparse | other->m_isSparse;

    // other's entities are appended below, after the survivor's: their guessed indexes move up by
    // the survivor's count
    hkAgentNnMachine::appendTrack(survivor->m_agentTrack, other->m_agentTrack,
                                  uint32_t(survivor->m_entities.getSize()));

    const int needed = survivor->m_entities.getSize() + other->m_entities.getSize();
    if (survivor->m_entities.getCapacity() < needed) {
        const int want = std::max(2 * survivor->m_entities.getCapacity(), needed);
        survivor->m_entities.reserveExactly(want);
    }
    for (hkpEntity* e : other->m_entities) {
        survivor->addEntity(e);
        for (hkpConstraintInternal& c : e->m_constraintsMaster) {
            c.m_constraint->m_owner = survivor;
        }
    }
    other->m_entities.clear();

    for (hkpAction* act : other->m_actions) {
        if (act) {
            survivor->m_actions.pushBack(act);
            act->setSimulationIsland(survivor);
        }
    }
    other->m_actions.clear();

    survivor->mergeConstraintInfo(*other);
    survivor->m_numConstraints += other->m_numConstraints;
    other->m_numConstraints = 0;

    swapRemoveFromArray(arrayOf(world, other), other);

    survivor->m_splitCheckRequested = (survivor->m_splitCheckRequested || other->m_splitCheckRequested) ? 1 : 0;
    survivor->m_actionListCleanupNeeded =
        (survivor->m_actionListCleanupNeeded || other->m_actionListCleanupNeeded) ? 1 : 0;
    survivor->m_activeMark = (survivor->m_activeMark || other->m_activeMark) ? 1 : 0;

    if (other->m_dirtyListIndex != hkpSimulationIsland::NO_INDEX) {
        markDirty(world, survivor);
    }
    removeIslandFromDirtyList(world, other);
    other->removeReference();

    putLargestFirst(world, survivor);
    world->unlockCriticalOperations();
    return survivor;
}

void mergeIslandsOfEntities(hkpWorld* world, hkpEntity* a, hkpEntity* b)
{
    if (world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::MERGE_ISLANDS, a);
        op.m_object2 = b;
        world->queueOperation(op);
        return;
    }
    mergeIslands(world, a->m_simulationIsland, b->m_simulationIsland);
}

void markIslandActive(hkpWorld* world, hkpSimulationIsland* island)
{
    island->m_activeMark = 1;
    markDirty(world, island);
}

void markIslandInactive(hkpWorld* world, hkpSimulationIsland* island)
{
    island->m_activeMark = 0;
    markDirty(world, island);
}

void markIslandInactiveLocked(hkpWorld* world, hkpSimulationIsland* island)
{
    hkCriticalSectionLock guard(*world->m_islandDirtyListCriticalSection);
    markIslandInactive(world, island);
}

void cleanupDirtyIslands(hkpWorld* world)
{
    hkArray<hkpSimulationIsland*>& dirty = world->m_dirtySimulationIslands;
    if (dirty.getSize() > 1) {
        std::sort(dirty.begin(), dirty.end(), [](const hkpSimulationIsland* x, const hkpSimulationIsland* y) {
            if (!x || !y) {
                return !x && y;
            }
            return x->m_entities[0]->m_uid < y->m_entities[0]->m_uid;
        });
        for (int i = 0; i < dirty.getSize(); ++i) {
            if (dirty[i]) {
                dirty[i]->m_dirtyListIndex = uint32_t(i);
            }
        }
    }
    while (dirty.getSize() > 0) {
        hkpSimulationIsland* island = dirty.back();
        dirty.popBack();
        if (!island) {
            continue;
        }
        island->m_dirtyListIndex = hkpSimulationIsland::NO_INDEX;
        if (island->m_actionListCleanupNeeded) {
            compactArray(island->m_actions);
            island->m_actionListCleanupNeeded = 0;
        }
        if (island->m_activeMark != island->m_isInActiveIslandsArray) {
            if (island->m_activeMark) {
                activateIsland(world, island);
            } else {
                deactivateIsland(world, island);
            }
        }
    }
}

void activateIsland(hkpWorld* world, hkpSimulationIsland* island)
{
    swapRemoveFromArray(world->m_inactiveSimulationIslands, island);
    island->m_storageIndex = uint32_t(world->m_activeSimulationIslands.getSize());
    world->m_activeSimulationIslands.pushBack(island);
    island->m_timeSinceLastHighFrequencyCheck = 0.0f;
    island->m_timeSinceLastLowFrequencyCheck = 0.0f;
    island->m_isInActiveIslandsArray = 1;
    const hkpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
    for (hkpEntity* e : island->m_entities) {
        hkpMotion* m = e->getMotion();
        hkSweptTransformUtil::setTimeInformation(0.0f, 0.0f, m->m_motionState);
        m->m_deactivationNumInactiveFrames[0] = 0;
        m->m_deactivationNumInactiveFrames[1] = 0;
        m->setDeactivationStamps(si.m_deactivationNumInactiveFramesSelectFlag[0],
                                 si.m_deactivationNumInactiveFramesSelectFlag[1], si.m_deactivationIntegrateCounter);
    }
    warpAgentTrackTime(island, island->m_timeOfDeactivation, world->m_dynamicsStepInfo.m_stepInfo.m_startTime,
                       *world->m_collisionInput);
    putLargestFirst(world, island);
    world->fireIslandActivated(island);
}

void deactivateIsland(hkpWorld* world, hkpSimulationIsland* island)
{
    // A body moving faster than its samples ever recorded keeps the island awake.
    if (!hkRigidMotionUtil::canIslandSleep(island->m_entities.begin(), island->m_entities.getSize())) {
        island->m_activeMark = 1;
        return;
    }
    world->m_inactiveSimulationIslands.pushBack(island);
    swapRemoveFromArray(world->m_activeSimulationIslands, island);
    island->m_isInActiveIslandsArray = 0;
    island->m_storageIndex = uint32_t(world->m_inactiveSimulationIslands.getSize() - 1);
    const float t = world->m_dynamicsStepInfo.m_stepInfo.m_startTime;
    island->m_timeOfDeactivation = t;
    const hkVector4 zero(0, 0, 0, 0);
    for (hkpEntity* e : island->m_entities) {
        hkpMotion* m = e->getMotion();
        hkSweptTransformUtil::warpToTime(t, m->m_motionState);
        m->setLinearVelocity(zero);
        m->setAngularVelocity(zero);
    }
    world->fireIslandDeactivated(island);
}

void splitRequestedIslands(hkpWorld* world)
{
    if (!world->m_wantSimulationIslands) {
        return;
    }
    hkArray<hkpSimulationIsland*>& a = world->m_activeSimulationIslands;
    for (int i = a.getSize() - 1; i >= 0; --i) {
        if (i < a.getSize() && a[i]->m_splitCheckRequested) {
            splitIslandAndSetState(world, a[i]);
        }
    }
}

void splitIslandAndSetState(hkpWorld* world, hkpSimulationIsland* island)
{
    const bool inActive = island->m_isInActiveIslandsArray != 0;
    hkArray<hkpSimulationIsland*>& arr = inActive ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
    const int oldSize = arr.getSize();
    island->m_splitCheckRequested = 0;
    splitIsland(island, world, arr);
    if (inActive && island->m_activeMark) {
        // The new islands already hold what the loop below would write (splitIsland makes them
        // as islands of the active array, counting on from the split island's counter); their
        // lines have left the caches since, and each bit-field update would wait for one.
        return;
    }
    for (int i = oldSize; i < arr.getSize(); ++i) {
        hkpSimulationIsland* n = arr[i];
        n->m_isInActiveIslandsArray = inActive ? 1 : 0;
        n->m_activeMark = inActive ? 1 : 0;
        if (inActive && !island->m_activeMark) {
            markIslandInactive(world, n);
        }
        // New island k (from 1) counts on from the split island's counter.
        n->m_splitCheckFrameCounter = uint8_t(island->m_splitCheckFrameCounter + (i - oldSize) + 1);
    }
}

void splitIsland(hkpSimulationIsland* island, hkpWorld* world, hkArray<hkpSimulationIsland*>& newIslands,
                 hkArray<hkpEntity*>* oldEntitiesOut)
{
    const int n = island->m_entities.getSize();
    if (n <= 1) {
        island->m_isSparse = 0;
        return;
    }
    // 1. Union-find over the entities.
    StackInts parents(n);
    hkUnionFind uf(parents.get(), n);
    // When the agents are taken from the track, the walk also notes each entry's entity (the one
    // whose island the entry follows), so that the entries are placed below without reading
    // their entities' island fields, and so that every new track's sector list is sized once
    // from its group's count of entries instead of growing sector by sector.
    const int numOwned = island->m_numConstraints == 0 ? island->m_agentTrack.getNumEntries() : 0;
    StackInts entryOwners(numOwned);
    int* const ownerOfEntry = island->m_numConstraints == 0 ? entryOwners.get() : nullptr;
    if (island->isFullyConnected(uf, parents.get(), ownerOfEntry)) {
        island->m_isSparse = 0;
        return;
    }
    hkInplaceArray<int, 32> groupSizes;
    uf.assignGroups(groupSizes);
    int numGroups = groupSizes.getSize();
    hkInplaceArray<uint8_t, 32> sparse;
    sparse.setSize(numGroups, 0);

    // 3. Regrouping.
    auto awakeGroups = [&](hkArray<uint8_t>& awake) {
        awake.setSize(numGroups, 0);
        for (int i = 0; i < n; ++i) {
            if (maxInactiveFrames(island->m_entities[i]) <= 5) {
                awake[parents.get()[i]] = 1;
            }
        }
    };
    if (island->m_isSparse) {
        if (!world->m_wantDeactivation) {
            return;
        }
        hkInplaceArray<uint8_t, 32> awake;
        awakeGroups(awake);
        bool anyAwake = false;
        for (int g = 0; g < numGroups; ++g) {
            anyAwake = anyAwake || awake[g];
        }
        if (anyAwake) {
            hkInplaceArray<int, 32> mapping;
            mapping.setSize(numGroups, 0);
            int next = 1;
            for (int g = 0; g < numGroups; ++g) {
                mapping[g] = awake[g] ? 0 : next++;
            }
            uf.reindex(mapping.begin(), next, groupSizes);
            numGroups = next;
            sparse.setSize(numGroups, 0);
            for (int g = 0; g < numGroups; ++g) {
                sparse[g] = 0;
            }
            sparse[0] = 1;
        }
        if (numGroups == 1) {
            return;
        }
    } else if (world->m_minDesiredIslandSize != 0) {
        hkInplaceArray<int, 32> weight;
        weight.setSize(numGroups, 0);
        for (int i = 0; i < n; ++i) {
            const int masters = island->m_entities[i]->m_constraintsMaster.getSize();
            weight[parents.get()[i]] += masters > 1 ? masters : 1;
        }
        if (world->m_wantDeactivation) {
            hkInplaceArray<uint8_t, 32> awake;
            awakeGroups(awake);
            for (int g = 0; g < numGroups; ++g) {
                if (!awake[g]) {
                    weight[g] = -1;
                }
            }
        }
        const int minSize = int(world->m_minDesiredIslandSize);
        hkInplaceArray<int, 32> mapping;
        mapping.setSize(numGroups, -1);
        hkInplaceArray<uint8_t, 32> newSparse;
        int next = 0;
        for (int g = 0; g < numGroups; ++g) {
            if (mapping[g] >= 0) {
                continue;
            }
            const int k = next++;
            mapping[g] = k;
            newSparse.pushBack(0);
            int w = weight[g];
            if (w < 0) {
                continue;
            }
            for (int h = g + 1; h < numGroups && w + 10 < minSize; ++h) {
                const int v = weight[h];
                if (mapping[h] < 0 && v >= 0 && w + v < minSize) {
                    mapping[h] = k;
                    w += v;
                    newSparse[k] = 1;
                }
            }
        }
        uf.reindex(mapping.begin(), next, groupSizes);
        numGroups = next;
        sparse.setSize(numGroups, 0);
        for (int g = 0; g < numGroups; ++g) {
            sparse[g] = newSparse[g];
        }
    }

    // 4. The largest group becomes group 0.
    const int moved = uf.moveBiggestGroupToIndexZero(groupSizes);
    if (moved != 0) {
        const uint8_t t = sparse[0];
        sparse[0] = sparse[moved];
        sparse[moved] = t;
    }
    if (numGroups == 1) {
        return;
    }

    // 5. New islands for groups 1 and up, made in group order as the listing of the entities
    // comes to them: when an entity's group has no island yet, the islands up to its group are
    // made then. The listing allocates nothing (every list has room for its group), so the blocks
    // are taken in the same order as when every island is made first, and a group's entities,
    // which mostly come one after another, go into a list and an island just written.
    island->m_isSparse = sparse[0];
    hkInplaceArray<hkpSimulationIsland*, 32> islands;
    islands.pushBack(island);
    hkThreadMemory* const threadMemory = hkThreadMemory::getInstancePtr();
    auto makeIslandsUpTo = [&](int last) {
        for (int g = islands.getSize(); g <= last; ++g) {
            // The constructor gives a new island the flags of an active island in the active
            // array; they are not written again here: updating the two bit fields together read
            // the bytes of two of the constructor's stores in one load, which waits for both
            // stores to reach the cache.
            hkpSimulationIsland* ni = createIsland(world);
            ni->m_isSparse = sparse[g];
            ni->m_storageIndex = uint32_t(newIslands.getSize());
            newIslands.pushBack(ni);
            reserveEmpty(ni->m_entities, groupSizes[g], threadMemory);
            ni->m_splitCheckFrameCounter = uint8_t(island->m_splitCheckFrameCounter + g);
            islands.pushBack(ni);
        }
    };

    // 6. Entities in their old order. They are read from the old storage without a copy: handed
    // to the caller, it is not written again; reused in place, each entity staying here is
    // written at or before the place it is read from (the places are taken in order).
    hkpEntity* const* old;
    if (oldEntitiesOut) {
        makeIslandsUpTo(numGroups - 1); // before the list taken for the split island
        island->m_entities.swap(*oldEntitiesOut);
        island->m_entities.clear();
        island->m_entities.reserve(groupSizes[0]);
        old = oldEntitiesOut->begin();
    } else {
        old = island->m_entities.begin();
        island->m_entities.clear();
    }
    const int* const group = parents.get();
    // Each entity's new index, for the guesses in the tracks' records (the connectivity walk has
    // left each record's guesses at the old indexes), and one more at the end: none, which a
    // guess out of range becomes.
    StackInts newIndexes(n + 1);
    int* const newIndexOf = newIndexes.get();
    newIndexOf[n] = int(hkpAgentNnSlotCollidables::NO_OWNER_INDEX);
    // When the island counts no constraint, no entity of it masters one (the connectivity walk
    // then takes its pairs from the track alone), and the entities' own fields are written in a
    // pass of their own after the listing, a stream of stores only, instead of in the listing,
    // where their lines would compete with the new islands' stores for the memory system and the
    // loop would wait on each entity's constraint list.
    const bool mastersConstraints = island->m_numConstraints != 0;
    auto listEntities = [&](auto withEntityFields) {
        constexpr bool WITH_FIELDS = decltype(withEntityFields)::value;
        hkpSimulationIsland* filling = nullptr;
        hkpEntity** fillData = nullptr;
        int fillSize = 0, fillCapacity = 0;
        int made = islands.getSize();
        hkpSimulationIsland* const* islandOfGroup = islands.begin();
        for (int i = 0; i < n; ++i) {
            if (WITH_FIELDS && i + 8 < n) { // memory bound: fetched a few entities ahead
                __builtin_prefetch(&old[i + 8]->m_simulationIsland, 1);
                __builtin_prefetch(&old[i + 8]->m_storageIndex, 1);
                __builtin_prefetch(&old[i + 8]->m_constraintsMaster);
            }
            const int g = group[i];
            if (g >= made) {
                makeIslandsUpTo(g);
                made = g + 1;
                islandOfGroup = islands.begin();
            }
            hkpEntity* e = old[i];
            hkpSimulationIsland* target = islandOfGroup[g];
            // The island's addEntity, here where the loop keeps its arrays in registers, and the
            // end of the list being filled in locals while its group's entities come one after
            // another (the entity stores could otherwise be the list's own fields to the compiler).
            if (target != filling) {
                if (filling) {
                    filling->m_entities.setSizeUnchecked(fillSize);
                }
                filling = target;
                fillData = target->m_entities.begin();
                fillSize = target->m_entities.getSize();
                fillCapacity = target->m_entities.getCapacity();
            }
            const int at = fillSize;
            newIndexOf[i] = at;
            if (WITH_FIELDS) {
                e->m_simulationIsland = target;
                e->m_storageIndex = uint16_t(at);
            }
            if (at < fillCapacity) {
                fillData[at] = e;
                fillSize = at + 1;
            } else {
                hkArray<hkpEntity*>& list = target->m_entities;
                list.setSizeUnchecked(at);
                list.pushBack(e);
                fillData = list.begin();
                fillSize = list.getSize();
                fillCapacity = list.getCapacity();
            }
            if (WITH_FIELDS && target != island && e->m_constraintsMaster.getSize() > 0) {
                for (hkpConstraintInternal& c : e->m_constraintsMaster) {
                    hkpConstraintInstance* ci = c.m_constraint;
                    hkpConstraintInfo info;
                    info.m_sizeOfSchemas = c.m_sizeOfSchemas;
                    info.m_numSolverResults = c.m_numSolverResults;
                    info.m_numSolverElemTemps = c.m_numSolverElemTemps;
                    island->m_numConstraints--;
                    target->m_numConstraints++;
                    island->subtractConstraintInfo(ci, info);
                    target->addConstraintInfo(ci, info);
                    ci->m_owner = target;
                }
            }
        }
        if (filling) {
            filling->m_entities.setSizeUnchecked(fillSize);
        }
    };
    if (mastersConstraints) {
        listEntities(std::true_type{});
    } else {
        listEntities(std::false_type{});
    }
    makeIslandsUpTo(numGroups - 1); // none left when every group has an entity
    hkpSimulationIsland* const* const islandOf = islands.begin();
    if (!mastersConstraints) {
        // The split island's list may lie over the old storage (reused in place): its places
        // below the number of entities staying then hold those entities, and the places from
        // there on are as they were. So its entities are taken from its list, the rest of the
        // old storage as it is, and the entities that lay in the places written over (moved to
        // other islands) from their new lists. The old storage handed to the caller is whole.
        const int intact = oldEntitiesOut ? 0 : island->m_entities.getSize();
        hkpEntity* const* const staying = island->m_entities.begin();
        for (int at = 0; at < intact; ++at) {
            if (at + 8 < intact) {
                __builtin_prefetch(&staying[at + 8]->m_simulationIsland, 1);
                __builtin_prefetch(&staying[at + 8]->m_storageIndex, 1);
            }
            hkpEntity* e = staying[at];
            e->m_simulationIsland = island;
            e->m_storageIndex = uint16_t(at);
        }
        for (int i = 0; i < intact; ++i) {
            if (group[i] != 0) {
                hkpSimulationIsland* target = islandOf[group[i]];
                hkpEntity* e = target->m_entities.begin()[newIndexOf[i]];
                e->m_simulationIsland = target;
                e->m_storageIndex = uint16_t(newIndexOf[i]);
            }
        }
        for (int i = intact; i < n; ++i) {
            if (i + 8 < n) { // memory bound: the entity's fields are fetched a few entities ahead
                __builtin_prefetch(&old[i + 8]->m_simulationIsland, 1);
                __builtin_prefetch(&old[i + 8]->m_storageIndex, 1);
            }
            hkpEntity* e = old[i];
            e->m_simulationIsland = islandOf[group[i]];
            e->m_storageIndex = uint16_t(newIndexOf[i]);
        }
    }

    // 7. Actions go to the island of their first entity outside the fixed island.
    {
        hkInplaceArray<hkpAction*, 16> actions;
        for (hkpAction* a : island->m_actions) {
            if (a) {
                actions.pushBack(a);
            }
        }
        island->m_actions.clear();
        island->m_actionListCleanupNeeded = 0;
        hkInplaceArray<hkpEntity*, 10> entities;
        for (hkpAction* a : actions) {
            entities.clear();
            a->collectEntities(entities);
            // The island of the first entity outside the fixed island, else the last entity's.
            hkpSimulationIsland* target = nullptr;
            for (hkpEntity* e : entities) {
                if (e && e->m_simulationIsland) {
                    target = e->m_simulationIsland;
                    if (!target->isFixedIsland()) {
                        break;
                    }
                }
            }
            if (!target) {
                target = island;
            }
            target->m_actions.pushBack(a);
            a->setSimulationIsland(target);
        }
    }

    // 8. Collision agents follow their entities.
    const int g0 = groupSizes[0];
    hkpAgentNnTrack& track = island->m_agentTrack;
    // A guess at an old index becomes the entity's new index; a guess out of range stays none.
    auto newGuess = [n, newIndexOf](uint32_t g) {
        return uint32_t(newIndexOf[g < uint32_t(n) ? g : uint32_t(n)]);
    };
    if ((n - g0) * 8 < n) {
        int i = 0;
        while (i < track.getNumEntries()) {
            hkpAgentNnEntry* entry = track.getEntry(i);
            hkpSimulationIsland* target = islandOfEntry(entry);
            if (target != island) {
                const hkpAgentNnSlotCollidables r = track.m_slotCollidables[i];
                if (hkAgentNnMachine::removeEntryFromTrack(track, entry)) {
                    appendEntryTo(target->m_agentTrack, entry,
                                  {{r.m_collidable[0], r.m_collidable[1]},
                                   {newGuess(r.m_ownerIndex[0]), newGuess(r.m_ownerIndex[1])}},
                                  hkThreadMemory::getInstancePtr());
                }
            } else {
                ++i;
            }
        }
        // the entries that stay (the track's last ones moved into the holes among them)
        for (hkpAgentNnSlotCollidables& r : track.m_slotCollidables) {
            r.m_ownerIndex[0] = newGuess(r.m_ownerIndex[0]);
            r.m_ownerIndex[1] = newGuess(r.m_ownerIndex[1]);
        }
    } else {
        hkArray<hkpAgentNnSector*> sectors;
        sectors.swap(track.m_sectors);
        hkArray<hkpAgentNnSlotCollidables> oldRecords; // given back when the entries are placed
        oldRecords.swap(track.m_slotCollidables);
        const int usedInLast = track.m_bytesUsedInLastSector;
        track.m_bytesUsedInLastSector = SECTOR;
        constexpr int PER_SECTOR = hkpAgentNnSector::NUM_ENTRIES;
        if (ownerOfEntry) {
            // Each track's sector list gets at once the capacity that growing it one sector at a
            // time (1, 2, 4, ...) would end with, and its records room for its entries (blocks of
            // 512 bytes and more come from the main memory's large-block allocator).
            StackInts groupAgents(numGroups);
            int* const count = groupAgents.get();
            for (int g = 0; g < numGroups; ++g) {
                count[g] = 0;
            }
            for (int k = 0; k < numOwned; ++k) {
                const int owner = ownerOfEntry[k];
                if (owner >= 0) {
                    count[group[owner]]++;
                }
            }
            for (int g = 0; g < numGroups; ++g) {
                // The islands' track fields, written here, were last touched when the islands
                // were made, and the entity stream has pushed them out since: they are asked
                // for with write intent a few islands ahead.
                if (g + 8 < numGroups) {
                    __builtin_prefetch(&islands[g + 8]->m_agentTrack, 1);
                }
                const int need = (count[g] + PER_SECTOR - 1) / PER_SECTOR;
                if (need > 0) {
                    int capacity = 1;
                    while (capacity < need) {
                        capacity *= 2;
                    }
                    hkpAgentNnTrack& target = islands[g]->m_agentTrack;
                    if (reserveEmpty(target.m_sectors, capacity, threadMemory) != HK_SUCCESS ||
                        reserveEmpty(target.m_slotCollidables, count[g], threadMemory) != HK_SUCCESS) {
                        hkArrayUtil::outOfMemory();
                    }
                }
            }
        }
        const int numSectors = sectors.getSize();
        hkpAgentNnSector* const* const sector = sectors.begin();
        auto entriesIn = [&](int s) { return s == numSectors - 1 ? usedInLast / SLOT : PER_SECTOR; };
        hkThreadMemory& memory = hkThreadMemory::getInstance();
        const hkpAgentNnSlotCollidables* record = oldRecords.begin();
        // The end of the track being filled is held in locals while its island's entries come one
        // after another (a group's entries mostly do) and written back when another island's
        // entry comes: the slot and record stores could otherwise be the track's own fields to the
        // compiler, which would read each of them again for every entry. Every track here starts
        // empty and is filled slot by slot (all its sectors full but the last, one record a
        // slot), so its record count gives its sector count, its last sector's fill and the next
        // entry's slot; the locals are the count, the pointers to the two arrays and how many
        // entries fit before either array would have to grow.
        hkpAgentNnTrack* current = nullptr;
        hkpAgentNnSector** currentSectors = nullptr;
        hkpAgentNnSlotCollidables* currentRecords = nullptr;
        int numRecords = 0;
        int room = 0;
        auto writeBack = [&] {
            if (current) {
                const int numIn = (numRecords + PER_SECTOR - 1) / PER_SECTOR;
                current->m_bytesUsedInLastSector =
                    numRecords == 0 ? SECTOR : (numRecords - (numIn - 1) * PER_SECTOR) * SLOT;
                current->m_sectors.setSizeUnchecked(numIn);
                current->m_slotCollidables.setSizeUnchecked(numRecords);
            }
        };
        auto takeUp = [&](hkpAgentNnTrack* track) {
            current = track;
            currentSectors = track->m_sectors.begin();
            currentRecords = track->m_slotCollidables.begin();
            numRecords = track->m_slotCollidables.getSize();
            const int sectorRoom = track->m_sectors.getCapacity() * PER_SECTOR;
            const int recordRoom = track->m_slotCollidables.getCapacity();
            room = sectorRoom < recordRoom ? sectorRoom : recordRoom;
        };
        // Puts an entry into a new slot at the end of its island's track with its record, its
        // guesses mapped to the new indexes; a new sector comes from the thread memory while the
        // sector list and the records have room (as the split has reserved them), else the
        // track's appendEntry grows them. Inlined: called from two loops, it was otherwise made
        // a function of its own.
        auto place = [&](hkpAgentNnEntry* entry, int owner,
                         const hkpAgentNnSlotCollidables& r) __attribute__((always_inline)) {
            hkpSimulationIsland* target = owner >= 0 ? islandOf[group[owner]] : islandOfEntry(entry);
            hkpAgentNnTrack* track = &target->m_agentTrack;
            if (track != current) {
                writeBack();
                takeUp(track);
            }
            const unsigned at = unsigned(numRecords); // a count: the divisions below are shifts
            if (int(at) < room) {
                const unsigned k = at % PER_SECTOR;
                hkpAgentNnSector* s;
                if (k == 0) {
                    s = static_cast<hkpAgentNnSector*>(
                        memory.allocateBlock(int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE));
                    if (!s) {
                        hkArrayUtil::outOfMemory();
                    }
                    currentSectors[at / PER_SECTOR] = s;
                } else {
                    s = currentSectors[at / PER_SECTOR];
                }
                s->m_entries[k] = entry;
                entry->m_trackIndex = uint32_t(at);
                hkpAgentNnSlotCollidables& to = currentRecords[at];
                to.m_collidable[0] = r.m_collidable[0];
                to.m_collidable[1] = r.m_collidable[1];
                to.m_ownerIndex[0] = newGuess(r.m_ownerIndex[0]);
                to.m_ownerIndex[1] = newGuess(r.m_ownerIndex[1]);
                numRecords = int(at) + 1;
                return;
            }
            const hkpAgentNnSlotCollidables moved = {{r.m_collidable[0], r.m_collidable[1]},
                                                     {newGuess(r.m_ownerIndex[0]), newGuess(r.m_ownerIndex[1])}};
            writeBack();
            if (hkAgentNnMachine::appendEntry(*track, entry)) {
                track->m_slotCollidables.back() = moved;
            } else {
                hkArrayUtil::outOfMemory();
            }
            takeUp(track);
        };
        int currentGroup = -1;                 // the group whose track the locals hold, or none
        hkpAgentNnSector* lastSector = nullptr; // that track's last sector while it has a free slot
        for (int s = 0; s < numSectors; ++s) {
            // Memory bound: what placing an entry reads is fetched ahead in three stages, a
            // sector at a time: the slots of the sector eight ahead, the entries of the one four
            // ahead (their collidables, and the index each is given), and the island fields of
            // the entities of the one two ahead. With the entries' entities noted by the walk,
            // an entry is only written (its index), and those stores go out faster without the
            // fetches ahead, which only took up the memory system's queues.
            if (s + 8 < numSectors) {
                __builtin_prefetch(sector[s + 8]);
            }
            if (!ownerOfEntry && s + 4 < numSectors) {
                hkpAgentNnEntry* const* ahead = sector[s + 4]->m_entries;
                for (int k = 0, m = entriesIn(s + 4); k < m; ++k) {
                    __builtin_prefetch(ahead[k], 1);
                }
            }
            if (!ownerOfEntry && s + 2 < numSectors) {
                hkpAgentNnEntry* const* ahead = sector[s + 2]->m_entries;
                for (int k = 0, m = entriesIn(s + 2); k < m; ++k) {
                    __builtin_prefetch(&entityOf(ahead[k]->m_collidable[0])->m_simulationIsland);
                }
            }
            hkpAgentNnEntry* const* entries = sector[s]->m_entries;
            const int m = s + 1 < numSectors ? PER_SECTOR : usedInLast / SLOT;
            if (ownerOfEntry) {
                // The entries whose owners the walk noted: the owner's group is compared with the
                // group being filled (no island read for each entry) and the last sector taken is
                // kept at hand; an entry with no owner, or a track without room, goes through the
                // general placing, after which the group is taken up again. The track fields of
                // the island that owns the first entry of the sector four ahead are asked for:
                // the entity stream has pushed those lines out since the reservations wrote them.
                const int* const owners = ownerOfEntry + s * PER_SECTOR;
                if (s + 4 < numSectors) {
                    const int ahead = owners[4 * PER_SECTOR];
                    if (ahead >= 0) {
                        __builtin_prefetch(&islandOf[group[ahead]]->m_agentTrack);
                    }
                }
                for (int k = 0; k < m; ++k) {
                    hkpAgentNnEntry* const entry = entries[k];
                    const int owner = owners[k];
                    const hkpAgentNnSlotCollidables& r = record[k];
                    if (__builtin_expect(owner < 0, 0)) {
                        place(entry, owner, r);
                        currentGroup = -1;
                        continue;
                    }
                    const int g = group[owner];
                    if (g != currentGroup) {
                        hkpAgentNnTrack* const t = &islandOf[g]->m_agentTrack;
                        if (t != current) {
                            writeBack();
                            takeUp(t);
                        }
                        currentGroup = g;
                        lastSector = numRecords % PER_SECTOR != 0 ? currentSectors[numRecords / PER_SECTOR] : nullptr;
                    }
                    const unsigned at = unsigned(numRecords);
                    if (__builtin_expect(int(at) >= room, 0)) {
                        place(entry, owner, r);
                        currentGroup = -1;
                        continue;
                    }
                    const unsigned j = at % PER_SECTOR;
                    if (j == 0) {
                        lastSector = static_cast<hkpAgentNnSector*>(
                            memory.allocateBlock(int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE));
                        if (!lastSector) {
                            hkArrayUtil::outOfMemory();
                        }
                        currentSectors[at / PER_SECTOR] = lastSector;
                    }
                    lastSector->m_entries[j] = entry;
                    entry->m_trackIndex = uint32_t(at);
                    hkpAgentNnSlotCollidables& to = currentRecords[at];
                    to.m_collidable[0] = r.m_collidable[0];
                    to.m_collidable[1] = r.m_collidable[1];
                    to.m_ownerIndex[0] = newGuess(r.m_ownerIndex[0]);
                    to.m_ownerIndex[1] = newGuess(r.m_ownerIndex[1]);
                    numRecords = int(at) + 1;
                }
            } else {
                for (int k = 0; k < m; ++k) {
                    place(entries[k], -1, record[k]);
                }
            }
            record += m;
            // A sector goes back once its entries are placed.
            memory.deallocateBlock(sector[s], int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE);
        }
        writeBack();
    }
    // 9.
    shrinkSectorList(track);
}

hkpAgentNnEntry* addAgent(hkpLinkedCollidable* a, hkpLinkedCollidable* b, hkpProcessCollisionInput& input)
{
    hkpEntity* ea = entityOf(a);
    hkpEntity* eb = entityOf(b);
    hkpWorld* world = ea->m_world;
    if (!ea->isFixed() && !eb->isFixed() && ea->m_simulationIsland != eb->m_simulationIsland) {
        mergeIslandsOfEntities(world, ea, eb);
    }
    hkpSimulationIsland* target = ea->m_simulationIsland;
    if (target->isFixedIsland()) {
        target = eb->m_simulationIsland;
    }
    const hkpCollisionDispatcher* d = input.getDispatcher();
    bool flipped = false;
    const int type = d->getAgent3Type(*a, *b, input, flipped);
    hkpContactMgrFactory* factory = d->getContactMgrFactory(ea->m_material.m_responseType, eb->m_material.m_responseType);
    if (flipped) {
        std::swap(a, b);
    }
    hkpContactMgr* mgr = factory ? factory->createContactMgr(*a, *b, input) : nullptr;
    hkpAgentNnEntry* entry = hkAgentNnMachine::createAgent(target->m_agentTrack, a, b, type, input, mgr);
    if (entry) {
        // the entities' places in the island, while they are at hand (a guess for the walks)
        hkpAgentNnSlotCollidables& r = target->m_agentTrack.m_slotCollidables[int(entry->m_trackIndex)];
        for (int side = 0; side < 2; ++side) {
            const hkpEntity* e = entityOf(r.m_collidable[side]);
            r.m_ownerIndex[side] =
                e->m_simulationIsland == target ? e->m_storageIndex : uint32_t(hkpAgentNnSlotCollidables::NO_OWNER_INDEX);
        }
    }
    return entry;
}

void removeAgent(hkpAgentNnEntry* entry)
{
    hkpEntity* ea = entityOf(entry->m_collidable[0]);
    hkpEntity* eb = entityOf(entry->m_collidable[1]);
    hkpSimulationIsland* ia = ea->m_simulationIsland;
    hkpSimulationIsland* ib = eb->m_simulationIsland;
    hkpSimulationIsland* target;
    if (ia == ib) {
        ia->m_splitCheckRequested = 1;
        target = ia;
    } else if (ea->isFixed()) {
        target = ib;
    } else if (eb->isFixed()) {
        target = ia;
    } else {
        target = findIslandOfAgent(entry, ia, ib);
        ia->m_splitCheckRequested = 1;
        ib->m_splitCheckRequested = 1;
    }
    hkpContactMgr* mgr = entry->m_contactMgr;
    hkpWorld* world = ea->m_world ? ea->m_world : eb->m_world;
    hkAgentNnMachine::destroyAgent(target->m_agentTrack, entry, world->m_collisionDispatcher, *target);
    if (mgr) {
        mgr->cleanup();
    }
}

void removeAgentAndToiEvents(hkpAgentNnEntry* entry)
{
    hkpEntity* ea = entityOf(entry->m_collidable[0]);
    hkpEntity* eb = entityOf(entry->m_collidable[1]);
    hkpWorld* world = ea->m_world ? ea->m_world : eb->m_world;
    if (world && world->m_simulation) {
        world->m_simulation->removeCollisionInformationForAgent(entry);
    }
    removeAgent(entry);
}

void* getAgentData(hkpAgentNnEntry* entry)
{
    return entry->getAgentData();
}

void invalidateAgentTimes(hkpEntity* entity, const hkpProcessCollisionInput& input)
{
    for (const auto& ce : entity->m_collidable.m_collisionEntries) {
        hkAgentNnMachine::invalidateTimEntry(ce.m_agentEntry, input);
    }
}

void updateAgentFilters(hkpEntity* entity, const hkpProcessCollisionInput& input)
{
    for (int i = 0; i < entity->m_collidable.m_collisionEntries.getSize(); ++i) {
        hkpAgentNnEntry* entry = entity->m_collidable.m_collisionEntries[i].m_agentEntry;
        hkpEntity* first = entityOf(entry->m_collidable[0]);
        hkpEntity* second = entityOf(entry->m_collidable[1]);
        hkpSimulationIsland* owner = first->isFixed() ? second->m_simulationIsland : first->m_simulationIsland;
        hkAgentNnMachine::updateFilter(entry, input, *owner);
    }
}

hkpSimulationIsland* findIslandOfAgent(hkpAgentNnEntry* entry, hkpSimulationIsland* a, hkpSimulationIsland* b)
{
    hkpSimulationIsland* fewer = a->m_agentTrack.m_sectors.getSize() <= b->m_agentTrack.m_sectors.getSize() ? a : b;
    hkpSimulationIsland* more = fewer == a ? b : a;
    const hkpAgentNnTrack& track = fewer->m_agentTrack;
    const int index = int(entry->m_trackIndex);
    return index < track.getNumEntries() && track.getEntry(index) == entry ? fewer : more;
}

hkpSimulationIsland* chooseIsland(hkpSimulationIsland* a, hkpSimulationIsland* b)
{
    return (a->isFixedIsland() && !b->isFixedIsland()) ? b : a;
}

hkpSimulationIsland* islandOfAgentBetween(hkpEntity* a, hkpEntity* b)
{
    hkpAgentNnEntry* e = hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable);
    return e ? islandOfEntry(e) : nullptr;
}

void warpAgentTrackTime(hkpSimulationIsland* island, float oldTime, float newTime,
                        const hkpProcessCollisionInput& input)
{
    hkpAgentNnTrack& track = island->m_agentTrack;
    const int n = track.getNumEntries();
    for (int i = 0; i < n; ++i) {
        hkAgentNnMachine::shiftTime(track.getEntry(i), oldTime, newTime, input);
    }
}

void moveAgentEntry(hkpSimulationIsland* from, hkpAgentNnEntry* entry, hkpSimulationIsland* to)
{
    moveAgentEntry(from->m_agentTrack, entry, to->m_agentTrack);
}

void moveAgentEntry(hkpAgentNnTrack& src, hkpAgentNnEntry* entry, hkpAgentNnTrack& to)
{
    if (&src == &to) {
        return; // already at its place
    }
    if (hkAgentNnMachine::removeEntryFromTrack(src, entry)) {
        constexpr uint32_t none = hkpAgentNnSlotCollidables::NO_OWNER_INDEX;
        appendEntryTo(to, entry, {{entry->m_collidable[0], entry->m_collidable[1]}, {none, none}}, nullptr);
    }
}

} // namespace hkpWorldOps
