// Breakable and malleable wrappers: the wrapped data's figures with the wrappers' own runtime,
// the break test on the previous solve's impulses (strictly above the limit), the listener, the
// velocity revert, broken builds that write a bare header, removal from a stepping world, and
// softer rows of a malleable wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/malleable/hkpMalleableConstraintData.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"

namespace {

// Keeps a copy of each event, because the tests look at them after the callback has returned. The
// number of copies tells how often a break was announced.
struct RecordingListener : public hkpBreakableListener {
    std::vector<hkpConstraintBrokenEvent> events;
    void constraintBrokenCallback(hkpConstraintBrokenEvent& event) override { events.push_back(event); }
};

// The offset is in bytes. Going through memcpy avoids alignment and aliasing trouble when a float
// is read from raw bytes.
float floatAt(const uint8_t* p, int offset)
{
    float f;
    std::memcpy(&f, p + offset, 4);
    return f;
}

void setFloat(uint8_t* p, int offset, float f)
{
    std::memcpy(p + offset, &f, 4);
}

// A build input over two bodies, a runtime block for the wrapper and a schema area.
struct Build {
    // The input below holds raw pointers to the transforms, runtime and instance of this same
    // object. A Build must therefore not be copied, as the copy would still point into the first
    // one.
    solver_test::Accumulators acc{2};
    hkTransform ta, tb;
    hkpJacobianBuildInput in;
    // Zeroed bytes mean no impulses and an unbroken wrapper. The contents persist between calls,
    // which is how velocities saved by a build reach a later setupCallback.
    std::vector<uint8_t> runtime = std::vector<uint8_t>(256, 0);
    std::vector<hkVector4> words = std::vector<hkVector4>(256);
    hkpConstraintInternal record{};
    hkpConstraintInstance instance{hkpConstraintInstance::PRIORITY_PSI};
    Build()
    {
        ta.setIdentity();
        tb.setIdentity();
        tb.m_translation.set(0.5f, 0.25f, 0);
        in = solver_test::buildInput(acc, 1, 2);
        in.m_transformA = &ta;
        in.m_transformB = &tb;
        in.m_runtime = runtime.data();
        in.m_runtimeCopy = runtime.data();
        record.m_callbackRequest = hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY |
                                   hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK;
        instance.m_internal = &record;
        in.m_constraintInstance = &instance;
    }
    // The record is a plain member and not made by a world, so the instance is unlinked from it
    // before being destroyed.
    ~Build() { instance.m_internal = nullptr; }
    uint8_t* begin() { return reinterpret_cast<uint8_t*>(words.data()); }
    // Writing starts at the front again on each call, so a second build overwrites the first. The
    // result is the number of bytes the cursor moved.
    int build(hkpConstraintData& d)
    {
        uint8_t* cursor = begin();
        d.buildJacobian(in, &cursor);
        return int(cursor - begin());
    }
};

TEST(BreakableConstraintData, ReportsTheWrappedFiguresWithItsOwnRuntime)
{
    dynamics_test::Env env;
    hkpBallAndSocketConstraintData ball;
    hkpBreakableConstraintData breakable(&ball);
    EXPECT_EQ(breakable.getType(), hkpConstraintData::CONSTRAINT_TYPE_BREAKABLE);
    EXPECT_EQ(breakable.m_solverResultLimit, 10.0f);
    EXPECT_FALSE(breakable.m_removeWhenBroken);
    EXPECT_FALSE(breakable.m_revertBackVelocityOnBreak);
    EXPECT_TRUE(breakable.requiresSetupCallback());
    EXPECT_EQ(breakable.m_childRuntimeSize, 24);
    EXPECT_EQ(breakable.m_childNumSolverResults, 3);
    for (bool want : {false, true}) {
        hkpConstraintData::RuntimeInfo rt;
        breakable.getRuntimeInfo(want, rt);
        // The wrapped 24 bytes are three results of 8. The wrapper's own 52 follow: 4 for the
        // broken flag and 48 for four saved velocities of three floats.
        EXPECT_EQ(rt.m_sizeOfExternalRuntime, 24 + 52);
        EXPECT_EQ(rt.m_numSolverResults, 3);
    }
    hkpConstraintData::ConstraintInfo wrapped, info;
    ball.getConstraintInfo(wrapped);
    breakable.getConstraintInfo(info);
    // The atoms are the wrapper's own, but the schema and result sizes must be the wrapped ones,
    // since the wrapped rows are what gets written.
    EXPECT_EQ(info.m_atoms, &breakable.m_atoms);
    EXPECT_EQ(info.m_sizeOfAllAtoms, int(sizeof(hkpBridgeConstraintAtom)));
    EXPECT_EQ(info.m_sizeOfSchemas, wrapped.m_sizeOfSchemas);
    EXPECT_EQ(info.m_numSolverResults, wrapped.m_numSolverResults);
    EXPECT_EQ(info.m_numSolverElemTemps, wrapped.m_numSolverElemTemps);

    hkpMalleableConstraintData malleable(&ball);
    EXPECT_EQ(malleable.getType(), hkpConstraintData::CONSTRAINT_TYPE_MALLEABLE);
    EXPECT_EQ(malleable.getStrength(), 0.01f);
    hkpConstraintData::RuntimeInfo rt;
    malleable.getRuntimeInfo(true, rt);
    EXPECT_EQ(rt.m_numSolverResults, 3);
    // A malleable wrapper has no state to save, so it adds nothing to the wrapped 24 bytes.
    EXPECT_EQ(rt.m_sizeOfExternalRuntime, 24);
}

// The magnitude is the root of the summed squares, so 3 and 4 give 5. A limit of 5.0 holds because
// the comparison is strict, and 4.9 breaks.
TEST(BreakableConstraintData, BreaksOnlyWhenTheImpulsesExceedTheLimit)
{
    struct Case {
        float limit;
        bool breaks;
    } cases[] = {{5.0f, false}, {4.9f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        dynamics_test::Env env;
        hkpHingeConstraintData hinge;
        hkpBreakableConstraintData breakable(&hinge);
        ASSERT_EQ(breakable.m_childNumSolverResults, 5);
        RecordingListener listener;
        breakable.setBreakingListener(&listener);
        breakable.setThreshold(c.limit);
        breakable.setRemoveWhenBroken(true);
        Build b;
        const float impulses[5] = {3, 4, 0, 0, 0};
        // Results lie 8 bytes apart, the impulse first and the residual 4 bytes after it. The
        // residuals must stay out of the sum, or the magnitude would not be 5.
        for (int i = 0; i < 5; ++i) {
            setFloat(b.runtime.data(), 8 * i, impulses[i]);
            setFloat(b.runtime.data(), 8 * i + 4, 1.5f);
        }
        breakable.setupCallback(b.in);
        EXPECT_EQ(b.runtime[breakable.m_childRuntimeSize] != 0, c.breaks);
        EXPECT_EQ(breakable.getIsBroken(&b.instance), false);  // the record holds no runtime
        // A broken wrapper has nothing left to test and withdraws its callback request; an
        // unbroken one must keep it.
        EXPECT_EQ((b.record.m_callbackRequest & hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK) != 0, !c.breaks);
        ASSERT_EQ(listener.events.size(), c.breaks ? 1u : 0u);
        if (c.breaks) {
            EXPECT_FLOAT_EQ(listener.events[0].m_forceMagnitude, 5.0f);
            EXPECT_EQ(listener.events[0].m_breakableData, &breakable);
            EXPECT_EQ(listener.events[0].m_constraintInstance, &b.instance);
            EXPECT_TRUE(listener.events[0].m_removed);
        }
        // The impulses are cleared whatever happened; the residuals stay.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(floatAt(b.runtime.data(), 8 * i), 0.0f);
            EXPECT_EQ(floatAt(b.runtime.data(), 8 * i + 4), 1.5f);
        }
        // Already broken: cleared again, no second event.
        setFloat(b.runtime.data(), 0, 100.0f);
        breakable.setupCallback(b.in);
        EXPECT_EQ(floatAt(b.runtime.data(), 0), 0.0f);
        // Both cases end with one event. The wrapper with limit 4.9 had broken before, and the one
        // with 5.0 breaks only now, on the 100 planted above.
        EXPECT_EQ(listener.events.size(), c.breaks ? 1u : 1u);
    }
}

// The order matters: building an unbroken wrapper saves the velocities, and the setupCallback that
// breaks it blends them with the current ones.
TEST(BreakableConstraintData, RevertsVelocitiesTowardsTheSavedOnes)
{
    dynamics_test::Env env;
    hkpBallAndSocketConstraintData ball;
    hkpBreakableConstraintData breakable(&ball);
    breakable.setRevertBackVelocityOnBreak(true);
    Build b;
    b.acc[1].m_linearVelocity.set(1, 2, 3, 4);
    b.acc[2].m_linearVelocity.set(-1, -2, -3, 8);
    b.acc[1].m_angularVelocity.set(0.5f, 0, 0, 2);
    b.acc[2].m_angularVelocity.set(0, 0.5f, 0, 6);
    b.build(breakable);  // unbroken: saves the velocities
    const int own = breakable.m_childRuntimeSize;
    // The saved velocities start 4 bytes into the wrapper's own block and take 12 bytes each:
    // linear for 1 and 2, then angular for 1 and 2. Their fourth components are not saved.
    EXPECT_EQ(floatAt(b.runtime.data(), own + 4), 1.0f);
    EXPECT_EQ(floatAt(b.runtime.data(), own + 4 + 12), -1.0f);
    EXPECT_EQ(floatAt(b.runtime.data(), own + 4 + 24), 0.5f);
    EXPECT_EQ(floatAt(b.runtime.data(), own + 4 + 36 + 4), 0.5f);

    b.acc[1].m_linearVelocity.set(3, 4, 5, 4);
    b.acc[2].m_linearVelocity.set(1, 0, -1, 8);
    b.acc[1].m_angularVelocity.set(1.5f, 2, 0, 2);
    b.acc[2].m_angularVelocity.set(0, -0.5f, 4, 6);
    setFloat(b.runtime.data(), 0, 20.0f);  // s = 400 at limit 10: r = 0.5
    breakable.setupCallback(b.in);
    // Here r is limit over magnitude, 10 / 20, so the results lie midway: 1 saved and 3 now give
    // 2. A fourth component has no saved value and is just scaled, so 8 becomes 4.
    const float expect[4][4] = {{2, 3, 4, 2}, {0, -1, -2, 4}, {1, 1, 0, 1}, {0, 0, 2, 3}};
    const hkVector4* got[4] = {&b.acc[1].m_linearVelocity, &b.acc[2].m_linearVelocity, &b.acc[1].m_angularVelocity,
                               &b.acc[2].m_angularVelocity};
    for (int v = 0; v < 4; ++v) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(got[v]->v[c], expect[v][c]) << v << " " << c;
        }
    }
}

