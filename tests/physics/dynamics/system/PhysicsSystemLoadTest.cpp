// A physics system written by the packfile writer (running layout, 4-byte-pointer layout and XML)
// loads, is added to a world and simulates step by step to the same states as the system it was
// written from: bodies of every motion kind, every bilateral constraint kind with motors, a
// chain with its action, and a phantom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/PackfileTestSupport.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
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
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpSimulation.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"

namespace {

// The system under test and everything it is made of; the system holds the references.
struct LoadTestScene {
    // Each shape pointer owns the reference from its creation, and the destructor gives it back.
    // Bodies in the scene share these shapes, so a file written from the system holds many bodies
    // pointing at few shapes.
    hkpBoxShape* box = nullptr;
    hkpSphereShape* sphere = nullptr;
    hkpBoxShape* ground = nullptr;
    hkpPhysicsSystem* system = nullptr;

    LoadTestScene();
    // The system goes first, because it holds the last scene reference on the bodies, constraints,
    // actions and phantom. The shapes follow once nothing here needs them through a body.
    ~LoadTestScene()
    {
        system->removeReference();
        box->removeReference();
        sphere->removeReference();
        ground->removeReference();
    }

    // Builds one body, lists it in the system and returns a borrowed pointer: the creation
    // reference is dropped after addRigidBody, so the pointer stays good only while the system
    // lists the body. Callers must not release it. Name, friction, property and filter info get
    // the same fixed values on every body, and the load test reads those values back.
    hkpRigidBody* addBody(const hkpShape* shape, int motionType, const hkVector4& at, float mass = 2.0f)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = int8_t(motionType);
        info.m_position = at;
        // A fixed body gets mass 0 whatever the caller passes; with the default argument, the
        // ground ends with 0 and the keyframed box with 2.
        info.m_mass = motionType == hkpMotion::MOTION_FIXED ? 0.0f : mass;
        info.m_angularVelocity = hkVector4(0.1f, 0.2f, -0.3f);
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
        b->setName("body");
        b->setFriction(0.7f);
        b->addProperty(0x1234, 99);
        b->getCollidableRw()->m_broadPhaseHandle.m_collisionFilterInfo = 3;
        system->addRigidBody(b);
        b->removeReference();
        return b;
    }

    // Joins two bodies and takes over the caller's reference on the data, so a caller must not
    // release the data again. Both creation references are dropped at the end, leaving the system
    // to hold the instance and the instance to hold the data. The new instance is then the last
    // entry of m_constraints, which is where the motor code below fetches it.
    void addConstraint(hkpRigidBody* a, hkpRigidBody* b, hkpConstraintData* data)
    {
        auto* c = hkCreateObject<hkpConstraintInstance>(a, b, data);
        c->m_name = "joint";
        // The size is read before the constraint is added, so the first joint gets 100, the second
        // 101 and the twelfth 111. Distinct values let a load that mixes up the order show itself.
        c->m_userData = uint32_t(system->m_constraints.getSize()) + 100;
        system->addConstraint(c);
        c->removeReference();
        data->removeReference();
    }
};

