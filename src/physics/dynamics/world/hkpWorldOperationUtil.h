#pragma once
// Plain world operations on islands and agents: put entities into islands and take them out,
// merge islands, flag and split them, move them between the active and inactive arrays through
// the dirty list, and add and remove collision agents between entities.
#include <cstdint>

#include "physics/base/container/hkArray.h"

class hkpWorld;
class hkpEntity;
class hkpSimulationIsland;
struct hkpAgentNnEntry;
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
// Cuts the island into its connected groups; new islands are appended to newIslands. When
// oldEntitiesOut is given it receives the island's old entity storage.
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

// Collision agents between two entities' collidables.
hkpAgentNnEntry* addAgent(hkpLinkedCollidable* a, hkpLinkedCollidable* b, hkpProcessCollisionInput& input);
void removeAgent(hkpAgentNnEntry* entry);
hkpSimulationIsland* findIslandOfAgent(hkpAgentNnEntry* entry, hkpSimulationIsland* a, hkpSimulationIsland* b);
hkpSimulationIsland* chooseIsland(hkpSimulationIsland* a, hkpSimulationIsland* b);
// The island whose track holds an agent between these two entities.
hkpSimulationIsland* islandOfAgentBetween(hkpEntity* a, hkpEntity* b);
void warpAgentTrackTime(hkpSimulationIsland* island, float oldTime, float newTime,
                        const hkpProcessCollisionInput& input);
// Moves one entry of an island's track to the end of another's; the source's last entry fills
// the hole. Back-pointers of both collidables follow.
void moveAgentEntry(hkpSimulationIsland* from, hkpAgentNnEntry* entry, hkpSimulationIsland* to);
} // namespace hkpWorldOps
