// The GameManager's initialisation after the lobby login against our loopback lobby: the game port
// is opened (another one when the listen port is taken), the ECHO exchange tells the public address
// of that port, the hosted game's creation carries the public port (else the bound one) and a new
// echo runs with the game's UGID and SECRET. Joining: the entry request and the lobby's answers
// (refused, queued, cancelled), and a granted entry whose host link reaches a host in another
// process and says hello there.
#include <gtest/gtest.h>

#include "GameManagerTestSupport.h"

namespace {

// Listen port 0 names no particular port, so the test can only require that some port was bound.
// The values taken from the echo are read after a wait, because GoOnline may return before the
// lobby's answer is in.
TEST_F(GmiFixture, TheLobbyLoginOpensTheGamePortAndTheEchoTellsItsPublicAddress)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    EXPECT_TRUE(gm->IsInitialized());
    ASSERT_NE(nullptr, gm->LinkHost());
    EXPECT_NE(0, gm->GetGamePort());
    EXPECT_EQ(32, gm->GetIncomingQueueLength()) << "a queue length that is not positive becomes 32";
    EXPECT_EQ(32, gm->GetOutgoingQueueLength());
    ASSERT_TRUE(IdleUntil([&] { return gm->GetPublicAddress() != 0; }));
    // The address is kept as a 32-bit number with the first octet on top: 127 is 7F and the
    // closing 1 is 01, which gives 7F000001. Zero means that no address is known yet, which is why
    // the wait above tests for non-zero.
    EXPECT_EQ(0x7F000001u, gm->GetPublicAddress());
    EXPECT_EQ(gm->GetGamePort(), gm->GetPublicPort()) << "loopback: the lobby sees the bound port";
    EXPECT_FALSE(gm->IsEchoRunning());
    // One echo without a game (repeated as it stands when a loaded machine answers it late).
    const std::vector<std::string> echoes = lobby->EchoRequests();
    // An empty list would let the loop below pass without checking anything, so this has to be an
    // ASSERT. The upper bound beside it allows the first request and four repetitions, five in
    // all.
    ASSERT_GE(echoes.size(), 1u) << "the echo without a game";
    EXPECT_LE(echoes.size(), 5u) << "the request and at most four repetitions";
    for (const std::string& echo : echoes) {
        EXPECT_EQ(echoes[0], echo) << "a repetition is the same request";
        // The search text is one unbroken run, so it pins the order of TID, TYPE and UID as well
        // as the first two values. The user id itself is left open.
        EXPECT_NE(std::string::npos, echo.find("TID=1\nTYPE=1\nUID="));
        EXPECT_EQ(std::string::npos, echo.find("UGID")) << "no game, no UGID";
    }
    EXPECT_EQ(lobby->Port(), lobby->EchoPort()) << "the echo goes to the lobby's own address";
}

// The public and the bound port are made to differ here, so each field of the creation shows which
// of the two it was filled from. The loopback case of the previous test can't tell them apart.
TEST_F(GmiFixture, TheCreationCarriesThePublicPortAndANewEchoCarriesTheGamesKeys)
{
    StartServers();
    // The mapping has to be in place before GoOnline, because the login starts the first echo and
    // its answer is what sets the public address and port.
    lobby->SetEchoMapping("198.51.100.7", 4242);
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    // Hosting waits for the mapped port. Without this wait the creation could go out while the
    // echo is still open, and it would then carry the bound port, as in the next test.
    ASSERT_TRUE(IdleUntil([&] { return gm->GetPublicPort() == 4242; }));
    // The mapped octets 198, 51, 100 and 7 are C6, 33, 64 and 07 in hexadecimal, so the first
    // octet ends up in the highest byte.
    EXPECT_EQ(0xC6336407u, gm->GetPublicAddress());
    // This guards the PORT check below: if the bound port happened to be 4242 too, that field
    // would prove nothing about where its value came from.
    EXPECT_NE(4242, gm->GetGamePort());

    gm->HostGame(HostSetup());
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"hosted game 0"}), listener.calls);
    const std::vector<Frame> create = Creations();
    ASSERT_EQ(1u, create.size());
    EXPECT_EQ("4242", create[0].Field("PORT"));
    if (create[0].HasField("INT-PORT")) {
        EXPECT_EQ(std::to_string(gm->GetGamePort()), create[0].Field("INT-PORT")) << "the bound port inside";
    }
    // The game's echo is the one that carries its keys (a slow first echo may have been retried).
    auto gameEcho = [&]() -> std::string {
        // Requests without a UGID are skipped, so the number of retries of the first echo doesn't
        // matter. An empty string means that the game's echo has not been seen yet, which lets the
        // wait below poll this lambda.
        for (const std::string& r : lobby->EchoRequests())
            if (r.find("UGID=") != std::string::npos)
                return r;
        return {};
    };
    // Both halves are needed: the request is recorded at the lobby before its answer is back at
    // the manager, so seeing the request alone does not mean that the exchange has ended.
    ASSERT_TRUE(IdleUntil([&] { return !gameEcho().empty() && !gm->IsEchoRunning(); }));
    const std::string second = gameEcho();
    EXPECT_NE(std::string::npos, second.find("TYPE=1\n"));
    EXPECT_NE(std::string::npos, second.find("UGID=ug-12\nSECRET=s3cr3t\n"));
}

// Silence is switched on before the login, so no echo is ever answered. The manager must then give
// up by itself and fall back to the bound port for the creation.
TEST_F(GmiFixture, WithoutAnAnswerTheCreationCarriesTheBoundPort)
{
    StartServers();
    lobby->SetEchoSilent(true);
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    // The echo is still open straight after the login, since nothing answers it. The following
    // wait ends when the manager stops repeating, not when an answer arrives.
    ASSERT_TRUE(gm->IsEchoRunning());
    ASSERT_TRUE(IdleUntil([&] { return !gm->IsEchoRunning(); }));
    // The lobby's own thread takes the datagrams in: a busy machine may hold it back past the
    // echo's last wait.
    IdleUntil([&] { return lobby->EchoRequests().size() >= 5u; });
    EXPECT_EQ(5u, lobby->EchoRequests().size()) << "the request and four repetitions";
    // Address 0 together with a public port equal to the bound one is the state after a failed
    // echo. Code that reads GetPublicPort therefore gets a usable number even when nothing was
    // learnt about the outside.
    EXPECT_EQ(0u, gm->GetPublicAddress());
    EXPECT_EQ(gm->GetGamePort(), gm->GetPublicPort());
    gm->HostGame(HostSetup());
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    const std::vector<Frame> create = Creations();
    ASSERT_EQ(1u, create.size());
    EXPECT_EQ(std::to_string(gm->GetGamePort()), create[0].Field("PORT"));
}

TEST_F(GmiFixture, ATakenListenPortGivesAnotherPort)
{
    // The port must be occupied before GoOnline tries to open it, and this object stays in scope
    // to the end of the test.
    GmiHeldPort held;
    // With a zero here GoOnline would be asked for no particular port and the test would pass
    // without ever meeting a taken one.
    ASSERT_NE(0, held.port);
    ASSERT_TRUE(GoOnline(held.port));
    Vorn::GameManager* gm = Manager();
    EXPECT_NE(0, gm->GetGamePort());
    EXPECT_NE(int32_t(held.port), gm->GetGamePort());
    ASSERT_TRUE(IdleUntil([&] { return gm->GetPublicAddress() != 0; }));
    EXPECT_EQ(gm->GetGamePort(), gm->GetPublicPort());
}

// Two games that the lobby refuses at different moments are joined one after the other, and each
// refusal must leave the manager free for the next join. The requests are compared afterwards in
// one go.
TEST_F(GmiFixture, AnEntryRequestCarriesThePortsAndTheLobbysRefusalsEndTheJoin)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    ASSERT_TRUE(IdleUntil([&] { return gm->GetPublicAddress() != 0; }));
    // Each row pairs a game id with the one listener call it must cause. The two ids get different
    // codes because the refusal comes by a different path, as the notes on the rows say.
    struct {
        int32_t gid;
        const char* expected;
    } const cases[] = {
        {13, "join none -601 0"}, // granted no ticket: the push's code
        {14, "join none -603 0"}, // 'ngam' on the entry request
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gid);
        listener.calls.clear();
        Vorn::GameManagerHostedGame* game = gm->JoinGame(7, c.gid, 0, 1, nullptr);
        ASSERT_NE(nullptr, game);
        // State 1 and IsJoining are read before any idling, so they describe the join as JoinGame
        // leaves it, with no answer from the lobby handled yet.
        EXPECT_EQ(1, game->GetState());
        EXPECT_TRUE(gm->IsJoining());
        ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
        EXPECT_EQ((std::vector<std::string>{c.expected}), listener.calls);
        // A refused join drops its game as well, so the pointer from JoinGame is not read again
        // after the wait. The count of 0 is also what allows the next row to join.
        EXPECT_EQ(0, gm->GetGameCount());
        EXPECT_FALSE(gm->IsJoining());
    }
    const std::vector<Frame> entries = Entries();
    // Two requests for two rows: a refusal is final and is not followed by a second attempt. The
    // first one is then used to check the fields.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("13", entries[0].Field("GID"));
    // PORT carries the port the echo told and R-INT-PORT the bound one. On loopback they are
    // equal, so this shows that both fields are filled and not which source each has.
    EXPECT_EQ(std::to_string(gm->GetPublicPort()), entries[0].Field("PORT"));
    EXPECT_EQ(std::to_string(gm->GetGamePort()), entries[0].Field("R-INT-PORT"));
    EXPECT_EQ("O", entries[0].Field("PTYPE"));

    // The lobby has no "any game" form: that game fails without a request.
    listener.calls.clear();
    // The call still hands back a game, and the failure arrives through the listener like a
    // refusal from the lobby. The entry count stays at 2, which shows that nothing was sent for
    // it.
    ASSERT_NE(nullptr, gm->JoinAnyGame(0, 0, nullptr));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"join none -112 0"}), listener.calls);
    EXPECT_EQ(2u, Entries().size());
}

TEST_F(GmiFixture, OnlyAGameStillJoiningIsCancelledAndASecondJoinSendsNothing)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    // The same two arguments are accepted as 0 and 1 in the test above and as 0 and 0 below; it is
    // the pair 1 and 1 that is turned down. The refusal is immediate: null, no game and no
    // listener call.
    EXPECT_EQ(nullptr, gm->JoinGame(7, 16, 1, 1, nullptr)) << "an observer never joins a playgroup";
    EXPECT_EQ(0, gm->GetGameCount());

    Vorn::GameManagerHostedGame* queued = gm->JoinGame(7, 15, 0, 0, nullptr);
    ASSERT_NE(nullptr, queued);
    // The game moves to state 3 when the lobby queues the request, and only then do the position
    // and length mean anything. Here the player is at place 2 of 5.
    ASSERT_TRUE(IdleUntil([&] { return queued->GetState() == 3; }));
    EXPECT_EQ(2, queued->GetQueuePosition());
    EXPECT_EQ(5, queued->GetQueueLength());
    EXPECT_TRUE(gm->IsJoining()) << "queued before its lobby record";
    // The manager holds one current game at a time, and a queued one already counts. A second join
    // gives null without disturbing the first, which CancelJoin still returns just below.
    EXPECT_EQ(nullptr, gm->JoinGameOfUid(44, 0, 0, nullptr)) << "a current game exists";
    // Cancelling returns the game at once but leaves the listener call for later, so a caller is
    // not called back from inside its own CancelJoin.
    EXPECT_EQ(queued, gm->CancelJoin());
    EXPECT_TRUE(listener.calls.empty()) << "reported at the next idle";
    // A single Idle is used here and not IdleUntil, because the point is that the very next one
    // delivers the report.
    Vorn::Idle();
    EXPECT_EQ((std::vector<std::string>{"join none -606 0"}), listener.calls);
    EXPECT_EQ(0, gm->GetGameCount());

    listener.calls.clear();
    Vorn::GameManagerHostedGame* waiting = gm->JoinGame(7, 16, 0, 0, nullptr);
    ASSERT_NE(nullptr, waiting);
    // State 2 is the other waiting state: the request has been sent and the game has its id, but
    // it is not in the queue. Both states can be cancelled and give the same -606.
    ASSERT_TRUE(IdleUntil([&] { return waiting->GetState() == 2; }));
    EXPECT_EQ(16, waiting->GetGameId());
    EXPECT_EQ(nullptr, gm->JoinGameOfUser("someone", 0, 0, nullptr));
    // The two entries belong to games 15 and 16. The observer join, the join by user id and the
    // join by name must not have added any.
    EXPECT_EQ(2u, Entries().size()) << "the refused joins sent nothing";
    gm->CancelJoin();
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"join none -606 0"}), listener.calls);

    // A hosted game that is active is not cancelled.
    listener.calls.clear();
    Vorn::GameManagerHostedGame* hosted = gm->HostGame(HostSetup());
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_FALSE(gm->IsJoining());
    // CancelJoin returns the current game even when it does nothing to it, so a non-null result is
    // no proof that something was cancelled. GetHostedGame after one more Idle is the real check.
    EXPECT_EQ(hosted, gm->CancelJoin());
    Vorn::Idle();
    EXPECT_EQ(hosted, gm->GetHostedGame());
}


