/*
 * Pulls one point of a rigid body towards a world-space target with an impulse worked out afresh
 * in each step. setMousePosition stores the target and wakes the body if the move is large enough.
 * applyActionStep builds the matrix that relates an impulse at the held point to that point's
 * velocity change, inverts it, damps the body, applies the capped impulse and then tells the
 * callbacks. Without an entity the step does nothing, and onEntityRemoved leaves the action in
 * that state.
 */
#include "physics/utilities/actions/hkpMouseSpringAction.h"

#include <cmath>

#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

// Row-major 3 x 3 helpers for the mouse spring's effective-mass matrix.
struct Mat3 {
    float m[3][3];
};

Mat3 fromMatrix(const hkMatrix3& a)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a(i, j);
        }
    }
    return r;
}

Mat3 mul(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) {
                s += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = s;
        }
    }
    return r;
}

// The result times a vector x gives r cross x: for r = (0, 0, 2) and x = (1, 0, 0) it gives (0, 2,
// 0).
Mat3 crossMatrix(const hkVector4& r)
{
    Mat3 c{};
    c.m[0][1] = -r.v[2];
    c.m[0][2] = r.v[1];
    c.m[1][0] = r.v[2];
    c.m[1][2] = -r.v[0];
    c.m[2][0] = -r.v[1];
    c.m[2][1] = r.v[0];
    return c;
}

} // namespace

hkpMouseSpringAction::hkpMouseSpringAction(hkpRigidBody* body)
    : hkpUnaryAction(body), m_springDamping(0.5f), m_springElasticity(0.3f), m_maxRelativeForce(250.0f),
      m_objectDamping(0.95f), m_shapeKey(0xFFFFFFFFu)
{
    m_positionInRbLocal.setZero4();
    m_mousePositionInWorld.setZero4();
    m_name = "hkpMouseSpringAction";
}

hkpMouseSpringAction::hkpMouseSpringAction(const hkVector4& positionInRbLocal, const hkVector4& mousePositionInWorld,
                                           float springDamping, float springElasticity, float objectDamping,
                                           hkpRigidBody* body, const hkArray<hkpMouseSpringApplyCallback>* callbacks)
    : hkpUnaryAction(body), m_positionInRbLocal(positionInRbLocal), m_mousePositionInWorld(mousePositionInWorld),
      m_springDamping(springDamping), m_springElasticity(springElasticity), m_maxRelativeForce(250.0f),
      m_objectDamping(objectDamping), m_shapeKey(0xFFFFFFFFu)
{
    m_name = "hkpMouseSpringAction";
    if (callbacks) {
        for (int i = 0; i < callbacks->getSize(); ++i) {
            m_applyCallbacks.pushBack((*callbacks)[i]);
        }
    }
    // The lookup needs the world's collision input and the target position set above. Without a
    // world the key keeps its initial 0xFFFFFFFF.
    if (body && body->getWorld()) {
        findShapeKey();
    }
}

hkpMouseSpringAction::hkpMouseSpringAction(hkFinishLoadedObjectFlag f) : hkpUnaryAction(f)
{
    // With no entity, applyActionStep returns at its first test until one is attached.
    m_entity = nullptr;
    m_world = nullptr;
    m_island = nullptr;
    m_userData = 0;
    m_name = nullptr;
}

// Finds the part of the body's shape nearest the target by a closest-point query with a sphere of
// radius 1 placed there. The caller must have checked the body and its world. An early return, or
// a query with no hit, leaves m_shapeKey as it was.
void hkpMouseSpringAction::findShapeKey()
{
    hkpRigidBody* body = static_cast<hkpRigidBody*>(m_entity);
    const hkpProcessCollisionInput* worldInput = body->getWorld()->getCollisionInput();
    if (!worldInput || !worldInput->m_dispatcher) {
        return;
    }
    hkpSphereShape sphere(1.0f);
    hkTransform at;
    at.setIdentity();
    at.setTranslation(m_mousePositionInWorld);
    hkpCdBody sphereBody(&sphere, &at);
    const hkpCollidable* target = body->getCollidable();
    if (!target->m_shape) {
        return;
    }
    hkpCollisionAgentInput input = *worldInput;
    hkpClosestCdPointCollector collector;
    collector.reset();
    hkpCollisionAgent::GetClosestPointsFunc f =
        worldInput->m_dispatcher->getGetClosestPointsFunc(sphere.getType(), target->m_shape->getType());
    if (!f) {
        return;
    }
    f(sphereBody, *target, input, collector);
    if (collector.hasHit()) {
        // The sphere went in as the first body and the target as the second, so the target's key
        // is the B one.
        m_shapeKey = collector.m_hitPoint.m_shapeKeyB;
    }
}

