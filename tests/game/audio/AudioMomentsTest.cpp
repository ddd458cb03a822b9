/*
 * Runs the moment manager against a scripted source and a silent player, both installed through
 * global setters by the fixture. A test fills the source's tables, calls Start so the manager
 * collects its markers and zones, then drives it with listener moves, position events, queued keys
 * or clock steps and reads back the states and the player's logs. Placing a moment and sounding it
 * are separate steps: a state is attached first, and the player hears of it when the states are
 * processed. The record tests at the end leave the fixture out and read moments, marker sets and
 * zones from a vault pack through the built-in source.
 */
#include "game/audio/moments/AudioMoments.h"

#include "formats/audio/MomentAttributesWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/render/public/IRenderWorld.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "game/audio/music/MusicPlayback.h"

#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace audiomomentstest {

using Sound::MomentData;
using Sound::MomentTrigger;

// Moments by key, markers and zones as the test lays them out, and a clock it moves.
class TableMomentSource final : public Sound::MomentSource {
public:
    // Copies the whole record out. An unknown key returns false and leaves the caller's MomentData
    // as it was.
    bool Load(uint32_t key, MomentData* out) override
    {
        auto it = moments.find(key);
        if (it == moments.end())
            return false;
        *out = it->second;
        return true;
    }
    void MarkerTriggers(std::vector<MomentTrigger>* out) override { *out = markers; }
    void ZoneTriggers(std::vector<MomentTrigger>* out) override { *out = zones; }
    // A key without a list leaves the caller's vector untouched, which is how PickMomentVariant
    // comes to hand back the key itself for 77.
    void Variants(uint32_t key, std::vector<uint32_t>* out) override
    {
        if (auto it = variants.find(key); it != variants.end())
            *out = it->second;
    }
    // The start delay test fixes the scale at 4000 ticks to the second: 1999 ticks are 0.49975 s.
    uint32_t NowTicks() override { return now; }

    // Returns a reference into the map, so a test can change one more field on the same line.
    // Later inserts do not move map nodes, so the reference stays good. Adding a key twice
    // overwrites the first record.
    MomentData& Add(uint32_t key, uint8_t priority, int32_t group = 0, float radius = -1.0f)
    {
        MomentData m;
        m.key = key;
        // Keeps the bank non-zero for whatever key is used (key 1 gives 0xBA000001), because a
        // moment with bank 0 is ignored when queued.
        m.bank = 0xBA000000 | key;
        m.sample = key;
        m.priority = priority;
        m.group = group;
        m.radius = radius;
        // Without this flag Start would leave the moment's markers out of MarkerEntries.
        m.markerEnabled = 1;
        m.name = "moment";
        return moments[key] = m;
    }

    std::map<uint32_t, MomentData> moments;
    std::map<uint32_t, std::vector<uint32_t>> variants;
    std::vector<MomentTrigger> markers, zones;
    uint32_t now = 0;
};

// Plays nothing; requests finish only when the test says so.
class HeldMomentPlayer final : public Sound::MomentPlayer {
public:
    // Logs the moment's key and hands out handles counting from 1, so the first handle cannot be
    // confused with 0.
    uint32_t Queue(const MomentData& moment, uint32_t) override
    {
        queued.push_back(moment.key);
        return ++last;
    }
    void Start(uint32_t handle) override { started.push_back(handle); }
    // One flag answers for all handles: setting finish ends whatever is queued at the next poll.
    bool Done(uint32_t) override { return finish; }
    void Stop(uint32_t handle) override { stopped.push_back(handle); }
    uint32_t last = 0;
    bool finish = false;
    std::vector<uint32_t> queued, started, stopped;
};

