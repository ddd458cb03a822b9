#pragma once
// The in-game cut-scene (NIS): CAnimScene is one playing cut-scene, seen by the cinematic cameras
// as an ICEScene; CAnimPlayer owns the live scenes and finds them by a small id (1..65535, wrapping
// back to 1). A scene is placed at a spot in the world (its scene node), drives the cars the
// cut-scene activity lends it and the characters and props of its loaded data (entities).
#include "game/camera/public/ICEScene.h"
#include "game/camera/cutscene/CNISCarController.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/core/list/bList.h"
#include "game/core/math/bMatrix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpaceNode;
class WorldModel;
struct NISSceneEntity;

// A character or prop of a scene.
class IAnimEntity {
public:
    virtual ~IAnimEntity() = default;
    virtual bool Init(const NISSceneEntity& entry, SpaceNode* sceneNode, uint32_t collectionKey,
                      const bMatrix4& placement) = 0;
    virtual void Release() = 0;
    virtual SpaceNode* GetSpaceNode() = 0;
    virtual void SetTime(float t) { (void)t; }
    virtual void Advance(float dt) { (void)dt; }
    virtual void Notify(int context, uint32_t flags) { (void)context, (void)flags; }
    virtual void ResetAttachments(uint32_t key, int value, int flag) { (void)key, (void)value, (void)flag; }
    virtual WorldModel* GetModel() { return nullptr; }
    virtual int GetType() const { return 0; }
    // A character that plays the arrested driver.
    virtual bool IsPerpetrator() const { return false; }
};

// A static prop model placed in the scene (entry type 2; its four solid keys at offset 80).
class CPropAnimEntity final : public IAnimEntity {
public:
    static constexpr size_t kSolidKeysOffset = 80;
    ~CPropAnimEntity() override { Release(); }
    bool Init(const NISSceneEntity& entry, SpaceNode* sceneNode, uint32_t collectionKey,
              const bMatrix4& placement) override;
    void Release() override;
    SpaceNode* GetSpaceNode() override { return mNode; }
    WorldModel* GetModel() override { return mModel; }
    int GetType() const override { return 2; }

private:
    SpaceNode* mNode = nullptr;
    WorldModel* mModel = nullptr;
};

// An entity of the entry's type: 1 a character (none while 64 live), 2 a prop; other types: none.
std::unique_ptr<IAnimEntity> CreateAnimEntity(uint32_t type);

// What a scene needs of the game: where it plays, the cars lent to it and their animations, the
// cinematic system's release time and the animation's length. The defaults: the world origin, no
// cars, 0 s.
class CAnimSceneServices {
public:
    virtual ~CAnimSceneServices() = default;
    virtual bool GetPlacement(uint32_t nameKey, bMatrix4* out) { (void)nameKey, (void)out; return false; }
    virtual int LentCarCount() { return 0; }
    virtual NISCarVehicle* LentCar(int index) { (void)index; return nullptr; }
    virtual NISCarAnimation* CarAnimation(uint32_t nameKey, int carNumber) { (void)nameKey, (void)carNumber; return nullptr; }
    virtual float ReleaseTime(int kind, uint32_t nameKey, int takeIndex) { (void)kind, (void)nameKey, (void)takeIndex; return 0.0f; }
    virtual float AnimationLength(uint32_t nameKey) { (void)nameKey; return 0.0f; }
    // The cut-scene service's scene-end handling (Finish).
    virtual void SceneEnded(uint32_t nameKey) { (void)nameKey; }
    // The driver class of lent car `index` (0 the player's), and hiding or showing the "DRIVER"
    // part of its render connection when it has its render data.
    virtual int CarDriverClass(int index) { (void)index; return 0; }
    virtual void SetDriverHidden(int index, bool hide) { (void)index, (void)hide; }
    // A lent car the scene's animation drove this frame (after its step).
    virtual void CarDriven(uint32_t nameKey, const CNISCarController& car) { (void)nameKey, (void)car; }
    // The scene handed its cars back: their animations' instances may go.
    virtual void CarsReleased(uint32_t nameKey) { (void)nameKey; }
};

class CAnimScene final : public ICEScene, public bTNode<CAnimScene> {
public:
    enum PlayState { kStopped = 0, kPaused = 1, kPlaying = 2 };

    CAnimScene(int id, uint32_t nameKey, int takeIndex, CAnimSceneServices* services);
    ~CAnimScene() override;

