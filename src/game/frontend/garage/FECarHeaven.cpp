/*
 * Keeps the showroom scene: one car on the world's front-end marker, the camera looking at it and
 * the captions for the music. ShowCar turns a car handle into a RideInfo, ShowRide passes it to
 * the car loader, and once the load has finished Update copies it into mRendering and gives that
 * to the render slot. The view is either a cinematic take or a slot camera applied to the mover,
 * and asking for one drops the other. Update must run per frame, since loads, rebuilds, the car's
 * pose and camera changes take effect there.
 */
#include "game/frontend/garage/FECarHeaven.h"

#include "game/camera/driving/SelectCarMover.h"
#include "game/camera/public/ICameras.h"
#include "game/camera/spine/ShowroomCamera.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/CameraEvents.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/ShowroomAccessors.h"
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/ShowroomSlot.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32_t kCommandCarChanged = 4;
constexpr int32_t kValueWidescreen = 5060;
// A camera table entry: the name text slot, widescreen key at +8, normal key at +20.
constexpr uint32_t kCameraEntrySize = 24;
// The camera record of a camera collection's layout (16 words).
constexpr uint32_t kCameraRecordSize = 64;

// Serves as the render side until SetShowroomRender installs another one, so GetShowroomRender has
// an object to return from the start.
IShowroomRender gDefaultRender;
IShowroomRender* gRender = nullptr;
FECarHeaven* gScene = nullptr;
FE::FECarLoader* gLoader = nullptr;

void SendCarChanged()
{
    // Without a front-end manager the notice is simply dropped.
    if (FEManager* manager = FEManager::Get())
        manager->SendCommand(kCommandCarChanged);
}

// The captions of the known music tracks: {track, first, second, third key}.
struct TrackCaption {
    int32_t track;
    uint32_t keys[3];
};
constexpr TrackCaption kTrackCaptions[] = {
    {31, {0xA1D95E60, 0xC594F840, 0xFE80819A}},  {44, {0xA1D95E61, 0xC594F841, 0xFE80819B}},
    {55, {0xA1D95E62, 0xC594F842, 0xFE80819C}},  {63, {0xA1D95E64, 0xC594F844, 0xC594F844}},
    {73, {0xA1D95E65, 0xC594F845, 0xFE80819F}},  {80, {0xDD052A90, 0xC594F847, 0xFE8081A1}},
    {89, {0xA1D95E67, 0xC594F847, 0xFE8081A1}},  {96, {0xA1D95E68, 0xC594F847, 0xFE8081A2}},
    {106, {0xDD052A92, 0x78340071, 0xCE90B50B}}, {112, {0xDD052A91, 0x78340071, 0xCE90B50B}},
    {118, {0xA1D95E66, 0xC594F845, 0xFE8081A0}}, {128, {0xA1D95E63, 0xC594F842, 0xFE80819C}},
};
constexpr uint32_t kLabelTrack = 0x127C15F0;
constexpr uint32_t kLabelArtist = 0x74C7B7D0;
constexpr uint32_t kLabelAlbum = 0x9EAD22AA;

} // namespace

// ---- render side ----

bool IShowroomRender::BuildCarRide(int32_t carHandle, RideInfo* out)
{
    uint32_t modelKey = 0;
    const CarCustomisation* customisation = nullptr;
    // On either failure `out` is left untouched, so a caller must not use it after false.
    if (!Seam<IData>::Get().FindCarRecord(carHandle, &modelKey, &customisation))
        return false;
    ICarRender& render = Seam<ICarRender>::Get();
    RideInfo* ride = render.CreateRideInfo(modelKey, customisation);
    if (ride == nullptr)
        return false;
    // The ride from CreateRideInfo has to go back to the renderer, so its contents are copied out
    // before it is destroyed.
    out->CopyFrom(*ride, true);
    render.DestroyRideInfo(ride);
    return true;
}

