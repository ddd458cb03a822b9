#pragma once
// Library-wide state of the music library and the records the music logic works on: map
// states, tracks with their fade slots, the library lock and the random generator.
#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathMap.h"

#include <atomic>
#include <cstdint>

namespace zt::core::thread {
class Mutex;
}

namespace raru {

class PathStreamImp;
class PathFileReader;
class PathAudioBinding;

constexpr int kMapSlots = 4;
constexpr int kFadeSlots = 16;
constexpr int kEventArea = 4096;
constexpr int kMaxActiveEvents = 16;
// Upper bound on the event-processing passes that follow one task pass.
constexpr int kMaxEventPasses = 4096;
constexpr uint32_t kNoRead = 0xBEDFACEDu;
constexpr uint32_t kClientTimeout = 0x7FFFFFFFu;

// Track flag bits.
constexpr uint32_t kFlagVariable = 0x7F;
constexpr uint32_t kFlagHold = 1u << 7;
constexpr uint32_t kFlagOnes = 0x1Fu << 8;
constexpr int kSendKeyShift = 13;
constexpr int kRepeatShift = 16;
constexpr uint32_t kFlagPaused = 1u << 21;
constexpr uint32_t kFlagActiveInstance = 1u << 23;

enum PathFadeType : uint32_t { kFadeFree = 0, kFadeVolume = 1, kFadeSend = 2 };

struct PathFade {
    uint32_t type;
    int16_t key;
    int16_t startValue;
    int16_t target;
    int16_t curve;
    uint32_t startTime;
    uint32_t duration;
};

struct PathTrack {
    uint8_t slot;
    int8_t volume;
    uint16_t lookahead;
    uint16_t sendLevel;
    uint16_t outputLevel;
    int16_t currentNode;
    int16_t counterNode;
    uint32_t flags;
    float gain;
    PathFade fades[kFadeSlots];
    int32_t referenceNode; // node index of the reference record, -1 none
    uint32_t pauseTime;
    uint32_t resumeTime;
    int32_t lastPlayResult;
    char path[128];
    char displayName[32];
    int32_t pendingLoad;
    uint32_t pendingRead;
    uint32_t loadedA;
    uint32_t loadedB;
    PathStreamImp* player;
    void* clientBuffer;
    uint32_t clientSize;
    uint32_t clientOwned;
    int32_t status;
};

struct PathMapState {
    uint32_t id;
    PathMap map;
    PathTrack* tracks[kMaxTrackSlots];
    uint8_t eventArea[kEventArea];
    uint8_t* active[kMaxActiveEvents];
    int activeCount;
    int taskPeriod;
    int timerPeriod;
};

struct PathState {
    PathMapState* maps[kMapSlots] = {};
    PathMapState* current = nullptr;
    PathNodeCallback nodeCallback = nullptr;
    PathEventCallback eventCallback = nullptr;
    PathActionCallback actionCallback = nullptr;
    bool initialised = false;
    bool paused = false;
    Qv::Allocator::ICoreAllocator* allocator = nullptr;
    unsigned allocatorValue = 0;
    std::atomic<zt::core::thread::Mutex*> mutex{nullptr};
    const char* holders[32] = {};
    uint32_t lockTime = 0;
    PathFileReader* reader = nullptr;
    PathAudioBinding* binding = nullptr;
    float defaultGain = 1.0f;
    bool timerPass = false;
    uint32_t now = 0;
};

PathState& State();

void* PathAlloc(size_t size);
void PathFree(void* block);

// The library lock: 0x7FFFFFFF waits without bound, 0 only tries, other values below 10000
// are a time-out in ms and anything else an absolute tick-count deadline. True when taken.
bool PathLock(const char* name, uint32_t timeout = kClientTimeout);
void PathUnlock();

// Milliseconds of the time base: the file reader's clock, or the tick counter without one.
uint32_t PathTime();

// Map selection by id.
bool MapMatches(const PathMapState* map, uint32_t id);
// The first map sharing an instance bit and a group bit with id, and its slot of the lowest
// track bit (the track may be null). False when no map qualifies.
bool FindTrack(uint32_t id, PathMapState** map, PathTrack** track);
// The first map slot matching id (an id without group bits is tried with the slot's bit).
PathMapState* SelectFirstMap(uint32_t id);

// Music logic on the current map.
int CreateTrack(uint32_t id, const char* path);
int Branch(int node, int value, bool commit);
int Resolve(int from, int target, int value, bool commit);
int Play(PathTrack* track);
void Advance(PathTrack* track);
void StartFade(PathTrack* track, uint32_t type, int key, int target, uint32_t duration, int curve);
void ApplyFade(PathTrack* track, int slot);
void SetTrackVolume(PathTrack* track, int volume);
bool VolumeFadeRunning(const PathTrack* track);
int TrackStatus(PathTrack* track);
void Service(bool timer);
// One turn of the service thread: a task pass unless paused or the lock is held; true when it ran.
bool ServiceTaskTurn();
uint32_t Random();
void ResetRandom();
// Opcode 4's work for one track: resolve `target` from the current node with commit and play
// it; false (track restored) when it cannot happen now.
bool JumpTrack(PathTrack* track, int target, bool stopFirst);

// Events (queued copies in the current map's event area).
uint8_t* CopyEvent(const uint8_t* record);
int RegisterEvent(uint32_t mask, uint8_t* copy);
// One processing pass over the current map's active list: the number of actions completed.
int ProcessEvents();
void RemoveEvent(int slot);
// Posts the event with this full id from the current map to every instance of its group.
void PostNodeEvent(uint32_t eventId);

} // namespace raru
