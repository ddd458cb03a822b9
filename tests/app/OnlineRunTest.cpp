// Two nightrun programs against our own online service on one machine: the service on free
// loopback ports with its own certificate authority written for the programs, one program hosts
// and the other finds the game in the lobby and joins; both log in over SSL 3.0 (creating their
// accounts and personas), meet in one game and say what their game links carried each second.
// A later login with another password is refused, a program that finds no service says so and
// ends; no password is ever printed. They race the demo circuit (written one lap long) through
// the host's room and agree on its results, each with the other's car in its world and its race,
// where the other says it is, and the joiner's reported latency held alike on both sides; then
// they play a round of cops and robbers through the room on two teams (the same on both sides)
// and agree on its outcome and on each player's points; in that round each sees the route
// guidance's arrow below its view once guidance leads it, and none before, and neither the
// loading screen nor a name label over its own car.
#include "ProgramProcess.h"
#include "ReferencePicture.h"
#include "support/FreeUdpPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// After <cstdio>: libjpeg's header uses FILE and size_t without including them.
#include <jpeglib.h>

namespace fs = std::filesystem;

namespace {

using program_process::ReadText;

using program_process::Wait;

// A loopback port held for the whole test where nothing listens: its TCP socket is bound but never
// listens, so a connection there is refused as it would be with nothing bound, and no other
// program (another test's service, a connection's own port) can be given the number meanwhile.
// Its UDP number was free when it was taken. Port() is 0 when none was found.
class OrtUnservedPort {
public:
    OrtUnservedPort()
    {
        for (int attempt = 0; attempt < 50 && mPort == 0; ++attempt) {
            const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof(a);
            if (tcp < 0 || bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
                getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
                if (tcp >= 0)
                    close(tcp);
                continue;
            }
            const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const bool both = udp >= 0 && bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            if (udp >= 0)
                close(udp);
            if (both) {
                mSocket = tcp;
                mPort = ntohs(a.sin_port);
            } else {
                close(tcp);
            }
        }
    }
    ~OrtUnservedPort()
    {
        if (mSocket >= 0)
            close(mSocket);
    }
    OrtUnservedPort(const OrtUnservedPort&) = delete;
    OrtUnservedPort& operator=(const OrtUnservedPort&) = delete;
    uint16_t Port() const { return mPort; }

private:
    int mSocket = -1;
    uint16_t mPort = 0;
};

// A UDP port free on both 127.0.0.1 and 127.0.0.2 (each program's LAN lobby binds it on its own
// address); 0 when none is found. Both programs must be told the number before they bind it, so
// it is chosen outside the kernel's range of ports it hands out by itself.
uint16_t OrtFreeLanPort()
{
    return testsupport::FreeUdpPortOutsideEphemeralRange({0x7F000001u, 0x7F000002u});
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

// Each side's player races under its own name, which the room's set-up gave its racer as it entered
// the online hub: every second's positions and the results name the two players, each by the name
// the other side knows it by, and nobody else.
void OrtExpectRacersNamed(const OrtRun& hostRun, const OrtRun& racerRun)
{
    for (int side = 0; side < 2; ++side) {
        const OrtRun& run = side == 0 ? hostRun : racerRun;
        const std::string own = side == 0 ? "Host" : "Racer";
        EXPECT_EQ(OrtLines(run.out, "online: the online hub takes the room's set-up (room mode 0): racer " +
                                        std::to_string(side + 1) + " is in the hub as \"" + own + "\"")
                      .size(),
                  1u)
            << run.out;
        int seconds = 0;
        for (const std::string& line : OrtLines(run.out, "race: ")) {
            int second = 0, place = 0;
            if (std::sscanf(line.c_str(), "race: %d s: %d.", &second, &place) != 2)
                continue;
            ++seconds;
            EXPECT_TRUE(line.find(" Host ") != std::string::npos && line.find(" Racer ") != std::string::npos) << line;
            EXPECT_EQ(line.find("Player"), std::string::npos) << line;
        }
        EXPECT_GE(seconds, 10) << run.out;
        const std::vector<std::string> rows = OrtLines(run.out, "race:   ");
        ASSERT_EQ(rows.size(), 2u) << run.out;
        EXPECT_NE((rows[0] + rows[1]).find(" Host "), std::string::npos) << rows[0] << "\n" << rows[1];
        EXPECT_NE((rows[0] + rows[1]).find(" Racer "), std::string::npos) << rows[0] << "\n" << rows[1];
    }
}

// The frames a program ran per second of game time, from its closing line ("nightrun: N frame(s)
// ran, T s of game time"); 0 when the line is missing.
double OrtFramesPerGameSecond(const std::string& out)
{
    const size_t at = out.find(" frame(s) ran, ");
    if (at == std::string::npos)
        return 0.0;
    const size_t start = out.rfind("nightrun: ", at);
    unsigned frames = 0;
    double seconds = 0.0;
    if (start == std::string::npos ||
        std::sscanf(out.c_str() + start, "nightrun: %u frame(s) ran, %lf s of game time", &frames, &seconds) != 2 ||
        !(seconds > 0.0))
        return 0.0;
    return double(frames) / seconds;
}

// "online: cars at N s on the online clock: NAME[ (this car)] at (x, y, z); ..." lines: by second,
// each car's position as that side saw it (own: the side's own car).
struct OrtCarsAt {
    float own[3] = {};
    float other[3] = {};
    bool hasOwn = false, hasOther = false;
};
std::vector<std::pair<int, OrtCarsAt>> OrtCars(const std::string& out, const std::string& otherName)
{
    std::vector<std::pair<int, OrtCarsAt>> seconds;
    for (const std::string& line : OrtLines(out, "online: cars at ")) {
        int second = 0;
        if (std::sscanf(line.c_str(), "online: cars at %d s", &second) != 1)
            continue;
        OrtCarsAt at;
        size_t p = line.find(": ", std::strlen("online: cars at "));
        while (p != std::string::npos) {
            p += 2;
            const size_t open = line.find(" at (", p);
            if (open == std::string::npos)
                break;
            const std::string name = line.substr(p, open - p);
            float v[3];
            if (std::sscanf(line.c_str() + open, " at (%f, %f, %f)", &v[0], &v[1], &v[2]) != 3)
                break;
            if (name.size() > 11 && name.compare(name.size() - 11, 11, " (this car)") == 0) {
                std::copy(v, v + 3, at.own);
                at.hasOwn = true;
            } else if (name == otherName) {
                std::copy(v, v + 3, at.other);
                at.hasOther = true;
            }
            p = line.find("; ", open);
        }
        seconds.emplace_back(second, at);
    }
    return seconds;
}

// The other player's car as one side (`run`, its player `name`) saw it each second of the online
// clock from `from` to before `to`: moved by the other's car states, it is where the other side
// (`other`) says its own car is at the same second.
void OrtExpectOtherCarFollowsItsPath(const OrtRun& run, const OrtRun& other, const std::string& name,
                                     const std::string& otherName, int from, int to)
{
    const auto seen = OrtCars(run.out, otherName);
    const auto told = OrtCars(other.out, name);
    // Where the other side said its car was, second by second.
    std::vector<std::pair<int, std::array<float, 3>>> path;
    for (const auto& [second, own] : told)
        if (own.hasOwn)
            path.push_back({second, {own.own[0], own.own[1], own.own[2]}});
    int matched = 0, onTime = 0, near = 0;
    float worst = 0.0f;
    for (const auto& [second, at] : seen) {
        if (!at.hasOther || second < from || second >= to)
            continue;
        // The seen car against the other's own path over the seconds up to this one (its
        // states arrive a little late and are shown a little behind on a loaded machine):
        // the nearest point on the path from three seconds before to one after.
        float best = -1.0f, same = -1.0f;
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            if (path[k].first < second - 3 || path[k + 1].first > second + 1 || path[k + 1].first != path[k].first + 1)
                continue;
            const std::array<float, 3>& a = path[k].second;
            const std::array<float, 3>& b = path[k + 1].second;
            float ab[3], ap[3], len = 0.0f, dot = 0.0f;
            for (int i = 0; i < 3; ++i) {
                ab[i] = b[i] - a[i];
                ap[i] = at.other[i] - a[i];
                len += ab[i] * ab[i];
                dot += ab[i] * ap[i];
            }
            const float u = len > 0.0f ? std::clamp(dot / len, 0.0f, 1.0f) : 0.0f;
            const float d = std::hypot(ap[0] - u * ab[0], ap[1] - u * ab[1], ap[2] - u * ab[2]);
            best = best < 0.0f ? d : std::min(best, d);
            if (path[k].first == second)
                same = std::hypot(ap[0], ap[1], ap[2]);
        }
        if (best < 0.0f)
            continue;
        ++matched;
        near += best < 15.0f ? 1 : 0;
        onTime += same >= 0.0f && same < 5.0f ? 1 : 0;
        worst = std::max(worst, best);
    }
    // (Each side says a car while it races: the seconds of the race before either finished.)
    EXPECT_GE(matched, 20) << run.out;
    // On the other's path at nearly every second and never far from it: on an idle machine
    // within a metre of where the other said it was at that very second; on a slow, loaded
    // one (the instrumented build beside other runs) its states come later and are
    // extrapolated further, some metres off the path in the turns. A car that stood still, or
    // another car a few seconds away, would be a hundred metres off.
    // A program starved of the machine (well under the 60 frames a second it simulates, as
    // several instrumented runs at once on two cores make it) draws the other car from
    // states that came seconds late and extrapolates them through the turns: there the car
    // must still follow the path for a good share of the race, which a car standing still or
    // one far behind does not.
    const double fps = std::min(OrtFramesPerGameSecond(run.out), OrtFramesPerGameSecond(other.out));
    if (fps >= 40.0) {
        EXPECT_GE(near * 10, matched * 9) << near << " of " << matched << " within 15 m of the path (worst " << worst
                                          << " m)";
        EXPECT_LT(worst, 40.0f) << near << " of " << matched << " within 15 m of the path";
    } else {
        EXPECT_GE(near * 3, matched) << near << " of " << matched << " within 15 m of the path at " << fps
                                     << " frame(s) a second";
    }
    std::printf("%s sees %s's car: %d of %d second(s) within 15 m of its path (worst %.1f m), %d within 5 m of "
                "where it said it was at that second (%.0f frame(s) a second)\n",
                name.c_str(), otherName.c_str(), near, matched, double(worst), onTime, fps);
}

class OnlineProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({});
        mContent = mBase / "content";
        // The online races go in real time, so their circuit is one lap (three take four minutes
        // a race); the round after it is one lap whatever the circuit.
        const pid_t made = program_process::Start({MAKE_DEMO_CONTENT, mContent.string(), "--circuit-laps", "1"}, mBase, {},
                                                  mBase / "content.out", mBase / "content.err");
        ASSERT_EQ(Wait(made, std::chrono::seconds(300)), 0) << ReadText(mBase / "content.err");
    }
    void TearDown() override
    {
        // However the test ended (a failed assertion returns from its body at once), no program it
        // started runs on: the nightrun programs are killed and reaped, then the service is asked
        // to stop (it closes its database) and killed if it does not.
        for (program_process::Child& program : mPrograms)
            if (program.Id() != mService)
                program.Kill();
        StopService();
        mPrograms.clear();
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }

    // The holder of a program this test started (every one is owned by the fixture).
    program_process::Child& Owned(pid_t id)
    {
        for (program_process::Child& program : mPrograms)
            if (program.Id() == id)
                return program;
        ADD_FAILURE() << "no program " << id << " was started by this test";
        static program_process::Child none;
        return none;
    }
    pid_t Own(pid_t id)
    {
        mPrograms.emplace_back(id);
        return id;
    }
    // Asks the service to end and waits for it (killed after 20 s); its exit status, -1 when none runs.
    int StopService()
    {
        if (mService <= 0)
            return -1;
        const int status = Owned(mService).Stop(SIGTERM, std::chrono::seconds(20));
        mService = -1;
        return status;
    }

    // Our service on ports of its own choosing (it binds port 0 and says what it was given, so no
    // number can be taken between a choice and its bind), its authority written into the content
    // folder, where the programs look for "net_authorities.txt".
    // `again`: on the ports of the last start, with the same database (a restart).
    void StartService(bool again = false)
    {
        if (!again)
            mAccountPort = mLobbyPort = mFilePort = 0;
        fs::remove(mBase / "service.out");
        mService = Own(program_process::Start({NIGHTRUN_SERVICE, "--db", (mBase / "service.db").string(), "--account-port",
                             std::to_string(mAccountPort), "--lobby-port", std::to_string(mLobbyPort), "--file-port",
                             std::to_string(mFilePort), "--authority-file", (mContent / "net_authorities.txt").string(),
                             "--seconds", "600"},
                            mBase, {}, mBase / "service.out", mBase / "service.err"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string serving;
        while ((serving = ServingLine()).empty()) {
            // A service that could not start (a port of the last start taken meanwhile, say) has
            // said why and ended: that is told at once, not after the bound.
            const bool ended = !Owned(mService).Running();
            if (ended)
                serving = ServingLine(); // its last words may have been the serving line
            if (!serving.empty())
                break;
            ASSERT_FALSE(ended) << "the service ended without serving:\n"
                                << ReadText(mBase / "service.out") << ReadText(mBase / "service.err");
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << ReadText(mBase / "service.out") << ReadText(mBase / "service.err");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        unsigned account = 0, lobby = 0, file = 0;
        ASSERT_EQ(std::sscanf(serving.c_str(),
                              "nightrun_service: serving accounts on 127.0.0.1:%u, the lobby on 127.0.0.1:%u and "
                              "files on http://127.0.0.1:%u/",
                              &account, &lobby, &file),
                  3)
            << serving;
        if (again) {
            ASSERT_EQ(account, mAccountPort) << serving;
            ASSERT_EQ(lobby, mLobbyPort) << serving;
            ASSERT_EQ(file, mFilePort) << serving;
        }
        mAccountPort = uint16_t(account);
        mLobbyPort = uint16_t(lobby);
        mFilePort = uint16_t(file);
        ASSERT_TRUE(mAccountPort != 0 && mLobbyPort != 0 && mFilePort != 0) << serving;
    }
    // The service's whole "serving ..." line once it has said it; empty before.
    std::string ServingLine()
    {
        const std::string out = ReadText(mBase / "service.out");
        const size_t at = out.find("nightrun_service: serving accounts on");
        if (at == std::string::npos)
            return {};
        const size_t end = out.find('\n', at);
        return end == std::string::npos ? std::string() : out.substr(at, end - at);
    }

    pid_t StartNightrun(const std::string& name, const std::string& mode, const std::string& password,
                        uint16_t accountPort = 0, const std::vector<std::string>& more = {})
    {
        const fs::path home = mBase / ("home-" + name);
        fs::create_directories(home / "runtime");
        // The online runs go in real time and end by themselves; a frame bound would cut a run
        // on a slow machine (or one the loop's pacing holds back) before its race or round is
        // over. The wait on the child bounds them instead.
        std::vector<std::string> arguments = {NIGHTRUN_PROGRAM, "--frames", "0", "--online", mode, "--online-user", name,
                         "--online-service", "127.0.0.1:" + std::to_string(accountPort != 0 ? accountPort : mAccountPort),
                         "--online-lobby",
                         "127.0.0.1:" + std::to_string(mLobbyPort), "--online-game-port", "0"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Own(program_process::Start(arguments,
                        mContent,
                        {{"HOME", home.string()},
                         {"NIGHTRUN_RUNTIME_DIR", (home / "runtime").string()},
                         {"NIGHTRUN_REGISTRY", (home / "registry").string()},
                         {"NIGHTRUN_DOCUMENTS", (home / "Documents").string()},
                         {"NIGHTRUN_LOCAL_APPDATA", (home / "appdata").string()},
                         {"NIGHTRUN_ONLINE_PASSWORD", password}},
                        mBase / (name + ".out"), mBase / (name + ".err")));
    }

    OrtRun Finish(const std::string& name, pid_t child)
    {
        OrtRun run;
        run.status = Owned(child).Wait(std::chrono::seconds(600));
        run.out = ReadText(mBase / (name + ".out"));
        run.err = ReadText(mBase / (name + ".err"));
        return run;
    }

    fs::path mBase, mContent;
    // Every program the test started, the service among them.
    std::deque<program_process::Child> mPrograms;
    pid_t mService = -1;
    uint16_t mAccountPort = 0, mLobbyPort = 0, mFilePort = 0;
};

TEST_F(OnlineProgram, TwoProgramsLogInToOurServiceAndMeetInOneGame)
{
    StartService();
    const std::string password = "OrT-night-pass-31";
    const pid_t host = StartNightrun("Host", "host", password);
    const pid_t racer = StartNightrun("Racer", "join", password);
    // Meanwhile a third program looks for the service where none listens.
    const OrtUnservedPort nowhere;
    ASSERT_NE(nowhere.Port(), 0);
    const pid_t lost = StartNightrun("Lost", "join", password, nowhere.Port());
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
          "online: logged in as \"Racer\" (user id ", "online: quick match found a game (lobby 1, game 1); joining it",
          "online: joined \"Night race\"", "online: both players are in \"Night race\": Host, Racer",
          "online: left the game after meeting the host",
          "nightrun: online: the joiner \"Racer\" logged in (its account and persona created); both players met in "
          "the game: Host, Racer; "}},
    };
    for (const Expected& c : cases) {
        for (const std::string& line : c.said)
            EXPECT_EQ(OrtLines(c.run.out, line).size(), 1u) << line << "\n" << c.run.out;
        // At most a line a second, numbered by the run's wall-clock second (a busy machine may
        // go past a second without a frame, so a number can be missing but never repeated); while
        // both are in the game their links carry packets both ways.
        int lastSecond = 0, secondLines = 0;
        for (const std::string& line : OrtLines(c.run.out, "online: ")) {
            int second = 0;
            char unit = 0;
            if (std::sscanf(line.c_str(), "online: %d %c:", &second, &unit) != 2 || unit != 's')
                continue;
            EXPECT_GT(second, lastSecond) << line << "\n" << c.run.out;
            lastSecond = second;
            ++secondLines;
        }
        ASSERT_GT(secondLines, 0) << c.run.out;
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

    EXPECT_EQ(StopService(), 0);
    const std::string log = ReadText(mBase / "service.out");
    EXPECT_NE(log.find("Racer joins game 1 as player 2"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_NE(log.find(" 2 logins, 1 games hosted, 1 joins, 1 quick matches,"), std::string::npos) << log;
    EXPECT_NE(log.find("quick match for \"Racer\": game 1 \"Night race\" of \"Host\""), std::string::npos) << log;
}

// Both programs race the demo circuit through the game's room: the host's program runs the room
// (clock samples answered, racers seated, the start once both loaded, the official results once
// both reported), each program's AI drives its player, each holds its race on the grid until the
// room's start time, and both print the same official results.
TEST_F(OnlineProgram, TwoProgramsRaceTheDemoCircuitThroughTheRoomAndAgreeOnTheResults)
{
    StartService();
    const std::string password = "OrT-race-pass";
    // The room's settings give the race two laps (the content's circuit has one).
    const std::vector<std::string> race = {"--online-race", "demo_circuit", "--online-laps", "2"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;

    const std::vector<std::string> hostSaid = {
        "online: relay: Host (player 1) takes racer 1, grid slot 0",
        "online: relay: Racer (player 2) takes racer 2, grid slot 1",
        "online: every player is in the room: the host starts the race \"demo_circuit\"",
        "online: relay: the host starts the race: the event loads for 2 racer(s)",
        "online: relay: every racer loaded the event: the grid goes out and the race starts at ",
        "online: relay: every racer reported: the official results of 2 racer(s) go out",
    };
    for (const std::string& line : hostSaid)
        EXPECT_EQ(OrtLines(hostRun.out, line).size(), 1u) << line << "\n" << hostRun.out;
    for (const OrtRun* run : {&hostRun, &racerRun}) {
        EXPECT_EQ(OrtLines(run->out, "online: the room loads the event: racing \"demo_circuit\"").size(), 1u) << run->out;
        // The content's circuit is one lap (so the race's own options read it), and the room's
        // two laps are the race run: the hub's race takes the room's settings.
        EXPECT_FALSE(OrtLines(run->out, "front end: quick race: 6 options for race type 1 taken (competitive, laps 1, ").empty())
            << run->out;
        EXPECT_EQ(OrtLines(run->out, "online: the room's settings for \"demo_circuit\": 2 lap(s), unranked").size(), 1u)
            << run->out;
        EXPECT_EQ(OrtLines(run->out, "online: the room starts the race at ").size(), 1u) << run->out;
        EXPECT_EQ(OrtLines(run->out, "online: this player's race is over (").size(), 1u) << run->out;
        EXPECT_EQ(OrtLines(run->out, "race: results of \"demo_circuit\"").size(), 1u) << run->out;
        EXPECT_EQ(run->out.find("online: the session failed"), std::string::npos) << run->out;
    }
    EXPECT_EQ(OrtLines(racerRun.out, "online: the room gave this player racer 2").size(), 1u) << racerRun.out;
    OrtExpectRacersNamed(hostRun, racerRun);
    // The game is online from the online clock's sync to its end: the online hub is current
    // before the room is asked for its set-up, the race starts from it and runs as an online
    // event (the data layer's online-race value set, the message adapter online: mode 2), and
    // when the game ends gameplay goes back to the mode it had, the adapter offline (mode 1).
    for (const OrtRun* run : {&hostRun, &racerRun}) {
        const std::vector<std::string> entered = OrtLines(run->out, "online: the online clock is synced: gameplay goes from game mode ");
        ASSERT_EQ(entered.size(), 1u) << run->out;
        EXPECT_NE(entered[0].find(" to the online hub (the message adapter in mode 2)"), std::string::npos) << entered[0];
        EXPECT_LT(run->out.find(entered[0]), run->out.find("online: the room gave this player racer ")) << run->out;
        EXPECT_EQ(OrtLines(run->out, "race: \"demo_circuit\" starts from the online hub").size(), 1u) << run->out;
        EXPECT_EQ(OrtLines(run->out, "online: the race runs as an online event: game mode 2, the message adapter in mode 2")
                      .size(),
                  1u)
            << run->out;
        const std::vector<std::string> left = OrtLines(run->out, "online: the game is over here: gameplay leaves the online hub for game mode ");
        ASSERT_EQ(left.size(), 1u) << run->out;
        const std::string before = entered[0].substr(entered[0].find("game mode "), std::string("game mode 0").size());
        EXPECT_NE(left[0].find(before + " (the message adapter in mode 1)"), std::string::npos) << left[0] << "\n" << entered[0];
        EXPECT_LT(run->out.find("online: official results: "), run->out.find(left[0])) << run->out;
    }
    // The race is the room's two players and no one else (the race's own computer opponents stay
    // out of an online race): each side's HUD shows its player's place among two, every ten
    // seconds of its own race clock (which runs on both sides), and the race's results are two.
    // The HUD counts the room's two laps, and the player is seen on the second.
    for (const OrtRun* run : {&hostRun, &racerRun}) {
        const std::vector<std::string> hud = OrtLines(run->out, "hud: at ");
        EXPECT_GE(hud.size(), 3u) << run->out;
        int secondLap = 0;
        for (const std::string& line : hud) {
            int place = 0, of = 0, lap = 0, laps = 0;
            const size_t at = line.find(", place ");
            ASSERT_NE(at, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + at, ", place %d of %d, lap %d of %d", &place, &of, &lap, &laps), 4)
                << line;
            EXPECT_EQ(of, 2) << line;
            EXPECT_TRUE(place == 1 || place == 2) << line;
            EXPECT_EQ(laps, 2) << line;
            EXPECT_TRUE(lap == 1 || lap == 2) << line;
            secondLap += lap == 2 ? 1 : 0;
        }
        EXPECT_GE(secondLap, 1) << run->out;
        EXPECT_EQ(OrtLines(run->out, "nightrun: race: started, raced, 2 of 2 racer(s) finished").size(), 1u) << run->out;
    }
    // Each side's race was held on the grid until the room's start time (without the hold it
    // goes as soon as it has loaded, three seconds before it), so both went together.
    float went[2] = {}, start[2] = {};
    for (int side = 0; side < 2; ++side) {
        const OrtRun& run = side == 0 ? hostRun : racerRun;
        const std::vector<std::string> lines = OrtLines(run.out, "online: the race went at ");
        ASSERT_EQ(lines.size(), 1u) << run.out;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "online: the race went at %f s on the online clock (the room's start %f s)",
                              &went[side], &start[side]),
                  2)
            << lines[0];
        EXPECT_GT(start[side], 0.0f) << lines[0];
        // (A tenth of a second for the clock's own corrections.)
        EXPECT_GE(went[side], start[side] - 0.1f) << lines[0];
    }
    EXPECT_EQ(start[0], start[1]) << "one start time for the room";
    EXPECT_LT(std::fabs(went[0] - went[1]), 2.0f) << "host went at " << went[0] << " s, the joiner at " << went[1];
    // The same official results on both sides, naming both racers.
    const std::vector<std::string> hostResults = OrtLines(hostRun.out, "online: official results: ");
    const std::vector<std::string> racerResults = OrtLines(racerRun.out, "online: official results: ");
    ASSERT_EQ(hostResults.size(), 1u) << hostRun.out;
    ASSERT_EQ(racerResults.size(), 1u) << racerRun.out;
    EXPECT_EQ(hostResults[0], racerResults[0]);
    EXPECT_NE(hostResults[0].find("1. "), std::string::npos);
    EXPECT_NE(hostResults[0].find("Host "), std::string::npos) << hostResults[0];
    EXPECT_NE(hostResults[0].find("Racer "), std::string::npos) << hostResults[0];
    // The relay answered the players' clock samples and refused nothing in a clean race; the
    // joiner's own program answered none (it has no relay).
    bool answered = false;
    for (const std::string& line : OrtLines(hostRun.out, "online: ")) {
        unsigned samples = 0, refused = 0;
        const size_t at = line.find("relay answered ");
        const size_t no = line.find(", refused ");
        if (at == std::string::npos || no == std::string::npos)
            continue;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "relay answered %u", &samples), 1) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + no, ", refused %u", &refused), 1) << line;
        answered = answered || samples > 0;
        EXPECT_EQ(refused, 0u) << line;
    }
    EXPECT_TRUE(answered) << hostRun.out;
    EXPECT_EQ(racerRun.out.find("relay answered"), std::string::npos);
    EXPECT_NE(hostRun.out.find("; race \"demo_circuit\": official results " + hostResults[0].substr(26)),
              std::string::npos)
        << hostRun.out;

    // The joiner reports its latency to the room (its link to the host, where the room runs), and
    // the room passes it on to everyone, the joiner too: both sides hold the same reported values
    // for the joiner, by which they delay its car states.
    const auto reported = [](const std::string& out, const std::string& who) {
        std::vector<int> values;
        for (const std::string& line : OrtLines(out, "online: latency at ")) {
            const size_t at = line.find(who);
            int ms = -1;
            if (at != std::string::npos && std::sscanf(line.c_str() + at + who.size(), " %d ms", &ms) == 1)
                values.push_back(ms);
        }
        return values;
    };
    const std::vector<int> hostHeard = reported(hostRun.out, "Racer");
    const std::vector<int> racerSaid = reported(racerRun.out, "Racer (this player)");
    ASSERT_FALSE(hostHeard.empty()) << hostRun.out;
    ASSERT_FALSE(racerSaid.empty()) << racerRun.out;
    // (On loopback the link may measure under a millisecond the whole race: a report of 0 ms is
    // a report too.)
    EXPECT_TRUE(std::any_of(hostHeard.begin(), hostHeard.end(), [&](int ms) {
        return ms >= 0 && std::find(racerSaid.begin(), racerSaid.end(), ms) != racerSaid.end();
    })) << "the host heard a latency the joiner reported";

    // Each side has the other player's car in its world and in its race: moved by the other's
    // car states, it is where the other side says its own car is at the same second of the online
    // clock, and it is one of the race's racers (its results name it).
    for (int side = 0; side < 2; ++side) {
        const OrtRun& run = side == 0 ? hostRun : racerRun;
        const OrtRun& other = side == 0 ? racerRun : hostRun;
        const std::string otherName = side == 0 ? "Racer" : "Host";
        EXPECT_FALSE(OrtLines(run.out, "online: this player's car (key ").empty()) << run.out;
        const std::vector<std::string> rows = OrtLines(run.out, "race:   ");
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const std::string& row) { return row.find(" " + otherName + " ") != std::string::npos; }))
            << "the other player is one of this side's racers\n" << run.out;
        OrtExpectOtherCarFollowsItsPath(run, other, side == 0 ? "Host" : "Racer", otherName,
                                        std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
}

