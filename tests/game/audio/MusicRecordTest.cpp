// The music of the sound system's record: the player configures the map slots whose asset and
// stream names are both given, queues each map's asset ("sound\PFData\", data kept as read),
// starts the music library once the asset manager has them all, and the race songs' event ids
// come from the record's third array.
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/music/MusicPlayback.h"
#include "game/audio/objects/SndAssetQueue.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"
#include "game/core/file/bFile.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/zt/filesys/DiskDriver.h"

#include "formats/music/MusicMapWriter.h"

#include "tests/game/audio/AudioTestHelpers.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace musicrecordtest {

namespace fs = std::filesystem;
using namespace Sound;

// Exercises the music player's asset path without an audio device: a small attribute database
// supplies the names, a real asset manager reads the maps from a temporary disk root, and the
// player is checked between those steps. The database object installs itself as the process-wide
// one, so it must exist before a player or playback source is asked about the record. The fixture
// swaps several globals (sound globals, switches, disk root, asset queue, library allocator) and
// puts them back afterwards. A test drives loading itself by pumping the manager; until then a
// configured map stays unloaded.
const SndTypeInfo kRecordPlaybackType{SndObjectCode(0, 6, 1), "SFXCTL_MusicPlayback", nullptr, nullptr};
const SndTypeInfo kRecordPlayerType{SndObjectCode(0, 0, 1), "SFXOBJ_MusicPlayer", nullptr, nullptr};

// One element of a name array, copied bytewise into the record. The size must equal the 16 bytes
// registered for "Attrib::StringKey"; with 8-byte pointers that is 4 for the key, 4 of padding and
// 8 for the pointer. Only the pointer is copied, so the text has to outlive the record, as string
// literals do.
struct MusicRecordName {
    uint32_t key;
    const char* text;
};
static_assert(sizeof(MusicRecordName) == 16);

