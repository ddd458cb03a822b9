/*
 * Exercises the music controller, the player object and the marker and position callbacks one call
 * at a time, then checks what they leave in the shared flag word behind MusicFlags(). Controller
 * tests script the game through a fake source, tick UpdateParams or post messages, and read back
 * flags, inputs or logic state. Player tests attach the controller to a player, supply a map image
 * built in memory, and let the player's own UpdateParams consume what the controller posted.
 * Flags, source, allocator, map provider, stream hook and clock are reached through free or static
 * names, so tests must reset what they change or the next test inherits it.
 */
#include "game/audio/music/MusicPlayback.h"

#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/qv/CoreAllocator.h"

#include "formats/music/MusicMapWriter.h"

#include "tests/game/audio/AudioTestHelpers.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace musicplaybacktest {

using namespace Sound;

// Constructors take these records by address, so they sit at namespace scope and outlast every
// object built from them.
const SndTypeInfo kPlaybackRecord{SndObjectCode(0, 6, 1), "SFXCTL_MusicPlayback", nullptr, nullptr};
const SndTypeInfo kPlayerRecord{SndObjectCode(0, 0, 1), "SFXOBJ_MusicPlayer", nullptr, nullptr};

// The game as the controller sees it, scripted by the test.
class ScriptedMusicSource final : public MusicPlaybackSource {
public:
    int FrontEndContext() override { return context; }
    // The value is written even when it is negative; the return value alone says whether a mission
    // exists. The default of -1 therefore reports none, while 0 counts as a real type. RaceType
    // works the same way.
    bool MissionType(int* type) override
    {
        *type = missionType;
        return missionType >= 0;
    }
    bool RaceType(int* type) override
    {
        *type = raceType;
        return raceType >= 0;
    }
    float MusicVolume() override { return volume; }
    int context = 0;
    int missionType = -1;
    int raceType = -1;
    float volume = 1.0f;
};

using MallocMusicAllocator = audiotest::MallocCoreAllocator;

// Gives each test a cleared flag word and a source with default values, since gtest builds a new
// fixture object per test.
class MusicPlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MusicFlags().Store(0);
        SetMusicPlaybackSource(&source);
    }
    void TearDown() override
    {
        // The registered source is a member of this fixture, so the pointer has to be dropped
        // before the fixture is destroyed.
        SetMusicPlaybackSource(nullptr);
        MusicFlags().Store(0);
        // A map switch makes the streaming manager (without an audio core, without pools).
        StreamingManager::DestroyInstance();
    }
    // Flow messages name their port by hash, so the tests can spell the port out and hash it here.
    uint32_t Port(const char* name) { return UCrc32::HashString(name); }
    ScriptedMusicSource source;
};

// A new context must be reported on two frames in a row. The 12 on frame 2 is gone on frame 3 and
// is dropped; the 12 on frames 5 and 6 comes into force on frame 6. One controller has to run
// through all the frames, because the candidate is carried from one update to the next.
TEST_F(MusicPlaybackFixture, FrontEndContextTakesEffectOnTheSecondFrameThatReportsIt)
{
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    playback.InitSFX();
    // A context that flickers for one frame never reaches the logic.
    const int frames[] = {0, 0, 12, 0, 0, 12, 12, 12};
    // Nothing is in force before the first context has held for two frames.
    const int inForce[] = {-1, 0, 0, 0, 0, 0, 12, 12};
    for (size_t i = 0; i < std::size(frames); ++i) {
        source.context = frames[i];
        playback.UpdateParams(0.016f);
        EXPECT_EQ(playback.ContextInForce(), inForce[i]) << "frame " << i;
        // The logic inputs never show the -1 that stands for "nothing in force": on frame 0
        // ContextInForce() is -1 while the input reads 0.
        EXPECT_EQ(playback.Inputs().frontEndContext, std::max(inForce[i], 0)) << "frame " << i;
    }
}