// Two equal inputs are built, one from the hinge's own atoms and one through the wrapper. An
// unbroken wrapper must neither add nor change a byte.
TEST(BreakableConstraintData, BuildsTheWrappedRowsUntilBrokenThenABareHeader)
{
    dynamics_test::Env env;
    hkpHingeConstraintData hinge;
    hkpBreakableConstraintData breakable(&hinge);
    Build wrapped, b;
    hkpConstraintData::ConstraintInfo info;
    hinge.getConstraintInfo(info);
    uint8_t* cursor = wrapped.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(info.m_atoms, info.m_sizeOfAllAtoms, wrapped.in, cursor));
    const int n = int(cursor - wrapped.begin());
    ASSERT_EQ(b.build(breakable), n);
    EXPECT_EQ(std::memcmp(wrapped.begin(), b.begin(), size_t(n)), 0);

    // The planted 11 is above the default limit of 10, so the callback breaks the wrapper.
    setFloat(b.runtime.data(), 0, 11.0f);
    breakable.setupCallback(b.in);
    // Sixteen bytes is the header alone. It still names both accumulators, so the constraint stays
    // readable but has no rows.
    ASSERT_EQ(b.build(breakable), 16);
    hkpJacobianSchema::Header h;
    std::memcpy(&h, b.begin(), sizeof(h));
    EXPECT_EQ(h.m_type, hkpJacobianSchema::SCHEMA_HEADER);
    EXPECT_EQ(h.m_accumulatorIndexA, 1);
    EXPECT_EQ(h.m_accumulatorIndexB, 2);
}

