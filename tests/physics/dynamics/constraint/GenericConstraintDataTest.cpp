// Generic constraints: the scheme builder's commands and size account, the account recomputed
// for a loaded program, the interpreter's rows (the same as the atoms' for every kind a program
// expresses the same way), its stored angles and turns, and its handling of damaged programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintSchemeBuilder.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"

using Scheme = hkpGenericConstraintDataScheme;

namespace {

// Pi in radians. The angle tests add twice this value to carry an angle across the seam.
constexpr float kHalfTurn = 3.14159265f;

// Copies the commands into a std::vector, so that a whole program can be compared with a literal
// list and a mismatch prints both.
std::vector<int> commandsOf(const hkpGenericConstraintData& d)
{
    return std::vector<int>(d.m_scheme.m_commands.begin(), d.m_scheme.m_commands.end());
}

// Checks a size account: the largest schema size, the total bytes of the rows with their header,
// the solver results and the solver's temporary elements. A failure is reported at the lines in
// here, so the caller has to be found from the test's name and the values.
void expectInfo(const hkpGenericConstraintDataSchemeConstraintInfo& i, int max, int size, int results, int temps)
{
    EXPECT_EQ(i.m_maxSizeOfSchema, max);
    EXPECT_EQ(i.m_sizeOfSchemas, size);
    EXPECT_EQ(i.m_numSolverResults, results);
    EXPECT_EQ(i.m_numSolverElemTemps, temps);
}

// The axis is expected to have unit length; callers pass coordinate axes or normalize first.
hkTransform rotatedAbout(const hkVector4& axis, float angle, const hkVector4& position)
{
    hkTransform t;
    t.m_rotation.setAxisAngle(axis, angle);
    t.m_translation = position;
    return t;
}

// Two bodies, a schema area and a runtime whose results' residuals are their indices.
struct SchemeBuild {
    // The input built in the constructor points at this object's own transforms and runtime array.
    // A copied SchemeBuild would still read those of its source, so tests change the members of an
    // existing object instead of copying one.
    solver_test::Accumulators acc{2};
    hkTransform ta, tb;
    hkpJacobianBuildInput in;
    hkpSolverResult runtime[32];
    std::vector<hkVector4> words = std::vector<hkVector4>(512);
    SchemeBuild()
    {
        ta.setIdentity();
        tb.setIdentity();
        in = solver_test::buildInput(acc, 1, 2);
        in.m_transformA = &ta;
        in.m_transformB = &tb;
        // Each slot holds different values, so a row that reads a previous result reveals which
        // slot it used. Slot 2, for example, holds {1.0, 2.0}.
        for (int i = 0; i < 32; ++i) {
            runtime[i] = {0.5f * float(i), float(i)};
        }
        in.m_runtime = runtime;
        in.m_runtimeCopy = runtime;
    }
    uint8_t* begin() { return reinterpret_cast<uint8_t*>(words.data()); }
    // Starts at the front of the buffer on every call, overwriting the rows of the run before, and
    // returns the bytes written. State that a program keeps in its own parameter vectors does
    // survive from one run to the next, and the angle tests depend on that.
    int run(hkpGenericConstraintData& d)
    {
        uint8_t* cursor = begin();
        d.buildJacobian(in, &cursor);
        return int(cursor - begin());
    }
    // Lists the schema types between the start of the buffer and end, which must fall on the
    // boundary of a record, such as begin() plus the byte count from run.
    std::vector<int> types(const uint8_t* end) { return solver_test::schemaTypes(begin(), end); }
};

TEST(GenericConstraintSchemeBuilder, AllLinearProgram)
{
    dynamics_test::Env env;
    hkpGenericConstraintData d;
    // Before anything is added the account already counts 16 bytes, the header that every build
    // writes.
    expectInfo(d.m_scheme.m_info, 0, 16, 0, 0);
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    b.constrainAllLinear();
    b.end();
    // One command word and the closing 0. Constraining all linear axes takes no arguments and no
    // parameter vector, so the data array stays empty.
    EXPECT_EQ(commandsOf(d), (std::vector<int>{7, 0}));
    EXPECT_EQ(d.m_scheme.m_data.getSize(), 0);
    // 16 bytes of header and three rows of 48 make 16 + 144 = 160.
    expectInfo(d.m_scheme.m_info, 0, 160, 3, 3);
}

TEST(GenericConstraintSchemeBuilder, FixedJointProgramMatchesTheAccountOfItsCommands)
{
    dynamics_test::Env env;
    hkpSphereShape sphere(0.5f);
    hkpRigidBody* a = dynamics_test::makeBody(&sphere, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* bb = dynamics_test::makeBody(&sphere, hkpMotion::MOTION_DYNAMIC);
    a->setTransform(rotatedAbout(hkVector4(0, 0, 1), 0.5f, hkVector4(1, 2, 3)));
    bb->setTransform(rotatedAbout(hkVector4(1, 0, 0), -0.25f, hkVector4(-2, 0, 1)));

    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    const hkVector4 pivot(0.5f, 1.0f, 2.0f);
    // Stores the two pivots as consecutive vectors and returns the index of the first.
    EXPECT_EQ(b.setPivotsFromWorld(a, bb, pivot), 0);
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    b.constrainAllLinear();
    b.constrainAllAngular();
    b.end();
    // Commands appear in the order of the builder calls: 1 and 2 for the pivots, 10 and 11 for the
    // bases, 7 for the linear rows, 13 for the angular ones and 0 for the end.
    EXPECT_EQ(commandsOf(d), (std::vector<int>{1, 2, 10, 11, 7, 13, 0}));
    ASSERT_EQ(d.m_scheme.m_data.getSize(), 2);
    // The pivots are stored in each body's own space, so carrying them back through the bodies'
    // transforms must give the world point again, up to rounding.
    hkVector4 backA, backB;
    backA.setTransformedPos(a->getTransform(), d.m_scheme.m_data[0]);
    backB.setTransformedPos(bb->getTransform(), d.m_scheme.m_data[1]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(backA.v[i], pivot.v[i], 1e-5f);
        EXPECT_NEAR(backB.v[i], pivot.v[i], 1e-5f);
    }
    // Both groups add three rows of 48 bytes, so the total is 16 + 144 + 144 = 304.
    expectInfo(d.m_scheme.m_info, 0, 304, 6, 6);
    hkpGenericConstraintDataSchemeConstraintInfo computed;
    // The builder adds up its account as commands arrive, while this call derives it from the
    // finished command list. The two have to agree, because a loaded program has just the second
    // way.
    hkpGenericConstraintSchemeBuilder::computeSchemeInfo(d.m_scheme.m_commands, computed);
    expectInfo(computed, 0, 304, 6, 6);
    a->removeReference();
    bb->removeReference();
}

TEST(GenericConstraintSchemeBuilder, ParameterVectorsOfMotorsLimitsAndModifiers)
{
    dynamics_test::Env env;
    hkpPositionConstraintMotor m0, m1;  // outlive the data, which lets go of them
    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    // Each setter that stores parameters returns the index of its vector, which getParameters and
    // setParameters take later. The modifier stores none, so the linear limit after it gets index
    // 4 and not 5.
    EXPECT_EQ(b.setAngularMotor(0, &m0), 0);
    EXPECT_EQ(b.setLinearMotor(2, &m1), 1);
    EXPECT_EQ(b.setConeLimit(1, 0.5f), 2);
    EXPECT_EQ(b.setTwistLimit(0, 1, -0.25f, 0.75f), 3);
    b.addModifier(nullptr, 7);
    EXPECT_EQ(b.setLinearLimit(1, -1.0f, 2.0f), 4);
    ASSERT_EQ(d.m_scheme.m_motors.getSize(), 2);
    EXPECT_EQ(d.m_scheme.m_motors[0], &m0);
    EXPECT_EQ(d.m_scheme.m_motors[1], &m1);
    // A motor's vector holds the motor's position in m_motors as a float, not the motor itself, so
    // the second motor has 1.0 here.
    EXPECT_EQ(d.m_scheme.m_data[0].v[0], 0.0f);
    EXPECT_EQ(d.m_scheme.m_data[1].v[0], 1.0f);
    // The cone angle is stored as its cosine: cos(0.5) is about 0.8776.
    EXPECT_FLOAT_EQ(d.m_scheme.m_data[2].v[0], 0.87758255f);
    EXPECT_EQ(d.m_scheme.m_data[2].v[1], 100.0f);
    EXPECT_EQ(d.m_scheme.m_data[2].v[2], 0.0f);
    EXPECT_EQ(d.m_scheme.m_data[3].v[0], -0.25f);
    EXPECT_EQ(d.m_scheme.m_data[3].v[1], 0.75f);
    // Axis numbers and the modifier's argument are kept in the command list, while the limit
    // values are kept in the vectors. There is no closing 0, since end() has not been called.
    EXPECT_EQ(commandsOf(d), (std::vector<int>{14, 0, 15, 2, 18, 1, 19, 0, 1, 24, 7, 16, 1}));
    EXPECT_EQ(d.m_scheme.m_modifiers.getSize(), 1);
    // The account is already up to date without end(). It comes to 320 bytes, 5 results and 9
    // temporaries: three for each motor and one for each limit. The modifier adds nothing to any
    // of them.
    expectInfo(d.m_scheme.m_info, 0, 16 + 64 + 80 + 48 + 48 + 64, 5, 3 + 3 + 1 + 1 + 1);
}

TEST(GenericConstraintData, LoadedProgramGetsItsAccountFromItsCommands)
{
    dynamics_test::Env env;
    auto* d = new hkpGenericConstraintData;
    // The real program ends at the 0. If the two trailing 7s were counted, they would add six more
    // rows, or 288 bytes.
    for (int c : {1, 2, 7, 10, 11, 13, 0, 7, 7}) {  // commands after the end do not count
        d->m_scheme.m_commands.pushBack(c);
    }
    // Clearing the account makes sure that the figures checked below come from the commands and
    // not from earlier bookkeeping.
    d->m_scheme.m_info = {};
    d->m_userData = 0x1234;
    // Runs the finishing constructor over the existing object, as is done for an object whose
    // members have already been filled in from a file. It has to leave the stored members alone,
    // which is why the user data and the commands are still there afterwards. Both pointers name
    // the same memory, and it is deleted once, through loaded.
    hkpGenericConstraintData* loaded = new (d) hkpGenericConstraintData(hkFinishLoadedObjectFlag{});
    // Unlike the builder, which leaves the maximum at 0, finishing a loaded program sets both the
    // maximum and the total to 304.
    expectInfo(loaded->m_scheme.m_info, 304, 304, 6, 6);
    EXPECT_EQ(loaded->m_userData, 0x1234u);
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    hkpConstraintData::RuntimeInfo runtime;
    loaded->getRuntimeInfo(false, runtime);
    // Six results of two floats each take 6 * 8 = 48 bytes.
    EXPECT_EQ(runtime.m_sizeOfExternalRuntime, 48);
    EXPECT_EQ(runtime.m_numSolverResults, 6);
    hkpConstraintData::ConstraintInfo info;
    loaded->getConstraintInfo(info);
    EXPECT_EQ(info.m_atoms, &loaded->m_atoms);
    EXPECT_EQ(info.m_sizeOfAllAtoms, int(sizeof(hkpBridgeConstraintAtom)));
    EXPECT_EQ(info.m_sizeOfSchemas, 304);
    EXPECT_EQ(loaded->m_atoms.m_constraintData, loaded);
    EXPECT_EQ(loaded->getType(), hkpConstraintData::CONSTRAINT_TYPE_GENERIC);
    delete loaded;
}

TEST(GenericConstraintData, EmptyProgramBuildsTheHeaderAlone)
{
    dynamics_test::Env env;
    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    b.end();
    hkpConstraintData::RuntimeInfo runtime;
    d.getRuntimeInfo(true, runtime);
    // A program without rows has no results, so it needs no runtime memory.
    EXPECT_EQ(runtime.m_sizeOfExternalRuntime, 0);
    expectInfo(d.m_scheme.m_info, 0, 16, 0, 0);
    SchemeBuild build;
    EXPECT_EQ(build.run(d), 16);
    EXPECT_EQ(build.types(build.begin() + 16), (std::vector<int>{hkpJacobianSchema::SCHEMA_HEADER}));
}

// For every atom kind a program expresses the same way, program and atoms write the same bytes:
// a linear row along a frame axis of B, a linear limit, three angular rows, and the two
// frictions (which read the previous results at the position the rows before them leave).
TEST(GenericConstraintData, ProgramBuildsTheSameRowsAsTheAtoms)
{
    dynamics_test::Env env;
    // The builder is handed the address and size of this struct and walks it as one run of atoms.
    // The order of the members is therefore the order of the rows, and it has to match the order
    // of the program's commands below.
    struct Atoms {
        hkpSetLocalTransformsConstraintAtom transforms;
        hkpLinConstraintAtom lin;
        hkpLinLimitConstraintAtom limit;
        hkpAngConstraintAtom ang;
        hkpLinFrictionConstraintAtom linFriction;
        hkpAngFrictionConstraintAtom angFriction;
    };
    // The fixed seed makes every run draw the same numbers, so a failing round can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto randomTransform = [&] {
        // Adding 2 keeps the z component at 1 or more, so the axis never comes near zero length
        // before it is normalized.
        hkVector4 axis(u(rng), u(rng), u(rng) + 2.0f);
        axis.normalize3();
        return rotatedAbout(axis, 3.0f * u(rng), hkVector4(u(rng), u(rng), u(rng)));
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const hkVector4 pivotA(u(rng), u(rng), u(rng)), pivotB(u(rng), u(rng), u(rng));
        // The lower limit is never positive and the upper never negative, so the range is never
        // inverted.
        const float lo = -std::fabs(u(rng)), hi = std::fabs(u(rng));
        Atoms atoms;
        // Clears the whole struct first, including bytes that the assignments below do not set.
        // Doing it later would wipe the atoms.
        std::memset(static_cast<void*>(&atoms), 0, sizeof(atoms));
        atoms.transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
        atoms.transforms.m_transformA.setIdentity();
        atoms.transforms.m_transformB.setIdentity();
        atoms.transforms.m_transformA.m_translation = pivotA;
        atoms.transforms.m_transformB.m_translation = pivotB;
        atoms.lin = {hkpConstraintAtom::TYPE_LIN, 1};
        atoms.limit = {hkpConstraintAtom::TYPE_LIN_LIMIT, 2, lo, hi};
        atoms.ang = {hkpConstraintAtom::TYPE_ANG, 2, 3};
        atoms.linFriction = {hkpConstraintAtom::TYPE_LIN_FRICTION, 1, 0, 3.0f};
        atoms.angFriction = {hkpConstraintAtom::TYPE_ANG_FRICTION, 1, 1, 1, 4.0f};

        hkpGenericConstraintData d;
        hkpGenericConstraintSchemeBuilder b;
        b.begin(&d);
        b.setPivotA(pivotA);
        b.setPivotB(pivotB);
        b.setBasisABodyFrame();
        b.setBasisBBodyFrame();
        // The atoms name an axis of B's frame by number, while the program loads the same
        // direction into a slot and then names the slot. The atoms' local rotations are identity,
        // so their axis 1 is B's own y axis, which goes into slot 0 here.
        b.setAxisFromB(hkVector4(0, 1, 0), 0);
        b.constrainLinear(0);
        b.setAxisFromB(hkVector4(0, 0, 1), 1);
        b.setLinearLimit(1, lo, hi);
        b.constrainAllAngular();
        b.setAxisFromB(hkVector4(1, 0, 0), 2);
        // The linear row, the limit and the three angular rows use results 0 to 4, so this
        // friction reads slot 5 and the angular friction reads slot 6. A row that claimed the
        // wrong number of results would change the bytes of both.
        b.setLinearFriction(2, 3.0f);
        b.setAngularFriction(1, 4.0f);
        b.end();

        SchemeBuild fromAtoms, fromProgram;
        // Both sides get the same pair of transforms but write into buffers of their own.
        fromAtoms.ta = fromProgram.ta = randomTransform();
        fromAtoms.tb = fromProgram.tb = randomTransform();
        uint8_t* cursor = fromAtoms.begin();
        ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&atoms, int(sizeof(Atoms)), fromAtoms.in, cursor));
        const int atomBytes = int(cursor - fromAtoms.begin());
        const int programBytes = fromProgram.run(d);
        EXPECT_LE(programBytes, d.m_scheme.m_info.m_sizeOfSchemas);  // the account is an upper bound
        // Equal lengths are required first, since atomBytes is the length of the comparison that
        // follows.
        ASSERT_EQ(programBytes, atomBytes);
        EXPECT_EQ(std::memcmp(fromAtoms.begin(), fromProgram.begin(), size_t(atomBytes)), 0);
    }
}

