#include "game/vehicle/RigidBodyPart.h"

#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/ContactListener.h"
#include "game/vehicle/RigidBodySystem.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkColor.h"
#include "physics/utilities/display/hkDebugDisplay.h"
#include "physics/utilities/hkpMassAndInertiaComputer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInertiaRatio = 14.0f;

// The mass handed to the SDK body: a mass that is not positive (or not a number) makes an
// immovable body (inverse mass 0) instead of one that a push accelerates backwards or to infinity.
float SdkMass(float m) { return m > 0.0f && m < 3.4e38f ? m : 0.0f; }

const bVector3& AsB(const hkVector4& v) { return *reinterpret_cast<const bVector3*>(&v.v[0]); }

// The per-tick vector work below runs on packed lanes: every lane takes the operations of the
// scalar formula in the same order, so the results are the scalar ones to the bit. A vector the
// caller hands in is read one float at a time, so that each read is served by whatever store
// wrote it (a wide read over narrower stores waits for them to reach the cache); the body's
// vectors and the part's accumulators are read and written whole.
__m128 Load3(const bVector3& v)
{
    const __m128 xy = _mm_unpacklo_ps(_mm_load_ss(&v.x), _mm_load_ss(&v.y));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

void Store3(bVector3* out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
    _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}

void Accumulate(PartAccumulator& sum, __m128 v) { _mm_store_ps(&sum.v.x, _mm_add_ps(_mm_load_ps(&sum.v.x), v)); }

// A caller's vector as an SDK vector (w = 0): read one float at a time and stored whole, so that
// the SDK's whole reads of it are served by that one store.
hkVector4 AsHk(const bVector3& v)
{
    hkVector4 out;
    hkMathSse::store(out, Load3(v));
    return out;
}

// a x b: (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
__m128 Cross4(__m128 a, __m128 b)
{
    const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// The body's rotation applied to d (x d.x + y d.y + z d.z in that order), w = 0.
__m128 Rotate(const hkpRigidBody* body, __m128 d)
{
    const hkRotation& r = body->getTransform().getRotation();
    return hkMathSse::rotate(hkMathSse::load(r.getColumn(0)), hkMathSse::load(r.getColumn(1)),
                             hkMathSse::load(r.getColumn(2)), d);
}

// The body's centre of mass in world space, w = 0.
__m128 WorldCenterOfMass(const hkpRigidBody* body)
{
    const __m128 local = hkMathSse::xyz(hkMathSse::load(body->getMotion()->getCenterOfMassLocal()));
    return hkMathSse::xyz(_mm_add_ps(Rotate(body, local), hkMathSse::load(body->getPosition())));
}

// Column k of the body's rotation: the image of body axis k in world axes.
bVector3 Axis(const hkpRigidBody* body, int k) { return AsB(body->getTransform().getRotation().getColumn(k)); }

// The rotation whose columns are the matrix's rows 0-2.
hkQuaternion QuaternionOf(const bMatrix4& m)
{
    hkRotation r;
    for (int k = 0; k < 3; ++k)
        r.getColumn(k).set(m[k].x, m[k].y, m[k].z, 0.0f);
    hkQuaternion q;
    q.set(r);
    return q;
}

// Normalised; a zero quaternion stays zero.
hkQuaternion Normalised(const hkQuaternion& q)
{
    const float length = q.m_vec.length4();
    if (length == 0.0f)
        return q;
    hkQuaternion out;
    out.m_vec.setMul4(1.0f / length, q.m_vec);
    return out;
}

// The shape's volume mass properties for the mass (every shape kind the SDK's mass computer
// knows: primitives, convex hulls, lists, collections and transforms); false for a shape without
// volume. A mass that is not positive makes an immovable body, which gets no inertia either.
bool ShapeVolumeMassProperties(const hkpShape* shape, float mass, bVector3* inertia, bVector3* center)
{
    if (shape == nullptr || !(mass > 0.0f))
        return false;
    hkpMassAndInertia properties;
    hkpMassAndInertiaComputer::shapeVolume(shape, mass, properties);
    if (!(properties.m_volume > 0.0f))
        return false;
    *center = AsB(properties.m_centerOfMass);
    const hkMatrix3& t = properties.m_inertiaTensor;
    *inertia = bVector3{t(0, 0), t(1, 1), t(2, 2)};
    return true;
}

} // namespace

bVector3 LimitInertiaRatios(bVector3 inertia)
{
    float* c = &inertia.x;
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairs) {
        float& a = c[pair[0]];
        float& b = c[pair[1]];
        const float r = a / b;
        if (r > kInertiaRatio)
            b = a / kInertiaRatio;
        else if (r < 1.0f / kInertiaRatio)
            a = b / kInertiaRatio;
    }
    return inertia;
}

