// Friends-only admission on the host: the requester and its group must be in the host's friends
// list (flag 0x01 or 0x04), else the players are polled (0x04 or 0x08), and with nobody to poll,
// or no friend bit, the request is refused as not a friend.
#include "GameManagerTestSupport.h"

#include "packages/vorn/associations/AssociationManager.h"

namespace {

// The friends list this process's account server gives: users 201 and 202 unless a test says
// otherwise (a forked process keeps its own copy); the other lists are empty.
std::vector<int64_t> gGmfFriends = {201, 202};

vornserver::Answer GmfFriendsAnswer(const Frame& request)
{
    if (request.Field("TXN") == "GetAssociations") {
        std::string body = "TXN=GetAssociations\ntype=" + request.Field("type") + "\nmaxListSize=50\n";
        if (request.Field("type") == "TessarFriends") {
            body += "members.[]=" + std::to_string(gGmfFriends.size()) + "\n";
            for (size_t i = 0; i < gGmfFriends.size(); ++i) {
                const std::string m = "members." + std::to_string(i) + ".";
                body += m + "id=" + std::to_string(gGmfFriends[i]) + "\n" + m + "type=1\n" + m + "name=F" +
                        std::to_string(i) + "\n";
            }
        }
        vornserver::Answer a;
        a.frames.push_back(vornserver::ReplyTo(request, body));
        return a;
    }
    return vornserver::DefaultAnswer(request);
}

TEST_F(GmiFixture, AFriendsOnlyGameAdmitsTheHostsFriendsAndTheirGroupsAndRefusesOthersWithFour)
{
    struct Case {
        int32_t flags;
        const char* request; // the EGRQ's user and group fields
        const char* allowed;
        const char* reason;
    };
    const Case cases[] = {
        {0x01, "UID=201\n", "1", ""},                         // a friend of the host
        {0x01, "UID=305\n", "0", "4"},                        // a stranger, no poll asked for
        {0x01, "UID=201\nGROUP.[]=1\nGROUP.0=202\n", "1", ""}, // a friend with a friend
        {0x01, "UID=201\nGROUP.[]=1\nGROUP.0=305\n", "0", "4"}, // a friend bringing a stranger
        {0x00, "UID=201\n", "0", "4"},                        // no friend bit: the list is not asked
        {0x04, "UID=202\n", "1", ""},                         // friends of the host, with polling
        {0x04, "UID=305\n", "0", "4"},                        // a poll with nobody to ask
        {0x20, "UID=305\nPTYPE=O\n", "1", ""},                // any observer
    };
    gGmfFriends = {201, 202}; // whatever the poll test left here
    account = std::make_unique<vornserver::AccountServer>(&GmfFriendsAnswer);
    lobby = std::make_unique<vornserver::LobbyServer>(&GmiLobbyAnswer);
    gGmiWithAssociations = true;
    ASSERT_TRUE(GoOnline(0, 900));
    auto* associations = static_cast<Vorn::AssociationManager*>(
        Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kAssociationManager));
    ASSERT_NE(nullptr, associations);
    ASSERT_TRUE(IdleUntil([&] { return associations->GetFriendsList() != nullptr; }));
    Vorn::GameManager* gm = Manager();
    int32_t pid = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.request);
        Vorn::HostedGameSetup setup = HostSetup();
        setup.admissionMode = 3;
        setup.flags = c.flags;
        setup.SetCapacity(1, 2);
        Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
        ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == game; }));
        const std::string id = std::to_string(pid++);
        lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=12\nPID=" + id + "\n" + c.request +
                                                      "NAME=racer\nTICKET=t\nIP=127.0.0.1\nPORT=5000\n"));
        Frame answer;
        ASSERT_TRUE(IdleUntil([&] {
            for (const Frame& f : lobby->Received())
                if (f.kind == vornserver::Kind("EGRS") && f.Field("PID") == id) {
                    answer = f;
                    return true;
                }
            return false;
        }));
        EXPECT_EQ(c.allowed, answer.Field("ALLOWED"));
        EXPECT_EQ(c.reason, answer.Field("REASON"));
        game->CloseGame();
        ASSERT_TRUE(IdleUntil([&] { return gm->GetHostedGame() == nullptr; }));
    }
}

