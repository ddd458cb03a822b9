#pragma once
// What a joint is, independent of the bodies it joins: a kind, the size accounts of its atom list
// and the runtime block an instance of it needs. Concrete kinds hold their atoms and fill the
// accounts; instances bind a data to two entities.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

struct hkpJacobianBuildInput;

class hkpConstraintData : public hkReferencedObject {
public:
    enum ConstraintType : int {
        CONSTRAINT_TYPE_BALLANDSOCKET = 0,
        CONSTRAINT_TYPE_HINGE = 1,
        CONSTRAINT_TYPE_LIMITEDHINGE = 2,
        CONSTRAINT_TYPE_POINTTOPATH = 3,
        CONSTRAINT_TYPE_PRISMATIC = 6,
        CONSTRAINT_TYPE_RAGDOLL = 7,
        CONSTRAINT_TYPE_STIFFSPRING = 8,
        CONSTRAINT_TYPE_WHEEL = 9,
        CONSTRAINT_TYPE_GENERIC = 10,
        CONSTRAINT_TYPE_CONTACT = 11,
        CONSTRAINT_TYPE_BREAKABLE = 12,
        CONSTRAINT_TYPE_MALLEABLE = 13,
        CONSTRAINT_TYPE_POINTTOPLANE = 14,
        CONSTRAINT_TYPE_PULLEY = 15,
        CONSTRAINT_TYPE_ROTATIONAL = 16,
        CONSTRAINT_TYPE_HINGE_LIMITS = 18,
        CONSTRAINT_TYPE_RAGDOLL_LIMITS = 19,
        CONSTRAINT_TYPE_CUSTOM = 20,
        BEGIN_CONSTRAINT_CHAIN_TYPES = 100,
        CONSTRAINT_TYPE_STIFF_SPRING_CHAIN = 100,
        CONSTRAINT_TYPE_BALL_SOCKET_CHAIN = 101,
        CONSTRAINT_TYPE_POWERED_CHAIN = 102,
    };

    // The size accounts of an atom list, with the list itself.
    using ConstraintInfo = hkpConstraintAtomListInfo;

    // The runtime block an instance needs: its size in bytes and the solver results it starts with.
    struct RuntimeInfo {
        int m_sizeOfExternalRuntime = 0;
        int m_numSolverResults = 0;
    };

    hkpConstraintData() : m_userData(0) {}
    // A data loaded in place keeps its stored user value.
    explicit hkpConstraintData(hkFinishLoadedObjectFlag f) : hkReferencedObject(f), m_referencedTailPad(0), m_dataTailPad(0) {}

    int getAllocationTag() const override { return 44; }

    virtual bool isValid() const { return true; }
    virtual int getType() const = 0;
    virtual void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const = 0;
    // Where the solver results begin inside a runtime block.
    virtual void* getSolverResults(void* runtime) const { return runtime; }
    // Prepares a new runtime block; the default fills it with zeros.
    virtual void initRuntime(hkpConstraintInstance* instance, void* runtime, int size) const;
    // Writes the schemas of a data that builds itself (through a bridge atom); kinds built from
    // their atoms do nothing here.
    virtual void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut);
    virtual bool requiresSetupCallback() const { return false; }
    virtual void setupCallback(const hkpJacobianBuildInput&) {}
    virtual void getConstraintInfo(ConstraintInfo& info) const = 0;

    // The reflected layout places the user value after the whole referenced object and starts
    // derived members after the whole 24 bytes: explicit padding keeps the compiler from reusing
    // either tail, so loaded datas and this class agree.
    uint32_t m_referencedTailPad = 0;
    uint32_t m_userData;
    uint32_t m_dataTailPad = 0;
};
