/*
 * Chooses the game's music with a state machine in which each handler is one state and receives
 * every event as an integer. On entry a handler usually posts its music event; on a tick it reads
 * the inputs in mIn and the shared music flags and calls Request with an MR_ code; the same
 * handler then maps that code to the next state with Go. A code therefore has an effect only in
 * states that list it, and one code may lead to different places. CheckInterrupts puts front-end
 * screens ahead of race, pursuit, chase and battle music and works with SaveSnapshot and Resume to
 * bring that music back. MusicSongPools, at the end, picks the song numbers.
 */
#include "game/audio/music/MusicLogic.h"

#include "game/core/debug/bTicker.h"
#include "game/core/math/bRandom.h"

namespace Sound {

namespace {

// Pairs a handler with its full name so that NameOf can turn a state pointer into text.
struct NamedState {
    void (MusicLogic::*state)(int);
    const char* name;
};

// Builds the pointer and the text from one token, so the two cannot drift apart. NameOf relies on
// the fixed prefix added here.
#define NR_MUSIC_STATE(n) {&MusicLogic::n, "Sound::MusicLogic::" #n}
const NamedState kStates[] = {
    NR_MUSIC_STATE(Ready),         NR_MUSIC_STATE(Start),           NR_MUSIC_STATE(MapScreen),
    NR_MUSIC_STATE(MapScreenNoMusic), NR_MUSIC_STATE(CarSelect),    NR_MUSIC_STATE(Credits),
    NR_MUSIC_STATE(Pause),         NR_MUSIC_STATE(Custom),          NR_MUSIC_STATE(RaceInit),
    NR_MUSIC_STATE(RaceMusic),     NR_MUSIC_STATE(PostRace),        NR_MUSIC_STATE(StartPursuit),
    NR_MUSIC_STATE(WaitForHandover), NR_MUSIC_STATE(Low),           NR_MUSIC_STATE(Normal),
    NR_MUSIC_STATE(High),          NR_MUSIC_STATE(Outrun),          NR_MUSIC_STATE(Safe),
    NR_MUSIC_STATE(Unsafe),        NR_MUSIC_STATE(Terminal),        NR_MUSIC_STATE(PostPursuit),
    NR_MUSIC_STATE(StartChase),    NR_MUSIC_STATE(ChaseHandover),   NR_MUSIC_STATE(ChaseLow),
    NR_MUSIC_STATE(ChaseMedium),   NR_MUSIC_STATE(ChaseHigh),       NR_MUSIC_STATE(ChaseTerminate),
    NR_MUSIC_STATE(PostChase),     NR_MUSIC_STATE(StartBattle),     NR_MUSIC_STATE(BattleHandover),
    NR_MUSIC_STATE(BattleLow),     NR_MUSIC_STATE(BattleMedium),    NR_MUSIC_STATE(BattleHigh),
    NR_MUSIC_STATE(BattleFreaky),  NR_MUSIC_STATE(BattleTerminate), NR_MUSIC_STATE(PostBattle),
};
#undef NR_MUSIC_STATE
// A state added to the table must raise this number too. A state left out of the table makes
// NameOf return null.
static_assert(sizeof(kStates) / sizeof(kStates[0]) == 36);

} // namespace

// Searches the table for the handler and skips the 19 characters of the prefix (5 + 2 + 10 + 2),
// so "Sound::MusicLogic::Low" gives "Low". The result points into a string literal, so the caller
// does not free it.
const char* MusicLogic::NameOf(Handler state)
{
    for (const NamedState& s : kStates)
        if (static_cast<Handler>(s.state) == state)
            return s.name + 19; // past "Sound::MusicLogic::"
    return nullptr;
}

MusicLogic::MusicLogic(IMusicRequests& owner, const MusicInputs& inputs)
    : FSM(inputs.clock), mOwner(owner), mIn(inputs)
{
    // Ready is installed directly, as there is no earlier state to leave. Both battle stamps start
    // at the same clock value.
    mState = static_cast<Handler>(&MusicLogic::Ready);
    mEntryTime = 0;
    mBattleStampA = mBattleStampB = mClock;
    HandleEvent0();
}

// ---- shared rules ----

bool MusicLogic::AcceptCommon(int e)
{
    // The front-end transitions that the pursuit, chase and battle states share; they reach it
    // through the default case of their switch. States that must refuse one of these codes list
    // their own cases instead.
    switch (e) {
    case MR_READY: Go(&MusicLogic::Ready); return true;
    case MR_PAUSE: Go(&MusicLogic::Pause); return true;
    case MR_MAP_SCREEN: Go(&MusicLogic::MapScreen); return true;
    case MR_CAR_SELECT: Go(&MusicLogic::CarSelect); return true;
    case MR_CREDITS: Go(&MusicLogic::Credits); return true;
    default: return false;
    }
}

// Run at the start of a tick, with a mask that says which screens may interrupt: 1 car select, 2
// pause, 4 world map, 8 credits. So 15 allows all four, 14 leaves out car select and 10 allows
// credits and pause. True means a request was made and the tick must end. False can still have an
// effect, because a pending resume is carried out on the way.
bool MusicLogic::CheckInterrupts(uint32_t mask)
{
    // Muting is tested before the mask, so it sends every caller back to Ready.
    if (Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
        return true;
    }
    if ((mask & 8) && Flags().Any(MUSIC_CREDITS)) {
        Request(MR_CREDITS);
        return true;
    }
    // Stays -1 when no screen is up or when the mask does not allow the one that is; the tick then
    // goes on as usual.
    int code = -1;
    if (mIn.frontEndContext == kMusicContextWorldMap && (mask & 4))
        code = MR_MAP_SCREEN;
    else if (mIn.frontEndContext == kMusicContextCarSelect && (mask & 1))
        code = MR_CAR_SELECT;
    else if (mIn.frontEndContext == kMusicContextPause && (mask & 2))
        code = MR_PAUSE;
    if (code >= 0) {
        // Maps 1, 2 and 3 are the ones requested for pursuit, chase or battle, and race music; map
        // 0 belongs to the front end. Only music from the first three is marked for resuming,
        // though the snapshot is taken either way.
        if (mIn.activeMap >= 1 && mIn.activeMap <= 3)
            Flags().Set(MUSIC_RESUME_PENDING);
        SaveSnapshot();
        Request(code);
        return true;
    }
    if (Flags().Any(MUSIC_RESUME_PENDING))
        Resume();
    return false;
}

// Records what Resume needs to rebuild the music. The song is stored only for maps 1 and 2; on map
// 3 the field keeps an older value, which Resume does not read for that map.
void MusicLogic::SaveSnapshot()
{
    mSnapshot.map = mIn.activeMap;
    if (mIn.activeMap == 1)
        mSnapshot.song = mPursuitSong;
    else if (mIn.activeMap == 2)
        mSnapshot.song = mChaseSong;
    mSnapshot.event = mOwner.PendingMusicEvent();
    mSnapshot.state = mState;
    mSnapshot.entryTime = mEntryTime;
}

// Finishes an interruption in one of two ways. If the map is still the saved one, as after a plain
// pause, only the flag is cleared. If another map was loaded, the saved map, song number and event
// are requested again and the saved state is restored. For example, a pursuit on map 1 interrupted
// by the world map finds map 0 active, so map 1 is requested again.
void MusicLogic::Resume()
{
    if (!Flags().Any(MUSIC_RESUME_PENDING))
        return;
    if (mSnapshot.map != mIn.activeMap) {
        mOwner.RequestMap(mSnapshot.map);
        // The song number goes back into both the member and the path value before the event is
        // posted, the same order StartPursuit uses for a new song.
        if (mSnapshot.map == 1) {
            mPursuitSong = mSnapshot.song;
            mOwner.SetPathValue("psongID", mPursuitSong);
        } else if (mSnapshot.map == 2) {
            mChaseSong = mSnapshot.song;
            mOwner.SetPathValue("chasesongID", mChaseSong);
        }
        mOwner.PostMusicEvent(mSnapshot.event);
        if (mSnapshot.state) {
            // The resumed state's timed rules count from now: the interruption is not its time.
            SetStateDirect(mSnapshot.state, mClock);
            mTicksInState = 0;
        }
    }
    Flags().Clear(MUSIC_RESUME_PENDING);
}

// The sub-state steers the pursuit music: 0 sends Outrun, Safe and Unsafe back to High, 1 favours
// Low and 2 ends the pursuit. A raised end flag or the post-event screen ends it too.
bool MusicLogic::PursuitOver() const
{
    return mIn.pursuitSubState == 2 || Flags().Any(MUSIC_END_ANY) || mIn.frontEndContext == kMusicContextPostEvent;
}

// Used by both chase and battle. A negative race type counts as over here, and the pursuit
// sub-state plays no part.
bool MusicLogic::ChaseOver() const
{
    return Flags().Any(MUSIC_END_ANY) || mIn.raceType < 0 || mIn.frontEndContext == kMusicContextPostEvent;
}

// Projects the vector from player to rival onto the player's heading; only the sign matters, so
// the heading need not have unit length. With the player at the origin heading (1, 0, 0), a rival
// at (5, 3, 0) gives 5 and is ahead, while one at (-2, 9, 0) gives -2 and is not. A rival exactly
// level gives 0, which counts as not ahead.
bool MusicLogic::RivalAhead() const
{
    float d = 0.0f;
    for (int i = 0; i < 3; ++i)
        d += (mIn.rivalPosition[i] - mIn.playerPosition[i]) * mIn.playerHeading[i];
    return d > 0.0f;
}

// The urgent pursuit rules, in order of weight: the end of the pursuit, then a pursuer in view of
// a slow player, then a slow player who has cooled down. At most one request is made, and true
// tells the caller not to add another.
bool MusicLogic::PursuitAlarm()
{
    if (PursuitOver()) {
        Request(MR_TERMINAL);
        return true;
    }
    if (Slow() && mIn.pursuerInView) {
        Request(MR_HIGH);
        return true;
    }
    if (Slow() && CooledDown()) {
        Request(EvadeChoice());
        return true;
    }
    return false;
}

// Picks the pursuit level from smoothed inputs; the first rule that fits wins. With a reference
// speed of 150, a smoothed speed above 75 asks for Outrun whatever the distance. Below that, a
// distance over 500 asks for Low even with a pursuer in view. False means nothing fitted, and the
// current state plays on.
bool MusicLogic::PursuitIntensity()
{
    if (mIn.smoothedSpeed > 0.5f * mReferenceSpeed) {
        Request(MR_OUTRUN);
        return true;
    }
    if (mIn.smoothedPursuitDistance > 500.0f || mIn.pursuitSubState == 1) {
        Request(MR_LOW);
        return true;
    }
    if (mIn.smoothedCopCount > 0.75f || mIn.pursuerInView || mIn.smoothedCopCount2 > 0.75f) {
        Request(MR_HIGH);
        return true;
    }
    return false;
}

// Skips the request when map 3 is already active.
void MusicLogic::RaceMap()
{
    if (mIn.activeMap != 3)
        mOwner.RequestMap(3);
}

// ---- front-end states ----

void MusicLogic::Ready(int e)
{
    // The hub between kinds of music: the start states are entered from here, and the ending
    // states come back here. It posts no music itself; its tick only decides what should begin.
    Named("Sound::MusicLogic::Ready");
    switch (e) {
    case kFsmExit: NoteExit(); return;
    case kFsmEntry: return;
    case kFsmTick: break;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_MAP_SCREEN: Go(&MusicLogic::MapScreen); return;
    case MR_CAR_SELECT: Go(&MusicLogic::CarSelect); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_START: Go(&MusicLogic::Start); return;
    case MR_START_PURSUIT: Go(&MusicLogic::StartPursuit); return;
    case MR_START_CHASE: Go(&MusicLogic::StartChase); return;
    case MR_RACE_INIT: Go(&MusicLogic::RaceInit); return;
    case MR_CUSTOM: Go(&MusicLogic::Custom); return;
    case MR_START_BATTLE: Go(&MusicLogic::StartBattle); return;
    default: return;
    }
    // Muted states are sent here, so this return keeps the machine idle until the flag is cleared.
    if (Flags().Any(MUSIC_MUTED))
        return;
    switch (mIn.frontEndContext) {
    case kMusicContextTitle: Request(MR_START); return;
    case kMusicContextPause: Request(MR_PAUSE); return;
    case kMusicContextCarSelect: Request(MR_CAR_SELECT); return;
    case kMusicContextWorldMap: Request(MR_MAP_SCREEN); return;
    default: break;
    }
    // End flags left by the last event are traded for a stop and the tick ends there. What to
    // start next is decided on a later tick, when those flags no longer count.
    if (Flags().Any(MUSIC_END_ANY)) {
        Flags().Update(MUSIC_END_ANY, MUSIC_STOP);
        return;
    }
    // The order of these tests sets the priority. Race type 5 has to be tested before the plain
    // race rule, which would otherwise take battles as well, and the pursuit rule comes last
    // because it needs only a sub-state other than 2.
    if (Flags().Any(MUSIC_CREDITS))
        Request(MR_CREDITS);
    else if (mIn.frontEndContext == kMusicContextPostEvent)
        return;
    else if (Flags().Any(MUSIC_CUSTOM))
        Request(MR_CUSTOM);
    else if (Mission() && mIn.raceType == 2)
        Request(MR_START_CHASE);
    else if (Race() && mIn.raceType == 5)
        Request(MR_START_BATTLE);
    else if (Race())
        Request(MR_RACE_INIT);
    else if (mIn.pursuitSubState != 2)
        Request(MR_START_PURSUIT);
}

void MusicLogic::Start(int e)
{
    Named("Sound::MusicLogic::Start");
    switch (e) {
    case kFsmEntry:
        mOwner.RequestMap(0);
        PostMusic(MusicEvent::kTitle);
        return;
    case kFsmExit:
        NoteExit();
        // Asks for the title music to stop when the state is left, whatever the reason.
        Flags().Set(MUSIC_STOP);
        return;
    case MR_READY: Go(&MusicLogic::Ready); return;
    // Ticks and unlisted events both fall through to the checks below.
    default: break;
    }
    if (mIn.frontEndContext != kMusicContextTitle || Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
    } else if (Flags().Any(MUSIC_NEXT)) {
        // A request for the next track runs the entry step again without leaving the state. The
        // flag is cleared first, so one request restarts the music once.
        Flags().Clear(MUSIC_NEXT);
        Dispatch(kFsmEntry);
    }
}

void MusicLogic::MapScreen(int e)
{
    Named("Sound::MusicLogic::MapScreen");
    switch (e) {
    case kFsmEntry: {
        // The map is requested and the song number stored as a path value before the event is
        // posted, so the event finds both in place.
        mOwner.RequestMap(0);
        const int song = mOwner.PickSong(kSongPoolWorldMap);
        mOwner.SetPathValue("mpsongID", song);
        PostMusic(MusicEvent::kWorldMap);
        return;
    }
    case kFsmExit:
        NoteExit();
        Flags().Set(MUSIC_STOP);
        return;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_CAR_SELECT: Go(&MusicLogic::CarSelect); return;
    default: break;
    }
    if (Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
        return;
    }
    // The world map context falls to the default case, where a raised MUSIC_NEXT picks another
    // song through the entry step.
    switch (mIn.frontEndContext) {
    case kMusicContextNone: Request(MR_READY); return;
    case kMusicContextPause: Request(MR_PAUSE); return;
    case kMusicContextCarSelect: Request(MR_CAR_SELECT); return;
    default:
        if (Flags().Any(MUSIC_NEXT)) {
            Flags().Clear(MUSIC_NEXT);
            Dispatch(kFsmEntry);
        }
    }
}

// The map screen while a custom song is in use: the song is paused, not replaced. Suppose Custom
// is interrupted on map 3. CheckInterrupts marks the resume as pending and this state sets
// MUSIC_PAUSED. When the context returns to none, the exit clears the pause and Custom's entry
// sees the pending mark and leaves the song as it was.
void MusicLogic::MapScreenNoMusic(int e)
{
    Named("Sound::MusicLogic::MapScreenNoMusic");
    switch (e) {
    case kFsmEntry: Flags().Set(MUSIC_PAUSED); return;
    case kFsmExit:
        NoteExit();
        Flags().Clear(MUSIC_PAUSED);
        return;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_CAR_SELECT: Go(&MusicLogic::CarSelect); return;
    case MR_CUSTOM: Go(&MusicLogic::Custom); return;
    case kFsmTick: break;
    default: return;
    }
    if (Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
    } else if (mIn.frontEndContext == kMusicContextNone) {
        Request(MR_CUSTOM);
    } else if (mIn.frontEndContext == kMusicContextCarSelect) {
        Request(MR_CAR_SELECT);
    }
}

void MusicLogic::CarSelect(int e)
{
    Named("Sound::MusicLogic::CarSelect");
    switch (e) {
    // Entry only raises the flag; the tick below picks the song. The first song and every later
    // change thus share one path.
    case kFsmEntry: Flags().Set(MUSIC_NEXT); return;
    case kFsmExit:
        NoteExit();
        // Drops a request for the next song that was not used, so it does not carry over into the
        // next state.
        Flags().Update(MUSIC_NEXT, MUSIC_STOP);
        return;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_MAP_SCREEN: Go(&MusicLogic::MapScreen); return;
    default: break;
    }
    if (Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
        return;
    }
    switch (mIn.frontEndContext) {
    // Leaving is decided before a song is picked, so a tick on which the screen changes starts no
    // car select music.
    case kMusicContextNone: Request(MR_READY); return;
    case kMusicContextPause: Request(MR_PAUSE); return;
    case kMusicContextWorldMap: Request(MR_MAP_SCREEN); return;
    default:
        if (Flags().Any(MUSIC_NEXT)) {
            Flags().Clear(MUSIC_NEXT);
            mOwner.RequestMap(0);
            const int song = mOwner.PickSong(kSongPoolCarSelect);
            mOwner.SetPathValue("chsongID", song);
            PostMusic(MusicEvent::kCarSelect);
        }
    }
}

void MusicLogic::Credits(int e)
{
    Named("Sound::MusicLogic::Credits");
    switch (e) {
    // Clears old end flags, so that the ones tested at the bottom of the tick were raised during
    // the credits. MUSIC_NEXT makes the tick post the music once the credits context is reached.
    case kFsmEntry: Flags().Update(MUSIC_END_ANY | MUSIC_HOLD, MUSIC_NEXT); return;
    case kFsmExit:
        NoteExit();
        // The credits flag has to go here, or Ready and CheckInterrupts would request the credits
        // again.
        Flags().Update(MUSIC_NEXT | MUSIC_CREDITS, MUSIC_STOP);
        return;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_MAP_SCREEN: Go(&MusicLogic::MapScreen); return;
    default: break;
    }
    if (Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
        return;
    }
    // No music starts and no screen change is followed while a cinematic or movie runs.
    if (mIn.cinematicBusy || mIn.moviePlaying)
        return;
    switch (mIn.frontEndContext) {
    case kMusicContextNone: Request(MR_READY); return;
    case kMusicContextWorldMap: Request(MR_MAP_SCREEN); return;
    case kMusicContextCredits:
        if (Flags().Any(MUSIC_NEXT)) {
            Flags().Clear(MUSIC_NEXT);
            mOwner.RequestMap(3);
            PostMusic(MusicEvent::kCredits);
        }
        return;
    default:
        // In any other context the credits wait for an end flag and then return to the state
        // before them.
        if (Flags().Any(MUSIC_END_ANY) && mPrevious)
            Transition(mPrevious);
    }
}

void MusicLogic::Pause(int e)
{
    Named("Sound::MusicLogic::Pause");
    switch (e) {
    // Pausing keeps the current music and requests no map. The snapshot's map therefore still
    // matches on return, and Resume only has to clear its flag.
    case kFsmEntry: Flags().Set(MUSIC_PAUSED); return;
    case kFsmExit:
        NoteExit();
        Flags().Clear(MUSIC_PAUSED);
        return;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_MAP_SCREEN:
        // With a custom song the map screen must not load its own music, so the variant that keeps
        // the song paused is chosen.
        Go(Flags().Any(MUSIC_CUSTOM) ? &MusicLogic::MapScreenNoMusic : &MusicLogic::MapScreen);
        return;
    case MR_CAR_SELECT: Go(&MusicLogic::CarSelect); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    default: break;
    }
    if (Flags().Any(MUSIC_MUTED)) {
        ResetToIdle();
        Request(MR_READY);
        return;
    }
    // Tested before the context, so the credits win even while the pause screen is still up.
    if (Flags().Any(MUSIC_CREDITS)) {
        Request(MR_CREDITS);
        return;
    }
    switch (mIn.frontEndContext) {
    case kMusicContextNone:
        // Back to the state that was interrupted. Without a previous state the machine stays here.
        if (mPrevious)
            Transition(mPrevious);
        return;
    case kMusicContextCarSelect: Request(MR_CAR_SELECT); return;
    case kMusicContextWorldMap: Request(MR_MAP_SCREEN); return;
    default: return;
    }
}

void MusicLogic::Custom(int e)
{
    Named("Sound::MusicLogic::Custom");
    switch (e) {
    case kFsmEntry:
        // Return from an interruption: the song is still loaded, so the stop, the map request and
        // the new event below are skipped. Without this the song would start over after each visit
        // to the pause or map screen.
        if (Flags().Any(MUSIC_RESUME_PENDING)) {
            Flags().Clear(MUSIC_RESUME_PENDING);
            return;
        }
        Flags().Set(MUSIC_STOP);
        RaceMap();
        PostMusic(mIn.customSongEvent);
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_MAP_SCREEN: Go(&MusicLogic::MapScreenNoMusic); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_START_PURSUIT: Go(&MusicLogic::StartPursuit); return;
    case MR_POST_RACE: Go(&MusicLogic::PostRace); return;
    case MR_ABANDON:
        ClearForReady();
        Go(&MusicLogic::Ready);
        return;
    default: return;
    }
    // Car select is left out of the mask, matching the switch above, which has no case for it.
    if (CheckInterrupts(14))
        return;
    // Post-event comes first, then abandoning, then a pursuit, so a pursuit does not take over
    // from an event that has just ended.
    if (mIn.frontEndContext == kMusicContextPostEvent)
        Request(MR_POST_RACE);
    else if (Flags().Any(MUSIC_ABORT_ANY) || mIn.raceType < 0)
        Request(MR_ABANDON);
    else if (mIn.pursuitSubState != 2)
        Request(MR_START_PURSUIT);
    else if (Flags().Any(MUSIC_NEXT)) {
        // CheckInterrupts has already cleared a pending resume on this tick, so the entry step
        // takes its full path and posts the song again.
        Flags().Clear(MUSIC_NEXT);
        Dispatch(kFsmEntry);
    }
}

// ---- race states ----

void MusicLogic::RaceInit(int e)
{
    Named("Sound::MusicLogic::RaceInit");
    switch (e) {
    case kFsmEntry:
        // Requests the race map early, so that it has the half second below to become active.
        if (mIn.activeMap != 3) {
            mOwner.RequestMap(3);
            Flags().Set(MUSIC_NEXT);
        }
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_RACE_MUSIC: Go(&MusicLogic::RaceMusic); return;
    default: return;
    }
    if (CheckInterrupts(10))
        return;
    // Nothing is posted during the first half second in the state.
    if (TimeInState() < 0.5f)
        return;
    if (Flags().Any(MUSIC_RESUME_PENDING)) {
        Flags().Clear(MUSIC_RESUME_PENDING);
        Request(MR_RACE_MUSIC);
        return;
    }
    // Custom music does not wait for the hold; for other music the hold delays the first song.
    if (Flags().Any(MUSIC_CUSTOM))
        Flags().Clear(MUSIC_HOLD);
    if (Flags().Any(MUSIC_HOLD))
        return;
    RaceMap();
    // Cleared before the change to RaceMusic, whose tick would otherwise take the flag as a
    // request for another song and pick a second one at once.
    Flags().Clear(MUSIC_NEXT);
    const int song = mOwner.PickSong(kSongPoolRace);
    PostMusic(mOwner.GetRaceSongEvent(song));
    Request(MR_RACE_MUSIC);
}

void MusicLogic::RaceMusic(int e)
{
    Named("Sound::MusicLogic::RaceMusic");
    switch (e) {
    case kFsmEntry:
        // After an interruption that left map 3 active the music simply goes on. If the front end
        // loaded another map, the race map is requested again and MUSIC_NEXT makes the tick choose
        // a new song.
        if (Flags().Any(MUSIC_RESUME_PENDING)) {
            Flags().Clear(MUSIC_RESUME_PENDING);
            if (mIn.activeMap != 3) {
                mOwner.RequestMap(3);
                Flags().Set(MUSIC_NEXT);
            }
        }
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_POST_RACE: Go(&MusicLogic::PostRace); return;
    case MR_RESTART:
        // The flags are cleaned before the change of state, so RaceInit starts from them as a new
        // race would.
        ClearForRestart();
        Go(&MusicLogic::RaceInit);
        return;
    case MR_ABANDON:
        ClearForReady();
        Go(&MusicLogic::Ready);
        return;
    default: return;
    }
    if (CheckInterrupts(10))
        return;
    // Post-event is tested before restart and abandon, so a finished race plays its closing music
    // first.
    if (mIn.frontEndContext == kMusicContextPostEvent) {
        Request(MR_POST_RACE);
    } else if (Flags().Any(MUSIC_RESTART)) {
        ClearEnds();
        Request(MR_RESTART);
    } else if (Flags().Any(MUSIC_ABORT_ANY) || mIn.raceType < 0) {
        Request(MR_ABANDON);
    } else if (Flags().Any(MUSIC_NEXT)) {
        // A new song within the same race; the state and its time are left alone.
        Flags().Clear(MUSIC_NEXT);
        RaceMap();
        const int song = mOwner.PickSong(kSongPoolRace);
        PostMusic(mOwner.GetRaceSongEvent(song));
    }
}

void MusicLogic::PostRace(int e)
{
    Named("Sound::MusicLogic::PostRace");
    switch (e) {
    case kFsmEntry:
        // Anything other than a win, including an event that ended with no result flag, gets the
        // other music.
        PostMusic(Flags().Any(MUSIC_END_WIN) ? MusicEvent::kPostRaceWon : MusicEvent::kPostRaceOther);
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_READY: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_ABANDON:
        ClearForReady();
        Go(&MusicLogic::Ready);
        return;
    case MR_RESTART:
        // The closing music is stopped first. A mission goes back through Ready, which chooses its
        // kind of start afresh, while a race can go straight to RaceInit.
        Flags().Set(MUSIC_STOP);
        if (Mission()) {
            ClearForReady();
            Go(&MusicLogic::Ready);
        } else if (Race()) {
            ClearForRestart();
            Go(&MusicLogic::RaceInit);
        }
        return;
    default: return;
    }
    if (CheckInterrupts(10))
        return;
    // The closing music stays for as long as the post-event screen is up; restart or abandon is
    // decided once it has gone.
    if (mIn.frontEndContext == kMusicContextPostEvent)
        return;
    if (Flags().Any(MUSIC_RESTART)) {
        ClearEnds();
        Request(MR_RESTART);
    } else {
        Request(MR_ABANDON);
    }
}

// ---- pursuit states ----

void MusicLogic::StartPursuit(int e)
{
    Named("Sound::MusicLogic::StartPursuit");
    switch (e) {
    case kFsmEntry: return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    // The same code that brings Ready here moves this state on, once the opening music reports its
    // handover.
    case MR_START_PURSUIT: Go(&MusicLogic::WaitForHandover); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (mIn.pursuitSubState == 2 || Flags().Any(MUSIC_END_ANY) || mIn.frontEndContext == kMusicContextPostEvent) {
        Request(MR_TERMINAL);
        return;
    }
    // The delay must be exceeded, not just reached, so a very short pursuit does not load its
    // music.
    if (!(TimeInState() > mIn.tuning.pursuitStartDelay))
        return;
    if (Flags().Any(MUSIC_RESUME_PENDING)) {
        Resume();
        return;
    }
    // The state works in two phases told apart by MUSIC_HOLD. On the first tick past the delay the
    // flag is clear, so the song is posted below and the flag is set. Later ticks stop here until
    // MUSIC_HANDOVER is raised, and then the state moves on.
    if (Flags().Any(MUSIC_HOLD)) {
        if (Flags().Any(MUSIC_HANDOVER))
            Request(MR_START_PURSUIT);
        return;
    }
    // The song number is kept in a member as well as in the path value, because SaveSnapshot needs
    // it to restore the same song.
    mOwner.RequestMap(1);
    mPursuitSong = mOwner.PickSong(kSongPoolPursuit);
    mOwner.SetPathValue("psongID", mPursuitSong);
    PostMusic(MusicEvent::kPursuitStart);
    Flags().Set(MUSIC_HOLD);
}

void MusicLogic::WaitForHandover(int e)
{
    Named("Sound::MusicLogic::WaitForHandover");
    switch (e) {
    case kFsmEntry: return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_HIGH: Go(&MusicLogic::High); return;
    case MR_LOW: Go(&MusicLogic::Low); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_OUTRUN: Go(&MusicLogic::Outrun); return;
    case MR_SAFE: Go(&MusicLogic::Safe); return;
    case MR_UNSAFE: Go(&MusicLogic::Unsafe); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    // StartPursuit waits for this flag to rise; here the machine waits for it to fall again before
    // it releases the hold and picks a level.
    if (Flags().Any(MUSIC_HANDOVER))
        return;
    Flags().Clear(MUSIC_HOLD);
    if (!mIn.speechActivity)
        return;
    // The alarm rules come first, and intensity is judged only when they made no request. If
    // neither does, the state stays and asks again on the next tick.
    if (!PursuitAlarm())
        PursuitIntensity();
}

void MusicLogic::Low(int e)
{
    Named("Sound::MusicLogic::Low");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kPursuitLow); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_HIGH: Go(&MusicLogic::High); return;
    case MR_NORMAL: Go(&MusicLogic::Normal); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_OUTRUN: Go(&MusicLogic::Outrun); return;
    case MR_SAFE: Go(&MusicLogic::Safe); return;
    case MR_UNSAFE: Go(&MusicLogic::Unsafe); return;
    default: AcceptCommon(e); return;
    }
    // CheckInterrupts stands first because it must run on every tick; behind the speech test, a
    // silent spell would block pause and mute. The other pursuit levels use the same order.
    if (CheckInterrupts(15) || !mIn.speechActivity)
        return;
    // Low has its own chain in place of PursuitAlarm, because a cooled-down player may also be
    // fast. With a reference speed of 160, more than 104 mph leads to Outrun. If nothing else
    // happens, time alone raises the music to Normal.
    if (PursuitOver())
        Request(MR_TERMINAL);
    else if (Slow() && mIn.pursuerInView)
        Request(MR_HIGH);
    else if (CooledDown() && Slow())
        Request(EvadeChoice());
    else if (CooledDown() && mIn.playerSpeedMph > 0.65f * mReferenceSpeed)
        Request(MR_OUTRUN);
    else if (TimeInState() > mIn.tuning.lowToNormalTime)
        Request(MR_NORMAL);
}

void MusicLogic::Normal(int e)
{
    Named("Sound::MusicLogic::Normal");
    switch (e) {
    case kFsmEntry:
        PostMusic(MusicEvent::kPursuitNormal);
        // Refreshes the reference speed that the fractions in Low, High, Outrun and
        // PursuitIntensity are taken from. Without a known car the earlier value stays in use.
        if (mIn.playerCarKnown)
            mReferenceSpeed = mIn.playerTopSpeed;
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_HIGH: Go(&MusicLogic::High); return;
    case MR_LOW: Go(&MusicLogic::Low); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_OUTRUN: Go(&MusicLogic::Outrun); return;
    case MR_SAFE: Go(&MusicLogic::Safe); return;
    case MR_UNSAFE: Go(&MusicLogic::Unsafe); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || !mIn.speechActivity)
        return;
    // The alarm rules may end the state at once; only the choice of intensity waits for the
    // minimum time, which keeps the music from flickering between levels.
    if (PursuitAlarm())
        return;
    if (!(TimeInState() > mIn.tuning.normalMinTime))
        return;
    PursuitIntensity();
}

void MusicLogic::High(int e)
{
    Named("Sound::MusicLogic::High");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kPursuitHigh); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    // Both ways down lead to Normal, so High does not drop straight to Low.
    case MR_LOW:
    case MR_NORMAL: Go(&MusicLogic::Normal); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_OUTRUN: Go(&MusicLogic::Outrun); return;
    case MR_SAFE: Go(&MusicLogic::Safe); return;
    case MR_UNSAFE: Go(&MusicLogic::Unsafe); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || !mIn.speechActivity)
        return;
    if (PursuitOver()) {
        Request(MR_TERMINAL);
        return;
    }
    // Only the end of the pursuit may cut High short before its minimum time.
    if (!(TimeInState() > mIn.tuning.highMinTime))
        return;
    // Once the player has cooled down, speed decides. With a reference speed of 150 the limit is
    // 90 mph: at 80 the code asks for MR_LOW, which lands in Normal, and at 100 for Outrun. A slow
    // player goes to the evade choice before either.
    if (CooledDown()) {
        if (Slow())
            Request(EvadeChoice());
        else if (mIn.playerSpeedMph < 0.6f * mReferenceSpeed)
            Request(MR_LOW);
        else
            Request(MR_OUTRUN);
    } else if (TimeInState() > mIn.tuning.highToNormalTime) {
        // Not cooled down, but High has lasted long enough and steps down by time.
        Request(MR_NORMAL);
    }
}