// The host's side in its own process: listens for player 5 of game (7, 12) and waits for its
// hello. 0 when the hello carried version 20 and the ticket "t-5", else the step that failed.
int GmiRunHost(uint16_t hostPort, int commandFd)
{
    // The three words from the player's process are its game port, then the low and the high half
    // of its user id. User 900, for example, would be sent as port, 900, 0. The reader and the
    // writer must keep the same twelve-byte layout.
    uint32_t said[3] = {};
    pollfd pf{commandFd, POLLIN, 0};
    // The wait is bounded, so a player that never writes ends in step 10 and not in a hang. If the
    // writer closes the pipe without sending, read returns 0 and the size check gives the same
    // step.
    if (::poll(&pf, 1, 20000) <= 0 || ::read(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 10;
    const uint16_t playerPort = uint16_t(said[0]);
    // Both halves are widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. The sum is built unsigned and made signed at the very end.
    const int64_t playerUid = int64_t(uint64_t(said[1]) | uint64_t(said[2]) << 32);
    Vorn::GmLinkHost::Settings settings;
    settings.localUserId = 900;
    Vorn::GmLinkHost host(settings);
    // Opening on some other port counts as a failure too: the player has been told hostPort and
    // would send its packets there.
    if (!host.Open(hostPort) || host.GetPort() != hostPort)
        return 11;
    char name[Vorn::kGmConnIdRoom];
    // The link's name is made from lobby 7, game 12 and player 5, the same numbers the player's
    // side gets for this join. A change to one of them has to be made on both sides.
    Vorn::GmMakeConnId(7, 12, 5, name);
    Vorn::GmPeerLink* link = host.CreatePeerLink(name, 6001, 6001, 0, nullptr, "jk", false);
    // The callback is a plain function, so it gets this object back through the user pointer. The
    // first packet with content is kept and later ones are ignored; the lock covers both fields
    // against the loop that reads them.
    struct Seen {
        std::mutex lock;
        std::vector<uint8_t> hello;
        bool system = false;
        static void Got(void* u, const Vorn::GmReceived& p)
        {
            auto* self = static_cast<Seen*>(u);
            std::lock_guard<std::mutex> g(self->lock);
            if (self->hello.empty()) {
                self->hello.assign(p.data, p.data + p.length);
                self->system = p.isSystem;
            }
        }
    } seen;
    Vorn::GmPeerLink::Callbacks c;
    c.received = &Seen::Got;
    c.user = &seen;
    // The callbacks are set before Connect, so the first packet already finds its receiver. A
    // hello that came in earlier would be lost to this check.
    link->SetCallbacks(c);
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("127.0.0.1", playerPort, "127.0.0.1", playerPort);
    // Both addresses of the pair are the same loopback one, so there is nothing to find out: the
    // external one is made current by hand and the link can start with it.
    pair->SetCurrentAddress(pair->External());
    link->Connect(true, pair, playerUid);
    Vorn::PeerAddress::Destroy(pair);
    // The value 20 means "nothing yet" inside the loop and "timed out" once it is over. The loop
    // goes on while it stands, and a hello replaces it with 0 or 30.
    int result = 20;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && result == 20) {
        host.Update();
        link->Update(Vorn::GetTimer()->Now());
        {
            std::lock_guard<std::mutex> g(seen.lock);
            if (!seen.hello.empty()) {
                // The expected hello is written with the same message writer the library uses and
                // compared byte for byte. An additional byte, another version or another ticket
                // all end in 30, and so does a hello that was not marked as a system packet.
                Vorn::GmMessage expected(Vorn::GmMsgHello);
                Vorn::GmWriteHello(expected, "t-5");
                result = seen.system && seen.hello == std::vector<uint8_t>(expected.Bytes(),
                                                                          expected.Bytes() + expected.Length())
                             ? 0
                             : 30;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The last acknowledgements go out before the host goes away.
    for (int k = 0; k < 100; ++k) {
        host.Update();
        link->Update(Vorn::GetTimer()->Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The link is closed and deleted while the host object and the callback's target are still
    // alive; both are locals that go away at the return.
    link->Close();
    Vorn::VornDelete(link);
    return result;
}

TEST_F(GmiFixture, AGrantedEntryConnectsToTheHostProcessAndSaysHelloThere)
{
    // The port is picked before the fork, so both processes know it without another message: the
    // child opens it and the parent's lobby sends the player there.
    const uint16_t hostPort = GmiFreeUdpPort();
    int command[2];
    ASSERT_EQ(0, ::pipe(command));
    ::fflush(nullptr);
    // Forked before any thread starts, so the host begins from a clean copy.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, or it would go on with the remaining
    // tests as a second copy. It therefore leaves through _exit, and its step number is the exit
    // status the parent reads.
    if (child == 0) {
        ::close(command[1]);
        // The code 70 stays if the socket start fails, which keeps that case apart from the step
        // numbers of GmiRunHost.
        int code = 70;
        if (NetSocketStartup(0) == 0) {
            code = GmiRunHost(hostPort, command[0]);
            if (code != 0)
                std::fprintf(stderr, "host log: %s\n", runtime.log.text.c_str());
            NetSocketShutdown(0);
        }
        ::_exit(code);
    }
    ::close(command[0]);
    // Set after the fork, so this changes the parent's copy alone; the child got the port as an
    // argument.
    gGmiHostPort = hostPort;
    // From here until the child has been collected the results are kept in flags. An ASSERT would
    // return from the test at once and leave the other process running.
    const bool online = GoOnline(0);
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    const int64_t uid = 0; // the stand-in login leaves the local user id unset
    // Even a failed login writes its three words, with port 0, so the host process gets past its
    // read and is not left waiting for them.
    const uint32_t said[3] = {gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u, uint32_t(uint64_t(uid)),
                              uint32_t(uint64_t(uid) >> 32)};
    const bool told = ::write(command[1], said, sizeof(said)) == ssize_t(sizeof(said));
    ::close(command[1]);
    int status = 0;
    pid_t done = 0;
    bool joined = false;
    // What the game held when its hello went out (the game is dropped once the host has gone).
    struct {
        // The values are copied while the game is alive, because the checks run after the host
        // process has ended and by then the game may be gone.
        bool seen = false;
        int32_t state = 0, pid = 0;
        int64_t hostUid = 0;
        std::string ticket, key;
    } atHello;
    if (online && told) {
        joined = gm->JoinGame(7, 12, 0, 0, nullptr) != nullptr;
        // The predicate does two jobs at each round: it takes the snapshot and looks after the
        // child. The player has to keep idling all this time, since the host can't finish before
        // the hello has crossed the link.
        IdleUntil(
            [&] {
                Vorn::GameManagerHostedGame* g = gm->GetGame(0);
                if (!atHello.seen && g != nullptr && g->HelloSent()) {
                    atHello.seen = true;
                    atHello.state = g->GetState();
                    atHello.pid = g->GetLocalPlayerId();
                    atHello.hostUid = g->GetHostUserId();
                    atHello.ticket = g->GetTicket();
                    atHello.key = g->GetEncryptionKey();
                }
                // waitpid is not called again after it has returned the child: a second call would
                // fail with -1 and overwrite both the meaning of done and the wait for the
                // snapshot.
                if (done == 0)
                    done = ::waitpid(child, &status, WNOHANG);
                return done != 0 && atHello.seen;
            },
            60000);
    }
    // A host that hangs is killed and collected first, and the player's calls and log are printed,
    // since the child can no longer tell its side. FAIL then leaves the test.
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        for (const std::string& c : listener.calls)
            std::fprintf(stderr, "player call: %s\n", c.c_str());
        std::fprintf(stderr, "player log: %s\n", runtime.log.text.c_str());
        FAIL() << "the host process did not finish";
    }
    ASSERT_TRUE(online);
    ASSERT_TRUE(joined);
    // The exit status means something only for a process that ended by itself, so this has to come
    // before WEXITSTATUS. A child stopped by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the host's step";
    ASSERT_TRUE(atHello.seen);
    // These values have counterparts in GmiRunHost: user 900 is in its settings, player 5 in the
    // link's name, "jk" in CreatePeerLink and "t-5" in the expected hello. Changing one side alone
    // breaks the test.
    EXPECT_EQ(4, atHello.state);
    EXPECT_EQ(5, atHello.pid);
    EXPECT_EQ(900, atHello.hostUid);
    EXPECT_EQ("t-5", atHello.ticket);
    EXPECT_EQ("jk", atHello.key);
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: Sent hello to host.\n"));
    // The host is gone: the join ends as a player that lost its host (once the link gives up).
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }, 60000));
    EXPECT_EQ((std::vector<std::string>{"join none -604 0"}), listener.calls);
    EXPECT_FALSE(gm->IsJoining());
}

// Two sources of a reservation are compared: one the title asks for by Reserve, and one the lobby
// pushes for a group. The second also carries a new game size, which must be held to the title's
// limit.
TEST_F(GmiFixture, ReservationsAreHeldAndAGroupReservationResizesTheGame)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    Vorn::GameManagerHostedGame* game = gm->HostGame(HostSetup());
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    listener.calls.clear();
    const int64_t ids[2] = {11, 12};
    // Reserve and ReleaseAllReservations return as soon as the request is accepted; the outcome
    // comes through the listener. Waiting for the first report before the release keeps the two
    // reports in a fixed order.
    ASSERT_TRUE(game->Reserve(ids, 2, 30));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    ASSERT_TRUE(game->ReleaseAllReservations());
    // The list was not cleared after the first report, so two entries mean that the release has
    // been answered as well.
    ASSERT_TRUE(IdleUntil([&] { return listener.calls.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"reserve 0", "release -601"}), listener.calls);

    listener.calls.clear();
    // One push sets off several things: the ids 21 and 22 are held, the tag grp-1 is stored, the
    // size 3 becomes the capacity and the mode is passed on. All of them show in the single
    // listener text below.
    lobby->Send(vornserver::LobbyPush(
        "GRST", "LID=7\nGID=12\nRESERVE-IDS=21,22\nRT=grp-1\nB-maxGameSize=3\nB-U-mode=team\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"reservation 2 21 22 rt grp-1 size 3 mode team"}), listener.calls);
    EXPECT_EQ(3, game->GetCapacity(0));
    EXPECT_EQ(0, game->GetCapacity(1));
    EXPECT_STREQ("grp-1", game->GetResetTag());
    std::vector<Frame> holds;
    for (const Frame& f : lobby->Received())
        if (f.kind == vornserver::Kind("RESV"))
            holds.push_back(f);
    // Three requests: the hold from Reserve, the release, and a hold that the game sent by itself
    // for the pushed ids. That last one gets 60 from the parameters, where the first carries the
    // 30 passed to Reserve.
    ASSERT_EQ(3u, holds.size());
    EXPECT_EQ("11;12", holds[0].Field("UIDS"));
    EXPECT_EQ("30", holds[0].Field("TIMO"));
    EXPECT_EQ("HLD", holds[0].Field("ACTION"));
    EXPECT_EQ("RAL", holds[1].Field("ACTION"));
    // The push lists the ids with a comma, the request with a semicolon. The game splits and joins
    // them again and does not pass the text through.
    EXPECT_EQ("21;22", holds[2].Field("UIDS"));
    EXPECT_EQ("60", holds[2].Field("TIMO")) << "the reservation time-out of the parameters";
    EXPECT_EQ(3, game->GetSlotCount());

    // A group size beyond the title's player limit leaves the capacity as it was.
    listener.calls.clear();
    // Two thousand million still fits in a signed 32-bit number, whose largest value is
    // 2147483647. So the size is read correctly and it is the player limit that turns it down; the
    // reservation itself is still reported.
    lobby->Send(vornserver::LobbyPush("GRST", "LID=7\nGID=12\nRESERVE-IDS=23\nRT=grp-2\nB-maxGameSize=2000000000\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ(3, game->GetCapacity(0));
    EXPECT_EQ(3, game->GetSlotCount());
}

TEST_F(GmiFixture, AKickForTheLocalPlayerEndsItsGameAndAHostTransferFailsAJoin)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    // The host plays in its game: the lobby grants it player id 5.
    Vorn::HostedGameSetup setup = HostSetup();
    // With a place reserved for the host the game has a local player, and only then can a kick
    // name this process. The setup is otherwise the common one.
    setup.SetReserveHost(true);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    ASSERT_EQ(5, game->GetLocalPlayerId());
    listener.calls.clear();
    // The kick for player 9 goes first on purpose. Pushes are handled in order, so when the kick
    // for player 5 has been reported the other one has been handled too, and the exact list shows
    // that it left no trace.
    lobby->Send(vornserver::LobbyPush("KICK", "LID=7\nGID=12\nPID=9\n"));
    lobby->Send(vornserver::LobbyPush("KICK", "LID=7\nGID=12\nPID=5\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"kicked 0"}), listener.calls) << "another player's kick changes nothing here";
    EXPECT_EQ(0, gm->GetGameCount());

    listener.calls.clear();
    Vorn::GameManagerHostedGame* joining = gm->JoinGame(7, 16, 0, 0, nullptr);
    ASSERT_NE(nullptr, joining);
    // The push must find a join that is under way and already knows its game id, so the test waits
    // for state 2 before sending it.
    ASSERT_TRUE(IdleUntil([&] { return joining->GetState() == 2; }));
    lobby->Send(vornserver::LobbyPush("HTSN", "LID=7\nGID=16\nHPID=2\n"));
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    // Both numbers differ from the other failed joins: -605 is the code of a host transfer, and
    // the last value is 3 where the refusals and cancels above have 0.
    EXPECT_EQ((std::vector<std::string>{"join none -605 3"}), listener.calls);
}

TEST_F(GmiFixture, AfterOnlyAPlayersAttributeChangedTheUpdateSendsOneUplaBetweenItsBrackets)
{
    ASSERT_TRUE(GoOnline(0));
    Vorn::GameManager* gm = Manager();
    Vorn::HostedGameSetup setup = HostSetup();
    setup.SetReserveHost(true);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    ASSERT_TRUE(IdleUntil([&] { return !listener.calls.empty(); }));
    Vorn::GameManagerPlayer* self = game->GetLocalPlayer();
    ASSERT_NE(nullptr, self);
    // Hosting with a reserved place makes one player record that is local and host at once. The
    // update below reports on this record, so its identity is settled first.
    EXPECT_EQ(self, game->GetHostPlayer());
    EXPECT_TRUE(self->IsHost());
    EXPECT_TRUE(self->IsLocal());
    EXPECT_EQ(5, self->GetPid());
    EXPECT_EQ(Vorn::GameManagerPlayer::kJoined, self->GetJoinState());
    EXPECT_EQ(1, game->GetJoinedCount(0));
    EXPECT_EQ(self, game->FindPlayer(5));
    // The count so far is the base for the indexes below, so the frames of the login and the
    // creation don't have to be known here.
    const size_t before = lobby->Received().size();

    // Nothing has changed since the creation, so this update must stay silent. It isn't checked on
    // the spot: a frame from it would show up in the exact order compared below.
    game->UpdateLobbyGame();
    ASSERT_NE(nullptr, self->GetAttributes());
    self->GetAttributes()->SetString("car", "coupe");
    game->UpdateLobbyGame();
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 3; }));
    // One more round after the three expected frames gives a surplus one the chance to arrive
    // before the list is compared.
    Vorn::Idle();
    std::vector<Frame> sent = lobby->Received();
    sent.erase(sent.begin(), sent.begin() + std::ptrdiff_t(before));
    std::vector<std::string> order;
    for (const Frame& f : sent) {
        // A frame's kind holds four characters in one number with the first in the top byte, so
        // shifting by 24, 16, 8 and 0 gives the name back. The START value is added because the
        // opening and the closing bracket have the same name.
        const char name[5] = {char(f.kind >> 24), char(f.kind >> 16), char(f.kind >> 8), char(f.kind), 0};
        order.push_back(std::string(name) + (f.HasField("START") ? " " + f.Field("START") : ""));
    }
    EXPECT_EQ((std::vector<std::string>{"UBRA 1", "UPLA", "UBRA 0"}), order) << "nothing for an unchanged game";
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("5", sent[1].Field("PID"));
    EXPECT_EQ("coupe", sent[1].Field("P-car"));
    // HMO goes along with its current value 0 although only the attribute was set, whereas an
    // attribute that has not changed is left out, as the second round shows.
    EXPECT_EQ("0", sent[1].Field("HMO"));

    // Sent: the next update has nothing to say; an HMO change alone is news again.
    game->UpdateLobbyGame();
    // The quiet update before this line and the one after it are told apart by the total: three
    // frames for the attribute and three for HMO make six, so the quiet one added none.
    self->SetHmo(2);
    game->UpdateLobbyGame();
    ASSERT_TRUE(IdleUntil([&] { return lobby->Received().size() >= before + 6; }));
    Vorn::Idle();
    sent = lobby->Received();
    ASSERT_EQ(before + 6, sent.size());
    // The second group starts at before + 3 with its opening bracket, so the player's frame is at
    // before + 4 and the closing bracket at before + 5.
    EXPECT_EQ("2", sent[before + 4].Field("HMO"));
    EXPECT_FALSE(sent[before + 4].HasField("P-car"));
}


// The host of the star test in its own process: hosts game 20 (and plays in it), is told by its
// lobby of player 6 (the other process, whose game port and user id come through the pipe), and
// waits until that player has joined and left again. 0, or the step that failed.
// The host's own data for each joining player: its player id times 100 and a greeting.
struct GmiWelcome : Vorn::GmJoinDataProvider {
    // The number depends on the player, so data meant for another one would be noticed: player 6
    // gets 600, player 7 gets 700, each followed by the same greeting.
    void AppendJoinData(int32_t pid, Vorn::GmStreamWriter& writer) override
    {
        writer.WriteInt32(pid * 100);
        writer.WriteString("welcome");
    }
};

// The expected bytes come from the same provider the host uses, so the tests don't fix the
// stream's layout. The string is built with an explicit size because the bytes of a small number
// include zeros.
std::string GmiWelcomeBytes(int32_t pid)
{
    Vorn::GmStreamBuffer buffer(64);
    Vorn::GmStreamWriter writer(buffer);
    GmiWelcome().AppendJoinData(pid, writer);
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

int GmiRunStarHost(GmiFixture& f, uint16_t hostPort, int commandFd)
{
    // The setup below stores a pointer to this object, so it is declared first and lives until the
    // function returns, longer than the game needs it.
    GmiWelcome welcome;
    std::fprintf(stderr, "host: started\n");
    // These servers live in the host's own process. Its lobby is not the one the player talks to,
    // so each side has to be told about the other by the test itself.
    f.StartServers(&GmiHostLobbyAnswer);
    if (!f.GoOnline(hostPort, 900))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    // The manager takes another port when the wanted one is occupied, so a successful login isn't
    // enough: the player will look for the host on hostPort and nowhere else.
    if (gm->GetGamePort() != hostPort)
        return 11;
    Vorn::HostedGameSetup setup = GmiFixture::HostSetup();
    setup.SetReserveHost(true);
    setup.joinDataProvider = &welcome;
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (!f.IdleUntil([&] { return gm->GetHostedGame() == game; }))
        return 12;
    if (game->GetJoinDataProvider() != &welcome)
        return 14;
    uint32_t said[3] = {};
    // The pipe is polled with no waiting time inside the idle loop. A blocking read here would
    // stop the host's own lobby traffic until the player has started.
    if (!f.IdleUntil(
            [&] {
                pollfd pf{commandFd, POLLIN, 0};
                return ::poll(&pf, 1, 0) > 0;
            },
            20000) ||
        ::read(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 13;
    std::fprintf(stderr, "host: hosting, told of the player\n");
    const std::string port = std::to_string(said[0]);
    const int64_t uid = int64_t(uint64_t(said[1]) | uint64_t(said[2]) << 32);
    // This push plays the part of the lobby announcing the player. The outer and inner address are
    // the same, since both processes are on this machine, and the port is the one that came
    // through the pipe.
    f.lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=6\nUID=" + std::to_string(uid) +
                                                    "\nNAME=racer\nTICKET=t-6\nIP=127.0.0.1\nPORT=" + port +
                                                    "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
    // The whole list is searched, because it is not cleared during the run and other calls can
    // come before or after the one that is looked for.
    const auto saw = [&](const std::string& call) {
        for (const std::string& c : f.listener.calls)
            if (c == call)
                return true;
        return false;
    };
    if (!f.IdleUntil([&] { return saw("player joined 6"); }, 40000))
        return 20;
    // Two joined players are the host's own record and player 6. The state is checked as well,
    // since a record exists before its player has finished joining.
    if (game->GetJoinedCount(0) != 2 || game->FindPlayer(6) == nullptr ||
        game->FindPlayer(6)->GetJoinState() != Vorn::GameManagerPlayer::kJoined)
        return 21;
    std::fprintf(stderr, "host: player joined\n");
    if (!f.IdleUntil([&] { return saw("player left 6 0"); }, 30000))
        return 30;
    // After the leave the record itself must be gone too, not merely out of the joined count, so
    // both numbers are compared.
    if (game->GetJoinedCount(0) != 1 || game->GetPlayerCount() != 1)
        return 31;
    // The lobby has to have seen two frames for player 6: EGRS, the host's answer to the entry
    // request, and PENT once the player was in. Neither a missing frame nor one for another player
    // is accepted.
    bool confirmed = false, answered = false;
    for (const Frame& r : f.lobby->Received()) {
        answered |= r.kind == vornserver::Kind("EGRS") && r.Field("PID") == "6";
        confirmed |= r.kind == vornserver::Kind("PENT") && r.Field("PID") == "6";
    }
    return answered && confirmed ? 0 : 40;
}

TEST_F(GmiFixture, AStarGameOfTwoProcessesIsJoinedThroughTheHostAndLeftAgain)
{
    const uint16_t hostPort = GmiFreeUdpPort();
    int command[2];
    ASSERT_EQ(0, ::pipe(command));
    ::fflush(nullptr);
    // Forked before any thread starts, so the host begins from a clean copy.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(command[1]);
        // The child works on its own copy of the fixture, so its servers, log and listener are
        // separate from the parent's. That is why it prints its calls and log itself before it
        // leaves.
        const int code = GmiRunStarHost(*this, hostPort, command[0]);
        if (code != 0) {
            for (const std::string& c : listener.calls)
                std::fprintf(stderr, "host call: %s\n", c.c_str());
            std::fprintf(stderr, "host log: %s\n", runtime.log.text.c_str());
        }
        ::_exit(code);
    }
    ::close(command[0]);
    gGmiHostPort = hostPort;
    gGmiWithAssociations = true; // the player keeps a recent-players list
    const bool online = GoOnline(0, 901);
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    EXPECT_EQ(901, gm != nullptr ? gm->LocalUserId() : 0);
    // The user id 901 fits in the low word, so the high one is 0. The host puts the two together
    // again and names this user in its entry request.
    const uint32_t said[3] = {gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u, 901u, 0u};
    const bool told = ::write(command[1], said, sizeof(said)) == ssize_t(sizeof(said));
    ::close(command[1]);
    Vorn::GameManagerHostedGame* game = nullptr;
    bool joined = false;
    int players = 0, joinedCount = 0;
    int64_t hostUid = 0;
    if (online && told) {
        game = gm->JoinGame(7, 20, 0, 0, nullptr);
        // Any first listener call ends this wait, also one that reports a failed join. The
        // comparison with the current game below keeps a dropped game from being read, and the
        // text of the call is checked at the end.
        joined = IdleUntil([&] { return !listener.calls.empty(); }, 60000);
        if (joined && gm->GetCurrentGame() == game) {
            // The counts are taken before Leave, because the game pointer is not to be used once
            // the game has been left.
            players = game->GetPlayerCount();
            joinedCount = game->GetJoinedCount(0);
            hostUid = game->GetHostPlayer() != nullptr ? game->GetHostPlayer()->GetUserId() : 0;
            EXPECT_EQ(Vorn::GameManagerHostedGame::kActive, game->GetState());
            EXPECT_NE(nullptr, game->GetLocalPlayer());
            if (game->GetLocalPlayer() != nullptr) {
                EXPECT_EQ(6, game->GetLocalPlayer()->GetPid());
            }
            // The host is waiting for exactly this: without the leave it would end in step 30 and
            // the test would fail by its exit status.
            game->Leave();
        }
    }
    int status = 0;
    pid_t done = 0;
    // Idling goes on while the child finishes, so that the leave can still reach it. The predicate
    // stops at the first non-zero result, so waitpid is not repeated after the child has been
    // collected.
    IdleUntil(
        [&] {
            done = ::waitpid(child, &status, WNOHANG);
            return done != 0;
        },
        90000);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        for (const std::string& c : listener.calls)
            std::fprintf(stderr, "player call: %s\n", c.c_str());
        std::fprintf(stderr, "player log: %s\n", runtime.log.text.c_str());
        FAIL() << "the host process did not finish";
    }
    ASSERT_TRUE(online);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the host's step";
    ASSERT_FALSE(listener.calls.empty());
    // The join must be the very first call and "left" the last one. Calls between them are
    // allowed, so the test doesn't depend on what else is reported.
    EXPECT_EQ("join game 0 0", listener.calls[0]);
    EXPECT_EQ(GmiWelcomeBytes(6), listener.joinData) << "the host's join data follows the player id";
    EXPECT_EQ(2, players) << "the host's record and the local player";
    EXPECT_EQ(2, joinedCount);
    EXPECT_EQ(900, hostUid);
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: Sent roster ack to host.\n"));
    EXPECT_EQ("left", listener.calls.back());
    // The host (user 900) went into the player's recent-players list; the player itself never.
    std::vector<std::string> recent;
    for (const Frame& f : account->Received())
        if (f.Field("TXN") == "AddAssociations")
            recent.push_back(f.Field("type") + " " + f.Field("addRequests.0.member.id"));
    // The list is compared as a whole, so a second entry, such as one for the player's own id 901,
    // would fail the test as well as a missing one.
    EXPECT_EQ(std::vector<std::string>{"TessarRecentPlayers 900"}, recent);
    if (HasFailure())
        std::fprintf(stderr, "player log: %s\n", runtime.log.text.c_str());
}

// One player process of the four-process star test: joins game 20 as player `pid` (user 895 + pid),
// tells the host its game port, waits until its game holds all four players joined and says so
// (a report whose last word is 1). 0, or the step that failed.
int GmiRunStarPlayer(GmiFixture& f, int32_t pid, int reportFd)
{
    // Each player process sets its own copy after the fork, before it goes online. The players 6,
    // 7 and 8 use the user ids 901, 902 and 903, which are 895 plus the player id.
    gGmiPlayerPid = pid;
    if (!f.GoOnline(0, 895 + pid))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    // Four words: player id, game port, user id and a mark. Player 7 sends 7, its port, 902 and 0.
    // The three players share one pipe, and a write this small goes in as a whole, so reports
    // can't mix.
    const uint32_t said[4] = {uint32_t(pid), uint32_t(gm->GetGamePort()), uint32_t(895 + pid), 0u};
    if (::write(reportFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 11;
    Vorn::GameManagerHostedGame* game = gm->JoinGame(7, 20, 0, 0, nullptr);
    if (game == nullptr)
        return 12;
    if (!f.IdleUntil([&] { return !f.listener.calls.empty(); }, 60000) || f.listener.calls[0] != "join game 0 0")
        return 20;
    if (f.listener.joinData != GmiWelcomeBytes(pid))
        return 21;
    // The current game is compared first, since the pointer may be used only while the manager
    // still holds it. All four records must have reached the joined state; a record alone is not
    // enough.
    const auto allJoined = [&] {
        if (gm->GetCurrentGame() != game || game->GetPlayerCount() != 4)
            return false;
        for (int k = 0; k < 4; ++k)
            if (game->GetPlayer(k)->GetJoinState() != Vorn::GameManagerPlayer::kJoined)
                return false;
        return true;
    };
    if (!f.IdleUntil(allJoined, 60000))
        return 30;
    // The records carried the host's slots: each player sits in its own.
    for (int k = 0; k < 4; ++k)
        if (game->GetSlotPlayer(game->GetPlayer(k)->GetSlot()) != game->GetPlayer(k))
            return 35;
    // The mode was set before the fork, so the players know which game they are in. In a star game
    // the block is skipped and its step numbers 32 to 34 can't occur.
    if (gGmiMeshMode != 0) {
        // Every other player but the host is reached over a link of this player's own.
        const auto meshUp = [&] {
            // For player 6 the loop ends up checking the links to 7 and 8: its own record has no
            // link to itself, and the host is reached over the host link, so both are skipped.
            if (gm->GetCurrentGame() != game)
                return false;
            for (int k = 0; k < game->GetPlayerCount(); ++k) {
                Vorn::GameManagerPlayer* p = game->GetPlayer(k);
                if (p == game->GetLocalPlayer() || p == game->GetHostPlayer())
                    continue;
                if (p->GetLink() == nullptr || p->GetLink()->GetState() != Vorn::GmPeerLink::kConnected)
                    return false;
            }
            return true;
        };
        if (!f.IdleUntil(meshUp, 30000))
            return 32;
        if (f.runtime.log.text.find("GM: Peer Mesh connection sent to host for player ") == std::string::npos)
            return 33;
        // The newest player hears of no later one; every older one of each newer one's mesh.
        if (pid != 8 && f.runtime.log.text.find("GM: Received full mesh for player 8.\n") == std::string::npos)
            return 34;
    }
    if (game->GetLocalPlayer() == nullptr || game->GetLocalPlayer()->GetPid() != pid ||
        game->GetHostPlayer() == nullptr || game->GetHostPlayer()->GetPid() != 5 || game->GetJoinedCount(0) != 4)
        return 31;
    // The 1 in the last word sets this report apart from the first one. The host keeps the game
    // open until it has this from each player or the player's process has ended.
    const uint32_t seen[4] = {uint32_t(pid), 0u, 0u, 1u};
    if (::write(reportFd, seen, sizeof(seen)) != ssize_t(sizeof(seen)))
        return 36;
    // Stay until every player has seen everybody: the host then ends the game for all by leaving
    // the lobby.
    if (!f.IdleUntil([&] { return gm->GetCurrentGame() != game; }, 120000))
        return 40;
    return 0;
}

// The host and three player processes of one game of the given mesh mode: every player reaches
// state 6 on every side.
void GmiFourProcessGame(GmiFixture& f, int32_t meshMode)
{
    GmiWelcome welcome;
    // Mode and host port are set before the forks, so all three children inherit them and need no
    // message about either.
    gGmiMeshMode = meshMode;
    GmiListener& listener = f.listener;
    const uint16_t hostPort = GmiFreeUdpPort();
    gGmiHostPort = hostPort;
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    ::fflush(nullptr);
    // The players are forked before any thread starts, so each begins from a clean copy.
    pid_t children[3] = {};
    // Child k plays as player 6 + k. The loop goes on in the parent alone, because a child leaves
    // through _exit inside it and so never forks children of its own.
    for (int k = 0; k < 3; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            ::close(report[0]);
            const int code = GmiRunStarPlayer(f, 6 + k, report[1]);
            if (code != 0) {
                for (const std::string& c : listener.calls)
                    std::fprintf(stderr, "player %d call: %s\n", 6 + k, c.c_str());
                std::fprintf(stderr, "player %d log: %s\n", 6 + k, f.runtime.log.text.c_str());
            }
            ::_exit(code);
        }
    }
    ::close(report[1]);
    f.StartServers(&GmiHostLobbyAnswer);
    const bool online = f.GoOnline(hostPort, 900);
    Vorn::GameManager* gm = online ? f.Manager() : nullptr;
    Vorn::GameManagerHostedGame* game = nullptr;
    // asked counts the players let in and joinedSeen those reported as joined. Equal numbers mean
    // that nobody is on the way in, which is the condition for the next entry request.
    int asked = 0;
    int joinedSeen = 0;
    // The players that said they saw all four joined, and those that ended.
    bool seenAll[3] = {};
    int status[3] = {};
    bool finished[3] = {};
    if (online && gm->GetGamePort() == hostPort) {
        Vorn::HostedGameSetup setup = GmiFixture::HostSetup();
        setup.SetReserveHost(true);
        setup.meshMode = meshMode;
        setup.joinDataProvider = &welcome; // star and mesh joins complete through different steps
        game = gm->HostGame(setup);
        f.IdleUntil([&] { return gm->GetHostedGame() == game; });
        // Each player reports its game port; the lobby then asks the host to let the players in,
        // in the order of their ids, each once the one before has joined.
        uint32_t reports[3][4] = {};
        bool reported[3] = {};
        f.IdleUntil(
            [&] {
                pollfd pf{report[0], POLLIN, 0};
                uint32_t said[4] = {};
                // The id is checked before it is used as an index: 6 to 8 become 0 to 2, and
                // anything else is thrown away. Reading only after a positive poll keeps the
                // host's idle loop from blocking.
                if (::poll(&pf, 1, 0) > 0 && ::read(report[0], said, sizeof(said)) == ssize_t(sizeof(said)) &&
                    said[0] >= 6 && said[0] <= 8) {
                    // A player may already say that it saw everybody while this loop still runs. A
                    // report can be read from the pipe only once, so it is kept here for the later
                    // wait.
                    if (said[3] == 1) {
                        seenAll[said[0] - 6] = true;
                    } else {
                        std::memcpy(reports[said[0] - 6], said, sizeof(said));
                        reported[said[0] - 6] = true;
                    }
                }
                // Player 6 is let in as soon as its port is known, with both counters at 0. Then
                // asked is 1, and player 7 has to wait until "player joined 6" raises joinedSeen
                // to 1 as well.
                if (asked < 3 && asked == joinedSeen && reported[asked]) {
                    const uint32_t* r = reports[asked];
                    const std::string port = std::to_string(r[1]);
                    f.lobby->Send(vornserver::LobbyPush(
                        "EGRQ", "LID=7\nGID=20\nPID=" + std::to_string(r[0]) + "\nUID=" + std::to_string(r[2]) +
                                    "\nNAME=racer\nTICKET=t-" + std::to_string(r[0]) + "\nIP=127.0.0.1\nPORT=" +
                                    port + "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
                    ++asked;
                }
                // The number is counted afresh from the listener's list in each round, so a round
                // without news changes nothing. rfind with position 0 tests whether the text
                // starts with the phrase.
                joinedSeen = 0;
                for (const std::string& c : listener.calls)
                    joinedSeen += c.rfind("player joined ", 0) == 0 ? 1 : 0;
                return joinedSeen == 3;
            },
            90000);
    }
    // If the hosted game is gone the count is 0, so the loops over the players below do nothing
    // and the dropped game isn't touched.
    const int players = game != nullptr && gm->GetHostedGame() == game ? game->GetPlayerCount() : 0;
    int inStateSix = 0;
    for (int k = 0; k < players; ++k)
        inStateSix += game->GetPlayer(k)->GetJoinState() == Vorn::GameManagerPlayer::kJoined ? 1 : 0;
    bool allDone = false;
    // Nobody leaves until every player has seen everybody in (or ended): a player that a loaded
    // machine holds back would otherwise learn of the last join and of the host's end at once.
    if (game != nullptr && gm->GetHostedGame() == game)
        f.IdleUntil(
            [&] {
                pollfd pf{report[0], POLLIN, 0};
                uint32_t said[4] = {};
                if (::poll(&pf, 1, 0) > 0 && ::read(report[0], said, sizeof(said)) == ssize_t(sizeof(said)) &&
                    said[0] >= 6 && said[0] <= 8 && said[3] == 1)
                    seenAll[said[0] - 6] = true;
                bool all = true;
                for (int k = 0; k < 3; ++k) {
                    // A child that has been collected is not waited for again, since that would
                    // give an error. Its status is kept, and the loop at the end takes over from
                    // the same flags.
                    if (!finished[k] && ::waitpid(children[k], &status[k], WNOHANG) == children[k])
                        finished[k] = true;
                    // A process that ended early counts as done, so one that failed doesn't hold
                    // the others up for the whole waiting time. Its exit status is judged further
                    // down.
                    all &= seenAll[k] || finished[k];
                }
                return all;
            },
            120000);
    ::close(report[0]);
    EXPECT_TRUE(online); // the players are waited for below either way
    EXPECT_EQ(3, asked);
    EXPECT_EQ(3, joinedSeen);
    EXPECT_EQ(4, players) << "the host's own record and three players";
    EXPECT_EQ(4, inStateSix);
    // Each player holds its own slot of the game's four.
    std::vector<int32_t> slots;
    for (int k = 0; k < players; ++k) {
        const int32_t slot = game->GetPlayer(k)->GetSlot();
        // Four players with four different slots from 0 to 3 fill the game exactly. The range is
        // checked here, the difference after sorting, where equal numbers would be neighbours.
        EXPECT_TRUE(slot >= 0 && slot < 4) << "slot " << slot;
        EXPECT_EQ(game->GetPlayer(k), game->GetSlotPlayer(slot));
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_TRUE(std::adjacent_find(slots.begin(), slots.end()) == slots.end()) << "no slot twice";
    EXPECT_EQ(4, game != nullptr && gm->GetHostedGame() == game ? game->GetJoinedCount(0) : 0);
    // The host leaves the lobby once everybody is in: the players lose their host, their games end
    // and each process reports what it saw.
    if (game != nullptr && gm->GetHostedGame() == game)
        game->CloseGame();
    // Closing the game is the signal the players are waiting for, so their processes should end
    // now. The host must keep idling for its leave to go out.
    f.IdleUntil(
        [&] {
            allDone = true;
            for (int k = 0; k < 3; ++k) {
                if (!finished[k] && ::waitpid(children[k], &status[k], WNOHANG) == children[k])
                    finished[k] = true;
                allDone &= finished[k];
            }
            return allDone;
        },
        60000);
    for (int k = 0; k < 3; ++k) {
        if (!finished[k]) {
            ::kill(children[k], SIGKILL);
            ::waitpid(children[k], &status[k], 0);
            // ADD_FAILURE goes on with the loop where FAIL would return, so a second hanging
            // player is still killed and collected.
            ADD_FAILURE() << "player " << 6 + k << " did not finish";
            continue;
        }
        // The message gives the step number of GmiRunStarPlayer, or -1 for a process that was
        // ended by a signal and has no exit status.
        EXPECT_TRUE(WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0)
            << "player " << 6 + k << " step " << (WIFEXITED(status[k]) ? WEXITSTATUS(status[k]) : -1);
    }
}

// Mode 0 has no links between the players, so the checks of the players' own links are left out
// and data between them would have to pass through the host.
TEST_F(GmiFixture, AStarGameOfFourProcessesBringsEveryPlayerToStateSix) { GmiFourProcessGame(*this, 0); }

// Mesh mode 2: each player also links to every other player; the host completes each join once
// the players report their links up (message 11) and announces the full mesh (message 8).
TEST_F(GmiFixture, AFullMeshGameOfFourProcessesBringsEveryPlayerToStateSix)
{
    GmiFourProcessGame(*this, 2);
    // The test's own process is the host, so these lines are in the host's log: it has announced
    // the newest player's mesh and has been told of the link between 6 and 7.
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: Sent join mesh announcement for player 8.\n"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("GM: Connection established from 6 to 7.\n"));
}

} // namespace

// The host of the property test: hosts game 20, lets the player in, takes its playgroup and voice change, closes admission (its update
// carries presenceJoinable 1), starts and ends play, and waits for the player to leave. 0, or the
// step that failed.
int GmiRunPropertyHost(GmiFixture& f, uint16_t hostPort, int commandFd)
{
    f.StartServers(&GmiHostLobbyAnswer);
    if (!f.GoOnline(hostPort, 900))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    Vorn::HostedGameSetup setup = GmiFixture::HostSetup();
    setup.SetReserveHost(true);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (!f.IdleUntil([&] { return gm->GetHostedGame() == game; }))
        return 12;
    uint32_t said[3] = {};
    if (!f.IdleUntil(
            [&] {
                pollfd pf{commandFd, POLLIN, 0};
                return ::poll(&pf, 1, 0) > 0;
            },
            20000) ||
        ::read(commandFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 13;
    const std::string port = std::to_string(said[0]);
    const int64_t uid = int64_t(uint64_t(said[1]) | uint64_t(said[2]) << 32);
    f.lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=6\nUID=" + std::to_string(uid) +
                                                    "\nNAME=racer\nTICKET=t-6\nIP=127.0.0.1\nPORT=" + port +
                                                    "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
    const auto saw = [&](const std::string& call) {
        return std::find(f.listener.calls.begin(), f.listener.calls.end(), call) != f.listener.calls.end();
    };
    if (!f.IdleUntil([&] { return saw("player joined 6"); }, 40000))
        return 20;
    // This is the state before admission is closed. The player later sees the opposite in the
    // property update, so the test covers a real change.
    if (!game->GetPresenceJoinable())
        return 21;
    // The player is looked up anew each time, because it may leave between two rounds. A missing
    // player gives 0, which differs from the awaited id and so just keeps the wait going.
    const auto playgroupOf6 = [&] { return game->FindPlayer(6) != nullptr ? game->FindPlayer(6)->GetPlaygroupId() : 0; };
    // The id needs more than 32 bits. Cut to its low half it would arrive as ABCD5678, so the
    // comparison also shows that the full 64-bit value crosses the link.
    if (!f.IdleUntil([&] { return playgroupOf6() == 0x1234ABCD5678; }, 20000))
        return 28;
    // Both lines are searched as one text, so the broadcast must directly follow the receipt with
    // no other line between them.
    if (f.runtime.log.text.find("GM: Received player 6 playgroup change to pg: 1234abcd5678.\n"
                                "GM: Broadcasting player 6 playgroup change.\n") == std::string::npos)
        return 29;
    if (!f.IdleUntil([&] { return saw("voice 6 0"); }, 20000))
        return 40;
    if (f.runtime.log.text.find("GM: Received voip change (ID=6, V=Off)\nGM: Rebroadcasting voip change\n") ==
        std::string::npos)
        return 41;
    game->SetRanked(false); // unchanged: nothing is sent
    // Setting the same ranked value first sends nothing, so the update the player gets comes from
    // this line or a later change. The playgroup and the voice change were awaited before it,
    // while the game was still open.
    game->SetAdmissionMode(0);
    if (game->FindPlayer(6) == nullptr)
        return 22; // a joined player stays when admission closes
    // Start and end are reported differently: "started" must not be in the list right after the
    // call, while "ended" has to be there as soon as EndGame returns.
    game->StartGame();
    if (saw("started"))
        return 23; // the listeners hear of the start only at the next idle
    game->StartGame(); // already in progress: only logged
    if (!f.IdleUntil([&] { return saw("started"); }, 5000))
        return 24;
    game->EndGame();
    if (!saw("ended") || game->IsStarted())
        return 25;
    // StartGame was called twice, and the count is taken after the game has ended, so a late
    // report from the second call would have been noticed.
    if (std::count(f.listener.calls.begin(), f.listener.calls.end(), std::string("started")) != 1)
        return 26;
    if (f.runtime.log.text.find("GM: GameManagerHostedGame::StartGame() ignored; game is already in progress...\n") ==
        std::string::npos)
        return 27;
    if (!f.IdleUntil([&] { return saw("player left 6 0"); }, 30000))
        return 30;
    return 0;
}

TEST_F(GmiFixture, PropertiesPlaygroupVoiceStartAndEndCrossTheLinkAndClosedAdmissionShowsPresF)
{
    const uint16_t hostPort = GmiFreeUdpPort();
    int command[2];
    ASSERT_EQ(0, ::pipe(command));
    ::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(command[1]);
        const int code = GmiRunPropertyHost(*this, hostPort, command[0]);
        if (code != 0) {
            for (const std::string& c : listener.calls)
                std::fprintf(stderr, "host call: %s\n", c.c_str());
            std::fprintf(stderr, "host log: %s\n", runtime.log.text.c_str());
        }
        ::_exit(code);
    }
    ::close(command[0]);
    gGmiHostPort = hostPort;
    const bool online = GoOnline(0, 901);
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    const uint32_t said[3] = {gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u, 901u, 0u};
    const bool told = ::write(command[1], said, sizeof(said)) == ssize_t(sizeof(said));
    ::close(command[1]);
    const auto saw = [&](const std::string& call) {
        return std::find(listener.calls.begin(), listener.calls.end(), call) != listener.calls.end();
    };
    bool ended = false;
    // The starting values are chosen to fail the checks below: admission should become 0 and
    // startedAfterEnd false. If the game was never joined, they can't pass by accident.
    int admission = -1;
    bool startedAfterEnd = true;
    if (online && told) {
        Vorn::GameManagerHostedGame* game = gm->JoinGame(7, 20, 0, 0, nullptr);
        if (IdleUntil([&] { return !listener.calls.empty(); }, 60000) && gm->GetCurrentGame() == game) {
            EXPECT_TRUE(game->SetLocalPlaygroup(0x1234ABCD5678));
            game->RequestVoiceOff();
            ended = IdleUntil([&] { return saw("ended"); }, 60000);
            // Admission and the started flag are read before Leave, while the game is still held.
            // By this time "ended" has arrived, so the host has already sent the changes made
            // before it.
            admission = game->GetAdmissionMode();
            startedAfterEnd = game->IsStarted();
            game->Leave();
        }
    }
    int status = 0;
    pid_t done = 0;
    IdleUntil(
        [&] {
            done = ::waitpid(child, &status, WNOHANG);
            return done != 0;
        },
        90000);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the host process did not finish";
    }
    ASSERT_TRUE(online);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the host's step";
    ASSERT_TRUE(ended);
    EXPECT_EQ(0, admission);
    EXPECT_FALSE(startedAfterEnd);
    // The list is compared in full, so the host's second StartGame must not reach the player as
    // another "started", and the player's own playgroup and voice changes cause no call here.
    const std::vector<std::string> expected{"join game 0 0", "started", "ended", "left"};
    EXPECT_EQ(expected, listener.calls);
    const std::string& log = runtime.log.text;
    // The text covers the whole start of the property line, so with Prog=T it also shows that
    // closing admission left join-in-progress switched on.
    EXPECT_NE(std::string::npos, log.find("GM: Received host property update: GM: R=F, Prog=T, Pres=F, I=F,"))
        << "admission 0 makes the game neither joinable through presence nor invitable";
    EXPECT_NE(std::string::npos, log.find("GM: Game Start Received\n"));
    EXPECT_NE(std::string::npos, log.find("GM: Sending player 6 playgroup change to host.\n"));
    EXPECT_NE(std::string::npos, log.find("GM: Sending voip change\n"));
    EXPECT_EQ(std::string::npos, log.find("Packet encoding error"));
    if (HasFailure())
        std::fprintf(stderr, "player log: %s\n", log.c_str());
}

TEST_F(GmiFixture, StartingWithoutJoinInProgressRemovesThePlayersStillJoining)
{
    StartServers(&GmiHostLobbyAnswer);
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::GameManager* gm = Manager();
    // The common setup reserves no place for the host, so player 6 is the only record the test has
    // to think about.
    Vorn::GameManagerHostedGame* game = gm->HostGame(GmiFixture::HostSetup());
    ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == game; }));
    // Nobody listens on the player's port: the player stays on its way in.
    lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=6\nUID=901\nNAME=racer\nTICKET=t-6\n"
                                              "IP=127.0.0.1\nPORT=9\nR-INT-IP=127.0.0.1\nR-INT-PORT=9\n"));
    ASSERT_TRUE(IdleUntil([&] { return game->FindPlayer(6) != nullptr; }));
    // The player has a record but has not joined. This has to be true before the start, or the
    // removal below would be that of a joined player, which is another case.
    EXPECT_NE(Vorn::GameManagerPlayer::kJoined, game->FindPlayer(6)->GetJoinState());
    // The flag must be off before StartGame, because the start is the moment at which it decides
    // what happens to the players on their way in.
    game->SetJoinInProgress(false);
    game->StartGame();
    // There is no idling between the start and this check, so the record is removed inside
    // StartGame. The message to the lobby and the "started" report are waited for, since they come
    // later.
    EXPECT_EQ(nullptr, game->FindPlayer(6)) << "removed when play starts";
    EXPECT_TRUE(game->IsStarted());
    // Dropping the player here isn't enough: the lobby must be told with a PLVT for the same id,
    // or it would go on counting the place as taken.
    ASSERT_TRUE(IdleUntil([&] {
        for (const Frame& r : lobby->Received())
            if (r.kind == vornserver::Kind("PLVT") && r.Field("PID") == "6")
                return true;
        return false;
    }));
    ASSERT_TRUE(IdleUntil([&] { return std::find(listener.calls.begin(), listener.calls.end(), "started") !=
                                       listener.calls.end(); }));
}

namespace {

// Records the game data that reaches a process: (sender id, text).
struct GmiDataListener : Vorn::GameManagerListener {
    std::vector<std::pair<int32_t, std::string>> data;
    // The data comes as a pointer and a length without a closing zero, so the string is built with
    // both. The copy lets the test compare it long after the call has returned.
    void OnGameData(int32_t sender, const void* bytes, uint32_t length, uint32_t) override
    {
        data.emplace_back(sender, std::string(static_cast<const char*>(bytes), length));
    }
    // Sender and text must match together. Relayed data that arrived under the host's id and not
    // the original sender's would therefore not be found.
    bool Has(int32_t sender, const std::string& text) const
    {
        return std::find(data.begin(), data.end(), std::make_pair(sender, text)) != data.end();
    }
};

// One player of the game-data test: joins game 20 as `pid`, waits until the three players are in,
// sends "from-<pid>" to everybody (the host directly, the other player through the host), and
// waits for the host's broadcast and the other player's data. It reports 1 through the pipe and
// stays until the host ends the game. 0, or the step that failed.
int GmiRunDataPlayer(GmiFixture& f, int32_t pid, int32_t otherPid, int reportFd)
{
    gGmiPlayerPid = pid;
    if (!f.GoOnline(0, 895 + pid))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    GmiDataListener seen;
    // The listener is added before the join, so data sent the moment the last player is in can't
    // arrive unseen.
    gm->AddListener(&seen);
    const uint32_t said[4] = {uint32_t(pid), uint32_t(gm->GetGamePort()), uint32_t(895 + pid), 0u};
    if (::write(reportFd, said, sizeof(said)) != ssize_t(sizeof(said)))
        return 11;
    Vorn::GameManagerHostedGame* game = gm->JoinGame(7, 20, 0, 0, nullptr);
    if (game == nullptr)
        return 12;
    const auto allJoined = [&] {
        if (gm->GetCurrentGame() != game || game->GetPlayerCount() != 3)
            return false;
        for (int k = 0; k < 3; ++k)
            if (game->GetPlayer(k)->GetJoinState() != Vorn::GameManagerPlayer::kJoined)
                return false;
        return true;
    };
    // Nobody sends until all three players are joined here, so both the host and the other player
    // are known as receivers when SendGameDataToAll runs.
    if (!f.IdleUntil(allJoined, 60000))
        return 20;
    const std::string mine = "from-" + std::to_string(pid);
    if (game->SendGameDataToAll(mine.data(), uint32_t(mine.size()), 0) != 0)
        return 21;
    // Nobody but the host is reached directly, the local player not at all.
    if (game->SendGameDataToPlayer(pid, mine.data(), uint32_t(mine.size()), 0) != -1)
        return 22;
    const std::string other = "from-" + std::to_string(otherPid);
    // The host's data must carry sender 5 and the other player's data that player's id, although
    // both come over the one link to the host.
    if (!f.IdleUntil([&] { return seen.Has(5, "from-5") && seen.Has(otherPid, other); }, 60000))
        return 30;
    if (game->GetHostLinkStatistics() == nullptr)
        return 31;
    const uint32_t done[4] = {uint32_t(pid), 0u, 0u, 1u};
    if (::write(reportFd, done, sizeof(done)) != ssize_t(sizeof(done)))
        return 32;
    // The player stays in the game after its own work is done, since the other one may still be
    // waiting, and leaves when the host closes the game.
    f.IdleUntil([&] { return gm->GetCurrentGame() != game; }, 60000);
    gm->RemoveListener(&seen);
    return 0;
}

} // namespace

TEST_F(GmiFixture, GameDataReachesEveryPlayerDirectlyAndThroughTheHostsRelay)
{
    const uint16_t hostPort = GmiFreeUdpPort();
    gGmiHostPort = hostPort;
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    ::fflush(nullptr);
    // The players are forked before any thread starts, so each begins from a clean copy.
    pid_t children[2] = {};
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            ::close(report[0]);
            // The second id is the other player's: 7 - k gives 7 for player 6 and 6 for player 7.
            const int code = GmiRunDataPlayer(*this, 6 + k, 7 - k, report[1]);
            if (code != 0)
                std::fprintf(stderr, "player %d step %d log: %s\n", 6 + k, code, runtime.log.text.c_str());
            ::_exit(code);
        }
    }
    ::close(report[1]);
    StartServers(&GmiHostLobbyAnswer);
    const bool online = GoOnline(hostPort, 900);
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    GmiDataListener seen;
    if (gm != nullptr)
        gm->AddListener(&seen);
    Vorn::GameManagerHostedGame* game = nullptr;
    int reportsDone = 0;
    bool broadcast = false;
    if (online && gm->GetGamePort() == hostPort) {
        Vorn::HostedGameSetup setup = HostSetup();
        setup.SetReserveHost(true);
        game = gm->HostGame(setup);
        IdleUntil([&] { return gm->GetHostedGame() == game; });
        IdleUntil(
            [&] {
                pollfd pf{report[0], POLLIN, 0};
                uint32_t said[4] = {};
                if (::poll(&pf, 1, 0) > 0 && ::read(report[0], said, sizeof(said)) == ssize_t(sizeof(said))) {
                    // The last word tells the two reports apart as in the four-player test. A
                    // first report is answered with an entry request straight away, because here
                    // the order of the joins doesn't matter.
                    if (said[3] == 1) {
                        ++reportsDone;
                    } else {
                        const std::string port = std::to_string(said[1]);
                        lobby->Send(vornserver::LobbyPush(
                            "EGRQ", "LID=7\nGID=20\nPID=" + std::to_string(said[0]) + "\nUID=" +
                                        std::to_string(said[2]) + "\nNAME=racer\nTICKET=t-" +
                                        std::to_string(said[0]) + "\nIP=127.0.0.1\nPORT=" + port +
                                        "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" + port + "\n"));
                    }
                }
                int joined = 0;
                for (const std::string& c : listener.calls)
                    joined += c.rfind("player joined ", 0) == 0 ? 1 : 0;
                // The flag is set before sending, so the broadcast goes out once even though both
                // players stay joined in later rounds. The length 6 covers the text "from-5"
                // without its closing zero, which is what the players compare with.
                if (joined == 2 && !broadcast && gm->GetHostedGame() == game) {
                    broadcast = true;
                    EXPECT_EQ(0, game->BroadcastGameData("from-5", 6, 0));
                    EXPECT_EQ(nullptr, game->GetHostLinkStatistics()) << "the host has no host link";
                }
                return reportsDone == 2;
            },
            120000);
    }
    ::close(report[0]);
    // The result is taken before the game is closed. Both players have reported by then if all
    // went well, and they report only after sending their own data.
    const bool hostHeard = seen.Has(6, "from-6") && seen.Has(7, "from-7");
    if (game != nullptr && gm->GetHostedGame() == game)
        game->CloseGame();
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
    // The listener is a local of this test, so it is removed before the first ASSERT below can
    // leave the function.
    if (gm != nullptr)
        gm->RemoveListener(&seen);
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
    EXPECT_TRUE(broadcast);
    EXPECT_EQ(2, reportsDone);
    EXPECT_TRUE(hostHeard) << "each player's data reaches the host directly";
    // Relayed data is passed on, never delivered to the host itself.
    EXPECT_FALSE(seen.Has(6, "from-7") || seen.Has(7, "from-6"));
}

