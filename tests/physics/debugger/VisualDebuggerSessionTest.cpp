/*
 * Runs a debugger session against a real world, with a test client connected over loopback, and
 * checks what is served, which port settings are refused and what remains once the session ends.
 * The order is the same in both client tests: the client sends its create requests, the session is
 * stepped, and then frames are read. Each session lives in an inner scope so that it ends before
 * its world is deleted.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkDebugDisplayProcess.h"
#include "physics/debugger/hkInspectProcess.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/debugger/hkpVisualDebuggerSession.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/utilities/display/hkDebugDisplay.h"

namespace {

TEST(VisualDebuggerSession, EnvironmentMustNameAPort)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    // 70000 lies above 65535, the largest TCP port, and 12x begins with a usable number, so the
    // whole text has to parse. Zero is refused here although the constructor accepts it.
    for (const char* bad : {"", "abc", "0", "70000", "12x"}) {
        ::setenv("NR_VDB_SESSION_TEST_PORT", bad, 1);
        EXPECT_EQ(hkpVisualDebuggerSession::startFromEnvironment(world, "NR_VDB_SESSION_TEST_PORT"), nullptr) << bad;
    }
    ::unsetenv("NR_VDB_SESSION_TEST_PORT");
    // Unset differs from set but empty: getenv returns null for it.
    EXPECT_EQ(hkpVisualDebuggerSession::startFromEnvironment(world, "NR_VDB_SESSION_TEST_PORT"), nullptr);
    delete world;
}

TEST(VisualDebuggerSession, ServesTheWorldsShapesOverLoopback)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    hkpRigidBody* body = dynamics_test::addBodyAt(world, &box, hkVector4(0, 3, 0));
    {
        // Port 0 lets the system pick a free port, so the real number has to be read back from the
        // server.
        hkpVisualDebuggerSession session(world, 0);
        const int port = session.getServer()->getListeningPort();
        ASSERT_GT(port, 0);
        debugger_test::VdbTestClient client(port);
        ASSERT_TRUE(client.ok());
        client.sendCreate(hkpShapeDisplayViewer::m_tag);
        client.sendEnd();
        world->stepDeltaTime(dynamics_test::kDt);
        session.step(16.0f);
        // This frame is read and dropped; the add packet is looked for in the next one.
        client.readFrame();
        bool added = false;
        for (const debugger_test::Packet& p : client.readFrame()) {
            // The command is tested first so that the size subtraction is done only for 0x01
            // packets; on a payload under 12 bytes it would wrap.
            added = added || (p.command == 0x01 &&
                              p.u64(p.payload.size() - 12) == reinterpret_cast<uintptr_t>(body->getCollidable()));
        }
        EXPECT_TRUE(added);
    }
    delete world;
}

// An inspection process references its server; ending the session still ends the client and
// the routing of the global debug display, and the world's listeners go with it.
TEST(VisualDebuggerSession, EndingTheSessionEndsClientsThatInspect)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    dynamics_test::addBodyAt(world, &box, hkVector4(0, 3, 0));
    // Removed listeners leave empty slots until the world compacts its lists.
    auto live = [world] {
        int n = 0;
        for (const hkpWorldPostSimulationListener* l : world->m_worldPostSimulationListeners) {
            n += l != nullptr;
        }
        return n;
    };
    const int listenersBefore = live();
    {
        hkpVisualDebuggerSession session(world, 0);
        debugger_test::VdbTestClient client(session.getServer()->getListeningPort());
        ASSERT_TRUE(client.ok());
        client.sendCreate(hkInspectProcess::m_tag);
        client.sendCreate(hkDebugDisplayProcess::m_tag);
        client.sendCreate(hkpShapeDisplayViewer::m_tag);
        client.sendEnd();
        session.step(16.0f);
        client.readFrame();
        hkArray<hkProcess*> running;
        session.getServer()->getCurrentProcesses(running);
        EXPECT_EQ(running.getSize(), 3);
        EXPECT_EQ(hkDebugDisplay::get().getNumHandlers(), 1);
        EXPECT_EQ(live(), listenersBefore + 1);
    }
    // Leaving the scope destroys the client before the session, in reverse order of declaration.
    // The world must still exist here because live() walks its listener list.
    EXPECT_EQ(hkDebugDisplay::get().getNumHandlers(), 0);
    EXPECT_EQ(live(), listenersBefore);
    delete world;
}

} // namespace
