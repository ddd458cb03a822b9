// The world's collision-filter updates, closest-point and penetration queries, broadphase shift,
// small settings and the memory-statistics walk.
#include <algorithm>

#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldMaintenanceMgr.h"

namespace {

// The cast is unchecked, so the collidable must belong to an entity. Agent entries qualify,
// because in this file only pairs whose other handle is tagged as an entity are passed on to get
// agents.
hkpEntity* entityOf(const hkpCollidable* c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c));
}

// The filter object is used through more than one interface. The cast picks the one that judges
// two whole collidables, while setCollisionFilter hands the shape-collection interface to the
// collision input.
bool collides(const hkpCollisionFilter* filter, const hkpCollidable& a, const hkpCollidable& b)
{
    return static_cast<const hkpCollidableCollidableFilter*>(filter)->isCollisionEnabled(a, b);
}

// Broad-phase pairs carry the plain handle; the type tag sits in the typed handle derived from it,
// hence the cast.
bool isPhantomHandle(const hkpBroadPhaseHandle* h)
{
    return static_cast<const hkpTypedBroadPhaseHandle*>(h)->m_type == hkpWorldObject::BROAD_PHASE_PHANTOM;
}

// Unchecked as well: test the handle's type for BROAD_PHASE_PHANTOM before calling this.
hkpPhantom* phantomOf(const hkpCollidable* c)
{
    return static_cast<hkpPhantom*>(hkpWorldObject::fromCollidable(c));
}

// Brings one phantom's overlap with a collidable in line with the filter; when the collidable is
// a phantom's, its overlap with the first phantom follows too.
void updatePhantomOverlap(const hkpCollisionFilter* filter, hkpPhantom* phantom, hkpCollidable* collidable)
{
    const hkpCollidable* own = phantom->getCollidable();
    // The filter is asked once and the answer is applied to both sides, so two overlapping
    // phantoms cannot end up with opposite verdicts.
    const bool collide = collides(filter, *own, *collidable);
    const bool listed = phantom->hasOverlap(collidable);
    // Acts only on a mismatch between verdict and list. An allowed collidable that is already
    // listed is not added twice, and a rejected one that was never listed is not removed.
    if (collide && !listed) {
        phantom->addOverlap(collidable);
    } else if (!collide && listed) {
        phantom->removeOverlap(collidable);
    }
    // Two phantoms each keep their own overlap list, so the second list is compared and corrected
    // separately; it may disagree with the verdict even when the first did not.
    if (collidable->m_broadPhaseHandle.m_type == hkpWorldObject::BROAD_PHASE_PHANTOM) {
        hkpPhantom* other = phantomOf(collidable);
        const bool otherListed = other->hasOverlap(own);
        if (collide && !otherListed) {
            other->addOverlap(own);
        } else if (!collide && otherListed) {
            other->removeOverlap(own);
        }
    }
}

// Whether the pair's filter and quality types still let an agent live.
bool agentAllowed(const hkpWorld* world, const hkpAgentNnEntry* entry)
{
    const hkpLinkedCollidable& a = *entry->m_collidable[0];
    const hkpLinkedCollidable& b = *entry->m_collidable[1];
    // Both tests must pass. Quality index 0 means the pair gets no agent, so a pair the filter
    // accepts is still refused when its two quality types map to 0.
    return collides(world->m_collisionFilter, a, b) &&
           world->m_collisionDispatcher->getCollisionQualityIndex(a.getQualityType(), b.getQualityType()) != 0;
}

// The island an agent's constraint work belongs to: its first body's, or the second's when the
// first is fixed.
hkpSimulationIsland* ownerIslandOf(const hkpAgentNnEntry* entry)
{
    hkpEntity* first = entityOf(entry->m_collidable[0]);
    return first->isFixed() ? entityOf(entry->m_collidable[1])->m_simulationIsland : first->m_simulationIsland;
}

