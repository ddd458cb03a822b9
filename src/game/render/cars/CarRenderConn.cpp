/*
 * Turns the simulation's service packets into cars and helicopters on screen, with their tyre
 * effects, lights, shadows, icons and name labels. A connection requests its car from the loader
 * (state 1), AttachPending builds the render info once the load is done (state 2), and the next
 * served Update makes it drawable (state 3). Within a frame the order is update, prepare, render:
 * Update composes the placement, PrepareRender takes the frame's scratch blocks, and Render draws
 * from them. The connections share the live list, the dummy wheel numbers, the camera hooks and
 * the counters. The frame functions near the end drive these walks and are installed as hooks of
 * the frame program.
 */
#include "game/render/cars/CarRenderConn.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarGroundShadow.h"
#include "game/render/cars/CarLights.h"
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarOverlays.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPieceConns.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/WorldServices.h"
#include "game/render/cars/IDamageSkins.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/ShowroomSlot.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/cars/SurfaceEffects.h"
#include "game/render/cars/CarTyreEffects.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "game/render/cars/VisualLookManager.h"
#include "game/render/cars/VisualTreatmentDrive.h"
#include "game/render/device/grade/IVisualTreatment.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eImmediateRing.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/assets/eTextureInfo.h"
#include "game/render/device/eView.h"
#include "game/render/device/particles/LightFlare.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/WorldConn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The first gLiveCount entries are filled without gaps, in order of creation, and the rest are
// null. The list does not own the connections; they add and remove themselves.
VehicleRenderConnection* gLive[VehicleRenderConnection::kMaxLive] = {};
int gLiveCount = 0;
// A set bit is a free number for a pair of dummy wheel names, bit 0 standing for number 1.
// CreateRideInfo clears a bit when it takes the number and ReleaseRenderData sets it again.
uint32_t gDummyWheelMask = VehicleRenderConnection::kAllDummyWheels;
CarRenderCameraHooks gCameraHooks;
CarRenderStats gStats;
// The sum of the time steps given to FrameUpdateCarRender. The zone look and the treatment
// intensities read their time from it, so it stands still in frames that only run
// FramePrepareCars.
float gLookClock = 0.0f;

Sim::ConnectionRegistration gCarRegistration("CarRenderConn", &CreateCarRenderConn);
Sim::ConnectionRegistration gHeliRegistration("HeliRenderConn", &CreateHeliRenderConn);
// The render world's KillCarSmoke (a scene's car-smoke kill) stops every car's smoke.
[[maybe_unused]] const bool gCarSmokeKillSet = (RenderWorld::SetCarSmokeKill(&CarRenderConn::KillAllSmoke), true);

// Gives 0 when there is no mover or no hook. GetHandle also gives 0 for a connection without a
// body, which is why WatchedByPlayer rejects a zero handle before it compares the two.
uint32_t TargetOf(const eCameraMover* mover)
{
    return mover != nullptr && gCameraHooks.targetOf != nullptr ? gCameraHooks.targetOf(mover) : 0u;
}
// Without the hook no camera counts as first person, so CameraInsideCar then hides no car.
bool FirstPerson(const eCameraMover* mover)
{
    return mover != nullptr && gCameraHooks.firstPerson != nullptr && gCameraHooks.firstPerson(mover);
}
int PivotMode(const eCameraMover* mover)
{
    return mover != nullptr && gCameraHooks.pivotMode != nullptr ? gCameraHooks.pivotMode(mover) : 0;
}

// The eye is the translation row of the inverse view matrix, so no matrix has to be inverted here.
bVector3 CameraPosition(const eView* view)
{
    const bVector4& t = view->Matrices().inverseView.v3;
    return bVector3{t.x, t.y, t.z};
}

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Whether a player camera (the first or second player view's mover) follows the car.
bool WatchedByPlayer(uint32_t handle)
{
    for (int id : {1, 2}) {
        const eView* view = eGetView(id);
        if (view != nullptr && handle != 0 && TargetOf(view->GetCameraMover()) == handle)
            return true;
    }
    return false;
}

// The car type key of an open packet's model, when the car part database knows its type.
uint32_t CarTypeOfModel(uint32_t modelKey)
{
    // The lookup's own value for "no car type" is folded into 0, the one value both factories test
    // before they refuse a connection.
    const uint32_t carType = CarTypeKeyOfVehicle(modelKey);
    return carType == kNoCarType ? 0u : carType;
}

// Moves the matrix so that the model's pivot point lands where its origin was. The pivot is turned
// by the three axis rows and subtracted from the translation row; pivot.w is not used. With
// unturned axes, a pivot of (0, 0, 0.5) takes a matrix at z = 2 down to z = 1.5. Each further call
// subtracts the pivot once more.
void ApplyPivot(bMatrix4* m, const bVector4& pivot)
{
    const float px = pivot.x * m->v0.x + pivot.y * m->v1.x + pivot.z * m->v2.x;
    const float py = pivot.x * m->v0.y + pivot.y * m->v1.y + pivot.z * m->v2.y;
    const float pz = pivot.x * m->v0.z + pivot.y * m->v1.z + pivot.z * m->v2.z;
    m->v3.x -= px, m->v3.y -= py, m->v3.z -= pz;
}

} // namespace

// The hooks are copied, so the caller's structure may go away afterwards. A null member is allowed
// and makes the matching helper above give its default.
void SetCarRenderCameraHooks(const CarRenderCameraHooks& hooks) { gCameraHooks = hooks; }
const CarRenderCameraHooks& GetCarRenderCameraHooks() { return gCameraHooks; }
CarRenderStats& GetCarRenderStats() { return gStats; }

// ---- the base ----

VehicleRenderConnection::VehicleRenderConnection(const Sim::ConnectionData& data, uint32_t carType)
    : Sim::Connection(data), CarType(carType)
{
    // A connection that found the list full would be left out of the update and render walks. The
    // car and helicopter factories compare LiveCount with kMaxLive first, so they do not construct
    // one in that case.
    if (gLiveCount < kMaxLive)
        gLive[gLiveCount++] = this;
    ++gStats.connectionsMade;
}

// Gives back the render info, the loader request, the ride and its dummy wheel number, then closes
// the gap in the live list so that the order of creation is kept. Removing entry 1 of four moves
// entries 2 and 3 down to 1 and 2 and clears entry 3.
VehicleRenderConnection::~VehicleRenderConnection()
{
    ReleaseRenderData();
    Body.reset();
    for (int i = 0; i < gLiveCount; ++i)
        if (gLive[i] == this) {
            // The ranges overlap, which std::copy allows here because the destination starts
            // before the source.
            std::copy(gLive + i + 1, gLive + gLiveCount, gLive + i);
            gLive[--gLiveCount] = nullptr;
            break;
        }
    ++gStats.connectionsDestroyed;
}

int VehicleRenderConnection::LiveCount() { return gLiveCount; }
// An index outside the filled part gives null, so a caller may probe without checking LiveCount
// first.
VehicleRenderConnection* VehicleRenderConnection::LiveAt(int i) { return i >= 0 && i < gLiveCount ? gLive[i] : nullptr; }
uint32_t VehicleRenderConnection::DummyWheelMask() { return gDummyWheelMask; }

// The key of the world body the connection follows, or 0 while CreateRideInfo has not yet made the
// body reference.
uint32_t VehicleRenderConnection::GetHandle() const { return Body != nullptr ? Body->GetKey() : 0u; }

// A linear search in order of creation: if two connections carry the same handle, the older one is
// returned.
VehicleRenderConnection* VehicleRenderConnection::Find(uint32_t handle)
{
    for (int i = 0; i < gLiveCount; ++i)
        if (gLive[i]->GetHandle() == handle)
            return gLive[i];
    return nullptr;
}

void VehicleRenderConnection::UpdateAll(float dt)
{
    // A connection may not leave the list during the walk (the simulation closes them elsewhere).
    for (int i = 0; i < gLiveCount; ++i)
        gLive[i]->Update(dt);
}

void VehicleRenderConnection::PrepareAll(eView* view, eView* const* others, int otherCount)
{
    // Without an enabled main view nothing is prepared at all; the other views are not tried as a
    // replacement.
    if (view == nullptr || !view->Enabled())
        return;
    for (int i = 0; i < gLiveCount; ++i) {
        VehicleRenderConnection* c = gLive[i];
        c->PrepareRender(view, false);
        // One preparation a frame serves every view; the first view that shows the car gives it.
        for (int v = 0; v < otherCount; ++v) {
            const CarRenderInfo* info = c->RenderInfo;
            // A car is done when its preparation carries this frame's stamp and a level of detail
            // was chosen. A current stamp with a negative level still lets the next view try. The
            // render info is tested as well because a car that is still loading has none.
            if (info == nullptr || (info->PreparedFrame() == CarRenderFrame() && info->ModelLod() >= 0))
                break;
            eView* other = others[v];
            if (other != nullptr && other != view && other->Enabled() && other->GetCameraMover() != nullptr)
                c->PrepareRender(other, false);
        }
    }
}

void VehicleRenderConnection::RenderAll(eView* view, bool reflection, int pass)
{
    if (view == nullptr)
        return;
    for (int i = 0; i < gLiveCount; ++i)
        gLive[i]->Render(view, reflection, pass);
}

// Takes the first waiting connection whose load has finished from state 1 to state 2, then
// returns. If three cars finish loading together, three calls are needed, which spreads the
// building of their render infos. A waiting car whose load is not finished does not hold up those
// behind it.
void VehicleRenderConnection::AttachPending()
{
    CarLoader& loader = CarLoader::Get();
    for (int i = 0; i < gLiveCount; ++i) {
        VehicleRenderConnection* c = gLive[i];
        if (c->State != 1 || c->Ride == nullptr)
            continue;
        if (!loader.IsLoaded(uint32_t(c->Ride->LoaderHandle)))
            continue;
        // The connection takes ownership through OnRenderInfoReady below, and ReleaseRenderData
        // deletes it. The render info is given the ride pointer, so the ride has to outlive it.
        auto* info = new CarRenderInfo(c->Ride);
        ++gStats.renderInfosBuilt;
        c->OnRenderInfoReady(info);
        return; // one render info per call
    }
}