// The rotation of B about A's x axis by angle; the interpreter measures it as -angle.
void turnB(SchemeBuild& build, float angle)
{
    build.tb = rotatedAbout(hkVector4(1, 0, 0), angle, hkVector4(0, 0, 0));
}

TEST(GenericConstraintData, AngularLimitContinuesItsAngleAcrossTheSeam)
{
    dynamics_test::Env env;
    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    // The range reaches past pi on both sides, so it makes sense only if the angle is tracked
    // continuously and not folded into one turn.
    const int index = b.setAngularLimit(0, -4.0f, 4.0f);
    b.end();
    SchemeBuild build;
    turnB(build, -3.1f);
    build.run(d);
    // The third component keeps the last measured angle, which the next run starts from.
    EXPECT_NEAR(d.getParameters(index)->v[2], 3.1f, 0.01f);
    turnB(build, 3.1f);
    build.run(d);
    // The raw measurement is now -3.1. The value nearest to the stored 3.1 that describes the same
    // rotation is -3.1 + 6.283 = 3.183, so the angle moves by about 0.08 and does not jump by 6.2.
    EXPECT_NEAR(d.getParameters(index)->v[2], -3.1f + 2.0f * kHalfTurn, 0.01f);
    // The header takes 16 bytes and the single limit row 48.
    EXPECT_EQ(build.types(build.begin() + 16 + 48),
              (std::vector<int>{hkpJacobianSchema::SCHEMA_HEADER, hkpJacobianSchema::SCHEMA_1D_ANGULAR_LIMIT}));
}