// Reports the array's own block in bytes: three 4-byte elements in an array with room for eight
// give 12 used and 32 allocated. Objects that the elements point to are not counted here; the
// caller reports them as children.
template <class T> void addArray(hkStatisticsCollector* c, const char* name, const hkArray<T>& a)
{
    const int used = a.getSize() * int(sizeof(T));
    const int allocated = a.getCapacity() * int(sizeof(T));
    c->addChunk(name, hkStatisticsCollector::MEMORY_RUNTIME, a.begin(), used, allocated);
}

// Hands `visit` every other collidable with a shape whose broad-phase box meets the queried one's
// (grown by the input's tolerance, less half the world's own) and that the filter lets meet it,
// until `visit` answers that it is done. Timed as broad phase, then narrow phase, under `timerList`.
template <class Visit>
void forEachNearbyCollidable(const hkpWorld& world, const char* timerList, const hkpCollidable* collidable,
                             const hkpCollisionAgentInput& input, Visit visit)
{
    // Leaves before the timer list is opened, so timerListBegin and timerListEnd stay paired.
    if (!collidable->m_shape || !world.m_broadPhase) {
        return;
    }
    hkMonitorStream::timerListBegin(timerList, "Stbroadphase");
    // m_motion is read as a transform, so a collidable passed to these queries must have it
    // pointing at one.
    const hkTransform& t = *static_cast<const hkTransform*>(collidable->m_motion);
    hkAabb box;
    // With an input tolerance of 0.1 and a world tolerance of 0.1 the box grows by 0.05. The
    // amount turns negative when the input's tolerance is under half the world's: 0.02 against 0.1
    // gives -0.03.
    collidable->m_shape->getAabb(t, input.m_tolerance - 0.5f * world.m_collisionInput->m_tolerance, box);
    hkArray<hkpBroadPhasePair> hits;
    hits.reserve(128);
    world.m_broadPhase->queryAabb(box, hits);
    hkMonitorStream::timerSplit("Stnarrowphase");
    for (const hkpBroadPhasePair& p : hits) {
        // A box query has no querying object, so the hit is read from m_b alone. The
        // object-overlap queries further down must check both sides of a pair.
        const hkpCollidable* other = hkpTypedBroadPhaseDispatcher::getCollidable(p.m_b);
        // The queried collidable may itself be in the broad phase and then finds itself. The shape
        // test has to come before `visit`, since the visitors read the other shape's type without
        // checking it.
        if (other == collidable || !other->m_shape || !collides(world.m_collisionFilter, *collidable, *other)) {
            continue;
        }
        // Breaks rather than returns, so that the timer list is still closed below.
        if (visit(*other)) {
            break;
        }
    }
    hkMonitorStream::timerListEnd("lt");
}

} // namespace

// Swaps the filter and keeps m_collisionFilter non-null, which the filter tests in this file rely
// on because they dereference it unchecked. The new filter gains its reference before the old one
// loses its own, so setting the current filter again does not destroy it.
void hkpWorld::setCollisionFilter(hkpCollisionFilter* filter, bool updateFromWorld, int worldMode, int collectionMode)
{
    if (filter) {
        filter->addReference();
    } else {
        // No addReference here: the world takes over the reference the new object is created with.
        filter = hkCreateObject<hkpNullCollisionFilter>();
    }
    if (m_collisionFilter) {
        m_collisionFilter->removeReference();
    }
    m_collisionFilter = filter;
    // The collision input holds its own pointer to the filter and has to follow each change, or
    // narrow-phase code would go on using the released one.
    m_collisionInput->m_filter = static_cast<const hkpShapeCollectionFilter*>(m_collisionFilter);
    // Without this pass, existing agents and phantom overlaps keep the verdicts of the previous
    // filter until something else updates them.
    if (updateFromWorld) {
        updateCollisionFilterOnWorld(worldMode, collectionMode);
    }
}

