#pragma once
// The showroom: the small scene the garage screens draw their car in (one rendering car on the
// front-end marker, a manufacturer logo, a now-playing caption when the music changes), and
// FE::FECarLoader, which streams the car models so that the car on show changes only when the
// next one is complete. One scene at a time, created and destroyed by the showroom's game-flow
// stages; the screens and the customisation session ask it to show a ride and read its state.
#include "game/render/cars/RideInfo.h"

#include <cstdint>
#include <string>

class SelectCarCameraMover;
class ShowroomSlot;
namespace Attrib {
class Collection;
}

// What the showroom asks of the render side and the cameras: a player car's ride, the car loads
// (start, poll, release), refreshing the drawn car, the render loader's pending state and the
// live-sculpt switch; the cinematic takes (asking for one, whether one plays, stopping it). The
// default builds rides from the data layer's car records, loads through the car render data's
// loader and asks the cameras for takes; tests install one whose loads finish when they say.
class IShowroomRender {
public:
    virtual ~IShowroomRender() = default;
    // The ride of a player car (its customisation written in); false without such a car.
    virtual bool BuildCarRide(int32_t carHandle, RideInfo* out);
    // A load of the ride's models; 0 when it cannot start.
    virtual int32_t StartLoad(const RideInfo& ride);
    virtual bool IsLoaded(int32_t handle);
    virtual void Release(int32_t handle);
    virtual void RefreshDrawnCar(const RideInfo& ride) { (void)ride; }
    virtual int32_t PendingLoadState() { return 0; }
    virtual bool LiveSculptMode() { return false; }
    // The manufacturer logo key of a car (0 when none).
    virtual uint32_t CarLogoKey(int32_t carHandle);
    // A now-playing caption for the chyron (message type 10), or a debug text.
    virtual void PostCaption(const char* text);
    virtual void DebugText(const char* text);
    // A cinematic-moment event for the take (take index 0 of the cinematic context).
    virtual void PostCinematicMoment(const char* take, int32_t context);
    virtual bool CinematicTakePlaying();
    virtual void StopCinematicTake();
};
IShowroomRender& GetShowroomRender();
// Null puts the default back; the previous one is returned.
IShowroomRender* SetShowroomRender(IShowroomRender* render);

namespace FE {

class FECarLoader {
public:
    static FECarLoader& Get();
    static void Destroy();

    void LoadRide(const RideInfo* ride);
    void Update();
    void Reset();

    bool IsLoading() const { return mLoading != 0; }
    bool HasShown() const { return mHasShown != 0; }
    bool IsChanged() const { return mChanged != 0; }
    void ClearChanged() { mChanged = 0; }
    bool HasReapply() const { return mReapply != 0; }
    const RideInfo& GetShownRide() const { return mShown; }
    const RideInfo& GetLoadingRide() const { return mLoadingRide; }
    int32_t GetShownHandle() const { return mShownHandle; }
    int32_t GetLoadingHandle() const { return mLoadingHandle; }

private:
    FECarLoader() = default;
    ~FECarLoader();

    RideInfo mSpare;
    RideInfo mLoadingRide;
    RideInfo mShown;
    uint8_t mReapply = 0;
    uint8_t mLoading = 0;
    uint8_t mHasShown = 0;
    uint8_t mWaitingForSkin = 0;
    int32_t mLoadingHandle = 0;
    int32_t mShownHandle = 0;
    uint8_t mChanged = 0;
    int32_t mInPlaceCapable = 0;
};

} // namespace FE

class FECarHeaven {
public:
    static constexpr int32_t kNoTrack = -666;
    // The world marker the showroom car stands on.
    static constexpr const char* kMarkerName = "TrackMarkerFE";
    static uint32_t BlankLogoKey();

    // Creates the scene when there is none; always returns it.
    static FECarHeaven* Create();
    static void Destroy();
    static FECarHeaven* Get();

    void ShowRide(const RideInfo* ride);
    // Shows a player car; false without the database or the car.
    bool ShowCar(int32_t carHandle);
    const RideInfo* GetShownRide() const;
    void ResetShownCar();
    void SetCarVisible(bool visible);
    bool IsCarVisible() const { return mCarVisible; }
    void Update(float frameSeconds);
    // The music-track message: a caption for a known track, a debug text for any other.
    void OnMusicTrack(int32_t track);

