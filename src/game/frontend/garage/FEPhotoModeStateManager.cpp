/*
 * Runs photo mode as a state machine over one screen and its dialogs, and steers the orbit camera
 * from pad and mouse each frame. Callbacks move mState: accepting leaves the screen for a
 * short-lived "to" state, OnStateChanged turns that into the working state, EnterState raises the
 * wait dialog, and that dialog's construction sends the photo request. The photo object's answers
 * then choose the next dialog. The camera side works only in kStateCamera: buttons just record a
 * preset, and PresetUpkeep later applies it to the mover. The mover is either borrowed from the
 * showroom or owned here, which decides who deletes it.
 */
#include "game/frontend/garage/FEPhotoModeStateManager.h"

#include "game/camera/driving/SelectCarMover.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/DALPauseStates.h"
#include "game/engine/Seam.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GarageFrontEndVault.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/PhotoModePhoto.h"
#include "game/frontend/garage/ShowroomAccessors.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/input/ActionQueue.h"
#include "game/input/GameDevice.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/device/views/eViewFocusSettings.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace GarageScreens;

namespace FE {

namespace {

// Set by the constructor and cleared by the destructor; the frame hook and the movie command reach
// the flow through it, so both do nothing while it is null.
FEPhotoModeStateManager* gPhotoMode = nullptr;
// Raised while photo mode still looks for its car (the showroom's camera is held meanwhile).
bool gCarSearch = false;

constexpr float kZero = 1.1920929e-7f;
constexpr int kPads = 4;
constexpr uint32_t kLeftControl = 0x1D;
constexpr int32_t kValueInGameCarA = 3014;
constexpr int32_t kValueInGameCarB = 3035;
constexpr int32_t kValueQuickRaceCarFlag = 3015;

// The bound is inclusive and ignores the sign, so a tiny leftover speed of either direction counts
// as standing still for the sounds.
bool IsZero(float v) { return std::fabs(v) <= kZero; }

bool LoggedIn() { return Seam<IOnline>::Get().IsOnlineLoggedIn(); }

// The countdown starts at the full interval: with 0.5 both interval and remaining are 0.5.
FESoundTrigger MakeTrigger(const char* sound, float interval)
{
    FESoundTrigger t;
    t.soundKey = bStringHash(sound);
    t.interval = interval;
    t.remaining = interval;
    return t;
}

// The table is handed the address of a flow member, which is why the destructor has to take all
// three triggers out again.
void StartTrigger(FESoundTrigger& t) { FEUISoundTable::AddTrigger(&t); }
void StopTrigger(FESoundTrigger& t) { FEUISoundTable::RemoveTrigger(&t); }

// The dialog on screen goes (a dialog without buttons stays until its flow takes it away).
void LeaveDialog()
{
    // With no dialog up this does nothing, so callers need not check first; without the test,
    // leaving would act on whatever screen is there.
    if (FEDialogScreenActive() != nullptr)
        FEScreenManager::Get().LeaveScreen(0);
}

// Once per frame: the picture a frame took is collected, and the flow updates.
void PhotoModeFrame()
{
    // The hook stays connected for good and looks the flow up each frame, so nothing has to be
    // unhooked when photo mode ends.
    if (FEPhotoModeStateManager* flow = FEPhotoModeStateManager::Get()) {
        GetPhoto().Update();
        flow->Update();
    }
}

} // namespace

// ---- the screen ----

namespace {

MoxValue* PhotoForceCameraStop(MoxValue*, int32_t)
{
    // The movie may call this with no flow alive; the script still gets a defined answer,
    // undefined.
    if (FEPhotoModeStateManager* flow = FEPhotoModeStateManager::Get())
        flow->ForceCameraStop();
    return MoxValue::GetUndefined();
}

class PhotoModeCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return PhotoModeScreen::kCommandName; }
    void RegisterCommands() override { SetMember("ForceCameraStop", MoxNativeFunction::Create(&PhotoForceCameraStop)); }
};

MoxMenuScreen* MakePhotoModeScreen(int32_t screenId, const char* movieName)
{
    return new PhotoModeScreen(screenId, movieName);
}

} // namespace

