/*
 * Runs explosions as physics objects that own a growing spherical body and push what it touches.
 * Create checks the limits and constructs one; the constructor loads the body, and
 * OnBehaviorChange stores it in fBody, on which the radius, centre and blast depend. On an update,
 * ApplyBlast narrows the candidates from the body's proximity row through sphere and box tests to
 * IExplodeable calls, and then the radius grows. A shared list of live explosions, kept by
 * constructor and destructor, enforces the cap.
 */
#include "game/vehicle/Explosion.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimServices.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SimpleRigidBody.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<Explosion*>& Explosions()
{
    // A function-local static is built on first use, whatever order other static data starts in.
    // It holds plain pointers and owns none of them.
    static std::vector<Explosion*> list;
    return list;
}

constexpr uint32_t kParamsKey = UCrc32::Constant("ExplosionParams");

ISimable* CreateFromParam(Sim::Param param)
{
    // The key must match before the untyped data pointer may be cast to ExplosionParams.
    if (param.typeKey != kParamsKey || param.data == nullptr)
        return nullptr;
    return Explosion::Create(*static_cast<const Sim::ExplosionParams*>(param.data));
}

PhysicsObjectFactory::Prototype gExplosionPrototype{"Explosion", &CreateFromParam};

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The body in collision-body slot n (rigid-body systems 0-91, simple bodies 92-187) and the
// object it belongs to.
IRigidBody* BodyInSlot(int n, PhysicsObject** owner)
{
    *owner = nullptr;
    if (n < RigidBodySystem::kMaxSlots) {
        auto* part = dynamic_cast<RigidBodyPart*>(RigidBodySystem::GetByIndex(n));
        // A part that isn't a RigidBodyPart, or has no system, has no owner to push, so the slot
        // counts as empty.
        if (part == nullptr || part->GetSystem() == nullptr)
            return nullptr;
        *owner = part->GetSystem()->Behavior::GetOwner();
        return part;
    }
    SimpleRigidBody* body = SimpleRigidBody::GetByIndex(n - SimpleRigidBody::kSimpleBit);
    if (body == nullptr)
        return nullptr;
    *owner = body->Behavior::GetOwner();
    return body;
}

} // namespace

bool SphereTouchesBox(const bVector3& c, float r, const bMatrix4& transform, const bVector3& h, bVector3* point,
                      bVector3* normal)
{
    const bVector3 centre{transform.v3.x, transform.v3.y, transform.v3.z};
    const bVector3 axes[3] = {{transform.v0.x, transform.v0.y, transform.v0.z},
                              {transform.v1.x, transform.v1.y, transform.v1.z},
                              {transform.v2.x, transform.v2.y, transform.v2.z}};
    const float half[3] = {h.x, h.y, h.z};
    const bVector3 d = c - centre;
    bVector3 nearest = centre;
    for (int k = 0; k < 3; ++k) {
        // Projects the sphere's centre on a box axis and limits it to the half extent, which sums
        // to the nearest box point. This needs unit-length axes. For a unit-half box at the
        // origin, c = (3,0,0) and r = 2.5, the nearest point is (1,0,0), d2 is 4 against 6.25, and
        // the normal is (-1,0,0).
        const float t = std::clamp(Dot(d, axes[k]), -half[k], half[k]);
        nearest = nearest + axes[k] * t;
    }
    const bVector3 toward = nearest - c;
    const float d2 = Dot(toward, toward);
    // An exact touch counts as a hit. On a miss point and normal are left unwritten.
    if (d2 > r * r)
        return false;
    *point = nearest;
    // With c inside the box the nearest point is c itself and gives no direction, so the box's
    // centre is used; if that coincides too, the normal is straight up.
    bVector3 n = d2 > 0.0f ? toward : centre - c;
    const float len = std::sqrt(Dot(n, n));
    *normal = len > 0.0f ? n * (1.0f / len) : bVector3{0.0f, 1.0f, 0.0f};
    return true;
}

ISimable* Explosion::Create(const Sim::ExplosionParams& params)
{
    if (params.position == nullptr)
        return nullptr;
    // The explosion list holds 96; a 97th is refused here rather than left out of the list.
    if (int(Explosions().size()) >= kMaxExplosions)
        return nullptr;
    // The limits are tested before construction, because the constructor already puts the
    // explosion in the list.
    if (!Sim::EnforceSimpleBodyBudget(true))
        return nullptr;
    auto* explosion = new Explosion(params);
    // An explosion without a body could neither touch nor grow, so it is killed and the caller
    // gets null.
    if (explosion->fBody == nullptr) {
        explosion->Kill();
        return nullptr;
    }
    return explosion;
}

int Explosion::CountLive() { return int(Explosions().size()); }

