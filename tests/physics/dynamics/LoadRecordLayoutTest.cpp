// The records of the loadable dynamics classes match the classes under the running layout:
// object size and the offset of every stored member, so stored objects load in place; and laid
// out for 4-byte pointers they give the stored sizes.
#include <gtest/gtest.h>

#include <cstddef>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpRotationalConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/entity/hkpRigidBodyDeactivator.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpSimulation.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// Each row serves both tests: the running-layout test compares nativeSize, the 4-byte-pointer test
// compares storedSize. With both sizes in one row, a class added to the table is checked under the
// two layouts at once and cannot be covered by only one of them.
struct LoadLayoutSize {
    const hkClass* klass;
    // Comes from sizeof in the build that runs the test, so it follows the platform's pointer
    // width and padding without upkeep.
    int nativeSize;
    // Written as a literal because the running build need not contain a type of this size. It is
    // the byte count with 4-byte pointers and stays the same on a build with wider ones.
    int storedSize;
};

// Ties a reflected member name to the offset the compiler gives the C++ field. These rows are read
// by the running-layout test alone; the 4-byte layout has three offset checks of its own at the
// end of its test.
struct LoadLayoutMember {
    const hkClass* klass;
    // The reflected name, which lacks the m_ prefix of the C++ field. It is the lookup key for
    // getMemberByName, so a name the record does not know ends the first test at its ASSERT.
    const char* member;
    int nativeOffset;
};

// NR_SIZE(hkpAction, 24) becomes {&hkpActionClass, int(sizeof(hkpAction)), 24}. The pasting suits
// unqualified names only: given hkpStiffSpringChainData::ConstraintInfo it would produce
// hkpStiffSpringChainData::ConstraintInfoClass, which is not the record's name, so the rows of the
// nested ConstraintInfo types are written out in full.
#define NR_SIZE(C, S) {&C##Class, int(sizeof(C)), S}
// Atoms is a nested type in each data class, but its record is a separate object named after the
// outer class, such as hkpHingeConstraintDataAtomsClass. The macro therefore takes the outer name
// and builds both spellings from it.
#define NR_ATOMS(C, S) {&C##AtomsClass, int(sizeof(C::Atoms)), S}
#define NR_MEMBER(C, M) {&C##Class, #M, int(offsetof(C, m_##M))}
// The argument may begin with a digit, as 2dAng does. That is no identifier by itself, but the
// preprocessor accepts it as one token, and pasting it behind m_ gives the valid name m_2dAng
// while the string stays "2dAng".
#define NR_ATOM(C, M) {&C##AtomsClass, #M, int(offsetof(C::Atoms, m_##M))}

