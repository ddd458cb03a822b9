// The constraint load checks: a stored constraint whose atoms, motors or bodies the solver
// could not use is refused by every reader before it is finished, and the collision library's
// checks keep running beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/collide/PackfileTestSupport.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/constraint/hkpConstraintLoadChecks.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"

namespace {

// The stored bytes of an object as a reader holds them before finishing.
struct alignas(16) CloadImage {
    // A fixed size lets one image type serve all the classes tested. The 16-byte alignment of the
    // struct suits the vector members of the objects copied in.
    unsigned char bytes[1024];
};

// Makes a flat copy. Pointers in the image still lead to what the live object uses, so that object
// must outlive the image, and the image itself releases nothing.
template <class T>
CloadImage cloadImageOf(const T& object)
{
    // Stops the build when a class outgrows the buffer, before the copy below could write beyond
    // it.
    static_assert(sizeof(T) <= sizeof(CloadImage::bytes), "image too small");
    CloadImage image{};
    std::memcpy(image.bytes, static_cast<const void*>(&object), sizeof(T));
    return image;
}

// Runs the readers' load checks (every library's) on an image of the object after damage.
template <class T>
hkResult cloadCheckDamaged(const char* className, const T& object, const std::function<void(T&)>& damage)
{
    // The damage is done to this copy. The live object stays whole and can be checked again or
    // released normally.
    CloadImage image = cloadImageOf(object);
    // An empty function means that the object is checked as it was built.
    if (damage) {
        damage(*reinterpret_cast<T*>(image.bytes));
    }
    // The check gets a name and an untyped pointer, so the name has to be that of T for the bytes
    // to be read as the right class.
    return hkLoadedObjectCheck::runLoadCheck(className, image.bytes);
}

// One row of a test table. The text names the row when it fails, and nothing is created until run
// is called.
struct CloadAtomCase {
    const char* what;
    const char* className;
    std::function<hkResult()> run;
};

template <class T>
CloadAtomCase cloadCase(const char* what, const char* className, std::function<void(T&)> damage)
{
    // Both values are captured by copy, because the function is kept in a table and called after
    // this one has returned.
    return {what, className, [className, damage] {
                // A new object is made for each run, so no row sees the damage of another. It is
                // released after the result has been taken.
                T* data = hkCreateObject<T>();
                const hkResult r = cloadCheckDamaged<T>(className, *data, damage);
                data->removeReference();
                return r;
            }};
}

using CloadLimitedHinge = hkpLimitedHingeConstraintData;
using CloadPrismatic = hkpPrismaticConstraintData;
using CloadRagdoll = hkpRagdollConstraintData;

TEST(ConstraintLoadChecks, EveryKindAsBuiltPasses)
{
    // Declared before the table and alive until the test ends, as the rows create their objects
    // inside the loop.
    dynamics_test::Env env;
    // Guards the other side of the checks: refusing damaged data is of no use if sound data is
    // refused too. The ragdoll row uses the damage function for a valid change, turning cone
    // stabilisation on, and must still pass.
    const std::vector<CloadAtomCase> cases = {
        cloadCase<hkpHingeConstraintData>("hinge", "hkpHingeConstraintData", nullptr),
        cloadCase<CloadLimitedHinge>("limited hinge", "hkpLimitedHingeConstraintData", nullptr),
        cloadCase<CloadPrismatic>("prismatic", "hkpPrismaticConstraintData", nullptr),
        cloadCase<CloadRagdoll>("ragdoll", "hkpRagdollConstraintData",
                                [](CloadRagdoll& d) { d.setConeLimitStabilization(true); }),
        cloadCase<hkpRagdollLimitsData>("ragdoll limits", "hkpRagdollLimitsData", nullptr),
        cloadCase<hkpWheelConstraintData>("wheel", "hkpWheelConstraintData", nullptr),
    };
    for (const CloadAtomCase& c : cases) {
        EXPECT_EQ(c.run(), HK_SUCCESS) << c.what;
    }
}

// Each field the solver reads, damaged one at a time: the data is refused.
TEST(ConstraintLoadChecks, DamagedAtomFieldsAreRefused)
{
    dynamics_test::Env env;
    const char* kHinge = "hkpLimitedHingeConstraintData";
    const char* kPrismatic = "hkpPrismaticConstraintData";
    const char* kRagdoll = "hkpRagdollConstraintData";
    // Axes run from 0 to 2, so 3 is the first bad one. Runtime offsets are judged with the size of
    // what is stored there: a four-byte target at 77 would take bytes 77 to 80, and the row for
    // the motor flag shows that 80 is already outside the limited hinge's runtime. Likewise, three
    // ragdoll flags starting at 126 would reach byte 128.
    const std::vector<CloadAtomCase> cases = {
        cloadCase<CloadLimitedHinge>("motor atom turned into a limit", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angMotor.m_type = hkpConstraintAtom::TYPE_LIN_LIMIT; }),
        cloadCase<CloadLimitedHinge>("ball socket turned into a pulley", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_ballSocket.m_type = hkpConstraintAtom::TYPE_PULLEY; }),
        cloadCase<CloadLimitedHinge>("type past the enumeration", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angLimit.m_type = 0x7777; }),
        cloadCase<CloadLimitedHinge>("2d-ang axis 3", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_2dAng.m_freeRotationAxis = 3; }),
        cloadCase<CloadLimitedHinge>("limit axis 200", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angLimit.m_limitAxis = 200; }),
        cloadCase<CloadLimitedHinge>("motor axis 3", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angMotor.m_motorAxis = 3; }),
        cloadCase<CloadLimitedHinge>("motor flag past the runtime", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angMotor.m_initializedOffset = 80; }),
        cloadCase<CloadLimitedHinge>("motor flag before the runtime", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angMotor.m_initializedOffset = -1; }),
        cloadCase<CloadLimitedHinge>("motor target straddling the runtime's end", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angMotor.m_previousTargetAngleOffset = 77; }),
        cloadCase<CloadLimitedHinge>("limit result past the runtime", kHinge, [](CloadLimitedHinge& d) {
            // This is 16384, far beyond the 80 that is refused for the motor flag.
            d.m_atoms.m_angMotor.m_correspondingAngLimitSolverResultOffset = 0x4000;
        }),
        cloadCase<CloadLimitedHinge>("friction over no axis", kHinge,
                                     [](CloadLimitedHinge& d) { d.m_atoms.m_angFriction.m_numFrictionAxes = 0; }),
        cloadCase<CloadLimitedHinge>("friction past the third axis", kHinge, [](CloadLimitedHinge& d) {
            // Start and count would each be in range alone. Together they name axes 2 and 3, and 3
            // does not exist, so the check has to look at the sum.
            d.m_atoms.m_angFriction.m_firstFrictionAxis = 2;
            d.m_atoms.m_angFriction.m_numFrictionAxes = 2;
        }),
        cloadCase<CloadPrismatic>("ang atom past the third axis", kPrismatic, [](CloadPrismatic& d) {
            // The same rule for constrained axes: three axes from 1 on are 1, 2 and 3.
            d.m_atoms.m_ang.m_firstConstrainedAxis = 1;
            d.m_atoms.m_ang.m_numConstrainedAxes = 3;
        }),
        cloadCase<CloadPrismatic>("lin axis 3", kPrismatic, [](CloadPrismatic& d) { d.m_atoms.m_lin1.m_axisIndex = 3; }),
        cloadCase<CloadPrismatic>("friction axis 9", kPrismatic,
                                  [](CloadPrismatic& d) { d.m_atoms.m_friction.m_frictionAxis = 9; }),
        cloadCase<CloadPrismatic>("linear motor target past the runtime", kPrismatic,
                                  [](CloadPrismatic& d) { d.m_atoms.m_motor.m_previousTargetPositionOffset = 69; }),
        cloadCase<CloadRagdoll>("ragdoll motor flags straddling the runtime's end", kRagdoll,
                                [](CloadRagdoll& d) { d.m_atoms.m_ragdollMotors.m_initializedOffset = 126; }),
        cloadCase<CloadRagdoll>("ragdoll motor targets past the runtime", kRagdoll,
                                [](CloadRagdoll& d) { d.m_atoms.m_ragdollMotors.m_previousTargetAnglesOffset = 120; }),
        cloadCase<CloadRagdoll>("plane limit stabilisation past the runtime", kRagdoll,
                                [](CloadRagdoll& d) { d.m_atoms.m_planesLimit.m_memOffsetToAngleOffset = 255; }),
        cloadCase<CloadRagdoll>("cone measurement mode 2", kRagdoll,
                                [](CloadRagdoll& d) { d.m_atoms.m_coneLimit.m_angleMeasurementMode = 2; }),
        cloadCase<CloadRagdoll>("twist reference axis 3", kRagdoll,
                                [](CloadRagdoll& d) { d.m_atoms.m_twistLimit.m_refAxis = 3; }),
        cloadCase<hkpRagdollLimitsData>("limits' cone axis 4", "hkpRagdollLimitsData",
                                        [](hkpRagdollLimitsData& d) { d.m_atoms.m_coneLimit.m_twistAxisInA = 4; }),
        cloadCase<hkpWheelConstraintData>("wheel steering rotations turned into translations", "hkpWheelConstraintData",
                                          [](hkpWheelConstraintData& d) {
                                              // The new type is a real atom type, but not the one
                                              // that belongs in this place. A check that accepted
                                              // any known type would let the atom's bytes be read
                                              // with the wrong layout.
                                              d.m_atoms.m_steeringBase.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
                                          }),
        cloadCase<hkpWheelConstraintData>("wheel soft axis 3", "hkpWheelConstraintData",
                                          [](hkpWheelConstraintData& d) { d.m_atoms.m_lin0Soft.m_axisIndex = 3; }),
    };
    // The loop goes on after a failed row, and the text tells which damage was let through.
    for (const CloadAtomCase& c : cases) {
        EXPECT_EQ(c.run(), HK_FAILURE) << c.what;
    }
}