TEST(GenericConstraintData, AngularMotorCountsATurnWhenItsAngleWrapsPastTwoPi)
{
    dynamics_test::Env env;
    hkpPositionConstraintMotor motor;
    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    const int index = b.setAngularMotor(0, &motor);
    b.end();
    SchemeBuild build;
    turnB(build, -0.1f);
    build.run(d);
    // For a motor the vector holds the motor's index, the last angle within one turn and the
    // number of whole turns, in that order.
    EXPECT_NEAR(d.getParameters(index)->v[1], 0.1f, 0.01f);
    EXPECT_EQ(d.getParameters(index)->v[2], 0.0f);
    turnB(build, 0.1f);  // back across the seam: one turn less
    build.run(d);
    // The measured angle is -0.1, which is kept as 6.283 - 0.1 = 6.183 with a turn count of -1.
    // Together they still mean -0.1, so the motor sees a small step back and not almost a full
    // turn forward.
    EXPECT_NEAR(d.getParameters(index)->v[1], 2.0f * kHalfTurn - 0.1f, 0.01f);
    EXPECT_EQ(d.getParameters(index)->v[2], -1.0f);
    turnB(build, -0.1f);  // from just below 2pi to just above 0: one turn more
    const int bytes = build.run(d);
    EXPECT_NEAR(d.getParameters(index)->v[1], 0.1f, 0.01f);
    EXPECT_EQ(d.getParameters(index)->v[2], 0.0f);
    // Updating the angle and the turns must leave the motor's index alone, or the next build would
    // look up another motor.
    EXPECT_EQ(d.getParameters(index)->v[0], 0.0f);
    EXPECT_EQ(build.types(build.begin() + bytes),
              (std::vector<int>{hkpJacobianSchema::SCHEMA_HEADER, hkpJacobianSchema::SCHEMA_1D_ANGULAR_MOTOR}));
}

