/*
 * Stores a rigid body's motion and changes its velocities through impulses, with one class for
 * each way of treating inertia. The state shared by the kinds lives in the base: the swept motion
 * state, the velocities, and one vector holding inverse inertia in x, y, z and inverse mass in w.
 * Forces and torques are multiplied by the time step and then follow the impulse path, so the
 * inverse values decide how strongly a body responds, and zero means it does not respond. The
 * factory functions build a kind by placement new in storage the caller supplies; the type byte
 * chooses the class and has to agree with the object found there. Keyframed motions also own one
 * reference to a saved motion, which rules how copies are made.
 */
#include "physics/dynamics/motion/hkpMotion.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "physics/base/math/hkMathSse.h"
#include "physics/dynamics/common/hkUFloat8.h"

hkpMotion::hkpMotion(const hkVector4& position, const hkQuaternion& rotation)
{
    // A placeholder that the constructors of the concrete kinds overwrite once this base
    // constructor has run.
    m_type = MOTION_INVALID;
    m_deactivationIntegrateCounter = NEVER_DEACTIVATE;
    m_deactivationNumInactiveFrames[0] = 0;
    m_deactivationNumInactiveFrames[1] = 0;
    m_motionState.initMotionState(position, rotation);
    // Zero inverses stand for infinite mass and inertia. The sphere constructors leave them so,
    // and such a motion ignores impulses until its mass and inertia are set; the box constructor
    // replaces them with ones.
    m_inertiaAndMassInv.setZero4();
    m_linearVelocity.setZero4();
    m_angularVelocity.setZero4();
    m_deactivationRefPosition[0].setZero4();
    m_deactivationRefPosition[1].setZero4();
    m_deactivationRefOrientation[0] = 0;
    m_deactivationRefOrientation[1] = 0;
    m_savedMotion = nullptr;
    m_savedQualityTypeIndex = 0;
}

// Zero is the code for infinite mass and is stored as inverse 0, which avoids a division by zero.
// A mass of 4 is stored as 0.25.
void hkpMotion::setMass(float m)
{
    setMassInv(m != 0.0f ? 1.0f / m : 0.0f);
}

void hkpMotion::setMassInv(float mInv)
{
    // Only w is written, so the inverse inertia in x, y and z is kept and mass and inertia can be
    // set in either order.
    m_inertiaAndMassInv.v[3] = mInv;
}

// Mirrors setMass: an inverse of 0 comes back as mass 0, so a result of 0 means infinite mass and
// not a weightless body.
float hkpMotion::getMass() const
{
    const float w = m_inertiaAndMassInv.v[3];
    return w != 0.0f ? 1.0f / w : 0.0f;
}

void hkpMotion::setCenterOfMassInLocal(const hkVector4& centerOfMass)
{
    // The helper receives only the motion state, here and in the four setters that follow, so
    // velocities, mass and the deactivation samples stay as they were after a body is moved this
    // way.
    hkSweptTransformUtil::setCentreOfMassLocal(centerOfMass, m_motionState);
}

void hkpMotion::setPosition(const hkVector4& position)
{
    hkSweptTransformUtil::setPosition(position, m_motionState);
}

void hkpMotion::setRotation(const hkQuaternion& rotation)
{
    hkSweptTransformUtil::setRotation(rotation, m_motionState);
}

void hkpMotion::setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation)
{
    hkSweptTransformUtil::setPositionAndRotation(position, rotation, m_motionState);
}

void hkpMotion::setTransform(const hkTransform& transform)
{
    hkSweptTransformUtil::setTransform(transform, m_motionState);
}

void hkpMotion::setLinearVelocity(const hkVector4& v)
{
    m_linearVelocity = v;
}

void hkpMotion::setAngularVelocity(const hkVector4& w)
{
    m_angularVelocity = w;
}

void hkpMotion::applyLinearImpulse(const hkVector4& impulse)
{
    // Changes velocity by impulse times inverse mass: with mass 2, an impulse of 6 along x adds 3
    // to the x velocity. No angular change is made, as if the impulse went through the centre of
    // mass.
    m_linearVelocity.addMul4(m_inertiaAndMassInv.v[3], impulse);
}

