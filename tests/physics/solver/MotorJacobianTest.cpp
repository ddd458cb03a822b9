#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "physics/base/math/hkMath.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpCalcMotorData.h"
#include "physics/solver/hkpJacobianBuilder.h"

using namespace solver_test;

namespace {

// A callback motor that records what it was handed and answers a fixed output.
std::vector<hkpMotorInput> g_inputs;
void recordInput(const hkpCallbackConstraintMotor&, const hkpMotorInput& in, hkpMotorOutput& out)
{
    g_inputs.push_back(in);
    out = hkpMotorOutput{0.5f, 2.0f, 30.0f, -20.0f, 0.7f, 0.9f};
}

struct MotorFixture {
    Accumulators acc{2};
    hkTransform ta, tb;
    hkpJacobianBuildInput in;
    alignas(16) uint8_t runtime[128];
    std::vector<hkVector4> words = std::vector<hkVector4>(64);
    MotorFixture()
    {
        ta.setIdentity();
        tb.setIdentity();
        in = buildInput(acc, 1, 2);
        in.m_transformA = &ta;
        in.m_transformB = &tb;
        std::memset(runtime, 0, sizeof(runtime));
        in.m_runtime = runtime;
        g_inputs.clear();
    }
    uint8_t* begin() { return reinterpret_cast<uint8_t*>(words.data()); }
    // Builds the data's atoms; returns the record types written (header included).
    std::vector<int> build(const hkpConstraintData& data)
    {
        hkpConstraintData::ConstraintInfo info;
        data.getConstraintInfo(info);
        uint8_t* cursor = begin();
        EXPECT_TRUE(hkpJacobianBuilder::buildFromAtoms(info.m_atoms, info.m_sizeOfAllAtoms, in, cursor));
        std::vector<int> types;
        for (const uint8_t* p = begin(); p < cursor; p += hkpJacobianSchema::schemaSizeTable[int8_t(*p)]) {
            types.push_back(int8_t(*p));
        }
        return types;
    }
    float runtimeFloat(int offset) const
    {
        float f;
        std::memcpy(&f, runtime + offset, 4);
        return f;
    }
};

hkpMotorOutput untouched()
{
    return hkpMotorOutput{-7.0f, -7.0f, -7.0f, -7.0f, -7.0f, -7.0f};
}

TEST(MotorData, PositionMotorRecoversAtAProportionalPlusConstantSpeedWithASymmetricForceRange)
{
    Accumulators acc{2};
    const hkpJacobianBuildInput b = buildInput(acc, 1, 2);  // step 1/60
    hkpPositionConstraintMotor m;
    m.m_maxForce = 100.0f;
    m.m_minForce = -10.0f;
    struct Case {
        float error, residual, delta, velocity;
    } cases[] = {
        // p = 1/300, rest = 0.1 - 1/300 > g = 1/60: v = p + g = 0.02.
        {0.1f, 0.0f, 0.0f, 1.2f},
        {-0.1f, 0.0f, 0.0f, -1.2f},
        // Small errors are recovered whole in one step.
        {0.01f, 0.0f, 0.0f, 0.6f},
        // The target's own movement is added.
        {0.01f, 0.0f, 0.05f, 3.6f},
        // v is kept within |e| of minus the previous residual.
        {0.1f, 0.09f, 0.0f, 0.6f},
    };
    for (const Case& c : cases) {
        const hkpMotorInput in{1.0f, &b, 0.0f, c.residual, c.delta, c.error};
        hkpMotorOutput out = untouched();
        hkpCalcMotorData(&m, in, out);
        EXPECT_NEAR(out.m_targetVelocity, c.velocity, 1e-4f) << c.error << " " << c.residual;
        EXPECT_EQ(out.m_positionTerm, c.residual);
        EXPECT_EQ(out.m_maxForce, 100.0f);
        EXPECT_EQ(out.m_minForce, -100.0f);
        EXPECT_FLOAT_EQ(out.m_tau, 0.8f);
        EXPECT_FLOAT_EQ(out.m_damping, 1.0f);
    }
}

TEST(MotorData, VelocityAndSpringDamperMotorsAndMotorsWithoutAnEvaluation)
{
    Accumulators acc{2};
    const hkpJacobianBuildInput b = buildInput(acc, 1, 2);  // substep 1/240
    const hkpMotorInput in{2.0f, &b, 0.0f, 0.25f, 0.1f, 0.2f};

    hkpVelocityConstraintMotor velocity;
    hkpVelocityConstraintMotor* v = &velocity;
    v->m_tau = 0.4f;
    v->m_velocityTarget = 3.0f;
    v->m_minForce = -5.0f;
    v->m_maxForce = 6.0f;
    hkpMotorOutput out = untouched();
    hkpCalcMotorData(v, in, out);
    EXPECT_EQ(out.m_targetVelocity, 3.0f);
    EXPECT_EQ(out.m_damping, 0.4f);
    EXPECT_EQ(out.m_tau, 0.4f);
    EXPECT_EQ(out.m_minForce, -5.0f);
    EXPECT_EQ(out.m_positionTerm, 0.25f);
    v->m_useVelocityTargetFromConstraintTargets = true;
    hkpCalcMotorData(v, in, out);
    EXPECT_NEAR(out.m_targetVelocity, (0.2f + 0.1f) * 60.0f, 1e-4f);

    // tau = k dt² / effMass and damping = c dt / effMass, each kept within [0, 1].
    struct Case {
        float k, c, tau, damping;
    } springs[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {57600.0f, 240.0f, 0.5f, 0.5f},
        {1e12f, 1e12f, 1.0f, 1.0f},
        {-5.0f, -5.0f, 0.0f, 0.0f},
    };
    for (const Case& c : springs) {
        hkpSpringDamperConstraintMotor s(c.k, c.c, 50.0f);
        out = untouched();
        hkpCalcMotorData(&s, in, out);
        EXPECT_NEAR(out.m_tau, c.tau, 1e-5f) << c.k;
        EXPECT_NEAR(out.m_damping, c.damping, 1e-5f) << c.c;
        EXPECT_NEAR(out.m_positionTerm, 0.3f, 1e-6f);
        EXPECT_EQ(out.m_targetVelocity, 0.0f);
        EXPECT_EQ(out.m_minForce, -50.0f);
        EXPECT_EQ(out.m_maxForce, 50.0f);
    }

    // Types without an evaluation, and a callback motor whose function was never set (as after
    // loading), leave the output as it was.
    hkpPositionConstraintMotor invalid;
    for (int8_t type : {int8_t(hkpConstraintMotor::TYPE_INVALID), int8_t(hkpConstraintMotor::TYPE_MAX), int8_t(99)}) {
        invalid.m_type = type;
        out = untouched();
        hkpCalcMotorData(&invalid, in, out);
        EXPECT_EQ(out.m_targetVelocity, -7.0f);
    }
    hkpCallbackConstraintMotor loaded(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, nullptr);
    out = untouched();
    hkpCalcMotorData(&loaded, in, out);
    EXPECT_EQ(out.m_tau, -7.0f);
    EXPECT_FALSE(hkpMotorIsUsable(&loaded));
    EXPECT_FALSE(hkpMotorIsUsable(nullptr));
}

TEST(MotorJacobians, LinearMotorFirstBuildSeesNoTargetMovementAndKeepsTheTarget)
{
    MotorFixture f;
    hkpPrismaticConstraintData data;
    hkpCallbackConstraintMotor motor(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, recordInput);
    data.setMotor(&motor);
    data.setMotorActive(nullptr, true);
    data.setMotorTargetPosition(1.0f);
    // Body A's pivot 0.2 along the shaft from body B's.
    f.ta.m_translation.set(0.2f, 0, 0);
    EXPECT_EQ(f.build(data), (std::vector<int>{1, 9, 3, 11, 11, 11, 5, 5, 7}));
    ASSERT_EQ(g_inputs.size(), 1u);
    EXPECT_EQ(g_inputs[0].m_targetDelta, 0.0f);
    EXPECT_NEAR(g_inputs[0].m_positionError, 0.8f, 1e-6f);
    EXPECT_EQ(f.runtime[64], 1);
    EXPECT_EQ(f.runtimeFloat(68), 1.0f);

    // The row: rhs, bounds scaled by the microstep, target, tau and damping as the motor said.
    const uint8_t* row = f.begin() + 16;
    EXPECT_NEAR(readFloat(row, 12), 240.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(readFloat(row, 48), 30.0f / 240.0f, 1e-6f);
    EXPECT_NEAR(readFloat(row, 52), -20.0f / 240.0f, 1e-6f);
    EXPECT_EQ(readFloat(row, 56), 2.0f);
    EXPECT_EQ(readFloat(row, 60), 0.7f);
    EXPECT_EQ(readFloat(row, 64), 0.9f);
    EXPECT_NEAR(readFloat(row, 28) * readFloat(row, 44), 1.0f, 1e-5f);

    // The target moves: the next build sees how far.
    data.setMotorTargetPosition(1.5f);
    f.build(data);
    ASSERT_EQ(g_inputs.size(), 2u);
    EXPECT_NEAR(g_inputs[1].m_targetDelta, 0.5f, 1e-6f);
    EXPECT_NEAR(g_inputs[1].m_positionError, 0.8f, 1e-6f);
    EXPECT_EQ(f.runtimeFloat(68), 1.5f);
    data.setMotor(nullptr);
}

TEST(MotorJacobians, AngularMotorFirstBuildSeesTheWholeOffsetAsTargetMovement)
{
    MotorFixture f;
    hkpLimitedHingeConstraintData data;
    hkpCallbackConstraintMotor motor(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, recordInput);
    data.setMotor(&motor);
    data.setMotorActive(nullptr, true);
    data.setMotorTargetAngle(1.0f);
    // Body A turned 0.2 rad about the axle.
    f.ta.m_rotation.setAxisAngle(hkVector4(1, 0, 0), 0.2f);
    // (Angles are measured with the fast arc tangent.)
    const float angle = hkAtan2Approx(std::sin(0.2f), std::cos(0.2f));
    EXPECT_EQ(f.build(data), (std::vector<int>{1, 14, 3, 12, 11, 11, 5, 5, 5}));
    ASSERT_EQ(g_inputs.size(), 1u);
    EXPECT_NEAR(g_inputs[0].m_targetDelta, 1.0f - angle, 1e-5f);
    EXPECT_EQ(g_inputs[0].m_positionError, 0.0f);
    EXPECT_EQ(f.runtime[64], 1);
    EXPECT_EQ(f.runtimeFloat(68), 1.0f);
    f.build(data);
    EXPECT_EQ(g_inputs[1].m_targetDelta, 0.0f);
    EXPECT_NEAR(g_inputs[1].m_positionError, 1.0f - angle, 1e-5f);

    // The angular limit's previous angle decides the turn the angle is read in.
    // A previous angle a turn on: the current angle is read a turn on as well.
    const float negTurned = -(1.0f + 6.2831855f);
    std::memcpy(f.runtime + 16 + 4, &negTurned, 4);
    f.build(data);
    EXPECT_NEAR(g_inputs[2].m_positionError, 1.0f - (angle + 6.2831855f), 1e-5f);
    data.setMotor(nullptr);
}

TEST(MotorJacobians, NonFiniteLimitAnglesEndTheBuild)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f}) {
        MotorFixture f;
        hkpLimitedHingeConstraintData data;
        hkpPositionConstraintMotor motor;
        data.setMotor(&motor);
        data.setMotorActive(nullptr, true);
        std::memcpy(f.runtime + 16 + 4, &bad, 4);
        EXPECT_EQ(f.build(data).size(), 9u);
        data.setMotor(nullptr);
    }
}