// Binds the world body, builds and dresses the ride, requests its load and leaves the connection
// in state 1 for AttachPending. It gives false and changes nothing when a render info exists or
// the car type is 0. ModelKey, PresetRideKey and AttachmentSystem must be set before the call,
// because the ride is built from them here.
bool VehicleRenderConnection::CreateRideInfo(uint32_t handle, uint32_t usage, bool commitNow,
                                             const CarCustomisation* customisation, bool lowDetail)
{
    (void)commitNow;
    if (RenderInfo != nullptr || CarType == 0)
        return false;
    if (Body == nullptr)
        Body = std::make_unique<WorldConn::BodyRef>(handle);
    else
        Body->Set(handle);
    Ride = new RideInfo();
    Ride->Init(CarType, usage, 0, 0, lowDetail, AttachmentSystem);
    CarTypeInfo type;
    // Car types with this flag take a numbered pair of dummy wheel names while a number is free.
    // Once the mask is 0 a further car simply goes without one, and its WheelDummySlot is not set
    // here.
    if (Seam<ICarRender>::Get().FindCarTypeInfo(CarType, &type) && type.flagD9102C65 && gDummyWheelMask != 0) {
        // Finds the lowest free number; the loop ends because the mask was tested to be non-zero.
        // With a mask of binary 1100 it stops at bit 2, leaves 1000 and stores slot 3, so the
        // names end in FRONT3 and REAR3. The stored slot counts from 1 so that 0 can mean that
        // none was taken.
        int bit = 0;
        while (((gDummyWheelMask >> bit) & 1u) == 0)
            ++bit;
        gDummyWheelMask &= ~(1u << bit);
        WheelDummySlot = bit + 1;
        char name[40];
        std::snprintf(name, sizeof name, "DUMMY_WHEEL_FRONT%d", WheelDummySlot);
        Ride->WheelDummyFront = bStringHash(name);
        std::snprintf(name, sizeof name, "DUMMY_WHEEL_REAR%d", WheelDummySlot);
        Ride->WheelDummyRear = bStringHash(name);
    }
    // A preset ride key, when there is one, wins over the model key as the look to dress from.
    DressRideInfo(*Ride, PresetRideKey != 0 ? PresetRideKey : ModelKey, customisation);
    // BodyColour keeps its earlier value when the ride reports no body colour.
    float colour[4];
    if (Ride->GetBodyColour(colour))
        std::copy(colour, colour + 4, BodyColour);
    // The request is made from the ride itself, so it comes after the dressing: the loader then
    // sees the parts the car will really wear. The handle is kept in the ride, where AttachPending
    // polls it and ReleaseRenderData gives it back.
    Ride->LoaderHandle = int32_t(CarLoader::Get().RequestLoad(*Ride));
    Ride->StatusA = 0;
    State = 1;
    return true;
}

// Undoes CreateRideInfo and AttachPending and returns to state 0, where a second call does
// nothing. The render info goes before the ride because it was built on the ride's pointer, and
// the loader request is released while the ride that holds its handle still exists.
void VehicleRenderConnection::ReleaseRenderData()
{
    if (State == 0)
        return;
    delete RenderInfo;
    RenderInfo = nullptr;
    if (Ride != nullptr) {
        if (Ride->LoaderHandle != 0)
            CarLoader::Get().Release(uint32_t(Ride->LoaderHandle));
        delete Ride;
        Ride = nullptr;
        // Puts the number back into the mask: slot 3 sets bit 2, and the next car that needs dummy
        // wheels can take it.
        if (WheelDummySlot > 0)
            gDummyWheelMask |= 1u << (WheelDummySlot - 1);
        WheelDummySlot = 0;
    }
    State = 0;
}

// Keeps the render info and its model pivot, which the placements subtract from the body's
// position. The state becomes 2 even for a null info, but Update goes on to state 3 only when a
// render info is present.
void VehicleRenderConnection::OnRenderInfoReady(CarRenderInfo* info)
{
    State = 2;
    RenderInfo = info;
    if (info != nullptr) {
        const bVector3& pivot = info->ModelPivot();
        PivotOffset = bVector4{pivot.x, pivot.y, pivot.z, 0.0f};
    }
}

// The body's matrix moved by the pivot, without the lean, lift and lowering that CarRenderConn
// adds in BodyState. The identity is given when there is no body or it has no matrix.
void VehicleRenderConnection::GetWorldMatrix(bMatrix4* out) const
{
    const bMatrix4* body = Body != nullptr ? Body->GetMatrix() : nullptr;
    if (body == nullptr) {
        bIdentityMatrix(out);
        return;
    }
    *out = *body;
    ApplyPivot(out, PivotOffset);
}

// NearestDistance is a minimum over one frame's views, so the first request of a new frame sets it
// back to a far value and later requests of that frame leave it alone. Update therefore reads the
// result of the last frame that had a request.
void VehicleRenderConnection::BeginRenderRequest()
{
    if (LastRenderFrame != CarRenderFrame()) {
        NearestDistance = 999999.0f;
        LastRenderFrame = CarRenderFrame();
    }
}

// First person alone is not enough: the camera must also follow this car, so other cars stay
// visible from a cockpit view.
bool VehicleRenderConnection::CameraInsideCar(eView* view) const
{
    const uint32_t handle = GetHandle();
    auto inside = [&](const eView* v) {
        const eCameraMover* mover = v != nullptr ? v->GetCameraMover() : nullptr;
        return mover != nullptr && FirstPerson(mover) && TargetOf(mover) == handle;
    };
    const int id = view->GetId();
    if (inside(view))
        return true;
    // The mirror and reflection views show what the first player view's camera sees around it.
    if ((id == 5 || id == 6 || (id >= 41 && id <= 46)) && inside(eGetView(1)))
        return true;
    return false;
}

// False tells the caller to leave the car out of this view, which view 3 does for the car its own
// camera follows. Otherwise views 1 to 3 lower NearestDistance to their eye's distance.
// BeginRenderRequest must have run before, or the minimum would still include an earlier frame. A
// view without a camera passes and records nothing.
bool VehicleRenderConnection::NoteViewCamera(eView* view, const bVector3& position)
{
    const eCameraMover* mover = view->GetCameraMover();
    if (mover == nullptr)
        return true;
    const int id = view->GetId();
    if (id == 3 && TargetOf(mover) == GetHandle())
        return false;
    if (id >= 1 && id <= 3) {
        const bVector3 eye = CameraPosition(view);
        NearestDistance = std::min(NearestDistance, Length(position - eye));
    }
    return true;
}

// ---- cars ----

CarRenderConn::CarRenderConn(const Sim::ConnectionData& data, uint32_t carType, const RenderConn::Pkt_Car_Open& open)
    : VehicleRenderConnection(data, carType)
{
    // These keys, and the attachment system further down, are read by CreateRideInfo at the end of
    // the constructor, so they have to be filled in first.
    ModelKey = open.modelKey;
    PresetRideKey = open.collectionKey;
    InitTransforms();
    bIdentityMatrix(&BodyState);
    AttachmentSystem = open.damageSystem;
    std::copy(CarWheels::kDefaultRestPositions, CarWheels::kDefaultRestPositions + 4, WheelRest);
    for (auto& m : Wheels.wheel)
        bIdentityMatrix(&m);
    // The tyre objects are made here and kept for the connection's life; OnRenderInfoReady and
    // UpdateTyreEffects use them without a null test.
    for (auto& tyre : Tyres)
        tyre = std::make_unique<SurfaceEffects>();
    CreateRideInfo(open.worldId, open.drawKind, true, open.customisation, open.flag11 != 0);
    // Remembers that the car was opened with draw kind 0. Update uses the flag to count the frames
    // in which such a car has a damaged windscreen.
    if (open.drawKind == 0)
        Flags |= kFlagUsageZero;
}

CarRenderConn::~CarRenderConn() = default;

void CarRenderConn::InitTransforms()
{
    for (int i = 0; i < 4; ++i) {
        Transforms.scale[i] = 1.0f;
        bIdentityMatrix(&Transforms.matrix[i]);
        Transforms.offset[i] = 0.0f;
    }
}

// Kind 0 raises the backfire flag. Kinds 3 and 4 leave a jolt of +1 or -1 that the next Update
// hands to the engine motion and clears; if both arrive before that update, the later one replaces
// the earlier. Other kinds are ignored.
void CarRenderConn::SetEventState(int kind)
{
    if (kind == 0)
        Flags |= kFlagBackfire;
    else if (kind == 3)
        ShiftJolt = 1.0f;
    else if (kind == 4)
        ShiftJolt = -1.0f;
}

// Non-zero while a wheel override is in force. The flag is one variable for the whole program,
// read through WheelOverrideActive.
uint8_t CarEffectOverride = 0;

bool VehicleRenderConnection::WheelOverrideActive() { return CarEffectOverride != 0; }

// A negative value leaves its axle alone. With front 0.5 and rear -1 the flag is set, wheels 0 and
// 1 use 0.5, and wheels 2 and 3 keep their computed values because UpdateTyreEffects also tests
// for 0 or more. Two negative values end the override.
void CarRenderConn::SetWheelOverride(float front, float rear)
{
    WheelOverride[0] = WheelOverride[1] = front;
    WheelOverride[2] = WheelOverride[3] = rear;
    CarEffectOverride = front >= 0.0f || rear >= 0.0f ? 1 : 0;
}

// Derives what depends on the loaded models: spoke angle, wheel radii, wheel wells, motion tuning,
// light entries and effect positions. The base call comes first because it stores the render info
// and moves the state on. Update relies on these values from its first full run.
void CarRenderConn::OnRenderInfoReady(CarRenderInfo* info)
{
    VehicleRenderConnection::OnRenderInfoReady(info);
    if (info == nullptr || Ride == nullptr)
        return;
    if (const CarPart* wheel = Ride->GetInstalledPart(CarSlot::kWheelFront)) {
        // The low byte of the spoke count is read as a signed number and its sign dropped, and 0
        // counts as 5 spokes. A low byte of 0xFB is -5, so it gives five spokes and an angle of
        // 6.2832 / 5, about 1.257 radians. Without a front wheel part SpokeAngle is left as it
        // was.
        const int n = std::abs(int(int8_t(wheel->GetSpokeCount() & 0xFF)));
        SpokeAngle = 6.2831855f / float(n != 0 ? n : 5);
    }
    // Wheels 0 and 1 belong to axle 0 and wheels 2 and 3 to axle 1, hence the division by two.
    for (int w = 0; w < 4; ++w)
        WheelRadius[w] = info->WheelRadius(w / 2);
    // Each wheel well: eight points over the top of the tyre, from its front to its back, a
    // little outside it (wheel space: x forward, z up).
    for (int w = 0; w < 4; ++w) {
        bVector3 well[WheelWellForceField::kMaxPoints];
        const float r = WheelRadius[w] + 0.05f;
        for (int k = 0; k < WheelWellForceField::kMaxPoints; ++k) {
            // The angle runs from 0 to half a turn. Dividing by one less than the number of points
            // puts the first at (r, 0, 0) and the last at (-r, 0, 0), with both ends of the arc
            // included.
            const float a = 3.14159265f * float(k) / float(WheelWellForceField::kMaxPoints - 1);
            well[k] = bVector3{r * std::cos(a), 0.0f, r * std::sin(a)};
        }
        Tyres[w]->SetWellPoints(well);
    }
    ReadMotionTuning();
    // The light entries of the car's models at its nearest level of detail, and its scene lights.
    const eModel* models[CarRenderInfo::kParts] = {};
    for (int slot = 0; slot < CarRenderInfo::kParts; ++slot)
        models[slot] = info->Part(slot, info->MinLod()).model;
    LightEntries.clear();
    CarLightFlares::ClassifyLightMarkers(models, CarRenderInfo::kParts, &LightEntries);
    CarEffectPositionTable::Build(models, CarRenderInfo::kParts, WheelRest, &EffectPositions);
    // Reads the engine nodes from the table built just above, so the two statements cannot change
    // places.
    EngineSmoke.SetNodes(EffectPositions.Of(CarEffectPositions::kEngineKind));
    const CarTypeRecord* type = CarPartDatabase::FindCarTypeInfo(CarType);
    CarLightFlares::InitSceneLights(SceneLights, type != nullptr ? type->name : "", HeadlightColour);
    // Shifts this car's light clock by up to its random phase times 10, the same length as the
    // CycleTimer period. Cars with different phases are then at different points of the light
    // cycle at the same moment.
    LightTimeOffset = info->RandomPhase() * 10.0f;
}

