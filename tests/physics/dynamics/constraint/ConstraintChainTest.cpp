// Constraint chains: the size accounts of each chain kind, the instance's body bookkeeping, and
// chains of bodies hanging from a fixed body through real world steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

using namespace dynamics_test;

namespace {

// Error id reported when a chain is turned down; the tests look it up in env.errors, where it must
// show up for a mismatched chain and stay away where the chain has to be solved.
constexpr int kChainRefused = 0x3b2c1a31;

// Converts a point from the body's own space with the body's current transform, so the result goes
// stale as soon as the world steps and has to be computed again.
hkVector4 worldPoint(const hkpRigidBody* b, const hkVector4& local)
{
    hkVector4 p;
    p.setTransformedPos(b->getTransform(), local);
    return p;
}

float pointDistance(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(a, b);
    return d.length3();
}

// The caller receives the creating reference and has to release it. All pivots are zero because
// the callers check sizes, references and body lists, not positions.
template <class Data>
Data* chainData(int links)
{
    auto* d = hkCreateObject<Data>();
    for (int i = 0; i < links; ++i) {
        // The spring kind's addLink also takes a length, so the branch has to be picked at compile
        // time; with a plain if, both calls would have to compile for each Data.
        if constexpr (std::is_same_v<Data, hkpStiffSpringChainData>) {
            d->addLink(hkVector4(0, 0, 0), hkVector4(0, 0, 0), 1.0f);
        } else {
            d->addLink(hkVector4(0, 0, 0), hkVector4(0, 0, 0));
        }
    }
    return d;
}

// The field order matters: the test table and sizesOf both fill this struct by position.
struct Sizes {
    int schema, results, temps, runtimeResults, runtimeBytes;
};

// Measures a data object that belongs to no instance and no world, so the sizes follow from the
// links alone. The checks are EXPECT ones because the ASSERT macros return without a value and
// cannot be used in a function that returns something.
template <class Data>
Sizes sizesOf(int links)
{
    Data* d = chainData<Data>(links);
    hkpConstraintData::ConstraintInfo info;
    d->getConstraintInfo(info);
    hkpConstraintData::RuntimeInfo rt;
    d->getRuntimeInfo(true, rt);
    hkpConstraintData::RuntimeInfo none;
    // For both kinds measured here the external runtime is optional and drops to 0 bytes when not
    // wanted; powered chains behave differently, see the PoweredChains tests.
    d->getRuntimeInfo(false, none);
    EXPECT_EQ(none.m_sizeOfExternalRuntime, 0);
    EXPECT_EQ(info.m_maxSizeOfSchema, 0);
    EXPECT_EQ(info.m_atoms, &d->m_atoms);
    EXPECT_EQ(d->m_atoms.m_constraintData, d);
    EXPECT_EQ(d->getNumConstraintInfos(), links);
    // The numbers are copied out before the data is released, because info.m_atoms points into
    // that object.
    const Sizes s{info.m_sizeOfSchemas, info.m_numSolverResults, info.m_numSolverElemTemps, rt.m_numSolverResults,
                  rt.m_sizeOfExternalRuntime};
    d->removeReference();
    return s;
}

}  // namespace

TEST(ConstraintChains, SizeAccountsFollowTheLinkCount)
{
    Env env;
    struct Case {
        const char* kind;
        int links;
        Sizes expected;
    };
    // Spring schemas take 80 bytes a link plus 64: 5 * 80 + 64 = 464. Ball socket schemas are not
    // strictly linear: links 1 to 4 add 928 bytes, links 4 to 7 only 912. Results are one per
    // spring link and three per ball socket link, and the runtime is 8 bytes per result, so 7 ball
    // sockets give 21 results and 168 bytes.
    const Case cases[] = {
        {"stiff spring", 1, {144, 1, 1, 1, 8}},
        {"stiff spring", 5, {464, 5, 5, 5, 40}},
        {"ball socket", 1, {368, 3, 3, 3, 24}},
        {"ball socket", 4, {1296, 12, 12, 12, 96}},
        {"ball socket", 7, {2208, 21, 21, 21, 168}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.links));
        // Only the first letter of the name picks the type: 's' means springs, anything else ball
        // sockets. A new kind in the table needs its own case here.
        const Sizes s = c.kind[0] == 's' ? sizesOf<hkpStiffSpringChainData>(c.links)
                                         : sizesOf<hkpBallSocketChainData>(c.links);
        EXPECT_EQ(s.schema, c.expected.schema);
        EXPECT_EQ(s.results, c.expected.results);
        EXPECT_EQ(s.temps, c.expected.temps);
        EXPECT_EQ(s.runtimeResults, c.expected.runtimeResults);
        EXPECT_EQ(s.runtimeBytes, c.expected.runtimeBytes);
    }
}