// A stand-in modifier that records what it is handed and widens the next row's damping.
class RecordingModifier : public hkpGenericConstraintDataModifier {
public:
    std::vector<int> arguments;
    std::vector<float> pivotAx;
    // Called while the program is being interpreted, in the place where its command stands. It
    // sees the pivot set by earlier commands, and the damping it writes into the state's input
    // applies to the rows built after it.
    void modify(hkpGenericConstraintDataInterpreterState& state, int argument) override
    {
        arguments.push_back(argument);
        pivotAx.push_back(state.m_pivotA.v[0]);
        state.m_input.m_damping = 0.25f;
    }
};

TEST(GenericConstraintData, ModifierIsCalledWithTheStateAndItsArgument)
{
    dynamics_test::Env env;
    hkpGenericConstraintData d, plain;
    RecordingModifier modifier;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    b.setPivotA(hkVector4(2, 0, 0));
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    b.addModifier(&modifier, 7);
    b.constrainAxisAlignment(0);
    b.end();
    // The same builder is pointed at a second program. It differs from the first in one command:
    // scaleDamping with 0.25 stands where the modifier was, so equal bytes show that the
    // modifier's change reached the row.
    b.begin(&plain);
    b.setPivotA(hkVector4(2, 0, 0));
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    b.scaleDamping(0.25f);
    b.constrainAxisAlignment(0);
    b.end();
    SchemeBuild x, y;
    turnB(x, 0.3f);
    turnB(y, 0.3f);
    const int n = x.run(d);
    ASSERT_EQ(y.run(plain), n);
    EXPECT_EQ(modifier.arguments, (std::vector<int>{7}));
    // A's transform is the identity, so the pivot (2, 0, 0) has the same x in the state as in the
    // body.
    EXPECT_EQ(modifier.pivotAx, (std::vector<float>{2.0f}));
    EXPECT_EQ(std::memcmp(x.begin(), y.begin(), size_t(n)), 0);
}

