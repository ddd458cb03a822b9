/*
 * Implements five simple actions on one or two rigid bodies: a spring, a linear and an angular
 * dashpot, a reorienting action and a motor. A step reads pose and velocity, works out a force,
 * torque or impulse, wakes the body and hands the result straight to its motion. The two-body
 * actions read both bodies before changing either, and give them equal and opposite amounts.
 * Bodies are used without a null test, so an action must be attached before it is stepped. Cloning
 * returns null unless the entity count matches exactly and there are no phantoms.
 */
#include "physics/utilities/actions/hkpUtilityActions.h"

#include <cmath>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

namespace {

hkpRigidBody* rb(hkpEntity* e) { return static_cast<hkpRigidBody*>(e); }

const hkVector4& centreOfMass(hkpRigidBody* body)
{
    // A reference into the motion state, not a copy, so it follows later changes to the motion.
    return body->getMotion()->getMotionState()->m_sweptTransform.m_centerOfMass1;
}

// v + ω × (p − centre of mass).
void velocityAt(hkpRigidBody* body, const hkVector4& p, hkVector4& out)
{
    hkVector4 r;
    r.setSub4(p, centreOfMass(body));
    hkVector4 c;
    c.setCross(body->getAngularVelocity(), r);
    out.setAdd4(body->getLinearVelocity(), c);
}

bool fitsOneBody(const hkArray<hkpEntity*>& e, const hkArray<hkpPhantom*>& p)
{
    return e.getSize() == 1 && p.getSize() == 0;
}

bool fitsTwoBodies(const hkArray<hkpEntity*>& e, const hkArray<hkpPhantom*>& p)
{
    return e.getSize() == 2 && p.getSize() == 0;
}

// Rounding can push the dot product of two unit vectors just past 1, say to 1.0000001, where acos
// gives NaN. The ends are therefore answered directly.
float clampedAcos(float c)
{
    if (c >= 1.0f) {
        return 0.0f;
    }
    if (c <= -1.0f) {
        return 3.14159265f;
    }
    return std::acos(c);
}

// Index of the x, y or z component with the largest magnitude. A tie keeps the lower index, so
// (0.2, -0.9, 0.9) gives 1, and a zero vector gives 0.
int largestComponent(const hkVector4& v)
{
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::fabs(v.v[i]) > std::fabs(v.v[best])) {
            best = i;
        }
    }
    return best;
}

} // namespace

// ---- spring ----

hkpSpringAction::hkpSpringAction(hkpEntity* entityA, hkpEntity* entityB, uint64_t userData)
    : hkpBinaryAction(entityA, entityB, userData), m_restLength(1.0f), m_strength(1000.0f), m_damping(0.1f),
      m_onCompression(true), m_onExtension(true)
{
    m_lastForce.setZero4();
    m_positionAinA.setZero4();
    m_positionBinB.setZero4();
}

// Both bodies must be attached and in place, since their current transforms turn the points into
// body space. The rest length becomes the present distance, so the spring starts unloaded; a
// different rest length has to be set after this call.
void hkpSpringAction::setPositionsInWorldSpace(const hkVector4& pointA, const hkVector4& pointB)
{
    m_positionAinA.setTransformedInversePos(rb(m_entityA)->getTransform(), pointA);
    m_positionBinB.setTransformedInversePos(rb(m_entityB)->getTransform(), pointB);
    hkVector4 d;
    d.setSub4(pointB, pointA);
    m_restLength = d.length3();
}

void hkpSpringAction::setPositionsInBodySpace(const hkVector4& pointA, const hkVector4& pointB)
{
    m_positionAinA = pointA;
    m_positionBinB = pointB;
    hkVector4 wa;
    hkVector4 wb;
    // The points are taken to world space just to measure the rest length at the bodies' current
    // poses.
    wa.setTransformedPos(rb(m_entityA)->getTransform(), pointA);
    wb.setTransformedPos(rb(m_entityB)->getTransform(), pointB);
    hkVector4 d;
    d.setSub4(wb, wa);
    m_restLength = d.length3();
}

