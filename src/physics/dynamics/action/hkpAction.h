#pragma once
// Actions: user code the world runs once per step for a fixed set of entities, kept in the
// island of those entities so that they sleep and wake together. The unary and binary bases hold
// their entities counted.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpEntity;
class hkpPhantom;
class hkpSimulationIsland;
class hkpWorld;

class hkpAction : public hkReferencedObject {
public:
    explicit hkpAction(uint64_t userData = 0) : m_userData(userData) {}
    // Finishing an action loaded in place: in no world and no island; the stored user value and
    // name are put back by hkpDynamicsFinishHooks.
    explicit hkpAction(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}

    int getAllocationTag() const override { return 41; }

    // The action's work for one step.
    virtual void applyActionStep(const hkStepInfo& stepInfo) = 0;
    // Appends the entities the action works on.
    virtual void collectEntities(hkArray<hkpEntity*>& entitiesOut) = 0;
    virtual void collectPhantoms(hkArray<hkpPhantom*>&) {}
    // One of the action's entities leaves the world: the world removes the action.
    virtual void onEntityRemoved(hkpEntity* entity);
    // A new action of the same kind working on the given entities and phantoms (in the order
    // collectEntities and collectPhantoms give them), or null when the kind cannot be cloned or
    // the lists do not fit it.
    virtual hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities,
                                   const hkArray<hkpPhantom*>& newPhantoms) const
    {
        (void)newEntities;
        (void)newPhantoms;
        return nullptr;
    }

    hkpSimulationIsland* getSimulationIsland() const { return m_island; }
    void setSimulationIsland(hkpSimulationIsland* island) { m_island = island; }
    hkpWorld* getWorld() const { return m_world; }
    void setWorld(hkpWorld* world) { m_world = world; }

    hkpWorld* m_world = nullptr;
    hkpSimulationIsland* m_island = nullptr;
    uint64_t m_userData = 0;
    const char* m_name = nullptr;
};

class hkpUnaryAction : public hkpAction {
public:
    explicit hkpUnaryAction(hkpEntity* entity, uint64_t userData = 0);
    // The stored entity is kept (a loaded entity is not counted).
    explicit hkpUnaryAction(hkFinishLoadedObjectFlag f) : hkpAction(f) {}
    ~hkpUnaryAction() override;

    void collectEntities(hkArray<hkpEntity*>& entitiesOut) override { entitiesOut.pushBack(m_entity); }
    // Replaces the entity, detaching from the old and attaching to the new one while in a world.
    void assignEntity(hkpEntity* entity);

    hkpEntity* m_entity;
};

class hkpBinaryAction : public hkpAction {
public:
    hkpBinaryAction(hkpEntity* entityA, hkpEntity* entityB, uint64_t userData = 0);
    explicit hkpBinaryAction(hkFinishLoadedObjectFlag f) : hkpAction(f) {}
    ~hkpBinaryAction() override;

    void collectEntities(hkArray<hkpEntity*>& entitiesOut) override
    {
        entitiesOut.pushBack(m_entityA);
        entitiesOut.pushBack(m_entityB);
    }
    void assignEntityA(hkpEntity* entity);
    void assignEntityB(hkpEntity* entity);

    hkpEntity* m_entityA;
    hkpEntity* m_entityB;

private:
    void assign(hkpEntity*& slot, hkpEntity* entity);
};
