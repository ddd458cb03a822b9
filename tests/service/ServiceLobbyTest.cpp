// Two game instances in processes of their own against our service: each creates its account and
// persona through the real login, one hosts a game (its own quick match finds none), the other
// finds that game by quick match and in the lobbies' listing and joins it; the lobby asks the host, the host admits the racer, and over
// their game link each sees the other as a player of the same game. Presence, friends and a
// message pass between the two logged-in users through the account service.
#include "game/engine/Seam.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineVornClient.h"
#include "packages/vorn/VornOnlineSupport.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/playnow/PlayNowOptions.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "service/NightrunService.h"
#include "service/ServiceStore.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs a test that forks two client processes against a service living in the parent, with pipes
// fixing the order in which the three proceed. The parent starts the service after the forks and
// sends each child its port numbers. The host child logs in, hosts a game and writes one byte that
// lets the racer child begin; the racer joins and writes a byte back that lets the host leave.
// Inside a child every wait for an online event goes through one frame loop, which updates the
// online layer until a condition holds. A child reports by its exit code, which the parent checks
// along with the service's counters.
struct SlbListener : vorntest::RecordingConnectionListener {
    // Searches everything recorded so far, and nothing here clears the record, so an earlier call
    // also satisfies a later wait. Each login step therefore has to wait for a prefix that no
    // earlier step could have produced.
    bool HeardPrefix(const std::string& prefix) const
    {
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

// The condition is tested after an update and before the deadline, so even a limit of 0 gives one
// update and one test, and success on the last frame still counts. Once `done` has returned true
// it is not called again, which lets a condition consume something, as the host's pipe read does.
bool SlbFrames(const std::function<bool()>& done, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        Seam<IOnline>::Get().UpdateOnline();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Starts the client against the service, creates the account and the persona and logs in with
// it. 0, or the step that failed.
int SlbLogIn(uint16_t accountPort, uint16_t lobbyPort, SlbListener& listener, const char* nuid, const char* persona)
{
    OnlineClientSettings settings;
    std::strcpy(settings.accountHost, "127.0.0.1");
    settings.accountPort = accountPort;
    std::strcpy(settings.lobbyHost, "127.0.0.1");
    settings.lobbyPort = lobbyPort;
    // Has to agree with `options.secure = false` in the test below: both ends speak the plain
    // protocol.
    settings.secureStreamDisabled = true;
    settings.skipNetworkProbes = true;
    settings.gameListenPort = 0;
    if (std::getenv("NR_ONLINE_CLIENT_LOG") != nullptr)
        settings.debugOutput = [](const char* text) { std::fputs(text, stderr); };
    SetOnlineClientSettings(settings);
    Seam<IOnline>::Get().InitOnline();
    if (!StartOnlineConnection())
        return 1;
    Vorn::ConnMgr* cm = Vorn::GetConnMgr();
    // Registered before Connect, so that the first callback the steps below wait for is recorded.
    cm->AddListener(&listener);
    ConnectionSys::Get()->Connect();
    if (!SlbFrames([&] { return listener.HeardPrefix("OnLoginRequired"); }))
        return 2;
    cm->StartAccountCreation();
    if (!SlbFrames([&] { return listener.HeardPrefix("OnCountryList"); }))
        return 3;
    cm->SelectCountry("GB");
    if (!SlbFrames([&] { return listener.HeardPrefix("OnTermsOfService"); }))
        return 4;
    cm->AcceptTos(true);
    if (!SlbFrames([&] { return listener.HeardPrefix("OnAccountInfoRequired"); }))
        return 5;
    Vorn::AccountInfo account;
    std::strcpy(account.name, nuid);
    std::strcpy(account.password, "pw-of-the-night");
    std::strcpy(account.country, "GB");
    account.dateOfBirth.Set(1, 2, 1985);
    cm->CreateAccount(&account, 0);
    // The closing bracket matters: this matches only an empty list, which is what a new account
    // has. The call stays in the record, so the wait after AddPersona asks for the name behind the
    // bracket, for example "OnPersonaList(Host", which the empty list cannot satisfy.
    if (!SlbFrames([&] { return listener.HeardPrefix("OnPersonaList()"); }))
        return 6;
    Vorn::PersonaRecord record;
    std::strcpy(record.name, persona);
    cm->AddPersona(&record);
    if (!SlbFrames([&] { return listener.HeardPrefix(std::string("OnPersonaList(") + persona); }))
        return 7;
    cm->LoginPersona(persona);
    if (!SlbFrames([] { return IsOnlineLoggedIn(); }))
        return 8;
    return 0;
}

void SlbStop(SlbListener& listener)
{
    // The connection manager holds a pointer to the caller's local listener, so it is taken out
    // before the connection stops and the caller returns.
    if (Vorn::GetConnMgr() != nullptr)
        Vorn::GetConnMgr()->RemoveListener(&listener);
    StopOnlineConnection();
    SetOnlineClientSettings(OnlineClientSettings());
}

bool SlbHasPeers(int count)
{
    ActiveGame* game = GetActiveGame();
    if (game == nullptr)
        return false;
    // Ids are probed one by one, so gaps do no harm: players at ids 1 and 3 give 2, and
    // SlbHasPeers(2) is true.
    int found = 0;
    for (int32_t pid = 1; pid <= 8; ++pid)
        found += game->FindPlayerById(pid) != nullptr ? 1 : 0;
    return found >= count;
}

// The host: logs in, hosts "Night race", says so through `toldFd`, waits until the racer is a
// player of its game and reports. 0, or the step that failed.
int SlbRunHost(int portsFd, int toldFd, int doneFd)
{
    uint16_t ports[2] = {};
    pollfd p{portsFd, POLLIN, 0};
    // The poll bounds the wait. This process holds a copy of the pipe's write end too, so a parent
    // that dies would not show up as end of file; only the timeout ends the wait.
    if (::poll(&p, 1, 30000) <= 0 || ::read(portsFd, ports, sizeof(ports)) != ssize_t(sizeof(ports)))
        return 9;
    SlbListener listener;
    // Login steps 1 to 8 become exit codes 11 to 18, clear of this function's own 9 and 20 to 26.
    // A missing country list, step 3, leaves as 13.
    if (const int step = SlbLogIn(ports[0], ports[1], listener, "host@example.org", "Host"); step != 0)
        return 10 + step;
    Vorn::GameManager* gm = GetVornGameManager();
    if (gm == nullptr)
        return 20;
    Vorn::HostedGameSetup setup;
    setup.SetName("Night race");
    setup.SetReserveHost(true);
    setup.SetCapacity(0, 4);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (!SlbFrames([&] { return gm->GetHostedGame() == game && OnlineActiveGameManager::HasActiveGame(); }))
        return 21;
    // A quick match of the host finds no game: its own is not offered to it.
    auto* browser =
        static_cast<Vorn::GameBrowser*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kGameBrowser));
    // -1 stands for "not ended yet". A join is recorded as well, so an unexpected match ends the
    // wait at once instead of running into the time limit.
    struct NoMatch : Vorn::GameBrowserListener {
        int32_t ended = -1;
        bool joined = false;
        void OnPlayNowEnded(int32_t, int32_t result, const Vorn::AttributeCollection*) override { ended = result; }
        void OnPlayNowJoin(int32_t, int32_t, const Vorn::AttributeCollection*, float) override { joined = true; }
    } none;
    if (browser == nullptr)
        return 25;
    browser->AddListener(&none);
    {
        Vorn::PlayNowOptions options(Vorn::PlayNowSessionType::FindServer, "1.0", 0);
        browser->StartPlayNow(options);
    }
    const bool ended = SlbFrames([&] { return none.ended >= 0 || none.joined; });
    // `none` is a local, so it is removed before the result is judged and any return is taken.
    browser->RemoveListener(&none);
    if (!ended || none.joined || none.ended != 1)
        return 26;
    const char hosted = 'h';
    // Sent only after the game is up and the host's own quick match is over, so the racer cannot
    // log in or look for games before that. The reader checks that a byte came, not which one.
    if (::write(toldFd, &hosted, 1) != 1)
        return 22;
    // The longer limit has to cover the racer's whole login, search and join, which start only
    // with the byte above.
    if (!SlbFrames([] { return SlbHasPeers(2); }, 60000))
        return 23;
    // Stay up until the racer has seen the host too.
    char done = 0;
    // Polls with a zero timeout inside the frame loop, because a blocking read would stop the
    // host's online updates while the racer still depends on them.
    if (!SlbFrames([&] {
            pollfd d{doneFd, POLLIN, 0};
            return ::poll(&d, 1, 0) > 0 && ::read(doneFd, &done, 1) == 1;
        }))
        return 24;
    SlbStop(listener);
    return 0;
}

// The racer: logs in once the host has hosted, finds the game in the first lobby's listing,
// joins it and waits until the host is a player of the same game. 0, or the step that failed.
int SlbRunRacer(int portsFd, int toldFd, int doneFd)
{
    uint16_t ports[2] = {};
    pollfd p{portsFd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0 || ::read(portsFd, ports, sizeof(ports)) != ssize_t(sizeof(ports)))
        return 9;
    char hosted = 0;
    pollfd t{toldFd, POLLIN, 0};
    // A plain blocking wait is enough here, as nothing online has started in this process yet. The
    // 60 seconds span the host's login, hosting and quick match; if the host fails first, the
    // racer ends with 10.
    if (::poll(&t, 1, 60000) <= 0 || ::read(toldFd, &hosted, 1) != 1)
        return 10;
    SlbListener listener;
    if (const int step = SlbLogIn(ports[0], ports[1], listener, "racer@example.org", "Racer"); step != 0)
        return 10 + step;
    Vorn::GameManager* gm = GetVornGameManager();
    auto* browser =
        static_cast<Vorn::GameBrowser*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kGameBrowser));
    if (gm == nullptr || browser == nullptr)
        return 20;
    struct Found : Vorn::GameBrowserListener {
        bool lobbies = false;
        Vorn::GameLobby* listed = nullptr;
        int32_t matchLobby = -1, matchGame = -1;
        void OnLobbyList(int32_t error) override { lobbies = error == 0; }
        void OnGameList(Vorn::GameLobby* lobby, int32_t error) override { listed = error == 0 ? lobby : nullptr; }
        void OnPlayNowJoin(int32_t lid, int32_t gid, const Vorn::AttributeCollection*, float) override
        {
            matchLobby = lid;
            matchGame = gid;
        }
    } found;
    browser->AddListener(&found);
    browser->RequestLobbies(false, false, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    // The count is read only once the list has arrived without error; an error leaves `lobbies`
    // false and ends in the timeout.
    if (!SlbFrames([&] { return found.lobbies; }) || browser->GetLobbyCount() < 1)
        return 21;
    browser->GetLobby(0)->RequestGames(false, true, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                       0, 10, 0);
    if (!SlbFrames([&] { return found.listed != nullptr; }))
        return 22;
    // A listing without games still sets `listed`, so the first entry can be null and is checked
    // before its name is read.
    const Vorn::GameEntry* entry = found.listed->GetGame(0);
    if (entry == nullptr || std::strcmp(entry->GetName(), "Night race") != 0)
        return 23;
    const int32_t lid = entry->GetLobbyId();
    const int32_t gid = entry->GetGameId();
    // The quick match names the host's game, the one the listing shows.
    {
        Vorn::PlayNowOptions options(Vorn::PlayNowSessionType::FindServer, "1.0", 0);
        browser->StartPlayNow(options);
    }
    // The callback stores the lobby before the game, so a game id of 0 or more means both are set.
    if (!SlbFrames([&] { return found.matchGame >= 0; }))
        return 27;
    browser->RemoveListener(&found);
    if (lid != found.matchLobby || gid != found.matchGame)
        return 28;
    if (gm->JoinGame(lid, gid, 0, 0, nullptr) == nullptr)
        return 24;
    if (!SlbFrames([] { return OnlineActiveGameManager::HasActiveGame() && SlbHasPeers(2); }, 60000))
        return 25;
    const char done = 'd';
    // The byte stays in the pipe until the host reads it, so it does not matter whether the host
    // is already waiting.
    if (::write(doneFd, &done, 1) != 1)
        return 26;
    OnlineActiveGameManager::Get()->ShutdownGame();
    // The result is ignored on purpose of the flow: after 5 seconds without the game going away
    // the racer stops anyway and still reports 0.
    SlbFrames([&] { return gm->GetCurrentGame() == nullptr; }, 5000);
    SlbStop(listener);
    return 0;
}

