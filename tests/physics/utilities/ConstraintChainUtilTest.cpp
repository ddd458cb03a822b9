/*
 * Builds rows of rigid bodies joined by hinges and checks the utilities that search, chain, copy,
 * snap and map those constraints. A test makes its own ChainBodies, asks it for constraints
 * between numbered bodies, hands them to a utility in a chosen order and reads back entities,
 * pivots, motors or reported error ids. The fixture keeps one reference to each constraint it
 * makes, while chains, copies and mappers that a test receives are released by that test. No world
 * is stepped, so a body moves only when a test or the snapping call places it.
 */
#include <gtest/gtest.h>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/utilities/constraint/hkpConstraintChainUtil.h"
#include "physics/utilities/constraint/hkpConstraintUtils.h"
#include "physics/utilities/constraint/hkpPoweredChainMapper.h"

namespace {

using dynamics_test::Env;

// Bodies in a row along x, one metre apart, not in any world.
struct ChainBodies {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    hkpRigidBody* bodies[6];
    hkpPositionConstraintMotor* motor = hkCreateObject<hkpPositionConstraintMotor>();
    // Holds the creation reference of each constraint made below; the lists in the tests are plain
    // pointers and add none.
    hkArray<hkpConstraintInstance*> owned;
    ChainBodies()
    {
        for (int i = 0; i < 6; ++i) {
            hkpRigidBodyCinfo info;
            info.m_shape = shape;
            info.m_position.set(float(i), 0, 0);
            info.m_mass = 1.0f;
            bodies[i] = hkCreateObject<hkpRigidBody>(info);
        }
    }
    ~ChainBodies()
    {
        for (int i = 0; i < owned.getSize(); ++i) {
            owned[i]->removeReference();
        }
        for (hkpRigidBody* b : bodies) {
            b->removeReference();
        }
        motor->removeReference();
        shape->removeReference();
    }
    // A limited hinge with the motor between bodies a and b, pivot between them.
    hkpConstraintInstance* limitedHinge(int a, int b)
    {
        hkpLimitedHingeConstraintData* d = hkCreateObject<hkpLimitedHingeConstraintData>();
        // The pivot is the midpoint of the two x positions: for (2, 1) it is 1.5, which is -0.5
        // seen from body 2 and +0.5 from body 1. Swapping a and b therefore changes entity A and
        // the sign of its pivot, not the joint's place.
        d->setInWorldSpace(bodies[a]->getTransform(), bodies[b]->getTransform(),
                           hkVector4(0.5f * float(a + b), 0, 0), hkVector4(0, 0, 1));
        d->setMotor(motor);
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(bodies[a], bodies[b], d);
        // The instance keeps its own reference to the data, so dropping the creation reference
        // leaves the data alive for as long as the constraint.
        d->removeReference();
        owned.pushBack(c);
        return c;
    }
    hkpConstraintInstance* hinge(int a, int b)
    {
        hkpHingeConstraintData* d = hkCreateObject<hkpHingeConstraintData>();
        d->setInWorldSpace(bodies[a]->getTransform(), bodies[b]->getTransform(),
                           hkVector4(0.5f * float(a + b), 0, 0), hkVector4(0, 0, 1));
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(bodies[a], bodies[b], d);
        d->removeReference();
        owned.pushBack(c);
        return c;
    }
};

TEST(ConstraintChainUtil, FindPathLinksBodiesThroughTheirConstraints)
{
    ChainBodies f;
    hkArray<hkpConstraintInstance*> list;
    list.pushBack(f.limitedHinge(0, 1));
    // Going from 3 to 0, this link is crossed from A to B and the two others from B to A, so the
    // search has to work in either direction.
    list.pushBack(f.limitedHinge(2, 1));
    list.pushBack(f.limitedHinge(2, 3));
    list.pushBack(f.limitedHinge(4, 5));
    hkArray<hkpEntity*> entities;
    hkArray<hkpConstraintInstance*> path;
    ASSERT_EQ(hkpConstraintChainUtil::findPath(list, f.bodies[0], f.bodies[1], entities, path), HK_SUCCESS);
    ASSERT_EQ(entities.getSize(), 2);
    ASSERT_EQ(path.getSize(), 1);
    EXPECT_EQ(path[0], list[0]);

    // The arrays still hold the result of the first search; four entities, not six, show that
    // findPath starts them afresh.
    ASSERT_EQ(hkpConstraintChainUtil::findPath(list, f.bodies[3], f.bodies[0], entities, path), HK_SUCCESS);
    ASSERT_EQ(entities.getSize(), 4);
    EXPECT_EQ(entities[0], f.bodies[3]);
    EXPECT_EQ(entities[1], f.bodies[2]);
    EXPECT_EQ(entities[3], f.bodies[0]);
    ASSERT_EQ(path.getSize(), 3);
    EXPECT_EQ(path[0], list[2]);
    EXPECT_EQ(path[2], list[0]);

    // Body 5 is joined to body 4 alone, so nothing links it to body 0. A path from a body to
    // itself is refused as well.
    EXPECT_EQ(hkpConstraintChainUtil::findPath(list, f.bodies[0], f.bodies[5], entities, path), HK_FAILURE);
    EXPECT_EQ(hkpConstraintChainUtil::findPath(list, f.bodies[0], f.bodies[0], entities, path), HK_FAILURE);
    EXPECT_TRUE(f.env.errors.has(0xabba3bb3));
}

TEST(ConstraintChainUtil, APlainHingeHasNoMotorsSoNoPoweredChain)
{
    ChainBodies f;
    hkArray<hkpConstraintInstance*> list;
    list.pushBack(f.hinge(0, 1));
    EXPECT_EQ(hkpConstraintChainUtil::makePoweredChain(list, false), nullptr);
    ASSERT_EQ(f.env.errors.reports.size(), 2u);
    EXPECT_EQ(f.env.errors.reports[0].id, int(0xabbae233));
    EXPECT_EQ(f.env.errors.reports[0].kind, hkError::MESSAGE_WARNING);
    EXPECT_EQ(f.env.errors.reports[1].id, int(0xabba88d3));
    EXPECT_EQ(f.env.errors.reports[1].text, "No motors extracted from the original constraint.");
    // The bodies lost no references to the failed chain.
    EXPECT_EQ(f.bodies[0]->getReferenceCount(), 2);
}

TEST(ConstraintChainUtil, PoweredChainFollowsTheConstraintOrder)
{
    ChainBodies f;
    hkArray<hkpConstraintInstance*> list;
    list.pushBack(f.limitedHinge(0, 1));
    list.pushBack(f.limitedHinge(2, 1)); // reversed: its pivots are swapped
    list.pushBack(f.limitedHinge(2, 3));
    hkpConstraintChainInstance* chain = hkpConstraintChainUtil::makePoweredChain(list, true);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->m_chainedEntities.getSize(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chain->m_chainedEntities[i], f.bodies[i]) << i;
    }
    hkpPoweredChainData* data = static_cast<hkpPoweredChainData*>(chain->getData());
    ASSERT_EQ(data->m_infos.getSize(), 3);
    // Link 0 comes from (0, 1), whose A body is the earlier one in the chain, and has the flag
    // set; link 1 comes from (2, 1), whose A body is the later one, and has it clear.
    EXPECT_TRUE(data->m_infos[0].m_switchBodies);
    EXPECT_FALSE(data->m_infos[1].m_switchBodies);
    // Pivot in the chain's previous body (body 1) at +0.5, in the next body (2) at −0.5.
    EXPECT_NEAR(data->m_infos[1].m_pivotInA(0), 0.5f, 1e-5f);
    EXPECT_NEAR(data->m_infos[1].m_pivotInB(0), -0.5f, 1e-5f);
    // Cloned motors: not the original.
    EXPECT_NE(data->m_infos[0].m_motors[0], f.motor);
    EXPECT_NE(data->m_infos[0].m_motors[0], nullptr);
    chain->removeReference();
}

