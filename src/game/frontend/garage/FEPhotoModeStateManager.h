#pragma once
// Photo mode: the player orbits the camera around a car, zooms within the limits of the kind
// (in game or in the garage), switches between framing presets in game, and takes a picture that
// is then offered for upload. One flow over screen 75 ("PhotoMode"); kind 0 runs from the in-game
// pause menu, kind 1 from the garage and the owned-car list. The root manager calls Update every
// frame while the flow exists (the front end's photo-mode hook).
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/PhotoModeZoom.h"

#include <cstdint>
#include <memory>
#include <vector>

class ActionQueue;
class SelectCarCameraMover;
class FECarHeaven;
namespace Attrib {
class Collection;
}

namespace FE {

class PhotoModeScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 75;
    static constexpr const char* kMovie = "PhotoMode";
    static constexpr const char* kCommandName = "cmdPhotoMode";

    PhotoModeScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName) {}
    void RegisterScreenCommands() override;
};
void RegisterPhotoModeScreen();

class FEPhotoModeStateManager final : public FEStateManager {
public:
    enum Kind : int32_t { kInGame = 0, kGarage = 1 };
    enum State : int32_t {
        kStateBuilding = 0,
        kStateCamera = 1,
        kStateCameraAlt = 2,
        kStateLogin = 6,
        kStateMessenger = 7,
        kStateToTake = 8,
        kStateTaking = 9,
        kStateUploading = 10,
        kStateNotLoggedIn = 11,
        kStateToUpload = 12,
        kStateAskUpload = 13,
        kStateFailed = 14,
        kStateUploaded = 15,
    };
    static constexpr uint32_t kWaitKey = 0x1853F612;
    static constexpr uint32_t kNotLoggedInKey = 0xB5EC2C87;
    static constexpr uint32_t kAskUploadKey = 0x8CEA7316;
    static constexpr uint32_t kFailedKey = 0x5518259D;
    static constexpr uint32_t kUploadedKey = 0x37509CEC;
    static constexpr uint32_t kAutoOrbitOffKey = 0x998DD0DB;
    static constexpr uint32_t kAutoOrbitSpeedKey = 0x428779C3;
    static constexpr uint32_t kThirdValueKey = 0x9FB9550A;
    static constexpr int kPresetCount = 6;
    static constexpr int32_t kPresetSlots[kPresetCount] = {-1, 8, 20, 78, 95, 96};
    static constexpr float kMaxMouseSpeed = 25.0f;
    static constexpr uint32_t kUploadTimeoutMs = 30000;

    FEPhotoModeStateManager(int32_t kind, int32_t carHandle);
    ~FEPhotoModeStateManager() override;
    FEPhotoModeStateManager(const FEPhotoModeStateManager&) = delete;
    FEPhotoModeStateManager& operator=(const FEPhotoModeStateManager&) = delete;
    // The live flow (null when none).
    static FEPhotoModeStateManager* Get();

    void Start() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnScreenTick() override;
    void OnEnterComplete() override;
    void OnPadButton3() override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnChildExited(int32_t exitCode) override;
    void OnDialogButton(int32_t button) override;
    void OnExitRequest() override;
    void OnStateChanged() override;
    void EnterState() override;
    void Update() override;
    // The preset buttons (kind 0 only): the previous / next preset, wrapping over 0..5.
    void OnPadButton0();
    void OnPadButton1();
    // Exit to the parent (a picture being taken is cancelled first).
    void ExitPhotoMode();

    // What the photo object reports.
    void OnPictureReady(int32_t code);
    void OnUploadFinished();
    // The upload failed (state 14), or the photo store is full (state 13: the question, whose yes
    // replaces the oldest photo).
    void OnUploadFailed();
    void OnStorageFull();
    // The screen's "ForceCameraStop".
    void ForceCameraStop();

    int32_t Kind() const { return mKind; }
    int32_t CarHandle() const { return mCarHandle; }
    bool CarSearchRaised() const { return mCarSearch; }
    int PresetIndex() const { return mPresetIndex; }
    uint32_t PresetKey() const { return mPresetKey; }
    uint32_t AppliedPresetKey() const { return mAppliedPreset; }
    bool AutoOrbitOff() const { return mAutoOrbitOff != 0; }
    float HorizontalSpeed() const { return mHorizontalSpeed; }
    float VerticalSpeed() const { return mVerticalSpeed; }
    float ThirdPresetValue() const { return mThirdValue; }
    bool CameraMoved() const { return mCameraMoved; }
    bool RotateSoundRunning() const { return mRotateRunning; }
    bool MouseLook() const { return mMouseLook; }
    int32_t ViewIndex() const { return mViewIndex; }
    // The orbit mover photo mode drives: the showroom's current one from the garage.
    SelectCarCameraMover* Mover() const;
    const PhotoModeZoom::Zoom& Zoom() const { return mZoom; }
    // The pad queues, one per pad (the active one drives the camera).
    ActionQueue* PadQueue(int pad) const;
    int PadCount() const { return int(mPads.size()); }
    bool ZoomInSoundRunning() const { return mZoomInRunning; }
    bool ZoomOutSoundRunning() const { return mZoomOutRunning; }
    // How often the zoom was stopped (an end of the zoom range, or "ForceCameraStop").
    int ZoomStops() const { return mZoomStops; }

    // The preset collection key of a preset index (0 when it has none).
    uint32_t PresetKeyOf(int index) const;
    // The collection a preset key stands for (the entry's referenced camera when it names one).
    static const Attrib::Collection* ResolvePreset(uint32_t key);

private:
    void ApplyPreset(int index);
    void SetUpCamera();
    // Mover(), taking a fresh showroom mover's preset again.
    SelectCarCameraMover* LiveMover();
    void PadInput();
    void MouseLookInput();
    void PresetUpkeep();
    void RotateSound(float speed);
    void ZoomSound(float speed);
    void StopZoom();
    void StopZoomSounds();
    void CancelPhoto();
    void BackToCamera(bool leaveDialog);
    ActionQueue* ActivePad() const;
    void FindCar(int32_t carHandle);

    int32_t mKind;
    int32_t mCarHandle = -1;
    bool mCarSearch = false;
    FECarHeaven* mShowroom = nullptr;
    std::vector<std::unique_ptr<ActionQueue>> mPads;
    SelectCarCameraMover* mMover = nullptr;
    bool mOwnMover = false;
    uint32_t mPresetKey = 0;
    uint32_t mAppliedPreset = 0;
    uint8_t mAutoOrbitOff = 0;
    float mVerticalSpeed = 0.0f;
    float mHorizontalSpeed = 0.0f;
    float mThirdValue = 0.0f;
    bool mZoomAllowed = true;
    bool mRotateRunning = false;
    bool mCameraMoved = false;
    bool mMouseLook = false;
    bool mZoomInRunning = false;
    bool mZoomOutRunning = false;
    bool mRequestSent = false;
    // The login flow run from photo mode ended with a reason it showed the player.
    bool mLoginToldWhy = false;
    int mZoomStops = 0;
    int mPresetIndex = 0;
    int32_t mViewIndex = 1;
    int32_t mSavedMode = 0;
    PhotoModeZoom::Zoom mZoom;
    FESoundTrigger mRotateTrigger;
    FESoundTrigger mZoomInTrigger;
    FESoundTrigger mZoomOutTrigger;
};

FEStateManager* CreatePhotoModeStateManager(int32_t kind, int32_t carHandle);

} // namespace FE
