// The music logic: its state machine base, the requests each state accepts, the pursuit, race,
// chase and battle rules, front-end interruptions with their resume, song choice and the shared
// flags word.
#include "game/audio/music/MusicLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Sound::MusicFlags;
using Sound::MusicLogic;
namespace Ev = Sound::MusicEvent;

// Test double for the owner that MusicLogic sends its requests to. It keeps what it is asked for
// in call order and raises the pending flags, but carries nothing out: no map is loaded, and
// neither the mailbox nor the flags are cleared here. A test that reuses it for a second phase
// must clear the lists and reset the flags itself.
class RecordingMusicOwner final : public Sound::IMusicRequests {
public:
    void PostMusicEvent(uint32_t id) override
    {
        // The mailbox keeps the latest event alone, while the list keeps the whole sequence.
        // Posting A then B leaves mailbox B and events {A, B}, so tests can check for extra posts
        // as well as for the last one.
        mailbox = id;
        events.push_back(id);
        MusicFlags().Set(Sound::MUSIC_EVENT_PENDING);
    }
    void RequestMap(int map) override
    {
        // Recording a request does not change the inputs' activeMap. A test that needs the map to
        // count as loaded sets activeMap by hand, as the race and world map tests do.
        maps.push_back(map);
        MusicFlags().Set(Sound::MUSIC_MAP_PENDING);
    }
    void SetPathValue(const char* name, int value) override { values.emplace_back(name, value); }
    int PickSong(int pool) override
    {
        // The pool asked for is recorded but does not affect the answer. The test fixes the draw
        // through nextSong, and -1 plays the part of an empty pool.
        picks.push_back(pool);
        return nextSong;
    }
    // Indices 0 to 2 give distinct events, so song 2 becomes 0x08000102. Anything outside that
    // range, including the -1 of an empty pool, gives 0, and the race test relies on this to see
    // event 0 posted.
    uint32_t GetRaceSongEvent(int index) override { return index >= 0 && index < 3 ? 0x08000100u + uint32_t(index) : 0; }
    uint32_t PendingMusicEvent() const override { return mailbox; }

    uint32_t mailbox = 0;
    int nextSong = 1;
    std::vector<uint32_t> events;
    std::vector<int> maps;
    std::vector<int> picks;
    std::vector<std::pair<std::string, int>> values;
};

// Holds the two things a MusicLogic is built on. Tests change `in` after building the logic and
// expect the next tick to see it, so the logic works on this very object and not on a snapshot.
// Several logics may share `in` and `owner` within one test, and then they share the clock and the
// recorded lists too.
class MusicLogicTest : public ::testing::Test {
protected:
    // The flags word is reached through a global accessor and outlives the fixture, so it is
    // zeroed on both sides of a test. Otherwise a leftover MUSIC_MUTED, say, would keep the next
    // test's machine in Ready.
    void SetUp() override { MusicFlags().Store(0); }
    void TearDown() override { MusicFlags().Store(0); }
    // Advances the real-time clock by `seconds` and ticks once.
    void TickAfter(MusicLogic& logic, float seconds)
    {
        // The clock counts 4000 units to the second, so 0.25 s adds 1000. Time moves only when a
        // test adds to the clock; a bare Update() is a tick at an unchanged time, which lets tests
        // tell rules that wait from rules that act at once.
        in.clock += uint32_t(seconds * 4000.0f);
        logic.Update();
    }
    Sound::MusicInputs in;
    RecordingMusicOwner owner;
};

// The constructor leaves the machine in Ready without posting or requesting anything. The first
// Update reads the title context and moves to Start, whose entry asks for map 0 and posts the
// title event within that same call.
TEST_F(MusicLogicTest, FreshMachineSitsInReadyAndDecidesFromInputsOnFirstUpdate)
{
    in.frontEndContext = Sound::kMusicContextTitle;
    MusicLogic logic(owner, in);
    EXPECT_STREQ(logic.CurrentName(), "Ready");
    EXPECT_TRUE(owner.events.empty()); // no entry step ran
    logic.Update();
    EXPECT_STREQ(logic.CurrentName(), "Start");
    EXPECT_STREQ(logic.StateName(), "Sound::MusicLogic::Start");
    EXPECT_EQ(owner.maps, std::vector<int>{0});
    EXPECT_EQ(owner.events, std::vector<uint32_t>{Ev::kTitle});
}