void PhotoModeScreen::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<PhotoModeCommands>(PhotoModeScreen::kCommandName);
}

void RegisterPhotoModeScreen()
{
    FEScreenTable::Register(PhotoModeScreen::kScreenId, PhotoModeScreen::kMovie, &MakePhotoModeScreen);
    FEGetFlowHooks().photoModeUpdate = &PhotoModeFrame;
    FEGetFlowHooks().createPhotoMode = &CreatePhotoModeStateManager;
}

// ---- the flow ----

FEPhotoModeStateManager::FEPhotoModeStateManager(int32_t kind, int32_t carHandle)
    : mKind(kind), mZoom(kind), mRotateTrigger(MakeTrigger("ROTATE_MOVING", 0.5f)),
      mZoomInTrigger(MakeTrigger("SOUND_ZOOM_IN", 0.5f)), mZoomOutTrigger(MakeTrigger("SOUND_ZOOM_OUT", 0.5f))
{
    // Published before the rest of the constructor runs, so Get already returns this object while
    // it is still being set up.
    gPhotoMode = this;
    // Must come before FindCar, which only ever lowers the flag; mCarSearch then keeps the result
    // of this flow's own search.
    gCarSearch = true;
    // The presets live in the front-end vault: loaded now unless it is there or on its way (the
    // loader's listener hears either answer and is cleared).
    GarageFrontEndVault::LoadVault(false, false, false);
    // Kept for comparison as much as for use: later code checks that FECarHeaven::Get() still
    // returns this same pointer before touching it, because the scene can go while photo mode
    // runs.
    mShowroom = FECarHeaven::Get();
    FindCar(carHandle);
    mCarSearch = gCarSearch;
    const int32_t port = FEManager::Get() != nullptr ? FEManager::Get()->GetControllerPort(0) : 0;
    // With a port in 0..3 every queue starts disabled and OnEnterComplete enables the active one
    // once the screen is in. With a port outside that range, such as -1, all four start enabled.
    const bool anyActive = port >= 0 && port < kPads;
    for (int pad = 0; pad < kPads; ++pad) {
        auto queue = std::make_unique<ActionQueue>(pad, Attrib::StringToKey("FEng"), "PhotoMode", false);
        queue->SetEnabled(!anyActive);
        mPads.push_back(std::move(queue));
    }
    // Read before the mode is overwritten on the next line; the destructor puts this value back.
    mSavedMode = FEGetFrontEndModeValue();
    FESetFrontEndModeValue(1);
    if (mShowroom != nullptr)
        mShowroom->SetPhotoModeRunning(true);
}

FEPhotoModeStateManager::~FEPhotoModeStateManager()
{
    // A picture still waited for is nobody's once photo mode has gone.
    GetPhoto().CancelCapture();
    FESetFrontEndModeValue(mSavedMode);
    mPads.clear();
    // Only a mover made by SetUpCamera is deleted here; one borrowed from the showroom stays the
    // showroom's.
    if (mOwnMover)
        delete mMover;
    mMover = nullptr;
    FECarHeaven* showroom = FECarHeaven::Get();
    if (showroom != mShowroom)
        showroom = nullptr; // the scene went while photo mode ran
    if (showroom != nullptr) {
        showroom->SetCameraLocked(false);
        showroom->SetPhotoModeRunning(false);
    }
    // The constructor asks for the vault in both kinds, but only the in-game kind unloads it; from
    // the garage it is left loaded.
    if (mKind == kInGame)
        GarageFrontEndVault::Unload();
    StopTrigger(mRotateTrigger);
    StopTrigger(mZoomInTrigger);
    StopTrigger(mZoomOutTrigger);
    // If a newer flow was constructed before this one is destroyed, the pointer already names the
    // newer one and must stay.
    if (gPhotoMode == this)
        gPhotoMode = nullptr;
    if (showroom != nullptr)
        showroom->SelectDefaultCamera();
    // The counterpart of PhotoModeOpened in Start.
    DALPauseStates::PhotoModeClosed();
}

FEPhotoModeStateManager* FEPhotoModeStateManager::Get() { return gPhotoMode; }

