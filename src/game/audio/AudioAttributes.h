#pragma once
// What game audio registers before the program's main function runs: the keys of the audio
// attribute classes it reads by name, the chunk loader that claims (and ignores) the audio chunk
// of the game's bundles, the keys of the world-collision audio handlers, and the capacities of
// the fixed lists the sound objects register in. Also a few small helpers other subsystems call.
#include <cstdint>

namespace Sound {

// A class key and the class name it is the key of (Attrib::StringToKey).
struct AudioClassKey {
    uint32_t key;
    const char* name;
};
constexpr int kAudioClassCount = 13;
// The thirteen audio classes named at start-up, in registration order ("EngineAudio" first).
const AudioClassKey* AudioClassKeys();
// The key of a named audio class; 0 for a name that is not among the thirteen.
uint32_t FindAudioClassKey(const char* name);

// The classes addressed by key alone.
constexpr uint32_t kSoundSystemClassKey = 0xd3c18f03;
constexpr uint32_t kSpeechDataClassKey = 0xc593dd47;
constexpr uint32_t kSurfaceClassKey = 0xfb111fef;
constexpr uint32_t kGameplayClassKey = 0x5cea9d46;

// The audio chunk of the bundles: accepted on load and unload, its contents unused.
constexpr uint32_t kAudioChunkId = 0x3d000;
int LoadAudioChunk(void* chunk);
// How many audio chunks were accepted (loads minus unloads are not tracked: nothing is kept).
int AudioChunksSeen();

// The world-collision audio handlers by attribute class key: 0 for the surface class, 1 for the
// four impact classes that share one handler, 2 for the last; -1 for any other key.
constexpr int kCollisionHandlerKeyCount = 6;
constexpr uint32_t kCollisionHandlerKeys[kCollisionHandlerKeyCount] = {0xfb111fef, 0xa358adb6, 0xe1e4a474,
                                                                       0xf2d73a3c, 0x81708b59, 0x27a114be};
int FindCollisionAudioHandler(uint32_t classKey);

// Capacities of the fixed lists: registered car sound states, live collision events, car sound
// connections.
constexpr int kMaxCarSoundStates = 30;
constexpr int kMaxCollisionEvents = 32;
constexpr int kMaxCarSoundConnections = 30;

// A text and its name key.
struct HashedName {
    void Init(const char* text);
    const char* text = "";
    uint32_t key = 0;
};

// A scoped hold of the audio core's lock (nothing while there is no audio core).
class AudioCoreLockGuard {
public:
    AudioCoreLockGuard();
    ~AudioCoreLockGuard();
    AudioCoreLockGuard(const AudioCoreLockGuard&) = delete;
    AudioCoreLockGuard& operator=(const AudioCoreLockGuard&) = delete;

private:
    void* mSystem;
};

} // namespace Sound