void MusicLogic::Outrun(int e)
{
    Named("Sound::MusicLogic::Outrun");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kPursuitOutrun); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_REENGAGE: Go(&MusicLogic::High); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_SAFE: Go(&MusicLogic::Safe); return;
    case MR_UNSAFE: Go(&MusicLogic::Unsafe); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || !mIn.speechActivity)
        return;
    // Sub-state 0 returns to High at any moment, while leaving for Safe or Unsafe needs both the
    // minimum time and a low smoothed speed. With a reference speed of 160 that speed is below 20.
    if (PursuitOver())
        Request(MR_TERMINAL);
    else if (mIn.pursuitSubState == 0)
        Request(MR_REENGAGE);
    else if (TimeInState() > mIn.tuning.outrunMinTime && mIn.smoothedSpeed < 0.125f * mReferenceSpeed)
        Request(EvadeChoice());
}

void MusicLogic::Safe(int e)
{
    Named("Sound::MusicLogic::Safe");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kPursuitSafe); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_REENGAGE: Go(&MusicLogic::High); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_UNSAFE: Go(&MusicLogic::Unsafe); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || !mIn.speechActivity)
        return;
    // Safe gives way to Unsafe only while heatFlag is clear, and Unsafe returns only while it is
    // set. With a steady flag the two states therefore settle instead of alternating.
    if (PursuitOver())
        Request(MR_TERMINAL);
    else if (mIn.pursuitSubState == 0)
        Request(MR_REENGAGE);
    else if (TimeInState() > mIn.tuning.safeToUnsafeTime && !mIn.heatFlag)
        Request(MR_UNSAFE);
}