void hkpSpringAction::applyActionStep(const hkStepInfo& stepInfo)
{
    hkpRigidBody* a = rb(m_entityA);
    hkpRigidBody* b = rb(m_entityB);
    hkVector4 pA;
    hkVector4 pB;
    pA.setTransformedPos(a->getTransform(), m_positionAinA);
    pB.setTransformedPos(b->getTransform(), m_positionBinB);
    hkVector4 d;
    d.setSub4(pB, pA);
    const float length = d.length3();
    // Points this close give no dependable direction to divide out. Like the one-sided test below,
    // this return leaves m_lastForce at its earlier value.
    if (length < 0.001f) {
        return;
    }
    hkVector4 n;
    n.setMul4(1.0f / length, d);
    // Both comparisons are strict, so at exactly the rest length the damping still acts, whichever
    // sides are switched off.
    if ((length < m_restLength && !m_onCompression) || (length > m_restLength && !m_onExtension)) {
        return;
    }
    hkVector4 vA;
    hkVector4 vB;
    velocityAt(a, pA, vA);
    velocityAt(b, pB, vB);
    hkVector4 rel;
    rel.setSub4(vB, vA);
    // Positive f draws the bodies together, as n runs from A to B. With strength 1000, rest length
    // 1, length 1.2 and no relative speed, f is 200: B gets -200 along n and A gets +200.
    const float f = rel.dot3(n) * m_damping + (length - m_restLength) * m_strength;
    hkVector4 force;
    force.setMul4(-f, n);
    b->activate();
    b->getMotion()->applyForceAtPoint(stepInfo.m_deltaTime, force, pB);
    // The stored force is the one on A; B's is its opposite.
    m_lastForce.setMul4(f, n);
    a->activate();
    a->getMotion()->applyForceAtPoint(stepInfo.m_deltaTime, m_lastForce, pA);
}

hkpAction* hkpSpringAction::cloneAction(const hkArray<hkpEntity*>& newEntities,
                                        const hkArray<hkpPhantom*>& newPhantoms) const
{
    if (!fitsTwoBodies(newEntities, newPhantoms)) {
        return nullptr;
    }
    hkpSpringAction* c = hkCreateObject<hkpSpringAction>(newEntities[0], newEntities[1], m_userData);
    if (!c) {
        return nullptr;
    }
    // The last force is not copied, so the clone starts with the zero set by its constructor.
    c->m_positionAinA = m_positionAinA;
    c->m_positionBinB = m_positionBinB;
    c->m_restLength = m_restLength;
    c->m_strength = m_strength;
    c->m_damping = m_damping;
    c->m_onCompression = m_onCompression;
    c->m_onExtension = m_onExtension;
    return c;
}

// ---- dashpot ----

hkpDashpotAction::hkpDashpotAction(hkpEntity* entityA, hkpEntity* entityB, uint64_t userData)
    : hkpBinaryAction(entityA, entityB, userData), m_strength(0.1f), m_damping(0.01f)
{
    m_point[0].setZero4();
    m_point[1].setZero4();
    m_impulse.setZero4();
}

void hkpDashpotAction::applyActionStep(const hkStepInfo& stepInfo)
{
    // The timer stays open until timerEnd at the bottom, so a return added in between would leave
    // it unpaired.
    hkMonitorStream::timerBegin("TtDashpot");
    hkpRigidBody* a = rb(m_entityA);
    hkpRigidBody* b = rb(m_entityB);
    const float k = stepInfo.m_deltaTime * 151.0f;
    hkVector4 pA;
    hkVector4 pB;
    pA.setTransformedPos(a->getTransform(), m_point[0]);
    pB.setTransformedPos(b->getTransform(), m_point[1]);
    hkVector4 dp;
    // There is no rest length: the impulse pulls until the two points coincide.
    dp.setSub4(pA, pB);
    hkVector4 dv;
    // These are the linear velocities of the bodies, not of the attachment points, so spin adds
    // nothing to the damping.
    dv.setSub4(a->getLinearVelocity(), b->getLinearVelocity());
    // m_impulse is what B receives, and A gets its negative. It already includes the step time
    // through k, which is why it goes to applyPointImpulse rather than to a force call. At a step
    // of 1/60, k is about 2.52, so strength 0.1 and an offset of 1 give about 0.25.
    m_impulse.setMul4(m_strength * k, dp);
    m_impulse.addMul4(k * m_damping, dv);
    hkVector4 neg;
    neg.setNeg4(m_impulse);
    a->activate();
    a->getMotion()->applyPointImpulse(neg, pA);
    b->activate();
    b->getMotion()->applyPointImpulse(m_impulse, pB);
    hkMonitorStream::timerEnd("Et");
}

