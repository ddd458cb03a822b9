/*
 * Turns contacts, held states and no-collide rules into changes on a car's rigid body, on top of
 * what RigidBodySystem does. A contact is first filtered by the AcceptsContact methods; the
 * contact handlers then queue inertia, mass and centre-of-mass changes, while OnCollision answers
 * collision events with a force. Both paths read a reaction record and pick one of its zones with
 * SelectZone. The vehicle and chassis interfaces come from the owner's interface table and may be
 * null, so their users test them. The no-collide window is shared state: AcceptsContactA stamps
 * the time of a refused contact and OnTaskSimulate uses that stamp to delay the countdown.
 */
#include "game/vehicle/RBVehicle.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/RigidBodyPart.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "game/world/public/IWorld.h"
#include "game/world/WCollider.h"
#include "game/world/public/WWorldRay.h"

namespace {

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

Behavior* MakeRBVehicle(const BehaviorParams& params)
{
    // CanBuild has to pass before the custom data is cast and dereferenced as RBComplexParams.
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new RBVehicle(params, *static_cast<const RBComplexParams*>(params.custom.data));
    // Construction can end without a usable body. The half-made system is deleted here, so the
    // caller gets either a built system or null.
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRBVehiclePrototype{"RBVehicle", &MakeRBVehicle};

bool SpeedBreakerOn(const ISimable* simable)
{
    // A missing simable, a non-player and a player simable without an IPlayer all count as speed
    // breaker off.
    if (simable == nullptr || !simable->IsPlayer())
        return false;
    IPlayer* player = const_cast<ISimable*>(simable)->GetPlayer();
    return player != nullptr && player->IsSpeedBreakerOn();
}

bVector3 Scaled(const bVector3& v, float s) { return bVector3{v.x * s, v.y * s, v.z * s}; }

uint32_t SmackableClass()
{
    static const uint32_t key = UCrc32::HashString("smackable");
    return key;
}

// A prop whose settings say vehicles do not feel its hits (the smackable byte at offset 12).
bool PropIgnoresVehicles(const RigidBodySystem* system)
{
    const PhysicsObject* owner = system != nullptr ? system->Behavior::GetOwner() : nullptr;
    if (owner == nullptr)
        return false;
    const Attrib::Instance& attributes = owner->GetAttributes();
    const Attrib::Collection* collection = attributes.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    // Byte 12 exists only in a layout of 13 bytes or more, hence the size test before the read. An
    // owner of another attribute class is rejected because the same byte would mean something else
    // there.
    if (cls == nullptr || cls->GetKey() != SmackableClass() || cls->GetLayoutSize() <= 12 || attributes.GetLayout() == nullptr)
        return false;
    return static_cast<const uint8_t*>(attributes.GetLayout())[12] != 0;
}

uint32_t TrailerClass() { return GetVehicleClassKeys().trailer; }

} // namespace

// Takes the interfaces from the owner, starts listening for collisions under the owner's handle
// and acquires the world collider. The destructor undoes the last two. A system that failed to
// build gets no collider, and MakeRBVehicle then deletes it.
RBVehicle::RBVehicle(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs)
    : RigidBodySystem(params, block, specs), IRBVehicle(TableOf(params.owner))
{
    if (UCOM::Object* table = TableOf(params.owner)) {
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(table), &fVehicle);
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(table), &fChassis);
    }
    fBarrierReaction.SetCollection(Attrib::FindCollection(kReactionClassKey, kBarrierReactionKey));
    if (ISimable* owner = Behavior::GetOwnerSimable())
        Sim::Collision::AddListener(this, owner->GetHandle(), "RBVehicle");
    // The car's collider collects world geometry (2) under its world key, filtered by the body's
    // creation flags, and never collects the car's own body.
    const uint32_t worldKey = params.owner != nullptr ? params.owner->GetWorldID() : 0u;
    if (IsBuilt())
        fCollider = WCollider::Acquire(worldKey, 2u, GetCreationFlags(), GetMainPart());
}

