#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/agents/toi/hkpToiResourceMgr.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/CollideTestSupport.h"

namespace {
struct hkpToiEventStandIn {
    float time;
};

// Stands in for the continuous simulation's handling of one event: its defaults, the manager's
// setup (skipping the event on 1), the solver's own stack use, a limit reached and constraints
// left violated, then the release. Records what the solver saw and how the event ended.
struct ContinuousSimulationStandIn {
    ToiSolverResources seen{};
    bool solved = false;
    bool frozen = false;

    void processEvent(hkpToiResourceMgr& mgr, const hkpToiEvent& event, bool exhaust, bool violate)
    {
        ToiSolverResources r;
        r.setSimulationDefaults();
        if (mgr.setupToiResources(event, nullptr, 0, r) == hkpToiResourceMgr::TOI_RESULT_SKIP) {
            return;
        }
        seen = r;
        if (r.m_scratchMemory) { // the solver uses the whole block
            r.m_scratchMemory[0] = 1;
            r.m_scratchMemory[r.m_scratchSize - 1] = 1;
        }
        hkThreadMemory& tm = hkThreadMemory::getInstance();
        void* solverBlock = tm.allocateStack(256); // the solver's own stack use during the event
        if (exhaust && mgr.onResourcesExhausted() == hkpToiResourceMgr::TOI_RESULT_FREEZE) {
            frozen = true;
        }
        if (!frozen && violate) {
            hkpToiUnsolvedConstraint u{nullptr, nullptr, nullptr, -0.5f};
            frozen = mgr.onUnsolvedConstraints(&u, 1) == hkpToiResourceMgr::TOI_RESULT_FREEZE;
        }
        solved = !frozen;
        tm.deallocateStack(solverBlock);
        mgr.releaseToiResources(event, nullptr, 0, r);
    }
};

const hkpToiEvent& anEvent()
{
    static hkpToiEventStandIn e{1.0f};
    return reinterpret_cast<const hkpToiEvent&>(e);
}

// A manager that refuses or freezes as told and counts its calls.
class ScriptedToiMgr : public hkpDefaultToiResourceMgr {
public:
    int setupAnswer = 0, exhaustedAnswer = 1, unsolvedAnswer = 0;
    int releases = 0;
    int setupToiResources(const hkpToiEvent& e, const hkpToiEvent* o, int n, ToiSolverResources& r) override
    {
        if (setupAnswer == TOI_RESULT_SKIP) {
            return TOI_RESULT_SKIP;
        }
        return hkpDefaultToiResourceMgr::setupToiResources(e, o, n, r);
    }
    int onResourcesExhausted() override { return exhaustedAnswer; }
    int onUnsolvedConstraints(const hkpToiUnsolvedConstraint*, int) override { return unsolvedAnswer; }
    void releaseToiResources(const hkpToiEvent& e, const hkpToiEvent* o, int n, ToiSolverResources& r) override
    {
        ++releases;
        hkpDefaultToiResourceMgr::releaseToiResources(e, o, n, r);
    }
};

class RecordingToiCollector : public hkStatisticsCollector {
public:
    std::vector<std::string> log;
    void beginObject(const char* name, uint32_t categories, const hkReferencedObject*) override
    {
        log.push_back(std::string("begin ") + (name ? name : "?") + " " + std::to_string(categories));
    }
    void addChunk(const char*, uint32_t, const void*, int, int) override { log.push_back("chunk"); }
    void addChildObject(const char*, uint32_t, const hkReferencedObject*) override { log.push_back("child"); }
    void pushDir(const char*) override { log.push_back("push"); }
    void popDir() override { log.push_back("pop"); }
    void endObject() override { log.push_back("end"); }
};
} // namespace

TEST(ToiResourceMgr, DefaultManagerOverwritesEveryLimitAndGivesItsScratchBack)
{
    // a stack area smaller than the scratch block (slow path) and one that holds it
    for (int stackBytes : {1 << 16, 1 << 20}) {
        collide_test::ThreadMemoryScope tm(stackBytes);
        hkpDefaultToiResourceMgr* mgr = hkCreateObject<hkpDefaultToiResourceMgr>();
        EXPECT_EQ(mgr->m_scratchSize, 131072);
        const char* top = tm.memory.getStack().current;
        ContinuousSimulationStandIn sim;
        sim.processEvent(*mgr, anEvent(), true, true);
        EXPECT_EQ(sim.seen.m_solverIterations, 3) << stackBytes; // not the simulation's 4
        EXPECT_EQ(sim.seen.m_finalSolverIterations, 4);
        EXPECT_EQ(sim.seen.m_entityLimit, 1000);
        EXPECT_EQ(sim.seen.m_movedEntityLimit, 1000);
        EXPECT_EQ(sim.seen.m_constraintLimit, 1000);
        EXPECT_EQ(sim.seen.m_minConstraintPriority, ToiSolverResources::PRIORITY_TOI);
        EXPECT_EQ(sim.seen.m_scratchSize, 131072);
        ASSERT_NE(sim.seen.m_scratchMemory, nullptr);
        // a limit reached carries on (1), violated constraints keep the solution (0)
        EXPECT_TRUE(sim.solved);
        EXPECT_EQ(tm.memory.getStack().current, top) << stackBytes;
        mgr->removeReference();
    }
}

TEST(ToiResourceMgr, RefusedEventsGetNoReleaseAndFreezeAnswersStopTheSolve)
{
    collide_test::ThreadMemoryScope tm;
    struct Case {
        int setup, exhausted, unsolved;
        bool released, solved;
    };
    const Case cases[] = {
        {1, 1, 0, false, false}, // skipped
        {0, 1, 0, true, true},
        {0, 2, 0, true, false}, // freeze on a limit
        {0, 1, 2, true, false}, // freeze on violated constraints
    };
    for (const Case& c : cases) {
        ScriptedToiMgr mgr;
        mgr.setupAnswer = c.setup;
        mgr.exhaustedAnswer = c.exhausted;
        mgr.unsolvedAnswer = c.unsolved;
        const char* top = tm.memory.getStack().current;
        ContinuousSimulationStandIn sim;
        sim.processEvent(mgr, anEvent(), true, true);
        EXPECT_EQ(mgr.releases, c.released ? 1 : 0);
        EXPECT_EQ(sim.solved, c.solved);
        EXPECT_EQ(tm.memory.getStack().current, top);
    }
}

TEST(ToiResourceMgr, StatisticsReportOneInstanceObject)
{
    hkpDefaultToiResourceMgr mgr;
    RecordingToiCollector c;
    mgr.calcStatistics(&c);
    EXPECT_EQ(c.log, (std::vector<std::string>{"begin hkpDefaultToiResourceMgr 2", "end"}));
    EXPECT_EQ(mgr.onResourcesExhausted(), 1);
    EXPECT_EQ(mgr.onUnsolvedConstraints(nullptr, 0), 0);
}
