// Chains of random bodies held by each joint kind, motors on and off, stepped for 1,000 steps
// under gravity from random starting velocities: every joint's error stays bounded and nothing
// runs away.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRotationalConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

using namespace dynamics_test;

namespace {

// Each chain has as many joints as bodies, because the first body is tied to the world and every
// later one to the body before it.
constexpr int kLinks = 5;

// A null entity stands for the world, whose frame is the identity, so the local point already is
// the world point. The cast is unchecked and relies on the entities in this file being created as
// hkpRigidBody.
hkVector4 worldPoint(const hkpEntity* e, const hkVector4& local)
{
    hkVector4 p;
    if (e == nullptr) {
        return local;
    }
    p.setTransformedPos(static_cast<const hkpRigidBody*>(e)->getTransform(), local);
    return p;
}

// Directions take the rotation alone. Adding the translation, as worldPoint does, would make an
// axis depend on where its body is.
hkVector4 worldDir(const hkpEntity* e, const hkVector4& local)
{
    if (e == nullptr) {
        return local;
    }
    hkVector4 d;
    d.setRotatedDir(static_cast<const hkpRigidBody*>(e)->getTransform().m_rotation, local);
    return d;
}

float distance(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(a, b);
    return d.length3();
}

// For unit vectors the cross product's length is the sine of the angle between them, which drops
// back to 0 when they point opposite ways. The added 1 keeps a flipped axis from passing as
// aligned: 0.05 rad apart gives about 0.05, 120 degrees gives 0.87 + 1 = 1.87, and 180 degrees
// gives 1.
float misalignment(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    return c.length3() + (a.dot3(b) < 0.0f ? 1.0f : 0.0f);
}

// The pivots of a joint whose frames are set local transforms, apart in world space.
float pivotError(const hkpConstraintInstance* c, const hkTransform& fa, const hkTransform& fb)
{
    return distance(worldPoint(c->getEntityA(), fa.m_translation), worldPoint(c->getEntityB(), fb.m_translation));
}

// The same frame column of both bodies, apart in world space.
float axisError(const hkpConstraintInstance* c, const hkRotation& ra, const hkRotation& rb, int k)
{
    return misalignment(worldDir(c->getEntityA(), ra.getColumn(k)), worldDir(c->getEntityB(), rb.getColumn(k)));
}

// One row of the table that runChain works through. The data that make returns carries a creation
// reference, which the caller has to release. A null motor asks for a joint without motors. The
// error function casts the instance's data to the type its own make created, so the two belong
// together and cannot be mixed between rows.
struct Kind {
    const char* name;
    // Makes the data for the link between bodies A and B (B null: the world) at the world pivot.
    std::function<hkpConstraintData*(const hkTransform& ta, const hkTransform& tb, const hkVector4& pivot,
                                      hkpConstraintMotor* motor)>
        make;
    // The joint's error for an instance of the data.
    std::function<float(const hkpConstraintInstance*)> error;
    // Strict upper limit on the largest error of any joint over the measured steps. Several error
    // functions add distances and sines of angles into one number, so this is a limit on their
    // sum.
    float bound;
    bool hasMotors = false;
    // Limit on the linear speed of the bodies. Rows whose joint leaves the bodies free to fall or
    // slide raise it, since gravity keeps adding speed there.
    float maxSpeed = 30.0f;
};

// The cast is not checked, so T must be the class that the same row's make created.
template <class T>
const T& dataOf(const hkpConstraintInstance* c)
{
    return *static_cast<const T*>(c->getData());
}

std::vector<Kind> kinds()
{
    // The hinge lambdas capture this by value, because the std::function objects in the returned
    // vector outlive this local.
    const hkVector4 axis(0, 0, 1);
    return {
        {"ball and socket",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpBallAndSocketConstraintData>();
             d->setInWorldSpace(ta, tb, p);
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& d = dataOf<hkpBallAndSocketConstraintData>(c);
             return distance(worldPoint(c->getEntityA(), d.m_atoms.m_pivots.m_translationA),
                             worldPoint(c->getEntityB(), d.m_atoms.m_pivots.m_translationB));
         },
         0.08f},
        {"hinge",
         [axis](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpHingeConstraintData>();
             d->setInWorldSpace(ta, tb, p, axis);
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& t = dataOf<hkpHingeConstraintData>(c).m_atoms.m_transforms;
             // Column 0 of the two frames is the hinge axis. Turning about it leaves that column
             // where it is, so the free motion of the joint adds nothing to the error.
             return pivotError(c, t.m_transformA, t.m_transformB) +
                    axisError(c, t.m_transformA.m_rotation, t.m_transformB.m_rotation, 0);
         },
         0.08f},
        {"limited hinge",
         [axis](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor* motor) {
             auto* d = hkCreateObject<hkpLimitedHingeConstraintData>();
             d->setInWorldSpace(ta, tb, p, axis);
             // The motor target of 0.3 set below lies inside this range, so motor and limits do
             // not pull against each other at rest.
             d->setMinAngularLimit(-0.6f);
             d->setMaxAngularLimit(0.6f);
             d->setMaxFrictionTorque(0.1f);
             // Runs without motors pass null and skip this block. With a motor, it is switched on
             // before runChain has built an instance around the data, hence the null first
             // argument.
             if (motor) {
                 d->setMotor(motor);
                 d->setMotorTargetAngle(0.3f);
                 d->setMotorActive(nullptr, true);
             }
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& t = dataOf<hkpLimitedHingeConstraintData>(c).m_atoms.m_transforms;
             return pivotError(c, t.m_transformA, t.m_transformB) +
                    axisError(c, t.m_transformA.m_rotation, t.m_transformB.m_rotation, 0);
         },
         0.08f, true},
        {"prismatic",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor* motor) {
             auto* d = hkCreateObject<hkpPrismaticConstraintData>();
             d->setInWorldSpace(ta, tb, p, hkVector4(1, 0.5f, 0));
             d->setMinLinearLimit(-0.3f);
             d->setMaxLinearLimit(0.3f);
             if (motor) {
                 d->setMotor(motor);
                 // The target stays inside the limits of -0.3 to 0.3, so the motor does not press
                 // the joint against a stop.
                 d->setMotorTargetPosition(0.1f);
                 d->setMotorActive(nullptr, true);
             }
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& d = dataOf<hkpPrismaticConstraintData>(c);
             const auto& t = d.m_atoms.m_transforms;
             // Off the shaft, turned, or past the range.
             const hkVector4 pa = worldPoint(c->getEntityA(), t.m_transformA.m_translation);
             // The frame of body B carries the shaft, so the offset of pivot A from pivot B is
             // split along B's axis. With 0.35 along the shaft, 0.02 across it and no turn, over
             // is 0.05, off is 0.02 long and the error is 0.07, just within the bound of 0.08.
             const hkVector4 pb = worldPoint(c->getEntityB(), t.m_transformB.m_translation);
             hkVector4 d3;
             d3.setSub4(pa, pb);
             const hkVector4 shaft = worldDir(c->getEntityB(), t.m_transformB.m_rotation.getColumn(0));
             const float along = d3.dot3(shaft);
             hkVector4 off = d3;
             // Taking out the part along the shaft leaves the sideways offset. This works because
             // a column of a rotation has unit length, so the dot product above is a true
             // distance.
             off.addMul4(-along, shaft);
             const float over = std::fabs(along) > 0.3f ? std::fabs(along) - 0.3f : 0.0f;
             // A slider permits no relative rotation, so all three columns are compared. A small
             // turn about one axis tilts the other two columns, so it counts about twice: 0.03 rad
             // adds roughly 0.06.
             float turned = 0.0f;
             for (int k = 0; k < 3; ++k) {
                 turned += axisError(c, t.m_transformA.m_rotation, t.m_transformB.m_rotation, k);
             }
             return off.length3() + over + turned;
         },
         0.08f, true},
        {"ragdoll",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor* motor) {
             auto* d = hkCreateObject<hkpRagdollConstraintData>();
             d->setInWorldSpace(ta, tb, p, hkVector4(1, 0, 0), hkVector4(0, 1, 0));
             d->setMaxFrictionTorque(0.05f);
             if (motor) {
                 // One motor object serves all three slots, and also the other joints of the
                 // chain.
                 d->setTwistMotor(motor);
                 d->setPlaneMotor(motor);
                 d->setConeMotor(motor);
                 d->setMotorsActive(nullptr, true);
             }
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& t = dataOf<hkpRagdollConstraintData>(c).m_atoms.m_transforms;
             // Pivots together and the twist axis within the cone (1 rad) with some slack.
             const float cone = std::acos(std::max(-1.0f, std::min(1.0f, worldDir(c->getEntityA(),
                                                                                     t.m_transformA.m_rotation.getColumn(0))
                                                                             .dot3(worldDir(c->getEntityB(),
                                                                                            t.m_transformB.m_rotation.getColumn(0))))));
             // The swing counts only beyond the cone: a twist axis 1.05 rad away adds 0.05, and
             // one at 0.9 rad adds nothing.
             return pivotError(c, t.m_transformA, t.m_transformB) + (cone > 1.0f ? cone - 1.0f : 0.0f);
         },
         0.1f, true},
        {"stiff spring",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpStiffSpringConstraintData>();
             // Body A lies on the +x side of the pivot, so its end of the rod is moved towards it
             // and B's end the other way. For the first link the pivot is at x = 0.5 and the ends
             // are at 0.75 and 0.25.
             hkVector4 pa = p, pb = p;
             pa.v[0] += 0.25f;  // a rod 0.5 long across the gap
             pb.v[0] -= 0.25f;
             d->setInWorldSpace(ta, tb, pa, pb);
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& d = dataOf<hkpStiffSpringConstraintData>(c);
             // The absolute value makes a squeezed rod count as much as a stretched one: 0.47 or
             // 0.53 against a length of 0.5 both give 0.03.
             return std::fabs(distance(worldPoint(c->getEntityA(), d.m_atoms.m_pivots.m_translationA),
                                       worldPoint(c->getEntityB(), d.m_atoms.m_pivots.m_translationB)) -
                              d.getLength());
         },
         0.08f},
        {"wheel",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpWheelConstraintData>();
             d->setInWorldSpace(ta, tb, p, hkVector4(0, 0, 1), hkVector4(0, 1, 0), hkVector4(0, 1, 0));
             d->setSuspensionStrength(0.3f);
             d->setSuspensionDamping(0.1f);
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& a = dataOf<hkpWheelConstraintData>(c).m_atoms;
             // Off the suspension line, and the axle turned away from the steering frame's.
             const hkVector4 pa = worldPoint(c->getEntityA(), a.m_suspensionBase.m_transformA.m_translation);
             const hkVector4 pb = worldPoint(c->getEntityB(), a.m_suspensionBase.m_transformB.m_translation);
             hkVector4 d3;
             d3.setSub4(pa, pb);
             const hkVector4 susp = worldDir(c->getEntityB(), a.m_suspensionBase.m_transformB.m_rotation.getColumn(0));
             hkVector4 off = d3;
             // Travel along the suspension is allowed, so it is removed whatever its size. An
             // offset of 0.3 along the line and 0.02 across it leaves an error of 0.02 from this
             // part.
             off.addMul4(-d3.dot3(susp), susp);
             return off.length3() + axisError(c, a.m_steeringBase.m_rotationA, a.m_steeringBase.m_rotationB, 0);
         },
         0.08f},
        {"rotational",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4&, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpRotationalConstraintData>();
             // Hold the rotation the bodies start with.
             hkRotation rel;
             // This is the orientation of A as seen from B. For the first link tb is the identity,
             // so it is simply A's own starting rotation. Using ta alone for the later links would
             // ask for a different relative rotation from the one they start with, and the joint
             // would begin with a large error.
             rel.setTransposeMul(tb.m_rotation, ta.m_rotation);
             hkQuaternion q;
             q.set(rel);
             d->setRelativeRotation(q);
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& r = dataOf<hkpRotationalConstraintData>(c).m_atoms.m_rotations;
             float e = 0.0f;
             // No relative rotation is free here, so every column has to agree; a single column
             // would miss a turn about itself.
             for (int k = 0; k < 3; ++k) {
                 e += axisError(c, r.m_rotationA, r.m_rotationB, k);
             }
             return e;
         },
         // Nothing holds the positions: the chain falls freely.
         0.08f, false, 200.0f},
        {"hinge limits",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4&, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpHingeLimitsData>();
             d->setInWorldSpace(ta, tb, hkVector4(0, 0, 1));
             d->m_atoms.m_angLimit.m_minAngle = -0.5f;
             d->m_atoms.m_angLimit.m_maxAngle = 0.5f;
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& r = dataOf<hkpHingeLimitsData>(c).m_atoms.m_rotations;
             // This is the hinge's axle check without a pivot term, because this data is given no
             // pivot and leaves the bodies' positions alone.
             return axisError(c, r.m_rotationA, r.m_rotationB, 0);
         },
         0.08f, false, 200.0f},
        {"ragdoll limits",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4&, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpRagdollLimitsData>();
             d->setInWorldSpace(ta, tb, hkVector4(1, 0, 0), hkVector4(0, 1, 0));
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& r = dataOf<hkpRagdollLimitsData>(c).m_atoms.m_rotations;
             const float cosine = worldDir(c->getEntityA(), r.m_rotationA.getColumn(0))
                                      .dot3(worldDir(c->getEntityB(), r.m_rotationB.getColumn(0)));
             // Rounding can push the dot product of two unit vectors slightly past 1, where acos
             // returns NaN. The clamp turns such a value into an angle of 0.
             const float cone = std::acos(std::max(-1.0f, std::min(1.0f, cosine)));
             return cone > 1.0f ? cone - 1.0f : 0.0f;
         },
         0.08f, false, 200.0f},
        {"point to plane",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4& p, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpPointToPlaneConstraintData>();
             d->setInWorldSpace(ta, tb, p, hkVector4(0, 1, 0));
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& t = dataOf<hkpPointToPlaneConstraintData>(c).m_atoms.m_transforms;
             hkVector4 d3;
             d3.setSub4(worldPoint(c->getEntityA(), t.m_transformA.m_translation),
                        worldPoint(c->getEntityB(), t.m_transformB.m_translation));
             // Only the offset along the plane's normal counts, and the normal is column 0 of B's
             // frame. With a normal of (0, 1, 0), an offset of (0.4, 0.05, 0) gives 0.05; the 0.4
             // is free sliding.
             return std::fabs(d3.dot3(worldDir(c->getEntityB(), t.m_transformB.m_rotation.getColumn(0))));
         },
         // A plane turns with the body that carries it: the links slide away down their
         // partners' planes, fast, and the error is measured at those speeds.
         0.15f, false, 200.0f},
        {"pulley",
         [](const hkTransform& ta, const hkTransform& tb, const hkVector4&, hkpConstraintMotor*) {
             auto* d = hkCreateObject<hkpPulleyConstraintData>();
             // The rope runs from each body's centre to a fixed world point above it, 2 over A and
             // 3 over B. With the leverage of 2 the weighted length starts at 2 + 2 * 3 = 8. For
             // the first link B is the world, so its part stays at 3 and only A's part can change.
             hkVector4 fa = ta.m_translation, fb = tb.m_translation;
             fa.v[1] += 2.0f;
             fb.v[1] += 3.0f;
             d->setInWorldSpace(ta, tb, ta.m_translation, tb.m_translation, fa, fb, 2.0f);
             return d;
         },
         [](const hkpConstraintInstance* c) {
             const auto& a = dataOf<hkpPulleyConstraintData>(c).m_atoms;
             const float la = distance(worldPoint(c->getEntityA(), a.m_translations.m_translationA),
                                       a.m_pulley.m_fixedPivotAinWorld);
             const float lb = distance(worldPoint(c->getEntityB(), a.m_translations.m_translationB),
                                       a.m_pulley.m_fixedPivotBinWorld);
             // B's side is weighted by the leverage: if B's part grows by 0.1, A's part must
             // shrink by 0.2 to keep the sum. A slack rope counts as an error just like a
             // stretched one.
             return std::fabs(la + a.m_pulley.m_leverageOnBodyB * lb - a.m_pulley.m_ropeLength);
         },
         0.08f},
    };
}