namespace {

// The partitions of the Status packets that reached a search, in arrival order.
std::vector<std::string> gGmiStatusSeen;
// One entry is added per call, so the size of the list counts the Status packets that got through
// and the texts tell which search each belonged to.
void GmiOnPlayNowStatus(Vorn::FieldPacket* packet, void*, int)
{
    char text[100] = {};
    packet->GetString("id.partition", text, int(sizeof(text)));
    gGmiStatusSeen.emplace_back(text);
}

} // namespace

TEST_F(GmiFixture, PlayNowRequestsReachTheAccountServerAndAStatusReachesOnlyARecordedSearch)
{
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    auto* service = static_cast<Vorn::PlayNowService*>(hub->GetService(Vorn::ServiceHubImpl::kPlayNowSlot));
    ASSERT_NE(service, nullptr) << "the GameManager registration makes the service";
    Vorn::TransactorImpl* t = hub->AccountTransactor();
    ASSERT_NE(t, nullptr);
    gGmiStatusSeen.clear();
    Vorn::PlayNowOptions options(Vorn::PlayNowSessionType::AssignHost, "nr-1", 1);
    options.SetPoolMaxPlayers(4);
    options.AddPoolPlayerCountThreshold(0, 4);
    Vorn::DomainPartition test, other;
    test.Parse("/nr/test");
    other.Parse("/nr/other");
    // The field with the partition is a parameter because the two requests name it differently: a
    // Start has partition.partition and a Cancel id.partition.
    const auto sent = [&](const std::string& txn, const std::string& partitionField, const std::string& partition) {
        for (const Frame& f : account->Received())
            if (f.kind == vornserver::Kind("pnow") && f.Field("TXN") == txn && f.Field(partitionField) == partition)
                return true;
        return false;
    };
    Vorn::FieldPacket start;
    // Start fills in the packet and records the search with its Status callback; nothing leaves
    // the process until Nonblock sends the packet.
    service->Start(start, options, test, Vorn::TxnFunctor(&GmiOnPlayNowStatus), Vorn::TxnFunctor());
    ASSERT_EQ(0, t->Nonblock(start, Vorn::TxnFunctor(), nullptr, 10000));
    ASSERT_TRUE(IdleUntil([&] { return sent("Start", "partition.partition", "/nr/test"); }));
    for (const Frame& f : account->Received())
        if (f.Field("TXN") == "Start") {
            EXPECT_EQ("900", f.Field("players.0.ownerId"));
            EXPECT_EQ("assignHost", f.Field("players.0.props.{sessionType}"));
            EXPECT_EQ("4", f.Field("players.0.props.{poolMaxPlayers}"));
        }
    account->Send(vornserver::Push("pnow", "TXN=Status\nid.id=5\nid.partition=/nr/test\nsessionState=ACTIVE\n"));
    ASSERT_TRUE(IdleUntil([&] { return gGmiStatusSeen.size() == 1; }));
    EXPECT_EQ("/nr/test", gGmiStatusSeen[0]);

    // After the Cancel a late Status of that partition is dropped: the Status of another search
    // sent after it is the next (and only) one to arrive.
    Vorn::FieldPacket cancel;
    // The search is dropped by this call, and the wait below makes sure that the request has also
    // reached the server before the late Status is pushed.
    service->Cancel(cancel, 5, test);
    ASSERT_EQ(0, t->Nonblock(cancel, Vorn::TxnFunctor(), nullptr, 10000));
    ASSERT_TRUE(IdleUntil([&] { return sent("Cancel", "id.partition", "/nr/test"); }));
    Vorn::FieldPacket second;
    service->Start(second, options, other, Vorn::TxnFunctor(&GmiOnPlayNowStatus), Vorn::TxnFunctor());
    ASSERT_EQ(0, t->Nonblock(second, Vorn::TxnFunctor(), nullptr, 10000));
    account->Send(vornserver::Push("pnow", "TXN=Status\nid.id=5\nid.partition=/nr/test\nsessionState=COMPLETE\n"));
    // The order of the two pushes is the proof: they come over one connection, so when the second
    // has been delivered the first has been handled. One new entry then means that it was dropped.
    account->Send(vornserver::Push("pnow", "TXN=Status\nid.id=6\nid.partition=/nr/other\nsessionState=ACTIVE\n"));
    ASSERT_TRUE(IdleUntil([&] { return gGmiStatusSeen.size() >= 2; }));
    EXPECT_EQ(2u, gGmiStatusSeen.size());
    EXPECT_EQ("/nr/other", gGmiStatusSeen.back());

    // Options of a host search without a pool size are refused before they are sent.
    options.SetPoolMaxPlayers(0);
    Vorn::FieldPacket refused;
    // The packet is built directly here and not sent, so the refusal shows up as an error stored
    // in the packet itself. The only thing changed in the options since the accepted searches is
    // the pool size.
    Vorn::PlayNowService::EncodeStart(refused, options, other, service->LocalContext());
    EXPECT_EQ(-103, refused.Error());
}

