#pragma once
// What the rest of the game asks of the cameras, the camera directors, the cinematic cameras (ICE),
// the animation system and the in-game scenes (NIS). Reached through Seam<ICameras>; the methods
// below are the do-nothing default used while the camera subsystem is absent: nothing updates, no
// scene plays or can be played, the cop camera is off.
#include "game/camera/public/NISInterfaces.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

class IBody;
class IPlayer;
class ISimable;
class IVehicle;

class ICameras {
public:
    static constexpr const char* kSubsystem = "cameras and cinematics";
    virtual ~ICameras() = default;

    // The cameras' list of bodies to avoid: a body is listed once; removing an unlisted body does
    // nothing.
    virtual void AddCameraAvoidBody(IBody* body) { (void)body; }
    virtual void RemoveCameraAvoidBody(IBody* body) { (void)body; }

    // ---- per frame ----
    // The camera mover of player view `view` (0 or 1): its camera position in world coordinates and
    // the handle of the object it looks at (0 for none). False when the view has no mover.
    virtual bool GetCameraMover(int view, bVector3* position, uint32_t* target)
    {
        (void)view, (void)position, (void)target;
        return false;
    }
    // The active camera: its position (render frame) and forward direction; false while no camera
    // is active.
    virtual bool GetActiveCamera(bVector3* position, bVector3* forward)
    {
        (void)position, (void)forward;
        return false;
    }
    // Where the world point `point` (world coordinates) lay in the last picture drawn of view
    // `view` (1 player one's): `across` and `down` as shares of the screen's width and height from
    // its top left corner (0 to 1 on the screen). False when the view has no camera or the point
    // lies behind it.
    virtual bool ProjectOnScreen(int view, const bVector3& point, float* across, float* down)
    {
        (void)view, (void)point, (void)across, (void)down;
        return false;
    }
    // The type of the camera mover that places player one's view (1 the driving camera that
    // follows the player's car; others a cinematic, a debug, a tracking or the race-start camera);
    // 0 while the view has no mover.
    virtual int GetPlayerViewMoverType() { return 0; }
    // True while a cop-camera shot is active (the cop-camera mover lives).
    virtual bool IsCopCamShotActive() { return false; }
    // The scene chooser: the scene to play for (`scene`, `name`); null when none.
    virtual const char* ChooseScene(const char* scene, const char* name) { (void)scene, (void)name; return nullptr; }
    // Resets the camera that follows the vehicle (after a teleport).
    virtual void ResetFollowCamera(IVehicle* vehicle) { (void)vehicle; }
    // Resets the first camera mover of both player views (the world's start).
    virtual void ResetAllCameras() {}
    // The camera set of a car: its reference (the hash of the car's name, when the car's
    // attributes are of the vehicle class; false otherwise), and the key of the set a reference
    // names in the car_visuals table (the "default" set when the table has none of that name).
    virtual bool CarCameraSetRef(IVehicle* vehicle, uint32_t* ref) { (void)vehicle, (void)ref; return false; }
    virtual uint32_t CameraSetKeyOf(uint32_t ref) { (void)ref; return 0; }
    // Whether a driving camera view of a camera set may be chosen: the Selectable value of the
    // camera collection the set names for `collection` (view types 0..8 their own view, -1 the
    // set's own view of type 1, 9 type 5's view while the event flag is set, 10 the default
    // camera).
    virtual bool CameraViewSelectable(uint32_t setKey, int32_t collection)
    {
        (void)setKey, (void)collection;
        return false;
    }
    // The time factor of the first player view's camera (1.0 without one).
    virtual float GetCameraTimeFactor() { return 1.0f; }
    // ICEManager::Update and ICEPlayer::Update.
    virtual void UpdateICEManager(float dt) { (void)dt; }
    virtual void UpdateICEPlayer(float dt) { (void)dt; }
    // WorldAnimTree::Update.
    virtual void UpdateWorldAnimTree(float dt) { (void)dt; }
    // CameraAI::UpdateDirectors and Camera::Update.
    virtual void UpdateDirectors(float dt) { (void)dt; }
    virtual void UpdateCamera(float dt) { (void)dt; }
    // The in-game cinematic activity: whether it exists, whether it is playing, its dropped-time
    // total and its per-frame update.
    virtual bool CinematicExists() { return false; }
    virtual bool CinematicIsPlaying() { return false; }
    virtual void CinematicAddDroppedTime(float seconds) { (void)seconds; }
    virtual void CinematicUpdate() {}