TEST(ConstraintUtils, CopiesPivotsAndSnapping)
{
    ChainBodies f;
    hkpConstraintInstance* lh = f.limitedHinge(0, 1);
    lh->m_name = "elbow";
    hkVector4 pa;
    hkVector4 pb;
    ASSERT_EQ(hkpConstraintUtils::getPivotsInBodySpace(lh, pa, pb), HK_SUCCESS);
    EXPECT_NEAR(pa(0), 0.5f, 1e-5f);
    EXPECT_NEAR(pb(0), -0.5f, 1e-5f);

    hkpConstraintInstance* powered = hkpConstraintUtils::makePoweredCopy(lh, f.motor, true);
    ASSERT_NE(powered, nullptr);
    EXPECT_STREQ(powered->m_name, "elbow");
    EXPECT_EQ(powered->getEntityA(), f.bodies[0]);
    const auto* pd = static_cast<const hkpLimitedHingeConstraintData*>(powered->getData());
    EXPECT_EQ(pd->getMotor(), f.motor);
    EXPECT_EQ(pd->m_atoms.m_angMotor.m_isEnabled, 1);
    EXPECT_EQ(powered->getData()->getReferenceCount(), 1);
    powered->removeReference();

    EXPECT_EQ(hkpConstraintUtils::makePoweredCopy(f.hinge(2, 3), f.motor, true), nullptr);
    EXPECT_TRUE(f.env.errors.has(0xabba1b34));

    hkpConstraintInstance* limits = hkpConstraintUtils::makeLimitsCopy(lh);
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getData()->getType(), hkpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS);
    const int before = limits->getReferenceCount();
    // A constraint that is already a limits constraint is returned itself with one more reference,
    // so the two releases below balance two separate references to one object.
    hkpConstraintInstance* same = hkpConstraintUtils::makeLimitsCopy(limits);
    EXPECT_EQ(same, limits);
    EXPECT_EQ(limits->getReferenceCount(), before + 1);
    same->removeReference();
    limits->removeReference();

    // Pivots agree: nothing moves. Then the child drifts off and is put back.
    EXPECT_FALSE(hkpConstraintUtils::snapChildToPivot(lh, 0.01f, 0.0f));
    f.bodies[0]->setPosition(hkVector4(-1, 0, 0));
    f.bodies[1]->setLinearVelocity(hkVector4(0, 3, 0));
    EXPECT_TRUE(hkpConstraintUtils::snapChildToPivot(lh, 0.01f, 0.0f));
    // Body 1 is at 1 with its pivot at -0.5, so the joint is at 0.5. The child's origin is put on
    // that point, not back at its starting x of 0, and it takes over the parent's velocity of 3
    // along y.
    EXPECT_NEAR(f.bodies[0]->getPosition()(0), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(f.bodies[0]->getLinearVelocity()(1), 3.0f);
    EXPECT_TRUE(f.env.errors.has(0xabba5dff)); // the child's pivot is not at its origin
}