// The stored sizes can be cross-checked against each other. hkpAction, hkpUnaryAction and
// hkpBinaryAction take 24, 28 and 32 bytes, growing by the width of one stored pointer each time.
// hkpHingeConstraintData takes 176 and its atoms 160, so 16 bytes lie outside the atoms. For
// hkpWheelConstraintData the difference is 352 - 304 = 48, because that class also stores
// initialAxleInB and initialSteeringAxisInB beside its atoms.
const LoadLayoutSize kLoadLayoutSizes[] = {
    NR_SIZE(hkpRigidBody, 512),
    NR_SIZE(hkpMotion, 288),
    NR_SIZE(hkpSimulation, 44),
    NR_SIZE(hkpWorld, 784),
    NR_SIZE(hkpMaxSizeMotion, 288),
    NR_SIZE(hkpSpatialRigidBodyDeactivator, 112),
    NR_SIZE(hkpFakeRigidBodyDeactivator, 8),
    NR_SIZE(hkpPhantom, 152),
    NR_SIZE(hkpAabbPhantom, 208),
    NR_SIZE(hkpShapePhantom, 336),
    NR_SIZE(hkpSimpleShapePhantom, 352),
    NR_SIZE(hkpCachingShapePhantom, 352),
    NR_SIZE(hkpAction, 24),
    NR_SIZE(hkpUnaryAction, 28),
    NR_SIZE(hkpBinaryAction, 32),
    NR_SIZE(hkpConstraintChainInstanceAction, 28),
    NR_SIZE(hkpConstraintInstance, 44),
    NR_SIZE(hkpConstraintChainInstance, 60),
    NR_SIZE(hkpPhysicsSystem, 68),
    NR_SIZE(hkpPhysicsData, 24),
    NR_SIZE(hkWorldMemoryAvailableWatchDog, 12),
    NR_SIZE(hkpConstraintMotor, 12),
    NR_SIZE(hkpLimitedForceConstraintMotor, 20),
    NR_SIZE(hkpPositionConstraintMotor, 36),
    NR_SIZE(hkpVelocityConstraintMotor, 32),
    NR_SIZE(hkpSpringDamperConstraintMotor, 28),
    NR_SIZE(hkpCallbackConstraintMotor, 40),
    NR_SIZE(hkpStiffSpringChainData, 48),
    NR_SIZE(hkpBallSocketChainData, 52),
    NR_SIZE(hkpPoweredChainData, 64),
    {&hkpStiffSpringChainDataConstraintInfoClass, int(sizeof(hkpStiffSpringChainData::ConstraintInfo)), 48},
    {&hkpBallSocketChainDataConstraintInfoClass, int(sizeof(hkpBallSocketChainData::ConstraintInfo)), 32},
    {&hkpPoweredChainDataConstraintInfoClass, int(sizeof(hkpPoweredChainData::ConstraintInfo)), 80},
    NR_SIZE(hkpBallAndSocketConstraintData, 80),
    NR_SIZE(hkpHingeConstraintData, 176),
    NR_SIZE(hkpHingeLimitsData, 160),
    NR_SIZE(hkpLimitedHingeConstraintData, 224),
    NR_SIZE(hkpPointToPlaneConstraintData, 176),
    NR_SIZE(hkpPrismaticConstraintData, 208),
    NR_SIZE(hkpPulleyConstraintData, 128),
    NR_SIZE(hkpRagdollConstraintData, 320),
    NR_SIZE(hkpRagdollLimitsData, 192),
    NR_SIZE(hkpRotationalConstraintData, 144),
    NR_SIZE(hkpStiffSpringConstraintData, 80),
    NR_SIZE(hkpWheelConstraintData, 352),
    NR_ATOMS(hkpBallAndSocketConstraintData, 64),
    NR_ATOMS(hkpHingeConstraintData, 160),
    NR_ATOMS(hkpHingeLimitsData, 144),
    NR_ATOMS(hkpLimitedHingeConstraintData, 208),
    NR_ATOMS(hkpPointToPlaneConstraintData, 160),
    NR_ATOMS(hkpPrismaticConstraintData, 192),
    NR_ATOMS(hkpPulleyConstraintData, 112),
    NR_ATOMS(hkpRagdollConstraintData, 304),
    NR_ATOMS(hkpRagdollLimitsData, 176),
    NR_ATOMS(hkpRotationalConstraintData, 128),
    NR_ATOMS(hkpStiffSpringConstraintData, 64),
    NR_ATOMS(hkpWheelConstraintData, 304),
    NR_SIZE(hkpSetLocalTransformsConstraintAtom, 144),
    NR_SIZE(hkpSetLocalTranslationsConstraintAtom, 48),
    NR_SIZE(hkpSetLocalRotationsConstraintAtom, 112),
    NR_SIZE(hkpLinMotorConstraintAtom, 16),
    NR_SIZE(hkpAngMotorConstraintAtom, 20),
    NR_SIZE(hkpRagdollMotorConstraintAtom, 80),
    NR_SIZE(hkpConeLimitConstraintAtom, 20),
    NR_SIZE(hkpTwistLimitConstraintAtom, 20),
    NR_SIZE(hkpPulleyConstraintAtom, 64),
};