TEST(ConstraintLoadChecks, MotorsChainsAndInstancesAreChecked)
{
    dynamics_test::Env env;
    // One motor serves three checks, because the type is changed in the image. The stored type has
    // to fit the class: 3 and 99 are both refused for a position motor.
    auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
    EXPECT_EQ(cloadCheckDamaged<hkpPositionConstraintMotor>("hkpPositionConstraintMotor", *motor, nullptr), HK_SUCCESS);
    EXPECT_EQ(cloadCheckDamaged<hkpPositionConstraintMotor>("hkpPositionConstraintMotor", *motor,
                                                            [](hkpPositionConstraintMotor& m) { m.m_type = 3; }),
              HK_FAILURE);
    EXPECT_EQ(cloadCheckDamaged<hkpPositionConstraintMotor>("hkpPositionConstraintMotor", *motor,
                                                            [](hkpPositionConstraintMotor& m) { m.m_type = 99; }),
              HK_FAILURE);
    motor->removeReference();

    // The same chain goes through the test in three stages: without links it is refused, with one
    // link it passes, and a second link is added further down to upset the body count.
    auto* chain = hkCreateObject<hkpStiffSpringChainData>();
    EXPECT_EQ(cloadCheckDamaged<hkpStiffSpringChainData>("hkpStiffSpringChainData", *chain, nullptr), HK_FAILURE)
        << "a chain without links";
    chain->addLink(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 1.0f);
    EXPECT_EQ(cloadCheckDamaged<hkpStiffSpringChainData>("hkpStiffSpringChainData", *chain, nullptr), HK_SUCCESS);
    EXPECT_EQ(cloadCheckDamaged<hkpStiffSpringChainData>(
                  "hkpStiffSpringChainData", *chain,
                  [](hkpStiffSpringChainData& d) { d.m_atoms.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET; }),
              HK_FAILURE)
        << "a chain whose bridge is another atom";

    auto* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpRigidBody* a = dynamics_test::makeBody(shape, hkpMotion::MOTION_SPHERE_INERTIA);
    hkpRigidBody* b = dynamics_test::makeBody(shape, hkpMotion::MOTION_SPHERE_INERTIA);
    auto* hinge = hkCreateObject<hkpHingeConstraintData>();
    // The sound instance has two different bodies, a data and a valid priority. The checks below
    // break one of these at a time, starting from a new image each time.
    auto* instance = hkCreateObject<hkpConstraintInstance>(a, b, hinge);
    const char* kInstance = "hkpConstraintInstance";
    using I = hkpConstraintInstance;
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, nullptr), HK_SUCCESS);
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, [](I& c) { c.m_entities[1] = nullptr; }), HK_SUCCESS)
        << "one entity: the world's fixed body takes the other place";
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, [](I& c) { c.m_data = nullptr; }), HK_FAILURE);
    // One empty place is accepted, but two leave no body to act on.
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, [](I& c) { c.m_entities[0] = c.m_entities[1] = nullptr; }),
              HK_FAILURE);
    // Copies a plain pointer inside the image, so no reference count changes.
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, [](I& c) { c.m_entities[0] = c.m_entities[1]; }), HK_FAILURE)
        << "a body constrained to itself";
    // Zero and 5 are both refused, while the priority that the instance was built with passes.
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, [](I& c) { c.m_priority = 0; }), HK_FAILURE);
    EXPECT_EQ(cloadCheckDamaged<I>(kInstance, *instance, [](I& c) { c.m_priority = 5; }), HK_FAILURE);

    // Once finished: a chain data only in a chain instance, with one body more than links.
    EXPECT_EQ(hkLoadedObjectCheck::runFinishedCheck(kInstance, instance), HK_SUCCESS);
    // An ordinary instance holding a chain data. The finished check is given the live object and
    // not an image, since it follows the pointer to the data to see what kind it is.
    auto* misplaced = hkCreateObject<hkpConstraintInstance>(a, b, chain);
    EXPECT_EQ(hkLoadedObjectCheck::runFinishedCheck(kInstance, misplaced), HK_FAILURE);
    // Two bodies for the chain's one link meet the rule of one body more than links.
    auto* chainInstance = hkCreateObject<hkpConstraintChainInstance>(chain);
    chainInstance->addEntity(a);
    chainInstance->addEntity(b);
    EXPECT_EQ(hkLoadedObjectCheck::runFinishedCheck("hkpConstraintChainInstance", chainInstance), HK_SUCCESS);
    // Now there are two links for two bodies where three are needed, so the same instance is
    // refused.
    chain->addLink(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 1.0f);
    EXPECT_EQ(hkLoadedObjectCheck::runFinishedCheck("hkpConstraintChainInstance", chainInstance), HK_FAILURE);
    using C = hkpConstraintChainInstance;
    // Passes although the chain is still a body short: the load check does not compare the counts,
    // which is left to the finished check. An empty first entity place is accepted as well.
    EXPECT_EQ(cloadCheckDamaged<C>("hkpConstraintChainInstance", *chainInstance, [](C& c) { c.m_entities[0] = nullptr; }),
              HK_SUCCESS);
    // The third body makes the count right again for two links. That leaves the empty place made
    // below as the reason for the refusal.
    chainInstance->addEntity(a);
    // The array of chained bodies lies outside the instance's own bytes, so an image would share
    // it. The entry is therefore changed in the live object and kept here to be put back.
    hkpEntity* held = chainInstance->m_chainedEntities[1];
    chainInstance->m_chainedEntities[1] = nullptr;
    EXPECT_EQ(cloadCheckDamaged<C>("hkpConstraintChainInstance", *chainInstance, nullptr), HK_FAILURE)
        << "a chained body missing";
    // Restored before the release, so that the instance ends with the list it was given.
    chainInstance->m_chainedEntities[1] = held;

    // Instances are released before the datas and bodies they refer to.
    chainInstance->removeReference();
    misplaced->removeReference();
    instance->removeReference();
    hinge->removeReference();
    chain->removeReference();
    a->removeReference();
    b->removeReference();
    shape->removeReference();
}