// After the race the host's room starts the cops-and-robbers event, an event of two rounds: both
// programs load and play each round as they raced, the event standing at that round on both
// sides, so the teams swap roles (team 1 the cops of the first round, team 2 of the second); each
// side follows every round as the room agrees it and prints the same outcome and score of each
// round and of the whole event.
TEST_F(OnlineProgram, AfterTheRaceBothProgramsPlayTheCopsAndRobbersRoundAndAgreeOnItsOutcome)
{
    StartService();
    const std::string password = "OrT-round-pass";
    const std::vector<std::string> race = {"--online-race", "demo_circuit", "--online-round", "demo_cops_and_robbers"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;

    EXPECT_EQ(OrtLines(hostRun.out, "online: the host starts the round \"demo_cops_and_robbers\"").size(), 1u)
        << hostRun.out;
    EXPECT_EQ(OrtLines(hostRun.out, "online: relay: the room's next event loads for 2 racer(s)").size(), 1u)
        << hostRun.out;
    // The race's results, then each round's.
    EXPECT_EQ(OrtLines(hostRun.out, "online: relay: every racer reported: the official results of 2 racer(s) go out")
                  .size(),
              3u)
        << hostRun.out;
    for (const char* round : {"1", "2"})
        EXPECT_EQ(OrtLines(hostRun.out, std::string("online: relay: round ") + round + " of the event loads for 2 racer(s)")
                      .size(),
                  1u)
            << hostRun.out;
    EXPECT_EQ(OrtLines(hostRun.out, "online: the host starts round 2 of 2 of \"demo_cops_and_robbers\"").size(), 1u)
        << hostRun.out;
    constexpr int kRounds = 2;
    std::string outcome[2][kRounds], event[2], carsLines[2][kRounds];
    int points[2][kRounds][2] = {};
    int robbers[kRounds] = {}, cops[kRounds] = {};
    for (int side = 0; side < 2; ++side) {
        const OrtRun& run = side == 0 ? hostRun : racerRun;
        EXPECT_EQ(run.out.find("online: the session failed"), std::string::npos) << run.out;
        // The race first, then the round's event.
        const size_t results = run.out.find("online: official results: ");
        const size_t loads = run.out.find("online: the room loads the event: playing the round \"demo_cops_and_robbers\"");
        ASSERT_NE(results, std::string::npos) << run.out;
        ASSERT_NE(loads, std::string::npos) << run.out;
        EXPECT_LT(results, loads);
        EXPECT_EQ(OrtLines(run.out, "online: the room loads round 2 of the event: playing the round "
                                    "\"demo_cops_and_robbers\" again")
                      .size(),
                  1u)
            << run.out;
        EXPECT_EQ(OrtLines(run.out, "race: results of \"demo_cops_and_robbers\"").size(), size_t(kRounds)) << run.out;
        // The round's rules reach each round, which goes through the room.
        EXPECT_EQ(OrtLines(run.out, "online: round: its pick-ups, drop-offs and busts go through the room").size(),
                  size_t(kRounds))
            << run.out;
        EXPECT_EQ(OrtLines(run.out, "online: round: the room's rules reach the round: 20 point(s) a drop-off, 10 a bust")
                      .size(),
                  size_t(kRounds))
            << run.out;
        // The teams and roles of each round, the same on each side: the host's racer (seated
        // first) on team 1, the cops of the first round; the joiner's on team 2, the cops of the
        // second.
        EXPECT_EQ(OrtLines(run.out, "online: round: teams: ").size(), size_t(kRounds)) << run.out;
        const size_t firstTeams = run.out.find("online: round: teams: Host team 1 (a cop), Racer team 2 (a robber)\n");
        const size_t secondTeams = run.out.find("online: round: teams: Host team 1 (a robber), Racer team 2 (a cop)\n");
        ASSERT_NE(firstTeams, std::string::npos) << run.out;
        ASSERT_NE(secondTeams, std::string::npos) << run.out;
        EXPECT_LT(firstTeams, secondTeams) << run.out;
        // The cop of each round drives the cop car, the robber a car of its own.
        const std::vector<std::string> cars = OrtLines(run.out, "online: round: cars: ");
        ASSERT_EQ(cars.size(), size_t(kRounds)) << run.out;
        for (int r = 0; r < kRounds; ++r) {
            const std::string& line = cars[size_t(r)];
            carsLines[side][r] = line;
            const size_t split = line.find(", Racer drives ");
            ASSERT_EQ(line.rfind("online: round: cars: Host drives ", 0), 0u) << line;
            ASSERT_NE(split, std::string::npos) << line;
            const std::string hostPart = line.substr(0, split), racerPart = line.substr(split);
            EXPECT_EQ(hostPart.find("the cop car") != std::string::npos, r == 0) << line;
            EXPECT_EQ(racerPart.find("the cop car") != std::string::npos, r == 1) << line;
            ASSERT_NE(hostPart.find("(car "), std::string::npos) << line;
            ASSERT_NE(racerPart.find("(car "), std::string::npos) << line;
            unsigned hostCar = 0, racerCar = 0;
            ASSERT_EQ(std::sscanf(hostPart.c_str() + hostPart.find("(car "), "(car %X", &hostCar), 1) << line;
            ASSERT_EQ(std::sscanf(racerPart.c_str() + racerPart.find("(car "), "(car %X", &racerCar), 1) << line;
            EXPECT_NE(hostCar, racerCar) << line;
        }
        for (int r = 0; r < kRounds; ++r) {
            const std::string n = std::to_string(r + 1);
            // The room loaded the round, and the event here stands at it.
            EXPECT_EQ(OrtLines(run.out, "online: round " + n + " of 2 is loaded here (the event at round " + n + ")")
                          .size(),
                      1u)
                << run.out;
            const std::vector<std::string> starts = OrtLines(run.out, "online: the room starts round " + n + " at ");
            ASSERT_EQ(starts.size(), 1u) << run.out;
            // The round's race went from the room's start of that round: its countdown began
            // when the online clock reached it (three seconds of countdown), not when the race
            // script's own hold on the grid ran out (twenty seconds after it loaded, about
            // seventeen after the start), and the line names that round's start. The bound is five
            // times the countdown, so slow frames on a busy machine do not reach it.
            float roomStart = 0.0f, went = 0.0f, wentStart = 0.0f;
            ASSERT_EQ(std::sscanf(starts[0].c_str() + std::strlen("online: the room starts round ") + n.size(), " at %f s",
                                  &roomStart),
                      1)
                << starts[0];
            const std::vector<std::string> wentLines = OrtLines(run.out, "online: the race went at ");
            ASSERT_EQ(wentLines.size(), size_t(1 + kRounds)) << run.out; // the race's, then each round's
            const std::string& wentLine = wentLines[size_t(1 + r)];
            ASSERT_EQ(std::sscanf(wentLine.c_str(), "online: the race went at %f s on the online clock (the room's start %f s)",
                                  &went, &wentStart),
                      2)
                << wentLine;
            EXPECT_EQ(wentStart, roomStart) << wentLine << " / " << starts[0];
            EXPECT_GE(went, roomStart - 0.1f) << wentLine;
            EXPECT_LT(went, roomStart + 15.0f) << "round " << n << " was held on its grid past the room's start: "
                                               << wentLine;
            const std::vector<std::string> over = OrtLines(run.out, "online: round " + n + " of 2 is over (2 racer(s) in its results): ");
            ASSERT_EQ(over.size(), 1u) << run.out;
            outcome[side][r] = over[0];
            int dropOffs = -1, busts = -1;
            ASSERT_EQ(std::sscanf(over[0].c_str() + over[0].find(": robbers ") + 2,
                                  "robbers %d point(s) from %d drop-off(s), cops %d point(s) from %d bust(s)",
                                  &robbers[r], &dropOffs, &cops[r], &busts),
                      4)
                << over[0];
            EXPECT_EQ(robbers[r], 20 * dropOffs);
            EXPECT_EQ(cops[r], 10 * busts);
            // Each round is played out: its robber reaches the money, and the round scores.
            int pickUps = -1;
            ASSERT_NE(over[0].find("; ", over[0].find(" bust(s)")), std::string::npos) << over[0];
            ASSERT_EQ(std::sscanf(over[0].c_str() + over[0].find("; ", over[0].find(" bust(s)")), "; %d pick-up(s)", &pickUps),
                      1)
                << over[0];
            EXPECT_GT(pickUps, 0) << "round " << n << ": the robber never reached the money: " << over[0];
            EXPECT_GT(robbers[r] + cops[r], 0) << "round " << n << " scored nothing: " << over[0];
            const size_t at = over[0].find("; points: ");
            ASSERT_NE(at, std::string::npos) << over[0];
            for (int player = 0; player < 2; ++player) {
                const char* name = player == 0 ? "Host " : "Racer ";
                const size_t p = over[0].find(name, at);
                ASSERT_NE(p, std::string::npos) << over[0];
                points[side][r][player] = std::atoi(over[0].c_str() + p + std::strlen(name));
            }
            // Each player scored for its own team of that round: the cop the cops' points (its
            // car, in the robber's world, chased the carrier), the robber the robbers'.
            EXPECT_EQ(points[side][r][r == 0 ? 0 : 1], cops[r]) << over[0];
            EXPECT_EQ(points[side][r][r == 0 ? 1 : 0], robbers[r]) << over[0];
        }
        const std::vector<std::string> over = OrtLines(run.out, "online: the round's event is over after 2 round(s); ");
        ASSERT_EQ(over.size(), 1u) << run.out;
        event[side] = over[0];
        EXPECT_NE(run.out.find("; round \"demo_cops_and_robbers\": 2 round(s); team 1 "), std::string::npos) << run.out;
        EXPECT_FALSE(OrtLines(run.out, "online: round: the money waits at pick-up point ").empty()) << run.out;
        const std::vector<std::string> heard = OrtLines(run.out, "online: round: ");
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                                [](const std::string& l) { return l.find(" picked up the money") != std::string::npos; }))
            << run.out;
    }
    for (int r = 0; r < kRounds; ++r) {
        EXPECT_EQ(outcome[0][r], outcome[1][r]) << "one outcome for the room";
        // One car for each player on both sides (one model and one vehicle record each).
        EXPECT_EQ(carsLines[0][r], carsLines[1][r]) << "round " << r + 1;
    }
    EXPECT_EQ(event[0], event[1]) << "one outcome of the event";
    // Every round message reached the room in time: an ask made as the round's event loaded
    // waited for its round instead of being refused.
    for (const char* type : {"32", "34"})
        EXPECT_TRUE(OrtLines(hostRun.out, std::string("online: relay: refused a message of type ") + type + " ").empty())
            << hostRun.out;
    // The event's points: each player's over both rounds, each team's its player's.
    const int hostTotal = points[0][0][0] + points[0][1][0], racerTotal = points[0][0][1] + points[0][1][1];
    int team1 = -1, team2 = -1, hostSaid = -1, racerSaid = -1;
    ASSERT_EQ(std::sscanf(event[0].c_str(),
                          "online: the round's event is over after 2 round(s); team 1 %d point(s), team 2 %d point(s)",
                          &team1, &team2),
              2)
        << event[0];
    const size_t at = event[0].find("; points: Host ");
    ASSERT_NE(at, std::string::npos) << event[0];
    ASSERT_EQ(std::sscanf(event[0].c_str() + at, "; points: Host %d, Racer %d", &hostSaid, &racerSaid), 2) << event[0];
    EXPECT_EQ(hostSaid, hostTotal) << event[0];
    EXPECT_EQ(racerSaid, racerTotal) << event[0];
    EXPECT_EQ(team1, hostTotal) << event[0];
    EXPECT_EQ(team2, racerTotal) << event[0];
    EXPECT_EQ(hostTotal + racerTotal, robbers[0] + cops[0] + robbers[1] + cops[1]) << event[0];
    // The rounds' notifications as each side heard them: the same, in the same order.
    const auto notifications = [](const std::string& out) {
        std::vector<std::string> lines = OrtLines(out, "online: round: ");
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) {
                                       return l.rfind("online: round: its ", 0) == 0 ||
                                              l.rfind("online: round: the room's rules", 0) == 0;
                                   }),
                    lines.end());
        return lines;
    };
    const std::vector<std::string> heard = notifications(hostRun.out);
    EXPECT_EQ(heard, notifications(racerRun.out));
    for (const std::string& line : heard)
        std::printf("%s\n", line.c_str());
    for (int r = 0; r < kRounds; ++r)
        std::printf("%s\n", outcome[0][r].c_str());
    std::printf("%s\n", event[0].c_str());
}

} // namespace