int32_t IShowroomRender::StartLoad(const RideInfo& ride) { return static_cast<int32_t>(CarLoader::Get().RequestLoad(ride)); }
bool IShowroomRender::IsLoaded(int32_t handle) { return CarLoader::Get().IsLoaded(static_cast<uint32_t>(handle)); }
void IShowroomRender::Release(int32_t handle)
{
    // Handle 0 stands for no load and is not passed on to the loader.
    if (handle != 0)
        CarLoader::Get().Release(static_cast<uint32_t>(handle));
}
uint32_t IShowroomRender::CarLogoKey(int32_t carHandle)
{
    (void)carHandle;
    return 0;
}
void IShowroomRender::PostCaption(const char* text)
{
    host::DebugOutput((std::string("showroom: now playing ") + text + "\n").c_str());
    FE::PostChyronMessage(text, FE::kNowPlayingChyron, false);
}
void IShowroomRender::DebugText(const char* text) { host::DebugOutput((std::string(text) + "\n").c_str()); }
void IShowroomRender::PostCinematicMoment(const char* take, int32_t context)
{
    EventSys::Post<ECinematicMoment>(0, take, 0, context);
}
bool IShowroomRender::CinematicTakePlaying() { return Seam<ICameras>::Get().IsCinematicTakePlaying(); }
void IShowroomRender::StopCinematicTake() { Seam<ICameras>::Get().StopCinematicTake(); }

IShowroomRender& GetShowroomRender() { return gRender != nullptr ? *gRender : gDefaultRender; }
IShowroomRender* SetShowroomRender(IShowroomRender* render)
{
    // The previous object is returned so that a caller can put it back later; passing null brings
    // the default back.
    IShowroomRender* previous = gRender;
    gRender = render;
    return previous;
}

// ---- the car loader ----

namespace FE {

FECarLoader& FECarLoader::Get()
{
    // Created on first use. After Destroy the next call makes a fresh loader with nothing shown,
    // so a reference must not be kept across Destroy.
    if (gLoader == nullptr)
        gLoader = new FECarLoader();
    return *gLoader;
}

void FECarLoader::Destroy()
{
    delete gLoader;
    gLoader = nullptr;
}

FECarLoader::~FECarLoader() { Reset(); }

void FECarLoader::Reset()
{
    IShowroomRender& render = GetShowroomRender();
    // A running load and the shown car hold separate handles, and each is released just when its
    // flag says it is held.
    if (mLoading != 0)
        render.Release(mLoadingHandle);
    if (mHasShown != 0)
        render.Release(mShownHandle);
    mLoadingHandle = 0;
    mShownHandle = 0;
    mLoading = 0;
    mHasShown = 0;
    mWaitingForSkin = 0;
    mInPlaceCapable = 0;
}

void FECarLoader::LoadRide(const RideInfo* ride)
{
    // A null ride or one without a car type means an empty showroom: both the shown car and a
    // running load are let go.
    if (ride == nullptr || ride->CarType == kNoCarType) {
        Reset();
        return;
    }
    IShowroomRender& render = GetShowroomRender();
    // A shown car of another type is released before the new load starts. One of the same type
    // stays until its replacement is ready, so changing a part does not make the car disappear.
    if (mHasShown != 0 && ride->CarType != mShown.CarType) {
        render.Release(mShownHandle);
        mShownHandle = 0;
        mHasShown = 0;
    }
    if (mLoading != 0) {
        // Only the latest ride asked for waits; it is loaded when the running load completes.
        if (ride != &mSpare)
            mSpare.CopyFrom(*ride, true);
        mReapply = 1;
        return;
    }
    // A private copy is needed because the loader handle is written into it, and the caller's ride
    // is const. The handle must be set before the ride is refreshed and stored as the loading one.
    RideInfo request(*ride);
    mLoadingHandle = render.StartLoad(request);
    request.LoaderHandle = mLoadingHandle;
    render.RefreshDrawnCar(request);
    mLoading = 1;
    mLoadingRide.CopyFrom(request, true);
    // Cleared so that the scene does not mistake the previous load's completion for this one.
    mChanged = 0;
    mInPlaceCapable = request.GetInPlaceWord() != 0 ? 1 : 0;
}

void FECarLoader::Update()
{
    IShowroomRender& render = GetShowroomRender();
    if (mLoading != 0) {
        if (render.IsLoaded(mLoadingHandle)) {
            // The old car is released only now that its replacement is loaded, and the loading
            // handle moves over to become the shown one. Zeroing mLoadingHandle leaves a single
            // owner of the handle.
            if (mHasShown != 0)
                render.Release(mShownHandle);
            mShownHandle = mLoadingHandle;
            mLoadingHandle = 0;
            mHasShown = 1;
            mShown.CopyFrom(mLoadingRide, true);
            mLoading = 0;
            SendCarChanged();
            mChanged = 1;
        } else if (!CustomizationSession::Get().IsActive() && mHasShown != 0) {
            render.Release(mShownHandle);
            mShownHandle = 0;
            mHasShown = 0;
        }
        return;
    }
    // The waiting ride starts on the Update after the one that finished the load. It goes through
    // the scene when there is one, so that ShowRide can also hide the car and clear mReady.
    if (mReapply != 0) {
        mReapply = 0;
        if (FECarHeaven* scene = FECarHeaven::Get())
            scene->ShowRide(&mSpare);
        else
            LoadRide(&mSpare);
    }
}

} // namespace FE