hkpAction* hkpDashpotAction::cloneAction(const hkArray<hkpEntity*>& newEntities,
                                         const hkArray<hkpPhantom*>& newPhantoms) const
{
    if (!fitsTwoBodies(newEntities, newPhantoms)) {
        return nullptr;
    }
    hkpDashpotAction* c = hkCreateObject<hkpDashpotAction>(newEntities[0], newEntities[1], m_userData);
    if (!c) {
        return nullptr;
    }
    c->m_point[0] = m_point[0];
    c->m_point[1] = m_point[1];
    c->m_strength = m_strength;
    c->m_damping = m_damping;
    c->m_impulse = m_impulse;
    return c;
}

// ---- angular dashpot ----

hkpAngularDashpotAction::hkpAngularDashpotAction(hkpEntity* entityA, hkpEntity* entityB, uint64_t userData)
    : hkpBinaryAction(entityA, entityB, userData), m_rotation(0, 0, 0, 1), m_strength(0.1f), m_damping(0.01f)
{
}

void hkpAngularDashpotAction::applyActionStep(const hkStepInfo& stepInfo)
{
    hkpRigidBody* a = rb(m_entityA);
    hkpRigidBody* b = rb(m_entityB);
    const float k = stepInfo.m_deltaTime * 200.0f;
    hkQuaternion target;
    // The rotation a should have: b's rotation followed through by the stored relative one. The
    // error is zero when a's rotation equals this product.
    target.setMul(b->getRotation(), m_rotation);
    hkQuaternion r;
    r.setMulInverse(a->getRotation(), target);
    const float theta = 2.0f * clampedAcos(std::fabs(r.m_vec.v[3]));
    hkVector4 e;
    if (std::fabs(theta) > 0.001f) {
        e.setMul4(theta, r.m_vec);
    } else {
        // An error of 0.001 radians or less counts as none, which leaves just the damping term.
        e.setZero4();
    }
    hkVector4 dw;
    dw.setSub4(a->getAngularVelocity(), b->getAngularVelocity());
    hkVector4 impulse;
    impulse.setMul4(m_strength * k, e);
    impulse.addMul4(m_damping * k, dw);
    b->activate();
    b->getMotion()->applyAngularImpulse(impulse);
    hkVector4 neg;
    neg.setNeg4(impulse);
    a->activate();
    a->getMotion()->applyAngularImpulse(neg);
}

hkpAction* hkpAngularDashpotAction::cloneAction(const hkArray<hkpEntity*>& newEntities,
                                                const hkArray<hkpPhantom*>& newPhantoms) const
{
    if (!fitsTwoBodies(newEntities, newPhantoms)) {
        return nullptr;
    }
    hkpAngularDashpotAction* c = hkCreateObject<hkpAngularDashpotAction>(newEntities[0], newEntities[1], m_userData);
    if (!c) {
        return nullptr;
    }
    c->m_rotation = m_rotation;
    c->m_strength = m_strength;
    c->m_damping = m_damping;
    return c;
}

// ---- reorient ----

hkpReorientAction::hkpReorientAction() : hkpUnaryAction(nullptr), m_strength(0.0f), m_damping(0.0f)
{
    // The default object has no body, zero axes and zero gains, so it must be filled in before it
    // is stepped.
    m_rotationAxis.setZero4();
    m_upAxis.setZero4();
}

hkpReorientAction::hkpReorientAction(hkpEntity* entity, const hkVector4& rotationAxis, const hkVector4& upAxis,
                                     float strength, float damping)
    : hkpUnaryAction(entity), m_rotationAxis(rotationAxis), m_upAxis(upAxis), m_strength(strength),
      m_damping(damping)
{
}