TEST_F(MusicLogicTest, ReadyRoutesTheEventKindToItsMusic)
{
    // One row per routing decision. The same race kind gives StartBattle with race type 5 and
    // RaceInit with type 1, while the custom and credits flags take precedence over the race. With
    // no event kind, sub-state 0 leads to StartPursuit and 2 leaves the machine in Ready.
    struct Case {
        uint32_t kind;
        int raceType;
        int subState;
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {Sound::kMusicEventMission, 2, 2, 0, "StartChase"},
        {Sound::kMusicEventRace, 5, 2, 0, "StartBattle"},
        {Sound::kMusicEventRace, 1, 2, 0, "RaceInit"},
        {0, -1, 0, 0, "StartPursuit"},
        {0, -1, 2, 0, "Ready"},
        {Sound::kMusicEventRace, 1, 2, Sound::MUSIC_CUSTOM, "Custom"},
        {Sound::kMusicEventRace, 1, 2, Sound::MUSIC_CREDITS, "Credits"},
        {Sound::kMusicEventRace, 1, 0, Sound::MUSIC_MUTED, "Ready"},
    };
    for (const Case& c : cases) {
        // The flags and inputs must be in place before the tick, because the route is chosen in
        // that one Update. A fresh logic for each row guarantees the start in Ready.
        MusicFlags().Store(c.flags);
        in.eventKindBits = c.kind;
        in.raceType = c.raceType;
        in.pursuitSubState = c.subState;
        MusicLogic logic(owner, in);
        logic.Update();
        EXPECT_STREQ(logic.CurrentName(), c.expected) << c.expected;
    }
    // An ended event is cleared in Ready and the music stopped, without a move.
    MusicFlags().Store(Sound::MUSIC_END_WIN);
    // The race kind is set here and race type 1 is left from the last row, so without the end flag
    // this tick would have a race to route. The whole word is compared afterwards: MUSIC_END_WIN
    // is gone and MUSIC_STOP is the one bit left.
    in.eventKindBits = Sound::kMusicEventRace;
    MusicLogic logic(owner, in);
    logic.Update();
    EXPECT_STREQ(logic.CurrentName(), "Ready");
    EXPECT_EQ(MusicFlags().Load(), uint32_t(Sound::MUSIC_STOP));
}