TEST(MotorJacobians, MissingDisabledOrFunctionlessMotorsWriteSkipRecords)
{
    MotorFixture f;
    hkpRagdollConstraintData ragdoll;
    hkpPositionConstraintMotor plane;
    ragdoll.setPlaneMotor(&plane);
    // Disabled: one skip over all three results (then friction's three rows).
    // (At the identity the cone limit's axes are aligned: nothing to limit, a skip record.)
    EXPECT_EQ(f.build(ragdoll), (std::vector<int>{1, 3, 3, 12, 3, 12, 5, 5, 5}));
    EXPECT_EQ(f.begin()[16 + 4], 3);
    ragdoll.setMotorsActive(nullptr, true);
    EXPECT_EQ(f.build(ragdoll), (std::vector<int>{1, 3, 14, 3, 3, 12, 3, 12, 5, 5, 5}));
    EXPECT_EQ(f.begin()[16 + 4], 1);
    EXPECT_EQ(f.begin()[32 + 64 + 4], 1);
    EXPECT_EQ(f.runtime[96], 0);
    EXPECT_EQ(f.runtime[97], 1);
    EXPECT_EQ(f.runtime[98], 0);

    // A callback motor without its function counts as no motor: no row, no call.
    hkpCallbackConstraintMotor loaded(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_2, nullptr);
    ragdoll.setPlaneMotor(&loaded);
    EXPECT_EQ(f.build(ragdoll), (std::vector<int>{1, 3, 3, 3, 3, 12, 3, 12, 5, 5, 5}));
    hkpLimitedHingeConstraintData hinge;
    hinge.setMotor(&loaded);
    hinge.setMotorActive(nullptr, true);
    EXPECT_EQ(f.build(hinge), (std::vector<int>{1, 3, 3, 12, 11, 11, 5, 5, 5}));
    hinge.setMotor(nullptr);
    ragdoll.setPlaneMotor(nullptr);
}