// Works in a fixed order: correct phantom overlaps, find overlapping entity pairs without an
// agent, drop agents that are no longer allowed, then create agents for the pairs found. The pair
// search runs only for a full check; other modes can remove agents but not add them.
void hkpWorld::updateCollisionFilterOnEntity(hkpEntity* entity, int mode, int collectionMode)
{
    // Under the lock the request is queued with its arguments instead of being run. Both modes are
    // narrowed to one byte, so their values must fit in 0 to 255.
    if (areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::UPDATE_FILTER_ENTITY, entity);
        op.m_byte0 = uint8_t(mode);
        op.m_byte1 = uint8_t(collectionMode);
        queueOperation(op);
        return;
    }
    if (entity->getWorld() != this) {
        return;
    }
    hkMonitorStream::timerListBegin("LtUpdateFilterOnEntity", "Stinit");
    // Held while the entry list is walked, so that an operation which tests the lock is queued
    // instead of changing the list midway.
    lockCriticalOperations();
    hkpLinkedCollidable& collidable = entity->m_collidable;
    hkArray<hkpBroadPhasePair> pairs;
    const bool fullCheck = mode == hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK;
    if (fullCheck && m_broadPhase && entity->getShape()) {
        hkMonitorStream::timerSplit("Stbroadphase");
        pairs.reserve(128);
        m_broadPhase->queryObjectOverlaps(&collidable.m_broadPhaseHandle, pairs);
        hkMonitorStream::timerSplit("Stphantom");
        for (const hkpBroadPhasePair& p : pairs) {
            // The entity can be on either side of a pair, so the partner is whichever handle is
            // not its own.
            const hkpBroadPhaseHandle* other = p.m_a == &collidable.m_broadPhaseHandle ? p.m_b : p.m_a;
            if (isPhantomHandle(other)) {
                updatePhantomOverlap(m_collisionFilter, phantomOf(hkpTypedBroadPhaseDispatcher::getCollidable(other)),
                                     &collidable);
            }
        }
        // What remains: overlapping pairs without an agent.
        hkArray<hkpBroadPhasePair> existing;
        existing.reserve(128);
        // Rebuilds the pairs that already have an agent from the entity's collision entries. If
        // the overlaps are A, B and C and agents exist for A and B, only C is left after the
        // duplicates are removed.
        for (const auto& e : collidable.m_collisionEntries) {
            existing.pushBack({&collidable.m_broadPhaseHandle, &e.m_partner->m_broadPhaseHandle});
        }
        hkpTypedBroadPhaseDispatcher::removeDuplicates(pairs, existing);
        // Phantoms and border plates were brought in line above; only entity pairs get agents.
        for (int i = pairs.getSize() - 1; i >= 0; --i) {
            const hkpBroadPhaseHandle* other =
                pairs[i].m_a == &collidable.m_broadPhaseHandle ? pairs[i].m_b : pairs[i].m_a;
            if (static_cast<const hkpTypedBroadPhaseHandle*>(other)->m_type != hkpWorldObject::BROAD_PHASE_ENTITY) {
                pairs.removeAt(i);
            }
        }
    }

    hkMonitorStream::timerSplit("StcheckAgts");
    for (int i = 0; i < collidable.m_collisionEntries.getSize();) {
        hkpAgentNnEntry* entry = collidable.m_collisionEntries[i].m_agentEntry;
        if (!agentAllowed(this, entry)) {
            // Losing an agent can cut the link that held an island together, so the island is
            // marked for a later split check instead of being split here.
            if (hkpSimulationIsland* island = entity->m_simulationIsland) {
                island->m_splitCheckRequested = 1;
            }
            hkpWorldOps::removeAgentAndToiEvents(entry);
            continue; // the entries were compacted: the same index holds the next one
        }
        if (collectionMode == hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS) {
            // Surviving agents may hold results for child shapes that the filter now judges
            // differently. This is done only on request, and never for an agent that has just been
            // removed.
            hkAgentNnMachine::updateFilter(entry, *m_collisionInput, *ownerIslandOf(entry));
        }
        ++i;
    }

    // The pairs were compared with the agents present before the loop above, so one whose agent
    // was just removed is not in the list and is not added back. These pairs have not been tested
    // against the filter yet, which is why it is passed along.
    if (fullCheck && pairs.getSize() > 0) {
        hkMonitorStream::timerSplit("StaddAgts");
        m_broadPhaseDispatcher->addPairs(pairs.begin(), pairs.getSize(),
                                         static_cast<const hkpCollidableCollidableFilter*>(m_collisionFilter));
    }
    unlockCriticalOperations();
    hkMonitorStream::timerListEnd("lt");
}

