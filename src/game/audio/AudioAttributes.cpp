/*
 * Hashes a fixed list of audio class names into a table, claims the audio chunk through a loader
 * object and answers small lookups for other sound code. The table is filled during static
 * initialization and only read afterwards. The chunk path keeps nothing but a count, and the lock
 * guard ties a hold of the audio core to a scope.
 */
#include "game/audio/AudioAttributes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "packages/audiocore/System.h"

#include <cstring>

namespace {

constexpr const char* kAudioClassNames[Sound::kAudioClassCount] = {
    "EngineAudio", "AudioSystem", "Duskfall", "Drivetrain", "SkidParams",    "TurboSFX", "AccelTrans",
    "ShiftPattern", "Sweetener",  "English",  "CarHitWall", "LicensedMusic", "Music",
};

// Filled once at start-up, in registration order.
struct AudioClassTable {
    Sound::AudioClassKey entries[Sound::kAudioClassCount];
    AudioClassTable()
    {
        for (int i = 0; i < Sound::kAudioClassCount; ++i)
            entries[i] = {Attrib::StringToKey(kAudioClassNames[i]), kAudioClassNames[i]};
    }
};
// Building the table on the first call means a caller in another file's static initializer still
// gets a filled one, whatever order the files initialize in.
const AudioClassTable& ClassTable()
{
    static const AudioClassTable table;
    return table;
}
const AudioClassTable& gAudioClassTableAtStart = ClassTable();

int gAudioChunksSeen = 0;

int AcceptAudioChunk(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != Sound::kAudioChunkId)
        return 0;
    ++gAudioChunksSeen;
    return 1;
}

// One function serves as both callbacks, so a chunk that is loaded and then unloaded raises the
// count by two.
bChunkLoader gAudioChunkLoader(Sound::kAudioChunkId, &AcceptAudioChunk, &AcceptAudioChunk);

} // namespace

namespace Sound {

const AudioClassKey* AudioClassKeys() { return ClassTable().entries; }

uint32_t FindAudioClassKey(const char* name)
{
    if (name == nullptr)
        return 0;
    for (const AudioClassKey& e : ClassTable().entries)
        if (std::strcmp(e.name, name) == 0)
            return e.key;
    return 0;
}

int LoadAudioChunk(void* chunk) { return AcceptAudioChunk(static_cast<bChunk*>(chunk)); }

int AudioChunksSeen() { return gAudioChunksSeen; }

int FindCollisionAudioHandler(uint32_t classKey)
{
    // The position decides the handler: 0xfb111fef at 0 gives 0, 0x81708b59 at 4 gives 1 and
    // 0x27a114be at 5 gives 2.
    for (int i = 0; i < kCollisionHandlerKeyCount; ++i)
        if (kCollisionHandlerKeys[i] == classKey)
            return i == 0 ? 0 : (i < 5 ? 1 : 2);
    return -1;
}

void HashedName::Init(const char* newText)
{
    // Only the pointer is kept, so the caller's text must outlive this object. Null becomes an
    // empty text, which is then hashed like any other.
    text = newText != nullptr ? newText : "";
    key = Attrib::StringToKey(text);
}

// The system is looked up once and remembered, so the destructor unlocks exactly what was locked
// here, even if the singleton has changed in between.
AudioCoreLockGuard::AudioCoreLockGuard() : mSystem(zt::audio::core::System::GetSingleton())
{
    if (mSystem != nullptr)
        static_cast<zt::audio::core::System*>(mSystem)->Lock();
}

AudioCoreLockGuard::~AudioCoreLockGuard()
{
    if (mSystem != nullptr)
        static_cast<zt::audio::core::System*>(mSystem)->Unlock();
}

} // namespace Sound