void hkpReorientAction::applyActionStep(const hkStepInfo& stepInfo)
{
    hkpRigidBody* body = rb(m_entity);
    const hkQuaternion& q = body->getRotation();
    hkVector4 a;
    hkVector4 u;
    q.rotate(m_rotationAxis, a);
    q.rotate(m_upAxis, u);
    // m_upAxis serves twice: rotated by the body it gives u, the present up direction, and
    // unrotated it is the world direction to reach. Removing its part along a leaves w, the
    // nearest goal that turning about a can reach.
    hkVector4 w = m_upAxis;
    w.addMul4(-a.dot3(m_upAxis), a);
    w.normalize3();
    float phi = clampedAcos(w.dot3(u));
    hkVector4 h;
    h.setCross(u, w);
    // The arc cosine has no sign, so the sign comes from comparing u cross w with a. Testing the
    // largest component of each avoids deciding on a value near zero. With a = (0, 0, 1), u = (1,
    // 0, 0) and w = (0, 1, 0) the cross product is (0, 0, 1), the signs agree and phi stays
    // positive; with u and w swapped it turns negative.
    const int i = largestComponent(h);
    const int j = largestComponent(a);
    if ((h.v[i] < 0.0f) != (a.v[j] < 0.0f)) {
        phi = -phi;
    }
    hkVector4 impulse;
    // Both terms are divided by the step time, so shorter steps give larger impulses: strength 1,
    // phi 0.1 and 60 steps a second give 6 along a. The damping works against the whole angular
    // velocity, not just the part about a.
    impulse.setMul4(m_strength * phi * stepInfo.m_invDeltaTime, a);
    impulse.addMul4(-m_damping * stepInfo.m_invDeltaTime, body->getAngularVelocity());
    body->activate();
    body->getMotion()->applyAngularImpulse(impulse);
}

hkpAction* hkpReorientAction::cloneAction(const hkArray<hkpEntity*>& newEntities,
                                          const hkArray<hkpPhantom*>& newPhantoms) const
{
    if (!fitsOneBody(newEntities, newPhantoms)) {
        return nullptr;
    }
    hkpReorientAction* c =
        hkCreateObject<hkpReorientAction>(newEntities[0], m_rotationAxis, m_upAxis, m_strength, m_damping);
    if (c) {
        c->m_userData = m_userData;
    }
    return c;
}

// ---- motor ----

hkpMotorAction::hkpMotorAction(hkpEntity* entity, const hkVector4& axis, float spinRate, float gain)
    : hkpUnaryAction(entity), m_axis(axis), m_spinRate(spinRate), m_gain(gain), m_active(true)
{
    // The axis needs unit length because applyActionStep takes the spin rate as a dot product with
    // it.
    m_axis.normalize4();
}

void hkpMotorAction::applyActionStep(const hkStepInfo& stepInfo)
{
    // A motor switched off also leaves a sleeping body asleep.
    if (!m_active) {
        return;
    }
    hkpRigidBody* body = rb(m_entity);
    const hkRotation& r = body->getTransform().getRotation();
    hkVector4 localOmega;
    localOmega.setRotatedInverseDir(r, body->getAngularVelocity());
    // The axis is fixed in the body, so the spin is measured in body space. The result is a wanted
    // angular acceleration: a target of 10, a present spin of 4 and a gain of 0.5 give 3.
    const float s = (m_spinRate - m_axis.dot3(localOmega)) * m_gain;
    hkVector4 axisS;
    axisS.setMul4(s, m_axis);
    // Multiplying by the inertia turns that acceleration into a torque, so the same gain suits
    // bodies of different mass. The local inertia fits the body-space axis, and the torque is
    // rotated to world space afterwards.
    hkMatrix3 inertia;
    body->getMotion()->getInertiaLocal(inertia);
    hkVector4 local;
    local.setRotatedDir(inertia, axisS);
    hkVector4 torque;
    torque.setRotatedDir(r, local);
    body->activate();
    body->getMotion()->applyTorque(stepInfo.m_deltaTime, torque);
}

hkpAction* hkpMotorAction::cloneAction(const hkArray<hkpEntity*>& newEntities,
                                       const hkArray<hkpPhantom*>& newPhantoms) const
{
    if (!fitsOneBody(newEntities, newPhantoms)) {
        return nullptr;
    }
    hkpMotorAction* c = hkCreateObject<hkpMotorAction>(newEntities[0], m_axis, m_spinRate, m_gain);
    if (c) {
        // The constructor switches the motor on, so a stopped motor must pass its state on here.
        c->m_active = m_active;
        c->m_userData = m_userData;
    }
    return c;
}