// Each row loads the whole flag word, sends one message and compares the whole word, so a port
// that touches a bit its row does not list fails too. Some ports depend on the value: "Terminate"
// gives a loss for 0, a win for 1 and nothing for 7. Others depend on the state: "StopCustom" adds
// MUSIC_STOP only while MUSIC_CUSTOM is set. "LoadingMusic" with 2 is tested from both states to
// show that it neither sets nor clears.
TEST_F(MusicPlaybackFixture, FlowMessagesChangeTheFlagsAsTheirPortsSay)
{
    struct Case {
        const char* port;
        int32_t value;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {"Terminate", -1, MUSIC_END_WIN, MUSIC_END_WIN}, // an ending in force ignores it
        {"Terminate", -1, MUSIC_HOLD | MUSIC_RESUME_PENDING, MUSIC_QUIT | MUSIC_STOP},
        {"Terminate", 0, 0, MUSIC_END_LOSE},
        {"Terminate", 1, 0, MUSIC_END_WIN},
        {"Terminate", 7, 0, 0},
        {"Wait", 1, 0, MUSIC_HOLD},
        {"Wait", 0, MUSIC_HOLD, 0},
        {"Credits", 0, 0, 0x2220},
        {"Triumph", 3, 0, MUSIC_END_WIN},
        {"Triumph", 0, 0, MUSIC_END_LOSE},
        {"EndMission", 0, 0, MUSIC_END_MISSION},
        {"Quit", 0, MUSIC_HANDOVER, MUSIC_QUIT | MUSIC_STOP},
        {"StopCustom", 0, 0, 0},
        {"StopCustom", 0, MUSIC_CUSTOM, MUSIC_CUSTOM | MUSIC_STOP},
        {"Audition", 0, 0, MUSIC_AUDITION | MUSIC_END_WIN},
        {"LoadingMusic", 1, 0, MUSIC_LOADING},
        {"LoadingMusic", 2, 0, 0},
        {"LoadingMusic", 2, MUSIC_LOADING, MUSIC_LOADING},
        {"LoadingMusic", 0, MUSIC_LOADING, 0},
    };
    // The controller is shared by all rows; only the flags are reset between them, so a row must
    // not rely on a fresh controller.
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    for (const Case& c : cases) {
        MusicFlags().Store(c.before);
        playback.OnFlow(Port(c.port), c.value);
        EXPECT_EQ(MusicFlags().Load(), c.after) << c.port << " " << c.value;
    }
}

// The first song sets only MUSIC_CUSTOM. The second arrives while that bit is still set, so
// MUSIC_NEXT is added and the stored event is overwritten: the later song wins and the earlier
// event is not kept.
TEST_F(MusicPlaybackFixture, SecondCustomSongSetsNextAndReplacesTheEvent)
{
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    playback.OnFlow(Port("Custom"), 0x0C000011);
    EXPECT_EQ(MusicFlags().Load(), uint32_t(MUSIC_CUSTOM));
    playback.OnFlow(Port("Custom"), 0x0C000022);
    EXPECT_EQ(MusicFlags().Load(), uint32_t(MUSIC_CUSTOM | MUSIC_NEXT));
    EXPECT_EQ(playback.CustomSongEvent(), 0x0C000022);
}

// A restart message leaves exactly MUSIC_CUSTOM and the 0x10220 bits, so a custom song survives
// it. The second half starts again from MUSIC_HOLD alone and shows that the end of the countdown
// removes the hold and adds nothing.
TEST_F(MusicPlaybackFixture, RestartAndAbandonClearTheWaitingBits)
{
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    MusicFlags().Store(MUSIC_HANDOVER | MUSIC_HOLD | MUSIC_RESUME_PENDING | MUSIC_CUSTOM);
    playback.OnGameplay(UCrc32::Constant("MRestartRace"));
    EXPECT_EQ(MusicFlags().Load(), uint32_t(MUSIC_CUSTOM | 0x10220));
    MusicFlags().Store(MUSIC_HOLD);
    playback.OnGameplay(UCrc32::HashString("MCountdownDone"));
    EXPECT_EQ(MusicFlags().Load(), 0u);
}

