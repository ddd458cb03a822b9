/*
 * Checks how the multithreaded simulation solves an island on either side of a size limit, by
 * reading the timers it leaves behind. For each size, one helper builds a world with a single
 * island, steps it once on the calling thread with a monitor stream attached, and hands the raw
 * stream to a parser that returns timer names. The test then counts names to tell a one-job solve
 * from a job chain. The stream is per thread, so all step phases must run on the thread that reads
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"

namespace {

using dynamics_test::addBodyAt;
using dynamics_test::BallSocketData;
using dynamics_test::discreteInfo;
using dynamics_test::Env;
using dynamics_test::kDt;

// The timer names a step wrote into this thread's monitor stream, in order.
std::vector<std::string> islandStageTimerNames(const hkMonitorStream& stream)
{
    std::vector<std::string> names;
    for (const char* p = stream.start; p < stream.pos;) {
        const char* str;
        std::memcpy(&str, p, sizeof(str));
        // A word this small cannot be a string address, so it is stepped over before str[0] would
        // dereference it.
        if (reinterpret_cast<uintptr_t>(str) < 10) {
            p += 8;
            continue;
        }
        names.push_back(str);
        // The first character selects the record's size. A wrong advance would make every later
        // read start inside a record.
        switch (str[0]) {
        case 'L': {
            hkMonitorStream::TimerListCommand c;
            std::memcpy(&c, p, sizeof(c));
            names.push_back(c.subString);
            p += sizeof(c);
            break;
        }
        case 'T':
        case 'E':
        case 'S':
        case 'l':
            p += sizeof(hkMonitorStream::TimerCommand);
            break;
        case 'M':
            p += sizeof(hkMonitorStream::ValueCommand);
            break;
        default:
            p += sizeof(hkMonitorStream::Command);
            break;
        }
    }
    return names;
}

struct IslandSizeCase {
    int entities;
    int constraints;
    bool jobChain;
};

// One island of `entities` spheres joined in a row by ball-and-socket constraints (the first
// hung from the fixed body while constraints remain, one extra joint across the first three
// links when the constraints outnumber the entities); one multithreaded step on this thread.
std::vector<std::string> stepIslandOfSize(const IslandSizeCase& c)
{
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    // With no desired minimum, unrelated bodies are not pooled, so the constraints alone must
    // produce the single island checked below.
    info.m_minDesiredIslandSize = 0;
    info.m_gravity = hkVector4(0, -9.81f, 0);
    hkpWorld* world = new hkpWorld(info);
    // Valid only because the multithreaded simulation type was requested above.
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    // Bodies sit 0.5 apart, so pivots at +0.25 and -0.25 meet midway and each joint starts
    // satisfied.
    BallSocketData* link = hkCreateObject<BallSocketData>(hkVector4(0.25f, 0, 0), hkVector4(-0.25f, 0, 0));
    BallSocketData* hook = hkCreateObject<BallSocketData>(hkVector4(-0.25f, 0, 0), hkVector4(-0.25f, 10, 0));
    BallSocketData* across = hkCreateObject<BallSocketData>(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0));
    std::vector<hkpRigidBody*> links;
    for (int i = 0; i < c.entities; ++i) {
        links.push_back(addBodyAt(world, shape, hkVector4(0.5f * float(i), 10, 0)));
    }
    int made = 0;
    auto join = [&](hkpEntity* a, hkpEntity* b, BallSocketData* d) {
        hkpConstraintInstance* ci = hkCreateObject<hkpConstraintInstance>(a, b, d);
        world->addConstraint(ci);
        ci->removeReference();
        ++made;
    };
    // A row of n bodies takes at most n - 1 links. For 69 and 70, this makes 68, the hook is the
    // 69th and the extra joint the 70th; for 70 and 69, the row alone suffices.
    for (int i = 0; i + 1 < c.entities && made < c.constraints; ++i) {
        join(links[size_t(i)], links[size_t(i) + 1], link);
    }
    if (made < c.constraints) {
        join(links[0], world->getFixedRigidBody(), hook);
    }
    if (made < c.constraints) {
        join(links[0], links[2], across);
    }
    EXPECT_EQ(made, c.constraints);
    EXPECT_EQ(world->getActiveSimulationIslands().getSize(), 1);
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so
    // indexing needs this guard.
    if (world->getActiveSimulationIslands().getSize() == 1) {
        const hkpSimulationIsland* island = world->getActiveSimulationIslands()[0];
        EXPECT_EQ(island->getEntities().getSize(), c.entities);
        EXPECT_EQ(island->m_numConstraints, c.constraints);
    }

    // Attached only after the world is built, and reset, so that the names come from the step
    // alone.
    hkMonitorStream::initThread();
    std::vector<char> buffer(1 << 20);
    hkMonitorStream* stream = hkMonitorStream::getInstancePtr();
    stream->setStaticBuffer(buffer.data(), int(buffer.size()));
    stream->reset();
    sim->stepBeginSt(kDt);
    sim->stepProcessMt(0);
    sim->finishMtStep();
    // Copies the names into strings before the thread's stream is shut down.
    std::vector<std::string> names = islandStageTimerNames(*stream);
    hkMonitorStream::quitThread();

    // The world goes first, since its bodies and constraints use the shape and joint data released
    // after it.
    delete world;
    across->removeReference();
    link->removeReference();
    hook->removeReference();
    shape->removeReference();
    return names;
}

TEST(IslandSolveStage, SixtyNineOfBothIsSolvedInOneJobAndSeventyOfEitherMakesAJobChain)
{
    Env env;
    // The middle three cases show that reaching 70 in either count is enough to switch.
    const IslandSizeCase cases[] = {
        {69, 69, false},
        {70, 69, true},
        {69, 70, true},
        {70, 70, true},
        {3, 2, false},
    };
    for (const IslandSizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.entities << " entities, " << c.constraints << " constraints");
        const std::vector<std::string> names = stepIslandOfSize(c);
        const auto count = [&](const char* name) { return std::count(names.begin(), names.end(), name); };
        EXPECT_EQ(count("StActions"), 1);
        EXPECT_EQ(count("StSolver 1Cpu"), c.jobChain ? 0 : 1);
        EXPECT_EQ(count("StSetupJobs"), c.jobChain ? 1 : 0);
        // Only presence is checked, as a chain may record this timer more than once.
        EXPECT_EQ(count("StBuildJacobians") > 0, c.jobChain);
        EXPECT_EQ(count("StSingleObj"), 0);
    }
}

} // namespace