PartMassProperties FinishPartMassProperties(bool hasVolume, const bVector3& tensorDiagonal, const bVector3& center,
                                            float mass, const bVector3& inertiaInput, const bVector3& h)
{
    PartMassProperties p;
    p.mass = mass;
    if (hasVolume) {
        p.centerOfMass = bVector3{std::clamp(center.x, -h.x, h.x), std::clamp(center.y, -h.y, h.y),
                                  std::clamp(center.z, -h.z, h.z)};
        const bVector3 inertia{std::max(tensorDiagonal.x, 0.1f), std::max(tensorDiagonal.y, 0.1f),
                               std::max(tensorDiagonal.z, 0.1f)};
        p.inertia = LimitInertiaRatios(inertia);
    } else {
        const float x = 2 * h.x, y = 2 * h.y, z = 2 * h.z;
        p.inertia = bVector3{mass * (y * y + z * z) / 12.0f, mass * (z * z + x * x) / 12.0f, mass * (x * x + y * y) / 12.0f};
    }
    float* c = &p.inertia.x;
    const float* scale = &inertiaInput.x;
    for (int i = 0; i < 3; ++i) {
        c[i] *= 2.0f;
        if (scale[i] > 0.0f)
            c[i] *= scale[i];
    }
    return p;
}

PartMassProperties ComputePartMassProperties(const hkpShape* shape, float mass, const bVector3& inertiaInput,
                                             const bVector3& h, bool fromShape)
{
    if (!fromShape) {
        PartMassProperties p;
        p.mass = mass;
        p.inertia = inertiaInput;
        return p;
    }
    bVector3 inertia{0, 0, 0}, center{0, 0, 0};
    const bool hasVolume = ShapeVolumeMassProperties(shape, mass, &inertia, &center);
    return FinishPartMassProperties(hasVolume, inertia, center, mass, inertiaInput, h);
}

RigidBodyPart* RigidBodyPart::Create(RigidBodySystem* system, UCOM::Object* interfaceTable, const hkpShape* shape,
                                     uint32_t filterWord, const bVector3& position, const bMatrix4& orientation,
                                     const bVector3& linearVelocity, const bVector3& angularVelocity,
                                     const PartMassProperties& mass, float friction, uint32_t material)
{
    hkpRigidBodyCinfo info;
    info.m_collisionFilterInfo = filterWord;
    info.m_shape = shape;
    info.m_collisionResponse = hkpMaterial::RESPONSE_SIMPLE_CONTACT;
    info.m_contactPointCallbackDelay = 0;
    info.m_position = AsHk(position);
    info.m_rotation = Normalised(QuaternionOf(orientation));
    if (info.m_rotation.m_vec.length4() == 0.0f)
        info.m_rotation.setIdentity(); // the SDK body needs a rotation; the part's quaternion setter keeps zero
    info.m_linearVelocity = AsHk(linearVelocity);
    info.m_angularVelocity = AsHk(angularVelocity);
    info.m_inertiaTensor.setIdentity();
    info.m_centerOfMass = AsHk(mass.centerOfMass);
    info.m_mass = 1.0f; // set below: a mass of 0 makes an immovable body
    info.m_linearDamping = 0.0f;
    info.m_angularDamping = 0.0f;
    info.m_friction = 0.0f;
    info.m_motionType = (filterWord & 0x3F) == 3 ? hkpMotion::MOTION_STABILIZED_BOX_INERTIA
                                                 : hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA;
    info.m_rigidBodyDeactivatorType = hkpRigidBodyDeactivator::DEACTIVATOR_SPATIAL;
    info.m_solverDeactivation = hkpRigidBodyCinfo::SOLVER_DEACTIVATION_LOW;
    hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
    if (body == nullptr)
        return nullptr;
    auto* part = new RigidBodyPart(system, interfaceTable, body, mass, friction, material);
    body->setMass(SdkMass(mass.mass));
    part->SetBodyInertia(mass.inertia);
    body->setFriction(friction);
    body->setRestitution(0.0f);
    body->m_userData = reinterpret_cast<uint64_t>(static_cast<ICollidableOwner*>(part));
    body->addEntityActivationListener(part);
    part->fContactListener = new hkSKDRigidBodyCollisionListener(part);
    body->addEntityCollisionListener(part->fContactListener);
    return part;
}

