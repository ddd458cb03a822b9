/*
 * Checks that a physics system is split into the right groups by motion type and connection, and
 * that a world saved as a snapshot loads back with the same contents. The split tests fill a
 * SplitScene and inspect the systems written into its result. The snapshot tests build a
 * SnapshotWorld, save it to bytes, load those and compare them with data gathered directly from
 * the same world. Both fixtures hand each new object to a system or world and then drop the
 * creation reference, so the container keeps the object alive and the raw pointers in the tests
 * are only borrowed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/utilities/actions/hkpUtilityActions.h"
#include "physics/utilities/serialize/hkpRudarSnapshot.h"

namespace {

using dynamics_test::Env;

// Member order matters: env is constructed before the shape and the system and destroyed after the
// destructor body has released them.
struct SplitScene {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpPhysicsSystem* system = hkCreateObject<hkpPhysicsSystem>();
    hkpPhysicsData::SplitResult split;
    ~SplitScene()
    {
        // Each split system carries a reference that the scene must drop. A kind without members
        // leaves its pointer null, hence the check.
        for (hkpPhysicsSystem* s : {split.m_fixedBodies, split.m_keyframedBodies, split.m_unconstrainedBodies,
                                    split.m_phantoms}) {
            if (s) {
                s->removeReference();
            }
        }
        for (hkpPhysicsSystem* s : split.m_constrainedSystems) {
            s->removeReference();
        }
        system->removeReference();
        shape->removeReference();
    }
    // The returned pointer is borrowed from the system, which holds the body once the creation
    // reference is gone. It must not be used after the scene is destroyed.
    hkpRigidBody* body(int motion, float x)
    {
        hkpRigidBody* b = dynamics_test::makeBody(shape, motion);
        b->setPosition(hkVector4(x, 0, 0));
        system->addRigidBody(b);
        b->removeReference();
        return b;
    }
    void ball(hkpRigidBody* a, hkpRigidBody* b)
    {
        hkpBallAndSocketConstraintData* d = hkCreateObject<hkpBallAndSocketConstraintData>();
        // With unrotated bodies at x = 0 and x = 1 both pivots fall on 0.5. For bodies placed
        // otherwise they need not meet, which does not matter here because these scenes are never
        // stepped.
        d->setInBodySpace(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0));
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(a, b, d);
        system->addConstraint(c);
        c->removeReference();
        d->removeReference();
    }
};

TEST(PhysicsDataSplit, AFreeAndAFixedBodyGiveTheirOwnSystems)
{
    SplitScene s;
    // A value set on the source only, so that finding 9 on a split system below shows it was
    // carried over.
    s.system->setUserData(9);
    s.body(hkpMotion::MOTION_DYNAMIC, 0);
    s.body(hkpMotion::MOTION_FIXED, 5);
    hkpPhysicsData::splitPhysicsSystem(s.system, s.split);
    ASSERT_NE(s.split.m_unconstrainedBodies, nullptr);
    ASSERT_NE(s.split.m_fixedBodies, nullptr);
    EXPECT_STREQ(s.split.m_unconstrainedBodies->getName(), "Unconstrained Rigid Bodies");
    EXPECT_STREQ(s.split.m_fixedBodies->getName(), "Fixed Rigid Bodies");
    EXPECT_EQ(s.split.m_fixedBodies->getUserData(), 9u);
    EXPECT_FALSE(s.split.m_fixedBodies->isActive());
    EXPECT_TRUE(s.split.m_unconstrainedBodies->isActive()); // not yet simulated
    EXPECT_EQ(s.split.m_constrainedSystems.getSize(), 0);
    // Kinds with no bodies give a null pointer, not an empty system.
    EXPECT_EQ(s.split.m_keyframedBodies, nullptr);
    EXPECT_EQ(s.split.m_phantoms, nullptr);
}

TEST(PhysicsDataSplit, ConstraintsAndActionsGrowOneSystemAndFixedBodiesStayOut)
{
    SplitScene s;
    hkpRigidBody* a = s.body(hkpMotion::MOTION_DYNAMIC, 0);
    hkpRigidBody* b = s.body(hkpMotion::MOTION_DYNAMIC, 1);
    hkpRigidBody* c = s.body(hkpMotion::MOTION_DYNAMIC, 2);
    hkpRigidBody* ground = s.body(hkpMotion::MOTION_FIXED, 3);
    hkpRigidBody* hung = s.body(hkpMotion::MOTION_DYNAMIC, 4);
    hkpRigidBody* key = s.body(hkpMotion::MOTION_KEYFRAMED, 6);
    s.ball(a, b);
    // The spring is the only link of c, and it names c before b, so c joins the chain only if
    // actions are followed like constraints and in either direction. Otherwise c would turn up
    // among the unconstrained bodies, which the test expects to be null.
    hkpSpringAction* spring = hkCreateObject<hkpSpringAction>(c, b);
    s.system->addAction(spring);
    spring->removeReference();
    // The joint to a fixed body makes `hung` constrained but does not pull the ground into its
    // system: the constraint is listed with `hung`, the ground with the fixed bodies.
    s.ball(hung, ground);
    hkpPhysicsData::splitPhysicsSystem(s.system, s.split);
    ASSERT_EQ(s.split.m_constrainedSystems.getSize(), 2);
    // The test relies on the order of the constrained systems: the chain, whose bodies were added
    // first, comes before the hanging body.
    const hkpPhysicsSystem* chain = s.split.m_constrainedSystems[0];
    EXPECT_STREQ(chain->getName(), "Constrained System");
    EXPECT_EQ(chain->getRigidBodies().getSize(), 3);
    EXPECT_EQ(chain->getConstraints().getSize(), 1);
    EXPECT_EQ(chain->getActions().getSize(), 1);
    EXPECT_GE(chain->getRigidBodies().indexOf(c), 0);
    const hkpPhysicsSystem* hanging = s.split.m_constrainedSystems[1];
    EXPECT_EQ(hanging->getRigidBodies().getSize(), 1);
    EXPECT_EQ(hanging->getRigidBodies()[0], hung);
    EXPECT_EQ(hanging->getConstraints().getSize(), 1);
    ASSERT_NE(s.split.m_fixedBodies, nullptr);
    EXPECT_EQ(s.split.m_fixedBodies->getRigidBodies()[0], ground);
    ASSERT_NE(s.split.m_keyframedBodies, nullptr);
    EXPECT_EQ(s.split.m_keyframedBodies->getRigidBodies()[0], key);
    EXPECT_EQ(s.split.m_unconstrainedBodies, nullptr);
    // The input keeps its own references.
    EXPECT_EQ(s.system->getRigidBodies().getSize(), 6);
}

// A world with four bodies, one spring and one joint. Both shapes are member initialisers, so they
// exist before the constructor body uses them.
struct SnapshotWorld {
    Env env;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.05f);
    hkpSphereShape* ball = hkCreateObject<hkpSphereShape>(0.625f);
    hkpWorld* world = nullptr;
    SnapshotWorld()
    {
        hkpWorldCinfo info = dynamics_test::discreteInfo();
        info.m_gravity.set(0, -7.5f, 0);
        world = new hkpWorld(info);
        hkpRigidBody* bodies[3];
        // The body info declared in the loop hides the world info above, which has already been
        // consumed by the world's constructor.
        for (int i = 0; i < 3; ++i) {
            // every member a snapshot keeps set apart from its default and from the other bodies
            hkpRigidBodyCinfo info;
            // The last body gets the sphere, so the comparison helper runs through both its box
            // and its sphere branch.
            info.m_shape = i == 2 ? static_cast<const hkpShape*>(ball) : box;
            info.m_position = hkVector4(float(i) * 3.0f, 1.0f, 0.0f);
            // The axis has unit length (0.36 + 0.64 = 1) and the angles are 0.3, 0.6 and 0.9, so
            // no body is left unrotated.
            info.m_rotation = hkQuaternion(hkVector4(0, 0.6f, 0.8f), 0.3f * float(i + 1));
            info.m_linearVelocity = hkVector4(0.5f * float(i), 0, 1);
            info.m_angularVelocity = hkVector4(0.25f, -0.5f * float(i), 0.75f);
            info.m_mass = 1.0f + float(i);
            info.m_centerOfMass = hkVector4(0.1f * float(i), -0.05f, 0.02f);
            info.m_inertiaTensor.setDiagonal(0.5f + float(i), 0.75f, 1.25f + 0.5f * float(i));
            info.m_qualityType = int8_t(i == 1 ? 3 : 4); // debris, moving
            // Gives 0x103, 0x203 and 0x303: the low bits agree while the next byte tells the
            // bodies apart.
            info.m_collisionFilterInfo = 0x100u * uint32_t(i + 1) + 3u;
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
            world->addEntity(b);
            b->removeReference();
            // Only one of the loop's bodies is called "first", so the lookup by name after loading
            // has a definite target.
            b->setName(i == 0 ? "first" : "other");
            bodies[i] = b;
        }
        // The spring ties bodies 0 and 1, the joint ties 1 and 2, so the three form one connected
        // group through body 1.
        hkpSpringAction* spring = hkCreateObject<hkpSpringAction>(bodies[0], bodies[1]);
        spring->m_restLength = 2.75f;
        world->addAction(spring);
        spring->removeReference();
        auto* socket = hkCreateObject<hkpBallAndSocketConstraintData>();
        socket->setInBodySpace(hkVector4(0.5f, 0.25f, -0.125f), hkVector4(-0.75f, 0.5f, 0.375f));
        hkpConstraintInstance* joint = hkCreateObject<hkpConstraintInstance>(bodies[1], bodies[2], socket);
        world->addConstraint(joint);
        joint->removeReference();
        socket->removeReference();
        dynamics_test::addBodyAt(world, box, hkVector4(0, -5, 0), hkpMotion::MOTION_FIXED);
    }
    ~SnapshotWorld()
    {
        // The world goes first, while the fixture still holds its references to the shapes that
        // the bodies use.
        delete world;
        box->removeReference();
        ball->removeReference();
    }
};

// Two bodies as a snapshot keeps them: pose, velocities, mass properties, motion and quality
// types, filter word, shape kind and parameters.
void snapshotExpectSameBody(const hkpRigidBody* x, const hkpRigidBody* y)
{
    // Two null names count as equal here, so unnamed bodies match each other, but a null does not
    // match an empty name.
    EXPECT_STREQ(x->m_name, y->m_name);
    EXPECT_EQ(x->getMotionType(), y->getMotionType());
    EXPECT_EQ(x->getMass(), y->getMass());
    // Compares fifteen floats: twelve for the rotation and the first three of the translation,
    // leaving out its fourth component. Comparing bytes is stricter than ==, since it tells 0 from
    // -0, so a snapshot has to keep values bit for bit.
    EXPECT_EQ(std::memcmp(&x->getTransform(), &y->getTransform(), 12 * sizeof(float) + 3 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&x->getLinearVelocity(), &y->getLinearVelocity(), 3 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&x->getAngularVelocity(), &y->getAngularVelocity(), 3 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&x->getMotion()->getCenterOfMassLocal(), &y->getMotion()->getCenterOfMassLocal(),
                          3 * sizeof(float)),
              0);
    // The tensors are fetched into locals and compared element by element with ==, which demands
    // equal values but, unlike the byte comparisons, accepts 0 against -0.
    hkMatrix3 ix, iy;
    x->getMotion()->getInertiaLocal(ix);
    y->getMotion()->getInertiaLocal(iy);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(ix(r, c), iy(r, c)) << r << c;
        }
    }
    EXPECT_EQ(x->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo,
              y->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo);
    EXPECT_EQ(x->getCollidable()->m_broadPhaseHandle.m_objectQualityType,
              y->getCollidable()->m_broadPhaseHandle.m_objectQualityType);
    const hkpShape* sx = x->getShape();
    const hkpShape* sy = y->getShape();
    // A failed ASSERT leaves only this helper, not the calling test. It comes before the casts
    // below, which are valid only if both shapes exist and have the same type.
    ASSERT_TRUE(sx && sy);
    ASSERT_EQ(sx->getType(), sy->getType());
    if (sx->getType() == HK_SHAPE_BOX) {
        const auto* bx = static_cast<const hkpBoxShape*>(sx);
        const auto* by = static_cast<const hkpBoxShape*>(sy);
        EXPECT_EQ(std::memcmp(&bx->getHalfExtents(), &by->getHalfExtents(), 3 * sizeof(float)), 0);
        EXPECT_EQ(bx->getRadius(), by->getRadius());
    } else if (sx->getType() == HK_SHAPE_SPHERE) {
        // Any other kind of shape is compared by its type alone.
        EXPECT_EQ(static_cast<const hkpSphereShape*>(sx)->getRadius(), static_cast<const hkpSphereShape*>(sy)->getRadius());
    }
}

// EXPECT is used because ASSERT needs a function returning void. After a failed save the caller
// still receives whatever was written, and checks the size itself.
std::vector<char> snapshotBytes(const hkpWorld* world, bool binary)
{
    hkArray<char> bytes;
    // The writer borrows the array, so the array is declared first and outlives it.
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    EXPECT_TRUE(hkpRudarSnapshot::saveWorld(world, &out, binary));
    return std::vector<char>(bytes.begin(), bytes.end());
}

TEST(RudarSnapshot, BinarySnapshotsCarryTheSnapTagAndLoadBackMemberByMember)
{
    SnapshotWorld w;
    EXPECT_FALSE(hkpRudarSnapshot::saveWorld(nullptr, nullptr, true));
    // Both encodings must load back through the same call, which is not told which one it is
    // given.
    for (bool binary : {true, false}) {
        const std::vector<char> file = snapshotBytes(w.world, binary);
        ASSERT_GT(file.size(), 64u);
        if (binary) {
            // The tag sits in bytes 8 to 11; the size check above keeps this read within the
            // buffer.
            EXPECT_EQ(std::string(file.data() + 8, 4), "snap");
        }
        // The reader borrows the buffer, so `file` has to outlive it, and it does to the end of
        // this pass.
        hkMemoryStreamReader in(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkResource* resource = nullptr;
        // Yields the data and, separately, the resource. The test releases only the resource, so
        // `loaded` and what it points to must not be touched after that.
        hkpPhysicsData* loaded = hkpRudarSnapshot::load(&in, &resource);
        ASSERT_NE(loaded, nullptr) << binary;
        ASSERT_NE(resource, nullptr);
        ASSERT_NE(loaded->getWorldCinfo(), nullptr);
        EXPECT_EQ(loaded->getWorldCinfo()->m_gravity(1), -7.5f);

        hkpPhysicsData original;
        original.populateFromWorld(w.world);
        int constraints = 0;
        // The counts are asserted before the loops because both sides are indexed with the same
        // counter, so a shorter loaded list would be read past its end.
        ASSERT_EQ(loaded->getPhysicsSystems().getSize(), original.getPhysicsSystems().getSize());
        for (int s = 0; s < original.getPhysicsSystems().getSize(); ++s) {
            const hkpPhysicsSystem* a = original.getPhysicsSystems()[s];
            const hkpPhysicsSystem* b = loaded->getPhysicsSystems()[s];
            ASSERT_EQ(a->getRigidBodies().getSize(), b->getRigidBodies().getSize());
            ASSERT_EQ(a->getActions().getSize(), b->getActions().getSize());
            for (int k = 0; k < b->getActions().getSize(); ++k) {
                // The cast holds because the only action in the fixture is a spring.
                const auto* loadedSpring = static_cast<const hkpSpringAction*>(b->getActions()[k]);
                EXPECT_EQ(loadedSpring->m_restLength, 2.75f);
                // The loaded spring must point at the loaded copy of its body inside the same
                // system; an unresolved pointer would give a negative index.
                EXPECT_EQ(b->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(loadedSpring->m_entityA)), 0);
            }
            EXPECT_EQ(a->isActive(), b->isActive());
            for (int i = 0; i < a->getRigidBodies().getSize(); ++i) {
                snapshotExpectSameBody(a->getRigidBodies()[i], b->getRigidBodies()[i]);
            }
            // constraints: their bodies (by index in the system) and their pivots
            ASSERT_EQ(a->getConstraints().getSize(), b->getConstraints().getSize());
            for (int k = 0; k < a->getConstraints().getSize(); ++k) {
                const hkpConstraintInstance* cx = a->getConstraints()[k];
                const hkpConstraintInstance* cy = b->getConstraints()[k];
                // The two sides are different objects, so positions within their own systems are
                // compared instead of addresses.
                EXPECT_EQ(a->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(cx->getEntityA())),
                          b->getRigidBodies().indexOf(static_cast<hkpRigidBody*>(cy->getEntityA())));
                ASSERT_EQ(cx->getData()->getType(), cy->getData()->getType());
                const auto* px = static_cast<const hkpBallAndSocketConstraintData*>(cx->getData());
                const auto* py = static_cast<const hkpBallAndSocketConstraintData*>(cy->getData());
                EXPECT_EQ(std::memcmp(&px->m_atoms.m_pivots, &py->m_atoms.m_pivots, sizeof(px->m_atoms.m_pivots)), 0);
                ++constraints;
            }
        }
        // Guards against an empty comparison: without it, losing the joint on both sides would
        // pass unnoticed.
        EXPECT_EQ(constraints, 1);
        EXPECT_NE(loaded->findRigidBodyByName("first"), nullptr);

        // The loaded data rebuild a world holding the same bodies.
        hkpWorld* again = loaded->createWorld(true);
        ASSERT_NE(again, nullptr);
        hkpPhysicsData round;
        round.populateFromWorld(again);
        int bodies = 0;
        for (const hkpPhysicsSystem* sys : round.getPhysicsSystems()) {
            bodies += sys->getRigidBodies().getSize();
        }
        // The three bodies from the loop plus the fixed one.
        EXPECT_EQ(bodies, 4);
        // The rebuilt world goes before the resource that holds the data it was built from.
        again->removeReference();
        resource->removeReference();
    }
}

TEST(RudarSnapshot, ConvertListenerStoresMeshesAndDropsTheWorldsFixedBody)
{
    SnapshotWorld w;
    hkpRudarSnapshot::ConvertListener listener;
    // The callback takes both variables by reference and may replace them; setting both to null
    // drops the object from the save.
    const void* object = w.world->getFixedRigidBody();
    const hkClass* klass = &hkpRigidBodyClass;
    listener.addObjectCallback(object, klass);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(klass, nullptr);

    // Four points with a padding float each, 16 bytes apart, form a unit square. The six indices
    // make two triangles, 12 bytes apart.
    const float vertices[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0};
    const int32_t indices[] = {0, 1, 2, 1, 3, 2};
    hkpMeshShape* mesh = hkCreateObject<hkpMeshShape>();
    hkpMeshShapeSubpart part;
    // The subpart points straight into the local arrays, so they have to stay in place while the
    // mesh is in use.
    part.m_vertexBase = vertices;
    part.m_vertexStriding = 16;
    part.m_numVertices = 4;
    part.m_indexBase = indices;
    part.m_indexStriding = 12;
    part.m_numTriangles = 2;
    mesh->addSubpart(part);
    object = mesh;
    klass = &hkpMeshShapeClass;
    listener.addObjectCallback(object, klass);
    EXPECT_EQ(klass, &hkpStorageMeshShapeClass);
    // The callback must have swapped in a new object, which the listener records; the test
    // releases only its own mesh.
    ASSERT_NE(object, mesh);
    ASSERT_EQ(listener.m_createdObjects.getSize(), 1);
    // One child shape per triangle shows that both triangles were carried into the storage mesh.
    EXPECT_EQ(static_cast<const hkpMeshShape*>(object)->getNumChildShapes(), 2);
    // A storage mesh stays as it is.
    listener.addObjectCallback(object, klass);
    // The count staying at 1 means the second call made no further copy.
    EXPECT_EQ(listener.m_createdObjects.getSize(), 1);
    mesh->removeReference();
}

// Populating adds to what is already there: the systems double in number, while the world record
// keeps the same address. A caller who wants a fresh picture of the world needs a new
// hkpPhysicsData.
TEST(PhysicsData, PopulatingTwiceAppendsTheSystemsAgainWithOneRecord)
{
    SnapshotWorld w;
    hkpPhysicsData data;
    data.populateFromWorld(w.world);
    const int once = data.getPhysicsSystems().getSize();
    hkpWorldCinfo* info = data.getWorldCinfo();
    data.populateFromWorld(w.world);
    EXPECT_EQ(data.getPhysicsSystems().getSize(), 2 * once);
    EXPECT_EQ(data.getWorldCinfo(), info);
}

} // namespace
