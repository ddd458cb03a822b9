// The PC save folder, the entry counts of save folders, and the save image saved and loaded
// through the save package.
#include "game/shell/PCMemcardManager.h"
#include "game/engine/save/SaveDigest.h"
#include "formats/SaveFileWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string gRoot;

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = testsupport::MakeTestFolder("saves");
        ASSERT_FALSE(mBase.empty());
        mDocuments = mBase + "/home/Documents";
        mAppData = mBase + "/appdata";
        setenv("NIGHTRUN_DOCUMENTS", mDocuments.c_str(), 1);
        setenv("NIGHTRUN_LOCAL_APPDATA", mAppData.c_str(), 1);
        fs::create_directories(mBase + "/home");
        gRoot.clear();
        Qv::Memcard::SetStorageRootSetter([](const char* path) {
            gRoot = path;
            return true;
        });
    }
    void TearDown() override
    {
        Qv::Memcard::SetStorageRootSetter(nullptr);
        SetLocalizedSaveFolderName("Skarda Nightrun");
        unsetenv("NIGHTRUN_DOCUMENTS");
        unsetenv("NIGHTRUN_LOCAL_APPDATA");
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }
    static void Touch(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "save";
    }
    std::string mBase, mDocuments, mAppData;
};

} // namespace

TEST_F(SaveFolder, TheRequestMakesTheDocumentsFolderAndTheSaveFolderAndGivesItToTheStorage)
{
    std::unique_ptr<PCMemcardManager> manager(CreatePCMemcardManager());
    ASSERT_TRUE(manager);
    EXPECT_FALSE(fs::exists(mDocuments));
    EXPECT_TRUE(manager->PrepareSaveFolderAndRequest(5));
    const std::string folder = mDocuments + "/" + GetLocalizedSaveFolderName();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(gRoot, folder);
    EXPECT_EQ(manager->StorageRoot(), folder);
    EXPECT_EQ(manager->LastRequest(), 5); // the base request follows
    EXPECT_TRUE(manager->PrepareSaveFolder()); // an existing folder is fine
}

TEST_F(SaveFolder, CountsEveryEntryButTheFirstUnderBothRoots)
{
    std::unique_ptr<PCMemcardManager> manager(CreatePCMemcardManager());
    const std::string own = GetLocalizedSaveFolderName();
    // Own folder: "." , ".." and two saves under each root, 3 + 3.
    for (const std::string& root : {mDocuments, mAppData}) {
        Touch(fs::path(root) / own / "Save1");
        Touch(fs::path(root) / own / "Save2");
    }
    // First earlier title: an empty folder under the documents only (1); second: missing (0).
    fs::create_directories(fs::path(mDocuments) / kEarlierTitleSaveFolders[0]);
    struct Case {
        void (PCMemcardManager::*count)();
        int expected;
    } cases[] = {
        {&PCMemcardManager::CountOwnEntries, 6},
        {&PCMemcardManager::CountEarlierTitleEntriesA, 1},
        {&PCMemcardManager::CountEarlierTitleEntriesB, 0},
    };
    for (const Case& c : cases) {
        (manager.get()->*c.count)();
        EXPECT_EQ(manager->EntryCount(), c.expected);
        EXPECT_EQ(manager->LastReportedCount(), c.expected);
    }
}

TEST_F(SaveFolder, PathsThatWouldNotFitAreRefusedNotCut)
{
    // A documents folder of 240 characters leaves no room for "/Skarda Nightrun".
    std::string longDocuments = mBase + "/";
    longDocuments += std::string(240 - longDocuments.size(), 'd');
    ASSERT_EQ(longDocuments.size(), 240u);
    setenv("NIGHTRUN_DOCUMENTS", longDocuments.c_str(), 1);
    std::unique_ptr<PCMemcardManager> manager(CreatePCMemcardManager());
    EXPECT_EQ(PCMemcardManager::SaveFolderPath(), "");
    EXPECT_FALSE(manager->PrepareSaveFolder());
    EXPECT_EQ(gRoot, "");
    EXPECT_FALSE(fs::exists(longDocuments + "/Skarda Nightrun"));
    EXPECT_FALSE(fs::exists(longDocuments + "/Skarda Nigh"));

    // A shorter name fits: 240 + 1 + 14 + terminator = 256.
    SetLocalizedSaveFolderName("Skarda Nightru");
    EXPECT_EQ(PCMemcardManager::SaveFolderPath(), longDocuments + "/Skarda Nightru");
}

TEST(BoundedJoin, JoinsWithASeparatorOnlyWhenTheWholeResultFits)
{
    struct Case {
        const char* base;
        const char* name;
        size_t capacity;
        const char* expected; // null: refused
    } cases[] = {
        {"/docs", "Saves", 12, "/docs/Saves"}, // 11 characters and the terminator
        {"/docs", "Saves", 11, nullptr},
        {"", "x", 3, "/x"},
        {"/docs", "", 7, "/docs/"},
        {"/docs", nullptr, 64, nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'Z', sizeof out);
        const bool joined = JoinPathBounded(out, c.capacity, c.base, c.name);
        EXPECT_EQ(joined, c.expected != nullptr);
        EXPECT_STREQ(out, c.expected ? c.expected : "");
        EXPECT_EQ(out[c.capacity < sizeof out ? c.capacity : sizeof out - 1], 'Z'); // nothing past the capacity
    }
}