// Copies the record out of raw attribute memory. A collection with a short layout still yields a
// set record whose remaining fields are 0, which callers treat differently from an unset one: in
// VehicleContact an unset record lets a ram through, while a set record with flag 0 blocks it.
CollisionReaction CollisionReaction::Read(const Attrib::Instance& instance)
{
    CollisionReaction r;
    const Attrib::Collection* collection = instance.GetCollection();
    const auto* layout = static_cast<const uint8_t*>(instance.GetLayout());
    if (collection == nullptr || layout == nullptr)
        return r;
    r.set = true;
    const Attrib::Class* cls = collection->GetClass();
    const uint32_t size = cls != nullptr ? cls->GetLayoutSize() : 0;
    for (int z = 0; z < 4; ++z) {
        // Walks push, dy, dz and scale as four consecutive floats, so the order and type of the
        // ZoneRecord fields must match the layout.
        float* fields = &r.zones[z].push;
        for (int f = 0; f < 4; ++f) {
            // Zones are 16 bytes apart and fields 4: the scale of the front-side zone (z = 2, f =
            // 3) sits at 2 * 16 + 3 * 4 = 44 and is read only if the layout has at least 48 bytes.
            const uint32_t offset = uint32_t(z * 16 + f * 4);
            if (offset + 4 <= size)
                std::memcpy(&fields[f], layout + offset, 4);
        }
    }
    if (size >= kLayoutSize)
        r.playerRamFlag = layout[64];
    return r;
}

// The sign of the contact offset along the forward vector chooses front or rear, and the angle
// between normal and forward vector chooses the side variant. The absolute value makes the
// normal's direction irrelevant. With unit vectors 0.866 is the cosine of 30 degrees: a normal 45
// degrees off the axis gives 0.707 and so a side zone. A contact exactly level with the centre
// counts as rear.
CollisionReaction::Zone RBVehicle::SelectZone(const bVector3& position, const bVector3& normal) const
{
    const RigidBodyPart* main = GetMainPart();
    if (main == nullptr)
        return CollisionReaction::kFront;
    const bVector3 d = position - *main->GetPosition();
    bVector3 f;
    main->GetForwardVector(&f);
    const float k = std::fabs(bDot(&normal, &f));
    if (bDot(&f, &d) > 0.0f)
        return k < 0.866f ? CollisionReaction::kFrontSide : CollisionReaction::kFront;
    return k < 0.866f ? CollisionReaction::kRearSide : CollisionReaction::kRear;
}

void RBVehicle::QueueZone(RigidBodyPart* own, const CollisionReaction::ZoneRecord& zone, bool withMass)
{
    // A scale of 0 or less switches the whole zone off, its centre-of-mass offsets included.
    // Positive scales are raised to at least 0.1, so 0.02 acts as 0.1 and the body never becomes
    // almost massless.
    if (zone.scale > 0.0f) {
        const float s = std::max(zone.scale, 0.1f);
        bVector3 inertia;
        own->GetInertia(&inertia);
        QueueInertia(own, Scaled(inertia, s));
        if (withMass)
            QueueMass(own, own->GetMass() * s);
        QueueCenterOfMass(own, *own->GetCenterOfMass() + bVector3{0.0f, zone.dy, zone.dz});
    }
}

void RBVehicle::OnBarrierContact(const ContactResponse& contact)
{
    RigidBodySystem::OnBarrierContact(contact);
    const CollisionReaction reaction = CollisionReaction::Read(fBarrierReaction);
    if (contact.own == nullptr || !reaction.set)
        return;
    // Barrier hits change inertia and centre of mass but leave the mass alone, hence the false.
    QueueZone(contact.own, reaction.zones[SelectZone(contact.position, contact.normal)], false);
}

