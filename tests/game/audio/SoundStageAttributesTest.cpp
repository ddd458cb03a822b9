// The stage read from the sound-system attributes: exactly four sound-event files whatever the
// array's length, and the front-end asset list queued in its order with its bank, type and folder.
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"
#include "game/core/file/bFile.h"
#include "packages/zt/filesys/DiskDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copied byte for byte into the attribute layout, so the text is stored as a pointer and must
// outlive the database; the tests pass string literals.
struct StageAttrPair {
    uint32_t key;
    const char* text;
};
// Four bytes of key, four of padding and an eight-byte pointer. The type size given to the
// database and the layout offsets below both count on 16.
static_assert(sizeof(StageAttrPair) == 16);

// One attribute database holding the sound-system class with {key, name} attributes.
class StageAttrDatabase {
public:
    struct Field {
        uint32_t key;
        uint16_t maxCount; // 0: a single pair
    };
    // Gives each field its place in one layout, describes the places as definitions, then creates
    // the class and one collection under the keys the sound system looks up.
    explicit StageAttrDatabase(const std::vector<Field>& fields)
    {
        // Installed before anything is created, so that the blocks made here are also freed
        // through these hooks; the destructor puts the old ones back as its last step.
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"Attrib::StringKey", 16}};
        mDatabase = Attrib::Database::Create(16, types, 1);
        EXPECT_NE(mDatabase, nullptr);
        // Class and collection stay null after this return, which is why the destructor checks
        // both.
        if (mDatabase == nullptr)
            return;
        const uint32_t type = Attrib::StringToKey("Attrib::StringKey");
        uint16_t at = 0;
        for (const Field& f : fields) {
            const bool array = f.maxCount > 0;
            const uint8_t flags = Attrib::Definition::kInLayout | (array ? Attrib::Definition::kArray : 0);
            mDefinitions.push_back(Attrib::Definition{f.key, type, at, 16, f.maxCount, flags, 0});
            mOffsets.push_back({f.key, at});
            // An array takes a 16-byte header plus 16 bytes for each possible element, a single
            // pair just 16. With room for 6 elements that is 112 bytes; the front-end test's
            // fields of 4, 4, 0, 0 and 0 start at 0, 80, 160, 176 and 192 and fill 208.
            at = uint16_t(at + (array ? 16 + 16 * f.maxCount : 16));
        }
        // Offsets were fixed in the loop, so sorting by key reorders the definitions without
        // moving data, and mOffsets still matches.
        std::sort(mDefinitions.begin(), mDefinitions.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = QvXSound::kSoundSystemClass;
        s.collectionSlots = 8;
        // Points into a member, not a local, so the definitions live as long as this object.
        s.definitions = mDefinitions.data();
        s.numDefinitions = uint16_t(mDefinitions.size());
        s.layoutSize = at;
        s.defaultSlots = uint16_t(mDefinitions.size() + 1);
        mClass = Attrib::Class::Create(s);
        EXPECT_NE(mClass, nullptr);
        EXPECT_TRUE(mClass != nullptr && mDatabase->AddClass(mClass));
        mCollection = Attrib::Collection::CreateDynamic(mClass, nullptr, QvXSound::kSoundSystemCollection, 8);
        EXPECT_NE(mCollection, nullptr);
    }
    ~StageAttrDatabase()
    {
        // Released from the inside out: the collection before its class, with a garbage collection
        // after each stage, and the allocator hooks restored once nothing more is to be freed.
        if (mCollection != nullptr)
            mCollection->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            if (mClass != nullptr)
                mClass->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        Attrib::SetAllocator(mPrevious);
    }
    // Gives null for a key that was not among the constructor's fields. SetArray checks for that;
    // SetPair copies straight to the address, so its key must be a single-pair field of this
    // database.
    uint8_t* At(uint32_t key) const
    {
        for (const auto& [k, offset] : mOffsets)
            if (k == key)
                return static_cast<uint8_t*>(mCollection->GetLayout()) + offset;
        return nullptr;
    }
    void SetPair(uint32_t key, StageAttrPair pair) const { std::memcpy(At(key), &pair, sizeof(pair)); }
    bool SetArray(uint32_t key, const std::vector<StageAttrPair>& pairs) const
    {
        auto* a = reinterpret_cast<Attrib::Array*>(At(key));
        // Sets the element count first, as the elements are written in place; a count the array
        // refuses or an element smaller than a pair gives false before anything is copied.
        if (a == nullptr || !a->SetCount(uint32_t(pairs.size())) || a->mSize < sizeof(StageAttrPair))
            return false;
        for (size_t i = 0; i < pairs.size(); ++i)
            std::memcpy(a->GetElement(uint32_t(i)), &pairs[i], sizeof(StageAttrPair));
        return true;
    }