// The host of the poll test (a forked process; its friends: the player, user 901): lets player 6
// in, then asks it about user 305, who is not the host's friend; the player's answer decides. 0
// when 305 was admitted because the player vouched for it, else the step that failed.
int GmfRunPollHost(GmiFixture& f, uint16_t hostPort, int commandFd)
{
    gGmfFriends = {901};
    f.account = std::make_unique<vornserver::AccountServer>(&GmfFriendsAnswer);
    f.lobby = std::make_unique<vornserver::LobbyServer>(&GmiHostLobbyAnswer);
    gGmiWithAssociations = true;
    if (!f.GoOnline(hostPort, 900))
        return 10;
    Vorn::GameManager* gm = f.Manager();
    auto* associations = static_cast<Vorn::AssociationManager*>(
        Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kAssociationManager));
    if (associations == nullptr || !f.IdleUntil([&] { return associations->GetFriendsList() != nullptr; }))
        return 11;
    Vorn::HostedGameSetup setup = GmiFixture::HostSetup();
    setup.SetReserveHost(true);
    setup.admissionMode = 3;
    setup.flags = 0x04;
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
    f.lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=6\nUID=901\nNAME=racer\nTICKET=t-6\n"
                                                "IP=127.0.0.1\nPORT=" + port + "\nR-INT-IP=127.0.0.1\nR-INT-PORT=" +
                                                    port + "\n"));
    const auto saw = [&](const std::string& call) {
        return std::find(f.listener.calls.begin(), f.listener.calls.end(), call) != f.listener.calls.end();
    };
    if (!f.IdleUntil([&] { return saw("player joined 6"); }, 40000))
        return 20;
    f.lobby->Send(vornserver::LobbyPush("EGRQ", "LID=7\nGID=20\nPID=8\nUID=305\nNAME=guest\nTICKET=t-8\n"
                                                "IP=127.0.0.1\nPORT=5999\n"));
    Frame answer;
    const bool answered = f.IdleUntil([&] {
        for (const Frame& r : f.lobby->Received())
            if (r.kind == vornserver::Kind("EGRS") && r.Field("PID") == "8") {
                answer = r;
                return true;
            }
        return false;
    });
    if (!answered)
        return 30;
    if (answer.Field("ALLOWED") != "1")
        return 31;
    if (f.runtime.log.text.find("is invalid") != std::string::npos)
        return 32;
    game->CloseGame();
    f.IdleUntil([&] { return gm->GetHostedGame() == nullptr; }, 5000);
    return 0;
}

TEST_F(GmiFixture, AFriendsOnlyHostAsksItsPlayersAndAFriendOfAPlayerIsAdmitted)
{
    const uint16_t hostPort = GmiFreeUdpPort();
    int command[2];
    ASSERT_EQ(0, ::pipe(command));
    ::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(command[1]);
        const int code = GmfRunPollHost(*this, hostPort, command[0]);
        if (code != 0) {
            for (const std::string& c : listener.calls)
                std::fprintf(stderr, "host call: %s\n", c.c_str());
            std::fprintf(stderr, "host log: %s\n", runtime.log.text.c_str());
        }
        ::_exit(code);
    }
    ::close(command[0]);
    gGmiHostPort = hostPort;
    gGmfFriends = {305}; // the player vouches for the guest
    account = std::make_unique<vornserver::AccountServer>(&GmfFriendsAnswer);
    lobby = std::make_unique<vornserver::LobbyServer>(&GmiLobbyAnswer);
    gGmiWithAssociations = true;
    const bool online = GoOnline(0, 901);
    auto* associations = online ? static_cast<Vorn::AssociationManager*>(Vorn::GetServiceHub()->GetManager(
                                      Vorn::ServiceHubImpl::kAssociationManager))
                                : nullptr;
    const bool listed =
        associations != nullptr && IdleUntil([&] { return associations->GetFriendsList() != nullptr; });
    Vorn::GameManager* gm = online ? Manager() : nullptr;
    const uint32_t said[3] = {gm != nullptr ? uint32_t(gm->GetGamePort()) : 0u, 901u, 0u};
    const bool told = ::write(command[1], said, sizeof(said)) == ssize_t(sizeof(said));
    ::close(command[1]);
    bool joined = false;
    if (online && listed && told) {
        Vorn::GameManagerHostedGame* game = gm->JoinGame(7, 20, 0, 0, nullptr);
        joined = game != nullptr && IdleUntil([&] { return !listener.calls.empty(); }, 60000);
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
    ASSERT_TRUE(online && listed && told);
    ASSERT_TRUE(joined);
    EXPECT_EQ("join game 0 0", listener.calls[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the host's step";
}

} // namespace
