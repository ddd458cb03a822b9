/*
 * Builds the special kinds of car body by name and gives the trailer its heavier contact response.
 * Each prototype hands the factory a MakeKind instance, which checks the parameters, constructs
 * the body and yields null if it did not come up. On contact the trailer runs the car's response
 * first, then queues raised mass and inertia.
 */
#include "game/vehicle/RBVehicleKinds.h"

#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/RigidBodyPart.h"

RBCop::~RBCop() = default;
RBRemote::~RBRemote() = default;
RBGhost::~RBGhost() = default;
RBTrailer::~RBTrailer() = default;

void RBTrailer::OnObjectContact(const ContactResponse& contact)
{
    RBVehicle::OnObjectContact(contact);
    RigidBodyPart* own = contact.own;
    if (own == nullptr)
        return;
    // Two vehicles are the same when they have the same owner.
    const RigidBodySystem* other = contact.other != nullptr ? contact.other->GetSystem() : nullptr;
    const PhysicsObject* otherOwner = other != nullptr ? other->Behavior::GetOwner() : nullptr;
    if (otherOwner != nullptr && GetVehicle() != nullptr) {
        IArticulatedVehicle* tractor = nullptr;
        const auto* table = static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(otherOwner));
        if (UCOM::QueryInterface(table, &tractor)) {
            const IVehicle* towed = tractor->GetTrailer();
            if (towed != nullptr && towed->GetOwner() == GetVehicle()->GetOwner())
                return;
        }
    }
    bVector3 inertia;
    own->GetInertia(&inertia);
    // Both grow by the same factor, so an impulse changes speed and spin a quarter as much: a part
    // of mass 500 queues 2000.
    QueueInertia(own, bVector3{inertia.x * 4.0f, inertia.y * 4.0f, inertia.z * 4.0f});
    QueueMass(own, own->GetMass() * 4.0f);
}

namespace {

template <class Kind>
Behavior* MakeKind(const BehaviorParams& params)
{
    // Has to come before the cast below, which dereferences custom.data as RBComplexParams.
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new Kind(params, *static_cast<const RBComplexParams*>(params.custom.data));
    // The constructor cannot return a failure, so the body is asked afterwards and deleted here if
    // incomplete.
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRBCopPrototype{"RBCop", &MakeKind<RBCop>};
Behavior::Factory::Prototype gRBRemotePrototype{"RBRemote", &MakeKind<RBRemote>};
Behavior::Factory::Prototype gRBGhostPrototype{"RBGhost", &MakeKind<RBGhost>};
Behavior::Factory::Prototype gRBTrailerPrototype{"RBTrailer", &MakeKind<RBTrailer>};

} // namespace
