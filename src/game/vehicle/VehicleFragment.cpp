/*
 * Spawns, draws, times out and gives a collision box to pieces that have come off a vehicle.
 * SpawnFromModel finds the geometry and description from a vehicle's model and hands them to
 * Spawn, which builds the piece and opens its render connection. From then on Update counts
 * off-screen time against the lifetime in the specs, while UpdateSmackTrigger creates, moves or
 * drops the box that GetTransform falls back on. OnServiceClosed undoes what an open piece holds,
 * so a later Open starts afresh.
 */
#include "game/vehicle/VehicleFragment.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/physics/scgBoundsPlace.h"
#include "game/physics/scgTypes.h"
#include "game/render/cars/FragmentRenderPackets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/ModelCollisionProxy.h"
#include "game/world/WorldModelDescription.h"

#include <cstring>

namespace {

// Raised in the constructor and lowered in the destructor, so a hidden piece still counts toward
// the limit.
int gLive = 0;

} // namespace

const scgBounds* VehicleFragment::FindPart(const scgBounds* root, uint32_t key)
{
    return scgFindBounds(root, key);
}

VehicleFragment* VehicleFragment::Spawn(IModel* vehicleModel, uint32_t sourceWorldId, const scgBounds* geometry,
                                        Attrib::Collection* specs, uint32_t flags, uint32_t partKey)
{
    if (gLive > kMaxFragments || !Sim::Model::CanCreate() || geometry == nullptr)
        return nullptr;
    const scgBounds* part = FindPart(geometry, partKey);
    if (part == nullptr || specs == nullptr)
        return nullptr;
    auto* fragment = new VehicleFragment(vehicleModel, sourceWorldId, part, specs, flags);
    fragment->Open();
    return fragment;
}

VehicleFragment* VehicleFragment::SpawnFromModel(IModel* vehicleModel, uint32_t flags, uint32_t partKey,
                                                 uint32_t collisionKey)
{
    if (vehicleModel == nullptr || gLive > kMaxFragments || !Sim::Model::CanCreate())
        return nullptr;
    const auto* boundable = FindOn<CollisionGeometry::IBoundable>(vehicleModel->GetModelOwner());
    const scgBounds* geometry = boundable != nullptr ? boundable->GetCollisionModel() : nullptr;
    const scgBounds* part = FindPart(geometry, partKey);
    if (part == nullptr)
        return nullptr;
    // A zero key selects the part's own attribute name; any other key overrides it.
    Attrib::Collection* description =
        FindWorldModelDescription(collisionKey != 0 ? collisionKey : part->fAttributeName);
    if (description == nullptr)
        return nullptr;
    // The whole geometry goes along, not the part found above, because Spawn searches it again by
    // partKey.
    return Spawn(vehicleModel, vehicleModel->GetWorldID(), geometry, description, flags, partKey);
}

int VehicleFragment::CountLive() { return gLive; }

// The part and vehicle model are kept as plain pointers and not owned, so the geometry must
// outlive the piece.
VehicleFragment::VehicleFragment(IModel* vehicleModel, uint32_t sourceWorldId, const scgBounds* part,
                                 Attrib::Collection* specs, uint32_t flags)
    : Sim::Model(nullptr, nullptr, part->fNameHash, 2),
      ITriggerableModel(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this))),
      ISmackableModel(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this))), fVehicleModel(vehicleModel),
      fSpecs(specs, nullptr),
      fSourceWorldId(sourceWorldId), fPart(part), fFlags(flags)
{
    ++gLive;
}

VehicleFragment::~VehicleFragment()
{
    fProxy.reset();
    fArmed = false;
    --gLive;
}

// Zero means no lifetime, which is also the answer when the specs have no collection, class or
// layout, or a layout shorter than 28 bytes (offset 24 plus a 4-byte float).
float VehicleFragment::GetLifetime() const
{
    const Attrib::Collection* c = fSpecs.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    if (cls == nullptr || fSpecs.GetLayout() == nullptr || cls->GetLayoutSize() < kLifetimeOffset + 4)
        return 0.0f;
    float lifetime;
    std::memcpy(&lifetime, static_cast<const uint8_t*>(fSpecs.GetLayout()) + kLifetimeOffset, sizeof(lifetime));
    return lifetime;
}

