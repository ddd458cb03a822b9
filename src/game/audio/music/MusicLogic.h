#pragma once
// The music logic: a state machine of 36 states that decides, once per frame, which music map
// plays, which music events are posted and which named values are set, from the front-end
// context, the event being played, the pursuit and the music flags. Its owner (the music
// playback controller) refreshes the inputs before every tick and carries the requests out.
#include "game/audio/music/MusicRequests.h"
#include "game/audio/music/MusicStateMachine.h"

#include <cstdint>

namespace Sound {

// Music event ids the logic posts.
namespace MusicEvent {
constexpr uint32_t kTitle = 0x0121977D;
constexpr uint32_t kWorldMap = 0x018A0E57;
constexpr uint32_t kCarSelect = 0x01BD608A;
constexpr uint32_t kPursuitStart = 0x026DC944;
constexpr uint32_t kPursuitHigh = 0x0257A9C4;
constexpr uint32_t kPursuitLow = 0x021189CF;
constexpr uint32_t kPursuitNormal = 0x02DE989A;
constexpr uint32_t kPursuitOutrun = 0x0263C95F;
constexpr uint32_t kPursuitSafe = 0x02DA3E74;
constexpr uint32_t kPursuitUnsafe = 0x02753DC4;
constexpr uint32_t kPursuitEndTerminated = 0x0273BFB9;
constexpr uint32_t kPursuitEndNormal = 0x02ECF78D;
constexpr uint32_t kPursuitEndAudition = 0x02BAE665;
constexpr uint32_t kPostPursuitTerminated = 0x0298221C;
constexpr uint32_t kChaseStart = 0x04B87AE9;
constexpr uint32_t kChaseLow = 0x04C929E1;
constexpr uint32_t kChaseMedium = 0x047CBB0F;
constexpr uint32_t kChaseHigh = 0x04B5416F;
constexpr uint32_t kBattleFreaky = 0x04263A4B;
constexpr uint32_t kChaseEndWon = 0x04877D1E;
constexpr uint32_t kChaseEndLost = 0x04C70AF0;
constexpr uint32_t kPostRaceWon = 0x08AFD906;
constexpr uint32_t kPostRaceOther = 0x0840B100;
constexpr uint32_t kCredits = 0x08AAE870;
} // namespace MusicEvent

class MusicLogic final : public FSM {
public:
    // Sits in Ready without an entry step; both battle stamps take the clock, then event 0 is
    // sent (which Ready ignores).
    MusicLogic(IMusicRequests& owner, const MusicInputs& inputs);

    // The full name of the current state ("Sound::MusicLogic::Ready"), for diagnostics.
    const char* StateName() const { return mStateName; }
    // The short name of a handler of this machine, or null.
    static const char* NameOf(Handler state);
    const char* CurrentName() const { return NameOf(mState); }
    Handler Previous() const { return mPrevious; }
    float ReferenceSpeed() const { return mReferenceSpeed; }
    int PursuitSong() const { return mPursuitSong; }
    int ChaseSong() const { return mChaseSong; }

    // Front-end interruption (mask bits 1 car select, 2 pause, 4 world map, 8 credits): true when
    // it requested something, which ends the calling tick.
    bool CheckInterrupts(uint32_t mask);
    void SaveSnapshot();
    // Only with MUSIC_RESUME_PENDING: the saved map, song, event and state come back (the state
    // without exit or entry, its time counted from now); the bit is cleared.
    void Resume();

    // The states, by their short names.
    void Ready(int e);
    void Start(int e);
    void MapScreen(int e);
    void MapScreenNoMusic(int e);
    void CarSelect(int e);
    void Credits(int e);
    void Pause(int e);
    void Custom(int e);
    void RaceInit(int e);
    void RaceMusic(int e);
    void PostRace(int e);
    void StartPursuit(int e);
    void WaitForHandover(int e);
    void Low(int e);
    void Normal(int e);
    void High(int e);
    void Outrun(int e);
    void Safe(int e);
    void Unsafe(int e);
    void Terminal(int e);
    void PostPursuit(int e);
    void StartChase(int e);
    void ChaseHandover(int e);
    void ChaseLow(int e);
    void ChaseMedium(int e);
    void ChaseHigh(int e);
    void ChaseTerminate(int e);
    void PostChase(int e);
    void StartBattle(int e);
    void BattleHandover(int e);
    void BattleLow(int e);
    void BattleMedium(int e);
    void BattleHigh(int e);
    void BattleFreaky(int e);
    void BattleTerminate(int e);
    void PostBattle(int e);