namespace {

// The account side of the PlayNow search tests: Start gets session 42, Cancel an empty reply.
// The error code the PlayNow service answers a Start with (0: the search is accepted).
int gGmiPlayNowStartRefusal = 0;

// The refusal code is read for each Start, so a test can turn it on for one search and off again
// while the server runs. Requests other than a Start get the default answer.
vornserver::Answer GmiPlayNowAccountAnswer(const Frame& request)
{
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("pnow") && request.Field("TXN") == "Start") {
        a.frames.push_back(vornserver::ReplyTo(
            request, gGmiPlayNowStartRefusal != 0
                         ? "TXN=Start\nerrorCode=" + std::to_string(gGmiPlayNowStartRefusal) + "\n"
                         : std::string("TXN=Start\nid.id=42\nid.partition=\n")));
        return a;
    }
    return vornserver::DefaultAnswer(request);
}

// The lobby of the PlayNow search tests: games 20 and 23 exist, game 21 does not, and a request
// for game 22 is never answered.
vornserver::Answer GmiPlayNowLobbyAnswer(const Frame& request)
{
    // The three kinds of answer let a search meet a game that is found, one that has gone and one
    // whose request stays open. A found game echoes the id that was asked for, so the tests can
    // tell the games apart.
    vornserver::Answer a;
    if (request.kind == vornserver::Kind("GDAT")) {
        const std::string gid = request.Field("GID");
        if (gid == "21")
            a.frames.push_back(vornserver::LobbyReply(request, "", vornserver::LobbyCode("ngam")));
        else if (gid == "22")
            return a; // never answered: the request stays in flight
        else
            a.frames.push_back(vornserver::LobbyReply(request, "LID=7\nGID=" + gid + "\nN=found\nAP=0\nMP=8\n"));
        return a;
    }
    return vornserver::DefaultLobbyAnswer(request);
}

