// The sound stage: the boot load and its rest frames, the commit (slot counts by player count; a
// second commit only posts the vehicle-flag event), the three unloads and their bounded waits.
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/public/IAudio.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/world/NISReverb.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "packages/zt/filesys/DiskDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stands in for the systems around the sound stage: most calls are counted, and the answers come
// from fields a test can set.
class StageNeighbours : public SoundSystemNeighbours {
public:
    // Unless a test forces it, the answer is the base class's, so the waits in the unloads depend
    // on the real queue.
    bool IsAssetQueueBusy() override { return alwaysBusy || SoundSystemNeighbours::IsAssetQueueBusy(); }
    void StartSpeech(int mode) override { speechStarts.push_back(mode); }
    void StopSpeech() override { ++speechStops; }
    void ResetMixer() override { ++mixerResets; }
    void BindMixMap(const void* data, uint32_t bytes) override
    {
        ++mixMapBinds;
        // Null data counts as 0 bytes whatever size is passed with it, so a nonzero value proves
        // that a map was really bound.
        boundBytes = data != nullptr ? bytes : 0;
    }
    bool HasSceneRevData() override { return revData; }
    void ReleaseSceneRevData() override { ++revReleases; }
    void ResetVehicleSoundFlags() override { ++vehicleFlagResets; }
    void QueueTrafficEngineAssets() override { ++trafficQueues; }
    int CountPlayers() override { return players; }

    bool alwaysBusy = false;
    bool revData = false;
    int players = 1;
    std::vector<int> speechStarts;
    int speechStops = 0, mixerResets = 0, mixMapBinds = 0, revReleases = 0, vehicleFlagResets = 0;
    int trafficQueues = 0;
    uint32_t boundBytes = 0;
};

// Messages arriving at the "RevOFF" port (or another).
struct StageRevOffInbox {
    explicit StageRevOffInbox(const char* port = "RevOFF")
    {
        // The registration holds this object's address, so the inbox must stay where it was made
        // until its destructor unregisters it.
        id = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &StageRevOffInbox::On, 0xf362a06eu, 0, true), UCrc32::HashString(port));
    }
    ~StageRevOffInbox() { Pellian::Handler::Unregister(&id); }
    // Just the size is kept, so a test can tell both how many messages came and how large each
    // was.
    void On(const Pellian::Message& m) { sizes.push_back(m.size); }
    uint32_t id = 0;
    std::vector<uint32_t> sizes;
};

class SoundStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGlobals = gSoundGlobals;
        // The globals start from defaults and not from what an earlier test left, so flags such as
        // assetsCommitted are clear.
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        previousNeighbours = SetSoundSystemNeighbours(&neighbours);
        zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
        previousRoot = disk.GetRoot();
        root = fs::path(::testing::TempDir()) / "au3_stage_root";
        fs::remove_all(root);
        fs::create_directories(root / "sound" / "Engine");
        // On a file system that tells upper from lower case these are two separate trees, and the
        // tests write under both spellings; elsewhere they are the same folder.
        fs::create_directories(root / "SOUND" / "MixMaps");
        ASSERT_TRUE(disk.SetRoot(root.string().c_str()));
        EventSys::Config config;
        // The allocator is a member, so it outlives the event system that TearDown shuts down.
        config.allocator = &allocator;
        config.queueSize[0] = config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 4096;
        config.postOffice = 1;
        // The result is kept so that TearDown shuts down just what was started; tests that need
        // events assert it first.
        events = EventSys::Init(config);
        sound = new QvXSound();
        ASSERT_NE(sound, nullptr);
        gSoundGlobals.soundSystem = sound;
        manager = new QvXUlmtManager();
        gSoundGlobals.assetManager = manager;
        // Makes the real manager the receiver of queued assets, so requests made during a stage
        // load reach the counts the tests read.
        previousQueue = SetSndAssetQueue(manager);
    }
    void TearDown() override
    {
        // The previous queue goes back before the manager is deleted, so the queue pointer does
        // not refer to a deleted object.
        SetSndAssetQueue(previousQueue);
        gSoundGlobals.assetManager = nullptr;
        delete manager;
        delete sound->GetStreamManager();
        sound->SetStreamManager(nullptr);
        delete sound;
        // A commit may leave a mix map in the globals. It has to be freed before the saved globals
        // are put back, because that assignment overwrites the pointer.
        if (gSoundGlobals.mixMapData != nullptr)
            bFree(gSoundGlobals.mixMapData);
        if (events)
            EventSys::Shutdown();
        // Forget the cached handles of this test's files (other tests reuse the names).
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(previousRoot.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
        SetSoundSystemNeighbours(previousNeighbours);
        gSoundGlobals = savedGlobals;
        gSoundSwitches = SoundSwitches();
    }
    void Write(const fs::path& path, size_t bytes)
    {
        std::vector<uint8_t> data(bytes, 0x5a);
        FILE* f = std::fopen((root / path).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    std::vector<int> Counts() const
    {
        std::vector<int> c;
        for (int i = 0; i < QvXUlmtManager::kCategoryCount; ++i)
            c.push_back(manager->CategoryCount(i));
        return c;
    }
    // Gives -1 when there is no queue, so a missing queue cannot pass for an empty one in a check
    // for 0.
    int QueuedEvents() const
    {
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        return q != nullptr ? q->count : -1;
    }
    void Queue(const char* name)
    {
        SndAssetRequest r;
        r.type = 5;
        r.name = name;
        // The key is hashed from the same name, so the two always agree; the name itself is passed
        // as a pointer, and the tests use literals for it.
        r.nameKey = bStringHash(name);
        r.folder = 1;
        manager->QueueAsset(r, -1);
    }

    SoundGlobals savedGlobals;
    StageNeighbours neighbours;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    SndAssetQueue* previousQueue = nullptr;
    std::string previousRoot;
    fs::path root;
    EventSys::EventAllocator allocator;
    bool events = false;
    QvXSound* sound = nullptr;
    QvXUlmtManager* manager = nullptr;
};

TEST_F(SoundStageTest, SecondCommitOnlyPostsTheEventAndLeavesTheSlotCounts)
{
    ASSERT_TRUE(events);
    // The size returns below as boundBytes, which shows that this file's contents reached the
    // mixer.
    Write("SOUND/MixMaps/MAPOUTPUTCIRCUIT.mxb", 64);
    sound->CommitAudioAssets();
    // One count per category in index order, for the default of one player.
    const std::vector<int> first{2, 16, 1, 0, 0, 1, 1, 8, 0};
    EXPECT_EQ(Counts(), first);
    EXPECT_EQ(manager->SlotCountOf(1), 16);
    EXPECT_EQ(sound->gameMode, 7);
    EXPECT_EQ(gSoundGlobals.assetsCommitted, 1);
    // Cleared again at the end of the commit; left set, it would turn the next commit into the
    // marking-only case tested further down.
    EXPECT_EQ(gSoundGlobals.commitRunning, 0);
    EXPECT_EQ(gSoundGlobals.skipNextUpdate, 1);
    EXPECT_EQ(neighbours.mixMapBinds, 1);
    EXPECT_EQ(neighbours.boundBytes, 64u);
    EXPECT_EQ(QueuedEvents(), 0);
    // assetsCommitted is now 1, so this call leaves the counts, the slots and the mix map binding
    // as they were and adds a single event to the queue.
    sound->CommitAudioAssets();
    EXPECT_EQ(Counts(), first);
    EXPECT_EQ(manager->SlotCountOf(1), 16);
    EXPECT_EQ(QueuedEvents(), 1);
    EXPECT_EQ(neighbours.mixMapBinds, 1);
    // When it fires, the event refreshes the vehicle flags.
    EventSys::Pump(0);
    EXPECT_EQ(neighbours.vehicleFlagResets, 1);
}

TEST_F(SoundStageTest, SlotCountsFollowThePlayerCount)
{
    struct Row {
        int players;
        std::vector<int> counts;
    };
    // No player counts as one, and four as two. From one player to two, categories 2 and 6 go from
    // 1 to 2 while 5 and 7 drop from 1 and 8 to 0.
    const Row rows[] = {
        {0, {2, 16, 1, 0, 0, 1, 1, 8, 0}},
        {1, {2, 16, 1, 0, 0, 1, 1, 8, 0}},
        {2, {2, 16, 2, 0, 0, 0, 2, 0, 0}},
        {4, {2, 16, 2, 0, 0, 0, 2, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.players);
        neighbours.players = row.players;
        // With the flag still set the commit would just post its event. The slots are freed and
        // the counts zeroed too, so a row cannot pass on what the row before it left.
        gSoundGlobals.assetsCommitted = 0;
        manager->FreeAllSlots();
        manager->ZeroCategoryCounts();
        sound->CommitAudioAssets();
        EXPECT_EQ(Counts(), row.counts);
        // The counter and the slots really made are kept apart in the manager, so both are
        // compared.
        for (int c = 0; c < QvXUlmtManager::kCategoryCount; ++c)
            EXPECT_EQ(manager->SlotCountOf(c), row.counts[size_t(c)]);
    }
}

TEST_F(SoundStageTest, CommitInsideARunningCommitOnlyMarksTheAssetsCommitted)
{
    // Set by hand to imitate a commit called from within another. Mode 3 is a marker: a full
    // commit would change it to 7.
    gSoundGlobals.commitRunning = 1;
    sound->gameMode = 3;
    sound->CommitAudioAssets();
    EXPECT_EQ(gSoundGlobals.assetsCommitted, 1);
    EXPECT_EQ(sound->gameMode, 3);
    EXPECT_EQ(neighbours.mixMapBinds, 0);
    EXPECT_EQ(gSoundGlobals.skipNextUpdate, 1);
}

TEST_F(SoundStageTest, LoadedStageRestsTwoUpdatesAndSkipsAThird)
{
    // Loading includes the commit: the mode passes through 5, which stays behind as
    // previousGameMode, and ends at 7 with the assets marked committed.
    sound->LoadSoundStage();
    EXPECT_EQ(neighbours.speechStarts, std::vector<int>{1});
    EXPECT_EQ(neighbours.trafficQueues, 1);
    ASSERT_NE(sound->GetStreamManager(), nullptr);
    EXPECT_EQ(gSoundGlobals.trackAudioLoaded, 1);
    EXPECT_EQ(gSoundGlobals.assetsCommitted, 1);
    EXPECT_EQ(sound->previousGameMode, 5);
    EXPECT_EQ(sound->gameMode, 7);
    // Two rest updates and one further skip make three, so the fourth call is the first that runs.
    for (int i = 0; i < 3; ++i)
        sound->Update(0.1f);
    EXPECT_EQ(sound->updatesSkipped, 3u);
    EXPECT_EQ(sound->updatesRun, 0u);
    sound->Update(0.1f);
    EXPECT_EQ(sound->updatesRun, 1u);
}

TEST_F(SoundStageTest, TrackUnloadSendsRevOffOnlyWithSceneRevData)
{
    ASSERT_TRUE(events);
    StageRevOffInbox inbox;
    // The loaded state is set up by hand, without a stage load. The map comes from bMalloc to
    // match the bFree used for this pointer elsewhere.
    gSoundGlobals.trackAudioLoaded = 1;
    gSoundGlobals.mixMapData = bMalloc(32, 0x1005, 0);
    sound->UnloadTrackAudio();
    EXPECT_TRUE(inbox.sizes.empty());
    EXPECT_EQ(neighbours.revReleases, 0);
    EXPECT_EQ(gSoundGlobals.trackAudioLoaded, 0);
    EXPECT_EQ(gSoundGlobals.mixMapData, nullptr);
    EXPECT_EQ(neighbours.mixerResets, 1);
    neighbours.revData = true;
    // trackAudioLoaded is already 0 here, and the message still goes out: it depends on the rev
    // data, not on that flag.
    sound->UnloadTrackAudio();
    EXPECT_EQ(inbox.sizes, std::vector<uint32_t>{28});
    EXPECT_EQ(neighbours.revReleases, 1);
}

// A cut-scene's audio that ends releases the scene's rev data through the audio system, and the
// release tells both engine-rev listeners ("RevOFF", then "QRev") even when the scene had no rev
// data to load (a scene without a rev-data file).
TEST_F(SoundStageTest, TheSceneEndTellsTheRevListenersWithOrWithoutRevData)
{
    ASSERT_TRUE(events);
    // The call below goes through the installed audio interface, not through the fixture's sound
    // object.
    ASSERT_TRUE(Seam<IAudio>::Installed());
    StageRevOffInbox off, queue("QRev");
    // NISReverb is shared by the whole process, so an image loaded by another test is dropped
    // first.
    Sound::NISReverb::Get().LoadImage(nullptr, 0);
    ASSERT_FALSE(Sound::NISReverb::Get().Loaded());
    Seam<IAudio>::Get().NISApplyReverb();
    EXPECT_EQ(off.sizes, std::vector<uint32_t>{28});
    EXPECT_EQ(queue.sizes, std::vector<uint32_t>{28});
    // 128 zero bytes are accepted as an image, which is enough to test the loaded case; applying
    // the reverb afterwards unloads it.
    std::vector<uint8_t> empty(128, 0);
    ASSERT_TRUE(Sound::NISReverb::Get().LoadImage(empty.data(), empty.size()));
    Seam<IAudio>::Get().NISApplyReverb();
    EXPECT_EQ(off.sizes.size(), 2u);
    EXPECT_EQ(queue.sizes.size(), 2u);
    EXPECT_FALSE(Sound::NISReverb::Get().Loaded());
}

TEST_F(SoundStageTest, UnloadsWaitForTheAssetManagerAndEmptyIt)
{
    Write("sound/Engine/e1.eng", 100);
    Write("sound/Engine/e2.eng", 100);
    // Committed first, so that the unload has slots and counts to clear as well as queued entries.
    sound->CommitAudioAssets();
    Queue("e1.eng");
    Queue("e2.eng");
    // Proves that work is outstanding; otherwise the unload would have nothing to wait for.
    ASSERT_TRUE(QvXSound::IsAssetQueueBusy());
    sound->UnloadFrontEndAudio();
    EXPECT_FALSE(QvXSound::IsAssetQueueBusy());
    EXPECT_EQ(manager->EntryCount(), 0);
    EXPECT_TRUE(manager->Slots().empty());
    EXPECT_EQ(Counts(), std::vector<int>(QvXUlmtManager::kCategoryCount, 0));
    EXPECT_EQ(sound->GetStreamManager(), nullptr);
    EXPECT_EQ(neighbours.speechStops, 1);
    // The region unload does the same from whatever is left; the next commit starts from zero.
    Queue("e1.eng");
    sound->UnloadRegionAudio();
    EXPECT_EQ(manager->EntryCount(), 0);
    EXPECT_EQ(neighbours.speechStops, 2);
    // Without this the commit would take the short path and leave category 1 at 0 instead of its
    // usual 16.
    gSoundGlobals.assetsCommitted = 0;
    sound->CommitAudioAssets();
    EXPECT_EQ(manager->CategoryCount(1), 16);
}

TEST_F(SoundStageTest, AnAssetManagerThatNeverGoesIdleDoesNotHoldTheUnloadsForever)
{
    neighbours.alwaysBusy = true;
    // The wait gives up at its limit and returns false; it returns true once the queue is idle, as
    // the last line shows.
    EXPECT_FALSE(sound->WaitForAssetManager(50));
    sound->UnloadRegionAudio();
    // The unload went on after its wait ran out, since speech was stopped all the same.
    EXPECT_EQ(neighbours.speechStops, 1);
    neighbours.alwaysBusy = false;
    EXPECT_TRUE(sound->WaitForAssetManager(50));
}

TEST_F(SoundStageTest, WithSoundOffEveryStageOperationReturnsAtOnce)
{
    // Must come before the stage calls; TearDown resets the switches, so later tests have sound
    // again.
    ForceSoundOff();
    sound->LoadSoundStage();
    sound->CommitAudioAssets();
    // The unloads are called through their IfEnabled forms, while the load and the commit above
    // are called directly and must check the switch themselves.
    sound->UnloadTrackAudioIfEnabled();
    sound->UnloadFrontEndAudioIfEnabled();
    sound->UnloadRegionAudioIfEnabled();
    EXPECT_EQ(Counts(), std::vector<int>(QvXUlmtManager::kCategoryCount, 0));
    EXPECT_TRUE(neighbours.speechStarts.empty());
    EXPECT_EQ(neighbours.speechStops, 0);
    EXPECT_EQ(neighbours.mixerResets, 0);
    EXPECT_EQ(sound->GetStreamManager(), nullptr);
}

} // namespace
