/*
 * Turns a constraint's command stream into solver rows each time its Jacobian is built. The data
 * object writes a header and hands its scheme to a short-lived interpreter, which walks the
 * commands, loads pivots, axes and bases into registers, and emits rows from whatever the
 * registers hold at that moment. Three positions advance together: the parameter vectors, the
 * output cursor and the count of solver results. The same table of command figures drives the
 * decoding and the result count, so it must agree with the rows that are emitted. Angular limits
 * and angular motors write their last angle back into the scheme, which therefore changes during a
 * build.
 */
#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"

#include <cstring>

#include "physics/base/math/hkMath.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintSchemeBuilder.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/solver/hkpCalcMotorData.h"
#include "physics/solver/hkpJacobianBuilder.h"

using Scheme = hkpGenericConstraintDataScheme;
using State = hkpGenericConstraintDataInterpreterState;

namespace {

constexpr int ERROR_ID_GENERIC_COMMAND = 0x3b2c1a50;
constexpr float kPi = hkMath::HK_REAL_PI;
constexpr float kTwoPi = 2.0f * hkMath::HK_REAL_PI;
// Below this squared length the cone's two axes count as parallel: no row.
constexpr float CONE_PARALLEL_EPS = 1.1920929e-7f;
// Shared by the angular, cone and twist limits.
constexpr float LIMIT_TAU = 0.5f;

hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c;
}

hkVector4 neg(const hkVector4& a)
{
    hkVector4 n;
    n.setNeg4(a);
    return n;
}

// Whether an argument names an axis register or basis column.
bool isAxis(int k)
{
    return k >= 0 && k < 3;
}

// Whether the command's arguments are axis indices (the modifier's argument is free).
int axisArguments(int code)
{
    // Returns how many leading arguments must lie in 0..2, not just whether there are some. A
    // command that indexes axes has to be listed here, or its argument reaches the register arrays
    // unchecked. With 2 for the twist limit, arguments (0, 3) are refused because of the second.
    switch (code) {
    case Scheme::COMMAND_AXIS_FROM_A:
    case Scheme::COMMAND_AXIS_FROM_B:
    case Scheme::COMMAND_AXIS_WORLD:
    case Scheme::COMMAND_LINEAR:
    case Scheme::COMMAND_ALIGN_AXIS:
    case Scheme::COMMAND_ANGULAR_MOTOR:
    case Scheme::COMMAND_LINEAR_MOTOR:
    case Scheme::COMMAND_LINEAR_LIMIT:
    case Scheme::COMMAND_ANGULAR_LIMIT:
    case Scheme::COMMAND_CONE_LIMIT:
    case Scheme::COMMAND_ANGULAR_FRICTION:
    case Scheme::COMMAND_LINEAR_FRICTION:
        return 1;
    case Scheme::COMMAND_TWIST_LIMIT:
        return 2;
    default:
        return 0;
    }
}

// Holds the state of one build. The scheme is taken non-const because angles are stored back into
// its parameter vectors, and the cursor by reference so that the caller sees how far the rows
// reached.
class Interpreter {
public:
    Interpreter(Scheme& scheme, const hkpJacobianBuildInput& in, uint8_t*& cursor)
        : m_scheme(scheme), m_in(in), m_cursor(cursor)
    {
        // A missing transform is read as identity, so that side's pivots and axes are taken as
        // world values.
        m_state.m_transformA = in.m_transformA ? in.m_transformA : &hkTransform::getIdentity();
        m_state.m_transformB = in.m_transformB ? in.m_transformB : &hkTransform::getIdentity();
        m_state.m_pivotA.setZero4();
        m_state.m_pivotB.setZero4();
        for (hkVector4& a : m_state.m_axes) {
            a.setZero4();
        }
        m_state.m_basisA.setIdentity();
        m_state.m_basisB.setIdentity();
        m_state.m_solverResultCounter = 0;
        // The rows are built from this copy, so damping changes and modifier edits last for this
        // build and leave the caller's input alone.
        m_state.m_input = in;
    }

