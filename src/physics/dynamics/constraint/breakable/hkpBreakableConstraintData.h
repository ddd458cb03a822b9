#pragma once
// A wrapper that watches the impulses its wrapped constraint applies and, once their combined
// size exceeds a limit, stops solving it for good (optionally removing it from the world and
// telling a listener). The wrapped data is solved through this data's bridge atom; its runtime
// block comes first in the wrapper's, followed by the wrapper's own 52 bytes: the broken flag
// (one byte of a 4-byte word) and the bodies' velocities saved at the last unbroken build.
#include <cstdint>

#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpBreakableConstraintData;

struct hkpConstraintBrokenEvent {
    hkpConstraintInstance* m_constraintInstance;
    hkpBreakableConstraintData* m_breakableData;
    float m_forceMagnitude;
    bool m_removed;
};

class hkpBreakableListener {
public:
    virtual void constraintBrokenCallback(hkpConstraintBrokenEvent& event) = 0;
    virtual ~hkpBreakableListener() = default;
};

class hkpBreakableConstraintData : public hkpConstraintData {
public:
    // The wrapper's own bytes after the wrapped runtime.
    enum { OWN_RUNTIME_SIZE = 52 };

    // Holds a reference on the wrapped data and takes its runtime figures.
    explicit hkpBreakableConstraintData(hkpConstraintData* wrapped);
    // A data loaded in place keeps its stored members.
    explicit hkpBreakableConstraintData(hkFinishLoadedObjectFlag flag);
    ~hkpBreakableConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_BREAKABLE; }
    bool isValid() const override;
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;
    bool requiresSetupCallback() const override { return true; }
    // The break test, run before each build on the previous solve's results.
    void setupCallback(const hkpJacobianBuildInput& in) override;

    // Takes the wrapped data's runtime figures again (a loaded wrapper has none yet).
    void updateChildRuntimeInfo();
    // Whether the instance's runtime block says broken (false without a runtime).
    bool getIsBroken(const hkpConstraintInstance* instance) const;

    void setThreshold(float limit) { m_solverResultLimit = limit; }
    float getThreshold() const { return m_solverResultLimit; }
    void setRemoveWhenBroken(bool remove) { m_removeWhenBroken = remove; }
    void setRevertBackVelocityOnBreak(bool revert) { m_revertBackVelocityOnBreak = revert; }
    void setBreakingListener(hkpBreakableListener* listener) { m_listener = listener; }
    hkpConstraintData* getWrappedConstraintData() const { return m_constraintData; }

    hkpBridgeConstraintAtom m_atoms;
    hkpConstraintData* m_constraintData;
    uint16_t m_childRuntimeSize;
    uint16_t m_childNumSolverResults;
    float m_solverResultLimit;
    bool m_removeWhenBroken;
    bool m_revertBackVelocityOnBreak;
    hkpBreakableListener* m_listener;  // not stored in files

private:
    // The wrapped results the wrapper watches: at most as many as the wrapped runtime holds.
    int numChildResults() const;
};

// Builds a wrapped data's atom list (a contact list through the contact builder) with the given
// input; the wrapped results start at the input's runtime.
void hkpBuildWrappedConstraint(const hkpConstraintData* wrapped, const hkpJacobianBuildInput& in, uint8_t*& cursor);

// A wrapper's constraint info: the wrapped data's (a bare schema header when it has none) with the
// wrapper's bridge atom standing for the atoms.
void hkpWrappedConstraintInfo(const hkpConstraintData* wrapped, const hkpBridgeConstraintAtom& atoms,
                              hkpConstraintData::ConstraintInfo& info);
