#include "game/vehicle/RBVehicle.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/IGameplay.h"
#include "game/online/IOnline.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/world/IWorld.h"

namespace {

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

Behavior* MakeRBVehicle(const BehaviorParams& params)
{
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new RBVehicle(params, *static_cast<const RBComplexParams*>(params.custom.data));
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRBVehiclePrototype{"RBVehicle", &MakeRBVehicle};

uint32_t TrailerClass()
{
    static const uint32_t key = UCrc32::HashString("TRAILER");
    return key;
}

} // namespace

RBVehicle::RBVehicle(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs)
    : RigidBodySystem(params, block, specs), IRBVehicle(TableOf(params.owner))
{
    if (UCOM::Object* table = TableOf(params.owner)) {
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(table), &fVehicle);
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(table), &fChassis);
    }
    fBarrierReaction.SetCollection(Attrib::FindCollection(kReactionClassKey, kBarrierReactionKey));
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

RBVehicle::~RBVehicle() = default;

int RBVehicle::ActivationState() const { return fVehicle != nullptr ? fVehicle->GetActivationState() : 0; }

void RBVehicle::OnTaskSimulate(float dt)
{
    ++fTickCount;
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
    const bVector3 p = *main->GetPosition();
    RigidBodySystem::PreStep(dt);
    bVector3 v = *main->GetLinearVelocity();
    bVector3 w;
    main->GetAngularVelocity(&w);
    main->WorldToLocal(&v, false);
    main->WorldToLocal(&w, false);
    v.x = 0.0f;
    v.z = 0.0f;
    w.y = 0.0f;
    main->LocalToWorld(&v, false);
    main->LocalToWorld(&w, false);
    main->SetPosition(bVector3{p.x, main->GetPosition()->y, p.z});
    main->SetAngularVelocity(w);
    main->SetLinearVelocity(v);
}

uint32_t RBVehicle::GetCollisionTypeFlags() const
{
    if (!HasCollisionTypes() || IsParked())
        return 0;
    const ISimable* owner = Behavior::GetOwnerSimable();
    uint32_t flags = owner != nullptr && owner->IsPlayer() ? 100u : 104u;
    if (fVehicle != nullptr && fVehicle->GetDriverClass() == 2)
        flags += 0x20000u;
    return flags;
}

bool RBVehicle::CanCollideWithObject(const RigidBodySystem* other, uint32_t otherHandle, uint32_t ownHandle)
{
    if (ActivationState() != 1 || fCollidesWithVehicles == 0)
        return false;
    // In an online race, cars far apart in the race (5 or more apart in progress) pass through
    // each other.
    if (other != nullptr && other->GetOwnerType() == kSimableVehicle && Seam<IOnline>::Get().IsGameActive()) {
        if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus()) {
            GRacerInfo* mine = race->GetRacerInfo(Behavior::GetOwnerSimable());
            GRacerInfo* theirs = race->GetRacerInfo(other->Behavior::GetOwnerSimable());
            if (mine != nullptr && theirs != nullptr) {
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
        if (otherModel == nullptr || otherModel != ownModel) {
            fLastIgnoredContact = Sim::GetTime();
            return false;
        }
    }
    return RigidBodySystem::CanCollideWithObject(other, otherHandle, ownHandle);
}

bool RBVehicle::CanCollideWithBarrier(uint32_t handle)
{
    return ActivationState() == 1 && RigidBodySystem::CanCollideWithBarrier(handle);
}

bool RBVehicle::CanCollideWithGround(uint32_t handle)
{
    if (ActivationState() != 1)
        return false;
    const ISimable* owner = Behavior::GetOwnerSimable();
    const bool player = owner != nullptr && owner->IsPlayer();
    if (!player && fVehicle != nullptr && fVehicle->GetVehicleClass() != TrailerClass() && fChassis != nullptr) {
        // The body box of an AI car standing on all its wheels does not touch the ground.
        const int wheels = fChassis->GetNumWheels();
        if (wheels != 0 && fChassis->GetNumWheelsOnGround() == wheels)
            return false;
    }
    return RigidBodySystem::CanCollideWithGround(handle);
}

bool RBVehicle::UpdateSurroundings(bool)
{
    const RigidBodyPart* main = GetMainPart();
    if (main == nullptr)
        return false;
    const bVector3 at = *main->GetPosition();
    float height = 0.0f;
    bVector3 normal = fSurfaceNormal;
    if (!Seam<IWorld>::Get().FindGround(at, &height, &normal))
        return false;
    fSurfaceNormal = normal;
    fSurfaceDistance = at.y - height;
    return true;
}

bool RBVehicle::IsOnGround() const { return fChassis != nullptr && fChassis->GetNumWheelsOnGround() > 0; }

void RBVehicle::SetTimedMode(int mode, float seconds)
{
    fWindowActive = mode;
    fWindowTimeLeft = seconds;
}

void RBVehicle::RemoveVelocityOffsets()
{
    RigidBodyPart* main = GetMainPart();
    if (main == nullptr)
        return;
    main->SetLinearVelocity(*main->GetLinearVelocity() - fVelocityOffset);
    fVelocityOffset = bVector3{0, 0, 0};
    bVector3 w;
    main->GetAngularVelocity(&w);
    w.y -= fYawRateOffset;
    main->SetAngularVelocity(w);
    fYawRateOffset = 0.0f;
}