// The non-finite case has its own flag because the maxima cannot show it: a NaN loses every
// comparison and would leave them unchanged.
struct Result {
    float maxError = 0.0f;
    float maxSpeed = 0.0f;
    bool finite = true;
};

// Builds one chain from the seed, steps it and returns the worst values seen. The motor is
// borrowed: the caller keeps its reference and must hold it until this returns.
Result runChain(const Kind& kind, hkpConstraintMotor* motor, unsigned seed)
{
    // Being declared first, it is destroyed last, after the world, joints, bodies and shape have
    // been released at the end of the function.
    Env env;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A random vector: z drawn first, then y, then x (the order the bounds below were measured
    // with), one statement each, so a seed gives the same chain under every compiler.
    const auto draw = [&] {
        const float z = u(rng);
        const float y = u(rng);
        const float x = u(rng);
        return hkVector4(x, y, z);
    };
    hkpWorldCinfo info = discreteInfo();
    info.m_gravity.set(0, -9.8f, 0);
    hkpWorld* world = new hkpWorld(info);
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.15f);
    std::vector<hkpRigidBody*> bodies;
    std::vector<hkpConstraintInstance*> joints;
    // Takes the place of B's transform for the link to the world. It has to be the identity to
    // agree with worldPoint and worldDir, which treat a null entity that way.
    hkTransform worldFrame;
    worldFrame.setIdentity();
    const hkpRigidBody* previous = nullptr;
    for (int i = 0; i < kLinks; ++i) {
        hkpRigidBodyCinfo bi;
        bi.m_shape = shape;
        // Body i sits at x = i + 1 and its pivot at x = i + 0.5, halfway to the previous body. For
        // i = 2 that is a body at 3, a partner at 2 and a pivot at 2.5.
        bi.m_position.set(float(i + 1), 20.0f, 0.0f);
        // The order of the draws is part of the test: axis, angle, mass, linear velocity, angular
        // velocity. Adding or moving one changes every later number, and so the chain that a seed
        // stands for and the errors that are compared with the bounds.
        hkVector4 turn = draw();
        // Shifts z from [-1, 1) to [1, 3), so the vector cannot be near zero when it is
        // normalized.
        turn.v[2] += 2.0f;
        turn.normalize3();
        bi.m_rotation.setAxisAngle(turn, 3.0f * u(rng));
        // Masses run from 0.5 to 2, so neighbours can differ by up to a factor of 4.
        bi.m_mass = 1.25f + 0.75f * u(rng);
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
        world->addEntity(b);
        b->setLinearVelocity(draw());
        b->setAngularVelocity(draw());
        // Nothing is stepped while the chain is built, so this is still the partner's starting
        // transform and the new joint begins with its frames in agreement.
        const hkTransform& tb = previous ? previous->getTransform() : worldFrame;
        const hkVector4 pivot(float(i) + 0.5f, 20.0f, 0.0f);
        hkpConstraintData* data = kind.make(b->getTransform(), tb, pivot, motor);
        // The new body is A and the previous one B, the same order in which make received the
        // transforms. Swapping them in one place alone would attach the frames to the wrong
        // bodies.
        auto* c = hkCreateObject<hkpConstraintInstance>(b, const_cast<hkpRigidBody*>(previous), data);
        world->addConstraint(c);
        // Gives up the reference that make handed over. The error functions still read the data
        // through the instance, so from here on it lives as long as the instance holds it.
        data->removeReference();
        joints.push_back(c);
        bodies.push_back(b);
        previous = b;
    }
    Result r;
    for (int step = 0; step < 1000; ++step) {
        // A failed step is reported through the finite flag. The loop is left rather than the
        // function, so the cleanup below still runs.
        if (world->stepDeltaTime(kDt) != HK_STEP_RESULT_SUCCESS) {
            r.finite = false;
            break;
        }
        // Neither errors nor speeds are recorded in these steps, which leaves steps 100 to 999 to
        // be judged.
        if (step < 100) {
            continue;  // the random start settles first
        }
        for (hkpConstraintInstance* c : joints) {
            const float e = kind.error(c);
            // Checked before the maximum is taken, because std::max(maxError, NaN) returns
            // maxError and the bad value would vanish.
            r.finite = r.finite && std::isfinite(e);
            r.maxError = std::max(r.maxError, e);
        }
        for (hkpRigidBody* b : bodies) {
            const float v = b->getMotion()->getLinearVelocity().length3();
            r.finite = r.finite && std::isfinite(v);
            r.maxSpeed = std::max(r.maxSpeed, v);
        }
    }
    // The joints go first, while the world and the bodies they connect still exist. The bodies are
    // never removed by hand; the creation references held here keep them valid past the deletion
    // of the world, and they are dropped afterwards.
    for (hkpConstraintInstance* c : joints) {
        world->removeConstraint(c);
        c->removeReference();
    }
    delete world;
    for (hkpRigidBody* b : bodies) {
        b->removeReference();
    }
    shape->removeReference();
    return r;
}