TEST(GenericConstraintData, MissingMotorAndParallelConeBuildSkipRecordsAndKeepTheirResults)
{
    dynamics_test::Env env;
    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    // The motor command is written straight into the arrays, ahead of the builder's own commands.
    // Commands take their vectors in sequence, so its vector also has to come before the ones that
    // the builder adds.
    d.m_scheme.m_motors.pushBack(nullptr);
    d.m_scheme.m_commands.pushBack(Scheme::COMMAND_LINEAR_MOTOR);
    d.m_scheme.m_commands.pushBack(0);
    d.m_scheme.m_data.pushBack(hkVector4(0, 0, 0, 0));  // motor 0: a null entry
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    // Equal axes have a zero cross product, so there is no direction to limit the cone about. The
    // command still uses up its vector and its result, which keeps the later commands in step.
    b.setConeLimit(0, 0.5f);  // bases equal: the axes are parallel
    b.setAxisWorld(hkVector4(1, 0, 0), 0);  // reads the vector after the motor's
    b.setLinearFriction(0, 5.0f);
    b.end();
    SchemeBuild build;
    const int bytes = build.run(d);
    using namespace hkpJacobianSchema;
    EXPECT_EQ(build.types(build.begin() + bytes),
              (std::vector<int>{SCHEMA_HEADER, SCHEMA_SKIP_RESULTS, SCHEMA_SKIP_RESULTS, SCHEMA_1D_FRICTION}));
    // The friction row is the third result: it reads the residual of runtime slot 2.
    const uint8_t* friction = build.begin() + 48;
    // The friction row starts at byte 48, after the header and two skip records of 16 bytes each.
    // It is copied into a typed object, so that the raw buffer is not read through another type.
    hkpJacobianSchema::Friction f;
    std::memcpy(&f, friction, sizeof(f));
    hkpJacobianSchema::Friction expected;
    uint8_t* c = reinterpret_cast<uint8_t*>(&expected);
    // Builds the expected row directly, at the origin along world x with force 5 and result slot
    // 2. The match shows that both skipped commands advanced the result position.
    hkpJacobianBuilder::build1dFriction(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 5.0f, build.runtime[2], build.in, c);
    EXPECT_EQ(std::memcmp(&f, &expected, sizeof(f)), 0);
}