// ---- the scene ----

uint32_t FECarHeaven::BlankLogoKey() { return bStringHash("CARSELECT_MANUFACTURER_BLANK"); }

FECarHeaven* FECarHeaven::Create()
{
    if (gScene == nullptr) {
        // gScene is set after the constructor returns, so Get() still gives null to code that runs
        // inside it.
        gScene = new FECarHeaven();
        // Now-playing captions run while the showroom exists.
        FE::SetChyronSuppression(FE::kNowPlayingChyron, false);
    }
    return gScene;
}

void FECarHeaven::Destroy()
{
    if (gScene != nullptr)
        FE::SetChyronSuppression(FE::kNowPlayingChyron, true);
    delete gScene;
    gScene = nullptr;
}

FECarHeaven* FECarHeaven::Get() { return gScene; }

namespace {

// The music-track message on the front end's port: the music's position, which the showroom shows
// as a now-playing caption.
constexpr uint32_t kShowroomMusicPort = UCrc32::Constant("Frontend");

void ShowroomMusicTrack(void*, void* showroom, const Pellian::Message& message)
{
    // The message is cast by its layout, so one too short to hold the track value is ignored.
    if (message.size < sizeof(MNotifyMusicFlow))
        return;
    const auto& track = reinterpret_cast<const MNotifyMusicFlow&>(message);
    static_cast<FECarHeaven*>(showroom)->OnMusicTrack(int32_t(track.fValue));
}

} // namespace