TEST(NightrunServiceLobby, TwoInstancesLogInOneHostsTheOtherFindsTheGameAndJoins)
{
    namespace fs = std::filesystem;
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    // The process id in the name keeps runs that overlap from sharing a database.
    const fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                         ("service-lobby-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "lobby.db").string();
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db + suffix);

    // Each child has its own ports pipe, because bytes read by one child are gone for the other.
    // `told` runs from host to racer and `done` from racer to host.
    int ports[2][2], told[2], done[2];
    for (auto& pipe : ports)
        ASSERT_EQ(0, ::pipe(pipe));
    ASSERT_EQ(0, ::pipe(told));
    ASSERT_EQ(0, ::pipe(done));
    ::fflush(nullptr);
    // Both instances are forked before the service's thread starts, so each is a clean copy.
    pid_t children[2];
    children[0] = ::fork();
    ASSERT_GE(children[0], 0);
    if (children[0] == 0) {
        // The child must leave through `_exit`: returning would carry on with the test body in a
        // second process, and a normal exit would run the parent's exit handlers there.
        const int code = SlbRunHost(ports[0][0], told[1], done[0]);
        if (code != 0)
            std::fprintf(stderr, "host: step %d failed\n", code);
        ::_exit(code);
    }
    children[1] = ::fork();
    ASSERT_GE(children[1], 0);
    if (children[1] == 0) {
        const int code = SlbRunRacer(ports[1][0], told[0], done[1]);
        if (code != 0)
            std::fprintf(stderr, "racer: step %d failed\n", code);
        ::_exit(code);
    }

    nrservice::ServiceOptions options;
    options.databasePath = db;
    options.accountPort = 0;
    options.lobbyPort = 0;
    options.filePort = 0;
    options.secure = false; // the login over SSL 3.0 is shown by the service's own tests
    options.passwordIterations = 1000;
    if (std::getenv("NR_SERVICE_LOG") != nullptr)
        options.log = [](const std::string& line) { std::fprintf(stderr, "service: %s\n", line.c_str()); };
    nrservice::NightrunService service(options);
    ASSERT_TRUE(service.Start());
    // With port 0 requested, the real numbers are known only after Start. The order, account then
    // lobby, is the one the children read into `ports[0]` and `ports[1]`.
    const uint16_t said[2] = {service.AccountPort(), service.LobbyPort()};
    for (auto& pipe : ports)
        ASSERT_EQ(ssize_t(sizeof(said)), ::write(pipe[1], said, sizeof(said)));

    int status[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The 120 seconds start anew for each child, so the second gets its full time after the
        // first has ended.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        pid_t ended = 0;
        while ((ended = ::waitpid(children[i], &status[i], WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // 0 means still running at the deadline. The second waitpid collects the killed child and
        // puts the signal into its status, so WIFEXITED fails below.
        if (ended == 0) {
            ::kill(children[i], SIGKILL);
            ::waitpid(children[i], &status[i], 0);
        }
    }
    for (int* fd : {&ports[0][0], &ports[0][1], &ports[1][0], &ports[1][1], &told[0], &told[1], &done[0], &done[1]})
        ::close(*fd);
    // The message prints the raw wait status, not the exit code: on Linux, code 13 appears as
    // 3328, which is 13 * 256.
    EXPECT_TRUE(WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0) << "host " << status[0];
    EXPECT_TRUE(WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 0) << "racer " << status[1];
    // Read after both children have ended, so no client of this test can still change the numbers.
    const nrservice::ServiceCounters counters = service.Counters();
    EXPECT_EQ(2u, counters.logins);
    EXPECT_EQ(1u, counters.gamesHosted);
    EXPECT_EQ(1u, counters.joins) << "the host admitted the racer through the lobby";
    EXPECT_EQ(1u, counters.quickMatches) << "the racer's quick match named the game; the host's found none";
    EXPECT_EQ(0u, counters.refused);
    service.Stop();
}

} // namespace