// Each callback becomes one short text, so a search can be checked as a sequence. The values of a
// CREATE are kept apart, and the -1 defaults can't be mistaken for a delivered value.
struct GmiPlayNowListener : Vorn::GameBrowserListener {
    std::vector<std::string> calls;
    std::string createTrack, createVersion;
    int32_t createCapacity = -1, createReserved = -1;
    float fit = -1.0f;
    void OnPlayNowStarted(int32_t e) override { calls.push_back("started " + std::to_string(e)); }
    void OnPlayNowEnded(int32_t e, int32_t result, const Vorn::AttributeCollection*) override
    {
        calls.push_back("ended " + std::to_string(e) + " " + std::to_string(result));
    }
    void OnPlayNowProgress(const Vorn::AttributeCollection*) override { calls.push_back("progress"); }
    void OnPlayNowDebug(const char* text) override { calls.push_back(std::string("debug ") + text); }
    void OnPlayNowJoin(int32_t lid, int32_t gid, const Vorn::AttributeCollection*, float f) override
    {
        fit = f;
        calls.push_back("join " + std::to_string(lid) + " " + std::to_string(gid));
    }
    void OnPlayNowServers(int32_t available, const Vorn::AttributeCollection*) override
    {
        calls.push_back("servers " + std::to_string(available));
    }
    void OnPlayNowCreate(const void* setup, const Vorn::AttributeCollection*, float f) override
    {
        // The setup arrives as an untyped pointer and has to be cast back. What the test needs is
        // copied out inside the call, so nothing depends on how long the setup lives.
        const auto* s = static_cast<const Vorn::HostedGameSetup*>(setup);
        char track[64] = {};
        if (s->GetAttributes() != nullptr)
            s->GetAttributes()->GetString("track", track, int(sizeof(track)));
        createTrack = track;
        createVersion = s->GetVersion();
        createCapacity = s->GetCapacity(0);
        createReserved = s->GetReservedCount();
        fit = f;
        calls.push_back("create");
    }
};

} // namespace

