#include "game/render/cars/CarPieceConns.h"

#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/FragmentRenderPackets.h"
#include "game/render/public/SmackableRenderPackets.h"
#include "game/physics/scgTypes.h"
#include "game/world/CarTypeRegistry.h"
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

void DrawPiece(eView* view, CarPieceModel* piece)
{
    if (piece == nullptr || !piece->visible || piece->model == nullptr)
        return;
    bMatrix4* world = eFrameMallocMatrices(1);
    if (world == nullptr)
        return;
    *world = piece->matrix;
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

void SmackableRenderConn::Render(eView* view) { DrawPiece(view, Model.get()); }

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
    }
    if (Model == nullptr)
        Model = MakePiece(ModelKey);
    Model->visible = true;
    Model->matrix = *body;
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
