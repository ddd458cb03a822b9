/*
 * Punctures the tyres of vehicles that drive over a spike strip lying in the world as a simple
 * rigid body. Each simulation step reads the body's proximity row, turns every marked slot into a
 * body and its owner, and tests that owner's wheels against the strip's box. When no slot is
 * marked, the strip hands its place back to its static model and ends itself.
 */
#include "game/vehicle/SpikeStrip.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/CollisionPrimitive.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SimpleRigidBody.h"

#include <algorithm>

namespace {

Behavior* MakeSpikeStrip(const BehaviorParams& params) { return new SpikeStrip(params); }

Behavior::Factory::Prototype gSpikeStripPrototype{"SpikeStrip", &MakeSpikeStrip};

UCOM::Object* TableOf(PhysicsObject* object) { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(object)); }

} // namespace

SpikeStrip::SpikeStrip(const BehaviorParams& params) : Behavior(params, 0) { FindBody(); }

// Any other kind of body, or none, leaves fBody null, and the simulation step then does nothing.
// The flags belong to the body, so they have to be applied again to each new one.
void SpikeStrip::FindBody()
{
    fBody = dynamic_cast<SimpleRigidBody*>(GetOwner()->FindBehavior(GetBehaviorMechanics().rigidBody));
    if (fBody != nullptr)
        fBody->SetFlags(kClearFlags, kSetFlags);
}

void SpikeStrip::OnBehaviorChange(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().rigidBody)
        FindBody();
}

// Maps a collision slot to its body and owner. Slots below RigidBodySystem::kMaxSlots are parts of
// full bodies; for the others kSimpleBit is taken off to get the simple body's index. Body and
// owner are either both set or both null on return, so callers need to test only one.
IRigidBody* SpikeStrip::BodyAt(int index, PhysicsObject** owner)
{
    *owner = nullptr;
    if (index < 0 || index >= kCollisionBodySlots)
        return nullptr;
    if (index < RigidBodySystem::kMaxSlots) {
        auto* part = dynamic_cast<RigidBodyPart*>(RigidBodySystem::GetByIndex(index));
        if (part == nullptr || part->GetSystem() == nullptr)
            return nullptr;
        *owner = part->GetSystem()->Behavior::GetOwner();
        return *owner != nullptr ? part : nullptr;
    }
    SimpleRigidBody* body = SimpleRigidBody::GetByIndex(index - SimpleRigidBody::kSimpleBit);
    if (body == nullptr)
        return nullptr;
    *owner = body->Behavior::GetOwner();
    return *owner != nullptr ? body : nullptr;
}

const scgBounds* SpikeStrip::CollisionRecordOf(IModel* model)
{
    if (model == nullptr)
        return nullptr;
    CollisionGeometry::IBoundable* boundable = nullptr;
    // The model's own collision record comes first; the header found by model key is the fallback,
    // and key 0 is not looked up.
    if (UCOM::QueryInterface(model, &boundable)) {
        if (const scgBounds* bounds = boundable->GetCollisionModel())
            return bounds;
    }
    uint32_t key = 0;
    model->GetModelKey(&key);
    const scgHeader* header = key != 0 ? FindCollisionHeader(key) : nullptr;
    return header != nullptr ? header->fRoot : nullptr;
}

void SpikeStrip::OnTaskSimulate(float dt)
{
    if (fBody == nullptr)
        return;
    PhysicsObject* owner = GetOwner();
    const scgBounds* record = CollisionRecordOf(owner->GetModel());
    if (record == nullptr)
        return;

    const uint32_t* row = fBody->GetProximityRow();
    bool touched = false;
    // The row holds one bit per slot, 32 to a word, rounded up: 40 slots would take 2 words. A
    // null row counts as untouched.
    for (int w = 0; row != nullptr && w < (kCollisionBodySlots + 31) / 32; ++w)
        touched = touched || row[w] != 0;

    if (touched) {
        bMatrix4 rotation;
        fBody->GetMatrix(&rotation);
        const bVector3 half{record->fHalfDimensions[0], record->fHalfDimensions[1], record->fHalfDimensions[2]};
        Dynamics::CollisionPrimitive strip;
        strip.Init(rotation, *fBody->GetPosition(), half, Dynamics::CollisionPrimitive::kBox, bVector3{0, 0, 0});
        for (int n = 0; n < kCollisionBodySlots; ++n) {
            // Slot 37, for example, is bit 5 of word 1.
            if ((row[n / 32] & (1u << (n % 32))) == 0)
                continue;
            PhysicsObject* other = nullptr;
            IRigidBody* body = BodyAt(n, &other);
            if (body != nullptr)
                TestTyres(strip, *body, *other, dt);
        }
        // A marked slot keeps the strip simulated even if no tyre was punctured in this step.
        return;
    }

    // Nothing touches the strip: its static model takes over where the strip lies, armed again,
    // and the simulated strip ends.
    ITriggerableModel* triggerable = nullptr;
    if (UCOM::QueryInterface(TableOf(owner), &triggerable)) {
        bMatrix4 matrix;
        // The transform is read and handed over before Kill, while the strip still exists.
        owner->GetTransform(&matrix);
        triggerable->UpdateSmackTrigger(matrix, true);
        owner->Kill();
    }
}

int SpikeStrip::TestTyres(Dynamics::CollisionPrimitive& strip, IRigidBody& body, PhysicsObject& owner, float dt)
{
    ISpikeable* spikeable = nullptr;
    IChassis* chassis = nullptr;
    // The owner must offer both tyres and a chassis; otherwise nothing can be punctured.
    if (!UCOM::QueryInterface(TableOf(&owner), &spikeable) || !UCOM::QueryInterface(TableOf(&owner), &chassis))
        return 0;
    // The tyre records stop at four whatever the chassis reports.
    const int wheels = std::min(chassis->GetNumWheels(), kMaxTyres);
    if (wheels <= 0)
        return 0;
    bMatrix4 matrix;
    body.GetMatrix(&matrix);
    // This is the distance moved in the step, not a speed: 30 units per second over 0.02 s gives
    // 0.6. The strip itself is given zero.
    const bVector3 velocity = *body.GetLinearVelocity() * dt;
    int punctured = 0;
    for (int i = 0; i < wheels; ++i) {
        // Wheels in the air are skipped, as are tyres whose state is no longer 0, so a spent tyre
        // is not punctured or counted again.
        if (!chassis->IsWheelOnGround(i) || spikeable->GetTireState(i) != 0)
            continue;
        const bVector3* centre = chassis->GetWheelPosition(i);
        if (centre == nullptr)
            continue;
        const float r = chassis->GetWheelRadius(i);
        Dynamics::CollisionPrimitive wheel;
        // The wheel is tested as a box: a fixed half width, and the radius as half height and half
        // length.
        wheel.Init(matrix, *centre, bVector3{kWheelHalfWidth, r, r}, Dynamics::CollisionPrimitive::kBox, velocity);
        // The strip goes first: where both boxes' faces tie for the contact, the strip's face is
        // the one the wheel's lowest point is tested against.
        if (Dynamics::CollisionPrimitive::Collide(strip, wheel, &wheel)) {
            spikeable->PunctureTire(i);
            ++punctured;
        }
    }
    return punctured;
}
