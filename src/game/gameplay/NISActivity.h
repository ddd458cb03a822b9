#pragma once
// The scripted-scene activity: one short in-game cinematic at a time, with optional movies before
// and after. It publishes itself as the scene the rest of the game asks about (the game state
// pauses the simulation and blocks input through it, the local player refuses the speed breaker
// while it lives), walks the scene through loading, the start movie, playback and the end movie,
// and puts the frame cap back when it goes. The animation, the scene's cars and its resources
// belong to the cinematic system, reached through the cameras seam (ICameras). Created by name ("NISActivity").
#include "game/camera/public/ICameras.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/gameplay/CNonAnimScene.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/SimActivity.h"
#include "game/input/ActionQueue.h"

#include <cstdint>
#include <memory>

class ISimable;
struct QueuedFile;

constexpr uint32_t kNISGameplayPort = 0x20D60DBF;

// The scene's notices to gameplay: loaded and started (header only), failed (with the scene key).
template <uint32_t Type>
struct MNISNotice : Pellian::Message {
    static constexpr uint32_t kType = Type;
    MNISNotice() : Pellian::Message{kType, 0, sizeof(MNISNotice), 0} {}
};
using MNISLoaded = MNISNotice<UCrc32::Constant("MNISLoaded")>;
using MNISStarted = MNISNotice<UCrc32::Constant("MNISStarted")>;
struct MNISFailed : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNISFailed");
    explicit MNISFailed(uint32_t sceneKey) : Pellian::Message{kType, 0, sizeof(MNISFailed), 0}, fSceneKey(sceneKey) {}
    uint32_t fSceneKey;
};
static_assert(sizeof(MNISLoaded) == 16 && sizeof(MNISFailed) == 20, "scene notice sizes");
constexpr uint32_t kMNotifyMovieFinished = UCrc32::Constant("MNotifyMovieFinished");
constexpr uint32_t kMNotifyHudLoaded = UCrc32::Constant("MNotifyHudLoaded");

// The scene's Release deletes it at once, while the activity's own Release hands it to the
// collector; the two operations share a name, so this layer gives the scene's its own overrider.
class NISSceneRelease : public INIS {
public:
    void Release() final { DeleteScene(); }

protected:
    virtual void DeleteScene() = 0;
};

