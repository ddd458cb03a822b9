/*
 * Runs one scripted scene as a state machine. Start looks the scene up, places it, takes its cars
 * and asks for its data; Update then polls the loading and goes on to the start movie or to
 * playback. During playback OnTask advances the scene until it ends, and End leads to the end
 * movie or straight to the finished state. Movies are waited for by message, so
 * HandleMovieFinished moves the state on from there. mStartedLevel records how far the scene got,
 * and the destructor undoes just the stages that were reached.
 */
#include "game/gameplay/NISActivity.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bAngle.h"
#include "game/core/debug/bTicker.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/catalogue/MusicMovieEvents.h"
#include "game/engine/events/catalogue/ScenePresentationEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"
#include "game/speech/public/ISpeech.h"
#include "game/vehicle/public/INISCarControl.h"

#include <cstdio>
#include <cstring>

namespace {

// The factory gives null when the base class refuses a new activity, so a caller that creates by
// name has to expect no scene.
const Sim::ActivityFactory::Prototype gNISActivity("NISActivity", [](Sim::Param) -> Sim::IActivity* {
    if (!Sim::Activity::CanCreate())
        return nullptr;
    return new NISActivity;
});

template <class M>
void SendToGameplay(M message)
{
    Pellian::PortMessage::Post(&message, kNISGameplayPort);
}

} // namespace

NISActivity::NISActivity() : Sim::Activity(2), IVehicleCache(AsObject())
{
    mInput.SetEnabled(true);
    mMovieFinishedHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &NISActivity::HandleMovieFinished, kMNotifyMovieFinished, 0, true),
        kNISGameplayPort);
    mHudLoadedHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &NISActivity::HandleHudLoaded, kMNotifyHudLoaded, 0, true),
        kNISGameplayPort);
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    // The frame cap and the camera side's settings go back to these values when the scene goes.
    mSavedMaxFramesPerTick = MaxFramesPerTick;
    Seam<ICameras>::Get().ReadSceneSettings(&mSavedCameraSettings);
    INIS::Publish(this);
    // The allocation log marks where a scene's memory begins and ends.
    FlowHooks::EngineCore::Get().LogLabel("NIS_BEGIN");
}

// Teardown follows mStartedLevel: 0 restores only the settings, handlers and task, 1 also returns
// the resources, cars and objects, and 2 also undoes what StartPlayback switched on. The order for
// cars matters: each gets its full physics back while still attached, is then detached, and only
// then is the table handed to ReleaseCars.
NISActivity::~NISActivity()
{
    MaxFramesPerTick = mSavedMaxFramesPerTick;
    Seam<ICameras>::Get().WriteSceneSettings(mSavedCameraSettings);
    Pellian::Handler::Unregister(&mMovieFinishedHandler);
    Pellian::Handler::Unregister(&mHudLoadedHandler);
    RemoveTask(mTask);
    // The scene's resources and cars go back to the cinematic system once they were loaded.
    if (mStartedLevel >= 1) {
        ICameras& cinematics = Seam<ICameras>::Get();
        cinematics.ReleaseCurrentScene();
        cinematics.ReleaseSceneAudio(mSceneKey);
        cinematics.UnloadSceneStream(mSceneKey);
        mNonAnimScene.reset();
        if (mOverlayTextures != nullptr) {
            // Waits for a read still in flight, then unloads the file and frees its record.
            FlowHooks::EngineCore::Get().WaitForQueuedFile(mOverlayTextures);
            mOverlayTextures = nullptr;
        }
        for (int i = 0; i < mCarCount; ++i)
            if (mCars[i].car != nullptr)
                GiveBackSceneCar(mCars[i].car);
    }
    for (int i = 0; i < mCarCount; ++i)
        if (mCars[i].car != nullptr)
            Detach(mCars[i].car);
    // The cars the scene drives itself go back to the vehicle factory once detached.
    if (mStartedLevel >= 1) {
        ICameras& cinematics = Seam<ICameras>::Get();
        cinematics.ReleaseCars(mSceneKey, mCars, mCarCount);
        cinematics.ReleaseObjects(mSceneKey, mObjects, mObjectCount);
    }
    // The counts are cleared only now because the loops and release calls above still need them.
    // From here CanReleaseVehicle finds no car of the scene and no longer holds any vehicle back.
    mObjectCount = 0;
    mCarCount = 0;
    // The HUD hiding and the overlay are switched on only in StartPlayback, so a scene that failed
    // while loading must not take away a hiding entry it never added.
    if (mStartedLevel >= 2) {
        Seam<ICameras>::Get().ResetCinematicGlobals();
        if (mRecord.hidesHud)
            Seam<IHudSystem>::Get().RemoveHudHidingScene();
        EventSys::Post<ENISOverlayOff>(0);
    }
    // Another scene may have published itself since, as the constructor does so at once; its entry
    // must stay.
    if (INIS::Published() == this)
        INIS::Publish(nullptr);
    FlowHooks::EngineCore::Get().LogLabel("NIS_END");
}