    // One line for the run report of what the cameras' world props, cut-scenes and car recorder
    // did; empty while the subsystem is absent.
    virtual std::string DescribeRun() { return {}; }
    // The car recorder's three switches (all off unless the run turns them on): record into
    // "CarAnimRec.raw" in the working folder, record into the memory ring, or leave the recorder
    // idle. While recording is on, every simulation that starts has the recorder entity ticking.
    virtual void SetCarRecorderSwitches(bool recordToFile, bool recordToMemory, bool recorderOff)
    {
        (void)recordToFile, (void)recordToMemory, (void)recorderOff;
    }

    // ---- set-up and teardown of the game flow ----
    // Stops and frees the current in-game animation scene and its buffers.
    virtual void StopAnimationScene() {}
    virtual void StartAnimation() {}
    virtual void ResetCinematic() {}
    virtual void ResetAnimation() {}
    // The world animation pools; the cinematic managers; the animation system's singletons.
    virtual void CreateWorldAnimationPools() {}
    virtual void CreateCinematicManagers() {}
    // The cinematic's scene groups, one for every scene in its context (the world's start).
    virtual void RegisterSceneGroups() {}
    virtual void CreateAnimationSingletons() {}

    // ---- rig instances of articulated props ----
    // Makes the rig instance of the world model from its rig (the hash of its skeleton part), in
    // the identity pose; false when that skeleton is not loaded. A second call for the same model
    // takes one more reference on the same instance.
    virtual bool CreateRigInstance(uint32_t worldId, uint32_t rigHash) { (void)worldId, (void)rigHash; return false; }
    // Switches the instance's layer 0 to the animation (its AnimHash) unless that already plays;
    // false without the instance or for animation 0.
    virtual bool SetRigAnimation(uint32_t worldId, uint32_t animation) { (void)worldId, (void)animation; return false; }
    // Drops the reference CreateRigInstance took; the last one frees the instance.
    virtual void ReleaseRigInstance(uint32_t worldId) { (void)worldId; }
    // The skinning matrices of the instance's current pose (one per rig bone, rig order; valid
    // until the instance changes or goes), and their count; null and 0 without an instance.
    virtual const bMatrix4* RigSkinningMatrices(uint32_t worldId, int* count) { (void)worldId; *count = 0; return nullptr; }

