#pragma once
// A constraint described by a small program instead of a fixed atom list. Every build runs the
// program: its commands set pivots, axes and bases from the bodies' current transforms and emit
// solver rows (linear and angular equalities, limits, frictions, motors). The data builds itself
// through a bridge atom.
#include "physics/dynamics/constraint/generic/hkpGenericConstraintDataScheme.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpGenericConstraintData : public hkpConstraintData {
public:
    // An empty program (no commands) with the account of a header alone.
    hkpGenericConstraintData();
    // A data loaded in place: its arrays are taken over as they are (not owned) and the size
    // account is recomputed from the commands.
    explicit hkpGenericConstraintData(hkFinishLoadedObjectFlag flag);
    // Drops the reference on every motor.
    ~hkpGenericConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_GENERIC; }
    bool isValid() const override { return true; }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;

    hkpGenericConstraintDataScheme* getScheme() { return &m_scheme; }
    const hkpGenericConstraintDataScheme* getScheme() const { return &m_scheme; }
    // The parameter vector at index (null when there is none).
    hkVector4* getParameters(int index);
    // Copies count vectors into the parameters from index on; vectors past the end are dropped.
    void setParameters(int index, int count, const hkVector4* vectors);

    // Runs a program: writes the header, then the rows of every command until COMMAND_END or the
    // end of the command array. A command whose axis, data, motor or modifier index is out of
    // range is skipped; the solver results it accounts for are still counted (a skip record
    // keeps later rows' results in place).
    static void runProgram(hkpGenericConstraintDataScheme& scheme, const hkpJacobianBuildInput& in, uint8_t*& cursor);

    hkpBridgeConstraintAtom m_atoms;
    hkpGenericConstraintDataScheme m_scheme;
};