// Cars without a vehicle interface are left as they are. A police type gets two calls: type 6, for
// example, is first given 0x7 like every scene car and then 0xF000.
void NISActivity::TakeSceneCar(ISimable* car)
{
    IVehicle* vehicle = FindSibling<IVehicle>(car);
    if (vehicle == nullptr)
        return;
    // The scene drives its cars on simplified physics: the full model's tyres, suspension and
    // contacts would fight the animation that places them.
    vehicle->SetSimplePhysics(true);
    vehicle->SetSceneState(kSceneCarState);
    const uint32_t type = vehicle->GetCarType();
    for (const uint32_t police : kScenePoliceCarTypes)
        if (type == police)
            vehicle->SetSceneState(kScenePoliceCarState);
}

// The two lookups are independent, so a car that lacks one of the interfaces still has the other
// part undone.
void NISActivity::GiveBackSceneCar(ISimable* car)
{
    // Back on full physics first: the chassis that drives the car again is the one released below.
    if (IVehicle* vehicle = FindSibling<IVehicle>(car))
        vehicle->SetSimplePhysics(false);
    // Whatever the scene left on the car's cinematic control (an added wheel speed, locked
    // wheels) no longer holds it.
    if (INISCarControl* control = FindSibling<INISCarControl>(car)) {
        control->SetDriveSpeed(0.0f);
        control->SetWheelLocks(false, false);
    }
}

// An empty buffer means "no movie" to the whole state machine, so a null name or the exact
// lower-case text "null" clears an earlier choice. Longer names are cut to 64 characters, and the
// buffer has one more for the terminator.
void NISActivity::SetMovie(char* out, const char* name)
{
    out[0] = '\0';
    if (name == nullptr || std::strcmp(name, "null") == 0)
        return;
    std::snprintf(out, kMovieNameLength + 1, "%s", name);
}

// The order of the tests sets their priority: a disabled scene never runs, while the always flag
// lets an enabled one run online, with several players, or while the option holds scenes back.
bool NISActivity::MayRun() const
{
    if (!mRecord.enabled)
        return false;
    if (mRecord.always)
        return true;
    if (Seam<IOnline>::Get().IsGameActive() || Sim::CountPlayers() > 1)
        return false;
    return DataInt(kScenesHeldOption, 0) == 0;
}