// Re-tests each collidable overlapping the phantom in the broad phase and corrects the overlap
// lists through updatePhantomOverlap. While critical operations are locked it queues itself, with
// the collection mode in the first byte because there is no other mode to store.
void hkpWorld::updateCollisionFilterOnPhantom(hkpPhantom* phantom, int collectionMode)
{
    if (areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::UPDATE_FILTER_PHANTOM, phantom);
        op.m_byte0 = uint8_t(collectionMode);
        queueOperation(op);
        return;
    }
    if (phantom->getWorld() != this || !m_broadPhase) {
        return;
    }
    lockCriticalOperations();
    hkMonitorStream::timerListBegin("LtUpdateFilterOnPhantom", "Stbroadphase");
    hkpCollidable* own = phantom->getCollidableRw();
    hkArray<hkpBroadPhasePair> pairs;
    // Only a starting capacity; the maximum keeps it at one or more when halving gives 0, as it
    // does for an update size of 1.
    pairs.reserve(std::max(1, m_broadPhaseUpdateSize / 2));
    m_broadPhase->queryObjectOverlaps(&own->m_broadPhaseHandle, pairs);
    hkMonitorStream::timerSplit("StUpdateOverlaps");
    for (const hkpBroadPhasePair& p : pairs) {
        const hkpBroadPhaseHandle* other = p.m_a == &own->m_broadPhaseHandle ? p.m_b : p.m_a;
        hkpCollidable* c = hkpTypedBroadPhaseDispatcher::getCollidable(other);
        if (c != own) {
            updatePhantomOverlap(m_collisionFilter, phantom, c);
        }
    }
    // Comes after the overlap pass, so the shape-level refresh works on a list that already
    // matches the filter.
    if (collectionMode == hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS) {
        hkMonitorStream::timerSplit("StcollectionFilter");
        phantom->refreshShapeCollectionFilter();
    }
    unlockCriticalOperations();
    hkMonitorStream::timerListEnd("lt");
}

