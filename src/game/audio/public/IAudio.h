#pragma once
// What the rest of the game asks of the game audio (the sound system QvXSound, its per-frame
// update, the audio players' cars, the sound asset queue, the mix modes and game-state flags, the
// cars' sound objects, world sounds and moments). Reached through Seam<IAudio>; the methods below
// are the do-nothing default used while game audio is absent.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

namespace WorldEffect {
struct Request;
}

// One audio player's car as game audio keeps it (game axes).
struct AudioPlayerCar {
    float position[3];
    float forward[3];
    float speed;
};

// The sound object of one car.
class ICarSound {
public:
    virtual ~ICarSound() = default;
    // Marks that the player pressed nitrous with an empty tank.
    virtual void SetEmptyNitrous() = 0;
    // The car's overall damage (its damage system's value for the sound side), as the car sound
    // behaviours pass it on when the car is damaged or repaired.
    virtual void SetOverallDamage(float value) { (void)value; }
    // The action an AI traffic car reports.
    virtual void SetAIAction(uint32_t action) { (void)action; }
};

class IAudio {
public:
    static constexpr const char* kSubsystem = "game audio";
    virtual ~IAudio() = default;

    // The world's effects: the distance from a world point to the nearest sound listener (0 while
    // absent, so nothing is culled), game audio's state (3 lets far one-shots through when a
    // listener is within 150 units) and its collision-reduction flag.
    virtual float NearestListenerDistance(const bVector3& point) { (void)point; return 0.0f; }
    virtual int GetAudioState() { return 0; }
    virtual bool IsCollisionReductionOn() { return false; }
    // Vehicle damage sounds: whether the vehicle's car-sound object is active; the level a live
    // collision-sound object plays the collection at (false when none plays it); a damaged part's
    // request for game audio's listener.
    virtual bool IsCarSoundActive(uint32_t vehicle) { (void)vehicle; return false; }
    virtual bool GetCollisionSoundLevel(uint32_t collectionKey, float* level)
    {
        (void)collectionKey, (void)level;
        return false;
    }
    virtual void OnCarDamageSound(const WorldEffect::Request& request) { (void)request; }

    // The global sound switch: vehicles get sound behaviours only while it is on.
    virtual bool IsSoundSwitchOn() { return false; }

    // Start-up: the audio module manager, then (late in the start-up) the game sound system.
    virtual void CreateAudioModuleManager() {}
    virtual void CreateGameSoundSystem() {}
    // The sound system (QvXSound) has been created.
    virtual bool SoundSystemExists() { return false; }
    // True while the sound asset queue still loads.
    virtual bool IsAssetQueueBusy() { return false; }
    // QvXSound::Update with the frame time; QvXSound::UpdateCarRenderSounds.
    virtual void UpdateSound(float frameTime) { (void)frameTime; }
    virtual void UpdateCarRenderSounds(float dt) { (void)dt; }
    // The audio player count, and player i's car; false when there is none.
    virtual int PlayerCount() { return 0; }
    virtual bool GetPlayerCar(int player, AudioPlayerCar* out) { (void)player, (void)out; return false; }
    // The engine sound's state of the first player's car, in the order a cut-scene animates it:
    // rpm (0..1 of the car's range), rpm trend, transmission value, load and throttle; false while
    // that car has no engine sound.
    virtual bool GetPlayerEngineAudioState(float out[5]) { (void)out; return false; }

    // QvXSound::InitializeSoundLoadStage: the game's global sound state.
    virtual void InitializeSoundLoadStage() {}
    // The sound asset queue: track audio unloaded; busy while assets load; the front-end and
    // region audio unloaded.
    virtual void UnloadTrackAudio() {}
    virtual bool SoundQueueBusy() { return false; }
    virtual void UnloadFrontEndAndRegionAudio() {}
    // Commits the loaded sound assets and marks every vehicle sound connection updated.
    virtual void ResetVehicleSoundFlags() {}

    // QvXSound::SetGameStateFlag: raises or clears an audio game-state flag; `label` names the
    // caller for the sound system's log (may be null).
    virtual void SetGameStateFlag(int32_t flag, bool raised, const char* label)
    {
        (void)flag, (void)raised, (void)label;
    }
    // A playing cut-scene's audio, by the scene's "nis" collection key and the value the cut-scene
    // activity gives: its audio starts (built and played) or ends, it pauses or resumes, whether
    // the sound system takes it (its moment is loaded), and the scene's rev data
    // ("sound\NISRevData\<scene>.bin") loaded as it plays and released as it goes.
    virtual void NISSceneAudio(bool start, uint32_t collectionKey, int32_t value)
    {
        (void)start, (void)collectionKey, (void)value;
    }
    virtual void NISPauseAudio(bool paused, uint32_t collectionKey, int32_t value)
    {
        (void)paused, (void)collectionKey, (void)value;
    }
    virtual bool NISAcceptsScene(uint32_t collectionKey, int32_t value) { (void)collectionKey, (void)value; return true; }
    virtual bool NISHasReverb() { return false; }
    virtual void NISLoadReverb(const std::string& path) { (void)path; }
    virtual void NISApplyReverb() {}
    // Whether sound is switched off (true while no sound system answers).
    virtual bool IsSoundOff() { return true; }
    // Marks the race as ending in a photo finish.
    virtual void SetPhotoFinish() {}
    // Hands the game sound cue `cue` to the interactive-music controller.
    virtual void ForwardToController(int cue) { (void)cue; }
    // QvXSound::OnLanguageChanged: the player chose another language.
    virtual void OnLanguageChanged(int32_t language) { (void)language; }
    // A screen of that name is shown (the interactive music follows screens).
    virtual void OnScreenShown(const char* screen) { (void)screen; }
    virtual int GetMixMode() { return 0; }
    virtual void SetMixMode(int mode) { (void)mode; }
    virtual void SetPreviousMixMode(int mode) { (void)mode; }
    // The sound object of the car with that world id, or null when the car has none.
    virtual ICarSound* FindCarSound(uint32_t worldId) { (void)worldId; return nullptr; }
    // The sound object of the car with that simable handle, or null.
    virtual ICarSound* FindCarSoundByHandle(uint32_t handle) { (void)handle; return nullptr; }

    // Sound::QueueWorldSound: the key the moment plays under.
    virtual uint32_t QueueWorldSound(uint32_t momentKey) { (void)momentKey; return 0; }
    // CSTATEMGR_Moment::QueueEvent; CSTATEMGR_Moment::TriggerAtPosition (the moment entry nearest
    // the position).
    virtual void QueueMomentEvent(uint32_t momentKey, const bVector4& position) { (void)momentKey, (void)position; }
    virtual void TriggerMomentAtPosition(const bVector4& position) { (void)position; }

    // One line on what game audio did in the run (empty while absent).
    virtual std::string DescribeRun() { return {}; }
    // The music logic's state now and what plays (empty without a sound system).
    virtual std::string MusicState() { return {}; }
};
