// The motor rows: a motor atom's axis and the joint's current position become one row whose
// target, bounds and softness come from the motor evaluation. The motor's memory between steps
// (initialised, previous target) lives in the constraint's runtime block.
#include <cmath>
#include <cstring>

#include "physics/base/math/hkMath.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/hkpCalcMotorData.h"
#include "physics/solver/hkpJacobianBuilder.h"

using namespace hkpJacobianSchema;

namespace {

// A motor's state at an offset from the solver-result cursor; without a runtime block the motor
// starts afresh every build and keeps nothing.
struct MotorState {
    // Both pointers aim either into the runtime block or at the two local members below. A copied
    // MotorState would still point at the locals of its source, so it has to be used where it was
    // constructed.
    uint8_t* flag;
    uint8_t* previous;
    uint8_t localFlag = 0;
    float localPrevious = 0.0f;

    // The offsets are in bytes from in.m_runtime. With no block the local flag starts at 0, so
    // each build takes the first-time path.
    MotorState(const hkpJacobianBuildInput& in, int flagOffset, int previousOffset)
    {
        auto* base = static_cast<uint8_t*>(in.m_runtime);
        flag = base ? base + flagOffset : &localFlag;
        previous = base ? base + previousOffset : reinterpret_cast<uint8_t*>(&localPrevious);
    }
    bool initialized() const { return *flag != 0; }
    void setInitialized() { *flag = 1; }
    float prev() const
    {
        float f;
        // Copying bytes lets the stored float sit at an offset that is not a multiple of 4.
        std::memcpy(&f, previous, 4);
        return f;
    }
    void setPrev(float f) { std::memcpy(previous, &f, 4); }
};

// Results lie 8 bytes apart from the start of the runtime block, so k = 2 reads at byte 16.
// Without a block both values are zero.
hkpSolverResult previousResult(const hkpJacobianBuildInput& in, int k)
{
    hkpSolverResult r{0.0f, 0.0f};
    if (in.m_runtime != nullptr) {
        std::memcpy(&r, static_cast<const uint8_t*>(in.m_runtime) + 8 * k, sizeof(r));
    }
    return r;
}

hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c;
}