TEST_F(MusicPlaybackFixture, VolumeAtZeroKeepsTheMutedBitSet)
{
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    playback.InitSFX();
    source.volume = 0.0f;
    // The bit is checked after every update, not just the last, so one that was raised and then
    // dropped on a later frame would be caught.
    for (int i = 0; i < 3; ++i) {
        playback.UpdateParams(0.016f);
        EXPECT_TRUE(MusicFlags().Any(MUSIC_MUTED));
    }
    // Muting does not keep the logic out of Ready; the muted state lives in the flag word.
    EXPECT_TRUE(playback.Logic()->In(&MusicLogic::Ready));
    source.volume = 0.5f;
    // A single update at an audible volume is enough to clear the bit, unlike a context change,
    // which needs two.
    playback.UpdateParams(0.016f);
    EXPECT_FALSE(MusicFlags().Any(MUSIC_MUTED));
}

TEST_F(MusicPlaybackFixture, SuspendedMusicDoesNotTickTheLogic)
{
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    playback.InitSFX();
    MusicFlags().Store(MUSIC_SUSPENDED);
    // Zero volume is the probe: an update that ran would raise MUSIC_MUTED, as in the test above,
    // so its absence shows that the suspended update did no work.
    source.volume = 0.0f;
    playback.UpdateParams(0.016f);
    EXPECT_FALSE(MusicFlags().Any(MUSIC_MUTED)); // nothing at all ran
}

// A mission type alone gives 0x1. Race type 3 gives 0xA, which is 0x8 on top of the 0x2 that types
// 0 and 10 get, while 6 and 9 give 0x4. The bits are rebuilt on each update, not accumulated: the
// row after 0xA reads plain 0x4, and the last row, with neither type, falls back to 0.
TEST_F(MusicPlaybackFixture, EventKindBitsFollowTheRaceType)
{
    struct Case {
        int mission, race;
        uint32_t bits;
    } cases[] = {{2, -1, 0x1}, {-1, 3, 0xA}, {-1, 6, 0x4}, {-1, 9, 0x4}, {-1, 0, 0x2}, {-1, 10, 0x2}, {-1, -1, 0}};
    SFXCTL_MusicPlayback playback(&kPlaybackRecord);
    for (const Case& c : cases) {
        source.missionType = c.mission;
        source.raceType = c.race;
        playback.UpdateParams(0.016f);
        EXPECT_EQ(playback.Inputs().eventKindBits, c.bits) << c.mission << " " << c.race;
    }
}

// Track and character must match together: 0x14000001 stops on 'c' but ignores 'b', and 0x11000001
// moves on at 'b' but ignores 'a'. This test has no fixture, so it clears the shared flags itself
// before each case and at the end.
TEST(MusicPlaybackCallbacks, MarkersAndPositionsSetTheirBits)
{
    struct Case {
        uint32_t track;
        int32_t character;
        uint32_t bits;
    } markers[] = {{0x11000001, 'b', MUSIC_NEXT},     {0x18000001, 'b', MUSIC_NEXT}, {0x12000001, 'a', MUSIC_HANDOVER},
                   {0x14000001, 'c', MUSIC_STOP},     {0x14000001, 'b', 0},          {0x11000001, 'a', 0},
                   {0x13000001, 'b', 0}};
    for (const Case& c : markers) {
        MusicFlags().Store(0);
        MusicMarkerCallback(c.track, c.character, 0);
        EXPECT_EQ(MusicFlags().Load(), c.bits) << std::hex << c.track << " " << char(c.character);
    }
    // Without a player object only the position value is kept.
    MusicFlags().Store(0);
    MusicPositionCallback(0x11000000, 4);
    EXPECT_EQ(LastMusicPosition(), 4);
    EXPECT_EQ(MusicFlags().Load(), 0u);
    MusicFlags().Store(0);
}

