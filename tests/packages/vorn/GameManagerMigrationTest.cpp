// Host migration between processes (the host killed, the game handed to a player that the other
// rejoins), the host leaving or handing its game over, a mesh that cannot hold in mesh mode 2, the
// queued game's lobby record, the local presence of a hosted game and the player-slot arrays.
#include <gtest/gtest.h>

#include "GameManagerTestSupport.h"

namespace {

// The game port of the player that becomes the new host in the migration test.
uint16_t gGmiNewHostPort = 0;
bool gGmiTransferPushed = false;

// A player's lobby in the migration test: the first HLST (the host went silent) makes the lobby
// hand game 20 to player 6 (user 901) as game 21, without keeping the old host.
vornserver::Answer GmiMigrationLobbyAnswer(const Frame& request)
{
    if (request.kind != vornserver::Kind("HLST") || gGmiTransferPushed)
        return GmiLobbyAnswer(request);
    gGmiTransferPushed = true;
    vornserver::Answer a;
    const std::string port = std::to_string(gGmiNewHostPort);
    a.frames.push_back(vornserver::LobbyPush("HTSN", "LID=7\nGID=20\nHPID=6\nUGID=ug-21\nSECRET=s21\n"));
    a.frames.push_back(vornserver::LobbyPush("HTFN", "LID=7\nGID=20\nNGID=21\nHKEEP=0\nHPID=6\nHUID=901\nI=127.0.0.1\nP=" +
                                                         port + "\nINT-IP=127.0.0.1\nINT-PORT=" + port + "\n"));
    return a;
}

// The host of the migration test: hosts the migratable game 20 (and plays in it as player 5),
// lets players 6 and 7 in, in that order, and plays on until it is killed. 0, or the step that
// failed.
int GmiRunMigratingHost(GmiFixture& f, uint16_t hostPort, int reportFd)
{
    f.StartServers(&GmiHostLobbyAnswer);
    if (!f.GoOnline(hostPort, 900))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    Vorn::HostedGameSetup setup = GmiFixture::HostSetup();
    setup.SetReserveHost(true);
    setup.SetMigratable(true);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (!f.IdleUntil([&] { return gm->GetHostedGame() == game; }))
        return 12;
    uint32_t reports[2][4] = {};
    bool reported[2] = {};
    int asked = 0;
    f.IdleUntil(
        [&] {
            pollfd pf{reportFd, POLLIN, 0};
            uint32_t said[4] = {};
            if (::poll(&pf, 1, 0) > 0 && ::read(reportFd, said, sizeof(said)) == ssize_t(sizeof(said)) &&
                (said[0] == 6 || said[0] == 7)) {
                std::memcpy(reports[said[0] - 6], said, sizeof(said));
                reported[said[0] - 6] = true;
            }
            int joined = 0;
            for (const std::string& c : f.listener.calls)
                joined += c.rfind("player joined ", 0) == 0 ? 1 : 0;
            if (asked < 2 && asked == joined && reported[asked]) {
                const uint32_t* r = reports[asked];
                const std::string port = std::to_string(r[1]);
                f.lobby->Send(vornserver::LobbyPush(
                    "EGRQ", "LID=7\nGID=20\nPID=" + std::to_string(r[0]) + "\nUID=" + std::to_string(r[2]) +
                                "\nNAME=racer\nTICKET=t-" + std::to_string(r[0]) + "\nIP=127.0.0.1\nPORT=" + port +
                                "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
                ++asked;
            }
            if (asked == 2 && joined == 2 && !game->IsStarted())
                game->StartGame(); // play is on when the host goes
            return false; // plays on until killed
        },
        120000);
    return 0;
}

// Player 7 of the migration test: learns the port of player 6, joins game 20, says so on joinedFd
// once its own join has completed, and after its host is gone rejoins player 6 as the new host,
// sends it data and leaves. 0, or the step that failed.
int GmiRunMigratingPlayer(GmiFixture& f, int portFd, int reportFd, int joinedFd)
{
    pollfd pf{portFd, POLLIN, 0};
    uint32_t port = 0;
    if (::poll(&pf, 1, 30000) <= 0 || ::read(portFd, &port, sizeof(port)) != ssize_t(sizeof(port)))
        return 9;
    gGmiNewHostPort = uint16_t(port);
    gGmiPlayerPid = 7;
    f.StartServers(&GmiMigrationLobbyAnswer);
    if (!f.GoOnline(0, 902))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    const uint32_t said[4] = {7u, uint32_t(gm->GetGamePort()), 902u, 0u};
    if (::write(reportFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 11;
    Vorn::GameManagerHostedGame* game = gm->JoinGame(7, 20, 0, 0, nullptr);
    if (game == nullptr)
        return 12;
    if (!f.IdleUntil([&] { return !f.listener.calls.empty(); }, 60000) || f.listener.calls[0] != "join game 0 0")
        return 20;
    const char joined = 1;
    if (::write(joinedFd, &joined, 1) != 1)
        return 21;
    const auto saw = [&](const std::string& call) {
        return std::find(f.listener.calls.begin(), f.listener.calls.end(), call) != f.listener.calls.end();
    };
    if (!f.IdleUntil([&] { return saw("migration finished"); }, 60000))
        return 40;
    if (game->GetHostPlayer() == nullptr || game->GetHostPlayer()->GetPid() != 6)
        return 41;
    if (game->GetState() != Vorn::GameManagerHostedGame::kActive || game->IsHost() || game->GetGameId() != 21)
        return 42;
    if (game->FindPlayer(5) != nullptr || game->GetPlayerCount() != 2)
        return 43;
    if (f.runtime.log.text.find("GM: Received host migration finish packet.\n") == std::string::npos)
        return 44;
    if (!saw("migration reset") || !saw("transfer ended 0"))
        return 45;
    for (const std::string& c : f.listener.calls)
        if (c.rfind("player left 5", 0) == 0)
            return 47; // the old host went without a leave announcement
    if (game->SendGameDataToHost("after", 5, 0) != 0)
        return 46;
    // The new host started the game again (message 18) before it finished the migration.
    const std::string& log = f.runtime.log.text;
    const size_t first = log.find("GM: Game Start Received\n");
    const size_t again = first == std::string::npos ? first : log.find("GM: Game Start Received\n", first + 1);
    if (again == std::string::npos || again > log.find("GM: Received host migration finish packet.\n"))
        return 48;
    if (std::count(f.listener.calls.begin(), f.listener.calls.end(), std::string("started")) != 1)
        return 49; // the restart is no new start for the listeners
    f.IdleUntil([] { return false; }, 300);
    game->Leave();
    f.IdleUntil([] { return false; }, 500); // the goodbye goes out
    return 0;
}

// Three processes: the host (player 5), player 6 (this process) and player 7. The host is killed;
// both players' lobbies hand the game to player 6, which takes it over under its new id; player 7
// rejoins it, the new host finishes at once (message 22) rather than when its window runs out,
// and play goes on between the two. The window is 50 s here instead of 10 s, so a slow or busy
// machine (an instrumented build on two cores) still sees player 7 back inside it. The host is
// killed only once player 7 itself has seen its join complete: the host's roster lists a player
// as joined before that player has the host's answer, and a join the host abandons half-way fails
// (as it should) rather than migrating.
TEST_F(GmiFixture, KillingTheHostOfAMigratableGameHandsItOnAndEveryPlayerRejoins)
{
    gGmiNetworkTimeoutMs = 8000; // the players warn of a silent host after 4000 ms
    gGmiRejoinWindowMs = 50000;
    gGmiTransferPushed = false;
    const uint16_t hostPort = GmiFreeUdpPort();
    gGmiHostPort = hostPort;
    int toHost[2], toPlayer[2], sevenJoined[2];
    ASSERT_EQ(0, ::pipe(toHost));
    ASSERT_EQ(0, ::pipe(toPlayer));
    ASSERT_EQ(0, ::pipe(sevenJoined));
    ::fflush(nullptr);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        ::close(toHost[1]);
        ::close(toPlayer[0]);
        ::close(toPlayer[1]);
        ::close(sevenJoined[0]);
        ::close(sevenJoined[1]);
        ::_exit(GmiRunMigratingHost(*this, hostPort, toHost[0]));
    }
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(toHost[0]);
        ::close(toPlayer[1]);
        ::close(sevenJoined[0]);
        const int code = GmiRunMigratingPlayer(*this, toPlayer[0], toHost[1], sevenJoined[1]);
        if (code != 0) {
            for (const std::string& c : listener.calls)
                std::fprintf(stderr, "player 7 call: %s\n", c.c_str());
            std::fprintf(stderr, "player 7 log: %s\n", runtime.log.text.c_str());
        }
        ::_exit(code);
    }
    ::close(toHost[0]);
    ::close(toPlayer[0]);
    ::close(sevenJoined[1]);
    bool sevenSawItsJoin = false;
    const auto saw = [&](const std::string& call) {
        return std::find(listener.calls.begin(), listener.calls.end(), call) != listener.calls.end();
    };
    gGmiPlayerPid = 6;
    StartServers(&GmiMigrationLobbyAnswer);
    const bool online = GoOnline(0, 901);
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    const uint32_t port = gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u;
    gGmiNewHostPort = uint16_t(port);
    const uint32_t said[4] = {6u, port, 901u, 0u};
    const bool told = ::write(toPlayer[1], &port, sizeof(port)) == ssize_t(sizeof(port)) &&
                      ::write(toHost[1], said, sizeof(said)) == ssize_t(sizeof(said));
    Vorn::GameManagerHostedGame* game = online && told ? gm->JoinGame(7, 20, 0, 0, nullptr) : nullptr;
    bool allIn = false;
    if (game != nullptr)
        allIn = IdleUntil(
            [&] {
                if (gm->GetCurrentGame() != game || game->GetPlayerCount() != 3)
                    return false;
                for (int k = 0; k < 3; ++k)
                    if (game->GetPlayer(k)->GetJoinState() != Vorn::GameManagerPlayer::kJoined)
                        return false;
                pollfd pf{sevenJoined[0], POLLIN, 0};
                char byte = 0;
                if (!sevenSawItsJoin && ::poll(&pf, 1, 0) > 0 && ::read(sevenJoined[0], &byte, 1) == 1)
                    sevenSawItsJoin = true;
                return sevenSawItsJoin && saw("started");
            },
            60000);
    ::kill(host, SIGKILL);
    int hostStatus = 0;
    ::waitpid(host, &hostStatus, 0);
    const auto killedAt = std::chrono::steady_clock::now();
    bool finished = false;
    bool sevenWasBack = false;
    if (allIn) {
        finished = IdleUntil([&] { return saw("migration finished"); }, 60000);
        // The window closed because everybody was back, not because its time ran out (which
        // removes a player that has not rejoined): player 7 is in the game as it finishes.
        const Vorn::GameManagerPlayer* seven = finished ? game->FindPlayer(7) : nullptr;
        sevenWasBack = seven != nullptr && seven->GetJoinState() == Vorn::GameManagerPlayer::kJoined;
    }
    const auto finishedAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killedAt).count();
    bool gotData = false, otherLeft = false;
    if (finished) {
        gotData = IdleUntil([&] { return saw("data from 7 after"); }, 30000);
        otherLeft = IdleUntil([&] { return saw("player left 7 0"); }, 30000);
    }
    int status = 0;
    pid_t done = 0;
    IdleUntil(
        [&] {
            done = ::waitpid(other, &status, WNOHANG);
            return done != 0;
        },
        60000);
    if (done == 0) {
        ::kill(other, SIGKILL);
        ::waitpid(other, &status, 0);
    }
    ::close(toHost[1]);
    ::close(toPlayer[1]);
    ::close(sevenJoined[0]);
    ASSERT_TRUE(online);
    ASSERT_TRUE(allIn) << "the host and both players joined (player 7 saw its own join: " << sevenSawItsJoin << ")";
    ASSERT_TRUE(finished) << runtime.log.text;
    EXPECT_TRUE(sevenWasBack) << "everybody was back before the rejoin window ended (the migration took "
                              << finishedAfter << " ms from the host's end)";
    EXPECT_TRUE(saw("migration reset"));
    EXPECT_TRUE(saw("transfer ended 0"));
    EXPECT_TRUE(game->IsHost());
    EXPECT_EQ(Vorn::GameManagerHostedGame::kActive, game->GetState());
    EXPECT_EQ(21, game->GetGameId()) << "the game goes on under its new id";
    EXPECT_EQ(5, game->GetLastHostId());
    EXPECT_EQ(game, gm->GetHostedGame());
    EXPECT_EQ(game->GetLocalPlayer(), game->GetHostPlayer());
    EXPECT_EQ(nullptr, game->FindPlayer(5)) << "the old host's record is gone";
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: Sent host migration finish packet.\n"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: 'restarting' game after host migration...\n"));
    EXPECT_TRUE(game->IsStarted());
    bool htrs = false, hlst = false;
    for (const Frame& r : lobby->Received()) {
        hlst |= r.kind == vornserver::Kind("HLST") && r.Field("GID") == "20";
        htrs |= r.kind == vornserver::Kind("HTRS") && r.Field("INT-PORT") == std::to_string(port);
    }
    EXPECT_TRUE(hlst) << "the silent host was reported";
    EXPECT_TRUE(htrs) << "the new host answered the transfer with its port";
    EXPECT_TRUE(gotData) << "player 7's data reached the new host";
    EXPECT_TRUE(otherLeft);
    ASSERT_NE(0, done) << "player 7 did not finish";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "player 7 step " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

} // namespace