// A partial copy: type, mass, inertia, inactive-frame counts and reference samples in motionOut
// keep their old values. Use copyMotionData when the whole state is needed.
void hkpMotion::getMotionStateAndVelocitiesAndDeactivationType(hkpMotion* motionOut) const
{
    motionOut->m_motionState = m_motionState;
    motionOut->m_linearVelocity = m_linearVelocity;
    motionOut->m_angularVelocity = m_angularVelocity;
    motionOut->m_deactivationIntegrateCounter = m_deactivationIntegrateCounter;
}

void hkpMotion::approxTransformAt(float time, hkTransform& out) const
{
    m_motionState.m_sweptTransform.approxTransformAt(time, out);
}

// Each 16-bit counter holds a frame count in its low 14 bits and a two-bit select stamp in the top
// two. Only the stamps are replaced here, so the counts survive, and code reading a count has to
// mask with 0x3FFF.
void hkpMotion::setDeactivationStamps(uint8_t selectFlag0, uint8_t selectFlag1, uint8_t worldCounter)
{
    const unsigned d = m_deactivationIntegrateCounter;
    // The flag is stored inverted when the world counter has not yet reached this motion's own
    // slot in the cycle. The first stamp compares within a cycle of 4, the second compares the
    // full counter. With d = 6 and worldCounter = 5, the first test is 1 >= 2 and the second 5 >=
    // 6; both fail, so a flag of 1 becomes 0xFE, whose low two bits are 2, and the stamp bits read
    // 0x8000.
    const unsigned s0 = (worldCounter & 3u) >= (d & 3u) ? selectFlag0 : uint8_t(~selectFlag0);
    const unsigned s1 = unsigned(worldCounter) >= d ? selectFlag1 : uint8_t(~selectFlag1);
    m_deactivationNumInactiveFrames[0] = uint16_t((m_deactivationNumInactiveFrames[0] & 0x3FFFu) | ((s0 & 3u) << 14));
    m_deactivationNumInactiveFrames[1] = uint16_t((m_deactivationNumInactiveFrames[1] & 0x3FFFu) | ((s1 & 3u) << 14));
}

// Copies the motion's fields but not the object's reference count or memory size, which belong to
// the destination's own allocation.
void hkpMotion::copyMotionData(const hkpMotion& o)
{
    m_type = o.m_type;
    m_deactivationIntegrateCounter = o.m_deactivationIntegrateCounter;
    m_deactivationNumInactiveFrames[0] = o.m_deactivationNumInactiveFrames[0];
    m_deactivationNumInactiveFrames[1] = o.m_deactivationNumInactiveFrames[1];
    m_motionState = o.m_motionState;
    m_inertiaAndMassInv = o.m_inertiaAndMassInv;
    m_linearVelocity = o.m_linearVelocity;
    m_angularVelocity = o.m_angularVelocity;
    m_deactivationRefPosition[0] = o.m_deactivationRefPosition[0];
    m_deactivationRefPosition[1] = o.m_deactivationRefPosition[1];
    m_deactivationRefOrientation[0] = o.m_deactivationRefOrientation[0];
    m_deactivationRefOrientation[1] = o.m_deactivationRefOrientation[1];
    // The pointer is copied without adding a reference. A caller that keeps the copy has to clear
    // this field or take a reference, or the destructor of a keyframed copy would release one it
    // never held.
    m_savedMotion = o.m_savedMotion;
    m_savedQualityTypeIndex = o.m_savedQualityTypeIndex;
}

// Computes R D R^T, which turns a tensor that is diagonal in body axes into world axes. With a
// quarter turn about z, diag(1, 2, 3) becomes diag(2, 1, 3), because the body's x axis now lies
// along world y.
void hkpMotion::rotateDiagonal(float x, float y, float z, hkMatrix3& out) const
{
    const hkRotation& r = m_motionState.m_transform.m_rotation;
    hkMatrix3 d;
    d.setDiagonal(x, y, z);
    hkMatrix3 rd;
    rd.setMul(r, d);
    out.setMulTranspose(rd, r);
}