// Has two strategies. The entity-entity mode only walks the agent tracks and removes or refreshes
// agents, leaving phantoms alone and adding no pairs. Any other mode runs the full check on the
// entities of the active and inactive islands and then updates the phantoms.
void hkpWorld::updateCollisionFilterOnWorld(int mode, int collectionMode)
{
    if (areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::UPDATE_FILTER_WORLD, nullptr);
        op.m_byte0 = uint8_t(mode);
        op.m_byte1 = uint8_t(collectionMode);
        queueOperation(op);
        return;
    }
    // The nested updates lock and unlock many times. This flag holds queued operations back until
    // the whole walk is over, so they cannot change the island and phantom lists in between.
    m_blockExecutingPendingOperations = true;
    hkMonitorStream::timerBegin("TtUpdateFilterOnWorld");
    const hkArray<hkpSimulationIsland*>* lists[2] = {&m_activeSimulationIslands, &m_inactiveSimulationIslands};
    if (mode == hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY) {
        // This branch holds the lock throughout because it walks the tracks directly. The other
        // branch must not: updateCollisionFilterOnEntity and updateCollisionFilterOnPhantom would
        // see the lock and queue themselves instead of running.
        lockCriticalOperations();
        for (const hkArray<hkpSimulationIsland*>* list : lists) {
            for (hkpSimulationIsland* island : *list) {
                hkInplaceArray<hkpAgentNnEntry*, 32> rejected;
                const hkpAgentNnTrack& track = island->m_agentTrack;
                // The count can be read once because the loop only collects rejected entries;
                // removal waits until it has finished.
                const int n = track.getNumEntries();
                for (int i = 0; i < n; ++i) {
                    hkpAgentNnEntry* entry = track.getEntry(i);
                    if (!agentAllowed(this, entry)) {
                        rejected.pushBack(entry);
                        island->m_splitCheckRequested = 1;
                    } else if (collectionMode == hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS) {
                        hkAgentNnMachine::updateFilter(entry, *m_collisionInput, *ownerIslandOf(entry));
                    }
                }
                // The last collected first: removing an entry moves the track's last one into
                // its slot, which never holds an earlier collected entry.
                for (int i = rejected.getSize() - 1; i >= 0; --i) {
                    // With five entries and numbers 1 and 4 rejected, 4 goes first and nothing
                    // moves, then entry 3 moves into slot 1. In the opposite order entry 4 would
                    // move into slot 1 and its collected pointer would be stale.
                    hkpWorldOps::removeAgentAndToiEvents(rejected[i]);
                }
            }
        }
        unlockCriticalOperations();
    } else {
        for (const hkArray<hkpSimulationIsland*>* list : lists) {
            // The update may split nothing here (splits wait for the maintenance pass), but copy
            // the entity lists all the same: filter updates may run listeners.
            hkArray<hkpSimulationIsland*> islands;
            for (hkpSimulationIsland* island : *list) {
                islands.pushBack(island);
            }
            for (hkpSimulationIsland* island : islands) {
                hkArray<hkpEntity*> entities;
                for (hkpEntity* e : island->m_entities) {
                    entities.pushBack(e);
                }
                for (hkpEntity* e : entities) {
                    // The full check is passed whatever `mode` was, since this branch is also
                    // meant to find pairs that the filter newly allows.
                    updateCollisionFilterOnEntity(e, hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK, collectionMode);
                }
            }
        }
        // Copied for the same reason as the entity lists: an overlap callback could add or remove
        // phantoms during the loop.
        hkArray<hkpPhantom*> phantoms;
        for (hkpPhantom* p : m_phantoms) {
            phantoms.pushBack(p);
        }
        for (hkpPhantom* p : phantoms) {
            updateCollisionFilterOnPhantom(p, collectionMode);
        }
    }
    m_blockExecutingPendingOperations = false;
    // Runs what was queued during the pass, but only when no caller still holds the lock;
    // otherwise the operations stay queued.
    if (m_criticalOperationsLockCount == 0 && m_pendingOperationsCount > 0) {
        executePendingOperations();
    }
    hkMonitorStream::timerEnd("Et");
}

// Feeds the collector from each nearby body. The function comes from the input's dispatcher,
// chosen by the two shape types in the order queried, other; the pair filter comes from the world.
// A type pair without a registered function is skipped.
void hkpWorld::getClosestPoints(const hkpCollidable* collidable, const hkpCollisionAgentInput& input,
                                hkpCdPointCollector& collector) const
{
    const hkpCollisionDispatcher* d = input.getDispatcher();
    forEachNearbyCollidable(*this, "LthkpWorld::getClosestPoints", collidable, input,
                            [&](const hkpCollidable& other) {
                                if (hkpCollisionAgent::GetClosestPointsFunc f = d->getGetClosestPointsFunc(
                                        collidable->m_shape->getType(), other.m_shape->getType())) {
                                    f(*collidable, other, input, collector);
                                }
                                // Never ends the walk early, since a later body may still have a
                                // closer point.
                                return false;
                            });
}