// A right object size does not prove right offsets, since two members can trade places or padding
// can move without changing the total; these rows close that gap. The motion row of hkpEntity is
// spelled out because the record calls the member "motion" while the C++ field is m_motionStorage.
const LoadLayoutMember kLoadLayoutMembers[] = {
    NR_MEMBER(hkpWorldObject, userData),
    NR_MEMBER(hkpWorldObject, collidable),
    NR_MEMBER(hkpWorldObject, multiThreadCheck),
    NR_MEMBER(hkpWorldObject, name),
    NR_MEMBER(hkpWorldObject, properties),
    NR_MEMBER(hkpEntity, material),
    NR_MEMBER(hkpEntity, storageIndex),
    NR_MEMBER(hkpEntity, processContactCallbackDelay),
    NR_MEMBER(hkpEntity, autoRemoveLevel),
    NR_MEMBER(hkpEntity, numUserDatasInContactPointProperties),
    NR_MEMBER(hkpEntity, uid),
    NR_MEMBER(hkpEntity, spuCollisionCallback),
    {&hkpEntityClass, "motion", int(offsetof(hkpEntity, m_motionStorage))},
    NR_MEMBER(hkpWorld, gravity),
    NR_MEMBER(hkpWorld, multiThreadCheck),
    NR_MEMBER(hkpWorld, phantoms),
    NR_MEMBER(hkpWorld, dynamicsStepInfo),
    NR_MEMBER(hkpWorld, contactPointGeneration),
    NR_MEMBER(hkpSimulation, determinismCheckFrameCounter),
    NR_MEMBER(hkpSimulation, world),
    NR_MEMBER(hkpSimulation, lastProcessingStep),
    NR_MEMBER(hkpSimulation, currentTime),
    NR_MEMBER(hkpSimulation, frameMarkerPsiSnap),
    NR_MEMBER(hkpSimulation, previousStepResult),
    NR_MEMBER(hkpMotion, type),
    NR_MEMBER(hkpMotion, deactivationIntegrateCounter),
    NR_MEMBER(hkpMotion, deactivationNumInactiveFrames),
    NR_MEMBER(hkpMotion, motionState),
    NR_MEMBER(hkpMotion, inertiaAndMassInv),
    NR_MEMBER(hkpMotion, deactivationRefOrientation),
    NR_MEMBER(hkpMotion, savedMotion),
    NR_MEMBER(hkpMotion, savedQualityTypeIndex),
    NR_MEMBER(hkWorldMemoryAvailableWatchDog, minMemoryAvailable),
    NR_MEMBER(hkpSpatialRigidBodyDeactivator, highFrequencySample),
    NR_MEMBER(hkpSpatialRigidBodyDeactivator, lowFrequencySample),
    NR_MEMBER(hkpSpatialRigidBodyDeactivator, minLowFrequencyRotation),
    NR_MEMBER(hkpAabbPhantom, aabb),
    NR_MEMBER(hkpAabbPhantom, overlappingCollidables),
    NR_MEMBER(hkpShapePhantom, motionState),
    NR_MEMBER(hkpSimpleShapePhantom, collisionDetails),
    NR_MEMBER(hkpCachingShapePhantom, collisionDetails),
    NR_MEMBER(hkpAction, userData),
    NR_MEMBER(hkpAction, name),
    NR_MEMBER(hkpUnaryAction, entity),
    NR_MEMBER(hkpBinaryAction, entityB),
    NR_MEMBER(hkpConstraintChainInstanceAction, constraintInstance),
    NR_MEMBER(hkpConstraintInstance, data),
    NR_MEMBER(hkpConstraintInstance, entities),
    NR_MEMBER(hkpConstraintInstance, priority),
    NR_MEMBER(hkpConstraintInstance, wantRuntime),
    NR_MEMBER(hkpConstraintInstance, name),
    NR_MEMBER(hkpConstraintInstance, userData),
    NR_MEMBER(hkpConstraintInstance, internal),
    NR_MEMBER(hkpConstraintChainInstance, chainedEntities),
    NR_MEMBER(hkpConstraintChainInstance, action),
    NR_MEMBER(hkpPhysicsSystem, rigidBodies),
    NR_MEMBER(hkpPhysicsSystem, phantoms),
    NR_MEMBER(hkpPhysicsSystem, name),
    NR_MEMBER(hkpPhysicsSystem, userData),
    NR_MEMBER(hkpPhysicsSystem, active),
    NR_MEMBER(hkpPhysicsData, worldCinfo),
    NR_MEMBER(hkpPhysicsData, systems),
    NR_MEMBER(hkpConstraintMotor, type),
    NR_MEMBER(hkpLimitedForceConstraintMotor, maxForce),
    NR_MEMBER(hkpPositionConstraintMotor, constantRecoveryVelocity),
    NR_MEMBER(hkpVelocityConstraintMotor, useVelocityTargetFromConstraintTargets),
    NR_MEMBER(hkpSpringDamperConstraintMotor, springDamping),
    NR_MEMBER(hkpCallbackConstraintMotor, callbackType),
    NR_MEMBER(hkpCallbackConstraintMotor, userData2),
    NR_MEMBER(hkpStiffSpringChainData, atoms),
    NR_MEMBER(hkpStiffSpringChainData, infos),
    NR_MEMBER(hkpStiffSpringChainData, cfm),
    NR_MEMBER(hkpBallSocketChainData, infos),
    NR_MEMBER(hkpBallSocketChainData, maxErrorDistance),
    NR_MEMBER(hkpPoweredChainData, infos),
    NR_MEMBER(hkpPoweredChainData, maxErrorDistance),
    {&hkpPoweredChainDataConstraintInfoClass, "motors", int(offsetof(hkpPoweredChainData::ConstraintInfo, m_motors))},
    {&hkpPoweredChainDataConstraintInfoClass, "switchBodies",
     int(offsetof(hkpPoweredChainData::ConstraintInfo, m_switchBodies))},
    {&hkpStiffSpringChainDataConstraintInfoClass, "springLength",
     int(offsetof(hkpStiffSpringChainData::ConstraintInfo, m_springLength))},
    NR_MEMBER(hkpBallAndSocketConstraintData, atoms),
    NR_MEMBER(hkpWheelConstraintData, atoms),
    NR_MEMBER(hkpWheelConstraintData, initialAxleInB),
    NR_MEMBER(hkpWheelConstraintData, initialSteeringAxisInB),
    NR_ATOM(hkpBallAndSocketConstraintData, ballSocket),
    NR_ATOM(hkpStiffSpringConstraintData, spring),
    NR_ATOM(hkpHingeConstraintData, 2dAng),
    NR_ATOM(hkpHingeConstraintData, ballSocket),
    NR_ATOM(hkpHingeLimitsData, angLimit),
    NR_ATOM(hkpHingeLimitsData, 2dAng),
    NR_ATOM(hkpLimitedHingeConstraintData, angMotor),
    NR_ATOM(hkpLimitedHingeConstraintData, angFriction),
    NR_ATOM(hkpLimitedHingeConstraintData, angLimit),
    NR_ATOM(hkpLimitedHingeConstraintData, 2dAng),
    NR_ATOM(hkpLimitedHingeConstraintData, ballSocket),
    NR_ATOM(hkpPointToPlaneConstraintData, lin),
    NR_ATOM(hkpPrismaticConstraintData, motor),
    NR_ATOM(hkpPrismaticConstraintData, friction),
    NR_ATOM(hkpPrismaticConstraintData, ang),
    NR_ATOM(hkpPrismaticConstraintData, lin0),
    NR_ATOM(hkpPrismaticConstraintData, lin1),
    NR_ATOM(hkpPrismaticConstraintData, linLimit),
    NR_ATOM(hkpPulleyConstraintData, pulley),
    NR_ATOM(hkpRagdollConstraintData, ragdollMotors),
    NR_ATOM(hkpRagdollConstraintData, angFriction),
    NR_ATOM(hkpRagdollConstraintData, twistLimit),
    NR_ATOM(hkpRagdollConstraintData, coneLimit),
    NR_ATOM(hkpRagdollConstraintData, planesLimit),
    NR_ATOM(hkpRagdollConstraintData, ballSocket),
    NR_ATOM(hkpRagdollLimitsData, twistLimit),
    NR_ATOM(hkpRagdollLimitsData, coneLimit),
    NR_ATOM(hkpRagdollLimitsData, planesLimit),
    NR_ATOM(hkpRotationalConstraintData, ang),
    NR_ATOM(hkpWheelConstraintData, lin0Limit),
    NR_ATOM(hkpWheelConstraintData, lin0Soft),
    NR_ATOM(hkpWheelConstraintData, lin1),
    NR_ATOM(hkpWheelConstraintData, lin2),
    NR_ATOM(hkpWheelConstraintData, steeringBase),
    NR_ATOM(hkpWheelConstraintData, 2dAng),
    NR_MEMBER(hkpLinMotorConstraintAtom, targetPosition),
    NR_MEMBER(hkpLinMotorConstraintAtom, motor),
    NR_MEMBER(hkpAngMotorConstraintAtom, correspondingAngLimitSolverResultOffset),
    NR_MEMBER(hkpAngMotorConstraintAtom, motor),
    NR_MEMBER(hkpRagdollMotorConstraintAtom, targetFrameAinB),
    NR_MEMBER(hkpRagdollMotorConstraintAtom, motors),
    NR_MEMBER(hkpConeLimitConstraintAtom, memOffsetToAngleOffset),
    NR_MEMBER(hkpConeLimitConstraintAtom, angularLimitsTauFactor),
    NR_MEMBER(hkpTwistLimitConstraintAtom, minAngle),
    NR_MEMBER(hkpPulleyConstraintAtom, leverageOnBodyB),
    NR_MEMBER(hkpSetLocalTransformsConstraintAtom, transformB),
};