namespace {

TEST_F(GmiFixture, AQueuedGameAsksForItsLobbyRecordAndWaitsAmongTheQueuedGames)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    Vorn::GameManagerHostedGame* queued = gm->JoinGame(7, 18, 0, 0, nullptr);
    ASSERT_NE(nullptr, queued);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"queued queued"}), listener.calls);
    EXPECT_EQ(3, queued->GetState());
    ASSERT_NE(nullptr, queued->GetQueuedRecord());
    EXPECT_EQ(18, queued->GetQueuedRecord()->GetGameId());
    bool asked = false;
    for (const Frame& f : lobby->Received())
        asked |= f.kind == vornserver::Kind("GDAT") && f.Field("GID") == "18";
    EXPECT_TRUE(asked) << "the record came from the lobby";
    EXPECT_FALSE(gm->IsJoining()) << "a queued game with its record is no current game";

    // The queue moves; another join may start meanwhile.
    listener.calls.clear();
    lobby->Send(vornserver::LobbyPush("QLEN", "LID=7\nGID=18\nQPOS=1\nQLEN=4\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"queue status 1 of 4"}), listener.calls);
    Vorn::GameManagerHostedGame* next = gm->JoinGame(7, 16, 0, 0, nullptr);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(2, gm->GetGameCount());
    gm->CancelJoin();
    queued->Leave();
    listener.calls.clear();
    ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));

    // A record the lobby cannot find ends the join.
    Vorn::GameManagerHostedGame* lost = gm->JoinGame(7, 19, 0, 0, nullptr);
    ASSERT_NE(nullptr, lost);
    ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_EQ(0u, listener.calls.back().rfind("join none ", 0)) << listener.calls.back();
    EXPECT_NE("join none 0 0", listener.calls.back());
}