LoadTestScene::LoadTestScene()
{
    box = hkCreateObject<hkpBoxShape>(hkVector4(0.3f, 0.3f, 0.3f), 0.05f);
    sphere = hkCreateObject<hkpSphereShape>(0.3f);
    ground = hkCreateObject<hkpBoxShape>(hkVector4(40.0f, 0.5f, 40.0f), 0.05f);
    system = hkCreateObject<hkpPhysicsSystem>();
    system->setName("load test system");
    system->setUserData(77);

    // The ground is the system's body 0 and the keyframed box body 1, so row[i] is body i + 2.
    // With its centre at y = -3 and a half height of 0.5, the ground's upper face lies near y =
    // -2.5.
    addBody(ground, hkpMotion::MOTION_FIXED, hkVector4(0, -3.0f, 0));
    hkpRigidBody* keyframed = addBody(box, hkpMotion::MOTION_KEYFRAMED, hkVector4(-6.0f, 2.0f, 4.0f));
    keyframed->setLinearVelocity(hkVector4(0.5f, 0, 0));

    // A row of dynamic bodies of every dynamic motion kind, one constraint between neighbours.
    const int kinds[] = {hkpMotion::MOTION_BOX_INERTIA,       hkpMotion::MOTION_SPHERE_INERTIA,
                         hkpMotion::MOTION_STABILIZED_BOX_INERTIA, hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA,
                         hkpMotion::MOTION_THIN_BOX_INERTIA,  hkpMotion::MOTION_CHARACTER,
                         hkpMotion::MOTION_DYNAMIC};
    std::vector<hkpRigidBody*> row;
    // Thirteen bodies give the twelve neighbouring pairs that the twelve constraint blocks below
    // use up. Bodies stand at x = -6 to 6, one unit apart, with masses from 1.0 to 2.2. As there
    // are seven kinds and two shapes, the second round swaps the shape: body 0 is a box with box
    // inertia, body 7 a sphere with box inertia.
    for (int i = 0; i < 13; ++i) {
        const hkpShape* shape = (i % 2) ? static_cast<const hkpShape*>(sphere) : box;
        row.push_back(addBody(shape, kinds[i % 7], hkVector4(float(i) * 1.0f - 6.0f, 1.0f, 0.0f), 1.0f + 0.1f * i));
    }
    // The pivots meet halfway between neighbours: for the bodies at x = -6 and x = -5, pa gives
    // -5.5 from the left one and pb gives -5.5 from the right one. Joints made with them therefore
    // start with their pivots together.
    const hkVector4 pa(0.5f, 0, 0), pb(-0.5f, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // k is the index of the left body of the next pair. Each block must end with ++k, or two
    // constraints would land on one pair and the last pair would stay free.
    int k = 0;
    {
        auto* d = hkCreateObject<hkpBallAndSocketConstraintData>();
        d->setInBodySpace(pa, pb);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpHingeConstraintData>();
        d->setInBodySpace(pa, pb, z, z);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpLimitedHingeConstraintData>();
        d->setInBodySpace(pa, pb, z, z, x, x);
        d->setMinAngularLimit(-0.5f);
        d->setMaxAngularLimit(0.7f);
        // The motor's creation reference is dropped right after setMotor, so from there on the
        // constraint data is what keeps the motor alive. The target angle 0.3 lies inside the
        // limits -0.5 and 0.7, so the motor does not work against the joint's own limits.
        auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
        d->setMotor(motor);
        motor->removeReference();
        d->setMotorTargetAngle(0.3f);
        addConstraint(row[k], row[k + 1], d);
        // Switching the motor on takes the constraint instance as well as the data, so it can only
        // come after addConstraint has made the instance and put it at the back of the list.
        d->setMotorActive(system->m_constraints.back(), true);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpPrismaticConstraintData>();
        d->setInBodySpace(pa, pb, x, x, y, y);
        d->setMinLinearLimit(-0.2f);
        d->setMaxLinearLimit(0.2f);
        // A velocity motor here, against the position motor of the hinge above, so that the file
        // holds more than one motor class and the loader has to tell them apart.
        auto* motor = hkCreateObject<hkpVelocityConstraintMotor>();
        d->setMotor(motor);
        motor->removeReference();
        addConstraint(row[k], row[k + 1], d);
        d->setMotorActive(system->m_constraints.back(), true);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpRagdollConstraintData>();
        d->setInBodySpace(pa, pb, z, z, x, x);
        // The three ragdoll axes get three different motor classes. A load that swapped the twist,
        // plane and cone pointers or gave one the wrong class would drive the bodies differently
        // and show up in the step comparison.
        auto* twist = hkCreateObject<hkpSpringDamperConstraintMotor>(0.8f, 0.5f, 50.0f);
        auto* plane = hkCreateObject<hkpPositionConstraintMotor>();
        auto* cone = hkCreateObject<hkpVelocityConstraintMotor>();
        d->setTwistMotor(twist);
        d->setPlaneMotor(plane);
        d->setConeMotor(cone);
        twist->removeReference();
        plane->removeReference();
        cone->removeReference();
        addConstraint(row[k], row[k + 1], d);
        d->setMotorsActive(system->m_constraints.back(), true);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpStiffSpringConstraintData>();
        // The pivots start at the same point, distance 0, while the spring is given a length of
        // 0.1, so this constraint has something to correct from the first step.
        d->setInBodySpace(pa, pb, 0.1f);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpWheelConstraintData>();
        d->setInBodySpace(pa, pb, z, z, y, y);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpPointToPlaneConstraintData>();
        d->setInBodySpace(pa, pb, x);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpPulleyConstraintData>();
        // Here k is 8, so the two world points are (2, 4, 0) and (3, 4, 0), straight above the
        // starting places of row[8] at x = 2 and row[9] at x = 3.
        d->setInBodySpace(pa, pb, hkVector4(float(k) - 6.0f, 4.0f, 0), hkVector4(float(k) - 5.0f, 4.0f, 0), 1.5f);
        // Each body's pivot starts at (2.5, 1, 0), about 3.04 from its world point. The two
        // distances alone add up to 6.08, more than the rope length of 5, so the pulley pulls the
        // pair upwards from the start instead of hanging slack.
        d->setRopeLength(5.0f);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        // This block and the two after it pass axes or rotations but no pivots, so these
        // constraints act on the relative rotation of bodies 9 to 12 of the row and do not pin
        // their positions together.
        auto* d = hkCreateObject<hkpHingeLimitsData>();
        d->setInBodySpace(z, z, x, x);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpRagdollLimitsData>();
        d->setInBodySpace(z, z, x, x);
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }
    {
        auto* d = hkCreateObject<hkpRotationalConstraintData>();
        d->setInBodySpace(hkQuaternion(0, 0, 0, 1), hkQuaternion(0, 0, 0, 1));
        addConstraint(row[k], row[k + 1], d);
        ++k;
    }

    // A chain of three more bodies; its action joins the system's actions.
    hkpRigidBody* c0 = addBody(box, hkpMotion::MOTION_BOX_INERTIA, hkVector4(-3.0f, 3.0f, -4.0f));
    hkpRigidBody* c1 = addBody(sphere, hkpMotion::MOTION_SPHERE_INERTIA, hkVector4(-2.0f, 3.0f, -4.0f));
    hkpRigidBody* c2 = addBody(box, hkpMotion::MOTION_BOX_INERTIA, hkVector4(-1.0f, 3.0f, -4.0f));
    auto* chainData = hkCreateObject<hkpBallSocketChainData>();
    // A chain needs one link fewer than it has bodies: two links here for the three entities added
    // below. Entity order matters, since a link joins one entity to the next.
    chainData->addLink(pa, pb);
    chainData->addLink(pa, pb);
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(chainData);
    chainData->removeReference();
    chain->addEntity(c0);
    chain->addEntity(c1);
    chain->addEntity(c2);
    system->addConstraint(chain);
    // The chain instance supplies its own action, and adding the constraint does not list that
    // action, so it is added by hand. It becomes action 0 of the system, the one the load test
    // looks up by name.
    system->addAction(chain->getAction());
    // The action is already listed, but the list holds the same object, so a name and user data
    // set now still reach the file.
    chain->getAction()->m_name = "chain action";
    chain->getAction()->m_userData = 5;
    chain->removeReference();

    // A powered chain with a motor on every axis of its two links.
    hkpRigidBody* p0 = addBody(box, hkpMotion::MOTION_BOX_INERTIA, hkVector4(3.0f, 3.0f, -4.0f));
    hkpRigidBody* p1 = addBody(box, hkpMotion::MOTION_BOX_INERTIA, hkVector4(4.0f, 3.0f, -4.0f));
    hkpRigidBody* p2 = addBody(sphere, hkpMotion::MOTION_SPHERE_INERTIA, hkVector4(5.0f, 3.0f, -4.0f));
    auto* powered = hkCreateObject<hkpPoweredChainData>();
    auto* m0 = hkCreateObject<hkpPositionConstraintMotor>();
    auto* m1 = hkCreateObject<hkpSpringDamperConstraintMotor>(0.5f, 0.2f, 40.0f);
    // Two motor objects fill six axis slots, m0 and m1 alternating over both links. The file must
    // therefore keep several pointers to one object, and the loaded chain must follow each to the
    // right motor.
    powered->addLink(pa, pb, hkQuaternion(0, 0, 0, 1), m0, m1, m0);
    powered->addLink(pa, pb, hkQuaternion(0, 0, 0, 1), m1, m0, m1);
    m0->removeReference();
    m1->removeReference();
    auto* poweredChain = hkCreateObject<hkpConstraintChainInstance>(powered);
    powered->removeReference();
    poweredChain->addEntity(p0);
    poweredChain->addEntity(p1);
    poweredChain->addEntity(p2);
    system->addConstraint(poweredChain);
    system->addAction(poweredChain->getAction());
    poweredChain->removeReference();

    // A phantom over the middle of the row.
    hkAabb region;
    // The row starts at y = 1, inside this box for bodies near x = -2 to 2. A body lying on the
    // ground has its centre near y = -2.2 and its top near -1.9, still above the lower bound of
    // -2, so the phantom can overlap bodies even after the fall.
    region.m_min = hkVector4(-2.0f, -2.0f, -1.0f);
    region.m_max = hkVector4(2.0f, 2.0f, 1.0f);
    auto* phantom = hkCreateObject<hkpAabbPhantom>(region);
    system->addPhantom(phantom);
    phantom->removeReference();
}

// RUNNING leaves the writer's options at their defaults; LAYOUT_4101 is the only value that
// changes the layout rules, and XML selects another writer class. The numeric values 0, 1 and 2
// appear in the damage test's failure messages.
enum class LoadTestFormat { RUNNING, LAYOUT_4101, XML };

// Writes the system, with what it points to, into a byte vector the caller owns. The registry lets
// the writer find the class of a polymorphic object from its vtable, which it needs because the
// list pointers name only base classes such as hkpConstraintData.
std::vector<char> writeLoadTestSystem(const hkpPhysicsSystem& system, LoadTestFormat format)
{
    hkVtableClassRegistry registry;
    registry.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkArray<char> bytes;
    // The stream borrows the array: it appends to bytes without owning it, so bytes must outlive
    // the stream, and the result is read from bytes afterwards.
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkPackfileWriter::Options options;
    hkResult written;
    if (format == LoadTestFormat::XML) {
        hkXmlPackfileWriter w;
        w.setContentsWithRegistry(&system, hkpPhysicsSystemClass, &registry);
        written = w.writePackfile(&stream, options);
    } else {
        if (format == LoadTestFormat::LAYOUT_4101) {
            options.m_layoutRules = hkStructureLayout::Rules4101;
        }
        hkBinaryPackfileWriter w;
        w.setContentsWithRegistry(&system, hkpPhysicsSystemClass, &registry);
        written = w.writePackfile(&stream, options);
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return one. After a failed write the caller still gets whatever bytes were
    // produced, which is why callers check the size.
    EXPECT_EQ(written, HK_SUCCESS);
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Makes an empty world and gives the caller its single reference. The comparison needs two worlds
// set up exactly alike, so that a difference in the states can only come from the systems.
// Collision agents are registered before a system is added, so that the first contacts already
// find them.
hkpWorld* makeLoadTestWorld()
{
    hkpWorldCinfo info = dynamics_test::discreteInfo();
    info.m_gravity = hkVector4(0, -9.8f, 0);
    hkpWorld* world = hkCreateObject<hkpWorld>(info);
    hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    return world;
}

// Bit-exact state of every body of the system, and the phantoms' overlap counts.
std::vector<uint32_t> loadTestStateOf(const hkpPhysicsSystem& system)
{
    std::vector<uint32_t> words;
    // Appends n raw bytes as 32-bit words. n must be a multiple of 4, since the vector grows by n
    // / 4 words while n bytes are copied. Comparing words instead of floats makes 0 and -0 differ
    // and lets equal NaN bits match. A body adds 24 words: 15 for the transform without its last
    // float, 4 for each velocity and 1 for the active flag.
    auto put = [&](const void* p, size_t n) {
        const size_t at = words.size();
        words.resize(at + n / 4);
        std::memcpy(&words[at], p, n);
    };
    for (const hkpRigidBody* b : system.getRigidBodies()) {
        // The translation's w is no part of the state (a text file does not keep it).
        put(&b->getTransform(), sizeof(hkTransform) - sizeof(float));
        put(&b->getLinearVelocity(), sizeof(hkVector4));
        put(&b->getAngularVelocity(), sizeof(hkVector4));
        words.push_back(b->isActive() ? 1u : 0u);
    }
    for (const hkpPhantom* p : system.getPhantoms()) {
        // The cast holds because the scene's only phantom is an hkpAabbPhantom; another phantom
        // class in the system would need its own case. The count is compared rather than the
        // overlapping collidables, whose addresses differ between the two worlds.
        words.push_back(uint32_t(static_cast<const hkpAabbPhantom*>(p)->getOverlappingCollidables().getSize()));
    }
    return words;
}

// The fixture carries no state; it only passes the format to the test body, which runs once for
// each value listed in the instantiation at the end.
class PhysicsSystemLoad : public ::testing::TestWithParam<LoadTestFormat> {};

TEST_P(PhysicsSystemLoad, LoadedSystemSimulatesLikeTheOriginal)
{
    // Declared first and so destroyed last, after the loader, the stream and the scene have gone.
    dynamics_test::Env env;
    LoadTestScene scene;
    const std::vector<char> file = writeLoadTestSystem(*scene.system, GetParam());
    ASSERT_FALSE(file.empty());

    // The test takes no reference on the loaded system and never releases it, so it uses the
    // system only while the loader is alive. The stream in turn borrows the file vector, which has
    // to stay unchanged in memory during the load.
    hkLoader loader;
    hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
    auto* loaded =
        static_cast<hkpPhysicsSystem*>(loader.load(&stream, &hkpPhysicsSystemClass, &packfile_test::types()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getName(), "load test system");
    EXPECT_EQ(loaded->getUserData(), 77u);
    EXPECT_TRUE(loaded->isActive());
    ASSERT_EQ(loaded->getRigidBodies().getSize(), scene.system->getRigidBodies().getSize());
    ASSERT_EQ(loaded->getConstraints().getSize(), scene.system->getConstraints().getSize());
    ASSERT_EQ(loaded->getActions().getSize(), 2);
    ASSERT_EQ(loaded->getPhantoms().getSize(), 1);
    for (int i = 0; i < loaded->getRigidBodies().getSize(); ++i) {
        const hkpRigidBody* a = scene.system->getRigidBodies()[i];
        const hkpRigidBody* b = loaded->getRigidBodies()[i];
        ASSERT_NE(b, nullptr);
        // Equal vtables mean equal dynamic classes. A vtable address has no meaning in a file, so
        // this shows that the loader gave each motion the class it was written with.
        EXPECT_EQ(hkVtableOf(b->getMotion()), hkVtableOf(a->getMotion())) << "motion class of body " << i;
        EXPECT_EQ(b->getMotionType(), a->getMotionType()) << i;
        // This pointer leads back into the body itself. It must point at the loaded body's own
        // motion state, not at that of the body it was written from.
        EXPECT_EQ(b->getCollidable()->m_motion, b->getMotion()->getMotionState()) << i;
        EXPECT_STREQ(b->getName(), "body");
        EXPECT_EQ(b->m_material.m_friction, 0.7f) << i;
        EXPECT_EQ(b->getProperty(0x1234), 99u) << i;
        EXPECT_EQ(b->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo, 3u) << i;
        // The scene never sets a quality type, so there is no constant to expect and the value is
        // compared with the source body's.
        EXPECT_EQ(b->getCollidable()->m_broadPhaseHandle.m_objectQualityType,
                  a->getCollidable()->m_broadPhaseHandle.m_objectQualityType) << i;
        EXPECT_EQ(b->getWorld(), nullptr) << i;
    }
    // Action 0 is the first chain's, added before the powered chain's, and the only one that was
    // given a name and user data.
    const hkpAction* action = loaded->getActions()[0];
    EXPECT_STREQ(action->m_name, "chain action");
    EXPECT_EQ(action->m_userData, 5u);
    EXPECT_EQ(action->getWorld(), nullptr);
    for (int i = 0; i < loaded->getConstraints().getSize(); ++i) {
        const hkpConstraintInstance* a = scene.system->getConstraints()[i];
        const hkpConstraintInstance* b = loaded->getConstraints()[i];
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->getData(), nullptr) << i;
        EXPECT_EQ(b->getData()->getType(), a->getData()->getType()) << i;
        // The data type alone does not tell a plain instance from a chain instance; the vtable of
        // the instance does.
        EXPECT_EQ(hkVtableOf(b), hkVtableOf(a)) << i;
        EXPECT_EQ(b->m_priority, a->m_priority) << i;
        EXPECT_EQ(b->m_userData, a->m_userData) << i;
        EXPECT_EQ(b->getOwner(), nullptr) << i;
        // Only addConstraint names its instances. The two chains are added to the system directly
        // and keep no such name, so they are left out here.
        if (b->getType() == hkpConstraintInstance::TYPE_NORMAL) {
            EXPECT_STREQ(b->m_name, "joint") << i;
        }
    }

    hkpWorld* original = makeLoadTestWorld();
    hkpWorld* copy = makeLoadTestWorld();
    // Each world gets its own system, as a body can be in only one world at a time. The states are
    // compared once before the first step, so a difference made by loading or adding is not
    // mistaken for one made by stepping.
    original->addPhysicsSystem(scene.system);
    copy->addPhysicsSystem(loaded);
    ASSERT_EQ(loadTestStateOf(*loaded), loadTestStateOf(*scene.system));
    // Both worlds advance by the same time and are compared after each step. The ASSERT stops at
    // the first step that differs, which is the useful one: later differences would merely grow
    // out of it.
    for (int step = 0; step < 90; ++step) {
        original->stepDeltaTime(dynamics_test::kDt);
        copy->stepDeltaTime(dynamics_test::kDt);
        ASSERT_EQ(loadTestStateOf(*loaded), loadTestStateOf(*scene.system)) << "step " << step;
    }
    // The row fell, driven by its motors: the states compared are not the starting ones ...
    EXPECT_LT(scene.system->getRigidBodies()[3]->getPosition().v[1], 0.9f);
    // ... and landed on the ground (contacts), the pulley lifting its pair; the phantom saw them.
    EXPECT_GT(scene.system->getRigidBodies()[3]->getPosition().v[1], -2.6f);
    // Body 3 in the two height checks above is row[1], since the ground and the keyframed box come
    // first. It started at y = 1 and must end between -2.6 and 0.9. The count here shows that the
    // phantom comparison was not just zero against zero.
    EXPECT_GT(static_cast<const hkpAabbPhantom*>(scene.system->getPhantoms()[0])->getOverlappingCollidables().getSize(), 0);
    // Both worlds are released while the loader and the scene still exist, because the worlds
    // refer to bodies that those two keep.
    copy->removeReference();
    original->removeReference();
}


// The file form of a whole world: its construction record and its systems. The loaded record
// builds a world in which the loaded system steps as the original does in a world of the
// original record.
TEST(PhysicsDataLoad, LoadedRecordAndSystemStepLikeTheOriginals)
{
    dynamics_test::Env env;
    LoadTestScene scene;
    auto* info = hkCreateObject<hkpWorldCinfo>(dynamics_test::discreteInfo());
    // Gravity and the iteration count are set to values of this test's own, so a loaded record
    // that fell back to other settings would fail the checks below. 0.5 has an exact float form,
    // which allows the plain equality test.
    info->m_gravity = hkVector4(0.5f, -9.0f, 0.0f);
    info->m_solverIterations = 6;
    auto* data = hkCreateObject<hkpPhysicsData>();
    data->setWorldCinfo(info);
    data->addPhysicsSystem(scene.system);
    // The physics data now holds the record, so the local reference can go; the record is reached
    // through getWorldCinfo from here on.
    info->removeReference();

    hkVtableClassRegistry registry;
    registry.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkArray<char> bytes;
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkBinaryPackfileWriter writer;
    writer.setContentsWithRegistry(data, hkpPhysicsDataClass, &registry);
    ASSERT_EQ(writer.writePackfile(&out, hkPackfileWriter::Options()), HK_SUCCESS);

    hkLoader loader;
    hkMemoryStreamReader in(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    auto* loaded = static_cast<hkpPhysicsData*>(loader.load(&in, &hkpPhysicsDataClass, &packfile_test::types()));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->getWorldCinfo(), nullptr);
    ASSERT_EQ(loaded->getPhysicsSystems().getSize(), 1);
    EXPECT_EQ(loaded->getWorldCinfo()->m_gravity.v[0], 0.5f);
    EXPECT_EQ(loaded->getWorldCinfo()->m_solverIterations, 6);

    // Each world is built from its own record, not by makeLoadTestWorld, so the loaded gravity and
    // solver settings really take part in the comparison. The agents are registered separately,
    // after construction and before the systems go in.
    hkpWorld* original = hkCreateObject<hkpWorld>(*data->getWorldCinfo());
    hkpWorld* copy = hkCreateObject<hkpWorld>(*loaded->getWorldCinfo());
    hkpAgentRegisterUtil::registerAllAgents(original->m_collisionDispatcher);
    hkpAgentRegisterUtil::registerAllAgents(copy->m_collisionDispatcher);
    original->addPhysicsSystem(scene.system);
    copy->addPhysicsSystem(loaded->getPhysicsSystems()[0]);
    for (int step = 0; step < 30; ++step) {
        original->stepDeltaTime(dynamics_test::kDt);
        copy->stepDeltaTime(dynamics_test::kDt);
        ASSERT_EQ(loadTestStateOf(*loaded->getPhysicsSystems()[0]), loadTestStateOf(*scene.system)) << "step " << step;
    }
    copy->removeReference();
    original->removeReference();
    data->removeReference();
}


// Damaged files: whatever bytes of the stored system are changed, the load either refuses the
// file or gives a system that a world takes and steps, constraints and all, without reading or
// writing outside its objects (run under the address sanitizer this finds any overflow of the
// solver's buffers). Half the trials damage the constraint datas' bytes, where atom types, axes,
// counts and runtime offsets are stored.
TEST(PhysicsSystemLoadDamage, DamagedFilesAreRefusedOrStepSafely)
{
    dynamics_test::Env env;
    LoadTestScene scene;
    struct DamageRun {
        LoadTestFormat format;
        int trials;
    };
    const DamageRun runs[] = {
        {LoadTestFormat::RUNNING, 1600}, {LoadTestFormat::LAYOUT_4101, 400}, {LoadTestFormat::XML, 400}};
    // The seed is fixed, so the same bytes are damaged in every run and a failing trial can be
    // repeated. The sequence runs on through all three formats, so changing one trial count also
    // changes the damage in the later formats.
    uint32_t seed = 12345u;
    // A linear congruential generator whose unsigned arithmetic wraps at 32 bits. The lowest bits
    // of such a sequence repeat after few steps, so the low eight are dropped before callers take
    // a remainder.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const DamageRun& run : runs) {
        const std::vector<char> file = writeLoadTestSystem(*scene.system, run.format);
        // Damage starts at byte 64 at the earliest. A longer file keeps the range behind that
        // offset non-empty, so the remainder taken below never divides by zero.
        ASSERT_GT(file.size(), 64u);
        // Where the constraint datas begin: the first stored set-local-transforms atom type (binary)
        // or the first constraint data element (text).
        size_t constraintsFrom = 64;
        if (run.format == LoadTestFormat::XML) {
            const std::string text(file.begin(), file.end());
            const size_t at = text.find("ConstraintData\"");
            if (at != std::string::npos) {
                constraintsFrom = at;
            }
        } else {
            // Looks only at multiples of 16 and compares two bytes, the low byte of the type
            // followed by a zero. The bound i + 2 keeps both reads inside the file. A chance match
            // elsewhere merely moves the start of the damaged range, and without a match it stays
            // at 64.
            for (size_t i = 64; i + 2 <= file.size(); i += 16) {
                if (file[i] == char(hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS) && file[i + 1] == 0) {
                    constraintsFrom = i;
                    break;
                }
            }
        }
        int loadedCount = 0;
        int refusedCount = 0;
        for (int trial = 0; trial < run.trials; ++trial) {
            // Every trial starts from a fresh copy, so damage does not pile up from one trial to
            // the next.
            std::vector<char> damaged = file;
            const int changes = 1 + int(next() % 4);
            // Odd trials draw positions from the constraint data to the end of the file, even
            // trials from byte 64 to the end.
            const size_t from = (trial % 2) ? constraintsFrom : 64;
            for (int k = 0; k < changes; ++k) {
                // The same position can be drawn twice and the new value can equal the old one, so
                // a trial changes at most four bytes and sometimes none.
                const size_t at = from + next() % (damaged.size() - from);
                const char value = char(next());
                damaged[at] = value;
            }
            hkLoader loader;
            hkMemoryStreamReader in(damaged.data(), int(damaged.size()), hkMemoryStreamReader::BUFFER_BORROW);
            auto* loaded =
                static_cast<hkpPhysicsSystem*>(loader.load(&in, &hkpPhysicsSystemClass, &packfile_test::types()));
            // A null result is a permitted outcome, counted and not treated as a failure.
            if (!loaded) {
                ++refusedCount;
                continue;
            }
            ++loadedCount;
            hkpWorld* world = makeLoadTestWorld();
            world->addPhysicsSystem(loaded);
            // No states are compared, since damaged masses or positions may lead to any motion;
            // what matters is that adding and stepping run through. The world is then released
            // before this trial's loader leaves scope.
            for (int step = 0; step < 3; ++step) {
                world->stepDeltaTime(dynamics_test::kDt);
            }
            world->removeReference();
        }
        // Both counts must be above zero, otherwise the trials would have exercised only the
        // refusal or only the stepping. The number printed is the format's enum value.
        EXPECT_GT(loadedCount, 0) << int(run.format);
        EXPECT_GT(refusedCount, 0) << int(run.format);
    }
}

// A stored boolean holds whatever byte the file has; a finished object holds 0 or 1 (a bool of
// another value is no value of its type).
TEST(PhysicsSystemLoadDamage, StoredBooleansAreZeroOrOne)
{
    dynamics_test::Env env;
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    // The user data serves as a marker for finding the place in the file. Stored low byte first,
    // it reads 34 12 5A 5A, and the active flag, true in a new system, follows as 01.
    system->setUserData(0x5A5A1234u);
    std::vector<char> file = writeLoadTestSystem(*system, LoadTestFormat::RUNNING);
    system->removeReference();
    const char pattern[] = {0x34, 0x12, 0x5A, 0x5A, 0x01};
    auto at = std::search(file.begin(), file.end(), pattern, pattern + 5);
    ASSERT_NE(at, file.end());
    // Replaces the 01 behind the marker with E9, a byte that is neither 0 nor 1. The ASSERT before
    // it keeps the write from going through the end iterator.
    at[4] = char(0xE9);
    hkLoader loader;
    hkMemoryStreamReader in(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
    auto* loaded = static_cast<hkpPhysicsSystem*>(loader.load(&in, &hkpPhysicsSystemClass, &packfile_test::types()));
    ASSERT_NE(loaded, nullptr);
    unsigned char stored;
    // Copies the raw byte instead of reading the bool, because a bool holding another value than 0
    // or 1 has no defined reading and the compiler may assume it away. The stored E9 must come out
    // as exactly 1.
    std::memcpy(&stored, &loaded->m_active, 1);
    EXPECT_EQ(stored, 1u);
}

// A stored simulation keeps its clock and step state and gets its class; it belongs to no world.
TEST(SimulationLoad, LoadedSimulationKeepsItsClockAndHasNoWorld)
{
    dynamics_test::Env env;
    hkpWorld* world = makeLoadTestWorld();
    // Five steps move the clock away from its starting value, so the equality checks below compare
    // something other than fresh defaults.
    for (int step = 0; step < 5; ++step) {
        world->stepDeltaTime(dynamics_test::kDt);
    }
    // Borrowed from the world, which therefore has to live until the last comparison and is
    // released only at the end.
    const hkpSimulation* original = world->m_simulation;
    hkVtableClassRegistry registry;
    registry.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkArray<char> bytes;
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkBinaryPackfileWriter writer;
    writer.setContentsWithRegistry(original, hkpSimulationClass, &registry);
    ASSERT_EQ(writer.writePackfile(&out, hkPackfileWriter::Options()), HK_SUCCESS);
    hkLoader loader;
    hkMemoryStreamReader in(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    auto* loaded = static_cast<hkpSimulation*>(loader.load(&in, &hkpSimulationClass, &packfile_test::types()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(original));
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    EXPECT_EQ(loaded->m_world, nullptr);
    // Guards the next check: without it two clocks standing at 0 would also pass as equal.
    EXPECT_GT(loaded->m_currentTime, 0.0f);
    EXPECT_EQ(loaded->m_currentTime, original->m_currentTime);
    EXPECT_EQ(loaded->m_currentPsiTime, original->m_currentPsiTime);
    EXPECT_EQ(loaded->m_physicsDeltaTime, original->m_physicsDeltaTime);
    EXPECT_EQ(loaded->m_simulateUntilTime, original->m_simulateUntilTime);
    EXPECT_EQ(loaded->m_frameMarkerPsiSnap, original->m_frameMarkerPsiSnap);
    EXPECT_EQ(loaded->m_lastProcessingStep, original->m_lastProcessingStep);
    EXPECT_EQ(loaded->m_determinismCheckFrameCounter, original->m_determinismCheckFrameCounter);
    world->removeReference();
}
// The generator's strings end the test names, as in
// Formats/PhysicsSystemLoad.LoadedSystemSimulatesLikeTheOriginal/Xml. gtest requires them to be
// unique and free of spaces and punctuation. The default label covers XML, so a new format needs
// its own case to avoid a duplicate name.
INSTANTIATE_TEST_SUITE_P(Formats, PhysicsSystemLoad,
                         ::testing::Values(LoadTestFormat::RUNNING, LoadTestFormat::LAYOUT_4101, LoadTestFormat::XML),
                         [](const ::testing::TestParamInfo<LoadTestFormat>& info) {
                             switch (info.param) {
                             case LoadTestFormat::RUNNING: return std::string("Running");
                             case LoadTestFormat::LAYOUT_4101: return std::string("Layout4101");
                             default: return std::string("Xml");
                             }
                         });

} // namespace