// Leaves by one of three ways: a missing or unknown scene goes through Fail, one that may not run
// finishes quietly with no failure notice, and the rest have their resources requested. In the
// first two cases mStartedLevel is not raised, so the destructor has nothing of the scene to
// return.
void NISActivity::Start(const char* sceneName, int32_t variantRequest, uint32_t placeKey, int32_t placeIndex)
{
    ICameras& cinematics = Seam<ICameras>::Get();
    if (sceneName == nullptr) {
        Fail();
        return;
    }
    // The key is made from the lower-case name, so names that differ only in case find the same
    // scene.
    const uint32_t key = Attrib::StringToLowerCaseKey(sceneName);
    NISSceneRecord record;
    // The lookup fills a local record, and the members change only on success. A first start with
    // an unknown name therefore reports failure with scene key 0.
    if (!cinematics.FindScene(key, &record)) {
        Fail();
        return;
    }
    mSceneKey = key;
    mRecord = record;
    // MayRun reads mRecord, so the record has to be stored before this test.
    if (!MayRun()) {
        mState = kFinished;
        return;
    }
    mPlaceIndex = placeIndex;
    PlaceScene(placeKey, placeIndex);
    mCarCount = cinematics.SetUpCars(key, mCars, kMaxSceneCars);
    // A count outside the table is treated as no cars at all. Every later loop over mCars trusts
    // mCarCount, so it must stay between 0 and kMaxSceneCars.
    if (mCarCount < 0 || mCarCount > kMaxSceneCars)
        mCarCount = 0;
    for (int i = 0; i < mCarCount; ++i) {
        if (mCars[i].car == nullptr)
            continue;
        TakeSceneCar(mCars[i].car);
        // The destructor detaches these same entries, so each attached car must stay in the table
        // until then.
        Attach(mCars[i].car);
    }
    mObjectCount = cinematics.SetUpObjects(key, mObjects, kMaxSceneObjects);
    if (mObjectCount < 0 || mObjectCount > kMaxSceneObjects)
        mObjectCount = 0;
    // A scene never plays in slow motion.
    if (IPlayer* first = FirstLocalPlayer(); first != nullptr && first->IsSpeedBreakerOn())
        first->ToggleSpeedBreaker();
    // The vehicle caches get ready for an animated scene.
    if (mRecord.animated) {
        MFlushVehicles prepare(mRecord.kind == 3 ? MFlushVehicles::kPrepareForSceneOfKind3
                                                 : MFlushVehicles::kPrepareForScene);
        Pellian::PortMessage::SendNow(&prepare, Pellian::HashedName("VehicleCache").key);
    }
    mVariantRequested = variantRequest > 0;
    // A negative variant in the record means that none is fixed, and 0 is used.
    mVariant = mRecord.variant >= 0 ? mRecord.variant : 0;
    mInputAllowed = false;
    cinematics.ResetSceneAnimation();
    cinematics.LoadSceneStream(key);
    // A placement from the cinematic database overrides what PlaceScene worked out above. Matrix
    // and heading are replaced together so that they keep describing the same pose. The x
    // component is passed first, the reverse of the argument order of std::atan2.
    if (bMatrix4 placement; cinematics.GetScenePlacement(key, &placement)) {
        mSceneMatrix = placement;
        // The heading of the placement's forward axis about the world's up axis.
        mSceneHeading = bATan2(placement.v0.x, placement.v0.y);
    }
    mState = kStarted;
    cinematics.SetUpCarsForPlayback(key, mCars, mCarCount, Seam<IOnline>::Get().IsGameActive());
    // The scene without animation is built from the variant and the matrix, so both must have
    // their final values by now.
    if (!mRecord.animated)
        mNonAnimScene = std::make_unique<CNonAnimScene>(key, mVariant, mSceneMatrix);
    if (mRecord.kind == 8)
        cinematics.StartCarAnimationReplay();
    cinematics.CreateSceneAudio(key, mVariant);
    // Must come before Update: if nothing is left to load, that call can run through to
    // StartPlayback, which sets level 2, and a later assignment would lower it again and skip part
    // of the teardown.
    mStartedLevel = 1;
    Update();
}

// A failed scene also counts as finished, so Update and OnTask leave it alone. Resources already
// requested stay until the destructor returns them.
void NISActivity::Fail()
{
    mState = kFinished;
    mFailed = true;
    SendToGameplay(MNISFailed(mSceneKey));
}

// A polling step: while something still loads it returns without changing the state, and the next
// call tries again. During movies and playback it does nothing, as those states are moved on by
// HandleMovieFinished and OnTask.
void NISActivity::Update()
{
    ICameras& cinematics = Seam<ICameras>::Get();
    switch (mState) {
    case kStarted:
        if (cinematics.IsStreamerLoading())
            return;
        if (mRecord.animated && !cinematics.LoadAnimationData(mSceneKey)) {
            Fail();
            return;
        }
        // From here FindTrack answers; before this it returns null.
        mDataLoaded = true;
        // Without movieAfterLoad the movie plays as soon as the stream is in, and the readiness of
        // the animation is checked after it. With the flag the movie waits until TryToBegin finds
        // everything ready.
        if (mStartMovie[0] != '\0' && !mRecord.movieAfterLoad) {
            PlayStartMovie();
            return;
        }
        mState = kLoaded;
        TryToBegin();
        return;
    case kLoaded:
    case kAfterStartMovie:
        TryToBegin();
        return;
    default:
        return;
    }
}

