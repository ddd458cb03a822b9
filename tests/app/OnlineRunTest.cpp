// Two nightrun programs against our own online service on one machine: the service on free
// loopback ports with its own certificate authority written for the programs, one program hosts
// and the other finds the game in the lobby and joins; both log in over SSL 3.0 (creating their
// accounts and personas), meet in one game and say what their game links carried each second.
// A later login with another password is refused, a program that finds no service says so and
// ends; no password is ever printed.
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using program_process::ReadText;

// The exit status, or -1 when the program had to be killed at the limit.
int OrtWait(pid_t child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A loopback port free for TCP and UDP alike (the lobby listens on both).
uint16_t OrtFreePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            close(tcp);
            continue;
        }
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const bool both = bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(udp);
        close(tcp);
        if (both)
            return ntohs(a.sin_port);
    }
    return 0;
}

std::vector<std::string> OrtLines(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

struct OrtRun {
    int status = -1;
    std::string out, err;
};

class OnlineProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "nightrun-program-tests";
        mBase = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(mBase);
        fs::create_directories(mBase);
        mContent = mBase / "content";
        const pid_t made = program_process::Start({MAKE_DEMO_CONTENT, mContent.string()}, mBase, {}, mBase / "content.out",
                                    mBase / "content.err");
        ASSERT_EQ(OrtWait(made, std::chrono::seconds(300)), 0) << ReadText(mBase / "content.err");
    }
    void TearDown() override
    {
        if (mService > 0) {
            kill(mService, SIGTERM);
            OrtWait(mService, std::chrono::seconds(20));
        }
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }

    // Our service on free ports, its authority written into the content folder, where the
    // programs look for "net_authorities.txt".
    void StartService()
    {
        mAccountPort = OrtFreePort();
        mLobbyPort = OrtFreePort();
        const uint16_t filePort = OrtFreePort();
        ASSERT_TRUE(mAccountPort != 0 && mLobbyPort != 0 && filePort != 0);
        ASSERT_TRUE(mAccountPort != mLobbyPort && mLobbyPort != filePort && mAccountPort != filePort);
        mService = program_process::Start({NIGHTRUN_SERVICE, "--db", (mBase / "service.db").string(), "--account-port",
                             std::to_string(mAccountPort), "--lobby-port", std::to_string(mLobbyPort), "--file-port",
                             std::to_string(filePort), "--authority-file", (mContent / "net_authorities.txt").string(),
                             "--seconds", "600"},
                            mBase, {}, mBase / "service.out", mBase / "service.err");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadText(mBase / "service.out").find("serving accounts on") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadText(mBase / "service.err");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    pid_t StartNightrun(const std::string& name, const std::string& mode, const std::string& password,
                        uint16_t accountPort = 0)
    {
        const fs::path home = mBase / ("home-" + name);
        fs::create_directories(home / "runtime");
        return program_process::Start({NIGHTRUN_PROGRAM, "--frames", "1000000", "--online", mode, "--online-user", name,
                         "--online-service", "127.0.0.1:" + std::to_string(accountPort != 0 ? accountPort : mAccountPort),
                         "--online-lobby",
                         "127.0.0.1:" + std::to_string(mLobbyPort), "--online-game-port", "0"},
                        mContent,
                        {{"HOME", home.string()},
                         {"NIGHTRUN_RUNTIME_DIR", (home / "runtime").string()},
                         {"NIGHTRUN_REGISTRY", (home / "registry").string()},
                         {"NIGHTRUN_DOCUMENTS", (home / "Documents").string()},
                         {"NIGHTRUN_LOCAL_APPDATA", (home / "appdata").string()},
                         {"NIGHTRUN_ONLINE_PASSWORD", password}},
                        mBase / (name + ".out"), mBase / (name + ".err"));
    }

    OrtRun Finish(const std::string& name, pid_t child)
    {
        OrtRun run;
        run.status = OrtWait(child, std::chrono::seconds(600));
        run.out = ReadText(mBase / (name + ".out"));
        run.err = ReadText(mBase / (name + ".err"));
        return run;
    }

    fs::path mBase, mContent;
    pid_t mService = -1;
    uint16_t mAccountPort = 0, mLobbyPort = 0;
};

