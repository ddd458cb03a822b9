#include "game/render/cars/CarPieceConns.h"

#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/FragmentRenderPackets.h"
#include "game/render/public/SmackableRenderPackets.h"
#include "game/physics/scgBoundsPlace.h"
#include "game/physics/scgTypes.h"
#include "game/render/cars/RideInfo.h"
#include "game/world/CarTypeRegistry.h"
#include "game/camera/public/ICameras.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/draw/eSolidDraw.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/WorldConn.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<SmackableRenderConn*> gSmackables;
std::vector<VehicleFragmentConn*> gFragments;
std::vector<CarDebugRenderConn*> gDebugCars;

Sim::ConnectionRegistration gSmackableRegistration("SmackableRenderConn", &CreateSmackableRenderConn);
Sim::ConnectionRegistration gFragmentRegistration("VehicleFragmentConn", &CreateVehicleFragmentConn);

template <class T>
void Unlist(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

// The pivot of a piece torn off a car (the slot's part model drawn on the piece's body): the
// bounds of the piece's part in the car type's collision model give the piece's place on the car's
// body (physics axes, made render axes: render x, y, z = physics z, -x, y); the part's model lies
// in the car's model space, whose origin the car's pivot offset puts behind the body. So model
// space goes to the body's space (less the car's pivot), then into the piece's own (the inverse of
// its place). The licence plate and the roof scoop, and the exhaust and the spoiler when the ride
// has a part of their own installed there, are models of their own drawn at their markers: their
// pivot keeps the piece's rotation only.
bMatrix4 FragmentPivot(const VehicleRenderConnection& owner, int slot, uint32_t partKey)
{
    bMatrix4 pivot;
    bIdentityMatrix(&pivot);
    const auto* car = dynamic_cast<const CarRenderConn*>(&owner);
    const VehicleTypeRecord* type = car != nullptr ? CarTypeRegistry::Find(car->PresetRideKey) : nullptr;
    const scgBounds* bounds = type != nullptr ? scgFindBounds(type->collisionModel, partKey) : nullptr;
    if (bounds == nullptr)
        return pivot;
    bMatrix4 physics, half, place;
    scgBoundsMatrixInModel(bounds, &physics);
    const bMatrix4 toRender{{0, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    const bMatrix4 toPhysics{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    bMulMatrix4(&toPhysics, &physics, &half);
    bMulMatrix4(&half, &toRender, &place);
    bool ownModel = slot == 79 || slot == 84;
    if ((slot == 68 || slot == 91) && owner.Ride != nullptr) {
        const CarPart* installed = owner.Ride->GetInstalledPart(slot);
        ownModel = installed != nullptr && installed->GetCollectionKind() != 0;
    }
    return CarFragmentPivot(place, owner.PivotOffset, ownModel);
}

// Draws a piece's model at its placement: skinned with `palette` (a frame copy of its rig's
// skinning matrices) when it has one, through the car draw hook otherwise.
void DrawPiece(eView* view, CarPieceModel* piece, const bMatrix4* palette = nullptr)
{
    if (piece == nullptr || !piece->visible || piece->model == nullptr)
        return;
    bMatrix4* world = eFrameMallocMatrices(1);
    if (world == nullptr)
        return;
    *world = piece->matrix;
    if (palette != nullptr)
        view->RenderSkinned(piece->model, world, palette);
    else
        DrawCarModel(view, piece->model, piece->key, world, 0);
    if (view->GetId() <= 3)
        piece->drawnFrame = CarRenderFrame();
}

std::unique_ptr<CarPieceModel> MakePiece(uint32_t key)
{
    auto piece = std::make_unique<CarPieceModel>();
    piece->key = key;
    piece->model = key != 0 ? AcquireCarModel(key) : nullptr;
    bIdentityMatrix(&piece->matrix);
    return piece;
}

} // namespace

CarPieceModel::~CarPieceModel() { ReleaseCarModel(model); }

bMatrix4 CarFragmentPivot(const bMatrix4& placeOnBody, const bVector4& carPivot, bool ownModel)
{
    bMatrix4 place = placeOnBody, inverse, pivot;
    if (ownModel) {
        place.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
        bInvertMatrix(&inverse, &place);
        return inverse;
    }
    bInvertMatrix(&inverse, &place);
    bMatrix4 toBody;
    bIdentityMatrix(&toBody);
    toBody.v3 = bVector4{-carPivot.x, -carPivot.y, -carPivot.z, 1.0f};
    bMulMatrix4(&toBody, &inverse, &pivot);
    return pivot;
}

bool CarPieceModel::SeenLately() const { return drawnFrame != 0 && drawnFrame + 2 >= CarRenderFrame(); }

float DistanceToNearestPlayerCamera(const bMatrix4& placement)
{
    float nearest = 1.0e8f;
    for (int id : {1, 2}) {
        const eView* view = eGetView(id);
        if (view == nullptr || view->GetCameraMover() == nullptr)
            continue;
        const bVector4& eye = view->Matrices().inverseView.v3;
        const float dx = placement.v3.x - eye.x, dy = placement.v3.y - eye.y, dz = placement.v3.z - eye.z;
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return nearest;
}

// ---- debug cars ----

CarDebugRenderConn::CarDebugRenderConn(const Sim::ConnectionData& data) : Sim::Connection(data)
{
    const auto& open = *static_cast<const RenderConn::Pkt_Car_Open*>(data.openPacket);
    Body = std::make_unique<WorldConn::BodyRef>(open.worldId);
    bIdentityMatrix(&BodyMatrix);
    if (const bMatrix4* body = Body->GetMatrix())
        BodyMatrix = *body;
    // The box of the vehicle's collision model: its half extents (a, b, c) and centre, given in the
    // simulation's axes (-y, z, x), become the scales (c, a, b) and the centre (c, -a, b).
    if (const VehicleTypeRecord* type = CarTypeRegistry::Find(open.collectionKey)) {
        const bVector3& e = type->halfExtents;
        if (e.x > 0.0f && e.y > 0.0f && e.z > 0.0f) {
            Scale[0] = e.z, Scale[1] = e.x, Scale[2] = e.y;
        }
        if (type->collisionModel != nullptr) {
            const float* p = type->collisionModel->fPosition;
            Centre[0] = p[2], Centre[1] = -p[0], Centre[2] = p[1];
        }
    }
    // Newest first.
    gDebugCars.insert(gDebugCars.begin(), this);
}

CarDebugRenderConn::~CarDebugRenderConn() { Unlist(gDebugCars, this); }

int CarDebugRenderConn::LiveCount() { return int(gDebugCars.size()); }

void CarDebugRenderConn::Update(float dt)
{
    (void)dt;
    RenderConn::Pkt_Car_Service packet;
    packet.reportedByte = uint8_t(Model != nullptr && Model->SeenLately() ? 1 : 0);
    packet.reportedFloat = Model != nullptr ? DistanceToNearestPlayerCamera(Model->matrix) : 1.0e8f;
    if (!Send(&packet)) {
        if (Model != nullptr)
            Model->visible = false;
        return;
    }
    if (Model == nullptr)
        Model = MakePiece(kBoxSolidKey);
    Model->visible = true;
    if (const bMatrix4* body = Body->GetMatrix())
        BodyMatrix = *body;
    // The unit box scaled to the half extents and moved to the collision centre, in body space.
    bMatrix4 box;
    bIdentityMatrix(&box);
    box.v0.x = Scale[0], box.v1.y = Scale[1], box.v2.z = Scale[2];
    box.v3 = bVector4{Centre[0], Centre[1], Centre[2], 1.0f};
    bMulMatrix4(&box, &BodyMatrix, &Model->matrix);
}

void CarDebugRenderConn::Render(eView* view) { DrawPiece(view, Model.get()); }

void CarDebugRenderConn::UpdateAll(float dt)
{
    for (size_t i = 0; i < gDebugCars.size(); ++i)
        gDebugCars[i]->Update(dt);
}

void CarDebugRenderConn::RenderAll(eView* view)
{
    for (CarDebugRenderConn* c : gDebugCars)
        c->Render(view);
}

// ---- smackables ----

SmackableRenderConn::SmackableRenderConn(const Sim::ConnectionData& data) : Sim::Connection(data)
{
    const auto& open = *static_cast<const RenderConn::Pkt_Smackable_Open*>(data.openPacket);
    RenderKey = open.renderKey;
    WorldId = open.modelHandle;
    Body = std::make_unique<WorldConn::BodyRef>(open.modelHandle);
    gSmackables.push_back(this);
}

SmackableRenderConn::~SmackableRenderConn() { Unlist(gSmackables, this); }

int SmackableRenderConn::LiveCount() { return int(gSmackables.size()); }

void SmackableRenderConn::Update(float dt)
{
    (void)dt;
    const bMatrix4* body = Body->GetMatrix();
    if (body == nullptr)
        return;
    RenderConn::Pkt_Smackable_Service packet;
    packet.seen = Model != nullptr && Model->SeenLately();
    packet.distance = Model != nullptr ? DistanceToNearestPlayerCamera(Model->matrix) : 0.0f;
    if (!Send(&packet)) {
        Model.reset();
        return;
    }
    if (Model == nullptr)
        Model = MakePiece(RenderKey);
    Model->matrix = *body;
}

const bMatrix4* SmackableRenderConn::FramePalette()
{
    // The first view of a render frame builds the instance's skinning matrices and copies them
    // into the frame; every later view of the frame draws that copy, so all views show one pose.
    // A frame drawn while the simulation is held (no update) is a render frame of its own and
    // makes its own copy: an earlier frame's scratch memory is taken again by later frames.
    const uint32_t frame = CarRenderFrame();
    if (PaletteFrame == frame)
        return Palette;
    PaletteFrame = frame;
    Palette = nullptr;
    int bones = 0;
    const bMatrix4* skin = Seam<ICameras>::Get().RigSkinningMatrices(WorldId, &bones);
    const eModel* model = Model != nullptr ? Model->model : nullptr;
    // A skinned model without a rig instance (a rigged prop at rest: the world took it back from
    // its smackable and the instance went with it) is drawn skinned in its bind pose; the car draw
    // hook would draw its vertices unskinned, in the rig's axes.
    const eDrawModel* draw = model != nullptr ? eModelDrawModel(*model) : nullptr;
    const bool skinned = draw != nullptr && draw->solid != nullptr && draw->solid->boneCount > 0;
    if (model != nullptr && (skin != nullptr || skinned))
        Palette = eFrameSkinPalette(*model, skin, skin != nullptr ? bones : 0);
    Rigged = skin != nullptr || skinned;
    return Palette;
}

void SmackableRenderConn::Render(eView* view)
{
    CarPieceModel* piece = Model.get();
    if (piece == nullptr || !piece->visible || piece->model == nullptr)
        return;
    // An articulated prop with a rig instance draws its skinned entries in the instance's pose (a
    // skinned one without, in its bind pose); when the frame has no room for the palette it is not
    // drawn at all (never unskinned).
    const bMatrix4* palette = FramePalette();
    if (Rigged && palette == nullptr)
        return;
    DrawPiece(view, piece, palette);
}

void SmackableRenderConn::UpdateAll(float dt)
{
    for (size_t i = 0; i < gSmackables.size(); ++i)
        gSmackables[i]->Update(dt);
}

void SmackableRenderConn::RenderAll(eView* view)
{
    for (SmackableRenderConn* c : gSmackables)
        c->Render(view);
}

// ---- fragments ----

VehicleFragmentConn::VehicleFragmentConn(const Sim::ConnectionData& data) : Sim::Connection(data)
{
    const auto& open = *static_cast<const RenderConn::Pkt_VehicleFragment_Open*>(data.openPacket);
    Owner = open.sourceWorldId;
    PartKey = open.partKey;
    Slot = FindCarSlotByKey(open.partKey);
    Body = std::make_unique<WorldConn::BodyRef>(open.modelHandle);
    gFragments.push_back(this);
}

VehicleFragmentConn::~VehicleFragmentConn() { Unlist(gFragments, this); }

int VehicleFragmentConn::LiveCount() { return int(gFragments.size()); }

void VehicleFragmentConn::Update(float dt)
{
    (void)dt;
    RenderConn::Pkt_VehicleFragment_Service packet;
    packet.onScreen = Model != nullptr && Model->SeenLately() ? 1 : 0;
    const float distance = Model != nullptr ? DistanceToNearestPlayerCamera(Model->matrix) : 1.0e8f;
    packet.word = uint32_t(distance);
    if (!Send(&packet)) {
        if (Model != nullptr)
            Model->visible = false;
        return;
    }
    const bMatrix4* body = Body->GetMatrix();
    if (GivenUp || body == nullptr)
        return;
    if (ModelKey == 0) {
        // The piece wears the owner car's model of its part; it waits while the owner is not ready.
        VehicleRenderConnection* owner = VehicleRenderConnection::Find(Owner);
        if (owner == nullptr || owner->State < 2 || owner->RenderInfo == nullptr)
            return;
        if (Slot < 0 || Slot >= CarRenderInfo::kParts) {
            // A part the slot table does not know: the piece's own model.
            ModelKey = PartKey;
        } else {
            const CarRenderInfo& info = *owner->RenderInfo;
            ModelKey = info.Part(Slot, info.MinLod()).key;
        }
        if (ModelKey == 0) {
            GivenUp = true;
            return;
        }
        // A piece wearing its own model is drawn on its body as it is.
        if (Slot >= 0 && Slot < CarRenderInfo::kParts)
            Pivot = FragmentPivot(*owner, Slot, PartKey);
    }
    if (Model == nullptr)
        Model = MakePiece(ModelKey);
    Model->visible = true;
    bMulMatrix4(&Pivot, body, &Model->matrix);
}

void VehicleFragmentConn::Render(eView* view) { DrawPiece(view, Model.get()); }

void VehicleFragmentConn::UpdateAll(float dt)
{
    for (size_t i = 0; i < gFragments.size(); ++i)
        gFragments[i]->Update(dt);
}

void VehicleFragmentConn::RenderAll(eView* view)
{
    for (VehicleFragmentConn* c : gFragments)
        c->Render(view);
}

Sim::Connection* CreateSmackableRenderConn(const Sim::ConnectionData& data)
{
    if (data.openPacket == nullptr || data.openPacket->PacketType() != RenderConn::SmackableOpenPacketType())
        return nullptr;
    return new SmackableRenderConn(data);
}

Sim::Connection* CreateVehicleFragmentConn(const Sim::ConnectionData& data)
{
    if (data.openPacket == nullptr || data.openPacket->PacketType() != RenderConn::VehicleFragmentOpenPacketType())
        return nullptr;
    return new VehicleFragmentConn(data);
}