TEST_F(GmiFixture, TheHostOfAMigratableGameHandsItOverAsItLeaves)
{
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::GameManager* gm = Manager();
    // A game that cannot migrate is not handed over.
    // (Only a game its host plays in can migrate.)
    Vorn::HostedGameSetup fixed = HostSetup();
    fixed.SetReserveHost(true);
    fixed.SetMigratable(false);
    Vorn::GameManagerHostedGame* game = gm->HostGame(fixed);
    ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == game; }));
    listener.calls.clear();
    EXPECT_EQ(-614, game->TransferHost(6));
    EXPECT_EQ((std::vector<std::string>{"transfer ended -614"}), listener.calls);
    EXPECT_FALSE(game->Leave()) << "such a game ends when it leaves the lobby";
    EXPECT_EQ(Vorn::GameManagerHostedGame::kActive, game->GetState());
    game->CloseGame();
    ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));

    Vorn::HostedGameSetup setup = HostSetup();
    setup.SetReserveHost(true);
    Vorn::GameManagerHostedGame* moving = gm->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == moving; }));
    listener.calls.clear();
    ASSERT_TRUE(moving->IsMigratable());
    ASSERT_NE(nullptr, moving->GetLocalPlayer());
    EXPECT_EQ(-617, moving->TransferHost(44)) << "nobody of the game";
    const size_t before = lobby->Received().size();
    EXPECT_TRUE(moving->Leave(moving->GetLocalPlayerId()));
    EXPECT_EQ(Vorn::GameManagerHostedGame::kHandingOver, moving->GetState());
    ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));
    ASSERT_TRUE(IdleUntil([&] {
        for (size_t k = before; k < lobby->Received().size(); ++k)
            if (lobby->Received()[k].kind == vornserver::Kind("HXFR"))
                return true;
        return false;
    }));
    const std::vector<Frame> sent = lobby->Received();
    for (size_t k = before; k < sent.size(); ++k) {
        const Frame& f = sent[k];
        if (f.kind != vornserver::Kind("HXFR"))
            continue;
        EXPECT_EQ("-1", f.Field("PID")) << "no candidate";
        EXPECT_EQ("0", f.Field("HKEEP"));
        EXPECT_EQ("12", f.Field("GID"));
    }
    EXPECT_EQ("left", listener.calls.back());
}

} // namespace