TEST(MalleableConstraintData, BuildsTheWrappedRowsWithScaledDamping)
{
    dynamics_test::Env env;
    hkpBallAndSocketConstraintData ball;
    ball.setInBodySpace(hkVector4(0.5f, 0, 0), hkVector4(0, 0.25f, 0));
    hkpMalleableConstraintData malleable(&ball);
    Build soft, b;
    // The default strength is 0.01, so scaling the damping by hand must give the same bytes as
    // building through the wrapper.
    soft.in.m_damping *= 0.01f;
    hkpConstraintData::ConstraintInfo info;
    ball.getConstraintInfo(info);
    uint8_t* cursor = soft.begin();
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(info.m_atoms, info.m_sizeOfAllAtoms, soft.in, cursor));
    const int n = int(cursor - soft.begin());
    ASSERT_EQ(b.build(malleable), n);
    EXPECT_EQ(std::memcmp(soft.begin(), b.begin(), size_t(n)), 0);
    Build hard;
    EXPECT_EQ(hard.build(malleable), n);
    cursor = hard.begin();
    // The same input is built again, now without the wrapper. That the rows differ also shows that
    // the wrapper left the input's damping as it was; a leftover scale would make them equal.
    hkpJacobianBuilder::buildFromAtoms(info.m_atoms, info.m_sizeOfAllAtoms, hard.in, cursor);
    EXPECT_NE(std::memcmp(hard.begin(), b.begin(), size_t(n)), 0);
}

