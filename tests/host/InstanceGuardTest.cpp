// The named instance lock, seen by another process.
#include "host/InstanceGuard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "guard-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        setenv("NIGHTRUN_RUNTIME_DIR", mFolder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("NIGHTRUN_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    // Exit status of a child process that tries the lock: 0 taken, 1 held elsewhere, 2 failed.
    static int TryInChild(const char* name)
    {
        const pid_t child = fork();
        if (child == 0) {
            bool existed = false;
            auto guard = host::InstanceGuard::Create(name, &existed);
            _exit(guard ? 0 : existed ? 1 : 2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string mFolder;
};

} // namespace

TEST_F(InstanceGuardTest, ASecondProcessFindsTheLockHeldUntilItIsReleased)
{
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
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    bool existed = true;
    EXPECT_TRUE(host::InstanceGuard::Create("SKD Nightrun", &existed));
    EXPECT_FALSE(existed);
}

TEST_F(InstanceGuardTest, NamesBecomeSafeFileNamesAndAnEmptyNameIsRefused)
{
    EXPECT_EQ(host::InstanceLockPath("a/../b c"), mFolder + "/a_.._b_c.lock");
    bool existed = true;
    EXPECT_FALSE(host::InstanceGuard::Create("", &existed));
    EXPECT_FALSE(existed);
}
