// The fatal stop keeps what was printed; problems are reported on standard error; a write past the
// file-size limit fails instead of ending the process.
#include "host/Fatal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A folder of the test's own name: a death test's child runs the test again from its start and
// must find the same folder as its parent.
std::string TestFolder()
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        parent / (std::string("fatal-") + test->name());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? std::string() : folder.string();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Standard output sent to a file is fully buffered: without a flush the stop would drop the lines
// printed before it.
TEST(FatalStop, FlushesStandardOutputBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = TestFolder();
    ASSERT_FALSE(folder.empty());
    const std::string out = folder + "/stdout.txt";
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            close(fd);
            setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
            std::printf("stage one\nstage two\n");
            host::FatalStopf("Corrupt chunk stream in %s\n", "GLOBAL\\GLOBALA.BUN");
        },
        testing::ExitedWithCode(host::kFatalExitCode), "Corrupt chunk stream in GLOBAL.GLOBALA.BUN");
    EXPECT_EQ(ReadText(out), "stage one\nstage two\n");
    std::filesystem::remove_all(folder);
}

TEST(Report, PrintsOneLineNamingTheProgramAlways)
{
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"SKD\\ZDIR.BIN is a FIFO", "nightrun: SKD\\ZDIR.BIN is a FIFO\n"},
        {"ends with its own line end\n", "nightrun: ends with its own line end\n"},
        {"", "nightrun: \n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        host::Reportf("%s", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
}

// With the signal at its default a write past RLIMIT_FSIZE kills the process; once ignored, the
// write fails with EFBIG and the process goes on.
TEST(FileSizeSignal, IgnoredTheWriteFailsWithEfbigAndTheProcessGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = TestFolder();
    ASSERT_FALSE(folder.empty());
    const std::string file = folder + "/big";
    auto writePastLimit = [&](bool ignore) {
        std::signal(SIGXFSZ, SIG_DFL);
        if (ignore)
            host::IgnoreFileSizeSignal();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char bytes[200] = {};
        ssize_t n = write(fd, bytes, sizeof bytes); // the first 100 bytes fit
        n = write(fd, bytes, sizeof bytes);
        _exit(n < 0 && errno == EFBIG ? 7 : 8);
    };
    EXPECT_EXIT(writePastLimit(true), testing::ExitedWithCode(7), "");
    EXPECT_EXIT(writePastLimit(false), testing::KilledBySignal(SIGXFSZ), "");
    std::filesystem::remove_all(folder);
}

TEST(FileSizeSignal, AHandlerOfTheProcessIsLeftInPlace)
{
    auto handler = [](int) {};
    struct sigaction before {};
    struct sigaction own {};
    own.sa_handler = handler;
    sigemptyset(&own.sa_mask);
    sigaction(SIGXFSZ, &own, &before);
    host::IgnoreFileSizeSignal();
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, own.sa_handler);
    sigaction(SIGXFSZ, &before, nullptr);
}

namespace {

[[gnu::noinline]] void WriteThroughNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// In a death test's child: the report in place (else exit 9), then `crash`.
template <typename Crash>
void CrashWithReport(Crash crash)
{
    if (!host::InstallCrashReport())
        _exit(9);
    crash();
    _exit(8);
}

} // namespace

// A crash leaves its signal, its thread and its stack (a line a frame, with the code's address) on
// standard error, and the process still ends by the signal itself.
TEST(CrashReport, AFaultOrAnAbortLeavesItsStackAndEndsByItsSignal)
{
    if (!host::CrashReportIsBuilt())
        GTEST_SKIP() << "the sanitizer reports crashes itself";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* stack = "nightrun: fatal signal %d \\(%s\\) in thread [0-9]+; its stack:\n"
                        "(.*\\[0x[0-9a-f]+\\]\n){3,}";
    char fault[256], abortion[256];
    std::snprintf(fault, sizeof fault, stack, SIGSEGV, "segmentation fault");
    std::snprintf(abortion, sizeof abortion, stack, SIGABRT, "aborted");
    EXPECT_EXIT(CrashWithReport(WriteThroughNull), testing::KilledBySignal(SIGSEGV), fault);
    // From a thread of the program's own, as the render thread's faults come.
    EXPECT_EXIT(CrashWithReport([] { std::thread([] { std::abort(); }).join(); }),
                testing::KilledBySignal(SIGABRT), abortion);
}

TEST(CrashReport, AHandlerOfTheProcessIsLeftInPlace)
{
    if (!host::CrashReportIsBuilt())
        GTEST_SKIP() << "the sanitizer reports crashes itself";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction own {};
            own.sa_handler = [](int) { _exit(5); };
            sigemptyset(&own.sa_mask);
            sigaction(SIGBUS, &own, nullptr);
            host::InstallCrashReport();
            raise(SIGBUS);
            _exit(8);
        },
        testing::ExitedWithCode(5), "");
}

TEST(Report, OnceReportsEachTextOnlyTheFirstTime)
{
    // The texts already reported stay reported for the life of the process, so a repeated run of
    // this test (--gtest_repeat) takes texts of its own.
    static int reportOnceRun = 0;
    const std::string zdir = "/content/SKD/ZDIR" + std::to_string(reportOnceRun) + ".BIN";
    const std::string names = "/content/SKD/NAMES" + std::to_string(reportOnceRun++) + ".HOO";
    testing::internal::CaptureStderr();
    host::ReportOncef("%s: a FIFO", zdir.c_str());
    host::ReportOncef("%s: a FIFO", zdir.c_str());
    host::ReportOncef("%s: a FIFO", names.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "nightrun: " + zdir + ": a FIFO\nnightrun: " + names + ": a FIFO\n");
}