private:
    // calloc hands out zeroed memory, so a part of the layout that no test writes holds zeros.
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    Attrib::Class* mClass = nullptr;
    Attrib::Collection* mCollection = nullptr;
    std::vector<Attrib::Definition> mDefinitions;
    std::vector<std::pair<uint32_t, uint16_t>> mOffsets;
};

class StageAttrNeighbours : public SoundSystemNeighbours {
public:
    // Does nothing, so building a stage here starts no speech.
    void StartSpeech(int) override {}
};

class SoundStageAttributesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGlobals = gSoundGlobals;
        // Each test begins with default globals and switches; the copy taken above goes back in
        // TearDown.
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        previousNeighbours = SetSoundSystemNeighbours(&neighbours);
        zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
        previousRoot = disk.GetRoot();
        root = fs::path(::testing::TempDir()) / "au3_stage_attr_root";
        // Clears what an interrupted earlier run may have left under the same name.
        fs::remove_all(root);
        fs::create_directories(root / "sound" / "evt_sys");
        ASSERT_TRUE(disk.SetRoot(root.string().c_str()));
        sound = new QvXSound();
        gSoundGlobals.soundSystem = sound;
        manager = new QvXUlmtManager();
        gSoundGlobals.assetManager = manager;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the manager it names is deleted. The stream manager
        // is deleted separately and then set to null, so that the sound system is left without a
        // pointer to it.
        gSoundGlobals.assetManager = nullptr;
        delete manager;
        delete sound->GetStreamManager();
        sound->SetStreamManager(nullptr);
        delete sound;
        // Drops cached file handles before the folder is removed and the old root returns.
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(previousRoot.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
        SetSoundSystemNeighbours(previousNeighbours);
        gSoundGlobals = savedGlobals;
        gSoundSwitches = SoundSwitches();
    }
    // The folder must exist already. A failed ASSERT here leaves this helper but not the calling
    // test, which goes on with the failure recorded.
    void Write(const fs::path& path, size_t bytes)
    {
        std::vector<uint8_t> data(bytes, 0x11);
        FILE* f = std::fopen((root / path).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }

    SoundGlobals savedGlobals;
    StageAttrNeighbours neighbours;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    std::string previousRoot;
    fs::path root;
    QvXSound* sound = nullptr;
    QvXUlmtManager* manager = nullptr;
};

TEST_F(SoundStageAttributesTest, ExactlyFourEventFilesAreReadWhateverTheArrayHolds)
{
    StageAttrDatabase db({{QvXUlmtManager::kEventFileArray, 6}});
    ASSERT_TRUE(db.SetArray(QvXUlmtManager::kEventFileArray,
                            {{1, "e0.bin"}, {2, "e1.bin"}, {3, "e2.bin"}, {4, "e3.bin"}, {5, "e4.bin"}, {6, "e5.bin"}}));
    // Sizes run from 40 to 45 bytes, so a size identifies the file that was read.
    for (int i = 0; i < 6; ++i)
        Write(fs::path("sound") / "evt_sys" / ("e" + std::to_string(i) + ".bin"), size_t(40 + i));
    manager->ReadEventFiles();
    // The reads are finished here, before sizes and contents are checked.
    bWaitForReads(nullptr);
    EXPECT_EQ(manager->EventFilesRead(), QvXUlmtManager::kEventFileCount);
    EXPECT_EQ(manager->LastEventFileRead(), 3);
    for (int i = 0; i < QvXUlmtManager::kEventFileCount; ++i) {
        ASSERT_NE(manager->EventData(i), nullptr);
        EXPECT_EQ(manager->EventDataSize(i), 40 + i);
        // Index 39 is the last byte of the shortest file, so it exists in all four.
        EXPECT_EQ(static_cast<const uint8_t*>(manager->EventData(i))[39], 0x11);
    }
    // The fifth file is on disk and named in the array, yet there is no data for it.
    EXPECT_EQ(manager->EventData(4), nullptr);
}