// ---------------------------------------------------------------------------------------------
// Box kinds

hkpBoxMotion::hkpBoxMotion(const hkVector4& position, const hkQuaternion& rotation) : hkpMotion(position, rotation)
{
    m_type = MOTION_BOX_INERTIA;
    // Starts with mass 1 and unit inertia, so the reciprocals taken by the inertia getters are
    // finite from the start.
    m_inertiaAndMassInv.set(1, 1, 1, 1);
}

void hkpBoxMotion::setMass(float m)
{
    // A mass of 0 means infinite mass here as in the base kind (1/0 would store infinity).
    setMassInv(m != 0.0f ? 1.0f / m : 0.0f);
}

void hkpBoxMotion::getInertiaLocal(hkMatrix3& out) const
{
    const hkVector4& i = m_inertiaAndMassInv;
    out.setDiagonal(1.0f / i.v[0], 1.0f / i.v[1], 1.0f / i.v[2]);
}

void hkpBoxMotion::getInertiaWorld(hkMatrix3& out) const
{
    const hkVector4& i = m_inertiaAndMassInv;
    rotateDiagonal(1.0f / i.v[0], 1.0f / i.v[1], 1.0f / i.v[2], out);
}

// Only the diagonal is read and off-diagonal terms are dropped, so the tensor should be given in
// the body's principal axes. The inverse mass in w is not touched.
void hkpBoxMotion::setInertiaLocal(const hkMatrix3& inertia)
{
    m_inertiaAndMassInv.v[0] = 1.0f / inertia(0, 0);
    m_inertiaAndMassInv.v[1] = 1.0f / inertia(1, 1);
    m_inertiaAndMassInv.v[2] = 1.0f / inertia(2, 2);
}

// Takes values that are already inverted and stores them as they are, so a zero on the diagonal is
// allowed and blocks rotation about that axis.
void hkpBoxMotion::setInertiaInvLocal(const hkMatrix3& inertiaInv)
{
    m_inertiaAndMassInv.v[0] = inertiaInv(0, 0);
    m_inertiaAndMassInv.v[1] = inertiaInv(1, 1);
    m_inertiaAndMassInv.v[2] = inertiaInv(2, 2);
}

void hkpBoxMotion::getInertiaInvLocal(hkMatrix3& out) const
{
    out.setDiagonal(m_inertiaAndMassInv.v[0], m_inertiaAndMassInv.v[1], m_inertiaAndMassInv.v[2]);
}

void hkpBoxMotion::getInertiaInvWorld(hkMatrix3& out) const
{
    rotateDiagonal(m_inertiaAndMassInv.v[0], m_inertiaAndMassInv.v[1], m_inertiaAndMassInv.v[2], out);
}

namespace {

// The box kinds' angular impulse: R (I^-1 (R^T impulse)) added to the angular velocity's x, y and
// z, on whole vectors (each lane the component formula's operations in the same order). The
// rotated impulse has w = -0, which the add leaves the velocity's w as it is.
void addBoxAngularImpulse(hkpMotion& motion, __m128 impulse)
{
    using namespace hkMathSse;
    const hkRotation& rot = motion.m_motionState.m_transform.m_rotation;
    const __m128 c0 = load(rot.m_col0), c1 = load(rot.m_col1), c2 = load(rot.m_col2);
    __m128 r0, r1, r2;
    transpose(c0, c1, c2, r0, r1, r2);
    // The inverse inertia is diagonal only in body axes, so the impulse is brought there by the
    // transposed rotation, scaled per axis, and turned back to world axes on the next line.
    const __m128 local = _mm_mul_ps(rotate(r0, r1, r2, impulse), load(motion.m_inertiaAndMassInv));
    // _mm_set_epi32 lists the highest lane first, so the sign bit lands in w. Adding -0 preserves
    // any value, while adding +0 would turn a stored -0 into +0.
    const __m128 world = _mm_or_ps(rotate(c0, c1, c2, local), _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, 0, 0)));
    store(motion.m_angularVelocity, _mm_add_ps(load(motion.m_angularVelocity), world));
}

