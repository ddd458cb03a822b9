/*
 * Resolves a single contact between two bodies directly. Each entry point turns its source, solver
 * accumulators or swept motions, into world-space masses, velocities and lever arms, then runs the
 * modifiers' begin step, solves, runs their end step and writes the velocities back. ModifierPass
 * carries the bodies' values and what the modifiers saved from begin to end, so the modifier chain
 * must not change in between. solveForNewPoint updates accumulators and motions together, while
 * solveAtToi updates motions and also reports two relative velocities.
 */
#include "physics/dynamics/collide/hkpSingleContactResponse.h"

#include <cmath>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/dynamics/collide/hkpSimpleContactConstraintData.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkpMotion.h"

namespace {

// Gives null for a null pointer and for an atom that is no modifier, which is what ends the walks
// below once they reach the contact atom.
hkpModifierConstraintAtom* nextModifier(const void* atom)
{
    auto* a = static_cast<const hkpConstraintAtom*>(atom);
    return a && a->isModifierType() ? reinterpret_cast<hkpModifierConstraintAtom*>(const_cast<hkpConstraintAtom*>(a))
                                    : nullptr;
}

// The modifiers' view of the two bodies around a response.
struct ModifierPass {
    hkpModifierResponseMass massA, massB;
    hkpModifierResponseVelocity velA, velB;
    hkpModifierResponseSaved saved[8];

    // This copies, so it has to be called again after the solve: the end step would otherwise see
    // the velocities from before the impulse.
    void load(const hkpSingleContactMass& ma, const hkpSingleContactVelocity& va, const hkpSingleContactMass& mb,
              const hkpSingleContactVelocity& vb)
    {
        massA = {ma.m_inverseMass, ma.m_inverseInertiaWorld};
        massB = {mb.m_inverseMass, mb.m_inverseInertiaWorld};
        velA = {va.m_linearVelocity, va.m_angularVelocity};
        velB = {vb.m_linearVelocity, vb.m_angularVelocity};
    }
    void storeMass(hkpSingleContactMass& ma, hkpSingleContactMass& mb) const
    {
        ma.m_inverseMass = massA.m_inverseMass;
        ma.m_inverseInertiaWorld = massA.m_inverseInertiaWorld;
        mb.m_inverseMass = massB.m_inverseMass;
        mb.m_inverseInertiaWorld = massB.m_inverseInertiaWorld;
    }
    void storeVelocity(hkpSingleContactVelocity& va, hkpSingleContactVelocity& vb) const
    {
        va = {velA.m_linearVelocity, velA.m_angularVelocity};
        vb = {velB.m_linearVelocity, velB.m_angularVelocity};
    }
};

// Response-begin, outermost modifier first; returns how many took part (at most 8 are walked).
int responseBegin(const hkpConstraintInstance* c, const hkVector4& normal, ModifierPass& pass)
{
    int n = 0;
    for (hkpModifierConstraintAtom* m = c ? nextModifier(c->m_constraintModifiers) : nullptr; m && n < 8;
         m = nextModifier(m->m_child)) {
        hkpModifierCollisionResponseBegin(*m, normal, pass.massA, pass.velA, pass.massB, pass.velB, pass.saved[n]);
        ++n;
    }
    return n;
}

// Walks in the same order as responseBegin, so modifier n finds what it saved in slot n; count
// must be the value that call returned.
void responseEnd(const hkpConstraintInstance* c, const hkVector4& normal, ModifierPass& pass, int count)
{
    int n = 0;
    for (hkpModifierConstraintAtom* m = c ? nextModifier(c->m_constraintModifiers) : nullptr; m && n < count;
         m = nextModifier(m->m_child)) {
        hkpModifierCollisionResponseEnd(*m, normal, pass.velA, pass.velB, pass.saved[n]);
        ++n;
    }
}

// Components 0 to 2 of m_inverseMasses are the inverse inertia diagonal and 3 is the inverse mass.
// worldToBody is not written when the rotation is the identity, so a caller must test the same
// flag before using it.
void fromAccumulator(const hkpBodyAccumulator& acc, const hkVector4& position, hkpSingleContactMass& mass,
                     hkpSingleContactVelocity& vel, hkMatrix3& worldToBody)
{
    mass.m_inverseMass = acc.m_inverseMasses.v[3];
    mass.m_offset.setSub4(position, acc.m_centreOfMass);
    mass.m_offset.v[3] = position.v[3] - acc.m_centreOfMass.v[3];
    vel.m_linearVelocity = acc.m_linearVelocity;
    if (acc.m_rotationIsIdentity) {
        vel.m_angularVelocity = acc.m_angularVelocity;
        mass.m_inverseInertiaWorld.setDiagonal(acc.m_inverseMasses.v[0], acc.m_inverseMasses.v[1],
                                               acc.m_inverseMasses.v[2]);
        return;
    }
    worldToBody.setCols(acc.m_worldToBody[0], acc.m_worldToBody[1], acc.m_worldToBody[2]);
    vel.m_angularVelocity.setRotatedInverseDir(worldToBody, acc.m_angularVelocity);
    vel.m_angularVelocity.v[3] = 0.0f;
    hkMatrix3 d, dR;
    d.setDiagonal(acc.m_inverseMasses.v[0], acc.m_inverseMasses.v[1], acc.m_inverseMasses.v[2]);
    dR.setMul(d, worldToBody);
    // R^T D R brings the body's diagonal into world axes: inverse inertias 1, 2, 3 under a quarter
    // turn about z become 2, 1, 3.
    mass.m_inverseInertiaWorld.setTransposeMul(worldToBody, dR);
}

void fromMotion(const hkpMotion& m, float time, const hkVector4& position, hkpSingleContactMass& mass,
                hkpSingleContactVelocity& vel, hkpSingleContactVelocity& path)
{
    const hkSweptTransform& st = m.m_motionState.m_sweptTransform;
    mass.m_inverseMass = m.m_inertiaAndMassInv.v[3];
    // The start time sits in m_centerOfMass0.v[3] and the inverse duration in
    // m_centerOfMass1.v[3]: start 2.0, inverse 60 and time 2.005 give 0.3, so the centre lies
    // three tenths along the sweep.
    const float f = (time - st.m_centerOfMass0.v[3]) * st.m_centerOfMass1.v[3];
    hkVector4 centre;
    for (int k = 0; k < 4; ++k) {
        centre.v[k] = (1.0f - f) * st.m_centerOfMass0.v[k] + f * st.m_centerOfMass1.v[k];
    }
    for (int k = 0; k < 4; ++k) {
        mass.m_offset.v[k] = position.v[k] - centre.v[k];
    }
    m.getInertiaInvWorld(mass.m_inverseInertiaWorld);
    vel.m_linearVelocity = m.m_linearVelocity;
    vel.m_angularVelocity = m.m_angularVelocity;
    const float k1 = st.m_centerOfMass1.v[3];
    for (int k = 0; k < 4; ++k) {
        // The mean velocity over the sweep, which can differ from the motion's current one: 0.1
        // travelled with an inverse duration of 60 gives 6.
        path.m_linearVelocity.v[k] = (st.m_centerOfMass1.v[k] - st.m_centerOfMass0.v[k]) * k1;
        path.m_angularVelocity.v[k] = m.m_motionState.m_deltaAngle.v[k] * k1;
    }
}

} // namespace