// Forty pushes with eight heap nodes means that 32 entries went into the embedded nodes. Names
// alternate between short and overlong, so both kinds land on each side of that boundary, and the
// popped values must still count up from 0 without a gap.
TEST(MusicPlaybackQueue, NamedValuesKeepTheirOrderPastTheEmbeddedNodes)
{
    PathValQueue q;
    for (int i = 0; i < 40; ++i)
        q.Push(i % 2 ? "intensity" : "a_very_long_named_value_that_does_not_fit_in_a_node", i);
    EXPECT_EQ(q.HeapNodes(), 8);
    PathValQueue::Node n;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(q.Pop(&n));
        EXPECT_EQ(n.value, i);
        // An overlong name is cut to fit the node, and the last byte must stay a terminator so
        // that the name can be read as a C string.
        EXPECT_EQ(n.name[sizeof(n.name) - 1], '\0');
    }
    EXPECT_FALSE(q.Pop(&n));
    // The ring is usable again after draining the heap part.
    q.Push("x", 1);
    // A count of zero shows that the embedded nodes are reused after the drain; otherwise this
    // push would have needed the heap.
    EXPECT_EQ(q.HeapNodes(), 0);
}

// ---- the player over the music library ----

std::vector<uint8_t> gPlaybackMapImage;

// The provider is a plain function pointer without a context argument, so the image comes from a
// global that a test must fill before it requests assets. Returning false for every map but 1 is
// what leaves the player with one configured map.
bool OneMapOfGroupOne(int map, SFXOBJ_MusicPlayer::MapConfig* out)
{
    if (map != 1)
        return false;
    out->image = gPlaybackMapImage;
    out->stream = "race.mus";
    return true;
}

// Builds the smallest map these tests share: one track, two segments and one named value, whose
// name is the one the player test sets through the controller.
nrtools::MusicMapSpec PlaybackMapSpec()
{
    nrtools::MusicMapSpec spec;
    spec.group = 1;
    spec.groupTag = 7;
    spec.tracks.push_back({0, 0, 64, {}});
    spec.segments = {{0, 1000}, {100, 1000}};
    spec.named = {{"intensity", 5}};
    return spec;
}

TEST_F(MusicPlaybackFixture, PlayerSwitchesToTheRequestedMapAndDrainsTheMailboxes)
{
    MallocMusicAllocator allocator;
    SFXOBJ_MusicPlayer::SetLibraryAllocator(&allocator);
    gPlaybackMapImage = nrtools::WriteMusicMap(PlaybackMapSpec());
    // Allocator and provider are installed before the player exists and removed after the inner
    // scope has destroyed it. The controller is declared before the player, so it is destroyed
    // after the player it is attached to.
    SFXOBJ_MusicPlayer::SetMapProvider(&OneMapOfGroupOne);
    {
        SFXCTL_MusicPlayback playback(&kPlaybackRecord);
        SFXOBJ_MusicPlayer player(&kPlayerRecord);
        EXPECT_EQ(player.GetControllerType(0), 6);
        EXPECT_EQ(player.GetControllerType(1), 8);
        // The list of controller types ends with -1. Type 6 in slot 0 is the number put into the
        // playback id below, before the controller is attached.
        EXPECT_EQ(player.GetControllerType(2), -1);
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        player.RequestAssets();
        EXPECT_EQ(player.MapsConfigured(), 1);
        // The mask has one bit per map number: map 1 gives 1 << 1 = 0x2.
        EXPECT_EQ(player.MapMask(), 0x2u);
        ASSERT_NE(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);

        // The counter is static and may already have been raised by earlier tests, so only the
        // difference is checked.
        const int switches = SFXOBJ_MusicPlayer::MapSwitches();
        // Both mailboxes are filled before a single update to show their order: the first update
        // takes the map and leaves the value queued, the second takes the value.
        playback.RequestMap(1);
        playback.SetPathValue("intensity", 9);
        player.UpdateParams(0.016f);
        EXPECT_EQ(SFXOBJ_MusicPlayer::MapSwitches(), switches + 1);
        EXPECT_EQ(player.CurrentMap(), 1);
        EXPECT_FALSE(MusicFlags().Any(MUSIC_MAP_PENDING));
        EXPECT_NE(PATH_getstreamuserdata(MusicMapTrackId(1)), nullptr);
        EXPECT_EQ(playback.Values().Count(), 1); // a map switch ends the frame
        player.UpdateParams(0.016f);
        EXPECT_EQ(playback.Values().Count(), 0);

        playback.PostMusicEvent(0x02000001);
        player.UpdateParams(0.016f);
        EXPECT_FALSE(MusicFlags().Any(MUSIC_EVENT_PENDING));

        // The player copies MUSIC_PAUSED into its own kPaused flag during UpdateParams, so pausing
        // and resuming each need an update before they show.
        MusicFlags().Set(MUSIC_PAUSED);
        player.UpdateParams(0.016f);
        EXPECT_NE(player.Flags() & SFXOBJ_MusicPlayer::kPaused, 0u);
        MusicFlags().Clear(MUSIC_PAUSED);
        player.UpdateParams(0.016f);
        EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kPaused, 0u);

        player.StopAll();
        EXPECT_EQ(player.CurrentMap(), -1);
        EXPECT_EQ(PATH_getstreamuserdata(MusicMapTrackId(1)), nullptr);
        player.ReleaseAssets();
        EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
    }
    SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
    SFXOBJ_MusicPlayer::SetLibraryAllocator(nullptr);
}