// Every state's accepted requests, and some it ignores. Inputs are neutral (no front-end context,
// no pursuit, no speech activity), so a state that runs its tick rule on an unlisted request
// stays where it is.
TEST_F(MusicLogicTest, EachStateAcceptsOnlyItsRequests)
{
    using S = void (MusicLogic::*)(int);
    struct Case {
        S from;
        int request;
        const char* expected;
    };
    // Some requests do not lead to the state they are named after. High answers MR_LOW with
    // Normal, stepping down one level; Custom turns MR_MAP_SCREEN into MapScreenNoMusic; and
    // StartPursuit, StartChase and StartBattle move on to their handover when sent their own
    // request. Where the expected name equals the starting one, the row shows that the machine
    // ends there, not whether the state was entered again.
    const Case cases[] = {
        {&MusicLogic::Ready, Sound::MR_READY, "Ready"},
        {&MusicLogic::Ready, Sound::MR_START, "Start"},
        {&MusicLogic::Ready, Sound::MR_START_PURSUIT, "StartPursuit"},
        {&MusicLogic::Ready, Sound::MR_START_CHASE, "StartChase"},
        {&MusicLogic::Ready, Sound::MR_RACE_INIT, "RaceInit"},
        {&MusicLogic::Ready, Sound::MR_CUSTOM, "Custom"},
        {&MusicLogic::Ready, Sound::MR_START_BATTLE, "StartBattle"},
        {&MusicLogic::Ready, Sound::MR_HIGH, "Ready"},
        {&MusicLogic::MapScreen, Sound::MR_CAR_SELECT, "CarSelect"},
        {&MusicLogic::MapScreen, Sound::MR_CREDITS, "Ready"}, // unlisted: its rule sees context 0
        {&MusicLogic::MapScreenNoMusic, Sound::MR_CUSTOM, "Custom"},
        {&MusicLogic::MapScreenNoMusic, Sound::MR_PAUSE, "MapScreenNoMusic"},
        {&MusicLogic::CarSelect, Sound::MR_MAP_SCREEN, "MapScreen"},
        {&MusicLogic::Credits, Sound::MR_PAUSE, "Pause"},
        {&MusicLogic::Pause, Sound::MR_CREDITS, "Credits"},
        {&MusicLogic::Custom, Sound::MR_MAP_SCREEN, "MapScreenNoMusic"},
        {&MusicLogic::Custom, Sound::MR_START_PURSUIT, "StartPursuit"},
        {&MusicLogic::Custom, Sound::MR_POST_RACE, "PostRace"},
        {&MusicLogic::Custom, Sound::MR_ABANDON, "Ready"},
        {&MusicLogic::Custom, Sound::MR_CAR_SELECT, "Custom"},
        {&MusicLogic::RaceInit, Sound::MR_RACE_MUSIC, "RaceMusic"},
        {&MusicLogic::RaceInit, Sound::MR_PAUSE, "RaceInit"},
        {&MusicLogic::RaceMusic, Sound::MR_POST_RACE, "PostRace"},
        {&MusicLogic::RaceMusic, Sound::MR_RESTART, "RaceInit"},
        {&MusicLogic::RaceMusic, Sound::MR_ABANDON, "Ready"},
        {&MusicLogic::RaceMusic, Sound::MR_MAP_SCREEN, "RaceMusic"},
        {&MusicLogic::PostRace, Sound::MR_ABANDON, "Ready"},
        {&MusicLogic::PostRace, Sound::MR_RACE_MUSIC, "PostRace"},
        {&MusicLogic::StartPursuit, Sound::MR_START_PURSUIT, "WaitForHandover"},
        {&MusicLogic::StartPursuit, Sound::MR_TERMINAL, "Terminal"},
        {&MusicLogic::StartPursuit, Sound::MR_CAR_SELECT, "CarSelect"},
        {&MusicLogic::StartPursuit, Sound::MR_HIGH, "StartPursuit"},
        {&MusicLogic::WaitForHandover, Sound::MR_HIGH, "High"},
        {&MusicLogic::WaitForHandover, Sound::MR_LOW, "Low"},
        {&MusicLogic::WaitForHandover, Sound::MR_OUTRUN, "Outrun"},
        {&MusicLogic::WaitForHandover, Sound::MR_NORMAL, "WaitForHandover"},
        {&MusicLogic::Low, Sound::MR_NORMAL, "Normal"},
        {&MusicLogic::Low, Sound::MR_LOW, "Low"},
        {&MusicLogic::Normal, Sound::MR_LOW, "Low"},
        {&MusicLogic::Normal, Sound::MR_REENGAGE, "Normal"},
        {&MusicLogic::High, Sound::MR_LOW, "Normal"},
        {&MusicLogic::High, Sound::MR_NORMAL, "Normal"},
        {&MusicLogic::High, Sound::MR_HIGH, "High"},
        {&MusicLogic::Outrun, Sound::MR_REENGAGE, "High"},
        {&MusicLogic::Outrun, Sound::MR_HIGH, "Outrun"},
        {&MusicLogic::Safe, Sound::MR_UNSAFE, "Unsafe"},
        {&MusicLogic::Safe, Sound::MR_SAFE, "Safe"},
        {&MusicLogic::Unsafe, Sound::MR_SAFE, "Safe"},
        {&MusicLogic::Unsafe, Sound::MR_OUTRUN, "Unsafe"},
        {&MusicLogic::Terminal, Sound::MR_TERMINAL, "Ready"},
        {&MusicLogic::Terminal, Sound::MR_POST_PURSUIT, "PostPursuit"},
        {&MusicLogic::Terminal, Sound::MR_PAUSE, "Pause"},
        {&MusicLogic::PostPursuit, Sound::MR_TERMINAL, "Ready"},
        {&MusicLogic::PostPursuit, Sound::MR_MAP_SCREEN, "PostPursuit"},
        {&MusicLogic::StartChase, Sound::MR_START_CHASE, "ChaseHandover"},
        {&MusicLogic::StartChase, Sound::MR_CHASE_TERMINATE, "ChaseTerminate"},
        {&MusicLogic::ChaseHandover, Sound::MR_CHASE_LOW, "ChaseLow"},
        {&MusicLogic::ChaseHandover, Sound::MR_CHASE_HIGH, "ChaseHandover"},
        {&MusicLogic::ChaseLow, Sound::MR_CHASE_MEDIUM, "ChaseMedium"},
        {&MusicLogic::ChaseLow, Sound::MR_CHASE_HIGH, "ChaseLow"},
        {&MusicLogic::ChaseMedium, Sound::MR_CHASE_HIGH, "ChaseHigh"},
        {&MusicLogic::ChaseHigh, Sound::MR_CHASE_TERMINATE, "ChaseTerminate"},
        {&MusicLogic::ChaseHigh, Sound::MR_CHASE_LOW, "ChaseHigh"},
        {&MusicLogic::ChaseTerminate, Sound::MR_POST_CHASE, "PostChase"},
        {&MusicLogic::ChaseTerminate, Sound::MR_RESTART, "StartChase"},
        {&MusicLogic::PostChase, Sound::MR_CHASE_TERMINATE, "Ready"},
        {&MusicLogic::PostChase, Sound::MR_RESTART, "StartChase"},
        {&MusicLogic::PostChase, Sound::MR_PAUSE, "PostChase"},
        {&MusicLogic::StartBattle, Sound::MR_START_BATTLE, "BattleHandover"},
        {&MusicLogic::StartBattle, Sound::MR_START_CHASE, "StartBattle"},
        {&MusicLogic::BattleHandover, Sound::MR_BATTLE_HIGH, "BattleHigh"},
        {&MusicLogic::BattleHandover, Sound::MR_BATTLE_LOW, "BattleHandover"},
        {&MusicLogic::BattleLow, Sound::MR_BATTLE_HIGH, "BattleHigh"},
        {&MusicLogic::BattleLow, Sound::MR_BATTLE_MEDIUM, "BattleLow"},
        {&MusicLogic::BattleMedium, Sound::MR_BATTLE_LOW, "BattleLow"},
        {&MusicLogic::BattleHigh, Sound::MR_BATTLE_MEDIUM, "BattleMedium"},
        {&MusicLogic::BattleHigh, Sound::MR_BATTLE_FREAKY, "BattleFreaky"},
        {&MusicLogic::BattleHigh, Sound::MR_BATTLE_LOW, "BattleHigh"},
        {&MusicLogic::BattleFreaky, Sound::MR_BATTLE_HIGH, "BattleHigh"},
        {&MusicLogic::BattleTerminate, Sound::MR_POST_BATTLE, "PostBattle"},
        {&MusicLogic::BattleTerminate, Sound::MR_RESTART, "StartBattle"},
        {&MusicLogic::PostBattle, Sound::MR_BATTLE_TERMINATE, "Ready"},
        {&MusicLogic::PostBattle, Sound::MR_POST_BATTLE, "PostBattle"},
    };
    // Sub-state 2 is what makes the inputs neutral for Ready. With 0 and no event, Ready's rule
    // would leave for StartPursuit, as the routing test shows, and rows expected to end in Ready
    // could move on.
    in.pursuitSubState = 2;
    for (const Case& c : cases) {
        // States set flags as they are entered and ticked, such as MUSIC_HOLD when a pursuit song
        // starts. The word is zeroed so that no row depends on the rows before it.
        MusicFlags().Store(0);
        MusicLogic logic(owner, in);
        logic.Enter(c.from);
        // The name is taken before the dispatch, since afterwards CurrentName() may report another
        // state and the failure message could no longer say where the row began.
        const std::string from = logic.CurrentName();
        logic.Dispatch(c.request);
        EXPECT_STREQ(logic.CurrentName(), c.expected) << from << " request " << c.request;
    }
}

