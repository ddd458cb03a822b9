/*
 * Runs in-game cut-scenes: a scene places itself in the world, creates the characters and props of
 * its data, borrows cars from the game and advances them all on one clock. CAnimPlayer creates
 * scenes, keeps them in a list that owns them and finds them by id. A scene reaches the game only
 * through its CAnimSceneServices, which supplies placement, cars and animations and is told of
 * cars driven, scene end and cars returned. Constructor, Init, Update and Shutdown follow in that
 * order, and the cars must be bound before the characters that refer to them.
 */
#include "game/camera/cutscene/CAnimPlayer.h"

#include "game/camera/cutscene/CharacterAnimEntity.h"
#include "game/camera/cutscene/NISBundleLoader.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"

#include <cstring>

namespace {
// Stands in when no services are set, so a scene can call its services without a null check.
CAnimSceneServices gNoSceneServices;
}

// ---- props ----

bool CPropAnimEntity::Init(const NISSceneEntity& entry, SpaceNode* sceneNode, uint32_t, const bMatrix4&)
{
    // Lets a prop be initialised again without leaking its earlier node and model.
    Release();
    mNode = SpaceNode::Create(sceneNode);
    if (mNode == nullptr)
        return false;
    bMatrix4 quarter;
    bIdentityMatrix(&quarter);
    bRotateMatrixZAngle(&quarter, &quarter, 0x4000);
    mNode->SetLocalMatrix(quarter);
    // The keys stay zero when the payload is missing or shorter than 80 + 16 = 96 bytes; the model
    // is created all the same.
    uint32_t solids[4] = {};
    if (entry.payload != nullptr && entry.size >= kSolidKeysOffset + sizeof solids)
        std::memcpy(solids, entry.payload + kSolidKeysOffset, sizeof solids);
    mModel = new WorldModel(mNode, solids, 1, 0);
    return true;
}

// The model goes before the node it was built on. Clearing both pointers makes a second call
// harmless, which matters because the destructor calls this too.
void CPropAnimEntity::Release()
{
    delete mModel;
    mModel = nullptr;
    if (mNode != nullptr)
        mNode->Release();
    mNode = nullptr;
}

// Null means there is nothing to create, and CAnimScene::Init then skips the entry.
std::unique_ptr<IAnimEntity> CreateAnimEntity(uint32_t type)
{
    if (type == 2)
        return std::make_unique<CPropAnimEntity>();
    // A character past the 64 that may live is not made.
    if (type == 1)
        return CBasicCharacterAnimEntity::Create();
    return nullptr;
}

// ---- scene ----

CAnimScene::CAnimScene(int id, uint32_t nameKey, int takeIndex, CAnimSceneServices* services)
    : mId(id), mNameKey(nameKey), mTakeIndex(takeIndex), mServices(services)
{
    if (const char* name = NISCatalogue::Name(nameKey))
        mName = name;
    // The order matters: the key selects the attribute record, and the record's kind is needed for
    // the release time below. A failed read is not treated as an error.
    mCollectionKey = Attrib::StringToLowerCaseKey(mName.c_str());
    (void)CNISChooser::Get().Services().ReadAttributes(mCollectionKey, &mAttributes);
    mReleaseTime = mServices->ReleaseTime(mAttributes.kind, nameKey, takeIndex);
    bIdentityMatrix(&mOrientation);
    bIdentityMatrix(&mTranslation);
    bIdentityMatrix(&mPlacement);
}

// DestroyScene and DestroyAll shut the scene down before deleting it; the test keeps CarsReleased
// from being reported a second time.
CAnimScene::~CAnimScene()
{
    if (mSceneNode != nullptr || !mCars.empty() || !mEntities.empty())
        Shutdown();
}