    void GetMarkerPosition(float out[3]) const;
    void SetMarkerPosition(const float position[3]);
    // The orbit camera's yaw in degrees, within 0..360.
    float GetCameraOrbitAngle() const;
    // The camera of a part slot: the entry of the front end's camera table (collection 0x38FE7948
    // of class "frontend", array 0xEA629B12 of {name text, widescreen camera key at +8, normal
    // camera key at +20}) whose name is the slot's in any case; its widescreen camera when the
    // widescreen option is on. No name, or a name the table lacks, leaves no slot camera (the
    // camera stays where it is). The next Update hands the camera to the orbit camera once.
    static constexpr uint32_t kCameraTableKey = 0x38FE7948;
    static constexpr uint32_t kCameraNamesKey = 0xEA629B12;
    static constexpr uint32_t kCameraReferenceKey = 0x28B5440B;
    static constexpr uint32_t kNoCameraKey = 0xF907E767;
    static constexpr uint32_t kCameraLockedKey = 0x998DD0DB;
    static constexpr uint32_t kCameraOrbitSpeedKey = 0x428779C3;
    void SetSlotCamera(const char* slotName);
    // The camera entry key of a slot name in the table above (0 when it has none).
    static uint32_t SlotCameraKeyOf(const char* slotName);
    // Starts the mover's transition to a camera record's orbit (with its orbit limits when asked);
    // false for a record too small to hold one.
    static bool ConfigureMover(SelectCarCameraMover* mover, const Attrib::Collection* camera, bool withLimits);
    void SetSlotCameraById(int slot);
    uint32_t GetSlotCameraKey() const { return mSlotCameraKey; }
    // The slot camera key last handed to the orbit camera (0: none yet).
    uint32_t GetAppliedCameraKey() const { return mLastAppliedCamera; }
    bool IsCameraLocked() const { return mCameraLocked != 0; }
    // Photo mode holds the camera still while it looks for its car, and lets it go when it leaves.
    void SetCameraLocked(bool locked) { mCameraLocked = locked ? 1 : 0; }
    // The showroom's cinematic camera takes: the front end's cinematic camera table
    // (FEICECameraGroups::CinematicTableNames) lists them as "FEICECAM_" and the upper-cased entry
    // name. Playing one asks the
    // cameras for that take of the front end's context (kFrontEndCinematicContext); while it plays
    // no slot camera is applied, and with repeat it starts again once the camera system has handed
    // the view back to the orbit camera. False (nothing played) for a name the table lacks.
    static constexpr int32_t kFrontEndCinematicContext = 11;
    static constexpr const char* kDefaultCinematic = "FEICECAM_CAM1";
    static constexpr const char* kDefaultCinematicWide = "FEICECAM_CAM1_WS";
    bool PlayCinematicCamera(const char* name, bool repeat);
    // Stops a playing take and clears the playing and repeat flags.
    void StopCinematicCamera();
    bool IsCinematicPlaying() const { return mCinematicPlaying != 0; }
    bool IsCinematicRepeat() const { return mCinematicRepeat != 0; }
    const std::string& GetCinematicName() const { return mCinematicName; }
    // The take name the table gives `name` ("FEICECAM_" + its entry's name, upper-cased), or ""
    // when no entry matches.
    static std::string FindCinematicTake(const char* name);
    // The default view: the default cinematic take (its widescreen form when the widescreen option
    // is on), repeated.
    void SelectDefaultCamera();
    // The orbit camera of view 1 (the scene owns it), and a fresh one when the camera system hands
    // the view back; the posed car's position and the mover are published to the cameras.
    SelectCarCameraMover* GetCameraMover() const { return mMover; }
    SelectCarCameraMover* RecreateCameraMover();
    void GetCarPosition(float out[3]) const;

    // Camera input. Stick actions 55..58 (right stick up, down, left, right) with their values;
    // the mouse: a wheel value zooms, drags orbit while mouse orbit is on (each clamped to
    // -25..25 a frame), a release stops the orbit. Photo mode takes the camera from the scene.
    static constexpr float kMaxMouseDrag = 25.0f;
    void OnStickAction(int32_t action, float value);
    void OnMouse(float dragX, float dragY, float wheel, bool released);
    void SetMouseOrbit(bool on) { mMouseOrbit = on ? 1 : 0; }
    void SetPhotoModeRunning(bool on) { mPhotoMode = on; }
    float GetYawInput() const { return mYawInput; }
    float GetPitchInput() const { return mPitchInput; }
    float GetZoomInput() const { return mZoomInput; }
    bool UserMovedCamera() const { return mUserMoved != 0; }

    bool IsReady() const { return mReady != 0; }
    int32_t GetShownCarHandle() const { return mShownCar; }
    int32_t GetChosenCarHandle() const { return mChosenCar; }
    void SetChosenCarHandle(int32_t handle) { mChosenCar = handle; }
    uint32_t GetLogoKey() const { return mLogoKey; }
    // The rendering car's ride (what is drawn), and how often a finished load reached it.
    const RideInfo& GetRenderingRide() const { return mRendering; }
    // The scene's showroom slot: the rendering car as the renderer draws it (made with no ride;
    // it takes the rendering car's ride when a load reaches it, and stands where the car is posed).
    ShowroomSlot* GetShowroomSlot() const { return mSlot; }
    uint32_t GetShownLoads() const { return mShownLoads; }
    bool IsCustomizing() const { return mCustomizing != 0; }
    void SetCustomizing(bool on) { mCustomizing = on ? 1 : 0; }

private:
    FECarHeaven();
    ~FECarHeaven();

    uint8_t mReady = 1;
    uint8_t mCustomizing = 0;
    uint8_t mNoPlayerCar = 0;
    bool mCarVisible = true;
    int32_t mShownCar = -1;
    int32_t mChosenCar = -1;
    uint32_t mLogoKey = 0;
    int32_t mLastTrack = kNoTrack;
    // The registration of the music-track handler on the front end's port (0: none).
    uint32_t mMusicHandler = 0;
    void PublishCamera();
    void PoseCar();
    void ApplySlotCamera();

    uint32_t mSlotCameraKey = 0;
    uint32_t mLastAppliedCamera = 0;
    uint8_t mCameraLocked = 0;
    uint8_t mCinematicPlaying = 0;
    uint8_t mCinematicRepeat = 1;
    std::string mCinematicName;

    float mMarker[3] = {};
    float mCarPosition[3] = {};
    SelectCarCameraMover* mMover = nullptr;
    uint8_t mMouseOrbit = 0;
    bool mPhotoMode = false;
    uint8_t mUserMoved = 0;
    float mPitchInput = 0.0f;
    float mYawInput = 0.0f;
    float mZoomInput = 0.0f;
    RideInfo mRendering;
    ShowroomSlot* mSlot = nullptr;
    uint32_t mShownLoads = 0;
};
