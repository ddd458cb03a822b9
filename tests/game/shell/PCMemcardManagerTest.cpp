// The PC save folder, the entry counts of save folders, and the save image saved and loaded
// through the save package.
#include "game/shell/PCMemcardManager.h"
#include "game/data/save/MemcardFlowBoot.h"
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
    }
    void TearDown() override
    {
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
    EXPECT_EQ(std::string(manager->Package().Root()), folder);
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
    EXPECT_EQ(std::string(manager->Package().Root()), "");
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

// ---- the PC manager as the data layer's save manager ----
// (Saving, loading, the digest and the refused sizes belong to the data layer's manager and are
// tested with it; here: that the PC manager is that manager, over its own folder.)

TEST_F(SaveFolder, ThePCManagerIsTheSaveManagerAndPointsThePackageAtItsFolder)
{
    ASSERT_EQ(Qv::Memcard::MemcardManager::Get(), nullptr);
    {
        std::unique_ptr<PCMemcardManager> manager(CreatePCMemcardManager());
        ASSERT_TRUE(manager);
        EXPECT_EQ(Qv::Memcard::MemcardManager::Get(), manager.get());
        manager->PrepareSavePath(); // what the dispatcher runs at the start of every operation
        const std::string folder = mDocuments + "/" + GetLocalizedSaveFolderName();
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(std::string(manager->Package().Root()), folder);
    }
    EXPECT_EQ(Qv::Memcard::MemcardManager::Get(), nullptr);
}

TEST_F(SaveFolder, TheInstalledFactoryMakesThePCManager)
{
    InstallPCMemcardManager();
    const Qv::Memcard::SaveBootReport report = Qv::Memcard::StartSaveSystem();
    EXPECT_TRUE(report.started);
    EXPECT_NE(dynamic_cast<PCMemcardManager*>(Qv::Memcard::MemcardManager::Get()), nullptr);
    EXPECT_EQ(report.saveFolder, mDocuments + "/" + GetLocalizedSaveFolderName());
    EXPECT_FALSE(report.loaded); // an empty folder holds no profile
    Qv::Memcard::StopSaveSystem();
    Qv::Memcard::SetMemcardManagerFactory(nullptr);
    EXPECT_EQ(Qv::Memcard::MemcardManager::Get(), nullptr);
}