// A data that builds itself: the bridge atom made by init routes the walk to its buildJacobian.
struct SelfBuildingData : hkpConstraintData {
    hkpBridgeConstraintAtom atom;
    int builds = 0;
    SelfBuildingData() { atom.init(this); }
    int getType() const override { return CONSTRAINT_TYPE_CUSTOM; }
    void getRuntimeInfo(bool, RuntimeInfo& info) const override { info = RuntimeInfo{}; }
    void getConstraintInfo(ConstraintInfo& info) const override { hkpCollectAtomInfo(&atom, sizeof(atom), info); }
    void buildJacobian(const hkpJacobianBuildInput&, uint8_t** schemaOut) override
    {
        ++builds;
        hkpJacobianBuilder::writeSkipResults(*schemaOut, 2);
    }
};

TEST(BridgeAtoms, InitRoutesTheBuildToTheDatasOwnBuild)
{
    MotorFixture f;
    SelfBuildingData data;
    EXPECT_EQ(data.atom.m_type, hkpConstraintAtom::TYPE_BRIDGE);
    EXPECT_EQ(data.atom.m_constraintData, &data);
    // The walk takes back its header: the data writes its own records.
    EXPECT_EQ(f.build(data), (std::vector<int>{3}));
    EXPECT_EQ(data.builds, 1);
}

} // namespace