TEST_F(MusicLogicTest, TransitionRunsExitThenEntryAndStampsAfterTheEntry)
{
    in.pursuitSubState = 0;
    // The delay is longer than the one second this test spends in StartPursuit, so the Update
    // below counts as a tick without starting a song.
    in.tuning.pursuitStartDelay = 5.0f;
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::StartPursuit);
    in.clock += 4000;
    EXPECT_FLOAT_EQ(logic.TimeInState(), 1.0f);
    logic.Update();
    EXPECT_EQ(logic.TicksInState(), 1u);
    // The clock has not moved since the last tick, so the new state must report 0 ticks and 0
    // seconds, and its entry time must equal the raw clock value rather than a time in seconds. If
    // the old stamp were kept, TimeInState() would still read 1.0.
    logic.Dispatch(Sound::MR_START_PURSUIT);
    EXPECT_STREQ(logic.CurrentName(), "WaitForHandover");
    EXPECT_STREQ(MusicLogic::NameOf(logic.Previous()), "StartPursuit");
    EXPECT_EQ(logic.TicksInState(), 0u);
    EXPECT_FLOAT_EQ(logic.TimeInState(), 0.0f);
    EXPECT_EQ(logic.EntryTime(), in.clock);
}

TEST_F(MusicLogicTest, WaitForHandoverGoesToOutrunAsSoonAsSpeedIsAboveZeroBeforeNormalWasEntered)
{
    in.speechActivity = true;
    in.pursuitSubState = 0;
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::WaitForHandover);
    // The reference speed is taken from the player's top speed on entering Normal. Here Normal has
    // not been entered, so it is 0 and the Outrun threshold derived from it is 0 as well. The
    // comparison is strict: standing still does not pass it, but 0.01 does.
    EXPECT_FLOAT_EQ(logic.ReferenceSpeed(), 0.0f);
    logic.Update(); // speed 0: 0 > 0 fails; no cops, no view: nothing
    EXPECT_STREQ(logic.CurrentName(), "WaitForHandover");
    in.smoothedSpeed = 0.01f;
    logic.Update();
    EXPECT_STREQ(logic.CurrentName(), "Outrun");
    EXPECT_EQ(owner.events.back(), Ev::kPursuitOutrun);
}

TEST_F(MusicLogicTest, WaitForHandoverHoldsWhileTheHandoverMarkerIsSet)
{
    in.speechActivity = true;
    in.pursuitSubState = 0;
    in.smoothedSpeed = 10.0f;
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::WaitForHandover);
    // Speed 10 is above the zero threshold, so without the marker this tick would go to Outrun.
    // While MUSIC_HANDOVER is set the state neither moves nor releases MUSIC_HOLD.
    MusicFlags().Set(Sound::MUSIC_HANDOVER | Sound::MUSIC_HOLD);
    logic.Update();
    EXPECT_STREQ(logic.CurrentName(), "WaitForHandover");
    EXPECT_TRUE(MusicFlags().Any(Sound::MUSIC_HOLD));
    // Once the marker is cleared, a single Update does both things: it drops MUSIC_HOLD and then
    // applies the speed rule, ending in Outrun.
    MusicFlags().Clear(Sound::MUSIC_HANDOVER);
    logic.Update();
    EXPECT_FALSE(MusicFlags().Any(Sound::MUSIC_HOLD));
    EXPECT_STREQ(logic.CurrentName(), "Outrun");
}

