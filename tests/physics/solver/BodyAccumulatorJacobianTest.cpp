// Accumulators built from rigid bodies' motions by the solver data's own builder, jacobians built
// from atoms over them: the rows measure the bodies' real pivot velocities (box bodies keep
// angular quantities in their principal frames), and a solve removes the pivots' relative
// velocity.
#include <gtest/gtest.h>

#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolve.h"

using namespace solver_test;

namespace {

// The builder gets one address and a length, so both atoms have to lie in one block, with the
// translations first.
struct alignas(16) BallSocketAtoms {
    hkpSetLocalTranslationsConstraintAtom translations;
    hkpBallSocketConstraintAtom ballSocket;
};

// Computes linear + angular x (pivot - body position), all in world space. The velocities are
// parameters and not read from the body, so the same formula serves before the solve with the
// body's own values and after it with the accumulator's.
hkVector4 pivotVelocity(const hkpRigidBody& body, const hkVector4& pivot, const hkVector4& linear,
                        const hkVector4& angular)
{
    hkVector4 r, v;
    r.setSub4(pivot, body.getPosition());
    v.setCross(angular, r);
    v.add4(linear);
    return v;
}

TEST(BodyAccumulatorJacobians, BallSocketRowsMeasureAndRemoveThePivotsRelativeVelocity)
{
    collide_test::ThreadMemoryScope memory;
    hkpBoxShape* shape = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.05f);
    hkpRigidBody* bodies[2];
    const hkVector4 positions[2] = {hkVector4(0, 0, 0), hkVector4(1.2f, 0.3f, -0.1f)};
    const hkVector4 axes[2] = {hkVector4(0, 0, 1), hkVector4(0.6f, 0.8f, 0)};
    for (int i = 0; i < 2; ++i) {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = hkpMotion::MOTION_BOX_INERTIA;
        info.m_position = positions[i];
        // Both axes have unit length (0.36 + 0.64 = 1 for the second) and the angles are 0.7 and
        // 1.1 radians, so neither body's frame lines up with the world axes.
        info.m_rotation = hkQuaternion(axes[i], 0.7f + 0.4f * float(i));
        // Three different moments make the result depend on the frame; with equal ones the inertia
        // would look the same in any rotation.
        info.m_inertiaTensor.setDiagonal(1, 2, 4);
        info.m_mass = 1.0f + float(i);
        info.m_linearDamping = 0.0f;
        info.m_angularDamping = 0.0f;
        info.m_linearVelocity.set(0.5f - float(i), 0.2f, 0.1f * float(i), 0);
        info.m_angularVelocity.set(0.3f, -0.8f + float(i), 0.5f, 0);
        bodies[i] = hkCreateObject<hkpRigidBody>(info);
    }
    const hkpStepTimes times{0.0f, 1.0f / 60.0f, 1.0f / 60.0f, 60.0f};
    Accumulators acc(2);
    hkpEntity* entities[2] = {bodies[0], bodies[1]};
    // The builder returns the slot after the last accumulator it filled. That slot has to be
    // marked as the end of the list before a solve walks it.
    hkpBodyAccumulator* end = hkpBuildAccumulators(times, entities, 2, &acc[1]);
    end->m_kind = hkpBodyAccumulator::ACCUMULATOR_END;
    ASSERT_EQ(acc[1].m_rotationIsIdentity, 0);

    // A pivot half-way between the bodies, given in each body's own space.
    const hkVector4 pivot(0.6f, 0.15f, -0.05f, 0);
    BallSocketAtoms atoms{};
    atoms.translations.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
    const hkTransform& ta = bodies[0]->getMotion()->m_motionState.m_transform;
    const hkTransform& tb = bodies[1]->getMotion()->m_motionState.m_transform;
    // Both local pivots map back to the same world point, so the joint starts without a position
    // error and only velocity is left to correct.
    atoms.translations.m_translationA.setTransformedInversePos(ta, pivot);
    atoms.translations.m_translationB.setTransformedInversePos(tb, pivot);
    atoms.ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;

    hkpJacobianBuildInput in = buildInput(acc, 1, 2);
    in.m_transformA = &ta;
    in.m_transformB = &tb;
    Stream s;
    uint8_t* cursor = s.bytes();
    // The length ends two bytes into ballSocket rather than at sizeof, which alignas(16) rounds up
    // to a multiple of 16.
    ASSERT_TRUE(hkpJacobianBuilder::buildFromAtoms(&atoms, int(offsetof(BallSocketAtoms, ballSocket) + 2), in,
                                                   cursor));
    // The solve is given no stream length, so these zero bytes are what it meets after the last
    // row.
    std::memset(cursor, 0, 16);
    // One 16-byte header and three 48-byte rows: 16 + 3 x 48 = 160.
    ASSERT_EQ(cursor - s.bytes(), 16 + 144);

    const hkVector4 vA = pivotVelocity(*bodies[0], pivot, bodies[0]->getLinearVelocity(),
                                       bodies[0]->getMotion()->getAngularVelocity());
    const hkVector4 vB = pivotVelocity(*bodies[1], pivot, bodies[1]->getLinearVelocity(),
                                       bodies[1]->getMotion()->getAngularVelocity());
    for (int k = 0; k < 3; ++k) {
        // Row k measures along world axis k, body A minus body B, although its angular parts act
        // on principal-frame velocities.
        const auto& row = *reinterpret_cast<const LinearRow*>(s.bytes() + 16 + 48 * k);
        EXPECT_NEAR(hkpSolverRows::velocity(row, acc[1], acc[2]), vA.v[k] - vB.v[k], 1e-4f) << k;
    }

    hkpSolverInfo info = solverInfo();
    float temps[3] = {0, 0, 0};
    // The bodies are not passed in: the new velocities are read from acc, while the bodies still
    // supply the unchanged positions.
    hkSolveAndIntegrateSubsteps(info, s.bytes(), acc.data(), temps);
    // The end velocities, back in world space, leave the pivots moving together.
    hkVector4 w[2];
    for (int i = 0; i < 2; ++i) {
        // Angular velocities stay in the principal frame: back to world space with the rotation.
        w[i].setRotatedDir(bodies[i]->getMotion()->m_motionState.m_transform.m_rotation, acc[i + 1].m_angularVelocity);
    }
    const hkVector4 eA = pivotVelocity(*bodies[0], pivot, acc[1].m_linearVelocity, w[0]);
    const hkVector4 eB = pivotVelocity(*bodies[1], pivot, acc[2].m_linearVelocity, w[1]);
    hkVector4 before, after;
    before.setSub4(vA, vB);
    after.setSub4(eA, eB);
    EXPECT_LT(after.length3(), 0.05f * before.length3());
    for (hkpRigidBody* b : bodies) {
        b->removeReference();
    }
    shape->removeReference();
}

} // namespace