FECarHeaven::FECarHeaven()
{
    mMusicHandler = Qv::Memcard::RegisterShowroomHandler(&ShowroomMusicTrack, nullptr, this, kShowroomMusicPort);
    mLastTrack = kNoTrack;
    FE::FECarLoader::Get().Reset();
    // The slot and the mover must exist before the marker is set below, since that poses the car
    // in the slot and publishes the mover.
    mSlot = new ShowroomSlot(nullptr, 0);
    mMover = new SelectCarCameraMover(1);
    // The car stands on the world's front-end marker (the first of that name in the current
    // region; one more search when the first finds none) and the camera looks at it.
    float marker[3] = {};
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    if (world.FindTrackMarker(kMarkerName, marker) || world.FindTrackMarker(kMarkerName, marker))
        SetMarkerPosition(marker);
    else
        PublishCamera();
    // The scene opens on its default cinematic take, repeated; mouse orbit starts off.
    SelectDefaultCamera();
    mMouseOrbit = 0;
    int32_t current = -1;
    Seam<IData>::Get().GetInt(kValuePlayerCar, &current);
    mShownCar = current;
    // Free mode has no player car: the logo is blank and the constructor loads nothing.
    if (Seam<ISelectableRules>::Get().IsFreeMode()) {
        mNoPlayerCar = 1;
        mLogoKey = BlankLogoKey();
        return;
    }
    int32_t car = current;
    FEPlayerCarDB* db = GetPlayerCarDB();
    // A current car without a record is replaced by the garage's default car, and a handle of -1
    // leaves the showroom empty.
    if ((db == nullptr || db->GetCarRecord(car) == nullptr) && db != nullptr)
        car = CarGarage::DefaultCar(*db);
    if (car != -1)
        ShowCar(car);
}

FECarHeaven::~FECarHeaven()
{
    StopCinematicCamera();
    // The handler holds a pointer to this scene and the published camera one to the mover, so both
    // are withdrawn before anything they point at is deleted.
    Pellian::Handler::Unregister(&mMusicHandler);
    SetShowroomCamera(nullptr);
    delete mMover;
    delete mSlot;
    FE::FECarLoader::Destroy();
}

void FECarHeaven::PublishCamera()
{
    // Static because the cameras receive its address and may read it after this call returns.
    // There is one instance, refreshed in place whenever the car is posed or the mover replaced.
    static ShowroomCamera published;
    published.carPosition = bVector3{mCarPosition[0], mCarPosition[1], mCarPosition[2]};
    published.mover = mMover;
    published.owner = this;
    published.handBack = [](void* owner) { return static_cast<FECarHeaven*>(owner)->RecreateCameraMover(); };
    if (mMover != nullptr)
        mMover->SetBasePoint(bVector3{mMarker[0], mMarker[1], mMarker[2]});
    SetShowroomCamera(&published);
}

SelectCarCameraMover* FECarHeaven::RecreateCameraMover()
{
    // The published camera still points at the deleted mover until PublishCamera runs below, so
    // nothing may read it in between.
    delete mMover;
    mMover = new SelectCarCameraMover(1);
    // The view is the showroom's again: no take plays, and the slot camera is applied again to
    // the new mover.
    mCinematicPlaying = 0;
    mLastAppliedCamera = 0;
    PublishCamera();
    return mMover;
}

std::string FECarHeaven::FindCinematicTake(const char* name)
{
    if (name == nullptr)
        return {};
    // Names are compared by hash against the group key of each table entry. A null or unknown name
    // gives an empty string, which PlayCinematicCamera treats as failure.
    const uint32_t wanted = FEngHashUpper(name);
    for (const std::string& entry : FEICECameraGroups::CinematicTableNames())
        if (FEICECameraGroups::GroupKey(entry.c_str()) == wanted)
            return FEICECameraGroups::TakeName(entry.c_str());
    return {};
}

bool FECarHeaven::PlayCinematicCamera(const char* name, bool repeat)
{
    const std::string take = FindCinematicTake(name);
    // An unknown name changes nothing, so whatever camera is running carries on.
    if (take.empty())
        return false;
    mCinematicRepeat = repeat ? 1 : 0;
    mSlotCameraKey = 0;
    mLastAppliedCamera = 0;
    mCinematicPlaying = 1;
    // The group's name is kept rather than the take's, because a repeat looks the take up again
    // through this function.
    mCinematicName = name;
    // The cameras play the take of the front end's context; the director hands the view back to
    // the showroom when it has ended or was stopped.
    GetShowroomRender().PostCinematicMoment(take.c_str(), kFrontEndCinematicContext);
    return true;
}