// Takes the first source that gives a car: the caller's handle, the current car if either in-game
// value is set, the quick-race car if its flag is set, then the showroom's car. For example, with
// B = 1, the quick-race flag set and a current car of 12, the result is 12; were the current car
// -1, the quick-race car would be read. If none gives one, mCarHandle stays -1 and gCarSearch
// stays raised.
void FEPhotoModeStateManager::FindCar(int32_t carHandle)
{
    if (carHandle != -1) {
        mCarHandle = carHandle;
        return;
    }
    const int32_t a = GetInt(kValueInGameCarA, 0);
    const int32_t b = GetInt(kValueInGameCarB, 0);
    const int32_t quickRace = GetInt(kValueQuickRaceCarFlag, 0);
    int32_t handle = -1;
    if (a != 0 || b != 0)
        handle = GetInt(kValueCurrentCar, -1);
    if (quickRace != 0 && handle == -1)
        handle = GetInt(kValueQuickRaceCar, -1);
    if (handle != -1) {
        mCarHandle = handle;
        gCarSearch = false;
        return;
    }
    // In a garage the car on show is the one to photograph.
    if (mShowroom != nullptr && mShowroom->GetShownCarHandle() != -1) {
        mCarHandle = mShowroom->GetShownCarHandle();
        gCarSearch = false;
    }
}

// A bad index gives null instead of reading past the vector, so ActivePad can pass the port on
// unchecked and its callers test for null.
ActionQueue* FEPhotoModeStateManager::PadQueue(int pad) const
{
    return pad >= 0 && pad < int(mPads.size()) ? mPads[size_t(pad)].get() : nullptr;
}

ActionQueue* FEPhotoModeStateManager::ActivePad() const
{
    const int32_t port = FEManager::Get() != nullptr ? FEManager::Get()->GetControllerPort(0) : 0;
    return PadQueue(port);
}

uint32_t FEPhotoModeStateManager::PresetKeyOf(int index) const
{
    if (index < 0 || index >= kPresetCount)
        return 0;
    // Index 0 has no car slot (its entry in kPresetSlots is -1), so it is named by kind and screen
    // shape: in game without widescreen gives "photo_mode_4_3". The others go through their slot,
    // so index 2 uses slot 20.
    if (index == 0) {
        const bool widescreen = GetInt(kValueWidescreen, 0) != 0;
        const char* name = mKind == kGarage ? (widescreen ? "photo_mode_garage" : "photo_mode_garage_4_3")
                                            : (widescreen ? "photo_mode" : "photo_mode_4_3");
        return Attrib::StringToLowerCaseKey(name);
    }
    return FECarHeaven::SlotCameraKeyOf(GetCarSlotName(kPresetSlots[index]));
}

// Null means the key is 0 or the collection is not in the database at the moment; PresetUpkeep
// takes that as "not yet" and asks again next frame.
const Attrib::Collection* FEPhotoModeStateManager::ResolvePreset(uint32_t key)
{
    if (key == 0)
        return nullptr;
    const Attrib::Collection* entry = Attrib::FindCollection(Attrib::StringToKey("frontend"), key);
    if (entry == nullptr)
        return nullptr;
    // A slot entry names its camera by a reference; a preset collection is its own camera.
    if (const Attrib::Collection* camera =
            ShowroomAttrib::GetReferencedCollection(entry, FECarHeaven::kCameraReferenceKey))
        return camera;
    return entry;
}

// Only records the choice. The camera changes when PresetUpkeep sees that mPresetKey differs from
// mAppliedPreset, so this can be called before a mover exists.
void FEPhotoModeStateManager::ApplyPreset(int index)
{
    mPresetIndex = index;
    mPresetKey = PresetKeyOf(index);
}

void FEPhotoModeStateManager::Start()
{
    DALPauseStates::PhotoModeOpened();
    // The flow waits in kStateBuilding until OnScreenConstructed reports this screen; the preset
    // and the camera are set up there.
    PushScreenWithState(PhotoModeScreen::kScreenId, kStateBuilding, -1);
}