TEST(ConstraintChains, DefaultsAndKinds)
{
    Env env;
    auto* s = hkCreateObject<hkpStiffSpringChainData>();
    auto* b = hkCreateObject<hkpBallSocketChainData>();
    EXPECT_EQ(s->getType(), hkpConstraintData::CONSTRAINT_TYPE_STIFF_SPRING_CHAIN);
    EXPECT_EQ(b->getType(), hkpConstraintData::CONSTRAINT_TYPE_BALL_SOCKET_CHAIN);
    EXPECT_FLOAT_EQ(s->m_tau, 0.6f);
    EXPECT_FLOAT_EQ(s->m_damping, 1.0f);
    EXPECT_FLOAT_EQ(s->m_cfm, 1.1920929e-8f);
    EXPECT_FLOAT_EQ(b->m_maxErrorDistance, 0.1f);
    EXPECT_EQ(s->m_infos.getSize(), 0);
    EXPECT_EQ(b->m_atoms.m_type, hkpConstraintAtom::TYPE_BRIDGE);
    s->removeReference();
    b->removeReference();
}

TEST(ConstraintChains, AddingThreeEntitiesFillsThePairWithTheFirstTwo)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    hkpRigidBody* bodies[3];
    for (auto& body : bodies) {
        body = makeBody(shape, hkpMotion::MOTION_DYNAMIC);
    }
    auto* data = chainData<hkpBallSocketChainData>(2);
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    // One reference from creation and one held by the instance.
    EXPECT_EQ(data->getReferenceCount(), 2);
    for (auto* body : bodies) {
        chain->addEntity(body);
    }
    EXPECT_EQ(chain->getType(), hkpConstraintInstance::TYPE_CHAIN);
    EXPECT_EQ(chain->getEntityA(), bodies[0]);
    EXPECT_EQ(chain->getEntityB(), bodies[1]);
    ASSERT_EQ(chain->m_chainedEntities.getSize(), 3);
    // The pair holds references of its own.
    EXPECT_EQ(bodies[0]->getReferenceCount(), 3);
    // Three references each: one from creation, one from the chain's entity list, one from the A/B
    // pair. The third body is in the list only and stays at two.
    EXPECT_EQ(bodies[1]->getReferenceCount(), 3);
    EXPECT_EQ(bodies[2]->getReferenceCount(), 2);

    // The action has to report the whole chain in order, not just the A/B pair, so that the third
    // body is known to it as well.
    hkArray<hkpEntity*> listed;
    chain->getAction()->collectEntities(listed);
    ASSERT_EQ(listed.getSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i], bodies[i]);
    }
    EXPECT_EQ(chain->getAction()->m_constraintInstance, chain);

    // A clone shares the data and chains the new bodies in order; a wrong body count is refused.
    chain->m_priority = hkpConstraintInstance::PRIORITY_TOI;
    // Handing the bodies over in reverse makes a copy that merely kept the source's bodies stand
    // out: the pair becomes bodies 2 and 1, and body 0 ends up last.
    hkArray<hkpEntity*> reversed;
    for (int i = 2; i >= 0; --i) {
        reversed.pushBack(bodies[i]);
    }
    hkpConstraintChainInstance* copy = chain->cloneChain(reversed);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getData(), data);
    EXPECT_EQ(copy->m_priority, hkpConstraintInstance::PRIORITY_TOI);
    EXPECT_EQ(copy->getEntityA(), bodies[2]);
    EXPECT_EQ(copy->getEntityB(), bodies[1]);
    ASSERT_EQ(copy->m_chainedEntities.getSize(), 3);
    EXPECT_EQ(copy->m_chainedEntities[2], bodies[0]);
    EXPECT_EQ(copy->getAction()->m_constraintInstance, copy);
    // The copy holds references to the data and the bodies too; they have to go back here for the
    // counts of 1 at the end to come out.
    copy->removeReference();
    // Two bodies are left for a chain of three, so cloning must return null.
    reversed.popBack();
    EXPECT_EQ(chain->cloneChain(reversed), nullptr);
    // Exactly one report also shows that the adds and the first clone reported nothing.
    EXPECT_EQ(env.errors.reports.size(), 1u);

    // The last release gives back both the list's and the pair's references, taking the first two
    // bodies from 3 to 1 and the third from 2 to 1.
    chain->removeReference();
    EXPECT_EQ(data->getReferenceCount(), 1);
    for (auto* body : bodies) {
        EXPECT_EQ(body->getReferenceCount(), 1);
        body->removeReference();
    }
    data->removeReference();
    shape->removeReference();
}