namespace {

TEST_F(GmiFixture, TheLocalPresenceFollowsTheHostedGame)
{
    gGmiWithPresence = true;
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::GameManager* gm = Manager();
    auto* presence = static_cast<Vorn::PresenceManager*>(
        Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kPresenceManager));
    ASSERT_NE(nullptr, presence);
    Vorn::LocalPresence* local = presence->GetLocalPresence();
    local->SetShow(Vorn::kPresenceChat);
    Vorn::HostedGameSetup setup = HostSetup();
    setup.joinInProgress = false;
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == game; }));
    game->SetPresenceJoinable(false);
    EXPECT_EQ(Vorn::kPresenceGame, local->GetShow()) << "a game's show";
    EXPECT_FALSE(local->IsJoinable());
    game->SetPresenceJoinable(true);
    EXPECT_TRUE(local->IsJoinable());
    EXPECT_TRUE(game->IsPresenceJoinableNow());
    // Started without join in progress: not joinable through presence (Pres = F).
    game->StartGame();
    EXPECT_FALSE(game->IsPresenceJoinableNow());
    EXPECT_FALSE(local->IsJoinable());
    game->EndGame();
    EXPECT_TRUE(local->IsJoinable());
    // The game going away gives the show back.
    game->CloseGame();
    ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));
    EXPECT_EQ(Vorn::kPresenceChat, local->GetShow());
    EXPECT_FALSE(local->IsJoinable());
    // A game still running when the library shuts down goes the same way.
    Vorn::GameManagerHostedGame* last = gm->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == last; }));
    last->StartGame();
}

} // namespace