TEST_F(MusicPlaybackFixture, RefusedMapLeavesThePlayerUninitialisedAndIdle)
{
    MallocMusicAllocator allocator;
    SFXOBJ_MusicPlayer::SetLibraryAllocator(&allocator);
    gPlaybackMapImage = nrtools::WriteMusicMap(PlaybackMapSpec());
    gPlaybackMapImage.resize(12); // cut inside the header
    SFXOBJ_MusicPlayer::SetMapProvider(&OneMapOfGroupOne);
    {
        SFXCTL_MusicPlayback playback(&kPlaybackRecord);
        SFXOBJ_MusicPlayer player(&kPlayerRecord);
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        // Failure is read from kInitialised here: the truncated image must leave that flag clear.
        player.RequestAssets();
        EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
        playback.RequestMap(1);
        // Without the flag the update leaves the mailbox alone, so the request stays pending and
        // no map becomes current.
        player.UpdateParams(0.016f);
        EXPECT_TRUE(MusicFlags().Any(MUSIC_MAP_PENDING)); // nothing took the request
        EXPECT_EQ(player.CurrentMap(), -1);
    }
    SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
    SFXOBJ_MusicPlayer::SetLibraryAllocator(nullptr);
}

// ---- the tuning record ----

TEST(MusicPlaybackTuning, FieldsComeFromTheirLayoutOffsets)
{
    // This is the smallest size the reader accepts; the same buffer passed as one byte shorter is
    // refused further down.
    std::vector<uint8_t> layout(kMusicTuningLayoutEnd, 0);
    auto put = [&layout](uint32_t offset, float v) { std::memcpy(layout.data() + offset, &v, 4); };
    put(0x04, 0.9f);
    put(0x08, 0.75f);
    put(0x4C, 2.5f);
    put(0xB4, 4.0f);
    put(0xE8, 7.25f);
    // The buffer is already zero, so a NaN has to be written here to show that the reader replaces
    // it and does not just copy a zero.
    put(0x2C, std::numeric_limits<float>::quiet_NaN());
    MusicTuning t;
    ASSERT_TRUE(MusicTuningFromLayout(layout.data(), layout.size(), &t));
    EXPECT_EQ(t.speedSmoothing, 0.9f);
    EXPECT_EQ(t.copSmoothing, 0.75f);
    EXPECT_EQ(t.pursuitStartDelay, 2.5f);
    EXPECT_EQ(t.chaseLowMinTime, 4.0f);
    EXPECT_EQ(t.battleFreakyToHighTime, 7.25f);
    EXPECT_EQ(t.normalMinTime, 0.0f); // not finite: read as 0

    // A layout that ends before the last field leaves the record as it was.
    MusicTuning kept;
    kept.copSmoothing = 0.5f;
    // A refused layout changes nothing, so a caller can keep its earlier tuning values; 0.5 is
    // preset to make an overwrite visible.
    EXPECT_FALSE(MusicTuningFromLayout(layout.data(), layout.size() - 1, &kept));
    EXPECT_EQ(kept.copSmoothing, 0.5f);
    EXPECT_FALSE(MusicTuningFromLayout(nullptr, 0x200, &kept));
}

