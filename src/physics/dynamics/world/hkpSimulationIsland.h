#pragma once
// A simulation island: movable entities that touch, are constrained together or share an
// action, and are therefore solved together and put to sleep together. It owns the collision
// agents between its entities (its agent track) and the constraints mastered by them.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/thread/hkMultiThreadCheck.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/motion/hkpMotion.h"

class hkpWorld;
class hkpEntity;
class hkpAction;
class hkUnionFind;

class hkpSimulationIsland : public hkReferencedObject, public hkpConstraintOwner {
public:
    explicit hkpSimulationIsland(hkpWorld* world);
    ~hkpSimulationIsland() override;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_SIMISLAND; }

    // An island's index in the world's arrays or the dirty list when it is in none (the fixed
    // island's storageIndex). Islands are not stored in files, so their indexes are 32-bit: a
    // world may hold more than 65,535 islands.
    static constexpr uint32_t NO_INDEX = 0xFFFFFFFFu;

    // Appends the entity (its storageIndex becomes its index here).
    void addEntity(hkpEntity* entity);
    // Swap-with-last removal by storageIndex; requests a split check. An entity that is not in
    // the island is reported and nothing changes.
    void removeEntity(hkpEntity* entity);
    // The entity's index in entities, or -1 when it is not in this island. An entity keeps its
    // index in 16 bits (its stored layout), which name the index modulo 65,536: in an island of
    // more entities the entity is found among the indexes with those low bits.
    int getEntityIndex(const hkpEntity* entity) const;
    void addAction(hkpAction* action);
    // Nulls the action's slot; requests a split check and an action-list cleanup. An action that
    // is not in the island is reported and nothing changes.
    void removeAction(hkpAction* action);
    void mergeConstraintInfo(const hkpSimulationIsland& other);
    // The island as the owner of constraints: adding enters the constraint into the island of
    // its entities with the constraint-added listeners; removing calls the constraint-removed
    // listeners (when there are any) and takes it out; a callback request is ORed into the
    // constraint's record.
    void addConstraintToOwner(hkpConstraintInstance* constraint) override;
    void removeConstraintFromOwner(hkpConstraintInstance* constraint) override;
    hkpSimulationIsland* asSimulationIsland() override { return this; }
    void addCallbackRequest(hkpConstraintInstance* constraint, uint8_t request) override;
    void addConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info);
    void subtractConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info);
    // Whether every entity is connected to entity 0 through agents with non-fixed partners,
    // constraints between non-fixed entities and actions. uf works on parents (one int per
    // entity, freshly reset); when the answer is false every edge has been added. When the
    // island masters no constraint (numConstraints 0, its agents are then taken from its track)
    // and ownerOfEntry is given (one int per track entry), it takes for each entry in track
    // order, as far as the walk goes, the index of the entity whose island the entry follows in
    // a split (its first, or its second when the first is fixed; -1 for an entry with neither
    // entity listed here); otherwise ownerOfEntry is left as it is. A walk over the track mends
    // the entity-index guesses of the records it reads (see hkpAgentNnSlotCollidables).
    bool isFullyConnected(hkUnionFind& uf, const int* parents, int* ownerOfEntry = nullptr);

    const hkArray<hkpEntity*>& getEntities() const { return m_entities; }
    bool isActive() const { return m_activeMark != 0; }
    bool isFixedIsland() const { return m_storageIndex == NO_INDEX; }

    hkpConstraintInfo m_constraintInfo;
    hkpWorld* m_world;
    int m_numConstraints;
    uint32_t m_storageIndex;
    uint32_t m_dirtyListIndex;
    uint8_t m_splitCheckFrameCounter;
    uint8_t m_splitCheckRequested : 2;
    uint8_t m_isSparse : 2;
    uint8_t m_actionListCleanupNeeded : 2;
    uint8_t m_isInActiveIslandsArray : 2;
    uint8_t m_activeMark : 2;
    hkMultiThreadCheck m_multiThreadCheck;
    float m_timeSinceLastHighFrequencyCheck;
    float m_timeSinceLastLowFrequencyCheck;
    hkArray<hkpAction*> m_actions;
    float m_timeOfDeactivation;
    hkInplaceArray<hkpEntity*, 1> m_entities;
    hkpAgentNnTrack m_agentTrack;
};