// A pendulum on a breakable ball socket with a tiny limit: the first solve breaks it, the
// listener hears of it once and the world removes it; the bob then falls freely.
TEST(BreakableConstraintData, BrokenConstraintLeavesTheWorld)
{
    dynamics_test::Env env;
    dynamics_test::BobWorld bw(hkVector4(1, 0, 0));
    hkpWorld& world = bw.world;
    hkpRigidBody* bob = bw.bob;
    auto* ball = hkCreateObject<hkpBallAndSocketConstraintData>();
    hkTransform identity;
    identity.setIdentity();
    ball->setInWorldSpace(bob->getTransform(), identity, hkVector4(0, 0, 0));
    auto* breakable = hkCreateObject<hkpBreakableConstraintData>(ball);
    breakable->m_childRuntimeSize = 0;  // as loaded: the world fills the figures in
    breakable->setThreshold(1e-4f);
    breakable->setRemoveWhenBroken(true);
    RecordingListener listener;
    breakable->setBreakingListener(&listener);
    auto* c = hkCreateObject<hkpConstraintInstance>(bob, nullptr, breakable);
    world.addConstraint(c);
    EXPECT_EQ(breakable->m_childRuntimeSize, 24);
    // The runtime size is rounded up to a multiple of 16: 24 + 52 = 76 becomes 80.
    EXPECT_EQ(c->m_internal->m_runtimeSize, (24 + 52 + 15) & ~15);
    // Impulses from one solve are tested at a later setup, so a single step would not be enough to
    // see the break.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    }
    EXPECT_EQ(listener.events.size(), 1u);
    // Removal clears the owner, while the instance itself stays valid through the test's own
    // reference.
    EXPECT_EQ(c->getOwner(), nullptr);
    // Held for the first step only: then half a second of nearly free fall.
    EXPECT_LT(bob->getTransform().m_translation.v[1], -1.0f);
    c->removeReference();
    breakable->removeReference();
    ball->removeReference();
}

} // namespace

namespace {

// Wrappers as a damaged file could leave them: no wrapped data, or more wrapped results than
// the wrapped runtime holds. Nothing is read or written outside the runtime block.
TEST(BreakableConstraintData, DamagedLoadedWrappersStayInsideTheirRuntime)
{
    dynamics_test::Env env;
    alignas(hkpBreakableConstraintData) unsigned char bytes[sizeof(hkpBreakableConstraintData)] = {};
    auto* breakable = new (bytes) hkpBreakableConstraintData(hkFinishLoadedObjectFlag{});
    EXPECT_FALSE(breakable->isValid());
    hkpConstraintData::ConstraintInfo info;
    breakable->getConstraintInfo(info);
    EXPECT_EQ(info.m_atoms, &breakable->m_atoms);
    EXPECT_EQ(info.m_numSolverResults, 0);
    breakable->updateChildRuntimeInfo();
    Build b;
    // Without wrapped data the build writes the same bare header as a broken wrapper.
    EXPECT_EQ(b.build(*breakable), 16);

    alignas(hkpMalleableConstraintData) unsigned char mbytes[sizeof(hkpMalleableConstraintData)] = {};
    auto* malleable = new (mbytes) hkpMalleableConstraintData(hkFinishLoadedObjectFlag{});
    EXPECT_FALSE(malleable->isValid());
    hkpConstraintData::RuntimeInfo rt;
    malleable->getRuntimeInfo(true, rt);
    EXPECT_EQ(rt.m_numSolverResults, 0);
    malleable->getConstraintInfo(info);
    EXPECT_EQ(b.build(*malleable), 16);

    hkpBallAndSocketConstraintData ball;
    breakable->m_constraintData = &ball;
    breakable->m_childRuntimeSize = 8;  // one result's room
    // The stored count is capped by the room there is: 8 bytes hold one result, whatever the 200
    // says.
    breakable->m_childNumSolverResults = 200;
    breakable->getRuntimeInfo(true, rt);
    EXPECT_EQ(rt.m_numSolverResults, 1);
    EXPECT_EQ(rt.m_sizeOfExternalRuntime, 8 + 52);
    // The pattern makes stray writes visible. Clearing 200 impulses, 8 bytes apart, would run to
    // about byte 1600 in a block of 256.
    std::fill(b.runtime.begin(), b.runtime.end(), uint8_t(0x7f));
    // With the one impulse at zero the limit is not passed, so the callback takes its unbroken
    // path.
    setFloat(b.runtime.data(), 0, 0.0f);
    b.runtime[8] = 0;  // not broken
    breakable->setupCallback(b.in);
    // Bytes 8 to 59 belong to the wrapper itself, so the untouched region starts at byte 60.
    for (size_t i = 8 + 52; i < b.runtime.size(); ++i) {
        ASSERT_EQ(b.runtime[i], 0x7f) << i;
    }
    breakable->~hkpBreakableConstraintData();
    malleable->~hkpMalleableConstraintData();
}

} // namespace