SelectCarCameraMover* FEPhotoModeStateManager::Mover() const
{
    // The showroom's orbit mover is made afresh whenever the camera system hands the view back to
    // the showroom: it is asked for each time.
    if (!mOwnMover && mMover != nullptr && mShowroom != nullptr && FECarHeaven::Get() == mShowroom)
        return mShowroom->GetCameraMover();
    return mMover;
}

// The per-frame code goes through this rather than Mover(), since it also refreshes mMover.
// Clearing mAppliedPreset on a change makes the next PresetUpkeep configure the new mover.
SelectCarCameraMover* FEPhotoModeStateManager::LiveMover()
{
    SelectCarCameraMover* current = Mover();
    if (current != mMover) {
        mMover = current;
        mAppliedPreset = 0; // a new mover takes the preset again
    }
    return mMover;
}

void FEPhotoModeStateManager::SetUpCamera()
{
    // The borrowed mover is not configured here: mAppliedPreset is still 0, so the first Update in
    // kStateCamera does it.
    if (mShowroom != nullptr && FECarHeaven::Get() == mShowroom) {
        mMover = mShowroom->GetCameraMover();
        mOwnMover = false;
        return;
    }
    // Chosen only when photo mode makes its own mover; with the showroom's, mViewIndex keeps its
    // default of 1. PresetUpkeep sets the focus of the same view.
    mViewIndex = FEGetSecondViewMode() != 0 ? 2 : 1;
    if (mMover == nullptr) {
        mMover = new SelectCarCameraMover(mViewIndex);
        mOwnMover = true;
    }
    PresetUpkeep();
}

// The screen id is checked in each state because every screen the flow opens reports here, dialogs
// included.
void FEPhotoModeStateManager::OnScreenConstructed(int32_t screenId)
{
    switch (mState) {
    case kStateBuilding:
        if (screenId != PhotoModeScreen::kScreenId)
            return;
        ApplyPreset(0);
        SetUpCamera();
        // Actions queued before the camera was ready are dropped, so they do not move it on the
        // first frame.
        if (ActionQueue* pad = ActivePad())
            pad->Flush();
        SetState(kStateCamera);
        // A photo is taken and shared through the online service, so it needs the player logged in.
        std::printf("photo mode: the camera around car %d (%s); a photo is taken once logged in online (%s)\n",
                    int(mCarHandle), mKind == kGarage ? "from the garage" : "in game",
                    LoggedIn() ? "logged in" : "not logged in");
        std::fflush(stdout);
        return;
    case kStateTaking:
        // The wait dialog is up: the picture is taken now (once per dialog).
        if (screenId != FEScreenIds::kDialog || mRequestSent)
            return;
        // Set before the request so that another report from the same dialog cannot send a second
        // one; OnStateChanged clears it for the next round.
        mRequestSent = true;
        if (LoggedIn()) {
            GetPhoto().TakePicture(mCarHandle);
        } else {
            CancelPhoto();
            LeaveDialog();
            SetStateAndEnter(kStateNotLoggedIn);
        }
        return;
    case kStateUploading:
        if (screenId != FEScreenIds::kDialog || mRequestSent)
            return;
        // Being logged out and a request that returns false end the same way: the picture is
        // dropped and the not-logged-in dialog comes up.
        mRequestSent = true;
        // After a full store the picture replaces the oldest photo.
        if (LoggedIn() && (GetPhoto().StorageFull() ? GetPhoto().ReplaceOldest() : GetPhoto().Upload("1.0", kUploadTimeoutMs)))
            return;
        CancelPhoto();
        LeaveDialog();
        SetStateAndEnter(kStateNotLoggedIn);
        return;
    default: return;
    }
}

void FEPhotoModeStateManager::OnScreenTick()
{
    // Repeated on every tick while the search flag is up; the lock is released in the destructor.
    if (gCarSearch && mShowroom != nullptr && FECarHeaven::Get() == mShowroom)
        mShowroom->SetCameraLocked(true);
}

void FEPhotoModeStateManager::OnEnterComplete()
{
    if (mState != kStateCamera)
        return;
    if (ActionQueue* pad = ActivePad())
        pad->SetEnabled(true);
    // The garage kind ignores both preset buttons, so the hint for them is hidden.
    if (mKind == kGarage)
        Call(PhotoModeScreen::kScreenId, "HideCycleCameraCallout");
}

