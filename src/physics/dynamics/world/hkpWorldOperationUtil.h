#pragma once
// Plain world operations on islands and agents: put entities into islands and take them out,
// merge islands, flag and split them, move them between the active and inactive arrays through
// the dirty list, and add and remove collision agents between entities.
#include <cstdint>

#include "physics/base/container/hkArray.h"

class hkpWorld;
class hkpEntity;
class hkpSimulationIsland;
class hkpConstraintInstance;
struct hkpModifierConstraintAtom;
struct hkpConstraintAtom;
struct hkpAgentNnEntry;
struct hkpAgentNnTrack;
class hkpAction;
class hkpPhantom;
struct hkpLinkedCollidable;
struct hkpProcessCollisionInput;

enum hkpEntityActivation : int {
    HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE = 0,
    HK_ENTITY_ACTIVATION_DO_ACTIVATE = 1,
};

namespace hkpWorldOps {
void addEntityToIsland(hkpWorld* world, hkpEntity* entity, int activation);
void removeEntityFromIsland(hkpWorld* world, hkpEntity* entity);
void removeIslandFromArrays(hkpWorld* world, hkpSimulationIsland* island);
void removeIslandFromDirtyList(hkpWorld* world, hkpSimulationIsland* island);
hkpSimulationIsland* mergeIslands(hkpWorld* world, hkpSimulationIsland* a, hkpSimulationIsland* b);
void mergeIslandsOfEntities(hkpWorld* world, hkpEntity* a, hkpEntity* b);
void markIslandActive(hkpWorld* world, hkpSimulationIsland* island);
void markIslandInactive(hkpWorld* world, hkpSimulationIsland* island);
void markIslandInactiveLocked(hkpWorld* world, hkpSimulationIsland* island);
void cleanupDirtyIslands(hkpWorld* world);
void activateIsland(hkpWorld* world, hkpSimulationIsland* island);
void deactivateIsland(hkpWorld* world, hkpSimulationIsland* island);
void splitRequestedIslands(hkpWorld* world);
void splitIslandAndSetState(hkpWorld* world, hkpSimulationIsland* island);
// Cuts the island into its connected groups; new islands are appended to newIslands, the k-th
// (from 1) with the flags of an island in the active array (isInActiveIslandsArray and
// activeMark 1) and splitCheckFrameCounter the split island's + k. When oldEntitiesOut is given
// it receives the island's old entity storage.
void splitIsland(hkpSimulationIsland* island, hkpWorld* world, hkArray<hkpSimulationIsland*>& newIslands,
                 hkArray<hkpEntity*>* oldEntitiesOut = nullptr);
// Removes null entries keeping the order of the others.
template <class T>
void compactArray(hkArray<T*>& a)
{
    for (int i = a.getSize() - 1; i >= 0; --i) {
        if (a[i] == nullptr) {
            a.removeAtAndCopy(i);
        }
    }
}

// Entity bounding volumes and broadphase entry.
struct KeyIndexPair {
    uint32_t m_key;
    int m_index;
};
void recalcEntityAabbs(const hkpProcessCollisionInput& input, hkpEntity* const* entities, int count);
void invalidateEntityAabbs(hkpEntity* const* entities, int count);
void addEntityToBroadPhase(hkpWorld* world, hkpEntity* entity);
void removeEntityFromBroadPhase(hkpWorld* world, hkpEntity* entity);
// A phantom enters with its own box (new pairs through the filter) and leaves with its pairs.
void addPhantomToBroadPhase(hkpWorld* world, hkpPhantom* phantom);
void removePhantomFromBroadPhase(hkpWorld* world, hkpPhantom* phantom);
void updateEntityBroadPhase(hkpWorld* world, hkpEntity* entity);
// The broadphase update of one entity under a lock the caller holds; recompute refreshes the
// cached bounds first (otherwise only a cache marked invalid is refreshed).
void updateBroadPhaseEntryLocked(hkpWorld* world, hkpEntity* entity, bool recompute);
void sortKeyIndexPairs(KeyIndexPair* pairs, int first, int last);
// The six expansion bytes and the shift that cover distances dmin and dmax (integer units).
void encodeExpansion(const uint32_t dmin[3], const uint32_t dmax[3], uint8_t expMin[3], uint8_t expMax[3],
                     uint8_t& shift);
// World coordinate v of one axis in the broadphase's integer space (offset: the low offset for
// minimum corners, the high one for maximum corners).
uint32_t convertToInt32(float v, float offset, float scale);

// Collision agents between two entities' collidables.
hkpAgentNnEntry* addAgent(hkpLinkedCollidable* a, hkpLinkedCollidable* b, hkpProcessCollisionInput& input);
void removeAgent(hkpAgentNnEntry* entry);
// Lets the world's simulation drop the agent's pending time-of-impact data, then removes it.
void removeAgentAndToiEvents(hkpAgentNnEntry* entry);
void* getAgentData(hkpAgentNnEntry* entry);
// Every collision agent of the entity forgets its kept separating information.
void invalidateAgentTimes(hkpEntity* entity, const hkpProcessCollisionInput& input);
// Every collision agent of the entity whose type can re-filter its children does so.
void updateAgentFilters(hkpEntity* entity, const hkpProcessCollisionInput& input);
hkpSimulationIsland* findIslandOfAgent(hkpAgentNnEntry* entry, hkpSimulationIsland* a, hkpSimulationIsland* b);
hkpSimulationIsland* chooseIsland(hkpSimulationIsland* a, hkpSimulationIsland* b);
// The island whose track holds an agent between these two entities.
hkpSimulationIsland* islandOfAgentBetween(hkpEntity* a, hkpEntity* b);
void warpAgentTrackTime(hkpSimulationIsland* island, float oldTime, float newTime,
                        const hkpProcessCollisionInput& input);
// Moves one entry of an island's track to the end of another's; the source's last entry fills
// the hole. Back-pointers of both collidables follow.
void moveAgentEntry(hkpSimulationIsland* from, hkpAgentNnEntry* entry, hkpSimulationIsland* to);
void moveAgentEntry(hkpAgentNnTrack& from, hkpAgentNnEntry* entry, hkpAgentNnTrack& to);

// Constraints in islands. The internal-record routines do the bookkeeping only; the island-level
// ones also call the constraint listeners.
void addConstraintInternal(hkpWorld* world, hkpConstraintInstance* constraint);
void removeConstraintInternal(hkpConstraintInstance* constraint);
void addConstraintToIsland(hkpWorld* world, hkpConstraintInstance* constraint);
void addConstraintLocked(hkpWorld* world, hkpConstraintInstance* constraint, bool fireCallbacks);
void removeConstraintFromIsland(hkpWorld* world, hkpConstraintInstance* constraint);
void removeConstraintLocked(hkpWorld* world, hkpConstraintInstance* constraint, bool fireCallbacks);
// The first constraint found between the two (A's master records, then B's), or null.
hkpConstraintInstance* findConstraintBetween(const hkpEntity* a, const hkpEntity* b);

// Modifier atoms in front of a constraint's own atoms. An ignore modifier stays outermost, a
// moving-surface modifier goes innermost, any other goes outermost or right after an outermost
// ignore modifier. While the constraint has its record, the owner's and the record's accounts
// and the record's callback requests follow. The instance owns the modifier blocks (allocated
// from the thread memory with their modifierAtomSize); removing one frees it.
void addModifier(hkpConstraintInstance* constraint, hkpSimulationIsland* owner, hkpModifierConstraintAtom* modifier);
// Nothing changes when the chain holds no modifier of the type.
void removeModifier(hkpConstraintInstance* constraint, hkpSimulationIsland* owner, int type);
hkpModifierConstraintAtom* findModifier(const hkpConstraintInstance* constraint, int type);
// The innermost modifier, or null.
hkpModifierConstraintAtom* findLastModifier(const hkpConstraintInstance* constraint);
// Points the constraint at a reallocated copy of one atom of its list: the record's atoms when
// the old atom is the start of the list (the instance's modifiers too when it is the outermost
// modifier), otherwise the child of the modifier that held the old atom.
void replaceConstraintAtom(hkpConstraintInstance* constraint, const void* oldAtom, void* newAtom, int newSize);

// Motion type changes. setMotionType switches the entity's motion between dynamic kinds,
// keyframed and fixed (a dynamic motion that gives way is kept as the saved motion and comes
// back on the next change to a dynamic type); between fixed and not fixed the entity changes
// islands with its constraints, actions and agents. 0 when nothing changed (or the entity
// survives), 1 when dropping the call's reference deleted the entity.
enum hkpUpdateCollisionFilterOnEntityMode : int {
    HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK = 0,
    HK_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1,
};
enum hkpUpdateCollisionFilterOnWorldMode : int {
    HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK = 0,
    HK_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1,
};
// Whether a filter update also lets agents and phantoms re-filter the children of shape
// collections.
enum hkpUpdateCollectionFilterMode : int {
    HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS = 0,
    HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS = 1,
};
int setMotionType(hkpEntity* entity, int newType, int activation, int filterUpdateMode);
void replaceMotion(hkpEntity* entity, int newType, bool newDynamic, bool oldDynamic, hkpWorld* world);
// Takes the entity's constraints out of their islands (masters last to first, then slaves),
// each held with one added reference.
void detachConstraints(hkpEntity* entity, hkArray<hkpConstraintInstance*>& out);
void detachFixedIslandActions(hkpWorld* world, hkpEntity* entity, hkArray<hkpAction*>& out);
void detachActionsWithFixedPartners(hkpWorld* world, hkpEntity* entity, hkArray<hkpAction*>& out);
void reattachActions(hkpWorld* world, hkpEntity* entity, const hkArray<hkpAction*>& actions);
void moveAgentsOfEntity(hkpAgentNnTrack& source, hkpEntity* entity, hkpAgentNnTrack& destination, int newType);
} // namespace hkpWorldOps
