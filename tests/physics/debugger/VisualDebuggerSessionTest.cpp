#include <gtest/gtest.h>

#include <cstdlib>

#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/debugger/hkpVisualDebuggerSession.h"
#include "physics/dynamics/DynamicsTestSupport.h"

namespace {

TEST(VisualDebuggerSession, EnvironmentMustNameAPort)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    for (const char* bad : {"", "abc", "0", "70000", "12x"}) {
        ::setenv("NR_VDB_SESSION_TEST_PORT", bad, 1);
        EXPECT_EQ(hkpVisualDebuggerSession::startFromEnvironment(world, "NR_VDB_SESSION_TEST_PORT"), nullptr) << bad;
    }
    ::unsetenv("NR_VDB_SESSION_TEST_PORT");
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
        hkpVisualDebuggerSession session(world, 0);
        const int port = session.getServer()->getListeningPort();
        ASSERT_GT(port, 0);
        debugger_test::VdbTestClient client(port);
        ASSERT_TRUE(client.ok());
        client.sendCreate(hkpShapeDisplayViewer::m_tag);
        client.sendEnd();
        world->stepDeltaTime(dynamics_test::kDt);
        session.step(16.0f);
        client.readFrame();
        bool added = false;
        for (const debugger_test::Packet& p : client.readFrame()) {
            added = added || (p.command == 0x01 &&
                              p.u64(p.payload.size() - 12) == reinterpret_cast<uintptr_t>(body->getCollidable()));
        }
        EXPECT_TRUE(added);
    }
    delete world;
}

} // namespace