// Separates "not yet" from "never": textures or an animation that are not ready leave the state
// alone for another try, while an absent animation fails the scene. A scene without animation
// skips these checks.
void NISActivity::TryToBegin()
{
    ICameras& cinematics = Seam<ICameras>::Get();
    if (mRecord.animated) {
        if (!cinematics.IsAnimationPresent(mSceneKey)) {
            Fail();
            return;
        }
        if (!OverlayTexturesLoaded() || !cinematics.IsReadyToBegin(mSceneKey))
            return;
        mAnimationCreated = true; // the animation instance is made as the scene begins
    }
    // A name is still set here when movieAfterLoad postponed the movie. Once that movie is over
    // the name is empty, and the next pass goes on to playback.
    if (mStartMovie[0] != '\0') {
        PlayStartMovie();
        return;
    }
    mState = mRecord.animated ? kPlayingAnimated : kPlaying;
    StartPlayback();
}

bool NISActivity::OverlayTexturesLoaded()
{
    FlowHooks::IEngineCore& core = FlowHooks::EngineCore::Get();
    if (mOverlayTextures == nullptr)
        mOverlayTextures = core.AddQueuedFile(kOverlayTexturesFile, 3, 0, "ResourcesGlobal", nullptr, nullptr);
    return mOverlayTextures != nullptr && core.IsResourceFileLoaded(mOverlayTextures);
}

void NISActivity::PlayStartMovie()
{
    if (IGameStatus* status = Seam<IGameplay>::Get().GameStatus())
        status->NotifySceneMovieStarting();
    EventSys::Post<EPlayRaceMovie>(0, static_cast<const char*>(mStartMovie));
    // Update ignores this state, so the scene now waits for the movie-finished message.
    mState = kStartMovie;
}

void NISActivity::StartPlayback()
{
    // Raised before anything is switched on, so the destructor knows that the HUD hiding, the
    // overlay and the cinematic globals need undoing.
    mStartedLevel = 2;
    SendToGameplay(MNISLoaded());
    // A negative value means that no car is handed to the AI.
    if (mRecord.becomeAI >= 0)
        EventSys::Post<EBecomeAiCar>(0, static_cast<uint32_t>(mRecord.becomeAI));
    if (mRecord.hidesHud)
        Seam<IHudSystem>::Get().AddHudHidingScene();
    // One frame may last up to 15 frame periods while the scene plays.
    MaxFramesPerTick = kPlayingMaxFramesPerTick;
    // The overlay name is passed on as a C string, so the last byte is forced to zero in case the
    // record fills the whole array.
    mRecord.overlay[sizeof mRecord.overlay - 1] = '\0';
    EventSys::Post<ENISOverlayOn>(0, static_cast<const char*>(mRecord.overlay));
    mPlayRate = Seam<ICameras>::Get().GetCameraTimeFactor();
    Seam<ISpeech>::Get().StartSceneSpeech(mSceneKey, Sim::GetTime());
    if (mNonAnimScene != nullptr)
        mNonAnimScene->SetTime(0.0f);
    // Both time marks start here, so the first step in OnTask covers only the time since playback
    // began and not the loading or the movie before it.
    mLastAdvance = bGetTicker();
    mLastAdvanceFrame = FrameCounter();
    if (mRecord.animated)
        Seam<ICameras>::Get().PlayAnimation(mSceneKey);
    SendToGameplay(MNISStarted());
    // Online, the race clock is brought back in step with the peers and the local car's state is
    // recorded at once, so the time the scene took does not show as a jump.
    IOnline& online = Seam<IOnline>::Get();
    if (online.IsGameActive() && online.IsClockSynced()) {
        online.ResyncRaceClock();
        if (IOnlinePlayer* local = FindSibling<IOnlinePlayer>(FirstLocalPlayer()))
            local->SampleNow();
    }
}

// Reached from OnTask when playback runs out, or from outside to cut the scene short. It does not
// test the state itself; MayEnd tells a caller whether playback is running.
void NISActivity::End()
{
    if (mEndMovie[0] != '\0') {
        EventSys::Post<EPlayRaceMovie>(0, static_cast<const char*>(mEndMovie));
        mState = kEndMovie;
        return;
    }
    mState = kFinished;
}