// With no online service at all (nothing listens where the service would be), two programs on one
// machine meet on the LAN: each puts its LAN lobby on its own loopback address at one broadcast
// port, the two addresses making the LAN its broadcasts reach; the host hosts "Night race" in the
// LAN lobby, the joiner finds it there by name and joins it over the game links, and they race
// the demo circuit through the host's room and agree on its results, as through the service.
TEST_F(OnlineProgram, TwoProgramsFindEachOthersGameOnTheLanWithTheServiceDownAndRace)
{
    const uint16_t lanPort = OrtFreeLanPort();
    const OrtUnservedPort unserved; // where no service listens
    const uint16_t nobody = unserved.Port();
    ASSERT_NE(lanPort, 0);
    ASSERT_NE(nobody, 0);
    mLobbyPort = nobody;
    const auto lan = [&](const char* address) {
        return std::vector<std::string>{"--online-lan", address, "--online-lan-port", std::to_string(lanPort),
                                        "--online-lan-reach", "127.0.0.1,127.0.0.2", "--online-race", "demo_circuit"};
    };
    const pid_t host = StartNightrun("Host", "host", "", nobody, lan("127.0.0.1"));
    const pid_t racer = StartNightrun("Racer", "join", "", nobody, lan("127.0.0.2"));
    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;
    for (const OrtRun* run : {&hostRun, &racerRun}) {
        // The service is not asked.
        EXPECT_EQ(run->out.find("connecting to the account service"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("logged in as"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("online: the session failed"), std::string::npos) << run->out;
        EXPECT_EQ(OrtLines(run->out, "online: the LAN lobby starts at 127.0.0.").size(), 1u) << run->out;
        EXPECT_EQ(OrtLines(run->out, "online: both players are in \"Night race\": Host, Racer").size(), 1u) << run->out;
        EXPECT_EQ(OrtLines(run->out, "nightrun: race: started, raced, 2 of 2 racer(s) finished").size(), 1u) << run->out;
    }
    EXPECT_EQ(OrtLines(hostRun.out, "online: hosting \"Night race\" (lobby -2, ").size(), 1u) << hostRun.out;
    EXPECT_EQ(OrtLines(racerRun.out, "online: found \"Night race\" in the lobby (lobby -2, ").size(), 1u) << racerRun.out;
    EXPECT_EQ(OrtLines(racerRun.out, "online: the room gave this player racer 2").size(), 1u) << racerRun.out;
    OrtExpectRacersNamed(hostRun, racerRun);
    const std::vector<std::string> hostResults = OrtLines(hostRun.out, "online: official results: ");
    const std::vector<std::string> racerResults = OrtLines(racerRun.out, "online: official results: ");
    ASSERT_EQ(hostResults.size(), 1u) << hostRun.out;
    ASSERT_EQ(racerResults.size(), 1u) << racerRun.out;
    EXPECT_EQ(hostResults[0], racerResults[0]);
    EXPECT_NE(hostResults[0].find("Host "), std::string::npos) << hostResults[0];
    EXPECT_NE(hostResults[0].find("Racer "), std::string::npos) << hostResults[0];
    EXPECT_NE(hostRun.out.find("nightrun: online: the host \"Host\" was on the LAN (no online service); both players met "
                               "in the game: Host, Racer"),
              std::string::npos)
        << hostRun.out;
}

// The service restarts under a logged-in host: the host's client loses its connection, logs in
// again with the saved login the service gave it (the accounts exist from a first meeting), hosts
// again, and a joiner that comes afterwards meets it.
TEST_F(OnlineProgram, AfterTheServiceRestartsTheHostLogsInAgainWithItsSavedLoginAndIsFound)
{
    StartService();
    const std::string password = "OrT-again-pass";
    const pid_t firstHost = StartNightrun("Host", "host", password);
    const pid_t firstRacer = StartNightrun("Racer", "join", password);
    ASSERT_EQ(Finish("Host", firstHost).status, 0);
    ASSERT_EQ(Finish("Racer", firstRacer).status, 0);

    // The first run's output is gone before the second's is watched.
    fs::remove(mBase / "Host.out");
    fs::remove(mBase / "Racer.out");
    const pid_t host = StartNightrun("Host", "host", password);
    const auto waitFor = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (ReadText(mBase / "Host.out").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    ASSERT_TRUE(waitFor("online: hosting \"Night race\""))
        << ReadText(mBase / "Host.out") << ReadText(mBase / "service.out") << ReadText(mBase / "service.err");
    ASSERT_EQ(StopService(), 0);
    // Down for a few seconds, then back on the same ports with the same database.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    StartService(true);
    ASSERT_TRUE(waitFor("online: logged in again after ")) << ReadText(mBase / "Host.out");
    const pid_t racer = StartNightrun("Racer", "join", password);
    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;
    EXPECT_EQ(OrtLines(hostRun.out, "online: the connection to the service was lost (reason ").size(), 1u)
        << hostRun.out;
    EXPECT_EQ(OrtLines(hostRun.out, "online: hosting \"Night race\" (lobby ").size(), 2u) << hostRun.out;
    EXPECT_EQ(OrtLines(hostRun.out, "online: both players are in \"Night race\": Host, Racer").size(), 1u)
        << hostRun.out;
    EXPECT_EQ(OrtLines(racerRun.out, "online: joined \"Night race\"").size(), 1u) << racerRun.out;
    for (const OrtRun* run : {&hostRun, &racerRun}) {
        EXPECT_EQ(run->out.find("online: the session failed"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find(password), std::string::npos);
    }
}

// A joiner that stops answering in the middle of the race (stopped, its links left open) is
// dropped by the host once its game link hears nothing for the link's time-out (10 s); the host's
// race goes on and the room's official results name the host alone. The host does not wait for
// the joiner's result until its race's give-up.
TEST_F(OnlineProgram, AJoinerThatStopsAnsweringMidRaceIsDroppedAndTheRaceGoesOn)
{
    StartService();
    const std::string password = "OrT-drop-pass";
    const std::vector<std::string> race = {"--online-race", "demo_circuit"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    // Once the joiner's race runs, it freezes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (ReadText(mBase / "Racer.out").find("online: the room starts the race at ") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadText(mBase / "Racer.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_EQ(kill(racer, SIGSTOP), 0);
    // The host drops it: the link's time-out plus the host's frames, far below the race's give-up
    // (the bound only catches a host that waits on; a busy machine stays well inside it).
    const auto stopped = std::chrono::steady_clock::now();
    const std::string dropped = " (player 2) left the game; the room goes on without it";
    while (ReadText(mBase / "Host.out").find(dropped) == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), stopped + std::chrono::seconds(150))
            << "the host did not drop the stopped joiner\n" << ReadText(mBase / "Host.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("the host dropped the stopped joiner %.1f s after it stopped\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    const OrtRun hostRun = Finish("Host", host);
    Owned(racer).Kill();
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    // The room seats its players in the order they ask: the joiner's racer is the one it took.
    const std::vector<std::string> seated = OrtLines(hostRun.out, "online: relay: Racer (player 2) takes racer ");
    ASSERT_EQ(seated.size(), 1u) << hostRun.out;
    unsigned racerId = 0;
    ASSERT_EQ(std::sscanf(seated[0].c_str(), "online: relay: Racer (player 2) takes racer %u", &racerId), 1) << seated[0];
    for (const std::string& line :
         {std::string("online: player 2 is dropped: its game link failed or heard nothing from it for 10 s"),
          "online: relay: racer " + std::to_string(racerId) + dropped,
          std::string("online: the other player left \"Night race\" during the race; the race goes on"),
          std::string("online: relay: every racer reported: the official results of 1 racer(s) go out"),
          std::string("online: closed the game after its player left")})
        EXPECT_EQ(OrtLines(hostRun.out, line).size(), 1u) << line << "\n" << hostRun.out;
    const std::vector<std::string> results = OrtLines(hostRun.out, "online: official results: 1. Host ");
    EXPECT_EQ(results.size(), 1u) << hostRun.out;
}

// A joiner that stops answering as the room loads the race (stopped, its links left open) is
// not waited for: the host drops it once its game link hears nothing for the link's time-out,
// the room starts the race for the racer left, and the host races alone to the official results
// and closes its game. (Whether the joiner said it had loaded before it stopped, the host's
// lines are the same.)
TEST_F(OnlineProgram, AJoinerThatStopsAnsweringAsTheRoomLoadsTheRaceIsNotWaitedFor)
{
    StartService();
    const std::string password = "OrT-load-drop-pass";
    const std::vector<std::string> race = {"--online-race", "demo_circuit"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (ReadText(mBase / "Racer.out").find("online: the room loads the event: racing ") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadText(mBase / "Racer.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(racer, SIGSTOP), 0);
    const OrtRun hostRun = Finish("Host", host);
    Owned(racer).Kill();
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    for (const char* line :
         {"online: player 2 is dropped: its game link failed or heard nothing from it for 10 s",
          "online: relay: racer 2 (player 2) left the game; the room goes on without it",
          "online: relay: every racer loaded the event: the grid goes out and the race starts at ",
          "online: the other player left \"Night race\" during the race; the race goes on",
          "online: relay: every racer reported: the official results of 1 racer(s) go out",
          "online: official results: 1. Host ", "online: closed the game after its player left"})
        EXPECT_EQ(OrtLines(hostRun.out, line).size(), 1u) << line << "\n" << hostRun.out;
    EXPECT_EQ(hostRun.out.find("online: the session failed"), std::string::npos) << hostRun.out;
}

// A joiner that stops answering in the first round of the cops-and-robbers event (stopped, its
// links left open) is dropped by the host once its game link hears nothing for the link's
// time-out; the host's round goes on alone to its results, and with nobody left to play the
// second round against, the event ends after the first (the host neither plays the second round
// alone nor says the other player left before the race started) and the host closes its game.
TEST_F(OnlineProgram, AJoinerThatStopsAnsweringInARoundIsDroppedAndTheEventEndsWithTheRoundsPlayed)
{
    StartService();
    const std::string password = "OrT-round-drop-pass";
    const std::vector<std::string> race = {"--online-race", "demo_circuit", "--online-round", "demo_cops_and_robbers"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    // Once the joiner's first round runs (its HUD has a line after the round's start), it freezes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(500);
    for (;;) {
        const std::string out = ReadText(mBase / "Racer.out");
        const size_t started = out.find("online: the room starts round 1 at ");
        if (started != std::string::npos && out.find("hud: at ", started) != std::string::npos)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << out;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(kill(racer, SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    const OrtRun hostRun = Finish("Host", host);
    std::printf("the host ended %.1f s after the joiner stopped\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    Owned(racer).Kill();
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    // The room keeps racer 1 for the host: the joiner holds racer 2.
    for (const char* line :
         {"online: player 2 is dropped: its game link failed or heard nothing from it for 10 s",
          "online: relay: racer 2 (player 2) left the game; the room goes on without it",
          "online: the other player left \"Night race\" during the race; the race goes on",
          "online: relay: every racer reported: the official results of 1 racer(s) go out",
          "online: round 1 of 2 is over (1 racer(s) in its results): ",
          "online: no other player is left in \"Night race\": the round's event ends after round 1 of 2",
          "online: the round's event is over after 1 round(s); team 1 ",
          "online: closed the game after its player left"})
        EXPECT_EQ(OrtLines(hostRun.out, line).size(), 1u) << line << "\n" << hostRun.out;
    // The race before the round had both racers' results.
    EXPECT_EQ(OrtLines(hostRun.out, "online: relay: every racer reported: the official results of 2 racer(s) go out")
                  .size(),
              1u)
        << hostRun.out;
    EXPECT_TRUE(OrtLines(hostRun.out, "online: the host starts round 2 of 2").empty()) << hostRun.out;
    EXPECT_EQ(hostRun.out.find("online: the session failed"), std::string::npos) << hostRun.out;
}

// The host's program dies in the middle of the race (killed: no word on any link). The joiner
// finds its host gone once the game link to it times out, says its session failed and ends by
// itself, long before its wait for the race's results would give up.
TEST_F(OnlineProgram, AJoinerWhoseHostDiesMidRaceSaysItsSessionFailedAndEnds)
{
    StartService();
    const std::string password = "OrT-orphan-pass";
    const std::vector<std::string> race = {"--online-race", "demo_circuit"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    // Once the joiner's race runs (its HUD has a line after the start), the host dies.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;) {
        const std::string out = ReadText(mBase / "Racer.out");
        const size_t started = out.find("online: the room starts the race at ");
        if (started != std::string::npos && out.find("hud: at ", started) != std::string::npos)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << out;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Owned(host).Kill();
    const auto killed = std::chrono::steady_clock::now();
    const OrtRun racerRun = Finish("Racer", racer);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_EQ(racerRun.status, 0) << "the joiner did not end by itself\n" << racerRun.out << racerRun.err;
    EXPECT_EQ(OrtLines(racerRun.out, "online: the session failed: the host left the game during the race").size(), 1u)
        << racerRun.out;
    EXPECT_TRUE(OrtLines(racerRun.out, "online: official results: ").empty()) << racerRun.out;
    EXPECT_NE(racerRun.out.find("nightrun: online: the joiner \"Racer\" logged in"), std::string::npos) << racerRun.out;
    std::printf("the joiner ended %.1f s after its host died\n", took);
}

namespace {

// Datagrams a stranger throws at a game port: too short to read, random bytes, tunnel datagrams
// forged with a control block and a game payload (in the clear, under no key of the game), one of
// them replayed, and header words that claim more bytes than the datagram holds.
std::vector<std::vector<uint8_t>> OrtForgeries(unsigned seed)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t n = 1; n <= 3; ++n)
        out.push_back(std::vector<uint8_t>(n, uint8_t(0x40 + n)));
    uint32_t x = seed * 2654435761u + 1;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int k = 0; k < 20; ++k) {
        std::vector<uint8_t> junk(4 + next() % 1290);
        for (uint8_t& b : junk)
            b = uint8_t(next());
        out.push_back(junk);
    }
    // Head word 0, the control block's header word 0x0067, a 3-byte payload for port index 0,
    // the control block {0, client id, active} and the payload.
    const uint32_t client = next();
    const std::vector<uint8_t> forged = {0, 0, 0x00, 0x67, 0x00, 0x30, 0, uint8_t(client >> 24), uint8_t(client >> 16),
                                         uint8_t(client >> 8), uint8_t(client), 1, 'c', 'a', 'r'};
    for (int k = 0; k < 10; ++k)
        out.push_back(forged);
    out.push_back({0, 0, 0x00, 0x18, 1});         // a header word for 1 byte more than follows
    out.push_back({0, 0, 0xFF, 0xF0, 1, 2, 3, 4}); // a 4095-byte sub-packet in 8 bytes
    return out;
}

} // namespace

// While the two programs race, a stranger on the same machine throws broken, forged and replayed
// datagrams at the host's game port. The host refuses every one (no player of the game sent them,
// and none reads as a datagram of its game), says how many, and races on: both programs still
// agree on the official results and the room refused nothing (none of it reached the room).
TEST_F(OnlineProgram, AStrangerThrowingForgedAndBrokenDatagramsAtTheHostIsRefusedAndTheRaceGoesOn)
{
    StartService();
    const std::string password = "OrT-forge-pass";
    const std::vector<std::string> race = {"--online-race", "demo_circuit"};
    const pid_t host = StartNightrun("Host", "host", password, 0, race);
    const pid_t racer = StartNightrun("Racer", "join", password, 0, race);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    const auto awaitLine = [&](const std::string& file, const std::string& text) {
        while (ReadText(mBase / file).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    ASSERT_TRUE(awaitLine("Host.out", "online: hosting \"Night race\" (lobby ")) << ReadText(mBase / "Host.out");
    const std::vector<std::string> hosting = OrtLines(ReadText(mBase / "Host.out"), "online: hosting \"Night race\" (lobby ");
    ASSERT_EQ(hosting.size(), 1u);
    const size_t at = hosting[0].find(" on game port ");
    ASSERT_NE(at, std::string::npos) << hosting[0];
    const int gamePort = std::atoi(hosting[0].c_str() + at + std::strlen(" on game port "));
    ASSERT_GT(gamePort, 0) << hosting[0];
    ASSERT_LT(gamePort, 65536) << hosting[0];
    ASSERT_TRUE(awaitLine("Host.out", "online: the room starts the race at ")) << ReadText(mBase / "Host.out");

    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(gamePort));
    size_t thrown = 0;
    // A burst every second for five seconds of the race.
    for (unsigned round = 0; round < 5; ++round) {
        for (const std::vector<uint8_t>& d : OrtForgeries(round + 1))
            if (sendto(stranger, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
                ssize_t(d.size()))
                ++thrown;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    close(stranger);
    ASSERT_GT(thrown, 0u);

    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;
    // Said, with the count of all refused (every thrown one among them).
    unsigned inAll = 0;
    for (const std::string& line : OrtLines(hostRun.out, "online: the game port refused ")) {
        const size_t open = line.find(" (");
        ASSERT_NE(open, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + open, " (%u in all)", &inAll), 1) << line;
    }
    EXPECT_GE(inAll, unsigned(thrown)) << hostRun.out;
    // The race went on to its end on both sides, with one set of results naming both.
    const std::vector<std::string> hostResults = OrtLines(hostRun.out, "online: official results: ");
    const std::vector<std::string> racerResults = OrtLines(racerRun.out, "online: official results: ");
    ASSERT_EQ(hostResults.size(), 1u) << hostRun.out;
    ASSERT_EQ(racerResults.size(), 1u) << racerRun.out;
    EXPECT_EQ(hostResults[0], racerResults[0]);
    EXPECT_NE(hostResults[0].find("Host "), std::string::npos) << hostResults[0];
    EXPECT_NE(hostResults[0].find("Racer "), std::string::npos) << hostResults[0];
    for (const std::string& line : OrtLines(hostRun.out, "online: ")) {
        const size_t no = line.find(", refused ");
        unsigned refused = 0;
        if (line.find("relay answered ") == std::string::npos || no == std::string::npos)
            continue;
        ASSERT_EQ(std::sscanf(line.c_str() + no, ", refused %u", &refused), 1) << line;
        EXPECT_EQ(refused, 0u) << "nothing of the stranger's reached the room: " << line;
    }
    for (const OrtRun* run : {&hostRun, &racerRun})
        EXPECT_EQ(run->out.find("online: the session failed"), std::string::npos) << run->out;
}

namespace {

// The picture of a JPEG file as libjpeg decodes it (width, height and components); false when
// libjpeg refuses the file.
struct OrtPicture {
    unsigned width = 0, height = 0, components = 0;
};
struct OrtJpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
};
bool OrtDecodeJpeg(const std::string& bytes, OrtPicture* out)
{
    jpeg_decompress_struct d{};
    OrtJpegError error{};
    d.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<OrtJpegError*>(info->err)->back, 1); };
    if (setjmp(error.back) != 0) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || !jpeg_start_decompress(&d)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    std::vector<unsigned char> row(size_t(d.output_width) * d.output_components);
    while (d.output_scanline < d.output_height) {
        unsigned char* rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
    }
    out->width = d.output_width;
    out->height = d.output_height;
    out->components = unsigned(d.output_components);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// Each of `steps` is found in `text` after the one before it; the first missing one is returned.
std::string OrtMissingInOrder(const std::string& text, const std::vector<std::string>& steps)
{
    size_t at = 0;
    for (const std::string& step : steps) {
        const size_t found = text.find(step, at);
        if (found == std::string::npos)
            return step;
        at = found + step.size();
    }
    return "";
}

} // namespace

// The demo's front-end script, played by a program logged in to our service for the run: in the
// garage's photo mode Accept takes the photo (a JPEG in the documents folder's "Photos", which an
// independent decoder opens as a 640 x 480 colour picture), the upload question is answered yes,
// the service stores the picture as the player's first photo, and the uploaded message's OK goes
// back to the camera; the player leaves photo mode, the garage and the map and quits as offline.
TEST_F(OnlineProgram, AFrontEndRunLoggedInTakesAPhotoAndUploadsItToTheService)
{
    StartService();
    const std::string password = "OrT-photo-pass";
    ASSERT_TRUE(fs::exists(mContent / "frontend_online.txt"));
    const pid_t snapper = StartNightrun("Snapper", "login", password, 0,
                                        {"--fixed-frames", "--input-script", "frontend_online.txt", "--autopilot"});
    const OrtRun run = Finish("Snapper", snapper);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(OrtMissingInOrder(run.out, {"online: logged in as \"Snapper\" (user id ",
                                          "front end: screen 75 \"PhotoMode\" pushed",
                                          "photo mode: the camera around car 1 (from the garage); a photo is taken once "
                                          "logged in online (logged in)",
                                          "front end: pressed ACCEPT on screen 75", "front end: screen 75 \"PhotoMode\" popped",
                                          "front end: screen 1's movie chose dialog button 2 of 2, \"Yes\"",
                                          "front end: screen 1's movie chose dialog button 1 of 1, \"OK\"",
                                          "front end: screen 75 \"PhotoMode\" pushed", "front end: pressed BACK on screen 75",
                                          "front end: garage closed; the showroom unloads",
                                          "front end: pause menu: quit; the program ends",
                                          "nightrun: online: the player \"Snapper\" logged in (its account and persona "
                                          "created); stayed logged in for the run"}),
              "")
        << run.out;
    EXPECT_EQ(run.out.find(password), std::string::npos);
    EXPECT_EQ(run.err.find(password), std::string::npos);

    // The photo went into the documents folder under the first photo's name.
    const fs::path photo = mBase / "home-Snapper" / "Documents" / "Photos" / "Photo0001.jpg";
    ASSERT_TRUE(fs::exists(photo)) << run.err;
    EXPECT_FALSE(fs::exists(mBase / "home-Snapper" / "Documents" / "Photos" / "Photo0002.jpg"));
    const std::string bytes = ReadText(photo);
    const std::string said = "photo mode: car 1 photographed (640x480, " + std::to_string(bytes.size()) + " bytes) to " +
                             photo.string();
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    OrtPicture picture;
    ASSERT_TRUE(OrtDecodeJpeg(bytes, &picture));
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 480u);
    EXPECT_EQ(picture.components, 3u);

    // The service holds the same bytes as the player's first photo.
    EXPECT_EQ(StopService(), 0);
    const std::string log = ReadText(mBase / "service.out");
    const std::string added = "blob 1 \"PHOTO_0\" of Snapper added (" + std::to_string(bytes.size()) + " bytes)";
    const size_t at = log.find(added);
    ASSERT_NE(at, std::string::npos) << log;
    // With it, the figures of the car photographed, in their order, as the garage rates the car:
    // its model, its times to 60 and 100 mph and to stop from 60, its top speed, its torque at its
    // engine speed and its power.
    const std::string line = log.substr(at, log.find('\n', at) - at);
    float to60 = 0.0f, to100 = 0.0f, stop = 0.0f, torque = 0.0f;
    unsigned model = 0, top = 0, rpm = 0, power = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + added.size(),
                          "; attributes: VModel=%u, VMPH0To60=%f, VMPH0To100=%f, VMPH60To0=%f, VTopSpeed=%u, "
                          "VTorque=%f@%u, VBHP=%u",
                          &model, &to60, &to100, &stop, &top, &torque, &rpm, &power),
              8)
        << line;
    EXPECT_NE(model, 0u) << line;
    EXPECT_GT(to60, 0.0f) << line;
    EXPECT_GT(to100, to60) << line;
    EXPECT_GT(stop, 0.0f) << line;
    EXPECT_GT(top, 60u) << line;
    EXPECT_GT(torque, 0.0f) << line;
    EXPECT_GT(rpm, 0u) << line;
    EXPECT_GT(power, 0u) << line;
}

namespace {

// The route guidance's arrow (the demo's "MARKER_DIRECTION_AID", magenta with darker sides) in a
// picture: its pixels within the lower middle of the view (the middle third across, between the
// centre and the bottom), where the guidance floats it in front of the lens below the centre of
// view, with their mean place there (shares of the width and height from the top left corner),
// and its pixels anywhere.
struct OrtArrowPixels {
    int below = 0, anywhere = 0;
    double across = 0.0, down = 0.0;
};
OrtArrowPixels OrtCountArrowPixels(const reference_picture::Image& picture)
{
    OrtArrowPixels n;
    double sumX = 0.0, sumY = 0.0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            const int r = p[0], g = p[1], b = p[2];
            // Red and blue both strong and well above green, blue at least half of red: the
            // arrow's faces and sides lit or shaded, and neither the red car, the blue sky, the
            // grey road nor the HUD's orange.
            if (r < 80 || b < 60 || 2 * g >= std::min(r, b) || 2 * b < r)
                continue;
            ++n.anywhere;
            if (x >= picture.width / 3 && x < picture.width * 2 / 3 && y >= picture.height / 2) {
                ++n.below;
                sumX += x;
                sumY += y;
            }
        }
    if (n.below > 0) {
        n.across = sumX / n.below / picture.width;
        n.down = sumY / n.below / picture.height;
    }
    return n;
}

// Where the run says a car a human drives lies in one of its pictures: the part of the screen its
// body box covers and the place of a name label over it (shares of the width and height from the
// top left corner), whether it is the player's own car, and whether it is on the screen at all.
struct OrtCarOnScreen {
    bool own = false, shown = false;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f, labelAcross = 0.0f, labelDown = 0.0f;
    // The room a name label over the car takes, with a margin: the car's box on the screen and
    // half its width more on either side, from half the box's height above the label's place to
    // half of it below. The label (some 2.5 m across and 0.7 m high, standing about the car's
    // roof) fits in it however the car is turned to the camera.
    bool InLabelRoom(float across, float down) const
    {
        const float width = right - left, height = bottom - top;
        return shown && across >= left - width / 2 && across <= right + width / 2 && down >= labelDown - height / 2 &&
               down <= labelDown + height / 2;
    }
    bool InBox(float across, float down) const
    {
        return shown && across >= left && across <= right && down >= top && down <= bottom;
    }
};
std::vector<OrtCarOnScreen> OrtCarsInPicture(const std::string& out, const std::string& name)
{
    std::vector<OrtCarOnScreen> cars;
    for (const std::string& line : OrtLines(out, "online: in the picture \"" + name + "\" ")) {
        OrtCarOnScreen car;
        car.own = line.find("\" the player's own car ") != std::string::npos;
        const size_t from = line.find(" covers the screen from ");
        car.shown = from != std::string::npos &&
                    std::sscanf(line.c_str() + from,
                                " covers the screen from (%f, %f) to (%f, %f) of its width and height, the place of "
                                "a name label over it at (%f, %f)",
                                &car.left, &car.top, &car.right, &car.bottom, &car.labelAcross, &car.labelDown) == 6;
        cars.push_back(car);
    }
    return cars;
}

// What a picture of the round shows of the loading screen and of the name labels: the loading
// screen's white texts (its "LOADING" title over the top middle, its tip along the bottom: the
// strokes of the tip's letters, white runs of at most 8 pixels in the band from 90 % to 96 % of
// the height, where a lane marking on the road would be one long run) and the cyan of a name
// label over the player's own car (in the room such a label would take over it, `own`), leaving
// out what lies over another human's car or in its label's room (`others`), where a label is
// right.
struct OrtOverlayPixels {
    int title = 0, tipStrokes = 0, labelOverCar = 0;
};
OrtOverlayPixels OrtCountOverlayPixels(const reference_picture::Image& picture, const OrtCarOnScreen& own,
                                       const std::vector<OrtCarOnScreen>& others)
{
    OrtOverlayPixels n;
    const auto at = [&](uint32_t x, uint32_t y) { return &picture.rgba[(size_t(y) * picture.width + x) * 4]; };
    const auto white = [](const uint8_t* p) {
        return std::min({p[0], p[1], p[2]}) >= 200 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 40;
    };
    // The rear-view mirror (36.3 % to 63.8 % across, 8.7 % to 21.5 % down, and a pixel round it)
    // shows the road behind, whose lane dashes are white too: the title is counted beside it.
    const auto inMirror = [&](uint32_t x, uint32_t y) {
        return x + 1 >= picture.width * 363 / 1000 && x <= picture.width * 638 / 1000 + 1 &&
               y + 1 >= picture.height * 87 / 1000 && y <= picture.height * 215 / 1000 + 1;
    };
    for (uint32_t y = picture.height / 16; y < picture.height * 3 / 20; ++y)
        for (uint32_t x = picture.width * 9 / 32; x < picture.width / 2; ++x)
            n.title += !inMirror(x, y) && white(at(x, y)) ? 1 : 0;
    for (uint32_t y = picture.height * 9 / 10; y < picture.height * 24 / 25; ++y) {
        uint32_t run = 0;
        for (uint32_t x = 0; x <= picture.width; ++x) {
            if (x < picture.width && white(at(x, y))) {
                ++run;
                continue;
            }
            n.tipStrokes += run > 0 && run <= 8 ? 1 : 0;
            run = 0;
        }
    }
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const float across = (float(x) + 0.5f) / float(picture.width);
            const float down = (float(y) + 0.5f) / float(picture.height);
            if (!own.InLabelRoom(across, down) ||
                std::any_of(others.begin(), others.end(), [&](const OrtCarOnScreen& other) {
                    return other.InBox(across, down) || other.InLabelRoom(across, down);
                }))
                continue;
            const uint8_t* p = at(x, y);
            // The labels' colour (red low, green and blue both full): neither the sky's blue,
            // the white of the road's markings nor the grey of the buildings.
            n.labelOverCar += p[0] < 150 && p[1] >= 180 && p[2] >= 180 && p[1] - p[0] >= 80 && p[2] - p[0] >= 80;
        }
    return n;
}

// The pixels of another player's car in a picture of the round, within the part of the screen its
// body box covers outside the player's own car's box (`room`: how many pixels that part holds):
// the robber's red paint or the cop car's black (and any car's dark underside), where the road,
// the pavement and the sky behind it have neither.
struct OrtOtherCarPixels {
    int room = 0, car = 0;
};
OrtOtherCarPixels OrtCountOtherCarPixels(const reference_picture::Image& picture, const OrtCarOnScreen& other,
                                         const OrtCarOnScreen& own)
{
    OrtOtherCarPixels n;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const float across = (float(x) + 0.5f) / float(picture.width);
            const float down = (float(y) + 0.5f) / float(picture.height);
            if (!other.InBox(across, down) || own.InBox(across, down))
                continue;
            ++n.room;
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            const bool red = p[0] >= 64 && 3 * p[1] <= p[0] && 3 * p[2] <= p[0];
            const bool black = std::max({p[0], p[1], p[2]}) <= 12;
            n.car += red || black ? 1 : 0;
        }
    return n;
}

} // namespace

// The online round shows the route guidance's arrow: once the event's script guides the player
// (at the go), the arrow floats in front of the lens below the centre of view; before the go,
// through the same driving camera behind the player's car, there is none. Each side pictures its
// round by the round's state (the driving camera on the car for some frames in a row, without and
// then with guidance), whatever the frame numbers the real-time run reaches them at. Neither
// picture shows the loading screen (the round has loaded when its race is on the grid) nor a name
// label over the player's own car (the labels name the other players). The other player's car is
// in each picture's round, drawn where it covers the screen, and through both rounds each side sees
// it where the other side says it is.
TEST_F(OnlineProgram, InTheOnlineRoundTheRouteGuidanceArrowIsDrawnOnceGuidanceLeadsThePlayer)
{
    StartService();
    const std::string password = "OrT-arrow-pass";
    const fs::path hostPictures = mBase / "pictures-Host", racerPictures = mBase / "pictures-Racer";
    fs::create_directories(hostPictures);
    fs::create_directories(racerPictures);
    const auto switches = [](const fs::path& pictures) {
        return std::vector<std::string>{"--online-race",   "demo_circuit", "--online-round", "demo_cops_and_robbers",
                                        "--device",        "gl",           "--pictures",     pictures.string(),
                                        "--picture-screens"};
    };
    const pid_t host = StartNightrun("Host", "host", password, 0, switches(hostPictures));
    const pid_t racer = StartNightrun("Racer", "join", password, 0, switches(racerPictures));
    const OrtRun hostRun = Finish("Host", host);
    const OrtRun racerRun = Finish("Racer", racer);
    ASSERT_EQ(hostRun.status, 0) << hostRun.out << hostRun.err;
    ASSERT_EQ(racerRun.status, 0) << racerRun.out << racerRun.err;
    for (int side = 0; side < 2; ++side) {
        const OrtRun& run = side == 0 ? hostRun : racerRun;
        const fs::path& pictures = side == 0 ? hostPictures : racerPictures;
        const std::vector<std::string> unguided =
            OrtLines(run.out, "online: the picture \"online_round_unguided.png\" is asked for: the round ");
        ASSERT_EQ(unguided.size(), 1u) << run.out;
        EXPECT_NE(unguided[0].find(" frame(s) after the room's start, the driving camera on the player's car for 10 "
                                   "frame(s), route guidance not engaged"),
                  std::string::npos)
            << unguided[0];
        const std::vector<std::string> guided =
            OrtLines(run.out, "online: the picture \"online_round_guided.png\" is asked for: the round ");
        ASSERT_EQ(guided.size(), 1u) << run.out;
        EXPECT_NE(guided[0].find(" frame(s) after the room's start, the driving camera on the player's car and route "
                                 "guidance engaged for 30 frame(s)"),
                  std::string::npos)
            << guided[0];

        const reference_picture::Image without = reference_picture::ReadPng(pictures / "online_round_unguided.png");
        const reference_picture::Image with = reference_picture::ReadPng(pictures / "online_round_guided.png");
        ASSERT_FALSE(without.Empty()) << pictures;
        ASSERT_FALSE(with.Empty()) << pictures;
        const OrtArrowPixels off = OrtCountArrowPixels(without), on = OrtCountArrowPixels(with);
        // The arrow, 0.12 m to a unit of its model 2 m in front of the lens, covers thousands of
        // pixels of a 640x480 picture, nearly all in the lower middle, centred across the view
        // and well below its centre (about seven eighths down). Without guidance nothing of its
        // colour is there (at most the odd pixel where a red and a blue edge blend).
        EXPECT_LT(off.below, 50) << pictures / "online_round_unguided.png";
        EXPECT_GE(on.below, 1000) << pictures / "online_round_guided.png";
        EXPECT_GE(on.below * 10, on.anywhere * 9) << on.anywhere << " " << pictures / "online_round_guided.png";
        EXPECT_NEAR(on.across, 0.5, 0.06) << pictures / "online_round_guided.png";
        EXPECT_GT(on.down, 0.75) << pictures / "online_round_guided.png";
        EXPECT_LT(on.down, 0.97) << pictures / "online_round_guided.png";

        // With the loading screen up over the round its title covers some 500 white pixels and
        // its tip some hundreds of letter strokes; a label with the player's own name over its
        // car some 3000 cyan pixels. Without them the round shows none of either. The other
        // player's car, which may stand anywhere in the picture, rightly carries its label: what
        // lies over it is left out. Each picture shows the player's own car (the camera follows
        // it), and its label's room keeps room enough to see a label there.
        const std::pair<const char*, const reference_picture::Image*> shown[] = {
            {"online_round_unguided.png", &without}, {"online_round_guided.png", &with}};
        for (const auto& [name, picture] : shown) {
            const std::vector<OrtCarOnScreen> cars = OrtCarsInPicture(run.out, name);
            const auto own = std::find_if(cars.begin(), cars.end(), [](const OrtCarOnScreen& c) { return c.own; });
            ASSERT_EQ(std::count_if(cars.begin(), cars.end(), [](const OrtCarOnScreen& c) { return c.own; }), 1)
                << name << "\n" << run.out;
            ASSERT_TRUE(own->shown) << name << "\n" << run.out;
            std::vector<OrtCarOnScreen> others;
            std::copy_if(cars.begin(), cars.end(), std::back_inserter(others),
                         [](const OrtCarOnScreen& c) { return !c.own; });
            const OrtOverlayPixels seen = OrtCountOverlayPixels(*picture, *own, others);
            EXPECT_LT(seen.title, 40) << pictures / name;
            EXPECT_LT(seen.tipStrokes, 30) << pictures / name;
            EXPECT_LT(seen.labelOverCar, 50) << pictures / name << ": the player's own car from (" << own->left << ", "
                                             << own->top << ") to (" << own->right << ", " << own->bottom << "), "
                                             << others.size() << " other player's car(s)";
            // The other player's car is in the round too, there to be drawn: on the grid it stands
            // beside the player's, about the edge of the view, so it may lie just off the screen or
            // behind the player's car. Where it covers a part of the screen that the player's car
            // leaves free (a strip of some thousand pixels at least), its pixels are there: a car
            // at the edge of the view shows a hundred or more.
            ASSERT_EQ(others.size(), 1u) << name << "\n" << run.out;
            const OrtOtherCarPixels other =
                others[0].shown ? OrtCountOtherCarPixels(*picture, others[0], *own) : OrtOtherCarPixels{};
            if (other.room >= 1000) {
                EXPECT_GE(other.car, 30) << pictures / name << ": the other player's car from (" << others[0].left
                                         << ", " << others[0].top << ") to (" << others[0].right << ", "
                                         << others[0].bottom << "), " << other.room << " pixel(s) of it clear";
            }
        }
    }

    // Through each round each side sees the other player's car where the other side says its own
    // car is, second by second: moved by its car states from the grid on (and not from where the
    // last race or round left it).
    for (int side = 0; side < 2; ++side) {
        const OrtRun& run = side == 0 ? hostRun : racerRun;
        const OrtRun& other = side == 0 ? racerRun : hostRun;
        float start[2] = {0.0f, 0.0f};
        for (int round = 0; round < 2; ++round) {
            const std::string said = "online: the room starts round " + std::to_string(round + 1) + " at ";
            const std::vector<std::string> lines = OrtLines(run.out, said);
            ASSERT_EQ(lines.size(), 1u) << run.out;
            ASSERT_EQ(std::sscanf(lines[0].c_str() + said.size(), "%f s", &start[round]), 1) << lines[0];
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            OrtExpectOtherCarFollowsItsPath(run, other, side == 0 ? "Host" : "Racer", side == 0 ? "Racer" : "Host",
                                            int(start[round]),
                                            round == 0 ? int(start[1]) : std::numeric_limits<int>::max());
        }
    }
}