// ---- the streams: the music's claim on the moment manager's share ----

std::vector<std::pair<int, int>> gAdjustments;
// Stands in for the moment manager's hook and logs each call in order. The hook is a plain
// function pointer, so the log has to be global and is cleared by the test that uses it.
void RecordAdjustment(int channels, int buffers) { gAdjustments.push_back({channels, buffers}); }

const SndTypeInfo kArbitratorRecord{SndObjectCode(0, 8, 1), "SFXCTL_StreamingArbitrator", nullptr, nullptr};

// Follows the stream share through a full round: the idle check returns it, then a map switch
// takes it back. Time is moved by writing SndBase::RunningTime, so nothing has to wait; the old
// clock and the old hook are saved and restored at the end.
TEST_F(MusicPlaybackFixture, IdleCheckGivesTheStreamsBackAndAMapSwitchClaimsThem)
{
    MallocMusicAllocator allocator;
    SFXOBJ_MusicPlayer::SetLibraryAllocator(&allocator);
    gPlaybackMapImage = nrtools::WriteMusicMap(PlaybackMapSpec());
    SFXOBJ_MusicPlayer::SetMapProvider(&OneMapOfGroupOne);
    const SFXCTL_StreamingArbitrator::StreamAdjust previous = SFXCTL_StreamingArbitrator::MomentStreamAdjust();
    SFXCTL_StreamingArbitrator::SetMomentStreamAdjust(&RecordAdjustment);
    gAdjustments.clear();
    const float clock = SndBase::RunningTime;
    {
        SFXCTL_MusicPlayback playback(&kPlaybackRecord);
        SFXCTL_StreamingArbitrator arbitrator(&kArbitratorRecord);
        SFXOBJ_MusicPlayer player(&kPlayerRecord);
        playback.id = SoundId::Make(0, 0, 6);
        arbitrator.id = SoundId::Make(0, 0, 8);
        player.AttachController(&playback);
        // Both controllers are attached: playback carries the map request, and the arbitrator
        // turns the player's claim or release into the adjustments recorded here.
        player.AttachController(&arbitrator);
        playback.InitSFX();
        SndBase::RunningTime = 0.5f;
        player.RequestAssets();
        ASSERT_NE(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
        EXPECT_TRUE(player.Playing()); // map 1 is current, no stream attached yet

        // The logic rests in Ready and the track has no stream: one second is not yet too long...
        player.ProcessUpdate();
        EXPECT_TRUE(player.Playing());
        EXPECT_TRUE(gAdjustments.empty());
        // ...more than one is: the playing flag goes and the moments get their share back.
        SndBase::RunningTime = 1.5f;
        player.ProcessUpdate();
        EXPECT_FALSE(player.Playing());
        // This must be an ASSERT, because the next line indexes the vector and would read past its
        // end if no adjustment had been made.
        ASSERT_EQ(gAdjustments.size(), 1u);
        // Releasing gives the moments 2 channels and 3 buffers and claiming leaves them 1 and 2,
        // so the music's claim costs them one of each.
        EXPECT_EQ(gAdjustments[0], std::make_pair(2, 3));
        EXPECT_FALSE(arbitrator.MusicClaimed());

        // A map switch claims the streams ({1, 2} for the moments) and attaches the stream, which
        // then reports that it plays: the idle check is skipped however long the logic rests.
        playback.RequestMap(1);
        player.UpdateParams(0.016f);
        EXPECT_TRUE(arbitrator.MusicClaimed());
        ASSERT_EQ(gAdjustments.size(), 2u);
        EXPECT_EQ(gAdjustments[1], std::make_pair(1, 2));
        EXPECT_TRUE(player.Playing());
        // The clock jumps by 7.5 seconds, well beyond the step that ended playback before, so only
        // the attached stream can explain why the player still plays.
        SndBase::RunningTime = 9.0f;
        player.ProcessUpdate();
        EXPECT_TRUE(player.Playing());
        EXPECT_EQ(player.CurrentMap(), 1);
        EXPECT_TRUE(arbitrator.MusicClaimed());
        player.StopAll();
        EXPECT_EQ(player.Buffer(), nullptr);
        player.ReleaseAssets();
    }
    SndBase::RunningTime = clock;
    SFXCTL_StreamingArbitrator::SetMomentStreamAdjust(previous);
    SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
    SFXOBJ_MusicPlayer::SetLibraryAllocator(nullptr);
}

// Losing the buffer ends like a stop: no current map, no playing flag and no user data on the
// track. The loaded maps stay with the player, which is why a new request works without calling
// RequestAssets again.
TEST_F(MusicPlaybackFixture, RevokedBufferStopsTheMusic)
{
    MallocMusicAllocator allocator;
    SFXOBJ_MusicPlayer::SetLibraryAllocator(&allocator);
    gPlaybackMapImage = nrtools::WriteMusicMap(PlaybackMapSpec());
    SFXOBJ_MusicPlayer::SetMapProvider(&OneMapOfGroupOne);
    {
        SFXCTL_MusicPlayback playback(&kPlaybackRecord);
        SFXOBJ_MusicPlayer player(&kPlayerRecord);
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        player.RequestAssets();
        playback.RequestMap(1);
        player.UpdateParams(0.016f);
        ASSERT_EQ(player.CurrentMap(), 1);
        EXPECT_STREQ(player.GetName(), "SFXOBJ_MusicPlayer::GetName");
        player.OnStreamReleased(0);
        EXPECT_EQ(player.CurrentMap(), -1);
        EXPECT_FALSE(player.Playing());
        EXPECT_EQ(PATH_getstreamuserdata(MusicMapTrackId(1)), nullptr);
        // The next map request attaches the stream again.
        playback.RequestMap(1);
        player.UpdateParams(0.016f);
        EXPECT_EQ(player.CurrentMap(), 1);
        EXPECT_NE(PATH_getstreamuserdata(MusicMapTrackId(1)), nullptr);
        player.ReleaseAssets();
    }
    SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
    SFXOBJ_MusicPlayer::SetLibraryAllocator(nullptr);
}

// A name outside this module gives null, so the caller can tell that the class has to come from
// elsewhere. Only the lookup is tested; no object is created.
TEST_F(MusicPlaybackFixture, ClassNamesGiveTheirCreateFunctions)
{
    EXPECT_NE(MusicPlayback::CreateFor("SFXCTL_MusicPlayback"), nullptr);
    EXPECT_NE(MusicPlayback::CreateFor("SFXOBJ_MusicPlayer"), nullptr);
    EXPECT_NE(MusicPlayback::CreateFor("SFXOBJ_LoadMusic"), nullptr);
    EXPECT_EQ(MusicPlayback::CreateFor("SFXOBJ_Moment"), nullptr);
}

// The literal keys pin the hash function, and the kType constants are checked against the same
// numbers. A change to either the hash or a message name shows up here before messages silently
// stop matching their handlers.
TEST(MusicPlaybackMessages, MessageTypesAreKeyedByTheirNameHashes)
{
    struct Case {
        const char* name;
        uint32_t key;
    } cases[] = {{"MNotifyMusicFlow", 0x91B06A6A},     {"MCountdownDone", 0xD98FA287},
                 {"MRestartRace", 0x6CE66AA0},         {"MRestartMission", 0x6CEF0FFE},
                 {"MNotifyRaceAbandoned", 0xC1E81A41}, {"MNISComplete", 0x6638715C}};
    for (const Case& c : cases)
        EXPECT_EQ(UCrc32::HashString(c.name), c.key) << c.name;
    EXPECT_EQ(MNotifyMusicFlow::kType, 0x91B06A6Au);
    EXPECT_EQ(MRestartRace::kType, 0x6CE66AA0u);
    EXPECT_EQ(MRestartMission::kType, 0x6CEF0FFEu);
    EXPECT_EQ(MNotifyRaceAbandoned::kType, 0xC1E81A41u);
}

} // namespace musicplaybacktest