namespace {

// A chain of `links` dynamic bodies hanging sideways from a fixed body under gravity; each link
// has its pivots on the two bodies' surfaces facing each other.
struct HangingChain {
    // Owned through a raw pointer; the destructor deletes it before the bodies' own references are
    // dropped.
    hkpWorld* world;
    hkpSphereShape* shape;
    std::vector<hkpRigidBody*> bodies;  // bodies[0] is fixed
    hkpConstraintChainInstance* chain = nullptr;

    // Link i joins bodies i and i + 1, so a chain that is to be solved needs one body more than
    // the data has links. The instance takes its own reference to the data, which lets callers
    // release theirs right after construction and still read it while this object lives.
    HangingChain(hkpConstraintChainData* data, int bodyCount, float gravity = -9.8f)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_gravity.set(0, gravity, 0);
        world = new hkpWorld(info);
        shape = hkCreateObject<hkpSphereShape>(0.2f);
        for (int i = 0; i < bodyCount; ++i) {
            hkpRigidBodyCinfo bi;
            bi.m_shape = shape;
            // Bodies sit one unit apart along x. Pivots at +0.5 and -0.5 therefore meet at the
            // start, for example at 0 + 0.5 = 1 - 0.5 for the first link.
            bi.m_position.set(float(i), 0.0f, 0.0f);
            bi.m_motionType = int8_t(i == 0 ? hkpMotion::MOTION_FIXED : hkpMotion::MOTION_DYNAMIC);
            // The dynamic bodies get heavier along the chain, 1.25, 1.5, 1.75 and so on, so the
            // solver has to cope with unequal masses.
            bi.m_mass = i == 0 ? 0.0f : 1.0f + 0.25f * float(i);
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
            world->addEntity(b);
            bodies.push_back(b);
        }
        chain = hkCreateObject<hkpConstraintChainInstance>(data);
        // The order of these calls is the order of the links, with the fixed body first.
        for (auto* b : bodies) {
            chain->addEntity(b);
        }
        world->addConstraint(chain);
        // The chain acts in the world through its action, so adding the constraint has to bring
        // the action in as well.
        EXPECT_EQ(chain->getAction()->getWorld(), world);
    }

    // The chain must still be in the world when this runs, since it is removed here by hand. A
    // test in which the chain leaves earlier has to do its own setup and teardown.
    ~HangingChain()
    {
        world->removeConstraint(chain);
        EXPECT_EQ(chain->getAction()->getWorld(), nullptr);
        chain->removeReference();
        // The vector's references keep the bodies alive while the world is torn down, so they are
        // released only afterwards.
        delete world;
        for (auto* b : bodies) {
            b->removeReference();
        }
        shape->removeReference();
    }