// impulse times the inverse mass added to the linear velocity on all four lanes.
void addLinearImpulse(hkpMotion& motion, __m128 impulse)
{
    using namespace hkMathSse;
    const __m128 scaled = _mm_mul_ps(_mm_set1_ps(motion.m_inertiaAndMassInv.v[3]), impulse);
    store(motion.m_linearVelocity, _mm_add_ps(load(motion.m_linearVelocity), scaled));
}

__m128 scaled(float s, const hkVector4& v) { return _mm_mul_ps(_mm_set1_ps(s), hkMathSse::load(v)); }

} // namespace

// Splits the impulse into a linear part and an angular part, the cross product of the arm from the
// centre of mass with the impulse. An impulse (0, 1, 0) applied 2 units along x from the centre
// gives the angular impulse (0, 0, 2).
void hkpBoxMotion::applyPointImpulse(const hkVector4& impulse, const hkVector4& point)
{
    using namespace hkMathSse;
    const __m128 j = load(impulse);
    addLinearImpulse(*this, j);
    const __m128 r = _mm_sub_ps(load(point), load(m_motionState.m_sweptTransform.m_centerOfMass1));
    addBoxAngularImpulse(*this, cross(r, j));
}

void hkpBoxMotion::applyAngularImpulse(const hkVector4& impulse) { addBoxAngularImpulse(*this, hkMathSse::load(impulse)); }

// A force acting over deltaTime equals the impulse force * deltaTime, so a force of 10 for 0.5 s
// is applied as an impulse of 5 and shares the point-impulse path.
void hkpBoxMotion::applyForceAtPoint(float deltaTime, const hkVector4& force, const hkVector4& point)
{
    hkVector4 impulse;
    hkMathSse::store(impulse, scaled(deltaTime, force));
    applyPointImpulse(impulse, point);
}

void hkpBoxMotion::applyForce(float deltaTime, const hkVector4& force) { addLinearImpulse(*this, scaled(deltaTime, force)); }

void hkpBoxMotion::applyTorque(float deltaTime, const hkVector4& torque)
{
    addBoxAngularImpulse(*this, scaled(deltaTime, torque));
}

hkpStabilizedBoxMotion::hkpStabilizedBoxMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpBoxMotion(position, rotation)
{
    // Has to follow the box constructor, which has already written its own type. The type byte is
    // what lets constructKind and finishKind rebuild the right class later.
    m_type = MOTION_STABILIZED_BOX_INERTIA;
}

hkpThinBoxMotion::hkpThinBoxMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpBoxMotion(position, rotation)
{
    m_type = MOTION_THIN_BOX_INERTIA;
}

// ---------------------------------------------------------------------------------------------
// Sphere kinds

hkpSphereMotion::hkpSphereMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpMotion(position, rotation)
{
    m_type = MOTION_SPHERE_INERTIA;
}

void hkpSphereMotion::getInertiaLocal(hkMatrix3& out) const
{
    const float i = 1.0f / m_inertiaAndMassInv.v[0];
    out.setDiagonal(i, i, i);
}

// With the same inertia about each axis the tensor does not change under rotation, so the local
// one is also the world one and no rotation is needed.
void hkpSphereMotion::getInertiaWorld(hkMatrix3& out) const
{
    getInertiaLocal(out);
}

// Reduces the tensor to one value by taking the largest diagonal entry, so the body is never
// easier to turn than the tensor says: diag(2, 4, 5) stores 0.2 in x, y and z. If the largest
// entry is not positive the inverse becomes 0, which means no angular response.
void hkpSphereMotion::setInertiaLocal(const hkMatrix3& inertia)
{
    const float d = hkMaxReal(hkMaxReal(inertia(0, 0), inertia(1, 1)), inertia(2, 2));
    const float inv = d > 0.0f ? 1.0f / d : 0.0f;
    m_inertiaAndMassInv.v[0] = inv;
    m_inertiaAndMassInv.v[1] = inv;
    m_inertiaAndMassInv.v[2] = inv;
}