// The collision and dynamics libraries both add checks; a reader runs every one of them.
TEST(ConstraintLoadChecks, CollideAndDynamicsChecksBothRun)
{
    dynamics_test::Env env;
    // A shape from the collision library with no spheres at all still passes, so the refusal below
    // comes from the changed count.
    auto* spheres = hkCreateObject<hkpMultiSphereShape>(nullptr, 0);
    EXPECT_EQ(cloadCheckDamaged<hkpMultiSphereShape>("hkpMultiSphereShape", *spheres, nullptr), HK_SUCCESS);
    EXPECT_EQ(cloadCheckDamaged<hkpMultiSphereShape>("hkpMultiSphereShape", *spheres,
                                                     [](hkpMultiSphereShape& s) { s.m_numSpheres = 1000; }),
              HK_FAILURE);
    spheres->removeReference();
    auto* hinge = hkCreateObject<hkpHingeConstraintData>();
    // A class from the dynamics library goes through the same entry point with a free axis of 3,
    // one beyond the last valid axis.
    EXPECT_EQ(cloadCheckDamaged<hkpHingeConstraintData>("hkpHingeConstraintData", *hinge,
                                                        [](hkpHingeConstraintData& d) { d.m_atoms.m_2dAng.m_freeRotationAxis = 3; }),
              HK_FAILURE);
    hinge->removeReference();
}