namespace {

// What DrawCarFlare needs besides the entry itself. It travels through CarLightFlares::DrawEntries
// as an untyped pointer and lives on the stack of DrawLights, so it must not be kept after that
// call.
struct FlareDraw {
    eView* view;
    const bMatrix4* world;
};

// The renderer's light flare of one glow; mode 2 (near) draws it at the car's flare size.
void DrawCarFlare(void* context, const CarLightFlare& entry, float level, int mode)
{
    auto* draw = static_cast<FlareDraw*>(context);
    ++gStats.flaresDrawn;
    // A hook takes the place of the renderer's own flare; the flare has been counted by then in
    // either case.
    if (GetCarRenderDrawHooks().drawFlare != nullptr) {
        GetCarRenderDrawHooks().drawFlare(draw->view, entry, level, mode);
        return;
    }
    LightFlareRecord flare;
    flare.position = entry.position;
    flare.direction = entry.second;
    flare.type = int8_t(entry.shape);
    LightFlare::Draw(*draw->view, &flare, draw->world, level, 0, mode, 0, 0.0f, nullptr, 1.0f);
}

// The loaded device texture of a key, or null (a missing texture draws nothing).
host::d3d9::IDirect3DBaseTexture9* LoadedTexture(uint32_t key)
{
    // Key 0 stands for no texture and is not looked up. A texture record without a device node
    // also gives null, which makes DrawImmediateQuads draw nothing.
    const TextureInfo* info = key != 0 ? eGetTextureInfo(key, false, false) : nullptr;
    return info != nullptr && info->node != nullptr ? info->node->texture : nullptr;
}

// One textured quad (corners in order around it) of one colour as two triangles of the immediate
// geometry ring, placed by `world` (null: the corners are in world space).
bool DrawImmediateQuads(host::d3d9::IDirect3DBaseTexture9* texture, const bMatrix4* world, const bVector3 (*corners)[4],
                        const float (*uv)[4][2], int quads, uint32_t colour)
{
    // The batch is opened for a fixed number of vertices, six for each quad, and the loops below
    // add precisely that many. If the batch cannot be opened, false is returned before any vertex
    // is written.
    if (texture == nullptr || quads <= 0 || !BeginImmediateBatch(texture, uint32_t(quads) * 6, world))
        return false;
    // Corners 0, 1, 2 form the first triangle and 0, 2, 3 the second. This covers the quad only if
    // its corners run around the edge; swapping two of them would fold it.
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int q = 0; q < quads; ++q)
        for (int i : kOrder) {
            AddPosition(corners[q][i].x, corners[q][i].y, corners[q][i].z);
            AddColour(colour);
            AddTexCoord(uv[q][i][0], uv[q][i][1]);
        }
    EndImmediateBatch();
    return true;
}

// The renderer's beam quad on the road in front of a car.
void DrawBeamImmediate(const CarBeamQuad& beam, const bMatrix4* world)
{
    const bVector3 corners[1][4] = {{beam.corner[0], beam.corner[1], beam.corner[2], beam.corner[3]}};
    float uv[1][4][2];
    for (int i = 0; i < 4; ++i)
        uv[0][i][0] = beam.u[i], uv[0][i][1] = beam.v[i];
    DrawImmediateQuads(LoadedTexture(beam.textureKey), world, corners, uv, 1, beam.colour);
}

// The renderer's ground shadow: the nine cells of the grid with the car's body shadow texture, as
// world-space quads of the immediate quad renderer's car-shadow layer, which the view's pass draws
// over the ground (depth-tested, blended by the shadow's alpha) through the view's camera. The
// wheel quads need a wheel shadow texture, which the car's texture names do not give.
bool DrawShadowQuads(const eView& view, const CarShadow& shadow, uint32_t bodyShadowTexture)
{
    // Each view's shadows go into its own layer, which its pass draws through its camera.
    const int layer = eCarShadowLayer(view.GetId());
    // A negative number means that this view has no car shadow layer, so nothing is drawn for it.
    if (layer < 0)
        return false;
    eTextureInfo* texture = bodyShadowTexture != 0 ? eFindTextureInfo(bodyShadowTexture) : nullptr;
    if (texture == nullptr || texture->width <= 0 || texture->height <= 0)
        return false;
    SimpleDeferredRenderer& renderer = eGetSimpleDeferredRenderer();
    // The deferred renderer is shared, so its numerators are kept here and put back after the
    // batch. Otherwise whatever is drawn next would use the shadow texture's size for its
    // coordinates.
    const float numerators[2] = {renderer.UVNumeratorU(), renderer.UVNumeratorV()};
    renderer.Begin(kPrimTriangleList, kSimpleParticleBlend, layer);
    renderer.SetViewProjection(view.Matrices().viewProjection);
    // The cells' coordinates are the texture's own (0..1).
    renderer.SetUVNumerators(float(texture->width), float(texture->height));
    renderer.SetTexture(texture);
    ePoly poly;
    // Splits the colour, which has alpha in its top byte, into separate bytes with alpha last. The
    // shifts are 16, 8, 0 and 24, so 0x80102030 becomes 0x10, 0x20, 0x30, 0x80. The four corners
    // get the same colour.
    for (auto& corner : poly.colours)
        for (int c = 0; c < 4; ++c)
            corner[c] = uint8_t(shadow.colour >> (c == 3 ? 24 : 16 - 8 * c));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // The grid is four by four points stored row after row, and the corners go around the
            // cell. Row 1, column 2 uses points 6, 7, 11 and 10.
            const int at[4][2] = {{row, column}, {row, column + 1}, {row + 1, column + 1}, {row + 1, column}};
            for (int i = 0; i < 4; ++i) {
                const bVector3& p = shadow.grid[at[i][0] * 4 + at[i][1]];
                poly.corners[i][0] = p.x, poly.corners[i][1] = p.y, poly.corners[i][2] = p.z, poly.corners[i][3] = 1.0f;
                // One set of four coordinates serves both directions: u is taken by the row and v
                // by the column.
                poly.uv[i][0] = shadow.gridU[at[i][0]];
                poly.uv[i][1] = shadow.gridU[at[i][1]];
            }
            renderer.AddPoly(poly);
        }
    const bool drawn = renderer.SubmitBatch() > 0;
    renderer.SetUVNumerators(numerators[0], numerators[1]);
    return drawn;
}

} // namespace

// Draws one car's headlight beam and then its glows in one view. The beam comes before the
// visibility test because it lies on the road and may be seen while the car is not. DrawAllLights
// has moved the scene lights to the car's place before it calls this.
int CarRenderConn::DrawLights(eView* view, bool nearTest, int kindFilter)
{
    if (RenderInfo == nullptr || view == nullptr)
        return 0;
    // The world matrix for the draws comes from the frame's scratch memory. When none is left, the
    // car's lights are skipped in this view and the skip is counted.
    bMatrix4* world = eFrameMallocMatrices(1);
    if (world == nullptr) {
        ++gStats.skippedNoFrameMemory;
        return 0;
    }
    *world = BodyState;
    // False for a ride of usage 0. Such a car gets past the near-test conditions below only when
    // it has light entries.
    const bool beamAllowed = Ride == nullptr || Ride->Usage != 0;
    const bVector3 camera = CameraPosition(view);
    const bVector3 at{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z};
    const bVector3 toCar = at - camera;
    // With the near test (the split-screen light pass), a car well below a near camera shows no
    // lights; the others throw their headlight beam while both headlights are on.
    if (nearTest && (beamAllowed || !LightEntries.empty())) {
        // A car 50 m away and 15 m below the camera stops here; at 250 m, or in a cinematic, it
        // goes on. The height is compared in world z and not along the camera's view.
        if (!GetCarRenderSettings().cinematic && Length(toCar) < 200.0f && toCar.z < -10.0f)
            return 0;
    }
    // LightsOn has lost its broken lights in Update, so a single broken headlight is enough to end
    // the beam.
    if (nearTest && (beamAllowed || !LightEntries.empty()) && (LightsOn & 0x3u) == 0x3u) {
        CarBeamQuad beam;
        if (CarLightFlares::BuildHeadlightBeam(BodyState, camera, SceneLights[0].colour, &beam)) {
            ++gStats.beamsDrawn;
            if (GetCarRenderDrawHooks().drawBeam != nullptr)
                GetCarRenderDrawHooks().drawBeam(view, beam, world);
            else
                DrawBeamImmediate(beam, world);
        }
    }
    // A car the view does not see shows no glows.
    if (!(RenderInfo->ProjectedSizeIn(view, at) > 0.0f))
        return 0;
    // The drawing gets a copy of the levels, so the values Update computed stay as they are for
    // the next view.
    float levels[16];
    std::copy(LightLevels, LightLevels + 16, levels);
    FlareDraw context{view, world};
    return CarLightFlares::DrawEntries(&LightEntries, levels, RenderInfo->RenderClass(), LightFade,
                                       RenderInfo->CycleTime + LightTimeOffset, kindFilter, nearTest,
                                       &DrawCarFlare, &context);
}

