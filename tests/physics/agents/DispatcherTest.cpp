/*
 * Checks a dispatcher that maps pairs of shape types to agent records, stream agent records,
 * contact manager factories and collision quality rows. The tests fill its tables through the
 * small record builders below and read them back, either by index or through collidables whose
 * shape type is set by hand. Expected record numbers depend on the order of registration, because
 * a new dispatcher already holds agent record 0 and stream records 0 and 1. The ThreadMemoryScope
 * opened at the start of a test also collects error reports, so refused calls are checked by
 * counting them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/ScriptedContactMgr.h"

using namespace agents_test;

namespace {
// As a registration argument this covers types 1 to 31 but not type 0: the wildcard test below
// expects row 0 and column 0 to keep the null agent.
constexpr int ANY = HK_SHAPE_ALL;

// Distinct create functions so that a cell's record can be told apart.
template <int N>
hkpCollisionAgent* createN(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&, hkpContactMgr*)
{
    // Null is enough here, because the tests look at a record's index or at the function's address
    // and do not use an agent made by it.
    return nullptr;
}

// The defaults describe a discrete, unflipped agent. Such a record goes into the non-predictive
// table alone, so a predictive lookup of the same pair still ends at record 0 unless predictive is
// passed as true.
hkpCollisionDispatcher::AgentFuncs funcs(hkpCollisionAgent::CreateFunc create, bool flipped = false,
                                         bool predictive = false)
{
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = create;
    f.m_isFlipped = flipped;
    f.m_isPredictive = predictive;
    return f;
}

// Starts from the null stream agent's functions and varies the three flags that steer
// registration. The records therefore share their functions, and the tests tell them apart by
// index.
hkpCollisionDispatcher::Agent3Funcs funcs3(bool predictive = false, bool ignoreSymmetric = false, bool reuse = false)
{
    hkpCollisionDispatcher::Agent3Funcs f = hkpNullAgent3::getFuncs();
    f.m_isPredictive = predictive;
    f.m_ignoreSymmetricVersion = ignoreSymmetric;
    f.m_reusePreviousEntry = reuse;
    return f;
}
} // namespace

// Walks all 32 by 32 type pairs of a fresh dispatcher, in the discrete and the predictive tables.
TEST(Dispatcher, StartsWithTheNullAgentAndTheBridge)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    EXPECT_EQ(d.getNumAgent2Types(), 1);
    EXPECT_EQ(d.getNumAgent3Types(), 2);
    for (int a = 0; a < 32; ++a) {
        for (int b = 0; b < 32; ++b) {
            EXPECT_EQ(d.getAgent2Index(a, b, false), 0);
            EXPECT_EQ(d.getAgent2Index(a, b, true), 0);
            // The condition groups as (a == 0 || b == 0) ? 0 : 1, so the pair (0, 5) expects the
            // null stream record 0 and (3, 5) expects the bridge, record 1.
            const int bridge = a == 0 || b == 0 ? 0 : 1;
            EXPECT_EQ(d.getAgent3Index(a, b, false), bridge);
            EXPECT_EQ(d.getAgent3Index(a, b, true), bridge);
        }
        // A type first counts as itself alone, for example 8 for type 3. The shifted one is
        // unsigned so that type 31 stays well defined.
        EXPECT_EQ(d.getAlternateTypeMask(a), 1u << a);
    }
    // Both default records are marked predictive, which agrees with the loop above finding them in
    // the predictive tables too.
    EXPECT_TRUE(d.getAgent2FuncByIndex(0).m_isPredictive);
    EXPECT_TRUE(d.getAgent3Funcs(1).m_isPredictive);
    // These two pointers are null for the bridge, so code that fetches record 1 has to test them
    // before calling.
    EXPECT_EQ(d.getAgent3Funcs(1).m_cleanupFunc, nullptr);
    EXPECT_EQ(d.getAgent3Funcs(1).m_sepNormalFunc, nullptr);
}

// The sphere pair is registered first and then covered by the wildcard, so its cell must move from
// record 1 to record 2. Nothing protects a specific registration from a later, broader one, which
// makes the order of registration part of the setup.
TEST(Dispatcher, ALaterRegistrationReplacesEveryCellItCovers)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    d.registerCollisionAgent(funcs(createN<1>), HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
    EXPECT_EQ(d.getAgent2Index(HK_SHAPE_SPHERE, HK_SHAPE_SPHERE, false), 1);
    d.registerCollisionAgent(funcs(createN<2>), ANY, ANY);
    for (int a = 0; a < 32; ++a) {
        for (int b = 0; b < 32; ++b) {
            EXPECT_EQ(d.getAgent2Index(a, b, false), a == 0 || b == 0 ? 0 : 2) << a << "," << b;
        }
    }
    // neither is predictive: the predictive table keeps the null agent
    EXPECT_EQ(d.getAgent2Index(HK_SHAPE_SPHERE, HK_SHAPE_SPHERE, true), 0);
}

TEST(Dispatcher, AlternateTypesReachDescendants)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    // The order matters for what is tested: sphere is linked to convex before convex gains the
    // sphere-rep type, so the second call has to update a type that already sits below convex.
    d.registerAlternateShapeType(HK_SHAPE_SPHERE, HK_SHAPE_CONVEX);
    d.registerAlternateShapeType(HK_SHAPE_CONVEX, HK_SHAPE_SPHERE_REP);
    // the descendant sphere takes the sphere-rep bit through convex
    EXPECT_TRUE(d.countsAs(HK_SHAPE_SPHERE, HK_SHAPE_SPHERE_REP));
    EXPECT_TRUE(d.countsAs(HK_SHAPE_SPHERE, HK_SHAPE_CONVEX));
    // The relation runs one way: a sphere counts as convex, but a convex does not count as a
    // sphere.
    EXPECT_FALSE(d.countsAs(HK_SHAPE_CONVEX, HK_SHAPE_SPHERE));
    // registering the same alternate again keeps one inheritance entry
    d.registerAlternateShapeType(HK_SHAPE_SPHERE, HK_SHAPE_CONVEX);
    // Two entries remain after three calls, one per distinct link.
    EXPECT_EQ(d.m_shapeInheritance.getSize(), 2);

    // One registration for convex against convex reaches the four cells listed next, because
    // sphere counts as convex on either side. It is marked predictive, so both agent tables are
    // filled, while the stream table keeps the bridge for these pairs.
    d.registerCollisionAgent(funcs(createN<1>, false, true), HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
    const int cells[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (const auto& c : cells) {
        EXPECT_EQ(d.getAgent2Index(c[0], c[1], false), 1);
        EXPECT_EQ(d.getAgent2Index(c[0], c[1], true), 1);
        EXPECT_EQ(d.getAgent3Index(c[0], c[1], false), hkpCollisionDispatcher::BRIDGE_AGENT3_INDEX);
    }
    // Box was not linked to convex, so its pair with convex is not covered.
    EXPECT_EQ(d.getAgent2Index(HK_SHAPE_BOX, HK_SHAPE_CONVEX, false), 0);
    // an alternate closing a cycle is refused (table filling follows the alternates)
    d.registerAlternateShapeType(HK_SHAPE_SPHERE_REP, HK_SHAPE_SPHERE);
    // A type linked to itself is the shortest cycle. This call and the one before add one report
    // each and leave the inheritance list at two entries.
    d.registerAlternateShapeType(HK_SHAPE_BOX, HK_SHAPE_BOX);
    EXPECT_EQ(tm.errors.reports.size(), 2u);
    EXPECT_EQ(d.m_shapeInheritance.getSize(), 2);
    EXPECT_FALSE(d.countsAs(HK_SHAPE_SPHERE_REP, HK_SHAPE_SPHERE));
}

// Follows how the number of stream records grows: two for a pair of different types, one for a
// pair of equal types, and one for a pair that asks for no swapped version.
TEST(Dispatcher, StreamAgentsGetASwappedHalfOneBelowForDifferentTypes)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    // Records 0 and 1 are taken, so this call uses 2 for the swapped half and 3 for the order as
    // given. It returns the index of the given order, and the swapped half is found at one less.
    const int i = d.registerAgent3(funcs3(true), HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(d.getAgent3Funcs(i).m_symmetric, hkpCollisionDispatcher::IS_SYMMETRIC);
    EXPECT_EQ(d.getAgent3Funcs(i - 1).m_symmetric, hkpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED);
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE, false), i);
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_TRIANGLE, HK_SHAPE_CAPSULE, false), i - 1);
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_TRIANGLE, HK_SHAPE_CAPSULE, true), i - 1);

    // Swapping equal types changes nothing, so a single record is added, here number 4, and the
    // total becomes 5.
    const int same = d.registerAgent3(funcs3(), HK_SHAPE_BOX, HK_SHAPE_BOX);
    EXPECT_EQ(same, i + 1);
    EXPECT_EQ(d.getAgent3Funcs(same).m_symmetric, hkpCollisionDispatcher::IS_NOT_SYMMETRIC);
    EXPECT_EQ(d.getNumAgent3Types(), same + 1);
    // not predictive: the predictive table keeps the bridge
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_BOX, HK_SHAPE_BOX, true), 1);

    // one record for both orders
    const int cyl = d.registerAgent3(funcs3(true, true), HK_SHAPE_CYLINDER, HK_SHAPE_CONVEX);
    // With the reuse flag the call returns the index of the record added just before instead of
    // adding another, so the reversed pair shares it. The flag depends on the previous
    // registration, so no other call may come between the two.
    const int again = d.registerAgent3(funcs3(true, true, true), HK_SHAPE_CONVEX, HK_SHAPE_CYLINDER);
    EXPECT_EQ(cyl, again);
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_CONVEX, HK_SHAPE_CYLINDER, false), cyl);
    // The types differ, yet the record is not marked symmetric, because the flag for ignoring the
    // symmetric version suppressed the swapped half.
    EXPECT_EQ(d.getAgent3Funcs(cyl).m_symmetric, hkpCollisionDispatcher::IS_NOT_SYMMETRIC);
}

// Looks pairs up through collidables, where the result depends on three things: the types of the
// two shapes, the predictive switch in the input, and the flip recorded at registration.
TEST(Dispatcher, LookupsPickTheTableAndTheFlip)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    // The two orders of box and sphere get separate records, and the first alone is marked
    // flipped. That difference is what the bridge lookups below report through their last
    // argument.
    d.registerCollisionAgent(funcs(createN<1>, true, false), HK_SHAPE_BOX, HK_SHAPE_SPHERE);
    d.registerCollisionAgent(funcs(createN<2>, false, false), HK_SHAPE_SPHERE, HK_SHAPE_BOX);
    d.registerCollisionAgent(funcs(createN<3>, false, true), HK_SHAPE_BOX, HK_SHAPE_BOX);
    const int cap = d.registerAgent3(funcs3(), HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE);

    hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
    hkpSphereShape sphere(1.0f);
    // The lookups go by m_type, so plain spheres with an overwritten type can take the place of
    // capsules, triangles and the rest without real geometry.
    hkpSphereShape capsuleLike(1.0f);
    capsuleLike.m_type = HK_SHAPE_CAPSULE;
    hkpSphereShape triangleLike(1.0f);
    triangleLike.m_type = HK_SHAPE_TRIANGLE;
    hkpSphereShape invalid(1.0f);
    invalid.m_type = HK_SHAPE_INVALID;
    hkpSphereShape user2(1.0f);
    user2.m_type = HK_SHAPE_USER2;
    hkpCollidable cBox, cSphere, cCap, cTri, cInvalid, cUser2;
    cBox.m_shape = &box;
    cSphere.m_shape = &sphere;
    cCap.m_shape = &capsuleLike;
    cTri.m_shape = &triangleLike;
    cInvalid.m_shape = &invalid;
    cUser2.m_shape = &user2;

    hkpCollisionAgentInput input;
    input.m_dispatcher = &d;
    // The lookup writes this flag. The next four checks expect true, false, true, false, so a call
    // that left it unchanged would break the sequence.
    bool flipped = true;
    // the bridge: flipped from the discrete agent record
    EXPECT_EQ(d.getAgent3Type(cBox, cSphere, input, flipped), 1);
    EXPECT_TRUE(flipped);
    EXPECT_EQ(d.getAgent3Type(cSphere, cBox, input, flipped), 1);
    EXPECT_FALSE(flipped);
    // a swapped stream half: the reversed pair's record
    EXPECT_EQ(d.getAgent3Type(cTri, cCap, input, flipped), cap);
    EXPECT_TRUE(flipped);
    EXPECT_EQ(d.getAgent3Type(cCap, cTri, input, flipped), cap);
    EXPECT_FALSE(flipped);
    // unregistered: the null agent and the null stream record
    EXPECT_EQ(d.getAgent3Type(cInvalid, cBox, input, flipped), 0);
    EXPECT_FALSE(flipped);
    EXPECT_EQ(d.getAgent3Type(cUser2, cBox, input, flipped), 0);
    // Sphere against sphere has no registration in this dispatcher, although sphere appears in
    // other pairs. The cell still holds record 0, which hands back the shared null agent.
    hkpCollidable cSphere2 = cSphere;
    EXPECT_EQ(d.getNewCollisionAgent(cSphere, cSphere2, input, nullptr), hkpNullAgent::getNullAgent());
    EXPECT_EQ(d.getNewCollisionAgent(cUser2, cBox, input, nullptr), hkpNullAgent::getNullAgent());

    // box-box is predictive, box-sphere is not
    input.m_createPredictiveAgents = 1;
    // Here the table is chosen by the argument, while getNewCollisionAgent takes the choice from
    // the input. The box and sphere record was discrete, so its predictive cell still leads to the
    // null agent.
    EXPECT_EQ(d.getAgent2Func(HK_SHAPE_BOX, HK_SHAPE_BOX, true).m_createFunc, &createN<3>);
    EXPECT_EQ(d.getNewCollisionAgent(cBox, cSphere, input, nullptr), hkpNullAgent::getNullAgent());
    // the flip of a predictive bridge lookup still reads the discrete agent table
    EXPECT_EQ(d.getAgent3Type(cBox, cSphere, input, flipped), 1);
    EXPECT_TRUE(flipped);
}

// Fills both record tables to their limits and checks that a further registration changes neither
// the count nor the cells, and leaves one report.
TEST(Dispatcher, RefusesRegistrationsBeyondItsTables)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    // The count starts at 1 because the null agent holds record 0, so 63 registrations reach 64.
    // Registering the same pair again uses a new record each time; the replaced one is not
    // reclaimed.
    for (int i = 1; i < 64; ++i) {
        d.registerCollisionAgent(funcs(createN<1>), HK_SHAPE_BOX, HK_SHAPE_BOX);
    }
    EXPECT_EQ(d.getNumAgent2Types(), 64);
    EXPECT_TRUE(tm.errors.reports.empty());
    d.registerCollisionAgent(funcs(createN<2>), HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
    EXPECT_EQ(d.getNumAgent2Types(), 64);
    EXPECT_EQ(d.getAgent2Index(HK_SHAPE_SPHERE, HK_SHAPE_SPHERE, false), 0);
    ASSERT_EQ(tm.errors.reports.size(), 1u);
    EXPECT_NE(tm.errors.reports[0].find("64 agent records"), std::string::npos);
    EXPECT_EQ(tm.errors.kinds[0], hkError::MESSAGE_ERROR);

    // The null record and the bridge take two of the 16 places. Equal types need one record per
    // call, so 14 calls return the indices 2 to 15.
    for (int i = 2; i < 16; ++i) {
        EXPECT_EQ(d.registerAgent3(funcs3(), HK_SHAPE_BOX, HK_SHAPE_BOX), i);
    }
    // A refused stream registration returns -1, so callers must check the index before using it.
    // The sphere pair stays on the bridge.
    EXPECT_EQ(d.registerAgent3(funcs3(), HK_SHAPE_SPHERE, HK_SHAPE_SPHERE), -1);
    EXPECT_EQ(d.getNumAgent3Types(), 16);
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_SPHERE, false), 1);
    ASSERT_EQ(tm.errors.reports.size(), 2u);
    EXPECT_NE(tm.errors.reports[1].find("16 stream agent records"), std::string::npos);

    hkpCollisionDispatcher e;
    e.registerCollisionAgent(funcs(createN<1>), HK_SHAPE_USER2, HK_SHAPE_BOX);
    // Type 40 lies outside the 32 types of the tables. This call and its two neighbours are
    // refused with one report each, which raises the count from 2 to 5; the scope collects reports
    // from both dispatchers.
    EXPECT_EQ(e.registerAgent3(funcs3(), HK_SHAPE_BOX, 40), -1);
    e.registerAlternateShapeType(HK_SHAPE_USER2, HK_SHAPE_CONVEX);
    EXPECT_EQ(e.getNumAgent2Types(), 1);
    EXPECT_EQ(e.getNumAgent3Types(), 2);
    EXPECT_EQ(tm.errors.reports.size(), 5u);
}

// Follows reference counts to show that the factory table holds one reference per cell, taken when
// a factory enters a cell and released when it is replaced or the dispatcher is destroyed.
TEST(Dispatcher, FactoriesAreReferenceCounted)
{
    collide_test::ThreadMemoryScope tm;
    struct Factory : hkpContactMgrFactory {
        hkpContactMgr* createContactMgr(const hkpCollidable&, const hkpCollidable&,
                                        const hkpCollisionAgentInput&) override
        {
            return nullptr;
        }
    };
    // Creation leaves one reference with the test, which is the 1 in the sums below.
    Factory* def = hkCreateObject<Factory>();
    Factory* other = hkCreateObject<Factory>();
    {
        // The default factory fills all 64 cells, giving 64 references on top of the one from
        // creation.
        hkpCollisionDispatcher d(hkpNullAgent::createNullAgent, def);
        EXPECT_EQ(def->getReferenceCount(), 65);
        // Group 2 against all covers a row and a column of an 8 by 8 table: 8 + 8 - 1 = 15 cells,
        // with the shared cell counted once. The default factory gives up the same 15, going from
        // 65 to 50.
        d.registerContactMgrFactoryWithAll(other, 2);
        EXPECT_EQ(other->getReferenceCount(), 1 + 15);
        EXPECT_EQ(def->getReferenceCount(), 65 - 15);
        EXPECT_EQ(d.getContactMgrFactory(2, 5), other);
        EXPECT_EQ(d.getContactMgrFactory(5, 2), other);
        // Replacing the single cell (2, 2) releases one reference of the other factory, taking it
        // from 16 to 15.
        d.registerContactMgrFactory(def, 2, 2);
        EXPECT_EQ(d.getContactMgrFactory(2, 2), def);
        EXPECT_EQ(other->getReferenceCount(), 15);
    }
    // The dispatcher was destroyed at the end of the block and let go of its cells, so what
    // remains is the reference from creation, which the test drops itself.
    EXPECT_EQ(def->getReferenceCount(), 1);
    EXPECT_EQ(other->getReferenceCount(), 1);
    def->removeReference();
    other->removeReference();
}

// Checks the quality rows derived from one set of world settings, then the table that picks a row
// for a pair of quality types.
TEST(Dispatcher, QualityLevelsAndTable)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    hkpCollisionDispatcherInitInfo in;
    in.m_gravityLength = 10.0f;
    in.m_collisionTolerance = 0.1f;
    in.m_minDeltaTime = 0.1f;
    in.m_maxLinearVelocity = 50.0f;
    in.m_wantContinuousCollisionDetection = 1;
    in.m_enableNegativeManifoldTims = 1;
    in.m_enableNegativeToleranceToCreateNon4dContacts = 1;
    in.m_enableToiWeldRejection = 1;
    d.initCollisionQualityInfo(in);
    // The distance fallen from rest in one step, half of gravity times the step squared: 0.5 * 10
    // * 0.01 = 0.05. Row 1 uses it as -0.05 for new points and -0.1 for refresh only.
    const float g = 0.5f * 10.0f * 0.1f * 0.1f;

    const hkpCollisionQualityInfo& r0 = *d.getCollisionQualityInfo(0);
    EXPECT_EQ(r0.m_useContinuousPhysics, 0);
    EXPECT_EQ(r0.m_dropContactsDistance, 0.0f);
    const hkpCollisionQualityInfo& r1 = *d.getCollisionQualityInfo(1);
    EXPECT_EQ(r1.m_dropContactsDistance, 0.1f);
    EXPECT_EQ(r1.m_newPointDistanceFourVertex, 0.1f);
    EXPECT_FLOAT_EQ(r1.m_newPointDistance, -g);
    EXPECT_FLOAT_EQ(r1.m_refreshOnlyDistance, -2 * g);
    EXPECT_EQ(r1.m_useContinuousPhysics, 0);
    EXPECT_EQ(r1.m_toiDistanceFactor, -5e19f);
    EXPECT_EQ(r1.m_toiAccuracyFactor, 5e18f);
    EXPECT_EQ(r1.m_constraintViolationLimit, hkMath::HK_REAL_MAX);
    EXPECT_EQ(r1.m_constraintPriority, 1);
    EXPECT_EQ(r1.m_enableToiWeldRejection, 1);

    // Expected values for the continuous rows. Up to rounding, target is half of distance,
    // violation is extra with its sign turned, and targetExtra is 0.7 times extra; level 2 gives
    // -0.3, 0.2 and -0.14. The divisor 50 matches the maximum linear velocity set above.
    struct Row {
        int level;
        float distance, extra, target, targetExtra, accuracy, violation, timeC;
        int priority;
    } rows[] = {
        {2, -0.6f, -0.2f, -0.3f, -0.14f, 0.042f, 0.2f, 0.4f / 50, 2},
        {3, -0.5f, -0.1666667f, -0.25f, -0.1166667f, 0.035f, 0.1666667f, 0.1666667f / 50, 3},
        {4, -0.4f, -0.0315789f, -0.2f, -0.0221053f, 0.0066316f, 0.0315789f, 0.0315789f / 50, 4},
        {5, -0.4f, -0.0315789f, -0.2f, -0.0221053f, 0.0066316f, 0.0315789f, 0.0315789f / 50, 4},
    };
    for (const Row& r : rows) {
        // Adds the level to a failure message, since the checks below are shared by four rows.
        SCOPED_TRACE(r.level);
        const hkpCollisionQualityInfo& q = *d.getCollisionQualityInfo(r.level);
        // These comparisons are exact, not within a tolerance, so rearranging the arithmetic
        // behind a value can fail here even if the formula is equal on paper.
        EXPECT_EQ(q.m_toiDistanceFactor, r.distance);
        EXPECT_EQ(q.m_toiExtraDistanceFactor, r.extra);
        EXPECT_EQ(q.m_toiTargetFactor, r.target);
        EXPECT_EQ(q.m_toiTargetExtraFactor, r.targetExtra);
        EXPECT_EQ(q.m_toiAccuracyFactor, r.accuracy);
        EXPECT_EQ(q.m_constraintViolationLimit, r.violation);
        EXPECT_EQ(q.m_timeFactorC, r.timeC);
        EXPECT_EQ(q.m_constraintPriority, r.priority);
        EXPECT_EQ(q.m_timeFactorA, 5.0f / 50);
        EXPECT_EQ(q.m_timeFactorB, 0.005f / 50);
        EXPECT_EQ(q.m_useContinuousPhysics, 1);
    }
    EXPECT_FLOAT_EQ(d.getCollisionQualityInfo(2)->m_newPointDistance, -g);
    EXPECT_EQ(d.getCollisionQualityInfo(4)->m_dropContactsDistance, 0.1f);
    EXPECT_EQ(d.getCollisionQualityInfo(5)->m_newPointDistance, 0.1f);
    EXPECT_EQ(d.getCollisionQualityInfo(5)->m_refreshOnlyDistance, 0.1f);
    // Row 6 stays discrete even though continuous detection was requested.
    const hkpCollisionQualityInfo& r6 = *d.getCollisionQualityInfo(6);
    EXPECT_EQ(r6.m_useContinuousPhysics, 0);
    EXPECT_EQ(r6.m_newPointDistance, 0.1f);
    EXPECT_EQ(r6.m_refreshOnlyDistance, 0.1f);
    EXPECT_EQ(r6.m_toiDistanceFactor, -5e19f);

    // The values are row numbers from 0 to 5. The table is symmetric, so the order of the two
    // bodies does not matter: (1, 8) and (8, 1) both give row 5. A change to one cell needs the
    // same change in its mirror cell.
    static const uint8_t table[10][10] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 3, 4, 3, 1, 5, 2}, {1, 0, 0, 1, 2, 2, 2, 1, 2, 2},
        {1, 1, 1, 1, 1, 1, 2, 1, 1, 1}, {1, 3, 2, 1, 1, 2, 2, 1, 2, 2}, {1, 4, 2, 1, 2, 2, 2, 1, 2, 2},
        {1, 3, 2, 2, 2, 2, 2, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 5, 2, 1, 2, 2, 2, 1, 2, 2},
        {1, 2, 2, 1, 2, 2, 2, 1, 2, 2},
    };
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            EXPECT_EQ(d.getCollisionQualityIndex(a, b), table[a][b]) << a << "," << b;
        }
    }

    // without continuous detection rows 2 to 4 stay copies of row 1 (row 4 drops at tol)
    hkpCollisionDispatcher e;
    // Keeps the other settings and clears this switch alone. A second dispatcher is used so that
    // no row computed for the first can carry over.
    in.m_wantContinuousCollisionDetection = 0;
    e.initCollisionQualityInfo(in);
    for (int level = 2; level <= 5; ++level) {
        EXPECT_EQ(e.getCollisionQualityInfo(level)->m_useContinuousPhysics, 0);
        EXPECT_EQ(e.getCollisionQualityInfo(level)->m_toiDistanceFactor, -5e19f);
    }
}

// Calls the create functions of stream records 1 and 0 directly on a raw entry, to check what they
// write and how far they advance.
TEST(Dispatcher, BridgeEntriesHoldTheObjectAgent)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    // Static, so that the local struct's function can name it, which it could not do with an
    // automatic variable.
    static SpherePlaneAgent agent;
    struct Create {
        static hkpCollisionAgent* make(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                       hkpContactMgr*)
        {
            return &agent;
        }
    };
    d.registerCollisionAgent(funcs(Create::make), HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
    hkpSphereShape sphere(1.0f);
    hkTransform t = translation(0, 0, 0);
    hkpCollidable a, b;
    a.m_shape = b.m_shape = &sphere;
    a.m_motion = b.m_motion = &t;
    hkpProcessCollisionInput input;
    input.m_dispatcher = &d;
    ScriptedContactMgr mgr;
    hkpAgent3Input in;
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    in.m_input = &input;
    in.m_contactMgr = &mgr;
    // Room for 16 bytes of header, the 16 bytes the bridge uses after it, and 16 more. The
    // alignment is needed because the start of the buffer is used as an entry header.
    alignas(16) unsigned char entry[48] = {};
    auto* header = reinterpret_cast<hkpAgentEntry*>(entry);
    // A known command is set first, so that the change made by the create function can be seen.
    header->m_streamCommand = COMMAND_AGENT;
    const hkpCollisionDispatcher::Agent3Funcs& bridge = d.getAgent3Funcs(1);
    void* end = bridge.m_createFunc(in, header, entry + 16);
    // The create function returns the end of its data: it was given offset 16 and answers 32,
    // where a following entry could begin.
    EXPECT_EQ(end, entry + 32);
    EXPECT_EQ(header->m_streamCommand, COMMAND_BRIDGE);
    EXPECT_EQ(header->m_numContactPoints, 255);
    hkpCollisionAgent* stored;
    // Copies the pointer out of the byte buffer rather than reading the bytes as a pointer object.
    std::memcpy(&stored, entry + 16, sizeof(stored));
    EXPECT_EQ(stored, &agent);

    // the null stream type disables its entry
    header->m_streamCommand = COMMAND_AGENT;
    // The null record stores no data, so it returns the address it was given.
    EXPECT_EQ(d.getAgent3Funcs(0).m_createFunc(in, header, entry + 16), entry + 16);
    EXPECT_EQ(header->m_streamCommand, COMMAND_DISABLED);
}