bool NISActivity::OnTask(int32_t task, float dt)
{
    if (task != mTask)
        return false;
    // Comes before the state test, so the player's controls are also dropped during loading and
    // movies.
    DropPlayerInput();
    if (mState != kPlayingAnimated && mState != kPlaying)
        return true;
    ICameras& cinematics = Seam<ICameras>::Get();
    // The scene plays in real time, whatever the simulation's time scale: the step is the real time
    // since the last advance (when below 1 s) times the camera's time factor.
    // With a fixed frame time (a reproducible run) a frame lasts that time whatever the wall clock
    // measured, so the scene ends on the same frame every run.
    const uint32_t now = bGetTicker();
    const uint32_t frame = FrameCounter();
    const float fixedMs = GetMainLoopFixedFrameMs();
    // Example: with a fixed frame of 20 ms and two frames since the last advance, the step is 2 *
    // 20 / 1000 = 0.04 s.
    const float real = fixedMs > 0.0f ? float(frame - mLastAdvanceFrame) * fixedMs / 1000.0f
                                      : bGetTickerDifference(mLastAdvance, now) / 1000.0f;
    // The marks move on even when the measured time is rejected below, so a long pause is not
    // counted again on the next tick.
    mLastAdvance = now;
    mLastAdvanceFrame = frame;
    // With a camera factor of 0.5, a measured 0.04 s becomes a step of 0.02 s. After a 3 s stall
    // the measurement is out of range, so the tick's own dt is scaled instead.
    const float step = (real >= 0.0f && real < kLongestRealStep ? real : dt) * cinematics.GetCameraTimeFactor();
    bool ended;
    if (mRecord.animated) {
        ended = cinematics.AdvanceAnimation(step);
    } else {
        // A missing scene object counts as ended, so the activity cannot stay in playback for
        // ever.
        ended = mNonAnimScene == nullptr || mNonAnimScene->Advance(step);
    }
    if (ended) {
        End();
        return true;
    }
    // The change of state does not stop the animation, since the branch above goes by
    // mRecord.animated. What changes is IsLoading, which asks for no screen once the state is
    // kPlaying.
    if (mState == kPlayingAnimated && cinematics.HasCameraHandedOver())
        mState = kPlaying;
    return true;
}

// The port is compared on each call because the first local player's controller can change; the
// queue is then emptied without looking at the actions.
void NISActivity::DropPlayerInput()
{
    if (IPlayer* player = FirstLocalPlayer())
        if (player->GetControllerPort() != mInput.Port())
            mInput.SetPort(player->GetControllerPort());
    if (!mInput.IsEnabled())
        mInput.SetEnabled(true);
    while (!mInput.IsEmpty())
        mInput.PopAction();
}

uint32_t NISActivity::IsLoading()
{
    switch (mState) {
    case kStarted:
    case kLoaded:
        if (mRecord.movieAfterLoad)
            return 0;
        return mStartMovie[0] != '\0' ? kMovieLoadingScreen : mRecord.loadingScreen;
    case kAfterStartMovie: return mRecord.loadingScreen;
    // An animated scene keeps its loading screen until the camera has handed over and OnTask moves
    // to kPlaying, which falls under the default of 0.
    case kPlayingAnimated: return mRecord.movieAfterLoad ? 0 : mRecord.loadingScreen;
    default: return 0;
    }
}

// The vehicle arrives through another interface than the one in the table, so the objects are
// compared by identity rather than by pointer value. 0 keeps the vehicle, 1 lets it go.
int NISActivity::CanReleaseVehicle(const UCOM::IUnknown* vehicle)
{
    for (int i = 0; i < mCarCount; ++i)
        if (mCars[i].car != nullptr && Sim::SameObject(mCars[i].car, vehicle))
            return 0;
    return 1;
}

void NISActivity::HandleMovieFinished(const Pellian::Message& message)
{
    (void)message;
    if (mState == kStartMovie) {
        // Clearing the name is what lets TryToBegin go on to playback; if it stayed set, the same
        // movie would start again.
        mStartMovie[0] = '\0';
        mState = kAfterStartMovie;
        return;
    }
    mState = kFinished;
}

const char* NISActivity::GetActorName(int index) const
{
    switch (index) {
    case 0: return "PLAYER";
    case 1: return "RIVAL";
    case 2: return "POLE";
    default: break;
    }
    if (index < 0)
        return "";
    // Actor 3 is table slot 0 and is named "CAR1", actor 4 is "CAR2". The text lives in one shared
    // buffer, so a returned name holds only until the next call for a numbered car.
    std::snprintf(mActorName, sizeof mActorName, "CAR%d", index - 2);
    return mActorName;
}

// Returns an actor index and not a table slot: a match in slot 0 gives 3, which GetActorCar turns
// back into slot 0. With no match it returns -1.
int NISActivity::FindCarByKey(uint32_t key) const
{
    for (int i = 0; i < mCarCount; ++i)
        if (mCars[i].car != nullptr && mCars[i].car->GetWorldID() == key)
            return i + 3;
    return -1;
}