TEST_F(MusicLogicTest, StartPursuitWaitsItsDelayThenStartsTheSongUnderHold)
{
    in.tuning.pursuitStartDelay = 1.0f;
    in.pursuitSubState = 0;
    owner.nextSong = 4;
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::StartPursuit);
    TickAfter(logic, 1.0f); // exactly the delay: not yet
    EXPECT_TRUE(owner.events.empty());
    // 1.25 s have now passed, which is more than the 1.0 s delay, so this one tick makes the whole
    // set of requests: map 1, a draw from the pursuit pool, the song number under the path name,
    // and the start event. MUSIC_HOLD is raised along with them.
    TickAfter(logic, 0.25f);
    EXPECT_EQ(owner.maps, std::vector<int>{1});
    EXPECT_EQ(owner.picks, std::vector<int>{Sound::kSongPoolPursuit});
    ASSERT_EQ(owner.values.size(), 1u);
    EXPECT_EQ(owner.values[0], (std::pair<std::string, int>("psongID", 4)));
    EXPECT_EQ(owner.events, std::vector<uint32_t>{Ev::kPursuitStart});
    EXPECT_TRUE(MusicFlags().Any(Sound::MUSIC_HOLD));
    TickAfter(logic, 0.1f);
    EXPECT_STREQ(logic.CurrentName(), "StartPursuit");
    // The state stays put until the handover marker appears, however often it is ticked. The test
    // sets the marker by hand, as the recording owner plays no music that could raise it.
    MusicFlags().Set(Sound::MUSIC_HANDOVER);
    TickAfter(logic, 0.1f);
    EXPECT_STREQ(logic.CurrentName(), "WaitForHandover");
    in.pursuitSubState = 2;
    // The second machine shares the clock and the flags left by the first. With sub-state 2 its
    // first Update goes straight to Terminal, without waiting for the start delay.
    MusicLogic other(owner, in);
    other.Enter(&MusicLogic::StartPursuit);
    other.Update();
    EXPECT_STREQ(other.CurrentName(), "Terminal");
}

TEST_F(MusicLogicTest, HighCooledDownBelowSixTenthsOfReferenceSpeedGoesToNormal)
{
    in.speechActivity = true;
    in.playerCarKnown = true;
    in.playerTopSpeed = 100.0f;
    in.tuning.highMinTime = 2.0f;
    in.tuning.highToNormalTime = 30.0f;
    MusicLogic logic(owner, in);
    // Normal is entered first because that entry fixes the reference speed at the top speed of
    // 100. The limits used below follow from it: slow is under 0.125 x 100 = 12.5, and cooled down
    // is under 0.6 x 100 = 60. Entering High directly would leave the reference at 0.
    logic.Enter(&MusicLogic::Normal);
    EXPECT_FLOAT_EQ(logic.ReferenceSpeed(), 100.0f);
    logic.Dispatch(Sound::MR_HIGH);
    in.pursuitSubState = 1;
    in.secondsSinceEngaged = 5.0f;
    in.playerSpeedMph = 50.0f; // not slow (12.5), below 60
    TickAfter(logic, 2.0f);    // not past the minimum time
    EXPECT_STREQ(logic.CurrentName(), "High");
    // 2.5 s in High is past the 2 s minimum, and 50 lies between 12.5 and 60, so the machine drops
    // to Normal. At exactly 2.0 s the tick before did nothing, because the minimum time must be
    // exceeded.
    TickAfter(logic, 0.5f);
    EXPECT_STREQ(logic.CurrentName(), "Normal");
    // The same above 0.6 x the reference speed leaves for Outrun; slow gives the evade choice.
    logic.Dispatch(Sound::MR_HIGH);
    in.playerSpeedMph = 61.0f;
    TickAfter(logic, 2.5f);
    EXPECT_STREQ(logic.CurrentName(), "Outrun");
    logic.Dispatch(Sound::MR_REENGAGE);
    // 5 is below the slow limit of 12.5, so neither the Normal nor the Outrun exit applies. The
    // heat flag then decides between Safe and Unsafe, and being set it gives Safe.
    in.playerSpeedMph = 5.0f;
    in.heatFlag = true;
    TickAfter(logic, 2.5f);
    EXPECT_STREQ(logic.CurrentName(), "Safe");
}

TEST_F(MusicLogicTest, OutrunFallsToSafeOrUnsafeByTheHeatFlag)
{
    // Both passes differ in the heat flag alone. The inputs are rebuilt from defaults each time,
    // clock and tuning included, so the second pass does not inherit the sub-state 0 that ends the
    // first.
    for (bool heat : {true, false}) {
        in = {};
        in.speechActivity = true;
        in.playerCarKnown = true;
        in.playerTopSpeed = 80.0f;
        in.tuning.outrunMinTime = 2.0f;
        in.pursuitSubState = 1;
        in.heatFlag = heat;
        MusicLogic logic(owner, in);
        // Passing through Normal sets the reference speed to 80. Without it the slow limit would
        // be 0.125 x 0 = 0, speed 9 would not be below it, and Outrun would not be left.
        logic.Enter(&MusicLogic::Normal);
        logic.Dispatch(Sound::MR_OUTRUN);
        in.smoothedSpeed = 9.0f; // below 10 = 0.125 x 80
        TickAfter(logic, 2.0f); // exactly the minimum time: not yet
        EXPECT_STREQ(logic.CurrentName(), "Outrun");
        TickAfter(logic, 0.1f);
        EXPECT_STREQ(logic.CurrentName(), heat ? "Safe" : "Unsafe");
        // Back at sub-state 0, Safe and Unsafe both return to High on the next tick. The clock
        // stands still here, so no minimum time guards this way out.
        in.pursuitSubState = 0;
        logic.Update();
        EXPECT_STREQ(logic.CurrentName(), "High");
    }
}