#undef NR_SIZE
#undef NR_ATOMS
#undef NR_MEMBER
#undef NR_ATOM

// Compares two independent descriptions of the same classes, the reflection records and the
// compiler's own layout. A field added, moved or resized in a class but not in its record shows up
// here as a wrong size or offset, before a stored object is read with it.
TEST(LoadRecordLayout, RunningLayoutMatchesTheClasses)
{
    for (const LoadLayoutSize& s : kLoadLayoutSizes) {
        // A mismatch is reported and the loop goes on, so one run lists all the classes whose size
        // is off; the streamed class name tells the rows apart.
        EXPECT_EQ(s.klass->getObjectSize(), s.nativeSize) << s.klass->getName();
    }
    for (const LoadLayoutMember& m : kLoadLayoutMembers) {
        const hkClassMember* found = m.klass->getMemberByName(m.member);
        // This one is an ASSERT because found is dereferenced on the next line. It leaves the test
        // at the first unknown name, so the rows after it are not checked in that run.
        ASSERT_NE(found, nullptr) << m.klass->getName() << "::" << m.member;
        // offsetof counts from the start of the whole object, inherited part included, so the
        // record has to express its offsets in the same way for derived classes such as
        // hkpBinaryAction.
        EXPECT_EQ(found->getOffset(), m.nativeOffset) << m.klass->getName() << "::" << m.member;
    }
}