// A stored system whose limited hinge's motor names state past its runtime: the binary reader
// refuses the whole file (before the check, stepping it wrote past the runtime block).
class ConstraintLoadChecksFile : public ::testing::TestWithParam<bool> {};

// Writes a whole system to memory, loads it unchanged, then alters one byte and loads it again.
// The parameter picks the layout: false keeps the writer's default rules and true uses the 4101
// rules.
TEST_P(ConstraintLoadChecksFile, MotorOffsetPastTheRuntimeRefusesTheFile)
{
    dynamics_test::Env env;
    auto* shape = hkCreateObject<hkpSphereShape>(0.5f);
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    hkpRigidBody* a = dynamics_test::makeBody(shape, hkpMotion::MOTION_SPHERE_INERTIA);
    hkpRigidBody* b = dynamics_test::makeBody(shape, hkpMotion::MOTION_SPHERE_INERTIA);
    system->addRigidBody(a);
    system->addRigidBody(b);
    auto* data = hkCreateObject<hkpLimitedHingeConstraintData>();
    auto* instance = hkCreateObject<hkpConstraintInstance>(a, b, data);
    system->addConstraint(instance);

    // The writer is given this registry so that it can tell the class of each object it reaches
    // from the object's table pointer.
    hkVtableClassRegistry registry;
    registry.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkArray<char> bytes;
    // The stream borrows the array and does not own it, so the array is declared first and
    // outlives the stream.
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkPackfileWriter::Options options;
    if (GetParam()) {
        options.m_layoutRules = hkStructureLayout::Rules4101;
    }
    hkBinaryPackfileWriter writer;
    // The system is the root. Its bodies and the constraint with its data are written because they
    // are reached from it.
    writer.setContentsWithRegistry(system, hkpPhysicsSystemClass, &registry);
    ASSERT_EQ(writer.writePackfile(&out, options), HK_SUCCESS);
    std::vector<char> file(bytes.begin(), bytes.end());

    // Reduces the result to a yes or no, because the loader is local and is gone when the function
    // returns.
    auto load = [](std::vector<char>& f) {
        hkLoader loader;
        // The reader works on the caller's buffer without copying it, so the vector has to live
        // through the load.
        hkMemoryStreamReader in(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        return loader.load(&in, &hkpPhysicsSystemClass, &packfile_test::types()) != nullptr;
    };
    // The first load gets its own copy, so the bytes that are patched below have not been through
    // a reader.
    std::vector<char> intact = file;
    // Shows that the file is good before it is altered. Otherwise the refusal at the end could
    // have some other cause.
    EXPECT_TRUE(load(intact));
    // the motor's flag, previous target and limit result offsets (64, 68, 16)
    const char offsets[] = {0x40, 0x00, 0x44, 0x00, 0x10, 0x00};
    // Finds the motor atom by its three neighbouring 16-bit offsets, low byte first: 64 is 40 00,
    // 68 is 44 00 and 16 is 10 00. This needs no knowledge of where the atom lies in either
    // layout.
    auto at = std::search(file.begin(), file.end(), offsets, offsets + sizeof(offsets));
    // Without a match the write below would go past the end of the vector, so the test stops here.
    ASSERT_NE(at, file.end());
    // Changes the high byte of the first offset, which takes it from 64 to 4160. The other two
    // offsets stay valid, so the flag alone has to get the file refused.
    at[1] = 0x10; // flag at 0x1040
    EXPECT_FALSE(load(file));

    // Each release gives up the test's own reference from creation. The system is still alive at
    // this point and goes after its bodies and constraint.
    instance->removeReference();
    data->removeReference();
    a->removeReference();
    b->removeReference();
    system->removeReference();
    shape->removeReference();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConstraintLoadChecksFile, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two runs by layout. Test names may hold letters and
                             // digits but no spaces or dots, hence the plain words.
                             return std::string(info.param ? "Layout4101" : "Running");
                         });

} // namespace