TEST_F(GmiFixture, PlayNowSearchOutcomesReachTheBrowsersListeners)
{
    // Both servers are replaced before GoOnline, since the login is what connects to them.
    account = std::make_unique<vornserver::AccountServer>(&GmiPlayNowAccountAnswer);
    lobby = std::make_unique<vornserver::LobbyServer>(&GmiPlayNowLobbyAnswer);
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    auto* browser = static_cast<Vorn::GameBrowser*>(hub->GetManager(Vorn::ServiceHubImpl::kGameBrowser));
    ASSERT_NE(browser, nullptr);
    GmiPlayNowListener heard;
    browser->AddListener(&heard);
    Vorn::PlayNowOptions options(Vorn::PlayNowSessionType::FindServer, "nr-1", 1);
    const auto received = [&](const std::string& txn) {
        int n = 0;
        for (const Frame& f : account->Received())
            n += f.kind == vornserver::Kind("pnow") && f.Field("TXN") == txn ? 1 : 0;
        return n;
    };
    const auto last = [&] { return heard.calls.empty() ? std::string() : heard.calls.back(); };
    // Status packets name the partition the hub's resolver holds.
    char partition[128] = {};
    if (const Vorn::DomainPartition* d = hub->GetDomainPartition())
        d->Format(partition, int(sizeof(partition)));
    // The session id is the 42 that the Start reply gives out, and the partition must be the hub's
    // own. A Status that differed in either would not belong to the running search.
    const auto status = [&](const std::string& props, const std::string& state = "COMPLETE") {
        account->Send(vornserver::Push("pnow", "TXN=Status\nid.id=42\nid.partition=" + std::string(partition) +
                                                   "\nsessionState=" + state + "\n" + props));
    };

    // A cancel before the Start reply waits for it, then goes out and ends the search with reason 0.
    browser->StartPlayNow(options);
    browser->CancelPlayNow();
    EXPECT_EQ(0, received("Cancel"));
    // The search is still active although its cancel has been asked for, so this call is ignored.
    // The count of one Start below confirms it.
    browser->StartPlayNow(options); // ignored: a search runs
    ASSERT_TRUE(IdleUntil([&] { return last() == "ended 0 0"; })) << (heard.calls.empty() ? "" : last());
    EXPECT_EQ(1, received("Start"));
    EXPECT_EQ(1, received("Cancel"));
    // Exactly two calls: the search is reported as started even though it was already cancelled,
    // then as ended with reason 0.
    ASSERT_EQ(2u, heard.calls.size());
    EXPECT_EQ("started 0", heard.calls[0]);
    EXPECT_FALSE(browser->IsPlayNowActive());

    // Each row is a Status and the last call it must lead to. The state is COMPLETE unless a row
    // gives another. A list reports the server count it was sent, while a join whose games are not
    // all found ends with reason 2.
    struct Case {
        const char* name;
        std::string props;
        const char* outcome;
        std::string state = "COMPLETE";
    } cases[] = {
        {"list with a missing game",
         "props.{resultType}=LIST\nprops.{games}.[]=3\nprops.{games}.0.lid=7\nprops.{games}.0.gid=20\n"
         "props.{games}.0.fit=0.25\nprops.{games}.1.lid=7\nprops.{games}.1.gid=21\nprops.{games}.1.fit=0.5\n"
         "props.{games}.2.lid=7\nprops.{games}.2.gid=23\nprops.{games}.2.fit=0.75\n"
         "props.{availableServerCount}=4\n",
         "servers 4"},
        {"server error without a reason", "props.{reasonString}=\n", "ended 0 3", "ERROR"},
        {"server error", "props.{reasonString}=pool-closed\n", "ended 0 3", "ERROR"},
        {"no server", "props.{resultType}=NOSERVER\n", "ended 0 2"},
        {"join with a missing game",
         "props.{resultType}=JOIN\nprops.{games}.[]=2\nprops.{games}.0.lid=7\nprops.{games}.0.gid=20\n"
         "props.{games}.1.lid=7\nprops.{games}.1.gid=21\n",
         "ended 0 2"},
        {"join", "props.{resultType}=JOIN\nprops.{games}.[]=1\nprops.{games}.0.lid=7\nprops.{games}.0.gid=20\n"
                 "props.{games}.0.fit=0.75\n",
         "join 7 20"},
        {"list of none", "props.{resultType}=LIST\nprops.{games}.[]=0\nprops.{availableServerCount}=3\n", "servers 3"},
        {"no match", "props.{resultType}=NOMATCH\n", "ended 0 1"},
        {"no result type", "", "ended 0 3"},
        {"create",
         "props.{resultType}=CREATE\nprops.{maxGameSize}=6\nprops.{reservation}.[]=1\nprops.{reservation}.0.id=99\n"
         "props.{attrib}.[]=2\nprops.{attrib}.0.name=U-track\nprops.{attrib}.0.value=canyon\n"
         "props.{attrib}.1.name=version\nprops.{attrib}.1.value=7\nprops.{avgFit}=0.5\n",
         "create"},
    };
    for (const Case& c : cases) {
        heard.calls.clear();
        runtime.log.Clear();
        browser->StartPlayNow(options);
        // The Status may go out only after the search has its session from the Start reply, and
        // "started 0" is the sign for that.
        ASSERT_TRUE(IdleUntil([&] { return last() == "started 0"; })) << c.name;
        status(c.props, c.state);
        ASSERT_TRUE(IdleUntil([&] { return last() == c.outcome; })) << c.name << ": " << last();
        EXPECT_FALSE(browser->IsPlayNowActive()) << c.name;
        if (c.state == "ERROR") {
            std::lock_guard<std::mutex> g(runtime.log.lock);
            const bool printed = runtime.log.text.find("PlayNow Server's Error ReasonString: ") != std::string::npos;
            // Both ERROR rows end the search in the same way. They differ in the log: the line is
            // written for the row with a reason text and left out for the one without.
            EXPECT_EQ(std::string(c.name) == "server error", printed) << c.name << ": " << runtime.log.text;
            if (printed) {
                EXPECT_NE(std::string::npos,
                          runtime.log.text.find("\nPlayNow Server's Error ReasonString: pool-closed\n\n"))
                    << runtime.log.text;
            }
        }
        if (std::string(c.name) == "list with a missing game") {
            // The failed game is skipped; each game found keeps its own listed fit, counted
            // among the games found so far.
            ASSERT_EQ(2, browser->GetPlayNowResultCount());
            EXPECT_EQ(20, browser->GetPlayNowResult(0)->GetGameId());
            EXPECT_EQ(23, browser->GetPlayNowResult(1)->GetGameId());
            EXPECT_FLOAT_EQ(0.25f, browser->GetPlayNowResult(0)->GetFit());
            EXPECT_FLOAT_EQ(0.5f, browser->GetPlayNowResult(1)->GetFit());
        }
        if (std::string(c.name) == "join") {
            EXPECT_FLOAT_EQ(0.75f, heard.fit) << "without avgFit the game's own fit";
            ASSERT_EQ(1, browser->GetPlayNowResultCount());
            EXPECT_EQ(20, browser->GetPlayNowResult(0)->GetGameId());
        }
    }
    // The create row is the last one, so its values can be read after the loop. The fit is shared
    // with the join row and overwritten by the later call, so a new join or create row behind it
    // would change the 0.5 expected here.
    EXPECT_EQ("canyon", heard.createTrack);
    EXPECT_EQ("7", heard.createVersion);
    EXPECT_EQ(6, heard.createCapacity);
    EXPECT_EQ(1, heard.createReserved);
    EXPECT_FLOAT_EQ(0.5f, heard.fit);
    EXPECT_EQ(0, browser->GetLastError());

    // A running search hears the server's debug traces; once it has ended, a late trace of its
    // session reaches no listener.
    const auto trace = [&](const std::string& text) {
        account->Send(vornserver::Push("pnow", "TXN=Update\nid.id=42\nid.partition=" + std::string(partition) +
                                                   "\nupdateType=debug\ndebugTrace=" + text + "\n"));
    };
    heard.calls.clear();
    runtime.log.Clear();
    trace("late-trace");
    const auto logged = [&](const std::string& text) {
        std::lock_guard<std::mutex> g(runtime.log.lock);
        return runtime.log.text.find(text) != std::string::npos;
    };
    // A trace that is dropped causes no listener call to wait for, so its arrival is read from the
    // log of the received packet. Only then does the next search start, and it can't pick the
    // trace up by accident.
    ASSERT_TRUE(IdleUntil([&] { return logged("debugTrace=late-trace"); })) << "the late trace has arrived";
    // The log is emptied after the late trace has come in. Finding its text again further down
    // would mean that it had been kept and shown during the new search.
    runtime.log.Clear();
    browser->StartPlayNow(options);
    ASSERT_TRUE(IdleUntil([&] { return last() == "started 0"; }));
    trace("matching");
    ASSERT_TRUE(IdleUntil([&] { return last().rfind("debug", 0) == 0; }));
    EXPECT_EQ((std::vector<std::string>{"started 0", "debug matching"}), heard.calls);
    {
        std::lock_guard<std::mutex> g(runtime.log.lock);
        EXPECT_NE(std::string::npos, runtime.log.text.find("\n\tPlayNowDebugMessage: matching\n\n"));
        EXPECT_EQ(std::string::npos, runtime.log.text.find("late-trace"));
    }
    status("props.{resultType}=NOMATCH\n");
    ASSERT_TRUE(IdleUntil([&] { return last() == "ended 0 1"; }));

    // A cancel while an outcome's game is being fetched cancels that request and ends the search
    // with the cancel's reason; the outcome is never announced.
    heard.calls.clear();
    browser->StartPlayNow(options);
    ASSERT_TRUE(IdleUntil([&] { return last() == "started 0"; }));
    // Game 22 is the one the lobby doesn't answer, so the search stays at the point where it has
    // an outcome but is still fetching the game.
    status("props.{resultType}=JOIN\nprops.{games}.[]=1\nprops.{games}.0.lid=7\nprops.{games}.0.gid=22\n");
    const auto fetching = [&] {
        for (const Frame& f : lobby->Received())
            if (f.kind == vornserver::Kind("GDAT") && f.Field("GID") == "22")
                return true;
        return false;
    };
    ASSERT_TRUE(IdleUntil(fetching));
    browser->CancelPlayNow();
    // The wait also accepts a join, so a wrongly announced outcome ends it at once and is shown by
    // the comparison below, without running into the time limit.
    ASSERT_TRUE(IdleUntil([&] { return last().rfind("ended", 0) == 0 || last().rfind("join", 0) == 0; }));
    EXPECT_EQ("ended 0 0", last());
    EXPECT_FALSE(browser->IsPlayNowActive());
    EXPECT_EQ(0, browser->GetPlayNowResultCount());

    // A Start request that cannot be built for want of memory is never sent and ends the search
    // at once: a later search starts.
    heard.calls.clear();
    // The requests so far are counted first, so that the later check for one more Start shows that
    // the failed attempt sent nothing.
    const int startsBefore = received("Start");
    // Allocations fail just for the one call between these two settings. They have to work again
    // before the checks, which make strings and lists of their own.
    vorntest::Recorder().failAllocations = 1 << 20;
    browser->StartPlayNow(options);
    vorntest::Recorder().failAllocations = 0;
    EXPECT_FALSE(browser->IsPlayNowActive());
    ASSERT_EQ(1u, heard.calls.size());
    // The single call must be a report of the failure; the search may not appear as started. The
    // browser keeps -100 as its last error, and IsPlayNowActive is false already when StartPlayNow
    // returns.
    EXPECT_NE("started 0", heard.calls[0]);
    EXPECT_EQ(-100, browser->GetLastError());
    browser->StartPlayNow(options);
    ASSERT_TRUE(IdleUntil([&] { return last() == "started 0"; }));
    EXPECT_EQ(startsBefore + 1, received("Start"));
    status("props.{resultType}=NOMATCH\n");
    ASSERT_TRUE(IdleUntil([&] { return last() == "ended 0 1"; }));

    // A refused Start ends the search at once; the browser keeps the service's own code.
    heard.calls.clear();
    // The code is set before the search and taken back once it has ended, so it applies to this
    // Start alone. The browser must hand it on unchanged as its last error.
    gGmiPlayNowStartRefusal = 15001;
    browser->StartPlayNow(options);
    ASSERT_TRUE(IdleUntil([&] { return !browser->IsPlayNowActive(); }));
    gGmiPlayNowStartRefusal = 0;
    ASSERT_EQ(1u, heard.calls.size());
    EXPECT_NE("started 0", heard.calls[0]);
    EXPECT_EQ(15001, browser->GetLastError());
    browser->RemoveListener(&heard);
}