TEST_F(MusicLogicTest, PauseDuringRaceInitWaitsThenTheRaceSongStarts)
{
    in.eventKindBits = Sound::kMusicEventRace;
    in.raceType = 1;
    in.activeMap = 3;
    owner.nextSong = 2;
    MusicLogic logic(owner, in);
    logic.Update();
    ASSERT_STREQ(logic.CurrentName(), "RaceInit");
    // The pause menu opens while RaceInit is still waiting. Two seconds go by, well past the half
    // second it normally needs, yet no song is posted; MUSIC_RESUME_PENDING records that the start
    // is still owed.
    in.frontEndContext = Sound::kMusicContextPause;
    TickAfter(logic, 1.0f);
    TickAfter(logic, 1.0f);
    EXPECT_STREQ(logic.CurrentName(), "RaceInit");
    EXPECT_TRUE(MusicFlags().Any(Sound::MUSIC_RESUME_PENDING));
    EXPECT_TRUE(owner.events.empty());
    in.frontEndContext = Sound::kMusicContextNone;
    TickAfter(logic, 0.1f); // the menu closed: the race song starts
    EXPECT_STREQ(logic.CurrentName(), "RaceMusic");
    EXPECT_EQ(owner.events, std::vector<uint32_t>{0x08000102u});
    EXPECT_FALSE(MusicFlags().Any(Sound::MUSIC_RESUME_PENDING));
    // A race without the pause waits its half second, then picks and posts a race song.
    MusicFlags().Store(0);
    // The second machine starts in Ready with the same race inputs. Its first Update reaches
    // RaceInit at an unchanged clock, so the waits below count from there: 0.4 s is too early, and
    // 0.4 + 0.2 = 0.6 s is past the half second.
    owner.events.clear();
    MusicLogic second(owner, in);
    second.Update();
    TickAfter(second, 0.4f);
    EXPECT_TRUE(owner.events.empty());
    TickAfter(second, 0.2f);
    EXPECT_STREQ(second.CurrentName(), "RaceMusic");
    EXPECT_EQ(owner.events, std::vector<uint32_t>{0x08000102u});
    // The song's end asks for the next.
    MusicFlags().Set(Sound::MUSIC_NEXT);
    // The song number -1 goes through GetRaceSongEvent, which returns 0 for it. The machine posts
    // that 0 rather than skipping the post, so whoever receives music events must accept it.
    owner.nextSong = -1;
    second.Update();
    EXPECT_EQ(owner.events.back(), 0u); // an empty pool posts event 0
}

TEST_F(MusicLogicTest, EndOfEventFlagsChooseTheWonOrLostVariants)
{
    // Each of these endings is chosen by the flags at the moment the state is entered. Battles
    // share the chase's won and lost events, and Terminal posts its normal ending when neither the
    // terminated nor the audition flag is set.
    struct Case {
        void (MusicLogic::*state)(int);
        uint32_t flags;
        uint32_t event;
    } cases[] = {
        {&MusicLogic::PostRace, Sound::MUSIC_END_WIN, Ev::kPostRaceWon},
        {&MusicLogic::PostRace, Sound::MUSIC_END_LOSE, Ev::kPostRaceOther},
        {&MusicLogic::ChaseTerminate, Sound::MUSIC_END_WIN, Ev::kChaseEndWon},
        {&MusicLogic::ChaseTerminate, Sound::MUSIC_END_LOSE, Ev::kChaseEndLost},
        {&MusicLogic::BattleTerminate, Sound::MUSIC_END_WIN, Ev::kChaseEndWon},
        {&MusicLogic::BattleTerminate, Sound::MUSIC_END_LOSE, Ev::kChaseEndLost},
        {&MusicLogic::Terminal, Sound::MUSIC_PURSUIT_TERMINATED, Ev::kPursuitEndTerminated},
        {&MusicLogic::Terminal, Sound::MUSIC_AUDITION, Ev::kPursuitEndAudition},
        {&MusicLogic::Terminal, 0, Ev::kPursuitEndNormal},
    };
    for (const Case& c : cases) {
        // The flags must be stored before Enter, because the entry step reads them and posts at
        // once; no Update is involved. The size check then proves that exactly one event came out,
        // and it also guards the access to events[0].
        MusicFlags().Store(c.flags);
        owner.events.clear();
        MusicLogic logic(owner, in);
        logic.Enter(c.state);
        ASSERT_EQ(owner.events.size(), 1u) << MusicLogic::NameOf(logic.Current());
        EXPECT_EQ(owner.events[0], c.event) << MusicLogic::NameOf(logic.Current());
    }
    // An aborted pursuit stops instead of posting an ending.
    MusicFlags().Store(Sound::MUSIC_QUIT);
    owner.events.clear();
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::Terminal);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_TRUE(MusicFlags().Any(Sound::MUSIC_STOP));
}