TEST(GenericConstraintData, DamagedProgramsAreBoundedAndSkipped)
{
    // The commands are put in by hand, since the builder would not produce such programs. The
    // field vectors says how many parameter vectors exist, and types lists the records the build
    // should leave.
    struct Case {
        const char* name;
        std::vector<int> commands;
        int vectors;
        std::vector<int> types;
    };
    using namespace hkpJacobianSchema;
    // Two kinds of outcome are told apart. A known row that cannot be built, for a bad axis,
    // missing data or a missing motor, leaves a skip record so that later rows keep their result
    // positions. An unknown code or a missing modifier has no result and leaves no record. A
    // command whose arguments are cut off ends the program: the twist limit needs two words, and
    // one is left.
    const Case cases[] = {
        {"no end: stops at the array's end", {Scheme::COMMAND_ALL_LINEAR}, 0,
         {SCHEMA_HEADER, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL}},
        {"arguments cut off", {Scheme::COMMAND_ALL_LINEAR, Scheme::COMMAND_TWIST_LIMIT, 0}, 1,
         {SCHEMA_HEADER, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL}},
        {"axis out of range", {Scheme::COMMAND_LINEAR, 3, Scheme::COMMAND_LINEAR, 0, 0}, 0,
         {SCHEMA_HEADER, SCHEMA_SKIP_RESULTS, SCHEMA_1D_BILATERAL}},
        {"negative axis", {Scheme::COMMAND_ALIGN_AXIS, -1, 0}, 0, {SCHEMA_HEADER, SCHEMA_SKIP_RESULTS}},
        {"data run out", {Scheme::COMMAND_LINEAR_LIMIT, 0, Scheme::COMMAND_LINEAR_LIMIT, 0, 0}, 1,
         {SCHEMA_HEADER, SCHEMA_1D_LINEAR_LIMIT, SCHEMA_SKIP_RESULTS}},
        {"motor index out of range", {Scheme::COMMAND_LINEAR_MOTOR, 0, Scheme::COMMAND_LINEAR, 0, 0}, 1,
         {SCHEMA_HEADER, SCHEMA_SKIP_RESULTS, SCHEMA_1D_BILATERAL}},
        {"modifier missing", {Scheme::COMMAND_MODIFIER, 3, Scheme::COMMAND_LINEAR, 0, 0}, 0,
         {SCHEMA_HEADER, SCHEMA_1D_BILATERAL}},
        {"unknown codes", {99, -5, Scheme::COMMAND_LINEAR, 0, 0}, 0, {SCHEMA_HEADER, SCHEMA_1D_BILATERAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dynamics_test::Env env;
        hkpGenericConstraintData d;
        for (int v : c.commands) {
            d.m_scheme.m_commands.pushBack(v);
        }
        // As a motor's parameters this vector asks for motor 5, and as a limit's it supplies some
        // numbers to build a row from.
        for (int i = 0; i < c.vectors; ++i) {
            d.m_scheme.m_data.pushBack(hkVector4(5.0f, -1.0f, 1.0f, 0.0f));  // motor 5 does not exist
        }
        SchemeBuild build;
        build.in.m_accumulatorA = &build.acc[1];
        const int bytes = build.run(d);
        EXPECT_EQ(build.types(build.begin() + bytes), c.types);
    }
}

TEST(GenericConstraintData, ParametersAreReadAndWrittenInRange)
{
    dynamics_test::Env env;
    hkpGenericConstraintData d;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&d);
    b.setLinearLimit(0, 1.0f, 2.0f);
    b.setAngularLimit(1, 3.0f, 4.0f);
    b.end();
    const hkVector4 values[3] = {hkVector4(7, 8, 0, 0), hkVector4(9, 10, 0, 0), hkVector4(11, 12, 0, 0)};
    // Indices 1, 2 and 3 are addressed but just 0 and 1 exist, so values[0] replaces the angular
    // limit's vector and the rest is dropped.
    d.setParameters(1, 3, values);  // the last two fall past the end
    EXPECT_EQ(d.getParameters(0)->v[0], 1.0f);
    EXPECT_EQ(d.getParameters(1)->v[0], 7.0f);
    // An index past the end or below zero gives a null pointer, so callers must check before they
    // dereference.
    EXPECT_EQ(d.getParameters(2), nullptr);
    EXPECT_EQ(d.getParameters(-1), nullptr);
}

} // namespace

