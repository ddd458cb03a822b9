// The named instance lock, seen by another process.
#include "host/InstanceGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Gives each test a fresh lock folder of its own, handed to the code under test through
// NIGHTRUN_RUNTIME_DIR, so locks from other tests or from a running program can't affect the
// result.
class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        // An unset variable and an empty one both fall back to the system temp folder.
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and the parent must already exist.
        std::string pattern = (parent / "guard-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        setenv("NIGHTRUN_RUNTIME_DIR", mFolder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("NIGHTRUN_RUNTIME_DIR");
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(mFolder, ec);
    }

    // Exit status of a child process that tries the lock: 0 taken, 1 held elsewhere, 2 failed.
    static int TryInChild(const char* name)
    {
        const pid_t child = fork();
        if (child == 0) {
            bool existed = false;
            auto guard = host::InstanceGuard::Create(name, &existed);
            // _exit ends the child without unwinding, so neither this guard nor one copied from
            // the parent by fork runs its destructor, and the child never returns into the test
            // runner.
            _exit(guard ? 0 : existed ? 1 : 2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal has no exit status; -1 keeps it apart from 0, 1 and 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string mFolder;
};

} // namespace

TEST_F(InstanceGuardTest, ASecondProcessFindsTheLockHeldUntilItIsReleased)
{
    // Starts as the opposite of the expected value, so the check below passes only if Create
    // writes to it.
    bool existed = true;
    auto guard = host::InstanceGuard::Create("SKD Nightrun", &existed);
    ASSERT_TRUE(guard);
    EXPECT_FALSE(existed);
    EXPECT_EQ(guard->Path(), mFolder + "/SKD_Nightrun.lock");
    EXPECT_EQ(TryInChild("SKD Nightrun"), 1);
    EXPECT_EQ(TryInChild("another name"), 0);

    // The same process asking again is told too.
    auto again = host::InstanceGuard::Create("SKD Nightrun", &existed);
    EXPECT_FALSE(again);
    EXPECT_TRUE(existed);

    guard.reset();
    EXPECT_EQ(TryInChild("SKD Nightrun"), 0);
}

TEST_F(InstanceGuardTest, TheLockEndsWithItsProcess)
{
    const pid_t holder = fork();
    if (holder == 0) {
        bool existed = false;
        auto guard = host::InstanceGuard::Create("SKD Nightrun", &existed);
        _exit(guard ? 0 : 3); // ends without releasing
    }
    int status = 0;
    waitpid(holder, &status, 0);
    // Status 0 shows that the holder really had the lock; without that, the success below would
    // prove nothing.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    bool existed = true;
    EXPECT_TRUE(host::InstanceGuard::Create("SKD Nightrun", &existed));
    EXPECT_FALSE(existed);
}

TEST_F(InstanceGuardTest, NamesBecomeSafeFileNamesAndAnEmptyNameIsRefused)
{
    // Slashes and spaces turn into underscores while dots stay, so "a/../b c" becomes the single
    // file name "a_.._b_c" and can't climb out of the folder.
    EXPECT_EQ(host::InstanceLockPath("a/../b c"), mFolder + "/a_.._b_c.lock");
    bool existed = true;
    EXPECT_FALSE(host::InstanceGuard::Create("", &existed));
    EXPECT_FALSE(existed);
}

namespace {

// The lock folder is the user's own: $XDG_RUNTIME_DIR/nightrun when no folder is named, and a
// folder anyone may write in, or a link in the folder's place, is refused with a reason.
TEST_F(InstanceGuardTest, TheLockLivesInTheUsersRuntimeFolderAndAFolderOthersMayWriteInIsRefused)
{
    unsetenv("NIGHTRUN_RUNTIME_DIR");
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string kept = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", mFolder.c_str(), 1);
    EXPECT_EQ(host::RuntimeFolder(), mFolder + "/nightrun");
    bool existed = true;
    {
        auto guard = host::InstanceGuard::Create("SKD Nightrun", &existed);
        ASSERT_TRUE(guard);
        EXPECT_EQ(guard->Path(), mFolder + "/nightrun/SKD_Nightrun.lock");
    }
    if (previous)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    const std::string open = mFolder + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // mkdir's mode is filtered by the umask, so the write bits for others are set separately.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    setenv("NIGHTRUN_RUNTIME_DIR", open.c_str(), 1);
    std::string why;
    EXPECT_FALSE(host::InstanceGuard::Create("SKD Nightrun", &existed, &why));
    EXPECT_FALSE(existed);
    EXPECT_NE(why.find("is not the user's own"), std::string::npos) << why;

    const std::string link = mFolder + "/link";
    ASSERT_EQ(symlink(mFolder.c_str(), link.c_str()), 0);
    setenv("NIGHTRUN_RUNTIME_DIR", link.c_str(), 1);
    // Emptied so that the message from the previous refusal can't satisfy the next check.
    why.clear();
    EXPECT_FALSE(host::InstanceGuard::Create("SKD Nightrun", &existed, &why));
    EXPECT_NE(why.find("something else of that name is in the way"), std::string::npos) << why;
}

} // namespace
