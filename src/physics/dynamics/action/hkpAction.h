#pragma once
// An action: user code run on a set of entities once per step. The island bookkeeping needs only
// the entities it acts on and the island that holds it.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpEntity;
class hkpSimulationIsland;
class hkpWorld;

class hkpAction : public hkReferencedObject {
public:
    hkpAction() = default;
    // Appends the entities the action works on.
    virtual void getEntities(hkArray<hkpEntity*>& entitiesOut) = 0;

    hkpSimulationIsland* getSimulationIsland() const { return m_island; }
    void setSimulationIsland(hkpSimulationIsland* island) { m_island = island; }
    hkpWorld* getWorld() const { return m_world; }

    hkpWorld* m_world = nullptr;
    hkpSimulationIsland* m_island = nullptr;
    uint64_t m_userData = 0;
};