RigidBodyPart::RigidBodyPart(RigidBodySystem* system, UCOM::Object* interfaceTable, hkpRigidBody* body,
                             const PartMassProperties& mass, float friction, uint32_t material)
    : UCOM::Object(1), IRigidBody(interfaceTable != nullptr ? interfaceTable : static_cast<UCOM::Object*>(this)),
      fBody(body), fSystem(system), fInertia(mass.inertia), fCenterOfMass(mass.centerOfMass), fMass(mass.mass),
      fFriction(friction), fMaterial(material)
{
}

RigidBodyPart::~RigidBodyPart()
{
    if (fBody == nullptr)
        return;
    if (fBody->getWorld() != nullptr) {
        if (hkSKDPhysicsWorld* world = GetPhysicsWorld(); world != nullptr && world->GetWorld() == fBody->getWorld())
            world->RemoveEntity(fBody);
        else
            fBody->getWorld()->removeEntity(fBody);
    }
    fBody->removeEntityActivationListener(this);
    if (fContactListener != nullptr) {
        fBody->removeEntityCollisionListener(fContactListener);
        delete fContactListener;
        fContactListener = nullptr;
    }
    fBody->m_userData = 0;
    fBody->removeReference();
    fBody = nullptr;
}

bool RigidBodyPart::IsInSDKWorld() const { return fBody != nullptr && fBody->getWorld() != nullptr; }

bVector3 RigidBodyPart::GetBodyCenterOfMass() const { return AsB(fBody->getMotion()->getCenterOfMassLocal()); }

bVector3 RigidBodyPart::GetWorldCenterOfMass() const
{
    bVector3 c;
    Store3(&c, WorldCenterOfMass(fBody));
    return c;
}

float RigidBodyPart::GetCurrentFriction() const { return fBody->m_material.m_friction; }

// ---- the system's per-tick work ----

void RigidBodyPart::ApplyAccumulators(float dt)
{
    hkpMotion* motion = fBody->getMotion();
    // The sums handed over as whole vectors (w = 0), each read matching the store before it.
    hkVector4 force, torque;
    hkMathSse::store(force, hkMathSse::xyz(_mm_load_ps(&fForce.v.x)));
    hkMathSse::store(torque, hkMathSse::xyz(_mm_load_ps(&fTorque.v.x)));
    if (fWakeOnApply != 0) {
        fBody->activate();
        motion->applyForce(dt, force);
        fBody->activate();
        motion->applyTorque(dt, torque);
        fWakeOnApply = 0;
    } else if (fBody->isActive()) {
        motion->applyForce(dt, force);
        motion->applyTorque(dt, torque);
    }
    // A sleeping body is not integrated and its rest contacts are not solved: the weight added
    // each tick would only pile up in its velocity and throw it through the ground when it wakes.
    fLastForce = fForce.v;
    fForce.Clear();
    fWeight.Clear();
    fTorque.Clear();
}

void RigidBodyPart::AddWeight(const bVector3& weight)
{
    const __m128 w = Load3(weight);
    Accumulate(fForce, w);
    Accumulate(fWeight, w);
}

void RigidBodyPart::AccumulateForce(const bVector3& force) { Accumulate(fForce, Load3(force)); }

void RigidBodyPart::AccumulateTorque(const bVector3& torque) { Accumulate(fTorque, Load3(torque)); }

