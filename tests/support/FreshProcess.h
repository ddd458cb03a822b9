#pragma once
// Runs the current test again, alone, in a fresh copy of the test program, for the tests that need
// what only a process's first use gives (a runtime made once per process, a fork with no other
// test's threads in it) and so would depend on the order the tests run in.
//
//   TEST(Suite, Name)
//   {
//       if (!testsupport::InFreshProcess())
//           return; // the fresh copy ran the test; its verdict is this test's
//       ...
//   }
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

constexpr const char* kFreshProcessVariable = "NR_TEST_FRESH_PROCESS";

// True in the fresh copy (the test goes on). Otherwise runs the copy, filtered to this one test,
// records its failure (with its output) as this test's and answers false. A copy still running
// after `limit` is killed and fails the test.
inline bool InFreshProcess(std::chrono::seconds limit = std::chrono::seconds(600))
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const char* fresh = std::getenv(kFreshProcessVariable);
    if (fresh != nullptr && name == fresh)
        return true;
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "no pipe for the fresh process";
        return false;
    }
    const std::string filter = "--gtest_filter=" + name;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        ADD_FAILURE() << "the fresh process could not be started";
        return false;
    }
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv(kFreshProcessVariable, name.c_str(), 1);
        // This one test, whatever sharding or filter the caller's run had; its report, if the
        // caller writes one, is the caller's alone.
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_FILTER");
        ::unsetenv("GTEST_OUTPUT");
        ::execl("/proc/self/exe", "test", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    bool killed = false;
    const auto end = std::chrono::steady_clock::now() + limit;
    char text[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            const ssize_t n = ::read(out[0], text, sizeof(text));
            if (n <= 0)
                break;
            output.append(text, size_t(n));
        }
        if (!killed && std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(killed) << name << " ran past " << limit.count() << " s in its fresh process\n" << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " in its fresh process:\n" << output;
    // The copy ran the test (a filter that matched nothing would pass as well).
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return false;
}

} // namespace testsupport