// The sound system's class with the three music arrays (four elements at most each).
class MusicRecordDatabase {
public:
    // Builds the class by hand: an allocator, a database, three array definitions, then one class
    // and one collection in it. A failed database creation returns early, which leaves the class
    // and collection null; the destructor and At() both cope with that.
    MusicRecordDatabase()
    {
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        // The element sizes here must agree with those in the definition tuples below, since the
        // two are given separately.
        static const Attrib::TypeSetup types[] = {{"Attrib::StringKey", 16}, {"int32_t", 4}};
        mDatabase = Attrib::Database::Create(16, types, 2);
        EXPECT_NE(mDatabase, nullptr);
        if (mDatabase == nullptr)
            return;
        const uint32_t name = Attrib::StringToKey("Attrib::StringKey");
        const uint32_t integer = Attrib::StringToKey("int32_t");
        const uint8_t flags = Attrib::Definition::kInLayout | Attrib::Definition::kArray;
        uint16_t at = 0;
        // Lays the arrays out back to back, each with 16 bytes of header and room for four
        // elements. The name arrays take 16 + 4 * 16 = 80 bytes, so they start at 0 and 80; the
        // song array starts at 160 and takes 32, which makes the layout 192 bytes.
        for (const auto& [key, type, size] : {std::tuple{kMusicMapAssetArray, name, uint16_t(16)},
                                              std::tuple{kMusicStreamNameArray, name, uint16_t(16)},
                                              std::tuple{kRaceSongArray, integer, uint16_t(4)}}) {
            mDefinitions.push_back(Attrib::Definition{key, type, at, size, 4, flags, 0});
            mOffsets.push_back({key, at});
            at = uint16_t(at + 16 + 4 * size);
        }
        // Sorting by key happens after the offsets are assigned, so each definition carries its
        // own offset along and the layout does not change.
        std::sort(mDefinitions.begin(), mDefinitions.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = QvXSound::kSoundSystemClass;
        s.collectionSlots = 8;
        // The setup points into the vector, so no definition may be added after this.
        s.definitions = mDefinitions.data();
        s.numDefinitions = uint16_t(mDefinitions.size());
        s.layoutSize = at;
        s.defaultSlots = uint16_t(mDefinitions.size() + 1);
        mClass = Attrib::Class::Create(s);
        EXPECT_TRUE(mClass != nullptr && mDatabase->AddClass(mClass));
        mCollection = Attrib::Collection::CreateDynamic(mClass, nullptr, QvXSound::kSoundSystemCollection, 8);
        EXPECT_NE(mCollection, nullptr);
    }
    // Takes things down in dependency order: the collection, then its class, then the database's
    // own hold, with a garbage collection after the collection's release and another at the end.
    ~MusicRecordDatabase()
    {
        if (mCollection != nullptr)
            mCollection->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            if (mClass != nullptr)
                mClass->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        // The previous allocator returns last, because blocks obtained through calloc must go back
        // through this class's Free.
        Attrib::SetAllocator(mPrevious);
    }
    MusicRecordDatabase(const MusicRecordDatabase&) = delete;
    MusicRecordDatabase& operator=(const MusicRecordDatabase&) = delete;

    // Fills one array of the record. False means an unknown key, no collection, a refused count or
    // elements smaller than T; that last check keeps the memcpy inside each element.
    template <class T>
    bool Set(uint32_t key, const std::vector<T>& values) const
    {
        auto* a = reinterpret_cast<Attrib::Array*>(At(key));
        if (a == nullptr || !a->SetCount(uint32_t(values.size())) || a->mSize < sizeof(T))
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(a->GetElement(uint32_t(i)), &values[i], sizeof(T));
        return true;
    }

private:
    // Finds an array's place by key in the unsorted offset list. Null covers both an unknown key
    // and a collection that was not created.
    uint8_t* At(uint32_t key) const
    {
        for (const auto& [k, offset] : mOffsets)
            if (k == key && mCollection != nullptr)
                return static_cast<uint8_t*>(mCollection->GetLayout()) + offset;
        return nullptr;
    }
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    Attrib::Class* mClass = nullptr;
    Attrib::Collection* mCollection = nullptr;
    std::vector<Attrib::Definition> mDefinitions;
    std::vector<std::pair<uint32_t, uint16_t>> mOffsets;
};

class MusicRecordTest : public ::testing::Test {
protected:
    // Everything that is replaced is saved first, so TearDown can restore it. The root is emptied
    // before use because an aborted run may have left files in it.
    void SetUp() override
    {
        savedGlobals = gSoundGlobals;
        savedSwitches = gSoundSwitches;
        gSoundSwitches = SoundSwitches();
        MusicFlags().Store(0);
        zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
        previousRoot = disk.GetRoot();
        root = fs::path(::testing::TempDir()) / "au4_music_record_root";
        fs::remove_all(root);
        fs::create_directories(root / "sound" / "PFData");
        ASSERT_TRUE(disk.SetRoot(root.string().c_str()));
        manager = new QvXUlmtManager();
        // The same manager serves as the global asset manager and as the queue the player puts its
        // maps in, so Pump() on it moves the player's requests forward.
        gSoundGlobals.assetManager = manager;
        previousQueue = SetSndAssetQueue(manager);
        SFXOBJ_MusicPlayer::SetLibraryAllocator(&allocator);
        streamsBefore = Sound::StreamingManager::Peek() != nullptr;
    }
    void TearDown() override
    {
        // The player's library takes the shared streams, which makes them on the audio core's
        // singleton; they go with the test, so a sound system started later makes its own.
        if (!streamsBefore)
            Sound::StreamingManager::DestroyInstance();
        // The allocator is a member of this fixture and dies with it, so the player class must let
        // go of it here.
        SFXOBJ_MusicPlayer::SetLibraryAllocator(nullptr);
        // The queue is switched back before the manager it pointed to is deleted.
        SetSndAssetQueue(previousQueue);
        gSoundGlobals.assetManager = nullptr;
        delete manager;
        // Cached file handles are closed before the folder is removed, since some platforms refuse
        // to delete an open file. The error_code overload keeps a failed removal from throwing.
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(previousRoot.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
        MusicFlags().Store(0);
        gSoundGlobals = savedGlobals;
        gSoundSwitches = savedSwitches;
    }
    // Writes a minimal map, one track and one segment, to the folder the player loads from. An
    // ASSERT here leaves only this helper; the calling test carries on.
    void WriteMap(const char* name, uint8_t group)
    {
        nrtools::MusicMapSpec spec;
        spec.group = group;
        spec.groupTag = 7;
        spec.tracks.push_back({0, 0, 64, {}});
        spec.segments = {{0, 1000}};
        const std::vector<uint8_t> image = nrtools::WriteMusicMap(spec);
        FILE* f = std::fopen((root / "sound" / "PFData" / name).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    // Finishes outstanding reads, then lets the manager take the results, until it has nothing
    // left to do. The 500 rounds are a ceiling, so a load that never completes fails the test's
    // checks instead of hanging it.
    void Pump()
    {
        for (int rounds = 0; rounds < 500 && manager->IsBusy(); ++rounds) {
            bWaitForReads(nullptr);
            manager->Update();
        }
    }

    SoundGlobals savedGlobals;
    SoundSwitches savedSwitches;
    std::string previousRoot;
    fs::path root;
    QvXUlmtManager* manager = nullptr;
    SndAssetQueue* previousQueue = nullptr;
    bool streamsBefore = false;
    audiotest::MallocCoreAllocator allocator;
};

TEST_F(MusicRecordTest, SlotsWithBothNamesAreQueuedAndTheLibraryStartsOnceTheyHaveLoaded)
{
    MusicRecordDatabase db;
    // Slot 1 names a stream but no map, slot 2 a map but no stream: only slot 3 is configured.
    ASSERT_TRUE(db.Set<MusicRecordName>(kMusicMapAssetArray, {{0, nullptr}, {0, nullptr}, {2, "lonely.map"}, {3, "race.map"}}));
    ASSERT_TRUE(db.Set<MusicRecordName>(kMusicStreamNameArray, {{0, nullptr}, {1, "lonely.mus"}, {0, nullptr}, {3, "race.mus"}}));
    WriteMap("race.map", 3);
    {
        SFXCTL_MusicPlayback playback(&kRecordPlaybackType);
        SFXOBJ_MusicPlayer player(&kRecordPlayerType);
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        player.RequestAssets();
        EXPECT_EQ(player.MapsConfigured(), 1);
        // Bit n of the mask stands for map n, so map 3 alone gives 1 << 3 = 0x8.
        EXPECT_EQ(player.MapMask(), 0x8u);
        EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u) << "waits for its map";
        // One entry shows that neither half-named slot reached the queue.
        ASSERT_EQ(manager->EntryCount(), 1);
        const QvXUlmtManager::Entry* e = manager->GetEntry(0);
        EXPECT_STREQ(e->name, "race.map");
        EXPECT_EQ(e->folder, kMusicMapFolder);
        EXPECT_EQ(e->type, kMusicMapAssetType);

        Pump();
        EXPECT_EQ(player.MapsLoaded(), 1);
        ASSERT_NE(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
        // The request goes to the controller; the player acts on it in its next UpdateParams,
        // which is why the current map is checked only after that call.
        playback.RequestMap(3);
        player.UpdateParams(0.016f);
        EXPECT_EQ(player.CurrentMap(), 3);
        EXPECT_NE(PATH_getstreamuserdata(MusicMapTrackId(3)), nullptr);
        player.ReleaseAssets();
        EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
    }
}

TEST_F(MusicRecordTest, AMapAssetThatNeverLoadsLeavesThePlayerUninitialised)
{
    // Both names are given, so the slot counts as configured, but no file is written for it.
    // Configured and loaded are thus separate counts, here 1 and 0.
    MusicRecordDatabase db;
    ASSERT_TRUE(db.Set<MusicRecordName>(kMusicMapAssetArray, {{1, "missing.map"}}));
    ASSERT_TRUE(db.Set<MusicRecordName>(kMusicStreamNameArray, {{1, "missing.mus"}}));
    SFXCTL_MusicPlayback playback(&kRecordPlaybackType);
    SFXOBJ_MusicPlayer player(&kRecordPlayerType);
    player.AttachController(&playback);
    player.RequestAssets();
    EXPECT_EQ(player.MapsConfigured(), 1);
    Pump();
    EXPECT_EQ(player.MapsLoaded(), 0);
    EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
    player.InitSFX(); // a later call still finds nothing
    EXPECT_EQ(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
}

TEST_F(MusicRecordTest, RaceSongsComeFromTheRecordAndMissingElementsReadZero)
{
    {
        // The record lives only in this inner scope, so the checks after it run with no database.
        MusicRecordDatabase db;
        ASSERT_TRUE(db.Set<uint32_t>(kRaceSongArray, {0x08000010u, 0x08000011u, 0x08000012u}));
        MusicPlaybackSource& source = GetMusicPlaybackSource();
        EXPECT_EQ(source.RaceSongCount(), 3);
        EXPECT_EQ(source.RaceSongEvent(1), 0x08000011u);
        // Index 3 is one past the last song and -1 is below the first; both give event id 0 and
        // not a stale or neighbouring element.
        EXPECT_EQ(source.RaceSongEvent(3), 0u);
        EXPECT_EQ(source.RaceSongEvent(-1), 0u);
        SFXCTL_MusicPlayback playback(&kRecordPlaybackType);
        EXPECT_EQ(playback.GetRaceSongEvent(2), 0x08000012u);
        EXPECT_EQ(playback.GetRaceSongEvent(-1), 0u);
        // Three race songs in the pool: every pick is one of them.
        for (int i = 0; i < 6; ++i) {
            // The pick is an index into the songs, not an event id. Several draws are made and
            // only the range is checked, so the order of picks stays free.
            const int song = playback.PickSong(kSongPoolRace);
            EXPECT_GE(song, 0);
            EXPECT_LT(song, 3);
        }
    }
    // Without the record there are no race songs and no maps.
    EXPECT_EQ(GetMusicPlaybackSource().RaceSongCount(), 0);
    SFXOBJ_MusicPlayer player(&kRecordPlayerType);
    player.RequestAssets();
    EXPECT_EQ(player.MapsConfigured(), 0);
    EXPECT_EQ(manager->EntryCount(), 0);
}

} // namespace musicrecordtest