// Twelve kinds run with motors off, and the three that have motors run again with them on. With
// two seeds each, that makes 30 chains.
TEST(JointChains, EveryKindHoldsARandomChainFor1000Steps)
{
    // The motor is created and released outside runChain, so this environment has to span its
    // whole life, around the ones that the runs create.
    Env env;
    hkpPositionConstraintMotor* motor = hkCreateObject<hkpPositionConstraintMotor>();
    motor->m_maxForce = 50.0f;
    for (const Kind& kind : kinds()) {
        for (bool motorOn : {false, true}) {
            // A kind without motors ignores the argument, so a second pass would only repeat the
            // first.
            if (motorOn && !kind.hasMotors) {
                continue;
            }
            for (unsigned seed : {1u, 2u}) {
                const Result r = runChain(kind, motorOn ? motor : nullptr, seed);
                // The trace covers the three checks below and names the kind, the motor state and
                // the seed, which is what is needed to run a failing chain again. The checks are
                // EXPECT, so one bad chain does not stop the others.
                SCOPED_TRACE(std::string(kind.name) + (motorOn ? " with motors" : "") + " seed " +
                             std::to_string(seed));
                EXPECT_TRUE(r.finite);
                EXPECT_LT(r.maxError, kind.bound);
                EXPECT_LT(r.maxSpeed, kind.maxSpeed);
            }
        }
    }
    motor->removeReference();
}