void FEPhotoModeStateManager::OnPadButton0()
{
    if (mKind != kInGame)
        return;
    // Adding kPresetCount first keeps the remainder from going negative: from 0, (0 + 6 - 1) % 6
    // gives 5.
    ApplyPreset((mPresetIndex + kPresetCount - 1) % kPresetCount);
}

void FEPhotoModeStateManager::OnPadButton1()
{
    if (mKind != kInGame)
        return;
    ApplyPreset((mPresetIndex + 1) % kPresetCount);
}

void FEPhotoModeStateManager::OnPadButton3()
{
    if (mState == kStateCamera)
        PushChildManager(CreateMessengerOverlayStateManager(0), kStateMessenger);
}

// Three ways on: logged in goes straight to the picture, no connection system shows the
// not-logged-in dialog, and otherwise the login flow runs as a child and OnChildExited picks up
// from there.
void FEPhotoModeStateManager::OnPadAccept()
{
    if (mState != kStateCamera)
        return;
    if (LoggedIn())
        LeaveScreenToState(kStateToTake, 0);
    else if (ConnectionSys::Get() == nullptr)
        SetStateAndEnter(kStateNotLoggedIn); // offline: there is no service to log in to
    else {
        // Cleared before the child starts, so a reason shown during an earlier login does not
        // silence the message for this one.
        mLoginToldWhy = false;
        PushChildManager(CreatePCOnlineLoginStateManager(0), kStateLogin);
    }
}

// The exit code is ignored: mState tells which child ended, and LoggedIn() tells whether the login
// worked.
void FEPhotoModeStateManager::OnChildExited(int32_t)
{
    if (mState == kStateMessenger) {
        SetState(kStateCamera);
    } else if (mState == kStateLogin) {
        if (LoggedIn()) {
            LeaveScreenToState(kStateToTake, 0);
            return;
        }
        // A dialog the login flow left up goes with it; when the login ended with a reason, the
        // login flow has already told the player why, so photo mode says nothing more.
        LeaveDialog();
        // Both tests are needed: the reason may already be cleared when the child exits, and then
        // only the flag Update raised still remembers it.
        if (mLoginToldWhy || GetConnectionReason() != 0)
            BackToCamera(false);
        else
            SetStateAndEnter(kStateNotLoggedIn);
    }
}

void FEPhotoModeStateManager::CancelPhoto() { GetPhoto().Reset(); }

// Pass false when the dialog has already gone, as after a button answer. The screen may have been
// left for taking the picture or may still be there, as after a refused login, so it is switched
// to only when Find does not have it.
void FEPhotoModeStateManager::BackToCamera(bool leaveDialog)
{
    if (leaveDialog)
        LeaveDialog();
    if (Find(PhotoModeScreen::kScreenId) != nullptr)
        SetState(kStateCamera);
    else
        SwitchScreen(PhotoModeScreen::kScreenId, kStateCamera, 0, 0);
}

void FEPhotoModeStateManager::OnPadBack()
{
    // In the camera, back ends photo mode; from a dialog it returns to the camera, dropping the
    // picture where there can be one. kStateUploaded is not handled here and waits for its dialog
    // button.
    switch (mState) {
    case kStateCamera:
    case kStateCameraAlt: ExitToParent(0); return;
    case kStateTaking:
    case kStateUploading:
    case kStateAskUpload:
    case kStateFailed:
        CancelPhoto();
        BackToCamera(true);
        return;
    case kStateNotLoggedIn: BackToCamera(true); return;
    default: return;
    }
}

// The dialog has already gone when its answer arrives.
void FEPhotoModeStateManager::OnDialogButton(int32_t button)
{
    switch (mState) {
    case kStateNotLoggedIn:
    case kStateUploaded: BackToCamera(false); return;
    case kStateAskUpload:
        // Button 1 is the yes; it goes through kStateToUpload so that OnStateChanged rearms the
        // request. Any other button drops the picture.
        if (button == 1) {
            SetState(kStateToUpload);
        } else {
            CancelPhoto();
            BackToCamera(false);
        }
        return;
    case kStateTaking:
    case kStateUploading:
    case kStateFailed:
        CancelPhoto();
        BackToCamera(false);
        return;
    default: return;
    }
}