void RigidBodyPart::ClearAccumulators()
{
    fForce.Clear();
    fWeight.Clear();
    fTorque.Clear();
    fWakeOnApply = 0;
}

void RigidBodyPart::RestoreOverrides()
{
    if (fOverrideFlags != fPreviousOverrideFlags) {
        if ((fOverrideFlags & kOverrideInertia) == 0)
            SetBodyInertia(fInertia);
        if ((fOverrideFlags & kOverrideMass) == 0)
            fBody->setMass(SdkMass(fMass));
        if ((fOverrideFlags & kOverrideFriction) == 0)
            fBody->setFriction(fFriction);
        if ((fOverrideFlags & kOverrideCenterOfMass) == 0)
            fBody->setCenterOfMassLocal(AsHk(fCenterOfMass));
    }
    fPreviousOverrideFlags = fOverrideFlags;
    fOverrideFlags = 0;
}

void RigidBodyPart::ZeroVelocities()
{
    const hkVector4 zero(0, 0, 0, 0);
    fBody->setLinearVelocity(zero);
    fBody->setAngularVelocity(zero);
}

void RigidBodyPart::Wake() { fBody->activate(); }

void RigidBodyPart::SetBodyInertia(const bVector3& d)
{
    // A component without inertia (a body without mass) turns freely in no direction: its inverse is 0.
    const auto inv = [](float v) { return v > 0.0f && v < 3.4e38f ? 1.0f / v : 0.0f; };
    hkMatrix3 inverse;
    inverse.setDiagonal(inv(d.x), inv(d.y), inv(d.z));
    fBody->setInertiaInvLocal(inverse);
}

// ---- pose and velocities ----

const bVector3* RigidBodyPart::GetPosition() const { return &AsB(fBody->getPosition()); }

void RigidBodyPart::SetPosition(const bVector3& position) { fBody->setPosition(AsHk(position)); }

const bVector3* RigidBodyPart::GetLinearVelocity() const { return &AsB(fBody->getLinearVelocity()); }

void RigidBodyPart::GetDimensions(bVector3* out) const { *out = fSystem->GetHalfExtentsValue(); }

void RigidBodyPart::SetLinearVelocity(const bVector3& velocity)
{
    fBody->activate();
    fBody->setLinearVelocity(AsHk(velocity));
}

void RigidBodyPart::SetAngularVelocity(const bVector3& velocity)
{
    fBody->activate();
    fBody->setAngularVelocity(AsHk(velocity));
}

void RigidBodyPart::ApplyImpulseAtPoint(const bVector3& impulse, const bVector3& angularImpulse, const bVector3& worldPoint)
{
    if (fSystem->GetState() != RigidBodySystem::kActive)
        return;
    fBody->activate();
    fBody->getMotion()->applyPointImpulse(AsHk(impulse), AsHk(worldPoint));
    fBody->applyAngularImpulse(AsHk(angularImpulse));
}

void RigidBodyPart::LocalToWorld(bVector3* vector, bool translate) const
{
    __m128 out = Rotate(fBody, Load3(*vector));
    if (translate)
        out = _mm_add_ps(out, hkMathSse::load(fBody->getPosition()));
    Store3(vector, out);
}

void RigidBodyPart::WorldToLocal(bVector3* vector, bool translate) const
{
    bVector3 v = *vector;
    if (translate)
        v = v - *GetPosition();
    const bVector3 x = Axis(fBody, 0), y = Axis(fBody, 1), z = Axis(fBody, 2);
    *vector = bVector3{bDot(&v, &x), bDot(&v, &y), bDot(&v, &z)};
}