void FECarHeaven::StopCinematicCamera()
{
    // A take asked for but not started yet is let go as well, and the flags clear either way: a
    // slot camera asked for while the take had just ended must not be replaced by the take again.
    IShowroomRender& render = GetShowroomRender();
    if (mCinematicPlaying != 0 || render.CinematicTakePlaying())
        render.StopCinematicTake();
    mCinematicPlaying = 0;
    mCinematicRepeat = 0;
}

void FECarHeaven::SelectDefaultCamera()
{
    int32_t widescreen = 0;
    // The value starts at 0, so the normal take is used unless the setting is there and non-zero.
    Seam<IData>::Get().GetInt(kValueWidescreen, &widescreen);
    PlayCinematicCamera(widescreen != 0 ? kDefaultCinematicWide : kDefaultCinematic, true);
}

uint32_t FECarHeaven::SlotCameraKeyOf(const char* slotName)
{
    if (slotName == nullptr)
        return 0;
    const Attrib::Instance table(Attrib::FindCollection(Attrib::StringToKey("frontend"), kCameraTableKey), nullptr);
    const Attrib::Attribute names = table.Get(kCameraNamesKey);
    const uint32_t count = names.GetLength();
    const uint32_t elementSize = names.IsValid() ? names.GetTypeDesc().GetSize() : 0;
    // The normal key fills bytes 20 to 23, so 24 bytes cover both keys read below. An invalid
    // attribute has size 0 and fails here as well.
    if (elementSize < kCameraEntrySize)
        return 0;
    int32_t widescreen = 0;
    Seam<IData>::Get().GetInt(kValueWidescreen, &widescreen);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = names.GetElementText(i, 0);
        if (name == nullptr || strcasecmp(name, slotName) != 0)
            continue;
        const auto* element = static_cast<const uint8_t*>(names.GetElementPointer(i));
        uint32_t key = 0;
        std::memcpy(&key, element + (widescreen != 0 ? 8 : 20), sizeof key);
        return key;
    }
    return 0;
}

void FECarHeaven::SetSlotCamera(const char* slotName)
{
    // Stopping the take also clears its repeat flag; otherwise Update would start it again over
    // the slot camera. The key is just noted here, and ApplySlotCamera moves the mover from
    // Update. A name that is not found gives key 0 and leaves the mover where it is.
    StopCinematicCamera();
    mSlotCameraKey = SlotCameraKeyOf(slotName);
}

// A slot outside the range becomes a null name and so key 0, which asks for no camera move.
void FECarHeaven::SetSlotCameraById(int slot) { SetSlotCamera(slot >= 0 && slot < kNumCarSlots ? GetCarSlotName(slot) : nullptr); }

void FECarHeaven::ApplySlotCamera()
{
    // A camera is applied once per request, not per frame, so the player can turn the view
    // afterwards. While a take plays the request waits.
    if (mSlotCameraKey == 0 || mSlotCameraKey == mLastAppliedCamera || mMover == nullptr || mCinematicPlaying != 0)
        return;
    // The entry names its camera by a reference; an entry that is not there stands for the
    // default camera.
    const uint32_t frontend = Attrib::StringToKey("frontend");
    const Attrib::Collection* entry = Attrib::FindCollection(frontend, mSlotCameraKey);
    const Attrib::Collection* camera = entry != nullptr
                                           ? ShowroomAttrib::GetReferencedCollection(entry, kCameraReferenceKey)
                                           : Attrib::FindCollection(frontend, kNoCameraKey);
    // The record is read by fixed offsets, so a layout shorter than 64 bytes is refused.
    // mLastAppliedCamera is not yet set, so the next frame tries again.
    if (camera == nullptr || camera->GetLayout() == nullptr || camera->GetClass() == nullptr ||
        camera->GetClass()->GetLayoutSize() < kCameraRecordSize)
        return;
    if (mSlotCameraKey == mLastAppliedCamera)
        return;
    mLastAppliedCamera = mSlotCameraKey;
    mCameraLocked = *static_cast<const uint8_t*>(ShowroomAttrib::GetElement(camera, kCameraLockedKey, 0, 1));
    mUserMoved = 0;
    // The camera's own orbit speed takes the place of the player's yaw input, and Update feeds it
    // to the mover for as long as the camera is not locked.
    std::memcpy(&mYawInput, ShowroomAttrib::GetElement(camera, kCameraOrbitSpeedKey, 0, sizeof(float)), sizeof(float));
    ConfigureMover(mMover, camera, true);
}