    // Stops at the first failing step and leaves the rest undone. The result is returned instead
    // of asserted so that the test body can abort itself with ASSERT_TRUE.
    bool step(int steps)
    {
        for (int s = 0; s < steps; ++s) {
            if (world->stepDeltaTime(kDt) != HK_STEP_RESULT_SUCCESS) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace

TEST(ConstraintChains, BallSocketChainHoldsItsBodiesThroughWorldSteps)
{
    Env env;
    auto* data = hkCreateObject<hkpBallSocketChainData>();
    const int links = 4;
    for (int i = 0; i < links; ++i) {
        data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0));
    }
    // Declared after env and therefore destroyed before it, so anything reported while the chain
    // and the world go away still finds env alive.
    HangingChain h(data, links + 1);
    data->removeReference();
    float maxError = 0.0f;
    // Stepping singly catches the largest gap during the swing; a look at the end alone would miss
    // a chain that came apart and closed again.
    for (int s = 0; s < 240; ++s) {
        ASSERT_TRUE(h.step(1));
        for (int i = 0; i < links; ++i) {
            const float e = pointDistance(worldPoint(h.bodies[size_t(i)], data->m_infos[i].m_pivotInA),
                                          worldPoint(h.bodies[size_t(i) + 1], data->m_infos[i].m_pivotInB));
            // Needed before the maximum: std::max(maxError, e) keeps maxError when e is NaN, so a
            // broken simulation would otherwise pass unnoticed.
            ASSERT_TRUE(std::isfinite(e));
            maxError = std::max(maxError, e);
        }
    }
    EXPECT_LT(maxError, 0.05f);
    // The chain swung down and hangs within its length below the fixed body.
    const hkVector4& last = h.bodies.back()->getTransform().m_translation;
    // Four links of one unit reach at most 4 below the fixed body at y = 0; the extra 0.1 allows
    // for stretch. The upper bound of -0.5 shows that the chain did fall from its sideways start.
    EXPECT_GT(last.v[1], -4.1f);
    EXPECT_LT(last.v[1], -0.5f);
    EXPECT_FALSE(env.errors.has(kChainRefused));
}

TEST(ConstraintChains, StiffSpringChainKeepsEachLinkAtItsLength)
{
    Env env;
    auto* data = hkCreateObject<hkpStiffSpringChainData>();
    const int links = 3;
    for (int i = 0; i < links; ++i) {
        // The pivots start 1 - 0.2 - 0.2 = 0.6 apart, while the lengths are 0.6, 0.7 and 0.8. The
        // first link starts at rest length and the other two have to push their bodies apart, so
        // both holding and correcting are exercised.
        data->addLink(hkVector4(0.2f, 0, 0), hkVector4(-0.2f, 0, 0), 0.6f + 0.1f * float(i));
    }
    HangingChain h(data, links + 1);
    data->removeReference();
    ASSERT_TRUE(h.step(240));
    for (int i = 0; i < links; ++i) {
        const float d = pointDistance(worldPoint(h.bodies[size_t(i)], data->m_infos[i].m_pivotInA),
                                      worldPoint(h.bodies[size_t(i) + 1], data->m_infos[i].m_pivotInB));
        EXPECT_NEAR(d, data->m_infos[i].m_springLength, 0.05f) << "link " << i;
    }
    // The last body must also have sunk, otherwise a chain frozen near its starting place could
    // come close to passing.
    EXPECT_LT(h.bodies.back()->getTransform().m_translation.v[1], -0.2f);
}

// Pivots that start on the same point have no direction between them: the link pushes along x
// until they are the spring's length apart.
TEST(ConstraintChains, StiffSpringLinkWithCoincidentPivotsOpensAlongX)
{
    Env env;
    auto* data = hkCreateObject<hkpStiffSpringChainData>();
    data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0), 0.8f);
    // Without gravity only the link itself can move the free body, so the direction it opens in is
    // the link's own choice.
    HangingChain h(data, 2, 0.0f);
    data->removeReference();
    ASSERT_TRUE(h.step(120));
    const hkVector4 pA = worldPoint(h.bodies[0], data->m_infos[0].m_pivotInA);
    const hkVector4 pB = worldPoint(h.bodies[1], data->m_infos[0].m_pivotInB);
    // The total distance and its x part must both be 0.8, which leaves next to nothing for y and
    // z. The sign along x is left open.
    EXPECT_NEAR(pointDistance(pA, pB), 0.8f, 0.02f);
    EXPECT_NEAR(std::fabs(pB.v[0] - pA.v[0]), 0.8f, 0.02f);
}