// Works in two walks, so the scene lights of the shown cars have all been moved to this frame's
// placement before the first car draws. Helicopters drop out at the cast. A car that a
// first-person camera follows shows none of its own lights in that view.
void VehicleRenderConnection::DrawAllLights(eView* view, bool nearTest, int kindFilter)
{
    if (view == nullptr)
        return;
    for (int i = 0; i < gLiveCount; ++i)
        if (auto* car = dynamic_cast<CarRenderConn*>(gLive[i]))
            if (car->State == 3 && car->Hidden == 0 && car->RenderInfo != nullptr)
                CarLightFlares::UpdateSceneLights(car->SceneLights, car->BodyState);
    for (int i = 0; i < gLiveCount; ++i) {
        auto* car = dynamic_cast<CarRenderConn*>(gLive[i]);
        if (car == nullptr || car->State != 3 || car->Hidden != 0 || car->RenderInfo == nullptr)
            continue;
        const eCameraMover* mover = view->GetCameraMover();
        if (mover != nullptr && FirstPerson(mover) && TargetOf(mover) == car->GetHandle())
            continue;
        car->DrawLights(view, nearTest, kindFilter);
    }
}

void CarRenderConn::ReadMotionTuning()
{
    // Starting from the defaults means that an attribute the car does not supply keeps its
    // default. A car type without an attribute collection leaves with the defaults alone, and its
    // emitters and tyre values are not touched.
    Motion = CarMotionTuning{};
    const CarTypeRecord* type = CarPartDatabase::FindCarTypeInfo(CarType);
    Attrib::Collection* car =
        type != nullptr ? Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(type->name)) : nullptr;
    if (car == nullptr)
        return;
    const Attrib::Instance attributes(car, nullptr);
    auto read = [&](uint32_t key, float* out) {
        if (const void* value = attributes.GetAttributePointerOfSize(key, 0, sizeof *out))
            std::memcpy(out, value, sizeof *out);
    };
    read(CarMotionTuning::kMaxSteerKey, &Motion.maxSteerDegrees);
    read(CarMotionTuning::kSteerRateKey, &Motion.steerRateDegrees);
    read(CarMotionTuning::kVibrationScaleKey, &Motion.vibrationScale);
    read(CarMotionTuning::kJoltDecayKey, &Motion.joltDecay);
    read(CarMotionTuning::kJoltAngleKey, &Motion.joltAngle);
    read(CarMotionTuning::kTwistRateKey, &Motion.twistRate);
    read(CarMotionTuning::kTwistResponseKey, &Motion.twistResponse);
    read(CarMotionTuning::kShakePerRevKey, &Motion.shakePerRev);
    read(CarMotionTuning::kShakeBaseKey, &Motion.shakeBase);
    read(CarMotionTuning::kRearShakeKey, &Motion.rearShake);
    BreakEmitters = CarBreakEmitters::ReadFromCar(CarAttributesKey(type->name));
    EngineEmitters = CarEngineEmitters::ReadFromCar(CarAttributesKey(type->name));
    // The tyre attributes: skid width per wheel, dust and slide per axle.
    auto readAt = [&](uint32_t key, uint32_t index, float* out) {
        // The index selects one element of an array attribute. An element that cannot be read
        // leaves the member's earlier value in place.
        if (const void* value = attributes.GetAttributePointerOfSize(key, index, sizeof *out))
            std::memcpy(out, value, sizeof *out);
    };
    for (uint32_t w = 0; w < 4; ++w)
        readAt(0x8F952090u, w, &SkidWidth[w]);
    for (uint32_t a = 0; a < 2; ++a) {
        readAt(0x01AC1449u, a, &TyreDust[a]);
        readAt(0xADB52F00u, a, &TyreSlide[a]);
    }
}

// Takes the four tyres through contact, skid mark, heat and particle effects. It runs after
// CarWheels::Step, whose wheel matrices it reads, and before UpdateBodyState, so the contacts are
// placed with the body of the previous update. A car that is too far away is treated like one with
// its wheels in the air.
void CarRenderConn::UpdateTyreEffects(const RenderConn::Pkt_Car_Service& packet, float dt, bool allowed,
                                      bool watched, float carSpeed)
{
    float total = 0.0f;
    for (float load : packet.wheelLoad)
        total += load;
    const bool override = WheelOverrideActive();
    const bool suppressed = packet.effectsSuppressed == 1 || packet.noTyreEffects != 0;
    for (int i = 0; i < 4; ++i) {
        SurfaceEffects& tyre = *Tyres[i];
        // The shift binds tighter than the mask, so this reads bit i. A value of binary 1101 means
        // that wheel 1 is off the ground.
        const bool touching = (packet.wheelsOnGround >> i & 1u) != 0;
        if (!touching || !allowed) {
            // Heat, effects and the skid strip are dropped together, so a wheel that lands again
            // starts cold and with a new mark.
            tyre.Heat = 0.0f;
            tyre.ReleaseEffects();
            tyre.EndSkid();
            continue;
        }
        // The contact: the wheel's centre in the world, a radius below it.
        const bVector4& c = Wheels.wheel[i].v3;
        const bMatrix4& b = BodyState;
        // The wheel matrix is relative to the body, so its centre is turned by the body's three
        // axes and then moved by the body's position.
        const bVector3 centre{b.v0.x * c.x + b.v1.x * c.y + b.v2.x * c.z + b.v3.x,
                              b.v0.y * c.x + b.v1.y * c.y + b.v2.y * c.z + b.v3.y,
                              b.v0.z * c.x + b.v1.z * c.y + b.v2.z * c.z + b.v3.z};
        // The radius is taken off along world z, whatever the body's lean.
        const bVector3 contact{centre.x, centre.y, centre.z - WheelRadius[i]};
        const bool punctured = (packet.blownTires >> i & 1u) != 0;
        tyre.UpdateSurface(contact, (Flags & kFlagRaining) != 0, punctured, packet.surfaceMode, !watched, packet.surface[i], override);
        const SurfaceEffectTables& surface = tyre.Tables();
        const int axle = i / 2;
        const float longitudinal = packet.wheelGroundSlip[i], lateral = packet.wheelLateral[i];
        const float intensity =
            CarTyreEffects::SkidIntensity(longitudinal, lateral, packet.wheelLoad[i], total, surface.thresholds);
        // The contact's velocity: a move of 0.5 in a step of 0.02 gives 25. The lower bound on dt
        // keeps the division finite when the step is 0. UpdateSurface has to come first, since it
        // is given the new contact.
        const bVector3 travel = (tyre.Contact() - tyre.PreviousContact()) * (1.0f / std::max(dt, 1e-6f));
        // The placement follows the body, turned about the vertical when the wheel rolls backwards.
        bMatrix4 placement = BodyState;
        if (packet.wheelSpeed[i] < 0.0f) {
            placement.v0 = bVector4{-placement.v0.x, -placement.v0.y, -placement.v0.z, placement.v0.w};
            placement.v1 = bVector4{-placement.v1.x, -placement.v1.y, -placement.v1.z, placement.v1.w};
        }
        if (surface.skidMarks && intensity > 0.0f) {
            bMatrix4 wheel = BodyState;
            wheel.v3 = bVector4{contact.x, contact.y, contact.z, 1.0f};
            tyre.UpdateSkid(intensity, travel, wheel, SkidWidth[i]);
            gStats.skidPoints += tyre.SkidHandle() != nullptr ? 1u : 0u;
        } else {
            // Ends the strip when the surface takes no marks or the tyre grips, so that the next
            // skid is not joined to this one by a mark across the gap.
            tyre.EndSkid();
        }
        ++gStats.tyreEffectSteps;
        gStats.tyreGroundFaces += tyre.HasGround() ? 1u : 0u;
        // A car whose simulation side turns its tyre effects off keeps its marks but makes no
        // smoke, dust or sparks (the running ones are stopped rather than left where they were).
        if (suppressed) {
            // Heat is not stepped on this path, so it keeps its value until the effects are
            // allowed again or the wheel leaves the ground.
            tyre.ReleaseEffects();
            continue;
        }
        tyre.Heat = CarTyreEffects::StepHeat(tyre.Heat, longitudinal, dt, MaxTyreHeat);
        CarTyreEffectValues values = CarTyreEffects::EffectValues(TyreDust[axle], packet.wheelSlipExcess[i],
                                                                  TyreSlide[axle], lateral, tyre.Heat, Length(travel));
        bool useRamps = true;
        // An override of 0 or more replaces the four computed values and passes useRamps as false.
        // The heat above has already been stepped as usual, so it is up to date when the override
        // ends.
        if (override && WheelOverride[i] >= 0.0f) {
            values.slip = values.slide = values.smoke = values.speed = WheelOverride[i];
            useRamps = false;
        }
        // The ground normal in render axes (the query's normal is in simulation axes).
        const bVector3& n = tyre.Ground().Normal();
        // The simulation has y up and the render side z up: a flat ground's normal (0, 1, 0)
        // becomes (0, 0, 1).
        const bVector3 normal{n.z, -n.x, n.y};
        tyre.UpdateEffects(values.slip, values.slide, values.smoke, values.speed, travel, normal, placement, dt,
                           useRamps, carSpeed);
        bMatrix4 wheelAt = BodyState;
        wheelAt.v3 = bVector4{centre.x, centre.y, centre.z, 1.0f};
        tyre.UpdateForceField(TyreDust[axle] * packet.wheelSlipExcess[i], wheelAt);
    }
}

// Decides whether a car deserves the costlier motion. A car a player's camera follows passes at
// once. Another must have been drawn lately and its nearest distance must lie within the scaled
// limit.
bool CarRenderConn::WithinDetailDistance(float limit, bool watched) const
{
    if (watched)
        return true;
    // Allows a gap of two render frames: a car drawn in frame 100 still counts while its last
    // request was in frame 102, but not in 103. A DrawnFrame of 0 means that it has not been drawn
    // yet.
    const bool drawnLately = DrawnFrame != 0 && DrawnFrame + 2 >= LastRenderFrame;
    return drawnLately && NearestDistance <= GetCarRenderSettings().effectDistanceScale * limit;
}