TEST_F(MusicLogicTest, WorldMapDuringAPursuitResumesTheSavedSongAndState)
{
    in.speechActivity = true;
    in.pursuitSubState = 0;
    // Map 1 is the one a pursuit start asks for. It counts as loaded while the pursuit runs, and
    // is swapped for map 0 further down to imitate the front end having replaced it.
    in.activeMap = 1;
    in.pursuerInView = true;
    owner.nextSong = 3;
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::StartPursuit);
    TickAfter(logic, 0.1f); // song 3 starts
    // MUSIC_HOLD was raised by the song start and is dropped by hand, since the recording owner
    // does not react to it. The two dispatches then walk StartPursuit to WaitForHandover to High
    // without any time passing.
    MusicFlags().Clear(Sound::MUSIC_HOLD);
    logic.Dispatch(Sound::MR_START_PURSUIT);
    logic.Dispatch(Sound::MR_HIGH);
    ASSERT_STREQ(logic.CurrentName(), "High");
    in.frontEndContext = Sound::kMusicContextWorldMap;
    logic.Update();
    EXPECT_STREQ(logic.CurrentName(), "MapScreen");
    EXPECT_TRUE(MusicFlags().Any(Sound::MUSIC_RESUME_PENDING));
    in.activeMap = 0;
    in.frontEndContext = Sound::kMusicContextNone;
    logic.Update(); // MapScreen -> Ready
    EXPECT_STREQ(logic.CurrentName(), "Ready");
    logic.Update(); // Ready -> StartPursuit
    EXPECT_STREQ(logic.CurrentName(), "StartPursuit");
    // The trip through the map screen and StartPursuit may have recorded requests of its own.
    // Emptying the lists here means that the checks below see just what the resuming tick asks
    // for.
    owner.values.clear();
    owner.maps.clear();
    owner.events.clear();
    // The way back takes three ticks: MapScreen to Ready, Ready to StartPursuit, and now
    // StartPursuit to High. Since activeMap is 0, the resume asks for map 1 again, sends song 3,
    // and posts the event of High rather than the pursuit start, then clears MUSIC_RESUME_PENDING.
    logic.Update(); // the interruption check resumes
    EXPECT_STREQ(logic.CurrentName(), "High");
    EXPECT_EQ(owner.maps, std::vector<int>{1});
    ASSERT_EQ(owner.values.size(), 1u);
    EXPECT_EQ(owner.values[0], (std::pair<std::string, int>("psongID", 3)));
    EXPECT_EQ(owner.events, std::vector<uint32_t>{Ev::kPursuitHigh});
    EXPECT_FALSE(MusicFlags().Any(Sound::MUSIC_RESUME_PENDING));
}

TEST_F(MusicLogicTest, MutedMusicReturnsEveryStateToReadyAndReadyWaits)
{
    MusicLogic logic(owner, in);
    for (auto state : {&MusicLogic::High, &MusicLogic::ChaseLow, &MusicLogic::MapScreen, &MusicLogic::Pause,
                       &MusicLogic::RaceMusic}) {
        // One logic serves the whole loop, so the mute and quit flags of the previous pass must go
        // before the next state is entered. Otherwise MUSIC_QUIT would already be set and its
        // check would prove nothing.
        MusicFlags().Store(0);
        logic.Enter(state);
        MusicFlags().Set(Sound::MUSIC_MUTED);
        logic.Update();
        EXPECT_STREQ(logic.CurrentName(), "Ready");
        EXPECT_TRUE(MusicFlags().Any(Sound::MUSIC_QUIT));
    }
    // The title context would normally take Ready to Start, as the first test shows. MUSIC_MUTED
    // is still set from the last pass, and it wins.
    in.frontEndContext = Sound::kMusicContextTitle;
    logic.Update();
    EXPECT_STREQ(logic.CurrentName(), "Ready");
}

