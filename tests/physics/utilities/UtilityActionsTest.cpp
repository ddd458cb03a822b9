/*
 * Checks the forces, impulses and velocity changes that the utility actions give to rigid bodies.
 * Most tests put bodies in an ActionWorld without gravity and call applyActionStep by hand for one
 * step of 1/60 s, so the velocity read afterwards comes from the action alone and positions stay
 * where they were. Two tests add the action to the world instead and let stepDeltaTime run. The
 * tests drop their own action references before ActionWorld is destroyed, since its destructor
 * deletes the world and then releases the shared sphere.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/utilities/actions/hkpMouseSpringAction.h"
#include "physics/utilities/actions/hkpUtilityActions.h"

namespace {

using dynamics_test::Env;

constexpr float kActionDt = 1.0f / 60.0f;

// Describes one step from time 0 to 1/60. The last value is the reciprocal of the length, 60, and
// is passed separately, so it has to agree with the third.
hkStepInfo actionStep()
{
    return hkStepInfo{0.0f, kActionDt, kActionDt, 1.0f / kActionDt};
}

// Owns the environment, one shared sphere of radius 0.5 and the world. Members are built in
// declaration order, so env exists before the shape and the world, and it is destroyed after the
// destructor body has released both.
struct ActionWorld {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = nullptr;
    ActionWorld()
    {
        hkpWorldCinfo info = dynamics_test::discreteInfo();
        // Without gravity a body at rest keeps zero velocity until an action changes it.
        info.m_gravity.set(0, 0, 0);
        world = new hkpWorld(info);
    }
    ~ActionWorld()
    {
        // The world goes first because its bodies still use the shape.
        delete world;
        shape->removeReference();
    }
    // The body belongs to the world. A test that needs it after removal must take its own
    // reference beforehand.
    hkpRigidBody* add(const hkVector4& at, int motion = hkpMotion::MOTION_DYNAMIC)
    {
        return dynamics_test::addBodyAt(world, shape, at, motion);
    }
};

// Compares the first three components and ignores the fourth. An eps of 0 demands exact equality.
void expectVec(const hkVector4& v, float x, float y, float z, float eps, const char* what)
{
    EXPECT_NEAR(v(0), x, eps) << what;
    EXPECT_NEAR(v(1), y, eps) << what;
    EXPECT_NEAR(v(2), z, eps) << what;
}

TEST(UtilityActions, SpringForcesFollowLengthDampingAndDirectionFlags)
{
    ActionWorld w;
    hkpRigidBody* a = w.add(hkVector4(0, 0, 0));
    hkpRigidBody* b = w.add(hkVector4(2, 0, 0));
    hkpSpringAction* s = hkCreateObject<hkpSpringAction>(a, b);
    EXPECT_EQ(s->m_restLength, 1.0f);
    EXPECT_EQ(s->m_strength, 1000.0f);
    // Also sets the rest length to the distance between the two points, 2, replacing the default
    // of 1 checked above.
    s->setPositionsInWorldSpace(hkVector4(0, 0, 0), hkVector4(2, 0, 0));
    EXPECT_FLOAT_EQ(s->m_restLength, 2.0f);

    // At rest length and at rest: nothing moves.
    s->applyActionStep(actionStep());
    expectVec(a->getLinearVelocity(), 0, 0, 0, 0, "rest A");
    expectVec(s->m_lastForce, 0, 0, 0, 0, "rest force");

    // Stretched by 1: force 1000 along +x on A, −x on B, for one step of a 1 kg body.
    s->m_restLength = 1.0f;
    // The world is not stepped, so the distance is still 2 and the stretch 1: 1000 x 1 gives the
    // force, and 1000 / 60 a speed of about 16.7. Both bodies are at rest beforehand, so damping
    // adds nothing.
    s->applyActionStep(actionStep());
    expectVec(s->m_lastForce, 1000.0f, 0, 0, 1e-3f, "stretched force");
    expectVec(a->getLinearVelocity(), 1000.0f * kActionDt, 0, 0, 1e-3f, "stretched A");
    expectVec(b->getLinearVelocity(), -1000.0f * kActionDt, 0, 0, 1e-3f, "stretched B");

    // Compressed with onCompression off: nothing, lastForce kept.
    s->m_restLength = 3.0f;
    // With a rest length of 3 and a distance of 2 the spring is compressed by 1, so this flag
    // decides whether it pushes.
    s->m_onCompression = false;
    const hkVector4 before = a->getLinearVelocity();
    s->applyActionStep(actionStep());
    EXPECT_EQ(a->getLinearVelocity()(0), before(0));
    EXPECT_FLOAT_EQ(s->m_lastForce(0), 1000.0f);

    // Coinciding points: nothing.
    s->setPositionsInBodySpace(hkVector4(1, 0, 0), hkVector4(-1, 0, 0));
    // Both points now lie at x = 1 (0 + 1 and 2 - 1), which leaves no direction for a force.
    // Compression is switched on again so that the flag is not what holds the spring back.
    s->m_onCompression = true;
    s->applyActionStep(actionStep());
    EXPECT_EQ(a->getLinearVelocity()(0), before(0));

    hkArray<hkpEntity*> one;
    hkArray<hkpPhantom*> none;
    one.pushBack(b);
    // Cloning needs both entities; a list with one of them gives null.
    EXPECT_EQ(s->cloneAction(one, none), nullptr);
    // The list order decides the roles: b comes first and becomes entity A of the clone.
    one.pushBack(a);
    hkpAction* c = s->cloneAction(one, none);
    ASSERT_NE(c, nullptr);
    hkpSpringAction* sc = static_cast<hkpSpringAction*>(c);
    EXPECT_EQ(sc->m_entityA, b);
    EXPECT_EQ(sc->m_restLength, s->m_restLength);
    // The last force is running state and starts at zero in the clone, while settings such as the
    // rest length are carried over.
    EXPECT_EQ(sc->m_lastForce(0), 0.0f);
    c->removeReference();
    s->removeReference();
}

TEST(UtilityActions, DashpotImpulseUsesTheStepTimesOneHundredFiftyOne)
{
    ActionWorld w;
    hkpRigidBody* a = w.add(hkVector4(1, 0, 0));
    hkpRigidBody* b = w.add(hkVector4(0, 0, 0));
    hkpDashpotAction* d = hkCreateObject<hkpDashpotAction>(a, b);
    EXPECT_FLOAT_EQ(d->m_strength, 0.1f);
    EXPECT_FLOAT_EQ(d->m_damping, 0.01f);
    d->m_strength = 2.0f;
    d->applyActionStep(actionStep());
    // The points are 1 apart and the bodies at rest, so strength alone counts: k is 151 / 60,
    // about 2.517, and the impulse 2 x k, about 5.03.
    const float k = kActionDt * 151.0f;
    EXPECT_FLOAT_EQ(d->m_impulse(0), 2.0f * k);
    // A receives −impulse (1 kg), B +impulse.
    EXPECT_NEAR(a->getLinearVelocity()(0), -2.0f * k, 1e-5f);
    EXPECT_NEAR(b->getLinearVelocity()(0), 2.0f * k, 1e-5f);

    // Same point, same speed: zero impulse.
    hkpRigidBody* c = w.add(hkVector4(5, 5, 5));
    // Two bodies may share a position here because the world is never stepped, so no contact
    // pushes them apart.
    hkpRigidBody* e = w.add(hkVector4(5, 5, 5));
    c->setLinearVelocity(hkVector4(1, 2, 3));
    e->setLinearVelocity(hkVector4(1, 2, 3));
    hkpDashpotAction* same = hkCreateObject<hkpDashpotAction>(c, e);
    same->applyActionStep(actionStep());
    expectVec(same->m_impulse, 0, 0, 0, 0, "same");
    expectVec(c->getLinearVelocity(), 1, 2, 3, 1e-6f, "same velocity");
    same->removeReference();
    d->removeReference();
}

TEST(UtilityActions, AngularDashpotBelowTheThresholdOnlyDamps)
{
    ActionWorld w;
    hkpRigidBody* a = w.add(hkVector4(0, 0, 0));
    hkpRigidBody* b = w.add(hkVector4(3, 0, 0));
    a->setAngularVelocity(hkVector4(0, 0, 1));
    hkpAngularDashpotAction* d = hkCreateObject<hkpAngularDashpotAction>(a, b);
    // Deliberately large: with both orientations equal the strength term must vanish, and any
    // remainder would swamp the small damping result.
    d->m_strength = 1000.0f;
    d->m_damping = 0.5f;
    // Taken by value before the step, because the step changes the velocity it is compared with.
    const hkVector4 wa = a->getAngularVelocity();
    d->applyActionStep(actionStep());
    // Both identity: only (ωA − ωB)·damping·k, taken from A and given to B.
    const float k = kActionDt * 200.0f;
    hkMatrix3 invI;
    // One inverse inertia serves for both bodies, as they are made from the same sphere by the
    // same helper.
    a->getMotion()->getInertiaInvWorld(invI);
    EXPECT_NEAR(a->getAngularVelocity()(2), wa(2) - 0.5f * k * invI(2, 2), 1e-4f);
    EXPECT_NEAR(b->getAngularVelocity()(2), 0.5f * k * invI(2, 2), 1e-4f);
    d->removeReference();
}

TEST(UtilityActions, MotorSpinsUpOnlyWhenActiveAndWithGain)
{
    ActionWorld w;
    hkpRigidBody* body = w.add(hkVector4(0, 0, 0));
    // The axis is passed with length 2 and must come out normalised, otherwise the final speed
    // would be doubled. The gain starts at 0, so the first step applies no torque.
    hkpMotorAction* m = hkCreateObject<hkpMotorAction>(body, hkVector4(0, 0, 2, 0), 10.0f, 0.0f);
    EXPECT_FLOAT_EQ(m->m_axis(2), 1.0f);
    m->applyActionStep(actionStep());
    EXPECT_EQ(body->getAngularVelocity()(2), 0.0f);
    m->m_gain = 3.0f;
    // The gain is already 3 here, so the inactive flag alone has to stop the motor.
    m->m_active = false;
    m->applyActionStep(actionStep());
    EXPECT_EQ(body->getAngularVelocity()(2), 0.0f);
    m->m_active = true;
    m->applyActionStep(actionStep());
    // torque = I·axis·(10·3); Δω = I⁻¹·torque·dt = 30·dt about the axis.
    EXPECT_NEAR(body->getAngularVelocity()(2), 30.0f * kActionDt, 1e-4f);
    m->removeReference();
}

TEST(UtilityActions, ReorientTurnsATiltedBodyBackUpright)
{
    ActionWorld w;
    hkpRigidBody* body = w.add(hkVector4(0, 0, 0));
    // Tilted 0.3 rad about z: its up axis leans towards −x.
    body->setRotation(hkQuaternion(hkVector4(0, 0, 1, 0), 0.3f));
    // Rotation is about z and the up axis is y, with strength 1 and no damping, so the resulting
    // spin comes from the tilt alone.
    hkpReorientAction* r =
        hkCreateObject<hkpReorientAction>(body, hkVector4(0, 0, 1, 0), hkVector4(0, 1, 0, 0), 1.0f, 0.0f);
    r->applyActionStep(actionStep());
    // The turn back is about −z.
    EXPECT_LT(body->getAngularVelocity()(2), 0.0f);
    EXPECT_NEAR(body->getAngularVelocity()(0), 0.0f, 1e-5f);
    r->removeReference();
}

// The callback is a plain function pointer with no room for user data, so the results go into
// static members. They are shared by whoever uses the struct, which is why calls is set to 0
// before it is counted.
struct MouseCallbackLog {
    static inline int calls = 0;
    static inline float lastX = 0.0f;
    static void record(hkpMouseSpringAction*, const hkStepInfo&, const hkVector4& impulse)
    {
        ++calls;
        lastX = impulse(0);
    }
};

TEST(UtilityActions, MouseSpringDragsTowardsTheTargetAndCapsTheImpulse)
{
    ActionWorld w;
    hkpRigidBody* body = w.add(hkVector4(0, 0, 0));
    hkArray<hkpMouseSpringApplyCallback> callbacks;
    callbacks.pushBack(&MouseCallbackLog::record);
    hkpMouseSpringAction* m = hkCreateObject<hkpMouseSpringAction>(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 0.5f,
                                                                   0.3f, 0.95f, body, &callbacks);
    EXPECT_STREQ(m->m_name, "hkpMouseSpringAction");
    EXPECT_EQ(m->m_maxRelativeForce, 250.0f);
    // A single convex shape has no child keys.
    EXPECT_EQ(m->m_shapeKey, 0xFFFFFFFFu);
    MouseCallbackLog::calls = 0;
    m->applyActionStep(actionStep());
    EXPECT_EQ(MouseCallbackLog::calls, 1);
    // Pulled along +x, capped at dt·mass·250.
    EXPECT_GT(body->getLinearVelocity()(0), 0.0f);
    // The spring term is 0.3 x 60 = 18 and the cap 250 / 60, about 4.17, so the cap decides the
    // impulse on this 1 kg body.
    EXPECT_NEAR(MouseCallbackLog::lastX, std::min(0.3f * 60.0f, kActionDt * 250.0f), 1e-4f);

    // A fixed body with no stored motion has no mass: nothing happens.
    hkpRigidBody* ground = w.add(hkVector4(10, 0, 0), hkpMotion::MOTION_FIXED);
    hkpMouseSpringAction* g = hkCreateObject<hkpMouseSpringAction>(ground);
    // The target is 2 away from the body, so a missing impulse is due to the missing mass and not
    // to a zero distance.
    g->setMousePosition(hkVector4(12, 0, 0));
    MouseCallbackLog::calls = 0;
    // Registered to show that the action returns before it reaches its callbacks.
    g->m_applyCallbacks.pushBack(&MouseCallbackLog::record);
    g->applyActionStep(actionStep());
    EXPECT_EQ(MouseCallbackLog::calls, 0);
    g->removeReference();
    m->removeReference();
}

TEST(UtilityActions, MouseSpringFindsTheChildNearestItsTarget)
{
    ActionWorld w;
    // Done before the list body and the springs exist, so that the dispatcher knows the agents for
    // the shapes used here.
    hkpAgentRegisterUtil::registerAllAgents(w.world->m_collisionDispatcher);
    hkpSphereShape* ball = hkCreateObject<hkpSphereShape>(0.25f);
    hkpConvexTranslateShape* left = hkCreateObject<hkpConvexTranslateShape>(ball, hkVector4(-3, 0, 0));
    hkpConvexTranslateShape* right = hkCreateObject<hkpConvexTranslateShape>(ball, hkVector4(3, 0, 0));
    const hkpShape* children[2] = {left, right};
    hkpListShape* list = hkCreateObject<hkpListShape>(children, 2);
    hkpRigidBody* body = dynamics_test::addBodyAt(w.world, list, hkVector4(0, 0, 0));
    // The key is the index in the child array. The target is about 0.46 from the surface of the
    // right ball and about 6.27 from the left one, so child 1 is chosen.
    hkpMouseSpringAction* near = hkCreateObject<hkpMouseSpringAction>(hkVector4(0, 0, 0), hkVector4(3.5f, 0.5f, 0),
                                                                      0.5f, 0.3f, 0.95f, body, nullptr);
    EXPECT_EQ(near->m_shapeKey, 1u);
    near->removeReference();
    // Here the left ball is nearest, about 0.29 from its surface, which gives child 0.
    hkpMouseSpringAction* other = hkCreateObject<hkpMouseSpringAction>(hkVector4(0, 0, 0), hkVector4(-3.5f, 0.2f, 0),
                                                                       0.5f, 0.3f, 0.95f, body, nullptr);
    EXPECT_EQ(other->m_shapeKey, 0u);
    other->removeReference();
    // The body in the world still uses the list, so these calls give up just the references taken
    // by this test.
    list->removeReference();
    left->removeReference();
    right->removeReference();
    ball->removeReference();
}

TEST(UtilityActions, AMouseSpringLetsGoOfABodyThatLeavesTheWorld)
{
    ActionWorld w;
    hkpRigidBody* body = w.add(hkVector4(0, 0, 0));
    // Keeps the body alive after the world lets go of it, as its actions and reference count are
    // read below.
    body->addReference();
    hkpMouseSpringAction* m = hkCreateObject<hkpMouseSpringAction>(body);
    w.world->addAction(m);
    m->removeReference(); // the world holds the action
    // Counted after the action was added, so references dropped by the removal show up as a lower
    // number.
    const int before = body->getReferenceCount();
    ASSERT_TRUE(w.world->removeEntity(body));
    EXPECT_EQ(body->m_actions.getSize(), 0);
    EXPECT_LT(body->getReferenceCount(), before);
    // A step after the removal shows that the world can carry on without the action's former body.
    ASSERT_EQ(w.world->stepDeltaTime(kActionDt), HK_STEP_RESULT_SUCCESS);
    body->removeReference();
}

TEST(UtilityActions, SpringInAWorldPullsTwoBodiesTogether)
{
    ActionWorld w;
    hkpRigidBody* a = w.add(hkVector4(0, 0, 0));
    hkpRigidBody* b = w.add(hkVector4(4, 0, 0));
    hkpSpringAction* s = hkCreateObject<hkpSpringAction>(a, b);
    s->m_strength = 20.0f;
    s->m_damping = 2.0f;
    w.world->addAction(s);
    // Covers half a second. The rest length keeps its default of 1, so the bodies start with a
    // stretch of 3 and a first force of 20 x 3 = 60.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(w.world->stepDeltaTime(kActionDt), HK_STEP_RESULT_SUCCESS);
    }
    EXPECT_LT(b->getPosition()(0) - a->getPosition()(0), 4.0f);
    EXPECT_GT(s->m_lastForce(0), 0.0f);
    // The test kept its own reference, which is why the last force could be read after the steps
    // and the action can be removed by pointer.
    w.world->removeAction(s);
    s->removeReference();
}

} // namespace