ISimable* NISActivity::PlacedActorCar(int index) const
{
    ISimable* car = GetActorCar(index);
    // A car with one channel or none is refused just like a missing car, so SetActorMatrix and
    // GetActorPosition return false for it.
    if (car == nullptr || Seam<ICameras>::Get().GetSceneCarChannelCount(mSceneKey, car) <= 1)
        return nullptr;
    return car;
}

bool NISActivity::SetActorMatrix(int index, const bMatrix4& matrix, bool apply)
{
    ISimable* car = PlacedActorCar(index);
    if (car == nullptr)
        return false;
    Seam<ICameras>::Get().SetSceneCarMatrix(mSceneKey, car, matrix, apply);
    return true;
}

bool NISActivity::GetActorPosition(int index, bVector3* out) const
{
    ISimable* car = PlacedActorCar(index);
    if (car == nullptr || out == nullptr)
        return false;
    *out = Seam<ICameras>::Get().GetSceneCarPosition(mSceneKey, car);
    return true;
}

bool NISActivity::IsAnimating(int32_t from, int32_t to) const
{
    return mAnimationCreated && Seam<ICameras>::Get().IsSceneAnimating(mSceneKey, from, to);
}

int NISActivity::GetSpotlightMode() const
{
    float value = 0.0f;
    int32_t mode = 0;
    return Seam<IRenderWorld>::Get().GetSceneSpotLight(&value, &mode) ? int(mode) : 0;
}

bool NISActivity::GetCarAudioChannels(ISimable* car, float out[5]) const
{
    if (car == nullptr || out == nullptr || !IsPlaying() || !mAnimationCreated)
        return false;
    for (int i = 0; i < mCarCount; ++i)
        if (mCars[i].car == car)
            return Seam<ICameras>::Get().GetSceneCarAudioChannels(mSceneKey, car, out);
    return false;
}

ISimable* NISActivity::GetActorCar(int index) const
{
    switch (index) {
    case 0:
        for (int i = 0; i < mCarCount; ++i)
            if (mCars[i].car != nullptr && mCars[i].driverClass == 0)
                return mCars[i].car;
        return nullptr;
    case 1:
        // An empty entry also ends the search: with the entries player, empty, other driver the
        // result is null, not the third car.
        for (int i = 0; i < mCarCount; ++i)
            if (mCars[i].car == nullptr || mCars[i].driverClass != 0)
                return mCars[i].car;
        return nullptr;
    case 2: return mCarCount > 0 ? mCars[0].car : nullptr;
    default: break;
    }
    // Actors 0 to 2 are roles and the table starts at 3, so index 5 is slot 2. A negative index
    // gives a negative slot and falls out as null.
    const int slot = index - 3;
    return slot >= 0 && slot < mCarCount ? mCars[slot].car : nullptr;
}

namespace {

// The first player car's place (world axes) and heading about the world's up axis; false without
// a player car.
bool PlaceAtPlayerCar(IRenderWorld::TrackMarkerPlace* out)
{
    IVehicle* vehicle = PlayerVehicle();
    if (vehicle == nullptr)
        return false;
    out->position = Sim::SimToWorld(vehicle->GetPosition());
    out->angle = 0;
    if (IRigidBody* body = FindSibling<IRigidBody>(vehicle)) {
        bVector3 forward;
        body->GetForwardVector(&forward);
        const bVector3 world = Sim::SimToWorld(forward);
        // A car pointing straight up or down has no heading in the ground plane, so the angle
        // stays 0, as it does without a rigid body.
        if (world.x != 0.0f || world.y != 0.0f)
            out->angle = bATan2(world.x, world.y);
    }
    return true;
}

} // namespace