    // Forces a state with its entry step (tests and tools start from a chosen state).
    void Enter(void (MusicLogic::*state)(int)) { Transition(static_cast<Handler>(state)); }
    bool In(void (MusicLogic::*state)(int)) const { return mState == static_cast<Handler>(state); }

private:
    using State = void (MusicLogic::*)(int);
    void Go(State state) { Transition(static_cast<Handler>(state)); }
    void Request(int code) { Dispatch(code); }
    void Named(const char* name) { mStateName = name; }
    void NoteExit() { mPrevious = mState; }
    bool AcceptCommon(int e); // the five front-end requests most states share
    void PostMusic(uint32_t id) { mOwner.PostMusicEvent(id); }
    void RaceMap(); // the race map unless it is active
    void StartBattleSong(bool battle);
    bool StartBattleLike(bool battle); // the shared tick of StartChase and StartBattle
    void BattleEntry(uint32_t event);

    static MusicFlagWord& Flags() { return MusicFlags(); }
    static void ResetToIdle() { Flags().Update(0x11C10, MUSIC_QUIT | MUSIC_STOP); }
    static void ClearForReady() { Flags().Update(0x179F90, MUSIC_STOP); }
    static void ClearForRestart() { Flags().Update(0x179B90, MUSIC_HOLD | MUSIC_STOP); }
    static void ClearEnds() { Flags().Clear(MUSIC_END_ANY); }

    bool Mission() const { return (mIn.eventKindBits & kMusicEventMission) != 0; }
    bool Race() const { return (mIn.eventKindBits & kMusicEventRace) != 0; }
    bool MissionOfKind0To2() const { return Mission() && mIn.raceType >= 0 && mIn.raceType <= 2; }
    bool PursuitOver() const;
    bool ChaseOver() const;
    bool Slow() const { return mIn.playerSpeedMph < 0.125f * mReferenceSpeed; }
    bool CooledDown() const { return mIn.pursuitSubState == 1 && mIn.secondsSinceEngaged > 4.0f; }
    int EvadeChoice() const { return mIn.heatFlag ? MR_SAFE : MR_UNSAFE; }
    bool RivalAhead() const;
    float Seconds(uint32_t stamp) const { return float(uint32_t(mClock - stamp)) * 0.00025f; }
    bool PursuitAlarm();
    bool PursuitIntensity();
    // The rival watch of the battle intensity states: 1 ahead, 0 not ahead, -1 no rival.
    int BattleWatch();

    IMusicRequests& mOwner;
    const MusicInputs& mIn;
    Handler mPrevious = nullptr;
    const char* mStateName = "Sound::MusicLogic::Ready";
    float mReferenceSpeed = 0.0f;
    uint32_t mBattleStampA = 0;
    uint32_t mBattleStampB = 0;
    int mPursuitSong = -1;
    int mChaseSong = -1;
    struct Snapshot {
        int map = -1;
        int song = -1;
        uint32_t event = 0;
        Handler state = nullptr;
        uint32_t entryTime = 0;
    } mSnapshot;
};

// Song choice: five pools of songs that never repeat until the pool is used up, drawn from a
// seed that the high-resolution ticker replaces before every draw.
class MusicSongPools {
public:
    using Ticker = uint32_t (*)();
    // `seed` is the sound system's random seed word; `ticker` the ticker (bGetTicker by default).
    explicit MusicSongPools(uint32_t* seed, Ticker ticker = nullptr);
    // Pool sizes: pursuit 6, chase 4, race 0 until set, world map 5, car select 13.
    void SetCount(int pool, int count);
    int Count(int pool) const;
    uint32_t Mask(int pool) const;
    // A song number 0..count-1, or -1 (no such pool, an empty pool).
    int PickSong(int pool);

private:
    uint32_t* mSeed;
    Ticker mTicker;
    uint32_t mMask[kSongPoolCount] = {};
    int mCount[kSongPoolCount] = {6, 4, 0, 5, 13};
};

} // namespace Sound