void MusicLogic::Unsafe(int e)
{
    Named("Sound::MusicLogic::Unsafe");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kPursuitUnsafe); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_REENGAGE: Go(&MusicLogic::High); return;
    case MR_TERMINAL: Go(&MusicLogic::Terminal); return;
    case MR_SAFE: Go(&MusicLogic::Safe); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || !mIn.speechActivity)
        return;
    if (PursuitOver())
        Request(MR_TERMINAL);
    else if (mIn.pursuitSubState == 0)
        Request(MR_REENGAGE);
    else if (TimeInState() > mIn.tuning.unsafeToSafeTime && mIn.heatFlag)
        Request(MR_SAFE);
}

void MusicLogic::Terminal(int e)
{
    Named("Sound::MusicLogic::Terminal");
    switch (e) {
    case kFsmEntry:
        // The tests run from strongest to weakest: an abort ends in silence, and the three ending
        // events follow only without one. The first match wins when several flags are up.
        if (Flags().Any(MUSIC_ABORT_ANY))
            Flags().Set(MUSIC_STOP);
        else if (Flags().Any(MUSIC_PURSUIT_TERMINATED))
            PostMusic(MusicEvent::kPursuitEndTerminated);
        else if (Flags().Any(MUSIC_AUDITION))
            PostMusic(MusicEvent::kPursuitEndAudition);
        else
            PostMusic(MusicEvent::kPursuitEndNormal);
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    // Elsewhere this code leads into Terminal; received here it means the ending is finished, so
    // the flags are cleaned and the machine returns to Ready.
    case MR_TERMINAL:
        ClearForReady();
        Go(&MusicLogic::Ready);
        return;
    case MR_POST_PURSUIT:
        // Stops the ending music before the change, because PostPursuit posts an event of its own
        // for a terminated pursuit.
        if (Flags().Any(MUSIC_PURSUIT_TERMINATED))
            Flags().Set(MUSIC_STOP);
        Go(&MusicLogic::PostPursuit);
        return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || mIn.cinematicBusy)
        return;
    // With none of these conditions met the state waits, so the ending music can play on.
    if (mIn.frontEndContext == kMusicContextPostEvent)
        Request(MR_POST_PURSUIT);
    else if (MissionOfKind0To2() && !Flags().Any(MUSIC_PURSUIT_TERMINATED))
        Request(MR_POST_PURSUIT);
    else if (Flags().Any(MUSIC_ABORT_ANY))
        Request(MR_TERMINAL);
}

