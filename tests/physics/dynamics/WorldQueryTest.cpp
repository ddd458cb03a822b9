/*
 * Tests how a physics world reacts to changes in its collision filter, answers closest-point and
 * penetration queries, attaches contact modifiers and walks its contents for statistics. Each test
 * builds a fixture with its own world, filter and sphere shape, then places spheres of radius 0.5
 * so that chosen pairs overlap or stay apart. Editing the filter's rejection list does not notify
 * the world, so existing agents stay as they are until an update call, a new filter or an unlock
 * makes the world check again. Results are read from the agents between bodies, from the overlap
 * lists of phantoms, and from small collectors that log each callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/collide/hkpResponseModifier.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// Accepts every pair but the ones listed (by collidable, either order).
struct PairFilter : hkpNullCollisionFilter {
    // Each key holds the lower address first, so (a, b) and (b, a) are one entry. Both the
    // insertion and the lookup must order the pair the same way, or a rejection would hold in one
    // direction only.
    std::set<std::pair<const hkpCollidable*, const hkpCollidable*>> rejected;
    void reject(const hkpCollidable* a, const hkpCollidable* b) { rejected.insert({std::min(a, b), std::max(a, b)}); }
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override
    {
        return rejected.count({std::min(&a, &b), std::max(&a, &b)}) == 0;
    }
    using hkpNullCollisionFilter::isCollisionEnabled;
};

// Owns one reference to the filter and one to the shape for the length of a test, so tests may
// swap the world's filter or release bodies and still use both.
struct QueryFixture {
    // Declared first so that it is constructed before the objects below and destroyed only after
    // the destructor body has released them.
    Env env;
    PairFilter* filter = hkCreateObject<PairFilter>();
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    QueryFixture()
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_collisionFilter = filter;
        // Without gravity the spheres are not pulled from their places, so overlaps follow from
        // the given positions alone.
        info.m_gravity = hkVector4(0, 0, 0);
        world = new hkpWorld(info);
        // Must come before the first body: adding an overlapping body creates its agents at once,
        // without a step, and the tests look for them right after the add.
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    }
    ~QueryFixture()
    {
        // The world goes first, while the fixture's references still keep the shape its bodies use
        // and the filter alive.
        delete world;
        shape->removeReference();
        filter->removeReference();
    }
    hkpRigidBody* sphereAt(const hkVector4& p)
    {
        return dynamics_test::addBodyAt(world, shape, p, hkpMotion::MOTION_SPHERE_INERTIA);
    }
    // Tells whether the world currently keeps a narrow-phase agent for the pair. It reads existing
    // state and does not ask the filter, so it shows the effect of the last update and not what
    // the filter would say now.
    static bool hasAgent(hkpEntity* a, hkpEntity* b)
    {
        return hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable) != nullptr;
    }
};

// With radius 0.5 two spheres overlap when their centres are less than 1.0 apart. Here a-b and a-c
// are 0.6 apart and b-c is about 0.85 apart, so all three pairs overlap and the filter alone
// decides which agents exist.
TEST(WorldFilterUpdate, AFullEntityCheckCreatesExactlyTheOneAgentTheFilterNowAccepts)
{
    QueryFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* c = f.sphereAt(hkVector4(0, 0.6f, 0));
    // b enters with the pair (a, b) rejected.
    hkpRigidBodyCinfo info;
    info.m_shape = f.shape;
    info.m_motionType = hkpMotion::MOTION_SPHERE_INERTIA;
    info.m_position = hkVector4(0.6f, 0, 0);
    info.m_mass = 1.0f;
    hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
    // The rejection has to be in place before addEntity, which consults the filter while creating
    // agents. The collidable's address is already final once the body is constructed.
    f.filter->reject(a->getCollidable(), b->getCollidable());
    f.world->addEntity(b);
    // Gives up the creator's reference. The world's own reference keeps b valid for the rest of
    // the test.
    b->removeReference();
    ASSERT_FALSE(QueryFixture::hasAgent(a, b));
    ASSERT_TRUE(QueryFixture::hasAgent(a, c));
    ASSERT_TRUE(QueryFixture::hasAgent(b, c));
    // Only the agent with c is listed, since the pair with b was rejected.
    EXPECT_EQ(a->m_collidable.m_collisionEntries.getSize(), 1);

    f.filter->rejected.clear();
    // The first round creates the missing a-b agent; the second must find it and add no duplicate.
    // Each sphere then has exactly two entries, one for each of the others.
    for (int round = 0; round < 2; ++round) {
        f.world->updateCollisionFilterOnEntity(a, hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                               hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
        EXPECT_TRUE(QueryFixture::hasAgent(a, b));
        EXPECT_EQ(a->m_collidable.m_collisionEntries.getSize(), 2);
        EXPECT_EQ(b->m_collidable.m_collisionEntries.getSize(), 2);
        EXPECT_EQ(c->m_collidable.m_collisionEntries.getSize(), 2);
    }

    // Rejected again: the entity-pairs-only world update removes the agent and asks for a split
    // check; accepted again, it never creates one; the full world check does.
    f.filter->reject(a->getCollidable(), b->getCollidable());
    // Cleared so that the value of 1 checked below can only come from the update that removes the
    // agent. Losing an agent may leave the island's bodies unconnected, hence the split check.
    a->m_simulationIsland->m_splitCheckRequested = 0;
    f.world->updateCollisionFilterOnWorld(hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY,
                                          hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_FALSE(QueryFixture::hasAgent(a, b));
    EXPECT_TRUE(QueryFixture::hasAgent(a, c));
    EXPECT_TRUE(QueryFixture::hasAgent(b, c));
    EXPECT_EQ(a->m_simulationIsland->m_splitCheckRequested, 1u);
    f.filter->rejected.clear();
    f.world->updateCollisionFilterOnWorld(hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY,
                                          hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    EXPECT_FALSE(QueryFixture::hasAgent(a, b));
    f.world->updateCollisionFilterOnWorld(hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                                          hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    EXPECT_TRUE(QueryFixture::hasAgent(a, b));
    EXPECT_EQ(a->m_collidable.m_collisionEntries.getSize(), 2);
    // Steps the world after agents were removed and created outside a step, to show that the
    // islands and agent tracks are still usable.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    }
}

// Covers both directions: first a deferred removal through the entity update, then a deferred
// creation through the world update. In each half the agent state must stay unchanged while the
// lock is held and change during the unlock call itself, with no step in between.
TEST(WorldFilterUpdate, RequestsWhileLockedWaitForTheUnlock)
{
    QueryFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.6f, 0, 0));
    ASSERT_TRUE(QueryFixture::hasAgent(a, b));
    f.filter->reject(a->getCollidable(), b->getCollidable());
    f.world->lockCriticalOperations();
    f.world->updateCollisionFilterOnEntity(a, hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                           hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_TRUE(QueryFixture::hasAgent(a, b));
    f.world->unlockCriticalOperations();
    EXPECT_FALSE(QueryFixture::hasAgent(a, b));

    f.filter->rejected.clear();
    f.world->lockCriticalOperations();
    f.world->updateCollisionFilterOnWorld(hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                                          hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_FALSE(QueryFixture::hasAgent(a, b));
    f.world->unlockCriticalOperations();
    EXPECT_TRUE(QueryFixture::hasAgent(a, b));
}

// The sphere at the origin lies inside the phantom's box from -1 to 1, so the overlap count is 1
// when the filter accepts the pair and 0 when it does not.
TEST(WorldFilterUpdate, PhantomOverlapsFollowTheFilterWithoutDuplicates)
{
    QueryFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkAabb box;
    box.m_min = hkVector4(-1, -1, -1, 0);
    box.m_max = hkVector4(1, 1, 1, 0);
    auto* phantom = hkCreateObject<hkpAabbPhantom>(box);
    f.world->addPhantom(phantom);
    ASSERT_EQ(phantom->getOverlappingCollidables().getSize(), 1);

    f.filter->reject(phantom->getCollidable(), a->getCollidable());
    f.world->updateCollisionFilterOnPhantom(phantom, hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_EQ(phantom->getOverlappingCollidables().getSize(), 0);

    f.filter->rejected.clear();
    // The entity's full check brings the phantom in line too, once.
    for (int round = 0; round < 2; ++round) {
        f.world->updateCollisionFilterOnEntity(a, hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                               hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
        EXPECT_EQ(phantom->getOverlappingCollidables().getSize(), 1);
    }
    // The phantom leaves the world before the test drops its own reference, so the pointer is
    // still valid for the removal.
    f.world->removePhantom(phantom);
    phantom->removeReference();
}

// The old filter keeps its rejection of a-b throughout, so the agent can only return because the
// replacement was consulted. No update call follows the setter: installing a filter re-checks the
// pairs by itself.
TEST(WorldFilterUpdate, ANullFilterInstallsOneThatAcceptsEveryPair)
{
    QueryFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.6f, 0, 0));
    f.filter->reject(a->getCollidable(), b->getCollidable());
    f.world->updateCollisionFilterOnEntity(a, hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                           hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    ASSERT_FALSE(QueryFixture::hasAgent(a, b));
    f.world->setCollisionFilter(nullptr);
    ASSERT_NE(f.world->getCollisionFilter(), nullptr);
    EXPECT_NE(f.world->getCollisionFilter(), f.filter);
    // The collision input refers to the filter through one of its base classes, whose address may
    // differ from that of the whole object. The cast makes both sides the same base pointer, and
    // the check ensures that queries and agents do not keep using the old filter.
    EXPECT_EQ(f.world->getCollisionInput()->m_filter,
              static_cast<const hkpShapeCollectionFilter*>(f.world->getCollisionFilter()));
    EXPECT_TRUE(QueryFixture::hasAgent(a, b));
}

// Records the collidables of every reported point.
struct PointLog : hkpCdPointCollector {
    std::vector<std::pair<const hkpCdBody*, const hkpCdBody*>> points;
    void addCdPoint(const hkpCdPoint& p) override { points.push_back({p.m_cdBodyA, p.m_cdBodyB}); }
};

// Counts overlapping pairs and can ask the query to stop. The early-out flag is set after
// counting, so with stopAfterFirst the first pair is still included in the total.
struct PairLog : hkpCdBodyPairCollector {
    int pairs = 0;
    bool stopAfterFirst = false;
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override
    {
        ++pairs;
        m_earlyOut = stopAfterFirst;
    }
};

// Climbs the parent links to the outermost body, since a reported point may name a child shape's
// body and not the collidable itself. A body without a parent is its own root; the argument must
// not be null.
const hkpCdBody* rootOf(const hkpCdBody* b)
{
    while (b->m_parent) {
        b = b->m_parent;
    }
    return b;
}

// Spheres b and c are 0.8 from a, which is 0.2 less than the two radii together, so both count as
// near and as penetrating. The fourth sphere, 20 away, is far outside the tolerance and must not
// be reported.
TEST(WorldQuery, ClosestPointsAndPenetrationsVisitOthersOnlyAndStopAtTheEarlyOut)
{
    QueryFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.8f, 0, 0));
    hkpRigidBody* c = f.sphereAt(hkVector4(0, 0.8f, 0));
    f.sphereAt(hkVector4(20, 0, 0)); // far away
    // Works on a copy so that the wider tolerance applies to these queries and not to the world's
    // own collision input.
    hkpCollisionAgentInput input = *f.world->getCollisionInput();
    input.m_tolerance = 0.5f;

    PointLog points;
    f.world->getClosestPoints(a->getCollidable(), input, points);
    ASSERT_EQ(points.points.size(), 2u);
    std::set<const hkpCdBody*> others;
    for (const auto& p : points.points) {
        EXPECT_EQ(rootOf(p.first), a->getCollidable());
        EXPECT_NE(rootOf(p.second), a->getCollidable());
        others.insert(rootOf(p.second));
    }
    EXPECT_EQ(others, (std::set<const hkpCdBody*>{b->getCollidable(), c->getCollidable()}));

    // The filter's rejections hold for queries too.
    f.filter->reject(a->getCollidable(), c->getCollidable());
    points.points.clear();
    f.world->getClosestPoints(a->getCollidable(), input, points);
    // No filter update was requested: the query asks the filter when it runs, so the rejection
    // takes effect at once and only b is left.
    EXPECT_EQ(points.points.size(), 1u);
    f.filter->rejected.clear();

    PairLog all;
    f.world->getPenetrations(a->getCollidable(), input, all);
    EXPECT_EQ(all.pairs, 2);
    PairLog first;
    first.stopAfterFirst = true;
    f.world->getPenetrations(a->getCollidable(), input, first);
    // Two pairs are available, as the previous query showed, so a count of 1 proves that the walk
    // ended at the early-out flag.
    EXPECT_EQ(first.pairs, 1);
}

// A modifier lives as an atom on the pair's contact constraint. Setting the same kind again must
// reuse the existing atom and overwrite its values, and values given for one entity must land on
// that entity's side of the constraint.
TEST(ContactModifier, AtomsAreMadeOnceAndFollowTheEntitysSide)
{
    QueryFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.6f, 0, 0));
    hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable);
    ASSERT_NE(entry, nullptr);
    auto* mgr = dynamic_cast<hkpDynamicsContactMgr*>(entry->m_contactMgr);
    ASSERT_NE(mgr, nullptr);
    hkpConstraintInstance* c = mgr->getContactConstraint();
    ASSERT_NE(c, nullptr);
    // The constraint decides which body is A and which is B, so the sides are read from it and not
    // assumed from the order in which the spheres were added.
    hkpEntity* first = c->getEntityA();
    hkpEntity* second = c->getEntityB();
    hkpSimulationIsland* island = a->m_simulationIsland;

    // The first factor belongs to the entity passed in and the second to the other one. Passing
    // the constraint's B entity with 2 and 3 therefore stores B = 2 and A = 3; passing A
    // afterwards swaps them in the same atom.
    hkpResponseModifier::setMassChangerModifier(mgr, second, island, 2.0f, 3.0f);
    auto* mass = static_cast<hkpMassChangerModifierConstraintAtom*>(
        hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER));
    ASSERT_NE(mass, nullptr);
    EXPECT_EQ(mass->m_factorA, 3.0f);
    EXPECT_EQ(mass->m_factorB, 2.0f);
    hkpResponseModifier::setMassChangerModifier(mgr, first, island, 2.0f, 3.0f);
    EXPECT_EQ(hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER), mass);
    EXPECT_EQ(mass->m_factorA, 2.0f);
    EXPECT_EQ(mass->m_factorB, 3.0f);

    hkpResponseModifier::setSurfaceVelocity(mgr, first, island, hkVector4(1, 2, 3, 4));
    auto* moving = static_cast<hkpMovingSurfaceModifierConstraintAtom*>(
        hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE));
    ASSERT_NE(moving, nullptr);
    for (int k = 0; k < 4; ++k) {
        // A velocity set for entity A is stored negated, so (1, 2, 3, 4) becomes (-1, -2, -3, -4).
        // Set for entity B it is stored as given, which is why component 2 reads 3 further down.
        EXPECT_EQ(moving->m_velocity.v[k], -float(k + 1));
    }
    hkpResponseModifier::setSurfaceVelocity(mgr, second, island, hkVector4(1, 2, 3, 4));
    EXPECT_EQ(moving->m_velocity.v[2], 3.0f);
    // Clearing takes the atom off the constraint, so the moving pointer must not be read after
    // this call.
    hkpResponseModifier::clearSurfaceVelocity(mgr, island);
    EXPECT_EQ(hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE), nullptr);

    hkpResponseModifier::setSoftContactModifier(mgr, island, 0.3f, 7.0f);
    hkpResponseModifier::setSoftContactModifier(mgr, island, 0.4f, 8.0f);
    auto* soft = static_cast<hkpSoftContactModifierConstraintAtom*>(
        hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT));
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->m_tau, 0.4f);
    EXPECT_EQ(soft->m_maxAcceleration, 8.0f);

    hkpResponseModifier::setSurfaceViscosity(mgr, island);
    hkpModifierConstraintAtom* viscous = hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE);
    ASSERT_NE(viscous, nullptr);
    hkpResponseModifier::setSurfaceViscosity(mgr, island);
    EXPECT_EQ(hkpWorldOps::findModifier(c, hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE), viscous);
    EXPECT_EQ(viscous->m_modifierAtomSize, 32);
    EXPECT_EQ(soft->m_modifierAtomSize, 48);

    // A manager without a contact constraint is left alone.
    hkpReportContactMgr report(f.world, a, b);
    hkpResponseModifier::setSurfaceViscosity(&report, island);
    // Steps with the mass changer, soft contact and viscous atoms still attached, so that the
    // solver has to run through the extended constraint.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    }
}

// Flattens a statistics walk into one list of names in call order. Directories are logged as
// "/name" and "..", and the end of an object as "end", so nesting and order can be checked by
// position. The depth counts open objects only and is 0 again when every begin had its end.
struct NameLog : hkStatisticsCollector {
    std::vector<std::string> names;
    int depth = 0;
    void beginObject(const char* name, uint32_t, const hkReferencedObject*) override
    {
        names.push_back(name);
        ++depth;
    }
    void addChunk(const char* name, uint32_t, const void*, int, int) override { names.push_back(name); }
    void addChildObject(const char* name, uint32_t, const hkReferencedObject*) override { names.push_back(name); }
    void pushDir(const char* name) override { names.push_back(std::string("/") + name); }
    void popDir() override { names.push_back(".."); }
    void endObject() override
    {
        names.push_back("end");
        --depth;
    }
};

TEST(WorldStatistics, TheWalkReportsTheWorldsPartsInOrder)
{
    QueryFixture f;
    f.sphereAt(hkVector4(0, 0, 0));
    f.sphereAt(hkVector4(5, 0, 0));
    NameLog log;
    f.world->calcContentStatistics(&log);
    // Guards the front, back and index accesses that follow.
    ASSERT_GE(log.names.size(), 10u);
    EXPECT_EQ(log.names.front(), "hkpWorld");
    EXPECT_EQ(log.names.back(), "end");
    EXPECT_EQ(log.depth, 0);
    EXPECT_EQ(log.names[1], "activeIslands");
    const auto count = [&](const char* n) { return std::count(log.names.begin(), log.names.end(), n); };
    // Compared with the world's own count, because how many islands the two distant spheres occupy
    // is not what is being tested.
    EXPECT_EQ(count("Active"), f.world->getActiveSimulationIslands().getSize());
    EXPECT_EQ(count("BpDispatch"), 4);
    EXPECT_EQ(count("PstIntLisPtr"), 2);
    // Every directory opened must be closed, and as the right side names just four kinds, a closed
    // directory of another name would break the equality.
    EXPECT_EQ(count(".."), count("/Internal") + count("/OpQueue") + count("/Collide") + count("/Listeners"));
    // Gives the first position of a name, or the log's length if it is absent, so a missing name
    // on the left of a comparison makes it fail.
    const auto at = [&](const char* n) { return std::find(log.names.begin(), log.names.end(), n) - log.names.begin(); };
    EXPECT_LT(at("Fixed"), at("/Internal"));
    EXPECT_LT(at("/Internal"), at("/Collide"));
    EXPECT_LT(at("/Collide"), at("/Listeners"));
    EXPECT_LT(at("EntLisPtr"), at("CollLisPtr"));
}

// Leaves each event untouched, so both overlaps are still accepted. Its purpose is to give the
// phantom's listener list an entry, and so storage to report.
struct NoOverlapVeto : hkpPhantomOverlapListener {
    void onOverlapAdded(hkpOverlapAddedEvent&) override {}
    void onOverlapRemoved(hkpOverlapRemovedEvent&) override {}
};

TEST(WorldStatistics, PhantomsReportTheirKindAndTheListsThatHoldStorage)
{
    QueryFixture f;
    f.sphereAt(hkVector4(0, 0, 0));
    f.sphereAt(hkVector4(0.5f, 0, 0));
    hkAabb box;
    box.m_min = hkVector4(-1, -1, -1, 0);
    box.m_max = hkVector4(1, 1, 1, 0);
    auto* phantom = hkCreateObject<hkpAabbPhantom>(box);
    NoOverlapVeto listener;
    phantom->attachOverlapListener(&listener);
    f.world->addPhantom(phantom);
    ASSERT_EQ(phantom->getOverlappingCollidables().getSize(), 2);
    NameLog log;
    phantom->calcStatistics(&log);
    // Compares the whole log, so an extra, missing or reordered entry fails too. Both lists appear
    // because one holds the listener and the other the two overlapping spheres.
    EXPECT_EQ(log.names, (std::vector<std::string>{"AabbPhantom", "OvrlapLisPtr", "OvrlpCollPtr", "end"}));

    NameLog world;
    f.world->calcContentStatistics(&world);
    EXPECT_EQ(std::count(world.names.begin(), world.names.end(), "Phantoms"), 1);
    // The listener sits on the stack and is detached before the test gives up its reference, while
    // the phantom is certain to be alive.
    f.world->removePhantom(phantom);
    phantom->detachOverlapListener(&listener);
    phantom->removeReference();
}

} // namespace
