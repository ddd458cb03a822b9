// The vehicle's parts as the damage model and others reach them through IVehicle: a part that
// comes off becomes a piece of the drawing model carried by a prop of its own; parts are hidden
// and shown on the drawing model. Also how a trailer finds the tractor that tows it.
#include "game/physics/PVehicle.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/bMatrix.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/scgBoundsPlace.h"
#include "game/physics/scgTypes.h"

#include <cstring>

IModel* PVehicle::FindDrawingModel() const
{
    const IModel* drawing = fRenderable != nullptr ? FindSibling<IModel>(fRenderable) : nullptr;
    return drawing != nullptr ? UCOM::FindModelByHandle(drawing->GetModelHandle()) : nullptr;
}

ISimable* PVehicle::SpawnPart(uint32_t part)
{
    IModel* model = FindDrawingModel();
    if (model == nullptr || !model->HasPart(part))
        return nullptr;
    IModel* piece = model->SpawnFragment(0, part, 0);
    if (piece == nullptr)
        return nullptr;
    // Where the part sits: its matrix in the car's frame, then the car's.
    const ISmackableModel* smackable = FindSibling<ISmackableModel>(piece);
    bMatrix4 partMatrix;
    scgBoundsMatrixInModel(smackable != nullptr ? smackable->GetCollisionBounds() : nullptr, &partMatrix);
    bMatrix4 modelMatrix;
    model->GetTransform(&modelMatrix);
    Sim::SmackableParams params{};
    params.typeKey = UCrc32::Constant("SmackableParams");
    params.self = &params;
    bMulMatrix4(&partMatrix, &modelMatrix, &params.matrix);
    params.source = piece;
    // A full body (the piece was knocked off), not anchored, neither articulated nor persistent.
    params.flags[0] = 1;
    params.flags[1] = 1;
    ISimable* prop = CreatePhysicsObject(UCrc32::Constant("Smackable"), &params);
    if (prop == nullptr) {
        piece->Release();
        return nullptr;
    }
    IRigidBody* body = prop->GetRigidBody();
    if (body != nullptr && fRigidBody != nullptr) {
        // A body that cannot say how it moves gives the piece no linear velocity.
        if (const bVector3* velocity = fRigidBody->GetLinearVelocity())
            body->SetLinearVelocity(*velocity);
        bVector3 spin;
        fRigidBody->GetAngularVelocity(&spin);
        body->SetAngularVelocity(spin);
    }
    return prop;
}

bool PVehicle::CustomisationReplacesDamagePart(int slot) const
{
    // The customisation record keeps, after its 52-byte header, a {collection key, upgrade level}
    // pair per car slot. The slot's installed part exists when the key names a car_part
    // collection; its part record then carries the upgrade level in the low half of its third
    // word, and a non-zero third word marks a part that replaces the damage part. The word's
    // other half (the flags of the part database's kit record and the slot's paint finish) is
    // not held by the customisation record and is not read here.
    constexpr size_t kInstalledPartsAt = 52;
    constexpr int kSlots = 115;
    if (fCustomisation == nullptr || slot < 0 || slot >= kSlots)
        return false;
    uint32_t pair[2];
    std::memcpy(pair, fCustomisation.get() + kInstalledPartsAt + 8 * size_t(slot), sizeof pair);
    static const uint32_t kCarPartClass = Attrib::StringToKey("car_part");
    if (Attrib::FindCollection(kCarPartClass, pair[0]) == nullptr)
        return false; // an empty slot, or a part the database does not hold
    return (pair[1] & 0xFFFFu) != 0;
}

void PVehicle::HidePart(uint32_t part)
{
    IModel* model = FindDrawingModel();
    if (model != nullptr && model->HasPart(part))
        model->HidePart(part);
}

void PVehicle::ShowPart(uint32_t part)
{
    if (IModel* model = FindDrawingModel())
        model->ShowPart(part);
}

IArticulatedVehicle* PVehicle::FindTowingTractor() const
{
    const UCOM::Object* self = static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(this));
    for (int i = 0; i < VehicleList::Count(kListAll); ++i) {
        IVehicle* vehicle = VehicleList::At(kListAll, i);
        IArticulatedVehicle* articulated = nullptr;
        if (vehicle == nullptr || !UCOM::QueryInterface(vehicle->GetOwner(), &articulated))
            continue;
        const IVehicle* towed = articulated->GetTrailer();
        if (towed != nullptr && towed->GetOwner() == self)
            return articulated;
    }
    return nullptr;
}