void CAnimScene::Init()
{
    mLength = mServices->AnimationLength(mNameKey);
    bMatrix4 placement;
    // Copied only on success; otherwise the identity set by the constructor stays, which places
    // the scene at the world origin.
    if (mServices->GetPlacement(mNameKey, &placement))
        mPlacement = placement;
    mOrientation = mPlacement;
    // Splits the placement into a rotation without position and, below, a translation without
    // rotation.
    mOrientation.v3 = bVector4{0, 0, 0, 0};
    bIdentityMatrix(&mTranslation);
    mTranslation.v3 = mPlacement.v3;
    mSceneNode = SpaceNode::Create(nullptr);
    if (mSceneNode != nullptr) {
        mSceneNode->SetLocalMatrix(mPlacement);
        mSceneNode->MarkDirty();
    }
    // Entities are created before the cars, but characters get their cars only in BindCharacters,
    // once both lists are filled.
    if (CAnimSceneData* data = NISSceneData::Find(mNameKey)) {
        for (const NISSceneEntity& entry : data->entities) {
            std::unique_ptr<IAnimEntity> entity = CreateAnimEntity(entry.type);
            if (entity == nullptr)
                continue;
            if (entity->Init(entry, mSceneNode, mCollectionKey, mPlacement))
                mEntities.push_back(std::move(entity));
            else
                entity->Release();
        }
    }
    const int cars = mServices->LentCarCount();
    // Sized once before anything is bound, because characters keep pointers to these controllers;
    // growing the vector later would leave them dangling. A negative count is taken as 0.
    mCars.resize(size_t(cars > 0 ? cars : 0));
    mCarVehicles.assign(mCars.size(), nullptr);
    for (int i = 0; i < int(mCars.size()); ++i) {
        NISCarVehicle* vehicle = mServices->LentCar(i);
        mCarVehicles[size_t(i)] = vehicle;
        // Animations number the cars from 1, so car 0 uses animation 1.
        mCars[size_t(i)].Bind(i, vehicle, mServices->CarAnimation(mNameKey, i + 1), mPlacement, mReleaseTime);
        mCars[size_t(i)].fixedOffset = mAttributes.placementMode == 0;
    }
    // Every car starts out driven by the scene, whatever Bind left in the flag.
    for (CNISCarController& car : mCars)
        car.released = false;
    BindCharacters();
    mStarted = true;
}

void CAnimScene::BindCharacters()
{
    // The characters stand in for the cars' drivers as HideDrivers pairs them: a perpetrator for
    // the player's car (driver class 0), each other character for the next car of another class.
    std::vector<bool> taken(mCars.size(), false);
    // Each car takes at most one character. With driver classes 0, 1, 1 and the characters other,
    // perpetrator, other, the cars chosen are 1, 0 and 2. A character that finds no free matching
    // car stays unbound.
    for (auto& entity : mEntities) {
        auto* character = entity->GetType() == 1 ? dynamic_cast<CBasicCharacterAnimEntity*>(entity.get()) : nullptr;
        if (character == nullptr)
            continue;
        for (size_t i = 0; i < mCars.size(); ++i) {
            const bool playerCar = mServices->CarDriverClass(int(i)) == 0;
            if (taken[i] || !mCars[i].bound() || playerCar != character->IsPerpetrator())
                continue;
            taken[i] = true;
            character->BindCar(&mCars[i], character->SettingsTime());
            break;
        }
    }
}

// Works by class and not by pair: one non-perpetrator character is enough to affect the drivers of
// every car whose class is not 0. A scene without characters leaves all drivers as they are.
void CAnimScene::HideDrivers(bool hide)
{
    bool perpetrator = false, other = false;
    for (auto& entity : mEntities) {
        if (entity->GetType() != 1)
            continue;
        if (entity->IsPerpetrator())
            perpetrator = true;
        else
            other = true;
    }
    if (!perpetrator && !other)
        return;
    for (int i = 0; i < int(mCars.size()); ++i) {
        const int driverClass = mServices->CarDriverClass(i);
        if ((perpetrator && driverClass == 0) || (other && driverClass != 0))
            mServices->SetDriverHidden(i, hide);
    }
}

