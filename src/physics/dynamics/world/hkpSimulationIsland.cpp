#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

#include "physics/base/container/hkUnionFind.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/entity/hkpEntity.h"

hkpSimulationIsland::hkpSimulationIsland(hkpWorld* world)
    : m_world(world), m_numConstraints(0), m_storageIndex(NO_INDEX), m_dirtyListIndex(NO_INDEX),
      m_splitCheckFrameCounter(0), m_splitCheckRequested(0), m_isSparse(0), m_actionListCleanupNeeded(0),
      m_isInActiveIslandsArray(1), m_activeMark(1), m_timeSinceLastHighFrequencyCheck(0.0f),
      m_timeSinceLastLowFrequencyCheck(0.0f), m_timeOfDeactivation(-10.0f)
{
    m_multiThreadCheck.m_threadId = hkMultiThreadCheck::DISABLED;
    m_multiThreadCheck.m_markCount = 0;
}

hkpSimulationIsland::~hkpSimulationIsland() = default;

void hkpSimulationIsland::addEntity(hkpEntity* entity)
{
    entity->m_simulationIsland = this;
    entity->m_storageIndex = uint16_t(m_entities.getSize());
    m_entities.pushBack(entity);
}

namespace {
// Where an island's entity list holds the entity, looked for among the indexes whose low 16 bits
// are its stored index; -1 when the list does not hold it.
inline int ListedIndex(const hkpEntity* const* entities, int count, const hkpEntity* entity)
{
    for (int i = entity->m_storageIndex; i < count; i += 0x10000) {
        if (entities[i] == entity) {
            return i;
        }
    }
    return -1;
}
} // namespace

int hkpSimulationIsland::getEntityIndex(const hkpEntity* entity) const
{
    if (entity->m_simulationIsland != this) {
        return -1;
    }
    return ListedIndex(m_entities.begin(), m_entities.getSize(), entity);
}

void hkpSimulationIsland::removeEntity(hkpEntity* entity)
{
    const int i = getEntityIndex(entity);
    if (i < 0) {
        hkpReportNotRegistered("Island removeEntity: the entity is not in this island");
        return;
    }
    m_entities.removeAt(i);
    if (i < m_entities.getSize()) {
        m_entities[i]->m_storageIndex = uint16_t(i);
    }
    entity->m_simulationIsland = nullptr;
    entity->m_storageIndex = 0xFFFF;
    m_splitCheckRequested = 1;
}

void hkpSimulationIsland::addAction(hkpAction* action)
{
    m_actions.pushBack(action);
    action->setSimulationIsland(this);
}

void hkpSimulationIsland::removeAction(hkpAction* action)
{
    const int i = m_actions.indexOf(action);
    if (i < 0) {
        hkpReportNotRegistered("Island removeAction: the action is not in this island");
        return;
    }
    m_actions[i] = nullptr;
    action->setSimulationIsland(nullptr);
    m_splitCheckRequested = 1;
    m_actionListCleanupNeeded = 1;
}

void hkpSimulationIsland::addConstraintToOwner(hkpConstraintInstance* constraint)
{
    hkpWorld* world = constraint->m_entities[0] ? constraint->m_entities[0]->m_world : m_world;
    hkpWorldOps::addConstraintToIsland(world ? world : m_world, constraint);
}

void hkpSimulationIsland::removeConstraintFromOwner(hkpConstraintInstance* constraint)
{
    hkpWorldOps::removeConstraintFromIsland(m_world, constraint);
}

void hkpSimulationIsland::addCallbackRequest(hkpConstraintInstance* constraint, uint8_t request)
{
    if (constraint->m_internal) {
        constraint->m_internal->m_callbackRequest |= request;
    }
}

void hkpSimulationIsland::mergeConstraintInfo(const hkpSimulationIsland& other)
{
    if (other.m_constraintInfo.m_maxSizeOfSchema > m_constraintInfo.m_maxSizeOfSchema) {
        m_constraintInfo.m_maxSizeOfSchema = other.m_constraintInfo.m_maxSizeOfSchema;
    }
    m_constraintInfo.m_sizeOfSchemas += other.m_constraintInfo.m_sizeOfSchemas;
    m_constraintInfo.m_numSolverResults += other.m_constraintInfo.m_numSolverResults;
    m_constraintInfo.m_numSolverElemTemps += other.m_constraintInfo.m_numSolverElemTemps;
}

