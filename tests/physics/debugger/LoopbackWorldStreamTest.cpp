/*
 * Checks that a debugger client can rebuild a physics world from the bytes it is sent. The main
 * test steps a world, lets a server send each frame to a connected client, decodes the packets by
 * command number and compares them with the bodies' own state. A second test drives one shape
 * viewer by hand into a memory sink to look at per-body properties, and a third has four threads
 * draw through one handler. Displays are matched to bodies by id, which is the address of the
 * body's collidable unless a property replaces it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <map>
#include <thread>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkDebugDisplayProcess.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpConstraintViewer.h"
#include "physics/debugger/hkpPhantomDisplayViewer.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/utilities/display/hkDebugDisplay.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

namespace {

using debugger_test::Packet;
using debugger_test::VdbTestClient;

// What one add-geometry packet said about a display. The block is kept as raw bytes so that it can
// be compared with a freshly written one without comparing geometry types one by one.
struct LwsAdded {
    std::vector<uint8_t> block; // the geometry block's bytes
    hkTransform transform;
    int tag = -1;
};

// Decodes an add-geometry packet: geometry block, transform, id, tag. Every geometry must decode.
bool lwsDecodeAdd(const Packet& p, uint64_t& id, LwsAdded& out)
{
    // The reader borrows the payload, so the packet has to outlive it; both end with this call.
    hkMemoryStreamReader reader(p.payload.data(), int(p.payload.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkDisplaySerializeIStream is(&reader);
    const int n = is.read32();
    for (int i = 0; i < n && is.isOk(); ++i) {
        hkDisplayGeometry* g = nullptr;
        is.readDisplayGeometry(g);
        // A geometry that cannot be decoded leaves the pointer null. It ends the decode at once,
        // because the fields behind it could no longer be found.
        if (!g) {
            return false;
        }
        // The decoded geometry belongs to the caller. Decoding it is the whole check, so it is
        // released straight away.
        g->removeReference();
    }
    // The fields behind the block have a fixed size: 28 bytes of transform, 8 of id and 4 of tag
    // make 40. A payload of 100 bytes therefore holds a block of 60, count included.
    const size_t blockBytes = p.payload.size() - 40;
    out.block.assign(p.payload.begin(), p.payload.begin() + long(blockBytes));
    // These reads must follow the packet's order, since the stream simply continues behind the
    // last geometry.
    is.readTransform(out.transform);
    id = is.read64u();
    out.tag = is.read32();
    // The position must be exactly the payload's end, so bytes left over fail the decode just as a
    // short packet does.
    return is.isOk() && reader.tell() == int(p.payload.size());
}

// Compares x, y and z separately and ignores w; a difference of exactly eps still counts as near.
bool lwsNear(const hkVector4& a, const hkVector4& b, float eps)
{
    return std::fabs(a.v[0] - b.v[0]) <= eps && std::fabs(a.v[1] - b.v[1]) <= eps && std::fabs(a.v[2] - b.v[2]) <= eps;
}

// Builds and writes the shape's geometries again, without a viewer or a connection, to get the
// bytes the client should have received for it.
std::vector<uint8_t> lwsExpectedBlock(const hkpShape* shape)
{
    hkArray<hkDisplayGeometry*> geometries;
    hkpBuildViewerDisplayGeometries(shape, geometries, __FILE__, __LINE__);
    hkArray<char> bytes;
    {
        // The inner scope ends the stream before its array is read.
        hkDisplaySerializeOStream os(bytes);
        os.writeDisplayGeometryBlock(geometries);
    }
    // The build call hands over a reference to each geometry, and these are given back once the
    // block is written.
    for (hkDisplayGeometry* g : geometries) {
        g->removeReference();
    }
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes.begin()),
                                reinterpret_cast<const uint8_t*>(bytes.end()));
}

// Keeps shapes, bodies and displays in step by index: shape i belongs to body i, and index 5, the
// list shape, is the one fixed body. The loops that stop at 5 depend on that order.
TEST(LoopbackWorldStream, ClientRebuildsTheSteppingWorldFromTheStream)
{
    // Declared first so that it is destroyed last, after the world and all the objects made below.
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    world->setGravity(hkVector4(0, -9.8f, 0));

    hkVector4 cube[8];
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the signs of x, y and z. For i = 5, binary 101, the
        // corner is (0.5, -0.5, 0.5).
        cube[i] = hkVector4(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    }
    hkArray<hkVector4> noPlanes;
    // Two triangles that share an edge and form a unit square at y = 0. They live on the stack, so
    // the list shape holding them must be released before this function returns, which the last
    // loop does.
    hkpTriangleShape t0(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 0, 1));
    hkpTriangleShape t1(hkVector4(1, 0, 0), hkVector4(1, 0, 1), hkVector4(0, 0, 1));
    const hkpShape* triangles[] = {&t0, &t1};
    hkpShape* shapes[] = {
        hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 1, 1.5f), 0.05f),
        hkCreateObject<hkpSphereShape>(0.75f),
        hkCreateObject<hkpCapsuleShape>(hkVector4(0, -0.5f, 0), hkVector4(0, 0.5f, 0), 0.3f),
        hkCreateObject<hkpCylinderShape>(hkVector4(0, -0.5f, 0), hkVector4(0, 0.5f, 0), 0.4f, 0.05f),
        hkCreateObject<hkpConvexVerticesShape>(hkStridedVertices(&cube[0].v[0], 8, int(sizeof(hkVector4))),
                                               noPlanes),
        hkCreateObject<hkpListShape>(triangles, 2),
    };
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < int(std::size(shapes)); ++i) {
        const int motion = i == 5 ? hkpMotion::MOTION_FIXED : hkpMotion::MOTION_DYNAMIC;
        // The bodies stand 10 apart at x = -30, -20, -10, 0, 10 and 20, far enough that they do
        // not touch while they turn and fall.
        bodies.push_back(dynamics_test::addBodyAt(world, shapes[i], hkVector4(float(i) * 10.0f - 30.0f, 0, 0), motion));
    }
    // The moving bodies start turned and keep turning, so every transform packet carries a
    // rotation that is neither the identity nor its own inverse.
    for (size_t i = 0; i < 5; ++i) {
        hkVector4 axis(1, float(i) + 1, 0.5f);
        // The quaternion is built from an axis and an angle and needs a unit axis. The angles run
        // from 0.4 to 1.2 radians.
        axis.normalize3();
        bodies[i]->setRotation(hkQuaternion(axis, 0.4f + 0.2f * float(i)));
        bodies[i]->setAngularVelocity(hkVector4(0.5f * float(i) - 1, 2, 1.5f));
    }
    auto* ball = hkCreateObject<hkpBallAndSocketConstraintData>();
    // The pivot lies midway between the bodies at x = -30 and -20. It is turned into local
    // positions with the transforms given here, so this has to come after the rotations are set.
    ball->setInWorldSpace(bodies[0]->getTransform(), bodies[1]->getTransform(), hkVector4(-25, 0, 0));
    hkpConstraintInstance* constraint = hkCreateObject<hkpConstraintInstance>(bodies[0], bodies[1], ball);
    world->addConstraint(constraint);
    hkAabb box;
    // Far from all the bodies, so its bounds stay the same in every frame and can be compared with
    // constants.
    box.m_min = hkVector4(50, 50, 50);
    box.m_max = hkVector4(51, 51, 51);
    hkpAabbPhantom* phantom = hkCreateObject<hkpAabbPhantom>(box);
    world->addPhantom(phantom);

    // A viewer's tag is read only after its registration, here and for the two viewers registered
    // further down while the client is already connected.
    hkpShapeDisplayViewer::registerViewer();
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    hkVisualDebugger* vdb = hkCreateObject<hkVisualDebugger>(contexts);
    // Bodies (the world's fixed body included), the constraint and the phantom are offered.
    EXPECT_GE(vdb->getTrackedObjects().getSize(), int(bodies.size()) + 2);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the client then
    // asks the server which one it got.
    vdb->serve(0);
    VdbTestClient client(vdb->getListeningPort());
    ASSERT_TRUE(client.ok());
    client.sendCreate(hkpShapeDisplayViewer::m_tag);
    client.sendCreate(hkDebugDisplayProcess::m_tag);
    hkpConstraintViewer::registerViewer();
    hkpPhantomDisplayViewer::registerViewer();
    client.sendCreate(hkpConstraintViewer::m_tag);
    client.sendCreate(hkpPhantomDisplayViewer::m_tag);
    // All requests are sent before the server's step, so that this one step can create the viewers
    // and send their first displays.
    client.sendEnd();
    vdb->step(16.0f);

    // Both maps are keyed by display id, so the order in which packets arrive does not matter.
    std::map<uint64_t, LwsAdded> added;
    std::map<uint64_t, uint32_t> colours;
    std::vector<Packet> first = client.readFrame(); // greeting up to the first step packet
    ASSERT_FALSE(first.empty());
    // A step packet, command 0x00, closes a frame and is the last packet that readFrame returns.
    ASSERT_EQ(first.back().command, 0x00);
    std::vector<Packet> frame = client.readFrame(); // the first stepped frame
    for (const Packet& p : frame) {
        if (p.command == 0x01) {
            uint64_t id = 0;
            LwsAdded a;
            ASSERT_TRUE(lwsDecodeAdd(p, id, a));
            EXPECT_EQ(a.tag, hkpShapeDisplayViewer::m_tag);
            // A second add for the same id would overwrite the first, so the map's size counts
            // distinct displays rather than packets.
            added[id] = a;
        } else if (p.command == 0x03) {
            // A colour packet holds the colour in its first 4 bytes and the id behind it.
            colours[p.u64(4)] = uint32_t(p.i32(0));
        }
    }
    // Exactly the six bodies added here: a display for the world's own fixed body would make this
    // fail.
    ASSERT_EQ(added.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        const uint64_t id = reinterpret_cast<uintptr_t>(bodies[i]->getCollidable());
        ASSERT_EQ(added.count(id), 1u) << i;
        EXPECT_EQ(added[id].block, lwsExpectedBlock(shapes[i])) << i;
        // The world has not been stepped yet, so the bodies still stand where the displays were
        // created.
        EXPECT_TRUE(added[id].transform.isApproximatelyEqual(bodies[i]->getTransform(), 1e-5f)) << i;
        EXPECT_EQ(colours[id], i == 5 ? hkpShapeDisplayViewer::COLOR_FIXED : hkpShapeDisplayViewer::COLOR_MOVABLE);
    }

    // The world falls; every frame moves each active body's display to its new transform.
    for (int f = 0; f < 5; ++f) {
        // The world steps before the server does. The shape viewer sends its updates during the
        // world's step, and they then belong to the frame that the server's step closes.
        world->stepDeltaTime(dynamics_test::kDt);
        // Drawn directly and not by a viewer. It reaches the client through the debug display
        // process requested above, once per frame.
        hkDebugDisplay::get().displayText("frame", 0xFFFFFFFFu, 0);
        client.sendEnd();
        vdb->step(16.0f);
        std::map<uint64_t, hkTransform> moved;
        int texts = 0;
        // the constraint's pivots as placed by the bodies' turned transforms
        hkVector4 pivotA, pivotB;
        // Computed after the world's step, from the same transforms the viewer drew with, so
        // solver drift between the two pivots does not matter.
        pivotA.setTransformedPos(bodies[0]->getTransform(), ball->m_atoms.m_pivots.m_translationA);
        pivotB.setTransformedPos(bodies[1]->getTransform(), ball->m_atoms.m_pivots.m_translationB);
        int pivotLines = 0, phantomBoxes = 0;
        for (const Packet& p : client.readFrame()) {
            // A line packet holds two points of 12 bytes each, the colour at byte 24 and the tag
            // at byte 28.
            if (p.command == 0x08 && p.i32(28) == hkpConstraintViewer::m_tag) {
                const hkVector4 a(p.f32(0), p.f32(4), p.f32(8));
                const hkVector4 b(p.f32(12), p.f32(16), p.f32(20));
                // The constraint viewer may draw other lines too, so only a line from the first
                // pivot to the second, in that order, is counted.
                pivotLines += lwsNear(a, pivotA, 1e-3f) && lwsNear(b, pivotB, 1e-3f) ? 1 : 0;
            } else if (p.command == 0x06 && p.i32(p.payload.size() - 4) == hkpPhantomDisplayViewer::m_tag) {
                hkMemoryStreamReader reader(p.payload.data(), int(p.payload.size()),
                                            hkMemoryStreamReader::BUFFER_BORROW);
                hkDisplaySerializeIStream is(&reader);
                const int n = is.read32();
                for (int g = 0; g < n && is.isOk(); ++g) {
                    hkDisplayGeometry* geometry = nullptr;
                    is.readDisplayGeometry(geometry);
                    ASSERT_NE(geometry, nullptr);
                    // The type decides whether the cast below is valid; geometries of other types
                    // are just released.
                    if (geometry->getType() == HK_DISPLAY_AABB) {
                        const auto* box = static_cast<const hkDisplayAABB*>(geometry);
                        phantomBoxes += lwsNear(box->m_min, hkVector4(50, 50, 50), 1e-4f) &&
                                                lwsNear(box->m_max, hkVector4(51, 51, 51), 1e-4f)
                                            ? 1
                                            : 0;
                    }
                    geometry->removeReference();
                }
            } else if (p.command == 0x02) {
                hkMemoryStreamReader reader(p.payload.data(), int(p.payload.size()),
                                            hkMemoryStreamReader::BUFFER_BORROW);
                hkDisplaySerializeIStream is(&reader);
                hkTransform t;
                is.readTransform(t);
                // The id stands behind the transform, so the transform must have been read by now.
                // If an id came twice, the later transform would stay.
                moved[is.read64u()] = t;
            } else if (p.command == 0x09) {
                ++texts;
            }
        }
        EXPECT_EQ(texts, 1);
        EXPECT_EQ(pivotLines, 1) << f;
        EXPECT_EQ(phantomBoxes, 1) << f;
        for (size_t i = 0; i < 5; ++i) {
            const uint64_t id = reinterpret_cast<uintptr_t>(bodies[i]->getCollidable());
            // Checked before the map is indexed, because indexing a missing id would insert a
            // default transform and compare that.
            ASSERT_EQ(moved.count(id), 1u) << f << " " << i;
            EXPECT_TRUE(moved[id].isApproximatelyEqual(bodies[i]->getTransform(), 1e-3f)) << f << " " << i;
            // the rotation as such: its off-diagonal terms are not those of its transpose
            const hkRotation& r = moved[id].getRotation();
            // For a turn by angle t about a unit axis this sum is 2 sin(t) times the sum of the
            // axis components' sizes. With t = 0.4 and axis (1, 1, 0.5) / 1.5 it is about 1.3; for
            // the identity it would be 0.
            EXPECT_GT(std::fabs(r(0, 1) - r(1, 0)) + std::fabs(r(0, 2) - r(2, 0)) + std::fabs(r(1, 2) - r(2, 1)), 0.1f)
                << f << " " << i;
        }
        // The fixed body is not active, so its display gets no move packet.
        EXPECT_EQ(moved.count(reinterpret_cast<uintptr_t>(bodies[5]->getCollidable())), 0u);
    }
    // Shows that the world really moved; otherwise the comparisons above could hold for bodies
    // that had stayed in place. Body 2 is free of the constraint.
    EXPECT_LT(bodies[2]->getPosition().v[1], -0.01f);

    // A body leaving the world removes its display.
    const uint64_t goneId = reinterpret_cast<uintptr_t>(bodies[2]->getCollidable());
    // Keeps the body alive through its removal, so its address, which is the id being looked for,
    // cannot be reused meanwhile.
    bodies[2]->addReference();
    world->removeEntity(bodies[2]);
    client.sendEnd();
    vdb->step(16.0f);
    bool removed = false;
    for (const Packet& p : client.readFrame()) {
        removed = removed || (p.command == 0x04 && p.u64(0) == goneId);
    }
    EXPECT_TRUE(removed);
    bodies[2]->removeReference();

    // The client goes first, then the server with its viewers, then the context they use. The
    // shapes are released last, since the world's bodies use them until the world is deleted.
    client.close();
    vdb->removeReference();
    context->removeReference();
    constraint->removeReference();
    ball->removeReference();
    phantom->removeReference();
    delete world;
    for (hkpShape* s : shapes) {
        s->removeReference();
    }
}

// Runs a single viewer without a server or a connection: the test itself does the set-up a process
// handler would do and reads the bytes from an array.
TEST(LoopbackWorldStream, HiddenAndRenamedBodiesFollowTheirProperties)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    hkpRigidBody* hidden = dynamics_test::addBodyAt(world, &box, hkVector4(0, 0, 0));
    // The properties are set before the viewer starts, because it reads them when it creates the
    // displays. The value 0 hides the body.
    hidden->addProperty(hkpShapeDisplayViewer::PROPERTY_DISPLAY_SHAPE, 0);
    hkpRigidBody* renamed = dynamics_test::addBodyAt(world, &box, hkVector4(10, 0, 0));
    // Has bits set in its upper half, so an id cut to 32 bits anywhere on the way would arrive as
    // 0x42 and be noticed.
    const uint64_t bigId = 0xFFFF800000000042ull;
    renamed->addProperty(hkpShapeDisplayViewer::PROPERTY_DISPLAY_ID, bigId);
    renamed->addProperty(hkpShapeDisplayViewer::PROPERTY_DISPLAY_COLOR, 0xFF123456u);

    hkArray<char> sink;
    hkArrayStreamWriter* writer = hkCreateObject<hkArrayStreamWriter>(&sink, hkArrayStreamWriter::ARRAY_BORROW);
    hkDisplaySerializeOStream os(writer);
    // The stream holds its own reference to the writer, which keeps the writer alive from here on.
    writer->removeReference();
    hkServerDebugDisplayHandler handler(&os);
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    {
        hkpShapeDisplayViewer viewer(contexts);
        // Stream and handler must be in place before init, which sends the add packets for bodies
        // already in the world.
        viewer.m_outStream = &os;
        viewer.m_displayHandler = &handler;
        viewer.init();
        world->stepDeltaTime(dynamics_test::kDt);
        // Without the flush, bytes still buffered in the stream would be missing from the sink.
        os.flush();
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(sink.begin()),
                                   reinterpret_cast<const uint8_t*>(sink.end()));
        int adds = 0;
        bool movedUnderBigId = false;
        for (const Packet& p : debugger_test::splitPackets(bytes)) {
            if (p.command == 0x01) {
                ++adds;
                // Behind the geometry block come the transform, the id and the tag, so the id
                // starts 8 + 4 = 12 bytes before the end.
                EXPECT_EQ(p.u64(p.payload.size() - 12), bigId);
            } else if (p.command == 0x02) {
                // In a move packet the id follows the 28 bytes of the transform.
                movedUnderBigId = movedUnderBigId || p.u64(28) == bigId;
            } else if (p.command == 0x03) {
                EXPECT_EQ(uint32_t(p.i32(0)), 0xFF123456u);
            }
        }
        // Two bodies with the same shape but one add: the hidden body sends none.
        EXPECT_EQ(adds, 1);
        EXPECT_TRUE(movedUnderBigId);
    }
    context->removeReference();
    delete world;
}

// Collects bytes with the standard allocator, so any thread may write.
class LwsVectorWriter : public hkStreamWriter {
public:
    // Not guarded by a lock. Writes must arrive one at a time, so whoever shares this writer
    // between threads has to put them in order.
    std::vector<uint8_t> bytes;
    hkBool isOk() const override { return 1; }
    int write(const void* buffer, int count) override
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
        return count;
    }
};

// Each thread marks its lines so that a packet made of two threads' bytes can be recognised.
TEST(LoopbackWorldStream, ThreadsDrawingIntoOneClientKeepWholePackets)
{
    dynamics_test::Env env;
    // Created outside the inner scope, because its bytes are read after the stream and the handler
    // are gone.
    LwsVectorWriter* writer = hkCreateObject<LwsVectorWriter>();
    {
        hkDisplaySerializeOStream os(writer);
        hkServerDebugDisplayHandler handler(&os);
        // Registered before any thread starts and removed after all have ended, so the handler
        // list does not change while they draw.
        hkDebugDisplay::get().addDebugDisplayHandler(&handler);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i) {
                    hkDebugDisplay::get().displayLine(hkVector4(float(t), 0, 0), hkVector4(0, float(i), 0),
                                                      0xFF000000u | uint32_t(t), t);
                }
            });
        }
        for (std::thread& th : threads) {
            th.join();
        }
        hkDebugDisplay::get().removeDebugDisplayHandler(&handler);
        os.flush();
    }
    const std::vector<Packet> packets = debugger_test::splitPackets(writer->bytes);
    writer->removeReference();
    // 4 threads with 200 lines each make 800 packets, so a lost or split one changes the count.
    ASSERT_EQ(packets.size(), 800u);
    for (const Packet& p : packets) {
        EXPECT_EQ(p.command, 0x08);
        EXPECT_EQ(uint32_t(p.i32(24)) & 0xFFu, uint32_t(p.i32(28)));
    }
}

} // namespace