// Rebuilds BodyState from the world body on each call, so lean and lift do not pile up from one
// update to the next. It reads the wheel terms, the lean and the engine motion, and must therefore
// follow the steps that compute them. Without a body matrix the last placement stays.
void CarRenderConn::UpdateBodyState(float dt)
{
    const bMatrix4* body = Body != nullptr ? Body->GetMatrix() : nullptr;
    if (body == nullptr)
        return;
    const bVector3 before{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z};
    BodyState = *body;
    ApplyPivot(&BodyState, PivotOffset);
    // The whole body is set a little lower than the simulation places it. The rain position in
    // Update uses the same 0.03, and the two have to change together.
    BodyState.v3.z -= 0.03f;
    // The composed pose: a roll about the body's forward axis, then a pitch about its side axis,
    // the lift along its up axis and the ride height in world z; wheels the arch clamp lifted the
    // body over move down by as much, so they stay on the ground.
    CarBodyTerms terms;
    terms.blownRoll = Wheels.blownRoll;
    terms.blownPitch = Wheels.blownPitch;
    terms.blownLift = Wheels.blownLift;
    terms.leanRoll = LeanRoll;
    terms.leanPitch = LeanPitch;
    // The ride sits at the low end of its tuning's ride height.
    Pose = CarBodyMotion::Compose(terms, Engine, Motion, LeanScale, 1.0f, 0.0f, Wheels.height, WheelRadius);
    // The trigonometry and both multiplications are skipped for a level pose, where they would
    // change nothing.
    if (Pose.roll != 0.0f || Pose.pitch != 0.0f) {
        const float cr = std::cos(Pose.roll), sr = std::sin(Pose.roll);
        const float cp = std::cos(Pose.pitch), sp = std::sin(Pose.pitch);
        const bMatrix4 roll{{1, 0, 0, 0}, {0, cr, sr, 0}, {0, -sr, cr, 0}, {0, 0, 0, 1}};
        const bMatrix4 pitch{{cp, 0, -sp, 0}, {0, 1, 0, 0}, {sp, 0, cp, 0}, {0, 0, 0, 1}};
        // The multiplication reads this copy because its result is written to BodyState itself.
        bMatrix4 lean, body = BodyState;
        bMulMatrix4(&roll, &pitch, &lean);
        bMulMatrix4(&lean, &body, &BodyState);
    }
    // The lift follows the body's up axis after the lean, so a tilted car also moves a little
    // sideways. The pose height is added in world z alone.
    BodyState.v3.x += BodyState.v2.x * Pose.lift;
    BodyState.v3.y += BodyState.v2.y * Pose.lift;
    BodyState.v3.z += BodyState.v2.z * Pose.lift + Pose.height;
    if (Pose.wheelDrop != 0.0f)
        for (bMatrix4& wheel : Wheels.wheel)
            wheel.v3.z -= Pose.wheelDrop;
    // The velocity is the change of the composed position, so it includes the small movements of
    // lift and lean. A step of 0 keeps the last velocity and avoids dividing by zero.
    if (dt > 0.0f && RenderInfo != nullptr) {
        RenderInfo->LinearVelocity = bVector3{(BodyState.v3.x - before.x) / dt, (BodyState.v3.y - before.y) / dt,
                                              (BodyState.v3.z - before.z) / dt};
        RenderInfo->PreviousPosition = before;
    }
}

// Sends the service packet, which reports how the car was last seen and comes back with the car's
// state, and derives what is drawn from it. The order matters: steering before the wheels, the
// wheels before the tyre effects, and the body after both because it uses the wheel terms. Smoke
// comes last since it follows the finished body.
void CarRenderConn::Update(float dt)
{
    ++gStats.updates;
    RenderConn::Pkt_Car_Service packet;
    const bool watched = WatchedByPlayer(GetHandle());
    // Tells the simulation whether the car matters to the picture: drawn within the same two-frame
    // window as in WithinDetailDistance, or followed by a player's camera.
    packet.reportedByte = uint8_t((DrawnFrame != 0 && DrawnFrame + 2 >= LastRenderFrame) || watched ? 1 : 0);
    packet.reportedFloat = NearestDistance;
    // A refused service hides the car and stops its engine smoke, but keeps the render info and
    // the state. The next accepted service that runs to the end shows it again without a new load.
    if (!Send(&packet)) {
        Flags |= kFlagRefused;
        Hidden = 1;
        CycleTimer = 0.0f;
        EngineSmoke.StopAll();
        ++gStats.servicesRefused;
        return;
    }
    Flags &= ~kFlagRefused;
    // While the car is still loading, the service has been sent and its answer is not used.
    if (State < 2 || RenderInfo == nullptr)
        return;
    CarRenderInfo& info = *RenderInfo;
    if (Ride != nullptr) {
        // The pointer is renewed from the packet on each served update, so the ride does not keep
        // a damage system that the packet has stopped giving.
        Ride->AttachmentSystem = packet.damageSystem;
        if (packet.damageSystem == nullptr)
            info.AttachmentsActive = 0;
    }
    // The HUD marker: its colours at half brightness, alpha kept.
    auto half = [](uint32_t c) { return (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu); };
    MarkerFade = 1.0f - packet.markerValue;
    // Halving is one shift of the whole colour; the mask removes the bit that each channel
    // receives from its neighbour. 0xFF804020 shifts to 0x7FC02010, the mask leaves 0x00402010,
    // and the old alpha makes it 0xFF402010.
    MarkerColour = half(packet.markerColour);
    ArrowColour = half(packet.arrowColour);
    MarkerKey = packet.markerKey;
    // The icon by its type, and the driver's name the first time the packet carries one.
    static constexpr uint32_t kIconTextures[4] = {0x28EC1296u, 0xF6467B91u, 0x9D3E5D37u, 0x264D1AB4u};
    // Types 1 to 4 index the table from 0 and type 5 is looked up by name. Any other type gives 0,
    // which DrawIcons takes as no icon.
    IconTexture = packet.iconType >= 1 && packet.iconType <= 4 ? kIconTextures[packet.iconType - 1]
                  : packet.iconType == 5                       ? bStringHash("HUD_3D_DOLLAR_SIGN")
                                                               : 0u;
    IconSize = packet.iconSize;
    IconHeight = packet.iconHeight;
    IconSpin = packet.iconSpin;
    // At most 64 characters are copied, also when the text has no end mark within them. An empty
    // name leaves DriverName empty, so a later packet can still set it.
    if (DriverName.empty() && packet.driverName != nullptr)
        DriverName.assign(packet.driverName, strnlen(packet.driverName, 64));
    info.FrameTime = dt;
    const uint32_t states[5] = {packet.lightsOn, packet.lightsBroken, packet.lightsDamaged, packet.windowsBroken,
                                packet.windowsDamaged};
    // The old states are saved before they are overwritten, because the burst test below compares
    // the two sets.
    std::copy(info.PartStates, info.PartStates + 5, info.PreviousPartStates);
    std::copy(states, states + 5, info.PartStates);
    // Lights and windows broken since the last frame burst where the car's effect positions say
    // (a car that arrives already broken, on its first drawable frame, throws nothing).
    const uint32_t newLights = info.PartStates[1] & ~info.PreviousPartStates[1];
    const uint32_t newWindows = info.PartStates[3] & ~info.PreviousPartStates[3];
    if (State == 3 && (newLights | newWindows) != 0)
        gStats.breakBursts +=
            uint32_t(CarBreakEffects::Spawn(newLights, newWindows, EffectPositions, BodyState, BreakEmitters));
    for (int i = 0; i < 2; ++i)
        info.Steering[i] = int16_t(int32_t(SteerAngle[i] * 10430.378f));
    CycleTimer += dt;
    // Wraps the clock while keeping the remainder: 9.99 plus a step of 0.02 goes on at about 0.01.
    // One subtraction is enough for a step shorter than 10 seconds.
    if (CycleTimer >= 10.0f)
        CycleTimer -= 10.0f;
    info.CycleTime = CycleTimer;
    // The parts that came off (the packet's detached-part mask) and the parts hidden by their key
    // (the slots whose installed part has a listed key) in one mask over slots 1..102.
    uint32_t detached[4] = {packet.detachedParts[0], packet.detachedParts[1], packet.detachedParts[2],
                            packet.detachedParts[3]};
    // Merges the parts hidden by key into a local copy, so the packet's own mask stays as it came.
    // Slot 37 is bit 5 of word 1. The packet's count is also limited by kMaxHiddenParts, the bound
    // of the list, and one key may match several slots.
    if (Ride != nullptr)
        for (int k = 0; k < packet.hiddenPartCount && k < RenderConn::Pkt_Car_Service::kMaxHiddenParts; ++k)
            for (int slot = 1; slot < CarRenderInfo::kParts; ++slot) {
                const CarPart* part = Ride->GetInstalledPart(slot);
                if (part != nullptr && part->partKey == packet.hiddenParts[k])
                    detached[slot / 32] |= 1u << (slot % 32);
            }
    ApplyDetachedParts(detached);
    // The panes' glass: shattered, cracked or intact.
    info.SetGlassTextures(packet.windowsBroken, packet.windowsDamaged);
    if (((packet.windowsBroken | packet.windowsDamaged) & 0x3Fu) != 0)
        ++gStats.glassFrames;
    if ((Flags & kFlagUsageZero) != 0 && ((packet.windowsBroken | packet.windowsDamaged) & 0x01u) != 0 &&
        info.Part(CarSlot::kWindowFront, info.MinLod()).model != nullptr)
        ++gStats.playerWindscreenFrames;
    // Steering toward the packet's wheel angles: at the car's steering rate within its maximum
    // angle, straight ahead beyond 100 m; a car without a maximum angle follows the packet.
    for (int i = 0; i < 2; ++i) {
        if (Motion.maxSteerDegrees <= 0.0f)
            SteerAngle[i] = packet.frontSteer[i];
        else if (WithinDetailDistance(100.0f, watched))
            SteerAngle[i] = CarBodyMotion::SteerToward(SteerAngle[i], packet.frontSteer[i], Motion, dt);
        else
            SteerAngle[i] = 0.0f;
    }
    // The engine's motion, near cars only: the jolt of a gear change, the twist against the
    // torque and the idle shake.
    if (ShiftJolt != 0.0f) {
        // The jolt is handed over once: it is cleared so that a gear change kicks the engine in a
        // single update.
        Engine.jolt = ShiftJolt;
        ShiftJolt = 0.0f;
    }
    const bVector3 velocity = info.LinearVelocity;
    // A speed under 1 counts as standing, so the small shifts of a parked car's composed body are
    // not taken for driving.
    const float speed = Length(velocity) < 1.0f ? 0.0f : Length(velocity);
    float longitudinal = 0.0f, lateral = 0.0f;
    if (dt > 0.0f) {
        // The acceleration is the change of velocity over the step, split by dot products along
        // the body's forward and side axes. The velocity was computed at the end of the previous
        // update, so the lean follows the motion one update late. With a step of 0 both parts stay
        // 0.
        const bVector3 a = (velocity - PreviousVelocity) * (1.0f / dt);
        longitudinal = a.x * BodyState.v0.x + a.y * BodyState.v0.y + a.z * BodyState.v0.z;
        lateral = a.x * BodyState.v1.x + a.y * BodyState.v1.y + a.z * BodyState.v1.z;
    }
    // The lean into corners and under braking, within 80 m.
    if (WithinDetailDistance(80.0f, watched))
        CarBodyMotion::StepLean(&LeanRoll, &LeanPitch, longitudinal, lateral, speed, packet.tuningValue[0],
                                packet.tuningValue[1], packet.wheelspinRumble, Motion, dt);
    else
        LeanRoll = LeanPitch = 0.0f;
    // A rear end sliding sideways leans less.
    LeanScale = 1.0f / (std::max(0.0f, std::fabs(packet.wheelLateral[2]) + std::fabs(packet.wheelLateral[3]) - 2.0f) *
                            10.0f +
                        1.0f);
    // Beyond this distance the engine motion is reset and not just paused, so a car that comes
    // near again does not resume an old jolt.
    if (WithinDetailDistance(30.0f, watched)) {
        CarEngineInput engine;
        engine.gear = packet.gear;
        engine.speed = speed;
        engine.longitudinal = longitudinal;
        engine.engineResponse = packet.powerFraction;
        engine.engineSpeed = packet.revFraction;
        engine.cinematicRoll = packet.rollPulse;
        engine.cinematicPitch = packet.pitchPulse;
        engine.cinematicShake = packet.rollShake;
        engine.phase = CycleTimer;
        CarBodyMotion::StepEngine(&Engine, engine, Motion, dt);
    } else {
        CarBodyMotion::ResetEngine(&Engine);
    }
    // Stored after its use above, so the next update measures the change over one step.
    PreviousVelocity = velocity;
    // Rain near the car (where its body is now) in either player view, before the wheels: their
    // tyres throw spray in it.
    bVector3 here{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z};
    // BodyState still holds the last update's place at this point, so the position is worked out
    // again from the world body with the same pivot and lowering. Lean and lift are left out, as
    // they hardly move the centre.
    if (const bMatrix4* body = Body != nullptr ? Body->GetMatrix() : nullptr) {
        bMatrix4 placed = *body;
        ApplyPivot(&placed, PivotOffset);
        here = bVector3{placed.v3.x, placed.v3.y, placed.v3.z - 0.03f};
    }
    const bool raining = IsInRainNearView(eGetView(1), here) || IsInRainNearView(eGetView(2), here);
    Flags = raining ? Flags | kFlagRaining : Flags & ~kFlagRaining;
    // Wheels, lights and the body.
    const bool nearView = NearestDistance <= 30.0f * GetCarRenderSettings().effectDistanceScale || watched;
    // Needs the steering set above, and comes before the tyre effects, which read the wheel
    // matrices, and before UpdateBodyState, which reads the wheel terms. The near test used here
    // differs from WithinDetailDistance in that it does not ask when the car was last drawn.
    CarWheels::Step(&Wheels, packet, WheelRadius, WheelRest, SpokeAngle, SteerAngle, nearView, dt);
    UpdateTyreEffects(packet, dt, nearView, watched, speed);
    CarLights::ComputeLevels(packet.lightsOn, packet.lightsBroken, info.RenderClass(), LightLevels);
    // A switched-on light that is broken does not count as lit: 11 on with 01 broken leaves 10.
    LightsOn = packet.lightsOn & ~packet.lightsBroken;
    info.SelectLightTextures(packet.lightsOn, packet.lightsBroken, packet.lightsDamaged);
    // The wheel drop in here changes the wheel matrices again, so it has to follow the wheel step
    // of the same update.
    UpdateBodyState(dt);
    // The engine's smoke at its nodes, following the composed body.
    if (EngineSmoke.Update(packet.damageValue, packet.raceFlag != 0, EngineEmitters, BodyState, info.LinearVelocity,
                           dt) > 0)
        ++gStats.smokeFrames;
    if (State > 1) {
        // The car becomes drawable only now, when BodyState holds a real placement. This also
        // shows a car again that a refused service had hidden.
        State = 3;
        Hidden = 0;
    }
}