// Lays the same records out again under other rules and expects the literals of the table. The
// result does not depend on the pointer width of the machine, which lets a 64-bit build check the
// stored sizes as well.
TEST(LoadRecordLayout, FourBytePointerLayoutGivesTheStoredSizes)
{
    dynamics_test::Env env;
    // computeMemberOffsetsIfNeeded changes the class it is given, so the layout runs on copies.
    // Done on the original records, it would replace the offsets that the running program and the
    // test above rely on.
    dynamics_test::RecordCopies copies;
    for (const LoadLayoutSize& s : kLoadLayoutSizes) {
        copies.copy(s.klass);
    }
    hkStructureLayout layout(hkStructureLayout::Rules4101);
    // One map is handed to each call, so what the layout of one class records there is visible
    // when the next class is laid out.
    hkStructureLayout::LayoutDoneMap done;
    for (hkClass& c : copies.classes) {
        layout.computeMemberOffsetsIfNeeded(c, done);
    }
    // Sizes are read in a second pass, after the whole set has been laid out. The table still
    // holds the original records, and byOriginal leads from each of them to its copy.
    for (const LoadLayoutSize& s : kLoadLayoutSizes) {
        EXPECT_EQ(copies.byOriginal.at(s.klass)->getObjectSize(), s.storedSize) << s.klass->getName();
    }
    // With storedSize 12, an offset of 8 puts this member in the last four bytes of the record.
    // The three classes looked up from here on also have rows in kLoadLayoutSizes, so copies of
    // them exist.
    EXPECT_EQ(copies.byOriginal.at(&hkWorldMemoryAvailableWatchDogClass)->getMemberByName("minMemoryAvailable")->getOffset(), 8);
    // Again the end of the record: 60 + 4 gives the stored size of 64. An error in an earlier
    // member would push this offset away from 60, even where padding hid it in the size.
    EXPECT_EQ(copies.byOriginal.at(&hkpPoweredChainDataClass)->getMemberByName("maxErrorDistance")->getOffset(), 60);
    // The same pattern with 40 + 4 = 44.
    EXPECT_EQ(copies.byOriginal.at(&hkpConstraintInstanceClass)->getMemberByName("internal")->getOffset(), 40);
}

} // namespace