void hkpMouseSpringAction::setMousePosition(const hkVector4& position)
{
    // Each axis is compared with the last stored target, not with the one at the last wake-up: two
    // moves of 0.0006 are both stored, yet neither wakes the body.
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(position.v[i] - m_mousePositionInWorld.v[i]) > 0.001f) {
            moved = true;
        }
    }
    if (moved && m_entity && m_entity->getWorld()) {
        m_entity->activate();
    }
    m_mousePositionInWorld = position;
}

void hkpMouseSpringAction::applyActionStep(const hkStepInfo& stepInfo)
{
    hkpRigidBody* body = static_cast<hkpRigidBody*>(m_entity);
    if (!body) {
        return;
    }
    hkVector4 p;
    p.setTransformedPos(body->getTransform(), m_positionInRbLocal);
    hkVector4 d;
    d.setSub4(p, m_mousePositionInWorld);

    // A keyframed or fixed body may keep a dynamic motion in store. Mass and inertia then come
    // from that one, while the centre of mass and the impulse below still use the current motion.
    const hkpMotion* massSource = body->getMotion();
    const int type = body->getMotionType();
    if ((type == hkpMotion::MOTION_KEYFRAMED || type == hkpMotion::MOTION_FIXED) && body->getStoredDynamicMotion()) {
        massSource = body->getStoredDynamicMotion();
    }
    const float massInv = massSource->getMassInv();
    hkMatrix3 inertiaInvWorld;
    massSource->getInertiaInvWorld(inertiaInvWorld);

    const hkVector4& com = body->getMotion()->getMotionState()->m_sweptTransform.m_centerOfMass1;
    hkVector4 r;
    r.setSub4(p, com);
    // k = massInv * identity - [r] * inverse inertia * [r] maps an impulse at p to the velocity
    // change of p. With p at the centre of mass r is zero, and k is just massInv on the diagonal.
    const Mat3 rx = crossMatrix(r);
    const Mat3 t = mul(mul(rx, fromMatrix(inertiaInvWorld)), rx);
    Mat3 k{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            k.m[i][j] = (i == j ? massInv : 0.0f) - t.m[i][j];
        }
    }
    // Cofactors of the first row, used for the determinant and again as the first column of the
    // inverse.
    const float c00 = k.m[1][1] * k.m[2][2] - k.m[1][2] * k.m[2][1];
    const float c01 = k.m[1][2] * k.m[2][0] - k.m[1][0] * k.m[2][2];
    const float c02 = k.m[1][0] * k.m[2][1] - k.m[1][1] * k.m[2][0];
    const float det = k.m[0][0] * c00 + k.m[0][1] * c01 + k.m[0][2] * c02;
    // Without a usable inverse the step ends before the body is damped or woken, and no callback
    // runs. At the centre of mass det is massInv cubed, so the limit is met at an inverse mass of
    // about 1e-7.
    if (std::fabs(det) <= 1e-7f * 1e-7f * 1e-7f) {
        return;
    }
    Mat3 inv{};
    const float id = 1.0f / det;
    inv.m[0][0] = c00 * id;
    inv.m[1][0] = c01 * id;
    inv.m[2][0] = c02 * id;
    inv.m[0][1] = (k.m[0][2] * k.m[2][1] - k.m[0][1] * k.m[2][2]) * id;
    inv.m[1][1] = (k.m[0][0] * k.m[2][2] - k.m[0][2] * k.m[2][0]) * id;
    inv.m[2][1] = (k.m[0][1] * k.m[2][0] - k.m[0][0] * k.m[2][1]) * id;
    inv.m[0][2] = (k.m[0][1] * k.m[1][2] - k.m[0][2] * k.m[1][1]) * id;
    inv.m[1][2] = (k.m[0][2] * k.m[1][0] - k.m[0][0] * k.m[1][2]) * id;
    inv.m[2][2] = (k.m[0][0] * k.m[1][1] - k.m[0][1] * k.m[1][0]) * id;

    // The damping is a plain factor per step, whatever the step length: at 0.95 a speed of 10
    // becomes 9.5. The spring below works on these damped copies, so they must match what is
    // written to the motion.
    hkVector4 v = body->getLinearVelocity();
    hkVector4 w = body->getAngularVelocity();
    v.mul4(m_objectDamping);
    w.mul4(m_objectDamping);
    // Straight on the motion: inside the step a body's queued velocity change would land after
    // the impulse below and undo it.
    body->activate();
    body->getMotion()->setLinearVelocity(v);
    body->getMotion()->setAngularVelocity(w);

    hkVector4 cross;
    cross.setCross(w, r);
    hkVector4 vp;
    vp.setAdd4(v, cross);
    hkVector4 target;
    // The velocity to take away from the point: a share of its present velocity plus a share of
    // the offset per step time. With elasticity 0.3, 60 steps a second, an offset of 0.1 and a
    // point at rest this is 1.8, which closes 0.03 of the offset in one step.
    target.setMul4(m_springDamping, vp);
    target.addMul4(m_springElasticity * stepInfo.m_invDeltaTime, d);
    hkVector4 impulse;
    // Negated because d points from the target to the body.
    for (int i = 0; i < 3; ++i) {
        impulse.v[i] = -(inv.m[i][0] * target.v[0] + inv.m[i][1] * target.v[1] + inv.m[i][2] * target.v[2]);
    }
    impulse.v[3] = 0.0f;

    // The cap grows with mass, so heavy and light bodies share one acceleration limit: mass 2, a
    // step of 1/60 and a relative force of 250 give about 8.33. An inverse mass of zero makes the
    // cap zero, and the impulse with it.
    const float mass = massInv == 0.0f ? 0.0f : 1.0f / massInv;
    const float limit = stepInfo.m_deltaTime * mass * m_maxRelativeForce;
    const float len = impulse.length3();
    if (len > limit) {
        impulse.mul4(len > 0.0f ? limit / len : 0.0f);
    }
    body->activate();
    body->getMotion()->applyPointImpulse(impulse, p);
    // Callbacks see the impulse after capping, once the motion has already taken it.
    for (int i = 0; i < m_applyCallbacks.getSize(); ++i) {
        m_applyCallbacks[i](this, stepInfo, impulse);
    }
}