// Applies only what changed against the remembered mask, so a part whose bit clears comes back and
// an unchanged one is not touched. An equal mask returns at once.
void CarRenderConn::ApplyDetachedParts(const uint32_t mask[4])
{
    // Limits the mask to slots 1 to 102: bit 0 is removed from the first word, and the last keeps
    // its lowest seven bits, slots 96 to 102.
    uint32_t next[4] = {mask[0] & ~1u, mask[1], mask[2], mask[3] & 0x7Fu};
    if (std::equal(next, next + 4, DetachedMask))
        return;
    if (RenderInfo != nullptr)
        for (int slot = 1; slot < CarRenderInfo::kParts; ++slot) {
            const uint32_t bit = 1u << (slot % 32);
            if (((next[slot / 32] ^ DetachedMask[slot / 32]) & bit) != 0) {
                const bool off = (next[slot / 32] & bit) != 0;
                RenderInfo->SetPartVisible(slot, !off);
                gStats.partsTakenOff += off ? 1u : 0u;
            }
        }
    std::copy(next, next + 4, DetachedMask);
}

void CarRenderConn::KillSmoke()
{
    EngineSmoke.StopAll();
    for (const auto& tyre : Tyres)
        if (tyre != nullptr)
            tyre->StopSmoke();
}

void CarRenderConn::KillAllSmoke()
{
    for (int i = 0; i < gLiveCount; ++i)
        if (auto* car = dynamic_cast<CarRenderConn*>(gLive[i]))
            car->KillSmoke();
}

bool CarRenderConn::IsInRainNearView(const eView* view) const
{
    return IsInRainNearView(view, bVector3{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z});
}

// True when it rains on the spot as the view's camera sees it. Nearer than 10, or for the car the
// camera follows, the rain's near cover decides; from 10 up to 60 its far cover does, and from 60
// on the answer is false. Only views 1 and 2 have a player's rain, with indices 0 and 1.
bool CarRenderConn::IsInRainNearView(const eView* view, const bVector3& carPosition) const
{
    if (view == nullptr)
        return false;
    const int id = view->GetId();
    const ViewPlat::Rain* rain = id == 1 || id == 2 ? ViewPlat::GetPlayerRain(id - 1) : nullptr;
    // Written as a negated comparison, so an intensity that is not a number counts as no rain too.
    if (rain == nullptr || !(rain->intensity > 0.0f))
        return false;
    const eCameraMover* mover = view->GetCameraMover();
    if (mover == nullptr)
        return false;
    const bVector3 eye = CameraPosition(view);
    const float distance = Length(carPosition - eye);
    if (distance >= 60.0f)
        return false;
    if (distance < 10.0f || TargetOf(mover) == GetHandle())
        return !rain->nearCover;
    return !rain->farCover;
}

// Mirrors a placement at the ground by turning the up axis over and moving the position as far
// below the ground as it was above. With the ground at 2 and the car at 5, d is 3 and the new
// height is -1. A car less than 0.1 above the ground keeps its height. The return value is the set
// of draw flags for a mirrored draw; the matrix's own translation is not changed.
uint32_t CarRenderConn::ReflectPlacement(bMatrix4* m, bVector3* position, float groundHeight)
{
    const float d = position->z - groundHeight;
    m->v2.x = -m->v2.x, m->v2.y = -m->v2.y, m->v2.z = -m->v2.z;
    if (d >= 0.1f)
        position->z -= 2.0f * d;
    return 0x401u;
}

// Chooses the level of detail and takes this frame's blocks, which Render then draws from.
// BeginRenderRequest has to come before NoteViewCamera, as it resets the nearest distance for a
// new frame. A car left out because the camera sits in it records no distance; the watched test in
// Update stands in for it.
void CarRenderConn::PrepareRender(eView* view, bool reflection)
{
    if (Hidden != 0 || State != 3)
        return;
    BeginRenderRequest();
    if (CameraInsideCar(view))
        return;
    bVector3 position{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z};
    if (!NoteViewCamera(view, position) || RenderInfo == nullptr)
        return;
    bMatrix4 matrix = BodyState;
    // BodyState has the pivot removed already, and cameras of pivot mode 1 take it off a second
    // time. Render repeats this step, and the two must agree or the car would be drawn away from
    // the place it was prepared for.
    if (PivotMode(view->GetCameraMover()) == 1)
        ApplyPivot(&matrix, PivotOffset), position = bVector3{matrix.v3.x, matrix.v3.y, matrix.v3.z};
    if (reflection)
        ReflectPlacement(&matrix, &position, RenderInfo->GroundHeight);
    // The position is passed on its own, so this matrix keeps the axes alone.
    matrix.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    int16_t steering[2] = {int16_t(int32_t(SteerAngle[0] * 10430.378f)), int16_t(int32_t(SteerAngle[1] * 10430.378f))};
    ++gStats.prepares;
    RenderInfo->ApplyDamage(view);
    // A failed preparation is counted as a lack of frame memory only when the car has no
    // preparation of this frame at all. A failure after another view has prepared it costs
    // nothing.
    if (!RenderInfo->PrepareForView(view, position, BodyState, matrix, reflection, steering) &&
        RenderInfo->PreparedFrame() != CarRenderFrame())
        ++gStats.skippedNoFrameMemory;
    if (RenderInfo->PartPalette() != nullptr)
        ++gStats.paletteFrames;
}

// Repeats the visibility tests of PrepareRender, because one preparation serves several views and
// each view decides for itself whether the car is shown.
void CarRenderConn::Render(eView* view, bool reflection, int pass)
{
    (void)pass;
    if (Hidden != 0 || State != 3)
        return;
    BeginRenderRequest();
    if (CameraInsideCar(view)) {
        ++gStats.skippedCameraInside;
        return;
    }
    bVector3 position{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z};
    if (!NoteViewCamera(view, position) || RenderInfo == nullptr)
        return;
    // Reflections are drawn in view 5 alone, and only at a detail level below 3.
    if (reflection && (view->GetId() != 5 || GetCarRenderSettings().detailLevel >= 3))
        return;
    bMatrix4 matrix = BodyState;
    if (PivotMode(view->GetCameraMover()) == 1)
        ApplyPivot(&matrix, PivotOffset), position = bVector3{matrix.v3.x, matrix.v3.y, matrix.v3.z};
    uint32_t flags = 0;
    if (reflection)
        flags = ReflectPlacement(&matrix, &position, RenderInfo->GroundHeight);
    // The same level is given as both limits of the draw, so the car is drawn at its nearest level
    // of detail.
    const int lod = RenderInfo->MinLod();
    ++gStats.drawRequests;
    if (RenderInfo->Render(view, position, matrix, Wheels.wheel, flags, reflection, lod, lod)) {
        ++gStats.carDraws;
        gStats.wheelsDrawn += 4;
        for (float level : LightLevels)
            gStats.lightsLit += level > 0.0f ? 1u : 0u;
        // Views with a higher id do not set the stamp, so a car seen only in them does not count
        // as drawn lately in the next update.
        if (view->GetId() <= 3)
            DrawnFrame = CarRenderFrame();
        if (!reflection && view->GetId() >= 1 && view->GetId() <= 3) {
            // The ground under the car, for its shadow (and the reflections' plane).
            RenderInfo->UpdateGround(position);
            DrawShadow(view, position, matrix);
        }
    }
}