// The smallest inverse corresponds to the largest inertia, so this makes the same choice as
// setInertiaLocal: inverses 0.5, 0.25 and 0.2 are all stored as 0.2.
void hkpSphereMotion::setInertiaInvLocal(const hkMatrix3& inertiaInv)
{
    float m = inertiaInv(0, 0);
    if (inertiaInv(1, 1) < m) m = inertiaInv(1, 1);
    if (inertiaInv(2, 2) < m) m = inertiaInv(2, 2);
    m_inertiaAndMassInv.v[0] = m;
    m_inertiaAndMassInv.v[1] = m;
    m_inertiaAndMassInv.v[2] = m;
}

void hkpSphereMotion::getInertiaInvLocal(hkMatrix3& out) const
{
    const float x = m_inertiaAndMassInv.v[0];
    out.setDiagonal(x, x, x);
}

void hkpSphereMotion::getInertiaInvWorld(hkMatrix3& out) const
{
    getInertiaInvLocal(out);
}

// The torque is used directly in world axes. Unlike the box kinds, no trip through body axes is
// needed, because x, y and z hold equal inverse inertia.
void hkpSphereMotion::applyPointImpulse(const hkVector4& impulse, const hkVector4& point)
{
    m_linearVelocity.addMul4(m_inertiaAndMassInv.v[3], impulse);
    hkVector4 r;
    r.setSub4(point, m_motionState.m_sweptTransform.m_centerOfMass1);
    hkVector4 torque;
    torque.setCross(r, impulse);
    for (int i = 0; i < 3; ++i) {
        m_angularVelocity.v[i] += m_inertiaAndMassInv.v[i] * torque.v[i];
    }
}

void hkpSphereMotion::applyAngularImpulse(const hkVector4& impulse)
{
    for (int i = 0; i < 4; ++i) {
        m_angularVelocity.v[i] += m_inertiaAndMassInv.v[i] * impulse.v[i];
    }
}

void hkpSphereMotion::applyForceAtPoint(float deltaTime, const hkVector4& force, const hkVector4& point)
{
    hkVector4 impulse;
    impulse.setMul4(deltaTime, force);
    applyPointImpulse(impulse, point);
}

void hkpSphereMotion::applyForce(float deltaTime, const hkVector4& force)
{
    hkVector4 impulse;
    impulse.setMul4(deltaTime, force);
    m_linearVelocity.addMul4(m_inertiaAndMassInv.v[3], impulse);
}

void hkpSphereMotion::applyTorque(float deltaTime, const hkVector4& torque)
{
    hkVector4 impulse;
    impulse.setMul4(deltaTime, torque);
    applyAngularImpulse(impulse);
}

hkpStabilizedSphereMotion::hkpStabilizedSphereMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpSphereMotion(position, rotation)
{
    m_type = MOTION_STABILIZED_SPHERE_INERTIA;
}

hkpCharacterMotion::hkpCharacterMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpSphereMotion(position, rotation)
{
    m_type = MOTION_CHARACTER;
}

// ---------------------------------------------------------------------------------------------
// Keyframed and fixed kinds

hkpKeyframedRigidMotion::hkpKeyframedRigidMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpMotion(position, rotation)
{
    m_type = MOTION_KEYFRAMED;
    // With zero inverses a finite impulse adds nothing, so the velocities change only when they
    // are set directly.
    m_inertiaAndMassInv.setZero4();
    m_savedMotion = nullptr;
    m_savedQualityTypeIndex = 0;
}

// Gives back the reference taken by setStoredMotion. The field is cleared first, so this object no
// longer points to the saved motion while that one may be getting destroyed.
hkpKeyframedRigidMotion::~hkpKeyframedRigidMotion()
{
    if (m_savedMotion) {
        hkpMotion* saved = m_savedMotion;
        m_savedMotion = nullptr;
        saved->removeReference();
    }
}