    void run()
    {
        const int* commands = m_scheme.m_commands.begin();
        const int n = m_scheme.m_commands.getSize();
        int pc = 0;
        int dataIndex = 0;
        int modifierIndex = 0;
        while (pc < n) {
            const int code = commands[pc++];
            if (code == Scheme::COMMAND_END) {
                return;
            }
            const Scheme::CommandFigures f = Scheme::getCommandFigures(code);
            // Without its arguments the command cannot be decoded, and no later command can follow
            // it, so the build ends here. A COMMAND_LINEAR in the last slot is such a case: it
            // needs one argument and pc already equals n.
            if (pc + f.numArguments > n) {
                report("generic constraint program ends inside a command's arguments: build stopped");
                return;
            }
            // Two slots cover the largest argument count in the figures table; a command with more
            // arguments needs a larger array.
            int args[2] = {0, 0};
            for (int i = 0; i < f.numArguments; ++i) {
                args[i] = commands[pc + i];
            }
            pc += f.numArguments;

            bool valid = true;
            for (int i = 0; i < axisArguments(code); ++i) {
                valid = valid && isAxis(args[i]);
            }
            hkVector4* d = nullptr;
            if (f.numVectors > 0) {
                if (dataIndex + f.numVectors > m_scheme.m_data.getSize()) {
                    valid = false;
                } else {
                    d = &m_scheme.m_data[dataIndex];
                }
                // The vectors are consumed even when the command is going to be skipped. A bad
                // axis on COMMAND_AXIS_FROM_A still uses up its one vector, so the next command
                // reads its own and not this one's.
                dataIndex += f.numVectors;
            }
            if (code == Scheme::COMMAND_MODIFIER) {
                // Modifiers are matched by order of appearance, not by argument. A null entry uses
                // up its place too, so the second COMMAND_MODIFIER gets entry 1 whether or not
                // entry 0 was usable.
                const int index = modifierIndex++;
                if (index >= m_scheme.m_modifiers.getSize() || m_scheme.m_modifiers[index] == nullptr) {
                    report("generic constraint program names a modifier it does not hold: skipped");
                    continue;
                }
                m_scheme.m_modifiers[index]->modify(m_state, args[0]);
                continue;
            }
            if (!valid) {
                report("generic constraint command with an index out of range: skipped");
                noRow(f.results);
                continue;
            }
            execute(code, args, d);
            // Counted after execute, because the motors and frictions look up their previous
            // result at the counter's old value. A branch in execute that writes a skip record
            // must therefore leave the counter to this line.
            m_state.m_solverResultCounter += f.results;
        }
    }

private:
    void report(const char* text)
    {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_GENERIC_COMMAND, text, __FILE__, __LINE__);
    }

    // A command that accounts for results but builds no row: a skip record keeps the later
    // rows' results where the counter expects them.
    void noRow(int results)
    {
        if (results > 0) {
            hkpJacobianBuilder::writeSkipResults(m_cursor, results);
        }
        m_state.m_solverResultCounter += results;
    }

    // The previous step's result of the next row (zero without a runtime).
    hkpSolverResult previous() const
    {
        // Each result takes 8 bytes. After a COMMAND_ALL_LINEAR the counter is 3, so the next
        // row's previous result is read at byte 24.
        hkpSolverResult r{0.0f, 0.0f};
        if (m_in.m_runtime != nullptr) {
            std::memcpy(&r, static_cast<const uint8_t*>(m_in.m_runtime) + 8 * m_state.m_solverResultCounter, sizeof(r));
        }
        return r;
    }
    const hkpSolverResult* previousPointer() const
    {
        if (m_in.m_runtime == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<const hkpSolverResult*>(static_cast<const uint8_t*>(m_in.m_runtime) +
                                                        8 * m_state.m_solverResultCounter);
    }

    // The motor a parameter vector names, or null (an index out of range or a null entry).
    const hkpConstraintMotor* motorOf(const hkVector4& d) const
    {
        // The index is stored as a float and truncated, so 1.7 names motor 1. Writing the range
        // test as a negation also turns away NaN, which fails both comparisons.
        const float f = d.v[0];
        if (!(f >= 0.0f && f < float(m_scheme.m_motors.getSize()))) {
            return nullptr;
        }
        const hkpConstraintMotor* motor = m_scheme.m_motors[int(f)];
        return hkpMotorIsUsable(motor) ? motor : nullptr;
    }

    // The wrap lets callers ask for the two columns that follow axis k in cyclic order: for k = 2,
    // A(k + 1) is column 0 and A(k + 2) is column 1. The index must not be negative.
    const hkVector4& A(int i) const { return m_state.m_basisA.getColumn(i % 3); }
    const hkVector4& B(int i) const { return m_state.m_basisB.getColumn(i % 3); }

    void execute(int code, const int* args, hkVector4* d)
    {
        State& s = m_state;
        // Refers to the build's own copy, so scaled damping reaches the rows that follow.
        const hkpJacobianBuildInput& in = s.m_input;
        const int k = args[0];
        switch (code) {
        case Scheme::COMMAND_PIVOT_A:
            // Registers keep their value until a later command replaces them, and rows already
            // emitted do not change with them. One pivot can thus serve several rows.
            s.m_pivotA.setTransformedPos(*s.m_transformA, d[0]);
            break;
        case Scheme::COMMAND_PIVOT_B:
            s.m_pivotB.setTransformedPos(*s.m_transformB, d[0]);
            break;
        case Scheme::COMMAND_AXIS_FROM_A:
            s.m_axes[k].setRotatedDir(s.m_transformA->m_rotation, d[0]);
            break;
        case Scheme::COMMAND_AXIS_FROM_B:
            s.m_axes[k].setRotatedDir(s.m_transformB->m_rotation, d[0]);
            break;
        case Scheme::COMMAND_AXIS_WORLD:
            // Taken as given, without rotation or normalization.
            s.m_axes[k] = d[0];
            break;
        case Scheme::COMMAND_LINEAR:
            hkpJacobianBuilder::build1dBilateral(s.m_pivotA, s.m_pivotB, s.m_axes[k], in, m_cursor);
            break;
        case Scheme::COMMAND_ALL_LINEAR: {
            // World axes are enough here: three perpendicular rows hold the pivots together in
            // every direction, whatever the bodies' orientation.
            const hkVector4 axes[3] = {hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1)};
            for (const hkVector4& axis : axes) {
                hkpJacobianBuilder::build1dBilateral(s.m_pivotA, s.m_pivotB, axis, in, m_cursor);
            }
            break;
        }
        case Scheme::COMMAND_BASIS_A:
        case Scheme::COMMAND_BASIS_B: {
            hkMatrix3 local;
            // The three vectors are the columns of the basis in body space; the body's rotation on
            // the left carries them to world space.
            local.setCols(d[0], d[1], d[2]);
            const bool a = code == Scheme::COMMAND_BASIS_A;
            (a ? s.m_basisA : s.m_basisB).setMul((a ? s.m_transformA : s.m_transformB)->m_rotation, local);
            break;
        }
        case Scheme::COMMAND_BASIS_A_BODY:
            static_cast<hkMatrix3&>(s.m_basisA) = s.m_transformA->m_rotation;
            break;
        case Scheme::COMMAND_BASIS_B_BODY:
            static_cast<hkMatrix3&>(s.m_basisB) = s.m_transformB->m_rotation;
            break;
        case Scheme::COMMAND_ALIGN_AXIS:
            // B(k) lines up with A(k) when it is perpendicular to the other two columns of A.
            // Turning about A(k + 2) moves it toward A(k + 1), while turning toward A(k + 2) goes
            // about the negative of A(k + 1), hence the negated axis in the second row.
            hkpJacobianBuilder::build1dAngular(A(k + 2), A(k + 1), B(k), in, m_cursor);
            hkpJacobianBuilder::build1dAngular(neg(A(k + 1)), A(k + 2), B(k), in, m_cursor);
            break;
        case Scheme::COMMAND_ALL_ANGULAR:
            // Each row pairs an axis of A with the two columns that a turn about it mixes: about
            // A(0), B(1) swings toward A(2). The other two rows follow by cyclic shift.
            hkpJacobianBuilder::build1dAngular(A(0), A(2), B(1), in, m_cursor);
            hkpJacobianBuilder::build1dAngular(A(1), A(0), B(2), in, m_cursor);
            hkpJacobianBuilder::build1dAngular(A(2), A(1), B(0), in, m_cursor);
            break;
        case Scheme::COMMAND_ANGULAR_MOTOR:
            angularMotor(k, d[0]);
            break;
        case Scheme::COMMAND_LINEAR_MOTOR:
            linearMotor(k, d[0]);
            break;
        case Scheme::COMMAND_LINEAR_LIMIT:
            hkpJacobianBuilder::build1dLinearLimit(s.m_pivotA, s.m_pivotB, s.m_axes[k], d[0].v[0], d[0].v[1], in,
                                                   m_cursor);
            break;
        case Scheme::COMMAND_ANGULAR_LIMIT:
            angularLimit(k, d[0]);
            break;
        case Scheme::COMMAND_CONE_LIMIT: {
            // The row turns about the common perpendicular of the two axes. For unit axes its
            // length is the sine of the angle between them, so it vanishes when they are parallel
            // and could not be normalized.
            hkVector4 x = cross(A(k), B(k));
            const float x2 = x.lengthSquared3();
            if (x2 < CONE_PARALLEL_EPS) {
                // Written directly and not through noRow, which would advance the counter here and
                // have run count the result a second time.
                hkpJacobianBuilder::writeSkipResults(m_cursor, 1);
                break;
            }
            x.mul4(1.0f / hkMath::sqrt(x2));
            x.v[3] = 0.0f;
            // The measured value is the dot product, so for unit axes the limits are cosines, not
            // angles. A cone of 60 degrees around A(k) takes a minimum of 0.5 and a maximum of 1.
            hkpAngularLimitInfo info{x, d[0].v[0], d[0].v[1], A(k).dot3(B(k)), LIMIT_TAU};
            hkpJacobianBuilder::build1dAngularLimit(info, in, m_cursor);
            break;
        }
        case Scheme::COMMAND_TWIST_LIMIT: {
            hkpTwistLimitConstraintAtom atom{};
            atom.m_type = 15;
            atom.m_isEnabled = 1;
            atom.m_twistAxis = uint8_t(k);
            atom.m_refAxis = uint8_t(args[1]);
            atom.m_minAngle = d[0].v[0];
            atom.m_maxAngle = d[0].v[1];
            // The frames are assembled from the registers, already in world space, so the bodies'
            // transforms are not applied again.
            hkpConstraintFrame frameA, frameB;
            frameA.m_rotation = s.m_basisA;
            frameB.m_rotation = s.m_basisB;
            frameA.m_translation = s.m_pivotA;
            frameB.m_translation = s.m_pivotB;
            hkpAngularLimitInfo info;
            hkpJacobianBuilder::twistLimitInfo(atom, frameA, frameB, in, info);
            // Set after the call that fills info, so that this value is the one the row uses.
            info.m_tauEff = LIMIT_TAU;
            hkpJacobianBuilder::build1dAngularLimit(info, in, m_cursor);
            break;
        }
        case Scheme::COMMAND_ANGULAR_FRICTION: {
            hkpConstraintFrame frameA;
            frameA.m_rotation = s.m_basisA;
            frameA.m_translation = s.m_pivotA;
            hkpJacobianBuilder::build1dAngularFriction(frameA, k, previousPointer(), d[0].v[0], 1, in, m_cursor);
            break;
        }
        case Scheme::COMMAND_LINEAR_FRICTION:
            hkpJacobianBuilder::build1dFriction(s.m_pivotA, s.m_axes[k], d[0].v[0], previous(), in, m_cursor);
            break;
        case Scheme::COMMAND_SCALE_DAMPING:
            s.m_input.m_damping *= d[0].v[0];
            break;
        case Scheme::COMMAND_RESTORE_DAMPING:
            // Goes back to the caller's damping in one step, however many scalings came before:
            // two scalings by 0.5 leave a quarter, and a single restore undoes both. It also
            // discards a modifier's change to the damping.
            s.m_input.m_damping = m_in.m_damping;
            break;
        default:
            // Unknown codes take no arguments and do nothing.
            break;
        }
    }

    // d = (min, max, the angle of the previous build): the angle is continued across the
    // +-pi seam and stored back.
    void angularLimit(int k, hkVector4& d)
    {
        // Measures how far A is turned ahead of B about A(k). If B leads A by 0.5 rad, the result
        // is about -0.5.
        float angle = hkAtan2Approx(B(k + 2).dot3(A(k + 1)), A(k + 1).dot3(B(k + 1)));
        const float p = d.v[2];
        // The arctangent jumps by a full turn at the seam. With a previous angle of 3.0 and a new
        // reading of -3.1 the difference is 6.1, more than pi, so the reading becomes about 3.18
        // and the limit sees a small step.
        if (angle < 0.0f && p > 0.0f && p - angle > kPi) {
            angle += kTwoPi;
        }
        if (angle > 0.0f && p < 0.0f && angle - p > kPi) {
            angle -= kTwoPi;
        }
        d.v[2] = angle;
        const hkpAngularLimitInfo info{A(k), d.v[0], d.v[1], angle, LIMIT_TAU};
        hkpJacobianBuilder::build1dAngularLimit(info, m_state.m_input, m_cursor);
    }

    // d = (motor index, angle and whole turns of the previous build, 0): the angle is measured
    // in [0, 2pi) and the turns counted across the seam, both stored back.
    void angularMotor(int k, hkVector4& d)
    {
        // Negating both arguments and adding pi shifts the arctangent's range, so the wrap falls
        // at zero and not at +-pi.
        const float angle = hkAtan2Approx(-B(k + 2).dot3(A(k + 1)), -A(k + 1).dot3(B(k + 1))) + kPi;
        float turns = d.v[2];
        // A change of more than half a turn between builds is taken as a crossing of the seam.
        // Going from 6.2 to 0.1 gives -6.1, so turns rises by one and the total becomes about
        // 6.38. A real rotation of more than pi between two builds would be counted the wrong way.
        if (angle - d.v[1] < -kPi) {
            turns += 1.0f;
        } else if (angle - d.v[1] > kPi) {
            turns -= 1.0f;
        }
        const float motorIndex = d.v[0];
        // Stored before the motor is looked up, so the turn count stays current while no usable
        // motor is set.
        d.set(motorIndex, angle, turns, 0.0f);
        const hkpConstraintMotor* motor = motorOf(d);
        if (motor == nullptr) {
            hkpJacobianBuilder::writeSkipResults(m_cursor, 1);
            return;
        }
        const hkpJacobianBuildInput& in = m_state.m_input;
        // The row is made in two stages: the Jacobian comes first because the motor needs its
        // effective mass, and finishAngularMotor then completes it with the motor's output. The
        // calls must stay in this order with no other row in between.
        const float effMass = hkpJacobianBuilder::build1dAngularMotorJacobian(A(k), in, m_cursor);
        const hkpSolverResult r = previous();
        // The position handed to the motor is the negated total angle, whole turns included, so a
        // target several turns away can be told from one close by.
        const hkpMotorInput input{effMass, &in, r.m_impulse, r.m_residual, 0.0f, -(turns * kTwoPi + angle)};
        hkpMotorOutput out{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        hkpCalcMotorData(motor, input, out);
        hkpJacobianBuilder::finishAngularMotor(out, in, m_cursor);
    }

    void linearMotor(int k, const hkVector4& d)
    {
        const hkpConstraintMotor* motor = motorOf(d);
        if (motor == nullptr) {
            hkpJacobianBuilder::writeSkipResults(m_cursor, 1);
            return;
        }
        const State& s = m_state;
        hkVector4 separation;
        separation.setSub4(s.m_pivotA, s.m_pivotB);
        // Signed distance from pivot B to pivot A along the axis. It needs no history, unlike the
        // motor angle, so the parameter vector is left unchanged. With A 0.3 ahead of B, the motor
        // is given -0.3.
        const float position = s.m_axes[k].dot3(separation);
        const float effMass = hkpJacobianBuilder::build1dLinearMotorJacobian(s.m_axes[k], s.m_pivotA, s.m_input, m_cursor);
        const hkpSolverResult r = previous();
        const hkpMotorInput input{effMass, &s.m_input, r.m_impulse, r.m_residual, 0.0f, -position};
        hkpMotorOutput out{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        hkpCalcMotorData(motor, input, out);
        hkpJacobianBuilder::finishLinearMotor(out, s.m_input, m_cursor);
    }

    Scheme& m_scheme;
    const hkpJacobianBuildInput& m_in;
    uint8_t*& m_cursor;
    State m_state;
};

} // namespace

