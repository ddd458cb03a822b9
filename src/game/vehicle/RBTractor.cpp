/*
 * Couples a truck to the trailer named in its vehicle data. The constructor creates the trailer,
 * and SetConnected makes or breaks the joint and starts or stops a hitch task. That task passes
 * the truck's brakes on each tick and releases the joint when either body tips too far. A shared
 * list of trucks lets a trailer's chassis find the truck that tows it. Interfaces of one vehicle
 * are matched by their owner throughout.
 */
#include "game/vehicle/RBTractor.h"

#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleParams.h"
#include "game/vehicle/Articulation.h"
#include "game/vehicle/ChassisTrailer.h"
#include "game/vehicle/RigidBodyPart.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<RBTractor*>& Articulated()
{
    // The function-local static is created on first use, so it does not depend on the order in
    // which globals are initialised.
    static std::vector<RBTractor*> list;
    return list;
}

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

template <class I>
I* QueryOn(const UCOM::Object* table)
{
    I* out = nullptr;
    if (table != nullptr)
        UCOM::QueryInterface(table, &out);
    return out;
}

// Finds another interface on the object that owns the given one; null in gives null out.
template <class I>
I* FindBeside(const UCOM::IUnknown* sibling)
{
    return sibling != nullptr ? QueryOn<I>(sibling->GetOwner()) : nullptr;
}

const uint32_t kFifthWheel = UCrc32::HashString("5THWHEEL");

Behavior* MakeRBTractor(const BehaviorParams& params)
{
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new RBTractor(params, *static_cast<const RBComplexParams*>(params.custom.data));
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRBTractorPrototype{"RBTractor", &MakeRBTractor};

// What a trailer's chassis asks: whether its body is jointed, and the truck that tows it.
bool TrailerJointed(const IDynamicsEntity* entity) { return Dynamics::Articulation::IsJointed(entity); }
bool TrailerHitchOf(const IVehicle* trailer, TrailerHitch* out)
{
    IArticulatedVehicle* tractor = FindArticulatedVehicle(trailer);
    // On false the output is left as it was, so the caller must look at the result first.
    if (tractor == nullptr)
        return false;
    out->connected = tractor->IsConnected();
    out->mountZ = tractor->GetMountPosition(true).z;
    return true;
}
void InstallCoupling() { TrailerCoupling::Install(&TrailerJointed, &TrailerHitchOf); }
[[maybe_unused]] const bool gCouplingInstalled = (InstallCoupling(), true);

} // namespace

IArticulatedVehicle* FindArticulatedVehicle(const IVehicle* trailer)
{
    if (trailer == nullptr)
        return nullptr;
    for (RBTractor* tractor : Articulated()) {
        const IVehicle* towed = tractor->GetTrailer();
        // Owners are compared because two interfaces of the same vehicle need not share an
        // address.
        if (towed != nullptr && towed->GetOwner() == trailer->GetOwner())
            return tractor;
    }
    return nullptr;
}

RBTractor::RBTractor(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs)
    : RBVehicle(params, block, specs), IArticulatedVehicle(TableOf(params.owner)), IVehicleCache(TableOf(params.owner))
{
    // A truck that finds the list full still works, but FindArticulatedVehicle cannot return it.
    if (int(Articulated().size()) < kMaxArticulated)
        Articulated().push_back(this);
    else
        EventSys::Internal::Diagnostic("RBTractor: the list of articulated vehicles is full (%d)\n", kMaxArticulated);
    LookUpInput();
    // Trailers ask the trucks; the answers stay installed while trucks exist.
    InstallCoupling();

    // The trailer the vehicle data names, made beside the truck and facing its way.
    PhysicsObject* owner = Behavior::GetOwner();
    RigidBodyPart* main = GetMainPart();
    if (owner == nullptr || main == nullptr)
        return;
    const uint32_t trailerKey = VehicleAttributes::ReferenceKey(owner->GetAttributes(), kTrailerKey);
    // A key of 0 means the vehicle data names no trailer, and the truck drives alone.
    if (trailerKey == 0)
        return;
    bVector3 forward;
    main->GetForwardVector(&forward);
    VehicleParams trailerParams(this, 4, 0, trailerKey, *main->GetPosition(), forward, nullptr, 0);
    ISimable* made = Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &trailerParams);
    if (made == nullptr)
        return;
    IVehicle* trailer = FindBeside<IVehicle>(made);
    // An object without a vehicle interface cannot be towed, so it is killed instead of being left
    // in the world.
    if (trailer == nullptr) {
        made->Kill();
        return;
    }
    // The pointer has to be set before SetConnected, which makes no joint without it.
    fTrailer = trailer;
    owner->Attach(made);
    SetConnected(true);
}