// Collects the car's bounds, wheels, steering and ground for CarGroundShadow::Build and draws the
// result. It expects UpdateGround to have run for this position. The fade is returned also when no
// shadow is built.
float CarRenderConn::DrawShadow(eView* view, const bVector3& position, const bMatrix4& matrix)
{
    CarShadowInput in;
    in.position = position;
    in.matrix = matrix;
    in.groundHeight = RenderInfo->GroundHeight;
    // Each of the shadow's points lies on the ground face found under the car.
    in.ground = [](const void* context, float x, float y, float, float* height) {
        // The lambda captures nothing so that it can be passed as a plain function; the render
        // info reaches it through groundContext instead.
        return static_cast<const CarRenderInfo*>(context)->GroundAt(x, y, height);
    };
    in.groundContext = RenderInfo;
    in.boundsMin = RenderInfo->BoundsMin();
    in.boundsMax = RenderInfo->BoundsMax();
    in.boundsKnown = RenderInfo->BoundsKnown();
    // The damaged shape: the box of the deformed body, while the damage model has one.
    float low[3], high[3];
    if (RenderInfo->ShadowDamaged && Ride != nullptr && Ride->AttachmentSystem != nullptr &&
        Seam<IDamageSkins>::Get().DamagedBounds(Ride->AttachmentSystem, low, high)) {
        in.boundsMin = bVector3{low[0], low[1], low[2]};
        // The damaged box replaces the model's own bounds completely, and marks them as known even
        // when the model had none.
        in.boundsMax = bVector3{high[0], high[1], high[2]};
        in.boundsKnown = true;
        ++gStats.damagedShadows;
    }
    std::copy(WheelRest, WheelRest + 4, in.wheel);
    in.rearWheelWidth = RenderInfo->TyreWidth(1);
    in.rearWheelRadius = RenderInfo->WheelRadius(1);
    in.steering[0] = SteerAngle[0], in.steering[1] = SteerAngle[1];
    in.frontEnd = GetCarRenderSettings().gameState == 3;
    in.opacity = RenderInfo->ShadowOpacity;
    CarShadow shadow;
    if (!CarGroundShadow::Build(in, &shadow))
        return shadow.fade;
    ++gStats.shadowsDrawn;
    // A hook takes over the drawing; the shadow has been counted in either case.
    if (GetCarRenderDrawHooks().drawShadow != nullptr)
        GetCarRenderDrawHooks().drawShadow(view, shadow);
    else
        DrawShadowQuads(*view, shadow, RenderInfo->TextureNames()[CarRenderInfo::kShadow]);
    return shadow.fade;
}

// ---- overlays ----

namespace {

// One angle shared by the cars' icons. DrawIcons advances it by the frame time multiplied by the
// spin of the car it is drawing.
float gOverlaySpin = 0.0f;

// Builds a quad at the car for one overlay texture and draws it in world space. It gives false
// when the texture is unknown or has no device texture, when no quad can be built, or when no
// batch is available; only a quad really drawn is counted.
bool DrawOverlayBillboard(eView* view, const bVector3& body, uint32_t texture, uint32_t colour, float progress,
                          float height, float iconSize, float spinAngle)
{
    const TextureInfo* info = texture != 0 ? eGetTextureInfo(texture, false, false) : nullptr;
    if (info == nullptr)
        return false;
    CarOverlays::BillboardInput in;
    in.camera = CameraPosition(view);
    in.body = body;
    // The sizes are stored as powers of two: a shift of 6 is 64 texels.
    in.textureWidth = float(1u << info->widthShift);
    in.textureHeight = float(1u << info->heightShift);
    in.progress = progress;
    in.height = height;
    in.iconSize = iconSize;
    in.spinAngle = spinAngle;
    CarBillboard quad;
    if (!CarOverlays::BuildBillboard(in, &quad))
        return false;
    const bVector3 corners[1][4] = {{quad.corner[0], quad.corner[1], quad.corner[2], quad.corner[3]}};
    float uv[1][4][2];
    // Copies the coordinates as one block, which relies on quad.uv holding four pairs of floats in
    // corner order.
    std::memcpy(uv, quad.uv, sizeof uv);
    if (!DrawImmediateQuads(LoadedTexture(texture), nullptr, corners, uv, 1, colour))
        return false;
    ++gStats.billboards;
    return true;
}

} // namespace

// Returns how many billboards were drawn, from 0 to 2. The type icon and the arrow are independent
// of each other, so a car may show both.
int CarRenderConn::DrawIcons(eView* view)
{
    if (Hidden != 0 || State != 3 || view == nullptr)
        return 0;
    const bVector3 body{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z};
    int drawn = 0;
    if (IconTexture != 0) {
        gOverlaySpin += (RenderInfo != nullptr ? RenderInfo->FrameTime : 0.0f) * IconSpin;
        drawn += DrawOverlayBillboard(view, body, IconTexture, 0xFFFFFFFFu, 0.0f, IconHeight, IconSize, gOverlaySpin);
    }
    // The simulation side hands the arrow's texture in the marker key, with the arrow's colour.
    if (MarkerKey != 0)
        drawn += DrawOverlayBillboard(view, body, MarkerKey, ArrowColour, 0.0f, 0.5f, IconSize, 0.0f);
    return drawn;
}

