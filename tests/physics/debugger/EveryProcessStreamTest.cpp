#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkStatisticsProcess.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpContactPointViewers.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpWorldMemoryViewer.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/utilities/display/hkDebugDisplay.h"

namespace {

// Checks that a packet's payload has the size its command gives it; false for an unknown
// command or a size that does not add up.
bool epsDecodes(const debugger_test::Packet& p)
{
    const size_t n = p.payload.size();
    switch (p.command) {
    case 0x00: // step: frame time
        return n == 4;
    case 0x08: // line: two points, colour, tag
        return n == 32;
    case 0x0A: { // statistics: frame info, string map, streams
        size_t at = 0;
        for (int part = 0; part < 2; ++part) {
            const int32_t size = p.i32(at);
            if (size < 0 || at + 4 + size_t(size) > n) {
                return false;
            }
            at += 4 + size_t(size);
        }
        const int32_t k = p.i32(at);
        at += 4;
        for (int32_t i = 0; i < k; ++i) {
            const int32_t size = p.i32(at);
            if (size < 0 || at + 4 + size_t(size) > n) {
                return false;
            }
            at += 4 + size_t(size);
        }
        return at == n;
    }
    case 0x0F: // memory statistics: size and records
        return n >= 4 && size_t(p.i32(0)) + 4 == n;
    case 0xD0: // snapshot: layout, size, packfile
        return n >= 8 && size_t(p.i32(4)) + 8 == n;
    case 0x21: // object added: object and class ids
        return n == 16;
    case 0x22:
        return n == 8;
    case 0x20:
        return n == 12;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x06:
    case 0x24:
    case 0x90:
    case 0xC0:
    case 0xC1:
        return n > 0;
    default:
        return false;
    }
}

TEST(EveryProcessStream, EveryProcessCreatedByAClientStreamsPacketsThatDecode)
{
    dynamics_test::Env env;
    hkMonitorStream::initThread();
    std::vector<char> timers(1 << 16);
    hkMonitorStream::getInstancePtr()->setStaticBuffer(timers.data(), int(timers.size()));

    hkpBoxShape box(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpWorldCinfo info = dynamics_test::discreteInfo();
    info.m_gravity.set(0, -9.8f, 0);
    hkpWorld* world = new hkpWorld(info);
    hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    dynamics_test::addBodyAt(world, &box, hkVector4(0, -1.0f, 0), hkpMotion::MOTION_FIXED);
    dynamics_test::addBodyAt(world, &box, hkVector4(0, 0.01f, 0));

    hkpPhysicsContext::registerAllPhysicsProcesses();
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    hkVisualDebugger* vdb = hkCreateObject<hkVisualDebugger>(contexts);
    vdb->serve(0);
    debugger_test::VdbTestClient client(vdb->getListeningPort());
    ASSERT_TRUE(client.ok());
    hkProcessFactory& factory = hkProcessFactory::get();
    const int numProcesses = factory.getNumProcesses();
    for (int tag = 0; tag < numProcesses; ++tag) {
        client.sendCreate(tag);
    }
    client.sendEnd();
    vdb->step(16.0f);
    EXPECT_EQ(hkDebugDisplay::get().getNumHandlers(), 1);
    const std::vector<debugger_test::Packet> greeting = client.readFrame();
    ASSERT_FALSE(greeting.empty());
    ASSERT_EQ(greeting.back().command, 0x00);

    std::map<int, int> counts;
    std::set<int> lineTags;
    for (int f = 0; f < 4; ++f) {
        hkMonitorStream::getInstancePtr()->reset();
        world->stepDeltaTime(dynamics_test::kDt);
        client.sendEnd();
        vdb->step(16.0f);
        const std::vector<debugger_test::Packet> frame = client.readFrame();
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(frame.back().command, 0x00);
        std::map<int, int> inFrame;
        for (const debugger_test::Packet& p : frame) {
            EXPECT_TRUE(epsDecodes(p)) << "command " << int(p.command) << " frame " << f;
            ++counts[p.command];
            ++inFrame[p.command];
            if (p.command == 0x08) {
                lineTags.insert(p.i32(28));
            }
        }
        // Once the processes run, the timer streams and the memory dump come with every frame.
        if (f > 0) {
            EXPECT_EQ(inFrame[0x0A], 1) << f;
            EXPECT_EQ(inFrame[0x0F], 1) << f;
        }
    }
    hkMonitorStream::getInstancePtr()->setStaticBuffer(nullptr, 0);

    // The resting box's contact points arrive as arrows of the active contact viewer.
    EXPECT_EQ(lineTags.count(hkpActiveContactPointViewer::m_tag), 1u);
    // The two snapshot processes sent the world once each, in the first stepped frame.
    EXPECT_EQ(counts[0xD0], 2);
    // The snapshots deleted themselves; every other process is still there.
    hkArray<hkProcess*> running;
    vdb->getCurrentProcesses(running);
    auto isRunning = [&running](const char* name) {
        const int tag = hkProcessFactory::get().getProcessId(name);
        for (hkProcess* p : running) {
            if (p->getProcessTag() == tag) {
                return true;
            }
        }
        return false;
    };
    for (const char* name :
         {"Debug Display", "Statistics", "ObjectInspection", "Broadphase", "Midphase", "Center of Mass",
          "Constraints", "Convex Radius", "Contact Points (Active)", "Contact Points (Inactive)",
          "Contact Points (TOI)", "Inertia Tensors", "Mouse Picking", "Phantoms", "Shapes", "Simulation Islands",
          "Swept Transforms", "World Memory"}) {
        EXPECT_TRUE(isRunning(name)) << name;
    }
    EXPECT_FALSE(isRunning("* Grab World Snapshot Native"));
    EXPECT_FALSE(isRunning("* Grab World Snapshot PC"));

    client.close();
    // The inspection process holds the server: its owner ends the clients before letting go.
    vdb->shutdown();
    vdb->removeReference();
    // Ending the client ended its debug-display routing.
    EXPECT_EQ(hkDebugDisplay::get().getNumHandlers(), 0);
    context->removeReference();
    delete world;
}

} // namespace
