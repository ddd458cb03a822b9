#pragma once
// The audio of one playing cut-scene and the arrest listener. CNISAudio starts the scene's audio
// when it is made (the scene-audio start to "Snd", the game-flow sound state, the audio system's
// scene start and the scene's reverb data "sound\NISRevData\%s.bin"), follows the simulation's
// pause, and when it goes stops the audio and, for a pursuit-breaker scene (kind 4), sends one
// "PursuitBreaker" message carrying the collection key. NISListener waits for the gameplay's arrest
// requests and plays an arrest cut-scene chosen for the place of the arrest, then shows the
// results once that scene has ended.
#include "game/engine/sim/SimSystem.h"

#include <cstdint>
#include <string>

// The game-audio side of a scene. The default sends the port messages through the post office and
// hands the rest to the game audio behind its seam (whose neutral answers say sound is off).
class NISAudioPorts {
public:
    static constexpr uint32_t kSceneAudioStartType = 0xd32299d9u;
    static constexpr uint32_t kSoundStateType = 0x4a68e382u;
    static constexpr uint32_t kPursuitBreakerType = 0xba8f9948u;

    virtual ~NISAudioPorts() = default;
    // To "Snd" at once (value 2).
    virtual void SendSceneAudioStart();
    // Queued to "SFXCTL_GameFlow" (values 8, 0).
    virtual void QueueSoundState();
    virtual void SceneAudio(bool start, uint32_t collectionKey, int32_t value);
    virtual void PauseAudio(bool paused, uint32_t collectionKey, int32_t value);
    // The reverb object: whether it exists, loading a scene's data and applying the stored data.
    virtual bool HasReverb();
    virtual void LoadReverb(const std::string& path);
    virtual void ApplyReverb();
    // Sent at once.
    virtual void SendPursuitBreaker(uint32_t collectionKey);
    // The scene start's audio game-state message, the speech AI's copy of it and the audio
    // game-state flags.
    virtual void SendGameStateMessage(uint32_t collectionKey, int32_t value) { (void)collectionKey, (void)value; }
    virtual void ForwardToSpeech(uint32_t collectionKey, int32_t value) { (void)collectionKey, (void)value; }
    // Flag 1 with the audio game-state flag to raise (10 or 7).
    virtual void SetGameStateFlag(int flag, int value);
    // Readiness: sound switched off, the sound system, whether it takes the request and whether
    // its asset queue is busy.
    virtual bool IsSoundOff();
    virtual bool HasSoundSystem();
    virtual bool AcceptsScene(uint32_t collectionKey, int32_t value);
    virtual bool IsAssetQueueBusy();

    static NISAudioPorts& Get();
    // Null puts the default back.
    static void Install(NISAudioPorts* ports);
};

class CNISAudio final : public Sim::IPauseable {
public:
    CNISAudio(const char* sceneName, uint32_t collectionKey, int kind, int32_t value);
    ~CNISAudio() override;
    void OnPause() override;
    void OnUnPause() override;

    const std::string& Name() const { return mName; }
    uint32_t CollectionKey() const { return mCollectionKey; }

    // The reverb data file of a scene.
    static std::string ReverbPath(const char* sceneName);

private:
    std::string mName;
    uint32_t mCollectionKey;
    int mKind;
    int32_t mValue;
};

// The audio-only path of a cut-scene request (a name that is not a playable scene).
void PlayNISAudioOnly(uint32_t collectionKey, int kind, int32_t value);
// The audio hook of a scene's start (the pending request and the scene's kind).
void NISSceneStartAudio(uint32_t collectionKey, int32_t value, int kind);
// The scene may start as far as its audio goes.
bool IsNISAudioReady(uint32_t collectionKey, int32_t value);

// What the arrest listener asks of the game.
class NISListenerServices {
public:
    virtual ~NISListenerServices() = default;
    // The kind of the playing cut-scene; -1 while none plays.
    virtual int PlayingSceneKind() { return -1; }
    virtual void StopPlayingScene() {}
    virtual bool IsOnline() { return false; }
    // Creates a cut-scene activity and asks it to play the name (take index -1).
    virtual void PlayScene(const std::string& name) { (void)name; }
    // The game status exists and its status query returns 0.
    virtual bool GameStatusIsZero() { return false; }
    // The results screen (a 12-byte event in queue 0 with value 10).
    virtual void PostShowResults(uint32_t value);
    virtual void SetCameraFreeze(bool frozen) { (void)frozen; }
};

class NISListener {
public:
    explicit NISListener(NISListenerServices* services) : mServices(services) {}
    // An arrest request with the location key of its payload.
    void OnArrest(int locationKey);
    void OnArrestSceneEnded();
    void OnCameraMessage(uint8_t flag) { mServices->SetCameraFreeze(flag != 0); }
    // Waiting for the end of an arrest scene.
    bool AwaitingSceneEnd() const { return mAwaitingEnd; }
    const std::string& LastSceneName() const { return mLastName; }

private:
    NISListenerServices* mServices;
    bool mAwaitingEnd = false;
    std::string mLastName;
};