void hkpSimulationIsland::addConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info)
{
    hkpConstraintInternal* internal = constraint->m_internal;
    if (!internal) {
        return;
    }
    int m = m_constraintInfo.m_maxSizeOfSchema;
    if (info.m_maxSizeOfSchema > m) m = info.m_maxSizeOfSchema;
    if (info.m_sizeOfSchemas > m) m = info.m_sizeOfSchemas;
    m_constraintInfo.m_maxSizeOfSchema = m;
    m_constraintInfo.m_sizeOfSchemas += info.m_sizeOfSchemas;
    m_constraintInfo.m_numSolverResults += info.m_numSolverResults;
    m_constraintInfo.m_numSolverElemTemps += info.m_numSolverElemTemps;
    internal->m_sizeOfSchemas = uint16_t(internal->m_sizeOfSchemas + info.m_sizeOfSchemas);
    internal->m_numSolverResults = uint16_t(internal->m_numSolverResults + info.m_numSolverResults);
    internal->m_numSolverElemTemps = uint16_t(internal->m_numSolverElemTemps + info.m_numSolverElemTemps);
    if (internal->m_sizeOfSchemas > m_constraintInfo.m_maxSizeOfSchema) {
        m_constraintInfo.m_maxSizeOfSchema = internal->m_sizeOfSchemas;
    }
}

void hkpSimulationIsland::subtractConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info)
{
    hkpConstraintInternal* internal = constraint->m_internal;
    if (!internal) {
        return;
    }
    m_constraintInfo.m_sizeOfSchemas -= info.m_sizeOfSchemas;
    m_constraintInfo.m_numSolverResults -= info.m_numSolverResults;
    m_constraintInfo.m_numSolverElemTemps -= info.m_numSolverElemTemps;
    internal->m_sizeOfSchemas = uint16_t(internal->m_sizeOfSchemas - info.m_sizeOfSchemas);
    internal->m_numSolverResults = uint16_t(internal->m_numSolverResults - info.m_numSolverResults);
    internal->m_numSolverElemTemps = uint16_t(internal->m_numSolverElemTemps - info.m_numSolverElemTemps);
}