namespace hkpSingleContactResponse {

void buildContactFrame(const hkVector4& normal, hkpSingleContactFrame& out)
{
    const float ax = std::fabs(normal.v[0]), ay = std::fabs(normal.v[1]), az = std::fabs(normal.v[2]);
    const int h = ax > ay ? 0 : 1;
    const float smaller = ax > ay ? ay : ax;
    // Leaves out the smallest component; swapping the other two and negating one makes t
    // perpendicular to n. Normal (0.6, 0.8, 0) picks h = 1 and m = 0 and gives t = (-0.8, 0.6, 0)
    // and b = (0, 0, 1).
    const int m = az < smaller ? 1 - h : 2;
    hkVector4 t(0, 0, 0, 0);
    t.v[h] = normal.v[m];
    t.v[m] = -normal.v[h];
    const float len2 = t.v[0] * t.v[0] + t.v[1] * t.v[1] + t.v[2] * t.v[2];
    if (len2 > 0.0f) {
        const float inv = 1.0f / std::sqrt(len2);
        for (int k = 0; k < 3; ++k) {
            t.v[k] *= inv;
        }
    }
    out.m_n = normal;
    out.m_t = t;
    out.m_b.setCross(normal, t);
    out.m_b.v[3] = 0.0f;
}

// Without contactData no modifiers run. The params are an output too: confirmNewPoints reads
// m_impulseLimitExceeded from them afterwards.
float solveForNewPoint(hkpSimpleContactConstraintData* contactData, const hkContactPoint& point,
                       hkpSingleContactParams& params, hkpEntity* entityA, hkpEntity* entityB,
                       hkpBodyAccumulator* accumulatorA, hkpBodyAccumulator* accumulatorB)
{
    hkpSingleContactMass massA, massB;
    hkpSingleContactVelocity velA, velB;
    hkMatrix3 rA, rB;
    fromAccumulator(*accumulatorA, point.m_position, massA, velA, rA);
    fromAccumulator(*accumulatorB, point.m_position, massB, velB, rB);
    hkpSingleContactFrame frame;
    buildContactFrame(point.m_separatingNormal, frame);

    const hkpConstraintInstance* c = contactData ? contactData->m_constraint : nullptr;
    ModifierPass pass;
    pass.load(massA, velA, massB, velB);
    const int used = responseBegin(c, point.m_separatingNormal, pass);
    // The Jacobian must be built from the masses as the modifiers left them, so they are stored
    // first. The lever arms are not part of the pass and stay as computed.
    pass.storeMass(massA, massB);
    pass.storeVelocity(velA, velB);

    hkpSingleContactJacobian j;
    buildSingleContactJacobian(massA, massB, frame, j);
    const float impulse = solveSingleContact(j, params, velA, velB);

    pass.load(massA, velA, massB, velB);
    responseEnd(c, point.m_separatingNormal, pass, used);
    pass.storeVelocity(velA, velB);

    struct Side {
        hkpEntity* e;
        hkpBodyAccumulator* acc;
        const hkpSingleContactVelocity* v;
        const hkMatrix3* r;
    } sides[2] = {{entityA, accumulatorA, &velA, &rA}, {entityB, accumulatorB, &velB, &rB}};
    for (const Side& s : sides) {
        s.acc->m_linearVelocity = s.v->m_linearVelocity;
        // A fixed body keeps its motion's velocities, though its accumulator is still written.
        if (!s.e->isFixed()) {
            hkpMotion* m = s.e->getMotion();
            m->m_linearVelocity = s.v->m_linearVelocity;
            m->m_angularVelocity = s.v->m_angularVelocity;
        }
        if (s.acc->m_rotationIsIdentity) {
            s.acc->m_angularVelocity = s.v->m_angularVelocity;
        } else {
            // The solve worked in world space, so the result is rotated back into the body frame
            // that fromAccumulator rotated it out of.
            s.acc->m_angularVelocity.setRotatedDir(*s.r, s.v->m_angularVelocity);
            s.acc->m_angularVelocity.v[3] = 0.0f;
        }
    }
    return impulse;
}

void solveAtToi(const hkContactPoint& point, float time, hkpSingleContactParams& params, hkpMotion* motionA,
                hkpMotion* motionB, hkpConstraintInstance* constraint, float out[3])
{
    hkpSingleContactMass massA, massB;
    hkpSingleContactVelocity velA, velB, pathA, pathB;
    fromMotion(*motionA, time, point.m_position, massA, velA, pathA);
    fromMotion(*motionB, time, point.m_position, massB, velB, pathB);
    hkpSingleContactFrame frame;
    buildContactFrame(point.m_separatingNormal, frame);

    ModifierPass pass;
    pass.load(massA, velA, massB, velB);
    const int used = responseBegin(constraint, point.m_separatingNormal, pass);
    pass.storeMass(massA, massB);
    pass.storeVelocity(velA, velB);

    hkpSingleContactJacobian j;
    buildSingleContactJacobian(massA, massB, frame, j);
    out[0] = solveSingleContact(j, params, velA, velB);

    pass.load(massA, velA, massB, velB);
    responseEnd(constraint, point.m_separatingNormal, pass, used);
    pass.storeVelocity(velA, velB);

    // Both values use the velocities after the end step, paired with path velocities that the
    // solve did not touch. Component 0 is the one along the normal.
    out[1] = singleContactRelativeVelocity(j, pathA, velB).v[0];
    out[2] = singleContactRelativeVelocity(j, velA, pathB).v[0];
    for (auto [m, v] : {std::pair{motionA, &velA}, std::pair{motionB, &velB}}) {
        // Fixed motions are left as they are; the others change only here, after both relative
        // velocities have been taken.
        if (m->m_type != hkpMotion::MOTION_FIXED) {
            m->setLinearVelocity(v->m_linearVelocity);
            m->setAngularVelocity(v->m_angularVelocity);
        }
    }
}

} // namespace hkpSingleContactResponse