// A chain whose data has as many links as the instance has bodies is refused with a message and
// holds nothing: its bodies fall freely.
TEST(ConstraintChains, MismatchedChainIsRefusedNotSolved)
{
    Env env;
    auto* data = hkCreateObject<hkpBallSocketChainData>();
    for (int i = 0; i < 3; ++i) {
        data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0));
    }
    // Three links would need four bodies, but the chain gets three.
    HangingChain h(data, 3);
    data->removeReference();
    ASSERT_TRUE(h.step(30));
    EXPECT_TRUE(env.errors.has(kChainRefused));
    // The last body starts at y = 0, so its negated height is the distance fallen.
    const float fallen = -h.bodies.back()->getTransform().m_translation.v[1];
    const float t = 30.0f * kDt;
    // Free fall over 30 steps. The formula holds for continuous time, so the tolerance leaves room
    // for the discrete steps; a chain that still held its bodies would keep the last one far
    // higher.
    EXPECT_NEAR(fallen, 0.5f * 9.8f * t * t, 0.1f);
}

// A chained body leaving the world takes the chain's action out of the world and the chain out
// of its island; the remaining bodies step on unheld.
TEST(ConstraintChains, RemovingAChainedBodyDetachesTheChain)
{
    Env env;
    auto* data = hkCreateObject<hkpBallSocketChainData>();
    for (int i = 0; i < 3; ++i) {
        data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0));
    }
    hkpWorldCinfo info = discreteInfo();
    info.m_gravity.set(0, -9.8f, 0);
    hkpWorld* world = new hkpWorld(info);
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    std::vector<hkpRigidBody*> bodies;
    // The setup is written out because HangingChain's destructor removes the chain itself, and
    // here the chain has already left the world by then.
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    for (int i = 0; i < 4; ++i) {
        hkpRigidBodyCinfo bi;
        bi.m_shape = shape;
        bi.m_position.set(float(i), 0.0f, 0.0f);
        bi.m_motionType = int8_t(i == 0 ? hkpMotion::MOTION_FIXED : hkpMotion::MOTION_DYNAMIC);
        bi.m_mass = i == 0 ? 0.0f : 1.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
        world->addEntity(b);
        bodies.push_back(b);
        chain->addEntity(b);
    }
    world->addConstraint(chain);
    for (int s = 0; s < 10; ++s) {
        ASSERT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    // Being in an island beforehand is what gives the null owner below its meaning.
    ASSERT_NE(chain->getOwner(), nullptr);
    // The vector still holds a reference to this body, so it can be released normally at the end
    // although the world has let go of it.
    world->removeEntity(bodies[3]);
    EXPECT_EQ(chain->getAction()->getWorld(), nullptr);
    EXPECT_EQ(chain->getOwner(), nullptr);
    for (int s = 0; s < 10; ++s) {
        ASSERT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    // No refusal may appear: the chain has to be gone from the solver, not handed to it one body
    // short.
    EXPECT_FALSE(env.errors.has(kChainRefused));
    chain->removeReference();
    data->removeReference();
    delete world;
    for (auto* b : bodies) {
        b->removeReference();
    }
    shape->removeReference();
}

namespace {

// Error id that must stay absent after powered chains have run in a world.
constexpr int kExportError = 0x3b2c1a40;

// The rotation angle of a body's orientation away from the identity.
float turnAngle(const hkpRigidBody* b)
{
    // Yields only how far the body has turned, not about which axis.
    hkQuaternion q;
    q.set(b->getTransform().m_rotation);
    return q.getAngle();
}

}  // namespace

TEST(PoweredChains, SizesDefaultsAndMotorReferences)
{
    Env env;
    auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
    auto* d = hkCreateObject<hkpPoweredChainData>();
    EXPECT_EQ(d->getType(), hkpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN);
    EXPECT_FLOAT_EQ(d->m_cfmLinMul, 1.0f);
    EXPECT_FLOAT_EQ(d->m_cfmAngMul, 1.0f);
    EXPECT_FLOAT_EQ(d->m_cfmLinAdd, 1.1920929e-8f);
    EXPECT_FLOAT_EQ(d->m_maxErrorDistance, 0.1f);
    hkQuaternion identity;
    identity.setIdentity();
    for (int i = 0; i < 3; ++i) {
        d->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0), identity, motor, motor, nullptr);
    }
    // One reference from creation and two for each of the three links make 7; the null third slot
    // adds none.
    EXPECT_EQ(motor->getReferenceCount(), 7);
    EXPECT_FALSE(d->m_infos[1].m_switchBodies);
    EXPECT_FLOAT_EQ(d->m_infos[1].m_bTc.m_vec.v[3], 1.0f);

    struct Case {
        int links, schema, results, runtimeBytes;
    };
    // Six results a link, so 18 for three. The runtime is 64 bytes a link plus 4 for the state
    // bytes, which take the same room for one link as for three: 3 * 64 + 4 = 196 and 64 + 4 = 68.
    for (const Case& c : {Case{3, 4080, 18, 196}, Case{1, 1424, 6, 68}}) {
        auto* e = hkCreateObject<hkpPoweredChainData>();
        for (int i = 0; i < c.links; ++i) {
            // All motor slots are null, so the sizes must not depend on motors being set.
            e->addLink(hkVector4(0, 0, 0), hkVector4(0, 0, 0), identity, nullptr, nullptr, nullptr);
        }
        hkpConstraintData::ConstraintInfo info;
        e->getConstraintInfo(info);
        EXPECT_EQ(info.m_sizeOfSchemas, c.schema);
        EXPECT_EQ(info.m_numSolverResults, c.results);
        EXPECT_EQ(info.m_numSolverElemTemps, c.results);
        // The runtime is needed whether asked for or not.
        for (bool want : {false, true}) {
            hkpConstraintData::RuntimeInfo rt;
            e->getRuntimeInfo(want, rt);
            EXPECT_EQ(rt.m_numSolverResults, c.results);
            EXPECT_EQ(rt.m_sizeOfExternalRuntime, c.runtimeBytes);
        }
        e->removeReference();
    }
    d->removeReference();
    // Releasing the data gives back all six motor references, which leaves the creating one.
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();
}