bool hkpSimulationIsland::isFullyConnected(hkUnionFind& uf, const int* parents, int* ownerOfEntry)
{
    const int n = m_entities.getSize();
    if (n <= 1) {
        return true;
    }
    auto unite = [&](int a, int b) {
        uf.addEdge(a, b);
        return parents[0] == -n;
    };
    auto entityOf = [](const hkpLinkedCollidable* c) {
        return static_cast<const hkpEntity*>(hkpWorldObject::fromOwnCollidable(c));
    };
    // A partner is in this island exactly when this island lists it at its index (an entity is
    // listed by one island only), so neither its owner offset nor its island field is read.
    auto indexOf = [&](const hkpEntity* e) { return ListedIndex(m_entities.begin(), n, e); };
    if (m_numConstraints == 0) {
        // No entity of this island masters a constraint, so its agents are the only pairs, and
        // its agent track holds each of them once (an agent between two of its entities lives
        // in its track). The track's records of its slots' collidables are read in slot order
        // (a stream the processor fetches ahead by itself), each with a guess at both entities'
        // indexes here: a guess the entity list confirms spares the entity's own index line.
        // Each record's guesses are checked once, sixteen records ahead of its turn: a guess
        // the list does not confirm becomes none there, and its entity's index line is asked
        // for, to mend the guess at the record's turn. So at its turn a guess in range is a
        // confirmed one (nothing the walk writes before then changes the entity list or a later
        // record). The entity list is held in a local (the union-find writes ints, which could
        // otherwise be the list's size, so its fields would be read again after each join).
        hkpAgentNnSlotCollidables* const records = m_agentTrack.m_slotCollidables.begin();
        const int numEntries = m_agentTrack.m_slotCollidables.getSize();
        const hkpEntity* const* const entities = m_entities.begin();
        constexpr int AHEAD = 16;
        constexpr uint32_t NONE = hkpAgentNnSlotCollidables::NO_OWNER_INDEX;
        auto check = [&](hkpAgentNnSlotCollidables& r) {
            for (int side = 0; side < 2; ++side) {
                const hkpEntity* e = entityOf(r.m_collidable[side]);
                const uint32_t guess = r.m_ownerIndex[side];
                if (__builtin_expect(!(guess < uint32_t(n) && entities[guess] == e), 0)) {
                    r.m_ownerIndex[side] = NONE;
                    __builtin_prefetch(&e->m_storageIndex);
                }
            }
        };
        // The entity's index here (-1 when it is not listed here); a guess that is none is mended.
        auto guessedIndex = [&](uint32_t& guess, const hkpEntity* e) {
            if (__builtin_expect(guess < uint32_t(n), 1)) {
                return int(guess);
            }
            const int i = ListedIndex(entities, n, e);
            guess = i >= 0 ? uint32_t(i) : NONE;
            return i;
        };
        for (int j = 0; j < AHEAD && j < numEntries; ++j) {
            check(records[j]);
        }
        // The joins keep the last one's root and size at hand: the records of a chain follow
        // each other, each sharing an entity with the one before.
        hkUnionFind::Joiner joiner(uf);
        // Record i's turn; true when the island is found fully connected there.
        auto turn = [&](int i) __attribute__((always_inline)) {
            hkpAgentNnSlotCollidables& r = records[i];
            const int a = guessedIndex(r.m_ownerIndex[0], entityOf(r.m_collidable[0]));
            const int b = guessedIndex(r.m_ownerIndex[1], entityOf(r.m_collidable[1]));
            if (ownerOfEntry) {
                // The entity whose island the entry follows in a split: its first, or its second
                // when the first is fixed.
                ownerOfEntry[i] = a >= 0 ? a : b;
            }
            // A partner outside this island (a fixed one) joins nothing. Entity 0's group
            // changes only when it takes in another.
            return a >= 0 && b >= 0 && joiner.join(a, b) == 0 && joiner.lastRootEntry() == -n;
        };
        // The records with one sixteen ahead of them, then the last sixteen: the walk's loop is
        // one straight path for the common case (guesses confirmed, no check to skip), which
        // keeps its speed from depending on where its code falls against the fetch windows.
        int i = 0;
        for (const int last = numEntries - AHEAD; i < last; ++i) {
            check(records[i + AHEAD]);
            if (turn(i)) {
                return true;
            }
        }
        for (; i < numEntries; ++i) {
            if (turn(i)) {
                return true;
            }
        }
    } else {
        // The walk is bound by memory: each entity's agent list, its index and the partners'
        // indexes live in different places. They are fetched ahead in three stages (the entity
        // a few places ahead, the agent list of a nearer one, the partners' indexes of the
        // next) so that the loads overlap. Only two cache lines of an entity are read: its
        // agent list and, on the next line, its index and constraint list. A partner is found
        // from its collidable's place in it.
        auto partnerOf = [&](const hkpLinkedCollidable::CollisionEntry& ce) { return entityOf(ce.m_partner); };
        const int ahead = n - 8;
        for (int i = 0; i < n; ++i) {
            if (i < ahead) {
                const hkpEntity* f = m_entities[i + 8];
                __builtin_prefetch(&f->m_collidable.m_collisionEntries);
                __builtin_prefetch(&f->m_storageIndex);
                const auto& list = m_entities[i + 4]->m_collidable.m_collisionEntries;
                if (list.getSize() > 0) {
                    __builtin_prefetch(list.begin());
                }
                for (const auto& ce : m_entities[i + 2]->m_collidable.m_collisionEntries) {
                    __builtin_prefetch(&partnerOf(ce)->m_storageIndex);
                }
            }
            hkpEntity* e = m_entities[i];
            for (const auto& ce : e->m_collidable.m_collisionEntries) {
                // Both collidables list every agent: each edge is taken from its lower end
                // only. A partner in this island is movable (fixed entities live in the fixed
                // island).
                const int p = indexOf(partnerOf(ce));
                if (p > i && unite(i, p)) {
                    return true;
                }
            }
            // The constraints this entity is master of, while its record is at hand (the groups
            // do not depend on the order the pairs are joined in).
            for (const hkpConstraintInternal& c : e->m_constraintsMaster) {
                if (c.m_entities[0]->isFixed() || c.m_entities[1]->isFixed()) {
                    continue;
                }
                const int a = getEntityIndex(c.m_entities[0]), b = getEntityIndex(c.m_entities[1]);
                if (a >= 0 && b >= 0 && unite(a, b)) {
                    return true;
                }
            }
        }
    }
    hkInplaceArray<hkpEntity*, 10> actionEntities;
    for (hkpAction* a : m_actions) {
        if (!a) {
            continue;
        }
        actionEntities.clear();
        a->collectEntities(actionEntities);
        int first = -1;
        for (hkpEntity* e : actionEntities) {
            const int index = e && !e->isFixed() ? getEntityIndex(e) : -1;
            if (index < 0) { // an empty slot of the action joins nothing
                continue;
            }
            if (first < 0) {
                first = index;
            } else if (unite(first, index)) {
                return true;
            }
        }
    }
    return parents[0] == -n;
}