void hkpKeyframedRigidMotion::setStoredMotion(hkpMotion* savedMotion)
{
    // The new reference is taken before the old one is released. If the same motion is passed
    // again and this object holds its last reference, the opposite order would destroy it before
    // it is stored. Passing null just releases the current one.
    if (savedMotion) {
        savedMotion->addReference();
    }
    if (m_savedMotion) {
        m_savedMotion->removeReference();
    }
    m_savedMotion = savedMotion;
}

hkpFixedRigidMotion::hkpFixedRigidMotion(const hkVector4& position, const hkQuaternion& rotation)
    : hkpKeyframedRigidMotion(position, rotation)
{
    m_type = MOTION_FIXED;
}

// Reports zero velocities whatever the fields of this motion hold, so a reader sees a body at
// rest. Only the motion state and the two velocities of motionOut are written.
void hkpFixedRigidMotion::getPositionAndVelocities(hkpMotion* motionOut) const
{
    motionOut->m_motionState = m_motionState;
    motionOut->m_linearVelocity.setZero4();
    motionOut->m_angularVelocity.setZero4();
}

// ---------------------------------------------------------------------------------------------
// Factory

hkpMotion* hkpMotion::constructKind(int type, void* storage)
{
    // The position and rotation are placeholders; hkpCreateStoredMotionCopy overwrites them
    // through copyMotionData. The storage must be big enough and suitably aligned for the chosen
    // kind.
    hkVector4 zero(0, 0, 0, 0);
    hkQuaternion identity(0, 0, 0, 1);
    switch (type) {
    case MOTION_SPHERE_INERTIA:
        return new (storage) hkpSphereMotion(zero, identity);
    case MOTION_STABILIZED_SPHERE_INERTIA:
        return new (storage) hkpStabilizedSphereMotion(zero, identity);
    case MOTION_BOX_INERTIA:
        return new (storage) hkpBoxMotion(zero, identity);
    case MOTION_STABILIZED_BOX_INERTIA:
        return new (storage) hkpStabilizedBoxMotion(zero, identity);
    case MOTION_THIN_BOX_INERTIA:
        return new (storage) hkpThinBoxMotion(zero, identity);
    case MOTION_CHARACTER:
        return new (storage) hkpCharacterMotion(zero, identity);
    case MOTION_KEYFRAMED:
        return new (storage) hkpKeyframedRigidMotion(zero, identity);
    // Every type without a case of its own, MOTION_DYNAMIC included, becomes a fixed motion, so
    // the result is never null.
    default:
        return new (storage) hkpFixedRigidMotion(zero, identity);
    }
}

int hkpMotion::storedType(const void* storage)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr size_t at = offsetof(hkpMotion, m_type);
#pragma GCC diagnostic pop
    uint8_t type;
    // Reads the byte from raw memory, so the type can be found before an object has been
    // constructed there and without calling through its virtual table.
    std::memcpy(&type, static_cast<const char*>(storage) + at, 1);
    return type;
}

// Runs the finish-loading constructor of the class matching the type, in place. Unlike
// constructKind, an unknown type gives nullptr and constructs nothing, so the result has to be
// checked before use.
hkpMotion* hkpMotion::finishKind(int type, void* storage)
{
    const hkFinishLoadedObjectFlag f;
    switch (type) {
    case MOTION_SPHERE_INERTIA:
        return new (storage) hkpSphereMotion(f);
    case MOTION_STABILIZED_SPHERE_INERTIA:
        return new (storage) hkpStabilizedSphereMotion(f);
    case MOTION_BOX_INERTIA:
        return new (storage) hkpBoxMotion(f);
    case MOTION_STABILIZED_BOX_INERTIA:
        return new (storage) hkpStabilizedBoxMotion(f);
    case MOTION_KEYFRAMED:
        return new (storage) hkpKeyframedRigidMotion(f);
    case MOTION_FIXED:
        return new (storage) hkpFixedRigidMotion(f);
    case MOTION_THIN_BOX_INERTIA:
        return new (storage) hkpThinBoxMotion(f);
    case MOTION_CHARACTER:
        return new (storage) hkpCharacterMotion(f);
    default:
        return nullptr;
    }
}

