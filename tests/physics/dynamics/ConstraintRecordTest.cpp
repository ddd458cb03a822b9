/*
 * Exercises how constraints are recorded in a world: the record on the master entity, the pointer
 * on the slave, the runtime bytes packed per master, and the sums each simulation island keeps.
 * TestData supplies figures chosen by the test, and ConstraintRecordFixture owns the world, the
 * shape and the data it hands out, while a test releases the instances it makes. A typical case
 * adds constraints, checks records and accounts, then removes them and checks that both are
 * undone. Later cases wrap a constraint's atoms in modifiers, swap atoms in place and split an
 * island, and expect links and sums to stay consistent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// A constraint data with chosen accounts: an atom list whose first atom has the given type, a
// runtime block of the given size, and schema bytes, results and temporaries to add.
struct TestData : hkpConstraintData {
    // The type is read from the first two bytes, so the constructor writes only those and leaves
    // the rest zero. The 24 bytes reported as the list's size fit within these 32.
    alignas(16) uint8_t atoms[32] = {};
    int runtimeSize = 0;
    int schemaBytes = 64;
    int results = 2;
    int temps = 3;
    bool setup = false;
    explicit TestData(uint16_t firstAtom = 7) { std::memcpy(atoms, &firstAtom, 2); }
    int getType() const override { return CONSTRAINT_TYPE_CUSTOM; }
    void getRuntimeInfo(bool, RuntimeInfo& info) const override
    {
        info.m_sizeOfExternalRuntime = runtimeSize;
        info.m_numSolverResults = runtimeSize / 8;
    }
    // The block starts filled with its own size, so tests see which block is which.
    void initRuntime(hkpConstraintInstance*, void* runtime, int size) const override
    {
        // With runtimeSize 0 there is no block to fill. The size passed in is the rounded one: a
        // runtimeSize of 40 gives 48 bytes that each hold 48, which lets a test recognise a block
        // after it has moved.
        if (runtime) {
            std::memset(runtime, size, size_t(size));
        }
    }
    bool requiresSetupCallback() const override { return setup; }
    void getConstraintInfo(ConstraintInfo& info) const override
    {
        // The maximum is left at 0, yet the island later shows 64 for it: the island's figure
        // comes from the constraint's total of schema bytes.
        info.m_maxSizeOfSchema = 0;
        info.m_sizeOfSchemas = schemaBytes;
        info.m_numSolverResults = results;
        info.m_numSolverElemTemps = temps;
        info.m_atoms = atoms;
        info.m_sizeOfAllAtoms = 24;
    }
};

// Logs added and removed callbacks in the order they arrive. A test must take its recorder off the
// world before leaving, since the recorder is declared after the fixture and so dies before the
// world does.
struct ConstraintRecorder : hkpConstraintListener {
    std::vector<std::string> log;
    void constraintAddedCallback(hkpConstraintInstance* c) override { log.push_back("added:" + std::string(c->m_name)); }
    void constraintRemovedCallback(hkpConstraintInstance* c) override
    {
        log.push_back("removed:" + std::string(c->m_name));
    }
};

struct ConstraintRecordFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    std::vector<TestData*> datas;
    ~ConstraintRecordFixture()
    {
        delete world;
        for (TestData* d : datas) {
            d->removeReference();
        }
        shape->removeReference();
    }
    TestData* data(int runtimeSize = 0, uint16_t firstAtom = 7)
    {
        // The fixture keeps the creation reference in datas, so a test does not release a data
        // made here, and one data can serve several constraints.
        TestData* d = hkCreateObject<TestData>(firstAtom);
        d->runtimeSize = runtimeSize;
        datas.push_back(d);
        return d;
    }
    hkpConstraintInstance* make(hkpEntity* a, hkpEntity* b, TestData* d, const char* name,
                                uint8_t priority = hkpConstraintInstance::PRIORITY_PSI)
    {
        // The caller owns the reference made here and must release it even when the constraint was
        // added, because the world holds its own. b may be null, which becomes the world's fixed
        // body for as long as the constraint is in the world.
        hkpConstraintInstance* c =
            hkCreateObject<hkpConstraintInstance>(a, b, d, hkpConstraintInstance::ConstraintPriority(priority));
        c->m_name = name;
        return c;
    }
};

// Returns the names in record order and checks each back pointer on the way. The records lie in
// the array by value, so inserting or removing one shifts others, and their instances' m_internal
// has to be set again.
std::vector<std::string> masterNames(hkpEntity* e)
{
    std::vector<std::string> out;
    for (const hkpConstraintInternal& r : e->m_constraintsMaster) {
        out.push_back(r.m_constraint->m_name);
        EXPECT_EQ(r.m_constraint->m_internal, &r);
    }
    return out;
}

TEST(ConstraintRecords, RemovingTheFirstOfThreeRuntimeBlocksPacksTheOthers)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpConstraintInstance* c[3];
    const int sizes[3] = {16, 32, 48};
    const char* names[3] = {"c16", "c32", "c48"};
    for (int i = 0; i < 3; ++i) {
        c[i] = f.make(a, b, f.data(sizes[i]), names[i]);
        ASSERT_EQ(f.world->addConstraint(c[i]), c[i]);
    }
    // 16 + 32 + 48 = 96 bytes, all held by a: both bodies are dynamic, so entity A is the master.
    ASSERT_EQ(a->m_constraintRuntime.getSize(), 96);
    EXPECT_TRUE(f.world->removeConstraint(c[0]));
    EXPECT_EQ(masterNames(a), (std::vector<std::string>{"c32", "c48"}));
    ASSERT_EQ(a->m_constraintRuntime.getSize(), 80);
    // Read after the removal, since m_runtime holds absolute addresses that must match the array
    // as it is now. With the first 16 bytes gone, c32 starts at 0 and c48 at 32.
    const uint8_t* base = a->m_constraintRuntime.begin();
    EXPECT_EQ(c[1]->m_internal->m_runtime, base + 0);
    EXPECT_EQ(c[2]->m_internal->m_runtime, base + 32);
    // The blocks moved with their bytes.
    EXPECT_EQ(base[0], 32);
    EXPECT_EQ(base[31], 32);
    EXPECT_EQ(base[32], 48);
    EXPECT_EQ(base[79], 48);
    for (hkpConstraintInstance* x : c) {
        x->removeReference();
    }
}

TEST(ConstraintRecords, BlocksFollowTheSortedRecordsAndOddSizesRoundUpTo16)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    // A lower priority value goes before; equal keys keep the order of addition; a data without
    // a runtime gets no block.
    hkpConstraintInstance* first = f.make(a, b, f.data(20), "first");
    hkpConstraintInstance* second = f.make(a, b, f.data(0), "second");
    hkpConstraintInstance* toi = f.make(a, b, f.data(8), "toi", hkpConstraintInstance::PRIORITY_TOI);
    hkpConstraintInstance* psi = f.make(a, b, f.data(40), "psi", hkpConstraintInstance::PRIORITY_PSI);
    // Sizes 20, 0, 8 and 40 round to 32, 0, 16 and 48. Since toi is added before psi, psi has to
    // be slotted in ahead of it, giving offsets 0 for first, 32 for psi and 80 for toi, 96 bytes
    // in all.
    for (hkpConstraintInstance* c : {first, second, toi, psi}) {
        f.world->addConstraint(c);
    }
    EXPECT_EQ(masterNames(a), (std::vector<std::string>{"first", "second", "psi", "toi"}));
    const uint8_t* base = a->m_constraintRuntime.begin();
    EXPECT_EQ(first->m_internal->m_runtimeSize, 32);
    EXPECT_EQ(first->m_internal->m_runtime, base);
    // A record without a block still takes its place in the order; it merely adds nothing to the
    // offsets.
    EXPECT_EQ(second->m_internal->m_runtime, nullptr);
    EXPECT_EQ(psi->m_internal->m_runtime, base + 32);
    EXPECT_EQ(toi->m_internal->m_runtime, base + 80);
    EXPECT_EQ(a->m_constraintRuntime.getSize(), 96);
    EXPECT_EQ(base[32], 48); // psi's block was inserted before toi's and toi's bytes moved up
    EXPECT_EQ(base[80], 16);
    for (hkpConstraintInstance* c : {first, second, toi, psi}) {
        c->removeReference();
    }
}

TEST(ConstraintRecords, AFixedEntityAIsTheSlaveAndTheIslandAccountsFollow)
{
    ConstraintRecordFixture f;
    hkpRigidBody* ground = addBody(f.world, f.shape, hkpMotion::MOTION_FIXED);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    TestData* d = f.data(16);
    hkpConstraintInstance* c = f.make(ground, b, d, "c");
    f.world->addConstraint(c);
    ASSERT_NE(c->m_internal, nullptr);
    // The index of the master: 1 is entity B. The fixed body does not take the record while the
    // other entity can move, so b holds the record and the runtime, and ground lists just the
    // instance.
    EXPECT_EQ(c->m_internal->m_whoIsMaster, 1);
    EXPECT_EQ(b->m_constraintsMaster.getSize(), 1);
    ASSERT_EQ(ground->m_constraintsSlave.getSize(), 1);
    EXPECT_EQ(ground->m_constraintsSlave[0], c);
    EXPECT_EQ(c->m_owner, b->m_simulationIsland);
    EXPECT_EQ(c->getSimulationIsland(), b->m_simulationIsland);
    // Kept in a local because removal clears m_owner, and the accounts have to be read afterwards.
    hkpSimulationIsland* island = b->m_simulationIsland;
    EXPECT_EQ(island->m_numConstraints, 1);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, 64);
    EXPECT_EQ(island->m_constraintInfo.m_maxSizeOfSchema, 64);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, 2);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverElemTemps, 3);
    EXPECT_EQ(c->m_internal->m_sizeOfSchemas, 64);
    EXPECT_EQ(c->getReferenceCount(), 2);

    f.world->removeConstraint(c);
    EXPECT_EQ(island->m_numConstraints, 0);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, 0);
    EXPECT_EQ(island->m_constraintInfo.m_maxSizeOfSchema, 64); // the largest is never lowered
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, 0);
    // Losing a constraint may leave bodies unconnected, so the island is marked for a later split
    // pass instead of being split at once.
    EXPECT_TRUE(island->m_splitCheckRequested);
    EXPECT_EQ(ground->m_constraintsSlave.getSize(), 0);
    EXPECT_EQ(b->m_constraintRuntime.getSize(), 0);
    EXPECT_EQ(c->m_owner, nullptr);
    EXPECT_EQ(c->m_internal, nullptr);
    EXPECT_EQ(c->getReferenceCount(), 1);
    c->removeReference();
}

TEST(ConstraintRecords, ANullEntityIsTheFixedBodyWhileInTheWorld)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* fixed = f.world->getFixedRigidBody();
    // Counted before the constraint exists: the fixed body gains its reference at the add, when
    // the null is replaced, and loses it when the removal restores the null.
    const int fixedRefs = fixed->getReferenceCount();
    hkpConstraintInstance* c = f.make(a, nullptr, f.data(), "c");
    f.world->addConstraint(c);
    EXPECT_EQ(c->getEntityB(), fixed);
    EXPECT_EQ(fixed->getReferenceCount(), fixedRefs + 1);
    EXPECT_EQ(fixed->m_constraintsSlave.getSize(), 1);
    f.world->removeConstraint(c);
    EXPECT_EQ(c->getEntityB(), nullptr);
    EXPECT_EQ(fixed->getReferenceCount(), fixedRefs);
    c->removeReference();
}

TEST(ConstraintRecords, ConstraintsJoinIslandsAndBridgeOrPulleyListsAskForCallbacks)
{
    struct Case {
        uint16_t firstAtom;
        bool setup;
        uint8_t request;
    };
    // First atoms 1 and 20 each lead to a request of 2. A setup callback adds 4 only for atom 1,
    // making 6; for atom 7 it adds nothing.
    const Case cases[] = {{7, false, 0}, {7, true, 0}, {1, false, 2}, {1, true, 6}, {20, true, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.firstAtom);
        ConstraintRecordFixture f;
        hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
        hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
        ASSERT_NE(a->m_simulationIsland, b->m_simulationIsland);
        TestData* d = f.data(0, k.firstAtom);
        d->setup = k.setup;
        hkpConstraintInstance* c = f.make(a, b, d, "c");
        f.world->addConstraint(c);
        EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
        EXPECT_EQ(c->m_internal->m_callbackRequest, k.request);
        EXPECT_EQ(c->m_internal->m_isNormalType, 1);
        EXPECT_EQ(hkpWorldOps::findConstraintBetween(b, a), c);
        // A split pass keeps them together while the constraint holds them.
        a->m_simulationIsland->m_splitCheckRequested = 1;
        // The pass handles islands whose flag is set, so the flag is raised by hand here; for the
        // second pass below, removeConstraint has raised it already.
        hkpWorldOps::splitRequestedIslands(f.world);
        EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
        f.world->removeConstraint(c);
        hkpWorldOps::splitRequestedIslands(f.world);
        EXPECT_NE(a->m_simulationIsland, b->m_simulationIsland);
        EXPECT_EQ(hkpWorldOps::findConstraintBetween(a, b), nullptr);
        c->removeReference();
    }
}

TEST(ConstraintRecords, LockedRequestsWaitAndStaleOnesAreSkippedButReleased)
{
    ConstraintRecordFixture f;
    ConstraintRecorder rec;
    f.world->addConstraintListener(&rec);
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* gone = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    // Keeps gone alive after the world lets it go, so that stale can refer to a body that is
    // outside the world.
    gone->addReference();
    f.world->removeEntity(gone);
    hkpConstraintInstance* c = f.make(a, b, f.data(16), "c");
    hkpConstraintInstance* stale = f.make(gone, b, f.data(16), "stale");

    f.world->lockCriticalOperations();
    // Under the lock, nullptr and false mean that the request was queued, not that it was refused;
    // no record changes until the unlock.
    EXPECT_EQ(f.world->addConstraint(c), nullptr);
    EXPECT_EQ(f.world->addConstraint(stale), nullptr);
    EXPECT_EQ(f.world->removeConstraint(c), false); // replayed after the add: added, then removed
    EXPECT_EQ(c->m_owner, nullptr);
    // Each queued request holds a reference to its constraint: c has an add and a remove pending,
    // 1 + 2 = 3, and stale has one add, 1 + 1 = 2.
    EXPECT_EQ(c->getReferenceCount(), 3);
    EXPECT_EQ(stale->getReferenceCount(), 2);
    f.world->unlockCriticalOperations();

    // Unlocking replays the queue in order. stale is dropped without a callback because its entity
    // is not in the world, yet its queued reference is still given back.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"added:c", "removed:c"}));
    EXPECT_EQ(c->m_owner, nullptr);
    EXPECT_EQ(stale->m_owner, nullptr);
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_EQ(stale->getReferenceCount(), 1);
    EXPECT_EQ(b->m_constraintsMaster.getSize() + b->m_constraintsSlave.getSize(), 0);
    f.world->removeConstraintListener(&rec);
    c->removeReference();
    stale->removeReference();
    gone->removeReference();
}

TEST(ConstraintRecords, RemovingAnEntityTakesItsConstraintsOut)
{
    ConstraintRecordFixture f;
    ConstraintRecorder rec;
    f.world->addConstraintListener(&rec);
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* c = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    // b masters one (b-c) and is the slave of another (a-b).
    hkpConstraintInstance* ab = f.make(a, b, f.data(16), "ab");
    hkpConstraintInstance* bc = f.make(b, c, f.data(32), "bc");
    f.world->addConstraint(ab);
    f.world->addConstraint(bc);
    rec.log.clear();
    f.world->removeEntity(b);
    // The constraint that b masters is taken out first, then the one where it is the slave.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"removed:bc", "removed:ab"}));
    EXPECT_EQ(ab->m_owner, nullptr);
    EXPECT_EQ(bc->m_owner, nullptr);
    EXPECT_EQ(a->m_constraintsMaster.getSize(), 0);
    EXPECT_EQ(a->m_constraintRuntime.getSize(), 0);
    EXPECT_EQ(c->m_constraintsSlave.getSize(), 0);
    EXPECT_EQ(f.env.errors.reports.size(), 0u);
    f.world->removeConstraintListener(&rec);
    ab->removeReference();
    bc->removeReference();
}

TEST(ConstraintRecords, RequestsOutsideTheWorldAreReportedAndChangeNothing)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* outside = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpConstraintInstance* c = f.make(a, outside, f.data(16), "c");
    EXPECT_EQ(f.world->addConstraint(c), nullptr);
    EXPECT_EQ(c->m_owner, nullptr);
    EXPECT_EQ(a->m_constraintsMaster.getSize(), 0);
    EXPECT_EQ(f.world->removeConstraint(c), false);
    // One report for each refused call: the add with an entity outside the world, and the removal
    // of a constraint that was not in it.
    EXPECT_EQ(f.env.errors.reports.size(), 2u);

    hkpConstraintInstance* d = f.make(a, nullptr, f.data(), "d");
    f.world->addConstraint(d);
    EXPECT_EQ(f.world->addConstraint(d), nullptr); // already in a world
    EXPECT_EQ(a->m_constraintsMaster.getSize(), 1);
    EXPECT_EQ(f.env.errors.reports.size(), 3u);
    c->removeReference();
    d->removeReference();
    outside->removeReference();
}

TEST(ConstraintRecords, CreateAndAddCopiesTheDataUserValue)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    TestData* d = f.data();
    d->m_userData = 77;
    const int dataRefs = d->getReferenceCount();
    hkpConstraintInstance* c = f.world->createAndAddConstraintInstance(a, nullptr, d);
    EXPECT_EQ(c->m_userData, 77u);
    EXPECT_EQ(c->m_priority, hkpConstraintInstance::PRIORITY_PSI);
    EXPECT_NE(c->m_owner, nullptr);
    // The instance holds one reference to the data. The count returning to its start after the
    // release shows that the instance was destroyed.
    EXPECT_EQ(d->getReferenceCount(), dataRefs + 1);
    f.world->removeConstraint(c);
    c->removeReference();
    EXPECT_EQ(d->getReferenceCount(), dataRefs);
}

} // namespace

namespace {

template <class T>
T* newModifier(int type)
{
    // The block comes from thread memory because the instance frees modifiers still attached to
    // it. No constructor runs: the fields start at zero, and addModifier later fills in the child
    // link.
    void* mem = hkThreadMemory::getInstance().allocateBlock(int(sizeof(T)), 44);
    std::memset(mem, 0, sizeof(T));
    T* m = static_cast<T*>(mem);
    m->m_type = uint16_t(type);
    m->m_modifierAtomSize = uint16_t(sizeof(T));
    return m;
}

// The innermost modifier's child is the constraint's own first atom, not a modifier, so on that
// result only the common m_type may be read.
hkpModifierConstraintAtom* childOf(const hkpModifierConstraintAtom* m)
{
    return reinterpret_cast<hkpModifierConstraintAtom*>(m->m_child);
}

TEST(ConstraintRecords, ModifiersKeepTheirPlacesAndTheAccountsFollow)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    BallSocketData* data = hkCreateObject<BallSocketData>(hkVector4(1, 0, 0), hkVector4(-1, 0, 0));
    hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(a, b, data);
    f.world->addConstraint(c);
    hkpSimulationIsland* island = c->m_owner;
    // A copy, because the island's accounts change in the steps below. It already includes the
    // constraint's own share, which the variable own describes.
    const hkpConstraintInfo before = island->m_constraintInfo;
    hkpConstraintAtomListInfo own;
    data->getConstraintInfo(own);
    ASSERT_GT(own.m_sizeOfSchemas, 0);

    auto* ignore = newModifier<hkpIgnoreModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    auto* mass = newModifier<hkpMassChangerModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER);
    auto* moving = newModifier<hkpMovingSurfaceModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE);
    auto* viscous = newModifier<hkpViscousSurfaceModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE);

    // The ignore modifier takes the constraint's own figures out of the island.
    hkpWorldOps::addModifier(c, island, ignore);
    EXPECT_EQ(c->m_constraintModifiers, ignore);
    EXPECT_EQ(c->m_internal->m_atoms, ignore);
    // The record describes the head of the chain, so its size is now the modifier's and no longer
    // that of the constraint's own atoms.
    EXPECT_EQ(c->m_internal->m_atomsSize, 32);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas - own.m_sizeOfSchemas);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, before.m_numSolverResults - own.m_numSolverResults);
    // Others go right after it; the moving surface goes innermost.
    hkpWorldOps::addModifier(c, island, mass);
    hkpWorldOps::addModifier(c, island, moving);
    hkpWorldOps::addModifier(c, island, viscous);
    // The chain is now ignore, viscous, mass, moving, own atoms. viscous was added last but stands
    // before mass, because it goes directly behind ignore and pushes earlier ones inward.
    EXPECT_EQ(childOf(ignore), viscous);
    EXPECT_EQ(childOf(viscous), mass);
    EXPECT_EQ(childOf(mass), moving);
    EXPECT_EQ(moving->m_child, own.m_atoms);
    EXPECT_EQ(moving->m_childSize, own.m_sizeOfAllAtoms);
    EXPECT_EQ(hkpWorldOps::findLastModifier(c), moving);
    EXPECT_EQ(hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER), mass);
    EXPECT_EQ(hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT), nullptr);
    EXPECT_EQ(c->m_internal->m_callbackRequest & hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY,
              hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY); // asked by the viscous surface

    // Without the ignore modifier: the own figures plus 80 schema bytes for each of the mass
    // changer and the moving surface.
    hkpWorldOps::removeModifier(c, island, hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    EXPECT_EQ(c->m_constraintModifiers, viscous);
    EXPECT_EQ(c->m_internal->m_atoms, viscous);
    // 2 * 80 = 160: the viscous surface adds no schema bytes, and none of the three remaining
    // modifiers adds solver results.
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas + 160);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, before.m_numSolverResults);
    // A type that is not there changes nothing.
    hkpWorldOps::removeModifier(c, island, hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas + 160);
    hkpWorldOps::removeModifier(c, island, hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE);
    // With moving gone, mass points straight at the constraint's own atoms, whose first type is
    // read here.
    EXPECT_EQ(childOf(mass)->m_type, hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS);
    hkpWorldOps::removeModifier(c, island, hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER);
    hkpWorldOps::removeModifier(c, island, hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE);
    EXPECT_EQ(c->m_constraintModifiers, nullptr);
    EXPECT_EQ(c->m_internal->m_atoms, own.m_atoms);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas);

    // Modifiers put on outside a world are counted when the constraint enters one, and the
    // instance frees the ones it still wears.
    f.world->removeConstraint(c);
    hkpWorldOps::addModifier(c, nullptr,
                             newModifier<hkpMassChangerModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER));
    hkpWorldOps::addModifier(c, nullptr,
                             newModifier<hkpIgnoreModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT));
    f.world->addConstraint(c);
    // The ignore modifier cancels the constraint's own share while the mass changer still counts
    // 80. This is the island's sole constraint, so the whole sum is 80.
    EXPECT_EQ(c->m_owner->m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas - own.m_sizeOfSchemas + 80);
    f.world->removeConstraint(c);
    c->removeReference();
    data->removeReference();
    EXPECT_TRUE(f.env.errors.reports.empty());
}

TEST(ConstraintRecords, AReplacedAtomIsFoundWhereverTheListHoldsIt)
{
    ConstraintRecordFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    BallSocketData* data = hkCreateObject<BallSocketData>(hkVector4(1, 0, 0), hkVector4(-1, 0, 0));
    hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(a, b, data);
    f.world->addConstraint(c);
    hkpSimulationIsland* island = c->m_owner;
    const void* own = c->m_internal->m_atoms;
    // These buffers live on the stack, so each must be swapped out again before the instance is
    // released; otherwise the instance would be left pointing at, or freeing, memory that did not
    // come from its allocator.
    alignas(16) uint8_t copyA[64] = {}, copyB[64] = {};
    auto* first = reinterpret_cast<hkpConstraintAtom*>(copyA);
    auto* second = reinterpret_cast<hkpConstraintAtom*>(copyB);

    // Without modifiers the record follows.
    hkpWorldOps::replaceConstraintAtom(c, own, first, 48);
    EXPECT_EQ(c->m_internal->m_atoms, first);
    EXPECT_EQ(c->m_internal->m_atomsSize, 48);
    hkpWorldOps::replaceConstraintAtom(c, first, const_cast<void*>(own), 50);

    // Behind modifiers the innermost one's child follows; the record stays on the outermost.
    auto* ignore = newModifier<hkpIgnoreModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    auto* moving = newModifier<hkpMovingSurfaceModifierConstraintAtom>(hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE);
    hkpWorldOps::addModifier(c, island, ignore);
    hkpWorldOps::addModifier(c, island, moving);
    hkpWorldOps::replaceConstraintAtom(c, own, second, 40);
    // own was the child of moving, the innermost modifier, so the replacement is made in that link
    // and its size, two levels below the record.
    EXPECT_EQ(static_cast<void*>(moving->m_child), static_cast<void*>(second));
    EXPECT_EQ(moving->m_childSize, 40);
    EXPECT_EQ(c->m_internal->m_atoms, ignore);
    // The outermost modifier itself: the instance and the record both follow.
    auto* ignoreCopy = reinterpret_cast<hkpModifierConstraintAtom*>(copyA);
    // copyA is free for reuse, as the constraint's own atoms were put back above. The copy carries
    // the link to moving, without which the rest of the chain would be lost in the swap.
    std::memcpy(copyA, ignore, sizeof(hkpIgnoreModifierConstraintAtom));
    hkpWorldOps::replaceConstraintAtom(c, ignore, ignoreCopy, 32);
    EXPECT_EQ(c->m_constraintModifiers, ignoreCopy);
    EXPECT_EQ(c->m_internal->m_atoms, ignoreCopy);
    EXPECT_EQ(c->m_internal->m_atomsSize, 32);
    // Put things back for the instance to free its own blocks.
    hkpWorldOps::replaceConstraintAtom(c, ignoreCopy, ignore, 32);
    hkpWorldOps::replaceConstraintAtom(c, second, const_cast<void*>(own), 50);
    f.world->removeConstraint(c);
    c->removeReference();
    data->removeReference();
}

} // namespace

namespace {

TEST(ConstraintRecords, ASplitMovesEachConstraintsShareWithItsMaster)
{
    ConstraintRecordFixture f;
    hkpRigidBody* b[4];
    for (hkpRigidBody*& x : b) {
        x = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    }
    TestData* small = f.data(16);
    TestData* large = f.data(32);
    large->schemaBytes = 144;
    large->results = 5;
    large->temps = 7;
    hkpConstraintInstance* left = f.make(b[0], b[1], small, "left");
    // b[2] masters right, while link is mastered by b[1]; that makes right's block the first one
    // in b[2]'s runtime array, before and after the split.
    hkpConstraintInstance* right = f.make(b[2], b[3], large, "right");
    hkpConstraintInstance* link = f.make(b[1], b[2], small, "link");
    for (hkpConstraintInstance* c : {left, right, link}) {
        f.world->addConstraint(c);
    }
    // link joins the pairs b[0]-b[1] and b[2]-b[3], so the merged island holds all three
    // constraints and a schema sum of 272.
    hkpSimulationIsland* one = b[0]->m_simulationIsland;
    ASSERT_EQ(one, b[3]->m_simulationIsland);
    EXPECT_EQ(one->m_numConstraints, 3);
    EXPECT_EQ(one->m_constraintInfo.m_sizeOfSchemas, 64 + 144 + 64);

    f.world->removeConstraint(link);
    hkpWorldOps::splitRequestedIslands(f.world);
    hkpSimulationIsland* l = b[0]->m_simulationIsland;
    hkpSimulationIsland* r = b[3]->m_simulationIsland;
    ASSERT_NE(l, r);
    EXPECT_EQ(left->m_owner, l);
    EXPECT_EQ(right->m_owner, r);
    EXPECT_EQ(l->m_numConstraints + r->m_numConstraints, 2);
    // Each new island gets just the share of the constraint whose master it holds: left goes with
    // b[0], right with b[2].
    EXPECT_EQ(l->m_constraintInfo.m_sizeOfSchemas, 64);
    EXPECT_EQ(r->m_constraintInfo.m_sizeOfSchemas, 144);
    EXPECT_EQ(r->m_constraintInfo.m_numSolverResults, 5);
    EXPECT_EQ(r->m_constraintInfo.m_numSolverElemTemps, 7);
    EXPECT_EQ(right->m_internal->m_sizeOfSchemas, 144);
    // The runtime blocks stay with their master entities.
    EXPECT_EQ(right->m_internal->m_runtime, b[2]->m_constraintRuntime.begin());
    for (hkpConstraintInstance* c : {left, right, link}) {
        c->removeReference();
    }
}

} // namespace
