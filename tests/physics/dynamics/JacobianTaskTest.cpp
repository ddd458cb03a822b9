/*
 * Builds islands of constraints, has hkpJacobianTasks partition them, and checks the resulting
 * lists of tasks and batches. Constraints are cut into tasks in sweeps, and the batches of one
 * sweep form a group whose members share no body except the fixed one. The early tests set the
 * records' fields by hand and read the result through StandInIsland. The last two use real
 * ball-and-socket chains, fill the accumulators, build the rows into caller-owned memory and
 * compare bytes and header entries. Buffer pointers must be in the integrate task before the
 * partition, and accumulators must be filled before rows are built.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/world/hkpIslandIntegrate.h"
#include "physics/dynamics/world/hkpJacobianTask.h"
#include "physics/dynamics/world/hkpSimulation.h"
#include "physics/solver/hkpJacobianSchema.h"

using namespace dynamics_test;

namespace {

// A world whose bodies all share one island, with stand-in constraint records between chosen
// bodies (index -1 is the world's fixed body).
struct StandInIsland {
    // Declared first, so it is constructed before the shape is created and destroyed after the
    // destructor body has deleted the world and released the shape.
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies;
    hkpIslandIntegrateTask task;

    // Needs at least one body, because island() finds the shared island through body 0.
    explicit StandInIsland(int numBodies)
    {
        hkpWorldCinfo info = discreteInfo();
        // With islands switched off, unconnected bodies stay together, so a partition of body 0's
        // island sees the constraints of all bodies.
        info.m_enableSimulationIslands = false;
        world = new hkpWorld(info);
        for (int i = 0; i < numBodies; ++i) {
            bodies.push_back(addBody(world, shape, hkpMotion::MOTION_DYNAMIC));
        }
    }
    ~StandInIsland()
    {
        // The tasks point at constraint instances, so they are released before the constraints are
        // removed and the world is deleted.
        hkpJacobianTasks::releaseTasks(&task);
        for (hkpRigidBody* b : bodies) {
            // Removal shrinks the array being read, so the loop takes entry 0 until none is left
            // instead of counting an index upwards.
            while (b->m_constraintsMaster.getSize() > 0) {
                removeStandInConstraint(b->m_constraintsMaster[0].m_constraint);
            }
        }
        delete world;
        shape->removeReference();
    }
    // A negative index gives the fixed body. Other indices are not range checked and must be below
    // the number of bodies given to the constructor.
    hkpEntity* body(int i) { return i < 0 ? static_cast<hkpEntity*>(world->getFixedRigidBody()) : bodies[size_t(i)]; }
    hkpSimulationIsland* island() { return bodies[0]->m_simulationIsland; }
    // Constraints are kept by their first named island body (the master).
    hkpConstraintInstance* connect(int a, int b, bool normalType = true, uint8_t priority = 1)
    {
        // The record's fields are overwritten right after the constraint is added. They must be
        // set before partition() runs, since that is what reads them. A false normalType marks a
        // chain constraint. The 32 schema bytes and 3 temps are the figures the segment test
        // calculates with.
        hkpConstraintInstance* c = addStandInConstraint(world, body(a), body(b));
        c->m_internal->m_isNormalType = normalType ? 1 : 0;
        c->m_internal->m_priority = priority;
        c->m_internal->m_sizeOfSchemas = 32;
        c->m_internal->m_numSolverElemTemps = 3;
        return c;
    }
    void partition(bool coherent)
    {
        // Both lists are local and gone on return. The tests read the result through the links
        // held in task, and the destructor releases it.
        hkpJacobianTasks::TaskList tasks;
        hkpJacobianTasks::BatchList batches;
        hkpJacobianTasks::buildJacobianTasks(island(), coherent, &task, tasks, batches);
    }
    std::vector<int> taskSizes() const
    {
        // Sizes come out in list order, so 300 constraints that share no body give 144, 144, 12.
        std::vector<int> v;
        for (const hkpJacobianTask* t = task.m_jacobianTasks; t; t = t->m_next) {
            v.push_back(t->m_numConstraints);
        }
        return v;
    }
    // Group sizes, read through the batches' group links.
    std::vector<int> groupSizes() const
    {
        // The size of the first group is held by the task, and that of each later group by the
        // head of the group before it. A null head, as when the island is solved as one job, gives
        // an empty result. The checks use EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        std::vector<int> v;
        const hkpSolverBatch* head = task.m_solverBatches;
        int size = task.m_firstBatchGroupSize;
        while (head) {
            v.push_back(size);
            const hkpSolverBatch* b = head;
            // Follows size - 1 links to reach the last batch of the group. For a size of 3 the
            // first two batches must have the flag clear and the third must have it set.
            for (int i = 1; i < size; ++i) {
                EXPECT_EQ(b->m_lastInGroup, 0);
                b = b->m_next;
            }
            EXPECT_EQ(b->m_lastInGroup, 1);
            // The plain list runs on across groups, so the link of a group's last batch must lead
            // to the same batch as the head's group link, or both must be null at the end.
            EXPECT_EQ(b->m_next, head->m_nextGroupHead);
            size = head->m_nextGroupSize;
            head = head->m_nextGroupHead;
        }
        return v;
    }
};

TEST(JacobianTasks, PartitionsIntoTasksOfAtMost144AndGroupsOfDisjointBatches)
{
    struct Case {
        const char* name;
        int numBodies;
        std::vector<std::pair<int, int>> constraints; // (master, other); -1 the fixed body
        // Compared with the position in constraints, so -1 matches none and leaves all of them
        // normal.
        int chainAt;                                  // index of a chain constraint, or -1
        bool coherent;
        std::vector<int> tasks;
        std::vector<int> groups; // empty: solved as one job, no batches
    };
    std::vector<Case> cases;
    {
        Case c{"300 disjoint constraints: one sweep of 144, 144 and 12", 600, {}, -1, false, {144, 144, 12}, {3}};
        // The pairs (0,1), (2,3) and so on never repeat a body, so only the limit of 144 splits
        // them: 144 + 144 + 12 = 300. With no conflict, all three batches fit in one group.
        for (int i = 0; i < 300; ++i) c.constraints.push_back({2 * i, 2 * i + 1});
        cases.push_back(c);
    }
    {
        Case c{"a body shared across a task close waits for the next sweep", 300, {}, -1, false, {144, 1}, {1, 1}};
        // These use bodies 0 to 287 once each and fill the first task exactly. The constraint
        // added next shares body 0 with the first pair, so it may not join that group.
        for (int i = 0; i < 144; ++i) c.constraints.push_back({2 * i, 2 * i + 1});
        // Kept by body 290, it comes after the 144 in island order and closes the first task.
        c.constraints.push_back({290, 0});
        cases.push_back(c);
    }
    {
        Case c{"the fixed body never conflicts", 200, {}, -1, false, {144, 1}, {2}};
        // Each constraint has a body of its own plus the fixed one. If the fixed body counted as
        // shared, the 145th could not stand in the same group as the first 144.
        for (int i = 0; i < 145; ++i) c.constraints.push_back({i, -1});
        cases.push_back(c);
    }
    {
        Case c{"coherent ordering: one task per sweep", 600, {}, -1, true, {144, 144, 12}, {1, 1, 1}};
        // The same graph as the first case. The task sizes do not change, but the single group of
        // three becomes three groups of one.
        for (int i = 0; i < 300; ++i) c.constraints.push_back({2 * i, 2 * i + 1});
        cases.push_back(c);
    }
    {
        Case c{"constraints on one body: a sweep per task", 301, {}, -1, false, {144, 144, 12}, {1, 1, 1}};
        // All 300 share body 0. Sharing is allowed inside a task, so tasks still fill to 144, but
        // two such tasks can never be in one group.
        for (int i = 0; i < 300; ++i) c.constraints.push_back({0, i + 1});
        cases.push_back(c);
    }
    {
        Case c{"one chain constraint: consecutive tasks, no batches", 301, {}, 7, false, {144, 144, 12}, {}};
        // The same graph as the case before, with constraint 7 made a chain constraint. That
        // single one is enough to have the whole island solved as one job, so no groups are
        // expected.
        for (int i = 0; i < 300; ++i) c.constraints.push_back({0, i + 1});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInIsland f(c.numBodies);
        for (size_t k = 0; k < c.constraints.size(); ++k) {
            f.connect(c.constraints[k].first, c.constraints[k].second, int(k) != c.chainAt);
        }
        f.partition(c.coherent);
        EXPECT_EQ(f.taskSizes(), c.tasks);
        EXPECT_EQ(f.task.m_numJacobianTasks, int(c.tasks.size()));
        EXPECT_EQ(f.task.m_solveAsOneJob, c.groups.empty() ? 1 : 0);
        EXPECT_EQ(f.groupSizes(), c.groups);
        if (!c.groups.empty()) {
            // One chunk per 128 bodies, rounded down, plus one: 600 bodies give 4 + 1 = 5, and 200
            // give 1 + 1 = 2.
            EXPECT_EQ(f.task.m_numGravityChunks, (c.numBodies >> 7) + 1);
        }
    }
}

TEST(JacobianTasks, CoherentOrderingKeepsTheConstraintsInOrder)
{
    StandInIsland f(600);
    std::vector<hkpConstraintInstance*> order;
    // The masters are bodies 0, 2, 4 and so on, so the order of creation follows the order of the
    // bodies that keep the constraints.
    for (int i = 0; i < 300; ++i) order.push_back(f.connect(2 * i, 2 * i + 1));
    f.partition(true);
    std::vector<hkpConstraintInstance*> seen;
    for (const hkpJacobianTask* t = f.task.m_jacobianTasks; t; t = t->m_next) {
        // Slots are joined across task borders, so the comparison covers the order inside each
        // task as well as the order of the tasks.
        for (int i = 0; i < t->m_numConstraints; ++i) seen.push_back(t->m_slots[i].m_instance);
    }
    EXPECT_EQ(seen, order);
}

TEST(JacobianTasks, SegmentsAndTempsFollowEachOtherWithTheirTerminatingRoom)
{
    StandInIsland f(10);
    alignas(16) static uint8_t schemas[4096];
    alignas(16) static float temps[1024];
    // Set before the partition, which derives the start and end pointers of the segments from
    // these two addresses.
    f.task.m_schemas = schemas;
    f.task.m_temps = temps;
    // The second, of a time-of-impact priority, is partitioned after the first in a sweep of
    // its own: two batches in two groups of one.
    f.connect(0, 1);
    // Sharing body 1 would not part the two, since one task may hold several constraints of a
    // body. It is the priority that forces a second task.
    f.connect(1, 2, true, hkpConstraintInstance::PRIORITY_TOI_HIGHER);
    f.partition(false);
    const hkpJacobianTask* t0 = f.task.m_jacobianTasks;
    ASSERT_NE(t0, nullptr);
    const hkpJacobianTask* t1 = t0->m_next;
    ASSERT_NE(t1, nullptr);
    // 32 schema bytes + 16 terminating, 3 temps (12 bytes) raised to 16.
    EXPECT_EQ(t0->m_schemaStart, schemas);
    EXPECT_EQ(t0->m_schemaEnd, schemas + 48);
    EXPECT_EQ(t1->m_schemaStart, schemas + 48);
    const hkpSolverBatch* b0 = f.task.m_solverBatches;
    const hkpSolverBatch* b1 = b0->m_next;
    EXPECT_EQ(b0->m_schemaBytes, 48);
    EXPECT_EQ(b0->m_tempsStart, temps);
    EXPECT_EQ(b0->m_tempBytes, 16);
    // The 16 bytes used by the first batch are four floats, so the float pointer moves on by 4.
    EXPECT_EQ(b1->m_tempsStart, temps + 4);
    // Accumulator indices are island index + 1.
    EXPECT_EQ(t0->m_slots[0].m_accumulatorIndexA, 1);
    // Bodies 0 and 1 of the island become accumulators 1 and 2, which leaves index 0 to the fixed
    // body.
    EXPECT_EQ(t0->m_slots[0].m_accumulatorIndexB, 2);
    EXPECT_EQ(f.groupSizes(), (std::vector<int>{1, 1}));
}

TEST(JacobianTasks, CallbackConstraintsAreThoseAskingForAnyCallback)
{
    // Bits 0 (new points), 1 (setup in the solver) and 2 (setup callback) each list the
    // constraint for the callbacks job; a constraint asking for none is not listed.
    const uint8_t requests[] = {0, 1, 2, 4, 6};
    StandInIsland f(12);
    std::vector<hkpConstraintInstance*> wanted;
    for (int i = 0; i < 5; ++i) {
        hkpConstraintInstance* c = f.connect(2 * i, 2 * i + 1);
        c->m_internal->m_callbackRequest = requests[i];
        // The value 6 sets two bits, yet its constraint is expected once. Four of the five are
        // wanted, in the order in which they were connected.
        if (requests[i] != 0) wanted.push_back(c);
    }
    f.partition(false);
    std::vector<hkpConstraintInstance*> listed;
    for (int i = 0; i < f.task.m_numCallbackConstraints; ++i) {
        listed.push_back(f.task.m_callbackConstraints[i]->m_constraint);
    }
    EXPECT_EQ(listed, wanted);
}

TEST(JacobianTasks, TimeOfImpactPrioritiesComeAfterAllOthers)
{
    StandInIsland f(8);
    // Connected first and on the lowest bodies, so plain island order would put it in front. It
    // shares no body with the other constraint either, so only the priority can place it second
    // and in a task of its own.
    hkpConstraintInstance* toi = f.connect(0, 1, true, hkpConstraintInstance::PRIORITY_TOI_HIGHER);
    hkpConstraintInstance* psi = f.connect(2, 3);
    f.partition(false);
    ASSERT_EQ(f.taskSizes(), (std::vector<int>{1, 1}));
    EXPECT_EQ(f.task.m_jacobianTasks->m_slots[0].m_instance, psi);
    EXPECT_EQ(f.task.m_jacobianTasks->m_next->m_slots[0].m_instance, toi);
    // A new sweep: a group of its own.
    EXPECT_EQ(f.groupSizes(), (std::vector<int>{1, 1}));
}

// The bodies (island accumulator indices, 0 excluded) each batch's constraints touch.
std::vector<std::set<int>> bodiesOfBatches(const hkpIslandIntegrateTask& task)
{
    // One set per task in list order, so a position here is also the batch number that the group
    // sizes count through.
    std::vector<std::set<int>> out;
    for (const hkpJacobianTask* t = task.m_jacobianTasks; t; t = t->m_next) {
        std::set<int> s;
        for (int i = 0; i < t->m_numConstraints; ++i) {
            // Index 0 is the fixed body, which batches of one group may share, so it is left out
            // of the sets.
            if (t->m_slots[i].m_accumulatorIndexA) s.insert(t->m_slots[i].m_accumulatorIndexA);
            if (t->m_slots[i].m_accumulatorIndexB) s.insert(t->m_slots[i].m_accumulatorIndexB);
        }
        out.push_back(s);
    }
    return out;
}

TEST(JacobianTasks, RandomConstraintGraphsGiveGroupsOfDisjointBatchesCoveringEveryConstraintOnce)
{
    // The fixed seed makes the same graphs on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 12; ++round) {
        const int n = 20 + int(rng() % 300);
        StandInIsland f(n);
        // Gives 0 to 699 constraints. With 0, the checks below hold only if there are no tasks and
        // no groups.
        const int m = int(rng() % 700);
        std::set<hkpConstraintInstance*> all;
        for (int k = 0; k < m; ++k) {
            const int a = int(rng() % unsigned(n));
            // The remainder lies in 0 to n, so b lies in -1 to n - 1. A constraint of a body with
            // itself is turned into one with the fixed body.
            int b = int(rng() % unsigned(n + 1)) - 1; // -1: the fixed body
            if (b == a) b = -1;
            all.insert(f.connect(a, b));
        }
        // Rounds 0, 3, 6 and 9 use coherent ordering, and the other eight do not.
        f.partition(round % 3 == 0);
        // Every constraint once.
        std::multiset<hkpConstraintInstance*> seen;
        for (const hkpJacobianTask* t = f.task.m_jacobianTasks; t; t = t->m_next) {
            ASSERT_GE(t->m_numConstraints, 1);
            ASSERT_LE(t->m_numConstraints, 144);
            for (int i = 0; i < t->m_numConstraints; ++i) seen.insert(t->m_slots[i].m_instance);
        }
        // The multiset keeps duplicates. If one constraint were lost and another listed twice, the
        // sizes would still agree, so the comparison as sets is needed too.
        EXPECT_EQ(seen.size(), all.size());
        EXPECT_EQ(std::set<hkpConstraintInstance*>(seen.begin(), seen.end()), all);
        // Batches of one group touch disjoint bodies.
        const std::vector<std::set<int>> bodies = bodiesOfBatches(f.task);
        const std::vector<int> groups = f.groupSizes();
        // Position of the current group's first batch. For groups of 3 and 1, the pairs (0,1),
        // (0,2) and (1,2) are compared, then first moves to 3.
        size_t first = 0;
        for (int g : groups) {
            for (size_t x = first; x < first + size_t(g); ++x) {
                for (size_t y = x + 1; y < first + size_t(g); ++y) {
                    for (int body : bodies[x]) {
                        ASSERT_EQ(bodies[y].count(body), 0u) << "round " << round << " group at batch " << first;
                    }
                }
            }
            first += size_t(g);
        }
        // The group sizes must add up to the number of tasks, so no batch is left outside a group.
        EXPECT_EQ(first, bodies.size());
    }
}

// A chain of bodies joined by ball-and-socket constraints added through the world; each
// task's segment holds, in slot order, exactly the rows its constraints build on their own.
TEST(JacobianTasks, EachTaskBuildsTheRowsOfItsConstraintsInItsOwnSegment)
{
    for (const bool asOneStream : {false, true}) {
        SCOPED_TRACE(asOneStream ? "one stream" : "batches");
        Env env;
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
        hkpWorld* world = new hkpWorld(discreteInfo());
        std::vector<hkpRigidBody*> bodies;
        for (int i = 0; i < 200; ++i) {
            // Spheres of radius 0.2 placed 0.5 apart leave a gap of 0.1, so neighbours do not
            // touch.
            bodies.push_back(addBodyAt(world, shape, hkVector4(float(i) * 0.5f, 0, 0)));
        }
        // The two offsets meet halfway between neighbours: 0 + 0.25 = 0.5 - 0.25. One data object
        // serves all the constraints.
        BallSocketData* data = hkCreateObject<BallSocketData>(hkVector4(0.25f, 0, 0), hkVector4(-0.25f, 0, 0));
        for (int i = 0; i + 1 < 200; ++i) {
            hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(bodies[size_t(i)], bodies[size_t(i) + 1], data);
            world->addConstraint(c);
            c->removeReference();
        }
        hkpSimulationIsland* island = bodies[0]->m_simulationIsland;
        ASSERT_EQ(island->m_numConstraints, 199);
        if (asOneStream) {
            // Clearing the flag on a single record before the partition is enough to turn the
            // whole island into one stream.
            bodies[0]->m_constraintsMaster[0].m_isNormalType = 0;
        }
        const int count = island->m_entities.getSize();
        // Slot 0 is the fixed body and the island's entities follow from slot 1, with one slot to
        // spare.
        std::vector<hkpBodyAccumulator> accumulators(size_t(count) + 2);
        const hkpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
        const hkpStepTimes st = hkpMakeStepTimes(0.0f, 1.0f / 60.0f);
        hkpJacobianBuildInput in;
        in.set(si, st);

        hkpIslandIntegrateTask task;
        task.m_accumulators = accumulators.data();
        // The rows need m_sizeOfSchemas. A task needs 16 bytes more for its terminating record,
        // and 400 of those exceed what 199 constraints can use, as a task holds at least one. The
        // last 64 cover the alignment below.
        std::vector<uint8_t> schemaBytes(size_t(island->m_constraintInfo.m_sizeOfSchemas) + 16 * 400 + 64);
        // Rounds the address up to a multiple of 16: 1003 becomes 1018 and then 1008, while 1008
        // stays as it is. Up to 15 bytes are lost, which is why the size check below takes off 16.
        uint8_t* schemas = reinterpret_cast<uint8_t*>((uintptr_t(schemaBytes.data()) + 15) & ~uintptr_t(15));
        task.m_schemas = schemas;
        hkpJacobianTasks::TaskList tasks;
        hkpJacobianTasks::BatchList batches;
        hkpJacobianTasks::buildJacobianTasks(island, false, &task, tasks, batches);
        ASSERT_LE(tasks.m_schemaBytes, int(schemaBytes.size()) - 16);
        // The call below fills from slot 1, so the fixed body's slot has to be set separately.
        // Both must be done before rows are built from the accumulators.
        accumulators[0].setFixed();
        hkpBuildAccumulators(st, island->m_entities.begin(), count, accumulators.data() + 1);

        // Each constraint's rows built alone.
        std::map<const hkpConstraintInstance*, std::string> alone;
        alignas(16) uint8_t scratch[1024];
        for (hkpEntity* e : island->m_entities) {
            for (const hkpConstraintInternal& rec : e->m_constraintsMaster) {
                uint8_t* cursor = scratch;
                hkpIslandIntegrate::buildConstraintJacobians(in, rec, accumulators.data(), cursor);
                // The builder moved cursor past what it wrote, which gives the length. The bytes
                // are copied because scratch is used again for the next constraint, and the
                // explicit length keeps zero bytes in the string.
                alone[rec.m_constraint] = std::string(reinterpret_cast<char*>(scratch), size_t(cursor - scratch));
            }
        }
        int numTasks = 0;
        for (const hkpJacobianTask* t = task.m_jacobianTasks; t; t = t->m_next, ++numTasks) {
            std::string expected;
            for (int i = 0; i < t->m_numConstraints; ++i) expected += alone[t->m_slots[i].m_instance];
            uint8_t* end = hkpJacobianTasks::buildJacobianTask(*t, in, task.m_solveAsOneJob != 0);
            // The rows must leave 16 bytes of the segment free for the record that ends it.
            ASSERT_LE(end + 16, t->m_schemaEnd);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(t->m_schemaStart), size_t(end - t->m_schemaStart)), expected)
                << "task " << numTasks;
            // The record at the cursor: a goto to the next segment in one stream, else the end.
            const uint8_t type = end[0];
            if (asOneStream && t->m_next) {
                EXPECT_EQ(type, hkpJacobianSchema::SCHEMA_GOTO);
                // The goto holds a signed 32-bit distance at byte 4, counted from the start of the
                // goto record itself and not from the byte after it.
                int32_t offset;
                std::memcpy(&offset, end + 4, 4);
                EXPECT_EQ(end + offset, t->m_next->m_schemaStart);
            } else {
                EXPECT_EQ(type, hkpJacobianSchema::SCHEMA_END);
            }
        }
        if (asOneStream) {
            EXPECT_EQ(numTasks, 2); // 144 + 55
        } else {
            // The limit of 144 alone forces two tasks for 199 constraints. Neighbours in the chain
            // share bodies, so later sweeps may add more, and only the lower bound is checked.
            EXPECT_GE(numTasks, 2);
        }
        hkpJacobianTasks::releaseTasks(&task);
        data->removeReference();
        delete world;
        shape->removeReference();
    }
}

} // namespace

namespace {

// Tasks built with the integrate task's header table fill, each, the part of the table at its
// segment's offset / 16 with its own constraints; nothing else is written.
TEST(JacobianTasks, EachTaskFillsItsOwnPartOfTheHeaderTable)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < 300; ++i) {
        bodies.push_back(addBodyAt(world, shape, hkVector4(float(i) * 0.5f, 0, 0)));
    }
    BallSocketData* data = hkCreateObject<BallSocketData>(hkVector4(0.25f, 0, 0), hkVector4(-0.25f, 0, 0));
    for (int i = 0; i + 1 < 300; ++i) {
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(bodies[size_t(i)], bodies[size_t(i) + 1], data);
        world->addConstraint(c);
        c->removeReference();
    }
    hkpSimulationIsland* island = bodies[0]->m_simulationIsland;
    const int count = island->m_entities.getSize();
    std::vector<hkpBodyAccumulator> accumulators(size_t(count) + 2);
    std::vector<uint8_t> schemaBytes(size_t(island->m_constraintInfo.m_sizeOfSchemas) + 16 * 400 + 64);
    uint8_t* schemas = reinterpret_cast<uint8_t*>((uintptr_t(schemaBytes.data()) + 15) & ~uintptr_t(15));
    // One entry for every 16 bytes of schema memory, less the bytes that alignment may take.
    const uint32_t capacity = uint32_t((schemaBytes.size() - 16) / 16);
    // All entries start out null, so one that a task has written can be told from one left alone.
    std::vector<hkpJacobianHeaderInfo> entries(capacity, hkpJacobianHeaderInfo{nullptr, nullptr});

    hkpIslandIntegrateTask task;
    task.m_accumulators = accumulators.data();
    task.m_schemas = schemas;
    task.m_headers.m_entries = entries.data();
    task.m_headers.m_capacity = capacity;
    // The table is declared full from the start, because tasks write at places fixed by their
    // segments and do not append.
    task.m_headers.m_numEntries = capacity;
    hkpJacobianTasks::TaskList tasks;
    hkpJacobianTasks::BatchList batches;
    hkpJacobianTasks::buildJacobianTasks(island, false, &task, tasks, batches);
    // The size limit alone asks for three tasks here: 299 = 144 + 144 + 11.
    ASSERT_GE(tasks.m_numTasks, 3); // the chain's tasks close mid-chain: later sweeps follow
    const hkpStepTimes st = hkpMakeStepTimes(0.0f, 1.0f / 60.0f);
    accumulators[0].setFixed();
    hkpBuildAccumulators(st, island->m_entities.begin(), count, accumulators.data() + 1);
    task.m_buildInput.set(world->m_dynamicsStepInfo.m_solverInfo, st);
    task.m_buildInput.m_headerTable = &task.m_headers;
    // Built last to first: no task may rely on another having written before it.
    std::vector<const hkpJacobianTask*> order;
    // Inserting at the front reverses the list.
    for (const hkpJacobianTask* t = task.m_jacobianTasks; t; t = t->m_next) order.insert(order.begin(), t);
    for (const hkpJacobianTask* t : order) {
        hkpJacobianTasks::buildJacobianTask(*t, task.m_buildInput, true);
    }
    std::vector<bool> inPart(capacity, false);
    for (const hkpJacobianTask* t = task.m_jacobianTasks; t; t = t->m_next) {
        // A segment that starts 48 bytes in and is 48 bytes long owns entries 3, 4 and 5.
        const size_t first = size_t((t->m_schemaStart - schemas) / 16);
        const size_t n = size_t((t->m_schemaEnd - t->m_schemaStart) / 16);
        std::set<const hkpConstraintInstance*> mine, written;
        for (int i = 0; i < t->m_numConstraints; ++i) mine.insert(t->m_slots[i].m_instance);
        for (size_t k = first; k < first + n; ++k) {
            inPart[k] = true;
            // Null entries inside a part are allowed. Collecting into a set counts a constraint
            // once however many entries name it, and the comparison fails for an absent constraint
            // as well as for one of another task.
            if (entries[k].m_constraintInstance) written.insert(entries[k].m_constraintInstance);
        }
        EXPECT_EQ(written, mine);
    }
    // The buffer is larger than the segments need, so entries remain that belong to no task, and
    // these must still be null.
    for (uint32_t k = 0; k < capacity; ++k) {
        if (!inPart[k]) {
            EXPECT_EQ(entries[k].m_constraintInstance, nullptr) << "entry " << k;
        }
    }
    // Header indices read through the whole table name the right constraint.
    EXPECT_EQ(task.m_headers.get(uint32_t((task.m_jacobianTasks->m_next->m_schemaStart - schemas) / 16))->m_constraintInstance,
              task.m_jacobianTasks->m_next->m_slots[0].m_instance);
    hkpJacobianTasks::releaseTasks(&task);
    data->removeReference();
    delete world;
    shape->removeReference();
}

} // namespace