void MusicLogic::PostPursuit(int e)
{
    Named("Sound::MusicLogic::PostPursuit");
    switch (e) {
    case kFsmEntry:
        if (Flags().Any(MUSIC_PURSUIT_TERMINATED))
            PostMusic(MusicEvent::kPostPursuitTerminated);
        return;
    case kFsmExit:
        NoteExit();
        // Cleaning on exit covers each way out, so the end flags of this pursuit do not reach the
        // next state.
        ClearForReady();
        return;
    case kFsmTick: break;
    case MR_READY:
    case MR_TERMINAL: Go(&MusicLogic::Ready); return;
    case MR_PAUSE: Go(&MusicLogic::Pause); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    default: return;
    }
    if (CheckInterrupts(10))
        return;
    // Waits until the pursuit has really ended and no cinematic is running.
    if (mIn.pursuitSubState != 2 || mIn.cinematicBusy)
        return;
    if (mIn.frontEndContext == kMusicContextPostEvent)
        return;
    // Missions of these kinds wait for an end flag, while everything else leaves as soon as the
    // post-event screen is gone.
    if (MissionOfKind0To2()) {
        if (Flags().Any(MUSIC_END_ANY))
            Request(MR_TERMINAL);
    } else {
        Request(MR_TERMINAL);
    }
}