    // ---- camera directors and shots ----
    // CAnimPlayer::ReleaseCurrentScene.
    virtual void ReleaseCurrentScene() {}
    // CameraAI::SetMoverValue: the director of the vehicle's view passes the value to the mover of
    // its current action.
    virtual void SetMoverValue(IVehicle* vehicle, float value) { (void)vehicle, (void)value; }
    // CameraAI::TryJumpCamera; CameraAI::StartCrashCamera.
    virtual void TryJumpCamera(ISimable* car) { (void)car; }
    virtual void StartCrashCamera(IPlayer* player, float seconds) { (void)player, (void)seconds; }
    // The cops-and-robbers camera of player one's view (its driving camera's alternate placement):
    // switched on while a cops-and-robbers race runs.
    virtual void SetCopsAndRobbersCamera(bool on) { (void)on; }
    // The player's cop-camera option.
    virtual void SetCopCamEnabled(bool on) { (void)on; }
    virtual bool IsCopCamEnabled() { return false; }
    // The director of the vehicle's view picks a nearby cop car and switches to it; the cop car or
    // null. The camera side refuses every special shot while an online game is active or an
    // in-game scene plays.
    virtual IVehicle* TryCopCam(IVehicle* vehicle) { (void)vehicle; return nullptr; }
    // Switches the vehicle's view to the cop camera on `target` when nothing blocks the view; true
    // when it switched.
    virtual bool TryCopCamOn(IVehicle* vehicle, IVehicle* target) { (void)vehicle, (void)target; return false; }
    // Tracks `target` for `seconds` when it lies in the same track section as the view's camera.
    virtual void TrackCar(IVehicle* vehicle, IVehicle* target, float seconds)
    {
        (void)vehicle, (void)target, (void)seconds;
    }
    // The director of `view` switches to the action whose key is the attribute key of `actionName`.
    virtual void SetDirectorAction(int view, const char* actionName) { (void)view, (void)actionName; }
    // The cinematic moment: a named shot the camera director plays (cleared with "", -1, 0).
    virtual void SetCinematicMoment(const char* momentName, int32_t genericTrackIndex, int32_t momentKind)
    {
        (void)momentName, (void)genericTrackIndex, (void)momentKind;
    }
    // The cinematic-camera player of in-game scenes pauses or resumes.
    virtual void SetICEPaused(bool paused) { (void)paused; }
    // The cinematic take player: whether a take plays, and stopping it (the take let go and the
    // request cleared, so that the camera director hands the view back to the camera it had).
    virtual bool IsCinematicTakePlaying() { return false; }
    virtual void StopCinematicTake() {}
    // A front-end camera record: the cinematic system makes its group of takes in the "FE"
    // context, keyed by the string hash of "FEICECAM_" and the upper-cased name (the front end's
    // start-up calls it once per record).
    virtual void AddFrontEndCameraGroup(const char* cameraName) { (void)cameraName; }

    // ---- in-game scenes ----
    // The playing scene, or null while none plays: the scene activity that published itself.
    virtual INIS* PlayingScene() { return INIS::Published(); }
    // NIS::CanPlayAsActivity.
    virtual bool CanPlayAsActivity(const char* sceneName) { (void)sceneName; return false; }
    // Sim::CreateActivity of "NISActivity" with empty parameters: the new activity's scene, or null.
    virtual INIS* CreateSceneActivity() { return nullptr; }
    // NIS::PlaySceneMoment: queues the sound moment the scene lists for the track.
    virtual void PlaySceneMoment(uint32_t sceneKey, int32_t cameraTrack) { (void)sceneKey, (void)cameraTrack; }