// Three links from a fixed body without gravity, the bodies turned at the start: the position
// motors bring every body to its predecessor's orientation while the ball sockets hold; with the
// motors switched off the turns stay.
TEST(PoweredChains, MotorsAlignTheLinksUnlessSwitchedOff)
{
    for (bool motorsOn : {true, false}) {
        SCOPED_TRACE(motorsOn ? "motors on" : "motors off");
        // A new Env for each pass keeps the reports of one pass out of the other.
        Env env;
        auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
        // Far tighter than the motor's default limits of plus and minus 1000000.
        motor->m_maxForce = 200.0f;
        motor->m_minForce = -200.0f;
        auto* data = hkCreateObject<hkpPoweredChainData>();
        hkQuaternion identity;
        identity.setIdentity();
        const int links = 3;
        for (int i = 0; i < links; ++i) {
            data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0), identity, motor, motor, motor);
        }
        HangingChain h(data, links + 1, 0.0f);
        data->removeReference();
        // From here on the chain keeps the data alive and the data keeps the motor, so both stay
        // valid until h is destroyed.
        motor->removeReference();
        const hkVector4 axes[3] = {hkVector4(0, 0, 1), hkVector4(0, 1, 0), hkVector4(1, 0, 0)};
        for (int i = 1; i <= links; ++i) {
            // The bodies start unturned and get a spin of 1 rad/s, each about a different axis, so
            // all three motor axes have work to do.
            h.bodies[size_t(i)]->setAngularVelocity(axes[i - 1]);
        }
        // Has to come after the chain was added to the world; outside one, the call only reports
        // an error, as the next test shows.
        if (!motorsOn) {
            for (int i = 0; i < links; ++i) {
                for (int k = 0; k < 3; ++k) {
                    hkpPoweredChainData::disableMotor(h.chain, i, k);
                }
            }
        }
        // Both passes run 20 and then 280 steps. The early look catches the turns while they are
        // still developing.
        ASSERT_TRUE(h.step(20));
        float turned = 0.0f;
        for (int i = 1; i <= links; ++i) {
            turned = std::max(turned, turnAngle(h.bodies[size_t(i)]));
        }
        if (motorsOn) {
            ASSERT_TRUE(h.step(280));
            for (int i = 1; i <= links; ++i) {
                // Measuring against the identity is enough: the first body is fixed and unturned
                // and every target is the identity, so aligning with the predecessor means no turn
                // at all.
                EXPECT_LT(turnAngle(h.bodies[size_t(i)]), 0.02f) << "body " << i;
            }
        } else {
            EXPECT_GT(turned, 0.2f);
            ASSERT_TRUE(h.step(280));
            float later = 0.0f;
            for (int i = 1; i <= links; ++i) {
                later = std::max(later, turnAngle(h.bodies[size_t(i)]));
            }
            // The turn must still be there 280 steps later, so nothing else in the chain winds it
            // back.
            EXPECT_GT(later, 0.2f);
        }
        // Checked in both passes, because switching the motors off must leave the ball socket part
        // of each link working.
        for (int i = 0; i < links; ++i) {
            EXPECT_LT(pointDistance(worldPoint(h.bodies[size_t(i)], data->m_infos[i].m_pivotInA),
                                    worldPoint(h.bodies[size_t(i) + 1], data->m_infos[i].m_pivotInB)),
                      0.02f)
                << "link " << i;
        }
        EXPECT_FALSE(env.errors.has(kChainRefused));
        EXPECT_FALSE(env.errors.has(kExportError));
    }
}

