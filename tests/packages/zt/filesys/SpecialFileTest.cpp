// The disk device opens regular files only: a FIFO, a folder or a device in place of a file is
// refused at once with a line naming it, whatever the open asks for, and never blocks.
#include "FileSystemFixture.h"

#include <sys/stat.h>
#include <sys/types.h>

using namespace fstest;

namespace {

class SpecialFile : public DiskRoot {
protected:
    void TearDown() override
    {
        // The device cases point the disk driver at /dev, and a failed ASSERT can leave the test
        // in that state. The root goes back first, so that the base class cleans up with the
        // driver on the test's own folder.
        DiskDriver::Instance().SetRoot(mRoot.c_str());
        DiskRoot::TearDown();
    }
};

enum class Kind { Fifo, Folder, Device };

struct OpenWay {
    const char* what;
    std::function<bool(const std::string&)> opens; // true when the open gave a file
};

// Covers both levels: the helpers and the request go through the file system's front, the last
// three entries call the disk driver directly with their flags. The table is built on the first
// call and shared afterwards.
const std::vector<OpenWay>& OpenWays()
{
    static const std::vector<OpenWay> ways = {
        {"exists", [](const std::string& p) { return FileExists(p.c_str()); }},
        {"size", [](const std::string& p) { return GetFileSize(p.c_str()) != 0; }},
        {"read open on the device thread",
         [](const std::string& p) {
             AsyncRequest r;
             r.Open(p.c_str(), 0, nullptr, nullptr, 0);
             File* f = r.WaitForHandle();
             // A refused open leaves nothing to close. If a file does come back, it is closed here
             // and the case still reports the open as a success, which the test then fails.
             if (f) {
                 AsyncRequest c;
                 c.Close(f, nullptr, nullptr, 0);
                 c.WaitForStatus();
             }
             return f != nullptr;
         }},
        {"write open", [](const std::string& p) {
             return DiskDriver::Instance().Open(p.c_str(), kOpenWrite | kOpenExisting, nullptr) != nullptr;
         }},
        {"create always", [](const std::string& p) {
             return DiskDriver::Instance().Open(p.c_str(), kOpenWrite | kOpenCreateAlways, nullptr) != nullptr;
         }},
        {"truncate", [](const std::string& p) {
             return DiskDriver::Instance().Open(p.c_str(), kOpenWrite | kOpenTruncateExisting, nullptr) != nullptr;
         }},
    };
    return ways;
}

} // namespace

TEST_F(SpecialFile, IsRefusedWithItsNameAndNeverBlocks)
{
    struct Case {
        Kind kind;
        const char* described;
    } cases[] = {
        {Kind::Fifo, "a FIFO, not a regular file; refused"},
        {Kind::Folder, "a directory, not a regular file; refused"},
        {Kind::Device, "a character device, not a regular file; refused"},
    };
    // Counts on through all 18 cases, three kinds by six ways: the FIFOs get ZDIR0 to ZDIR5, the
    // folders ZDIR6 to ZDIR11. Starting again for each kind would repeat names.
    int made = 0;
    for (const Case& c : cases) {
        for (const OpenWay& way : OpenWays()) {
            SCOPED_TRACE(std::string(c.described) + " / " + way.what);
            // A name of its own for every case: each refusal is reported once per file.
            std::string name = "SKD/ZDIR" + std::to_string(made++) + ".BIN";
            std::string onDisk = mRoot + "/" + name;
            std::filesystem::create_directories(mRoot + "/SKD");
            if (c.kind == Kind::Fifo) {
                ASSERT_EQ(mkfifo(onDisk.c_str(), 0600), 0);
            } else if (c.kind == Kind::Folder) {
                std::filesystem::create_directories(onDisk);
            } else {
                // A real device: the content root is /dev for this case.
                ASSERT_TRUE(DiskDriver::Instance().SetRoot("/dev"));
                // With the root at /dev, "C:/zero" leads to /dev/zero. The numbered name made
                // above is not used for devices.
                name = "zero";
                onDisk = "/dev/zero";
                // The std::string makes this a comparison of text; two const char pointers would
                // be compared by address.
                if (way.what == std::string("create always") || way.what == std::string("truncate"))
                    name = "null", onDisk = "/dev/null";
            }
            // Starts as true so that an open that never gets to its answer counts as a failure.
            bool opened = true;
            testing::internal::CaptureStderr();
            // Opening a FIFO normally blocks until its other end is opened too, so a missing
            // refusal would hang the test program. The time limit turns that into a failure, and
            // the last callable is there to let a stuck open go.
            const bool inTime = testsupport::FinishesWithin(
                std::chrono::seconds(5), [&] { opened = way.opens("C:/" + name); },
                [&] { testsupport::ReleaseFifo(onDisk); });
            // Ends the capture. This has to happen in every round, because googletest allows only
            // one stderr capture at a time.
            const std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(inTime) << "the open blocked";
            EXPECT_FALSE(opened);
            if (c.kind != Kind::Device) { // a device is reported once for the whole program
                EXPECT_NE(printed.find("nightrun: " + onDisk + ": " + c.described), std::string::npos) << printed;
            }
            // The next round builds its paths from mRoot again, so the driver must be back on it.
            DiskDriver::Instance().SetRoot(mRoot.c_str());
        }
    }
}