// Compares name hashes, passing over entities that have no model.
IAnimEntity* CAnimScene::FindEntity(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const uint32_t key = bStringHash(name);
    for (auto& entity : mEntities) {
        const WorldModel* model = entity->GetModel();
        if (model != nullptr && model->NameKey() == key)
            return entity.get();
    }
    return nullptr;
}

bool CAnimScene::Shutdown()
{
    // Must come before the entities are cleared, since HideDrivers looks at them to decide which
    // drivers to show again.
    HideDrivers(false);
    mStarted = false;
    for (auto& entity : mEntities)
        entity->Release();
    // Characters go before the car controllers they point to.
    mEntities.clear();
    // Every car goes back with its animation's velocity at the release time.
    for (CNISCarController& car : mCars)
        car.Release();
    mCars.clear();
    mCarVehicles.clear();
    // Reported only after every car was released, because the receiver may now drop the animations
    // the cars were using.
    mServices->CarsReleased(mNameKey);
    // The node goes last, as the entities were created beneath it.
    if (mSceneNode != nullptr)
        mSceneNode->Release();
    mSceneNode = nullptr;
    return true;
}

// For a scene marked neverEnds, Finish still sets the flag and reports the end, but Update goes on
// advancing.
bool CAnimScene::IsFinished() const
{
    if (mAttributes.neverEnds)
        return false;
    return mFinished;
}

bool CAnimScene::UsesSceneUpAxis() const
{
    const int k = mAttributes.kind;
    return k == 3 || k == 6 || k == 9 || k == 12;
}

void CAnimScene::Update(float dt)
{
    // A paused or finished scene still steps its cars, by zero time, while the clocks and the
    // entities stand still. kStopped alone does not hold the clock.
    if (mState == kPaused || IsFinished()) {
        for (CNISCarController& car : mCars)
            car.Advance(0.0f);
        return;
    }
    mElapsed += dt;
    mAnimationTime += dt;
    for (CNISCarController& car : mCars) {
        car.Advance(dt);
        // Reported after the step, so the receiver sees the car's new state; released and unbound
        // cars are left out.
        if (car.bound() && !car.released)
            mServices->CarDriven(mNameKey, car);
    }
    for (auto& entity : mEntities)
        entity->Advance(dt);
}

// Moves the clocks, cars and entities together so they stay in step. It does not clear mFinished,
// so a finished scene that is moved back remains held.
void CAnimScene::SetTime(float t)
{
    mElapsed = t;
    mAnimationTime = t;
    for (CNISCarController& car : mCars)
        car.SetTime(t);
    for (auto& entity : mEntities)
        entity->SetTime(t);
}

// The flag is set first, so a service that queries the scene during SceneEnded already finds it
// finished. Each call reports again.
void CAnimScene::Finish()
{
    mFinished = true;
    mServices->SceneEnded(mNameKey);
}

// Takes back cars released earlier, but only when coming from kStopped; resuming from a pause
// leaves released cars released.
void CAnimScene::LeaveStopped()
{
    if (mState != kStopped)
        return;
    for (CNISCarController& car : mCars)
        car.released = false;
    mStarted = true;
}

bool CAnimScene::Pause()
{
    // Has to run before mState changes, since it tests the old state.
    LeaveStopped();
    mState = kPaused;
    return true;
}

bool CAnimScene::Play()
{
    LeaveStopped();
    mState = kPlaying;
    return true;
}

// Only sets a flag: the controller keeps its slot and index, and ReattachCar can undo it.
// mCarVehicles runs parallel to mCars, so one index serves both.
int CAnimScene::ReleaseCar(NISCarVehicle* vehicle)
{
    for (size_t i = 0; i < mCars.size(); ++i) {
        if (mCarVehicles[i] == vehicle) {
            mCars[i].released = true;
            return int(i);
        }
    }
    return -1;
}

