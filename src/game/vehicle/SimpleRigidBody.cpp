/*
 * Integrates simple bodies and records what they overlap. The slot taken in the constructor ties
 * the parts together: it is the index in gSlots, the body's row in the proximity table and, plus
 * 92, its bit in the rows of other simple bodies; the destructor gives it back. Orientation is
 * held twice, as the quaternion that PreUpdate integrates and as three axis rows that the vector
 * and matrix methods read, so a change has to go through SetOrientation to keep them equal. Forces
 * and impulses change the velocity at once, and nothing is accumulated.
 */
#include "game/vehicle/SimpleRigidBody.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bQuaternion.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/CollisionPrimitive.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"

#include <algorithm>
#include <cmath>

namespace {

SimpleRigidBody* gSlots[SimpleRigidBody::kSlots] = {};
// Counts only bodies that hold a slot, unlike Sim::CountSimpleBody, which is told of each body.
int gLive = 0;

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

bVector3 Times(const bVector3& v, float s) { return bVector3{v.x * s, v.y * s, v.z * s}; }

float LengthSquared(const bVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

Behavior* MakeSimpleRigidBody(const BehaviorParams& params)
{
    // The block arrives as an untyped pointer, so its type key must match before the cast below;
    // otherwise no body is made.
    if (params.custom.typeKey != RBSimpleParams::TypeKey() || params.custom.data == nullptr)
        return nullptr;
    return new SimpleRigidBody(params, *static_cast<const RBSimpleParams*>(params.custom.data));
}

Behavior::Factory::Prototype gSimpleRigidBodyPrototype{"SimpleRigidBody", &MakeSimpleRigidBody};

} // namespace

const bVector3 SimpleRigidBody::kZero{0, 0, 0};

uint32_t RBSimpleParams::TypeKey()
{
    static const uint32_t key = UCrc32::HashString("RBSimpleParams");
    return key;
}

SimpleRigidBody::SimpleRigidBody(const BehaviorParams& params, const RBSimpleParams& block)
    : Behavior(params, 2), IRigidBody(TableOf(params.owner))
{
    if (const ISimable* owner = Behavior::GetOwnerSimable())
        fOwnerType = owner->GetSimableType();
    AddSimpleBody(this);
    // Takes the lowest free slot. When all are taken fSlot stays kNoSlot, and the body still lives
    // and moves but has no row for contacts.
    for (int i = 0; i < kSlots; ++i) {
        if (gSlots[i] == nullptr) {
            fSlot = uint8_t(i);
            break;
        }
    }
    if (block.linearVelocity != nullptr)
        fLinearVelocity = *block.linearVelocity;
    if (block.angularVelocity != nullptr)
        fAngularVelocity = *block.angularVelocity;
    fRadius = block.radius;
    fMass = block.mass;
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    SetOrientation(block.orientation != nullptr ? *block.orientation : identity);
    if (block.position != nullptr)
        fPosition = *block.position;
    if (fSlot != kNoSlot) {
        // The row is emptied before the slot is taken, so the body does not start with contacts
        // left by an earlier holder.
        ClearSimpleBodyContactRow(fSlot);
        gSlots[fSlot] = this;
        ++gLive;
    }
    // The simple-body budget counts every simple body alive.
    Sim::CountSimpleBody(1);
}

SimpleRigidBody::~SimpleRigidBody()
{
    Sim::CountSimpleBody(-1);
    RemoveSimpleBody(this);
    if (fSlot != kNoSlot && gSlots[fSlot] == this) {
        ClearSimpleBodyContactRow(fSlot);
        gSlots[fSlot] = nullptr;
        --gLive;
    }
}

SimpleRigidBody* SimpleRigidBody::GetByIndex(int n) { return n >= 0 && n < kSlots ? gSlots[n] : nullptr; }

int SimpleRigidBody::CountLive() { return gLive; }

void SimpleRigidBody::PreUpdate(float dt)
{
    if (!fSimulated)
        return;
    // The factors apply once per call and do not scale with dt: after 100 calls about 37 percent
    // of the linear velocity is left.
    if (fFlags & kDamping) {
        fLinearVelocity = Times(fLinearVelocity, 0.99f);
        fAngularVelocity = Times(fAngularVelocity, 0.98f);
    }
    // Flags start at 0, so a new body stays put until SetFlags gives it kMoves, whatever velocity
    // it was created with.
    if (fFlags & kMoves)
        fPosition = fPosition + Times(fLinearVelocity, dt);
    if (fFlags & kRotates) {
        const bVector3 a = Times(fAngularVelocity, dt);
        bVector4 q = fOrientation;
        // Adds half the product of the turn and the old quaternion, with the angular velocity in
        // world axes. The right-hand sides read fOrientation, not q, so no term sees a
        // half-updated value. From identity, 2 rad/s about y for 0.05 s gives (0, 0.05, 0, 1),
        // which SetOrientation scales back to unit length: a turn of just under 0.1 rad.
        q.x += 0.5f * (a.x * fOrientation.w + a.y * fOrientation.z - a.z * fOrientation.y);
        q.y += 0.5f * (a.y * fOrientation.w + a.z * fOrientation.x - a.x * fOrientation.z);
        q.z += 0.5f * (a.z * fOrientation.w + a.x * fOrientation.y - a.y * fOrientation.x);
        q.w += 0.5f * (-a.x * fOrientation.x - a.y * fOrientation.y - a.z * fOrientation.z);
        SetOrientation(q);
    }
}

void SimpleRigidBody::TestSystems(float dt)
{
    if (!TestsSystems())
        return;
    const float rho = std::max(fRadius, 0.25f);
    const bVector3 extents{rho, rho, rho};
    int type = Dynamics::CollisionPrimitive::kNone;
    // The sphere flag wins when both are set. With neither, the radius test below decides alone
    // and travel is not counted.
    if (fFlags & kSpherePrimitive)
        type = Dynamics::CollisionPrimitive::kSphere;
    else if (fFlags & kBoxPrimitive)
        type = Dynamics::CollisionPrimitive::kBox;
    const bool precise = type != Dynamics::CollisionPrimitive::kNone;
    Dynamics::CollisionPrimitive own;
    if (precise) {
        bMatrix4 m;
        GetMatrix(&m);
        own.Init(m, fPosition, extents, type, Times(fLinearVelocity, dt));
    }
    for (RigidBodySystem* system : RigidBodySystem::GetAll()) {
        const RigidBodyPart* main = system->GetMainPart();
        if (main == nullptr || !system->IsInWorld())
            continue;
        const bVector3 otherVelocity = *main->GetLinearVelocity();
        const bVector3 relative = fLinearVelocity - otherVelocity;
        const float travel = precise ? bLength(&relative) * dt : 0.0f;
        // A coarse test that spares distant systems the primitive test. With a system radius of 3,
        // rho 0.25 and a relative speed of 20 over 0.05 s, the reach is 3 + 0.25 + 1 = 4.25.
        const float reach = system->GetRadius() + rho + travel;
        if (!(reach * reach > LengthSquared(fPosition - *main->GetPosition())))
            continue;
        if (precise) {
            bMatrix4 m;
            main->GetMatrix(&m);
            Dynamics::CollisionPrimitive other;
            other.Init(m, *main->GetPosition(), system->GetHalfExtentsValue(), Dynamics::CollisionPrimitive::kBox,
                       Times(otherVelocity, dt));
            if (!Dynamics::CollisionPrimitive::Collide(other, own, &own))
                continue;
        }
        // A system without a slot (-1) or a body without one (255) has no bit to set.
        if (system->GetSlot() >= 0 && system->GetSlot() < kSimpleBit)
            SetSimpleBodyContact(fSlot, system->GetSlot());
    }
}

void SimpleRigidBody::TestSimpleBody(ISimpleBody& otherBody, float)
{
    auto* other = dynamic_cast<SimpleRigidBody*>(&otherBody);
    if (other == nullptr || other == this)
        return;
    // One body with the flag is enough to rule out a pair of the same owner type.
    if (((fFlags | other->fFlags) & kNotSameOwnerType) != 0 && fOwnerType == other->fOwnerType)
        return;
    // The floor of 0.25 gives tiny bodies some size: two of radius 0 meet when their centres are
    // closer than 0.5. At exactly that distance they do not.
    const float rhoP = std::max(fRadius, 0.25f), rhoQ = std::max(other->fRadius, 0.25f);
    if ((rhoP + rhoQ) * (rhoP + rhoQ) <= LengthSquared(fPosition - other->fPosition))
        return;
    // Both bodies must have the flag; otherwise the sphere overlap above is already a contact.
    if ((fFlags & kOrientedPairs) && (other->fFlags & kOrientedPairs)) {
        // Each box is stretched along its own forward axis by its speed.
        Dynamics::CollisionPrimitive boxes[2];
        const SimpleRigidBody* bodies[2] = {this, other};
        const float rhos[2] = {rhoP, rhoQ};
        for (int i = 0; i < 2; ++i) {
            bMatrix4 m;
            bodies[i]->GetMatrix(&m);
            const float stretch = rhos[i] * bLength(&bodies[i]->fLinearVelocity);
            boxes[i].Init(m, bodies[i]->fPosition, bVector3{rhos[i], rhos[i], stretch},
                          Dynamics::CollisionPrimitive::kBox, kZero);
        }
        if (!Dynamics::CollisionPrimitive::Collide(boxes[0], boxes[1], &boxes[0]))
            return;
    }
    // Bodies without a slot (255) have neither a row nor a bit.
    if (fSlot != kNoSlot && other->fSlot != kNoSlot) {
        // A contact is written from both sides, so either row can be read alone: slots 3 and 10
        // set bit 102 in row 3 and bit 95 in row 10.
        SetSimpleBodyContact(fSlot, kSimpleBit + other->fSlot);
        SetSimpleBodyContact(other->fSlot, kSimpleBit + fSlot);
    }
}

void SimpleRigidBody::ApplyImpulseAtPoint(const bVector3& impulse, const bVector3&, const bVector3&)
{
    if (fFlags & kMoves)
        fLinearVelocity = fLinearVelocity + Times(impulse, GetInverseMass());
}

void SimpleRigidBody::AddForce(const bVector3& force)
{
    if ((fFlags & kMoves) == 0)
        return;
    // The step length comes from the physics world, and with no world it is 0 and the force does
    // nothing. A force of 100 on a mass of 50 over 0.02 s adds 0.04 to the velocity.
    const hkSKDPhysicsWorld* world = GetPhysicsWorld();
    const float dt = world != nullptr ? world->GetTimeStep() : 0.0f;
    fLinearVelocity = fLinearVelocity + Times(force, GetInverseMass() * dt);
}

void SimpleRigidBody::AddVelocity(const bVector3& direction, float scale)
{
    // Mass plays no part here, so a body of zero mass is changed too.
    if (fFlags & kMoves)
        fLinearVelocity = fLinearVelocity + Times(direction, scale);
}

// An infinite or NaN mass gives 0 as well, so such a body ignores forces and impulses.
float SimpleRigidBody::GetInverseMass() const { return fMass > 0.0f && std::isfinite(fMass) ? 1.0f / fMass : 0.0f; }

float SimpleRigidBody::GetHorizontalSpeed() const
{
    return std::sqrt(fLinearVelocity.x * fLinearVelocity.x + fLinearVelocity.z * fLinearVelocity.z);
}

void SimpleRigidBody::LocalToWorld(bVector3* v, bool translate) const
{
    const bVector3 in = *v;
    *v = Times(Row(0), in.x) + Times(Row(1), in.y) + Times(Row(2), in.z);
    if (translate)
        *v = *v + fPosition;
}

void SimpleRigidBody::WorldToLocal(bVector3* v, bool translate) const
{
    // Undoes LocalToWorld in reverse order: the position comes off first, then the dot products
    // with the rows turn the vector back. This is an exact inverse only while the rows are
    // perpendicular and of unit length.
    bVector3 in = translate ? *v - fPosition : *v;
    const bVector3 r0 = Row(0), r1 = Row(1), r2 = Row(2);
    *v = bVector3{bDot(&in, &r0), bDot(&in, &r1), bDot(&in, &r2)};
}

void SimpleRigidBody::GetMatrix(bMatrix4* out) const
{
    *out = bMatrix4{fRows[0], fRows[1], fRows[2], bVector4{fPosition.x, fPosition.y, fPosition.z, 1.0f}};
}

void SimpleRigidBody::SetOrientation(const bMatrix4& matrix)
{
    // The rows are stored as given, without being normalised; the matrix's fourth row does not
    // reach fPosition.
    for (int i = 0; i < 3; ++i)
        fRows[i] = bVector4{matrix[i].x, matrix[i].y, matrix[i].z, 0.0f};
    bMatrix4 m = matrix;
    bMatrixToQuaternion(&m, &fOrientation);
}

void SimpleRigidBody::SetOrientation(const bVector4& quaternion)
{
    bVector4 q = quaternion;
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A quaternion of zero length is kept as it is, because dividing by n would give NaN.
    if (n > 0.0f)
        q = bVector4{q.x / n, q.y / n, q.z / n, q.w / n};
    fOrientation = q;
    RowsFromQuaternion();
}

void SimpleRigidBody::RowsFromQuaternion()
{
    bMatrix4 m;
    bQuaternionToMatrix(&fOrientation, &m);
    for (int i = 0; i < 3; ++i)
        fRows[i] = bVector4{m[i].x, m[i].y, m[i].z, 0.0f};
}

uint32_t SimpleRigidBody::GetCollisionTypeFlags() const
{
    if ((fFlags & kCollisionTypes) == 0)
        return 0;
    const ISimable* owner = Behavior::GetOwnerSimable();
    // The player is asked for on each call, while the owner type was stored at construction. For
    // type 4 the player's 4 replaces the 8: 0x10044 against 0x10048.
    const bool player = owner != nullptr && owner->IsPlayer();
    uint32_t flags = fOwnerType == kSimableExplosion ? 80u : 64u;
    if (fOwnerType == 4)
        return flags + 0x10000u + (player ? 4u : 8u);
    return flags + (player ? 4u : 0u);
}

void SimpleRigidBody::GetPointVelocity(const bVector3& point, bVector3* out) const
{
    // The point is in world space, and its arm is taken from the body's position. A spin of 2
    // rad/s adds 2 m/s at a point 1 m from the axis.
    const bVector3 r = point - fPosition;
    bVector3 w;
    bCross(&w, &fAngularVelocity, &r);
    *out = fLinearVelocity + w;
}