// ---- the save image through the save package ----

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SaveImageStore : public SaveFolder {
protected:
    static constexpr size_t kFileHeader = 28; // the package's own header in front of the blocks
    static constexpr size_t kImageAt = kFileHeader + kSaveImageHeaderSize;

    void SetUp() override
    {
        SaveFolder::SetUp();
        ASSERT_TRUE(manager.PrepareSaveFolder());
        manager.SetLoadedImageHandler(
            [](void* context, const SaveImage& image) {
                auto* self = static_cast<SaveImageStore*>(context);
                self->loaded.assign(image.Data(), image.Data() + kSaveImageSize);
                self->loadedHeader.assign(image.Header(), image.Header() + kSaveImageHeaderSize);
            },
            this);
    }
    // Runs the package until it has nothing left to do, acknowledging every message.
    void Run()
    {
        for (int i = 0; i < 100; ++i) {
            if (manager.IsMessageUp())
                manager.AnswerMessage(1);
            if (manager.Update() == 0 && !manager.IsMessageUp())
                return;
        }
        FAIL() << "the package never finished";
    }
    fs::path SaveFile(const char* name) const { return fs::path(manager.StorageRoot()) / name / name; }

    PCMemcardManager manager;
    std::vector<uint8_t> contents;
    std::vector<uint8_t> loaded;
    std::vector<uint8_t> loadedHeader;

    // Saves an image of recognisable contents as `name` through the manager.
    void SaveContents(const char* name)
    {
        uint8_t* image = manager.PrepareSaveImage();
        ASSERT_NE(image, nullptr);
        for (size_t i = 16; i < kSaveImageSize; ++i)
            image[i] = uint8_t(i * 7 + (i >> 11));
        ASSERT_TRUE(manager.Save(name, 4096, true));
        Run();
        ASSERT_TRUE(manager.SaveFinished());
        contents = ReadBytes(SaveFile(name));
    }
};

} // namespace

TEST_F(SaveImageStore, SavedImageCarriesItsDigestAndLoadsBackWhole)
{
    SaveContents("NIGHTRUN");
    ASSERT_EQ(contents.size(), kFileHeader + kSaveImageHeaderSize + kSaveImageSize);
    const uint8_t* image = contents.data() + kImageAt;
    uint8_t digest[16];
    ComputeSaveDigest(image + 16, kSaveImageSize - 16, digest);
    EXPECT_EQ(std::memcmp(image, digest, 16), 0);

    ASSERT_TRUE(manager.Load("NIGHTRUN", true));
    Run();
    EXPECT_EQ(manager.LastResult(), 0);
    EXPECT_TRUE(manager.LoadApplied());
    EXPECT_EQ(loaded, std::vector<uint8_t>(image, image + kSaveImageSize));
    const uint8_t header[28] = {0, 0, 0, 0, 0x00, 0x10, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(loadedHeader, std::vector<uint8_t>(header, header + 28));
}

TEST_F(SaveImageStore, ImageWithOneByteChangedIsRefused)
{
    SaveContents("NIGHTRUN");
    const std::vector<uint8_t> header(contents.begin() + kFileHeader, contents.begin() + kImageAt);
    const std::vector<uint8_t> image(contents.begin() + kImageAt, contents.end());
    struct Case {
        const char* what;
        size_t at;          // byte of the image flipped
        bool fixChecksums;  // the file's checksums made to match again: only the digest can tell
    } cases[] = {
        {"a digest byte", 3, true},
        {"the first byte behind the digest", 16, true},
        {"a byte in the middle", kSaveImageSize / 2, true},
        {"the last byte", kSaveImageSize - 1, true},
        {"a byte, checksums left stale", 1000, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        if (c.fixChecksums) {
            auto changed = image;
            changed[c.at] ^= 0x01;
            file = nrtools::WriteSaveFile(header, changed);
        } else {
            file = contents;
            file[kImageAt + c.at] ^= 0x01;
        }
        WriteBytes(SaveFile("NIGHTRUN"), file);
        loaded.clear();
        ASSERT_TRUE(manager.Load("NIGHTRUN", true));
        Run();
        EXPECT_EQ(manager.LastResult(), 8) << c.what;
        EXPECT_FALSE(manager.LoadApplied()) << c.what;
        EXPECT_TRUE(loaded.empty()) << c.what;
    }
    // The intact file still loads.
    WriteBytes(SaveFile("NIGHTRUN"), contents);
    ASSERT_TRUE(manager.Load("NIGHTRUN", true));
    Run();
    EXPECT_TRUE(manager.LoadApplied());
    EXPECT_EQ(loaded, image);
}

TEST_F(SaveImageStore, FilesOfOtherSizesAreRefusedBeforeAnythingIsRead)
{
    // A sound package file whose blocks are not a save header and image.
    const std::vector<uint8_t> header(kSaveImageHeaderSize, 0);
    const std::vector<uint8_t> shortImage(kSaveImageSize - 16, 0);
    fs::create_directories(SaveFile("OTHER").parent_path());
    WriteBytes(SaveFile("OTHER"), nrtools::WriteSaveFile(header, shortImage));
    ASSERT_TRUE(manager.Load("OTHER", true));
    Run();
    EXPECT_EQ(manager.LastResult(), 8);
    EXPECT_FALSE(manager.LoadApplied());
    EXPECT_TRUE(loaded.empty());
}

TEST_F(SaveImageStore, SaveWithoutAPreparedImageIsRefused)
{
    EXPECT_FALSE(manager.Save("NIGHTRUN", 0, true));
    EXPECT_FALSE(fs::exists(SaveFile("NIGHTRUN")));
}