// Takes the joint away before the trailer is killed. It does not go through SetConnected, so a
// truck being destroyed posts no detach events.
RBTractor::~RBTractor()
{
    if (fConnected != 0) {
        Dynamics::Articulation::RemoveJoints(this);
        fConnected = 0;
    }
    if (fTrailer != nullptr) {
        if (ISimable* trailer = fTrailer->GetSimable())
            trailer->Kill();
        fTrailer = nullptr;
    }
    if (fHitchTask != 0) {
        RemoveTask(fHitchTask);
        fHitchTask = 0;
    }
    auto& list = Articulated();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RBTractor::LookUpInput() { fInput = QueryOn<IVehicleInput>(TableOf(Behavior::GetOwner())); }

bool RBTractor::IsTrailer(const UCOM::IUnknown* vehicle) const
{
    return fTrailer != nullptr && vehicle != nullptr && vehicle->GetOwner() == fTrailer->GetOwner();
}

// Repeated calls do no harm: a joint is made only when there is none, and events are posted only
// when one is actually broken.
void RBTractor::SetConnected(bool on)
{
    if (on) {
        if (fTrailer != nullptr && fConnected == 0) {
            auto* mine = QueryOn<CollisionGeometry::IBoundable>(TableOf(Behavior::GetOwner()));
            auto* theirs = FindBeside<CollisionGeometry::IBoundable>(fTrailer);
            auto* trailerEntity = FindBeside<IDynamicsEntity>(fTrailer);
            if (mine != nullptr && theirs != nullptr && trailerEntity != nullptr) {
                // Both models are searched for the same mount name. The mount positions filled in
                // here are what PlaceTrailer works from.
                fConnected = Dynamics::Articulation::AttachByMountPoints(
                                 this, mine->GetCollisionModel(), kFifthWheel, trailerEntity,
                                 theirs->GetCollisionModel(), kFifthWheel, &fTractorMount, &fTrailerMount, 0)
                                 ? 1
                                 : 0;
                if (fConnected != 0)
                    PlaceTrailer();
            }
        }
        // The task starts even when no joint could be made.
        if (fHitchTask == 0)
            fHitchTask = AddTask(kHitchTaskPhase, kHitchTaskRate, 0.0f, Sim::TASK_PER_TICK);
        return;
    }
    if (fConnected != 0 && fTrailer != nullptr) {
        // Once the hitch task is gone nothing updates the trailer's controls, so the last brake
        // values would stay on without this reset.
        if (auto* input = FindBeside<IVehicleInput>(fTrailer)) {
            input->SetControlBrake(0.0f);
            input->SetControlHandBrake(0.0f);
        }
        Dynamics::Articulation::RemoveJoints(this);
        fConnected = 0;
        const HSIMABLE own = GetOwnerSimable() != nullptr ? GetOwnerSimable()->GetHandle() : 0;
        ISimable* trailer = FindBeside<ISimable>(fTrailer);
        EventSys::Post<ELoadLost>(0, own);
        EventSys::Post<EJointDetached>(0, own);
        EventSys::Post<EJointDetached>(0, trailer != nullptr ? trailer->GetHandle() : HSIMABLE(0));
    }
    if (fHitchTask != 0) {
        RemoveTask(fHitchTask);
        fHitchTask = 0;
    }
}

bool RBTractor::PlaceTrailer()
{
    RigidBodyPart* main = GetMainPart();
    // The mount positions are meaningful only after a successful attach, hence the test for a
    // connection.
    if (fTrailer == nullptr || fConnected == 0 || main == nullptr)
        return false;
    // The offset between the two mounts, turned into the world frame, brings them together. With
    // the truck's mount at z -2 and the trailer's at z 5, the trailer sits at z -7 from the truck.
    // It gets the truck's heading, so the pair stands straight.
    bVector3 d = fTractorMount - fTrailerMount;
    main->LocalToWorld(&d, false);
    bVector3 forward;
    main->GetForwardVector(&forward);
    return fTrailer->SetVehicleOnGround(*main->GetPosition() + d, forward, true);
}

// The removed vehicle is merely forgotten here, while a detached one is also killed in
// OnOwnerDetached.
void RBTractor::OnVehicleRemoved(const UCOM::IUnknown* vehicle)
{
    if (IsTrailer(vehicle))
        fTrailer = nullptr;
}

void RBTractor::OnOwnerDetached(IAttachable* other)
{
    RBVehicle::OnOwnerDetached(other);
    if (fTrailer == nullptr || other == nullptr || other->GetOwner() != fTrailer->GetOwner())
        return;
    if (ISimable* trailer = fTrailer->GetSimable())
        trailer->Kill();
    fTrailer = nullptr;
}

void RBTractor::OnBehaviorChange(uint32_t mechanic)
{
    RBVehicle::OnBehaviorChange(mechanic);
    // The AI mechanic brings its own controls; the car's handling looks up a new chassis itself.
    if (mechanic == GetBehaviorMechanics().ai)
        LookUpInput();
}

bool RBTractor::OnTask(int32_t task, float dt)
{
    // While no hitch task exists fHitchTask is 0, so a task number of 0 must not be taken for it.
    if (task != fHitchTask || task == 0)
        return RBVehicle::OnTask(task, dt);
    if (fTrailer != nullptr && fTrailer->IsActive())
        UpdateTrailer(dt);
    return true;
}

void RBTractor::UpdateTrailer(float)
{
    if (fTrailer == nullptr)
        return;
    if (fInput != nullptr) {
        if (auto* trailerInput = FindBeside<IVehicleInput>(fTrailer)) {
            // The brakes are copied every tick, and a loose trailer gets 0.
            trailerInput->SetControlBrake(fConnected != 0 ? fInput->GetControlBrake() : 0.0f);
            trailerInput->SetControlHandBrake(fConnected != 0 ? fInput->GetControlHandBrake() : 0.0f);
        }
    }
    if (fConnected == 0)
        return;
    // A truck or trailer tipped by more than about 41 degrees, or a trailer twisted more than
    // about 37 degrees against the truck, comes loose.
    bVector3 up{0, 1, 0};
    // Without a main part the default stands and the truck counts as upright.
    if (RigidBodyPart* main = GetMainPart())
        main->GetUpVector(&up);
    if (up.y < 0.75f)
        SetConnected(false);
    ISimable* trailer = FindBeside<ISimable>(fTrailer);
    IRigidBody* body = trailer != nullptr ? trailer->GetRigidBody() : nullptr;
    if (body == nullptr)
        return;
    bVector3 w;
    body->GetUpVector(&w);
    if (w.y < 0.75f)
        SetConnected(false);
    // The product of the two up vectors measures tilt and not heading: on level ground it stays 1
    // however sharply the truck turns. If an earlier test already broke the joint, this call
    // changes nothing.
    if (up.x * w.x + up.y * w.y + up.z * w.z < 0.8f)
        SetConnected(false);
}

void RBTractor::Warp(const bMatrix4& orientation, const bVector3& position)
{
    // The truck has to move first, because the trailer is placed relative to it.
    RBVehicle::Warp(orientation, position);
    if (fTrailer != nullptr) {
        SetConnected(true);
        // SetConnected places the trailer only when it makes a new joint, so an existing one needs
        // this call.
        PlaceTrailer();
    }
}

void RBTractor::SetTimedMode(int mode, float seconds)
{
    // A loose trailer keeps its own mode; the truck's is set either way.
    if (fTrailer != nullptr && fConnected != 0) {
        if (auto* trailer = FindBeside<IRBVehicle>(fTrailer))
            trailer->SetTimedMode(mode, seconds);
    }
    RBVehicle::SetTimedMode(mode, seconds);
}