// One body on the world through a limited hinge or a prismatic joint, without gravity: the
// position motor brings the joint to its target and holds it there.
TEST(JointChains, PositionMotorsReachTheirTargets)
{
    // Pass 0 builds the limited hinge and pass 1 the prismatic joint, each in a fresh world.
    for (int kind = 0; kind < 2; ++kind) {
        Env env;
        hkpWorld* world = new hkpWorld(discreteInfo());
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.15f);
        hkpRigidBodyCinfo bi;
        bi.m_shape = shape;
        // The pivot is the world origin, so in the body's own frame it lies at (-1, 0, 0).
        bi.m_position.set(1, 0, 0);
        bi.m_mass = 1.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
        world->addEntity(b);
        hkTransform identity;
        identity.setIdentity();
        auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
        hkpConstraintData* data;
        if (kind == 0) {
            auto* d = hkCreateObject<hkpLimitedHingeConstraintData>();
            // The axle is the x axis, which runs through the body's centre. The motor therefore
            // spins the body in place, and the check below expects its x to stay at 1.
            d->setInWorldSpace(b->getTransform(), identity, hkVector4(0, 0, 0), hkVector4(1, 0, 0));
            d->setMotor(motor);
            d->setMotorTargetAngle(0.5f);
            d->setMotorActive(nullptr, true);
            data = d;
        } else {
            auto* d = hkCreateObject<hkpPrismaticConstraintData>();
            d->setInWorldSpace(b->getTransform(), identity, hkVector4(0, 0, 0), hkVector4(1, 0, 0));
            d->setMotor(motor);
            d->setMotorTargetPosition(0.25f);
            d->setMotorActive(nullptr, true);
            data = d;
        }
        auto* c = hkCreateObject<hkpConstraintInstance>(b, nullptr, data);
        world->addConstraint(c);
        for (int step = 0; step < 300; ++step) {
            ASSERT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        }
        const hkTransform& t = b->getTransform();
        if (kind == 0) {
            // Body A's second frame axis (y at the start) turned about the axle x.
            hkVector4 a1;
            a1.setRotatedDir(t.m_rotation, hkVector4(0, 1, 0));
            // Turning (0, 1, 0) by 0.5 about x gives (0, 0.878, 0.479), and atan2 of z over y
            // brings back 0.5 with its sign.
            EXPECT_NEAR(std::atan2(a1.v[2], a1.v[1]), 0.5f, 0.01f);
            EXPECT_NEAR(t.m_translation.v[0], 1.0f, 0.01f);
        } else {
            // Pivot A (the world origin in body A) 0.25 along the shaft from pivot B.
            EXPECT_NEAR(t.m_translation.v[0], 1.25f, 0.01f);
            EXPECT_NEAR(t.m_translation.v[1], 0.0f, 0.01f);
        }
        world->removeConstraint(c);
        c->removeReference();
        data->removeReference();
        motor->removeReference();
        delete world;
        b->removeReference();
        shape->removeReference();
    }
}