void hkpMouseSpringAction::onEntityRemoved(hkpEntity* entity)
{
    // The world may drop its reference on the action here (or later, from its queue): the
    // action stays alive until it has let go of its entity.
    addReference();
    hkpUnaryAction::onEntityRemoved(entity);
    if (m_entity) {
        // A queued removal no longer finds the forgotten entity, so the entity's list is
        // cleared here.
        const int i = m_entity->m_actions.indexOf(this);
        if (i >= 0) {
            m_entity->m_actions.removeAt(i);
        }
        m_entity->removeReference();
        m_entity = nullptr;
    }
    // Pairs with the addReference above and may destroy the action, so no member may be touched
    // after it.
    removeReference();
}

hkpAction* hkpMouseSpringAction::cloneAction(const hkArray<hkpEntity*>& newEntities,
                                             const hkArray<hkpPhantom*>& newPhantoms) const
{
    if (newEntities.getSize() != 1 || newPhantoms.getSize() != 0) {
        return nullptr;
    }
    // This constructor does no shape key lookup, so the clone ends up with the copied key,
    // whatever world the new body is in.
    hkpMouseSpringAction* c = hkCreateObject<hkpMouseSpringAction>(static_cast<hkpRigidBody*>(newEntities[0]));
    if (!c) {
        return nullptr;
    }
    c->m_positionInRbLocal = m_positionInRbLocal;
    c->m_mousePositionInWorld = m_mousePositionInWorld;
    c->m_springDamping = m_springDamping;
    c->m_springElasticity = m_springElasticity;
    c->m_maxRelativeForce = m_maxRelativeForce;
    c->m_objectDamping = m_objectDamping;
    c->m_shapeKey = m_shapeKey;
    c->m_userData = m_userData;
    for (int i = 0; i < m_applyCallbacks.getSize(); ++i) {
        c->m_applyCallbacks.pushBack(m_applyCallbacks[i]);
    }
    return c;
}