// Draws the driver's name one unit above the car, fading with the distance along the ground. There
// is no built-in text drawing here, so without the drawText hook nothing appears.
bool CarRenderConn::DrawNameLabel(eView* view)
{
    if (Hidden != 0 || State != 3 || view == nullptr || DriverName.empty())
        return false;
    const bVector3 at{BodyState.v3.x, BodyState.v3.y, BodyState.v3.z + 1.0f};
    const bVector3 camera = CameraPosition(view);
    const int alpha = CarOverlays::NameLabelAlpha(CarOverlays::GroundDistance(camera, at));
    if (alpha <= 0 || GetCarRenderDrawHooks().drawText == nullptr)
        return false;
    // Facing the camera, upright.
    bVector3 f = camera - at;
    const float length = Length(f);
    // A camera exactly at the label has no direction to face, and the division below would fail.
    // The negated test also stops a length that is not a number.
    if (!(length > 0.0f))
        return false;
    f = f * (1.0f / length);
    // The first row is the horizontal direction at a right angle to the line to the camera and the
    // second is world up, so the text turns with the camera but does not tip. With f = (0, 1, 0)
    // the first row is (-1, 0, 0).
    bMatrix4 placement{{-f.y, f.x, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {-f.x, -f.y, 0.0f, 0.0f}, {at.x, at.y, at.z, 1.0f}};
    GetCarRenderDrawHooks().drawText(view, bStringHash(CarOverlays::kNameFont), DriverName.c_str(), placement,
                                     CarOverlays::kNameScale, CarOverlays::kNameColour + uint32_t(alpha));
    ++gStats.nameLabels;
    return true;
}

// Labels belong to the first player view and are left out in a cinematic. The cast passes over
// helicopters, which carry no driver name.
void CarRenderConn::DrawNameLabelsAll()
{
    eView* view = eGetView(1);
    if (view == nullptr || view->GetCameraMover() == nullptr || GetCarRenderSettings().cinematic)
        return;
    for (int i = 0; i < LiveCount(); ++i)
        if (auto* car = dynamic_cast<CarRenderConn*>(LiveAt(i)))
            car->DrawNameLabel(view);
}

// Follows the same conditions as the name labels: first player view, with a camera, outside a
// cinematic.
void CarRenderConn::DrawIconsAll()
{
    eView* view = eGetView(1);
    if (view == nullptr || view->GetCameraMover() == nullptr || GetCarRenderSettings().cinematic)
        return;
    for (int i = 0; i < LiveCount(); ++i)
        if (auto* car = dynamic_cast<CarRenderConn*>(LiveAt(i)))
            car->DrawIcons(view);
}

// ---- helicopters ----

HeliRenderConn::HeliRenderConn(const Sim::ConnectionData& data, uint32_t carType, uint32_t handle, bool commitNow)
    : VehicleRenderConnection(data, carType)
{
    CreateRideInfo(handle, 5, commitNow, nullptr, false);
}

// The short form of the car's update: a refused service hides the helicopter and an accepted one
// shows it once its render info exists. The placement is not computed here, as Render reads the
// body's matrix when it draws.
void HeliRenderConn::Update(float dt)
{
    (void)dt;
    RenderConn::Pkt_Heli_Service packet;
    // Reports a draw in the latest requested frame, without the allowance of two frames that cars
    // get.
    packet.reportedByte = uint8_t(LastRenderFrame != 0 && DrawnFrame >= LastRenderFrame ? 1 : 0);
    packet.reportedFloat = NearestDistance;
    if (!Send(&packet)) {
        Hidden = 1;
        return;
    }
    if (State > 1 && RenderInfo != nullptr) {
        HeliValue = packet.aiValue[0];
        State = 3;
        Hidden = 0;
    }
}

// Prepares and draws in the same call, so the preparation matches the view being drawn. There are
// no wheels and no steering, hence the null pointers.
void HeliRenderConn::Render(eView* view, bool reflection, int pass)
{
    (void)pass;
    if (Hidden != 0 || State != 3 || RenderInfo == nullptr)
        return;
    BeginRenderRequest();
    if (FirstPerson(view->GetCameraMover()) && TargetOf(view->GetCameraMover()) == GetHandle())
        return;
    bMatrix4 matrix;
    GetWorldMatrix(&matrix);
    bVector3 position{matrix.v3.x, matrix.v3.y, matrix.v3.z};
    if (view->GetCameraMover() != nullptr && view->GetId() >= 1 && view->GetId() <= 3)
        NearestDistance = std::min(NearestDistance, Length(position - CameraPosition(view)));
    uint32_t flags = 0;
    // Only the up axis is turned over here; unlike ReflectPlacement, the height stays as it is.
    if (reflection) {
        matrix.v2.x = -matrix.v2.x, matrix.v2.y = -matrix.v2.y, matrix.v2.z = -matrix.v2.z;
        flags = 0x401u;
    }
    bMatrix4 axes = matrix;
    // The axes are passed without a translation, as for cars, because the position is a separate
    // argument.
    axes.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    RenderInfo->PrepareForView(view, position, matrix, axes, reflection, nullptr);
    const int lod = RenderInfo->MinLod();
    if (RenderInfo->Render(view, position, matrix, nullptr, flags, reflection, lod, lod)) {
        ++gStats.carDraws;
        if (view->GetId() <= 3)
            DrawnFrame = CarRenderFrame();
    }
}

// ---- the factory ----

Sim::Connection* CreateCarRenderConn(const Sim::ConnectionData& data)
{
    // The packet's type is compared before the cast below, which does no check of its own. Null
    // tells the caller that no connection was made.
    if (data.openPacket == nullptr || data.openPacket->PacketType() != RenderConn::CarOpenPacketType())
        return nullptr;
    const auto& open = *static_cast<const RenderConn::Pkt_Car_Open*>(data.openPacket);
    // A debug box needs no car type, so it is made before the type and the limit are tested.
    if (open.debugBox == 1)
        return new CarDebugRenderConn(data);
    const uint32_t carType = CarTypeOfModel(open.modelKey);
    // Refuses a model whose car type is unknown and a car beyond the list's capacity. Testing here
    // keeps the constructor from making a connection that would find no place in the live list.
    if (carType == 0 || VehicleRenderConnection::LiveCount() >= VehicleRenderConnection::kMaxLive) {
        ++gStats.connectionsRefused;
        return nullptr;
    }
    return new CarRenderConn(data, carType, open);
}

Sim::Connection* CreateHeliRenderConn(const Sim::ConnectionData& data)
{
    if (data.openPacket == nullptr || data.openPacket->PacketType() != RenderConn::HeliOpenPacketType())
        return nullptr;
    const auto& open = *static_cast<const RenderConn::Pkt_Heli_Open*>(data.openPacket);
    const uint32_t carType = CarTypeOfModel(open.modelKey);
    if (carType == 0 || VehicleRenderConnection::LiveCount() >= VehicleRenderConnection::kMaxLive) {
        ++gStats.connectionsRefused;
        return nullptr;
    }
    return new HeliRenderConn(data, carType, open.worldId, open.flag1 == 0);
}

// ---- the frame program ----

namespace {

// The zone look follows the first player view's camera and the first player car's speed.
VisualLookManager& RunLook()
{
    // Made on the first call and kept for the rest of the run. The hooks are set before Init, so
    // the manager has its sources from the start.
    static VisualLookManager look = [] {
        VisualLookManager m;
        VisualLookHooks hooks;
        hooks.cameraPosition = [](bVector3* out) {
            const eView* view = eGetView(1);
            if (view == nullptr || view->GetCameraMover() == nullptr)
                return false;
            *out = CameraPosition(view);
            return true;
        };
        hooks.playerSpeed = [](float* speed) {
            const IVehicle* player = PlayerVehicle();
            if (player == nullptr)
                return false;
            *speed = std::fabs(player->GetSpeed());
            return true;
        };
        hooks.gameTime = [] { return gLookClock; };
        hooks.zoneAt = [](float x, float y, float* duration) -> const char* {
            // The zone source is asked for at each call, so it may be installed after the manager
            // is made. Without one there is no zone.
            const VisualLookZoneFn source = GetVisualLookZoneSource();
            return source != nullptr ? source(x, y, duration) : nullptr;
        };
        hooks.applyLook = &ApplyVisualLookToTreatments;
        m.SetHooks(hooks);
        m.Init();
        return m;
    }();
    return look;
}

// The visual treatment's intensity channels follow the first player car's speed.
void UpdateTreatmentIntensities(float dt)
{
    VisualTreatmentIntensityInput in;
    const IVehicle* player = PlayerVehicle();
    in.treatmentEnabled = GetVisualTreatment(1) != nullptr;
    in.playerVehicle = player != nullptr;
    // The speed loses its sign, so reversing counts like driving forwards.
    in.playerSpeed = player != nullptr ? std::fabs(player->GetSpeed()) : 0.0f;
    in.cinematic = GetCarRenderSettings().cinematic;
    in.gameTime = gLookClock;
    GetVisualTreatmentIntensities().Update(dt, VisualTreatmentIntensityParams{}, in);
}

// Whether the cars were prepared for the frame being built (by the world's update).
bool gCarsPreparedForFrame = false;

// Every car prepared for the car render frame: its level of detail and the frame's blocks (world
// matrix, eye distance, part palette) taken from this frame's scratch memory.
void PrepareCarsForFrame()
{
    // The other views that draw cars this frame: the second player's and the rear-view mirror.
    eView* const others[2] = {eGetView(2), eGetView(3)};
    VehicleRenderConnection::PrepareAll(eGetView(1), others, 2);
    // Tells FramePrepareCars that this frame's preparation has been done.
    gCarsPreparedForFrame = true;
}

// The render side draws the front end (the showroom's cars in the player views) while the front
// end is loaded and the race world otherwise; the loads between them keep the race's drawing.
void FollowGameFlowState()
{
    const int32_t state = GameFlowState::GetPhase() == GameFlowState::kFrontEnd ? 3 : 6;
    GetCarRenderSettings().gameState = state;
    eGetRenderViewSettings().gameState = state;
}

// The frame counter advances before the connections update and prepare, so their preparations
// carry the new frame's stamp. The cars are prepared last because that needs the placements the
// updates have just composed.
void FrameUpdateCarRender(float dt)
{
    FollowGameFlowState();
    gLookClock += dt;
    RunLook().Update(false);
    ++gStats.lookUpdates;
    AdvanceCarRenderFrame();
    SmackableRenderConn::UpdateAll(dt);
    UpdateTreatmentIntensities(dt);
    CarDebugRenderConn::UpdateAll(dt);
    VehicleRenderConnection::UpdateAll(dt);
    VehicleFragmentConn::UpdateAll(dt);
    PrepareCarsForFrame();
}

// Every frame drawn prepares its cars. While the simulation is held (a cop camera's cut stops it
// for two seconds) the world's update, which prepares them, does not run, and a car prepared in an earlier frame would be drawn from blocks of scratch memory that
// later frames have taken again (its part palette overwritten: the body drawn nowhere near the
// car), at the level of detail it had before the camera zoomed. Such a frame is a new car render
// frame of its own; the cars keep the state the last update gave them.
void FramePrepareCars()
{
    FollowGameFlowState();
    if (!gCarsPreparedForFrame) {
        AdvanceCarRenderFrame();
        PrepareCarsForFrame();
    }
    // Cleared once the frame has been taken care of. If no update runs before the next frame, that
    // frame finds the flag false and prepares the cars itself.
    gCarsPreparedForFrame = false;
}

void FrameRenderAllVehicles(eView* view)
{
    VehicleRenderConnection::RenderAll(view, false, 0);
    // Split screen (a second player view with a camera) lights with the near test, which also
    // throws the headlight beams. The shadow cascades and the depth views take the cars' shapes
    // only, not their lights.
    if (view != nullptr && !view->IsShadowMapView() && !view->IsDepthTextureView()) {
        const eView* second = eGetView(2);
        const bool splitScreen = second != nullptr && second->Enabled() && second->GetCameraMover() != nullptr;
        VehicleRenderConnection::DrawAllLights(view, splitScreen, 0);
    }
    SmackableRenderConn::RenderAll(view);
    CarDebugRenderConn::RenderAll(view);
    VehicleFragmentConn::RenderAll(view);
}

// Outside the race the views draw the front end's showroom cars in place of the connections'.
void FrameRenderShowroomCars(eView* view, int pass, int reflection)
{
    DrawShowroomCars(view, pass, reflection != 0);
}

} // namespace

// Fills only the hooks that are still empty, so a function installed earlier stays in place and a
// second call changes nothing.
void InstallCarRenderFrameHooks()
{
    eFrameProgramHooks& hooks = eGetFrameProgramHooks();
    if (hooks.updateCarRender == nullptr)
        hooks.updateCarRender = &FrameUpdateCarRender;
    if (hooks.prepareCarsForFrame == nullptr)
        hooks.prepareCarsForFrame = &FramePrepareCars;
    if (hooks.renderAllVehicles == nullptr)
        hooks.renderAllVehicles = &FrameRenderAllVehicles;
    if (hooks.carViewCallback == nullptr)
        hooks.carViewCallback = &FrameRenderShowroomCars;
    if (hooks.drawNameLabels == nullptr)
        hooks.drawNameLabels = &CarRenderConn::DrawNameLabelsAll;
    if (hooks.drawIcons == nullptr)
        hooks.drawIcons = &CarRenderConn::DrawIconsAll;
    // The frame's overlay step over the cars (name labels and billboards) is the render
    // connections' own: with them present it runs.
    eGetFrameProgramSettings().screenIcons = true;
}

// Writes the counters and the live counts as one line of text. It reads the zone look through
// RunLook, so a call before the first frame also creates the look manager.
std::string DescribeCarRender()
{
    const CarRenderStats& s = gStats;
    int names = 0;
    for (int i = 0; i < VehicleRenderConnection::LiveCount(); ++i)
        if (auto* car = dynamic_cast<CarRenderConn*>(VehicleRenderConnection::LiveAt(i)))
            names += car->DriverName.empty() ? 0 : 1;
    char line[1536];
    // The arguments follow the order of the conversions in the format, so a new value has to be
    // added to both at the same place. Text that does not fit the buffer is cut off and still ends
    // properly.
    std::snprintf(line, sizeof line,
                  "cars: %u render connection(s) made (%u refused, %u destroyed, %d live), %u render info(s) built; "
                  "%u update(s) (%u refused); %u preparation(s) and %u draw request(s) in the views, %u car draw(s) "
                  "issued, %u wheel(s) drawn, %u light(s) lit, %u light glow(s) drawn, %u headlight beam(s) and %u ground shadow(s) placed (%u in the damaged shape), %u draw request(s) skipped with the camera inside the car; %u preparation(s) without the frame's transient memory "
                  "(the car is skipped for that frame); %u tyre effect step(s) on the ground (%u over a ground face), %u skid-mark point(s) laid, %u light and glass burst(s), %u overlay billboard(s) and %u name label(s) drawn (%d driver name(s) kept), %d damage skin build(s) started, %u preparation(s) with the models following their damage parts, %u part(s) taken off, %u update(s) with cracked or shattered glass (%u of a player's windscreen part) and %u with engine smoke; "
                  "%d prop, %d piece and %d debug box connection(s) live; zone look "
                  "%08X after %u update(s) and %u look change(s); %d showroom slot(s), %u showroom car draw(s)",
                  s.connectionsMade, s.connectionsRefused, s.connectionsDestroyed, VehicleRenderConnection::LiveCount(),
                  s.renderInfosBuilt, s.updates, s.servicesRefused, s.prepares, s.drawRequests, s.carDraws,
                  s.wheelsDrawn, s.lightsLit, s.flaresDrawn, s.beamsDrawn, s.shadowsDrawn, s.damagedShadows, s.skippedCameraInside, s.skippedNoFrameMemory, s.tyreEffectSteps, s.tyreGroundFaces, s.skidPoints, s.breakBursts, s.billboards, s.nameLabels, names, CarRenderInfo::DamageSkinBuildsStarted(), s.paletteFrames, s.partsTakenOff, s.glassFrames, s.playerWindscreenFrames, s.smokeFrames, SmackableRenderConn::LiveCount(),
                  VehicleFragmentConn::LiveCount(), CarDebugRenderConn::LiveCount(), RunLook().CurrentLook(), s.lookUpdates, RunLook().Changes(), ShowroomSlot::Count(),
                  ShowroomCarsDrawn());
    return line;
}