void hkpWorld::getPenetrations(const hkpCollidable* collidable, const hkpCollisionAgentInput& input,
                               hkpCdBodyPairCollector& collector) const
{
    const hkpCollisionDispatcher* d = input.getDispatcher();
    forEachNearbyCollidable(*this, "LthkpWorld::getPenetrations", collidable, input,
                            [&](const hkpCollidable& other) {
                                if (hkpCollisionAgent::GetPenetrationsFunc f = d->getGetPenetrationsFunc(
                                        collidable->m_shape->getType(), other.m_shape->getType())) {
                                    f(*collidable, other, input, collector);
                                }
                                // Read after each body, so the walk stops as soon as the collector
                                // is satisfied. A collector passed in with the flag already set
                                // still has its first accepted body processed.
                                return collector.m_earlyOut;
                            });
}

// Mode 0 moves the objects inside the broad phase; any other value moves the broad phase's world.
// The caller should go by effectiveShift, the amount really applied, which is zero when there is
// no broad phase.
void hkpWorld::shiftBroadPhase(const hkVector4& shift, hkVector4& effectiveShift, int mode)
{
    if (!m_broadPhase) {
        effectiveShift.setZero4();
        return;
    }
    hkArray<uintptr_t> clamped;
    hkArray<hkpBroadPhasePair> newPairs;
    if (mode == 0) {
        m_broadPhase->shiftObjects(shift, effectiveShift, clamped, newPairs);
    } else {
        m_broadPhase->shiftWorld(shift, effectiveShift, clamped, newPairs);
    }
    // The collision input caches these offsets for 32-bit boxes. They are read back after either
    // kind of shift so that boxes built from them keep matching the broad phase.
    m_broadPhase->get32BitOffsets(m_collisionInput->m_aabb32Info.m_bitOffsetLow,
                                  m_collisionInput->m_aabb32Info.m_bitOffsetHigh);
}

// Null clears the border. The member already holds the new border when the old one detaches, and
// the old one is detached before its reference is dropped, because that may be the last one.
void hkpWorld::setBroadPhaseBorder(hkpBroadPhaseBorder* border)
{
    if (border) {
        border->addReference();
    }
    hkpBroadPhaseBorder* old = m_broadPhaseBorder;
    m_broadPhaseBorder = border;
    if (old) {
        old->detachFromWorld();
        old->removeReference();
    }
}

// Null removes the watchdog. Adding the new reference before releasing the old one lets the same
// object be set again without being destroyed.
void hkpWorld::setMemoryWatchDog(hkWorldMemoryAvailableWatchDog* watchDog)
{
    if (watchDog) {
        watchDog->addReference();
    }
    if (m_memoryWatchDog) {
        m_memoryWatchDog->removeReference();
    }
    m_memoryWatchDog = watchDog;
}