// ---- chase and battle states ----

// The shared tick of StartChase (battle false) and StartBattle: true when the tick ended early.
bool MusicLogic::StartBattleLike(bool battle)
{
    if (CheckInterrupts(15) || mIn.cinematicBusy)
        return true;
    // Any one of these three bits holds back the start for this tick.
    if (mIn.gameStateFlags & (0x4000u | 0x100000u | 0x400000u))
        return true;
    // A chase waits its first 0.2 seconds; a battle may start at once.
    if (!battle && TimeInState() < 0.2f)
        return true;
    if (ChaseOver()) {
        Request(battle ? MR_BATTLE_TERMINATE : MR_CHASE_TERMINATE);
        return true;
    }
    if (Flags().Any(MUSIC_RESUME_PENDING)) {
        Resume();
        return true;
    }
    // The flags are read once, so the tests on the next line all judge the same moment.
    const uint32_t f = Flags().Load();
    if ((f & MUSIC_HOLD) && !(f & (MUSIC_HANDOVER | MUSIC_NEXT))) {
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float d = mIn.missionPosition[i] - mIn.playerPosition[i];
            d2 += d * d;
        }
        // Compares squares to spare the square root: 200 squared is 40000. An offset of (120, 160,
        // 0) gives exactly 40000 and still waits; only a greater distance releases the music.
        if (d2 > 200.0f * 200.0f) {
            // Trades the hold for MUSIC_NEXT. On the next tick the hold is gone, so the song
            // starts and sets it again; MUSIC_NEXT is still up and keeps the distance rule from
            // firing a second time. The handover state clears it on entry.
            Flags().Update(MUSIC_HOLD, MUSIC_NEXT);
            return true;
        }
    }
    // With the hold set, the tick can only wait for the handover. The hold comes from the state's
    // entry at first, and from StartBattleSong once the song is posted.
    if (Flags().Any(MUSIC_HOLD)) {
        if (Flags().Any(MUSIC_HANDOVER))
            Request(battle ? MR_START_BATTLE : MR_START_CHASE);
        return true;
    }
    StartBattleSong(battle);
    return false;
}