TEST_F(SoundStageAttributesTest, AShortEventArrayReadsWhatItNames)
{
    // Room for two names with one set: the array's count decides what is read, not its capacity.
    StageAttrDatabase db({{QvXUlmtManager::kEventFileArray, 2}});
    ASSERT_TRUE(db.SetArray(QvXUlmtManager::kEventFileArray, {{1, "only.bin"}}));
    Write(fs::path("sound") / "evt_sys" / "only.bin", 24);
    manager->ReadEventFiles();
    bWaitForReads(nullptr);
    EXPECT_EQ(manager->EventFilesRead(), 1);
    EXPECT_NE(manager->EventData(0), nullptr);
    for (int i = 1; i < QvXUlmtManager::kEventFileCount; ++i)
        EXPECT_EQ(manager->EventData(i), nullptr);
}

TEST_F(SoundStageAttributesTest, FrontEndAssetListIsQueuedInOrderWithItsBankTypeAndFolder)
{
    // Just three of the single attributes are defined, so the requests for the others must fall
    // back to the default.
    StageAttrDatabase db({{0xe48df448, 4}, {0xb1ba2c47, 4}, {0xef1fe1ab, 0}, {0xd4fec7fa, 0}, {0xbd6f7135, 0}});
    ASSERT_TRUE(db.SetArray(0xe48df448, {{0x100, "g1.mod"}, {0x101, "g2.mod"}}));
    ASSERT_TRUE(db.SetArray(0xb1ba2c47, {{0x200, "moments.sbk"}}));
    db.SetPair(0xef1fe1ab, {0x300, "splice0.spl"});
    db.SetPair(0xd4fec7fa, {0x307, "splice7.spl"});
    db.SetPair(0xbd6f7135, {0x400, "skids.mod"});
    sound->BuildFrontEndStage();
    struct Expected {
        uint32_t key;
        const char* name;
        int bank, type, folder;
    };
    // The attributes the class lacks yield the shared default {0, ""}: one entry for all of them.
    const Expected expected[] = {
        {0x100, "g1.mod", -1, 4, 6},     {0x101, "g2.mod", -1, 4, 6}, {0x200, "moments.sbk", -1, 6, 18},
        {0, "", -1, 4, 6},               {0x300, "splice0.spl", 0, 7, 14}, {0x307, "splice7.spl", 7, 7, 14},
        {0x400, "skids.mod", -1, 4, 9},
    };
    // Seven entries come from thirteen requests: two array elements, one moment bank, three single
    // attributes with values, and one entry shared by the seven that are missing. That shared
    // entry stands before the splices because a missing attribute is asked for first.
    ASSERT_EQ(manager->EntryCount(), int(std::size(expected)));
    for (int i = 0; i < manager->EntryCount(); ++i) {
        // Names the row in a failure message, since the checks below are the same for each.
        SCOPED_TRACE(i);
        const QvXUlmtManager::Entry* e = manager->GetEntry(i);
        EXPECT_EQ(e->nameKey, expected[i].key);
        EXPECT_STREQ(e->name, expected[i].name);
        EXPECT_EQ(e->bankIndex, expected[i].bank);
        EXPECT_EQ(e->type, expected[i].type);
        EXPECT_EQ(e->folder, expected[i].folder);
        EXPECT_EQ(e->fromTop, 0);
        EXPECT_TRUE(e->references.empty());
    }
    // Two array elements, one moment bank, and one request per single attribute (ten rows).
    EXPECT_EQ(manager->PendingCount(), 2 + 1 + 10);
    EXPECT_EQ(sound->gameMode, 5);
}

} // namespace