TEST_F(MusicLogicTest, BattleRisesToFreakyWhileTheRivalStaysAhead)
{
    in.tuning.battleHighToFreakyTime = 2.0f;
    in.tuning.battleFreakyToHighTime = 1.0f;
    in.raceType = 5;
    in.rivalKnown = true;
    // The heading points along the first axis and the rival sits 10 units along it, which counts
    // as ahead. Moving it to -10 puts it behind without touching the player.
    in.playerHeading[0] = 1.0f;
    in.rivalPosition[0] = 10.0f;
    MusicLogic logic(owner, in);
    logic.Enter(&MusicLogic::BattleHigh);
    TickAfter(logic, 1.0f);
    TickAfter(logic, 1.0f); // exactly 2 s ahead: not yet
    EXPECT_STREQ(logic.CurrentName(), "BattleHigh");
    TickAfter(logic, 0.5f);
    EXPECT_STREQ(logic.CurrentName(), "BattleFreaky");
    EXPECT_EQ(owner.events.back(), Ev::kBattleFreaky);
    // With the rival behind, the way down has its own limit of 1 s. After 0.5 s nothing happens;
    // after 1.5 s in total the battle returns to High.
    in.rivalPosition[0] = -10.0f;
    TickAfter(logic, 0.5f);
    EXPECT_STREQ(logic.CurrentName(), "BattleFreaky");
    TickAfter(logic, 1.0f);
    EXPECT_STREQ(logic.CurrentName(), "BattleHigh");
    // Without a rival neither branch runs.
    in.rivalKnown = false;
    TickAfter(logic, 100.0f);
    EXPECT_STREQ(logic.CurrentName(), "BattleHigh");
}

// A repeatable ticker for the song pools. Each call adds the same odd step, wrapping modulo 2^32,
// so a given start value yields the same draws on each run. The state is global because the pools
// take a plain function pointer, which cannot carry any.
uint32_t gTestTicker = 0;
uint32_t StepTicker() { return gTestTicker += 0x9E3779B9u; }

TEST(MusicSongPoolsTest, PicksNeverRepeatAcrossARefill)
{
    for (uint32_t start = 0; start < 50; ++start) {
        // Fifty different ticker starts give the shuffle fifty chances to go wrong. The no-repeat
        // rule matters at the refill, where an unlucky shuffle could put the song just played
        // first again.
        gTestTicker = start * 7919u;
        uint32_t seed = 0;
        Sound::MusicSongPools pools(&seed, &StepTicker);
        std::vector<int> picks;
        for (int i = 0; i < 7; ++i)
            picks.push_back(pools.PickSong(Sound::kSongPoolPursuit));
        // The first six picks are sorted in a copy, as the original order is still needed below.
        // Sorted, they must be 0 to 5, each song once; the seventh comes from the refilled pool
        // and must differ from the sixth.
        std::vector<int> first(picks.begin(), picks.begin() + 6);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_NE(picks[6], picks[5]);
        EXPECT_NE(seed, 0u); // the seed word is the ticker's, stepped by the draw
    }
}

TEST(MusicSongPoolsTest, EmptyAndUnknownPoolsGiveMinusOneAndLongListsAreCapped)
{
    uint32_t seed = 0;
    Sound::MusicSongPools pools(&seed, &StepTicker);
    EXPECT_EQ(pools.PickSong(Sound::kSongPoolRace), -1); // no race songs yet
    EXPECT_EQ(pools.PickSong(7), -1);
    EXPECT_EQ(pools.PickSong(-1), -1);
    // A count of 40 is cut to 32. Drawing 32 times and finding 0 to 31 once each shows that the
    // cut list is still played through completely before anything repeats.
    pools.SetCount(Sound::kSongPoolRace, 40);
    EXPECT_EQ(pools.Count(Sound::kSongPoolRace), 32);
    std::vector<int> seen;
    for (int i = 0; i < 32; ++i)
        seen.push_back(pools.PickSong(Sound::kSongPoolRace));
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(seen[i], i);
    pools.SetCount(Sound::kSongPoolChase, 1);
    EXPECT_EQ(pools.PickSong(Sound::kSongPoolChase), 0);
    EXPECT_EQ(pools.PickSong(Sound::kSongPoolChase), 0); // one song: it plays again
}

TEST(MusicFlagsTest, ChangesFromTwoThreadsLoseNoBit)
{
    // A word local to this test, so the toggling leaves the shared flags alone. The lambda
    // captures it by reference, and both threads must therefore be joined before it goes out of
    // scope.
    Sound::MusicFlagWord word;
    constexpr int kRounds = 20000;
    auto toggler = [&](uint32_t bit) {
        for (int i = 0; i < kRounds; ++i) {
            word.Set(bit);
            word.Update(bit, bit); // a clear-and-set of the same bit keeps it
            word.Clear(bit);
        }
        word.Set(bit);
    };
    std::thread a(toggler, uint32_t(Sound::MUSIC_HANDOVER));
    std::thread b(toggler, uint32_t(Sound::MUSIC_NEXT));
    // The main thread is a third writer on a third bit. If a change were a separate load and
    // store, one thread could write back a stale word and undo another's bit in between.
    for (int i = 0; i < kRounds; ++i) {
        word.Set(Sound::MUSIC_HOLD);
        word.Clear(Sound::MUSIC_HOLD);
    }
    a.join();
    b.join();
    // Both togglers finish by setting their bit and the main loop finishes by clearing MUSIC_HOLD,
    // so exactly two bits must remain. Reading after the joins makes this the final value; a lost
    // set or a lost clear would each break the equality.
    EXPECT_EQ(word.Load(), uint32_t(Sound::MUSIC_HANDOVER | Sound::MUSIC_NEXT));
}

} // namespace
