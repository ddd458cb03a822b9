/*
 * Runs small hand-made atom lists through the Jacobian builder and checks the records it writes,
 * byte offsets included, against values worked out by hand. A fixture supplies two bodies, their
 * transforms and the solver results; the builder moves a cursor through a schema buffer, and the
 * tests read record types and floats back from it. The same hinge list serves on its own and as
 * the child of several modifiers. Tests with contact children swap the process-wide contact
 * builder for a recorder and put it back after the build. The AngularRows tests call the limit and
 * angle functions directly instead of walking a list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolve.h"

using namespace solver_test;

namespace {

// 2^-23, the float epsilon. It appears below as the small term in an effective mass denominator
// and as the smallest offset the cone stabilisation stores.
constexpr float kBias = 1.1920929e-7f;

// The builder walks atoms as consecutive bytes, so the member order here is the order of the
// atoms. Zeroing first also selects axis 0 for the 2D angular atom.
struct HingeAtoms {
    hkpSetLocalTransformsConstraintAtom m_transforms;
    hkp2dAngConstraintAtom m_2dAng;
    hkpBallSocketConstraintAtom m_ballSocket;
    HingeAtoms()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
        m_transforms.m_transformA.setIdentity();
        m_transforms.m_transformB.setIdentity();
        m_2dAng.m_type = hkpConstraintAtom::TYPE_2D_ANG;
        m_ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
    }
    // Ends right after the ball socket's two-byte type. sizeof would include the padding at the
    // end of the struct, and the walk would read that as further atoms.
    static int length() { return int(offsetof(HingeAtoms, m_ballSocket) + 2); }
};

// A 4096-byte output buffer aligned like hkVector4. types() needs the cursor as the build left it,
// because the records carry no total length.
struct Schemas {
    std::vector<hkVector4> words = std::vector<hkVector4>(256);
    uint8_t* begin() { return reinterpret_cast<uint8_t*>(words.data()); }
    std::vector<int> types(const uint8_t* end) { return solver_test::schemaTypes(begin(), end); }
};

// Input for bodies 1 and 2, with identity transforms. The input holds pointers to ta, tb and
// runtime of this very object, so a Fixture must not be copied: the copy would go on using the
// members of the original.
struct Fixture {
    Accumulators acc{2};
    hkTransform ta, tb;
    hkpJacobianBuildInput in;
    hkpSolverResult runtime[16];
    Fixture()
    {
        ta.setIdentity();
        tb.setIdentity();
        in = buildInput(acc, 1, 2);
        in.m_transformA = &ta;
        in.m_transformB = &tb;
        for (int i = 0; i < 16; ++i) {
            // The first value is the impulse, the second the residual. With the index as residual,
            // a row's right-hand side shows which result it was built from.
            runtime[i] = {0.0f, float(i)};  // each slot's residual is its index
        }
        // Both pointers lead to the same array, so a test that expects the builder to store
        // something can look it up in runtime.
        in.m_runtime = runtime;
        in.m_runtimeCopy = runtime;
    }
};

TEST(AtomJacobians, HingeWritesHeaderTwoAngularAndThreeBilateralRowsAndAdvancesFiveResults)
{
    Fixture f;
    // The hinge, then a friction atom that reads the result at the cursor the hinge left.
    struct {
        HingeAtoms hinge;
        hkpLinFrictionConstraintAtom friction;
    } list;
    list.friction = {hkpConstraintAtom::TYPE_LIN_FRICTION, 1, 0, 10.0f};
    Schemas s;
    uint8_t* cursor = s.begin();
    // This length stops before the friction atom, so the first build covers the hinge alone.
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&list.hinge, HingeAtoms::length(), f.in, cursor));
    // A 16-byte header, two angular rows of 32 bytes and three bilateral rows of 48.
    EXPECT_EQ(cursor - s.begin(), 16 + 64 + 144);
    EXPECT_EQ(s.types(cursor), (std::vector<int>{1, 11, 11, 5, 5, 5}));

    const int listLength = int(offsetof(decltype(list), friction) + sizeof(list.friction));
    cursor = s.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&list, listLength, f.in, cursor));
    // 40 bytes on: the friction row reads result 5.
    EXPECT_FLOAT_EQ(readFloat(s.begin(), 224 + 12), f.in.m_rhsFactor * 5.0f);
}

TEST(AtomJacobians, LimitedHingeKeepsResultPositionsWithSkipRecords)
{
    Fixture f;
    struct {
        hkpSetLocalTransformsConstraintAtom transforms;
        hkpAngMotorConstraintAtom motor;
        hkpAngFrictionConstraintAtom friction;
        hkpAngLimitConstraintAtom limit;
        hkp2dAngConstraintAtom ang;
        hkpBallSocketConstraintAtom ballSocket;
    } list{};
    list.transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
    list.transforms.m_transformA.setIdentity();
    list.transforms.m_transformB.setIdentity();
    list.motor.m_type = hkpConstraintAtom::TYPE_ANG_MOTOR;
    // Disabled, yet it covers two axes and therefore two results. The motor above stays disabled
    // through the zeroed list and has one.
    list.friction = {hkpConstraintAtom::TYPE_ANG_FRICTION, 0, 0, 2, 5.0f};
    list.limit = {hkpConstraintAtom::TYPE_ANG_LIMIT, 1, 0, -0.5f, 0.5f, 1.0f};
    list.ang.m_type = hkpConstraintAtom::TYPE_2D_ANG;
    list.ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
    Schemas s;
    uint8_t* cursor = s.begin();
    Errors errors;
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&list, int(offsetof(decltype(list), ballSocket) + 2), f.in, cursor));
    EXPECT_TRUE(errors.reports.empty());  // a disabled motor is no loss
    // Type 3 is the skip record, 16 bytes long, so the limit row (type 12) starts at 16 + 16 + 16
    // = 48.
    EXPECT_EQ(s.types(cursor), (std::vector<int>{1, 3, 3, 12, 11, 11, 5, 5, 5}));
    // Byte 4 of a skip record is the number of results to step over. One for the motor and two for
    // the friction bring the limit to index 3; without these records the later rows would exchange
    // results with their neighbours.
    EXPECT_EQ(s.begin()[16 + 4], 1);
    EXPECT_EQ(s.begin()[32 + 4], 2);
    // The limit reads its own result (index 3): P = -3 is within pi of the measured angle 0.
    EXPECT_NEAR(readFloat(s.begin(), 48 + 28), 0.0f, 1e-6f);
}

// Identity transforms put both pivots at the origin, where the direction between them has zero
// length and cannot be normalised, so the builder needs a fixed axis to fall back on.
TEST(AtomJacobians, StiffSpringWithCoincidentPivotsUsesTheXAxisAndTheFullLength)
{
    Fixture f;
    hkpStiffSpringConstraintAtom spring{hkpConstraintAtom::TYPE_STIFF_SPRING, 0.75f};
    Schemas s;
    uint8_t* cursor = s.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&spring, 8, f.in, cursor));
    EXPECT_EQ(cursor - s.begin(), 64);
    EXPECT_NEAR(readFloat(s.begin(), 16), 1.0f, 1e-5f);
    // The distance is 0, so the error is the whole length of 0.75. Result 0 has residual 0 and
    // adds nothing.
    EXPECT_FLOAT_EQ(readFloat(s.begin(), 16 + 12), f.in.m_rhsFactor * 0.75f);
}

// A modifier points to its child list instead of containing it, so the child has to outlive the
// build.
TEST(AtomJacobians, IgnoreModifierTakesTheHeaderBack)
{
    Fixture f;
    HingeAtoms hinge;
    hkpIgnoreModifierConstraintAtom ignore{};
    ignore.m_type = hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT;
    ignore.m_child = reinterpret_cast<hkpConstraintAtom*>(&hinge);
    ignore.m_childSize = uint16_t(HingeAtoms::length());
    Schemas s;
    uint8_t* cursor = s.begin();
    hkpJacobianHeaderInfo entries[4];
    hkpJacobianHeaderTable table{entries, 0, 4};
    f.in.m_headerTable = &table;
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&ignore, int(sizeof(ignore)), f.in, cursor));
    // Cursor and table have to go back together; a table entry left behind would refer to a header
    // that is no longer in the buffer.
    EXPECT_EQ(cursor, s.begin());
    EXPECT_EQ(table.m_numEntries, 0u);
}

TEST(AtomJacobians, MassChangerWrapsTheChildInScaledAndRestoringSetMassRecords)
{
    Fixture f;
    // The first three values are the inverse inertia and the last is the inverse mass, 4 for A and
    // 8 for B.
    f.acc[1].m_inverseMasses.set(1, 2, 3, 4);
    f.acc[2].m_inverseMasses.set(8, 8, 8, 8);
    HingeAtoms hinge;
    hkpMassChangerModifierConstraintAtom mc{};
    mc.m_type = hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER;
    mc.m_child = reinterpret_cast<hkpConstraintAtom*>(&hinge);
    mc.m_childSize = uint16_t(HingeAtoms::length());
    mc.m_factorA = 2.0f;
    mc.m_factorB = 0.5f;
    // An address with no object behind it: the builder may pass it on to the header table, and the
    // test compares it without reading through it.
    hkpConstraintInstance* instance = reinterpret_cast<hkpConstraintInstance*>(uintptr_t(0x1230));
    f.in.m_constraintInstance = instance;
    hkpJacobianHeaderInfo entries[4];
    hkpJacobianHeaderTable table{entries, 0, 4};
    f.in.m_headerTable = &table;
    Schemas s;
    uint8_t* cursor = s.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&mc, int(sizeof(mc)), f.in, cursor));
    // Outer header, scaled masses (23), the complete hinge with a header of its own, then the
    // original masses. The last record has to follow the child's rows, or later constraints would
    // be solved with the scaled masses.
    EXPECT_EQ(s.types(cursor), (std::vector<int>{1, 23, 1, 11, 11, 5, 5, 5, 23}));
    // The hinge writes 224 bytes (its info reserves 256), the modifier adds 80.
    EXPECT_EQ(cursor - s.begin(), 224 + 80);
    ASSERT_EQ(table.m_numEntries, 2u);
    // The outer header owns no results; they belong to the child's header, which also carries the
    // constraint instance.
    EXPECT_EQ(entries[0].m_solverResults, nullptr);
    EXPECT_EQ(entries[1].m_solverResults, f.runtime);
    EXPECT_EQ(entries[1].m_constraintInstance, instance);
    EXPECT_EQ(s.begin()[1], 0);  // outer header: striding 0
    const auto& scaled = *reinterpret_cast<const hkpJacobianSchema::SetMass*>(s.begin() + 16);
    // The factors multiply inverse masses: 4 * 2 = 8 for A and 8 * 0.5 = 4 for B.
    EXPECT_EQ(scaled.m_inverseMassesA.v[3], 8.0f);
    EXPECT_EQ(scaled.m_inverseMassesB.v[3], 4.0f);
    EXPECT_NEAR(scaled.m_inverseMassesA.v[0], 2.0f, 1e-5f);  // the first word carries the type
    // A mass record is 32 bytes long, so the restoring one starts 32 bytes before the end.
    const auto& restore = *reinterpret_cast<const hkpJacobianSchema::SetMass*>(cursor - 32);
    EXPECT_EQ(restore.m_inverseMassesB.v[1], 8.0f);
    // The child's rows see the scaled masses: a bilateral row's diagonal holds 8 + 4.
    const float ijd = readFloat(s.begin(), 48 + 16 + 64 + 44);
    EXPECT_NEAR(ijd, 12.0f, 1e-4f);
}

TEST(AtomJacobians, SoftContactScalesDampingAndTauForTheChild)
{
    Fixture f;
    HingeAtoms hinge;
    hkpSoftContactModifierConstraintAtom soft{};
    soft.m_type = hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
    soft.m_child = reinterpret_cast<hkpConstraintAtom*>(&hinge);
    soft.m_childSize = uint16_t(HingeAtoms::length());
    soft.m_tau = 0.5f;
    Schemas plain, softened;
    uint8_t* c1 = plain.begin();
    uint8_t* c2 = softened.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&hinge, HingeAtoms::length(), f.in, c1));
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&soft, int(sizeof(soft)), f.in, c2));
    // Equal sizes mean that the same offset addresses the same field in both buffers.
    ASSERT_EQ(c1 - plain.begin(), c2 - softened.begin());
    // The bilateral rows follow the header and the two angular rows at 16 + 64 = 80, then every 48
    // bytes. The softened build has to give half the effective mass for tau = 0.5.
    for (int row : {80, 128, 176}) {  // the bilateral rows' effMass
        EXPECT_FLOAT_EQ(readFloat(softened.begin(), row + 28), 0.5f * readFloat(plain.begin(), row + 28));
    }
}

// A recording contact builder for the modifiers that hand a contact list on.
struct ContactCall {
    int calls = 0;
    bool header = false;
    float damping = 0;
};
// The builder hook is a plain function pointer without user data, so the recorder has to leave its
// findings in a global. Tests reset it before the build.
ContactCall g_contact;
void recordContact(const hkpSimpleContactConstraintAtom*, const hkpJacobianBuildInput& in, bool header,
                   uint8_t*& cursor)
{
    ++g_contact.calls;
    g_contact.header = header;
    g_contact.damping = in.m_damping;
    // Writes a header just when asked to, as a contact builder has to, so the record types show
    // who wrote it: the modifier or the contact.
    if (header) {
        hkpJacobianBuilder::writeHeader(in, nullptr, 20, cursor);
    }
}

// A contact atom with its points and properties directly behind it in memory. A point is eight
// floats with the normal in 4 to 6 and the distance in 7; a property block is five floats, which
// makes the striding of 20 bytes.
struct TwoPointContact {
    hkpSimpleContactConstraintAtom atom;
    float points[2][8];
    float properties[2][5];
    TwoPointContact()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        atom.m_type = hkpConstraintAtom::TYPE_CONTACT;
        atom.m_numContactPoints = 2;
        atom.m_numReservedContactPoints = 2;
        atom.updatePropertiesStriding();
        for (int i = 0; i < 2; ++i) {
            points[i][4] = 0;
            points[i][5] = 1;  // normal +y
            points[i][7] = -0.01f * float(i + 1);  // distance
            properties[i][4] = 10.0f;  // separating distance
        }
        // Nonzero marks, so that a test can tell cleared entries from untouched ones.
        atom.m_info.m_data[2] = atom.m_info.m_data[4] = atom.m_info.m_data[6] = 7;
    }
};

TEST(AtomJacobians, MovingSurfaceAddsTheTangentialSurfaceVelocityToTheRightBody)
{
    struct Case {
        int indexA;
        uint32_t selector;
        float sign;
    };
    // With index 0, A is the fixed body: the velocity goes to B (selector 1) with its sign
    // reversed. Otherwise A takes it (selector 0).
    for (const Case& c : {Case{0, 1, -1.0f}, Case{1, 0, 1.0f}}) {
        Fixture f;
        f.in.m_accumulatorIndexA = uint32_t(c.indexA);
        TwoPointContact list;
        hkpMovingSurfaceModifierConstraintAtom ms{};
        ms.m_type = hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE;
        ms.m_child = reinterpret_cast<hkpConstraintAtom*>(&list.atom);
        ms.m_velocity.set(3, 2, 0, 0);
        hkpJacobianBuilder::s_contactBuilder = recordContact;
        g_contact = {};
        Schemas s;
        uint8_t* cursor = s.begin();
        ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&ms, int(sizeof(ms)), f.in, cursor));
        // The hook is static and shared with the tests that run later, so the regular builder goes
        // back in before the results are checked.
        hkpJacobianBuilder::s_contactBuilder = hkpJacobianBuilder::buildContactJacobians;
        EXPECT_EQ(g_contact.calls, 1);
        // The modifier has written the header itself because its velocity records must come before
        // the contact's rows; a second header from the contact would be wrong.
        EXPECT_FALSE(g_contact.header);
        // The recorder writes nothing here, so the two velocity records of 32 bytes stand side by
        // side at 16 and 48.
        EXPECT_EQ(s.types(cursor), (std::vector<int>{1, 24, 24}));
        EXPECT_EQ(s.begin()[1], 20);  // the contact's properties striding
        const auto& first = *reinterpret_cast<const hkpJacobianSchema::AddVelocity*>(s.begin() + 16);
        const auto& last = *reinterpret_cast<const hkpJacobianSchema::AddVelocity*>(s.begin() + 48);
        EXPECT_EQ(first.m_bodyB, c.selector);
        EXPECT_EQ(last.m_bodyB, c.selector);
        // r = (n . v) n - v with v negated when body A is the fixed body; the y part cancels.
        EXPECT_NEAR(first.m_velocity.v[0], -3.0f * c.sign, 1e-5f);
        EXPECT_NEAR(first.m_velocity.v[1], 0.0f, 1e-6f);
        EXPECT_NEAR(last.m_velocity.v[0], 3.0f * c.sign, 1e-5f);
    }
}

TEST(AtomJacobians, SoftContactAndViscousSurfacePrepareTheContactList)
{
    Fixture f;
    TwoPointContact list;
    hkpViscousSurfaceModifierConstraintAtom vs{};
    vs.m_type = hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE;
    vs.m_child = reinterpret_cast<hkpConstraintAtom*>(&list.atom);
    vs.m_childSize = uint16_t(sizeof(list));
    // Two modifiers in a chain: soft contact leads to viscous surface, which leads to the contact
    // atom. The changes of both have to reach the innermost list.
    hkpSoftContactModifierConstraintAtom soft{};
    soft.m_type = hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
    soft.m_child = reinterpret_cast<hkpConstraintAtom*>(&vs);
    soft.m_childSize = uint16_t(sizeof(vs));
    soft.m_tau = 0.5f;
    soft.m_maxAcceleration = 240.0f * 240.0f;  // value = 1 / 0.5 + distance
    hkpJacobianBuilder::s_contactBuilder = recordContact;
    g_contact = {};
    Schemas s;
    uint8_t* cursor = s.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&soft, int(sizeof(soft)), f.in, cursor));
    hkpJacobianBuilder::s_contactBuilder = hkpJacobianBuilder::buildContactJacobians;
    EXPECT_EQ(g_contact.calls, 1);
    // Neither modifier writes a header, unlike the moving surface, so the contact is told to write
    // its own.
    EXPECT_TRUE(g_contact.header);
    // The damping scaled by the outer modifier has passed through the inner one.
    EXPECT_FLOAT_EQ(g_contact.damping, 0.5f);
    // The separating distance of 10 set by the list is replaced per point: 2 - 0.01 = 1.99 and 2 -
    // 0.02 = 1.98.
    EXPECT_NEAR(list.properties[0][4], 2.0f - 0.01f, 1e-5f);
    EXPECT_NEAR(list.properties[1][4], 2.0f - 0.02f, 1e-5f);
    EXPECT_EQ(list.atom.m_info.m_data[2], 0u);
    EXPECT_EQ(list.atom.m_info.m_data[4], 0u);
    EXPECT_EQ(list.atom.m_info.m_data[6], 0u);
    EXPECT_EQ(s.types(cursor), (std::vector<int>{1}));  // the contact's own header only
}

TEST(AtomJacobians, WalkStopsAndReportsAtAtomsItCannotBuild)
{
    // The bad atom sits between two good ones at offsets 0 and 8, so the test shows both what was
    // built before it and that the walk does not resume behind it.
    for (uint16_t bad : {uint16_t(21), uint16_t(22), uint16_t(28), uint16_t(999)}) {
        Fixture f;
        alignas(16) uint8_t list[32] = {};
        reinterpret_cast<hkpLinConstraintAtom*>(list)->m_type = hkpConstraintAtom::TYPE_LIN;
        reinterpret_cast<hkpConstraintAtom*>(list + 4)->m_type = bad;
        reinterpret_cast<hkpConstraintAtom*>(list + 8)->m_type = hkpConstraintAtom::TYPE_LIN;
        Schemas s;
        uint8_t* cursor = s.begin();
        Errors errors;
        EXPECT_FALSE(hkpJacobianBuilder::buildFromAtoms(list, 12, f.in, cursor)) << bad;
        EXPECT_FALSE(errors.reports.empty());
        // Header and first linear row, 64 bytes in all. The cursor stays behind the finished rows
        // on failure, so a caller that gets false still has records in the buffer.
        EXPECT_EQ(cursor - s.begin(), 16 + 48);
    }
}

TEST(AngularRows, HingeLimitRowAtAngleZero)
{
    Fixture f;
    f.in.m_substepInvDeltaTime = 240.0f;
    // Axis, lower and upper limit, measured angle and effective tau, in that order.
    hkpAngularLimitInfo info{hkVector4(1, 0, 0, 0), -0.5f, 0.5f, 0.0f, 0.6f};
    Schemas s;
    uint8_t* cursor = s.begin();
    hkpJacobianBuilder::build1dAngularLimit(info, f.in, cursor);
    EXPECT_EQ(cursor - s.begin(), 48);
    EXPECT_EQ(readFloat(s.begin(), 28), -0.0f);
    // Upper limit times tau times substep rate: 0.5 * 0.6 * 240 = 72. The lower limit follows with
    // -0.5.
    EXPECT_FLOAT_EQ(readFloat(s.begin(), 32), 72.0f);
    EXPECT_FLOAT_EQ(readFloat(s.begin(), 36), -72.0f);
    EXPECT_FLOAT_EQ(readFloat(s.begin(), 40), 0.6f);
    // Effective mass: tau over the summed inverse inertia of both bodies about x, which is 2, plus
    // the small bias.
    EXPECT_NEAR(readFloat(s.begin(), 12), 0.6f / (2.0f + kBias), 1e-5f);
}

TEST(AngularRows, WrapKeepsTheAngleWithinPiOfThePreviousStepAndGivesUpOnNonFiniteValues)
{
    // The second argument is the previous angle. -3 is 6 away from 3, so a full turn is added: -3
    // + 6.28319 = 3.28319, only 0.28 away. The line with 20 needs three turns and arrives at about
    // 19.85.
    EXPECT_NEAR(hkpJacobianBuilder::wrapAngle(-3.0f, 3.0f), 3.28319f, 1e-5f);
    EXPECT_NEAR(hkpJacobianBuilder::wrapAngle(3.0f, -3.0f), -3.28319f, 1e-5f);
    EXPECT_NEAR(hkpJacobianBuilder::wrapAngle(1.0f, 20.0f), 1.0f + 3 * 6.2831855f, 1e-4f);
    EXPECT_EQ(hkpJacobianBuilder::wrapAngle(0.5f, 0.0f), 0.5f);
    EXPECT_TRUE(std::isnan(hkpJacobianBuilder::wrapAngle(NAN, 0.0f)));
    // No number of turns reaches an infinite previous angle, and near 1e30 one turn is lost in
    // float rounding, so the measured angle comes back unchanged.
    EXPECT_EQ(hkpJacobianBuilder::wrapAngle(0.5f, INFINITY), 0.5f);
    EXPECT_EQ(hkpJacobianBuilder::wrapAngle(0.5f, 1e30f), 0.5f);
}

hkpConstraintFrame frameOf(const hkVector4& axis, float angle)
{
    hkpConstraintFrame f;
    f.setIdentity();
    f.m_rotation.setAxisAngle(axis, angle);
    return f;
}

TEST(AngularRows, LimitGeometriesMeasureTheirAngles)
{
    Fixture f;
    const hkVector4 x(1, 0, 0, 0), z(0, 0, 1, 0);
    // Hinge limit about x: B turned by 0.3 about x measures 0.3 (within the approximation).
    hkpAngLimitConstraintAtom lim{hkpConstraintAtom::TYPE_ANG_LIMIT, 1, 0, -1, 1, 0.5f};
    hkpAngularLimitInfo info;
    // The residual of the first result serves as the previous angle for the wrap.
    f.runtime[0].m_residual = 0.0f;
    // These functions return true when no row is to be built, so false means that info has been
    // filled in.
    ASSERT_FALSE(hkpJacobianBuilder::angLimitInfo(lim, frameOf(x, 0.0f), frameOf(x, 0.3f), f.in, info));
    EXPECT_NEAR(std::fabs(info.m_angle), 0.3f, 2e-2f);
    EXPECT_FLOAT_EQ(info.m_tauEff, 0.5f * f.in.m_tau);
    lim.m_isEnabled = 0;
    EXPECT_TRUE(hkpJacobianBuilder::angLimitInfo(lim, frameOf(x, 0.0f), frameOf(x, 0.3f), f.in, info));

    // Twist axes pointing in opposite directions: B's axis, no stiffness.
    hkpTwistLimitConstraintAtom twist{hkpConstraintAtom::TYPE_TWIST_LIMIT, 0, 0, 1, -1, 1, 1.0f};
    hkpConstraintFrame flipped;
    flipped.setIdentity();
    // x and y both negated: a half turn about z. The frame stays right-handed while its x axis
    // opposes that of A.
    flipped.m_rotation.m_col0.set(-1, 0, 0, 0);
    flipped.m_rotation.m_col1.set(0, -1, 0, 0);
    hkpJacobianBuilder::twistLimitInfo(twist, frameOf(z, 0.0f), flipped, f.in, info);
    EXPECT_NEAR(info.m_axis.v[0], -1.0f, 1e-6f);
    EXPECT_EQ(info.m_tauEff, 0.0f);
    hkpJacobianBuilder::twistLimitInfo(twist, frameOf(x, 0.0f), frameOf(x, 0.4f), f.in, info);
    EXPECT_NEAR(std::fabs(info.m_angle), 0.4f, 2e-2f);
    EXPECT_FLOAT_EQ(info.m_tauEff, f.in.m_tau);

    // Cone: A's twist axis parallel to B's reference axis is skipped; in the perpendicular mode,
    // perpendicular axes measure 0.
    hkpConeLimitConstraintAtom cone{hkpConstraintAtom::TYPE_CONE_LIMIT, 1, 0, 0, 0, 0, -1, 1, 1.0f};
    // Parallel axes have a zero cross product, which gives no axis to turn about.
    EXPECT_TRUE(hkpJacobianBuilder::coneLimitInfo(cone, frameOf(x, 0.0f), frameOf(x, 0.0f), f.in, info));
    cone.m_refAxisInB = 1;
    cone.m_angleMeasurementMode = 1;
    ASSERT_FALSE(hkpJacobianBuilder::coneLimitInfo(cone, frameOf(x, 0.0f), frameOf(x, 0.0f), f.in, info));
    EXPECT_NEAR(info.m_angle, 0.0f, 1e-5f);
    EXPECT_NEAR(info.m_axis.v[2], 1.0f, 1e-6f);  // +(x cross y) in this mode
    cone.m_angleMeasurementMode = 0;
    ASSERT_FALSE(hkpJacobianBuilder::coneLimitInfo(cone, frameOf(x, 0.0f), frameOf(x, 0.0f), f.in, info));
    // The same perpendicular axes measure pi/2 in this mode, and the axis has the opposite sign.
    EXPECT_NEAR(info.m_angle, 1.5707964f, 1e-2f);
    EXPECT_NEAR(info.m_axis.v[2], -1.0f, 1e-6f);
}

TEST(AngularRows, ConeStabilisationDecaysTheStoredOffset)
{
    struct Case {
        float offset;
        float residual;
        float stored;
    };
    // h = stepDeltaTime / 2 = 1/120: m = min(0.005, 1/120); a tiny offset is stored as 2^-23.
    for (const Case& c : {Case{0.1f, 0.0f, 0.095f}, Case{1e-9f, 0.0f, kBias}}) {
        Fixture f;
        f.in.m_stepDeltaTime = 1.0f / 60.0f;
        f.runtime[0] = {0.0f, c.residual};
        f.runtime[1] = {c.offset, 0.0f};
        // The 8 is a byte offset from the cone's own result to the one that keeps the
        // stabilisation offset. A result is two floats, so it leads to runtime[1].
        hkpConeLimitConstraintAtom cone{hkpConstraintAtom::TYPE_CONE_LIMIT, 1, 0, 1, 0, 8, -1, 1, 1.0f};
        hkpAngularLimitInfo info;
        const hkVector4 x(1, 0, 0, 0);
        ASSERT_FALSE(hkpJacobianBuilder::coneLimitInfo(cone, frameOf(x, 0.0f), frameOf(x, 0.0f), f.in, info));
        // 0.1 decays by 0.005 to 0.095. The tolerance is just tight enough for the second case: a
        // stored 0 would miss 1.19e-7 by more than 1e-7.
        EXPECT_NEAR(f.runtime[1].m_impulse, c.stored, 1e-7f);
    }
}

TEST(AngularRows, FrictionWithNegativeTorqueStillBuildsOnlyZeroDisables)
{
    for (float torque : {-1.0f, 0.0f}) {
        Fixture f;
        hkpAngFrictionConstraintAtom fr{hkpConstraintAtom::TYPE_ANG_FRICTION, 1, 1, 2, torque};
        Schemas s;
        uint8_t* cursor = s.begin();
        ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&fr, int(sizeof(fr)), f.in, cursor));
        if (torque == 0.0f) {
            EXPECT_EQ(s.types(cursor), (std::vector<int>{1, 3}));
            // Both axes are skipped with one record, which keeps the results of later atoms in
            // place.
            EXPECT_EQ(s.begin()[16 + 4], 2);
        } else {
            EXPECT_EQ(s.types(cursor), (std::vector<int>{1, 13, 13}));
            EXPECT_FLOAT_EQ(readFloat(s.begin(), 16 + 28), 240.0f * 0.0f);
            // The rows are 48 bytes long, so the second starts at 64. Residuals 0 and 1 times the
            // substep rate of 240 show that the two rows read consecutive results.
            EXPECT_FLOAT_EQ(readFloat(s.begin(), 64 + 28), 240.0f * 1.0f);  // second result's residual
            // Torque becomes an impulse per substep by dividing by 240, and its negative sign is
            // kept.
            EXPECT_FLOAT_EQ(readFloat(s.begin(), 16 + 32), -1.0f / 240.0f);
        }
    }
}

} // namespace
