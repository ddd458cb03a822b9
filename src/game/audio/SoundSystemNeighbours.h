#pragma once
// What the sound system asks of the game-audio areas and game services around it that are built
// later or elsewhere: the audio asset manager, the listeners, the dynamic mixer, the speech
// activity, the moment manager's scene hooks, the car sound connections and car states, the
// cinematic scene, and the settings it reads (data-layer values, the audio-quality display option,
// the front end's language, the player count). The sound system reaches them through one object
// installed with `SetSoundSystemNeighbours`; the built-in object stands in for what is not built
// yet (idle asset queue, listener at the origin, no speech, no scene) and reads the data layer
// through its seam. Tests install a recording one.
#include "game/core/math/bVector.h"

#include <cstdint>

class bMemoryResourceAllocator;

class SoundSystemNeighbours {
public:
    virtual ~SoundSystemNeighbours() = default;

    // The audio asset manager (QvXUlmtManager): the built-in object runs the manager of the sound
    // globals (idle when there is none).
    virtual void UpdateAssetManager();
    virtual bool IsAssetQueueBusy();
    // The traffic-car state manager queues the engine asset of every traffic-car sound collection
    // (the built-in object queues the banks of the traffic-engine variants).
    virtual void QueueTrafficEngineAssets();

    // The listeners: refreshed from the cameras; record 0's position and camera mode.
    virtual void UpdateListeners();
    virtual bVector4 FirstListenerPosition();
    virtual int FirstListenerCameraMode();

    // The dynamic mixer: set up over `count` state managers from `first`; the camera mode; the
    // per-frame update.
    virtual void InitMixer(int first, int count, bMemoryResourceAllocator* allocator);
    virtual void SetMixerCameraMode(int mode);
    virtual void UpdateMixer(float dt);
    // The mixer back to empty; the loaded mix-map file bound to the mixer.
    virtual void ResetMixer();
    virtual void BindMixMap(const void* data, uint32_t bytes);

    // The speech activity (SoundAI): the built-in object hands these to the speech seam.
    virtual void FlushScheduledSpeech();
    virtual void UpdateSpeech(float dt);
    virtual bool IsSpeechRunning();
    virtual void StartSpeech(int mode);
    virtual void StopSpeech();
    // Speech module `module`'s pause and resume operations; false when the module does not exist.
    virtual bool PauseSpeechModule(int module) { (void)module; return false; }
    virtual bool ResumeSpeechModule(int module) { (void)module; return false; }
    virtual void ClearSpeechFlags(uint32_t bits) { (void)bits; }

    // The moment manager: told the game is paused (1) or runs (0); a moment triggered at a
    // position; the scene hooks' work on the moment state bound to a scene entry (the collection
    // key): whether one holds it, binding a free state to it, its loaded flag (false when no
    // state matches), its stored value.
    // The built-in object hands these to the moment manager of the sound globals (the stored
    // value has no home there yet and is dropped).
    virtual void SetMomentsPaused(int paused);
    virtual void TriggerMoment(uint32_t collectionKey, const bVector4& position);
    virtual bool HasMomentManager();
    virtual bool HoldsMoment(uint32_t collectionKey);
    virtual void BindMoment(uint32_t collectionKey);
    virtual bool IsMomentLoaded(uint32_t collectionKey, bool* matched);
    virtual void SetMomentValue(uint32_t collectionKey, int32_t value) { (void)collectionKey, (void)value; }

    // The cinematic scene: rev-data object present; scene active and playing; the car ids of its
    // actors; the car sound states' scene-actor indices.
    virtual bool HasSceneRevData() { return false; }
    // Frees the rev-data object's data block and clears its active word.
    virtual void ReleaseSceneRevData() {}
    virtual bool IsScenePlaying() { return false; }
    virtual int SceneActorCount() { return 0; }
    virtual uint32_t SceneActorCarId(int actor) { (void)actor; return 0; }
    virtual void ClearCarSceneActors() {}
    virtual void SetCarSceneActor(uint32_t carId, int actor) { (void)carId, (void)actor; }

    // Car sound connections and car sound states.
    virtual void NotifyCarSoundsReady();
    virtual void ResetVehicleSoundFlags();
    virtual int BindPlayerCars();

    // Settings. Data-layer values (false when unset); the audio-quality display option (30); the
    // front end's current language and the language override; the player count.
    virtual bool GetDataInt(int32_t id, int32_t* value);
    virtual bool GetDataFloat(int32_t id, float* value);
    virtual int32_t DisplayOption(int id);
    virtual int CurrentLanguage() { return 0; }
    virtual bool LanguageOverride(int* language) { (void)language; return false; }
    virtual int CountPlayers() { return 1; }
    // The global random generator (bRandom).
    virtual int GlobalRandom(int range);
};

// The installed neighbours (the built-in stand-in while none is installed). Installing null puts
// the stand-in back; the previous object is returned.
SoundSystemNeighbours& GetSoundSystemNeighbours();
SoundSystemNeighbours* SetSoundSystemNeighbours(SoundSystemNeighbours* neighbours);