TEST_F(GmiFixture, AVoiceGamesHostStartsItsVoiceRouterWhenTheGameBecomesActive)
{
    StartServers(&GmiHostLobbyAnswer);
    ASSERT_TRUE(GoOnline(0, 900));
    Vorn::GameManager* gm = Manager();
    // Of the three rows only the first gets a router: voice mode 1 in a mesh game. The second
    // takes the mesh away and the third the voice as well, so both conditions are covered.
    struct Case {
        int32_t meshMode, voiceMode;
        bool router;
    } cases[] = {{1, 1, true}, {0, 1, false} /* link voice needs a mesh game */, {0, 0, false}};
    for (const Case& c : cases) {
        Vorn::HostedGameSetup setup = HostSetup();
        setup.meshMode = c.meshMode;
        setup.voiceMode = c.voiceMode;
        Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
        // The router is made when the game becomes active and not in HostGame, so it may be looked
        // for only after this wait.
        ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == game; }));
        Vorn::GmVoiceRouter* router = game->GetVoiceRouter();
        EXPECT_EQ(c.router, router != nullptr) << c.meshMode << " " << c.voiceMode;
        if (router != nullptr) {
            EXPECT_TRUE(router->Started());
            EXPECT_EQ(1, router->GroupCount()) << "the default group";
            EXPECT_TRUE(game->IsVoiceActive()) << "no local player yet";
            // Talker 6 reaches member 7 in the default group until 7 leaves it.
            router->AddTalker(0, 6);
            router->AddMember(0, 7);
            // Count answers for a pair of talker and member: 6 and 7 share the default group,
            // which gives 1, and taking 7 out of it brings the number back to 0.
            EXPECT_EQ(1, router->Count(6, 7));
            router->RemoveMember(0, 7);
            EXPECT_EQ(0, router->Count(6, 7));
        } else {
            EXPECT_FALSE(game->IsVoiceActive());
        }
        // The game must be gone before the next row hosts its own, so that a router or a hosted
        // game of the previous row can't be taken for the new one.
        game->CloseGame();
        ASSERT_TRUE(IdleUntil([&] { return gm->GetGameCount() == 0; }));
    }
}