bool CAnimScene::GetCarAudioChannels(const NISCarVehicle* vehicle, float out[5]) const
{
    if (vehicle == nullptr)
        return false;
    for (size_t i = 0; i < mCars.size(); ++i)
        if (mCarVehicles[i] == vehicle)
            return mCars[i].GetAudioChannels(out);
    return false;
}

int CAnimScene::FindCar(const NISCarVehicle* vehicle) const
{
    // A lent car may be null and still hold a slot, so without this test a null vehicle would
    // match it.
    if (vehicle == nullptr)
        return -1;
    for (size_t i = 0; i < mCars.size(); ++i)
        if (mCarVehicles[i] == vehicle)
            return int(i);
    return -1;
}

int CAnimScene::ReattachCar(NISCarVehicle* vehicle)
{
    for (size_t i = 0; i < mCars.size(); ++i) {
        if (mCarVehicles[i] == vehicle) {
            mCars[i].released = false;
            return int(i);
        }
    }
    return -1;
}

// ---- player ----

CAnimPlayer& CAnimPlayer::Get()
{
    static CAnimPlayer player;
    return player;
}

void CAnimPlayer::SetServices(CAnimSceneServices* services) { mServices = services; }

// The counter starts at 1 and goes from 65535 back to 1, so it does not run into 0, which stands
// for no scene.
int CAnimPlayer::TakeId()
{
    const int id = mNextId;
    mNextId = mNextId >= 65535 ? 1 : mNextId + 1;
    return id;
}

// The list owns the scene from here on. It is fully initialised before FindScene can return it,
// but stays in kStopped until Play or Pause is called.
int CAnimPlayer::CreateScene(uint32_t nameKey, int takeIndex)
{
    if (!NISCatalogue::Contains(nameKey))
        return 0;
    CAnimScene* scene = new CAnimScene(TakeId(), nameKey, takeIndex, mServices != nullptr ? mServices : &gNoSceneServices);
    scene->Init();
    mScenes.AddTail(scene);
    ++mLive;
    ++mCreated;
    return scene->GetId();
}

CAnimScene* CAnimPlayer::FindScene(int id)
{
    // The list ends at its sentinel node, not at null.
    for (CAnimScene* s = mScenes.GetHead(); s != mScenes.EndNode(); s = s->GetNext())
        if (s->GetId() == id)
            return s;
    return nullptr;
}

void CAnimPlayer::DestroyScene(int id)
{
    CAnimScene* scene = FindScene(id);
    if (scene == nullptr || !scene->Shutdown())
        return;
    // The list links are part of the scene, so it must be unlinked before it is deleted.
    bTList<CAnimScene>::Remove(scene);
    delete scene;
    --mLive;
    // Forgets the activity scene, so that a later scene given the same id is not mistaken for it.
    if (mActivityScene == id)
        mActivityScene = 0;
}

// Without destroy the scene stays in the list and can be played again. False means only that the
// id was not found.
bool CAnimPlayer::StopScene(int id, bool destroy)
{
    CAnimScene* scene = FindScene(id);
    if (scene == nullptr)
        return false;
    // Asked before SetStopped, which would make IsActive false.
    if (scene->IsActive())
        scene->ClearStarted();
    scene->SetStopped();
    if (destroy)
        DestroyScene(id);
    return true;
}

// The scene is deleted by StopScene, so the pointer is cleared afterwards and must not be used in
// between.
void CAnimPlayer::StopCurrent()
{
    if (mCurrent != nullptr) {
        StopScene(mCurrent->GetId(), true);
        NISBundleLoader::Get().Release(0);
    }
    mCurrent = nullptr;
}

// RemoveHead unlinks each scene before it is deleted and returns null once the list is empty. The
// next id and the created and finished counts carry on.
void CAnimPlayer::DestroyAll()
{
    while (CAnimScene* s = mScenes.RemoveHead()) {
        s->Shutdown();
        delete s;
    }
    mLive = 0;
    mCurrent = nullptr;
    mActivityScene = 0;
}