// Starts from the identity, which remains if neither a marker nor a player car is found. Start may
// still replace the result with the database's placement.
void NISActivity::PlaceScene(uint32_t markerKey, int32_t markerIndex)
{
    mSceneMatrix = kIdentity;
    mSceneHeading = 0;
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    IRenderWorld::TrackMarkerPlace chosen;
    bool found = false;
    if (markerIndex >= 0) {
        found = world.FindTrackMarkerAt(markerKey, markerIndex, &chosen);
    } else {
        // The marker nearest to the first player vehicle (world axes); the first one without a vehicle.
        IVehicle* vehicle = PlayerVehicle();
        const bVector3 from = vehicle != nullptr ? Sim::SimToWorld(vehicle->GetPosition()) : bVector3{0, 0, 0};
        float best = 0.0f;
        IRenderWorld::TrackMarkerPlace marker;
        // The search ends at the first index without a marker, so markers of one key are expected
        // to be numbered without gaps; the limit bounds the loop in any case.
        for (int n = 0; n < kMaxPlacementMarkers && world.FindTrackMarkerAt(markerKey, n, &marker); ++n) {
            const float dx = marker.position.x - from.x;
            const float dy = marker.position.y - from.y;
            const float dz = marker.position.z - from.z;
            const float distance = dx * dx + dy * dy + dz * dz;
            // Squared distances order the markers just as real ones would, so no root is needed:
            // offsets of 3, 4 and 0 give 25. The found flag admits the first marker, which could
            // never beat the initial best of 0, and on a tie the earlier marker stays.
            if (!found || distance < best) {
                chosen = marker;
                best = distance;
                found = true;
            }
            if (vehicle == nullptr)
                break;
        }
    }
    // A requested index that does not exist also falls back to the player's car, not to the
    // nearest marker.
    if (!found && !PlaceAtPlayerCar(&chosen))
        return;
    // The scene turns about the world's up axis (z) by the marker's heading.
    bRotateMatrixZAngle(&mSceneMatrix, &kIdentity, chosen.angle);
    mSceneHeading = chosen.angle;
    mSceneMatrix.v3 = bVector4{chosen.position.x, chosen.position.y, chosen.position.z, 1.0f};
}

int NISActivity::GetSceneDrivenCarCount() const
{
    int n = 0;
    for (int i = 0; i < mCarCount; ++i)
        if (mCars[i].car != nullptr && mCars[i].driverClass == kSceneDriverClass)
            ++n;
    return n;
}

// Returns the slot in the car table, without the offset of 3 that FindCarByKey adds.
int NISActivity::GetPlayerCarSlot() const
{
    for (int i = 0; i < mCarCount; ++i)
        if (mCars[i].car != nullptr && mCars[i].driverClass == 0)
            return i;
    return -1;
}

const NISTrack* NISActivity::FindTrack(uint32_t key) const
{
    if (!mDataLoaded || mSceneKey == 0)
        return nullptr;
    return Seam<ICameras>::Get().FindSceneTrack(mSceneKey, key);
}

// The sequence is asked for anew on each call and not kept. The methods below do nothing, or
// answer 0 or null, when there is none.
NISEventSequence* NISActivity::EventSequence() const
{
    return mSceneKey != 0 ? Seam<ICameras>::Get().GetSceneEventSequence(mSceneKey) : nullptr;
}

void NISActivity::RestartEventSequence()
{
    if (NISEventSequence* sequence = EventSequence())
        sequence->Restart(Sim::GetTime());
}

void NISActivity::SetEventSequenceValue(int32_t value)
{
    if (NISEventSequence* sequence = EventSequence())
        sequence->SetValue(value);
}

int NISActivity::GetEventSequenceEntryCount() const
{
    const NISEventSequence* sequence = EventSequence();
    if (sequence == nullptr)
        return 0;
    int total = 0;
    const int parts = sequence->GetPartCount();
    for (int part = 0; part < parts; ++part) {
        const int entries = sequence->GetEntryCount(part);
        // The limit is tested by subtraction, so the sum cannot overflow. With a total of 1048570
        // and 10 more entries, the total is above 1048576 - 10 = 1048566 and the limit is
        // returned.
        if (entries > 0 && total <= kMaxEventSequenceEntries - entries)
            total += entries;
        else if (entries > 0)
            return kMaxEventSequenceEntries; // a count past any real sequence stops here
    }
    return total;
}

// Turns a flat index into a part and an entry by taking off the size of each part passed. With
// parts of 3, 0 and 4 entries, index 4 skips the first two parts and becomes entry 1 of the third.
const NISEventEntry* NISActivity::GetEventSequenceEntry(int index) const
{
    const NISEventSequence* sequence = EventSequence();
    if (sequence == nullptr || index < 0)
        return nullptr;
    const int parts = sequence->GetPartCount();
    for (int part = 0; part < parts; ++part) {
        const int entries = sequence->GetEntryCount(part);
        if (entries <= 0)
            continue;
        if (index < entries)
            return sequence->GetEntry(part, index);
        index -= entries;
    }
    return nullptr;
}