void RBVehicle::OnObjectContact(const ContactResponse& contact)
{
    RigidBodyPart* own = contact.own;
    if (own == nullptr)
        return;
    const RigidBodySystem* other = contact.other != nullptr ? contact.other->GetSystem() : nullptr;
    // The special cases below are for full physics. A car on simple physics goes straight to the
    // base response and the mass step.
    if (fVehicle == nullptr || !fVehicle->IsSimplePhysics()) {
        if (other != nullptr && other->GetOwnerType() == kSimableVehicle) {
            // Runs on every tick of the contact, whereas the base response and the mass step below
            // are skipped once the previous tick already had an object contact.
            VehicleContact(contact);
            // The scaling below belongs to the first tick of a contact between vehicles.
            if ((GetPreviousFlags() & kObjectContact) != 0)
                return;
        } else if (other != nullptr && other->GetOwnerType() == kSimableSmackable && !other->IsAnchored() &&
                   PropIgnoresVehicles(other)) {
            // Returning before the base call means the car does not respond to this prop at all.
            // Anchored props do not get here and are handled as ordinary objects.
            return;
        }
    }
    RigidBodySystem::OnObjectContact(contact);
    const float m = fCollisionMass;
    if (m > 1e-6f && !IsAnchored()) {
        // Without a mass of its own the body keeps its inertia (no ratio to scale it by).
        if (own->GetMass() > 0.0f) {
            // Inertia is scaled by the same ratio as the mass: a 1500 body given a collision mass
            // of 6000 gets 4 times its inertia.
            bVector3 inertia;
            own->GetInertia(&inertia);
            QueueInertia(own, Scaled(inertia, m / own->GetMass()));
        }
        QueueMass(own, m);
    }
}

void RBVehicle::VehicleContact(const ContactResponse& contact)
{
    RigidBodyPart* own = contact.own;
    const RigidBodySystem* otherSystem = contact.other != nullptr ? contact.other->GetSystem() : nullptr;
    const auto* otherCar = dynamic_cast<const RBVehicle*>(otherSystem);
    const ISimable* owner = Behavior::GetOwnerSimable();
    // Without a vehicle the class is -1, for which GetCollisionReaction returns null, so the
    // record stays unset.
    const int ownClass = fVehicle != nullptr ? fVehicle->GetDriverClass() : -1;
    bVector3 local = contact.position;
    // The contact point is brought into the body's frame because it is combined with the centre of
    // mass, which is kept in that frame.
    own->WorldToLocal(&local, true);
    const bVector3 center = *own->GetCenterOfMass();

    if (SpeedBreakerOn(owner)) {
        CollisionReaction reaction;
        if (otherCar != nullptr && !otherCar->GetSpeedBreakerImmunity())
            if (const Attrib::Instance* r = otherCar->GetCollisionReaction(ownClass))
                reaction = CollisionReaction::Read(*r);
        // The ram applies when the other car has no record for this driver class, when its record
        // was not consulted because its immunity is on, or when the record's flag allows it.
        // Otherwise only the collision mass at the end is queued.
        if (!reaction.set || reaction.playerRamFlag != 0) {
            bVector3 inertia;
            own->GetInertia(&inertia);
            QueueInertia(own, Scaled(inertia, 4.0f));
            QueueMass(own, own->GetMass() * 4.0f);
            // The centre moves halfway to the contact: centre (0, 0.4, 0) and contact (0, 0.6, 2)
            // give (0, 0.5, 1).
            QueueCenterOfMass(own, Scaled(center + local, 0.5f));
            return;
        }
    } else if ((owner == nullptr || !owner->IsPlayer()) && otherCar != nullptr && otherCar->GetVehicle() != nullptr) {
        const int otherClass = otherCar->GetVehicle()->GetDriverClass();
        const Attrib::Instance* r = GetCollisionReaction(otherClass);
        const CollisionReaction reaction = r != nullptr ? CollisionReaction::Read(*r) : CollisionReaction{};
        // This is the rammed side: a non-player car hit by a car whose player has the speed
        // breaker on. With the reaction lock set, the car falls through to its ordinary zone
        // reaction, if it has a record.
        if (fReactionLock == 0 && SpeedBreakerOn(otherCar->Behavior::GetOwnerSimable()) &&
            (!reaction.set || reaction.playerRamFlag != 0)) {
            // The centre goes to the side opposite the contact and then down by 0.25: centre (0,
            // 0.5, 0) and contact (0, 0.5, -2) give (0, 0, 1), then (0, -0.25, 1).
            bVector3 moved = Scaled(center - local, 0.5f);
            moved.y -= 0.25f;
            QueueCenterOfMass(own, moved);
        } else if (reaction.set) {
            QueueZone(own, reaction.zones[SelectZone(contact.position, contact.normal)], true);
        }
    }
    // Needed here as well as in OnObjectContact, which returns before its own mass step on later
    // ticks of a contact.
    if (fCollisionMass > 1e-6f)
        QueueMass(own, fCollisionMass);
}