void MusicLogic::StartBattleSong(bool)
{
    // Chase and battle share map 2, its song pool and its opening event. They part ways after the
    // handover.
    mOwner.RequestMap(2);
    mChaseSong = mOwner.PickSong(kSongPoolChase);
    mOwner.SetPathValue("chasesongID", mChaseSong);
    PostMusic(MusicEvent::kChaseStart);
    Flags().Set(MUSIC_HOLD);
}

void MusicLogic::StartChase(int e)
{
    Named("Sound::MusicLogic::StartChase");
    switch (e) {
    case kFsmEntry:
        // Holds the music back until the distance rule in StartBattleLike releases it. When music
        // is being resumed the hold is not set.
        if (!Flags().Any(MUSIC_RESUME_PENDING))
            Flags().Set(MUSIC_HOLD);
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: StartBattleLike(false); return;
    case MR_START_CHASE: Go(&MusicLogic::ChaseHandover); return;
    case MR_CHASE_TERMINATE: Go(&MusicLogic::ChaseTerminate); return;
    default: AcceptCommon(e); return;
    }
}

void MusicLogic::ChaseHandover(int e)
{
    Named("Sound::MusicLogic::ChaseHandover");
    switch (e) {
    // Removes the flag that the distance rule left behind, which has done its work once the song
    // is running.
    case kFsmEntry: Flags().Clear(MUSIC_NEXT); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_CHASE_LOW: Go(&MusicLogic::ChaseLow); return;
    case MR_CHASE_TERMINATE: Go(&MusicLogic::ChaseTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver()) {
        Request(MR_CHASE_TERMINATE);
        return;
    }
    // As in WaitForHandover, the flag must fall before the hold is released. A chase then opens at
    // its lowest level.
    if (Flags().Any(MUSIC_HANDOVER))
        return;
    Flags().Clear(MUSIC_HOLD);
    Request(MR_CHASE_LOW);
}

void MusicLogic::ChaseLow(int e)
{
    Named("Sound::MusicLogic::ChaseLow");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kChaseLow); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_CHASE_MEDIUM: Go(&MusicLogic::ChaseMedium); return;
    case MR_CHASE_TERMINATE: Go(&MusicLogic::ChaseTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    // Both times must be exceeded, so the longer one decides: with 10 and 25 seconds the change
    // comes after 25.
    if (ChaseOver())
        Request(MR_CHASE_TERMINATE);
    else if (TimeInState() > mIn.tuning.chaseLowMinTime && TimeInState() > mIn.tuning.chaseLowToMediumTime)
        Request(MR_CHASE_MEDIUM);
}

void MusicLogic::ChaseMedium(int e)
{
    Named("Sound::MusicLogic::ChaseMedium");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kChaseMedium); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    // Chase music only climbs; there is no case for going back to ChaseLow.
    case MR_CHASE_HIGH: Go(&MusicLogic::ChaseHigh); return;
    case MR_CHASE_TERMINATE: Go(&MusicLogic::ChaseTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver())
        Request(MR_CHASE_TERMINATE);
    else if (TimeInState() > mIn.tuning.chaseMediumMinTime && TimeInState() > mIn.tuning.chaseMediumToHighTime)
        Request(MR_CHASE_HIGH);
}

