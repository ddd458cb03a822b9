/*
 * Runs the physics viewers one by one against a small world and checks what they draw. In most
 * tests a viewer gets a recording handler in place of a client, the world is stepped, and the
 * recorded lines, geometries and ids are compared with the bodies. The picking and snapshot
 * viewers write real packets into memory. Display ids start from the address of the body's
 * collidable, and some viewers add 1, 2 or 3 to it so that their displays of one body stay apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/debugger/DebuggerTestSupport.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkServerProcessHandler.h"
#include "physics/debugger/hkpBoxViewers.h"
#include "physics/debugger/hkpConstraintViewer.h"
#include "physics/debugger/hkpEntityDisplayViewers.h"
#include "physics/debugger/hkpMousePickingViewer.h"
#include "physics/debugger/hkpPhantomDisplayViewer.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpRigidBodyMassViewers.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/debugger/hkpWorldSnapshotViewer.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/utilities/actions/hkpMouseSpringAction.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/utilities/serialize/hkpRudarSnapshot.h"

namespace {

// A world with one moving body at the origin and one fixed body at x = 5, already added to a
// context. Viewers made from its contexts must be declared after it, so that they are destroyed
// before the context and the world.
struct PvWorld {
    dynamics_test::Env env;
    // Stands before the world and is shared by its bodies, so it must outlive them; the
    // destructor's body deletes the world before any member is destroyed.
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    // Both bodies belong to the world, and these pointers are invalid once it is deleted.
    hkpRigidBody* moving;
    hkpRigidBody* fixed;
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    hkArray<hkProcessContext*> contexts;
    PvWorld()
    {
        moving = dynamics_test::addBodyAt(world, &box, hkVector4(0, 0, 0));
        fixed = dynamics_test::addBodyAt(world, &box, hkVector4(5, 0, 0), hkpMotion::MOTION_FIXED);
        context->addWorld(world);
        contexts.pushBack(context);
    }
    ~PvWorld()
    {
        // Gives up this struct's reference to the context while the world still exists.
        context->removeReference();
        delete world;
    }
    static uint64_t idOf(const hkpEntity* e) { return reinterpret_cast<uintptr_t>(e->getCollidable()); }
};

// A picking viewer whose client display handler writes into memory (it knows what it announced).
struct PvPicker {
    // The order of the members matters: the stream writes into the bytes, the handler writes to
    // the stream, and the viewer uses both. They are destroyed in reverse.
    hkArray<char> bytes;
    hkDisplaySerializeOStream os{bytes};
    hkServerDebugDisplayHandler handler{&os};
    hkpMousePickingViewer viewer;
    explicit PvPicker(const hkArray<hkProcessContext*>& contexts) : viewer(contexts)
    {
        viewer.m_outStream = &os;
        viewer.m_displayHandler = &handler;
    }
    // An empty geometry list is enough, because the viewer only asks the handler whether the id
    // was sent to the client.
    void announce(uint64_t id)
    {
        hkArray<hkDisplayGeometry*> none;
        handler.addGeometry(none, hkTransform::getIdentity(), uintptr_t(id), 1, 0);
    }
};

// An id comes from the client, so the viewer must look it up among the announced ids and the
// worlds' bodies and must not use it as a pointer.
TEST(MousePickingViewer, PicksOnlyAnnouncedIdsOfLiveBodies)
{
    PvWorld w;
    PvPicker p(w.contexts);
    const hkVector4 at(0.25f, 0, 0);
    // Never announced: nothing, whatever the id names.
    EXPECT_FALSE(p.viewer.pick(PvWorld::idOf(w.moving), at));
    EXPECT_EQ(p.viewer.m_mouseSpring, nullptr);
    // Swept-transform ids never pick.
    p.announce(PvWorld::idOf(w.moving) + 1);
    // The id was announced just before, so it is refused for its kind and not for being unknown.
    EXPECT_FALSE(p.viewer.pick(PvWorld::idOf(w.moving) + 1, at));
    // An announced id that names no body of the worlds is accepted and never followed.
    p.announce(0x1000);
    EXPECT_TRUE(p.viewer.pick(0x1000, at));
    // The result true only means that the id was accepted. Whether a body was found shows in the
    // spring.
    EXPECT_EQ(p.viewer.m_mouseSpring, nullptr);
    // The convex-radius id picks its body.
    p.announce(PvWorld::idOf(w.moving) + 3);
    EXPECT_TRUE(p.viewer.pick(PvWorld::idOf(w.moving) + 3, at));
    ASSERT_NE(p.viewer.m_mouseSpring, nullptr);
    // A successful pick puts the spring into the body's world, where the next step would apply it.
    EXPECT_EQ(p.viewer.m_mouseSpring->getWorld(), w.world);
    EXPECT_FLOAT_EQ(p.viewer.m_mouseSpring->m_maxRelativeForce, 1000.0f);
    // The body sits unturned at the origin, so the picked world position and the local one are the
    // same.
    EXPECT_NEAR(p.viewer.m_mouseSpring->m_positionInRbLocal.v[0], 0.25f, 1e-6f);
    p.viewer.drag(hkVector4(1, 2, 3));
    EXPECT_FLOAT_EQ(p.viewer.m_mouseSpring->m_mousePositionInWorld.v[1], 2.0f);
    p.viewer.release();
    // Release drops the spring. The second release and the drag that follow must do nothing, as
    // there is no spring left.
    EXPECT_EQ(p.viewer.m_mouseSpring, nullptr);
    p.viewer.release();
    p.viewer.drag(hkVector4(0, 0, 0));
    // A removed geometry is no longer announced.
    p.handler.removeGeometry(uintptr_t(PvWorld::idOf(w.moving) + 3), 1, 0);
    // The same id picked its body a moment ago, so the refusal comes from the removal alone.
    EXPECT_FALSE(p.viewer.pick(PvWorld::idOf(w.moving) + 3, at));
}

TEST(MousePickingViewer, FixedBodyRecordsItsWorldButIsNotDragged)
{
    PvWorld w;
    PvPicker p(w.contexts);
    p.announce(PvWorld::idOf(w.fixed));
    EXPECT_TRUE(p.viewer.pick(PvWorld::idOf(w.fixed), hkVector4(5, 0, 0)));
    // The world is remembered although no spring is made, since a fixed body cannot be pulled.
    EXPECT_EQ(p.viewer.m_world, w.world);
    EXPECT_EQ(p.viewer.m_mouseSpring, nullptr);
}

TEST(MousePickingViewer, CommandsReadTheirPayloadAndWorldRemovalReleases)
{
    PvWorld w;
    PvPicker p(w.contexts);
    p.announce(PvWorld::idOf(w.moving));
    std::vector<uint8_t> in;
    // Appends raw bytes in the machine's own order, one field after the other.
    auto put = [&in](const void* v, size_t n) {
        in.insert(in.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + n);
    };
    const float pos[3] = {0.1f, 0.2f, 0.3f};
    const uint64_t id = PvWorld::idOf(w.moving);
    // A pick payload is the position followed by the id: 12 + 8 = 20 bytes.
    put(pos, 12);
    put(&id, 8);
    hkMemoryStreamReader reader(in.data(), int(in.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    p.viewer.m_inStream = &is;
    // Command 0xB0 picks. It uses up all 20 bytes, so the next command finds an empty stream.
    p.viewer.consumeCommand(0xB0);
    ASSERT_NE(p.viewer.m_mouseSpring, nullptr);
    // A cut drag payload does nothing.
    p.viewer.consumeCommand(0xB1);
    // The spring keeps the z of the pick, so the failed drag did not write zeros or partly read
    // values into it.
    EXPECT_FLOAT_EQ(p.viewer.m_mouseSpring->m_mousePositionInWorld.v[2], 0.3f);
    // A spring left in a world that leaves the context would be beyond the viewer's reach, so the
    // viewer lets go of both on removal.
    w.context->removeWorld(w.world);
    EXPECT_EQ(p.viewer.m_mouseSpring, nullptr);
    EXPECT_EQ(p.viewer.m_world, nullptr);
}

// The box is worked back from the inertia. For a solid box Ix = m (y² + z²) / 12, which gives x² =
// 6 (Iy + Iz - Ix) / m.
TEST(InertiaViewer, UnitCubeOfMassOneGivesHalfExtents0505)
{
    hkMatrix3 inertia;
    // With mass 1 and 1/6 on each axis the edge square is 6 * 1/6 = 1, so the true half extent is
    // 0.5. The expected 0.505 is slightly larger, so the drawn box lies just outside the body's
    // surface.
    inertia.setDiagonal(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f);
    const hkVector4 h = hkpRigidBodyInertiaViewer::inertiaBoxHalfExtents(1.0f, inertia);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(h.v[i], 0.505f, 1e-5f);
    }
    // No box has this inertia: the negative edge square draws that edge with length 0.
    inertia.setDiagonal(1.0f, 10.0f, 1.0f);
    // Here y² = 6 (1 + 1 - 10) = -48, which has no root, while x² = 6 (10 + 1 - 1) = 60 is fine.
    // One impossible edge must not spoil the others.
    const hkVector4 bad = hkpRigidBodyInertiaViewer::inertiaBoxHalfExtents(1.0f, inertia);
    EXPECT_EQ(bad.v[1], 0.0f);
    EXPECT_GT(bad.v[0], 0.0f);
}

TEST(MassViewers, BodiesWithMassAreDrawnAfterEveryStep)
{
    PvWorld w;
    // Declared outside the viewers' scope, so it can still be checked after they are gone.
    debugger_test::RecordingHandler handler;
    {
        hkpRigidBodyCentreOfMassViewer com(w.contexts);
        hkpRigidBodyInertiaViewer inertia(w.contexts);
        // Both viewers share the handler; lines come from the centre of mass viewer and the
        // geometry from the inertia viewer.
        com.m_displayHandler = &handler;
        inertia.m_displayHandler = &handler;
        com.init();
        inertia.init();
        w.world->stepDeltaTime(dynamics_test::kDt);
        // One massive body: three axis lines; one box.
        EXPECT_EQ(handler.lines.size(), 3u);
        // The fixed body has no mass to draw, so the moving one accounts for everything recorded.
        ASSERT_EQ(handler.shown.size(), 1u);
        EXPECT_EQ(handler.shown[0].types, std::vector<int>{int(HK_DISPLAY_BOX)});
        EXPECT_EQ(handler.shown[0].color, 0xFFFF00FFu);
    }
    // Deleted viewers no longer listen.
    w.world->stepDeltaTime(dynamics_test::kDt);
    // The count has not grown since the step before, so the destructors took the viewers off the
    // world's listener list.
    EXPECT_EQ(handler.lines.size(), 3u);
}

} // namespace

namespace {

// Names new to the factory get consecutive tags in the fixed order; names it knew keep theirs
// (other tests of this program may have registered some already).
TEST(PhysicsViewers, RegistrationGivesConsecutiveTagsOnceOnly)
{
    dynamics_test::Env env;
    // The factory is shared by the whole program, so its contents depend on which tests ran
    // earlier. The expected tags are therefore worked out and not written down.
    hkProcessFactory& f = hkProcessFactory::get();
    const char* order[] = {"Broadphase",
                           "Midphase",
                           "Center of Mass",
                           "Constraints",
                           "Convex Radius",
                           "Contact Points (Active)",
                           "Contact Points (Inactive)",
                           "Contact Points (TOI)",
                           "Inertia Tensors",
                           "Mouse Picking",
                           "Phantoms",
                           "Shapes",
                           "Simulation Islands",
                           "Swept Transforms",
                           "Vehicles",
                           "World Memory",
                           "* Grab World Snapshot Native",
                           "* Grab World Snapshot PC"};
    std::vector<int> expected;
    // The first free tag is the number of processes so far. With 2 registered and Midphase holding
    // tag 0, Broadphase gets 2, Midphase keeps 0 and Center of Mass gets 3.
    int next = f.getNumProcesses();
    for (const char* name : order) {
        const int known = f.getProcessId(name);
        expected.push_back(known >= 0 ? known : next++);
    }
    hkpPhysicsContext::registerAllPhysicsProcesses();
    // After the loop, next has counted up once per new name, so it is also the expected number of
    // processes.
    EXPECT_EQ(f.getNumProcesses(), next);
    hkpPhysicsContext::registerAllPhysicsProcesses();
    // A second registration finds all names known and adds none.
    EXPECT_EQ(f.getNumProcesses(), next);
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(f.getProcessId(order[i]), expected[i]) << order[i];
    }
    // Index 11 is "Shapes" and index 3 is "Constraints", so a change in the list above shifts
    // these too.
    EXPECT_EQ(hkpShapeDisplayViewer::m_tag, expected[11]);
    EXPECT_EQ(hkpConstraintViewer::m_tag, expected[3]);
}

// A breakable constraint wraps another one, and the viewer has to look inside it to know what to
// draw.
TEST(ConstraintViewer, BreakableHingeIsDrawnLikeItsHinge)
{
    PvWorld w;
    hkpRigidBody* other = dynamics_test::addBodyAt(w.world, &w.box, hkVector4(2, 0, 0));
    auto* hinge = hkCreateObject<hkpHingeConstraintData>();
    // The pivot lies midway between the bodies at x = 0 and x = 2, and the hinge turns about z.
    hinge->setInWorldSpace(w.moving->getTransform(), other->getTransform(), hkVector4(1, 0, 0), hkVector4(0, 0, 1));
    hkpConstraintInstance* plain = hkCreateObject<hkpConstraintInstance>(w.moving, other, hinge);
    auto* breakable = hkCreateObject<hkpBreakableConstraintData>(hinge);
    hkpConstraintInstance* wrapped = hkCreateObject<hkpConstraintInstance>(w.moving, other, breakable);

    hkpConstraintViewer viewer(w.contexts);
    debugger_test::RecordingHandler a;
    viewer.m_displayHandler = &a;
    // Drawn directly; neither instance is in the world yet, so the recorded lines come from these
    // calls alone.
    viewer.draw(plain);
    debugger_test::RecordingHandler b;
    viewer.m_displayHandler = &b;
    viewer.draw(wrapped);
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(a.lines.size(), b.lines.size());
    ASSERT_FALSE(a.lines.empty());
    for (size_t i = 0; i < a.lines.size(); ++i) {
        EXPECT_TRUE(a.lines[i].a.equals4(b.lines[i].a, 1e-6f));
        EXPECT_EQ(a.lines[i].color, b.lines[i].color);
    }

    // In the world, the step draws it through its master entity.
    w.world->addConstraint(plain);
    debugger_test::RecordingHandler stepped;
    viewer.m_displayHandler = &stepped;
    w.world->stepDeltaTime(dynamics_test::kDt);
    // The step draws as many lines as the direct call, so the constraint is drawn once and not
    // once for each of its two bodies.
    EXPECT_EQ(stepped.lines.size(), a.lines.size());
    // Only the plain instance was added to the world, so only that one has to be taken out.
    w.world->removeConstraint(plain);

    // The wrapping data is released before the hinge it wraps, and each instance before its data.
    wrapped->removeReference();
    breakable->removeReference();
    plain->removeReference();
    hinge->removeReference();
}

} // namespace

namespace {

TEST(BoxViewers, IslandsAndBroadphaseBoxesFollowTheWorld)
{
    PvWorld w;
    debugger_test::RecordingHandler handler;
    {
        // Neither viewer is initialised here: constructing them is enough to hear the world's
        // step.
        hkpSimulationIslandViewer islands(w.contexts);
        hkpBroadphaseViewer broadphase(w.contexts);
        islands.m_displayHandler = &handler;
        broadphase.m_displayHandler = &handler;
        w.world->stepDeltaTime(dynamics_test::kDt);
        ASSERT_EQ(islands.m_activeIslandDisplays.getSize(), w.world->getActiveSimulationIslands().getSize());
        // One island for the moving body; the fixed body belongs to no active island.
        ASSERT_EQ(islands.m_activeIslandDisplays.getSize(), 1);
        // The moving box's island box holds the body's unit cube.
        const hkDisplayAABB* box = islands.m_activeIslandDisplays[0];
        // The cube reaches from -0.5 to 0.5 in x. The island box may be somewhat larger but must
        // stay below 1, so it cannot have taken in the fixed body at x = 5.
        EXPECT_LE(box->m_min.v[0], -0.5f);
        EXPECT_GE(box->m_max.v[0], 0.5f);
        EXPECT_LT(box->m_max.v[0], 1.0f);
        // One box per broadphase object (both bodies among them).
        hkArray<hkAabb> all;
        w.world->m_broadPhase->getAllAabbs(all);
        // The viewer keeps a box for each object, so its list must be as long as the one taken
        // from the broadphase itself.
        EXPECT_EQ(broadphase.m_broadPhaseDisplayGeometries.getSize(), all.getSize());
        EXPECT_GE(all.getSize(), 2);
        // The two viewers share one handler, and a box in each colour shows that both of them
        // drew.
        bool blue = false;
        bool red = false;
        for (const debugger_test::ShownGeometry& s : handler.shown) {
            blue = blue || s.color == 0xFF0000FFu;
            red = red || s.color == 0xFFFF0000u;
        }
        EXPECT_TRUE(blue && red);
    }
}

} // namespace

namespace {

TEST(WorldSnapshotViewer, TwoWorldsGiveTwoPacketsInWorldOrderThenTheProcessEnds)
{
    PvWorld w;
    hkpWorld* second = new hkpWorld(dynamics_test::discreteInfo());
    // These bodies use the fixture's shape, so the second world is deleted here, before the
    // fixture goes.
    dynamics_test::addBodyAt(second, &w.box, hkVector4(0, 0, 0));
    dynamics_test::addBodyAt(second, &w.box, hkVector4(4, 0, 0));
    w.context->addWorld(second);
    // Fills in both tags, native and PC, which are read in the loop below.
    hkpWorldSnapshotViewer::registerViewer();
    for (bool pc : {false, true}) {
        hkArray<char> sink;
        hkArrayStreamWriter* writer = hkCreateObject<hkArrayStreamWriter>(&sink, hkArrayStreamWriter::ARRAY_BORROW);
        {
            hkServerProcessHandler* handler = hkCreateObject<hkServerProcessHandler>(w.contexts, nullptr, writer);
            const int tag = pc ? hkpWorldSnapshotViewer::m_tagPc : hkpWorldSnapshotViewer::m_tagNative;
            // The viewer is created by its tag, as a client's request would do it, so that the
            // handler can also end it.
            ASSERT_EQ(handler->createProcess(tag), HK_SUCCESS);
            EXPECT_EQ(handler->getProcessList().getSize(), 1);
            handler->step(16.0f);
            // The snapshot is taken once: during its first step the process writes its packets and
            // asks to be removed.
            EXPECT_EQ(handler->getProcessList().getSize(), 0);
            // Handler and writer are both released before the sink is read, so nothing more can be
            // written to it.
            handler->removeReference();
        }
        writer->removeReference();
        const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(sink.begin()),
                                         reinterpret_cast<const uint8_t*>(sink.end()));
        const std::vector<debugger_test::Packet> packets = debugger_test::splitPackets(bytes);
        ASSERT_EQ(packets.size(), 2u) << pc;
        std::vector<int32_t> sizes;
        for (const debugger_test::Packet& p : packets) {
            EXPECT_EQ(p.command, 0xD0);
            // The payload starts with 4 bytes for the layout, then 4 for the packfile's size, then
            // the packfile itself. The two kinds differ in the first byte, 8 for native and 4 for
            // PC.
            const std::vector<uint8_t> layout(p.payload.begin(), p.payload.begin() + 4);
            EXPECT_EQ(layout, pc ? (std::vector<uint8_t>{4, 1, 0, 1}) : (std::vector<uint8_t>{8, 1, 0, 1}));
            const int32_t n = p.i32(4);
            EXPECT_EQ(size_t(n) + 8, p.payload.size()); // length field = n + 9
            sizes.push_back(n);
        }
        // The PC packfile is checked by its header alone; loading is tried for the layout of this
        // machine.
        if (!pc) {
            // The native packfiles load back in the worlds' order: the first holds the first
            // world's bodies (x = 0 and the fixed one at 5), the second the second's (x = 0 and 4).
            const std::vector<float> expected[2] = {{0.0f, 5.0f}, {0.0f, 4.0f}};
            for (int k = 0; k < 2; ++k) {
                // Skips the 8 bytes of layout and size.
                hkMemoryStreamReader reader(packets[size_t(k)].payload.data() + 8, sizes[size_t(k)],
                                            hkMemoryStreamReader::BUFFER_BORROW);
                hkResource* resource = nullptr;
                // The resource holds the memory of the loaded data, so bodies may be read only
                // until it is released at the end of the pass.
                hkpPhysicsData* data = hkpRudarSnapshot::load(&reader, &resource);
                ASSERT_NE(data, nullptr) << k;
                ASSERT_NE(resource, nullptr);
                std::vector<float> xs;
                for (const hkpPhysicsSystem* system : data->getPhysicsSystems()) {
                    for (const hkpRigidBody* body : system->getRigidBodies()) {
                        xs.push_back(body->getPosition()(0));
                    }
                }
                // Sorted because bodies may be spread over several systems in any order.
                std::sort(xs.begin(), xs.end());
                // Exact comparison works: neither world was stepped, and 0, 4 and 5 have exact
                // float values.
                EXPECT_EQ(xs, expected[k]) << "packet " << k;
                resource->removeReference();
            }
        }
    }
    // Taken out of the context first, since the context outlives this world.
    w.context->removeWorld(second);
    delete second;
}

} // namespace

namespace {

bool pvHas(const std::vector<uintptr_t>& v, uintptr_t x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// A moving body has two displays here, id + 1 and id + 2, for the start and the end of its motion.
TEST(EntityDisplayViewers, SweptTransformsSkipFixedBodiesButStillRemoveTheirIds)
{
    PvWorld w;
    debugger_test::RecordingHandler handler;
    hkpSweptTransformDisplayViewer viewer(w.contexts);
    viewer.m_displayHandler = &handler;
    // Sends the displays of bodies that were in the world before the viewer was.
    viewer.init();
    const uintptr_t moving = hkpEntityDisplayViewerBase::collidableId(w.moving);
    const uintptr_t fixed = hkpEntityDisplayViewerBase::collidableId(w.fixed);
    EXPECT_TRUE(pvHas(handler.added, moving + 1) && pvHas(handler.added, moving + 2));
    EXPECT_FALSE(pvHas(handler.added, fixed + 1));
    w.world->stepDeltaTime(dynamics_test::kDt);
    // The same two ids get their new transforms from the world's step.
    EXPECT_TRUE(pvHas(handler.updated, moving + 1) && pvHas(handler.updated, moving + 2));
    // The end transform is where the body is now.
    hkTransform start;
    hkTransform end;
    hkpSweptTransformDisplayViewer::sweptTransforms(w.moving, start, end);
    EXPECT_TRUE(end.isApproximatelyEqual(w.moving->getTransform(), 1e-4f));
    // Keeps the body valid after the world lets go of it.
    w.fixed->addReference();
    w.world->removeEntity(w.fixed);
    // Removal does not ask whether the body ever had displays, so a handler can be told to remove
    // ids it was never given.
    EXPECT_TRUE(pvHas(handler.removed, fixed + 1) && pvHas(handler.removed, fixed + 2));
    w.fixed->removeReference();
}

TEST(EntityDisplayViewers, ConvexRadiusUpdatesEveryActiveEntity)
{
    // The shapes outlive the world that holds bodies of them.
    hkpSphereShape ball(0.5f); // its radius is its surface: no shell is built
    hkpBoxShape rounded(hkVector4(0.5f, 0.5f, 0.5f), 0.1f);
    // Declared after the two shapes, so the world and its bodies are destroyed before them.
    PvWorld w;
    hkpRigidBody* sphere = dynamics_test::addBodyAt(w.world, &ball, hkVector4(-5, 0, 0));
    hkpRigidBody* box = dynamics_test::addBodyAt(w.world, &rounded, hkVector4(-10, 0, 0));
    debugger_test::RecordingHandler handler;
    hkpConvexRadiusViewer viewer(w.contexts);
    viewer.m_displayHandler = &handler;
    viewer.init();
    // The convex radius display of a body has the collidable's address plus 3 as its id.
    const uintptr_t sphereId = hkpEntityDisplayViewerBase::collidableId(sphere) + 3;
    const uintptr_t boxId = hkpEntityDisplayViewerBase::collidableId(box) + 3;
    EXPECT_TRUE(pvHas(handler.added, boxId));
    EXPECT_FALSE(pvHas(handler.added, sphereId));
    w.world->stepDeltaTime(dynamics_test::kDt);
    EXPECT_TRUE(pvHas(handler.updated, boxId));
    // The sphere was never added, yet it is updated: the step goes over all active entities
    // without checking which have a shell.
    EXPECT_TRUE(pvHas(handler.updated, sphereId));
}

TEST(PhantomDisplayViewer, BoxPhantomShowsItsBoxShapePhantomItsShapeUntilRemoved)
{
    PvWorld w;
    hkAabb region;
    region.m_min = hkVector4(20, 20, 20);
    region.m_max = hkVector4(21, 21, 21);
    // The test keeps its own reference to both phantoms, so they stay valid after they leave the
    // world.
    hkpAabbPhantom* boxPhantom = hkCreateObject<hkpAabbPhantom>(region);
    w.world->addPhantom(boxPhantom);
    hkTransform at;
    at.setIdentity();
    at.setTranslation(hkVector4(30, 0, 0));
    hkpSimpleShapePhantom* shapePhantom = hkCreateObject<hkpSimpleShapePhantom>(&w.box, at);
    w.world->addPhantom(shapePhantom);

    debugger_test::RecordingHandler handler;
    hkpPhantomDisplayViewer viewer(w.contexts);
    viewer.m_displayHandler = &handler;
    viewer.init();
    const uintptr_t shapeId = reinterpret_cast<uintptr_t>(shapePhantom->getCollidable());
    // Only the shape phantom gets a lasting display with an id. The box phantom is drawn anew at
    // each step instead.
    EXPECT_EQ(handler.added, std::vector<uintptr_t>{shapeId});
    w.world->stepDeltaTime(dynamics_test::kDt);
    ASSERT_FALSE(handler.shown.empty());
    // Each of the two phantoms adds one geometry to the batch shown after the step.
    EXPECT_EQ(handler.shown.back().types.size(), 2u);
    EXPECT_EQ(handler.shown.back().color, hkpPhantomDisplayViewer::COLOR);
    EXPECT_TRUE(pvHas(handler.updated, shapeId));

    w.world->removePhantom(shapePhantom);
    EXPECT_TRUE(pvHas(handler.removed, shapeId));
    w.world->stepDeltaTime(dynamics_test::kDt);
    // With the shape phantom gone the batch shrinks from 2 to 1, so the list is kept up to date
    // and no stale box is drawn.
    EXPECT_EQ(handler.shown.back().types.size(), 1u);
    w.world->removePhantom(boxPhantom);
    shapePhantom->removeReference();
    boxPhantom->removeReference();
}

} // namespace