TEST_F(OnlineProgram, TwoProgramsLogInToOurServiceAndMeetInOneGame)
{
    StartService();
    const std::string password = "OrT-night-pass-31";
    const pid_t host = StartNightrun("Host", "host", password);
    const pid_t racer = StartNightrun("Racer", "join", password);
    // Meanwhile a third program looks for the service where none listens.
    const uint16_t nowhere = OrtFreePort();
    ASSERT_NE(nowhere, 0);
    const pid_t lost = StartNightrun("Lost", "join", password, nowhere);
    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    const OrtRun lostRun = Finish("Lost", lost);
    EXPECT_EQ(lostRun.status, 0) << lostRun.err;
    EXPECT_EQ(OrtLines(lostRun.out, "online: the session failed: the account service could not be reached").size(),
              1u)
        << lostRun.out;
    EXPECT_NE(lostRun.out.find("nightrun: online: the joiner \"Lost\" did not log in; the players did not meet;"),
              std::string::npos)
        << lostRun.out;
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;

    struct Expected {
        const OrtRun& run;
        std::vector<std::string> said;
    } cases[] = {
        {hostRun,
         {"online: connecting to the account service at 127.0.0.1:" + std::to_string(mAccountPort) + " (SSL 3.0)",
          "online: the service refused the login of \"Host@nightrun.test\": creating the account with the persona "
          "\"Host\"",
          "online: logged in as \"Host\" (user id ", "online: hosting \"Night race\" (lobby ",
          "online: both players are in \"Night race\": Host, Racer", "online: closed the game after its player left",
          "nightrun: online: the host \"Host\" logged in (its account and persona created); both players met in the "
          "game: Host, Racer; "}},
        {racerRun,
         {"online: the service refused the login of \"Racer@nightrun.test\": creating the account",
          "online: logged in as \"Racer\" (user id ", "online: found \"Night race\" in the lobby (lobby ",
          "online: joined \"Night race\"", "online: both players are in \"Night race\": Host, Racer",
          "online: left the game after meeting the host",
          "nightrun: online: the joiner \"Racer\" logged in (its account and persona created); both players met in "
          "the game: Host, Racer; "}},
    };
    for (const Expected& c : cases) {
        for (const std::string& line : c.said)
            EXPECT_EQ(OrtLines(c.run.out, line).size(), 1u) << line << "\n" << c.run.out;
        // A line a second; while both are in the game their links carry packets both ways.
        const std::vector<std::string> seconds = OrtLines(c.run.out, "online: 1 s: ");
        ASSERT_EQ(seconds.size(), 1u) << c.run.out;
        unsigned long long sent = 0, sentBytes = 0, received = 0, receivedBytes = 0;
        bool carried = false;
        for (const std::string& line : OrtLines(c.run.out, "online: ")) {
            const size_t at = line.find(" this second, ");
            if (line.find(" 2 player(s): Host, Racer; ") == std::string::npos || at == std::string::npos)
                continue;
            ASSERT_EQ(std::sscanf(line.c_str() + at, " this second, %llu (%llu bytes) and %llu (%llu bytes) in all",
                                  &sent, &sentBytes, &received, &receivedBytes),
                      4)
                << line;
            carried = carried || (sent > 0 && received > 0 && sentBytes > 0 && receivedBytes > 0);
        }
        EXPECT_TRUE(carried) << c.run.out;
        EXPECT_EQ(c.run.out.find(password), std::string::npos) << "the password is never printed";
        EXPECT_EQ(c.run.err.find(password), std::string::npos);
        EXPECT_EQ(c.run.out.find("online: the session failed"), std::string::npos) << c.run.out;
    }

    // The host's account is kept: another password for it is refused (the account is not made
    // again), and the run ends by itself.
    const pid_t again = StartNightrun("Host", "host", "another-password");
    const OrtRun refused = Finish("Host", again);
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(OrtLines(refused.out, "online: the session failed: the account exists and refused the password").size(),
              1u)
        << refused.out;
    EXPECT_EQ(refused.out.find("another-password"), std::string::npos);

    kill(mService, SIGTERM);
    EXPECT_EQ(OrtWait(mService, std::chrono::seconds(20)), 0);
    mService = -1;
    const std::string log = ReadText(mBase / "service.out");
    EXPECT_NE(log.find("Racer joins game 1 as player 2"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_NE(log.find(" 2 logins, 1 games hosted, 1 joins,"), std::string::npos) << log;
}

} // namespace