class NISActivity : public Sim::Activity,
                    public NISSceneRelease,
                    public IVehicleCache,
                    public LoadingMonitor::IRequest {
public:
    enum State {
        kCreated = 0,
        kStarted = 1,
        kLoaded = 2,
        kStartMovie = 3,
        kAfterStartMovie = 4,
        kPlayingAnimated = 5,
        kPlaying = 6,
        kEndMovie = 7,
        kFinished = 10,
    };
    static constexpr int kTaskPhase = 2;
    static constexpr int kMaxSceneCars = 16;
    static constexpr int kMaxSceneObjects = 16;
    // The driver class of the cars the scene drives itself.
    static constexpr int kSceneDriverClass = 5;
    // The scene state each car the scene controls is given: its head lights, and its cop lights
    // as well on the police car types.
    static constexpr uint32_t kSceneCarState = 0x7;
    static constexpr uint32_t kScenePoliceCarState = 0xF000;
    static constexpr uint32_t kScenePoliceCarTypes[] = {2, 6, 8};
    // The flat count of a scene's event sequence stops here.
    static constexpr int kMaxEventSequenceEntries = 1 << 20;
    static constexpr int kMovieNameLength = 64;
    static constexpr float kPlayingMaxFramesPerTick = 15.0f;
    // The textures of the scene overlays, loaded the first time an animated scene is ready to begin.
    static constexpr const char* kOverlayTexturesFile = "GLOBAL\\NISOverlayTextures.BIN";
    // A real step this long (s) or longer is not taken as the playback step; the tick's step is.
    static constexpr float kLongestRealStep = 1.0f;
    // The data value that, while non-zero, keeps scenes without the always flag from running.
    static constexpr int32_t kScenesHeldOption = 3016;
    // Markers looked at when the nearest one is searched for.
    static constexpr int kMaxPlacementMarkers = 4096;
    static constexpr bMatrix4 kIdentity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    NISActivity();
    ~NISActivity() override;
    NISActivity(const NISActivity&) = delete;
    NISActivity& operator=(const NISActivity&) = delete;

    // INIS
    bool MayEnd() const override { return mState == kPlayingAnimated || mState == kPlaying; }
    void End() override;
    void SetPreMovie(const char* name) override { SetMovie(mStartMovie, name); }
    void SetPostMovie(const char* name) override { SetMovie(mEndMovie, name); }
    // Starts the scene `sceneName`. The scene is placed at the track marker whose name hash is
    // `placeKey`: the one nearest to the first player vehicle when `placeIndex` is negative, else
    // the marker of that index, turned by the marker's heading. A scene with no such marker (the
    // finish camera names none) stands where the first player's car is, turned to its heading,
    // rather than at the world's origin. A placement the cinematic database gives the scene
    // replaces either. A variant request above 0 is remembered.
    void Start(const char* sceneName, int32_t variantRequest, uint32_t placeKey, int32_t placeIndex) override;
    NISCarList* GetCarList() override { return nullptr; }
    void SetPixelation(int mode) override { (void)mode; }
    void ShowHud(bool show) override { (void)show; }
    // The scene's placement in the world (the identity until the scene is placed).
    void GetSceneMatrix(bMatrix4* out) const override { *out = mSceneMatrix; }
    bool IsCameraTakeRunning() const override { return false; }
    NISSceneObject* GetSceneObject() override { return nullptr; }
    bool IsSimulationAllowed() const override
    {
        return mState != kStarted && mState != kLoaded && mState != kAfterStartMovie;
    }
    bool IsPlayingMovie() const override { return mState == kStartMovie || mState == kEndMovie; }
    bool IsPlayerInputAllowed() const override { return mInputAllowed; }
    void SetPlayerInputAllowed(bool allowed) override { mInputAllowed = allowed; }
    void Update() override;
    bool IsPlaying() const override { return mState == kPlayingAnimated || mState == kPlaying; }
    bool IsFinished() const override { return mState == kFinished; }
    int GetActorCount() const override { return mCarCount + 3; }
    const char* GetActorName(int index) const override;

    // The actor's car: 0 the first car driven by the player's class, 1 the first empty entry or
    // other driver, 2 the first entry, 3 and on the cars in table order; null when there is none.
    ISimable* GetActorCar(int index) const;

    int GetState() const { return mState; }
    int GetStartedLevel() const { return mStartedLevel; }
    uint32_t GetSceneKey() const override { return mSceneKey; }
    const char* GetStartMovie() const override { return mStartMovie; }
    const char* GetEndMovie() const override { return mEndMovie; }
    const NISSceneRecord* GetSceneData() const override { return mSceneKey != 0 ? &mRecord : nullptr; }
    float GetPlayRate() const override { return mPlayRate; }
    int GetKind() const override { return mRecord.kind; }
    const NISSceneCar* GetCarTable() const override { return mCars; }
    int GetSceneDrivenCarCount() const override;
    int GetPlayerCarSlot() const override;
    // The scene's tracks are found once its data has loaded (past state 1).
    const NISTrack* FindTrack(uint32_t key) const override;
    int GetObjectCount() const override { return mObjectCount; }
    ISimable* GetObject(int index) const override
    {
        return index >= 0 && index < mObjectCount ? mObjects[index].object : nullptr;
    }
    uint32_t GetObjectKey(int index) const override
    {
        return index >= 0 && index < mObjectCount ? mObjects[index].key : 0;
    }
    void RestartEventSequence() override;
    void SetEventSequenceValue(int32_t value) override;
    int GetEventSequenceEntryCount() const override;
    const NISEventEntry* GetEventSequenceEntry(int index) const override;
    // The freeze state a playing take's freeze channel writes (frame 0, not frozen, until then).
    NISFreezeState* GetFreezeTarget() override { return &mFreeze; }
    // The heading the scene was placed with: its marker's, or that of the cinematic database's
    // placement (0 while the scene is not placed).
    uint16_t GetSceneHeading() const override { return mSceneHeading; }
    // The camera and render settings taken when the activity was made.
    const NISCameraSettings& GetSavedCameraSettings() const { return mSavedCameraSettings; }
    int32_t GetTaskHandle() const { return mTask; }
    void SetHold() override { mHold = true; }
    void ClearHold() override { mHold = false; }
    bool IsHeld() const { return mHold; }
    void SetSkipValue(int32_t value) override { mSkipValue = value; }
    int32_t GetSkipValue() const override { return mSkipValue; }
    void AddTimeOffset(float seconds) override { mTimeOffset += seconds; }
    float GetTimeOffset() const { return mTimeOffset; }
    bool IsKindFour() const override { return mRecord.kind == 4; }
    // The mode the scene's spotlight event last gave the renderer's scene spotlight (1 on, 2 off,
    // any other value automatic); 0 until one came.
    int GetSpotlightMode() const override;
    // Asked of the scene's animation while the scene plays and the car is one of the scene's.
    bool GetCarAudioChannels(ISimable* car, float out[5]) const override;
    bool HasFailed() const override { return mFailed; }
    int GetCarCount() const override { return mCarCount; }
    ISimable* GetCar(int index) const override
    {
        return index >= 0 && index < mCarCount ? mCars[index].car : nullptr;
    }
    int FindCarByKey(uint32_t key) const override;
    bool SetActorMatrix(int index, const bMatrix4& matrix, bool apply) override;
    bool GetActorPosition(int index, bVector3* out) const override;
    // Asks the animation instance, which lives from the begin of an animated scene until it goes.
    bool IsAnimating(int32_t from, int32_t to) const override;
    // The played time of a scene without animation.
    float GetSceneTime() const { return mNonAnimScene != nullptr ? mNonAnimScene->GetTime() : 0.0f; }
    // The scene played without animation (from the start of such a scene until the activity goes).
    ICEScene* GetCurrentScene() override { return mNonAnimScene.get(); }
    // The variant chosen at the start: the scene's fixed variant, else 0.
    int GetVariant() const { return mVariant; }
    bool IsVariantRequested() const { return mVariantRequested; }

    // ITaskable: playback advances in real time in states 5 and 6; every tick the player's controls
    // are taken from the first local player's port and dropped unread.
    bool OnTask(int32_t task, float dt) override;

    // IVehicleCache: the scene's cars stay with the scene. (Its name is the one below, which
    // answers both interfaces.)
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;

    const ActionQueue& InputQueue() const { return mInput; }

    // LoadingMonitor::IRequest: the loading screen stays up while the scene loads (states 1, 2, 4
    // and 5): the scene's own screen, the movie screen while a start movie waits in states 1 and
    // 2, and with a movie played after loading only in state 4.
    static constexpr uint32_t kMovieLoadingScreen = 0x8E6342C8u;
    uint32_t IsLoading() override;
    const char* GetName() const override { return "NISActivity"; }

private:
    static void SetMovie(char* out, const char* name);
    bool MayRun() const;
    // A car of the scene's table as the scene takes it (simplified physics, the scene state) and
    // as it gives it back (full physics, its cinematic control released).
    static void TakeSceneCar(ISimable* car);
    static void GiveBackSceneCar(ISimable* car);
    void TryToBegin();
    void StartPlayback();
    // Tells the game status, posts the start movie and waits for it (state 3).
    void PlayStartMovie();
    void Fail();
    void HandleMovieFinished(const Pellian::Message& message);
    void HandleHudLoaded(const Pellian::Message& message) { (void)message; }
    void DropPlayerInput();
    // Asks for the overlay textures file on first need (again while no request could be made);
    // true once it has loaded.
    bool OverlayTexturesLoaded();
    // INIS::Release.
    void DeleteScene() override { delete this; }
    // The scene's event sequence, once a scene was found; null without one.
    NISEventSequence* EventSequence() const;
    // Places the scene at the named marker (see Start); the identity when no such marker exists.
    void PlaceScene(uint32_t markerKey, int32_t markerIndex);
    // The actor's car when the scene's animation places it (more than one animation channel).
    ISimable* PlacedActorCar(int index) const;

    int mState = kCreated;
    int mStartedLevel = 0;
    uint32_t mSceneKey = 0;
    NISSceneRecord mRecord;
    char mStartMovie[kMovieNameLength + 1] = {};
    char mEndMovie[kMovieNameLength + 1] = {};
    NISSceneCar mCars[kMaxSceneCars];
    int mCarCount = 0;
    NISSceneObjectEntry mObjects[kMaxSceneObjects];
    int mObjectCount = 0;
    bool mDataLoaded = false; // the scene's data loaded (state 1 passed)
    float mPlayRate = 1.0f;
    bool mInputAllowed = true;
    bool mHold = false;
    bool mVariantRequested = false;
    int32_t mPlaceIndex = 0;
    int32_t mSkipValue = 0;
    int mVariant = 0;
    std::unique_ptr<CNonAnimScene> mNonAnimScene;
    QueuedFile* mOverlayTextures = nullptr;
    bMatrix4 mSceneMatrix = kIdentity;
    uint16_t mSceneHeading = 0;
    NISFreezeState mFreeze;
    float mTimeOffset = 0.0f;
    uint32_t mLastAdvance = 0; // ticker value of the last playback advance
    uint32_t mLastAdvanceFrame = 0; // frame counter at the last playback advance
    bool mFailed = false;
    bool mAnimationCreated = false; // the animation instance exists
    int32_t mTask = 0;
    uint32_t mMovieFinishedHandler = 0;
    uint32_t mHudLoadedHandler = 0;
    float mSavedMaxFramesPerTick = 0.0f;
    NISCameraSettings mSavedCameraSettings;
    mutable char mActorName[16] = {};
    // Holds the player's controls while the scene plays, so they never reach the game.
    ActionQueue mInput;
};