void RBVehicle::SetCollisionReaction(int index, const Attrib::Instance& reaction)
{
    if (index >= 0 && index < kReactionClasses)
        fReactions[index] = reaction;
}

const Attrib::Instance* RBVehicle::GetCollisionReaction(int index) const
{
    return index >= 0 && index < kReactionClasses ? &fReactions[index] : nullptr;
}

RBVehicle::~RBVehicle()
{
    // The listener was registered with this object's address, so it has to go before the object
    // does.
    Sim::Collision::RemoveListenerAll(this);
    WCollider::Release(fCollider);
    fCollider = nullptr;
}

void RBVehicle::OnCollision(const Sim::Collision::Info& collision)
{
    const Attrib::Instance* reaction = nullptr;
    if (collision.Kind() == 1) {
        // The closing velocity arrives as raw bits in unread0 and is reinterpreted, not converted,
        // to float.
        const bVector3 closing{std::bit_cast<float>(collision.unread0[0]), std::bit_cast<float>(collision.unread0[1]),
                               std::bit_cast<float>(collision.unread0[2])};
        if (bLengthSquare(&closing) <= 1.0f)
            return;
        const ISimable* owner = Behavior::GetOwnerSimable();
        // The event names both bodies in either order; the one that is not the owner is the other
        // car. Its handle may no longer resolve, which ends the handling below.
        const HSIMABLE otherHandle =
            owner != nullptr && collision.body1 == owner->GetHandle() ? collision.body2 : collision.body1;
        ISimable* other = UCOM::FindObjectByHandle(otherHandle);
        if (other == nullptr || other->GetSimableType() != kSimableVehicle)
            return;
        IVehicle* vehicle = nullptr;
        if (!UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(other), &vehicle))
            return;
        reaction = GetCollisionReaction(vehicle->GetDriverClass());
    } else if (collision.Kind() == 2) {
        reaction = &fBarrierReaction;
    }
    if (reaction == nullptr)
        return;
    const CollisionReaction record = CollisionReaction::Read(*reaction);
    if (!record.set)
        return;
    ApplyReactionPush(collision, record.zones[SelectZone(collision.contactPoint, collision.normal)].push);
}

void RBVehicle::ApplyReactionPush(const Sim::Collision::Info& collision, float factor)
{
    RigidBodyPart* main = GetMainPart();
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    const float dt = world != nullptr ? world->GetTimeStep() : 0.0f;
    // The time step is a divisor further down, so a missing world or a zero step has to stop here.
    if (main == nullptr || factor <= 0.0f || dt <= 0.0f)
        return;
    const bVector3 closing{std::bit_cast<float>(collision.unread0[0]), std::bit_cast<float>(collision.unread0[1]),
                           std::bit_cast<float>(collision.unread0[2])};
    // The push is full up to 20, half at 32.5 (12.5 / 25 = 0.5) and gone from 45 on.
    const float t = std::clamp((bLength(&closing) - 20.0f) / 25.0f, 0.0f, 1.0f);
    const float e = (1.0f - t) * factor;
    if (e <= 0.0f)
        return;
    bVector3 u = collision.normal;
    const bVector3 away = collision.contactPoint - *main->GetPosition();
    // The normal is flipped when it points from the body toward the contact, so that the force
    // drives the car away from what it hit.
    if (bDot(&away, &u) > 0.0f)
        u = u * -1.0f;
    // Dividing by the step makes the force deliver impact * e over one step: impact 3000, e 0.5
    // and a step of 1/60 give a force of 90000, which is 1500 of impulse.
    main->AddForceAtPoint(u * (collision.impact * e / dt), collision.contactPoint);
}