void FEPhotoModeStateManager::OnExitRequest()
{
    if (mState == kStateTaking || mState == kStateUploading) {
        // The picture waited for is dropped: the player has been told it failed.
        GetPhoto().CancelCapture();
        LeaveDialog();
        // Only the capture is cancelled here; leaving the failure dialog, by back or by its
        // button, calls CancelPhoto for the rest.
        SetStateAndEnter(kStateFailed);
    }
}

void FEPhotoModeStateManager::ExitPhotoMode()
{
    if (mState == kStateTaking)
        CancelPhoto();
    ExitToParent();
}

void FEPhotoModeStateManager::OnStateChanged()
{
    if (mState == kStateToTake) {
        // Has to be cleared before EnterState raises the wait dialog, because that dialog's
        // construction checks the flag and would otherwise send nothing.
        mRequestSent = false;
        SetState(kStateTaking);
        EnterState();
    } else if (mState == kStateToUpload) {
        mRequestSent = false;
        SetState(kStateUploading);
        EnterState();
    }
}

// Raising the wait dialog also drives the flow on, since its construction sends the request.
// States without a dialog, such as kStateCamera, do nothing here.
void FEPhotoModeStateManager::EnterState()
{
    switch (mState) {
    case kStateTaking:
    case kStateUploading: FEDialogMessageOnlyWithValue(kWaitKey, 1); break;
    case kStateNotLoggedIn: FEDialogOneButton(kNotLoggedInKey, 1, 0); break;
    case kStateAskUpload: FEDialogTwoButtons(kAskUploadKey, 1); break;
    case kStateFailed: FEDialogOneButton(kFailedKey, 1, 0); break;
    case kStateUploaded: FEDialogOneButton(kUploadedKey, 1, 0); break;
    default: break;
    }
}

void FEPhotoModeStateManager::OnPictureReady(int32_t code)
{
    // An answer that comes after the player backed out finds another state and is ignored, so it
    // cannot pull the flow out of the camera. The three upload reports below guard themselves in
    // the same way.
    if (mState != kStateTaking)
        return;
    LeaveDialog();
    // Code 0 is success and leads to the upload question; any other code leads to the failure
    // dialog.
    SetStateAndEnter(code != 0 ? kStateFailed : kStateAskUpload);
}

void FEPhotoModeStateManager::OnUploadFailed()
{
    if (mState != kStateUploading)
        return;
    LeaveDialog();
    SetStateAndEnter(kStateFailed);
}

void FEPhotoModeStateManager::OnStorageFull()
{
    if (mState != kStateUploading)
        return;
    LeaveDialog();
    // Asks the same question as after taking a picture. A yes starts kStateUploading again, where
    // StorageFull() now selects ReplaceOldest instead of Upload.
    SetStateAndEnter(kStateAskUpload);
}

void FEPhotoModeStateManager::OnUploadFinished()
{
    if (mState != kStateUploading)
        return;
    LeaveDialog();
    SetStateAndEnter(kStateUploaded);
}

// ---- the camera ----

void FEPhotoModeStateManager::Update()
{
    // The login flow shows a failure's reason, and the reason is cleared once the player has
    // answered it: what was shown is remembered while the login runs.
    if (mState == kStateLogin && GetConnectionReason() != 0)
        mLoginToldWhy = true;
    // Behind a dialog or child flow the mover is held still every frame. The stored speeds are
    // left alone, so a preset's automatic orbit resumes once the camera state returns.
    if (mState != kStateCamera) {
        if (LiveMover() != nullptr) {
            LiveMover()->SetZoomRate(0.0f, false);
            LiveMover()->SetPitchRate(0.0f, false);
            LiveMover()->SetYawRate(0.0f, false);
        }
        return;
    }
    // Input comes first, so a preset button pressed this frame is applied in the same frame by
    // PresetUpkeep, whose orbit speed then replaces what the stick or mouse just set.
    PadInput();
    MouseLookInput();
    PresetUpkeep();
}