// Owns the manager under test and swaps the global source, player, listener position and state
// manager slot 4 for its own. Tests fill the source before calling Start, because the manager
// takes its marker and zone entries from it there.
class AudioMomentsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReloadSoundTypes();
        // Start overwrites this global slot, so the earlier occupant is kept for TearDown.
        saved = gSoundGlobals.stateManagers[4];
        Sound::SetMomentSource(&source);
        Sound::SetMomentPlayer(&player);
        // The listener is global and several tests move it. Starting from the origin makes a
        // marker's x coordinate its distance.
        Sound::Listener(0).CameraPosition = bVector3{0.0f, 0.0f, 0.0f};
    }
    void TearDown() override
    {
        // Stays null in tests that never call Start. The manager goes first, while the source and
        // player are still installed, so calls it makes on the way out reach the fixture's own
        // objects.
        if (manager != nullptr) {
            manager->Reset();
            delete manager;
        }
        // A stream grant made one without an audio core (and so without pools).
        Sound::StreamingManager::DestroyInstance();
        gSoundGlobals.stateManagers[4] = saved;
        // Both objects are members of the fixture and die with it, so the globals must not keep
        // pointing at them.
        Sound::SetMomentSource(nullptr);
        Sound::SetMomentPlayer(nullptr);
    }
    CSTATEMGR_Moment* Start()
    {
        manager = static_cast<CSTATEMGR_Moment*>(MomentSound::CreateManager());
        // The index given to Init matches the global slot filled on the next line.
        manager->Init(4);
        gSoundGlobals.stateManagers[4] = manager;
        manager->Start(0);
        return manager;
    }
    // Counts the states in use. Needs Start to have run, since it reads through manager.
    int Attached() const
    {
        int n = 0;
        for (int i = 0; i < manager->stateCount; ++i)
            n += manager->MomentStateAt(i)->attached;
        return n;
    }
    // The index of the state playing `key`, or -1.
    int StateOf(uint32_t key)
    {
        for (int i = 0; i < manager->stateCount; ++i) {
            CSTATE_Moment* s = manager->MomentStateAt(i);
            // A free state does not match, even if its Moment still carries the key from an
            // earlier use.
            if (s->attached && s->Moment.key == key)
                return i;
        }
        return -1;
    }

    TableMomentSource source;
    HeldMomentPlayer player;
    // Deleted by TearDown. A test that deletes it itself must set it back to null.
    CSTATEMGR_Moment* manager = nullptr;
    CSTATEMGR_Base* saved = nullptr;
};

TEST_F(AudioMomentsFixture, StartMakesEightStatesAndKeepsOnlyUsableTriggers)
{
    source.Add(1, 5);
    source.Add(2, 5).markerEnabled = 0;
    source.Add(3, 5, 0, 20.0f);
    source.Add(4, 5, 0, 0.0f);
    // Of the three markers, key 1 is kept, key 2 has its markers disabled and key 99 has no moment
    // record. Of the two zones below, key 3 with radius 20 is kept and key 4 with radius 0 is
    // dropped.
    source.markers = {{bVector3{10, 0, 0}, 1}, {bVector3{20, 0, 0}, 2}, {bVector3{30, 0, 0}, 99}};
    source.zones = {{bVector3{0, 0, 0}, 3}, {bVector3{0, 0, 0}, 4}};
    Start();
    EXPECT_EQ(manager->stateCount, 8);
    ASSERT_EQ(manager->MarkerEntries.size(), 1u);
    EXPECT_EQ(manager->MarkerEntries[0].moment, 1u);
    ASSERT_EQ(manager->ZoneEntries.size(), 1u);
    EXPECT_EQ(manager->ZoneEntries[0].moment, 3u);
    EXPECT_NE(dynamic_cast<SFXObj_Moment*>(manager->MomentStateAt(0)->objects), nullptr);
}