namespace {

// Player 6 or 7 of the refused-mesh test: joins game 20 of a host that requires the full mesh.
// Player 6 lets its link to player 7 go as soon as it is made, so 7 can never reach it; player 7
// then hears that its own join failed. 0, or the step that failed.
int GmiRunMeshPeer(GmiFixture& f, int32_t pid, int reportFd)
{
    gGmiPlayerPid = pid;
    if (!f.GoOnline(0, 895 + pid))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    const uint32_t said[4] = {uint32_t(pid), uint32_t(gm->GetGamePort()), uint32_t(895 + pid), 0u};
    if (::write(reportFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 11;
    Vorn::GameManagerHostedGame* game = gm->JoinGame(7, 20, 0, 0, nullptr);
    if (game == nullptr)
        return 12;
    if (pid == 7) {
        if (!f.IdleUntil([&] { return !f.listener.calls.empty(); }, 60000))
            return 20;
        if (f.listener.calls[0] != "join none -604 0")
            return 21; // the host removed this player before its join completed
        return f.runtime.log.text.find("GM: Opening mesh link to player 6 (connecting).\n") != std::string::npos ? 0
                                                                                                                   : 22;
    }
    if (!f.IdleUntil([&] { return !f.listener.calls.empty(); }, 60000) || f.listener.calls[0] != "join game 0 0")
        return 30;
    bool dropped = false;
    if (!f.IdleUntil(
            [&] {
                if (gm->GetCurrentGame() != game)
                    return false; // the game is gone (and freed): the wait runs out
                Vorn::GameManagerPlayer* other = game->FindPlayer(7);
                if (!dropped && other != nullptr && other->HasLink()) {
                    other->DropLink();
                    dropped = true;
                }
                return dropped && game->FindPlayer(7) == nullptr;
            },
            60000))
        return 31;
    return gm->GetCurrentGame() == game && game->GetPlayerCount() == 2 ? 0 : 32;
}

// Mesh mode 2 with a pair that cannot link: player 7 reports its link to 6 lost, and the host
// removes the newer player (7) with reason 2, announced; player 6 stays.
TEST_F(GmiFixture, InMeshMode2ALostMeshLinkRemovesTheNewerPlayer)
{
    // The links' connect and silence limits at the suite's 10 s: with 4 s, on a machine busy with
    // other tests, the host dropped both joining players before either had linked.
    gGmiNetworkTimeoutMs = 10000;
    const uint16_t hostPort = GmiFreeUdpPort();
    gGmiHostPort = hostPort;
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    ::fflush(nullptr);
    pid_t children[2] = {};
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            ::close(report[0]);
            const int code = GmiRunMeshPeer(*this, 6 + k, report[1]);
            if (code != 0) {
                for (const std::string& c : listener.calls)
                    std::fprintf(stderr, "player %d call: %s\n", 6 + k, c.c_str());
                std::fprintf(stderr, "player %d log: %s\n", 6 + k, runtime.log.text.c_str());
            }
            ::_exit(code);
        }
    }
    ::close(report[1]);
    StartServers(&GmiHostLobbyAnswer);
    const bool online = GoOnline(hostPort, 900);
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    Vorn::GameManagerHostedGame* game = nullptr;
    bool removed = false;
    if (online && gm->GetGamePort() == hostPort) {
        Vorn::HostedGameSetup setup = HostSetup();
        setup.SetReserveHost(true);
        setup.meshMode = 2;
        game = gm->HostGame(setup);
        IdleUntil([&] { return gm->GetHostedGame() == game; });
        uint32_t reports[2][4] = {};
        bool reported[2] = {};
        int asked = 0;
        removed = IdleUntil(
            [&] {
                pollfd pf{report[0], POLLIN, 0};
                uint32_t said[4] = {};
                if (::poll(&pf, 1, 0) > 0 && ::read(report[0], said, sizeof(said)) == ssize_t(sizeof(said)) &&
                    (said[0] == 6 || said[0] == 7)) {
                    std::memcpy(reports[said[0] - 6], said, sizeof(said));
                    reported[said[0] - 6] = true;
                }
                const bool sixIn = game->FindPlayer(6) != nullptr &&
                                   game->FindPlayer(6)->GetJoinState() == Vorn::GameManagerPlayer::kJoined;
                if (asked < 2 && reported[asked] && (asked == 0 || sixIn)) {
                    const uint32_t* r = reports[asked];
                    const std::string port = std::to_string(r[1]);
                    lobby->Send(vornserver::LobbyPush(
                        "EGRQ", "LID=7\nGID=20\nPID=" + std::to_string(r[0]) + "\nUID=" + std::to_string(r[2]) +
                                    "\nNAME=racer\nTICKET=t-" + std::to_string(r[0]) + "\nIP=127.0.0.1\nPORT=" + port +
                                    "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
                    ++asked;
                }
                return asked == 2 &&
                       runtime.log.text.find("GM: Sent leave announcement for player 7.\n") != std::string::npos;
            },
            90000);
    }
    const bool sixStays = game != nullptr && game->FindPlayer(6) != nullptr &&
                          game->FindPlayer(6)->GetJoinState() == Vorn::GameManagerPlayer::kJoined;
    const bool sevenGone = game != nullptr && game->FindPlayer(7) == nullptr;
    if (game != nullptr && gm->GetHostedGame() == game) {
        IdleUntil([] { return false; }, 500);
        game->CloseGame();
    }
    int status[2] = {};
    bool finished[2] = {};
    IdleUntil(
        [&] {
            bool all = true;
            for (int k = 0; k < 2; ++k) {
                if (!finished[k] && ::waitpid(children[k], &status[k], WNOHANG) == children[k])
                    finished[k] = true;
                all &= finished[k];
            }
            return all;
        },
        60000);
    ::close(report[0]);
    for (int k = 0; k < 2; ++k) {
        if (!finished[k]) {
            ::kill(children[k], SIGKILL);
            ::waitpid(children[k], &status[k], 0);
            ADD_FAILURE() << "player " << 6 + k << " did not finish";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0)
            << "player " << 6 + k << " step " << (WIFEXITED(status[k]) ? WEXITSTATUS(status[k]) : -1);
    }
    ASSERT_TRUE(online);
    EXPECT_TRUE(removed) << runtime.log.text;
    EXPECT_TRUE(sixStays);
    EXPECT_TRUE(sevenGone);
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: Connection lost from 6 to 7.\n"));
    EXPECT_EQ(std::string::npos, runtime.log.text.find("GM: Sent join mesh announcement for player 7.\n"));
}

} // namespace

namespace {

TEST_F(GmiFixture, JoinRequestsTakeTheFirstFreeSlotsAndALeavingTalkerIsCompactedAway)
{
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::GameManager* gm = Manager();
    Vorn::HostedGameSetup setup = HostSetup(); // four participants, the host not playing
    setup.meshMode = 1;
    setup.voiceMode = 1;
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == game; }));
    ASSERT_EQ(1, game->GetVoiceMode());
    EXPECT_EQ(4, game->GetSlotCount());
    EXPECT_EQ(4, game->GetTalkerCount()) << "voice applies to participants";
    for (int pid = 6; pid <= 8; ++pid)
        lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=12\nPID=" + std::to_string(pid) + "\nUID=" +
                                                      std::to_string(895 + pid) +
                                                      "\nNAME=racer\nTICKET=t\nIP=127.0.0.1\nPORT=5000\n"));
    ASSERT_TRUE(IdleUntil([&] { return game->GetPlayerCount() == 3; }));
    for (int pid = 6; pid <= 8; ++pid) {
        Vorn::GameManagerPlayer* p = game->FindPlayer(pid);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(pid - 6, p->GetSlot());
        EXPECT_EQ(pid - 6, p->GetTalkerSlot());
        EXPECT_EQ(p, game->GetTalker(pid - 6));
    }
    // Player 7 goes: its slot is free again and player 8 moves up in the talker array.
    lobby->Send(vornserver::LobbyPush("KICK", "LID=7\nGID=12\nPID=7\n"));
    ASSERT_TRUE(IdleUntil([&] { return game->FindPlayer(7) == nullptr; }));
    EXPECT_EQ(nullptr, game->GetSlotPlayer(1));
    EXPECT_EQ(2, game->FindPlayer(8)->GetSlot());
    EXPECT_EQ(1, game->FindPlayer(8)->GetTalkerSlot());
    EXPECT_EQ(game->FindPlayer(8), game->GetTalker(1));
    EXPECT_EQ(nullptr, game->GetTalker(2));
    // The next request takes the free slot 1 and the next free talker slot.
    lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=12\nPID=9\nUID=904\nNAME=racer\nTICKET=t\nIP=127.0.0.1\nPORT=5000\n"));
    ASSERT_TRUE(IdleUntil([&] { return game->FindPlayer(9) != nullptr; }));
    EXPECT_EQ(1, game->FindPlayer(9)->GetSlot());
    EXPECT_EQ(2, game->FindPlayer(9)->GetTalkerSlot());
    game->CloseGame();
    ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));
}

} // namespace