// A ragdoll joint on the world with its three motors on, without gravity: the body turns to the
// target orientation, whether the target twists about the twist axis or swings it in the cone.
TEST(JointChains, RagdollMotorsTurnTheLimbToItsTarget)
{
    // The joint's twist axis is x. The first case turns about it, while the other two turn about y
    // and so swing the twist axis, once to each side. Both swings are well inside the 1 rad cone.
    struct Case {
        hkVector4 axis;
        float angle;
    } cases[] = {{hkVector4(1, 0, 0), 0.3f}, {hkVector4(0, 1, 0), 0.3f}, {hkVector4(0, 1, 0), -0.4f}};
    for (const Case& c : cases) {
        Env env;
        hkpWorld* world = new hkpWorld(discreteInfo());
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.15f);
        hkpRigidBodyCinfo bi;
        bi.m_shape = shape;
        bi.m_position.set(1, 0, 0);
        bi.m_mass = 1.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
        world->addEntity(b);
        hkTransform identity;
        identity.setIdentity();
        auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
        auto* d = hkCreateObject<hkpRagdollConstraintData>();
        d->setInWorldSpace(b->getTransform(), identity, hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
        d->setTwistMotor(motor);
        d->setPlaneMotor(motor);
        d->setConeMotor(motor);
        hkRotation target;
        // The other side of the joint is the world and both frames are built from the same world
        // axes, so the target can be compared directly with the body's world rotation below.
        target.setAxisAngle(c.axis, c.angle);
        d->setTarget(target);
        d->setMotorsActive(nullptr, true);
        auto* instance = hkCreateObject<hkpConstraintInstance>(b, nullptr, d);
        world->addConstraint(instance);
        for (int step = 0; step < 300; ++step) {
            ASSERT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        }
        const hkRotation& r = b->getTransform().m_rotation;
        // Comparing the whole matrix also catches a turn the wrong way: angles of 0.4 and -0.4
        // share their cosines and differ only in the sine entries, by about 0.78. A body that
        // never moved would miss the 0.3 target by about 0.30 in those entries, far over the
        // tolerance.
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(r(i, k), target(i, k), 0.02f) << c.axis.v[0] << c.axis.v[1] << " " << c.angle;
            }
        }
        // Same order as in runChain: the joint leaves the world before the world is deleted, and
        // the body and its shape are released last.
        world->removeConstraint(instance);
        instance->removeReference();
        d->removeReference();
        motor->removeReference();
        delete world;
        b->removeReference();
        shape->removeReference();
    }
}

} // namespace