void MusicLogic::ChaseHigh(int e)
{
    Named("Sound::MusicLogic::ChaseHigh");
    switch (e) {
    case kFsmEntry: PostMusic(MusicEvent::kChaseHigh); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_CHASE_TERMINATE: Go(&MusicLogic::ChaseTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    // The highest level has no timed rule and lasts until the chase ends or a screen interrupts
    // it.
    if (ChaseOver())
        Request(MR_CHASE_TERMINATE);
}

void MusicLogic::ChaseTerminate(int e)
{
    Named("Sound::MusicLogic::ChaseTerminate");
    switch (e) {
    case kFsmEntry:
        // An abort ends in silence even if a result flag is up. A terminated pursuit counts as
        // lost unless the win flag is set too, and with no result at all nothing is posted.
        if (Flags().Any(MUSIC_ABORT_ANY))
            Flags().Set(MUSIC_STOP);
        else if (Flags().Any(MUSIC_END_WIN | MUSIC_END_LOSE | MUSIC_PURSUIT_TERMINATED))
            PostMusic(Flags().Any(MUSIC_END_WIN) ? MusicEvent::kChaseEndWon : MusicEvent::kChaseEndLost);
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_POST_CHASE: Go(&MusicLogic::PostChase); return;
    case MR_RESTART:
        ClearForRestart();
        Go(&MusicLogic::StartChase);
        return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || mIn.cinematicBusy)
        return;
    // A restart is tested first, so it skips PostChase and goes back to StartChase.
    if (Flags().Any(MUSIC_RESTART)) {
        ClearEnds();
        Request(MR_RESTART);
    } else if (mIn.frontEndContext == kMusicContextPostEvent || mIn.raceType < 0) {
        Request(MR_POST_CHASE);
    }
}

void MusicLogic::PostChase(int e)
{
    Named("Sound::MusicLogic::PostChase");
    switch (e) {
    case kFsmEntry: return;
    case kFsmExit:
        NoteExit();
        // Runs on each way out, so the next state does not see this chase's end flags.
        ClearForReady();
        return;
    case kFsmTick: break;
    case MR_READY:
    case MR_CHASE_TERMINATE: Go(&MusicLogic::Ready); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_RESTART:
        ClearForRestart();
        Go(&MusicLogic::StartChase);
        return;
    default: return;
    }
    if (CheckInterrupts(15) || mIn.cinematicBusy)
        return;
    // A restart is accepted as soon as the post-event screen is gone; the plain return to Ready
    // also needs half a second in the state.
    if (Flags().Any(MUSIC_RESTART) && mIn.frontEndContext != kMusicContextPostEvent) {
        ClearEnds();
        Request(MR_RESTART);
    } else if (TimeInState() >= 0.5f && mIn.frontEndContext != kMusicContextPostEvent) {
        Request(MR_CHASE_TERMINATE);
    }
}

void MusicLogic::StartBattle(int e)
{
    Named("Sound::MusicLogic::StartBattle");
    switch (e) {
    case kFsmEntry:
        if (!Flags().Any(MUSIC_RESUME_PENDING))
            Flags().Set(MUSIC_HOLD);
        return;
    case kFsmExit: NoteExit(); return;
    // Shares the chase's start logic; the argument selects the battle codes and drops the 0.2
    // second wait.
    case kFsmTick: StartBattleLike(true); return;
    case MR_START_BATTLE: Go(&MusicLogic::BattleHandover); return;
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::BattleTerminate); return;
    default: AcceptCommon(e); return;
    }
}

void MusicLogic::BattleHandover(int e)
{
    Named("Sound::MusicLogic::BattleHandover");
    switch (e) {
    case kFsmEntry: Flags().Clear(MUSIC_NEXT); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    // A battle opens at High, unlike a chase, which opens at Low.
    case MR_BATTLE_HIGH: Go(&MusicLogic::BattleHigh); return;
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::BattleTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver()) {
        Request(MR_BATTLE_TERMINATE);
        return;
    }
    if (Flags().Any(MUSIC_HANDOVER))
        return;
    Flags().Clear(MUSIC_HOLD);
    Request(MR_BATTLE_HIGH);
}

// Every battle level enters through here. Setting both stamps to the present makes its timers
// count from entry, not from what happened in the previous level.
void MusicLogic::BattleEntry(uint32_t event)
{
    PostMusic(event);
    mBattleStampA = mBattleStampB = mClock;
}

// Refreshes the stamp of the side that is true now, so the other one ages. Stamp A holds the last
// moment the rival was ahead and stamp B the last moment it was not. If the rival was ahead until
// second 4 and has been behind since, at second 10 stamp A is 6 seconds old. An unknown rival
// gives -1 and leaves both stamps alone.
int MusicLogic::BattleWatch()
{
    if (!mIn.rivalKnown)
        return -1;
    if (RivalAhead()) {
        mBattleStampA = mClock;
        return 1;
    }
    mBattleStampB = mClock;
    return 0;
}

void MusicLogic::BattleLow(int e)
{
    Named("Sound::MusicLogic::BattleLow");
    switch (e) {
    case kFsmEntry: BattleEntry(MusicEvent::kChaseLow); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_BATTLE_HIGH: Go(&MusicLogic::BattleHigh); return;
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::BattleTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver()) {
        Request(MR_BATTLE_TERMINATE);
        return;
    }
    // No waiting time here: the rival getting ahead raises the music on the same tick.
    if (BattleWatch() == 1)
        Request(MR_BATTLE_HIGH);
}

void MusicLogic::BattleMedium(int e)
{
    Named("Sound::MusicLogic::BattleMedium");
    switch (e) {
    case kFsmEntry: BattleEntry(MusicEvent::kChaseMedium); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_BATTLE_LOW: Go(&MusicLogic::BattleLow); return;
    case MR_BATTLE_HIGH: Go(&MusicLogic::BattleHigh); return;
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::BattleTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver()) {
        Request(MR_BATTLE_TERMINATE);
        return;
    }
    // Called once and kept, because the call also moves the stamps. A rival ahead raises the level
    // at once, while dropping to Low needs it to have stayed behind for the set time.
    const int watch = BattleWatch();
    if (watch == 1)
        Request(MR_BATTLE_HIGH);
    else if (watch == 0 && Seconds(mBattleStampA) > mIn.tuning.battleMediumToLowTime)
        Request(MR_BATTLE_LOW);
}

void MusicLogic::BattleHigh(int e)
{
    Named("Sound::MusicLogic::BattleHigh");
    switch (e) {
    case kFsmEntry: BattleEntry(MusicEvent::kChaseHigh); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_BATTLE_MEDIUM: Go(&MusicLogic::BattleMedium); return;
    case MR_BATTLE_FREAKY: Go(&MusicLogic::BattleFreaky); return;
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::BattleTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver()) {
        Request(MR_BATTLE_TERMINATE);
        return;
    }
    // Both directions are timed. Stamp B measures how long the rival has been ahead without a
    // break, and stamp A how long it has been behind. A change of lead refreshes the opposite
    // stamp and so restarts that count.
    const int watch = BattleWatch();
    if (watch == 1 && Seconds(mBattleStampB) > mIn.tuning.battleHighToFreakyTime)
        Request(MR_BATTLE_FREAKY);
    else if (watch == 0 && Seconds(mBattleStampA) > mIn.tuning.battleHighToMediumTime)
        Request(MR_BATTLE_MEDIUM);
}

void MusicLogic::BattleFreaky(int e)
{
    Named("Sound::MusicLogic::BattleFreaky");
    switch (e) {
    case kFsmEntry: BattleEntry(MusicEvent::kBattleFreaky); return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_BATTLE_HIGH: Go(&MusicLogic::BattleHigh); return;
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::BattleTerminate); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15))
        return;
    if (ChaseOver()) {
        Request(MR_BATTLE_TERMINATE);
        return;
    }
    // BattleWatch has to run before the time is read, since it updates stamp A while the rival is
    // ahead. An unknown rival gives -1 and keeps the state.
    if (BattleWatch() == 0 && Seconds(mBattleStampA) > mIn.tuning.battleFreakyToHighTime)
        Request(MR_BATTLE_HIGH);
}