// Without a vehicle the state is 0, and since the three AcceptsContact methods require 1, such a
// body refuses those contacts.
int RBVehicle::ActivationState() const { return fVehicle != nullptr ? fVehicle->GetActivationState() : 0; }

void RBVehicle::OnTaskSimulate(float dt)
{
    ++fTickCount;
    // The window runs down only after more than a second without a refused contact. This keeps it
    // open while the car still overlaps another, so the two do not start colliding inside each
    // other.
    if (fWindowActive != 0 && Sim::GetTime() - fLastIgnoredContact > 1.0f) {
        fWindowTimeLeft -= dt;
        if (fWindowTimeLeft <= 0.0f) {
            fWindowTimeLeft = 0.0f;
            fWindowActive = 0;
        }
    }
}

void RBVehicle::OnBehaviorChange(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().suspension) {
        // Cleared before the query so that a replaced suspension leaves null, not a stale pointer,
        // when the owner offers no new chassis.
        fChassis = nullptr;
        if (UCOM::Object* table = TableOf(Behavior::GetOwner()))
            UCOM::QueryInterface(static_cast<const UCOM::Object*>(table), &fChassis);
    }
}

void RBVehicle::PreStep(float dt)
{
    RigidBodyPart* main = GetMainPart();
    const bool hold = fVehicle != nullptr && main != nullptr && fVehicle->IsHeld() && IsInSDKWorld() &&
                      !fVehicle->IsSimplePhysics();
    if (!hold) {
        RigidBodySystem::PreStep(dt);
        return;
    }
    // Copied before the base step, which may move the body; x and z are put back from this copy
    // afterwards.
    const bVector3 p = *main->GetPosition();
    RigidBodySystem::PreStep(dt);
    bVector3 v = *main->GetLinearVelocity();
    bVector3 w;
    main->GetAngularVelocity(&w);
    // The components to drop are the car's own sideways and lengthwise motion and its yaw, so both
    // vectors go to the body frame, lose them there and return to world space.
    main->WorldToLocal(&v, false);
    main->WorldToLocal(&w, false);
    v.x = 0.0f;
    v.z = 0.0f;
    w.y = 0.0f;
    main->LocalToWorld(&v, false);
    main->LocalToWorld(&w, false);
    // Height comes from the step just made, letting a held car settle on its suspension while
    // staying on its spot.
    main->SetPosition(bVector3{p.x, main->GetPosition()->y, p.z});
    main->SetAngularVelocity(w);
    main->SetLinearVelocity(v);
}

uint32_t RBVehicle::GetCollisionTypeFlags() const
{
    // Parked bodies and those without collision types report 0. A body without an owner gets the
    // non-player value.
    if (!HasCollisionTypes() || IsParked())
        return 0;
    const ISimable* owner = Behavior::GetOwnerSimable();
    uint32_t flags = owner != nullptr && owner->IsPlayer() ? 100u : 104u;
    if (fVehicle != nullptr && fVehicle->GetDriverClass() == 2)
        flags += 0x20000u;
    return flags;
}

bool RBVehicle::AcceptsContactA(const RigidBodySystem* other, uint32_t otherHandle, uint32_t ownHandle)
{
    if (ActivationState() != 1 || fCollidesWithVehicles == 0)
        return false;
    // In an online race, cars far apart in the race (5 or more apart in progress) pass through
    // each other.
    if (other != nullptr && other->GetOwnerType() == kSimableVehicle && Seam<IOnline>::Get().IsGameActive()) {
        if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus()) {
            IRacerInfo* mine = race->GetRacerInfo(Behavior::GetOwnerSimable());
            IRacerInfo* theirs = race->GetRacerInfo(other->Behavior::GetOwnerSimable());
            if (mine != nullptr && theirs != nullptr) {
                // The gap counts in both directions: 42 against 36 percent is 6 and the cars pass
                // through each other, while 42 against 38 still collides. If either has no racer
                // info the check is skipped.
                const float gap = mine->GetPctComplete() - theirs->GetPctComplete();
                if (gap >= 5.0f || gap <= -5.0f)
                    return false;
            }
        }
    }
    if (fWindowActive != 0) {
        PhysicsObject* otherOwner = other != nullptr ? other->Behavior::GetOwner() : nullptr;
        PhysicsObject* owner = Behavior::GetOwner();
        IModel* otherModel = otherOwner != nullptr ? otherOwner->GetModel() : nullptr;
        IModel* ownModel = owner != nullptr ? owner->GetModel() : nullptr;
        // During the window only bodies whose owners share the same model still touch. A missing
        // model counts as different, so such contacts are refused, and each refusal renews the
        // one-second delay in OnTaskSimulate.
        if (otherModel == nullptr || otherModel != ownModel) {
            fLastIgnoredContact = Sim::GetTime();
            return false;
        }
    }
    return RigidBodySystem::AcceptsContactA(other, otherHandle, ownHandle);
}