void VehicleFragment::Open()
{
    // Drawn again, the piece no longer needs its box to be noticed.
    if (fProxy != nullptr)
        fProxy->Deactivate();
    RenderConn::Pkt_VehicleFragment_Open open;
    open.sourceWorldId = fSourceWorldId;
    open.modelHandle = GetModelHandle();
    // The extra bit goes into the packet only; fFlags keeps what the caller passed.
    open.flags = fFlags | kFlagsBit;
    open.partKey = fPart != nullptr ? fPart->fNameHash : 0;
    OpenService(Sim::kDomainRender, &open);
    // A piece already armed keeps its running timer when Open is called again.
    if (!fArmed && GetLifetime() > 0.0f) {
        fArmed = true;
        fTimer = 0.0f;
    }
    const Attrib::Collection* c = fSpecs.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    // The size check must precede the cast, since the reference is read straight from the start of
    // the layout. A zero key means no sequence.
    if (cls != nullptr && fSpecs.GetLayout() != nullptr && cls->GetLayoutSize() >= sizeof(Attrib::RefSpec)) {
        const auto* sequence = static_cast<const Attrib::RefSpec*>(fSpecs.GetLayout());
        if (sequence->GetCollectionKey() != 0)
            StartSequence(EventSequencer::FindDefinition(sequence->GetCollectionKey()));
    }
}

void VehicleFragment::Update(float dt)
{
    Sim::Model::Update(dt);
    const float lifetime = GetLifetime();
    if (!fArmed || !(lifetime > 0.0f))
        return;
    // One step on screen discards all the time gathered. With a lifetime of 5 and steps of 0.5,
    // ten off-screen steps reach 5.0, which is not yet past the limit; the eleventh releases the
    // piece.
    fTimer = IsOnScreen() ? 0.0f : fTimer + dt;
    if (fTimer > lifetime)
        Release();
}

void VehicleFragment::GetTransform(bMatrix4* out) const
{
    // A rigid body wins over the box, which stays where UpdateSmackTrigger last put it.
    if (ISimable* simable = GetModelSimable())
        if (IRigidBody* body = simable->GetRigidBody()) {
            body->GetMatrix(out);
            return;
        }
    if (fProxy != nullptr)
        fProxy->GetTransform(out);
    else
        bIdentityMatrix(out);
}

void VehicleFragment::UpdateSmackTrigger(const bMatrix4& matrix, bool keepActive)
{
    const bVector3 half = fPart != nullptr
                              ? bVector3{fPart->fHalfDimensions[0], fPart->fHalfDimensions[1], fPart->fHalfDimensions[2]}
                              : bVector3{0, 0, 0};
    // Only a part with no extent on any axis loses its box: half extents of 1, 0 and 0.5 sum to
    // 1.25 and keep it. Written as a negation, the test also turns away NaN.
    if (!(half.x * half.x + half.y * half.y + half.z * half.z > 0.0f)) {
        fProxy.reset();
        return;
    }
    if (fProxy != nullptr) {
        fProxy->Update(matrix, half);
        fProxy->Activate();
    } else {
        fProxy = std::make_unique<ModelCollisionProxy>(GetModelHandle(), matrix, half, 0);
    }
    // An inactive box is kept rather than freed, so GetTransform can still answer from it and the
    // next call can reuse it.
    if (!keepActive)
        fProxy->Deactivate();
}

void VehicleFragment::OnServiceClosed()
{
    fProxy.reset();
    fArmed = false;
    StopAllEffects();
}

bool VehicleFragment::OnServicePacket(Sim::Packet* packet)
{
    // The type is checked before the cast below, and false reports the packet as not handled.
    if (packet == nullptr || packet->PacketType() != RenderConn::VehicleFragmentServicePacketType())
        return false;
    const auto* service = static_cast<const RenderConn::Pkt_VehicleFragment_Service*>(packet);
    SetServiceState(service->onScreen, float(service->word));
    return true;
}