    void Init();
    // Releases the entities and hands the cars back; true.
    bool Shutdown();
    void Update(float dt);
    bool IsFinished() const;
    void SeekToRelease() { SetTime(mReleaseTime); }
    // The scene's characters stand in for the drivers of the cars: a perpetrator for the player's
    // car (driver class 0), any other character for the other cars.
    void HideDrivers(bool hide);
    // The first entity whose model is of the solid named `name`; null when none.
    IAnimEntity* FindEntity(const char* name);
    // Takes an entity made outside the scene's data (it is released with the scene's own).
    void AdoptEntity(std::unique_ptr<IAnimEntity> entity) { mEntities.push_back(std::move(entity)); }
    // The car controller bound to the vehicle, marked released; its index, or -1.
    int ReleaseCar(NISCarVehicle* vehicle);
    int ReattachCar(NISCarVehicle* vehicle);
    // The index of the car controller bound to the vehicle, or -1.
    int FindCar(const NISCarVehicle* vehicle) const;
    // The engine-sound channels of the car controller bound to the vehicle (the cut-scene
    // service hands them to the car's audio); false when no controller drives it.
    bool GetCarAudioChannels(const NISCarVehicle* vehicle, float out[5]) const;
    void ClearStarted() { mStarted = false; }
    void SetStopped() { mState = kStopped; }

    // ---- ICEScene ----
    uint32_t GetSceneKey() const override { return mNameKey; }
    int GetTakeIndex() const override { return mTakeIndex; }
    void Finish() override;
    bool IsActive() const override { return mState != kStopped; }
    bool UsesSceneHeight() const override { return mAttributes.sceneHeight; }
    bool UsesSceneUpAxis() const override;
    float GetLength() const override { return mLength; }
    float GetTime() const override { return mElapsed; }
    void SetTime(float seconds) override;
    bool Pause() override;
    bool Play() override;
    bool IsPlaying() const override { return mState == kPlaying; }
    bool IsPaused() const override { return mState == kPaused; }
    bool IsCameraFrozen() const override { return false; }
    const bMatrix4* GetOrientation() const override { return &mOrientation; }
    const float* GetPosition() const override { return &mPlacement.v3.x; }

    int GetId() const { return mId; }
    int GetKind() const { return mAttributes.kind; }
    const std::string& GetName() const { return mName; }
    uint32_t CollectionKey() const { return mCollectionKey; }
    bool Started() const { return mStarted; }
    float ReleaseTime() const { return mReleaseTime; }
    int CarCount() const { return int(mCars.size()); }
    CNISCarController& Car(int i) { return mCars[size_t(i)]; }
    int EntityCount() const { return int(mEntities.size()); }
    IAnimEntity* Entity(int i) { return mEntities[size_t(i)].get(); }
    SpaceNode* SceneNode() const { return mSceneNode; }

private:
    // Both Pause and Play leave the stopped state the same way, once.
    void LeaveStopped();
    // Binds each character to the car whose driver it stands in for (once the cars are bound).
    void BindCharacters();

    int mId;
    uint32_t mNameKey;
    int mTakeIndex;
    CAnimSceneServices* mServices;
    std::string mName;
    uint32_t mCollectionKey = 0;
    NISAttributes mAttributes;
    int mState = kStopped;
    float mElapsed = 0.0f;
    float mAnimationTime = 0.0f;
    float mLength = 0.0f;
    float mReleaseTime = 0.0f;
    bool mFinished = false;
    bool mStarted = false;
    bMatrix4 mOrientation{};
    bMatrix4 mTranslation{};
    bMatrix4 mPlacement{};
    SpaceNode* mSceneNode = nullptr;
    std::vector<CNISCarController> mCars;
    std::vector<NISCarVehicle*> mCarVehicles;
    std::vector<std::unique_ptr<IAnimEntity>> mEntities;
};

class CAnimPlayer {
public:
    static CAnimPlayer& Get();
    // Null puts the default services back.
    void SetServices(CAnimSceneServices* services);

    // A new scene's id; 0 when the cut-scene name table does not hold the key.
    int CreateScene(uint32_t nameKey, int takeIndex);
    CAnimScene* FindScene(int id);
    void DestroyScene(int id);
    bool StopScene(int id, bool destroy);
    // Acts only on the current-scene pointer, which nothing sets.
    void StopCurrent();
    int LiveCount() const { return mLive; }
    int CreatedCount() const { return mCreated; }
    // The id the next scene gets.
    int PeekNextId() const { return mNextId; }
    void SetNextId(int id) { mNextId = id; }
    // Deletes every live scene (program exit, tests).
    void DestroyAll();
    // The scene the cut-scene activity plays (0: none); the cinematic cameras follow it.
    void SetActivityScene(int id) { mActivityScene = id; }
    int ActivitySceneId() const { return mActivityScene; }
    CAnimScene* ActivityScene() { return mActivityScene != 0 ? FindScene(mActivityScene) : nullptr; }
    // Scenes the activity played to their end.
    int FinishedCount() const { return mFinishedCount; }
    void NoteFinished() { ++mFinishedCount; }

private:
    int TakeId();

    bTList<CAnimScene> mScenes;
    CAnimScene* mCurrent = nullptr;
    CAnimSceneServices* mServices = nullptr;
    int mNextId = 1;
    int mLive = 0;
    int mCreated = 0;
    int mActivityScene = 0;
    int mFinishedCount = 0;
};