Explosion::Explosion(const Sim::ExplosionParams& params)
    : PhysicsObject("explosion", "default", 3, 0, 0), IExplosion(this), fSpeed(params.speed),
      fMaximumRadius(params.radius), fCauser(params.model), fAffectsCauser(params.effectThis),
      fSecondary(params.doesDamage), fFlags(params.affectedKinds)
{
    Explosions().push_back(this);
    // Copies the causer's id and value now, so they can still be read if its model goes away
    // later. With no model found both stay 0.
    if (IModel* causer = fCauser != 0 ? UCOM::FindModelByHandle(fCauser) : nullptr) {
        fCauseId = causer->GetInheritedInt();
        fCauseValue = causer->GetInheritedFloat();
    }
    const bVector3 zero{0, 0, 0};
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    RBSimpleParams block;
    block.typeKey = RBSimpleParams::TypeKey();
    // The block points to itself and to locals of this constructor, so these pointers hold only
    // until LoadBehavior returns.
    block.data = &block;
    block.position = params.position;
    block.linearVelocity = &zero;
    block.angularVelocity = &zero;
    block.orientation = &identity;
    block.radius = std::max(params.startRadius, kMinimumRadius);
    // Loading in the constructor's body means fBody's initialiser has already run and can't wipe
    // what OnBehaviorChange stores.
    LoadBehavior(GetBehaviorMechanics().rigidBody, UCrc32::HashString("SimpleRigidBody"),
                 BehaviorCustomParams{RBSimpleParams::TypeKey(), &block});
}

Explosion::~Explosion()
{
    auto& list = Explosions();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Explosion::OnBehaviorChange(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().rigidBody) {
        // Looks the body up afresh on a change, so fBody becomes null when the behaviour is gone
        // or of another class.
        fBody = dynamic_cast<SimpleRigidBody*>(FindBehavior(mechanic));
        if (fBody != nullptr)
            fBody->SetFlags(0, kBodyFlags);
    }
    PhysicsObject::OnBehaviorChange(mechanic);
}

bVector3 Explosion::GetCenter() const { return fBody != nullptr ? *fBody->GetPosition() : bVector3{0, 0, 0}; }

float Explosion::GetRadius() const { return fBody != nullptr ? fBody->GetRadius() : 0.0f; }

// The blast uses the radius before growth. With radius 4.9, speed 10, dt 0.05 and maximum 5, the
// next radius would be 5.4, so the explosion ends without being trimmed to 5; exactly 5 would live
// on.
void Explosion::Update(float dt)
{
    ApplyBlast(dt);
    if (fBody == nullptr)
        return;
    const float radius = fBody->GetRadius() + fSpeed * dt;
    if (radius > fMaximumRadius)
        Kill();
    else
        fBody->SetRadius(radius);
}

int Explosion::ApplyBlast(float dt)
{
    const uint32_t* row = fBody != nullptr ? fBody->GetProximityRow() : nullptr;
    if (row == nullptr)
        return 0;
    bool any = false;
    // Rounds up to whole 32-bit words, and an empty row skips the slot loop and its allocations.
    for (int w = 0; w < (kCollisionBodySlots + 31) / 32; ++w)
        any = any || row[w] != 0;
    if (!any)
        return 0;
    const bVector3 centre = *fBody->GetPosition();
    const float radius = fBody->GetRadius();
    std::vector<PhysicsObject*> pushed;
    for (int n = 0; n < kCollisionBodySlots; ++n) {
        // Slot n is bit n % 32 of word n / 32: slot 100 is bit 4 of word 3.
        if ((row[n / 32] & (1u << (n % 32))) == 0)
            continue;
        PhysicsObject* object = nullptr;
        IRigidBody* body = BodyInSlot(n, &object);
        // An object with several bodies is pushed once per tick, through the first of its slots
        // that passes the tests below.
        if (body == nullptr || object == nullptr || object == this ||
            std::find(pushed.begin(), pushed.end(), object) != pushed.end())
            continue;
        // The causer is spared unless effectThis was set. An object without a model can't be
        // matched to it and stays in.
        if (fAffectsCauser == 0 && fCauser != 0) {
            IModel* model = object->GetModel();
            if (model != nullptr && model->GetModelHandle() == fCauser)
                continue;
        }
        IExplodeable* target = nullptr;
        if (!UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<Sim::Object*>(object)), &target))
            continue;
        const bVector3 d = *body->GetPosition() - centre;
        const float reach = body->GetRadius() + radius;
        // A cheap bounding-sphere test before the box test: radii 2 and 3 rule out a distance of 5
        // or more.
        if (reach * reach <= Dot(d, d))
            continue;
        bMatrix4 transform;
        body->GetMatrix(&transform);
        bVector3 half;
        body->GetDimensions(&half);
        bVector3 point, normal;
        if (!SphereTouchesBox(centre, radius, transform, half, &point, &normal))
            continue;
        // Recorded only after a real touch, so a part that misses doesn't stop another part of the
        // same object from being pushed.
        pushed.push_back(object);
        target->OnExplosion(normal, point, dt, this);
    }
    return int(pushed.size());
}