#pragma GCC diagnostic pop

namespace {

// Every loadable dynamics class finishes through the built-in type infos, so every reader that
// finishes through the type registry completes it.
TEST(DynamicsFinishHooks, EveryLoadableClassHasItsHooksAndTable)
{
    // Names are used instead of class objects because the lookup under test goes by name. The list
    // differs from the size table on purpose of coverage: general classes such as hkpMotion,
    // hkpAction and hkpConstraintMotor have a size row but no entry here, while motion kinds such
    // as hkpBoxMotion appear only here.
    const char* const names[] = {
        "hkpRigidBody", "hkpBoxMotion", "hkpStabilizedBoxMotion", "hkpThinBoxMotion", "hkpSphereMotion",
        "hkpStabilizedSphereMotion", "hkpCharacterMotion", "hkpKeyframedRigidMotion", "hkpFixedRigidMotion",
        "hkpMaxSizeMotion", "hkpSpatialRigidBodyDeactivator", "hkpFakeRigidBodyDeactivator", "hkpAabbPhantom",
        "hkpSimpleShapePhantom", "hkpCachingShapePhantom", "hkpConstraintChainInstanceAction",
        "hkpConstraintInstance", "hkpConstraintChainInstance", "hkpBallAndSocketConstraintData",
        "hkpHingeConstraintData", "hkpHingeLimitsData", "hkpLimitedHingeConstraintData",
        "hkpPointToPlaneConstraintData", "hkpPrismaticConstraintData", "hkpPulleyConstraintData",
        "hkpRagdollConstraintData", "hkpRagdollLimitsData", "hkpRotationalConstraintData",
        "hkpStiffSpringConstraintData", "hkpWheelConstraintData", "hkpStiffSpringChainData",
        "hkpBallSocketChainData", "hkpPoweredChainData", "hkpPositionConstraintMotor", "hkpVelocityConstraintMotor",
        "hkpSpringDamperConstraintMotor", "hkpCallbackConstraintMotor", "hkpPhysicsSystem", "hkpPhysicsData",
        "hkpWorldCinfo", "hkpSimulation", "hkpWorld"};
    for (const char* name : names) {
        const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(name);
        // Guards the three dereferences that follow. A missing type info ends the test, whereas a
        // missing hook below is only recorded, so one run can show several incomplete classes.
        ASSERT_NE(info, nullptr) << name;
        EXPECT_NE(info->m_finishLoadedObjectFunction, nullptr) << name;
        EXPECT_NE(info->m_cleanupLoadedObjectFunction, nullptr) << name;
        // This is the table of the test's name, the virtual table that the type info reports for
        // the class.
        EXPECT_NE(info->getVtable(), nullptr) << name;
    }
}

} // namespace
