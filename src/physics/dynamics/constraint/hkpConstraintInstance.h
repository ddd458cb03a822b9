#pragma once
// The parts of a constraint that island bookkeeping reads: the two entities, the owning island
// and the per-master record kept in the master entity's constraintsMaster. Constraint data,
// atoms and runtime blocks are built on top of these.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"

class hkpEntity;
class hkpSimulationIsland;
class hkpConstraintInstance;

// The totals an island keeps over the constraints it owns.
struct hkpConstraintInfo {
    int m_maxSizeOfSchema = 0;
    int m_sizeOfSchemas = 0;
    int m_numSolverResults = 0;
    int m_numSolverElemTemps = 0;
};

// One mastered constraint, kept in the master entity's constraintsMaster.
struct hkpConstraintInternal {
    hkpConstraintInstance* m_constraint;
    hkpEntity* m_entities[2];
    void* m_atoms;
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
    hkpConstraintInstance(hkpEntity* a, hkpEntity* b) : m_entities{a, b} {}

    hkpEntity* getEntityA() const { return m_entities[0]; }
    hkpEntity* getEntityB() const { return m_entities[1]; }
    hkpSimulationIsland* getOwner() const { return m_owner; }

    hkpEntity* m_entities[2];
    hkpSimulationIsland* m_owner = nullptr;
    hkpConstraintInternal* m_internal = nullptr;
    uint8_t m_priority = 1;
};