void RigidBodyPart::FlattenContactSide(const bVector3& normal, const bVector3& position, bVector3* unitNormal,
                                       bVector3* point) const
{
    using namespace hkMathSse;
    const hkRotation& r = fBody->getTransform().getRotation();
    const __m128 c0 = load(r.getColumn(0)), c1 = load(r.getColumn(1)), c2 = load(r.getColumn(2));
    __m128 r0, r1, r2; // the rows: rotating by them dots with the body's axes
    transpose(c0, c1, c2, r0, r1, r2);

    alignas(16) float n[4];
    _mm_store_ps(n, rotate(r0, r1, r2, Load3(normal)));
    n[1] = n[1] * n[1] * n[1];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    __m128 unit = _mm_setzero_ps();
    if (length != 0.0f)
        unit = _mm_div_ps(_mm_setr_ps(n[0], n[1], n[2], 0.0f), _mm_set1_ps(length));
    Store3(unitNormal, rotate(c0, c1, c2, unit));

    const __m128 origin = load(fBody->getPosition());
    alignas(16) float p[4];
    _mm_store_ps(p, rotate(r0, r1, r2, _mm_sub_ps(Load3(position), Load3(AsB(fBody->getPosition())))));
    p[1] = fBody->getMotion()->getCenterOfMassLocal().v[1];
    Store3(point, _mm_add_ps(rotate(c0, c1, c2, _mm_setr_ps(p[0], p[1], p[2], 0.0f)), origin));
}

float RigidBodyPart::GetSpeed() const { return bLength(GetLinearVelocity()); }

float RigidBodyPart::GetHorizontalSpeed() const
{
    const bVector3& v = *GetLinearVelocity();
    return std::sqrt(v.x * v.x + v.z * v.z);
}

void RigidBodyPart::GetForwardVector(bVector3* out) const { *out = Axis(fBody, 2); }
void RigidBodyPart::GetRightVector(bVector3* out) const { *out = Axis(fBody, 0); }
void RigidBodyPart::GetUpVector(bVector3* out) const { *out = Axis(fBody, 1); }

void RigidBodyPart::GetMatrix(bMatrix4* out) const
{
    for (int k = 0; k < 3; ++k) {
        const bVector3 a = Axis(fBody, k);
        (*out)[k] = bVector4{a.x, a.y, a.z, 0.0f};
    }
    const bVector3& p = *GetPosition();
    out->v3 = bVector4{p.x, p.y, p.z, 1.0f};
}

void RigidBodyPart::GetAngularVelocity(bVector3* out) const { *out = AsB(fBody->getAngularVelocity()); }

void RigidBodyPart::GetOrientation(bVector4* out) const
{
    const hkVector4& q = fBody->getRotation().m_vec;
    *out = bVector4{q.v[0], q.v[1], q.v[2], q.v[3]};
}

void RigidBodyPart::SetOrientation(const bMatrix4& matrix) { fBody->setRotation(Normalised(QuaternionOf(matrix))); }

void RigidBodyPart::SetOrientation(const bVector4& quaternion)
{
    fBody->setRotation(Normalised(hkQuaternion(quaternion.x, quaternion.y, quaternion.z, quaternion.w)));
}

void RigidBodyPart::GetPointVelocity(const bVector3& point, bVector3* out) const
{
    const __m128 w = hkMathSse::load(fBody->getAngularVelocity());
    const __m128 arm = _mm_sub_ps(Load3(point), WorldCenterOfMass(fBody));
    Store3(out, _mm_add_ps(hkMathSse::load(fBody->getLinearVelocity()), Cross4(w, arm)));
}

void RigidBodyPart::TranslateX(float d) { SetPosition(*GetPosition() + bVector3{d, 0, 0}); }
void RigidBodyPart::TranslateY(float d) { SetPosition(*GetPosition() + bVector3{0, d, 0}); }
void RigidBodyPart::TranslateZ(float d) { SetPosition(*GetPosition() + bVector3{0, 0, d}); }

// ---- the system's values ----

int RigidBodyPart::GetIndex() const { return fSystem->GetSlot(); }
int RigidBodyPart::GetOwnerType() const { return fSystem->GetOwnerType(); }
float RigidBodyPart::GetRadius() const { return fSystem->GetRadius(); }
void RigidBodyPart::SetRadius(float radius) { fSystem->SetRadius(radius); }
uint32_t RigidBodyPart::GetCollisionTypeFlags() const { return fSystem->GetCollisionTypeFlags(); }
bool RigidBodyPart::IsSimulated() const { return (fSystem->GetFlags() & RigidBodySystem::kExternallyDriven) == 0; }
void RigidBodyPart::SetExternallyDriven() { fSystem->SetFlag(RigidBodySystem::kExternallyDriven, true); }
void RigidBodyPart::ClearExternallyDriven() { fSystem->SetFlag(RigidBodySystem::kExternallyDriven, false); }