TEST_F(SpecialFile, ARegularFileStillOpensAfterAFifoWasRefused)
{
    std::filesystem::create_directories(mRoot + "/SKD");
    ASSERT_EQ(mkfifo((mRoot + "/SKD/NAMES.HOO").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileExists("SKD/NAMES.HOO"));
    testing::internal::GetCapturedStderr();
    // The FIFO has to go before a regular file can take the same name. What follows shows that the
    // refusal is not remembered against the name.
    std::filesystem::remove(mRoot + "/SKD/NAMES.HOO");
    Write("SKD/NAMES.HOO", Pattern(100));
    File* f = OpenWait("SKD/NAMES.HOO");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), Pattern(100));
    CloseWait(f);
}

TEST_F(SpecialFile, AFileThatCannotBeReadIsReportedAndAMissingOneIsNot)
{
    testing::internal::CaptureStderr();
    // Absence is an ordinary answer and prints nothing, whereas a file that exists but cannot be
    // read prints a line.
    EXPECT_FALSE(FileExists("SKD/missing.bin"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Permission bits do not stop the super-user, so the mode 0 set below would have no effect.
    // The check for a missing file has already run by then.
    if (geteuid() == 0)
        GTEST_SKIP() << "the super-user reads any file";
    Write("SKD/locked.bin", Pattern(10));
    chmod((mRoot + "/SKD/locked.bin").c_str(), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileExists("SKD/locked.bin"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "nightrun: " + mRoot + "/SKD/locked.bin: cannot be opened: Permission denied\n");
}

// A link that leads out of the content folder, or nowhere, is refused and said, not taken for a
// missing file in silence.
TEST_F(SpecialFile, LinksLeadingOutOfTheContentFolderOrNowhereAreSaid)
{
    std::filesystem::create_directories(mRoot + "/SKD");
    std::filesystem::create_symlink("/dev/zero", mRoot + "/SKD/ZZDATA1.BIN");
    // The target "none" is never created, so this link dangles. The first link has a target that
    // exists, but outside the root; each has its own message.
    std::filesystem::create_symlink(mRoot + "/SKD/none", mRoot + "/SKD/ZZDATA2.BIN");
    // One capture spans both lookups and the text is compared whole, so the order of the two lines
    // and the absence of others are checked as well.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileExists("SKD/ZZDATA1.BIN"));
    EXPECT_FALSE(FileExists("SKD/ZZDATA2.BIN"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "nightrun: " + mRoot + "/SKD/ZZDATA1.BIN: leads outside the content folder " + mRoot +
                  " (to /dev/zero); refused\nnightrun: " + mRoot +
                  "/SKD/ZZDATA2.BIN: a symbolic link that leads nowhere; refused\n");
}