hkpGenericConstraintDataScheme::CommandFigures hkpGenericConstraintDataScheme::getCommandFigures(int code)
{
    // The order is arguments, vectors, schema bytes, results, temporaries. COMMAND_ALL_LINEAR
    // followed by COMMAND_ANGULAR_MOTOR accounts for 144 + 64 bytes on top of the 16-byte header,
    // 224 in all, and 3 + 1 results. When execute emits a different number of rows for a command,
    // its entry must change too.
    switch (code) {
    case COMMAND_PIVOT_A:
    case COMMAND_PIVOT_B:
        return {0, 1, 0, 0, 0};
    case COMMAND_AXIS_FROM_A:
    case COMMAND_AXIS_FROM_B:
    case COMMAND_AXIS_WORLD:
        return {1, 1, 0, 0, 0};
    case COMMAND_LINEAR:
        return {1, 0, 48, 1, 1};
    case COMMAND_ALL_LINEAR:
        return {0, 0, 144, 3, 3};
    case COMMAND_BASIS_A:
    case COMMAND_BASIS_B:
        return {0, 3, 0, 0, 0};
    case COMMAND_ALIGN_AXIS:
        return {1, 0, 96, 2, 2};
    case COMMAND_ALL_ANGULAR:
        return {0, 0, 144, 3, 3};
    case COMMAND_ANGULAR_MOTOR:
        return {1, 1, 64, 1, 3};
    case COMMAND_LINEAR_MOTOR:
        return {1, 1, 80, 1, 3};
    case COMMAND_LINEAR_LIMIT:
        return {1, 1, 64, 1, 1};
    case COMMAND_ANGULAR_LIMIT:
    case COMMAND_CONE_LIMIT:
        return {1, 1, 48, 1, 1};
    case COMMAND_TWIST_LIMIT:
        return {2, 1, 48, 1, 1};
    case COMMAND_ANGULAR_FRICTION:
        return {1, 1, 48, 1, 2};
    case COMMAND_LINEAR_FRICTION:
        return {1, 1, 64, 1, 2};
    case COMMAND_SCALE_DAMPING:
        return {0, 1, 0, 0, 0};
    case COMMAND_MODIFIER:
        return {1, 0, 0, 0, 0};
    default:
        // The end, the body-frame bases, the damping restore and unknown codes.
        return {0, 0, 0, 0, 0};
    }
}