// ---- forces ----

bool RigidBodyPart::BeginForce()
{
    RigidBodySystem* system = fSystem;
    const int state = system->GetState();
    if (state == RigidBodySystem::kRemoved)
        return false;
    // Making a system active that is active and in the world (its main part is: the system's
    // IsInSDKWorld, which nothing overrides) changes nothing, so only a system in another state or
    // out of the world goes through the state change.
    const RigidBodyPart* main = system->GetMainPart();
    if (state != RigidBodySystem::kActive || main == nullptr || !main->IsInSDKWorld())
        system->SetState(RigidBodySystem::kActive);
    fWakeOnApply = 1;
    return true;
}

void RigidBodyPart::AddForceAndTorque(const bVector3& force, const bVector3& torque)
{
    if (!BeginForce())
        return;
    Accumulate(fForce, Load3(force));
    Accumulate(fTorque, Load3(torque));
}

void RigidBodyPart::AddForceAtPoint(const bVector3& force, const bVector3& point)
{
    if (!BeginForce())
        return;
    const __m128 f = Load3(force);
    Accumulate(fForce, f);
    Accumulate(fTorque, Cross4(_mm_sub_ps(Load3(point), WorldCenterOfMass(fBody)), f));
}

void RigidBodyPart::AddForce(const bVector3& force)
{
    if (!BeginForce())
        return;
    Accumulate(fForce, Load3(force));
}

void RigidBodyPart::AddTorqueFromForce(const bVector3& force, const bVector3& point)
{
    if (!BeginForce())
        return;
    Accumulate(fTorque, Cross4(_mm_sub_ps(Load3(point), WorldCenterOfMass(fBody)), Load3(force)));
}

void RigidBodyPart::AddTorque(const bVector3& torque)
{
    if (!BeginForce())
        return;
    Accumulate(fTorque, Load3(torque));
}

void RigidBodyPart::AddVelocity(const bVector3& direction, float scale)
{
    if (fSystem->GetState() != RigidBodySystem::kActive)
        return;
    fBody->activate();
    fBody->setLinearVelocity(AsHk(*GetLinearVelocity() + direction * scale));
}

// ---- mass properties ----

void RigidBodyPart::OverrideInertia(const bVector3& diagonal)
{
    SetBodyInertia(diagonal);
    fOverrideFlags |= kOverrideInertia;
}

void RigidBodyPart::OverrideMass(float mass)
{
    fBody->setMass(SdkMass(mass));
    fOverrideFlags |= kOverrideMass;
}

void RigidBodyPart::OverrideFriction(float friction)
{
    fBody->setFriction(friction);
    fOverrideFlags |= kOverrideFriction;
}

void RigidBodyPart::OverrideCenterOfMass(const bVector3& point)
{
    fBody->setCenterOfMassLocal(AsHk(point));
    fOverrideFlags |= kOverrideCenterOfMass;
}

void RigidBodyPart::SetMass(float mass)
{
    fBody->setMass(SdkMass(mass));
    fMass = mass;
}

void RigidBodyPart::SetCenterOfMass(const bVector3& point)
{
    fBody->setCenterOfMassLocal(AsHk(point));
    fCenterOfMass = point;
}

void RigidBodyPart::SetInertia(const bVector3& diagonal)
{
    SetBodyInertia(diagonal);
    fInertia = diagonal;
}

// ---- the SDK's activation notices ----

// A sleeping body shows red in the physics debug display, a woken one green (drawn only where a
// display handler is registered).
void RigidBodyPart::entityDeactivatedCallback(hkpEntity* entity)
{
    fSystem->SetAwake(false);
    if (entity)
        hkDebugDisplay::get().setGeometryColor(hkColor::SLEEPING_BODY, uintptr_t(entity->getCollidable()), 0);
}

void RigidBodyPart::entityActivatedCallback(hkpEntity* entity)
{
    fSystem->SetAwake(true);
    if (entity)
        hkDebugDisplay::get().setGeometryColor(hkColor::WOKEN_BODY, uintptr_t(entity->getCollidable()), 0);
}
