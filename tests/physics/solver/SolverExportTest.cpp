/*
 * Covers what happens to solver output once rows are solved: the export of impulses, residuals and
 * impulse-limit breaches, the folding of substep velocities, and one run from building contact
 * rows through to the export. An export test writes a record stream by hand, links its headers
 * through a table to result memory, passes made-up temps and compares what was written. Records,
 * temps and results are walked side by side, so a record that uses up the wrong number of temps or
 * results shifts all that follow; several tests end with one more row to catch this. The export
 * also writes into the stream itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpPoweredChain.h"
#include "physics/solver/hkpSolverExport.h"

using namespace solver_test;

namespace {

// A stream whose headers resolve through a table.
struct Exported {
    Stream s;
    hkpJacobianHeaderInfo entries[8];
    // The table keeps the address of entries, so an Exported should stay where it was made: the
    // table in a copy would still lead to the entries of the first. There is room for eight
    // headers.
    hkpJacobianHeaderTable table{entries, 0, 8};
    void header(int a, int b, void* results, int stride, hkpConstraintInstance* instance = nullptr)
    {
        s.header(a, b);
        // The header just written is 16 bytes long and so begins at used - 16. Its table index has
        // to be filled in here, because the export finds the result pointer and the constraint
        // instance through it. The stride is kept in one byte, so it cannot go above 255.
        auto* h = reinterpret_cast<Header*>(s.at(s.used - 16));
        h->m_resultsStriding = uint8_t(stride);
        h->m_headerIndex = table.add(results, instance);
    }
};

TEST(SolverExport, ContactsNearTheirImpulseLimitAreReportedAsBreached)
{
    struct Case {
        float impulse;
        int breaches;
    };
    // The bound is 100. 99.5 counts as a breach and 98.9 does not, so reporting starts a little
    // below the bound itself.
    for (const Case& c : {Case{99.5f, 1}, Case{98.9f, 0}}) {
        hkpSolverInfo info = solverInfo();
        Accumulators acc(1);
        Exported e;
        alignas(16) uint8_t props[2][20] = {};
        // Just an address to recognise in the breach entry; the test compares it and does not read
        // through it.
        auto* instance = reinterpret_cast<hkpConstraintInstance*>(uintptr_t(0x4560));
        e.header(1, 0, props[0], 20, instance);
        SingleContact sc{};
        sc.m_row = linearRow(kX, 0.0f, kZero, 1.0f, kZero, 100.0f);
        e.s.add(sc, SCHEMA_SINGLE_CONTACT_MAX_IMPULSE);
        // On a plain contact the same word is no bound: the impulse 3 is above 1 and still adds no
        // breach.
        sc.m_row.m_angularB.v[3] = 1.0f;
        e.s.add(sc, SCHEMA_SINGLE_CONTACT);
        e.s.end();
        const float temps[2] = {c.impulse, 3.0f};
        EXPECT_EQ(hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table), c.breaches);
        // The breach list is laid over the beginning of the stream: the count in the first word,
        // also when it is zero, and the first entry 16 bytes in. Whoever needs the first records
        // has to read them before the export.
        uint32_t count;
        std::memcpy(&count, e.s.bytes(), 4);
        EXPECT_EQ(count, uint32_t(c.breaches));
        EXPECT_FLOAT_EQ(readFloat(props[0], 0), c.impulse);
        EXPECT_FLOAT_EQ(readFloat(props[1], 0), 3.0f);  // the next point, a stride further
        if (c.breaches) {
            hkpImpulseLimitBreach b;
            std::memcpy(&b, e.s.bytes() + 16, sizeof(b));
            EXPECT_EQ(b.m_solverId, 0u);
            EXPECT_EQ(b.m_constraintInstance, instance);
            EXPECT_EQ(b.m_properties, props[0]);
        }
    }
}

TEST(SolverExport, ResidualsComeFromTheRhsAndTheSumVelocities)
{
    hkpSolverInfo info = solverInfo();
    info.m_deltaTime = 0.25f;  // substep
    Accumulators acc(1);
    // Residuals are measured against these sums, which in a real step the velocity integration
    // leaves behind.
    acc[1].getSumLinearVelocity().set(2, 0, 0, 0);
    acc[1].getSumAngularVelocity().set(0, 0, 3, 0);
    Exported e;
    hkpSolverResult results[4] = {};
    e.header(1, 0, results, 8);
    e.s.add(Bilateral{linearRow(kX, 5.0f, kZero, 1.0f, kZero, 1.0f)}, SCHEMA_1D_BILATERAL);
    e.s.add(Angular{angularRow(vec(0, 0, 1), 1.0f, kZero, 7.0f)}, SCHEMA_1D_ANGULAR);
    // The skip moves the result pointer on by one and takes no temp. The friction row behind it
    // therefore reads temps[2] and temps[3] but writes results[3].
    e.s.add(SkipResults{3, {}, 1, {}}, SCHEMA_SKIP_RESULTS);
    Friction fr{linearRow(kX, 5.0f, kZero, 1.0f, kZero, 1.0f), 1.0f, {}};
    e.s.add(fr, SCHEMA_1D_FRICTION);
    e.s.end();
    const float temps[4] = {1.5f, 2.5f, 3.5f, 0.5f};
    hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table);
    // A linear right-hand side is scaled by damping over tau and by the substep length, an angular
    // one by the substep length alone. T is the whole step, four substeps of 0.25, so the angular
    // residual is 7 x 0.25 - 3 x 1 = -1.25.
    const float kLin = info.m_dampDivTauScalar * 0.25f;
    const float T = 4 * 0.25f;
    EXPECT_FLOAT_EQ(results[0].m_impulse, 1.5f);
    EXPECT_NEAR(results[0].m_residual, 5.0f * kLin - 2.0f * T, 1e-5f);
    EXPECT_FLOAT_EQ(results[1].m_impulse, 2.5f);
    EXPECT_NEAR(results[1].m_residual, 7.0f * 0.25f - 3.0f * T, 1e-5f);
    EXPECT_EQ(results[2].m_impulse, 0.0f);  // skipped
    EXPECT_FLOAT_EQ(results[3].m_impulse, 3.5f);
    EXPECT_NEAR(results[3].m_residual, (5.0f * kLin - 2.0f * T) * 0.5f, 1e-5f);  // x the bound ratio
}

TEST(SolverExport, HeadersWithoutResultsStillConsumeTheirTemps)
{
    hkpSolverInfo info = solverInfo();
    Accumulators acc(1);
    Exported e;
    // Without a result pointer nothing is written, yet the temps of these rows have to be passed
    // over: two for friction, none for the mass record, one for the bilateral row. The next
    // header's row then starts at temps[3], which is 4.
    e.header(1, 0, nullptr, 8);
    e.s.add(Friction{linearRow(kX, 1, kZero, 1, kZero, 1), 1, {}}, SCHEMA_1D_FRICTION);
    e.s.add(SetMass{}, SCHEMA_SET_MASS);
    e.s.add(Bilateral{linearRow(kX, 1, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
    hkpSolverResult results[1] = {};
    e.header(1, 0, results, 8);
    e.s.add(Bilateral{linearRow(kX, 1, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
    e.s.end();
    const float temps[4] = {1, 2, 3, 4};
    hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table);
    EXPECT_EQ(results[0].m_impulse, 4.0f);
}

TEST(SolverExport, MotorRowsCollectTheirTargetIntoTheRhs)
{
    hkpSolverInfo info = solverInfo();
    Accumulators acc(1);
    Exported e;
    hkpSolverResult results[2] = {};
    e.header(1, 0, results, 8);
    LinearMotor lm{};
    lm.m_row = linearRow(kX, 1.0f, kZero, 1, kZero, 1);
    // add returns the record's place in the stream, so the checks at the end see what the export
    // did to the record itself.
    auto* lin = e.s.add(lm, SCHEMA_1D_LINEAR_MOTOR);
    AngularMotor am{};
    am.m_row = angularRow(kX, 1, kZero, 2.0f);
    auto* ang = e.s.add(am, SCHEMA_1D_ANGULAR_MOTOR);
    e.s.end();
    const float temps[6] = {0.1f, 1.0f, 4.0f, 0.2f, 1.0f, 6.0f};
    hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table);
    // The third temp of a motor is the target collected while solving: 1 + 4 = 5 here and 2 + 6 =
    // 8 for the angular row, whose temps start at index 3.
    EXPECT_FLOAT_EQ(lin->m_row.getRhs(), 5.0f);
    EXPECT_FLOAT_EQ(ang->m_row.getRhs(), 8.0f);
    EXPECT_FLOAT_EQ(results[1].m_impulse, 0.2f);
}

TEST(SolverExport, AddVelocityAffectsLaterRowsOfItsConstraintOnly)
{
    hkpSolverInfo info = solverInfo();
    Accumulators acc(1);
    Exported e;
    hkpSolverResult first[2] = {}, second[1] = {};
    e.header(1, 0, first, 8);
    e.s.add(Bilateral{linearRow(kX, 0, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
    AddVelocity av{};
    av.m_velocity.set(1, 0, 0, 0);
    // The added velocity counts for the rows behind it up to the next header. The record takes no
    // result slot, so the row after it reports to first[1], with the residual 0 - 1 x T.
    e.s.add(av, SCHEMA_ADD_VELOCITY);
    e.s.add(Bilateral{linearRow(kX, 0, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
    // A new header drops the added velocity. If it stayed, this constraint would report -T as well
    // instead of 0.
    e.header(1, 0, second, 8);
    e.s.add(Bilateral{linearRow(kX, 0, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
    e.s.end();
    const float temps[3] = {0, 0, 0};
    hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table);
    const float T = float(info.m_numSteps) * info.m_deltaTime;
    EXPECT_NEAR(first[0].m_residual, 0.0f, 1e-6f);
    EXPECT_NEAR(first[1].m_residual, -1.0f * T, 1e-5f);
    EXPECT_NEAR(second[0].m_residual, 0.0f, 1e-6f);
    EXPECT_EQ(acc[1].getSumLinearVelocity().v[0], 0.0f);  // the accumulator itself is untouched
}

TEST(SolverExport, ManifoldFrictionResultsGoWhereTheRecordPoints)
{
    hkpSolverInfo info = solverInfo();
    Accumulators acc(1);
    Exported e;
    alignas(16) uint8_t area[64] = {};
    uint8_t* props = area;        // the header's result pointer
    float* friction = reinterpret_cast<float*>(area + 32);
    e.header(1, 0, props, 20);
    Friction3d f{};
    f.m_row0 = linearRow(kX, 0, kZero, 1, kZero, 1);
    f.m_row1 = linearRow(vec(0, 1, 0), 0, kZero, 1, kZero, 1);
    f.m_row2 = angularRow(vec(0, 1, 0), 1, kZero, 0);
    // The offset is in bytes from the header's result pointer. The three impulses land 8 bytes
    // apart, in floats 0, 2 and 4, although the header's stride is 20.
    f.m_frictionResultsOffset = 32;
    e.s.add(f, SCHEMA_3D_FRICTION);
    e.s.end();
    const float temps[4] = {1, 2, 3, 0.5f};
    hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table);
    EXPECT_EQ(friction[0], 1.0f);
    EXPECT_EQ(friction[2], 2.0f);
    EXPECT_EQ(friction[4], 3.0f);
}

// The manifold's friction record follows its contact rows, which move the result pointer on by
// a stride each; its offset still counts from the header's result pointer (the first point's
// properties), or the carried-over friction lands in the contact points and the next step's
// friction reads a stale, huge target.
TEST(SolverExport, ManifoldFrictionResultsAfterTheContactRowsCountFromTheHeader)
{
    struct Case {
        int8_t type;
        int temps;
    };
    for (const Case& c : {Case{SCHEMA_2D_FRICTION, 3}, Case{SCHEMA_3D_FRICTION, 4}}) {
        hkpSolverInfo info = solverInfo();
        Accumulators acc(1);
        Exported e;
        alignas(16) uint8_t area[256] = {};
        uint8_t* props = area + 64; // three points' properties, 20 bytes apart
        e.header(1, 0, props, 20);
        SingleContact sc{};
        sc.m_row = linearRow(kX, 0.0f, kZero, 1.0f, kZero, 1.0f);
        for (int i = 0; i < 3; ++i)
            e.s.add(sc, SCHEMA_SINGLE_CONTACT);
        // Signed, because the target lies before the properties. Counted from the header it leads
        // to area + 16. Counted from the result pointer after three contact rows, 60 bytes further
        // on, it would lead to props + 12, inside the first point's properties.
        const int32_t offset = -48; // the contact list's friction words, before the properties
        if (c.type == SCHEMA_2D_FRICTION) {
            Friction2d f{};
            f.m_row0 = linearRow(kX, 0, kZero, 1, kZero, 1);
            f.m_row1 = linearRow(vec(0, 0, 1), 0, kZero, 1, kZero, 1);
            f.m_frictionResultsOffset = offset;
            e.s.add(f, SCHEMA_2D_FRICTION);
        } else {
            Friction3d f{};
            f.m_row0 = linearRow(kX, 0, kZero, 1, kZero, 1);
            f.m_row1 = linearRow(vec(0, 0, 1), 0, kZero, 1, kZero, 1);
            f.m_row2 = angularRow(vec(0, 1, 0), 1, kZero, 0);
            f.m_frictionResultsOffset = offset;
            e.s.add(f, SCHEMA_3D_FRICTION);
        }
        e.s.end();
        // The contact rows use up the three zeros. The 2D record then takes 7, 8 and 9, where 9 is
        // its bound ratio and not an impulse, so the check for a third impulse below runs for the
        // 3D record alone.
        const float temps[7] = {0, 0, 0, 7, 8, 9, 1};
        hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table);
        SCOPED_TRACE(int(c.type));
        const uint8_t* friction = props + offset;
        EXPECT_EQ(readFloat(friction, 0), 7.0f);
        EXPECT_EQ(readFloat(friction, 8), 8.0f);
        if (c.temps == 4) {
            EXPECT_EQ(readFloat(friction, 16), 9.0f);
        }
        // Nothing past the three points' properties was written.
        for (int k = 64 + 60; k < 256; ++k)
            ASSERT_EQ(area[k], 0) << k;
    }
}

TEST(VelocityStages, TwoSubstepsFoldTheVelocitiesIntoTheMean)
{
    hkpSolverInfo info = solverInfo();
    info.m_numSteps = 2;
    // Has to stay the inverse of m_numSteps, since the last substep forms the mean with it.
    info.m_invNumSteps = 0.5f;
    info.m_globalAccelerationPerSubStep.set(0, -1, 0, 0);
    Accumulators acc(1);
    acc[1].m_linearVelocity.set(2, 0, 0, 0);
    // This adds the gravity of the first substep, before its rows would be solved.
    // hkpIntegrateVelocities then adds the gravity for the following substep itself, which is the
    // last -1.0f in the y check below.
    hkpApplyGravity(info, acc.data());
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[1], -1.0f);
    uint8_t last = 9;
    const float k = info.m_tauDivDamp.v[0];
    EXPECT_EQ(hkpIntegrateVelocities(info, 0, acc.data(), nullptr, last), 1);
    EXPECT_EQ(last, 0);
    // L = X + dL + gravity, X = k dL.
    EXPECT_FLOAT_EQ(acc[1].getSumLinearVelocity().v[0], 2.0f * k);
    // The next substep starts from the real velocity 2 plus the sum so far, 2k. Whoever changes
    // the velocity in between works on this total, and the next call has to take the sum off
    // again.
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[0], 2.0f * k + 2.0f);
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[1], -1.0f * k - 1.0f - 1.0f);
    acc[1].m_linearVelocity.v[0] += 1.0f;  // the second substep's rows sped the body up
    EXPECT_EQ(hkpIntegrateVelocities(info, 1, acc.data(), nullptr, last), 1);
    EXPECT_EQ(last, 1);
    // L = dL = 3; X = (k 2 + k 3) x 0.5 x damping / tau = 2.5.
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[0], 3.0f);
    EXPECT_NEAR(acc[1].getSumLinearVelocity().v[0], 2.5f, 1e-5f);
}

TEST(VelocityStages, RestTestRepairAndRangeEnd)
{
    hkpSolverInfo info = solverInfo();
    info.m_numSteps = 1;
    info.m_invNumSteps = 1.0f;
    info.setTauAndDamping(1.0f, 1.0f);
    // Classes 0 and 1 stop every slow body (their rest threshold is huge).
    info.m_deactivationInfo[0] = {10.0f, 10.0f, 0.5f, 2.1267625e37f, {0, 0}, {0, 0}};
    Accumulators acc(3);
    acc[1].m_deactivationClass = 0;
    // 0.05 is far below the thresholds, so the rest test sets this body's velocity to zero.
    acc[1].m_linearVelocity.set(0.05f, 0, 0, 0);
    acc[2].m_deactivationClass = 0;
    // One bad component is enough to have both velocities replaced. They come back with 1 in x, so
    // a repaired body can be told from one that was put to rest.
    acc[2].m_angularVelocity.set(0, NAN, 0, 0);
    acc[3].m_deactivationClass = 0;
    acc[3].m_linearVelocity.set(0.05f, 0, 0, 0);
    uint8_t last;
    // The end pointer is exclusive. acc[3] is as slow as acc[1] and in the same class, so it would
    // be stopped too if the range included it.
    hkpIntegrateVelocities(info, 0, acc.data(), &acc[3], last);
    EXPECT_EQ(acc[1].m_linearVelocity.v[0], 0.0f);
    EXPECT_EQ(acc[2].m_linearVelocity.v[0], 1.0f);  // repaired, not zero
    EXPECT_EQ(acc[2].m_angularVelocity.v[0], 1.0f);
    EXPECT_EQ(acc[3].m_linearVelocity.v[0], 0.05f);  // past the range's end
}

} // namespace

#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolve.h"

namespace {

// Build, solve and export together: a unit box resting on the fixed body on four contact points
// stays at rest under gravity, and its contact impulses carry its weight.
TEST(ContactSolvePipeline, ABoxOnTheGroundRestsAndItsImpulsesCarryItsWeight)
{
    constexpr int kReserved = 4;
    // The atom's memory is laid out by hand in 16-byte vectors: 3 for its first 48 bytes, 2 for
    // each reserved point, and 6 (96 bytes) for four property blocks of 20 bytes, 80 in total.
    std::vector<hkVector4> list(3 + 2 * kReserved + 6);
    auto* atom = reinterpret_cast<hkpSimpleContactConstraintAtom*>(list.data());
    atom->m_type = hkpConstraintAtom::TYPE_CONTACT;
    atom->m_numContactPoints = 4;
    atom->m_numReservedContactPoints = kReserved;
    atom->updatePropertiesStriding();
    uint8_t* points = reinterpret_cast<uint8_t*>(list.data()) + 48;
    // The properties start behind the reserved points, not behind the used ones. Both counts are 4
    // here, but the offset has to follow the reserved count.
    uint8_t* props = points + 32 * kReserved;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        const hkVector4 p(corners[i][0], 0, corners[i][1], 0), n(0, 1, 0, 0);
        // A point takes 32 bytes: the position first, then the normal.
        std::memcpy(points + 32 * i, &p, 16);
        std::memcpy(points + 32 * i + 16, &n, 16);
        const float tracked = -1e-3f;
        std::memcpy(props + 20 * i + 16, &tracked, 4);
        props[20 * i + 12] = 60;  // some friction
    }
    props[20 * 1 + 15] = 2;  // points 0 and 1 form a pair
    hkpSolverInfo info = solverInfo();
    // An acceleration of 10 over a substep of 1 / 240 s. Four substeps add up to 10 / 60, the
    // impulse expected at the end for a body of mass 1.
    info.m_globalAccelerationPerSubStep.set(0, -10.0f / 240.0f, 0, 0);
    float lastImpulse = 0;
    float lastVelocity = 0;
    // The atom lives outside the loop, so the results exported into its properties are there when
    // the next step builds its rows. Thirty steps give the contact impulses time to settle.
    for (int step = 0; step < 30; ++step) {
        Accumulators acc(1);
        // A unit cube of mass 1 has the inertia (1 + 1) / 12 = 1 / 6 about each axis, hence 6 in
        // the first three lanes and the inverse mass 1 in the fourth.
        acc[1].m_inverseMasses.set(6, 6, 6, 1);
        acc[1].m_centreOfMass.set(0, 0.5f, 0, 0);
        // Accumulators are new in each step, and the box is put back at the same height. Its
        // vertical velocity is the one piece of motion carried over.
        acc[1].m_linearVelocity.set(0, lastVelocity, 0, 0);
        hkpJacobianBuildInput in = buildInput(acc, 1, 0);
        hkpJacobianHeaderInfo entries[2];
        hkpJacobianHeaderTable table{entries, 0, 2};
        in.m_headerTable = &table;
        std::vector<hkVector4> schemas(32);
        uint8_t* cursor = reinterpret_cast<uint8_t*>(schemas.data());
        hkpJacobianBuilder::buildContactJacobians(atom, in, true, cursor);
        // The builder has moved the cursor past its records. The zeros written there mark the end
        // of the stream, so this has to come after the build and before the solve.
        std::memset(cursor, 0, 16);
        // The solver adds its impulses up in the temps, so each step needs them at zero.
        std::vector<float> temps(16, 0.0f);
        hkSolveAndIntegrateSubsteps(info, schemas.data(), acc.data(), temps.data());
        // Has to follow the solve, since it reads the temps and sum velocities that the solve
        // leaves behind. It writes each contact's impulse into that point's properties, where the
        // loop below picks it up.
        EXPECT_EQ(hkpExportSolverResults(info, temps.data(), schemas.data(), acc.data(), &table), 0);
        lastVelocity = acc[1].m_linearVelocity.v[1];
        // Cleared in each step, so the value checked at the end is the impulse of the last step
        // and not a total over thirty.
        lastImpulse = 0;
        for (int i = 0; i < 4; ++i) {
            lastImpulse += readFloat(props + 20 * i, 0);
        }
    }
    EXPECT_NEAR(lastVelocity, 0.0f, 0.02f);
    EXPECT_NEAR(lastImpulse, 10.0f / 60.0f, 0.02f);  // m g dt
}

} // namespace

namespace {

// Chain rows report one result each, measured between their own link's two bodies.
TEST(SolverExport, ChainRowsReportBetweenTheirLinksBodies)
{
    for (bool ballSocket : {false, true}) {
        hkpSolverInfo info = solverInfo();
        info.m_deltaTime = 0.25f;
        Accumulators acc(2);
        acc[1].getSumLinearVelocity().set(2, 0, 0, 0);
        acc[2].getSumLinearVelocity().set(-1, 0, 0, 0);
        Exported e;
        hkpSolverResult results[8] = {};
        e.header(0, 0, results, 8);
        const int n = 2;
        const int perLink = ballSocket ? 3 : 1;
        // Both sizes are rounded up to 16 bytes and leave room for the n + 1 offsets at the end.
        // For two links the ball-socket record has 656 bytes with its offsets at 640 to 652; the
        // stiff-spring record has 160 bytes with its offsets at 148 to 160.
        const int size = ballSocket ? (308 * n + 51) & ~15 : (68 * n + 39) & ~15;
        const int offsetsAt = ballSocket ? 304 * n + 32 : 64 * n + 20;
        uint8_t* record = e.s.at(e.s.used);
        std::memset(record, 0, size_t(size));
        for (int r = 0; r < n * perLink; ++r) {
            // Each row gets its own right-hand side, r + 1, so a result that lands in the wrong
            // slot shows up.
            const LinearRow row = linearRow(kX, float(r + 1), kZero, 0, kZero, 0);
            std::memcpy(record + 16 + 48 * r, &row, sizeof(row));
        }
        // Has to come before the link count is written: it rewrites the whole first word as a
        // float, and the count sits in bytes 2 and 3 of that word.
        encodeFirstWord(record, ballSocket ? SCHEMA_BALL_SOCKET_CHAIN : SCHEMA_STIFF_SPRING_CHAIN);
        const uint16_t n16 = n;
        const uint32_t size32 = uint32_t(size);
        std::memcpy(record + 2, &n16, 2);
        std::memcpy(record + 4, &size32, 4);
        // Two links join three bodies, whose accumulators are 128 bytes apart. Link i runs from
        // body i to body i + 1, so the bodies come from these offsets and not from the header,
        // which names 0 and 0.
        const uint32_t offsets[3] = {0, 128, 256};
        std::memcpy(record + offsetsAt, offsets, sizeof(offsets));
        // The record was written by hand, so the stream's fill mark has to be moved by hand too,
        // or the next header would overwrite the chain.
        e.s.used += size_t(size);
        e.header(1, 0, results + n * perLink, 8);
        e.s.add(Bilateral{linearRow(kX, 0, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
        e.s.end();

        float temps[8];
        for (int i = 0; i < 8; ++i) {
            temps[i] = float(10 + i);
        }
        EXPECT_EQ(hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table), 0);
        const float T = 4 * 0.25f;
        SCOPED_TRACE(ballSocket ? "ball socket" : "stiff spring");
        for (int r = 0; r < n * perLink; ++r) {
            const int link = r / perLink;
            // J.S along x: body P's minus body Q's sum velocity.
            const float js = link == 0 ? 0.0f - 2.0f : 2.0f - (-1.0f);
            EXPECT_EQ(results[r].m_impulse, temps[r]);
            // The right-hand side is scaled by the substep length alone, unlike that of the single
            // linear row tested above. The first row gives 1 x 0.25 + 2 x 1 = 2.25.
            EXPECT_NEAR(results[r].m_residual, float(r + 1) * 0.25f - js * T, 1e-5f);
        }
        // The record after the chain takes the next temp.
        EXPECT_EQ(results[n * perLink].m_impulse, temps[n * perLink]);
    }
}

} // namespace

namespace {

// A powered chain reports six results per link (three linear rows, then three motor rows), each
// between its link's two bodies; a motor axis the solver holds at a limit reports its residual
// bounded by that limit, and every link's axis states go back to the chain's state array.
TEST(SolverExport, PoweredChainRowsReportAndHandTheirAxisStatesBack)
{
    namespace L = hkpPoweredChainLayout;
    hkpSolverInfo info = solverInfo();
    info.m_deltaTime = 0.25f;
    Accumulators acc(2);
    acc[1].getSumLinearVelocity().set(2, 0, 0, 0);
    acc[2].getSumLinearVelocity().set(-1, 0, 0, 0);
    Exported e;
    hkpSolverResult results[16] = {};
    e.header(0, 0, results, 8);
    const int n = 2;
    const int size = L::size(n);
    uint8_t* record = e.s.at(e.s.used);
    std::memset(record, 0, size_t(size));
    // The record keeps the linear rows of all links together and the motor rows of all links
    // behind them, while results and temps are ordered link by link. Row r = 3 of this loop is the
    // first row of link 1 and reports to results[6].
    for (int r = 0; r < 3 * n; ++r) {
        const LinearRow row = linearRow(kX, float(r + 1), kZero, 0, kZero, 0);
        std::memcpy(record + L::rows(0) + 48 * r, &row, sizeof(row));
    }
    for (int r = 0; r < 3 * n; ++r) {
        AngularRow row{};
        row.m_angularA = vec(0, 0, 1);
        row.m_angularB = vec(0, 0, -1);
        // rhs; the axis held at its smallest impulse wants to push the negative way
        row.m_angularB.v[3] = (r == 0 ? -0.5f : 0.5f) * float(r + 1);
        std::memcpy(record + L::motorRows(n, 0) + 32 * r, &row, sizeof(row));
    }
    hkpPoweredChainMotorRecord motors[2] = {};
    // Link 0 covers three different axis states. The motor record of link 1 keeps its zeroed
    // state, for which the residuals stay unbounded.
    motors[0].setState(0, AXIS_AT_MIN);
    motors[0].setState(1, AXIS_AT_MAX);
    motors[0].setState(2, AXIS_OFF);
    for (auto& m : motors) {
        for (auto& axis : m.m_axes) {
            // The first two numbers are the largest and the smallest impulse of the axis; 0.5 and
            // 2 are the divisors in the bounds worked out further down.
            axis = {0.1f, -0.2f, 0.0f, 0.5f, 2.0f};
        }
    }
    std::memcpy(record + L::motorRecords(n), motors, sizeof(motors));
    // The 0xEE bytes show how far the export writes: two links fill two bytes, and the third has
    // to stay as it is.
    uint8_t states[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t* statesPtr = states;
    // Copies the pointer itself into the record, not the bytes it points to, so states has to
    // outlive the export.
    std::memcpy(record + 8, &statesPtr, sizeof(statesPtr));
    encodeFirstWord(record, SCHEMA_POWERED_CHAIN);
    const uint16_t n16 = n;
    const uint32_t size32 = uint32_t(size);
    // The fields are placed differently from the other two chains: here the link count is at byte
    // 4 and the size at byte 16, behind the state pointer.
    std::memcpy(record + 4, &n16, 2);
    std::memcpy(record + 16, &size32, 4);
    const uint32_t offsets[3] = {0, 128, 256};
    std::memcpy(record + L::offsets(n), offsets, sizeof(offsets));
    e.s.used += size_t(size);
    e.header(1, 0, results + 6 * n, 8);
    e.s.add(Bilateral{linearRow(kX, 0, kZero, 1, kZero, 1)}, SCHEMA_1D_BILATERAL);
    e.s.end();

    float temps[16];
    for (int i = 0; i < 16; ++i) {
        temps[i] = float(10 + i);
    }
    EXPECT_EQ(hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table), 0);
    const float T = 4 * 0.25f;
    for (int link = 0; link < n; ++link) {
        SCOPED_TRACE(link);
        const float js = link == 0 ? 0.0f - 2.0f : 2.0f - (-1.0f);
        for (int k = 0; k < 3; ++k) {
            // Each link has six results in a row, the linear ones first, so linear row k of link 1
            // is results[6 + k] with the right-hand side 3 + k + 1.
            const int r = 6 * link + k;
            EXPECT_EQ(results[r].m_impulse, temps[r]);
            EXPECT_NEAR(results[r].m_residual, float(3 * link + k + 1) * 0.25f - js * T, 1e-5f);
        }
        for (int k = 0; k < 3; ++k) {
            const int r = 6 * link + 3 + k;
            EXPECT_EQ(results[r].m_impulse, temps[r]);
            // No angular sum velocities: the residual is the rhs part, unless a limit bounds it.
            // Axis 0 is held at its smallest impulse: its residual -0.125 is raised to the
            // bound of that impulse, 1.5 x -0.2 / 0.5 x 0.25 / 2 = -0.075. Axis 1 is held at its
            // largest: its residual 0.25 is lowered to 1.5 x 0.1 / 0.5 x 0.25 / 2 = 0.0375.
            float expected = (link == 0 && k == 0 ? -0.5f : 0.5f) * float(3 * link + k + 1) * 0.25f;
            if (link == 0 && k == 0) {
                expected = -0.075f;
            } else if (link == 0 && k == 1) {
                expected = 0.0375f;
            }
            // Being off does not bound a residual: axis 2 of link 0 reports its full 0.5 x 3 x
            // 0.25 = 0.375.
            EXPECT_NEAR(results[r].m_residual, expected, 1e-5f) << "axis " << k;
        }
    }
    // The states of a link's three axes share one byte, and that byte is handed back per link.
    EXPECT_EQ(states[0], uint8_t(motors[0].m_state));
    EXPECT_EQ(states[1], 0);
    EXPECT_EQ(states[2], 0xEE);
    // The record after the chain takes the next temp.
    EXPECT_EQ(results[6 * n].m_impulse, temps[6 * n]);
}

// A powered chain record whose size word disagrees with its link count is refused: the export
// stops there instead of reading past the record.
TEST(SolverExport, PoweredChainWithAnImpossibleSizeStopsTheExport)
{
    namespace L = hkpPoweredChainLayout;
    // Collects the error reports raised while it is in scope, so it has to exist before the export
    // runs.
    Errors errors;
    hkpSolverInfo info = solverInfo();
    Accumulators acc(1);
    Exported e;
    hkpSolverResult results[8] = {};
    e.header(0, 0, results, 8);
    uint8_t* record = e.s.at(e.s.used);
    const int size = L::size(1);
    std::memset(record, 0, size_t(size));
    encodeFirstWord(record, SCHEMA_POWERED_CHAIN);
    // The size word still describes one link, so the two fields contradict each other. Trusting
    // the count would mean looking for rows and offsets far behind the record.
    const uint16_t n16 = 200;  // far more links than the record holds
    const uint32_t size32 = uint32_t(size);
    std::memcpy(record + 4, &n16, 2);
    std::memcpy(record + 16, &size32, 4);
    e.s.used += size_t(size);
    e.s.end();
    float temps[8] = {};
    EXPECT_EQ(hkpExportSolverResults(info, temps, e.s.bytes(), acc.data(), &e.table), 0);
    // ASSERT rather than EXPECT, because the next line reads the first report and must not run on
    // an empty list.
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_EQ(errors.reports[0].first, int(hkError::MESSAGE_ASSERT));
    EXPECT_EQ(results[0].m_impulse, 0.0f);
}

} // namespace
