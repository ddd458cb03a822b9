#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"

namespace {

using dynamics_test::addBodyAt;
using dynamics_test::discreteInfo;
using dynamics_test::kDt;

// Main memory whose new blocks are filled with one byte, so that whatever a step reads before
// writing it shows in the results.
class PatternMainMemory : public collide_test::MallocMemory {
public:
    explicit PatternMainMemory(uint8_t fill) : m_fill(fill) {}
    void* allocateChunk(int size, int tag) override
    {
        void* p = collide_test::MallocMemory::allocateChunk(size, tag);
        if (p) {
            std::memset(p, m_fill, size_t(size < 16 ? 16 : size));
        }
        return p;
    }
    uint8_t m_fill;
};

// This thread's memory for the scope, over a pattern-filled main memory and stack area.
struct PatternMemoryScope {
    PatternMainMemory main;
    hkThreadMemory memory;
    std::vector<char> stack;
    hkThreadMemory* previous;
    dynamics_test::IdErrors errors;
    hkError* previousError;
    explicit PatternMemoryScope(uint8_t fill)
        : main(fill), memory(&main, 64), stack(size_t(4 << 20), char(fill)), previous(hkThreadMemory::getInstancePtr()),
          previousError(hkError::s_instance)
    {
        if (previous) {
            previous->addReference();
        }
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
        memory.setStackArea(stack.data(), int(stack.size()));
        hkError::s_instance = &errors;
    }
    ~PatternMemoryScope()
    {
        hkError::s_instance = previousError;
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        if (previous) {
            previous->removeReference();
        }
        memory.releaseCachedMemory();
    }
};

// A row of 90 boxes side by side on the ground, one island of contacts (solved through jacobian
// tasks and solver batches), after four multithreaded steps on this thread: the boxes' positions
// and velocities. Contact rows clamp their accumulated impulses, so stale impulses show.
std::vector<float> batchTempsRowState(uint8_t fill)
{
    PatternMemoryScope scope(fill);
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_minDesiredIslandSize = 0;
    info.m_gravity = hkVector4(0, -9.81f, 0);
    hkpWorld* world = new hkpWorld(info);
    hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.4f, 0.4f, 0.4f), 0.0f);
    hkpBoxShape* ground = hkCreateObject<hkpBoxShape>(hkVector4(60, 0.5f, 5), 0.0f);
    addBodyAt(world, ground, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
    std::vector<hkpRigidBody*> boxes;
    for (int i = 0; i < 90; ++i) {
        boxes.push_back(addBodyAt(world, box, hkVector4(0.8f * float(i) - 36.0f, 0.39f, 0)));
    }
    for (int s = 0; s < 4; ++s) {
        sim->stepBeginSt(kDt);
        sim->stepProcessMt(0);
        sim->finishMtStep();
    }
    EXPECT_EQ(world->getActiveSimulationIslands().getSize(), 1);
    std::vector<float> state;
    for (hkpRigidBody* b : boxes) {
        for (int k = 0; k < 3; ++k) {
            state.push_back(b->getPosition()(k));
            state.push_back(b->getLinearVelocity()(k));
        }
    }
    delete world;
    box->removeReference();
    ground->removeReference();
    return state;
}

TEST(SolverBatchTemps, EachStepSolvesFromClearedImpulsesWhateverTheMemoryHeld)
{
    const std::vector<float> clean = batchTempsRowState(0x00);
    const std::vector<float> dirty = batchTempsRowState(0x3F);
    ASSERT_EQ(clean.size(), dirty.size());
    EXPECT_EQ(std::memcmp(clean.data(), dirty.data(), clean.size() * sizeof(float)), 0);
    // The boxes rest on the ground: the contacts were solved.
    for (size_t i = 0; i < clean.size(); i += 6) {
        EXPECT_GT(clean[i + 2], 0.35f) << i / 6;
    }
}

} // namespace