hkpGenericConstraintData::hkpGenericConstraintData()
{
    m_atoms.init(this);
}

hkpGenericConstraintData::hkpGenericConstraintData(hkFinishLoadedObjectFlag flag)
    : hkpConstraintData(flag), m_scheme(flag)
{
    m_atoms.init(this);
    // Reset to the defaults before the commands are accounted for, so stored figures have no
    // influence and the header's 16 bytes are included.
    m_scheme.m_info = hkpGenericConstraintDataSchemeConstraintInfo{};
    hkpGenericConstraintSchemeBuilder::computeSchemeInfo(m_scheme.m_commands, m_scheme.m_info);
    m_scheme.m_info.m_maxSizeOfSchema = m_scheme.m_info.m_sizeOfSchemas;
}

hkpGenericConstraintData::~hkpGenericConstraintData()
{
    for (hkpConstraintMotor* motor : m_scheme.m_motors) {
        // Null entries are allowed, as in motorOf. Modifiers are not released, since the scheme
        // holds no reference on them.
        if (motor != nullptr) {
            motor->removeReference();
        }
    }
}

void hkpGenericConstraintData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    info.m_numSolverResults = m_scheme.m_info.m_numSolverResults;
    // The 8 bytes per result match the step used by previous and previousPointer; these have to
    // change together.
    info.m_sizeOfExternalRuntime = 8 * m_scheme.m_info.m_numSolverResults;
}

void hkpGenericConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    info.m_maxSizeOfSchema = m_scheme.m_info.m_maxSizeOfSchema;
    info.m_sizeOfSchemas = m_scheme.m_info.m_sizeOfSchemas;
    info.m_numSolverResults = m_scheme.m_info.m_numSolverResults;
    info.m_numSolverElemTemps = m_scheme.m_info.m_numSolverElemTemps;
    // Points into this object, so it is valid no longer than the data itself.
    info.m_atoms = &m_atoms;
    info.m_sizeOfAllAtoms = int(sizeof(m_atoms));
}

void hkpGenericConstraintData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    // The pointer is passed by reference, so the caller's output position moves past everything
    // written.
    runProgram(m_scheme, in, *schemaOut);
}

void hkpGenericConstraintData::runProgram(hkpGenericConstraintDataScheme& scheme, const hkpJacobianBuildInput& in,
                                          uint8_t*& cursor)
{
    // The header has to come first, since the rows are written from where it leaves the cursor.
    hkpJacobianBuilder::writeHeader(in, in.m_runtime, 8, cursor);
    Interpreter(scheme, in, cursor).run();
}

hkVector4* hkpGenericConstraintData::getParameters(int index)
{
    if (index < 0 || index >= m_scheme.m_data.getSize()) {
        return nullptr;
    }
    // Points at the live vector: for an angular limit or motor it also holds the angle kept
    // between builds.
    return &m_scheme.m_data[index];
}

void hkpGenericConstraintData::setParameters(int index, int count, const hkVector4* vectors)
{
    for (int i = 0; i < count; ++i) {
        // Checked for each vector, so a range that overlaps the ends is copied in part: index -1
        // with three vectors drops the first and fills entries 0 and 1. Whole vectors are
        // replaced, so writing an angular motor's parameters also overwrites its stored angle and
        // turn count.
        if (index + i >= 0 && index + i < m_scheme.m_data.getSize()) {
            m_scheme.m_data[index + i] = vectors[i];
        }
    }
}
