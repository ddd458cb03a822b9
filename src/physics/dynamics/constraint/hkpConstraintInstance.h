#pragma once
// A constraint instance binds a constraint data to two entities. While it is in a world, its
// owner is the simulation island that holds it and its internal record (kept in the master
// entity's constraintsMaster) tells the solver its atoms, its share of the island's size
// accounts and its runtime block.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"

class hkpEntity;
class hkpSimulationIsland;
class hkpConstraintInstance;
class hkpConstraintData;
class hkpWorld;

// The totals an island keeps over the constraints it owns.
struct hkpConstraintInfo {
    int m_maxSizeOfSchema = 0;
    int m_sizeOfSchemas = 0;
    int m_numSolverResults = 0;
    int m_numSolverElemTemps = 0;
};

// One mastered constraint, kept in the master entity's constraintsMaster, sorted by priority and
// then by the uids of entity A and entity B.
struct hkpConstraintInternal {
    hkpConstraintInstance* m_constraint;
    hkpEntity* m_entities[2];
    const void* m_atoms;
    uint16_t m_sizeOfSchemas;
    uint16_t m_numSolverResults;
    uint16_t m_numSolverElemTemps;
    uint16_t m_atomsSize;
    void* m_runtime;
    uint16_t m_runtimeSize;
    uint16_t m_slaveIndex;
    uint8_t m_whoIsMaster;
    uint8_t m_isNormalType;
    uint8_t m_callbackRequest;
    uint8_t m_priority;

    hkpEntity* getOtherEntity(const hkpEntity* e) const { return m_entities[0] == e ? m_entities[1] : m_entities[0]; }
    hkpEntity* getMasterEntity() const { return m_entities[m_whoIsMaster]; }
    hkpEntity* getSlaveEntity() const { return m_entities[1 - m_whoIsMaster]; }
};

class hkpConstraintInstance : public hkReferencedObject {
public:
    enum ConstraintPriority : uint8_t {
        PRIORITY_INVALID = 0,
        PRIORITY_PSI = 1,
        PRIORITY_TOI = 2,
        PRIORITY_TOI_HIGHER = 3,
        PRIORITY_TOI_FORCED = 4,
    };
    enum InstanceType : int { TYPE_NORMAL = 0, TYPE_CHAIN = 1 };
    enum AddReferences : int { DO_NOT_ADD_REFERENCES = 0, DO_ADD_REFERENCES = 1 };
    enum CloningMode : int { CLONE_INSTANCES_ONLY = 0, CLONE_DATAS_WITH_MOTORS = 1 };

    // Holds a reference on A, on B when given, and on the data. Either entity may be null: the
    // world puts its fixed body in that place while the instance is in it.
    hkpConstraintInstance(hkpEntity* a, hkpEntity* b, hkpConstraintData* data,
                          ConstraintPriority priority = PRIORITY_PSI);
    // Without entities or data (for kinds that set them themselves).
    explicit hkpConstraintInstance(ConstraintPriority priority);
    // Finishing an instance loaded in place: in no island and without modifiers or a world
    // record; the stored data, entities, priority, name and user value are put back by
    // hkpDynamicsFinishHooks.
    explicit hkpConstraintInstance(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    ~hkpConstraintInstance() override;

    int getAllocationTag() const override { return 44; }

    virtual void onEntityAdded(hkpEntity*) {}
    // An entity of the instance leaves the world: the instance leaves its island, with the
    // constraint-removed listeners called.
    virtual void onEntityRemoved(hkpEntity* entity);
    virtual void onEntityDeleted(hkpEntity*) {}
    virtual InstanceType getType() const { return TYPE_NORMAL; }

    hkpEntity* getEntityA() const { return m_entities[0]; }
    hkpEntity* getEntityB() const { return m_entities[1]; }
    hkpConstraintData* getData() const { return m_data; }
    hkpSimulationIsland* getOwner() const { return m_owner; }
    // Entity A's island, or entity B's when A is fixed.
    hkpSimulationIsland* getSimulationIsland() const;
    void setPriority(ConstraintPriority priority);
    // A new instance (reference count 1) between the given entities with this one's priority:
    // sharing the data, or with a copy of the data and its motors when asked and the kind has
    // motors. Name, user value and modifiers are not carried over.
    hkpConstraintInstance* clone(hkpEntity* newEntityA, hkpEntity* newEntityB, CloningMode mode) const;

    // Puts the fixed body of the other entity's world into a null entity slot (with a reference).
    void substituteFixedBodyForNulls();
    // Empties every slot holding the world's fixed body again (dropping its reference).
    void releaseFixedBodySubstitutes(hkpWorld* world);

    hkpSimulationIsland* m_owner = nullptr;
    hkpConstraintData* m_data = nullptr;
    // The outermost modifier atom, or null.
    void* m_constraintModifiers = nullptr;
    hkpEntity* m_entities[2] = {nullptr, nullptr};
    uint8_t m_priority = PRIORITY_PSI;
    bool m_wantRuntime = false;
    const char* m_name = nullptr;
    uint32_t m_userData = 0;
    hkpConstraintInternal* m_internal = nullptr;
};