hkpMotion* hkpMotion::createMotion(int type, const hkVector4& position, const hkQuaternion& rotation, float mass,
                                   const hkMatrix3& inertiaLocal, const hkVector4& centerOfMass,
                                   float maxLinearVelocity, float maxAngularVelocity, void* storage)
{
    void* mem = storage;
    hkpMotion* motion = nullptr;
    switch (type) {
    case MOTION_DYNAMIC: {
        const float i0 = inertiaLocal(0, 0), i1 = inertiaLocal(1, 1), i2 = inertiaLocal(2, 2);
        float a = i0, b = i0;
        if (i1 < a) a = i1;
        if (i2 < a) a = i2;
        if (i1 > b) b = i1;
        if (i2 > b) b = i2;
        // MOTION_DYNAMIC picks the cheaper sphere treatment when the inertia is nearly even. For
        // diag(10, 9, 8.5) the smallest, 8.5, exceeds 0.8 * 10 and a sphere is chosen, which then
        // stores 1/10 on each axis; for diag(10, 9, 7) it does not, and a box keeps the three
        // values apart.
        if (a > 0.8f * b) {
            motion = new (mem) hkpSphereMotion(position, rotation);
        } else {
            motion = new (mem) hkpBoxMotion(position, rotation);
        }
        break;
    }
    case MOTION_SPHERE_INERTIA:
        motion = new (mem) hkpSphereMotion(position, rotation);
        break;
    case MOTION_STABILIZED_SPHERE_INERTIA:
        motion = new (mem) hkpStabilizedSphereMotion(position, rotation);
        break;
    case MOTION_BOX_INERTIA:
        motion = new (mem) hkpBoxMotion(position, rotation);
        break;
    case MOTION_STABILIZED_BOX_INERTIA:
        motion = new (mem) hkpStabilizedBoxMotion(position, rotation);
        break;
    case MOTION_THIN_BOX_INERTIA:
        motion = new (mem) hkpThinBoxMotion(position, rotation);
        break;
    case MOTION_CHARACTER:
        motion = new (mem) hkpCharacterMotion(position, rotation);
        break;
    case MOTION_KEYFRAMED:
        motion = new (mem) hkpKeyframedRigidMotion(position, rotation);
        // The limits passed by the caller are replaced for keyframed motions, and the new values
        // take effect when they are encoded at the end.
        maxLinearVelocity = 1000000.0f;
        maxAngularVelocity = 1000000.0f;
        break;
    default:
        motion = new (mem) hkpFixedRigidMotion(position, rotation);
        break;
    }
    // Keyframed motions skip this step, so the mass, inertia and centre of mass arguments are
    // ignored and the zero inverses from their constructor remain.
    if (type != MOTION_KEYFRAMED) {
        motion->setInertiaLocal(inertiaLocal);
        motion->setCenterOfMassInLocal(centerOfMass);
        motion->setMass(mass);
    }
    motion->m_motionState.m_maxLinearVelocity = UFloat8Encode(maxLinearVelocity);
    motion->m_motionState.m_maxAngularVelocity = UFloat8Encode(maxAngularVelocity);
    return motion;
}

// Makes a separately allocated copy that starts with one reference, which the caller owns, or
// returns nullptr when allocation fails. setStoredMotion adds a reference of its own, so a caller
// handing the copy over still has to release this one.
hkpMotion* hkpCreateStoredMotionCopy(const hkpMotion& source)
{
    // The block has the size of the largest kind whatever the source is, so any kind fits in it.
    void* mem = hkAllocateObjectMemory(sizeof(hkpMaxSizeMotion));
    if (!mem) {
        return nullptr;
    }
    hkpMotion* m = hkpMotion::constructKind(source.m_type, mem);
    m->copyMotionData(source);
    // copyMotionData brought over the source's pointer without a reference; clearing it keeps the
    // copy from releasing the source's saved motion.
    m->m_savedMotion = nullptr;
    // Records the size of the block actually allocated, which can be larger than the class
    // constructed in it.
    m->memSizeAndFlags = uint16_t(sizeof(hkpMaxSizeMotion));
    m->setReferenceCount(1);
    return m;
}