void MusicLogic::BattleTerminate(int e)
{
    Named("Sound::MusicLogic::BattleTerminate");
    switch (e) {
    case kFsmEntry:
        // The result is tested before quitting, so a battle that was won or lost gets its closing
        // music even if the quit flag is also set; ChaseTerminate tests the abort first.
        if (Flags().Any(MUSIC_END_WIN))
            PostMusic(MusicEvent::kChaseEndWon);
        else if (Flags().Any(MUSIC_END_LOSE | MUSIC_PURSUIT_TERMINATED))
            PostMusic(MusicEvent::kChaseEndLost);
        else if (Flags().Any(MUSIC_QUIT))
            Flags().Set(MUSIC_STOP);
        return;
    case kFsmExit: NoteExit(); return;
    case kFsmTick: break;
    case MR_RESTART:
        ClearForRestart();
        Go(&MusicLogic::StartBattle);
        return;
    case MR_POST_BATTLE: Go(&MusicLogic::PostBattle); return;
    default: AcceptCommon(e); return;
    }
    if (CheckInterrupts(15) || mIn.cinematicBusy)
        return;
    // Restart goes first, because the end flags tested below would otherwise lead to PostBattle.
    if (Flags().Any(MUSIC_RESTART)) {
        ClearEnds();
        Request(MR_RESTART);
    } else if (mIn.frontEndContext == kMusicContextPostEvent || mIn.raceType < 0 || Flags().Any(MUSIC_END_ANY)) {
        Request(MR_POST_BATTLE);
    }
}

void MusicLogic::PostBattle(int e)
{
    Named("Sound::MusicLogic::PostBattle");
    switch (e) {
    case kFsmEntry: return;
    case kFsmExit:
        NoteExit();
        ClearForReady();
        return;
    case kFsmTick: break;
    case MR_READY:
    case MR_BATTLE_TERMINATE: Go(&MusicLogic::Ready); return;
    case MR_CREDITS: Go(&MusicLogic::Credits); return;
    case MR_RESTART:
        ClearForRestart();
        Go(&MusicLogic::StartBattle);
        return;
    default: return;
    }
    if (CheckInterrupts(15) || mIn.cinematicBusy)
        return;
    // Stands before the half-second wait, so a restart is not delayed by it.
    if (Flags().Any(MUSIC_RESTART) && mIn.frontEndContext != kMusicContextPostEvent) {
        ClearEnds();
        Request(MR_RESTART);
        return;
    }
    if (TimeInState() < 0.5f)
        return;
    // Missions of these kinds leave on an end flag, whatever screen is up. The rest wait for the
    // post-event screen to go.
    if (MissionOfKind0To2()) {
        if (Flags().Any(MUSIC_END_ANY))
            Request(MR_BATTLE_TERMINATE);
    } else if (mIn.frontEndContext != kMusicContextPostEvent) {
        Request(MR_BATTLE_TERMINATE);
    }
}

// ---- song choice ----

MusicSongPools::MusicSongPools(uint32_t* seed, Ticker ticker) : mSeed(seed), mTicker(ticker ? ticker : &bGetTicker) {}

void MusicSongPools::SetCount(int pool, int count)
{
    if (pool < 0 || pool >= kSongPoolCount)
        return;
    // The availability mask has 32 bits: a longer list of songs uses its first 32.
    mCount[pool] = count < 0 ? 0 : count > 32 ? 32 : count;
    // An empty mask means that no song is left, so the next PickSong fills it for the new count.
    mMask[pool] = 0;
}

int MusicSongPools::Count(int pool) const { return pool >= 0 && pool < kSongPoolCount ? mCount[pool] : 0; }
uint32_t MusicSongPools::Mask(int pool) const { return pool >= 0 && pool < kSongPoolCount ? mMask[pool] : 0; }

// Draws songs like cards from a deck: a set bit in the pool's mask is a song not yet played in
// this round, and the chosen bit is cleared. Returns the song's index, or -1 for an unknown or
// empty pool.
int MusicSongPools::PickSong(int pool)
{
    if (pool < 0 || pool >= kSongPoolCount)
        return -1;
    const int count = mCount[pool];
    if (count <= 0)
        return -1;
    // Shifting a 32-bit value by 32 is undefined in C++, so a full pool gets its mask directly. A
    // count of 5 gives 0x1F.
    const uint32_t all = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
    uint32_t& mask = mMask[pool];
    if ((mask & all) == 0)
        mask = all;
    // Counts the songs still available; the random number is drawn from that many, not from the
    // whole pool.
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += int((mask >> i) & 1u);
    uint32_t localSeed = 0;
    // The seed is set from the ticker on every pick, so a seed supplied by the owner is
    // overwritten.
    uint32_t* seed = mSeed ? mSeed : &localSeed;
    *seed = mTicker();
    int j = n > 0 ? bRandomWithSeed(n, seed) : 0;
    // Keeps the rank within 0 to n - 1, so the search below finds a song.
    j = j < 0 ? 0 : j > n - 1 ? n - 1 : j;
    int taken = -1;
    int rank = 0;
    // Finds the set bit with rank j. With count 5 and mask 10110 the songs 1, 2 and 4 are left;
    // for j = 1 the loop passes song 1 at rank 0 and takes song 2, and the mask becomes 10010.
    for (int i = 0; i < count; ++i) {
        if (!((mask >> i) & 1u))
            continue;
        if (n == 1 || rank == j) {
            taken = i;
            break;
        }
        ++rank;
    }
    if (taken < 0)
        return -1;
    mask &= ~(1u << taken);
    // The last song of a round refills the mask at once but leaves itself out, so it does not open
    // the next round. With count 5 and song 3 last, the new mask is 10111. In a pool of one song
    // the mask ends up empty, the next call refills it and the same song plays again.
    if (n == 1)
        mask = all & ~(1u << taken);
    return taken;
}

} // namespace Sound
