#pragma once
// What the music logic asks of the music playback controller that owns it, and what the
// controller fills in for it before every tick: the requests (the state machine's event numbers),
// the shared music flags word, the tuning values and the per-frame inputs.
#include <atomic>
#include <cstdint>

namespace Sound {

// Requests: event numbers 0 and up of the music logic.
enum MusicRequest : int {
    MR_READY = 0,
    MR_PAUSE = 1,
    MR_MAP_SCREEN = 2,
    MR_CAR_SELECT = 3,
    MR_CREDITS = 4,
    MR_START = 5,
    MR_START_PURSUIT = 6,
    MR_HIGH = 7,
    MR_LOW = 8,
    MR_NORMAL = 9,
    MR_REENGAGE = 11,
    MR_TERMINAL = 12,
    MR_OUTRUN = 13,
    MR_SAFE = 14,
    MR_UNSAFE = 15,
    MR_POST_PURSUIT = 16,
    MR_START_CHASE = 17,
    MR_CHASE_LOW = 18,
    MR_CHASE_MEDIUM = 19,
    MR_CHASE_HIGH = 20,
    MR_CHASE_TERMINATE = 21,
    MR_POST_CHASE = 22,
    MR_RACE_INIT = 23,
    MR_RACE_MUSIC = 24,
    MR_POST_RACE = 25,
    MR_RESTART = 26,
    MR_ABANDON = 27,
    MR_CUSTOM = 28,
    MR_START_BATTLE = 29,
    MR_BATTLE_LOW = 30,
    MR_BATTLE_MEDIUM = 31,
    MR_BATTLE_HIGH = 32,
    MR_BATTLE_FREAKY = 33,
    MR_BATTLE_TERMINATE = 34,
    MR_POST_BATTLE = 35,
    MR_COUNT = 36,
};

// Bits of the music flags word.
enum MusicFlagBits : uint32_t {
    MUSIC_PAUSED = 0x1,
    MUSIC_EVENT_PENDING = 0x4,
    MUSIC_MAP_PENDING = 0x8,
    MUSIC_RESUME_PENDING = 0x10,
    MUSIC_STOP = 0x20,
    MUSIC_END_WIN = 0x80,
    MUSIC_END_LOSE = 0x100,
    MUSIC_QUIT = 0x200,
    MUSIC_HOLD = 0x400,
    MUSIC_HANDOVER = 0x800,
    MUSIC_NEXT = 0x1000,
    MUSIC_CREDITS = 0x2000,
    MUSIC_MUTED = 0x4000,
    MUSIC_END_MISSION = 0x8000,
    MUSIC_RESTART = 0x10000,
    MUSIC_PURSUIT_TERMINATED = 0x20000,
    MUSIC_CUSTOM = 0x40000,
    MUSIC_AUDITION = 0x100000,
    MUSIC_NOTIFY_FRONTEND = 0x200000,
    MUSIC_LOADING = 0x400000,
    MUSIC_SUSPENDED = 0x800000,
    MUSIC_END_ANY = 0x438380,
    MUSIC_ABORT_ANY = 0x410200,
};

// The music flags word. The music library's position and marker callbacks change it from the
// library's service thread, so every change is one atomic read-modify-write.
class MusicFlagWord {
public:
    uint32_t Load() const { return mBits.load(std::memory_order_acquire); }
    bool Any(uint32_t mask) const { return (Load() & mask) != 0; }
    void Set(uint32_t mask) { mBits.fetch_or(mask, std::memory_order_acq_rel); }
    void Clear(uint32_t mask) { mBits.fetch_and(~mask, std::memory_order_acq_rel); }
    // Clears `clearMask`, then sets `setMask`, as one change.
    void Update(uint32_t clearMask, uint32_t setMask)
    {
        uint32_t old = mBits.load(std::memory_order_relaxed);
        while (!mBits.compare_exchange_weak(old, (old & ~clearMask) | setMask, std::memory_order_acq_rel))
        {
        }
    }
    void Store(uint32_t bits) { mBits.store(bits, std::memory_order_release); }

private:
    std::atomic<uint32_t> mBits{0};
};

// The one flags word of the sound globals.
MusicFlagWord& MusicFlags();

// The tuning values the states use (seconds unless said), from the "default" collection of the
// music attribute class.
struct MusicTuning {
    float speedSmoothing = 0.0f;
    float copSmoothing = 0.0f;
    float highMinTime = 0.0f;
    float highToNormalTime = 0.0f;
    float lowToNormalTime = 0.0f;
    float normalMinTime = 0.0f;
    float outrunMinTime = 0.0f;
    float safeToUnsafeTime = 0.0f;
    float unsafeToSafeTime = 0.0f;
    float pursuitStartDelay = 0.0f;
    float chaseLowMinTime = 0.0f;
    float chaseLowToMediumTime = 0.0f;
    float chaseMediumMinTime = 0.0f;
    float chaseMediumToHighTime = 0.0f;
    float chaseLowHealth = 0.0f;
    float chaseMediumHealth = 0.0f;
    float battleHighToMediumTime = 0.0f;
    float battleMediumToLowTime = 0.0f;
    float battleHighToFreakyTime = 0.0f;
    float battleFreakyToHighTime = 0.0f;
};

// Front-end contexts the logic tells apart.
constexpr int kMusicContextNone = 0;
constexpr int kMusicContextPostEvent = 6;
constexpr int kMusicContextTitle = 9;
constexpr int kMusicContextPause = 10;
constexpr int kMusicContextCarSelect = 11;
constexpr int kMusicContextWorldMap = 12;
constexpr int kMusicContextCredits = 15;

// The event kind bits.
constexpr uint32_t kMusicEventMission = 0x1;
constexpr uint32_t kMusicEventRace = 0x2;

// Filled by the controller every frame before the tick.
struct MusicInputs {
    uint32_t clock = 0; // the real-time clock, 1/4000-s ticks
    int frontEndContext = 0;
    uint32_t eventKindBits = 0;
    int raceType = -1; // the race's type, or the mission's kind for a mission
    int pursuitSubState = 2; // 0 engaged, 1 not engaged, 2 no pursuit, 3 over with cops out
    float smoothedSpeed = 0.0f;
    float smoothedCopCount = 0.0f;
    float smoothedCopCount2 = 0.0f;
    float smoothedPursuitDistance = 0.0f;
    int activeMap = -1; // 0..3 or -1
    float missionPosition[3] = {};
    uint32_t gameStateFlags = 0; // the sound system's audio game-state flags
    bool cinematicBusy = false;
    bool moviePlaying = false;
    uint32_t customSongEvent = 0; // the value of the last "Custom" message
    // The player's car state, when the first player's vehicle has one.
    bool playerCarKnown = false;
    float playerTopSpeed = 0.0f;
    // From the speech activity (meaningful only while it exists).
    bool speechActivity = false;
    float playerSpeedMph = 0.0f;
    bool pursuerInView = false; // its current pursuit exists and is in view
    bool heatFlag = false;      // its flag 0x2000
    float secondsSinceEngaged = 0.0f;
    float playerPosition[3] = {};
    float playerHeading[3] = {};
    // The tracked sound object nearest the player's vehicle, when there is one.
    bool rivalKnown = false;
    float rivalPosition[3] = {};
    MusicTuning tuning;
};

// Song pools of the picker.
enum MusicSongPool : int {
    kSongPoolPursuit = 0,
    kSongPoolChase = 1,
    kSongPoolRace = 2,
    kSongPoolWorldMap = 3,
    kSongPoolCarSelect = 4,
    kSongPoolCount = 5,
};

// The controller's operations the states call.
class IMusicRequests {
public:
    virtual ~IMusicRequests() = default;
    // The event mailbox takes the id and MUSIC_EVENT_PENDING is set (a later post overwrites).
    virtual void PostMusicEvent(uint32_t id) = 0;
    // The map mailbox takes the index and MUSIC_MAP_PENDING is set.
    virtual void RequestMap(int map) = 0;
    // Queues a named value for the music library.
    virtual void SetPathValue(const char* name, int value) = 0;
    // A song of the pool that has not played since the pool was last used up, or -1.
    virtual int PickSong(int pool) = 0;
    // The music event of race song `index`; 0 when absent.
    virtual uint32_t GetRaceSongEvent(int index) = 0;
    // What the event mailbox holds now.
    virtual uint32_t PendingMusicEvent() const = 0;
};

} // namespace Sound