// The motor's evaluation starts from a neutral row so that a motor that writes nothing leaves a
// row without force.
hkpMotorOutput neutralOutput()
{
    return hkpMotorOutput{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// The twist angle about the half-way axis of a and b, measured with the reference axes.
float halfwayAngle(const hkVector4& a, const hkVector4& b, const hkVector4& refB, const hkVector4& refA, hkVector4& axisOut)
{
    hkVector4 s;
    s.setAdd4(a, b);
    const float l = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
    // Opposite vectors cancel and have no half-way direction, so b itself is used in place of a
    // division by about zero.
    if (l <= 1e-16f) {
        axisOut = b;
    } else {
        axisOut.setMul4(1.0f / l, s);
    }
    // For a unit axis, u is refB turned a quarter turn about it and u x axis is refB without its
    // part along the axis. Their products with refA act as sine and cosine: axis z, refB x and
    // refA y give atan2(1, 0), a quarter turn.
    const hkVector4 u = cross(axisOut, refB);
    return hkAtan2Approx(u.dot3(refA), cross(u, axisOut).dot3(refA));
}

} // namespace

// First half of a linear motor: the row goes to the cursor and the effective mass is returned for
// the motor evaluation. The cursor is passed by value and stays put, so finishLinearMotor must
// follow at the same position to complete the record.
float hkpJacobianBuilder::build1dLinearMotorJacobian(const hkVector4& axis, const hkVector4& pivotA,
                                                     const hkpJacobianBuildInput& in, uint8_t* cursor)
{
    LinearMotor s{};
    const float ijd = buildLinearRow(in, pivotA, pivotA, axis, s.m_row);
    s.m_row.m_angularA.v[3] = 1.0f / ijd;
    s.m_row.m_angularB.v[3] = ijd;
    std::memcpy(cursor, &s.m_row, sizeof(s.m_row));
    return 1.0f / ijd;
}

// Second half: adds the motor's output to the row already at the cursor, then moves past the whole
// record. Nothing else may be written at the cursor between the two halves.
void hkpJacobianBuilder::finishLinearMotor(const hkpMotorOutput& out, const hkpJacobianBuildInput& in,
                                           uint8_t*& cursor)
{
    auto* s = reinterpret_cast<LinearMotor*>(cursor);
    s->m_row.m_linear.v[3] = in.m_substepInvDeltaTime * out.m_positionTerm;
    // The type can be encoded only now, when the row's first word is in place; copying the row
    // later would wipe it out.
    encodeFirstWord(cursor, SCHEMA_1D_LINEAR_MOTOR);
    // Forces become impulses over one microstep, while the position term above is scaled by the
    // inverse substep time.
    s->m_maxImpulse = out.m_maxForce * in.m_microstepDeltaTime;
    s->m_minImpulse = out.m_minForce * in.m_microstepDeltaTime;
    s->m_targetVelocity = out.m_targetVelocity;
    s->m_tau = out.m_tau;
    s->m_damping = out.m_damping;
    s->m_unused[0] = s->m_unused[1] = s->m_unused[2] = 0.0f;
    cursor += sizeof(LinearMotor);
}

float hkpJacobianBuilder::build1dAngularMotorJacobian(const hkVector4& axis, const hkpJacobianBuildInput& in,
                                                      uint8_t* cursor)
{
    AngularRow row{};
    const float ijd = buildAngularRow(in, axis, row);
    row.m_angularA.v[3] = 1.0f / ijd;
    // A placeholder: an angular row has no linear vector, so finishAngularMotor puts the
    // right-hand side in this lane.
    row.m_angularB.v[3] = 0.0f;
    std::memcpy(cursor, &row, sizeof(row));
    return 1.0f / ijd;
}

// Works like finishLinearMotor on the row left by build1dAngularMotorJacobian, and is likewise the
// step that advances the cursor.
void hkpJacobianBuilder::finishAngularMotor(const hkpMotorOutput& out, const hkpJacobianBuildInput& in,
                                            uint8_t*& cursor)
{
    auto* s = reinterpret_cast<AngularMotor*>(cursor);
    s->m_row.m_angularB.v[3] = in.m_substepInvDeltaTime * out.m_positionTerm;
    encodeFirstWord(cursor, SCHEMA_1D_ANGULAR_MOTOR);
    s->m_maxImpulse = out.m_maxForce * in.m_microstepDeltaTime;
    s->m_minImpulse = out.m_minForce * in.m_microstepDeltaTime;
    s->m_targetVelocity = out.m_targetVelocity;
    s->m_tau = out.m_tau;
    s->m_damping = out.m_damping;
    s->m_unused[0] = s->m_unused[1] = s->m_unused[2] = 0.0f;
    cursor += sizeof(AngularMotor);
}

// Drives A's frame origin along an axis of B's frame towards the target position. The row has to
// be built first, as the motor evaluation takes its effective mass as input.
void hkpJacobianBuilder::buildLinearMotor(const hkpLinMotorConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                          const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                                          uint8_t*& cursor)
{
    if (atom.m_isEnabled == 0 || !hkpMotorIsUsable(atom.m_motor)) {
        writeSkipResults(cursor, 1);
        return;
    }
    MotorState state(in, atom.m_initializedOffset, atom.m_previousTargetPositionOffset);
    const bool wasInitialized = state.initialized();
    // On the first build the target counts as its own predecessor, so the motor sees no sudden
    // target change, only the position error.
    const float prev = wasInitialized ? state.prev() : atom.m_targetPosition;

    const hkVector4& axis = frameB.m_rotation.getColumn(atom.m_motorAxis % 3);
    const float effMass = build1dLinearMotorJacobian(axis, frameA.m_translation, in, cursor);
    hkVector4 d;
    d.setSub4(frameA.m_translation, frameB.m_translation);
    const hkpSolverResult r = previousResult(in, 0);
    // The last two values are the change of target and the distance from the previous target. A
    // target of 1, previous target 0.8 and position 0.75 give 0.2 and 0.05.
    const hkpMotorInput input{effMass, &in, r.m_impulse, r.m_residual, atom.m_targetPosition - prev,
                              prev - axis.dot3(d)};
    hkpMotorOutput out = neutralOutput();
    hkpCalcMotorData(atom.m_motor, input, out);
    finishLinearMotor(out, in, cursor);

    // An unchanged target needs no write, but the first build stores it regardless so that the
    // flag gets set.
    if (atom.m_targetPosition != prev || !wasInitialized) {
        state.setPrev(atom.m_targetPosition);
        state.setInitialized();
    }
}

void hkpJacobianBuilder::buildAngMotor(const hkpAngMotorConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                       const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                                       uint8_t*& cursor)
{
    if (atom.m_isEnabled == 0 || !hkpMotorIsUsable(atom.m_motor)) {
        writeSkipResults(cursor, 1);
        return;
    }
    MotorState state(in, atom.m_initializedOffset, atom.m_previousTargetAngleOffset);
    const int i = atom.m_motorAxis % 3;
    const hkVector4& bi = frameB.m_rotation.getColumn(i);
    const hkVector4& bi2 = frameB.m_rotation.getColumn((i + 2) % 3);
    const hkVector4& ai1 = frameA.m_rotation.getColumn((i + 1) % 3);
    // For a right-handed frame the cross product is B's next axis, so this is the turn of A's next
    // axis about B's motor axis. Aligned frames give 0; a quarter turn about that axis gives
    // atan2(1, 0).
    float angle = hkAtan2Approx(bi2.dot3(ai1), cross(bi2, bi).dot3(ai1));
    // An offset of 0 means that no angular limit is linked, and the angle then stays as atan2 gave
    // it.
    if (atom.m_correspondingAngLimitSolverResultOffset != 0 && in.m_runtime != nullptr) {
        // Read 4 bytes into the limit's result; its negative is the reference passed to wrapAngle.
        float residual;
        std::memcpy(&residual,
                    static_cast<const uint8_t*>(in.m_runtime) + atom.m_correspondingAngLimitSolverResultOffset + 4, 4);
        // Non-finite values are left unwrapped (the wrap would not end).
        angle = wrapAngle(angle, -residual);
    }
    const bool wasInitialized = state.initialized();
    // Unlike the linear motor, the first build starts from the measured angle. With angle 0.25 and
    // target 1 the error is 0 and the target change 0.75; the next build has 1 as its previous
    // target.
    const float prev = wasInitialized ? state.prev() : angle;

    const float effMass = build1dAngularMotorJacobian(frameA.m_rotation.getColumn(i), in, cursor);
    const hkpSolverResult r = previousResult(in, 0);
    const hkpMotorInput input{effMass, &in, r.m_impulse, r.m_residual, atom.m_targetAngle - prev, prev - angle};
    hkpMotorOutput out = neutralOutput();
    hkpCalcMotorData(atom.m_motor, input, out);
    finishAngularMotor(out, in, cursor);

    if (atom.m_targetAngle != prev || !wasInitialized) {
        state.setPrev(atom.m_targetAngle);
        state.setInitialized();
    }
}

// Three independent angular motors, each with its own state and previous result. Every path
// accounts for three results: one skip record of 3 when disabled, otherwise a row or a skip of 1
// per motor.
void hkpJacobianBuilder::buildRagdollMotor(const hkpRagdollMotorConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                           const hkpConstraintFrame& frameB, const hkRotation& bodyRotationB,
                                           const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    if (atom.m_isEnabled == 0) {
        writeSkipResults(cursor, 3);
        return;
    }
    hkRotation target;
    // Brings the wanted orientation of A's frame from B's space into the space of frameA and
    // frameB, so that the axes can be compared directly.
    target.setMul(bodyRotationB, atom.m_targetFrameAinB);
    for (int k = 0; k < 3; ++k) {
        const hkpConstraintMotor* motor = atom.m_motors[k];
        if (!hkpMotorIsUsable(motor)) {
            writeSkipResults(cursor, 1);
            continue;
        }
        // Picks a reference axis other than k: 1 for k = 0, otherwise 0. Axis k itself could not
        // show a twist.
        const int o = k == 0 ? 1 : 0;
        // Each motor owns one flag byte and one 4-byte angle, so motor 2 uses flag offset + 2 and
        // angle offset + 8.
        MotorState state(in, atom.m_initializedOffset + k, atom.m_previousTargetAnglesOffset + 4 * k);
        const hkVector4& ak = frameA.m_rotation.getColumn(k);
        const hkVector4& bk = frameB.m_rotation.getColumn(k);
        const hkVector4& bo = frameB.m_rotation.getColumn(o);
        hkVector4 s, sTarget;
        const float current = halfwayAngle(ak, bk, bo, frameA.m_rotation.getColumn(o), s);
        const float targetAngle = halfwayAngle(target.getColumn(k), bk, bo, target.getColumn(o), sTarget);
        // Starting from the current angle makes the first position error zero and puts the whole
        // way to the target into the target change.
        if (!state.initialized()) {
            state.setPrev(current);
            state.setInitialized();
        }
        const float prev = state.prev();

        // The row turns about the half-way axis between the target and B, not the one found for
        // the current pose.
        const float effMass = build1dAngularMotorJacobian(sTarget, in, cursor);
        // Indexed by k, so a skipped motor does not shift the results of those after it.
        const hkpSolverResult r = previousResult(in, k);
        const hkpMotorInput input{effMass, &in, r.m_impulse, r.m_residual, targetAngle - prev, prev - current};
        hkpMotorOutput out = neutralOutput();
        hkpCalcMotorData(motor, input, out);
        finishAngularMotor(out, in, cursor);
        // Stored only after prev has entered the motor input, so the next build measures its
        // change from this target.
        if (targetAngle != prev) {
            state.setPrev(targetAngle);
        }
    }
}