bool FECarHeaven::ConfigureMover(SelectCarCameraMover* mover, const Attrib::Collection* camera, bool withLimits)
{
    if (mover == nullptr || camera == nullptr || camera->GetLayout() == nullptr || camera->GetClass() == nullptr ||
        camera->GetClass()->GetLayoutSize() < kCameraRecordSize)
        return false;
    float f[kCameraRecordSize / 4];
    std::memcpy(f, camera->GetLayout(), sizeof f);
    int32_t halfCycles = 0;
    // The word at byte 4 holds an integer, so it is copied as one; read through the float array
    // its bits would give a wrong number.
    std::memcpy(&halfCycles, static_cast<const uint8_t*>(camera->GetLayout()) + 4, sizeof halfCycles);
    auto at = [&f](int offset) { return f[offset / 4]; };
    // Takes off at most one turn: 370 becomes 10, while exactly 360 stays 360.
    auto degrees = [](float v) { return v > 360.0f ? v - 360.0f : v; };
    mover->StartTransition(bVector3{at(16), at(32), at(20)}, at(0), at(48), bVector3{at(44), at(40), at(36)}, at(60),
                           at(52), halfCycles);
    if (withLimits)
        mover->SetLimits(degrees(at(24)), degrees(at(28)), degrees(at(8)), degrees(at(12)));
    return true;
}

float FECarHeaven::GetCameraOrbitAngle() const
{
    if (mMover == nullptr)
        return 0.0f;
    // fmod keeps the sign of the yaw, hence the correction: -30 becomes 330, and 725 becomes 5.
    float yaw = std::fmod(mMover->GetOrbit().yaw, 360.0f);
    if (yaw < 0.0f)
        yaw += 360.0f;
    return yaw;
}

void FECarHeaven::GetCarPosition(float out[3]) const
{
    out[0] = mCarPosition[0];
    out[1] = mCarPosition[1];
    out[2] = mCarPosition[2];
}

void FECarHeaven::PoseCar()
{
    // The car stands on the marker; the published position is what the cameras look at.
    mCarPosition[0] = mMarker[0];
    mCarPosition[1] = mMarker[1];
    mCarPosition[2] = mMarker[2];
    PublishCamera();
    if (mSlot != nullptr) {
        bMatrix4 axes;
        bIdentityMatrix(&axes);
        mSlot->Place(bVector3{mCarPosition[0], mCarPosition[1], mCarPosition[2]}, axes, nullptr);
        // Visibility is worked out anew on each pose, so a change by SetCarVisible reaches the
        // slot here, and a slot without render info stays hidden.
        mSlot->SetVisible(mCarVisible && mSlot->GetRenderInfo() != nullptr);
    }
}

void FECarHeaven::OnStickAction(int32_t action, float value)
{
    if (mPhotoMode || mMover == nullptr)
        return;
    const bool anyInput = mPitchInput != 0.0f || mYawInput != 0.0f || mZoomInput != 0.0f;
    // A resting stick reporting 0 is ignored while nothing is moving. Once the player has moved
    // the view, a 0 must get through, since it is what stops the motion.
    if (mUserMoved == 0 && value == 0.0f && !anyInput)
        return;
    switch (action) {
    // Actions 55 and 56 are the two directions of pitch, 57 and 58 those of yaw; the second of
    // each pair is negated, so 0.5 on action 58 gives a yaw input of -0.5.
    case 55: mPitchInput = value; mMover->SetPitchRate(mPitchInput, false); break;
    case 56: mPitchInput = -value; mMover->SetPitchRate(mPitchInput, false); break;
    case 57: mYawInput = value; mMover->SetYawRate(mYawInput, false); break;
    case 58: mYawInput = -value; mMover->SetYawRate(mYawInput, false); break;
    default: return;
    }
    if (mPitchInput != 0.0f || mYawInput != 0.0f || mZoomInput != 0.0f)
        mUserMoved = 1;
}