TEST(PoweredChains, MotorSwitchOutsideAWorldIsReportedAndChangesNothing)
{
    Env env;
    auto* data = hkCreateObject<hkpPoweredChainData>();
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    // The data has no links and the chain no bodies, so the call has to stop at the report without
    // looking up link 0.
    hkpPoweredChainData::disableMotor(chain, 0, 0);
    EXPECT_TRUE(env.errors.has(0x3b2c1a32));
    chain->removeReference();
    data->removeReference();
}

// The runtime block of a powered chain in a world: each link's target is stored after the first
// build, and switching an axis writes its two bits of the link's state byte only.
TEST(PoweredChains, RuntimeKeepsTargetsAndAxisStates)
{
    Env env;
    auto* data = hkCreateObject<hkpPoweredChainData>();
    const hkQuaternion target(hkVector4(0, 0, 1), 0.3f);
    for (int i = 0; i < 2; ++i) {
        data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0), target, nullptr, nullptr, nullptr);
    }
    HangingChain h(data, 3, 0.0f);
    data->removeReference();
    // Present only because HangingChain has already added the chain to its world.
    ASSERT_NE(h.chain->m_internal, nullptr);
    // This pointer is read again after later steps, so the test relies on the block staying at one
    // address while the chain is in the world.
    const auto* runtime = static_cast<const uint8_t*>(h.chain->m_internal->m_runtime);
    ASSERT_NE(runtime, nullptr);
    EXPECT_GE(h.chain->m_internal->m_runtimeSize, 64 * 2 + 4);
    for (int i = 0; i < 2; ++i) {
        float stored[4];
        // The block is raw bytes, so the floats are copied out instead of read through a cast
        // pointer. Targets lie 16 bytes apart, four floats a link.
        std::memcpy(stored, runtime + hkpPoweredChainData::runtimeTargets(2) + 16 * i, 16);
        // The fourth float is the quaternion's real part. For 0.3 rad it would be cos(0.15), about
        // 0.989, so zero cannot be the link's target.
        EXPECT_EQ(stored[3], 0.0f);  // nothing stored before the first build
    }
    ASSERT_TRUE(h.step(1));
    for (int i = 0; i < 2; ++i) {
        float stored[4];
        std::memcpy(stored, runtime + hkpPoweredChainData::runtimeTargets(2) + 16 * i, 16);
        for (int k = 0; k < 4; ++k) {
            // Compared exactly, since the target must be stored as given and not recomputed.
            EXPECT_EQ(stored[k], target.m_vec.v[k]) << "link " << i;
        }
    }
    const uint8_t* states = runtime + hkpPoweredChainData::runtimeStateBytes(2);
    hkpPoweredChainData::disableMotor(h.chain, 1, 2);
    hkpPoweredChainData::disableMotor(h.chain, 1, 0);
    EXPECT_EQ(states[0], 0);
    // Axis k uses the two bits from 2k upwards, and a disabled axis holds the value 2 there: 2 for
    // axis 0 plus 2 << 4 = 0x20 for axis 2 gives 0x22. Enabling axis 2 clears its pair and leaves
    // 0x02.
    EXPECT_EQ(states[1], 0x22);
    hkpPoweredChainData::enableMotor(h.chain, 1, 2);
    EXPECT_EQ(states[1], 0x02);
    ASSERT_TRUE(h.step(2));
    // Solving must not reset a switched axis.
    EXPECT_EQ(states[1], 0x02);
}