    // ---- the cinematic scene system as the scene activity uses it ----
    // The database record of the scene with this key; false when the database has no such scene.
    virtual bool FindScene(uint32_t key, NISSceneRecord* out)
    {
        (void)key, (void)out;
        return false;
    }
    // The scene's cars, chosen or created for it (at most `capacity`); the number written.
    virtual int SetUpCars(uint32_t key, NISSceneCar* out, int capacity)
    {
        (void)key, (void)out, (void)capacity;
        return 0;
    }
    // The placement (world) the cinematic database gives the scene; false when it gives none.
    virtual bool GetScenePlacement(uint32_t key, bMatrix4* out)
    {
        (void)key, (void)out;
        return false;
    }
    // The length in seconds of a scene without animation, for the scene and its variant.
    virtual float GetSceneDuration(uint32_t key, int variant)
    {
        (void)key, (void)variant;
        return 0.0f;
    }
    virtual bool IsStreamerLoading() { return false; }
    // Loads the scene's animation data; false when it cannot be loaded.
    virtual bool LoadAnimationData(uint32_t key)
    {
        (void)key;
        return false;
    }
    virtual bool IsAnimationPresent(uint32_t key)
    {
        (void)key;
        return false;
    }
    // The streamer is idle and the scene audio, every scene car's render assets, the loaded
    // animation and the world's cinematic resources are ready.
    virtual bool IsReadyToBegin(uint32_t key)
    {
        (void)key;
        return false;
    }
    virtual void PlayAnimation(uint32_t key) { (void)key; }
    // Advances the animation; true once it has finished.
    virtual bool AdvanceAnimation(float step)
    {
        (void)step;
        return true;
    }
    // The number of animation channels the scene's animation has for this car (0 for none).
    virtual int GetSceneCarChannelCount(uint32_t key, ISimable* car)
    {
        (void)key, (void)car;
        return 0;
    }
    // Writes the car's placement into the scene's animation; `apply` moves the car there at once.
    virtual void SetSceneCarMatrix(uint32_t key, ISimable* car, const bMatrix4& matrix, bool apply)
    {
        (void)key, (void)car, (void)matrix, (void)apply;
    }
    // The car's position in the scene's animation.
    virtual bVector3 GetSceneCarPosition(uint32_t key, ISimable* car)
    {
        (void)key, (void)car;
        return bVector3{0.0f, 0.0f, 0.0f};
    }
    // The engine-sound values the scene's animation gives the car (see INIS::GetCarAudioChannels);
    // false when the playing animation does not drive the car or has no engine sound for it.
    virtual bool GetSceneCarAudioChannels(uint32_t key, ISimable* car, float out[5])
    {
        (void)key, (void)car, (void)out;
        return false;
    }
    // Whether the scene's animation instance is animating between the two marks.
    virtual bool IsSceneAnimating(uint32_t key, int32_t from, int32_t to)
    {
        (void)key, (void)from, (void)to;
        return false;
    }
    // The cinematic camera sequence has started and handed the first view over.
    virtual bool HasCameraHandedOver() { return false; }
    // The scene's lifecycle on the cinematic side. At the start: the animation player and the
    // car-animation replay are reset and the scene's stream (its stream-name attribute) starts
    // loading; once the scene is loading its cars are set up for playback (the online set-up while
    // an online game is active); a scene of kind 8 starts the car-animation replay; the scene's
    // audio is created (its readiness is part of IsReadyToBegin).
    virtual void ResetSceneAnimation() {}
    virtual void LoadSceneStream(uint32_t key) { (void)key; }
    virtual void SetUpCarsForPlayback(uint32_t key, NISSceneCar* cars, int count, bool online)
    {
        (void)key, (void)cars, (void)count, (void)online;
    }
    virtual void StartCarAnimationReplay() {}
    virtual void CreateSceneAudio(uint32_t key, int variant) { (void)key, (void)variant; }
    // When the scene goes: its audio is deleted and its stream unloaded once it had loaded, and
    // the cinematic globals are reset once it had played.
    virtual void ReleaseSceneAudio(uint32_t key) { (void)key; }
    virtual void UnloadSceneStream(uint32_t key) { (void)key; }
    virtual void ResetCinematicGlobals() {}
    // Gives the scene's cars back when the scene goes (the scene activity has already put each
    // back on full physics, released its cinematic control and detached it): cars the scene
    // drives (driver class 5) return to the vehicle factory.
    virtual void ReleaseCars(uint32_t key, NISSceneCar* cars, int count) { (void)key, (void)cars, (void)count; }
    // The scene's objects other than its cars, chosen or created for it at the start (at most
    // `capacity`); the number written. They are given back when the scene goes.
    virtual int SetUpObjects(uint32_t key, NISSceneObjectEntry* out, int capacity)
    {
        (void)key, (void)out, (void)capacity;
        return 0;
    }
    virtual void ReleaseObjects(uint32_t key, NISSceneObjectEntry* objects, int count)
    {
        (void)key, (void)objects, (void)count;
    }
    // A track of the scene's loaded animation data by key; null when it has none.
    virtual const NISTrack* FindSceneTrack(uint32_t sceneKey, uint32_t trackKey)
    {
        (void)sceneKey, (void)trackKey;
        return nullptr;
    }
    // The scene's event sequence; null when it has none.
    virtual NISEventSequence* GetSceneEventSequence(uint32_t key)
    {
        (void)key;
        return nullptr;
    }
    // The four camera and render settings a scene may change, read and written back.
    virtual void ReadSceneSettings(NISCameraSettings* out) { *out = NISCameraSettings{}; }
    virtual void WriteSceneSettings(const NISCameraSettings& settings) { (void)settings; }
};

// Ends the playing scene when one plays and reports that it may be ended.
inline void EndPlayingCinematic()
{
    INIS* scene = Seam<ICameras>::Get().PlayingScene();
    if (scene != nullptr && scene->MayEnd())
        scene->End();
}