// The start and stop sounds play once per movement, on the change of mRotateRunning, while the
// trigger covers the time between them.
void FEPhotoModeStateManager::RotateSound(float speed)
{
    if (IsZero(speed)) {
        if (mRotateRunning)
            PlayGlobalSound("ROTATE_STOP");
        mRotateRunning = false;
        StopTrigger(mRotateTrigger);
        return;
    }
    if (!mRotateRunning)
        PlayGlobalSound("ROTATE_START");
    mRotateRunning = true;
    StartTrigger(mRotateTrigger);
}

void FEPhotoModeStateManager::ZoomSound(float speed)
{
    if (IsZero(speed)) {
        StopZoomSounds();
    } else if (speed < 0.0f) {
        StartTrigger(mZoomInTrigger);
        mZoomInRunning = true;
    } else {
        StartTrigger(mZoomOutTrigger);
        mZoomOutRunning = true;
    }
}

void FEPhotoModeStateManager::StopZoom()
{
    if (LiveMover() != nullptr)
        LiveMover()->SetZoomRate(0.0f, true);
    StopZoomSounds();
    // Counts every stop, whether it came from the end of the zoom range or from the movie.
    ++mZoomStops;
}

void FEPhotoModeStateManager::StopZoomSounds()
{
    StopTrigger(mZoomInTrigger);
    StopTrigger(mZoomOutTrigger);
    mZoomInRunning = false;
    mZoomOutRunning = false;
}

// Stops the zoom and its sounds only; pitch and yaw rates stay as they are.
void FEPhotoModeStateManager::ForceCameraStop() { StopZoom(); }

void FEPhotoModeStateManager::PadInput()
{
    ActionQueue* pad = ActivePad();
    if (pad == nullptr || LiveMover() == nullptr)
        return;
    // The queue holds at most its capacity: the walk is bounded by it.
    for (int guard = 0; guard <= ActionQueue::kCapacity && !pad->IsEmpty(); ++guard) {
        // Copied before the pop, since the values are still needed after the entry has left the
        // queue.
        const QueuedAction action = *pad->PeekAction();
        pad->PopAction();
        const float v = action.value;
        // A zero value matters only if something has moved: after an up of 0.6 the release arrives
        // as 0 and must get through to stop the pitch, while zeros from an untouched stick are
        // dropped. A preset's own orbit speed counts as movement too.
        const bool handled = mCameraMoved || v != 0.0f || mVerticalSpeed != 0.0f || mHorizontalSpeed != 0.0f;
        if (action.action == FRONTENDACTION_BUTTON0) {
            OnPadButton0();
            continue;
        }
        if (action.action == FRONTENDACTION_BUTTON1) {
            OnPadButton1();
            continue;
        }
        if (!handled)
            continue;
        const float distance = LiveMover()->GetOrbit().distance;
        switch (action.action) {
        case FRONTENDACTION_UP:
        case FRONTENDACTION_RUP:
        case FRONTENDACTION_DOWN:
        case FRONTENDACTION_RDOWN:
            // Up keeps the sign and down flips it, so down at 0.5 gives -0.5; left and right do
            // the same for yaw.
            mVerticalSpeed = (action.action == FRONTENDACTION_UP || action.action == FRONTENDACTION_RUP) ? v : -v;
            LiveMover()->SetPitchRate(mVerticalSpeed, false);
            RotateSound(mVerticalSpeed);
            break;
        case FRONTENDACTION_LEFT:
        case FRONTENDACTION_RLEFT:
        case FRONTENDACTION_RIGHT:
        case FRONTENDACTION_RRIGHT:
            mHorizontalSpeed = (action.action == FRONTENDACTION_LEFT || action.action == FRONTENDACTION_RLEFT) ? v : -v;
            LiveMover()->SetYawRate(mHorizontalSpeed, false);
            RotateSound(mHorizontalSpeed);
            break;
        case FRONTENDACTION_LTRIGGER:
            // At or past the limit the trigger is ignored, so it cannot push the camera further
            // out; the right trigger has the matching test at the minimum.
            if (mZoomAllowed && distance < mZoom.Get().maximum) {
                const float speed = mZoom.ZoomOut(v, distance);
                LiveMover()->SetZoomRate(speed, true);
                ZoomSound(speed);
            }
            break;
        case FRONTENDACTION_RTRIGGER:
            if (mZoomAllowed && distance > mZoom.Get().minimum) {
                const float speed = mZoom.ZoomIn(v, distance);
                LiveMover()->SetZoomRate(speed, true);
                ZoomSound(speed);
            }
            break;
        default: break;
        }
        if (mVerticalSpeed != 0.0f || mHorizontalSpeed != 0.0f)
            mCameraMoved = true;
    }
}