// Reports child objects through addChildObject, so that they can describe their own memory, and
// plain blocks as chunks with a used and an allocated size. Each pushDir needs its popDir and
// beginObject its endObject, or later entries land under the wrong heading.
void hkpWorld::calcContentStatistics(hkStatisticsCollector* c) const
{
    const uint32_t instance = hkStatisticsCollector::MEMORY_INSTANCE;
    c->beginObject("hkpWorld", instance, this);
    addArray(c, "activeIslands", m_activeSimulationIslands);
    for (int i = m_activeSimulationIslands.getSize() - 1; i >= 0; --i) {
        c->addChildObject("Active", instance, m_activeSimulationIslands[i]);
    }
    addArray(c, "inactiveIslands", m_inactiveSimulationIslands);
    for (int i = m_inactiveSimulationIslands.getSize() - 1; i >= 0; --i) {
        c->addChildObject("Inactive", instance, m_inactiveSimulationIslands[i]);
    }
    c->addChildObject("Fixed", instance, m_fixedIsland);
    addArray(c, "PhantomPtrs", m_phantoms);
    for (hkpPhantom* p : m_phantoms) {
        c->addChildObject("Phantoms", instance, p);
    }
    const uint32_t engine = hkStatisticsCollector::MEMORY_ENGINE;
    // Sizes written as numbers are byte counts kept by hand, not taken from sizeof, so they do not
    // follow a change to the type.
    c->addChunk("modifyConstraintCriticalSection", engine, m_modifyConstraintCriticalSection, 48, 48);
    c->addChunk("worldLock", engine, m_worldLock, 48, 48);
    c->addChunk("islandDirtyListCriticalSection", engine, m_islandDirtyListCriticalSection, 48, 48);
    c->addChunk("propertyMasterLock", engine, m_propertyMasterLock, 48, 48);
    c->addChunk("multithreadedSimulationJobData", engine, m_multithreadedSimulationJobData, 20, 20);
    // The queue may be null, so its record array is read only inside this check.
    if (m_pendingOperations) {
        c->addChunk("pendingOperationQueues", engine, m_pendingOperations, 16, 16);
        const hkArray<hkpWorldOperation>& records = m_pendingOperations->m_records;
        // Counts 20 bytes per record: five records in an array with room for eight give 100 used
        // and 160 allocated.
        c->addChunk("pendingOperationQueuesArray", engine, records.begin(), records.getSize() * 20,
                    records.getCapacity() * 20);
    }
    c->pushDir("Internal");
    c->addChildObject("Simulation", instance, m_simulation);
    addArray(c, "DirtyIslPtr", m_dirtySimulationIslands);
    c->addChildObject("MaintnceMgr", instance, m_maintenanceMgr);
    c->addChunk("OpQueue", engine, m_pendingOperations, 80, 80);
    c->pushDir("OpQueue");
    if (m_pendingOperations) {
        const hkArray<hkpWorldOperation>& records = m_pendingOperations->m_records;
        c->addChunk("Operations", engine, records.begin(), records.getSize() * 20, records.getCapacity() * 20);
    }
    c->popDir();
    c->addChildObject("broadPhaseBorder", instance, m_broadPhaseBorder);
    c->pushDir("Collide");
    c->addChildObject("Broadphase", instance, m_broadPhase);
    c->addChunk("BpDispatch", engine, m_broadPhaseDispatcher, 268, 268);
    c->addChunk("BpDispatch", engine, m_entityEntityBroadPhaseListener, 16, 16);
    c->addChunk("BpDispatch", engine, m_phantomBroadPhaseListener, 12, 12);
    c->addChunk("BpDispatch", engine, m_broadPhaseBorderListener, 12, 12);
    c->addChunk("CollInput", engine, m_collisionInput, 112, 112);
    // Reads through m_collisionInput, so the world must have its collision input before statistics
    // are gathered.
    c->addChunk("collisionAgentConfig", engine, m_collisionInput->m_config, 16, 16);
    c->addChildObject("Filter", instance, m_collisionFilter);
    c->addChildObject("convexListFilter", instance, m_convexListFilter);
    c->addChildObject("Dispatcher", instance, m_collisionDispatcher);
    c->popDir(); // Collide
    c->popDir(); // Internal
    c->pushDir("Listeners");
    addArray(c, "EntLisPtr", m_entityListeners);
    addArray(c, "PhantLisPtr", m_phantomListeners);
    addArray(c, "ConstrLisPtr", m_constraintListeners);
    addArray(c, "WldDelLisPtr", m_worldDeletionListeners);
    addArray(c, "IslActLisPtr", m_islandActivationListeners);
    addArray(c, "PstSimLisPtr", m_worldPostSimulationListeners);
    addArray(c, "PstIntLisPtr", m_worldPostIntegrateListeners);
    addArray(c, "PstColLisPtr", m_worldPostCollideListeners);
    addArray(c, "PstIntLisPtr", m_islandPostIntegrateListeners);
    addArray(c, "CollLisPtr", m_collisionListeners);
    c->popDir();
    c->endObject();
}