TEST(ConstraintChainUtil, BallSocketChainGrowsAtEitherEnd)
{
    ChainBodies f;
    hkpBallSocketChainData* data = hkCreateObject<hkpBallSocketChainData>();
    hkpConstraintChainInstance* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    // The chain grows from [1, 2] to [1, 2, 3] and then, at the front, to [0, 1, 2, 3]. Constraint
    // (4, 5) shares no body with either end and is refused, leaving the chain as it was.
    ASSERT_EQ(hkpConstraintChainUtil::appendToBallSocketChain(f.limitedHinge(1, 2), chain, data), HK_SUCCESS);
    ASSERT_EQ(hkpConstraintChainUtil::appendToBallSocketChain(f.limitedHinge(3, 2), chain, data), HK_SUCCESS);
    ASSERT_EQ(hkpConstraintChainUtil::appendToBallSocketChain(f.limitedHinge(0, 1), chain, data), HK_SUCCESS);
    EXPECT_EQ(hkpConstraintChainUtil::appendToBallSocketChain(f.limitedHinge(4, 5), chain, data), HK_FAILURE);
    ASSERT_EQ(chain->m_chainedEntities.getSize(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chain->m_chainedEntities[i], f.bodies[i]) << i;
    }
    ASSERT_EQ(data->m_infos.getSize(), 3);
    EXPECT_NEAR(data->m_infos[0].m_pivotInA(0), 0.5f, 1e-5f);
    // Made from (3, 2), whose own A pivot is -0.5; the chain stores the link with body 2 as A,
    // hence +0.5.
    EXPECT_NEAR(data->m_infos[2].m_pivotInA(0), 0.5f, 1e-5f);
    // The pivot is given in world space: 3.5 less body 4's x of 4 gives -0.5 in the new body.
    hkpConstraintChainUtil::addBodyToBallSocketChain(chain, f.bodies[4], hkVector4(3.5f, 0, 0));
    EXPECT_EQ(data->m_infos.getSize(), 4);
    EXPECT_NEAR(data->m_infos[3].m_pivotInB(0), -0.5f, 1e-5f);
    chain->removeReference();
    data->removeReference();
}

