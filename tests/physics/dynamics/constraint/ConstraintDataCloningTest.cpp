// Deep copies of constraint datas with their motors: only the motorised kinds are copied, each
// set motor replaced by a clone of its own, the source and its motors left as they were.
#include <gtest/gtest.h>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintDataCloningUtil.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

namespace {

using hkpConstraintDataCloningUtil::cloneConstraintDataWithMotors;

// A null result tells the caller that there is nothing to copy and the original can go on being
// used. Null input gives the same answer without a failure.
TEST(ConstraintDataCloning, KindsWithoutMotorsAreShared)
{
    dynamics_test::Env env;
    hkpBallAndSocketConstraintData ball;
    hkpHingeConstraintData hinge;
    hkpGenericConstraintData generic;
    EXPECT_EQ(cloneConstraintDataWithMotors(&ball), nullptr);
    EXPECT_EQ(cloneConstraintDataWithMotors(&hinge), nullptr);
    EXPECT_EQ(cloneConstraintDataWithMotors(&generic), nullptr);
    EXPECT_EQ(cloneConstraintDataWithMotors(nullptr), nullptr);
}

TEST(ConstraintDataCloning, MotorisedKindsGetClonesOfTheirMotors)
{
    dynamics_test::Env env;
    auto* twist = hkCreateObject<hkpPositionConstraintMotor>();
    auto* cone = hkCreateObject<hkpVelocityConstraintMotor>();
    // A value set by hand, so finding it in the copy shows that the motor's fields were carried
    // over.
    cone->m_velocityTarget = 2.5f;
    auto* ragdoll = hkCreateObject<hkpRagdollConstraintData>();
    ragdoll->setTwistMotor(twist);
    ragdoll->setConeMotor(cone);
    ragdoll->m_userData = 77;
    // Taken after setTwistMotor, so it includes the ragdoll's reference; cloning must not raise
    // it.
    const int twistRefs = twist->getReferenceCount();

    auto* copy = static_cast<hkpRagdollConstraintData*>(cloneConstraintDataWithMotors(ragdoll));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->m_userData, 77u);
    // The slots are twist, plane and cone, in that order.
    hkpConstraintMotor* const* motors = copy->m_atoms.m_ragdollMotors.m_motors;
    ASSERT_NE(motors[0], nullptr);
    EXPECT_NE(motors[0], twist);
    EXPECT_EQ(motors[0]->m_type, hkpConstraintMotor::TYPE_POSITION);
    EXPECT_EQ(motors[1], nullptr);  // the plane motor was not set
    ASSERT_NE(motors[2], nullptr);
    EXPECT_NE(motors[2], cone);
    // The cast holds only if the clone kept the velocity type of its source.
    EXPECT_EQ(static_cast<hkpVelocityConstraintMotor*>(motors[2])->m_velocityTarget, 2.5f);
    // The copy is the sole owner of its motor, so releasing the copy frees the clone too.
    EXPECT_EQ(motors[0]->getReferenceCount(), 1);
    EXPECT_EQ(twist->getReferenceCount(), twistRefs);
    EXPECT_EQ(ragdoll->m_atoms.m_ragdollMotors.m_motors[0], twist);

    auto* hinge = hkCreateObject<hkpLimitedHingeConstraintData>();
    // The same motor now serves two datas, and each copy must still get a clone instead of sharing
    // it.
    hinge->setMotor(twist);
    auto* hingeCopy = static_cast<hkpLimitedHingeConstraintData*>(cloneConstraintDataWithMotors(hinge));
    ASSERT_NE(hingeCopy, nullptr);
    EXPECT_NE(hingeCopy->getMotor(), twist);
    EXPECT_NE(hingeCopy->getMotor(), nullptr);
    auto* prismatic = hkCreateObject<hkpPrismaticConstraintData>();
    // A motorised kind is copied even with its motor slot empty; the copy's slot then stays empty.
    // Only kinds without a motor slot return null.
    auto* prismaticCopy = static_cast<hkpPrismaticConstraintData*>(cloneConstraintDataWithMotors(prismatic));
    ASSERT_NE(prismaticCopy, nullptr);
    EXPECT_EQ(prismaticCopy->getMotor(), nullptr);

    // A braced list needs a single element type, hence the casts to the base. Each object is held
    // once, so this frees the copies along with their cloned motors.
    for (hkpConstraintData* d : {static_cast<hkpConstraintData*>(copy), static_cast<hkpConstraintData*>(ragdoll),
                                 static_cast<hkpConstraintData*>(hingeCopy), static_cast<hkpConstraintData*>(hinge),
                                 static_cast<hkpConstraintData*>(prismaticCopy),
                                 static_cast<hkpConstraintData*>(prismatic)}) {
        d->removeReference();
    }
    // The datas have given back their references by now, which leaves the creating ones.
    twist->removeReference();
    cone->removeReference();
}

} // namespace