void FECarHeaven::OnMouse(float dragX, float dragY, float wheel, bool released)
{
    if (mPhotoMode || mMover == nullptr)
        return;
    // The wheel zooms whether or not mouse orbit is on. Drags count just while it is on and are
    // clamped, so one large jump of the mouse cannot spin the view.
    if (wheel != 0.0f) {
        mZoomInput = wheel;
        mMover->SetZoomRate(mZoomInput, true);
    }
    if (mMouseOrbit != 0) {
        mYawInput = std::clamp(dragX, -kMaxMouseDrag, kMaxMouseDrag);
        mPitchInput = std::clamp(dragY, -kMaxMouseDrag, kMaxMouseDrag);
        mMover->SetYawRate(mYawInput, true);
        mMover->SetPitchRate(mPitchInput, true);
    } else if (released) {
        mYawInput = 0.0f;
        mPitchInput = 0.0f;
        mMover->SetYawRate(0.0f, false);
        mMover->SetPitchRate(0.0f, false);
    }
}

void FECarHeaven::ShowRide(const RideInfo* ride)
{
    if (ride == nullptr)
        return;
    FE::FECarLoader& loader = FE::FECarLoader::Get();
    // A car of another type is hidden at once; Update shows the new one when it has arrived.
    if (loader.HasShown() && loader.GetShownRide().CarType != ride->CarType)
        SetCarVisible(false);
    // Live sculpting copies just the sculpt data into the ride being drawn, with no load at all.
    // It needs mReady, because until then mRendering does not hold the car asked for.
    if (GetShowroomRender().LiveSculptMode() && mReady != 0) {
        mRendering.Radazevidi = ride->Radazevidi;
        return;
    }
    loader.LoadRide(ride);
    // Tells Update to wait for this load. A ride without a car brings no load to wait for, so the
    // flag is left alone.
    if (ride->CarType != kNoCarType)
        mReady = 0;
}

bool FECarHeaven::ShowCar(int32_t carHandle)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr || db->GetCarRecord(carHandle) == nullptr)
        return false;
    RideInfo ride;
    // mShownCar changes only after the ride was built, so a failed call keeps the previous handle.
    if (!GetShowroomRender().BuildCarRide(carHandle, &ride))
        return false;
    mLogoKey = GetShowroomRender().CarLogoKey(carHandle);
    ShowRide(&ride);
    mShownCar = carHandle;
    return true;
}

const RideInfo* FECarHeaven::GetShownRide() const
{
    const FE::FECarLoader& loader = FE::FECarLoader::Get();
    // The pointer leads into the loader: its contents change when the next load completes, and it
    // ends with the loader, so it should be used at once.
    return loader.HasShown() ? &loader.GetShownRide() : nullptr;
}

void FECarHeaven::ResetShownCar()
{
    // With mReady at 1, Update takes up no finished load until ShowRide clears the flag for a new
    // car.
    mReady = 1;
    mShownCar = -1;
}

void FECarHeaven::SetCarVisible(bool visible)
{
    mCarVisible = visible;
    if (!visible)
        mLogoKey = BlankLogoKey();
}