// One motorised link from a fixed body to a free one, target 0.3 rad about z: the free body is
// driven to +0.3 rad, or to -0.3 rad when the link's bodies are switched (the target then holds
// body A relative to body B).
TEST(PoweredChains, MotorsReachATurnedTargetAndSwitchedBodiesTheInverse)
{
    for (bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "switched" : "plain");
        Env env;
        auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
        motor->m_maxForce = 200.0f;
        motor->m_minForce = -200.0f;
        auto* data = hkCreateObject<hkpPoweredChainData>();
        data->addLink(hkVector4(0.5f, 0, 0), hkVector4(-0.5f, 0, 0), hkQuaternion(hkVector4(0, 0, 1), 0.3f), motor,
                      motor, motor);
        // Set before the chain enters the world, so the first build already sees it.
        data->m_infos[0].m_switchBodies = switched;
        HangingChain h(data, 2, 0.0f);
        data->removeReference();
        motor->removeReference();
        ASSERT_TRUE(h.step(300));
        hkQuaternion q;
        q.set(h.bodies[1]->getTransform().m_rotation);
        // q and -q are the same rotation. Without this flip, the negated form of a 0.3 rad turn
        // would come out as about -5.98, which is 0.3 less a full turn.
        const float sign = q.m_vec.v[3] < 0.0f ? -1.0f : 1.0f;
        // For a turn about z alone the quaternion has z = sin(a/2) and w = cos(a/2), so twice the
        // arctangent is the signed angle. The checks on x and y below confirm that the turn is
        // about z only.
        const float angleAboutZ = 2.0f * std::atan2(sign * q.m_vec.v[2], sign * q.m_vec.v[3]);
        EXPECT_NEAR(angleAboutZ, switched ? -0.3f : 0.3f, 0.01f);
        EXPECT_NEAR(q.m_vec.v[0], 0.0f, 0.01f);
        EXPECT_NEAR(q.m_vec.v[1], 0.0f, 0.01f);
        EXPECT_FALSE(env.errors.has(kExportError));
    }
}

namespace {

// The world holds the only reference to a chain. A chained body leaving inside a locked section
// lets the world drop the chain before the queued removal of its action runs: the other bodies
// must not go on listing that action (the world's later release frees it), and destroying the
// world afterwards touches only live objects.
TEST(ConstraintChains, AChainTheWorldAloneHoldsLeavesNoActionListedOnItsBodies)
{
    // Body 0 belongs to the chain's A/B pair, body 2 only to its longer list, so both ways of
    // being chained are covered.
    for (int leaving : {0, 2}) {
        SCOPED_TRACE(leaving);
        Env env;
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
        hkpWorld* world = new hkpWorld(discreteInfo());
        hkpRigidBody* bodies[3];
        for (int i = 0; i < 3; ++i) {
            bodies[i] = addBodyAt(world, shape, hkVector4(float(i), 0, 0));
            // The test's own reference keeps each body readable after it has left the world and
            // after the world is deleted.
            bodies[i]->addReference();
        }
        auto* data = chainData<hkpBallSocketChainData>(2);
        auto* chain = hkCreateObject<hkpConstraintChainInstance>(data);
        data->removeReference();
        for (hkpRigidBody* b : bodies) {
            chain->addEntity(b);
        }
        world->addConstraint(chain);
        // The world is now the sole holder, so the chain pointer must not be used once a body has
        // been removed.
        chain->removeReference();
        for (hkpRigidBody* b : bodies) {
            // The action has to be listed on each body first, or the zero counts below would prove
            // nothing.
            ASSERT_EQ(b->m_actions.getSize(), 1);
        }

        world->lockCriticalOperations();
        world->removeEntity(bodies[leaving]);
        // Work queued while locked runs here, after the chain may already have been dropped.
        world->unlockCriticalOperations();
        for (hkpRigidBody* b : bodies) {
            EXPECT_EQ(b->m_actions.getSize(), 0);
        }
        world->stepDeltaTime(kDt);
        delete world;
        for (hkpRigidBody* b : bodies) {
            b->removeReference();
        }
        shape->removeReference();
    }
}

} // namespace