bool RBVehicle::AcceptsContactB(uint32_t handle)
{
    return ActivationState() == 1 && RigidBodySystem::AcceptsContactB(handle);
}

bool RBVehicle::AcceptsContactC(uint32_t handle)
{
    if (ActivationState() != 1)
        return false;
    const ISimable* owner = Behavior::GetOwnerSimable();
    const bool player = owner != nullptr && owner->IsPlayer();
    if (!player && fVehicle != nullptr && fVehicle->GetVehicleClass() != TrailerClass() && fChassis != nullptr) {
        // The body box of an AI car standing on all its wheels does not touch the ground.
        const int wheels = fChassis->GetNumWheels();
        // The test for a nonzero wheel count matters because 0 on the ground out of 0 would
        // otherwise pass as all wheels down. With 3 of 4 wheels down the base decides, so a
        // tipping car can still hit the ground with its body.
        if (wheels != 0 && fChassis->GetNumWheelsOnGround() == wheels)
            return false;
    }
    return RigidBodySystem::AcceptsContactC(handle);
}

void RBVehicle::RefreshCollider()
{
    const RigidBodyPart* main = GetMainPart();
    if (fCollider != nullptr && main != nullptr)
        fCollider->Update(*main->GetPosition(), std::max(GetRadius(), 3.0f));
}

bool RBVehicle::UpdateSurroundings(bool first)
{
    const RigidBodyPart* main = GetMainPart();
    if (main == nullptr)
        return false;
    const bVector3 at = *main->GetPosition();
    if (WWorldPos* tracker = fVehicle != nullptr ? fVehicle->GetWorldPos() : nullptr) {
        if (!tracker->FindSurface(at, &fSurfaceNormal, first, fCollider, false))
            return false;
        fSurfaceDistance = tracker->Distance();
        return true;
    }
    float height = 0.0f;
    // The query fills a local copy, so a failed search leaves the last known normal and distance
    // in place.
    bVector3 normal = fSurfaceNormal;
    if (!Seam<IWorld>::Get().FindGround(at, &height, &normal))
        return false;
    fSurfaceNormal = normal;
    // Height above the ground: a body at y 12.0 over ground at 11.4 gives 0.6.
    fSurfaceDistance = at.y - height;
    return true;
}

bool RBVehicle::IsOnGround() const { return fChassis != nullptr && fChassis->GetNumWheelsOnGround() > 0; }

void RBVehicle::SetTimedMode(int mode, float seconds)
{
    // Replaces whatever was left of an earlier window, and mode 0 closes it at once.
    fWindowActive = mode;
    fWindowTimeLeft = seconds;
}

void RBVehicle::RemoveVelocityOffsets()
{
    RigidBodyPart* main = GetMainPart();
    if (main == nullptr)
        return;
    // The setters only store an offset, so whoever sets one must also have added it to the body's
    // velocity; otherwise this subtraction changes the car's real motion. Zeroing the offsets
    // afterwards makes a repeated call harmless, which matters as OnContactAccepted may call this
    // for contact after contact.
    main->SetLinearVelocity(*main->GetLinearVelocity() - fVelocityOffset);
    fVelocityOffset = bVector3{0, 0, 0};
    bVector3 w;
    main->GetAngularVelocity(&w);
    w.y -= fYawRateOffset;
    main->SetAngularVelocity(w);
    fYawRateOffset = 0.0f;
}