void FEPhotoModeStateManager::MouseLookInput()
{
    if (LiveMover() == nullptr)
        return;
    const float key = GameDevice::IsKeyDown(kLeftControl);
    // Between 0.01 and 0.9 neither branch runs, so a half-pressed key keeps the present mode
    // instead of flickering between the two.
    if (key >= 0.9f && GameDevice::HasMouse()) {
        // The mouse's motion of the frame, in counts.
        mMouseLook = true;
        // Limited to 25 either way: a motion of 40 counts becomes 25, and -3 stays -3.
        mHorizontalSpeed = std::clamp(float(GameDevice::MouseMotion(0)), -kMaxMouseSpeed, kMaxMouseSpeed);
        mVerticalSpeed = std::clamp(float(GameDevice::MouseMotion(1)), -kMaxMouseSpeed, kMaxMouseSpeed);
        LiveMover()->SetYawRate(mHorizontalSpeed, true);
        LiveMover()->SetPitchRate(mVerticalSpeed, true);
    } else if (key <= 0.01f && mMouseLook) {
        mMouseLook = false;
        mHorizontalSpeed = 0.0f;
        mVerticalSpeed = 0.0f;
        LiveMover()->SetYawRate(0.0f, true);
        LiveMover()->SetPitchRate(0.0f, true);
    }
}

void FEPhotoModeStateManager::PresetUpkeep()
{
    if (LiveMover() == nullptr)
        return;
    const Attrib::Collection* preset = ResolvePreset(mPresetKey);
    // Runs once per preset and mover. Until the collection can be found mAppliedPreset stays
    // unchanged, so a preset whose data arrives late is still picked up.
    if (preset != nullptr && mPresetKey != mAppliedPreset) {
        mAppliedPreset = mPresetKey;
        mAutoOrbitOff = *static_cast<const uint8_t*>(ShowroomAttrib::GetElement(preset, kAutoOrbitOffKey, 0, 1));
        // The automatic orbit shares mHorizontalSpeed with stick and mouse, so the player's own
        // yaw takes its place until a preset is applied again.
        std::memcpy(&mHorizontalSpeed, ShowroomAttrib::GetElement(preset, kAutoOrbitSpeedKey, 0, sizeof(float)),
                    sizeof(float));
        mCameraMoved = false;
        std::memcpy(&mThirdValue, ShowroomAttrib::GetElement(preset, kThirdValueKey, 0, sizeof(float)), sizeof(float));
        FECarHeaven::ConfigureMover(LiveMover(), preset, mKind == kGarage);
    }
    // The photo look: no depth blur (focus distance and range 0), blur floor 1, blur scale 3; a
    // locked view keeps its settings.
    static constexpr float kPhotoFocus[4] = {0.0f, 0.0f, 1.0f, 3.0f};
    eSetViewFocusValues(mViewIndex, kPhotoFocus);
    // Sent again every frame, because Update zeroes the mover's yaw rate outside the camera state;
    // a nonzero mAutoOrbitOff turns this repetition off.
    if (mHorizontalSpeed != 0.0f && mAutoOrbitOff == 0)
        LiveMover()->SetYawRate(mHorizontalSpeed, false);
    // Checked against the distance as it is now, after any preset change above, and ends the zoom
    // together with its sounds.
    if (mZoom.Upkeep(LiveMover()->GetOrbit().distance))
        StopZoom();
}

FEStateManager* CreatePhotoModeStateManager(int32_t kind, int32_t carHandle)
{
    return new FEPhotoModeStateManager(kind, carHandle);
}

} // namespace FE