TEST_F(AudioMomentsFixture, MarkerExactlyOneHundredUnitsAwayDoesNotCount)
{
    source.Add(1, 5);
    // The listener is at the origin, so the distance is exactly 100 and the strict comparison
    // leaves NearestEntry at 0, meaning no marker in range.
    source.markers = {{bVector3{100.0f, 0, 0}, 1}};
    Start();
    manager->Update(0.016f);
    EXPECT_EQ(manager->NearestEntry, 0u);
    // Now 99.5 units away, which is enough for Update to attach a state to the marker's moment
    // ahead of its trigger.
    Sound::Listener(0).CameraPosition = bVector3{0.5f, 0.0f, 0.0f};
    manager->Update(0.016f);
    EXPECT_EQ(manager->NearestEntry, 1u);
    // Prepared, not started: ready but waiting for its trigger.
    const int s = StateOf(1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(manager->MomentStateAt(s)->Triggered, 0);
    EXPECT_EQ(manager->MomentStateAt(s)->Ready, 1);
    EXPECT_FALSE(manager->IsMomentPlaying(1));
    EXPECT_TRUE(player.started.empty());
    // A position event within 5 units triggers it; walking away stops it.
    manager->TriggerAtPosition(bVector3{96.0f, 0.0f, 0.0f});
    EXPECT_TRUE(manager->IsMomentPlaying(1));
    // The trigger by itself marks the state as playing. The player's Start call is made in this
    // pass.
    manager->ProcessStates();
    EXPECT_EQ(player.started.size(), 1u);
    // The marker is now 101 units away, so the next Update frees the state even though its moment
    // was already triggered.
    Sound::Listener(0).CameraPosition = bVector3{-1.0f, 0.0f, 0.0f};
    manager->Update(0.016f);
    EXPECT_EQ(StateOf(1), -1);
}

TEST_F(AudioMomentsFixture, PositionTriggerNeedsToBeStrictlyWithinFiveUnits)
{
    source.Add(1, 5);
    source.markers = {{bVector3{0, 0, 0}, 1}};
    Start();
    manager->TriggerAtPosition(bVector3{0.0f, 5.0f, 0.0f});
    EXPECT_EQ(Attached(), 0);
    // No Update has run, so no state was prepared for this marker. The position event has to
    // attach one and trigger it in the same call.
    manager->TriggerAtPosition(bVector3{0.0f, 4.99f, 0.0f});
    EXPECT_TRUE(manager->IsMomentPlaying(1));
}

TEST_F(AudioMomentsFixture, ZoneFiresOnlyInsideItsRadius)
{
    // The radius test is strict: at radius 10, distance 10 stays silent and 9.9 fires. Radii of 0
    // and below do not fire even with the listener at the zone's centre.
    struct Case {
        float radius;
        float distance;
        bool fires;
    } cases[] = {{10.0f, 10.0f, false}, {10.0f, 9.9f, true}, {0.0f, 0.0f, false}, {-1.0f, 0.0f, false}};
    for (const Case& c : cases) {
        source.moments.clear();
        source.Add(7, 5, 0, c.radius);
        source.zones = {{bVector3{c.distance, 0, 0}, 7}};
        // A new manager for each case, because the zone entries are built from the source at
        // Start.
        Start();
        // Radii of 0 or less never become zone entries; put one in by hand to check the scan too.
        if (manager->ZoneEntries.empty())
            manager->ZoneEntries.push_back({bVector3{c.distance, 0, 0}, 7, c.radius, false});
        manager->Update(0.016f);
        EXPECT_EQ(manager->IsMomentPlaying(7), c.fires) << c.radius << " at " << c.distance;
        // Done here since the next round's Start overwrites the pointer. Nulling it keeps TearDown
        // from deleting the last manager a second time.
        manager->Reset();
        delete manager;
        manager = nullptr;
    }
}

TEST_F(AudioMomentsFixture, HigherPriorityTakesTheStateTheChainRuleFindsAndEqualIsDropped)
{
    // Indexed by state. The lowest value, 2, appears at both 3 and 5 so that the test can tell
    // which of two equals is taken.
    const uint8_t priorities[8] = {5, 3, 7, 2, 6, 2, 4, 8};
    for (uint32_t k = 0; k < 8; ++k)
        source.Add(10 + k, priorities[k]);
    source.Add(30, 6);
    source.Add(31, 2);
    Start();
    for (uint32_t k = 0; k < 8; ++k)
        manager->QueueEvent(10 + k, bVector3{0, 0, 0});
    ASSERT_EQ(Attached(), 8);
    // Free states are handed out in index order, so key 10 + k sits in state k. The state numbers
    // expected below rest on this.
    for (uint32_t k = 0; k < 8; ++k)
        ASSERT_EQ(StateOf(10 + k), int(k));
    // The counter lives outside the fixture, so the test compares against its value beforehand
    // instead of against zero.
    const int dropped = Sound::Moments().dropped;
    manager->QueueEvent(31, bVector3{0, 0, 0}); // as low as the lowest: nothing to take
    EXPECT_EQ(StateOf(31), -1);
    EXPECT_EQ(Sound::Moments().dropped, dropped + 1);
    manager->QueueEvent(30, bVector3{0, 0, 0});
    // 5 (state 0), then 3 (state 1), then 2 (state 3); state 5's equal 2 is not lower.
    EXPECT_EQ(StateOf(30), 3);
    // Key 13 held state 3 and lost it to key 30, while key 15 with the same priority keeps state
    // 5.
    EXPECT_EQ(StateOf(13), -1);
    EXPECT_EQ(StateOf(15), 5);
}

TEST_F(AudioMomentsFixture, SecondMomentOfAnExclusiveGroupStopsTheFirst)
{
    source.Add(1, 5, 42);
    source.Add(2, 1, 42);
    source.Add(3, 5, 0);
    Start();
    // Carries group 0, so it must survive when group 42 changes hands.
    manager->QueueEvent(3, bVector3{0, 0, 0});
    manager->QueueEvent(1, bVector3{0, 0, 0});
    ASSERT_GE(StateOf(1), 0);
    // Six of the eight states are still free at this point, so key 1 is stopped because of its
    // group and not for want of room.
    manager->QueueEvent(2, bVector3{0, 0, 0}); // lower priority, but the group takes the place
    EXPECT_EQ(StateOf(1), -1);
    EXPECT_GE(StateOf(2), 0);
    EXPECT_GE(StateOf(3), 0);
}

TEST_F(AudioMomentsFixture, StartDelayHoldsTheSoundAndTheStateFreesWhenItEnds)
{
    // Half a second is 2000 ticks, so a moment queued at 1000 may start at 3000.
    source.Add(1, 5).startDelay = 0.5f;
    source.moments[1].inputs = {3};
    Start();
    // Set before queueing, because the delay is counted from the clock at that moment.
    source.now = 1000;
    manager->QueueEvent(1, bVector3{1, 2, 3});
    // The state is taken at once and holds the moment and its position while the sound waits.
    const int s = StateOf(1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(manager->MomentStateAt(s)->Position.y, 2.0f);
    source.now = 2999; // 0.49975 s
    manager->ProcessStates();
    EXPECT_TRUE(player.started.empty());
    // Exactly 2000 ticks have passed, and reaching the delay is enough to start.
    source.now = 3000;
    manager->ProcessStates();
    EXPECT_EQ(player.started.size(), 1u);
    // A single pass both notices the end and frees the state. The handle is also given to Stop,
    // although the sound finished by itself.
    player.finish = true;
    manager->ProcessStates();
    EXPECT_EQ(StateOf(1), -1);
    EXPECT_FALSE(player.stopped.empty());
}

TEST_F(AudioMomentsFixture, UnplayableOrMissingSamplesAreIgnored)
{
    // Three ways to be turned away: key 1 has no bank, key 2 is marked as not in the banks, and
    // key 99 has no record. None of them takes a state.
    source.Add(1, 5).bank = 0;
    source.Add(2, 5).inBanks = false;
    Start();
    manager->QueueEvent(1, bVector3{0, 0, 0});
    manager->QueueEvent(2, bVector3{0, 0, 0});
    manager->QueueEvent(99, bVector3{0, 0, 0});
    EXPECT_EQ(Attached(), 0);
}

TEST_F(AudioMomentsFixture, PauseModeReachesTheAttachedStates)
{
    source.Add(1, 5);
    Start();
    manager->QueueEvent(1, bVector3{0, 0, 0});
    // Goes to the attached states as a group, while SetMomentPauseMode below addresses one by key.
    // Both move the old mode into PreviousPauseMode, so the pair goes from 1 and 0 to 0 and 1.
    manager->SetPauseMode(1);
    CSTATE_Moment* s = manager->MomentStateAt(StateOf(1));
    EXPECT_EQ(s->PauseMode, 1);
    EXPECT_EQ(s->PreviousPauseMode, 0);
    manager->SetMomentPauseMode(1, 0);
    EXPECT_EQ(s->PauseMode, 0);
    EXPECT_EQ(s->PreviousPauseMode, 1);
}

TEST_F(AudioMomentsFixture, VariantsAreTakenByPositionModuloTheListLength)
{
    source.variants[0x1FA380DB] = {11, 12, 13};
    // With three variants, positions 3 and 4 wrap round to 11 and 12.
    const uint32_t expected[] = {11, 12, 13, 11, 12};
    for (uint32_t p = 0; p < 5; ++p)
        EXPECT_EQ(Sound::PickMomentVariant(0x1FA380DB, p), expected[p]);
    // A key without variants comes back unchanged, whatever the position.
    EXPECT_EQ(Sound::PickMomentVariant(77, 4), 77u);
}

TEST_F(AudioMomentsFixture, UnknownBufferIsNamedUnmapped)
{
    Start();
    EXPECT_STREQ(manager->GetName(0x5A554C30), "[Unmapped-Moment]");
    // Without stream buffers a stream moment gets no state.
    source.Add(1, 5).stream = true;
    // The first number becomes ChannelCount, and both channels start out free.
    manager->SetStreamCount(2, 3);
    EXPECT_EQ(manager->ChannelCount, 2);
    EXPECT_EQ(manager->FreeChannels().size(), 2u);
    // Two free channels are no help to a stream moment: it is turned away before it takes a state.
    manager->QueueEvent(1, bVector3{0, 0, 0});
    EXPECT_EQ(StateOf(1), -1);
}

TEST_F(AudioMomentsFixture, ShrinkingTheChannelGrantStopsTheLowestPriorityUsers)
{
    source.Add(1, 5);
    source.Add(2, 2);
    source.Add(3, 7);
    Start();
    // Three channels for three users with priorities 5, 2 and 7, so the loop below uses up the
    // grant.
    manager->SetStreamCount(3, 0);
    for (uint32_t key : {1u, 2u, 3u}) {
        manager->QueueEvent(key, bVector3{0, 0, 0});
        ASSERT_GE(StateOf(key), 0);
        // A return of 0 means no channel was given.
        EXPECT_NE(manager->AcquireChannel(manager->MomentStateAt(StateOf(key))), 0u);
    }
    EXPECT_TRUE(manager->FreeChannels().empty());
    // A fourth user of higher priority than the lowest takes that one's channel.
    source.Add(4, 6);
    // Half of the eight states are free, so queueing key 4 displaces nobody. It is the
    // AcquireChannel call below that stops key 2, whose priority 2 is the lowest among the
    // holders.
    manager->QueueEvent(4, bVector3{0, 0, 0});
    ASSERT_GE(StateOf(4), 0);
    EXPECT_NE(manager->AcquireChannel(manager->MomentStateAt(StateOf(4))), 0u);
    EXPECT_EQ(StateOf(2), -1);
    // Shrinking the grant stops the lowest-priority users, one per channel given up.
    manager->SetStreamCount(2, 0);
    EXPECT_EQ(manager->ChannelCount, 2);
    EXPECT_EQ(StateOf(1), -1);
    EXPECT_GE(StateOf(3), 0);
    EXPECT_GE(StateOf(4), 0);
    manager->SetStreamCount(1, 0);
    EXPECT_EQ(StateOf(4), -1);
    EXPECT_GE(StateOf(3), 0);
}

TEST_F(AudioMomentsFixture, SceneHooksBindAPreparedStateAndReportItsReadiness)
{
    source.Add(1, 5);
    Start();
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    // Starts as true so that the check below proves IsMomentLoaded writes false when nothing holds
    // the moment.
    bool matched = true;
    EXPECT_FALSE(n.HoldsMoment(1));
    EXPECT_FALSE(n.IsMomentLoaded(1, &matched));
    EXPECT_FALSE(matched);
    // Attaches a state without triggering it, much as coming near a marker does. Readiness is read
    // after the next ProcessStates pass.
    n.BindMoment(1);
    EXPECT_TRUE(n.HoldsMoment(1));
    manager->ProcessStates();
    EXPECT_TRUE(n.IsMomentLoaded(1, &matched));
    EXPECT_TRUE(matched);
    // Bound, not triggered: nothing sounds until the scene plays it.
    EXPECT_TRUE(player.started.empty());
    EXPECT_FALSE(manager->IsMomentPlaying(1));
    // Triggers the state already bound, and the following pass starts the player.
    n.TriggerMoment(1, bVector4{0, 0, 0, 1});
    manager->ProcessStates();
    EXPECT_EQ(player.started.size(), 1u);
}

// ---- loading-screen music over the moments ----

const SndTypeInfo kLoadMusicRecord{SndObjectCode(0, 12, 0), "SFXOBJ_LoadMusic", nullptr, nullptr};
const SndTypeInfo kLoadMusicHostRecord{SndObjectCode(4, 0, 0), "CSTATE_Moment", nullptr, nullptr};

TEST_F(AudioMomentsFixture, LoadingMusicStepsThroughThePlaylistAcrossLoadingScreens)
{
    // The loader picks from this list by playlist position modulo its length, so positions 0, 1
    // and 2 give 21, 22 and 21.
    source.variants[SFXOBJ_LoadMusic::kLoadingMoment] = {21, 22};
    source.Add(21, 5);
    source.Add(22, 5);
    Start();
    // A separate state for the loader to hang on. It is not one of the manager's eight, so StateOf
    // and Attached do not see it.
    CSTATE_Moment host(&kLoadMusicHostRecord);
    SFXOBJ_LoadMusic loader(&kLoadMusicRecord);
    loader.state = &host;
    loader.InitSFX();
    // Set by hand, because the loader's updates do nothing while its host is detached.
    host.attached = 1;

    loader.UpdateParams(0.016f);
    EXPECT_EQ(loader.State(), SFXOBJ_LoadMusic::kIdle); // nothing asked for

    const uint32_t expected[] = {21, 22, 21};
    for (uint32_t screen = 0; screen < 3; ++screen) {
        loader.OnLoadingMusic(2); // any non-zero value asks for loading music
        loader.UpdateParams(0.016f);
        EXPECT_EQ(loader.State(), SFXOBJ_LoadMusic::kPlaying) << screen;
        EXPECT_EQ(loader.MomentKey(), expected[screen]) << screen;
        EXPECT_GE(StateOf(expected[screen]), 0) << screen;
        loader.UpdateParams(0.016f); // still asked for and still playing: it stays
        EXPECT_EQ(loader.State(), SFXOBJ_LoadMusic::kPlaying) << screen;

        // Withdrawing the request takes effect at the next UpdateParams, which frees the moment's
        // state and returns the loader to idle.
        loader.OnLoadingMusic(0);
        loader.UpdateParams(0.016f);
        EXPECT_EQ(loader.State(), SFXOBJ_LoadMusic::kIdle) << screen;
        EXPECT_EQ(StateOf(expected[screen]), -1) << screen;
        EXPECT_FALSE(loader.Requested());
    }
    // The position counts screens and is not wrapped when stored: it is 3 with a list of two.
    EXPECT_EQ(loader.PlaylistPosition(), 3u);

    // A moment that ends by itself ends the loading music too, and clears the request.
    loader.OnLoadingMusic(1);
    loader.UpdateParams(0.016f);
    ASSERT_EQ(loader.State(), SFXOBJ_LoadMusic::kPlaying);
    // Ends the moment behind the loader's back. The request is still set, so unless the loader
    // cleared it, a later update would begin another entry.
    manager->StopMoment(loader.MomentKey());
    loader.UpdateParams(0.016f);
    EXPECT_EQ(loader.State(), SFXOBJ_LoadMusic::kIdle);
    EXPECT_FALSE(loader.Requested());

    // A detached host state runs nothing.
    host.attached = 0;
    loader.OnLoadingMusic(1);
    loader.UpdateParams(0.016f);
    EXPECT_EQ(loader.State(), SFXOBJ_LoadMusic::kIdle);
    // Host and loader are both local objects, so the link is cut before either destructor runs.
    loader.state = nullptr;
}

// ---- the stored moment class ----

TEST(AudioMomentRecords, WrittenMomentsReadBackThroughTheAttributeDatabase)
{
    // Declared first and so destroyed last, after the source that reads the records loaded into
    // it.
    attribtest::OwnDatabaseScope scope;
    nrtools::MomentSpec full;
    full.key = 0x28624365;
    full.bank = 0xB0000001;
    full.sample = 0x5A000002;
    full.priority = 7;
    full.group = 3;
    full.radius = 12.5f;
    full.placed = 1;
    full.startDelay = 0.25f;
    full.levelOutput = 2;
    full.multiplier = 0.5f;
    full.inputs = {4, 9};
    full.markerEnabled = 1;
    nrtools::MomentSpec bare;
    bare.key = 0x11FE219B;
    bare.bank = 0xB0000001;
    bare.sample = 0x5A000003;
    ASSERT_TRUE(scope.Load(nrtools::WriteMomentVaultPack({full, bare})));

    Sound::MomentSource source; // the built-in one reads the database
    MomentData m;
    ASSERT_TRUE(source.Load(full.key, &m));
    EXPECT_EQ(m.key, full.key);
    EXPECT_EQ(m.bank, full.bank);
    EXPECT_EQ(m.sample, full.sample);
    EXPECT_EQ(m.priority, 7);
    EXPECT_EQ(m.group, 3);
    // The fractions used here (12.5, 0.25 and 0.5) are exact in binary, so they can be compared
    // without a tolerance.
    EXPECT_EQ(m.radius, 12.5f);
    EXPECT_EQ(m.placed, 1);
    EXPECT_EQ(m.startDelay, 0.25f);
    EXPECT_EQ(m.levelOutput, 2);
    // Not set directly in the spec: the reader derives it from whether the record has a
    // multiplier.
    EXPECT_TRUE(m.hasMultiplier);
    EXPECT_EQ(m.multiplier, 0.5f);
    EXPECT_EQ(m.inputs, (std::vector<int32_t>{4, 9}));
    EXPECT_EQ(m.markerEnabled, 1);
    EXPECT_TRUE(m.Playable());

    // Unset attributes keep the reader's defaults.
    ASSERT_TRUE(source.Load(bare.key, &m));
    // m still held the full record before this load, so these checks also show that Load replaces
    // old values: the radius goes from 12.5 back to -1 and the two inputs are gone.
    EXPECT_EQ(m.radius, -1.0f);
    EXPECT_FALSE(m.hasMultiplier);
    EXPECT_EQ(m.levelOutput, -1);
    EXPECT_TRUE(m.inputs.empty());
    EXPECT_EQ(m.markerEnabled, 0);
    EXPECT_FALSE(source.Load(0x12345678, &m));
}

// Two markers named "moment_spot" and one named "elsewhere".
class MarkerWorld final : public IRenderWorld {
public:
    // n counts from zero among markers of the same name, and false ends the list. For
    // "moment_spot", n = 0 gives x = 10, n = 1 gives x = 20 and n = 2 fails.
    bool FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out) override
    {
        ++queries;
        if (nameHash == bStringHash("moment_spot") && n < 2) {
            out->position = bVector3{10.0f * float(n + 1), 0.0f, 0.0f};
            return true;
        }
        if (nameHash == bStringHash("elsewhere") && n < 1) {
            out->position = bVector3{0.0f, 50.0f, 0.0f};
            return true;
        }
        return false;
    }
    int queries = 0;
};

TEST(AudioMomentRecords, MomentSetsPlaceTheirMomentAtEveryMarkerOfTheirName)
{
    attribtest::OwnDatabaseScope scope;
    nrtools::MomentSpec moment;
    moment.key = 0x0000A001;
    moment.bank = 0xB0000001;
    moment.sample = 0x5A000001;
    moment.markerEnabled = 1;
    ASSERT_TRUE(scope.Load(nrtools::WriteMomentVaultPack(
        {moment}, {{0x0000C001, moment.key, "moment_spot"}, {0x0000C002, moment.key, "elsewhere"},
                   {0x0000C003, moment.key, "no_such_marker"}})));
    MarkerWorld world;
    // Install returns the world it replaces, which has to be put back before the local one goes
    // out of scope.
    IRenderWorld* previous = Seam<IRenderWorld>::Install(&world);
    Sound::MomentSource source;
    std::vector<MomentTrigger> triggers;
    source.MarkerTriggers(&triggers);
    Seam<IRenderWorld>::Install(previous);

    // Two places for "moment_spot", one for "elsewhere", and none for the name the world does not
    // know. The world was restored before this point because a failing ASSERT leaves the function
    // at once.
    ASSERT_EQ(triggers.size(), 3u);
    std::vector<float> xs, ys;
    for (const MomentTrigger& t : triggers) {
        EXPECT_EQ(t.moment, moment.key);
        EXPECT_EQ(t.radius, -1.0f);
        xs.push_back(t.position.x);
        ys.push_back(t.position.y);
    }
    // Sorting makes the check independent of the order in which the sets are read. "elsewhere"
    // supplies both the x of 0 and the y of 50.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 10.0f, 20.0f}));
    EXPECT_EQ(ys, (std::vector<float>{0.0f, 0.0f, 50.0f}));
}

TEST(AudioMomentRecords, TheZonesOfAudioMomentsNameTheirMomentAndPosition)
{
    attribtest::OwnDatabaseScope scope;
    nrtools::MomentSpec moment;
    moment.key = 0x0000A101;
    moment.bank = 0xB0000001;
    moment.sample = 0x5A000001;
    moment.radius = 20.0f;
    nrtools::MomentZoneSpec near{0x0000D001, moment.key, {1.0f, 2.0f, 3.0f}};
    nrtools::MomentZoneSpec far{0x0000D002, moment.key, {-40.0f, 0.0f, 7.5f}};
    nrtools::MomentZoneSpec noMoment{0x0000D003, 0x0BADF00D, {0.0f, 0.0f, 0.0f}}; // names no moment record
    ASSERT_TRUE(scope.Load(nrtools::WriteMomentVaultPack({moment}, {}, {near, far, noMoment})));
    Sound::MomentSource source;
    std::vector<MomentTrigger> zones;
    source.ZoneTriggers(&zones);
    // The zone whose moment key has no record is left out, and the other two keep the order in
    // which they were written.
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].moment, moment.key);
    EXPECT_EQ(zones[0].position.x, 1.0f);
    EXPECT_EQ(zones[0].position.y, 2.0f);
    EXPECT_EQ(zones[0].position.z, 3.0f);
    EXPECT_EQ(zones[1].position.x, -40.0f);
    EXPECT_EQ(zones[1].position.z, 7.5f);
}

TEST(AudioMomentRecords, WithoutAudioMomentsThereAreNoZones)
{
    attribtest::OwnDatabaseScope scope;
    // The pack holds a moment but no zone list, so ZoneTriggers must cope with having nothing to
    // read and leave the vector empty.
    nrtools::MomentSpec moment;
    moment.key = 0x0000A102;
    ASSERT_TRUE(scope.Load(nrtools::WriteMomentVaultPack({moment})));
    Sound::MomentSource source;
    std::vector<MomentTrigger> zones;
    source.ZoneTriggers(&zones);
    EXPECT_TRUE(zones.empty());
}

} // namespace audiomomentstest
