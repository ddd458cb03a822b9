#pragma once
// The cameras' object behind Seam<ICameras>: it owns the camera directors (created and updated in
// the frame's camera update, followed by the movers), the obstacle list, and forwards the
// animation system's hooks. GameCameraServices answers the directors from the running game.
#include "game/camera/public/ICameras.h"
#include "game/camera/spine/CameraServices.h"

class CameraSeam : public ICameras {
public:
    void AddCameraAvoidBody(IBody* body) override;
    void RemoveCameraAvoidBody(IBody* body) override;
    bool GetCameraMover(int view, bVector3* position, uint32_t* target) override;
    bool GetActiveCamera(bVector3* position, bVector3* forward) override;
    bool ProjectOnScreen(int view, const bVector3& point, float* across, float* down) override;
    int GetPlayerViewMoverType() override;
    bool IsCopCamShotActive() override;
    void ResetFollowCamera(IVehicle* vehicle) override;
    void ResetAllCameras() override;
    // The camera sets of the cars (driving/CDActionDriveSeam.cpp).
    bool CarCameraSetRef(IVehicle* vehicle, uint32_t* ref) override;
    uint32_t CameraSetKeyOf(uint32_t ref) override;
    bool CameraViewSelectable(uint32_t setKey, int32_t collection) override;
    void UpdateDirectors(float dt) override;
    void UpdateCamera(float dt) override;
    void StartCrashCamera(IPlayer* player, float seconds) override;
    // The automatic camera triggers (driving/CameraTriggerSeam.cpp).
    void TryJumpCamera(ISimable* car) override;
    void SetCopCamEnabled(bool on) override;
    void SetCopsAndRobbersCamera(bool on) override;
    bool IsCopCamEnabled() override;
    IVehicle* TryCopCam(IVehicle* vehicle) override;
    bool TryCopCamOn(IVehicle* vehicle, IVehicle* target) override;
    void TrackCar(IVehicle* vehicle, IVehicle* target, float seconds) override;
    void SetDirectorAction(int view, const char* actionName) override;
    // The cinematic camera system (cinematic/ICECameraSeam.cpp).
    void UpdateICEManager(float dt) override;
    void UpdateICEPlayer(float dt) override;
    void CreateCinematicManagers() override;
    void RegisterSceneGroups() override;
    void SetCinematicMoment(const char* momentName, int32_t genericTrackIndex, int32_t momentKind) override;
    void SetICEPaused(bool paused) override;
    void AddFrontEndCameraGroup(const char* cameraName) override;
    bool IsCinematicTakePlaying() override;
    void StopCinematicTake() override;

    // The animated world props (props/WorldAnimSeam.cpp).
    void UpdateWorldAnimTree(float dt) override;
    void CreateWorldAnimationPools() override;
    std::string DescribeRun() override;
    void SetCarRecorderSwitches(bool recordToFile, bool recordToMemory, bool recorderOff) override;
    // The cut-scene chooser, player and audio (cutscene/CutSceneSeam.cpp).
    const char* ChooseScene(const char* scene, const char* name) override;
    void ReleaseCurrentScene() override;
    void CreateSceneAudio(uint32_t key, int variant) override;
    void ReleaseSceneAudio(uint32_t key) override;
    // The scene activity's loading and playback of a catalogued scene (cutscene/CutSceneSeam.cpp):
    // its record, its bundles, and the CAnimScene the player makes of it.
    bool CanPlayAsActivity(const char* sceneName) override;
    INIS* CreateSceneActivity() override;
    bool FindScene(uint32_t key, NISSceneRecord* out) override;
    // A car entry no vehicle of the world plays is made for the scene (driver class 5) and
    // handed back to the vehicle factory when the scene's cars go.
    int SetUpCars(uint32_t key, NISSceneCar* out, int capacity) override;
    void ReleaseCars(uint32_t key, NISSceneCar* cars, int count) override;
    void LoadSceneStream(uint32_t key) override;
    bool IsStreamerLoading() override;
    bool LoadAnimationData(uint32_t key) override;
    bool IsAnimationPresent(uint32_t key) override;
    bool IsReadyToBegin(uint32_t key) override;
    void PlayAnimation(uint32_t key) override;
    bool AdvanceAnimation(float step) override;
    void UnloadSceneStream(uint32_t key) override;
    bool GetSceneCarAudioChannels(uint32_t key, ISimable* car, float out[5]) override;
    // The car motion recorder's share of a scene's start (recorder/CarReplaySeam.cpp).
    void ResetSceneAnimation() override;
    void StartCarAnimationReplay() override;

    void CreateAnimationSingletons() override;
    void StartAnimation() override;
    void ResetAnimation() override;
    bool CreateRigInstance(uint32_t worldId, uint32_t rigHash) override;
    bool SetRigAnimation(uint32_t worldId, uint32_t animation) override;
    void ReleaseRigInstance(uint32_t worldId) override;
    const bMatrix4* RigSkinningMatrices(uint32_t worldId, int* count) override;
};

// The program's installed seam object.
CameraSeam& GetCameraSeam();

class GameCameraServices : public CameraAI::IServices {
public:
    bool FindPlayerForView(int view, CameraAI::ViewPlayer* out) override;
    bool GetBody(uint32_t worldId, CameraAI::BodyState* out) override;
    uint32_t WorldIdOf(IVehicle* vehicle) override;
    bool IsGameplayPaused() override;
    bool IsPausedForSim() override;
    void SendSound(int number) override;
    void PostGameplay(uint32_t messageType) override;
    void RecordActiveAction(int view, const CameraAI::ActionName& name) override;
    int GameState() override;
    bool SegmentBlocked(const bVector3& from, const bVector3& to) override;
    bool GroundHeightNear(const bVector3& point, float* height) override;
    bool RoadAhead(const bVector3& position, const bVector3& heading, float advance, bVector3 points[3]) override;
    uint32_t GameClock() override;
    void HideHudElements() override;
    void ShowHudElements() override;
    bool ShotEndRequested() override;
    void RequestCameraCut() override;
    void SpeedCameraCheck(int view) override;
    bool IceTakePending() override;
    bool StartIceTake(uint32_t target) override;
    bool StreamingFeedAllowed() override;
    void ClearStreamingCameras() override;
    void SetStreamingCamera(int entry, const bVector3& position, const bVector3& velocity, const bVector3& direction,
                            bool driving) override;
};

// The view's active camera action as last recorded for the game audio (0 before any).
uint32_t ActiveCameraActionKey(int view);