void FECarHeaven::Update(float frameSeconds)
{
    FE::FECarLoader& loader = FE::FECarLoader::Get();
    // The loader runs first, so a load that finishes in this frame is also taken up in this frame.
    loader.Update();
    CustomizationSession::Get().Update(frameSeconds);
    if (mReady == 0 && loader.IsChanged() && GetShowroomRender().PendingLoadState() == 0) {
        loader.ClearChanged();
        mReady = 1;
        if (loader.HasShown()) {
            // The scene draws from its own copy, which live sculpting may alter while the loader's
            // record stays as loaded. The slot gets the address of this member, so it has to
            // outlive the slot's use of it.
            mRendering.CopyFrom(loader.GetShownRide(), true);
            ++mShownLoads;
            mCarVisible = true;
            if (mSlot != nullptr)
                mSlot->SetRide(&mRendering);
        }
    }
    // Photo mode takes the camera: a playing take stops.
    if (mPhotoMode && mCinematicPlaying != 0)
        StopCinematicCamera();
    // Posing comes after the ride is handed over, so a new car gets its place and visibility in
    // the same frame, and the camera is applied with the car's position already published.
    PoseCar();
    ApplySlotCamera();
    // A slot camera keeps orbiting at its own speed unless it is locked.
    if (mYawInput != 0.0f && mCameraLocked == 0 && mMover != nullptr)
        mMover->SetYawRate(mYawInput, false);
    // A repeated take starts again once the view has come back to the showroom.
    if (mCinematicPlaying == 0 && mCinematicRepeat != 0 && !mCinematicName.empty()) {
        // Copied first because PlayCinematicCamera assigns mCinematicName from the pointer it is
        // given, which would otherwise point into that same string.
        const std::string take = mCinematicName;
        PlayCinematicCamera(take.c_str(), true);
    }
}

void FECarHeaven::OnMusicTrack(int32_t track)
{
    // A message repeating the present track posts no second caption. The constructor starts with
    // kNoTrack so that the first track gets through.
    if (track == mLastTrack)
        return;
    mLastTrack = track;
    char text[512];
    for (const TrackCaption& caption : kTrackCaptions) {
        if (caption.track != track)
            continue;
        std::snprintf(text, sizeof text, "%s %s  %s %s  %s %s", FELocalizer::GetString(kLabelTrack),
                      FELocalizer::GetString(caption.keys[0]), FELocalizer::GetString(kLabelArtist),
                      FELocalizer::GetString(caption.keys[1]), FELocalizer::GetString(kLabelAlbum),
                      FELocalizer::GetString(caption.keys[2]));
        GetShowroomRender().PostCaption(text);
        return;
    }
    // This track has a title and an artist but no album, so it does not fit the three-key table
    // and is written out by itself.
    if (track == 137) {
        std::snprintf(text, sizeof text, "%s %s  %s %s", FELocalizer::GetString(kLabelTrack),
                      FELocalizer::GetString(0xDD052A93), FELocalizer::GetString(kLabelArtist),
                      FELocalizer::GetString(0xA38F2A93));
        GetShowroomRender().PostCaption(text);
        return;
    }
    // Unknown ids are a content fault: logged for the developer, never shown to the player.
    const char* debug = "Shouldnt hit 7";
    switch (track) {
    case 0: debug = "Shouldnt hit 1"; break;
    case 7: debug = "Shouldnt hit 4"; break;
    case 13: debug = "Shouldnt hit 3"; break;
    case 19: debug = "Shouldnt hit 2"; break;
    case 25: debug = "Shouldnt hit 5"; break;
    case 147: debug = "Shouldnt hit 6"; break;
    default: break;
    }
    GetShowroomRender().DebugText(debug);
}

void FECarHeaven::GetMarkerPosition(float out[3]) const
{
    out[0] = mMarker[0];
    out[1] = mMarker[1];
    out[2] = mMarker[2];
}

void FECarHeaven::SetMarkerPosition(const float position[3])
{
    mMarker[0] = position[0];
    mMarker[1] = position[1];
    mMarker[2] = position[2];
    // Posing at once moves the car, the published position and the mover's base point together,
    // without waiting for the next Update.
    PoseCar();
}