namespace {

// A body hung from the world's fixed body by a generic fixed joint keeps its place and
// orientation under gravity; a generic hinge about z lets it swing but holds its pivot.
TEST(GenericConstraintData, ProgramsHoldBodiesInAStepperWorld)
{
    for (bool fixedJoint : {true, false}) {
        SCOPED_TRACE(fixedJoint);
        dynamics_test::Env env;
        // The bob starts at (1, 0, 0) and is pinned at the origin, which gives the arm of length 1
        // that is checked below.
        dynamics_test::BobWorld bw(hkVector4(1, 0, 0));
        hkpWorld& world = bw.world;
        hkpRigidBody* bob = bw.bob;
        auto* data = hkCreateObject<hkpGenericConstraintData>();
        hkpGenericConstraintSchemeBuilder b;
        b.begin(data);
        // The instance below is created with a null second body, which stands for the world's
        // fixed body. The pivots have to be computed against that same body.
        b.setPivotsFromWorld(bob, world.getFixedRigidBody(), hkVector4(0, 0, 0));
        b.setBasisABodyFrame();
        b.setBasisBBodyFrame();
        b.constrainAllLinear();
        if (fixedJoint) {
            b.constrainAllAngular();
        } else {
            // Aligning axis 2 of both bases keeps the bob's z axis in line with the world's and
            // leaves rotation about z free, which makes the joint a hinge.
            b.constrainAxisAlignment(2);
        }
        b.end();
        auto* c = hkCreateObject<hkpConstraintInstance>(bob, nullptr, data);
        world.addConstraint(c);
        // Sixty steps of 1/60 s simulate one second, long enough for the hinged bob to swing
        // clearly below its start.
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
        }
        const hkVector4& x = bob->getTransform().m_translation;
        EXPECT_NEAR(x.length3(), 1.0f, 0.05f);  // the pivot holds it on its 1 m arm
        EXPECT_NEAR(x.v[2], 0.0f, 0.02f);       // in the hinge's plane
        if (fixedJoint) {
            EXPECT_NEAR(x.v[0], 1.0f, 0.05f);
            EXPECT_NEAR(x.v[1], 0.0f, 0.05f);
        } else {
            EXPECT_LT(x.v[1], -0.3f);  // swung down
        }
        // The constraint leaves the world first. Then the test gives up its own references, the
        // instance's before the data's, because the instance uses the data.
        world.removeConstraint(c);
        c->removeReference();
        data->removeReference();
    }
}

} // namespace