TEST(PoweredChainMapper, SharedLinksReachEveryChainAndUnusedOnesAreReturned)
{
    ChainBodies f;
    hkArray<hkpConstraintInstance*> list;
    list.pushBack(f.limitedHinge(0, 1)); // shared by both paths
    list.pushBack(f.limitedHinge(1, 2));
    list.pushBack(f.limitedHinge(1, 3));
    list.pushBack(f.limitedHinge(4, 5)); // unused
    hkArray<hkpPoweredChainMapper::ChainEndpoints> pairs;
    // Both paths leave body 0 through the link to body 1 and part there, so that link gets two
    // targets and the links to 2 and 3 one each.
    pairs.pushBack({f.bodies[0], f.bodies[2]});
    pairs.pushBack({f.bodies[0], f.bodies[3]});
    hkArray<hkpConstraintInstance*> unused;
    hkpPoweredChainMapper::Config config;
    config.m_cloneMotors = true;
    hkpPoweredChainMapper* m = hkpPoweredChainMapper::buildChainMapper(config, list, pairs, &unused);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_chains.getSize(), 2);
    EXPECT_EQ(m->m_links[0].m_numTargets, 2);
    EXPECT_EQ(m->m_links[1].m_numTargets, 1);
    EXPECT_EQ(m->m_links[3].m_numTargets, 0);
    EXPECT_EQ(m->m_links[0].m_limitConstraint, nullptr);
    ASSERT_EQ(unused.getSize(), 1);
    EXPECT_EQ(unused[0], list[3]);

    hkpPositionConstraintMotor* fresh = hkCreateObject<hkpPositionConstraintMotor>();
    m->setMotors(0, 1, fresh);
    // One reference is the test's and one comes from each of the two chains that share link 0.
    EXPECT_EQ(fresh->getReferenceCount(), 3);
    hkArray<hkpConstraintMotor*> got;
    m->getMotors(0, 1, got);
    ASSERT_EQ(got.getSize(), 2);
    EXPECT_EQ(got[0], fresh);
    // The limits are divided among the link's targets: -100 / 2 = -50 and 60 / 2 = 30, so the two
    // chains together stay within the requested force.
    m->setForceLimits(0, 1, -100.0f, 60.0f);
    EXPECT_FLOAT_EQ(fresh->m_minForce, -50.0f);
    EXPECT_FLOAT_EQ(fresh->m_maxForce, 30.0f);
    const hkQuaternion target(0, 0, 0.6f, 0.8f);
    m->setTargetOrientation(0, target);
    const hkpPoweredChainMapperTarget& t = m->m_targets[m->m_links[0].m_firstTargetIdx + 1];
    EXPECT_FLOAT_EQ(t.m_chain->m_infos[t.m_infoIndex].m_aTc(2), 0.6f);
    m->removeReference();
    EXPECT_EQ(fresh->getReferenceCount(), 1);
    fresh->removeReference();

    // No path between a pair: no mapper.
    pairs.pushBack({f.bodies[0], f.bodies[5]});
    // One unreachable pair fails the whole build although the other two pairs have paths. The list
    // of unused constraints is optional and may be null.
    EXPECT_EQ(hkpPoweredChainMapper::buildChainMapper(config, list, pairs, nullptr), nullptr);
    EXPECT_TRUE(f.env.errors.has(0xabbaaa88));
    config.m_createLimitConstraints = true;
    pairs.popBack();
    hkpPoweredChainMapper* limited = hkpPoweredChainMapper::buildChainMapper(config, list, pairs, nullptr);
    ASSERT_NE(limited, nullptr);
    ASSERT_NE(limited->m_links[0].m_limitConstraint, nullptr);
    EXPECT_EQ(limited->m_links[3].m_limitConstraint, nullptr);
    limited->removeReference();
}

} // namespace
